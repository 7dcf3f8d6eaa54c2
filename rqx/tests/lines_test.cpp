// Line access: which planes each get and put call hands to the format, how the current line
// moves, the built-in pixel interleaver, the common get-line path with its line offset table,
// the read and write checks, palette and low-depth sample conversions, rectangles of an
// image, run-length lines, pre-compressed data and positioning.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "rqx/TIFF/gtiff.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;

// ---- A stand-in format's line slots -----------------------------------------------------------------

struct LineLog {
  // Tests assign a fresh LineLog() before each scenario, which zeroes the count and makes the
  // slots succeed again, so result and status have to be set after that assignment.
  int calls = 0;
  // Planes in the most recent call; -1 means no slot that records a count has run since the reset.
  int count = -1;
  std::vector<void*> planes;
  // The bytes are copied during the call, so a test can compare them without needing the caller's
  // plane buffers to outlive it.
  std::vector<std::vector<unsigned char>> written;  // what a put slot was given
  // A snapshot of the record's flags taken inside the slot, which is how a flag that is set only
  // for the duration of a call can be observed.
  uint32_t flags_seen = 0;
  int result = 1;          // the slot's result (non-zero: success)
  int32_t status = 0;      // status the slot sets
  int rle_count_in = -1;
  int index = -1;          // argument of seek, setactiveov, setactiveimage
};
// Global because the slots are plain function pointers and have nowhere else to keep state.
LineLog g_lines;

// Steps of 7 per pixel, 13 per line and 50 per band make a swapped plane or shifted pixel visible.
// For x=4, y=0, band=2 the value is 28+0+100+1 = 129; larger sums wrap modulo 256.
unsigned char lines_sample(int x, int y, int band) { return static_cast<unsigned char>(x * 7 + y * 13 + band * 50 + 1); }

// Leaves current_line alone, so repeated gets on the fixture's record keep producing the same
// line.
int spy_getline(GFILE* f, int count, void** planes) {
  ++g_lines.calls;
  g_lines.count = count;
  g_lines.planes.assign(planes, planes + count);
  g_lines.flags_seen = f->flags;
  for (int b = 0; b < count; ++b) {
    // Null planes are legal here: rqx_get_line passes nulls for the second and third plane of an
    // RGB type.
    if (!planes[b]) continue;
    auto* p = static_cast<unsigned char*>(planes[b]);
    for (int x = 0; x < f->width; ++x) p[x] = lines_sample(x, f->current_line, b);
  }
  // A zero status leaves the record's own status untouched, so the spy cannot hide a value set by
  // the calling code.
  if (g_lines.status) f->status = g_lines.status;
  return g_lines.result;
}

// Does not advance current_line either, so any movement seen in the put tests comes from the
// rqx_put calls. Unlike the get spy it reads every plane, so none may be null.
int spy_putline(GFILE* f, int count, void** planes) {
  ++g_lines.calls;
  g_lines.count = count;
  g_lines.planes.assign(planes, planes + count);
  g_lines.flags_seen = f->flags;
  g_lines.written.clear();
  for (int b = 0; b < count; ++b) {
    auto* p = static_cast<unsigned char*>(planes[b]);
    g_lines.written.emplace_back(p, p + f->width);
  }
  if (g_lines.status) f->status = g_lines.status;
  return g_lines.result;
}

// Touches neither the buffer nor the logged count. A count of 1 after an interleaved put therefore
// proves that spy_putline was reached instead.
int spy_interleaved(GFILE* f, void*) {
  ++g_lines.calls;
  g_lines.flags_seen = f->flags;
  if (g_lines.status) f->status = g_lines.status;
  return g_lines.result;
}

// Gives each test a 5 by 4 record opened for both reading and writing, so get and put calls pass
// the permission checks. The interleaved slots are not replaced here, which lets the interleaver
// tests reach the built-in ones.
class LineCalls : public testing::Test {
 protected:
  void SetUp() override {
    g_lines = LineLog();
    r->width = 5;
    r->height = 4;
    r->open_mode = RQX_MODE_WRITE_MODIFY;
    r->getline = spy_getline;
    r->getline16 = spy_getline;
    r->putline = spy_putline;
    r->putline16 = spy_putline;
    // The fill value marks bytes that no call has written.
    memset(buf, 0xEE, sizeof buf);
  }
  Record r;
  unsigned char buf[4][64];
};

// ---- Get family ------------------------------------------------------------------------------------------

TEST_F(LineCalls, GetLineHandsRgbTypesThreePlanesOfWhichOnlyTheFirstIsGiven) {
  // Only 25, 27, 28 and 31 count as RGB for rqx_get_line. Types 32, 67 and 69 are read through one
  // plane here, although the 16-bit calls refuse them just like the RGB types.
  const int types[] = {1, 2, 3, 9, 10, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 67, 69};
  for (int dt : types) {
    g_lines = LineLog();
    r->data_type = dt;
    EXPECT_EQ(rqx_get_line(r, buf[0]), 0) << dt;
    bool rgb = dt == 25 || dt == 27 || dt == 28 || dt == 31;
    // This must be an ASSERT: planes[1] and planes[2] are indexed below and would be out of bounds
    // if the count were too small.
    ASSERT_EQ(g_lines.count, rgb ? 3 : 1) << "data type " << dt;
    EXPECT_EQ(g_lines.planes[0], buf[0]);
    if (rgb) {
      EXPECT_EQ(g_lines.planes[1], nullptr);
      EXPECT_EQ(g_lines.planes[2], nullptr);
    }
  }
}

TEST_F(LineCalls, GetFamilyPassesItsPlanes) {
  EXPECT_EQ(rqx_get_rgb_line(r, buf[0], buf[1], buf[2]), 0);
  EXPECT_EQ(g_lines.planes, (std::vector<void*>{buf[0], buf[1], buf[2]}));
  EXPECT_EQ(rqx_get_cmyk_line(r, buf[0], buf[1], buf[2], buf[3]), 0);
  EXPECT_EQ(g_lines.planes, (std::vector<void*>{buf[0], buf[1], buf[2], buf[3]}));
  // The gap in second place must reach the format as a null at the same index; closing it up would
  // shift every later band by one.
  void* five[5] = {buf[0], nullptr, buf[1], buf[2], buf[3]};
  EXPECT_EQ(rqx_get_multiband_line(r, 5, five), 0);
  EXPECT_EQ(g_lines.planes, std::vector<void*>(five, five + 5));
  // The two earlier calls filled buf[1] with band 1, which gives 28+50+1 = 79 for pixel 4. Finding
  // 129 shows that band 2 has now landed there.
  EXPECT_EQ(buf[1][4], lines_sample(4, 0, 2));
}

