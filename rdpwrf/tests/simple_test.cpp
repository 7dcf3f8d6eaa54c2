// Readers of line strings, shapes, ellipses, arcs and texts: design files written with
// dgnwrite go through the passes and reach the placement functions with the values
// written; damaged elements are skipped with a warning and never read past.
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"

// The capture functions take the placement functions' whole argument lists.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

using dgnwrite::Pt;
using dgnwrite::Words;

const double kSimplePi = 3.14159265358979323846;
const double kSimpleIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// One placement call as a capture function saw it. For line strings and shapes, pts holds the
// vertices; for ellipses, arcs and texts it holds the centre or origin followed by the x and y
// axes. vals holds the two radii, then start and sweep for arcs, or width and height for texts.
struct SimplePlaced {
  std::string kind;
  int level = 0, color = 0, symb = 0, closure = 0, font = 0;
  std::vector<std::array<double, 3>> pts;
  std::vector<double> vals;
  std::string text;
  // Filled in by the head-only capture functions alone. The full ones leave it at 0, and there
  // pts.size() is the count.
  int count = 0;              // the count handed over
  bool vertices_given = false;  // whether a vertex array came with it
};

std::vector<SimplePlaced>& simple_placed() {
  static std::vector<SimplePlaced> p;
  return p;
}

// The reference points into the vector, so it is valid until the next record is added. Each
// capture function finishes its record before it returns.
SimplePlaced& simple_record(const char* kind, int level, int color, int symb) {
  simple_placed().push_back({});
  SimplePlaced& p = simple_placed().back();
  p.kind = kind;
  p.level = level;
  p.color = color;
  p.symb = symb;
  return p;
}

void add_points(SimplePlaced& p, int count, const pwrf_point* pts) {
  // The points are copied, so a record does not depend on the caller's array after the call.
  for (int i = 0; i < count; i++) p.pts.push_back({pts[i][0], pts[i][1], pts[i][2]});
}

void add_vectors(SimplePlaced& p, const real* a, const real* b, const real* c) {
  for (const real* v : {a, b, c}) p.pts.push_back({v[0], v[1], v[2]});
}

// The two macros supply the parameters shared by the placement functions, among them the level,
// color and symb used here.
void simple_cap_lstring(PWRF_HEAD, int count, const pwrf_point* pts, PWRF_TAIL) {
  add_points(simple_record("lstring", level, color, symb), count, pts);
}

void simple_cap_shape(PWRF_HEAD, int count, const pwrf_point* pts, int closure, PWRF_TAIL) {
  SimplePlaced& p = simple_record("shape", level, color, symb);
  add_points(p, count, pts);
  p.closure = closure;
}

// Receivers that look at no vertex, as registered with rdpwrf_*_heads.
void cap_lstring_head(PWRF_HEAD, int count, const pwrf_point* pts, PWRF_TAIL) {
  // Leaves pts empty and notes just the count and whether an array was passed, since a head-only
  // receiver is expected to get a null pointer.
  SimplePlaced& p = simple_record("lstring", level, color, symb);
  p.count = count;
  p.vertices_given = pts != nullptr;
}

void cap_shape_head(PWRF_HEAD, int count, const pwrf_point* pts, int closure, PWRF_TAIL) {
  SimplePlaced& p = simple_record("shape", level, color, symb);
  p.count = count;
  p.vertices_given = pts != nullptr;
  p.closure = closure;
}

void cap_ellipse(PWRF_HEAD, const real c[3], const real x[3], const real y[3], real primary,
                 real secondary, int closure, PWRF_TAIL) {
  SimplePlaced& p = simple_record("ellipse", level, color, symb);
  add_vectors(p, c, x, y);
  p.vals = {primary, secondary};
  p.closure = closure;
}

void cap_arc(PWRF_HEAD, const real c[3], const real x[3], const real y[3], real primary,
             real secondary, real start, real sweep, PWRF_TAIL) {
  SimplePlaced& p = simple_record("arc", level, color, symb);
  add_vectors(p, c, x, y);
  p.vals = {primary, secondary, start, sweep};
}

void simple_cap_text(PWRF_HEAD, const real o[3], const real x[3], const real y[3], real width,
              real height, int count, const char* chars, int font, PWRF_TAIL) {
  SimplePlaced& p = simple_record("text", level, color, symb);
  add_vectors(p, o, x, y);
  p.vals = {width, height};
  // The length comes from count, so the characters need no terminator and an empty text gives an
  // empty string.
  p.text.assign(chars, count);
  p.font = font;
}

