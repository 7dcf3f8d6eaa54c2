// Reading DGN elements: one variable-length element at a time into the fixed element
// buffer, with deleted elements skipped, shared cells expanded, attribute data collected
// and every element classified into a kind. Also the decoding of the element's words
// (coordinates, VAX floating values, orientations) and the common head of a placement.
// The passes over the stream live in rdpwrf_pass.cpp.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

[[gnu::tls_model("initial-exec")]] thread_local constinit int32_t pwrf_have_link = 0;
[[gnu::tls_model("initial-exec")]] thread_local constinit uint16_t pwrf_link_dat[4] = {};
[[gnu::tls_model("initial-exec")]] thread_local constinit char atch_mat[32] = {};

// ---- Decoding element words ----

// A VAX D-floating value has an 8-bit exponent biased by 128 with the point before a
// hidden 1, and 55 fraction bits; the IEEE double keeps the top 52 of them.
double pwrf_graphic_get_double(const uint16_t* w) {
  if (w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0) return 0.0;
  uint64_t sign = (uint64_t)(w[0] >> 15) & 1;
  uint64_t exponent = (uint64_t)((w[0] >> 7) & 0xFF) + 894;
  uint64_t fraction = ((uint64_t)(w[0] & 0x7F) << 48) | ((uint64_t)w[1] << 32) |
                      ((uint64_t)w[2] << 16) | (uint64_t)w[3];
  uint64_t bits = (sign << 63) | (exponent << 52) | (fraction >> 3);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

real pwrf_graphic_get_vfloat(const uint16_t* w) { return (real)pwrf_graphic_get_double(w); }

void pwrf_graphic_get_vertice(const uint16_t* w, real out[3]) {
  const int32_t origin[3] = {pwrfX0, pwrfY0, pwrfZ0};
  for (int i = 0; i < 3; i++) out[i] = (real)(pwrf_graphic_get_double(&w[4 * i]) - origin[i]);
}

void pwrf_graphic_get_quaternion(const uint16_t* w, real m[9]) {
  double q[4];
  for (int i = 0; i < 4; i++) q[i] = (double)pwrf_get_i32(&w[2 * i]) / 2147483647.0;
  double q00 = q[0] * q[0], q11 = q[1] * q[1], q22 = q[2] * q[2], q33 = q[3] * q[3];
  m[0] = (real)(q00 + q11 - q22 - q33);
  m[1] = (real)(2 * (q[0] * q[3] + q[1] * q[2]));
  m[2] = (real)(2 * (q[1] * q[3] - q[0] * q[2]));
  m[3] = (real)(2 * (q[1] * q[2] - q[0] * q[3]));
  m[4] = (real)(q00 - q11 + q22 - q33);
  m[5] = (real)(2 * (q[2] * q[3] + q[0] * q[1]));
  m[6] = (real)(2 * (q[1] * q[3] + q[0] * q[2]));
  m[7] = (real)(2 * (q[2] * q[3] - q[0] * q[1]));
  m[8] = (real)(q00 - q11 - q22 + q33);
}

// ---- Common head of a placement ----

void pwrf_place_head(const PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_PLACEHEAD* head) {
  head->level = pwrf_el_level(el);
  head->color = el->nwords > DGN_W_SYMBOLOGY ? el->w[DGN_W_SYMBOLOGY] >> 8 : 0;
  pwrf_map_color(f, head->color, &head->rgb, &head->rgb2);
  head->link = pwrf_have_link ? pwrf_link_dat : nullptr;
  head->ref = f ? f->ref_number : el->ref;
  head->symb = el->nwords > DGN_W_SYMBOLOGY ? el->w[DGN_W_SYMBOLOGY] : 0;
}

void pwrf_cplx_head(const PWRF_ELEMENT* el, PWRF_FILE* f, PWRF_CPLXHEAD* head) {
  PWRF_PLACEHEAD h;
  pwrf_place_head(el, f, &h);
  head->level = h.level;
  head->color = h.color;
  head->rgb = h.rgb;
  head->rgb2 = h.rgb2;
  head->closure = 0;
  head->link = h.link;
  head->ref = h.ref;
  head->symb = h.symb;
  std::memcpy(head->material, atch_mat, sizeof head->material);
  head->material[sizeof head->material - 1] = '\0';
}

// ---- Shared cells ----
// Definitions are remembered by name and file position; instances are queued and
// expanded when the file's elements run out, newest first, each under its own transform.
// Each file keeps its own lists, in its reader state.

namespace {

constexpr int SC_NAME_LEN = 16;
// Instances inside instances are followed this deep; a definition that places itself,
// directly or through others, stops here instead of expanding for ever.
constexpr int SC_MAX_DEPTH = 16;
constexpr int SC_WORDS = DGN_W_SC_NAME + 8;  // words through the name are kept
// Instances met inside other instances, per element stream: with several self-placing
// instances in one definition the depth limit alone would still allow billions.
constexpr long SC_MAX_NESTED = 100000;

}  // namespace

struct PWRF_SC_DEF {
  PWRF_SC_DEF* next;
  long position;
  uint16_t low_level;
  char name[SC_NAME_LEN + 1];
};

struct PWRF_SC_INST {
  PWRF_SC_INST* next;
  uint16_t level_base;
  uint16_t low_level;  // of its definition, once found
  uint16_t has_outer;
  PWRF_XFORM outer;
  uint16_t w[SC_WORDS];
  int depth;
};

namespace {

using ScDef = PWRF_SC_DEF;
using ScInst = PWRF_SC_INST;

// The transform of the instance being expanded and the global origin it set aside:
// what shared_cell_xform points at while an expansion runs (one at a time).
PWRF_XFORM sc_xform;
int32_t sc_saved_origin[3];

void sc_name(const uint16_t* w, char name[SC_NAME_LEN + 1]) {
  for (int i = 0; i < SC_NAME_LEN; i++) {
    uint16_t word = w[i / 2];
    name[i] = (char)(i % 2 ? word >> 8 : word & 0xFF);
  }
  name[SC_NAME_LEN] = '\0';
}

void sc_free_defs(PWRF_READER* rd) {
  rd->sc_nested = 0;
  while (ScDef* d = rd->sc_defs) {
    rd->sc_defs = d->next;
    std::free(d);
  }
}

void sc_free_queue(PWRF_READER* rd) {
  while (ScInst* i = rd->sc_queue) {
    rd->sc_queue = i->next;
    std::free(i);
  }
}

int sc_lowest_level(const uint16_t* mask) {
  // words 22 and 23 hold levels 1 to 32 (low half first), 24 and 25 levels 33 to 64
  uint32_t lo = (uint32_t)mask[0] | ((uint32_t)mask[1] << 16);
  uint32_t hi = (uint32_t)mask[2] | ((uint32_t)mask[3] << 16);
  for (int i = 0; i < 32; i++)
    if (lo & (1u << i)) return i + 1;
  for (int i = 0; i < 32; i++)
    if (hi & (1u << i)) return i + 33;
  return 0;
}

// The instance's transform, composed with the one it was placed under.
void sc_setup_xform(const ScInst* inst) {
  double m[9], len[3];
  for (int i = 0; i < 9; i++) m[i] = pwrf_graphic_get_double(&inst->w[DGN_W_SC_MATRIX + 4 * i]);
  for (int r = 0; r < 3; r++) {
    len[r] = vec3::length(&m[3 * r]);
    if (len[r] > 0)
      for (int c = 0; c < 3; c++) m[3 * r + c] /= len[r];
  }
  double scale = (len[0] + len[1] + len[2]) / 3.0;
  // The instance point is stored low word first, unlike other coordinates.
  double p[3];
  for (int i = 0; i < 3; i++) {
    const uint16_t* w = &inst->w[DGN_W_SC_ORIGIN + 2 * i];
    p[i] = (double)(int32_t)(((uint32_t)w[1] << 16) | w[0]);
  }
  PWRF_XFORM x{};
  if (!inst->has_outer) {
    const int32_t o[3] = {pwrfX0, pwrfY0, pwrfZ0};
    for (int i = 0; i < 3; i++) x.origin[i] = (real)(p[i] - o[i]);
    for (int i = 0; i < 9; i++) x.matrix[i] = (real)m[i];
    x.scale = (real)scale;
  } else {
    const PWRF_XFORM& o = inst->outer;
    double d[3];
    for (int i = 0; i < 3; i++) d[i] = p[i] - o.offset[i];
    for (int r = 0; r < 3; r++) {
      double v = 0;
      for (int c = 0; c < 3; c++) v += o.matrix[3 * r + c] * d[c];
      x.origin[r] = (real)(o.origin[r] + o.scale * v);
    }
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) {
        double v = 0;
        for (int k = 0; k < 3; k++) v += o.matrix[3 * r + k] * m[3 * k + c];
        x.matrix[3 * r + c] = (real)v;
      }
    x.scale = (real)(o.scale * scale);
  }
  // an expansion starts with no transform active (the previous one has ended)
  sc_saved_origin[0] = pwrfX0;
  sc_saved_origin[1] = pwrfY0;
  sc_saved_origin[2] = pwrfZ0;
  sc_xform = x;
  shared_cell_xform = &sc_xform;
  pwrfX0 = pwrfY0 = pwrfZ0 = 0;
}

void sc_end_expansion(PWRF_READER* rd) {
  std::free(rd->sc_expanding);
  rd->sc_expanding = nullptr;
  clear_shared_xform();
}

void sc_record_definition(PWRF_ELEMENT* el, PWRF_READER* rd) {
  if (!pwrf_el_has(el, 0, SC_WORDS)) {
    qz_printf(2, "shared cell definition too short, skipped\n");
    return;
  }
  long here = rd->stream.tell();
  long end = here + ((long)el->w[DGN_W_SC_LENGTH] - (long)pwrf_el_follow(el)) * 2 + 34;
  if (here < 0 || end <= here) return;
  rd->stream.seek(end);
  auto* d = (ScDef*)std::calloc(1, sizeof(ScDef));
  if (!d) return;
  d->position = here;
  d->low_level = (uint16_t)sc_lowest_level(&el->w[DGN_W_SC_LEVELS]);
  sc_name(&el->w[DGN_W_SC_NAME], d->name);
  d->next = rd->sc_defs;
  rd->sc_defs = d;
}

void sc_queue_instance(PWRF_ELEMENT* el, PWRF_READER* rd) {
  if (!pwrf_el_has(el, 0, SC_WORDS)) {
    qz_printf(2, "shared cell instance too short, skipped\n");
    return;
  }
  const ScInst* expanding = rd->sc_expanding;
  int depth = expanding ? expanding->depth + 1 : 0;
  if (depth > SC_MAX_DEPTH) {
    char name[SC_NAME_LEN + 1];
    sc_name(&el->w[DGN_W_SC_NAME], name);
    qz_printf(2, "shared cell <%s> nested too deeply, skipped\n", name);
    return;
  }
  if (depth > 0 && ++rd->sc_nested > SC_MAX_NESTED) {
    if (rd->sc_nested == SC_MAX_NESTED + 1)
      qz_printf(2, "too many nested shared cells, the rest skipped\n");
    return;
  }
  auto* inst = (ScInst*)std::calloc(1, sizeof(ScInst));
  if (!inst) return;
  std::memcpy(inst->w, el->w, sizeof inst->w);
  inst->depth = depth;
  if (shared_cell_xform) {
    inst->has_outer = 1;
    inst->outer = *shared_cell_xform;
  }
  if (expanding) {
    if (expanding->w[DGN_W_SC_FLAGS] & 2) inst->level_base = expanding->level_base;
    inst->w[DGN_W_SC_FLAGS] = (uint16_t)(inst->w[DGN_W_SC_FLAGS] + expanding->w[DGN_W_SC_FLAGS]);
  }
  inst->next = rd->sc_queue;
  rd->sc_queue = inst;
}

// Takes the next queued instance with a known definition and positions the file at its
// components. False when none is left.
bool sc_start_next(PWRF_READER* rd) {
  while (ScInst* inst = rd->sc_queue) {
    rd->sc_queue = inst->next;
    char name[SC_NAME_LEN + 1];
    sc_name(&inst->w[DGN_W_SC_NAME], name);
    const ScDef* d = rd->sc_defs;
    while (d && std::strcmp(d->name, name) != 0) d = d->next;
    if (!d || d->position < 0) {
      std::free(inst);
      continue;
    }
    rd->stream.seek(d->position);
    inst->next = nullptr;
    rd->sc_expanding = inst;
    sc_setup_xform(inst);
    inst->low_level = d->low_level;
    return true;
  }
  return false;
}

// Level and colour of a component, as the instance asks.
void sc_apply_instance(PWRF_ELEMENT* el, const ScInst* inst) {
  uint16_t flags = inst->w[DGN_W_SC_FLAGS];
  int inst_level = inst->w[DGN_W_HEADER] & 0x3F;
  int level = pwrf_el_level(el);
  if (flags & 1) {
    level = inst_level;
  } else if ((flags & 2) && level != 0) {
    level = level + (inst_level ? inst_level : 64) - inst->low_level;
    if (level < 1) level = 1;
    if (level > 63) level = 63;
  }
  el->w[DGN_W_HEADER] = (uint16_t)((el->w[DGN_W_HEADER] & ~0x3F) | level);
  if ((flags & 8) && el->nwords > DGN_W_SYMBOLOGY)
    el->w[DGN_W_SYMBOLOGY] =
        (uint16_t)((el->w[DGN_W_SYMBOLOGY] & 0x00FF) | (inst->w[DGN_W_SYMBOLOGY] & 0xFF00));
}

}  // namespace

