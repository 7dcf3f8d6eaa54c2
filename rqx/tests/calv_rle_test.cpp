// Run-length lines of the maker's format: lines written as runs and read back as runs and
// as pixels for every data type that takes them, the stored bytes of the run writers, the
// forms with line records, buffers that are too small, damaged data and refused calls.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;
using rqxtest::read_file;
using rqxtest::calv_file;
using rqxtest::calv_record;
using rqxtest::cat_bytes;
using rqxtest::le_words;
using rqxtest::set_int;
using Words = std::vector<uint16_t>;
using Bytes = std::vector<unsigned char>;

bool calv_rle_bilevel(int type) { return type == RQX_DT_BILEVEL_RLE || type == RQX_DT_CCITT3 || type == RQX_DT_CCITT4; }

// ---- Pixels and run forms -------------------------------------------------------------------

// A line of pixels with runs of many lengths (long ones included), 0/1 for bilevel types.
Bytes test_pixels(int type, int width, int line, unsigned mask = 0xFF) {
  Bytes p(static_cast<size_t>(width));
  uint32_t seed = uint32_t(line * 7919 + 17);
  size_t i = 0;
  while (i < p.size()) {
    seed = seed * 1103515245u + 12345u;
    size_t run = (seed >> 16) % (line % 3 == 0 ? 400 : 5) + 1;
    if (line % 4 == 3 && i == 0) run = 40000;  // longer than one pair holds
    unsigned char v = calv_rle_bilevel(type) ? uint8_t((seed >> 8) & 1) : uint8_t((seed >> 8) & mask);
    for (size_t k = 0; k < run && i < p.size(); ++k) p[i++] = v;
  }
  return p;
}

// The run form a caller hands in: bilevel runs (off first) or (value, count) pairs; runs
// are cut at 30,000 so that neighbouring pairs of one value occur too.
Words to_runs(int type, const Bytes& pixels) {
  Words out;
  int colour = 0;
  for (size_t i = 0; i < pixels.size();) {
    size_t j = i;
    while (j < pixels.size() && pixels[j] == pixels[i] && j - i < 30000) ++j;
    if (calv_rle_bilevel(type)) {
      if (pixels[i] != colour) out.push_back(0), colour ^= 1;
      out.push_back(uint16_t(j - i));
      colour ^= 1;
    } else {
      out.push_back(pixels[i]);
      out.push_back(uint16_t(j - i));
    }
    i = j;
  }
  return out;
}

// Pixels of a delivered run form (after the head with line records). Fails the test for a
// form that does not cover the width exactly.
Bytes expand(int type, const Words& runs, int width, size_t skip = 0) {
  Bytes p;
  if (calv_rle_bilevel(type)) {
    EXPECT_EQ((runs.size() - skip) % 2, 1u) << "a bilevel line ends with an off run";
    for (size_t i = skip; i < runs.size(); ++i) p.insert(p.end(), runs[i], uint8_t((i - skip) & 1));
  } else {
    for (size_t i = skip; i + 1 < runs.size(); i += 2) p.insert(p.end(), runs[i + 1], uint8_t(runs[i]));
  }
  EXPECT_EQ(p.size(), size_t(width));
  return p;
}

Bytes pack_bits(const Bytes& pixels) {
  Bytes packed((pixels.size() + 15) / 16 * 2, 0);
  uint16_t* w = reinterpret_cast<uint16_t*>(packed.data());
  for (size_t x = 0; x < pixels.size(); ++x)
    if (pixels[x]) w[x / 16] |= uint16_t(0x8000u >> (x % 16));
  return packed;
}

// ---- Files ---------------------------------------------------------------------------------

GFILE* new_image(const std::string& path, int type, int width, int height, bool records, int bits = 0) {
  GFILE* f = rqx_open_w(path.c_str());
  EXPECT_NE(f, nullptr);
  if (!f) return nullptr;
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  set_int(f, RQX_HDR_DATA_TYPE, type);
  if (bits) set_int(f, RQX_HDR_BITS, bits);
  if (records) set_int(f, RQX_HDR_LINE_RECORDS, 1);
  return f;
}

int put_runs(GFILE* f, Words runs) { return rqx_put_rle_line(f, runs.data(), int(runs.size() * 2)); }

// Reads one run-length line; the size comes back in *size.
int get_runs(GFILE* f, Words* out, int room, int* size) {
  out->assign(size_t(room) / 2 + 1, 0xEEEE);
  *size = room;
  int r = rqx_get_rle_line(f, out->data(), size);
  if (r == 0) out->resize(size_t(*size) / 2);
  return r;
}

// Reads one run-length line, which must fail with status; closes the file.
void expect_line_refused(GFILE* f, int32_t status) {
  Words runs;
  int size = 0;
  EXPECT_EQ(get_runs(f, &runs, 1024, &size), 1);
  EXPECT_EQ(last_status(), status);
  rqx_close(f);
}

GFILE* calv_rle_open_bytes(TempDir& dir, const Bytes& bytes) {
  std::string path = dir.path("in.calv");
  rqxtest::write_file(path, bytes);
  return rqx_open_r(path.c_str());
}

// The data after the header of a file written through the library.
Bytes stored_data(const std::string& path) {
  Bytes bytes = read_file(path);
  EXPECT_GE(bytes.size(), 1024u);
  return Bytes(bytes.begin() + 1024, bytes.end());
}

// ---- Round trips ---------------------------------------------------------------------------

