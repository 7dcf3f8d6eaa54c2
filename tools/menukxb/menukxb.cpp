// menukxb: the viewer's icon menu from its text description: menu.kxb, the hot spots
// (design size, then one 88-byte record per button, dial and slider, little-endian), and
// menu.rgb, the picture (grey ground, raised faces with a black frame, dial circles,
// slider tracks and the labels in a symbol font), in the suite's own raster format.
// A build tool.
//
// Usage: menukxb DESCRIPTION FONT OUT_DIR

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forms/symbol_font.h"
#include "rqx/rqx.h"

// Parses the whole description into a list of spots, then uses that list twice: to paint one grey
// plane and to write the hot-spot records, so both outputs share the same pixel coordinates. The
// later steps do no checking of their own and rely on what parse guarantees about rectangles and
// keyin lengths. List order is both record order and painting order, so a later spot covers an
// earlier one. The records are written before the picture, so a failed picture leaves a new
// menu.kxb behind. This function has external linkage, unlike the rest, so that linked code can
// call it; it ignores its first argument.
int qz_printf_ui(int, const char* text) {
  std::fputs(text, stderr);
  return 0;
}

namespace {

// Five 32-bit words (the flag and the corners), nine floats, the keyin and two closing words: 20 +
// 36 + 24 + 8 = 88.
constexpr int kRecordBytes = 88;
// Includes the zero that ends the text, which is why parse accepts at most 23 characters.
constexpr int kKeyinBytes = 24;
// Limits the plane to 4096 x 4096 bytes, 16 MiB, and keeps sums of coordinates far from
// overflowing an int.
constexpr int kMaxSide = 4096;
constexpr uint8_t kGround = 128, kFace = 192, kInk = 0, kDark = 64, kLight = 224;

// The kind is not stored in the record; it shows there only through the axis of a vertical slider.
enum class Kind { button, dial, slider };

// Both corners belong to the spot, so it is x2 - x1 + 1 pixels wide; y grows downward.
struct Spot {
  Kind kind;
  int x1, y1, x2, y2;
  std::string keyin, label;
};

// Rows lie one after another without padding. The owner must size grey to width * height before
// drawing, since set checks coordinates against the two sides and not against the vector.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;  // one plane: the picture is drawn in greys
  // Clips silently, which lets a label wider than its spot run past the picture's edge without
  // harm.
  void set(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < width && y < height) grey[size_t(y) * size_t(width) + size_t(x)] = v;
  }
  void fill(int x1, int y1, int x2, int y2, uint8_t v) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) set(x, y, v);
  }
  void frame(int x1, int y1, int x2, int y2, uint8_t v) {
    for (int x = x1; x <= x2; ++x) set(x, y1, v), set(x, y2, v);
    for (int y = y1; y <= y2; ++y) set(x1, y, v), set(x2, y, v);
  }
};

int fail(const std::string& what) {
  std::fprintf(stderr, "menukxb: %s\n", what.c_str());
  return 1;
}

// Dropping `\r` lets descriptions with CRLF line ends parse alike. A string of blanks alone gives
// an empty one.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The caller must pass *width as 0, because that is how a description without a `menu` line is
// noticed. Spots are appended as they are read, so after a failure the list may be partly filled.
bool parse(const char* path, int* width, int* height, std::vector<Spot>* spots, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = std::string("cannot read ") + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    const std::string where = std::string(path) + ":" + std::to_string(number) + ": ";
    if (kind == "menu") {
      // A second `menu` line simply replaces the size given by the first.
      if (!(words >> *width >> *height) || *width < 1 || *height < 1 || *width > kMaxSide ||
          *height > kMaxSide) {
        *error = where + "bad menu size";
        return false;
      }
      continue;
    }
    Spot s;
    if (kind == "button")
      s.kind = Kind::button;
    else if (kind == "dial")
      s.kind = Kind::dial;
    else if (kind == "slider")
      s.kind = Kind::slider;
    else {
      *error = where + "unknown kind " + kind;
      return false;
    }
    std::string rest;
    // Both sides must be strictly increasing, so a spot is at least two pixels wide and high.
    if (!(words >> s.x1 >> s.y1 >> s.x2 >> s.y2) || s.x2 <= s.x1 || s.y2 <= s.y1) {
      *error = where + "bad rectangle";
      return false;
    }
    std::getline(words, rest);
    // Splits at the first bar: after the rectangle, `zoom in | A|B` gives the keyin "zoom in" and
    // the label "A|B". A keyin thus cannot contain a bar, while an empty label is accepted.
    const size_t bar = rest.find('|');
    if (bar == std::string::npos) {
      *error = where + "no label";
      return false;
    }
    s.keyin = trim(rest.substr(0, bar));
    s.label = trim(rest.substr(bar + 1));
    if (s.keyin.empty() || s.keyin.size() >= size_t(kKeyinBytes)) {
      *error = where + "a keyin holds 1 to 23 characters";
      return false;
    }
    spots->push_back(s);
  }
  if (*width < 1 || spots->empty()) {
    *error = std::string(path) + ": no menu size or no hot spots";
    return false;
  }
  // Checked only after the loop, since the `menu` line may follow the spots. The corners are
  // inclusive, so in a menu 100 wide the largest x2 is 99.
  for (const Spot& s : *spots)
    if (s.x1 < 0 || s.y1 < 0 || s.x2 >= *width || s.y2 >= *height) {
      *error = std::string(path) + ": hot spot \"" + s.keyin + "\" lies outside the menu";
      return false;
    }
  return true;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  // Shifting gives little-endian bytes on any host: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_float(std::vector<uint8_t>& out, float f) {
  uint32_t v;
  // Copies the bit pattern; a cast would convert the value, and reading through a uint32_t pointer
  // would break the aliasing rules.
  std::memcpy(&v, &f, 4);
  put32(out, v);
}

