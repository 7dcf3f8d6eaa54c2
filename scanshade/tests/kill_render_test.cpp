// A render killed while it writes its image (SIGTERM, or SIGINT as Ctrl-C sends it)
// leaves the image it was to replace as it was and no temporary file beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/scratch.h"
#include "tests/support/scenegen/scenes.h"

namespace {

// Enough facets, drawn large and antialiased, that the render runs for seconds after its
// image file is created even on many fast processors: the test must be able to kill it
// while it writes, however late a loaded machine lets the test see the file.
constexpr int kFacets = 150000;

bool temporary_beside(const ScratchDir& dir, const std::string& image) {
  for (const std::string& name : entries(dir.path()))
    if (name.rfind("." + image + ".tmp", 0) == 0) return true;
  return false;
}

pid_t start_render(const ScratchDir& dir) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // A batch job: no terminal to ask on, so an interrupt kills without a question.
  if (setsid() < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
  setenv("ORVANTA_WINDIR", dir.path().c_str(), 1);
  const std::string said = dir / "said.txt";
  if (!freopen(said.c_str(), "w", stdout) || !freopen(said.c_str(), "a", stderr)) _exit(126);
  execl(SCANSHADE_BINARY, SCANSHADE_BINARY, "-B", "-A", "-S", "3", "scene.dgn", "out.tif", "-o",
        "tiff,uncompressed", static_cast<char*>(nullptr));
  _exit(127);
}

TEST(KilledRender, LeavesTheOldImageAndNoTemporaryFile) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(scenegen::facet_scene(kFacets).save(dir / "scene.dgn"));
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    write_bytes(dir / "out.tif", "old image");
    const pid_t pid = start_render(dir);
    ASSERT_GT(pid, 0);
    // A render left running by a failed check is ended with the test.
    struct Reaper {
      pid_t pid;
      ~Reaper() {
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
          kill(pid, SIGKILL);
          waitpid(pid, nullptr, 0);
        }
      }
    } reaper{pid};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!temporary_beside(dir, "out.tif") && std::chrono::steady_clock::now() < give_up &&
           waitpid(pid, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(temporary_beside(dir, "out.tif")) << "the render never started its image\n"
                                                  << read_bytes(dir / "said.txt");
    ASSERT_EQ(kill(pid, signal_number), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
        << "wait status " << status << "\n" << read_bytes(dir / "said.txt");
    EXPECT_EQ(read_bytes(dir / "out.tif"), "old image");
    EXPECT_FALSE(temporary_beside(dir, "out.tif"));
  }
}

}  // namespace
