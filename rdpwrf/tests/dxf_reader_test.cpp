// DXF drawings read as master design files: small drawings written by the tests go
// through both passes and reach the placement functions with the values the entities
// give, in positional units (1,000,000 per drawing unit); sections, tables, layers,
// viewports and block insertions behave as the reader promises, and damaged or hostile
// drawings end with a message, never a hang or a read past a buffer.
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"

// The capture functions take the placement functions' whole argument lists.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

const double kDxfReaderPi = 3.14159265358979323846;
const double DxfReaderM = 1000000.0;  // positional units per drawing unit

// ---- Writing drawings ----

struct G {
  // The code takes the first line of a group and the value the second; nothing checks that the
  // value suits the code, so tests can write wrong groups on purpose.
  int code;
  std::string value;
};

// Two lines per group, each ended by a newline: {{0, "LINE"}, {8, "0"}} gives 0, LINE, 8, 0 on
// four lines. The helpers further down that take a finished drawing apart again count on this
// strict pairing.
std::string groups(std::initializer_list<G> list) {
  std::string s;
  for (const G& g : list) s += std::to_string(g.code) + "\n" + g.value + "\n";
  return s;
}

// Ten significant digits without trailing zeros, so 0.5 becomes "0.5" and 10 becomes "10". The
// decimal sign follows the current locale, so drawings have to be built before a test changes
// LC_NUMERIC.
std::string num(double v) {
  char b[40];
  // The longest result of this format has 17 characters, sign and three-digit exponent included,
  // so 40 bytes cannot overflow.
  std::snprintf(b, sizeof b, "%.10g", v);
  return b;
}

// The body has to be whole groups ending in a newline, or the closing ENDSEC would be read as part
// of the last value.
std::string section(const std::string& name, const std::string& body) {
  return groups({{0, "SECTION"}, {2, name}}) + body + groups({{0, "ENDSEC"}});
}

// Each layer is given as name, colour, flags, while the entry is written with the flags (70)
// before the colour (62). {"ICE", "2", "1"} is thus a layer of colour 2 with flag 1, frozen. The
// order of the layers matters, because the reader takes levels from it: the first is level 1.
std::string layer_table(std::initializer_list<std::array<std::string, 3>> layers) {
  std::string s = groups({{0, "TABLE"}, {2, "LAYER"}, {70, std::to_string(layers.size())}});
  for (const auto& l : layers)
    s += groups({{0, "LAYER"}, {2, l[0]}, {70, l[2]}, {62, l[1]}, {6, "CONTINUOUS"}});
  return s + groups({{0, "ENDTAB"}});
}

// The HEADER section is always written first, so the file starts with the SECTION marker without
// which it would not open. Tables and blocks go ahead of the entities that refer to them, and
// their sections are left out altogether when the text is empty.
std::string drawing(const std::string& entities, const std::string& tables = "",
                    const std::string& blocks = "") {
  std::string s = section("HEADER", groups({{9, "$ACADVER"}, {1, "AC1009"}}));
  if (!tables.empty()) s += section("TABLES", tables);
  if (!blocks.empty()) s += section("BLOCKS", blocks);
  return s + section("ENTITIES", entities) + groups({{0, "EOF"}});
}

// The three codes of a DXF point lie ten apart: first = 10 writes 10, 20 and 30, and first = 210
// writes an extrusion direction as 210, 220 and 230.
std::string xyz(int first, double x, double y, double z) {
  return groups({{first, num(x)}, {first + 10, num(y)}, {first + 20, num(z)}});
}

// The extra groups come after both points and before the next 0 group, so they still belong to
// this line: colour (62), thickness (39) or extrusion (210 to 230).
std::string dxf_reader_line(std::array<double, 3> a, std::array<double, 3> b, const std::string& extra = "",
                 const std::string& layer = "0") {
  return groups({{0, "LINE"}, {8, layer}}) + xyz(10, a[0], a[1], a[2]) +
         xyz(11, b[0], b[1], b[2]) + extra;
}

// The base point is the point of the block that lands on the insertion point. With base (1,1,0), a
// line ending at (2,1,0) and an insertion at the origin, the line ends at (1,0,0).
std::string block(const std::string& name, std::array<double, 3> base,
                  const std::string& entities) {
  return groups({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}}) + xyz(10, base[0], base[1], base[2]) +
         groups({{3, name}}) + entities + groups({{0, "ENDBLK"}, {8, "0"}});
}

// The insertion is on layer 0; tests that need it on another layer write its groups themselves.
// The extra groups hold scales (41 to 43), rotation (50), column and row counts (70, 71) and their
// spacings (44, 45).
std::string insert(const std::string& name, std::array<double, 3> at,
                   const std::string& extra = "") {
  return groups({{0, "INSERT"}, {8, "0"}, {2, name}}) + xyz(10, at[0], at[1], at[2]) + extra;
}

// The extra groups give the vertex its bulge (42) or its flags (70).
std::string dxf_reader_vertex(double x, double y, double z, const std::string& extra = "") {
  return groups({{0, "VERTEX"}, {8, "0"}}) + xyz(10, x, y, z) + extra;
}

// The extra groups have to stand before the vertices: after them they would belong to the last
// VERTEX and not to the polyline. This is where thickness, extrusion, mesh sizes and the elevation
// point go. The flags are sums of bits, such as 1 closed, 8 3-D, 16 mesh and 64 polyface.
std::string polyline(int flags, const std::string& vertices, const std::string& extra = "") {
  return groups({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, std::to_string(flags)}}) + extra +
         vertices + groups({{0, "SEQEND"}, {8, "0"}});
}

// The angle (50) and extrusion go in the extra groups; without them the text runs along x in the
// plane of the drawing.
std::string text(const std::string& chars, std::array<double, 3> at, double height,
                 const std::string& extra = "", const std::string& layer = "0") {
  return groups({{0, "TEXT"}, {8, layer}}) + xyz(10, at[0], at[1], at[2]) +
         groups({{40, num(height)}, {1, chars}}) + extra;
}

// ---- Capturing placements ----

struct Placed {
  // Names the receiver that was called, and with it how pts and vals below are to be read.
  std::string kind;
  int level = 0, color = 0;
  // For a facet the corners are followed by as many normals; for a text these are the origin, the
  // x axis and the y axis; otherwise they are the points or poles in the order received.
  std::vector<std::array<double, 3>> pts;
  // The closure of a shape, u and v pairs of a facet, width and height of a text, orders, pole
  // counts and solid flag of a bsurf, or the 13 + 13 values of a proj_arc. Empty for the other
  // kinds.
  std::vector<double> vals;
  // codes is filled for a cshape, one letter per point; chars is filled for a text.
  std::string codes, chars;
};

// The receivers are free functions with no test object to write to, so they share this list. It
// grows with each drawing read: a test that reads several has to clear it in between.
std::vector<Placed> placed;

// The lines placed, in order: x of each one's end and its colour.
void expect_line_ends_and_colours(const std::vector<std::pair<double, int>>& want) {
  // A failed ASSERT here leaves this helper but not the test that called it; the check keeps the
  // loop below from indexing past the shorter list.
  ASSERT_EQ(placed.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(i);
    // Exact comparison holds even where real is a float: the ends used are whole drawing units up
    // to 8, and 8,000,000 is below 2^24, so every product is represented exactly.
    EXPECT_EQ(placed[i].pts[1][0], want[i].first * DxfReaderM);
    EXPECT_EQ(placed[i].color, want[i].second);
  }
}
// Number of placements after which dxf_record asks the library to halt; 0 means no halt. Tests
// that set it put it back before they read again.
size_t dxf_halt_after = 0;

// The reference stays good only until the next record, which may move the vector's contents, so
// each receiver fills its entry before it returns.
Placed& dxf_record(const char* kind, int level, int color) {
  placed.push_back({});
  placed.back().kind = kind;
  placed.back().level = level;
  placed.back().color = color;
  // The entry is already in the list when the halt is asked for, so a limit of 1 leaves exactly
  // one placement. Comparing for equality asks once and not again for later ones.
  if (dxf_halt_after && placed.size() == dxf_halt_after) pwrf_halt();
  return placed.back();
}

// Copies the values out as doubles whatever type real is, so the tests can look at them after the
// call that passed the array has returned.
void add(Placed& p, int n, const pwrf_point* pts) {
  for (int i = 0; i < n; i++) p.pts.push_back({pts[i][0], pts[i][1], pts[i][2]});
}
void add(Placed& p, const real* v) { p.pts.push_back({v[0], v[1], v[2]}); }

