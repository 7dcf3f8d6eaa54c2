// Pattern substitution: pens given out by name and kind up to the writer's 240, the
// pen-coded file opened beside the output with every pen defined, samples scaled by the
// colour scale stack and written at the position the renderer reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "glimlib/tests/glim_records.h"
#include "mater/tests/mater_test_support.h"
#include "pen/pen.h"

using namespace matertest;

namespace {

class Patter : public ::testing::Test {
 protected:
  void SetUp() override {
    messages().clear();
    patter_reset();
  }
  void TearDown() override { patter_reset(); }
  ScratchDir dir;
};

TEST_F(Patter, PensByNameAndKindUpToTheWritersLimit) {
  EXPECT_EQ(patter_named_allocate("brick", 1), 0);
  EXPECT_EQ(patter_named_allocate("glass", 0), 1);
  EXPECT_EQ(patter_named_allocate("brick", 1), 0);
  EXPECT_EQ(patter_lookup("glass"), 1);
  EXPECT_EQ(patter_lookup("none"), -1);
  EXPECT_EQ(patter_deallocate(0), 0);
  EXPECT_EQ(patter_allocate(1), 0);  // the lowest free pen first
  EXPECT_EQ(patter_lookup("brick"), 0);  // a freed pen keeps its name
  for (int pen = 2; pen < 240; ++pen) EXPECT_EQ(patter_allocate(0), pen);
  EXPECT_EQ(patter_allocate(0), 240);
  EXPECT_EQ(patter_named_allocate("late", 0), 240);
}

TEST_F(Patter, FileBesideTheOutputWithItsPensAndSamples) {
  patter_named_allocate("colour", 1);
  patter_named_allocate("pattern", 0);
  patter_named_allocate("gone", 1);
  patter_deallocate(2);
  patter_open("render.out.tif", "render.out.tif");
  patter_x = 4, patter_y = 0;
  EXPECT_EQ(patter_dot(0, 10, 10, 10, 0, 0), 0);  // not on yet
  patter_on();
  EXPECT_EQ(patter_dot(0, 10, 20, 30, 0, 0), 1);
  patter_x = 2, patter_y = 3;  // three rows on, column 2
  EXPECT_EQ(patter_dot(1, 100, 100, 100, 0.5f, 1.0f), 1);
  EXPECT_EQ(patter_dot(1, 0.4f, 0.9f, 0.0f, 0.5f, 1.0f), 0);  // black: not written
  patter_x = 3;
  patter_push3(0.5f, 1, 1);
  EXPECT_EQ(patter_dot(1, 100, 200, 300, 0.25f, 0.0f), 1);  // written as 50, 200, 255
  patter_pop();
  patter_close();
  EXPECT_EQ(patter_dot(0, 10, 10, 10, 0, 0), 0);  // closed

  const GlimRecords r = parse_glim_records(read_glim_records("render.out.glim"));
  ASSERT_TRUE(r.whole && r.ended);
  // Pen 0 a colour pen (flag 1), pen 1 a pattern pen (flag 0); the freed pen 2 is not defined.
  EXPECT_EQ(r.definitions, (std::vector<std::pair<int, int>>{{0, 1}, {1, 0}}));
  ASSERT_EQ(r.lines.size(), 2u);
  int red, g, b, u, v;
  EXPECT_EQ(std::make_tuple(r.lines[0].pen, r.lines[0].row), std::make_tuple(0, 0));
  const auto& l0 = r.lines[0].line;
  EXPECT_EQ(cpen_at_x(l0.data(), l0.size(), 4, &red, &g, &b, &u, &v), 1);
  EXPECT_EQ(std::make_tuple(red, g, b), std::make_tuple(10, 20, 30));
  EXPECT_EQ(std::make_tuple(r.lines[1].pen, r.lines[1].row), std::make_tuple(1, 3));
  const auto& l1 = r.lines[1].line;
  EXPECT_EQ(cpen_at_x(l1.data(), l1.size(), 1, &red, &g, &b, &u, &v), 0);
  EXPECT_EQ(cpen_at_x(l1.data(), l1.size(), 2, &red, &g, &b, &u, &v), 1);
  EXPECT_EQ(std::make_tuple(red, g, b, u, v), std::make_tuple(100, 100, 100, 32767, 65535));
  EXPECT_EQ(cpen_at_x(l1.data(), l1.size(), 3, &red, &g, &b, &u, &v), 1);
  EXPECT_EQ(std::make_tuple(red, g, b, u, v), std::make_tuple(50, 200, 255, 16383, 0));
}

TEST_F(Patter, ColourScaleStackIsBounded) {
  patter_named_allocate("p", 1);
  patter_open("deep.tif", "deep.tif");
  patter_on();
  patter_push(0.5f);
  for (int i = 0; i < 300; ++i) patter_push(1.0f);  // past the 100 entries held
  for (int i = 0; i < 300; ++i) patter_pop();
  EXPECT_EQ(patter_dot(0, 100, 100, 100, 0, 0), 1);  // still under the 0.5
  patter_pop();
  patter_pop();  // entry 0 stays
  patter_x = 1;
  EXPECT_EQ(patter_dot(0, 100, 100, 100, 0, 0), 1);
  patter_close();
  const GlimRecords r = parse_glim_records(read_glim_records("deep.glim"));
  ASSERT_EQ(r.lines.size(), 1u);
  int red, g, b, u, v;
  const auto& l = r.lines[0].line;
  cpen_at_x(l.data(), l.size(), 0, &red, &g, &b, &u, &v);
  EXPECT_EQ(red, 50);
  cpen_at_x(l.data(), l.size(), 1, &red, &g, &b, &u, &v);
  EXPECT_EQ(red, 100);
}

TEST_F(Patter, UnopenableFileSaysSoAndWritesNothing) {
  patter_named_allocate("p", 1);
  patter_open("no-such-dir/out.tif", "out.tif");
  EXPECT_TRUE(said("2:Could not open pattern substitution file no-such-dir/out.glim\n"));
  patter_on();
  EXPECT_EQ(patter_dot(0, 100, 100, 100, 0, 0), 0);
  patter_close();
}

}  // namespace
