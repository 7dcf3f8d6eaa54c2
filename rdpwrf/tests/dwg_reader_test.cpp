// DWG drawings written by the tests through the DWG kit, read record by record: the view
// record first, then the drawing's entities, then the entities of inserted blocks; layers
// decide colours, levels and what is skipped; inserts compose their transforms; and
// drawings the reader cannot take end with a message naming why.
#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/dwgkit/dwgkit.h"
#include "platform/env.h"
#include "platform/files.h"
#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"

namespace {

// Describes small drawings as plain values, has write() turn them into DWG files in a scratch
// directory, opens them with dwg_open and drains them with dwg_graphic_read until PWRF_END. pass()
// copies what each record holds, with points already moved by the current insert, so the tests
// compare plain numbers. The kit and the reader both work through globals, so the writing calls
// keep a fixed order and the fixture resets the reader around each test. The external reference
// tests also point TEMP at a directory of their own and count the files left there, some of them
// made by child processes.
const double kDwgReaderPi = 3.14159265358979323846;
const double M = 1000000.0;  // positional units per drawing unit

// ---- Writing drawings through the kit ----

struct Ent {
  int type;
  int layer = 0;
  int color = 256;
  std::function<void(DWG_ENTITY&)> fill = nullptr;
};

// The position in Drawing::layers is the layer's number. A negative color marks the layer as off,
// while freezing is a bit in flag. name is only a pointer, so the string behind it has to live
// until write() has run.
struct Layer {
  const char* name;
  int color;
  int flag;
};

// The position in Drawing::blocks is the number an insert refers to. base is the point of the
// block that lands on the insertion point.
struct Block {
  std::string name;
  std::vector<Ent> entities;
  double base[3] = {0, 0, 0};
};

// Layer "0" is there by default, so entities that name no layer have one to belong to. Names in
// xrefs become extra blocks numbered after those in blocks, which leaves the block numbers used by
// inserts unchanged.
struct Drawing {
  std::vector<Layer> layers{{"0", 7, 0}};
  std::vector<std::string> xrefs;  // names of referenced drawings
  std::vector<Ent> entities;
  std::vector<Block> blocks;
  bool vport = false;
};

// The entity header is a global reused for every entity, so it is cleared first; otherwise an
// extrusion set by one entity's fill would carry over to the next. fill has to run before the
// three write calls, which take the entity from the globals.
void emit(const Ent& e) {
  std::memset(&dwg_entity_header, 0, sizeof dwg_entity_header);
  dwg_entity_header.type = e.type;
  dwg_entity_header.layer = e.layer;
  dwg_entity_header.color = e.color;
  dwg_entity_header.linetype = -1;
  dwg_entity_header.paper = -1;
  dwg_default_entity(&dwg_entity);
  if (e.fill) e.fill(dwg_entity);
  writeentity1();
  writeentity2();
  emitentity();
}

// Sections go out one after another: header, entities, block definitions, block headers, layers,
// viewports, and terminatewrite() closes the file. The result is false when the file cannot be
// started, the version is refused or the closing step fails.
bool write(const std::string& path, const Drawing& d) {
  initad();
  if (!initializewrite(path.c_str(), 4096) || !setoutputversion(DWG_VERSION_AC1009)) return false;
  dwg_default_header(&dwg_header);
  writeheader();
  startentitywrite();
  for (const Ent& e : d.entities) emit(e);
  std::vector<Block> blocks = d.blocks;
  // A referenced drawing is written as a block whose only entity is a text "Xref " followed by the
  // name. The blocks are appended to a local copy, since d is const and its own blocks must keep
  // their numbers.
  for (const std::string& x : d.xrefs) {
    Block b{x, {{DWG_TEXT, 0, 256, [x](DWG_ENTITY& e) {
                  std::string s = "Xref " + x;
                  std::snprintf(e.text, sizeof e.text, "%s", s.c_str());
                  e.text_len = (int)s.size();
                  e.height = 1;
                }}}};
    blocks.push_back(b);
  }
  startblockdefwrite();
  for (size_t i = 0; i < blocks.size(); i++) {
    const Block& b = blocks[i];
    initializeblockdef((int)i);
    // Each definition is bracketed by a DWG_BLOCK and a DWG_ENDBLK entity. Capturing by reference
    // is enough here because emit calls fill before it returns.
    emit({DWG_BLOCK, 0, 256, [&](DWG_ENTITY& e) {
            std::memcpy(e.pt0, b.base, sizeof b.base);
            std::snprintf(e.text, sizeof e.text, "%s", b.name.c_str());
            e.text_len = (int)b.name.size();
          }});
    for (const Ent& e : b.entities) emit(e);
    emit({DWG_ENDBLK});
  }
  DWG_TABLE_ENTRY& t = dwg_table_entry;
  startblockheaderwrite();
  // Runs over the same list in the same order as the definitions, so that entry i of the table and
  // definition i are the same block.
  for (size_t i = 0; i < blocks.size(); i++) {
    // All the tables share this one global entry; clearing it keeps a flag or colour of the
    // previous entry out of the next.
    std::memset(&t, 0, sizeof t);
    std::snprintf(t.name, sizeof t.name, "%s", blocks[i].name.c_str());
    // Entries past the drawing's own blocks are the ones appended for references, and this flag is
    // what tells them apart.
    if (i >= d.blocks.size()) t.flag = DWG_ENTRY_XREF;
    writeblockheader();
  }
  startlayerwrite();
  for (const Layer& l : d.layers) {
    std::memset(&t, 0, sizeof t);
    std::snprintf(t.name, sizeof t.name, "%s", l.name);
    t.flag = l.flag;
    t.color = l.color;
    writelayer();
  }
  startvportwrite();
  // Without this entry the reader gives no view record, which is why the tests that leave vport
  // false count entities alone.
  if (d.vport) {
    std::memset(&t, 0, sizeof t);
    std::snprintf(t.name, sizeof t.name, "*ACTIVE");
    t.upper_right[0] = t.upper_right[1] = 1;
    t.center[0] = 2;
    t.center[1] = 3;
    t.direction[2] = 1;
    t.height = 10;
    t.aspect = 1.5;
    t.lens = 0;  // counts as 50
    writevport();
  }
  return terminatewrite() != 0;
}

// The coordinates are captured by value because the lambda runs in emit, long after these
// arguments are gone. The z values keep their defaults.
Ent dwg_reader_line(double x0, double y0, double x1, double y1, int layer = 0, int color = 256) {
  return {DWG_LINE, layer, color, [=](DWG_ENTITY& e) {
            e.pt0[0] = x0, e.pt0[1] = y0, e.pt1[0] = x1, e.pt1[1] = y1;
          }};
}

// The colour comes before the layer here, the reverse of dwg_reader_line: insert(0, 0, 0, 1, 4, 1)
// has colour 4 and layer 1. The block number is not checked, so a test can name a block that does
// not exist.
Ent insert(int block, double x, double y, double scale = 1, int color = 256, int layer = 0) {
  return {DWG_INSERT, layer, color, [=](DWG_ENTITY& e) {
            e.block = block;
            e.pt0[0] = x, e.pt0[1] = y;
            e.scale[0] = e.scale[1] = e.scale[2] = scale;
          }};
}

// ---- Reading records ----

struct Record {
  int code;
  int level;
  int colour;
  PWRF_DRAWING_ELEMENT d;
  PWRF_DRAWING_VIEW view;
  std::vector<std::array<double, 3>> points;
  std::vector<double> reals;
  std::string text;
};

class DwgTest : public ::testing::Test {
 protected:
  // The open drawing and the reader's position are global, so the reset on both sides keeps one
  // test's drawing from reaching the next.
  void SetUp() override { rdtest::reset(); }
  void TearDown() override { rdtest::reset(); }

