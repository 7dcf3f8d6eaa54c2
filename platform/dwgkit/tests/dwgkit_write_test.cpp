// The writer: a drawing copied through the kit's read and write calls reads back equal
// (header, tables, entities with extended data, block definitions); drawings written by
// dxf2dwg read back equal to their DXF twins; every kind of extended-data item survives.
#include "dwgkit_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unistd.h>

using namespace dwgtest;

namespace {

// Checks the writer by reading its output back with read_dwg. The copy tests keep two drawings
// open, the source on slot 1 and the output on slot 0, and set dwg_current before switching sides;
// the global records are shared, so what a read call fills in is what the next write call stores.
// Other tests fill those records by hand, or run the dxf2dwg program on a DXF file. Within an
// entity the order is writeentity1, any extended data, writeentity2, emitentity. Output names
// carry a tag and the process id, so that test runs side by side do not overwrite each other.
std::string temp_name(const std::string& tag) {
  return testing::TempDir() + "dwgkit_" + tag + "_" + std::to_string(::getpid()) + ".dwg";
}

typedef int (*KitCall)();
// Column 0 starts a table and column 1 writes one entry. The rows must follow the same order as
// table_calls, because copy_drawing uses one index for both.
const KitCall TABLE_WRITE[dwg_table::count][2] = {
    {startblockheaderwrite, writeblockheader}, {startlayerwrite, writelayer},
    {startshapewrite, writeshapefile},         {startlinetypewrite, writelinetype},
    {startviewwrite, writeview},               {startucswrite, writeucs},
    {startvportwrite, writevport},             {startregappwrite, writeregapp},
    {startdimstylewrite, writedimstyle},       {startvportenthdrwrite, writevportenthdr}};

// Copies the open section of drawing 1 to drawing 0's output, as the reference merge
// does; jump records are not copied.
void copy_section() {
  // Leaves dwg_current at 1 when the section ends, so callers select their slot again afterwards.
  for (;;) {
    dwg_current = 1;
    if (!readentity1()) break;
    if (dwg_entity_header.type == DWG_JUMP) continue;
    dwg_current = 0;
    // A failed ASSERT returns from this helper alone, not from the test that called it.
    ASSERT_TRUE(writeentity1());
    // The items are passed across one at a time, each read into dwg_xdata on slot 1 and written
    // from there on slot 0.
    if (dwg_entity_header.has_xdata) {
      dwg_current = 1;
      ASSERT_TRUE(startextendeddataread());
      dwg_current = 0;
      ASSERT_TRUE(startextendeddatawrite());
      for (;;) {
        dwg_current = 1;
        if (!readextendeddata()) break;
        dwg_current = 0;
        ASSERT_TRUE(writeextendeddata());
      }
    }
    dwg_current = 1;
    // Reads the entity's data into dwg_entity, from which writeentity2 takes it; emitentity then
    // completes the record.
    ASSERT_TRUE(readentity2());
    dwg_current = 0;
    ASSERT_TRUE(writeentity2());
    ASSERT_TRUE(emitentity());
  }
}

// Reads src on drawing 1 and writes all of it to out through drawing 0.
void copy_drawing(const std::string& src, const std::string& out) {
  initad();
  dwg_current = 0;
  ASSERT_TRUE(initializewrite(out.c_str(), 4096));
  // Fixes the output at AC1009 whatever release the source is, which is what the round-trip test
  // expects of the version.
  ASSERT_TRUE(setoutputversion(DWG_VERSION_AC1009));
  dwg_current = 1;
  ASSERT_TRUE(initializeread(src.c_str(), 4096, 4096, 4096));
  // Defaults go in first, so a header field that readheader does not set for an older source is
  // not left over from earlier use.
  dwg_default_header(&dwg_header);
  ASSERT_TRUE(readheader());
  dwg_current = 0;
  ASSERT_TRUE(writeheader());
  // Entries are copied without looking at their erased flag. Their positions therefore stay the
  // same, and the layer or block numbers stored in entities still point at the right entries.
  for (int t = 0; t < dwg_table::count; t++) {
    dwg_current = 1;
    ASSERT_TRUE(table_calls()[t].start());
    dwg_current = 0;
    ASSERT_TRUE(TABLE_WRITE[t][0]());
    for (;;) {
      dwg_current = 1;
      if (!table_calls()[t].read()) break;
      dwg_current = 0;
      ASSERT_TRUE(TABLE_WRITE[t][1]());
    }
  }
  dwg_current = 1;
  ASSERT_TRUE(startentityread());
  dwg_current = 0;
  ASSERT_TRUE(startentitywrite());
  copy_section();
  dwg_current = 0;
  // Definitions come after the entity section, and the source's block headers are read again to
  // reach them.
  ASSERT_TRUE(startblockdefwrite());
  dwg_current = 1;
  ASSERT_TRUE(startblockheaderread());
  // n is the header's place in the block table, so it also counts the headers skipped below. With
  // three headers of which the second is skipped, the definitions are written for 0 and 2.
  for (int n = 0;; n++) {
    dwg_current = 1;
    if (!readblockheader()) break;
    // The same condition as in read_dwg, so both sides leave out the same definitions.
    if (dwg_table_entry.erased && !(dwg_table_entry.flag & DWG_ENTRY_ANONYMOUS)) continue;
    dwg_current = 0;
    ASSERT_TRUE(initializeblockdef(n));
    dwg_current = 1;
    ASSERT_TRUE(startblockdefread());
    copy_section();
    dwg_current = 1;
    endblockdefread();
  }
  dwg_current = 1;
  terminateread();
  dwg_current = 0;
  ASSERT_TRUE(terminatewrite());
}

// The parameter is a sample's path below the test data directory.
class CopyRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(CopyRoundTrip, EverythingReadsBackEqual) {
  const std::string src = sample(GetParam());
  if (!exists(src)) GTEST_SKIP() << "sample " << src << " is missing";
  const std::string out = temp_name("copy");
  copy_drawing(src, out);
  // An ASSERT that failed in copy_drawing ended just that function; without this check the test
  // would go on to read an incomplete output.
  if (HasFatalFailure()) return;
  initad();
  Dwg a = read_dwg(src);
  Dwg b = read_dwg(out);
  // Removed before the checks, so that a failing ASSERT does not leave the file behind.
  std::remove(out.c_str());
  ASSERT_TRUE(a.ok);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.header.version, DWG_VERSION_AC1009);
  // Exact comparison of doubles is right here, because the values are copied and not computed.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(a.header.extmin[i], b.header.extmin[i]);
    EXPECT_EQ(a.header.extmax[i], b.header.extmax[i]);
    EXPECT_EQ(a.header.insbase[i], b.header.insbase[i]);
  }
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(a.header.limmin[i], b.header.limmin[i]);
    EXPECT_EQ(a.header.limmax[i], b.header.limmax[i]);
    EXPECT_EQ(a.header.viewctr[i], b.header.viewctr[i]);
  }
  EXPECT_EQ(a.header.viewsize, b.header.viewsize);
  EXPECT_STREQ(a.header.menu, b.header.menu);
  for (int t = 0; t < dwg_table::count; t++) {
    SCOPED_TRACE("table " + std::to_string(t));
    // The loop below indexes both lists by the size of the first, so a difference in size has to
    // stop the test.
    ASSERT_EQ(a.tables[t].size(), b.tables[t].size());
    for (size_t i = 0; i < a.tables[t].size(); i++) {
      EXPECT_EQ(a.tables[t][i].flag, b.tables[t][i].flag);
      EXPECT_EQ(a.tables[t][i].name, b.tables[t][i].name);
      // The block offset is where the copy put the definition; the rest is kept.
      size_t from = t == dwg_table::blockheader ? 4 : 0;
      const std::string& x = a.tables[t][i].body;
      const std::string& y = b.tables[t][i].body;
      // An entry may grow when an older release is written as AC1009, so the copy is compared over
      // the source's length and extra bytes at its end are accepted.
      ASSERT_GE(y.size(), x.size());
      // Block headers are compared from byte 4 on: with bodies of 37 and 41 bytes, that is 33
      // bytes from each. The min calls keep substr from throwing when a body is shorter than the
      // starting offset.
      EXPECT_EQ(x.substr(std::min(from, x.size())), y.substr(std::min(from, y.size()), x.size() - std::min(from, x.size())));
    }
  }
  // A drawing with handles keeps them (the header's handle flag is copied).
  ASSERT_EQ(a.entities.size(), b.entities.size());
  for (size_t i = 0; i < a.entities.size(); i++) {
    SCOPED_TRACE("entity " + std::to_string(i));
    // Copies, because raw is cleared for some types before comparing.
    Ent x = a.entities[i], y = b.entities[i];
    if (x.type == DWG_SEQEND) x.raw = y.raw = "";  // the owner's address moves
    EXPECT_TRUE(x == y) << "type " << x.type << " raw " << x.raw.size() << "/" << y.raw.size()
                        << " opts " << x.raw_opts << "/" << y.raw_opts << " ext " << x.has_extrusion
                        << "/" << y.has_extrusion << " th " << x.thickness << "/" << y.thickness
                        << " xd " << x.xdata.size() << "/" << y.xdata.size() << " pt " << x.pt[0][2] << "/" << y.pt[0][2];
  }
  ASSERT_EQ(a.blocks.size(), b.blocks.size());
  for (size_t k = 0; k < a.blocks.size(); k++) {
    SCOPED_TRACE("block " + std::to_string(k));
    ASSERT_EQ(a.blocks[k].size(), b.blocks[k].size());
    for (size_t i = 0; i < a.blocks[k].size(); i++) EXPECT_TRUE(a.blocks[k][i] == b.blocks[k][i]);
  }
}

