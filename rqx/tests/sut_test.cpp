// Super-tile catalogues: images written through a catalogue and read back, the mapping of
// tiles onto sub-files, copies through a catalogue in both directions, overviews, the cache
// of open sub-files, and catalogues that are refused.
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "rqx/SUT/sut.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::get_int;
using rqxtest::last_status;
using rqxtest::random_bytes;
using rqxtest::set_int;
using rqxtest::write_file;

// The text is copied by iterators rather than as a C string, so a NUL inside it reaches the file;
// the "NUL in a name" case depends on that.
void write_text(const std::string& path, const std::string& text) {
  write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// The catalogue text of one level: sizes and the names sub0 ... in index order, in dir.
std::string level_text(const TempDir& dir, const std::string& prefix, int imagex, int imagey, int tilesize,
                       int tilesx, int tilesy, int format = 0) {
  // All divisions round up, so a partial tile or a partial sub-file at the right or bottom edge
  // still counts. For 1000 x 600 with 128-pixel tiles: 1127 / 128 = 8 tiles across and 727 / 128 =
  // 5 down; with 4 x 2 tiles a sub-file that gives 2 x 3 = 6 sub-files. The number of names
  // written must match what the catalogue reader works out from the sizes, or the open is refused.
  int across = (imagex + tilesize - 1) / tilesize, down = (imagey + tilesize - 1) / tilesize;
  int subfiles = ((across + tilesx - 1) / tilesx) * ((down + tilesy - 1) / tilesy);
  std::string t = "IMAGEX " + std::to_string(imagex) + "\nIMAGEY " + std::to_string(imagey) + "\nTILESIZE " +
                  std::to_string(tilesize) + "\nTILESX " + std::to_string(tilesx) + "\nTILESY " +
                  std::to_string(tilesy) + "\n";
  // With format 0 the FORMAT line is left out altogether, and the catalogue then opens as
  // RQX_DT_BYTE, as the round-trip test checks.
  if (format) t += "FORMAT " + std::to_string(format) + "\n";
  t += "FILES\n";
  // The number after each name is the sub-file's index, counted row by row from the top left.
  for (int k = 0; k < subfiles; ++k) t += dir.path(prefix + std::to_string(k) + ".calv") + " " + std::to_string(k) + "\n";
  return t;
}

// The image of the example: 1000 x 600, 128-pixel tiles, 4 x 2 tiles a sub-file.
std::string example_catalogue(const TempDir& dir, const std::string& prefix, int format = 0) {
  // Both comments are traps for the parser. The first holds a real keyword that must not change
  // the size; the last puts FILES more than 700 characters into its line, so a reader that takes
  // long lines in pieces must still know it is inside a comment.
  return "SUPERT!\nVERSION 1.0\n# a comment: IMAGEX 5 NOT A KEYWORD\n" +
         level_text(dir, prefix, 1000, 600, 128, 4, 2, format) + "# " + std::string(700, 'x') + " FILES\n";
}

// One byte a pixel; an RGB image is made of three such planes. Different seeds keep planes and
// levels apart, so a mix-up shows as a mismatch.
std::vector<unsigned char> image_of(int width, int height, uint32_t seed) {
  return random_bytes(size_t(width) * size_t(height), seed);
}

// Writes the image line by line through an open file.
void put_lines(GFILE* f, const std::vector<unsigned char>& image, int width, int height) {
  // Lines go out from the file's current position with no seek, so the caller must have the right
  // level active and be at its start. A failed ASSERT leaves this helper alone, not the test that
  // called it. The const_cast is there because rqx_put_line takes a pointer to non-const bytes.
  for (int y = 0; y < height; ++y)
    ASSERT_EQ(rqx_put_line(f, const_cast<unsigned char*>(image.data()) + size_t(y) * size_t(width)), 0) << y;
}

std::vector<unsigned char> read_lines(GFILE* f, int width, int height) {
  // The buffer starts as zeros, so lines left unread after a failure stay zero.
  std::vector<unsigned char> out(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    if (rqx_get_line(f, out.data() + size_t(y) * size_t(width)) != 0) {
      // ADD_FAILURE is used because the ASSERT macros return without a value and can't be used in
      // a function that returns a vector. Stopping at the first bad line avoids one message for
      // each line that follows.
      ADD_FAILURE() << "line " << y << " status " << std::hex << last_status();
      break;
    }
  }
  return out;
}

// Writes an image through a new catalogue and closes it.
void write_through(const std::string& catalogue, const std::vector<unsigned char>& image, int width, int height) {
  // The catalogue text must already be on disk: the write open takes its sizes and sub-file names
  // from it, so the width and height passed here have to agree with that text.
  GFILE* f = rqx_open_w(catalogue.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_SUPER_TILE), 1);
  put_lines(f, image, width, height);
  rqx_close(f);
  // The status is read after the close, so a failure while the sub-files are being finished fails
  // the test too.
  ASSERT_EQ(last_status(), 0);
}

