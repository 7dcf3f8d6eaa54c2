// Property sheets driven by clicks and keys on the fake clock: a tab click leaves one page
// and shows the next (either may refuse), data exchange on leaving and on OK, Apply Now
// following SetModified and its command reaching the sheet's map, sheets that cannot run,
// and the look at 8 and 24 bits against golden/make_propsheet_goldens.py's images.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/tests/fixture.h"

namespace {

using mfctest::type_keys;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr UINT kTimingPage = 206, kOptionsPage = 207, kAlphaPage = 208, kBetaPage = 209;
constexpr int kMinutes = 1000, kWide = 1001;
// The sheet's layout (docs/platform.md, "Property sheets").
constexpr int kMargin = 6, kRaise = 2, kTabPadding = 6;
constexpr DWORD kStep = 100;  // between scripted clicks

using Trace = std::vector<std::string>;

// A window the sheet is owned by: at its first idle with the sheet shown, `on_shown` runs
// (where a test schedules its input, or looks at the screen).
class Owner : public CWnd {
 public:
  void Arm(std::function<void(HWND sheet)> run) {
    on_shown_ = std::move(run);
    shown_ = false;
  }
  bool Make() {
    return CreateEx(0, AfxRegisterWndClass(0), "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                    nullptr, nullptr);
  }

 protected:
  LRESULT OnEnterIdle(WPARAM, LPARAM lparam) {
    HWND sheet = reinterpret_cast<HWND>(lparam);
    if (!shown_ && ::IsWindowVisible(sheet)) {
      shown_ = true;
      if (on_shown_) on_shown_(sheet);
    }
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  std::function<void(HWND sheet)> on_shown_;
  bool shown_ = false;
};

BEGIN_MESSAGE_MAP(Owner, CWnd)
  ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
END_MESSAGE_MAP()

// A page that writes each call it gets into the trace, and may refuse to be left or shown.
class TracedPage : public CPropertyPage {
 public:
  TracedPage(UINT id, const char* name, Trace* trace) : CPropertyPage(id), name_(name), trace_(trace) {}
  bool refuse_leave = false, refuse_show = false;
  BOOL OnSetActive() override {
    trace_->push_back(name_ + " set-active");
    return !refuse_show && CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    trace_->push_back(name_ + " kill-active");
    return !refuse_leave && CPropertyPage::OnKillActive();
  }
  bool visible_at_end = false;  // the page's window as OK or Cancel came
  void OnOK() override {
    trace_->push_back(name_ + " ok");
    visible_at_end = IsWindowVisible() != 0;
  }
  void OnCancel() override {
    trace_->push_back(name_ + " cancel");
    visible_at_end = IsWindowVisible() != 0;
  }
  BOOL OnApply() override {
    trace_->push_back(name_ + " apply");
    return TRUE;
  }

 private:
  std::string name_;
  Trace* trace_;
};

class TimingPage : public TracedPage {
 public:
  explicit TimingPage(Trace* trace) : TracedPage(kTimingPage, "Timing", trace) {}
  int minutes = 5;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kMinutes, minutes);
    DDV_MinMaxInt(dx, minutes, 1, 60);
  }
};

class OptionsPage : public TracedPage {
 public:
  explicit OptionsPage(Trace* trace) : TracedPage(kOptionsPage, "Options", trace) {}
  int wide = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, kWide, wide); }
};

// A sheet whose map takes Apply Now, noting what the button showed when the command came.
class TracedSheet : public CPropertySheet {
 public:
  TracedSheet(CWnd* owner, Trace* trace, UINT first = 0)
      : CPropertySheet("Settings", owner, first), trace_(trace) {}

 protected:
  void OnApplyNow() {
    trace_->push_back(std::string("sheet apply, button ") +
                      (::IsWindowEnabled(::GetDlgItem(m_hWnd, ID_APPLY_NOW)) ? "enabled" : "grey"));
  }
  DECLARE_MESSAGE_MAP()

 private:
  Trace* trace_;
};

BEGIN_MESSAGE_MAP(TracedSheet, CPropertySheet)
  ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
END_MESSAGE_MAP()

// The sheet most tests run: Timing, then Options.
struct TwoPageSheet {
  TwoPageSheet(CWnd* owner, Trace* trace) : timing(trace), options(trace), sheet(owner, trace) {
    sheet.AddPage(&timing);
    sheet.AddPage(&options);
  }
  TimingPage timing;
  OptionsPage options;
  TracedSheet sheet;
};

