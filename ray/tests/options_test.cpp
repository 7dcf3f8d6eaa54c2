// The ray tracer's command line (option record, messages, usage text, response files,
// values missing at the end of the line), its output names, the completion marker and
// the program's exit status.
#include "ray/options.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commline/commline.h"
#include "glimlib/tests/glim_records.h"
#include "platform/tests/scratch.h"
#include "qzprintf/qzprintf.h"
#include "scanshade/job.h"
#include "scanshade/tests/test_raster.h"
#include "tests/support/dgnwrite/dgnwrite.h"
#include "tests/support/headless.h"
#include "tests/support/kxa_view.h"

namespace {

// Messages the parser prints during a test, filled by options_capture. It only grows between
// clears, so the looping tests empty it before each parse; otherwise a message left by an earlier
// case could satisfy the search made for a later one.
std::string heard;

// The printer takes a plain function pointer with no room for an object, which is why the text
// goes to a variable of this namespace and not to a member of the fixture.
int options_capture(const char* text) {
  heard += text;
  return 0;
}

// Compared character by character with what the parser prints, spacing and spelling included, so a
// change to the program's usage text has to be repeated here.
const char* const kUsage =
    "usage: ray [options] inputfilename outputfilename\n"
    " -T <threads-per-proc>    Number of threads per processor (NT Only)\n"
    " -a                       Antialias Lowres\n"
    " -A                       Antialias Highres\n"
    " -B                       Automatically dismiss statis window\n"
    " -g <gamma-factor>        Gamma correction factor for output image.\n"
    " -S <scale>               Scale image\n"
    " -M <start,end,basename>  Animation\n"
    " -F                       Filter image\n"
    " -V <view name>           Compute view by name\n"
    " -E <angle>               Compute stereo pair and merge\n"
    " -e <color|interlace|swap|noswap>\n"
    "                          Stereo merge options\n"
    " -P                       Generate pentone file (disables threading)\n"
    " -r <angle>               Image for right eye\n"
    " -l <angle>               Image for left eye\n"
    " -w <integer>             Width (pixels) of image (before scaling)\n"
    " -h <integer>             Height (pixels) of image (before scaling)\n"
    " -v <filename>            Use <filename> in place of .kxa file\n"
    " -X <integer>             Upper limit on image x dimension\n"
    " -x <integer>             Lower limit on image x dimension\n"
    " -Y <integer>             Upper limit on image y dimension\n"
    " -y <integer>             Lower limit on image y dimension\n"
    " -b                       Disable background border on partial image\n"
    " -n                       Disable sun\n"
    " -f <power>               place flash at eyepoint\n";

// The wording does not change with the count: usage(1) begins with " 1 command line errors." and
// usage(4) with " 4 command line errors.", each followed by the whole usage text.
std::string usage(int errors) {
  return " " + std::to_string(errors) + " command line errors.\n" + kUsage;
}

// Each test starts with the default output file specs, the printer hooked to options_capture and
// an empty heard. The parser's results land in the global ray_opt, which the tests read after
// parse returns.
class RayOptionsTest : public testing::Test {
 protected:
  // Runs once per test, not once per table row, so a test that loops over cases has to repeat the
  // resets it depends on.
  void SetUp() override {
    reset_default_file_specs();
    qz_printf_set_batchprint(options_capture);
    heard.clear();
  }
  // Unhooks the capture so that messages printed by later tests do not end up in heard.
  void TearDown() override { qz_printf_set_batchprint(nullptr); }

  // Parses "ray" + words; the result of parse_ray_command_line.
  int parse(std::vector<std::string> words) {
    // The words are stored in the fixture so that the characters argv points to outlive this call;
    // the tests read char pointers such as ray_opt.opt_infilename after it returns. The next parse
    // replaces them.
    words_ = std::move(words);
    words_.insert(words_.begin(), "ray");
    std::vector<char*> argv;
    // Pointers are taken only after the program name has been inserted, because the insertion
    // moves the strings and may reallocate the vector, which would leave earlier pointers
    // dangling.
    for (std::string& w : words_) argv.push_back(w.data());
    // Ends the array with a null pointer, as main's argv does. The count passed on is that of
    // words_, so it leaves this entry out.
    argv.push_back(nullptr);
    return parse_ray_command_line(int(words_.size()), argv.data());
  }

