#!/usr/bin/python3
# The reference rendering of texts in an X bitmap font, by Pillow's PCF reader: white
# text on black, each text's top-left corner at its X, Y of a WIDTH x HEIGHT image,
# written as a binary PPM. A text is given as X:Y:CODES, CODES the character codes
# (ISO 8859-1) in decimal, comma-separated. Exit status 77 when Pillow is not installed.
# usage: pil_render.py FONT.pcf.gz WIDTH HEIGHT OUT.ppm X:Y:CODES...
import gzip
import os
import sys
import tempfile

try:
    from PIL import Image, ImageDraw, ImageFont, PcfFontFile
except ImportError:
    sys.exit(77)

font_path, width, height, out = sys.argv[1:5]
with gzip.open(font_path) as f:
    pcf = PcfFontFile.PcfFontFile(f)
    with tempfile.TemporaryDirectory() as scratch:
        # Pillow draws with its own font files: the glyph metrics and the glyph sheet.
        pil = os.path.join(scratch, "font.pil")
        pcf.save(pil)
        font = ImageFont.load(pil)
image = Image.new("RGB", (int(width), int(height)), (0, 0, 0))
draw = ImageDraw.Draw(image)
for spec in sys.argv[5:]:
    x, y, codes = spec.split(":")
    text = "".join(chr(int(c)) for c in codes.split(","))
    draw.text((int(x), int(y)), text, font=font, fill=(255, 255, 255))
image.save(out, "PPM")