PWRF_XFORM* shared_cell_xform;

void clear_shared_xform() {
  if (!shared_cell_xform) return;
  shared_cell_xform = nullptr;
  pwrfX0 = sc_saved_origin[0];
  pwrfY0 = sc_saved_origin[1];
  pwrfZ0 = sc_saved_origin[2];
}

void pwrf_shared_cells_forget(PWRF_FILE* f) {
  PWRF_READER* rd = f ? f->reader : nullptr;
  if (!rd) return;
  sc_free_defs(rd);
  sc_free_queue(rd);
  if (rd->sc_expanding) sc_end_expansion(rd);
}

void pwrf_shared_cells_reset() { clear_shared_xform(); }

// ---- Reader state of a file ----

PWRF_READER* pwrf_reader(PWRF_FILE* f) {
  if (!f) return nullptr;
  if (f->reader && f->reader->stream.file() == f->file) return f->reader;
  if (!f->reader) f->reader = new (std::nothrow) PWRF_READER{};
  // a file (re)opened under this context is read from its position on
  if (f->reader && !f->reader->stream.attach(f->file)) pwrf_reader_free(f);
  // every pass reads the whole file again: held in memory, it is read from the disk once
  if (f->reader) f->reader->stream.hold_whole(PWRF_HOLD_WHOLE_LIMIT);
  return f->reader;
}