  // Every record of one pass; the drawing is opened once.
  std::vector<Record> read(const Drawing& d) {
    // The file name is the same on every call. A second read() in a test overwrites the file
    // without opening it again and relies on the next pass taking up the new contents.
    std::string path = dir.file("d.dwg");
    EXPECT_TRUE(write(path, d));
    // A test that resets the reader between cases has to set opened to false as well, or the next
    // read() would pass over nothing open.
    if (!opened) {
      EXPECT_EQ(dwg_open(path.c_str()), 1);
    }
    opened = true;
    return pass();
  }
  std::vector<Record> pass() {
    std::vector<Record> out;
    PWRF_ELEMENT el;
    // The bound turns a reader that never reports PWRF_END into a wrong record count instead of a
    // hang. After PWRF_END, the next call to pass() starts from the first record again.
    for (int i = 0; i < 1000; i++) {
      dwg_graphic_read(&el, 0);
      if (el.code == PWRF_END) break;
      // The colour is held above the low eight bits of the symbology word: 0x0300 gives 3.
      Record r{el.code, level_word(&el), el.w[DGN_W_SYMBOLOGY] >> 8, {}, {}, {}, {}, {}};
      if (el.code == PWRF_DXF_VIEWPORT) pwrf_drawing_view_get(&el, &r.view);
      // A viewport record carries a view and no points, so it is kept away from the drawing
      // element decoder.
      if (el.code != PWRF_DXF_VIEWPORT && pwrf_drawing_get(&el, &r.d)) {
        // points of an inserted block go through the insert's transform when placed
        for (int k = 0; k < r.d.count; k++) {
          std::array<double, 3> p = {r.d.points[k][0], r.d.points[k][1], r.d.points[k][2]};
          // The transform belongs to the record just read and changes as reading goes on, so it
          // has to be applied here and not after the pass. It is null for the drawing's own
          // entities, whose points are already in place. With an identity matrix, offset 1, scale
          // 2 and origin 100, x = 0 becomes 100 + 2 * (0 - 1) = 98.
          if (const PWRF_XFORM* x = shared_cell_xform) {
            std::array<double, 3> q;
            for (int i = 0; i < 3; i++) {
              q[i] = x->origin[i];
              for (int j = 0; j < 3; j++)
                q[i] += x->scale * x->matrix[3 * i + j] * (p[j] - x->offset[j]);
            }
            p = q;
          }
          r.points.push_back(p);
        }
        // A null reals ends the loop at once, so a count without values copies nothing.
        for (int k = 0; k < r.d.real_count && r.d.reals; k++)
          r.reals.push_back(r.d.reals[k]);
        // Sub-kind 5 is text; its characters lie in the point storage right after the first three
        // points and end with a null.
        if (r.d.sub_kind == 5) r.text = (const char*)(r.d.points + 3);
      }
      out.push_back(r);
    }
    return out;
  }
  rdtest::ScratchDir dir;
  bool opened = false;
};

TEST_F(DwgTest, ViewRecordFirstThenEntitiesThenBlocksInReverseInsertOrder) {
  Drawing d;
  d.vport = true;
  d.blocks = {{"A", {dwg_reader_line(0, 0, 1, 0)}}, {"B", {dwg_reader_line(0, 0, 0, 1)}}};
  // The line stands between the two inserts in the file yet is expected ahead of both blocks,
  // because inserts are put aside until the drawing's own entities are done.
  d.entities = {insert(0, 10, 0), dwg_reader_line(5, 5, 6, 6), insert(1, 20, 0)};
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].code, PWRF_DXF_VIEWPORT);
  // centre (2, 3) on target 0 looking down, height 10, aspect 1.5, lens 0 (counts as 50)
  const PWRF_DRAWING_VIEW& v = r[0].view;
  EXPECT_NEAR(v.target_point[0], 2 * M, 1e-3);
  EXPECT_NEAR(v.target_point[1], 3 * M, 1e-3);
  // 1.5 * 10 * 1000000 * 50 / 35 is about 21428571, and the focal distance below scales the 1024
  // width by the same 50 / 35, about 1462.86.
  EXPECT_NEAR(v.eye_point[2], 1.5 * 10 * M * 50 / 35, 1);
  EXPECT_NEAR(v.up_vector[1], 1, 1e-9);
  EXPECT_NEAR(v.focal_distance, 1024.0 * 50 / 35, 1e-3);
  EXPECT_EQ(v.width, 1024);
  EXPECT_EQ(v.height, 768);
  EXPECT_DOUBLE_EQ(r[1].points[0][0], 5 * M);
  EXPECT_DOUBLE_EQ(r[2].points[0][0], 20 * M);  // B, inserted last, comes first
  EXPECT_DOUBLE_EQ(r[3].points[0][0], 10 * M);
}