  // Backs the argv of the latest parse; changing it while a test still reads names out of ray_opt
  // could pull the text away from under them.
  std::vector<std::string> words_;
};

// Radians in one degree. The eye width expected in the cases below is half the angle given,
// without its sign: -l 6 gives 3 degrees and -E -4 gives 2. A large angle is held down, so -E 30
// gives 5 degrees and not 15.
constexpr double kDegree = 3.141592653589793 / 180.0;

// One accepted command line: words holds the options alone, since the test adds the two file
// names, and check looks at ray_opt after the parse.
struct GoodCase {
  std::vector<std::string> words;
  std::function<bool(const RayOptions&)> check;
};

// Runs a table of option words through parse and lets each row check the fields it cares about.
// Several rows give the same options in two orders, because the result depends on which comes
// first.
TEST_F(RayOptionsTest, EveryOptionSetsItsValue) {
  const GoodCase cases[] = {
      {{"-A"},
       [](const RayOptions& o) {
         return (o.opt_flags & RAY_ANTIALIAS) && o.opt_aa_threshold[2] == 30;
       }},
      {{"-a"},
       [](const RayOptions& o) {
         return (o.opt_flags & RAY_ANTIALIAS) && o.opt_aa_threshold[0] == 90;
       }},
      {{"-a", "-R"},
       [](const RayOptions& o) {
         // A later -R takes back what -a switched on. The next row has them the other way round
         // and antialiasing stays on, so the last of the two wins.
         return !(o.opt_flags & RAY_ANTIALIAS) && (o.opt_flags & RAY_R_GIVEN);
       }},
      {{"-R", "-a"}, [](const RayOptions& o) { return (o.opt_flags & RAY_ANTIALIAS) != 0; }},
      {{"-B"}, [](const RayOptions& o) { return o.auto_close == 1; }},
      {{"-b"}, [](const RayOptions& o) { return o.opt_flags == RAY_B_GIVEN; }},
      {{"-c", "10,20"},
       [](const RayOptions& o) {
         // One pixel is asked for, so the lower and upper limits coincide: 10,20 makes the x range
         // 10 to 10 and the y range 20 to 20, with the pixel debug bit set as well.
         return o.opt_xlo == 10 && o.opt_xhi == 10 && o.opt_ylo == 20 && o.opt_yhi == 20 &&
                (o.opt_debug & RAY_DEBUG_PIXEL);
       }},
      {{"-D"}, [](const RayOptions& o) { return o.opt_debug == ~0; }},
      {{"-d", "az"},
       [](const RayOptions& o) {
         // Letters after -d stand for bits counted from a, so z sets bit 25. The a is different:
         // it sets a flag in opt_flags and leaves bit 0 of opt_debug clear, which the exact
         // comparison proves.
         return (o.opt_flags & RAY_ANGLE_TRANSMIT) && o.opt_debug == (1 << 25);
       }},
      {{"-E", "30"},
       [](const RayOptions& o) {
         // Compared with a tolerance because the expected width is a rounded product; 1e-15 allows
         // for the last bits and nothing more.
         return (o.opt_flags & RAY_STEREO_PAIR) && std::fabs(o.opt_eye_width - 5 * kDegree) < 1e-15;
       }},
      {{"-E", "-4"},
       [](const RayOptions& o) { return std::fabs(o.opt_eye_width - 2 * kDegree) < 1e-15; }},
      {{"-e", "interlace"},
       [](const RayOptions& o) { return o.opt_strmrg_type == RAY_MERGE_INTERLACE; }},
      {{"-e", "swap"},
       [](const RayOptions& o) { return o.opt_strmrg_type == (RAY_MERGE_COLOR | RAY_MERGE_SWAP); }},
      {{"-e", "swap", "-e", "noswap", "-e", "color"},
       [](const RayOptions& o) { return o.opt_strmrg_type == RAY_MERGE_COLOR; }},
      {{"-F"}, [](const RayOptions& o) { return o.opt_flags == RAY_FILTER; }},
      {{"-f", "2.5"}, [](const RayOptions& o) { return o.opt_flash_power == 2.5; }},
      {{"-g", "2.2"}, [](const RayOptions& o) { return o.opt_gamma == 2.2; }},
      {{"-h", "48", "-w", "64"},
       [](const RayOptions& o) { return o.opt_height == 48 && o.opt_width == 64; }},
      {{"-l", "6"},
       [](const RayOptions& o) {
         return (o.opt_flags & RAY_LEFT_EYE) && std::fabs(o.opt_eye_width - 3 * kDegree) < 1e-15;
       }},
      {{"-r", "2"},
       [](const RayOptions& o) {
         return (o.opt_flags & RAY_RIGHT_EYE) && std::fabs(o.opt_eye_width - kDegree) < 1e-15;
       }},
      {{"-M", "10,5,anim"},
       [](const RayOptions& o) {
         // The range was given backwards as 10,5 and comes out ordered, start 5 and end 10.
         return o.opt_startframe == 5 && o.opt_endframe == 10 && o.opt_basename == "anim";
       }},
      {{"-V", "front", "-M", "1,5,a"},
       [](const RayOptions& o) {
         // -V and -M exclude each other and the first one given wins, so the base name stays empty
         // here. The next row reverses them and the view name stays null.
         return std::strcmp(o.opt_view_name, "front") == 0 && o.opt_basename.empty();
       }},
      {{"-M", "1,5,a", "-V", "front"},
       [](const RayOptions& o) { return !o.opt_view_name && o.opt_basename == "a"; }},
      {{"-m"}, [](const RayOptions& o) { return o.opt_mdl == 1; }},
      {{"-N", "b,30", "-N", "x,10"},
       [](const RayOptions& o) { return o.opt_flags == RAY_N_GIVEN; }},
      {{"-n"}, [](const RayOptions& o) { return o.opt_flags == RAY_NO_SUN; }},
      {{"-o", "tiff,uncompressed"},
       [](const RayOptions& o) {
         // -o works in two places: it records its text in ray_opt and also changes the shared
         // output spec, which is why the loop below resets the specs before each parse.
         return std::strcmp(o.opt_outtype, "tiff,uncompressed") == 0 &&
                std::string(output_spec().default_ext) == "tif";
       }},
      {{"-P"},
       [](const RayOptions& o) {
         // Asking for the pen image turns both kinds of threading off, as the usage text says.
         return o.opt_pen_image == 1 && o.opt_thread_binning == 0 && o.opt_thread_tracing == 0;
       }},
      {{"-pb/b", "-pp/p", "-pr/r"},
       [](const RayOptions& o) {
         // The letter after -p picks the path (b for bump, p for palette, r for raster), and the
         // rest of the same word is the value.
         return std::strcmp(o.opt_bump_search_path, "/b") == 0 &&
                std::strcmp(o.opt_pal_search_path, "/p") == 0 &&
                std::strcmp(o.opt_ras_search_path, "/r") == 0;
       }},
      {{"-Q", "7", "-q", "3"},
       [](const RayOptions& o) { return o.opt_max_object == 7 && o.opt_min_object == 3; }},
      {{"-S", "0.25"}, [](const RayOptions& o) { return o.opt_pscale == 0.25; }},
      {{"-T", "2.5"}, [](const RayOptions& o) { return o.opt_threads_factor == 2.5; }},
      {{"-t", "b"},
       [](const RayOptions& o) { return o.opt_thread_binning == 0 && o.opt_thread_tracing == 1; }},
      {{"-t", "xt"},
       [](const RayOptions& o) { return o.opt_thread_binning == 1 && o.opt_thread_tracing == 0; }},
      {{"-X", "5", "-x", "1", "-Y", "6", "-y", "2"},
       [](const RayOptions& o) {
         return o.opt_xhi == 5 && o.opt_xlo == 1 && o.opt_yhi == 6 && o.opt_ylo == 2;
       }},
      {{"-Z"}, [](const RayOptions& o) { return o.opt_done_marker == 1; }},
      {{"-aZn"},
       [](const RayOptions& o) {
         // Options without a value can share one dash: -aZn acts as -a, -Z and -n.
         return (o.opt_flags & RAY_NO_SUN) && o.opt_done_marker && (o.opt_flags & RAY_ANTIALIAS);
       }},
      {{"-S0.5"}, [](const RayOptions& o) { return o.opt_pscale == 0.5; }},
  };
  for (const GoodCase& c : cases) {
    // The table is const, so the row's words are copied before the file names are added.
    std::vector<std::string> words = c.words;
    words.push_back("house.dgn");
    words.push_back("out.tif");
    heard.clear();
    // Undoes the output type a previous row may have set with -o; SetUp does not run between rows.
    reset_default_file_specs();
    // Stops the test at the first row that is refused, since the fields checked afterwards would
    // say little about a failed parse.
    ASSERT_EQ(parse(words), 0) << words[0] << "\n" << heard;
    // With the two file names added, more than three words means the row had at least two of its
    // own, and then the second is shown too in a failure message.
    EXPECT_TRUE(c.check(ray_opt)) << words[0] << " " << (words.size() > 3 ? words[1] : "");
    EXPECT_STREQ(ray_opt.opt_infilename, "house.dgn");
    EXPECT_STREQ(ray_opt.opt_outfilename, "out.tif");
  }
}

// Pins the values the other tests lean on: the rows of the bad value table expect a refused option
// to leave these defaults in place.
TEST_F(RayOptionsTest, DefaultsWithoutOptions) {
  ASSERT_EQ(parse({"house.dgn"}), 0);
  const RayOptions& o = ray_opt;
  EXPECT_EQ(o.opt_flags, 0);
  EXPECT_EQ(o.opt_pscale, 1.0);
  EXPECT_EQ(o.opt_threads_factor, 1.0);
  // The largest 32-bit int, so with the minimum of 0 the object window leaves out no object until
  // -Q or -q narrows it.
  EXPECT_EQ(o.opt_max_object, 2147483647);
  EXPECT_EQ(o.opt_min_object, 0);
  EXPECT_EQ(o.opt_strmrg_type, RAY_MERGE_COLOR);
  EXPECT_EQ(o.opt_aa_threshold[1], 255);
  EXPECT_EQ(o.opt_thread_binning, 1);
  // A missing output name is not an error at this stage; the field stays null, and the OutputNames
  // test shows that a null name becomes ray.tif.
  EXPECT_EQ(o.opt_outfilename, nullptr);
}

// One refused command line. The message need only occur somewhere in the output, and check mostly
// confirms that the bad value did not replace the default.
struct BadCase {
  std::vector<std::string> words;
  const char* message;
  std::function<bool(const RayOptions&)> check;
};

// Each row holds exactly one mistake, so the parse must return 1 with an error count of 1. Besides
// bad syntax the rows cover range limits, a NaN scale and 99999999999, which does not fit in a
// 32-bit int.
TEST_F(RayOptionsTest, BadValuesAreCountedWithTheirMessages) {
  // For rows where the message and the count are all that is tested.
  auto any = [](const RayOptions&) { return true; };
  const BadCase cases[] = {
      {{"-S", "-2"},
       "The S-option argument <-2> is invalid.\nIt must be a positive floating point.\n",
       [](const RayOptions& o) { return o.opt_pscale == 1.0; }},
      {{"-S", "nan"},
       "The S-option argument <nan> is invalid.\n",
       [](const RayOptions& o) { return o.opt_pscale == 1.0; }},
      {{"-T", "0.5"},
       "The T-option argument <0.5> is invalid.\nIt must be a floating point > 1.0.\n",
       [](const RayOptions& o) { return o.opt_threads_factor == 1.0; }},
      {{"-Q", "-1"},
       "The Q-option argument <-1> is invalid.\nIt must be a positive integer.\n",
       [](const RayOptions& o) { return o.opt_max_object == 2147483647; }},
      {{"-q", "-1"},
       "The q-option argument <-1> is invalid.\nIt must be a positive integer.\n",
       [](const RayOptions& o) { return o.opt_min_object == 0; }},
      {{"-q", "99999999999"}, "The q-option argument <99999999999> is invalid.\n", any},
      {{"-f", "-1"},
       "The f-option argument <-1> is invalid.\nIt must be a positive floating point.\n",
       [](const RayOptions& o) { return o.opt_flash_power == 0.0; }},
      {{"-c", "10"},
       "error on -c argument <10>\n",
       [](const RayOptions& o) { return o.opt_debug == 0; }},
      {{"-E", "x"}, "command line error, -E <positive floating point>\n", any},
      {{"-l", "x"}, "command line error, -l <positive floating point>\n", any},
      {{"-r", "x"}, "command line error, -r <positive floating point>\n", any},
      {{"-e", "colour"},
       "Unknown parameter <colour> for -e option\n Use only color, interlace, swap, or noswap.\n",
       any},
      {{"-g", "x"},
       "Error : Numerical gamma value must be supplied with -g.\n        For example -g 3.2.  "
       "Default is 1.0\nNote : output gamma correction is not yet implemented.\n",
       any},
      {{"-h", "-3"},
       "The -h option must specify the height of the output image\nas a positive integer.  -h -3 "
       "was specified.\n",
       any},
      {{"-w", "x"},
       "The -w option must specify the width of the output image\nas a positive integer.  -w x was "
       "specified.\n",
       any},
      {{"-M", "0,5,anim"}, "-M error: startframe should be greater than 0.\n", any},
      {{"-M", "1,70000,anim"}, "-M error: endframe should be less than 65535.\n", any},
      {{"-M", "1,5,verylongname"}, "-M error: basename is to long, maximum 9 characters.\n", any},
      {{"-M", "1,5"}, "-M error: <1,5>\n", any},
      {{"-N", "x"}, "command line error, invalid syntax on -N options\n", any},
      {{"-X", "-1"},
       "The X-option argument <-1> is invalid.\nIt must be a positive integer.\n",
       any},
      {{"-x", "a"}, "The x-option argument <a> is invalid.\n", any},
      {{"-Y", "-1"}, "The Y-option argument <-1> is invalid.\n", any},
      {{"-y", "-1"}, "The y-option argument <-1> is invalid.\n", any},
      {{"-k"}, " 1 command line errors.\n", any},
  };
  for (const BadCase& c : cases) {
    std::vector<std::string> words = c.words;
    // The input file is supplied because its absence would count as a second error and break the
    // expected count of 1.
    words.push_back("house.dgn");
    heard.clear();
    EXPECT_EQ(parse(words), 1) << c.words[0];
    EXPECT_EQ(ray_opt.error_count, 1) << c.words[0] << "\n" << heard;
    EXPECT_NE(heard.find(c.message), std::string::npos) << heard;
    // The count line and the full usage text must follow as one piece. For the unknown option -k
    // the count line is also the row's own message.
    EXPECT_NE(heard.find(usage(1)), std::string::npos) << heard;
    EXPECT_TRUE(c.check(ray_opt)) << c.words[0];
  }
}

// These messages are remarks: the parse still returns 0, so the render would go ahead with the
// conflicting or unknown option left aside.
TEST_F(RayOptionsTest, NotesThatDoNotCount) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"-V", "front", "-M", "1,5,a"}, "-M ignored, -V is being processed.\n"},
      {{"-M", "1,5,a", "-V", "front"}, "-V ignored, -M is being processed.\n"},
      {{"-N", "x,10", "-N", "a,5"}, "You must use -NA switch before -NX,-NY,or -NZ\n"},
      {{"-pq/x"}, "Unrecognized command-line option -pq/x\n"},
  };
  for (const auto& [words, message] : cases) {
    // A copy, because the table is const and the input file still has to be added.
    std::vector<std::string> w = words;
    w.push_back("house.dgn");
    heard.clear();
    EXPECT_EQ(parse(w), 0) << heard;
    EXPECT_NE(heard.find(message), std::string::npos) << heard;
  }
}

