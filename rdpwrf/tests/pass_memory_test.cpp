// Passes that step over what an earlier pass over the same file remembered: they place the
// same things in the same order, with the same counters, level ranges and messages, as a
// pass that reads every element; and they read everything again once the file changed.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/tests/cplx_capture.h"

using namespace cplxtest;
using dgnwrite::Pt;
using dgnwrite::Words;

namespace {

dgnwrite::Symb pass_memory_on(int level, int color = 0) { return symb(level, color); }

// Attribute data: a material linkage ("STON") and a database linkage.
Words attributes(uint16_t key) { return {0x1005, 0x4F5A, 4, 0x5453, 0x4E4F, 0, 0x0001, key, 3, 4}; }

// A drawing whose elements march along x from -120 to 120 in streaks of one kind: lines,
// line strings, curves and shapes on three levels (some with attribute data), complex
// shapes, named and unnamed cells with their components, shared-cell instances, deleted
// elements in front of others, and range boxes stored upside down. The shift moves every element along x and leaves
// the file's size as it is.
std::vector<Words> streaks(unsigned seed, int shift = 0) {
  std::mt19937 random(seed);
  const auto any = [&](int n) { return (int)(random() % (unsigned)n); };
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<Words> out = dgnwrite::shared_cell_definition(
      pass_memory_on(1), "TILE", 1u, 0, {dgnwrite::line(symb(1, 3, true), {0, 0, 0}, {6, 4, 0})});
  int x = -120;
  while (x < 120) {
    const int kind = any(10), streak = 1 + any(12);
    for (int s = 0; s < streak && x < 120; ++s, x += 1 + any(2)) {
      const int y = any(40) - 20, w = 1 + any(6);
      const Pt a{x + shift, y, 0}, b{x + shift + w, y + 3, 2};
      dgnwrite::Symb plain = pass_memory_on(1 + kind % 3, kind);
      dgnwrite::Symb part = symb(1 + kind % 3, kind, true);
      switch (kind) {
        case 0:
          out.push_back(dgnwrite::line(plain, a, b));
          if (streak % 2) {  // range boxes stored upside down, on a level of their own
            out.back()[0] = (uint16_t)((out.back()[0] & ~0x3F) | 7);
            for (int i = 2; i < 8; i++) std::swap(out.back()[i], out.back()[i + 6]);
          }
          break;
        case 1:
          plain.attributes = attributes((uint16_t)x);
          out.push_back(dgnwrite::line(plain, a, b));
          break;
        case 2:
          out.push_back(dgnwrite::line_string(plain, {a, {x + shift, y + 5, 1}, b}));
          break;
        case 3:
          if (s % 2) plain.attributes = attributes((uint16_t)(x + 1));
          out.push_back(dgnwrite::shape(plain, {a, {x + shift + w, y, 0}, b, a}));
          break;
        case 4: {
          std::vector<Words> comps{dgnwrite::line_string(part, {a, {x + shift + w, y, 0}}),
                                   dgnwrite::line_string(part, {{x + shift + w, y, 0}, b, a})};
          out.push_back(dgnwrite::complex_header_for(plain, 14, comps));
          out.insert(out.end(), comps.begin(), comps.end());
          break;
        }
        case 5:
        case 6: {
          std::vector<Words> comps{dgnwrite::line(part, a, b),
                                   dgnwrite::line_string(part, {b, {x + shift + w + 4, y, 0}})};
          dgnwrite::Symb head = plain;
          if (kind == 6) head.props = 0x8000;  // an unnamed cell: placed as one
          out.push_back(dgnwrite::cell_header(head, kind == 6 ? "" : "PART", comps));
          out.insert(out.end(), comps.begin(), comps.end());
          break;
        }
        case 7:
          out.push_back(dgnwrite::shared_cell_instance(plain, "TILE", 0, id, a));
          break;
        case 8: {
          dgnwrite::Symb gone = plain;
          gone.deleted = true;
          out.push_back(dgnwrite::line(gone, b, a));
          out.push_back(dgnwrite::line(plain, a, b));
          break;
        }
        default:
          out.push_back(dgnwrite::line_string(plain, {a, {x + shift + 1, y + 2, 0}, b}, 11));
      }
    }
  }
  return out;
}

// What one pass does that anyone can see.
struct Outcome {
  std::vector<std::string> placed;
  std::vector<std::string> messages;
  PassTotals totals;
};

std::string describe(const Call& c) {
  std::string s = c.kind;
  char buf[96];
  std::snprintf(buf, sizeof buf, " l%d c%d cl%d r%d s%d t%d k%d link%d", c.level, c.color,
                c.closure, c.ref, c.symb, c.type, c.closed, c.link ? 1 : 0);
  s += buf;
  for (uint16_t w : c.link_words) s += " " + std::to_string(w);
  for (const auto* pts : {&c.pts, &c.pts2, &c.axis})
    for (const P3& p : *pts) {
      std::snprintf(buf, sizeof buf, " (%.9g %.9g %.9g)", p[0], p[1], p[2]);
      s += buf;
    }
  s += " " + c.codes + "/" + c.codes2;
  return s;
}

// The settings of one pass: clip planes x >= x0 and x <= x1 (and y >= 0 when asked), or
// none, and the levels shown.
struct Band {
  bool clip;
  real x0, x1;
  bool upper;
  uint32_t levels;
};

void apply(PWRF_FILE* m, const Band& band) {
  pwrf_set_levels(m, band.levels, 0xFFFFFFFF);
  if (!band.clip) {
    pwrf_set_clip(m, 0, nullptr, nullptr);
    return;
  }
  const pwrf_point points[3] = {{band.x0, 0, 0}, {band.x1, 0, 0}, {0, 0, 0}};
  const pwrf_point normals[3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
  pwrf_set_clip(m, band.upper ? 3 : 2, points, normals);
}

Outcome pass(PWRF_FILE* m, const Band& band) {
  apply(m, band);
  calls().clear();
  const size_t said_before = rdtest::messages().size();
  pwrf_load_geometry(m);
  Outcome o;
  for (const Call& c : calls()) o.placed.push_back(describe(c));
  o.messages.assign(rdtest::messages().begin() + (long)said_before, rdtest::messages().end());
  o.totals = pass_totals(m);
  return o;
}

PWRF_FILE* open_master(const std::string& path) {
  rdtest::reset();
  register_receivers(0);
  PWRF_FILE* m = nullptr;
  pwrf_open(&m, path.c_str());
  if (m)
    pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr);
  return m;
}

// A pass over a freshly opened file: every element read.
Outcome reading_everything(const std::string& path, const Band& band) {
  PWRF_FILE* m = open_master(path);
  EXPECT_NE(m, nullptr);
  return m ? pass(m, band) : Outcome{};
}

void expect_same(const Outcome& got, const Outcome& want, const std::string& what) {
  EXPECT_EQ(got.placed, want.placed) << what;
  EXPECT_EQ(got.messages, want.messages) << what;
  expect_same_totals(got.totals, want.totals, what);
}

long stepped_over(PWRF_FILE* m) { return m->reader ? m->reader->memory.skipped : 0; }

constexpr uint32_t kAllLevels = 0xFFFFFFFF;
constexpr uint32_t kLevel3Off = ~(1u << 2);

class PassMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    pwrf_cplx_reset();
    rdtest::reset();
  }
  rdtest::ScratchDir dir;
};

