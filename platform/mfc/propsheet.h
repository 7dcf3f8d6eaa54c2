// Property sheets: a modal window of pages (CPropertyPage, each a child dialog made from
// its template the first time it is shown), with a tab strip the sheet draws itself and the
// button row OK, Cancel, Apply Now and Help. docs/platform.md ("Class library", "Property
// sheets") describes the look and the order of the pages' calls.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/wnd.h"

// The sheet's Apply Now button and the command its click sends to the sheet's map.
constexpr UINT ID_APPLY_NOW = 0xEA00;

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  // The page of dialog template `template_id`; its tab shows string `caption_id` of the
  // resource module, or with 0 the template's title.
  explicit CPropertyPage(UINT template_id, UINT caption_id = 0);
  explicit CPropertyPage(const char* template_name, UINT caption_id = 0);

  // Marks the page changed (TRUE) or not: the sheet's Apply Now is enabled while any of
  // its pages is changed.
  void SetModified(BOOL changed = TRUE);

  // The page is about to be shown: by default its controls are loaded from its fields
  // (UpdateData(FALSE)) on every showing but the first, which OnInitDialog loaded. FALSE
  // keeps the page that was shown before.
  virtual BOOL OnSetActive();
  // The page is about to be left (another tab, OK, Apply Now): by default its fields are
  // taken from its controls, validated (UpdateData(TRUE)). FALSE keeps the page.
  virtual BOOL OnKillActive();
  // OK on the sheet, for each page that has been shown, after the active page's
  // OnKillActive agreed: nothing by default.
  void OnOK() override;
  // Cancel on the sheet, for each page that has been shown: nothing by default.
  void OnCancel() override;
  // Apply Now, for each page that has been shown, before the command goes to the sheet's
  // map: TRUE by default; FALSE stops the apply (nothing further is done).
  virtual BOOL OnApply();

 protected:
  // OK and Cancel pressed inside the page (Enter, Escape) are the sheet's.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

 private:
  friend class CPropertySheet;
  // Reads the template's caption and size before the sheet is laid out: false (and a
  // message) when it is missing or bad.
  bool prepare();
  // Makes the page's window, a hidden child of the sheet at `area`.
  bool create_in(CPropertySheet* sheet, const RECT& area);

  CPropertySheet* sheet_ = nullptr;
  UINT caption_id_ = 0;
  bool modified_ = false;
  bool loaded_ = false;  // OnInitDialog has loaded the controls; later showings reload them
  std::string caption_;
  SIZE size_{0, 0};  // the template's client area in pixels
};

class CPropertySheet : public CWnd {
  DECLARE_DYNAMIC(CPropertySheet)
 public:
  // A sheet captioned `caption` (or string `caption_id` of the resource module) whose
  // page `select_page` shows first; its owner is the parent's top-level window, else the
  // application's main window.
  explicit CPropertySheet(const char* caption, CWnd* parent = nullptr, UINT select_page = 0);
  explicit CPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);

  // Adds a page (owned by the caller, living at least as long as the sheet runs); its tab
  // follows the others'.
  void AddPage(CPropertyPage* page);
  // Runs the sheet: IDOK or IDCANCEL, or -1 when it has no pages or a page's template is
  // missing or bad. The owner is disabled meanwhile.
  virtual INT_PTR DoModal();
  // Ends the sheet with `result` after the message being handled.
  void EndDialog(int result);

  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  CPropertyPage* GetPage(int index) const;
  // The page shown (before DoModal, the one that will show first); null without pages.
  CPropertyPage* GetActivePage() const { return GetPage(active_); }
  int GetActiveIndex() const { return active_; }
  // Shows page `index` as a click on its tab would: the shown page's OnKillActive and the
  // new one's OnSetActive may refuse (FALSE). Before DoModal it chooses the first page.
  BOOL SetActivePage(int index);
  BOOL SetActivePage(CPropertyPage* page);

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  // OK, Cancel and Apply Now are the sheet's own; other commands go to its map.
  BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
  // Commands the sheet's map does not take go to the application's (its help command).
  BOOL OnCmdMsg(UINT id, int code) override;
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);

  DECLARE_MESSAGE_MAP()

 private:
  friend class CPropertyPage;
  LRESULT HandleInitDialog(WPARAM, LPARAM);
  void lay_out();
  void create_buttons();
  RECT tab_rect(int index) const;  // where tab `index` is drawn (the shown one raised)
  void draw(HDC dc) const;
  void press_ok();
  void press_cancel();
  void press_apply();
  // Apply Now enabled exactly while a page is changed.
  void update_apply();
  void focus_page(CPropertyPage* page);

  std::string caption_;
  CWnd* parent_ = nullptr;
  std::vector<CPropertyPage*> pages_;
  int active_ = 0;
  bool ended_ = false;
  int result_ = 0;
  // The layout in client pixels: each tab's left and right (unraised), the frame round
  // the page area, and the page area.
  std::vector<std::pair<int, int>> tabs_;
  RECT frame_{0, 0, 0, 0};
  RECT page_area_{0, 0, 0, 0};
  SIZE button_{0, 0};
};