TEST_F(LineCalls, GetLineReportsTheFormatsFailure) {
  g_lines.result = 0;
  g_lines.status = RQX_READ_FAILED;
  EXPECT_EQ(rqx_get_line(r, buf[0]), 1);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);

  // This record gets no line slots from the test, so the call has to fail by itself with
  // RQX_UNSUPPORTED.
  Record plain;
  plain->width = 4;
  plain->height = 2;
  plain->open_mode = RQX_MODE_READ;
  EXPECT_EQ(rqx_get_line(plain, buf[0]), 1);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
}

TEST_F(LineCalls, SixteenBitCallsRefuseMultibandTypes) {
  for (int dt : {25, 27, 28, 31, 32, 67, 69}) {
    g_lines = LineLog();
    r->data_type = dt;
    r->current_line = 1;
    EXPECT_EQ(rqx_get_line16(r, buf[0]), 1) << dt;
    EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
    EXPECT_EQ(rqx_put_line16(r, buf[0]), 1) << dt;
    EXPECT_EQ(r->status, RQX_UNSUPPORTED);
    EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
    EXPECT_EQ(r->current_line, 1) << "a refused put must not advance";
    EXPECT_EQ(g_lines.calls, 0);
  }
  r->data_type = RQX_DT_SHORT;
  r->current_line = 0;
  // A second plane is offered, but for a single-plane type only the first is passed on.
  EXPECT_EQ(rqx_get_line16(r, buf[0], buf[1]), 0);
  EXPECT_EQ(g_lines.count, 1);
  EXPECT_EQ(g_lines.planes[0], buf[0]);
  EXPECT_EQ(rqx_put_line16(r, buf[0]), 0);
  EXPECT_EQ(g_lines.count, 1);
  // The get before it left the line at 0; only the put moved it.
  EXPECT_EQ(r->current_line, 1);
}

// ---- Put family and the current line -----------------------------------------------------------------

struct PutCall {
  const char* name;
  // The lambdas in the table capture nothing, so they convert to this plain pointer type. The
  // second parameter matches the fixture's buf, an array of 64-byte rows.
  int (*call)(GFILE*, unsigned char (*)[64]);
  // Number of planes the put slot is expected to receive.
  int count;
};

const PutCall kPutCalls[] = {
    {"put_line", [](GFILE* f, unsigned char (*b)[64]) { return rqx_put_line(f, b[0]); }, 1},
    {"put_rgb_line", [](GFILE* f, unsigned char (*b)[64]) { return rqx_put_rgb_line(f, b[0], b[1], b[2]); }, 3},
    {"put_cmyk_line",
     [](GFILE* f, unsigned char (*b)[64]) { return rqx_put_cmyk_line(f, b[0], b[1], b[2], b[3]); }, 4},
    {"put_multiband_line",
     [](GFILE* f, unsigned char (*b)[64]) {
       void* p[2] = {b[0], b[1]};
       return rqx_put_multiband_line(f, 2, p);
     },
     2},
    {"put_line16", [](GFILE* f, unsigned char (*b)[64]) { return rqx_put_line16(f, b[0]); }, 1},
};

// The line goes 1 to 2 on the successful write and 2 to 3 on the failed one. A caller that wants
// to retry a failed line has to move current_line back first.
TEST_F(LineCalls, PutCallsAdvanceTheLineWhateverTheWriteDid) {
  for (const auto& p : kPutCalls) {
    SCOPED_TRACE(p.name);
    r->current_line = 1;
    g_lines = LineLog();
    EXPECT_EQ(p.call(r, buf), 0);
    EXPECT_EQ(g_lines.count, p.count);
    EXPECT_EQ(r->current_line, 2);
    EXPECT_EQ(last_status(), RQX_OK);

    g_lines = LineLog();
    g_lines.result = 0;
    g_lines.status = RQX_WRITE_FAILED;
    EXPECT_EQ(p.call(r, buf), 1);
    EXPECT_EQ(r->current_line, 3);
    EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  }
}

// The failing write comes first, so the line must still be 0 when the second write starts and 1
// when it ends. With one band the same spy_putline failure that advances through rqx_put_line
// leaves the line in place here.
TEST_F(LineCalls, PutInterleavedAdvancesOnlyWhenTheWriteSucceeded) {
  for (int bands : {1, 3}) {
    SCOPED_TRACE(testing::Message() << bands << " bands");
    r->bands = bands;
    r->put_interleaved = spy_interleaved;
    r->current_line = 0;
    g_lines = LineLog();
    g_lines.result = 0;
    g_lines.status = RQX_WRITE_FAILED;
    EXPECT_EQ(rqx_put_interleaved_line(r, buf[0]), 1);
    EXPECT_EQ(r->current_line, 0);
    // Whichever slot serves the band count, it is tried once and the failure is not retried
    // through the other.
    EXPECT_EQ(g_lines.calls, 1);
    EXPECT_EQ(last_status(), RQX_WRITE_FAILED);

    g_lines = LineLog();
    EXPECT_EQ(rqx_put_interleaved_line(r, buf[0]), 0);
    EXPECT_EQ(r->current_line, 1);
    if (bands == 3) {
      EXPECT_NE(g_lines.flags_seen & RQX_F_INTERLEAVED, 0u);
    } else {
      EXPECT_EQ(g_lines.count, 1);  // one band goes straight to the line writer
      EXPECT_EQ(g_lines.planes[0], buf[0]);
    }
    // The flag may exist only while the slot runs; left set, it would change how later calls see
    // the record.
    EXPECT_EQ(r->flags & RQX_F_INTERLEAVED, 0u);
  }
}

