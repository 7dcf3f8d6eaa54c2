// Writers of the CALS Type 2 document structures: the document profile, the layout root
// and, per page, the composite page, frame, block and the opening of the raster content
// portion. Sizes are basic measurement units (1/1200 inch). Each writer builds its
// structure in memory and writes it in one call; the data offset grows by its bytes.
#include <cstdlib>
#include <cstring>

#include "rqx/CALS/cals.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char kClassOid[] = {0x58, 0x02, 0x07, 0x02};
constexpr unsigned char kProfileOid[] = {0x2B, 0x0E, 0x0B, 0x01, 0x01};
constexpr char kNoReference[] = "No document reference given.";
constexpr char kNoName[] = "No user visible name given.";
constexpr char kNoComments[] = "No user readable comments given.";

// Derived afresh from the handle's record by each writer that needs sizes, so the profile, pages
// and content portion agree as long as the record stays unchanged between calls.
struct Geometry {
  int32_t bmu;              // basic measurement units per pel
  uint32_t w, h;            // page in units
  int32_t pel_path, line_progression;
  unsigned char coding;
  bool bitmap;
  bool tiled;
};

// Example: a density of 300 gives 1200 / 300 = 4 units per pel, so a width of 2550 pels becomes a
// page 10200 units wide. A density outside the accepted range gives 0 units and therefore a page
// of 0 x 0.
Geometry geometry_of(const cals_struct* s) {
  Geometry g{};
  g.bmu = cals_bmu_per_pel(s);
  // The product is formed in 64 bits because pels times units can exceed a signed 32-bit int
  // before the conversion to unsigned.
  g.w = uint32_t(int64_t(s->width) * g.bmu);
  g.h = uint32_t(int64_t(s->height) * g.bmu);
  Get_scanline_orientation(s->orientation, &g.pel_path, &g.line_progression);
  g.bitmap = s->data_type == CALS_DT_BITMAP;
  g.tiled = s->tile_size != 0;
  // Bitmap wins over tiled in the coding octet, but tiled stays set: a tiled bitmap still gets a
  // tile offset and a kinds list, filled with CALS_TILE_BITMAP.
  g.coding = g.bitmap ? CALS_CODING_BITMAP : g.tiled ? CALS_CODING_TILED : CALS_CODING_G4;
  return g;
}

Bytes pair(unsigned char tag0, uint32_t a, unsigned char tag1, uint32_t b) {
  Bytes out;
  ber_put_int(out, tag0, a);
  ber_put_int(out, tag1, b);
  return out;
}

}  // namespace

// tag { [sequence {] 80 w 80 h [}] }: page dimensions.
void cals2_w_page_dims(std::vector<unsigned char>& out, unsigned char tag, uint32_t w, uint32_t h, bool in_sequence) {
  // The non-basic part of the profile asks for the extra sequence; the document defaults, page and
  // block write the two sizes directly under the tag.
  if (!in_sequence) {
    ber_put(out, tag, pair(0x80, w, 0x80, h));
    return;
  }
  Bytes seq;
  ber_put(seq, BER_SEQUENCE, pair(0x80, w, 0x80, h));
  ber_put(out, tag, seq);
}

// tag { sequence { 80 w 80 h } 02 01 code }: the medium type.
void cals2_w_medium(std::vector<unsigned char>& out, unsigned char tag, uint32_t w, uint32_t h, uint32_t code) {
  Bytes inner;
  ber_put(inner, BER_SEQUENCE, pair(0x80, w, 0x80, h));
  ber_put_int(inner, BER_INTEGER, code);
  ber_put(out, tag, inner);
}

// tag { 80 x 80 y }: a position.
void cals2_w_page_pos(std::vector<unsigned char>& out, unsigned char tag, uint32_t x, uint32_t y) {
  ber_put(out, tag, pair(0x80, x, 0x80, y));
}

// 80 pels-per-line 81 number-of-lines.
void cals2_w_dims(std::vector<unsigned char>& out, uint32_t pels, uint32_t lines) {
  ber_put_int(out, 0x80, pels);
  ber_put_int(out, 0x81, lines);
}

// [8] { 02 x 02 y }: the tiling offset.
void cals2_w_tile_org(std::vector<unsigned char>& out, uint32_t x, uint32_t y) {
  ber_put(out, 0xA8, pair(BER_INTEGER, x, BER_INTEGER, y));
}

