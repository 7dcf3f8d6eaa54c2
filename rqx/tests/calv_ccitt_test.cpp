// Fax-coded lines of the maker's format (data types 23 and 24): images written through the
// library and read back, one decode per image, restart strips with their saved states,
// bit order, the single page write, and coded data that are damaged or end early.
#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/rqx_ccitt.h"
#include "rqx/rqx_cit.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;
using rqxtest::read_file;
using rqxtest::write_file;

constexpr size_t kDataStart = 1024;  // header of a file without colour table or packets
// Byte offset of the header's 32-bit little-endian height. Tests patch it in a written file so
// that the header disagrees with the coded lines.
constexpr size_t kHeightOffset = 188;

using Row = std::vector<uint16_t>;
using Image = std::vector<Row>;

// Blackens the half-open span x0 to x1, clipped to the row, so callers may pass strokes that
// overhang either edge. Pixel 17 is word 1, mask 0x8000 >> 1 = 0x4000.
void set_pixels(Row& row, int x0, int x1, int width) {
  for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) row[size_t(x) / 16] |= uint16_t(0x8000u >> (x % 16));
}

// A drawing-like bilevel page: a frame, long and short lines, text-like blocks of small
// glyphs, diagonal hatching and a few solid areas.
Image drawing(int width, int height) {
  // The width is rounded up to whole words: 37 pixels take (37 + 15) / 16 = 3. The unused bits of
  // the last word stay 0, which later comparisons with read_line need.
  Image img(size_t(height), Row(size_t(width + 15) / 16, 0));
  // The seed comes from the size alone, so equal sizes give equal pictures in every run; 300 by
  // 200 starts from 300 * 31 + 200 = 9500.
  uint32_t seed = uint32_t(width * 31 + height);
  for (int y = 0; y < height; ++y) {
    Row& r = img[size_t(y)];
    if (y < 2 || y >= height - 2) set_pixels(r, 0, width, width);
    set_pixels(r, 0, 2, width);
    set_pixels(r, width - 2, width, width);
    if (y % 37 == 5) set_pixels(r, width / 8, width - width / 8, width);
    if (y % 53 < 3) set_pixels(r, width / 3, width / 3 + 1 + y % 7, width);
    // The pattern repeats every 24 rows, and rows 6 to 15 of each period carry the text blocks.
    int band = y % 24;
    if (band >= 6 && band < 16) {
      // Text: glyph cells of 8 pixels with 1 to 3 strokes each.
      for (int x = width / 10; x + 8 < width / 2; x += 9) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform. It advances once per cell, also for cells left empty.
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 5 == 0) continue;
        int strokes = int((seed >> 20) % 3) + 1;
        for (int s = 0; s < strokes; ++s) {
          // One draw places every stroke of the cell: strokes 0, 1 and 2 take their offsets of 0
          // to 6 from the bits at 8, 12 and 16 upwards.
          int at = x + int((seed >> (8 + 4 * s)) % 7);
          // On the first and last text row strokes are 4 pixels wide instead of 1, which gives
          // glyphs horizontal bars and runs of varying length.
          set_pixels(r, at, at + 1 + (band == 6 || band == 15 ? 3 : 0), width);
        }
      }
    }
    // Hatching in the right half.
    for (int x = width / 2 + ((y * 3) % 12); x < width - 4; x += 12) set_pixels(r, x, x + 2, width);
    // A solid block 19 rows high where the page is tall enough: for 300 by 200 it covers rows 101
    // to 119 and columns 60 to 74.
    if (y > height / 2 && y < height / 2 + 20) set_pixels(r, width / 5, width / 4, width);
  }
  return img;
}

// Builds a page of one colour. A black page still has clear bits beyond the width, because
// set_pixels clips there.
Image solid(int width, int height, bool black) {
  Image img(size_t(height), Row(size_t(width + 15) / 16, 0));
  if (black)
    for (Row& r : img) set_pixels(r, 0, width, width);
  return img;
}

using rqxtest::set_int;

