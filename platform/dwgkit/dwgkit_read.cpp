// Reading of DWG drawings, releases AC1002 to AC1009: the header with its variables and
// table directory, the tables entry by entry, the entity section (following its jump
// records), extended data and block definitions. Every address, count and size read from
// the file is checked against the file before it is used; a failed check makes the call
// return 0. Later releases are refused by readheader with their release string kept.
#include "platform/dwgkit/dwgkit_state.h"

#include "platform/paths.h"

#include <algorithm>
#include <cstring>

// Picks the slot the calls below work on. The record globals that follow exist once for both
// slots, so a read on one drawing overwrites what the other left there.
int dwg_current = 0;
DWG_HEADER dwg_header;
DWG_TABLE_ENTRY dwg_table_entry;
DWG_ENTITY_HEADER dwg_entity_header;
DWG_ENTITY dwg_entity;
DWG_XDATA dwg_xdata;

namespace dwgkit {

DWG_FOPEN opener = nullptr;

namespace {
Drawing slots[2];

// Drawings larger than this are refused rather than read into memory.
constexpr long MAX_FILE_BYTES = 1L << 30;
}  // namespace

// A dwg_current other than 1 falls back to slot 0, so a stray value cannot index past the array.
Drawing& current() { return slots[dwg_current == 1 ? 1 : 0]; }

FILE* open_file(const char* path, const char* mode) {
  return opener ? opener(path, mode) : plat_fopen(path, mode);
}

}  // namespace dwgkit

using namespace dwgkit;

void dwg_set_fopen(DWG_FOPEN fn) { opener = fn; }

// The named fields and the raw variables are filled separately. vars starts at file offset
// OFF_VARS, so the view height at 0xE0 lands at index 0xE0 - 0x5E = 130.
void dwg_default_header(DWG_HEADER* h) {
  std::memset(h, 0, sizeof *h);
  h->version = DWG_VERSION_AC1009;
  std::memcpy(h->release, "AC1009", 7);
  std::strcpy(h->menu, "acad");
  h->limmax[0] = 12;
  h->limmax[1] = 9;
  h->viewctr[0] = 6;
  h->viewctr[1] = 4.5;
  h->viewsize = 9;
  plat_put_le_double(h->vars + (OFF_VIEWSIZE - OFF_VARS), 9);
}

// Resets both slots, handing an open output to plat_fdiscard first because assigning a fresh
// Drawing would lose the handle. current() depends on dwg_current, so the loop moves it, and slot
// 0 is selected afterwards.
void initad() {
  for (int i = 0; i < 2; i++) {
    dwg_current = i;
    Drawing& d = current();
    if (d.out) plat_fdiscard(d.out);
    d = Drawing();
  }
  dwg_current = 0;
}

// Loads the whole file into memory, so later reads work on d.data and the file is closed before
// returning. A read already open in the slot is closed first, even when the path turns out to be
// null or empty. An empty file succeeds here and is refused by readheader.
int initializeread(const char* path, int, int, int) {
  Drawing& d = current();
  d.close_read();
  if (!path || !*path) return 0;
  FILE* f = open_file(path, "rb");
  if (!f) return 0;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  // The size is checked before the buffer is allocated; a failed seek or ftell gives -1 and is
  // rejected here too.
  ok = ok && size >= 0 && size <= MAX_FILE_BYTES && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    d.data.resize(size_t(size));
    ok = std::fread(d.data.data(), 1, d.data.size(), f) == d.data.size();
  }
  std::fclose(f);
  if (!ok) {
    d.data.clear();
    return 0;
  }
  d.reading = true;
  return 1;
}

int terminateread() {
  Drawing& d = current();
  bool was = d.reading;
  d.close_read();
  return was ? 1 : 0;
}

// ---- Header ----