TEST_F(LineCalls, InterleavedCallsNeedEightBitSamples) {
  r->bands = 3;
  r->bits = 16;
  // Working slots are installed on purpose, so the zero call count at the end shows that the
  // refusal came before them and not from a missing slot.
  r->get_interleaved = spy_interleaved;
  r->put_interleaved = spy_interleaved;
  EXPECT_EQ(rqx_get_interleaved_line(r, buf[0]), 1);
  EXPECT_EQ(r->status, RQX_FEATURE);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  // Cleared so that the next status check sees what the put reported and not what the get left
  // behind.
  r->status = 0;
  EXPECT_EQ(rqx_put_interleaved_line(r, buf[0]), 1);
  EXPECT_EQ(r->status, RQX_FEATURE);
  EXPECT_EQ(last_status(), RQX_FEATURE);
  EXPECT_EQ(r->current_line, 0);
  EXPECT_EQ(g_lines.calls, 0);
}

// ---- The built-in interleaver -----------------------------------------------------------------------------

TEST_F(LineCalls, DefaultInterleavedReadPacksBandsPixelByPixel) {
  r->bands = 3;
  unsigned char out[64];
  for (bool four : {false, true}) {
    SCOPED_TRACE(four ? "four-byte pixels" : "three-byte pixels");
    int flag = four ? 1 : 0;
    // The option is passed by address as an int, and it is set in both rounds so neither depends
    // on the record's default.
    ASSERT_EQ(rqx_set_hdr_data(r, RQX_HDR_FOUR_BYTE_PIXELS, &flag), 0);
    memset(out, 0xEE, sizeof out);
    g_lines = LineLog();
    EXPECT_EQ(rqx_get_interleaved_line(r, out), 0);
    EXPECT_EQ(g_lines.count, 3);
    EXPECT_NE(g_lines.flags_seen & RQX_F_INTERLEAVED, 0u) << "flag must be set during the call";
    EXPECT_EQ(r->flags & RQX_F_INTERLEAVED, 0u) << "flag must be cleared after the call";
    // Distance between pixels in the output. Band 2 of pixel 4 sits at 4*3+2 = 14 with three-byte
    // pixels and at 4*4+2 = 18 with four-byte ones.
    int step = four ? 4 : 3;
    for (int x = 0; x < 5; ++x) {
      for (int b = 0; b < 3; ++b) EXPECT_EQ(out[x * step + b], lines_sample(x, 0, b)) << x << "/" << b;
      if (four) {
        // The reader skips the fourth byte and does not clear it, so the caller's old contents
        // stay there.
        EXPECT_EQ(out[x * 4 + 3], 0xEE) << "padding byte of pixel " << x;
      }
    }
    // First byte after the five pixels, at index 15 or 20, guards against an overrun.
    EXPECT_EQ(out[5 * step], 0xEE);
  }
}

TEST_F(LineCalls, DefaultInterleavedReadExpandsAPaletteToThreeBands) {
  r->bands = 1;
  // Having a table is enough to make a one-band record ask for three planes. The expected output
  // is the spy's samples unchanged, so the interleaver does not apply the table itself.
  r->colour_lookup = static_cast<unsigned char*>(calloc(768, 1));
  unsigned char out[64];
  memset(out, 0xEE, sizeof out);
  // Slots return non-zero for success, the reverse of the rqx_ calls, which return 0. Calling the
  // slot directly also skips the checks made by rqx_get_interleaved_line.
  EXPECT_NE(r->get_interleaved(r, out), 0);
  EXPECT_EQ(g_lines.count, 3);
  for (int x = 0; x < 5; ++x) {
    for (int b = 0; b < 3; ++b) EXPECT_EQ(out[x * 3 + b], lines_sample(x, 0, b));
  }
  EXPECT_EQ(out[15], 0xEE);
}

TEST_F(LineCalls, DefaultInterleavedReadOfSixteenBitsIsOneBufferRead) {
  r->bands = 3;
  r->bits = 16;
  unsigned char out[64];
  // The slot is called directly because rqx_get_interleaved_line refuses 16-bit samples with
  // RQX_FEATURE.
  EXPECT_NE(r->get_interleaved(r, out), 0);
  EXPECT_EQ(g_lines.count, 1);
  // The caller's buffer itself is handed down, with no splitting and no intermediate copy.
  EXPECT_EQ(g_lines.planes[0], out);
}

TEST_F(LineCalls, DefaultInterleavedWriteSplitsPixelsIntoPlanes) {
  r->bands = 3;
  for (bool four : {false, true}) {
    SCOPED_TRACE(four ? "four-byte pixels" : "three-byte pixels");
    int flag = four ? 1 : 0;
    ASSERT_EQ(rqx_set_hdr_data(r, RQX_HDR_FOUR_BYTE_PIXELS, &flag), 0);
    int step = four ? 4 : 3;
    unsigned char in[64];
    for (int x = 0; x < 5; ++x) {
      // The fourth byte gets 0x99 in four-byte mode; if the splitter stepped by three, it would
      // turn up in the planes.
      for (int b = 0; b < step; ++b) in[x * step + b] = static_cast<unsigned char>(b < 3 ? lines_sample(x, 1, b) : 0x99);
    }
    g_lines = LineLog();
    // The first round advanced the line, so it is put back for the second.
    r->current_line = 0;
    EXPECT_EQ(rqx_put_interleaved_line(r, in), 0);
    ASSERT_EQ(g_lines.count, 3);
    for (int b = 0; b < 3; ++b) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(g_lines.written[b][x], lines_sample(x, 1, b)) << x << "/" << b;
    }
    EXPECT_EQ(r->current_line, 1);
  }
  r->bits = 16;
  g_lines = LineLog();
  unsigned char in[64] = {};
  // The four-byte option is still set from the loop, yet 16-bit data goes through whole, as one
  // plane that is the input buffer.
  EXPECT_NE(r->put_interleaved(r, in), 0);
  EXPECT_EQ(g_lines.count, 1);
  EXPECT_EQ(g_lines.planes[0], in);
}

// ---- Common get-line path ------------------------------------------------------------------------------

int reading_get_line(GFILE* f, int, void** planes) {
  // Stands for a format's own reader below RQX_all_getline. It moves current_line itself, and a
  // short read returns 0 before the line moves.
  ++g_lines.calls;
  if (f->fread(planes[0], 1, static_cast<size_t>(f->width), f->file) != static_cast<size_t>(f->width)) return 0;
  ++f->current_line;
  return f->width;
}

