// Material palettes: the material and palette records, the palette file ("QZ_PL--0") read
// and written key by key, and the operations of the material editor on them. Palettes are
// found along the palette search list here; assignment sets and the loaded lists are in
// assign.cpp and loaded.cpp.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mater/mater.h"
#include "mater/mater_int.h"
#include "qzprintf/qzprintf.h"
#include "util/qzvals.h"
#include "util/util.h"

using mater::copy_text;
using mater::replace_text;

// Starting values for new_material, which copies the whole record. The texts are null here, so a
// copy shares no memory with it. finish_material also takes the two colours from it when a block
// gave none.
const MATERIAL_PROPERTIES default_material = {
    {0.5f, 0.5f, 0.5f},  // colour
    {1.0f, 1.0f, 1.0f},  // specular colour
    0.0f,                // transmit
    0.0f,                // reflect
    0.9f,                // finish
    1.0f,                // refract
    0.6f,                // diffuse
    0.4f,                // specular
    0.1f,                // ambient
    nullptr,             // pattern
    {0, 0},              // pattern size
    nullptr,             // bump map
    1.0f,                // bump map scale
    0.0f,                // pattern angle
    {1.0f, 1.0f},        // pattern scale
    {0.0f, 0.0f},        // pattern offset
    0.0f,                // pattern weight
    MAT_SCALE_RELATIVE,
    MAT_SHADOWS,
    -1,                  // reserved
    nullptr,             // comment
};

// When nonzero, finish_material sets the scale mode of each completely read pentone material back
// to relative, whatever its block said.
int mater_generating_pentone_file = 0;

// The file keeps the bump map scale in 1/255 units. Writing and reading use the same
// factor so that saving a palette again changes nothing.
static constexpr float BUMP_FILE_UNITS = 255.0f;

// ---- Records --------------------------------------------------------------------------

void init_palette(PALETTE* palette, const char* name) {
  // Name and path start as two separate copies. The name stays as it was asked for, while
  // open_palette replaces the path when the file turns up elsewhere, and write_palette writes to
  // the path.
  palette->name = copy_text(name ? name : "");
  palette->path = copy_text(name ? name : "");
  init_list(&palette->materials);
  palette->changed = 0;
  // The count starts at one for whoever asked for the palette, so a single palette_remove releases
  // a palette nobody else holds.
  palette->holders = 1;
}

// The palette is allocated on its own, so it must be given back through palette_remove, which
// frees the record as well as its contents.
PALETTE* new_palette(const char* name) {
  PALETTE* palette = static_cast<PALETTE*>(check_malloc("palette", sizeof(PALETTE)));
  init_palette(palette, name);
  return palette;
}

// Gives a record its own texts after a plain structure copy has left it sharing them with another.
// Call it on the copy, once: the old pointers are overwritten and not freed, since they still
// belong to the source.
static void copy_texts(MATERIAL_PROPERTIES* p) {
  p->pattern = copy_text(p->pattern);
  p->bump_map = copy_text(p->bump_map);
  p->comment = copy_text(p->comment);
}

// The material belongs to no palette until palette_add_material is called; before that the caller
// must release it with material_free.
MATERIAL* new_material(const char* name) {
  MATERIAL* m = static_cast<MATERIAL*>(check_malloc("material", sizeof(MATERIAL)));
  m->name = copy_text(name ? name : "");
  m->palette = nullptr;
  m->properties = default_material;
  copy_texts(&m->properties);
  return m;
}

// Clearing the pointers makes a second call harmless and lets the record be filled again.
void material_free_properties(MATERIAL_PROPERTIES* p) {
  std::free(p->pattern);
  std::free(p->bump_map);
  std::free(p->comment);
  p->pattern = p->bump_map = p->comment = nullptr;
}

// Does not take the material out of its palette's list. A caller freeing a listed material must
// remove the entry first, as delete_material does.
void material_free(MATERIAL* material) {
  if (!material) return;
  std::free(material->name);
  material_free_properties(&material->properties);
  std::free(material);
}

// Hands the material over to the palette: palette_remove_contents will free it. Equal names are
// not refused, but palette_search then finds only the one added first.
void palette_add_material(PALETTE* palette, MATERIAL* material) {
  material->palette = palette;
  list_add(&palette->materials, material);
}

