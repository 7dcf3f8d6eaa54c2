// The renderer's output file, run as a program on a small job: a single image is written
// under the whole name given and the job is reported under that name; an output type the
// table lacks is warned about and the default type written; a file the render reads is
// never written over; a missing output folder is named in full.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "rqx/rqx.h"
#include "scanshade/tests/small_job.h"

namespace {

namespace fs = std::filesystem;

bool said_holds(const ScratchDir& dir, const std::string& text) {
  return read_bytes(dir / "said.txt").find(text) != std::string::npos;
}

// Raster standard of an image, or -1 when it cannot be read.
int standard_of(const std::string& path) {
  GFILE* f = rqx_open_r(path.c_str());
  if (!f) return -1;
  int32_t standard = -1;
  rqx_get_hdr_data(f, RQX_HDR_STANDARD, &standard);
  rqx_close(f);
  return standard;
}

// Names of the directory's entries that begin with '.': what a write left half done.
std::vector<std::string> hidden_files(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

TEST(OutputNames, ASingleImageIsWrittenAndReportedUnderTheWholeNameGiven) {
  ScratchDir dir;
  make_small_job(dir);
  struct Case {
    std::string given;    // output word of the command line
    std::string written;  // file in the scratch directory
  } cases[] = {
      {dir / "my_render_final.tif", "my_render_final.tif"},
      {"my_render_final_2.tif", "my_render_final_2.tif"},
      {"render_without_extension", "render_without_extension.tif"},
      {"plan.tiff", "plan.tiff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(run_small_job(dir, "", "-B house.dgn " + c.given + " -o tiff,compressed"), 0)
        << read_bytes(dir / "said.txt");
    const std::string full = dir / c.written;
    EXPECT_EQ(standard_of(full), 1);
    // The completion line, which the spooler's log repeats.
    EXPECT_TRUE(said_holds(dir, "\n" + full + "  Completed  ")) << read_bytes(dir / "said.txt");
  }
  // None of the renders wrote over another, nor under a cut name.
  for (const Case& c : cases) EXPECT_TRUE(fs::exists(dir / c.written)) << c.written;
  EXPECT_FALSE(fs::exists(dir / "my_rende.tif"));
  EXPECT_FALSE(fs::exists(dir / "render_w.tif"));
}

TEST(OutputType, AKeyTheTableLacksIsWarnedAboutAndTheDefaultTypeWritten) {
  struct Case {
    const char* setup;  // raster_output of setup.txt, or null for none
    const char* key;
    const char* warning;  // null: none
    int standard;         // of the file written
  } cases[] = {
      {nullptr, "png", "Unknown output type <png> for -o: writing rgb,compressed, the default type.\n", 0},
      {nullptr, "tif", "Unknown output type <tif> for -o: writing rgb,compressed, the default type.\n", 0},
      {nullptr, "tiff", nullptr, 1},  // a type alone: its compressed form
      {nullptr, "bogus,compressed",
       "Unknown output type <bogus,compressed> for -o: writing rgb,compressed, the default type.\n", 0},
      {"tiff,uncompressed", "png",
       "Unknown output type <png> for -o: writing tiff,uncompressed, the default type.\n", 1},
      {nullptr, "TIFF,Compressed", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ScratchDir dir;
    make_small_job(dir);
    if (c.setup) {
      fs::create_directories(dir / "orvant");
      write_bytes(dir / "orvant/setup.txt", std::string("raster_output=") + c.setup + "\n");
    }
    ASSERT_EQ(run_small_job(dir, "ORVANTA='" + dir.path() + "'",
                            std::string("-B house.dgn out.tif -o ") + c.key),
              0)
        << read_bytes(dir / "said.txt");
    if (c.warning) {
      EXPECT_TRUE(said_holds(dir, c.warning)) << read_bytes(dir / "said.txt");
    } else {
      EXPECT_FALSE(said_holds(dir, "Unknown output type")) << read_bytes(dir / "said.txt");
    }
    EXPECT_EQ(standard_of(dir / "out.tif"), c.standard);
  }
}

// Without -o the setup file decides the type: the settings directory's (where the menu
// program writes it), else the suite root's. The written file's format is told by
// ImageMagick's identify.
TEST(OutputType, TheSetupFileOfTheSettingsDirectoryComesBeforeTheRoots) {
  const std::string identify = "/usr/bin/identify";
  if (!fs::exists(identify)) GTEST_SKIP() << "identify (imagemagick) is not installed";
  auto setup = [](const char* raster_output) {
    return std::string("SETUP VERSION 2\r\n#\r\n# This file is used to set defaults for orvanta.\r\n#\r\n"
                       "warning=on\r\nraster_output=") +
           raster_output + "\r\nport=1\r\nimage_width=800\r\nimage_height=600\r\nproject=\r\n";
  };
  struct Case {
    const char* settings;  // raster_output of the settings directory's setup.txt, or null
    const char* root;      // of the suite root's, or null
    const char* written;
    const char* format;    // as identify names it
  } cases[] = {
      {"tga,compressed", nullptr, "out.tga", "TGA"},
      {"tga,compressed", "bmp,uncompressed", "out.tga", "TGA"},
      {nullptr, "bmp,uncompressed", "out.bmp", "BMP3"},  // a version-3 bitmap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.settings ? c.settings : "-") + " " + (c.root ? c.root : "-"));
    ScratchDir dir;
    make_small_job(dir);
    if (c.settings) write_bytes(dir / "setup.txt", setup(c.settings));  // dir is the settings directory
    if (c.root) {
      fs::create_directories(dir / "orvant");
      write_bytes(dir / "orvant/setup.txt", setup(c.root));
    }
    ASSERT_EQ(run_small_job(dir, "ORVANTA='" + dir.path() + "'", "-B house.dgn out"), 0)
        << read_bytes(dir / "said.txt");
    ASSERT_TRUE(fs::exists(dir / c.written)) << read_bytes(dir / "said.txt");
    const std::string cmd = identify + " -format '%m' '" + (dir / c.written) + "' > '" + (dir / "format.txt") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_bytes(dir / "format.txt");
    EXPECT_EQ(read_bytes(dir / "format.txt"), c.format);
  }
}

// The design file, its reference file, its assignment file and the palette, under any
// name that reaches them: refused before anything is written, reported as an error.
TEST(OutputSafety, ARenderNeverWritesOverAFileItReads) {
  ScratchDir dir;
  make_small_job(dir);
  fs::create_symlink(dir / "house.dgn", dir / "view.tif");
  fs::create_hard_link(dir / "part.dgn", dir / "hard.tif");
  const std::vector<std::string> inputs = {"house.dgn", "part.dgn", "house.mat", "stones.pal"};
  std::vector<std::string> before;
  for (const std::string& name : inputs) before.push_back(read_bytes(dir / name));
  struct Case {
    std::string options;
    std::string output;
    std::string refused;  // the name the message gives
  } cases[] = {
      {"", dir / "house.dgn", dir / "house.dgn"},
      {"", "house.dgn", dir / "house.dgn"},
      {"", "./part.dgn", dir / "part.dgn"},
      {"", "sub/../house.mat", dir / "house.mat"},
      {"", "stones.pal", dir / "stones.pal"},
      {"", "view.tif", dir / "view.tif"},
      {"", "hard.tif", dir / "hard.tif"},
      {"-d bdeps.txt", "part.dgn", dir / "part.dgn"},
  };
  fs::create_directories(dir / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.output);
    EXPECT_NE(run_small_job(dir, "", "-B " + c.options + " house.dgn " + c.output +
                                         " -o tiff,compressed"),
              0);
    EXPECT_TRUE(said_holds(dir, "Refusing to write " + c.refused + ": ")) << read_bytes(dir / "said.txt");
    EXPECT_FALSE(said_holds(dir, "generating ")) << read_bytes(dir / "said.txt");
    EXPECT_TRUE(said_holds(dir, "Stage: ERROR\n"));
    EXPECT_TRUE(said_holds(dir, "  ERROR  Elapsed Time:"));
    for (size_t i = 0; i < inputs.size(); ++i)
      EXPECT_EQ(read_bytes(dir / inputs[i]), before[i]) << inputs[i] << " was changed";
    EXPECT_EQ(hidden_files(dir), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_symlink(dir / "view.tif"));
  }
}

// The message log (-i) and the dependency list (-d b) are written too: naming the drawing
// there is a command-line error, and the drawing stays as it was. The log is emptied as
// it opens, so it must not name the other files the command line makes known either:
// the view file (-v, wherever it stands, else the one beside the drawing), the
// assignment file beside the drawing and a response file.
TEST(OutputSafety, TheLogAndTheDependencyListNeverNameAnInput) {
  ScratchDir dir;
  make_small_job(dir);
  write_bytes(dir / "house.kxa", "views of the house\n");
  write_bytes(dir / "other.kxa", "other views\n");
  write_bytes(dir / "opts.rsp", "-B\n");
  const struct {
    const char* options;
    const char* message;
    const char* kept;
  } cases[] = {
      {"-i house.dgn", "The log file house.dgn is the input file.", "house.dgn"},
      {"-i ./house.dgn", "The log file ./house.dgn is the input file.", "house.dgn"},
      {"-d bhouse.dgn", "The dependency list house.dgn is the input file.", "house.dgn"},
      {"-i house.mat", "The log file house.mat is the assignment file.", "house.mat"},
      {"-i ./house.kxa", "The log file ./house.kxa is the view file.", "house.kxa"},
      {"-i other.kxa -v other.kxa", "The log file other.kxa is the view file.", "other.kxa"},
      {"@opts.rsp -i opts.rsp", "The log file opts.rsp is a response file.", "opts.rsp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string before = read_bytes(dir / c.kept);
    EXPECT_NE(run_small_job(dir, "", std::string("-B ") + c.options + " house.dgn '" +
                                         (dir / "out.tif") + "' -o tiff,compressed"),
              0);
    EXPECT_TRUE(said_holds(dir, c.message)) << read_bytes(dir / "said.txt");
    EXPECT_EQ(read_bytes(dir / c.kept), before);
    EXPECT_FALSE(fs::exists(dir / "out.tif"));
  }
  // Another view file named leaves the one beside the drawing free for the log.
  run_small_job(dir, "", "-B -i house.kxa -v other.kxa house.dgn '" + (dir / "out.tif") + "' -o tiff,compressed");
  EXPECT_NE(read_bytes(dir / "house.kxa").find("generating"), std::string::npos) << read_bytes(dir / "house.kxa");
}

// A relative output name that begins with a folder is taken from the drawing's folder;
// when that folder is missing, the message gives the path tried in full.
TEST(OutputNames, AMissingOutputFolderIsNamedInFull) {
  ScratchDir dir;
  make_small_job(dir);
  fs::create_directories(dir / "drawings");
  for (const char* name : {"house.dgn", "part.dgn"}) 
    fs::rename(dir / name, dir / ("drawings/" + std::string(name)));
  fs::create_directories(dir / "out");
  EXPECT_EQ(run_small_job(dir, "", "-B drawings/house.dgn out/rel.tif -o tiff,compressed"), 1);
  EXPECT_TRUE(said_holds(dir, "Failed to open " + (dir / "drawings/out/rel.tif") + " for write.\n"))
      << read_bytes(dir / "said.txt");
  EXPECT_TRUE(said_holds(dir, "The folder " + (dir / "drawings/out") + " does not exist."));
  EXPECT_FALSE(fs::exists(dir / "out/rel.tif"));
  // Named from the folder the command was run in, the same output is written there.
  EXPECT_EQ(run_small_job(dir, "", "-B drawings/house.dgn ./out/rel.tif -o tiff,compressed"), 0)
      << read_bytes(dir / "said.txt");
  EXPECT_EQ(standard_of(dir / "out/rel.tif"), 1);
}

}  // namespace
