#!/usr/bin/python3
"""The ink of a string as PIL's FreeType rendering draws it at a pixel size (the em of the
face that many pixels), cut to its ink box and thresholded at half coverage.

    text_oracle.py FACE.ttf SIZE TEXT   prints "W H" and H rows of 0 and 1."""
import sys

from PIL import Image, ImageDraw, ImageFont

face, size, text = sys.argv[1], int(sys.argv[2]), sys.argv[3]
font = ImageFont.truetype(face, size)
img = Image.new("L", (size * (len(text) + 2), size * 3), 0)
ImageDraw.Draw(img).text((size, size), text, font=font, fill=255)
box = img.point(lambda v: 255 if v >= 128 else 0).getbbox()
ink = img.crop(box)
w, h = ink.size
print(w, h)
px = ink.load()
for y in range(h):
    print("".join("1" if px[x, y] >= 128 else "0" for x in range(w)))
