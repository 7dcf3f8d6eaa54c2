// List rows written from names, and from the file picker's directory listing.
#include "mated/filelist.h"

#include <string>
#include <vector>

#include "forms/dirscan.h"

// Sets the row count before any text is written and passes on the first non-zero status, which
// leaves later rows unwritten. With first 2 and three names there are 5 rows, and rows 2 to 4 get
// text. The directory variant empties the gadget and then uses the same writer.
int set_list_rows(FI_form* form, int label, int first, const std::vector<std::string>& names) {
  if (const int status = FIg_set_num_rows(form, label, first + int(names.size()))) return status;
  for (size_t i = 0; i < names.size(); ++i)
    if (const int status = FIg_set_row_text(form, label, first + int(i), 0, names[i].c_str(), 0))
      return status;
  return 0;
}

int fill_list_from_dir(std::string_view directory, std::string_view filter_label, FI_form* form,
                       int label, int row) {
  if (const int status = FIg_set_num_rows(form, label, 0)) return status;
  return set_list_rows(form, label, row,
                       dir_match_files(directory, file_picker_filter_pattern(filter_label)));
}
