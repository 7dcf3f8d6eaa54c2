// CALS files: text headers read from hand-made records (orientation, pixel counts, keys,
// dialects), headers written byte for byte, Type 1 and Type 2 files written and read back
// (Group 4 and uncompressed), the Type 2 document bytes that depend on the page size, the
// header ids the module answers and refuses, densities a document cannot carry, damaged
// and cut files, run-length lines and the sample files.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;
using Words = std::vector<uint16_t>;

// The status expected when a tile is put into a file whose record type was left as created
// (TilesOnAType1FileAreRefused).
constexpr int32_t kFeature = 0x0C2A812E;

// A 2048-byte text header of the records given (blank-padded to 128 bytes each).
Bytes text_header(const std::vector<std::string>& records) {
  // The buffer is 16 records of 128 bytes, all blanks, so a short record needs no padding of its
  // own. A record longer than 128 bytes would run into the next one, and more than 16 would run
  // past the buffer; the callers stay within both.
  Bytes out(2048, ' ');
  for (size_t r = 0; r < records.size(); ++r) std::memcpy(out.data() + r * 128, records[r].data(), records[r].size());
  return out;
}

// The orientation is joined directly to its colon, so the caller decides whether a blank stands
// between them: "0,270" gives "rorient:0,270" and " 0,270" gives "rorient: 0,270". The pixel count
// gets its blank here.
std::vector<std::string> type1_records(const std::string& orient, const std::string& pelcnt) {
  return {"srcdocid: x", "dstdocid: y", "rtype: 1", "rorient:" + orient, "rpelcnt: " + pelcnt, "rdensty: 200"};
}

// Rows of a little picture with diagonal and vertical edges.
std::vector<Words> picture(int width, int height) {
  std::vector<Words> rows;
  for (int y = 0; y < height; ++y) {
    // One word more than the pixels need: a width of 17 takes two words and gets three. The spare
    // word stays zero.
    Words row((width + 15) / 16 + 1, 0);
    for (int x = 0; x < width; ++x) {
      // Three parts overlap: diagonal stripes of 3 pixels in every 7, a vertical bar 2 pixels wide
      // just right of the middle (columns 21 and 22 for a width of 40), and each 11th row mostly
      // filled, with a gap at every 5th column. Rows therefore differ from their neighbours, which
      // exercises a code that works from the line above.
      bool on = ((x + y) % 7 < 3) || (x > width / 2 && x < width / 2 + 3) || (y % 11 == 0 && x % 5 != 0);
      // The leftmost pixel is the highest bit of its word: x = 17 goes to word 1 as 0x4000. The
      // comparisons and the run-length helper below use the same order.
      if (on) row[size_t(x) / 16] |= uint16_t(0x8000u >> (x % 16));
    }
    rows.push_back(row);
  }
  return rows;
}

bool same_pixels(const Words& a, const Words& b, int width) {
  // The whole words at once, then the pixels of the last word (the bits past the width
  // may differ).
  const size_t whole = size_t(width) / 16;
  // Two bytes a word. For a width of 17 this compares one word and leaves pixel 16 to the loop;
  // for a width below 16 there is no whole word and the loop does all the work.
  if (whole > 0 && std::memcmp(a.data(), b.data(), whole * 2) != 0) return false;
  for (int x = int(whole) * 16; x < width; ++x) {
    uint16_t bit = uint16_t(0x8000u >> (x % 16));
    if ((a[size_t(x) / 16] & bit) != (b[size_t(x) / 16] & bit)) return false;
  }
  return true;
}

// One file to write. The data type is what is asked of create_image, not what must come out: a
// Type 1 file asked for as uncompressed is still read back as Group 4.
struct WriteSpec {
  int record_type;
  int data_type;
  int width;
  int height;
  int density;       // header id 8 is minus this
  char dialect;      // 0: the default
};

// Writes the picture as a CALS file; the status of the last step.
int32_t write_cals(const std::string& path, const WriteSpec& w) {
  // -1 stands for a file that could not be created, so a caller comparing with an expected status
  // sees a failure and not a crash on a null handle.
  GFILE* f = create_image(path, RQX_STD_CALS, w.width, w.height, w.data_type);
  if (!f) return -1;
  if (w.dialect) {
    char d[4] = {w.dialect, 0, 0, 0};  // the library reads a whole word of every value
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so cannot
    // stand in a function that returns the status.
    EXPECT_EQ(rqx_set_hdr_data(f, 644, d), 0);
  }
  set_int(f, 670, w.record_type);
  set_int(f, RQX_HDR_DEVICE_RESOLUTION, -w.density);
  for (Words& row : picture(w.width, w.height)) {
    if (rqx_put_line(f, row.data()) != 0) {
      // The status is taken before the close, since the close can leave a status of its own and
      // hide the reason the line was refused.
      int32_t status = last_status();
      rqx_close(f);
      return status;
    }
  }
  // The close is part of the write: a failure in it, such as too few lines given, shows up in
  // last_status() and not in a result looked at here. That is why the status is read after it.
  rqx_close(f);
  return last_status();
}

// Reads every line and compares it with the picture.
void expect_picture(const std::string& path, int width, int height) {
  // A failed ASSERT leaves this helper but not the test that called it, so a caller's later steps
  // still run after a mismatch here.
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  GSTAT st{};
  ASSERT_EQ(rqx_get_stat(f, &st), 0);
  EXPECT_EQ(st.width, width);
  EXPECT_EQ(st.height, height);
  EXPECT_EQ(st.standard, RQX_STD_CALS);
  std::vector<Words> want = picture(width, height);
  for (int y = 0; y < height; ++y) {
    // A new zeroed line for each row, so that pixels of the row before cannot pass for pixels the
    // library failed to write.
    Words line(size_t(width + 15) / 16 + 1, 0);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << "line " << y << std::hex << " status " << last_status();
    ASSERT_TRUE(same_pixels(line, want[size_t(y)], width)) << "line " << y;
  }
  rqx_close(f);
}

// The packed row of `count` run lengths (background first); *pixels gets their sum.
Words row_of_runs(const std::vector<uint16_t>& runs, int count, int* pixels) {
  // 64 words hold 1024 pixels. Runs past that still count towards the sum but set no bits, so rows
  // compared through this helper must be at most 1024 pixels wide.
  Words row(64, 0);
  int x = 0;
  // Even runs are background and only move x; odd runs set pixels. The runs 3, 4, 3 set columns 3
  // to 6, which gives 0x1E00 in the first word and a sum of 10.
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < runs[size_t(i)]; ++k, ++x)
      if (i % 2 && x < 1024) row[size_t(x) / 16] |= uint16_t(0x8000u >> (x % 16));
  *pixels = x;
  return row;
}

// The bytes written as a file that the open refuses with `status`.
void expect_refused(const std::string& path, const Bytes& bytes, int32_t status) {
  // Both checks are EXPECT, so when the open wrongly succeeds the status is still printed. The
  // file is then closed before the temporary directory goes away.
  write_file(path, bytes);
  GFILE* f = rqx_open_r(path.c_str());
  EXPECT_EQ(f, nullptr);
  if (f) rqx_close(f);
  EXPECT_EQ(last_status(), status) << std::hex << last_status();
}

// Returns the index of the first match at or after `from`, or npos. Callers pass 2048 as `from` to
// keep the text header out of the search, or an earlier match to find the next structure behind
// it.
size_t find_bytes(const Bytes& hay, const Bytes& needle, size_t from = 0) {
  if (needle.size() > hay.size()) return std::string::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i)
    if (std::memcmp(hay.data() + i, needle.data(), needle.size()) == 0) return i;
  return std::string::npos;
}

// ---- Reading the text header ----------------------------------------------------------------

struct HeaderCase {
  // The name becomes part of the gtest name, so it may hold only letters, digits and underscores.
  const char* name;
  std::vector<std::string> records;
  // Zero means that the open must succeed; the size and orientation below are compared only then,
  // which is why the refused cases leave them at zero.
  int32_t status;     // of the open
  int width, height, orientation;
};

class CalsHeaderRead : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CalsHeaderRead, OpensOrRefuses) {
  const HeaderCase& c = GetParam();
  TempDir dir;
  std::string path = dir.path("h.cal");
  // The file ends with its header: no coded data follow. The cases with status 0 therefore also
  // show that the open does not need the image data to answer the size and orientation.
  write_file(path, text_header(c.records));
  GFILE* f = rqx_open_r(path.c_str());
  if (c.status) {
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(last_status(), c.status) << std::hex << last_status();
    if (f) rqx_close(f);
    return;
  }
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), c.width);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), c.height);
  EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), c.orientation);
  // None of the accepted headers names a coding, so Group 4 is what a record type of 1 stands for
  // by itself.
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_CCITT4);
  rqx_close(f);
}

