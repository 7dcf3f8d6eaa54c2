// Profiles (ini files) read and edited as lines. An edit touches only the lines of the key
// or section it names, so comments, blank lines, spacing and CR LF endings elsewhere stay
// byte for byte; the edited file replaces the old one whole. Nothing is cached: every
// call reads the file, so another process sees a write as soon as it returns.

#include "platform/profile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace {

struct Line {
  std::string text;  // without its ending
  std::string eol;   // "\n", "\r\n", or "" for a last line that has none
};

struct Profile {
  std::vector<Line> lines;
  std::string eol = "\n";  // the ending new lines get: the file's own
};

// Lines [header, end) of a section: its header and everything up to the next header.
struct Section {
  bool found = false;
  size_t header = 0;
  size_t end = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

char key_char_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (key_char_upper(a[i]) != key_char_upper(b[i])) return false;
  }
  return true;
}

bool section_header(const Line& line, std::string_view* name) {
  std::string_view t = trim(line.text);
  if (t.empty() || t.front() != '[') return false;
  t.remove_prefix(1);
  size_t close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  *name = trim(t);
  return true;
}

// A "key=value" line; *value_start is where the value's text begins in the line.
bool key_line(const Line& line, std::string_view* key, size_t* value_start) {
  std::string_view text = line.text;
  std::string_view t = trim(text);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view k = trim(text.substr(0, equals));
  if (k.empty()) return false;
  size_t start = equals + 1;
  while (start < text.size() && is_blank(text[start])) ++start;
  *key = k;
  if (value_start) *value_start = start;
  return true;
}

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A name without a directory lives in the settings directory; the directory is made only
// when something is written there.
std::string profile_path(const char* file, bool for_writing) {
  if (!file) file = "win.ini";
  if (std::strpbrk(file, "/\\")) return file;
  return plat_settings_dir(for_writing) + "/" + file;
}

void split_lines(const std::string& data, Profile* profile) {
  size_t pos = 0;
  while (pos < data.size()) {
    size_t newline = data.find('\n', pos);
    Line line;
    if (newline == std::string::npos) {
      line.text = data.substr(pos);
      pos = data.size();
    } else {
      size_t end = newline;
      if (end > pos && data[end - 1] == '\r') --end;
      line.text = data.substr(pos, end - pos);
      line.eol = data.substr(end, newline + 1 - end);
      pos = newline + 1;
    }
    profile->lines.push_back(std::move(line));
  }
  for (const Line& line : profile->lines) {
    if (!line.eol.empty()) {
      profile->eol = line.eol;
      break;
    }
  }
}

// A missing file is an empty profile; false when the file is there but cannot be read.
bool load(const std::string& path, Profile* profile) {
  FILE* f = plat_fopen(path.c_str(), "rb");
  if (!f) return errno == ENOENT || errno == ENOTDIR;
  std::string data;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) data.append(buffer, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (ok) split_lines(data, profile);
  return ok;
}

bool store(const std::string& path, const Profile& profile) {
  FILE* f = plat_fopen(path.c_str(), "wb");
  if (!f) return false;
  for (const Line& line : profile.lines) {
    std::fwrite(line.text.data(), 1, line.text.size(), f);
    std::fwrite(line.eol.data(), 1, line.eol.size(), f);
  }
  bool ok = !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

// The first section of that name; later ones of the same name are not looked at.
Section find_section(const Profile& profile, std::string_view name) {
  Section section;
  name = trim(name);
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    std::string_view header;
    if (!section_header(profile.lines[i], &header)) continue;
    if (section.found) {
      section.end = i;
      return section;
    }
    if (same_name(header, name)) {
      section.found = true;
      section.header = i;
    }
  }
  section.end = profile.lines.size();
  return section;
}

bool find_value(const Profile& profile, const char* section_name, const char* key,
                std::string* value) {
  Section section = find_section(profile, section_name);
  if (!section.found) return false;
  std::string_view wanted = trim(key);
  for (size_t i = section.header + 1; i < section.end; ++i) {
    std::string_view k;
    size_t start;
    if (key_line(profile.lines[i], &k, &start) && same_name(k, wanted)) {
      *value = unquoted(trim(std::string_view(profile.lines[i].text).substr(start)));
      return true;
    }
  }
  return false;
}

std::string section_list(const Profile& profile) {
  std::vector<std::string_view> seen;
  std::string list;
  for (const Line& line : profile.lines) {
    std::string_view name;
    if (!section_header(line, &name)) continue;
    bool listed = false;
    for (std::string_view s : seen) listed = listed || same_name(s, name);
    if (listed) continue;
    seen.push_back(name);
    list.append(name);
    list.push_back('\0');
  }
  return list;
}

std::string key_list(const Profile& profile, const char* section_name) {
  std::string list;
  Section section = find_section(profile, section_name);
  if (!section.found) return list;
  for (size_t i = section.header + 1; i < section.end; ++i) {
    std::string_view key;
    if (!key_line(profile.lines[i], &key, nullptr)) continue;
    list.append(key);
    list.push_back('\0');
  }
  return list;
}

