// The ISO 8211 record routines shared by the map products (probe, numbers, names, record
// scans) and the ADRG module: the sample products, and small products made by the test
// for the tile index map, blank tiles, seeks, companion names, overview and legend images
// and failures.
#include <filesystem>

#include "rqx/ADRG/adrg.h"
#include "rqx/tests/rqx_test_support.h"
#include "tests/support/iso8211_fixture.h"

namespace {

using rqxtest::open_status;
using rqxtest::TempDir;
using rqxtest::write_file;
namespace fx = iso8211_fixture;

// An image's three planes, line after line.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> red, green, blue;
};

// Reads a whole image through the library; fails the test on any error.
Picture read_rgb(const std::string& name) {
  Picture p;
  GFILE* f = rqx_open_r(name.c_str());
  EXPECT_NE(f, nullptr) << name << " status " << std::hex << rqxtest::last_status();
  if (!f) return p;
  p.width = rqxtest::get_int(f, RQX_HDR_WIDTH);
  p.height = rqxtest::get_int(f, RQX_HDR_HEIGHT);
  size_t w = size_t(p.width);
  for (int y = 0; y < p.height; ++y) {
    std::vector<unsigned char> r(w), g(w), b(w);
    EXPECT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0) << "line " << y;
    p.red.insert(p.red.end(), r.begin(), r.end());
    p.green.insert(p.green.end(), g.begin(), g.end());
    p.blue.insert(p.blue.end(), b.begin(), b.end());
  }
  rqx_close(f);
  return p;
}

// A product of `across` x `down` tiles whose stored tile k has planes of value 10 k + p.
void write_adrg(const TempDir& dir, const fx::Adrg& a, int stored, const std::string& gen = "ABCDEF01.GEN",
                const std::string& img = "ABCDEF01.IMG") {
  write_file(dir.path(gen), fx::adrg_gen(a));
  write_file(dir.path(img), fx::adrg_img(a.grey, stored, [](int k, int p) { return 10 * k + p; }));
}

// ---- ISO 8211 routines --------------------------------------------------------------------------

TEST(Iso8211Names, LastComponentEndsAtEitherSeparator) {
  struct Case {
    const char* pattern;
    const char* name;
    int expected;
  } cases[] = {
      {".IMG", "ABCDEF01.IMG", 8},
      {".IMG", "CD\\ADRG\\ABCDEF01.IMG", 9},        // the backslash is position 0
      {".IMG", "/cd/adrg/ABCDEF01.IMG", 9},         // and so is a slash
      {".IMG", "/cd/X.IMG/ABCDEF01.GEN", -1},       // a directory's name is not searched
      {".IMG", "C:\\X.IMG\\data/ABC.GEN", -1},
      {".img", "ABCDEF01.IMG", -1},                 // letter case counts
      {"ABCDEF01", "ABCDEF01.IMG", 0},
      {".L", "ABCDEF01.L02", 8},
  };
  for (const Case& c : cases) EXPECT_EQ(cmpstrpat(c.pattern, c.name), c.expected) << c.pattern << " in " << c.name;
}

TEST(Iso8211Names, ExtensionsAndRecordNamesInAnyCase) {
  bool lower = true;
  EXPECT_TRUE(cd_find_extension("a/ABCDEF01.IMG", ".IMG", &lower));
  EXPECT_FALSE(lower);
  EXPECT_TRUE(cd_find_extension("a/abcdef01.img", ".IMG", &lower));
  EXPECT_TRUE(lower);
  EXPECT_TRUE(cd_find_extension("a/abcdef01.Img", ".IMG", &lower));
  EXPECT_FALSE(lower);
  EXPECT_FALSE(cd_find_extension("a.img/abcdef01.gen", ".IMG", &lower));
  EXPECT_EQ(cd_find_name("ABCDEF01", "dir/abcdef01.img"), 1);
}

TEST(Iso8211Leader, EntryMapKinds) {
  struct Case {
    const char* map;  // bytes 20 to 23
    int kind;
  } cases[] = {{"4403", 1}, {"3303", 2}, {"2303", 2}, {"9303", 2}, {"4404", 0}, {"5403", 0}, {"3403", 0}};
  for (const Case& c : cases) {
    unsigned char leader[24] = {};
    std::memcpy(leader + 20, c.map, 4);
    EXPECT_EQ(asrp_parse_leader(leader), c.kind) << c.map;
  }
}

