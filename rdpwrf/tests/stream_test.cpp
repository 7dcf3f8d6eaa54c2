// Block reading of design files: DXF values read from the buffered stream (and the quick
// number parser) give exactly what reading the file a character at a time and parsing
// each line with from_chars gives, for lines of every awkward shape and wherever they fall
// against the stream's blocks; DGN elements that straddle blocks read whole.
#include <algorithm>
#include <array>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"

namespace {

uint64_t bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// ---- The reading a character at a time, as the reader did it before blocks ----

bool plain_line(FILE* fp, char buf[DXF_VALUE_LEN]) {
  int n = 0, ch = 0;
  bool any = false;
  while ((ch = std::getc(fp)) != EOF) {
    any = true;
    if (ch == '\n') break;
    if (n < DXF_VALUE_LEN - 1) buf[n++] = (char)ch;
  }
  if (n > 0 && buf[n - 1] == '\r') n--;
  buf[n] = '\0';
  return any;
}

const char* plain_blanks(const char* s) {
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

double plain_double(FILE* fp) {
  char line[DXF_VALUE_LEN];
  plain_line(fp, line);
  const char* s = plain_blanks(line);
  if (*s == '+') s++;
  double v = 0;
  auto r = std::from_chars(s, s + std::strlen(s), v);
  if (r.ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

int32_t plain_int32(FILE* fp) {
  char line[DXF_VALUE_LEN];
  plain_line(fp, line);
  const char* s = plain_blanks(line);
  bool negative = *s == '-';
  if (*s == '-' || *s == '+') s++;
  if (*s < '0' || *s > '9') return 0;
  long v = 0;
  for (; *s >= '0' && *s <= '9'; s++)
    if (v < 1000000000L) v = v * 10 + (*s - '0');
  return (int32_t)(negative ? -v : v);
}

// A group code: the first line that begins with an integer, saturated to 32767; a
// comment (999) is passed over with the line of its text.
int& code_plain() {
  static int code;
  return code;
}

bool plain_code(FILE* fp, int* code) {
  char line[DXF_VALUE_LEN];
  while (plain_line(fp, line)) {
    const char* s = plain_blanks(line);
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    if (*s < '0' || *s > '9') continue;
    long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
      if (v < 1000000000L) v = v * 10 + (*s - '0');
    v = negative ? -v : v;
    if (v == 999) {
      plain_line(fp, line);
      continue;
    }
    *code = v < -32768 || v > 32767 ? 32767 : (int)v;
    return true;
  }
  return false;
}

// ---- Number lines ----

// Numbers of every form a value line may hold, readable or not.
std::vector<std::string> tricky_numbers() {
  std::vector<std::string> v = {
      "0", "-0", "0.0", "-0.0", "1", "-1", "+1.5", "1.0", "0.1", "0.3333333333333333",
      "0.644217687237691", "1e-07", "1E+07", "2.5e", "2.5e+", "2.5e-", "2.5ex", ".5", "5.",
      "-.5", ".", "-", "+", "+-1", "--1", "e5", "1.2.3", "12abc", "inf", "-inf", "nan",
      "infinity", "1e400", "-1e400", "1e-400", "4.9e-324", "2.2250738585072014e-308",
      "1.7976931348623157e308", "9007199254740992", "9007199254740993", "9007199254740994",
      "9007199254740995", "18014398509481985", "123456789012345678",
      "1234567890123456789", "12345678901234567890", "0.000000000000000000000001234",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.0000000000000002220446049250313080847263336181640625",
      "0.1000000000000000055511151231257827021181583404541015625",
      "2.00000000000000033306690738754696212708950042724609375", "7.0e-10", "123.456e-5",
      "000000000000000000000000001.5", "1.5000000000000000000000000000", "0x10", "1,5",
      "  12.5", "\t-3.25", "12.5  ", "12.5\t", " + 1", std::string("1.5\0" "9", 5),
      std::string("\0" "1", 2), "1.5\r", "1.5\r\r", "\r", "", "  ",
      "99999999999999999999999999999999999999", "1" + std::string(100, '0'),
      "0." + std::string(90, '3'), std::string(78, ' ') + "7", std::string(79, ' ') + "7",
      std::string(77, '1') + "\r", "-" + std::string(78, '9'), "1e-21", "1e-22", "1e-27",
      "1e-28", "1e15", "1e16", "1e22", "1e23", "8.98846567431158e307", "5e-324",
      // more digits than a double holds, on and next to halfway points and exact quotients
      "9007199254740993.0", "9007199254740995.00", "18014398509481985.0",
      "4503599627370497.5", "4503599627370497.50", "12345678901234567.5", "0.99999999999999999",
      "9.999999999999999999", "1.0000000000000000001", "0.000000000000000000000000001234567890123"};
  // halfway points between doubles and their neighbours, to 17 and more digits
  for (double d : {0.1, 1.0 / 3, 2.0 / 3, 1e-5, 123.456, 6.02214076e23, 1.0, 0.5}) {
    double up = std::nextafter(d, 2 * d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.25g", (d + up) / 2);
    v.push_back(buf);
    std::snprintf(buf, sizeof buf, "%.17g", d);
    v.push_back(buf);
    std::snprintf(buf, sizeof buf, "%.16g", up);
    v.push_back(buf);
  }
  std::mt19937_64 rng(18);
  // 16 to 19 significant digits with the point anywhere in them, as drawings write
  // coordinates
  for (int i = 0; i < 20000; i++) {
    std::string digits = std::to_string(rng() % 9 + 1);
    int length = 16 + (int)(rng() % 4);
    while ((int)digits.size() < length) digits += (char)('0' + rng() % 10);
    size_t point = 1 + rng() % (size_t)(length - 1);
    v.push_back((i % 2 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point));
    v.push_back("0." + std::string(rng() % 6, '0') + digits);
  }
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-30, 30), digits(1, 20);
  for (int i = 0; i < 20000; i++) {
    double d = unit(rng) * std::pow(10.0, exponent(rng));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);  // the shortest form, as ezdxf writes
    v.emplace_back(buf, r.ptr);
    std::snprintf(buf, sizeof buf, "%.*g", digits(rng), d);
    v.push_back(buf);
    std::snprintf(buf, sizeof buf, "%.*f", digits(rng) % 18, d);
    v.push_back(buf);
  }
  return v;
}

// Sets a rounding mode for the life of the object (the renderer rounds toward zero).
struct RoundingMode {
  explicit RoundingMode(int mode) { std::fesetround(mode); }
  ~RoundingMode() { std::fesetround(FE_TONEAREST); }
};

const int kModes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

TEST(DxfNumbers, QuickParserGivesFromCharsBitsOrDeclines) {
  const std::vector<std::string> numbers = tricky_numbers();
  for (int mode : kModes) {
  RoundingMode rounding(mode);
  SCOPED_TRACE("rounding mode " + std::to_string(mode));
  for (const std::string& number : numbers)
    // alone, and followed by the next lines of a drawing as in the read buffer, where
    // the parser may look at whole words past the number
    for (const std::string& text : {number, number + "\n 20\n0.25\n 30\n-1.5\n  0\nSEQEND\n"}) {
      const char* s = text.data();
      const char* end = s + text.size();
      double quick = 0;
      const char* stop = nullptr;
      if (!dxf_parse_decimal(s, end, &quick, &stop)) continue;
      double exact = 0;
      auto r = std::from_chars(s, end, exact);
      ASSERT_EQ(r.ec, std::errc()) << text;
      EXPECT_EQ(bits_of(quick), bits_of(exact)) << text;
      EXPECT_EQ(stop, r.ptr) << text;
    }
  }
}

TEST(DxfNumbers, QuickParserTakesTheCommonForms) {
  for (const char* text : {"0", "-0.0", "1.0", "0.3333333333333333", "-0.7505255518939138",
                           "25.0", "1e-07", "12345.678901234567", "0.644217687237691",
                           "0.03649694999713036", "-49.87531172069825", "1234567.123456789012"}) {
    double v = 0;
    const char* stop = nullptr;
    EXPECT_TRUE(dxf_parse_decimal(text, text + std::strlen(text), &v, &stop)) << text;
    std::string line = std::string(text) + "\n 10\n0.5\n 20\n0.25\n 30\n0.0\n  0\n";
    EXPECT_TRUE(dxf_parse_decimal(line.data(), line.data() + line.size(), &v, &stop)) << text;
  }
}

// ---- Value lines read from the stream ----

enum class Read { Code, Double, Int, String, Skip };

struct ReaderState {
  ~ReaderState() { dxf_graphic_reset(); }
};

// Writes the lines (each closed by LF unless last_open) and reads them twice, with the
// reader's stream and a character at a time, the same way line by line.
void expect_same_values(const std::vector<std::string>& lines, const std::vector<Read>& ways,
                        bool last_open) {
  rdtest::ScratchDir dir;
  std::string path = dir.file("values.dxf");
  {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (size_t i = 0; i < lines.size(); i++) {
      std::fwrite(lines[i].data(), 1, lines[i].size(), out);
      if (!(last_open && i + 1 == lines.size())) std::fputc('\n', out);
    }
    std::fclose(out);
  }
  FILE* fast = std::fopen(path.c_str(), "rb");
  FILE* plain = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(fast && plain);
  dxf_graphic_reset();
  ReaderState state;
  dxf_push_context(fast);
  ASSERT_NE(dxf_stack, nullptr);
  for (size_t i = 0; i < lines.size(); i++) {
    Read way = ways[i % ways.size()];
    std::string where = "line " + std::to_string(i) + ": " + lines[i].substr(0, 60);
    switch (way) {
      case Read::Code: {
        int code = -1;
        bool got = dxf_read_code(&code);
        EXPECT_EQ(got, plain_code(plain, &code_plain())) << where;
        if (got) {
          EXPECT_EQ(code, code_plain()) << where;
        }
        break;
      }
      case Read::Double:
        EXPECT_EQ(bits_of(dxf_read_double()), bits_of(plain_double(plain))) << where;
        break;
      case Read::Int:
        EXPECT_EQ(dxf_read_int32(), plain_int32(plain)) << where;
        break;
      case Read::String: {
        char a[DXF_VALUE_LEN], b[DXF_VALUE_LEN];
        dxf_read_string(a);
        plain_line(plain, b);
        EXPECT_STREQ(a, b) << where;
        break;
      }
      case Read::Skip: {
        char b[DXF_VALUE_LEN];
        dxf_skip_value();
        plain_line(plain, b);
        break;
      }
    }
  }
  EXPECT_EQ(dxf_stack->reading->stream.tell(), std::ftell(plain));
  std::fclose(fast);
  std::fclose(plain);
}

std::vector<std::string> awkward_lines() {
  std::vector<std::string> lines = tricky_numbers();
  lines.resize(3000);
  for (const std::string& extra : std::vector<std::string>{
           std::string(), std::string(300, '5'), std::string(80, '1'), std::string(79, '1'),
        std::string(78, '1') + "\r", std::string(79, '1') + "\r", "12\r", "  -3  ",
        std::string("4\0" "2", 3), "\r", std::string(PwrfStream::BLOCK + 1000, '7'),
        "0.5", std::string(2 * PwrfStream::BLOCK, ' ') + "8"})
    lines.push_back(extra);
  return lines;
}

TEST(DxfStream, NumbersReadAsACharacterAtATime) {
  std::vector<std::string> lines = awkward_lines();
  // enough lines to cross several blocks at different places
  for (int i = 0; i < 60000; i++) lines.push_back(std::to_string(i * 0.037));
  expect_same_values(lines, {Read::Double}, false);
  {
    RoundingMode rounding(FE_TOWARDZERO);
    expect_same_values(lines, {Read::Double}, true);
  }
  expect_same_values(lines, {Read::Int, Read::Double, Read::String}, false);
  expect_same_values(lines, {Read::String, Read::Skip, Read::Int}, true);
}

TEST(DxfStream, CodeLinesSkipLinesWithoutANumber) {
  expect_same_values({"", "  ", "x", std::string(PwrfStream::BLOCK + 5, 'a'), "  42", "7"},
                     {Read::Code}, false);
  expect_same_values({"abc", "-17\r", "1"}, {Read::Code}, true);
  // three-place codes, as drawings write them, and near misses; a comment (999) takes the
  // line after it as its text, also when that line looks like a code
  expect_same_values({"  0", " 10", "999", "1 0", " -5", "-10", "+10", "\t 5", " 5 ", "12\r",
                      " 1x", "x 1", "  ", "0010", "  7", "999", "  8", "999", "", "  9"},
                     {Read::Code}, false);
  expect_same_values({"", "  "}, {Read::Code}, true);
}

// ---- Coordinate groups of entities ----

// The value of a line as the character-at-a-time reading gives it.
double plain_value(const std::string& line) {
  std::string text = line + "\n";
  FILE* fp = fmemopen(text.data(), text.size(), "r");
  double v = plain_double(fp);
  std::fclose(fp);
  return v;
}

// A drawing of 3DFACE entities and of 3-D polylines whose coordinate lines hold the
// numbers of the table, with code lines and groups that end a run of coordinates mixed
// in; each entity's points as the group readers, taken one line at a time, give them.
struct CoordinateDrawing {
  std::string text;
  std::vector<std::vector<std::array<double, 3>>> points;  // design units, per record
};

// Entity i is read, and its points worked out, in rounding mode modes[i % modes.size()].
CoordinateDrawing coordinate_drawing(const std::vector<std::string>& numbers,
                                     const std::vector<int>& modes) {
  CoordinateDrawing d;
  d.text = "  0\nSECTION\n  2\nENTITIES\n";
  std::mt19937 rng(18);
  size_t next = 0;
  auto number = [&]() { return numbers[next++ % numbers.size()]; };
  // a code line: mostly three places as drawings write them, sometimes another form
  auto code_line = [&](int code) {
    char buf[16];
    switch (rng() % 16) {
      case 0: std::snprintf(buf, sizeof buf, "%d\n", code); break;
      case 1: std::snprintf(buf, sizeof buf, "%3d\r\n", code); break;
      case 2: std::snprintf(buf, sizeof buf, " %3d\n", code); break;
      default: std::snprintf(buf, sizeof buf, "%3d\n", code);
    }
    return std::string(buf);
  };
  // groups that come between coordinates: taken, skipped, or coordinates of a corner the
  // entity does not have
  auto interruption = [&]() -> std::string {
    switch (rng() % 24) {
      case 0: return "  8\nLAYER\n";
      case 1: return " 62\n5\n";
      case 2: return " 14\n" + number() + "\n";
      case 3: return "  5\n\n";
      default: return "";
    }
  };
  auto design = [](double x, double y, double z) {
    return std::array<double, 3>{(double)dxf_coordinate(x, 0), (double)dxf_coordinate(y, 1),
                                 (double)dxf_coordinate(z, 2)};
  };
  for (int entity = 0; next < numbers.size() + 12 * 500; entity++) {
    RoundingMode rounding(modes[(size_t)entity % modes.size()]);
    if (entity % 7 == 6) {
      // a 3-D polyline: its points are kept as reals before they become design units
      d.text += "  0\nPOLYLINE\n 66\n1\n 70\n8\n";
      std::vector<std::array<double, 3>> pts;
      for (int i = 0; i < 3; i++) {
        d.text += "  0\nVERTEX\n  8\n0\n";
        double v[3];
        for (int axis = 0; axis < 3; axis++) {
          std::string t = number();
          d.text += code_line(10 * (axis + 1)) + t + "\n" + interruption();
          v[axis] = (double)(real)plain_value(t);
        }
        d.text += " 70\n32\n";
        pts.push_back(design(v[0], v[1], v[2]));
      }
      d.text += "  0\nSEQEND\n";
      d.points.push_back(pts);
      continue;
    }
    d.text += "  0\n3DFACE\n  8\n0\n";
    double v[4][3];
    for (int corner = 0; corner < 4; corner++)
      for (int axis = 0; axis < 3; axis++) {
        std::string t = number();
        d.text += code_line(10 * (axis + 1) + corner) + t + "\n" + interruption();
        v[corner][axis] = plain_value(t);
        if (rng() % 32 == 0) {
          // the same group again: the later value counts
          t = number();
          d.text += code_line(10 * (axis + 1) + corner) + t + "\n";
          v[corner][axis] = plain_value(t);
        }
      }
    // first, second, fourth, third corner
    d.points.push_back({design(v[0][0], v[0][1], v[0][2]), design(v[1][0], v[1][1], v[1][2]),
                        design(v[3][0], v[3][1], v[3][2]), design(v[2][0], v[2][1], v[2][2])});
  }
  d.text += "  0\nENDSEC\n  0\nEOF\n";
  return d;
}

// Reads the drawing, each record in its rounding mode, and holds every point to the value
// of its line.
void expect_coordinates(const std::vector<std::string>& numbers, const std::vector<int>& modes) {
  CoordinateDrawing drawing = coordinate_drawing(numbers, modes);
  rdtest::ScratchDir dir;
  std::string path = dir.file("coordinates.dxf");
  {
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(drawing.text.data(), 1, drawing.text.size(), out);
    std::fclose(out);
  }
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  dxf_graphic_reset();
  ReaderState state;
  auto el = std::make_unique<PWRF_ELEMENT>();
  size_t record = 0;
  for (;; record++) {
    {
      RoundingMode rounding(modes[record % modes.size()]);
      dxf_graphic_read(el.get(), fp, 0);
    }
    if (el->code == PWRF_END) break;
    ASSERT_LT(record, drawing.points.size());
    PWRF_DRAWING_ELEMENT d{};
    ASSERT_TRUE(pwrf_drawing_get(el.get(), &d));
    const auto& want = drawing.points[record];
    ASSERT_EQ(d.count, (int32_t)want.size()) << "record " << record;
    for (size_t i = 0; i < want.size(); i++)
      for (int k = 0; k < 3; k++)
        ASSERT_EQ(bits_of(d.points[i][k]), bits_of((double)(real)want[i][k]))
            << "record " << record << " point " << i << " axis " << k;
  }
  EXPECT_EQ(record, drawing.points.size());
  std::fclose(fp);
}

TEST(DxfStream, EntityCoordinatesAreTheValuesOfTheirLines) {
  std::vector<std::string> numbers = tricky_numbers();
  numbers.resize(20000);
  // lines the quick readers leave to the general ones
  for (const std::string& extra : std::vector<std::string>{
           "", " 0.5", "+0.5", "\t-2", "0.5 ", "1.5\r", "1e5", "-2.5E-3", std::string(79, '1'),
           std::string(80, '2'), "0." + std::string(90, '3'), "1x", "--1", "nan",
           std::string(PwrfStream::BLOCK + 1000, '7')})
    for (long i = 1; i <= 5; i++)
      numbers.insert(numbers.begin() + (long)(i * 3989 + extra.size()) % (long)numbers.size(),
                     extra);
  expect_coordinates(numbers, {FE_TONEAREST});
  expect_coordinates(numbers, {FE_TOWARDZERO});
}

TEST(DxfStream, RepeatedCoordinateLinesKeepTheirValues) {
  // lines that come back often, some alike in their first 16 characters, in their value
  // or in all but a CR; each entity read in another rounding mode
  const std::vector<std::string> numbers = {
      "1.0707202591068752", "1.0707202591068753", "1.0707202591068752\r", "-1.0707202591068752",
      "0.1", "0.10", "0.1\r", "3.3000000000000003", "3.3000000000000004", "0.0", "-0.0", "0",
      "1.00000000000000011102230246251565404236316680908203125", "0.5", " 0.5", "+0.5", "1e-07",
      "1E-07", "123456789012345678901234567.5", "12345678901234567890123456789.5",
      "0.3333333333333333", "0.33333333333333331", "0.333333333333333314829616256247",
      "9007199254740993", "9007199254740993.0", "4503599627370497.5", "2.5e", "7", "7.",
      ".7", "-.7", "1x", "", "0.1 "};
  std::vector<std::string> many;
  std::mt19937 rng(7);
  for (int i = 0; i < 30000; i++) many.push_back(numbers[rng() % numbers.size()]);
  expect_coordinates(many, {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD});
}

// ---- DGN elements across blocks ----

TEST(DgnStream, ElementsStraddlingBlocksReadWhole) {
  rdtest::reset();
  rdtest::ScratchDir dir;
  std::vector<dgnwrite::Words> elements;
  // shapes of varying length so that elements end at every offset of a block
  long words = 0;
  for (int i = 0; words * 2 < 3 * (long)PwrfStream::BLOCK; i++) {
    dgnwrite::Symb s;
    s.level = 1 + i % 63;
    std::vector<dgnwrite::Pt> points;
    int n = 3 + i % 11;
    for (int k = 0; k < n; k++) points.push_back({i * 10 + k, k * 7, i % 5});
    points.push_back(points.front());
    elements.push_back(dgnwrite::shape(s, points));
    words += (long)elements.back().size();
  }
  std::string path = dir.file("blocks.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, elements));
  PWRF_FILE* master = nullptr;
  ASSERT_NE(pwrf_open(&master, path.c_str()), nullptr);
  PWRF_ELEMENT el;
  pwrf_graphic_read(master, &el);  // the design header
  for (size_t i = 0; i < elements.size(); i++) {
    // whatever moves the FILE between reads does not move the stream
    if (i % 1000 == 999) std::fseek(master->file, 0, SEEK_SET);
    pwrf_graphic_read(master, &el);
    ASSERT_EQ((size_t)el.nwords, elements[i].size()) << "element " << i;
    ASSERT_EQ(0, std::memcmp(el.w, elements[i].data(), elements[i].size() * 2))
        << "element " << i;
  }
  pwrf_graphic_read(master, &el);
  EXPECT_EQ(el.code, PWRF_END);
  pwrf_reset();
}

// ---- A file held whole reads as the same file read in blocks ----

std::string bytes_of_length(size_t n) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; i++) b[i] = (char)(i * 131 + (i >> 9));
  return b;
}

void write_file(const std::string& path, const std::string& bytes) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), fp), bytes.size());
  std::fclose(fp);
}