// level and color are not in the written argument list: they are parameters that the argument
// macros bring in, here and in the receivers below.
void dxf_reader_cap_lstring(PWRF_HEAD, int n, const pwrf_point* pts, PWRF_TAIL) {
  add(dxf_record("lstring", level, color), n, pts);
}
void dxf_reader_cap_shape(PWRF_HEAD, int n, const pwrf_point* pts, int closure, PWRF_TAIL) {
  Placed& p = dxf_record("shape", level, color);
  add(p, n, pts);
  p.vals = {(double)closure};
}
// The normals go behind the corners in the same list, so with n corners the normal of corner i is
// pts[n + i].
void cap_facet(PWRF_HEAD, int n, const pwrf_point* pts, const pwrf_point* normals,
               const real* u, const real* v, int ref, int symb) {
  Placed& p = dxf_record("facet", level, color);
  add(p, n, pts);
  add(p, n, normals);
  // Interleaves the parameters: vals[2 * i] is u and vals[2 * i + 1] is v of corner i.
  for (int i = 0; i < n; i++) p.vals.push_back(u[i]), p.vals.push_back(v[i]);
}
void cap_text(PWRF_HEAD, const real o[3], const real x[3], const real y[3], real w, real h,
              int n, const char* chars, int font, PWRF_TAIL) {
  Placed& p = dxf_record("text", level, color);
  add(p, o);
  add(p, x);
  add(p, y);
  p.vals = {w, h};
  // Takes the length from n and does not look for a terminator, so exactly the characters
  // announced are compared.
  p.chars.assign(chars, n);
}
// The poles come row after row with upoles in each, so column c of row r is pts[r * upoles + c].
// In a mesh with 5 poles to a row, pts[8] is the fourth pole of the second row.
void dxf_reader_cap_bsurf(PWRF_HEAD, int uorder, int vorder, int upoles, int vrows, const pwrf_point* poles,
               const real*, const real*, const real*, int, const real*, int, int, int solid,
               PWRF_TAIL) {
  Placed& p = dxf_record("bsurf", level, color);
  add(p, upoles * vrows, poles);
  p.vals = {(double)uorder, (double)vorder, (double)upoles, (double)vrows, (double)solid};
}
// Points and codes run in parallel: codes[i] tells whether pts[i] is a corner or one of the points
// that describe an arc. That is why the code string has the length of the point list and not a
// terminator.
void dxf_reader_cap_cshape(PWRF_HEAD, int n, const pwrf_point* pts, const char* codes, int closure,
                PWRF_TAIL) {
  Placed& p = dxf_record("cshape", level, color);
  add(p, n, pts);
  p.codes.assign(codes, n);
}
// Lays the arcs at both ends of the surface one behind the other: vals[0] to vals[12] are the
// first and vals[13] to vals[25] the second. The tests find the centre at 0 to 2, the radius at 9,
// the start angle at 11 and the sweep at 12, with 13 added for the second arc.
void cap_proj_arc(PWRF_HEAD, const real a[13], const real b[13], int closure, PWRF_TAIL) {
  Placed& p = dxf_record("proj_arc", level, color);
  p.vals.assign(a, a + 13);
  p.vals.insert(p.vals.end(), b, b + 13);
}
// Keeps nothing, so control points do not count among the placements; their test looks for them in
// the photo match of the file.
void cap_control(PWRF_HEAD, const char* name, const real point[3]) {}

// Keeps library state and captured placements apart between tests. A test calls read() for both
// passes at once, or open(), pass1() and pwrf_load_geometry() in that order when it has to look at
// the file in between. SetUp runs once per test and not per table case, so loops over cases repeat
// the reset themselves.
class DxfTest : public ::testing::Test {
 protected:
  // The captured list and the halt limit are globals that outlive a test object, so what the last
  // test left has to go before this one starts.
  void SetUp() override {
    rdtest::reset();
    placed.clear();
    dxf_halt_after = 0;
  }
  // Runs before the members are destroyed, so the library is reset while the scratch directory
  // still exists.
  void TearDown() override { rdtest::reset(); }

  // Writes the drawing, opens it as the master and registers the receivers; none when it
  // does not open.
  PWRF_FILE* open(const std::string& content, const std::string& name = "d.dxf") {
    std::string path = dir.file(name);
    // Binary mode, so that LF and CR LF reach the disk as the test wrote them on every platform.
    FILE* fp = std::fopen(path.c_str(), "wb");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer; hence the separate return below.
    EXPECT_NE(fp, nullptr);
    if (!fp) return nullptr;
    std::fwrite(content.data(), 1, content.size(), fp);
    std::fclose(fp);
    // The receivers are registered on each open, so a test may call rdtest::reset() between
    // drawings and need not set them up again.
    rdpwrf_lstring(dxf_reader_cap_lstring);
    rdpwrf_shape(dxf_reader_cap_shape);
    rdpwrf_facet(cap_facet);
    rdpwrf_text(cap_text);
    rdpwrf_bsurf(dxf_reader_cap_bsurf);
    rdpwrf_cshape(dxf_reader_cap_cshape);
    rdpwrf_proj_arc(cap_proj_arc);
    rdpwrf_control(cap_control);
    // Starts as null, which is what the caller gets when the drawing is refused.
    PWRF_FILE* f = nullptr;
    pwrf_open(&f, path.c_str());
    return f;
  }

  // The view and light values handed back are dropped: the tests look at the lists the pass leaves
  // in the file. The pass has to run before the geometry is loaded; after it the geometry may be
  // loaded more than once.
  void pass1(PWRF_FILE* f) {
    real rotation[9], eye[3], eye_pixels[3], sun[3], ambient = 0, fog = 0;
    int32_t width = 0, height = 0, background = 0;
    pwrf_pass1(f, rotation, eye, eye_pixels, &width, &height, sun, &ambient, &fog,
               &background);
  }

  // Both passes over the drawing; what was placed.
  const std::vector<Placed>& read(const std::string& content) {
    PWRF_FILE* f = open(content);
    EXPECT_NE(f, nullptr);
    if (f) {
      pass1(f);
      pwrf_load_geometry(f);
    }
    // This is the shared list itself and not a copy. A test that compares two drawings has to copy
    // it before it clears the list for the second.
    return placed;
  }

  rdtest::ScratchDir dir;
};

// The tolerance grows with the size of the coordinates. For (1, 2, 3) drawing units the sum is
// 6,000,000, which gives 6.001 positional units in double precision and 9.401 in single. For a
// point at the origin just tol is left, and for unit vectors about a millionth.
void dxf_reader_expect_point(const std::array<double, 3>& got, double x, double y, double z,
                  double tol = 1e-3) {
  // single precision holds about 7 digits of a coordinate of millions
  double t = tol + 1e-6 * (std::fabs(x) + std::fabs(y) + std::fabs(z));
  if (sizeof(real) == sizeof(float)) t += 4e-7 * (std::fabs(x) + std::fabs(y) + std::fabs(z)) + 1;
  EXPECT_NEAR(got[0], x, t);
  EXPECT_NEAR(got[1], y, t);
  EXPECT_NEAR(got[2], z, t);
}

// ---- Sections, groups and tables ----

std::string vport(const std::string& name, double lens, const std::string& more = "") {
  // A view straight down (direction 0, 0, 1) at target (0, 0, 0) with its centre at (5, 5), height
  // 10 and aspect ratio 1.5, so 15 drawing units wide. The expected values of the view tests
  // follow from these numbers.
  return groups({{0, "TABLE"}, {2, "VPORT"}, {70, "1"}, {0, "VPORT"}, {2, name}, {70, "0"},
                 {12, "5"}, {22, "5"}, {16, "0"}, {26, "0"}, {36, "1"}, {17, "0"}, {27, "0"},
                 {37, "0"}, {40, "10"}, {41, "1.5"}, {42, num(lens)}, {51, "0"}}) +
         more + groups({{0, "ENDTAB"}});
}

// The target moves by the viewport's centre to (5, 5, 0). The eye stands 15,000,000 x 50 / 35 =
// 21,428,571 positional units above it, and the screen 1024 x 50 / 35 = 1462.86 pixels from the
// eye. As both hold the same ratio, the 15 units of width fill the 1024 pixels.
TEST_F(DxfTest, ActiveViewportGivesTheDefaultViewWhateverItsLetterCase) {
  struct Case {
    const char* name;
    double lens;
    bool view;
  };
  for (const Case& c : {Case{"*ACTIVE", 50, true}, Case{"*Active", 50, true},
                        Case{"*Active", 0, true}, Case{"OTHER", 50, false}}) {
    SCOPED_TRACE(std::string(c.name) + " lens " + num(c.lens));
    // No clearing of the captured list is needed here, as this test stops after the first pass and
    // looks at nothing placed.
    rdtest::reset();
    PWRF_FILE* f = open(drawing(dxf_reader_line({0, 0, 0}, {1, 0, 0}), vport(c.name, c.lens)));
    ASSERT_NE(f, nullptr);
    pass1(f);
    PWRF_VIEW* v = nullptr;
    pwrf_view_search(f->views, "$scout", &v);
    ASSERT_EQ(v != nullptr, c.view);
    // The case of another viewport name ends here: there is no view to look into, and the lines
    // below would follow a null pointer.
    if (!v) continue;
    dxf_reader_expect_point({v->up_vector[0], v->up_vector[1], v->up_vector[2]}, 0, 1, 0, 1e-9);
    dxf_reader_expect_point({v->target_point[0], v->target_point[1], v->target_point[2]}, 5 * DxfReaderM, 5 * DxfReaderM, 0);
    // a lens below 1 counts as 50
    EXPECT_NEAR(v->ep_to_screen_dis, 1024.0 * 50 / 35, 1e-3);
    dxf_reader_expect_point({v->eye_point[0], v->eye_point[1], v->eye_point[2]}, 5 * DxfReaderM, 5 * DxfReaderM,
                 1.5 * 10 * DxfReaderM * 50 / 35);
    EXPECT_EQ(v->x_pixels, 1024);
    EXPECT_EQ(v->y_pixels, 768);
  }
}

