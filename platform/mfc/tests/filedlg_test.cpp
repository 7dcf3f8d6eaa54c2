// CFileDialog: the filter given with "|", the object's virtual functions called through
// its hook (set-up, selection changes, the choice refused), OK through a class's own OnOK,
// a record the caller puts in m_ofn, the default extension of a Save, Cancel.

#include <string>
#include <vector>

#include "fixture.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

constexpr const char* kProjectFilter = "Project File (*.prj) | *.prj ||";

class FileDialogClass : public mfctest::MfcTest {
 protected:
  void SetUp() override {
    MfcTest::SetUp();
    start(app_);
    plat_commdlg_clear_script();
    start_dir_ = plat_getcwd();
    ASSERT_TRUE(scratch_.ok());
    dir_ = plat_real_path(scratch_.path());
    for (const char* name : {"a.prj", "notes.txt", "b.prjx"}) {
      FILE* f = std::fopen((dir_ + "/" + name).c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
  }
  void TearDown() override {
    plat_commdlg_clear_script();
    plat_chdir(start_dir_);
    MfcTest::TearDown();
  }
  CWinApp app_;
  ScratchDir scratch_;
  std::string dir_, start_dir_;
};

std::vector<std::string> list_items(CWnd* dialog, int id) {
  std::vector<std::string> items;
  const LRESULT count = dialog->SendDlgItemMessage(id, LB_GETCOUNT);
  for (LRESULT i = 0; i < count; ++i) {
    char text[512] = {};
    dialog->SendDlgItemMessage(id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

// Records what reaches the object, and refuses the first `refusals` choices.
class ProjectDialog : public CFileDialog {
 public:
  explicit ProjectDialog(BOOL open, const char* ext = nullptr, DWORD flags = OFN_HIDEREADONLY)
      : CFileDialog(open, ext, nullptr, flags, kProjectFilter) {}
  std::vector<std::string> files_at_start;
  std::vector<UINT> selections;  // the lists' ids
  std::vector<std::string> choices_offered;
  int refusals = 0;
  int oks = 0;

 protected:
  BOOL OnInitDialog() override {
    files_at_start = list_items(this, kFileList);
    return CFileDialog::OnInitDialog();
  }
  void OnLBSelChangedNotify(UINT id, UINT, UINT code) override {
    EXPECT_EQ(code, CD_LBSELCHANGE);
    selections.push_back(id);
  }
  BOOL OnFileNameOK() override {
    choices_offered.emplace_back(m_ofn.lpstrFile);
    if (refusals == 0) return FALSE;
    --refusals;
    return TRUE;
  }
  void OnOK() override {
    ++oks;
    CFileDialog::OnOK();
  }
};

TEST_F(FileDialogClass, TheBarSeparatedFilterListsTheProjectFilesAndOneIsChosen) {
  ProjectDialog dlg(TRUE, "prj", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
  dlg.m_ofn.lpstrInitialDir = dir_.c_str();
  dlg.refusals = 1;
  plat_commdlg_script_text(kFileList, "a.prj");
  plat_commdlg_script_click(IDOK);  // refused by OnFileNameOK: the dialog stays
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.files_at_start, std::vector<std::string>{"a.prj"});
  EXPECT_EQ(dlg.selections, std::vector<UINT>{static_cast<UINT>(kFileList)});
  EXPECT_EQ(dlg.oks, 2);
  EXPECT_EQ(dlg.choices_offered, (std::vector<std::string>{dir_ + "/a.prj", dir_ + "/a.prj"}));
  EXPECT_STREQ(dlg.GetPathName(), (dir_ + "/a.prj").c_str());
  EXPECT_STREQ(dlg.GetFileName(), "a.prj");
  EXPECT_STREQ(dlg.GetFileExt(), "prj");
  EXPECT_EQ(dlg.m_hWnd, nullptr);  // the object let the dialog's window go
}

TEST_F(FileDialogClass, ASaveAddsTheDefaultExtensionToATypedName) {
  ProjectDialog dlg(FALSE, "prj", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST |
                                      OFN_FILEMUSTEXIST);
  dlg.m_ofn.lpstrInitialDir = dir_.c_str();
  plat_commdlg_script_text(kFileName, "proj1");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.GetPathName(), (dir_ + "/proj1.prj").c_str());
  EXPECT_STREQ(dlg.GetFileName(), "proj1.prj");
}

// As the media importer does: the caller's whole record replaces the object's, without a
// hook of its own; the object's hook runs all the same and the choice lands in the
// caller's buffer.
TEST_F(FileDialogClass, ARecordOfTheCallersKeepsTheObjectsHook) {
  char file[512] = {};
  OPENFILENAME caller;
  caller.lStructSize = sizeof caller;
  caller.lpstrFile = file;
  caller.nMaxFile = sizeof file;
  caller.lpstrInitialDir = dir_.c_str();
  caller.Flags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  ProjectDialog dlg(TRUE);
  dlg.m_ofn = caller;
  plat_commdlg_script_text(kFileList, "a.prj");
  plat_commdlg_script_text(kFileList, "notes.txt");
  plat_commdlg_script_click(IDOK);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.files_at_start, (std::vector<std::string>{"a.prj", "b.prjx", "notes.txt"}));
  EXPECT_EQ(dlg.selections.size(), 2u);
  EXPECT_EQ(std::string(file), dir_ + " a.prj notes.txt");
  EXPECT_EQ(dlg.oks, 1);
}

TEST_F(FileDialogClass, CancelAndRecordsThatCannotRunAreToldApart) {
  ProjectDialog dlg(TRUE);
  dlg.m_ofn.lpstrInitialDir = dir_.c_str();
  plat_commdlg_script_click(IDCANCEL);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ProjectDialog bad(TRUE);
  bad.m_ofn.lStructSize = 12;
  plat_commdlg_script_click(IDCANCEL);
  EXPECT_EQ(bad.DoModal(), -1);
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

}  // namespace
