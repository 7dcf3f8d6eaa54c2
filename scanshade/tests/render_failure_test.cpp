// A render that fails inside the renderer ends as a failed job: the program exits with
// status 1, the job spooler gets ERROR (4) once, the renderer's own message says why, and
// no output or temporary file is left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tests/scratch.h"
#include "platform/winmsg.h"
#include "scanshade/dialog.h"

namespace {

class RenderFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    spooler_ = plat_window_register(job_spooler_title);
    ASSERT_NE(spooler_, 0u);
    std::filesystem::copy_file(ORVANTA_EXAMPLES "/example.dgn", dir_ / "example.dgn");
  }
  void TearDown() override { plat_winmsg_close(); }

  // Runs scanshade in the scratch directory (also its settings directory); what it says
  // goes to said.txt. Returns the exit status.
  int run(const std::string& args, const std::string& shell_prefix = "") {
    const std::string cmd = shell_prefix + "cd '" + dir_.path() + "' && ORVANTA_WINDIR='" + dir_.path() +
                            "' '" SCANSHADE_BINARY "' " + args + " > '" + (dir_ / "said.txt") +
                            "' 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ScratchDir dir_;
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  uint32_t spooler_ = 0;
};

TEST_F(RenderFailureTest, FailedFrameIsReportedAsErrorWithExitStatusOne) {
  const struct {
    const char* what;
    std::string output;  // absolute
    const char* options;
    const char* message;
  } cases[] = {
      {"region outside the image", dir_ / "region.tif", "-x 5000 -X 6000",
       "Error in user-specified window"},
      {"output directory missing", dir_ / "no/such/dir/out.tif", "",
       "for write."},
      {"named view missing", dir_ / "view.tif", "-V nosuch", "Could not locate view nosuch."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run("-B example.dgn '" + c.output + "' -o tiff,uncompressed " + c.options), 1);
    const std::string said = read_bytes(dir_ / "said.txt");
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_NE(said.find("ERROR"), std::string::npos) << said;

    PLAT_POSTED_MESSAGE report;
    ASSERT_EQ(plat_receive_posted(&report, 5000), 1);
    EXPECT_EQ(report.message, WM_JOB_STATUS);
    EXPECT_EQ(report.wparam, uint64_t(JOB_ERROR));
    EXPECT_EQ(plat_receive_posted(&report, 200), 0) << "reported twice";

    EXPECT_FALSE(std::filesystem::exists(c.output));
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// A DXF drawing whose active viewport entry holds no values has no view to render.
TEST_F(RenderFailureTest, DrawingWithoutAViewIsReportedAsError) {
  write_bytes(dir_ / "plan.dxf",
              "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nVPORT\n70\n1\n0\nVPORT\n2\n*ACTIVE\n"
              "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n"
              "30\n0\n11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n");
  const std::string output = dir_ / "plan.tif";
  EXPECT_EQ(run("-B plan.dxf '" + output + "' -o tiff,uncompressed"), 1);
  const std::string said = read_bytes(dir_ / "said.txt");
  EXPECT_NE(said.find("Could not locate scout view.\n"), std::string::npos) << said;
  EXPECT_NE(said.find("ERROR"), std::string::npos) << said;
  PLAT_POSTED_MESSAGE report;
  ASSERT_EQ(plat_receive_posted(&report, 5000), 1);
  EXPECT_EQ(report.wparam, uint64_t(JOB_ERROR));
  EXPECT_FALSE(std::filesystem::exists(output));
}

// An image whose writing fails (the file size limit is reached) is an error, not a
// completed job, and the image it was to replace stays as it was.
TEST_F(RenderFailureTest, AnImageThatCannotBeWrittenFailsTheJob) {
  const std::string output = dir_ / "big.tif";
  std::ofstream(output) << "old";
  EXPECT_EQ(run("-B example.dgn '" + output + "' -o tiff,uncompressed", "trap '' XFSZ; ulimit -f 100; "),
            1);
  const std::string said = read_bytes(dir_ / "said.txt");
  EXPECT_NE(said.find("Failed to write " + output + "."), std::string::npos) << said;
  EXPECT_NE(said.find("ERROR"), std::string::npos) << said;
  EXPECT_EQ(said.find("  Completed  Elapsed"), std::string::npos) << said;
  PLAT_POSTED_MESSAGE report;
  ASSERT_EQ(plat_receive_posted(&report, 5000), 1);
  EXPECT_EQ(report.wparam, uint64_t(JOB_ERROR));
  EXPECT_EQ(read_bytes(output), "old");
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