// Drawings of release 13 and later put the table's handle, owner, reactors and subclass
// marker between its name and its entry count; the viewport is still found. Any other
// group there leaves the table unread.
TEST_F(DxfTest, TableHeadsOfLaterReleasesAreRead) {
  // The head is what stands between the table's name and its first entry.
  struct Case {
    const char* what;
    std::string head;
    bool view;
  };
  const Case cases[] = {
      {"release 12", groups({{70, "1"}}), true},
      {"handle, owner, subclass", groups({{5, "8"}, {330, "0"}, {100, "AcDbSymbolTable"}, {70, "1"}}),
       true},
      {"reactors", groups({{5, "8"}, {102, "{ACAD_XDICTIONARY"}, {360, "1F"}, {102, "}"},
                           {330, "0"}, {100, "AcDbSymbolTable"}, {70, "1"}}),
       true},
      {"another group first", groups({{3, "x"}, {70, "1"}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    std::string table = vport("*ACTIVE", 50);
    const std::string r12_head = groups({{70, "1"}});
    // Swaps the head in place. The first match is the table's own count, which comes right after
    // its name; the entry's group 70 has the value 0 and does not match.
    table.replace(table.find(r12_head), r12_head.size(), c.head);
    PWRF_FILE* f = open(drawing(dxf_reader_line({0, 0, 0}, {1, 0, 0}), table));
    ASSERT_NE(f, nullptr);
    pass1(f);
    PWRF_VIEW* v = nullptr;
    pwrf_view_search(f->views, "$scout", &v);
    EXPECT_EQ(v != nullptr, c.view);
  }
}

// The active viewport gives a view only when its entry holds the direction, the target,
// the height, the aspect ratio, the lens and the twist; the centre may be left out. An
// entry short of any of them gives no view, and the drawing's entities are read as ever.
TEST_F(DxfTest, ActiveViewportEntryShortOfAValueGivesNoView) {
  // Opens the table and the active entry but leaves the values to the cases, so that each can
  // leave out one of them. No centre is given in any case.
  const std::string head = groups({{0, "TABLE"}, {2, "VPORT"}, {70, "1"}, {0, "VPORT"},
                                   {2, "*ACTIVE"}, {70, "0"}});
  const std::string values = groups({{16, "0"}, {26, "0"}, {36, "1"}, {17, "0"}, {27, "0"},
                                     {37, "0"}, {40, "10"}, {41, "1.5"}, {42, "50"}, {51, "0"}});
  const std::string end = groups({{0, "ENDTAB"}});
  // The entry without the group of the given code.
  auto without = [&](const char* code) {
    const std::string group = std::string(code) + "\n";
    std::string v = values;
    // This finds text and not groups, so a code has to be one that does not end an earlier line.
    // That holds for the two-digit codes used here; a code such as 0 would match a value line.
    const size_t at = v.find(group);
    // Cuts from the code to the end of the value line. For "36" the search starts behind its
    // newline, finds the one after the value 1, and five characters go: 36, 1 and both newlines.
    return v.erase(at, v.find('\n', at + group.size()) + 1 - at);
  };
  struct Case {
    const char* what;
    std::string table;
    bool view;
  };
  const Case cases[] = {
      {"every value, no centre", head + values + end, true},
      {"no values", head + end, false},
      {"no direction z", head + without("36") + end, false},
      {"no target x", head + without("17") + end, false},
      {"no height", head + without("40") + end, false},
      {"no aspect ratio", head + without("41") + end, false},
      {"no lens", head + without("42") + end, false},
      {"no twist", head + without("51") + end, false},
      {"the values in an entry of another name",
       head + groups({{0, "VPORT"}, {2, "OTHER"}}) + values + end, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both the library and the captured list start fresh for each case; otherwise the count of one
    // placement below would hold for the first case only.
    rdtest::reset();
    placed.clear();
    PWRF_FILE* f = open(drawing(dxf_reader_line({0, 0, 0}, {1, 0, 0}), c.table));
    ASSERT_NE(f, nullptr);
    pass1(f);
    PWRF_VIEW* v = nullptr;
    pwrf_view_search(f->views, "$scout", &v);
    EXPECT_EQ(v != nullptr, c.view);
    // The line has to arrive whether or not there was a view, which shows that a viewport entry
    // that is not used does not upset the reading of what follows.
    pwrf_load_geometry(f);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].kind, "lstring");
  }
  // A drawing that ends inside the entry.
  rdtest::reset();
  // Stops in the middle of a direction, with neither ENDTAB nor ENDSEC nor EOF, so the end of the
  // file is what ends the entry.
  PWRF_FILE* f = open(groups({{0, "SECTION"}, {2, "TABLES"}}) + head +
                      groups({{16, "0"}, {26, "0"}}));
  ASSERT_NE(f, nullptr);
  pass1(f);
  EXPECT_EQ(f->views, nullptr);
}

// Calls the element reader itself, without the passes, to see the order in which elements come
// out: the view record taken from the tables, one element of code 29 for each line, then the end.
TEST_F(DxfTest, ViewRecordComesFirstThenEntitiesThenTheEnd) {
  PWRF_FILE* f = open(drawing(dxf_reader_line({0, 0, 0}, {1, 0, 0}) + dxf_reader_line({0, 0, 0}, {0, 1, 0}),
                              vport("*ACTIVE", 50)));
  ASSERT_NE(f, nullptr);
  std::vector<int> codes;
  PWRF_ELEMENT el;
  do {
    dxf_graphic_read(&el, f->file, 0);
    // The limit of 10 ends the loop, and fails the comparison below, should the end element not
    // come.
    codes.push_back(el.code);
  } while (el.code != PWRF_END && codes.size() < 10);
  EXPECT_EQ(codes, (std::vector<int>{PWRF_DXF_VIEWPORT, 29, 29, PWRF_END}));
  // At the end of the drawing no block may be left open on the reader's stack.
  EXPECT_EQ(dxf_stack, nullptr);
}

// Each line that is placed ends at (1, 2, 3), so a reader that slipped by one text line and took
// codes for values would show it in the count or in the point.
TEST_F(DxfTest, GroupPairsStayPairedAndSectionMarkersAreExact) {
  struct Case {
    const char* what;
    std::string content;
    size_t lines;
  };
  const std::string ln = dxf_reader_line({0, 0, 0}, {1, 2, 3});
  std::string crlf;
  // Both results of the condition are strings, as they need a common type; a newline becomes CR LF
  // and any other character stays.
  for (char ch : drawing(ln)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  const Case cases[] = {
      {"plain", drawing(ln), 1},
      {"CR before LF", crlf, 1},
      {"empty skipped values", drawing(groups({{999, ""}}) + ln + groups({{0, "LINE"}, {1, ""},
                                                                          {3, ""}}) +
                                       xyz(10, 0, 0, 0) + xyz(11, 1, 2, 3)),
       2},
      {"lower-case section", "0\nsection\n2\nENTITIES\n" + ln + "0\nENDSEC\n0\nEOF\n", 0},
      {"blank before SECTION", "0\n SECTION\n2\nENTITIES\n" + ln + "0\nENDSEC\n0\nEOF\n", 0},
      {"other section skipped", section("OBJECTS", ln) + section("ENTITIES", ln), 1},
      {"value longer than its field",
       drawing(groups({{0, "LINE"}, {8, std::string(300, 'L')}}) + xyz(10, 0, 0, 0) +
               xyz(11, 1, 2, 3)),
       1},
      {"stray lines where codes belong", drawing("junk\n" + ln), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    placed.clear();
    std::string content = c.content;
    // The two cases with an inexact marker have it as their first group, and a file that starts so
    // would not open at all. A proper empty section in front lets the file open, so that the count
    // of 0 tells about the marker itself.
    if (content.rfind("0\nsection", 0) == 0 || content.rfind("0\n SECTION", 0) == 0)
      content = section("HEADER", "") + content;
    read(content);
    ASSERT_EQ(placed.size(), c.lines);
    for (const Placed& p : placed) {
      ASSERT_EQ(p.kind, "lstring");
      dxf_reader_expect_point(p.pts[1], 1 * DxfReaderM, 2 * DxfReaderM, 3 * DxfReaderM);
    }
  }
}

// The text is made while the locale still writes a decimal point; made after the switch it would
// hold "0,5", which is not what a drawing contains. With a comma locale a plain conversion would
// stop at the point and read 1.25 as 1.
TEST_F(DxfTest, NumbersAreReadInTheCLocale) {
  const std::string content = drawing(dxf_reader_line({0.5, 0, 0}, {1.25, 0, 0}));
  if (!rdtest::use_decimal_comma_locale()) GTEST_SKIP() << "no locale with a decimal comma";
  read(content);
  // Put back before the first check, because a failed ASSERT leaves the test and the comma would
  // stay for the tests after it.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_EQ(placed.size(), 1u);
  dxf_reader_expect_point(placed[0].pts[0], 0.5 * DxfReaderM, 0, 0);
  dxf_reader_expect_point(placed[0].pts[1], 1.25 * DxfReaderM, 0, 0);
}

TEST_F(DxfTest, LayersGiveLevelsColoursAndFreezing) {
  // The count is 70 while 68 entries follow, so the table has to end at its ENDTAB and not when
  // the count is used up.
  std::string layers = groups({{0, "TABLE"}, {2, "LAYER"}, {70, "70"}});
  // 63 layers L1..L63, then L64 (level 1 again), a second "Twin" defined later wins, a
  // frozen layer, and one without a colour group (not entered); names compare exactly,
  // so "twin" and "ice" name no layer
  for (int i = 1; i <= 64; i++)
    layers += groups({{0, "LAYER"}, {2, "L" + std::to_string(i)}, {70, "0"}, {62, "3"}});
  layers += groups({{0, "LAYER"}, {2, "Twin"}, {70, "0"}, {62, "4"}, {0, "LAYER"}, {2, "Twin"},
                    {70, "0"}, {62, "6"}, {0, "LAYER"}, {2, "Ice"}, {70, "1"}, {62, "2"},
                    {0, "LAYER"}, {2, "Bare"}, {70, "0"}, {0, "ENDTAB"}});
  // Nine lines, one for each way a layer name can turn out. The one on Ice is not drawn, which
  // leaves eight. The line on Bare brings colour 9 of its own, as its layer was not entered, and
  // the one on L5 has colour 0, which outside a block falls back to the layer's 3.
  std::string e = dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "L2") + dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "L64") +
                  dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "Twin") + dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "Ice") +
                  dxf_reader_line({0, 0, 0}, {1, 0, 0}, groups({{62, "9"}}), "Bare") +
                  dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "Nowhere") +
                  dxf_reader_line({0, 0, 0}, {1, 0, 0}, groups({{62, "0"}}), "L5") +
                  dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "twin") + dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "ice");
  read(drawing(e, layers));
  ASSERT_EQ(placed.size(), 8u);
  // Levels run from 1 to 63 and then start over. L64 is entry 64 and gets level 1; the second Twin
  // is entry 66 and gets (66 - 1) % 63 + 1 = 3. A name that is in no entry gets level 1 and colour
  // 1.
  const int levels[] = {2, 1, 3, 1, 1, 5, 1, 1};
  const int colours[] = {3, 3, 6, 9, 1, 3, 1, 1};
  for (size_t i = 0; i < 8; i++) {
    EXPECT_EQ(placed[i].level, levels[i]) << i;
    EXPECT_EQ(placed[i].color, colours[i]) << i;
  }
}