// Three refusals are kept apart. A value that cannot be used (unknown orientation pair, missing
// height, zero width) gives 0x0C2A806E, a key that does not belong to the header's dialect gives
// 0x0C2A8066, and a needed record that is absent gives 0x0C2A807E. The accepted orientation pairs
// show their codes: 0,270 is 4, 90,270 is 2 and 180,270 is 7.
INSTANTIATE_TEST_SUITE_P(
    Records, CalsHeaderRead,
    ::testing::Values(
        HeaderCase{"NoBlankAfterColon", type1_records("0,270", "1728,2200"), 0, 1728, 2200, 4},
        HeaderCase{"LeadingZeros", type1_records(" 000,270", "001728,002200"), 0, 1728, 2200, 4},
        HeaderCase{"OtherOrientation", type1_records(" 90,270", "8,9"), 0, 8, 9, 2},
        HeaderCase{"PairNotInTable", type1_records(" 0,180", "1728,2200"), 0x0C2A806E, 0, 0, 0},
        HeaderCase{"NoLineProgression", type1_records(" 90", "1728,2200"), 0x0C2A806E, 0, 0, 0},
        HeaderCase{"WidthAlone", type1_records(" 0,270", "1728"), 0x0C2A806E, 0, 0, 0},
        HeaderCase{"ZeroWidth", type1_records(" 0,270", "0,20"), 0x0C2A806E, 0, 0, 0},
        HeaderCase{"KeyInCapitals", {"srcdocid: a", "Srcdocid: b", "rtype: 1", "rorient: 0,270", "rpelcnt: 4,4"},
                   0x0C2A8066, 0, 0, 0},
        HeaderCase{"Type2KeyInType1Header", {"srcdocid: a", "dtype: 1", "rorient: 0,270", "rpelcnt: 4,4"},
                   0x0C2A8066, 0, 0, 0},
        HeaderCase{"NoRecordType", {"srcdocid: a", "rorient: 0,270", "rpelcnt: 4,4"}, 0x0C2A807E, 0, 0, 0},
        HeaderCase{"NoPelCount", {"srcdocid: a", "rtype: 1", "rorient: 0,270"}, 0x0C2A807E, 0, 0, 0},
        HeaderCase{"Type2DialectAsType1",
                   {"specversion: MIL-R-28002B, 1, 19930930", "dtype: 1", "rorient: 180,270", "rpelcnt: 30,40"}, 0,
                   30, 40, 7},
        HeaderCase{"RecordsWithoutColonSkipped",
                   {"srcdocid: a", "no colon here", "rtype: 1", "rorient: 0,270", "rpelcnt: 5,6"}, 0, 5, 6, 4}),
    [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST(CalsHeader, ShortHeaderIsAReadFailure) {
  TempDir dir;
  Bytes head = text_header(type1_records(" 0,270", "4,4"));
  // 600 bytes end inside the fifth record (bytes 512 to 639), after the text of the pixel count.
  // The records the open needs are all there, so the refusal comes from the length alone, and its
  // status differs from that of a missing record.
  head.resize(600);
  expect_refused(dir.path("s.cal"), head, 0x0C2A8036);
}

// ---- Writing the text header ----------------------------------------------------------------

TEST(CalsHeader, WrittenRecordsArePaddedAndFormatted) {
  TempDir dir;
  std::string path = dir.path("w.cal");
  ASSERT_EQ(write_cals(path, {1, RQX_DT_CCITT4, 2550, 3300, 300, 'A'}), 0);
  Bytes file = read_file(path);
  ASSERT_GT(file.size(), 2048u);
  // No zero byte may stay in the header: the texts are padded with blanks, and a C string's
  // terminator copied along with a value would show up here.
  for (size_t i = 0; i < 2048; ++i) ASSERT_NE(file[i], 0) << "byte " << i;
  auto record = [&](int r) { return std::string(file.begin() + r * 128, file.begin() + (r + 1) * 128); };
  // The text must not be longer than 128 characters, or the unsigned subtraction would wrap to a
  // huge count.
  auto padded = [](const std::string& text) { return text + std::string(128 - text.size(), ' '); };
  EXPECT_EQ(record(0), padded("srcdocid: none "));
  EXPECT_EQ(record(6), padded("rtype: 1   "));
  EXPECT_EQ(record(7), padded("rorient:   0,270"));
  // The numbers stand right-aligned in fixed fields after one blank: six characters each here, so
  // 2550 gets two more blanks in front. By the same rule the orientation above has three
  // characters a number and the density below has four.
  EXPECT_EQ(record(8), padded("rpelcnt:   2550,  3300"));
  EXPECT_EQ(record(9), padded("rdensty:  300"));
  EXPECT_EQ(record(10), padded("notes: none "));
  for (int r = 11; r < 16; ++r) EXPECT_EQ(record(r), std::string(128, ' '));
}

// With no dialect set, the header starts with the specversion key and carries dtype in its sixth
// record, at byte 640, although the file is of record type 1. The dialect of the keys and the
// record type are separate settings, and reading the file back must give dialect B.
TEST(CalsHeader, NewFileKeepsType2KeysAndWritesCodeAfterTheHeader) {
  TempDir dir;
  std::string path = dir.path("n.cal");
  ASSERT_EQ(write_cals(path, {1, RQX_DT_CCITT4, 40, 30, 0, 0}), 0);
  Bytes file = read_file(path);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 12), "specversion:");
  EXPECT_EQ(std::string(file.begin() + 5 * 128, file.begin() + 5 * 128 + 11), "dtype: 1   ");
  expect_picture(path, 40, 30);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  char dialect = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, 644, &dialect), 0);
  EXPECT_EQ(dialect, 'B');
  rqx_close(f);
}

TEST(CalsHeader, LongTextsAreCutToTheRecord) {
  TempDir dir;
  std::string path = dir.path("t.cal");
  GFILE* f = create_image(path, RQX_STD_CALS, 16, 2, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  // Four bytes for a one-letter value, as in write_cals, because the library reads a whole word.
  // Dialect A is chosen because its first record is the srcdocid one compared below.
  char a[4] = "A";
  ASSERT_EQ(rqx_set_hdr_data(f, 644, a), 0);
  std::string long_text(300, 'x');
  ASSERT_EQ(rqx_set_hdr_data(f, 640, long_text.data()), 0);
  Words row(2, 0);
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  Bytes file = read_file(path);
  // The key, its colon and a blank take 10 of the 128 bytes, which leaves 118 for the text. The
  // second check shows that the next record still starts with its own key, so the 300 characters
  // did not run over.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 128), "srcdocid: " + std::string(118, 'x'));
  EXPECT_EQ(std::string(file.begin() + 128, file.begin() + 137), "dstdocid:");
}

// ---- Round trips ----------------------------------------------------------------------------

class CalsRoundTrip : public ::testing::TestWithParam<WriteSpec> {};

TEST_P(CalsRoundTrip, KeepsThePixels) {
  const WriteSpec& w = GetParam();
  TempDir dir;
  std::string path = dir.path("r.cal");
  ASSERT_EQ(write_cals(path, w), 0);
  expect_picture(path, w.width, w.height);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  // The record type and the density must survive as well as the pixels. The density is negative on
  // both sides because write_cals stores it with its sign turned.
  EXPECT_EQ(get_int(f, 670), w.record_type);
  EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), -w.density);
  rqx_close(f);
}

// The widths aim at word edges: 1 is the smallest image, 17 is one pixel past a word, 64 fills its
// words, 333 ends inside one. The Type 2 file with dialect A shows that such a document may follow
// a header with the other set of keys.
INSTANTIATE_TEST_SUITE_P(Files, CalsRoundTrip,
                         ::testing::Values(WriteSpec{1, RQX_DT_CCITT4, 1, 1, 200, 'A'},
                                           WriteSpec{1, RQX_DT_CCITT4, 333, 97, 300, 'A'},
                                           WriteSpec{1, RQX_DT_BILEVEL, 64, 20, 400, 0},
                                           WriteSpec{2, RQX_DT_CCITT4, 333, 97, 300, 0},
                                           WriteSpec{2, RQX_DT_CCITT4, 4100, 9, 600, 'A'},
                                           WriteSpec{2, RQX_DT_BILEVEL, 17, 5, 300, 0},
                                           WriteSpec{2, RQX_DT_BILEVEL, 200, 60, 200, 'B'}));

class CalsLineWriters : public ::testing::TestWithParam<WriteSpec> {};

