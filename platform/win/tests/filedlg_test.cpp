// The file dialogs: records refused with their codes, a Cancel without a display, files
// listed by filter and pattern and chosen through the dialog's own controls (several at
// once, names with blanks refused), the working directory as the dialog moves it, the
// prompts of Save, hooks on the programs' own templates, and the texts underneath:
// filter lists, patterns, typed names and result texts.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/tests/scratch.h"
#include "platform/win/commdlg.h"
#include "platform/win/filedlg_names.h"
#include "platform/win/listbox.h"
#include "platform/win/tests/harness.h"
#include "platform/win/window_input.h"

namespace {

using namespace wintest;
using namespace std::string_view_literals;
using platwin::build_file_result;
using platwin::FileResult;
using platwin::name_matches;
using platwin::parse_filter_list;
using platwin::split_patterns;

// ---- The texts underneath ----------------------------------------------------------------

TEST(FileDialogNames, FilterListsGiveTheirPairs) {
  // The picture viewer's first pairs, the editor's list with blanks round its patterns,
  // and a list cut short after a label.
  const std::string viewer(
      "Image File (*.rgb, etc)\0*.rgb;*.bmp\0RGB File (*.rgb)\0*.rgb\0\0"sv);
  const auto filters = parse_filter_list(platwin::filter_list_bytes(viewer.c_str()));
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].label, "Image File (*.rgb, etc)");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.rgb", "*.bmp"}));
  EXPECT_EQ(filters[1].pattern_text, "*.rgb");

  const std::string_view media = "All Media\0*.avi; *.wav; *.fli\0Project File (*.prj) \0 *.prj \0"sv;
  const auto more = parse_filter_list(media);
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[0].patterns, (std::vector<std::string>{"*.avi", "*.wav", "*.fli"}));
  EXPECT_EQ(more[1].patterns, std::vector<std::string>{"*.prj"});

  EXPECT_TRUE(parse_filter_list("Label only\0"sv).empty());
  EXPECT_TRUE(parse_filter_list(std::string_view()).empty());
  EXPECT_TRUE(platwin::filter_list_bytes(nullptr).empty());
  EXPECT_EQ(split_patterns(" ; *.a ;;\t*.b\t; "), (std::vector<std::string>{"*.a", "*.b"}));
}