void pwrf_reader_free(PWRF_FILE* f) {
  if (!f || !f->reader) return;
  pwrf_shared_cells_forget(f);
  delete f->reader;
  f->reader = nullptr;
}

// ---- Attribute data ----

static void scan_attributes(PWRF_ELEMENT* el) {
  pwrf_have_link = 0;
  atch_mat[0] = '\0';
  if (el->cut || el->nwords <= DGN_W_PROPERTIES) return;
  long start = DGN_W_PROPERTIES + (long)el->w[DGN_W_ATTR_INDEX];
  for (long i = start; i < el->nwords;) {
    uint16_t word = el->w[i];
    if ((word & 0x5F00) == 0) {
      if (pwrf_el_has(el, i, 4)) {
        std::memcpy(pwrf_link_dat, &el->w[i], sizeof pwrf_link_dat);
        pwrf_have_link = 1;
      }
      break;
    }
    i += (word & 0x1000) ? (word & 0xFF) + 1 : 4;
  }
  if (!pwrf_have_link && (long)el->w[DGN_W_ATTR_INDEX] + 14 < pwrf_el_follow(el) &&
      pwrf_el_has(el, start, 4))
    std::memcpy(pwrf_link_dat, &el->w[start], sizeof pwrf_link_dat);
  // the attached material: a user linkage tagged 0x4F5A with a length and its characters
  for (long i = start; i < el->nwords;) {
    uint16_t word = el->w[i];
    if ((word & 0x5F00) == 0) break;
    long len = (word & 0x1000) ? (word & 0xFF) + 1 : 4;
    if ((word & 0x1000) && pwrf_el_has(el, i, 3) && el->w[i + 1] == 0x4F5A) {
      int n = el->w[i + 2];
      if (n > 31) n = 31;
      int k = 0;
      for (; k < n && pwrf_el_has(el, i + 3 + k / 2, 1); k++) {
        uint16_t cw = el->w[i + 3 + k / 2];
        atch_mat[k] = (char)(k % 2 ? cw >> 8 : cw & 0xFF);
      }
      atch_mat[k] = '\0';
      break;
    }
    i += len;
  }
}

