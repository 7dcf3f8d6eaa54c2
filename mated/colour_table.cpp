// Colour tables as palettes: the bytes of a ".tbl" file through the inverse of the table
// curve, the palette's name and materials, and the colours table form's assign action
// over the material files library.

#include "mated/colour_table.h"

#include <cstdio>
#include <cstring>

#include "mated/editor_files.h"
#include "platform/paths.h"

// Turns a colour table's byte triples into a palette of numbered materials and assigns those
// materials to level and colour pairs of design files. Table bytes pass through a lookup built
// once from the curve and become float components and packed words, which parse_colour_table
// collects for the assign action. That action reads the table, asks before overwriting a palette,
// stores one material per entry, then fills and writes the assignment set of each design file in
// turn. The material library holds the loaded files between these steps, so the returns after the
// first create_palette go through mater_cleanup.
const char* const kColourTableNoTable = "      No PWRF VLT selected.";
const char* const kColourTableCannotOpen = "      Cannot open vlt file.";
const char* const kColourTableNoAssignment = "          No assignment made.";
const char* const kColourTableMustSpecify = "  Must specify file, level and color.";

namespace {

// The curve the table bytes were written through; the inverse undoes it.
constexpr uint8_t kColourTableCurve[COLOUR_TABLE_ENTRIES] = {
    0,   11,  22,  32,  40,  45,  50,  54,  58,  61,  64,  66,  69,  71,  74,  76,  79,  81,  83,
    85,  87,  89,  90,  92,  93,  95,  97,  99,  101, 103, 104, 106, 107, 109, 110, 112, 113, 115,
    116, 117, 118, 120, 121, 122, 123, 124, 125, 126, 127, 129, 130, 131, 132, 133, 134, 135, 136,
    137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 150, 151, 152, 153, 154,
    155, 156, 157, 157, 158, 159, 160, 161, 162, 163, 164, 164, 165, 166, 167, 167, 168, 169, 170,
    170, 171, 172, 173, 173, 174, 175, 176, 176, 177, 177, 178, 179, 179, 180, 181, 181, 182, 182,
    183, 184, 184, 185, 186, 186, 187, 187, 188, 189, 189, 190, 191, 191, 192, 192, 193, 194, 194,
    195, 196, 196, 197, 197, 198, 198, 199, 199, 200, 200, 201, 201, 202, 203, 203, 204, 205, 205,
    206, 206, 207, 207, 208, 208, 209, 209, 210, 210, 211, 212, 212, 213, 214, 214, 215, 215, 216,
    216, 217, 217, 218, 218, 219, 219, 220, 220, 221, 221, 222, 222, 223, 223, 224, 224, 225, 225,
    226, 226, 227, 227, 228, 228, 229, 229, 230, 230, 231, 231, 232, 232, 232, 233, 233, 233, 234,
    234, 235, 235, 236, 236, 237, 237, 238, 238, 239, 239, 239, 240, 240, 240, 241, 241, 242, 242,
    243, 243, 244, 244, 245, 245, 246, 246, 246, 247, 247, 247, 248, 248, 249, 249, 249, 250, 250,
    250, 251, 251, 252, 253, 253, 254, 255, 255};
// 1/255 as the conversion writes it.
constexpr float kColourTableScale = 0.003921569f;
constexpr size_t kColourTableEntryBytes = 3;

// The curve is inverted on the first call and kept. Where it repeats a byte the later index wins:
// 150 stands at 70 and 71, so its inverse is 71.
const std::array<uint8_t, COLOUR_TABLE_ENTRIES>& colour_table_inverse_table() {
  static const std::array<uint8_t, COLOUR_TABLE_ENTRIES> inv = [] {
    std::array<uint8_t, COLOUR_TABLE_ENTRIES> t;
    // 255 marks a byte the curve never produces. The real 255 is stored for byte 255 alone, which
    // the gap filling below does not visit.
    t.fill(255);
    for (int i = 0; i < COLOUR_TABLE_ENTRIES; ++i) t[kColourTableCurve[i]] = uint8_t(i);
    t[0] = 0;
    // Going downwards lets a gap take the value of the next byte above it that the curve does
    // produce. The curve goes from 11 to 22, so bytes 21 down to 12 all become 2.
    for (int e = 254; e >= 1; --e)
      if (t[size_t(e)] == 255) t[size_t(e)] = t[size_t(e) + 1];
    return t;
  }();
  return inv;
}

// The material of colour i: the template with the entry's colour.
void colour_table_store(PALETTE* palette, const MATERIAL_PROPERTIES& base, int i, const float rgb[3]) {
  // Work on a copy, since the same template serves every entry of the table.
  MATERIAL_PROPERTIES p = base;
  std::memcpy(p.color, rgb, sizeof p.color);
  p.flags &= ~MAT_NO_COLOR;
  editor_store_material(palette, colour_table_material_name(i).c_str(), p, nullptr);
}

}  // namespace

int colour_table_inverse(int byte) { return colour_table_inverse_table()[size_t(byte & 0xFF)]; }

float colour_table_component(uint8_t byte) { return float(colour_table_inverse(byte)) * kColourTableScale; }

