// The search-path editor and the yes/no box: two forms built in code, each run modally on
// the window layer's events until it is answered; the accepted path is written to
// orvant.ini and put into the process environment. Ctrl-C in either form cancels it.

#include "mated/search_path.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>

#include "forms/fi.h"
#include "forms/filepick.h"
#include "forms/modal_keys.h"
#include "forms/layer.h"
#include "platform/env.h"
#include "platform/profile.h"
#include "platform/win/dialog.h"
#include "platform/win/input_script.h"
#include "platform/win/window.h"

namespace {

// Keys the loops act on: the Delete key reaches the layer as its own code (kKeyDelete),
// the DEL character as 127; both cancel.
constexpr char kSearchKeyCtrlC = 3, kSearchKeyReturn = '\r', kSearchKeyEscape = 27,
               kSearchKeyDelete = 127;
// The same mask serves Modal_keyboard and Wait_for_next_event in run_dialog, so the loop waits for
// exactly the kinds it holds.
constexpr uint32_t kSearchEvents = KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT |
                                   COLLAPSE_EVENT | TIMER_EVENT | REGION_EVENT | USER_EVENT;
constexpr const char* kSearchIniFile = "orvant.ini";
constexpr const char* kSearchIniSection = "Root";
constexpr const char* kSearchFormError = "error in FIf_new = %d\n";

// Form labels, sizes (the reference size is one less) and attributes of both forms.
constexpr int kSearchFormLabel = 914, kYesNoFormLabel = 912;
constexpr int kSearchFormWidth = 598, kSearchFormHeight = 400;
constexpr int kYesNoFormWidth = 400, kYesNoFormHeight = 168;
constexpr uint32_t kSearchFormAttrs = FI_SAVE_RESTORE | FI_NOT_SCALABLE | FI_NOT_RESIZABLE;
constexpr int kSearchScreenSelector = 1;
constexpr const char* kSearchCollapseFile = "collapse.icon";
constexpr int kSearchCollapseIndex = 0;

// Gadgets of the search-path form.
enum : int {
  kPathAccept = 1, kPathCancel = 4, kPathTitle = 11, kPathDirLabel = 12, kPathDirField = 13,
  kPathBrowse = 14, kPathList = 15, kPathAdd = 16, kPathDelete = 17, kPathUp = 18,
  kPathDown = 19,
};
// Gadgets of the yes/no form.
enum : int { kAskTitle = 11, kAskLine1 = 12, kAskLine2 = 13, kAskLine3 = 14, kAskYes = 15,
             kAskNo = 16 };

constexpr const char* kSearchSymbols = "FIsym";
constexpr int kSearchAcceptSymbol = 11, kSearchCancelSymbol = 8;
constexpr const char* kSearchBold = "swiss742b";
constexpr const char* kSearchMono = "mono821b";
constexpr uint8_t kSearchCentred = 2;
// A picked name must be shorter than this to become the next starting directory: 255 characters
// are remembered, 256 are not.
constexpr int kSearchBrowseRoom = 256;
constexpr const char* kSearchBrowseFilter = "All Files (*.*)";

// One dialog at a time: the form and its answer (-1 while open).
struct search_dialog {
  // Set by the callers just before show_dialog and cleared by end_dialog; while it is null,
  // deletes_dialog claims no event.
  FI_form* form = nullptr;
  // The notify routines and the loop's key handling write 0 or 1 here, and run_dialog leaves as
  // soon as the value is no longer negative.
  int answer = -1;
};
search_dialog& dialog() {
  static search_dialog d;
  return d;
}
// The directory the picker starts in, kept between calls.
std::string& browse_directory() {
  static std::string dir;
  return dir;
}
// Assignments handed to the environment stay alive for the process.
std::list<std::string>& kept_assignments() {
  // A list, because push_back leaves its existing elements where they are: a c_str() taken from an
  // earlier assignment stays valid as later ones are added.
  static std::list<std::string> kept;
  return kept;
}

bool search_sep(char c) { return c == '/' || c == '\\'; }

// "maps" becomes "maps/", while "maps\" stays as it is. An empty string stays empty and so never
// turns into the root directory "/".
std::string with_separator(std::string dir) {
  if (!dir.empty() && !search_sep(dir.back())) dir += '/';
  return dir;
}

// Someone can answer a form: the program is on a display or runs an input script.
bool answerable() { return plat_dialog_presenter() != nullptr || plat_input_script_start(); }

// One row of a form's gadget table, turned into a live gadget by add_gadget. The pointers are
// borrowed, so the strings must last until build_form returns.
struct gadget_place {
  int label, type, x1, y1, x2, y2;
  const char* font;
  float size;
  const char* text;
  int symbol;  // a symbol of FIsym instead of text, or 0
};

// Creates the gadget, gives it its attributes, then prepares its symbol or font. The first nonzero
// status is returned at once, which leaves a partly built form for build_form to delete.
int add_gadget(FI_form* f, const gadget_place& p) {
  int status = FIg_new(f, p.type, p.label);
  if (status != 0) return status;
  FI_standard_attrs a;
  a.x1 = uint16_t(p.x1);
  a.y1 = uint16_t(p.y1);
  a.x2 = uint16_t(p.x2);
  a.y2 = uint16_t(p.y2);
  // A nonzero symbol switches the gadget from text to a glyph: the text attribute is dropped and
  // the symbol font replaces p.font, which is why symbol rows can leave the font null.
  a.attrs = p.symbol ? 0 : FI_TEXT_GADGET;
  a.font_name = p.symbol ? kSearchSymbols : p.font;
  a.font_size = p.size;
  a.text = p.text;
  a.off_colour = FI_BLACK;
  a.on_colour = FI_BLACK;
  a.off_symbol = uint8_t(p.symbol);
  status = FIg_set_standard_attrs(f, p.label, &a);
  if (status != 0) return status;
  FI_gadget* g = FIf_find_gadget(f, p.label);
  if (!g) return FI_NO_SUCH_GADGET;
  // The steps below need the gadget itself, not its label. Plain FI_TEXT gadgets get neither step.
  if (p.symbol)
    FIg_load_symbol(g);
  else if (p.type != FI_TEXT)
    FIg_rescale_font(g, 1.0f);
  return 0;
}

// The dialog's form (its answer cleared) of the given size and gadgets with the dialogs'
// common attributes; null, after "error in FIf_new" on the error stream, when it cannot be
// made.
FI_form* build_form(int label, int width, int height, const gadget_place* gadgets, size_t count,
                    FI_notify_routine notify) {
  // Resetting first means that an answer left by the previous dialog cannot end the new one before
  // it is shown.
  dialog() = search_dialog{};
  FI_form* f = nullptr;
  int status = FIf_new(label, "", notify, &f);
  // Success without a form counts as a failure, so a caller that gets a non-null pointer can use
  // it unchecked.
  if (status == 0 && !f) status = FI_NO_MEMORY;
  if (status == 0) {
    FIf_set_orig_size(f, width - 1, height - 1);
    FIf_set_size(f, width, height);
    FIf_set_attr(f, kSearchFormAttrs);
    FIf_set_screen(f, kSearchScreenSelector);
    FIf_set_collapse_symbol(f, kSearchCollapseFile, kSearchCollapseIndex);
    // Stops at the first gadget that fails, with its status kept for the message below.
    for (size_t i = 0; i < count && status == 0; ++i) status = add_gadget(f, gadgets[i]);
    // Reached only when FIf_new gave a form, so a failed creation is never followed by a delete.
    if (status != 0) FIf_delete(f);
  }
  if (status == 0) return f;
  std::fprintf(stderr, kSearchFormError, status);
  return nullptr;
}

// Shows the form centred on the screen with the keyboard's focus (given back by
// end_dialog), so that Return and Escape answer it at once.
HWND show_dialog(FI_form* f) {
  // Taken before the form is displayed, since the focus moves to the form's window further down.
  const HWND before = GetFocus();
  FIf_place_on_screen(f, FI_PLACE_SCREEN_CENTRE);
  FIf_display(f);
  int window = -1;
  if (FIf_get_window(f, &window) == 0 && window >= 0) SetFocus(Inq_win_hwnd(window));
  Set_normal_cursor_all();
  return before;
}

// Must come after the last read of the form's gadgets, because the form is deleted here. The
// answer is left alone, so callers can still return it afterwards.
void end_dialog(FI_form* f, HWND before) {
  FIf_delete(f);
  dialog().form = nullptr;
  // The window that had the focus may itself have been destroyed while the dialog ran, hence the
  // IsWindow test.
  if (before && IsWindow(before)) SetFocus(before);
}

// Whether the pending delete event is the dialog's window's (taken when it is).
bool deletes_dialog() {
  // The two starting values differ on purpose: if neither is filled in, they do not compare equal
  // and no match is reported.
  int window = -1, deleted = -2;
  if (!dialog().form || FIf_get_window(dialog().form, &window) != 0) return false;
  // Peeks first, so that an event about another window is not consumed here.
  if (Peek_delete_data(&deleted) != 0 || deleted != window) return false;
  Get_delete_data(&deleted);
  return true;
}

// Runs the open dialog until it is answered: Return gives `on_return`, Escape, Delete and
// Ctrl-C give 0; other events go to the forms library (or are dropped).
void run_dialog(int on_return) {
  // A reference to the shared state, so an answer set by a notify routine during FI_process_event
  // is seen by the loop condition.
  search_dialog& D = dialog();
  const Modal_keyboard hold(kSearchEvents);
  const char* keys = hold.keys();
  while (D.answer < 0) {
    uint32_t kind = 0;
    Wait_for_next_event(kSearchEvents, &kind);
    // The forms library gets each event first. Going back to the loop condition at once lets a
    // button press that set the answer end the dialog without another wait.
    if (FI_process_event(kind)) continue;
    // A delete event for some other window fails this test and is cleared below with the unused
    // kinds.
    if (kind == DELETE_EVENT && deletes_dialog()) {
      D.answer = 0;  // the dialog's own window went: nobody can answer it any more
      continue;
    }
    if (kind != KEYBOARD_EVENT) {
      FI_clear_event(kind);
      continue;
    }
    int count = 0;
    Get_keyboard_data(&count);
    if (count < 1) continue;
    // Just the first character of the batch is looked at; a Return that follows another character
    // in the same batch does not answer.
    if (keys[0] == kSearchKeyReturn) D.answer = on_return;
    else if (keys[0] == kSearchKeyEscape || keys[0] == kSearchKeyDelete ||
             keys[0] == char(kKeyDelete) || keys[0] == kSearchKeyCtrlC)
      D.answer = 0;
  }
}

// ---- The search-path form ----

int row_count(FI_form* f) {
  // Starts at 0, so a query that fails without writing a count reads as an empty list.
  int n = 0;
  FIg_get_num_rows(f, kPathList, &n);
  return n;
}

// Asks for the length first, then reads into a buffer one larger for the terminator: a row of 5
// characters gets 6 bytes. A negative length is treated as 0, and the result is cut at the first
// NUL.
std::string row_text(FI_form* f, int row) {
  int length = 0;
  FIg_get_row_text_length(f, kPathList, row, 0, &length);
  std::string text(size_t(length > 0 ? length : 0) + 1, '\0');
  int flag = 0, position = 0;
  FIg_get_row_text(f, kPathList, row, 0, int(text.size()), text.data(), &flag, &position);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Scans from the top and returns -1 when nothing is selected, which callers must test before using
// the row.
int first_selected(FI_form* f) {
  const int n = row_count(f);
  for (int row = 0; row < n; ++row) {
    int flag = 0;
    if (FIg_get_row_select(f, kPathList, row, 0, &flag) == 0 && flag) return row;
  }
  return -1;
}

// Writes the flag of every row, so earlier selections are cleared as well. A row outside the list,
// such as -1, would leave nothing selected.
void select_only(FI_form* f, int row) {
  const int n = row_count(f);
  for (int r = 0; r < n; ++r) FIg_set_row_select(f, kPathList, r, 0, r == row ? 1 : 0);
}

// Sized and trimmed in the same way as row_text, but for the directory field.
std::string field_text(FI_form* f) {
  int length = 0;
  FIg_get_text_length(f, kPathDirField, &length);
  std::string text(size_t(length > 0 ? length : 0) + 1, '\0');
  FIg_get_text(f, kPathDirField, text.data(), int(text.size()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

void set_field(FI_form* f, const std::string& text) {
  FIg_set_text(f, kPathDirField, text.c_str());
}

// Exchanges the texts, not the rows, reading both before writing either. The selection goes to b,
// where the text of a now is, so pressing Move Up or Move Down repeatedly keeps carrying the same
// directory.
void swap_rows(FI_form* f, int a, int b) {
  const std::string ta = row_text(f, a), tb = row_text(f, b);
  FIg_set_row_text(f, kPathList, a, 0, tb.c_str(), 0);
  FIg_set_row_text(f, kPathList, b, 0, ta.c_str(), 0);
  select_only(f, b);
}

// Puts the picked directory into the field only; it joins the list when Add is pressed.
void browse(FI_form* f) {
  const std::string kept = browse_directory();
  const char* filters[] = {kSearchBrowseFilter};
  std::string directory;
  auto names = file_picker_select_ex("Browse", kept.empty() ? nullptr : kept.c_str(),
                                     FILE_PICKER_DIRECTORY, filters, 1, &directory, nullptr);
  std::string chosen;
  // The first returned name wins, and the directory the picker reports is the fallback when there
  // is no name.
  if (names && !names->empty()) chosen = names->front();
  else if (!directory.empty()) chosen = directory;
  // Nothing was picked: the remembered directory goes back to its value at entry and the field
  // keeps its text.
  if (chosen.empty()) {
    browse_directory() = kept;
    return;
  }
  // A longer choice still reaches the field; it just does not become the next starting directory.
  if (chosen.size() < size_t(kSearchBrowseRoom)) browse_directory() = chosen;
  set_field(f, chosen);
}

// Called from within run_dialog's event processing. Accept and cancel merely record the answer;
// the form is deleted later by end_dialog, so it stays valid throughout this routine.
int path_notified(intptr_t, int label, double, FI_form* f) {
  search_dialog& D = dialog();
  switch (label) {
    case kPathAccept:
      D.answer = 1;
      break;
    case kPathCancel:
      D.answer = 0;
      break;
    case kPathBrowse:
      browse(f);
      break;
    case kPathList: {
      // Copies the selected directory into the field, where it can be edited and added as a new
      // row.
      const int row = first_selected(f);
      if (row >= 0) set_field(f, row_text(f, row));
      break;
    }
    case kPathAdd: {
      const std::string text = field_text(f);
      if (text.empty()) break;
      // Rows count from 0, so writing row n appends after the last one.
      const int n = row_count(f);
      FIg_set_row_text(f, kPathList, n, 0, with_separator(text).c_str(), 0);
      select_only(f, n);
      break;
    }
    case kPathDelete: {
      const int row = first_selected(f);
      if (row < 0) break;
      FIg_delete_rows(f, kPathList, row, 1);
      const int n = row_count(f);
      if (n == 0) break;
      // The selection stays at the same index, now held by the following row, or moves to the new
      // last row. With three rows, deleting row 2 leaves n = 2 and selects row 1; deleting row 0
      // selects row 0 again.
      const int now = row < n ? row : n - 1;
      select_only(f, now);
      set_field(f, row_text(f, now));
      break;
    }
    case kPathUp: {
      const int row = first_selected(f);
      // Excludes both the top row, which has nowhere to go, and the -1 of no selection.
      if (row >= 1) swap_rows(f, row, row - 1);
      break;
    }
    case kPathDown: {
      const int row = first_selected(f);
      if (row >= 0 && row < row_count(f) - 1) swap_rows(f, row, row + 1);
      break;
    }
    default:
      break;
  }
  return 0;
}

// Writes the ini file for later runs and the environment for this one, where edit_search_path
// reads the value when it is opened again.
void store_path(const char* variable, const std::string& text) {
  WritePrivateProfileString(kSearchIniSection, variable, text.c_str(), kSearchIniFile);
  // With all three names null, this Win32 call writes no entry but flushes the cached profile to
  // the file.
  WritePrivateProfileString(nullptr, nullptr, nullptr, kSearchIniFile);
  kept_assignments().push_back(std::string(variable) + "=" + text);
  // Passes the text of the kept element rather than of a temporary, so the pointer outlives this
  // call.
  plat_putenv(kept_assignments().back().c_str());
}

int yes_no_notified(intptr_t, int label, double, FI_form*) {
  if (label == kAskYes) dialog().answer = 1;
  if (label == kAskNo) dialog().answer = 0;
  return 0;
}

}  // namespace

// "a;;b\,c" gives "a/", "b\" and "c/". Spaces are not trimmed, and a null value gives an empty
// list.
std::vector<std::string> split_search_path(const char* value) {
  std::vector<std::string> out;
  if (!value) return out;
  std::string item;
  for (const char* p = value;; ++p) {
    // The terminator is handled like a separator, so the last item is stored before the loop ends.
    if (*p == ';' || *p == ',' || *p == '\0') {
      if (!item.empty()) out.push_back(with_separator(item));
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  return out;
}

std::string join_search_path(const std::vector<std::string>& directories) {
  std::string text;
  for (const std::string& dir : directories) {
    // Counts the ";" only when something precedes it. With 4090 characters so far, a directory of
    // 4 gives 4095 and fits, while one of 5 gives 4096 and is left out.
    const size_t grown = text.size() + (text.empty() ? 0 : 1) + dir.size();
    // Goes on instead of stopping, so a shorter directory further down the list can still fit.
    if (grown > SEARCH_PATH_STORED_MAX) continue;
    if (!text.empty()) text += ';';
    text += dir;
  }
  return text;
}

std::string search_path_title(const char* kind) {
  std::string k = kind ? kind : "";
  // The cast matters because toupper is undefined for negative values other than EOF, which a
  // plain char above 127 can be.
  if (!k.empty()) k[0] = char(std::toupper(static_cast<unsigned char>(k[0])));
  return "Edit " + k + " Search Path";
}

// Fills the list from the environment, lets path_notified change it while run_dialog waits, and
// stores the rows if accepted. Cancelling needs no undo, since the edits live in the form alone
// until then.
int edit_search_path(const char* variable, const char* kind) {
  if (!variable || !*variable) return 0;
  // Held in a local because the gadget table below points into its characters.
  const std::string title = search_path_title(kind);
  if (!answerable()) {
    std::fprintf(stderr, "%s: %s not changed\n", title.c_str(), variable);
    return 0;
  }
  const gadget_place gadgets[] = {
      {kPathAccept, FI_BUTTON, 563, 5, 593, 35, nullptr, 0, nullptr, kSearchAcceptSymbol},
      {kPathCancel, FI_BUTTON, 533, 5, 563, 35, nullptr, 0, nullptr, kSearchCancelSymbol},
      {kPathTitle, FI_TEXT, 295, 15, 300, 37, kSearchBold, 18, title.c_str(), 0},
      {kPathDirLabel, FI_TEXT, 15, 45, 100, 63, kSearchMono, 15, "Directory", 0},
      {kPathDirField, FI_FIELD, 105, 45, 513, 63, kSearchMono, 15, nullptr, 0},
      {kPathBrowse, FI_BUTTON, 520, 45, 580, 63, kSearchBold, 12, "browse", 0},
      {kPathList, FI_FIELD, 105, 75, 513, 345, kSearchMono, 15, nullptr, 0},
      {kPathAdd, FI_BUTTON, 104, 357, 204, 382, kSearchBold, 15, "Add", 0},
      {kPathDelete, FI_BUTTON, 214, 357, 314, 382, kSearchBold, 15, "Delete", 0},
      {kPathUp, FI_BUTTON, 324, 357, 424, 382, kSearchBold, 15, "Move Up", 0},
      {kPathDown, FI_BUTTON, 434, 357, 534, 382, kSearchBold, 15, "Move Down", 0},
  };
  FI_form* f = build_form(kSearchFormLabel, kSearchFormWidth, kSearchFormHeight, gadgets,
                          std::size(gadgets), path_notified);
  if (!f) return -1;
  search_dialog& D = dialog();
  FIg_set_justification(f, kPathTitle, kSearchCentred);
  FIg_set_select_mode(f, kPathDirField, 0, FI_SELECT_EDIT);
  FIg_set_field_mode(f, kPathDirField, 0, FI_FIELD_HSCROLL);
  FIg_set_select_mode(f, kPathList, 0, FI_SELECT_SINGLE);
  // Both fields scroll sideways, so a directory wider than the field is kept whole.
  FIg_set_field_mode(f, kPathList, 0,
                     FI_FIELD_VSCROLL | FI_FIELD_SHOW_VSCROLL | FI_FIELD_HSCROLL);
  // Done after the select and field modes are set and before the rows are filled in.
  FIg_recompute(f, kPathDirField);
  FIg_recompute(f, kPathList);
  // Splitting normalises the value, so accepting without an edit can still change the stored text:
  // "a,b" is shown as "a/" and "b/" and stored as "a/;b/". An unset variable starts with an empty
  // list.
  const std::vector<std::string> rows = split_search_path(plat_getenv(variable));
  for (size_t i = 0; i < rows.size(); ++i)
    FIg_set_row_text(f, kPathList, int(i), 0, rows[i].c_str(), 0);
  D.form = f;
  const HWND before = show_dialog(f);
  run_dialog(1);
  if (D.answer == 1) {
    // The rows are read while the form still exists, before end_dialog deletes it.
    std::vector<std::string> stored;
    const int n = row_count(f);
    for (int row = 0; row < n; ++row) stored.push_back(row_text(f, row));
    store_path(variable, join_search_path(stored));
  }
  end_dialog(f, before);
  return D.answer;
}

int yes_no_box(const char* line1, const char* line2, const char* line3) {
  if (!answerable()) {
    std::fprintf(stderr, "WARNING: %s %s %s (no)\n", line1 ? line1 : "", line2 ? line2 : "",
                 line3 ? line3 : "");
    return 0;
  }
  // The text boxes are centred on x = 200, half the form's width of 400, some with no width at
  // all; the centred justification set below places the text around that point. The buttons lie
  // evenly on either side of it.
  const gadget_place gadgets[] = {
      {kAskTitle, FI_TEXT, 200, 15, 200, 37, kSearchBold, 18, "WARNING", 0},
      {kAskLine1, FI_TEXT, 200, 40, 200, 60, kSearchBold, 15, line1 ? line1 : "", 0},
      {kAskLine2, FI_TEXT, 190, 60, 210, 80, kSearchBold, 15, line2 ? line2 : "", 0},
      {kAskLine3, FI_TEXT, 200, 90, 200, 110, kSearchBold, 15, line3 ? line3 : "", 0},
      {kAskYes, FI_BUTTON, 135, 125, 195, 150, kSearchBold, 15, "Yes", 0},
      {kAskNo, FI_BUTTON, 205, 125, 265, 150, kSearchBold, 15, "No", 0},
  };
  FI_form* f = build_form(kYesNoFormLabel, kYesNoFormWidth, kYesNoFormHeight, gadgets,
                          std::size(gadgets), yes_no_notified);
  if (!f) return 0;
  search_dialog& D = dialog();
  for (int label : {kAskTitle, kAskLine1, kAskLine2, kAskLine3})
    FIg_set_justification(f, label, kSearchCentred);
  D.form = f;
  const HWND before = show_dialog(f);
  // Return counts as Yes; Escape, Delete, Ctrl-C and closing the window count as No.
  run_dialog(1);
  end_dialog(f, before);
  return D.answer == 1 ? 1 : 0;
}
