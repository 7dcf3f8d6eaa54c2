// Writing TIFF files through the library and reading them back: every data type the
// writer takes, the strip layout it chooses, the caller's rows left as they were, short
// writes reported, an image closed before its last row still complete, several images,
// overviews, the maker's tags, generic tags, tiles (by rows and whole), copies between
// files, rows rewritten in a file opened for modification, seeks while writing, and grey
// and palette samples of 2 to 7 bits packed. Where libtiff's tools are on PATH they check
// the files too; without them those checks are skipped.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/file_size_limit.h"
#include "rqx/TIFF/gtiff.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::MemFile;
using rqxtest::TempDir;

// The shell's own lookup answers here: `command -v` exits 0 when the name resolves, and its output
// is thrown away. The name is pasted into the command unquoted, so it has to be a plain word such
// as tiffinfo.
bool tiff_write_have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// A tool's standard output and error (the paths are the test's own temporary names).
std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  // When the pipe cannot be opened the result is an empty string and *status keeps the value the
  // caller gave it.
  if (!p) return out;
  // The buffer only sets the size of one read; the loop appends chunk after chunk until fread
  // returns 0, so output longer than 4096 bytes is collected whole.
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // pclose waits for the command to end and gives its wait status, not the bare exit code. Zero
  // still means that the command ran and exited with 0, which is what the callers compare with.
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// These three predicates steer the helpers below: three bands for the RGB types, four for the CMYK
// types and one for the rest, with bilevel rows measured in 16-bit words instead of bytes.
bool is_rgb(int t) { return t == 27 || t == 28; }
bool is_cmyk(int t) { return t == 67 || t == 69; }
bool tiff_write_is_bilevel(int t) { return t == 1 || t == 9; }
// Bytes in one band of a row. Bilevel rows are rounded up to whole 16-bit words: width 37 gives
// (37 + 15) / 16 = 3 words, so 6 bytes. Other types hold one byte a sample in each band, so width
// 37 gives 37.
size_t tiff_write_row_bytes(int type, int width) {
  if (tiff_write_is_bilevel(type)) return size_t((width + 15) / 16 * 2);
  return size_t(width);
}

// Band b of row y of the test pattern.
std::vector<unsigned char> pattern(int type, int width, int y, int b) {
  // The vector is 8 bytes longer than the row and those bytes stay zero. Code that compares rows
  // must therefore cut both sides to tiff_write_row_bytes first.
  std::vector<unsigned char> row(tiff_write_row_bytes(type, width) + 8, 0);
  // Each byte depends on column, row and band, so a shifted row or a swapped band shows up. Byte 3
  // of row 2 in band 1 is 21 + 26 + 50 = 97; larger sums wrap at 256. Since 13 x 100 leaves 20
  // after wrapping, rows whose numbers differ by 100 differ by 20 in each full byte, which the
  // tests with several images or rewritten rows rely on.
  for (size_t i = 0; i < tiff_write_row_bytes(type, width); ++i) row[i] = static_cast<unsigned char>(i * 7 + y * 13 + b * 50);
  // A width that is a multiple of 16 must skip the masking: the shift below would then be by 16
  // and clear the whole last word, although all its bits belong to the image.
  if (tiff_write_is_bilevel(type) && width % 16) {
    // Bits past the width are not part of the image.
    size_t last = tiff_write_row_bytes(type, width) / 2 - 1;
    // The leftmost pixel sits in the highest bit of a word, so the bits to keep are at the top.
    // For width 37, 37 % 16 = 5 and 0xFFFF << 11, cut to 16 bits, is 0xF800: five pixels kept,
    // eleven cleared.
    uint16_t keep = uint16_t(0xFFFF << (16 - width % 16));
    uint16_t* words = reinterpret_cast<uint16_t*>(row.data());
    words[last] &= keep;
  }
  // The masked row serves both as the data written and as the data expected, so padding bits
  // compare as zero.
  return row;
}

// A new file; with `read_back`, one that may be read back while it is written.
GFILE* tiff_write_create(const std::string& name, int type, int width, int height, bool read_back = false) {
  // The two ways of opening matter to the test that compares gathered with straight writes; the
  // other tests take the default.
  GFILE* f = read_back ? rqx_open_mn(name.c_str()) : rqx_open_w(name.c_str());
  if (!f) return nullptr;
  // One variable carries each value in turn, because the setter takes a pointer to the value and
  // not the value itself.
  int32_t v = 1;
  // EXPECT is used because the ASSERT macros return without a value, which a function returning
  // GFILE* does not allow. A refused field is thus recorded as a failure and the handle still goes
  // back to the caller.
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_STANDARD, &v), 0);
  v = width;
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_WIDTH, &v), 0);
  v = height;
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_HEIGHT, &v), 0);
  v = type;
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_DATA_TYPE, &v), 0);
  return f;
}

// Puts one generated row at the file's current position and returns the library's result, 0 for
// success. The argument y only chooses the pattern, not the place in the file, so callers may pass
// 117 to put recognisable new content into row 17.
int put_row(GFILE* f, int type, int width, int y) {
  if (is_rgb(type) || is_cmyk(type)) {
    // All four bands are generated for RGB as well; the fourth is then left unused, which lets one
    // declaration serve both calls.
    auto r = pattern(type, width, y, 0), g = pattern(type, width, y, 1), b = pattern(type, width, y, 2),
         k = pattern(type, width, y, 3);
    return is_rgb(type) ? rqx_put_rgb_line(f, r.data(), g.data(), b.data())
                        : rqx_put_cmyk_line(f, r.data(), g.data(), b.data(), k.data());
  }
  auto row = pattern(type, width, y, 0);
  return rqx_put_line(f, row.data());
}

// Reads the file back and compares every row with the pattern (rows from `blank_from` on
// must be zero).
void expect_rows(const std::string& name, int type, int width, int height, int blank_from = 1 << 30) {
  GFILE* f = rqx_open_r(name.c_str());
  // A fatal failure here leaves this helper only: the test that called it carries on with its next
  // statement, and the handle is not closed on that path.
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(f->width, width);
  EXPECT_EQ(f->height, height);
  EXPECT_EQ(f->data_type, type);
  // The band count decides which read call is used and how many of the four buffers are compared.
  int bands = is_rgb(type) ? 3 : is_cmyk(type) ? 4 : 1;
  size_t n = tiff_write_row_bytes(type, width);
  for (int y = 0; y < height; ++y) {
    // The buffers are made anew for each row and filled with 0xEE, so bytes the reader failed to
    // set cannot pass as leftovers of the row before.
    std::vector<std::vector<unsigned char>> got(4, std::vector<unsigned char>(n + 8, 0xEE));
    // RGB rows are read through the CMYK call too. Four buffers are handed over in both cases, but
    // for RGB the fourth is not looked at.
    int rc = bands == 1 ? rqx_get_line(f, got[0].data())
                        : rqx_get_cmyk_line(f, got[0].data(), got[1].data(), got[2].data(), got[3].data());
    ASSERT_EQ(rc, 0) << "row " << y;
    for (int b = 0; b < bands; ++b) {
      // From blank_from on zeros are expected in each band. The default of 1 << 30 lies above the
      // heights used here, so without the argument all rows must match the pattern.
      std::vector<unsigned char> want = y >= blank_from ? std::vector<unsigned char>(n + 8, 0) : pattern(type, width, y, b);
      // Just the first n bytes count; the 8 spare bytes differ by design, 0xEE in the buffer read
      // and 0 in the pattern.
      ASSERT_EQ(std::vector<unsigned char>(got[b].begin(), got[b].begin() + long(n)),
                std::vector<unsigned char>(want.begin(), want.begin() + long(n)))
          << "row " << y << " band " << b;
    }
  }
  rqx_close(f);
}

// The framework builds a new fixture object for each test, so each one begins with its own
// directory and may use simple file names without meeting another test's files.
class TiffWrite : public ::testing::Test {
 protected:
  // Tests that loop over cases reuse one name inside this directory, so a later case replaces the
  // file the earlier one left.
  TempDir dir_;
};

// Writes a whole image of each type, closes it and lets expect_rows open it afresh, so what is
// compared has passed through the file and not through the state of the writing handle.
TEST_F(TiffWrite, EveryDataTypeComesBackAsWritten) {
  const int kTypes[] = {1, 9, 2, 29, 28, 27, 69, 67};
  for (int type : kTypes) {
    SCOPED_TRACE("data type " + std::to_string(type));
    std::string name = dir_.path("t" + std::to_string(type) + ".tif");
    // Width 37 is odd and no multiple of 16, so the bilevel types end in a partly used word: 5
    // pixels in the third one.
    GFILE* f = tiff_write_create(name, type, 37, 300);
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < 300; ++y) ASSERT_EQ(put_row(f, type, 37, y), 0) << y;
    rqx_close(f);
    // The close can fail as well, and the handle is gone after it, so its outcome is asked from
    // last_status.
    EXPECT_EQ(last_status(), 0);
    expect_rows(name, type, 37, 300);
    if (tiff_write_have_tool("tiffinfo")) {
      int status = 0;
      std::string out = run("tiffinfo -D '" + name + "' >/dev/null", &status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(out, "") << "tiffinfo complains";
    }
  }
}