TEST(FileDialogNames, PatternsMatchIgnoringCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "Makefile", true},  {"*.*", "a.b", true},     {"*", ".hidden", true},
      {"*.rgb", "b.RGB", true},   {"*.rgb", "b.rgbx", false}, {"*.rgb", "rgb", false},
      {"?.tif", "c.tif", true},   {"?.tif", "cc.tif", false}, {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false}, {"*.", "name.", true},    {"", "", true},
      {"", "a", false},           {"*", "", true},          {"\xff*", "\xff\x01", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(name_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// Matching goes back only to the last "*", so a pattern of many stars against a long name
// that fails at its end takes no time to speak of.
TEST(FileDialogNames, ManyStarsDoNotTakeLong) {
  const std::string name(20000, 'a');
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*b";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(name_matches(pattern, name));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(FileDialogNames, ResultsOfOneFileAndOfSeveral) {
  FileResult one = build_file_result("/data/pics", {"A.rgb"});
  EXPECT_EQ(one.text, "/data/pics/A.rgb");
  EXPECT_EQ(one.file_offset, 11u);
  EXPECT_EQ(one.extension_offset, 13u);
  EXPECT_EQ(one.title, "A.rgb");
  FileResult root = build_file_result("/", {"Makefile"});
  EXPECT_EQ(root.text, "/Makefile");
  EXPECT_EQ(root.extension_offset, root.text.size());  // none: the text's end
  FileResult dotted = build_file_result("/d", {".profile"});
  EXPECT_EQ(dotted.extension_offset, dotted.text.size());
  FileResult several = build_file_result("/data/pics", {"A.rgb", "b.RGB"});
  EXPECT_EQ(several.text, "/data/pics A.rgb b.RGB");
  EXPECT_EQ(several.file_offset, 11u);
  EXPECT_EQ(several.extension_offset, 0u);
  EXPECT_EQ(several.title, "");
  EXPECT_EQ(build_file_result("/", {"a", "b"}).text, "/ a b");

  EXPECT_EQ(platwin::split_typed_names("  a.rgb   b.rgb "), (std::vector<std::string>{"a.rgb", "b.rgb"}));
  EXPECT_TRUE(platwin::holds_blank("d e.rgb"));
  EXPECT_TRUE(platwin::holds_blank("tab\there"));
  EXPECT_FALSE(platwin::holds_blank("\xff\x01.rgb"));
  EXPECT_FALSE(platwin::has_extension("proj1"));
  EXPECT_FALSE(platwin::has_extension("dir.d/proj1"));
  EXPECT_FALSE(platwin::has_extension(".profile"));
  EXPECT_TRUE(platwin::has_extension("proj1.prj"));
}

// ---- The dialogs -----------------------------------------------------------------------

// The picture viewer's Open: several files, file and path required, no network button,
// no read-only box, default extension "rgb", its nine filters.
constexpr DWORD kViewerFlags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                               OFN_NONETWORKBUTTON | OFN_HIDEREADONLY;
// A filter list in the platform's form: each text ended by a zero byte, the list by an
// empty text.
std::string filter_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string list;
  for (const auto& [label, patterns] : pairs) list += label + '\0' + patterns + '\0';
  return list + '\0';
}
const std::string kViewerFilter = filter_list(
    {{"Image File (*.rgb, etc)", "*.rgb;*.bmp;*.gif;*.jpg;*.pcx;*.tif;*.tga"},
     {"RGB File (*.rgb)", "*.rgb"}, {"BMP File (*.bmp)", "*.bmp"}, {"GIF File (*.gif)", "*.gif"},
     {"JPG File (*.jpg)", "*.jpg"}, {"PCX File (*.pcx)", "*.pcx"}, {"TIFF File (*.tif)", "*.tif"},
     {"Targa File (*.tga)", "*.tga"}, {"ALL Files (*.*)", "*.*"}});
constexpr DWORD kRgbFilter = 2, kAllFilter = 9;
// The video editor's project Save (the file-must-exist flag it also sets means nothing
// to a Save, which must take new names).
constexpr DWORD kProjectSaveFlags =
    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

// What a hook saw, reached through the record's lCustData.
struct Probe {
  enum Mode { kWatch, kChooser, kCloser } mode = kWatch;
  const OPENFILENAME* init_record = nullptr;
  std::vector<int> ids_missing;
  bool has_preview = false;
  std::vector<std::pair<WPARAM, WORD>> selections;  // list id, the code
  std::vector<std::string> record_at_file_ok;
  int refuse_file_ok = 0;  // how many FileNameOK to answer nonzero
  std::vector<std::string> directories_seen;
  std::vector<std::vector<std::string>> files_at_ok;
  std::string chosen;  // the directory pickers' choice
  std::string double_click;  // a directory list item the hook double-clicks at the start
};

// Schedules a double click on the directory list's item of that text, on the clock,
// before the first scripted step.
void schedule_double_click(HWND dialog, const std::string& text) {
  HWND list = GetDlgItem(dialog, kFileDirectories);
  const LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(text.c_str()));
  RECT r;
  if (at < 0 || SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r)) < 0)
    return;
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(list, &p);
  DWORD when = GetTickCount() + 1;
  plat_schedule_mouse_move(when, p.x, p.y);
  for (int i = 0; i < 2; ++i) {
    plat_schedule_button(++when, PLAT_BUTTON_LEFT, true);
    plat_schedule_button(++when, PLAT_BUTTON_LEFT, false);
  }
}