TEST_F(RayOptionsTest, RotationBAfterAnAxisEndsTheProcess) {
  // The parse is expected to end the process, so it runs in a child process of the death test and
  // the test program itself goes on. The same two rotations with b first are accepted in the table
  // of good options.
  EXPECT_EXIT(parse({"-N", "x,10", "-N", "b,30", "house.dgn"}), testing::ExitedWithCode(1), "");
}

// Errors do not stop the parser at the first one. The whole output is compared, which fixes the
// order: value errors as the options come, then the missing input file, then the count and the
// usage text.
TEST_F(RayOptionsTest, AcceptanceLineReportsEveryError) {
  EXPECT_EQ(parse({"-S", "-2", "-T", "0.5", "-q", "-1"}), 1);
  // Three bad values and the missing input file make four.
  EXPECT_EQ(ray_opt.error_count, 4);
  EXPECT_EQ(heard,
            "The S-option argument <-2> is invalid.\nIt must be a positive floating point.\n"
            "The T-option argument <0.5> is invalid.\nIt must be a floating point > 1.0.\n"
            "The q-option argument <-1> is invalid.\nIt must be a positive integer.\n"
            "Input file must be specified\n" +
                usage(4));
}

// A value-taking option last on the line gets an empty value: its own error, no crash.
TEST_F(RayOptionsTest, OptionsAtTheEndOfTheLine) {
  // The number beside each option is the error count expected when its value is missing: 1 where
  // the value is checked, 0 where the option accepts having none.
  const std::pair<const char*, int> cases[] = {
      {"-S", 1}, {"-T", 1}, {"-M", 1}, {"-e", 1}, {"-c", 1}, {"-N", 1},
      {"-q", 1}, {"-X", 1}, {"-w", 1}, {"-g", 1}, {"-f", 1}, {"-E", 1},
      {"-V", 0}, {"-v", 0}, {"-i", 0}, {"-d", 0}, {"-t", 0}, {"-p", 0},
  };
  for (const auto& [option, errors] : cases) {
    heard.clear();
    // The return value is 1 for any number of errors, not the count itself. The option comes after
    // both file names, so nothing is left on the line that it could take as its value.
    EXPECT_EQ(parse({"house.dgn", "out.rgb", option}), errors != 0 ? 1 : 0) << option;
    EXPECT_EQ(ray_opt.error_count, errors) << option << "\n" << heard;
    EXPECT_STREQ(ray_opt.opt_infilename, "house.dgn");
  }
}