// The match is exact, letter case included. The result still belongs to the palette and dies with
// it.
MATERIAL* palette_search(PALETTE* palette, const char* name) {
  if (!palette || !name) return nullptr;
  for (int i = 0; i < palette->materials.count; i++) {
    MATERIAL* m = static_cast<MATERIAL*>(palette->materials.items[i]);
    if (std::strcmp(m->name, name) == 0) return m;
  }
  return nullptr;
}

// Replaces the pattern and bump map names by the paths where the files were found. The flag is set
// only when the name changed: "maps/oak.rgb" found as "oak.rgb" is replaced and not searched for
// again, while a name that comes back as it was, found or not, is looked up at the next call too.
// Outside batch mode that lookup may put a question to the user.
void material_resolve_paths(MATERIAL* material) {
  MATERIAL_PROPERTIES& p = material->properties;
  if (p.pattern && !(p.flags & MAT_PATTERN_RESOLVED)) {
    const char* r = resolve_pattern_path(p.pattern);
    if (std::strcmp(r, p.pattern) != 0) {
      replace_text(&p.pattern, r);
      p.flags |= MAT_PATTERN_RESOLVED;
    }
  }
  // The bump map has its own flag and search variable, so one file may be settled while the other
  // is still looked for.
  if (p.bump_map && !(p.flags & MAT_BUMP_RESOLVED)) {
    const char* r = resolve_bump_path(p.bump_map);
    if (std::strcmp(r, p.bump_map) != 0) {
      replace_text(&p.bump_map, r);
      p.flags |= MAT_BUMP_RESOLVED;
    }
  }
}

// Resolves the paths in the material itself, not just in the result. The old contents of out are
// overwritten without being freed, and the caller owns the new texts, to be released with
// material_free_properties.
void material_extract_properties(MATERIAL* material, MATERIAL_PROPERTIES* out) {
  material_resolve_paths(material);
  *out = material->properties;
  // Without this the caller and the material would free the same three texts.
  copy_texts(out);
}

// Replaces everything, flags included, and accepts the material's own properties as the source.
// The palette's changed mark is left alone, and write_palette writes nothing while that is zero.
void material_set_properties(MATERIAL* material, const MATERIAL_PROPERTIES* properties) {
  // Copy before freeing: the new properties may share texts with the old ones.
  MATERIAL_PROPERTIES copy = *properties;
  copy_texts(&copy);
  material_free_properties(&material->properties);
  material->properties = copy;
}

PALETTE* material_return_palette(MATERIAL* material) {
  return material ? material->palette : nullptr;
}

// Gives the caller copies of the names in list order, with a null after the last. An empty palette
// still gives an allocated list, holding just that null. The caller frees each name and then the
// list.
void palette_get_material_list(PALETTE* palette, char*** names, int* count) {
  int n = palette->materials.count;
  char** list = static_cast<char**>(check_malloc("material list", sizeof(char*) * (n + 1)));
  for (int i = 0; i < n; i++)
    list[i] = copy_text(static_cast<MATERIAL*>(palette->materials.items[i])->name);
  list[n] = nullptr;
  *names = list;
  *count = n;
}

// Frees the contents whatever the holder count says, but keeps the record, because a palette may
// be embedded in something else, as the orphans of an assignment set are. init_palette makes the
// record usable again.
void palette_remove_contents(PALETTE* palette) {
  std::free(palette->name);
  std::free(palette->path);
  palette->name = palette->path = nullptr;
  for (int i = 0; i < palette->materials.count; i++)
    material_free(static_cast<MATERIAL*>(palette->materials.items[i]));
  list_free(&palette->materials);
}

// Gives up one hold; the last one frees the palette. With two holders the first call leaves one
// and returns, and the second reaches zero and frees. The materials go too, so pointers to them
// are valid only while a hold is kept.
void palette_remove(PALETTE* palette) {
  if (!palette || --palette->holders > 0) return;
  palette_remove_contents(palette);
  std::free(palette);
}

// Removes the first material of that name and returns what mater_write_cleanup reports, or 0 when
// there is no palette to work on.
int delete_material(const char* material_name, const char* palette_file) {
  PALETTE* palette = create_palette(palette_file);
  if (!palette) return 0;
  for (int i = 0; i < palette->materials.count; i++) {
    MATERIAL* m = static_cast<MATERIAL*>(palette->materials.items[i]);
    if (std::strcmp(m->name, material_name) == 0) {
      // The entry leaves the list before the material is freed, so the list never holds a dead
      // pointer. The break matters as well, since removal has changed the list being walked.
      list_remove_item(&palette->materials, i);
      material_free(m);
      break;
    }
  }
  // Set even when no name matched, so the palette counts as changed either way.
  palette->changed = 1;
  return mater_write_cleanup();
}

