// The menu program's filter lists.
#include "qzx/filters.h"

namespace {

// A list: its full filter (also the current one at the start), then the others.
FilterList list_of(std::vector<std::string> labels) {
  // The first label is stored twice: labels "A", "B" become "A", "A", "B". FilterList::choose
  // overwrites entry 0 only, so entry 1 keeps the full filter, which the display form's lists rely
  // on.
  FilterList list;
  list.labels.reserve(labels.size() + 1);
  // This copy has to come before the loop, which moves the text out of the same label.
  list.labels.push_back(labels.front());
  for (std::string& label : labels) list.labels.push_back(std::move(label));
  return list;
}

}  // namespace

FilterLists make_filter_lists() {
  FilterLists l;
  l.raster = list_of({"All Raster Files    (*.rgb,*.raw,*.bmp,*.gif,*.jpg,*.pcx,*.tga,*.tif,*.seq)",
                      "(*.rgb)", "(*.raw)", "(*.bmp)", "(*.gif)", "(*.jpg)", "(*.pcx)", "(*.tga)",
                      "(*.tif)", "(*.seq)", "All Files (*)"});
  // Shorter than the raster list: gif and jpg are not among the output patterns.
  l.raster_output = list_of({"All Raster Files    (*.rgb,*.raw,*.bmp,*.pcx,*.tga,*.tif,*.seq)",
                             "(*.rgb)", "(*.raw)", "(*.bmp)", "(*.pcx)", "(*.tga)", "(*.tif)",
                             "(*.seq)", "All Files (*)"});
  l.design = list_of({"Design Files (*.dgn,*.dxf,*.dwg)", "(*.dgn)", "(*.dxf)", "(*.dwg)",
                      "All Files (*)"});
  l.sequence = list_of({"Sequence Files (*.seq)", "All Files (*)"});
  l.pen_coded = list_of({"pentone Files (*.glim)", "(*.glim,*.rgP,*.rgbP)", "All Files (*)"});
  l.palettes = list_of({"pentone Pals (*.pcp)", "All Files (*)"});
  return l;
}
