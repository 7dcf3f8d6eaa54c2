// The render form's view file and region arithmetic, the render requests' lines and
// checks, the queue's moves and list, and the project and sequence files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "platform/paths.h"
#include "platform/tests/bounded_call.h"
#include "qzx/project.h"
#include "qzx/queue.h"
#include "qzx/request.h"
#include "qzx/viewfile.h"
#include "qzx/viewers.h"
#include "qzx/logo.h"

// Swallows the text it is given and returns 0, so messages sent through it do not mix with the
// test output.
int qz_printf_ui(int, const char*) { return 0; }

namespace {

// Reads in binary mode so that "\r\n" reaches the comparisons unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A directory of the test's own, made afresh.
std::string scratch(const std::string& name) {
  // The process number keeps test runs going on at the same time apart, and the name keeps the
  // tests of one run apart.
  const std::string dir = plat_temp_dir() + "/qzx_requests_" + std::to_string(getpid()) + "_" + name;
  // Removing first matters because process numbers come round again: a directory left by an
  // earlier run could hold files that a test expects to be missing. The single quotes let the
  // temporary path hold blanks.
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

}  // namespace

// X_max and Y_max are the last pixel's coordinates, so the size is one more: 639 gives 640, and 0
// gives 1. A size that is missing or refused leaves the default 1024 or 768. A keyframe needs a
// Name followed by its Frame; blank lines may stand between them, but another key, such as X_max,
// breaks the pair.
TEST(ViewFile, SizeAndKeyframes) {
  struct Case {
    const char* what;
    const char* text;
    int width, height;
    std::vector<ViewFrame> frames;
  } cases[] = {
      {"size and frames in frame order", "X_max = 639\nY_max = 479\nName = front\nFrame = 10\nName = back\nFrame = 2\n",
       640, 480, {{2, "back"}, {10, "front"}}},
      {"frame 0 is no keyframe", "Name = still\nFrame = 0\nName = one\nFrame = 1\n", 1024, 768, {{1, "one"}}},
      {"equal frames keep file order", "Name = a\nFrame = 4\nName = b\nFrame = 4\nName = c\nFrame = 3\n", 1024, 768,
       {{3, "c"}, {4, "a"}, {4, "b"}}},
      {"sizes outside 0 to 65535 are ignored", "X_max = -1\nY_max = 65536\n", 1024, 768, {}},
      {"the largest size is taken", "X_max = 65535\nY_max = 0\n", 65536, 1, {}},
      {"other keys and blanks pass", "Logical = x\n  X_max=99\r\nName =  lobby  \r\n\r\n Frame = 7\r\n", 100, 768,
       {{7, "lobby"}}},
      {"a name without its frame is no keyframe", "Name = lost\nX_max = 9\nFrame = 5\n", 10, 768, {}},
      {"names keep 31 characters", "Name = abcdefghijklmnopqrstuvwxyz0123456789\nFrame = 1\n", 1024, 768,
       {{1, "abcdefghijklmnopqrstuvwxyz01234"}}},
      {"a number too long for any size", "X_max = 99999999999999999999\n", 1024, 768, {}},
  };
  for (const Case& c : cases) {
    // A fresh result for each case, so that a size left at its default cannot come from the case
    // before.
    ViewFileResult r;
    parse_view_file(c.text, &r);
    EXPECT_EQ(r.width, c.width) << c.what;
    EXPECT_EQ(r.height, c.height) << c.what;
    EXPECT_EQ(r.frames, c.frames) << c.what;
  }
}

// A long view file whose frames fall comes out in rising order, equal numbers as the file
// gives them: ordered once, not by a move of every later frame for each one read.
TEST(ViewFile, ManyFramesInFallingOrder) {
  constexpr int kFrames = 200000;
  std::string text;
  // Two neighbouring names share each frame number: v200000 and v199999 both get 100000, down to
  // v2 and v1 with frame 1. The input therefore tests the falling order and the order among equals
  // at once.
  for (int n = kFrames; n >= 1; --n)
    text += "Name = v" + std::to_string(n) + "\nFrame = " + std::to_string((n + 1) / 2) + "\n";
  ViewFileResult r;
  parse_view_file(text, &r);
  // The loop below indexes all kFrames rows, so a wrong count has to end the test here.
  ASSERT_EQ(r.frames.size(), size_t(kFrames));
  for (int k = 0; k < kFrames; ++k) {
    // Worked through: k = 0 expects v2 and k = 1 expects v1, both at frame 1; k = 2 expects v4 and
    // k = 3 expects v3, both at frame 2. The even name comes first because the file gives it
    // first.
    const int n = k % 2 == 0 ? k + 2 : k;  // frame k / 2 + 1: first v(2m), then v(2m - 1)
    if (r.frames[size_t(k)] != ViewFrame{k / 2 + 1, "v" + std::to_string(n)}) {
      ADD_FAILURE() << "row " << k << ": frame " << r.frames[size_t(k)].number << " " << r.frames[size_t(k)].name;
      // One wrong row usually shifts those after it, so the first is reported and the rest are
      // left out.
      break;
    }
  }
}

TEST(ViewFile, MissingFileAndNames) {
  // A missing file still gives usable numbers: found is false, and the size is the same default as
  // for a file without X_max and Y_max.
  const ViewFileResult none = read_view_file("/nonexistent/house.kxa");
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.width, 1024);
  EXPECT_EQ(none.height, 768);
  EXPECT_TRUE(none.frames.empty());
  // A pipe in place of the view file is no file: it is not waited on for a writer.
  const std::string dir = scratch("view_pipe");
  // Opening a pipe for reading blocks until somebody opens it for writing. Nobody does here, so a
  // reader that did not look at the file type first would hang the test.
  ASSERT_EQ(mkfifo((dir + "/house.kxa").c_str(), 0600), 0);
  EXPECT_FALSE(read_view_file(dir + "/house.kxa").found);
  // Only what follows the last dot is replaced, so "my.house" survives; a name without a dot has
  // the extension added.
  EXPECT_EQ(view_file_of("/d", "my.house.dgn"), "/d/my.house.kxa");
  EXPECT_EQ(view_file_of("/d", "house"), "/d/house.kxa");
  // The number is right-aligned in six columns and a short name is padded on its left. An
  // 18-character name still has one blank before it, which is what separates the two fields when
  // the row is read back.
  EXPECT_EQ(frame_row({7, "back"}), "     7              back");
  EXPECT_EQ(frame_row({3, "0123456789abcdefgh"}), "     3 0123456789abcdefgh");
  // Each row gives back its frame number, also for a long name that begins with a digit.
  const ViewFrame rows[] = {{12345, "x"}, {1, "0 long name of twenty"}, {7, "123456789012345678"},
                            {123456, "y"}};
  // 123456 fills all six columns, so its row has no leading blank. The names beginning with digits
  // show that reading stops at the blank after the number.
  for (const ViewFrame& f : rows) {
    // No row has frame 0, so a number that was never stored is noticed.
    int n = 0;
    EXPECT_TRUE(frame_of_row(frame_row(f), &n)) << f.name;
    EXPECT_EQ(n, f.number) << f.name;
  }
}

