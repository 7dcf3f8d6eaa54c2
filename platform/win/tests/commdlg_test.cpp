// The colour and font dialogs: records refused with their error codes, a Cancel without a
// display, choices scripted through the dialogs' own controls (a size outside the limits
// refused while the dialog stays open), what the records give back, the swatches as drawn,
// and pictures of the templates' layouts (the print and file dialogs' too) against goldens
// written from the .rc script.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/win/commdlg.h"
#include "platform/win/dialog_template.h"
#include "platform/win/resource.h"
#include "platform/win/surface.h"
#include "platform/win/tests/harness.h"
#include "platform/win/text.h"

namespace {

using namespace wintest;

class CommonDialogs : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_commdlg_clear_script();
    plat_message_box_clear_answers();
  }
  void TearDown() override {
    plat_commdlg_clear_script();
    WinTest::TearDown();
  }
};

CHOOSECOLOR color_record(COLORREF* custom, DWORD flags, COLORREF start) {
  CHOOSECOLOR cc;
  cc.lStructSize = sizeof cc;
  cc.lpCustColors = custom;
  cc.Flags = flags;
  cc.rgbResult = start;
  return cc;
}

CHOOSEFONT font_record(LOGFONT* lf, DWORD flags) {
  CHOOSEFONT cf;
  cf.lStructSize = sizeof cf;
  cf.lpLogFont = lf;
  cf.Flags = flags;
  return cf;
}

LOGFONT arial(int height) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  return lf;
}

constexpr DWORD kTitlingFont = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;

TEST_F(CommonDialogs, RecordsThatCannotBeUsedFailWithTheirCode) {
  COLORREF custom[kCustomColorCount] = {};
  LOGFONT lf = arial(-13);
  struct ColorCase {
    CHOOSECOLOR cc;
    DWORD error;
  };
  CHOOSECOLOR short_record = color_record(custom, 0, 0);
  short_record.lStructSize = sizeof(CHOOSECOLOR) - 4;
  const ColorCase colour_cases[] = {{short_record, CDERR_STRUCTSIZE},
                                    {color_record(nullptr, CC_FULLOPEN, 0), CDERR_INITIALIZATION}};
  for (ColorCase c : colour_cases) {
    EXPECT_EQ(ChooseColor(&c.cc), 0);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
  }
  EXPECT_EQ(ChooseColor(nullptr), 0);
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);

  struct FontCase {
    CHOOSEFONT cf;
    DWORD error;
  };
  CHOOSEFONT short_font = font_record(&lf, kTitlingFont);
  short_font.lStructSize = 8;
  CHOOSEFONT inverted = font_record(&lf, kTitlingFont);
  inverted.nSizeMin = 72;
  inverted.nSizeMax = 6;
  const FontCase font_cases[] = {{short_font, CDERR_STRUCTSIZE},
                                 {font_record(nullptr, CF_SCREENFONTS), CDERR_INITIALIZATION},
                                 {font_record(&lf, CF_INITTOLOGFONTSTRUCT), CFERR_NOFONTS},
                                 {inverted, CFERR_MAXLESSTHANMIN}};
  for (FontCase c : font_cases) {
    EXPECT_EQ(ChooseFont(&c.cf), 0);
    EXPECT_EQ(CommDlgExtendedError(), c.error);
  }
  EXPECT_EQ(lf.lfHeight, -13);  // nothing written
}