// ---- Reading --------------------------------------------------------------------------

namespace {

using mater::Scanner;

// Only "on" is true; every other word counts as off. At the end of the file it sets eof, which
// ends the loop in read_block and makes the block count as cut off.
bool palette_word(Scanner& s, bool* eof) {
  std::string w;
  if (!s.word(w)) {
    *eof = true;
    return false;
  }
  return w == "on";
}

void set_bit(int& flags, int bit, bool on) {
  if (on) flags |= bit;
  else flags &= ~bit;
}

// All or nothing: the values reach out only when all n were read, so "color 0.2 0.4" with no third
// number leaves the old colour whole. The buffer limits n to 3.
bool read_floats(Scanner& s, float* out, int n) {
  float v[3];
  for (int i = 0; i < n; i++)
    if (!s.number(v[i])) return false;
  for (int i = 0; i < n; i++) out[i] = v[i];
  return true;
}

// A file name word: NULL means none.
bool read_name(Scanner& s, char** slot) {
  std::string w;
  if (!s.word(w)) return false;
  // The name is a single word, so one containing a blank could not be read back; write_palette
  // checks for that before it writes. A file really called NULL cannot be named.
  replace_text(slot, w == "NULL" ? nullptr : w.c_str());
  return true;
}

// The key lines of one block up to "end". False when the file ends first.
bool read_block(Scanner& s, MATERIAL_PROPERTIES& p) {
  // Lets the two keys come in either order. A pattern alone gets weight 1, but after
  // "pattern_weight 0.3" a later pattern line keeps 0.3.
  bool weight_given = false;
  bool eof = false;
  std::string key;
  while (!eof && s.word(key)) {
    if (key == "end") return true;
    if (key == "comment") {
      std::string text;
      // A comment without proper quotes is dropped with the rest of its line, so its words are not
      // taken for keys.
      if (s.quoted(text)) replace_text(&p.comment, text.c_str());
      else s.skip_line();
    } else if (key == "color") {
      // The flag, set before the block is read, is cleared only by three good numbers. While it
      // stays set the writer leaves the colour line out.
      if (read_floats(s, p.color, 3)) p.flags &= ~MAT_NO_COLOR;
    } else if (key == "specular_color") {
      if (read_floats(s, p.specular_color, 3)) p.flags &= ~MAT_NO_SPECULAR;
    } else if (key == "ambient") {
      s.number(p.ambient);
    } else if (key == "diffuse") {
      s.number(p.diffuse);
    } else if (key == "reflect") {
      s.number(p.reflect);
    } else if (key == "transmit") {
      s.number(p.transmit);
    } else if (key == "refract") {
      s.number(p.refract);
    } else if (key == "specular") {
      s.number(p.specular);
    } else if (key == "finish") {
      s.number(p.finish);
    } else if (key == "pattern") {
      if (!read_name(s, &p.pattern)) break;
      if (p.pattern && !weight_given) p.pattern_weight = 1.0f;
    } else if (key == "pattern_size") {
      long w, h;
      // Where long has 64 bits a value can pass the int range, and the cast would then change it:
      // 4294967297 would become 1. Both numbers must fit, or the old size stays.
      if (s.integer(w) && s.integer(h) && w >= INT32_MIN && w <= INT32_MAX &&
          h >= INT32_MIN && h <= INT32_MAX) {
        p.pattern_size[0] = static_cast<int>(w);
        p.pattern_size[1] = static_cast<int>(h);
      }
    } else if (key == "bump_map") {
      if (!read_name(s, &p.bump_map)) break;
    } else if (key == "bump_map_scale") {
      float v;
      // 127.5 in the file becomes 0.5 in memory. The sign is left to finish_material, because
      // bump_map_invert may come before or after this line.
      if (s.number(v)) p.bump_map_scale = v / BUMP_FILE_UNITS;
    } else if (key == "bump_map_invert") {
      set_bit(p.flags, MAT_BUMP_INVERT, palette_word(s, &eof));
    } else if (key == "pattern_angle") {
      s.number(p.pattern_angle);
    } else if (key == "pattern_scale") {
      float v[2];
      if (s.number(v[0])) {
        // One number serves both directions, so "pattern_scale 2" gives 2 and 2. A zero becomes 1:
        // "0 3" gives 1 and 3.
        if (!s.number(v[1])) v[1] = v[0];
        for (int i = 0; i < 2; i++) p.pattern_scale[i] = v[i] == 0.0f ? 1.0f : v[i];
      }
    } else if (key == "pattern_offset") {
      read_floats(s, p.pattern_offset, 2);
    } else if (key == "pattern_flip") {
      set_bit(p.flags, MAT_PATTERN_FLIP, palette_word(s, &eof));
    } else if (key == "bgtrans") {
      set_bit(p.flags, MAT_BGTRANS, palette_word(s, &eof));
    } else if (key == "fresnel") {
      set_bit(p.flags, MAT_FRESNEL, palette_word(s, &eof));
    } else if (key == "pentone_pattern") {
      // "on" for either pentone key sets both flags, while "off" clears only its own. If one is
      // still set at the end of the block, finish_material sets the other again.
      if (palette_word(s, &eof)) p.flags |= MAT_PENTONE_COLOR | MAT_PENTONE_PATTERN;
      else p.flags &= ~MAT_PENTONE_PATTERN;
    } else if (key == "pentone_color") {
      if (palette_word(s, &eof)) p.flags |= MAT_PENTONE_COLOR | MAT_PENTONE_PATTERN;
      else p.flags &= ~MAT_PENTONE_COLOR;
    } else if (key == "pattern_weight") {
      if (s.number(p.pattern_weight)) weight_given = true;
    } else if (key == "pattern_scalemode") {
      std::string w;
      if (!s.word(w)) break;
      // Any word but these two counts as relative, so an unknown mode does not fail the file.
      if (w == "sub") p.pattern_scalemode = MAT_SCALE_SUB;
      else if (w == "master") p.pattern_scalemode = MAT_SCALE_MASTER;
      else p.pattern_scalemode = MAT_SCALE_RELATIVE;
      if (p.pattern_scalemode != MAT_SCALE_RELATIVE) p.flags |= MAT_FILE_FORM;
    } else if (key == "pattern_mapping") {
      std::string w;
      if (!s.word(w)) break;
      // Other mapping words are read and ignored; nothing here clears the flag again.
      if (w == "elevation_drape") p.flags |= MAT_ELEVATION_DRAPE;
    } else if (key == "shadows") {
      set_bit(p.flags, MAT_SHADOWS, palette_word(s, &eof));
    } else if (key == "radiosity") {
      set_bit(p.flags, MAT_RADIOSITY, palette_word(s, &eof));
    } else {
      // An unknown key costs only its own line. At the top level, by contrast, an unknown word
      // makes parse_palette give up the whole palette.
      s.skip_line();
    }
  }
  return false;
}

// The fix-ups at the end of a block; a block cut off by the end of the file gets only
// those that keep the material consistent.
void finish_material(MATERIAL_PROPERTIES& p, bool complete) {
  // The two flags mean something only together, so either one brings in the other.
  if (p.flags & (MAT_PENTONE_COLOR | MAT_PENTONE_PATTERN)) {
    p.flags |= MAT_PENTONE_COLOR | MAT_PENTONE_PATTERN;
    if (complete && mater_generating_pentone_file) p.pattern_scalemode = MAT_SCALE_RELATIVE;
  }
  // In memory an inverted bump map has its scale negated: 127.5 with invert on is read as 0.5 and
  // kept as -0.5. write_material negates it again. This must run exactly once per block, or the
  // sign flips back.
  if (p.flags & MAT_BUMP_INVERT) p.bump_map_scale = -p.bump_map_scale;
  if (p.flags & MAT_NO_COLOR)
    std::memcpy(p.color, default_material.color, sizeof p.color);
  // The flag stays set after the default is filled in, so a material read without this line is
  // also written without it.
  if (p.flags & MAT_NO_SPECULAR)
    std::memcpy(p.specular_color, default_material.specular_color, sizeof p.specular_color);
  // Without a pattern these settings are dropped, so a "pattern_weight 0.7" beside "pattern NULL"
  // ends as 0. A block cut off by the end of the file keeps what it had read.
  if (complete && !p.pattern) {
    p.flags &= ~(MAT_PATTERN_FLIP | MAT_BGTRANS);
    p.pattern_weight = 0.0f;
  }
}

bool parse_palette(FILE* file, PALETTE* palette) {
  Scanner s(file);
  std::string w;
  s.word(w);  // the magic word; any first word is accepted
  while (s.word(w)) {
    // A repeated magic word is passed over, so palettes joined end to end read as one.
    if (w == "QZ_PL--0") continue;
    if (w != "material") {
      qz_printf(2, "syntax error %s\n", w.c_str());
      // False makes read_palette discard the materials already read too, not only the rest of the
      // file.
      return false;
    }
    std::string name;
    // The name is the rest of the line and not one word, so it may contain blanks.
    s.rest_of_line(name);
    MATERIAL* m = new_material(name.c_str());
    // Both colours count as missing until read_block meets a good line for them.
    m->properties.flags |= MAT_FILE_FORM | MAT_NO_COLOR | MAT_NO_SPECULAR;
    bool complete = read_block(s, m->properties);
    // A block cut short is only reported; its material is still finished and kept, and the palette
    // is accepted.
    if (!complete)
      qz_printf(2, "Unexpected end of file while reading material %s.\n", m->name);
    finish_material(m->properties, complete);
    palette_add_material(palette, m);
  }
  return true;
}

// The file under the name, its base name, or "D/" and the base name for each directory D
// of the palette search list. Records where it was found as the palette's path.
FILE* open_palette(PALETTE* palette, const char* file_name) {
  // Found as given, so the path that init_palette set is already right.
  if (FILE* f = mater_fopen(file_name, "r")) return f;
  // Null when the name has no separator or colon. The second attempt is then skipped, as it would
  // only repeat the first, and the name itself serves as the leaf below.
  const char* base = get_basename(file_name);
  if (base && *base) {
    if (FILE* f = mater_fopen(base, "r")) {
      replace_text(&palette->path, base);
      return f;
    }
  }
  const char* list = opt_pal_search_path;
  if (!list) return nullptr;
  const char* leaf = base ? base : file_name;
  while (*list) {
    const char* end = std::strchr(list, ';');
    if (!end) end = list + std::strlen(list);
    std::string dir(list, end);
    // Steps over the semicolon but stays on the terminating zero, which ends the loop.
    list = *end ? end + 1 : end;
    // "pals" and "pals/" both give "pals/stones.pal". For "/" the directory becomes empty and the
    // slash added below restores the root.
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    std::string candidate = dir + "/" + leaf;
    // Too long a path is skipped, not cut: with "stones.pal" a directory of 248 characters makes
    // 259 and is tried, one of 249 is not.
    if (candidate.size() > 259) continue;
    if (FILE* f = mater_fopen(candidate.c_str(), "r")) {
      replace_text(&palette->path, candidate.c_str());
      return f;
    }
  }
  return nullptr;
}

}  // namespace