// Words from a response file are treated as if typed on the command line in place of the @ word.
TEST_F(RayOptionsTest, ResponseFileWordsAreOptions) {
  ScratchDir dir;
  const std::string file = dir / "job.rsp";
  // Covers the ways words are separated and written: spaces and a line end between them, two
  // options behind one dash, and a quoted word whose quotes must be dropped before it is
  // recognised as -V.
  write_bytes(file, "-S 0.5 -aZ\n\"-V\" front\n");
  ASSERT_EQ(parse({"@" + file, "house.dgn", "out"}), 0) << heard;
  EXPECT_EQ(ray_opt.opt_pscale, 0.5);
  EXPECT_TRUE(ray_opt.opt_done_marker);
  EXPECT_STREQ(ray_opt.opt_view_name, "front");
  EXPECT_STREQ(ray_opt.opt_outfilename, "out");
  // Cleared so that the usage text searched for below can come only from the second parse.
  heard.clear();
  // A response file that cannot be found counts as one error; the design file is named, so no
  // other error adds to it.
  EXPECT_EQ(parse({"@" + (dir / "missing.rsp"), "house.dgn"}), 1);
  EXPECT_NE(heard.find(usage(1)), std::string::npos) << heard;
}

// Follows -db through its side effects: a scale of its own, a file opened during the parse, and
// the window closing by itself.
TEST_F(RayOptionsTest, DependencyListSetsTheScaleAndIsCreated) {
  ScratchDir dir;
  const std::string list = dir / "deps.txt";
  // The list's name is joined to the option, right after the b. The scale of 3 given first is
  // overridden by the dependency run's 0.01.
  ASSERT_EQ(parse({"-S", "3", "-db" + list, "house.dgn"}), 0) << heard;
  EXPECT_EQ(ray_opt.opt_pscale, 0.01);
  ASSERT_NE(ray_opt.opt_dependency_file, nullptr);
  // The parser leaves the list open for the render that would follow. No render runs here, so the
  // test closes the stream and clears the pointer, which would otherwise refer to a closed file.
  std::fclose(ray_opt.opt_dependency_file);
  ray_opt.opt_dependency_file = nullptr;
  // The file is created by the parse itself and stays empty until something is listed in it.
  EXPECT_EQ(read_bytes(list), "");
  EXPECT_EQ(ray_opt.auto_close, 1);
  ASSERT_EQ(parse({"-db", "house.dgn"}), 0);
  // Without a file name -db changes nothing, and the 0.01 of the parse before has not carried
  // over: a new parse starts from the defaults.
  EXPECT_EQ(ray_opt.opt_pscale, 1.0);
}

// The message log and the dependency list must not be written into the design file;
// the log, emptied as it opens, not into the other files the command line makes known
// either (the view file, the assignment file beside the design file, a response file).
TEST_F(RayOptionsTest, LogsThatNameAFileTheRenderReadsAreRefused) {
  ScratchDir dir;
  const std::string design = dir / "house.dgn";
  write_bytes(design, "design");
  write_bytes(dir / "house.mat", "assignments");
  write_bytes(dir / "house.kxa", "views");
  write_bytes(dir / "other.kxa", "other views");
  write_bytes(dir / "opts.rsp", "-n");
  // In each row, kept is the file that the log or list option names and that must come through the
  // parse unchanged.
  const struct {
    std::vector<std::string> options;
    std::string message;
    std::string kept;
  } cases[] = {
      {{"-i" + design}, "The log file " + design + " is the input file.\n", design},
      {{"-db" + design}, "The dependency list " + design + " is the input file.\n", design},
      {{"-i", dir / "house.mat"}, "The log file " + (dir / "house.mat") + " is the assignment file.\n",
       dir / "house.mat"},
      {{"-i", dir / "house.kxa"}, "The log file " + (dir / "house.kxa") + " is the view file.\n",
       dir / "house.kxa"},
      {{"-i", dir / "other.kxa", "-v", dir / "other.kxa"},
       "The log file " + (dir / "other.kxa") + " is the view file.\n", dir / "other.kxa"},
      {{"@" + (dir / "opts.rsp"), "-i", dir / "opts.rsp"},
       "The log file " + (dir / "opts.rsp") + " is a response file.\n", dir / "opts.rsp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    heard.clear();
    // Read before the parse, because the files are shared by all the rows and the comparison has
    // to be with the state just before this one.
    const std::string before = read_bytes(c.kept);
    std::vector<std::string> words = c.options;
    // The design file is spelled with an extra "/./", unlike the path given to -i or -db, so a
    // refusal has to recognise the same file and not merely equal text.
    words.push_back(dir.path() + "/./house.dgn");
    EXPECT_EQ(parse(words), 1);
    EXPECT_NE(heard.find(c.message), std::string::npos) << heard;
    // The message alone would not prove enough: a log opened before the check would already have
    // emptied the file.
    EXPECT_EQ(read_bytes(c.kept), before);
  }
}

// Writes the marker in several environments after a single parse with -Z; the setting stays in
// ray_opt from block to block until the parse near the end replaces it.
TEST_F(RayOptionsTest, DoneMarkerInTemp) {
  ScratchDir dir;
  {
    // Holds for this block; each block sets up its own TEMP so that the cases do not affect one
    // another.
    ScopedEnv temp("TEMP", dir.path().c_str());
    ASSERT_EQ(parse({"-Z", "house.dgn"}), 0);
    write_done_marker();
    EXPECT_EQ(read_bytes(dir / "IMDONE.RAY"), "  \n");
  }
  {
    // Without TEMP the marker goes to the system's temporary directory.
    ScopedEnv temp("TEMP", nullptr);
    ScopedEnv tmpdir("TMPDIR", (dir / "").c_str());
    // Removes the marker left by the first block, so that the read below proves a second write.
    std::remove((dir / "IMDONE.RAY").c_str());
    write_done_marker();
    EXPECT_EQ(read_bytes(dir / "IMDONE.RAY"), "  \n");
  }
  {
    // TEMP names a directory that does not exist, so the marker cannot be written; that is
    // reported as a message and the program carries on.
    ScopedEnv temp("TEMP", (dir / "missing").c_str());
    heard.clear();
    write_done_marker();
    EXPECT_NE(heard.find("Could not write the completion marker"), std::string::npos);
  }
  // The directory must be empty before the last case, which proves by an empty listing that no
  // marker was written.
  std::remove((dir / "IMDONE.RAY").c_str());
  // Parsed without -Z, which switches the marker off; write_done_marker then does nothing even
  // though TEMP is usable.
  ASSERT_EQ(parse({"house.dgn"}), 0);
  ScopedEnv temp("TEMP", dir.path().c_str());
  write_done_marker();
  EXPECT_TRUE(entries(dir.path()).empty());
}

// One call of render_output_name. When base is set it takes the place of outfile and the frame
// number goes into the name; start and frame are 0 in the rows for single images.
struct NameCase {
  const char* outfile;
  const char* base;
  int start;
  int frame;
  std::string expected;  // after the start directory and '/' when it begins with '@'
};

// Names are resolved against the directory the program was started in, not the design file's, so
// the test uses two scratch directories and expects the first in the results.
TEST_F(RayOptionsTest, OutputNames) {
  ScratchDir dir;
  ScratchDir design;
  // Forgets any start directory remembered by an earlier test in the same process before a new one
  // is set.
  pwd_reset();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // Called after the chdir, so the directory just entered is the start directory the expected
  // names begin with, while the design file lies elsewhere.
  pwd_set_from_infile((design / "house.dgn").c_str());
  const std::string start = dir.path() + "/";
  // Fixes the default extension at tif, which is added to names without one: plain becomes
  // plain.tif, while x.rgb keeps its own.
  ASSERT_TRUE(set_default_file_specs("tiff,uncompressed"));
  const NameCase cases[] = {
      {"out.tif", nullptr, 0, 0, "@out.tif"},
      {"longer_name.tif", nullptr, 0, 0, "@longer_name.tif"},
      {"plain", nullptr, 0, 0, "@plain.tif"},
      {nullptr, nullptr, 0, 0, "@ray.tif"},
      {"./sub/x.rgb", nullptr, 0, 0, "@./sub/x.rgb"},
      {"../up/img", nullptr, 0, 0, "@../up/img.tif"},
      {"/abs/y.tif", nullptr, 0, 0, "/abs/y.tif"},
      {"rel/z.tif", nullptr, 0, 0, "rel/z.tif"},
      {"ignored", "walk.tif", 1, 12, "@wal00012.tif"},
      {nullptr, "/anim/walk", 3, 3, "/anim/wal00003.tif"},
      {nullptr, "./a/mv", 1, 65535, "@./a/mv65535.tif"},
  };
  for (const NameCase& c : cases) {
    char out[1024];
    // Frame names take at most three letters of the base name and five digits: walk.tif at frame
    // 12 gives wal00012.tif, and mv at 65535 gives mv65535.tif.
    ASSERT_EQ(render_output_name("ray", c.outfile, c.base, c.start, c.frame, out, sizeof out), 1);
    // The @ stands for the start directory, whose path is not known when the table is written.
    // rel/z.tif has no @ because a path with a folder but no leading dot is returned as given.
    const std::string expected = c.expected[0] == '@' ? start + c.expected.substr(1) : c.expected;
    EXPECT_EQ(std::string(out), expected) << (c.outfile ? c.outfile : "(none)");
  }
  // The working directory and the remembered start directory belong to the whole process, so both
  // are put back for the tests that follow.
  pwd_reset();
  ASSERT_EQ(chdir(cwd), 0);
}

// ---- The program ----------------------------------------------------------------------------

struct RayRun {
  // The exit code, or -1 when a signal ended the process, so a program that was killed outright
  // cannot be mistaken for one that exited with an error.
  int status;
  // Standard output and standard error together, in the order they were written to the log.
  std::string output;
};

// Starts the ray program in dir with the words and the environment changes, in a session
// of its own (a batch job: an interrupt kills without a question); its output goes to
// the file `log`.
pid_t start_ray(const std::string& dir, const std::string& log,
                const std::vector<std::string>& words,
                const std::vector<std::pair<std::string, std::string>>& env) {
  // From here the child prepares itself and becomes the ray program, while the parent goes
  // straight to the return. The child leaves through _exit so that it does not flush buffers or
  // run exit handlers copied from the test program.
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit codes 99 (preparation failed) and 98 (the program could not be started) differ from the
    // 1 that tests expect of ray, so a broken setup shows up as such.
    if (setsid() < 0 || chdir(dir.c_str()) != 0) _exit(99);
    FILE* out = std::freopen(log.c_str(), "w", stderr);
    // Descriptor 1 is made a copy of the reopened stderr, so both streams share one file position
    // and neither overwrites the other.
    if (!out || dup2(fileno(stderr), 1) < 0) _exit(99);
    // Set after the fork, so the changes reach the ray program but not the test process.
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> args = words;
    args.insert(args.begin(), RAY_BINARY);
    std::vector<char*> argv;
    // As in the fixture's parse, the pointers are taken once the list of arguments is complete.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Returns only if the program could not be started; the line after it reports that case.
    execv(RAY_BINARY, argv.data());
    _exit(98);
  }
  return pid;
}

