// The renderer's command line: option settings, messages and usage text, response files,
// the working directory and the frame output names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "platform/tests/scratch.h"
#include "qzprintf/qzprintf.h"
#include "scanshade/scanshade.h"
#include "util/qzvals.h"

namespace {

// Everything the program prints through the batch hook since the last clearing. SetUp and run()
// empty it, so a check sees the text of one run only.
std::string options_heard;

// Hook handed to qz_printf_set_batchprint. It appends, since one expected text may reach it in
// several calls.
int capture(const char* text) {
  options_heard += text;
  return 0;
}

// Compared byte for byte with what is printed, so the spelling, the column spacing and the order
// of the lines are all part of the expectation.
const std::string kUsage =
    "usage: scanshade [options] inputfilename outputfilename\n"
    " -a                       Antialias Lowres\n"
    " -A                       Antialias Highres\n"
    " -B                       Automatically dismiss statis window\n"
    " -i <logfile>             Also write output to logfile\n"
    " -S <scale>               Scale image\n"
    " -M <start,end,basename>  Animation\n"
    " -F                       Filter images\n"
    " -V <view name>           Compute view by name\n"
    " -v <filename>            Use <filename> in place of .kxa file\n"
    " -E <angle>               Compute stereo pair and merge\n"
    " -e <color|interlace|swap|noswap>\n"
    "                          Stereo merge options\n"
    " -P                       Generate pentone file\n"
    " -r <angle>               Image for right eye\n"
    " -l <angle>               Image for left eye\n"
    " -X <integer>             Upper limit on image x dimension\n"
    " -x <integer>             Lower limit on image x dimension\n"
    " -Y <integer>             Upper limit on image y dimension\n"
    " -y <integer>             Lower limit on image y dimension\n";

// The count line opens with a space and keeps its plural for one error: usage(1) begins " 1
// command line errors."
std::string usage(int errors) {
  return " " + std::to_string(errors) + " command line errors.\n" + kUsage;
}

// Each test starts from no output type, with the suite root in a scratch directory.
class OptionsTest : public testing::Test {
 protected:
  // root_ is built with the fixture, before SetUp runs, so ORVANTA already names the scratch
  // directory here.
  void SetUp() override {
    reset_default_file_specs();
    qz_printf_set_batchprint(capture);
    options_heard.clear();
  }
  // Takes the hook away and closes a dependency list left open by a failed check. A test that
  // closes opt_logfile itself must set it to null, or it would be closed twice here.
  void TearDown() override {
    qz_printf_set_batchprint(nullptr);
    if (opt_logfile) std::fclose(opt_logfile);
    opt_reset();
    reset_default_file_specs();
  }
  // Runs options() on the words as main would get them: program name first, null pointer last and
  // not counted. The name is inserted before the pointers are taken, because inserting moves the
  // strings. The strings die when run() returns, so checks made afterwards rely on options()
  // having copied what it keeps.
  int run(std::vector<std::string> words) {
    words.insert(words.begin(), "scanshade");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    options_heard.clear();
    return options(int(words.size()), argv.data());
  }

  // Declared before root_, which takes its path: members are built in this order and destroyed in
  // reverse, so the variable is dealt with before the directory goes.
  ScratchDir dir_;
  ScopedEnv root_{"ORVANTA", dir_.path().c_str()};
};

}  // namespace

TEST_F(OptionsTest, UsageTextIsVerbatim) {
  print_usage(2);
  EXPECT_EQ(options_heard, usage(2));
}