// Writes a whole image, taking its height from the number of rows; the header fields are set
// before the first line goes out. It returns void because the ASSERT macros need that, and a
// failed one leaves only this helper, not the calling test.
void write_image(const std::string& path, int type, const Image& img, int width) {
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, width), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, int32_t(img.size())), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, type), 0);
  for (const Row& r : img) {
    // rqx_put_line takes a non-const pointer, so it gets a copy and the caller's image stays fit
    // for comparing afterwards.
    Row copy = r;
    ASSERT_EQ(rqx_put_line(f, copy.data()), 0) << std::hex << last_status();
  }
  rqx_close(f);
}

// Reads the current line; the row, or an empty row with *status set on failure.
Row read_line(GFILE* f, int width, int32_t* status) {
  // The buffer is one word longer than the row. That word is dropped below, so the result has the
  // same length as a drawn row.
  Row r(size_t(width + 15) / 16 + 1, 0);
  *status = rqx_get_line(f, r.data()) == 0 ? 0 : last_status();
  if (*status) return {};
  r.pop_back();
  // Clears the bits beyond the width, which are not part of the picture. Width 37 leaves 5 pixels
  // in the last word, and 0xFFFF0000 >> 5 ends in 0xF800, keeping the top five bits. A full last
  // word must skip this, since a shift by 0 would give the mask 0.
  if (width % 16) r.back() &= uint16_t(0xFFFF0000u >> (width % 16));
  return r;
}

// Counts the reads and seeks a file makes through its I/O slots.
struct IoCounter {
  // The I/O slots are plain function pointers without room for an object, so the state is static
  // and only one file can be counted at a time.
  static inline int reads = 0;
  static inline RQX_FREAD_FN fread = nullptr;
  static inline RQX_FSEEK_FN fseek = nullptr;
  static size_t count_read(void* b, size_t s, size_t n, void* fp) {
    ++reads;
    return fread(b, s, n, fp);
  }
  static int count_seek(void* fp, int64_t o, int w) {
    // Seeks go into the same total as reads, so an unchanged total means that the file was not
    // touched in either way.
    ++reads;
    return fseek(fp, o, w);
  }
  // Saves the file's own functions before putting the counting ones in their place. Wrap a file
  // only once: a second time would save count_read as the original, and it would call itself
  // without end. The hooks stay in place after the object is gone.
  explicit IoCounter(GFILE* f) {
    fread = f->fread;
    fseek = f->fseek;
    f->fread = count_read;
    f->fseek = count_seek;
    reads = 0;
  }
};

// ---- Round trips ------------------------------------------------------------------------------

struct RoundTrip {
  const char* name;
  int type;
  int width;
  int height;
  int kind;  // 0 drawing, 1 white, 2 black
};

class CalvFaxRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Reads the image once from top to bottom and then 40 lines in scattered order, so that lines must
// come out right whatever was read before them.
TEST_P(CalvFaxRoundTrip, WrittenLinesReadBackInOrderAndAtRandom) {
  const RoundTrip& c = GetParam();
  Image img = c.kind == 0 ? drawing(c.width, c.height) : solid(c.width, c.height, c.kind == 2);
  TempDir dir;
  std::string path = dir.path("fax.calv");
  write_image(path, c.type, img, c.width);
  std::vector<unsigned char> bytes = read_file(path);
  ASSERT_GT(bytes.size(), kDataStart);
  // Everything behind the header is coded data, padded to a multiple of four bytes.
  EXPECT_EQ((bytes.size() - kDataStart) % 4, 0u);

  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->data_type, c.type);
  for (int y = 0; y < c.height; ++y) {
    int32_t st = 0;
    Row got = read_line(f, c.width, &st);
    ASSERT_EQ(st, 0) << "line " << y;
    ASSERT_EQ(got, img[size_t(y)]) << "line " << y;
  }
  uint32_t seed = 7;
  for (int i = 0; i < 40; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The fixed seed picks the same lines in each run. The lowest 8 bits are dropped because the
    // low bits of such a generator repeat after short periods.
    int y = int((seed >> 8) % uint32_t(c.height));
    ASSERT_EQ(rqx_seek(f, y), 0);
    int32_t st = 0;
    // A failed read gives an empty row, which cannot equal a drawn one, so the comparison also
    // catches errors; the status only explains them.
    ASSERT_EQ(read_line(f, c.width, &st), img[size_t(y)]) << "line " << y << std::hex << " status " << st;
  }
  rqx_close(f);
}