// Waits without a time limit. A test that must survive a render which does not end has to poll
// with its own deadline first.
RayRun wait_ray(pid_t pid, const std::string& log) {
  int status = 0;
  waitpid(pid, &status, 0);
  // The log is read after the process has ended, when its output is complete.
  RayRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(log)};
  // The log lies in the directory the tests list afterwards; removing it leaves only what the ray
  // program wrote there.
  std::remove(log.c_str());
  return run;
}

// Runs the ray program in dir with the words and the environment changes.
RayRun run_ray(const std::string& dir, const std::vector<std::string>& words,
               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const std::string log = dir + "/.ray-output";
  return wait_ray(start_ray(dir, log, words, env), log);
}

const std::string kExample = std::string(ORVANTA_EXAMPLES) + "/example.dgn";

// -Z is given with a usable TEMP, yet no marker may appear: a refused command line stops before
// anything is written, and both directories must stay empty.
TEST(RayProgram, RefusedCommandLineWritesNothingAndFails) {
  ScratchDir dir;
  ScratchDir temp;
  const RayRun run =
      run_ray(dir.path(), {"-S", "-2", "-T", "0.5", "-q", "-1", "-Z"}, {{"TEMP", temp.path()}});
  // Any failure code will do here; the messages below tell which failure it was.
  EXPECT_NE(run.status, 0);
  for (const char* text :
       {"The S-option argument <-2> is invalid.", "The T-option argument <0.5> is invalid.",
        "The q-option argument <-1> is invalid.", "Input file must be specified",
        " 4 command line errors.", "usage: ray [options] inputfilename outputfilename", "ERROR"})
    EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
  EXPECT_TRUE(entries(dir.path()).empty());
  EXPECT_TRUE(entries(temp.path()).empty());
}

