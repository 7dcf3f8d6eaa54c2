// Raw (headerless) files: the geometry the opens give the record, line reads at the data
// offset and seeks, writes in place, tiles back to back, the refusals of the opens and of
// the tile slots, the standard streams, and the refusal to resample.

#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// Copies n bytes starting at from, to compare a line read from the file with the bytes it should
// hold. Nothing checks the range, so from + n must not exceed b.size().
Bytes slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// Each test gets a new fixture and so its own tmp, which lets one test expect an empty directory
// and others reuse the same file name.
class RawFile : public testing::Test {
 protected:
  TempDir tmp;
};

// ---- Reading ------------------------------------------------------------------------------

TEST_F(RawFile, ReadOpenTakesTheCallersGeometry) {
  // 512 bytes stand ahead of the image, then 50 lines of 100 pixels at 3 bytes each, 300 bytes a
  // line.
  std::string name = tmp.path("image.raw");
  Bytes bytes = random_bytes(512 + 50 * 300, 3);
  write_file(name, bytes);
  GFILE* f = rqx_open_raw_r(name.c_str(), 100, 50, 3, 512);
  ASSERT_NE(f, nullptr);
  // The record's width counts bytes, not pixels: 100 * 3 = 300. The pixel depth survives only in
  // bits, 3 * 8 = 24, and the image counts as a single band.
  EXPECT_EQ(f->width, 300);
  EXPECT_EQ(f->height, 50);
  EXPECT_EQ(f->bits, 24);
  EXPECT_EQ(f->bands, 1);
  EXPECT_EQ(f->standard, RQX_STD_RAW);
  EXPECT_EQ(f->open_mode, RQX_MODE_READ);
  EXPECT_EQ(f->flags, RQX_F_RAW | RQX_F_SMOOTHING);
  EXPECT_EQ(f->image_offset, 512);

  Bytes line(300);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, slice(bytes, 512, 300));
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, slice(bytes, 812, 300));
  EXPECT_EQ(rqx_tell(f), 0);  // reads follow the file position, not the current line

  ASSERT_EQ(rqx_seek(f, 10), 0);
  EXPECT_EQ(rqx_tell(f), 10);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, slice(bytes, 512 + 3000, 300));

  ASSERT_EQ(rqx_seek(f, 0), 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, slice(bytes, 512, 300));

  Bytes g(300), b(300);
  // Three bytes per pixel do not make the file readable as separate red, green and blue planes:
  // the call returns 1.
  EXPECT_EQ(rqx_get_rgb_line(f, line.data(), g.data(), b.data()), 1);
  rqx_close(f);
}

TEST_F(RawFile, SeeksOutsideTheImageAreRefused) {
  std::string name = tmp.path("image.raw");
  write_file(name, random_bytes(512 + 50 * 300, 4));
  GFILE* f = rqx_open_raw_r(name.c_str(), 100, 50, 3, 512);
  ASSERT_NE(f, nullptr);
  // Lines run from 0 to 49, so 50 is the first one out of range, and a negative line gets the same
  // status as one past the end.
  for (int line : {50, 51, -1}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(rqx_seek(f, line), 1);
    EXPECT_EQ(last_status(), RQX_PAST_END);
  }
  EXPECT_EQ(rqx_seek(f, 49), 0);
  rqx_close(f);
}

TEST_F(RawFile, ShortLastLineFails) {
  std::string name = tmp.path("short.raw");
  write_file(name, Bytes(4 + 3, 1));  // the second line lacks a byte
  // The open succeeds although the file holds 7 of the 8 bytes the geometry asks for. The shortage
  // shows only when the second line is read.
  GFILE* f = rqx_open_raw_r(name.c_str(), 4, 2, 1, 0);
  ASSERT_NE(f, nullptr);
  Bytes line(4);
  EXPECT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(rqx_get_line(f, line.data()), 1);
  rqx_close(f);
}

// ---- Opens refused --------------------------------------------------------------------------

TEST_F(RawFile, BadGeometryIsRefusedBeforeAnythingOpens) {
  // The file exists, so a null return below comes from the geometry and not from a missing file.
  std::string name = tmp.path("image.raw");
  write_file(name, Bytes(64, 0));
  // In the last case a line would take 0x40000000 * 2 = 0x80000000 bytes, one more than a signed
  // 32-bit integer can hold.
  struct Case {
    const char* what;
    int width, height, bytes_per_pixel;
    int64_t offset;
  } cases[] = {
      {"width", 0, 4, 1, 0},
      {"height", 4, 0, 1, 0},
      {"bytes per pixel", 4, 4, -1, 0},
      {"negative offset", 4, 4, 1, -1},
      {"line longer than 32 bits", 0x40000000, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rqx_open_raw_r(name.c_str(), c.width, c.height, c.bytes_per_pixel, c.offset), nullptr);
    EXPECT_EQ(last_status(), RQX_BAD_SIZE);
    EXPECT_EQ(rqx_open_raw_m(name.c_str(), c.width, c.height, c.bytes_per_pixel, c.offset), nullptr);
    EXPECT_EQ(last_status(), RQX_BAD_SIZE);
    // The write open takes no offset, so the negative offset case cannot be put to it.
    if (c.offset == 0) {
      EXPECT_EQ(rqx_open_raw_w(name.c_str(), c.width, c.height, c.bytes_per_pixel), nullptr);
      EXPECT_EQ(last_status(), RQX_BAD_SIZE);
    }
  }
  EXPECT_EQ(read_file(name), Bytes(64, 0));
}

