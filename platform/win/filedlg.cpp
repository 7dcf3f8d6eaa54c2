// The file dialogs: GetOpenFileName and GetSaveFileName run the template FILEOPEN of the
// module "commdlg" (or the caller's) with a procedure that lists a directory's files and
// subdirectories, moves the working directory as the user moves, checks the name chosen
// and writes the caller's record. A caller's hook sees every message first. The rules and
// the prompts' texts are in docs/platform.md, "Common dialogs".

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/win/combobox.h"
#include "platform/win/commdlg.h"
#include "platform/win/commdlg_internal.h"
#include "platform/win/edit.h"
#include "platform/win/filedlg_names.h"
#include "platform/win/listbox.h"
#include "platform/win/text.h"

namespace platwin {

namespace {

constexpr const char* kTemplate = "FILEOPEN";
constexpr const char* kOpenTitle = "Open";
constexpr const char* kSaveTitle = "Save As";
// The dialog's state hangs on the dialog as a property: a hook may use DWL_USER itself.
constexpr const char* kStateProperty = "OrvantaFileDialog";
constexpr char kSeparator = '/';
constexpr const char* kEveryFile = "*";
constexpr WORD kMaxOffset = 0xFFFF;
constexpr WORD kNoItem = 0xFFFF;  // the item a selection notice names when none is selected

// The prompts: the name concerned, then what is wrong (docs/platform.md lists them).
constexpr const char* kFileNotFound = "%s\nFile not found.\nCheck the name and try again.";
constexpr const char* kPathNotFound =
    "%s\nPath not found.\nCheck that the directory exists and try again.";
constexpr const char* kCannotEnter = "%s\nThis directory cannot be opened.";
constexpr const char* kBlankRefused =
    "%s\nThis name holds a blank. Several files are given back separated by blanks, so "
    "names and directories holding one cannot be chosen here.\nRename it or choose another.";
constexpr const char* kReplace = "%s already exists.\nDo you want to replace it?";

struct FileDialogState {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  bool multiple = false;          // several files may be chosen (Open only)
  LPOFNHOOKPROC hook = nullptr;   // with OFN_ENABLEHOOK
  UINT selection_message = 0, file_ok_message = 0;
  std::vector<FileFilter> filters;
  std::vector<std::string> patterns;  // what the file list shows
  std::string directory;              // the working directory the lists show
  std::vector<std::string> directory_items;  // the paths of the directory list's items
  std::vector<std::string> drive_roots;      // the directories of the drive box's items
  std::vector<std::string> selected;         // the files selected in the list, in its order
  std::string selection_text;                // what the name field was given for them
  DWORD error = 0;                           // why the dialog ended as a failure
  bool clicked_move = false;  // the last move was a click in the directory list, at:
  DWORD clicked_move_time = 0;
};

FileDialogState* fd_state_of(HWND dialog) {
  return static_cast<FileDialogState*>(GetProp(dialog, kStateProperty));
}

bool has(const FileDialogState& s, DWORD flag) { return (s.ofn->Flags & flag) != 0; }

std::string join(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == kSeparator) return directory + name;
  return directory + kSeparator + name;
}

// A text typed or given as a path, native and absolute: drive letters and "\" as the
// platform maps them, a relative one taken from the dialog's directory.
std::string resolve(const FileDialogState& s, const std::string& text) {
  std::string native = plat_native_path(text);
  if (native.empty() || native[0] != kSeparator) native = join(s.directory, native);
  return native;
}

bool is_file(const std::string& native) {
  const std::string found = plat_existing_path(native);
  return plat_path_exists(found) && !plat_is_directory(found);
}

int compare_names(const std::string& a, const std::string& b) {
  const int folded = lstrcmpi(a.c_str(), b.c_str());
  return folded ? folded : a.compare(b);
}

void sort_names(std::vector<std::string>* names) {
  std::sort(names->begin(), names->end(),
            [](const std::string& a, const std::string& b) { return compare_names(a, b) < 0; });
}

std::string caption_of(HWND dialog) {
  const int length = GetWindowTextLength(dialog);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowText(dialog, text.data(), length + 1)));
  return text;
}

int prompt(HWND dialog, const char* format, const std::string& name, UINT style) {
  const int size = std::snprintf(nullptr, 0, format, name.c_str());
  std::string text(static_cast<size_t>(size > 0 ? size : 0) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, name.c_str());
  text.pop_back();
  return MessageBox(dialog, text.c_str(), caption_of(dialog).c_str(), style);
}