// The example image (random pixels from seed) written through a new catalogue.
std::vector<unsigned char> write_example(const TempDir& dir, const std::string& cat, const std::string& prefix,
                                         uint32_t seed) {
  // The text comes first, since opening for writing reads it. The image returned is what a reader
  // of the catalogue should get back.
  write_text(cat, example_catalogue(dir, prefix));
  auto image = image_of(1000, 600, seed);
  write_through(cat, image, 1000, 600);
  return image;
}

TEST(Sut, ExampleImageRoundTripsWithPartialLastTileRowAndColumn) {
  TempDir dir;
  std::string cat = dir.path("image.sut");
  auto image = write_example(dir, cat, "sub", 7);

  // 2 x 3 sub-files of 512 x 256, the last column 488 wide and the last row 88 high.
  const int widths[] = {512, 488}, heights[] = {256, 256, 88};
  // Sub-files are numbered along rows of two, so k % 2 is the column and k / 2 the row: sub-file 5
  // is in column 1, row 2, and measures 488 x 88. Opening them directly shows that each is an
  // image in its own right, cut to the part of the picture it covers and not padded to whole
  // tiles.
  for (int k = 0; k < 6; ++k) {
    GFILE* sub = rqx_open_r(dir.path("sub" + std::to_string(k) + ".calv").c_str());
    ASSERT_NE(sub, nullptr) << k;
    EXPECT_EQ(sub->width, widths[k % 2]) << k;
    EXPECT_EQ(sub->height, heights[k / 2]) << k;
    EXPECT_EQ(get_int(sub, RQX_HDR_TILE_SIZE), 128);
    rqx_close(sub);
  }

  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(f->width, 1000);
  EXPECT_EQ(f->height, 600);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 128);
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), 8);
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_DOWN), 5);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTE);
  EXPECT_EQ(get_int(f, RQX_HDR_OVERVIEWS), 0);
  EXPECT_EQ(read_lines(f, 1000, 600), image);
  rqx_close(f);
}

// The position that matters is counted from the start of the line. The first name starts at 505
// less half its length: one of 60 characters runs from 475 to 535, across 512. As the length
// depends on the temporary directory, the two ASSERTs check that the name really does cross before
// anything is written.
TEST(Sut, NamesAcrossThe512thCharacterOfALineAreReadWhole) {
  TempDir dir;
  std::string cat = dir.path("long.sut");
  // One line: blanks, then the first name running across character 512, then the second.
  std::string first = dir.path("long_first.calv"), second = dir.path("long_second.calv");
  std::string line = "FILES" + std::string(500 - first.size() / 2, ' ') + first + " 0 " + second + " 1";
  ASSERT_LT(line.find(first), 512u);
  ASSERT_GT(line.find(first) + first.size(), 512u);
  // Keywords may share a line. 200 pixels in 64-pixel tiles make 4 tiles across and 1 down, so
  // with 2 tiles across a sub-file there are two sub-files, one for each name.
  write_text(cat, "SUPERT!\nIMAGEX 200 IMAGEY 64 TILESIZE 64 TILESX 2 TILESY 1\n" + line + "\n");
  auto image = image_of(200, 64, 8);
  write_through(cat, image, 200, 64);
  EXPECT_TRUE(plat_path_exists(first));
  EXPECT_TRUE(plat_path_exists(second));
  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_lines(f, 200, 64), image);
  rqx_close(f);
}