TEST(RayProgram, WritesTheImageAndTheMarker) {
  ScratchDir dir;
  ScratchDir temp;
  const RayRun run =
      run_ray(dir.path(),
              {"-B", "-Z", "-w", "64", "-h", "48", "-o", "tiff,uncompressed", kExample, "./o.tif"},
              {{"TEMP", temp.path()}});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Lumenfold 3.4.0\n"), std::string::npos) << run.output;
  // The output was named ./o.tif and the program reports it joined to the start directory as it
  // stands, hence the "/./" in the expected text.
  EXPECT_NE(run.output.find("generating " + dir.path() + "/./o.tif"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Completed"), std::string::npos);
  // 64 x 48 RGB samples follow the header.
  EXPECT_GE(read_bytes(dir / "o.tif").size(), size_t(64 * 48 * 3));
  EXPECT_EQ(read_bytes(temp / "IMDONE.RAY"), "  \n");
}

// An object window (one that keeps no object, and one that keeps some) renders; the
// objects left out are freed as they are made (the sanitizer build's leak check fails
// the run otherwise).
TEST(RayProgram, ObjectWindowLeavesNothingBehind) {
  // The first window has a maximum of 0 and a minimum of 5, so no object number lies in it; the
  // second keeps the numbers around 3 to 6.
  for (const std::vector<std::string>& window :
       {std::vector<std::string>{"-Q", "0", "-q", "5"}, std::vector<std::string>{"-q", "3", "-Q", "6"}}) {
    SCOPED_TRACE(window[1] + " " + window[3]);
    ScratchDir dir;
    ScratchDir temp;
    std::vector<std::string> words = {"-B", "-w", "64", "-h", "48", "-o", "tiff,uncompressed"};
    words.insert(words.end(), window.begin(), window.end());
    words.insert(words.end(), {kExample, dir / "o.tif"});
    const RayRun run = run_ray(dir.path(), words, {{"TEMP", temp.path()}});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GE(read_bytes(dir / "o.tif").size(), size_t(64 * 48 * 3));
  }
}

// A drawing that holds nothing but its active viewport renders as a background image of
// the size asked for, and the completion marker follows.
TEST(RayProgram, EmptyDrawingRendersItsBackground) {
  ScratchDir dir;
  ScratchDir temp;
  // The drawing is made by a Python script, so the test is skipped where the interpreter is
  // missing.
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is missing";
  write_bytes(dir / "make.py",
              "import sys\ntry:\n    import ezdxf\nexcept ImportError:\n    sys.exit(77)\n"
              "ezdxf.new('R12').saveas('e.dxf')\n");
  const int made = std::system(("cd '" + dir.path() + "' && /usr/bin/python3 make.py").c_str());
  // 77 is the script's own code for a missing ezdxf module and leads to a skip; any other failure
  // of the script fails the test on the next line.
  if (WIFEXITED(made) && WEXITSTATUS(made) == 77) GTEST_SKIP() << "python3-ezdxf is missing";
  ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0);
  const RayRun run = run_ray(dir.path(),
                             {"-B", "-Z", "-w", "64", "-h", "48", "-o", "tiff,uncompressed",
                              "e.dxf", dir / "o.tif"},
                             {{"TEMP", temp.path()}});
  ASSERT_EQ(run.status, 0) << run.output;
  // 3072 is 64 x 48, all the pixels of the image; none of them needs antialiasing when nothing but
  // background is seen.
  EXPECT_NE(run.output.find("Antialiasing   0/3072   0.00%"), std::string::npos) << run.output;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(read_rgb_rows(dir / "o.tif", &width, &height,
                            [&](int, const auto& r, const auto& g, const auto& b) {
                              // Packs the three channels into one number per pixel, so that a
                              // single comparison covers the whole colour.
                              for (size_t x = 0; x < r.size(); ++x)
                                pixels.push_back(uint32_t(r[x]) << 16 | g[x] << 8 | b[x]);
                            }));
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  // Every pixel must equal the first one, whatever colour the background has. ASSERT stops at the
  // first difference instead of reporting thousands.
  for (uint32_t p : pixels) ASSERT_EQ(p, pixels[0]);
  EXPECT_EQ(read_bytes(temp / "IMDONE.RAY"), "  \n");
}

// Killed while it traces (SIGTERM, or SIGINT as Ctrl-C sends it in a batch job): the
// workers are stopped, the image keeps the rows finished so far under its own name, no
// temporary file is left, the marker is written and the job ends as killed.
TEST(RayProgram, KilledRenderKeepsTheRowsFinishedAndWritesTheMarker) {
  // Both signals must lead to the same orderly end, so the whole scenario is repeated with new
  // directories.
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    ScratchDir dir;
    ScratchDir temp;
    const std::string log = dir / "said.txt";
    const pid_t pid =
        start_ray(dir.path(), log,
                  {"-B", "-Z", "-A", "-w", "3000", "-h", "2000", "-o", "tiff,uncompressed",
                   kExample, dir / "o.tif"},
                  {{"TEMP", temp.path()}});
    ASSERT_GT(pid, 0);
    // True once a file whose name starts with .o.tif exists: the image is written under a
    // temporary name first, so its presence shows that rendering has begun.
    auto writing = [&] {
      for (const std::string& name : entries(dir.path()))
        if (name.rfind(".o.tif", 0) == 0) return true;
      return false;
    };
    // Keeps the test from waiting for ever. The image is 3000 x 2000 with high antialiasing so
    // that plenty of work remains when the temporary file is noticed.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing() && std::chrono::steady_clock::now() < give_up &&
           waitpid(pid, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(writing()) << read_bytes(log);
    // Sent only after the temporary file has been seen, so the signal arrives while there is an
    // unfinished image to save.
    ASSERT_EQ(kill(pid, signal_number), 0);
    const RayRun run = wait_ray(pid, log);
    // An exit code of 1 means the program caught the signal and ended by its own cleanup; had the
    // signal killed it directly, wait_ray would give -1.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Killed"), std::string::npos) << run.output;
    // The log has been removed by wait_ray, so the image under its final name must be all that is
    // left.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"o.tif"});
    int width = 0, height = 0;
    // The rows themselves are not looked at, as how many were finished depends on timing. The file
    // must still read as a valid image of the full size.
    EXPECT_TRUE(read_rgb_rows(dir / "o.tif", &width, &height, [](int, const auto&, const auto&,
                                                                 const auto&) {}));
    EXPECT_EQ(width, 3000);
    EXPECT_EQ(height, 2000);
    EXPECT_EQ(read_bytes(temp / "IMDONE.RAY"), "  \n");
  }
}

// A dependency list named relative to the folder the command runs in is written there,
// whole, although the render moves into the drawing's folder.
// A stereo pair's eye images are the job's own files, read back to be merged: no input
// to list.
TEST(RayProgram, RelativeDependencyListIsWrittenWhereItWasNamed) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo pair" : "one image");
    ScratchDir dir;
    // The b and the list's name follow -d as a separate word, another spelling of the joined -db
    // form.
    std::vector<std::string> args = {"-B", "-d", "bdeps.txt", "-w", "400", "-h", "300", kExample, "o.rgb"};
    // Goes in after -B, ahead of the file names.
    if (stereo) args.insert(args.begin() + 1, {"-E", "4"});
    const RayRun run = run_ray(dir.path(), args);
    EXPECT_EQ(run.status, 0) << run.output;
    // The entire content is compared, so the drawing must be listed once, even when a stereo pair
    // renders it twice, and the eye images not at all.
    EXPECT_EQ(read_bytes(dir / "deps.txt"), "example.dgn\n");
    for (const std::string& name : entries(ORVANTA_EXAMPLES))
      EXPECT_EQ(name.find(".deps.txt"), std::string::npos) << name;
  }
}

// A dependency list whose lines are lost (a full disk) fails the dependency run, with the
// list named; the image and the marker are still written.
TEST(RayProgram, DependencyListThatCannotBeWrittenFailsTheRun) {
  // A device of Linux on which every write fails for lack of space, which imitates a full disk
  // without filling one.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScratchDir dir;
  ScratchDir temp;
  // A dependency run renders at a hundredth of the size.
  const RayRun run = run_ray(dir.path(), {"-B", "-Z", "-d", "b/dev/full", "-w", "400", "-h", "300",
                                          kExample, dir / "o.rgb"},
                             {{"TEMP", temp.path()}});
  EXPECT_EQ(run.status, 1) << run.output;
  // Searched for as one text, so the line naming the list must be followed directly by the error
  // stage.
  EXPECT_NE(run.output.find("Failed to write /dev/full.\nStage: ERROR\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(read_bytes(temp / "IMDONE.RAY"), "  \n");
}

TEST(RayProgram, StereoPairLeavesNoTemporaryFiles) {
  ScratchDir dir;
  ScratchDir temp;
  const RayRun run = run_ray(dir.path(), {"-E", "4", "-w", "16", "-h", "12", kExample, "pair.rgb"},
                             {{"TEMP", temp.path()}});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_FALSE(read_bytes(dir / "pair.rgb").empty());
  // The two eye images are made as temporary files; after the merge neither may remain in TEMP,
  // nor beside the result.
  EXPECT_TRUE(entries(temp.path()).empty());
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"pair.rgb"});
}