// Parsing goes on after an error, so one command line can give several messages. They are expected
// in order, followed by a single usage text with their count.
TEST_F(OptionsTest, ErrorsPrintTheirMessagesAndTheUsage) {
  const std::string long_name(600, 'n');
  struct Case {
    std::vector<std::string> words;
    std::string messages;  // before the usage text
    int errors;
  };
  // Limits worth knowing: -X refuses 0, which -x accepts, and -S refuses "-0" but accepts "0". The
  // 9 characters allowed in an animation name are counted after the folder, so dir/abcdefghijkl
  // fails with 12. A path of 302 characters gives the path message alone, not the name message as
  // well. In the last case -V has no value, which counts as no error.
  const std::vector<Case> cases = {
      {{"-x", "-3", "-M", "0,5,mov"},
       "The x-option argument <-3> is invalid.\nIt must be a positive integer.\n"
       "-M error: startframe should be greater than 0.\n"
       "Input file must be specified\n",
       3},
      {{}, "Input file must be specified\n", 1},
      {{"-X", "0", "-Y", "7x", "in"},
       "The X-option argument <0> is invalid.\nIt must be a positive integer.\n"
       "The Y-option argument <7x> is invalid.\nIt must be a positive integer.\n",
       2},
      {{"-E", "wide", "-l", "deg", "-r", "x", "in"},
       "command line error, -E <positive vfloating point>\n"
       "command line error, -l <positive vfloating point>\n"
       "command line error, -r <positive vfloating point>\n",
       3},
      {{"-e", "inter lace", "in"},
       "Unknown parameter <inter lace> for -e option\n Use only color, interlace, swap, or "
       "noswap.\n",
       1},
      {{"-M", "1,70000,mov", "in"}, "-M error: endframe should be less than 65535.\n", 1},
      {{"-M", "0,0,dir/abcdefghijkl", "in"},
       "-M error: startframe should be greater than 0.\n"
       "-M error: basename is too long, maximum 9 characters.\n",
       2},
      {{"-M", "1,5", "in"}, "s 2\n-M error: <1,5>\n", 1},
      {{"-M", "x", "in"}, "s 0\n-M error: <x>\n", 1},
      {{"-M", "1,5,d/" + std::string(300, 'm'), "in"},
       "-M error: base path is too long, maximum 255 characters.\n",
       1},
      {{"-S", "-0", "in"}, "-S error: positive real number expected\n", 1},
      {{"-S", "nan", "in"}, "-S error: positive real number expected\n", 1},
      {{"-q", "in"}, "command line error\n", 1},
      {{"-:", "in"}, "command line error\n", 1},
      {{long_name}, "The input file name is too long, maximum 511 characters.\n", 1},
      {{"in", long_name}, "The output file name is too long, maximum 511 characters.\n", 1},
      {{"-v", long_name, "in"}, "The v-option argument is too long, maximum 511 characters.\n", 1},
      {{"in", "-V"}, "", 0},
  };
  for (const Case& c : cases) {
    // The label is cut to 80 characters because some cases hold words of 600.
    const int result = run(c.words);
    const std::string label = testing::PrintToString(c.words).substr(0, 80);
    EXPECT_EQ(result, c.errors ? 1 : 0) << label;
    // No reset stands between the cases, so this also checks that the count starts again from zero
    // with each call.
    EXPECT_EQ(options_error_count(), c.errors) << label;
    // The usage text is expected only when there was an error.
    EXPECT_EQ(options_heard, c.errors ? c.messages + usage(c.errors) : c.messages) << label;
  }
}