// Without a display and without a script nobody could answer: both end at once as a
// Cancel, the records as they were, and no window is made.
TEST_F(CommonDialogs, WithoutADisplayOrAScriptTheyCancelAtOnce) {
  COLORREF custom[kCustomColorCount] = {RGB(1, 2, 3)};
  CHOOSECOLOR cc = color_record(custom, CC_FULLOPEN | CC_RGBINIT, RGB(10, 20, 30));
  PlatWinTrace trace;
  EXPECT_EQ(ChooseColor(&cc), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cc.rgbResult, RGB(10, 20, 30));
  EXPECT_EQ(custom[0], RGB(1, 2, 3));

  LOGFONT lf = arial(-13);
  CHOOSEFONT cf = font_record(&lf, kTitlingFont);
  cf.nSizeMin = 6;
  cf.nSizeMax = 72;
  EXPECT_EQ(ChooseFont(&cf), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_EQ(cf.iPointSize, 0);
  EXPECT_TRUE(trace.lines().empty());
}

TEST_F(CommonDialogs, ColourTypedIntoTheOpenCustomPart) {
  COLORREF custom[kCustomColorCount];
  for (int i = 0; i < kCustomColorCount; ++i) custom[i] = RGB(i, i, i);
  CHOOSECOLOR cc = color_record(custom, CC_FULLOPEN | CC_RGBINIT, RGB(255, 255, 255));
  plat_commdlg_script_text(kColorRed, "12");
  plat_commdlg_script_text(kColorGreen, "200");
  plat_commdlg_script_text(kColorBlue, "300");  // beyond a channel: its largest value
  plat_commdlg_script_click(kColorAddCustom);
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(ChooseColor(&cc), 1);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cc.rgbResult, RGB(12, 200, 255));
  EXPECT_EQ(custom[0], RGB(12, 200, 255));  // added to the custom colours and written back
  EXPECT_EQ(custom[1], RGB(1, 1, 1));
}

TEST_F(CommonDialogs, ColourChosenBySwatches) {
  struct Case {
    DWORD flags;
    std::vector<int> clicks;
    BOOL result;
    COLORREF colour;
  };
  const Case cases[] = {
      // The second row holds the full hues: red first, blue sixth.
      {0, {kColorBasicFirst + 8, IDOK}, 1, RGB(255, 0, 0)},
      {CC_RGBINIT, {kColorBasicFirst + 13, IDOK}, 1, RGB(0, 0, 255)},
      // The last row is greys from black to white; a custom swatch gives its colour.
      {0, {kColorBasicFirst + 47, IDOK}, 1, RGB(255, 255, 255)},
      {0, {kColorCustomFirst + 3, IDOK}, 1, RGB(3, 3, 3)},
      // Cancel: FALSE, no error, nothing written.
      {CC_RGBINIT, {kColorBasicFirst + 8, IDCANCEL}, 0, RGB(9, 9, 9)},
      // Steps ran out with the dialog still open: a Cancel.
      {CC_RGBINIT, {kColorBasicFirst + 8}, 0, RGB(9, 9, 9)},
  };
  for (const Case& c : cases) {
    COLORREF custom[kCustomColorCount];
    for (int i = 0; i < kCustomColorCount; ++i) custom[i] = RGB(i, i, i);
    CHOOSECOLOR cc = color_record(custom, c.flags, RGB(9, 9, 9));
    for (int id : c.clicks) plat_commdlg_script_click(id);
    EXPECT_EQ(ChooseColor(&cc), c.result);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(cc.rgbResult, c.colour) << c.clicks.front();
    plat_commdlg_clear_script();
  }
}

// The owner hears WM_ENTERIDLE from the dialog's loop while it waits; the test looks at
// the dialog then.
struct Watch {
  HWND dialog = nullptr;
  std::function<void(HWND)> look;
};
Watch& watch() {
  static Watch w;
  return w;
}

class CommonDialogsWatched : public CommonDialogs {
 protected:
  void SetUp() override {
    CommonDialogs::SetUp();
    watch() = Watch();
    handler() = [](HWND, UINT message, WPARAM, LPARAM lparam, LRESULT*) {
      if (message == WM_ENTERIDLE && watch().look) {
        watch().dialog = reinterpret_cast<HWND>(lparam);
        watch().look(watch().dialog);
      }
      return false;
    };
    owner_ = top(0, 0, 700, 500);
    ShowWindow(owner_, SW_SHOW);
    pump();
  }
  HWND owner_ = nullptr;
};