// ICE is frozen in this table, so a line on it can be drawn only if the table named "layer" was
// passed over. The count tells this; the level would be 1 either way, as ICE is the first entry.
TEST_F(DxfTest, TableNamesCompareExactly) {
  std::string layers = groups({{0, "TABLE"}, {2, "layer"}, {70, "1"}, {0, "LAYER"},
                               {2, "ICE"}, {70, "1"}, {62, "2"}, {0, "ENDTAB"}});
  read(drawing(dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "ICE"), layers));
  ASSERT_EQ(placed.size(), 1u);  // no layer table was read: ICE is not frozen
  EXPECT_EQ(placed[0].level, 1);
}

// The table has the right name, but a group 3 stands ahead of its count. As the frozen ICE is
// drawn all the same, none of the entries was taken in.
TEST_F(DxfTest, TableWithAnotherGroupBeforeItsCountIsNotRead) {
  std::string layers = groups({{0, "TABLE"}, {2, "LAYER"}, {3, "x"}, {70, "1"}, {0, "LAYER"},
                               {2, "ICE"}, {70, "1"}, {62, "2"}, {0, "ENDTAB"}});
  read(drawing(dxf_reader_line({0, 0, 0}, {1, 0, 0}, "", "ICE"), layers));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].level, 1);
}

// The first text has a valid comment in front, which is passed over, but the group after it is
// LINE; the second has no group code at all. Both have to be refused with the message and no file.
TEST_F(DxfTest, RefusesFilesThatDoNotStartWithASection) {
  for (const std::string& content : {std::string("999\ncomment\n") + groups({{0, "LINE"}}),
                                     std::string("not a drawing\n")}) {
    rdtest::reset();
    EXPECT_EQ(open(content), nullptr);
    EXPECT_TRUE(rdtest::said("is not dxf file format"));
  }
}

// The drawing with a comment (group 999) before every group, the first one included.
// Some comment texts look like groups or section markers, which they must not be taken for.
std::string with_comments(const std::string& content) {
  // Five texts taken in turn. The empty one and the "0" test that a comment's value is skipped as
  // a line whatever it holds, and "SECTION" after 999 must not open a section.
  static const char* const texts[] = {"written by a drafting program", "0", "", "SECTION",
                                      "  2"};
  std::string out;
  size_t at = 0, pair = 0;
  while (at < content.size()) {
    // Walks the drawing two lines at a time. Each pair has to end in a newline, as groups() writes
    // it: a search that found none would give npos, and npos + 1 is 0, which starts the walk over.
    size_t code_end = content.find('\n', at);
    size_t value_end = content.find('\n', code_end + 1);
    out += std::string("999\n") + texts[pair++ % 5] + "\n";
    out += content.substr(at, value_end + 1 - at);
    at = value_end + 1;
  }
  return out;
}

// The drawing with its group codes written in three places, as drawing programs write
// them (the form the reader takes straight from its read buffer).
std::string three_place_codes(const std::string& content) {
  std::string out;
  size_t at = 0;
  while (at < content.size()) {
    size_t code_end = content.find('\n', at);
    size_t value_end = content.find('\n', code_end + 1);
    char code[16];
    // Right-aligned in three columns: 0 becomes two blanks and a 0, 10 gets one blank, and 210
    // stays as it is. The newline belongs to the format.
    std::snprintf(code, sizeof code, "%3d\n", std::stoi(content.substr(at, code_end - at)));
    // The length value_end - code_end takes in the newline after the value, since the text starts
    // one character past code_end.
    out += code + content.substr(code_end + 1, value_end - code_end);
    at = value_end + 1;
  }
  return out;
}

// The drawing without the groups of the given codes.
std::string without_groups(const std::string& content, std::initializer_list<int> codes) {
  std::string out;
  size_t at = 0;
  while (at < content.size()) {
    size_t code_end = content.find('\n', at);
    size_t value_end = content.find('\n', code_end + 1);
    int code = std::stoi(content.substr(at, code_end - at));
    bool drop = false;
    // Drops each group that has one of the codes, wherever it stands. On a whole drawing, code 30
    // therefore goes from entities, vertices, insertions and block base points at once.
    for (int c : codes) drop = drop || c == code;
    if (!drop) out += content.substr(at, value_end + 1 - at);
    at = value_end + 1;
  }
  return out;
}

// Compares without a tolerance. Both drawings hold the same numbers in the same text and go
// through the same arithmetic, so the results have to agree to the last bit.
void expect_same_placements(const std::vector<Placed>& got, const std::vector<Placed>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].level, want[i].level);
    EXPECT_EQ(got[i].color, want[i].color);
    EXPECT_EQ(got[i].pts, want[i].pts);
    EXPECT_EQ(got[i].vals, want[i].vals);
    EXPECT_EQ(got[i].codes, want[i].codes);
    EXPECT_EQ(got[i].chars, want[i].chars);
  }
}

// Entities of every kind the reader places, all at z 0, with a block inserted.
std::string flat_entities() {
  // The entities are chosen so that each gives one placement, six in all with the line that the
  // insertion brings. The circle has a thickness because a flat one is not placed, and the bulge
  // makes the closed polyline a cshape.
  return dxf_reader_line({0, 0, 0}, {1, 2, 0}, "", "WALL") +
         groups({{0, "CIRCLE"}, {8, "0"}}) + xyz(10, 3, 4, 0) + groups({{40, "1"}, {39, "2"}}) +
         text("T", {1, 1, 0}, 0.5) + groups({{0, "3DFACE"}, {8, "0"}}) + xyz(10, 0, 0, 0) +
         xyz(11, 1, 0, 0) + xyz(12, 1, 1, 0) + xyz(13, 0, 1, 0) +
         polyline(1, dxf_reader_vertex(0, 0, 0, groups({{42, "0.5"}})) +
                         dxf_reader_vertex(2, 0, 0) + dxf_reader_vertex(2, 2, 0),
                  xyz(10, 0, 0, 0)) +
         insert("B", {10, 0, 0});
}
// The base point is away from the origin, so a base point that is misread shows as a shift of the
// inserted line.
std::string flat_block() {
  return block("B", {1, 1, 0}, dxf_reader_line({1, 1, 0}, {2, 1, 0}));
}

// Drawing programs put comments (group 999) anywhere, most often first in the file: they
// are passed over, so a drawing with one before each of its groups opens and reads as the
// drawing without them, its view, layers and blocks included.
TEST_F(DxfTest, CommentsAnywhereArePassedOver) {
  const std::string plain = drawing(flat_entities(),
                                    vport("*ACTIVE", 50) + layer_table({{"WALL", "5", "0"}}),
                                    flat_block());
  read(plain);
  // A real copy, as the captured list is cleared for each of the drawings compared with it.
  const std::vector<Placed> want = placed;
  ASSERT_EQ(want.size(), 6u);
  EXPECT_EQ(want[0].level, 1);  // on layer WALL, the table's first
  EXPECT_EQ(want[0].color, 5);
  std::string crlf;
  for (char ch : with_comments(plain)) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // The last form matters by itself: codes in three places take the reader's quicker way through
  // its buffer, and comments have to be passed over there too.
  for (const std::string& content :
       {with_comments(plain), crlf, with_comments(three_place_codes(plain))}) {
    rdtest::reset();
    placed.clear();
    PWRF_FILE* f = open(content);
    ASSERT_NE(f, nullptr);
    pass1(f);
    PWRF_VIEW* v = nullptr;
    pwrf_view_search(f->views, "$scout", &v);
    EXPECT_NE(v, nullptr);
    pwrf_load_geometry(f);
    expect_same_placements(placed, want);
  }
}

// Programs leave the z groups out of flat drawings: a point without its z lies at z 0,
// for entities, polyline vertices, insertion points and block base points alike. Only an
// x or a y left out makes an entity incomplete.
TEST_F(DxfTest, PointsWithoutZLieAtZero) {
  const std::string plain = drawing(flat_entities(), "", flat_block());
  read(plain);
  const std::vector<Placed> want = placed;
  ASSERT_EQ(want.size(), 6u);
  rdtest::reset();
  placed.clear();
  // Codes 30 to 33 are the z values of points 10 to 13, so this takes every z out, the four
  // corners of the 3DFACE included. As they were all 0, nothing placed may change.
  read(without_groups(plain, {30, 31, 32, 33}));
  expect_same_placements(placed, want);

  struct Case {
    const char* what;
    std::string entity;
  };
  // The polyline has just two vertices, so without the incomplete one no segment is left to draw.
  // The insertion names a block that does exist, so that its missing y is what keeps it from being
  // drawn.
  const Case incomplete[] = {
      {"line without its end y", without_groups(dxf_reader_line({0, 0, 0}, {1, 2, 0}), {21})},
      {"circle without its x", without_groups(groups({{0, "CIRCLE"}}) + xyz(10, 3, 4, 0) +
                                                  groups({{40, "1"}, {39, "2"}}),
                                              {10})},
      {"3DFACE without a corner's x", without_groups(groups({{0, "3DFACE"}}) + xyz(10, 0, 0, 0) +
                                                         xyz(11, 1, 0, 0) + xyz(12, 1, 1, 0) +
                                                         xyz(13, 0, 1, 0),
                                                     {13})},
      {"vertex without its y", polyline(0, dxf_reader_vertex(0, 0, 0) +
                                               without_groups(dxf_reader_vertex(1, 0, 0), {20}))},
      {"insertion without its y", without_groups(insert("B", {10, 0, 0}), {20})},
  };
  for (const Case& c : incomplete) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    placed.clear();
    read(drawing(c.entity, "", flat_block()));
    EXPECT_TRUE(placed.empty());
  }
}