namespace {

// The spacing is written as a fraction with denominator 1: 4 units per pel becomes the integers 4
// and 1.
Bytes pel_spacing(int32_t bmu) {
  Bytes out;
  ber_put(out, 0xA0, pair(BER_INTEGER, uint32_t(bmu), BER_INTEGER, 1));
  return out;
}

// The elements go out in reverse order, [1] before [0]. Callers leave the field out when the two
// are equal.
Bytes spacing_ratio(const cals_struct* s) {
  return pair(BER_INTEGER, uint32_t(s->spacing_ratio[1]), BER_INTEGER, uint32_t(s->spacing_ratio[0]));
}

bool ratio_differs(const cals_struct* s) { return s->spacing_ratio[0] != s->spacing_ratio[1]; }

// Any level other than CALS_LEVEL_32 counts here, and it adds the 0x99 name to each layout object.
bool level33(const cals_struct* s) { return s->level != CALS_LEVEL_32; }

Bytes coding_oid(unsigned char coding) { return Bytes{0x58, 0x03, 0x07, coding}; }

// Lists what the document uses beyond the basic values. Its tests differ on purpose from those of
// write_doc_defaults: a page smaller than CALS_PAGE_W x CALS_PAGE_H is absent from the dimensions
// here but still appears in the defaults.
Bytes write_non_basic(const cals_struct* s, const Geometry& g) {
  Bytes out;
  if (g.w > uint32_t(CALS_PAGE_W) || g.h > uint32_t(CALS_PAGE_H)) cals2_w_page_dims(out, 0xA2, g.w, g.h, true);
  if (g.bitmap) ber_put(out, 0xA3, Bytes{0x80, 0x01, 0x00});
  static const int32_t kPlainSpacings[] = {1, 2, 3, 4, 5, 6, 8, 12, 16};
  bool plain = false;
  for (int32_t b : kPlainSpacings) plain = plain || b == g.bmu;
  // A spacing in the plain list does not open this group by itself. With 6 units per pel and
  // nothing else unusual, the group is skipped here while write_doc_defaults still records the 6;
  // with 10 units both record it.
  if (g.pel_path != 0 || g.line_progression == 90 || !plain || ratio_differs(s)) {
    Bytes features;
    // Angles are stored as quarter turns, so 270 degrees is written as 3.
    if (g.pel_path != 0) ber_put_int(features, 0x89, uint32_t(g.pel_path / 90));
    if (g.line_progression == 90) ber_put_int(features, 0x8A, 1);
    if (g.bmu != 4) ber_put(features, 0xA5, pel_spacing(g.bmu));
    if (ratio_differs(s)) ber_put(features, 0xA6, spacing_ratio(s));
    ber_put(out, 0xA4, features);
  }
  Bytes medium;
  cals2_w_medium(medium, BER_SEQUENCE, g.w, g.h, 0);
  ber_put(out, 0xA8, medium);
  return out;
}

Bytes write_doc_defaults(const cals_struct* s, const Geometry& g) {
  Bytes arch;
  ber_put(arch, 0x80, Bytes(kClassOid, kClassOid + sizeof kClassOid));
  // Any difference from the standard page counts, smaller or larger, because a reader would
  // otherwise assume the standard size.
  if (g.w != uint32_t(CALS_PAGE_W) || g.h != uint32_t(CALS_PAGE_H)) {
    cals2_w_page_dims(arch, 0xA2, g.w, g.h, false);
    cals2_w_medium(arch, 0xA6, g.w, g.h, 0);
  }
  if (s->page_position[0] || s->page_position[1])
    cals2_w_page_pos(arch, 0xA9, uint32_t(s->page_position[0]), uint32_t(s->page_position[1]));
  Bytes coding;
  ber_put(coding, 0x86, coding_oid(g.coding));
  ber_put(arch, 0xAA, coding);
  Bytes out;
  ber_put(out, 0xA0, arch);
  // The content defaults appear only when some value departs from the usual: path 0, line
  // progression other than 90, 4 units per pel, equal ratio, not a bitmap. Once the group is
  // present, the pel path is written even when it is 0.
  if (g.pel_path != 0 || g.line_progression == 90 || g.bmu != 4 || ratio_differs(s) || g.bitmap) {
    Bytes content;
    ber_put_int(content, 0x80, uint32_t(g.pel_path / 90));
    if (g.line_progression == 90) ber_put_int(content, 0x81, 1);
    if (g.bmu != 4) ber_put(content, 0xA5, pel_spacing(g.bmu));
    if (ratio_differs(s)) ber_put(content, 0xA6, spacing_ratio(s));
    if (g.bitmap) ber_put(content, 0xA8, Bytes{0x80, 0x01, 0x00});
    ber_put(out, 0xA2, content);
  }
  return out;
}

// A text of 1 to 127 characters, else the fallback.
const char* chosen(const char* text, const char* fallback) {
  // The length is bounded by the field size, so a field filled without a terminator gives n ==
  // CALS_TEXT and is rejected before ber_put_text sees it. The result points into the record or at
  // the fallback; nothing is copied.
  size_t n = strnlen(text, CALS_TEXT);
  return n >= 1 && n < CALS_TEXT ? text : fallback;
}

const char* notes_of(const cals_struct* s) {
  return s->dialect == CALS_DIALECT_TYPE1 ? s->type1[T1_NOTES] : s->type2[T2_NOTES];
}

// "1 i 0 ..." identifiers: the digits given, separated by blanks.
Bytes identifier(std::initializer_list<int> digits) {
  // The blank goes in before every digit but the first: {1, 0, 0} becomes the five characters "1 0
  // 0".
  Bytes out;
  for (int d : digits) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(uint8_t('0' + d));
  }
  return out;
}

