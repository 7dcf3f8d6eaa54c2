// Message maps: each kind of entry reaches its handler with the cracked arguments, maps
// chain to the base class's, Default() reaches the procedure a subclassed window had, and
// run-time classes are found by name.

#include <cstdio>
#include <string>

#include "fixture.h"

namespace {

// Handlers of a probe window write what they were given as one line of text, and the tests send a
// message, then compare that line and the message's result with what they expect. The line lives
// in one string shared by all the tests here and holds just the latest note, so a test clears it
// before a send whose silence matters. The subclassing test keeps a list of its own instead,
// filled by a plain window procedure, to show which messages get past the object. The last test
// sends nothing: it looks up class records by name and creates an object from one.
std::string& record() {
  static std::string r;
  return r;
}

// The attribute has the compiler check the arguments against the format, as it does for printf.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  // A longer note is cut at 127 characters by vsnprintf, so expected lines must stay below that.
  char line[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Assigned, not appended: when one action reaches several handlers, the last one's line is what
  // remains.
  record() = line;
}

// The number is given out at run time, so this cannot be constexpr as the next one is.
const UINT kRegistered = RegisterWindowMessage("mfc_test_registered");
constexpr UINT MSGMAP_WM_START = WM_USER + 1;

class Probe : public CWnd {
 public:
  BOOL make() {
    // The style has no WS_VISIBLE, so the window starts hidden and is painted only once a test
    // shows it. The title comes back through OnCreate's CREATESTRUCT.
    return CreateEx(0, AfxRegisterWndClass(0), "probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                    nullptr, nullptr);
  }
  HWND control = nullptr;  // a child whose notifications the probe hears

 protected:
  int OnCreate(CREATESTRUCT* cs) {
    note("OnCreate %s", cs->lpszName);
    // 0 lets the creation go on; -1 would end it and make() would fail.
    return 0;
  }
  void OnPaint() {
    // CPaintDC's BeginPaint validates the window. Without it the area would stay invalid and
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    note("OnPaint");
  }
  BOOL OnEraseBkgnd(CDC* dc) {
    // Pointers differ from run to run, so the note says 1 or 0 for whether a DC came, which can be
    // compared with fixed text.
    note("OnEraseBkgnd %d", dc != nullptr);
    return TRUE;
  }
  void OnSize(UINT type, int cx, int cy) { note("OnSize %u %d %d", type, cx, cy); }
  // The base handler is not called, so WM_CLOSE does not destroy the window and the cases after it
  // still have one to send to.
  void OnClose() { note("OnClose"); }
  HCURSOR OnQueryDragIcon() {
    note("OnQueryDragIcon");
    // Not a real cursor, just a recognisable value that must come back as the result of
    // SendMessage.
    return reinterpret_cast<HCURSOR>(0x1234);
  }
  void OnSysCommand(UINT id, LPARAM lparam) { note("OnSysCommand %u %ld", id, static_cast<long>(lparam)); }
  void OnTimer(UINT id) { note("OnTimer %u", id); }
  BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message) {
    // 1 means the handle in wParam was turned back into this very object, not some other wrapper
    // of the same window.
    note("OnSetCursor %d %u %u", wnd == this, hit, message);
    return TRUE;
  }
  void OnPaletteChanged(CWnd* focus) { note("OnPaletteChanged %d", focus == this); }
  BOOL OnQueryNewPalette() {
    note("OnQueryNewPalette");
    return TRUE;
  }
  void OnActivateApp(BOOL active, DWORD thread) { note("OnActivateApp %d %u", active, thread); }
  BOOL OnQueryEndSession() {
    note("OnQueryEndSession");
    return TRUE;
  }
  void OnCompacting(UINT time) { note("OnCompacting %u", time); }
  void OnMouseMove(UINT flags, CPoint p) { note("OnMouseMove %u %d %d", flags, p.x, p.y); }
  void OnLButtonDown(UINT flags, CPoint p) { note("OnLButtonDown %u %d %d", flags, p.x, p.y); }
  void OnLButtonUp(UINT flags, CPoint p) { note("OnLButtonUp %u %d %d", flags, p.x, p.y); }
  void OnRButtonDblClk(UINT flags, CPoint p) { note("OnRButtonDblClk %u %d %d", flags, p.x, p.y); }
  void OnNcLButtonUp(UINT hit, CPoint p) { note("OnNcLButtonUp %u %d %d", hit, p.x, p.y); }
  void OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The pointer is tested first because a window's own scroll bar sends no control handle; the
    // note then ends in 0.
    note("OnHScroll %u %u %d", code, pos, bar && bar->m_hWnd == control);
  }
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type) {
    // One handler serves the whole family of colour messages, and type tells them apart:
    // WM_CTLCOLORDLG gives 4, WM_CTLCOLORSTATIC 6.
    note("OnCtlColor %d %d %u", dc != nullptr, wnd && wnd->m_hWnd == control, type);
    return reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  }
  LRESULT OnStart(WPARAM w, LPARAM l) {
    note("OnStart %lu %ld", static_cast<unsigned long>(w), static_cast<long>(l));
    // 11 here and 12 in OnRegistered, so the result alone shows which of the two handlers
    // answered.
    return 11;
  }
  LRESULT OnRegistered(WPARAM w, LPARAM l) {
    note("OnRegistered %lu %ld", static_cast<unsigned long>(w), static_cast<long>(l));
    return 12;
  }
  void OnKill() { note("OnKill"); }
  // The id is passed on because the ids of the range, 16 to 31 with both ends included, share this
  // handler.
  void OnSystemRange(UINT id) { note("OnSystemRange %u", id); }
  void OnClicked() { note("OnClicked"); }
  void OnEditChange() { note("OnEditChange"); }
  void OnListSelChange() { note("OnListSelChange"); }
  void OnListDblClk() { note("OnListDblClk"); }
  void OnComboSelChange() { note("OnComboSelChange"); }
  DECLARE_MESSAGE_MAP()
};