// The put call gets a writable pointer to the caller's row, so a writer could invert or pad it in
// place. The row is compared after each line, and the file is then read back to show that the
// writer did its work without touching it.
TEST_P(CalsLineWriters, LeaveTheCallersRowAsItWas) {
  const WriteSpec& w = GetParam();
  TempDir dir;
  std::string path = dir.path("c.cal");
  GFILE* f = create_image(path, RQX_STD_CALS, w.width, w.height, w.data_type);
  ASSERT_NE(f, nullptr);
  set_int(f, 670, w.record_type);
  set_int(f, RQX_HDR_DEVICE_RESOLUTION, -w.density);
  for (Words& row : picture(w.width, w.height)) {
    const Words given = row;
    ASSERT_EQ(rqx_put_line(f, row.data()), 0) << std::hex << last_status();
    ASSERT_EQ(row, given);
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  expect_picture(path, w.width, w.height);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CalsLineWriters,
                         ::testing::Values(WriteSpec{1, RQX_DT_CCITT4, 40, 6, 300, 'A'},
                                           WriteSpec{2, RQX_DT_CCITT4, 40, 6, 300, 0},
                                           WriteSpec{2, RQX_DT_BILEVEL, 40, 6, 300, 0}));

// The data type asked for is uncompressed, but a Type 1 file reports Group 4 when opened. The
// pixels are compared as well, since a header saying Group 4 over raw rows would pass the first
// check alone.
TEST(CalsType1, UncompressedRequestStillWritesGroup4) {
  TempDir dir;
  std::string path = dir.path("u.cal");
  ASSERT_EQ(write_cals(path, {1, RQX_DT_BILEVEL, 640, 200, 300, 'A'}), 0);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_CCITT4);
  rqx_close(f);
  // Read as Group 4 code, the data give the picture back.
  expect_picture(path, 640, 200);
}

// ---- Type 2 document bytes ------------------------------------------------------------------

TEST(CalsType2, UncompressedContentHeadCountsTheRowWords) {
  TempDir dir;
  std::string path = dir.path("b.cal");
  ASSERT_EQ(write_cals(path, {2, RQX_DT_BILEVEL, 17, 5, 300, 0}), 0);
  Bytes file = read_file(path);
  // 17 pixels take two 16-bit words a row: 4 bytes x 5 rows = 20.
  size_t at = find_bytes(file, Bytes{0x04, 0x81, 20});
  ASSERT_NE(at, std::string::npos);
  // The octet string is the last thing in the file: 3 bytes of head, 20 bytes of rows and two zero
  // bytes that close the surrounding element of indefinite length.
  EXPECT_EQ(file.size(), at + 3 + 20 + 2);
  EXPECT_EQ(file[file.size() - 2], 0);
  EXPECT_EQ(file[file.size() - 1], 0);
  // The last octet of this element names the coding: 3 for a bitmap here, 6 for untiled Group 4
  // and 5 for a tiled page in the tests below.
  EXPECT_NE(find_bytes(file, Bytes{0x86, 0x04, 0x58, 0x03, 0x07, 0x03}), std::string::npos);
}

// The rpelcnt record carries a width of seven digits readably (its comma within the
// value's first eight characters): a wider uncompressed document is refused before
// anything is written, instead of giving a file that does not open.
TEST(CalsType2, WidestImageTheHeaderCarries) {
  TempDir dir;
  std::string path = dir.path("wide.cal");
  // 9999999 and its comma take exactly eight characters, the most that is still read back.
  // 10000000 needs nine, which is why the write at the end of the test must be refused.
  ASSERT_EQ(write_cals(path, {2, RQX_DT_BILEVEL, 9999999, 1, 300, 0}), 0);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 9999999);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 1);
  rqx_close(f);
  EXPECT_EQ(write_cals(path, {2, RQX_DT_BILEVEL, 10000000, 1, 300, 0}), RQX_BAD_SIZE);
}

// The two flags say which of the page size elements the document must contain: one among the
// non-basic values and one among the defaults.
struct PageCase {
  int width, height;
  bool non_basic_size, default_size;
};

class CalsType2Page : public ::testing::TestWithParam<PageCase> {};

TEST_P(CalsType2Page, PageSizesOnlyWhereTheyDifferFromTheDefault) {
  const PageCase& c = GetParam();
  TempDir dir;
  std::string path = dir.path("p.cal");
  ASSERT_EQ(write_cals(path, {2, RQX_DT_CCITT4, c.width, c.height, 300, 0}), 0);
  Bytes file = read_file(path);
  // Page sizes are in units of 1/1200 inch, so at 300 dots an inch a pixel is 4 units. 2550 pixels
  // become 10200, written as 0x27 0xD8. The cases stay below 65536 units, so two bytes a side are
  // enough.
  uint32_t bw = uint32_t(c.width) * 4, bh = uint32_t(c.height) * 4;
  Bytes dims{0x80, 0x02, uint8_t(bw >> 8), uint8_t(bw), 0x80, 0x02, uint8_t(bh >> 8), uint8_t(bh)};
  // The two searches cannot answer for each other: in the non-basic element the dimensions follow
  // 0x30 0x08, in the defaults they follow 0xA2 0x08 directly. The length 0x0A is the inner head
  // of 2 bytes plus the 8 of the dimensions.
  Bytes non_basic{0xA2, 0x0A, 0x30, 0x08};
  non_basic.insert(non_basic.end(), dims.begin(), dims.end());
  Bytes defaults{0xA2, 0x08};
  defaults.insert(defaults.end(), dims.begin(), dims.end());
  EXPECT_EQ(find_bytes(file, non_basic) != std::string::npos, c.non_basic_size);
  EXPECT_EQ(find_bytes(file, defaults) != std::string::npos, c.default_size);
  // Untiled Group 4 coding and the medium as the page.
  EXPECT_NE(find_bytes(file, Bytes{0x86, 0x04, 0x58, 0x03, 0x07, 0x06}), std::string::npos);
  expect_picture(path, c.width, c.height);
}

// A page of 2310 x 3300 pixels is 9240 x 13200 units and needs neither element, so that is the
// size the format assumes. The wider 2550 needs both; 1000 x 800 is smaller than the assumed page,
// so it is named as a default but not as non-basic.
INSTANTIATE_TEST_SUITE_P(Sizes, CalsType2Page,
                         ::testing::Values(PageCase{2550, 3300, true, true}, PageCase{2310, 3300, false, false},
                                           PageCase{1000, 800, false, true}));

TEST(CalsType2, ProfileAndLayoutObjectsStartAfterTheHeader) {
  TempDir dir;
  std::string path = dir.path("l.cal");
  ASSERT_EQ(write_cals(path, {2, RQX_DT_CCITT4, 64, 16, 300, 0}), 0);
  Bytes file = read_file(path);
  // The document starts directly behind the 2048 bytes of text header, with the tag of the
  // profile.
  EXPECT_EQ(file[2048], 0xA0);
  // The whole root object: type 0, identifier "1" and the list "0" of its one child. The lengths
  // nest: 0x0F covers the 15 bytes inside the set, and 0x14 is those plus the set's head of 2 and
  // the 3 bytes of the type.
  Bytes root{0xA2, 0x14, 0x02, 0x01, 0x00, 0x31, 0x0F, 0x41, 0x01, 0x31, 0xA0, 0x03, 0x12,
             0x01, 0x30, 0x99, 0x05, 0x30, 0x03, 0x80, 0x01, 0x30};
  EXPECT_NE(find_bytes(file, root), std::string::npos);
  // Only the start of the frame is compared: object type 3 and the identifier "1 0 0", that is
  // root 1, page 0, frame 0.
  Bytes frame{0xA2, 0x19, 0x02, 0x01, 0x03, 0x31, 0x14, 0x41, 0x05, '1', ' ', '0', ' ', '0'};
  EXPECT_NE(find_bytes(file, frame), std::string::npos);
  std::string name = "No user visible name given.";
  Bytes element{0x8E, uint8_t(name.size())};
  element.insert(element.end(), name.begin(), name.end());
  EXPECT_NE(find_bytes(file, element), std::string::npos);
}

// ---- Header ids -----------------------------------------------------------------------------

TEST(CalsHeaderIds, RecordTypeDialectTilesAndPages) {
  TempDir dir;
  GFILE* f = create_image(dir.path("i.cal"), RQX_STD_CALS, 600, 600, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(set_int(f, RQX_HDR_DEVICE_RESOLUTION, -300), 0);
  // Setting the record type to 7 is not refused; it reads back as 2.
  EXPECT_EQ(set_int(f, 670, 7), 0);
  EXPECT_EQ(get_int(f, 670), 2);
  // 256 is refused as a tile size, and the tests that do write tiles use 512. Each refusal here
  // has its own status, so last_status() is read directly after the call it belongs to.
  EXPECT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 256), 1);
  EXPECT_EQ(last_status(), 0x0C2A8096);
  EXPECT_EQ(set_int(f, 402, 2), 1);
  EXPECT_EQ(last_status(), 0x0C2A8086);
  char bad[4] = "C";
  EXPECT_EQ(rqx_set_hdr_data(f, 644, bad), 1);
  EXPECT_EQ(last_status(), 0x0C2A8066);
  GSTAT st{};
  ASSERT_EQ(rqx_get_stat(f, &st), 0);
  // The tile width goes in through the stat structure, read first and changed in one field, so the
  // other values stay as they were. With tiles set on a Type 2 file, going back to record type 1
  // is refused.
  st.tile_width = 512;
  ASSERT_EQ(rqx_set_stat(f, &st), 0);
  EXPECT_EQ(set_int(f, 670, 1), 1);
  EXPECT_EQ(last_status(), 0x0C2A8186);
  rqx_close(f);
}