std::vector<uint8_t> entry_file(int width, int height, const std::vector<Spot>& spots) {
  std::vector<uint8_t> out;
  put32(out, uint32_t(width));
  put32(out, uint32_t(height));
  for (size_t i = 0; i < spots.size(); ++i) {
    const Spot& s = spots[i];
    const size_t start = out.size();
    // 1 means another record follows and 0 marks the last, so a reader needs no count. An empty
    // list would leave no closing 0, but parse refuses one.
    put32(out, i + 1 < spots.size() ? 1u : 0u);
    put32(out, uint32_t(s.x1));
    put32(out, uint32_t(s.y1));
    put32(out, uint32_t(s.x2));
    put32(out, uint32_t(s.y2));
    // Centre of a dial (the origin of a slider); the dial's plane is the screen, its
    // first axis to the right and its second up; a vertical slider runs up.
    const float cx = float(s.x1 + s.x2) / 2.0f, cy = float(s.y1 + s.y2) / 2.0f;
    // Strictly taller than wide: 20 by 80 is vertical, while a square slider counts as horizontal.
    const bool vertical = s.kind == Kind::slider && (s.y2 - s.y1) > (s.x2 - s.x1);
    // Up is -1 because y grows downward.
    const float u[3] = {vertical ? 0.0f : 1.0f, vertical ? -1.0f : 0.0f, 0.0f};
    const float v[3] = {0.0f, -1.0f, 0.0f};
    put_float(out, cx);
    put_float(out, cy);
    put_float(out, 0.0f);
    for (float f : u) put_float(out, f);
    for (float f : v) put_float(out, f);
    char keyin[kKeyinBytes] = {};
    // Has no bound of its own; parse's limit of 23 leaves at least one zero after the text.
    std::memcpy(keyin, s.keyin.data(), s.keyin.size());
    out.insert(out.end(), keyin, keyin + kKeyinBytes);
    put_float(out, 0.0f);
    put32(out, 0);
    // Does nothing while the fields add up to 88; it keeps the record stride constant if they ever
    // do not.
    if (out.size() - start != size_t(kRecordBytes)) out.resize(start + kRecordBytes);
  }
  return out;
}

void draw_label(Picture& p, SymbolFonts& fonts, int font, const Spot& s) {
  SymbolBitmap bm;
  // A label that cannot be rendered is left out, and the tool carries on.
  if (fonts.render(font, s.label.c_str(), int(s.label.size()), &bm) != 1) return;
  // The + 1 accounts for inclusive corners: a spot from 10 to 49 and a bitmap 20 wide give (10 +
  // 49 + 1 - 20) / 2 = 20, a margin of 10 on each side.
  const int x0 = (s.x1 + s.x2 + 1 - bm.width) / 2;
  // A button's label is centred; the others keep theirs at the bottom, its last row at y2 - 3,
  // just clear of the bevel and frame.
  const int y0 = s.kind == Kind::button ? (s.y1 + s.y2 + 1 - bm.height) / 2 : s.y2 - 2 - bm.height;
  for (int y = 0; y < bm.height; ++y)
    for (int x = 0; x < bm.width; ++x) {
      const uint8_t byte = bm.bits[size_t(y) * size_t(bm.row_bytes) + size_t(x / 8)];
      // The leftmost pixel is the high bit, and a clear bit is ink. Pixel 10 is bit 0x20 of the
      // row's second byte.
      if (!(byte & (0x80 >> (x % 8)))) p.set(x0 + x, y0 + y, kInk);
    }
}