dgnwrite::Symb symb(int level, int color = 0, int weight = 0, int style = 0) {
  dgnwrite::Symb s;
  s.level = level;
  s.color = color;
  s.weight = weight;
  s.style = style;
  return s;
}

// Gives each vertex its own value on each axis, so swapped axes or an index that is off by one
// show up: vertex 2 is (201, -100, 14).
Pt simple_vertex(int j) { return Pt{100 * j + 1, -50 * j, 7 * j}; }

std::vector<Pt> vertices(int n) {
  std::vector<Pt> v;
  for (int j = 0; j < n; j++) v.push_back(simple_vertex(j));
  return v;
}

// An element buffer holding the words as the reader would after reading them.
PWRF_ELEMENT simple_element_of(const Words& w) {
  PWRF_ELEMENT el{};
  // Copies no more than the buffer holds and sets cut when words were left out, so the routines
  // under test get a length that matches the words present.
  el.nwords = (int)std::min<size_t>(w.size(), PWRF_MAX_WORDS);
  el.cut = w.size() > PWRF_MAX_WORDS;
  for (int i = 0; i < el.nwords; i++) el.w[i] = w[i];
  int type = pwrf_el_type(&el);
  // Curves (11) and point strings (13) share the code of line strings, 4. The code is the index
  // into the geometry table, so it has to be set as the reader sets it.
  el.code = (uint16_t)(type == 11 || type == 13 ? 4 : type);
  return el;
}

// Shortens an element to n words, keeping its header consistent.
Words cut_to(Words w, size_t n) {
  w.resize(n);
  w[1] = (uint16_t)(n - 2);
  w[15] = (uint16_t)(n > 16 ? n - 16 : 0);
  return w;
}

class simple_readers : public ::testing::Test {
 protected:
  // Tests with several cases call this again for each one, so that no placement, message or
  // registration carries over. Registering the full receivers here also means that a test wanting
  // others has to do so after SetUp().
  void SetUp() override {
    rdtest::reset();
    simple_placed().clear();
    rdpwrf_lstring(simple_cap_lstring);
    rdpwrf_shape(simple_cap_shape);
    rdpwrf_ellipse(cap_ellipse);
    rdpwrf_arc(cap_arc);
    rdpwrf_text(simple_cap_text);
  }
  void TearDown() override { rdtest::reset(); }