struct Trip {
  int type;
  bool records;
  int width;
  int bits;  // type 26's bits per sample (0: the default)
};

std::string trip_name(const ::testing::TestParamInfo<Trip>& info) {
  const Trip& t = info.param;
  return "Type" + std::to_string(t.type) + (t.records ? "Records" : "") + "Width" + std::to_string(t.width) +
         (t.bits ? "Bits" + std::to_string(t.bits) : "");
}

class CalvRleRoundTrip : public ::testing::TestWithParam<Trip> {};

// Runs written with put-rle-line come back equal as runs (same pixels) and as pixels,
// line after line, so that a writer or reader that loses its place in the file shows.
TEST_P(CalvRleRoundTrip, RunsWrittenReadBackAsRunsAndPixels) {
  const Trip t = GetParam();
  TempDir dir;
  std::string path = dir.path("rle.calv");
  const int height = 8;
  const unsigned mask = t.bits ? (1u << t.bits) - 1 : 0xFF;
  auto pixels = [&](int y) { return test_pixels(t.type, t.width, y, mask); };
  GFILE* w = new_image(path, t.type, t.width, height, t.records, t.bits);
  ASSERT_NE(w, nullptr);
  for (int y = 0; y < height; ++y)
    ASSERT_EQ(put_runs(w, to_runs(t.type, pixels(y))), 0)
        << "line " << y << std::hex << " status " << last_status();
  rqx_close(w);
  ASSERT_EQ(last_status(), 0);

  // Type 26's bits per sample are not stored in the file: the program sets them.
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  if (t.bits) f->bits = t.bits;
  int32_t records = 0;
  rqx_get_hdr_data(f, RQX_HDR_LINE_RECORDS, &records);
  size_t head = records ? 4 : 0;
  for (int y = 0; y < height; ++y) {
    Words runs;
    int size = 0;
    ASSERT_EQ(get_runs(f, &runs, t.width * 8 + 64, &size), 0) << "line " << y << std::hex << " " << last_status();
    ASSERT_EQ(expand(t.type, runs, t.width, head), pixels(y)) << "line " << y;
    if (head) {
      EXPECT_EQ(runs[0], 0x5900);
      EXPECT_EQ(runs[3], 0);
    }
  }
  rqx_close(f);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  if (t.bits) f->bits = t.bits;
  for (int y = 0; y < height; ++y) {
    Bytes want = pixels(y);
    if (calv_rle_bilevel(t.type)) want = pack_bits(want);
    // The fax line readers leave the bits past the width as they find them.
    bool fax = t.type == RQX_DT_CCITT3 || t.type == RQX_DT_CCITT4;
    Bytes got(want.size(), fax ? 0 : 0xA5);
    ASSERT_EQ(rqx_get_line(f, got.data()), 0) << "line " << y << std::hex << " " << last_status();
    ASSERT_EQ(got, want) << "line " << y;
  }
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(
    Types, CalvRleRoundTrip,
    ::testing::Values(Trip{2, false, 1237, 0}, Trip{9, false, 1237, 0}, Trip{9, true, 1237, 0},
                      Trip{10, true, 1237, 0}, Trip{26, false, 1237, 0}, Trip{26, true, 1237, 0},
                      Trip{26, false, 1237, 4}, Trip{29, false, 1237, 0}, Trip{23, false, 1237, 0},
                      Trip{24, false, 1237, 0},
                      // Lines longer than one line record holds, and runs past 32,767 pixels.
                      Trip{9, true, 70001, 0}, Trip{10, true, 70001, 0}, Trip{26, true, 70001, 2}),
    trip_name);

// Lines written as pixels read back as runs of the same pixels, for the types whose
// run-length form the writers of pixel lines make too.
TEST(CalvRle, PixelLinesReadBackAsRuns) {
  struct Case {
    int type;
    bool records;
  };
  for (Case c : {Case{2, false}, Case{2, true}, Case{9, false}, Case{9, true}, Case{10, true}, Case{26, false},
                 Case{26, true}, Case{29, false}}) {
    SCOPED_TRACE(std::to_string(c.type) + (c.records ? " with records" : ""));
    TempDir dir;
    std::string path = dir.path("px.calv");
    const int width = 333, height = 5;
    GFILE* w = new_image(path, c.type, width, height, c.records);
    ASSERT_NE(w, nullptr);
    for (int y = 0; y < height; ++y) {
      Bytes line = test_pixels(c.type, width, y);
      if (calv_rle_bilevel(c.type)) line = pack_bits(line);
      ASSERT_EQ(rqx_put_line(w, line.data()), 0);
    }
    rqx_close(w);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    size_t head = (c.records || c.type == 10) ? 4 : 0;
    for (int y = 0; y < height; ++y) {
      Words runs;
      int size = 0;
      ASSERT_EQ(get_runs(f, &runs, width * 4 + 8, &size), 0) << "line " << y << std::hex << " " << last_status();
      EXPECT_EQ(expand(c.type, runs, width, head), test_pixels(c.type, width, y)) << "line " << y;
    }
    rqx_close(f);
  }
}

// Colour groups: band 0, band 1, band 2 and the count of each stored group.
TEST(CalvRle, ColourGroupsComeBandZeroFirst) {
  TempDir dir;
  // Stored: (band 2, band 1, band 0, count) groups covering 5 pixels.
  GFILE* f = calv_rle_open_bytes(dir, calv_file(25, 5, 1, false, {30, 20, 10, 2, 3, 2, 1, 7}));
  ASSERT_NE(f, nullptr);
  Words runs;
  int size = 0;
  ASSERT_EQ(get_runs(f, &runs, 5 * 16, &size), 0) << std::hex << last_status();
  EXPECT_EQ(runs, (Words{10, 20, 30, 2, 1, 2, 3, 3})) << "the last count cut to the width";
  EXPECT_EQ(size, 16);
  rqx_close(f);
}

// ---- Stored bytes of the writers --------------------------------------------------------------

struct Stored {
  const char* name;
  int type;
  bool records;
  int width;
  Words runs;
  Bytes stored;
};

class CalvRleStored : public ::testing::TestWithParam<Stored> {};

TEST_P(CalvRleStored, WritesTheBytesOfTheEncoding) {
  const Stored& c = GetParam();
  TempDir dir;
  std::string path = dir.path("one.calv");
  GFILE* f = new_image(path, c.type, c.width, 1, c.records);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(put_runs(f, c.runs), 0) << std::hex << last_status();
  rqx_close(f);
  EXPECT_EQ(stored_data(path), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, CalvRleStored,
    ::testing::Values(
        Stored{"Bilevel_EvenRunsGetAClosingOffRun", 9, false, 8, {3, 5}, le_words({3, 5, 0})},
        Stored{"Bilevel_OddRunsAsGiven", 9, false, 10, {3, 5, 2}, le_words({3, 5, 2})},
        Stored{"Bilevel_RecordOfEvenRuns", 9, true, 8, {3, 5}, le_words({0x5900, 5, 1, 0, 3, 5, 0})},
        Stored{"Bilevel_RecordOfOddRuns", 9, true, 10, {3, 5, 2}, le_words({0x5900, 5, 1, 0, 3, 5, 2})},
        Stored{"ByteRuns_LongRepeat", 29, false, 300, {7, 300}, {0x80, 7, 0x80, 7, 0xD4, 7}},
        Stored{"ByteRuns_SinglesAsOneLiteral", 29, false, 3, {1, 1, 2, 1, 3, 1}, {0x03, 1, 2, 3}},
        Stored{"ByteRuns_Mixed", 29, false, 6, {4, 4, 1, 1, 9, 1}, {0xFC, 4, 0x02, 1, 9}},
        Stored{"Bytes_Expanded", 2, false, 5, {7, 3, 9, 2}, {7, 7, 7, 9, 9}},
        Stored{"Pairs_InARecord", 10, true, 5, {7, 3, 9, 2}, le_words({0x5900, 6, 1, 0, 7, 3, 9, 2})},
        Stored{"Packed_OneWordPerRun", 26, false, 300, {7, 200, 5, 100}, le_words({0xC807, 0x6405})}),
    [](const auto& info) { return std::string(info.param.name); });

// Type 26 with few bits: a count above the field's limit takes a second word.
TEST(CalvRle, PackedRunsTooLongForTheirFieldTakeASecondWord) {
  TempDir dir;
  std::string path = dir.path("p.calv");
  GFILE* f = new_image(path, 26, 5100, 1, false, 4);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(put_runs(f, {3, 5000, 3, 100}), 0) << std::hex << last_status();
  rqx_close(f);
  EXPECT_EQ(stored_data(path), le_words({3, 5000, 0x0643}));
}

// ---- Reading: edge cases of the stored forms ----------------------------------------------------

TEST(CalvRle, BilevelLineGetsItsClosingOffRun) {
  TempDir dir;
  std::string path = dir.path("b.calv");
  GFILE* w = new_image(path, 9, 100, 2, false);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(put_runs(w, {10, 90}), 0);
  ASSERT_EQ(put_runs(w, {100}), 0);
  rqx_close(w);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  Words runs;
  int size = 0;
  ASSERT_EQ(get_runs(f, &runs, 64, &size), 0);
  EXPECT_EQ(runs, (Words{10, 90, 0}));
  EXPECT_EQ(size, 6);
  ASSERT_EQ(get_runs(f, &runs, 64, &size), 0) << "the closing run is not taken for the next line";
  EXPECT_EQ(runs, (Words{100}));
  rqx_close(f);
}

// A file whose even-run lines lack the closing zero run: the next line's first run stays.
TEST(CalvRle, MissingClosingRunIsNotTakenFromTheNextLine) {
  TempDir dir;
  GFILE* f = calv_rle_open_bytes(dir, calv_file(9, 10, 2, false, le_words({4, 6, 10})));
  ASSERT_NE(f, nullptr);
  Words runs;
  int size = 0;
  ASSERT_EQ(get_runs(f, &runs, 64, &size), 0);
  EXPECT_EQ(runs, (Words{4, 6, 0}));
  ASSERT_EQ(get_runs(f, &runs, 64, &size), 0);
  EXPECT_EQ(runs, (Words{10}));
  rqx_close(f);
}

// Room too small: the size needed comes back, the line stays unread, and a second call
// with that size delivers it; the next line follows.
TEST(CalvRle, RoomTooSmallReportsTheSizeAndTheRetrySucceeds) {
  struct Case {
    int type;
    bool records;
    int first_room;
    int needed;  // 0: whatever is reported must do
  };
  const int width = 50;
  for (Case c : {Case{2, false, 100, 200}, Case{2, true, 100, 208}, Case{9, false, 2, 0}, Case{9, true, 8, 0},
                 Case{10, true, 8, 0}, Case{26, false, 4, 0}, Case{29, false, 199, 200}}) {
    SCOPED_TRACE(std::to_string(c.type) + (c.records ? " with records" : ""));
    TempDir dir;
    std::string path = dir.path("r.calv");
    GFILE* w = new_image(path, c.type, width, 2, c.records);
    ASSERT_NE(w, nullptr);
    for (int y = 0; y < 2; ++y) {
      Bytes line = test_pixels(c.type, width, y + 1);
      if (calv_rle_bilevel(c.type)) line = pack_bits(line);
      ASSERT_EQ(rqx_put_line(w, line.data()), 0);
    }
    rqx_close(w);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    size_t head = (c.records || c.type == 10) ? 4 : 0;
    Words runs;
    int size = 0;
    ASSERT_EQ(get_runs(f, &runs, c.first_room, &size), 1);
    EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
    if (c.needed) {
      EXPECT_EQ(size, c.needed);
    }
    EXPECT_GT(size, c.first_room);
    EXPECT_EQ(rqx_tell(f), 0);
    ASSERT_EQ(get_runs(f, &runs, size, &size), 0) << std::hex << last_status();
    EXPECT_EQ(expand(c.type, runs, width, head), test_pixels(c.type, width, 1));
    ASSERT_EQ(get_runs(f, &runs, 1024, &size), 0);
    EXPECT_EQ(expand(c.type, runs, width, head), test_pixels(c.type, width, 2));
    rqx_close(f);
  }
}

// Line records: a line without a record, a line of two records with a gap, a record that
// starts inside the line, and a pad byte, all delivered as runs over the whole width.
TEST(CalvRle, LineRecordFormsCoverTheWholeLine) {
  struct Case {
    const char* name;
    int type;
    int width;
    Bytes data;
    std::vector<Words> lines;
  };
  const std::vector<Case> cases = {
      {"pairs", 10, 10,
       cat_bytes({calv_record(1, 0, le_words({5, 4, 6, 6})), calv_record(3, 2, le_words({7, 3})), calv_record(3, 5, le_words({8, 2}))}),
       {{0x5900, 4, 0, 0, 5, 4, 6, 6}, {0x5900, 3, 1, 0, 0, 10}, {0x5900, 4, 2, 0, 0, 2, 7, 3, 8, 2, 0, 3}}},
      {"bilevel", 9, 12,
       cat_bytes({calv_record(1, 0, le_words({2, 3, 1})), calv_record(1, 8, le_words({1, 1, 0})), calv_record(3, 0, le_words({12}))}),
       {{0x5900, 7, 1, 0, 2, 3, 4, 1, 2}, {0x5900, 3, 1, 0, 12}, {0x5900, 3, 3, 0, 12}}},
      {"bytes with a pad byte", 2, 5, cat_bytes({calv_record(2, 2, {4, 4, 6})}),
       {{0x5900, 3, 0, 0, 0, 5}, {0x5900, 2, 1, 0, 0, 2, 4, 2, 6, 1}, {0x5900, 3, 2, 0, 0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GFILE* f = calv_rle_open_bytes(dir, calv_file(c.type, c.width, int(c.lines.size()), true, c.data));
    ASSERT_NE(f, nullptr);
    for (size_t y = 0; y < c.lines.size(); ++y) {
      Words runs;
      int size = 0;
      ASSERT_EQ(get_runs(f, &runs, 256, &size), 0) << "line " << y << std::hex << " " << last_status();
      EXPECT_EQ(runs, c.lines[y]) << "line " << y;
      EXPECT_EQ(size, int(c.lines[y].size() * 2));
    }
    rqx_close(f);
  }
}

// Damaged data give a read failure, never a line that passes the width or a read past
// the data.
TEST(CalvRle, DamagedLinesFailWithAReadStatus) {
  struct Case {
    const char* name;
    int type;
    bool records;
    Bytes data;
  };
  const std::vector<Case> cases = {
      {"bilevel runs past the width", 9, false, le_words({6, 6, 0})},
      {"bilevel data end early", 9, false, le_words({3})},
      {"packed runs past the width", 26, false, le_words({0x0B01})},
      {"byte-run literal past the width", 29, false, {0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"byte-run repeat past the width", 29, false, {0xF0, 1}},
      {"byte runs end early", 29, false, {0x02, 1, 2}},
      {"colour groups end early", 25, false, {1, 2, 3, 4}},
      {"bytes end early", 2, false, {1, 2, 3}},
      {"pairs past the width in a record", 10, true, calv_record(1, 0, le_words({1, 20}))},
      {"record cut short by the file end", 10, true, le_words({0x5900, 4, 1, 0, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GFILE* f = calv_rle_open_bytes(dir, calv_file(c.type, 10, 1, c.records, c.data));
    ASSERT_NE(f, nullptr);
    expect_line_refused(f, RQX_READ_FAILED);
  }
}

// ---- Refused calls -------------------------------------------------------------------------------

TEST(CalvRle, TypesWithoutARunFormAreRefusedWithAStatus) {
  for (int type : {1, 3, 27, 28, 67, 69}) {
    SCOPED_TRACE(type);
    TempDir dir;
    std::string path = dir.path("t.calv");
    GFILE* w = new_image(path, type, 16, 1, false);
    ASSERT_NE(w, nullptr);
    Bytes zeros(16 * 16, 0);
    void* planes[4] = {zeros.data(), zeros.data(), zeros.data(), zeros.data()};
    ASSERT_EQ(rqx_put_multiband_line(w, type == 67 || type == 69 ? 4 : type >= 27 ? 3 : 1, planes), 0);
    rqx_close(w);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    expect_line_refused(f, 0x0C2A8146);
  }
}

TEST(CalvRle, NoRunLinesWhileResampling) {
  TempDir dir;
  std::string path = dir.path("s.calv");
  GFILE* w = new_image(path, 2, 16, 4, false);
  ASSERT_NE(w, nullptr);
  for (int y = 0; y < 4; ++y) ASSERT_EQ(put_runs(w, {1, 16}), 0);
  rqx_close(w);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_squetch_line(f, 8, 2), 0);
  expect_line_refused(f, RQX_UNSUPPORTED);
}

// Runs that do not cover the width, or that need more words than the byte count gives,
// are refused and nothing is written.
TEST(CalvRle, RunsThatMissTheWidthAreRefused) {
  struct Case {
    const char* name;
    int type;
    bool records;
    Words runs;
    int bytes;  // -1: all the runs
  };
  const std::vector<Case> cases = {
      {"bilevel short", 9, false, {3, 4}, -1},
      {"bilevel long", 9, false, {3, 4, 5}, -1},
      {"bilevel past the bytes given", 9, true, {3, 7}, 2},
      {"pairs short", 10, true, {1, 9}, -1},
      {"pairs past the bytes given", 10, true, {1, 5, 2, 5}, 6},
      {"bytes long", 2, false, {1, 11}, -1},
      {"packed short", 26, false, {1, 3}, -1},
      {"byte runs past the bytes given", 29, false, {1, 5, 2, 5}, 4},
      {"no bytes", 29, false, {1, 10}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path("w.calv");
    GFILE* f = new_image(path, c.type, 10, 2, c.records);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rqx_write_header(f), 0);
    Words runs = c.runs;
    runs.resize(runs.size() + 8, 1);  // words past the count given are never read
    int bytes = c.bytes < 0 ? int(c.runs.size() * 2) : c.bytes;
    EXPECT_EQ(rqx_put_rle_line(f, runs.data(), bytes), 1);
    EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
    rqx_close(f);
    // Nothing of the refused line is stored: the close completes the file with the one
    // blank row after it, as long as that of a file of one line closed before it.
    std::string blank = dir.path("blank.calv");
    GFILE* b = new_image(blank, c.type, 10, 1, c.records);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(rqx_write_header(b), 0);
    rqx_close(b);
    EXPECT_EQ(stored_data(path).size(), stored_data(blank).size());
  }
}

TEST(CalvRle, RunLinesOfTypesWithoutARunWriterAreRefused) {
  struct Case {
    int type;
    bool records;
  };
  for (Case c : {Case{1, false}, Case{3, false}, Case{25, false}, Case{27, false}, Case{28, false}, Case{2, true},
                 Case{29, true}}) {
    SCOPED_TRACE(c.type);
    TempDir dir;
    std::string path = dir.path("w.calv");
    GFILE* f = new_image(path, c.type, 10, 1, c.records);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(put_runs(f, {0, 10}), 1);
    EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
    rqx_close(f);
  }
}

TEST(CalvRle, WritingPastTheLastLineOrOnAReadOnlyFileFails) {
  TempDir dir;
  std::string path = dir.path("w.calv");
  GFILE* f = new_image(path, 9, 10, 1, false);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(put_runs(f, {10}), 0);
  EXPECT_EQ(put_runs(f, {10}), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(put_runs(f, {10}), 1);
  EXPECT_EQ(last_status(), RQX_NEED_WRITE);
  rqx_close(f);
}

// ---- Tiled images ------------------------------------------------------------------------------

GFILE* new_tiled(const std::string& path, int type, int width, int height, int tile, bool records) {
  GFILE* f = new_image(path, type, width, height, records);
  if (f) {
    EXPECT_EQ(set_int(f, RQX_HDR_TILE_SIZE, tile), 0);
  }
  return f;
}

// The lines of a run-length tile, each as pixels (m wide); line record heads of bilevel
// lines are stepped over.
std::vector<Bytes> tile_lines(int type, const Words& runs, int m, int h, bool heads) {
  std::vector<Bytes> lines;
  size_t p = 0;
  for (int y = 0; y < h; ++y) {
    if (heads) p += 4;
    Bytes px;
    size_t n = 0;
    while (px.size() < size_t(m) && p < runs.size()) {
      if (calv_rle_bilevel(type)) {
        px.insert(px.end(), runs[p++], uint8_t(n++ & 1));
      } else {
        px.insert(px.end(), runs[p + 1], uint8_t(runs[p]));
        p += 2;
      }
    }
    if (calv_rle_bilevel(type) && n % 2 == 0) {
      EXPECT_LT(p, runs.size());
      EXPECT_EQ(runs[p], 0) << "closing off run";
      ++p;
    }
    lines.push_back(px);
  }
  EXPECT_EQ(p, runs.size()) << "words after the tile's last line";
  return lines;
}

struct TiledCase {
  int type;
  bool records;
  int width, height, tile;
};

class CalvRleTiled : public ::testing::TestWithParam<TiledCase> {};

// A tiled image written line by line reads back as run-length lines joined across the
// tile columns (edge tiles included), and tile by tile as run-length tiles.
TEST_P(CalvRleTiled, LinesAndTilesReadBackAsRuns) {
  const TiledCase c = GetParam();
  TempDir dir;
  std::string path = dir.path("tiled.calv");
  GFILE* w = new_tiled(path, c.type, c.width, c.height, c.tile, c.records);
  ASSERT_NE(w, nullptr);
  for (int y = 0; y < c.height; ++y) {
    Bytes line = test_pixels(c.type, c.width, y);
    if (calv_rle_bilevel(c.type)) line = pack_bits(line);
    ASSERT_EQ(rqx_put_line(w, line.data()), 0) << "line " << y << std::hex << " " << last_status();
  }
  rqx_close(w);
  ASSERT_EQ(last_status(), 0);

  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  bool heads = calv_rle_bilevel(c.type) && c.records;
  for (int y = 0; y < c.height; ++y) {
    Words runs;
    int size = 0;
    ASSERT_EQ(get_runs(f, &runs, c.width * 4 + 16, &size), 0) << "line " << y << std::hex << " " << last_status();
    ASSERT_EQ(expand(c.type, runs, c.width, heads ? 4 : 0), test_pixels(c.type, c.width, y)) << "line " << y;
    // Runs are joined at tile borders: no empty run inside a bilevel line, no two pairs of
    // one value that would fit one pair.
    for (size_t i = (heads ? 4 : 0) + 1; calv_rle_bilevel(c.type) && i + 1 < runs.size(); ++i) EXPECT_NE(runs[i], 0);
    for (size_t i = 2; !calv_rle_bilevel(c.type) && i + 1 < runs.size(); i += 2)
      EXPECT_FALSE(runs[i] == runs[i - 2] && runs[i + 1] + runs[i - 1] < 0x8000) << "line " << y << " pair " << i / 2;
  }
  rqx_close(f);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  int across = (c.width + c.tile - 1) / c.tile, down = (c.height + c.tile - 1) / c.tile;
  for (int t = 0; t < across * down; ++t) {
    int x0 = t % across * c.tile, y0 = t / across * c.tile;
    int m = std::min(c.tile, c.width - x0), h = std::min(c.tile, c.height - y0);
    Words runs(size_t(c.tile) * c.tile * 2 + 64);
    int size = int(runs.size() * 2);
    int32_t solid = 5;
    ASSERT_EQ(rqx_get_rle_tile(f, runs.data(), &size, &solid), 0) << "tile " << t << std::hex << " " << last_status();
    EXPECT_EQ(solid, -1);
    runs.resize(size_t(size) / 2);
    std::vector<Bytes> lines = tile_lines(c.type, runs, m, h, heads);
    for (int y = 0; y < h; ++y) {
      Bytes want = test_pixels(c.type, c.width, y0 + y);
      ASSERT_EQ(lines[size_t(y)], Bytes(want.begin() + x0, want.begin() + x0 + m)) << "tile " << t << " line " << y;
    }
  }
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(
    Types, CalvRleTiled,
    ::testing::Values(TiledCase{9, false, 200, 150, 64}, TiledCase{9, true, 200, 150, 64},
                      TiledCase{2, false, 200, 70, 64}, TiledCase{10, false, 200, 70, 64},
                      TiledCase{26, false, 200, 70, 64}, TiledCase{29, false, 200, 70, 64}),
    [](const auto& info) {
      return "Type" + std::to_string(info.param.type) + (info.param.records ? "Records" : "");
    });

// Runs that meet at a tile border become one run or pair.
TEST(CalvRleTiles, RunsMeetingAtTileBordersAreJoined) {
  struct Case {
    const char* name;
    int type;
    int width, tile, value;
    Words line;
  };
  const std::vector<Case> cases = {
      {"bilevel all off", 9, 128, 64, 0, {128}},
      {"bilevel all on", 9, 128, 64, 1, {0, 128, 0}},
      {"pairs below 0x8000", 10, 128, 64, 5, {5, 128}},
      {"pairs of 0x8000 and more", 10, 32768, 4096, 5, {5, 28672, 5, 4096}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path("j.calv");
    GFILE* w = new_tiled(path, c.type, c.width, 1, c.tile, false);
    ASSERT_NE(w, nullptr);
    Bytes line(size_t(c.width), uint8_t(c.value));
    if (calv_rle_bilevel(c.type)) line = pack_bits(line);
    ASSERT_EQ(rqx_put_line(w, line.data()), 0) << std::hex << last_status();
    rqx_close(w);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    Words runs;
    int size = 0;
    ASSERT_EQ(get_runs(f, &runs, 64, &size), 0) << std::hex << last_status();
    EXPECT_EQ(runs, c.line);
    rqx_close(f);
  }
}

// Solid tiles: with the solid pointer only the value; without it their lines.
TEST(CalvRleTiles, SolidTilesGiveTheirValueOrTheirLines) {
  struct Case {
    int type, value;
    Words line;  // each of the 64 lines
  };
  for (const Case& c : {Case{10, 7, {7, 64}}, Case{9, 1, {0, 64, 0}}, Case{9, 0, {64}}, Case{2, 9, {9, 64}}}) {
    SCOPED_TRACE(c.type);
    TempDir dir;
    std::string path = dir.path("solid.calv");
    GFILE* w = new_tiled(path, c.type, 128, 64, 64, false);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(rqx_put_solid_tile(w, c.value), 0) << std::hex << last_status();
    ASSERT_EQ(rqx_put_solid_tile(w, c.value), 0);
    rqx_close(w);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    Words runs(4096);
    int size = int(runs.size() * 2);
    int32_t solid = -5;
    ASSERT_EQ(rqx_get_rle_tile(f, runs.data(), &size, &solid), 0) << std::hex << last_status();
    EXPECT_EQ(solid, c.value);
    EXPECT_EQ(size, 0);
    size = int(runs.size() * 2);
    ASSERT_EQ(rqx_get_rle_tile(f, runs.data(), &size, nullptr), 0) << std::hex << last_status();
    runs.resize(size_t(size) / 2);
    Words want;
    for (int y = 0; y < 64; ++y) want.insert(want.end(), c.line.begin(), c.line.end());
    EXPECT_EQ(runs, want);
    // Through the line call, both tiles joined.
    ASSERT_EQ(rqx_seek(f, 3), 0);
    ASSERT_EQ(get_runs(f, &runs, 64, &size), 0) << std::hex << last_status();
    Words joined = c.line;
    if (calv_rle_bilevel(c.type)) joined[joined.size() == 1 ? 0 : 1] = 128;
    else joined[1] = 128;
    EXPECT_EQ(runs, joined);
    rqx_close(f);
  }
}

// A run-length tile that does not fit: the size needed, the tile stays current, and the
// retry with that size delivers it.
TEST(CalvRleTiles, TileRoomTooSmallReportsTheSize) {
  TempDir dir;
  std::string path = dir.path("room.calv");
  GFILE* w = new_tiled(path, 9, 64, 64, 64, false);
  ASSERT_NE(w, nullptr);
  for (int y = 0; y < 64; ++y) {
    Bytes line = pack_bits(test_pixels(9, 64, y + 1));
    ASSERT_EQ(rqx_put_line(w, line.data()), 0);
  }
  rqx_close(w);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  Words runs(16);
  int size = 32;
  ASSERT_EQ(rqx_get_rle_tile(f, runs.data(), &size, nullptr), 1);
  EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
  EXPECT_GT(size, 32);
  EXPECT_EQ(rqx_tell(f), 0);
  runs.assign(size_t(size) / 2, 0);
  ASSERT_EQ(rqx_get_rle_tile(f, runs.data(), &size, nullptr), 0) << std::hex << last_status();
  std::vector<Bytes> lines = tile_lines(9, runs, 64, 64, false);
  for (int y = 0; y < 64; ++y) EXPECT_EQ(lines[size_t(y)], test_pixels(9, 64, y + 1)) << y;
  EXPECT_EQ(rqx_tell(f), 1);
  rqx_close(f);
}

// Writes the tiles of a 2 x 2 tiled image of test pixels as runs through the CALV
// putrletile slot (no public call reaches it).
void write_run_tiles(GFILE* w, int type, int width, int height, int tile) {
  ASSERT_EQ(rqx_write_header(w), 0);
  for (int t = 0; t < 4; ++t) {
    int x0 = t % 2 * tile, y0 = t / 2 * tile;
    int m = std::min(tile, width - x0), h = std::min(tile, height - y0);
    Words runs;
    for (int y = 0; y < h; ++y) {
      Bytes px = test_pixels(type, width, y0 + y);
      Words line = to_runs(type, Bytes(px.begin() + x0, px.begin() + x0 + m));
      runs.insert(runs.end(), line.begin(), line.end());
    }
    int32_t size = int32_t(runs.size() * 2);
    void* planes[2] = {runs.data(), &size};
    w->status = 0;
    ASSERT_EQ(w->putrletile(w, 1, planes), m * h) << "tile " << t << std::hex << " " << w->status;
    EXPECT_EQ(rqx_tell(w), t + 1);
  }
}

// Tiles written as runs through the CALV putrletile slot read back as pixels.
TEST(CalvRleTiles, RunTilesWrittenReadBackAsPixels) {
  for (int type : {2, 9, 10, 26, 29}) {
    SCOPED_TRACE(type);
    TempDir dir;
    std::string path = dir.path("put.calv");
    const int width = 100, height = 70, tile = 64;
    GFILE* w = new_tiled(path, type, width, height, tile, type == 9);
    ASSERT_NE(w, nullptr);
    write_run_tiles(w, type, width, height, tile);
    rqx_close(w);
    ASSERT_EQ(last_status(), 0);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < height; ++y) {
      Bytes want = test_pixels(type, width, y);
      if (calv_rle_bilevel(type)) want = pack_bits(want);
      Bytes got(want.size(), 0xA5);
      ASSERT_EQ(rqx_get_line(f, got.data()), 0) << "line " << y << std::hex << " " << last_status();
      ASSERT_EQ(got, want) << "line " << y;
    }
    rqx_close(f);
  }
}

TEST(CalvRleTiles, RunLinesAreNotWrittenToATiledFile) {
  TempDir dir;
  std::string path = dir.path("t.calv");
  GFILE* f = new_tiled(path, 9, 64, 64, 64, false);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(put_runs(f, {64}), 1);
  EXPECT_EQ(last_status(), RQX_TILED);
  rqx_close(f);
}

// ---- Fax-coded images ----------------------------------------------------------------------------

// A Group 4 image of one line is coded and ended on that line.
TEST(CalvRleFax, OneLineImageIsWrittenOnItsLine) {
  TempDir dir;
  std::string path = dir.path("g4.calv");
  GFILE* w = new_image(path, 24, 40, 1, false);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(put_runs(w, {5, 10, 25}), 0) << std::hex << last_status();
  rqx_close(w);
  EXPECT_GT(read_file(path).size(), 1024u);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  Words runs;
  int size = 0;
  ASSERT_EQ(get_runs(f, &runs, 64, &size), 0) << std::hex << last_status();
  EXPECT_EQ(runs, (Words{5, 10, 25}));
  rqx_close(f);
}

// Strips of a Group 4 image: the stored lines of each restart strip into the caller's
// buffer; only type 24 has them.
TEST(CalvRleFax, StripsOfGroup4Images) {
  TempDir dir;
  const int width = 300, height = 10;
  std::string path = dir.path("strips.calv");
  GFILE* w = new_image(path, 24, width, height, false);
  ASSERT_NE(w, nullptr);
  for (int y = 0; y < height; ++y) ASSERT_EQ(put_runs(w, to_runs(24, test_pixels(24, width, y))), 0);
  rqx_close(w);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_CCITT_STRIP_LINES, 4), 0) << std::hex << last_status();
  // Too small: the size needed comes back and the strip stays current.
  Words runs(4);
  int size = 8;
  ASSERT_EQ(rqx_get_rle_strip(f, runs.data(), &size), 1);
  EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
  EXPECT_GT(size, 8);
  EXPECT_EQ(rqx_tell(f), 0);
  for (int strip = 0; strip < 3; ++strip) {
    SCOPED_TRACE(strip);
    runs.assign(4096, 0xEEEE);
    size = int(runs.size() * 2);
    ASSERT_EQ(rqx_get_rle_strip(f, runs.data(), &size), 0) << std::hex << last_status();
    EXPECT_EQ(rqx_tell(f), strip + 1);
    runs.resize(size_t(size) / 2);
    int lines = std::min(4, height - strip * 4);
    std::vector<Bytes> got = tile_lines(24, runs, width, lines, false);
    for (int y = 0; y < lines; ++y) EXPECT_EQ(got[size_t(y)], test_pixels(24, width, strip * 4 + y)) << y;
  }
  runs.assign(4096, 0);
  size = int(runs.size() * 2);
  EXPECT_EQ(rqx_get_rle_strip(f, runs.data(), &size), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  // Lines read afterwards still come from the file's own run store (with strips, seek
  // takes a strip number as the current line).
  ASSERT_EQ(rqx_seek(f, 1), 0);
  Words line;
  ASSERT_EQ(get_runs(f, &line, 4096, &size), 0) << std::hex << last_status();
  EXPECT_EQ(expand(24, line, width), test_pixels(24, width, 1));
  rqx_close(f);

  std::string g3 = dir.path("g3.calv");
  w = new_image(g3, 23, width, 2, false);
  ASSERT_NE(w, nullptr);
  for (int y = 0; y < 2; ++y) ASSERT_EQ(put_runs(w, {uint16_t(width)}), 0);
  rqx_close(w);
  f = rqx_open_r(g3.c_str());
  ASSERT_NE(f, nullptr);
  size = int(runs.size() * 2);
  EXPECT_EQ(rqx_get_rle_strip(f, runs.data(), &size), 1);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  rqx_close(f);
}

// Fax-coded tiles written as runs read back tile by tile and as joined lines.
TEST(CalvRleFax, FaxTilesReadBackAsRuns) {
  for (int type : {23, 24}) {
    SCOPED_TRACE(type);
    TempDir dir;
    std::string path = dir.path("fax_tiles.calv");
    const int width = 600, height = 520, tile = 512;
    GFILE* w = new_tiled(path, type, width, height, tile, false);
    ASSERT_NE(w, nullptr);
    write_run_tiles(w, type, width, height, tile);
    rqx_close(w);
    ASSERT_EQ(last_status(), 0);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    for (int t = 0; t < 4; ++t) {
      int x0 = t % 2 * tile, y0 = t / 2 * tile;
      int m = std::min(tile, width - x0), h = std::min(tile, height - y0);
      Words runs(size_t(tile) * tile);
      int size = int(runs.size() * 2);
      ASSERT_EQ(rqx_get_rle_tile(f, runs.data(), &size, nullptr), 0) << "tile " << t << std::hex << " " << last_status();
      runs.resize(size_t(size) / 2);
      std::vector<Bytes> lines = tile_lines(type, runs, m, h, false);
      for (int y = 0; y < h; y += 37) {
        Bytes want = test_pixels(type, width, y0 + y);
        ASSERT_EQ(lines[size_t(y)], Bytes(want.begin() + x0, want.begin() + x0 + m)) << "tile " << t << " line " << y;
      }
    }
    for (int y : {0, 1, 511, 512, 519}) {
      ASSERT_EQ(rqx_seek(f, y), 0);
      Words runs;
      int size = 0;
      ASSERT_EQ(get_runs(f, &runs, width * 4, &size), 0) << "line " << y << std::hex << " " << last_status();
      EXPECT_EQ(expand(type, runs, width), test_pixels(type, width, y)) << "line " << y;
    }
    rqx_close(f);
  }
}

TEST(CalvRleFax, FaxLinesWithLineRecordsAreRefused) {
  TempDir dir;
  std::string path = dir.path("rec.calv");
  GFILE* f = new_image(path, 24, 16, 1, true);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(put_runs(f, {16}), 1);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  rqx_close(f);
}

}  // namespace
