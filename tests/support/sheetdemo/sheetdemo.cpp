// A two-page property sheet ("Timing" with a minutes field, "Options" with a check box)
// presented on a display. Once it is up it prints "ready", "tab N X Y W H" per tab and
// "button ID X Y W H" per button (screen pixels; tabs from the documented layout); each
// page's activation prints "set-active NAME" / "kill-active NAME"; at the end "result N",
// "active N" and the fields as "minutes N" and "wide N". A test tool for xdotool.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/mfc/mfc.h"
#include "platform/win/present/present.h"

namespace {

constexpr UINT kTimingPage = 100, kOptionsPage = 101;
constexpr int kMinutes = 1000, kWide = 1001;
// The sheet's tab strip (docs/platform.md, "Property sheets").
constexpr int kMargin = 6, kRaise = 2, kTabPadding = 6, kStripHeight = 20;
const char* const kCaptions[] = {"Timing", "Options"};

class DemoPage : public CPropertyPage {
 public:
  DemoPage(UINT id, const char* name) : CPropertyPage(id), name_(name) {}
  BOOL OnSetActive() override {
    std::printf("set-active %s\n", name_);
    std::fflush(stdout);
    return CPropertyPage::OnSetActive();
  }
  BOOL OnKillActive() override {
    std::printf("kill-active %s\n", name_);
    std::fflush(stdout);
    return CPropertyPage::OnKillActive();
  }

 private:
  const char* name_;
};

class TimingPage : public DemoPage {
 public:
  TimingPage() : DemoPage(kTimingPage, "Timing") {}
  int minutes = 5;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kMinutes, minutes);
    DDV_MinMaxInt(dx, minutes, 1, 60);
  }
};

class OptionsPage : public DemoPage {
 public:
  OptionsPage() : DemoPage(kOptionsPage, "Options") {}
  int wide = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override { DDX_Check(dx, kWide, wide); }
};

void print_rect(const char* what, int n, const RECT& r) {
  std::printf("%s %d %ld %ld %ld %ld\n", what, n, long(r.left), long(r.top),
              long(r.right - r.left), long(r.bottom - r.top));
}

// Once the sheet is up: where its tabs and buttons are on the screen.
bool g_told = false;
bool pump_and_tell() {
  const bool open = plat_present_pump();
  HWND sheet = GetActiveWindow();
  if (g_told || !sheet || !IsWindowVisible(sheet) || !GetDlgItem(sheet, ID_APPLY_NOW)) return open;
  g_told = true;
  std::printf("ready\n");
  HDC dc = GetDC(sheet);
  HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(sheet, WM_GETFONT, 0, 0)));
  int left = kMargin + kRaise;
  for (int i = 0; i < 2; ++i) {
    SIZE extent{};
    GetTextExtentPoint32(dc, kCaptions[i], static_cast<int>(std::strlen(kCaptions[i])), &extent);
    RECT tab{left, kMargin + kRaise, left + extent.cx + 2 * kTabPadding, kMargin + kStripHeight};
    MapWindowPoints(sheet, nullptr, reinterpret_cast<POINT*>(&tab), 2);
    print_rect("tab", i, tab);
    left += extent.cx + 2 * kTabPadding;
  }
  SelectObject(dc, before);
  ReleaseDC(sheet, dc);
  for (int id : {IDOK, IDCANCEL, static_cast<int>(ID_APPLY_NOW), static_cast<int>(ID_HELP)}) {
    RECT r;
    GetWindowRect(GetDlgItem(sheet, id), &r);
    print_rect("button", id, r);
  }
  std::fflush(stdout);
  return open;
}

class DemoApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    if (!plat_present_open()) {
      std::fprintf(stderr, "sheetdemo: needs a display\n");
      status_ = 1;
      return FALSE;
    }
    plat_dialog_set_presenter(pump_and_tell);
    TimingPage timing;
    OptionsPage options;
    CPropertySheet sheet("Settings");
    sheet.AddPage(&timing);
    sheet.AddPage(&options);
    const INT_PTR result = sheet.DoModal();
    plat_dialog_set_presenter(nullptr);
    plat_present_close();
    std::printf("result %d\nactive %d\nminutes %d\nwide %d\n", static_cast<int>(result),
                sheet.GetActiveIndex(), timing.minutes, options.wide);
    std::fflush(stdout);
    return FALSE;
  }
  int ExitInstance() override { return status_; }

 private:
  int status_ = 0;
};

DemoApp the_app;

}  // namespace