TEST(CommonGetLine, FillsTheLineOffsetTableExceptAfterTheLastLine) {
  g_lines = LineLog();
  const int W = 6, H = 3;
  std::vector<unsigned char> bytes(W * H);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 3);
  RQX_INMEM desc{};
  desc.data = bytes.data();
  desc.capacity = bytes.size();
  Record r;
  bind_inmem(r, &desc);
  r->width = W;
  r->height = H;
  r->open_mode = RQX_MODE_READ;
  // Two slots differ by one underscore: getline is the outer entry that rqx_get_line reaches, and
  // get_line is the format's reader that the common path calls.
  r->get_line = reading_get_line;
  r->getline = RQX_all_getline;
  // One entry more than there are lines, so a write after the last line lands in owned memory and
  // shows up as a changed -7.
  r->line_offsets = static_cast<int64_t*>(malloc(sizeof(int64_t) * (H + 1)));
  for (int i = 0; i <= H; ++i) r->line_offsets[i] = -7;

  unsigned char line[W];
  for (int y = 0; y < H; ++y) {
    ASSERT_EQ(rqx_get_line(r, line), 0) << "line " << y;
    EXPECT_TRUE(std::equal(line, line + W, bytes.begin() + y * W));
  }
  // Entry 0 is not filled by the reading path, since only the position after a line is recorded.
  EXPECT_EQ(r->line_offsets[0], -7);
  EXPECT_EQ(r->line_offsets[1], W);
  EXPECT_EQ(r->line_offsets[2], 2 * W);
  EXPECT_EQ(r->line_offsets[H], -7) << "the entry after the last line must not be written";

  // Past the last line: refused before the format's reader.
  EXPECT_EQ(rqx_get_line(r, line), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  EXPECT_EQ(g_lines.calls, H);
}

TEST(CommonGetLine, NeedsReadPermission) {
  g_lines = LineLog();
  Record r;
  r->width = 4;
  r->height = 4;
  r->get_line = reading_get_line;
  for (uint32_t mode : {RQX_MODE_WRITE, 0u}) {
    r->open_mode = mode;
    r->status = 0;
    // The null plane is never used because the permission check stops the call before the reader;
    // the zero call count at the end confirms it.
    void* planes[1] = {nullptr};
    EXPECT_EQ(RQX_all_getline(r, 1, planes), 0);
    EXPECT_EQ(r->status, RQX_NEED_READ);
  }
  for (uint32_t mode : {RQX_MODE_READ, RQX_MODE_MODIFY, RQX_MODE_WRITE_MODIFY}) {
    r->open_mode = mode;
    r->status = 0;
    // The outcome is read from r->status, which is why it is cleared before each check.
    getline_error_check(r);
    EXPECT_EQ(r->status, 0) << mode;
  }
  // With height 4 the last readable line is 3, so 4 is the first refused value.
  r->current_line = 4;
  getline_error_check(r);
  EXPECT_EQ(r->status, RQX_PAST_END);
  EXPECT_EQ(g_lines.calls, 0);
}

// One row of the put check: mode, flags and line go in; result, status and the number of header
// writes are expected out.
struct PutCheckCase {
  const char* label;
  uint32_t mode;
  uint32_t flags;
  int line;
  int result;
  int32_t status;
  int header_writes;
};

// Counted globally because the wrthdr lambda must be captureless to fit the slot.
int g_header_writes = 0;

// GoogleTest finds this by argument type and prints the label in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const PutCheckCase& c, std::ostream* os) { *os << c.label; }

class PutlineErrorCheck : public testing::TestWithParam<PutCheckCase> {};