// Coding steps such as differencing change samples, and they must do so in the library's own
// memory, since a caller may go on using the rows it passed.
TEST_F(TiffWrite, PredictorRgbAndTheCallersRowsStayAsGiven) {
  std::string name = dir_.path("p.tif");
  GFILE* f = tiff_write_create(name, 27, 50, 20);
  ASSERT_NE(f, nullptr);
  // Predictor 2 is TIFF's horizontal differencing, where each sample is stored as its difference
  // from the same band's sample one pixel to the left. It is set before the first row is put.
  int32_t predictor = 2;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_PREDICTOR, &predictor), 0);
  for (int y = 0; y < 20; ++y) {
    auto r = pattern(27, 50, y, 0), g = pattern(27, 50, y, 1), b = pattern(27, 50, y, 2);
    // The red row is copied before the call. Row 0 starts 0, 7, 14; had it been differenced in
    // place, it would hold 0, 7, 7 afterwards.
    auto r0 = r;
    ASSERT_EQ(rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 0);
    ASSERT_EQ(r, r0);
  }
  rqx_close(f);
  expect_rows(name, 27, 50, 20);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  // Starting from 0 keeps a getter that stores nothing from looking like the expected 2.
  int32_t v = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_PREDICTOR, &v), 0);
  EXPECT_EQ(v, 2);
  rqx_close(f);

  name = dir_.path("b.tif");
  f = tiff_write_create(name, 1, 40, 2);
  ASSERT_NE(f, nullptr);
  // A 40-pixel bilevel row takes three words, the last one keeping 40 % 16 = 8 pixels in its upper
  // half. One of the two rows is put; the close has to supply the other.
  auto row = pattern(1, 40, 0, 0), row0 = row;
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  EXPECT_EQ(row, row0) << "a bilevel row comes back unchanged";
  rqx_close(f);
}

// Each case writes one image twice, once as separate bands and once as pixels, with the same type,
// size and predictor. Comparing whole files rather than rows also covers the strip sizes, the
// coded data and the tags.
TEST_F(TiffWrite, InterleavedRowsWriteTheSameFileAsBandRows) {
  // RGB and CMYK (inverted on file), uncompressed, LZW with and without differencing,
  // PackBits; a width that is no multiple of anything, a last strip cut short.
  const struct {
    int type;
    int predictor;
  } cases[] = {{28, 1}, {27, 1}, {27, 2}, {69, 1}, {67, 2}, {67, 1}};
  const int width = 37, height = 301;
  for (const auto& c : cases) {
    SCOPED_TRACE("data type " + std::to_string(c.type) + " predictor " + std::to_string(c.predictor));
    const int bands = is_rgb(c.type) ? 3 : 4;
    // Both files are rewritten for each case; index 0 is the band way and index 1 the pixel way.
    std::string names[2] = {dir_.path("bands.tif"), dir_.path("pixels.tif")};
    for (int way = 0; way < 2; ++way) {
      GFILE* f = tiff_write_create(names[way], c.type, width, height);
      ASSERT_NE(f, nullptr);
      int32_t predictor = c.predictor;
      ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_PREDICTOR, &predictor), 0);
      for (int y = 0; y < height; ++y) {
        if (way == 0) {
          ASSERT_EQ(put_row(f, c.type, width, y), 0) << y;
          continue;
        }
        // Interleaved rows are packed without padding: width x bands bytes, 111 for RGB and 148
        // for CMYK.
        std::vector<unsigned char> pixels(size_t(width) * bands);
        for (int b = 0; b < bands; ++b) {
          auto band = pattern(c.type, width, y, b);
          // Band b of pixel x lands at x * bands + b; the blue sample of pixel 2 in an RGB row,
          // for example, goes to 2 * 3 + 2 = 8.
          for (int x = 0; x < width; ++x) pixels[size_t(x) * bands + b] = band[size_t(x)];
        }
        // The copy is taken before the call because CMYK is inverted and some cases are
        // differenced on the way to the file, and neither may show in the caller's buffer.
        const auto given = pixels;
        // The whole row travels in the first pointer, so the three that would carry further bands
        // are null.
        ASSERT_EQ(rqx_put_interleaved_line(f, pixels.data(), nullptr, nullptr, nullptr), 0) << y;
        ASSERT_EQ(pixels, given) << "the caller's row stays as given";
      }
      rqx_close(f);
      ASSERT_EQ(last_status(), 0);
    }
    EXPECT_EQ(rqxtest::read_file(names[0]), rqxtest::read_file(names[1]));
  }
}

// Writes an image with or without a request for the strip height, then asks the reopened file how
// many rows a strip holds.
TEST_F(TiffWrite, StripLayoutDefaults) {
  struct Case {
    // The fourth number is the answer expected. By default the grey case gives 8 rows of 1000
    // bytes, 8000 in all, and the bilevel case 37 rows of 216 bytes, 7992; the RGB case gives 3
    // rows of 3000 bytes.
    int type, width, height, rows_per_strip;
    // Zero means that no request is made. The request -1 asks for a single strip, so all 50 rows
    // are expected in it; a request of 7 is kept as given and leaves one row for the eighth strip,
    // since 7 x 7 = 49.
    int32_t asked;
  } cases[] = {
      {2, 1000, 50, 8, 0}, {1, 1728, 100, 37, 0}, {28, 1000, 50, 3, 0}, {2, 1000, 50, 50, -1}, {2, 10, 50, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string name = dir_.path("s.tif");
    GFILE* f = tiff_write_create(name, c.type, c.width, c.height);
    ASSERT_NE(f, nullptr);
    if (c.asked) {
      int32_t asked = c.asked;
      ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_ROWS_PER_STRIP, &asked), 0);
    }
    for (int y = 0; y < c.height; ++y) ASSERT_EQ(put_row(f, c.type, c.width, y), 0);
    rqx_close(f);
    // The value is taken from a fresh read handle, so it is what the file says and not what the
    // writer remembered.
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    int32_t rps = 0;
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_ROWS_PER_STRIP, &rps), 0);
    EXPECT_EQ(rps, c.rows_per_strip);
    rqx_close(f);
  }
}

// Closing with rows missing is not an error: the writer fills the image up to its declared height,
// so a reader finds every row it was promised.
TEST_F(TiffWrite, AFileClosedEarlyIsCompleteWithBlankRows) {
  for (int type : {2, 29, 27}) {
    SCOPED_TRACE(type);
    std::string name = dir_.path("k.tif");
    GFILE* f = tiff_write_create(name, type, 64, 300);
    ASSERT_NE(f, nullptr);
    // Rows 0 to 122 are put, which leaves 177 for the close to supply in each of the three types.
    for (int y = 0; y < 123; ++y) ASSERT_EQ(put_row(f, type, 64, y), 0);
    rqx_close(f);
    EXPECT_EQ(last_status(), 0);
    // The last argument is the first blank row: up to row 122 the pattern is expected, from row
    // 123 on zeros.
    expect_rows(name, type, 64, 300, 123);
    if (tiff_write_have_tool("tiffinfo")) {
      int status = 0;
      std::string out = run("tiffinfo -D '" + name + "' >/dev/null", &status);
      EXPECT_EQ(status, 0);
      EXPECT_EQ(out, "");
    }
  }
}

// The extra row must be refused without harm to the image: expect_rows checks the height as well,
// so a file that had grown to three rows would fail.
TEST_F(TiffWrite, ARowPastTheHeightFailsAndTheFileStaysWhole) {
  std::string name = dir_.path("h.tif");
  GFILE* f = tiff_write_create(name, 2, 8, 2);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 2; ++y) ASSERT_EQ(put_row(f, 2, 8, y), 0);
  EXPECT_EQ(put_row(f, 2, 8, 2), 1);
  // The status is read before the close, whose own outcome would otherwise be the one seen here.
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
  expect_rows(name, 2, 8, 2);
}

TEST_F(TiffWrite, ShortWritesAreReported) {
  // The memory file's name is passed wherever a path is expected; its size, 600 bytes, is the room
  // the writer has.
  MemFile mem(600);
  GFILE* f = tiff_write_create(mem.name(), 2, 100, 10);
  ASSERT_NE(f, nullptr);
  int failed_at = -1;
  // The loop stops at the first refused row, so last_status below still belongs to that row. The
  // failure has to come from a put and not wait for the close, which is why failed_at must be set.
  for (int y = 0; y < 10 && failed_at < 0; ++y)
    if (put_row(f, 2, 100, y) != 0) failed_at = y;
  EXPECT_GE(failed_at, 0) << "a file of 1000 bytes of rows does not fit 600 bytes";
  EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  rqx_close(f);
}