// Sizes and coordinates scale differently: a size is kept at one pixel or more, while a coordinate
// is an index that has to stay inside the new size.
TEST(RenderRegion, ScaleAndCells) {
  EXPECT_EQ(scaled_size(640, 0.5), 320);
  EXPECT_EQ(scaled_size(480, 0.5), 240);
  // 639 * 320 / 640 is 319.5 and is cut to 319, the last column of the smaller image. Rounding up
  // would give 320, one past it.
  EXPECT_EQ(rescale_coordinate(639, 640, 320), 319);
  // -1 passes through unscaled. Plain integer arithmetic would make it 0, a real column.
  EXPECT_EQ(rescale_coordinate(-1, 640, 320), -1);
  EXPECT_EQ(rescale_coordinate(0, 640, 320), 0);
  EXPECT_EQ(scaled_size(1, 0.1), 1);  // never below one pixel
  // Two divisions: the lower right cell of 640 x 480.
  const CellSpan x = grid_cell(500, 640, 2), y = grid_cell(400, 480, 2);
  // Each cell is 640 / 2 = 320 wide and 500 lies in the second, so it runs from 320 to 639. Both
  // ends belong to the cell.
  EXPECT_EQ(x.first, 320);
  EXPECT_EQ(x.last, 639);
  EXPECT_EQ(y.first, 240);
  EXPECT_EQ(y.last, 479);
  const CellSpan top_left = grid_cell(0, 640, 3);
  EXPECT_EQ(top_left.first, 0);
  // 640 / 3 is 213 in whole pixels, so the first of three cells ends at 212.
  EXPECT_EQ(top_left.last, 212);
  // The preview on the largest screen: 125 wide, 3:4 of it high (93) is above 72.
  const PreviewSize p = preview_size(1280, 1024, 1024, 768);
  // The height is held at 72, and the width then follows from the image's shape: 72 * 1024 / 768 =
  // 96.
  EXPECT_EQ(p.height, 72);
  EXPECT_EQ(p.width, 96);
  // A pointer may leave the preview while dragging. Position 96 of a 96-wide preview would map to
  // 640, so it is held at 639; a negative position is held at 0.
  EXPECT_EQ(preview_to_image(96, 96, 640), 639);
  EXPECT_EQ(preview_to_image(-5, 96, 640), 0);
}

namespace {

// A request that passes the checks as it stands. Tests change what they are about, so a refusal
// comes from that change.
RenderRequest house() {
  RenderRequest r;
  r.render_type = RENDER_SCANLINE;
  r.view_type = VIEW_SINGLE;
  r.design_dir = "/dgn";
  r.design_name = "house.dgn";
  r.output_dir = "/img";
  r.output_name = "house.rgb";
  return r;
}

// Overwrite warnings are off and confirm_overwrite is not set here. A test that turns the warning
// on also supplies the question.
RequestSettings settings() {
  RequestSettings s;
  s.root = "/suite";
  s.raster_output = "rgb,compressed";
  s.warn_overwrite = false;
  return s;
}

}  // namespace

// The renderer takes its arguments in the order of these lines: options first, then the design,
// then the output. With "-M" there is no output line, since the frame range carries the directory
// and base name of the frames.
TEST(RenderRequests, LinesOfTheResponseFile) {
  struct Case {
    const char* what;
    // The lambdas in the table capture nothing, so they convert to plain function pointers. A
    // change that needed a local variable would not compile here.
    void (*change)(RenderRequest*);
    bool queued;
    std::vector<std::string> lines;
  } cases[] = {
      {"single view, no options", [](RenderRequest*) {}, false,
       {"-o rgb,compressed", "/dgn/house.dgn", "/img/house.rgb"}},
      {"scanline animation", [](RenderRequest* r) {
         // The range, the output directory and the base are joined into one word, "1,24,/img/wlk".
         r->view_type = VIEW_ANIMATION; r->start_frame = 1; r->end_frame = 24; r->animation_base = "wlk"; },
       false, {"-M 1,24,/img/wlk", "-o rgb,compressed", "/dgn/house.dgn"}},
      {"emptied keyframe base at frame 7", [](RenderRequest* r) {
         // keyframe is an index into frame_numbers, not a frame number: index 1 picks 7, and the
         // request renders frames 7 to 7.
         r->view_type = VIEW_KEYFRAME; r->frame_numbers = {2, 7}; r->keyframe = 1; r->keyframe_base = "---"; },
       false, {"-M 7,7,/img/---", "-o rgb,compressed", "/dgn/house.dgn"}},
      {"whole-image region", [](RenderRequest* r) {
         // The corners are given lower right first and are put in order. The left and top edges
         // are then 0 and get no "-x" or "-y" line, while the right and lower edges are still
         // written.
         r->options = REQUEST_REGION; r->x1 = 639; r->y1 = 479; r->x2 = 0; r->y2 = 0; },
       false, {"-o rgb,compressed", "-X 639", "-Y 479", "/dgn/house.dgn", "/img/house.rgb"}},
      {"every option in order", [](RenderRequest* r) {
         r->render_type = RENDER_RAY;
         r->options = REQUEST_ANTIALIAS | REQUEST_FILTER | REQUEST_SCALE | REQUEST_STEREO | REQUEST_FLASH | REQUEST_PEN_CODED | REQUEST_REGION;
         // high_antialias changes "-a" to "-A". The scale, the angle and the flash power are
         // written with two decimals, so 0.5 becomes "0.50".
         r->high_antialias = true; r->scale = 0.5; r->stereo_angle = 2.25; r->stereo_interlace = true;
         r->flash_power = 10; r->x1 = 10; r->y1 = 20; r->x2 = 30; r->y2 = 40; },
       false, {"-A", "-o rgb,compressed", "-F", "-S 0.50", "-E 2.25", "-e interlace", "-f 10.00", "-P",
               "-x 10", "-y 20", "-X 30", "-Y 40", "/dgn/house.dgn", "/img/house.rgb"}},
      {"trailing separators of the directories", [](RenderRequest* r) {
         // The stereo fields are left alone here, which shows their defaults: an angle of 0.10 and
         // the "color" mode. "/dgn/." and "/img/" both join to the file name with a single slash.
         r->design_dir = "/dgn/."; r->output_dir = "/img/"; r->options = REQUEST_ANTIALIAS | REQUEST_STEREO; },
       false, {"-a", "-o rgb,compressed", "-E 0.10", "-e color", "/dgn/house.dgn", "/img/house.rgb"}},
      {"equal frames pass", [](RenderRequest* r) {
         // A ray animation passes because this case is queued; the checks test below has one
         // refused when it is not. The base, not set here, is "bas".
         r->view_type = VIEW_ANIMATION; r->start_frame = 5; r->end_frame = 5; r->render_type = RENDER_RAY; },
       true, {"-M 5,5,/img/bas", "-o rgb,compressed", "/dgn/house.dgn"}},
  };
  for (const Case& c : cases) {
    RenderRequest r = house();
    c.change(&r);
    const BuiltRequest b = build_render_request(r, settings(), "/jobs/1/qzx.cmd", c.queued);
    // The message is printed because a refused request has no lines, and comparing those would not
    // say why.
    ASSERT_TRUE(b.ok) << c.what << ": " << b.message;
    EXPECT_EQ(b.lines, c.lines) << c.what;
  }
  const BuiltRequest b = build_render_request(house(), settings(), "/jobs/1/qzx.cmd", false);
  // The command line holds only the program and "@" with the response file's path; the options
  // travel in the file. The scanline type selects scanshade.
  EXPECT_EQ(b.argv, (std::vector<std::string>{"/suite/bin/scanshade", "@/jobs/1/qzx.cmd"}));
}

