// Top-level windows seen from other processes: their titles in the title registry, and
// posts from a second process arriving in the window's queue.

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/tests/scratch.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

// The title registry and the sockets live in a runtime directory of the test run's own,
// set before any window of the run has a title (the channel keeps the directory it
// first opened in).
class RuntimeDir : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    runtime_ = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", scratch_.path().c_str());
  }

 private:
  ScratchDir scratch_;
  std::unique_ptr<ScopedEnv> runtime_;
};

[[maybe_unused]] ::testing::Environment* const runtime_dir =
    ::testing::AddGlobalTestEnvironment(new RuntimeDir);

class Remote : public WinTest {
 protected:
  // Whether a window of this process is registered under the title.
  static bool registered(const char* title) {
    PLAT_WINDOW_REF found;
    return plat_find_window(title, &found) && found.pid == getpid();
  }
};

TEST_F(Remote, TitlesOfTopLevelWindowsFollowTheWindow) {
  HWND w = CreateWindowEx(0, kPlainClass, "Orvanta Remote A", WS_OVERLAPPEDWINDOW, 0, 0, 50,
                          50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  windows_.push_back(w);
  EXPECT_TRUE(registered("Orvanta Remote A"));
  SetWindowText(w, "Orvanta Remote B");
  EXPECT_FALSE(registered("Orvanta Remote A"));
  EXPECT_TRUE(registered("Orvanta Remote B"));
  // Children are not top-level windows; an untitled window is not found by any title.
  HWND c = make(kPlainClass, WS_CHILD, 0, 0, 10, 10, w);
  SetWindowText(c, "Orvanta Remote Child");
  EXPECT_FALSE(registered("Orvanta Remote Child"));
  SetWindowText(w, "");
  EXPECT_FALSE(registered("Orvanta Remote B"));
  SetWindowText(w, "Orvanta Remote C");
  EXPECT_TRUE(registered("Orvanta Remote C"));
  DestroyWindow(w);
  EXPECT_FALSE(registered("Orvanta Remote C"));
}

TEST_F(Remote, PostsFromAnotherProcessReachTheWindowsQueue) {
  plat_clock_use_real();
  // The second process starts before this one has threads of its own, and waits for the
  // go-ahead on a pipe.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(2);
    PLAT_WINDOW_REF spooler;
    if (!plat_find_window("Orvanta Remote Spooler", &spooler)) _exit(3);
    // A message of the system's own range whose lParam would be taken for a pointer is
    // refused; the report after it arrives.
    if (!plat_post_message(spooler, WM_SETTEXT, 0, 0x1234)) _exit(4);
    if (!plat_post_message(spooler, WM_USER + 2, 2, getpid())) _exit(5);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  close(go[0]);
  HWND w = CreateWindowEx(0, kPlainClass, "Orvanta Remote Spooler", WS_OVERLAPPEDWINDOW, 0,
                          0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  windows_.push_back(w);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // A timer stops the wait should the post never come.
  constexpr UINT kGiveUpMs = 5000;
  SetTimer(w, 1, kGiveUpMs, nullptr);
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(msg.message, WM_USER + 2);
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(msg.lParam, pid);
  KillTimer(w, 1);

  // While it is dispatched the message names its sender, as the kernel gave it; a post
  // made here names this process, and outside a dispatch there is none.
  static int seen_sender;
  seen_sender = -1;
  const auto procedure = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    if (message >= WM_USER) seen_sender = plat_message_sender_pid();
    return DefWindowProc(hwnd, message, wparam, lparam);
  };
  SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+procedure));
  EXPECT_EQ(plat_message_sender_pid(), 0);
  DispatchMessage(&msg);
  EXPECT_EQ(seen_sender, pid);
  EXPECT_EQ(plat_message_sender_pid(), 0);
  PostMessage(w, WM_USER + 3, 0, 0);
  ASSERT_TRUE(PeekMessage(&msg, w, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  DispatchMessage(&msg);
  EXPECT_EQ(seen_sender, getpid());
  // The same message handed over by hand, not taken from the queue, names nobody.
  DispatchMessage(&msg);
  EXPECT_EQ(seen_sender, 0);
}

TEST_F(Remote, FindWindowFindsThisProcesssTopLevelWindowsByExactTitle) {
  HWND hidden = CreateWindowEx(0, kPlainClass, "Orvanta Find Me", WS_OVERLAPPEDWINDOW, 0, 0,
                               50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hidden);
  windows_.push_back(hidden);
  HWND c = make(kPlainClass, WS_CHILD, 0, 0, 10, 10, hidden);
  SetWindowText(c, "Orvanta Find Child");
  struct Case {
    const char* class_name;
    const char* title;
    HWND want;
  };
  const Case cases[] = {
      {nullptr, "Orvanta Find Me", hidden},       // hidden windows are found too
      {"testplain", "Orvanta Find Me", hidden},   // class names in any case
      {kClicksClass, "Orvanta Find Me", nullptr},
      {nullptr, "orvanta find me", nullptr},      // the title exactly
      {nullptr, "Orvanta Find", nullptr},
      {nullptr, "Orvanta Find Child", nullptr},   // children are not top-level windows
      {nullptr, nullptr, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title ? k.title : "null");
    EXPECT_EQ(FindWindow(k.class_name, k.title), k.want);
  }
}

TEST_F(Remote, FindWindowReachesAnotherProcesssWindowForPostsOnly) {
  plat_clock_use_real();
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    char byte = 0;
    if (read(go[0], &byte, 1) != 1) _exit(2);
    HWND spooler = FindWindow(nullptr, "Orvanta Job Spooler");
    if (!spooler) _exit(3);
    // Found again, the same handle; it names no window of this process.
    if (FindWindow(nullptr, "Orvanta Job Spooler") != spooler) _exit(4);
    if (reinterpret_cast<uintptr_t>(spooler) < 65536 || IsWindow(spooler)) _exit(5);
    // Sends get 0 and nothing travels; a message carrying a pointer is refused here.
    if (SendMessage(spooler, WM_USER + 1, 0, 0) != 0) _exit(6);
    if (PostMessage(spooler, WM_SETTEXT, 0, 0x1234)) _exit(7);
    if (!PostMessage(spooler, WM_USER + 2, 4, getpid())) _exit(8);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  close(go[0]);
  HWND w = CreateWindowEx(0, kPlainClass, "Orvanta Job Spooler", WS_OVERLAPPEDWINDOW, 0, 0,
                          50, 50, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  windows_.push_back(w);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  constexpr UINT kGiveUpMs = 5000;
  SetTimer(w, 1, kGiveUpMs, nullptr);
  MSG msg;
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(msg.message, WM_USER + 2);
  EXPECT_EQ(msg.wParam, 4u);
  EXPECT_EQ(msg.lParam, pid);
  KillTimer(w, 1);
  // Nothing else came: the send and the refused post never left the other process.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER + 1, WM_USER + 1, PM_REMOVE));
}

}  // namespace