std::vector<std::string> list_items(HWND dialog, int id) {
  std::vector<std::string> items;
  const LRESULT n = SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char text[512] = {};
    SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

constexpr int kPathEdit = 1153, kPreview = 1096;
constexpr const char* kProbeProperty = "TestProbe";

// The hook of the tests: keeps its probe in DWL_USER, as a program's hook may. As the
// directory pickers do, kChooser and kCloser show the initial directory in 1153, then the
// working directory whenever the directory list's selection changes, and on OK take 1153:
// kChooser ends the dialog itself, kCloser posts it WM_CLOSE.
uintptr_t TestHook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT selection = RegisterWindowMessage(LBSELCHSTRING);
  static const UINT file_ok = RegisterWindowMessage(FILEOKSTRING);
  if (message == WM_INITDIALOG) {
    const auto* ofn = reinterpret_cast<const OPENFILENAME*>(lparam);
    Probe* p = reinterpret_cast<Probe*>(ofn->lCustData);
    SetWindowLongPtr(dialog, DWL_USER, ofn->lCustData);
    p->init_record = ofn;
    for (int id : {kFileName, kFileList, kFileDirectory, kFileDirectories, kFileTypes, kFileDrives,
                   kFileReadOnly, kFileHelp, kFileNetwork, IDOK, IDCANCEL})
      if (!GetDlgItem(dialog, id)) p->ids_missing.push_back(id);
    p->has_preview = GetDlgItem(dialog, kPreview) != nullptr;
    if (p->mode != Probe::kWatch)
      SetDlgItemText(dialog, kPathEdit, ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "");
    p->directories_seen.push_back(plat_getcwd());
    if (!p->double_click.empty()) schedule_double_click(dialog, p->double_click);
    return 1;
  }
  Probe* p = reinterpret_cast<Probe*>(GetWindowLongPtr(dialog, DWL_USER));
  if (!p) return 0;
  if (message == selection) {
    p->selections.emplace_back(wparam, HIWORD(static_cast<uintptr_t>(lparam)));
    p->directories_seen.push_back(plat_getcwd());
    if (p->mode != Probe::kWatch && wparam == static_cast<WPARAM>(kFileDirectories))
      SetDlgItemText(dialog, kPathEdit, plat_getcwd().c_str());
    return 1;
  }
  if (message == file_ok) {
    p->record_at_file_ok.emplace_back(reinterpret_cast<const OPENFILENAME*>(lparam)->lpstrFile);
    if (p->refuse_file_ok > 0) {
      --p->refuse_file_ok;
      return 1;
    }
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    p->files_at_ok.push_back(list_items(dialog, kFileList));
    if (p->mode == Probe::kWatch) return 0;
    char text[256] = {};
    GetDlgItemText(dialog, kPathEdit, text, sizeof text);
    p->chosen = text;
    if (p->mode == Probe::kChooser) {
      EndDialog(dialog, IDOK);
      return 1;
    }
    PostMessage(dialog, WM_CLOSE, 0, 0);
    return 0;
  }
  return 0;
}

class FileDialogs : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    plat_commdlg_clear_script();
    plat_message_box_clear_answers();
    start_ = plat_getcwd();
    ASSERT_TRUE(scratch_.ok());
    dir_ = plat_real_path(scratch_.path());
    for (const char* name : {"A.rgb", "b.RGB", "c.tif", "Makefile", "d e.rgb"})
      write_bytes(dir_ + "/" + name, "x");
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    std::memset(file_, 0, sizeof file_);
  }
  void TearDown() override {
    plat_commdlg_clear_script();
    plat_message_box_clear_answers();
    plat_chdir(start_);
    WinTest::TearDown();
  }

  // An Open record of the picture viewer's in the scratch directory.
  OPENFILENAME viewer_record(DWORD filter_index = kRgbFilter) {
    OPENFILENAME ofn;
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kViewerFilter.c_str();
    ofn.nFilterIndex = filter_index;
    ofn.lpstrFile = file_;
    ofn.nMaxFile = sizeof file_;
    ofn.lpstrInitialDir = dir_.c_str();
    ofn.Flags = kViewerFlags;
    ofn.lpstrDefExt = "rgb";
    return ofn;
  }
  void hook(OPENFILENAME* ofn, Probe* probe) {
    ofn->Flags |= OFN_ENABLEHOOK;
    ofn->lpfnHook = TestHook;
    ofn->lCustData = reinterpret_cast<LPARAM>(probe);
  }

  ScratchDir scratch_;
  std::string dir_, start_;
  char file_[4096];
};