TEST(Iso8211Leader, TerminatorScan) {
  const unsigned char r[] = {'a', 'b', 0x1F, 0x1E, 'c', 'd', 0x1E, 'e', 0x1E};
  EXPECT_EQ(asrp_next_unit(r, 0, sizeof r), 4);
  EXPECT_EQ(asrp_next_unit(r, 4, sizeof r), 7);
  EXPECT_EQ(asrp_next_unit(r, 7, sizeof r), -1);   // the run of terminators reaches the end
  EXPECT_EQ(asrp_next_unit(r, 0, 2), -1);          // no terminator before the end
}

TEST(Iso8211Numbers, NonDigitEndsTheNumberAndIsReadAgain) {
  TempDir dir;
  write_file(dir.path("n"), rqxtest::bytes_of("12A34567", 8));
  rqxtest::Record f;
  RQX_setup_stdio_funcs(f);
  void* s = f->fopen(dir.path("n").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  int64_t v = -1;
  EXPECT_EQ(cd_read_number(f, s, &v), 1);
  EXPECT_EQ(v, 12);
  EXPECT_EQ(f->fgetc(s), 'A');
  EXPECT_EQ(cd_read_number(f, s, &v), 1);
  EXPECT_EQ(v, 34567);   // five digits at most
  EXPECT_EQ(cd_read_number(f, s, &v), 0);
  EXPECT_EQ(f->status, RQX_READ_FAILED);
  f->fclose(s);
}

// Files of 1100 bytes: a description record, then a data record whose first field is
// `first`; the base address of the data record can be pushed beyond the probe's bytes.
std::vector<unsigned char> probe_file(const std::string& first, bool far_base = false, size_t size = 1100) {
  std::string s = fx::ddr() + fx::record(" D   ", {{"001", first + fx::FT}});
  if (far_base) s.replace(s.size() - fx::record(" D   ", {{"001", first + fx::FT}}).size() + 12, 5, "01000");
  s.resize(size, ' ');
  return fx::bytes(s);
}

TEST(Iso8211Probe, KindFromTheFirstField) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int kind;
  } cases[] = {
      {"ADRG image", probe_file("IMG01"), CD_ADRG_IMAGE},
      {"ADRG legend", probe_file("LEG01"), CD_ADRG_LEGEND},
      {"ASRP image", probe_file("IMG1"), CD_ASRP_IMAGE},
      {"general information", probe_file("GIN01"), CD_NONE},
      {"shorter than 1024 bytes", probe_file("IMG01", false, 1000), CD_NONE},
      {"field area beyond 1024 bytes", probe_file("IMG01", true), CD_NONE},
  };
  TempDir dir;
  rqxtest::Record f;
  RQX_setup_stdio_funcs(f);
  for (const Case& c : cases) {
    write_file(dir.path("p"), c.bytes);
    EXPECT_EQ(cd_prefix(f, dir.path("p").c_str(), c.bytes.data() + ISO_LEADER_ID_AT), c.kind) << c.what;
    EXPECT_EQ(f->status, 0) << c.what;
  }
  std::vector<unsigned char> not_ddr = probe_file("IMG01");
  not_ddr[6] = 'X';
  EXPECT_EQ(cd_prefix(f, dir.path("p").c_str(), not_ddr.data() + ISO_LEADER_ID_AT), CD_NONE);
}

// ---- Sample products ---------------------------------------------------------------------------

std::string sample(const std::string& leaf) { return std::string(ORVANTA_TESTDATA) + "/adrg/" + leaf; }

TEST(AdrgSamples, ThreeSetsHoldOnePicture) {
  if (!std::filesystem::exists(sample("SMALL_ADRG/ABCDEF01.IMG")))
    GTEST_SKIP() << "sample " << sample("SMALL_ADRG/ABCDEF01.IMG") << " is missing";
  GFILE* f = rqx_open_r(sample("SMALL_ADRG/ABCDEF01.IMG").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_STANDARD), RQX_STD_ADRG);
  EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_RGB_BYTERUNS);
  EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_BANDS), 3);
  EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_TILE_SIZE), 128);
  EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_TILES_ACROSS), 1);
  rqx_close(f);
  Picture first = read_rgb(sample("SMALL_ADRG/ABCDEF01.IMG"));
  ASSERT_EQ(first.width, 128);
  ASSERT_EQ(first.height, 128);
  // The red plane is stored first: its first bytes as the image file holds them.
  EXPECT_EQ(std::vector<unsigned char>(first.red.begin(), first.red.begin() + 4),
            (std::vector<unsigned char>{239, 238, 237, 236}));
  for (const char* other : {"SMALL_ADRG_ZNA18/ABCDEF01.IMG", "SMALL_ADRG_ZNA9/ABCDEF01.IMG"}) {
    Picture p = read_rgb(sample(other));
    EXPECT_TRUE(p.red == first.red && p.green == first.green && p.blue == first.blue) << other;
  }
}

