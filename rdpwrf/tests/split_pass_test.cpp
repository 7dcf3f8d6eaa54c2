// Passes cut into ranges on several threads: the first pass and the geometry pass of a
// drawing whose tail holds only plain elements place the same things in the same order,
// with the same counters, level ranges, messages and memory for later passes, as one
// pass on one thread; drawings they cannot cut are passed whole.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/tests/cplx_capture.h"

using namespace cplxtest;
using dgnwrite::Pt;
using dgnwrite::Words;

namespace {

constexpr int kMostRanges = 8 * PWRF_PASS_RANGES_PER_THREAD;

// What the plain receivers got, range by range (each range's thread writes its own).
std::vector<std::string> placed_in[kMostRanges];

void place(const char* kind, int level, int color, const uint16_t* link, int n,
           const pwrf_point* p) {
  std::string s = kind;
  char buf[96];
  std::snprintf(buf, sizeof buf, " #%ld l%d c%d", pwrf_element_number, level, color);
  s += buf;
  if (link) s += " link" + std::to_string(link[0]) + "." + std::to_string(link[1]);
  for (int i = 0; p && i < n; i++) {
    std::snprintf(buf, sizeof buf, " (%.9g %.9g %.9g)", p[i][0], p[i][1], p[i][2]);
    s += buf;
  }
  ASSERT_LT(pwrf_pass_range, kMostRanges);
  placed_in[pwrf_pass_range].push_back(s);
}
void r_lstring(PWRF_HEAD, int n, const pwrf_point* p, PWRF_TAIL) {
  place("lstring", level, color, link, n, p);
}
void r_shape(PWRF_HEAD, int n, const pwrf_point* p, int, PWRF_TAIL) {
  place("shape", level, color, link, n, p);
}
void r_ellipse(PWRF_HEAD, const real* c, const real*, const real*, real, real, int, PWRF_TAIL) {
  const pwrf_point centre = {c[0], c[1], c[2]};
  place("ellipse", level, color, link, 1, &centre);
}
void r_arc(PWRF_HEAD, const real* c, const real*, const real*, real, real, real, real, PWRF_TAIL) {
  const pwrf_point centre = {c[0], c[1], c[2]};
  place("arc", level, color, link, 1, &centre);
}

Words attributes(uint16_t key) { return {0x1005, 0x4F5A, 4, 0x5453, 0x4E4F, 0, 0x0001, key, 3, 4}; }

// How a drawing is put together: plain elements with things before, among or after them.
struct Drawing {
  const char* name;
  int plain;            // elements of the plain tail
  int complex_at = -1;  // a complex shape and a cell among them, after this many
  bool shared_cell = false;
  int damaged_at = -1;  // the element whose word count runs on into the next ones
  int damaged_by = 0;   // by so many words
  int cut = 0;          // a shape whose vertex count is more than its words, every cut
  int cell_parts = 0;   // with the complex elements: a cell of so many components
};

std::vector<Words> drawing(const Drawing& d) {
  std::vector<Words> out;
  if (d.shared_cell)
    out = dgnwrite::shared_cell_definition(
        symb(1), "TILE", 1u, 0, {dgnwrite::line(symb(1, 3, true), {0, 0, 0}, {6, 4, 0})});
  // what the file's start holds: lines, a complex shape, a cell
  out.push_back(dgnwrite::line(symb(2, 4), {-50, 0, 0}, {-40, 3, 0}));
  const auto complex_and_cell = [&out](int x) {
    std::vector<Words> comps{
        dgnwrite::line_string(part(), {{x, 0, 0}, {x + 4, 0, 0}}),
        dgnwrite::line_string(part(), {{x + 4, 0, 0}, {x + 4, 4, 0}, {x, 0, 0}})};
    out.push_back(dgnwrite::complex_header_for(symb(1, 2), 14, comps));
    out.insert(out.end(), comps.begin(), comps.end());
    std::vector<Words> parts{dgnwrite::line(symb(1, 5, true), {x, 1, 0}, {x + 2, 2, 0})};
    out.push_back(dgnwrite::cell_header(symb(3, 6), "PART", parts));
    out.insert(out.end(), parts.begin(), parts.end());
  };
  complex_and_cell(-30);
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < d.plain; i++) {
    if (i == d.complex_at) complex_and_cell(i % 100);
    if (i == d.complex_at && d.cell_parts) {
      std::vector<Words> parts;
      for (int k = 0; k < d.cell_parts; k++)
        parts.push_back(
            dgnwrite::line_string(symb(2, 8, true), {{k % 50, 0, 0}, {k % 50 + 1, 1, 0}}));
      out.push_back(dgnwrite::cell_header(symb(2, 9), "LONG", parts));
      out.insert(out.end(), parts.begin(), parts.end());
    }
    const int x = i % 200 - 100, y = (i / 200) % 50;
    // one colour in the first part of the tail, then a new one every so often
    dgnwrite::Symb s = symb(1 + i % 3, i < d.plain / 3 ? 1 : 10 + (i / 977) % 40);
    if (i % 13 == 0) s.attributes = attributes((uint16_t)i);
    switch (i % 7) {
      case 0:
        out.push_back(dgnwrite::line_string(s, {{x, y, 0}, {x + 2, y + 1, 0}, {x + 3, y, 1}}));
        break;
      case 1:
        out.push_back(dgnwrite::shape(s, {{x, y, 0}, {x + 2, y, 0}, {x + 1, y + 2, 0}, {x, y, 0}}));
        break;
      case 2:
        out.push_back(dgnwrite::line_string(
            s, {{x, y, 0}, {x + 1, y, 0}, {x + 2, y + 1, 0}, {x + 3, y, 0}, {x + 4, y, 0}}, 11));
        break;
      case 3:
        out.push_back(dgnwrite::ellipse(s, 2, 1, id, {(double)x, (double)y, 0}));
        break;
      case 4:
        out.push_back(dgnwrite::arc(s, 10, 80, 2, 1, id, {(double)x, (double)y, 0}));
        break;
      case 5: {
        dgnwrite::Symb gone = s;
        gone.deleted = true;
        out.push_back(dgnwrite::line_string(gone, {{x, y, 0}, {x + 1, y, 0}}));
        break;
      }
      default:
        out.push_back(dgnwrite::shape(s, {{x, y, 0}, {x, y + 3, 0}, {x + 3, y, 0}, {x, y, 0}}));
    }
    if (d.cut && i % d.cut == 0 && i % 7 == 1) out.back()[DGN_W_VERTEX_COUNT] = 60;
    if (i == d.damaged_at) out.back()[1] = (uint16_t)(out.back()[1] + d.damaged_by);
  }
  if (d.shared_cell)
    out.push_back(dgnwrite::shared_cell_instance(symb(1), "TILE", 0, id, {5, 5, 0}));
  return out;
}