// Without CC_FULLOPEN the dialog shows only its left part until "Define Custom Colors"
// opens the rest; CC_FULLOPEN opens it at once and greys that button.
TEST_F(CommonDialogsWatched, TheCustomPartOpensOnRequest) {
  struct Seen {
    int width = 0;
    bool red_visible = false;
    bool define_enabled = false;
  };
  std::vector<Seen> seen;
  watch().look = [&](HWND d) {
    RECT r;
    GetClientRect(d, &r);
    seen.push_back({r.right, IsWindowVisible(GetDlgItem(d, kColorRed)) != 0,
                    IsWindowEnabled(GetDlgItem(d, kColorDefineCustom)) != 0});
  };
  COLORREF custom[kCustomColorCount] = {};
  CHOOSECOLOR cc = color_record(custom, CC_RGBINIT, RGB(1, 2, 3));
  cc.hwndOwner = owner_;
  plat_commdlg_script_click(kColorDefineCustom);
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(ChooseColor(&cc), 1);
  EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
  ASSERT_FALSE(seen.empty());
  const Seen closed = seen.front(), open = seen.back();
  EXPECT_EQ(closed.width, MulDiv(148, 7, 4));
  EXPECT_FALSE(closed.red_visible);
  EXPECT_TRUE(closed.define_enabled);
  EXPECT_EQ(open.width, MulDiv(298, 7, 4));
  EXPECT_TRUE(open.red_visible);
  EXPECT_FALSE(open.define_enabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));  // given back after the dialog

  seen.clear();
  cc.Flags = CC_FULLOPEN | CC_PREVENTFULLOPEN;
  plat_commdlg_script_click(IDCANCEL);
  EXPECT_EQ(ChooseColor(&cc), 0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().width, MulDiv(298, 7, 4));
  EXPECT_FALSE(seen.front().define_enabled);
}