// A square whose material is drawn with a pen, seen from above, beside its material and
// assignment files.
std::string pen_coded_design(const std::string& dir) {
  // Level 5 and colour 3 are what ties the square to its material: the assignment file below gives
  // the pair "5 3" to the material toned.
  dgnwrite::Symb toned;
  toned.level = 5;
  toned.color = 3;
  const std::string path = dir + "/toned.dgn";
  // The first corner is repeated as the fifth point to close the square's outline.
  EXPECT_TRUE(dgnwrite::save_design(
      path, {dgnwrite::shape(toned, {{-60000, -40000, 0}, {30000, -40000, 0}, {30000, 40000, 0},
                                     {-60000, 40000, 0}, {-60000, -40000, 0}})}));
  // The eye stands 100000 above the origin and looks straight down on the square, which lies in
  // the plane z = 0. The pixel limits 0 to 59 and 0 to 39 keep the image small, so no test using
  // it needs -w and -h.
  write_bytes(dir + "/toned.kxa",
              "Name = $scout\nFrame = 0\nRefPoint = 0 0 0\nEyePoint = 0 0 100000\n"
              "TargetPoint = 0 0 0\nUpVector = 0 1 0\nTiltVector = 0 0 0\n"
              "EPtoScreenDis = 40\nSunVector = 0 0 1\nX_min = 0\nY_min = 0\nX_max = 59\n"
              "Y_max = 39\nAspect = 1\nPerspFlag = 1\nAmbient = 0.25\nBrightness = 1\nFog = 0\n"
              "FixTarget = 0\nBasePoint = 0 0 0\nBaseXVector = 1 0 0\nBaseYVector = 0 0 1\n"
              "EndViewData\n");
  // Switching pentone_color on is what makes the material a pen-drawn one and gives -P something
  // to record.
  write_bytes(dir + "/stones.pal",
              "QZ_PL--0\n\nmaterial toned\n pentone_color on\n color 1 0 0\nend\n\n");
  // Found beside the drawing by its shared name, toned; it in turn names the palette, so renaming
  // one of these files breaks the chain.
  write_bytes(dir + "/toned.mat", "QZ_AS--0\n\npalette stones.pal\n\nassign\ntoned\n 5 3\nend\n");
  return path;
}

// -P with -E: the eye images are temporary, so the pen-coded file is the left eye's, beside
// the merged image and naming it (with the default extension where the name has none), and
// nothing is left in the temporary directory. An eye angle of 0 puts the left eye on the
// camera, so its records are those of a single image.
TEST(RayProgram, StereoPairWritesOnePenCodedFileBesideTheMergedImage) {
  ScratchDir design;
  ScratchDir dir;
  ScratchDir temp;
  const std::string drawing = pen_coded_design(design.path());
  const std::vector<std::pair<std::string, std::string>> env = {{"TEMP", temp.path()}};
  // The reference run: one image without stereo, whose records the pairs with an eye angle of 0
  // must reproduce exactly.
  const RayRun single = run_ray(dir.path(), {"-B", "-P", drawing, dir / "single.tif"}, env);
  ASSERT_EQ(single.status, 0) << single.output;
  std::string named;
  // Returns the records and stores in named the image the file says it belongs to, so the two can
  // be checked apart.
  const std::vector<uint8_t> expected = read_glim_records(dir / "single.glim", &named);
  EXPECT_EQ(named, dir / "single.tif");
  const GlimRecords records = parse_glim_records(expected);
  ASSERT_TRUE(records.whole && records.ended);
  // Guards the comparison below: two empty sets of records would be equal and prove nothing.
  ASSERT_FALSE(records.lines.empty());
  // Cleared away so that the listings in the loop count only the files of the run just made.
  std::filesystem::remove(dir / "single.tif");
  std::filesystem::remove(dir / "single.glim");

  for (const char* angle : {"0", "2"})
    for (const char* given : {"pair.tif", "pair"}) {
      SCOPED_TRACE(std::string(given) + " -E " + angle);
      const RayRun run =
          run_ray(dir.path(), {"-B", "-P", "-E", angle, drawing, dir / given}, env);
      ASSERT_EQ(run.status, 0) << run.output;
      // The merged image and the one pen-coded file beside it, which names the image.
      const std::vector<std::string> files = entries(dir.path());
      // An ASSERT, because the next lines index the list. They also rely on the names coming in
      // sorted order, with pair.glim before the image.
      ASSERT_EQ(files.size(), 2u);
      ASSERT_EQ(files[0], "pair.glim");
      const std::string image = dir / files[1];
      // When the name was given without an extension, the default one is added; the test requires
      // just that there is one, not which.
      if (std::string(given) == "pair.tif") EXPECT_EQ(files[1], "pair.tif");
      else EXPECT_EQ(files[1].rfind("pair.", 0), 0u) << files[1];
      const std::vector<uint8_t> got = read_glim_records(dir / "pair.glim", &named);
      EXPECT_EQ(named, image);
      // At angle 2 the left eye has moved off the camera, so its records may differ from the
      // reference; it is enough that they run to their end mark.
      if (std::string(angle) == "0") EXPECT_EQ(got, expected);
      else EXPECT_TRUE(parse_glim_records(got).ended);
      EXPECT_EQ(entries(temp.path()), std::vector<std::string>{});
      // The design folder must still hold just its four input files.
      EXPECT_EQ(entries(design.path()),
                (std::vector<std::string>{"stones.pal", "toned.dgn", "toned.kxa", "toned.mat"}));
      std::filesystem::remove(dir / "pair.glim");
      std::filesystem::remove(image);
    }
}

// Covers both ends of a render: an output directory that does not exist, and a drawing that does
// not exist.
TEST(RayProgram, FailingRenderExitsNonZero) {
  ScratchDir dir;
  const RayRun run =
      run_ray(dir.path(), {"-w", "16", "-h", "12", kExample, dir / "no/such/dir/o.rgb"});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("ERROR"), std::string::npos) << run.output;
  const RayRun missing = run_ray(dir.path(), {dir / "missing.dgn", "o.rgb"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("ERROR"), std::string::npos) << missing.output;
}

// A design file with one line and, beside it, a view file with the scout view and two
// key frames of an animation (1 and 3 unless given).
std::string animated_design(const std::string& dir, int first_key = 1, int last_key = 3) {
  const std::string path = dir + "/plant.dgn";
  dgnwrite::Symb symbology;
  EXPECT_TRUE(dgnwrite::save_design(path, {dgnwrite::line(symbology, {0, 0, 0}, {1000, 1000, 0})},
                                    dgnwrite::Header()));
  // The key views keep the names k1 and k3 whatever frames are given; with keys 3 and 5 the view
  // k3 stands at frame 5. The eye moves from x = 0 to x = 4 between them.
  write_bytes(dir + "/plant.kxa",
              kxa_view_block("$scout") +
                  kxa_view_block("k1", {{"Frame", std::to_string(first_key)}, {"EyePoint", "0 -10 0"}}) +
                  kxa_view_block("k3", {{"Frame", std::to_string(last_key)}, {"EyePoint", "4 -10 0"}}) +
                  "EndViewData\n");
  return path;
}

