/*
 * Stands in for the program hooks the readers call and records what they were called with, so that
 * tests can check it afterwards. The message and tag hooks append to function-local static
 * vectors, which reset() empties along with the reader's own state. The counting receivers add to
 * placement_count(), which reset() leaves alone, so a test has to zero it or compare against a
 * starting value.
 */
#include "rdpwrf/tests/rdpwrf_test_support.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "mater/mater.h"
#include "qzprintf/qzprintf.h"

namespace rdtest {

std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}

bool said(const std::string& part) {
  for (const auto& m : messages())
    if (m.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::string>& tag_calls() {
  static std::vector<std::string> t;
  return t;
}

ScratchDir::ScratchDir() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/rdpwrf_XXXXXX";
  // mkdtemp writes the final name over the six X characters, so it needs the string's own writable
  // buffer.
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // With an error_code, remove_all reports file system errors without throwing, so a failed
  // removal does not end the program from a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool use_decimal_comma_locale() {
  // setlocale returns null for a locale that is not installed and changes nothing, so the first
  // installed name wins.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  return false;
}

void reset() {
  pwrf_reset();
  messages().clear();
  tag_calls().clear();
}

long& placement_count() {
  static long count = 0;
  return count;
}

namespace {
// A receiver of any placement kind that only counts the call.
template <typename F>
struct Count;
// Takes the argument list out of a function pointer type, so one body fits each placement
// signature.
template <typename... A>
struct Count<void (*)(A...)> {
  static void fn(A...) { ++placement_count(); }
};
}  // namespace

void register_counting_receivers() {
  rdpwrf_lstring(Count<pwrf_place_lstring_fn>::fn);
  rdpwrf_shape(Count<pwrf_place_shape_fn>::fn);
  rdpwrf_ellipse(Count<pwrf_place_ellipse_fn>::fn);
  rdpwrf_arc(Count<pwrf_place_arc_fn>::fn);
  rdpwrf_text(Count<pwrf_place_text_fn>::fn);
  rdpwrf_bsurf(Count<pwrf_place_bsurf_fn>::fn);
  rdpwrf_facet(Count<pwrf_place_facet_fn>::fn);
  rdpwrf_light(Count<pwrf_place_light_fn>::fn);
  rdpwrf_control(Count<pwrf_place_control_fn>::fn);
  rdpwrf_cshape(Count<pwrf_place_cshape_fn>::fn);
  rdpwrf_csurf(Count<pwrf_place_csurf_fn>::fn);
  rdpwrf_proj_arc(Count<pwrf_place_proj_arc_fn>::fn);
  rdpwrf_rev_arc(Count<pwrf_place_rev_arc_fn>::fn);
  rdpwrf_rev_line(Count<pwrf_place_rev_line_fn>::fn);
  rdpwrf_bspline(Count<pwrf_place_bspline_fn>::fn);
}

}  // namespace rdtest

int qz_printf_ui(int level, const char* text) {
  rdtest::messages().push_back(std::to_string(level) + ":" + text);
  return 0;
}

void tag_init(const char* path, PWRF_FILE* f, const uint16_t*) {
  // A null file is recorded with reference number -1.
  rdtest::tag_calls().push_back(std::string("init ") + path + " " +
                                std::to_string(f ? f->ref_number : -1));
}

void tag_clear() { rdtest::tag_calls().push_back("clear"); }

int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