// Sources of three releases, r9 to r11, go through the same test. The generated suffixes must be
// unique and made of letters, digits and underscores for GoogleTest to accept them.
INSTANTIATE_TEST_SUITE_P(Drawings, CopyRoundTrip,
                         ::testing::Values("dwg/libredwg/r11/entities-2d.dwg",
                                           "dwg/libredwg/r11/ACEB10.dwg",
                                           "dwg/libredwg/r10/entities.dwg",
                                           "dwg/libredwg/r9/entities.dwg"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return sample_test_name(i.param);
                         });

// An AC1009 drawing copied through the kit is the same file byte for byte, sentinels,
// checksums and closing directory included (block header names aside, below).
TEST(Writer, CopyOfAnAc1009DrawingIsByteIdentical) {
  const std::string src = sample("dwg/libredwg/r11/entities-2d.dwg");
  if (!exists(src)) GTEST_SKIP() << "sample " << src << " is missing";
  const std::string out = temp_name("bytes");
  copy_drawing(src, out);
  if (HasFatalFailure()) return;
  // Binary mode, so that no byte is translated on the way in.
  auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string a = slurp(src), b = slurp(out);
  std::remove(out.c_str());
  // Equal sizes also allow the loop below to index both strings with one counter.
  ASSERT_EQ(a.size(), b.size());
  // Block header names are written padded with zeros; the source has leftovers of longer
  // names after some of them (and so other checksums), so that table is left out here.
  auto le = [&](size_t at, int n) {
    // Reads n bytes of the source as a little-endian number, starting from the highest: bytes 2A
    // 01 give 0x012A, or 298. The cast keeps bytes above 7F from being extended with sign bits.
    size_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(a[at + size_t(i)]);
    return v;
  };
  // The block table's place as stated in the source's header: its start is the 4-byte number at
  // 0x32, its length the product of the 2-byte numbers at 0x2C and 0x2E. A start of 1000 with 40
  // and 5 would leave out bytes 1000 to 1199.
  const size_t blocks_at = le(0x2C + 6, 4), blocks_len = le(0x2C, 2) * le(0x2C + 2, 2);
  for (size_t i = 0; i < a.size(); i++) {
    if (i >= blocks_at && i < blocks_at + blocks_len) continue;
    // Stops at the first difference, since one shifted byte could otherwise report thousands.
    if (a[i] != b[i]) FAIL() << "first difference at byte " << i;
  }
}