// A 2-D polyline lies at its elevation, the z of the polyline's own point, in its object
// coordinate system; its vertices' z does not count. A 3-D polyline's vertices keep theirs.
TEST_F(DxfTest, TwoDPolylinesLieAtTheirElevation) {
  // The second vertex has z 7, unlike the elevation 5, so a 2-D polyline that took z from its
  // vertices would be noticed.
  const std::string vertices = dxf_reader_vertex(1, 0, 0) + dxf_reader_vertex(2, 3, 7);
  const std::string at5 = xyz(10, 0, 0, 5);
  // Under an extrusion of (0, 0, -1) the object's x axis points along -x and y stays, so (2, 3) at
  // elevation 5 comes to lie at (-2, 3, -5).
  const std::string down = groups({{210, "0"}, {220, "0"}, {230, "-1"}});
  struct Case {
    const char* what;
    std::string entity;
    std::string kind;
    std::vector<std::array<double, 3>> pts;  // drawing units
  };
  // The thickness case gives a wall: along the segment at elevation 5, then back at 5 + 2 = 7.
  const Case cases[] = {
      {"2-D", polyline(0, vertices, at5), "lstring", {{1, 0, 5}, {2, 3, 5}}},
      {"2-D without elevation", polyline(0, vertices), "lstring", {{1, 0, 0}, {2, 3, 0}}},
      {"2-D extruded downwards", polyline(0, vertices, at5 + down), "lstring",
       {{-1, 0, -5}, {-2, 3, -5}}},
      {"2-D with thickness", polyline(0, vertices, at5 + groups({{39, "2"}})), "shape",
       {{1, 0, 5}, {2, 3, 5}, {2, 3, 7}, {1, 0, 7}}},
      {"3-D", polyline(8, dxf_reader_vertex(1, 0, 1, groups({{70, "32"}})) +
                              dxf_reader_vertex(2, 3, 7, groups({{70, "32"}})),
                       at5),
       "lstring", {{1, 0, 1}, {2, 3, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    placed.clear();
    read(drawing(c.entity));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].kind, c.kind);
    ASSERT_EQ(placed[0].pts.size(), c.pts.size());
    for (size_t i = 0; i < c.pts.size(); i++)
      dxf_reader_expect_point(placed[0].pts[i], c.pts[i][0] * DxfReaderM,
                              c.pts[i][1] * DxfReaderM, c.pts[i][2] * DxfReaderM);
  }
}

// ---- Entities and their placement ----

TEST_F(DxfTest, LinesWithAndWithoutThickness) {
  // With a thickness a line becomes an upright face: start, end, raised end, raised start. The
  // extrusion is +z here, so the last two corners lie 10 units up.
  read(drawing(dxf_reader_line({0, 0, 0}, {1, 0, 0}) +
               dxf_reader_line({0, 0, 0}, {1, 0, 0}, groups({{39, "10"}, {210, "0"}, {220, "0"}, {230, "1"}}))));
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].kind, "lstring");
  ASSERT_EQ(placed[1].kind, "shape");
  ASSERT_EQ(placed[1].pts.size(), 4u);
  dxf_reader_expect_point(placed[1].pts[2], 1 * DxfReaderM, 0, 10 * DxfReaderM);
  dxf_reader_expect_point(placed[1].pts[3], 0, 0, 10 * DxfReaderM);
  EXPECT_EQ(placed[1].vals[0], 15);
}

TEST_F(DxfTest, PolylinesClosedOpenAndWithThickness) {
  std::string square = dxf_reader_vertex(0, 0, 0) + dxf_reader_vertex(1, 0, 0) + dxf_reader_vertex(1, 1, 0) + dxf_reader_vertex(0, 1, 0);
  struct Case {
    const char* what;
    std::string entity;
    std::vector<std::string> kinds;
  };
  // A polyline with thickness gives a wall for each segment, four for a closed square, and no face
  // for its top. Two points enclose nothing, so closing them still gives a line string, and a
  // single point gives no placement.
  const Case cases[] = {
      {"closed", polyline(1, square), {"shape"}},
      {"open", polyline(0, square), {"lstring"}},
      {"closed of two points", polyline(1, dxf_reader_vertex(0, 0, 0) + dxf_reader_vertex(1, 0, 0)), {"lstring"}},
      {"one point", polyline(0, dxf_reader_vertex(0, 0, 0)), {}},
      {"closed with thickness", polyline(1, square, groups({{39, "2"}})),
       {"shape", "shape", "shape", "shape"}},
      {"3-D", polyline(8, dxf_reader_vertex(0, 0, 0, groups({{70, "32"}})) + dxf_reader_vertex(1, 2, 3, groups({{70, "32"}}))),
       {"lstring"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    placed.clear();
    read(drawing(c.entity));
    std::vector<std::string> kinds;
    for (const Placed& p : placed) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, c.kinds);
  }
}

// A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle: atan(1) x 4 = pi.
// Its sign picks the side. The expected arc has its centre at the middle of the chord, unit
// vectors towards the start point and towards -y, and radius 1, so a sweep of +pi passes through
// (1, -1) and one of -pi through (1, 1).
TEST_F(DxfTest, BulgesMakeArcsOnEitherSideOfTheChord) {
  for (double b : {1.0, -1.0}) {
    SCOPED_TRACE(b);
    rdtest::reset();
    placed.clear();
    read(drawing(polyline(1, dxf_reader_vertex(0, 0, 0, groups({{42, num(b)}})) + dxf_reader_vertex(2, 0, 0),
                          groups({{210, "0"}, {220, "0"}, {230, "1"}}))));
    ASSERT_EQ(placed.size(), 1u);
    const Placed& p = placed[0];
    ASSERT_EQ(p.kind, "cshape");
    // One letter per point: a corner, then centre, two vectors, radii and angles of the arc, then
    // the next corner. The checks below go by these positions.
    ASSERT_EQ(p.codes, "pouusap");
    dxf_reader_expect_point(p.pts[0], 0, 0, 0);
    dxf_reader_expect_point(p.pts[1], 1 * DxfReaderM, 0, 0);
    dxf_reader_expect_point(p.pts[2], -1, 0, 0, 1e-9);
    dxf_reader_expect_point(p.pts[3], 0, -1, 0, 1e-9);
    dxf_reader_expect_point(p.pts[4], 1 * DxfReaderM, 1 * DxfReaderM, 0);
    dxf_reader_expect_point(p.pts[5], 0, b * kDxfReaderPi, 0, 1e-6);
    dxf_reader_expect_point(p.pts[6], 2 * DxfReaderM, 0, 0);
  }
}

// The last vertex carries the bulge, so the arc runs from (2, 2) back to (0, 0) with its centre at
// (1, 1). Three corners come first, and no corner follows the arc because the shape closes on its
// first point.
TEST_F(DxfTest, BulgeOnTheClosingSegmentOnly) {
  read(drawing(polyline(1, dxf_reader_vertex(0, 0, 0) + dxf_reader_vertex(2, 0, 0) + dxf_reader_vertex(2, 2, 0, groups({{42, "-1"}})))));
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_EQ(placed[0].codes, "pppouusa");
  dxf_reader_expect_point(placed[0].pts[3], 1 * DxfReaderM, 1 * DxfReaderM, 0);
  dxf_reader_expect_point(placed[0].pts[7], 0, -kDxfReaderPi, 0, 1e-6);
}

// The bulge of an open polyline's last point has no segment to bend: with thickness the
// polyline gets its wall and its one arc, and no arc back to its first point, which the
// range does not reach either.
TEST_F(DxfTest, BulgeOfAnOpenPolylinesLastPointBendsNothing) {
  const std::string bulge = groups({{42, "1"}});
  // Three points on the x axis: a straight segment, then a half circle from 2 to 4 with radius 1,
  // then a bulge with nothing after it.
  PWRF_FILE* f = open(drawing(polyline(0, dxf_reader_vertex(0, 0, 0) + dxf_reader_vertex(2, 0, 0, bulge) +
                                              dxf_reader_vertex(4, 0, 0, bulge),
                                       groups({{39, "1"}}))));
  ASSERT_NE(f, nullptr);
  pass1(f);
  real lo[3], hi[3];
  pwrf_get_range(f, lo, hi);
  // An arc from the last point back to the first would have radius 2 and reach y = 2 or -2. The
  // real arc stays within 1, so these bounds tell the two apart.
  EXPECT_GE(lo[1], -1 * DxfReaderM - 1);
  EXPECT_LE(hi[1], 1 * DxfReaderM + 1);
  pwrf_load_geometry(f);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].kind, "shape");
  EXPECT_EQ(placed[1].kind, "proj_arc");
}