// What a run of takes, skips and seeks gives: each take's bytes (or "end"), each skip's
// result, and the position after every step.
std::string walk(PwrfStream& in, uint32_t seed, long size) {
  std::mt19937 rng(seed);
  std::string log;
  for (int step = 0; step < 400; step++) {
    switch (rng() % 6) {
      case 0: case 1: {
        size_t n = 1 + rng() % (rng() % 4 ? 64 : 2 * PwrfStream::BLOCK / 3);
        const unsigned char* p = in.take(n);
        log += p ? std::string((const char*)p, n) : std::string("end");
        break;
      }
      case 2:
        log += in.skip((long)(rng() % 3000)) ? 's' : 'S';
        break;
      case 3: {
        // before the start, inside, at and past the end
        long to = (long)(rng() % (size + 2000 + 1)) - 1000;
        in.seek(to);
        break;
      }
      case 4:
        if (rng() % 8 == 0) in.seek_end();
        break;
      default:
        in.seek(in.tell() - (long)(rng() % 100));
    }
    log += "@" + std::to_string(in.tell()) + ";";
  }
  return log;
}

TEST(DgnStream, FileHeldWholeReadsAsInBlocks) {
  rdtest::ScratchDir dir;
  std::string path = dir.file("whole.bin");
  // one byte, less than a block, a block and a bit, several blocks
  for (size_t size : {size_t{1}, size_t{3}, size_t{4097}, PwrfStream::BLOCK + 777,
                      2 * PwrfStream::BLOCK + 1}) {
    write_file(path, bytes_of_length(size));
    for (uint32_t seed = 1; seed <= 4; seed++) {
      FILE* a = std::fopen(path.c_str(), "rb");
      FILE* b = std::fopen(path.c_str(), "rb");
      ASSERT_TRUE(a && b);
      std::fseek(a, (long)(seed * 7 % size), SEEK_SET);  // attached where the FILE is
      std::fseek(b, (long)(seed * 7 % size), SEEK_SET);
      PwrfStream blocks, whole;
      blocks.attach(a);
      whole.attach(b);
      EXPECT_TRUE(whole.hold_whole(PWRF_HOLD_WHOLE_LIMIT));
      EXPECT_EQ(walk(whole, seed, (long)size), walk(blocks, seed, (long)size))
          << "size " << size << " seed " << seed;
      std::fclose(a);
      std::fclose(b);
    }
  }
}

