// The spooler's readers and log without a window: queue lists taken two words at a time
// (a word too long, a lone last word), the names read from response files, the log's
// name beside the list, its job line, and the tail the log view shows against a model
// of the steps written in Python.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tests/scratch.h"
#include "platform/win/clock.h"
#include "spooler/queue.h"

namespace {

struct Memory {
  explicit Memory(const std::string& bytes) : data(bytes) {
    file = fmemopen(data.empty() ? nullptr : data.data(), data.size(), "rb");
    if (!file) file = std::fopen("/dev/null", "rb");
  }
  ~Memory() { std::fclose(file); }
  std::string data;
  FILE* file;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(QueueList, PairsOfWordsInOrderWithRefusedPairsKeptInPlace) {
  using namespace std::string_literals;
  const std::string long_word(spooler::kMaxWord + 1, 'p');
  struct Case {
    const char* name;
    std::string text;
    std::vector<spooler::QueueEntry> expected;
  };
  const std::vector<Case> cases = {
      {"three lines",
       "C:\\orvant\\ray.exe @C:\\orvant\\orvant\\qzx1.cmd\r\n/b/scanshade @/o/qzx2.cmd\r\n"
       "/b/ray\t@q3.cmd\r\n",
       {{"C:\\orvant\\ray.exe", "@C:\\orvant\\orvant\\qzx1.cmd", false},
        {"/b/scanshade", "@/o/qzx2.cmd", false},
        {"/b/ray", "@q3.cmd", false}}},
      {"line ends are not looked at", "a\n@b c @d", {{"a", "@b", false}, {"c", "@d", false}}},
      {"a word too long stays one word", long_word + " @x /b/ray @y",
       {{long_word.substr(0, spooler::kMaxWord), "@x", true}, {"/b/ray", "@y", false}}},
      {"a lone last word", "/b/ray @x /b/ray", {{"/b/ray", "@x", false}, {"/b/ray", "", true}}},
      // A path holding a NUL byte would be started, or read, cut at it: another file.
      {"a NUL byte in a word", "/b/ray\0.old @x /b/ray @y\0z /b/ray @w"s,
       {{"/b/ray\0.old"s, "@x", true}, {"/b/ray", "@y\0z"s, true}, {"/b/ray", "@w", false}}},
      {"empty", "", {}},
      {"only blanks", " \r\n\t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Memory m(c.text);
    const std::vector<spooler::QueueEntry> got = spooler::read_queue_list(m.file);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].program, c.expected[i].program);
      EXPECT_EQ(got[i].argument, c.expected[i].argument);
      EXPECT_EQ(got[i].refused, c.expected[i].refused);
    }
  }
}

TEST(ResponseFile, TheLastTwoItemsAreModelAndImage) {
  struct Case {
    const char* text;
    const char* model;
    const char* image;
  };
  const Case cases[] = {
      {"-a\r\n-o\r\nrgb,compressed\r\nC:\\d\\house.dgn\r\nC:\\i\\house.rgb\r\n",
       "C:\\d\\house.dgn", "C:\\i\\house.rgb"},
      {"house.dgn\n-M\n1,10,frame\n", "house.dgn", "frame00001"},
      {"house.dgn\n-M 123,200,frame\n", "house.dgn", "frame00123"},
      {"-M 1,10,frame\n-a\nhouse.dgn\n", "-a", "house.dgn"},
      {"-M 1,10,frame\nhouse.dgn\n", "frame00001", "house.dgn"},
      {"house.dgn", "", "house.dgn"},
      {"", "", ""},
      // A value that is not "first,last,base" leaves the option an item of its own.
      {"a.dgn -M 1,x,frame", "-M", "1,x,frame"},
      {"a.dgn -M 99999999999,1,f", "-M", "99999999999,1,f"},
      {"a.dgn -M 1,2,", "-M", "1,2,"},
      {"a.dgn -M", "a.dgn", "-M"},
      {"a.dgn -M -3,2,neg", "a.dgn", "neg-0003"},
      {"-m 1,10,frame", "-m", "1,10,frame"},  // the option's letter case counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Memory m(c.text);
    const spooler::ResponseNames names = spooler::read_response_names(m.file);
    EXPECT_EQ(names.model, c.model);
    EXPECT_EQ(names.image, c.image);
  }
}