TEST_P(PutlineErrorCheck, ChecksPermissionLineAndWritesAPendingHeader) {
  const PutCheckCase& c = GetParam();
  Record r;
  r->width = 4;
  r->height = 3;
  r->open_mode = c.mode;
  r->flags |= c.flags;
  r->current_line = c.line;
  g_header_writes = 0;
  r->getformat = [](GFILE*) { return 2; };
  // Marks the header as written itself and returns 0 for success, unlike the line slots, where 0
  // means failure.
  r->wrthdr = [](GFILE* f) {
    ++g_header_writes;
    f->flags |= RQX_F_HEADER_WRITTEN;
    return 0;
  };
  // A stale value that must not survive: even the passing cases are expected to reset the last
  // status to 0.
  rqx_set_last_status(0x1234);
  EXPECT_EQ(putline_error_check(r), c.result);
  EXPECT_EQ(r->status, c.status);
  EXPECT_EQ(last_status(), c.status);
  EXPECT_EQ(g_header_writes, c.header_writes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PutlineErrorCheck,
    testing::Values(PutCheckCase{"ReadOnly", RQX_MODE_READ, 0, 0, 1, RQX_NEED_WRITE, 0},
                    PutCheckCase{"FirstLineWritesHeader", RQX_MODE_WRITE, 0, 0, 0, 0, 1},
                    PutCheckCase{"HeaderAlreadyWritten", RQX_MODE_WRITE, RQX_F_HEADER_WRITTEN, 1, 0, 0, 0},
                    PutCheckCase{"RawFileHasNoHeader", RQX_MODE_WRITE, RQX_F_RAW, 0, 0, 0, 0},
                    PutCheckCase{"Modify", RQX_MODE_MODIFY, RQX_F_HEADER_WRITTEN, 2, 0, 0, 0},
                    PutCheckCase{"PastTheEnd", RQX_MODE_WRITE_MODIFY, RQX_F_HEADER_WRITTEN, 3, 1, RQX_PAST_END, 0}),
    [](const testing::TestParamInfo<PutCheckCase>& info) { return std::string(info.param.label); });

// ---- Sample conversions --------------------------------------------------------------------------------

unsigned char lut(int v, int band) {
  // Each band has its own mapping so that mixed-up bands show. Input 9 gives 0x53, 10 and 246.
  switch (band) {
    case 0: return static_cast<unsigned char>(v ^ 0x5A);
    case 1: return static_cast<unsigned char>(v + 1);
    default: return static_cast<unsigned char>(255 - v);
  }
}

// One setup for convert_8_to_24. With a table the scaling follows vlt_bits; without one it follows
// bits, unless vlt_bits is already 8. Raw values are never scaled.
struct Expand8To24Case {
  const char* label;
  int vlt_bits;
  int bits;
  bool table;
  bool raw;
  int shift;  // expected left shift of every output value
};

void PrintTo(const Expand8To24Case& c, std::ostream* os) { *os << c.label; }

class Expand8To24 : public testing::TestWithParam<Expand8To24Case> {};

TEST_P(Expand8To24, LooksUpOrCopiesAndScales) {
  const Expand8To24Case& c = GetParam();
  Record r;
  r->vlt_bits = c.vlt_bits;
  r->bits = c.bits;
  if (c.raw) r->flags |= RQX_F_RAW_VALUES;
  if (c.table) {
    r->colour_lookup = static_cast<unsigned char*>(malloc(768));
    for (int v = 0; v < 256; ++v) {
      // The table is interleaved, three bytes per entry, which makes 768 bytes for 256 values.
      for (int b = 0; b < 3; ++b) r->colour_lookup[3 * v + b] = lut(v, b);
    }
  }
  const unsigned char in[] = {0, 1, 7, 9, 15, 3, 12, 5};
  const int n = sizeof in;
  // The extra byte in green and blue is a guard that must still hold 0xEE afterwards.
  unsigned char line[n], green[n + 1], blue[n + 1];
  // This buffer holds the input indexes and also receives band 0, so the converter must read an
  // index before overwriting it, and the test reloads the buffer before the second conversion.
  std::copy(in, in + n, line);
  memset(green, 0xEE, sizeof green);
  memset(blue, 0xEE, sizeof blue);
  convert_8_to_24(r, line, green, blue, n);
  for (int i = 0; i < n; ++i) {
    for (int b = 0; b < 3; ++b) {
      int v = c.table ? lut(in[i], b) : in[i];
      // The shifted value is cut to one byte. Index 9 in band 0 with shift 4 is 0x53 << 4 = 0x530,
      // stored as 0x30; sample 15 with shift 6 is 960, stored as 192.
      unsigned char want = static_cast<unsigned char>(v << c.shift);
      unsigned char got = b == 0 ? line[i] : b == 1 ? green[i] : blue[i];
      EXPECT_EQ(got, want) << "pixel " << i << " band " << b;
    }
  }
  EXPECT_EQ(green[n], 0xEE);
  EXPECT_EQ(blue[n], 0xEE);

  // A missing plane is skipped; the others are still filled.
  std::copy(in, in + n, line);
  memset(blue, 0xEE, sizeof blue);
  convert_8_to_24(r, line, nullptr, blue, n);
  for (int i = 0; i < n; ++i) {
    int v = c.table ? lut(in[i], 2) : in[i];
    EXPECT_EQ(blue[i], static_cast<unsigned char>(v << c.shift));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Expand8To24,
    testing::Values(Expand8To24Case{"FullColourTable", 8, 8, true, false, 0},
                    Expand8To24Case{"FourBitColourTable", 4, 4, true, false, 4},
                    Expand8To24Case{"FourBitColourTableRawValues", 4, 4, true, true, 0},
                    Expand8To24Case{"NoTableFourBitSamples", 0, 4, false, false, 4},
                    Expand8To24Case{"NoTableTwoBitSamples", 4, 2, false, false, 6},
                    Expand8To24Case{"NoTableEightBitSamples", 0, 8, false, false, 0},
                    Expand8To24Case{"NoTableFullColourBits", 8, 4, false, false, 0},
                    Expand8To24Case{"NoTableRawValues", 0, 4, false, true, 0}),
    [](const testing::TestParamInfo<Expand8To24Case>& info) { return std::string(info.param.label); });

TEST(ConvertTo8, ScalesLowDepthSamplesUnlessRawOrPalette) {
  // The expected shift is 8 minus the sample depth, but 0 for raw values or when a colour table
  // exists, since the samples are then table indexes.
  struct Case {
    int bits;
    bool raw, table;
    int shift;
  } cases[] = {{1, false, false, 7}, {2, false, false, 6}, {4, false, false, 4}, {8, false, false, 0},
               {4, true, false, 0},  {4, false, true, 0}};
  for (const auto& c : cases) {
    Record r;
    r->bits = c.bits;
    if (c.raw) r->flags |= RQX_F_RAW_VALUES;
    if (c.table) r->colour_lookup = static_cast<unsigned char*>(calloc(768, 1));
    unsigned char b[5] = {0, 1, 3, 2, 1};
    const unsigned char in[5] = {0, 1, 3, 2, 1};
    // Only four of the five samples are converted. With 2-bit samples 3 becomes 192, while the
    // fifth byte must stay 1.
    convert_to_8(r, b, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(b[i], static_cast<unsigned char>(in[i] << c.shift)) << c.bits << " bits, pixel " << i;
    }
    EXPECT_EQ(b[4], 1) << "past the length";
  }
}

// ---- Rectangles -------------------------------------------------------------------------------------------

bool bit_at(int x, int y) { return (x * 5 + y * 3) % 7 < 3; }

// Bytes per pixel within one plane for each data type, used both to fill a row and to find the
// rectangle in it.
int area_factor(int dt) {
  switch (dt) {
    case 3: return 2;
    case 4: case 5: return 4;
    case 6: case 7: return 8;
    case 8: return 16;
    default: return 1;
  }
}

// These types pack one bit per pixel into 16-bit words and need their own fill and comparison
// code.
bool is_bilevel(int dt) { return dt == 1 || dt == 9 || dt == 23 || dt == 24; }

// Produces a full image row whatever rectangle was asked for, then advances. Cutting out the
// columns is left to rqx_get_file_area.
int area_getline(GFILE* f, int count, void** planes) {
  ++g_lines.calls;
  g_lines.count = count;
  int y = f->current_line;
  if (is_bilevel(f->data_type)) {
    auto* w = static_cast<uint16_t*>(planes[0]);
    // Rounded up to whole words: 40 pixels need (40+15)/16 = 3.
    int words = (f->width + 15) / 16;
    for (int i = 0; i < words; ++i) w[i] = 0;
    for (int x = 0; x < f->width; ++x) {
      // The leftmost pixel is the top bit. Pixel 5 is mask 0x0400 in word 0, and pixel 20 is mask
      // 0x0800 in word 1.
      if (bit_at(x, y)) w[x / 16] |= static_cast<uint16_t>(0x8000 >> (x % 16));
    }
  } else {
    // The pattern runs over bytes, not pixels, so the check below has to start at cx0 times the
    // factor.
    int n = f->width * area_factor(f->data_type);
    for (int b = 0; b < count; ++b) {
      if (!planes[b]) continue;
      auto* p = static_cast<unsigned char*>(planes[b]);
      for (int i = 0; i < n; ++i) p[i] = lines_sample(i, y, b);
    }
  }
  ++f->current_line;
  return f->width;
}

int area_seek(GFILE* f, int line) {
  g_lines.index = line;
  f->current_line = line;
  return 0;
}

// The right column x1 is included but the bottom row y1 is not: 5,0 to 20,3 covers 16 pixels in
// each of 3 rows.
struct AreaCase {
  const char* label;
  int data_type, width, height;
  int x0, y0, x1, y1;
  int planes;        // output planes given
  int read_planes;   // planes the format is asked for
  // the rectangle after ordering and cutting
  int cx0, cy0, cx1, cy1;
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.label; }

class FileArea : public testing::TestWithParam<AreaCase> {};

TEST_P(FileArea, CopiesTheRectangleIntoPackedPlanes) {
  const AreaCase& c = GetParam();
  g_lines = LineLog();
  Record r;
  r->data_type = c.data_type;
  r->width = c.width;
  r->height = c.height;
  r->open_mode = RQX_MODE_READ;
  r->getline = area_getline;
  r->seek = area_seek;
  if (c.data_type == RQX_DT_RGB) r->bands = 3;

  std::vector<std::vector<unsigned char>> out(3, std::vector<unsigned char>(4096, 0xEE));
  // Planes the case does not ask for are passed as null.
  EXPECT_EQ(rqx_get_file_area(r, c.x0, c.y0, c.x1, c.y1, out[0].data(), c.planes > 1 ? out[1].data() : nullptr,
                              c.planes > 2 ? out[2].data() : nullptr),
            0);
  EXPECT_EQ(g_lines.index, c.cy0) << "positioned at the first row";
  EXPECT_EQ(g_lines.count, c.read_planes);
  int m = c.cx1 - c.cx0 + 1;
  int rows = c.cy1 - c.cy0;
  // One read per row of the rectangle, so rows above and below it are not fetched.
  EXPECT_EQ(g_lines.calls, rows);
  if (is_bilevel(c.data_type)) {
    // Every output row starts on a new word. Columns 5 to 20 are 16 pixels and fit one word,
    // although they straddle two words in the source.
    int words = (m + 15) / 16;
    const auto* w = reinterpret_cast<const uint16_t*>(out[0].data());
    for (int row = 0; row < rows; ++row) {
      for (int j = 0; j < m; ++j) {
        // Output pixel 0 must be the top bit of its word, so an unaligned left edge has to be
        // shifted and not just copied word by word.
        bool got = (w[row * words + j / 16] >> (15 - j % 16)) & 1;
        ASSERT_EQ(got, bit_at(c.cx0 + j, c.cy0 + row)) << "row " << row << " pixel " << j;
      }
    }
    EXPECT_EQ(w[rows * words], 0xEEEE) << "written past the rectangle";
  } else {
    int f = area_factor(c.data_type);
    int row_bytes = m * f;
    for (int b = 0; b < c.planes; ++b) {
      for (int row = 0; row < rows; ++row) {
        for (int j = 0; j < row_bytes; ++j) {
          ASSERT_EQ(out[b][row * row_bytes + j], lines_sample(c.cx0 * f + j, c.cy0 + row, b))
              << "plane " << b << " row " << row << " byte " << j;
        }
      }
      EXPECT_EQ(out[b][rows * row_bytes], 0xEE) << "written past the rectangle";
    }
  }
}

// Swapped corners are put in order, and a rectangle too large is cut to column width-1 and row
// height: 100,100 on a 40 by 4 image becomes 39,4. The last case shows that three output planes
// make the format deliver three even for a one-plane type.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileArea,
    testing::Values(
        AreaCase{"BilevelFromPixel5To20", 1, 40, 4, 5, 0, 20, 3, 1, 1, 5, 0, 20, 3},
        AreaCase{"BilevelSwappedCorners", 1, 40, 4, 20, 3, 5, 0, 1, 1, 5, 0, 20, 3},
        AreaCase{"BilevelWordAligned", 1, 40, 4, 16, 1, 39, 4, 1, 1, 16, 1, 39, 4},
        AreaCase{"BilevelTwoWordsUnaligned", 1, 40, 4, 5, 0, 36, 2, 1, 1, 5, 0, 36, 2},
        AreaCase{"BilevelCutToTheImage", 1, 40, 4, 30, 0, 100, 100, 1, 1, 30, 0, 39, 4},
        AreaCase{"FaxCodedBilevel", 23, 40, 4, 3, 1, 18, 3, 1, 1, 3, 1, 18, 3},
        AreaCase{"Bytes", 2, 10, 5, 2, 1, 6, 4, 1, 1, 2, 1, 6, 4},
        AreaCase{"SixteenBitSamples", 3, 10, 5, 2, 1, 6, 4, 1, 1, 2, 1, 6, 4},
        AreaCase{"FloatSamples", 5, 6, 3, 1, 0, 4, 2, 1, 1, 1, 0, 4, 2},
        AreaCase{"DoubleSamples", 7, 6, 3, 4, 2, 1, 0, 1, 1, 1, 0, 4, 2},
        AreaCase{"SixteenBytePixels", 8, 6, 3, 0, 0, 2, 3, 1, 1, 0, 0, 2, 3},
        AreaCase{"Rgb", 28, 10, 5, 2, 1, 6, 4, 3, 3, 2, 1, 6, 4},
        AreaCase{"BytesAskedAsThreePlanes", 2, 10, 5, 0, 0, 9, 2, 3, 3, 0, 0, 9, 2}),
    [](const testing::TestParamInfo<AreaCase>& info) { return std::string(info.param.label); });

// ---- Run-length lines ------------------------------------------------------------------------------------

int spy_getrle(GFILE* f, int count, void** planes) {
  g_lines.count = count;
  // rle_count carries the buffer size in and the byte count out, so it has to be logged before it
  // is overwritten.
  g_lines.rle_count_in = f->rle_count;
  if (f->rle_count < 42) {
    f->status = RQX_RLE_BUFFER_SMALL;
    // On failure the field returns the size needed, which lets a caller allocate that much and try
    // again.
    f->rle_count = 42;
    return 0;
  }
  memset(planes[0], 0x5A, 42);
  f->rle_count = 42;
  return 1;
}

int spy_putrle(GFILE* f, int count, void** planes) {
  g_lines.count = count;
  g_lines.planes.assign(planes, planes + count);
  g_lines.rle_count_in = f->rle_count;
  return 1;
}

TEST(RunLengthLines, SizeTravelsInAndOut) {
  g_lines = LineLog();
  Record r;
  r->width = 100;
  r->height = 2;
  r->open_mode = RQX_MODE_WRITE_MODIFY;
  r->getrleline = spy_getrle;
  r->putrleline = spy_putrle;
  unsigned char b[128];
  int size = 128;
  EXPECT_EQ(rqx_get_rle_line(r, b, &size), 0);
  EXPECT_EQ(g_lines.rle_count_in, 128);
  EXPECT_EQ(g_lines.count, 1);
  EXPECT_EQ(size, 42);

  // Smaller than the 42 bytes the spy needs, so the call fails but still updates size.
  size = 10;
  EXPECT_EQ(rqx_get_rle_line(r, b, &size), 1);
  EXPECT_EQ(size, 42) << "the size needed comes back";
  EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);

  EXPECT_EQ(rqx_put_rle_line(r, b, 17), 0);
  EXPECT_EQ(g_lines.rle_count_in, 17);
  EXPECT_EQ(g_lines.planes, std::vector<void*>{b});
  // The spy does not move the line, so this step comes from rqx_put_rle_line; the two gets before
  // it left the line at 0.
  EXPECT_EQ(r->current_line, 1);
}