// ---- Products made here ------------------------------------------------------------------------

TEST(AdrgTiles, ReadsFollowTheTileIndexMap) {
  // Tiles stored out of order, one of them twice, and a blank one.
  TempDir dir;
  fx::Adrg a;
  a.down = 2;
  a.across = 2;
  a.map = {2, 0, 1, 2};
  write_adrg(dir, a, 2);
  Picture p = read_rgb(dir.path("ABCDEF01.IMG"));
  ASSERT_EQ(p.width, 256);
  ASSERT_EQ(p.height, 256);
  auto at = [&](const std::vector<unsigned char>& plane, int x, int y) { return int(plane[size_t(y) * 256 + size_t(x)]); };
  struct Expect {
    int x, y, red;
  } expect[] = {{0, 0, 20}, {200, 0, 0}, {0, 200, 10}, {255, 255, 20}};
  for (const Expect& e : expect) {
    EXPECT_EQ(at(p.red, e.x, e.y), e.red) << e.x << "," << e.y;
    EXPECT_EQ(at(p.blue, e.x, e.y), e.red ? e.red + 2 : 0) << e.x << "," << e.y;
  }
}

TEST(AdrgTiles, BlankTileReportedAsSolidOrZeros) {
  TempDir dir;
  fx::Adrg a;
  a.across = 2;
  a.map = {0, 1};
  write_adrg(dir, a, 1);
  GFILE* f = rqx_open_r(dir.path("ABCDEF01.IMG").c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> r(16384, 0xEE), g(16384, 0xEE), b(16384, 0xEE);
  int32_t solid = 5;
  ASSERT_EQ(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), &solid), 0);
  EXPECT_EQ(solid, 0);
  EXPECT_EQ(r[0], 0xEE);   // untouched
  ASSERT_EQ(rqx_seek(f, 0), 0);
  ASSERT_EQ(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), nullptr), 0);
  EXPECT_EQ(r[100] + g[100] + b[100], 0);
  ASSERT_EQ(rqx_get_rgb_tile(f, r.data(), nullptr, b.data(), &solid), 0);
  EXPECT_EQ(solid, -1);
  EXPECT_EQ(r[5], 10);
  EXPECT_EQ(b[5], 12);     // the skipped green plane does not shift blue
  rqx_close(f);
}

TEST(AdrgTiles, HeaderDataSeeksAndReadsPastTheEnd) {
  TempDir dir;
  fx::Adrg a;
  a.across = 2;
  a.flag = 'N';
  write_adrg(dir, a, 2);
  GFILE* f = rqx_open_r(dir.path("ABCDEF01.IMG").c_str());
  ASSERT_NE(f, nullptr);
  struct Case {
    int id, value;
  } cases[] = {{RQX_HDR_ORIENTATION, 4}, {RQX_HDR_VERSION, 3}, {RQX_HDR_TILE_SIZE, 128}, {RQX_HDR_TILE_HEIGHT, 128},
               {RQX_HDR_TILES_ACROSS, 2},
               {RQX_HDR_TILES_DOWN, 1}, {RQX_HDR_VLT_TYPE, 0}, {RQX_HDR_COMPRESSION, 0}, {RQX_HDR_STANDARD, 8}};
  for (const Case& c : cases) EXPECT_EQ(rqxtest::get_int(f, c.id), c.value) << c.id;
  double matrix[16];
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_MATRIX, matrix), 0);
  EXPECT_EQ(matrix[0], 0.0);
  EXPECT_EQ(matrix[15], 0.0);
  GSTAT stat{};
  ASSERT_EQ(rqx_get_stat(f, &stat), 0);
  EXPECT_EQ(stat.hdr9, 4);
  EXPECT_EQ(stat.tiles_across, 2);
  std::vector<unsigned char> r(16384), g(16384), b(16384);
  EXPECT_EQ(rqx_seek(f, 1), 0);
  ASSERT_EQ(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), nullptr), 0);
  EXPECT_EQ(r[0], 20);
  EXPECT_EQ(rqx_seek(f, 2), 0);          // the tile count itself is a place
  EXPECT_NE(rqx_get_rgb_tile(f, r.data(), g.data(), b.data(), nullptr), 0);
  EXPECT_EQ(rqxtest::last_status(), RQX_PAST_END);
  EXPECT_NE(rqx_seek(f, 3), 0);
  EXPECT_EQ(rqxtest::last_status(), RQX_PAST_END);
  void* two[3] = {r.data(), g.data(), nullptr};
  f->current_line = 0;
  EXPECT_EQ(f->gettile(f, 2, two), 0);
  EXPECT_EQ(f->status, RQX_UNSUPPORTED);
  rqx_close(f);
}

