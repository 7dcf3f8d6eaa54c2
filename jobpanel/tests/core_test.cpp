// The render job form's rules without its form: paths, the view file's extent and frames,
// the image size and region with the preview's geometry, response files, frame lines and
// the queue's response file names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "jobpanel/extent.h"
#include "jobpanel/jobs.h"
#include "jobpanel/paths.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

// Worked through "/a/./b/../c//d/": the "." is dropped, ".." takes "b" away, the doubled separator
// is joined and the trailing one goes, which leaves "/a/c/d". A ".." at the root has nothing to
// take away, so "/../x" is "/x", and a bare drive "C:" gains the separator of its root.
TEST(JobPaths, CleanedAsTyped) {
  struct Case {
    const char* typed;
    const char* cwd;
    const char* cleaned;
  } cases[] = {
      {"C:/Orvant/Models/Building.DGN", "/w", "C:/Orvant/Models/Building.DGN"},
      {"C:\\Orvant\\Models\\Building.DGN", "/w", "C:/Orvant/Models/Building.DGN"},
      {"models\\AVeryLongDirectory\\x.dgn", "/home/u", "/home/u/models/AVeryLongDirectory/x.dgn"},
      {"/a/./b/../c//d/", "/w", "/a/c/d"},
      {"../up.dgn", "/w/sub", "/w/up.dgn"},
      {"/../x", "/w", "/x"},
      {"/", "/w", "/"},
      {"C:", "/w", "C:/"},
      {"my.dir/House.Plan.dgn", "/w", "/w/my.dir/House.Plan.dgn"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_job_path(c.typed, c.cwd), c.cleaned) << c.typed;
}

// The last component alone decides: "/w.dgn/a" is no design although its directory ends in ".dgn",
// and "a.dgn.bak" has the extension "bak".
TEST(JobPaths, DesignFilesAndExtensions) {
  struct Case {
    const char* path;
    bool design;
  } cases[] = {
      {"/w/a.dgn", true}, {"/w/A.DGN", true},     {"/w/a.Dxf", true},
      {"/w/a.dwg", true}, {"/w/my.dir/a.dgn", true}, {"C:\\w\\a.dgn", true},
      {"/w/a.dgn.bak", false}, {"/w/a", false}, {"/w.dgn/a", false}, {"/w/a.rgb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_design_file_name(c.path), c.design) << c.path;

  // An extension already there is kept in its own letter case, and the dot in the directory "/w.d"
  // does not count as one. "tiff,compressed" gives "tif", its first 3 characters.
  EXPECT_EQ(with_default_extension("/w/house", design_default_extension()), "/w/house.dgn");
  EXPECT_EQ(with_default_extension("/w/house.DGN", design_default_extension()), "/w/house.DGN");
  EXPECT_EQ(with_default_extension("/w.d/house", output_default_extension("")), "/w.d/house.rgb");
  EXPECT_EQ(with_default_extension("/w/house", output_default_extension("tiff,compressed")),
            "/w/house.tif");

  struct Replace {
    const char* path;
    const char* type;
    const char* result;
  } replaced[] = {
      {"/w/my.house.rgb", "tga", "/w/my.house.tga"},
      {"/w/house", "tga,uncompressed", "/w/house.tga"},
      {"/w.x/house", "bmp", "/w.x/house.bmp"},
      {"/w/house.rgb", "tiff", "/w/house.tif"},
  };
  // The cut is made at the last dot of the file name, so "my.house.rgb" keeps "my.house"; in
  // "/w.x/house" the dot belongs to the directory, so ".bmp" is appended.
  for (const Replace& r : replaced) EXPECT_EQ(replace_output_extension(r.path, r.type), r.result);

  EXPECT_EQ(view_file_of("/w/my.dir/House.Plan.dgn"), "/w/my.dir/House.Plan.kxa");
  EXPECT_EQ(view_file_of("/w/my.dir/house"), "/w/my.dir/house.kxa");
}

// A file in a root keeps the root's separator, for a drive as well: "C:/a.rgb" gives "C:/", not
// "C:". A trailing separator on any deeper directory is dropped.
TEST(JobPaths, OutputDirectories) {
  EXPECT_EQ(output_directory_of("/out/frames", true, "/w"), "/out/frames");
  EXPECT_EQ(output_directory_of("/out/frames/", true, "/w"), "/out/frames");
  EXPECT_EQ(output_directory_of("/out/a.rgb", false, "/w"), "/out");
  EXPECT_EQ(output_directory_of("/a.rgb", false, "/w"), "/");
  EXPECT_EQ(output_directory_of("C:/a.rgb", false, "/w"), "C:/");
  EXPECT_EQ(output_directory_of("", false, "/w"), "/w");
  EXPECT_TRUE(has_blank("/my dir/a.dgn"));
  EXPECT_TRUE(has_blank("/a\tb"));
  EXPECT_FALSE(has_blank("/my-dir/a.dgn"));
}

// Runs the view file reader on text in memory. The stream reads the string's own buffer, so `text`
// must outlive it; mode "rb" writes nothing, which is why casting away const does no harm. The
// stream is closed here, so the reader must leave it open.
ViewFileInfo read_text(const std::string& text, bool frames) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  ViewFileInfo info = read_view_stream(f, frames);
  std::fclose(f);
  return info;
}

// Values from 0 to 65535 are taken; 65536, -1, "12x" and an empty value leave the field unset
// instead of cutting or guessing. The last of two X_max lines wins, tabs around "=" and a "\r" at
// the end are accepted, but "X_max=5" without blanks and "x_max" in small letters are not.
TEST(ViewFile, Extent) {
  struct Case {
    const char* text;
    std::optional<int> x, y;
  } cases[] = {
      {"X_max = 639\nY_max = 479\n", 639, 479},
      {"Name = a\nX_max = 639\n", 639, std::nullopt},
      {"X_max = 10\nX_max = 20\nY_max\t=\t30\r\n", 10, 30},
      {"X_max = 65536\nY_max = -1\n", std::nullopt, std::nullopt},
      {"X_max = 65535\nY_max = 0\n", 65535, 0},
      {"X_max = 12x\nY_max = \n", std::nullopt, std::nullopt},
      {"X_max=5\nX_maxx = 5\nx_max = 5\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const ViewFileInfo info = read_text(c.text, false);
    EXPECT_EQ(info.x_max, c.x) << c.text;
    EXPECT_EQ(info.y_max, c.y) << c.text;
  }
  // A line past the bound is passed over whole: its tail is no line of its own.
  const std::string long_line = "Y_max = 1" + std::string(VIEW_LINE_MAX, ' ') + "\nX_max = 7\n";
  // The line is VIEW_LINE_MAX + 9 characters, so its Y_max is not taken even though the digit
  // stands at its start, and reading goes on properly with the X_max line after it.
  EXPECT_EQ(read_text(long_line, false).y_max, std::nullopt);
  EXPECT_EQ(read_text(long_line, false).x_max, 7);
  // Here the text after the first VIEW_LINE_MAX characters reads exactly like a valid line; a
  // reader that went on in the middle of the long line would take 3 from it.
  const std::string tail = std::string(VIEW_LINE_MAX, 'a') + "X_max = 3\n";
  EXPECT_EQ(read_text(tail, false).x_max, std::nullopt);

  // A pipe in place of the view file would wait for a writer: it is refused at once.
  const std::string pipe = plat_temp_dir() + "/jobpanel_view_" + std::to_string(getpid()) + ".kxa";
  // The process id in the name keeps test runs going on at the same time from meeting on one pipe.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Cleared first, so that the ENXIO checked below can come from this read alone.
  errno = 0;
  EXPECT_EQ(read_view_file(pipe, true), std::nullopt);
  EXPECT_EQ(errno, ENXIO);
  std::remove(pipe.c_str());
}

// A frame is listed when its Frame line directly follows its Name line. "$scout" is dropped for
// its "$", "gap" because X_max stands between the two lines, "bad" because "seven" is no number,
// and 99 because no name precedes it. That leaves walk and back, in the file's order and not
// sorted by number.
TEST(ViewFile, FramesInFileOrder) {
  const std::string text =
      "Name = $scout\nFrame = 9\n"
      "Name = walk\nFrame = 12\n"
      "Name = gap\nX_max = 639\nFrame = 13\n"
      "Name = back\nFrame = 007\n"
      "Name = bad\nFrame = seven\n"
      "Frame = 99\n";
  const ViewFileInfo info = read_text(text, true);
  ASSERT_EQ(info.frames.size(), 2u);
  EXPECT_EQ(info.frames[0].number, 12);
  EXPECT_EQ(info.frames[0].view, "walk");
  EXPECT_EQ(info.frames[1].number, 7);
  // The digits are kept as written beside the number 7, since the row shown in the list uses them.
  EXPECT_EQ(info.frames[1].text, "007");
  EXPECT_EQ(frame_row_text(info.frames[1]), "   007                          back");
  EXPECT_EQ(info.x_max, 639);
}

TEST(Region, ExtentAndScale) {
  // The arguments are the highest coordinates, not sizes: 639 means 640 columns, numbered 0 to
  // 639. Region edges are inclusive, so the right edge of the whole image is width - 1.
  ImageExtent e = make_extent(639, 479, 1);
  EXPECT_EQ(e.width, 640);
  EXPECT_EQ(e.height, 480);
  EXPECT_EQ(e.region.iright, 639);
  EXPECT_EQ(e.region.ibottom, 479);
  EXPECT_EQ(extent_text(e), "(639,479)");

  ImageExtent half = make_extent(639, 479, 0.5);
  EXPECT_EQ(half.width, 320);
  EXPECT_EQ(half.height, 240);
  EXPECT_EQ(half.region.ileft, 0);
  EXPECT_EQ(half.region.itop, 0);
  EXPECT_EQ(half.region.iright, 319);
  EXPECT_EQ(half.region.ibottom, 239);

  rescale(&e, 0.5);
  EXPECT_EQ(e.width, 320);
  EXPECT_EQ(e.region.iright, 319);
  EXPECT_EQ(e.region.ibottom, 239);
  // The new scale counts from the image at scale 1, not from the present size: 640 x 2 = 1280,
  // where doubling the present 320 would give 640.
  rescale(&e, 2);
  EXPECT_EQ(e.width, 1280);
  EXPECT_EQ(e.region.iright, 1279);

  // A scale that cuts the size to nothing still leaves one pixel to divide by.
  ImageExtent tiny = make_extent(0, 0, 0.1);
  // One pixel at scale 0.1 is 0.1, cut to 0 and then raised to 1.
  EXPECT_EQ(tiny.width, 1);
  EXPECT_EQ(tiny.height, 1);
}

// The region the renderers are given lies inside the image whatever the scale: the size
// is cut where the region's far edge is taken to the nearest, and a small region scaled
// down would end before it begins (a renderer refuses "-X -1").
TEST(Region, StaysInsideTheImageAtEveryScale) {
  // First case: 503 x 0.2 = 100.6 is cut to a width of 100, whose last column is 99, while the far
  // edge 100.6 - 1 = 99.6 would round to 100, one past it. Narrow region: right edge 2 covers 3
  // columns, and 3 x 0.1 - 1 = -0.7 would round to -1, left of the image.
  struct Case {
    const char* name;
    int x_max, y_max;
    double scale, new_scale;  // new_scale 0: no rescale
    int right, bottom;        // a region typed before the rescale, or -1 for the whole image
  } cases[] = {
      {"size 100.6 cut to 100", 502, 502, 0.2, 0, -1, -1},
      {"one pixel at scale 0.1", 0, 3, 0.1, 0, -1, -1},
      {"the whole image scaled down", 502, 4, 1, 0.2, -1, -1},
      {"a narrow region scaled down", 639, 479, 1, 0.1, 2, 3},
      {"the whole image scaled up", 502, 2, 0.2, 5, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageExtent e = make_extent(c.x_max, c.y_max, c.scale);
    // Right and bottom are typed together or not at all, so testing one of them is enough.
    if (c.right >= 0) {
      ASSERT_TRUE(set_region_value(&e, REGION_RIGHT, c.right));
      ASSERT_TRUE(set_region_value(&e, REGION_BOTTOM, c.bottom));
    }
    if (c.new_scale != 0) rescale(&e, c.new_scale);
    const Region& r = e.region;
    // The rule for both axes is 0 <= near edge <= far edge < size; the last part is strict because
    // edges are inclusive pixel numbers.
    EXPECT_GE(r.ileft, 0);
    EXPECT_GE(r.itop, 0);
    EXPECT_LE(r.ileft, r.iright);
    EXPECT_LE(r.itop, r.ibottom);
    EXPECT_LT(r.iright, e.width);
    EXPECT_LT(r.ibottom, e.height);
  }
  // Where nothing needs keeping, the region is the one computed.
  ImageExtent e = make_extent(639, 479, 1);
  // 640 x 0.3 = 192 and 480 x 0.3 = 144 come out whole, so the edges are 191 and 143 without any
  // correction.
  rescale(&e, 0.3);
  EXPECT_EQ(e.width, 192);
  EXPECT_EQ(e.region.iright, 191);
  EXPECT_EQ(e.region.ibottom, 143);
}

TEST(Region, TypedValues) {
  ImageExtent e = make_extent(639, 479, 1);
  struct Case {
    RegionSide side;
    long value;
    bool taken;
  } cases[] = {
      {REGION_RIGHT, 700, false}, {REGION_RIGHT, 640, false}, {REGION_LEFT, -1, false},
      {REGION_BOTTOM, 480, false}, {REGION_TOP, 479, true},   {REGION_RIGHT, 639, true},
  };
  // The cases share one extent and run in order. A refused value must leave the region unchanged,
  // which the checks after the loop show: right is still 639 after 700 and 640 were refused. Top
  // 479 is taken although it equals bottom, for a region one row high.
  for (const Case& c : cases) EXPECT_EQ(set_region_value(&e, c.side, c.value), c.taken) << c.value;
  EXPECT_EQ(e.region.iright, 639);
  EXPECT_EQ(e.region.itop, 479);
  EXPECT_EQ(e.region.ibottom, 479);
  // Left past right: the two change places.
  ASSERT_TRUE(set_region_value(&e, REGION_RIGHT, 100));
  // Right is 100 at this point, so a left of 300 would turn the region round; it becomes 100 to
  // 300.
  ASSERT_TRUE(set_region_value(&e, REGION_LEFT, 300));
  EXPECT_EQ(e.region.ileft, 100);
  EXPECT_EQ(e.region.iright, 300);
}

TEST(Region, PreviewGridAndClicks) {
  // x = 306 + k x 127 / n, y = 245 + k x 95 / n, k = 1 .. n - 1.
  EXPECT_EQ(grid_columns(4), (std::vector<int>{337, 369, 401}));
  EXPECT_EQ(grid_rows(4), (std::vector<int>{268, 292, 316}));
  EXPECT_TRUE(grid_columns(1).empty());

  ImageExtent e = make_extent(639, 479, 1);
  struct Cell {
    int x, y;
    int left, top, right, bottom;
  } cells[] = {
      {306, 245, 0, 0, 159, 119},
      {336, 267, 0, 0, 159, 119},
      {433, 340, 480, 360, 639, 479},
      {370, 250, 320, 0, 479, 119},
  };
  // With 4 divisions a cell is 160 x 120 image pixels. A click at x 336 lies just before the grid
  // line at 337 and stays in the first column, 370 is past the line at 369 and falls in the third
  // (320 to 479), and the preview's last pixel, 433,340, still belongs to the last cell.
  for (const Cell& c : cells) {
    set_region_to_cell(&e, 4, c.x, c.y);
    EXPECT_EQ(e.region.ileft, c.left) << c.x << "," << c.y;
    EXPECT_EQ(e.region.itop, c.top);
    EXPECT_EQ(e.region.iright, c.right);
    EXPECT_EQ(e.region.ibottom, c.bottom);
  }

  // Outline of the whole image and of a quarter: left / W x 129 + 305.5, cut, kept inside.
  ImageExtent whole = make_extent(639, 479, 1);
  const Outline o = region_outline(whole);
  // 0 / 640 x 129 + 305.5 is cut to 305 and raised to 306, the preview's first column; the top
  // goes from 244 to 245 in the same way.
  EXPECT_EQ(o.x1, 306);
  EXPECT_EQ(o.y1, 245);
  EXPECT_EQ(o.x2, 433);  // 639 / 640 x 129 + 305.5 = 434.3, kept at 433
  EXPECT_EQ(o.y2, 340);  // 479 / 480 x 97 + 244.5 = 341.3, kept at 340
  set_region_to_cell(&whole, 4, 306, 245);
  const Outline q = region_outline(whole);
  EXPECT_EQ(q.x2, 337);  // 159 / 640 x 129 + 305.5 = 337.55
  EXPECT_EQ(q.y2, 268);  // 119 / 480 x 97 + 244.5 = 268.55

  // Corners without the grid, to the nearest whole number, kept inside the image.
  EXPECT_EQ(preview_column(whole, 305), 0);
  EXPECT_EQ(preview_column(whole, 369), 318);  // 64 / 129 x 640 = 317.5
  EXPECT_EQ(preview_row(whole, 340), 475);     // 96 / 97 x 480 = 475.05
  ImageExtent one = make_extent(0, 0, 1);
  // 128 / 129 x 1 rounds to 1, which a one-pixel image does not have, so it is kept at 0.
  EXPECT_EQ(preview_column(one, 433), 0);
  // The corners may come in either order; each axis is sorted by itself.
  set_region_corners(&whole, 300, 200, 10, 20);
  EXPECT_EQ(whole.region.ileft, 10);
  EXPECT_EQ(whole.region.itop, 20);
  EXPECT_EQ(whole.region.iright, 300);
  EXPECT_EQ(whole.region.ibottom, 200);
}

// The order is fixed: option lines, then the region with the far edge before the near one on each
// axis, then the type, the design and last the output. A value is written when its bit is set; the
// type has no bit and is written when it is present.
TEST(Jobs, ResponseLines) {
  JobValues still;
  still.bits = OPT_ANTIALIAS_HIGH | OPT_REGION;
  still.left = 10, still.top = 20, still.right = 300, still.bottom = 200;
  still.type = "tga";
  still.design = "/w/house.dgn";
  still.output = "/w/house.tga";
  EXPECT_EQ(response_lines(still),
            (std::vector<std::string>{"-A", "-X 300", "-x 10", "-Y 200", "-y 20", "-o tga",
                                      "/w/house.dgn", "/w/house.tga"}));

  JobValues all;
  all.bits = OPT_ANTIALIAS_LOW | OPT_FILTER | OPT_STEREO | OPT_INTERLACE | OPT_FLASH | OPT_SCALE |
             OPT_PEN_CODED;
  // Numbers are written with six decimals and no exponent, so a flash of 1000000 keeps its digits.
  all.stereo = 2.5, all.flash = 1000000, all.scale = 0.5;
  all.design = "/d.dgn";
  // For an animation the frame line takes the place of the output path and stays one line.
  all.output = "-M 3,3,/o/bas";
  EXPECT_EQ(response_lines(all),
            (std::vector<std::string>{"-a", "-F", "-E 2.500000", "-e interlace", "-f 1000000.000000",
                                      "-S 0.500000", "-P", "/d.dgn", "-M 3,3,/o/bas"}));
  JobValues none;
  none.design = "/d.dgn";
  none.output = "/o.rgb";
  EXPECT_EQ(response_lines(none), (std::vector<std::string>{"/d.dgn", "/o.rgb"}));
}

TEST(Jobs, FramesAndLines) {
  // Both ends are included, and a start above the end counts down.
  EXPECT_EQ(range_frames(3, 1), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(range_frames(5, 3), (std::vector<int>{5, 4, 3}));
  EXPECT_EQ(range_frames(1, 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(range_frames(4, 4), (std::vector<int>{4}));
  EXPECT_EQ(frame_line(3, "/out/dir", "bas"), "-M 3,3,/out/dir/bas");
  // A separator is added when the directory does not end in one, so neither "/out/dir/" nor the
  // root "/" gets a doubled one.
  EXPECT_EQ(frame_line(2, "/out/dir/", "bas"), "-M 2,2,/out/dir/bas");
  EXPECT_EQ(frame_line(1, "/", "bas"), "-M 1,1,/bas");
  QueuedJob job;
  job.values.bits = OPT_SCANSHADE;
  job.name = 7;
  // The root is passed without a trailing "/" and the job directory with one. The scanshade bit
  // picks the program, and the job's name 7 becomes the number in qzx7.cmd.
  EXPECT_EQ(queue_line("/suite", "/s/jobs/1-1/", job), "/suite/bin/scanshade @/s/jobs/1-1/qzx7.cmd");
  job.values.bits = 0;
  EXPECT_EQ(queue_line("/suite", "/s/jobs/1-1/", job), "/suite/bin/ray @/s/jobs/1-1/qzx7.cmd");
}

// The hand-over's response files hold what one written alone holds, byte for byte, under
// their jobs' names; a folder that cannot be written names the file that failed.
TEST(Jobs, ResponseFilesOfAHandOver) {
  ScratchDir dir;
  JobQueue q;
  JobValues v;
  v.bits = OPT_ANTIALIAS_HIGH | OPT_STEREO | OPT_REGION;
  v.stereo = 1.5, v.left = 1, v.top = 2, v.right = 30, v.bottom = 40;
  v.type = "tga";
  v.design = "/w/house.dgn";
  for (int k = 0; k < 3; ++k) {
    v.output = frame_line(k + 1, "/o", "bas");
    q.add(v);
  }
  // Removing the middle job leaves names 0 and 2, so the files must follow the names and not the
  // positions in the queue.
  q.remove(1);
  std::string failed;
  ASSERT_TRUE(write_response_files(dir / "", q.jobs(), &failed));
  // Listed before "alone.cmd" is written to the same folder, which would otherwise appear here
  // too.
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"qzx0.cmd", "qzx2.cmd"}));
  for (const QueuedJob& j : q.jobs()) {
    const std::string alone = dir / "alone.cmd";
    ASSERT_TRUE(write_response_file(alone, j.values));
    EXPECT_EQ(read_bytes(dir / response_name(j.name)), read_bytes(alone));
  }
  // The job named 2 was added third, so it carries frame 3. Each line, the last included, ends in
  // "\r\n".
  EXPECT_EQ(read_bytes(dir / "qzx2.cmd"),
            "-A\r\n-E 1.500000\r\n-X 30\r\n-x 1\r\n-Y 40\r\n-y 2\r\n-o tga\r\n/w/house.dgn\r\n"
            "-M 3,3,/o/bas\r\n");

  // The folder does not exist, so the first job's file is already the one that fails.
  EXPECT_FALSE(write_response_files(dir / "missing/", q.jobs(), &failed));
  EXPECT_EQ(failed, dir / "missing/qzx0.cmd");
}

// The jobs' names in queue order, which lets a test check order and naming in one comparison.
std::vector<int> names(const JobQueue& q) {
  std::vector<int> n;
  for (const QueuedJob& j : q.jobs()) n.push_back(j.name);
  return n;
}

TEST(Jobs, QueueNamesAndEdits) {
  JobQueue q;
  JobValues v;
  for (int k = 0; k < 3; ++k) q.add(v);
  EXPECT_EQ(names(q), (std::vector<int>{0, 1, 2}));
  q.remove(1);
  q.add(v);
  // The new job goes to the end of the queue but gets the freed name 1, so names do not tell
  // positions.
  EXPECT_EQ(names(q), (std::vector<int>{0, 2, 1}));
  // Jobs are removed by position; one past the end changes nothing.
  q.remove(9);
  EXPECT_EQ(names(q), (std::vector<int>{0, 2, 1}));
  q.clear();
  q.add(v);
  EXPECT_EQ(names(q), (std::vector<int>{0}));

  // A block of 64 names, then the next block numbered on.
  JobQueue big;
  for (int k = 0; k < 65; ++k) big.add(v);
  EXPECT_EQ(big.jobs().back().name, 64);

  // The names the next jobs would get, as adding them gives them: a name given back
  // first, then the rest of the block, then the next block.
  JobQueue ahead;
  // Names 0 to 61 are given out, and removing position 5 frees name 5. The forecast is then 5, the
  // block's last two names 62 and 63, and 64 and 65 from the next block.
  for (int k = 0; k < 62; ++k) ahead.add(v);
  ahead.remove(5);
  const std::vector<int> expected{5, 62, 63, 64, 65};
  EXPECT_EQ(ahead.next_names(5), expected);
  // Adding the jobs after the forecast gives the same names, so asking for them must not use them
  // up.
  for (int k = 0; k < 5; ++k) ahead.add(v);
  const std::vector<int> all = names(ahead);
  EXPECT_EQ(std::vector<int>(all.end() - 5, all.end()), expected);

  struct Move {
    // `first` to `last` is inclusive, and `before` counts among the entries left once those are
    // taken out. With {1, 2, 2} the rest is 0, 3, 4, whose position 2 is entry 4, so 1 and 2 land
    // between 3 and 4. A `before` past the end means the end of the queue, and a range past the
    // end moves nothing.
    size_t first, last, before;
    std::vector<int> order;
  } moves[] = {
      {0, 0, 5, {1, 2, 3, 4, 0}},
      {4, 4, 0, {4, 0, 1, 2, 3}},
      {3, 1, 1, {0, 1, 2, 3, 4}},
      {1, 2, 2, {0, 3, 1, 2, 4}},
      {7, 8, 0, {0, 1, 2, 3, 4}},
  };
  for (const Move& m : moves) {
    // A fresh queue for each move, so that a job's name equals its starting position.
    JobQueue five;
    for (int k = 0; k < 5; ++k) five.add(v);
    five.move(m.first, m.last, m.before);
    EXPECT_EQ(names(five), m.order) << m.first << "-" << m.last << " before " << m.before;
  }
}

}  // namespace