TEST_F(OptionsTest, SettingsOfGoodCommandLines) {
  struct Case {
    std::vector<std::string> words;
    std::string messages;
    // Run after options() returns. The settings are globals, so the lambdas need to capture
    // nothing.
    std::function<void()> check;
  };
  // The cases share one process without opt_reset between them. Expecting flags of 0, or a start
  // frame of 0, after a case that set them shows that each call to options() begins from the
  // defaults.
  const std::vector<Case> cases = {
      {{"-aB", "in.dgn"}, "",
       [] {
         EXPECT_EQ(opt_aafactor, 2);
         EXPECT_EQ(scanshade_auto_close, 1);
         EXPECT_STREQ(opt_infilename, "in.dgn");
         EXPECT_EQ(opt_outfilename, nullptr);
       }},
      {{"-E", "25", "in"}, "",
       [] {
         EXPECT_EQ(opt_flags, OPT_STEREO_PAIR);
         // The angle 25 is expected as 10 times the factor, not 25 times.
         EXPECT_FLOAT_EQ(opt_eye_width, 10.0f * 0.008726646f);
       }},
      {{"-E25", "-l", "-4", "-r1", "in"}, "",
       [] {
         EXPECT_EQ(opt_flags, OPT_STEREO_PAIR | OPT_LEFT_EYE | OPT_RIGHT_EYE);
         // The last of the three options decides: -r1 gives 1 times the factor, whatever -E25 and
         // -l -4 set before it.
         EXPECT_FLOAT_EQ(opt_eye_width, 0.008726646f);
       }},
      {{"-M", "20,5,mov", "in"}, "",
       [] {
         // The frames were given as 20,5; the smaller becomes the start.
         EXPECT_EQ(opt_startframe, 5);
         EXPECT_EQ(opt_endframe, 20);
         EXPECT_STREQ(opt_basename, "mov");
       }},
      {{"-M", "10,20,abcdefg", "in"}, "", [] { EXPECT_STREQ(opt_basename, "abcdefg"); }},
      {{"-V", "front", "-M", "1,5,mov", "in"}, "-M ignored, -V is being processed.\n",
       [] {
         // Of -V and -M the first one given wins. The other is dropped with a message, but the
         // command line still succeeds.
         EXPECT_STREQ(opt_view_name, "front");
         EXPECT_EQ(opt_startframe, 0);
       }},
      {{"-M", "1,5,mov", "-V", "front", "in"}, "-V ignored, -M is being processed.\n",
       [] {
         EXPECT_EQ(opt_view_name, nullptr);
         EXPECT_EQ(opt_endframe, 5);
       }},
      {{"-dTb", "in"}, "",
       [] {
         EXPECT_EQ(opt_debug, OPT_DEBUG_T);
         // The b of -dTb has no file name after it, so no list is asked for and the scale stays 1.
         EXPECT_EQ(opt_logfile_name, nullptr);
         EXPECT_FLOAT_EQ(opt_pscale, 1.0f);
       }},
      {{"-d", "tPcCkx", "in"}, "",
       [] {
         // Upper and lower case letters are separate flags, and the x at the end is passed over
         // without a message.
         EXPECT_EQ(opt_debug, OPT_DEBUG_t | OPT_DEBUG_P | OPT_DEBUG_c | OPT_DEBUG_C | OPT_DEBUG_k);
       }},
      {{"-P", "-a", "-F", "in"},
       "Turning off anti-aliasing for glim-file generation.\n"
       "Turning off filtering for glim-file generation.\n",
       [] {
         // -P overrides -a and -F although they come after it.
         EXPECT_EQ(opt_aafactor, 1);
         EXPECT_EQ(opt_flags, 0);
         EXPECT_EQ(opt_genglimfile, 1);
       }},
      {{"-x", "0", "-X", "5", "-y", "2", "-Y", "3", "-Z", "-j", "in"}, "",
       [] {
         EXPECT_EQ(opt_flags, OPT_XLO | OPT_XHI | OPT_YLO | OPT_YHI | OPT_Z);
         EXPECT_EQ(opt_xlo, 0);
         EXPECT_EQ(opt_xhi, 5);
         EXPECT_EQ(opt_ylo, 2);
         EXPECT_EQ(opt_yhi, 3);
         EXPECT_EQ(opt_jitter, 1);
       }},
      {{"-S", "0", "-e", "swap", "-e", "interlace", "-A", "in"}, "",
       [] {
         EXPECT_FLOAT_EQ(opt_pscale, 0.0f);
         EXPECT_EQ(opt_strmrg_type, 5);
         EXPECT_EQ(opt_aafactor, 3);
       }},
      {{"in", "out", "-o", "TIFF,Uncompressed", "-e", "noswap", "-e", "color"}, "",
       [] {
         EXPECT_STREQ(opt_infilename, "in");
         EXPECT_STREQ(opt_outfilename, "out");
         // The key is kept as typed, while the lookup of the type ignores its case.
         EXPECT_STREQ(opt_override, "TIFF,Uncompressed");
         EXPECT_STREQ(output_spec().default_ext, "tif");
         EXPECT_EQ(output_spec().rgbformat, 28);
         EXPECT_EQ(opt_strmrg_type, 2);
       }},
      {{"--", "-in.dgn"}, "", [] { EXPECT_STREQ(opt_infilename, "-in.dgn"); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.words), 0) << testing::PrintToString(c.words);
    EXPECT_EQ(options_heard, c.messages) << testing::PrintToString(c.words);
    c.check();
    // The -o case changes the output type, which must not carry over into the next case.
    reset_default_file_specs();
  }
}

