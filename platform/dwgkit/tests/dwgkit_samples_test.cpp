// The sample drawings read through the kit: their header, tables, entities and block
// definitions against their DXF twins; a real drawing read whole with its extended data;
// later releases refused with their release string.
#include "dwgkit_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dirent.h>

using namespace dwgtest;

namespace {

// The tolerance grows with the expected value b and is never below 1e-6: for b = 12 it is 1.2e-5,
// for b = 0.5 it stays 1e-6.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

// DXF keeps the coordinates of a point ten codes apart, so code 11 checks 11, 21 and 31. As a
// macro it reports a failure at the line of the caller.
#define EXPECT_PT(p, e, code)                    \
  do {                                           \
    EXPECT_TRUE(near((p)[0], (e).real(code))) << (p)[0] << " vs " << (e).real(code); \
    EXPECT_TRUE(near((p)[1], (e).real(code + 10))) << (p)[1] << " vs " << (e).real(code + 10); \
    EXPECT_TRUE(near((p)[2], (e).real(code + 20))) << (p)[2] << " vs " << (e).real(code + 20); \
  } while (0)

// The DXF twins give angles in degrees, the kit in radians.
double radians(double deg) { return deg * M_PI / 180.0; }

// The drawable entities of a DWG section match the DXF twin's, kind by kind in order.
void expect_same_entities(const std::vector<Ent>& dwg, const std::vector<DxfEntity>& dxf) {
  // Erased entities and the BLOCK and ENDBLK markers are left out, as the twin's lists are
  // compared without them.
  std::vector<const Ent*> live;
  for (const Ent& e : dwg)
    if (!e.erased && e.type != DWG_BLOCK && e.type != DWG_ENDBLK) live.push_back(&e);
  // The sizes must agree before live[i] is used below. A failed ASSERT leaves only this function;
  // the calling test goes on.
  ASSERT_EQ(live.size(), dxf.size());
  for (size_t i = 0; i < dxf.size(); i++) {
    const Ent& e = *live[i];
    const DxfEntity& x = dxf[i];
    SCOPED_TRACE("entity " + std::to_string(i) + " " + x.kind);
    // Stops at a wrong kind, since the fields checked next depend on it.
    ASSERT_EQ(e.type, dxf_kind_code(x.kind));
    switch (e.type) {
      case DWG_LINE:
      case DWG_3DLINE:
        EXPECT_PT(e.pt[0], x, 10);
        EXPECT_PT(e.pt[1], x, 11);
        break;
      case DWG_POINT:
      case DWG_VERTEX:
        EXPECT_PT(e.pt[0], x, 10);
        break;
      // Only the angles are particular to an arc; centre and radius are checked by the circle case
      // it falls into.
      case DWG_ARC:
        EXPECT_TRUE(near(e.start_angle, radians(x.real(50))));
        EXPECT_TRUE(near(e.end_angle, radians(x.real(51))));
        [[fallthrough]];
      case DWG_CIRCLE:
        EXPECT_PT(e.pt[0], x, 10);
        EXPECT_TRUE(near(e.radius, x.real(40)));
        break;
      case DWG_TEXT:
        EXPECT_PT(e.pt[0], x, 10);
        EXPECT_TRUE(near(e.height, x.real(40)));
        EXPECT_EQ(e.text, x.str(1));
        EXPECT_EQ(e.halign, int(x.real(72)));
        break;
      case DWG_TRACE:
      case DWG_SOLID:
      case DWG_3DFACE:
        // Corner k uses the codes from 10 + k: the third corner, k = 2, is read from 12, 22 and
        // 32.
        for (int k = 0; k < 4; k++) EXPECT_PT(e.pt[k], x, 10 + k);
        break;
      case DWG_INSERT:
        EXPECT_PT(e.pt[0], x, 10);
        // A scale factor missing from the DXF counts as 1.
        EXPECT_TRUE(near(e.scale[0], x.real(41, 1)));
        EXPECT_TRUE(near(e.scale[1], x.real(42, 1)));
        EXPECT_TRUE(near(e.scale[2], x.real(43, 1)));
        EXPECT_TRUE(near(e.rotation, radians(x.real(50))));
        EXPECT_EQ(e.following, int(x.real(66)));
        break;
      case DWG_POLYLINE:
        EXPECT_EQ(e.poly_flag, int(x.real(70)));
        // Only the elevation is compared; the positions of a polyline are in the VERTEX entities
        // that follow it.
        EXPECT_TRUE(near(e.pt[0][2], x.real(30)));
        break;
      default:
        break;
    }
  }
}

// A drawing, its DXF counterpart and the version the kit must report for it.
struct Twin {
  const char* dwg;
  const char* dxf;
  int version;
};

class SampleTwins : public ::testing::TestWithParam<Twin> {};

TEST_P(SampleTwins, EntitiesBlocksAndHeaderMatchTheDxfTwin) {
  const Twin& t = GetParam();
  for (const char* rel : {t.dwg, t.dxf})
    if (!exists(sample(rel))) GTEST_SKIP() << "sample " << sample(rel) << " is missing";
  initad();
  Dwg d = read_dwg(sample(t.dwg));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.header.version, t.version);
  DxfDrawing x = dxf_read(sample(t.dxf));
  expect_same_entities(d.entities, x.entities);
  // Blocks are paired by position, so the counts must match before the loop indexes both lists.
  ASSERT_EQ(d.blocks.size(), x.blocks.size());
  for (size_t b = 0; b < x.blocks.size(); b++) {
    SCOPED_TRACE("block " + std::to_string(b));
    // front() and back() below need at least one entity.
    ASSERT_FALSE(d.blocks[b].empty());
    EXPECT_EQ(d.blocks[b].front().type, DWG_BLOCK);
    EXPECT_EQ(d.blocks[b].back().type, DWG_ENDBLK);
    expect_same_entities(d.blocks[b], x.blocks[b]);
  }
}

