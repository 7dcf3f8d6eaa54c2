// MRG maps: maps made by the test generator (both header kinds, names in either case)
// read through the library with their pixels, colour tables and partial last tile row;
// the data file found by its derived name in any letter case; headers refused for their
// plane counts; header data and the map description; damaged maps.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "rqx/MRG/mrg.h"
#include "rqx_test_support.h"
#include "tests/support/mrg_fixture.h"

namespace {

using namespace rqxtest;

// Makes both files of a map from one spec. An empty data name writes the header alone, which is
// how a map without its data file is set up. The caller picks both names, so the letter case on
// disk is exactly what a test states.
void write_map(const TempDir& dir, const std::string& header, const std::string& data, const mrg_fixture::Spec& s) {
  mrg_fixture::Files files = mrg_fixture::make(s);
  write_file(dir.path(header), files.header);
  if (!data.empty()) write_file(dir.path(data), files.data);
}

// Compares the whole map with the spec's pixel function, line by line from the handle's current
// position, so it needs a freshly opened handle. A fatal assertion here ends only this helper;
// callers go on and must test the handle themselves before closing it.
void expect_pixels(GFILE* f, const mrg_fixture::Spec& s, const std::string& what) {
  ASSERT_NE(f, nullptr) << what << std::hex << " status " << last_status();
  // Sizes are given in units of 256 pixels across and 32 lines down: a height of 10 units is 320
  // lines, not a whole number of 256-line tiles.
  int width = s.width_units * 256, height = s.height_units * 32;
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), width);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), height);
  std::vector<unsigned char> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << what << " line " << y << std::hex << " " << last_status();
    for (int x = 0; x < width; ++x) ASSERT_EQ(line[size_t(x)], s.pixel(x, y)) << what << " " << x << "," << y;
  }
}

// The kind goes to the generator and has to suit the names: the cases pair kind 1 with 241/243
// names and kind 2 with names whose last letter h or p becomes r.
struct NameCase {
  const char* header;
  const char* data;
  int kind;
};

// Only the header's path is passed to the open. The pixels can match only if the library worked
// out the second name and read that file too.
TEST(MrgNames, DataFileFromTheHeaderName) {
  for (const NameCase& c : {NameCase{"map241.mrg", "map243.mrg", 1}, NameCase{"MAPH.MRG", "MAPR.MRG", 2},
                            NameCase{"maph.mrg", "mapr.mrg", 2}, NameCase{"sheetp.mrg", "sheetr.mrg", 2},
                            NameCase{"SHEET241.MRG", "SHEET243.MRG", 1}}) {
    TempDir dir;
    mrg_fixture::Spec s;
    s.kind = c.kind;
    write_map(dir, c.header, c.data, s);
    GFILE* f = rqx_open_r(dir.path(c.header).c_str());
    EXPECT_EQ(get_int(f, RQX_HDR_STANDARD), RQX_STD_MRG);
    expect_pixels(f, s, c.header);
    if (f) rqx_close(f);
  }
}

// The data file's derived name keeps the header name's case; the file opens in whatever
// case it has on disk.
TEST(MrgNames, DataFileInAnotherLetterCase) {
  // The cases mix case both ways, and "Sheeth" with "sheetR.Mrg" differs in several letters at
  // once, so trying just an all-upper and an all-lower name would not find each file.
  for (const NameCase& c : {NameCase{"maph.mrg", "MAPR.MRG", 2}, NameCase{"MAPP.MRG", "mapr.mrg", 2},
                            NameCase{"Sheeth.mrg", "sheetR.Mrg", 2}, NameCase{"map241.mrg", "MAP243.MRG", 1}}) {
    TempDir dir;
    mrg_fixture::Spec s;
    s.kind = c.kind;
    write_map(dir, c.header, c.data, s);
    GFILE* f = rqx_open_r(dir.path(c.header).c_str());
    expect_pixels(f, s, std::string(c.header) + " with " + c.data);
    if (f) rqx_close(f);
  }
}

