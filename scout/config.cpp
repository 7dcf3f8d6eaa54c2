// The viewer's configuration: the current project from the setup file and its directories
// from the project file (both where the menu program keeps them, settings directory
// first), the display gamma in orvant.ini and the environment, what a "kx" program name
// asks for, the colour count of a display and the layout of the windows.

#include "scout/config.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "forms/rgb.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "qzprintf/qzprintf.h"
#include "qzx/setup.h"
#include "scout/commands.h"
#include "scout/viewer_state.h"

namespace {

// Turns small text files and a few numbers into viewer settings. read_project_setup chains the
// text helpers: the setup file yields a project name, the name a path, and that file the
// directories stored in viewer(). Gamma travels both ways: read_gamma_setting loads it from the
// ini file into viewer(), while cmd_gamma passes a checked answer to set_gamma, which spreads it
// to every place that keeps it. The functions from parse_program_name on work from their arguments
// alone and leave viewer() untouched.
constexpr char kProjectKey[] = "project=";
constexpr char kDgnKey[] = "imag_dgn_dir=";
constexpr char kOutKey[] = "imag_out_dir=";
constexpr char kImgKey[] = "disp_img_dir=";
constexpr char kIniFile[] = "orvant.ini";
constexpr char kIniSection[] = "Root";
constexpr char kGammaKey[] = "KX_GAMMA";
constexpr size_t kProfileValue = 256;
constexpr size_t kEnvironmentText = 255;
constexpr size_t kTextFileLimit = size_t(1) << 20;
constexpr int kTrueColourPlanes = 24;
constexpr int kTrueColourCount = 16777216;
constexpr int kSixteenColourPlanes = 4;
constexpr int kConfigWarning = 2;

bool blank(char c) { return c == ' ' || c == '\t'; }

// A gamma the colour tables can use: the display divides by it.
bool usable_gamma(double g) { return std::isfinite(g) && g > 0; }

// The text of a file (at most 1 MiB); false when it cannot be read.
bool read_text(const std::string& path, std::string* out) {
  FILE* f = plat_fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buffer[4096];
  size_t n;
  // The limit is tested before each read, so a longer file is cut off there and still counts as
  // read.
  while (out->size() < kTextFileLimit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    out->append(buffer, n);
  std::fclose(f);
  return true;
}

// Calls fn with each line of the text, without its CR LF or LF.
template <class Fn>
void each_line(std::string_view text, Fn fn) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A true result from fn ends the walk early; false asks for the next line.
    if (fn(line)) return;
    at = end + 1;
  }
}

// The value after `key` at the start of the line (blanks before the key and after "="
// skipped, the key in any letter case); false when the line is not that key's or the
// value is empty.
bool value_of(std::string_view line, std::string_view key, std::string* value) {
  // The key holds its own "=", so "project =x" does not match, while "  Project= demo" gives
  // "demo". Blanks after the value are kept, and *value is untouched when the result is false.
  size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (line.size() - i < key.size()) return false;
  for (size_t k = 0; k < key.size(); ++k)
    if (std::tolower(static_cast<unsigned char>(line[i + k])) !=
        std::tolower(static_cast<unsigned char>(key[k])))
      return false;
  i += key.size();
  while (i < line.size() && blank(line[i])) ++i;
  if (i >= line.size()) return false;
  value->assign(line.substr(i));
  return true;
}

}  // namespace

std::string setup_project_name(std::string_view text) {
  std::string name;
  each_line(text, [&](std::string_view line) {
    // A "project=" line with nothing after it does not end the search; a later line can still give
    // the name.
    if (!value_of(line, kProjectKey, &name)) return false;
    while (!name.empty() && blank(name.back())) name.pop_back();
    return !name.empty();
  });
  return name;
}

void parse_project_file(std::string_view text, ProjectDirs* dirs) {
  each_line(text, [&](std::string_view line) {
    std::string value;
    if (value_of(line, kDgnKey, &value))
      dirs->dgn_dir = value;
    else if (value_of(line, kOutKey, &value))
      dirs->out_dir = value;
    else if (value_of(line, kImgKey, &value))
      dirs->img_dir = value;
    // Every line is visited, so when a key is repeated its last non-empty value wins.
    return false;
  });
}

std::string project_file_path(const std::string& root, const std::string& settings,
                              const std::string& name) {
  if (name.empty()) return "";
  const std::string candidates[2] = {settings + "/projects/" + name,
                                     root + "/orvant/projects/" + name};
  for (const std::string& c : candidates) {
    const std::string path = plat_existing_path(c);
    // A directory bearing the project's name is passed over, and the search goes on to the next
    // candidate.
    if (plat_path_readable(path) && !plat_is_directory(path)) return path;
  }
  return "";
}

void read_project_setup() {
  viewer_state& s = viewer();
  s.root_dir = plat_suite_root();
  // The root stands in for all three directories before anything can fail, so each early return
  // below leaves them set.
  s.dgn_dir = s.out_dir = s.img_dir = s.root_dir;
  std::string text;
  const std::string setup = setup_file_to_read();
  if (setup.empty() || !read_text(setup, &text)) return;
  const std::string project = setup_project_name(text);
  if (project.empty()) return;
  const std::string path = project_file_path(s.root_dir, plat_settings_dir(false), project);
  if (path.empty() || !read_text(path, &text)) return;
  // Seeded with the current values because parse_project_file changes just the directories that
  // the text names.
  ProjectDirs dirs{s.dgn_dir, s.out_dir, s.img_dir};
  parse_project_file(text, &dirs);
  s.dgn_dir = dirs.dgn_dir;
  s.out_dir = dirs.out_dir;
  s.img_dir = dirs.img_dir;
}

