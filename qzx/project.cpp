// Project and sequence files.
#include "qzx/project.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/paths.h"
#include "qzx/names.h"
#include "qzx/setup.h"

// Turns a project's directories and a sequence's rows into text files and back. The text builders
// and parsers work on memory alone, and thin wrappers around them find, read and write the files.
// Reading and writing report through a string: empty for success, otherwise the message to show. A
// key's position in this table is its index in ProjectDirs for writer and parser alike, so both
// must be reordered together. Projects are written in the settings directory, which is searched
// before the suite root.
const char* const PROJECT_KEYS[PROJECT_DIR_COUNT] = {
    "view_dgn_dir", "imag_dgn_dir", "imag_out_dir", "disp_img_dir", "disp_seq_dir",
    "glim_glim_dir", "glim_ink_dir", "conv_img_dir", "conv_out_dir", "mrg_fore_dir",
    "mrg_back_dir", "mrg_out_dir", "str_img_dir", "str_out_dir",
};

namespace {

// Files are read up to these sizes; what follows is not looked at.
constexpr size_t kProjectFileMax = 1u << 20;
constexpr size_t kSequenceFileMax = 16u << 20;
// The longest file name a directory entry may have.
constexpr size_t kFileNameMax = 255;
constexpr char kSequenceHeaderComment[] = "#";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower_case(a) == lower_case(b);
}

// The next line of the text (without its LF), the text moved past it.
std::string_view next_line(std::string_view* text) {
  const size_t end = text->find('\n');
  std::string_view line = text->substr(0, end);
  // At the last line without LF, end is npos: end + 1 would wrap to 0, the text would never shrink
  // and the callers' loops would not end.
  text->remove_prefix(end == std::string_view::npos ? text->size() : end + 1);
  return line;
}

// The next white-space separated word, the text moved past it.
std::string_view next_word(std::string_view* text) {
  // LF counts as white space here, so a word may be found on a later line; a text with no word
  // left gives an empty one.
  size_t i = 0;
  while (i < text->size() && is_space((*text)[i])) ++i;
  size_t j = i;
  while (j < text->size() && !is_space((*text)[j])) ++j;
  std::string_view word = text->substr(i, j - i);
  text->remove_prefix(j);
  return word;
}

// Appends to the text in whole buffers. Both limits in use are multiples of 8192, so a longer file
// is cut exactly at its limit when the text starts empty.
bool read_file(const std::string& path, size_t limit, std::string* text) {
  FILE* f = plat_fopen_regular(path.c_str());
  if (!f) return false;
  char buffer[8192];
  size_t n = 0;
  while (text->size() < limit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  std::fclose(f);
  return true;
}

bool write_file(const std::string& path, const std::string& text) {
  FILE* f = plat_fopen(plat_creation_path(path).c_str(), "wb");
  if (!f) return false;
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    plat_fdiscard(f);
    return false;
  }
  // Buffered bytes may reach the disk only at the close, so its result decides success too.
  return std::fclose(f) == 0;
}