// With a name after b, the list is created and the scale becomes 0.01; compare -dTb without a
// name, which leaves it at 1.
TEST_F(OptionsTest, DependencyListIsCreatedForAnInputFile) {
  const std::string list = dir_ / "deps.txt";
  EXPECT_EQ(run({"-dTb" + list, "in"}), 0);
  EXPECT_STREQ(opt_logfile_name, list.c_str());
  EXPECT_FLOAT_EQ(opt_pscale, 0.01f);
  ASSERT_NE(opt_logfile, nullptr);
  EXPECT_EQ(scanshade_auto_close, 1);
  std::fclose(opt_logfile);
  // Cleared so that TearDown does not close the file a second time.
  opt_logfile = nullptr;
  EXPECT_TRUE(std::filesystem::exists(list));

  // A list that cannot be opened is reported but is not a command line error, so the result stays
  // 0.
  EXPECT_EQ(run({"-db" + (dir_ / "no/such/dir/deps.txt"), "in"}), 0);
  EXPECT_EQ(opt_logfile, nullptr);
  EXPECT_EQ(options_heard, "failed to open " + (dir_ / "no/such/dir/deps.txt") + " for write.\n");

  // Without an input file nothing is created.
  EXPECT_EQ(run({"-db" + (dir_ / "other.txt")}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other.txt"));
}

TEST_F(OptionsTest, MessageLogFileOfI) {
  const std::string log = dir_ / "messages.log";
  EXPECT_EQ(run({"-i", log, "-x", "-1", "in"}), 1);
  EXPECT_EQ(opt_printf_logfile, 1);
  // Closed before reading, so that text still buffered reaches the file.
  qz_printf_close_logfile();
  EXPECT_EQ(read_bytes(log), options_heard);
  EXPECT_EQ(run({"-i", dir_ / "no/such/dir/x.log", "in"}), 0);
  // A log that cannot be opened is passed over in silence: no message, no error, and the flag left
  // by the run before is back to 0.
  EXPECT_EQ(opt_printf_logfile, 0);
  EXPECT_EQ(options_heard, "");
}

TEST_F(OptionsTest, ResponseFiles) {
  // Quotes of either kind keep a space inside a word, and a line break separates words as a space
  // does.
  write_bytes(dir_ / "job.rsp", "-a 'my drawing.dgn'\n-e \"inter lace\"");
  EXPECT_EQ(run({"@" + (dir_ / "job.rsp"), "-B"}), 1);
  EXPECT_EQ(options_heard,
            "Unknown parameter <inter lace> for -e option\n Use only color, interlace, swap, "
            "or noswap.\n" +
                usage(1));
  // Settings read before the bad -e option are kept.
  EXPECT_STREQ(opt_infilename, "my drawing.dgn");
  EXPECT_EQ(opt_aafactor, 2);

  // The file names itself. This must end as one error instead of reading without end.
  write_bytes(dir_ / "loop.rsp", "-a @" + (dir_ / "loop.rsp"));
  EXPECT_EQ(run({"@" + (dir_ / "loop.rsp"), "in"}), 1);
  EXPECT_EQ(options_heard, "Response file " + (dir_ / "loop.rsp") + " includes itself\n" + usage(1));
}

TEST(ScanshadeFiles, WorkingDirectoryAndFrameNames) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "models");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the scratch directory is removed.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ScopedEnv root("ORVANTA", dir.path().c_str());
  reset_default_file_specs();
  set_default_file_specs(nullptr);

  pwd_reset();
  char out[600];
  struct Case {
    const char* outfile;
    const char* base;
    int start;
    int frame;
    std::string name;
  };
  // No drawing has been opened yet, so no folder is put in front. Frame numbers are padded to five
  // digits: frame 12 of mov gives mov00012. With a base name and a start frame the output name is
  // ignored, and Movie.TGA is cut to Mov, keeping its own extension.
  const std::vector<Case> before = {
      {"out.rgb", nullptr, 0, 0, "out.rgb"},
      // A single image keeps the name it was given; frames keep their own scheme.
      {"dir/longername.tiff", nullptr, 0, 0, "dir/longername.tiff"},
      {"my_render_final", nullptr, 0, 0, "my_render_final.rgb"},
      {"Out", nullptr, 0, 0, "Out.rgb"},
      {nullptr, nullptr, 0, 0, "scanshade.rgb"},
      {nullptr, "mov", 1, 12, "mov00012.rgb"},
      {"ignored.tif", "anim\\Movie.TGA", 3, 65535, "anim\\Mov65535.TGA"},
  };
  for (const Case& c : before) {
    ASSERT_EQ(frame_output_name(c.outfile, c.base, c.start, c.frame, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), c.name);
  }

  // Backslashes separate folders here too. The call moves into the drawing's folder and returns
  // the bare file name.
  const std::string model = dir.path() + "\\models\\house.dgn";
  EXPECT_STREQ(pwd_set_from_infile(model.c_str()), "house.dgn");
  char now[4096];
  ASSERT_NE(getcwd(now, sizeof now), nullptr);
  // getcwd gives the path with symbolic links resolved, so the expected one is resolved as well.
  EXPECT_EQ(std::string(now), std::filesystem::canonical(dir / "models").string());
  const std::string start = old;
  EXPECT_EQ(pwd_start_dir(), start);

  // Now the working directory is the drawing's folder. A name without a folder, or one starting
  // with ./ or ..\, is tied to the directory the program started in, joined without tidying.
  // sub/out.rgb stays relative and so lands beside the drawing; an absolute path is left alone.
  const std::vector<Case> after = {
      {"out.rgb", nullptr, 0, 0, start + "/out.rgb"},
      {"./a/out.rgb", nullptr, 0, 0, start + "/./a/out.rgb"},
      {"..\\out.rgb", nullptr, 0, 0, start + "/..\\out.rgb"},
      {"sub/out.rgb", nullptr, 0, 0, "sub/out.rgb"},
      {"/abs/out.rgb", nullptr, 0, 0, "/abs/out.rgb"},
      {nullptr, nullptr, 0, 0, start + "/scanshade.rgb"},
      {nullptr, "mov", 1, 12, start + "/mov00012.rgb"},
  };
  for (const Case& c : after) {
    ASSERT_EQ(frame_output_name(c.outfile, c.base, c.start, c.frame, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), c.name);
  }
  // The full name needs the start directory plus 9 bytes: "/out.rgb" and the terminator. With only
  // 3 to spare the call must return 0.
  EXPECT_EQ(frame_output_name("out.rgb", nullptr, 0, 0, out, start.size() + 3), 0);

  char text[16] = "./x";
  // "./x" grows to the start directory plus "/./x" and a terminator, 5 bytes more. Whether that
  // fits in 16 depends on where the test is run, so the expected result is worked out.
  EXPECT_EQ(pwd_fix_outfile(text, sizeof text), start.size() + 5 <= sizeof text ? 1 : 0);
  char kept[16] = ".x/";
  // A folder whose name merely begins with a dot is not the current directory, so the text stays
  // as it is.
  EXPECT_EQ(pwd_fix_outfile(kept, sizeof kept), 1);
  EXPECT_STREQ(kept, ".x/");

  EXPECT_STREQ(pwd_set_from_infile("plain.dgn"), "plain.dgn");
  // When the folder cannot be entered, the whole path comes back, not just the file name.
  EXPECT_STREQ(pwd_set_from_infile("/no/such/dir/x.dgn"), "/no/such/dir/x.dgn");
  ASSERT_EQ(chdir(old), 0);
  pwd_reset();
  reset_default_file_specs();

  EXPECT_STREQ(moviebasename("a\\b/c"), "c");
  EXPECT_STREQ(moviebasename("a/b\\c"), "c");
  EXPECT_STREQ(moviebasename("c"), "c");
}