namespace {

// A header real the release stores; one it lacks keeps the value the record held.
void rd_at(double* v, const std::vector<unsigned char>& b, size_t at, size_t limit) {
  // The whole eight bytes must lie below limit: a real at 0xE0 is taken only when limit is at
  // least 0xE8.
  if (at + 8 <= limit) *v = plat_get_le_double(b.data() + at);
}

// Section [start, start + length) inside the file; false when it does not fit.
bool section(size_t file, uint32_t start, uint32_t length, size_t* s, size_t* e) {
  // The sum is made in 64 bits so that a large start plus length cannot wrap past the check. Only
  // the length is masked: in a 1000-byte file, start 900 with length 0x80000064 counts as 100
  // bytes and ends exactly at 1000.
  uint64_t end = uint64_t(start) + (length & ADDRESS_MASK);
  if (start > file || end > file) return false;
  *s = start;
  *e = size_t(end);
  return true;
}

bool read_table_dirs(Drawing& d, DWG_HEADER& h, size_t vars_end) {
  const bool checksummed = d.version == DWG_VERSION_AC1009;
  // Smallest entry the release can have. read_table subtracts these same parts from the entry size
  // in unsigned arithmetic, which would wrap if a smaller size got through.
  const int overhead = ENTRY_HEAD + (checksummed ? ENTRY_USED + CHECKSUM : 0);
  for (int t = 0; t < dwg_table::count; t++) {
    size_t at = table_dir_offset(t);
    // Cleared before the place is tested, so a table the release lacks reads as empty instead of
    // keeping values from an earlier header.
    d.table_count[t] = d.table_size[t] = 0;
    d.table_address[t] = 0;
    h.table_count[t] = h.table_size[t] = 0;
    h.table_address[t] = 0;
    if (at + TABLE_DIR_LEN > vars_end) continue;  // the release has no such table
    const unsigned char* p = d.data.data() + at;
    int size = plat_get_le16(p);
    int count = plat_get_le16(p + 2);
    uint32_t address = plat_get_le32(p + 6);
    // An empty table is never read from, so its size and address are not checked.
    if (count > 0) {
      if (size < overhead) return false;
      uint64_t end = uint64_t(address) + uint64_t(count) * uint64_t(size);
      if (address > d.data.size() || end > d.data.size()) return false;
    }
    d.table_count[t] = count;
    d.table_size[t] = size;
    d.table_address[t] = address;
    h.table_count[t] = count;
    h.table_size[t] = size;
    h.table_address[t] = long(address);
  }
  return true;
}

}  // namespace

// Parses the header and opens the way for the table and entity calls, which refuse to start until
// header_ok is set. That flag is cleared first and set last, so a failure halfway leaves the
// drawing closed to them even though dwg_header may be partly filled.
int readheader() {
  Drawing& d = current();
  DWG_HEADER& h = dwg_header;
  d.header_ok = false;
  d.in_section = false;
  if (!d.reading) return 0;
  const std::vector<unsigned char>& b = d.data;
  std::memset(h.release, 0, sizeof h.release);
  if (!b.empty()) std::memcpy(h.release, b.data(), std::min(b.size(), RELEASE_LEN));
  h.version = d.version = b.size() >= RELEASE_LEN ? release_code(h.release) : -1;
  // This length covers the section addresses and the first five directory entries, which end at
  // 0x2C + 5 * 10 = 0x5E, the start of the variables.
  if (d.version < 0 || b.size() < OFF_VARS) return 0;

  const unsigned char* p = b.data();
  uint32_t ent_start = plat_get_le32(p + OFF_ENTITIES_START);
  uint32_t ent_end = plat_get_le32(p + OFF_ENTITIES_END);
  // Entities starting at or after OFF_VARS also keep the later vars_end - OFF_VARS from going
  // below zero.
  if (ent_start < OFF_VARS || ent_end < ent_start || ent_end > b.size()) return 0;
  d.ent_start = ent_start;
  d.ent_end = ent_end;
  if (!section(b.size(), plat_get_le32(p + OFF_BLOCKS_START), plat_get_le32(p + OFF_BLOCKS_SIZE),
               &d.blk_start, &d.blk_end))
    return 0;
  if (!section(b.size(), plat_get_le32(p + OFF_EXTRAS_START), plat_get_le32(p + OFF_EXTRAS_SIZE),
               &d.ext_start, &d.ext_end))
    return 0;

  // Header variables end where the entities begin; AC1009 closes them with a checksum
  // and a sentinel.
  size_t vars_end = std::min<size_t>(ent_start, OFF_VARS_END);
  if (!read_table_dirs(d, h, vars_end)) return 0;
  // A release with fewer variables fills only the front of h.vars: entities at 0x100 give 0x100 -
  // 0x5E = 162 bytes, and the rest keeps its former contents.
  std::memcpy(h.vars, p + OFF_VARS, vars_end - OFF_VARS);

  for (int i = 0; i < 3; i++) {
    rd_at(&h.insbase[i], b, OFF_INSBASE + 8 * i, vars_end);
    rd_at(&h.extmin[i], b, OFF_EXTMIN + 8 * i, vars_end);
    rd_at(&h.extmax[i], b, OFF_EXTMAX + 8 * i, vars_end);
  }
  for (int i = 0; i < 2; i++) {
    rd_at(&h.limmin[i], b, OFF_LIMMIN + 8 * i, vars_end);
    rd_at(&h.limmax[i], b, OFF_LIMMAX + 8 * i, vars_end);
    rd_at(&h.viewctr[i], b, OFF_VIEWCTR + 8 * i, vars_end);
  }
  rd_at(&h.viewsize, b, OFF_VIEWSIZE, vars_end);
  if (OFF_MENU + MENU_LEN <= vars_end) {
    std::memcpy(h.menu, p + OFF_MENU, MENU_LEN);
    h.menu[MENU_LEN] = 0;
  }
  // The two handling bytes at 0x4EC sit directly before the seed at 0x4EE, so one check covers
  // both.
  if (OFF_HANDSEED + 8 <= vars_end) {
    h.handling = plat_get_le16(p + OFF_HANDLING);
    std::memcpy(h.handseed, p + OFF_HANDSEED, 8);
  }
  h.entities_start = long(d.ent_start);
  h.entities_end = long(d.ent_end);
  h.blocks_start = long(d.blk_start);
  h.blocks_end = long(d.blk_end);
  h.extras_start = long(d.ext_start);
  h.extras_end = long(d.ext_end);
  d.header_ok = true;
  return 1;
}

