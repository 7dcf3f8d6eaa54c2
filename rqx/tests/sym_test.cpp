// Symbol fonts: whole files written through the library compared byte for byte with
// layouts worked out by hand, hand-made fonts read back (offsets inside the cell, the
// symbol order of the records), round trips of symbols of several sizes, image selection,
// header data, the setters' refusals and damaged files refused with their status.
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/SYM/sym.h"
#include "rqx_test_support.h"
#include "tests/support/rqx_read_all.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;
// A symbol's cell, one string a row: 'X' a set pixel, anything else a blank one.
using Cell = std::vector<std::string>;

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes le32(uint32_t v) {
  Bytes b(4);
  plat_put_le32(b.data(), v);
  return b;
}

// The packed bilevel row of a cell row, `width` pixels.
std::vector<uint16_t> packed_row(const std::string& row, int width) {
  std::vector<uint16_t> words(size_t(width + 15) / 16 + 1, 0);
  for (int x = 0; x < width && x < int(row.size()); ++x)
    if (row[size_t(x)] == 'X') words[size_t(x) / 16] |= uint16_t(0x8000u >> (x % 16));
  return words;
}

std::string row_text(const std::vector<uint16_t>& words, int width) {
  std::string s;
  for (int x = 0; x < width; ++x) s += (words[size_t(x) / 16] & (0x8000u >> (x % 16))) ? 'X' : '.';
  return s;
}

int width_of(const Cell& c) { return c.empty() ? 0 : int(c[0].size()); }

// Writes the symbols in order through the library: the count first unless `set_count` is
// false (one symbol), then for each: select it, set its size, write the header and rows.
void write_font(const std::string& path, const std::vector<Cell>& symbols, bool set_count = true) {
  GFILE* f = create_image(path, RQX_STD_SYM, width_of(symbols[0]), int(symbols[0].size()), RQX_DT_BILEVEL);
  ASSERT_NE(f, nullptr);
  if (set_count) {
    ASSERT_EQ(set_int(f, RQX_HDR_IMAGES, int32_t(symbols.size())), 0);
  }
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Cell& c = symbols[i];
    int w = width_of(c);
    ASSERT_EQ(rqx_set_active_image(f, int(i)), 0) << "symbol " << i;
    ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, w), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, int32_t(c.size())), 0);
    ASSERT_EQ(rqx_write_header(f), 0);
    for (const std::string& row : c) {
      std::vector<uint16_t> words = packed_row(row, w);
      ASSERT_EQ(rqx_put_line(f, words.data()), 0) << "symbol " << i;
    }
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
}

// The rows of the open file's active image.
Cell read_cell(GFILE* f) {
  int32_t w = get_int(f, RQX_HDR_WIDTH), h = get_int(f, RQX_HDR_HEIGHT);
  Cell c;
  EXPECT_EQ(rqx_seek(f, 0), 0);
  for (int y = 0; y < h; ++y) {
    std::vector<uint16_t> words(size_t(w + 15) / 16 + 1, 0xFFFF);
    EXPECT_EQ(rqx_get_line(f, words.data()), 0) << "row " << y << " status " << std::hex << last_status();
    c.push_back(row_text(words, w));
  }
  return c;
}

Cell dotted(const Cell& c) {
  Cell out = c;
  for (std::string& row : out)
    for (char& ch : row) ch = ch == 'X' ? 'X' : '.';
  return out;
}

// ---- Written files against hand-made layouts --------------------------------------------------

struct SymGolden {
  const char* name;
  std::vector<Cell> symbols;
  bool set_count;
  Bytes file;
};

