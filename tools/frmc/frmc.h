// The form-description compiler: reads the text description of one form (docs/forms.md,
// "Form descriptions") and lays it out as a form file of version 3, 4 or 5, the bytes the
// forms library's loader reads. It checks every value against its field before writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace frmc {

inline constexpr int kDefaultVersion = 5;
// Descriptions are source files of the suite; a larger one is refused unread.
inline constexpr size_t kMaxDescriptionBytes = 16u << 20;

// Compiles the description text into a form file of that version (3, 4 or 5); `file`
// names the text in messages. False with "file:line: message" in *error on the first
// fault, and *out left empty.
bool compile_text(const std::string& text, const std::string& file, int version,
                  std::vector<uint8_t>* out, std::string* error);
// Reads and compiles a description file.
bool compile_file(const std::string& path, int version, std::vector<uint8_t>* out,
                  std::string* error);

}  // namespace frmc