void draw_spot(Picture& p, const Spot& s) {
  p.fill(s.x1, s.y1, s.x2, s.y2, kFace);
  // Raised: light top and left, dark bottom and right, inside a black frame.
  for (int x = s.x1 + 1; x < s.x2; ++x) p.set(x, s.y1 + 1, kLight), p.set(x, s.y2 - 1, kDark);
  // Runs after the rows, so the shared corners take the column's shade: bottom left light, top
  // right dark.
  for (int y = s.y1 + 1; y < s.y2; ++y) p.set(s.x1 + 1, y, kLight), p.set(s.x2 - 1, y, kDark);
  // Drawn last because in a spot two pixels wide the bevel columns fall on the frame.
  p.frame(s.x1, s.y1, s.x2, s.y2, kInk);
  // Five pixels above the middle, leaving room for the label below.
  const int cx = (s.x1 + s.x2) / 2, cy = (s.y1 + s.y2) / 2 - 5;
  if (s.kind == Kind::dial) {
    // A dial with sides of 60 and 80 gets 60 / 2 - 9 = 21; the floor of 3 keeps tiny dials
    // visible.
    const int r = std::max(3, std::min(s.x2 - s.x1, s.y2 - s.y1) / 2 - 9);
    for (int a = 0; a < 360; ++a) {
      const double t = a * 3.14159265358979 / 180.0;
      p.set(cx + int(std::lround(r * std::cos(t))), cy + int(std::lround(r * std::sin(t))), kDark);
    }
    // The pointer lies to the right, along the first axis written in the record.
    for (int i = 0; i <= r; ++i) p.set(cx + i, cy, kDark);
  } else if (s.kind == Kind::slider) {
    for (int x = s.x1 + 6; x <= s.x2 - 6; ++x) p.set(x, cy, kDark);
    p.fill(cx - 2, cy - 4, cx + 2, cy + 4, kDark);
  }
}

bool write_picture(const std::string& path, const Picture& p) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return false;
  const int32_t fields[][2] = {{RQX_HDR_STANDARD, RQX_STD_CALV},
                               {RQX_HDR_WIDTH, p.width},
                               {RQX_HDR_HEIGHT, p.height},
                               {RQX_HDR_DATA_TYPE, RQX_DT_RGB_BYTERUNS}};
  for (const auto& field : fields) {
    // A copy, because the table is const and the call takes the address of a modifiable value.
    int32_t v = field[1];
    if (rqx_set_hdr_data(f, field[0], &v) != 0) {
      rqx_close(f);
      return false;
    }
  }
  std::vector<uint8_t> row(size_t(p.width));
  for (int y = 0; y < p.height; ++y) {
    std::memcpy(row.data(), &p.grey[size_t(y) * size_t(p.width)], row.size());
    // The same row serves as red, green and blue, which makes the pixel grey.
    if (rqx_put_rgb_line(f, row.data(), row.data(), row.data()) != 0) {
      rqx_close(f);
      return false;
    }
  }
  rqx_close(f);
  int32_t status = 0;
  // Asked after the close, so success rests on the status at that point and not only on every line
  // having been accepted.
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  return status == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: menukxb DESCRIPTION FONT OUT_DIR\n");
    return 2;
  }
  int width = 0, height = 0;
  std::vector<Spot> spots;
  std::string error;
  if (!parse(argv[1], &width, &height, &spots, &error)) return fail(error);
  SymbolFonts fonts;
  int font = -1;
  // Both the return value and the index are checked, since drawing needs a font index of 0 or
  // more.
  if (fonts.read(argv[2], &font) != 0 || font < 0) return fail(std::string("cannot read the font ") + argv[2]);
  Picture p;
  p.width = width;
  p.height = height;
  p.grey.assign(size_t(width) * size_t(height), kGround);
  for (const Spot& s : spots) {
    // The face must come before the label, as its fill would cover the text.
    draw_spot(p, s);
    draw_label(p, fonts, font, s);
  }
  // The directory must already exist; opening a stream does not create it.
  const std::string dir = argv[3];
  const std::vector<uint8_t> entries = entry_file(width, height, spots);
  {
    std::ofstream out(dir + "/menu.kxb", std::ios::binary);
    out.write(reinterpret_cast<const char*>(entries.data()), std::streamsize(entries.size()));
    if (!out) return fail("cannot write " + dir + "/menu.kxb");
  }
  if (!write_picture(dir + "/menu.rgb", p)) return fail("cannot write " + dir + "/menu.rgb");
  return 0;
}
