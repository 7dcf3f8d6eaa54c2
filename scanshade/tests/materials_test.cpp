// The materials pass cut into ranges on several threads: the pen table gets the same atoms
// in the same order in each bucket, with the symbology of each level and colour's first
// element, and the same element count, as from the pass on one thread.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pen/pen.h"
#include "rdpwrf/rdpwrf_int.h"
#include "scanshade/frames.h"
#include "scanshade/scanshade.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tiler/tiler.h"
#include "util/qzvals.h"

void pwrf_reset();

namespace {

// Each bucket's atoms, front to back, with the colour of their symbology.
std::vector<std::string> pen_table_contents() {
  std::vector<std::string> out;
  if (!pen_table_stack) return out;
  for (int b = 0; b < PEN_BUCKETS; ++b) {
    std::string s = std::to_string(b) + ":";
    for (const PEN_ATOM* a = pen_table_stack->buckets[b]; a; a = a->next)
      s += " " + std::to_string(a->id) + "/" + std::to_string(a->symbology.color[0]) + "," +
           std::to_string(a->symbology.color[1]) + "," + std::to_string(a->symbology.color[2]);
    out.push_back(s);
  }
  return out;
}

class MaterialsPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir =
        (std::filesystem::temp_directory_path() / ("materials_test_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    pwrf_reset();
    pen_reset();
    tiler_count = 0;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

TEST_F(MaterialsPassTest, RangesOnSeveralThreadsMakeThePenTableOfOnePass) {
  // A colour table, so that each colour index has a colour of its own. The tail's first
  // part draws in one level and colour; the later parts bring in new ones (the first
  // elements of many of them in ranges after the first), some in the same bucket.
  uint8_t rgb[256][3];
  for (int i = 0; i < 256; ++i)
    rgb[i][0] = (uint8_t)i, rgb[i][1] = (uint8_t)(255 - i), rgb[i][2] = 7;
  std::vector<dgnwrite::Words> elements{dgnwrite::color_table(rgb)};
  constexpr int kElements = 40000;
  for (int i = 0; i < kElements; ++i) {
    dgnwrite::Symb s;
    s.level = i < kElements / 4 ? 1 : 1 + (i * 7) % 60;
    s.color = i < kElements / 4 ? 3 : (kElements - i) / 300 % 256;
    const int x = i % 100, y = i / 100;
    elements.push_back(dgnwrite::shape(s, {{x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}, {x, y, 0}}));
  }
  dgnwrite::Header h;
  h.views[0].displayed = true;
  h.views[0].extent = {100000, 50000, 10000};
  const std::string design = dir + "/facets.dgn";
  ASSERT_TRUE(dgnwrite::save_design(design, elements, h));

  std::vector<std::string> tables[2];
  int counts[2] = {};
  size_t ranges[2] = {};
  for (int run = 0; run < 2; ++run) {
    const int threads = run == 0 ? 1 : 4;
    pwrf_reset();
    pen_reset();
    tiler_count = 0;
    dispatch_pwrf_capture_materials();
    pwrf_set_pass_threads(threads);
    ASSERT_EQ(QZ_view_init(design.c_str()), 1);
    pen_table_open(design.c_str());
    capture_materials(QZ_pwrffile, threads);
    tables[run] = pen_table_contents();
    counts[run] = tiler_count.load();
    // the ranges the file could be cut into
    const PWRF_READER* rd = QZ_pwrffile->reader;
    ranges[run] = rd && !rd->split.marks.empty() ? (size_t)rd->split.plain / 4096 : 0;
  }
  EXPECT_EQ(ranges[0], 0u);  // one thread: no plan made
  EXPECT_GE(ranges[1], 4u);  // the pass was cut into four
  EXPECT_EQ(counts[0], kElements);
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_EQ(tables[1], tables[0]);
}

}  // namespace