TEST(Sut, Tile19IsTile3OfSubfile2) {
  TempDir dir;
  std::string cat = dir.path("image.sut");
  auto image = write_example(dir, cat, "sub", 11);

  // The level is filled in by hand, so the mapping is tested on its own, without a file or the
  // parser. Its derived counts must agree with the sizes, here those of the example image.
  SUT_LEVEL level;
  level.imagex = 1000, level.imagey = 600, level.tilesize = 128, level.tilesx = 4, level.tilesy = 2;
  level.tiles_across = 8, level.tiles_down = 5, level.subfiles_across = 2, level.subfiles_down = 3;
  level.subfiles = 6, level.subfile_width = 512, level.subfile_height = 256;
  int32_t k = -1, within = -1;
  // With 8 tiles across, tile 19 is in row 2, column 3. Sub-files hold 4 x 2 tiles, so it belongs
  // to sub-file row 1, column 0, which is 1 * 2 + 0 = 2; inside it the tile is in row 0, column 3,
  // which is tile 3.
  ASSERT_TRUE(RQX_sut_locate(level, 19, &k, &within));
  EXPECT_EQ(k, 2);
  EXPECT_EQ(within, 3);
  // The level has 8 * 5 = 40 tiles, numbered 0 to 39, so 40 is the first number refused.
  EXPECT_FALSE(RQX_sut_locate(level, 40, &k, &within));

  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> tile(128 * 128), expected(128 * 128);
  ASSERT_EQ(rqx_seek(f, 19), 0);
  ASSERT_EQ(rqx_get_tile(f, tile.data(), nullptr), 0) << std::hex << last_status();
  for (int y = 0; y < 128; ++y)
    std::memcpy(expected.data() + y * 128, image.data() + size_t(256 + y) * 1000 + 384, 128);
  EXPECT_EQ(tile, expected);
  // Reading tile 3 straight from the sub-file proves where the pixels are stored. A write and a
  // read that shared the same wrong mapping would still pass a plain round trip.
  GFILE* sub = rqx_open_r(dir.path("sub2.calv").c_str());
  ASSERT_NE(sub, nullptr);
  std::vector<unsigned char> direct(128 * 128);
  ASSERT_EQ(rqx_seek(sub, 3), 0);
  ASSERT_EQ(rqx_get_tile(sub, direct.data(), nullptr), 0);
  EXPECT_EQ(direct, expected);
  rqx_close(sub);

  // A tile past the last sub-file's is no tile: nothing is read from sub-file 0.
  std::fill(tile.begin(), tile.end(), 0xAB);
  // The seek itself accepts 40; the read is what reports RQX_PAST_END. The 0xAB filling shows that
  // the buffer is left untouched.
  ASSERT_EQ(rqx_seek(f, 40), 0);
  EXPECT_NE(rqx_get_tile(f, tile.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  EXPECT_EQ(tile, std::vector<unsigned char>(128 * 128, 0xAB));
  rqx_close(f);
}

TEST(Sut, RgbImageRoundTrips) {
  TempDir dir;
  std::string cat = dir.path("rgb.sut");
  // 300 x 200 in 64-pixel tiles is 5 x 4 tiles, so 2 x 2 tiles a sub-file gives 3 x 2 sub-files
  // with a partial last column. FORMAT is what makes the catalogue open with three bands.
  write_text(cat, "SUPERT!\n" + level_text(dir, "rgb", 300, 200, 64, 2, 2, RQX_DT_RGB));
  auto r = image_of(300, 200, 1), g = image_of(300, 200, 2), b = image_of(300, 200, 3);
  GFILE* f = rqx_open_w(cat.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  for (int y = 0; y < 200; ++y)
    ASSERT_EQ(rqx_put_rgb_line(f, r.data() + y * 300, g.data() + y * 300, b.data() + y * 300), 0) << y;
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_RGB);
  EXPECT_EQ(f->bands, 3);
  std::vector<unsigned char> lr(300), lg(300), lb(300);
  for (int y = 0; y < 200; ++y) {
    // Each call returns one line of all three planes and moves on to the next, so the loop needs
    // no seek. The planes are compared one by one to catch swapped bands.
    ASSERT_EQ(rqx_get_rgb_line(f, lr.data(), lg.data(), lb.data()), 0) << y;
    ASSERT_EQ(0, std::memcmp(lr.data(), r.data() + y * 300, 300)) << y;
    ASSERT_EQ(0, std::memcmp(lg.data(), g.data() + y * 300, 300)) << y;
    ASSERT_EQ(0, std::memcmp(lb.data(), b.data() + y * 300, 300)) << y;
  }
  rqx_close(f);
}

TEST(Sut, CopyFromCatalogueToPlainFileAndBack) {
  TempDir dir;
  std::string cat = dir.path("from.sut");
  auto image = write_example(dir, cat, "from", 23);

  // Catalogue to plain file.
  GFILE* source = rqx_open_r(cat.c_str());
  ASSERT_NE(source, nullptr);
  GFILE* plain = rqxtest::create_image(dir.path("plain.calv"), RQX_STD_CALV, 1000, 600, RQX_DT_BYTE);
  ASSERT_NE(plain, nullptr);
  // The plain file was created with the catalogue's size and data type, so the copy has matching
  // images on both sides.
  EXPECT_EQ(rqx_copy_data(source, plain), 0) << std::hex << last_status();
  rqx_close(plain);
  ASSERT_EQ(last_status(), 0);
  rqx_close(source);
  // The plain file is closed and opened again before the comparison, so the pixels come from what
  // was stored.
  plain = rqx_open_r(dir.path("plain.calv").c_str());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(read_lines(plain, 1000, 600), image);

  // Plain file to a new catalogue.
  std::string to = dir.path("to.sut");
  write_text(to, example_catalogue(dir, "to"));
  GFILE* destination = rqx_open_w(to.c_str());
  ASSERT_NE(destination, nullptr);
  // read_lines left the plain file's position at its end; the seek takes it back to the start.
  ASSERT_EQ(rqx_seek(plain, 0), 0);
  EXPECT_EQ(rqx_copy_data(plain, destination), 0) << std::hex << last_status();
  rqx_close(destination);
  ASSERT_EQ(last_status(), 0);
  rqx_close(plain);
  destination = rqx_open_r(to.c_str());
  ASSERT_NE(destination, nullptr);
  EXPECT_EQ(read_lines(destination, 1000, 600), image);
  rqx_close(destination);
}

// Writes a catalogue of level 0 and overview 0 (sub-files PREFIX0_k and PREFIX1_k) and
// fills both levels with the images given.
void write_two_levels(const TempDir& dir, const std::string& cat, const std::string& prefix, int x0, int y0, int t0,
                      int x1, int y1, int t1, const std::vector<unsigned char>& full,
                      const std::vector<unsigned char>& overview) {
  // The keywords after OVERVIEW 0 describe that level, with its own sizes and its own FILES list.
  // Both levels have 4 tiles across a sub-file, but they differ in tiles down, 2 against 4, so a
  // level using the other's layout would not go unnoticed.
  write_text(cat, "SUPERT!\n" + level_text(dir, prefix + "0_", x0, y0, t0, 4, 2) + "OVERVIEW 0\n" +
                      level_text(dir, prefix + "1_", x1, y1, t1, 4, 4));
  GFILE* f = rqx_open_w(cat.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  put_lines(f, full, x0, y0);
  // Making an overview active changes the width and height seen in the GFILE and starts at the
  // overview's first line, which is why put_lines can follow without a seek.
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  EXPECT_EQ(f->width, x1);
  put_lines(f, overview, x1, y1);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
}

TEST(Sut, OverviewsAreWrittenAndReadThroughTheirOwnSubfiles) {
  TempDir dir;
  std::string cat = dir.path("ov.sut");
  // The overview has a tile size of its own.
  auto full = image_of(1000, 600, 5), half = image_of(500, 300, 6);
  write_two_levels(dir, cat, "l", 1000, 600, 128, 500, 300, 64, full, half);

  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_OVERVIEWS), 1);
  EXPECT_EQ(read_lines(f, 1000, 600), full);
  // Both levels are 8 tiles across, so the tile size of 64 is the value that shows the switch.
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 64);
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), 8);
  EXPECT_EQ(read_lines(f, 500, 300), half);
  // Overview 1 doesn't exist and is refused. The level number -1 then selects the full image
  // again, and reading it a second time shows that the visit to the overview left it usable.
  EXPECT_NE(rqx_set_active_ov(f, 1), 0);
  ASSERT_EQ(rqx_set_active_ov(f, -1), 0);
  EXPECT_EQ(f->width, 1000);
  EXPECT_EQ(read_lines(f, 1000, 600), full);

  // The copy goes through every level.
  std::string to = dir.path("ov2.sut");
  write_text(to, "SUPERT!\n" + level_text(dir, "m0_", 1000, 600, 128, 4, 2) + "OVERVIEW 0\n" +
                     level_text(dir, "m1_", 500, 300, 64, 4, 4));
  GFILE* destination = rqx_open_w(to.c_str());
  ASSERT_NE(destination, nullptr);
  // The overview must be described in the destination's text beforehand with the same size; the
  // next test shows the copy failing without it.
  EXPECT_EQ(rqx_copy_data(f, destination), 0) << std::hex << last_status();
  rqx_close(destination);
  ASSERT_EQ(last_status(), 0);
  rqx_close(f);
  f = rqx_open_r(to.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_lines(f, 1000, 600), full);
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  EXPECT_EQ(read_lines(f, 500, 300), half);
  rqx_close(f);
}