// The widths cover rows that end inside a word (300, 37, 1) and one that fills its last word (1728
// = 108 * 16). The black 5000-pixel lines hold a run longer than 2560, the longest that a single
// make-up code of the fax standards can express.
INSTANTIATE_TEST_SUITE_P(
    Images, CalvFaxRoundTrip,
    ::testing::Values(RoundTrip{"g4_drawing", 24, 300, 200, 0}, RoundTrip{"g3_drawing", 23, 300, 200, 0},
                      RoundTrip{"g4_fax_width", 24, 1728, 120, 0}, RoundTrip{"g3_fax_width", 23, 1728, 120, 0},
                      RoundTrip{"g4_odd_width", 24, 37, 50, 0}, RoundTrip{"g3_odd_width", 23, 37, 50, 0},
                      RoundTrip{"g4_one_pixel", 24, 1, 9, 2}, RoundTrip{"g3_one_pixel", 23, 1, 9, 2},
                      RoundTrip{"g4_white", 24, 5000, 30, 1}, RoundTrip{"g3_black", 23, 5000, 30, 2},
                      RoundTrip{"g4_black", 24, 700, 3, 2}),
    [](const ::testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

// ---- One decode ---------------------------------------------------------------------------------

TEST(CalvFax, FirstReadDecodesTheImageOnceAndLaterLinesComeFromMemory) {
  for (int type : {23, 24}) {
    SCOPED_TRACE(type);
    TempDir dir;
    std::string path = dir.path("once.calv");
    Image img = drawing(400, 150);
    write_image(path, type, img, 400);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    // Hooked in after the open, so reading the header does not count.
    IoCounter io(f);
    int32_t st = 0;
    ASSERT_EQ(read_line(f, 400, &st), img[0]);
    EXPECT_GT(IoCounter::reads, 0);
    int after_first = IoCounter::reads;
    // The last line and then an earlier one: the first read must have decoded the image to its end
    // and kept all of it.
    ASSERT_EQ(rqx_seek(f, 149), 0);
    ASSERT_EQ(read_line(f, 400, &st), img[149]);
    ASSERT_EQ(rqx_seek(f, 70), 0);
    ASSERT_EQ(read_line(f, 400, &st), img[70]);
    EXPECT_EQ(IoCounter::reads, after_first);
    rqx_close(f);
  }
}

// ---- Bit order ----------------------------------------------------------------------------------

TEST(CalvFax, Group4BitsAreReversedOnlyWithoutTheNoReversalFlag) {
  TempDir dir;
  Image img = drawing(200, 60);
  std::string plain = dir.path("plain.calv"), reversed = dir.path("reversed.calv");
  write_image(plain, 24, img, 200);
  std::vector<unsigned char> bytes = read_file(plain);
  unsigned char table[256];
  // Builds the table that mirrors the bits of a byte: 0x01 becomes 0x80 and 0x06 becomes 0x60.
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    table[i] = uint8_t(r);
  }
  std::vector<unsigned char> flipped = bytes;
  // Only the coded data are mirrored. The header stays as written, so both files open alike.
  for (size_t i = kDataStart; i < flipped.size(); ++i) flipped[i] = table[flipped[i]];
  write_file(reversed, flipped);

  // All four pairings of stored bit order and flag; the picture comes back only where the two
  // agree.
  struct Case {
    const std::string* path;
    bool no_reversal;
    bool equal;
  } cases[] = {{&plain, true, true}, {&reversed, false, true}, {&reversed, true, false}, {&plain, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(*c.path + (c.no_reversal ? " flag set" : " flag clear"));
    GFILE* f = rqx_open_r(c.path->c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->flags & RQX_F_NO_BITREV);
    // The flag has to change before the first read, because that read decodes the whole image.
    if (!c.no_reversal) f->flags &= ~RQX_F_NO_BITREV;
    bool all_equal = true;
    for (int y = 0; y < 60; ++y) {
      int32_t st = 0;
      // Data in the wrong bit order may fail to decode or decode to other pixels. Both count as
      // unequal, as a failed read returns an empty row.
      if (read_line(f, 200, &st) != img[size_t(y)]) all_equal = false;
    }
    EXPECT_EQ(all_equal, c.equal);
    rqx_close(f);
  }

  // A writer without the flag stores the reversed bits.
  std::string written = dir.path("written.calv");
  GFILE* f = rqx_open_w(written.c_str());
  ASSERT_NE(f, nullptr);
  // Cleared before any line is put, so that the whole page is stored mirrored.
  f->flags &= ~RQX_F_NO_BITREV;
  ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, 200), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, 60), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, 24), 0);
  for (Row r : img) ASSERT_EQ(rqx_put_line(f, r.data()), 0);
  rqx_close(f);
  // The comparison takes in the header too: the writer's flag changes the coded bytes and nothing
  // else in the file.
  EXPECT_EQ(read_file(written), flipped);

  // Group 3 data are never reversed.
  std::string g3 = dir.path("g3.calv");
  write_image(g3, 23, img, 200);
  f = rqx_open_r(g3.c_str());
  ASSERT_NE(f, nullptr);
  // With this flag clear, unmirrored type 24 data did not read back above; type 23 data must still
  // do so.
  f->flags &= ~RQX_F_NO_BITREV;
  int32_t st = 0;
  EXPECT_EQ(read_line(f, 200, &st), img[0]);
  rqx_close(f);
}

