// Frame windows and views: accelerators reaching the frame while a child has the focus,
// update handlers setting the items of a pop-up before it shows, a command without one
// left enabled; a scroll view's lines, pages, thumb and limits, and its drawing offset.

#include <string>
#include <vector>

#include "fixture.h"

namespace {

using mfctest::kStart;
using mfctest::type_keys;

constexpr UINT kOpen = 57601, kSave = 57603, kSaveAs = 32858, kTitling = 32884, kUndo = 57643;
constexpr uintptr_t kEndTimer = 7;

void press(const std::vector<WPARAM>& keys) {
  for (WPARAM key : keys) {
    plat_inject_key(key, true);
    plat_inject_key(key, false);
  }
}

class FrameTest : public mfctest::MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    start(app_);
  }
  CWinApp app_;
};

class TestFrame : public CFrameWnd {
 public:
  int opens = 0;
  int updates = 0;
  // The items' states and Undo's text while a pop-up shows.
  struct Seen {
    UINT save, save_as, titling, undo;
    std::string undo_text;
  };
  std::vector<Seen> at_idle;
  std::vector<std::vector<WPARAM>> next_keys;  // a batch given at each idle of a menu
  CEdit edit;

 protected:
  void OnOpen() { ++opens; }
  void OnSave() {}
  void OnUpdateSave(CCmdUI* ui) {
    ++updates;
    ui->Enable(FALSE);
  }
  void OnUpdateSaveAs(CCmdUI* ui) { ui->SetCheck(1); }
  void OnUpdateUndo(CCmdUI* ui) { ui->SetText("&Undo Cut\tCtrl+Z"); }
  LRESULT OnEnterIdle(WPARAM why, LPARAM) {
    if (why != MSGF_MENU) return 0;
    CMenu* bar = GetMenu();
    CString undo;
    bar->GetMenuString(kUndo, undo, MF_BYCOMMAND);
    at_idle.push_back({bar->GetMenuState(kSave, MF_BYCOMMAND), bar->GetMenuState(kSaveAs, MF_BYCOMMAND),
                       bar->GetMenuState(kTitling, MF_BYCOMMAND), bar->GetMenuState(kUndo, MF_BYCOMMAND),
                       static_cast<const char*>(undo)});
    if (!next_keys.empty()) {
      press(next_keys.front());
      next_keys.erase(next_keys.begin());
    }
    return 0;
  }
  void OnTimer(UINT id) {
    if (id == kEndTimer) DestroyWindow();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
  ON_COMMAND(kOpen, OnOpen)
  ON_COMMAND(kSave, OnSave)
  ON_UPDATE_COMMAND_UI(kSave, OnUpdateSave)
  ON_UPDATE_COMMAND_UI(kSaveAs, OnUpdateSaveAs)
  ON_UPDATE_COMMAND_UI(kUndo, OnUpdateUndo)
  ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
  ON_WM_TIMER()
END_MESSAGE_MAP()

// Makes the frame with its menu, keys and a child edit with the focus, the application's
// main window, ended by its timer at `end`.
void make_frame(TestFrame& frame, CWinApp& app, DWORD end) {
  ASSERT_TRUE(frame.Create(nullptr, "Frame", WS_OVERLAPPEDWINDOW, CRect(10, 10, 410, 310), nullptr,
                           "FrameMenu"));
  ASSERT_TRUE(frame.LoadAccelTable("FrameAccel"));
  ASSERT_TRUE(frame.edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 200, 30), &frame, 100));
  app.m_pMainWnd = &frame;
  frame.ShowWindow(SW_SHOW);
  frame.edit.SetFocus();
  frame.SetTimer(kEndTimer, end - kStart);
}

TEST_F(FrameTest, AnAcceleratorReachesTheFrameWhileAChildHasTheFocus) {
  TestFrame frame;
  make_frame(frame, app_, kStart + 500);
  const DWORD t = kStart + 100;
  plat_schedule_key(t, VK_CONTROL, true);
  type_keys(t + 5, {'O'});
  plat_schedule_key(t + 20, VK_CONTROL, false);
  type_keys(t + 50, {'X'});  // a plain key is the edit's
  std::string typed;
  app_.Run();
  EXPECT_EQ(frame.opens, 1);
  EXPECT_FALSE(IsWindow(frame.m_hWnd));
}