TEST(CalsHeaderIds, RealsAndDialectBoundTexts) {
  TempDir dir;
  GFILE* f = create_image(dir.path("d.cal"), RQX_STD_CALS, 8, 8, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  set_int(f, 670, 2);
  double ratio[2] = {1.0, 2.0};
  ASSERT_EQ(rqx_set_hdr_data(f, 28, ratio), 0);
  double got[3] = {};
  ASSERT_EQ(rqx_get_hdr_data(f, 28, got), 0);
  EXPECT_EQ(got[0], 1.0);
  EXPECT_EQ(got[1], 2.0);
  double aspect = 2.0;
  ASSERT_EQ(rqx_set_hdr_data(f, 26, &aspect), 0);
  ASSERT_EQ(rqx_get_hdr_data(f, 26, got), 0);
  EXPECT_EQ(got[0], 2.0);
  // Zero is accepted without an error but reads back as 1.0. The value before it was 2.0, so the
  // answer shows a change and not a set that was ignored.
  aspect = 0.0;
  ASSERT_EQ(rqx_set_hdr_data(f, 26, &aspect), 0);
  ASSERT_EQ(rqx_get_hdr_data(f, 26, got), 0);
  EXPECT_EQ(got[0], 1.0);
  // Type 1 texts on the Type 2 dialect: refused, the buffer untouched.
  char buffer[128] = "untouched";
  EXPECT_EQ(rqx_get_hdr_data(f, 645, buffer), 1);
  EXPECT_EQ(last_status(), 0x0C2A8066);
  EXPECT_STREQ(buffer, "untouched");
  char text[] = "module";
  EXPECT_EQ(rqx_set_hdr_data(f, 667, text), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, 667, buffer), 0);
  EXPECT_STREQ(buffer, "module");
  // After the change to dialect A the two ids swap roles: 667 is now refused, and 645 answers with
  // its default. The blank at the end of "none " is part of that default, as in the written header
  // records.
  char a[4] = "A";
  ASSERT_EQ(rqx_set_hdr_data(f, 644, a), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, 667, buffer), 1);
  EXPECT_EQ(rqx_get_hdr_data(f, 645, buffer), 0);
  EXPECT_STREQ(buffer, "none ");
  rqx_close(f);
}