// ---- Writing ------------------------------------------------------------------------------------

// Counts the writes of a file.
struct WriteCounter {
  static inline std::vector<size_t> writes;
  static inline RQX_FWRITE_FN fwrite = nullptr;
  static size_t count(const void* b, size_t s, size_t n, void* fp) {
    // Keeps the size in bytes of each write, in order, so a test can check both how many there
    // were and how large they were.
    writes.push_back(s * n);
    return fwrite(b, s, n, fp);
  }
  explicit WriteCounter(GFILE* f) {
    fwrite = f->fwrite;
    f->fwrite = count;
    writes.clear();
  }
};

TEST(CalvFax, ThreeLinePageIsWrittenOnceAfterTheLastLinePaddedToFourBytes) {
  for (int type : {23, 24}) {
    SCOPED_TRACE(type);
    TempDir dir;
    std::string path = dir.path("three.calv");
    Image img = drawing(90, 3);
    GFILE* f = rqx_open_w(path.c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, 90), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, 3), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, type), 0);
    // The header is written before the counter goes in; otherwise its write could be counted along
    // with the page.
    ASSERT_EQ(rqx_write_header(f), 0);
    WriteCounter count(f);
    for (int y = 0; y < 3; ++y) {
      Row r = img[size_t(y)];
      ASSERT_EQ(rqx_put_line(f, r.data()), 0);
      if (y < 2) {
        // Coded lines are held in memory until the page is complete. The header's height of 3
        // tells the library which line is the last.
        EXPECT_TRUE(WriteCounter::writes.empty()) << "after line " << y;
      }
    }
    ASSERT_EQ(WriteCounter::writes.size(), 1u);
    size_t page = WriteCounter::writes[0];
    EXPECT_EQ(page % 4, 0u);
    // The recorded size includes the padding, so it equals the number of bytes written.
    EXPECT_EQ(f->cit->coded_size, page);
    rqx_close(f);
    EXPECT_EQ(read_file(path).size(), kDataStart + page);
  }
}

