// Design-file contexts: finding, sniffing and opening the master and its reference files,
// reference attachments, level masks, the design range, reference and shared-cell
// transforms, clip planes, the default view and the small accessors programs call.
// The element passes that fill a context live in rdpwrf_pass.cpp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <cctype>
#include <climits>
#include <cmath>
#include <string>
#include <vector>


#include "mater/mater.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

// Opens a master drawing and the reference drawings attached to it, and keeps them as a chain of
// contexts with the master at the head. Each pass over the elements comes through attach, which
// finds or opens a reference by its logical name and gives it a transform. The first pass gathers
// ranges per level, the second loads geometry, and streams are closed between them while the
// contexts stay. The chain, the reference table, the master's directory and the logical-name marks
// are shared state, and pwrf_reset frees or clears them before another master is opened.
PWRF_FILE* pwrf_master;
int pwrf_have_master;
// Counts references only, not the master. It does not go down when a context is detached, so a
// number is not handed out twice before a reset.
int pwrf_reference_count;
// Indexed by ref_number: slot 0 is the master, references start at 1.
PWRF_FILE* pwrf_references[256];
// Directory part of the master's name with its trailing separator, so a file name can be appended
// directly. Empty when the name had no directory.
char pwrf_path[260];
int32_t pwrfX0, pwrfY0, pwrfZ0;
int16_t pwrf_converting_dxf, pwrf_converting_dwg;
int32_t pwrf_single;
// While negative, opening the master also reads its view file.
int32_t pwrf_view_pref = -1;
int32_t pwrf_mesh;
int32_t pwrf_have_qzxcmds;

namespace {

constexpr int PATH_LEN = 260;
constexpr int MAX_FILES = 256;  // the master and 255 reference files

bool tables_installed;
bool max_refs_message = true;  // printed once, then cleared
// Marks, by ref_number, the references already met in the current pass.
unsigned char logical_used[MAX_FILES];
std::string master_real_path;  // the master as found, for the self-attachment test
std::vector<PWRF_FILE*> detached;  // contexts dropped from the chain, freed at reset

bool exists(const char* path) {
  return path[0] && plat_path_exists(plat_existing_path(path));
}

// Joins up to three parts. When the result and its terminator would not fit, it returns false and
// leaves the buffer as it was, so a path is never cut short: a length of 260 takes at most 259
// characters.
bool put(char* buffer, int length, const char* a, const char* b = "", const char* c = "") {
  size_t need = std::strlen(a) + std::strlen(b) + std::strlen(c);
  if (length <= 0 || need >= (size_t)length) return false;
  std::snprintf(buffer, (size_t)length, "%s%s%s", a, b, c);
  return true;
}

// Both separators count, even mixed: "a/b\c.dgn" gives "c.dgn". A path that ends in a separator
// gives an empty string.
const char* base_name(const char* path) {
  const char* s = std::strrchr(path, '/');
  const char* b = s ? s + 1 : path;
  const char* t = std::strrchr(b, '\\');
  return t ? t + 1 : b;
}

void copy_name(char* dst, size_t size, const char* src) {
  std::snprintf(dst, size, "%s", src);
}

// True when the name ends in the extension, in any letter case (PLAN.DXF is a DXF
// drawing): the reader is chosen by it.
bool has_extension(const char* s, const char* ext) {
  size_t n = std::strlen(s), m = std::strlen(ext);
  if (n < m) return false;
  for (size_t i = 0; i < m; i++)
    if (std::tolower((unsigned char)s[n - m + i]) != std::tolower((unsigned char)ext[i]))
      return false;
  return true;
}

void skip_line(FILE* f) {
  int c;
  while ((c = std::fgetc(f)) != EOF && c != '\n') {
  }
}

// A text drawing starts with the group 0 "SECTION", after any comments (group 999 and
// the line of its text) that the program that wrote it put first.
bool starts_as_dxf(FILE* f) {
  int group = -1;
  for (;;) {
    // The scan stops right behind the number, so after a comment code the first skip_line only
    // finishes that line and the second one eats the text.
    if (std::fscanf(f, " %d", &group) != 1) return false;
    if (group != DXF_COMMENT) break;
    skip_line(f);  // the rest of the code line
    skip_line(f);  // the comment
  }
  char word[64] = "";
  return group == 0 && std::fscanf(f, " %63s", word) == 1 && std::strcmp(word, "SECTION") == 0;
}

std::string real_path_of(const char* path) {
  return plat_real_path(plat_existing_path(path));
}

void free_clips(PWRF_FILE* f) {
  while (PWRF_CLIP* c = f->clip_planes) {
    f->clip_planes = c->next;
    std::free(c);
  }
}

void free_context(PWRF_FILE* f) {
  // The reader goes before the stream it was attached to is closed.
  pwrf_reader_free(f);
  if (f->file) std::fclose(f->file);
  free_clips(f);
  std::free(f->xform);
  afile_release_views(f);
  pwrf_qzxcmd_clr(f);
  pwrf_qzxcmd_lvlxform_free(f);
  pwrf_free_lights(&f->lights);
  pwrf_free_lights(&f->new_lights);
  PHOTO_MATCH* photo = &f->photo_match;  // the record is the context's; its lists are owned
  delete_photo_match(&photo);
  std::free(f);
}

}  // namespace

