// Shared by the tests of the design-file readers: the program hooks the readers call,
// captured messages, scratch directories and a clean reader state per test.
#pragma once

#include <string>
#include <vector>

#include "rdpwrf/rdpwrf_int.h"

namespace rdtest {

// Every qz_printf message since the last reset, as "<level>:<text>".
std::vector<std::string>& messages();
// True when some captured message contains `part`.
bool said(const std::string& part);

// tag_init / tag_clear calls since the last reset: "init <path> <ref_number>", "clear".
std::vector<std::string>& tag_calls();

// A fresh scratch directory for one test (removed with everything in it when the object
// goes), with the path of a file in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Switches LC_NUMERIC to an installed locale with a decimal comma and returns true, or
// returns false when none is installed. The caller sets "C" back.
bool use_decimal_comma_locale();

// Resets the reader (pwrf_reset), the captured messages and tag calls. Call at the start
// of every test that opens a drawing.
void reset();

// Registers a receiver of every placement kind that only counts its calls in
// placement_count().
void register_counting_receivers();
long& placement_count();

}  // namespace rdtest
