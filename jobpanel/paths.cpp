// The render job form's path rules and path checks.
#include "jobpanel/paths.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <sys/stat.h>

#include "platform/paths.h"

namespace {

// Path work in two stages: string rules that never touch the disk, then checks that ask the file
// system. The string rules find an extension through extension_dot, which looks only inside the
// file name, so dots in directory names don't count. Both slash kinds are accepted as separators,
// and a leading letter and colon is kept as a drive. The two checks report through PathCheck,
// where error holds an errno value and 0 means that no obstacle was found.
constexpr size_t kTypedExtensionLength = 3;
constexpr const char* kDesignExtensions[] = {"dgn", "dxf", "dwg"};
constexpr char kDesignExtension[] = "dgn";
constexpr char kOutputExtension[] = "rgb";
constexpr char kViewExtension[] = ".kxa";

bool has_drive(std::string_view p) {
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Where the file name begins: after the last separator (or a drive's colon).
size_t file_name_start(std::string_view p) {
  const size_t slash = p.find_last_of("/\\");
  if (slash != std::string_view::npos) return slash + 1;
  return has_drive(p) ? 2 : 0;
}

// The position of the file name's last ".", or npos.
size_t extension_dot(std::string_view p) {
  // In "a.b/c" the name starts at 4 and the last dot is at 1, so there is no extension. A name
  // such as ".rgb" counts as all extension.
  const size_t start = file_name_start(p);
  const size_t dot = p.rfind('.');
  return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether this process may write into an existing directory or file.
bool writable(const std::string& native) { return ::access(native.c_str(), W_OK) == 0; }

}  // namespace

std::string clean_job_path(std::string_view typed, std::string_view cwd) {
  std::string text(typed);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string drive;
  if (has_drive(text)) {
    // A drive path is taken from the drive's root, whatever cwd is: "C:jobs" becomes "C:/jobs".
    drive = text.substr(0, 2);
    text.erase(0, 2);
    if (text.empty() || text[0] != '/') text.insert(0, "/");
  } else if (text.empty() || text[0] != '/') {
    // The drive is split off cwd too, so that the lexical step sees a plain rooted path: "a.dgn"
    // under "C:\work" gives "C:/work/a.dgn". Empty text gives cwd itself.
    std::string base(cwd);
    std::replace(base.begin(), base.end(), '\\', '/');
    if (has_drive(base)) {
      drive = base.substr(0, 2);
      base.erase(0, 2);
    }
    if (base.empty() || base[0] != '/') base.insert(0, "/");
    text = base + "/" + text;
  }
  // Rooted now: the lexical form resolves "." and "..", never past the root, and joins
  // doubled separators; it never ends in "/" but for the root.
  return drive + plat_lexical_path(text);
}

std::string file_extension(std::string_view path) {
  const size_t dot = extension_dot(path);
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

bool is_design_file_name(std::string_view path) {
  const std::string ext = lower(file_extension(path));
  return std::any_of(std::begin(kDesignExtensions), std::end(kDesignExtensions),
                     [&](const char* e) { return ext == e; });
}

std::string design_default_extension() { return kDesignExtension; }

std::string output_default_extension(std::string_view type_text) {
  if (type_text.empty()) return kOutputExtension;
  return std::string(type_text.substr(0, kTypedExtensionLength));
}

std::string with_default_extension(std::string_view path, std::string_view extension) {
  // A name ending in a bare dot counts as having an extension and stays unchanged.
  if (extension_dot(path) != std::string_view::npos) return std::string(path);
  return std::string(path) + "." + std::string(extension);
}

std::string replace_output_extension(std::string_view path, std::string_view type_text) {
  const std::string ext(type_text.substr(0, kTypedExtensionLength));
  const size_t dot = extension_dot(path);
  if (dot == std::string_view::npos) return std::string(path) + "." + ext;
  return std::string(path.substr(0, dot + 1)) + ext;
}

std::string view_file_of(std::string_view design) {
  const size_t dot = extension_dot(design);
  // Without a dot, substr up to npos keeps the whole path, so the suffix is simply appended.
  return std::string(design.substr(0, dot)) + kViewExtension;
}

std::string output_directory_of(std::string_view output, bool is_directory, std::string_view cwd) {
  std::string dir(output.empty() ? cwd : output);
  std::replace(dir.begin(), dir.end(), '\\', '/');
  // Cuts the file name off but keeps a root's slash: "/a.rgb" gives "/", "C:/a.rgb" gives "C:/",
  // "x/a.rgb" gives "x".
  if (!output.empty() && !is_directory) {
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos) dir = std::string(cwd);
    else if (slash == 0) dir = "/";
    else if (slash == 2 && has_drive(dir)) dir.erase(3);
    else dir.erase(slash);
  }
  while (dir.size() > 1 && dir.back() == '/' && !(has_drive(dir) && dir.size() == 3)) dir.pop_back();
  return dir;
}

bool has_blank(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

PathCheck check_design_path(const std::string& path) {
  PathCheck check;
  const std::string native = plat_existing_path(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    check.error = errno;
    return check;
  }
  check.exists = true;
  // A directory is reported without an error, leaving the decision to the caller.
  if (S_ISDIR(st.st_mode)) check.is_directory = true;
  else if (!S_ISREG(st.st_mode)) check.error = ENOENT;
  else if (!plat_path_readable(native)) check.error = EACCES;
  return check;
}

PathCheck check_output_path(const std::string& path) {
  PathCheck check;
  const std::string existing = plat_existing_path(path);
  struct stat st {};
  // An existing target must itself be writable; if stat fails, the parent directory decides
  // instead.
  if (::stat(existing.c_str(), &st) == 0) {
    check.exists = true;
    if (S_ISDIR(st.st_mode)) check.is_directory = true;
    else if (!S_ISREG(st.st_mode)) check.error = ENOENT;
    // The test on error keeps an earlier ENOENT from being overwritten.
    if (check.error == 0 && !writable(existing)) check.error = EACCES;
    return check;
  }
  const std::string native = plat_creation_path(path);
  const size_t slash = native.rfind('/');
  // A bare name is checked against the current directory, and "/a.rgb" against "/", since cutting
  // at slash 0 would leave an empty path.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  if (::stat(dir.c_str(), &st) != 0) {
    check.error = errno;
    return check;
  }
  if (!S_ISDIR(st.st_mode)) check.error = ENOENT;
  else if (!writable(dir)) check.error = EACCES;
  return check;
}