void read_gamma_setting() {
  viewer_state& s = viewer();
  char fallback[64], value[kProfileValue];
  // The present gamma serves as the default, so a missing key leaves it as it was, to the six
  // decimals "%lf" prints.
  std::snprintf(fallback, sizeof fallback, "%lf", s.gamma);
  GetPrivateProfileString(kIniSection, kGammaKey, fallback, value, kProfileValue, kIniFile);
  double g = 0;
  if (std::sscanf(value, "%lf", &g) == 1 && usable_gamma(g)) s.gamma = g;
}

// Does no check of its own: callers must pass a finite value above 0, as cmd_gamma does.
void set_gamma(double g) {
  viewer_state& s = viewer();
  s.gamma = g;
  RGB_gamma_value = g;
  RGB_init(0, s.true_color ? kTrueColourPlanes : s.planes);
  char text[64];
  std::snprintf(text, sizeof text, "%lf", g);
  WritePrivateProfileString(kIniSection, kGammaKey, text, kIniFile);
  // With all three names null, the profile call writes no entry; it flushes cached changes to the
  // ini file.
  WritePrivateProfileString(nullptr, nullptr, nullptr, kIniFile);
  std::string assignment = std::string(kGammaKey) + "=" + text;
  if (assignment.size() > kEnvironmentText) assignment.resize(kEnvironmentText);
  plat_putenv(assignment.c_str());
}

void cmd_gamma(menu_entry*) {
  char buffer[COMMAND_BUFFER] = "";
  for (;;) {
    viewer_view* view = nullptr;
    int x = 0, y = 0, dbl = 0, reset = 0, deleted = 0;
    get_data_point(&view, &x, &y, &dbl, &reset, &deleted, "gamma value >", buffer);
    if (reset || deleted) return;
    // A data point without typed text asks again; reset or delete has already left with the gamma
    // unchanged.
    if (buffer[0]) break;
  }
  double g = 0;
  if (std::sscanf(buffer, "%lf", &g) != 1) return;
  // sscanf accepts "inf" and "nan" as numbers, so a successful conversion alone is not enough.
  if (!usable_gamma(g)) {
    // Kept out of orvant.ini too, where the next start would pass over it anyway.
    qz_printf(kConfigWarning, "gamma %s is not a finite number above 0 - ignored.", buffer);
    return;
  }
  set_gamma(g);
}

ProgramName parse_program_name(std::string_view argv0) {
  ProgramName p;
  const size_t sep = argv0.find_last_of("/\\");
  std::string_view name = sep == std::string_view::npos ? argv0 : argv0.substr(sep + 1);
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
  if (name.size() < 2 || lower(name[0]) != 'k' || lower(name[1]) != 'x') return p;
  // The characters after "kx" count by position, and one outside its range leaves that setting at
  // 0. "kx38g" gives 3 tenths, 8 planes and gpipe 1; "kx08" gives just the 8 planes.
  if (name.size() > 2 && name[2] >= '1' && name[2] <= '9') p.layout_tenths = name[2] - '0';
  if (name.size() > 3 && name[3] >= '5' && name[3] <= '8') p.planes = name[3] - '0';
  if (name.size() > 4 && lower(name[4]) == 'g') p.gpipe = 1;
  return p;
}

int display_colour_count(int true_color, int planes) {
  if (true_color) return kTrueColourCount;
  if (planes == kSixteenColourPlanes) return 16;
  // Held to 2^30 so that neither the shift nor the int result can overflow; negative planes count
  // as one colour.
  const long limit = planes >= 30 ? (1L << 30) : planes < 0 ? 1 : (1L << planes);
  // Finds the largest cube that fits, the same number of levels for each of three components: 8
  // planes allow 256, so v stops at 6 (7 cubed is 343) and the result is 216.
  int v = 1;
  while (long(v + 1) * (v + 1) * (v + 1) <= limit) ++v;
  return v * v * v;
}

WindowLayout compute_layout(int W, int H, int F, int T) {
  WindowLayout l{};
  if (W > WIDE_SCREEN) {
    // Three quarters go to the scout window. For 1280 x 1024 with F 8 and T 24, a is 936, c 744
    // and h2 484; the menu then spans y 768 to 992, leaving F + T below it.
    const int a = 3 * (W - 4 * F) / 4, c = 3 * (H - 4 * F) / 4, h2 = (H - 4 * F - T) / 2;
    l.menu = {F, 3 * F + c, a, H - 4 * F - c - T};
    l.scout = {F, F, a, c};
    l.plan = {a + 3 * F, F, W - 4 * F - a, h2};
    // Takes the remainder instead of h2 again, so an odd height loses no pixel to the halving.
    l.elevation = {a + 3 * F, h2 + 3 * F, W - 4 * F - a, (H - 4 * F - T) - h2};
  } else {
    // The menu strip is a fifth of the usable width high, and the scout window keeps a 4:3 shape
    // in what is left. For 800 x 600 with F 5 and T 20, m is 158, q 402, p 536 and h2 196.
    const int m = (W - 2 * F) / 5, q = H - 4 * F - m - T, p = 4 * q / 3, h2 = (q - 2 * F) / 2;
    l.menu = {F, H - m - F - T, W - 2 * F, m};
    l.scout = {F, F, p, q};
    l.plan = {p + 3 * F, F, W - 4 * F - p, h2};
    l.elevation = {p + 3 * F, h2 + 3 * F, W - 4 * F - p, (q - 2 * F) - h2};
  }
  return l;
}

ScreenFonts screen_fonts(int W) {
  // Uses the same threshold as compute_layout, so fonts and layout switch together; a width of
  // exactly 850 gets the small set.
  if (W > WIDE_SCREEN) return {"mono821b.30", "mono821.22", 1.5f};
  return {"mono821b.22", "mono821.14", 1.0f};
}
