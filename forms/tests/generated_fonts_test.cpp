// The build's font files: every face and size the programs open is there and loads;
// "Hello, World" drawn in mono821.18 and dutch801.18 equals Pillow's rendering of the X
// fonts they are made from (and "a jury" in dutch801.18, whose j, u and y start left of
// the pen); the raster library's SYM reader reads each symbol lying inside its advance as
// that symbol in its cell; and the sizes made from DejaVu draw the glyph masks TextOut
// draws in that face and size.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "forms/symbol_font.h"
#include "forms/tests/font_test_support.h"
#include "platform/win/font.h"
#include "platform/win/gdi_text.h"
#include "platform/win/surface.h"
#include "rqx/rqx.h"

namespace {

using fonttest::Bytes;

constexpr const char* k75Dpi = "/usr/share/fonts/X11/75dpi";
constexpr int kCodes = 256;

// A memory DC on a bitmap of the screen's depth, cleared to black.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    PatBlt(dc_, 0, 0, width, height, BLACKNESS);
    SetTextColor(dc_, RGB(255, 255, 255));
    SetBkMode(dc_, TRANSPARENT);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  HDC dc() const { return dc_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

std::string font_path(const std::string& name) { return fonttest::fonts_dir() + "/" + name; }

// The output of a shell command (its standard error too) and its exit status.
std::string run(const std::string& command, int* status) {
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    *status = -1;
    return "";
  }
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  const int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

TEST(GeneratedFonts, EveryFaceAndSizeTheProgramsOpenLoads) {
  std::vector<std::string> names = {"mono821.16", "mono821.22",  "mono821.30", "mono821b.22",
                                    "mono821b.30", "fix.7",      "triana.8"};
  for (const char* face : {"mono821", "mono821b", "dutch801", "swiss742"})
    for (int pixels : {8, 10, 11, 12, 14, 17, 18, 20, 24, 25, 34})
      names.push_back(std::string(face) + "." + std::to_string(pixels));
  SymbolFonts fonts;
  for (const std::string& name : names) {
    int font = -1;
    EXPECT_EQ(fonts.read(font_path(name).c_str(), &font), 0) << name;
  }
  // The bold face's name finds the Helvetica Bold file through its short name.
  Set_fonts_dir(fonttest::fonts_dir());
  SymbolFile* f = Open_symbol_file("swiss742b.18", "rb");
  ASSERT_NE(f, nullptr);
  const Bytes want = fonttest::read_file(font_path("swiss742.18"));
  Bytes got(want.size() + 1);
  EXPECT_EQ(Read_symbol_bytes(got.data(), 1, got.size(), f), want.size());
  got.resize(want.size());
  EXPECT_EQ(got, want);
  Close_symbol_file(f);
}

// A text to draw: its top-left corner and its character codes.
struct Line {
  int x = 0, y = 0;
  std::string codes;
};

// Draws the lines in the font on a black canvas, has Pillow draw them in the X font, and
// gives what compare -metric AE says of the two (the number of pixels that differ).
std::string against_pillow(SymbolFonts& fonts, int font, const std::string& x_font,
                           const std::vector<Line>& lines, int width, int height) {
  Canvas canvas(width, height);
  std::string specs;
  for (const Line& line : lines) {
    EXPECT_EQ(fonts.draw(canvas.dc(), font, line.x, line.y, line.codes.c_str(), int(line.codes.size())), 0);
    std::string codes;
    for (char c : line.codes) codes += (codes.empty() ? "" : ",") + std::to_string(uint8_t(c));
    specs += " " + std::to_string(line.x) + ":" + std::to_string(line.y) + ":" + codes;
  }
  fonttest::TempDir dir;
  const std::string ours = dir.path("ours.ppm"), theirs = dir.path("pillow.ppm");
  EXPECT_TRUE(plat_dc_dump_ppm(canvas.dc(), ours.c_str()));
  int status = 0;
  const std::string said = run("/usr/bin/python3 '" + std::string(FORMS_TEST_DIR) + "/pil_render.py' '" +
                                   x_font + "' " + std::to_string(width) + " " +
                                   std::to_string(height) + " '" + theirs + "'" + specs,
                               &status);
  if (status == 77) return "no Pillow";
  EXPECT_EQ(status, 0) << said;
  const std::string differ =
      run("/usr/bin/compare -metric AE '" + theirs + "' '" + ours + "' null:", &status);
  if (differ != "0") {
    // Kept for a look at what differs.
    const std::string kept = plat_temp_name("symfont_pillow", "");
    std::filesystem::create_directories(kept);
    std::filesystem::copy(ours, kept + "/ours.ppm");
    std::filesystem::copy(theirs, kept + "/pillow.ppm");
    std::printf("the two drawings are in %s\n", kept.c_str());
  }
  return differ;
}

bool pillow_tools_missing() {
  int status = 0;
  run("/usr/bin/python3 -c 'import PIL'", &status);
  return status != 0 || access("/usr/bin/compare", X_OK) != 0;
}

struct PilCase {
  const char* font;
  const char* x_font;
  const char* text;
};

class AgainstPillow : public ::testing::TestWithParam<PilCase> {};

TEST_P(AgainstPillow, TextEqualsTheXFontDrawnByPillow) {
  const PilCase& c = GetParam();
  if (pillow_tools_missing()) GTEST_SKIP() << "python3-pil or /usr/bin/compare is not installed";
  SymbolFonts fonts;
  int font = -1;
  ASSERT_EQ(fonts.read(font_path(c.font).c_str(), &font), 0);
  if (std::string(c.text) == "a jury") {
    // The case is there for the glyphs that start left of the pen.
    int x_offset = 0;
    ASSERT_EQ(fonts.attr(font, 'j', nullptr, nullptr, &x_offset, nullptr, nullptr, nullptr), 0);
    EXPECT_LT(x_offset, 0);
  }
  // In a clear 400 x 40 area.
  const std::string differ = against_pillow(
      fonts, font, std::string(k75Dpi) + "/" + c.x_font + "-ISO8859-1.pcf.gz", {{8, 10, c.text}}, 400, 40);
  std::printf("%s \"%s\" against Pillow's %s: compare -metric AE gives %s\n", c.font, c.text,
              c.x_font, differ.c_str());
  EXPECT_EQ(differ, "0");
}

INSTANTIATE_TEST_SUITE_P(XFonts, AgainstPillow,
                         ::testing::Values(PilCase{"mono821.18", "courR18", "Hello, World"},
                                           PilCase{"dutch801.18", "timR18", "Hello, World"},
                                           PilCase{"dutch801.18", "timR18", "a jury"}));

struct FaceFile {
  const char* font;
  const char* x_font;  // a file of the X fonts
};

class EveryGlyphAgainstPillow : public ::testing::TestWithParam<FaceFile> {};

TEST_P(EveryGlyphAgainstPillow, EachGlyphEqualsTheXFontsDrawnByPillow) {
  const FaceFile& c = GetParam();
  if (pillow_tools_missing()) GTEST_SKIP() << "python3-pil or /usr/bin/compare is not installed";
  SymbolFonts fonts;
  int font = -1;
  ASSERT_EQ(fonts.read(font_path(c.font).c_str(), &font), 0);
  int height = 0, widest = 0, baseline = 0;
  ASSERT_EQ(fonts.font_size(font, &height, &widest, &baseline), 0);
  // Each glyph after a blank (which keeps a glyph starting left of the pen where it is)
  // and before one (which keeps Pillow from cutting a glyph that reaches past its
  // advance), in cells of a grid far enough apart not to touch.
  constexpr int kColumns = 16;
  const int cell_w = 3 * widest + 4, cell_h = height + 4;
  std::vector<Line> lines;
  // Code 0 is left out: Pillow takes the text as a C string, which ends there.
  for (int code = 1; code < kCodes; ++code) {
    if (!fonts.font(font)->glyph_of(uint8_t(code))) continue;
    const int n = int(lines.size());
    lines.push_back({2 + cell_w * (n % kColumns), 2 + cell_h * (n / kColumns),
                     std::string(" ") + char(code) + " "});
  }
  const int rows = (int(lines.size()) + kColumns - 1) / kColumns;
  const std::string differ =
      against_pillow(fonts, font, c.x_font, lines, kColumns * cell_w + 4, rows * cell_h + 4);
  EXPECT_EQ(differ, "0") << c.font;
}

INSTANTIATE_TEST_SUITE_P(
    XFonts, EveryGlyphAgainstPillow,
    ::testing::Values(FaceFile{"mono821.18", "/usr/share/fonts/X11/75dpi/courR18-ISO8859-1.pcf.gz"},
                      FaceFile{"mono821b.18", "/usr/share/fonts/X11/75dpi/courB18-ISO8859-1.pcf.gz"},
                      FaceFile{"dutch801.18", "/usr/share/fonts/X11/75dpi/timR18-ISO8859-1.pcf.gz"},
                      FaceFile{"swiss742.18", "/usr/share/fonts/X11/75dpi/helvB18-ISO8859-1.pcf.gz"},
                      FaceFile{"mono821.25", "/usr/share/fonts/X11/100dpi/courR18-ISO8859-1.pcf.gz"},
                      FaceFile{"dutch801.11", "/usr/share/fonts/X11/100dpi/timR08-ISO8859-1.pcf.gz"},
                      FaceFile{"swiss742.34", "/usr/share/fonts/X11/100dpi/helvB24-ISO8859-1.pcf.gz"}));

// The code of each symbol number, from the file's map.
std::vector<int> codes_of_symbols(const Bytes& file) {
  std::vector<int> codes;
  for (int code = 0; code < kCodes; ++code) {
    const int symbol = file[symfont::kMapAt + size_t(code)];
    if (symbol == 0) continue;
    if (codes.size() < size_t(symbol)) codes.resize(size_t(symbol), -1);
    codes[size_t(symbol) - 1] = code;
  }
  return codes;
}

TEST(GeneratedFonts, RasterLibraryReadsEachSymbolInsideItsAdvance) {
  std::vector<std::string> files;
  // The retoucher's stroke fonts (".sf") share the directory in another format.
  for (const auto& entry : std::filesystem::directory_iterator(fonttest::fonts_dir()))
    if (entry.path().extension() != ".sf") files.push_back(entry.path().string());
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    SymbolFonts fonts;
    int font = -1;
    ASSERT_EQ(fonts.read(path.c_str(), &font), 0);
    const std::vector<SymbolGlyph>& glyphs = fonts.font(font)->glyphs;
    const std::vector<int> codes = codes_of_symbols(fonttest::read_file(path));
    ASSERT_EQ(codes.size(), glyphs.size());
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    int32_t images = 0;
    ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images), 0);
    ASSERT_EQ(size_t(images), glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const SymbolGlyph& g = glyphs[i];
      if (g.x_offset < 0 || g.x_offset + g.width > g.advance || g.advance == 0) continue;
      SCOPED_TRACE("code " + std::to_string(codes[i]));
      // The symbol alone is its advance x cell-height cell.
      const char code = char(codes[i]);
      SymbolBitmap b;
      ASSERT_EQ(fonts.render(font, &code, 1, &b), 1);
      ASSERT_EQ(b.width, g.advance);
      ASSERT_EQ(b.height, g.cell_height);
      ASSERT_EQ(rqx_set_active_image(f, int(i)), 0);
      int32_t width = 0, height = 0;
      rqx_get_hdr_data(f, RQX_HDR_WIDTH, &width);
      rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &height);
      ASSERT_EQ(width, g.advance);
      ASSERT_EQ(height, g.cell_height);
      for (int y = 0; y < height; ++y) {
        std::vector<uint16_t> row(size_t(width + 15) / 16, 0);
        ASSERT_EQ(rqx_get_line(f, row.data()), 0);
        for (int x = 0; x < width; ++x) {
          const bool set = row[size_t(x) / 16] & (0x8000u >> (x % 16));
          const bool ink = !(b.bits[size_t(y) * size_t(b.row_bytes) + size_t(x) / 8] & (0x80u >> (x % 8)));
          ASSERT_EQ(set, ink) << x << ", " << y;
        }
      }
    }
    rqx_close(f);
  }
}