// A page position or spacing ratio must truncate to 32-bit integers: NaN, infinities and
// values beyond them are refused as out of range, and what was stored stays.
TEST(CalsHeaderIds, PairsBeyondIntegersAreRefused) {
  TempDir dir;
  GFILE* f = create_image(dir.path("p.cal"), RQX_STD_CALS, 8, 8, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  // 2147483648 and -2147483649 are the first whole numbers outside a signed 32-bit integer on
  // either side; the others cannot be converted at all or lie far beyond.
  const double bad[] = {std::nan(""), INFINITY, -INFINITY, 2147483648.0, -2147483649.0, 1e300};
  for (int id : {27, 28}) {
    double kept[3] = {3.0, 4.0, 0};
    ASSERT_EQ(rqx_set_hdr_data(f, id, kept), 0);
    for (double v : bad)
      for (int at = 0; at < 2; ++at) {
        SCOPED_TRACE(testing::Message() << "id " << id << " value " << v << " at " << at);
        // One half of the pair is good and the other bad, in both positions. This catches a check
        // that looks at the first value alone, and a setter that stores the good half before it
        // refuses the bad one.
        double pair[3] = {5.0, 6.0, 0};
        pair[at] = v;
        EXPECT_EQ(rqx_set_hdr_data(f, id, pair), 1);
        EXPECT_EQ(last_status(), 0x0C2A806E);
        double got[3] = {};
        ASSERT_EQ(rqx_get_hdr_data(f, id, got), 0);
        EXPECT_EQ(got[0], 3.0);
        EXPECT_EQ(got[1], 4.0);
      }
    // the ends of the range truncate into it
    double edge[3] = {2147483647.9, -2147483648.9, 0};
    // Truncation goes towards zero, so 2147483647.9 becomes 2147483647 and -2147483648.9 becomes
    // -2147483648. A plain comparison with the integer limits would wrongly refuse both.
    ASSERT_EQ(rqx_set_hdr_data(f, id, edge), 0);
    double got[3] = {};
    ASSERT_EQ(rqx_get_hdr_data(f, id, got), 0);
    EXPECT_EQ(got[0], 2147483647.0);
    EXPECT_EQ(got[1], -2147483648.0);
  }
  rqx_close(f);
}

// The level's tenths must truncate to a 32-bit integer too: such a value is refused and
// the level stays; 3.2 gives level 3.2 and any other number level 3.3.
TEST(CalsHeaderIds, ALevelBeyondIntegersIsRefused) {
  TempDir dir;
  GFILE* f = create_image(dir.path("l.cal"), RQX_STD_CALS, 8, 8, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  double level[3] = {3.2, 0, 0};
  ASSERT_EQ(rqx_set_hdr_data(f, 671, level), 0);
  // The limit is ten times closer than for the pairs above, since the tenths are what must fit:
  // 214748365 gives 2147483650, just above 2147483647.
  for (double v : {std::nan(""), double(INFINITY), -double(INFINITY), 214748365.0, -214748365.0, 1e300}) {
    SCOPED_TRACE(testing::Message() << "value " << v);
    double bad[3] = {v, 0, 0};
    EXPECT_EQ(rqx_set_hdr_data(f, 671, bad), 1);
    EXPECT_EQ(last_status(), 0x0C2A806E);
    double got[3] = {};
    ASSERT_EQ(rqx_get_hdr_data(f, 671, got), 0);
    // Compared with a tolerance because 3.2 has no exact binary form and may have passed through a
    // count of tenths.
    EXPECT_NEAR(got[0], 3.2, 1e-9);
  }
  // The tenths of -5 are -50, which fits, so this is an ordinary other number and gives 3.3. The
  // stored level was 3.2 until here, so the new answer shows that the set took effect.
  double other[3] = {-5, 0, 0};
  ASSERT_EQ(rqx_set_hdr_data(f, 671, other), 0);
  double got[3] = {};
  ASSERT_EQ(rqx_get_hdr_data(f, 671, got), 0);
  EXPECT_NEAR(got[0], 3.3, 1e-9);
  rqx_close(f);
}

// ---- Densities a document cannot carry ------------------------------------------------------

struct DensityCase {
  int record_type;
  int density;
  int32_t status;
};

class CalsDensity : public ::testing::TestWithParam<DensityCase> {};

TEST_P(CalsDensity, Type2NeedsAPelSpacing) {
  const DensityCase& c = GetParam();
  TempDir dir;
  // The write status is the whole check, so it does not matter here whether the refusal comes at a
  // line or at the close.
  EXPECT_EQ(write_cals(dir.path("x.cal"), {c.record_type, RQX_DT_CCITT4, 32, 4, c.density, 0}), c.status);
}

// The spacing of the pixels is 1200 divided by the density. 1200 gives the smallest whole spacing,
// 1; 1300 would give less than one unit, and 0 gives none. A Type 1 file has no such spacing and
// takes a density of 0.
INSTANTIATE_TEST_SUITE_P(Values, CalsDensity,
                         ::testing::Values(DensityCase{1, 0, 0}, DensityCase{2, 0, 0x0C2A806E},
                                           DensityCase{2, 1300, 0x0C2A806E}, DensityCase{2, 1200, 0},
                                           DensityCase{2, 72, 0}));

TEST(CalsType2, ZeroPelSpacingIsRefused) {
  TempDir dir;
  std::string path = dir.path("z.cal");
  ASSERT_EQ(write_cals(path, {2, RQX_DT_CCITT4, 32, 4, 600, 0}), 0);
  Bytes file = read_file(path);
  // At 600 dots an inch the spacing is 1200 / 600 = 2, stored as the integers 2 and 1. The byte at
  // offset 6 is the value of the first of them.
  Bytes spacing{0xA5, 0x08, 0xA0, 0x06, 0x02, 0x01, 0x02, 0x02, 0x01, 0x01};
  size_t at = find_bytes(file, spacing);
  ASSERT_NE(at, std::string::npos);
  // Every copy of the element is changed, since it may stand in more than one place and a reader
  // could take the value from the other. The search goes on one byte after each match.
  for (size_t p = at; p != std::string::npos; p = find_bytes(file, spacing, p + 1)) file[p + 6] = 0;
  expect_refused(path, file, 0x0C2A807E);
}

// ---- Damaged files --------------------------------------------------------------------------

TEST(CalsDamage, EveryCutOfATypeTwoFileFailsCleanly) {
  TempDir dir;
  std::string path = dir.path("c.cal");
  ASSERT_EQ(write_cals(path, {2, RQX_DT_CCITT4, 40, 12, 300, 0}), 0);
  Bytes whole = read_file(path);
  std::string cut = dir.path("cut.cal");
  // The cuts start at the end of the text header, so the header is whole each time and the damage
  // falls on the document.
  for (size_t n = 2048; n < whole.size(); ++n) {
    write_file(cut, Bytes(whole.begin(), whole.begin() + long(n)));
    GFILE* f = rqx_open_r(cut.c_str());
    // Neither a refused open nor a line that fails is an error of the test: some cuts lose only
    // bytes the reader can do without. What is checked is that each open, read and close comes
    // back.
    if (!f) continue;
    Words line(4, 0);
    // The loop has no body; it stops at the first line that fails, or after the 12 lines of the
    // image.
    for (int y = 0; y < 12 && rqx_get_line(f, line.data()) == 0; ++y) {
    }
    rqx_close(f);
  }
}

TEST(CalsDamage, ClosingBeforeTheLastCodedLineIsAFailure) {
  TempDir dir;
  std::string path = dir.path("short.cal");
  GFILE* f = create_image(path, RQX_STD_CALS, 64, 10, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  Words row(5, 0xF0F0);
  for (int y = 0; y < 4; ++y) ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  // Only 4 of the 10 lines were put, and each put succeeded. The shortage can be known only at the
  // close, so the status is read after it.
  rqx_close(f);
  EXPECT_EQ(last_status(), 0x0C2A803E);
}

TEST(CalsDamage, CodeEndingEarlyLowersTheHeight) {
  TempDir dir;
  std::string path = dir.path("e.cal");
  ASSERT_EQ(write_cals(path, {1, RQX_DT_CCITT4, 64, 40, 300, 'A'}), 0);
  Bytes file = read_file(path);
  // Keeps the text header and half of the coded bytes, so the header still claims 40 lines.
  file.resize(2048 + (file.size() - 2048) / 2);
  write_file(path, file);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  Words line(5, 0);
  // The first line must still decode. The height is asked after this read, when the reader has met
  // the code and can tell how many lines it really holds.
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  int height = get_int(f, RQX_HDR_HEIGHT);
  EXPECT_GT(height, 0);
  EXPECT_LT(height, 40);
  rqx_close(f);
}

// ---- Run-length lines -----------------------------------------------------------------------

TEST(CalsRle, PairsOfRunsAndTheEstimateOfASmallBuffer) {
  TempDir dir;
  std::string path = dir.path("rl.cal");
  ASSERT_EQ(write_cals(path, {1, RQX_DT_CCITT4, 100, 3, 300, 'A'}), 0);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> runs(512, 0);
  int size = 4;
  EXPECT_EQ(rqx_get_rle_line(f, runs.data(), &size), 1);
  EXPECT_EQ(last_status(), 0x0C2A8016);
  EXPECT_GT(size, 128);
  size = int(runs.size() * 2);
  ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0);
  // Four bytes are a pair of runs, background and foreground, so a line is filled up to a whole
  // pair.
  ASSERT_EQ(size % 4, 0);
  // The runs give the picture's first line.
  int pixels = 0;
  Words row = row_of_runs(runs, size / 2, &pixels);
  EXPECT_EQ(pixels, 100);
  EXPECT_TRUE(same_pixels(row, picture(100, 3)[0], 100));
  rqx_close(f);
}

// A line of more runs than 16 bits of bytes can hold (a wide halftone row) gets an
// estimate of its whole need, so that the retry with it succeeds.
TEST(CalsRle, EstimateOfALineBeyondSixteenBits) {
  TempDir dir;
  std::string path = dir.path("wide.cal");
  const int width = 60000;
  GFILE* w = create_image(path, RQX_STD_CALS, width, 1, RQX_DT_CCITT4);
  ASSERT_NE(w, nullptr);
  // Every second pixel is on, the worst case for run lengths: 60001 runs of two bytes are 120002
  // bytes, almost twice what 16 bits can count.
  Words row(size_t(width) / 16, 0xAAAA);  // pixels on, off, on, ...
  ASSERT_EQ(rqx_put_line(w, row.data()), 0) << std::hex << last_status();
  rqx_close(w);
  ASSERT_EQ(last_status(), 0);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  int size = 4;
  std::vector<uint16_t> small(2);
  ASSERT_EQ(rqx_get_rle_line(f, small.data(), &size), 1);
  EXPECT_EQ(last_status(), 0x0C2A8016);
  // A background run of 0, then one run a pixel: two bytes each.
  ASSERT_GE(size, 2 * (width + 1));
  // The buffer is exactly as large as the estimate, so an estimate that is too low makes the next
  // call fail.
  std::vector<uint16_t> runs(size_t(size) / 2);
  ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0) << std::hex << last_status();
  ASSERT_EQ(size, 2 * (width + 2)) << "the runs and the closing zero run";
  EXPECT_EQ(runs[0], 0);
  EXPECT_EQ(std::count(runs.begin() + 1, runs.begin() + width + 1, uint16_t(1)), width);
  rqx_close(f);
}

TEST(CalsRle, RunLengthLinesWriteTheFile) {
  TempDir dir;
  std::string path = dir.path("rw.cal");
  GFILE* f = create_image(path, RQX_STD_CALS, 10, 2, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  // Both lines add up to the width of 10. The second starts with a background run of 0 because the
  // first run is background even when the line starts with foreground.
  uint16_t line0[] = {3, 4, 3, 0};
  uint16_t line1[] = {0, 10};
  ASSERT_EQ(rqx_put_rle_line(f, line0, sizeof line0), 0);
  ASSERT_EQ(rqx_put_rle_line(f, line1, sizeof line1), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  Words row(2, 0);
  ASSERT_EQ(rqx_get_line(f, row.data()), 0);
  // The mask keeps the 10 pixels of the image; the 6 bits past the width may hold anything. Runs
  // of 3, 4 and 3 set columns 3 to 6, which is 0x1E00.
  EXPECT_EQ(row[0] & 0xFFC0, 0x1E00);
  ASSERT_EQ(rqx_get_line(f, row.data()), 0);
  EXPECT_EQ(row[0] & 0xFFC0, 0xFFC0);
  rqx_close(f);
}

// ---- Tiles ----------------------------------------------------------------------------------

// Rows of noise (no code is smaller than the bitmap) left of column `noise_until`, the
// picture right of it.
std::vector<Words> noisy_picture(int width, int height, int noise_until) {
  std::vector<Words> rows = picture(width, height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < noise_until && x < width; ++x) {
      // A linear congruential generator with a fixed start value, so the file is the same in every
      // run; the unsigned product wraps as intended. Bit 16 is used because the lowest bits of
      // such a generator repeat after a few steps.
      seed = seed * 1103515245u + 12345u;
      uint16_t bit = uint16_t(0x8000u >> (x % 16));
      // Noise replaces the picture instead of being added to it: the bit is set or cleared in
      // either case.
      if ((seed >> 16) & 1) rows[size_t(y)][size_t(x) / 16] |= bit;
      else rows[size_t(y)][size_t(x) / 16] &= uint16_t(~bit);
    }
  return rows;
}

int32_t write_tiled(const std::string& path, int data_type, const std::vector<Words>& rows, int width) {
  GFILE* f = create_image(path, RQX_STD_CALS, width, int(rows.size()), data_type);
  if (!f) return -1;
  // The record type is set before the tile width, since only Type 2 documents carry tiles.
  set_int(f, 670, 2);
  set_int(f, RQX_HDR_DEVICE_RESOLUTION, -300);
  GSTAT st{};
  rqx_get_stat(f, &st);
  st.tile_width = 512;
  EXPECT_EQ(rqx_set_stat(f, &st), 0);
  for (const Words& row : rows) {
    // The put call takes a writable pointer, and the rows given must stay as they are for the
    // later comparison with the file.
    Words copy = row;
    if (rqx_put_line(f, copy.data()) != 0) {
      int32_t status = last_status();
      rqx_close(f);
      return status;
    }
  }
  rqx_close(f);
  return last_status();
}

// The counterpart of write_tiled: it compares with rows the caller may have changed after writing,
// and expects the file to report its tile size.
void expect_rows(const std::string& path, const std::vector<Words>& rows, int width) {
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 512);
  for (size_t y = 0; y < rows.size(); ++y) {
    Words line(size_t(width + 15) / 16 + 1, 0);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << "line " << y << std::hex << " status " << last_status();
    ASSERT_TRUE(same_pixels(line, rows[y], width)) << "line " << y;
  }
  rqx_close(f);
}

// The kinds list of a tiled page: the octet after each 02 01 of the [9] element.
Bytes tile_kinds(const Bytes& file, size_t tiles) {
  // The length is written as one byte, which fits the short form up to 42 tiles (126 bytes). A
  // longer list has a long-form length and is not found by this helper.
  Bytes head{0xA9, uint8_t(3 * tiles)};
  size_t at = find_bytes(file, head, 2048);
  Bytes kinds;
  if (at == std::string::npos) return kinds;
  // Two bytes of head, then three bytes a tile of which the last is the kind: tile 1 is at `at` +
  // 7. When the list is missing the result is empty, so the caller's comparison fails.
  for (size_t t = 0; t < tiles; ++t) kinds.push_back(file[at + 2 + 3 * t + 2]);
  return kinds;
}

TEST(CalsTiles, GroupFourTilesAndBitmapTilesWhereTheCodeIsLarger) {
  TempDir dir;
  std::string path = dir.path("t.cal");
  // Four tiles; the two on the left are noise.
  std::vector<Words> rows = noisy_picture(700, 1024, 512);
  ASSERT_EQ(write_tiled(path, RQX_DT_CCITT4, rows, 700), 0);
  Bytes file = read_file(path);
  // Tiles are listed row by row, so the noisy left column gives entries 0 and 2. Kind 5 is a
  // bitmap tile and 6 a Group 4 tile: a tile falls back to the bitmap when its code would be
  // larger.
  EXPECT_EQ(tile_kinds(file, 4), (Bytes{5, 6, 5, 6}));
  EXPECT_NE(find_bytes(file, Bytes{0x86, 0x04, 0x58, 0x03, 0x07, 0x05}), std::string::npos);
  EXPECT_NE(find_bytes(file, Bytes{0xA8, 0x06, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00}), std::string::npos);
  // The tile sequence and the content portion are closed.
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), (Bytes{0, 0, 0, 0}));
  expect_rows(path, rows, 700);
}

