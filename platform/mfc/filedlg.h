// CFileDialog: the window system's Open and Save dialogs (GetOpenFileName, GetSaveFileName)
// run by an object, which fills the record from its constructor's arguments, keeps a hook
// of its own through which the dialog's messages reach the object's message map, and
// reads the choice back. docs/platform.md ("Class library") says what it does.
#pragma once

#include <string>

#include "platform/mfc/wnd.h"
#include "platform/win/commdlg.h"

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)
 public:
  // An Open (TRUE) or Save dialog. `filter` is pairs of label and patterns separated by
  // "|" and ended by "||" ("Project File (*.prj)|*.prj||"); `file_name` the name it starts
  // with; `parent` the owner (else the application's main window).
  explicit CFileDialog(BOOL open_file_dialog, const char* default_ext = nullptr,
                       const char* file_name = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       const char* filter = nullptr, CWnd* parent = nullptr);

  // The record the dialog runs on. A caller may fill it (or put a whole record of its own
  // here); DoModal adds OFN_ENABLEHOOK and the object's own hook whatever it holds.
  OPENFILENAME m_ofn;
  BOOL m_bOpenFileDialog;

  // IDOK with the record holding the choice, IDCANCEL, or -1 when the dialog could not run
  // (CommDlgExtendedError says why).
  INT_PTR DoModal() override;
  // The choice: the full path (one file), the name without directory, the extension
  // without its "." (empty when the name has none).
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;

 protected:
  // The dialog has filled its controls: UpdateData(FALSE), TRUE.
  BOOL OnInitDialog() override;
  // The choice is in m_ofn and about to be given back: TRUE refuses it (the dialog stays).
  virtual BOOL OnFileNameOK();
  // The selection of the files (1120) or directories (1121) changed.
  virtual void OnLBSelChangedNotify(UINT list_id, UINT current, UINT code);
  // OK and Cancel as the window system's dialog does them (its checks, then its end).
  void OnOK() override;
  void OnCancel() override;
  // What the object's map leaves, and what a handler's Default() passes on, goes to the
  // dialog's own handling.
  LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  friend uintptr_t afx_file_dialog_hook(HWND, UINT, WPARAM, LPARAM);
  // A message of the dialog through the object: true when the dialog's own handling must
  // not follow.
  bool hook_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* answer);
  char file_[4096] = {};
  char title_[256] = {};
  std::string filter_;           // the pairs with zero bytes in place of the "|"
  std::string default_ext_;
  bool pass_on_ = false;         // the message being handled goes on to the dialog
};
