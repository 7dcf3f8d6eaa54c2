// The viewer's configuration: the suite root and the current project's directories (from
// the setup file and the project file the menu program keeps), the display gamma, what
// the program's name asks for, and the layout of the view windows on the screen.
#pragma once

#include <string>
#include <string_view>

struct menu_entry;

// The project named by a setup file's text (its first "project=" line, the key in any
// letter case, the value whole without surrounding blanks); "" when none.
std::string setup_project_name(std::string_view setup_text);
// The directories a project file's text sets; each stays as given when no line names it.
struct ProjectDirs {
  std::string dgn_dir, out_dir, img_dir;
};
void parse_project_file(std::string_view text, ProjectDirs* dirs);
// Where the project file of a name is read from: the settings directory's projects/,
// else the suite root's orvant/projects/ ("" when neither holds it).
std::string project_file_path(const std::string& root, const std::string& settings,
                              const std::string& name);

// Fills the viewer's root, design, output and image directories.
void read_project_setup();
// KX_GAMMA of orvant.ini's section Root, when greater than 0.
void read_gamma_setting();
void set_gamma(double g);
void cmd_gamma(menu_entry* entry);

// What a program name that begins with "kx" asks for (the last component of argv[0]).
struct ProgramName {
  int layout_tenths = 0;  // 1-9: windows in that many tenths of the screen; 0 unchanged
  int planes = 0;         // 5-8: forced bit planes; 0 unchanged
  int gpipe = 0;
};
ProgramName parse_program_name(std::string_view argv0);

// The number of colours the message strip shows for a display.
int display_colour_count(int true_color, int planes);

// The four windows' rectangles for a W x H screen, frame width F and strip height T.
struct WindowRect {
  int x, y, width, height;
};
struct WindowLayout {
  WindowRect menu, scout, plan, elevation;
};
WindowLayout compute_layout(int W, int H, int F, int T);
// The wide layout and large fonts are for screens wider than this.
constexpr int WIDE_SCREEN = 850;
// The large bold and the text font of a screen W pixels wide, and the panels' scale.
struct ScreenFonts {
  const char* big;
  const char* medium;
  float panel_scale;
};
ScreenFonts screen_fonts(int W);