TEST_F(DwgTest, SecondPassGivesTheSameRecords) {
  Drawing d;
  d.blocks = {{"A", {dwg_reader_line(0, 0, 1, 0), dwg_reader_line(0, 0, 0, 1)}}};
  d.entities = {insert(0, 1, 2, 2), dwg_reader_line(5, 5, 6, 6)};
  std::vector<Record> first = read(d);
  // No reset comes between the passes: reaching the end has to leave the reader ready to start
  // over, with the insert expanded again from scratch.
  std::vector<Record> second = pass();
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); i++) EXPECT_EQ(first[i].points, second[i].points);
}

TEST_F(DwgTest, PassLeftPartWayStartsAgainAfterReset) {
  Drawing d;
  d.blocks = {{"A", {dwg_reader_line(0, 0, 1, 0), dwg_reader_line(0, 0, 0, 1)}}};
  d.entities = {insert(0, 1, 2), dwg_reader_line(5, 5, 6, 6)};
  std::vector<Record> whole = read(d);
  ASSERT_EQ(whole.size(), 3u);
  PWRF_ELEMENT el;
  // The first read returns the drawing's own line and the second the first line of block A, which
  // leaves the block half read.
  dwg_graphic_read(&el, 0);
  dwg_graphic_read(&el, 0);  // inside the inserted block
  ASSERT_NE(shared_cell_xform, nullptr);
  // If the reset kept the transform, the drawing's own line, which comes first in the next pass,
  // would be moved by the insertion point (1, 2).
  dwg_graphic_reset(false);
  EXPECT_EQ(shared_cell_xform, nullptr);
  std::vector<Record> again = pass();
  ASSERT_EQ(again.size(), whole.size());
  for (size_t i = 0; i < whole.size(); i++) EXPECT_EQ(again[i].points, whole[i].points);
}

TEST_F(DwgTest, LayersDecideWhatIsSkippedAndTheColour) {
  Drawing d;
  d.layers = {{"0", 7, 0}, {"FROZEN", 3, DWG_ENTRY_FROZEN}, {"OFF", -4, 0}, {"GREEN", 3, 0}};
  d.entities = {dwg_reader_line(0, 0, 1, 1, 1),        // frozen: skipped
                dwg_reader_line(0, 0, 1, 2, 2),        // by layer on a layer that is off: skipped
                dwg_reader_line(0, 0, 1, 3, 2, 5),     // own colour on a layer that is off: kept
                dwg_reader_line(0, 0, 1, 4, 0, 0),     // by block outside a block: skipped
                dwg_reader_line(0, 0, 1, 6, 9),        // beyond the table: skipped
                dwg_reader_line(0, 0, 1, 7, 3),        // by layer: the layer's colour
                dwg_reader_line(0, 0, 1, 8, 67, 2)};   // beyond the table
  // Layer 67 would be level 3 modulo 64, the same as GREEN, and its line has a colour of its own;
  // it is skipped all the same, so the test for a known layer must use the full number.
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_DOUBLE_EQ(r[0].points[1][1], 3 * M);
  EXPECT_EQ(r[0].colour, 5);
  EXPECT_EQ(r[0].level, 2);
  EXPECT_DOUBLE_EQ(r[1].points[1][1], 7 * M);
  EXPECT_EQ(r[1].colour, 3);
  EXPECT_EQ(r[1].level, 3);
}

TEST_F(DwgTest, ByBlockTakesTheInsertColourAndLevelAndLayerZeroTheInsertLayer) {
  Drawing d;
  d.layers = {{"0", 7, 0}, {"RED", 1, 0}};
  // Both lines lie on layer 0 and differ in colour only: 0 takes the insert's colour 4, while 256
  // takes the colour of the layer the insert is on.
  d.blocks = {{"A", {dwg_reader_line(0, 0, 1, 0, 0, 0), dwg_reader_line(0, 0, 0, 1, 0, 256)}}};
  d.entities = {insert(0, 0, 0, 1, 4, 1)};
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].colour, 4);  // by block
  EXPECT_EQ(r[0].level, 1);
  EXPECT_EQ(r[1].colour, 1);  // by layer on layer 0: the INSERT's layer
  // an INSERT on a layer numbered past the 64 levels still lends its own layer's colour
  std::vector<std::string> names;
  // All names are in place before any c_str() is taken, because a growing vector would move the
  // strings and leave the Layer entries pointing at freed memory.
  for (int i = 1; i <= 66; i++) names.push_back("L" + std::to_string(i));
  d.layers = {{"0", 7, 0}};
  // 66 modulo 64 is 2, so layers 2 and 66 share a level. Giving only layer 66 colour 6 shows
  // whether the colour was looked up by layer number or by level.
  for (int i = 1; i <= 66; i++) d.layers.push_back({names[i - 1].c_str(), i == 66 ? 6 : 2, 0});
  d.entities = {insert(0, 0, 0, 1, 4, 66)};
  r = read(d);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].level, 2);   // levels are layer numbers modulo 64
  EXPECT_EQ(r[1].colour, 6);  // not layer 2's
}

// An insertion on a layer that is off places its block: what takes that layer's colour
// (by layer on layer 0, and by block when the insertion is by layer) is left out, entities
// of their own colour and those by layer on layers that are on are drawn. An insertion on
// a frozen layer adds nothing.
TEST_F(DwgTest, InsertOnALayerThatIsOffLeavesOutOnlyWhatTakesItsColour) {
  Drawing d;
  d.layers = {{"0", 7, 0}, {"WALLS", 3, 0}, {"RED", 1, 0}, {"OFF", -4, 0},
              {"FROZEN", 2, DWG_ENTRY_FROZEN}};
  // The x of the line's end tells the four apart: 1 is by layer on WALLS, 2 by layer on layer 0, 3
  // by block and 4 has colour 6 of its own.
  d.blocks = {{"B", {dwg_reader_line(0, 0, 1, 0, 1), dwg_reader_line(0, 0, 2, 0, 0),
                     dwg_reader_line(0, 0, 3, 0, 1, 0), dwg_reader_line(0, 0, 4, 0, 1, 6)}}};
  d.entities = {insert(0, 0, 0, 1, 5, 2), insert(0, 0, 10, 1, 256, 3),
                insert(0, 0, 20, 1, 5, 3), insert(0, 0, 30, 1, 5, 4)};
  std::vector<Record> r = read(d);
  // y of the insertion, x of each line's end, and its colour; the last insertion comes first
  const std::vector<std::array<int, 3>> want = {{20, 1, 3}, {20, 3, 5}, {20, 4, 6},
                                                {10, 1, 3}, {10, 4, 6}, {0, 1, 3},
                                                {0, 2, 1},  {0, 3, 5},  {0, 4, 6}};
  ASSERT_EQ(r.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(r[i].points[0][1], want[i][0] * M);
    EXPECT_DOUBLE_EQ(r[i].points[1][0], want[i][1] * M);
    EXPECT_EQ(r[i].colour, want[i][2]);
  }
}