// A device that fills up: the write that fails is reported, every later row is refused
// with the same status, nothing is written past the buffers, the close reports the
// failure, and the file the new one was to replace stays as it was with nothing beside it.
// Finished strips go out 256 KB at a time: the images that fail in their rows
// code to more than that.
TEST_F(TiffWrite, AFailedWriteIsReportedAndKeepsTheOldFile) {
  // Each case pairs an image with a limit on the file's size. In the first, 400 rows of 3600 bytes
  // make 1,440,000 bytes, so a 256 KB block is due after about 73 rows and cannot fit in 20480. In
  // the last, 65,536 bytes never fill a block, so the shortage appears at the close.
  struct Case {
    const char* label;
    int type;
    int width, height;
    int tile;           // 0: strips
    int rows;           // rows put before the close
    rlim_t limit;       // bytes the file may reach
    bool fails_in_rows; // false: only the close runs out of room
  };
  const Case kCases[] = {
      {"uncompressed strips", 28, 1200, 400, 0, 400, 20480, true},
      {"LZW strips", 27, 2000, 1000, 0, 1000, 2048, true},
      {"PackBits bilevel", 9, 8000, 1200, 0, 1200, 1024, true},
      {"tiles", 2, 2048, 1024, 64, 1024, 8192, true},
      {"rows left for the close", 2, 256, 256, 0, 10, 4096, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string name = dir_.path("full.tif");
    const std::vector<unsigned char> old = {'o', 'l', 'd'};
    // A file with known content already stands under the target name, so the checks at the end can
    // tell whether the failed attempt touched it.
    rqxtest::write_file(name, old);
    int failed_at = -1;
    {
      // The inner block bounds the life of the limit: the file is created, written and closed
      // under it, and the checks on the old file come after the object is gone.
      FileSizeLimit limit(c.limit);
      GFILE* f = tiff_write_create(name, c.type, c.width, c.height);
      ASSERT_NE(f, nullptr);
      if (c.tile) {
        int32_t v = c.tile;
        ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_TILE_SIZE, &v), 0);
      }
      for (int y = 0; y < c.rows && failed_at < 0; ++y)
        if (put_row(f, c.type, c.width, y) != 0) failed_at = y;
      if (c.fails_in_rows) {
        ASSERT_GE(failed_at, 0);
        // The next statements put one more row, so a row within the image's height must remain.
        // Otherwise a refusal could come from being past the end and not from the earlier failure.
        ASSERT_LT(failed_at + 1, c.rows) << "the failure comes before the last row";
        EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
        // Accepting this row would leave a gap in the data where the failed block belongs, so the
        // failure has to stick to the handle.
        EXPECT_EQ(put_row(f, c.type, c.width, failed_at + 1), 1) << "a file with a hole takes no more rows";
        EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
      } else {
        // In this case all 10 rows are accepted, as they only wait in memory; the blank rows and
        // the directory are still to come.
        ASSERT_EQ(failed_at, -1);
      }
      rqx_close(f);
      // The failure must be reported here even when a row already reported it, because a caller
      // may look at the status of the close alone.
      EXPECT_EQ(last_status(), RQX_WRITE_FAILED) << std::hex << last_status();
    }
    EXPECT_EQ(rqxtest::read_file(name), old);
    // The listing must hold the old file alone: a partly written file left under another name
    // would appear as a second entry.
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"full.tif"});
  }
}

TEST_F(TiffWrite, InMemoryFilesReadBack) {
  MemFile mem(4096);
  GFILE* f = tiff_write_create(mem.name(), 29, 30, 20);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 20; ++y) ASSERT_EQ(put_row(f, 29, 30, y), 0);
  // The close comes before the data is used, since it completes the file.
  rqx_close(f);
  std::string name = dir_.path("m.tif");
  // The bytes are copied to a real file because expect_rows opens its input by name with the
  // ordinary reader.
  rqxtest::write_file(name, mem.data);
  expect_rows(name, 29, 30, 20);
}

// Writes a 16 x 8 image of data type 2 and its one overview of 8 x 4; the overview is
// left active and the file open.
void write_image_and_overview(GFILE* f) {
  // The number of overviews is announced before the image's first row.
  int32_t v = 1;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_OVERVIEWS, &v), 0);
  for (int y = 0; y < 8; ++y) ASSERT_EQ(put_row(f, 2, 16, y), 0);
  // Index 0 is the first overview; -1, used by a later test, goes back to the image itself. After
  // this call the header fields and rows go to the overview, so the width and height set next do
  // not alter the image.
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  v = 8;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_WIDTH, &v), 0);
  v = 4;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_HEIGHT, &v), 0);
  // Grey patterns do not depend on the width, so overview row y equals the first 8 bytes of image
  // row y. The sizes, 8 x 4 against 16 x 8, tell the two apart.
  for (int y = 0; y < 4; ++y) ASSERT_EQ(put_row(f, 2, 8, y), 0);
}

// A new file gathers its finished strips, tiles and directories and writes them 256 KB
// at a time; a file that may be read back is written as each block is finished.
// Uncompressed strips of one plane are gathered in place. Both give the same bytes:
// blocks padded to even offsets across the gathering's edges, strips larger than the
// gathering, several images and overviews, rows left for the close, and the gathered
// bytes written out while a strip gathered in place is not finished.
TEST_F(TiffWrite, GatheredWritesGiveTheBytesOfStraightWrites) {
  // Zero and negative values are switches in these fields, and a negative `rows` marks the case
  // that is written by write_image_and_overview instead of the row loop.
  struct Case {
    const char* label;
    int type;
    int width, height;
    int tile;            // 0: strips
    int rows_per_strip;  // 0: the writer's choice; -1: one strip
    int rows;            // rows put before the close
    int images;          // images after the first, each with the first's rows
    int write_out_every; // rows between calls that write the gathered bytes out; 0 none
  };
  const Case kCases[] = {
      {"uncompressed RGB, odd rows", 28, 1501, 300, 0, 0, 300, 0, 0},
      {"grey, odd strips of several rows", 2, 1001, 1500, 0, 7, 1500, 0, 0},
      {"LZW RGB", 27, 999, 777, 0, 0, 777, 0, 0},
      {"PackBits bilevel", 9, 3001, 2900, 0, 0, 2900, 0, 0},
      {"one strip larger than the gathering", 2, 1100, 1000, 0, -1, 1000, 0, 0},
      {"tiles", 2, 700, 1900, 64, 0, 1900, 0, 0},
      {"rows left for the close", 28, 1200, 600, 0, 0, 10, 0, 0},
      {"several images", 2, 1001, 700, 0, 0, 700, 2, 0},
      {"an image and its overview", 2, 16, 8, 0, 0, -1, 0, 0},
      {"written out within strips", 2, 1001, 300, 0, 16, 300, 0, 5},
      {"written out within RGB strips", 28, 999, 300, 0, 9, 300, 0, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    // Index 0 receives the file written through the gathering, index 1 the one written block by
    // block; both stay in memory until the end of the case.
    std::vector<unsigned char> bytes[2];
    for (int read_back = 0; read_back < 2; ++read_back) {
      std::string name = dir_.path(read_back ? "straight.tif" : "gathered.tif");
      // Opening for read-back is the one difference between the two runs, so any difference in the
      // bytes comes from the way they were written out.
      GFILE* f = tiff_write_create(name, c.type, c.width, c.height, read_back == 1);
      ASSERT_NE(f, nullptr);
      if (c.tile) {
        int32_t v = c.tile;
        ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_TILE_SIZE, &v), 0);
      }
      if (c.rows_per_strip) {
        int32_t v = c.rows_per_strip;
        ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_ROWS_PER_STRIP, &v), 0);
      }
      // With rows at -1 the helper writes the whole content, and the row loop below then runs zero
      // times because y < -1 is false from the start.
      if (c.rows < 0) write_image_and_overview(f);
      for (int image = 0; image <= c.images; ++image) {
        // Image 0 is active from the creation, so switching begins with image 1. Nothing else is
        // set for the new image: its rows are put with the first one's type and width.
        if (image) ASSERT_EQ(rqx_set_active_image(f, image), 0);
        for (int y = 0; y < c.rows; ++y) {
          // Rows of later images use pattern rows 100 further on, 20 higher in each byte, so
          // images written in the wrong order or place would be found.
          ASSERT_EQ(put_row(f, c.type, c.width, y + 100 * image), 0) << "row " << y;
          // With strips of 16 rows and a call every 5, the gathered bytes go out after rows 0, 5
          // and 10, while the first strip is still being filled, and after row 15, its last. The
          // call must succeed on the straight file as well.
          if (c.write_out_every && y % c.write_out_every == 0) ASSERT_EQ(RQX_tiff_write_gathered(f), 0);
        }
      }
      rqx_close(f);
      ASSERT_EQ(last_status(), 0) << std::hex << last_status();
      std::FILE* in = std::fopen(name.c_str(), "rb");
      ASSERT_NE(in, nullptr);
      // The buffer is sized from the finished file, so the read below must deliver exactly that
      // many bytes.
      bytes[read_back].resize(size_t(std::filesystem::file_size(name)));
      EXPECT_EQ(std::fread(bytes[read_back].data(), 1, bytes[read_back].size(), in), bytes[read_back].size());
      std::fclose(in);
    }
    // Two empty files would compare equal, so emptiness is ruled out first.
    ASSERT_GT(bytes[0].size(), 0u);
    // Comparing inside EXPECT_TRUE keeps a failure short: the message gives the two sizes instead
    // of printing vectors that may hold megabytes.
    EXPECT_TRUE(bytes[0] == bytes[1]) << bytes[0].size() << " bytes gathered, " << bytes[1].size() << " straight";
    // Equal bytes could still be equally wrong, so the gathered file is also read back. The row
    // count doubles as the first blank row: 10 for the case left to the close, the full height
    // elsewhere. Files of several images are left out of this step.
    if (c.rows < 0) expect_rows(dir_.path("gathered.tif"), 2, 16, 8);
    else if (c.images == 0) expect_rows(dir_.path("gathered.tif"), c.type, c.width, c.height, c.rows);
  }
}

