// Fuzz target of the file picker's "dir_hist.txt" reader: the bytes are the file. The
// history must start with the working directory, hold at most 14 entries, no two equal,
// none empty, holding white space or longer than a path can be.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "forms/dirscan.h"

int qz_printf_ui(int, const char*) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (!file) return 0;
  Dir_history history;
  history.read("/work/dir", file);
  std::fclose(file);
  const auto& entries = history.entries();
  if (entries.empty() || entries.size() > DIR_HISTORY_ENTRIES || entries[0] != "/work/dir/")
    std::abort();
  std::set<std::string> seen;
  for (const std::string& e : entries) {
    if (e.empty() || e.size() > DIR_HISTORY_WORD_LIMIT || !seen.insert(e).second) std::abort();
    if (e.find_first_of(" \t\n\r\f\v") != std::string::npos) std::abort();
  }
  history.insert("/new/");
  if (history.entries().size() > DIR_HISTORY_ENTRIES || history.entries()[0] != "/new/") std::abort();
  return 0;
}