// Copies just the header and the entity section, which is enough to see whether entities carry
// handles.
TEST(Writer, HandlesAreLeftOutWhenTheHeaderSwitchesThemOff) {
  const std::string src = sample("dwg/libredwg/r11/ACEB10.dwg");
  if (!exists(src)) GTEST_SKIP() << "sample " << src << " is missing";
  const std::string out = temp_name("nohandles");
  initad();
  dwg_current = 1;
  ASSERT_TRUE(initializeread(src.c_str(), 4096, 4096, 4096));
  ASSERT_TRUE(readheader());
  // dwg_header is shared by both slots, so the change has to fall between readheader and
  // writeheader to reach the output.
  dwg_header.handling = 0;
  dwg_current = 0;
  ASSERT_TRUE(initializewrite(out.c_str(), 4096));
  ASSERT_TRUE(writeheader());
  dwg_current = 1;
  ASSERT_TRUE(startentityread());
  dwg_current = 0;
  ASSERT_TRUE(startentitywrite());
  copy_section();
  dwg_current = 1;
  terminateread();
  dwg_current = 0;
  ASSERT_TRUE(terminatewrite());
  Dwg b = read_dwg(out);
  std::remove(out.c_str());
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.header.handling, 0);
  // Without entities the loop below would pass without checking anything.
  ASSERT_FALSE(b.entities.empty());
  for (const Ent& e : b.entities) EXPECT_TRUE(e.handle.empty());
}