// Unlike identifier, the digits are run together: {2, 8} becomes "28", held in an 0x80 element
// inside a sequence.
Bytes level33_name(std::initializer_list<int> digits) {
  Bytes text;
  for (int d : digits) text.push_back(uint8_t('0' + d));
  Bytes inner;
  ber_put(inner, 0x80, text);
  Bytes seq;
  ber_put(seq, BER_SEQUENCE, inner);
  return seq;
}

// Tag 0x12 is a NumericString, so the value is the character '0' (0x30) and not a zero octet.
Bytes numeric_zero() {
  Bytes out;
  ber_put(out, 0x12, Bytes{'0'});
  return out;
}

// Common shell of the layout objects: the type number, then the attributes as a set. The callers
// pass 0 for the root, 2 for a page, 3 for a frame and 4 for a block.
Bytes layout_object(int type, const Bytes& attributes) {
  Bytes contents;
  ber_put_int(contents, BER_INTEGER, uint32_t(type));
  ber_put(contents, BER_SET, attributes);
  Bytes out;
  ber_put(out, 0xA2, contents);
  return out;
}

// The caller's own error number comes back on a short write, which tells which structure failed.
// The data offset moves only after a complete write. Structures are appended in call order.
int put_structure(GFILE* f, const Bytes& bytes, int error) {
  if (f->fwrite(bytes.data(), 1, bytes.size(), f->file) != bytes.size()) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "CALS document structure");
    return error;
  }
  cals_specs(f)->data_offset += int64_t(bytes.size());
  return 0;
}

}  // namespace

int32_t cals_bmu_per_pel(const cals_struct* s) {
  if (s->density <= 0 || s->density > CALS_MAX_DENSITY) return 0;
  return CALS_BMU_PER_INCH / s->density;
}

// Uses the long length form even for short lengths: the tag, 0x80 plus the number of length
// octets, then those octets. Two length octets give a second byte of 0x82 and a head of 4 bytes.
bool cals_write_octets_head(GFILE* f, uint64_t length) {
  unsigned char head[8] = {BER_OCTETS};
  unsigned char octets[4];
  size_t n = cvt_long_to_bytes(uint32_t(length), octets);
  head[1] = uint8_t(0x80 | n);
  std::memcpy(head + 2, octets, n);
  return f->fwrite(head, 1, n + 2, f->file) == n + 2;
}

int write_doc_prof_structure(GFILE*) { return 0; }

int write_doc_prof(GFILE* f) {
  cals_struct* s = cals_specs(f);
  Geometry g = geometry_of(s);
  Bytes characteristics;
  ber_put_int(characteristics, 0x81, 0);
  ber_put(characteristics, 0xA2, write_non_basic(s, g));
  ber_put(characteristics, 0x84, Bytes(kProfileOid, kProfileOid + sizeof kProfileOid));
  Bytes oid;
  ber_put(oid, 0x06, Bytes(kClassOid, kClassOid + sizeof kClassOid));
  ber_put(characteristics, 0xA5, oid);
  ber_put_int(characteristics, 0x86, 0);
  Bytes version;
  ber_put_text(version, 0x43, "ISO 8613");
  ber_put_text(version, 0x44, "1991-12-31");
  ber_put(characteristics, 0xA8, version);
  ber_put(characteristics, 0xAA, write_doc_defaults(s, g));

  Bytes management;
  // The reference falls back in two steps: the document reference, then the notes of the current
  // dialect, then the fixed sentence.
  ber_put_text(management, 0x43, chosen(s->doc_reference, chosen(notes_of(s), kNoReference)));
  Bytes a5, a7;
  ber_put(a5, 0xA5, management);
  ber_put(a7, 0xA7, a5);

  Bytes profile;
  ber_put(profile, 0x81, Bytes{'1'});
  ber_put(profile, 0xA2, characteristics);
  ber_put(profile, 0xA3, a7);
  Bytes out;
  ber_put(out, 0xA0, profile);
  return put_structure(f, out, 1);
}

int write_layout_root(GFILE* f) {
  cals_struct* s = cals_specs(f);
  Bytes attributes;
  ber_put(attributes, 0x41, Bytes{'1'});
  ber_put(attributes, 0xA0, numeric_zero());
  if (level33(s)) ber_put(attributes, 0x99, level33_name({0}));
  return put_structure(f, layout_object(0, attributes), 2);
}

