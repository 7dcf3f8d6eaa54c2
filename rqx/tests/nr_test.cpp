// NR files: whole files written by the module compared byte for byte with layouts worked
// out by hand (bilevel and grey), those files read back, round trips of both data types,
// random access through the line offset table, run-length lines, the header data the
// module answers, and damaged trailers, blocks and lines refused with the module's status.

#include <cstdio>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;
using Words = std::vector<uint16_t>;

// A file of `size` zero bytes but for the pieces (offset, hex digits).
struct Piece {
  size_t at;
  // Digit pairs stand in file order, so a multi-byte value is spelled as it is stored: 300 as a
  // little-endian 32-bit number is 2C010000. Spaces are only for the eye and are dropped before
  // the digits are paired.
  const char* hex;
};
// Whatever no piece covers stays zero, so a golden file also states which fields must be zero.
// Pieces are applied in list order, and where two overlap the later one wins.
Bytes from_pieces(size_t size, std::initializer_list<Piece> pieces) {
  Bytes out(size, 0);
  for (const Piece& p : pieces) {
    std::string h;
    for (const char* c = p.hex; *c; ++c)
      if (*c != ' ') h += *c;
    // The bounds-checked at() makes a piece that runs past the stated size throw instead of
    // writing outside the buffer. A single digit left over at the end would be dropped, so the
    // digits must come in whole pairs.
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.at(p.at + i / 2) = uint8_t(std::stoul(h.substr(i, 2), nullptr, 16));
  }
  return out;
}

// Packs pixels into 16-bit words with the leftmost pixel in the highest bit: column 5 becomes
// 0x8000 >> 5 = 0x0400 in word 0, column 16 is 0x8000 in word 1. One word more than needed is
// added, so 20 pixels give 3 words and even an empty string gives a valid pointer.
Words packed(const std::string& bits) {
  Words line((bits.size() + 15) / 16 + 1, 0);
  for (size_t p = 0; p < bits.size(); ++p)
    if (bits[p] == '1') line[p / 16] |= uint16_t(0x8000u >> (p % 16));
  return line;
}

// Undoes packed() for the first width pixels. Bits past the width are ignored, so whatever a
// reader leaves in the padding of the last word does not affect a comparison.
std::string bits_of(const Words& line, int width) {
  std::string s;
  for (int p = 0; p < width; ++p) s += (line[size_t(p) / 16] & (0x8000u >> (p % 16))) ? '1' : '0';
  return s;
}

// Writes a bilevel NR file of the rows (strings of '0' and '1').
void write_bilevel(const std::string& path, const std::vector<std::string>& rows, int resolution = 0) {
  // The width comes from the first row, so the list must not be empty and the rows must be equally
  // long.
  GFILE* f = create_image(path, RQX_STD_NR, int(rows[0].size()), int(rows.size()), RQX_DT_BILEVEL);
  ASSERT_NE(f, nullptr);
  // With 0 the resolution field is not set at all. The header tests set resolution 0 explicitly.
  if (resolution) {
    EXPECT_EQ(set_int(f, RQX_HDR_DEVICE_RESOLUTION, resolution), 0);
  }
  for (const auto& r : rows) {
    Words line = packed(r);
    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on and
    // usually fails again when it looks at the file.
    ASSERT_EQ(rqx_put_line(f, line.data()), 0) << r;
  }
  // The return value of closing is not used. Errors met while the file is being finished are
  // looked for through last_status() instead, which is why the check comes after the close.
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
}