  // Writes the elements to a file and runs both passes over it. A failed ASSERT leaves this
  // function but not the test that called it, so tests check the number of placements before they
  // index them. Each call overwrites the same file.
  void load(const std::vector<Words>& elements) {
    std::string path = dir.file("simple.dgn");
    ASSERT_TRUE(dgnwrite::save_design(path, elements));
    PWRF_FILE* f = nullptr;
    ASSERT_NE(pwrf_open(&f, path.c_str()), nullptr);
    pwrf_pass1(f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    pwrf_load_geometry(f);
  }

  rdtest::ScratchDir dir;
};

// Compares exactly, because whole coordinates come through the reader without rounding.
void simple_expect_point(const std::array<double, 3>& got, Pt want, const std::string& what) {
  EXPECT_EQ(got[0], want.x) << what;
  EXPECT_EQ(got[1], want.y) << what;
  EXPECT_EQ(got[2], want.z) << what;
}

// Allows a small error, because axes are rebuilt from a rotation stored with limited precision.
void expect_vec(const std::array<double, 3>& got, double x, double y, double z,
                const std::string& what) {
  EXPECT_NEAR(got[0], x, 1e-5) << what;
  EXPECT_NEAR(got[1], y, 1e-5) << what;
  EXPECT_NEAR(got[2], z, 1e-5) << what;
}

TEST_F(simple_readers, LineStringsCurvesAndLines) {
  struct Case {
    // For types 11 and 13, the first two and last two vertices are guides and are not placed: 10
    // vertices leave 6, starting at vertex 2, and 7 leave 3.
    int type, vertices, placed, first;
  } cases[] = {{4, 5, 5, 0}, {11, 10, 6, 2}, {13, 7, 3, 2}, {4, 101, 101, 0}, {3, 2, 2, 0}};
  for (const auto& c : cases) {
    SetUp();
    Words w = c.type == 3 ? dgnwrite::line(symb(5, 9, 2, 1), simple_vertex(0), simple_vertex(1))
                          : dgnwrite::line_string(symb(5, 9, 2, 1), vertices(c.vertices), c.type);
    load({w});
    std::string what = "type " + std::to_string(c.type) + " of " + std::to_string(c.vertices);
    ASSERT_EQ(simple_placed().size(), 1u) << what;
    const SimplePlaced& p = simple_placed()[0];
    EXPECT_EQ(p.kind, "lstring") << what;
    EXPECT_EQ(p.level, 5);
    EXPECT_EQ(p.color, 9);
    // Colour 9 in the high byte, then weight 2 shifted by three bits and style 1: 0x0900 + 0x10 +
    // 0x01.
    EXPECT_EQ(p.symb, 0x0911);
    ASSERT_EQ((int)p.pts.size(), c.placed) << what;
    for (int j = 0; j < c.placed; j++) simple_expect_point(p.pts[j], simple_vertex(c.first + j), what);
  }
}

TEST_F(simple_readers, ShapeDropsItsClosingPoint) {
  std::vector<Pt> square = {Pt{0, 0, 0}, Pt{50, 0, 0}, Pt{50, 50, 0}, Pt{0, 50, 0}, Pt{0, 0, 0}};
  load({dgnwrite::shape(symb(7, 4), square)});
  ASSERT_EQ(simple_placed().size(), 1u);
  const SimplePlaced& p = simple_placed()[0];
  EXPECT_EQ(p.kind, "shape");
  EXPECT_EQ(p.closure, 15);
  // Five vertices are stored, the last repeating the first. Four are placed, since the closing
  // edge is implied by the shape.
  ASSERT_EQ(p.pts.size(), 4u);
  for (int j = 0; j < 4; j++) simple_expect_point(p.pts[j], square[j], "vertex");
}

TEST_F(simple_readers, EllipsesAndArcs) {
  // The axes are the columns of the matrix: the first, (0, 1, 0), is the x axis and the second,
  // (-1, 0, 0), the y axis.
  const double turned[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // x axis along +y
  load({dgnwrite::ellipse(symb(1), 300, 200, kSimpleIdentity, {10, 20, 30}),
        dgnwrite::ellipse(symb(1), 40, 40, turned, {-5, 0, 0}),
        dgnwrite::arc(symb(2), 30, 90, 300, 200, kSimpleIdentity, {1, 2, 3}),
        dgnwrite::arc(symb(2), -45, -120, 10, 20, turned, {0, 0, 0}),
        dgnwrite::arc(symb(2), 10, 0, 5, 5, kSimpleIdentity, {0, 0, 0})});
  ASSERT_EQ(simple_placed().size(), 5u);
  const SimplePlaced& e = simple_placed()[0];
  EXPECT_EQ(e.kind, "ellipse");
  expect_vec(e.pts[0], 10, 20, 30, "centre");
  expect_vec(e.pts[1], 1, 0, 0, "x axis");
  expect_vec(e.pts[2], 0, 1, 0, "y axis");
  EXPECT_EQ(e.vals[0], 300);
  EXPECT_EQ(e.vals[1], 200);
  EXPECT_EQ(e.closure, 15);
  expect_vec(simple_placed()[1].pts[1], 0, 1, 0, "turned x axis");
  expect_vec(simple_placed()[1].pts[2], -1, 0, 0, "turned y axis");

  // A stored sweep of 0 stands for a full turn, so the third arc is expected with 360 degrees. A
  // negative sweep keeps its sign, which gives the direction.
  struct Arc {
    double start, sweep;
  } arcs[] = {{30, 90}, {-45, -120}, {10, 360}};
  for (int i = 0; i < 3; i++) {
    // The two ellipses come first, so the arcs begin at index 2.
    const SimplePlaced& a = simple_placed()[2 + i];
    EXPECT_EQ(a.kind, "arc");
    // Angles are written in degrees and handed over in radians: 30 becomes about 0.5236.
    EXPECT_NEAR(a.vals[2], arcs[i].start * kSimplePi / 180, 1e-6) << i;
    EXPECT_NEAR(a.vals[3], arcs[i].sweep * kSimplePi / 180, 1e-6) << i;
  }
  EXPECT_EQ(simple_placed()[2].vals[0], 300);
  expect_vec(simple_placed()[3].pts[1], 0, 1, 0, "arc x axis");
}

TEST_F(simple_readers, Texts) {
  struct Case {
    std::string chars;
    int font;
    // The length and height multipliers as stored in the element. The reader scales them by 0.006,
    // so 1000 gives a width of 6 and 2000 a height of 12.
    int32_t length, height;
  } cases[] = {{"Hello", 3, 1000, 2000}, {"Even", 0, 500, 500}, {"", 255, 1, 1}};
  std::vector<Words> elements;
  for (const auto& c : cases)
    elements.push_back(dgnwrite::text(symb(3, 2), c.font, c.length, c.height, kSimpleIdentity,
                                      Pt{5, 6, 7}, c.chars));
  load(elements);
  // The empty text is placed as well, with a count of 0.
  ASSERT_EQ(simple_placed().size(), 3u);
  for (int i = 0; i < 3; i++) {
    const SimplePlaced& t = simple_placed()[i];
    EXPECT_EQ(t.kind, "text");
    EXPECT_EQ(t.text, cases[i].chars);
    EXPECT_EQ(t.font, cases[i].font);
    EXPECT_NEAR(t.vals[0], cases[i].length * 0.006, 1e-4) << i;
    EXPECT_NEAR(t.vals[1], cases[i].height * 0.006, 1e-4) << i;
    expect_vec(t.pts[0], 5, 6, 7, "origin");
    expect_vec(t.pts[1], 1, 0, 0, "x direction");
    expect_vec(t.pts[2], 0, 1, 0, "y direction");
  }
}

// An element longer than the element buffer keeps the vertices the buffer holds.
TEST_F(simple_readers, LongLineStringIsCutToTheBuffer) {
  load({dgnwrite::line_string(symb(1), vertices(300)), dgnwrite::line(symb(1), simple_vertex(1), simple_vertex(2))});
  ASSERT_EQ(simple_placed().size(), 2u);
  // The vertices start after 19 words and take 6 words each, two per coordinate. A vertex that
  // fits only in part is not counted, so the division rounds down, to the 167 named in the
  // message.
  const int held = (PWRF_MAX_WORDS - 19) / 6;
  ASSERT_EQ((int)simple_placed()[0].pts.size(), held);
  simple_expect_point(simple_placed()[0].pts[held - 1], simple_vertex(held - 1), "last held vertex");
  EXPECT_TRUE(rdtest::said("cut to 167 vertices"));
  // The line after it arrives whole, so reading went on at the next element and not inside the
  // rest of the long one.
  EXPECT_EQ(simple_placed()[1].pts.size(), 2u);
}

TEST_F(simple_readers, DamagedElementsAreSkipped) {
  Words long_count = dgnwrite::line_string(symb(1), vertices(5));
  // Word 18 is the vertex count. It now claims 50 vertices where the element has 5, so a reader
  // that trusted it would run past the element's words.
  long_count[18] = 50;
  Words huge_shape = dgnwrite::shape(symb(1), vertices(4));
  huge_shape[18] = 0xFFFF;
  Words long_text = dgnwrite::text(symb(1), 0, 1, 1, kSimpleIdentity, Pt{}, "abcde");
  // Word 37 carries the number of characters: 200 are claimed and 5 are present.
  long_text[37] = 200;
  // 18 words end just before word 18, so the vertex count itself is missing. The cut elements in
  // the list below lose part of their fixed fields in the same way.
  Words no_count = cut_to(dgnwrite::line_string(symb(1), vertices(3)), 18);
  const Words cases[] = {
      long_count,
      huge_shape,
      long_text,
      no_count,
      cut_to(dgnwrite::ellipse(symb(1), 1, 1, kSimpleIdentity, {}), 40),
      cut_to(dgnwrite::arc(symb(1), 0, 90, 1, 1, kSimpleIdentity, {}), 44),
      cut_to(dgnwrite::text(symb(1), 0, 1, 1, kSimpleIdentity, Pt{}, "ab"), 30),
      cut_to(dgnwrite::line(symb(1), simple_vertex(0), simple_vertex(1)), 25),
  };
  int i = 0;
  for (const Words& w : cases) {
    SetUp();
    // The good line after the damaged element shows that the reader skips just the bad one. It is
    // also the only placement expected, so nothing partial may come from the damaged element.
    load({w, dgnwrite::line(symb(1), simple_vertex(3), simple_vertex(4))});
    ASSERT_EQ(simple_placed().size(), 1u) << "case " << i;
    EXPECT_EQ(simple_placed()[0].pts.size(), 2u) << "the next element still arrives, case " << i;
    EXPECT_TRUE(rdtest::said("corrupt")) << "case " << i;
    i++;
  }
}

// Receivers that read no vertices get the same calls, counts and head values as full
// receivers, and the same messages, for whole, cut, overlong and damaged elements.
TEST_F(simple_readers, HeadOnlyReceiversSeeWhatFullReceiversSee) {
  Words long_count = dgnwrite::line_string(symb(1), vertices(5));
  long_count[18] = 50;
  Words huge_shape = dgnwrite::shape(symb(1), vertices(4));
  huge_shape[18] = 0xFFFF;
  const std::vector<Words> cases[] = {
      {dgnwrite::line_string(symb(5, 9, 2, 1), vertices(5))},
      {dgnwrite::line_string(symb(5, 9), vertices(10), 11)},
      {dgnwrite::line_string(symb(5, 9), vertices(5), 13)},  // one vertex between the guides
      {dgnwrite::line_string(symb(2), vertices(1))},
      {dgnwrite::line_string(symb(2), vertices(300))},  // cut by the element buffer
      {dgnwrite::shape(symb(7, 4, 1), vertices(5))},
      {dgnwrite::shape(symb(7, 4), vertices(2))},
      {dgnwrite::shape(symb(7, 4), vertices(1))},
      {dgnwrite::shape(symb(3), vertices(150))},  // more than the shape buffer holds
      {dgnwrite::shape(symb(3), vertices(300))},
      {long_count, huge_shape, cut_to(dgnwrite::line_string(symb(1), vertices(3)), 18),
       cut_to(dgnwrite::shape(symb(1), vertices(3)), 18)},
  };
  int i = 0;
  for (const auto& elements : cases) {
    SetUp();
    load(elements);
    // Copies, not references, since the SetUp() below clears both the placements and the messages
    // before the second run.
    const std::vector<SimplePlaced> full = simple_placed();
    const std::vector<std::string> full_said = rdtest::messages();
    SetUp();
    // Registered after SetUp(), these take the place of the full receivers for line strings and
    // shapes.
    rdpwrf_lstring_heads(cap_lstring_head);
    rdpwrf_shape_heads(cap_shape_head);
    load(elements);
    // Whole lists are compared, so a head-only run may neither drop a warning nor add one or
    // change the order.
    EXPECT_EQ(rdtest::messages(), full_said) << "case " << i;
    ASSERT_EQ(simple_placed().size(), full.size()) << "case " << i;
    for (size_t k = 0; k < full.size(); k++) {
      const SimplePlaced& p = simple_placed()[k];
      EXPECT_EQ(p.kind, full[k].kind) << "case " << i;
      EXPECT_EQ(p.level, full[k].level) << "case " << i;
      EXPECT_EQ(p.color, full[k].color) << "case " << i;
      EXPECT_EQ(p.symb, full[k].symb) << "case " << i;
      EXPECT_EQ(p.closure, full[k].closure) << "case " << i;
      // The full run has no count of its own, so the number of vertices it received is the
      // reference. This holds for the cut and overlong elements too.
      EXPECT_EQ(p.count, (int)full[k].pts.size()) << "case " << i;
      EXPECT_FALSE(p.vertices_given) << "case " << i;
    }
    i++;
  }
  // a receiver registered the ordinary way gets the vertices again, even the very
  // function that was registered as reading none
  for (pwrf_place_shape_fn first : {cap_shape_head, simple_cap_shape}) {
    SetUp();
    // The head-only registration comes first, so the ordinary one has to undo it. In the second
    // round both use the same function, so comparing function pointers would not be enough to tell
    // whether vertices are wanted.
    rdpwrf_shape_heads(first);
    rdpwrf_shape(simple_cap_shape);
    load({dgnwrite::shape(symb(7, 4), vertices(5))});
    ASSERT_EQ(simple_placed().size(), 1u);
    // These five vertices are all different, yet four are placed, so the reader drops the last
    // vertex without comparing it to the first.
    ASSERT_EQ(simple_placed()[0].pts.size(), 4u);
    simple_expect_point(simple_placed()[0].pts[3], simple_vertex(3), "vertex");
  }
}

// The get-geometry routines that complex elements call append within the room left.
TEST_F(simple_readers, GeometryRoutinesRespectTheRoomLeft) {
  // Called before the geometry table is used, because this test calls the routines directly and
  // opens no file.
  pwrf_graphic_init();
  pwrf_point pts[16];
  char codes[16];
  struct Case {
    Words w;
    // capacity is the size of the whole array, not the room left, which is capacity - start. Six
    // places take 6 of 10 line string vertices, but a single free place takes none and the count
    // stays at 9. An ellipse or arc needs five places at once: from 12 of 16 nothing is added,
    // while from 11 the array is filled exactly.
    int start, capacity, count, closed;
    const char* message;
  } cases[] = {
      {dgnwrite::line_string(symb(1), vertices(10)), 0, 6, 6, 0, "pwrf lstring get geometry buffer full"},
      {dgnwrite::line_string(symb(1), vertices(10)), 9, 10, 9, 0, "pwrf lstring get geometry buffer full"},
      {dgnwrite::line_string(symb(1), vertices(3)), 2, 16, 5, 0, nullptr},
      {dgnwrite::shape(symb(1), vertices(8)), 0, 5, 5, 1, "pwrf shape get geometry buffer full"},
      {dgnwrite::ellipse(symb(1), 2, 1, kSimpleIdentity, {}), 12, 16, 12, 1, "pwrf ellipse get geometry buffer full"},
      {dgnwrite::ellipse(symb(1), 2, 1, kSimpleIdentity, {}), 11, 16, 16, 1, nullptr},
      {dgnwrite::arc(symb(1), 0, 0, 2, 1, kSimpleIdentity, {}), 0, 5, 5, 1, nullptr},
      {dgnwrite::arc(symb(1), 0, 360, 2, 1, kSimpleIdentity, {}), 0, 5, 5, 1, nullptr},
      {dgnwrite::arc(symb(1), 0, 90, 2, 1, kSimpleIdentity, {}), 0, 5, 5, 0, nullptr},
      {dgnwrite::line(symb(1), simple_vertex(0), simple_vertex(1)), 15, 16, 15, 0, "pwrf line get geometery buffer full"},
  };
  int i = 0;
  for (auto& c : cases) {
    rdtest::messages().clear();
    PWRF_ELEMENT el = simple_element_of(c.w);
    // Starting closed at -1 reveals a routine that leaves it unset, since the expected values are
    // 0 and 1. Arcs with a sweep of 0 or 360 count as closed.
    int count = c.start, closed = -1;
    pwrf_graphic_get_geometry[el.code](&el, nullptr, c.capacity, pts, codes, &count, &closed);
    EXPECT_EQ(count, c.count) << "case " << i;
    EXPECT_EQ(closed, c.closed) << "case " << i;
    if (c.message) EXPECT_TRUE(rdtest::said(c.message)) << "case " << i;
    else EXPECT_TRUE(rdtest::messages().empty()) << "case " << i;
    i++;
  }
  // the arc's buffer-full message goes to standard output
  PWRF_ELEMENT arc = simple_element_of(dgnwrite::arc(symb(1), 0, 90, 2, 1, kSimpleIdentity, {}));
  int count = 12, closed;
  // said() looks at captured hook messages and would miss this text, so standard output itself is
  // captured. Four places are left and the arc needs five, so the count has to stay at 12.
  testing::internal::CaptureStdout();
  pwrf_graphic_get_geometry[16](&arc, nullptr, 16, pts, codes, &count, &closed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "pwrf arc get geometry buffer full, element truncated\n");
  EXPECT_EQ(count, 12);
  // an arc record as complex elements expect it
  count = 0;
  pwrf_graphic_get_geometry[16](&arc, nullptr, 16, pts, codes, &count, &closed);
  EXPECT_EQ(std::string(codes, 5), "ouusa");
  // The last two of the five entries hold numbers, not positions: pts[3] starts with the primary
  // radius, 2, and pts[4] has the 90 degree sweep in radians as its second value. Code that
  // transforms these points has to go by the codes.
  EXPECT_NEAR(pts[4][1], kSimplePi / 2, 1e-6);
  EXPECT_EQ(pts[3][0], 2);
}

}  // namespace
