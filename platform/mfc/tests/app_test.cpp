// The application object: start-up from the real argument vector, InitInstance's answer,
// the message loop's idle counts on the fake clock, and the main window's end.

#include <utility>

#include "fixture.h"
#include "platform/mfc/state.h"

namespace {

using mfctest::kStart;

// A main window of the library's own class, recording keys and timers.
class MainWindow : public CWnd {
 public:
  std::vector<std::pair<UINT, DWORD>> seen;  // message, clock
  BOOL make() {
    return CreateEx(0, AfxRegisterWndClass(0), "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                    200, 100, nullptr, nullptr);
  }

 protected:
  LRESULT OnKey(WPARAM, LPARAM) {
    seen.emplace_back(WM_KEYDOWN, GetTickCount());
    return 0;
  }
  void OnTimer(UINT id) {
    seen.emplace_back(WM_TIMER, GetTickCount());
    KillTimer(id);
    Invalidate();  // a paint follows: neither restarts the idle count
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainWindow, CWnd)
  ON_MESSAGE(WM_KEYDOWN, OnKey)
  ON_WM_TIMER()
END_MESSAGE_MAP()

// OnIdle wants more time for counts 0 to 2; the second idle period ends the loop.
class CountingApp : public CWinApp {
 public:
  std::vector<std::pair<LONG, DWORD>> idle;  // count, clock
  BOOL OnIdle(LONG count) override {
    idle.emplace_back(count, GetTickCount());
    if (count == 3 && GetTickCount() != kStart) PostQuitMessage(5);
    return count < 3;
  }
};

class AppTest : public mfctest::MfcTest {
 protected:
  // Starts the application with `main` as its main window.
  static void start_with(CWinApp& app, MainWindow& main) {
    start(app);
    ASSERT_TRUE(main.make());
    app.m_pMainWnd = &main;
  }
};

TEST_F(AppTest, OnIdleCountsUpWhileItWantsMoreThenTheLoopWaitsForTheNextMessage) {
  CountingApp app;
  MainWindow main;
  start_with(app, main);
  main.SetTimer(1, 500);
  plat_schedule_key(kStart + 1000, 'A', true);
  plat_schedule_key(kStart + 1000, 'A', false);

  EXPECT_EQ(app.Run(), 5);
  // Counts 0..3 at the start; the timer and the paint it asks for at 500 ms call nothing;
  // the key at 1000 ms starts the count at 0 again. Between them the loop waited: the
  // clock moved to each event without a call of OnIdle in between.
  const std::vector<std::pair<LONG, DWORD>> expected = {
      {0, kStart},        {1, kStart},        {2, kStart},        {3, kStart},
      {0, kStart + 1000}, {1, kStart + 1000}, {2, kStart + 1000}, {3, kStart + 1000}};
  EXPECT_EQ(app.idle, expected);
  const std::vector<std::pair<UINT, DWORD>> messages = {{WM_TIMER, kStart + 500},
                                                        {WM_KEYDOWN, kStart + 1000}};
  EXPECT_EQ(main.seen, messages);
}

// The video editor's idle pattern: the base with rising counts until it answers FALSE.
class BaseCallingApp : public CWinApp {
 public:
  std::vector<LONG> base_counts;
  int periods = 0;
  BOOL OnIdle(LONG count) override {
    ++periods;
    LONG n = count;
    while (CWinApp::OnIdle(n)) base_counts.push_back(n++);
    base_counts.push_back(n);  // the count the base answered FALSE to
    return FALSE;
  }
};

TEST_F(AppTest, TheBaseOnIdleAnswersFalseSoThatRisingCountsEnd) {
  BaseCallingApp app;
  MainWindow main;
  start_with(app, main);
  plat_schedule_key(kStart + 200, 'B', true);
  // The main window's end quits the loop.
  SetTimer(nullptr, 0, 400, [](HWND, UINT, uintptr_t id, DWORD) {
    KillTimer(nullptr, id);
    AfxGetMainWnd()->DestroyWindow();
  });
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.periods, 2);  // at the start and after the key
  EXPECT_EQ(app.base_counts, (std::vector<LONG>{0, 1, 0, 1}));
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(main.m_hWnd, nullptr);
}

TEST_F(AppTest, IdleTimeFreesTheTemporaryWrappers) {
  CWinApp app;
  start(app);
  HWND plain = keep(CreateWindowEx(0, AfxRegisterWndClass(0), "plain", WS_OVERLAPPED, 0, 0, 50, 50,
                                   nullptr, nullptr, nullptr, nullptr));
  CWnd* wrapper = CWnd::FromHandle(plain);
  EXPECT_EQ(CWnd::FromHandle(plain), wrapper);  // one wrapper per handle meanwhile
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  EXPECT_EQ(mfc::thread_state().windows.temporaries.size(), 1u);
  EXPECT_TRUE(app.OnIdle(0));
  EXPECT_FALSE(app.OnIdle(1));
  EXPECT_TRUE(mfc::thread_state().windows.temporaries.empty());
  EXPECT_FALSE(app.OnIdle(2));
}

TEST_F(AppTest, WrappersOfHandlesThatAreGoneDoNotPileUpWithoutIdleTime) {
  HWND plain = keep(CreateWindowEx(0, AfxRegisterWndClass(0), "plain", WS_OVERLAPPED, 0, 0, 50, 50,
                                   nullptr, nullptr, nullptr, nullptr));
  HDC kept = GetDC(plain);
  CDC* kept_wrapper = CDC::FromHandle(kept);
  // Each DC a window gives has a handle of its own: a thousand wrappers, all but one of
  // handles that are gone.
  for (int i = 0; i < 1000; ++i) {
    HDC dc = GetDC(plain);
    ASSERT_NE(CDC::FromHandle(dc), nullptr);
    ReleaseDC(plain, dc);
  }
  EXPECT_LE(mfc::thread_state().dcs.temporaries.size(), mfc::kTemporariesBeforePruning + 1);
  EXPECT_EQ(CDC::FromHandle(kept), kept_wrapper);  // the live one stays
  ReleaseDC(plain, kept);
}

class StartApp : public CWinApp {
 public:
  int runs = 0;
  BOOL InitInstance() override {
    cmd_line = m_lpCmdLine;
    return FALSE;
  }
  int ExitInstance() override { return 7; }
  int Run() override {
    ++runs;
    return 0;
  }
  std::string cmd_line;
};

TEST_F(AppTest, InitInstanceFalseEndsTheProgramWithExitInstancesAnswer) {
  StartApp app;
  char program[] = "/opt/orvanta/bin/ray", a[] = "two words", b[] = "", c[] = "-L/tmp/q.txt";
  char* argv[] = {program, a, b, c, nullptr};
  EXPECT_EQ(AfxWinMain(4, argv), 7);
  EXPECT_EQ(app.runs, 0);
  // The words after the program's name, joined; the real vector stays the program's.
  EXPECT_EQ(app.cmd_line, "\"two words\" \"\" -L/tmp/q.txt");
  EXPECT_EQ(app.m_argc, 4);
  EXPECT_EQ(app.m_argv, argv);
  EXPECT_STREQ(app.m_pszExeName, "ray");
  EXPECT_EQ(AfxGetApp(), &app);
}

TEST_F(AppTest, TheApplicationIsNamedByStringTitleElseByTheProgram) {
  struct Case {
    const char* module;  // null: the program's own resources
    const char* given;
    const char* name;
  };
  for (const Case& c : {Case{nullptr, nullptr, "Orvanta Class Test"},
                        Case{"other", nullptr, "mfc_tests"}, Case{"other", "Given", "Given"}}) {
    CWinApp app(c.given);
    AfxSetResourceHandle(c.module ? GetModuleHandle(c.module) : nullptr);
    ASSERT_TRUE(AfxWinInit(1, mfctest::test_arguments()));
    EXPECT_STREQ(app.m_pszAppName, c.name) << (c.module ? c.module : "program");
    EXPECT_NE(std::string(app.m_pszHelpFilePath).find(".hlp"), std::string::npos);
  }
}

TEST_F(AppTest, ProgramSettingsAndResources) {
  CWinApp app;
  start(app);
  EXPECT_FALSE(app.Enable3dControls());
  app.LoadStdProfileSettings(4);
  EXPECT_EQ(app.recent_file_count(), 4u);
  app.LoadStdProfileSettings(40);
  EXPECT_EQ(app.recent_file_count(), 16u);
  EXPECT_NE(app.LoadStandardIcon(IDI_QUESTION), nullptr);
  EXPECT_EQ(app.LoadIcon(999), nullptr);
  EXPECT_EQ(app.LoadStandardCursor(IDC_WAIT), LoadCursor(nullptr, IDC_WAIT));
  app.SetDialogBkColor();
  ASSERT_NE(app.dialog_brush(), nullptr);
  EXPECT_EQ(app.dialog_background(), RGB(192, 192, 192));
}

TEST_F(AppTest, WaitCursorsNestAndTheLastEndRestoresTheCursor) {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), wait = LoadCursor(nullptr, IDC_WAIT);
  SetCursor(arrow);
  {
    CWaitCursor outer;
    EXPECT_EQ(GetCursor(), wait);
    {
      CWaitCursor inner;
      SetCursor(arrow);  // a message box put the arrow back
      inner.Restore();
      EXPECT_EQ(GetCursor(), wait);
    }
    EXPECT_EQ(GetCursor(), wait);
  }
  EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(AppTest, WindowClassesOfTheLibrary) {
  const char* one = AfxRegisterWndClass(CS_DBLCLKS);
  EXPECT_STREQ(AfxRegisterWndClass(CS_DBLCLKS), one);  // registered once
  WNDCLASS wc;
  ASSERT_TRUE(GetClassInfo(nullptr, one, &wc));
  EXPECT_EQ(wc.lpfnWndProc, AfxWndProc);
  EXPECT_EQ(wc.style, CS_DBLCLKS);

  // As the progress bar registers its class: unless it exists, else a resource exception.
  WNDCLASS bar;
  bar.style = CS_PARENTDC;
  bar.hCursor = LoadCursor(nullptr, IDC_ARROW);
  bar.lpszClassName = "CStatBar";
  EXPECT_TRUE(AfxRegisterClass(&bar));
  EXPECT_TRUE(AfxRegisterClass(&bar));  // exists already: fine
  WNDCLASS bad;
  bad.lpszClassName = "";
  EXPECT_FALSE(AfxRegisterClass(&bad));
  bool thrown = false;
  try {
    if (!AfxRegisterClass(&bad)) AfxThrowResourceException();
  } catch (CResourceException* e) {
    thrown = e->IsKindOf(RUNTIME_CLASS(CException));
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

}  // namespace
