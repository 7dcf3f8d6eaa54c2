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
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

bool use_decimal_comma_locale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  return false;
}

void reset() {
  pwrf_reset();
  messages().clear();
  tag_calls().clear();
}

}  // namespace rdtest

int qz_printf_ui(int level, const char* text) {
  rdtest::messages().push_back(std::to_string(level) + ":" + text);
  return 0;
}

void tag_init(const char* path, PWRF_FILE* f, const uint16_t*) {
  rdtest::tag_calls().push_back(std::string("init ") + path + " " +
                                std::to_string(f ? f->ref_number : -1));
}

void tag_clear() { rdtest::tag_calls().push_back("clear"); }

int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }
