// The job list's rows at 24 bits against the colours of its row table (status cell and
// the rest of the row, selected and not), a status out of range, whole rows kept when
// sized, paths shortened step by step, and the render type's names.
#include <set>

#include "spooler/tests/spooler_fixture.h"

namespace spooler_test {
namespace {

constexpr uint32_t kWindow = 0xFFFFFF, kWindowText = 0x000000, kHighlight = 0x000080,
                   kHighlightText = 0xFFFFFF, kGreen = 0x007F00, kRed = 0xFF0000;

class JobList : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    use_list("/opt/orvanta/bin/ray @" + path("a.cmd") + "\r\n/x/contourer @b.cmd\r\n");
    write_file(path("a.cmd"), "-a /d/house.dgn /i/house.rgb\r\n");
    ASSERT_TRUE(dlg_.Create(IDD_SPOOLER_DIALOG));
    // The queue is not run: its start message is taken away.
    MSG msg;
    while (PeekMessage(&msg, dlg_.m_hWnd, WM_SPOOLER_RUN_QUEUE, WM_SPOOLER_RUN_QUEUE, PM_REMOVE)) {
    }
    dlg_.ShowWindow(SW_SHOW);
    settle();
  }
  void TearDown() override {
    if (dlg_.m_hWnd) dlg_.DestroyWindow();
  }
  void settle() { pump(dlg_); }

  // The colours of part of a row on the screen: the status cell (columns 0..69 of the
  // item) or the rest of it.
  std::set<uint32_t> colours(int index, bool status_cell) {
    RECT item;
    EXPECT_NE(dlg_.m_JobList.GetItemRect(index, &item), LB_ERR);
    POINT origin{0, 0};
    ClientToScreen(dlg_.m_JobList.m_hWnd, &origin);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    std::vector<uint32_t> screen(size_t(width) * size_t(height));
    plat_screen_copy_rgb(screen.data(), width);
    const int from = status_cell ? item.left : item.left + 70;
    const int to = status_cell ? item.left + 70 : item.right;
    std::set<uint32_t> seen;
    for (int y = item.top; y < item.bottom; ++y)
      for (int x = from; x < to; ++x) seen.insert(screen[size_t(origin.y + y) * size_t(width) + size_t(origin.x + x)]);
    return seen;
  }

  TestDlg dlg_;
};

TEST_F(JobList, RowsShowTheStatusColourAndTheSystemColours) {
  dlg_.m_JobList.SetJobStatus(0, JOB_RUNNING);
  settle();
  EXPECT_EQ(colours(0, true), (std::set<uint32_t>{kWindow, kGreen}));
  EXPECT_EQ(colours(0, false), (std::set<uint32_t>{kWindow, kWindowText}));
  dlg_.m_JobList.SetSel(0, TRUE);
  settle();
  EXPECT_EQ(colours(0, true), (std::set<uint32_t>{kGreen, kHighlightText}));
  EXPECT_EQ(colours(0, false), (std::set<uint32_t>{kHighlight, kHighlightText}));
  // A status out of range is ERROR, in red.
  dlg_.m_JobList.SetJobStatus(1, 9);
  settle();
  EXPECT_EQ(dlg_.m_JobList.GetJob(1)->m_nStatus, JOB_ERROR);
  EXPECT_STREQ(job_status_word(dlg_.m_JobList.GetJob(1)->m_nStatus), "ERROR");
  EXPECT_EQ(colours(1, true), (std::set<uint32_t>{kWindow, kRed}));
  // Each status has its word and colour.
  const char* words[] = {"Waiting", "Running", "Completed", "Killed", "ERROR"};
  const COLORREF shades[] = {RGB(0, 0, 0), RGB(0, 127, 0), RGB(0, 0, 255), RGB(255, 0, 0), RGB(255, 0, 0)};
  for (int s = 0; s < 5; ++s) {
    EXPECT_STREQ(job_status_word(s), words[s]);
    EXPECT_EQ(job_status_colour(s), shades[s]);
  }
}