TEST_F(DwgTest, ArrayInsertRepeatsTheBlockPerCell) {
  Drawing d;
  d.blocks = {{"A", {dwg_reader_line(0, 0, 1, 0)}}};
  d.blocks[0].base[0] = 1;
  d.entities = {{DWG_INSERT, 0, 256, [](DWG_ENTITY& e) {
                   e.block = 0;
                   e.pt0[0] = 100;
                   e.scale[0] = e.scale[1] = e.scale[2] = 2;
                   e.columns = 3;
                   e.rows = 2;
                   e.column_spacing = 10;
                   e.row_spacing = 20;
                 }}};
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), 6u);
  std::vector<std::array<double, 2>> starts;
  for (const Record& x : r) starts.push_back({x.points[0][0] / M, x.points[0][1] / M});
  // start (0,0) of the block, base 1: 100 + 2 * (0 - 1) = 98, cells 10 and 20 apart
  std::vector<std::array<double, 2>> want = {{98, 0}, {108, 0}, {118, 0},
                                             {98, 20}, {108, 20}, {118, 20}};
  // The spacing is not multiplied by the insert's scale of 2: neighbouring cells are 10 apart, not
  // 20. Columns advance fastest.
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_NEAR(starts[i][0], want[i][0], 1e-6) << i;
    EXPECT_NEAR(starts[i][1], want[i][1], 1e-6) << i;
  }
}

TEST_F(DwgTest, NestedInsertsComposeAndZeroScaleOrMissingBlocksAddNothing) {
  Drawing d;
  d.blocks = {{"INNER", {dwg_reader_line(0, 0, 1, 0)}}, {"OUTER", {insert(0, 1, 0, 2)}}};
  // The second insert has scale 0 and the third names block 7 of a table of two. Neither gives a
  // record, so the one line comes through OUTER.
  d.entities = {insert(1, 0, 0, 3), insert(0, 0, 0, 0), insert(7, 0, 0)};
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), 1u);
  // inner line (0,0)-(1,0) at scale 2 from x = 1, all at scale 3: (3,0)-(9,0)
  EXPECT_NEAR(r[0].points[0][0], 3 * M, 1);
  // The tolerance of 1 is one positional unit, a millionth of a drawing unit.
  EXPECT_NEAR(r[0].points[1][0], 9 * M, 1);
}

TEST_F(DwgTest, BlocksThatInsertThemselvesOrNestTooDeepAreRefused) {
  struct Case {
    const char* what;
    std::vector<Block> blocks;
    const char* message;
    size_t lines;  // lines the blocks place
  };
  // block i draws a line and inserts block i + 1: levels 1 to 16 are placed, as in DXF
  std::vector<Block> chain;
  // Only the first block is inserted by the drawing itself. C0 to C15 place their lines, and the
  // insert of C16 is the one reported; the last block inserts nothing, so the chain holds no loop.
  for (int i = 0; i < 20; i++) {
    chain.push_back({"C" + std::to_string(i), {dwg_reader_line(0, 0, 1, 0)}});
    if (i + 1 < 20) chain.back().entities.push_back(insert(i + 1, 1, 0));
  }
  const Case cases[] = {
      {"directly", {{"LOOP", {dwg_reader_line(0, 0, 1, 0), insert(0, 1, 0)}}}, "dwg block 0 inserts itself", 1},
      {"through another",
       {{"A", {insert(1, 0, 0)}}, {"B", {dwg_reader_line(0, 0, 1, 0), insert(0, 0, 0)}}},
       "dwg block 0 inserts itself", 1},
      {"too deep", chain, "dwg block 16 nested too deeply, skipped", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's drawing and messages, so that said() can match only what this
    // case reports.
    rdtest::reset();
    opened = false;
    Drawing d;
    d.blocks = c.blocks;
    d.entities = {insert(0, 0, 0), dwg_reader_line(9, 9, 9, 9)};
    std::vector<Record> r = read(d);
    EXPECT_TRUE(rdtest::said(c.message));
    // The extra record is the drawing's own line. A block that inserts itself still places its
    // line once, since only the inner insert is refused.
    ASSERT_EQ(r.size(), c.lines + 1);
    EXPECT_DOUBLE_EQ(r.front().points[0][0], 9 * M);  // the drawing's own line comes first
  }
}

// The copies along a direction without spacing all lie on the first: one is drawn. A zero
// scale across copies leaves no step to take: the insert is skipped.
TEST_F(DwgTest, ArrayInsertWithoutSpacingDrawsOneCopyAndWithAZeroScaleNone) {
  struct Case {
    const char* what;
    int columns, rows;
    double column_spacing, row_spacing, x_scale, y_scale;
    size_t lines;
  };
  // Only a direction with more than one copy matters. Three columns at spacing 0 and two rows at
  // spacing 5 give two lines, while a zero row spacing with a single row changes nothing.
  const Case cases[] = {
      {"zero column spacing", 3, 1, 0, 5, 1, 1, 1},
      {"zero row spacing", 1, 2, 5, 0, 1, 1, 1},
      {"zero column spacing, rows spaced", 3, 2, 0, 5, 1, 1, 2},
      {"zero x scale across columns", 3, 1, 5, 5, 0, 1, 0},
      {"zero y scale across rows", 1, 2, 5, 5, 1, 0, 0},
      {"zero spacing in a direction not repeated", 3, 1, 5, 0, 1, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    opened = false;
    Drawing d;
    d.blocks = {{"A", {dwg_reader_line(0, 0, 1, 0)}}};
    d.entities = {{DWG_INSERT, 0, 256, [c](DWG_ENTITY& e) {
                     e.block = 0;
                     e.scale[0] = c.x_scale;
                     e.scale[1] = c.y_scale;
                     e.scale[2] = 1;
                     e.columns = c.columns;
                     e.rows = c.rows;
                     e.column_spacing = c.column_spacing;
                     e.row_spacing = c.row_spacing;
                   }},
                  dwg_reader_line(9, 9, 9, 9)};
    std::vector<Record> r = read(d);
    // The line at (9, 9) follows the insert in the file, so counting it also shows that reading
    // goes on after a skipped insert.
    EXPECT_EQ(r.size(), c.lines + 1);
    EXPECT_EQ(rdtest::said("dwg array insert of block 0 has a zero scale, skipped"),
              c.lines == 0);
  }
}

// The pointer is captured, not the characters, so the argument has to live until the drawing is
// written; string literals do. One byte more than the length is copied to bring the terminating
// null along.
Ent text(const char* chars) {
  return {DWG_TEXT, 0, 256, [=](DWG_ENTITY& e) {
            e.text_len = (int)std::strlen(chars);
            std::memcpy(e.text, chars, (size_t)e.text_len + 1);
            e.height = 1;
          }};
}

TEST_F(DwgTest, EntityConversions) {
  Drawing d;
  d.entities = {
      {DWG_ARC, 0, 256, [](DWG_ENTITY& e) {
         e.radius = 2;
         // The end lies below the start, so a turn is added: 10 + 360 - 350 gives a sweep of 20
         // degrees.
         e.start_angle = 350 * kDwgReaderPi / 180;
         e.end_angle = 10 * kDwgReaderPi / 180;
       }},
      {DWG_ARC, 0, 256, [](DWG_ENTITY& e) {  // the end more than a turn below the start
         e.radius = 2;
         e.start_angle = 10 * kDwgReaderPi / 180;
         // One added turn is not enough here: -400 + 360 is still below 10. Two turns give 320,
         // and the sweep is 320 - 10 = 310 degrees.
         e.end_angle = -400 * kDwgReaderPi / 180;
       }},
      {DWG_TEXT, 0, 256, [](DWG_ENTITY& e) {
         // The record's first value is the width, 0.8 * 2.5 = 2 drawing units, and the second is
         // the height, 2.5.
         e.height = 2.5;
         e.width_factor = 0.8;
         std::strcpy(e.text, "AB");
         e.text_len = 2;
       }},
      text("$qzxlight x"),
      text("$qzxcontrol x"),
      text("$qzxrotate x"),
      text("$QZXLIGHT x"),
  };
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].d.sub_kind, 3);
  ASSERT_EQ(r[0].reals.size(), 3u);
  EXPECT_NEAR(r[0].reals[0], 2 * M, 1e-3);
  EXPECT_NEAR(r[0].reals[2], 20 * kDwgReaderPi / 180, 1e-6);
  ASSERT_EQ(r[1].reals.size(), 3u);
  EXPECT_NEAR(r[1].reals[2], 310 * kDwgReaderPi / 180, 1e-6);
  // Takes out the second arc, already checked, so the text is at index 1 and the four "$" texts
  // follow from index 2.
  r.erase(r.begin() + 1);
  EXPECT_EQ(r[1].text, "AB");
  ASSERT_EQ(r[1].reals.size(), 2u);
  EXPECT_NEAR(r[1].reals[0], 2000000, 1e-3);
  EXPECT_NEAR(r[1].reals[1], 2500000, 1e-3);
  EXPECT_EQ(r[2].code, PWRF_DXF_LIGHT_CMD);
  EXPECT_EQ(r[3].code, PWRF_DXF_CONTROL_CMD);
  EXPECT_EQ(r[4].code, PWRF_DXF_VIEW_CMD);
  // The prefixes are matched with their letter case: in capitals the text stays an ordinary
  // drawing record.
  EXPECT_EQ(r[5].code, PWRF_DRAWING_KIND);
}

