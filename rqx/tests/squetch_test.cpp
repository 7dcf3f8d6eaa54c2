// Resampling while reading: horizontal and vertical scaling with and without smoothing,
// bilevel lines, restarts after a seek, the interleaved and palette-to-colour calls, and the
// refusals of set-up and reading. A stand-in format serves the source lines from memory.

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// ---- A stand-in read format -------------------------------------------------------------
//
// Lines lie one after the other in an in-memory file, the bands of a line one after the
// other. Its reader advances the current line like a real format's; its seek maps output
// lines to source lines while resampling is on.

struct ReaderFault {
  // Source lines count from 0, so -1 matches no line and the reader works normally.
  int line = -1;        // the source line read short
  // With 0 the reader still returns half a line but leaves the record's status as it was.
  int32_t status = 0;   // the status the reader leaves then
};
// One fault serves all StandIn files, as the reader is a plain function that gets only the record.
// The Resampling fixture clears it around each test.
ReaderFault g_fault;

// Bytes of one band of one line, which is also the distance between bands in the file. Bilevel
// rows are padded to whole 16-bit words: 3 pixels take 2 bytes, 17 pixels take 4.
size_t plane_bytes(const GFILE* f) {
  if (f->data_type == RQX_DT_BILEVEL) return static_cast<size_t>((f->width + 15) / 16 * 2);
  return static_cast<size_t>(f->width) * (f->data_type == RQX_DT_SHORT ? 2 : 1);
}

// Reads the whole line, all bands, into a local buffer and then copies out the planes asked for,
// so null planes are simply skipped. The result is the number of pixels delivered: the width, half
// of it for the planted fault, or 0 when the file holds less than a line.
int standin_get_line(GFILE* f, int count, void** planes) {
  size_t plane = plane_bytes(f);
  size_t total = plane * static_cast<size_t>(f->bands);
  Bytes line(total);
  f->fseek(f->file, static_cast<int64_t>(f->current_line) * static_cast<int64_t>(total), 0);
  size_t got = f->fread(line.data(), 1, total, f->file);
  // The line counts as read even when it fails below, so a retry without a seek would get the next
  // one.
  int number = f->current_line++;
  if (got != total) return 0;
  // A short line fills half of plane 0 and reports half the width, for instance 4 of 8 pixels. The
  // caller has to notice the count, because data did arrive.
  if (number == g_fault.line) {
    if (g_fault.status) f->status = g_fault.status;
    if (planes[0]) std::memcpy(planes[0], line.data(), plane / 2);
    return f->width / 2;
  }
  // Stops at the smaller of the planes asked for and the bands present. Planes beyond the file's
  // bands are not touched here.
  for (int b = 0; b < count && b < f->bands; ++b)
    if (planes[b]) std::memcpy(planes[b], line.data() + plane * b, plane);
  // One band asked for as three planes: plane 0 already holds the indices copied above, and the
  // conversion works on the three planes from there.
  if (f->bands == 1 && count == 3 && planes[0])
    convert_8_to_24(f, static_cast<unsigned char*>(planes[0]), static_cast<unsigned char*>(planes[1]),
                    static_cast<unsigned char*>(planes[2]), static_cast<int>(plane));
  return f->width;
}

// While resampling is on, the line is an output line and is checked against the output height;
// otherwise it is a source line checked against the file's height. Out of range gives 1 and
// RQX_PAST_END and leaves the current line alone.
int standin_seek(GFILE* f, int line) {
  if ((f->flags & RQX_F_RESAMPLING) && f->squetch) {
    if (line < 0 || line >= f->squetch->out_height) {
      f->status = RQX_PAST_END;
      return 1;
    }
    // The output position has to be stored before line is overwritten with the source line below.
    f->squetch->out_line = line;
    f->squetch->state |= 2;
    line = static_cast<int>(static_cast<int64_t>(line) * f->height / f->squetch->out_height);
  } else if (line < 0 || line >= f->height) {
    f->status = RQX_PAST_END;
    return 1;
  }
  if (line == 0) RQX_seek_to_data0(f);
  f->current_line = line;
  return 0;
}

// Moving the counter is enough, since the reader seeks from it on each call.
void standin_rewind(GFILE* f) { f->current_line = 0; }

