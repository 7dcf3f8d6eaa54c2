// Assignment sets: which material each level and colour pair of a design file is drawn
// with, the palettes the materials come from, and the scene's rendering parameters; the
// assignment file ("QZ_AS--0") read and written.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "mater/mater.h"
#include "mater/mater_int.h"
#include "qzprintf/qzprintf.h"
#include "util/util.h"

using mater::copy_text;
using mater::replace_text;
using mater::Scanner;

// The image texts are null, so a plain struct assignment from this shares no pointer that
// free_param_texts would later free.
const RENDER_PARAMS default_runtime = {
    {0.0f, 0.0f, 0.0f},  // background
    0.01f,               // reflect threshold
    0.1f,                // transmit threshold
    1,                   // reflect bounces
    4,                   // transmit bounces
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    0,
};

namespace {

// Guards each use of level * 256 + colour as a table index. The largest index it lets through is
// 63 * 256 + 255 = 16383, and the cells below 256 stay unused because level 0 is refused.
bool in_range(int level, int colour) {
  return level >= 1 && level <= 63 && colour >= 0 && colour <= 255;
}

// The order must match image_keys in read_parameters, which uses the same index. The local array
// holds addresses of fields inside *p, so the returned pointer stays good after it is gone.
char** param_texts(RENDER_PARAMS* p, int i) {
  char** texts[] = {&p->top, &p->bottom, &p->right, &p->left, &p->front, &p->back};
  return texts[i];
}

// To be called once, straight after a struct assignment, when the texts are still shared with the
// source. On a block that already owns its texts it would lose the old ones.
void copy_param_texts(RENDER_PARAMS* p) {
  for (int i = 0; i < 6; i++) *param_texts(p, i) = copy_text(*param_texts(p, i));
}

// Leaves the pointers null, so the block can be freed again or refilled.
void free_param_texts(RENDER_PARAMS* p) {
  for (int i = 0; i < 6; i++) {
    std::free(*param_texts(p, i));
    *param_texts(p, i) = nullptr;
  }
}

PALETTE_REF* ref_at(ASSIGNMENTS* set, int i) {
  return static_cast<PALETTE_REF*>(set->palettes.items[i]);
}

// A referenced palette, else an orphan of that name, else a new orphan with default
// properties.
MATERIAL* material_for_name(ASSIGNMENTS* set, const char* name, bool* created) {
  // Referenced palettes come before orphans, so an orphan is used only while no palette has the
  // name. The result is never null, and the set's orphans palette holds whatever is created here.
  if (MATERIAL* m = assign_find_material(set, name)) return m;
  if (MATERIAL* m = palette_search(&set->orphans, name)) return m;
  MATERIAL* m = new_material(name);
  palette_add_material(&set->orphans, m);
  *created = true;
  return m;
}

void add_reference(ASSIGNMENTS* set, PALETTE* palette) {
  // One reference for each palette, compared by pointer, so holders rises once per set however
  // often the palette is added.
  for (int i = 0; i < set->palettes.count; i++)
    if (ref_at(set, i)->palette == palette) return;
  PALETTE_REF* ref = static_cast<PALETTE_REF*>(check_malloc("palette ref", sizeof(PALETTE_REF)));
  ref->name = copy_text(palette->name);
  ref->palette = palette;
  palette->holders++;
  list_add(&set->palettes, ref);
}

}  // namespace

ASSIGNMENTS* new_assignments(const char* name) {
  ASSIGNMENTS* set = static_cast<ASSIGNMENTS*>(check_malloc("assignments", sizeof(ASSIGNMENTS)));
  set->name = copy_text(name ? name : "");
  // A separate copy from name, because open_assignments may replace path alone when the file is
  // found elsewhere.
  set->path = copy_text(name ? name : "");
  set->parameters = default_runtime;
  init_list(&set->palettes);
  init_palette(&set->orphans, "orphans");
  size_t bytes = sizeof(MATERIAL*) * ASSIGN_TABLE_SIZE;
  set->table = static_cast<MATERIAL**>(check_malloc("assignment table", bytes));
  // A null cell means that the pair has no material.
  std::memset(set->table, 0, bytes);
  set->changed = 0;
  return set;
}

// The materials in the table are not freed through it: the cells only point at materials held by
// the palettes, the orphans or a caller. Each reference gets one palette_remove, matching the one
// holders++ in add_reference.
void assign_remove(ASSIGNMENTS* set) {
  if (!set) return;
  free_param_texts(&set->parameters);
  palette_remove_contents(&set->orphans);
  for (int i = 0; i < set->palettes.count; i++) {
    PALETTE_REF* ref = ref_at(set, i);
    palette_remove(ref->palette);
    std::free(ref->name);
    std::free(ref);
  }
  list_free(&set->palettes);
  std::free(set->table);
  std::free(set->name);
  std::free(set->path);
  std::free(set);
}