// Each pair becomes a test of its own, named after its DWG path.
INSTANTIATE_TEST_SUITE_P(
    Drawings, SampleTwins,
    ::testing::Values(Twin{"dwg/libredwg/r11/entities-2d.dwg", "dxf/libredwg/r11/entities-2d.dxf",
                           DWG_VERSION_AC1009},
                      Twin{"dwg/libredwg/r10/entities.dwg", "dxf/libredwg/r10/entities.dxf",
                           DWG_VERSION_AC1006}),
    [](const ::testing::TestParamInfo<Twin>& i) { return sample_test_name(i.param.dwg); });

TEST(Samples, HeaderTablesAndViewportOfEntities2d) {
  const std::string path = sample("dwg/libredwg/r11/entities-2d.dwg");
  if (!exists(path)) GTEST_SKIP() << "sample " << path << " is missing";
  initad();
  Dwg d = read_dwg(path);
  ASSERT_TRUE(d.ok);
  EXPECT_STREQ(d.header.release, "AC1009");
  // $EXTMIN, $EXTMAX, $LIMMAX and the table counts of the DXF twin.
  EXPECT_TRUE(near(d.header.extmin[0], 0.860128));
  EXPECT_TRUE(near(d.header.extmax[0], 9.433333));
  EXPECT_TRUE(near(d.header.extmax[1], 9.127279));
  EXPECT_TRUE(near(d.header.extmax[2], 5.0));
  // The limits are whole numbers, which a double holds exactly, so no tolerance is needed.
  EXPECT_EQ(d.header.limmax[0], 12.0);
  EXPECT_EQ(d.header.limmax[1], 9.0);
  EXPECT_STREQ(d.header.menu, "acad");
  ASSERT_EQ(d.tables[dwg_table::layer].size(), 2u);
  EXPECT_EQ(d.tables[dwg_table::layer][0].name, "0");
  EXPECT_EQ(d.tables[dwg_table::layer][1].name, "DEFPOINTS");
  EXPECT_EQ(d.tables[dwg_table::blockheader].size(), 3u);
  EXPECT_EQ(d.tables[dwg_table::blockheader][0].name, "BLOCK1");
  EXPECT_EQ(d.tables[dwg_table::linetype][0].name, "CONTINUOUS");
  EXPECT_EQ(d.tables[dwg_table::shapefile][0].name, "STANDARD");
  EXPECT_EQ(d.tables[dwg_table::regapp][0].name, "ACAD");
  // The count in the header includes erased entries: one of these two is erased, as the reads
  // below show.
  EXPECT_EQ(d.header.table_count[dwg_table::vport], 2);

  // The first viewport entry is erased; the second holds the DXF twin's *ACTIVE values.
  dwg_current = 0;
  // Read once more with the kit's own calls, because dwg_table_entry holds just the entry read
  // last and its fields are checked entry by entry.
  ASSERT_TRUE(initializeread(path.c_str(), 4096, 4096, 4096));
  ASSERT_TRUE(readheader());
  ASSERT_TRUE(startvportread());
  ASSERT_TRUE(readvport());
  EXPECT_TRUE(dwg_table_entry.erased);
  ASSERT_TRUE(readvport());
  EXPECT_FALSE(dwg_table_entry.erased);
  EXPECT_STREQ(dwg_table_entry.name, "*ACTIVE");
  EXPECT_TRUE(near(dwg_table_entry.center[0], 6.213253));
  EXPECT_TRUE(near(dwg_table_entry.center[1], 4.5));
  EXPECT_EQ(dwg_table_entry.height, 9.0);
  EXPECT_TRUE(near(dwg_table_entry.aspect, 1.380723));
  EXPECT_EQ(dwg_table_entry.lens, 50.0);
  EXPECT_EQ(dwg_table_entry.direction[2], 1.0);
  // Both entries have been read, so a third call must report the end of the table.
  EXPECT_FALSE(readvport());
  // The layer colour of DEFPOINTS and the block definition of the last header read.
  ASSERT_TRUE(startlayerread());
  ASSERT_TRUE(readlayer());
  EXPECT_EQ(dwg_table_entry.color, 7);
  ASSERT_TRUE(startblockheaderread());
  ASSERT_TRUE(readblockheader());
  // Goes to the definition of the block header read last, so readblockheader has to come first.
  ASSERT_TRUE(startblockdefread());
  ASSERT_TRUE(readentity1());
  EXPECT_EQ(dwg_entity_header.type, DWG_BLOCK);
  // readentity1 gives the header with the type; the body, here the block's name in text, is there
  // only after readentity2.
  ASSERT_TRUE(readentity2());
  EXPECT_STREQ(dwg_entity.text, "BLOCK1");
  terminateread();
}