TEST(SymWrite, WholeFilesEqualTheLayoutWorkedOutByHand) {
  const SymGolden cases[] = {
      // One symbol, the count never set: the bitmap area starts right after the one
      // record (bitmap-area word 268, bitmap at file offset 276); rows of 10 pixels take 2
      // bytes, first pixel in the lowest bit, bits past the width clear.
      {"one symbol",
       {{"X........X", ".XX.......", "XXXXXXXXXX"}},
       false,
       cat_bytes({{'F', 'O', 'N', 'T'},
                  {0x12, 0x01, 0x00, 0x00},              // size: 282 - 8
                  {0x0C, 0x01, 0x00, 0x00},              // bitmap-area word 268
                  {0x01}, zeros(255),                    // map: code 0 is symbol 1
                  {0x00, 0x00, 10, 3, 0, 0, 10, 3},      // offset 0, bitmap = cell 10 x 3
                  {0x01, 0x02, 0x06, 0x00, 0xFF, 0x03}})},
      // Three 8 x 3 cells: 3 bytes of bitmap each, at the even offsets 0, 4 and 8 of the
      // bitmap area, the bytes between them blank.
      {"three symbols",
       {{"X.......", ".X......", "XXXX...."},
        {".......X", "X......X", "........"},
        {"XX.XX.XX", ".X.X.X.X", "X.X.X.X."}},
       true,
       cat_bytes({{'F', 'O', 'N', 'T'},
                  {0x27, 0x01, 0x00, 0x00},              // size: 303 - 8
                  {0x1C, 0x01, 0x00, 0x00},              // bitmap-area word 260 + 3 x 8
                  {0x01, 0x02, 0x03}, zeros(253),        // codes 0, 1, 2
                  {0x00, 0x00, 8, 3, 0, 0, 8, 3},
                  {0x04, 0x00, 8, 3, 0, 0, 8, 3},
                  {0x08, 0x00, 8, 3, 0, 0, 8, 3},
                  {0x01, 0x02, 0x0F, 0x00},              // symbol 1 and its pad byte
                  {0x80, 0x81, 0x00, 0x00},
                  {0xDB, 0xAA, 0x55}})},
  };
  for (const SymGolden& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path("font.sym");
    write_font(path, c.symbols, c.set_count);
    Bytes got = read_file(path);
    ASSERT_EQ(got.size(), c.file.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(int(got[i]), int(c.file[i])) << "byte " << i;

    // The golden file reads back as the symbols it was written from.
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_int(f, RQX_HDR_STANDARD), RQX_STD_SYM);
    EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), int32_t(c.symbols.size()));
    for (size_t i = 0; i < c.symbols.size(); ++i) {
      ASSERT_EQ(rqx_set_active_image(f, int(i)), 0);
      EXPECT_EQ(read_cell(f), dotted(c.symbols[i])) << "symbol " << i;
    }
    rqx_close(f);
  }
}

// ---- Hand-made fonts read back ------------------------------------------------------------------------

struct Record {
  uint16_t offset;
  uint8_t bitmap_width, bitmap_height, x_offset, y_offset, cell_width, cell_height;
};

Bytes record_bytes(const Record& r) {
  Bytes b(8);
  plat_put_le16(b.data(), r.offset);
  b[2] = r.bitmap_width;
  b[3] = r.bitmap_height;
  b[4] = r.x_offset;
  b[5] = r.y_offset;
  b[6] = r.cell_width;
  b[7] = r.cell_height;
  return b;
}

// A font made by hand: map entries (code, symbol number), records in file order and the
// bitmap area. The size and bitmap-area words are the layout's unless given.
struct Font {
  std::vector<std::pair<int, int>> map;
  std::vector<Record> records;
  Bytes area;
  int64_t size = -1;
  int64_t area_word = -1;
};

Bytes font_bytes(const Font& font) {
  Bytes map(256, 0);
  for (auto [code, symbol] : font.map) map[size_t(code)] = uint8_t(symbol);
  Bytes records;
  for (const Record& r : font.records) {
    Bytes b = record_bytes(r);
    records.insert(records.end(), b.begin(), b.end());
  }
  int64_t length = 268 + int64_t(records.size()) + int64_t(font.area.size());
  int64_t area_word = font.area_word >= 0 ? font.area_word : 260 + int64_t(records.size());
  int64_t size = font.size >= 0 ? font.size : length - 8;
  return cat_bytes({{'F', 'O', 'N', 'T'}, le32(uint32_t(size)), le32(uint32_t(area_word)), map, records, font.area});
}

// Three symbols reached by codes 'a', 'B' and ' ': a 3 x 2 cell, a 1 x 1 cell, and a 10 x 12
// cell whose 6 x 8 bitmap stands at x offset 2 and y offset 3 (rows of one byte).
Font sample_font() {
  Font font;
  font.map = {{'a', 1}, {'B', 2}, {' ', 3}};
  font.records = {{0, 3, 2, 0, 0, 3, 2}, {2, 1, 1, 0, 0, 1, 1}, {4, 6, 8, 2, 3, 10, 12}};
  font.area = {0x05, 0x02,                                     // "X.X", ".X."
               0x01, 0x00,                                     // "X" and a pad byte
               0x21, 0x12, 0x0C, 0x3F, 0x00, 0x01, 0x20, 0x2A};  // 8 rows of 6 pixels
  return font;
}