// ---- Pre-compressed data ------------------------------------------------------------------------------

struct CompCase {
  const char* label;
  uint32_t flags;       // added after the open
  int standard;         // rebinding by header id 500 (0 keeps the maker's format)
  int start_line;
  size_t capacity;
  bool read_only;
  int result;
  int32_t status;
  // An offset in the memory file: 8 when a header goes first, 0 when the header flag is already
  // set.
  size_t written_at;    // where the data must be; SIZE_MAX when nothing is written
};

void PrintTo(const CompCase& c, std::ostream* os) { *os << c.label; }

class CompressedData : public testing::TestWithParam<CompCase> {};

TEST_P(CompressedData, WritesTheWholeImageAsOneBlock) {
  const CompCase& c = GetParam();
  // The substitute writers are set up before the file is opened and stay alive until after
  // rqx_close.
  SpyWriters spies;
  WriterGuard other(2, spy_write_open_2);
  WriterGuard cals(RQX_STD_CALS, spy_write_open_2);
  MemFile mem(c.capacity);
  GFILE* f = rqx_open_w(mem.name().c_str());
  ASSERT_NE(f, nullptr);
  if (c.standard) {
    int s = c.standard;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_STANDARD, &s), 0);
  }
  f->height = 10;
  f->flags |= c.flags;
  f->current_line = c.start_line;
  // Changed after the open because rqx_open_w would otherwise leave the file writable.
  if (c.read_only) f->open_mode = RQX_MODE_READ;
  std::vector<unsigned char> data = random_bytes(100, 8);

  EXPECT_EQ(rqx_put_comp_data(f, data.data(), 100), c.result);
  EXPECT_EQ(last_status(), c.status);
  if (c.written_at != SIZE_MAX) {
    EXPECT_TRUE(std::equal(data.begin(), data.end(), mem.data.begin() + c.written_at));
    EXPECT_EQ(f->current_line, 10);
  } else {
    // A call that stores nothing leaves the line alone, even when it returns 0 as in the
    // OtherFormat case, so a result of 0 does not by itself prove that data was written.
    EXPECT_EQ(f->current_line, c.start_line);
    if (c.status != RQX_WRITE_FAILED) {  // a short write may leave what fitted
      // Searching for the first eight bytes anywhere in the file also catches data written at a
      // wrong offset.
      EXPECT_EQ(std::search(mem.data.begin(), mem.data.end(), data.begin(), data.begin() + 8), mem.data.end())
          << "the data must not be written";
    }
  }
  rqx_close(f);
}