int write_composite_page(GFILE* f, int page) {
  cals_struct* s = cals_specs(f);
  Geometry g = geometry_of(s);
  Bytes attributes;
  ber_put(attributes, 0x41, identifier({1, page}));
  ber_put(attributes, 0xA0, numeric_zero());
  if (level33(s)) ber_put(attributes, 0x99, level33_name({2}));
  if (s->page_position[0] || s->page_position[1])
    cals2_w_page_pos(attributes, 0xAF, uint32_t(s->page_position[0]), uint32_t(s->page_position[1]));
  // Each page carries its own size and medium whether or not the document defaults already state
  // them.
  cals2_w_page_dims(attributes, 0xA4, g.w, g.h, false);
  cals2_w_medium(attributes, 0xB0, g.w, g.h, 0);
  return put_structure(f, layout_object(2, attributes), 3);
}

int write_frame(GFILE* f, int page) {
  cals_struct* s = cals_specs(f);
  Bytes attributes;
  ber_put(attributes, 0x41, identifier({1, page, 0}));
  ber_put(attributes, 0xA0, numeric_zero());
  if (level33(s)) ber_put(attributes, 0x99, level33_name({2, 8}));
  return put_structure(f, layout_object(3, attributes), 4);
}

int write_block(GFILE* f, int page) {
  cals_struct* s = cals_specs(f);
  Geometry g = geometry_of(s);
  Bytes attributes;
  ber_put(attributes, 0x41, identifier({1, page, 0, 0}));
  ber_put(attributes, 0xA1, numeric_zero());
  if (level33(s)) ber_put(attributes, 0x99, level33_name({3, 0}));
  if (s->page_position[0] || s->page_position[1])
    cals2_w_page_pos(attributes, 0xA3, uint32_t(s->page_position[0]), uint32_t(s->page_position[1]));
  cals2_w_page_dims(attributes, 0xA4, g.w, g.h, false);
  ber_put_text(attributes, 0x8E, chosen(s->user_name, kNoName));
  ber_put_text(attributes, 0x88, chosen(s->user_comments, chosen(notes_of(s), kNoComments)));
  return put_structure(f, layout_object(4, attributes), 5);
}

int write_content_attr(GFILE* f, int page) {
  cals_struct* s = cals_specs(f);
  Geometry g = geometry_of(s);
  Bytes coding_attributes;
  // These are pels and lines, not the basic measurement units used for the page and block.
  cals2_w_dims(coding_attributes, uint32_t(s->width), uint32_t(s->height));
  size_t tiles = 0;
  if (g.tiled) {
    cals2_w_tile_org(coding_attributes, 0, 0);
    // Rounds up so that a partial tile at the edge counts: a width of CALS_TILE + 1 gives two
    // tiles across.
    int64_t across = (int64_t(s->width) + CALS_TILE - 1) / CALS_TILE;
    int64_t down = (int64_t(s->height) + CALS_TILE - 1) / CALS_TILE;
    tiles = size_t(across * down);
    Bytes kinds;
    // Each kind takes exactly three octets (tag, length 1, value), so the value for tile t lies 3
    // x t octets after the first one. All tiles start out with the same kind.
    for (size_t t = 0; t < tiles; ++t)
      kinds.insert(kinds.end(), {BER_INTEGER, 1, g.bitmap ? CALS_TILE_BITMAP : CALS_TILE_G4});
    ber_put(coding_attributes, 0xA9, kinds);
  }
  Bytes attributes;
  ber_put(attributes, 0x40, identifier({1, page, 0, 0, 0}));
  ber_put(attributes, 0x86, coding_oid(g.coding));
  ber_put(attributes, 0xA2, coding_attributes);
  // The indefinite length lets the portion begin before its size is known; BER requires two zero
  // octets to close it later. The attribute set inside has a definite length.
  Bytes out{0xA3, BER_INDEFINITE};
  ber_put(out, BER_SET, attributes);
  // The kinds list ends the attributes: its first kind octet lies 3 x tiles - 1 octets
  // before their end.
  int64_t here = f->ftell(f->file);
  if (g.tiled) {
    // Must be computed before the sequence head below is appended, since it counts back from the
    // end of the attributes. With here = 1000, 100 octets in out and 4 tiles, the list starts at
    // 1088 and its first value is at 1090.
    s->kinds_position = here + int64_t(out.size()) - int64_t(3 * tiles) + 2;
    // Opens a second indefinite-length level around the tiles, so a tiled portion needs two end
    // markers where an untiled one needs one.
    out.insert(out.end(), {BER_SEQUENCE, BER_INDEFINITE});
  }
  if (put_structure(f, out, 7)) return 7;
  // Set only once the head is fully written; after a failure the portion is not marked open.
  s->content_open = true;
  return 0;
}