TEST(SymRead, OffsetsPlaceTheBitmapInsideItsCellAndRecordsKeepFileOrder) {
  TempDir dir;
  std::string path = dir.path("hand.sym");
  write_file(path, font_bytes(sample_font()));
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 3);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BILEVEL);
  EXPECT_EQ(read_cell(f), (Cell{"X.X", ".X."}));
  ASSERT_EQ(rqx_set_active_image(f, 1), 0);
  EXPECT_EQ(read_cell(f), (Cell{"X"}));
  // Image 2 is the third record in the file: rows 0 to 2 and 11 blank, row 3 two blank
  // pixels, the bitmap's row 0 and two blank pixels.
  ASSERT_EQ(rqx_set_active_image(f, 2), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 10);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 12);
  EXPECT_EQ(read_cell(f), (Cell{"..........", "..........", "..........",
                                "..X....X..", "...X..X...", "....XX....", "..XXXXXX..",
                                "..........", "..X.......", ".......X..", "...X.X.X..",
                                ".........."}));
  // Rows are read in any order.
  std::vector<uint16_t> words(2, 0xFFFF);
  ASSERT_EQ(rqx_seek(f, 6), 0);
  ASSERT_EQ(rqx_get_line(f, words.data()), 0);
  EXPECT_EQ(row_text(words, 10), "..XXXXXX..");
  ASSERT_EQ(rqx_seek(f, 0), 0);
  EXPECT_EQ(rqx_set_active_image(f, 3), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
}

TEST(SymRead, HeaderDataAndLayout) {
  TempDir dir;
  std::string path = dir.path("hand.sym");
  write_file(path, font_bytes(sample_font()));
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), 4);
  EXPECT_EQ(get_int(f, RQX_HDR_BITS), 1);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_COMPRESSION), 0);
  double m[16];
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_MATRIX, m), 0);
  for (double v : m) EXPECT_EQ(v, 0.0);
  int32_t text = 7;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_APP_VALUE1, &text), 1);
  EXPECT_EQ(text, 0);
  GSTAT stat{};
  ASSERT_EQ(rqx_get_stat(f, &stat), 0);
  EXPECT_EQ(stat.bits, 1);
  EXPECT_EQ(stat.bands, 1);
  EXPECT_EQ(stat.hdr9, 4);
  EXPECT_EQ(stat.num_images, 3);
  EXPECT_EQ(stat.width, 3);
  EXPECT_EQ(stat.vlt_entries, 0);
  EXPECT_GE(stat.format_index, 0);
  // Every image is read by the reader the fuzz target uses.
  rqx_close(f);
  EXPECT_EQ(rqx_read_all::read_file(path.c_str()), 0);
}

// ---- Round trips ---------------------------------------------------------------------------------------

Cell pattern(int w, int h, int seed) {
  Cell c;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) row += ((x * 7 + y * 3 + seed + (x * y) % 5) % 3 == 0) ? 'X' : '.';
    c.push_back(row);
  }
  return c;
}

TEST(SymWrite, SymbolsOfDifferentSizesRoundTripAndAnyCanBeChosen) {
  // Odd and even bitmap lengths, one row, one column, and a 200 x 200 cell.
  std::vector<Cell> symbols = {pattern(5, 7, 1), pattern(200, 200, 2), pattern(1, 1, 0), pattern(17, 3, 3),
                               pattern(16, 1, 4), pattern(255, 2, 5)};
  TempDir dir;
  std::string path = dir.path("sizes.sym");
  write_font(path, symbols);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), int32_t(symbols.size()));
  // Chosen out of order, each as written.
  for (int i : {3, 1, 5, 0, 4, 2, 1}) {
    ASSERT_EQ(rqx_set_active_image(f, i), 0);
    EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), width_of(symbols[size_t(i)]));
    EXPECT_EQ(read_cell(f), symbols[size_t(i)]) << "symbol " << i;
  }
  rqx_close(f);
}