// Gives a palette with one hold, which the caller must release, or null when no file opens or its
// top level has a syntax error. It does not enter the palette in any list itself.
PALETTE* read_palette(const char* file_name) {
  if (!file_name) return nullptr;
  PALETTE* palette = new_palette(file_name);
  FILE* f = open_palette(palette, file_name);
  if (!f) {
    palette_remove(palette);
    return nullptr;
  }
  bool ok = parse_palette(f, palette);
  // Closed before the result is looked at, so the file is released on both ways out.
  mater_fclose(f);
  if (!ok) {
    palette_remove(palette);
    return nullptr;
  }
  return palette;
}

// ---- Writing --------------------------------------------------------------------------

namespace {

const char* on_off(int flags, int bit) { return (flags & bit) ? "on" : "off"; }

// Writes one block with the keys read_block knows; a key changed here must be changed there too.
// Quotes in the comment are replaced in the material itself, not just in the output.
void write_material(FILE* f, MATERIAL* m) {
  MATERIAL_PROPERTIES& p = m->properties;
  std::fprintf(f, "material %s\n", m->name);
  if (p.comment) {
    // A double quote would end the comment early when it is read back.
    for (char* c = p.comment; *c; c++)
      if (*c == '"') *c = '\'';
    std::fprintf(f, " comment \"%s\"\n", p.comment);
  }
  // Leaving the line out keeps "no colour given" true when the file is read again.
  if (!(p.flags & MAT_NO_COLOR))
    std::fprintf(f, " color %g %g %g\n", p.color[0], p.color[1], p.color[2]);
  if (!(p.flags & MAT_NO_SPECULAR))
    std::fprintf(f, " specular_color %g %g %g\n", p.specular_color[0], p.specular_color[1],
                 p.specular_color[2]);
  std::fprintf(f, " ambient %g\n", p.ambient);
  std::fprintf(f, " diffuse %g\n", p.diffuse);
  std::fprintf(f, " reflect %g\n", p.reflect);
  std::fprintf(f, " transmit %g\n", p.transmit);
  std::fprintf(f, " refract %g\n", p.refract);
  std::fprintf(f, " specular %g\n", p.specular);
  std::fprintf(f, " finish %g\n", p.finish);
  std::fprintf(f, " pattern %s\n", p.pattern ? p.pattern : "NULL");
  std::fprintf(f, " pattern_size %d %d\n", p.pattern_size[0], p.pattern_size[1]);
  std::fprintf(f, " bump_map %s\n", p.bump_map ? p.bump_map : "NULL");
  // Undoes the reading: -0.5 in memory gives -127.5, and with the invert flag set 127.5 is written
  // beside "bump_map_invert on".
  double scale = static_cast<double>(p.bump_map_scale) * BUMP_FILE_UNITS;
  if (p.flags & MAT_BUMP_INVERT) scale = -scale;
  std::fprintf(f, " bump_map_scale %g\n", scale);
  std::fprintf(f, " bump_map_invert %s\n", on_off(p.flags, MAT_BUMP_INVERT));
  std::fprintf(f, " pattern_angle %g\n", p.pattern_angle);
  std::fprintf(f, " pattern_scale %g %g\n", p.pattern_scale[0], p.pattern_scale[1]);
  std::fprintf(f, " pattern_offset %g %g\n", p.pattern_offset[0], p.pattern_offset[1]);
  std::fprintf(f, " pattern_flip %s\n", on_off(p.flags, MAT_PATTERN_FLIP));
  std::fprintf(f, " bgtrans %s\n", on_off(p.flags, MAT_BGTRANS));
  std::fprintf(f, " fresnel %s\n", on_off(p.flags, MAT_FRESNEL));
  std::fprintf(f, " pentone_pattern %s\n", on_off(p.flags, MAT_PENTONE_PATTERN));
  std::fprintf(f, " pentone_color %s\n", on_off(p.flags, MAT_PENTONE_COLOR));
  // Two decimals only, so a weight of 0.333 comes back as 0.33.
  std::fprintf(f, " pattern_weight %.2f\n", p.pattern_weight);
  if (p.pattern_scalemode == MAT_SCALE_SUB) std::fputs(" pattern_scalemode sub\n", f);
  else if (p.pattern_scalemode == MAT_SCALE_MASTER) std::fputs(" pattern_scalemode master\n", f);
  else std::fputs(" pattern_scalemode relative\n", f);
  // There is no word for the ordinary mapping; leaving the line out means the flag is not set.
  if (p.flags & MAT_ELEVATION_DRAPE) std::fputs(" pattern_mapping elevation_drape\n", f);
  std::fprintf(f, " shadows %s\n", on_off(p.flags, MAT_SHADOWS));
  std::fprintf(f, " radiosity %s\n", on_off(p.flags, MAT_RADIOSITY));
  std::fputs("end\n\n", f);
}

}  // namespace