bool has_extension(std::string_view name, std::string_view extension) {
  // The name must be longer than the extension: one made of the extension alone does not count.
  return name.size() > extension.size() &&
         equal_ignoring_case(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

const char* project_name_refusal(std::string_view name) {
  if (name.size() > SETUP_VALUE_MAX) return PROJECT_NAME_TOO_LONG;
  if (name.find('#') != std::string_view::npos) return PROJECT_NAME_WITH_HASH;
  return nullptr;
}

// Every key is written, even for an empty directory; the parser skips such a "key=" line and
// leaves that entry as it was.
std::string project_file_text(const ProjectDirs& dirs) {
  std::string text = "PROJECT VERSION " + std::to_string(PROJECT_VERSION) + "\r\n";
  for (int i = 0; i < PROJECT_DIR_COUNT; ++i) text += std::string(PROJECT_KEYS[i]) + "=" + dirs[size_t(i)] + "\r\n";
  return text;
}

// The entries of dirs passed in serve as defaults: only a key with an acceptable value replaces
// one, and a wrong version returns before any is touched.
std::string parse_project_text(std::string_view text, ProjectDirs* dirs,
                               const std::function<bool(const std::string&)>& is_directory) {
  std::string_view words = text;
  // The first two words are skipped whatever they say; only the third, the version, is compared.
  next_word(&words);
  next_word(&words);
  const std::string_view version = next_word(&words);
  if (version.empty()) return PROJECT_INVALID;
  if (version != std::to_string(PROJECT_VERSION)) return PROJECT_BAD_VERSION;
  next_line(&words);  // the rest of the version's line
  while (!words.empty()) {
    const std::string_view raw = next_line(&words);
    // A '#' anywhere drops the whole line, not just what follows it.
    if (raw.size() > PROJECT_LINE_MAX || raw.find('#') != std::string_view::npos) continue;
    const std::string_view line = trimmed(raw);
    // The first '=' splits the line, so a value may itself contain '='.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trimmed(line.substr(0, eq));
    const std::string value(trimmed(line.substr(eq + 1)));
    if (value.empty() || value.size() > PROJECT_DIR_MAX) continue;
    for (int i = 0; i < PROJECT_DIR_COUNT; ++i) {
      if (!equal_ignoring_case(key, PROJECT_KEYS[i])) continue;
      // When a key is repeated, the last value that is a directory wins.
      if (is_directory(value)) (*dirs)[size_t(i)] = value;
      break;
    }
  }
  return {};
}

std::optional<std::string> project_file_name(std::string_view typed) {
  std::string name(trimmed(typed));
  if (name.empty()) return std::nullopt;
  // Trimming came first, so only inner blanks turn into dashes: " my job#2 " becomes "my-job#2"
  // here, then "my-job-2", and then gets the extension.
  name = dashed_file_name(name);
  // The name becomes setup.txt's project value, and a line holding '#' is a comment there.
  std::replace(name.begin(), name.end(), '#', '-');
  if (name.find('.') == std::string::npos) name += PROJECT_EXTENSION;
  // "." and ".." already hold a dot and so reach this test without an extension; the length is
  // tested with the extension included.
  if (name.size() > kFileNameMax || name == "." || name == "..") return std::nullopt;
  return name;
}

std::string projects_dir_in_settings(bool create) {
  const std::string dir = plat_settings_dir(create) + "/" + PROJECTS_DIR_NAME;
  if (create) plat_private_dir(dir);
  return dir;
}

std::string projects_dir_in_root(const std::string& root) {
  return root + "/orvant/" + PROJECTS_DIR_NAME;
}

std::vector<std::string> list_projects(const std::string& root) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  // The settings directory comes first, so its file hides one of the same name in the root, the
  // same precedence as project_file_to_read.
  for (const std::string& dir : {projects_dir_in_settings(false), projects_dir_in_root(root)}) {
    std::vector<PlatDirEntry> entries;
    // A directory that cannot be listed adds nothing, and the other one is still used.
    if (!plat_list_directory(plat_existing_path(dir), &entries)) continue;
    std::vector<std::string> found;
    for (const PlatDirEntry& e : entries)
      if (!e.directory && has_extension(e.name, PROJECT_EXTENSION) && seen.insert(e.name).second)
        found.push_back(e.name);
    names.insert(names.end(), found.begin(), found.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string project_file_to_read(const std::string& root, const std::string& name) {
  const std::string own = projects_dir_in_settings(false) + "/" + name;
  if (plat_path_exists(plat_existing_path(own))) return own;
  // Returned without a check that it exists; a missing file shows up when it is opened.
  return projects_dir_in_root(root) + "/" + name;
}

std::string read_project_file(const std::string& root, const std::string& name, ProjectDirs* dirs) {
  std::string text;
  // A separator would let the name lead out of the projects directories, so it is refused before
  // any path is built.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos ||
      !read_file(project_file_to_read(root, name), kProjectFileMax, &text))
    return PROJECT_CANNOT_READ;
  return parse_project_text(text, dirs, [](const std::string& dir) {
    return plat_is_directory(plat_existing_path(dir));
  });
}

std::string write_project_file(const std::string& name, const ProjectDirs& dirs) {
  const std::string path = projects_dir_in_settings(true) + "/" + name;
  return write_file(path, project_file_text(dirs)) ? std::string() : PROJECT_CANNOT_WRITE;
}

std::string sequence_file_text(const std::vector<std::string>& rows, std::string_view user,
                               std::string_view host) {
  std::string text = "SEQUENCE VERSION " + std::to_string(SEQUENCE_VERSION) + "\r\n";
  text += std::string(kSequenceHeaderComment) + "\r\n";
  text += "# Created by " + std::string(user) + " on machine " + std::string(host) + "\r\n";
  text += std::string(kSequenceHeaderComment) + "\r\n";
  for (const std::string& row : rows) text += row + "\r\n";
  return text;
}

std::vector<std::string> parse_sequence_text(std::string_view text) {
  std::vector<std::string> rows;
  // The version line is dropped unread.
  next_line(&text);
  bool in_entries = false;
  while (!text.empty()) {
    std::string_view line = next_line(&text);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank and '#' lines are skipped only ahead of the first entry; after it they are rows like
    // the others. "#", "a", "", "#b" under the version line give "a", "", "#b".
    if (!in_entries && (line.empty() || line.front() == '#')) continue;
    in_entries = true;
    if (line.size() <= SEQUENCE_ROW_MAX) rows.emplace_back(line);
  }
  return rows;
}

std::string write_sequence_file(const std::string& path, const std::vector<std::string>& rows,
                                std::string_view user, std::string_view host) {
  // The rows are all checked before the file is opened, so a refusal leaves an existing file as it
  // was. A line break inside a row would read back as two rows.
  for (const std::string& row : rows)
    if (row.size() > SEQUENCE_ROW_MAX || row.find_first_of("\r\n") != std::string::npos)
      return SEQUENCE_ROW_TOO_LONG + row.substr(0, SEQUENCE_ROW_MAX);
  return write_file(path, sequence_file_text(rows, user, host)) ? std::string() : SEQUENCE_CANNOT_WRITE;
}

std::string read_sequence_file(const std::string& path, std::vector<std::string>* rows) {
  rows->clear();
  // Another extension is no error: the result is success with no rows.
  if (!has_extension(path, SEQUENCE_EXTENSION)) return {};
  std::string text;
  if (!read_file(path, kSequenceFileMax, &text)) return SEQUENCE_CANNOT_READ;
  *rows = parse_sequence_text(text);
  return {};
}