TEST(SymWrite, AFontReadBackWhileWritten) {
  TempDir dir;
  std::string path = dir.path("both.sym");
  GFILE* f = rqx_open_mn(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_SYM), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_IMAGES, 2), 0);
  std::vector<Cell> symbols = {pattern(9, 4, 1), pattern(20, 6, 2)};
  for (int i = 0; i < 2; ++i) {
    const Cell& c = symbols[size_t(i)];
    ASSERT_EQ(rqx_set_active_image(f, i), 0);
    // Each symbol takes its own size, also after the first symbol's header was made.
    ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, width_of(c)), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, int32_t(c.size())), 0);
    for (const std::string& row : c) {
      std::vector<uint16_t> words = packed_row(row, width_of(c));
      ASSERT_EQ(rqx_put_line(f, words.data()), 0);
    }
    EXPECT_EQ(read_cell(f), c);
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  GFILE* r = rqx_open_r(path.c_str());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(rqx_set_active_image(r, 1), 0);
  EXPECT_EQ(read_cell(r), symbols[1]);
  rqx_close(r);
}

// ---- Refusals --------------------------------------------------------------------------------------------

TEST(SymWrite, SettersRefuseWhatASymbolCannotHold) {
  TempDir dir;
  GFILE* f = create_image(dir.path("refused.sym"), RQX_STD_SYM, 8, 8, RQX_DT_BILEVEL);
  ASSERT_NE(f, nullptr);
  struct Case {
    int id;
    int32_t value;
    int32_t status;
  };
  for (const Case& c : {Case{RQX_HDR_HEIGHT, 256, RQX_BAD_SIZE}, Case{RQX_HDR_WIDTH, 256, RQX_BAD_SIZE},
                        Case{RQX_HDR_WIDTH, -1, RQX_BAD_SIZE}, Case{RQX_HDR_HEIGHT, -3, RQX_BAD_SIZE},
                        Case{RQX_HDR_DATA_TYPE, RQX_DT_BYTE, RQX_NOT_STANDARD},
                        Case{RQX_HDR_IMAGES, 257, RQX_BAD_VALUE}, Case{RQX_HDR_IMAGES, 0, RQX_BAD_VALUE},
                        Case{RQX_HDR_IMAGES, -4, RQX_BAD_VALUE},
                        // A field a font does not have fails with a status.
                        Case{720, 3, RQX_BAD_FIELD}, Case{RQX_HDR_ORIENTATION, 4, RQX_BAD_FIELD}}) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " value " << c.value);
    EXPECT_EQ(set_int(f, c.id, c.value), 1);
    EXPECT_EQ(last_status(), c.status);
    // The image keeps the size its symbol has.
    EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 8);
    EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 8);
  }
  GSTAT stat{};
  ASSERT_EQ(rqx_get_stat(f, &stat), 0);
  stat.height = 256;
  EXPECT_EQ(rqx_set_stat(f, &stat), 1);
  EXPECT_EQ(last_status(), RQX_BAD_SIZE);

  // Only the symbols the count makes room for can be chosen.
  ASSERT_EQ(set_int(f, RQX_HDR_IMAGES, 2), 0);
  EXPECT_EQ(rqx_set_active_image(f, 2), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  EXPECT_EQ(rqx_set_active_image(f, -1), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);

  // Rows have one band.
  std::vector<uint16_t> words(16, 0);
  EXPECT_EQ(rqx_put_rgb_line(f, words.data(), words.data(), words.data()), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE_SYM);

  // Once a bitmap is written the records before the bitmap area cannot grow.
  ASSERT_EQ(rqx_put_line(f, words.data()), 0);
  EXPECT_EQ(set_int(f, RQX_HDR_IMAGES, 3), 1);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  EXPECT_EQ(set_int(f, RQX_HDR_IMAGES, 2), 0);
  rqx_close(f);
}

TEST(SymWrite, ABitmapBeyondTheSixteenBitOffsetsIsRefused) {
  // 255 x 255 cells take 32 x 255 = 8160 bytes: the ninth would begin at 65280, the tenth
  // at 73440, past what the record's offset can say.
  TempDir dir;
  GFILE* f = create_image(dir.path("big.sym"), RQX_STD_SYM, 255, 255, RQX_DT_BILEVEL);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_IMAGES, 10), 0);
  std::vector<uint16_t> words(16, 0x5555);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(rqx_set_active_image(f, i), 0);
    int r = rqx_put_line(f, words.data());
    if (i < 9) {
      EXPECT_EQ(r, 0) << "symbol " << i;
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(last_status(), RQX_BAD_SIZE);
    }
  }
  rqx_close(f);
}