TEST_F(FileDialogs, RecordsThatCannotBeUsedFailWithTheirCode) {
  struct Case {
    const char* what;
    void (*spoil)(OPENFILENAME*);
    DWORD error;
  };
  const Case cases[] = {
      {"a short record", [](OPENFILENAME* o) { o->lStructSize = 76; }, CDERR_STRUCTSIZE},
      {"no buffer", [](OPENFILENAME* o) { o->lpstrFile = nullptr; }, CDERR_INITIALIZATION},
      {"an empty buffer", [](OPENFILENAME* o) { o->nMaxFile = 0; }, CDERR_INITIALIZATION},
      {"a hook flag without a hook", [](OPENFILENAME* o) { o->Flags |= OFN_ENABLEHOOK; },
       CDERR_NOHOOK},
      {"a template flag without a name", [](OPENFILENAME* o) { o->Flags |= OFN_ENABLETEMPLATE; },
       CDERR_NOTEMPLATE},
      {"a template the module lacks",
       [](OPENFILENAME* o) {
         o->Flags |= OFN_ENABLETEMPLATE;
         o->lpTemplateName = "NOSUCH";
       },
       CDERR_FINDRESFAILURE},
  };
  for (const Case& c : cases) {
    OPENFILENAME ofn = viewer_record();
    c.spoil(&ofn);
    plat_commdlg_script_click(IDOK);  // somebody could answer: the record is looked at
    EXPECT_EQ(GetOpenFileName(&ofn), 0) << c.what;
    EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
    plat_commdlg_clear_script();
  }
  EXPECT_EQ(GetSaveFileName(nullptr), 0);
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
  EXPECT_EQ(plat_getcwd(), start_);
}

// Without a display and without a script nobody could answer: a Cancel at once, no
// window made, the record and the working directory as they were.
TEST_F(FileDialogs, WithoutADisplayOrAScriptTheyCancelAtOnce) {
  std::strcpy(file_, "A.rgb");
  OPENFILENAME ofn = viewer_record();
  PlatWinTrace trace;
  EXPECT_EQ(GetOpenFileName(&ofn), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(GetSaveFileName(&ofn), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file_, "A.rgb");
  EXPECT_EQ(ofn.nFilterIndex, kRgbFilter);
  EXPECT_EQ(plat_getcwd(), start_);
  EXPECT_TRUE(trace.lines().empty());
}

// What the file list shows for a filter, a pattern typed into the name field, and a
// pattern given as the initial name; the hook looks at the list at the last OK.
TEST_F(FileDialogs, TheFileListFollowsTheFilterAndTypedPatterns) {
  struct Case {
    DWORD filter;
    const char* initial;
    const char* typed;  // into the name field before the second OK, or null
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {kRgbFilter, "", nullptr, {"A.rgb", "b.RGB", "d e.rgb"}},
      {kAllFilter, "", nullptr, {"A.rgb", "b.RGB", "c.tif", "d e.rgb", "Makefile"}},
      {1, "", nullptr, {"A.rgb", "b.RGB", "c.tif", "d e.rgb"}},
      {kRgbFilter, "", "*.tif", {"c.tif"}},
      {kRgbFilter, "", "*.tif; ma*", {"c.tif", "Makefile"}},
      {kRgbFilter, "", "sub/*.*", {}},
      {kRgbFilter, "*.*", nullptr, {"A.rgb", "b.RGB", "c.tif", "d e.rgb", "Makefile"}},
  };
  for (const Case& c : cases) {
    Probe probe;
    OPENFILENAME ofn = viewer_record(c.filter);
    std::strcpy(file_, c.initial);
    hook(&ofn, &probe);
    if (c.typed) {
      plat_commdlg_script_text(kFileName, c.typed);
      plat_commdlg_script_click(IDOK);  // the hook looks before the dialog refilters
    }
    plat_commdlg_script_click(IDOK);
    EXPECT_EQ(GetOpenFileName(&ofn), 0);  // patterns only: the steps run out, a Cancel
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    ASSERT_EQ(probe.files_at_ok.size(), c.typed ? 2u : 1u);
    EXPECT_EQ(probe.files_at_ok.back(), c.listed) << (c.typed ? c.typed : c.initial);
    plat_chdir(start_);
  }
}

TEST_F(FileDialogs, SeveralFilesComeBackAsTheDirectoryAndTheirNames) {
  OPENFILENAME ofn = viewer_record();
  plat_commdlg_script_text(kFileList, "A.rgb");
  plat_commdlg_script_text(kFileList, "b.RGB");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + " A.rgb b.RGB");
  EXPECT_STREQ(file_ + ofn.nFileOffset, "A.rgb b.RGB");
  EXPECT_EQ(ofn.nFilterIndex, kRgbFilter);
  EXPECT_EQ(plat_getcwd(), dir_);  // the dialog's directory stays the working one

  // Typed names are several too; one name chosen is its full path.
  std::memset(file_, 0, sizeof file_);
  plat_chdir(start_);
  ofn = viewer_record(kAllFilter);
  plat_commdlg_script_text(kFileName, "c.tif  Makefile");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + " c.tif Makefile");

  ofn = viewer_record(kAllFilter);
  plat_commdlg_script_text(kFileList, "c.tif");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + "/c.tif");
  EXPECT_STREQ(file_ + ofn.nFileOffset, "c.tif");
  EXPECT_STREQ(file_ + ofn.nFileExtension, "tif");
  EXPECT_EQ(ofn.nFilterIndex, kAllFilter);
}