// Opens a new drawing at out with its entity section started and the entity records set
// up for one entity of the given type on layer 0, by layer.
void start_new_drawing(const std::string& out, int type) {
  initad();
  ASSERT_TRUE(initializewrite(out.c_str(), 4096));
  dwg_default_header(&dwg_header);
  ASSERT_TRUE(writeheader());
  ASSERT_TRUE(startentitywrite());
  // Zero means layer 0, no extrusion, no handle and no extended data. Tests that need more set it
  // after this call.
  std::memset(&dwg_entity_header, 0, sizeof dwg_entity_header);
  dwg_entity_header.type = type;
  // Colour 256 is by layer in AutoCAD's numbering, while the 0 left by memset would mean by block.
  dwg_entity_header.color = 256;
  dwg_entity_header.linetype = -1;
  dwg_entity_header.paper = -1;
  // Clears what an earlier test may have left in the shared record, so a test needs to set just
  // the fields it checks.
  dwg_default_entity(&dwg_entity);
}

// Completes the output at out and reads it back (the file is removed).
Dwg finish_and_read(const std::string& out) {
  // EXPECT and not ASSERT, because a function that returns a value cannot use the ASSERT macros.
  EXPECT_TRUE(terminatewrite());
  Dwg b = read_dwg(out);
  std::remove(out.c_str());
  return b;
}

