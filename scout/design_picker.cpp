// The design-file choice at start-up: the forms library's modal file picker titled "Load
// Geometry", offering the drawing formats the readers take, first all of them together.

#include "scout/design_picker.h"

#include <iterator>
#include <memory>

#include "forms/filepick.h"

namespace {

constexpr char kTitle[] = "Load Geometry";
constexpr const char* kFilters[] = {"(*.dgn,*.dxf,*.dwg,*.dtm)", "(*.dgn)", "(*.dxf)", "(*.dwg)",
                                    "(*.dtm)"};

}  // namespace

bool choose_design_file(const std::string& directory, std::string* path) {
  const std::unique_ptr<File_picker_names> names =
      file_picker_select(kTitle, directory.c_str(), FILE_PICKER_SAVE_UNDER, kFilters,
                         int(std::size(kFilters)));
  if (!names || names->empty() || names->front().empty()) return false;
  *path = names->front();
  return true;
}