// With several files allowed, a choice holding a blank (a name or the directory) is
// refused and the dialog stays; without, the same name is one file like any other.
TEST_F(FileDialogs, NamesWithBlanksAreRefusedWhereSeveralMayBeChosen) {
  OPENFILENAME ofn = viewer_record();
  plat_commdlg_script_text(kFileList, "d e.rgb");
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_text(kFileName, "d e.rgb");  // typed, it names the file all the same
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_text(kFileName, "A.rgb");
  plat_commdlg_script_click(IDOK);
  testing::internal::CaptureStderr();
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(file_), dir_ + "/A.rgb");
  const std::string refusal = "Open: d e.rgb\nThis name holds a blank.";
  size_t first = told.find(refusal);
  ASSERT_NE(first, std::string::npos) << told;
  EXPECT_NE(told.find(refusal, first + 1), std::string::npos) << told;

  const std::string blank_dir = dir_ + "/my pictures";
  ASSERT_EQ(mkdir(blank_dir.c_str(), 0700), 0);
  write_bytes(blank_dir + "/x.rgb", "x");
  ofn = viewer_record();
  ofn.lpstrInitialDir = blank_dir.c_str();
  plat_commdlg_script_text(kFileList, "x.rgb");
  plat_commdlg_script_click(IDOK);
  testing::internal::CaptureStderr();
  EXPECT_EQ(GetOpenFileName(&ofn), 0);  // refused, then the steps ran out
  EXPECT_NE(testing::internal::GetCapturedStderr().find(blank_dir + "\nThis name holds a blank."),
            std::string::npos);

  ofn = viewer_record();
  ofn.Flags &= ~OFN_ALLOWMULTISELECT;
  plat_commdlg_script_text(kFileList, "d e.rgb");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + "/d e.rgb");
  EXPECT_STREQ(file_ + ofn.nFileOffset, "d e.rgb");
}

// Names on disk are the directory's bytes: listed, chosen and given back as they are.
TEST_F(FileDialogs, NamesOfAnyBytesAreListedAndGivenBackExactly) {
  const std::string odd = "\xff\x01na\xcc\x80me.rgb";
  write_bytes(dir_ + "/" + odd, "x");
  Probe probe;
  OPENFILENAME ofn = viewer_record();
  hook(&ofn, &probe);
  plat_commdlg_script_text(kFileList, odd.c_str());
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + "/" + odd);
  ASSERT_EQ(probe.files_at_ok.size(), 1u);
  EXPECT_EQ(probe.files_at_ok[0].back(), odd);  // sorted last: its first byte is 0xFF
}