// The third entity is the circle again without a thickness, and it adds nothing to the two
// placements.
TEST_F(DxfTest, CirclesAndArcsPlaceOnlyWithThickness) {
  std::string circle = groups({{0, "CIRCLE"}, {8, "0"}}) + xyz(10, 1, 2, 0) +
                       groups({{40, "3"}, {39, "4"}});
  std::string arc = groups({{0, "ARC"}, {8, "0"}}) + xyz(10, 0, 0, 0) +
                    groups({{40, "1"}, {39, "1"}, {50, "350"}, {51, "10"}});
  std::string flat = groups({{0, "CIRCLE"}, {8, "0"}}) + xyz(10, 1, 2, 0) + groups({{40, "3"}});
  read(drawing(circle + arc + flat));
  ASSERT_EQ(placed.size(), 2u);
  const std::vector<double>& c = placed[0].vals;
  // The circle's first arc lies at its own z and the second at z + 4, its thickness. Both have the
  // centre (1, 2), and the sweep is a full turn.
  EXPECT_EQ(placed[0].kind, "proj_arc");
  dxf_reader_expect_point({c[0], c[1], c[2]}, 1 * DxfReaderM, 2 * DxfReaderM, 0);
  dxf_reader_expect_point({c[13], c[14], c[15]}, 1 * DxfReaderM, 2 * DxfReaderM, 4 * DxfReaderM);
  EXPECT_NEAR(c[9], 3 * DxfReaderM, 1);
  EXPECT_NEAR(c[12], 2 * kDxfReaderPi, 1e-6);
  // From 350 to 10 degrees the end lies below the start, so a turn is added: 370 - 350 = 20.
  const std::vector<double>& a = placed[1].vals;
  EXPECT_NEAR(a[11], 350 * kDxfReaderPi / 180, 1e-5);
  EXPECT_NEAR(a[12], 20 * kDxfReaderPi / 180, 1e-5);
}

// An end angle below the start is taken a turn on, and one more than a turn below it as
// many turns on as bring the sweep into (0, 360] degrees.
TEST_F(DxfTest, ArcSweepsLieWithinOneTurn) {
  // From 800 to 10 the end goes three turns on to 1090, a sweep of 290. From 0 to -720 it goes on
  // to 360, since a sweep of 0 is not allowed. Only ends below the start are moved: -30 to 1000
  // stays 1030.
  struct Case {
    const char *start, *end;
    double sweep;  // degrees
  } cases[] = {{"350", "10", 20}, {"10", "350", 340}, {"800", "10", 290},
               {"10", "-400", 310}, {"0", "-720", 360}, {"-30", "1000", 1030}};
  std::string arcs;
  for (const Case& c : cases)
    arcs += groups({{0, "ARC"}, {8, "0"}}) + xyz(10, 0, 0, 0) +
            groups({{40, "1"}, {39, "1"}, {50, c.start}, {51, c.end}});
  read(drawing(arcs));
  ASSERT_EQ(placed.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_NEAR(placed[i].vals[12], cases[i].sweep * kDxfReaderPi / 180, 1e-5)
        << cases[i].start << " to " << cases[i].end;
}

// With the fourth corner at z 0.5 the four corners no longer lie in a plane, so a shape cannot
// hold the face and it becomes a surface of order 2 both ways through the corners.
TEST_F(DxfTest, ThreeDFacesFlatAndBent) {
  auto face = [](double z4) {
    return groups({{0, "3DFACE"}, {8, "0"}}) + xyz(10, 0, 0, 0) + xyz(11, 1, 0, 0) +
           xyz(12, 1, 1, 0) + xyz(13, 0, 1, z4);
  };
  read(drawing(face(0) + face(0.5)));
  ASSERT_EQ(placed.size(), 2u);
  ASSERT_EQ(placed[0].kind, "shape");
  const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; i++)
    dxf_reader_expect_point(placed[0].pts[i], corners[i][0] * DxfReaderM, corners[i][1] * DxfReaderM, corners[i][2] * DxfReaderM);
  ASSERT_EQ(placed[1].kind, "bsurf");
  EXPECT_EQ(placed[1].vals, (std::vector<double>{2, 2, 2, 2, 1}));
  // the 2 x 2 mesh runs first, second, fourth, third corner
  dxf_reader_expect_point(placed[1].pts[2], 0, 1 * DxfReaderM, 0.5 * DxfReaderM);
  dxf_reader_expect_point(placed[1].pts[3], 1 * DxfReaderM, 1 * DxfReaderM, 0);
}

TEST_F(DxfTest, PolyfaceFacesAndBadVertexNumbers) {
  std::string v;
  // The corners of a unit square, which the face records below refer to by number, counted from 1.
  // The flags 192 mark a vertex that is a position; a face record has 128 alone.
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
    v += dxf_reader_vertex(x, y, 0, groups({{70, "192"}}));
  auto facerec = [](int a, int b, int c, int d) {
    return groups({{0, "VERTEX"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "128"},
                   {71, std::to_string(a)}, {72, std::to_string(b)}, {73, std::to_string(c)},
                   {74, std::to_string(d)}});
  };
  // The 0 in fourth place means the face has three corners. The sign of -3 does not change which
  // vertex is meant, so the second face uses vertex 3, at (1, 1). The third face names vertex 99
  // of four and is left out.
  v += facerec(1, 2, 3, 0) + facerec(1, -3, 4, 0) + facerec(1, 2, 99, 0);
  read(drawing(polyline(64, v, groups({{71, "4"}, {72, "3"}}))));
  ASSERT_EQ(placed.size(), 2u);
  for (const Placed& p : placed) {
    ASSERT_EQ(p.kind, "facet");
    ASSERT_EQ(p.pts.size(), 6u);  // three corners and their normals
    // normals sum e(i+1) x e(i) over the corners: a face running anticlockwise seen
    // from +z has its normal along -z
    for (int i = 3; i < 6; i++) dxf_reader_expect_point(p.pts[i], 0, 0, -1, 1e-6);
  }
  dxf_reader_expect_point(placed[1].pts[1], 1 * DxfReaderM, 1 * DxfReaderM, 0);
}

// 3 rows of 4 vertices, closed along the rows and across them, become 4 rows of 5. The height c *
// r differs from vertex to vertex, so a pole from the wrong place is noticed.
TEST_F(DxfTest, PolygonMeshClosedBothWays) {
  std::string v;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) v += dxf_reader_vertex(c, r, c * r, groups({{70, "64"}}));
  read(drawing(polyline(16 | 1 | 32, v, groups({{71, "3"}, {72, "4"}}))));
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_EQ(placed[0].kind, "bsurf");
  EXPECT_EQ(placed[0].vals, (std::vector<double>{2, 2, 5, 4, 1}));
  ASSERT_EQ(placed[0].pts.size(), 20u);
  dxf_reader_expect_point(placed[0].pts[4], 0, 0, 0);       // first point of a row repeated
  dxf_reader_expect_point(placed[0].pts[8], 3 * DxfReaderM, 1 * DxfReaderM, 3 * DxfReaderM);
  dxf_reader_expect_point(placed[0].pts[15], 0, 0, 0);      // first row repeated after the last
}

TEST_F(DxfTest, MeshShorterThanItsSizeIsSkipped) {
  std::string v;
  // The header promises 3 x 3 = 9 vertices and 5 come, so the mesh is dropped whole and not filled
  // up or read past its end.
  for (int i = 0; i < 5; i++) v += dxf_reader_vertex(i, i % 2, 0, groups({{70, "64"}}));
  read(drawing(polyline(16, v, groups({{71, "3"}, {72, "3"}}))));
  EXPECT_TRUE(placed.empty());
  EXPECT_TRUE(rdtest::said("dxf mesh of 3 x 3 vertices holds 5"));
}

TEST_F(DxfTest, LongPolylinesMoveToTheHeap) {
  std::string v;
  // Each vertex has a bulge group of 0, which bends nothing, so the line string must have all 1500
  // points in order with or without the bulge values.
  for (int i = 0; i < 1500; i++) v += dxf_reader_vertex(i, 0, 0, groups({{42, "0"}}));
  read(drawing(polyline(0, v)));
  ASSERT_EQ(placed.size(), 1u);
  ASSERT_EQ(placed[0].kind, "lstring");  // bulges dropped with the move
  ASSERT_EQ(placed[0].pts.size(), 1500u);
  dxf_reader_expect_point(placed[0].pts[1499], 1499 * DxfReaderM, 0, 0);
}

// Each text is captured as origin, x axis and y axis. The angle of 90 degrees turns x to (0, 1, 0)
// and y to (-1, 0, 0). The extrusion of -z mirrors the third text: its position (1, 0, 0) becomes
// (-1, 0, 0) and it runs along -x.
TEST_F(DxfTest, TextsAndTheirAxes) {
  std::string e = text("Hello", {1, 2, 3}, 0.5) +
                  text("Up", {0, 0, 0}, 1, groups({{50, "90"}})) +
                  text("Mirror", {1, 0, 0}, 1, groups({{210, "0"}, {220, "0"}, {230, "-1"}}));
  read(drawing(e));
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].chars, "Hello");
  dxf_reader_expect_point(placed[0].pts[0], 1 * DxfReaderM, 2 * DxfReaderM, 3 * DxfReaderM);
  EXPECT_NEAR(placed[0].vals[1], 0.5 * DxfReaderM, 1e-3);
  dxf_reader_expect_point(placed[1].pts[1], 0, 1, 0, 1e-6);
  dxf_reader_expect_point(placed[1].pts[2], -1, 0, 0, 1e-6);
  dxf_reader_expect_point(placed[2].pts[0], -1 * DxfReaderM, 0, 0);
  dxf_reader_expect_point(placed[2].pts[1], -1, 0, 0, 1e-6);
}