void pwrf_attr_state_save(PWRF_ATTR_STATE* s) {
  s->have_link = pwrf_have_link;
  std::memcpy(s->link, pwrf_link_dat, sizeof s->link);
  std::memcpy(s->material, atch_mat, sizeof s->material);
}

void pwrf_attr_state_restore(const PWRF_ATTR_STATE& s) {
  pwrf_have_link = s.have_link;
  std::memcpy(pwrf_link_dat, s.link, sizeof pwrf_link_dat);
  std::memcpy(atch_mat, s.material, sizeof atch_mat);
}

// ---- Classification ----

static bool text_begins(const PWRF_ELEMENT* el, const char* prefix) {
  if (!pwrf_el_has(el, DGN_W_TEXT_COUNT, 1)) return false;
  int count = el->w[DGN_W_TEXT_COUNT] & 0xFF;
  int n = (int)std::strlen(prefix);
  if (count < n || !pwrf_el_has(el, DGN_W_TEXT_CHARS, (n + 1) / 2)) return false;
  for (int i = 0; i < n; i++) {
    uint16_t w = el->w[DGN_W_TEXT_CHARS + i / 2];
    if ((char)(i % 2 ? w >> 8 : w & 0xFF) != prefix[i]) return false;
  }
  return true;
}

static uint16_t classify(const PWRF_ELEMENT* el) {
  int type = pwrf_el_type(el);
  int level = pwrf_el_level(el);
  switch (type) {
    case 0:
      return PWRF_IGNORED;
    case DGN_LINE_STRING:
    case DGN_CURVE:
    case DGN_CONIC:
      return DGN_LINE_STRING;
    case DGN_DESIGN_HEADER:
      return level == DGN_HEADER_LEVEL ? int(DGN_DESIGN_HEADER) : int(PWRF_IGNORED);
    case DGN_CELL: {
      if (!pwrf_el_has(el, DGN_W_PROPERTIES, 5)) return PWRF_IGNORED;
      uint16_t w19 = el->w[DGN_W_CELL_NAME], w20 = el->w[DGN_W_CELL_NAME + 1];
      if ((el->w[DGN_W_PROPERTIES] & 0x8000) && w19 == 0) return PWRF_UNNAMED_CELL;
      if (w19 == 0x4E55) return PWRF_LIGHT_CELL;  // LUM...
      if ((w19 == 0x6644 && w20 == 0x4E20) || (w19 == 0x1A7B && w20 == 0x7EF4) ||
          (w19 == 0x794F && w20 == 0x7EF4))
        return PWRF_LIGHT_CELL;  // PNTLT, DISTLT, SPOTLT
      return PWRF_IGNORED;
    }
    case DGN_GROUP_DATA:
      if (level == DGN_COLOR_TABLE_LEVEL) return PWRF_COLOR_TABLE;
      if (level == DGN_REFERENCE_LEVEL) return PWRF_REFERENCE;
      return DGN_GROUP_DATA;
    case DGN_REFERENCE_ATTACH:
      return level == DGN_REFERENCE_ATTACH_LEVEL ? int(PWRF_REFERENCE) : int(DGN_REFERENCE_ATTACH);
    case DGN_TEXT:
      if (text_begins(el, "$qzxrotate") || text_begins(el, "$qzxscale") ||
          text_begins(el, "$qzxtranslate"))
        return PWRF_VIEW_CMD;
      if (text_begins(el, "$qzxlight")) return PWRF_LIGHT_CMD;
      if (text_begins(el, "$qzxcontrol")) return PWRF_CONTROL_CMD;
      return DGN_TEXT;
    default:
      return (uint16_t)type;
  }
}

