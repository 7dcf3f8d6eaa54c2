// Fuzz target of the resource compiler's script reader: the bytes are a script whose file
// names count from the resource tests' folder (so seeds reach the image readers). Any
// outcome is fine except a crash, a hang or a runaway allocation; a fault must name its
// line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/rcc/rcc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rcc::Script script;
  std::string error;
  if (!rcc::compile_text(text, "fuzz.rc", FUZZ_RCC_DIR, &script, &error)) {
    if (error.rfind("fuzz.rc:", 0) != 0) std::abort();
    return 0;
  }
  const std::string source = rcc::emit_table(script, rcc::TableKind::kShared, "", "fuzz.rc");
  std::vector<uint8_t> bytes;
  rcc::extract(script, "dialog", "102", &bytes, &error);
  return source.empty();
}
