// The forms' name rules and the collapsing of numbered file names into range entries.
#include "qzx/names.h"

#include "imgcommon/filetype.h"
#include "mated/paths.h"
#include "qzx/setup.h"

namespace {

// Digits of a numbered name's number.
constexpr size_t kNumberDigits = 5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ".", "..", "X:" and "X:/" (either separator): a directory as typed, with "/" appended
// unless it is three characters long.
std::optional<std::string> standing_directory(std::string_view text) {
  const bool drive_root = text.size() == 3 && begins_with_drive(text) && (text[2] == '/' || text[2] == '\\');
  if (text == "." || text == ".." || (text.size() == 2 && begins_with_drive(text)) || drive_root) {
    std::string out(text);
    if (drive_root) out[2] = '/';
    if (out.size() != 3) out += '/';
    return out;
  }
  return std::nullopt;
}

struct Numbered {
  std::string base, extension;
  long number = 0;
};

std::optional<Numbered> numbered(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  if (stem.size() <= kNumberDigits) return std::nullopt;
  const std::string digits = stem.substr(stem.size() - kNumberDigits);
  bool all_zero = true;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    if (c != '0') all_zero = false;
  }
  if (all_zero) return std::nullopt;
  Numbered n;
  n.base = stem.substr(0, stem.size() - kNumberDigits);
  n.extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  n.number = std::stol(digits);
  return n;
}

}  // namespace

const char* default_extension_of_type(int type) {
  switch (type) {
    case SETUP_TYPE_TIFF: return "tif";
    case SETUP_TYPE_TGA: return "tga";
    case SETUP_TYPE_BMP: return "bmp";
    case SETUP_TYPE_PCX: return "pcx";
    default: return "rgb";
  }
}

std::optional<std::string> make_output_name(std::string_view typed, int raster_type) {
  std::string name(typed);
  while (!name.empty() && static_cast<unsigned char>(name.back()) < '!') name.pop_back();
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < '!') c = '_';
    if (c == '\\') c = '/';
  }
  if (name.empty()) return std::nullopt;
  const size_t last = name.find_last_of("./:");
  if (last == std::string::npos || name[last] != '.') {
    name += '.';
    name += default_extension_of_type(raster_type);
  }
  if (name.size() > NAME_PATH_MAX) return std::nullopt;
  return name;
}

std::string dashed_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < '!' || c == '\\' || c == '/') c = '-';
  }
  return out;
}

std::string normalize_directory_text(std::string_view text) {
  if (text.empty()) return "/";
  if (auto standing = standing_directory(text)) return *standing;
  const std::string out = normalize_path(text);
  if (auto standing = standing_directory(out)) return *standing;
  return out;
}

std::vector<std::string> collapse_numbered_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::optional<Numbered> open;
  long first = 0;
  std::string first_name;
  auto close = [&] {
    if (!open) return;
    if (open->number == first) {
      out.push_back(first_name);
    } else {
      std::string entry = open->base;
      if (!open->extension.empty()) entry += "." + open->extension;
      entry += "," + std::to_string(first) + "," + std::to_string(open->number);
      out.push_back(entry);
    }
    open.reset();
  };
  for (const std::string& name : names) {
    std::optional<Numbered> n = numbered(name);
    if (!n) {
      close();
      out.push_back(name);
      continue;
    }
    if (open && n->base == open->base && n->extension == open->extension &&
        n->number <= open->number + 1) {
      if (n->number > open->number) open->number = n->number;
      continue;
    }
    close();
    first = n->number;
    first_name = name;
    open = std::move(n);
  }
  close();
  return out;
}

std::vector<std::string> names_for_list_mode(const std::vector<std::string>& names, int mode) {
  return mode == LIST_MODE_SEQUENCES ? collapse_numbered_names(names) : names;
}