// The width is passed apart from the rows, and each row must hold at least that many bytes. The
// loop copies each row, which gives the module a writable buffer while the caller's rows stay
// const and unchanged.
void write_grey(const std::string& path, int width, const std::vector<Bytes>& rows) {
  GFILE* f = create_image(path, RQX_STD_NR, width, int(rows.size()), RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  for (auto row : rows) ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
}

// Returns the rows in the form write_bilevel() takes, so the two can be compared directly. If the
// file does not open, the result is an empty list: the caller's comparison then fails instead of
// the test running on with a null file.
std::vector<std::string> read_bilevel(const std::string& path) {
  std::vector<std::string> rows;
  GFILE* f = rqx_open_r(path.c_str());
  EXPECT_NE(f, nullptr) << std::hex << last_status();
  if (!f) return rows;
  // Files are created with RQX_DT_BILEVEL but answer with the run-length type when read, while the
  // pixels still arrive as packed words.
  EXPECT_EQ(f->data_type, RQX_DT_BILEVEL_RLE);
  Words line((size_t(f->width) + 15) / 16 + 1);
  for (int y = 0; y < f->height; ++y) {
    EXPECT_EQ(rqx_get_line(f, line.data()), 0) << y;
    rows.push_back(bits_of(line, f->width));
  }
  rqx_close(f);
  return rows;
}

// The grey counterpart of read_bilevel(), with the same empty list on a failed open. Each row
// buffer is exactly as wide as the image, without spare bytes.
std::vector<Bytes> read_grey(const std::string& path) {
  std::vector<Bytes> rows;
  GFILE* f = rqx_open_r(path.c_str());
  EXPECT_NE(f, nullptr) << std::hex << last_status();
  if (!f) return rows;
  EXPECT_EQ(f->data_type, RQX_DT_BYTERUNS);
  for (int y = 0; y < f->height; ++y) {
    Bytes row(size_t(f->width));
    EXPECT_EQ(rqx_get_line(f, row.data()), 0) << y;
    rows.push_back(row);
  }
  rqx_close(f);
  return rows;
}

// ---- Golden files ---------------------------------------------------------------------------

const std::vector<std::string> kBilevelRows = {
    "00000100000000000000",  // one black pixel at column 5: N = 1, (5, 6)
    "00000000001111111111",  // black from 10 to the end: N = 1, (10, 20)
    "00000000000000000000",  // all white: N = 0
    "11111111111111111111",  // all black: N = 1, (0, 20)
};

// 20 x 4 bilevel, resolution -300: image data (big-endian) 24 bytes, the image block of
// 544 bytes at 24, the trailer at 568.
Bytes golden_bilevel() {
  // The offsets add up as follows: a 4-byte head (height 4, width 20), then lines of 6, 6, 2 and 6
  // bytes make 24; 24 + 544 = 568 for the trailer, and its 344 bytes end the file at 912. Trailer
  // entries are 16 bytes each from trailer + 24, with the offset at + 8 and the size at + 12, so
  // the second one reads offset 0x18 = 24 and size 0x220 = 544. The count of entries is at trailer
  // + 22.
  return from_pieces(912, {
      {0, "0004 0014"},
      {4, "0001 0005 0006"},
      {10, "0001 000A 0014"},
      {16, "0000"},
      {18, "0001 0000 0014"},
      // Image block: mark 0x4D4D, 0, height, width; parameters.
      {24, "4D4D 0000 0400 1400"},
      {24 + 24, "000000000000F03F"},     // 1.0
      {24 + 32, "0000000000C07240"},     // 300.0 dots per inch
      {24 + 48, "0100 0000 0000 0100 0100 0100"},
      // Trailer.
      {568 + 8, "1A1A55647382434A 4949 FFFF 0200 0200"},
      {568 + 24, "0100 0200 0200 0000 00000000 18000000"},
      {568 + 40, "0200 0000 0200 0100 18000000 20020000"},
  });
}

// Both rows add up to this width: 20 + 3 and 8 + 1 + 14. The damaged-line cases below are also
// computed against 23.
const int kGreyWidth = 23;
// The first row ends in a literal section of odd length, which needs a padding byte. The second
// has a single byte between two runs, the first of them exactly 8 long, the shortest run used
// here.
std::vector<Bytes> grey_rows() {
  Bytes first(20, 0x41);
  first.insert(first.end(), {0x01, 0x02, 0x03});
  Bytes second(8, 0x10);
  second.push_back(0x20);
  second.insert(second.end(), 14, 0x30);
  return {first, second};
}

// 23 x 2 grey: image data 34 bytes, image block (600) at 34, histogram (1028) at 634, value
// map (258) at 1662, trailer at 1920.
Bytes golden_grey() {
  // A line alternates run and literal sections, runs first, each led by its size in bytes. A run
  // word holds the length in its high byte and the value in its low byte, so 1441 is 20 times
  // 0x41. The lines take 14 and 16 bytes after the 4-byte head, which gives 34. The histogram
  // counts must add up to all pixels: 3 + 8 + 1 + 14 + 20 = 46 = 23 x 2.
  Bytes out = from_pieces(2264, {
      {0, "0002 0017"},
      // 20 x 0x41 then 1, 2, 3: run section of one word, literal section of three bytes
      // (two bytes a word, the first in the low half), two zero counts.
      {4, "0002 1441 0003 0201 0003 0000 0000"},
      // 8 x 0x10, 0x20, 14 x 0x30: run, literal of one byte, run, two zero counts.
      {18, "0002 0810 0001 0020 0002 0E30 0000 0000"},
      {34, "4D4D 0000 0200 1700"},
      {34 + 24, "000000000000F03F"},
      {34 + 48, "000000000000F03F 0000 0100 0000 0100"},
      // Histogram: 256, 0, then the counts of values 1, 2, 3, 0x10, 0x20, 0x30, 0x41.
      {634, "0001 0000"},
      {638 + 4 * 0x01, "01000000 01000000 01000000"},
      {638 + 4 * 0x10, "08000000"},
      {638 + 4 * 0x20, "01000000"},
      {638 + 4 * 0x30, "0E000000"},
      {638 + 4 * 0x41, "14000000"},
      {1662, "0001"},
      {1920 + 8, "1A1A55647382434A 4949 FFFF 0200 0400"},
      {1920 + 24, "0100 0601 0200 0000 00000000 22000000"},
      {1920 + 40, "0E00 0000 0200 0100 22000000 58020000"},
      {1920 + 56, "0D00 0000 0200 0000 7A020000 04040000"},
      {1920 + 72, "0C00 0000 0200 0000 7E060000 02010000"},
  });
  for (int v = 0; v < 256; ++v) out[1664 + size_t(v)] = uint8_t(v);  // the identity value map
  return out;
}

// Whole vectors are compared, so the file length and the bytes that from_pieces() leaves at zero
// are checked along with the listed fields.
TEST(NrGolden, BilevelFileIsLaidOutByteForByte) {
  TempDir dir;
  std::string path = dir.path("b.nr");
  write_bilevel(path, kBilevelRows, -300);
  EXPECT_EQ(read_file(path), golden_bilevel());
}

TEST(NrGolden, GreyFileIsLaidOutByteForByte) {
  TempDir dir;
  std::string path = dir.path("g.nr");
  write_grey(path, kGreyWidth, grey_rows());
  EXPECT_EQ(read_file(path), golden_grey());
}

// Reads files built by hand rather than by the module, so an error that the writer and the reader
// share cannot cancel itself out as it could in a round trip.
TEST(NrGolden, GoldenFilesReadBack) {
  TempDir dir;
  write_file(dir.path("b.nr"), golden_bilevel());
  write_file(dir.path("g.nr"), golden_grey());
  EXPECT_EQ(read_bilevel(dir.path("b.nr")), kBilevelRows);
  EXPECT_EQ(read_grey(dir.path("g.nr")), grey_rows());
  GFILE* f = rqx_open_r(dir.path("b.nr").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->standard, RQX_STD_NR);
  EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), -300);
  GSTAT st{};
  EXPECT_EQ(rqx_get_stat(f, &st), 0);
  EXPECT_EQ(st.hdr8, -300);
  EXPECT_EQ(st.version, 2);
  EXPECT_EQ(st.hdr9, 4);
  EXPECT_EQ(st.bits, 1);
  rqx_close(f);
}

