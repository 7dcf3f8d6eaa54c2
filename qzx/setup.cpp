// Reading and writing setup.txt: the settings directory's file first, then the suite
// root's; a missing file or one of another version is replaced by the defaults in the
// settings directory, and a file that cannot be put aside leaves the defaults as the
// answer instead of a retry that would never end.
#include "qzx/setup.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

struct KeyDefault {
  const char* key;
  const char* value;
};
constexpr KeyDefault kDefaults[] = {
    {SETUP_WARNING, "on"},       {SETUP_RASTER_OUTPUT, "rgb,compressed"},
    {SETUP_PORT, "1"},           {SETUP_IMAGE_WIDTH, "800"},
    {SETUP_IMAGE_HEIGHT, "600"}, {SETUP_PROJECT, ""},
};
constexpr size_t kKeys = std::size(kDefaults);

// A file of another version is put aside and the defaults written; this many rounds of
// that are enough for both files, and a round more means something keeps undoing it.
constexpr int kReadRounds = 3;

const char* default_of(std::string_view key) {
  for (const KeyDefault& d : kDefaults) {
    if (key == d.key) return d.value;
  }
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool value_fits(std::string_view value) {
  if (value.size() > SETUP_VALUE_MAX) return false;
  for (char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// The next line of the file without its line feed; false at the end. A line longer than
// SETUP_LINE_MAX is read to its end and marked too long (its text is not kept).
bool next_line(FILE* f, std::string* line, bool* too_long) {
  line->clear();
  *too_long = false;
  int c = std::fgetc(f);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(f)) {
    if (line->size() < SETUP_LINE_MAX + 1) {
      line->push_back(char(c));
    } else {
      *too_long = true;
    }
  }
  if (line->size() > SETUP_LINE_MAX) *too_long = true;
  return true;
}

// The first line holds at least three words, and the third is the version number.
bool version_line_ok(const std::string& line) {
  std::vector<std::string_view> words;
  const std::string_view text(line);
  size_t i = 0;
  while (words.size() < 3 && i < text.size()) {
    while (i < text.size() && (is_blank(text[i]) || text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) ++i;
    const size_t start = i;
    while (i < text.size() && !(is_blank(text[i]) || text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  if (words.size() < 3) return false;
  const std::string_view number = words[2];
  int version = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), version);
  return error == std::errc() && end == number.data() + number.size() && version == SETUP_VERSION;
}

// The value of one line when its key is `key`.
bool line_value(std::string line, std::string_view key, std::string* value) {
  if (line.find('#') != std::string::npos) return false;
  size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  line.erase(0, start);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || is_blank(line.back()))) {
    line.pop_back();
  }
  const size_t eq = line.find('=');
  if (eq == std::string::npos || eq != key.size()) return false;
  for (size_t i = 0; i < eq; ++i) {
    if (lower(line[i]) != key[i]) return false;
  }
  size_t v = eq + 1;
  while (v < line.size() && is_blank(line[v])) ++v;
  // A value the file could not be written back with is not taken: changing another key
  // would otherwise fail on it, every time.
  if (!value_fits(std::string_view(line).substr(v))) return false;
  *value = line.substr(v);
  return true;
}

enum class ReadResult { found, not_found, wrong_version };

ReadResult read_key(FILE* f, std::string_view key, std::string* value) {
  std::string line;
  bool too_long = false;
  if (!next_line(f, &line, &too_long) || too_long || !version_line_ok(line)) {
    return ReadResult::wrong_version;
  }
  while (next_line(f, &line, &too_long)) {
    if (!too_long && line_value(line, key, value)) return ReadResult::found;
  }
  return ReadResult::not_found;
}

}  // namespace

std::string setup_file_in_settings() {
  return plat_settings_dir(false) + "/" + SETUP_FILE_NAME;
}

std::string setup_file_in_root() {
  return plat_suite_root() + "/orvant/" + SETUP_FILE_NAME;
}

std::string setup_file_to_read() {
  const std::string settings = setup_file_in_settings();
  if (plat_path_exists(settings)) return settings;
  const std::string root = plat_existing_path(setup_file_in_root());
  return plat_path_exists(root) ? root : std::string();
}

int write_setup_file(std::string_view warning, std::string_view raster_output,
                     std::string_view port, std::string_view image_width,
                     std::string_view image_height, std::string_view project) {
  const std::string_view values[kKeys] = {warning, raster_output, port,
                                          image_width, image_height, project};
  for (std::string_view value : values) {
    if (!value_fits(value)) return 0;
  }
  std::string text = "SETUP VERSION " + std::to_string(SETUP_VERSION) + "\r\n";
  text += "#\r\n# This file is used to set defaults for orvanta.\r\n#\r\n";
  for (size_t i = 0; i < kKeys; ++i) {
    text += std::string(kDefaults[i].key) + "=" + std::string(values[i]) + "\r\n";
  }
  plat_settings_dir(true);
  FILE* f = plat_fopen_replacing(setup_file_in_settings().c_str());
  if (!f) return 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (!written) {
    plat_fdiscard(f);
    return 0;
  }
  return std::fclose(f) == 0 ? 1 : 0;
}

const char* get_setup_value(std::string_view key) {
  thread_local std::string result;
  const char* fallback = default_of(key);
  auto answer = [&](const std::string* value) -> const char* {
    if (!value && !fallback) return nullptr;
    result = value ? *value : std::string(fallback);
    return result.c_str();
  };
  auto write_defaults = [] {
    return write_setup_file(kDefaults[0].value, kDefaults[1].value, kDefaults[2].value,
                            kDefaults[3].value, kDefaults[4].value, kDefaults[5].value) == 1;
  };
  const std::string settings = setup_file_in_settings();
  for (int round = 0; round < kReadRounds; ++round) {
    std::string path = setup_file_to_read();
    FILE* f = path.empty() ? nullptr : plat_fopen_regular(path.c_str());
    if (!f) {
      if (!write_defaults()) return answer(nullptr);
      path = settings;
      f = plat_fopen_regular(path.c_str());
      if (!f) return answer(nullptr);
    }
    std::string value;
    const ReadResult read = read_key(f, key, &value);
    std::fclose(f);
    if (read == ReadResult::found) return answer(&value);
    if (read == ReadResult::not_found) return answer(nullptr);
    // Another version: the settings directory's file goes, the root's stays as it is and
    // a file of defaults in the settings directory hides it.
    const bool put_aside = path == settings ? plat_remove_file(path) : write_defaults();
    if (!put_aside) return answer(nullptr);
  }
  return answer(nullptr);
}

int set_setup_value(std::string_view key, std::string_view value) {
  if (!value_fits(value)) return 0;
  std::string values[kKeys];
  for (size_t i = 0; i < kKeys; ++i) {
    if (key == kDefaults[i].key) {
      values[i] = std::string(value);
    } else {
      const char* current = get_setup_value(kDefaults[i].key);
      values[i] = current ? current : "";
    }
  }
  return write_setup_file(values[0], values[1], values[2], values[3], values[4], values[5]);
}

RasterOutput parse_raster_output(std::string_view value) {
  struct TypeName {
    const char* name;
    int type;
  };
  static constexpr TypeName kTypes[] = {{"rgb", SETUP_TYPE_RGB}, {"tiff", SETUP_TYPE_TIFF},
                                        {"tga", SETUP_TYPE_TGA}, {"bmp", SETUP_TYPE_BMP},
                                        {"pcx", SETUP_TYPE_PCX}};
  const size_t comma = value.find(',');
  const std::string_view type = value.substr(0, comma);
  const std::string_view compression =
      comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  auto same = [](std::string_view text, std::string_view lower_name) {
    if (text.size() != lower_name.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (lower(text[i]) != lower_name[i]) return false;
    }
    return true;
  };
  RasterOutput out;
  for (const TypeName& t : kTypes) {
    if (same(type, t.name)) {
      out.type = t.type;
      break;
    }
  }
  if (out.type == SETUP_TYPE_RGB && !same(type, "rgb")) return RasterOutput{};
  out.compression = out.type == SETUP_TYPE_BMP || same(compression, "uncompressed")
                        ? SETUP_UNCOMPRESSED
                        : SETUP_COMPRESSED;
  return out;
}