// Each request is refused for one reason, and the first case breaks two rules at once to show that
// the type is checked before the design. Keyframe 0 fails because house() has no frame numbers, so
// index 0 is already outside the list. The region case sets three of the four coordinates, which
// is not enough.
TEST(RenderRequests, ChecksInOrder) {
  struct Case {
    void (*change)(RenderRequest*);
    std::string message;
  } cases[] = {
      {[](RenderRequest* r) { r->render_type = RENDER_NONE; r->design_name.clear(); }, REQ_NO_TYPE},
      {[](RenderRequest* r) { r->design_name.clear(); }, REQ_NO_DESIGN},
      {[](RenderRequest* r) { r->render_type = RENDER_RAY; r->view_type = VIEW_ANIMATION;
                              // The frames are equal, so their order cannot be what is refused; it
                              // is the ray animation that is not queued.
                              r->start_frame = r->end_frame = 1; }, REQ_RAY_ANIMATION},
      {[](RenderRequest* r) { r->output_name.clear(); }, REQ_NO_OUTPUT},
      {[](RenderRequest* r) { r->view_type = VIEW_NONE; }, REQ_NO_VIEW},
      {[](RenderRequest* r) { r->view_type = VIEW_ANIMATION; r->start_frame = 6; r->end_frame = 5; }, REQ_FRAME_ORDER},
      {[](RenderRequest* r) { r->view_type = VIEW_KEYFRAME; r->keyframe = -1; }, REQ_NO_KEYFRAME},
      {[](RenderRequest* r) { r->view_type = VIEW_KEYFRAME; r->keyframe = 0; }, REQ_NO_KEYFRAME},
      {[](RenderRequest* r) { r->options = REQUEST_REGION; r->x1 = 1; r->y1 = 1; r->x2 = 5; }, REQ_NO_REGION},
      {[](RenderRequest* r) { r->design_dir = "/my dgn"; }, std::string(REQ_BLANK_PATH) + "/my dgn/house.dgn"},
      {[](RenderRequest* r) { r->output_name = "my house.rgb"; }, std::string(REQ_BLANK_PATH) + "/img/my house.rgb"},
      {[](RenderRequest* r) { r->view_type = VIEW_ANIMATION; r->start_frame = r->end_frame = 1;
                              // The blank is found in the finished word, so the message names the
                              // range and path together as they would stand after "-M".
                              r->output_dir = "/my img"; }, std::string(REQ_BLANK_PATH) + "1,1,/my img/bas"},
  };
  for (const Case& c : cases) {
    RenderRequest r = house();
    c.change(&r);
    const BuiltRequest b = build_render_request(r, settings(), "/q.cmd", false);
    EXPECT_FALSE(b.ok) << c.message;
    EXPECT_EQ(b.message, c.message);
    // A refused request hands back no lines, so a caller cannot write half a request by mistake.
    EXPECT_TRUE(b.lines.empty()) << c.message;
  }
  RequestSettings typed = settings();
  // The raster output is typed text as well. Its blank would split it in two, and the renderer
  // would read "compressed" as a separate argument.
  typed.raster_output = "tga, compressed";
  const BuiltRequest b = build_render_request(house(), typed, "/q.cmd", false);
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.message, std::string(REQ_BLANK_PATH) + "tga, compressed");
}

// The renderer reads its response file word by word: blanks and every byte outside
// printable ASCII end a word, and quotes are dropped and read on across lines. A design or
// output name it would not read back whole is refused naming it; every other one is read
// back as the line written.
TEST(RenderRequests, TheRendererReadsTheRequestBackAsWritten) {
  const std::string dir = scratch("words");
  struct Case {
    const char* design_name;
    const char* output_name;
    const char* refused;  // the path named, or null: the request is written
  } cases[] = {
      {"house.dgn", "house.rgb", nullptr},
      {"house-1_(a)+b~!.dgn", "h#o$u%s&e,.rgb", nullptr},
      {"it's.dgn", "house.rgb", "/dgn/it's.dgn"},
      {"house.dgn", "say\"hi\".rgb", "/img/say\"hi\".rgb"},
      {"caf\xc3\xa9.dgn", "house.rgb", "/dgn/caf\xc3\xa9.dgn"},
      {"house.dgn", "del\x7f.rgb", "/img/del\x7f.rgb"},
      {"house.dgn", "bell\x07.rgb", "/img/bell\x07.rgb"},
  };
  for (const Case& c : cases) {
    RenderRequest r = house();
    r.design_name = c.design_name;
    r.output_name = c.output_name;
    const BuiltRequest b = build_render_request(r, settings(), "/q.cmd", false);
    if (c.refused) {
      EXPECT_FALSE(b.ok) << c.refused;
      // The message is a sentence, a line feed and the path, and only the path is compared.
      // Without a line feed, npos + 1 wraps to 0 and the whole message is compared, which then
      // fails.
      EXPECT_EQ(b.message.substr(b.message.find('\n') + 1), c.refused);
      EXPECT_TRUE(b.lines.empty()) << c.refused;
      continue;
    }
    ASSERT_TRUE(b.ok) << c.design_name << ": " << b.message;
    const std::string path = dir + "/qzx.cmd";
    // The lines go through the real writer and reader, so the test covers what the renderer would
    // see, not just the text that was built.
    ASSERT_TRUE(write_response_file(path, b.lines));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> words;
    // The buffer is READARG_SIZE long, the size that the word limit tested below is derived from.
    char word[READARG_SIZE];
    while (readarg(word, f) == READARG_WORD) words.push_back(word);
    std::fclose(f);
    // The lines and the words do not match one to one: "-o rgb,compressed" is a single line but is
    // read as two words.
    EXPECT_EQ(words, (std::vector<std::string>{"-o", "rgb,compressed", std::string("/dgn/") + c.design_name,
                                               std::string("/img/") + c.output_name}));
  }
  // The reader takes words of at most READARG_SIZE - 2 characters: a longer path would stop
  // the render; it is refused here, one at the limit is read back whole.
  for (size_t length : {size_t(READARG_SIZE - 2), size_t(READARG_SIZE - 1)}) {
    RenderRequest r = house();
    // "/img/" takes five characters of the path, so the name is shortened by that much and the
    // whole path has exactly the length under test.
    r.output_name = std::string(length - std::strlen("/img/"), 'n');
    const BuiltRequest b = build_render_request(r, settings(), "/q.cmd", false);
    const std::string output = "/img/" + r.output_name;
    if (length > size_t(READARG_SIZE - 2)) {
      EXPECT_FALSE(b.ok);
      // The longer path is one character over the limit and is refused with its full text. Nothing
      // is written for it, so the rest of the loop body is for the path at the limit.
      EXPECT_EQ(b.message, std::string(REQ_LONG_PATH) + output);
      continue;
    }
    ASSERT_TRUE(b.ok) << b.message;
    const std::string path = dir + "/long.cmd";
    ASSERT_TRUE(write_response_file(path, b.lines));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char word[READARG_SIZE];
    // Keeps the code that ended the loop. READARG_END means that the file was read to its end;
    // another code would mean the reader stopped early, even if the last word looked right.
    int last = READARG_END;
    // Each word replaces the one before, so the output path is left over, being the last line.
    std::string read;
    while ((last = readarg(word, f)) == READARG_WORD) read = word;
    std::fclose(f);
    EXPECT_EQ(last, READARG_END);
    EXPECT_EQ(read, output);
  }
  // Quotes are refused in the raster output just as in the paths, because the reader would drop
  // them.
  RequestSettings quoted = settings();
  quoted.raster_output = "'tga',compressed";
  EXPECT_FALSE(build_render_request(house(), quoted, "/q.cmd", false).ok);
  // An empty setting (a damaged setup file) gives no "-o" line: alone, the option would
  // take the design file for its value and the output for the design. The renderer then
  // takes its default type, as qzx names the output.
  RequestSettings empty = settings();
  empty.raster_output.clear();
  const BuiltRequest b = build_render_request(house(), empty, "/q.cmd", false);
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.lines, (std::vector<std::string>{"/dgn/house.dgn", "/img/house.rgb"}));
}