TEST(CalvFax, PageBufferStartsAtTheAreaOrOneBytePer115PixelsForLargeUntiledPages) {
  // Untiled pages change over somewhere between 7920 and 8000 pixels: 80 by 99 keeps its area of
  // 7920, while 80 by 100 gives 8000 / 115 = 69, remainder dropped. Tiled pages keep the full area
  // at any size shown here.
  struct Case {
    int width, height;
    bool tiled;
    size_t bytes;
  } cases[] = {{100, 100, false, 86}, {100, 100, true, 10000}, {80, 99, false, 7920},
               {80, 100, false, 69}, {512, 512, true, 262144}, {1, 1, false, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(RQX_cit_page_estimate(c.width, c.height, c.tiled), c.bytes) << c.width << "x" << c.height;
}

TEST(CalvFax, WidthTheCoderCannotTakeIsRefused) {
  TempDir dir;
  std::string path = dir.path("wide.calv");
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  // The header accepts the width; the refusal comes with the first line, when the coder is needed.
  ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, RQX_FAX_MAX_WIDTH + 1), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, 2), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, 24), 0);
  Row r(size_t(RQX_FAX_MAX_WIDTH + 16) / 16, 0);
  EXPECT_NE(rqx_put_line(f, r.data()), 0);
  EXPECT_EQ(last_status(), RQX_BAD_SIZE);
  rqx_close(f);
}

// ---- Restart strips -----------------------------------------------------------------------------

TEST(CalvFax, RestartStripsDecodeFromTheNearestSavedState) {
  TempDir dir;
  std::string path = dir.path("strips.calv");
  const int width = 640, height = 256;
  Image img = drawing(width, height);
  write_image(path, 24, img, width);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_CCITT_STRIP_LINES, 64), 0);
  GCIT* c = f->cit;
  // 256 lines in strips of 64 make 4 strips, and the table has two entries more, 6 in all.
  ASSERT_EQ(c->saved_count, height / 64 + 2);
  IoCounter io(f);

  int32_t st = 0;
  // The line is set directly because rqx_seek counts in strips once a strip height is set.
  f->current_line = 200;
  ASSERT_EQ(read_line(f, width, &st), img[200]) << std::hex << st;
  EXPECT_EQ(c->window_start, 192);
  // Getting to strip 3 means decoding strips 0 to 2 first, and the start of each strip is saved on
  // the way. Strip 4 would begin after the last line, so its entry stays empty.
  for (int s = 0; s < 4; ++s) EXPECT_NE(c->saved_positions[s], nullptr) << "strip " << s;
  EXPECT_EQ(c->saved_positions[4], nullptr);
  int reads = IoCounter::reads;

  // Strips 1 and 2 are needed no more: line 10 comes from strip 0 and line 200 from the
  // saved start of strip 3, so damage to their data goes unseen.
  ASSERT_LT(c->saved_positions[1], c->saved_positions[3]);
  // The saved positions point into the coded data held in memory, so this damages the open image
  // and not the file. The check above makes sure that the length is positive.
  std::memset(c->saved_positions[1], 0, size_t(c->saved_positions[3] - c->saved_positions[1]));
  f->current_line = 10;
  ASSERT_EQ(read_line(f, width, &st), img[10]) << std::hex << st;
  EXPECT_EQ(c->window_start, 0);
  f->current_line = 63;
  ASSERT_EQ(read_line(f, width, &st), img[63]);
  // The window has moved back to strip 0, so strip 3 is decoded again, now from its saved start
  // and past the damaged bytes.
  f->current_line = 255;
  ASSERT_EQ(read_line(f, width, &st), img[255]);
  EXPECT_EQ(c->window_start, 192);
  EXPECT_EQ(IoCounter::reads, reads);

  // Strip 1 itself is decoded from its state and meets the damage.
  f->current_line = 100;
  EXPECT_TRUE(read_line(f, width, &st).empty());
  EXPECT_NE(st, 0);
  rqx_close(f);
}

TEST(CalvFax, BusyFirstLineDoesNotGrowTheRunStoreByTheLinesToCome) {
  TempDir dir;
  std::string path = dir.path("busy.calv");
  const int width = 4000, height = 128;
  Image img = solid(width, height, false);
  // Every second pixel is black, giving about 4000 runs in this line while the other lines are
  // white. Space for 64 such lines would be some 256000 entries.
  for (int x = 0; x < width; x += 2) set_pixels(img[0], x, x + 1, width);
  write_image(path, 24, img, width);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_CCITT_STRIP_LINES, 64), 0);
  int32_t st = 0;
  ASSERT_EQ(read_line(f, width, &st), img[0]);
  // The store holds the strip's runs, not the first line's runs times the strip height.
  EXPECT_LE(f->cit->runs_capacity, 4 * RQX_FAX_LINE_ENTRIES(width) * sizeof(uint16_t));
  f->current_line = 100;
  ASSERT_EQ(read_line(f, width, &st), img[100]);
  rqx_close(f);
}

