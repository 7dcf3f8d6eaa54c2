// Record codecs of the DWG kit: entity records (common part, the values of each kind the
// kit lays out, the rest kept as bytes), extended-data items, table-entry bodies, the
// section sentinels and the record checksum. Reading and writing share these so that a
// record read and written again comes out the same.
#include "platform/dwgkit/dwgkit_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dwgkit {

// Turns DWG records into the kit's structures and back. An entity is decoded in two steps over one
// cursor, first the common part, then the values of its kind, and encode_entity does the reverse
// in a single call. Option fields the kit does not lay out travel as raw bytes together with their
// option bits, and both directions must agree on where that tail begins. Table entries keep their
// stored body next to the named fields, with one function to fill the fields from the body and
// another to put them back.
const Sentinel HEADER_END = {{0xc4, 0x6e, 0x68, 0x54, 0xf8, 0x6e, 0x33, 0x30, 0x63, 0x3e, 0xc1, 0x85, 0x2a, 0xdc, 0x94, 0x01}};
const Sentinel ENTITIES_END = {{0x3b, 0x91, 0x97, 0xab, 0x07, 0x91, 0xcc, 0xcf, 0x9c, 0xc1, 0x3e, 0x7a, 0xd5, 0x23, 0x6b, 0xfe}};
const Sentinel BLOCKS_BEGIN = {{0x72, 0x2b, 0x7d, 0xec, 0x3e, 0x8c, 0x88, 0x6c, 0x7a, 0x72, 0x0a, 0xfd, 0xc8, 0x6c, 0x84, 0x26}};
const Sentinel BLOCKS_END = {{0x8d, 0xd4, 0x82, 0x13, 0xc1, 0x73, 0x77, 0x93, 0x85, 0x8d, 0xf5, 0x02, 0x37, 0x93, 0x7b, 0xd9}};
const Sentinel EXTRAS_BEGIN = {{0xd5, 0xf9, 0xd3, 0xbb, 0x0a, 0xa9, 0x69, 0xa6, 0xcd, 0x1c, 0x87, 0xc7, 0xee, 0x80, 0x4b, 0x17}};
const Sentinel EXTRAS_END = {{0x2a, 0x06, 0x2c, 0x44, 0xf5, 0x56, 0x96, 0x59, 0x32, 0xe3, 0x78, 0x38, 0x11, 0x7f, 0xb4, 0xe8}};
const Sentinel AUX_BEGIN = {{0x29, 0x8d, 0xd1, 0x49, 0xa9, 0x73, 0x1f, 0xea, 0x99, 0xde, 0x32, 0xf9, 0x4d, 0x0a, 0xe0, 0x19}};
const Sentinel FILE_END = {{0xd6, 0x72, 0x2e, 0xb6, 0x56, 0x8c, 0xe0, 0x15, 0x66, 0x21, 0xcd, 0x06, 0xb2, 0xf5, 0x1f, 0xe6}};
// Sized by dwg_table::count, as is TABLE_END: a table number added without a row in both would get
// a marker of zeros, without a compile error.
const Sentinel TABLE_BEGIN[dwg_table::count] = {
    {{0xdb, 0xef, 0xb3, 0xf0, 0xc7, 0x3e, 0x6d, 0xa6, 0xc9, 0xb6, 0x24, 0x5c, 0x4c, 0x6f, 0x32, 0xcb}},
    {{0x0e, 0xc4, 0x64, 0x6f, 0xbb, 0x1d, 0xd3, 0x8b, 0x00, 0x49, 0xc2, 0xef, 0x18, 0xea, 0x6f, 0xfb}},
    {{0xe2, 0x3e, 0xc1, 0x82, 0x43, 0x9f, 0x61, 0x77, 0x50, 0xab, 0xc7, 0x66, 0x96, 0x00, 0x06, 0x18}},
    {{0xac, 0x90, 0x1a, 0xca, 0x1c, 0xbd, 0x95, 0x15, 0x16, 0x16, 0x4c, 0x14, 0xce, 0x18, 0x88, 0xaf}},
    {{0xc1, 0x3c, 0xaa, 0x56, 0x68, 0xf4, 0xb4, 0x1e, 0x4b, 0x74, 0xf4, 0x08, 0x42, 0x4d, 0xbf, 0xa5}},
    {{0x60, 0x4a, 0xfa, 0x3d, 0x84, 0x90, 0xcc, 0x5b, 0xef, 0xe7, 0xd6, 0xa5, 0x7f, 0x1e, 0x61, 0xcd}},
    {{0xf6, 0xed, 0x44, 0x61, 0x2a, 0xdc, 0xe4, 0x7b, 0x4e, 0xb9, 0x2b, 0xbb, 0x66, 0x60, 0x63, 0x8d}},
    {{0xe1, 0x25, 0xc2, 0x50, 0x36, 0x68, 0x6c, 0x0c, 0x3b, 0xd3, 0x5d, 0x56, 0xc1, 0x79, 0x1c, 0x3a}},
    {{0xb4, 0x18, 0x3e, 0x42, 0xc9, 0x9f, 0xff, 0xe5, 0xb6, 0xe2, 0xcb, 0xb3, 0x75, 0xc3, 0xc3, 0xb0}},
    {{0xe0, 0xca, 0x36, 0x7c, 0xce, 0xe7, 0x58, 0x6f, 0x2b, 0x7d, 0x74, 0x55, 0x05, 0xf1, 0x44, 0x7f}},
};
const Sentinel TABLE_END[dwg_table::count] = {
    {{0x24, 0x10, 0x4c, 0x0f, 0x38, 0xc1, 0x92, 0x59, 0x36, 0x49, 0xdb, 0xa3, 0xb3, 0x90, 0xcd, 0x34}},
    {{0xf1, 0x3b, 0x9b, 0x90, 0x44, 0xe2, 0x2c, 0x74, 0xff, 0xb6, 0x3d, 0x10, 0xe7, 0x15, 0x90, 0x04}},
    {{0x1d, 0xc1, 0x3e, 0x7d, 0xbc, 0x60, 0x9e, 0x88, 0xaf, 0x54, 0x38, 0x99, 0x69, 0xff, 0xf9, 0xe7}},
    {{0x53, 0x6f, 0xe5, 0x35, 0xe3, 0x42, 0x6a, 0xea, 0xe9, 0xe9, 0xb3, 0xeb, 0x31, 0xe7, 0x77, 0x50}},
    {{0x3e, 0xc3, 0x55, 0xa9, 0x97, 0x0b, 0x4b, 0xe1, 0xb4, 0x8b, 0x0b, 0xf7, 0xbd, 0xb2, 0x40, 0x5a}},
    {{0x9f, 0xb5, 0x05, 0xc2, 0x7b, 0x6f, 0x33, 0xa4, 0x10, 0x18, 0x29, 0x5a, 0x80, 0xe1, 0x9e, 0x32}},
    {{0x09, 0x12, 0xbb, 0x9e, 0xd5, 0x23, 0x1b, 0x84, 0xb1, 0x46, 0xd4, 0x44, 0x99, 0x9f, 0x9c, 0x72}},
    {{0x1e, 0xda, 0x3d, 0xaf, 0xc9, 0x97, 0x93, 0xf3, 0xc4, 0x2c, 0xa2, 0xa9, 0x3e, 0x86, 0xe3, 0xc5}},
    {{0x4b, 0xe7, 0xc1, 0xbd, 0x36, 0x60, 0x00, 0x1a, 0x49, 0x1d, 0x34, 0x4c, 0x8a, 0x3c, 0x3c, 0x4f}},
    {{0x1f, 0x35, 0xc9, 0x83, 0x31, 0x18, 0xa7, 0x90, 0xd4, 0x82, 0x8b, 0xaa, 0xfa, 0x0e, 0xbb, 0x80}},
};