TEST(Sut, CopyToACatalogueWithoutTheSourcesOverviewFails) {
  TempDir dir;
  std::string cat = dir.path("ov.sut");
  write_two_levels(dir, cat, "l", 256, 128, 64, 128, 64, 64, image_of(256, 128, 1), image_of(128, 64, 2));
  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr);
  std::string to = dir.path("one.sut");
  // The full images agree in size, type and tile size, although the sub-files are divided
  // differently. The missing overview is therefore what the copy fails on.
  write_text(to, "SUPERT!\n" + level_text(dir, "o_", 256, 128, 64, 2, 2));
  GFILE* destination = rqx_open_w(to.c_str());
  ASSERT_NE(destination, nullptr);
  EXPECT_NE(rqx_copy_data(f, destination), 0);
  EXPECT_EQ(last_status(), RQX_NO_OVERVIEW);
  rqx_close(destination);
  rqx_close(f);
}

TEST(Sut, The101stSubfileClosesHalfOfTheOpenOnes) {
  TempDir dir;
  std::string cat = dir.path("many.sut");
  // 11 x 10 sub-files of one 32-pixel tile each.
  write_text(cat, "SUPERT!\n" + level_text(dir, "m", 352, 320, 32, 1, 1));
  auto image = image_of(352, 320, 9);
  write_through(cat, image, 352, 320);

  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr);
  SUT_LEVEL* level = sut_state(f)->levels.front().get();
  std::vector<unsigned char> tile(32 * 32);
  // Each tile is a sub-file of its own and rqx_get_tile moves on by one tile, so after tiles 0 to
  // 99 exactly 100 sub-files are open.
  for (int t = 0; t < 100; ++t) ASSERT_EQ(rqx_get_tile(f, tile.data(), nullptr), 0) << t;
  EXPECT_EQ(level->open_count, 100);
  ASSERT_EQ(rqx_get_tile(f, tile.data(), nullptr), 0);
  // Reading tile 100 needs a 101st sub-file. Half of the open ones, 0 to 49, are closed first and
  // the new one is added: 100 - 50 + 1 = 51.
  EXPECT_EQ(level->open_count, 51);
  EXPECT_EQ(level->open[0], nullptr);
  EXPECT_EQ(level->open[49], nullptr);
  EXPECT_NE(level->open[50], nullptr);
  // Tile 100 is the image's block at column 1, row 9.
  for (int y = 0; y < 32; ++y) ASSERT_EQ(0, std::memcmp(tile.data() + y * 32, image.data() + (288 + y) * 352 + 32, 32));
  // A full read from the start needs sub-files 0 to 49 again, so it also tests that closed ones
  // are reopened. With 110 sub-files the limit is passed again on the way.
  ASSERT_EQ(rqx_seek(f, 0), 0);
  EXPECT_EQ(read_lines(f, 352, 320), image);
  rqx_close(f);
}