// In the short-write case 100 bytes meet a capacity of 50, so the write fails partway and the line
// must stay at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompressedData,
    testing::Values(
        CompCase{"MakersFormatWritesHeaderThenData", 0, 0, 0, 256, false, 0, RQX_OK, 8},
        CompCase{"HeaderAlreadyWritten", RQX_F_HEADER_WRITTEN, 0, 0, 256, false, 0, RQX_OK, 0},
        CompCase{"CalsWritesTheBlock", RQX_F_HEADER_WRITTEN, RQX_STD_CALS, 0, 256, false, 0, RQX_OK, 0},
        CompCase{"TiledRefused", RQX_F_TILED, 0, 0, 256, false, 1, RQX_NOT_STANDARD, SIZE_MAX},
        CompCase{"SuperTileRefused", RQX_F_SUT, 0, 0, 256, false, 1, RQX_NOT_STANDARD, SIZE_MAX},
        CompCase{"RawRefused", RQX_F_RAW, 0, 0, 256, false, 1, RQX_NOT_STANDARD, SIZE_MAX},
        CompCase{"ReadOnlyRefused", RQX_F_HEADER_WRITTEN, 0, 0, 256, true, 1, RQX_NEED_WRITE, SIZE_MAX},
        CompCase{"PastTheEnd", RQX_F_HEADER_WRITTEN, 0, 10, 256, false, 1, RQX_PAST_END, SIZE_MAX},
        CompCase{"ShortWrite", RQX_F_HEADER_WRITTEN, 0, 0, 50, false, 1, RQX_WRITE_FAILED, SIZE_MAX},
        CompCase{"OtherFormatWritesNothing", RQX_F_HEADER_WRITTEN, 2, 0, 256, false, 0, RQX_OK, SIZE_MAX}),
    [](const testing::TestParamInfo<CompCase>& info) { return std::string(info.param.label); });