TEST_F(RawFile, MissingFileIsNotCreated) {
  std::string name = tmp.path("missing.raw");
  // Even the write open needs a file that is already there; the empty directory at the end shows
  // that none of the three opens left one behind.
  EXPECT_EQ(rqx_open_raw_w(name.c_str(), 4, 4, 1), nullptr);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);
  EXPECT_EQ(rqx_open_raw_r(name.c_str(), 4, 4, 1, 0), nullptr);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);
  EXPECT_EQ(rqx_open_raw_m(name.c_str(), 4, 4, 1, 0), nullptr);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);
  EXPECT_TRUE(tmp.entries().empty());
}

// ---- Writing ------------------------------------------------------------------------------

TEST_F(RawFile, WriteOpenWritesLinesIntoTheExistingFile) {
  std::string name = tmp.path("out.raw");
  // The image needs 2 * 2 * 2 = 8 bytes and the file has 12. The four 0xAA bytes left at the end
  // prove that the open does not truncate.
  write_file(name, Bytes(3 * 4, 0xAA));
  GFILE* f = rqx_open_raw_w(name.c_str(), 2, 2, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags, RQX_F_RAW);
  EXPECT_EQ(f->open_mode, RQX_MODE_WRITE);
  EXPECT_EQ(f->width, 4);
  EXPECT_EQ(f->bits, 16);
  Bytes a = {1, 2, 3, 4}, b = {5, 6, 7, 8};
  ASSERT_EQ(rqx_put_line(f, a.data()), 0);
  ASSERT_EQ(rqx_put_line(f, b.data()), 0);
  // Writing moves the current line on, one per line put, whereas reading leaves it where it was.
  EXPECT_EQ(rqx_tell(f), 2);
  Bytes line(4);
  EXPECT_EQ(rqx_get_line(f, line.data()), 1);  // a write-only file reads nothing
  rqx_close(f);
  EXPECT_EQ(last_status(), 0);
  EXPECT_EQ(read_file(name), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST_F(RawFile, ModifyOpenWritesInPlace) {
  std::string name = tmp.path("mod.raw");
  Bytes bytes = random_bytes(16 + 3 * 4, 5);
  write_file(name, bytes);
  GFILE* f = rqx_open_raw_m(name.c_str(), 4, 3, 1, 16);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->open_mode, RQX_MODE_MODIFY);
  // The flags are compared whole, so this also pins that a modify open, unlike the read and write
  // opens, does not carry RQX_F_RAW.
  EXPECT_EQ(f->flags, RQX_F_HEADER_WRITTEN | RQX_F_SMOOTHING);
  Bytes line(4);
  ASSERT_EQ(rqx_seek(f, 2), 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, slice(bytes, 16 + 8, 4));
  Bytes fresh = {9, 9, 9, 9};
  ASSERT_EQ(rqx_seek(f, 1), 0);
  ASSERT_EQ(rqx_put_line(f, fresh.data()), 0);
  rqx_close(f);
  Bytes expected = bytes;
  std::copy(fresh.begin(), fresh.end(), expected.begin() + 16 + 4);
  EXPECT_EQ(read_file(name), expected);
}

// ---- Tiles ---------------------------------------------------------------------------------

TEST_F(RawFile, TilesRoundTripBackToBack) {
  std::string name = tmp.path("tiles.raw");
  write_file(name, Bytes(64, 0));
  GFILE* w = rqx_open_raw_w(name.c_str(), 8, 8, 1);
  ASSERT_NE(w, nullptr);
  int32_t tile = 4;
  EXPECT_EQ(rqx_set_hdr_data(w, RQX_HDR_TILE_SIZE, &tile), 0);
  GSTAT st{};
  ASSERT_EQ(rqx_get_stat(w, &st), 0);
  EXPECT_EQ(st.tile_width, 4);
  EXPECT_EQ(st.tiles_across, 2);
  EXPECT_EQ(st.tiles_down, 2);

  std::vector<Bytes> tiles;
  for (int t = 0; t < 4; ++t) {
    tiles.push_back(random_bytes(16, 100 + t));
    // With tiles, the seek position is taken as a tile index, not a line.
    ASSERT_EQ(rqx_seek(w, t), 0);
    void* planes[1] = {tiles.back().data()};
    // The tile slots return the bytes moved, 4 * 4 * 1 = 16, and 0 on refusal, the reverse of the
    // line calls, where 0 is success.
    EXPECT_EQ(w->puttile(w, 1, planes), 16) << "tile " << t;
    EXPECT_NE(w->flags & RQX_F_HEADER_WRITTEN, 0u);
  }
  // The seek itself passes because 4 is below the height of 8; the slot then refuses, as the tiles
  // are numbered 0 to 3.
  ASSERT_EQ(rqx_seek(w, 4), 0);
  void* extra[1] = {tiles[0].data()};
  EXPECT_EQ(w->puttile(w, 1, extra), 0);
  EXPECT_EQ(w->status, RQX_PAST_END);
  rqx_close(w);
  Bytes all;
  for (const Bytes& t : tiles) all.insert(all.end(), t.begin(), t.end());
  EXPECT_EQ(read_file(name), all);

  GFILE* r = rqx_open_raw_r(name.c_str(), 8, 8, 1, 0);
  ASSERT_NE(r, nullptr);
  // The file keeps no tile layout, so the reader must set the same size again. The loop below then
  // reads without seeking, since each gettile moves on to the next tile.
  ASSERT_EQ(RQX_init_tile_struct(r, 4, 0), 0);
  for (int t = 0; t < 4; ++t) {
    Bytes got(16);
    void* planes[1] = {got.data()};
    EXPECT_EQ(r->gettile(r, 1, planes), 16);
    EXPECT_EQ(got, tiles[static_cast<size_t>(t)]) << "tile " << t;
  }
  rqx_close(r);
}

TEST_F(RawFile, TileSlotsRefuse) {
  std::string name = tmp.path("tiles.raw");
  write_file(name, Bytes(64, 0));
  Bytes tile(16, 1);
  void* planes[1] = {tile.data()};

  GFILE* untiled = rqx_open_raw_w(name.c_str(), 8, 8, 1);
  ASSERT_NE(untiled, nullptr);
  EXPECT_EQ(untiled->puttile(untiled, 1, planes), 0);
  EXPECT_EQ(untiled->status, RQX_UNTILED);
  // Cleared so that the next check sees a status set by gettile and not the one left by puttile.
  untiled->status = 0;
  EXPECT_EQ(untiled->gettile(untiled, 1, planes), 0);
  EXPECT_EQ(untiled->status, RQX_UNTILED);
  rqx_close(untiled);

  GFILE* read_only = rqx_open_raw_r(name.c_str(), 8, 8, 1, 0);
  ASSERT_NE(read_only, nullptr);
  // The layout is set up first, so the refusal below is due to the read mode and not to missing
  // tiles.
  ASSERT_EQ(RQX_init_tile_struct(read_only, 4, 0), 0);
  EXPECT_EQ(read_only->puttile(read_only, 1, planes), 0);
  EXPECT_EQ(read_only->status, RQX_NEED_WRITE);
  // planes holds one pointer, so a count of 3 must be refused before the others are touched.
  EXPECT_EQ(read_only->gettile(read_only, 3, planes), 0);
  rqx_close(read_only);
  EXPECT_EQ(read_file(name), Bytes(64, 0));
}

// ---- Resampling ------------------------------------------------------------------------------

TEST_F(RawFile, ResamplingIsRefused) {
  std::string name = tmp.path("image.raw");
  write_file(name, random_bytes(100 * 50, 6));
  GFILE* opens[] = {rqx_open_raw_r(name.c_str(), 100, 50, 1, 0), rqx_open_raw_m(name.c_str(), 100, 50, 1, 0)};
  for (GFILE* f : opens) {
    ASSERT_NE(f, nullptr);
    DebugLevel debug(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(rqx_squetch_line(f, 50, 25), 1);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
    EXPECT_NE(printed.find("Raw Squetch"), std::string::npos) << printed;
    // A refused request must not leave the file marked as resampling.
    EXPECT_EQ(f->flags & RQX_F_RESAMPLING, 0u);
    EXPECT_EQ(rqx_squetch_line(f, 100, 50), 0);  // the file's own size asks for nothing
    rqx_close(f);
  }
}

// ---- Standard streams -------------------------------------------------------------------------

TEST_F(RawFile, StandardStreamsStayOpenAfterClose) {
  // fcntl gives -1 for a closed descriptor; without both streams open at the start, the checks
  // after each close would mean nothing.
  if (fcntl(0, F_GETFD) == -1 || fcntl(1, F_GETFD) == -1) GTEST_SKIP() << "no standard input or output";
  GFILE* in = rqx_open_raw_r(nullptr, 4, 4, 1, 0);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->file, static_cast<void*>(stdin));
  rqx_close(in);
  EXPECT_NE(fcntl(0, F_GETFD), -1);

  GFILE* out = rqx_open_raw_w(nullptr, 4, 4, 1);
  ASSERT_NE(out, nullptr);
  // A null name selects the standard stream, but the two opens store different things: the reader
  // holds the stdin stream, the writer the standard output handle.
  EXPECT_EQ(out->file, static_cast<void*>(GetStdHandle(STD_OUTPUT_HANDLE)));
  rqx_close(out);
  EXPECT_EQ(last_status(), 0);
  EXPECT_NE(fcntl(1, F_GETFD), -1);
}

}  // namespace
