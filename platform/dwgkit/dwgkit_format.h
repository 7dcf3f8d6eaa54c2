// Layout of DWG drawings of releases AC1002 to AC1009 as the kit reads and writes them:
// header offsets, table directory places, section sentinels, the record checksum, and the
// bounded byte cursor and growing buffer the reader and writer use. Internal to the kit.
#pragma once

#include "platform/byteorder.h"
#include "platform/dwgkit/dwgkit.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dwgkit {

// ---- File header ----
constexpr size_t RELEASE_LEN = 6;
constexpr size_t OFF_ENTITIES_START = 0x14;
constexpr size_t OFF_ENTITIES_END = 0x18;
constexpr size_t OFF_BLOCKS_START = 0x1C;
constexpr size_t OFF_BLOCKS_SIZE = 0x20;
constexpr size_t OFF_EXTRAS_START = 0x24;
constexpr size_t OFF_EXTRAS_SIZE = 0x28;
constexpr size_t OFF_TABLE_DIR = 0x2C;        // block, layer, style, linetype, view
constexpr size_t TABLE_DIR_LEN = 10;           // RS entry size, RS count, RS flags, RL address
constexpr size_t OFF_VARS = 0x5E;              // header variables begin here
constexpr size_t OFF_VARS_END = OFF_VARS + DWG_HEADER_VARS;  // AC1009: checksum follows
constexpr size_t AC1009_ENTITIES_START = OFF_VARS_END + 2 + 16;

// Directory places of the later tables, inside the header variables (file offsets).
constexpr size_t OFF_DIR_UCS = 0x3EF;
constexpr size_t OFF_DIR_VPORT = 0x500;
constexpr size_t OFF_DIR_REGAPP = 0x512;
constexpr size_t OFF_DIR_DIMSTYLE = 0x522;
constexpr size_t OFF_DIR_VPORTENTHDR = 0x69F;

// Header variables the kit names (file offsets).
constexpr size_t OFF_INSBASE = 0x60;
constexpr size_t OFF_EXTMIN = 0x78;
constexpr size_t OFF_EXTMAX = 0x90;
constexpr size_t OFF_LIMMIN = 0xA8;
constexpr size_t OFF_LIMMAX = 0xB8;
constexpr size_t OFF_VIEWCTR = 0xC8;
constexpr size_t OFF_VIEWSIZE = 0xE0;
constexpr size_t OFF_MENU = 0x194;
constexpr size_t MENU_LEN = 15;
constexpr size_t OFF_HANDLING = 0x4EC;
constexpr size_t OFF_HANDSEED = 0x4EE;

// Section addresses carry flag bits in their top bits.
constexpr uint32_t ADDRESS_MASK = 0x3FFFFFFF;
constexpr uint32_t IN_BLOCKS = 0x40000000;
constexpr uint32_t IN_EXTRAS = 0x80000000;

// Bits of an entity's flag byte.
constexpr int EF_COLOR = 0x01;
constexpr int EF_LINETYPE = 0x02;
constexpr int EF_ELEVATION = 0x04;   // planar kinds: elevation stored; 3-D kinds: points 2-D
constexpr int EF_THICKNESS = 0x08;
constexpr int EF_HANDLE = 0x20;
constexpr int EF_EXTRA = 0x40;
constexpr int EF_FOLLOWING = 0x80;   // POLYLINE/INSERT: VERTEX or ATTRIB records follow
// Bits of the extra byte.
constexpr int EX_XDATA = 0x02;
constexpr int EX_PAPER = 0x04;

constexpr int ERASED_TYPE = 0x80;

// Bytes of a table entry around its body: flag, name; AC1009 adds a use count and a
// checksum.
constexpr int ENTRY_HEAD = 1 + DWG_NAME_MAX;
constexpr int ENTRY_USED = 2;
constexpr int CHECKSUM = 2;

// Entry sizes of AC1009 tables, in table order.
constexpr int AC1009_ENTRY_SIZE[dwg_table::count] = {45, 41, 198, 191, 153, 109, 253, 37, 324, 43};
// Table numbers of the closing directory.
constexpr int AUX_TABLE_ID[dwg_table::count] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11};

// Named values of a viewport entry's body.
constexpr int VP_LOWER_LEFT = 0, VP_UPPER_RIGHT = 16, VP_TARGET = 32, VP_DIRECTION = 56,
              VP_TWIST = 80, VP_HEIGHT = 88, VP_CENTER = 96, VP_ASPECT = 112, VP_LENS = 120;