// The renderers write rgb, tiff, tga and bmp and refuse gif and pcx when the render has
// already started: a raster output they refuse is refused with the request instead.
TEST(RenderRequests, ARasterOutputTheRenderersRefuseIsRefused) {
  // The type before the comma decides, whatever its case: "PCX,uncompressed" is refused and
  // "TIFF,compressed" passes. A type without a compression, such as "Gif" or "rgb", is judged the
  // same way.
  const struct {
    const char* raster_output;
    bool refused;
  } cases[] = {{"pcx,compressed", true},  {"PCX,uncompressed", true}, {"gif,compressed", true},
               {"Gif", true},             {"tga,compressed", false},  {"bmp,uncompressed", false},
               {"TIFF,compressed", false}, {"rgb", false}};
  for (const auto& c : cases) {
    RequestSettings s = settings();
    s.raster_output = c.raster_output;
    // Both ways of starting are tried, because a queued request would otherwise fail only later,
    // when the queue is run.
    for (bool queued : {false, true}) {
      const BuiltRequest b = build_render_request(house(), s, "/q.cmd", queued);
      EXPECT_EQ(b.ok, !c.refused) << c.raster_output;
      // The message repeats the setting as it was typed, with its capitals. An accepted setting is
      // found in the first line, since house() sets no option that comes before "-o".
      if (c.refused) EXPECT_EQ(b.message, std::string(REQ_UNRENDERED_OUTPUT) + c.raster_output);
      else EXPECT_EQ(b.lines.front(), std::string("-o ") + c.raster_output);
    }
  }
}

// The renderers stop at a frame below 1 or above 65535 (the frame fields take up to 99999,
// a view file may give a keyframe 0): such a request is refused before anything is written.
TEST(RenderRequests, FramesTheRenderersDoNotTakeAreRefused) {
  // The limit holds for both ends of a range: 65530 to 65536 is refused for its last frame alone.
  // Keyframe 0 is a valid pick from the list here, so what is refused is its number.
  const struct {
    int view_type, first, last;
    bool refused;
  } cases[] = {{VIEW_ANIMATION, 65530, 65535, false}, {VIEW_ANIMATION, 65530, 65536, true},
               {VIEW_ANIMATION, 70000, 99999, true},  {VIEW_KEYFRAME, 65535, 65535, false},
               {VIEW_KEYFRAME, 70000, 70000, true},   {VIEW_KEYFRAME, 0, 0, true},
               {VIEW_KEYFRAME, 1, 1, false}};
  for (const auto& c : cases) {
    RenderRequest r = house();
    r.view_type = c.view_type;
    // The animation fields and the keyframe list are both filled from the row, so one table serves
    // both view types; the request reads those its view type needs.
    r.start_frame = c.first, r.end_frame = c.last;
    r.frame_numbers = {c.first};
    r.keyframe = 0;
    const BuiltRequest b = build_render_request(r, settings(), "/q.cmd", false);
    EXPECT_EQ(b.ok, !c.refused) << c.first << "-" << c.last;
    if (c.refused) EXPECT_EQ(b.message, REQ_FRAME_LIMIT) << c.first << "-" << c.last;
  }
}

TEST(RenderRequests, OverwriteIsConfirmed) {
  const std::string dir = scratch("overwrite");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // request looks for it.
  std::ofstream(dir + "/house.rgb") << "x";
  RenderRequest r = house();
  r.output_dir = dir;
  RequestSettings s = settings();
  s.warn_overwrite = true;
  std::string asked;
  bool answer = false;
  // Captures by reference, so changing answer below changes the reply without setting the callback
  // again.
  s.confirm_overwrite = [&](const std::string& path) { asked = path; return answer; };
  // A "no" refuses the request. The path asked about is the joined output path, not just the name.
  EXPECT_FALSE(build_render_request(r, s, "/q.cmd", false).ok);
  EXPECT_EQ(asked, dir + "/house.rgb");
  answer = true;
  EXPECT_TRUE(build_render_request(r, s, "/q.cmd", false).ok);
  s.warn_overwrite = false;
  // The path from the earlier question has to go, or the check below could not tell that no new
  // question was asked.
  asked.clear();
  // With the warning off, the existing file is passed over silently and the request is built.
  EXPECT_TRUE(build_render_request(r, s, "/q.cmd", false).ok);
  EXPECT_TRUE(asked.empty());
  const std::string response = dir + "/qzx.cmd";
  // The writer puts out each line as it is with a line feed, even one with a blank. The checks
  // belong to build_render_request, so lines made elsewhere have to be checked before they come
  // here.
  ASSERT_TRUE(write_response_file(response, {"-o rgb,compressed", "/a b"}));
  EXPECT_EQ(file_text(response), "-o rgb,compressed\n/a b\n");
}

TEST(Queue, MovesDeletesAndRows) {
  using Rows = std::vector<std::string>;
  Rows rows = {"A", "B", "C", "D"};
  // The target is the row's index after the move: A is taken out, leaving B, C, D, and goes in at
  // index 2.
  move_row(&rows, 0, 2);
  EXPECT_EQ(rows, (Rows{"B", "C", "A", "D"}));
  rows = {"A", "B", "C", "D", "E"};
  // Rows 1 to 2, B and C, are taken out together, leaving A, D, E, and the block begins at index 2
  // of the result. Its own order is kept.
  move_rows(&rows, 2, 1, 2);  // the picks in either order
  EXPECT_EQ(rows, (Rows{"A", "D", "B", "C", "E"}));
  rows = {"A", "B", "C"};
  move_row(&rows, 2, 0);
  EXPECT_EQ(rows, (Rows{"C", "A", "B"}));
  // A row outside the list changes nothing. The deletion below tries index 2 of two rows, which is
  // just past the end.
  move_row(&rows, 5, 0);
  EXPECT_EQ(rows, (Rows{"C", "A", "B"}));
  delete_row(&rows, 1);
  EXPECT_EQ(rows, (Rows{"C", "B"}));
  delete_row(&rows, 2);
  EXPECT_EQ(rows, (Rows{"C", "B"}));

  std::string message;
  // The words of a command are joined with one blank to make a row. An empty row means failure,
  // and the message then says why.
  EXPECT_EQ(queue_row({"/s/bin/ray", "@/j/qzx0.cmd"}, &message), "/s/bin/ray @/j/qzx0.cmd");
  const std::string long_word = "@/" + std::string(510, 'x');
  EXPECT_EQ(queue_row({"/s/bin/ray", long_word}, &message), "");
  // The word itself is 512 characters long. The message quotes it so that the user can see which
  // path has to be shorter.
  EXPECT_EQ(message, QUEUE_ROW_TOO_LONG + long_word);
  // A blank separates the words of a row, so a program path that holds one could not be told from
  // two words and is refused.
  EXPECT_EQ(queue_row({"/my suite/bin/ray", "@/j/qzx0.cmd"}, &message), "");
  EXPECT_EQ(message, std::string(QUEUE_BLANK_NAME) + "/my suite/bin/ray");
  // The directory's trailing slash is not doubled.
  EXPECT_EQ(job_file_name("/j/", 3), "/j/qzx3.cmd");

  const std::string dir = scratch("queue");
  // The text before the filler is 19 characters long, so the row comes to 150. It has to stay on
  // one line in the list, since a broken row would be two commands.
  const std::string row150 = "/s/bin/scanshade @/" + std::string(150 - 19, 'q');
  ASSERT_EQ(row150.size(), 150u);
  ASSERT_TRUE(write_queue_list(dir + "/qzxque.bat", {"r1 @a", row150, "r3 @c", "r4 @d"}));
  // Rows end with "\r\n", unlike the response file's plain line feeds.
  EXPECT_EQ(file_text(dir + "/qzxque.bat"), "r1 @a\r\n" + row150 + "\r\nr3 @c\r\nr4 @d\r\n");
}