TEST(CalvFax, SeekWithRestartStripsTakesAStrip) {
  TempDir dir;
  std::string path = dir.path("seek.calv");
  write_image(path, 24, drawing(64, 100), 64);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_CCITT_STRIP_LINES, 16), 0);
  // 100 lines in strips of 16 make strips 0 to 6, the last with 4 lines. Strip 6 can be sought,
  // and strip 100 / 16 + 1 = 7 is past the end.
  EXPECT_EQ(rqx_seek(f, 6), 0);
  EXPECT_EQ(f->current_line, 6);
  EXPECT_NE(rqx_seek(f, 100 / 16 + 1), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
}

TEST(CalvFax, StripHeightIsSetForReadingOnly) {
  TempDir dir;
  std::string path = dir.path("w.calv");
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, 24), 0);
  // A file open for writing refuses the strip height, although its data type is one that takes
  // strips when read.
  EXPECT_NE(set_int(f, RQX_HDR_CCITT_STRIP_LINES, 8), 0);
  EXPECT_EQ(last_status(), RQX_NEED_READ);
  rqx_close(f);
}

// ---- Coded data that end early or are damaged ---------------------------------------------------

// A 10-line image whose header claims 20 lines.
std::string short_image(const TempDir& dir, int type, const Image& img) {
  std::string path = dir.path("short.calv");
  // The width is fixed here, so img must be 120 pixels wide.
  write_image(path, type, img, 120);
  std::vector<unsigned char> bytes = read_file(path);
  // Only the height in the header changes; the coded data still stop after the rows of img.
  plat_put_le32(bytes.data() + kHeightOffset, 20);
  write_file(path, bytes);
  return path;
}

TEST(CalvFax, LinesBeyondTheCodedLinesFail) {
  struct Case {
    int type;
    int strip_height;
    int line;
    int32_t status;  // 0: the line reads as written
  } cases[] = {
      {24, 0, 9, 0},   {24, 0, 10, RQX_READ_FAILED},  {24, 0, 19, RQX_READ_FAILED},
      {23, 0, 9, 0},   {23, 0, 12, RQX_READ_FAILED},  {24, 4, 9, 0},
      {24, 4, 10, RQX_READ_FAILED}, {24, 4, 17, RQX_READ_FAILED}, {24, 4, 3, 0},
  };
  Image img = drawing(120, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " strips " << c.strip_height << " line " << c.line);
    // Each case gets a fresh file and decoder, so a failure in one cannot affect the next.
    TempDir dir;
    std::string path = short_image(dir, c.type, img);
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->height, 20);
    if (c.strip_height) {
      ASSERT_EQ(set_int(f, RQX_HDR_CCITT_STRIP_LINES, c.strip_height), 0);
    }
    f->current_line = c.line;
    int32_t st = 0;
    Row got = read_line(f, 120, &st);
    EXPECT_EQ(st, c.status);
    if (c.status == 0) {
      EXPECT_EQ(got, img[size_t(c.line)]);
    }
    rqx_close(f);
  }
}

