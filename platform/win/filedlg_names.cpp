// Filter lists, patterns, typed names and result texts of the file dialogs (see
// filedlg_names.h). Every function takes any bytes: names on disk are the directory's,
// not ours, and a filter list is read only as far as it goes.

#include "platform/win/filedlg_names.h"

#include <cstring>

namespace platwin {

namespace {

constexpr char kPatternSeparator = ';';
constexpr char kNameSeparator = ' ';
constexpr char kDirectorySeparator = '/';
constexpr std::string_view kEveryName = "*.*";

bool is_pattern_blank(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The next text of a list of zero-ended texts from `at`, which moves past its zero; the
// last text may end with the list.
std::string_view next_text(std::string_view list, size_t* at) {
  const size_t start = *at;
  size_t end = list.find('\0', start);
  if (end == std::string_view::npos) end = list.size();
  *at = end + 1;
  return list.substr(start, end - start);
}

}  // namespace

std::vector<FileFilter> parse_filter_list(std::string_view list) {
  std::vector<FileFilter> filters;
  size_t at = 0;
  while (at < list.size()) {
    const std::string_view label = next_text(list, &at);
    if (label.empty() || at > list.size()) break;
    const std::string_view patterns = next_text(list, &at);
    if (patterns.empty()) break;
    FileFilter filter;
    filter.label = std::string(label);
    filter.pattern_text = std::string(patterns);
    filter.patterns = split_patterns(patterns);
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::string_view filter_list_bytes(const char* list) {
  if (!list) return {};
  const char* at = list;
  while (*at) at += std::strlen(at) + 1;
  return std::string_view(list, static_cast<size_t>(at - list));
}

std::vector<std::string> split_patterns(std::string_view text) {
  std::vector<std::string> patterns;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(kPatternSeparator, start);
    if (end == std::string_view::npos) end = text.size();
    size_t first = start, last = end;
    while (first < last && is_pattern_blank(text[first])) ++first;
    while (last > first && is_pattern_blank(text[last - 1])) --last;
    if (last > first) patterns.emplace_back(text.substr(first, last - first));
    start = end + 1;
  }
  return patterns;
}

bool is_pattern_text(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool name_matches(std::string_view pattern, std::string_view name) {
  if (pattern == kEveryName) return true;
  // Greedy matching that goes back only to the last "*": a later "*" covers whatever an
  // earlier one could have taken, so one way back suffices.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || ascii_lower(pattern[p]) == ascii_lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool name_matches_any(const std::vector<std::string>& patterns, std::string_view name) {
  for (const std::string& pattern : patterns)
    if (name_matches(pattern, name)) return true;
  return false;
}

std::vector<std::string> split_typed_names(std::string_view text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == kNameSeparator) ++at;
    size_t end = text.find(kNameSeparator, at);
    if (end == std::string_view::npos) end = text.size();
    if (end > at) names.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return names;
}

bool holds_blank(std::string_view text) {
  for (char c : text)
    if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  return false;
}

bool has_extension(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const size_t dot = last.rfind('.');
  return dot != std::string_view::npos && dot > 0;
}

FileResult build_file_result(const std::string& directory, const std::vector<std::string>& names) {
  FileResult result;
  if (names.empty()) return result;
  if (names.size() == 1) {
    result.text = directory;
    if (result.text.empty() || result.text.back() != kDirectorySeparator)
      result.text += kDirectorySeparator;
    result.text += names[0];
    // The name may carry a directory part of its own: the name is its last component.
    const size_t slash = result.text.rfind(kDirectorySeparator);
    result.file_offset = slash + 1;
    result.title = result.text.substr(slash + 1);
    const size_t dot = result.title.rfind('.');
    result.extension_offset = dot == std::string::npos || dot == 0
                                  ? result.text.size()
                                  : result.file_offset + dot + 1;
    return result;
  }
  result.text = directory;
  result.file_offset = directory.size() + 1;
  for (const std::string& name : names) {
    result.text += kNameSeparator;
    result.text += name;
  }
  return result;
}

}  // namespace platwin