TEST(Samples, JumpRecordsAreFollowedIntoTheExtraSection) {
  const std::string path = sample("dwg/libredwg/r10/entities.dwg");
  if (!exists(path)) GTEST_SKIP() << "sample " << path << " is missing";
  initad();
  Dwg d = read_dwg(path);
  ASSERT_TRUE(d.ok);
  // The second polyline of the drawing lies in the extra section, between two jumps.
  int closed = 0;
  for (const Ent& e : d.entities)
    if (e.type == DWG_POLYLINE && e.poly_flag == 1) closed++;
  // Exactly one: 0 would mean the walk missed the extra section, 2 that it read the polyline
  // twice.
  EXPECT_EQ(closed, 1);
}

TEST(Samples, Ac1004DrawingIsRead) {
  const std::string path = sample("dwg/libredwg/r9/entities.dwg");
  if (!exists(path)) GTEST_SKIP() << "sample " << path << " is missing";
  initad();
  Dwg d = read_dwg(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.header.version, DWG_VERSION_AC1004);
  // Entity 1 is indexed next, so there must be at least two.
  ASSERT_GE(d.entities.size(), 2u);
  EXPECT_EQ(d.entities[1].type, DWG_LINE);
  EXPECT_EQ(d.entities[1].pt[0][0], 2.0);
  EXPECT_EQ(d.entities[1].pt[1][1], 4.0);
  // Points of 3-D kinds carry z only where their option bit says so.
  bool found = false;
  for (const Ent& e : d.entities)
    if (e.type == DWG_3DLINE) {
      found = true;
      // The two ends differ in z, so the test sees both a zero and a non-zero height.
      EXPECT_EQ(e.pt[0][2], 0.0);
      EXPECT_EQ(e.pt[1][2], 1.0);
    }
  // Without this the test would pass even if no 3-D line were read and the checks in the loop
  // never ran.
  EXPECT_TRUE(found);
}