struct TiffCompCase {
  const char* label;
  int strips;
  bool data;
  int result;
  int32_t status;
  bool written;
};

void PrintTo(const TiffCompCase& c, std::ostream* os) { *os << c.label; }

class TiffCompressedData : public testing::TestWithParam<TiffCompCase> {};

TEST_P(TiffCompressedData, FillsTheFirstStripOfASingleStripFile) {
  const TiffCompCase& c = GetParam();
  MemFile mem(512, false);
  // A start other than 0 shows that the strip offset is taken from the file position.
  mem.desc.position = 16;
  Record r;
  bind_inmem(r, &mem.desc);
  r->open_mode = RQX_MODE_WRITE;
  r->standard = RQX_STD_TIFF;
  r->height = 10;
  r->flags |= RQX_F_HEADER_WRITTEN;
  auto* t = static_cast<TIFF_SPECS*>(calloc(1, sizeof(TIFF_SPECS)));
  t->num_strips = c.strips;
  t->strip_offsets = static_cast<int64_t*>(calloc(c.strips, sizeof(int64_t)));
  t->strip_byte_counts = static_cast<int64_t*>(calloc(c.strips, sizeof(int64_t)));
  // Marker values, so that both a filled entry and a zeroed one can be told from an untouched one.
  t->strip_offsets[0] = 999;
  t->strip_byte_counts[0] = 999;
  r->specs = t;
  std::vector<unsigned char> data = random_bytes(100, 9);

  EXPECT_EQ(rqx_put_comp_data(r, c.data ? data.data() : nullptr, 100), c.result);
  EXPECT_EQ(last_status(), c.status);
  if (c.written) {
    EXPECT_TRUE(std::equal(data.begin(), data.end(), mem.data.begin() + 16));
    EXPECT_EQ(t->strip_offsets[0], 16);
    EXPECT_EQ(t->strip_byte_counts[0], 100);
    EXPECT_EQ(r->current_line, 10);
    EXPECT_NE(r->flags & RQX_F_COMP_WRITTEN, 0u);
  } else {
    EXPECT_EQ(mem.desc.position, 16u) << "nothing may be written";
    EXPECT_EQ(r->current_line, 0);
    EXPECT_EQ(r->flags & RQX_F_COMP_WRITTEN, 0u);
  }
  // Missing data fails with RQX_WRITE_FAILED, yet the first strip's entries are still set to 0 and
  // do not keep their old values.
  if (!c.data) {
    EXPECT_EQ(t->strip_offsets[0], 0);
    EXPECT_EQ(t->strip_byte_counts[0], 0);
  }
  free(t->strip_offsets);
  free(t->strip_byte_counts);
  // Cleared after the free so that a later release of the specs cannot free the arrays a second
  // time.
  t->strip_offsets = nullptr;
  t->strip_byte_counts = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiffCompressedData,
    testing::Values(TiffCompCase{"SingleStrip", 1, true, 0, RQX_OK, true},
                    TiffCompCase{"SeveralStripsRefused", 2, true, 1, RQX_SINGLE_STRIP, false},
                    TiffCompCase{"NoData", 1, false, 1, RQX_WRITE_FAILED, false}),
    [](const testing::TestParamInfo<TiffCompCase>& info) { return std::string(info.param.label); });

// ---- Positioning -----------------------------------------------------------------------------------------

int spy_seek(GFILE* f, int line) {
  ++g_lines.calls;
  g_lines.index = line;
  // A target past the end sets the status and returns before current_line changes, so a failed
  // seek keeps the old position.
  if (line >= f->height) {
    f->status = RQX_PAST_END;
    return 1;
  }
  f->current_line = line;
  return 0;
}

// Logs the index but does not store it in the record, and returns 0 for success.
int spy_index(GFILE*, int index) {
  ++g_lines.calls;
  g_lines.index = index;
  return 0;
}

// A skip is turned into a seek from the current line: 5+3 = 8 succeeds, while 8+4 = 12 exceeds the
// height of 10 and leaves the line at 8.
TEST(Positioning, SeekSkipTellGoThroughTheFormat) {
  g_lines = LineLog();
  Record r;
  r->height = 10;
  r->seek = spy_seek;
  EXPECT_EQ(rqx_seek(r, 5), 0);
  EXPECT_EQ(r->current_line, 5);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(rqx_skip(r, 3), 0);
  EXPECT_EQ(g_lines.index, 8);
  EXPECT_EQ(rqx_skip(r, 4), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  // Left over on purpose: rqx_tell must still return the line and must clear the status.
  r->status = RQX_PAST_END;
  EXPECT_EQ(rqx_tell(r), 8);
  EXPECT_EQ(r->status, 0);
}

TEST(Positioning, ActiveOverviewAlreadySetNeedsNoFormatCall) {
  g_lines = LineLog();
  Record r;
  r->setactiveov = spy_index;
  r->setactiveimage = spy_index;
  rqx_set_last_status(RQX_PAST_END);
  // A fresh record already has -1 active, so the call succeeds without the format but still clears
  // the stale last status.
  EXPECT_EQ(rqx_set_active_ov(r, -1), 0);
  EXPECT_EQ(g_lines.calls, 0);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(rqx_set_active_ov(r, 2), 0);
  EXPECT_EQ(g_lines.calls, 1);
  EXPECT_EQ(g_lines.index, 2);
  EXPECT_EQ(rqx_set_active_image(r, 3), 0);
  EXPECT_EQ(g_lines.calls, 2);
  EXPECT_EQ(g_lines.index, 3);
}

TEST(Positioning, SeekToDataStartRewindsThroughTheFormat) {
  Record r;
  rqx_set_last_status(0);
  // Without a rewind slot the call can only report RQX_UNSUPPORTED. The outcome is read from the
  // last status.
  RQX_seek_to_data0(r);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  r->rewind = [](GFILE* f) { f->current_line = 0; };
  r->current_line = 4;
  // An old error on the record must not show up as the result of a successful rewind.
  r->status = RQX_PAST_END;
  RQX_seek_to_data0(r);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(r->current_line, 0);
}

}  // namespace