TEST_F(JobList, TheColumnsStartAtTheHeadingsLeftEdges) {
  for (int i = 0; i < 4; ++i) {
    RECT heading;
    GetWindowRect(GetDlgItem(dlg_.m_hWnd, IDC_SPOOLER_COMMAND_HEADING + i), &heading);
    POINT p{heading.left, heading.top};
    ScreenToClient(dlg_.m_hWnd, &p);
    EXPECT_EQ(dlg_.m_JobList.column(i), p.x) << i;
  }
  EXPECT_EQ(dlg_.m_JobList.GetJob(0)->m_strImage, "/i/house.rgb");
  EXPECT_FALSE(dlg_.m_JobList.GetJob(1)->m_bHasModel);  // b.cmd cannot be read
}

TEST_F(JobList, SizingKeepsWholeRows) {
  RECT window, client;
  GetWindowRect(dlg_.m_JobList.m_hWnd, &window);
  GetClientRect(dlg_.m_JobList.m_hWnd, &client);
  const int frame = (window.bottom - window.top) - client.bottom;
  dlg_.m_JobList.SetWindowPos(nullptr, 0, 0, window.right - window.left, 100 + frame,
                              SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(dlg_.m_JobList.m_hWnd, &client);
  EXPECT_EQ(client.bottom, 91);
}

TEST_F(JobList, PathsAreShortenedALeadingDirectoryAtATime) {
  CClientDC dc(&dlg_.m_JobList);
  dc.SelectObject(dlg_.m_JobList.GetFont());
  const auto width = [&](const char* text) { return int(dc.GetTextExtent(text, int(strlen(text))).cx); };
  struct Case {
    const char* path;
    const char* fits;  // the text whose width is given
    const char* shown;
  };
  const Case cases[] = {
      {"/a/b/c/d/f.cmd", "/a/b/c/d/f.cmd", "/a/b/c/d/f.cmd"},
      // "..." is wider than "a/": only the second step gives a text narrower than this.
      {"/a/b/c/d/f.cmd", "/.../c/d/f.cmd", "/.../c/d/f.cmd"},
      {"/aaaa/b/c/d/f.cmd", "/.../b/c/d/f.cmd", "/.../b/c/d/f.cmd"},
      {"/aaaa/bbbb/c/d/f.cmd", "/.../c/d/f.cmd", "/.../c/d/f.cmd"},
      {"/a/b/c/d/f.cmd", "/.../f.cmd", "/.../f.cmd"},
      {"/a/b/c/d/f.cmd", "", "/.../f.cmd"},  // nothing fits: the name is kept
      {"C:\\orvant\\a\\b\\c\\qzx1.cmd", "C:\\...\\b\\c\\qzx1.cmd", "C:\\...\\b\\c\\qzx1.cmd"},
      {"@longname-without-separator.cmd", "@", "@longname-without-separator.cmd"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(dlg_.m_JobList.ShortenPath(&dc, c.path, width(c.fits)), c.shown) << c.fits;
  EXPECT_STREQ(dlg_.m_JobList.ShortenPath(&dc, nullptr, 100), "");
  struct Type {
    const char* program;
    const char* shown;
  };
  const Type types[] = {{"/opt/orvanta/bin/ray", "Lumenfold"},     {"RAY.EXE", "Lumenfold"},
                        {"C:\\orvant\\ScanShade.exe", "Scan Shade"}, {"/bin/scanshade", "Scan Shade"},
                        {"/x/contourer", "/x/contourer"},            {"/x/rays", "/x/rays"}};
  for (const Type& t : types)
    EXPECT_STREQ(dlg_.m_JobList.RenderTypeText(&dc, t.program, 1000), t.shown) << t.program;
  EXPECT_STREQ(dlg_.m_JobList.RenderTypeText(&dc, nullptr, 1000), "");
}

}  // namespace
}  // namespace spooler_test