void assign_add_palette(ASSIGNMENTS* set, PALETTE* palette) {
  if (!set || !palette) return;
  add_reference(set, palette);
  set->changed = 1;
}

MATERIAL* assign_find_material(ASSIGNMENTS* set, const char* name) {
  if (!set || !name) return nullptr;
  // Searched from the last palette to the first, so when two palettes hold the same name the one
  // added later wins.
  for (int i = set->palettes.count - 1; i >= 0; i--)
    if (MATERIAL* m = palette_search(ref_at(set, i)->palette, name)) return m;
  return nullptr;
}

PALETTE* assign_find_palette(ASSIGNMENTS* set, const char* name) {
  if (!set || !name) return nullptr;
  for (int i = 0; i < set->palettes.count; i++) {
    PALETTE* p = ref_at(set, i)->palette;
    if (p && p->name && std::strcmp(p->name, name) == 0) return p;
  }
  return nullptr;
}

// An unknown name is not an error: it gets an orphan with default properties, so the pair and its
// name survive a save. A pair out of range is ignored and leaves changed alone.
void assign_add_assignment(ASSIGNMENTS* set, int level, int colour, const char* material_name) {
  if (!set || !material_name || !in_range(level, colour)) return;
  bool created = false;
  set->table[level * 256 + colour] = material_for_name(set, material_name, &created);
  set->changed = 1;
}

// Stores the pointer as given and takes no ownership, so the material must outlive its use in the
// table. A null material clears the pair, as assign_delete_assignment does.
void assign_add_material(ASSIGNMENTS* set, int level, int colour, MATERIAL* material) {
  if (!set || !in_range(level, colour)) return;
  set->table[level * 256 + colour] = material;
  set->changed = 1;
}

void assign_delete_assignment(ASSIGNMENTS* set, int level, int colour) {
  if (!set || !in_range(level, colour)) return;
  set->table[level * 256 + colour] = nullptr;
  set->changed = 1;
}

// Null stands both for a pair without a material and for one out of range.
MATERIAL* assign_get_assignment(ASSIGNMENTS* set, int level, int colour) {
  if (!set || !in_range(level, colour)) return nullptr;
  return set->table[level * 256 + colour];
}

// The caller gets a block with its own texts, independent of the set, and releases it with
// render_params_free.
RENDER_PARAMS* assign_extract_param(ASSIGNMENTS* set) {
  RENDER_PARAMS* p = static_cast<RENDER_PARAMS*>(check_malloc("render params", sizeof(RENDER_PARAMS)));
  *p = set->parameters;
  copy_param_texts(p);
  return p;
}

void assign_set_param(ASSIGNMENTS* set, const RENDER_PARAMS* parameters) {
  // The new texts are copied before the old ones are freed, so passing the set's own parameters
  // works too.
  RENDER_PARAMS copy = *parameters;
  copy_param_texts(&copy);
  free_param_texts(&set->parameters);
  set->parameters = copy;
  set->changed = 1;
}

void render_params_free(RENDER_PARAMS* parameters) {
  if (!parameters) return;
  free_param_texts(parameters);
  std::free(parameters);
}

// ---- Reading --------------------------------------------------------------------------