// After writing an image with one overview, the file must count one image and one overview: the
// overview's directory may not be taken for a second image.
TEST_F(TiffWrite, OverviewsFollowTheirImage) {
  std::string name = dir_.path("ov.tif");
  GFILE* f = tiff_write_create(name, 2, 16, 8);
  ASSERT_NE(f, nullptr);
  write_image_and_overview(f);
  rqx_close(f);
  EXPECT_EQ(last_status(), 0);

  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  int32_t images = 0, ovs = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_OVERVIEWS, &ovs), 0);
  EXPECT_EQ(images, 1);
  EXPECT_EQ(ovs, 1);
  unsigned char row[16];
  // Selecting the overview on a read handle swaps the dimensions in the handle, so the width turns
  // from 16 to 8.
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  EXPECT_EQ(f->width, 8);
  ASSERT_EQ(rqx_seek(f, 3), 0);
  ASSERT_EQ(rqx_get_line(f, row), 0);
  // Pattern byte 1 of row 3 is 7 + 39 = 46.
  EXPECT_EQ(row[1], pattern(2, 8, 3, 0)[1]);
  rqx_close(f);
  if (tiff_write_have_tool("tiffdump")) {
    std::string out = run("tiffdump '" + name + "'");
    // The text searched for fixes tag number, type and count, sixteen LONG values, but leaves the
    // values themselves open.
    EXPECT_NE(out.find("33919 (0x847f) LONG (4) 16<"), std::string::npos) << "the overview's flag registers\n" << out;
  }
}

// The first flag register of an overview (header id 201) set after the overview's
// directory is on file is rewritten where the directory keeps it: by the writer, and in
// a file opened for modification.
TEST_F(TiffWrite, AnOverviewsFlagRegisterReachesTheFileAfterItsDirectory) {
  std::string name = dir_.path("flags.tif");
  GFILE* f = tiff_write_create(name, 2, 16, 8);
  ASSERT_NE(f, nullptr);
  write_image_and_overview(f);
  // The flag goes through three values, so each stage can be told from the one before: 1 goes out
  // with the directory, 3 is set by the same writer later, and 2 is set after reopening for
  // modification.
  int32_t v = 1;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_OVERVIEW_FLAGS, &v), 0);
  ASSERT_EQ(rqx_set_active_ov(f, -1), 0);  // the overview's directory is written
  // The overview is selected again because the flag field applies to the active one, and the image
  // became active in the step before.
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  v = 3;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_OVERVIEW_FLAGS, &v), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  // The lambda selects the overview itself, so it works on a handle just opened. It begins with
  // -1, which none of the stages stores, so a getter that fails cannot pass for a match.
  auto flag_of_overview = [&](GFILE* g) {
    int32_t flag = -1;
    EXPECT_EQ(rqx_set_active_ov(g, 0), 0);
    EXPECT_EQ(rqx_get_hdr_data(g, RQX_HDR_OVERVIEW_FLAGS, &flag), 0);
    return flag;
  };
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(flag_of_overview(f), 3);
  rqx_close(f);

  // This handle changes one field and puts no rows, so the close has to carry the new flag into
  // the directory that is already on file.
  f = rqx_open_m(name.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  v = 2;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_OVERVIEW_FLAGS, &v), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(flag_of_overview(f), 2);
  rqx_close(f);
}

TEST_F(TiffWrite, SeveralImagesFormOneChain) {
  std::string name = dir_.path("multi.tif");
  GFILE* f = tiff_write_create(name, 2, 16, 8);
  ASSERT_NE(f, nullptr);
  // Images are made strictly in order: selecting the index one past the last begins a new one.
  for (int image = 0; image < 3; ++image) {
    if (image) {
      ASSERT_EQ(rqx_set_active_image(f, image), 0);
    }
    for (int y = 0; y < 8; ++y) ASSERT_EQ(put_row(f, 2, 16, y + 100 * image), 0);
  }
  // Images 0 to 2 exist, so the next to begin would be 3. Index 5 would leave a gap in the chain
  // and is refused; the clean status after the close shows that the refusal does no damage.
  EXPECT_EQ(rqx_set_active_image(f, 5), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
  EXPECT_EQ(last_status(), 0);

  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  int32_t images = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images), 0);
  EXPECT_EQ(images, 3);
  unsigned char row[16];
  // The images are visited backwards, 2 and then 1, so the reader has to find each by its index
  // and cannot merely step forward.
  for (int image : {2, 1}) {
    ASSERT_EQ(rqx_set_active_image(f, image), 0);
    ASSERT_EQ(rqx_seek(f, 7), 0);
    ASSERT_EQ(rqx_get_line(f, row), 0);
    // Byte 5 of row 7 is 166 in image 2 and 146 in image 1, while image 0 has 126 there, so
    // reading the wrong image gives a wrong byte.
    EXPECT_EQ(row[5], pattern(2, 16, 7 + 100 * image, 0)[5]);
  }
  rqx_close(f);

  if (tiff_write_have_tool("tiffinfo")) {
    std::string out = run("tiffinfo '" + name + "'");
    // The tool numbers directories along the chain, so finding 0, 1 and 2 shows that all three
    // images are linked for other readers too.
    for (int d = 0; d < 3; ++d)
      EXPECT_NE(out.find("TIFF directory " + std::to_string(d)), std::string::npos) << out;
    // The missing first letter lets the search match both "Error" and "error".
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
  }
}

TEST_F(TiffWrite, TheMatrixTravelsInTheMakersPacketTag) {
  std::string name = dir_.path("matrix.tif");
  GFILE* f = tiff_write_create(name, 2, 4, 2);
  ASSERT_NE(f, nullptr);
  double m[16] = {};
  // The values run from -1.0 to 2.75 in steps of 0.25. Such numbers are exact in binary, so the
  // doubles read back can be compared for equality.
  for (int i = 0; i < 16; ++i) m[i] = i * 0.25 - 1.0;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_MATRIX, m), 0);
  for (int y = 0; y < 2; ++y) ASSERT_EQ(put_row(f, 2, 4, y), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  double got[16];
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_MATRIX, got), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], m[i]);
  int32_t words = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_PACKET_WORDS, &words), 0);
  // Sixteen doubles of 8 bytes fill 64 words of 16 bits; the other 4 of the 68 are the words 2,
  // 10, 64 and 0 that the dump below shows first.
  EXPECT_EQ(words, 68);
  rqx_close(f);
  if (tiff_write_have_tool("tiffdump")) {
    std::string out = run("tiffdump '" + name + "'");
    EXPECT_NE(out.find("33918 (0x847e) SHORT (3) 68<2 10 64 0 "), std::string::npos) << out;
  }
}

TEST_F(TiffWrite, GenericTags) {
  std::string name = dir_.path("g.tif");
  GFILE* f = tiff_write_create(name, 2, 4, 1);
  ASSERT_NE(f, nullptr);
  // The record holds tag number, type, count, a value and a data pointer. Tag 256 is TIFF's
  // ImageWidth, which describes the image's layout, and the generic route must not be able to
  // alter it.
  RQX_TIFF_TAG width{256, 4, 1, 9, nullptr};
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_GENERIC_TAG, &width), 1);
  EXPECT_EQ(last_status(), RQX_BAD_FIELD);
  // The text has 19 characters and the closing NUL makes 20, the count given in the tag, because
  // TIFF counts the NUL of an ASCII value.
  char text[20] = "nineteen characters";
  RQX_TIFF_TAG software{305, 2, 20, 0, text};
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_GENERIC_TAG, &software), 0);
  // A single SHORT needs no buffer: 4321 travels in the value field and the pointer stays null.
  RQX_TIFF_TAG small{700 + 32768, 3, 1, 4321, nullptr};
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_GENERIC_TAG, &small), 0);
  ASSERT_EQ(put_row(f, 2, 4, 0), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  char back[20] = {};
  // For reading, the caller fills in the tag number and a buffer; count and type are filled in by
  // the library. The buffer must have room for the stored value, here 20 bytes.
  RQX_TIFF_TAG tag{305, 0, 0, 0, back};
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_GENERIC_TAG, &tag), 0);
  EXPECT_EQ(tag.count, 20u);
  EXPECT_STREQ(back, "nineteen characters");
  tag = RQX_TIFF_TAG{700 + 32768, 0, 0, 0, nullptr};
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_GENERIC_TAG, &tag), 0);
  EXPECT_EQ(tag.type, 3);
  // A SHORT takes up 16 bits of the wider value field, so the comparison looks at the low half
  // alone.
  EXPECT_EQ(tag.value & 0xFFFF, 4321u);
  rqx_close(f);
}

TEST_F(TiffWrite, HeaderDataRoundTrip) {
  std::string name = dir_.path("hd.tif");
  GFILE* f = tiff_write_create(name, 2, 4, 1);
  ASSERT_NE(f, nullptr);
  struct {
    // Plain integer fields are named here by their number. One value is negative, so a loss of
    // sign on the way through the file would be seen.
    int id;
    int32_t value;
  } set[] = {{8, -300}, {9, 6}};
  for (auto& s : set) ASSERT_EQ(rqx_set_hdr_data(f, s.id, &s.value), 0) << s.id;
  // The kind and the number of entries are set before the table is put.
  int32_t kind = 2, entries = 256;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_VLT_TYPE, &kind), 0);
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_VLT_ENTRIES, &entries), 0);
  GVLT vlt[256];
  // Each entry holds the index and then red, green and blue, with an 8-bit intensity in the high
  // byte. Red rises, green falls and blue is constant, so a swap of two colours shows.
  for (int i = 0; i < 256; ++i) vlt[i] = GVLT{uint16_t(i), uint16_t(i << 8), uint16_t((255 - i) << 8), 0x1200};
  ASSERT_EQ(rqx_put_vlt(f, vlt), 0);
  ASSERT_EQ(put_row(f, 2, 4, 0), 0);
  rqx_close(f);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  for (auto& s : set) {
    int32_t v = 0;
    EXPECT_EQ(rqx_get_hdr_data(f, s.id, &v), 0);
    EXPECT_EQ(v, s.value) << "id " << s.id;
  }
  // The data type alone would make this a grey image; with the table present the file must say 3,
  // TIFF's photometric value for palette colour.
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_PHOTOMETRIC, &kind), 0);
  EXPECT_EQ(kind, 3);
  GVLT back[256];
  ASSERT_EQ(rqx_get_vlt(f, back), 0);
  // The ColorMap spans 0 to 65535 (v x 257); its high byte is the intensity given.
  EXPECT_EQ(back[10].red, 10 * 257);
  // Green of entry 10 was given as 245 << 8 = 62720 and comes back as 245 x 257 = 62965: the
  // intensity is repeated in the low byte, and the high byte is unchanged.
  EXPECT_EQ(back[10].green, 245 * 257);
  EXPECT_EQ(back[10].blue, 0x12 * 257);
  rqx_close(f);
}

}  // namespace