// The same pixels stored little-endian (byte-order mark other than 0x4D4D) read the same.
TEST(NrGolden, LittleEndianLinesReadTheSame) {
  // Only the image data and the mark change. The numbers in the image block and the trailer are
  // little-endian in the golden file already, so they stay as they are.
  Bytes b = golden_grey();
  const Bytes le_lines = from_pieces(34, {{0, "0200 1700"},
                                          {4, "0200 4114 0300 0102 0300 0000 0000"},
                                          {18, "0200 1008 0100 2000 0200 300E 0000 0000"}});
  // The swapped data is 34 bytes long like the original, so no offset or size in the trailer needs
  // adjusting. Literal bytes are swapped in pairs too: 0201 becomes 0102.
  std::copy(le_lines.begin(), le_lines.end(), b.begin());
  b[34] = b[35] = 0x49;
  TempDir dir;
  write_file(dir.path("le.nr"), b);
  EXPECT_EQ(read_grey(dir.path("le.nr")), grey_rows());
}

// The pixels handed out are the stored bytes looked up in the file's value map. With the map
// reversed, a stored 0x41 must come back as 255 - 65 = 190. The histogram is left as it was, and
// the file must still open.
TEST(NrGolden, ValueMapTranslatesStoredValues) {
  Bytes b = golden_grey();
  // The map's 256 values start at 1664, after the two-byte count at 1662.
  for (int v = 0; v < 256; ++v) b[1664 + size_t(v)] = uint8_t(255 - v);
  TempDir dir;
  write_file(dir.path("m.nr"), b);
  std::vector<Bytes> want = grey_rows();
  for (auto& row : want)
    for (auto& v : row) v = uint8_t(255 - v);
  EXPECT_EQ(read_grey(dir.path("m.nr")), want);
}

// ---- Line forms of the edge cases -------------------------------------------------------------

// The image data of a one-line grey file, past its head.
Bytes grey_line_bytes(const Bytes& row) {
  TempDir dir;
  write_grey(dir.path("l.nr"), int(row.size()), {row});
  Bytes file = read_file(dir.path("l.nr"));
  // The trailer is the last 344 bytes, its first entry starts at + 24 and the size is 12 bytes
  // into the entry, hence + 36. The image data starts at offset 0, so its size is also its end.
  // Only the low two bytes are read, which is enough while the data stays under 65536 bytes.
  uint32_t data = file[file.size() - 344 + 36] | file[file.size() - 344 + 37] << 8;
  return Bytes(file.begin() + 4, file.begin() + data);
}

