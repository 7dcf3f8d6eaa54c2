// Dialogs: data exchange and validation (a refused field says why, takes the focus and
// keeps the dialog open), OK and Cancel, templates that cannot be made, the modal loop's
// pre-translation, a render-like handler that pumps its dialog, the help command, owner-
// drawn lists passing their messages to the list's object, and the presenter's pump.

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/mfc/state.h"

namespace {

using mfctest::kStart;
using mfctest::type_keys;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr const char* kTitle = "Orvanta Class Test";  // string 57344 of the test program
// A message number of the program's own, above WM_USER, which ProgressDlg posts to itself.
constexpr UINT WM_START = WM_USER + 1;

class DialogTest : public mfctest::MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    // The application is started after the base fixture is ready and before the test body, because
    // the dialogs need a running application.
    start(app_);
  }
  CWinApp app_;
};

// ---- Data exchange --------------------------------------------------------------------------
class MinutesDlg : public CDialog {
 public:
  MinutesDlg() : CDialog(200) {}
  int minutes = 5;
  struct Refusal {
    bool focus_in_field;
    DWORD sel_start, sel_end;
  };
  // One entry for each press of OK, whether the value was refused or taken.
  std::vector<Refusal> after_ok;
  std::vector<WPARAM> keys_seen;

  // Notes the key and still hands the message to the base, which turns Enter and Escape into OK
  // and Cancel.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) keys_seen.push_back(msg->wParam);
    return CDialog::PreTranslateMessage(msg);
  }

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    // The same two calls serve both directions. The limits must follow the transfer, since they
    // test the value it has just put into minutes.
    DDX_Text(dx, 1000, minutes);
    DDV_MinMaxInt(dx, minutes, 1, 60);
  }
  void OnOK() override {
    // The base does the exchange first, so what is recorded below is the state a refusal leaves
    // behind: where the focus is and which text is selected.
    CDialog::OnOK();
    DWORD start = 0, end = 0;
    HWND field = ::GetDlgItem(m_hWnd, 1000);
    ::SendMessage(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    after_ok.push_back({::GetFocus() == field, start, end});
  }
};

TEST_F(DialogTest, AValueOutsideItsLimitsIsRefusedAndTheDialogStaysOpenUntilAGoodOne) {
  MinutesDlg dlg;
  // The field has the focus with its text selected when the dialog shows: typing replaces it.
  DWORD t = type_keys(kStart + 100, {'6', '1', VK_RETURN});
  // These keys come after the refusal of 61. They give 60 only because the refused text is
  // selected whole, so typing replaces it.
  type_keys(t + 100, {'6', '0', VK_RETURN});
  CaptureStderr();
  EXPECT_EQ(dlg.DoModal(), IDOK);
  const std::string said = GetCapturedStderr();
  // The whole output is compared, so a second message for the good value would fail here too.
  EXPECT_EQ(said, std::string(kTitle) + ": Enter an integer between 1 and 60.\n");
  EXPECT_EQ(dlg.minutes, 60);
  ASSERT_EQ(dlg.after_ok.size(), 2u);
  EXPECT_TRUE(dlg.after_ok[0].focus_in_field);  // back in the field, "61" selected whole
  EXPECT_EQ(dlg.after_ok[0].sel_start, 0u);
  EXPECT_EQ(dlg.after_ok[0].sel_end, 2u);
  EXPECT_EQ(dlg.m_hWnd, nullptr);  // the window went with the end of DoModal
}

TEST_F(DialogTest, EscapeCancelsWithoutAskingAndEveryKeyIsOfferedToPreTranslation) {
  MinutesDlg dlg;
  // 77 is above the limit of 60: had Cancel run the exchange, a refusal would have been printed
  // and the dialog would have stayed open.
  type_keys(kStart + 100, {'7', '7', VK_ESCAPE});
  CaptureStderr();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(GetCapturedStderr(), "");  // no question, no validation
  EXPECT_EQ(dlg.minutes, 5);
  EXPECT_EQ(dlg.keys_seen, (std::vector<WPARAM>{'7', '7', VK_ESCAPE}));
}

