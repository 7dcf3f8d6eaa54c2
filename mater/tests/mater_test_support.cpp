/*
 * Catches the library's output and gives tests a place to write. qz_printf_ui stores each message
 * in the one list that messages() owns and said() searches; the list is never emptied here, so a
 * test must clear it first. ScratchDir moves the whole process into a new directory, which is
 * where relative names given to write_file and read_file land until its destructor moves back and
 * deletes it.
 */
#include "mater/tests/mater_test_support.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "qzprintf/qzprintf.h"

namespace fs = std::filesystem;

namespace matertest {

std::vector<std::string>& messages() {
  static std::vector<std::string> m;
  return m;
}

bool said(const std::string& part) {
  for (const auto& m : messages())
    if (m.find(part) != std::string::npos) return true;
  return false;
}

ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "matertest_XXXXXX").string();
  if (!mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
  old_cwd_ = fs::current_path();
  fs::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // With an error_code, neither call throws from the destructor.
  std::error_code ec;
  fs::current_path(old_cwd_, ec);
  fs::remove_all(path_, ec);
}

void write_file(const fs::path& p, const std::string& text) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool use_decimal_comma_locale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  return false;
}

}  // namespace matertest

int qz_printf_ui(int level, const char* text) {
  matertest::messages().push_back(std::to_string(level) + ":" + text);
  return 0;
}