// ---- Tables ----

namespace {

// Rewinds the table to its first entry. Rewinding the block table also forgets the chosen block,
// so startblockdefread refuses until readblockheader has returned another.
int start_table(int t) {
  Drawing& d = current();
  if (!d.header_ok) return 0;
  d.table_next[t] = 0;
  if (t == dwg_table::blockheader) d.block_offset = -1;
  return 1;
}

int read_table(int t) {
  Drawing& d = current();
  if (!d.header_ok || d.table_next[t] >= d.table_count[t]) return 0;
  // The index moves on before decoding, so an entry that fails is not tried again by the next
  // call.
  const int n = d.table_next[t]++;
  const size_t size = size_t(d.table_size[t]);
  Cursor c(d.data.data() + d.table_address[t] + size_t(n) * size, size);
  DWG_TABLE_ENTRY& e = dwg_table_entry;
  e.flag = c.rc();
  c.bytes(e.name, DWG_NAME_MAX);
  e.name[DWG_NAME_MAX] = 0;
  size_t body = size - ENTRY_HEAD;
  if (d.version == DWG_VERSION_AC1009) {
    c.rs();  // use count
    body -= ENTRY_USED + CHECKSUM;
  }
  // A body longer than the record is cut short. The remainder needs no skipping, because the next
  // entry is found by index times entry size and not from this cursor.
  e.body_len = int(std::min(body, size_t(DWG_ENTRY_BODY_MAX)));
  c.bytes(e.body, size_t(e.body_len));
  if (!c.ok) return 0;
  entry_fields_from_body(t, &e);
  if (t == dwg_table::blockheader) d.block_offset = e.block_offset;
  return 1;
}

}  // namespace