// The centre of tab `index` on the screen, from the documented layout and the captions'
// widths in the sheet's font.
POINT tab_centre(HWND sheet, const std::vector<const char*>& captions, int index) {
  HDC dc = GetDC(sheet);
  HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(sheet, WM_GETFONT, 0, 0)));
  int left = kMargin + kRaise, right = left;
  for (int i = 0; i <= index; ++i) {
    SIZE extent{};
    GetTextExtentPoint32(dc, captions[i], static_cast<int>(std::string(captions[i]).size()), &extent);
    left = right;
    right = left + extent.cx + 2 * kTabPadding;
  }
  SelectObject(dc, before);
  ReleaseDC(sheet, dc);
  POINT p{(left + right) / 2, kMargin + kRaise + 8};
  ClientToScreen(sheet, &p);
  return p;
}

POINT button_centre(HWND sheet, int id) {
  RECT r;
  GetWindowRect(GetDlgItem(sheet, id), &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// A click at `p` at time `when`.
void click(DWORD when, POINT p) {
  plat_schedule_mouse_move(when, p.x, p.y);
  plat_schedule_button(when, PLAT_BUTTON_LEFT, true);
  plat_schedule_button(when + 1, PLAT_BUTTON_LEFT, false);
}

class PropertySheetTest : public mfctest::MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    start(app_);
    ASSERT_TRUE(owner_.Make());
    keep(owner_.m_hWnd);
  }
  CWinApp app_;
  Owner owner_;
  Trace trace_;
};

TEST_F(PropertySheetTest, ATabClickLeavesThePageShownAndShowsItsOwnUnlessOneRefuses) {
  struct Case {
    const char* what;
    bool timing_refuses_leave, options_refuses_show;
    Trace trace;
    int active_at_end;
  };
  const Case cases[] = {
      {"switched", false, false,
       {"Timing set-active", "Timing kill-active", "Options set-active", "Options kill-active",
        "Timing ok", "Options ok"},
       1},
      {"Timing keeps its tab", true, false,
       {"Timing set-active", "Timing kill-active"}, 0},
      {"Options will not show", false, true,
       {"Timing set-active", "Timing kill-active", "Options set-active", "Timing kill-active",
        "Timing ok", "Options ok"},
       0},
  };
  for (const Case& c : cases) {
    trace_.clear();
    TwoPageSheet two(&owner_, &trace_);
    TimingPage& timing = two.timing;
    OptionsPage& options = two.options;
    TracedSheet& sheet = two.sheet;
    timing.refuse_leave = c.timing_refuses_leave;
    options.refuse_show = c.options_refuses_show;
    EXPECT_EQ(sheet.GetActivePage(), &timing);
    owner_.Arm([&](HWND hwnd) {
      const DWORD now = GetTickCount();
      click(now + kStep, tab_centre(hwnd, {"Timing", "Options"}, 1));
      click(now + 3 * kStep, button_centre(hwnd, c.timing_refuses_leave ? IDCANCEL : IDOK));
    });
    const INT_PTR result = sheet.DoModal();
    EXPECT_EQ(result, c.timing_refuses_leave ? IDCANCEL : IDOK) << c.what;
    Trace expected = c.trace;
    if (c.timing_refuses_leave) expected.push_back("Timing cancel");
    EXPECT_EQ(trace_, expected) << c.what;
    EXPECT_EQ(sheet.GetActiveIndex(), c.active_at_end) << c.what;
    EXPECT_EQ(sheet.GetActivePage(), sheet.GetPage(c.active_at_end)) << c.what;
    // The active page was the one shown; the other was hidden or never made.
    const TracedPage& active = c.active_at_end == 0 ? static_cast<TracedPage&>(timing) : options;
    const TracedPage& other = c.active_at_end == 0 ? static_cast<TracedPage&>(options) : timing;
    EXPECT_TRUE(active.visible_at_end) << c.what;
    EXPECT_FALSE(other.visible_at_end) << c.what;
    EXPECT_EQ(sheet.m_hWnd, nullptr);
  }
}