// The expected bytes show the rules. Eight equal bytes make a run, seven stay literal. A run
// length fits one byte, so 300 is split into 255 and 45. A line that starts with literals gets an
// empty run section first, so one zero count alone does not end the line; two in a row do.
TEST(NrLines, GreySectionsFollowTheRunRules) {
  struct Case {
    Bytes row;
    Bytes want;
  };
  Bytes long_run(300, 7);
  Bytes split_short(260, 9);  // 255, then 5 bytes too few for a run
  // Three different bytes and then a run of eight: the line has to open with a zero run count
  // before its literal section.
  Bytes short_start = {1, 2, 3};
  short_start.insert(short_start.end(), 8, 4);
  const Case cases[] = {
      {long_run, {0x00, 0x04, 0xFF, 0x07, 0x2D, 0x07, 0, 0, 0, 0}},
      {split_short, {0x00, 0x02, 0xFF, 0x09, 0x00, 0x05, 0x09, 0x09, 0x09, 0x09, 0x00, 0x09, 0, 0, 0, 0}},
      {short_start, {0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00, 0x03, 0x00, 0x02, 0x08, 0x04, 0, 0, 0, 0}},
      {Bytes(7, 5), {0x00, 0x00, 0x00, 0x07, 5, 5, 5, 5, 5, 5, 0, 5, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grey_line_bytes(c.row), c.want) << c.row.size();
    TempDir dir;
    write_grey(dir.path("r.nr"), int(c.row.size()), {c.row});
    EXPECT_EQ(read_grey(dir.path("r.nr")), std::vector<Bytes>{c.row});
  }
}

// ---- Round trips and random access ---------------------------------------------------------

std::vector<std::string> random_bilevel(int width, int height, uint32_t seed) {
  // Needs at least three rows and a width of at least 1, since rows 0 to 2 are partly or wholly
  // overwritten below.
  Bytes noise = random_bytes(size_t(width) * height, seed);
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string r;
    for (int x = 0; x < width; ++x) {
      uint8_t v = noise[size_t(y) * width + x];
      // Long runs on some lines, noise on others, both edges.
      r += (y % 3 == 0) ? ((x / 9 + y) % 2 ? '1' : '0') : (v < 90 ? '1' : '0');
    }
    rows.push_back(r);
  }
  // All black, all white, and a line with both edge pixels black are fixed, so these cases occur
  // whatever the seed gives.
  rows[0] = std::string(width, '1');
  rows[1] = std::string(width, '0');
  rows[2][0] = rows[2][width - 1] = '1';
  return rows;
}

// Even rows hold stretches of 1 + y % 13 equal bytes, odd rows hold noise. Neighbouring stretches
// differ by 37 modulo 256, so they do not merge into longer ones. With y = 20 the stretch is 8
// bytes, with y = 6 it is 7.
std::vector<Bytes> random_grey(int width, int height, uint32_t seed) {
  Bytes noise = random_bytes(size_t(width) * height, seed);
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y) {
    Bytes r(static_cast<size_t>(width), 0);
    for (int x = 0; x < width; ++x) {
      uint8_t v = noise[size_t(y) * width + x];
      // Stretches of equal bytes of every length near the run limits, and noise.
      r[size_t(x)] = (y % 2) ? v : uint8_t((x / (1 + y % 13)) * 37);
    }
    rows.push_back(r);
  }
  return rows;
}

TEST(NrRoundTrip, BilevelImagesReadBackEqual) {
  // 15, 16 and 17 lie around the boundary of a 16-bit word, and 1 makes the first and last pixel
  // the same.
  for (int width : {1, 15, 16, 17, 77, 300}) {
    TempDir dir;
    auto rows = random_bilevel(width, 9, uint32_t(width));
    write_bilevel(dir.path("b.nr"), rows);
    EXPECT_EQ(read_bilevel(dir.path("b.nr")), rows) << width;
  }
}

TEST(NrRoundTrip, GreyImagesReadBackEqual) {
  for (int width : {1, 7, 8, 9, 255, 256, 600}) {
    TempDir dir;
    // 26 rows are needed for the even ones to go through every stretch length from 1 to 13. Runs
    // over 255 bytes do not come from this pattern; GreySectionsFollowTheRunRules covers their
    // splitting.
    auto rows = random_grey(width, 26, uint32_t(width));
    write_grey(dir.path("g.nr"), width, rows);
    EXPECT_EQ(read_grey(dir.path("g.nr")), rows) << width;
  }
}

TEST(NrRoundTrip, InMemoryFilesAreReadAndWritten) {
  auto rows = random_grey(40, 5, 3);
  MemFile out(1 << 16);
  write_grey(out.name(), 40, rows);
  // The position after closing is taken as the file length. The second memory file must hold just
  // those bytes, because the trailer has to be the last 344 bytes and the unused rest of the 64
  // KiB buffer would follow it.
  size_t used = out.desc.position;
  MemFile in(Bytes(out.data.begin(), out.data.begin() + used));
  EXPECT_EQ(read_grey(in.name()), rows);
}