class StandIn {
 public:
  // The bytes must be laid out as plane_bytes expects, line by line and band by band. Nothing
  // checks their number here; a block that is too small shows up later as a reader result of 0.
  StandIn(int width, int height, const Bytes& bytes, int bands = 1, int data_type = RQX_DT_BYTE)
      : mem_(bytes) {
    GFILE* f = rec_.get();
    f->width = width;
    f->height = height;
    f->bands = bands;
    f->data_type = data_type;
    f->bits = data_type == RQX_DT_BILEVEL ? 1 : data_type == RQX_DT_SHORT ? 16 : 8;
    f->open_mode = RQX_MODE_READ;
    f->standard = RQX_STD_CALV;
    bind_inmem(f, &mem_.desc);
    // The two slots differ by one underscore: getline is the library's general entry, get_line the
    // format's own reader.
    f->getline = RQX_all_getline;
    f->get_line = standin_get_line;
    f->seek = standin_seek;
    f->rewind = standin_rewind;
  }
  GFILE* get() const { return rec_.get(); }
  operator GFILE*() const { return rec_.get(); }
  GFILE* operator->() const { return rec_.get(); }

 private:
  // Declared before the record so that it is destroyed after it; the record is bound to this
  // block's descriptor.
  MemFile mem_;
  Record rec_;
};

// A one-band image whose line y is the given row for every y.
Bytes repeat_rows(const std::vector<Bytes>& rows) {
  // Joins the rows end to end without padding, so each must already be a full row of plane_bytes
  // length. Four rows of three bilevel pixels give 8 bytes.
  Bytes out;
  for (const Bytes& r : rows) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Values are cut to a byte, so they have to lie in 0 to 255. Values 3 and 9 at width 4 give 3 3 3
// 3 9 9 9 9.
Bytes constant_lines(const std::vector<int>& values, int width) {
  Bytes out;
  for (int v : values) out.insert(out.end(), static_cast<size_t>(width), static_cast<unsigned char>(v));
  return out;
}

// Called before the resampling is set up. A failed assertion here leaves only this helper, and the
// calling test runs on.
void set_smoothing(GFILE* f, bool on) {
  int32_t v = on ? 1 : 0;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_SMOOTHING, &v), 0);
}

// The library is not told the buffer's size, so n must cover a whole output line. Bytes left at
// 0xEE point to a line that was filled only in part; a failed read is recorded but does not stop
// the test.
Bytes read_line(GFILE* f, size_t n) {
  Bytes line(n, 0xEE);
  EXPECT_EQ(rqx_get_line(f, line.data()), 0) << "status " << std::hex << last_status();
  return line;
}

// Widened to int to compare with the expected values of the case tables.
std::vector<int> ints(const Bytes& b) { return std::vector<int>(b.begin(), b.end()); }

// Bilevel rows: pixel i in bit 15 - i % 16 of 16-bit word i / 16.
Bytes squetch_pack_bits(const std::vector<int>& bits) {
  // Rounded up to whole words, the unused low bits staying 0: 17 pixels take two words, and the
  // pixels 1, 1, 0 become 0xC000. The words are copied out in the machine's own byte order, which
  // unpack_bits relies on as well.
  std::vector<uint16_t> words((bits.size() + 15) / 16, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) words[i / 16] = static_cast<uint16_t>(words[i / 16] | (0x8000u >> (i % 16)));
  Bytes out(words.size() * 2);
  std::memcpy(out.data(), words.data(), out.size());
  return out;
}

// The reverse of squetch_pack_bits for the first n pixels; the padding bits after them are not
// looked at. The bytes must hold all the words that n pixels need.
std::vector<int> unpack_bits(const Bytes& bytes, size_t n) {
  std::vector<int> bits(n);
  for (size_t i = 0; i < n; ++i) {
    uint16_t w;
    std::memcpy(&w, bytes.data() + (i / 16) * 2, 2);
    bits[i] = (w & (0x8000u >> (i % 16))) ? 1 : 0;
  }
  return bits;
}

class Resampling : public testing::Test {
 protected:
  // Cleared before and after, so that a test left early by a failed assertion cannot hand its
  // fault to the next one.
  void SetUp() override { g_fault = ReaderFault(); }
  void TearDown() override { g_fault = ReaderFault(); }
};

// ---- Across a line ----------------------------------------------------------------------

struct AcrossCase {
  const char* name;
  std::vector<int> source;
  int out_width;
  bool smooth;
  std::vector<int> expected;
};

// The tests store these values as bytes, so (n - 1) * step must not pass 255; ramp(100, 2) ends at
// 198.
std::vector<int> ramp(int n, int step) {
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i * step;
  return v;
}

std::vector<int> means_of_pairs(int n) {  // the box filter over 0, 2, 4, ... taken two at a time
  std::vector<int> v;
  // Pair j holds 4j and 4j + 2, whose mean is 4j + 1: 0 and 2 give 1, 4 and 6 give 5.
  for (int j = 0; j < n; ++j) v.push_back(4 * j + 1);
  return v;
}