// UTF-8 of a code of ISO 8859-1 (the first 256 characters of Unicode).
std::string utf8(int code) {
  if (code < 0x80) return std::string(1, char(code));
  return {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
}

struct FaceCase {
  const char* font;
  const char* face;
  int weight;
  int pixels;
};

class AgainstTextOut : public ::testing::TestWithParam<FaceCase> {};

TEST_P(AgainstTextOut, EveryGlyphIsTheMaskTextOutDraws) {
  const FaceCase& c = GetParam();
  SymbolFonts fonts;
  int font = -1;
  ASSERT_EQ(fonts.read(font_path(c.font).c_str(), &font), 0);
  platwin::FontRequest request;
  request.face = c.face;
  request.height = -c.pixels;
  request.weight = c.weight;
  std::string error;
  auto engine = platwin::font_open(request, &error);
  ASSERT_TRUE(engine) << error;
  // The line top lies the letter A's y offset above its top row.
  int a_offset = 0;
  ASSERT_EQ(fonts.attr(font, 'A', nullptr, nullptr, nullptr, &a_offset, nullptr, nullptr), 0);
  const int ascent = a_offset + engine->glyph('A')->top;

  // Every code the font has, 16 to a line; each line starts with a blank, so that no
  // first glyph is moved from left of the pen to column 0.
  std::vector<std::string> lines(1, " ");
  for (int code = 0; code < kCodes; ++code) {
    if (!fonts.font(font)->glyph_of(uint8_t(code))) continue;
    if (lines.back().size() > 16) lines.push_back(" ");
    lines.back() += char(code);
  }
  int height = 0, widest = 0, baseline = 0;
  ASSERT_EQ(fonts.font_size(font, &height, &widest, &baseline), 0);
  const int step = height + 2;
  Canvas ours(20 * widest, step * int(lines.size()) + 4), theirs(ours.width(), ours.height());
  HFONT hfont = CreateFont(-c.pixels, 0, 0, 0, c.weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, c.face);
  HGDIOBJ old = SelectObject(theirs.dc(), hfont);
  SetTextAlign(theirs.dc(), TA_BASELINE);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int x = 2, y = 2 + step * int(i);
    ASSERT_EQ(fonts.draw(ours.dc(), font, x, y, lines[i].c_str(), int(lines[i].size())), 0);
    std::string text;
    for (char code : lines[i]) text += utf8(uint8_t(code));
    ASSERT_TRUE(TextOut(theirs.dc(), x, y + ascent, text.c_str(), int(text.size())));
  }
  SelectObject(theirs.dc(), old);
  DeleteObject(hfont);
  fonttest::TempDir dir;
  const std::string a = dir.path("ours.ppm"), b = dir.path("textout.ppm");
  ASSERT_TRUE(plat_dc_dump_ppm(ours.dc(), a.c_str()));
  ASSERT_TRUE(plat_dc_dump_ppm(theirs.dc(), b.c_str()));
  const Bytes pa = fonttest::read_file(a), pb = fonttest::read_file(b);
  EXPECT_EQ(pa.size(), pb.size());
  EXPECT_TRUE(pa == pb) << "the two drawings differ";
  // Something was drawn.
  EXPECT_NE(std::find(pa.begin() + 16, pa.end(), 255), pa.end());
}

INSTANTIATE_TEST_SUITE_P(DejaVu, AgainstTextOut,
                         ::testing::Values(FaceCase{"mono821.16", "Courier", FW_NORMAL, 16},
                                           FaceCase{"mono821.22", "Courier", FW_NORMAL, 22},
                                           FaceCase{"mono821.30", "Courier", FW_NORMAL, 30},
                                           FaceCase{"mono821b.22", "Courier", FW_BOLD, 22},
                                           FaceCase{"mono821b.30", "Courier", FW_BOLD, 30},
                                           FaceCase{"fix.7", "Courier", FW_NORMAL, 7},
                                           FaceCase{"triana.8", "Arial", FW_NORMAL, 8}));

}  // namespace
