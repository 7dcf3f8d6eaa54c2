// Fuzz target of the file picker's pattern matcher: the input's first byte chooses an
// expression compiled as it stands (with the second byte as its end character) or a
// comma-separated pattern list converted and compiled as the picker's filter; after a zero
// byte come names separated by "/" (at most 255 bytes each), each matched against it. A
// match must lie inside its name. Matching with back references is exact and so, for
// some expressions, takes time that grows steeply with the text (the problem is
// NP-complete); expressions with them are matched only while as short as the picker's
// (64 bytes), against the first 16 bytes of a name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "forms/regexp.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

constexpr size_t kNameLimit = 255;
constexpr size_t kReferenceExpressionLimit = 64, kReferenceNameLimit = 16;

// Whether the text holds a back reference (a backslash and a digit 1-9).
bool has_reference(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '\\') continue;
    if (text[i + 1] >= '1' && text[i + 1] <= '9') return true;
    ++i;
  }
  return false;
}

std::vector<std::string> names_of(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  std::string name;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '/') {
      names.push_back(name.substr(0, kNameLimit));
      name.clear();
    } else if (data[i] != 0) {
      name += char(data[i]);
    }
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool pattern_list = data[0] & 1;
  const int end_char = data[1];
  const uint8_t* rest = data + 2;
  const size_t rest_size = size - 2;
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(rest, 0, rest_size));
  const size_t expression_size = zero ? size_t(zero - rest) : rest_size;
  const std::string expression(reinterpret_cast<const char*>(rest), expression_size);
  std::vector<std::string> names =
      zero ? names_of(zero + 1, rest_size - expression_size - 1) : std::vector<std::string>{};
  if (has_reference(expression)) {
    if (expression.size() > kReferenceExpressionLimit) names.clear();
    for (std::string& n : names) n.resize(std::min(n.size(), kReferenceNameLimit));
  }

  if (pattern_list) {
    Regexp_filter filter;
    if (filter.compile(expression) != 0) return 0;
    if (filter.pattern_count() < 1 || filter.pattern_count() > REGEXP_MAX_PATTERNS) std::abort();
    for (const std::string& n : names) filter.matches(n.c_str());
    return 0;
  }

  std::vector<unsigned char> area(REGEXP_CODE_AREA, 0);
  Regexp_state state;
  int error = 0;
  unsigned char* end = regexp_compile(expression.c_str(), area.data(), area.data() + area.size(),
                                      end_char, &state.flags, &error);
  if (!end) {
    if (error == 0) std::abort();
    return 0;
  }
  if (end <= area.data() || end > area.data() + area.size() || end[-1] != REGEXP_OP_END) std::abort();
  for (const std::string& n : names) {
    const char* text = n.c_str();
    if (regexp_step(state, text, area.data()) == 1) {
      if (state.match_start < text || state.match_end < state.match_start ||
          state.match_end > text + n.size() || (state.flags.anchored && state.match_start != text))
        std::abort();
    }
  }
  return 0;
}