TEST(CalsTiles, UncompressedTiles) {
  TempDir dir;
  std::string path = dir.path("u.cal");
  std::vector<Words> rows = picture(530, 20);
  ASSERT_EQ(write_tiled(path, RQX_DT_BILEVEL, rows, 530), 0);
  // 530 pixels need a second tile for the last 18 columns, and 20 rows fit in one row of tiles.
  // Both tiles are bitmaps, as the data type asks.
  EXPECT_EQ(tile_kinds(read_file(path), 2), (Bytes{5, 5}));
  expect_rows(path, rows, 530);
}

TEST(CalsTiles, SolidTilesStoreNoBytes) {
  TempDir dir;
  std::string path = dir.path("s.cal");
  std::vector<Words> rows = picture(600, 30);
  ASSERT_EQ(write_tiled(path, RQX_DT_CCITT4, rows, 600), 0);
  Bytes file = read_file(path);
  // Tile 0 becomes all foreground: its kind 1, its octet string taken out.
  size_t list = find_bytes(file, Bytes{0xA9, 0x06}, 2048);
  ASSERT_NE(list, std::string::npos);
  // Two bytes of list head and two of the first entry come before the kind of tile 0.
  file[list + 4] = 1;
  size_t sequence = find_bytes(file, Bytes{0x30, 0x80}, list);
  ASSERT_NE(sequence, std::string::npos);
  size_t element = sequence + 2;
  ASSERT_EQ(file[element], 0x04);
  // The tile's length is in the long form: the low 7 bits give the number of length bytes, and the
  // loop joins those, highest first.
  size_t n = file[element + 1] & 0x7F, length = 0;
  for (size_t i = 0; i < n; ++i) length = length * 256 + file[element + 2 + i];
  // Removes the head and the contents of the octet string. No outer length needs a correction,
  // because the sequence around the tiles has the indefinite form 0x30 0x80.
  file.erase(file.begin() + long(element), file.begin() + long(element + 2 + n + length));
  write_file(path, file);
  // What the changed file must now show: the first 512 columns all foreground, the rest as
  // written.
  for (size_t y = 0; y < rows.size(); ++y)
    for (int x = 0; x < 512; ++x) rows[y][size_t(x) / 16] |= uint16_t(0x8000u >> (x % 16));
  expect_rows(path, rows, 600);
}

TEST(CalsTiles, KindCountMustMatchTheTiles) {
  TempDir dir;
  std::string path = dir.path("k.cal");
  ASSERT_EQ(write_tiled(path, RQX_DT_CCITT4, picture(600, 30), 600), 0);
  Bytes file = read_file(path);
  // The page claims one more row of tiles than its kinds list has.
  size_t lines = find_bytes(file, Bytes{0x81, 0x01, 30}, 2048);
  ASSERT_NE(lines, std::string::npos);
  // The line count grows from one byte to two: 81 01 1E becomes 81 02 02 C8, which is 712 lines.
  // That takes two rows of two tiles, four in all, while the list still names two kinds.
  file[lines + 2] = 200;
  file.insert(file.begin() + long(lines) + 2, 0x02);
  file[lines + 1] = 2;
  // Lengths around it grew by one: patch the set and the coding attributes.
  size_t set = find_bytes(file, Bytes{0xA3, 0x80, 0x31}, 2048);
  ASSERT_NE(set, std::string::npos);
  // Without these corrections the outer lengths would end one byte early, and the file could be
  // refused for its structure and not for the count of kinds under test.
  ++file[set + 3];
  size_t attributes = find_bytes(file, Bytes{0xA2}, set + 4);
  ++file[attributes + 1];
  expect_refused(path, file, 0x0C2A807E);
}

TEST(CalsTiles, RunLengthLinesAndSeeksOfATiledPage) {
  TempDir dir;
  std::string path = dir.path("r.cal");
  std::vector<Words> rows = picture(600, 40);
  ASSERT_EQ(write_tiled(path, RQX_DT_CCITT4, rows, 600), 0);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  // Lines count from 0: after this the next line read is the 18th, compared with rows[17]. The
  // seek lands inside a tile, so the reader has to get past the rows above it.
  ASSERT_EQ(rqx_seek(f, 17), 0);
  std::vector<uint16_t> runs(1300, 0);
  int size = int(runs.size() * 2);
  ASSERT_EQ(rqx_get_rle_line(f, runs.data(), &size), 0) << std::hex << last_status();
  int pixels = 0;
  Words row = row_of_runs(runs, size / 2, &pixels);
  EXPECT_EQ(pixels, 600);
  EXPECT_TRUE(same_pixels(row, rows[17], 600));
  rqx_close(f);
}

TEST(CalsTiles, RunLengthTilesGiveTheRowsOfTheTileCutToTheImage) {
  TempDir dir;
  std::string path = dir.path("rt.cal");
  std::vector<Words> rows = picture(600, 40);
  ASSERT_EQ(write_tiled(path, RQX_DT_CCITT4, rows, 600), 0);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<uint16_t> runs(40000, 0);
  // Far too small on purpose. The call must fail and put the needed size here, without moving on
  // to the next tile.
  int size = 8;
  int32_t solid = 0;
  EXPECT_EQ(rqx_get_rle_tile(f, runs.data(), &size, &solid), 1);
  EXPECT_EQ(last_status(), 0x0C2A8016);
  int needed = size;
  EXPECT_GT(needed, 8);
  for (int tile = 0; tile < 2; ++tile) {
    size = int(runs.size() * 2);
    ASSERT_EQ(rqx_get_rle_tile(f, runs.data(), &size, &solid), 0) << tile << std::hex << " " << last_status();
    // For the first tile the size asked for must be exact and not a mere upper limit, and the tile
    // must still be there for the second call.
    if (tile == 0) EXPECT_EQ(size, needed);
    // The second tile has 600 - 512 = 88 columns of the image. The rows too stop at the image's 40
    // and not at the tile's 512.
    int width = tile == 0 ? 512 : 88;
    size_t at = 0;
    for (int y = 0; y < 40; ++y) {
      // Runs of one row, background first, an odd count, up to the tile's width.
      std::vector<uint16_t> row_runs;
      int sum = 0;
      // A row ends when the width is reached after a background run. A row that ends in foreground
      // thus has a closing run of 0, such as 85, 3, 0 for 88 columns, and the next row starts with
      // background again.
      while (sum < width || row_runs.size() % 2 == 0) {
        ASSERT_LT(at, size_t(size / 2)) << "tile " << tile << " row " << y;
        row_runs.push_back(runs[at]);
        sum += runs[at++];
      }
      ASSERT_EQ(sum, width) << "tile " << tile << " row " << y;
      int pixels = 0;
      Words got = row_of_runs(row_runs, int(row_runs.size()), &pixels);
      for (int x = 0; x < width; ++x) {
        int px = tile * 512 + x;
        bool want = rows[size_t(y)][size_t(px) / 16] & (0x8000u >> (px % 16));
        bool have = got[size_t(x) / 16] & (0x8000u >> (x % 16));
        ASSERT_EQ(have, want) << "tile " << tile << " row " << y << " x " << x;
      }
    }
    // Nothing may be left over: extra runs would mean rows beyond the image's height.
    EXPECT_EQ(at, size_t(size / 2));
  }
  rqx_close(f);
}