// ---- Reading one element ----

// Copies n bytes (n even, at least 2) in moves of 16 bytes, the last one overlapping the
// one before: elements are short, and the block move a compiler inlines for a copy of
// unknown length starts slowly.
static inline void copy_short(void* to, const unsigned char* from, size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  const auto move = [&](size_t at, auto chunk) {
    decltype(chunk) v;
    std::memcpy(&v, from + at, sizeof v);
    std::memcpy(d + at, &v, sizeof v);
  };
  struct Block16 { uint64_t a, b; };
  if (n >= 16) {
    for (size_t at = 0; at + 16 < n; at += 16) move(at, Block16{});
    move(n - 16, Block16{});
  } else if (n >= 8) {
    move(0, uint64_t{});
    move(n - 8, uint64_t{});
  } else if (n >= 4) {
    move(0, uint32_t{});
    move(n - 4, uint32_t{});
  } else {
    move(0, uint16_t{});
  }
}

// Reads count little-endian words; false when the file ends first. Twice for every element
// read, so inline.
[[gnu::always_inline]] static inline bool read_words(PwrfStream& in, uint16_t* w, int count) {
  if (count <= 0) return true;
  const unsigned char* b = in.take(2 * (size_t)count);
  if (!b) return false;
  if constexpr (std::endian::native == std::endian::little)
    copy_short(w, b, 2 * (size_t)count);
  else
    for (int i = 0; i < count; i++) w[i] = (uint16_t)(b[2 * i] | (b[2 * i + 1] << 8));
  return true;
}