TEST(AdrgTiles, GreyImageAndTruncatedData) {
  TempDir dir;
  fx::Adrg a;
  a.grey = true;
  a.across = 2;
  a.map = {2, 1};
  write_adrg(dir, a, 2);
  GFILE* f = rqx_open_r(dir.path("ABCDEF01.IMG").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTE);
  EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_BANDS), 1);
  std::vector<unsigned char> line(256);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 20);
  EXPECT_EQ(line[128], 10);
  rqx_close(f);
  // A map entry beyond the stored tiles: the short read fails.
  a.map = {3, 1};
  write_adrg(dir, a, 2);
  f = rqx_open_r(dir.path("ABCDEF01.IMG").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_NE(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(rqxtest::last_status(), RQX_READ_FAILED);
  rqx_close(f);
}

TEST(AdrgOpen, CompanionsFoundInAnyLetterCase) {
  struct Case {
    const char* gen;
    const char* img;
    const char* opened;
  } cases[] = {
      {"ABCDEF01.GEN", "ABCDEF01.IMG", "ABCDEF01.IMG"},
      {"abcdef01.gen", "abcdef01.img", "abcdef01.img"},
      {"abcdef01.gen", "ABCDEF01.IMG", "ABCDEF01.IMG"},
      {"ABCDEF01.GEN", "abcdef01.Img", "abcdef01.Img"},
      {"ABCDEF01.GEN", "abcdef01.img", "ABCDEF01.IMG"},   // opened by another case
  };
  for (const Case& c : cases) {
    TempDir dir;
    fx::Adrg a;
    a.map = {1};
    write_adrg(dir, a, 1, c.gen, c.img);
    Picture p = read_rgb(dir.path(c.opened));
    ASSERT_EQ(p.width, 128) << c.gen << " " << c.img << " " << c.opened;
    EXPECT_EQ(p.green[0], 11);
  }
}

TEST(AdrgOpen, Failures) {
  TempDir dir;
  fx::Adrg a;
  a.map = {1};
  write_adrg(dir, a, 1);
  std::filesystem::remove(dir.path("ABCDEF01.GEN"));
  EXPECT_EQ(open_status(dir.path("ABCDEF01.IMG")), RQX_NOT_STANDARD);   // no general information
  a.product = "ADRX";
  write_adrg(dir, a, 1);
  EXPECT_EQ(open_status(dir.path("ABCDEF01.IMG")), RQX_NOT_STANDARD);   // neither ADRG nor ADRI
  a.product.clear();
  a.name = "OTHER001";
  write_adrg(dir, a, 1);
  EXPECT_EQ(open_status(dir.path("ABCDEF01.IMG")), RQX_READ_FAILED);    // the image is not described
  a.name = "ABCDEF01";
  a.down = 0;
  write_adrg(dir, a, 1);
  EXPECT_NE(open_status(dir.path("ABCDEF01.IMG")), 0);
}

// The overview image takes its layout from the general information file's second data
// record, at the places of its product kind.
TEST(AdrgOpen, OverviewLaidOutByTheGeneralInformation) {
  struct Case {
    bool grey;
    const char* gen;
    const char* ovr;
  } cases[] = {
      {false, "ABCDEF01.GEN", "ABCDEF01.OVR"},
      {true, "ABCDEF01.GEN", "ABCDEF01.OVR"},
      {false, "abcdef01.gen", "abcdef01.ovr"},
      {false, "ABCDEF01.GEN", "abcdef01.ovr"},   // the companion in another case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ovr) + (c.grey ? " grey" : " colour"));
    TempDir dir;
    fx::Adrg a;
    a.grey = c.grey;
    a.map = {1};
    // The overview's own layout differs from the image's: 2 down, 1 across, stored reversed.
    a.overview_down = 2;
    a.overview_across = 1;
    a.overview_map = {2, 1};
    write_file(dir.path(c.gen), fx::adrg_gen(a));
    write_file(dir.path(c.ovr), fx::adrg_img(c.grey, 2, [](int k, int p) { return 10 * k + p; }));
    GFILE* f = rqx_open_r(dir.path(c.ovr).c_str());
    ASSERT_NE(f, nullptr) << std::hex << rqxtest::last_status();
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_STANDARD), RQX_STD_ADRG);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_DATA_TYPE), c.grey ? RQX_DT_BYTE : RQX_DT_RGB_BYTERUNS);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_WIDTH), 128);
    EXPECT_EQ(rqxtest::get_int(f, RQX_HDR_HEIGHT), 256);
    std::vector<unsigned char> r(128), g(128), b(128);
    for (int y = 0; y < 256; ++y) {
      // The first tile row holds stored tile 2, the second stored tile 1.
      int red = y < 128 ? 20 : 10;
      if (c.grey) {
        ASSERT_EQ(rqx_get_line(f, r.data()), 0) << y;
        ASSERT_EQ(r[127], red) << y;
      } else {
        ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0) << y;
        ASSERT_EQ(r[127], red) << y;
        ASSERT_EQ(g[0], red + 1) << y;
        ASSERT_EQ(b[64], red + 2) << y;
      }
    }
    rqx_close(f);
  }
}