void fd_refuse(HWND dialog, const char* format, const std::string& name) {
  prompt(dialog, format, name, MB_OK | MB_ICONEXCLAMATION);
  if (HWND field = GetDlgItem(dialog, kFileName)) {
    SetFocus(field);
    SendMessage(field, EM_SETSEL, 0, -1);
  }
}

std::string list_text(HWND list, int index) {
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT copied = SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index),
                                     reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return text;
}

// ---- The hook ----------------------------------------------------------------------------

void tell_selection(HWND dialog, FileDialogState* s, int id) {
  if (!s->hook) return;
  const LRESULT at = SendDlgItemMessage(dialog, id, LB_GETCURSEL, 0, 0);
  s->hook(dialog, s->selection_message, static_cast<WPARAM>(id),
          MAKELPARAM(at < 0 ? kNoItem : static_cast<WORD>(at), CD_LBSELCHANGE));
}

// ---- The lists ---------------------------------------------------------------------------

void fill_files(HWND dialog, FileDialogState* s, const std::vector<PlatDirEntry>& entries) {
  s->selected.clear();
  s->selection_text.clear();
  HWND list = GetDlgItem(dialog, kFileList);
  if (!list) return;
  std::vector<std::string> names;
  for (const PlatDirEntry& e : entries)
    if (!e.directory && name_matches_any(s->patterns, e.name)) names.push_back(e.name);
  sort_names(&names);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : names)
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

// "/", then each directory on the way down to `directory` (absolute), itself the last.
std::vector<std::string> ancestors(const std::string& directory) {
  std::vector<std::string> paths(1, std::string(1, kSeparator));
  for (size_t at = directory.find(kSeparator, 1); at != std::string::npos;
       at = directory.find(kSeparator, at + 1))
    paths.push_back(directory.substr(0, at));
  if (directory.size() > 1) paths.push_back(directory);
  return paths;
}

// Selects the directory list's item of the dialog's directory (the last ancestor).
void select_current_directory(HWND list, const FileDialogState& s) {
  const auto current = static_cast<LRESULT>(ancestors(s.directory).size() - 1);
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) == current)
      SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

// The directory list: the directory's ancestors from "/" down (full paths), the directory
// itself selected, then its subdirectories by name.
void fill_directories(HWND dialog, FileDialogState* s, const std::vector<PlatDirEntry>& entries) {
  s->directory_items = ancestors(s->directory);
  const size_t current = s->directory_items.size() - 1;
  std::vector<std::string> names;
  for (const PlatDirEntry& e : entries)
    if (e.directory) names.push_back(e.name);
  sort_names(&names);
  for (const std::string& name : names) s->directory_items.push_back(join(s->directory, name));

  SetDlgItemText(dialog, kFileDirectory, s->directory.c_str());
  HWND list = GetDlgItem(dialog, kFileDirectories);
  if (!list) return;
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < s->directory_items.size(); ++i) {
    const std::string text = i <= current ? s->directory_items[i] : names[i - current - 1];
    const LRESULT at = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
  }
  select_current_directory(list, *s);
}

// The drive whose directory holds the dialog's directory (the deepest one), else "/".
void show_drive(HWND dialog, const FileDialogState& s) {
  size_t best = 0, best_length = 0;
  for (size_t i = 0; i < s.drive_roots.size(); ++i) {
    const std::string root = plat_real_path(s.drive_roots[i]);
    const bool inside = root == "/" || s.directory == root ||
                        (s.directory.compare(0, root.size(), root) == 0 &&
                         s.directory.size() > root.size() && s.directory[root.size()] == kSeparator);
    if (inside && root.size() >= best_length) {
      best = i;
      best_length = root.size();
    }
  }
  SendDlgItemMessage(dialog, kFileDrives, CB_SETCURSEL, best, 0);
}