// Moves past words of the element that are not kept; false when the file is shorter.
static bool skip_words(PwrfStream& in, long count) { return in.skip(2 * count); }

void pwrf_graphic_read(PWRF_FILE* f, PWRF_ELEMENT* el) {
  el->code = PWRF_END;
  el->ref = f ? (uint16_t)f->ref_number : 0;
  el->nwords = 0;
  el->cut = false;
  if (!f || !f->file) return;
  // the reader of the file it reads, as nearly every element finds it; else made or fixed
  PWRF_READER* rd = f->reader && f->reader->stream.file() == f->file ? f->reader : pwrf_reader(f);
  if (!rd) {
    qz_printf(2, "design file reader out of memory\n");
    return;
  }
  const long start = rd->stream.tell();
  const long count_before = pwrf_element_count;
  for (;;) {
    el->w[DGN_W_HEADER] = DGN_END_MARK;
    el->w[DGN_W_FOLLOW] = 0;
    el->nwords = 0;
    el->cut = false;
    bool whole = read_words(rd->stream, el->w, 2);
    if (whole) pwrf_element_count++;
    if (!whole) el->w[DGN_W_HEADER] = DGN_END_MARK;
    if (rd->sc_expanding && !pwrf_el_complex(el)) {
      sc_end_expansion(rd);
      el->w[DGN_W_HEADER] = DGN_END_MARK;
    }
    if (el->w[DGN_W_HEADER] == DGN_END_MARK) {
      if (rd->sc_expanding) sc_end_expansion(rd);
      if (sc_start_next(rd)) continue;
      sc_free_defs(rd);
      el->w[DGN_W_HEADER] = DGN_END_MARK;
      el->nwords = 0;
      // the stream stays ended: whatever follows the end marker is not elements
      rd->stream.seek_end();
      return;
    }
    long follow = el->w[DGN_W_FOLLOW];
    if (el->w[DGN_W_HEADER] & DGN_DELETED) {
      if (!skip_words(rd->stream, follow)) {
        qz_printf(2, "design file ends inside an element\n");
      }
      continue;
    }
    long keep = follow < PWRF_MAX_WORDS - 2 ? follow : PWRF_MAX_WORDS - 2;
    if (!read_words(rd->stream, &el->w[DGN_W_FOLLOW + 1], (int)keep) ||
        (follow > keep && !skip_words(rd->stream, follow - keep))) {
      // A truncated last element: the stream ends here, queued instances still expand.
      qz_printf(2, "design file ends inside an element\n");
      rd->stream.seek_end();
      continue;
    }
    el->nwords = (int)keep + 2;
    el->cut = follow > keep;
    if (rd->sc_expanding) sc_apply_instance(el, rd->sc_expanding);
    if (!pwrf_el_complex(el)) {
      pwrf_nested_count++;
      scan_attributes(el);
    }
    int type = pwrf_el_type(el);
    if (type == DGN_SHARED_CELL_DEF) {
      sc_record_definition(el, rd);
      el->code = PWRF_IGNORED;
    } else if (type == DGN_SHARED_CELL) {
      sc_queue_instance(el, rd);
      el->code = PWRF_IGNORED;
    } else {
      el->code = classify(el);
      // an attachment inside a shared cell would load a file in the middle of another
      if (el->code == PWRF_REFERENCE && rd->sc_expanding) el->code = PWRF_IGNORED;
    }
    if (rd->memory.state == PWRF_PASS_MEMORY::RECORDING)
      pwrf_pass_remember(rd, el, start, pwrf_element_count - count_before);
    return;
  }
}
