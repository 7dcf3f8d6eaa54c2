// The snapshot's video reduction (3 rows into 2, 2 columns into 1) on small planes worked
// out by hand, the size of a reduced 1024 x 768 view, and the names a snapshot refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scout/snapshot.h"
#include "scout/viewer_state.h"

namespace {

TEST(SnapshotReduction, RowsAndColumnsAsWeighted) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<uint8_t> plane, reduced;
  } cases[] = {
      // a = 6 0, b = 0 6, c = 12 12: (2 (6 + 0) + 0 + 6) / 6 and (0 + 6 + 2 (12 + 12)) / 6.
      {"one group of three rows", 2, 3, {6, 0, 0, 6, 12, 12}, {3, 9}},
      // Row y holds 10 y; the fifth row stands in for the missing sixth.
      {"a missing row repeats the one before", 2, 5, {0, 0, 10, 10, 20, 20, 30, 30, 40, 40}, {3, 16, 33}},
      {"an odd column is dropped", 3, 3, {6, 0, 99, 0, 6, 99, 12, 12, 99}, {3, 9}},
      {"too small to reduce", 1, 1, {7}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out;
    reduce_video_plane(c.plane.data(), c.width, c.height, &out);
    EXPECT_EQ(out, c.reduced);
  }
}

TEST(SnapshotReduction, APalViewBecomes512By512) {
  const std::vector<uint8_t> plane(1024 * 768, 200);
  std::vector<uint8_t> out;
  reduce_video_plane(plane.data(), 1024, 768, &out);
  EXPECT_EQ(out.size(), 512u * 512u);
  EXPECT_EQ(out.front(), 200);
  EXPECT_EQ(out.back(), 200);
}

TEST(SnapshotNames, TheDrawingIsRefusedOtherNamesAreNot) {
  viewer().design_path = SNAPSHOT_TEST_FILE;
  EXPECT_TRUE(snapshot_name_is_read_file(SNAPSHOT_TEST_FILE));
  EXPECT_FALSE(snapshot_name_is_read_file("/tmp/no-such-snapshot.rgb"));
  EXPECT_FALSE(snapshot_name_is_read_file(""));
  viewer().design_path.clear();
}

// A drawing opened by a relative name: the viewer works in its directory, and a snapshot's
// name in another directory (the output form's) that only shares the drawing's name is no
// file of the drawing, whether a file of that name lies there or not.
TEST(SnapshotNames, ARelativeDrawingNameIsItsFileOnlyInTheDesignDirectory) {
  namespace fs = std::filesystem;
  const fs::path start = fs::current_path();
  const fs::path root = fs::temp_directory_path() / ("snapshot-names-" + std::to_string(::getpid()));
  fs::create_directories(root / "design");
  fs::create_directories(root / "out");
  std::ofstream(root / "design" / "cube.dxf") << "drawing";
  viewer().design_path = "cube.dxf";
  viewer().dgn_dir = (root / "design").string();
  const std::string whole = (root / "design" / "cube.dxf").string();
  struct Case {
    const char* current;  // directory under root
    std::string name;
    bool other_file_there;
    bool refused;
  } cases[] = {
      {"out", "cube.dxf", false, false},
      {"out", "cube.dxf", true, false},
      {"out", "../design/cube.dxf", false, true},
      {"out", whole, false, true},
      {"design", "cube.dxf", false, true},
  };
  for (const Case& c : cases) {
    fs::remove(root / "out" / "cube.dxf");
    if (c.other_file_there) std::ofstream(root / "out" / "cube.dxf") << "other";
    fs::current_path(root / c.current);
    EXPECT_EQ(snapshot_name_is_read_file(c.name.c_str()), c.refused)
        << c.name << " from " << c.current << (c.other_file_there ? " (a file there)" : "");
  }
  fs::current_path(start);
  fs::remove_all(root);
  viewer().design_path.clear();
  viewer().dgn_dir.clear();
}

}  // namespace