TEST_F(FrameTest, UpdateHandlersSetTheItemsBeforeThePopupShows) {
  TestFrame frame;
  make_frame(frame, app_, kStart + 600);
  CMenu* bar = frame.GetMenu();
  ASSERT_NE(bar, nullptr);
  bar->EnableMenuItem(kUndo, MF_BYCOMMAND | MF_GRAYED);  // retitling keeps the greying
  EXPECT_EQ(bar->GetMenuState(kSave, MF_BYCOMMAND) & MF_GRAYED, 0u);  // as the resource has it
  // Headless, the menu loop runs while input waits: each batch is given when the pop-up
  // shows and the loop idles.
  press({VK_MENU, 'F'});
  frame.next_keys = {{VK_ESCAPE, VK_ESCAPE, VK_MENU, 'E'}, {VK_ESCAPE, VK_ESCAPE}};
  app_.Run();
  EXPECT_EQ(frame.updates, 1);  // the File pop-up opened once
  ASSERT_GE(frame.at_idle.size(), 2u);
  const TestFrame::Seen& file = frame.at_idle.front();
  EXPECT_EQ(file.save & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(file.save_as & MF_CHECKED, MF_CHECKED);
  EXPECT_EQ(file.titling & (MF_GRAYED | MF_DISABLED), 0u);  // no update handler: enabled
  const TestFrame::Seen& edit = frame.at_idle.back();
  EXPECT_EQ(edit.undo_text, "&Undo Cut\tCtrl+Z");
  EXPECT_EQ(edit.undo & MF_GRAYED, MF_GRAYED);
}

// ---- Scroll views --------------------------------------------------------------------------------
// The path editor's display: 800 x 600 pixels, page 20, line 1.
class PathView : public CScrollView {
 public:
  std::vector<POINT> origins;  // the DC's origin at each OnDraw
  void OnDraw(CDC* dc) override {
    POINT origin;
    ::GetViewportOrgEx(dc->m_hDC, &origin);
    origins.push_back(origin);
    dc->SetPixel(400, 300, RGB(255, 0, 0));  // the centre, in view coordinates
  }
};

TEST_F(FrameTest, AScrollViewMovesByItsLinesAndPagesAndDrawsAtItsOffset) {
  CFrameWnd frame;
  ASSERT_TRUE(frame.Create(nullptr, "Path", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 300)));
  keep(frame.m_hWnd);
  frame.ShowWindow(SW_SHOW);
  PathView view;
  ASSERT_TRUE(view.Create(nullptr, "Path Display", WS_VISIBLE | WS_HSCROLL | WS_VSCROLL,
                          CRect(0, 0, 200, 150), &frame, 115));
  view.SetScrollSizes(MM_TEXT, CSize(800, 600), CSize(20, 20), CSize(1, 1));
  CRect client;
  view.GetClientRect(&client);
  const CSize limit(800 - client.Width(), 600 - client.Height());
  struct Step {
    UINT message;
    WPARAM code;
    CPoint expected;
  };
  const Step steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, {0, 1}},   {WM_VSCROLL, SB_PAGEDOWN, {0, 21}},
      {WM_HSCROLL, SB_PAGEDOWN, {20, 21}}, {WM_HSCROLL, SB_LINEUP, {19, 21}},
      {WM_VSCROLL, SB_PAGEUP, {19, 1}},    {WM_VSCROLL, SB_PAGEUP, {19, 0}},  // not below 0
      {WM_VSCROLL, SB_BOTTOM, {19, limit.cy}}, {WM_VSCROLL, SB_LINEDOWN, {19, limit.cy}},
      {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 300), {300, limit.cy}},
  };
  for (const Step& s : steps) {
    view.SendMessage(s.message, s.code, 0);
    EXPECT_EQ(view.GetScrollPosition(), s.expected) << s.message << " " << s.code;
  }
  EXPECT_EQ(::GetScrollPos(view.m_hWnd, SB_HORZ), 300);
  EXPECT_EQ(::GetScrollPos(view.m_hWnd, SB_VERT), limit.cy);
  // Scrolled to the middle, as the editor starts it.
  view.ScrollToPosition(CPoint((800 - client.Width()) / 2, (600 - client.Height()) / 2));
  const CPoint middle = view.GetScrollPosition();
  EXPECT_EQ(middle, CPoint(limit.cx / 2, limit.cy / 2));
  view.UpdateWindow();
  ASSERT_FALSE(view.origins.empty());
  EXPECT_EQ(view.origins.back().x, -middle.x);
  EXPECT_EQ(view.origins.back().y, -middle.y);
  CClientDC dc(&view);
  EXPECT_EQ(dc.GetPixel(400 - middle.x, 300 - middle.y), RGB(255, 0, 0));
}

}  // namespace