TEST_F(FileDialogs, NamesThatDoNotExistAreRefusedOrGivenTheirExtension) {
  // "proj1" is neither a file nor, with "rgb" added, one: not found, and the dialog stays.
  OPENFILENAME ofn = viewer_record();
  plat_commdlg_script_text(kFileName, "proj1");
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_text(kFileName, "a");  // "a.rgb": the file A.rgb in another case
  plat_commdlg_script_click(IDOK);
  testing::internal::CaptureStderr();
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Open: " + dir_ + "/proj1.rgb\nFile not found."),
            std::string::npos);
  EXPECT_EQ(std::string(file_), dir_ + "/a.rgb");

  // A name that exists as typed keeps it; a typed path's directory is its own.
  ofn = viewer_record();
  plat_commdlg_script_text(kFileName, "Makefile");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + "/Makefile");
  write_bytes(dir_ + "/sub/deep.tif", "x");
  ofn = viewer_record();
  plat_commdlg_script_text(kFileName, "sub\\deep.tif");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + "/sub/deep.tif");
  EXPECT_STREQ(file_ + ofn.nFileOffset, "deep.tif");
}

TEST_F(FileDialogs, AShortBufferFailsWithItsCode) {
  char small[10] = "*.rgb";
  OPENFILENAME ofn = viewer_record();
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof small;
  plat_commdlg_script_text(kFileList, "A.rgb");
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(GetOpenFileName(&ofn), 0);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  EXPECT_STREQ(small, "*.rgb");

  // A file title that does not fit fails the same way.
  char title[3] = {};
  ofn = viewer_record();
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = sizeof title;
  plat_commdlg_script_text(kFileList, "A.rgb");
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(GetOpenFileName(&ofn), 0);
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

// Moving in the directory list, typing a directory or choosing a drive moves the working
// directory at once; it stays moved afterwards unless OFN_NOCHANGEDIR puts it back.
TEST_F(FileDialogs, TheWorkingDirectoryMovesWithTheDialog) {
  write_bytes(dir_ + "/sub/in-sub.rgb", "x");
  Probe probe;
  OPENFILENAME ofn = viewer_record();
  hook(&ofn, &probe);
  plat_commdlg_script_text(kFileDirectories, "sub");
  plat_commdlg_script_text(kFileList, "in-sub.rgb");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + "/sub/in-sub.rgb");
  EXPECT_EQ(plat_getcwd(), dir_ + "/sub");
  ASSERT_GE(probe.directories_seen.size(), 2u);
  EXPECT_EQ(probe.directories_seen[0], dir_);
  EXPECT_EQ(probe.directories_seen[1], dir_ + "/sub");

  // Back up through the parent's item (a full path), typed "..", and a drive.
  plat_chdir(start_);
  Probe back;
  ofn = viewer_record();
  std::string initial = dir_ + "/sub";
  ofn.lpstrInitialDir = initial.c_str();
  ofn.Flags |= OFN_NOCHANGEDIR;
  hook(&ofn, &back);
  plat_commdlg_script_text(kFileDirectories, dir_.c_str());
  plat_commdlg_script_text(kFileName, "sub");
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_text(kFileName, "..");
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_text(kFileList, "c.tif");  // listed only where the filter shows it
  plat_commdlg_script_text(kFileTypes, "ALL Files (*.*)");
  plat_commdlg_script_text(kFileList, "c.tif");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), dir_ + "/c.tif");
  EXPECT_EQ(ofn.nFilterIndex, kAllFilter);
  EXPECT_EQ(plat_getcwd(), start_);  // put back
  const std::vector<std::string> seen = {dir_ + "/sub", dir_, dir_ + "/sub", dir_, dir_};
  EXPECT_EQ(back.directories_seen, seen);

  ScratchDir other;
  const std::string drive = plat_real_path(other.path());
  ScopedEnv mapped("ORVANTA_DRIVE_Q", drive.c_str());
  write_bytes(drive + "/on-q.rgb", "x");
  ofn = viewer_record();
  plat_commdlg_script_text(kFileDrives, ("q: [" + drive + "]").c_str());
  plat_commdlg_script_text(kFileList, "on-q.rgb");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(std::string(file_), drive + "/on-q.rgb");
  EXPECT_EQ(plat_getcwd(), drive);
}