// One transform applied to points in place, each point by its code.
static void apply_xform(const PWRF_XFORM* x, pwrf_point* points, const char* codes,
                        int count) {
  // Codes: 'o' and 'p' are points and take the whole transform, 's' is only scaled, 'u' is only
  // rotated, and other codes leave the entry alone. Without codes everything is a point. With
  // offset 4, scale 2, an identity matrix and origin 100, x = 10 becomes (10 - 4) * 2 + 100 = 112.
  for (int i = 0; i < count; i++) {
    char c = codes ? codes[i] : 'p';
    bool point = c == 'o' || c == 'p';
    if (!point && c != 's' && c != 'u') continue;
    double v[3] = {points[i][0], points[i][1], points[i][2]};
    if (point)
      for (int k = 0; k < 3; k++) v[k] -= x->offset[k];
    if (point || c == 's')
      for (int k = 0; k < 3; k++) v[k] *= x->scale;
    if (point || c == 'u') {
      const real* m = x->matrix;
      // The product needs its own array, because every row reads all three old components.
      double r[3];
      for (int k = 0; k < 3; k++) r[k] = m[3 * k] * v[0] + m[3 * k + 1] * v[1] + m[3 * k + 2] * v[2];
      for (int k = 0; k < 3; k++) v[k] = r[k];
    }
    if (point)
      for (int k = 0; k < 3; k++) v[k] += x->origin[k];
    for (int k = 0; k < 3; k++) points[i][k] = (real)v[k];
  }
}

void pwrf_xform_geometry(PWRF_FILE* f, pwrf_point* points, const char* codes, int count,
                         int level) {
  if (!points || count <= 0) return;
  // The order matters, as these transforms do not commute: the shared cell's placement first, then
  // the file's own attachment transform, then the level transforms. A null context still gets the
  // shared-cell step.
  if (shared_cell_xform) apply_xform(shared_cell_xform, points, codes, count);
  if (!f) return;
  if (f->xform) apply_xform(f->xform, points, codes, count);
  if (f->lvlxforms) pwrf_qzxcmd_lvlxform(f->ref_number, level, count, points, codes);
}

// ---- Finding and opening files ----

char* pwrf_search_for_name(const char* name, char* buffer, int length) {
  // Tries the name as given, its base name alone, the base name in the master's directory,
  // resolve_ref_path, and last each directory of MS_RFDIR. The first existing path stays in the
  // buffer, which is also the return value.
  if (!name || !buffer || length <= 0) return nullptr;
  if (put(buffer, length, name) && exists(buffer)) return buffer;
  const char* base = base_name(name);
  if (*base) {
    if (put(buffer, length, base) && exists(buffer)) return buffer;
    name = base;
  }
  // From here on name is the bare file name, unless the path ended in a separator. One that cannot
  // fit the buffer by itself cannot fit behind a directory either.
  buffer[0] = '\0';
  if ((long)std::strlen(name) >= length) return nullptr;
  if (put(buffer, length, pwrf_path, name) && exists(buffer)) return buffer;
  const char* resolved = resolve_ref_path(name);
  if (resolved && put(buffer, length, resolved) && exists(buffer)) return buffer;
  if (const char* dirs = plat_getenv("MS_RFDIR")) {
    std::string list = dirs;
    size_t start = 0;
    // Running up to and including size() is harmless: for "a;b" the second entry ends at 3, start
    // becomes 4 and the loop stops.
    while (start <= list.size()) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string dir = list.substr(start, end - start);
      start = end + 1;
      if (dir.empty()) continue;  // an empty entry names no directory
      const char* sep = (dir.back() == '/' || dir.back() == '\\') ? "" : "/";
      if (put(buffer, length, dir.c_str(), sep, name) && exists(buffer)) return buffer;
    }
  }
  // A failed search leaves an empty string, not the last candidate tried.
  buffer[0] = '\0';
  return nullptr;
}