// A swatch as drawn: its colour inside a shadow ring, and the chosen one ringed in the
// window text colour (checked at 24 bits, where every colour is itself).
TEST_F(CommonDialogsWatched, SwatchesShowTheirColours) {
  plat_screen_configure(1024, 768, 24);
  struct Pixels {
    COLORREF inside = 0, ring = 0, chosen_ring = 0, other_ring = 0, preview = 0;
  } px;
  watch().look = [&](HWND d) {
    HWND red = GetDlgItem(d, kColorBasicFirst + 8), blue = GetDlgItem(d, kColorBasicFirst + 13);
    HDC dc = GetDC(red);
    px.inside = GetPixel(dc, 5, 5);
    px.ring = GetPixel(dc, 1, 5);
    px.chosen_ring = GetPixel(dc, 0, 5);
    ReleaseDC(red, dc);
    dc = GetDC(blue);
    px.other_ring = GetPixel(dc, 0, 5);
    ReleaseDC(blue, dc);
    HWND preview = GetDlgItem(d, kColorPreview);
    dc = GetDC(preview);
    px.preview = GetPixel(dc, 20, 20);
    ReleaseDC(preview, dc);
  };
  COLORREF custom[kCustomColorCount] = {};
  CHOOSECOLOR cc = color_record(custom, CC_RGBINIT | CC_FULLOPEN, RGB(255, 0, 0));
  cc.hwndOwner = owner_;
  plat_commdlg_script_click(IDCANCEL);
  EXPECT_EQ(ChooseColor(&cc), 0);
  EXPECT_EQ(px.inside, RGB(255, 0, 0));
  EXPECT_EQ(px.ring, GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(px.chosen_ring, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(px.other_ring, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(px.preview, RGB(255, 0, 0));
  plat_screen_configure(1024, 768, 8);
}

// The titling dialog's request: sizes 6-72, no effects, starting from a 10-point Arial.
// 5 and 73 are refused with a message while the dialog stays open; the size typed next is
// given back in tenths and as the character height at 96 dots per inch.
TEST_F(CommonDialogs, FontSizeOutsideTheLimitsIsRefusedAndTheDialogStaysOpen) {
  LOGFONT lf = arial(-MulDiv(10, 96, 72));
  lf.lfUnderline = 1;  // left alone without CF_EFFECTS
  CHOOSEFONT cf = font_record(&lf, kTitlingFont);
  cf.nSizeMin = 6;
  cf.nSizeMax = 72;
  plat_commdlg_script_text(kFontFace, "times new roman");
  plat_commdlg_script_text(kFontStyle, "Bold");
  plat_commdlg_script_text(kFontSize, "5");
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_text(kFontSize, "73");
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_text(kFontSize, "12");
  plat_commdlg_script_click(IDOK);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ChooseFont(&cf), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "Font: Size must be between 6 and 72 points.\n"
            "Font: Size must be between 6 and 72 points.\n");
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(cf.iPointSize, 120);
  EXPECT_EQ(lf.lfHeight, -MulDiv(12, 96, 72));
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE);
}

// A refused choice is never given back: when the steps end after it, the dialog ends as
// a Cancel with the record untouched.
TEST_F(CommonDialogs, RefusedChoicesAreNeverReturned) {
  struct Case {
    int id;
    const char* text;
    const char* said;
  };
  const Case cases[] = {
      {kFontSize, "5", "Font: Size must be between 6 and 72 points.\n"},
      {kFontSize, "73", "Font: Size must be between 6 and 72 points.\n"},
      {kFontSize, "72.5", "Font: Size must be between 6 and 72 points.\n"},
      {kFontSize, "twelve", "Font: Size must be a number.\n"},
      {kFontSize, "99999", "Font: Size must be a number.\n"},
      {kFontFace, "Wingdings",
       "Font: There is no font with that name.\nChoose a font from the list of fonts.\n"},
      {kFontStyle, "Oblique",
       "Font: There is no style of this font by that name.\nChoose a style from the list of "
       "styles.\n"},
  };
  for (const Case& c : cases) {
    LOGFONT lf = arial(-13);
    CHOOSEFONT cf = font_record(&lf, kTitlingFont);
    cf.nSizeMin = 6;
    cf.nSizeMax = 72;
    plat_commdlg_script_text(c.id, c.text);
    plat_commdlg_script_click(IDOK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ChooseFont(&cf), 0) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    EXPECT_EQ(cf.iPointSize, 0);
  }
}

// Cancel after a good choice: FALSE, no error, the record as it was.
TEST_F(CommonDialogs, FontCancelledGivesNothing) {
  LOGFONT lf = arial(-13);
  CHOOSEFONT cf = font_record(&lf, kTitlingFont);
  cf.nSizeMin = 6;
  cf.nSizeMax = 72;
  plat_commdlg_script_text(kFontFace, "Courier New");
  plat_commdlg_script_text(kFontSize, "24");
  plat_commdlg_script_click(IDCANCEL);
  EXPECT_EQ(ChooseFont(&cf), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(lf.lfHeight, -13);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(cf.iPointSize, 0);
}

TEST_F(CommonDialogs, FontChoicesGiveTheirRecords) {
  struct Case {
    DWORD flags;
    const char* face;
    const char* style;
    const char* size;
    int tenths;
    int height;
    int weight;
    BYTE italic;
    WORD type;
  };
  const Case cases[] = {
      {kTitlingFont, "Courier New", "Italic", "10.5", 105, -14, FW_NORMAL, 1,
       SCREEN_FONTTYPE | ITALIC_FONTTYPE},
      {kTitlingFont, "MS Sans Serif", "bold italic", " 72 ", 720, -96, FW_BOLD, 1,
       SCREEN_FONTTYPE | BOLD_FONTTYPE | ITALIC_FONTTYPE},
      {kTitlingFont, "System", "Regular", "6", 60, -8, FW_NORMAL, 0,
       SCREEN_FONTTYPE | REGULAR_FONTTYPE},
      // Without CF_LIMITSIZE any size from 1 point on.
      {CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT, "Arial", "Regular", "100", 1000, -133, FW_NORMAL,
       0, SCREEN_FONTTYPE | REGULAR_FONTTYPE},
  };
  for (const Case& c : cases) {
    LOGFONT lf = arial(-13);
    CHOOSEFONT cf = font_record(&lf, c.flags);
    cf.nSizeMin = 6;
    cf.nSizeMax = 72;
    plat_commdlg_script_text(kFontFace, c.face);
    plat_commdlg_script_text(kFontStyle, c.style);
    plat_commdlg_script_text(kFontSize, c.size);
    plat_commdlg_script_click(IDOK);
    EXPECT_EQ(ChooseFont(&cf), 1) << c.face;
    EXPECT_EQ(cf.iPointSize, c.tenths) << c.face;
    EXPECT_EQ(lf.lfHeight, c.height) << c.face;
    EXPECT_EQ(lf.lfWeight, c.weight) << c.face;
    EXPECT_EQ(lf.lfItalic, c.italic) << c.face;
    EXPECT_EQ(cf.nFontType, c.type) << c.face;
  }
}

// The start comes from the caller's LOGFONT with CF_INITTOLOGFONTSTRUCT: OK at once gives
// it back as it was (face, size from the height, style from weight and italics).
TEST_F(CommonDialogsWatched, TheCallersFontIsTheStart) {
  std::map<int, std::string> shown;
  bool effects_visible = true;
  watch().look = [&](HWND d) {
    for (int id : {kFontFace, kFontStyle, kFontSize}) {
      char text[64] = {};
      GetDlgItemText(d, id, text, sizeof text);
      shown[id] = text;
    }
    effects_visible = IsWindowVisible(GetDlgItem(d, kFontUnderline)) != 0;
  };
  LOGFONT lf = arial(-MulDiv(14, 96, 72));
  lf.lfWeight = FW_BOLD;
  CHOOSEFONT cf = font_record(&lf, kTitlingFont);
  cf.hwndOwner = owner_;
  cf.nSizeMin = 6;
  cf.nSizeMax = 72;
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(ChooseFont(&cf), 1);
  EXPECT_EQ(shown[kFontFace], "Arial");
  EXPECT_EQ(shown[kFontStyle], "Bold");
  EXPECT_EQ(shown[kFontSize], "14");
  EXPECT_FALSE(effects_visible);
  EXPECT_EQ(cf.iPointSize, 140);
  EXPECT_EQ(lf.lfHeight, -MulDiv(14, 96, 72));
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
}

// Effects are shown and given back only with CF_EFFECTS.
TEST_F(CommonDialogsWatched, EffectsOnlyWithTheirFlag) {
  bool effects_visible = false;
  watch().look = [&](HWND d) {
    effects_visible = IsWindowVisible(GetDlgItem(d, kFontUnderline)) != 0;
  };
  LOGFONT lf = arial(-13);
  CHOOSEFONT cf = font_record(&lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS);
  cf.hwndOwner = owner_;
  cf.rgbColors = RGB(0, 0, 128);
  plat_commdlg_script_click(kFontUnderline);
  plat_commdlg_script_click(kFontStrikeOut);
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(ChooseFont(&cf), 1);
  EXPECT_TRUE(effects_visible);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(cf.rgbColors, RGB(0, 0, 128));
  EXPECT_EQ(cf.iPointSize, 100);  // 13 pixels at 96 dpi: 9.75 points, shown as 10
}

// A face taken from the face box's list by the keyboard: the list's choice goes into the
// box's edit and is what OK gives back.
TEST_F(CommonDialogsWatched, FaceChosenFromTheListByKeys) {
  bool pressed = false;
  watch().look = [&](HWND d) {
    if (pressed) return;
    pressed = true;
    SetFocus(GetDlgItem(d, kFontFace));
    plat_inject_key(VK_DOWN, true);
    plat_inject_key(VK_DOWN, false);
  };
  LOGFONT lf = arial(-13);
  CHOOSEFONT cf = font_record(&lf, kTitlingFont);
  cf.hwndOwner = owner_;
  cf.nSizeMin = 6;
  cf.nSizeMax = 72;
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(ChooseFont(&cf), 1);
  EXPECT_STREQ(lf.lfFaceName, "Courier");  // the face after Arial in the sorted list
  EXPECT_EQ(cf.iPointSize, 100);
}

// ---- Pictures of the templates' layouts --------------------------------------------------

// Paints its client area in the pure colour of the kind of control it stands for; its
// id is the kind.
constexpr const char* kLayoutClass = "CommdlgLayoutFill";
enum Kind { kButton, kStatic, kEdit, kCombo, kSwatch, kList, kKinds };
COLORREF kind_colour(int kind) {
  static const COLORREF colours[kKinds] = {RGB(255, 0, 0),   RGB(0, 255, 0),
                                           RGB(0, 0, 255),   RGB(255, 255, 0),
                                           RGB(255, 0, 255), RGB(0, 255, 255)};
  return colours[kind % kKinds];
}
LRESULT LayoutFillProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(kind_colour(GetDlgCtrlID(hwnd)));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The dialog's template with every control but the group boxes (frames round others)
// made a fill of its kind, as a frameless dialog at the screen's corner.
std::vector<uint8_t> layout_template(const char* name, int* cx, int* cy) {
  HINSTANCE module = GetModuleHandle("commdlg");
  HRSRC resource = FindResource(module, name, RT_DIALOG);
  if (!resource) return {};
  platwin::DialogTemplate t;
  std::string error;
  if (!platwin::read_dialog_template(LockResource(LoadResource(module, resource)),
                                     SizeofResource(module, resource), &t, &error))
    return {};
  *cx = t.cx;
  *cy = t.cy;
  platwin::DialogTemplateWriter w(WS_POPUP | WS_VISIBLE, 0, 0, 0, t.cx, t.cy, "", t.point_size,
                                  t.face);
  for (const platwin::DialogItemTemplate& item : t.items) {
    const uint16_t atom = item.class_name.ordinal ? item.class_name.number : 0;
    const uint32_t type = item.style & 0xF;
    int kind;
    if (atom == platwin::kAtomButton) {
      if (type == BS_GROUPBOX) continue;
      kind = type == BS_OWNERDRAW ? kSwatch : kButton;
    } else if (atom == platwin::kAtomStatic) {
      kind = kStatic;
    } else if (atom == platwin::kAtomEdit) {
      kind = kEdit;
    } else if (atom == platwin::kAtomListBox) {
      kind = kList;
    } else {
      kind = kCombo;
    }
    w.add_item_named(WS_VISIBLE, 0, item.x, item.y, item.cx, item.cy,
                     static_cast<uint16_t>(kind), kLayoutClass, "");
  }
  return w.bytes();
}

class CommonDialogLayout : public CommonDialogs,
                           public ::testing::WithParamInterface<std::tuple<const char*, int>> {
 protected:
  void TearDown() override {
    CommonDialogs::TearDown();
    plat_screen_configure(1024, 768, 8);  // the screen the other tests expect
  }
};

TEST_P(CommonDialogLayout, MatchesTheGolden) {
  static const bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = LayoutFillProc;
    wc.lpszClassName = kLayoutClass;
    return RegisterClass(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  const std::string name = std::get<0>(GetParam());
  const int depth = std::get<1>(GetParam());
  int cx = 0, cy = 0;
  const std::vector<uint8_t> bytes = layout_template(name.c_str(), &cx, &cy);
  ASSERT_FALSE(bytes.empty()) << name;
  // "MS Sans Serif" 8 has base units 7 by 13.
  plat_screen_configure(MulDiv(cx, 7, 4), MulDiv(cy, 13, 8), depth);
  HWND d = plat_create_dialog_bytes(GetModuleHandle(nullptr), bytes.data(), bytes.size(),
                                    nullptr, nullptr, 0);
  ASSERT_NE(d, nullptr);
  windows_.push_back(d);
  pump();
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string out = testing::TempDir() + "commdlg_" + lower + "_" + std::to_string(depth) + ".ppm";
  ASSERT_TRUE(plat_screen_dump_ppm(out.c_str()));
  const std::string golden =
      std::string(ORVANTA_WIN_GOLDEN_DIR) + "/commdlg_" + lower + ".ppm";
  const std::vector<uint8_t> want = read_file(golden), got = read_file(out);
  ASSERT_FALSE(want.empty()) << golden;
  EXPECT_TRUE(want == got) << "the dump " << out << " differs from " << golden;
  if (std::system("test -x /usr/bin/compare") == 0) {
    const std::string command = "/usr/bin/compare -metric AE '" + golden + "' '" + out +
                                "' null: 2>&1 | grep -qx 0";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  } else {
    std::printf("skipped the ImageMagick check: /usr/bin/compare is missing\n");
  }
  std::remove(out.c_str());
}

INSTANTIATE_TEST_SUITE_P(Templates, CommonDialogLayout,
                         ::testing::Combine(::testing::Values("CHOOSECOLOR", "CHOOSEFONT", "PRINTSETUP", "FILEOPEN"),
                                            ::testing::Values(8, 24)));

}  // namespace