TEST(NrSeek, ReadingALineAheadReadsTheLinesBeforeAndKeepsTheirOffsets) {
  TempDir dir;
  auto rows = random_grey(50, 20, 11);
  write_grey(dir.path("g.nr"), 50, rows);
  GFILE* f = rqx_open_r(dir.path("g.nr").c_str());
  ASSERT_NE(f, nullptr);
  // Zero marks a line whose offset is not known yet. It cannot be a real offset, as the 4-byte
  // head comes before the first line.
  for (int y = 1; y < 20; ++y) EXPECT_EQ(f->line_offsets[y], 0) << y;
  Bytes row(50);
  ASSERT_EQ(rqx_seek(f, 10), 0);
  for (int y = 0; y <= 10; ++y) EXPECT_GT(f->line_offsets[y], 0) << y;
  ASSERT_EQ(rqx_get_line(f, row.data()), 0);
  EXPECT_EQ(row, rows[10]);
  // Reading a line also records where the next one starts.
  EXPECT_GT(f->line_offsets[11], f->line_offsets[10]);
  // Any order after that: backwards through known offsets, forwards past them.
  for (int y : {3, 0, 19, 11, 10, 12, 2}) {
    ASSERT_EQ(rqx_seek(f, y), 0) << y;
    ASSERT_EQ(rqx_get_line(f, row.data()), 0) << y;
    EXPECT_EQ(row, rows[size_t(y)]) << y;
  }
  // Valid lines are 0 to 19, so 20 is the first one past the end and -1 lies before the start.
  EXPECT_EQ(rqx_seek(f, 20), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  EXPECT_EQ(rqx_seek(f, -1), 1);
  rqx_close(f);
}

TEST(NrSeek, BilevelLinesInAnyOrder) {
  TempDir dir;
  auto rows = random_bilevel(61, 12, 5);
  write_bilevel(dir.path("b.nr"), rows);
  GFILE* f = rqx_open_r(dir.path("b.nr").c_str());
  ASSERT_NE(f, nullptr);
  // 61 pixels need four words; the rest is spare room.
  Words line(8);
  for (int y : {7, 2, 11, 0, 5}) {
    ASSERT_EQ(rqx_seek(f, y), 0);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0);
    EXPECT_EQ(bits_of(line, 61), rows[size_t(y)]) << y;
  }
  ASSERT_EQ(rqx_seek(f, 9), 0);
  // A negative skip goes back from the current line: 9 - 4 = 5.
  ASSERT_EQ(rqx_skip(f, -4), 0);
  EXPECT_EQ(rqx_tell(f), 5);
  // Rewinding goes back to the first line.
  RQX_seek_to_data0(f);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(bits_of(line, 61), rows[0]);
  rqx_close(f);
}

// ---- Run-length lines ---------------------------------------------------------------------------

TEST(NrRunLengths, BilevelLinesAsOddListsOfRunsAndRoomAskedFor) {
  TempDir dir;
  const std::vector<std::string> rows = {"0000011000", "1111111111", "0000000000", "1000000001"};
  // Runs alternate white and black, beginning and ending with white, so the list length is odd and
  // zero lengths stand in where an edge is black. Each list adds up to the width, as in 0 + 1 + 8
  // + 1 + 0 = 10.
  const std::vector<Words> want = {{5, 2, 3}, {0, 10, 0}, {10}, {0, 1, 8, 1, 0}};
  write_bilevel(dir.path("b.nr"), rows);
  GFILE* f = rqx_open_r(dir.path("b.nr").c_str());
  ASSERT_NE(f, nullptr);
  for (size_t y = 0; y < rows.size(); ++y) {
    Words runs(16, 0xEEEE);
    // The size is in bytes, so 2 leaves room for one run. Only the all-white line fits that, which
    // is why it is left out of the check for a small buffer.
    int size = 2;
    if (want[y].size() > 1) {
      // Too small: the room needed comes back and the same line is read on the retry.
      EXPECT_EQ(rqx_get_rle_line(f, runs.data(), &size), 1);
      EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
      EXPECT_EQ(size, int(want[y].size() * 2));
      EXPECT_EQ(rqx_tell(f), int(y));
    }
    // The call overwrites the size with the bytes used or needed, so the true buffer size must be
    // set again before each call.
    size = int(runs.size() * 2);
    ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0) << y;
    EXPECT_EQ(size, int(want[y].size() * 2));
    EXPECT_EQ(Words(runs.begin(), runs.begin() + want[y].size()), want[y]) << y;
  }
  rqx_close(f);
  // Grey files have no run-length lines of this form.
  write_grey(dir.path("g.nr"), 4, {Bytes(4, 1)});
  f = rqx_open_r(dir.path("g.nr").c_str());
  ASSERT_NE(f, nullptr);
  Words runs(8);
  int size = 16;
  EXPECT_EQ(rqx_get_rle_line(f, runs.data(), &size), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  rqx_close(f);
}