// Builds a context that is not yet on the chain. The extension of the path found picks the reader;
// a name ending in neither .dwg nor .dxf is taken as a design file and must pass the check of its
// first word.
PWRF_FILE* pwrf_open_single(PWRF_FILE** out, const char* name) {
  if (out) *out = nullptr;
  // Stays 1 for a direct caller; pwrf_open sets it back to 0.
  pwrf_single = 1;
  if (!tables_installed) {
    tables_installed = true;
    pwrf_graphic_init();
  }
  if (!name) return nullptr;
  char path[PATH_LEN];
  if (!pwrf_search_for_name(name, path, sizeof path)) return nullptr;
  auto* f = (PWRF_FILE*)std::calloc(1, sizeof(PWRF_FILE));
  if (!f) return nullptr;
  copy_name(f->file_name, sizeof f->file_name, base_name(path));
  if (has_extension(path, ".dwg")) {
    // A .dwg context keeps a null stream, since dwg_open is given the path instead.
    if (!dwg_open(path)) {
      std::free(f);
      return nullptr;
    }
    pwrf_converting_dwg = 1;
  } else if (has_extension(path, ".dxf")) {
    f->file = pwrf_fopen(path, "r");
    if (!f->file) {
      std::free(f);
      return nullptr;
    }
    if (!starts_as_dxf(f->file)) {
      qz_printf(2, "file <%s> is not dxf file format\n", path);
      std::fclose(f->file);
      std::free(f);
      return nullptr;
    }
    // The check has consumed the start of the file, which the reader needs again.
    std::rewind(f->file);
    dxf_polyline_init();
    pwrf_converting_dxf = 1;
  } else {
    f->file = pwrf_fopen(path, "rb");
    if (!f->file) {
      std::free(f);
      return nullptr;
    }
    unsigned char b[2];
    // The first word is little-endian. Its high byte must be 9 and both bits of 0xC0 must be set:
    // bytes C8 09 give 0x09C8 and pass, 08 09 fail. A file shorter than two bytes yields 0 and is
    // refused.
    unsigned w = std::fread(b, 1, 2, f->file) == 2 ? (unsigned)(b[0] | (b[1] << 8)) : 0;
    if ((w >> 8) != 9 || (w & 0xC0) != 0xC0) {
      qz_printf(2, "file <%s> is not 3D design file format\n", path);
      std::fclose(f->file);
      std::free(f);
      return nullptr;
    }
    std::rewind(f->file);
  }
  f->next = nullptr;
  // Not numbered until pwrf_open puts the context on the chain.
  f->ref_number = -1;
  // All 64 levels start switched on in each of the eight masks.
  for (int i = 0; i < 8; i++) f->aux_levels_lo[i] = f->aux_levels_hi[i] = 0xFFFFFFFFu;
  pwrf_reset_range(f);
  // A design file brings its working units in its header; a drawing has none of its own.
  const bool drawing = has_extension(path, ".dwg") || has_extension(path, ".dxf");
  f->sub_per_master = drawing ? DRAWING_SUB_PER_MASTER : 1;
  f->uor_per_sub = drawing ? DRAWING_UOR_PER_SUB : 1;
  if (out) *out = f;
  return f;
}

// The first successful call makes the master and later ones make references. A reference that
// fails to open is not reported here, whereas a master is.
PWRF_FILE* pwrf_open(PWRF_FILE** out, const char* name) {
  if (out) *out = nullptr;
  // Checked before anything is opened: with 255 references the next number would be 256, one past
  // the table.
  if (pwrf_have_master && pwrf_reference_count + 1 >= MAX_FILES) {
    if (max_refs_message) {
      max_refs_message = false;
      qz_printf(2, "Maximum number of reference files exceeded\n");
    }
    return nullptr;
  }
  PWRF_FILE* f = pwrf_open_single(nullptr, name);
  pwrf_single = 0;
  if (!f) {
    if (!pwrf_have_master) qz_printf(2, "failed to open <%s> for read\n", name ? name : "");
    return nullptr;
  }
  if (pwrf_have_master) {
    f->ref_number = ++pwrf_reference_count;
    pwrf_references[f->ref_number] = f;
    // Inserted right behind the master, which therefore stays the head. After references 1, 2 and
    // 3 the chain reads master, 3, 2, 1.
    f->next = pwrf_master->next;
    pwrf_master->next = f;
  } else {
    f->ref_number = 0;
    copy_name(pwrf_path, sizeof pwrf_path, name);
    // Cuts behind the last separator of either kind: "plans/site.dgn" leaves "plans/". The name as
    // passed in is used, not the path where the search found the file.
    char* cut = pwrf_path;
    for (char* p = pwrf_path; *p; p++)
      if (*p == '/' || *p == '\\') cut = p + 1;
    *cut = '\0';
    char found[PATH_LEN];
    master_real_path = pwrf_search_for_name(name, found, sizeof found) ? real_path_of(found) : "";
    if (pwrf_view_pref < 0) {
      // The view file's block of the master holds neither the stream nor the units.
      FILE* keep = f->file;
      const int32_t keep_sub = f->sub_per_master, keep_uor = f->uor_per_sub;
      afile_read(f, name);
      f->file = keep;
      f->sub_per_master = keep_sub;
      f->uor_per_sub = keep_uor;
      if ((f->views && f->views->plist) || f->qzxcmds) pwrf_have_qzxcmds = 1;
      // Set after afile_read, and with the full name, because pwrf_open_single stored only the
      // base name. pwrf_afile_write later uses file_name as the name to write under.
      copy_name(f->file_name, sizeof f->file_name, name);
      copy_name(f->logical_name, sizeof f->logical_name, base_name(name));
    }
    if (!f->colors_loaded) colors_init(f);
    pwrf_master = f;
    pwrf_have_master++;
    pwrf_reference_count = 0;
    for (auto& r : pwrf_references) r = nullptr;
    pwrf_references[0] = f;
  }
  if (out) *out = f;
  return f;
}

