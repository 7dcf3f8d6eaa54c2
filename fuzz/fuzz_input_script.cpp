// Fuzz target of the input script's reader: the bytes are a script file. A script that
// reads well must keep what the reader promises (lines in file order with their times
// non-decreasing, a key line with keys, mouse coordinates in range), or the target aborts;
// otherwise any outcome is fine except a crash, a hang or a runaway allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/input_script_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > platwin::kScriptMostBytes) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<platwin::ScriptLine> lines;
  std::string error;
  if (!platwin::read_input_script(text, &lines, &error)) {
    if (error.empty() || !lines.empty()) std::abort();
    return 0;
  }
  int number = 0;
  uint32_t latest = 0;
  for (const platwin::ScriptLine& l : lines) {
    if (l.number <= number || l.time > platwin::kScriptLatestTime) std::abort();
    number = l.number;
    if (!l.relative) {
      if (l.time < latest) std::abort();
      latest = l.time;
    }
    if (l.verb == platwin::ScriptLine::kKey && l.keys.empty()) std::abort();
    if (l.x < 0 || l.y < 0 || l.x > platwin::kScriptMostCoordinate ||
        l.y > platwin::kScriptMostCoordinate)
      std::abort();
  }
  return 0;
}