// ---- Header data and layout -------------------------------------------------------------------

TEST(NrHeader, SidesAbove65535AreRefusedAndTheOldValueKept) {
  TempDir dir;
  GFILE* f = create_image(dir.path("w.nr"), RQX_STD_NR, 100, 10, RQX_DT_BILEVEL);
  ASSERT_NE(f, nullptr);
  // Height and width are stored as 16-bit numbers, so 65535 is the largest side a file can state.
  EXPECT_EQ(set_int(f, RQX_HDR_WIDTH, 70000), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 100);
  EXPECT_EQ(set_int(f, RQX_HDR_HEIGHT, -2), 1);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 10);
  GSTAT st{};
  ASSERT_EQ(rqx_get_stat(f, &st), 0);
  // The smallest width that no longer fits, this time given through the whole structure instead of
  // a single field.
  st.width = 65536;
  EXPECT_EQ(rqx_set_stat(f, &st), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  rqx_close(f);
}

TEST(NrHeader, DataTypesTakenAndRefused) {
  struct Case {
    int type;
    int taken_as;  // 0: refused
  };
  // Several types end up as one stored form: both bilevel types are answered as RQX_DT_BILEVEL_RLE
  // and the three grey ones as RQX_DT_BYTERUNS. Colour and CCITT data are refused.
  const Case cases[] = {{RQX_DT_BILEVEL, RQX_DT_BILEVEL_RLE}, {RQX_DT_BILEVEL_RLE, RQX_DT_BILEVEL_RLE},
                        {RQX_DT_BYTE, RQX_DT_BYTERUNS},      {RQX_DT_GREY_RLE, RQX_DT_BYTERUNS},
                        {RQX_DT_BYTERUNS, RQX_DT_BYTERUNS},  {RQX_DT_RGB, 0},
                        {RQX_DT_CCITT4, 0}};
  for (const Case& c : cases) {
    TempDir dir;
    GFILE* f = create_image(dir.path("t.nr"), RQX_STD_NR, 8, 1, -1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(set_int(f, RQX_HDR_DATA_TYPE, c.type), c.taken_as ? 0 : 1) << c.type;
    if (c.taken_as) {
      EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.taken_as) << c.type;
    } else {
      EXPECT_EQ(last_status(), RQX_FEATURE) << c.type;
    }
    rqx_close(f);
  }
}

TEST(NrHeader, ResolutionIsStoredAsDotsPerInch) {
  struct Case {
    int32_t set;
    int32_t got;
  };
  // Negative: dots per inch; positive: micrometres per pixel; 0: unknown.
  const Case cases[] = {{-300, -300}, {0, 0}, {254, -100}, {85, -299}, {-1, -1}};
  // 254 micrometres per pixel are 25400 / 254 = 100 dots per inch, answered as -100. 85 gives
  // 298.8, which is rounded to 299. The converted value must already be answered while writing,
  // and be the same after reading back.
  for (const Case& c : cases) {
    TempDir dir;
    GFILE* w = create_image(dir.path("r.nr"), RQX_STD_NR, 2, 1, RQX_DT_BILEVEL);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(set_int(w, RQX_HDR_DEVICE_RESOLUTION, c.set), 0);
    EXPECT_EQ(get_int(w, RQX_HDR_DEVICE_RESOLUTION), c.got) << c.set;
    Words line = packed("01");
    ASSERT_EQ(rqx_put_line(w, line.data()), 0);
    rqx_close(w);
    GFILE* r = rqx_open_r(dir.path("r.nr").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(get_int(r, RQX_HDR_DEVICE_RESOLUTION), c.got) << c.set;
    rqx_close(r);
  }
}

TEST(NrHeader, IdsAnsweredAndOneImage) {
  TempDir dir;
  write_grey(dir.path("g.nr"), 3, {Bytes{1, 2, 3}});
  GFILE* f = rqx_open_r(dir.path("g.nr").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
  EXPECT_EQ(get_int(f, RQX_HDR_COMPRESSION), 1);
  EXPECT_EQ(get_int(f, RQX_HDR_PLANAR), 1);
  EXPECT_EQ(get_int(f, RQX_HDR_BITS), 8);
  EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), 4);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 0);
  double aspect = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect), 0);
  EXPECT_EQ(aspect, 1.0);
  // Selecting the only image works; any other is refused, and says so.
  EXPECT_EQ(rqx_set_active_image(f, 0), 0);
  EXPECT_EQ(rqx_set_active_image(f, 1), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  // The size of a file being read does not change.
  set_int(f, RQX_HDR_HEIGHT, 1000);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 1);
  Bytes row(3);
  ASSERT_EQ(rqx_seek(f, 0), 0);
  ASSERT_EQ(rqx_get_line(f, row.data()), 0);
  EXPECT_EQ(row, (Bytes{1, 2, 3}));
  rqx_close(f);
}

