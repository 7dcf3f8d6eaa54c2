// Helpers of the material library's tests: captured messages, a scratch directory that is
// the current directory while it lives, small file helpers and a decimal-comma locale.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace matertest {

std::vector<std::string>& messages();  // "level:text" of each qz_printf
bool said(const std::string& part);

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_, old_cwd_;
};

void write_file(const std::filesystem::path& p, const std::string& text);
std::string read_file(const std::filesystem::path& p);
// Switches LC_NUMERIC to a locale with a decimal comma; false when none is installed.
bool use_decimal_comma_locale();

}  // namespace matertest