namespace {

// The image is described by one record here instead of field by field, with nothing but the
// standard set beforehand. This test stands outside the fixture and so makes its own directory.
TEST(TiffWriteLayout, ALayoutRecordSetsUpTheImage) {
  TempDir dir;
  std::string name = dir.path("stat.tif");
  GFILE* f = rqx_open_w(name.c_str());
  ASSERT_NE(f, nullptr);
  int32_t standard = 1;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_STANDARD, &standard), 0);
  GSTAT s{};
  // The record is read from the handle first and then altered, so the fields not assigned below go
  // back with the values the handle gave.
  ASSERT_EQ(rqx_get_stat(f, &s), 0);
  s.width = 33;
  s.height = 5;
  s.data_type = 27;
  s.compression = 5;   // the record's compression applies after the data type's
  s.hdr8 = -150;
  ASSERT_EQ(rqx_set_stat(f, &s), 0);
  for (int y = 0; y < 5; ++y) ASSERT_EQ(put_row(f, 27, 33, y), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  expect_rows(name, 27, 33, 5);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  GSTAT back{};
  ASSERT_EQ(rqx_get_stat(f, &back), 0);
  EXPECT_EQ(back.width, 33);
  EXPECT_EQ(back.standard, 1);
  EXPECT_EQ(back.compression, 5);
  EXPECT_EQ(back.hdr8, -150);
  // The test never assigns this field; 4 is what the file answers when the writer was not told
  // otherwise.
  EXPECT_EQ(back.hdr9, 4);
  rqx_close(f);
}


// ---- Tiles ---------------------------------------------------------------------------------

// Square tiles through the layout record, as programs ask for them.
int set_tile_size(GFILE* f, int size) {
  // Reads the current record, changes the tile width and hands it back, so the other layout fields
  // are passed on as they were. The result is 0 for success and 1 for a refusal, also when the
  // record could not be read.
  GSTAT s{};
  if (rqx_get_stat(f, &s) != 0) return 1;
  s.tile_width = size;
  return rqx_set_stat(f, &s);
}

void expect_clean_tiffinfo(const std::string& name) {
  if (!tiff_write_have_tool("tiffinfo")) return;
  int status = 0;
  std::string out = run("tiffinfo -D '" + name + "' >/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "") << "tiffinfo complains";
}

TEST_F(TiffWrite, TiledImagesComeBackAsWritten) {
  // Edge tiles on both sides (37 x 50 in tiles of 16), every data type, planar RGB, and
  // an image closed before its last row.
  struct Case { int type; int planar; int rows_written; };
  // The last two cases stop inside a row of tiles. After 21 rows the second tile row, 16 to 31, is
  // partly filled; after 33 rows the third has received just one line. The close must complete
  // these tiles and add the ones not begun.
  const Case kCases[] = {{1, 1, 50}, {9, 1, 50}, {2, 1, 50}, {29, 1, 50}, {28, 1, 50}, {27, 1, 50},
                         {69, 1, 50}, {67, 1, 50}, {28, 2, 50}, {27, 2, 50}, {29, 1, 21}, {27, 1, 33}};
  for (const Case& c : kCases) {
    SCOPED_TRACE("data type " + std::to_string(c.type) + " planar " + std::to_string(c.planar) + " rows " +
                 std::to_string(c.rows_written));
    std::string name = dir_.path("tiled.tif");
    GFILE* f = tiff_write_create(name, c.type, 37, 50);
    ASSERT_NE(f, nullptr);
    // Planar value 2 stores each band in tiles of its own. It is set before the tile size and the
    // first row, as both settings shape the layout.
    int32_t planar = c.planar;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_PLANAR, &planar), 0);
    ASSERT_EQ(set_tile_size(f, 16), 0) << std::hex << last_status();
    for (int y = 0; y < c.rows_written; ++y) ASSERT_EQ(put_row(f, c.type, 37, y), 0) << y;
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    expect_rows(name, c.type, 37, 50, c.rows_written);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    int32_t v = 0;
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILE_SIZE, &v), 0);
    // Tile counts are rounded up: 37 columns need 3 tiles of 16 and 50 rows need 4, so the last
    // column of tiles holds 5 columns of image and the last row of tiles 2 rows.
    EXPECT_EQ(v, 16);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILES_ACROSS, &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILES_DOWN, &v), 0);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_PLANAR, &v), 0);
    EXPECT_EQ(v, (c.type == 28 || c.type == 27) ? c.planar : 1);
    rqx_close(f);
    expect_clean_tiffinfo(name);
  }
}

// On a file opened for reading, a record with another tile size is accepted but has no effect: the
// layout is a fact of the file, and taking the new value would make the reader look for rows in
// the wrong place.
TEST_F(TiffWrite, ALayoutOnFileKeepsItsTiles) {
  for (int tile : {0, 16}) {
    SCOPED_TRACE(tile);
    std::string name = dir_.path("keep.tif");
    GFILE* f = tiff_write_create(name, 2, 20, 20);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(set_tile_size(f, tile), 0);
    for (int y = 0; y < 20; ++y) ASSERT_EQ(put_row(f, 2, 20, y), 0);
    rqx_close(f);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    // The request is the opposite of what the file has: strips for the tiled file, tiles of 32 for
    // the strip file.
    ASSERT_EQ(set_tile_size(f, tile ? 0 : 32), 0);
    int32_t v = -1;
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILE_SIZE, &v), 0);
    EXPECT_EQ(v, tile);
    // The flag in the handle has to agree with the tile size reported, since code may test either.
    EXPECT_EQ((f->flags & RQX_F_TILED) != 0, tile != 0);
    std::vector<unsigned char> row(24);
    // Reading a row after the request shows that the handle still decodes by the real layout. Row
    // 17 lies in the second row of tiles when the file is tiled by 16.
    ASSERT_EQ(rqx_seek(f, 17), 0);
    ASSERT_EQ(rqx_get_line(f, row.data()), 0) << std::hex << last_status();
    EXPECT_EQ(row[19], pattern(2, 20, 17, 0)[19]);
    rqx_close(f);
  }
}

TEST_F(TiffWrite, TileSizesOtherProgramsCannotReadAreRefused) {
  GFILE* f = tiff_write_create(dir_.path("bad.tif"), 2, 40, 40);
  ASSERT_NE(f, nullptr);
  // TIFF asks for tile sides that are multiples of 16. The sizes 24 and 8 are not, and -16 is a
  // multiple but not positive, so each test of the size is met.
  for (int size : {24, -16, 8}) {
    EXPECT_EQ(set_tile_size(f, size), 1) << size;
    EXPECT_EQ(last_status(), RQX_TILE_SIZE) << size;
  }
  rqx_close(f);
}

// One band of a whole tile: row r of tile `tile` of band b of the pattern.
std::vector<unsigned char> tile_band(int tile, int b, int size) {
  std::vector<unsigned char> out(size_t(size) * size);
  // Tile and band shift the values by 40 and 90, so a tile stored in the wrong place or a band
  // swapped gives other bytes. Tile 2, band 0 has 69 x 3 + 80 = 287 at index 69, which wraps to
  // 31.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 3 + tile * 40 + b * 90);
  return out;
}

TEST_F(TiffWrite, WholeTilesGoInAndComeOut) {
  std::string name = dir_.path("puttile.tif");
  GFILE* f = tiff_write_create(name, 27, 32, 32);   // RGB, LZW: four tiles of 16
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_tile_size(f, 16), 0);
  // The fill colour holds red, green and blue from the high byte down, so its green part is 0x34.
  uint32_t fill = 0x123456;
  for (int t = 0; t < 4; ++t) {
    auto r = tile_band(t, 0, 16), g = tile_band(t, 1, 16), b = tile_band(t, 2, 16);
    // Tile 2 has no green buffer: its green samples take the fill colour's.
    void* bands[4] = {r.data(), t == 2 ? nullptr : g.data(), b.data(), &fill};
    // The tile slots answer 1 for success and 0 for failure, the reverse of the rqx_ calls, and
    // leave their status in the handle. The fill colour is passed as one more pointer after the
    // three bands.
    ASSERT_EQ(f->puttile(f, 3, bands), 1) << std::hex << f->status;
  }
  std::vector<unsigned char> any(256);
  // After four tiles the position stands behind the last one of this 32 x 32 image, so a fifth is
  // refused even with all its buffers present.
  void* extra[4] = {any.data(), any.data(), any.data(), nullptr};
  EXPECT_EQ(f->puttile(f, 3, extra), 0);
  EXPECT_EQ(f->status, RQX_PAST_END);
  // The slots use current_line as a tile index. It is put back inside the image so that the
  // missing buffer is the reason for the next refusal and not the position.
  f->current_line = 1;
  // A band without a buffer needs a fill colour to take its samples from. Here both pointers are
  // null, so there is nothing to write for green.
  void* no_green[4] = {any.data(), nullptr, any.data(), nullptr};
  EXPECT_EQ(f->puttile(f, 3, no_green), 0);
  EXPECT_EQ(f->status, RQX_NO_BUFFER);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  expect_clean_tiffinfo(name);

  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  for (int t = 0; t < 4; ++t) {
    std::vector<std::vector<unsigned char>> got(3, std::vector<unsigned char>(256, 0xEE));
    void* bands[3] = {got[0].data(), got[1].data(), got[2].data()};
    // The tile to read is chosen by its index, and a successful read moves the index on by one.
    f->current_line = t;
    ASSERT_EQ(f->gettile(f, 3, bands), 1) << t;
    EXPECT_EQ(f->current_line, t + 1);
    EXPECT_EQ(got[0], tile_band(t, 0, 16)) << t;
    // Tile 2 was put without green, so each of its 256 green samples must be the fill value; the
    // other tiles return what was given.
    EXPECT_EQ(got[1], t == 2 ? std::vector<unsigned char>(256, 0x34) : tile_band(t, 1, 16)) << t;
    EXPECT_EQ(got[2], tile_band(t, 2, 16)) << t;
  }
  // The same pixels as lines: row 20, column 5 lies in tile 2 at (5, 4).
  std::vector<unsigned char> r(40), g(40), b(40);
  ASSERT_EQ(rqx_seek(f, 20), 0);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  // The index is row 4 of the tile times 16 plus column 5, which is 69, and the sample there is
  // 31. This ties the tile slots to the row reader: both must place the same pixel alike.
  EXPECT_EQ(r[5], tile_band(2, 0, 16)[4 * 16 + 5]);
  EXPECT_EQ(g[5], 0x34);
  rqx_close(f);
}