// Table-driven CRC-16 with the reflected polynomial 0xA001, starting from 0xC0C1, which is also
// the result for n = 0. For the single byte 0xC1 the index is 0xC1 ^ 0xC1 = 0, the table gives 0
// and the result is 0xC0C1 >> 8 = 0x00C0.
uint16_t checksum(const unsigned char* p, size_t n) {
  // Built once, on the first call; the initialization of a function-local static is thread-safe.
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (int i = 0; i < 256; i++) {
      uint16_t c = uint16_t(i);
      for (int k = 0; k < 8; k++) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
      t[i] = c;
    }
    return t;
  }();
  uint16_t c = 0xC0C1;
  for (size_t i = 0; i < n; i++) c = uint16_t((c >> 8) ^ table[(c ^ p[i]) & 0xFF]);
  return c;
}

// The tables up to view have their directory entries in one run and are found by multiplication;
// the later ones lie at separate offsets. For vport, 6 - 5 = 1 picks OFF_DIR_VPORT. The list must
// follow the enum order from ucs on. A number out of range gives 0.
size_t table_dir_offset(int t) {
  static const size_t later[] = {OFF_DIR_UCS, OFF_DIR_VPORT, OFF_DIR_REGAPP, OFF_DIR_DIMSTYLE,
                                 OFF_DIR_VPORTENTHDR};
  if (t < 0 || t >= dwg_table::count) return 0;
  if (t <= dwg_table::view) return OFF_TABLE_DIR + TABLE_DIR_LEN * size_t(t);
  return later[t - dwg_table::ucs];
}

