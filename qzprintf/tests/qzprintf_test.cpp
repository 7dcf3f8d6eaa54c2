// Where qz_printf delivers a message for each combination of log file, hook and level;
// the log file as a reader sees it while the program runs; long messages; messages from
// several threads at once.

#include "qzprintf/qzprintf.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/scratch.h"

namespace {

struct UiCall {
  int level;
  std::string text;
};

// Guards the two call lists, since the sinks may be called from any thread that prints. The tests
// read the lists without it, which holds only because every worker has been joined by then.
std::mutex sink_mutex;
std::vector<UiCall> ui_calls;
std::vector<std::string> hook_calls;
std::string hook_stream;  // the concurrent test's hook appends here character by character

// The result 17 can't be mistaken for one from qz_printf_ui (41 to 43 for levels 1 to 3) or for
// the 0 of an undelivered message, so a test can tell whose result qz_printf passed on.
int recording_hook(const char* text) {
  std::lock_guard<std::mutex> hold(sink_mutex);
  hook_calls.push_back(text);
  return 17;
}

// Deliberately slow and unguarded: only the printer's own lock keeps two messages apart.
int streaming_hook(const char* text) {
  for (const char* p = text; *p; ++p) {
    hook_stream.push_back(*p);
    // Gives the other threads a chance to run in the middle of a message. Without the printer's
    // lock their characters would then land inside this line.
    if (*p == 'x') std::this_thread::yield();
  }
  return 0;
}

}  // namespace

// Stands outside the unnamed namespace because the library links to this very function. The level
// is part of the result, so level 2 returns 42 and a wrong level shows in the return value too.
int qz_printf_ui(int level, const char* text) {
  std::lock_guard<std::mutex> hold(sink_mutex);
  ui_calls.push_back({level, text});
  return 40 + level;
}

namespace {

class QzPrintf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.ok());
    // The hook and the log file are process-wide, so each test clears them before it starts as
    // well as after it ends. TearDown runs before the members are destroyed, so the log is closed
    // while scratch still exists.
    reset();
  }
  void TearDown() override { reset(); }

  static void reset() {
    qz_printf_set_batchprint(nullptr);
    qz_printf_close_logfile();
    ui_calls.clear();
    hook_calls.clear();
    hook_stream.clear();
  }

  ScratchDir scratch;
};

// One row of the routing table: what is set up, the level printed, which sinks must get the text
// and what qz_printf must return. That is 17 from the hook, 40 plus the level from the program's
// sink, or 0 when neither is called. A log file never changes the result.
struct RouteCase {
  const char* name;
  bool log;
  bool hook;
  int level;
  bool to_hook;
  bool to_ui;
  int result;
};

class QzPrintfRouting : public QzPrintf, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(QzPrintfRouting, DeliversToTheRightSinks) {
  const RouteCase& c = GetParam();
  const std::string log = scratch / "render.log";
  if (c.log) {
    ASSERT_EQ(qz_printf_open_logfile(log.c_str()), 1);
  }
  if (c.hook) qz_printf_set_batchprint(recording_hook);

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(qz_printf(c.level, "frame %d of %s\n", 3, "hall"), c.result);
  // With no sink set, a message must vanish rather than fall back to the terminal, so both
  // standard streams have to stay empty in every row.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  qz_printf_close_logfile();

