// Fuzz target of the project file reader: the bytes are a project file's text, read with
// every value taken as an existing directory; what was read is written and read again,
// which must give the same directories. Any other outcome is fine except a crash, a hang
// or a runaway allocation.
#include <cstdint>
#include <string>
#include <string_view>

#include "qzx/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto every = [](const std::string&) { return true; };
  ProjectDirs dirs;
  if (!parse_project_text(std::string_view(reinterpret_cast<const char*>(data), size), &dirs, every).empty())
    return 0;
  ProjectDirs back;
  parse_project_text(project_file_text(dirs), &back, every);
  if (back != dirs) __builtin_trap();
  return 0;
}