// A click in the directory list moves at once and the list changes under the mouse; the
// second press of a double click, which lands on one of the new subdirectories, moves
// nowhere.
TEST_F(FileDialogs, ADoubleClickOnADirectoryEntersItOnce) {
  for (const char* name : {"aaa", "sub/one", "sub/two"})
    ASSERT_EQ(mkdir((dir_ + "/" + name).c_str(), 0700), 0);
  Probe probe;
  probe.double_click = "sub";
  OPENFILENAME ofn = viewer_record();
  hook(&ofn, &probe);
  plat_commdlg_script_text(kFileName, "");  // the dialog runs until the steps are out
  EXPECT_EQ(GetOpenFileName(&ofn), 0);
  const std::vector<std::string> seen = {dir_, dir_ + "/sub"};
  EXPECT_EQ(probe.directories_seen, seen);
  EXPECT_EQ(plat_getcwd(), dir_ + "/sub");
}

TEST_F(FileDialogs, SaveAsksBeforeReplacingAndAddsTheExtension) {
  write_bytes(dir_ + "/a.prj", "x");
  const std::string filter = filter_list({{"Project File (*.prj) ", " *.prj "}});
  auto save_record = [&] {
    OPENFILENAME ofn = viewer_record(1);
    ofn.Flags = kProjectSaveFlags;
    ofn.lpstrDefExt = "prj";
    ofn.lpstrFilter = filter.c_str();
    return ofn;
  };
  // An existing file asks; No keeps the dialog open, Yes gives the file.
  OPENFILENAME ofn = save_record();
  plat_message_box_push_answer(IDNO);
  plat_message_box_push_answer(IDYES);
  plat_commdlg_script_text(kFileList, "a.prj");
  plat_commdlg_script_click(IDOK);
  plat_commdlg_script_click(IDOK);
  testing::internal::CaptureStderr();
  ASSERT_EQ(GetSaveFileName(&ofn), 1);
  const std::string asked = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(file_), dir_ + "/a.prj");
  const std::string question =
      "Save As: " + dir_ + "/a.prj already exists.\nDo you want to replace it?";
  const size_t first = asked.find(question);
  ASSERT_NE(first, std::string::npos) << asked;
  EXPECT_NE(asked.find(question, first + 1), std::string::npos) << asked;

  // Typed names without an extension take the default one, existing or not, and a new
  // file is not asked about.
  struct Case {
    const char* typed;
    const char* result;
  };
  for (const Case& c : {Case{"proj1", "/proj1.prj"}, Case{"Makefile", "/Makefile.prj"},
                        Case{"proj2.old", "/proj2.old"}}) {
    ofn = save_record();
    plat_message_box_clear_answers();
    plat_message_box_push_answer(IDNO);
    plat_commdlg_script_text(kFileName, c.typed);
    plat_commdlg_script_click(IDOK);
    ASSERT_EQ(GetSaveFileName(&ofn), 1) << c.typed;
    EXPECT_EQ(std::string(file_), dir_ + c.result);
    EXPECT_STREQ(file_ + ofn.nFileOffset, c.result + 1);
  }
  EXPECT_STREQ(file_ + ofn.nFileExtension, "old");

  // Without a presenter the question takes its default, No: the steps run out, a Cancel.
  ofn = save_record();
  plat_message_box_clear_answers();
  plat_commdlg_script_text(kFileName, "a.prj");
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(GetSaveFileName(&ofn), 0);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The editor's media Open on its own template: the hook sees the record at
// WM_INITDIALOG, finds every standard control and "&Preview", hears of each selection
// change of both lists, and refuses the first choice, which leaves the record as it was.
TEST_F(FileDialogs, AHookOnTheMediaTemplateSeesTheRecordAndTheLists) {
  Probe probe;
  probe.refuse_file_ok = 1;
  std::strcpy(file_, "*.rgb");
  OPENFILENAME ofn = viewer_record(kAllFilter);
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
  ofn.hInstance = GetModuleHandle(nullptr);
  ofn.lpTemplateName = MAKEINTRESOURCE(1537);
  ofn.lpstrTitle = "Import Media";
  hook(&ofn, &probe);
  plat_commdlg_script_text(kFileList, "A.rgb");
  plat_commdlg_script_click(IDOK);  // refused by the hook
  plat_commdlg_script_text(kFileDirectories, "sub");
  plat_commdlg_script_text(kFileDirectories, dir_.c_str());
  plat_commdlg_script_text(kFileList, "A.rgb");
  plat_commdlg_script_text(kFileList, "b.RGB");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(GetOpenFileName(&ofn), 1);
  EXPECT_EQ(probe.init_record, &ofn);
  EXPECT_TRUE(probe.ids_missing.empty());
  EXPECT_TRUE(probe.has_preview);
  const std::vector<std::pair<WPARAM, WORD>> selections = {
      {kFileList, CD_LBSELCHANGE}, {kFileDirectories, CD_LBSELCHANGE},
      {kFileDirectories, CD_LBSELCHANGE}, {kFileList, CD_LBSELCHANGE}, {kFileList, CD_LBSELCHANGE}};
  EXPECT_EQ(probe.selections, selections);
  const std::vector<std::string> at_file_ok = {dir_ + "/A.rgb", dir_ + " A.rgb b.RGB"};
  EXPECT_EQ(probe.record_at_file_ok, at_file_ok);
  EXPECT_EQ(std::string(file_), dir_ + " A.rgb b.RGB");

  // A refused choice leaves the record as it was, also when the dialog then ends.
  Probe refusing;
  refusing.refuse_file_ok = 1;
  std::strcpy(file_, "*.rgb");
  ofn.nFileOffset = 0;
  hook(&ofn, &refusing);
  plat_commdlg_script_text(kFileList, "A.rgb");
  plat_commdlg_script_click(IDOK);
  EXPECT_EQ(GetOpenFileName(&ofn), 0);
  EXPECT_EQ(refusing.record_at_file_ok, std::vector<std::string>{dir_ + "/A.rgb"});
  EXPECT_STREQ(file_, "*.rgb");
  EXPECT_EQ(ofn.nFileOffset, 0);
}

