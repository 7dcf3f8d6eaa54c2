// Dropped files: one WM_DROPFILES per drop to the window under the point or its nearest
// ancestor that accepts files, the names as given and in order, the buffer rules of
// DragQueryFile, the point, and drops nobody takes.

#include <string>
#include <vector>

#include "platform/win/drop.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;

struct Taken {
  HWND hwnd = nullptr;
  UINT count = 0;
  std::vector<std::string> names;
  std::string cut;  // name 0 in a 5-byte buffer
  UINT cut_result = 0, length = 0;
  POINT point;
  BOOL in_client = 0;
};

class Drops : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    // As a picture viewer does it: every name, then the drop is finished.
    handler() = [this](HWND h, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
      if (m != WM_DROPFILES) return false;
      HDROP drop = reinterpret_cast<HDROP>(wp);
      Taken t;
      t.hwnd = h;
      t.count = DragQueryFile(drop, kDragQueryCount, nullptr, 0);
      for (UINT i = 0; i < t.count; ++i) {
        std::vector<char> name(DragQueryFile(drop, i, nullptr, 0) + 1);
        DragQueryFile(drop, i, name.data(), UINT(name.size()));
        t.names.emplace_back(name.data());
      }
      char small[5] = "xxxx";
      t.cut_result = DragQueryFile(drop, 0, small, sizeof small);
      t.cut = small;
      t.length = DragQueryFile(drop, 0, nullptr, 0);
      t.in_client = DragQueryPoint(drop, &t.point);
      DragFinish(drop);
      taken.push_back(t);
      *r = 0;
      return true;
    };
    main_ = top(100, 100, 400, 300);
    ShowWindow(main_, SW_SHOWNORMAL);
    view_ = child(main_, 0, 0, 300, 200);  // does not take files itself
    DragAcceptFiles(main_, 1);
    pump();
  }
  std::vector<Taken> taken;
  HWND main_ = nullptr, view_ = nullptr;
};

TEST_F(Drops, OneDropIsOneMessageWithTheNamesAsGiven) {
  const std::vector<std::string> names = {"/home/ann/Pictures/A b.RGB", "/home/ann/Pictures/Y.tif"};
  POINT at{0, 0};
  ClientToScreen(view_, &at);
  at.x += 20;
  at.y += 30;
  ASSERT_TRUE(plat_inject_drop(at, names));
  pump();
  ASSERT_EQ(taken.size(), 1u);
  const Taken& t = taken[0];
  EXPECT_EQ(t.hwnd, main_);  // the view's nearest ancestor that takes files
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(t.names, names);
  EXPECT_EQ(t.cut, "/hom");
  EXPECT_EQ(t.cut_result, 4u);
  EXPECT_EQ(t.length, names[0].size());
  EXPECT_TRUE(t.in_client);
  EXPECT_EQ(t.point.x, 20);  // the view lies at the main window's client origin
  EXPECT_EQ(t.point.y, 30);
}

TEST_F(Drops, NamesKeepEveryByteAndAreNeverCutInACharacter) {
  const std::vector<std::string> names = {"aé", "C:\\Old\\PIC.TGA", "line\nbreak", " "};
  POINT at{150, 200};
  ASSERT_TRUE(plat_inject_drop(at, names));
  pump();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].names, names);
  EXPECT_EQ(taken[0].cut, "aé");  // 3 bytes fit in 5
  // The drop is gone after DragFinish; queries on it give nothing.
  HDROP stale = nullptr;
  handler() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_DROPFILES) stale = reinterpret_cast<HDROP>(wp);
    return false;
  };
  ASSERT_TRUE(plat_inject_drop(at, {"aé"}));
  pump();
  ASSERT_NE(stale, nullptr);
  char two[3] = "xx";
  EXPECT_EQ(DragQueryFile(stale, 0, two, sizeof two), 1u);  // "a": the é does not fit
  EXPECT_STREQ(two, "a");
  EXPECT_EQ(DragQueryFile(stale, 0, two, 0), 0u);
  EXPECT_EQ(DragQueryFile(stale, 1, two, sizeof two), 0u);
  DragFinish(stale);
  EXPECT_EQ(DragQueryFile(stale, kDragQueryCount, nullptr, 0), 0u);
  POINT p;
  EXPECT_FALSE(DragQueryPoint(stale, &p));
}

TEST_F(Drops, TheFramePointIsOutsideTheClientArea) {
  RECT r;
  GetWindowRect(main_, &r);
  ASSERT_TRUE(plat_inject_drop({r.left + 50, r.top + 8}, {"/x"}));  // on the caption
  pump();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_FALSE(taken[0].in_client);
  EXPECT_LT(taken[0].point.y, 0);
}

TEST_F(Drops, DropsNobodyTakesGoNowhere) {
  HWND other = top(600, 100, 100, 100);
  ShowWindow(other, SW_SHOWNORMAL);
  pump();
  EXPECT_FALSE(plat_inject_drop({650, 150}, {"/x"}));     // does not take files
  EXPECT_FALSE(plat_inject_drop({900, 700}, {"/x"}));     // no window there
  EXPECT_FALSE(plat_inject_drop({150, 200}, {}));         // no names
  EnableWindow(main_, 0);                                  // a modal box is up
  EXPECT_FALSE(plat_inject_drop({150, 200}, {"/x"}));
  EnableWindow(main_, 1);
  DragAcceptFiles(main_, 0);
  EXPECT_FALSE(plat_inject_drop({150, 200}, {"/x"}));
  pump();
  EXPECT_TRUE(taken.empty());
  DragAcceptFiles(view_, 1);  // the view itself now
  EXPECT_TRUE(plat_inject_drop({150, 200}, {"/x"}));
  pump();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].hwnd, view_);
}

}  // namespace