TEST_F(PassMemoryTest, LaterPassesPlaceWhatReadingEverythingPlaces) {
  // Bands across the drawing with elements on both sides of every edge, a band with a
  // third plane, levels switched off and on between passes, and a pass without planes.
  const Band bands[] = {
      {false, 0, 0, false, kAllLevels},     // the first pass: remembers
      {true, -120, -40, false, kLevel3Off},
      {true, -40, 40, false, kLevel3Off},
      {true, 40, 120, false, kAllLevels},
      {true, -10, 10, true, 1u},            // level 1 only, and y >= 0
      {true, 60, 61, false, ~2u},
      {false, 0, 0, false, kLevel3Off},
      {true, -200, -150, false, kAllLevels},  // nothing inside
  };
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string path = dir.file("streaks.dgn");
    ASSERT_TRUE(dgnwrite::save_design(path, streaks(seed)));
    std::vector<Outcome> want;
    for (const Band& band : bands) want.push_back(reading_everything(path, band));

    PWRF_FILE* m = open_master(path);
    ASSERT_NE(m, nullptr);
    long stepped = 0;
    for (size_t i = 0; i < std::size(bands); ++i) {
      const Outcome got = pass(m, bands[i]);
      expect_same(got, want[i], "seed " + std::to_string(seed) + ", pass " + std::to_string(i));
      if (i == 0) {
        EXPECT_EQ(stepped_over(m), 0);
      }
      stepped += stepped_over(m);
    }
    EXPECT_GT(stepped, 0) << seed;  // the later passes did step over elements
    ASSERT_FALSE(want[2].placed.empty());
  }
}