TEST_F(DialogTest, DoModalGivesMinusOneWhenTheTemplateCannotBeMade) {
  CaptureStderr();
  CDialog missing(999);
  EXPECT_EQ(missing.DoModal(), -1);
  CDialog broken(204);  // a control class nobody registered
  EXPECT_EQ(broken.DoModal(), -1);
  EXPECT_EQ(broken.m_hWnd, nullptr);
  const std::string said = GetCapturedStderr();
  EXPECT_NE(said.find("no dialog template #999"), std::string::npos) << said;
}

class FieldsDlg : public CDialog {
 public:
  FieldsDlg() : CDialog(201) {}
  int minutes = 5;
  double angle = 1.5;
  CString base = "frame";
  int enabled = 1;
  int quality = 1;
  CString format = "TIFF";
  int changes = 0;

  BOOL OnInitDialog() override {
    // The strings must be in the combo box before the base call below, which loads the fields:
    // "TIFF" can be selected only if it is there.
    SendDlgItemMessage(1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("TIFF"));
    SendDlgItemMessage(1006, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("JPEG"));
    return CDialog::OnInitDialog();
  }

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1000, minutes);
    DDV_MinMaxInt(dx, minutes, 1, 60);
    DDX_Text(dx, 1001, angle);
    DDV_MinMaxDouble(dx, angle, 0.1, 5);
    DDX_Text(dx, 1002, base);
    DDV_MaxChars(dx, base, 8);
    DDX_Check(dx, 1003, enabled);
    // A radio group is exchanged as an index from its first button: 0 is control 1004, 1 is
    // control 1005.
    DDX_Radio(dx, 1004, quality);
    DDX_CBString(dx, 1006, format);
  }
  void OnMinutesChange() { ++changes; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FieldsDlg, CDialog)
  ON_EN_CHANGE(1000, OnMinutesChange)
END_MESSAGE_MAP()

CString text_of(CWnd& dlg, int id) {
  CString text;
  dlg.GetDlgItemText(id, text);
  return text;
}

TEST_F(DialogTest, FieldsLoadIntoTheControlsAndBadTextsAreRefusedWithTheirReason) {
  FieldsDlg dlg;
  // A modeless dialog: no modal loop runs, so the test sets the controls and calls UpdateData
  // itself.
  ASSERT_TRUE(dlg.Create(201));
  dlg.ShowWindow(SW_SHOW);
  EXPECT_EQ(text_of(dlg, 1000), "5");
  EXPECT_EQ(text_of(dlg, 1001), "1.5");
  EXPECT_EQ(text_of(dlg, 1002), "frame");
  EXPECT_EQ(dlg.IsDlgButtonChecked(1003), 1u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1004), 0u);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1005), 1u);
  EXPECT_EQ(dlg.SendDlgItemMessage(1006, CB_GETCURSEL), 0);
  EXPECT_EQ(dlg.changes, 0);  // the exchange's own changes notify nothing

  struct Case {
    int id;
    const char* text;
    const char* refusal;  // null: taken
  };
  // The limits themselves are taken and the next step beyond is refused. Spaces around a number do
  // no harm, but a letter after it does. A number too large for an int is refused with the int's
  // own range, before the limits of 1 to 60 are looked at.
  const Case cases[] = {
      {1000, "61", "Enter an integer between 1 and 60."},
      {1000, "0", "Enter an integer between 1 and 60."},
      {1000, " 60 ", nullptr},
      {1000, "7x", "Enter an integer."},
      {1000, "", "Enter an integer."},
      {1000, "99999999999", "Enter an integer between -2147483648 and 2147483647."},
      {1001, "5.5", "Enter a number between 0.1 and 5."},
      {1001, "0.1", nullptr},
      {1001, "1e400", "Enter a number."},
      {1001, "abc", "Enter a number."},
      {1002, "abcdefghi", "Enter no more than 8 characters."},
      {1002, "abcdefgh", nullptr},
  };
  for (const Case& c : cases) {
    // Every field gets a good value first, so the one text under test is the only reason for a
    // refusal.
    dlg.SetDlgItemText(1000, "30");
    dlg.SetDlgItemText(1001, "2");
    dlg.SetDlgItemText(1002, "x");
    dlg.SetDlgItemText(c.id, c.text);
    // The focus starts on the check box, so finding it in the field afterwards proves that the
    // refusal moved it there.
    dlg.GetDlgItem(1003)->SetFocus();
    CaptureStderr();
    const BOOL taken = dlg.UpdateData(TRUE);
    const std::string said = GetCapturedStderr();
    EXPECT_EQ(taken, c.refusal == nullptr) << c.id << " '" << c.text << "'";
    if (c.refusal) {
      EXPECT_EQ(said, std::string(kTitle) + ": " + c.refusal + "\n");
      EXPECT_EQ(GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.id)) << c.text;
    } else {
      EXPECT_EQ(said, "");
    }
  }
  // These are the values of the last case, whose exchange was taken: 30 and 2 from the reset and
  // the eight characters under test.
  EXPECT_EQ(dlg.minutes, 30);
  EXPECT_DOUBLE_EQ(dlg.angle, 2);
  EXPECT_EQ(dlg.base, "abcdefgh");

  // Buttons and the combo box.
  dlg.CheckDlgButton(1003, BST_UNCHECKED);
  dlg.CheckRadioButton(1004, 1005, 1004);
  dlg.SendDlgItemMessage(1006, CB_SETCURSEL, 1);
  ASSERT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(dlg.enabled, 0);
  EXPECT_EQ(dlg.quality, 0);
  EXPECT_EQ(dlg.format, "JPEG");

  // Loading changes only what differs, and its changes are not the user's.
  const int changes = dlg.changes;
  dlg.minutes = 12;
  // FALSE moves the members into the controls. The count taken before must not change, although
  // the text goes from 30 to 12.
  dlg.UpdateData(FALSE);
  EXPECT_EQ(text_of(dlg, 1000), "12");
  EXPECT_EQ(dlg.changes, changes);
  // Text set from outside an exchange does notify, which shows that the handler was still
  // connected during the quiet load above.
  dlg.SetDlgItemText(1000, "13");
  EXPECT_EQ(dlg.changes, changes + 1);
  dlg.DestroyWindow();
}