TEST(CalvFax, DamagedCodedDataFailFromTheDamageOn) {
  struct Case {
    const char* name;
    int type;
    double at;      // where the damage starts, as a part of the coded data
    bool truncate;  // else 16 zero bytes
  } cases[] = {{"g4_truncated", 24, 0.5, true}, {"g3_truncated", 23, 0.5, true},
               {"g4_zeros", 24, 0.3, false},    {"g4_truncated_early", 24, 0.01, true},
               {"g4_zeros_at_start", 24, 0.0, false}};
  const int width = 300, height = 120;
  Image img = drawing(width, height);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = dir.path("damaged.calv");
    write_image(path, c.type, img, width);
    std::vector<unsigned char> bytes = read_file(path);
    // The position is rounded down: with 1000 coded bytes, 0.3 gives 1024 + 300. Cases that zero
    // bytes need at least 16 bytes from there to the end of the file.
    size_t at = kDataStart + size_t(double(bytes.size() - kDataStart) * c.at);
    if (c.truncate) bytes.resize(at);
    else std::fill(bytes.begin() + long(at), bytes.begin() + long(at + 16), 0);
    write_file(path, bytes);

    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    // -1 means that no line has failed yet. Lines before the damage may be served but must be
    // exact, and after the first failure no later line may be served.
    int first_failure = -1;
    for (int y = 0; y < height; ++y) {
      int32_t st = 0;
      Row got = read_line(f, width, &st);
      if (st == 0) {
        ASSERT_EQ(first_failure, -1) << "line " << y << " served after a failed line";
        ASSERT_EQ(got, img[size_t(y)]) << "line " << y << " served with status 0";
      } else if (first_failure < 0) {
        first_failure = y;
      }
    }
    // At least one line must fail; damage that went unnoticed would leave this at -1.
    EXPECT_GE(first_failure, 0);
    rqx_close(f);
  }
}

TEST(CalvFax, CodedSizeIsCheckedAgainstTheFile) {
  TempDir dir;
  std::string path = dir.path("empty.calv");
  write_image(path, 24, drawing(64, 8), 64);
  std::vector<unsigned char> bytes = read_file(path);
  bytes.resize(kDataStart);  // no coded data at all
  write_file(path, bytes);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  int32_t st = 0;
  EXPECT_TRUE(read_line(f, 64, &st).empty());
  EXPECT_EQ(st, RQX_READ_FAILED);
  // A second attempt must fail as well: the first failure may not leave behind something that
  // passes for a decoded image.
  EXPECT_TRUE(read_line(f, 64, &st).empty());
  EXPECT_NE(st, 0);
  rqx_close(f);

  // A damaged height does not size the strip tables.
  write_image(path, 24, drawing(64, 8), 64);
  bytes = read_file(path);
  plat_put_le32(bytes.data() + kHeightOffset, 0x7FFFFFF0);
  write_file(path, bytes);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  // One line per strip would need over two thousand million table entries for this height, so the
  // request must fail with a status.
  EXPECT_NE(set_int(f, RQX_HDR_CCITT_STRIP_LINES, 1), 0);
  EXPECT_EQ(last_status(), RQX_NO_MEMORY);
  // Without strips the line table is sized by what the data can hold.
  EXPECT_FALSE(read_line(f, 64, &st).empty());
  rqx_close(f);
}


// ---- Several images of one file --------------------------------------------------------------

// Lines of bytes that differ per line and pixel.
std::vector<unsigned char> byte_line(int width, int y) {
  // Eight spare bytes follow the pixels; they stay 0 and are not compared.
  std::vector<unsigned char> r(size_t(width) + 8);
  for (int x = 0; x < width; ++x) r[size_t(x)] = uint8_t(x * 3 + y * 11);
  return r;
}