TEST(CalsTiles, KindListLongerThanTheOtherStructures) {
  TempDir dir;
  std::string path = dir.path("w.cal");
  // 118 x 2 tiles: 708 bytes of tile kinds.
  std::vector<Words> rows(600, Words(60000 / 16 + 1, 0));
  // One pixel a row, stepping right from column 33000, so the lit pixels lie past column 32767 and
  // cross from tile 64 into tile 65. A column kept in a signed 16-bit integer would go wrong here.
  for (size_t y = 0; y < rows.size(); ++y) rows[y][(33000 + y) / 16] |= uint16_t(0x8000u >> ((33000 + y) % 16));
  ASSERT_EQ(write_tiled(path, RQX_DT_CCITT4, rows, 60000), 0);
  // 236 tiles at three bytes each are 708 = 0x02C4, so the list needs a two-byte length.
  EXPECT_NE(find_bytes(read_file(path), Bytes{0xA9, 0x82, 0x02, 0xC4}), std::string::npos);
  expect_rows(path, rows, 60000);
}

TEST(CalsTiles, TilesOnAType1FileAreRefused) {
  TempDir dir;
  GFILE* f = create_image(dir.path("1.cal"), RQX_STD_CALS, 600, 600, RQX_DT_CCITT4);
  ASSERT_NE(f, nullptr);
  set_int(f, RQX_HDR_DEVICE_RESOLUTION, -300);
  GSTAT st{};
  rqx_get_stat(f, &st);
  st.tile_width = 512;
  // The tile width itself is accepted on this file. The refusal comes later, when a tile is put.
  ASSERT_EQ(rqx_set_stat(f, &st), 0);
  // A bitmap of one tile: 512 / 8 = 64 bytes a row and 512 rows.
  std::vector<unsigned char> tile(512 * 64, 0);
  EXPECT_EQ(rqx_put_tile(f, tile.data()), 1);
  EXPECT_EQ(last_status(), kFeature);
  rqx_close(f);
}

// ---- Documents built by hand ----------------------------------------------------------------

// One element: tag, definite length (short or long form), contents.
Bytes ber(unsigned char tag, const Bytes& contents) {
  Bytes out{tag};
  size_t n = contents.size();
  // The shortest form that fits is used: 100 bytes give one length byte, 200 give 81 C8, 300 give
  // 82 01 2C. Contents must stay below 65536 bytes.
  if (n >= 256) out.insert(out.end(), {0x82, uint8_t(n >> 8), uint8_t(n)});
  else if (n >= 128) out.insert(out.end(), {0x81, uint8_t(n)});
  else out.push_back(uint8_t(n));
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct HandPage {
  Bytes block;        // elements of the block after its object type
  unsigned char coding;
  Bytes attributes;   // the coding attributes
  // Given by the caller with the closing zero bytes included, so that a case can leave them out,
  // cut the bytes or put something else in their place.
  Bytes raster;       // everything after the content attributes up to the next page
};

// A Type 2 document without a text header: the profile (its content defaults as given),
// the layout root declaring `declared` pages, then the pages given. Every block carries
// comments, so that even a document without raster bytes is longer than the probe's read.
Bytes document(const Bytes& content_defaults, int declared, const std::vector<HandPage>& pages) {
  Bytes defaults = ber(0xA0, Bytes{0x80, 0x04, 0x58, 0x02, 0x07, 0x02});
  if (!content_defaults.empty()) defaults = cat({defaults, ber(0xA2, content_defaults)});
  Bytes out = ber(0xA0, ber(0xA2, ber(0xAA, defaults)));
  // The list of children depends on `declared` and not on the pages given: 3 gives "0 1 2". A test
  // can so declare a page the document does not hold.
  std::string list = "0";
  for (int i = 1; i < declared; ++i) list += " " + std::to_string(i);
  out = cat({out, ber(0xA2, cat({Bytes{0x02, 0x01, 0x00},
                                 ber(0x31, cat({Bytes{0x41, 0x01, '1'}, ber(0xA0, ber(0x12, text_bytes(list)))}))}))});
  // Each page is three layout objects, types 2, 3 and 4 for page, frame and block, followed by its
  // content. The content element 0xA3 0x80 has no length, so its end depends on the zero bytes in
  // the page's raster part.
  for (size_t i = 0; i < pages.size(); ++i) {
    const HandPage& p = pages[i];
    out = cat({out, ber(0xA2, cat({Bytes{0x02, 0x01, 0x02}, ber(0x31, ber(0x41, text_bytes("1 " + std::to_string(i))))})),
               ber(0xA2, Bytes{0x02, 0x01, 0x03}),
               ber(0xA2, cat({Bytes{0x02, 0x01, 0x04}, p.block, ber(0x88, Bytes(120, 'c'))})),
               Bytes{0xA3, 0x80},
               ber(0x31, cat({Bytes{0x86, 0x04, 0x58, 0x03, 0x07, p.coding}, ber(0xA2, p.attributes)})), p.raster});
  }
  return out;
}

// The whole elements (head and bytes) of the octet strings that follow `at`.
std::vector<Bytes> octet_strings(const Bytes& file, size_t at) {
  std::vector<Bytes> out;
  while (at + 2 <= file.size() && file[at] == 0x04) {
    // Both length forms are read: in the short form n is 0 and the byte itself is the length; in
    // the long form its low 7 bits count the length bytes that follow.
    size_t n = file[at + 1] & 0x80 ? file[at + 1] & 0x7F : 0, length = n ? 0 : file[at + 1];
    for (size_t i = 0; i < n; ++i) length = length * 256 + file[at + 2 + i];
    size_t end = at + 2 + n + length;
    out.emplace_back(file.begin() + long(at), file.begin() + long(end));
    // The next octet string starts where this one ends. The loop stops at any other tag, which in
    // a written file is the zero bytes that close the sequence.
    at = end;
  }
  return out;
}

// The two tiles of a 600 x 40 picture the module wrote, Group 4 coded.
std::vector<Bytes> picture_tiles(const TempDir& dir) {
  std::string path = dir.path("source.cal");
  EXPECT_EQ(write_tiled(path, RQX_DT_CCITT4, picture(600, 40), 600), 0);
  Bytes file = read_file(path);
  // Both tiles must be Group 4, because the documents built from them declare that one kind as a
  // default for every tile.
  EXPECT_EQ(tile_kinds(file, 2), (Bytes{6, 6}));
  size_t sequence = find_bytes(file, Bytes{0x30, 0x80}, find_bytes(file, Bytes{0xA9, 0x06}, 2048));
  EXPECT_NE(sequence, std::string::npos);
  // Without a sequence the result is empty, and the caller's check for two tiles stops the test
  // before it uses them.
  return sequence == std::string::npos ? std::vector<Bytes>{} : octet_strings(file, sequence + 2);
}

// The kind written into the document's content defaults. Pages using it carry no list of kinds, so
// the number of tiles has to be counted in the raster part.
constexpr unsigned char kDefaultKindG4 = 6;
constexpr unsigned char kCodingBitmap = 3;    // last octet of the type of coding
constexpr unsigned char kCodingTiled = 5;
const Bytes kEnd{0x00, 0x00};
const Bytes kTileSequence{0x30, 0x80};
const Bytes kWidth600{0x80, 0x02, 0x02, 0x58};
const Bytes kLines40{0x81, 0x01, 40};

// One form of the raster part. The function pointer takes lambdas without captures, and it gets
// the two tiles at run time since they first have to be written by the module.
struct DefaultKindCase {
  const char* name;
  Bytes attributes;
  // The raster part from the picture's two tiles.
  Bytes (*raster)(const std::vector<Bytes>& tiles);
  int height;           // 0: refused with 0x0C2A807E
};

class CalsDefaultTileKind : public ::testing::TestWithParam<DefaultKindCase> {};

TEST_P(CalsDefaultTileKind, TilesCountedInTheFile) {
  const DefaultKindCase& c = GetParam();
  TempDir dir;
  std::vector<Bytes> tiles = picture_tiles(dir);
  ASSERT_EQ(tiles.size(), 2u);
  Bytes file = document(Bytes{0x8E, 0x01, kDefaultKindG4}, 1,
                        {HandPage{{}, kCodingTiled, c.attributes, c.raster(tiles)}});
  std::string path = dir.path("d.cal");
  if (!c.height) {
    expect_refused(path, file, 0x0C2A807E);
    return;
  }
  write_file(path, file);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 600);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), c.height);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 512);
  std::vector<Words> want = picture(600, 40);
  // Only the first 40 lines are compared: a height of 512 comes from the tiles, and the picture
  // has no rows below 40 to compare with.
  for (int y = 0; y < 40; ++y) {
    Words line(600 / 16 + 2, 0);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << "line " << y << std::hex << " status " << last_status();
    ASSERT_TRUE(same_pixels(line, want[size_t(y)], 600)) << "line " << y;
  }
  rqx_close(f);
}

