// Help requests: one line each on standard error, kept for tests; F1 through an
// accelerator to a command that asks for the contents; with a presenter the help file's
// page goes to xdg-open as its only argument, headless nothing is started.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/dialog.h"
#include "platform/win/help.h"
#include "platform/win/tests/harness.h"
#include "platform/win/tests/stub_program.h"

namespace {

using namespace wintest;

constexpr UINT kHelpIndex = 3050;  // the viewer's "&Index\tF1"

// Passed to plat_dialog_set_presenter so that WinHelp no longer counts as headless and may start
// the viewer.
bool a_presenter() { return true; }

// gtest builds a new fixture for each test, so viewer_ exists before SetUp runs and asks it for
// its directory.
class Help : public WinTest {
 protected:
  // The base goes first; the request list is then emptied because the tests count its entries from
  // zero.
  void SetUp() override {
    WinTest::SetUp();
    plat_help_clear();
    // Only the name is needed: no test creates the .hlp itself, just the .html page beside it with
    // the same stem.
    help_file_ = viewer_.dir() + "/slides.hlp";
  }
  // Undoes this fixture's own changes before the base cleans up. Removing a page that a test never
  // made just fails, and the result is ignored.
  void TearDown() override {
    plat_dialog_set_presenter(nullptr);
    std::remove((viewer_.dir() + "/slides.html").c_str());
    std::remove((viewer_.dir() + "/ORVANT.HTML").c_str());
    plat_help_clear();
    WinTest::TearDown();
  }
  // The temporary stream is closed at the end of the statement, so the page is complete on disk
  // before the next WinHelp call looks for it.
  void make_page(const std::string& name) {
    std::ofstream(viewer_.dir() + "/" + name) << "<p>help</p>\n";
  }
  StubProgram viewer_{"xdg-open"};
  std::string help_file_;
};

TEST_F(Help, EachRequestIsOneLine) {
  struct Case {
    UINT command;
    // A plain number or a string's address, depending on the command. For HELP_KEY, 0 is therefore
    // a null pointer and not the number zero.
    uintptr_t data;
    BOOL result;
    const char* line;
  };
  const char* key = "linkcast Workflow (NT)";
  const char* empty = "";
  // A line break inside a key has to come out escaped, as \x0A, or one request would take up two
  // lines.
  const char* broken = "two\nlines";
  // The last two cases are refused with 0 and yet are printed and recorded like the rest; a
  // command without a name shows as its hexadecimal number.
  const Case cases[] = {
      {HELP_CONTENTS, 0, 1, "WinHelp: /h/r.hlp HELP_CONTENTS 0"},
      {HELP_CONTEXT, 5001, 1, "WinHelp: /h/r.hlp HELP_CONTEXT 5001"},
      {HELP_KEY, reinterpret_cast<uintptr_t>(key), 1,
       "WinHelp: /h/r.hlp HELP_KEY \"linkcast Workflow (NT)\""},
      {HELP_PARTIALKEY, reinterpret_cast<uintptr_t>(empty), 1,
       "WinHelp: /h/r.hlp HELP_PARTIALKEY \"\""},
      {HELP_KEY, reinterpret_cast<uintptr_t>(broken), 1,
       "WinHelp: /h/r.hlp HELP_KEY \"two\\x0Alines\""},
      {HELP_QUIT, 0, 1, "WinHelp: /h/r.hlp HELP_QUIT 0"},
      {HELP_KEY, 0, 0, "WinHelp: /h/r.hlp HELP_KEY (null)"},
      {0x0009, 7, 0, "WinHelp: /h/r.hlp 0x0009 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Emptied for each case, so that got[0] below is this case's request.
    plat_help_clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinHelp(nullptr, "/h/r.hlp", c.command, c.data), c.result);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.line) + "\n");
    const auto got = plat_help_requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].line, c.line);
    EXPECT_EQ(got[0].command, c.command);
    EXPECT_EQ(got[0].page, "");  // headless: nothing opens
  }
  // The list is cleared at the head of the loop, so it still holds the last case, the one with
  // command 0x0009.
  EXPECT_EQ(plat_help_requests()[0].file, "/h/r.hlp");
  ::testing::internal::CaptureStderr();
  // Without a file name asking for the contents fails, while HELP_QUIT succeeds because it needs
  // no file.
  EXPECT_FALSE(WinHelp(nullptr, nullptr, HELP_CONTENTS, 0));
  EXPECT_TRUE(WinHelp(nullptr, nullptr, HELP_QUIT, 0));
  ::testing::internal::GetCapturedStderr();
}

