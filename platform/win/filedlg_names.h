// The file dialogs' texts without the dialog: a filter list read into its pairs, pattern
// texts split and matched against names on disk, names typed into the name field, and
// the result text built from a directory and the names chosen. Names are bytes as the
// directory gives them; nothing here touches the file system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platwin {

// One pair of a filter list: the label the types box shows and its pattern text.
struct FileFilter {
  std::string label;
  std::string pattern_text;
  std::vector<std::string> patterns;  // the pattern text split (split_patterns)
};

// The pairs of a filter list: texts ended by a zero byte, the list by an empty text or by
// the end of `list`. A label without a pattern text after it is left out.
std::vector<FileFilter> parse_filter_list(std::string_view list);
// The bytes of a caller's filter list up to the empty text that ends it (not included);
// empty for a null list.
std::string_view filter_list_bytes(const char* list);

// The patterns of a text: split at ";", the blanks and tabs round each dropped, empty
// ones left out ("*.avi; *.wav" gives "*.avi" and "*.wav").
std::vector<std::string> split_patterns(std::string_view text);
// Whether a text is patterns rather than names: it holds "*" or "?".
bool is_pattern_text(std::string_view text);
// Whether a name matches a pattern: "*" stands for any run of bytes, "?" for one byte,
// any other byte for itself ignoring ASCII letter case; "*.*" matches every name, dotted
// or not. Time grows with the product of the lengths at most.
bool name_matches(std::string_view pattern, std::string_view name);
bool name_matches_any(const std::vector<std::string>& patterns, std::string_view name);

// Names typed with several allowed: runs of blanks separate them.
std::vector<std::string> split_typed_names(std::string_view text);
// Whether a text holds a blank or other ASCII white space, which the result of several
// files could not carry.
bool holds_blank(std::string_view text);
// Whether a name's last component has an extension: a "." after its first byte.
bool has_extension(std::string_view name);

// What the dialog gives back.
struct FileResult {
  std::string text;             // one file's full path, or the directory and the names
  size_t file_offset = 0;       // where the (first) name starts in text
  size_t extension_offset = 0;  // one file: after its last "." (none: text's length); else 0
  std::string title;            // one file: its name without directory; else empty
};
// One name: the directory, "/" (unless the directory ends in one) and the name. Several:
// the directory and the names, each after a single blank. No name gives an empty text.
FileResult build_file_result(const std::string& directory, const std::vector<std::string>& names);

}  // namespace platwin