TEST_F(DxfTest, TextCommandsBecomeViewCommandsLightsAndControlPoints) {
  // The layers named A1 to A6 just take up places, so that ARM becomes level 3, HAND level 7 and
  // LAMPS level 8.
  std::string layers = layer_table({{"A1", "1", "0"}, {"A2", "1", "0"}, {"ARM", "1", "0"},
                                    {"A4", "1", "0"}, {"A5", "1", "0"}, {"A6", "1", "0"},
                                    {"HAND", "1", "0"}, {"LAMPS", "1", "0"}});
  // Only the first rotate is complete; the second lacks its last value and has to be reported and
  // left out. The word hand in lower case names no layer and adds no level.
  std::string e = text("$qzxrotate elbow 10 0 90 (ARM, HAND, hand)", {0, 0, 0}, 1) +
                  text("$qzxrotate elbow 10 0", {0, 0, 0}, 1) +
                  text("$qzxlight sun", {0, 0, 0}, 1) +
                  text("$qzxlight lamp intensity(2) levels(LAMPS)", {0, 0, 0}, 1) +
                  text("$qzxlight dim levels(lamps)", {0, 0, 0}, 1) +
                  text("$qzxcontrol corner", {1, 2, 3}, 1);
  PWRF_FILE* f = open(drawing(e, layers));
  ASSERT_NE(f, nullptr);
  pass1(f);
  PWRF_QZXCMD* cmds = nullptr;
  pwrf_get_qzxcmd_list(f, &cmds);
  ASSERT_NE(cmds, nullptr);
  EXPECT_EQ(cmds->next, nullptr);
  // Level n is bit n - 1: ARM gives 0x04 and HAND 0x40, together 0x44.
  EXPECT_EQ(cmds->levels_lo, 0x44u);
  EXPECT_EQ(cmds->levels_hi, 0u);
  EXPECT_TRUE(rdtest::said("error, qzxcmd=<$qzxrotate elbow 10 0>"));
  int lights = 0;
  for (PWRF_LIGHT* l = f->new_lights ? f->new_lights : f->lights; l; l = l->next, lights++) {
    if (std::string(l->name) == "lamp") {
      EXPECT_EQ(l->levels_lo, 1u << 7);
      // Bit 31 of the high word would be level 64, beyond the 63 there are, so it is masked out of
      // the comparison.
      EXPECT_EQ(l->levels_hi & 0x7FFFFFFFu, 0u);
    } else if (std::string(l->name) == "dim") {  // "lamps" names no layer
      EXPECT_EQ(l->levels_lo, 0u);
      EXPECT_EQ(l->levels_hi & 0x7FFFFFFFu, 0u);
    } else {
      // The sun names no levels and so lights them all, unlike dim, which named a layer that does
      // not exist and lights none.
      EXPECT_EQ(l->levels_lo, 0xFFFFFFFFu);
    }
  }
  EXPECT_EQ(lights, 3);
  // The control point is looked up after the second pass, which is where the text is met as an
  // element to place.
  pwrf_load_geometry(f);
  PHOTO_MATCH* pm = nullptr;
  pwrf_get_photo_match(f, &pm);
  ASSERT_NE(pm, nullptr);
  ASSERT_NE(pm->controls, nullptr);
  EXPECT_STREQ(pm->controls->name, "corner");
  dxf_reader_expect_point({pm->controls->location[0], pm->controls->location[1], pm->controls->location[2]},
               1 * DxfReaderM, 2 * DxfReaderM, 3 * DxfReaderM);
}

// ---- Block insertion ----

TEST_F(DxfTest, InsertionsMoveScaleTurnAndRepeatBlocks) {
  struct Case {
    const char* what;
    std::string blocks, entities;
    std::vector<std::array<double, 3>> ends;  // second point of each line placed
  };
  // Relative to its base point the line runs from (0, 0) to (1, 0), so the expected ends below
  // follow from the insertion alone.
  const std::string unit = block("U", {1, 1, 0}, dxf_reader_line({1, 1, 0}, {2, 1, 0}));
  // First case: the end (1, 0) is scaled to (2, 0), turned to (0, 2) and moved to (10, 2).
  // Mirrored: the insertion point (10, 0, 2) becomes (-10, 0, -2) and the line runs along -x to
  // -11. Arrays run through the columns of a row before the next row. Nested: 100 + 5 + 1 = 106.
  const Case cases[] = {
      {"scale 2, rotation 90", unit,
       insert("U", {10, 0, 0}, groups({{41, "2"}, {42, "2"}, {43, "2"}, {50, "90"}})),
       {{10, 2, 0}}},
      {"stretched along y", block("V", {0, 0, 0}, dxf_reader_line({0, 0, 0}, {1, 1, 0})),
       insert("V", {0, 0, 0}, groups({{42, "3"}})), {{1, 3, 0}}},
      {"mirrored by its extrusion", unit,
       insert("U", {10, 0, 2}, groups({{210, "0"}, {220, "0"}, {230, "-1"}})), {{-11, 0, -2}}},
      {"array of 3 columns and 2 rows", unit,
       insert("U", {0, 0, 0}, groups({{70, "3"}, {71, "2"}, {44, "5"}, {45, "4"}})),
       {{1, 0, 0}, {6, 0, 0}, {11, 0, 0}, {1, 4, 0}, {6, 4, 0}, {11, 4, 0}}},
      {"nested", unit + block("OUTER", {0, 0, 0}, insert("U", {5, 0, 0})),
       insert("OUTER", {100, 0, 0}), {{106, 0, 0}}},
      {"block names compare exactly", unit, insert("u", {0, 0, 0}), {}},
      {"reading goes on after the insertion", unit,
       insert("U", {0, 0, 0}) + groups({{0, "ATTRIB"}, {8, "0"}, {1, "x"}}) +
           dxf_reader_line({0, 0, 0}, {7, 7, 7}),
       {{1, 0, 0}, {7, 7, 7}}},
      {"unknown block", unit, insert("NONE", {0, 0, 0}) + dxf_reader_line({0, 0, 0}, {7, 7, 7}),
       {{7, 7, 7}}},
      // copies without spacing all lie on the first: one is drawn
      {"zero column spacing", unit, insert("U", {0, 0, 0}, groups({{70, "3"}, {44, "0"}})),
       {{1, 0, 0}}},
      {"zero column spacing, rows 4 apart", unit,
       insert("U", {0, 0, 0}, groups({{70, "3"}, {71, "2"}, {44, "0"}, {45, "4"}})),
       {{1, 0, 0}, {1, 4, 0}}},
      {"zero scale of an array", unit,
       insert("U", {0, 0, 0}, groups({{71, "2"}, {45, "1"}, {42, "0"}})), {}},
      {"all scales zero", unit, insert("U", {0, 0, 0}, groups({{41, "0"}, {42, "0"}, {43, "0"}})),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    placed.clear();
    read(drawing(c.entities, "", c.blocks));
    ASSERT_EQ(placed.size(), c.ends.size());
    for (size_t i = 0; i < placed.size(); i++) {
      EXPECT_EQ(placed[i].kind, "lstring");
      dxf_reader_expect_point(placed[i].pts[1], c.ends[i][0] * DxfReaderM, c.ends[i][1] * DxfReaderM, c.ends[i][2] * DxfReaderM);
    }
  }
  // Each insertion puts its transformation in place for the block's entities and has to take it
  // away again, for blocks without a drawn line too.
  EXPECT_EQ(shared_cell_xform, nullptr);
}

// The block's line is by block, and the insertion has no colour of its own, so the colour comes
// from the insertion's layer, which is 5 although it is called RED. The insertion on the frozen
// layer draws nothing.
TEST_F(DxfTest, InsertionColourAndLayer) {
  std::string layers = layer_table({{"RED", "5", "0"}, {"ICE", "2", "1"}});
  std::string blocks = block("B", {0, 0, 0}, dxf_reader_line({0, 0, 0}, {1, 0, 0}, groups({{62, "0"}})));
  std::string e = groups({{0, "INSERT"}, {8, "RED"}, {2, "B"}}) + xyz(10, 0, 0, 0) +
                  groups({{0, "INSERT"}, {8, "ICE"}, {2, "B"}}) + xyz(10, 0, 0, 0);
  read(drawing(e, layers, blocks));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].color, 5);
}

// Inside a block, by layer (256, or no colour group) takes the entity's layer colour and
// only by block (0) the insertion's; on a layer that is off (negative colour) whatever
// takes the layer's colour is not drawn, while an entity of its own colour still is.
TEST_F(DxfTest, ByLayerByBlockAndLayersThatAreOff) {
  std::string layers = layer_table({{"WALLS", "3", "0"}, {"RED", "1", "0"}, {"OFF", "-4", "0"}});
  // The end x of a line serves as its number, so the expected list can name each line and its
  // colour.
  auto marked = [](double x, const std::string& extra, const std::string& layer) {
    return dxf_reader_line({0, 0, 0}, {x, 0, 0}, extra, layer);
  };
  std::string blocks =
      block("B", {0, 0, 0},
            marked(1, groups({{62, "256"}}), "WALLS") + marked(2, "", "WALLS") +
                marked(3, groups({{62, "0"}}), "WALLS") + marked(4, groups({{62, "6"}}), "WALLS"));
  std::string e = groups({{0, "INSERT"}, {8, "RED"}, {2, "B"}, {62, "5"}}) + xyz(10, 0, 0, 0) +
                  groups({{0, "INSERT"}, {8, "OFF"}, {2, "B"}}) + xyz(10, 0, 0, 10) +
                  marked(5, "", "OFF") + marked(6, groups({{62, "256"}}), "OFF") +
                  marked(7, groups({{62, "2"}}), "OFF") + marked(8, groups({{62, "256"}}), "RED");
  read(drawing(e, layers, blocks));
  const std::vector<std::pair<double, int>> want = {{1, 3}, {2, 3}, {3, 5}, {4, 6}, {1, 3},
                                                    {2, 3}, {4, 6}, {7, 2}, {8, 1}};
  expect_line_ends_and_colours(want);
}

