// The forms library's file picker: a form ("filepick.frm") through which a user walks
// directories, filters file names by the patterns of a filter label such as
// "Images (*.rgb,*.tif)", keeps a short history of directories and picks one or several
// files, or a directory. A program opens pickers and hears of each result through a
// routine of its own, or runs one modally and gets the chosen names back. Names come back
// as they are on disk. Library forms; docs/forms.md "File picker".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct FI_form;
struct File_picker;

// Option bits.
constexpr unsigned FILE_PICKER_SEVERAL = 0x1;         // several files can be selected
constexpr unsigned FILE_PICKER_CHANGE_CWD = 0x2;      // directory changes move the working directory
constexpr unsigned FILE_PICKER_SAVE_UNDER = 0x4;      // the form is a save-under form
constexpr unsigned FILE_PICKER_BARE_NAMES = 0x8;      // result names without the directory
constexpr unsigned FILE_PICKER_DIRECTORY = 0x10;      // choose a directory, not files

// Result names: every name belongs to the receiver.
using File_picker_names = std::vector<std::string>;

// Told once, when a picker ends: the names (null after a cancel or when nothing was
// chosen), the current directory and the filter label (both null after a cancel).
using File_picker_result_routine = void (*)(void* user_data, std::unique_ptr<File_picker_names> names,
                                            const char* directory, const char* filter);
// Given the picker's form once its title is set, before anything else is filled in.
using File_picker_setup_routine = void (*)(FI_form* form);
// Offered every event kind of the modal loop that the forms library did not take;
// non-zero when it handled the event.
using File_picker_event_hook = int (*)(uint32_t kind);

// Opens a picker and displays it: its number (1 for the first of the program), or 0 when
// the form could not be made ("FIf_new sts = N" reported). `labels` are the filter labels
// the filter list offers, the first being the filter at the start; `start` is taken as
// text typed into the name field (a directory, a file, a pattern, relative to the
// working directory).
int file_picker_open(const char* title, const char* start, unsigned options,
                     const char* const* labels, int label_count, File_picker_result_routine routine,
                     void* user_data, File_picker_setup_routine setup);
// Ends picker `number` as accepted (flag not 0) or cancelled, without the history step of
// the accept button. An unknown number does nothing.
void file_picker_finish(int number, int accept);
// Runs a picker until it ends: the names (null when none), and in `directory` and
// `filter` (when given) the final directory and filter label, empty after a cancel.
std::unique_ptr<File_picker_names> file_picker_run(const char* title, const char* start,
                                                   unsigned options, const char* const* labels,
                                                   int label_count, std::string* directory,
                                                   std::string* filter,
                                                   File_picker_setup_routine setup);
// file_picker_run with the set-up that centres the form on the screen.
std::unique_ptr<File_picker_names> file_picker_select_ex(const char* title, const char* start,
                                                         unsigned options,
                                                         const char* const* labels,
                                                         int label_count, std::string* directory,
                                                         std::string* filter);
std::unique_ptr<File_picker_names> file_picker_select(const char* title, const char* start,
                                                      unsigned options,
                                                      const char* const* labels, int label_count);
// The modal loop's hook for events it would discard; null restores the default, which
// handles nothing.
void file_picker_set_event_hook(File_picker_event_hook hook);
