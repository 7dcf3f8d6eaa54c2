// The contrast tools' level tables against models written in numpy from their formulas
// (levels_model.py), and the edge cases of the documented examples and of empty ranges.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "retoucher/levels.h"

namespace {

using Counts = std::array<int32_t, 256>;
using Map = std::array<int16_t, 256>;

// Expected results as printed by the Python model. hist and map are the starting tables the runs
// copy, clipped is a second starting map, and cases holds, per case name, the expected map first
// and the expected counts second.
struct Model {
  Counts hist{};
  Map map{}, clipped{};
  std::map<std::string, std::pair<Map, Counts>> cases;
};

// Fills all 256 entries from the rest of the line. A value that can't be read leaves x at 0, so a
// short row ends in zeros instead of stopping the parse; the comparison with the tables has to
// show it.
template <typename T>
void read_row(std::istringstream& in, std::array<T, 256>* row) {
  for (auto& v : *row) {
    // Reading into a wide integer keeps the parse the same for either element type; the cast below
    // narrows without a range check.
    long long x = 0;
    in >> x;
    v = T(x);
  }
}

// Runs the script, collects its whole output, then parses it line by line on the first word. Rows
// before the first "case" line are the starting tables; later ones belong to the case named last.
// Lines with another first word are skipped. The checks here are EXPECT because ASSERT can't be
// used in a function that returns a value.
Model run_model() {
  Model m;
  const std::string cmd = "/usr/bin/python3 " + std::string(RETOUCHER_TEST_DIR) + "/levels_model.py";
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  // The empty model returned here has no cases, which the caller asserts on before using it.
  if (!p) return m;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  // The pipe has been read to its end by now, so the script can't be blocked on a full pipe while
  // pclose waits for it to exit.
  EXPECT_EQ(pclose(p), 0);
  std::istringstream lines(text);
  std::string line, current;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "case") {
      in >> current;
    } else if (word == "hist") {
      // Indexing creates the case on its first row, so a case lacking its other row keeps zeros
      // there.
      read_row(in, current.empty() ? &m.hist : &m.cases[current].second);
    } else if (word == "map") {
      read_row(in, current.empty() ? &m.map : &m.cases[current].first);
    } else if (word == "clipped") {
      read_row(in, &m.clipped);
    }
  }
  return m;
}

// Histogram after a map: levels sent to the same target add up, so with map[3] = map[4] = 7, c[7]
// is raw[3] + raw[4]. The total is kept. Map entries must lie in 0..255, as they index the result.
Counts counted_through(const Map& map, const Counts& raw) {
  Counts c{};
  for (int v = 0; v < 256; ++v) c[size_t(map[size_t(v)])] += raw[size_t(v)];
  return c;
}

TEST(LevelTables, EqualTheModels) {
  const Model model = run_model();
  ASSERT_FALSE(model.cases.empty());
  struct Run {
    const char* name;
    // A plain function pointer, so the lambdas below can't capture; the model is passed in for the
    // one run that needs it. h and m hold the starting tables on entry and the result on return.
    void (*op)(Counts& h, Map& m, const Model& model);
  };
  // Each name must match a "case" line of the model script exactly.
  const Run runs[] = {
      {"stretch_1percent", [](Counts& h, Map& m, const Model&) {
         // The range has to be taken first, since the stretch rewrites the histogram it is
         // computed from.
         int a, b;
         percent_clip_range(h.data(), 1.0, &a, &b);
         stretch_levels(h.data(), m.data(), a, b, 0, 255);
       }},
      {"stretch_2percent", [](Counts& h, Map& m, const Model&) {
         int a, b;
         percent_clip_range(h.data(), 2.0, &a, &b);
         stretch_levels(h.data(), m.data(), a, b, 0, 255);
       }},
      {"stretch_2percent_clip_out", [](Counts& h, Map& m, const Model&) {
         int a, b;
         percent_clip_range(h.data(), 2.0, &a, &b);
         stretch_levels(h.data(), m.data(), a, b, 30, 220);
       }},
      {"stretch_full", [](Counts& h, Map& m, const Model&) {
         int a, b;
         occupied_range(h.data(), &a, &b);
         stretch_levels(h.data(), m.data(), a, b, 0, 255);
       }},
      {"stretch_clip_in_out", [](Counts& h, Map& m, const Model&) { stretch_levels(h.data(), m.data(), 40, 180, 20, 230); }},
      {"stretch_equal_ends", [](Counts& h, Map& m, const Model&) { stretch_levels(h.data(), m.data(), 100, 100, 10, 200); }},
      {"equalize_0", [](Counts& h, Map& m, const Model&) { equalize_levels(h.data(), m.data(), 0.0, 0, 255, 0, 255); }},
      {"equalize_0.5", [](Counts& h, Map& m, const Model&) { equalize_levels(h.data(), m.data(), 0.5, 0, 255, 0, 255); }},
      {"equalize_1", [](Counts& h, Map& m, const Model&) { equalize_levels(h.data(), m.data(), 1.0, 0, 255, 0, 255); }},
      {"equalize_clip_in_out", [](Counts& h, Map& m, const Model&) { equalize_levels(h.data(), m.data(), 0.5, 50, 150, 10, 240); }},
      {"equalize_clipped_map", [](Counts& h, Map& m, const Model& md) {
         m = md.clipped;
         // Recounting keeps the histogram in step with the map that was just replaced.
         h = counted_through(m, md.hist);
         equalize_levels(h.data(), m.data(), 1.0, 0, 255, 0, 255);
       }},
      {"curve_0.7", [](Counts& h, Map& m, const Model&) { apply_contrast_curve(h.data(), m.data(), 0.7); }},
      {"curve_-0.7", [](Counts& h, Map& m, const Model&) { apply_contrast_curve(h.data(), m.data(), -0.7); }},
      {"scale_2_about_128", [](Counts& h, Map& m, const Model&) { scale_levels(h.data(), m.data(), 2.0, 128); }},
      {"scale_0.5_about_0", [](Counts& h, Map& m, const Model&) { scale_levels(h.data(), m.data(), 0.5, 0); }},
      {"shift_300", [](Counts& h, Map& m, const Model&) { shift_levels(h.data(), m.data(), 300); }},
      {"shift_-300", [](Counts& h, Map& m, const Model&) { shift_levels(h.data(), m.data(), -300); }},
      {"shift_17", [](Counts& h, Map& m, const Model&) { shift_levels(h.data(), m.data(), 17); }},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    // A missing name stops the test here, before at() would throw.
    ASSERT_EQ(model.cases.count(run.name), 1u);
    // Fresh copies, so no run builds on the result of the one before.
    Counts h = model.hist;
    Map m = model.map;
    run.op(h, m, model);
    EXPECT_EQ(m, model.cases.at(run.name).first);
    EXPECT_EQ(h, model.cases.at(run.name).second);
  }
}