namespace {

// Uses up one word; anything but "on", the end of the file included, counts as off.
bool on_word(Scanner& s) {
  std::string w;
  return s.word(w) && w == "on";
}

void read_int(Scanner& s, int* out) {
  long v;
  // A missing or too large number leaves the earlier value, here the default, in place.
  if (s.integer(v) && v >= INT32_MIN && v <= INT32_MAX) *out = static_cast<int>(v);
}

// A parameter block; a word that is no key ends it as "end" does.
void read_parameters(Scanner& s, RENDER_PARAMS& p) {
  // The old texts go first, since the assignment below overwrites their pointers. A second block
  // in a file therefore starts again from the defaults and does not add to the first.
  free_param_texts(&p);
  p = default_runtime;
  static const char* const image_keys[6] = {"top", "bottom", "right", "left", "front", "back"};
  std::string key;
  while (s.word(key)) {
    if (key == "environment") {
      if (on_word(s)) p.flags |= RENDER_ENVIRONMENT;
      else p.flags &= ~RENDER_ENVIRONMENT;
    } else if (key == "override_background") {
      if (on_word(s)) p.flags |= RENDER_OVERRIDE_BACKGROUND;
      else p.flags &= ~RENDER_OVERRIDE_BACKGROUND;
    } else if (key == "background") {
      // Read into a temporary so that a bad component leaves the whole background unchanged
      // instead of half replaced.
      float v[3];
      if (s.number(v[0]) && s.number(v[1]) && s.number(v[2]))
        std::memcpy(p.background, v, sizeof v);
    } else if (key == "transmit_thresh") {
      s.number(p.transmit_thresh);
    } else if (key == "reflect_thresh") {
      s.number(p.reflect_thresh);
    } else if (key == "transmit_bounce") {
      read_int(s, &p.transmit_bounce);
    } else if (key == "reflect_bounce") {
      read_int(s, &p.reflect_bounce);
    } else {
      int i = 0;
      while (i < 6 && key != image_keys[i]) i++;
      // The word is already used up. After an unknown key, its value is what read_assignments sees
      // next as a top-level word.
      if (i == 6) return;  // "end" or any other word
      std::string w;
      if (!s.word(w)) return;
      // "NULL" is what write_set puts for an absent image, so it turns back into a null pointer
      // here.
      replace_text(param_texts(&p, i), w == "NULL" ? nullptr : resolve_pattern_path(w.c_str()));
    }
  }
}

// A leading decimal integer, held to the int range; false when the text has none.
bool leading_int(const char*& p, int* out) {
  while (*p == ' ' || *p == '\t') p++;
  // Looks ahead without moving p, so a text with no number leaves the caller's position alone.
  const char* q = p;
  if (*q == '+' || *q == '-') q++;
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  // Moves p past the digits, so the next call finds the second number: "12 200" gives 12, then 200
  // from " 200". A value beyond int is clamped, not wrapped, and so still fails in_range.
  long v = std::strtol(p, const_cast<char**>(&p), 10);
  *out = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int>(v);
  return true;
}

// An assignment block, line by line; false when the file ends inside it.
bool read_assign_block(Scanner& s, ASSIGNMENTS* set) {
  MATERIAL* current = nullptr;
  std::string line;
  while (s.rest_of_line(line)) {
    if (line == "end") return true;
    // The material named last stays current across these lines.
    if (line == "assign" || line.empty()) continue;
    // The name test comes first, so a line that starts with a digit is read as a pair only if it
    // is not accepted as a name.
    if (mater::is_assign_name_line(line.c_str())) {
      bool created = false;
      current = material_for_name(set, line.c_str(), &created);
    } else if (std::isdigit(static_cast<unsigned char>(line[0]))) {
      const char* p = line.c_str();
      int level, colour;
      if (!leading_int(p, &level) || !leading_int(p, &colour)) continue;
      if (!in_range(level, colour)) {
        qz_printf(2, "assign %s %d %d: level or color out of range\n", line.c_str(), level,
                  colour);
        continue;
      }
      // Pairs before the first name find current null and so clear their cell. A later line for
      // the same pair replaces an earlier one.
      set->table[level * 256 + colour] = current;
    }
  }
  return false;
}

// Tries the name as given, then its last component alone. When the second succeeds, path follows
// it, so that write_assignments saves to the file that was read; name keeps the original.
FILE* open_assignments(ASSIGNMENTS* set, const char* file_name) {
  if (FILE* f = mater_fopen(file_name, "r")) return f;
  const char* base = get_basename(file_name);
  if (!base || !*base) return nullptr;
  FILE* f = mater_fopen(base, "r");
  if (f) replace_text(&set->path, base);
  return f;
}

}  // namespace

ASSIGNMENTS* read_assignments(const char* file_name) {
  if (!file_name) return nullptr;
  ASSIGNMENTS* set = new_assignments(file_name);
  FILE* f = open_assignments(set, file_name);
  if (!f) {
    assign_remove(set);
    return nullptr;
  }
  Scanner s(f);
  std::string w;
  bool ok = true;
  if (!s.word(w) || w != "QZ_AS--0") {
    qz_printf(2, "bad assign magic\n");
    ok = false;
  }
  // A syntax error discards the whole set, but a file that ends after a bare "palette" or inside
  // an assign block only stops the loop: ok stays true and what was read is kept.
  while (ok && s.word(w)) {
    if (w == "rendering_parameters") {
      read_parameters(s, set->parameters);
    } else if (w == "palette") {
      if (!s.word(w)) break;
      std::string resolved = resolve_palette_path(w.c_str());
      // A palette that cannot be loaded is skipped, and names found nowhere else then become
      // orphans in the assign block.
      if (PALETTE* p = load_palette(resolved.c_str())) add_reference(set, p);
    } else if (w == "assign") {
      if (!read_assign_block(s, set)) break;
    } else {
      qz_printf(2, "syntax error %s\n", w.c_str());
      ok = false;
    }
  }
  mater_fclose(f);
  if (!ok) {
    assign_remove(set);
    return nullptr;
  }
  set->changed = 0;
  return set;
}

// ---- Writing --------------------------------------------------------------------------