  const std::string text = "frame 3 of hall\n";
  if (c.log) {
    EXPECT_EQ(read_bytes(log), text);
  }
  EXPECT_EQ(hook_calls, c.to_hook ? std::vector<std::string>{text} : std::vector<std::string>{});
  // An assertion that stops the test, since the lines below index the first call.
  ASSERT_EQ(ui_calls.size(), c.to_ui ? 1u : 0u);
  if (c.to_ui) {
    EXPECT_EQ(ui_calls[0].level, c.level);
    EXPECT_EQ(ui_calls[0].text, text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, QzPrintfRouting,
    ::testing::Values(RouteCase{"LogOnlyLevel0", true, false, 0, false, false, 0},
                      RouteCase{"LogAndUiLevel2", true, false, 2, false, true, 42},
                      RouteCase{"HookLevel0", false, true, 0, true, false, 17},
                      RouteCase{"HookTakesErrorsToo", false, true, 1, true, false, 17},
                      RouteCase{"UiLevel1", false, false, 1, false, true, 41},
                      RouteCase{"UiLevel3", false, false, 3, false, true, 43},
                      RouteCase{"NothingSetLevel0GoesNowhere", false, false, 0, false, false, 0},
                      RouteCase{"NegativeLevelGoesNowhere", false, false, -1, false, false, 0},
                      RouteCase{"LogAndHook", true, true, 2, true, false, 17}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(QzPrintf, LogFileHoldsEachMessageAsSoonAsItIsPrinted) {
  const std::string log = scratch / "render.log";
  // Old content makes the empty read after opening prove that the file was truncated, not merely
  // created.
  write_bytes(log, "an older run's log\n");
  ASSERT_EQ(qz_printf_open_logfile(log.c_str()), 1);
  EXPECT_EQ(read_bytes(log), "");

  qz_printf(0, "Scanline %d\n", 1);
  EXPECT_EQ(read_bytes(log), "Scanline 1\n");
  qz_printf(2, "Scanline %d\n", 2);
  EXPECT_EQ(read_bytes(log), "Scanline 1\nScanline 2\n");
  // The log is still open here. A file written beside its target and renamed on close would show
  // up as a second or differently named entry.
  EXPECT_EQ(entries(scratch.path()), std::vector<std::string>{"render.log"});

  qz_printf_close_logfile();
  qz_printf(0, "after close\n");
  EXPECT_EQ(read_bytes(log), "Scanline 1\nScanline 2\n");
}

TEST_F(QzPrintf, LogFileThatCannotOpenLeavesNone) {
  const std::string log = scratch / "render.log";
  ASSERT_EQ(qz_printf_open_logfile(log.c_str()), 1);
  // A failed open still closes the log opened before it, which is why the message printed below
  // must not reach render.log.
  EXPECT_EQ(qz_printf_open_logfile((scratch / "missing/dir.log").c_str()), 0);
  EXPECT_EQ(qz_printf_open_logfile(nullptr), 0);
  EXPECT_EQ(qz_printf_open_logfile(""), 0);
  qz_printf(0, "to nobody\n");
  EXPECT_EQ(read_bytes(log), "");
}

TEST_F(QzPrintf, LongMessageIsCutAt1023Characters) {
  qz_printf_set_batchprint(recording_hook);
  const std::string log = scratch / "render.log";
  ASSERT_EQ(qz_printf_open_logfile(log.c_str()), 1);
  const std::string name(2000, 'n');
  qz_printf(2, "Cannot open %s\n", name.c_str());
  // "Cannot open " takes 12 characters, so 1011 of the 2000 n's fit and the closing newline is
  // lost. The hook and the log must get the same cut text.
  const std::string expected = ("Cannot open " + name).substr(0, 1023);
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(hook_calls[0], expected);
  EXPECT_EQ(read_bytes(log), expected);
}

TEST_F(QzPrintf, MessagesFromSeveralThreadsComeOutWhole) {
  const std::string log = scratch / "render.log";
  ASSERT_EQ(qz_printf_open_logfile(log.c_str()), 1);
  qz_printf_set_batchprint(streaming_hook);
  constexpr int threads = 8;
  constexpr int messages = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t] {
      // The threads write the letters a to h, so the only x in a message is the one in its middle,
      // where streaming_hook yields. Each line is 60 + 3 + 60 = 123 characters and names its
      // writer by its first letter.
      const std::string body(60, char('a' + t));
      for (int m = 0; m < messages; ++m) qz_printf(0, "%s x %s\n", body.c_str(), body.c_str());
    });
  }
  // hook_stream has no lock of its own, so it may be read only after all the writers have ended.
  for (auto& w : workers) w.join();
  qz_printf_close_logfile();

  for (const std::string& out : {read_bytes(log), hook_stream}) {
    std::vector<int> seen(threads, 0);
    size_t start = 0;
    while (start < out.size()) {
      size_t end = out.find('\n', start);
      ASSERT_NE(end, std::string::npos);
      const std::string line = out.substr(start, end - start);
      // An empty line gets a body of question marks, so it fails the comparison below and line[0]
      // is never used as a writer.
      const std::string body(60, line.empty() ? '?' : line[0]);
      ASSERT_EQ(line, body + " x " + body);
      const int writer = line[0] - 'a';
      ASSERT_TRUE(writer >= 0 && writer < threads) << line;
      ++seen[writer];
      start = end + 1;
    }
    // Every thread must account for exactly 200 lines, so a lost or doubled message fails even
    // when all lines are whole.
    EXPECT_EQ(seen, std::vector<int>(threads, messages));
  }
}

TEST_F(QzPrintf, HeldMessagesComeOutOnReleaseInTheirOrderAndLevels) {
  std::string held;
  std::thread worker([&held] {
    // The store is set for this thread alone; the main thread's message below is delivered at
    // once. The store must outlive the holding, hence the null before the thread ends.
    qz_printf_hold(&held);
    EXPECT_EQ(qz_printf(2, "element %d corrupt\n", 7), 0);
    // An empty message is kept as two bytes, its level and a NUL. Release has to step over exactly
    // those two to find the next message.
    qz_printf(0, "%s", "");
    qz_printf(1, "element %d cut\n", 9);
    qz_printf_hold(nullptr);
  });
  worker.join();
  qz_printf(2, "printed while the other thread held its own\n");
  ASSERT_EQ(ui_calls.size(), 1u);

  qz_printf_release(held);
  // One call from the main thread plus two released ones. The empty message has level 0 and,
  // without a hook, reaches no sink.
  ASSERT_EQ(ui_calls.size(), 3u);
  EXPECT_EQ(ui_calls[1].level, 2);
  EXPECT_EQ(ui_calls[1].text, "element 7 corrupt\n");
  EXPECT_EQ(ui_calls[2].level, 1);
  EXPECT_EQ(ui_calls[2].text, "element 9 cut\n");

  // the level 0 message goes where level 0 goes: to a hook, not to the program's sink
  qz_printf_set_batchprint(recording_hook);
  // Releasing only reads the store, so the same three messages can be delivered a second time, now
  // all to the hook.
  qz_printf_release(held);
  EXPECT_EQ(hook_calls, (std::vector<std::string>{"element 7 corrupt\n", "", "element 9 cut\n"}));
}

}  // namespace