TEST(SymModify, AnExistingFontKeepsItsBitmaps) {
  TempDir dir;
  std::string path = dir.path("kept.sym");
  Bytes original = font_bytes(sample_font());
  write_file(path, original);
  GFILE* f = rqx_open_m(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_set_active_image(f, 2), 0);
  // Sizes are the file's; rows cannot be rewritten in a font whose bitmaps lie packed.
  EXPECT_EQ(set_int(f, RQX_HDR_HEIGHT, 30), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 12);
  std::vector<uint16_t> words(2, 0xFFFF);
  EXPECT_EQ(rqx_put_line(f, words.data()), 1);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  EXPECT_EQ(rqx_write_header(f), 0);
  EXPECT_EQ(read_cell(f)[3], "..X....X..");
  rqx_close(f);
  EXPECT_EQ(read_file(path), original);
}

// ---- Damaged files --------------------------------------------------------------------------------------

TEST(SymRead, BitmapsReachingPastTheirCellAreReadClippedToIt) {
  struct Case {
    const char* name;
    void (*change)(Font&);
    int image;
    Cell cell;
  };
  const Case cases[] = {
      {"one column right of a cell as wide as the bitmap", [](Font& f) { f.records[0].x_offset = 1; },
       0, {".X.", "..X"}},
      {"x offset past the cell", [](Font& f) { f.records[0].x_offset = 255; }, 0, {"...", "..."}},
      {"rows below the cell", [](Font& f) { f.records[1].y_offset = 1; }, 1, {"."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Font font = sample_font();
    c.change(font);
    TempDir dir;
    std::string path = dir.path("clipped.sym");
    write_file(path, font_bytes(font));
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    ASSERT_EQ(rqx_set_active_image(f, c.image), 0);
    EXPECT_EQ(read_cell(f), c.cell);
    rqx_close(f);
  }
}

TEST(SymRead, DamagedFilesAreRefusedWithTheirStatus) {
  struct Case {
    const char* name;
    Bytes file;
    int32_t status;
  };
  auto with = [](auto change) {
    Font font = sample_font();
    change(font);
    return font_bytes(font);
  };
  Bytes good = font_bytes(sample_font());
  std::vector<Case> cases = {
      {"header cut short", Bytes(good.begin(), good.begin() + 200), RQX_READ_FAILED},
      {"tail cut off", Bytes(good.begin(), good.end() - 1), RQX_READ_FAILED},
      {"negative size", with([](Font& f) { f.size = 0x80000000u; }), RQX_NOT_STANDARD2},
      {"size past the end", with([](Font& f) { f.size = 100000; }), RQX_READ_FAILED},
      {"size before the records", with([](Font& f) { f.size = 270; }), RQX_READ_FAILED},
      {"empty map", with([](Font& f) { f.map.clear(); }), RQX_NOT_STANDARD2},
      {"area over the records", with([](Font& f) { f.area_word = 276; }), RQX_NOT_STANDARD2},
      {"negative area", with([](Font& f) { f.area_word = 0xFFFFFFF0u; }), RQX_NOT_STANDARD2},
      {"area past the end", with([](Font& f) { f.area_word = 0x7FFFFFFF; }), RQX_NOT_STANDARD2},
      {"more map entries than records", with([](Font& f) { f.map.push_back({'z', 4}); }),
       RQX_NOT_STANDARD2},
      {"bitmap offset past the end", with([](Font& f) { f.records[1].offset = 0xFFFF; }), RQX_READ_FAILED},
      {"bitmap rows past the end", with([](Font& f) { f.records[2].offset = 6; }), RQX_READ_FAILED},
      {"not a font", with([](Font&) {}), RQX_READ_FAILED},
  };
  cases.back().file[0] = 'f';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path("bad.sym");
    write_file(path, c.file);
    GFILE* f = rqx_open_r(path.c_str());
    EXPECT_EQ(f, nullptr);
    if (f) rqx_close(f);
    EXPECT_EQ(last_status(), c.status) << std::hex << last_status();
    // The reader of the fuzz target takes the same file without harm.
    EXPECT_NE(rqx_read_all::read_file(path.c_str()), 0);
  }
}

}  // namespace