namespace {

const char* text_or_null(const char* t) { return t ? t : "NULL"; }

void write_set(FILE* f, ASSIGNMENTS* set) {
  const RENDER_PARAMS& p = set->parameters;
  std::fputs("QZ_AS--0\n\n", f);
  std::fputs("rendering_parameters\n", f);
  std::fprintf(f, " environment %s\n", (p.flags & RENDER_ENVIRONMENT) ? "on" : "off");
  std::fprintf(f, " override_background %s\n",
               (p.flags & RENDER_OVERRIDE_BACKGROUND) ? "on" : "off");
  // %g keeps six significant digits, so 0.12345678 is stored as 0.123457.
  std::fprintf(f, " background %g %g %g\n", p.background[0], p.background[1], p.background[2]);
  std::fprintf(f, " transmit_thresh %g\n", p.transmit_thresh);
  std::fprintf(f, " reflect_thresh %g\n", p.reflect_thresh);
  std::fprintf(f, " transmit_bounce %d\n", p.transmit_bounce);
  std::fprintf(f, " reflect_bounce %d\n", p.reflect_bounce);
  std::fprintf(f, " front %s\n", text_or_null(p.front));
  std::fprintf(f, " back %s\n", text_or_null(p.back));
  std::fprintf(f, " left %s\n", text_or_null(p.left));
  std::fprintf(f, " right %s\n", text_or_null(p.right));
  std::fprintf(f, " top %s\n", text_or_null(p.top));
  std::fprintf(f, " bottom %s\n", text_or_null(p.bottom));
  std::fputs("end\n\n", f);

  // Palettes must precede the assign block: reading resolves each name as it meets it, and one met
  // before its palette would become an orphan.
  for (int i = 0; i < set->palettes.count; i++) {
    PALETTE_REF* ref = ref_at(set, i);
    std::fprintf(f, "palette %s\n", ref->palette ? ref->palette->name : ref->name);
  }
  std::fputs("\n", f);

  // Pairs grouped under their material's name, names in the order of first use.
  std::vector<std::string> names;
  std::vector<std::vector<int>> pairs;
  std::unordered_map<std::string, size_t> group;
  for (int i = 0; i < ASSIGN_TABLE_SIZE; i++) {
    MATERIAL* m = set->table[i];
    if (!m) continue;
    // Grouped by name, not by pointer, as the file can record only names. With cells 257 and 300
    // on "red" and 258 on "blue", red gets the pairs 1 1 and 1 44, then blue gets 1 2.
    auto [it, added] = group.try_emplace(m->name, names.size());
    if (added) {
      names.push_back(m->name);
      pairs.emplace_back();
    }
    pairs[it->second].push_back(i);
  }
  std::fputs("assign\n", f);
  for (size_t g = 0; g < names.size(); g++) {
    std::fprintf(f, "%s\n", names[g].c_str());
    for (int i : pairs[g]) std::fprintf(f, "%2d %d\n", i / 256, i % 256);
  }
  std::fputs("end\n", f);
}

}  // namespace

// Returns 1 when there is nothing to save, a null set included, and 0 on failure. Every name is
// checked before the file is opened, because mode "w" empties it: a refused set leaves the old
// file intact.
int write_assignments(ASSIGNMENTS* set) {
  if (!set || !set->changed) return 1;
  const RENDER_PARAMS& p = set->parameters;
  for (const char* image : {p.front, p.back, p.left, p.right, p.top, p.bottom})
    if (!mater::name_fits_word(image, set->path)) return 0;
  for (int i = 0; i < set->palettes.count; i++) {
    const PALETTE_REF* ref = ref_at(set, i);
    if (!mater::name_fits_word(ref->palette ? ref->palette->name : ref->name, set->path)) return 0;
  }
  for (int i = 0; i < ASSIGN_TABLE_SIZE; i++) {
    const MATERIAL* m = set->table[i];
    if (!m) continue;
    if (!mater::name_fits_line(m->name, set->path)) return 0;
    // read_assign_block must recognise the line as a name; otherwise the pairs below it would go
    // to the material named before.
    if (!mater::is_assign_name_line(m->name)) {
      qz_printf(1, "Could not write %s: the material name \"%s\" would not read back as a name\n",
                set->path, m->name);
      return 0;
    }
  }
  FILE* f = mater_fopen(set->path, "w");
  if (!f) {
    qz_printf(1, "Could not write %s\n", set->path);
    return 0;
  }
  {
    // Lives for the whole of write_set, as the decimal separator of %g follows the locale and 0.01
    // could otherwise come out as 0,01.
    mater::CNumeric c_numbers;
    write_set(f, set);
  }
  // Buffered output may fail only when it is flushed at closing, so this result counts as well. On
  // failure changed stays set and a later call tries again.
  if (mater_fclose(f) != 0) {
    qz_printf(1, "Could not write %s\n", set->path);
    return 0;
  }
  set->changed = 0;
  return 1;
}