// Has to run before each pass over the attachments; otherwise the marks of the previous pass would
// make every reference look like a duplicate.
void pwrf_clear_logical_used() { std::memset(logical_used, 0, sizeof logical_used); }

// Returns 1 only for a logical name already used in this pass. A return of 0 has two meanings:
// with *out set, the known context was reopened for reading; with *out null, the caller has to
// open the file itself.
int pwrf_search(PWRF_FILE** out, const char* path, const char* logical_name) {
  *out = nullptr;
  char found[PATH_LEN];
  if (!pwrf_search_for_name(path, found, sizeof found)) found[0] = '\0';
  if (!pwrf_have_master || !pwrf_master) return 0;
  PWRF_FILE* prev = pwrf_master;
  // Starts behind the master, so a reference whose logical name equals the master's does not match
  // it.
  PWRF_FILE* f = pwrf_master->next;
  while (f && std::strcmp(f->logical_name, logical_name) != 0) {
    prev = f;
    f = f->next;
  }
  if (!f) return 0;
  int n = f->ref_number;
  if (n > 0 && n < MAX_FILES && logical_used[n]) {
    qz_printf(2, "Error, duplicate logical name on reference file (%s)\n", logical_name);
    return 1;
  }
  if (n > 0 && n < MAX_FILES) logical_used[n] = 1;
  // Opened afresh so that the coming pass reads from the start of the file.
  if (f->file) std::fclose(f->file);
  if (f->reader) f->reader->stream.attach(nullptr);  // the next FILE may reuse the address
  f->file = found[0] ? pwrf_fopen(found, "rb") : nullptr;
  if (!f->file) {
    // dropped from the chain so that the caller opens the file anew
    prev->next = f->next;
    f->next = nullptr;
    // Not freed yet, because pwrf_references still points to it. Being off the chain, it would be
    // missed by the walk in pwrf_reset, hence this list.
    detached.push_back(f);
    return 0;
  }
  *out = f;
  return 0;
}

void pwrf_set_logical_name(PWRF_FILE* f, const char* name) {
  if (f && name) copy_name(f->logical_name, sizeof f->logical_name, name);
}

// Closes only the stream. The context keeps its ranges, levels and number for the next pass, where
// pwrf_search opens the file again.
void pwrf_close_ref(PWRF_FILE* f) {
  if (f && f->file) {
    std::fclose(f->file);
    f->file = nullptr;
    if (f->reader) f->reader->stream.attach(nullptr);
  }
}

// Brings the ranges up to date and writes the view file. It frees nothing; that is left to
// pwrf_reset.
void pwrf_close(PWRF_FILE* master) {
  if (!master) return;
  // Where the current range is stale, only the level table is kept. With the whole-range flag left
  // on and all levels shown, pwrf_get_range would return early and never set the current flag
  // tested below.
  for (PWRF_FILE* f = master; f; f = f->next)
    if (!(f->range_flags & PWRF_RANGE_CURRENT)) f->range_flags &= PWRF_RANGE_LEVELS;
  real lo[3], hi[3];
  // Called for its side effect of storing the range in the master; lo and hi are not used.
  pwrf_get_range(master, lo, hi);
  if (!(master->range_flags & PWRF_RANGE_CURRENT))
    qz_printf(2, "pwrf_close current range not valid\n");
  pwrf_afile_write(master);
}

void pwrf_setkxaname(const char* name) { afile_kxaname(name); }

void pwrf_afile_write(PWRF_FILE* f) {
  if (f) afile_write(f, f->file_name);
}

// ---- Reference attachments ----