void parse_colour_table(const uint8_t* data, size_t size, Colour_table* table) {
  table->count = 0;
  // Seven bytes give two entries: at 6 the test 6 + 3 <= 7 fails and the odd byte is dropped.
  for (size_t at = 0; at + kColourTableEntryBytes <= size && table->count < COLOUR_TABLE_ENTRIES;
       at += kColourTableEntryBytes) {
    auto& c = table->rgb[size_t(table->count)];
    uint32_t word = 0;
    for (size_t k = 0; k < 3; ++k) {
      c[k] = colour_table_component(data[at + k]);
      // Packed red first, so red ends in bits 16 to 23, and cut to an integer, not rounded. Bytes
      // 11, 0, 255 invert to 1, 0, 255 and give 0x0100FF.
      word = (word << 8) | uint32_t(c[k] * 255);
    }
    table->words[size_t(table->count)] = word;
    ++table->count;
  }
}

bool read_colour_table(const std::string& path, Colour_table* table) {
  FILE* f = plat_fopen_regular(path.c_str());
  if (!f) return false;
  uint8_t bytes[COLOUR_TABLE_ENTRIES * kColourTableEntryBytes];
  const size_t got = std::fread(bytes, 1, sizeof bytes, f);
  // The error state has to be read before fclose ends the stream. A short file is no error; an
  // empty one gives a table of no entries.
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) return false;
  parse_colour_table(bytes, got, table);
  return true;
}

std::string colour_table_palette_name(const std::string& table_name) {
  std::string base = table_name;
  // The extension test looks at the fourth character from the end. In the other branch a size
  // above 9 keeps erase(10) within the string; a name of exactly 10 characters stays whole.
  if (base.size() >= 4 && base[base.size() - 4] == '.') base.erase(base.size() - 4);
  else if (base.size() > 9) base.erase(10);
  return base + ".pal";
}

std::string colour_table_material_name(int i) { return "PWRF_COLOR_" + std::to_string(i); }

Colour_table_result colour_table_assign(const Colour_table_request& q, const Colour_table_ui& ui) {
  Colour_table_result out;
  if (q.table_name.empty()) {
    ui.report(1, kColourTableNoTable, nullptr, q.x, q.y);
    return out;
  }
  Colour_table table;
  if (!read_colour_table(q.table_dir + q.table_name, &table)) {
    ui.report(1, kColourTableCannotOpen, nullptr, q.x, q.y);
    return out;
  }
  const std::string palette_name = colour_table_palette_name(q.table_name);
  const std::string palette_path = q.table_dir + palette_name;
  if (editor_file_exists(palette_path)) {
    const std::string line = " Palette file, " + palette_name + ", exists.";
    if (ui.confirm("Create Material File", line.c_str(), "   Overwrite existing definition?", q.x, q.y) != 1)
      return out;
  }
  PALETTE* palette = create_palette(palette_path.c_str());
  if (!palette) {
    mater_cleanup();
    return out;
  }
  for (int i = 0; i < table.count; ++i) colour_table_store(palette, q.base, i, table.rgb[size_t(i)].data());
  out.words = table.words;
  // Levels, colours and file indexes share the mask's bytes and differ by bit: level 5 and colour
  // 5 both mark byte 5.
  for (int level : q.levels)
    if (level >= 1 && level <= COLOUR_TABLE_LEVELS) out.mask[size_t(level)] |= COLOUR_MASK_LEVEL;
  for (int colour : q.colours)
    if (colour >= 0 && colour < COLOUR_TABLE_ENTRIES) out.mask[size_t(colour)] |= COLOUR_MASK_COLOUR;
  bool any = false, written = false;
  for (const std::string& name : q.design_files) {
    // Fetched anew for each design file, because mater_write_cleanup at the end of the previous
    // round frees the loaded files and with them the earlier palette pointer.
    PALETTE* p = create_palette(palette_path.c_str());
    const int index = ui.find_design_file ? ui.find_design_file(name) : -1;
    const std::string file = editor_assignment_file(q.design_dir, name);
    ASSIGNMENTS* set = create_assignments(file.c_str());
    if (!p || !set) continue;
    for (int colour : q.colours) {
      // Colours past the table's entries have no material: they keep what they had.
      if (colour < 0 || colour >= table.count) continue;
      MATERIAL* m = palette_search(p, colour_table_material_name(colour).c_str());
      if (!m) continue;
      if (!assign_find_palette(set, p->name)) assign_add_palette(set, p);
      for (int level : q.levels) {
        if (level < 1 || level > COLOUR_TABLE_LEVELS) continue;
        assign_add_material(set, level, colour, m);
        ++out.assigned;
      }
    }
    if (!q.colours.empty()) {
      any = true;
      // The host hears only of the design files whose files were written.
      if (!mater_write_cleanup()) continue;
      written = true;
      if (index >= 0 && index < COLOUR_MASK_BYTES) out.mask[size_t(index)] |= COLOUR_MASK_FILE;
    }
  }
  if (!any) {
    mater_cleanup();
    ui.report(2, kColourTableNoAssignment, kColourTableMustSpecify, q.x, q.y);
    return out;
  }
  mater_cleanup();
  out.done = written;
  return out;
}
