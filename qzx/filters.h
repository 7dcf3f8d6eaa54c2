// The filter lists of the menu program's file lists and pickers: for each kind of file a
// list of filter labels, whose patterns are the comma-separated items in the label's
// parentheses. Entry 0 of each list is the current filter: the list's full filter at the
// start, then the one the user last chose in a picker of that list.
#pragma once

#include <string>
#include <vector>

struct FilterList {
  std::vector<std::string> labels;  // labels[0] is the current filter
  const std::string& current() const { return labels[0]; }
  void choose(const std::string& label) { labels[0] = label; }
};

struct FilterLists {
  FilterList raster, raster_output, design, sequence, pen_coded, palettes;
};

// The lists as the program starts with them.
FilterLists make_filter_lists();