namespace {

constexpr int ATTACH_WORDS = DGN_W_RF_LOGICAL;  // through the logical name's length

// Characters are packed two to a word, low byte first: 0x6241 holds 'A' and then 'b'.
char attach_char(const PWRF_ELEMENT* el, int first_word, int i) {
  uint16_t w = el->w[first_word + i / 2];
  return (char)(i % 2 ? w >> 8 : w & 0xFF);
}

// Path and logical name of an attachment. False when its words are not all there or the
// path would not fit.
bool attachment_names(const PWRF_ELEMENT* el, char path[PATH_LEN], char logical[32]) {
  int len = el->w[DGN_W_RF_SPEC_LEN];
  if (len > 66) len = 66;
  // Lengths count characters, so an odd one needs the extra half word: 5 characters take 3 words.
  if (!pwrf_el_has(el, DGN_W_RF_SPEC, (len + 1) / 2)) return false;
  std::string file_spec;
  for (int i = 0; i < len; i++) {
    char c = attach_char(el, DGN_W_RF_SPEC, i);
    if (c == '\0' || c == ';') break;
    // Traced on "DUA0:[REF]PLAN.DGN;3": the colon and the bracket each discard what was gathered
    // so far, the semicolon ends the scan, and "plan.dgn" remains.
    if (c == ':' || c == ']') {
      file_spec.clear();  // device and directory parts are dropped
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    file_spec += c;
  }
  if (std::strlen(pwrf_path) + file_spec.size() >= (size_t)PATH_LEN) return false;
  std::snprintf(path, PATH_LEN, "%s%s", pwrf_path, file_spec.c_str());
  int llen = el->w[DGN_W_RF_LOGICAL_LEN];
  // Leaves room for the terminator in the 32 characters.
  if (llen > 31) llen = 31;
  if (llen > 0 && pwrf_el_has(el, DGN_W_RF_LOGICAL, (llen + 1) / 2)) {
    int i = 0;
    for (; i < llen; i++) logical[i] = attach_char(el, DGN_W_RF_LOGICAL, i);
    logical[i] = '\0';
  } else {
    // An attachment without a logical name goes by its file name, cut to 31 characters.
    copy_name(logical, 32, file_spec.c_str());
  }
  return true;
}

void pwrf_rfile_xform(const PWRF_ELEMENT* el, PWRF_FILE* f) {
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  real offset[3], morigin[3], matrix[9];
  for (int k = 0; k < 3; k++) {
    // Both origins are moved by the same global origin. The subtraction is done in 64 bits, since
    // the difference of two 32-bit values can overflow 32.
    offset[k] = (real)((int64_t)pwrf_get_i32(&el->w[DGN_W_RF_REF_ORIGIN + 2 * k]) - origin[k]);
    morigin[k] = (real)((int64_t)pwrf_get_i32(&el->w[DGN_W_RF_MASTER_ORIGIN + 2 * k]) - origin[k]);
  }
  for (int i = 0; i < 9; i++) matrix[i] = pwrf_graphic_get_vfloat(&el->w[DGN_W_RF_MATRIX + 4 * i]);
  pwrf_def_xform(f, offset, morigin, matrix, pwrf_graphic_get_vfloat(&el->w[DGN_W_RF_SCALE]));
}

// Steps shared by both passes: the context of a displayed attachment, with its transform.
PWRF_FILE* attach(PWRF_ELEMENT* el, int view, bool set_levels) {
  // A null return means the attachment is to be skipped: too short, not displayed, unreadable, a
  // duplicate, the master itself, or not openable.
  if (!pwrf_el_has(el, 0, ATTACH_WORDS)) {
    qz_printf(2, "reference attachment too short, skipped\n");
    return nullptr;
  }
  if (!(el->w[DGN_W_RF_DISPLAY] & 2)) return nullptr;
  char path[PATH_LEN], logical[32];
  if (!attachment_names(el, path, logical)) {
    qz_printf(2, "reference attachment unreadable, skipped\n");
    return nullptr;
  }
  PWRF_FILE* f = nullptr;
  if (pwrf_search(&f, path, logical)) return nullptr;
  if (!f) {
    char found[PATH_LEN];
    // Real paths are compared, so the master is recognised under a different spelling too, and it
    // is not loaded as its own reference.
    if (pwrf_search_for_name(path, found, sizeof found) && !master_real_path.empty() &&
        real_path_of(found) == master_real_path) {
      qz_printf(2, "reference file <%s> is the master file, skipped\n", path);
      return nullptr;
    }
    if (!pwrf_open(&f, path)) return nullptr;
    pwrf_set_logical_name(f, logical);
    // a second attachment of this logical name in the same pass is then a duplicate
    if (f->ref_number > 0 && f->ref_number < MAX_FILES) logical_used[f->ref_number] = 1;
    if (set_levels) {
      // Each view has four words of level mask, low word first: view 2 starts at word 8 of the
      // block. A view outside 0 to 7 uses the first mask.
      int v = view >= 0 && view < 8 ? view : 0;
      const uint16_t* m = &el->w[DGN_W_RF_LEVELS + 4 * v];
      uint32_t lo = (uint32_t)m[0] | ((uint32_t)m[1] << 16);
      uint32_t hi = (uint32_t)m[2] | ((uint32_t)m[3] << 16);
      pwrf_set_levels(f, lo, hi);
    }
  }
  // Done for reused contexts as well, so the transform follows the element at hand.
  pwrf_rfile_xform(el, f);
  return f;
}

}  // namespace

// First pass. The level mask of the view is set here when the context is created, and the second
// pass finds the same context with that mask in place.
void pwrf_rfile_accum_range(PWRF_ELEMENT* el, int view) {
  if (PWRF_FILE* f = attach(el, view, true)) {
    pwrf_rpass1(f);
    pwrf_close_ref(f);
  }
}

void pwrf_rfile_load(PWRF_ELEMENT* el, PWRF_FILE*) {
  PWRF_FILE* f = attach(el, 0, false);
  if (!f) return;
  char path[PATH_LEN], logical[32], found[PATH_LEN];
  // The result needs no test, as attach has just decoded the same words successfully.
  attachment_names(el, path, logical);
  if (!pwrf_search_for_name(path, found, sizeof found)) found[0] = '\0';
  tag_init(found, f, el->w);
  pwrf_load_geometry(f);
  pwrf_close_ref(f);
  tag_clear();
}

void pwrf_rfile_init() { pwrf_graphic_convert[PWRF_REFERENCE] = pwrf_rfile_load; }

// ---- Levels and range ----

void pwrf_set_aux_levels(PWRF_FILE* f, uint32_t lo, uint32_t hi, int set) {
  if (!f) return;
  // An invalid set number falls back to set 0, the one pwrf_get_range reads.
  if (set < 0 || set > 7) set = 0;
  f->aux_levels_lo[set] = lo;
  f->aux_levels_hi[set] = hi;
  // The stored range was computed with the old mask; the level table itself remains valid.
  f->range_flags &= ~PWRF_RANGE_CURRENT;
}

void pwrf_set_levels(PWRF_FILE* f, uint32_t lo, uint32_t hi) { pwrf_set_aux_levels(f, lo, hi, 0); }

void pwrf_get_aux_levels(PWRF_FILE* f, uint32_t* lo, uint32_t* hi, int set) {
  if (!f) return;
  if (set < 0 || set > 7) set = 0;
  if (lo) *lo = f->aux_levels_lo[set];
  if (hi) *hi = f->aux_levels_hi[set];
}

void pwrf_get_levels(PWRF_FILE* f, uint32_t* lo, uint32_t* hi) { pwrf_get_aux_levels(f, lo, hi, 0); }

// An empty range, with min above max, changes nothing here, so callers can pass one in without a
// test.
static void widen(real min[3], real max[3], const real lo[3], const real hi[3]) {
  for (int k = 0; k < 3; k++) {
    if (lo[k] < min[k]) min[k] = lo[k];
    if (hi[k] > max[k]) max[k] = hi[k];
  }
}

// Answers from the stored range if it is current, then from the whole range if all levels are on,
// and otherwise rebuilds both from the level table. When nothing is known the result is the
// inverted range 1e12 to -1e12.
void pwrf_get_range(PWRF_FILE* f, real min[3], real max[3]) {
  for (int k = 0; k < 3; k++) {
    min[k] = (real)1e12;
    max[k] = (real)-1e12;
  }
  if (!f) return;
  if (f->range_flags == 0) {
    if (f == pwrf_master) qz_printf(2, "pwrf_get_range invalid before pass1\n");
    return;
  }
  if (f->range_flags & PWRF_RANGE_CURRENT) {
    std::memcpy(min, f->cur_min, sizeof f->cur_min);
    std::memcpy(max, f->cur_max, sizeof f->cur_max);
    return;
  }
  if ((f->range_flags & PWRF_RANGE_WHOLE) && f->aux_levels_lo[0] == 0xFFFFFFFFu &&
      f->aux_levels_hi[0] == 0xFFFFFFFFu) {
    std::memcpy(min, f->all_min, sizeof f->all_min);
    std::memcpy(max, f->all_max, sizeof f->all_max);
    return;
  }
  if (!(f->range_flags & PWRF_RANGE_LEVELS)) {
    qz_printf(2, "pwrf_get_range table not valid\n");
    return;
  }
  real amin[3], amax[3];
  for (int k = 0; k < 3; k++) {
    amin[k] = (real)1e12;
    amax[k] = (real)-1e12;
  }
  // The a-prefixed bounds take every level that has content, min and max only those switched on.
  // Level 40, counted from 0, is bit 8 of the high mask.
  for (int i = 0; i < 64; i++) {
    if (f->level_min[i][0] > f->level_max[i][0]) continue;
    widen(amin, amax, f->level_min[i], f->level_max[i]);
    uint32_t mask = i < 32 ? f->aux_levels_lo[0] : f->aux_levels_hi[0];
    if (mask & (1u << (i % 32))) widen(min, max, f->level_min[i], f->level_max[i]);
  }
  // Only the master folds in the others. References have numbers above 0, so the recursion goes
  // one step deep.
  if (f == pwrf_master || f->ref_number == 0) {
    for (PWRF_FILE* r = f->next; r; r = r->next) {
      real rmin[3], rmax[3];
      pwrf_get_range(r, rmin, rmax);
      widen(min, max, rmin, rmax);
      widen(amin, amax, rmin, rmax);
    }
  }
  std::memcpy(f->cur_min, min, sizeof f->cur_min);
  std::memcpy(f->cur_max, max, sizeof f->cur_max);
  std::memcpy(f->all_min, amin, sizeof f->all_min);
  std::memcpy(f->all_max, amax, sizeof f->all_max);
  f->range_flags |= PWRF_RANGE_CURRENT | PWRF_RANGE_LEVELS | PWRF_RANGE_WHOLE;
}

// ---- Small accessors ----

void pwrf_get_name_and_next(PWRF_FILE* f, char** name, int* ref_number, PWRF_FILE** next) {
  if (!f) return;
  // The name points into the context, so it lives no longer than the context does.
  if (name) *name = f->ref_number == 0 ? f->file_name : f->logical_name;
  if (ref_number) *ref_number = f->ref_number;
  if (next) *next = f->next;
}

char* pwrf_get_fname(PWRF_FILE* f, char* buffer, int length) {
  return f ? pwrf_search_for_name(f->file_name, buffer, length) : nullptr;
}

// The values are handed out in the order the view file keeps them.
static const int time_loc_order[6] = {5, 4, 0, 1, 2, 3};

void pwrf_get_time_loc(PWRF_FILE* f, int32_t values[6]) {
  if (!f || !values) return;
  // values[0] comes from slot 5, values[1] from slot 4, and the rest from slots 0 to 3. The setter
  // uses the same table the other way round, so a get followed by a set changes nothing.
  for (int i = 0; i < 6; i++) values[i] = f->time_loc[time_loc_order[i]];
}

void pwrf_set_time_loc(PWRF_FILE* f, const int32_t values[6]) {
  if (!f || !values) return;
  for (int i = 0; i < 6; i++) f->time_loc[time_loc_order[i]] = values[i];
}

// Replaces the whole list; null points or normals simply clear it. Planes are pushed at the head,
// so the list runs from the last plane to the first.
void pwrf_set_clip(PWRF_FILE* f, int count, const pwrf_point* points, const pwrf_point* normals) {
  if (!f) return;
  free_clips(f);
  if (!points || !normals) return;
  for (int i = 0; i < count; i++) {
    auto* c = (PWRF_CLIP*)std::calloc(1, sizeof(PWRF_CLIP));
    if (!c) return;
    for (int k = 0; k < 3; k++) {
      c->point[k] = points[i][k];
      c->normal[k] = normals[i][k];
    }
    c->next = f->clip_planes;
    f->clip_planes = c;
  }
}

void pwrf_def_xform(PWRF_FILE* f, const real offset[3], const real origin[3],
                    const real matrix[9], real scale) {
  if (!f) return;
  // The block is allocated once and overwritten by later calls, then released with the context.
  if (!f->xform) {
    f->xform = (PWRF_XFORM*)std::calloc(1, sizeof(PWRF_XFORM));
    if (!f->xform) return;
  }
  std::memcpy(f->xform->offset, offset, sizeof f->xform->offset);
  std::memcpy(f->xform->origin, origin, sizeof f->xform->origin);
  std::memcpy(f->xform->matrix, matrix, sizeof f->xform->matrix);
  f->xform->scale = scale;
}

// Hands out the record inside the context, not a copy, so the caller must not free it.
void pwrf_get_photo_match(PWRF_FILE* f, PHOTO_MATCH** out) {
  if (f && out) *out = &f->photo_match;
}

// ---- Views ----

void DefaultView(PWRF_FILE* f, PWRF_VIEW* view, const char* name) {
  if (!f || !view) return;
  PWRF_VIEW* next = view->next;  // a view on a list stays on it
  std::memset(view, 0, sizeof *view);
  view->next = next;
  // The view has been cleared by now, so name must not point into view->name.
  copy_name(view->name, sizeof view->name, name ? name : "$dummy");
  real min[3], max[3];
  pwrf_get_range(f, min, max);
  double target[3];
  for (int k = 0; k < 3; k++) target[k] = ((double)min[k] + max[k]) / 2;
  view->x_pixels = 640;
  view->y_pixels = 480;
  view->ep_to_screen_dis = 1920;
  view->aspect = 1;
  view->brightness = 1;
  double d = 0;
  // Takes the first axis whose extent is not 0, trying x, y, z. The factor 1920 / 640 is 3: an
  // extent of 200 in x puts the eye 600 above the centre, looking straight down.
  for (int k = 0; k < 3 && d == 0; k++) d = ((double)max[k] - min[k]) * 1920 / 640;
  double eye[3] = {target[0], target[1], target[2] + d};
  double up[3] = {0, 1, 0};
  double v[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
  double bx[3], by[3];
  pwrf_view_base_axes(v, up, bx, by);
  for (int k = 0; k < 3; k++) {
    view->target_point[k] = (real)target[k];
    view->eye_point[k] = (real)eye[k];
    view->up_vector[k] = (real)up[k];
    view->base_point[k] = (real)eye[k];
    view->base_x_vector[k] = (real)bx[k];
    view->base_y_vector[k] = (real)by[k];
  }
}

void pwrf_locate_view(PWRF_FILE* f, const char* name, PWRF_VIEW** out) {
  if (!out) return;
  *out = nullptr;
  if (f) pwrf_view_search(f->views, name, out);
}

void pwrf_first_view(PWRF_FILE* f, PWRF_VIEW** out) {
  if (out) *out = f ? f->views : nullptr;
}

void pwrf_delete_view(PWRF_FILE* f, PWRF_VIEW* view) {
  if (f) pwrf_view_delete(&f->views, view);
}

void pwrf_loc_create_view(PWRF_FILE* f, const char* name, PWRF_VIEW** out) {
  if (!out) return;
  *out = nullptr;
  if (f) pwrf_view_create(&f->views, name, out);
}

PWRF_VIEW* pwrf_view_copy(PWRF_FILE* f, PWRF_VIEW* view, const char* name) {
  if (!f || !view) return nullptr;
  pwrf_view_push_plist();  // the current parameter values come back at the pop
  real eye[3], target[3], up[3], tilt[3], base[3], bx[3], by[3], sun[3];
  int width = 0, height = 0, persp = 0, fixed = 0, frame = 0;
  real aspect = 0, distance = 0, ambient = 0, bright = 0, fog = 0;
  // Reading the view makes its parameter values current; writing stores them in the copy.
  pwrf_view_get_descr(view, eye, target, up, tilt, &width, &height, &aspect, &distance, &persp,
                      &fixed, base, bx, by, sun, &frame, &ambient, &bright, &fog);
  PWRF_VIEW* copy = nullptr;
  pwrf_loc_create_view(f, name, &copy);
  if (copy) {
    pwrf_view_set_descr(copy, eye, target, up, tilt, width, height, aspect, distance, persp,
                        fixed, base, bx, by, sun, frame, ambient, bright, fog);
    pwrf_view_set_vazerivudu(copy, &view->photo_match);
  }
  // Reached whether or not the copy could be created, so each push has its pop.
  pwrf_view_pop_plist();
  return copy;
}

static PWRF_VIEW* scout_of(PWRF_FILE* f) {
  PWRF_VIEW* v = nullptr;
  if (f) pwrf_view_search(f->views, "$scout", &v);
  return v;
}

// Reads the view named "$scout"; without one the outputs keep whatever the caller put in them.
void pwrf_get_view(PWRF_FILE* f, real eye[3], real target[3], real up[3], real tilt[3],
                   int* width, int* height, real* distance, int* perspective) {
  if (PWRF_VIEW* v = scout_of(f))
    pwrf_view_get_descr(v, eye, target, up, tilt, width, height, nullptr, distance,
                        perspective, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr);
}

PWRF_LIGHT* rdpwrf_get_lights() {
  return pwrf_master ? copy_light_list(pwrf_master, scout_of(pwrf_master)) : nullptr;
}

void pwrf_set_light(PWRF_FILE* f, real x, real y, real z) {
  if (PWRF_VIEW* v = scout_of(f)) pwrf_view_set_sun(v, x, y, z);
}

// ---- Starting again ----

void pwrf_reset() {
  PWRF_FILE* f = pwrf_master;
  while (f) {
    // Read before the context that holds it is freed.
    PWRF_FILE* next = f->next;
    free_context(f);
    f = next;
  }
  // These were unlinked from the chain, so no context is freed twice.
  for (PWRF_FILE* d : detached) free_context(d);
  detached.clear();
  pwrf_master = nullptr;
  pwrf_have_master = 0;
  pwrf_reference_count = 0;
  for (auto& r : pwrf_references) r = nullptr;
  pwrf_path[0] = '\0';
  pwrfX0 = pwrfY0 = pwrfZ0 = 0;
  dwg_graphic_reset(true);
  pwrf_converting_dxf = pwrf_converting_dwg = 0;
  pwrf_single = 0;
  pwrf_view_pref = -1;
  pwrf_mesh = 0;
  pwrf_have_qzxcmds = 0;
  pwrf_view_reset();
  light_switch_enable();
  pwrf_lvlsym_active = 0;
  pwrf_nogamma = 0;
  pwrf_selected_view = 0;
  pwrf_master_lvlsym_mask = pwrf_ref_lvlsym_mask = 0;
  std::memset(pwrf_master_lvlsym, 0, sizeof pwrf_master_lvlsym);
  std::memset(pwrf_ref_lvlsym, 0, sizeof pwrf_ref_lvlsym);
  pwrf_have_link = 0;
  std::memset(pwrf_link_dat, 0, sizeof pwrf_link_dat);
  atch_mat[0] = '\0';
  // Makes the next open call pwrf_graphic_init again.
  tables_installed = false;
  max_refs_message = true;
  pwrf_clear_logical_used();
  master_real_path.clear();
  pwrf_shared_cells_reset();
  pwrf_pass_reset();
}

// Forgets the ranges of a context: no range valid, every level empty.
void pwrf_reset_range(PWRF_FILE* f) {
  f->range_flags = 0;
  for (int i = 0; i < 64; i++)
    for (int k = 0; k < 3; k++) {
      // With min above max the first point stored always widens the level, and pwrf_get_range can
      // recognise an empty level by that inversion.
      f->level_min[i][k] = (real)1e12;
      f->level_max[i][k] = (real)-1e12;
    }
}