TEST_F(TiffWrite, EdgeTilesAndRefusalsOfTheTileSlots) {
  // Grey 20 x 20 in tiles of 16: the right and bottom tiles hold 4 columns or rows of image.
  std::string name = dir_.path("edge.tif");
  GFILE* f = tiff_write_create(name, 2, 20, 20);
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> row(20);
  void* planes[1] = {row.data()};
  // The image has no tiles yet, so a whole tile has no place in it. The refusal comes before any
  // row is written and leaves the layout open, so the tile size can still be set.
  EXPECT_EQ(f->puttile(f, 1, planes), 0);
  EXPECT_EQ(f->status, RQX_UNTILED);
  ASSERT_EQ(set_tile_size(f, 16), 0);
  for (int y = 0; y < 20; ++y) ASSERT_EQ(put_row(f, 2, 20, y), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> tile(256, 0xEE);
  void* out[1] = {tile.data()};
  // Tiles are counted from left to right and then down. With two across, tile 3 is the bottom
  // right one; it begins at column 16, row 16 and holds a 4 x 4 corner of the image.
  f->current_line = 3;
  ASSERT_EQ(f->gettile(f, 1, out), 1);
  // A tile is delivered at full size: 16 samples come from the image and the other 240 must be
  // zero, not the 0xEE the buffer was filled with.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(tile[size_t(y) * 16 + x], y < 4 && x < 4 ? pattern(2, 20, 16 + y, 0)[16 + x] : 0) << x << "," << y;
  // The read before moved the index to 4, one past the last tile of this 2 x 2 arrangement.
  EXPECT_EQ(f->gettile(f, 1, out), 0);
  EXPECT_EQ(f->status, RQX_PAST_END);
  rqx_close(f);

  f = tiff_write_create(dir_.path("strips.tif"), 2, 20, 20);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 20; ++y) ASSERT_EQ(put_row(f, 2, 20, y), 0);
  rqx_close(f);
  f = rqx_open_r(dir_.path("strips.tif").c_str());
  ASSERT_NE(f, nullptr);
  // The index is set to a valid position so that the missing tiles are what the strip file is
  // refused for.
  f->current_line = 0;
  EXPECT_EQ(f->gettile(f, 1, out), 0);
  EXPECT_EQ(f->status, RQX_UNTILED);
  rqx_close(f);
}

// ---- Copying between files --------------------------------------------------------------------

TEST_F(TiffWrite, ACopyKeepsLayoutOverviewsAndCodedData) {
  struct Case { int type; int tile; };
  for (const Case& c : {Case{27, 0}, Case{29, 0}, Case{2, 16}, Case{1, 0}}) {
    SCOPED_TRACE("data type " + std::to_string(c.type) + " tile " + std::to_string(c.tile));
    std::string from = dir_.path("from.tif"), to = dir_.path("to.tif");
    GFILE* f = tiff_write_create(from, c.type, 40, 30);
    ASSERT_NE(f, nullptr);
    if (c.tile) {
      ASSERT_EQ(set_tile_size(f, c.tile), 0);
    }
    // The overview is half the image's size, 20 x 15, and is written in the same data type, so the
    // copy has two images of different layout to carry.
    int32_t overviews = 1;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_OVERVIEWS, &overviews), 0);
    for (int y = 0; y < 30; ++y) ASSERT_EQ(put_row(f, c.type, 40, y), 0);
    ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
    int32_t v = 20;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_WIDTH, &v), 0);
    v = 15;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_HEIGHT, &v), 0);
    for (int y = 0; y < 15; ++y) ASSERT_EQ(put_row(f, c.type, 20, y), 0);
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);

    GFILE* src = rqx_open_r(from.c_str());
    ASSERT_NE(src, nullptr);
    GFILE* dst = rqx_open_w(to.c_str());
    ASSERT_NE(dst, nullptr);
    // Nothing but the standard is set on the target. Size, data type and tiles must come from the
    // source through the calls that follow.
    int32_t standard = 1;
    ASSERT_EQ(rqx_set_hdr_data(dst, RQX_HDR_STANDARD, &standard), 0);
    // The order matters: first the header is taken over, then the overviews are set up, and then
    // the data is copied into the layout these two have made. The first two are slots of the
    // source handle, with their status left in the target.
    ASSERT_EQ(src->initstdhdr(src, dst), 0) << std::hex << dst->status;
    ASSERT_EQ(src->initov(src, dst), 0) << std::hex << dst->status;
    ASSERT_EQ(rqx_copy_data(src, dst), 0) << std::hex << last_status();
    // The target is closed first and its status read at once, before closing the source can
    // replace it.
    rqx_close(dst);
    ASSERT_EQ(last_status(), 0);
    rqx_close(src);
    expect_rows(to, c.type, 40, 30);
    expect_clean_tiffinfo(to);
    GFILE* back = rqx_open_r(to.c_str());
    ASSERT_NE(back, nullptr);
    int32_t got = 0;
    EXPECT_EQ(rqx_get_hdr_data(back, RQX_HDR_OVERVIEWS, &got), 0);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(rqx_get_hdr_data(back, RQX_HDR_TILE_SIZE, &got), 0);
    EXPECT_EQ(got, c.tile);
    // The overview is checked through its size and one row in the middle; the image itself was
    // compared in full above.
    ASSERT_EQ(rqx_set_active_ov(back, 0), 0);
    EXPECT_EQ(back->width, 20);
    EXPECT_EQ(back->height, 15);
    std::vector<unsigned char> row(64), r(64), g(64), b(64);
    ASSERT_EQ(rqx_seek(back, 7), 0);
    if (is_rgb(c.type)) {
      ASSERT_EQ(rqx_get_rgb_line(back, r.data(), g.data(), b.data()), 0);
      auto want = pattern(c.type, 20, 7, 1);
      EXPECT_EQ(std::vector<unsigned char>(g.begin(), g.begin() + 20), std::vector<unsigned char>(want.begin(), want.begin() + 20));
    } else {
      ASSERT_EQ(rqx_get_line(back, row.data()), 0);
      // For the bilevel type a width of 20 means two words, 4 bytes, with 20 % 16 = 4 pixels kept
      // in the second.
      size_t n = tiff_write_row_bytes(c.type, 20);
      auto want = pattern(c.type, 20, 7, 0);
      EXPECT_EQ(std::vector<unsigned char>(row.begin(), row.begin() + long(n)),
                std::vector<unsigned char>(want.begin(), want.begin() + long(n)));
    }
    rqx_close(back);
  }
}

TEST_F(TiffWrite, ACopyIntoADifferentLayoutIsRefused) {
  std::string from = dir_.path("a.tif");
  GFILE* f = tiff_write_create(from, 2, 16, 16);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 16; ++y) ASSERT_EQ(put_row(f, 2, 16, y), 0);
  rqx_close(f);
  GFILE* src = rqx_open_r(from.c_str());
  ASSERT_NE(src, nullptr);
  // The target is one column wider than the source, 17 against 16. Copying would need rows of
  // equal length, so the call fails before the images can be mixed.
  GFILE* dst = tiff_write_create(dir_.path("b.tif"), 2, 17, 16);
  ASSERT_NE(dst, nullptr);
  EXPECT_EQ(rqx_copy_data(src, dst), 1);
  EXPECT_EQ(last_status(), RQX_BAD_FIELD);
  rqx_close(dst);
  rqx_close(src);
}


// ---- Rows rewritten, rows skipped ----------------------------------------------------------