// The data file is first opened by its own name while its header lies beside it, so that refusal
// is not due to a missing file. The lone header then has no partner, and the open itself fails
// instead of the first read.
TEST(MrgNames, DataFileNameRefusedAndMissingDataFileFails) {
  TempDir dir;
  mrg_fixture::Spec s;
  write_map(dir, "maph.mrg", "mapr.mrg", s);
  EXPECT_EQ(rqx_open_r(dir.path("mapr.mrg").c_str()), nullptr);
  write_map(dir, "lonep.mrg", "", s);
  EXPECT_EQ(rqx_open_r(dir.path("lonep.mrg").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);
}

TEST(MrgPixels, PlaneCountsAndPartialTileRow) {
  struct PlaneCase {
    int planes;
    int height_units;
  };
  // The heights give 64, 320 and 288 lines. None is a multiple of 256, so the last tile row is
  // partial in each case, and in the first case it is the only one.
  for (const PlaneCase& c : {PlaneCase{1, 2}, PlaneCase{4, 10}, PlaneCase{8, 9}}) {
    TempDir dir;
    mrg_fixture::Spec s;
    s.planes = c.planes;
    s.height_units = c.height_units;
    // Keeps the values within what the planes can hold: 4 planes give a mask of 15, so pixels run
    // from 0 to 15.
    int mask = (1 << c.planes) - 1;
    s.pixel = [mask](int x, int y) { return (x * 5 + y * 3 + (x ^ y)) & mask; };
    write_map(dir, "ph.mrg", "pr.mrg", s);
    GFILE* f = rqx_open_r(dir.path("ph.mrg").c_str());
    std::string what = std::to_string(c.planes) + " planes";
    expect_pixels(f, s, what);
    if (!f) continue;
    EXPECT_EQ(get_int(f, RQX_HDR_BITS), c.planes);
    // Height 320: two tile rows, the second of 64 lines (2048 bytes a plane).
    if (c.height_units == 10) {
      EXPECT_EQ(get_int(f, RQX_HDR_TILES_DOWN), 2);
      // Filled with 0xEE so that a zero found later must have been written by the library and is
      // not left over from the buffer.
      std::vector<unsigned char> tile(256 * 256, 0xEE);
      // Tiles count from 0, row by row. With two tiles across, tile 3 is the second of the second
      // row, and its corner is map pixel 256,256.
      ASSERT_EQ(rqx_seek(f, 3), 0);
      ASSERT_EQ(rqx_get_tile(f, tile.data(), nullptr), 0);
      EXPECT_EQ(tile[63 * 256 + 5], s.pixel(256 + 5, 256 + 63));
      EXPECT_EQ(tile[64 * 256 + 5], 0);
      // Past the last tile: refused.
      EXPECT_NE(rqx_get_tile(f, tile.data(), nullptr), 0);
    }
    rqx_close(f);
  }
}

// 0 and 9 lie just outside the counts 1 and 8 that the pixel test reads. The open has to fail,
// before a caller can size buffers from such a count.
TEST(MrgHeader, PlaneCountsRefused) {
  for (int planes : {0, 9}) {
    TempDir dir;
    mrg_fixture::Spec s;
    s.planes = planes;
    s.pixel = [](int, int) { return 0; };
    write_map(dir, "bh.mrg", "br.mrg", s);
    EXPECT_EQ(rqx_open_r(dir.path("bh.mrg").c_str()), nullptr) << planes;
    EXPECT_EQ(last_status(), RQX_READ_FAILED);
  }
}

TEST(MrgColours, TableFromTheRecords) {
  TempDir dir;
  mrg_fixture::Spec s;
  // Record K becomes table entry K, because entry 0 is the white one added in front. Three records
  // therefore make the 4 entries checked below.
  s.colours = {{10, 20, 30}, {100, 100, 50}, {255, 0, 128}};
  s.colour_unit = '1';
  // The first five pixels of a line have the indices 0 to 4, so position x in the colour rows
  // below shows the colour of index x. Index 4 is one past the table.
  s.pixel = [](int x, int) { return x % 5; };
  write_map(dir, "ch.mrg", "cr.mrg", s);
  GFILE* f = rqx_open_r(dir.path("ch.mrg").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), 4);
  // The prefill of 7 shows what the library leaves alone.
  std::vector<GVLT> vlt(256, GVLT{7, 7, 7, 7});
  ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
  EXPECT_EQ(vlt[0].red, 255 << 8);
  EXPECT_EQ(vlt[0].blue, 255 << 8);
  // Percentages times 2.55, truncated: 100 gives 254, 50 gives 127.
  EXPECT_EQ(vlt[2].red, 254 << 8);
  EXPECT_EQ(vlt[2].blue, 127 << 8);
  EXPECT_EQ(vlt[1].green, 51 << 8);
  // One entry past the four gets its index written while its red stays 7, so the caller's array
  // needs room for more than the reported count.
  EXPECT_EQ(vlt[4].index, 4);
  EXPECT_EQ(vlt[4].red, 7);
  EXPECT_EQ(vlt[255].index, 7);
  // Colours of an index through the table.
  std::vector<unsigned char> r(512), g(512), b(512);
  ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
  EXPECT_EQ(r[0], 255);  // index 0: white
  EXPECT_EQ(g[1], 51);   // record 1: 20 percent
  EXPECT_EQ(b[2], 127);
  EXPECT_EQ(r[3], 255);
  EXPECT_EQ(r[4], 0);    // past the table
  rqx_close(f);

  // Without records the map still opens; only the request for a table fails, and it has its own
  // status.
  s.colours.clear();
  write_map(dir, "nh.mrg", "nr.mrg", s);
  f = rqx_open_r(dir.path("nh.mrg").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_NE(rqx_get_vlt(f, vlt.data()), 0);
  EXPECT_EQ(last_status(), RQX_NO_VLT);
  rqx_close(f);
}

// The table covers every value 8 planes make: entries past the K records are black.
// Values above 255, given or scaled from percentages, are held at 255.
TEST(MrgColours, EveryPixelValueHasAColour) {
  // Unit '0' gives components as they are, unit '1' as percentages. 101 percent scales to 257 and
  // is held at 255, while 100 percent gives 254 and needs no limit.
  struct Case {
    char unit;
    std::array<int, 3> record;
    std::array<int, 3> colour;
  } cases[] = {
      {'0', {300, 999, 255}, {255, 255, 255}},
      {'0', {0, 1, 254}, {0, 1, 254}},
      {'1', {101, 200, 100}, {255, 255, 254}},
      {'1', {999, 0, 20}, {255, 0, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("unit ") + c.unit + " record " + std::to_string(c.record[0]));
    TempDir dir;
    mrg_fixture::Spec s;
    s.planes = 8;
    s.width_units = 1;
    s.height_units = 1;
    s.colour_unit = c.unit;
    // The record under test comes second and so lands in entry 2. With only two records, the
    // entries from 3 up have to be the black filling.
    s.colours = {{10, 10, 10}, c.record};
    s.pixel = [](int x, int) { return x; };   // every value 0 to 255
    write_map(dir, "vh.mrg", "vr.mrg", s);
    GFILE* f = rqx_open_r(dir.path("vh.mrg").c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    std::vector<unsigned char> r(256), g(256), b(256);
    ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
    // A byte is at most 255, so the sum reaches 765 only if all three components are full. In the
    // same way the zero sums below prove each component black.
    EXPECT_EQ(r[0] + g[0] + b[0], 3 * 255);   // entry 0: white
    EXPECT_EQ(r[2], c.colour[0]);
    EXPECT_EQ(g[2], c.colour[1]);
    EXPECT_EQ(b[2], c.colour[2]);
    for (int x = 3; x < 256; ++x) ASSERT_EQ(r[size_t(x)] + g[size_t(x)] + b[size_t(x)], 0) << "index " << x;
    rqx_close(f);
  }
}

TEST(MrgHeader, MatrixAndDescription) {
  TempDir dir;
  mrg_fixture::Spec s;
  // Each pair is an offset in the header and the text placed there. Angles are degrees, minutes
  // and seconds run together: "0453000N" is 45 degrees 30 minutes, or 45.5.
  s.fields = {{189, "SHEET OF THE TEST MAP"}, {220, "25000.0"}, {255, "ABC"}, {283, "XY"}, {311, "TC"},
              {314, "0090000E"}, {325, "0450000N"}, {336, "0093000E"}, {347, "0453000N"},
              {358, "  0090000.0"}, {369, "  0453000.0"}, {432, "     -1.0"}};
  write_map(dir, "dh.mrg", "dr.mrg", s);
  GFILE* f = rqx_open_r(dir.path("dh.mrg").c_str());
  ASSERT_NE(f, nullptr);
  double m[16];
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_MATRIX, m), 0);
  EXPECT_DOUBLE_EQ(m[0], 2.5);
  EXPECT_DOUBLE_EQ(m[5], 2.5);
  // The matrix is 16 doubles in rows of four, with the scales on the diagonal and the origin in
  // the last column. The origin is in radians, hence the factor of pi/180.
  EXPECT_DOUBLE_EQ(m[3], 9.0 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(m[7], 45.5 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(m[15], 1.0);
  MRG_MAP_DESCRIPTION d;
  ASSERT_EQ(rqx_get_hdr_data(f, MRG_HDR_DESCRIPTION, &d), 0);
  // The name keeps its trailing blanks: the 21 characters given are padded to the 31 that lie
  // between offsets 189 and 220.
  EXPECT_STREQ(d.name, "SHEET OF THE TEST MAP          ");
  EXPECT_STREQ(d.projection, "TC");
  EXPECT_STREQ(d.code2, "ABC");
  EXPECT_DOUBLE_EQ(d.coordinates[0], 9.0);
  EXPECT_DOUBLE_EQ(d.coordinates[1], 45.0);
  EXPECT_DOUBLE_EQ(d.coordinates[3], 45.5);
  // 9 degrees east falls in UTM zone 32, which runs from 6 to 12 degrees.
  EXPECT_EQ(d.zone, 32);
  EXPECT_EQ(d.hemisphere, 's');
  rqx_close(f);
}

TEST(MrgDamaged, ShortFilesFailCleanly) {
  TempDir dir;
  mrg_fixture::Spec s;
  s.colours = {{1, 2, 3}};
  mrg_fixture::Files files = mrg_fixture::make(s);
  // The data file is whole in these rounds, so each refusal comes from the header. The cuts run
  // from an empty file to one that lacks just its last byte.
  for (size_t cut : {size_t(0), size_t(100), size_t(458), files.header.size() - 1}) {
    write_file(dir.path("th.mrg"), std::vector<unsigned char>(files.header.begin(), files.header.begin() + long(cut)));
    write_file(dir.path("tr.mrg"), files.data);
    EXPECT_EQ(rqx_open_r(dir.path("th.mrg").c_str()), nullptr) << cut;
  }
  write_file(dir.path("th.mrg"), files.header);
  // Now the header is whole and the data lacks one byte. The open already refuses it, so the loss
  // does not wait to show up at the last tile.
  write_file(dir.path("tr.mrg"), std::vector<unsigned char>(files.data.begin(), files.data.end() - 1));
  EXPECT_EQ(rqx_open_r(dir.path("th.mrg").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
}

}  // namespace
