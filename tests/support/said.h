// Messages a test hears: install `said_capture` as the message printer's output hook
// (qz_printf_set_batchprint); every message is kept and also written to standard error,
// where death tests look for it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string>& said() {
  static std::vector<std::string> messages;
  return messages;
}

inline int said_capture(const char* text) {
  said().push_back(text);
  std::fputs(text, stderr);
  return 0;
}

// How many messages hold `part`.
inline int count_heard(const std::string& part) {
  int n = 0;
  for (const auto& m : said())
    if (m.find(part) != std::string::npos) ++n;
  return n;
}

inline bool heard(const std::string& part) { return count_heard(part) > 0; }