TEST_F(TiffWrite, AFileOpenedForModificationTakesRowsInPlace) {
  // The cases are uncompressed types, in strips and in tiles. Rows of fixed length can be replaced
  // where they stand.
  struct Case { int type; int tile; };
  for (const Case& c : {Case{2, 0}, Case{28, 0}, Case{1, 0}, Case{2, 16}, Case{28, 16}}) {
    SCOPED_TRACE("data type " + std::to_string(c.type) + " tile " + std::to_string(c.tile));
    std::string name = dir_.path("m.tif");
    GFILE* f = tiff_write_create(name, c.type, 40, 30);
    ASSERT_NE(f, nullptr);
    if (c.tile) {
      ASSERT_EQ(set_tile_size(f, c.tile), 0);
    }
    for (int y = 0; y < 30; ++y) ASSERT_EQ(put_row(f, c.type, 40, y), 0);
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    auto before = std::filesystem::file_size(name);

    f = rqx_open_m(name.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    // One seek is enough for two rows, because each put moves on to the next row.
    ASSERT_EQ(rqx_seek(f, 17), 0);
    // Pattern row 117 differs from row 17 by 20 in each full byte, so a write that had no effect
    // cannot pass.
    ASSERT_EQ(put_row(f, c.type, 40, 117), 0) << std::hex << last_status();
    ASSERT_EQ(put_row(f, c.type, 40, 118), 0) << std::hex << last_status();
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    // The size must not change: appending new strips and pointing the directory at them would also
    // read back correctly, but would make the file grow with each change.
    EXPECT_EQ(std::filesystem::file_size(name), before) << "rows are rewritten where they are";

    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    size_t n = tiff_write_row_bytes(c.type, 40);
    for (int y = 0; y < 30; ++y) {
      std::vector<std::vector<unsigned char>> got(3, std::vector<unsigned char>(n + 8, 0xEE));
      int rc = is_rgb(c.type) ? rqx_get_rgb_line(f, got[0].data(), got[1].data(), got[2].data())
                              : rqx_get_line(f, got[0].data());
      ASSERT_EQ(rc, 0) << y;
      // Rows 17 and 18 must show the new content, and the other 28 are checked too, because a
      // write that misses its offset would damage a neighbour.
      int source = y == 17 ? 117 : y == 18 ? 118 : y;
      for (int b = 0; b < (is_rgb(c.type) ? 3 : 1); ++b) {
        auto want = pattern(c.type, 40, source, b);
        ASSERT_EQ(std::vector<unsigned char>(got[size_t(b)].begin(), got[size_t(b)].begin() + long(n)),
                  std::vector<unsigned char>(want.begin(), want.begin() + long(n)))
            << "row " << y << " band " << b;
      }
    }
    rqx_close(f);
    expect_clean_tiffinfo(name);
  }
}

// A coded row has no fixed length, so a new one may not fit in the place of the old. Opening the
// file succeeds and the first put is what fails.
TEST_F(TiffWrite, CompressedDataCannotBeModified) {
  std::string name = dir_.path("lzw.tif");
  GFILE* f = tiff_write_create(name, 29, 16, 4);
  ASSERT_NE(f, nullptr);
  for (int y = 0; y < 4; ++y) ASSERT_EQ(put_row(f, 29, 16, y), 0);
  rqx_close(f);
  f = rqx_open_m(name.c_str());
  ASSERT_NE(f, nullptr);
  // Pattern row 9 does not occur in this 4-row image, so if anything had been written the
  // comparison at the end would find it.
  EXPECT_EQ(put_row(f, 29, 16, 9), 1);
  EXPECT_EQ(last_status(), RQX_COMP_MODIFIED);
  rqx_close(f);
  expect_rows(name, 29, 16, 4);
}

// A seek ahead promises that the rows passed over are blank; a seek back would reach rows already
// handed to the coder and is refused.
TEST_F(TiffWrite, ASeekForwardWhileWritingLeavesZeroRows) {
  for (int tile : {0, 16}) {
    SCOPED_TRACE(tile);
    std::string name = dir_.path("seek.tif");
    GFILE* f = tiff_write_create(name, 29, 40, 50);
    ASSERT_NE(f, nullptr);
    if (tile) {
      ASSERT_EQ(set_tile_size(f, tile), 0);
    }
    for (int y = 0; y < 10; ++y) ASSERT_EQ(put_row(f, 29, 40, y), 0);
    // Ten rows are written and the position moves to 25, so rows 10 to 24 must read as zeros. With
    // tiles of 16 the gap starts inside the first row of tiles and ends inside the second.
    ASSERT_EQ(rqx_seek(f, 25), 0) << std::hex << last_status();
    // Row 12 was never put, yet it lies behind the current position, and that alone decides. The
    // refusal leaves the position at 25, as the rows put next show.
    EXPECT_EQ(rqx_seek(f, 12), 1);
    EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
    // The pattern continues without a gap, so file row 25 holds pattern row 10 and file row 49
    // pattern row 34.
    for (int y = 25; y < 50; ++y) ASSERT_EQ(put_row(f, 29, 40, y - 15), 0) << y;
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    std::vector<unsigned char> got(48);
    for (int y = 0; y < 50; ++y) {
      ASSERT_EQ(rqx_get_line(f, got.data()), 0);
      auto want = y < 10 ? pattern(29, 40, y, 0) : y < 25 ? std::vector<unsigned char>(48, 0) : pattern(29, 40, y - 15, 0);
      ASSERT_EQ(std::vector<unsigned char>(got.begin(), got.begin() + 40), std::vector<unsigned char>(want.begin(), want.begin() + 40))
          << y;
    }
    rqx_close(f);
  }
}


TEST_F(TiffWrite, RowsForACodingWithoutACoderAreRefused) {
  // Stored uncompressed under another coding's tag, no reader could make sense of them:
  // JPEG has no coder here, and the fax codings code bilevel rows only.
  const int kCases[][2] = {{1, 7}, {2, 3}, {2, 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("type " + std::to_string(c[0]) + " compression " + std::to_string(c[1]));
    GFILE* f = tiff_write_create(dir_.path("other.tif"), c[0], 32, 4);
    ASSERT_NE(f, nullptr);
    int32_t compression = c[1];
    // The setting itself is accepted; the refusal comes with the first row, when data would have
    // to be coded.
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_COMPRESSION, &compression), 0);
    EXPECT_EQ(put_row(f, c[0], 32, 0), 1);
    EXPECT_EQ(last_status(), RQX_SINGLE_STRIP);
    rqx_close(f);
  }
}

}  // namespace

// ---- Values other programs read -------------------------------------------------------------

// A palette of 8-bit intensities (the library's v << 8) is written on the ColorMap's whole
// range: white is 65535, which other programs show as white, not one level below it.
TEST_F(TiffWrite, PaletteColoursReachWhiteInOtherPrograms) {
  if (!tiff_write_have_tool("tiffinfo") || !std::filesystem::exists("/usr/bin/convert"))
    GTEST_SKIP() << "tiffinfo (libtiff-tools) or /usr/bin/convert (ImageMagick) is missing";
  const std::string name = dir_.path("palette.tif");
  GFILE* f = tiff_write_create(name, 2, 4, 1);
  ASSERT_NE(f, nullptr);
  // The table has all 256 entries, and those the picture does not use are black, so the four
  // pixels show entries 0 to 3 alone.
  std::vector<GVLT> vlt(256);
  for (uint16_t i = 0; i < 256; ++i) vlt[i] = GVLT{i, 0, 0, 0};
  // The high byte holds the intensity, so white is given as 255 << 8 = 65280. Written unchanged,
  // it would fall short of the full 65535.
  vlt[1] = GVLT{1, 255 << 8, 255 << 8, 255 << 8};
  vlt[2] = GVLT{2, 255 << 8, 0, 0};
  // Three different intensities test the scaling between the ends: 128, 64 and 1 become 32896,
  // 16448 and 257 when multiplied by 257.
  vlt[3] = GVLT{3, 128 << 8, 64 << 8, 1 << 8};
  ASSERT_EQ(rqx_put_vlt(f, vlt.data()), 0);
  unsigned char row[4 + 8] = {0, 1, 2, 3};
  ASSERT_EQ(rqx_put_line(f, row), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  std::string map = run("tiffinfo -c '" + name + "'");
  EXPECT_THAT(map, ::testing::ContainsRegex("  1: +65535 +65535 +65535\n"));
  EXPECT_THAT(map, ::testing::ContainsRegex("  2: +65535 +0 +0\n"));
  EXPECT_THAT(map, ::testing::ContainsRegex("  3: +32896 +16448 +257\n"));
  // The picture is turned into a text list of pixels with 8 bits a channel, so each palette colour
  // can be checked at its coordinates after another program has decoded it.
  std::string pixels = run("/usr/bin/convert '" + name + "' -depth 8 txt:-");
  EXPECT_THAT(pixels, ::testing::HasSubstr("0,0: (0,0,0)"));
  EXPECT_THAT(pixels, ::testing::HasSubstr("1,0: (255,255,255)"));
  EXPECT_THAT(pixels, ::testing::HasSubstr("2,0: (255,0,0)"));
  EXPECT_THAT(pixels, ::testing::HasSubstr("3,0: (128,64,1)"));
}

// Strip and tiled files of one image give one resolution and unit, so that other
// programs make the same page of both: 72 dots per inch, a pixel a point.
TEST_F(TiffWrite, StripAndTiledFilesGiveOnePageSize) {
  if (!tiff_write_have_tool("tiffinfo") || !tiff_write_have_tool("tiff2pdf")) GTEST_SKIP() << "tiffinfo or tiff2pdf (libtiff-tools) is missing";
  for (int tile : {0, 16}) {
    SCOPED_TRACE(tile ? "tiled" : "strips");
    const std::string name = dir_.path("page.tif"), pdf = dir_.path("page.pdf");
    // At 72 pixels an inch, 144 x 72 pixels make a page of 2 x 1 inches. A PDF point is 1/72 inch,
    // so the page box must read 144 by 72, the same numbers as the pixels.
    GFILE* f = tiff_write_create(name, 2, 144, 72);
    ASSERT_NE(f, nullptr);
    if (tile) {
      ASSERT_EQ(set_tile_size(f, tile), 0) << std::hex << last_status();
    }
    for (int y = 0; y < 72; ++y) ASSERT_EQ(put_row(f, 2, 144, y), 0) << y;
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    EXPECT_THAT(run("tiffinfo '" + name + "'"), ::testing::HasSubstr("Resolution: 72, 72 pixels/inch"));
    int status = 0;
    // The text printed is ignored; the status tells whether the PDF was made.
    run("tiff2pdf -o '" + pdf + "' '" + name + "'", &status);
    ASSERT_EQ(status, 0);
    std::vector<unsigned char> bytes = rqxtest::read_file(pdf);
    EXPECT_THAT(std::string(bytes.begin(), bytes.end()),
                ::testing::HasSubstr("/MediaBox [0.0000 0.0000 144.0000 72.0000]"));
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    int32_t devres = 0;
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_DEVICE_RESOLUTION, &devres), 0);
    // The library gives the resolution back as a negative number here, -72 for the 72 pixels an
    // inch in the file.
    EXPECT_EQ(devres, -72);
    rqx_close(f);
  }
}