// The directory pickers on template 400: one whose hook ends the dialog on OK gives the
// path edit's text; one whose hook posts WM_CLOSE ends as a Cancel (FALSE, error 0) with
// its choice taken all the same; neither leaves the working directory moved.
TEST_F(FileDialogs, DirectoryPickersEndTheDialogThemselves) {
  struct Case {
    Probe::Mode mode;
    BOOL result;
  };
  for (const Case c : {Case{Probe::kChooser, 1}, Case{Probe::kCloser, 0}}) {
    Probe probe;
    probe.mode = c.mode;
    OPENFILENAME ofn = viewer_record();
    ofn.lpstrFilter = nullptr;
    ofn.Flags = OFN_ENABLETEMPLATE | OFN_NOCHANGEDIR | (c.mode == Probe::kCloser ? 0 : OFN_NONETWORKBUTTON);
    ofn.lpTemplateName = MAKEINTRESOURCE(400);
    ofn.lpstrTitle = "Choose Directory";
    hook(&ofn, &probe);
    plat_commdlg_script_text(kFileDirectories, "sub");
    plat_commdlg_script_click(IDOK);
    EXPECT_EQ(GetOpenFileName(&ofn), c.result);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(probe.chosen, dir_ + "/sub");
    EXPECT_EQ(file_[0], '\0');
    EXPECT_EQ(plat_getcwd(), start_);
    plat_commdlg_clear_script();
  }
}

}  // namespace
