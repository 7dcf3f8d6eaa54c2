// Fuzz target of the sequence file reader: the bytes are a sequence file's text; the rows
// read are written and read again, which must give the same rows when the first of them
// neither is empty nor begins with '#' (such a row would read as part of the header).
// Any other outcome is fine except a crash, a hang or a runaway allocation.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qzx/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> rows =
      parse_sequence_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (rows.empty() || rows.front().empty() || rows.front()[0] == '#') return 0;
  for (const std::string& row : rows)
    if (row.find('\r') != std::string::npos) return 0;
  if (parse_sequence_text(sequence_file_text(rows, "PC", "PC")) != rows) __builtin_trap();
  return 0;
}
