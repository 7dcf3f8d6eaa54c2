// qzx's project form: the project's name, the list of projects (the settings directory's,
// then the suite root's), Save, Delete, and the fourteen directory fields with their
// pickers; and the start-up's reading of the loaded project.
#include <string>
#include <vector>

#include "forms/filepick.h"
#include "forms/layer.h"
#include "mated/filelist.h"
#include "platform/paths.h"
#include "qzx/lists.h"
#include "qzx/names.h"
#include "qzx/qzx.h"
#include "qzx/setup.h"

namespace {

// Offset from the main form's top-left corner, in the design pixels place_from_main scales.
constexpr float kProjectX = 250, kProjectY = 100;
// Directory i has its field at GP_FIRST_DIR + i and its picker at GP_FIRST_PICKER + i, where i
// also indexes q.dirs and kDirPickers: field 503 and picker 603 both serve q.dirs[3],
// DIR_DISP_IMG.
enum : int { GP_CANCEL = 4, GP_NAME = 21, GP_LIST = 24, GP_SAVE = 27, GP_DELETE = 67,
             GP_FIRST_DIR = 500, GP_FIRST_PICKER = 600 };

FI_form* project_form() { return qzx().project_form; }

std::string project_field_text(int label) { return gadget_text(project_form(), label); }

void show_name(const std::string& name) {
  FIg_set_text(project_form(), GP_NAME, name.c_str());
  FIg_display(project_form(), GP_NAME);
}

void fill_list() {
  Qzx& q = qzx();
  // start_projects calls this even when no form was installed.
  if (!project_form()) return;
  set_list_rows(project_form(), GP_LIST, 0, list_projects(q.root));
  FIg_display(project_form(), GP_LIST);
}

// The old selection is cleared first, so that it does not stay beside the new one.
void select_in_list(const std::string& name) {
  clear_list_selection(project_form(), GP_LIST);
  select_list_row_by_text(project_form(), GP_LIST, name, 1);
}

// Makes the name the project of the next start; a setup file that cannot be written is
// said, as the configuration form says it.
void store_current_project(const std::string& name) {
  if (set_setup_value(SETUP_PROJECT, name)) return;
  notice_box("Could not write " + setup_file_in_settings() +
                 "!\nThe project of the next start stays as it was.",
             "Note");
}

// The project's name from the name field, completed; "" (with the message) when none.
std::string typed_name() {
  const std::optional<std::string> name = project_file_name(project_field_text(GP_NAME));
  if (!name) {
    flash_message(PROJECT_NO_NAME);
    return {};
  }
  // The completed name goes back into the field, so the user sees which file is meant: "my job"
  // becomes "my-job.prj".
  show_name(*name);
  return *name;
}

void save() {
  Qzx& q = qzx();
  const std::string name = typed_name();
  if (name.empty()) return;
  // Checked on the completed name and before anything is written. An added ".prj" counts towards
  // the 51 characters: 48 typed characters without a '.' make 52 and are refused.
  if (const char* refusal = project_name_refusal(name)) {
    flash_message(refusal);
    return;
  }
  const std::string message = write_project_file(name, q.dirs);
  if (!message.empty()) {
    // Made current, a project that is not on disk would not be found at the next start.
    flash_message(message);
    return;
  }
  // The list is refilled before the selection, since a new project has no row to select until
  // then.
  q.project = name;
  store_current_project(name);
  fill_list();
  select_in_list(name);
}

void remove() {
  Qzx& q = qzx();
  const std::string name = typed_name();
  if (name.empty()) return;
  if (confirm_box("You are about to delete the project \"" + name + "\".\nHit return/escape to confirm/cancel.",
                  "Delete") != 1)
    return;
  // Only the settings directory's file is deleted. A project of the same name under the root
  // stays, and fill_list then lists it again.
  const std::string own = projects_dir_in_settings(false) + "/" + name;
  if (!plat_remove_file(plat_existing_path(own))) {
    flash_message("Unable to delete project file.");
    return;
  }
  fill_list();
  // Deleting the loaded project puts every directory back to the root and empties the stored name,
  // so that the next start does not look for the deleted file.
  if (name == q.loaded_project) {
    for (std::string& dir : q.dirs) dir = q.root;
    q.loaded_project.clear();
    q.project.clear();
    show_name("");
    store_current_project("");
    refresh_project_fields();
  } else {
    // Another project was deleted, so the loaded one stays in force and is marked again in the
    // refilled list.
    select_in_list(q.loaded_project);
  }
}

// Loads the project of a clicked row and makes it the current one. The refusal comes before the
// read, so a name setup.txt cannot hold leaves the directories as they were.
void pick_project(int row) {
  Qzx& q = qzx();
  char text[NAME_PATH_MAX + 1] = {};
  int flag = 0, position = 0, selected = 0;
  FIg_get_row_select(project_form(), GP_LIST, row, 0, &selected);
  // A click that left the row unselected loads nothing.
  if (FIg_get_row_text(project_form(), GP_LIST, row, 0, sizeof text, text, &flag, &position) != 0 || !selected) return;
  if (const char* refusal = project_name_refusal(text)) {
    flash_message(refusal);
    return;
  }
  // The read goes straight into q.dirs, and directories read before an error stay there. The
  // fields are therefore refreshed before the message is looked at, so that they show what q.dirs
  // holds.
  const std::string message = read_project_file(q.root, text, &q.dirs);
  refresh_project_fields();
  if (!message.empty()) {
    flash_message(message);
    return;
  }
  q.loaded_project = text;
  q.project = text;
  store_current_project(text);
  show_name(text);
}

// The directory pickers' titles and filter lists, in the order of the directories.
struct DirPicker {
  const char* title;
  // A member pointer, because the lists belong to the program state and are reached only at run
  // time, through q.filters.
  FilterList FilterLists::*filters;
};
// Indexed by ProjectDir: a directory added or moved in that enum needs the same change here.
constexpr DirPicker kDirPickers[PROJECT_DIR_COUNT] = {
    {"Scout Design Directory", &FilterLists::design},
    {"Image Design Directory", &FilterLists::design},
    {"Image Output Directory", &FilterLists::raster_output},
    {"Display Image Directory", &FilterLists::raster},
    {"Display Sequence Directory", &FilterLists::sequence},
    {"Pentone Image Directory", &FilterLists::pen_coded},
    {"Pentone Palette Directory", &FilterLists::palettes},
    {"Converter Image Directory", &FilterLists::raster},
    {"Converter Output Directory", &FilterLists::raster_output},
    {"Merge Foreground Directory", &FilterLists::raster},
    {"Merge Background Directory", &FilterLists::raster},
    {"Merge Output Directory", &FilterLists::raster_output},
    {"Stretch Image Directory", &FilterLists::raster},
    {"Stretch Output Directory", &FilterLists::raster_output}};

void pick_directory(int index) {
  Qzx& q = qzx();
  // A reference, so that the filter chosen below is kept in the program's own list. Several
  // directories share one: both merge inputs use raster.
  FilterList& filters = q.filters.*kDirPickers[index].filters;
  const PickerChoice c = run_picker(kDirPickers[index].title, q.dirs[size_t(index)],
                                    FILE_PICKER_DIRECTORY, filters);
  // A cancelled picker gives an empty directory; the old one is kept.
  if (c.directory.empty()) return;
  q.dirs[size_t(index)] = c.directory;
  if (!c.filter.empty()) filters.choose(c.filter);
  refresh_project_fields();
}

int project_notify(intptr_t, int label, double value, FI_form*) {
  Qzx& q = qzx();
  if (label == GP_CANCEL) {
    switch_sub_form(QZX_NONE);
  } else if (label == GP_NAME) {
    // Leaving the name field only completes the text. An empty name clears the field without a
    // message, unlike Save and Delete, which go through typed_name.
    const std::optional<std::string> name = project_file_name(project_field_text(GP_NAME));
    show_name(name.value_or(""));
  } else if (label == GP_LIST) {
    if (value >= 0) pick_project(int(value));
  } else if (label == GP_SAVE) {
    save();
  } else if (label == GP_DELETE) {
    remove();
  } else if (label >= GP_FIRST_DIR && label < GP_FIRST_DIR + PROJECT_DIR_COUNT) {
    // The entry of q.dirs changes only when the text names a directory; otherwise the field shows
    // the old value again.
    check_directory_field(project_form(), label, &q.dirs[size_t(label - GP_FIRST_DIR)]);
  } else if (label >= GP_FIRST_PICKER && label < GP_FIRST_PICKER + PROJECT_DIR_COUNT) {
    pick_directory(label - GP_FIRST_PICKER);
    // The picker is modal, so its gadget is set off only once the choice is made or cancelled.
    FIg_set_state_off(project_form(), label);
  }
  return 0;
}

// The list is read from disk at each opening, so project files added or removed meanwhile show up.
void open_project_form() {
  fill_list();
  select_in_list(qzx().loaded_project);
  refresh_project_fields();
  place_from_main(project_form(), kProjectX, kProjectY);
  FIf_display(project_form());
}

}  // namespace