// The first pixel of each group of three in ramp(90, 1): 0, 3, 6 and so on up to 87.
std::vector<int> every_third(int n) {
  std::vector<int> v;
  for (int j = 0; j < n; ++j) v.push_back(3 * j);
  return v;
}

TEST_F(Resampling, ScalesAcrossALine) {
  // In the 3:2 case each output pixel covers one and a half source pixels, so the middle one is
  // shared: (0 + 15) / 1.5 = 10 and (15 + 60) / 1.5 = 50. When doubling, the last pixel has no
  // right neighbour to blend with and is repeated.
  const AcrossCase cases[] = {
      {"halved with smoothing averages pairs", ramp(100, 2), 50, true, means_of_pairs(50)},
      {"3:1 without smoothing drops pixels", ramp(90, 1), 30, false, every_third(30)},
      {"doubled with smoothing ramps and holds the last", {0, 100}, 4, true, {0, 50, 100, 100}},
      {"doubled without smoothing repeats", {0, 100}, 4, false, {0, 0, 100, 100}},
      {"3:2 with smoothing splits the middle pixel", {0, 30, 60}, 2, true, {10, 50}},
      {"2 to 5 with smoothing", {0, 100}, 5, true, {0, 40, 100, 100, 100}},
  };
  for (const AcrossCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes src(c.source.begin(), c.source.end());
    StandIn file(static_cast<int>(src.size()), 1, src);
    set_smoothing(file, c.smooth);
    // The output height equals the source's single line, so only the scaling across the line is at
    // work.
    ASSERT_EQ(rqx_squetch_line(file, c.out_width, 1), 0);
    EXPECT_EQ(ints(read_line(file, static_cast<size_t>(c.out_width))), c.expected);
  }
}

struct BitsCase {
  const char* name;
  std::vector<int> source;
  int out_width;
  bool smooth;
  std::vector<int> expected;
};

TEST_F(Resampling, ScalesBilevelLinesAsBits) {
  // Taken in twos: 11 10 01 00 11 00 10 11 11. With smoothing only the 11 pairs give a set bit;
  // without it the first bit of each pair decides. The 18 pixels also cross into a second word.
  const std::vector<int> pairs = {1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1};
  const BitsCase cases[] = {
      {"2:1 with smoothing needs both bits", pairs, 9, true, {1, 0, 0, 0, 1, 0, 0, 1, 1}},
      {"2:1 without smoothing takes the first", pairs, 9, false, {1, 1, 0, 0, 1, 0, 1, 1, 1}},
      {"doubled", {1, 0, 1}, 6, true, {1, 1, 0, 0, 1, 1}},
      {"17 to 34 across a word boundary", std::vector<int>(17, 1), 34, false, std::vector<int>(34, 1)},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE(c.name);
    int width = static_cast<int>(c.source.size());
    StandIn file(width, 1, squetch_pack_bits(c.source), 1, RQX_DT_BILEVEL);
    set_smoothing(file, c.smooth);
    ASSERT_EQ(rqx_squetch_line(file, c.out_width, 1), 0);
    // Output rows are whole 16-bit words too: 9 pixels take 2 bytes, 34 pixels take 6.
    size_t row = static_cast<size_t>((c.out_width + 15) / 16 * 2);
    // One spare byte after the row: the resampler must clear and fill the row only.
    Bytes out(row + 1, 0xEE);
    ASSERT_EQ(rqx_get_line(file, out.data()), 0);
    EXPECT_EQ(unpack_bits(out, static_cast<size_t>(c.out_width)), c.expected);
    EXPECT_EQ(out[row], 0xEE);
  }
}

// ---- Down the image -------------------------------------------------------------------------

struct DownCase {
  const char* name;
  std::vector<int> lines;  // value of each source line
  int out_height;
  bool smooth;
  std::vector<int> expected;
};