uint32_t copy_value(std::string_view value, char* buffer, uint32_t size) {
  size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return uint32_t(n);
}

// list holds NUL-terminated names; the copy ends in one more NUL, and a list that does
// not fit is cut and still ends in two.
uint32_t copy_list(const std::string& list, char* buffer, uint32_t size) {
  if (list.size() < size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    if (list.empty() && size >= 2) buffer[1] = '\0';
    return uint32_t(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// Gives the last line an ending before a line is added after it.
void end_last_line(Profile* profile) {
  if (!profile->lines.empty() && profile->lines.back().eol.empty()) {
    profile->lines.back().eol = profile->eol;
  }
}

// Returns false when the file already says so.
bool set_key(Profile* profile, const char* section_name, const char* key, const char* value) {
  Section section = find_section(*profile, section_name);
  if (!section.found) {
    end_last_line(profile);
    profile->lines.push_back({"[" + std::string(trim(section_name)) + "]", profile->eol});
    profile->lines.push_back({std::string(trim(key)) + "=" + value, profile->eol});
    return true;
  }
  std::string_view wanted = trim(key);
  size_t insert_at = section.header + 1;
  for (size_t i = section.header + 1; i < section.end; ++i) {
    std::string_view k;
    size_t start;
    if (!key_line(profile->lines[i], &k, &start)) continue;
    if (same_name(k, wanted)) {
      // The key's own spelling and spacing stay; only the value changes.
      std::string text = profile->lines[i].text.substr(0, start) + value;
      if (text == profile->lines[i].text) return false;
      profile->lines[i].text = std::move(text);
      return true;
    }
    insert_at = i + 1;
  }
  if (profile->lines[insert_at - 1].eol.empty()) profile->lines[insert_at - 1].eol = profile->eol;
  Line line{std::string(wanted) + "=" + value, profile->eol};
  profile->lines.insert(profile->lines.begin() + std::ptrdiff_t(insert_at), std::move(line));
  return true;
}

bool remove_key(Profile* profile, const char* section_name, const char* key) {
  Section section = find_section(*profile, section_name);
  if (!section.found) return false;
  std::string_view wanted = trim(key);
  bool removed = false;
  for (size_t i = section.end; i-- > section.header + 1;) {
    std::string_view k;
    if (key_line(profile->lines[i], &k, nullptr) && same_name(k, wanted)) {
      profile->lines.erase(profile->lines.begin() + std::ptrdiff_t(i));
      removed = true;
    }
  }
  return removed;
}

bool remove_section(Profile* profile, const char* section_name) {
  Section section = find_section(*profile, section_name);
  if (!section.found) return false;
  profile->lines.erase(profile->lines.begin() + std::ptrdiff_t(section.header),
                       profile->lines.begin() + std::ptrdiff_t(section.end));
  return true;
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* deflt,
                                 char* buffer, uint32_t size, const char* file) {
  if (!buffer || size == 0) return 0;
  Profile profile;
  (void)load(profile_path(file, false), &profile);  // an unreadable file reads as empty
  if (!section) return copy_list(section_list(profile), buffer, size);
  if (!key) return copy_list(key_list(profile, section), buffer, size);
  std::string value;
  if (find_value(profile, section, key, &value)) return copy_value(value, buffer, size);
  return copy_value(deflt ? deflt : "", buffer, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int deflt, const char* file) {
  if (!section || !key) return deflt;
  Profile profile;
  std::string value;
  if (!load(profile_path(file, false), &profile) || !find_value(profile, section, key, &value)) {
    return deflt;
  }
  // "key=" is how callers clear a number; it reads as unset.
  if (value.empty()) return deflt;
  char* end = nullptr;
  long number = std::strtol(value.c_str(), &end, 10);
  if (end == value.c_str()) return 0;
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return int(number);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (!section && !key && !value) return true;  // a flush: nothing is held back
  if (!section) return false;
  const std::string path = profile_path(file, true);
  Profile profile;
  if (!load(path, &profile)) return false;
  bool changed = !key    ? remove_section(&profile, section)
                 : value ? set_key(&profile, section, key, value)
                         : remove_key(&profile, section, key);
  return !changed || store(path, profile);
}

uint32_t GetProfileString(const char* section, const char* key, const char* deflt,
                          char* buffer, uint32_t size) {
  return GetPrivateProfileString(section, key, deflt, buffer, size, "win.ini");
}

namespace {
std::atomic<void (*)(const char*)> win_ini_listener{nullptr};
}  // namespace

void plat_profile_set_win_ini_listener(void (*listener)(const char* section)) {
  win_ini_listener.store(listener);
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
  if (!WritePrivateProfileString(section, key, value, "win.ini")) return false;
  if (auto listener = win_ini_listener.load()) listener(section);
  return true;
}