// ---- A render inside a handler ---------------------------------------------------------------
// The renderers' dialog runs the render in the handler of a message it posts to itself and
// keeps itself alive by pumping between steps.
class ProgressDlg : public CDialog {
 public:
  ProgressDlg() : CDialog(203) {}
  // Starts as true so that the test also fails if OnStart never runs.
  bool visible_at_start = true;
  // A member rather than a local variable, because OnKill reads it while the loop in OnStart is
  // still running.
  int step = 0;
  std::vector<int> kill_asked_at;
  std::vector<int> answers;
  bool killed = false;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Posted, not sent: OnStart must run from the message loop after the set-up has returned, not
    // inside it.
    PostMessage(WM_START);
    return TRUE;
  }
  LRESULT OnStart(WPARAM, LPARAM) {
    visible_at_start = IsWindowVisible() != 0;
    ShowWindow(SW_SHOW);
    // Two clicks on Kill while the render runs: the first question is answered No, the
    // second Yes.
    CRect kill;
    GetDlgItem(1004)->GetWindowRect(&kill);
    // Mouse events are placed in screen coordinates, which is what GetWindowRect gives. The dialog
    // must already be in its final place.
    const CPoint centre = kill.CenterPoint();
    for (DWORD when : {kStart + 250, kStart + 450}) {
      plat_schedule_mouse_move(when, centre.x, centre.y);
      plat_schedule_button(when, PLAT_BUTTON_LEFT, true);
      plat_schedule_button(when + 1, PLAT_BUTTON_LEFT, false);
    }
    // Step 2 pumps at 300 ms and finds the click made at 250; step 4 pumps at 500 ms and finds the
    // one at 450. The second sets killed, so the loop ends before step 5.
    for (step = 0; step < 10 && !killed; ++step) {
      Sleep(100);
      SetDlgItemText(1008, "Scanning");
      // OnKill runs inside this call, so killed can change here, between two steps of the loop.
      AfxPumpWindowMessages(this);
    }
    // 3 means the user stopped the render, 2 that all ten steps ran. DoModal gives this number
    // back.
    EndDialog(killed ? 3 : 2);
    return 0;
  }
  void OnKill() {
    // The step is noted before the question, since the message box runs in the middle of that
    // step.
    kill_asked_at.push_back(step);
    answers.push_back(MessageBox("Are you sure?", "Kill", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    if (answers.back() == IDYES) killed = true;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProgressDlg, CDialog)
  ON_MESSAGE(WM_START, OnStart)
  ON_COMMAND(1004, OnKill)
END_MESSAGE_MAP()

TEST_F(DialogTest, AHandlerThatPumpsItsDialogTakesClicksWhileItRuns) {
  ProgressDlg dlg;
  app_.m_pMainWnd = &dlg;
  // The answers are used in the order they are pushed: No for the first question, Yes for the
  // second.
  plat_message_box_push_answer(IDNO);
  plat_message_box_push_answer(IDYES);
  CaptureStderr();
  EXPECT_EQ(dlg.DoModal(), 3);
  GetCapturedStderr();
  EXPECT_FALSE(dlg.visible_at_start);  // what the set-up posted runs before the dialog shows
  EXPECT_EQ(dlg.kill_asked_at, (std::vector<int>{2, 4}));  // taken in the pumps after 300, 500 ms
  EXPECT_EQ(dlg.answers, (std::vector<int>{IDNO, IDYES}));
  EXPECT_EQ(app_.m_pMainWnd, nullptr);  // the main window's end is the application's to see
}

// ---- A window class of the program's: the progress bar ------------------------------------------
class Bar : public CWnd {
  DECLARE_DYNAMIC(Bar)
 public:
  double fraction = 0;
  BOOL make(CWnd* parent, const RECT& rect) {
    WNDCLASS wc;
    wc.style = CS_PARENTDC;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "TestBar";
    if (!AfxRegisterClass(&wc)) AfxThrowResourceException();
    return Create("TestBar", nullptr, WS_CHILD | WS_VISIBLE, rect, parent, 1013);
  }
  void set(double f) {
    // The background needs erasing only when the bar gets shorter; a longer bar simply paints over
    // more. The comparison needs the old fraction, so it comes before the assignment.
    Invalidate(f < fraction);
    fraction = f;
    // Paints at once. The new fraction must be stored by now, because OnPaint reads it.
    UpdateWindow();
  }

 protected:
  BOOL OnEraseBkgnd(CDC* dc) {
    CRect r;
    GetClientRect(&r);
    CBrush face(GetSysColor(COLOR_BTNFACE));
    dc->FillRect(&r, &face);
    // TRUE tells the system that the background is done.
    return TRUE;
  }
  void OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    // The client area starts at 0, so the right edge is the blue width: 0.25 of 100 pixels is 25,
    // which fills columns 0 to 24.
    r.right = static_cast<int>(fraction * r.Width());
    dc.FillSolidRect(&r, RGB(0, 0, 255));
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNAMIC(Bar, CWnd)
BEGIN_MESSAGE_MAP(Bar, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(DialogTest, AChildOfAProgramsClassDrawsThroughItsMapAndDialogsCentre) {
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(203));
  dlg.CenterWindow();  // no owner: on the screen
  CRect window;
  dlg.GetWindowRect(&window);
  EXPECT_EQ(window.left, (GetSystemMetrics(SM_CXSCREEN) - window.Width()) / 2);
  EXPECT_EQ(window.top, (GetSystemMetrics(SM_CYSCREEN) - window.Height()) / 2);
  dlg.ShowWindow(SW_SHOW);
  Bar bar;
  ASSERT_TRUE(bar.make(&dlg, CRect(5, 30, 105, 40)));
  EXPECT_TRUE(bar.IsKindOf(RUNTIME_CLASS(CWnd)));
  EXPECT_EQ(dlg.GetDlgItem(1013), &bar);
  bar.set(0.375);
  bar.set(0.25);  // smaller: the background is erased first
  CClientDC dc(&bar);
  // Column 24 is the last blue one and 25 the first of the background. Column 30 was blue at
  // 0.375, so it shows that shrinking erased the old bar.
  EXPECT_EQ(dc.GetPixel(24, 5), RGB(0, 0, 255));
  EXPECT_EQ(dc.GetPixel(25, 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(dc.GetPixel(30, 5), GetSysColor(COLOR_BTNFACE));
  bar.DestroyWindow();
  dlg.DestroyWindow();
}

// ---- Help -------------------------------------------------------------------------------------
struct HelpCall {
  std::string file;
  UINT command = 0;
  int calls = 0;
};
// The one record shared by the hook and the test; the reference lets the test reset it as well as
// read it.
HelpCall& help_calls() {
  static HelpCall call;
  return call;
}

class HelpApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(HelpApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

}  // namespace

// The test stands in for the help engine.
BOOL mfc_win_help_hook(HWND, const char* file, UINT command, uintptr_t) {
  // The name is copied, so it can be read after the caller's text is gone; a null name is kept as
  // an empty one.
  help_calls().file = file ? file : "";
  help_calls().command = command;
  ++help_calls().calls;
  return TRUE;
}

namespace {

class HelpTest : public mfctest::MfcTest {};

TEST_F(HelpTest, TheHelpCommandOfADialogReachesTheApplicationsHelp) {
  HelpApp app;
  start(app);
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(203));
  // The record outlives a single test, so it is cleared before the calls are counted.
  help_calls() = HelpCall{};
  // The Help button's click: a command the dialog's map does not take.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, ID_HELP)));
  EXPECT_EQ(help_calls().calls, 1);
  EXPECT_EQ(help_calls().command, 3u);  // the contents
  EXPECT_EQ(help_calls().file, std::string(app.m_pszHelpFilePath));
  // Commands no map takes go nowhere.
  dlg.SendMessage(WM_COMMAND, 1234, 0);
  EXPECT_EQ(help_calls().calls, 1);
  dlg.DestroyWindow();
}

// ---- Owner-drawn lists --------------------------------------------------------------------------
class Job : public CObject {
 public:
  explicit Job(int n) : number(n) {}
  int number;
};

class JobList : public CListBox {
 public:
  std::vector<std::string> calls;
  void DrawItem(DRAWITEMSTRUCT* item) override {
    // The item's data is the Job pointer that was given to AddString.
    auto* job = reinterpret_cast<Job*>(item->itemData);
    const char* action = item->itemAction == ODA_DRAWENTIRE ? " entire"
                         : item->itemAction == ODA_FOCUS    ? " focus"
                                                            : " select";
    calls.push_back("draw " + std::to_string(item->itemID) + " job " + std::to_string(job->number) +
                    action);
  }
  void MeasureItem(MEASUREITEMSTRUCT* item) override {
    calls.push_back("measure " + std::to_string(item->itemID));
    item->itemHeight = 13;
  }
  void DeleteItem(DELETEITEMSTRUCT* item) override {
    auto* job = reinterpret_cast<Job*>(item->itemData);
    calls.push_back("delete job " + std::to_string(job->number));
    // The list owns its jobs: OnInitDialog creates them and this is where each is freed, so
    // nothing else may delete them.
    delete job;
  }
  int CompareItem(COMPAREITEMSTRUCT* item) override {
    const int a = reinterpret_cast<Job*>(item->itemData1)->number;
    const int b = reinterpret_cast<Job*>(item->itemData2)->number;
    calls.push_back("compare " + std::to_string(a) + " " + std::to_string(b));
    // A negative answer puts the first item before the second, which sorts by rising number.
    return a < b ? -1 : a > b ? 1 : 0;
  }
};

class JobsDlg : public CDialog {
 public:
  JobsDlg() : CDialog(202) {}
  JobList jobs, sorted;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Both objects must be attached before an item is added, or the measure and compare messages
    // would miss their overrides.
    if (!jobs.SubclassDlgItem(1000, this) || !sorted.SubclassDlgItem(1001, this)) return TRUE;
    // The cast passes the object's address where a text is expected. The list keeps it as the
    // item's data, and the overrides cast it back.
    for (int n : {1, 2, 3}) jobs.AddString(reinterpret_cast<const char*>(new Job(n)));
    for (int n : {5, 4}) sorted.AddString(reinterpret_cast<const char*>(new Job(n)));
    return TRUE;
  }
};

TEST_F(DialogTest, AnOwnerDrawnListsObjectMeasuresDrawsComparesAndDeletesItsItems) {
  JobsDlg dlg;
  ASSERT_TRUE(dlg.Create(202));
  ASSERT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(dlg.m_hWnd, 1000)), &dlg.jobs);
  EXPECT_EQ(dlg.jobs.calls, (std::vector<std::string>{"measure 0", "measure 1", "measure 2"}));
  EXPECT_EQ(dlg.jobs.GetItemHeight(1), 13);
  // Job 5 is measured in the empty list. Job 4 is then compared with it, goes in front and is
  // measured as item 0 too.
  EXPECT_EQ(dlg.sorted.calls, (std::vector<std::string>{"measure 0", "compare 4 5", "measure 0"}));
  ASSERT_EQ(dlg.sorted.GetCount(), 2);
  EXPECT_EQ(reinterpret_cast<Job*>(dlg.sorted.GetItemData(0))->number, 4);

  // Drops the measure calls, so that the next comparison sees the drawing alone.
  dlg.jobs.calls.clear();
  dlg.ShowWindow(SW_SHOW);  // the list, the first tab stop, takes the focus
  dlg.UpdateWindow();
  EXPECT_EQ(dlg.jobs.calls, (std::vector<std::string>{"draw 0 job 1 focus", "draw 0 job 1 entire",
                                                       "draw 1 job 2 entire", "draw 2 job 3 entire"}));
  dlg.jobs.calls.clear();
  // Destroyed here by hand, while the member lists still exist: their DeleteItem frees the jobs.
  dlg.DestroyWindow();  // every item is deleted while the dialog is still there
  EXPECT_EQ(dlg.jobs.calls,
            (std::vector<std::string>{"delete job 1", "delete job 2", "delete job 3"}));
  EXPECT_EQ(dlg.jobs.m_hWnd, nullptr);
}

// ---- The presenter's pump ------------------------------------------------------------------------
int& pumps() {
  static int n = 0;
  return n;
}
// The answer says whether the display window is still open: true keeps the presenter, false ends
// the dialog.
bool open_pump() {
  ++pumps();
  return true;
}
bool closed_pump() {
  ++pumps();
  return false;  // the user closed the display window
}

TEST_F(DialogTest, TheModalLoopPumpsThePresenterWhileItWaits) {
  pumps() = 0;
  plat_dialog_set_presenter(open_pump);
  MinutesDlg dlg;
  type_keys(kStart + 100, {VK_ESCAPE});
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // 100 / 15 is between 6 and 7; the range leaves room for a pump at the start or the end.
  EXPECT_GE(pumps(), 6);  // every 15 ms for 100 ms
  EXPECT_LE(pumps(), 8);
}

TEST_F(DialogTest, AClosedDisplayWindowClosesTheDialogAndTakesThePresenterAway) {
  pumps() = 0;
  plat_dialog_set_presenter(closed_pump);
  MinutesDlg dlg;
  // No key is scheduled, so the pump's false answer is the only thing that can close the dialog.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(pumps(), 1);
  EXPECT_EQ(plat_dialog_presenter(), nullptr);
}

TEST_F(DialogTest, ThePumpOfAHandlerAndTheApplicationsLoopPumpThePresenter) {
  pumps() = 0;
  plat_dialog_set_presenter(open_pump);
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(203));
  // One pass over the waiting messages pumps the presenter once; that call is the 1 in the sums
  // below.
  AfxPumpWindowMessages(&dlg);
  EXPECT_EQ(pumps(), 1);
  // Run: the main window goes after 150 ms, which ends the loop.
  app_.m_pMainWnd = &dlg;
  // The callback captures nothing, so it finds the dialog through the application's main window.
  // It stops its own timer before it ends the window.
  SetTimer(nullptr, 0, 150, [](HWND, UINT, uintptr_t id, DWORD) {
    KillTimer(nullptr, id);
    AfxGetMainWnd()->DestroyWindow();
  });
  EXPECT_EQ(app_.Run(), 0);
  // 150 / 15 makes 10 pumps in Run, with one more or less allowed.
  EXPECT_GE(pumps(), 1 + 9);
  EXPECT_LE(pumps(), 1 + 11);
}

}  // namespace