// What a pass does that anyone can see.
struct Outcome {
  std::vector<std::string> placed, others, messages;
  PassTotals totals;
  int ranges_used = 0;  // ranges whose receivers were called
};

Outcome seen(PWRF_FILE* m, size_t said_before) {
  Outcome o;
  for (int r = 0; r < kMostRanges; r++) {
    o.placed.insert(o.placed.end(), placed_in[r].begin(), placed_in[r].end());
    if (!placed_in[r].empty()) o.ranges_used = r + 1;
    placed_in[r].clear();
  }
  for (const Call& c : calls()) o.others.push_back(c.kind + " " + std::to_string(c.level));
  calls().clear();
  o.messages.assign(rdtest::messages().begin() + (long)said_before, rdtest::messages().end());
  o.totals = pass_totals(m);
  return o;
}

void expect_same(const Outcome& got, const Outcome& want, const std::string& what) {
  EXPECT_EQ(got.placed, want.placed) << what;
  EXPECT_EQ(got.others, want.others) << what;
  EXPECT_EQ(got.messages, want.messages) << what;
  expect_same_totals(got.totals, want.totals, what);
}

// The first pass, the geometry pass with level 3 off, and a later pass between two clip
// planes that steps over what the geometry pass remembered.
struct Passes {
  bool opened = false;
  Outcome first, geometry, band;
};

