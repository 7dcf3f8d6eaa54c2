// Bitmap buttons: the images their captions name, the size they take from the up image,
// and what each state shows on screen, compared with golden/make_bitmap_button_goldens.py's
// images made from the bitmap files themselves.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/mfc/tests/fixture.h"

namespace {

using namespace mfctest;

constexpr int kScreenW = 1024, kScreenH = 768, kDepth = 24;
constexpr int kBitmapW = 24, kBitmapH = 16;  // the size of the test's PNEXT images
constexpr UINT kButtonsDialog = 205;
// The controls of the dialog template above; AutoLoad finds a control by its number and its images
// by that control's caption.
constexpr UINT kEdit = 1000, kUp = 1001, kDown = 1002, kFocus = 1003, kDisabled = 1004,
               kMissing = 1005, kUpOnly = 1006;

class BitmapButtonTest : public MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    // The screen is set up after the base fixture and before a test creates a window, so the
    // images are drawn at a known size and depth.
    plat_screen_configure(kScreenW, kScreenH, kDepth);
  }
};

// Empties the queue and returns without waiting for more, so posted messages and due paints are
// handled before the test looks at the result.
void pump() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

TEST_F(BitmapButtonTest, AutoLoadTakesTheCaptionsImagesAndTheUpImagesSize) {
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(kButtonsDialog));
  keep(dlg.m_hWnd);
  CBitmapButton button;
  ASSERT_TRUE(button.AutoLoad(kUp, &dlg));
  // The button object is now the permanent wrapper of the dialog's control, not a temporary one.
  EXPECT_EQ(CWnd::FromHandlePermanent(dlg.GetDlgItem(kUp)->m_hWnd), &button);
  for (CBitmap* bitmap : {&button.m_bitmap, &button.m_bitmapSel, &button.m_bitmapFocus,
                          &button.m_bitmapDisabled})
    EXPECT_NE(bitmap->m_hObject, nullptr);
  CRect rect;
  button.GetWindowRect(&rect);
  EXPECT_EQ(rect.Width(), kBitmapW);
  EXPECT_EQ(rect.Height(), kBitmapH);

  // Without the caption's up or down image the control is left as it was.
  for (UINT id : {kMissing, kUpOnly}) {
    // A new object for each control, so the null handle checked below can only come from the
    // refused call.
    CBitmapButton refused;
    CRect before;
    dlg.GetDlgItem(id)->GetWindowRect(&before);
    EXPECT_FALSE(refused.AutoLoad(id, &dlg)) << id;
    EXPECT_EQ(refused.m_hWnd, nullptr) << id;
    CRect after;
    dlg.GetDlgItem(id)->GetWindowRect(&after);
    EXPECT_EQ(after, before) << id;
  }
}

TEST_F(BitmapButtonTest, LoadBitmapsNeedsTheUpImageAndEveryOtherOneNamed) {
  struct Case {
    const char *up, *down, *focus, *disabled;
    bool loaded;
  };
  const Case cases[] = {
      {"PNEXTU", "PNEXTD", "PNEXTF", "PNEXTX", true},
      {"PNEXTU", nullptr, nullptr, nullptr, true},
      {nullptr, "PNEXTD", nullptr, nullptr, false},
      {"MISSINGU", "PNEXTD", nullptr, nullptr, false},
      {"PNEXTU", "PNEXTD", "MISSINGF", nullptr, false},
  };
  for (const Case& c : cases) {
    CBitmapButton button;
    // The comparison turns the BOOL into a bool, so that it can be compared with the expected
    // value.
    EXPECT_EQ(button.LoadBitmaps(c.up, c.down, c.focus, c.disabled) != FALSE, c.loaded)
        << (c.up ? c.up : "-") << " " << (c.focus ? c.focus : "-");
  }
  CBitmapButton reloaded;  // loading again lets the images held before go
  ASSERT_TRUE(reloaded.LoadBitmaps("PNEXTU", "PNEXTD", "PNEXTF", "PNEXTX"));
  // This call names the up image alone. The other three must end up empty rather than keep the
  // images of the first call.
  ASSERT_TRUE(reloaded.LoadBitmaps("PNEXTU"));
  EXPECT_EQ(reloaded.m_bitmapSel.m_hObject, nullptr);
  EXPECT_EQ(reloaded.m_bitmapDisabled.m_hObject, nullptr);
}

TEST_F(BitmapButtonTest, EachStateShowsTheImageItNames) {
  if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "/usr/bin/compare is not installed";
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(kButtonsDialog));
  keep(dlg.m_hWnd);
  CBitmapButton buttons[4];
  // The same index picks the button, its control, its state and its golden image, so ids and names
  // must keep the same order.
  const UINT ids[4] = {kUp, kDown, kFocus, kDisabled};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(buttons[i].AutoLoad(ids[i], &dlg));
  dlg.ShowWindow(SW_SHOW);
  pump();
  // The states are set after the first pump has shown the dialog, and the second pump lets the
  // changes paint before the screen is read. Button 0 is left alone as the plain up state.
  buttons[1].SetState(TRUE);
  buttons[2].SetFocus();
  buttons[3].EnableWindow(FALSE);
  pump();
  // If the edit field still had the focus, the focus button would show its up image and the
  // comparison below would fail for a less obvious reason.
  ASSERT_NE(dlg.GetDlgItem(kEdit)->m_hWnd, ::GetFocus());

  const char* const names[4] = {"up", "down", "focus", "disabled"};
  for (int i = 0; i < 4; ++i) {
    CRect rect;
    buttons[i].GetWindowRect(&rect);
    const std::string image = dump_screen(rect, "bitmap-button");
    ASSERT_FALSE(image.empty());
    const std::string golden =
        std::string(ORVANTA_MFC_GOLDEN_DIR) + "/bitmap_button_" + names[i] + ".ppm";
    const std::string ae = compare_ae(golden, image);
    EXPECT_EQ(ae, "0") << names[i] << ": this run's image: " << image;
    // A matching image is removed; one that differs stays on disk, at the path the failure message
    // gives.
    if (ae == "0") std::remove(image.c_str());
  }
}

}  // namespace