// A width of 600 takes two tiles a row. When no line count is given, two tiles make one row of 512
// lines, and three tiles fill no whole number of rows and are refused. Missing closing bytes are
// accepted when the file ends after a whole tile, but not when it ends inside one or inside a
// head.
INSTANTIATE_TEST_SUITE_P(
    Documents, CalsDefaultTileKind,
    ::testing::Values(
        DefaultKindCase{"LinesFromTheTiles", kWidth600,
                        [](const std::vector<Bytes>& t) { return cat({kTileSequence, t[0], t[1], kEnd, kEnd}); }, 512},
        DefaultKindCase{"LinesGiven", cat({kWidth600, kLines40}),
                        [](const std::vector<Bytes>& t) { return cat({kTileSequence, t[0], t[1], kEnd, kEnd}); }, 40},
        DefaultKindCase{"NoSequenceHead", kWidth600,
                        [](const std::vector<Bytes>& t) { return cat({t[0], t[1], kEnd}); }, 512},
        DefaultKindCase{"SequenceAroundEachTile", kWidth600,
                        [](const std::vector<Bytes>& t) {
                          // Each tile is wrapped in a sequence of its own with a definite length,
                          // inside the common one; the count must still be two.
                          return cat({kTileSequence, ber(0x30, t[0]), ber(0x30, t[1]), kEnd, kEnd});
                        },
                        512},
        DefaultKindCase{"TilesUpToTheEndOfTheFile", kWidth600,
                        [](const std::vector<Bytes>& t) { return cat({kTileSequence, t[0], t[1]}); }, 512},
        DefaultKindCase{"TilesNotFillingARow", kWidth600,
                        [](const std::vector<Bytes>& t) { return cat({kTileSequence, t[0], t[1], t[1], kEnd, kEnd}); },
                        0},
        DefaultKindCase{"NoTiles", kWidth600, [](const std::vector<Bytes>&) { return cat({kTileSequence, kEnd, kEnd}); },
                        0},
        DefaultKindCase{"LengthPastTheEnd", kWidth600,
                        [](const std::vector<Bytes>& t) {
                          // The last byte of the second tile is dropped while its head still
                          // claims it.
                          return cat({kTileSequence, t[0], Bytes(t[1].begin(), t[1].end() - 1)});
                        },
                        0},
        DefaultKindCase{"ForeignElement", kWidth600,
                        [](const std::vector<Bytes>& t) {
                          Bytes odd = t[1];
                          // The tag is no longer that of an octet string, so the element is not a
                          // tile although its length still fits.
                          odd[0] = 0x05;
                          return cat({kTileSequence, t[0], odd, kEnd, kEnd});
                        },
                        0},
        DefaultKindCase{"HeadCutShort", kWidth600,
                        [](const std::vector<Bytes>& t) { return cat({kTileSequence, t[0], t[1], Bytes{0x04}}); }, 0}),
    [](const ::testing::TestParamInfo<DefaultKindCase>& i) { return std::string(i.param.name); });

// An uncompressed page of the rows given, its content closed.
HandPage row_page(int width, int height, const Bytes& rows, const Bytes& block) {
  // Width and height are written as one byte each, so both must stay below 256.
  return HandPage{block, kCodingBitmap,
                  Bytes{0x80, 0x01, uint8_t(width), 0x81, 0x01, uint8_t(height)}, cat({ber(0x04, rows), kEnd})};
}

const Bytes kFirstRows{0xF0, 0x0F, 0x12, 0x34};

// Two pages; the second lies after the first one's raster content.
std::vector<HandPage> two_pages() {
  // The second page turns its pel path by 90 degrees and has a name of its own.
  return {row_page(16, 2, kFirstRows, ber(0x8E, text_bytes("first"))),
          row_page(24, 3, Bytes(9, 0xAA), cat({ber(0x8E, text_bytes("second")), ber(0xA6, ber(0xA1, {0x80, 0x01, 0x01}))}))};
}

TEST(CalsPages, FurtherPagesAreReadAndTheFirstGivesTheImage) {
  TempDir dir;
  std::string path = dir.path("p.cal");
  write_file(path, document({}, 2, two_pages()));
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  // The flag tells that the document has more pages, while the image count stays at 1.
  EXPECT_EQ(f->flags & RQX_F_MULTI_IMAGE, RQX_F_MULTI_IMAGE);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);   // only the first page can be read
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 16);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 2);
  // Each page starts from the document defaults: the second page's pel path stays its own.
  EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), 4);
  char name[128] = {};
  ASSERT_EQ(rqx_get_hdr_data(f, 673, name), 0);
  EXPECT_STREQ(name, "first");
  Words line(2, 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0) << std::hex << last_status();
  // The raster bytes F0 0F come back as the word 0xF00F: the first byte is the high half and holds
  // the leftmost pixels.
  EXPECT_EQ(line[0], 0xF00F);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 0x1234);
  rqx_close(f);
}

TEST(CalsPages, AFurtherPageThatCannotBeReadRefusesTheDocument) {
  TempDir dir;
  std::vector<HandPage> pages = two_pages();
  // A frame where the second page's block should be.
  std::vector<HandPage> wrong = pages;
  // An empty block leaves just the object type and the comment: 3 + 2 + 120 = 125 bytes, the
  // length 0x7D searched for next.
  wrong[1].block = {};
  Bytes file = document({}, 2, wrong);
  Bytes block{0xA2, 0x7D, 0x02, 0x01, 0x04};
  // The search starts at the second page's identifier "1 1", so the first page's block is left
  // alone.
  size_t at = find_bytes(file, block, find_bytes(file, Bytes{0x41, 0x03, '1', ' ', '1'}));
  ASSERT_NE(at, std::string::npos);
  file[at + 4] = 0x03;
  expect_refused(dir.path("f.cal"), file, 0x0C2A807E);
  // A document declaring a page it does not hold.
  expect_refused(dir.path("m.cal"), document({}, 3, pages), 0x0C2A807E);
  // Raster bytes of the first page reaching past the end.
  pages.resize(1);
  // The head claims 16 bytes and only 4 follow, up to the end of the file.
  pages[0].raster = cat({Bytes{0x04, 0x10}, kFirstRows});
  expect_refused(dir.path("r.cal"), document({}, 2, pages), 0x0C2A807E);
}

// ---- Samples --------------------------------------------------------------------------------

struct SampleCase {
  const char* name;
  int width, height, density;
};

class CalsSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(CalsSamples, ReadWhole) {
  const SampleCase& c = GetParam();
  std::string path = std::string(ORVANTA_TESTDATA) + "/cals/generated/" + c.name;
  FILE* probe = std::fopen(path.c_str(), "rb");
  // The samples may be absent where the tests run; the case is then skipped and not failed.
  if (!probe) GTEST_SKIP() << path << " is not there";
  std::fclose(probe);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), c.width);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), c.height);
  EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), -c.density);
  Words line(size_t(c.width) / 16 + 2, 0);
  // Only the status of each line is checked: the samples have no reference pixels here, so this
  // shows that the whole file decodes and not that the picture is right.
  for (int y = 0; y < c.height; ++y) ASSERT_EQ(rqx_get_line(f, line.data()), 0) << y;
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(Generated, CalsSamples,
                         ::testing::Values(SampleCase{"slim_g4_gdal.cal", 1000, 7200, 200},
                                           SampleCase{"testfax4_gdal.cal", 2453, 3369, 300},
                                           SampleCase{"testfax4_im.cal", 2453, 3369, 200}));

}  // namespace