// The flag values used below are 8 for a fitted point, 16 for a spline frame point, 32 for a 3-D
// polyline vertex, 64 for a mesh vertex and 128 for a polyface one.
Ent vertex(double x, double y, double bulge = 0, int flag = 0) {
  return {DWG_VERTEX, 0, 256, [=](DWG_ENTITY& e) {
            e.pt0[0] = x, e.pt0[1] = y, e.bulge = bulge, e.vertex_flag = flag;
          }};
}
// Flag 4 marks a spline fit, 8 a 3-D polyline, 16 a mesh, 1 and 32 its closing in either
// direction, and 64 a polyface. m and n are the mesh size, or the vertex and face counts of a
// polyface. The vertices follow as separate entities up to a DWG_SEQEND.
Ent polyline(int flag, int m = 0, int n = 0) {
  return {DWG_POLYLINE, 0, 256, [=](DWG_ENTITY& e) {
            e.poly_flag = flag, e.m_count = m, e.n_count = n;
          }};
}

TEST_F(DwgTest, PolylinesBulgesSplineFramesAndShortOnes) {
  Drawing d;
  // negative bulges only: arcs
  d.entities = {polyline(0), vertex(0, 0, -0.5), vertex(1, 0), vertex(2, 1), {DWG_SEQEND}};
  // a spline frame point dropped, the fitted vertices kept
  d.entities.insert(d.entities.end(), {polyline(4), vertex(0, 0, 0, 16), vertex(1, 0, 0, 8),
                                       vertex(2, 0, 0, 8), {DWG_SEQEND}});
  // one vertex: no record, and reading goes on
  d.entities.insert(d.entities.end(), {polyline(0), vertex(0, 0), {DWG_SEQEND}, dwg_reader_line(0, 0, 1, 1)});
  // 150 vertices with bulges: no arcs (outgrows the value buffer)
  d.entities.push_back(polyline(0));
  for (int i = 0; i < 150; i++) d.entities.push_back(vertex(i, 0, 0.25));
  d.entities.push_back({DWG_SEQEND});
  std::vector<Record> r = read(d);
  // Four polylines and a LINE were written; the polyline with one vertex is the one that leaves no
  // record.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].d.sub_kind, 3);
  EXPECT_EQ(r[0].d.real_count, 1);
  EXPECT_EQ(r[1].d.sub_kind, 2);
  EXPECT_EQ(r[1].points.size(), 2u);
  EXPECT_EQ(r[2].points.size(), 2u);  // the LINE
  // The long polyline keeps all its vertices but becomes straight segments, sub-kind 2, instead of
  // the arcs of sub-kind 3.
  EXPECT_EQ(r[3].d.sub_kind, 2);
  EXPECT_EQ(r[3].points.size(), 150u);
}