// Each pair below shares start_table and read_table: the start call rewinds, then the read call
// fills dwg_table_entry until it returns 0 after the last entry.
int startblockheaderread() { return start_table(dwg_table::blockheader); }
int readblockheader() { return read_table(dwg_table::blockheader); }
int startlayerread() { return start_table(dwg_table::layer); }
int readlayer() { return read_table(dwg_table::layer); }
int startshaperead() { return start_table(dwg_table::shapefile); }
int readshapefile() { return read_table(dwg_table::shapefile); }
int startlinetyperead() { return start_table(dwg_table::linetype); }
int readlinetype() { return read_table(dwg_table::linetype); }
int startviewread() { return start_table(dwg_table::view); }
int readview() { return read_table(dwg_table::view); }
int startucsread() { return start_table(dwg_table::ucs); }
int readucs() { return read_table(dwg_table::ucs); }
int startvportread() { return start_table(dwg_table::vport); }
int readvport() { return read_table(dwg_table::vport); }
int startregappread() { return start_table(dwg_table::regapp); }
int readregapp() { return read_table(dwg_table::regapp); }
int startdimstyleread() { return start_table(dwg_table::dimstyle); }
int readdimstyle() { return read_table(dwg_table::dimstyle); }
int startvportenthdrread() { return start_table(dwg_table::vportenthdr); }
int readvportenthdr() { return read_table(dwg_table::vportenthdr); }

// ---- Entities ----

int startentityread() {
  // The entity walk and the block definition walk share one position, so starting either abandons
  // the other.
  Drawing& d = current();
  if (!d.header_ok) return 0;
  d.in_section = true;
  d.in_blockdef = false;
  d.blockdef_done = false;
  d.pos = d.ent_start;
  d.region_end = d.ent_end;
  d.steps = 0;
  d.entity_pending = false;
  return 1;
}

// Walks the definition of the block last returned by readblockheader, whose offset counts from the
// start of the blocks section. The region runs to the end of that whole section; readentity1 finds
// where the single definition stops.
int startblockdefread() {
  Drawing& d = current();
  if (!d.header_ok || d.block_offset < 0) return 0;
  size_t at = d.blk_start + size_t(d.block_offset);
  if (at >= d.blk_end) return 0;
  d.in_section = true;
  d.in_blockdef = true;
  d.blockdef_done = false;
  d.pos = at;
  d.region_end = d.blk_end;
  d.steps = 0;
  d.entity_pending = false;
  return 1;
}

// Ends whichever walk is active, but returns 1 only for a block definition. An entity walk
// interrupted by it must be started again from the beginning.
int endblockdefread() {
  Drawing& d = current();
  bool was = d.in_blockdef;
  d.in_section = d.in_blockdef = d.entity_pending = false;
  return was ? 1 : 0;
}

namespace {

// Returns 0 so that readentity1 can stop the walk and report it in one statement. Later calls keep
// returning 0 until a walk is started again.
int end_section(Drawing& d) {
  d.in_section = false;
  d.entity_pending = false;
  return 0;
}

// Where a jump record sends the walk: the section its address names, checked against the
// file's sections.
bool jump_target(Drawing& d, uint32_t address, size_t* at, size_t* end) {
  size_t s, e;
  // Tested before the blocks bit, so an address with both bits set goes to the extras section.
  // Without either bit the address is a plain file offset.
  if (address & IN_EXTRAS) {
    s = d.ext_start; e = d.ext_end;
  } else if (address & IN_BLOCKS) {
    s = d.blk_start; e = d.blk_end;
  } else if (address >= d.ent_start && address < d.ent_end) {
    *at = address;
    *end = d.ent_end;
    return true;
  } else if (address >= d.ext_start && address < d.ext_end) {
    *at = address;
    *end = d.ext_end;
    return true;
  } else {
    return false;
  }
  // A flagged address counts from its section's start: IN_BLOCKS with 0x120 and a section at
  // 0x2000 leads to 0x2120.
  uint64_t target = uint64_t(s) + (address & ADDRESS_MASK);
  if (target >= e) return false;
  *at = size_t(target);
  *end = e;
  return true;
}

}  // namespace