// Each image of a file is read, and sought in, as its own data type says: a fax-coded
// image before or after an uncoded one changes nothing of the other's reading.
TEST(CalvFax, EachImageOfAFileIsReadAsItsOwnDataTypeSays) {
  struct Case {
    int first, second;
  };
  const int width = 120, height = 60;
  Image img = drawing(width, height);
  // Type 2 is the uncoded image of one byte per pixel. The pairs put it before and after each fax
  // type, and the last pair joins the two fax types.
  for (Case c : {Case{24, 2}, Case{23, 2}, Case{2, 24}, Case{2, 23}, Case{24, 23}}) {
    SCOPED_TRACE("types " + std::to_string(c.first) + ", " + std::to_string(c.second));
    TempDir dir;
    std::string path = dir.path("two.calv");
    GFILE* f = rqx_open_w(path.c_str());
    ASSERT_NE(f, nullptr);
    for (int image = 0; image < 2; ++image) {
      int type = image == 0 ? c.first : c.second;
      // The second image is begun only after all lines of the first are put, and its header fields
      // are then set anew.
      if (image == 1) ASSERT_EQ(rqx_set_active_image(f, 1), 0) << std::hex << last_status();
      ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, width), 0);
      ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, height), 0);
      ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, type), 0);
      for (int y = 0; y < height; ++y) {
        Row fax = img[size_t(y)];
        std::vector<unsigned char> bytes = byte_line(width, y);
        // The line pointer is untyped, so the buffer must fit the active data type: packed words
        // for fax, bytes for type 2.
        void* line = type == 2 ? static_cast<void*>(bytes.data()) : static_cast<void*>(fax.data());
        ASSERT_EQ(rqx_put_line(f, line), 0) << "image " << image << " line " << y << std::hex << " " << last_status();
      }
    }
    rqx_close(f);
    // The result of the close is not returned here, so the last status is checked for errors from
    // finishing the file.
    ASSERT_EQ(last_status(), 0);

    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    // Both images twice, each time from the other one, lines taken at random.
    for (int image : {0, 1, 0, 1}) {
      int type = image == 0 ? c.first : c.second;
      ASSERT_EQ(rqx_set_active_image(f, image), 0) << std::hex << last_status();
      ASSERT_EQ(f->data_type, type);
      // An uncoded image gets its line index; a fax-coded one needs none.
      ASSERT_EQ(f->randomize(f), 0);
      // The index must be gone again when a fax image is selected after an uncoded one.
      EXPECT_EQ(f->line_offsets != nullptr, type == 2);
      // The order jumps back and forth, takes in the last and the first line, and ends with two
      // neighbours.
      for (int y : {7, 3, 59, 0, 31, 32}) {
        SCOPED_TRACE("image " + std::to_string(image) + " line " + std::to_string(y));
        ASSERT_EQ(rqx_seek(f, y), 0) << std::hex << last_status();
        if (type == 2) {
          // Filled with a non-zero value so that bytes the library leaves unwritten do not pass
          // for zeros.
          std::vector<unsigned char> got(size_t(width) + 8, 0xEE);
          ASSERT_EQ(rqx_get_line(f, got.data()), 0) << std::hex << last_status();
          std::vector<unsigned char> want = byte_line(width, y);
          ASSERT_EQ(std::memcmp(got.data(), want.data(), size_t(width)), 0);
        } else {
          int32_t st = 0;
          ASSERT_EQ(read_line(f, width, &st), img[size_t(y)]) << std::hex << st;
        }
      }
    }
    rqx_close(f);
  }
}

// Restart strips set on one image are laid out again for the next one selected: a wider
// and taller image has more strips and longer reference lines than the first.
TEST(CalvFax, RestartStripsFitEachImageSelected) {
  TempDir dir;
  std::string path = dir.path("strips.calv");
  // With strips of 16 the images have 3 and 19 strips, so tables sized for the first would be too
  // small for the second.
  const int widths[2] = {64, 1728}, heights[2] = {40, 300};
  Image imgs[2] = {drawing(widths[0], heights[0]), drawing(widths[1], heights[1])};
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  for (int image = 0; image < 2; ++image) {
    if (image == 1) ASSERT_EQ(rqx_set_active_image(f, 1), 0) << std::hex << last_status();
    ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, widths[image]), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, heights[image]), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, 24), 0);
    for (const Row& r : imgs[image]) {
      Row copy = r;
      ASSERT_EQ(rqx_put_line(f, copy.data()), 0) << std::hex << last_status();
    }
  }
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  // Set once, before any image is selected; the loop checks that the value survives each change
  // while the strips are laid out afresh.
  ASSERT_EQ(set_int(f, RQX_HDR_CCITT_STRIP_LINES, 16), 0);
  for (int image : {0, 1, 0}) {
    ASSERT_EQ(rqx_set_active_image(f, image), 0) << std::hex << last_status();
    int32_t lines = -1;
    ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_CCITT_STRIP_LINES, &lines), 0);
    EXPECT_EQ(lines, 16);
    for (int y : {heights[image] - 1, 3, heights[image] / 2}) {
      SCOPED_TRACE("image " + std::to_string(image) + " line " + std::to_string(y));
      f->current_line = y;
      int32_t st = 0;
      ASSERT_EQ(read_line(f, widths[image], &st), imgs[image][size_t(y)]) << std::hex << st;
    }
  }
  rqx_close(f);
}

}  // namespace