// Returns 1 when the file was written or there was nothing to write, a null palette included, and
// 0 on failure.
int write_palette(PALETTE* palette) {
  if (!palette || !palette->changed) return 1;
  // Every name is checked before the file is opened, since opening with "w" empties it. One bad
  // name thus leaves the old file whole.
  for (int i = 0; i < palette->materials.count; i++) {
    const MATERIAL* m = static_cast<MATERIAL*>(palette->materials.items[i]);
    if (!mater::name_fits_line(m->name, palette->path) ||
        !mater::name_fits_word(m->properties.pattern, palette->path) ||
        !mater::name_fits_word(m->properties.bump_map, palette->path))
      return 0;
  }
  FILE* f = mater_fopen(palette->path, "w");
  if (!f) {
    qz_printf(1, "Could not write %s\n", palette->path);
    return 0;
  }
  {
    // The braces end the life of c_numbers as soon as the last number is printed, before the close
    // and any message.
    mater::CNumeric c_numbers;
    std::fputs("QZ_PL--0\n\n", f);
    for (int i = 0; i < palette->materials.count; i++)
      write_material(f, static_cast<MATERIAL*>(palette->materials.items[i]));
  }
  // Buffered output may reach the disk only now, so a full disk can show up here. The changed mark
  // then stays set and a later call tries again.
  if (mater_fclose(f) != 0) {
    qz_printf(1, "Could not write %s\n", palette->path);
    return 0;
  }
  palette->changed = 0;
  return 1;
}