TEST_F(Resampling, ScalesDownTheImage) {
  // Smoothing down the image follows the arithmetic of the smoothing across: for 0, 30, 60 in two
  // lines, half of the middle line goes to each, giving 10 and 50. Doubling 0, 100 puts the mean
  // 50 between them and holds 100 at the end.
  const DownCase cases[] = {
      {"10 to 20 without smoothing repeats each line twice",
       {0, 10, 20, 30, 40, 50, 60, 70, 80, 90}, 20, false,
       {0, 0, 10, 10, 20, 20, 30, 30, 40, 40, 50, 50, 60, 60, 70, 70, 80, 80, 90, 90}},
      {"halved with smoothing averages pairs of lines", {0, 10, 20, 30}, 2, true, {5, 25}},
      {"3:2 with smoothing carries part of the middle line", {0, 30, 60}, 2, true, {10, 50}},
      {"3:1 without smoothing takes the first of each group", {7, 8, 9, 17, 18, 19}, 2, false, {7, 17}},
      {"doubled with smoothing interpolates and holds the last", {0, 100}, 4, true, {0, 50, 100, 100}},
      {"one line enlarged with smoothing repeats it", {42}, 3, true, {42, 42, 42}},
      {"same height with smoothing", {1, 2, 3}, 3, true, {1, 2, 3}},
  };
  const int width = 3;
  for (const DownCase& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn file(width, static_cast<int>(c.lines.size()), constant_lines(c.lines, width));
    set_smoothing(file, c.smooth);
    // The width is doubled as well, so both directions run together. As the pixels of a source
    // line are equal, scaling across cannot change their value and the results show the vertical
    // step alone.
    ASSERT_EQ(rqx_squetch_line(file, 2 * width, c.out_height), 0);
    std::vector<int> got;
    for (int h = 0; h < c.out_height; ++h) {
      Bytes line = read_line(file, 2 * width);
      // All pixels must agree before the first one may stand for the line.
      EXPECT_EQ(line, Bytes(2 * width, line[0])) << "line " << h;
      got.push_back(line[0]);
    }
    EXPECT_EQ(got, c.expected);
  }
}

// The rule differs from the one across a line: there a halved pixel needs both bits set, while
// here one set line of two is enough. Columns of the first two lines hold 1+1, 1+0 and 0+0, which
// gives 1, 1, 0.
TEST_F(Resampling, BilevelLinesShrinkByVote) {
  // Three pixels per line; two lines per output line.
  std::vector<Bytes> rows = {squetch_pack_bits({1, 1, 0}), squetch_pack_bits({1, 0, 0}),
                             squetch_pack_bits({0, 1, 0}), squetch_pack_bits({0, 0, 1})};
  struct Case {
    bool smooth;
    std::vector<int> first, second;
  } cases[] = {
      {true, {1, 1, 0}, {0, 1, 1}},   // at least half of the two lines set
      {false, {1, 1, 0}, {0, 1, 0}},  // the first line of each group
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smooth ? "smoothing" : "no smoothing");
    StandIn file(3, 4, repeat_rows(rows), 1, RQX_DT_BILEVEL);
    set_smoothing(file, c.smooth);
    // The width stays at 3, so only the lines are combined.
    ASSERT_EQ(rqx_squetch_line(file, 3, 2), 0);
    EXPECT_EQ(unpack_bits(read_line(file, 2), 3), c.first);
    EXPECT_EQ(unpack_bits(read_line(file, 2), 3), c.second);
  }
}

// ---- Restarts ---------------------------------------------------------------------------------

TEST_F(Resampling, SeekToZeroRestartsAtTheFirstLine) {
  struct Case {
    const char* name;
    int out_width, out_height;
    bool smooth;
  } cases[] = {
      {"enlarged with smoothing", 9, 13, true},
      {"enlarged without smoothing", 9, 13, false},
      {"shrunk with smoothing", 2, 3, true},
      {"shrunk without smoothing", 2, 3, false},
  };
  // Noise instead of flat lines, so that a restart at the wrong source line or with leftovers of
  // an earlier one would almost surely show.
  Bytes image = random_bytes(5 * 7, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn file(5, 7, image);
    set_smoothing(file, c.smooth);
    ASSERT_EQ(rqx_squetch_line(file, c.out_width, c.out_height), 0);
    size_t n = static_cast<size_t>(c.out_width);
    Bytes first = read_line(file, n);
    ASSERT_EQ(rqx_seek(file, 0), 0);  // part of a source line is still pending here
    EXPECT_EQ(read_line(file, n), first);
    Bytes second = read_line(file, n);
    // In the shrunk cases this is the third and last output line, so the next seek restarts from
    // the end of the image.
    read_line(file, n);
    ASSERT_EQ(rqx_seek(file, 0), 0);
    EXPECT_EQ(read_line(file, n), first);
    // The line after the restart is compared too, since wrong leftover state may spare the first
    // line and spoil the next.
    EXPECT_EQ(read_line(file, n), second);
  }
}