// A legend (ABCDEF01.L02) is described by a record of its source graphics file
// (ABCDEF02.SOU), found by the legend's name among the records.
TEST(AdrgOpen, LegendLaidOutByItsSourceGraphicsRecord) {
  struct Case {
    const char* sou;
    const char* legend;
  } cases[] = {
      {"ABCDEF02.SOU", "ABCDEF01.L02"},
      {"abcdef02.sou", "abcdef01.l02"},
      {"ABCDEF02.SOU", "abcdef01.l02"},   // the companion in another case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TempDir dir;
    fx::AdrgLegend other;
    other.name = "XYZXYZ01";
    other.across = 3;
    fx::AdrgLegend legend;
    legend.across = 2;
    legend.flag = 'Y';
    legend.map = {2, 1};
    write_file(dir.path(c.sou), fx::adrg_sou({other, legend}));
    write_file(dir.path(c.legend), fx::adrg_img(false, 2, [](int k, int p) { return 10 * k + p; }, "LEG01"));
    Picture p = read_rgb(dir.path(c.legend));
    ASSERT_EQ(p.width, 256);
    ASSERT_EQ(p.height, 128);
    EXPECT_EQ(p.red[0], 20);
    EXPECT_EQ(p.green[127], 21);
    EXPECT_EQ(p.red[128], 10);
    EXPECT_EQ(p.blue[size_t(127) * 256 + 255], 12);
  }
  // No record names the legend.
  TempDir dir;
  fx::AdrgLegend other;
  other.name = "XYZXYZ01";
  write_file(dir.path("ABCDEF02.SOU"), fx::adrg_sou({other}));
  write_file(dir.path("ABCDEF01.L02"), fx::adrg_img(false, 1, [](int, int) { return 1; }, "LEG01"));
  EXPECT_EQ(open_status(dir.path("ABCDEF01.L02")), RQX_READ_FAILED);
}

TEST(AdrgOpen, ColourPatchNeedsNoCompanion) {
  TempDir dir;
  write_file(dir.path("PATCH01.CPH"), fx::adrg_img(false, 16, [](int k, int p) { return k + p; }));
  Picture p = read_rgb(dir.path("PATCH01.CPH"));
  ASSERT_EQ(p.width, 512);
  ASSERT_EQ(p.height, 512);
  EXPECT_EQ(p.red[size_t(511) * 512 + 511], 16);
}

}  // namespace