TEST(Samples, MechanicalDrawingIsReadWholeWithExtendedDataAndHandles) {
  const std::string path = sample("dwg/libredwg/r11/ACEB10.dwg");
  if (!exists(path)) GTEST_SKIP() << "sample " << path << " is missing";
  initad();
  Dwg d = read_dwg(path);
  ASSERT_TRUE(d.ok);
  // The drawing has handles switched on, which is why each entity in the loop below must carry
  // one.
  EXPECT_EQ(d.header.handling, 1);
  EXPECT_EQ(d.tables[dwg_table::layer].size(), 13u);
  EXPECT_EQ(d.tables[dwg_table::blockheader].size(), 36u);
  std::map<int, int> kinds;
  int with_xdata = 0, tagged = 0;
  for (const Ent& e : d.entities) {
    kinds[e.type]++;
    if (!e.xdata.empty()) with_xdata++;
    // Counts matching strings, not entities, so one entity can add more than one.
    for (const Xd& x : e.xdata)
      if (x.code == DWG_XD_STRING && x.str == "R13OBJECT") tagged++;
    EXPECT_FALSE(e.handle.empty());
  }
  EXPECT_GT(kinds[DWG_LINE], 0);
  EXPECT_GT(kinds[DWG_TEXT], 0);
  EXPECT_GT(kinds[DWG_INSERT], 0);
  EXPECT_GT(with_xdata, 0);
  EXPECT_GT(tagged, 0);
  // Every definition that is not an erased entry runs from BLOCK to ENDBLK.
  for (size_t b = 0; b < d.blocks.size(); b++) {
    // Table entry b and definition b belong together. Erased entries are skipped, as no complete
    // definition is required of them.
    if (d.tables[dwg_table::blockheader][b].erased) continue;
    // A definition with nothing in it still has its BLOCK and ENDBLK, hence at least two.
    ASSERT_GE(d.blocks[b].size(), 2u) << d.tables[dwg_table::blockheader][b].name;
    EXPECT_EQ(d.blocks[b].front().type, DWG_BLOCK);
    EXPECT_EQ(d.blocks[b].back().type, DWG_ENDBLK);
  }
  // The layers MOUNTINGKIT-EB35DIN and MOUNTINGKIT-EB4 are off (negative colour).
  dwg_current = 0;
  ASSERT_TRUE(initializeread(path.c_str(), 4096, 4096, 4096));
  ASSERT_TRUE(readheader());
  ASSERT_TRUE(startlayerread());
  int off = 0;
  // readlayer returns 0 after the last entry, which ends the loop. A layer that is off has its
  // colour stored as a negative number.
  while (readlayer())
    if (dwg_table_entry.color < 0) off++;
  EXPECT_EQ(off, 2);
  terminateread();
}

TEST(Samples, LaterReleasesAreRefusedWithTheirReleaseString) {
  const std::string root = sample("dwg");
  if (!exists(root)) GTEST_SKIP() << "sample " << root << " is missing";
  // Walks the sample tree with a list of directories still to visit instead of recursion.
  std::vector<std::string> dirs = {root}, files;
  while (!dirs.empty()) {
    std::string dir = dirs.back();
    dirs.pop_back();
    DIR* dp = ::opendir(dir.c_str());
    if (!dp) continue;
    while (dirent* de = ::readdir(dp)) {
      std::string n = de->d_name;
      // Following these two entries would lead back to directories already visited, and the walk
      // would not end.
      if (n == "." || n == "..") continue;
      std::string p = dir + "/" + n;
      if (de->d_type == DT_DIR) dirs.push_back(p);
      else if (n.size() > 4 && n.substr(n.size() - 4) == ".dwg") files.push_back(p);
    }
    ::closedir(dp);
  }
  int refused = 0;
  for (const std::string& f : files) {
    // Six characters are read into seven zeroed bytes, so the release is always terminated.
    char head[7] = {};
    FILE* fp = std::fopen(f.c_str(), "rb");
    ASSERT_TRUE(fp);
    ASSERT_EQ(std::fread(head, 1, 6, fp), 6u);
    std::fclose(fp);
    // Releases are compared as text: "AC1012" sorts after "AC1009" because its fifth character is
    // higher. Releases up to AC1009 are passed over here.
    if (std::string(head) <= "AC1009") continue;
    SCOPED_TRACE(f);
    initad();
    // The file opens whatever its release; the refusal comes from readheader.
    ASSERT_TRUE(initializeread(f.c_str(), 4096, 4096, 4096));
    EXPECT_FALSE(readheader());
    // The release string must be filled in although readheader failed, so that a caller can tell
    // the user which release it met.
    EXPECT_STREQ(dwg_header.release, head);
    EXPECT_EQ(dwg_header.version, -1);
    EXPECT_FALSE(startentityread());
    EXPECT_FALSE(readentity1());
    terminateread();
    refused++;
  }
  // Fails if the tree held no later release, as the loop would then have checked nothing.
  EXPECT_GT(refused, 0);
}

}  // namespace