TEST(ScanshadeProgram, BadCommandLineExitsNonZero) {
  ScratchDir dir;
  const std::string out = dir / "out.txt";
  // The cd happens in the shell that std::system starts, so the test's own working directory does
  // not change. Both output streams go to one file.
  const std::string cmd = std::string("cd '") + dir.path() + "' && ORVANTA_WINDIR='" + dir.path() +
                          "' '" SCANSHADE_BINARY "' -x -3 -M 0,5,mov > '" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The progress dialog shows the messages between its stage lines.
  const std::string said = read_bytes(out);
  const std::string messages =
      "Stage: Initializing\n"
      "The x-option argument <-3> is invalid.\nIt must be a positive integer.\n"
      "-M error: startframe should be greater than 0.\n"
      "Input file must be specified\n" +
      usage(3) + "Stage: ERROR\n";
  // Only the beginning is compared; the program may print more after the error stage.
  EXPECT_EQ(said.substr(0, messages.size()), messages);
}

TEST(ScanshadeProgram, LocalModeAndDependencyList) {
  ScratchDir dir;
  // The response file holds single backslashes, and they must survive the splitting into words.
  write_bytes(dir / "job.rsp", "-d l -d b" + (dir / "deps.txt") + " c:\\far\\away\\house.dgn");
  const std::string out = dir / "out.txt";
  const std::string cmd = std::string("cd '") + dir.path() + "' && ORVANTA_WINDIR='" + dir.path() +
                          "' '" SCANSHADE_BINARY "' @job.rsp > '" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // The drawing does not exist: the job fails, after the list was made.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string said = read_bytes(out);
  EXPECT_NE(said.find("Scanshade 3.4\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Error in view initialization\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Stage: ERROR\n"), std::string::npos) << said;
  // Local mode cuts the list's own path to deps.txt in the current directory.
  EXPECT_TRUE(std::filesystem::exists(dir / "deps.txt"));
}
