// Directory lists of the forms' list gadgets: the sub-directories and the files of chosen
// kinds (the file-type table's bits) of a directory, each marked as a directory or a
// file, with the root as the one drive; and the order in which a directory scan comes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The order of dir_scan: the lower-cased names byte by byte (as unsigned values), names
// equal so in the order of their own bytes. -1, 0 or 1.
int dir_entry_compare(std::string_view a, std::string_view b);

// An entry of dir_list_with_drives and its mark.
constexpr char DIR_MARK_DIRECTORY = 'd';
constexpr char DIR_MARK_FILE = 0;
struct Dir_named_entry {
  std::string name;
  char mark = DIR_MARK_FILE;
};

// The kind bit of drives; the one drive of this system is the root, "/".
constexpr uint32_t DIR_KIND_DRIVES = 1u << 31;
constexpr char DIR_ROOT_DRIVE[] = "/";

// Appends the entries of the directory whose kind shares a bit with `kinds`: 8 for a
// sub-directory (".." among them, below the root), else the file-type bit of the name
// (file_type_of_name; an extension the table lacks is kind 1); names as on disk, in the
// scan's order. With DIR_KIND_DRIVES, the root drive follows. 0, or -1 when the directory
// cannot be read (nothing appended).
int dir_list_with_drives(std::string_view directory, uint32_t kinds,
                         std::vector<Dir_named_entry>* names);