TEST(Sut, RelativeNamesAreTakenFromTheWorkingDirectoryWithEitherSeparator) {
  TempDir dir;
  // The working directory belongs to the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  std::string kept = plat_getcwd();
  ASSERT_TRUE(plat_chdir(dir.dir()));
  // The second name is sub\b.calv in the file. 100 x 50 in 32-pixel tiles is 4 x 2 tiles, which
  // makes two sub-files of 2 x 2.
  write_text(dir.path("rel.sut"), "SUPERT!\nIMAGEX 100 IMAGEY 50 TILESIZE 32 TILESX 2 TILESY 2\n"
                                  "FILES a.calv 0 sub\\b.calv 1\n");
  ASSERT_EQ(system(("mkdir " + dir.path("sub")).c_str()), 0);
  auto image = image_of(100, 50, 3);
  write_through("rel.sut", image, 100, 50);
  GFILE* f = rqx_open_r("rel.sut");
  // EXPECT with an if, and not ASSERT, so that a failed open still reaches the change back to the
  // old directory.
  EXPECT_NE(f, nullptr);
  if (f) {
    EXPECT_EQ(read_lines(f, 100, 50), image);
    rqx_close(f);
  }
  // Where a backslash is an ordinary character in file names, an unconverted name would make a
  // file called sub\b.calv beside the catalogue. Finding b.calv inside sub rules that out.
  EXPECT_TRUE(plat_path_exists(dir.path("sub/b.calv")));
  ASSERT_TRUE(plat_chdir(kept));
}