Passes run(const std::string& path, int threads) {
  rdtest::reset();
  register_receivers(0);
  rdpwrf_lstring(r_lstring);
  rdpwrf_shape(r_shape);
  rdpwrf_ellipse(r_ellipse);
  rdpwrf_arc(r_arc);
  pwrf_set_pass_threads(threads);
  Passes p;
  PWRF_FILE* m = nullptr;
  pwrf_open(&m, path.c_str());
  p.opened = m != nullptr;
  if (!m) return p;
  size_t said = rdtest::messages().size();
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  p.first = seen(m, said);
  pwrf_set_levels(m, ~(1u << 2), 0xFFFFFFFF);
  said = rdtest::messages().size();
  pwrf_load_geometry_split(m);
  p.geometry = seen(m, said);
  const pwrf_point points[2] = {{-20, 0, 0}, {20, 0, 0}};
  const pwrf_point normals[2] = {{1, 0, 0}, {-1, 0, 0}};
  pwrf_set_clip(m, 2, points, normals);
  said = rdtest::messages().size();
  pwrf_load_geometry(m);
  p.band = seen(m, said);
  return p;
}

class SplitPassTest : public ::testing::Test {
 protected:
  void TearDown() override {
    pwrf_cplx_reset();
    rdtest::reset();
  }
  rdtest::ScratchDir dir;
};

TEST_F(SplitPassTest, RangesOnSeveralThreadsGiveWhatOnePassGives) {
  // ranges: how many the geometry pass is cut into at four threads (1: passed whole), one
  // for every 4096 elements at most
  const struct {
    Drawing d;
    int ranges;
  } cases[] = {
      {{"plain tail after complex elements", 40000}, 8},
      {{"complex elements in the middle", 40000, 21000}, 3},
      // where the first cut would fall without it
      {{"a cell of line strings across a quarter", 40000, 9000, false, -1, 0, 0, 1500}, 6},
      {{"messages with element numbers in later ranges", 40000, -1, false, -1, 5}, 8},
      {{"a shared cell anywhere", 40000, -1, true}, 1},
      {{"a word count running on in the middle", 40000, -1, false, 20000, 5}, -1},
      {{"a word count running past the end", 40000, -1, false, 39990, 3000}, 1},
      {{"too few elements to cut", 6000}, 1},
      {{"one element", 1}, 1},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("split.dgn");
    ASSERT_TRUE(dgnwrite::save_design(path, drawing(c.d)));
    const Passes want = run(path, 1);
    const Passes got = run(path, 4);
    ASSERT_TRUE(want.opened && got.opened) << c.d.name;
    expect_same(got.first, want.first, std::string(c.d.name) + ": first pass");
    expect_same(got.geometry, want.geometry, std::string(c.d.name) + ": geometry pass");
    expect_same(got.band, want.band, std::string(c.d.name) + ": a later pass");
    if (c.ranges > 0) {
      EXPECT_EQ(got.geometry.ranges_used, c.ranges) << c.d.name;
    }
    EXPECT_FALSE(want.geometry.placed.empty()) << c.d.name;
    // the messages compared are there to compare
    if (c.d.cut) {
      EXPECT_GT(want.geometry.messages.size(), 3u) << c.d.name;
    }
    if (c.d.damaged_by > 1000) {
      EXPECT_TRUE(rdtest::said("ends inside an element")) << c.d.name;
    }
  }
}

TEST_F(SplitPassTest, FilesWithoutElementsArePassedAsBefore) {
  const std::string path = dir.file("empty.dgn");
  for (bool header : {false, true}) {
    if (header) {
      ASSERT_TRUE(dgnwrite::save_design(path, {}));
    } else {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    const Passes want = run(path, 1);
    const Passes got = run(path, 8);
    ASSERT_EQ(got.opened, want.opened) << header;
    EXPECT_EQ(got.opened, header);
    expect_same(got.first, want.first, "first pass");
    expect_same(got.geometry, want.geometry, "geometry pass");
  }
}

}  // namespace