// The editing modes: a mode, the rows picked, and the prompts each pick gives ("" once the
// edit is made), the rows afterwards.
TEST(Queue, EditingModesTakeTheirPicksInTurn) {
  using Rows = std::vector<std::string>;
  struct Case {
    RowEditMode mode;
    std::string first_prompt;
    std::vector<int> picks;
    // One prompt for each pick: the next question, or "" when the edit is made or the pick was
    // ignored.
    std::vector<std::string> prompts;
    Rows rows;
  };
  // The first case moves A to index 2. In the second, the block A, B leaves only C and D, so it
  // can begin no later than index 2 although row 3 was picked. The last case begins with pick 9,
  // which is outside the four rows.
  const Case cases[] = {
      {ROW_EDIT_MOVE, "Select queue entry to move.", {0, 2}, {"Select location to move to.", ""}, {"B", "C", "A", "D"}},
      {ROW_EDIT_MOVE_RANGE, "Select begin range to move.", {0, 1, 3},
       {"Select end range to move.", "Select location to move files to.", ""}, {"C", "D", "A", "B"}},
      {ROW_EDIT_DELETE, "Select queue entry to delete.", {1}, {""}, {"A", "C", "D"}},
      // A pick outside the list is ignored and the mode goes on.
      {ROW_EDIT_DELETE, "Select queue entry to delete.", {9, 3}, {"", ""}, {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    RowEditor editor("queue");
    Rows rows = {"A", "B", "C", "D"};
    EXPECT_EQ(editor.start(c.mode), c.first_prompt);
    // Starting the mode that is already under way gives no new prompt and does not lose the picks
    // made so far.
    EXPECT_EQ(editor.start(c.mode), "") << "the mode under way goes on";
    for (size_t i = 0; i < c.picks.size(); ++i) {
      // The text is one the editor never gives, so a pick that leaves the prompt unwritten is
      // caught.
      std::string prompt = "unset";
      const bool made = editor.pick(&rows, c.picks[i], &prompt);
      EXPECT_EQ(prompt, c.prompts[i]) << c.first_prompt << " pick " << i;
      // An edit is reported as made only at the last pick. Callers can rely on this to save or
      // redraw once, not at each step.
      EXPECT_EQ(made, i + 1 == c.picks.size()) << c.first_prompt << " pick " << i;
    }
    EXPECT_EQ(rows, c.rows) << c.first_prompt;
    // The editor goes back to idle by itself once the edit is made, so every edit needs a new
    // start.
    EXPECT_EQ(editor.mode(), ROW_EDIT_IDLE);
    std::string prompt;
    EXPECT_FALSE(editor.pick(&rows, 0, &prompt)) << "an idle editor changes nothing";
    EXPECT_EQ(rows, c.rows);
  }
  // The word given to the constructor appears in the prompts, which lets one editor class serve
  // both lists.
  RowEditor sequence("sequence");
  EXPECT_EQ(sequence.start(ROW_EDIT_MOVE), "Select sequence entry to move.");
  // Another mode may be started while a move is under way: it takes over and gives its own first
  // prompt.
  EXPECT_EQ(sequence.start(ROW_EDIT_DELETE), "Select sequence entry to delete.");
}

TEST(ProjectFiles, WrittenAndRead) {
  ProjectDirs dirs;
  // Every directory gets a different value, so two keys exchanged in the written text or in the
  // reading cannot go unnoticed.
  for (int i = 0; i < PROJECT_DIR_COUNT; ++i) dirs[size_t(i)] = "/d" + std::to_string(i);
  const std::string text = project_file_text(dirs);
  EXPECT_EQ(text,
            "PROJECT VERSION 1\r\nview_dgn_dir=/d0\r\nimag_dgn_dir=/d1\r\nimag_out_dir=/d2\r\n"
            "disp_img_dir=/d3\r\ndisp_seq_dir=/d4\r\nglim_glim_dir=/d5\r\nglim_ink_dir=/d6\r\n"
            "conv_img_dir=/d7\r\nconv_out_dir=/d8\r\nmrg_fore_dir=/d9\r\nmrg_back_dir=/d10\r\n"
            "mrg_out_dir=/d11\r\nstr_img_dir=/d12\r\nstr_out_dir=/d13\r\n");
  // The parser asks this function whether a directory exists, so the test needs none of these
  // paths on disk.
  auto every_directory = [](const std::string&) { return true; };
  ProjectDirs back;
  EXPECT_EQ(parse_project_text(text, &back, every_directory), "");
  EXPECT_EQ(back, dirs);

  struct Case {
    const char* what;
    const char* text;
    // What the existence check answers in this case.
    bool exists;
    const char* message;
    const char* out_dir;
  } cases[] = {
      {"blanks, capitals, the value's case kept", "PROJECT VERSION 1\r\n   IMAG_OUT_DIR  =  C:/Work/Out  \r\n", true, "",
       "C:/Work/Out"},
      {"a directory that does not exist", "PROJECT VERSION 1\r\nimag_out_dir=C:/Work/Out\r\n", false, "", "old"},
      {"a line holding '#'", "PROJECT VERSION 1\r\nimag_out_dir=/a#b\r\n", true, "", "old"},
      {"an unknown key", "PROJECT VERSION 1\r\nimag_out=/x\r\n", true, "", "old"},
      {"two words", "PROJECT VERSION\r\n", true, PROJECT_INVALID, "old"},
      {"an empty file", "", true, PROJECT_INVALID, "old"},
      {"version 2", "PROJECT VERSION 2\r\nimag_out_dir=/x\r\n", true, PROJECT_BAD_VERSION, "old"},
  };
  for (const Case& c : cases) {
    ProjectDirs d;
    // The earlier value shows whether a line was taken. A directory that does not exist, an
    // unknown key or a line with "#" leaves "old" in place without a message, so one bad line does
    // not lose the rest of the project. A bad first line gives a message, and the directories stay
    // as they were.
    d[DIR_IMAG_OUT] = "old";
    EXPECT_EQ(parse_project_text(c.text, &d, [&](const std::string&) { return c.exists; }), c.message) << c.what;
    EXPECT_EQ(d[DIR_IMAG_OUT], c.out_dir) << c.what;
  }
  // A line too long to be one of the file's is passed over whole.
  ProjectDirs d;
  // The line ends in text that looks like a setting of its own. A reader that took long lines in
  // pieces could take that tail for a new line and set the second directory, so both have to stay
  // empty.
  const std::string long_line = "PROJECT VERSION 1\nimag_out_dir=/" + std::string(2000, 'x') + "imag_dgn_dir=/y\n";
  EXPECT_EQ(parse_project_text(long_line, &d, every_directory), "");
  EXPECT_EQ(d[DIR_IMAG_OUT], "");
  EXPECT_EQ(d[DIR_IMAG_DGN], "");
}

// Blanks, slashes and "#" become dashes, and ".prj" is added only when the name has no extension.
// A name that is empty or all blanks gives no name at all, shown as null in the table.
TEST(ProjectFiles, Names) {
  struct Case {
    const char* typed;
    const char* name;
  } cases[] = {
      {"my project", "my-project.prj"}, {"job", "job.prj"}, {"a/b\\c", "a-b-c.prj"},
      {"walkthrough.old", "walkthrough.old"}, {"  ", nullptr}, {"", nullptr},
      // setup.txt takes a line holding '#' for a comment: the current project would be lost.
      {"job#2", "job-2.prj"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> name = project_file_name(c.typed);
    if (!c.name) EXPECT_FALSE(name) << c.typed;
    else EXPECT_EQ(name.value_or("?"), c.name) << c.typed;
  }
  // 300 characters are too many for a file name, and the name is refused, not cut.
  EXPECT_FALSE(project_file_name(std::string(300, 'p')));
}

TEST(ProjectFiles, SavedListedAndReadFromSettingsThenRoot) {
  const std::string dir = scratch("projects");
  // Points the settings directory into the scratch directory, so the test does not touch the
  // user's own projects.
  setenv("ORVANTA_WINDIR", (dir + "/settings").c_str(), 1);
  const std::string root = dir + "/root";
  // "out" has to exist because a project's directory is taken only if it is there. The settings
  // directory is not made here, so write_project_file has to create what it needs.
  std::system(("mkdir -p '" + root + "/orvant/projects' '" + dir + "/out'").c_str());
  std::ofstream(root + "/orvant/projects/shared.prj") << "PROJECT VERSION 1\nimag_out_dir=" << dir << "/out\n";
  // The root has a job.prj too, but without directories. That tells the two copies apart when
  // job.prj is read below.
  std::ofstream(root + "/orvant/projects/job.prj") << "PROJECT VERSION 1\n";
  ProjectDirs dirs;
  dirs[DIR_IMAG_DGN] = dir;
  ASSERT_EQ(write_project_file("job.prj", dirs), "");
  // job.prj is in both places but is listed once, and the names come out sorted.
  EXPECT_EQ(list_projects(root), (std::vector<std::string>{"job.prj", "shared.prj"}));
  ProjectDirs read;
  EXPECT_EQ(read_project_file(root, "job.prj", &read), "");
  EXPECT_EQ(read[DIR_IMAG_DGN], dir);  // the settings directory's
  // shared.prj is only under the root, so the search goes on there when the settings directory has
  // no such project. Its lines end in plain line feeds, which are read as well.
  EXPECT_EQ(read_project_file(root, "shared.prj", &read), "");
  EXPECT_EQ(read[DIR_IMAG_OUT], dir + "/out");
  EXPECT_EQ(read_project_file(root, "none.prj", &read), PROJECT_CANNOT_READ);
  EXPECT_EQ(read_project_file(root, "../settings/projects/job.prj", &read), PROJECT_CANNOT_READ);
  // The variable belongs to the whole process, and later tests would otherwise look for their
  // settings in this directory.
  unsetenv("ORVANTA_WINDIR");
}

TEST(SequenceFiles, RowsReadBackAsWritten) {
  using Rows = std::vector<std::string>;
  // Four lines come before the first entry: the version and three that begin with "#".
  const std::string header = "SEQUENCE VERSION 1\r\n#\r\n# Created by PC on machine PC\r\n#\r\n";
  EXPECT_EQ(sequence_file_text({"/i/a.rgb", "/i/b,1,3"}, "PC", "PC"), header + "/i/a.rgb\r\n/i/b,1,3\r\n");
  struct Case {
    const char* what;
    std::string text;
    // The rows expected. Skipping stops at the first entry: before it, "#" lines and empty lines
    // are passed over; after it, both are rows and have to come back. The 600-character line is
    // dropped whole, and the row after it is still read.
    Rows rows;
  } cases[] = {
      {"the four header lines only", header, {}},
      {"a '#' row after the first entry", header + "/a.rgb\r\n# not a comment\r\n/b.rgb\r\n",
       {"/a.rgb", "# not a comment", "/b.rgb"}},
      {"empty rows after the first entry", header + "/a.rgb\r\n\r\n/b.rgb\r\n", {"/a.rgb", "", "/b.rgb"}},
      {"the line feed an older writer put before the first row", "SEQUENCE VERSION 1\n#\n# x\n#\n\n/a.rgb\n",
       {"/a.rgb"}},
      {"no line feed at the end", header + "/a.rgb", {"/a.rgb"}},
      {"a line too long for a row", header + std::string(600, 'z') + "\r\n/b.rgb\r\n", {"/b.rgb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_sequence_text(c.text), c.rows) << c.what;

  const std::string dir = scratch("sequences");
  // A row of 300 characters, an empty list, and a "#" after the first entry each have to survive
  // the way to disk and back.
  for (const Rows& rows : {Rows{"/" + std::string(299, 'r')}, Rows{}, Rows{"/a.rgb", "#", "/b,1,2"}}) {
    ASSERT_EQ(write_sequence_file(dir + "/s.seq", rows, "PC", "PC"), "");
    // The old content shows that reading replaces the list and does not add to it, also when the
    // file has no rows.
    Rows back = {"stale"};
    EXPECT_EQ(read_sequence_file(dir + "/s.seq", &back), "");
    EXPECT_EQ(back, rows);
  }
  // The writer refuses a row of 512 characters with a message, since the parser drops lines that
  // are too long and the entry would be lost without notice.
  EXPECT_NE(write_sequence_file(dir + "/s.seq", {std::string(512, 'x')}, "PC", "PC"), "");
  std::ofstream(dir + "/list.txt") << "SEQUENCE VERSION 1\n/a.rgb\n";
  Rows none = {"stale"};
  EXPECT_EQ(read_sequence_file(dir + "/list.txt", &none), "");
  // No rows come from this text, but that is no error either: the message is empty and the old
  // rows are gone.
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(read_sequence_file(dir + "/missing.seq", &none), SEQUENCE_CANNOT_READ);
  // A pipe gets the same answer as a missing file. Reading it would wait for a writer that never
  // comes.
  ASSERT_EQ(mkfifo((dir + "/pipe.seq").c_str(), 0600), 0);
  EXPECT_EQ(read_sequence_file(dir + "/pipe.seq", &none), SEQUENCE_CANNOT_READ);
}

// The image utilities' requests: the program, the response file's lines, the directory
// they start in, the checks in their order, and the cut of an output name for sequence
// or range input to the three characters its frame names begin with.
TEST(UtilityRequests, LinesProgramsAndChecks) {
  const std::string dir = scratch("utilities");
  // Only the version line, so the sequence has no entries. The frame-name cut is expected all the
  // same, so it does not depend on how many images there are.
  std::ofstream(dir + "/walk.seq") << "SEQUENCE VERSION 1\r\n";
  // The only output name in the table that already exists, so only cases that write to it lead to
  // a question.
  std::ofstream(dir + "/kept.rgb") << "x";
  RequestSettings s;
  s.root = "/suite";
  s.warn_overwrite = true;
  // Counts the questions; the total is checked after the loop.
  int asked = 0;
  bool answer = false;
  s.confirm_overwrite = [&](const std::string&) { ++asked; return answer; };
  const std::string response = "/job/qzx.cmd";
  UtilityRequest base;
  // Some directories end in a slash and some do not. Paths join with a single slash either way,
  // but the start directory is handed on as given, so the expected values differ in that slash.
  base.pen_dir = base.palette_dir = base.convert_dir = base.convert_out_dir = dir + "/";
  base.fore_dir = base.back_dir = base.merge_out_dir = base.stretch_dir = base.stretch_out_dir = dir;
  struct Case {
    const char* what;
    UtilityRequest r;
    bool confirm;
    // An empty argv marks a request that is refused.
    std::vector<std::string> argv, lines;
    // message is the reason for a refusal, while notice goes with a request that is accepted but
    // had its output name cut.
    std::string message, notice, directory;
  };
  // Works on a copy, so that one case's fields do not leak into the next.
  auto with = [&](auto change) {
    UtilityRequest r = base;
    change(r);
    return r;
  };
  const std::string cmd = "@" + response;
  // The cut counts characters of the typed name with its dot: "walkout.rgb" becomes "wal" and
  // "ab.tga" becomes "ab.". It applies when an input is a sequence or a range, and for the
  // combiner a sequence background is enough. A single image keeps the full output name. The
  // pentone lines begin with a blank, and pentone without any names starts without a response
  // file.
  const Case cases[] = {
      {"pentone alone", with([](UtilityRequest& r) { r.utility = UTILITY_PEN_CODED; }), false,
       {"/suite/bin/pentone"}, {}, "", "", dir + "/"},
      {"pentone with a palette only", with([](UtilityRequest& r) { r.utility = UTILITY_PEN_CODED; r.palette_name = "warm.pcp"; }),
       false, {"/suite/bin/pentone", cmd}, {" -p " + dir + "/warm.pcp"}, "", "", dir + "/"},
      {"pentone with both", with([](UtilityRequest& r) { r.utility = UTILITY_PEN_CODED; r.pen_name = "a.glim"; r.palette_name = "p.pcp"; }),
       false, {"/suite/bin/pentone", cmd}, {" -f " + dir + "/a.glim", " -p " + dir + "/p.pcp"}, "", "", dir + "/"},
      {"converter of a sequence file: the output cut to three characters",
       with([](UtilityRequest& r) { r.convert_name = "walk.seq"; r.convert_out_name = "walkout.rgb"; r.output_type_row = 4; }),
       false, {"/suite/bin/tiletool", cmd}, {"-O rgb,compressed", dir + "/walk.seq", dir + "/wal"}, "", UTIL_TRUNCATED, dir + "/"},
      {"converter of a range entry",
       with([](UtilityRequest& r) { r.convert_name = "run.rgb,1,30"; r.convert_out_name = "ab.tga"; r.output_type_row = 6; }),
       false, {"/suite/bin/tiletool", cmd}, {"-O tga,compressed", dir + "/run.rgb,1,30", dir + "/ab."}, "", UTIL_TRUNCATED, dir + "/"},
      {"converter of one image keeps the name",
       with([](UtilityRequest& r) { r.convert_name = "one.bmp"; r.convert_out_name = "walkout.tif"; r.output_type_row = 8; }),
       false, {"/suite/bin/tiletool", cmd}, {"-O tiff,compressed", dir + "/one.bmp", dir + "/walkout.tif"}, "", "", dir + "/"},
      {"converter without an output", with([](UtilityRequest& r) { r.convert_name = "one.bmp"; }), false, {}, {},
       UTIL_NO_OUTPUT, "", ""},
      {"converter without an input", with([](UtilityRequest& r) { r.convert_out_name = "x.rgb"; }), false, {}, {},
       UTIL_NO_IMAGE, "", ""},
      {"an existing output refused at the question",
       with([](UtilityRequest& r) { r.convert_name = "one.bmp"; r.convert_out_name = "kept.rgb"; }), false, {}, {}, "", "", ""},
      {"an existing output confirmed",
       with([](UtilityRequest& r) { r.convert_name = "one.bmp"; r.convert_out_name = "kept.rgb"; r.output_type_row = 0; }), true,
       {"/suite/bin/tiletool", cmd}, {"-O bmp,uncompressed", dir + "/one.bmp", dir + "/kept.rgb"}, "", "", dir + "/"},
      {"combiner: output checked before the inputs", with([](UtilityRequest& r) { r.utility = UTILITY_COMBINER; }), false,
       {}, {}, UTIL_NO_OUTPUT, "", ""},
      {"combiner without a background",
       with([](UtilityRequest& r) { r.utility = UTILITY_COMBINER; r.merge_out_name = "m.rgb"; r.fore_name = "f.rgb"; }), false,
       {}, {}, UTIL_NO_BACKGROUND, "", ""},
      {"combiner with a sequence background",
       with([](UtilityRequest& r) { r.utility = UTILITY_COMBINER; r.merge_out_name = "merged.rgb"; r.fore_name = "f.rgb"; r.back_name = "walk.seq"; }),
       false, {"/suite/bin/combiner", cmd}, {dir + "/f.rgb", dir + "/walk.seq", dir + "/mer"}, "", UTIL_TRUNCATED, dir},
      {"stretcher", with([](UtilityRequest& r) { r.utility = UTILITY_STRETCHER; r.stretch_name = "big.rgb"; r.stretch_out_name = "small.rgb"; r.width = 320; r.height = 240; }),
       false, {"/suite/bin/tiletool", cmd}, {"-x 320", "-y 240", dir + "/big.rgb", dir + "/small.rgb"}, "", "", dir},
      {"a path with a blank is refused naming it",
       with([](UtilityRequest& r) { r.utility = UTILITY_STRETCHER; r.stretch_name = "big one.rgb"; r.stretch_out_name = "s.rgb"; }),
       false, {}, {}, std::string(REQ_BLANK_PATH) + dir + "/big one.rgb", "", ""},
      {"retoucher from the root", with([](UtilityRequest& r) { r.utility = UTILITY_RETOUCHER; }), false,
       {"/suite/bin/retoucher"}, {}, "", "", "/suite"},
      {"surfacer from the root", with([](UtilityRequest& r) { r.utility = UTILITY_SURFACER; }), false,
       {"/suite/bin/surfacer"}, {}, "", "", "/suite"},
  };
  for (const Case& c : cases) {
    // The callback holds answer by reference, so this sets the reply for the request built next.
    answer = c.confirm;
    const ProgramStart p = build_utility_request(c.r, s, response);
    EXPECT_EQ(p.ok, !c.argv.empty()) << c.what;
    EXPECT_EQ(p.argv, c.argv) << c.what;
    EXPECT_EQ(p.lines, c.lines) << c.what;
    // A "no" to the overwrite question refuses the request with an empty message: the user made
    // that choice, and there is no error to show.
    EXPECT_EQ(p.message, c.message) << c.what;
    EXPECT_EQ(p.notice, c.notice) << c.what;
    if (p.ok) EXPECT_EQ(p.directory, c.directory) << c.what;
  }
  // Two cases write to kept.rgb, one refused and one confirmed. The others, among them the refused
  // ones, must not ask.
  EXPECT_EQ(asked, 2);
}

// The raster output rows of the configuration and the converter, and the port's forms.
TEST(UtilityRequests, OutputRowsAndPorts) {
  const struct {
    const char* setting;
    // The two lookups differ for a setting they do not know whole. raster_output_row goes by the
    // type, so "tga" gives 6, and falls back to row 4, rgb compressed. output_type_row_of_setting
    // needs the full text and otherwise gives row 0. Case does not matter to either.
    int row, list_row;
  } rows[] = {{"bmp,uncompressed", 0, 0}, {"bmp,compressed", 0, 0}, {"pcx,uncompressed", 1, 1},
              {"pcx,compressed", 2, 2},   {"rgb,uncompressed", 3, 3}, {"RGB,compressed", 4, 4},
              {"tga,compressed", 6, 6},   {"tiff,uncompressed", 7, 7}, {"tiff,compressed", 8, 8},
              {"jpeg,compressed", 4, 0},  {"tga", 6, 0}};
  for (const auto& r : rows) {
    EXPECT_EQ(raster_output_row(r.setting), r.row) << r.setting;
    EXPECT_EQ(output_type_row_of_setting(r.setting), r.list_row) << r.setting;
  }
  // Each row's setting has to lead back to the same row, or a saved choice would show as another
  // one when the form opens again.
  for (int row = 0; row < OUTPUT_TYPE_ROWS; ++row) EXPECT_EQ(raster_output_row(raster_output_of_row(row)), row);
  // Row 9 is past the last row and gives the default, the same one as for an unknown type.
  EXPECT_EQ(raster_output_of_row(9), "rgb,compressed");
  EXPECT_EQ(output_type_row_text(6), "TGA,COMPRESSED");
  const struct {
    const char* in;
    // The two differ for the numbers 1 to 4: a setting keeps "2" as it is, while an entry is taken
    // as an address and becomes "0x2". 5 is beyond those numbers, so both give "0x5". Hex digits
    // come out in capitals after a small "x".
    std::string setting, entry;
  } ports[] = {{"378", "0x378", "0x378"}, {"2", "2", "0x2"}, {"0X3bc", "0x3BC", "0x3BC"},
               {"3bc", "3BC", "0x3BC"}, {"4", "4", "0x4"}, {"5", "0x5", "0x5"}};
  for (const auto& p : ports) {
    EXPECT_EQ(port_from_setting(p.in), p.setting) << p.in;
    EXPECT_EQ(port_from_entry(p.in), p.entry) << p.in;
  }
  // A stored number past an int is no port number; atoi wrapped it (2^32 + 3 read as 3).
  EXPECT_EQ(port_from_setting("4294967299"), "0x4294967299");
  const struct {
    const char* port;
    // The row is the port number less one, or -1 if there is none. Leading digits count, so "2x"
    // is port 2, while "0x378" reads as 0 and has no row. 2147483648 is the first number too big
    // for an int.
    int row;
  } numbers[] = {{"1", 0}, {"4", 3}, {"2x", 1}, {"0", -1}, {"5", -1}, {"0x378", -1},
                 {"4294967299", -1}, {"2147483648", -1}, {"-2147483648", -1}};
  for (const auto& n : numbers) EXPECT_EQ(port_number_row(n.port), n.row) << n.port;
  EXPECT_EQ(port_address_row("0x3BC"), 2);
  // Addresses are compared with their case, so text has to go through the port functions above
  // before it is looked up.
  EXPECT_EQ(port_address_row("0x3bc"), -1);
  // A range needs a first frame of at least 1 and a greater last frame, so "run,5,5" is none, and
  // 100000 is too high. Among the big numbers below, -4294967295 would turn into 1 when cut to 32
  // bits and look like a valid first frame.
  RangeRow range;
  EXPECT_TRUE(parse_range_row("run.rgb,1,30", &range));
  EXPECT_EQ(range.name, "run.rgb");
  EXPECT_EQ(range.last, 30);
  // Numbers too big for an int are no range either, also when cut to 32 bits they would
  // make one (4294967297 is 2^32 + 1).
  for (const char* no : {"run.rgb", "run.rgb,1", "run,0,5", "run,5,5", "run,1,100000", "a,b,c",
                         "run,4294967297,30", "run,1,4294967326", "run,-4294967295,5",
                         "run,1,99999999999999999999"})
    EXPECT_FALSE(parse_range_row(no, &range)) << no;
}

// The logo cache is used only as written for the screen and depth it is read for: an
// 800-pixel screen's 512 x 470 cache is not a 1024-pixel screen's 625 x 575 one, an
// 8-plane cache is not a 24-bit display's, and headers over the pixel limit, of a
// negative height or of a file shorter or longer than announced are rebuilt.
TEST(LogoCache, HeadersAreCheckedFieldByField) {
  // The logo has one of three sizes in steps: 760 still gets the small one, 800 and 980 share the
  // middle one, and 1024 gets the large one.
  EXPECT_EQ(logo_size_for_screen(760), (LogoSize{407, 375}));
  EXPECT_EQ(logo_size_for_screen(800), (LogoSize{512, 470}));
  EXPECT_EQ(logo_size_for_screen(980), (LogoSize{512, 470}));
  EXPECT_EQ(logo_size_for_screen(1024), (LogoSize{625, 575}));
  // The number of pixel bytes is given apart from the size, so a test can make a cache whose
  // header and length disagree.
  auto cache = [](int depth, int width, int height, long pixel_bytes) {
    LogoImage image;
    image.depth = depth;
    image.size = {width, height};
    image.pixels.assign(size_t(pixel_bytes), 0x5a);
    return logo_cache_bytes(image);
  };
  const std::vector<uint8_t> built = cache(24, 512, 470, 512L * 470 * 4);
  // A 24-bit pixel takes four bytes, so the pixels are 512 * 470 * 4 = 962560 bytes after the
  // header. The 8-plane caches below take one byte each, 240640 in all.
  ASSERT_EQ(built.size(), LOGO_HEADER_SIZE + 512u * 470 * 4);
  // The length 7 is needed because the text holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(std::string(built.begin(), built.begin() + 7), std::string("raw\x01\0\0\0", 7));
  std::vector<uint8_t> wrong_magic = built, wrong_version = built;
  wrong_magic[0] = 'R';
  // The version follows the three letters, so its byte is at index 3.
  wrong_version[3] = 2;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int depth, screen;
    bool used;
  } cases[] = {
      {"the 800-pixel screen's own cache", built, 24, 800, true},
      {"the same cache on a 1024-pixel screen", built, 24, 1024, false},
      {"an 8-plane cache on a 24-bit display", cache(8, 512, 470, 512L * 470), 24, 800, false},
      {"an 8-plane cache on an 8-plane display", cache(8, 512, 470, 512L * 470), 8, 800, true},
      {"1000 x 600 is over the limit", cache(24, 1000, 600, 0), 24, 800, false},
      {"a negative height", cache(24, 512, -470, 0), 24, 800, false},
      {"a short file", std::vector<uint8_t>(built.begin(), built.end() - 1), 24, 800, false},
      {"a longer file", cache(24, 512, 470, 512L * 470 * 4 + 1), 24, 800, false},
      {"a header alone", std::vector<uint8_t>(built.begin(), built.begin() + LOGO_HEADER_SIZE), 24, 800, false},
      {"another magic", wrong_magic, 24, 800, false},
      {"another version", wrong_version, 24, 800, false},
      {"no header", {}, 24, 800, false},
  };
  const std::string dir = scratch("logo");
  for (const auto& c : cases) {
    LogoImage image;
    const LogoSize want = logo_size_for_screen(c.screen);
    // The same bytes are parsed from memory and then read through the file, and both have to
    // agree. In the case without a header the vector is empty, so data() may be null with a length
    // of 0.
    EXPECT_EQ(parse_logo_cache(c.bytes.data(), c.bytes.size(), c.depth, want, &image), c.used) << c.what;
    // The stream truncates the file, so nothing of a longer cache from the case before is left,
    // and it closes at the end of the statement, before the file is read.
    std::ofstream(dir + "/qzxlogo.dat", std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                                std::streamsize(c.bytes.size()));
    LogoImage from_file;
    EXPECT_EQ(read_logo_cache(dir + "/qzxlogo.dat", c.depth, want, &from_file), c.used) << c.what;
    if (c.used) EXPECT_EQ(from_file.pixels, image.pixels) << c.what;
  }
  LogoImage written;
  written.depth = 24;
  written.size = {512, 470};
  written.pixels.assign(512u * 470 * 4, 7);
  // The other cases write the bytes themselves; this one goes through write_logo_cache, so writer
  // and reader are held to the same format.
  ASSERT_TRUE(write_logo_cache(dir + "/again.dat", written));
  LogoImage back;
  EXPECT_TRUE(read_logo_cache(dir + "/again.dat", 24, {512, 470}, &back));
  EXPECT_EQ(back.pixels, written.pixels);
}

// A pipe in place of the cache is neither read (that would wait for a writer) nor written
// (that would wait for a reader) nor replaced by a file.
TEST(LogoCache, APipeInPlaceOfTheCacheIsNotWaitedOn) {
  const std::string pipe = scratch("logo_pipe") + "/qzxlogo.dat";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A reader that opened the pipe would wait for good, so the call goes through bounded_call and
  // is not made directly.
  EXPECT_EQ(bounded_call([&] {
              LogoImage image;
              return read_logo_cache(pipe, 24, {512, 470}, &image);
            }),
            0);
  EXPECT_EQ(bounded_call([&] {
              LogoImage image;
              image.depth = 24;
              image.size = {512, 470};
              // The image is complete and of the right size, so the pipe is the only reason for
              // the writer to refuse it.
              image.pixels.assign(512u * 470 * 4, 7);
              return write_logo_cache(pipe, image);
            }),
            0);
  struct stat st {};
  // lstat looks at the entry itself and follows no link, so a writer that had put something else
  // at this path would be noticed.
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