// Reads the common part of the next record and notes where its body lies, then steps past it. The
// caller may therefore skip readentity2 without disturbing the walk.
int readentity1() {
  Drawing& d = current();
  d.entity_pending = false;
  if (!d.header_ok || !d.in_section || d.blockdef_done) return end_section(d);
  // Each record is at least four bytes, so a walk longer than the file runs in a circle.
  if (++d.steps > d.data.size()) return end_section(d);
  if (d.pos >= d.region_end || d.region_end - d.pos < 4) return end_section(d);
  const unsigned char* p = d.data.data() + d.pos;
  // The top bit marks an erased record and is not part of the type: 0x81 is type 1, erased.
  const int type = p[0] & 0x7F;
  const size_t size = plat_get_le16(p + 2);
  if (size < 4 || size > d.region_end - d.pos) return end_section(d);
  // A BLOCK record after the first step belongs to the next definition, so the walk stops even if
  // no ENDBLK was met.
  if (d.in_blockdef && type == DWG_BLOCK && d.steps > 1) return end_section(d);

  DWG_ENTITY_HEADER& h = dwg_entity_header;
  // The record is shared between calls, so optional values are reset here; otherwise a record that
  // omits one would show the previous entity's.
  h.type = type;
  h.erased = (p[0] & ERASED_TYPE) ? 1 : 0;
  h.flag = p[1];
  h.has_xdata = 0;
  h.has_following = 0;
  h.handle_len = 0;
  h.paper = -1;
  h.layer = 0;
  h.opts = 0;
  h.color = 256;
  h.linetype = -1;
  h.thickness = 0;
  h.has_extrusion = 0;
  d.ent_at = d.pos;
  d.ent_len = size;

  if (type == DWG_JUMP) {
    if (size < 8) return end_section(d);
    size_t at, end;
    if (!jump_target(d, plat_get_le32(p + 4), &at, &end)) return end_section(d);
    d.pos = at;
    d.region_end = end;
    d.body_at = d.body_len = 0;
    d.entity_pending = true;
    // The jump is itself reported to the caller, with an empty body; the following call reads at
    // its target.
    return 1;
  }

  const size_t check = d.version == DWG_VERSION_AC1009 ? CHECKSUM : 0;
  if (size < 8 + check) return end_section(d);
  // The cursor leaves out the four leading bytes and the checksum, so decoding cannot run into it.
  // For a 60-byte AC1009 record at 1000 it spans 54 bytes; if the header takes 12, the body is 42
  // bytes at 1016.
  Cursor c(p + 4, size - 4 - check);
  int extra = 0;
  size_t xat = 0, xlen = 0;
  if (!decode_entity_header(c, d.version, &h, &extra, &xat, &xlen)) return end_section(d);
  d.xdata_at = d.pos + 4 + xat;
  d.xdata_len = xlen;
  d.xdata_pos = d.xdata_at;
  d.body_at = d.pos + 4 + c.at;
  d.body_len = size - 4 - check - c.at;
  d.pos += size;
  // ENDBLK is still returned to the caller; the flag makes the next call end the walk.
  if (d.in_blockdef && type == DWG_ENDBLK) d.blockdef_done = true;
  d.entity_pending = true;
  return 1;
}

// Goes back to the entity's first item. readentity1 already leaves the position there, so this is
// needed only to read the items again.
int startextendeddataread() {
  Drawing& d = current();
  if (!d.entity_pending) return 0;
  d.xdata_pos = d.xdata_at;
  return 1;
}

int readextendeddata() {
  Drawing& d = current();
  if (!d.entity_pending || d.xdata_pos >= d.xdata_at + d.xdata_len) return 0;
  const size_t end = d.xdata_at + d.xdata_len;
  Cursor c(d.data.data() + d.xdata_pos, end - d.xdata_pos);
  if (!decode_xdata_item(c, &dwg_xdata)) {
    // The size of a bad item is unknown, so the remaining ones are given up and further calls
    // return 0.
    d.xdata_pos = end;
    return 0;
  }
  d.xdata_pos += c.at;
  return 1;
}

// Decodes the body located by readentity1, using the type and flags still in dwg_entity_header.
// Reading an entity from the other drawing in between would replace that header and decode this
// body by the wrong one. A jump returns 1 and leaves dwg_entity untouched.
int readentity2() {
  Drawing& d = current();
  if (!d.entity_pending) return 0;
  if (dwg_entity_header.type == DWG_JUMP) return 1;
  Cursor c(d.data.data() + d.body_at, d.body_len);
  return decode_entity_body(c, d.version, dwg_entity_header, &dwg_entity) ? 1 : 0;
}
