// Fuzz target of the file dialogs' texts: the bytes are a filter list (its pairs parsed and
// their patterns matched against names) and, split at "/" and zero bytes as a directory
// splits nothing else, the names on disk that results are built from. A crash, a hang, a
// runaway allocation or a broken rule (below) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/filedlg_names.h"

namespace {

constexpr size_t kMostNames = 16, kMostPatterns = 16;
const std::string kDirectory = "/base";

void check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string> names_of(std::string_view bytes) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < bytes.size() && names.size() < kMostNames) {
    size_t end = bytes.find_first_of(std::string_view("/\0", 2), at);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > at) names.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// One name: its full path, the offsets and the title as the record gives them.
void check_one(const std::string& name) {
  const platwin::FileResult r = platwin::build_file_result(kDirectory, {name});
  check(r.text == kDirectory + "/" + name);
  check(r.file_offset == kDirectory.size() + 1 && r.title == name);
  check(r.extension_offset >= r.file_offset && r.extension_offset <= r.text.size());
}

// Several names without blanks: the text splits back at its blanks into the directory and
// exactly the names, the offset at the first.
void check_several(const std::vector<std::string>& names) {
  const platwin::FileResult r = platwin::build_file_result(kDirectory, names);
  check(r.file_offset == kDirectory.size() + 1 && r.extension_offset == 0 && r.title.empty());
  const std::vector<std::string> back = platwin::split_typed_names(r.text);
  check(back.size() == names.size() + 1 && back[0] == kDirectory);
  for (size_t i = 0; i < names.size(); ++i) check(back[i + 1] == names[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<platwin::FileFilter> filters = platwin::parse_filter_list(bytes);
  // The list as a caller passes it: its end is found within the bytes and the zero after.
  const std::string terminated = std::string(bytes) + std::string(2, '\0');
  check(platwin::filter_list_bytes(terminated.c_str()).size() <= size + 1);

  std::vector<std::string> patterns;
  for (const platwin::FileFilter& f : filters) {
    check(!f.label.empty() && !f.pattern_text.empty());
    for (const std::string& p : f.patterns) {
      check(!p.empty() && p.find(';') == std::string::npos);
      check(p.front() != ' ' && p.front() != '\t' && p.back() != ' ' && p.back() != '\t');
      if (patterns.size() < kMostPatterns) patterns.push_back(p);
    }
  }

  const std::vector<std::string> names = names_of(bytes);
  std::vector<std::string> plain;  // the names a result of several files can carry
  for (const std::string& name : names) {
    for (const std::string& p : patterns) (void)platwin::name_matches(p, name);
    check(platwin::name_matches("*", name) && platwin::name_matches("*.*", name));
    // A name without wild cards is a pattern that matches itself.
    if (!platwin::is_pattern_text(name)) check(platwin::name_matches(name, name));
    (void)platwin::has_extension(name);
    check_one(name);
    if (!platwin::holds_blank(name)) plain.push_back(name);
  }
  if (plain.size() > 1) check_several(plain);
  for (const std::string& typed : platwin::split_typed_names(bytes))
    check(!typed.empty() && typed.find(' ') == std::string::npos);
  return 0;
}