// The text is a std::string because one case holds a NUL; what is the label shown when a case
// fails.
struct Damaged {
  const char* what;
  std::string text;      // after "SUPERT!\n"
  int32_t status;
};

// TILESIZE comes last and is passed as text, so a case can give it a value that isn't a number.
// The other sizes are those of the example and call for exactly six names.
std::string sizes(const char* tilesize = "128") {
  return std::string("IMAGEX 1000 IMAGEY 600 TILESX 4 TILESY 2 TILESIZE ") + tilesize + "\n";
}
// Gives "s0 0 s1 1 ..." on one line. With first_index 1 the indices are shifted, leaving index 0
// for a name the caller supplies.
std::string names(int n, int first_index = 0) {
  std::string t;
  for (int k = 0; k < n; ++k) t += "s" + std::to_string(k) + " " + std::to_string(first_index + k) + " ";
  return t + "\n";
}

TEST(Sut, DamagedCataloguesAreRefusedWithTheirStatus) {
  // The cases depart from a well-formed catalogue, mostly of six sub-files. Bad TILESIZE values
  // have a status of their own, RQX_NOT_STANDARD2. The gap between overviews 0 and 2 gives
  // RQX_NO_OVERVIEW even though neither has FILES. 20000 x 20000 one-pixel sub-files are 400
  // million, which fits 32 bits, so that case needs a check against the length of the text. In
  // "one index twice" the count of names is right, but 4 is used twice and 5 is never named.
  const Damaged cases[] = {
      {"FILES before TILESIZE", "IMAGEX 1000 IMAGEY 600 TILESX 4 TILESY 2 FILES " + names(6) + "TILESIZE 128\n",
       RQX_NOT_STANDARD},
      {"overviews 0 and 2 without 1", sizes() + "FILES " + names(6) + "OVERVIEW 0\nOVERVIEW 2\n", RQX_NO_OVERVIEW},
      {"TILESIZE 0", sizes("0") + "FILES " + names(6), RQX_NOT_STANDARD2},
      {"TILESIZE without digits", sizes("x") + "FILES " + names(6), RQX_NOT_STANDARD2},
      {"IMAGEX 0", "IMAGEX 0 IMAGEY 600 TILESX 4 TILESY 2 TILESIZE 128 FILES " + names(6), RQX_NOT_STANDARD},
      {"IMAGEY negative", "IMAGEX 10 IMAGEY -600 TILESX 4 TILESY 2 TILESIZE 128 FILES " + names(1), RQX_NOT_STANDARD},
      {"TILESX 0", "IMAGEX 1000 IMAGEY 600 TILESX 0 TILESY 2 TILESIZE 128 FILES " + names(6), RQX_NOT_STANDARD},
      {"TILESY 0", "IMAGEX 1000 IMAGEY 600 TILESX 4 TILESY 0 TILESIZE 128 FILES " + names(6), RQX_NOT_STANDARD},
      {"IMAGEX past 32 bits", "IMAGEX 4294967296 IMAGEY 600 TILESX 4 TILESY 2 TILESIZE 128 FILES " + names(6),
       RQX_NOT_STANDARD},
      {"tiles past 32 bits", "IMAGEX 2000000000 IMAGEY 2000000000 TILESX 1 TILESY 1 TILESIZE 1 FILES a 0\n",
       RQX_NOT_STANDARD},
      {"more sub-files than the text could name",
       "IMAGEX 20000 IMAGEY 20000 TILESX 1 TILESY 1 TILESIZE 1 FILES a 0\n", RQX_NOT_STANDARD},
      {"more names than sub-files", sizes() + "FILES " + names(7), RQX_NOT_STANDARD},
      {"fewer names than sub-files", sizes() + "FILES " + names(5), RQX_NOT_STANDARD},
      {"index past the last sub-file", sizes() + "FILES " + names(5) + "s5 6\n", RQX_NOT_STANDARD},
      {"index without digits", sizes() + "FILES " + names(5) + "s5 x\n", RQX_NOT_STANDARD},
      {"name without index", sizes() + "FILES " + names(5) + "s5\n", RQX_NOT_STANDARD},
      {"one index twice", sizes() + "FILES " + names(5) + "s5 4\n", RQX_NOT_STANDARD},
      {"name longer than a line", sizes() + "FILES " + names(5) + std::string(600, 'n') + " 5\n", RQX_NOT_STANDARD},
      {"NUL in a name", sizes() + "FILES " + names(5) + std::string("s\0x 5\n", 6), RQX_NOT_STANDARD},
      {"not a keyword", sizes() + "IMAGEZ 5\nFILES " + names(6), RQX_NOT_STANDARD},
      {"keyword without its value", sizes() + "FILES " + names(6) + "IMAGEX", RQX_NOT_STANDARD},
      {"size changed after FILES", sizes() + "FILES " + names(6) + "IMAGEX 5000\n", RQX_NOT_STANDARD},
      {"FILES twice", sizes() + "FILES " + names(6) + "TILESIZE 128 FILES " + names(6), RQX_NOT_STANDARD},
      {"no FILES", sizes(), RQX_NOT_STANDARD},
      {"overview without FILES", sizes() + "FILES " + names(6) + "OVERVIEW 0 IMAGEX 500\n", RQX_NOT_STANDARD},
      {"comment hides FILES", sizes() + "# FILES " + names(6), RQX_NOT_STANDARD},
  };
  TempDir dir;
  for (const Damaged& c : cases) {
    std::string cat = dir.path("bad.sut");
    write_text(cat, "SUPERT!\n" + c.text);
    GFILE* f = rqx_open_r(cat.c_str());
    // EXPECT rather than ASSERT, so one case that fails doesn't hide the rest; the handle is then
    // closed if the open did succeed.
    EXPECT_EQ(f, nullptr) << c.what;
    EXPECT_EQ(last_status(), c.status) << c.what << ": " << std::hex << last_status();
    if (f) rqx_close(f);
    // The write open reads the same text and refuses it alike, creating nothing.
    f = rqx_open_w(cat.c_str());
    EXPECT_EQ(f, nullptr) << c.what;
    EXPECT_EQ(last_status(), c.status) << c.what;
    if (f) rqx_close(f);
    EXPECT_FALSE(plat_path_exists(dir.path("s0"))) << c.what;
  }
}