// The index is the DWG_VERSION_* code, so the order must match that enum.
static const char* const RELEASES[] = {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"};

// Compares RELEASE_LEN bytes without looking for a terminator, so the caller must supply at least
// that many.
int release_code(const char* release) {
  for (int i = 0; i < 5; i++)
    if (std::memcmp(release, RELEASES[i], RELEASE_LEN) == 0) return i;
  return -1;
}

const char* release_name(int code) { return code >= 0 && code < 5 ? RELEASES[code] : ""; }

bool is_3d_kind(int type) {
  return type == DWG_LINE || type == DWG_POINT || type == DWG_3DLINE || type == DWG_3DFACE;
}

// ---- Entity records ----

bool decode_entity_header(Cursor& c, int version, DWG_ENTITY_HEADER* h, int* extra,
                          size_t* xdata_at, size_t* xdata_len) {
  // The caller has already set h->type and h->flag and placed the cursor at the layer number, past
  // the type, flag and size. The fields from here on come in the order encode_entity writes them.
  h->layer = c.rs();
  h->opts = c.rs();
  *extra = (h->flag & EF_EXTRA) ? c.rc() : 0;
  // 256 means by layer and does not fit the stored byte, so it is expressed by leaving the field
  // out.
  h->color = (h->flag & EF_COLOR) ? c.rc() : 256;
  *xdata_at = *xdata_len = 0;
  h->has_xdata = 0;
  // The extended data is stepped over, not decoded; its offset and length go back to the caller so
  // that the items can be read later with decode_xdata_item.
  if (*extra & EX_XDATA) {
    size_t len = size_t(c.rs());
    *xdata_at = c.at;
    // Checked before the cursor moves, so a length reaching past the record fails here.
    if (!c.need(len)) return false;
    c.at += len;
    *xdata_len = len;
    h->has_xdata = 1;
  }
  // Before AC1009 the linetype entry number is one byte, with 255 for "by block".
  if (h->flag & EF_LINETYPE) {
    if (version == DWG_VERSION_AC1009) {
      h->linetype = c.rs();
    } else {
      h->linetype = c.rc();
      if (h->linetype == 255) h->linetype = DWG_LINETYPE_BYBLOCK;
    }
  } else {
    h->linetype = -1;
  }
  h->handle_len = 0;
  if (h->flag & EF_HANDLE) {
    int len = c.rc();
    // h->handle holds 8 bytes; a longer length would write past it.
    if (len > 8) return false;
    h->handle_len = len;
    c.bytes(h->handle, size_t(len));
  }
  h->paper = (*extra & EX_PAPER) ? c.rs() : -1;
  h->has_following = (h->flag & EF_FOLLOWING) ? 1 : 0;
  return c.ok;
}

namespace {

// Decoding of one kind's option fields: each set bit of the option word is read in bit
// order while the kind lays it out; from the first bit it does not, the rest of the
// record is kept as bytes together with those bits.
struct OptWalk {
  Cursor& c;
  int opts;
  int known;       // bits of the kind laid out by the kit
  int cut = 0;     // lowest set bit not laid out; 0 when none
  // Finds where the kit's knowledge ends. With options 0x0B and known bits 0x01, the first unknown
  // set bit is 0x02: has(0x01) is true, while 0x02 and 0x08 go to the kept bytes. A known bit
  // above the cut is not read either, since its position depends on the unknown field before it.
  OptWalk(Cursor& cur, int o, int k) : c(cur), opts(o), known(k) {
    for (int b = 1; b <= 0x8000; b <<= 1)
      if ((opts & b) && !(known & b)) { cut = b; break; }
  }
  // True when bit's field is stored and read by the kit.
  bool has(int bit) const { return (opts & bit) && (cut == 0 || bit < cut); }
};

void read_xy(Cursor& c, double* p, double z) { p[0] = c.rd(); p[1] = c.rd(); p[2] = z; }

// Which points of a 3-D kind carry z: from AC1006 on all of them unless flag bit 4 says
// the entity is flat; before, each point whose option bit (1 for the first, 2 for the
// second ...) is set.
struct Points3 {
  // The cursor is held by reference, so reading points moves the caller's position too.
  Cursor& c;
  bool per_point;
  bool flat;
  int opts;
  int index = 0;
  void read(double* p) {
    // The index advances per point: with per-point options of 2, the first point is read as x, y
    // with z = 0 and the second as x, y, z.
    bool z = per_point ? (opts >> index) & 1 : !flat;
    index++;
    p[0] = c.rd();
    p[1] = c.rd();
    p[2] = z ? c.rd() : 0.0;
  }
};

// Must come last in a kind, as it takes whatever the cursor still holds, up to DWG_RAW_MAX bytes.
// raw_opts names the option bits those bytes belong to, and encoding sets them again.
void keep_rest(Cursor& c, DWG_ENTITY* e, int raw_opts) {
  size_t k = std::min(c.left(), size_t(DWG_RAW_MAX));
  c.bytes(e->raw, k);
  e->raw_len = int(k);
  e->raw_opts = raw_opts;
}

// The cut bit and all set bits above it: options 0x13 with a cut at 0x10 give 0x10, with a cut at
// 0x02 they give 0x12.
int tail_bits(const OptWalk& w) {
  if (!w.cut) return 0;
  return w.opts & ~(w.cut - 1);
}

// Fails before touching e when the length exceeds the record or the buffer. text has one byte more
// than DWG_TEXT_MAX, for the terminator added here.
bool read_string(Cursor& c, DWG_ENTITY* e) {
  size_t len = size_t(c.rs());
  if (!c.need(len) || len > size_t(DWG_TEXT_MAX)) return false;
  c.bytes(e->text, len);
  e->text[len] = 0;
  e->text_len = int(len);
  return true;
}

void read_extrusion(Cursor& c, DWG_ENTITY_HEADER* h) {
  for (double& v : h->extrusion) v = c.rd();
  h->has_extrusion = 1;
}

}  // namespace

// Needs the flag and option word left by decode_entity_header and continues at the cursor position
// it reached. The record is first set to defaults, because an absent option field means its
// default value. False means that the record ended too early or a string did not fit.
bool decode_entity_body(Cursor& c, int version, DWG_ENTITY_HEADER& h, DWG_ENTITY* e) {
  dwg_default_entity(e);
  h.has_extrusion = 0;
  h.extrusion[0] = h.extrusion[1] = 0;
  h.extrusion[2] = 1;
  // One flag bit has two meanings: for a 3-D kind it says that the points carry no z, for the
  // other kinds that one elevation, shared by their points, is stored ahead of the thickness.
  const bool flat = (h.flag & EF_ELEVATION) != 0;
  const bool per_point = version < DWG_VERSION_AC1006;
  Points3 pts{c, per_point, flat, h.opts};
  double z = 0;
  if (!is_3d_kind(h.type) && flat) z = c.rd();
  h.thickness = (h.flag & EF_THICKNESS) ? c.rd() : 0.0;
  if (!c.ok) return false;

  switch (h.type) {
    case DWG_LINE:
    case DWG_3DLINE:
    case DWG_POINT: {
      // Before AC1006 the option bits of these kinds tell which points have z. They are hidden
      // from the walk, or bit 1 would be taken for an extrusion, and are not kept for writing
      // either.
      OptWalk w(c, per_point ? 0 : h.opts, 1);
      pts.read(e->pt0);
      if (h.type != DWG_POINT) pts.read(e->pt1);
      if (w.has(1)) read_extrusion(c, &h);
      keep_rest(c, e, per_point ? 0 : tail_bits(w));
      break;
    }
    case DWG_3DFACE: {
      // No option of a 3DFACE is laid out, so from AC1006 on its set bits all go to raw_opts.
      OptWalk w(c, per_point ? 0 : h.opts, 0);
      pts.read(e->pt0);
      pts.read(e->pt1);
      pts.read(e->pt2);
      pts.read(e->pt3);
      keep_rest(c, e, per_point ? 0 : tail_bits(w));
      break;
    }
    case DWG_CIRCLE:
    case DWG_ARC: {
      OptWalk w(c, h.opts, 1);
      read_xy(c, e->pt0, z);
      e->radius = c.rd();
      if (h.type == DWG_ARC) {
        e->start_angle = c.rd();
        e->end_angle = c.rd();
      }
      if (w.has(1)) read_extrusion(c, &h);
      keep_rest(c, e, tail_bits(w));
      break;
    }
    case DWG_TRACE:
    case DWG_SOLID: {
      OptWalk w(c, h.opts, 1);
      read_xy(c, e->pt0, z);
      read_xy(c, e->pt1, z);
      read_xy(c, e->pt2, z);
      read_xy(c, e->pt3, z);
      if (w.has(1)) read_extrusion(c, &h);
      keep_rest(c, e, tail_bits(w));
      break;
    }
    case DWG_TEXT: {
      // The has() tests below must stay in ascending bit order, since that is the order of the
      // fields in the record. The height and the string come before them and do not depend on a
      // bit.
      OptWalk w(c, h.opts, 0x1FF);
      read_xy(c, e->pt0, z);
      e->height = c.rd();
      if (!read_string(c, e)) return false;
      if (w.has(0x01)) e->rotation = c.rd();
      if (w.has(0x02)) e->width_factor = c.rd();
      if (w.has(0x04)) e->oblique = c.rd();
      if (w.has(0x08)) e->style = c.rc();
      if (w.has(0x10)) e->generation = c.rc();
      if (w.has(0x20)) e->halign = c.rc();
      // has_align separates a stored alignment point at the origin from one that is absent.
      if (w.has(0x40)) { read_xy(c, e->pt1, z); e->has_align = 1; }
      if (w.has(0x80)) read_extrusion(c, &h);
      if (w.has(0x100)) e->valign = c.rc();
      keep_rest(c, e, tail_bits(w));
      break;
    }
    case DWG_INSERT: {
      OptWalk w(c, h.opts, 0x1FF);
      e->block = c.rs();
      read_xy(c, e->pt0, z);
      if (w.has(0x01)) e->scale[0] = c.rd();
      if (w.has(0x02)) e->scale[1] = c.rd();
      if (w.has(0x04)) e->rotation = c.rd();
      if (w.has(0x08)) e->scale[2] = c.rd();
      if (w.has(0x10)) e->columns = c.rs();
      if (w.has(0x20)) e->rows = c.rs();
      if (w.has(0x40)) e->column_spacing = c.rd();
      if (w.has(0x80)) e->row_spacing = c.rd();
      if (w.has(0x100)) read_extrusion(c, &h);
      keep_rest(c, e, tail_bits(w));
      break;
    }
    case DWG_BLOCK: {
      // With bit 1 or 2 set the cut falls below 4, so the name stays in the raw bytes and text
      // remains empty.
      OptWalk w(c, h.opts, 0x04);
      read_xy(c, e->pt0, z);
      if (w.has(0x04) && !read_string(c, e)) return false;
      keep_rest(c, e, tail_bits(w));
      break;
    }
    case DWG_SEQEND: {
      OptWalk w(c, h.opts, 0);
      // This kind has no point of its own; pt0[2] carries the elevation so that elevation_of can
      // find it when writing.
      e->pt0[2] = z;
      e->seqend_owner = long(c.rl());
      keep_rest(c, e, tail_bits(w));
      break;
    }
    case DWG_POLYLINE: {
      OptWalk w(c, h.opts, 0x1FF);
      // Each field is optional, even the flag; an absent one keeps the 0 set by
      // dwg_default_entity.
      if (w.has(0x01)) e->poly_flag = c.rc();
      if (w.has(0x02)) e->start_width = c.rd();
      if (w.has(0x04)) e->end_width = c.rd();
      if (w.has(0x08)) read_extrusion(c, &h);
      if (w.has(0x10)) e->m_count = c.rs();
      if (w.has(0x20)) e->n_count = c.rs();
      if (w.has(0x40)) e->m_density = c.rs();
      if (w.has(0x80)) e->n_density = c.rs();
      if (w.has(0x100)) e->smooth_type = c.rs();
      e->pt0[2] = z;
      keep_rest(c, e, tail_bits(w));
      break;
    }
    case DWG_VERTEX: {
      OptWalk w(c, h.opts, 0x1FF);
      read_xy(c, e->pt0, z);
      if (w.has(0x01)) e->start_width = c.rd();
      if (w.has(0x02)) e->end_width = c.rd();
      if (w.has(0x04)) e->bulge = c.rd();
      if (w.has(0x08)) e->vertex_flag = c.rc();
      if (w.has(0x10)) e->tangent = c.rd();
      // The four face numbers use bits 0x20, 0x40, 0x80 and 0x100. They are read as signed so that
      // a negative number survives.
      for (int i = 0; i < 4; i++)
        if (w.has(0x20 << i)) e->face[i] = c.rs_signed();
      e->face_count = 0;
      // Position of the last non-zero number, not how many there are: 3, 0, 5, 0 gives 3.
      for (int i = 0; i < 4; i++)
        if (e->face[i] != 0) e->face_count = i + 1;
      keep_rest(c, e, tail_bits(w));
      break;
    }
    // Past the block number all values are kept as bytes, with the whole option word.
    case DWG_DIMENSION:
      e->pt0[2] = z;
      e->block = c.rs();
      keep_rest(c, e, h.opts);
      break;
    // A kind without a layout keeps its entire body and options, which lets it be written again
    // without being understood.
    default:
      e->pt0[2] = z;
      keep_rest(c, e, h.opts);
      break;
  }
  // The reads above are not checked one by one; this result covers them.
  return c.ok;
}

namespace {

// Encoding of one kind's option fields: a field the kit lays out is written when its
// value differs from the default and its bit lies below the kept bytes' first bit.
struct OptPut {
  int raw_opts;
  int limit;       // lowest bit of the kept bytes; fields from it on come from them
  int opts;
  // The kept bits go into the option word from the start, since their values are appended after
  // the laid-out ones.
  explicit OptPut(int raw) : raw_opts(raw), limit(0), opts(raw) {
    for (int b = 1; b <= 0x8000; b <<= 1)
      if (raw & b) { limit = b; break; }
  }
  // A true result obliges the caller to write the field at once, and calls must go in ascending
  // bit order. With kept bits 0x10, put(0x08) may succeed but put(0x20) is refused: that value is
  // already among the raw bytes, so changing the named field has no effect on the record.
  bool put(int bit, bool wanted) {
    if (!wanted || (limit && bit >= limit)) return false;
    opts |= bit;
    return true;
  }
};

void put_xy(Out& o, const double* p) { o.rd(p[0]); o.rd(p[1]); }
void put_pt(Out& o, const double* p, bool flat) {
  o.rd(p[0]);
  o.rd(p[1]);
  if (!flat) o.rd(p[2]);
}
// A negative length is written as an empty string.
void put_string(Out& o, const DWG_ENTITY& e) {
  int len = std::clamp(e.text_len, 0, DWG_TEXT_MAX);
  o.rs(len);
  o.bytes(e.text, size_t(len));
}
void put_extrusion(Out& o, const DWG_ENTITY_HEADER& h) {
  for (double v : h.extrusion) o.rd(v);
}

// The option word and the values of one kind; the caller knows whether it has an
// elevation.
int encode_values(Out& v, const DWG_ENTITY_HEADER& h, const DWG_ENTITY& e, uint32_t owner,
                  bool flat) {
  // The values go to v and the option word is the return value, because the word stands ahead of
  // the values in the record but is known only once they have been chosen. The order here must
  // mirror decode_entity_body.
  const bool ext = h.has_extrusion != 0;
  switch (h.type) {
    case DWG_LINE:
    case DWG_3DLINE:
    case DWG_POINT: {
      OptPut p(e.raw_opts);
      put_pt(v, e.pt0, flat);
      if (h.type != DWG_POINT) put_pt(v, e.pt1, flat);
      if (p.put(1, ext)) put_extrusion(v, h);
      return p.opts;
    }
    case DWG_3DFACE: {
      OptPut p(e.raw_opts);
      put_pt(v, e.pt0, flat);
      put_pt(v, e.pt1, flat);
      put_pt(v, e.pt2, flat);
      put_pt(v, e.pt3, flat);
      return p.opts;
    }
    case DWG_CIRCLE:
    case DWG_ARC: {
      OptPut p(e.raw_opts);
      put_xy(v, e.pt0);
      v.rd(e.radius);
      if (h.type == DWG_ARC) { v.rd(e.start_angle); v.rd(e.end_angle); }
      if (p.put(1, ext)) put_extrusion(v, h);
      return p.opts;
    }
    case DWG_TRACE:
    case DWG_SOLID: {
      OptPut p(e.raw_opts);
      put_xy(v, e.pt0); put_xy(v, e.pt1); put_xy(v, e.pt2); put_xy(v, e.pt3);
      if (p.put(1, ext)) put_extrusion(v, h);
      return p.opts;
    }
    case DWG_TEXT: {
      OptPut p(e.raw_opts);
      put_xy(v, e.pt0);
      v.rd(e.height);
      // Written even when empty, unlike the name of a BLOCK, which has an option bit to say it is
      // absent.
      put_string(v, e);
      if (p.put(0x01, e.rotation != 0)) v.rd(e.rotation);
      if (p.put(0x02, e.width_factor != 1)) v.rd(e.width_factor);
      if (p.put(0x04, e.oblique != 0)) v.rd(e.oblique);
      if (p.put(0x08, e.style != 0)) v.rc(e.style);
      if (p.put(0x10, e.generation != 0)) v.rc(e.generation);
      if (p.put(0x20, e.halign != 0)) v.rc(e.halign);
      if (p.put(0x40, e.has_align != 0)) put_xy(v, e.pt1);
      if (p.put(0x80, ext)) put_extrusion(v, h);
      if (p.put(0x100, e.valign != 0)) v.rc(e.valign);
      return p.opts;
    }
    case DWG_INSERT: {
      OptPut p(e.raw_opts);
      v.rs(e.block);
      put_xy(v, e.pt0);
      if (p.put(0x01, e.scale[0] != 1)) v.rd(e.scale[0]);
      if (p.put(0x02, e.scale[1] != 1)) v.rd(e.scale[1]);
      if (p.put(0x04, e.rotation != 0)) v.rd(e.rotation);
      if (p.put(0x08, e.scale[2] != 1)) v.rd(e.scale[2]);
      if (p.put(0x10, e.columns != 1)) v.rs(e.columns);
      if (p.put(0x20, e.rows != 1)) v.rs(e.rows);
      if (p.put(0x40, e.column_spacing != 0)) v.rd(e.column_spacing);
      if (p.put(0x80, e.row_spacing != 0)) v.rd(e.row_spacing);
      if (p.put(0x100, ext)) put_extrusion(v, h);
      return p.opts;
    }
    case DWG_BLOCK: {
      OptPut p(e.raw_opts);
      put_xy(v, e.pt0);
      if (p.put(0x04, e.text_len > 0)) put_string(v, e);
      return p.opts;
    }
    case DWG_SEQEND:
      // The owner's offset comes from the caller; e.seqend_owner is an offset in the drawing that
      // was read and is not used for writing.
      v.rl(owner);
      return e.raw_opts;
    case DWG_POLYLINE: {
      OptPut p(e.raw_opts);
      if (p.put(0x01, e.poly_flag != 0)) v.rc(e.poly_flag);
      if (p.put(0x02, e.start_width != 0)) v.rd(e.start_width);
      if (p.put(0x04, e.end_width != 0)) v.rd(e.end_width);
      if (p.put(0x08, ext)) put_extrusion(v, h);
      if (p.put(0x10, e.m_count != 0)) v.rs(e.m_count);
      if (p.put(0x20, e.n_count != 0)) v.rs(e.n_count);
      if (p.put(0x40, e.m_density != 0)) v.rs(e.m_density);
      if (p.put(0x80, e.n_density != 0)) v.rs(e.n_density);
      if (p.put(0x100, e.smooth_type != 0)) v.rs(e.smooth_type);
      return p.opts;
    }
    case DWG_VERTEX: {
      OptPut p(e.raw_opts);
      put_xy(v, e.pt0);
      if (p.put(0x01, e.start_width != 0)) v.rd(e.start_width);
      if (p.put(0x02, e.end_width != 0)) v.rd(e.end_width);
      if (p.put(0x04, e.bulge != 0)) v.rd(e.bulge);
      if (p.put(0x08, e.vertex_flag != 0)) v.rc(e.vertex_flag);
      if (p.put(0x10, e.tangent != 0)) v.rd(e.tangent);
      for (int i = 0; i < 4; i++)
        if (p.put(0x20 << i, e.face[i] != 0)) v.rs(uint16_t(int16_t(e.face[i])));
      return p.opts;
    }
    case DWG_DIMENSION:
      v.rs(e.block);
      return e.raw_opts;
    default:
      return e.raw_opts;
  }
}

// Elevation of a planar kind: the z its points share (kept in pt0 by the kinds without
// points).
double elevation_of(const DWG_ENTITY_HEADER& h, const DWG_ENTITY& e) {
  // A jump record gets no elevation, whatever pt0 holds.
  return h.type == DWG_JUMP ? 0 : e.pt0[2];
}

}  // namespace

void encode_entity(Out& out, const DWG_ENTITY_HEADER& h, const DWG_ENTITY& e,
                   const std::vector<unsigned char>& xdata, bool with_handles,
                   uint32_t seqend_owner) {
  // Points of a 3-D kind are stored without z when every z is 0.
  const bool planar = !is_3d_kind(h.type);
  // Counts matter for the 3-D kinds alone: the loop below does not run for the others, as flat
  // starts out false.
  const int points = h.type == DWG_POINT ? 1 : h.type == DWG_3DFACE ? 4 : 2;
  const double* pts[4] = {e.pt0, e.pt1, e.pt2, e.pt3};
  bool flat = !planar;
  for (int i = 0; i < points && flat; i++) flat = pts[i][2] == 0;
  // Collected apart from the record, since flag and option word depend on the values and precede
  // them.
  Out values;
  int opts = encode_values(values, h, e, seqend_owner, flat);
  // The kept bytes belong to the highest option bits, so they must follow the laid-out values.
  values.bytes(e.raw, size_t(std::clamp(e.raw_len, 0, DWG_RAW_MAX)));

  int flag = 0, extra = 0;
  const double z = planar ? elevation_of(h, e) : 0;
  // Fields at their implied value are left out: colour 256, linetype -1 and thickness 0 are what
  // decoding fills in when the flag bit is clear.
  if (h.color != 256) flag |= EF_COLOR;
  if (h.linetype >= 0) flag |= EF_LINETYPE;
  if ((planar && z != 0) || flat) flag |= EF_ELEVATION;
  if (h.thickness != 0) flag |= EF_THICKNESS;
  // A handle length outside 1 to 8 is treated as no handle.
  const bool handle = with_handles && h.handle_len > 0 && h.handle_len <= 8;
  if (handle) flag |= EF_HANDLE;
  if (!xdata.empty()) extra |= EX_XDATA;
  if (h.paper >= 0) extra |= EX_PAPER;
  if (extra) flag |= EF_EXTRA;
  // The flag is written for these two kinds only, even if has_following is set on another.
  if (h.has_following && (h.type == DWG_POLYLINE || h.type == DWG_INSERT)) flag |= EF_FOLLOWING;

  Out r;
  r.rc((h.type & 0x7F) | (h.erased ? ERASED_TYPE : 0));
  r.rc(flag);
  r.rs(0);  // size, set below
  r.rs(h.layer);
  r.rs(opts);
  if (extra) r.rc(extra);
  if (flag & EF_COLOR) r.rc(h.color);
  if (extra & EX_XDATA) {
    r.rs(int(xdata.size()));
    r.bytes(xdata.data(), xdata.size());
  }
  if (flag & EF_LINETYPE) r.rs(h.linetype);
  if (handle) {
    r.rc(h.handle_len);
    r.bytes(h.handle, size_t(h.handle_len));
  }
  if (extra & EX_PAPER) r.rs(h.paper);
  // A flat 3-D kind has the flag set too, but no elevation value follows it.
  if ((flag & EF_ELEVATION) && planar) r.rd(z);
  if (flag & EF_THICKNESS) r.rd(h.thickness);
  r.bytes(values.b.data(), values.size());
  // The stored size counts the checksum. A flat LINE with no optional field has 8 bytes of head
  // and 32 of coordinates, so its size is 42.
  size_t total = r.size() + CHECKSUM;
  // Must be filled in before the checksum is taken, as the checksum covers the size field.
  plat_put_le16(r.b.data() + 2, uint16_t(total));
  r.rs(checksum(r.b.data(), r.size()));
  out.bytes(r.b.data(), r.size());
}

// ---- Extended data ----

bool decode_xdata_item(Cursor& c, DWG_XDATA* x) {
  // Codes are stored as one byte less 1000: a stored 40 becomes 1040. Only the members of the
  // item's kind are set; the others keep what an earlier item left in x.
  int code = c.rc();
  if (!c.ok) return false;
  x->code = 1000 + code;
  x->len = 0;
  switch (code) {
    case 0:
    case 4: {
      size_t len = size_t(c.rc());
      // The one-byte length is at most 255 and fits str. No terminator is added, so readers must
      // go by len.
      if (!c.bytes(x->str, len)) return false;
      x->len = int(len);
      break;
    }
    case 1: x->appid = c.rs(); break;
    case 2: x->control = c.rc(); break;
    case 3: x->ival = c.rs(); break;
    case 5: c.bytes(x->str, 8); x->len = 8; break;
    case 10: case 11: case 12: case 13:
      for (double& v : x->point) v = c.rd();
      break;
    case 40: case 41: case 42: x->real = c.rd(); break;
    case 70: x->ival = c.rs_signed(); break;
    // Goes through int32_t so that a negative value stays negative where long is 64 bits wide.
    case 71: x->ival = long(int32_t(c.rl())); break;
    // An unknown code has no known length, so the items after it cannot be reached.
    default: return false;
  }
  return c.ok;
}

void encode_xdata_item(Out& o, const DWG_XDATA& x) {
  int code = x.code - 1000;
  o.rc(code);
  switch (code) {
    case 0:
    case 4: {
      // The length has one byte; longer data is cut to 255.
      int len = std::clamp(x.len, 0, 255);
      o.rc(len);
      o.bytes(x.str, size_t(len));
      break;
    }
    case 1: o.rs(x.appid); break;
    case 2: o.rc(x.control); break;
    case 3: o.rs(int(x.ival)); break;
    case 5: o.bytes(x.str, 8); break;
    case 10: case 11: case 12: case 13:
      for (double v : x.point) o.rd(v);
      break;
    case 40: case 41: case 42: o.rd(x.real); break;
    case 70: o.rs(int(x.ival)); break;
    case 71: o.rl(uint32_t(x.ival)); break;
    // Takes back the code byte written above, so an unknown item adds nothing to the output.
    default: o.b.pop_back(); break;
  }
}

// ---- Table entries ----

static double body_rd(const DWG_TABLE_ENTRY* t, int at) {
  // A value not wholly inside a short body reads as 0.
  return at + 8 <= t->body_len ? plat_get_le_double(t->body + at) : 0.0;
}
static void body_put_rd(DWG_TABLE_ENTRY* t, int at, double v) {
  if (at + 8 <= DWG_ENTRY_BODY_MAX) plat_put_le_double(t->body + at, v);
}

// Needs body, body_len and flag already loaded. The body stays as it is, so values without a named
// field are still there for writing.
void entry_fields_from_body(int table, DWG_TABLE_ENTRY* t) {
  t->erased = (t->flag & DWG_ENTRY_ERASED) ? 1 : 0;
  switch (table) {
    case dwg_table::layer:
      // Signed, because a negative colour marks a layer that is off: bytes F9 FF give -7. A body
      // too short for the value gives colour 7.
      t->color = t->body_len >= 2 ? int16_t(plat_get_le16(t->body)) : 7;
      t->linetype = t->body_len >= 4 ? plat_get_le16(t->body + 2) : 0;
      break;
    case dwg_table::blockheader:
      // Bits outside ADDRESS_MASK are dropped from the offset but remain in the body.
      t->block_offset = t->body_len >= 4 ? long(plat_get_le32(t->body) & ADDRESS_MASK) : 0;
      break;
    case dwg_table::vport:
      for (int i = 0; i < 2; i++) {
        t->lower_left[i] = body_rd(t, VP_LOWER_LEFT + 8 * i);
        t->upper_right[i] = body_rd(t, VP_UPPER_RIGHT + 8 * i);
        t->center[i] = body_rd(t, VP_CENTER + 8 * i);
      }
      for (int i = 0; i < 3; i++) {
        t->target[i] = body_rd(t, VP_TARGET + 8 * i);
        t->direction[i] = body_rd(t, VP_DIRECTION + 8 * i);
      }
      t->twist = body_rd(t, VP_TWIST);
      t->height = body_rd(t, VP_HEIGHT);
      t->aspect = body_rd(t, VP_ASPECT);
      t->lens = body_rd(t, VP_LENS);
      break;
    default:
      break;
  }
}

// Brings the body to its AC1009 size, then overwrites the parts that have named fields. Just
// layers and viewports put fields back; for other tables, block_offset included, a changed field
// does not reach the body.
void entry_body_from_fields(int table, DWG_TABLE_ENTRY* t) {
  const int size = AC1009_ENTRY_SIZE[table] - ENTRY_HEAD - ENTRY_USED - CHECKSUM;
  // A shorter body is filled up with zeros, and a negative length counts as empty. A longer one is
  // cut by the new body_len.
  if (t->body_len < size) {
    std::memset(t->body + std::max(t->body_len, 0), 0, size_t(size - std::max(t->body_len, 0)));
  }
  t->body_len = size;
  // The erased field decides, overriding whatever the flag byte held for that bit.
  if (t->erased) t->flag |= DWG_ENTRY_ERASED;
  else t->flag &= ~DWG_ENTRY_ERASED;
  switch (table) {
    case dwg_table::layer:
      plat_put_le16(t->body, uint16_t(int16_t(t->color)));
      plat_put_le16(t->body + 2, uint16_t(t->linetype));
      break;
    case dwg_table::vport:
      for (int i = 0; i < 2; i++) {
        body_put_rd(t, VP_LOWER_LEFT + 8 * i, t->lower_left[i]);
        body_put_rd(t, VP_UPPER_RIGHT + 8 * i, t->upper_right[i]);
        body_put_rd(t, VP_CENTER + 8 * i, t->center[i]);
      }
      for (int i = 0; i < 3; i++) {
        body_put_rd(t, VP_TARGET + 8 * i, t->target[i]);
        body_put_rd(t, VP_DIRECTION + 8 * i, t->direction[i]);
      }
      body_put_rd(t, VP_TWIST, t->twist);
      body_put_rd(t, VP_HEIGHT, t->height);
      body_put_rd(t, VP_ASPECT, t->aspect);
      body_put_rd(t, VP_LENS, t->lens);
      break;
    default:
      break;
  }
}

}  // namespace dwgkit