TEST(Writer, ExtendedDataItemsOfEveryKindReadBack) {
  std::vector<DWG_XDATA> items;
  auto add = [&](int code, auto fill) {
    // Starts from zeros, so each fill function sets nothing but the members its code uses.
    DWG_XDATA x;
    std::memset(&x, 0, sizeof x);
    x.code = code;
    fill(x);
    items.push_back(x);
  };
  add(DWG_XD_APPNAME, [](DWG_XDATA& x) { x.appid = 3; });
  // Control items 0 and 1, here and at the end of the list, enclose the items between them.
  add(DWG_XD_CONTROL, [](DWG_XDATA& x) { x.control = 0; });
  add(DWG_XD_STRING, [](DWG_XDATA& x) { x.len = 5; std::memcpy(x.str, "hello", 5); });
  // An empty string is an item of its own and must come back as one, not vanish.
  add(DWG_XD_STRING, [](DWG_XDATA& x) { x.len = 0; });
  add(DWG_XD_LAYER, [](DWG_XDATA& x) { x.ival = 2; });
  // 255 is the largest length an unsigned byte can hold, and 0xA5 has its high bit set, so a
  // length or byte treated as signed would show.
  add(DWG_XD_BINARY, [](DWG_XDATA& x) { x.len = 255; std::memset(x.str, 0xA5, 255); });
  // Begins with zero bytes, which would be lost if the handle were treated as a C string.
  add(DWG_XD_HANDLE, [](DWG_XDATA& x) { x.len = 8; std::memcpy(x.str, "\0\0\0\0\0\1\2\3", 8); });
  add(DWG_XD_POINT, [](DWG_XDATA& x) { x.point[0] = 1; x.point[1] = -2; x.point[2] = 3.5; });
  add(DWG_XD_DIRECTION, [](DWG_XDATA& x) { x.point[2] = 1; });
  // 0.1 has no exact binary form, so equality shows that the full double came through.
  add(DWG_XD_REAL, [](DWG_XDATA& x) { x.real = 0.1; });
  add(DWG_XD_SCALE, [](DWG_XDATA& x) { x.real = -7.25; });
  // Negative values in both widths check that the sign survives widening to long.
  add(DWG_XD_INT16, [](DWG_XDATA& x) { x.ival = -12345; });
  add(DWG_XD_INT32, [](DWG_XDATA& x) { x.ival = -1234567890; });
  add(DWG_XD_CONTROL, [](DWG_XDATA& x) { x.control = 1; });

  const std::string out = temp_name("xdata");
  start_new_drawing(out, DWG_LINE);
  if (HasFatalFailure()) return;
  dwg_entity.pt1[0] = 1;
  ASSERT_TRUE(writeentity1());
  ASSERT_TRUE(startextendeddatawrite());
  std::vector<Xd> want;
  for (const DWG_XDATA& x : items) {
    // writeextendeddata takes its item from dwg_xdata. The expected value is captured before the
    // write, with the same function that read_section uses, so unused members are zero on both
    // sides.
    dwg_xdata = x;
    want.push_back(snapshot_xdata());
    ASSERT_TRUE(writeextendeddata());
  }
  ASSERT_TRUE(writeentity2());
  ASSERT_TRUE(emitentity());
  Dwg b = finish_and_read(out);
  ASSERT_TRUE(b.ok);
  ASSERT_EQ(b.entities.size(), 1u);
  EXPECT_EQ(b.entities[0].pt[1][0], 1.0);
  ASSERT_EQ(b.entities[0].xdata.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_TRUE(b.entities[0].xdata[i] == want[i]) << i;
}

// A record that cannot be stored (its size field is 16 bits) is refused, not cut short,
// and the drawing written around it stays readable.
TEST(Writer, EntityTooLargeForItsSizeFieldIsRefused) {
  const std::string out = temp_name("large");
  start_new_drawing(out, DWG_TEXT);
  if (HasFatalFailure()) return;
  // Fills the text to the buffer's limit, which makes the record larger than its size field can
  // state.
  dwg_entity.text_len = DWG_TEXT_MAX;
  std::memset(dwg_entity.text, 'x', DWG_TEXT_MAX);
  ASSERT_TRUE(writeentity1());
  EXPECT_FALSE(writeentity2());
  // After the refusal in writeentity2 there is no complete record, so emitentity must refuse as
  // well.
  EXPECT_FALSE(emitentity());
  // The same entity is begun again from writeentity1 with a shorter text; the buffer still holds
  // the 'x' characters.
  dwg_entity.text_len = 1000;
  ASSERT_TRUE(writeentity1());
  ASSERT_TRUE(writeentity2());
  ASSERT_TRUE(emitentity());
  Dwg b = finish_and_read(out);
  ASSERT_TRUE(b.ok);
  // A single entity shows that the refused one left nothing in the output.
  ASSERT_EQ(b.entities.size(), 1u);
  EXPECT_EQ(b.entities[0].text, std::string(1000, 'x'));
}

// Values the DXF twins of the samples lack: meshes, polyface records with invisible
// edges, bulges, array inserts, extrusions, text options, colours and layers, through
// dxf2dwg and back.
TEST(Writer, Dxf2dwgCarriesMeshesArraysExtrusionsAndTextOptions) {
  const std::string dxf = testing::TempDir() + "dwgkit_fixture_" + std::to_string(::getpid()) + ".dxf";
  const std::string out = temp_name("fixture");
  {
    // The enclosing braces matter: the stream is flushed and closed at their end, before dxf2dwg
    // opens the file.
    std::ofstream f(dxf);
    auto g = [&](int code, const std::string& v) { f << code << "\n" << v << "\n"; };
    g(0, "SECTION"); g(2, "TABLES");
    // The order gives the layer numbers: "0" becomes 0 and "WALLS" becomes 1, which is what the
    // insert is checked against.
    for (const char* name : {"0", "WALLS"}) {
      g(0, "LAYER"); g(2, name); g(70, "0"); g(62, name[0] == 'W' ? "5" : "7");
    }
    g(0, "ENDSEC");
    g(0, "SECTION"); g(2, "BLOCKS");
    g(0, "BLOCK"); g(8, "0"); g(2, "CELL"); g(70, "0"); g(10, "1"); g(20, "1"); g(30, "0");
    g(0, "CIRCLE"); g(8, "0"); g(62, "0"); g(10, "2"); g(20, "1"); g(30, "0"); g(40, "0.5");
    g(0, "ENDBLK"); g(8, "0");
    g(0, "ENDSEC");
    g(0, "SECTION"); g(2, "ENTITIES");
    // The insert has no group 43, so its third scale factor must come back as the default 1.
    g(0, "INSERT"); g(8, "WALLS"); g(2, "CELL"); g(10, "10"); g(20, "0"); g(30, "0");
    g(41, "2"); g(42, "3"); g(50, "90"); g(70, "3"); g(71, "2"); g(44, "5"); g(45, "4");
    g(0, "CIRCLE"); g(8, "WALLS"); g(39, "2.5"); g(10, "1"); g(20, "2"); g(30, "3"); g(40, "4");
    g(210, "0"); g(220, "0"); g(230, "-1");
    g(0, "TEXT"); g(8, "0"); g(62, "3"); g(10, "1"); g(20, "4"); g(30, "0"); g(40, "2.5");
    g(41, "0.8"); g(50, "45"); g(1, "$qzxlight on"); g(72, "1"); g(73, "2");
    g(11, "3"); g(21, "4"); g(31, "0");
    // Flag 64 makes this a polyface mesh, with 4 vertices (group 71) and 2 faces (group 72). Its
    // vertices carry 192, that is 128 + 64, and its face records carry 128 alone.
    g(0, "POLYLINE"); g(8, "0"); g(66, "1"); g(70, "64"); g(71, "4"); g(72, "2");
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) {
      g(0, "VERTEX"); g(8, "0"); g(10, std::to_string(x)); g(20, std::to_string(y)); g(30, "2"); g(70, "192");
    }
    // Face records name vertices by number counted from 1, and a negative number hides the edge
    // that starts there. The faces 1, -2, 3 and 1, 3, -4 are two triangles; with no group 74 the
    // fourth number is 0.
    g(0, "VERTEX"); g(8, "0"); g(10, "0"); g(20, "0"); g(30, "0"); g(70, "128");
    g(71, "1"); g(72, "-2"); g(73, "3");
    g(0, "VERTEX"); g(8, "0"); g(10, "0"); g(20, "0"); g(30, "0"); g(70, "128");
    g(71, "1"); g(72, "3"); g(73, "-4");
    g(0, "SEQEND"); g(8, "0");
    // Flag 1 closes the polyline, and the bulge of -0.5 bends its first segment clockwise.
    g(0, "POLYLINE"); g(8, "0"); g(66, "1"); g(70, "1");
    g(0, "VERTEX"); g(8, "0"); g(10, "0"); g(20, "0"); g(30, "0"); g(42, "-0.5");
    g(0, "VERTEX"); g(8, "0"); g(10, "4"); g(20, "0"); g(30, "0");
    g(0, "SEQEND"); g(8, "0");
    g(0, "3DFACE"); g(8, "0"); g(10, "0"); g(20, "0"); g(30, "1"); g(11, "1"); g(21, "0");
    g(31, "1"); g(12, "1"); g(22, "1"); g(32, "2"); g(13, "0"); g(23, "1"); g(33, "2");
    g(0, "ENDSEC"); g(0, "EOF");
  }
  // The quotes keep a path with spaces as one argument.
  ASSERT_EQ(std::system((std::string(DXF2DWG) + " '" + dxf + "' '" + out + "'").c_str()), 0);
  std::remove(dxf.c_str());
  initad();
  Dwg d = read_dwg(out);
  std::remove(out.c_str());
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.tables[dwg_table::layer].size(), 2u);
  // Insert, circle and text are 0 to 2; the mesh takes 3 to 10 (itself, 4 vertices, 2 faces,
  // SEQEND), the polyline 11 to 14, and the 3DFACE is 15. A change to the fixture shifts the
  // indexes used below.
  ASSERT_EQ(d.entities.size(), 16u);
  const Ent& ins = d.entities[0];
  EXPECT_EQ(ins.type, DWG_INSERT);
  EXPECT_EQ(ins.layer, 1);
  EXPECT_EQ(ins.block, 0);
  EXPECT_EQ(ins.scale[0], 2.0);
  EXPECT_EQ(ins.scale[1], 3.0);
  EXPECT_EQ(ins.scale[2], 1.0);
  // DXF gives angles in degrees and the kit holds radians, so the converted value gets a small
  // tolerance; values carried over unchanged are compared exactly.
  EXPECT_NEAR(ins.rotation, M_PI / 2, 1e-15);
  EXPECT_EQ(ins.columns, 3);
  EXPECT_EQ(ins.rows, 2);
  EXPECT_EQ(ins.column_spacing, 5.0);
  EXPECT_EQ(ins.row_spacing, 4.0);
  const Ent& circle = d.entities[1];
  EXPECT_EQ(circle.thickness, 2.5);
  EXPECT_TRUE(circle.has_extrusion);
  EXPECT_EQ(circle.extrusion[2], -1.0);
  EXPECT_EQ(circle.pt[0][2], 3.0);
  EXPECT_EQ(circle.radius, 4.0);
  const Ent& text = d.entities[2];
  EXPECT_EQ(text.color, 3);
  EXPECT_EQ(text.text, "$qzxlight on");
  EXPECT_EQ(text.height, 2.5);
  EXPECT_EQ(text.width_factor, 0.8);
  EXPECT_NEAR(text.rotation, M_PI / 4, 1e-15);
  EXPECT_EQ(text.halign, 1);
  EXPECT_EQ(text.valign, 2);
  EXPECT_TRUE(text.has_align);
  EXPECT_EQ(text.pt[1][0], 3.0);
  const Ent& mesh = d.entities[3];
  EXPECT_EQ(mesh.type, DWG_POLYLINE);
  EXPECT_EQ(mesh.poly_flag, 64);
  EXPECT_EQ(mesh.m_count, 4);
  EXPECT_EQ(mesh.n_count, 2);
  EXPECT_TRUE(mesh.following);
  EXPECT_EQ(d.entities[4].vertex_flag, 192);
  EXPECT_EQ(d.entities[6].pt[0][1], 1.0);
  EXPECT_EQ(d.entities[6].pt[0][2], 2.0);
  EXPECT_EQ(d.entities[8].vertex_flag, 128);
  EXPECT_EQ(d.entities[8].face[1], -2);
  EXPECT_EQ(d.entities[9].face[2], -4);
  EXPECT_EQ(d.entities[9].face[3], 0);
  EXPECT_EQ(d.entities[10].type, DWG_SEQEND);
  EXPECT_EQ(d.entities[11].poly_flag, 1);
  EXPECT_EQ(d.entities[12].bulge, -0.5);
  EXPECT_EQ(d.entities[13].pt[0][0], 4.0);
  EXPECT_EQ(d.entities[14].type, DWG_SEQEND);
  const Ent& face = d.entities[15];
  EXPECT_EQ(face.type, DWG_3DFACE);
  EXPECT_EQ(face.pt[2][2], 2.0);
  EXPECT_EQ(face.pt[3][1], 1.0);
  ASSERT_EQ(d.blocks.size(), 1u);
  // The records that open and close the block count too, so the single circle is entry 1 of 3.
  // Entry 0 carries the block's name and base point.
  ASSERT_EQ(d.blocks[0].size(), 3u);
  EXPECT_EQ(d.blocks[0][0].text, "CELL");
  EXPECT_EQ(d.blocks[0][0].pt[0][0], 1.0);
  EXPECT_EQ(d.blocks[0][1].color, 0);
  EXPECT_EQ(d.blocks[0][1].radius, 0.5);
}