TEST(Sut, SubfilesThatDoNotFitTheCatalogueAreRefused) {
  TempDir dir;
  std::string cat = dir.path("image.sut");
  write_example(dir, cat, "sub", 2);

  // A missing sub-file.
  std::string missing = dir.path("missing.sut");
  // The missing file has index 0, the one sub-file opened together with the catalogue, so the open
  // itself fails. names(5, 1) fills indices 1 to 5.
  write_text(missing, "SUPERT!\n" + sizes() + "FILES " + dir.path("none.calv") + " 0 " + names(5, 1));
  EXPECT_EQ(rqx_open_r(missing.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);

  // The same sub-files described with another tile size: their tiles would not fit the
  // catalogue's buffers. The first sub-file is checked at the open, the others when a tile
  // reaches them (here the last column, 512 wide where the sub-file is 488).
  std::string files = "FILES ";
  for (int k = 0; k < 6; ++k) files += dir.path("sub" + std::to_string(k) + ".calv") + " " + std::to_string(k) + " ";
  std::string other = dir.path("other.sut");
  // 2 x 1 tiles of 256 pixels also make sub-files of 512 x 256, and there are again six of them.
  // Only the tile size disagrees with the files on disk.
  write_text(other, "SUPERT!\nIMAGEX 1000 IMAGEY 600 TILESX 2 TILESY 1 TILESIZE 256\n" + files);
  EXPECT_EQ(rqx_open_r(other.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  // At 1024 wide, sub-file 0 is still 512 x 256 and the open succeeds; the sub-files in the last
  // column are the ones that no longer fit.
  write_text(other, "SUPERT!\nIMAGEX 1024 IMAGEY 600 TILESX 4 TILESY 2 TILESIZE 128\n" + files);
  GFILE* wide = rqx_open_r(other.c_str());
  ASSERT_NE(wide, nullptr);
  std::vector<unsigned char> edge(128 * 128);
  // Tile 7 is the last in the top row, tile 3 of sub-file 1.
  ASSERT_EQ(rqx_seek(wide, 7), 0);
  EXPECT_NE(rqx_get_tile(wide, edge.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  rqx_close(wide);

  // A sub-file replaced by one of another data type after the catalogue was opened.
  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr);
  // Sub-file 1 hasn't been opened through f yet, so replacing it now means the new file is met at
  // the first tile that needs it.
  GFILE* grey16 = rqx_open_w(dir.path("sub1.calv").c_str());
  // Width, height and tile size are kept as the catalogue expects, leaving the data type as the
  // one difference. They are set before the first tile is written.
  set_int(grey16, RQX_HDR_WIDTH, 488);
  set_int(grey16, RQX_HDR_HEIGHT, 256);
  set_int(grey16, RQX_HDR_DATA_TYPE, RQX_DT_SHORT);
  set_int(grey16, RQX_HDR_TILE_SIZE, 128);
  // A tile of 16-bit pixels takes 32768 bytes, twice the 16384 of the byte tile read below;
  // accepting the sub-file would overrun that buffer.
  std::vector<uint16_t> big(128 * 128);
  ASSERT_EQ(rqx_put_tile(grey16, big.data()), 0);
  rqx_close(grey16);
  std::vector<unsigned char> tile(128 * 128);
  // Tile 4 is in column 4 of the top row, the first tile of sub-file 1.
  ASSERT_EQ(rqx_seek(f, 4), 0);
  EXPECT_NE(rqx_get_tile(f, tile.data(), nullptr), 0);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  rqx_close(f);
}

TEST(Sut, SizeAndDataTypeAreTheCataloguesOwn) {
  TempDir dir;
  std::string cat = dir.path("image.sut");
  write_text(cat, example_catalogue(dir, "sub"));
  GFILE* f = rqx_open_w(cat.c_str());
  ASSERT_NE(f, nullptr);
  // The same values are taken; others are refused, and the catalogue keeps its own.
  EXPECT_EQ(set_int(f, RQX_HDR_WIDTH, 1000), 0);
  EXPECT_EQ(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE), 0);
  EXPECT_NE(set_int(f, RQX_HDR_WIDTH, 800), 0);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  EXPECT_NE(set_int(f, RQX_HDR_HEIGHT, 700), 0);
  EXPECT_NE(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_RGB), 0);
  // A tile size other than the catalogue's is refused, 0 included, since the sub-file layout is
  // worked out from it.
  EXPECT_NE(set_int(f, RQX_HDR_TILE_SIZE, 64), 0);
  EXPECT_NE(set_int(f, RQX_HDR_TILE_SIZE, 0), 0);
  EXPECT_EQ(f->width, 1000);
  EXPECT_EQ(f->height, 600);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTE);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 128);
  rqx_close(f);
}

