// jobpanel itself, headless under an input script, on a suite root of the test's own whose
// spooler and scanshade are the real programs: Accept on the shipped example drawing writes
// a queue list of one line, the spooler starts scanshade on it directly, and scanshade's
// report reaches this test's own window titled "Orvanta Job Spooler" (in a runtime
// directory of the test's own); the image it wrote has one size for ImageMagick and for
// the raster library.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "platform/winmsg.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kJobStatus = 0x402;  // WM_USER + 2
constexpr uint64_t kCompleted = 2;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

TEST(JobpanelProgram, AcceptRendersTheStillImageThroughTheSpooler) {
  ScratchDir dir;
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  ScopedEnv root_env("ORVANTA", (dir / "root").c_str());
  ScopedEnv settings("ORVANTA_WINDIR", (dir / "settings").c_str());
  ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr), sdl("SDL_VIDEODRIVER", nullptr);
  fs::create_directories(dir / "root/bin");
  fs::create_directories(dir / "root/orvant");
  fs::create_directories(dir / "work");
  fs::create_symlink(JOBPANEL_FORMS_DIR, dir / "root/orvant/forms_a");
  fs::create_symlink(ORVANTA_FONTS_DIR, dir / "root/fonts");
  fs::create_symlink(SPOOLER_BINARY, dir / "root/bin/spooler");
  fs::create_symlink(SCANSHADE_BINARY, dir / "root/bin/scanshade");
  fs::copy_file(ORVANTA_EXAMPLES "/example.dgn", dir / "work/example.dgn");

  const uint32_t receiver = plat_window_register("Orvanta Job Spooler");
  ASSERT_NE(receiver, 0u);
  // The design typed, the output and its type, scanshade, the scale 0.1 for a small image,
  // then Accept and Queue; the program ends when the script does.
  const std::string design = dir / "work/example.dgn";
  std::ofstream(dir / "work/script.txt")
      << "300 form click 200 88\n+300 key " << design << "\\r\n"
      << "+300 form click 60 62\n+300 form click 200 88\n+300 key out\\r\n"
      << "+300 form click 120 120\n"
      << "+300 form click 200 299\n+300 form click 320 180\n+300 key \\<Home>\\<ctrl+k>0.1\\r\n"
      << "+300 form click 190 356\n+300 key tga\\r\n"
      << "+300 form click 170 445\n+300 form click 60 445\n+1000 end\n";
  {
    ScopedEnv script("ORVANTA_INPUT_SCRIPT", "script.txt");
    const fs::path old = fs::current_path();
    fs::current_path(dir / "work");
    PROCESS_INFORMATION info;
    ASSERT_TRUE(CreateProcess({JOBPANEL_BINARY}, 0, &info));
    fs::current_path(old);
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
    uint32_t code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }

  std::vector<fs::path> lists;
  for (const auto& e : fs::recursive_directory_iterator(dir / "settings/jobs"))
    if (e.path().filename() == "qzxque.bat") lists.push_back(e.path());
  ASSERT_EQ(lists.size(), 1u);
  // The queue opened after Accept was never handed over: its directory is gone.
  size_t job_dirs = 0;
  for (const auto& e : fs::directory_iterator(dir / "settings/jobs")) job_dirs += e.is_directory();
  EXPECT_EQ(job_dirs, 1u);
  const std::string job = lists[0].parent_path().string() + "/qzx0.cmd";
  EXPECT_EQ(read_file(lists[0]), (dir / "root/bin/scanshade @") + job + "\r\n");
  EXPECT_EQ(read_file(job), "-S 0.100000\r\n-o tga\r\n" + design + "\r\n" + (dir / "work/out.tga") + "\r\n");

  PLAT_POSTED_MESSAGE report;
  bool reported = false;
  for (int k = 0; k < 120 && !reported; ++k)
    reported = plat_receive_posted(&report, 1000) > 0 && report.message == kJobStatus;
  ASSERT_TRUE(reported) << "no report from the renderer";
  EXPECT_EQ(report.wparam, kCompleted);
  plat_window_unregister(receiver);

  // The renderer reports before it has ended: the image is read once it is whole.
  const std::string image = dir / "work/out.tga";
  int w = 0, h = 0, ow = 0, oh = 0;
  std::string magick;
  char format[16] = "";
  for (int k = 0; k < 200; ++k) {
    magick = output_of("/usr/bin/identify -format '%m %w %h' '" + image + "' 2>/dev/null");
    if (std::sscanf(magick.c_str(), "%15s %d %d", format, &w, &h) == 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_GT(w, 0) << magick;
  // The type typed alone ("tga") is the renderer's Targa type, not the default type.
  EXPECT_STREQ(format, "TGA") << magick;
  const std::string ours = output_of(std::string(RQXCAT_BINARY) + " --info '" + image + "'");
  ASSERT_EQ(std::sscanf(ours.c_str(), "width: %d\nheight: %d", &ow, &oh), 2) << ours;
  EXPECT_GT(w, 0);
  EXPECT_EQ(w, ow);
  EXPECT_EQ(h, oh);
}

}  // namespace