// ---- Samples of 2 to 7 bits ------------------------------------------------------------------

// Grey and palette images of 2 to 7 bits: the library holds one sample a byte, grey values
// spread to the top of the byte (bits below ignored), palette indices and raw values (id
// 701) as they are. The file must say the depth and pack the samples, for every coding,
// in strips and in tiles.
TEST_F(TiffWrite, SamplesOfTwoToSevenBitsArePacked) {
  // The two flags choose how samples sit in a byte, and the predictor is what is asked for, not
  // what the file should say in the end.
  struct Case { int bits; int type; int tile; bool palette; bool raw; int predictor; };
  const Case kCases[] = {
      {4, 2, 0, false, false, 1},  {4, 29, 0, false, false, 1}, {4, 10, 0, false, false, 1},
      {2, 2, 0, false, false, 1},  {3, 29, 0, false, false, 1}, {5, 10, 0, false, false, 1},
      {7, 2, 0, false, false, 1},  {6, 29, 0, false, true, 1},  {4, 29, 0, false, false, 2},
      {3, 2, 16, false, false, 1}, {4, 29, 16, false, false, 1}, {7, 10, 32, false, false, 1},
      {2, 2, 0, true, false, 1},   {4, 29, 0, true, false, 1},  {4, 10, 16, true, false, 1},
  };
  const int width = 37, height = 21;
  for (const Case& c : kCases) {
    SCOPED_TRACE("bits " + std::to_string(c.bits) + " type " + std::to_string(c.type) + " tile " +
                 std::to_string(c.tile) + (c.palette ? " palette" : "") + (c.raw ? " raw" : "") + " predictor " +
                 std::to_string(c.predictor));
    // The largest sample of the depth: 4 bits give 15, 7 bits give 127.
    const unsigned mask = (1u << c.bits) - 1;
    const bool as_is = c.palette || c.raw;
    // The same function makes the samples and the values expected. For 4 bits, column 5 of row 3
    // gives 15 + 15 = 30, cut by the mask to 14.
    auto value = [&](int x, int y) { return unsigned(x * 3 + y * 5) & mask; };
    std::string name = dir_.path("small.tif");
    GFILE* f = tiff_write_create(name, c.type, width, height);
    ASSERT_NE(f, nullptr);
    int32_t v = c.bits;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_BITS, &v), 0);
    v = c.predictor;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_PREDICTOR, &v), 0);
    if (c.raw) {
      v = 1;
      ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_RAW_VALUES, &v), 0);
    }
    std::vector<GVLT> table(256);
    // Products that pass 65535 wrap for high indices. The palette cases use at most 4 bits, so the
    // entries compared end at 15, where 15 x 4000 = 60000 still fits.
    for (uint16_t i = 0; i < 256; ++i)
      table[i] = GVLT{i, uint16_t(i * 4000), uint16_t(65535 - i * 3000), uint16_t(i * 97)};
    if (c.palette) {
      ASSERT_EQ(rqx_put_vlt(f, table.data()), 0);
    }
    if (c.tile) {
      ASSERT_EQ(set_tile_size(f, c.tile), 0) << std::hex << last_status();
    }
    for (int y = 0; y < height; ++y) {
      std::vector<unsigned char> row(width + 8);
      for (int x = 0; x < width; ++x) {
        // Bits below a spread sample are not part of it.
        unsigned below = as_is ? 0 : unsigned(x) & ((1u << (8 - c.bits)) - 1);
        // A grey sample is moved to the top of the byte and the bits under it are filled with part
        // of the column number. With 4 bits, sample 14 in column 5 becomes 0xE0 | 5 = 0xE5, and
        // the file must keep just the 14.
        row[size_t(x)] = static_cast<unsigned char>(as_is ? value(x, y) : value(x, y) << (8 - c.bits) | below);
      }
      // Packing squeezes several samples into a byte, 37 samples of 4 bits into 19 bytes for
      // example. It has to work on a copy, which this comparison checks.
      std::vector<unsigned char> given = row;
      ASSERT_EQ(rqx_put_line(f, row.data()), 0) << "row " << y << std::hex << " " << last_status();
      ASSERT_EQ(row, given) << "the caller's row changed";
    }
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    expect_clean_tiffinfo(name);

    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_BITS, &v), 0);
    EXPECT_EQ(v, c.bits);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILE_SIZE, &v), 0);
    EXPECT_EQ(v, c.tile);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_PREDICTOR, &v), 0);
    EXPECT_EQ(v, 1) << "differencing is not applied below 8 bits, so the file must not claim it";
    if (c.palette) {
      std::vector<GVLT> got(256);
      ASSERT_EQ(rqx_get_vlt(f, got.data()), 0);
      // A file of this depth has one colour for each possible sample, so entries up to the mask
      // are compared, 16 of them at 4 bits.
      for (unsigned i = 0; i <= mask; ++i) {
        EXPECT_EQ(got[i].red, table[i].red) << i;
        EXPECT_EQ(got[i].green, table[i].green) << i;
        EXPECT_EQ(got[i].blue, table[i].blue) << i;
      }
    }
    // With raw values on, the reader returns each sample unshifted, so one comparison with value()
    // serves grey, palette and raw cases alike.
    v = 1;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_RAW_VALUES, &v), 0);
    for (int y = 0; y < height; ++y) {
      std::vector<unsigned char> got(width + 8, 0xEE);
      ASSERT_EQ(rqx_get_line(f, got.data()), 0) << "row " << y;
      for (int x = 0; x < width; ++x) ASSERT_EQ(got[size_t(x)], value(x, y)) << "row " << y << " pixel " << x;
    }
    rqx_close(f);
  }
}

// Header id 100 on the image being written: the library makes the handle tiled with
// square tiles of that size and the module lays the image out in those tiles; a size the
// module refuses, or a change once rows were written, leaves handle and file as they were.
TEST_F(TiffWrite, HeaderIdOneHundredLaysTheImageOutInTiles) {
  // The first two numbers drive the case and the rest are answers expected: the status of the
  // request, then tile size and tile counts as read from the file.
  struct Case { int size; int rows_before; int32_t status; int tile_on_file; int across; int down; };
  const Case kCases[] = {
      {16, 0, 0, 16, 3, 4},                 // edge tiles on both sides of 37 x 50
      {32, 0, 0, 32, 2, 2},
      {0, 0, 0, 0, 0, 0},                   // untiled stays untiled
      {24, 0, RQX_TILE_SIZE, 0, 0, 0},      // other programs expect multiples of 16
      {16, 3, 0, 0, 0, 0},                  // too late: the strips are being written
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("size " + std::to_string(c.size) + " rows before " + std::to_string(c.rows_before));
    std::string name = dir_.path("id100.tif");
    GFILE* f = tiff_write_create(name, 29, 37, 50);
    ASSERT_NE(f, nullptr);
    // The row counter is shared by the two loops, so the rows put after the request carry on where
    // the ones before it stopped.
    int y = 0;
    for (; y < c.rows_before; ++y) ASSERT_EQ(put_row(f, 29, 37, y), 0);
    int32_t v = c.size;
    // Only a bad size counts as a failure. The request that comes after three rows returns 0 and
    // changes nothing, so the tile size has to be asked for to know the result.
    EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_TILE_SIZE, &v), c.status ? 1 : 0);
    EXPECT_EQ(last_status(), c.status) << std::hex << last_status();
    // The variable held the size requested; it is overwritten with the size in force, which is 0
    // after a refusal or a late request.
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILE_SIZE, &v), 0);
    EXPECT_EQ(v, c.tile_on_file) << "the handle answers what the file will hold";
    // The image is finished in each case, also after a refused size, to show that the handle can
    // still be used for strips.
    for (; y < 50; ++y) ASSERT_EQ(put_row(f, 29, 37, y), 0) << y << std::hex << " " << last_status();
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    expect_rows(name, 29, 37, 50);
    expect_clean_tiffinfo(name);
    f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILE_SIZE, &v), 0);
    EXPECT_EQ(v, c.tile_on_file);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILES_ACROSS, &v), 0);
    // Counts round up, so tiles of 32 need 2 across 37 columns and 2 down 50 rows. A file in
    // strips answers 0 to both questions.
    EXPECT_EQ(v, c.across);
    EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILES_DOWN, &v), 0);
    EXPECT_EQ(v, c.down);
    rqx_close(f);
  }
}