// A 2-D polyline lies at its elevation (the z of the polyline's own point) in its object
// coordinate system, whatever z its vertices carry; a 3-D polyline's vertices keep theirs.
TEST_F(DwgTest, TwoDPolylinesLieAtTheirElevation) {
  auto at = [](double x, double y, double z, int flag = 0) {
    return Ent{DWG_VERTEX, 0, 256, [=](DWG_ENTITY& e) {
                 e.pt0[0] = x, e.pt0[1] = y, e.pt0[2] = z, e.vertex_flag = flag;
               }};
  };
  // The extrusion belongs to the entity header, so this fill writes to the global directly; emit
  // has cleared it beforehand and writes it out afterwards.
  auto raised = [](int flag, double z, bool down) {
    return Ent{DWG_POLYLINE, 0, 256, [=](DWG_ENTITY& e) {
                 e.poly_flag = flag, e.pt0[2] = z;
                 if (down) {
                   dwg_entity_header.has_extrusion = 1;
                   dwg_entity_header.extrusion[0] = dwg_entity_header.extrusion[1] = 0;
                   dwg_entity_header.extrusion[2] = -1;
                 }
               }};
  };
  Drawing d;
  d.entities = {raised(0, 5, false), at(1, 0, 0), at(2, 3, 7), {DWG_SEQEND},
                raised(0, 5, true), at(1, 0, 0), at(2, 3, 7), {DWG_SEQEND},
                raised(8, 5, false), at(1, 0, 1, 32), at(2, 3, 7, 32), {DWG_SEQEND}};
  // With the extrusion pointing down, the object's x axis is (-1, 0, 0) and its y axis stays (0,
  // 1, 0), so (1, 0) at elevation 5 becomes (-1, 0, -5). The third polyline has flag 8 and keeps
  // its vertices' z of 1 and 7, ignoring the 5.
  const std::vector<std::vector<std::array<double, 3>>> want = {
      {{1, 0, 5}, {2, 3, 5}}, {{-1, 0, -5}, {-2, 3, -5}}, {{1, 0, 1}, {2, 3, 7}}};
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(r[i].points.size(), want[i].size());
    for (size_t k = 0; k < want[i].size(); k++)
      for (int j = 0; j < 3; j++) EXPECT_NEAR(r[i].points[k][j], want[i][k][j] * M, 1) << k;
  }
}

TEST_F(DwgTest, MeshClosedBothWaysAndPolyfaceFaces) {
  Drawing d;
  // Closing adds one row and one column, so a mesh of 3 by 4 comes out as 4 by 5, 20 points.
  d.entities = {polyline(16 | 1 | 32, 3, 4)};
  for (int i = 0; i < 12; i++) d.entities.push_back(vertex(i / 4, i % 4, 0, 64));
  d.entities.push_back({DWG_SEQEND});
  d.entities.push_back(polyline(64, 3, 1));
  for (int i = 0; i < 3; i++) d.entities.push_back(vertex(i, i * i, 0, 64 | 128));
  // Flag 128 without 64 makes this vertex a face and not a position. Its indices count from 1, and
  // the sign of -2 marks an edge, not a different vertex, so 2 is expected back; the unused fourth
  // corner reads 0.
  d.entities.push_back({DWG_VERTEX, 0, 256, [](DWG_ENTITY& e) {
                          e.vertex_flag = 128;
                          e.face_count = 3;
                          e.face[0] = 1, e.face[1] = -2, e.face[2] = 3;
                        }});
  d.entities.push_back({DWG_SEQEND});
  std::vector<Record> r = read(d);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].d.sub_kind, 4);
  EXPECT_EQ(r[0].d.mesh_rows, 4);
  EXPECT_EQ(r[0].d.mesh_columns, 5);
  EXPECT_EQ(r[0].points.size(), 20u);
  EXPECT_EQ(r[1].d.sub_kind, 1);
  ASSERT_EQ(r[1].d.face_count, 1);
  EXPECT_EQ(r[1].d.faces[0][1], 2);
  EXPECT_EQ(r[1].d.faces[0][3], 0);
}

TEST_F(DwgTest, LaterReleasesAreRefusedNamingTheRelease) {
  std::string path = std::string(ORVANTA_TESTDATA) + "/dwg/libredwg/example_r14.dwg";
  if (!std::filesystem::is_regular_file(path)) GTEST_SKIP() << "sample " << path << " is missing";
  EXPECT_EQ(dwg_open(path.c_str()), 0);
  EXPECT_TRUE(rdtest::said("is not dwg format"));
  EXPECT_TRUE(rdtest::said("AC1014"));
  PWRF_ELEMENT el;
  // After a refused open there is no drawing, so the first read ends at once with a message of its
  // own.
  dwg_graphic_read(&el, 0);
  EXPECT_EQ(el.code, PWRF_END);
  EXPECT_TRUE(rdtest::said("dwg file not specified"));
}

TEST_F(DwgTest, DwgNamesOpenInAnyLetterCase) {
  Drawing d;
  d.entities = {dwg_reader_line(0, 0, 1, 1)};
  std::string path = dir.file("PLAN.DWG");
  ASSERT_TRUE(write(path, d));
  PWRF_FILE* f = nullptr;
  ASSERT_NE(pwrf_open(&f, path.c_str()), nullptr);
  // The flag shows that the capital extension led pwrf_open to the DWG reader.
  EXPECT_EQ(pwrf_converting_dwg, 1);
}

// ---- External references ----

class DwgXrefTest : public DwgTest {
 protected:
  void SetUp() override {
    DwgTest::SetUp();
    // The old value is copied into a string before TEMP is replaced, and had_temp tells an unset
    // variable from an empty one.
    const char* t = plat_getenv("TEMP");
    saved_temp = t ? t : "";
    had_temp = t != nullptr;
    plat_putenv(("TEMP=" + temp.path()).c_str());
  }
  void TearDown() override {
    // The reset comes first because it removes a merged drawing that is still in the temporary
    // directory; only then does TEMP go back.
    DwgTest::TearDown();
    if (had_temp)
      plat_putenv(("TEMP=" + saved_temp).c_str());
    else
      plat_putenv("TEMP=");
  }
  // The x coordinates of the starts of the lines one pass places, sorted.
  std::vector<double> starts(const std::string& path) {
    EXPECT_EQ(dwg_open(path.c_str()), 1);
    std::vector<double> xs;
    for (const Record& r : pass()) xs.push_back(r.points[0][0] / M);
    // Sorted because merging decides the order of the records, and these tests check only which
    // lines are present.
    std::sort(xs.begin(), xs.end());
    return xs;
  }
  // Files left in the temporary directory.
  size_t temp_files() {
    // The -A makes files whose names start with a dot count too.
    std::string cmd = "ls -A " + temp.path() + " | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    size_t n = 0;
    if (p) {
      if (std::fscanf(p, "%zu", &n) != 1) n = 0;
      pclose(p);
    }
    return n;
  }
  rdtest::ScratchDir temp;
  std::string saved_temp;
  bool had_temp = false;
};