// A complex shape that promises more components than follow hands the next element back
// to the pass, which places it before anything after it: with its own attribute data.
TEST_F(PassMemoryTest, AnElementHandedBackComesFirst) {
  dgnwrite::Symb attributed = pass_memory_on(1);
  attributed.attributes = attributes(9);
  dgnwrite::Symb far = pass_memory_on(2);
  far.attributes = attributes(5);
  std::vector<Words> comps{dgnwrite::line_string(part(), {{0, 0, 0}, {4, 0, 0}}),
                           dgnwrite::line_string(part(), {{4, 0, 0}, {4, 4, 0}, {0, 0, 0}})};
  std::vector<Words> elements{dgnwrite::complex_header_for(pass_memory_on(1), 14, comps)};
  elements[0][DGN_W_CPLX_COMPONENTS] = 3;
  elements.insert(elements.end(), comps.begin(), comps.end());
  elements.push_back(dgnwrite::line(attributed, {1, 1, 0}, {2, 2, 0}));
  for (int i = 0; i < 5; i++) elements.push_back(dgnwrite::line(far, {100, i, 0}, {101, i, 0}));
  elements.push_back(dgnwrite::line(pass_memory_on(1), {3, 3, 0}, {5, 5, 0}));
  const std::string path = dir.file("handed.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, elements));
  const Band band{true, -10, 10, false, kAllLevels};
  PWRF_FILE* m = open_master(path);
  ASSERT_NE(m, nullptr);
  pass(m, {false, 0, 0, false, kAllLevels});
  const Outcome got = pass(m, band);
  EXPECT_GT(stepped_over(m), 0);
  expect_same(got, reading_everything(path, band), "handed back");
}

TEST_F(PassMemoryTest, AChangedFileIsReadAgain) {
  const std::string path = dir.file("changes.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, streaks(4)));
  const Band band{true, -40, 40, false, kAllLevels};
  PWRF_FILE* m = open_master(path);
  ASSERT_NE(m, nullptr);
  pass(m, band);
  pass(m, band);
  ASSERT_GT(stepped_over(m), 0);

  // Another drawing of the same size under the same name: the elements moved.
  const std::vector<uint8_t> before = dgnwrite::File().add(streaks(4)).bytes();
  const std::vector<uint8_t> after = dgnwrite::File().add(streaks(4, 30)).bytes();
  ASSERT_EQ(before.size(), after.size());
  ASSERT_TRUE(dgnwrite::save_design(path, streaks(4, 30)));
  const Outcome got = pass(m, band);
  const Outcome want = reading_everything(path, band);
  expect_same(got, want, "changed file");
}

// Stops the pass at the line string placed as the given call.
size_t halt_at = 0;
void halting_lstring(int level, int color, int32_t rgb, int32_t rgb2, int count,
                     const pwrf_point* p, const uint16_t* link, int ref, int symb) {
  cap_lstring(level, color, rgb, rgb2, count, p, link, ref, symb);
  if (calls().size() == halt_at) pwrf_halt();
}

TEST_F(PassMemoryTest, AHaltedPassLeavesNothingToStepOver) {
  const std::string path = dir.file("halt.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, streaks(5)));
  const Band band{true, -40, 40, false, kAllLevels};
  PWRF_FILE* m = open_master(path);
  ASSERT_NE(m, nullptr);
  pass(m, {false, 0, 0, false, kAllLevels});
  ASSERT_EQ(m->reader->memory.state, PWRF_PASS_MEMORY::READY);
  rdpwrf_lstring(halting_lstring);
  halt_at = 3;
  pass(m, band);
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(m->reader->memory.state, PWRF_PASS_MEMORY::NONE);
  halt_at = 0;
  const Outcome got = pass(m, band);
  EXPECT_EQ(stepped_over(m), 0);  // it read everything and remembered afresh
  EXPECT_EQ(m->reader->memory.state, PWRF_PASS_MEMORY::READY);
  expect_same(got, reading_everything(path, band), "after a halted pass");
}

}  // namespace