// Layer 0 of an inserted block stands for the insertion's layer: by layer there takes
// that layer's colour (through a nested insertion on layer 0 too), and none when it is
// off; an entity of its own colour keeps it, and layer 0 outside blocks is itself.
TEST_F(DxfTest, ByLayerOnLayerZeroOfABlockTakesTheInsertionsLayer) {
  std::string layers =
      layer_table({{"0", "7", "0"}, {"RED", "1", "0"}, {"BLUE", "5", "0"}, {"OFF", "-4", "0"}});
  auto marked = [](double x, const std::string& extra) {
    return dxf_reader_line({0, 0, 0}, {x, 0, 0}, extra, "0");
  };
  std::string blocks =
      block("B", {0, 0, 0}, marked(1, "") + marked(2, groups({{62, "256"}})) +
                                marked(3, groups({{62, "3"}}))) +
      block("N", {0, 0, 0}, insert("B", {0, 0, 0}));
  // Like insert(), but on a layer of the caller's choice, which is what this test is about.
  auto on = [](const std::string& name, const std::string& layer) {
    return groups({{0, "INSERT"}, {8, layer}, {2, name}}) + xyz(10, 0, 0, 0);
  };
  read(drawing(on("B", "RED") + on("N", "BLUE") + on("B", "OFF") + marked(4, ""), layers,
               blocks));
  const std::vector<std::pair<double, int>> want = {{1, 1}, {2, 1}, {3, 3}, {1, 5},
                                                    {2, 5}, {3, 3}, {3, 3}, {4, 7}};
  expect_line_ends_and_colours(want);
}

TEST_F(DxfTest, BlocksThatInsertThemselvesOrNestTooDeepAreRefused) {
  struct Case {
    const char* what;
    std::string blocks, entities, message;
    size_t lines;
  };
  // Blocks C0 to C19, each with one line and an insertion of the next, so the number of lines
  // drawn tells how deep the reader went. The 16 expected show that 16 levels are followed and the
  // next insertion is refused.
  std::string chain;
  for (int i = 0; i < 20; i++)
    chain += block("C" + std::to_string(i), {0, 0, 0},
                   dxf_reader_line({0, 0, 0}, {1, 0, 0}) + insert("C" + std::to_string(i + 1), {1, 0, 0}));
  const Case cases[] = {
      {"directly", block("SELF", {0, 0, 0}, dxf_reader_line({0, 0, 0}, {1, 0, 0}) + insert("SELF", {1, 0, 0})),
       insert("SELF", {0, 0, 0}), "dxf block <SELF> inserts itself", 1},
      {"through another",
       block("A", {0, 0, 0}, insert("B", {0, 0, 0})) +
           block("B", {0, 0, 0}, dxf_reader_line({0, 0, 0}, {1, 0, 0}) + insert("A", {0, 0, 0})),
       insert("A", {0, 0, 0}), "dxf block <A> inserts itself", 1},
      {"too deep", chain, insert("C0", {0, 0, 0}), "nested too deeply", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    placed.clear();
    // The loose line to (9, 9, 9) comes after the refused insertion. It has to be the last
    // placement, which shows that only the offending insertion is given up and the drawing is read
    // on.
    read(drawing(c.entities + dxf_reader_line({0, 0, 0}, {9, 9, 9}), "", c.blocks));
    EXPECT_TRUE(rdtest::said(c.message));
    ASSERT_EQ(placed.size(), c.lines + 1);
    dxf_reader_expect_point(placed.back().pts[1], 9 * DxfReaderM, 9 * DxfReaderM, 9 * DxfReaderM);
  }
}

TEST_F(DxfTest, APassHaltedInsideABlockLeavesNothingForTheNext) {
  std::string blocks = block("B", {0, 0, 0}, dxf_reader_line({0, 0, 0}, {1, 0, 0}) + dxf_reader_line({0, 0, 0}, {2, 0, 0}));
  // A whole pass places two lines in each of two columns and then the loose line, five in all.
  PWRF_FILE* f = open(drawing(insert("B", {0, 0, 0}, groups({{70, "2"}, {44, "10"}})) +
                                  dxf_reader_line({0, 0, 0}, {3, 0, 0}),
                              "", blocks));
  ASSERT_NE(f, nullptr);
  pass1(f);
  // Halts at the very first line, while the block is open and another line, a second column and a
  // loose line are still to come.
  dxf_halt_after = 1;
  pwrf_load_geometry(f);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(dxf_stack, nullptr);
  EXPECT_EQ(shared_cell_xform, nullptr);
  dxf_halt_after = 0;
  placed.clear();
  // Runs on the same file without another first pass, so a leftover block, transformation or array
  // position from the halted pass would show in the list.
  pwrf_load_geometry(f);
  ASSERT_EQ(placed.size(), 5u);
  // In order the ends are 1, 2, 11, 12 and 3: the third is the block's first line again, one
  // column of 10 further on.
  dxf_reader_expect_point(placed[0].pts[1], 1 * DxfReaderM, 0, 0);
  dxf_reader_expect_point(placed[2].pts[1], 11 * DxfReaderM, 0, 0);
  dxf_reader_expect_point(placed[4].pts[1], 3 * DxfReaderM, 0, 0);
}

TEST_F(DxfTest, RangeCoversTheEntitiesAndInsertions) {
  std::string blocks = block("B", {0, 0, 0}, dxf_reader_line({0, 0, 0}, {1, 1, 1}));
  PWRF_FILE* f = open(drawing(dxf_reader_line({-1, -2, -3}, {1, 0, 0}) + insert("B", {10, 0, 0}), "", blocks));
  ASSERT_NE(f, nullptr);
  pass1(f);
  pwrf_load_geometry(f);
  real lo[3], hi[3];
  pwrf_get_range(f, lo, hi);
  // The low corner comes from the loose line. The high one comes from the inserted line, which
  // runs from (10, 0, 0) to (11, 1, 1), so the range has to be taken after the insertion is
  // applied.
  dxf_reader_expect_point({lo[0], lo[1], lo[2]}, -1 * DxfReaderM, -2 * DxfReaderM, -3 * DxfReaderM);
  dxf_reader_expect_point({hi[0], hi[1], hi[2]}, 11 * DxfReaderM, 1 * DxfReaderM, 1 * DxfReaderM);
}

// The range covers what the placement draws: a circle or line raised by its thickness
// reaches its top, a polyline's bulges reach the tops of their arcs (the renderers cull and
// bin by the range, so a range of the points alone cut such entities off).
TEST_F(DxfTest, RangeReachesThicknessAndBulges) {
  struct Case {
    const char* what;
    std::string entity;
    // The box the range has to contain, in drawing units.
    std::array<double, 3> lo, hi;
  };
  const std::string up5 = groups({{39, "5"}});
  // Circles count with their radius along every axis: radius 3 at z 0 gives -3 to 3, and raised by
  // 5 it gives -3 to 5 + 3 = 8. A line's ends are not turned by its extrusion, which just sets the
  // way of the thickness, so x stays 0 to 4. The last case has a chord from (4, 0) to (4, 4),
  // hence centre (4, 2), radius 2 and x up to 6.
  const Case cases[] = {
      {"circle without thickness",
       groups({{0, "CIRCLE"}, {8, "0"}}) + xyz(10, 1, 2, 0) + groups({{40, "3"}}),
       {-2, -1, -3}, {4, 5, 3}},
      {"circle raised 5", groups({{0, "CIRCLE"}, {8, "0"}}) + xyz(10, 1, 2, 0) + groups({{40, "3"}}) + up5,
       {-2, -1, -3}, {4, 5, 8}},
      {"line lowered 2 along -z", dxf_reader_line({0, 0, 0}, {4, 0, 0}, groups({{39, "2"}}) + xyz(210, 0, 0, -1)),
       {0, 0, -2}, {4, 0, 0}},
      // (0,0) -> (2,0) bulge 1 (a half circle of radius 1 below the chord, clockwise from
      // the DXF's point of view: bulge 1 turns left), then back with bulge 1: a circle.
      {"closed polyline of two half circles",
       polyline(1, dxf_reader_vertex(0, 0, 0, groups({{42, "1"}})) + dxf_reader_vertex(2, 0, 0, groups({{42, "1"}}))),
       {0, -1, -1}, {2, 1, 1}},
      // one bulge group, on the third point: its arc to the fourth reaches x = 6
      {"bulge on a later point only",
       polyline(1, dxf_reader_vertex(0, 0, 0) + dxf_reader_vertex(2, 0, 0) +
                       dxf_reader_vertex(4, 0, 0, groups({{42, "1"}})) + dxf_reader_vertex(4, 4, 0)),
       {0, 0, 0}, {6, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rdtest::reset();
    // The geometry is not loaded: the range has to be complete after the first pass.
    PWRF_FILE* f = open(drawing(c.entity));
    ASSERT_NE(f, nullptr);
    pass1(f);
    real lo[3], hi[3];
    pwrf_get_range(f, lo, hi);
    // each bound at least as far out as the entity reaches (the arc bound is a disc)
    for (int k = 0; k < 3; k++) {
      // Tests one side only, so a range wider than the entity passes; what must not happen is a
      // bound that cuts into it. The 1 allows for rounding, in positional units.
      EXPECT_LE(lo[k], c.lo[k] * DxfReaderM + 1) << "axis " << k;
      EXPECT_GE(hi[k], c.hi[k] * DxfReaderM - 1) << "axis " << k;
    }
  }
}

}  // namespace