// Command entries are matched by id and notification code together: 1000 stands here twice, once
// for a selection change and once for a double click. A new handler needs both its declaration in
// the class and its entry here, with the signature the macro expects.
BEGIN_MESSAGE_MAP(Probe, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_CLOSE()
  ON_WM_QUERYDRAGICON()
  ON_WM_SYSCOMMAND()
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_WM_PALETTECHANGED()
  ON_WM_QUERYNEWPALETTE()
  ON_WM_ACTIVATEAPP()
  ON_WM_QUERYENDSESSION()
  ON_WM_COMPACTING()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_RBUTTONDBLCLK()
  ON_WM_NCLBUTTONUP()
  ON_WM_HSCROLL()
  ON_WM_CTLCOLOR()
  ON_MESSAGE(MSGMAP_WM_START, OnStart)
  ON_REGISTERED_MESSAGE(kRegistered, OnRegistered)
  ON_COMMAND(1004, OnKill)
  ON_COMMAND_RANGE(16, 31, OnSystemRange)
  ON_BN_CLICKED(1005, OnClicked)
  ON_EN_CHANGE(1014, OnEditChange)
  ON_LBN_SELCHANGE(1000, OnListSelChange)
  ON_LBN_DBLCLK(1000, OnListDblClk)
  ON_CBN_SELCHANGE(1076, OnComboSelChange)
END_MESSAGE_MAP()

// A class below the probe: its own map first, the probe's for the rest.
class DerivedProbe : public Probe {
 protected:
  // WM_SIZE comes here through this class's own map entry. The probe's OnSize is not called as
  // well, or its line would replace this one.
  void OnSize(UINT type, int cx, int cy) { note("DerivedProbe::OnSize %u %d %d", type, cx, cy); }
  DECLARE_MESSAGE_MAP()
};

// The second argument names the class whose map is searched next. With CWnd there, the probe's
// entries would be skipped and OnStart would not be found.
BEGIN_MESSAGE_MAP(DerivedProbe, Probe)
  ON_WM_SIZE()
END_MESSAGE_MAP()

class MessageMapTest : public mfctest::MfcTest {};

TEST_F(MessageMapTest, EachEntryKindReachesItsHandlerWithTheMessagesArguments) {
  Probe probe;
  record().clear();
  ASSERT_TRUE(probe.make());
  EXPECT_EQ(record(), "OnCreate probe");
  // Copied because m_hWnd is null after DestroyWindow, while the last check still needs the old
  // handle.
  HWND h = probe.m_hWnd;
  // This one child plays the button, the edit and the lists in the cases below, since the entries
  // go by the id and code in wParam. Its own id, 7, has no entry.
  HWND scroll = CreateWindowEx(0, "SCROLLBAR", "", WS_CHILD, 0, 0, 50, 10, h,
                               reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
  probe.control = scroll;
  HDC dc = GetDC(h);
  const auto control = reinterpret_cast<LPARAM>(scroll);
  struct Case {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    // An empty text means that no handler of the probe may run.
    const char* handled;
    LRESULT result;
  };
  // Some values show the cracking: low word -3 is sent as 0xFFFD and must arrive sign-extended as
  // -3; WM_SETCURSOR's high word is WM_MOUSEMOVE, 512. Command 1004 arrives with high word 0 or 1,
  // with or without a control. Id 32 is one past the range, and 1014 with EN_KILLFOCUS has a known
  // id but the wrong code.
  const Case cases[] = {
      {WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, "OnEraseBkgnd 1", 1},
      {WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(40, 30), "OnSize 1 40 30", 0},
      {WM_CLOSE, 0, 0, "OnClose", 0},
      {WM_QUERYDRAGICON, 0, 0, "OnQueryDragIcon", 0x1234},
      {WM_SYSCOMMAND, 16, 0, "OnSysCommand 16 0", 0},
      {WM_TIMER, 78, 0, "OnTimer 78", 0},
      {WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), "OnSetCursor 1 1 512", 1},
      {WM_PALETTECHANGED, reinterpret_cast<WPARAM>(h), 0, "OnPaletteChanged 1", 0},
      {WM_QUERYNEWPALETTE, 0, 0, "OnQueryNewPalette", 1},
      {WM_ACTIVATEAPP, 1, 9, "OnActivateApp 1 9", 0},
      {WM_QUERYENDSESSION, 0, 0, "OnQueryEndSession", 1},
      {WM_COMPACTING, 100, 0, "OnCompacting 100", 0},
      {WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(5, 6), "OnMouseMove 4 5 6", 0},
      {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6), "OnLButtonDown 1 5 6", 0},
      {WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-3), 6), "OnLButtonUp 0 -3 6", 0},
      {WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(7, 8), "OnRButtonDblClk 2 7 8", 0},
      {WM_NCLBUTTONUP, HTCAPTION, MAKELPARAM(300, 20), "OnNcLButtonUp 2 300 20", 0},
      {WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 44), control, "OnHScroll 4 44 1", 0},
      {WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), control, "OnCtlColor 1 1 6",
       reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH))},
      {WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), control, "OnCtlColor 1 1 4",
       reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH))},
      {MSGMAP_WM_START, 5, 6, "OnStart 5 6", 11},
      {kRegistered, 7, 8, "OnRegistered 7 8", 12},
      {WM_COMMAND, 1004, 0, "OnKill", 0},                  // a menu command
      {WM_COMMAND, MAKEWPARAM(1004, 1), 0, "OnKill", 0},   // an accelerator
      {WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), control, "OnKill", 0},  // the button
      {WM_COMMAND, 20, 0, "OnSystemRange 20", 0},
      {WM_COMMAND, 31, 0, "OnSystemRange 31", 0},
      {WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), control, "OnClicked", 0},
      {WM_COMMAND, MAKEWPARAM(1014, EN_CHANGE), control, "OnEditChange", 0},
      {WM_COMMAND, MAKEWPARAM(1000, LBN_SELCHANGE), control, "OnListSelChange", 0},
      {WM_COMMAND, MAKEWPARAM(1000, LBN_DBLCLK), control, "OnListDblClk", 0},
      {WM_COMMAND, MAKEWPARAM(1076, CBN_SELCHANGE), control, "OnComboSelChange", 0},
      // Not in the map: nothing is called.
      {WM_COMMAND, 32, 0, "", 0},
      {WM_COMMAND, MAKEWPARAM(1014, EN_KILLFOCUS), control, "", 0},
      {WM_USER + 9, 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    // Without this, a message that reaches no handler would leave the previous case's line
    // standing.
    record().clear();
    const LRESULT result = SendMessage(h, c.message, c.wparam, c.lparam);
    EXPECT_EQ(record(), c.handled) << "message 0x" << std::hex << c.message;
    EXPECT_EQ(result, c.result) << "message 0x" << std::hex << c.message;
  }
  ReleaseDC(h, dc);
  // The paint handler takes WM_PAINT from the queue.
  record().clear();
  probe.ShowWindow(SW_SHOW);
  // UpdateWindow sends WM_PAINT directly if an area is invalid, so no message loop is needed. Any
  // notes made while showing are replaced by OnPaint's.
  probe.UpdateWindow();
  EXPECT_EQ(record(), "OnPaint");
  probe.DestroyWindow();
  EXPECT_EQ(probe.m_hWnd, nullptr);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(MessageMapTest, ADerivedMapComesFirstAndChainsToItsBase) {
  DerivedProbe probe;
  ASSERT_TRUE(probe.make());
  record().clear();
  probe.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 20));
  EXPECT_EQ(record(), "DerivedProbe::OnSize 0 10 20");
  // The derived map has no entry for this message, so the search goes on to the probe's.
  probe.SendMessage(MSGMAP_WM_START, 1, 2);
  EXPECT_EQ(record(), "OnStart 1 2");
  // What no map takes goes to the window's default procedure.
  probe.SetWindowText("title");
  CString text;
  probe.GetWindowText(text);
  EXPECT_EQ(text, "title");
}