void fill_drives(HWND dialog, FileDialogState* s) {
  s->drive_roots.assign(1, std::string(1, kSeparator));
  SendDlgItemMessage(dialog, kFileDrives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("/"));
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char variable[] = "ORVANTA_DRIVE_X";
    variable[sizeof variable - 2] = letter;
    const char* value = plat_getenv(variable);
    if (!value || !*value) continue;
    const char drive[] = {letter, ':', kSeparator, '\0'};
    s->drive_roots.push_back(plat_native_path(drive));
    const std::string text = std::string(1, static_cast<char>(letter - 'A' + 'a')) + ": [" + value + "]";
    SendDlgItemMessage(dialog, kFileDrives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

void refill(HWND dialog, FileDialogState* s) {
  std::vector<PlatDirEntry> entries;
  plat_list_directory(s->directory, &entries);
  fill_directories(dialog, s, entries);
  fill_files(dialog, s, entries);
  show_drive(dialog, *s);
}

void refill_files(HWND dialog, FileDialogState* s) {
  std::vector<PlatDirEntry> entries;
  plat_list_directory(s->directory, &entries);
  fill_files(dialog, s, entries);
}

// Makes `path` the working directory and shows it; false (with the reason shown) when it
// cannot be entered.
bool enter_directory(HWND dialog, FileDialogState* s, const std::string& path) {
  if (!plat_chdir(path)) {
    fd_refuse(dialog, kCannotEnter, path);
    return false;
  }
  const std::string now = plat_getcwd();
  s->directory = now.empty() ? path : now;
  refill(dialog, s);
  return true;
}

// A text of patterns typed or given as the name: a directory part before them is
// entered, and the file list shows what they match.
void apply_patterns(HWND dialog, FileDialogState* s, const std::string& text) {
  std::string patterns = text;
  const size_t slash = text.find_last_of("/\\");
  if (slash != std::string::npos) {
    const std::string directory = resolve(*s, text.substr(0, slash + 1));
    const std::string found = plat_existing_path(directory);
    if (!plat_is_directory(found)) {
      fd_refuse(dialog, kPathNotFound, text.substr(0, slash + 1));
      return;
    }
    if (!enter_directory(dialog, s, found)) return;
    patterns = text.substr(slash + 1);
  }
  s->patterns = split_patterns(patterns);
  SetDlgItemText(dialog, kFileName, patterns.c_str());
  refill_files(dialog, s);
}

void choose_filter(HWND dialog, FileDialogState* s) {
  const LRESULT at = SendDlgItemMessage(dialog, kFileTypes, CB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= s->filters.size()) return;
  const FileFilter& filter = s->filters[static_cast<size_t>(at)];
  s->patterns = filter.patterns;
  SetDlgItemText(dialog, kFileName, filter.pattern_text.c_str());
  refill_files(dialog, s);
}

void choose_drive(HWND dialog, FileDialogState* s) {
  const LRESULT at = SendDlgItemMessage(dialog, kFileDrives, CB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= s->drive_roots.size()) return;
  if (enter_directory(dialog, s, s->drive_roots[static_cast<size_t>(at)]))
    tell_selection(dialog, s, kFileDirectories);
  else
    show_drive(dialog, *s);
}

void choose_directory(HWND dialog, FileDialogState* s) {
  HWND list = GetDlgItem(dialog, kFileDirectories);
  const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (at < 0) return;
  // A click moves at once, and the list changes under the mouse: the second press of a
  // double click lands on another directory, which is not a choice.
  const bool clicked = GetKeyState(static_cast<int>(VK_LBUTTON)) < 0;
  const DWORD now = GetMessageTime();
  if (clicked && s->clicked_move && now - s->clicked_move_time <= GetDoubleClickTime()) {
    s->clicked_move = false;
    select_current_directory(list, *s);
    return;
  }
  const auto item =
      static_cast<size_t>(SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  if (item < s->directory_items.size() && s->directory_items[item] != s->directory) {
    if (enter_directory(dialog, s, s->directory_items[item])) {
      s->clicked_move = clicked;
      s->clicked_move_time = now;
    } else {
      refill(dialog, s);
    }
  }
  tell_selection(dialog, s, kFileDirectories);
}

// The files selected in the list show in the name field, separated by blanks.
void take_file_selection(HWND dialog, FileDialogState* s) {
  HWND list = GetDlgItem(dialog, kFileList);
  if (!list) return;
  std::vector<int> indices;
  const LRESULT count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  if (count == LB_ERR) {
    const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (at >= 0) indices.push_back(static_cast<int>(at));
  } else if (count > 0) {
    indices.resize(static_cast<size_t>(count));
    indices.resize(static_cast<size_t>(std::max<LRESULT>(
        0, SendMessage(list, LB_GETSELITEMS, indices.size(), reinterpret_cast<LPARAM>(indices.data())))));
  }
  s->selected.clear();
  s->selection_text.clear();
  for (int index : indices) {
    s->selected.push_back(list_text(list, index));
    if (!s->selection_text.empty()) s->selection_text += ' ';
    s->selection_text += s->selected.back();
  }
  SetDlgItemText(dialog, kFileName, s->selection_text.c_str());
  tell_selection(dialog, s, kFileList);
}

// ---- The choice --------------------------------------------------------------------------

// What the caller's record held before a choice was written, for a hook that refuses it.
struct RecordCopy {
  std::vector<char> file, title;
  DWORD filter_index = 0, flags = 0;
  WORD file_offset = 0, extension = 0;
};

RecordCopy copy_record(const OPENFILENAME& ofn) {
  RecordCopy c;
  c.file.assign(ofn.lpstrFile, ofn.lpstrFile + ofn.nMaxFile);
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle)
    c.title.assign(ofn.lpstrFileTitle, ofn.lpstrFileTitle + ofn.nMaxFileTitle);
  c.filter_index = ofn.nFilterIndex;
  c.flags = ofn.Flags;
  c.file_offset = ofn.nFileOffset;
  c.extension = ofn.nFileExtension;
  return c;
}

void restore_record(OPENFILENAME* ofn, const RecordCopy& c) {
  std::copy(c.file.begin(), c.file.end(), ofn->lpstrFile);
  std::copy(c.title.begin(), c.title.end(), ofn->lpstrFileTitle);
  ofn->nFilterIndex = c.filter_index;
  ofn->Flags = c.flags;
  ofn->nFileOffset = c.file_offset;
  ofn->nFileExtension = c.extension;
}

void write_record(HWND dialog, const FileDialogState& s, const FileResult& result) {
  OPENFILENAME* ofn = s.ofn;
  std::memcpy(ofn->lpstrFile, result.text.c_str(), result.text.size() + 1);
  ofn->nFileOffset = static_cast<WORD>(std::min<size_t>(result.file_offset, kMaxOffset));
  ofn->nFileExtension = static_cast<WORD>(std::min<size_t>(result.extension_offset, kMaxOffset));
  if (ofn->lpstrFileTitle && ofn->nMaxFileTitle)
    std::memcpy(ofn->lpstrFileTitle, result.title.c_str(), result.title.size() + 1);
  const LRESULT type = SendDlgItemMessage(dialog, kFileTypes, CB_GETCURSEL, 0, 0);
  if (!s.filters.empty() && type >= 0) ofn->nFilterIndex = static_cast<DWORD>(type) + 1;
  if (GetDlgItem(dialog, kFileReadOnly)) {
    if (IsDlgButtonChecked(dialog, kFileReadOnly) == BST_CHECKED)
      ofn->Flags |= OFN_READONLY;
    else
      ofn->Flags &= ~OFN_READONLY;
  }
}

// What the name field's text asks for: the files of the list's selection, a move to a
// directory, other patterns, or names typed. False when it was something other than a
// choice (the dialog has done it and stays open).
bool fd_read_choice(HWND dialog, FileDialogState* s, std::string* directory,
                 std::vector<std::string>* names, bool* typed) {
  const std::string text = item_text(dialog, kFileName);
  size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  if (first == std::string::npos) return false;
  const std::string wanted = text.substr(first, last - first + 1);
  *directory = s->directory;
  if (!s->selected.empty() && text == s->selection_text) {
    *names = s->selected;
    *typed = false;
    return true;
  }
  *typed = true;
  if (is_pattern_text(wanted)) {
    apply_patterns(dialog, s, wanted);
    return false;
  }
  const std::string path = resolve(*s, wanted);
  const std::string found = plat_existing_path(path);
  if (plat_is_directory(found)) {
    if (enter_directory(dialog, s, found)) {
      SetDlgItemText(dialog, kFileName, "");
      tell_selection(dialog, s, kFileDirectories);
    }
    return false;
  }
  // Several names, unless the whole text names a file (which then holds a blank).
  if (s->multiple && !is_file(path)) {
    *names = split_typed_names(wanted);
    for (std::string& name : *names) name = plat_native_path(name);
    if (names->size() > 1) return true;
  }
  // One name: its own directory part, if any, is the directory.
  const size_t slash = path.rfind(kSeparator);
  *directory = slash == 0 ? std::string(1, kSeparator) : path.substr(0, slash);
  names->assign(1, path.substr(slash + 1));
  if (names->front().empty()) {
    fd_refuse(dialog, kPathNotFound, wanted);
    return false;
  }
  return true;
}

// The checks a choice passes before it is given: blanks with several files allowed, the
// directory, the default extension, the file's existence and the overwrite question.
bool check_choice(HWND dialog, const FileDialogState& s, const std::string& directory,
                  std::vector<std::string>* names, bool typed) {
  if (s.multiple) {
    if (holds_blank(directory)) {
      fd_refuse(dialog, kBlankRefused, directory);
      return false;
    }
    for (const std::string& name : *names)
      if (holds_blank(name)) {
        fd_refuse(dialog, kBlankRefused, name);
        return false;
      }
  }
  if (has(s, OFN_PATHMUSTEXIST) && !plat_is_directory(plat_existing_path(directory))) {
    fd_refuse(dialog, kPathNotFound, directory);
    return false;
  }
  const char* extension = s.ofn->lpstrDefExt;
  for (std::string& name : *names) {
    // A typed name without extension takes the default one; an Open keeps a name that
    // exists as typed.
    if (typed && extension && *extension && !has_extension(name) &&
        (s.save || !is_file(join(directory, name))))
      name += std::string(".") + extension;
    const std::string path = join(directory, name);
    if (!s.save && has(s, OFN_FILEMUSTEXIST) && !is_file(path)) {
      fd_refuse(dialog, kFileNotFound, path);
      return false;
    }
    if (s.save && has(s, OFN_OVERWRITEPROMPT) && is_file(path) &&
        prompt(dialog, kReplace, path, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
      return false;
  }
  return true;
}

void accept(HWND dialog, FileDialogState* s) {
  std::string directory;
  std::vector<std::string> names;
  bool typed = false;
  if (!fd_read_choice(dialog, s, &directory, &names, &typed)) return;
  if (!check_choice(dialog, *s, directory, &names, typed)) return;
  const FileResult result = build_file_result(directory, names);
  OPENFILENAME* ofn = s->ofn;
  if (result.text.size() + 1 > ofn->nMaxFile ||
      (ofn->lpstrFileTitle && ofn->nMaxFileTitle && result.title.size() + 1 > ofn->nMaxFileTitle)) {
    s->error = FNERR_BUFFERTOOSMALL;
    EndDialog(dialog, IDCANCEL);
    return;
  }
  const RecordCopy before = copy_record(*ofn);
  write_record(dialog, *s, result);
  if (s->hook && s->hook(dialog, s->file_ok_message, 0, reinterpret_cast<LPARAM>(ofn))) {
    restore_record(ofn, before);
    return;
  }
  EndDialog(dialog, IDOK);
}

// ---- The dialog --------------------------------------------------------------------------

void init_dialog(HWND dialog, FileDialogState* s) {
  const OPENFILENAME& ofn = *s->ofn;
  SetWindowText(dialog, ofn.lpstrTitle ? ofn.lpstrTitle : s->save ? kSaveTitle : kOpenTitle);
  if (HWND list = GetDlgItem(dialog, kFileList)) {
    // The file list takes several selections exactly when several files may be chosen.
    auto style = static_cast<uint32_t>(GetWindowLongPtr(list, GWL_STYLE));
    style &= ~(LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    if (s->multiple) style |= LBS_EXTENDEDSEL;
    SetWindowLongPtr(list, GWL_STYLE, static_cast<LONG_PTR>(style));
  }
  if (HWND box = GetDlgItem(dialog, kFileReadOnly)) {
    CheckDlgButton(dialog, kFileReadOnly, has(*s, OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    if (has(*s, OFN_HIDEREADONLY)) ShowWindow(box, SW_HIDE);
  }
  // There are no network drives to connect: the button shows, greyed, unless hidden.
  if (HWND network = GetDlgItem(dialog, kFileNetwork)) {
    if (has(*s, OFN_NONETWORKBUTTON)) ShowWindow(network, SW_HIDE);
    else EnableWindow(network, 0);
  }
  for (const FileFilter& filter : s->filters)
    SendDlgItemMessage(dialog, kFileTypes, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(filter.label.c_str()));
  size_t index = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= s->filters.size() ? ofn.nFilterIndex - 1 : 0;
  if (!s->filters.empty()) {
    SendDlgItemMessage(dialog, kFileTypes, CB_SETCURSEL, index, 0);
    s->patterns = s->filters[index].patterns;
  } else {
    s->patterns.assign(1, kEveryFile);
  }
  fill_drives(dialog, s);

  if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) {
    const std::string start = plat_existing_path(resolve(*s, ofn.lpstrInitialDir));
    if (plat_is_directory(start)) plat_chdir(start);
  }
  const std::string now = plat_getcwd();
  s->directory = now.empty() ? std::string(1, kSeparator) : now;
  refill(dialog, s);
  // A pattern given as the name filters the list instead (a directory before it is
  // entered first).
  const std::string initial(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
  if (is_pattern_text(initial)) apply_patterns(dialog, s, initial);
  else SetDlgItemText(dialog, kFileName, initial.c_str());
}

bool command(HWND dialog, FileDialogState* s, int id, WORD code) {
  switch (id) {
    case kFileList:
      if (code == LBN_SELCHANGE) take_file_selection(dialog, s);
      else if (code == LBN_DBLCLK) accept(dialog, s);
      return true;
    case kFileDirectories:
      if (code == LBN_SELCHANGE) choose_directory(dialog, s);
      return true;
    case kFileTypes:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) choose_filter(dialog, s);
      return true;
    case kFileDrives:
      if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) choose_drive(dialog, s);
      return true;
    case IDOK:
      if (code == BN_CLICKED) accept(dialog, s);
      return true;
    case IDCANCEL:
      if (code == BN_CLICKED) EndDialog(dialog, IDCANCEL);
      return true;
    default:
      return false;
  }
}

INT_PTR FileProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    FileDialogState* s = reinterpret_cast<FileDialogState*>(lparam);
    SetProp(dialog, kStateProperty, s);
    init_dialog(dialog, s);
    start_common_dialog_steps(dialog);
    if (s->hook)
      return static_cast<INT_PTR>(
          s->hook(dialog, WM_INITDIALOG, wparam, reinterpret_cast<LPARAM>(s->ofn)));
    return 1;
  }
  FileDialogState* s = fd_state_of(dialog);
  if (!s) return 0;
  if (message == WM_TIMER && wparam == kCommonDialogStepTimer) {
    run_common_dialog_step(dialog);
    return 1;
  }
  if (s->hook) {
    const uintptr_t answer = s->hook(dialog, message, wparam, lparam);
    if (answer) return static_cast<INT_PTR>(answer);
  }
  switch (message) {
    case WM_COMMAND:
      return command(dialog, s, LOWORD(wparam), HIWORD(wparam)) ? 1 : 0;
    case WM_DESTROY:
      RemoveProp(dialog, kStateProperty);
      return 0;
    default:
      return 0;
  }
}

BOOL run_file_dialog(OPENFILENAME* ofn, bool save) {
  set_common_dialog_error(0);
  if (!ofn) {
    set_common_dialog_error(CDERR_INITIALIZATION);
    return 0;
  }
  if (ofn->lStructSize != sizeof(OPENFILENAME)) {
    set_common_dialog_error(CDERR_STRUCTSIZE);
    return 0;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    set_common_dialog_error(CDERR_INITIALIZATION);
    return 0;
  }
  if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
    set_common_dialog_error(CDERR_NOHOOK);
    return 0;
  }
  if ((ofn->Flags & OFN_ENABLETEMPLATE) && !ofn->lpTemplateName) {
    set_common_dialog_error(CDERR_NOTEMPLATE);
    return 0;
  }
  FileDialogState state;
  state.ofn = ofn;
  state.save = save;
  state.multiple = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
  if (ofn->Flags & OFN_ENABLEHOOK) {
    state.hook = ofn->lpfnHook;
    state.selection_message = RegisterWindowMessage(LBSELCHSTRING);
    state.file_ok_message = RegisterWindowMessage(FILEOKSTRING);
  }
  state.filters = parse_filter_list(filter_list_bytes(ofn->lpstrFilter));
  const std::string start = plat_getcwd();
  const LPARAM param = reinterpret_cast<LPARAM>(&state);
  const INT_PTR result =
      (ofn->Flags & OFN_ENABLETEMPLATE)
          ? run_caller_dialog(ofn->hInstance, ofn->lpTemplateName, ofn->hwndOwner, FileProc, param)
          : run_common_dialog(kTemplate, ofn->hwndOwner, FileProc, param);
  if ((ofn->Flags & OFN_NOCHANGEDIR) && !start.empty() && plat_getcwd() != start)
    plat_chdir(start);
  if (result == -1) return 0;
  if (state.error) {
    set_common_dialog_error(state.error);
    return 0;
  }
  return result == IDOK ? 1 : 0;
}

}  // namespace

}  // namespace platwin

BOOL GetOpenFileName(OPENFILENAME* ofn) { return platwin::run_file_dialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return platwin::run_file_dialog(ofn, true); }
