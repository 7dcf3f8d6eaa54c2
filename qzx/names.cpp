// The forms' name rules.
#include "qzx/names.h"

#include "commline/commline.h"
#include "imgcommon/filetype.h"
#include "mated/paths.h"
#include "qzx/setup.h"

namespace {

// Render frame names begin with this many characters of the base name.
constexpr size_t kFrameBaseLength = 3;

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

// The renderers take gif and pcx for the output type too, but refuse to write them once
// the render has started.
bool renderers_write(std::string_view raster_output) {
  const std::string type = lower_case(raster_output.substr(0, raster_output.find(',')));
  return type != "gif" && type != "pcx";
}

std::string dashed_file_name(std::string_view name) {
  return dashes_for_slashes(dashes_for_blanks(name));
}

std::string without_trailing_separators(std::string_view text) {
  size_t end = text.size();
  while (end > 1 && (text[end - 1] == '.' || text[end - 1] == '/' || text[end - 1] == '\\')) --end;
  return std::string(text.substr(0, end));
}

std::string dashes_for_blanks(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) <= ' ') c = '-';
  return out;
}

std::string dashes_for_slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\\' || c == '/') c = '-';
  return out;
}

std::string forward_slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string three_character_base(std::string_view text) {
  std::string out(text.substr(0, kFrameBaseLength));
  // The base goes into the renderer's "-M" word, read back by readarg.
  for (char& c : out)
    if (c == '.' || !readarg_keeps(std::string_view(&c, 1))) c = '-';
  return out.empty() ? "-" : out;
}

std::string normalize_directory_text(std::string_view text) {
  if (text.empty()) return "/";
  if (auto standing = standing_directory(text)) return *standing;
  const std::string out = normalize_path(text);
  if (auto standing = standing_directory(out)) return *standing;
  return out;
}
