// The renderer end to end, run as a program on whole drawings: the example drawing gives
// a TIFF of its view's size that an independent reader accepts, with each element where
// the camera sees it; the -x -X -y -Y region is drawn and everything outside it stays
// background; and one worker or all of them give byte-identical images.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "rqx/rqx.h"
#include "scanshade/tests/render_support.h"
#include "tests/support/scenegen/scenes.h"

using namespace render_support;

namespace {

bool on_path(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int processors_allowed() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// The first processor this process may use: a one-processor run stays inside the set
// the tests were given.
int first_processor_allowed() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) return cpu;
  return 0;
}

// Runs `prefix scanshade args` in the scratch directory, which is also the settings
// directory; what it says goes to said.txt. Returns the exit status.
int run(const ScratchDir& dir, const std::string& prefix, const std::string& args) {
  const std::string cmd = "cd '" + dir.path() + "' && ORVANTA_WINDIR='" + dir.path() + "' " +
                          prefix + " '" SCANSHADE_BINARY "' " + args + " > '" + (dir / "said.txt") +
                          "' 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The committed example, copied into the scratch directory so that nothing a run writes
// lands beside the original.
std::string copy_example(const ScratchDir& dir) {
  const std::string copy = dir / "example.dgn";
  std::filesystem::copy_file(ORVANTA_EXAMPLES "/example.dgn", copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}

TEST(ExampleDrawing, IsWhatTheSceneWriterMakes) {
  ScratchDir dir;
  ASSERT_TRUE(scenegen::example_scene().save(dir / "fresh.dgn"));
  EXPECT_EQ(read_bytes(dir / "fresh.dgn"), read_bytes(ORVANTA_EXAMPLES "/example.dgn"))
      << "examples/example.dgn is out of date: regenerate it with scenegen (examples/README.md)";
}

// The size comes from the renderer's own view set-up (QZ_view_init on the same file, no
// scale, no antialiasing): the design header's view camera.
TEST(ExampleRender, UncompressedTiffOfTheViewsSizeShowingTheScene) {
  if (!on_path("tiffinfo")) GTEST_SKIP() << "tiffinfo not installed";
  ScratchDir dir;
  const ViewFacts view = view_facts(copy_example(dir));
  ASSERT_GT(view.width, 0);
  ASSERT_EQ(run(dir, "", "-B example.dgn out.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");

  const std::string info = capture("tiffinfo '" + (dir / "out.tif") + "' 2>&1");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Image Width: (\d+) Image Length: (\d+))")))
      << info;
  EXPECT_EQ(std::stoi(m[1]), view.width) << info;
  EXPECT_EQ(std::stoi(m[2]), view.height) << info;
  EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
  EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;

  // The floor, box, panel and cone cover a good part of the view in colours of their own.
  const Image im = read_image(dir / "out.tif");
  ASSERT_EQ(im.width, view.width);
  size_t drawn = 0;
  std::set<uint32_t> colours;
  for (uint32_t p : im.pixels) {
    if (p == view.background) continue;
    ++drawn;
    colours.insert(p);
  }
  EXPECT_GT(drawn, im.pixels.size() / 4) << "pixels other than the background";
  EXPECT_GE(colours.size(), 4u);
}

// Colour classes of the example's materials, lit or in shade.
bool greyish(int r, int g, int b) {
  return r > 60 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
}
bool reddish(int r, int g, int b) { return r > g + 60 && r > b + 60; }
bool bluish(int r, int g, int b) { return b > r + 60 && b > g + 60; }
bool orangeish(int r, int g, int b) { return r > b + 60 && g > b + 30; }

// Each element of the example is seen where the camera puts it, in its own colour; the
// panel's window shows the floor behind it.
TEST(ExampleRender, ElementsLandWhereTheCameraSeesThem) {
  ScratchDir dir;
  struct Landmark {
    const char* what;
    dgnwrite::Pt at;
    bool (*looks_right)(int r, int g, int b);
  } marks[] = {
      {"floor", {20000, 20000, 0}, greyish},
      {"box top", {30000, 60000, 30100}, reddish},
      {"panel", {60000, 88000, 30000}, bluish},
      {"through the window", {75000, 88000, 14000}, greyish},
      {"cone", {75000, 30000, 8000}, orangeish},
  };
  std::vector<dgnwrite::Pt> points;
  for (const Landmark& m : marks) points.push_back(m.at);
  const ViewFacts view = view_facts(copy_example(dir), points);
  ASSERT_EQ(run(dir, "", "-B example.dgn out.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");
  const Image im = read_image(dir / "out.tif");
  ASSERT_EQ(im.width, view.width);
  for (size_t i = 0; i < points.size(); ++i) {
    const auto [x, y] = view.pixels[i];
    ASSERT_TRUE(x >= 0 && x < im.width && y >= 0 && y < im.height)
        << marks[i].what << " out of view";
    const uint32_t p = im.at(x, y);
    EXPECT_TRUE(marks[i].looks_right((int)(p >> 16), (int)(p >> 8 & 0xFF), (int)(p & 0xFF)))
        << marks[i].what << " at " << x << "," << y << " is " << std::hex << p;
  }
}

// The output keeps the view's full size; the region is rendered as in the full image and
// everything outside it is background.
TEST(ExampleRender, RegionIsDrawnAndTheRestIsBackground) {
  ScratchDir dir;
  const ViewFacts view = view_facts(copy_example(dir));
  ASSERT_EQ(run(dir, "", "-B example.dgn full.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");
  struct Case {
    const char* args;
    int x0, y0, x1, y1;  // the region that results, inclusive
  } cases[] = {
      {"-x 300 -X 799 -y 200 -Y 599", 300, 200, 799, 599},
      {"-x 800 -X 100 -y 700 -Y 250", 100, 250, 800, 700},  // bounds given the wrong way round
      {"-x 900 -y 450", 900, 450, view.width - 1, view.height - 1},
      {"-X 99999 -Y 400", 0, 0, view.width - 1,
       400},  // an upper bound past the image is held at its edge
  };
  const Image full = read_image(dir / "full.tif");
  ASSERT_EQ(full.width, view.width);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(
        run(dir, "", std::string("-B ") + c.args + " example.dgn part.tif -o tiff,uncompressed"), 0)
        << read_bytes(dir / "said.txt");
    const Image part = read_image(dir / "part.tif");
    ASSERT_EQ(part.width, view.width);
    ASSERT_EQ(part.height, view.height);
    size_t outside_wrong = 0, inside_wrong = 0, inside_drawn = 0;
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x) {
        const bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        if (!inside) {
          outside_wrong += part.at(x, y) != view.background;
          continue;
        }
        inside_drawn += part.at(x, y) != view.background;
        // Elements are clipped to the region, so an edge may round a little differently.
        inside_wrong += channel_gap(part.at(x, y), full.at(x, y)) > 2;
      }
    EXPECT_EQ(outside_wrong, 0u);
    EXPECT_GT(inside_drawn, 0u);
    const size_t inside = (size_t)(c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1);
    EXPECT_LE(inside_wrong, inside / 1000) << "pixels unlike the full image's";
  }
}

// Renders a design in the scratch directory with one processor and with every one this
// process may use, and expects the same bytes.
void expect_same_image_on_one_and_all(const ScratchDir& dir, const std::string& design,
                                      const std::string& options) {
  const std::string args = "-B " + options + " " + design;
  SCOPED_TRACE(args);
  const std::string one_processor = "taskset -c " + std::to_string(first_processor_allowed());
  ASSERT_EQ(run(dir, one_processor, args + " one.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");
  ASSERT_EQ(run(dir, "", args + " all.tif -o tiff,uncompressed"), 0)
      << read_bytes(dir / "said.txt");
  const std::string one = read_bytes(dir / "one.tif"), all = read_bytes(dir / "all.tif");
  ASSERT_FALSE(one.empty());
  EXPECT_TRUE(one == all) << "the images differ";
}

bool several_processors() { return on_path("taskset") && processors_allowed() >= 2; }

// Workers share out the elements of a band; where they land in the band must not depend
// on which worker drew them, nor on how many there are. Samples of equal depth (the
// coplanar scene's twin squares, opaque on level 1 and transparent on level 2) are
// decided by the order of drawing, which must be the file's on every row.
TEST(ExampleRender, OneWorkerAndAllWorkersGiveIdenticalImages) {
  if (!several_processors()) GTEST_SKIP() << "taskset missing or only one processor";
  ScratchDir dir;
  copy_example(dir);
  ASSERT_TRUE(scenegen::facet_scene(3000).save(dir / "facets.dgn"));
  ASSERT_TRUE(scenegen::coplanar_scene().save(dir / "coplanar.dgn"));
  write_bytes(dir / "coplanar.pal",
             "QZ_PL--0\n\nmaterial glass\n color 0.2 0.5 0.9\n ambient 0.3\n diffuse 0.6\n"
             " transmit 0.5\nend\n\nmaterial amber\n color 0.9 0.6 0.1\n ambient 0.3\n"
             " diffuse 0.6\n transmit 0.4\nend\n\n");
  write_bytes(dir / "coplanar.mat",
             "QZ_AS--0\n\npalette coplanar.pal\n\nassign\nglass\n2 0\n2 2\n2 4\namber\n2 1\n"
             "2 3\n2 5\nend\n\n");
  const struct {
    const char* design;
    const char* options;
  } cases[] = {
      {"example.dgn", ""},         {"example.dgn", "-a -j"}, {"facets.dgn", "-a"},
      {"coplanar.dgn", ""},        {"coplanar.dgn", "-a -j"},
      // Jittered samples of a row lie up to half a row below its centre line: a facet
      // ending there must reach the worker of the row below too.
      {"facets.dgn", "-j"},        {"facets.dgn", "-a -j"},
  };
  for (const auto& c : cases) expect_same_image_on_one_and_all(dir, c.design, c.options);
}

// A drawing whose faces meet and overlap in one plane (as drawings exported from other
// systems often do).
TEST(ExampleRender, OneWorkerAndAllWorkersGiveIdenticalImagesOfTheR12Sample) {
  if (!several_processors()) GTEST_SKIP() << "taskset missing or only one processor";
  const std::string sample = ORVANTA_TESTDATA "/dxf/libredwg/example_r12.dxf";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << sample << " not present";
  ScratchDir dir;
  std::filesystem::copy_file(sample, dir / "sample.dxf");
  expect_same_image_on_one_and_all(dir, "sample.dxf", "");
  expect_same_image_on_one_and_all(dir, "sample.dxf", "-a -j");
}

// A million facets: bands full of entries, the ring wrapping many times, workers far
// apart. Too slow under the sanitizers, which run the smaller scenes above.
TEST(ExampleRender, OneWorkerAndAllWorkersGiveIdenticalImagesOfAMillionFacets) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow in a sanitizer build";
#endif
  if (!several_processors()) GTEST_SKIP() << "taskset missing or only one processor";
  ScratchDir dir;
  ASSERT_TRUE(scenegen::facet_scene(1000000).save(dir / "facets.dgn"));
  expect_same_image_on_one_and_all(dir, "facets.dgn", "");
}

}  // namespace
