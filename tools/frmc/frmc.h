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
// The scales a description may be compiled at: one description makes the forms of the
// smaller screens.
inline constexpr double kMinScale = 0.1, kMaxScale = 10.0;

// Compiles the description text into a form file of that version (3, 4 or 5); `file`
// names the text in messages. With a scale other than 1 the form's area, collapse place
// and reference size and every gadget's box, reference size and font size are multiplied
// by it and rounded to whole pixels (a font size above 0 stays at least 1). False with
// "file:line: message" in *error on the first fault, and *out left empty.
bool compile_text(const std::string& text, const std::string& file, int version,
                  std::vector<uint8_t>* out, std::string* error, double scale = 1.0);
// Reads and compiles a description file.
bool compile_file(const std::string& path, int version, std::vector<uint8_t>* out,
                  std::string* error, double scale = 1.0);

}  // namespace frmc