void refresh_project_fields() {
  Qzx& q = qzx();
  if (!project_form()) return;
  for (int i = 0; i < PROJECT_DIR_COUNT; ++i) {
    const std::string& dir = q.dirs[size_t(i)];
    // Fields that already show their directory are not drawn again.
    if (project_field_text(GP_FIRST_DIR + i) == dir) continue;
    FIg_set_text(project_form(), GP_FIRST_DIR + i, dir.c_str());
    FIg_display(project_form(), GP_FIRST_DIR + i);
  }
}

// Must run before start_projects, which fills this form's list and fields. With a null form the
// list and the fields are left alone.
void install_project_form(FI_form* project) {
  Qzx& q = qzx();
  q.project_form = project;
  if (!project) return;
  project->notify = project_notify;
  if (QzxSubForm* s = sub_form_of(QZX_PROJECT)) s->open = open_project_form;
}

void start_projects() {
  Qzx& q = qzx();
  fill_list();
  std::string cwd = plat_getcwd();
  if (cwd.empty()) cwd = q.root;
  // Every directory gets a valid start, which holds when there is no project or its file cannot be
  // read.
  for (std::string& dir : q.dirs) dir = cwd;
  if (q.project.empty()) return;
  // Read into a copy, so a file that fails halfway changes no directory. The copy starts from
  // q.dirs, so a directory the file does not set keeps the working directory.
  ProjectDirs read = q.dirs;
  const std::string message = read_project_file(q.root, q.project, &read);
  if (!message.empty()) {
    flash_message(message);
    return;
  }
  q.dirs = read;
  q.loaded_project = q.project;
  if (project_form()) {
    show_name(q.project);
    select_in_list(q.project);
  }
  refresh_project_fields();
}