TEST_F(PropertySheetTest, FieldsAreTakenWhenAPageIsLeftAndOnOKARefusedOneKeepingItsPage) {
  TwoPageSheet two(&owner_, &trace_);
  TimingPage& timing = two.timing;
  OptionsPage& options = two.options;
  TracedSheet& sheet = two.sheet;
  owner_.Arm([&](HWND hwnd) {
    // The minutes field has the focus with its text selected: "99" is refused on leaving,
    // "30" taken; on Options the check box has the focus: Space ticks it, Enter is OK.
    const DWORD now = GetTickCount();
    const POINT second_tab = tab_centre(hwnd, {"Timing", "Options"}, 1);
    DWORD t = type_keys(now + kStep, {'9', '9'});
    click(t + kStep, second_tab);
    t = type_keys(t + 2 * kStep, {'3', '0'});
    click(t + kStep, second_tab);
    type_keys(t + 2 * kStep, {VK_SPACE, VK_RETURN});
  });
  CaptureStderr();
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_EQ(GetCapturedStderr(), "Orvanta Class Test: Enter an integer between 1 and 60.\n");
  EXPECT_EQ(timing.minutes, 30);
  EXPECT_EQ(options.wide, 1);
  EXPECT_EQ(sheet.GetActivePage(), &options);
}

TEST_F(PropertySheetTest, SetModifiedEnablesApplyNowWhoseCommandReachesTheSheetsMap) {
  TwoPageSheet two(&owner_, &trace_);
  TimingPage& timing = two.timing;
  OptionsPage& options = two.options;
  TracedSheet& sheet = two.sheet;
  std::vector<bool> enabled;
  owner_.Arm([&](HWND hwnd) {
    HWND apply = GetDlgItem(hwnd, ID_APPLY_NOW);
    enabled.push_back(IsWindowEnabled(apply));
    timing.SetModified(TRUE);
    enabled.push_back(IsWindowEnabled(apply));
    options.SetModified(TRUE);  // a page not made yet counts too
    timing.SetModified(FALSE);
    enabled.push_back(IsWindowEnabled(apply));
    options.SetModified(FALSE);
    enabled.push_back(IsWindowEnabled(apply));
    timing.SetModified();
    const DWORD now = GetTickCount();
    click(now + kStep, tab_centre(hwnd, {"Timing", "Options"}, 1));
    click(now + 2 * kStep, button_centre(hwnd, ID_APPLY_NOW));
    click(now + 3 * kStep, button_centre(hwnd, IDCANCEL));
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, false}));
  // The shown page is left and every page made applies before the sheet's map hears the
  // command; the button is grey again by Cancel (a click on it then does nothing).
  EXPECT_EQ(trace_, (Trace{"Timing set-active", "Timing kill-active", "Options set-active",
                           "Options kill-active", "Timing apply", "Options apply",
                           "sheet apply, button enabled", "Timing cancel", "Options cancel"}));
}

TEST_F(PropertySheetTest, ASheetWithoutPagesOrWithABadTemplateDoesNotRun) {
  CPropertyPage missing(999);
  struct Case {
    const char* what;
    std::vector<CPropertyPage*> pages;
    const char* said;
  };
  const Case cases[] = {
      {"no pages", {}, "property sheet: the sheet has no pages\n"},
      {"missing template", {&missing}, "dialog: no dialog template #999 in the module\n"},
  };
  for (const Case& c : cases) {
    CPropertySheet sheet("Settings", &owner_);
    for (CPropertyPage* page : c.pages) sheet.AddPage(page);
    CaptureStderr();
    EXPECT_EQ(sheet.DoModal(), -1) << c.what;
    EXPECT_EQ(GetCapturedStderr(), c.said) << c.what;
    EXPECT_TRUE(IsWindowEnabled(owner_.m_hWnd)) << c.what;
  }
}

TEST_F(PropertySheetTest, TheSheetLooksAsDocumentedAtEightAndTwentyFourBits) {
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  for (int depth : {8, 24}) {
    plat_screen_configure(1024, 768, depth);
    CPropertyPage alpha(kAlphaPage), beta(kBetaPage);
    CPropertySheet sheet("Look", &owner_, 1);
    sheet.AddPage(&alpha);
    sheet.AddPage(&beta);
    std::string image;
    owner_.Arm([&](HWND hwnd) {
      RedrawWindow(hwnd, nullptr, nullptr, RDW_UPDATENOW);
      RECT client;
      GetClientRect(hwnd, &client);
      MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
      image = mfctest::dump_screen(client, "propsheet");
      sheet.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    ASSERT_FALSE(image.empty()) << depth;
    const std::string golden = std::string(ORVANTA_MFC_GOLDEN_DIR) + "/propsheet_look_" +
                               std::to_string(depth) + ".ppm";
    const std::string ae = mfctest::compare_ae(golden, image);
    EXPECT_EQ(ae, "0") << depth << " bits: this run's image: " << image;
    if (ae == "0") std::remove(image.c_str());
  }
  plat_screen_configure(1024, 768, 8);  // the default screen again for the tests after
}

}  // namespace