TEST(Sut, ACatalogueAsItsOwnSubfileIsRefused) {
  TempDir dir;
  std::string cat = dir.path("self.sut");
  // 100 x 50 in 64-pixel tiles is 2 x 1 tiles, which is one sub-file, so the text is well formed
  // and the name is its one fault.
  std::string text = "SUPERT!\nIMAGEX 100 IMAGEY 50 TILESIZE 64 TILESX 2 TILESY 1\nFILES " + cat + " 0\n";
  write_text(cat, text);
  EXPECT_EQ(rqx_open_r(cat.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  // Writing would create the catalogue over itself: refused, and the text stays.
  EXPECT_EQ(rqx_open_w(cat.c_str()), nullptr);
  EXPECT_NE(last_status(), 0);
  // The whole file is compared, so a catalogue that was truncated or partly overwritten before the
  // refusal would be caught.
  auto kept = rqxtest::read_file(cat);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), text);
}

TEST(Sut, WhatACatalogueDoesNotServe) {
  TempDir dir;
  std::string cat = dir.path("image.sut");
  write_example(dir, cat, "sub", 4);
  GFILE* f = rqx_open_r(cat.c_str());
  ASSERT_NE(f, nullptr);
  // A catalogue counts as one image: choosing image 0 succeeds and changes nothing that is checked
  // here, while image 1 gives RQX_UNSUPPORTED.
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
  EXPECT_EQ(rqx_set_active_image(f, 0), 0);
  EXPECT_NE(rqx_set_active_image(f, 1), 0);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  GSTAT stat{};
  // The statistics describe the catalogue as a whole, 1000 x 600 with 8 tiles across, not the 512
  // x 256 of its first sub-file.
  ASSERT_EQ(rqx_get_stat(f, &stat), 0);
  EXPECT_EQ(stat.width, 1000);
  EXPECT_EQ(stat.height, 600);
  EXPECT_EQ(stat.tiles_across, 8);
  EXPECT_EQ(stat.num_overviews, 0);
  rqx_close(f);
}

}  // namespace