// These defaults must match the conditions in encode_values: a field equal to its default is not
// written, and decoding relies on this function to bring it back. A width factor of 1, for
// example, takes no space in the record. The large text and raw arrays are not cleared; their zero
// lengths mark them as empty.
void dwg_default_entity(DWG_ENTITY* e) {
  std::memset(e->pt0, 0, sizeof e->pt0);
  std::memset(e->pt1, 0, sizeof e->pt1);
  std::memset(e->pt2, 0, sizeof e->pt2);
  std::memset(e->pt3, 0, sizeof e->pt3);
  e->radius = e->start_angle = e->end_angle = 0;
  e->height = e->rotation = e->oblique = 0;
  e->width_factor = 1;
  e->style = e->generation = e->halign = e->valign = e->has_align = 0;
  e->text_len = 0;
  e->text[0] = 0;
  e->block = 0;
  e->scale[0] = e->scale[1] = e->scale[2] = 1;
  e->columns = e->rows = 1;
  e->column_spacing = e->row_spacing = 0;
  e->poly_flag = 0;
  e->start_width = e->end_width = 0;
  e->m_count = e->n_count = e->m_density = e->n_density = e->smooth_type = 0;
  e->bulge = e->tangent = 0;
  e->vertex_flag = 0;
  e->face[0] = e->face[1] = e->face[2] = e->face[3] = 0;
  e->face_count = 0;
  e->seqend_owner = 0;
  e->raw_len = 0;
  e->raw_opts = 0;
}