TEST(ResponseFile, AFileThatCannotBeReadLeavesTheNamesAbsent) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::ofstream(dir / "q.cmd") << "m.dgn i.rgb\n";
  // Opening a pipe for reading would wait for a writer that never comes.
  ASSERT_EQ(mkfifo((dir / "pipe.cmd").c_str(), 0600), 0);
  spooler::ResponseNames names;
  EXPECT_TRUE(spooler::read_response_file("@" + (dir / "q.cmd"), &names));
  EXPECT_EQ(names.image, "i.rgb");
  for (const std::string& argument : {"@" + (dir / "missing.cmd"), std::string("@"),
                                      std::string(""), dir / "q.cmd", "@" + (dir / "pipe.cmd"),
                                      "@" + dir.path(), "@" + (dir / "q.cmd") + '\0' + "x"}) {
    SCOPED_TRACE(argument);
    EXPECT_FALSE(spooler::read_response_file(argument, &names));
    EXPECT_EQ(names.model, "");
    EXPECT_EQ(names.image, "");
  }
}

TEST(Log, ItsNameLiesBesideTheListAndNeverIsTheList) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string cwd = plat_getcwd();
  ASSERT_TRUE(plat_chdir(dir.path()));
  struct Case {
    const char* list;
    std::string log;
  };
  const std::string here = plat_getcwd() + "/";
  const Case cases[] = {
      {"qzxque.bat", here + "qzxque.txt"},
      {"my.set/jobs", here + "my.set/jobs.txt"},
      {"my.set\\jobs", here + "my.set\\jobs.txt"},
      {"x.txt", here + "x.txt.txt"},
      {"/abs/q.1.bat", "/abs/q.1.txt"},
      {"jobs", here + "jobs.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(spooler::log_path_for(c.list), c.log) << c.list;

  // The list "jobs" in "my.set" keeps "my.txt" of the directory above untouched, and
  // "x.txt" keeps its jobs.
  ASSERT_EQ(mkdir("my.set", 0700), 0);
  std::ofstream("my.txt") << "keep";
  std::ofstream("x.txt") << "/b/ray @j.cmd\n";
  for (const char* list : {"my.set/jobs", "x.txt"}) spooler::create_log(spooler::log_path_for(list));
  EXPECT_EQ(read_file("my.txt"), "keep");
  EXPECT_EQ(read_file("x.txt"), "/b/ray @j.cmd\n");
  EXPECT_EQ(read_file("x.txt.txt"), std::string(80, '=') + "\r\r\n");
  EXPECT_EQ(read_file("my.set/jobs.txt"), std::string(80, '=') + "\r\r\n");
  ASSERT_TRUE(plat_chdir(cwd));
}

TEST(QueueList, OnlyARegularFileOpensAsAList) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::ofstream(dir / "q.bat") << "/b/ray @j.cmd\n";
  ASSERT_EQ(mkfifo((dir / "pipe.bat").c_str(), 0600), 0);
  FILE* list = spooler::open_queue_list(dir / "q.bat");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(spooler::read_queue_list(list).size(), 1u);
  std::fclose(list);
  for (const std::string& path : {dir / "pipe.bat", dir.path(), std::string("/dev/null")}) {
    EXPECT_EQ(spooler::open_queue_list(path), nullptr) << path;
  }
}