// A window procedure of the test's own: what reaches it after the subclassing.
std::vector<std::string>& earlier() {
  static std::vector<std::string> seen;
  return seen;
}
LRESULT earlier_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Only these are recorded, so messages the system sends by itself, such as those of creation, do
  // not disturb the expected list.
  if (message == WM_LBUTTONDOWN || message >= WM_USER) {
    char line[64];
    std::snprintf(line, sizeof line, "0x%x %lu %ld", message, static_cast<unsigned long>(wparam),
                  static_cast<long>(lparam));
    earlier().push_back(line);
    // The button press goes on to the default procedure; user messages end here with 42, a result
    // the test can recognise.
    if (message >= WM_USER) return 42;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class Clicks : public CWnd {
 public:
  int clicks = 0;

 protected:
  void OnLButtonDown(UINT flags, CPoint point) {
    ++clicks;
    // Passes the message being handled on to the earlier procedure; without this call 0x201 would
    // be missing from its list.
    CWnd::OnLButtonDown(flags, point);  // the base handler is Default()
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Clicks, CWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST_F(MessageMapTest, DefaultReachesTheProcedureASubclassedWindowHad) {
  WNDCLASS wc;
  wc.lpfnWndProc = earlier_proc;
  wc.lpszClassName = "MfcEarlier";
  RegisterClass(&wc);
  // Only the parent is kept for TearDown: destroying it destroys the child too.
  HWND parent = keep(CreateWindowEx(0, "MfcEarlier", "", WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                    nullptr, nullptr, nullptr));
  // For a child window the menu argument carries the control id, 33, by which SubclassDlgItem
  // finds it.
  HWND child = CreateWindowEx(0, "MfcEarlier", "", WS_CHILD, 0, 0, 50, 50, parent,
                              reinterpret_cast<HMENU>(uintptr_t(33)), nullptr, nullptr);
  earlier().clear();
  Clicks clicks;
  CWnd parent_object;
  ASSERT_TRUE(parent_object.Attach(parent));
  ASSERT_TRUE(clicks.SubclassDlgItem(33, &parent_object));
  EXPECT_EQ(CWnd::FromHandlePermanent(child), &clicks);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(child, GWL_WNDPROC)), AfxWndProc);
  EXPECT_FALSE(clicks.SubclassWindow(child));  // taken

  SendMessage(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
  EXPECT_EQ(clicks.clicks, 1);
  EXPECT_EQ(SendMessage(child, WM_USER + 3, 1, 2), 42);  // no entry: straight through
  // The first lParam is MAKELPARAM(3, 4): 4 * 65536 + 3 = 262147. The message arrives unchanged
  // though a handler saw it first.
  EXPECT_EQ(earlier(), (std::vector<std::string>{"0x201 1 262147", "0x403 1 2"}));

  EXPECT_EQ(clicks.UnsubclassWindow(), child);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(child, GWL_WNDPROC)), earlier_proc);
  EXPECT_EQ(CWnd::FromHandlePermanent(child), nullptr);
  // After the unsubclassing the press goes straight to the earlier procedure, so the count stays
  // at 1.
  SendMessage(child, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(clicks.clicks, 1);
  // Lets the handle go before the object ends, as the window is left for the fixture to destroy.
  parent_object.Detach();
}

// The spooler's job record: dynamic, found by its name.
class CJobSpoolerJob : public CObject {
  // Pairs with IMPLEMENT_DYNAMIC outside the class, which defines the class record and names the
  // base for IsKindOf to climb to.
  DECLARE_DYNAMIC(CJobSpoolerJob)
 public:
  int status = 0;
};
IMPLEMENT_DYNAMIC(CJobSpoolerJob, CObject)

class Creatable : public CObject {
  // Adds creation by class record to what DECLARE_DYNAMIC gives, for which the class needs a
  // default constructor.
  DECLARE_DYNCREATE(Creatable)
};
IMPLEMENT_DYNCREATE(Creatable, CObject)

TEST_F(MessageMapTest, RunTimeClassesAreRegisteredAtStartAndFoundByName) {
  CRuntimeClass* job_class = CRuntimeClass::FromName("CJobSpoolerJob");
  // An ASSERT, because the lines below go through the pointer.
  ASSERT_EQ(job_class, RUNTIME_CLASS(CJobSpoolerJob));
  EXPECT_EQ(job_class->m_pBaseClass, RUNTIME_CLASS(CObject));
  EXPECT_EQ(job_class->CreateObject(), nullptr);  // dynamic, not creatable
  CJobSpoolerJob job;
  EXPECT_TRUE(job.IsKindOf(RUNTIME_CLASS(CJobSpoolerJob)));
  EXPECT_TRUE(job.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(job.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_STREQ(job.GetRuntimeClass()->m_lpszClassName, "CJobSpoolerJob");
  EXPECT_EQ(CRuntimeClass::FromName("cjobspoolerjob"), nullptr);  // the name's case counts

  CObject* made = CRuntimeClass::FromName("Creatable")->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Creatable)));
  // CreateObject makes the object with new and the caller owns it.
  delete made;
  // No window is created: the class record belongs to the C++ type. CDialog also derives from CWnd
  // but is no base of CListBox, hence the FALSE.
  CListBox list;
  EXPECT_TRUE(list.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_TRUE(list.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_FALSE(list.IsKindOf(RUNTIME_CLASS(CDialog)));
}

}  // namespace
