// fontconv: makes the window layer's symbol font files at build time, from an X bitmap
// font (PCF, gzip-compressed or not) or from a face of the window system's font engine
// (FreeType over DejaVu) at a pixel size, so that those glyphs are the masks TextOut
// draws. docs/forms.md ("Fonts") lists the files made and their sources.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/win/font.h"
#include "tools/fontconv/font_file.h"
#include "tools/fontconv/pcf.h"

namespace {

constexpr int kFault = 1, kUsage = 2;
// No X font comes near this; a larger input is not one.
constexpr size_t kLargestInput = size_t(16) << 20;
constexpr int kCodes = 256;
constexpr int kLeastPixels = 1, kMostPixels = 255;

int usage() {
  std::fprintf(stderr,
               "usage: fontconv pcf FILE.pcf[.gz] PIXELS OUT\n"
               "       fontconv face FACE normal|bold PIXELS OUT\n");
  return kUsage;
}

int fault(const std::string& what) {
  std::fprintf(stderr, "fontconv: %s\n", what.c_str());
  return kFault;
}

// The whole file, uncompressed when it is gzip data (zlib reads plain files as they are).
bool read_input(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  bytes->clear();
  uint8_t buffer[65536];
  for (;;) {
    const int n = gzread(in, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(in);
      *error = "cannot read " + path;
      return false;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + n);
    if (bytes->size() > kLargestInput) {
      gzclose(in);
      *error = path + " is larger than any bitmap font";
      return false;
    }
  }
  gzclose(in);
  return true;
}

bool write_output(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Written beside the target and renamed over it when closed whole.
  FILE* out = plat_fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (!written) {
    plat_fdiscard(out);
    return false;
  }
  return std::fclose(out) == 0;
}

bool parse_pixels(const char* text, int* pixels) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < kLeastPixels || v > kMostPixels) return false;
  *pixels = int(v);
  return true;
}

int from_pcf(const std::string& path, int pixels, std::vector<fontconv::Glyph>* glyphs) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_input(path, &bytes, &error)) return fault(error);
  fontconv::PcfFont font;
  if (!fontconv::read_pcf(bytes, &font, &error)) return fault(path + ": " + error);
  // The file named for a size must be that size: a package with other sizes under the
  // same names would otherwise give fonts of the wrong height without a word.
  if (font.pixel_size != pixels)
    return fault(path + ": pixel size " + std::to_string(font.pixel_size) + ", not " +
                 std::to_string(pixels));
  *glyphs = std::move(font.glyphs);
  return 0;
}

int from_face(const std::string& face, bool bold, int pixels, std::vector<fontconv::Glyph>* glyphs) {
  platwin::FontRequest request;
  request.face = face;
  request.height = -pixels;  // pixels per em, as the X fonts' pixel size
  request.weight = bold ? FW_BOLD : FW_NORMAL;
  std::string error;
  auto font = platwin::font_open(request, &error);
  if (!font) return fault(error);
  glyphs->clear();
  for (int code = 0; code < kCodes; ++code) {
    // The codes are ISO 8859-1, whose characters are the first 256 of Unicode.
    if (!font->has_glyph(char32_t(code))) continue;
    const auto g = font->glyph(char32_t(code));
    fontconv::Glyph out;
    out.code = code;
    out.left = g->left;
    out.ascent = g->top;
    out.width = g->width;
    out.height = g->height;
    out.advance = g->advance;
    out.rows = g->bits;  // rows of (width + 7) / 8 bytes, high bit first, as the file takes them
    glyphs->push_back(std::move(out));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::vector<fontconv::Glyph> glyphs;
  std::string out_path;
  int pixels = 0;
  if (mode == "pcf" && argc == 5) {
    if (!parse_pixels(argv[3], &pixels)) return usage();
    if (int status = from_pcf(argv[2], pixels, &glyphs)) return status;
    out_path = argv[4];
  } else if (mode == "face" && argc == 6) {
    const std::string weight = argv[3];
    if ((weight != "normal" && weight != "bold") || !parse_pixels(argv[4], &pixels)) return usage();
    if (int status = from_face(argv[2], weight == "bold", pixels, &glyphs)) return status;
    out_path = argv[5];
  } else {
    return usage();
  }
  if (glyphs.empty()) return fault(out_path + ": the source has no glyph of the codes 0-255");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!fontconv::font_file_bytes(std::move(glyphs), &bytes, &error)) return fault(out_path + ": " + error);
  if (!write_output(out_path, bytes)) return fault("cannot write " + out_path);
  return 0;
}