TEST(NrHeader, LinesOfAnotherDepthOrBandCountAreRefused) {
  TempDir dir;
  GFILE* f = create_image(dir.path("d.nr"), RQX_STD_NR, 8, 3, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  Bytes row(8, 1);
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  // Setting the depth itself is accepted; the refusal comes only when a line is put.
  ASSERT_EQ(set_int(f, RQX_HDR_BITS, 4), 0);
  EXPECT_EQ(rqx_put_line(f, row.data()), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  // The depth goes back to 8 so that the next refusal is due to the three bands and not to the
  // depth.
  ASSERT_EQ(set_int(f, RQX_HDR_BITS, 8), 0);
  Bytes g(8, 2), b(8, 3);
  EXPECT_EQ(rqx_put_rgb_line(f, row.data(), g.data(), b.data()), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  rqx_close(f);
}

TEST(NrHeader, FilesAreNotReadWhileWrittenNorWrittenWhileModified) {
  TempDir dir;
  GFILE* w = rqx_open_mn(dir.path("m.nr").c_str());
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(set_int(w, RQX_HDR_STANDARD, RQX_STD_NR), 0);
  set_int(w, RQX_HDR_WIDTH, 4);
  set_int(w, RQX_HDR_HEIGHT, 2);
  Bytes row(4, 9);
  ASSERT_EQ(rqx_put_line(w, row.data()), 0);
  // The refused read must leave both the buffer and the write position alone: the same row is put
  // again below and the file is expected to hold it twice.
  EXPECT_EQ(rqx_get_line(w, row.data()), 1);
  EXPECT_EQ(last_status(), RQX_NEED_READ);
  EXPECT_EQ(rqx_seek(w, 0), 1);
  ASSERT_EQ(rqx_put_line(w, row.data()), 0);
  rqx_close(w);
  ASSERT_EQ(last_status(), 0);
  Bytes before = read_file(dir.path("m.nr"));
  GFILE* m = rqx_open_m(dir.path("m.nr").c_str());
  ASSERT_NE(m, nullptr);
  // Opening an existing file for modification does not allow its header to be written again. After
  // the close the file must match the earlier copy byte for byte.
  EXPECT_EQ(rqx_write_header(m), 1);
  EXPECT_EQ(last_status(), RQX_NEED_WRITE);
  rqx_close(m);
  EXPECT_EQ(read_file(dir.path("m.nr")), before);
  EXPECT_EQ(read_grey(dir.path("m.nr")), (std::vector<Bytes>{row, row}));
}

// ---- Refused files ----------------------------------------------------------------------------

TEST(NrDamage, ShortFilesAreNotRecognised) {
  TempDir dir;
  Bytes b = golden_bilevel();
  // One byte less than the 344 of a trailer, so the trailer cannot be read in full.
  Bytes tail(b.end() - 343, b.end());
  write_file(dir.path("s.nr"), tail);
  EXPECT_EQ(rqx_open_r(dir.path("s.nr").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  // The whole trailer alone is recognised, and then refused: its blocks hold no image.
  Bytes trailer(b.end() - 344, b.end());
  write_file(dir.path("t.nr"), trailer);
  EXPECT_EQ(rqx_open_r(dir.path("t.nr").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD2);
}

// Stores little-endian like the trailer entries. Values such as 0xFFFFFFF0 serve as negative
// offsets, here -16 as a signed 32-bit number.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

TEST(NrDamage, DamagedTrailersAndBlocksAreRefused) {
  // Offsets in the grey golden file: trailer at 1920, entries at 1944 + 16 n.
  const size_t T = 1920, E = 1944;
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
    int32_t status;
  };
  const Case cases[] = {
      {"more entries than the trailer holds", [](Bytes& b) { put16(b, T + 22, 21); }, RQX_NOT_STANDARD2},
      {"negative entry count", [](Bytes& b) { put16(b, T + 22, 0xFFFF); }, RQX_NOT_STANDARD2},
      {"no entries", [](Bytes& b) { put16(b, T + 22, 0); }, RQX_NOT_STANDARD2},
      {"no image entry", [](Bytes& b) { put16(b, E, 5); }, RQX_NOT_STANDARD2},
      {"no image block", [](Bytes& b) { put16(b, E + 16, 5); }, RQX_NOT_STANDARD2},
      {"kind of neither", [](Bytes& b) { put16(b, E + 2, 3); }, RQX_NOT_STANDARD2},
      {"grey without value map", [](Bytes& b) { put16(b, E + 48, 5); }, RQX_NOT_STANDARD2},
      {"image block past the end", [](Bytes& b) { put32(b, E + 24, 2200); }, RQX_READ_FAILED},
      {"negative image block offset", [](Bytes& b) { put32(b, E + 24, 0xFFFFFFF0u); }, RQX_READ_FAILED},
      {"value map past the end", [](Bytes& b) { put32(b, E + 56, 0x7FFFFFFF); }, RQX_READ_FAILED},
      {"histogram past the end", [](Bytes& b) { put32(b, E + 40, 2100); }, RQX_READ_FAILED},
      {"image data past the end", [](Bytes& b) { put32(b, E + 8, 2262); }, RQX_READ_FAILED},
      {"negative image data offset", [](Bytes& b) { put32(b, E + 8, 0x80000000u); }, RQX_READ_FAILED},
      {"zero width", [](Bytes& b) { put16(b, 34 + 6, 0); }, RQX_NOT_STANDARD2},
      {"zero height", [](Bytes& b) { put16(b, 34 + 4, 0); }, RQX_NOT_STANDARD2},
      {"more lines than the file holds", [](Bytes& b) { put16(b, 34 + 4, 0xFFFF); }, RQX_READ_FAILED},
  };
  for (const Case& c : cases) {
    // A fresh golden file for each case, so that only one field is wrong at a time.
    Bytes b = golden_grey();
    c.damage(b);
    TempDir dir;
    write_file(dir.path("d.nr"), b);
    EXPECT_EQ(rqx_open_r(dir.path("d.nr").c_str()), nullptr) << c.what;
    EXPECT_EQ(last_status(), c.status) << c.what;
    // The same from memory, whose back end holds a seek at the end of the data.
    MemFile m(b);
    EXPECT_EQ(rqx_open_r(m.name().c_str()), nullptr) << c.what;
    EXPECT_EQ(last_status(), c.status) << c.what;
  }
}

// Each patch goes to offset 4, the start of the first line in both golden files, and some cases
// rely on the bytes left behind it. "Pairs going back" claims two pairs but gives only (5, 6); the
// second is read from the old bytes at 10 as (1, 10), which starts before 6. The limits are just
// passed: 0x15 = 21 for a width of 20, and 20 + 4 = 24 for a width of 23.
TEST(NrDamage, DamagedLinesAreRefusedWithoutTouchingMemoryPastTheLine) {
  struct Case {
    const char* what;
    bool grey;
    size_t at;
    const char* hex;
    int32_t status;
  };
  const Case cases[] = {
      {"black run past the width", false, 4, "0001 0005 0015", RQX_NOT_STANDARD2},
      {"white end past the width", false, 4, "0001 0016 0016", RQX_NOT_STANDARD2},
      {"black end before white end", false, 4, "0001 0006 0005", RQX_NOT_STANDARD2},
      {"pairs going back", false, 4, "0002 0005 0006", RQX_NOT_STANDARD2},
      {"more pairs than the file holds", false, 4, "FFFF", RQX_READ_FAILED},
      {"run past the width", true, 4, "0002 1841", RQX_NOT_STANDARD2},
      {"runs adding up past the width", true, 4, "0004 1441 0441", RQX_NOT_STANDARD2},
      {"odd run section", true, 4, "0003", RQX_NOT_STANDARD2},
      {"literal past the width", true, 4, "0002 1441 0004", RQX_NOT_STANDARD2},
      {"literal count past the width", true, 4, "0000 FFFF", RQX_NOT_STANDARD2},
  };
  for (const Case& c : cases) {
    Bytes b = c.grey ? golden_grey() : golden_bilevel();
    Bytes patch = from_pieces(64, {{0, c.hex}});
    std::string hex = c.hex;
    size_t n = 0;
    // Counts the hex digits, so n / 2 is the number of bytes given. Only those are copied; copying
    // the whole 64-byte patch would wipe the following lines and the image block.
    for (char ch : hex) n += ch != ' ';
    std::copy(patch.begin(), patch.begin() + n / 2, b.begin() + c.at);
    TempDir dir;
    write_file(dir.path("l.nr"), b);
    GFILE* f = rqx_open_r(dir.path("l.nr").c_str());
    // The open must succeed here, as the head, image block and trailer are intact. Damage inside a
    // line shows only when the line is decoded.
    ASSERT_NE(f, nullptr) << c.what;
    // A line buffer exactly as large as the line, in a vector the sanitizer watches.
    std::vector<unsigned char> line(c.grey ? size_t(kGreyWidth) : 4);
    EXPECT_EQ(rqx_get_line(f, line.data()), 1) << c.what;
    EXPECT_EQ(last_status(), c.status) << c.what;
    // The line cannot be passed over to reach the next one either.
    EXPECT_EQ(rqx_seek(f, 1), 1) << c.what;
    rqx_close(f);
  }
}

}  // namespace
