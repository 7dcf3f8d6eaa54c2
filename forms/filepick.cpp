// The file picker's steps on its form: opening, the notifications of its gadgets, typed
// names, paths and patterns, directory changes with the tree and the file list, the
// shared history, and the result names at the end. Paths are kept as on disk (the
// directory found in another letter case is the one on disk); nothing is cut.

#include <algorithm>
#include <new>

#include "forms/filepick_internal.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"

namespace {

bool is_root(const std::string& path) { return path == "/"; }

std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The directory a native path names, as on disk (a path of another letter case is
// matched); false when it names none.
bool existing_directory(const std::string& path, std::string* found) {
  if (plat_is_directory(path)) {
    *found = path;
    return true;
  }
  std::string other;
  if (plat_find_case(path, &other) && plat_is_directory(other)) {
    *found = other;
    return true;
  }
  return false;
}

// An absolute, cleaned path: a relative one taken from `base` (ending in "/").
std::string absolute_from(const std::string& base, const std::string& path) {
  std::string clean = picker_clean_path(path);
  if (clean[0] != '/') clean = picker_clean_path(base + clean);
  return clean;
}

// Components of a directory for the tree: "/" and then each name.
std::vector<std::string> components(const std::string& directory) {
  std::vector<std::string> parts = {"/"};
  size_t start = 1;
  while (start < directory.size()) {
    size_t slash = directory.find('/', start);
    if (slash == std::string::npos) slash = directory.size();
    if (slash > start) parts.push_back(directory.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

void show_history(File_picker* picker) {
  picker->form->set_list(PICKER_HISTORY, picker->program->history.entries(), false);
}

// The history changed: every open picker's history list follows.
void history_changed(Picker_program& program) {
  for (const auto& open : program.open) show_history(open.get());
}

void refresh_files(File_picker* picker) {
  picker->form->set_text(PICKER_NAME, "");
  picker->chosen.clear();
  std::vector<std::string> files;
  if (!picker->directory.empty())
    files = dir_match_files(picker->directory, file_picker_filter_pattern(picker->filter));
  picker->form->set_rows(PICKER_FILES, files);
}

void choose(File_picker* picker, const std::string& name) {
  picker->chosen = (picker->options & FILE_PICKER_BARE_NAMES) ? name : picker->directory + name;
  if (name.empty()) return;
  picker->program->history.insert(picker->directory);
  history_changed(*picker->program);
}

// Whether the name field shows the name of a file in the file list.
bool name_field_shows_a_file(File_picker* picker) {
  const std::string name = picker->form->text(PICKER_NAME);
  const int rows = picker->form->row_count(PICKER_FILES);
  for (int r = 0; r < rows; ++r)
    if (picker->form->row_text(PICKER_FILES, r) == name) return true;
  return false;
}

void tree_row_chosen(File_picker* picker, int row) {
  if (row < 0 || row >= picker->form->row_count(PICKER_TREE)) return;
  std::string text = picker->form->row_text(PICKER_TREE, row);
  // Row k of the components is indented by k blanks, the sub-directories by the number of
  // components: exactly that indentation goes, so names that begin with blanks stay whole.
  const size_t indent = std::min(size_t(row), components(picker->directory).size());
  size_t blanks = 0;
  while (blanks < indent && blanks < text.size() && text[blanks] == ' ') ++blanks;
  text.erase(0, blanks);
  // The directory up to and with its indent-th "/" (row 0: nothing; a sub-directory: all
  // of it), then the row's name.
  size_t kept = 0;
  for (size_t k = 0; k < indent; ++k) {
    const size_t slash = picker->directory.find('/', kept);
    if (slash == std::string::npos) break;
    kept = slash + 1;
  }
  picker->form->select_row(PICKER_TREE, row, false);
  picker_change_directory(picker, picker->directory.substr(0, kept) + text);
}

void file_row_chosen(File_picker* picker, int row) {
  if (row < 0 || row >= picker->form->row_count(PICKER_FILES)) return;
  if ((picker->options & FILE_PICKER_SEVERAL) && !picker->form->row_selected(PICKER_FILES, row)) {
    // A released row takes its name out of the name field, but a typed name stays.
    if (name_field_shows_a_file(picker)) {
      picker->form->set_text(PICKER_NAME, "");
      picker->chosen.clear();
    }
    return;
  }
  const std::string name = picker->form->row_text(PICKER_FILES, row);
  picker->form->set_text(PICKER_NAME, name);
  choose(picker, name);
}

}  // namespace

const std::string& Picker_program::cwd() {
  if (!working_dir_read) {
    working_dir = plat_getcwd();
    working_dir_read = true;
  }
  return working_dir;
}

File_picker* Picker_program::find(int number) {
  for (const auto& open_picker : open)
    if (open_picker->number == number) return open_picker.get();
  return nullptr;
}

std::string picker_resolve(File_picker* picker, const std::string& path, bool append_slash) {
  std::string full = absolute_from(picker->directory, path);
  if (append_slash && !is_root(full)) full += '/';
  // The longest leading part that is a directory: the whole path, then the path up to
  // each "/" from the right; the root always is one.
  std::string directory = "/";
  size_t cut = full.size();
  for (;;) {
    if (cut == 0) break;
    std::string found;
    if (existing_directory(full.substr(0, cut), &found)) {
      directory = with_slash(found);
      break;
    }
    cut = full.rfind('/', cut - 1);
    if (cut == std::string::npos) cut = 0;
  }
  std::string rest = cut < full.size() ? full.substr(cut + 1) : std::string();
  const size_t slash = rest.find('/');
  if (slash != std::string::npos) {
    qz_printf(PICKER_WARNING, "%s is not a directory.\n",
              (directory + rest.substr(0, slash)).c_str());
  }
  if (directory != picker->directory || !picker->shown) picker_change_directory(picker, directory);
  return rest;
}

void picker_change_directory(File_picker* picker, const std::string& path) {
  Picker_program& program = *picker->program;
  std::string directory = absolute_from(with_slash(program.cwd()), path);
  if ((picker->options & FILE_PICKER_CHANGE_CWD) && plat_chdir(directory))
    program.working_dir = directory;
  if (!is_root(directory)) directory += '/';
  if (picker->shown && directory == picker->directory) return;
  picker->directory = directory;
  picker->form->set_text(PICKER_HISTORY, directory);
  const std::vector<std::string> parts = components(directory);
  std::vector<std::string> rows;
  for (size_t k = 0; k < parts.size(); ++k) rows.push_back(std::string(k, ' ') + parts[k]);
  std::vector<std::string> subdirectories;
  dir_list_dirs(directory, &subdirectories);
  for (const std::string& name : subdirectories) rows.push_back(std::string(parts.size(), ' ') + name);
  picker->form->set_rows(PICKER_TREE, rows);
  refresh_files(picker);
  picker->shown = true;
}

void picker_take_typed(File_picker* picker, const std::string& text) {
  const std::string rest = picker_resolve(picker, text, false);
  if (rest.empty()) {
    picker->form->set_text(PICKER_NAME, "");
    return;
  }
  picker->form->set_text(PICKER_NAME, rest);
  const size_t slash = rest.rfind('/');
  const std::string last = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (last.find_first_of("*?") == std::string::npos) {
    choose(picker, rest);
    return;
  }
  picker->filter = "(" + last + ")";
  picker->form->set_text(PICKER_FILTER, picker->filter);
  refresh_files(picker);
}

int picker_start(Picker_program& program, std::unique_ptr<File_picker> owned, const char* title,
                 const char* start, const char* const* labels, int label_count,
                 File_picker_setup_routine setup) {
  File_picker* picker = owned.get();
  Picker_form& form = *picker->form;
  picker->program = &program;
  form.set_text(PICKER_TITLE, title ? title : "");
  if (setup) setup(form.form());
  if (picker->options & FILE_PICKER_SEVERAL) form.set_select_mode(PICKER_FILES, PICKER_MODE_MULTIPLE);
  if (picker->options & FILE_PICKER_DIRECTORY) {
    form.set_select_mode(PICKER_FILES, PICKER_MODE_REVIEW);
    form.set_select_mode(PICKER_NAME, PICKER_MODE_REVIEW);
    form.set_colour(PICKER_NAME_LABEL, PICKER_GREYED_COLOUR);
  }
  if (picker->options & FILE_PICKER_SAVE_UNDER) form.add_form_attributes(PICKER_FORM_SAVE_UNDER);

  form.set_list(PICKER_DRIVE, {PICKER_DRIVE_TEXT}, true);
  form.set_text(PICKER_DRIVE, PICKER_DRIVE_TEXT);

  if (labels && label_count > 0) {
    const std::string first = labels[0] ? labels[0] : "";
    std::vector<std::string> entries = {first};
    for (int i = 1; i < label_count && int(entries.size()) < PICKER_FILTER_ENTRIES; ++i) {
      const std::string label = labels[i] ? labels[i] : "";
      if (label != first) entries.push_back(label);
    }
    form.set_list(PICKER_FILTER, entries, true);
    form.select_list_row(PICKER_FILTER, 0);
    form.set_text(PICKER_FILTER, first);
    picker->filter = first;
  }

  // The history is read before the start path is taken: a start path naming a file puts
  // its directory into the history, which must not keep "dir_hist.txt" from being read.
  if (program.history.empty()) program.history.load(program.cwd());
  picker->directory = with_slash(program.cwd());
  picker_take_typed(picker, start ? start : "");
  show_history(picker);

  form.display();
  program.open.insert(program.open.begin(), std::move(owned));
  return picker->number;
}

void picker_notified(File_picker* picker, int label, int row) {
  Picker_form& form = *picker->form;
  form.busy(true);
  switch (label) {
    case PICKER_TREE:
      tree_row_chosen(picker, row);
      break;
    case PICKER_FILES:
      file_row_chosen(picker, row);
      break;
    case PICKER_NAME: {
      const std::string text = form.text(PICKER_NAME);
      picker_take_typed(picker, text.empty() ? picker->directory : text);
      break;
    }
    case PICKER_HISTORY: {
      const std::string text = form.text(PICKER_HISTORY);
      const std::string rest = picker_resolve(picker, text.empty() ? picker->directory : text, true);
      form.set_text(PICKER_HISTORY, rest.empty() ? picker->directory : rest);
      break;
    }
    case PICKER_FILTER:
      picker->filter = form.text(PICKER_FILTER);
      refresh_files(picker);
      break;
    case PICKER_DRIVE:
      form.set_text(PICKER_DRIVE, PICKER_DRIVE_TEXT);
      picker_change_directory(picker, PICKER_DRIVE_ROOT);
      break;
    case PICKER_ACCEPT:
      if (picker->options & FILE_PICKER_DIRECTORY) {
        picker->program->history.insert(picker->directory);
        history_changed(*picker->program);
      }
      form.busy(false);
      picker->result = PICKER_ACCEPTED;
      picker_end(picker);
      return;
    case PICKER_CANCEL:
      form.busy(false);
      picker->result = PICKER_CANCELLED;
      picker_end(picker);
      return;
    default:
      break;
  }
  form.busy(false);
}

std::unique_ptr<File_picker_names> picker_result_names(File_picker* picker) {
  if (picker->result != PICKER_ACCEPTED) return nullptr;
  auto names = std::make_unique<File_picker_names>();
  if (picker->options & FILE_PICKER_SEVERAL) {
    const std::string directory =
        (picker->options & FILE_PICKER_BARE_NAMES) ? std::string() : picker->directory;
    const int rows = picker->form->row_count(PICKER_FILES);
    for (int r = 0; r < rows; ++r)
      if (picker->form->row_selected(PICKER_FILES, r))
        names->push_back(directory + picker->form->row_text(PICKER_FILES, r));
  }
  // The chosen name is the one the user clicked or typed last: in a picker of one file it
  // is the result even while another row stays selected.
  if (!picker->chosen.empty() &&
      std::find(names->begin(), names->end(), picker->chosen) == names->end())
    names->push_back(picker->chosen);
  if (names->empty()) return nullptr;
  return names;
}

void picker_end(File_picker* picker) {
  Picker_program& program = *picker->program;
  if (picker->result != PICKER_ACCEPTED) picker->chosen.clear();
  std::unique_ptr<File_picker_names> names;
  bool no_memory = false;
  try {
    names = picker_result_names(picker);
  } catch (const std::bad_alloc&) {
    no_memory = true;
  }
  std::unique_ptr<File_picker> owned;
  auto linked = std::find_if(program.open.begin(), program.open.end(),
                             [&](const auto& open) { return open.get() == picker; });
  if (linked != program.open.end()) {
    owned = std::move(*linked);
    program.open.erase(linked);
  }
  picker->form->remove();
  if (no_memory) {
    qz_printf(PICKER_WARNING, "Could not allocate memory.\n");
    return;
  }
  if (!picker->routine) return;
  if (picker->result == PICKER_ACCEPTED) {
    picker->routine(picker->user_data, std::move(names), picker->directory.c_str(),
                    picker->filter.c_str());
  } else {
    picker->routine(picker->user_data, nullptr, nullptr, nullptr);
  }
}
