// Design-file colour tables (".tbl": up to 256 red, green, blue byte triples, no header)
// made into palettes of "PWRF_COLOR_<i>" materials and assigned to chosen levels and
// colours of design files, so that elements keep their colours when rendered. The
// assignment runs without a form: the form hands its selections and its message and
// confirmation boxes in (library mated_preview, which needs no window).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mater/mater.h"

constexpr int COLOUR_TABLE_ENTRIES = 256;
constexpr int COLOUR_TABLE_LEVELS = 63;
// Bits of the selection mask handed to the host: design file, level, colour.
constexpr uint8_t COLOUR_MASK_FILE = 1, COLOUR_MASK_LEVEL = 2, COLOUR_MASK_COLOUR = 4;
constexpr int COLOUR_MASK_BYTES = 512;

// The inverse of the table curve: inv[11] = 1, inv[12] = 2, inv[150] = 71, inv[255] = 255.
int colour_table_inverse(int byte);
// A table byte as a colour component: inv(byte) / 255.
float colour_table_component(uint8_t byte);

struct Colour_table {
  int count = 0;                                           // entries read
  std::array<std::array<float, 3>, COLOUR_TABLE_ENTRIES> rgb{};  // converted components
  std::array<uint32_t, COLOUR_TABLE_ENTRIES> words{};           // 0xRRGGBB of each entry
};
// Reads the entries of a table file (at most 256; a last partial triple is not an entry).
// False when it cannot be opened or read; a folder or a pipe is no table file.
bool read_colour_table(const std::string& path, Colour_table* table);
// The same from bytes in memory.
void parse_colour_table(const uint8_t* data, size_t size, Colour_table* table);

// The palette file name a table gives: "mytable.tbl" gives "mytable.pal", a name without
// a 3-character extension longer than 9 characters is cut to 10 ("averyverylongname"
// gives "averyveryl.pal").
std::string colour_table_palette_name(const std::string& table_name);
// The material name of colour i.
std::string colour_table_material_name(int i);

// What the colours table form's assign action is given.
struct Colour_table_request {
  std::string table_dir;     // ends in '/'
  std::string table_name;    // the first selected table; empty when none
  std::string design_dir;    // ends in '/'
  std::vector<int> levels;   // 1..63
  std::vector<int> colours;  // 0..255
  std::vector<std::string> design_files;  // the selected design files, in order
  MATERIAL_PROPERTIES base;  // the template of every material (its colour replaced)
  int x = 0, y = 0;          // where messages are placed
};
// How the action talks to the user and the host.
struct Colour_table_ui {
  // kind 1 Error, 2 Warning; the message's lines.
  std::function<void(int kind, const char* line1, const char* line2, int x, int y)> report;
  // 1 yes, 0 no, -1 cancelled.
  std::function<int(const char* title, const char* line1, const char* line2, int x, int y)> confirm;
  // The index of a loaded design file (0 the master file), -1 when none.
  std::function<int(const std::string& name)> find_design_file;
};
struct Colour_table_result {
  bool done = false;   // the host is to be told (reassign_material with the mask and words)
  int assigned = 0;    // level and colour pairs assigned
  std::array<uint8_t, COLOUR_MASK_BYTES> mask{};
  std::array<uint32_t, COLOUR_TABLE_ENTRIES> words{};
};
// The form's assign action: the table becomes a palette beside it and its materials are
// assigned to the selected levels and colours of every selected design file (colours the
// table does not reach are skipped, as they have no material). Loaded files are written
// when an assignment was made and freed in every case. The host is told (done) when the
// files of at least one design file were written, and the mask marks those files only.
Colour_table_result colour_table_assign(const Colour_table_request& request, const Colour_table_ui& ui);

// The action's message lines, kept as the users know them.
extern const char* const kColourTableNoTable;
extern const char* const kColourTableCannotOpen;
extern const char* const kColourTableNoAssignment;
extern const char* const kColourTableMustSpecify;