TEST(LevelTables, DocumentedLevels) {
  Counts h{};
  Map id{};
  for (int i = 0; i < 256; ++i) h[size_t(i)] = 1, id[size_t(i)] = int16_t(i);
  struct Case {
    const char* what;
    double f;
    int pivot;
    int level, want;
  };
  // Levels move away from or towards the pivot: 128 + 2 * (100 - 128) = 72, while 200 gives 272
  // and is held at 255. Half of 101 is 50.5 and becomes 50. A factor of 0 puts every level on the
  // pivot.
  const Case cases[] = {
      {"scale 2 about 128", 2.0, 128, 100, 72}, {"scale 2 about 128", 2.0, 128, 200, 255},
      {"scale 0.5 about 0", 0.5, 0, 101, 50},   {"scale 0.5 about 0", 0.5, 0, 0, 0},
      {"no scale factor", 0.0, 77, 200, 77},
  };
  for (const Case& c : cases) {
    Counts hh = h;
    Map m = id;
    scale_levels(hh.data(), m.data(), c.f, c.pivot);
    EXPECT_EQ(m[size_t(c.level)], c.want) << c.what << " level " << c.level;
  }
  // A stretch whose input ends are equal takes the output minimum for that level.
  Counts hh = h;
  Map m = id;
  // With no width between the input ends the stretch becomes a step: up to 100 gives 10, above it
  // 200.
  stretch_levels(hh.data(), m.data(), 100, 100, 10, 200);
  EXPECT_EQ(m[99], 10);
  EXPECT_EQ(m[100], 10);
  EXPECT_EQ(m[101], 200);
}

TEST(LevelTables, EmptyRangesLeaveLevels) {
  // An equalisation over a range without counts: the range goes to the output minimum,
  // the levels around it to the output ends.
  Counts h{};
  // Both occupied levels lie outside the range 50..150 equalised below.
  h[10] = 5, h[240] = 7;
  Map m{};
  for (int i = 0; i < 256; ++i) m[size_t(i)] = int16_t(i);
  equalize_levels(h.data(), m.data(), 1.0, 50, 150, 20, 200);
  for (int v = 0; v < 256; ++v) {
    // Both range ends count as inside, so level 150 still goes to 20 and 151 is the first to reach
    // 200.
    const int want = v < 50 ? 20 : v > 150 ? 200 : 20;
    ASSERT_EQ(m[size_t(v)], want) << v;
  }
  // The counts move with their levels: the 5 from level 10 and the 7 from level 240.
  EXPECT_EQ(h[20], 5);
  EXPECT_EQ(h[200], 7);
  // The equalisation with equal output ends maps the range to that level.
  for (int i = 0; i < 256; ++i) m[size_t(i)] = int16_t(i), h[size_t(i)] = 3;
  equalize_levels(h.data(), m.data(), 1.0, 0, 255, 90, 90);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(m[size_t(v)], 90) << v;
  // An empty histogram: a threshold of no counts is reached at once, one of a single
  // count (a percentage below 0.001) never; no level is occupied.
  Counts none{};
  int a = 0, b = 0;
  percent_clip_range(none.data(), 1.0, &a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 255);
  // The result is an inverted pair, a above b, and neither value is a valid table index.
  percent_clip_range(none.data(), 0.0, &a, &b);
  EXPECT_EQ(a, 256);
  EXPECT_EQ(b, -1);
  occupied_range(none.data(), &a, &b);
  EXPECT_EQ(a, 256);
  EXPECT_EQ(b, -1);
}

}  // namespace