// Sixteen-byte marks that AC1009 files carry around each section.
struct Sentinel { unsigned char b[16]; };
extern const Sentinel HEADER_END, ENTITIES_END, BLOCKS_BEGIN, BLOCKS_END, EXTRAS_BEGIN,
    EXTRAS_END, AUX_BEGIN, FILE_END;
extern const Sentinel TABLE_BEGIN[dwg_table::count], TABLE_END[dwg_table::count];

// Record checksum of AC1009 (CRC-16, reflected polynomial 0xA001, seed 0xC0C1).
uint16_t checksum(const unsigned char* p, size_t n);

// Offset of the directory entry of table t in the header; 0 for none.
size_t table_dir_offset(int t);

// Release code of a release string; -1 when the kit does not read it.
int release_code(const char* release);
const char* release_name(int code);

// Entity kinds whose points carry their own z (flag bit 4 then means "2-D points").
bool is_3d_kind(int type);

// A bounded view of bytes: every read checks the bytes remain, and a failed read leaves
// ok false and returns 0.
struct Cursor {
  const unsigned char* p;
  size_t n, at = 0;
  bool ok = true;
  Cursor(const unsigned char* data, size_t len) : p(data), n(len) {}
  bool need(size_t k) {
    if (!ok || k > n - at) { ok = false; return false; }
    return true;
  }
  int rc() { return need(1) ? p[at++] : 0; }
  int rs() { if (!need(2)) return 0; int v = plat_get_le16(p + at); at += 2; return v; }
  int rs_signed() { return int16_t(uint16_t(rs())); }
  uint32_t rl() { if (!need(4)) return 0; uint32_t v = plat_get_le32(p + at); at += 4; return v; }
  double rd() { if (!need(8)) return 0; double v = plat_get_le_double(p + at); at += 8; return v; }
  bool bytes(void* out, size_t k) {
    if (k == 0) return ok;
    if (!need(k)) return false;
    std::memcpy(out, p + at, k);
    at += k;
    return true;
  }
  size_t left() const { return ok ? n - at : 0; }
};

// A growing byte buffer for the writer.
struct Out {
  std::vector<unsigned char> b;
  void rc(int v) { b.push_back(uint8_t(v)); }
  void rs(int v) { unsigned char t[2]; plat_put_le16(t, uint16_t(v)); b.insert(b.end(), t, t + 2); }
  void rl(uint32_t v) { unsigned char t[4]; plat_put_le32(t, v); b.insert(b.end(), t, t + 4); }
  void rd(double v) { unsigned char t[8]; plat_put_le_double(t, v); b.insert(b.end(), t, t + 8); }
  void bytes(const void* p, size_t k) {
    if (k == 0) return;
    const unsigned char* c = static_cast<const unsigned char*>(p);
    b.insert(b.end(), c, c + k);
  }
  void sentinel(const Sentinel& s) { bytes(s.b, sizeof s.b); }
  size_t size() const { return b.size(); }
};

// ---- Record codecs (dwgkit_codec.cpp) ----
// Entity records: decode fills the entity header (common part) and leaves the cursor at
// the entity's own values; decode_body fills the entity data record from there.
bool decode_entity_header(Cursor& c, int version, DWG_ENTITY_HEADER* h, int* extra,
                          size_t* xdata_at, size_t* xdata_len);
bool decode_entity_body(Cursor& c, int version, DWG_ENTITY_HEADER& h, DWG_ENTITY* e);
// Encodes a whole AC1009 entity record (checksum included) from the two records and the
// encoded extended data; handles are written only when with_handles.
void encode_entity(Out& out, const DWG_ENTITY_HEADER& h, const DWG_ENTITY& e,
                   const std::vector<unsigned char>& xdata, bool with_handles,
                   uint32_t seqend_owner);
// Extended data items.
bool decode_xdata_item(Cursor& c, DWG_XDATA* x);
void encode_xdata_item(Out& out, const DWG_XDATA& x);
// Table entries: body bytes to and from the named fields.
void entry_fields_from_body(int table, DWG_TABLE_ENTRY* t);
void entry_body_from_fields(int table, DWG_TABLE_ENTRY* t);

}  // namespace dwgkit