TEST(DgnStream, LargeFileHeldWholeHasEveryByteInItsPlace) {
  // Large enough to be read in slices on several threads, and not a multiple of any
  // slice; every byte tells its position (a slice read to another offset shows).
  const size_t size = (size_t{32} << 20) + 3;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) bytes[i] = (char)((i * 0x9E3779B97F4A7C15ull) >> 56);
  rdtest::ScratchDir dir;
  std::string path = dir.file("large.bin");
  write_file(path, bytes);
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  PwrfStream in;
  in.attach(fp);
  ASSERT_TRUE(in.hold_whole(PWRF_HOLD_WHOLE_LIMIT));
  for (size_t at = 0; at < size; at += PwrfStream::BLOCK) {
    const size_t n = std::min(PwrfStream::BLOCK, size - at);
    const unsigned char* p = in.take(n);
    ASSERT_NE(p, nullptr) << at;
    ASSERT_EQ(0, std::memcmp(p, bytes.data() + at, n)) << "bytes from " << at;
  }
  EXPECT_EQ(in.take(1), nullptr);
  std::fclose(fp);
  in.attach(nullptr);
}

TEST(DgnStream, FileHeldWholeOnlyWhenItCanBe) {
  rdtest::ScratchDir dir;
  std::string path = dir.file("small.bin");
  write_file(path, "");
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  PwrfStream in;
  in.attach(fp);
  EXPECT_FALSE(in.hold_whole(PWRF_HOLD_WHOLE_LIMIT));  // empty
  EXPECT_EQ(in.take(1), nullptr);
  std::fclose(fp);
  write_file(path, bytes_of_length(100));
  fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  in.attach(fp);
  EXPECT_FALSE(in.hold_whole(99));  // over the limit: read in blocks all the same
  const unsigned char* p = in.take(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string((const char*)p, 100), bytes_of_length(100));
  std::fclose(fp);
  // a stream without a file of its own (a pipe would be alike)
  std::string text = bytes_of_length(50);
  FILE* mem = fmemopen(text.data(), text.size(), "rb");
  ASSERT_NE(mem, nullptr);
  in.attach(mem);
  EXPECT_FALSE(in.hold_whole(PWRF_HOLD_WHOLE_LIMIT));
  p = in.take(50);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string((const char*)p, 50), text);
  std::fclose(mem);
  in.attach(nullptr);
}

TEST(DgnStream, FileHeldWholeIsReadAnewWhenItChanged) {
  rdtest::ScratchDir dir;
  std::string path = dir.file("changing.bin");
  const std::string first = bytes_of_length(5000), second(3000, 'x');
  write_file(path, first);
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  PwrfStream in;
  in.attach(fp);
  ASSERT_TRUE(in.hold_whole(PWRF_HOLD_WHOLE_LIMIT));
  in.skip(100);
  in.restart();  // unchanged: from the start again
  const unsigned char* p = in.take(5000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string((const char*)p, 5000), first);
  // rewritten shorter in place: the pass under way keeps what it holds, the next one
  // reads the file as it is now
  write_file(path, second);
  in.seek(10);
  p = in.take(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string((const char*)p, 10), first.substr(10, 10));
  in.restart();
  p = in.take(3000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string((const char*)p, 3000), second);
  EXPECT_EQ(in.take(1), nullptr);
  std::fclose(fp);
  in.attach(nullptr);
}

}  // namespace