TEST_F(DwgXrefTest, ChainIsMergedOnceWithLayersByName) {
  Drawing a, b, c;
  a.layers = {{"0", 7, 0}, {"WALLS", 1, 0}};
  a.entities = {dwg_reader_line(1, 0, 2, 0, 1)};
  a.xrefs = {"b", "B"};  // named twice, in two cases: merged once
  // WALLS is layer 2 here but layer 1 in the host, with another colour, so b's layer numbers must
  // be translated by name. Its line on layer 2 comes out with the host's colour 1, not 5.
  b.layers = {{"0", 7, 0}, {"DOORS", 2, 0}, {"WALLS", 5, 0}};
  b.entities = {dwg_reader_line(2, 0, 3, 0, 2), dwg_reader_line(3, 0, 4, 0, 1)};
  b.xrefs = {"c"};
  c.entities = {dwg_reader_line(4, 0, 5, 0)};
  ASSERT_TRUE(write(dir.file("c.dwg"), c));
  ASSERT_TRUE(write(dir.file("b.dwg"), b));
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  std::vector<Record> r;
  ASSERT_EQ(dwg_open(dir.file("a.dwg").c_str()), 1);
  r = pass();
  ASSERT_EQ(r.size(), 4u);
  // Sorting by start x puts the host's line first, then the two of b, then that of c.
  std::sort(r.begin(), r.end(),
            [](const Record& x, const Record& y) { return x.points[0][0] < y.points[0][0]; });
  EXPECT_EQ(r[0].colour, 1);  // WALLS of the host
  EXPECT_EQ(r[1].colour, 1);  // b's WALLS lands on the host's WALLS
  EXPECT_EQ(r[2].colour, 2);  // DOORS, added
  EXPECT_DOUBLE_EQ(r[3].points[0][0], 4 * M);
  EXPECT_EQ(temp_files(), 1u);  // the merged drawing; the intermediate one is gone
  rdtest::reset();
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(DwgXrefTest, CycleIsReportedAndNotFollowed) {
  Drawing a, b;
  a.entities = {dwg_reader_line(1, 0, 2, 0)};
  a.xrefs = {"b"};
  b.entities = {dwg_reader_line(2, 0, 3, 0)};
  b.xrefs = {"a"};
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  ASSERT_TRUE(write(dir.file("b.dwg"), b));
  // Each line appears once: b's reference back to a adds no second copy of the line at 1.
  EXPECT_EQ(starts(dir.file("a.dwg")), (std::vector<double>{1, 2}));
  EXPECT_TRUE(rdtest::said("reference cycle not followed"));
}

TEST_F(DwgXrefTest, MissingOrUnreadableReferencesAreLeftOut) {
  Drawing a;
  a.entities = {dwg_reader_line(1, 0, 2, 0)};
  // The first names no file and the second a file that is no drawing; each gets its own message,
  // and neither stops the host from opening.
  a.xrefs = {"absent", "junk"};
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  FILE* f = std::fopen(dir.file("junk.dwg").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a drawing", f);
  std::fclose(f);
  EXPECT_EQ(starts(dir.file("a.dwg")), (std::vector<double>{1}));
  EXPECT_TRUE(rdtest::said("Cannot resolve xRef file <absent>"));
  EXPECT_TRUE(rdtest::said("is not a valid dwg file"));
  EXPECT_EQ(temp_files(), 0u);  // read directly
}

// A reference naming a pipe (whose open would wait for a writer without end) or a
// directory names no drawing: left out, and the drawing is read directly.
TEST_F(DwgXrefTest, ReferencesToWhatIsNoRegularFileAreLeftOut) {
  ASSERT_EQ(mkfifo(dir.file("pipe.dwg").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("folder.dwg").c_str(), 0700), 0);
  Drawing a;
  a.entities = {dwg_reader_line(1, 0, 2, 0)};
  // The pipe is named once by full path with its extension and once by bare name, so both ways of
  // finding a file are covered.
  a.xrefs = {dir.file("pipe.dwg"), "pipe", "folder"};
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  EXPECT_EQ(starts(dir.file("a.dwg")), (std::vector<double>{1}));
  EXPECT_TRUE(rdtest::said("Cannot resolve xRef file <" + dir.file("pipe.dwg") + ">"));
  EXPECT_TRUE(rdtest::said("Cannot resolve xRef file <pipe>"));
  EXPECT_TRUE(rdtest::said("Cannot resolve xRef file <folder>"));
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(DwgXrefTest, BlocksOfBothDrawingsKeepTheirOwnDefinitions) {
  Drawing a, b;
  a.blocks = {{"DOOR", {dwg_reader_line(0, 0, 1, 0)}}};
  a.entities = {insert(0, 10, 0)};
  a.xrefs = {"b"};
  b.blocks = {{"DOOR", {dwg_reader_line(0, 0, 0, 1)}}, {"*U1", {dwg_reader_line(0, 0, 2, 0)}}};
  // These are b's own block numbers. The host has a block 0 as well, so merging has to renumber
  // b's inserts along with its blocks.
  b.entities = {insert(0, 20, 0), insert(1, 30, 0)};
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  ASSERT_TRUE(write(dir.file("b.dwg"), b));
  ASSERT_EQ(dwg_open(dir.file("a.dwg").c_str()), 1);
  std::vector<Record> r = pass();
  ASSERT_EQ(r.size(), 3u);
  std::sort(r.begin(), r.end(),
            [](const Record& x, const Record& y) { return x.points[0][0] < y.points[0][0]; });
  EXPECT_DOUBLE_EQ(r[0].points[1][0], 11 * M);  // the host's DOOR
  // b's door is vertical and the host's horizontal, so an end at y = 1 shows that this insert did
  // not pick up the host's definition.
  EXPECT_DOUBLE_EQ(r[1].points[1][1], 1 * M);   // b's DOOR, now DOORX
  EXPECT_DOUBLE_EQ(r[2].points[1][0], 32 * M);  // b's anonymous block
}

TEST_F(DwgXrefTest, NumbersBeyondTheSecondDrawingsTablesNameNothingAfterTheMerge) {
  Drawing a, b;
  a.layers = {{"0", 7, 0}, {"A1", 1, 0}, {"A2", 2, 0}, {"A3", 3, 0}};
  a.blocks = {{"HOST", {dwg_reader_line(0, 0, 1, 0)}}};
  a.entities = {dwg_reader_line(1, 0, 2, 0)};
  a.xrefs = {"b"};
  // layer 2 and block 3 are beyond b's tables (though not beyond the merged ones)
  b.entities = {dwg_reader_line(2, 0, 3, 0), dwg_reader_line(3, 0, 4, 0, 2), insert(3, 50, 0)};
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  ASSERT_TRUE(write(dir.file("b.dwg"), b));
  // b has layer 0 only and no blocks of its own. If its numbers were carried over as they are,
  // layer 2 would become the host's A2 and a line would appear at 3.
  EXPECT_EQ(starts(dir.file("a.dwg")), (std::vector<double>{1, 2}));
}

// a.dwg naming b.dwg, in dir.
void write_pair(const rdtest::ScratchDir& dir) {
  Drawing a, b;
  a.entities = {dwg_reader_line(1, 0, 2, 0)};
  a.xrefs = {"b"};
  b.entities = {dwg_reader_line(2, 0, 3, 0)};
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  ASSERT_TRUE(write(dir.file("b.dwg"), b));
}

// Runs pwrfdump on path with standard error to a file; its exit status, -1 when it did
// not end normally.
int run_pwrfdump(const std::string& path, const std::string& errors) {
  pid_t child = fork();
  // The child leaves through _exit on failure, so it neither runs the exit handlers inherited from
  // the test process nor flushes its buffers a second time. 126 and 127 stay apart from the 0 and
  // 1 the tests expect of the program.
  if (child == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(errors.c_str(), "w", stderr))
      _exit(126);
    execl(PWRFDUMP, PWRFDUMP, path.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file that cannot be opened gives an empty string. c is an int so that EOF stays distinct from
// every byte.
std::string dwg_reader_slurp(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    for (int c; (c = std::fgetc(f)) != EOF;) text += (char)c;
    std::fclose(f);
  }
  return text;
}

TEST_F(DwgXrefTest, MergedDrawingIsGoneWhenTheProcessEndsWithoutAReset) {
  write_pair(dir);
  if (HasFatalFailure()) return;
  const std::string a = dir.file("a.dwg");
  // read through the reader's calls, then the process ends: normally, or killed
  EXPECT_EXIT(
      {
        PWRF_FILE* f = nullptr;
        if (!pwrf_open(&f, a.c_str()) || temp_files() != 1) _exit(2);
        pwrf_load_geometry(f);
        pwrf_load_geometry(f);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Counted in the parent once the child has ended. The child leaves with 2 if the merged file was
  // never there, so a count of 0 cannot come from a merge that did not happen.
  EXPECT_EQ(temp_files(), 0u);
  // _exit runs no exit handlers, so here the file's removal rests on plat_remove_temporaries
  // alone.
  EXPECT_EXIT(
      {
        if (dwg_open(a.c_str()) != 1 || temp_files() != 1) _exit(2);
        plat_remove_temporaries();  // what a killed render does on its way out
        _exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(temp_files(), 0u);
  // and pwrfdump, which ends without resetting the reader
  const std::string errors = dir.file("errors.txt");
  EXPECT_EQ(run_pwrfdump(a, errors), 0) << dwg_reader_slurp(errors);
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(DwgXrefTest, MergeIntoAMissingTemporaryDirectoryFailsTheOpen) {
  write_pair(dir);
  if (HasFatalFailure()) return;
  // The path lies inside the scratch directory but is never created, so the merged drawing has
  // nowhere to go. The open must then fail rather than give the host without its reference.
  plat_putenv(("TEMP=" + temp.file("absent")).c_str());
  const std::string a = dir.file("a.dwg");
  EXPECT_EQ(dwg_open(a.c_str()), 0);
  EXPECT_TRUE(rdtest::said("failed to merge <" + a + ">"));
  const std::string errors = dir.file("errors.txt");
  // The program is started from this process and so meets the same missing directory; it has to
  // report the failure through its exit status as well.
  EXPECT_EQ(run_pwrfdump(a, errors), 1);
  EXPECT_NE(dwg_reader_slurp(errors).find("failed to merge <" + a + ">"), std::string::npos) << dwg_reader_slurp(errors);
  EXPECT_EQ(temp_files(), 0u);
}

TEST_F(DwgXrefTest, TwoProcessesMergeIntoDifferentFiles) {
  Drawing a, b;
  a.entities = {dwg_reader_line(1, 0, 2, 0)};
  a.xrefs = {"b"};
  b.entities = {dwg_reader_line(2, 0, 3, 0)};
  ASSERT_TRUE(write(dir.file("a.dwg"), a));
  ASSERT_TRUE(write(dir.file("b.dwg"), b));
  char first[1024], second[1024];
  // The parent's merged file exists before the fork, so the child merges the same drawing while
  // that name is taken.
  ASSERT_EQ(create_tempdwg(first, sizeof first, dir.file("a.dwg").c_str()), 1);
  pid_t child = fork();
  if (child == 0) {
    char out[1024];
    int ok = create_tempdwg(out, sizeof out, dir.file("a.dwg").c_str());
    // The child's memory is its own after the fork, so it hands the name it chose back through a
    // file.
    FILE* f = std::fopen((temp.path() + "/child_name").c_str(), "w");
    if (f) {
      std::fputs(out, f);
      std::fclose(f);
    }
    // Ends the child without the parent's exit handlers or the rest of the test run; the status
    // carries whether its merge worked.
    _exit(ok == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  FILE* f = std::fopen((temp.path() + "/child_name").c_str(), "r");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(std::fgets(second, sizeof second, f), nullptr);
  std::fclose(f);
  // Both processes started from the same state and the same drawing, so the names differ only if
  // something particular to the process or the file enters them.
  EXPECT_NE(std::string(first), std::string(second));
  EXPECT_NE(std::string(first).find(temp.path()), std::string::npos);
  dwg_forget_merged();
}

}  // namespace