// The log is made anew over an earlier log or an empty file only; what else the path
// names stays as it was.
TEST(Log, ItIsMadeAnewOnlyOverALogOfItsOwn) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string rule = std::string(80, '=') + "\r\r\n";
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "folder.txt").c_str(), 0700), 0);
  const std::string old_log = rule + "q.cmd   m.dgn   i.rgb   ray\r\r\n";
  struct Case {
    const char* name;
    const char* before;  // null: nothing there yet
    spooler::LogStart start;
  };
  const Case cases[] = {
      {"new.txt", nullptr, spooler::LogStart::created},
      {"empty.txt", "", spooler::LogStart::created},
      {"old.txt", old_log.c_str(), spooler::LogStart::created},
      {"notes.txt", "my notes\n", spooler::LogStart::not_ours},
      {"short.txt", "=====\r\r\n", spooler::LogStart::not_ours},
      {"pipe.txt", nullptr, spooler::LogStart::not_ours},
      {"folder.txt", nullptr, spooler::LogStart::not_ours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    if (c.before) std::ofstream(path, std::ios::binary) << c.before;
    EXPECT_EQ(spooler::create_log(path), c.start);
    if (c.start == spooler::LogStart::created) EXPECT_EQ(read_file(path), rule);
    else if (c.before) EXPECT_EQ(read_file(path), c.before);
  }
}

TEST(Log, JobLinesNameTheFilesAfterTheirLastSeparator) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string log = dir / "q.txt";
  struct Case {
    const char* program;
    const char* argument;
    const char* line;
  };
  const Case cases[] = {
      {"C:\\orvant\\ray.exe", "@C:\\orvant\\orvant\\qzx2.cmd", "qzx2.cmd   m.dgn   i.rgb   ray.exe"},
      {"/opt/orvanta/bin/ray", "@/home/u/.config/orvanta/qzx2.cmd", "qzx2.cmd   m.dgn   i.rgb   ray"},
      {"ray", "@qzx2.cmd", "@qzx2.cmd   m.dgn   i.rgb   ray"},
  };
  std::string expected;
  for (const Case& c : cases) {
    spooler::append_log_job(log, c.argument, "m.dgn", "i.rgb", c.program);
    expected += std::string(c.line) + "\r\r\n";
  }
  EXPECT_EQ(read_file(log), expected);
}

// A log of 30,000 characters with the line ends it holds in use (the spooler's CR CR LF,
// the renderers' CR LF, a bare LF), lines short enough not to wrap in the view.
std::string mixed_log() {
  std::string log;
  const char* ends[] = {"\r\r\n", "\r\n", "\n"};
  for (int i = 0; log.size() < 30000; ++i) {
    std::string line = "line " + std::to_string(i) + std::string(size_t(i % 23), '.');
    log += line + ends[i % 3];
  }
  log.resize(30000);
  return log;
}

TEST(Log, TheTailOfALongLogIsWhatTheModelOfItsStepsGives) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string log = dir / "q.txt", expected = dir / "expected.txt";
  {
    std::ofstream out(log, std::ios::binary);
    out << mixed_log();
  }
  const std::string command = "/usr/bin/python3 " SPOOLER_TESTS "/log_tail_model.py " + log + " " +
                              expected + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string tail;
  ASSERT_TRUE(spooler::log_tail(log, &tail));
  const std::string model = read_file(expected);
  EXPECT_EQ(tail.substr(0, 5), "...\r\n");
  EXPECT_LE(tail.size(), spooler::kTailLimit);
  EXPECT_EQ(tail, model);
  // A line longer than a piece, a run of CRs inside a line, and no line end at the end.
  std::ofstream(log, std::ios::binary) << std::string(2500, 'w') << "\r\r\r\na\rb\r\r\nlast";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(spooler::log_tail(log, &tail));
  EXPECT_EQ(tail, read_file(expected));
  EXPECT_EQ(tail, std::string(2500, 'w') + "\r\na\rb\r\nlast");
}

TEST(Processes, AWaitTakesRealTimeOnTheFakeClock) {
  plat_clock_use_fake(0);
  PROCESS_INFORMATION info;
  ASSERT_TRUE(CreateProcess({"/bin/sh", "-c", "sleep 0.3"}, 0, &info));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 100), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  plat_clock_use_real();
}

}  // namespace