// dxf2dwg writes the DXF twin through the kit; what the kit reads back matches the DXF.
TEST(Writer, Dxf2dwgDrawingsMatchTheirDxfTwins) {
  const char* twins[] = {"dxf/libredwg/r11/entities-2d.dxf", "dxf/libredwg/r10/entities.dxf"};
  for (const char* rel : twins) {
    const std::string dxf = sample(rel);
    if (!exists(dxf)) GTEST_SKIP() << "sample " << dxf << " is missing";
    SCOPED_TRACE(rel);
    const std::string out = temp_name("dxf2dwg");
    std::string cmd = std::string(DXF2DWG) + " '" + dxf + "' '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    initad();
    Dwg d = read_dwg(out);
    std::remove(out.c_str());
    ASSERT_TRUE(d.ok);
    DxfDrawing x = dxf_read(dxf);
    // dxf2dwg carries the kinds the reader converts, and inserts without their attributes.
    auto carried = [](const std::vector<DxfEntity>& in) {
      // Filters the DXF list down to what the converter writes, so that both lists can be matched
      // by position.
      std::vector<std::pair<std::string, std::multimap<int, std::string>>> keep;
      for (size_t i = 0; i < in.size(); i++) {
        const std::string& k = in[i].kind;
        if (k == "SHAPE" || k == "ATTDEF" || k == "DIMENSION" || k == "3DLINE") continue;
        if (k == "ATTRIB") continue;
        // A SEQEND after an ATTRIB closes an insert's attributes and goes with them: INSERT,
        // ATTRIB, SEQEND leaves INSERT. The SEQEND of a polyline follows a VERTEX and is kept.
        if (k == "SEQEND" && i > 0 && (in[i - 1].kind == "ATTRIB")) continue;
        keep.push_back({k, in[i].groups});
      }
      return keep;
    };
    auto ents = carried(x.entities);
    std::vector<Ent> live;
    for (const Ent& e : d.entities) live.push_back(e);
    ASSERT_EQ(live.size(), ents.size());
    for (size_t i = 0; i < ents.size(); i++) {
      SCOPED_TRACE(ents[i].first);
      EXPECT_EQ(live[i].type, dxf_kind_code(ents[i].first));
      DxfEntity de{ents[i].first, ents[i].second};
      // These two are compared by type alone, not by position.
      if (live[i].type == DWG_SEQEND || live[i].type == DWG_POLYLINE) continue;
      // Group 10 is x and group 20 is y. The tolerance allows for coordinates that passed through
      // decimal text.
      for (int a = 0; a < 2; a++)
        EXPECT_NEAR(live[i].pt[0][a], de.real(10 + 10 * a), 1e-9);
    }
    ASSERT_EQ(d.blocks.size(), x.blocks.size());
    EXPECT_EQ(d.tables[dwg_table::layer].size(), 2u);
    EXPECT_EQ(d.tables[dwg_table::vport].size(), 1u);
  }
}

}  // namespace