// As the picture viewer does it: F1 is an accelerator of the help index command, whose
// handler asks for the contents of the program's help file.
TEST_F(Help, F1ThroughTheAcceleratorAsksForTheContents) {
  HWND main = top(0, 0, 300, 200);
  ShowWindow(main, SW_SHOWNORMAL);
  // FVIRTKEY matches the key itself and not a character, which F1 does not make.
  const ACCEL table[] = {{FVIRTKEY, VK_F1, static_cast<WORD>(kHelpIndex)}};
  HACCEL accel = CreateAcceleratorTable(table, 1);
  std::vector<WPARAM> commands;
  // The lambda refers to locals of this body. TearDown clears the handler before it destroys the
  // windows, so no later message reaches them.
  handler() = [&](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_COMMAND) return false;
    commands.push_back(wp);
    if (LOWORD(wp) == kHelpIndex) WinHelp(h, help_file_.c_str(), HELP_CONTENTS, 0);
    *r = 0;
    return true;
  };
  // Takes the messages left from showing the window, so that the captured run starts with the key
  // alone.
  pump();
  // The page exists here, so an empty page field below can only come from the lack of a presenter.
  make_page("slides.html");
  ::testing::internal::CaptureStderr();
  plat_inject_key(VK_F1, true);
  plat_inject_key(VK_F1, false);
  pump(accel, main);
  const std::string err = ::testing::internal::GetCapturedStderr();
  DestroyAcceleratorTable(accel);
  // The high word 1 marks a command that came from an accelerator: 65536 + 3050 = 68586. One entry
  // shows that the release of F1 sends no second command.
  EXPECT_EQ(commands, (std::vector<WPARAM>{(1u << 16) | kHelpIndex}));
  EXPECT_EQ(err, "WinHelp: " + help_file_ + " HELP_CONTENTS 0\n");
  const auto got = plat_help_requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].command, HELP_CONTENTS);
  EXPECT_EQ(got[0].page, "");
  EXPECT_EQ(viewer_.arguments(200), "");  // no presenter, no viewer
}

TEST_F(Help, WithAPresenterThePageIsTheViewersOnlyArgument) {
  plat_dialog_set_presenter(a_presenter);
  make_page("slides.html");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(WinHelp(nullptr, help_file_.c_str(), HELP_CONTEXT, 5001));
  ::testing::internal::GetCapturedStderr();
  const std::string page = plat_full_path(viewer_.dir() + "/slides.html");
  // The stub reports the argument count on the first line and then the argument, so the context
  // number 5001 is not handed on.
  EXPECT_EQ(viewer_.arguments(), "1\n" + page + "\n");
  ASSERT_EQ(plat_help_requests().size(), 1u);
  EXPECT_EQ(plat_help_requests()[0].page, page);
}

// A help file named the Windows way finds its page in any letter case.
TEST_F(Help, ThePageIsFoundByThePathRules) {
  plat_dialog_set_presenter(a_presenter);
  make_page("ORVANT.HTML");
  // Differs from the page on disk in both ways at once: a backslash as separator, and small
  // letters where the file is ORVANT.HTML.
  const std::string file = viewer_.dir() + "\\orvant.hlp";
  const char* key = "linkcast Workflow (NT)";
  ::testing::internal::CaptureStderr();
  // A key request opens the same page as a contents request; the key text does not reach the
  // viewer.
  EXPECT_TRUE(WinHelp(nullptr, file.c_str(), HELP_KEY, reinterpret_cast<uintptr_t>(key)));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(viewer_.arguments(), "1\n" + plat_full_path(viewer_.dir() + "/ORVANT.HTML") + "\n");
}

TEST_F(Help, NothingOpensWithoutAPageOrOnQuit) {
  plat_dialog_set_presenter(a_presenter);
  ::testing::internal::CaptureStderr();
  // Has to come before make_page, since it checks a request whose page is absent.
  EXPECT_TRUE(WinHelp(nullptr, help_file_.c_str(), HELP_CONTENTS, 0));  // no page
  make_page("slides.html");
  EXPECT_TRUE(WinHelp(nullptr, help_file_.c_str(), HELP_QUIT, 0));
  // No viewer on PATH: the page stays closed.
  const std::string path = plat_getenv("PATH");
  // Changes the environment of the whole process. The check that follows is an EXPECT, which goes
  // on after a failure, so PATH is put back either way.
  plat_putenv(("PATH=" + viewer_.dir() + "/nothing-here").c_str());
  EXPECT_TRUE(WinHelp(nullptr, help_file_.c_str(), HELP_CONTENTS, 0));
  plat_putenv(("PATH=" + path).c_str());
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(viewer_.arguments(300), "");
  // Requests that open nothing are still recorded, each with an empty page.
  ASSERT_EQ(plat_help_requests().size(), 3u);
  for (const PLAT_HELP_REQUEST& r : plat_help_requests()) EXPECT_EQ(r.page, "");
}

}  // namespace