TEST_F(Resampling, SetUpAtALaterLineSeeksThroughTheFormat) {
  StandIn file(2, 10, constant_lines({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2));
  set_smoothing(file, false);
  file->current_line = 2;
  ASSERT_EQ(rqx_squetch_line(file, 2, 5), 0);
  EXPECT_EQ(file->squetch->out_line, 2);
  EXPECT_EQ(read_line(file, 2), Bytes(2, 4));  // output line 2 starts at source line 4
}

// ---- 16-bit samples ---------------------------------------------------------------------------

using Words = std::vector<uint16_t>;

// An overload beside the shared helper of the same name that takes text. Samples keep the
// machine's byte order, and read_words copies them back the same way.
Bytes bytes_of(const Words& w) {
  Bytes out(w.size() * 2);
  std::memcpy(out.data(), w.data(), out.size());
  return out;
}

// A 16-bit line of n samples read into a buffer with two spare bytes, which must stay as
// they were.
Words read_words(GFILE* f, size_t n) {
  Bytes line(2 * n + 2, 0xEE);
  EXPECT_EQ(rqx_get_line(f, line.data()), 0) << "status " << std::hex << last_status();
  EXPECT_EQ(line[2 * n], 0xEE);
  EXPECT_EQ(line[2 * n + 1], 0xEE);
  Words out(n);
  std::memcpy(out.data(), line.data(), 2 * n);
  return out;
}

// Values above a byte's range show samples taken whole: read as bytes they came out as
// the halves of the first samples.
TEST_F(Resampling, SixteenBitSamplesAreResampledAsSamples) {
  // Means drop their fraction: 60000 and 65535 average 62767.5 and give 62767. Their sum, 125535,
  // does not fit in 16 bits, so these values also show whether it is kept in something wider.
  struct Case {
    const char* name;
    std::vector<Words> lines;
    int out_width, out_height;
    bool smooth;
    std::vector<Words> expected;
  } cases[] = {
      {"halved across with smoothing", {{1000, 3000, 60000, 65535}}, 2, 1, true, {{2000, 62767}}},
      {"halved across without smoothing", {{1000, 3000, 60000, 65535}}, 2, 1, false, {{1000, 60000}}},
      {"doubled across with smoothing", {{0, 1000}}, 4, 1, true, {{0, 500, 1000, 1000}}},
      {"halved down with smoothing", {{1000, 1000}, {3000, 3000}, {50000, 50000}, {60000, 60000}}, 2, 2, true,
       {{2000, 2000}, {55000, 55000}}},
      {"thirds down without smoothing", {{700, 800}, {1, 2}, {3, 4}, {40000, 50000}, {5, 6}, {7, 8}}, 2, 2, false,
       {{700, 800}, {40000, 50000}}},
      {"doubled down with smoothing", {{1000, 65535}, {3000, 1535}}, 2, 4, true,
       {{1000, 65535}, {2000, 33535}, {3000, 1535}, {3000, 1535}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image;
    for (const Words& line : c.lines) {
      Bytes b = bytes_of(line);
      image.insert(image.end(), b.begin(), b.end());
    }
    // The width comes from the first line alone, so all lines of a case must have the same length.
    StandIn file(static_cast<int>(c.lines[0].size()), static_cast<int>(c.lines.size()), image, 1, RQX_DT_SHORT);
    set_smoothing(file, c.smooth);
    ASSERT_EQ(rqx_squetch_line(file, c.out_width, c.out_height), 0);
    std::vector<Words> got;
    for (int h = 0; h < c.out_height; ++h) got.push_back(read_words(file, static_cast<size_t>(c.out_width)));
    EXPECT_EQ(got, c.expected);
  }
}

// Set up as one band and asked for as three planes, 16-bit samples are copied into each
// (they index no colour table). Set up for colours, the planes stay a byte a pixel, the
// room the colour calls' callers give.
TEST_F(Resampling, SixteenBitSamplesAndColourPlanes) {
  StandIn one_band(4, 1, bytes_of({1000, 3000, 60000, 65535}), 1, RQX_DT_SHORT);
  ASSERT_EQ(rqx_squetch_line(one_band, 2, 1), 0);
  Words r(2), g(2), b(2);
  ASSERT_EQ(rqx_get_rgb_line(one_band, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(r, (Words{2000, 62767}));
  EXPECT_EQ(g, r);
  EXPECT_EQ(b, r);

  StandIn colours(4, 1, bytes_of({1000, 3000, 60000, 65535}), 1, RQX_DT_SHORT);
  ASSERT_EQ(rqx_squetch_rgb_line(colours, 2, 1), 0);
  // Two output pixels need two of the four bytes in each plane. Output at 16 bits a sample would
  // reach the last two, which must still hold 0xEE.
  Bytes planes[3] = {Bytes(4, 0xEE), Bytes(4, 0xEE), Bytes(4, 0xEE)};
  ASSERT_EQ(rqx_get_rgb_line(colours, planes[0].data(), planes[1].data(), planes[2].data()), 0);
  for (const Bytes& p : planes) EXPECT_EQ((Bytes{p[2], p[3]}), (Bytes{0xEE, 0xEE}));
}

// ---- Planes, interleaving and colours -------------------------------------------------------------

TEST_F(Resampling, InterleavedCallGetsPixelInterleavedOutput) {
  // Three bands of four pixels, halved across with smoothing: pairs are averaged per band.
  Bytes line = {10, 20, 30, 40, /* */ 0, 2, 4, 6, /* */ 100, 100, 200, 200};
  for (bool four_byte : {false, true}) {
    SCOPED_TRACE(four_byte ? "four-byte pixels" : "three-byte pixels");
    StandIn file(4, 1, line, 3);
    int32_t v = four_byte ? 1 : 0;
    ASSERT_EQ(rqx_set_hdr_data(file, RQX_HDR_FOUR_BYTE_PIXELS, &v), 0);
    ASSERT_EQ(rqx_squetch_line(file, 2, 1), 0);
    Bytes out(8, 0xEE);
    ASSERT_EQ(rqx_get_interleaved_line(file, out.data(), nullptr, nullptr, nullptr), 0);
    // Band by band the first pair gives (10 + 20) / 2 = 15, (0 + 2) / 2 = 1 and 100, the second
    // 35, 5 and 200. With four-byte pixels the fourth byte of each pixel is left as it was; with
    // three-byte pixels the output ends after 6 bytes.
    Bytes expected = four_byte ? Bytes{15, 1, 100, 0xEE, 35, 5, 200, 0xEE} : Bytes{15, 1, 100, 35, 5, 200, 0xEE, 0xEE};
    EXPECT_EQ(out, expected);
    // The interleaved flag must be clear again once the call is over.
    EXPECT_EQ(file->flags & RQX_F_INTERLEAVED, 0u);
  }
}

class ResamplingPalette : public Resampling {
 protected:
  // Indices 2 and 4 side by side; index 3's colour is nothing like the mean of theirs.
  void SetUp() override {
    // The override replaces the base fixture's SetUp, so it has to be called here for the fault to
    // be cleared.
    Resampling::SetUp();
    file_ = std::make_unique<StandIn>(2, 1, Bytes{2, 4});
    // 256 entries of three bytes, red, green and blue together; those after index 4 stay black.
    unsigned char* table = static_cast<unsigned char*>(std::calloc(768, 1));
    ASSERT_NE(table, nullptr);
    const unsigned char colours[5][3] = {{0, 0, 0}, {0, 0, 0}, {200, 0, 0}, {7, 7, 7}, {0, 200, 0}};
    std::memcpy(table, colours, sizeof colours);
    (*file_)->colour_lookup = table;
    (*file_)->vlt_bits = 8;
  }
  std::unique_ptr<StandIn> file_;
};

TEST_F(ResamplingPalette, RgbSetUpSmoothsColoursNotIndices) {
  // Colours are looked up first and averaged afterwards: (200, 0, 0) and (0, 200, 0) give (100,
  // 100, 0).
  ASSERT_EQ(rqx_squetch_rgb_line(*file_, 1, 1), 0);
  unsigned char r = 0, g = 0, b = 0;
  ASSERT_EQ(rqx_get_rgb_line(*file_, &r, &g, &b), 0);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{100, 100, 0}));
}

TEST_F(ResamplingPalette, OneBandSetUpExpandsTheResampledIndex) {
  // Here the indices are averaged first, (2 + 4) / 2 = 3, and only then is the colour of index 3
  // looked up, which is 7, 7, 7.
  ASSERT_EQ(rqx_squetch_line(*file_, 1, 1), 0);
  unsigned char r = 0, g = 0, b = 0;
  ASSERT_EQ(rqx_get_rgb_line(*file_, &r, &g, &b), 0);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{7, 7, 7}));
}

TEST_F(Resampling, OneBandIsCopiedIntoFurtherPlanes) {
  StandIn file(4, 1, Bytes{0, 10, 20, 30});
  // Smoothing is not set in this test, yet the pairs are expected averaged, 5 and 25: a new record
  // has it on.
  ASSERT_EQ(rqx_squetch_line(file, 2, 1), 0);
  Bytes p0(2), p1(2);
  void* planes[2] = {p0.data(), p1.data()};
  ASSERT_EQ(rqx_get_multiband_line(file, 2, planes), 0);
  EXPECT_EQ(p0, (Bytes{5, 25}));
  EXPECT_EQ(p1, p0);
}

// ---- Switching off, and refusals -------------------------------------------------------------------------

TEST_F(Resampling, OwnSizeSwitchesOffAndReleasesTheLock) {
  StandIn file(4, 2, constant_lines({3, 9}, 4));
  ASSERT_EQ(rqx_squetch_line(file, 2, 1), 0);
  EXPECT_NE(file->flags & RQX_F_RESAMPLING, 0u);
  // Asking for the file's own 4 by 2 is the way to switch resampling off; the state must be gone
  // and not merely unused.
  ASSERT_EQ(rqx_squetch_line(file, 4, 2), 0);
  EXPECT_EQ(file->flags & RQX_F_RESAMPLING, 0u);
  EXPECT_EQ(file->squetch, nullptr);
  auto other_thread = std::async(std::launch::async, [&] { return rqx_tell(file); });
  ASSERT_EQ(other_thread.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(other_thread.get(), 0);
  EXPECT_EQ(read_line(file, 4), Bytes(4, 3));
}

TEST_F(Resampling, SetUpRefusals) {
  struct Case {
    const char* name;
    uint32_t open_mode;
    int file_width, bands, width, height, planes;
    int32_t status;
  } cases[] = {
      {"no read permission", RQX_MODE_WRITE, 4, 1, 2, 2, 1, RQX_NEED_READ},
      {"width below 1", RQX_MODE_READ, 4, 1, 0, 2, 1, RQX_BAD_SIZE},
      {"height below 1", RQX_MODE_READ, 4, 1, 2, -3, 1, RQX_BAD_SIZE},
      {"file without pixels", RQX_MODE_READ, 0, 1, 2, 2, 1, RQX_BAD_SIZE},
      {"no bands", RQX_MODE_READ, 4, 0, 2, 2, 1, RQX_BAD_SIZE},
      {"more bands than the resampler takes", RQX_MODE_READ, 4, 17, 2, 2, 1, RQX_BAD_SIZE},
      {"more planes than the resampler takes", RQX_MODE_READ, 4, 1, 2, 2, 40, RQX_BAD_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn file(4, 2, constant_lines({1, 2}, 4));
    // The file is built valid and then changed by hand, so each case reaches the set-up with a
    // single thing wrong.
    file->open_mode = c.open_mode;
    file->width = c.file_width;
    file->bands = c.bands;
    EXPECT_EQ(rqx_squetchline(file, c.width, c.height, c.planes), 1);
    // The code must be found both on the record and as the thread's last status.
    EXPECT_EQ(file->status, c.status);
    EXPECT_EQ(last_status(), c.status);
    EXPECT_EQ(file->flags & RQX_F_RESAMPLING, 0u);
    EXPECT_EQ(file->squetch, nullptr);
  }
  // Without a record there is no status field to fill, so only the thread's last status can tell
  // the reason.
  GFILE* none = nullptr;
  EXPECT_EQ(rqx_squetch_line(none, 2, 2), 1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
}

TEST_F(Resampling, ARefusedSizeLeavesResamplingAsItWas) {
  StandIn file(4, 2, constant_lines({1, 2}, 4));
  ASSERT_EQ(rqx_squetch_line(file, 2, 1), 0);
  // The size has to be checked before the earlier set-up is dropped, which is why the old width of
  // 2 is still there afterwards.
  EXPECT_EQ(rqx_squetch_line(file, 0, 1), 1);
  ASSERT_NE(file->squetch, nullptr);
  EXPECT_EQ(file->squetch->out_width, 2);
}

TEST_F(Resampling, ReadRefusals) {
  StandIn file(4, 2, constant_lines({1, 2}, 4));
  ASSERT_EQ(rqx_squetch_line(file, 2, 1), 0);
  // A refused null buffer must not use up the output line: there is only one, and the read below
  // still has to succeed.
  EXPECT_EQ(rqx_get_line(file, nullptr), 1);
  EXPECT_EQ(last_status(), RQX_NO_BUFFER);
  read_line(file, 2);
  Bytes out(2, 0xEE);
  EXPECT_EQ(rqx_get_line(file, out.data()), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  // Changed by hand after a set-up for one band. Two pixels of three bands would need 6 bytes, so
  // the two-byte buffer staying untouched shows that the call is refused before it writes.
  file->bands = 3;
  EXPECT_EQ(rqx_get_interleaved_line(file, out.data(), nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  EXPECT_EQ(out, Bytes(2, 0xEE));
}

TEST_F(Resampling, ShortSourceLineFailsWithTheReadersStatus) {
  struct Case {
    const char* name;
    int32_t reader_status;
    int32_t expected;
  } cases[] = {
      {"the reader's own status", RQX_NOT_STANDARD, RQX_NOT_STANDARD},
      {"a reader that says nothing", 0, RQX_READ_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandIn file(8, 4, constant_lines({1, 2, 3, 4}, 8));
    ASSERT_EQ(rqx_squetch_line(file, 4, 2), 0);
    g_fault = ReaderFault{1, c.reader_status};
    Bytes out(4, 0xEE);
    EXPECT_EQ(rqx_get_line(file, out.data()), 1);
    EXPECT_EQ(last_status(), c.expected);
    EXPECT_EQ(out, Bytes(4, 0xEE));
    // The fixture clears the fault only between tests, so the loop does it between cases.
    g_fault = ReaderFault();
  }
}

}  // namespace

// ---- Bilevel files read as colours ---------------------------------------------------------

// A bilevel line asked for as red, green and blue comes as the colours of its pixels in
// every format that writes bilevel files (set bits are black), at the file's size and
// resampled, in strips and in tiles, also into only some of the three planes; a one-pixel
// line's packed words used to overrun the resampler's colour line, and a tiled file's or
// a red plane asked for alone the caller's red plane.
TEST(BilevelAsColours, EveryFormatGivesThePixelsColours) {
  struct Format {
    const char* name;
    int standard;
    const char* leaf;
    // Tile width, or 0 for a file in strips; also the value the tile size header must give on
    // reading.
    int tile;
  } formats[] = {{"TIFF", RQX_STD_TIFF, "b.tif", 0},
                 {"BMP", RQX_STD_BMP, "b.bmp", 0},
                 {"PCX", RQX_STD_PCX, "b.pcx", 0},
                 {"Sun", RQX_STD_SUN, "b.ras", 0},
                 {"PNM", RQX_STD_PNM, "b.pbm", 0},
                 {"CALV", RQX_STD_CALV, "b.rgb", 0},
                 {"tiled TIFF", RQX_STD_TIFF, "t.tif", 16},
                 {"tiled CALV", RQX_STD_CALV, "t.rgb", 32}};
  const Bytes black(3, 0);
  for (const Format& k : formats) {
    SCOPED_TRACE(k.name);
    TempDir dir;
    // Ten pixels, set at 0, 1 and 9; and one set pixel.
    for (int width : {10, 1}) {
      // The width in front of the leaf keeps the two files of one folder apart.
      const std::string name = dir.path(std::to_string(width) + k.leaf);
      GFILE* w = create_image(name, k.standard, width, 2, RQX_DT_BILEVEL);
      ASSERT_NE(w, nullptr);
      if (k.tile) {
        // The record's current layout is fetched first, so that setting it back changes the tile
        // width and nothing else. This comes before the first line is written.
        GSTAT layout{};
        ASSERT_EQ(rqx_get_stat(w, &layout), 0);
        layout.tile_width = k.tile;
        ASSERT_EQ(rqx_set_stat(w, &layout), 0);
      }
      // Pixel i sits in bit 15 - i: pixels 0, 1 and 9 are bits 15, 14 and 6, which makes 0xC040.
      uint16_t words[1] = {uint16_t(width == 10 ? 0xC040 : 0x8000)};
      for (int y = 0; y < 2; ++y) ASSERT_EQ(rqx_put_line(w, words), 0);
      rqx_close(w);

      GFILE* f = rqx_open_r(name.c_str());
      ASSERT_NE(f, nullptr);
      // Starts at a value no format in the table expects, so a header call that gives nothing
      // fails the comparison.
      int32_t tile = -1;
      rqx_get_hdr_data(f, RQX_HDR_TILE_SIZE, &tile);
      EXPECT_EQ(tile, k.tile);
      if (width == 10) {
        // Filled with 7, which is neither black nor white, so that a pixel left unwritten shows.
        // The planes have no spare room beyond the ten pixels.
        Bytes r(10, 7), g(10, 7), b(10, 7);
        ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
        const Bytes want = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0};
        EXPECT_EQ(r, want);
        EXPECT_EQ(g, want);
        EXPECT_EQ(b, want);
      } else {
        // All three planes, the red plane alone and the green plane alone.
        Bytes r(1, 7), g(1, 7), b(1, 7);
        ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
        EXPECT_EQ(r, Bytes(1, 0));
        EXPECT_EQ(g, Bytes(1, 0));
        Bytes red(1, 7), green(1, 7);
        ASSERT_EQ(rqx_get_rgb_line(f, red.data(), nullptr, nullptr), 0);
        EXPECT_EQ(red, Bytes(1, 0));
        // The file has two lines and the two reads above used them up, so the green plane needs a
        // seek back first.
        ASSERT_EQ(rqx_seek(f, 0), 0);
        ASSERT_EQ(rqx_get_rgb_line(f, nullptr, green.data(), nullptr), 0);
        EXPECT_EQ(green, Bytes(1, 0));
        ASSERT_EQ(rqx_seek(f, 0), 0);
        ASSERT_EQ(rqx_squetch_rgb_line(f, 3, 2), 0);
        for (int y = 0; y < 2; ++y) {
          Bytes r(3, 7), g(3, 7), b(3, 7);
          ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
          EXPECT_EQ(r, black);
          EXPECT_EQ(b, black);
        }
      }
      rqx_close(f);
    }
  }
}