// Frames run from the start (held to the key frames) to the end of the range or of the
// keys. A range with no key frame in it is refused before anything is rendered: a start
// past the last key must not begin again at the first, nor one before the first key jump
// to the last.
TEST(RayProgram, AnimationFramesAreNamedFromTheBaseName) {
  // One -M run: the two key frames, the range as typed, and the exit status, files and closing
  // message expected from it.
  struct Case {
    int first_key, last_key;
    const char* range;
    int status;
    std::vector<std::string> files;
    const char* said;
  } cases[] = {
      {1, 3, "1,3,./an/walk.tif", 0,
       {"wal00001.tif", "wal00002.tif", "wal00003.tif"},
       "terminate on next view status=0\n"},
      {1, 3, "1,2,./an/walk.tif", 0, {"wal00001.tif", "wal00002.tif"},
       "terminate frame 3 > endframe 2\n"},
      {3, 5, "1,9,./an/walk.tif", 0,
       {"wal00003.tif", "wal00004.tif", "wal00005.tif"},
       "terminate on next view status=0\n"},
      {1, 3, "5,9,./an/walk.tif", 1, {}, "Starting frame 5 not found.\n"},
      {3, 5, "1,2,./an/walk.tif", 1, {}, "Starting frame 1 not found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    ScratchDir design;
    ScratchDir dir;
    const std::string drawing = animated_design(design.path(), c.first_key, c.last_key);
    // The folder is made beforehand, since the program does not create missing output folders.
    std::filesystem::create_directory(dir / "an");
    const RayRun run = run_ray(dir.path(), {"-w", "8", "-h", "6", "-M", c.range, drawing});
    ASSERT_EQ(run.status, c.status) << run.output;
    // The full list is compared, so a surplus frame fails as well. With keys 3 and 5 the range 1,9
    // gives frames 3, 4 and 5: the start is raised to the first key and the end stops at the last.
    EXPECT_EQ(entries(dir / "an"), c.files);
    for (const std::string& file : c.files)
      EXPECT_NE(run.output.find("generating " + dir.path() + "/./an/" + file + "\n"),
                std::string::npos)
          << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    // A refused range must be noticed before the first image is announced, not after a frame has
    // been rendered.
    if (c.status != 0) {
      EXPECT_EQ(run.output.find("generating"), std::string::npos) << run.output;
      EXPECT_NE(run.output.find("ERROR"), std::string::npos) << run.output;
    }
    // Frames named relative to the start directory must not land beside the drawing.
    EXPECT_EQ(entries(design.path()), (std::vector<std::string>{"plant.dgn", "plant.kxa"}));
  }
}

TEST(RayProgram, MissingViewEndsTheJobWithAnError) {
  ScratchDir design;
  ScratchDir dir;
  const std::string drawing = animated_design(design.path());
  const RayRun run = run_ray(dir.path(), {"-V", "nosuch", drawing, "o.rgb"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Could not locate view nosuch.\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ERROR"), std::string::npos) << run.output;
  // The view is looked up before the output is opened, so no image, not even an empty one, may
  // appear.
  EXPECT_TRUE(entries(dir.path()).empty());
}

// A DXF drawing whose active viewport entry holds no values has no view to render.
TEST(RayProgram, DrawingWithoutAViewEndsTheJobWithAnError) {
  ScratchDir dir;
  // The viewport entry has its name and no values after it. The drawing does contain a line, so
  // the failure comes from the missing view and not from an empty drawing.
  write_bytes(dir / "plan.dxf",
              "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nVPORT\n70\n1\n0\nVPORT\n2\n*ACTIVE\n"
              "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n"
              "30\n0\n11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n");
  const RayRun run = run_ray(dir.path(), {"-B", dir / "plan.dxf", dir / "o.tif"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("Could not locate scout view.\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ERROR"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "o.tif"));
}

// The example's flat objects: the frame (a complex shape with a hole) covers its border
// and shows the background through its hole; the cube's shapes cover their faces.
TEST(RayProgram, ExampleFrameShowsTheBackgroundThroughItsHole) {
  ScratchDir dir;
  const RayRun run = run_ray(
      dir.path(), {"-B", "-w", "296", "-h", "221", "-o", "tiff,uncompressed", kExample, dir / "o.tif"});
  ASSERT_EQ(run.status, 0) << run.output;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(read_rgb_rows(dir / "o.tif", &width, &height,
                            [&](int, const auto& r, const auto& g, const auto& b) {
                              for (size_t x = 0; x < r.size(); ++x)
                                pixels.push_back(uint32_t(r[x]) << 16 | g[x] << 8 | b[x]);
                            }));
  // Must hold before the pixels are looked up, as the index is computed from the width.
  ASSERT_EQ(width, 296);
  // Pixels are stored row after row: (230, 62) in an image 296 wide is entry 62 * 296 + 230 =
  // 18582. The positions below fit this image size and have to be found again if -w or -h changes.
  const auto at = [&](int x, int y) { return pixels[size_t(y) * width + x]; };
  // A point near the corner, outside all the objects, serves as the reference, so the test does
  // not depend on the actual background colour.
  const uint32_t background = at(10, 10);
  EXPECT_EQ(at(230, 62), background) << "the hole";
  // Four points around the hole, two on either side in x and two in y, must all hit the frame.
  for (auto [x, y] : {std::pair{197, 62}, {262, 62}, {230, 40}, {230, 88}})
    EXPECT_NE(at(x, y), background) << "the frame at " << x << "," << y;
  EXPECT_NE(at(110, 80), background) << "the cube";
}

// A bump map scaled by no number ("nan", "inf") once bent the normals into no number, and
// the square's reflected rays went nowhere for ever; the palette now takes neither (the
// default scale stays), and a render of such a material ends. (Rays that go nowhere end
// their walk: Grid.RaysThatGoNowhereEndTheirWalk.)
TEST(RayProgram, ReflectionsOfBumpsScaledByNoNumberEnd) {
  for (const char* scale : {"nan", "inf"}) {
    SCOPED_TRACE(scale);
    ScratchDir design;
    ScratchDir dir;
    const std::string drawing = pen_coded_design(design.path());
    // Replaces the palette written by pen_coded_design with a reflecting, bump-mapped material of
    // the same name, so the assignment file still leads to it.
    write_bytes(design / "stones.pal", std::string("QZ_PL--0\n\nmaterial toned\n color 1 0 0\n"
                                                   " reflect 0.5\n bump_map ") +
                                           ORVANTA_EXAMPLES + "/sample.ppm\n bump_map_scale " +
                                           scale + "\nend\n\n");
    const std::string log = dir / "said.txt";
    const pid_t pid = start_ray(dir.path(), log,
                                {"-B", "-w", "24", "-h", "16", "-o", "tiff,uncompressed", drawing,
                                 dir / "o.tif"},
                                {});
    ASSERT_GT(pid, 0);
    // Polls with a deadline instead of calling run_ray, which would block for ever on a render
    // that does not end.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int status = 0;
    pid_t ended = 0;
    // waitpid gives 0 while the program runs and its process id once it has ended, storing the
    // status at the same time; no further wait is needed after a normal end.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
      // Stops the runaway render and collects it before FAIL leaves the test, so that no busy
      // process stays behind.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      FAIL() << "the render did not end: " << read_bytes(log);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(log);
    EXPECT_FALSE(read_bytes(dir / "o.tif").empty()) << read_bytes(log);
  }
}

}  // namespace
