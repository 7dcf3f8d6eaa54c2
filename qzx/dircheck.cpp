// The forms' directory checks: a typed directory taken in its normal form when it names a
// directory, and directory lists by kind, each with its message on the message line.
#include <string>
#include <vector>

#include "imgcommon/filetype.h"
#include "qzx/names.h"
#include "qzx/qzx.h"

namespace {

void show_field_text(FI_form* form, int label, const std::string& text) {
  FIg_set_text(form, label, text.c_str());
  FIg_display(form, label);
}

}  // namespace

bool check_directory_field(FI_form* form, int label, std::string* value) {
  int length = 0;
  bool directory = false;
  std::string normal;
  if (FIg_get_text_length(form, label, &length) == 0 && length > 0 &&
      size_t(length - 1) <= DIRECTORY_TEXT_MAX) {
    std::string typed(size_t(length), '\0');
    FIg_get_text(form, label, typed.data(), length);
    typed.resize(size_t(length - 1));
    normal = normalize_directory_text(typed);
    uint32_t mask = 0;
    directory = classify_file(normal, &mask) == 0 && (mask & FILETYPE_MASK_DIRECTORY);
  }
  if (!directory) {
    flash_message("Invalid directory specified!");
    show_field_text(form, label, *value);
    return false;
  }
  *value = normal;
  show_field_text(form, label, normal);
  return true;
}

int list_directory(const std::string& directory, uint32_t kinds, std::vector<Dir_named_entry>* entries) {
  const int status = dir_list_with_drives(directory, kinds, entries);
  if (status != 0) flash_message("Unable to read directory!");
  return status;
}
