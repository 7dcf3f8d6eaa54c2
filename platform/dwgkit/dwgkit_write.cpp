// Writing of AC1009 drawings: the calls gather the header, the table entries, the
// entities (with their extended data) and the block definitions; terminatewrite lays the
// file out (header, entity section, tables, block section, closing directory, each with
// its sentinels and checksums) and writes it in one piece, so a write that fails part way
// leaves no half-written drawing.
#include "platform/dwgkit/dwgkit_state.h"

#include "platform/paths.h"

#include <algorithm>
#include <cstring>

using namespace dwgkit;

namespace {

// Block numbers a drawing can hold (the entry number is stored in 16 bits).
constexpr int MAX_BLOCKS = 65536;

// Each call asks current() afresh and keeps no Drawing pointer of its own between calls.
Drawing& writer() { return current(); }

bool writing() { return writer().out != nullptr; }

// Clearing pending_ok makes emitentity return 0 until another writeentity2 succeeds, so one
// encoded record cannot be added twice.
void reset_entity(Drawing& d) {
  d.xdata.b.clear();
  d.pending.b.clear();
  d.pending_ok = false;
}

}  // namespace

// Starts a write in the current slot. A file still open there is given up first, and its gathered
// records are cleared once the new file opens. The second argument is ignored, since the records
// are held in growing vectors. Returns 0 for a null or empty path or a failed open, which leaves
// the slot with no write under way.
int initializewrite(const char* path, int) {
  Drawing& d = writer();
  if (d.out) plat_fdiscard(d.out);
  d.out = nullptr;
  if (!path || !*path) return 0;
  d.out = open_file(path, "wb");
  if (!d.out) return 0;
  // Gives the slot usable header values, because writeentity2 and terminatewrite read whdr even
  // when writeheader is not called.
  dwg_default_header(&d.whdr);
  d.header_written = false;
  for (auto& t : d.tables) t.clear();
  d.writing_table = -1;
  d.entities.b.clear();
  d.blocks.b.clear();
  d.in_blocks = false;
  d.block_def.clear();
  d.last_owner = 0;
  reset_entity(d);
  return 1;
}

int setoutputversion(int version) { return writing() && version == DWG_VERSION_AC1009; }

// Takes a copy of the global dwg_header, so later changes to it need another call. Call it before
// the entities: writeentity2 reads the copy's handling flag when it encodes them.
int writeheader() {
  Drawing& d = writer();
  if (!d.out) return 0;
  d.whdr = dwg_header;
  d.header_written = true;
  return 1;
}

// ---- Tables ----

namespace {

int start_table_write(int t) {
  Drawing& d = writer();
  if (!d.out) return 0;
  // Starting a table again drops the entries gathered for it before; the other tables keep theirs.
  d.tables[t].clear();
  d.writing_table = t;
  return 1;
}

int write_table(int t) {
  Drawing& d = writer();
  if (!d.out || d.writing_table != t) return 0;
  // The directory stores the count in 16 bits, so 65535 entries is the most a table can take.
  if (d.tables[t].size() >= 0xFFFF) return 0;
  d.tables[t].push_back(dwg_table_entry);
  // Fills the body bytes of the stored copy, which encode_entry later writes out as they are.
  entry_body_from_fields(t, &d.tables[t].back());
  return 1;
}

}  // namespace

int startblockheaderwrite() { return start_table_write(dwg_table::blockheader); }
int writeblockheader() { return write_table(dwg_table::blockheader); }
int startlayerwrite() { return start_table_write(dwg_table::layer); }
int writelayer() { return write_table(dwg_table::layer); }
int startshapewrite() { return start_table_write(dwg_table::shapefile); }
int writeshapefile() { return write_table(dwg_table::shapefile); }
int startlinetypewrite() { return start_table_write(dwg_table::linetype); }
int writelinetype() { return write_table(dwg_table::linetype); }
int startviewwrite() { return start_table_write(dwg_table::view); }
int writeview() { return write_table(dwg_table::view); }
int startucswrite() { return start_table_write(dwg_table::ucs); }
int writeucs() { return write_table(dwg_table::ucs); }
int startvportwrite() { return start_table_write(dwg_table::vport); }
int writevport() { return write_table(dwg_table::vport); }
int startregappwrite() { return start_table_write(dwg_table::regapp); }
int writeregapp() { return write_table(dwg_table::regapp); }
int startdimstylewrite() { return start_table_write(dwg_table::dimstyle); }
int writedimstyle() { return write_table(dwg_table::dimstyle); }
int startvportenthdrwrite() { return start_table_write(dwg_table::vportenthdr); }
int writevportenthdr() { return write_table(dwg_table::vportenthdr); }

// ---- Entities and block definitions ----

int startentitywrite() {
  Drawing& d = writer();
  if (!d.out) return 0;
  // Only the target changes here. Records already gathered in either section stay, so a caller can
  // switch between entities and blocks and go on appending.
  d.in_blocks = false;
  reset_entity(d);
  return 1;
}

int startblockdefwrite() {
  Drawing& d = writer();
  if (!d.out) return 0;
  d.in_blocks = true;
  reset_entity(d);
  return 1;
}

// Marks where the definition of block header entry number block begins, so it is called before
// that block's first entity is emitted. Skipped numbers are filled with -1: a first call with
// block 2 on an empty block section leaves -1, -1, 0.
int initializeblockdef(int block) {
  Drawing& d = writer();
  if (!d.out || !d.in_blocks || block < 0 || block >= MAX_BLOCKS) return 0;
  if (size_t(block) >= d.block_def.size()) d.block_def.resize(size_t(block) + 1, -1);
  d.block_def[size_t(block)] = long(d.blocks.size());
  return 1;
}

// Begins an entity. It clears the extended data too, so writeextendeddata calls belong between
// this call and writeentity2. The result is 1 for types 1 to 0x7F other than DWG_JUMP.
int writeentity1() {
  Drawing& d = writer();
  if (!d.out) return 0;
  reset_entity(d);
  d.wenthdr = dwg_entity_header;
  return d.wenthdr.type > 0 && d.wenthdr.type < 0x80 && d.wenthdr.type != DWG_JUMP;
}

int startextendeddatawrite() {
  Drawing& d = writer();
  if (!d.out) return 0;
  d.xdata.b.clear();
  return 1;
}

int writeextendeddata() {
  Drawing& d = writer();
  if (!d.out) return 0;
  Out item;
  encode_xdata_item(item, dwg_xdata);
  // The item is encoded on its own first, so one that encodes to nothing or would take the total
  // past 65535 bytes leaves the data gathered so far unchanged.
  if (item.size() == 0 || d.xdata.size() + item.size() > 0xFFFF) return 0;
  d.xdata.bytes(item.b.data(), item.size());
  return 1;
}

int writeentity2() {
  Drawing& d = writer();
  if (!d.out) return 0;
  // The header record is taken again: its extrusion is known only after readentity2, and
  // a merge renumbers its layer between the two calls.
  d.wenthdr = dwg_entity_header;
  d.pending.b.clear();
  encode_entity(d.pending, d.wenthdr, dwg_entity, d.xdata.b, d.whdr.handling != 0,
                uint32_t(d.last_owner));
  // A record longer than 65535 bytes is refused here, and emitentity then has nothing to add.
  d.pending_ok = d.pending.size() <= 0xFFFF;
  return d.pending_ok ? 1 : 0;
}

int emitentity() {
  Drawing& d = writer();
  if (!d.out || !d.pending_ok) return 0;
  Out& section = d.in_blocks ? d.blocks : d.entities;
  // A SEQEND names its owner by address: entities by file offset, block entities by
  // their offset in the block section.
  const bool owner = (d.wenthdr.type == DWG_POLYLINE || d.wenthdr.type == DWG_INSERT) &&
                     d.wenthdr.has_following;
  // Must run before the record is appended: section.size() is then the offset at which this record
  // will start. The first entity of a drawing gets AC1009_ENTITIES_START + 0.
  if (owner)
    d.last_owner = d.in_blocks ? long(IN_BLOCKS | section.size())
                               : long(AC1009_ENTITIES_START + section.size());
  section.bytes(d.pending.b.data(), d.pending.size());
  reset_entity(d);
  return 1;
}

// ---- Laying the file out ----

namespace {

// Writes one ten-byte directory record: entry size, entry count, a zero word and the address of
// the first entry.
void put_dir(unsigned char* p, int size, int count, uint32_t address) {
  plat_put_le16(p, uint16_t(size));
  plat_put_le16(p + 2, uint16_t(count));
  plat_put_le16(p + 4, 0);
  plat_put_le32(p + 6, address);
}

void encode_entry(Out& o, const DWG_TABLE_ENTRY& src, int table, long block_def) {
  DWG_TABLE_ENTRY e = src;
  // The definition offset is known only now, so it is put over the first four body bytes of a
  // copy. A block without a definition gets offset 0.
  if (table == dwg_table::blockheader) plat_put_le32(e.body, uint32_t(block_def < 0 ? 0 : block_def) | IN_BLOCKS);
  const size_t start = o.size();
  o.rc(e.flag);
  unsigned char name[DWG_NAME_MAX] = {};
  // Copying into a zeroed buffer keeps whatever follows the terminator in e.name out of the file.
  std::memcpy(name, e.name, strnlen(e.name, DWG_NAME_MAX));
  o.bytes(name, DWG_NAME_MAX);
  o.rs(0xFFFF);
  // The body fills what the other parts leave, so the entry takes exactly AC1009_ENTRY_SIZE bytes,
  // as terminatewrite counted when it set the addresses.
  o.bytes(e.body, size_t(AC1009_ENTRY_SIZE[table] - ENTRY_HEAD - ENTRY_USED - CHECKSUM));
  o.rs(checksum(o.b.data() + start, o.size() - start));
}

void put_header_vars(unsigned char* file, const DWG_HEADER& h) {
  // The raw block goes in first, so that the named fields written after it prevail where they
  // overlap.
  std::memcpy(file + OFF_VARS, h.vars, DWG_HEADER_VARS);
  for (int i = 0; i < 3; i++) {
    plat_put_le_double(file + OFF_INSBASE + 8 * i, h.insbase[i]);
    plat_put_le_double(file + OFF_EXTMIN + 8 * i, h.extmin[i]);
    plat_put_le_double(file + OFF_EXTMAX + 8 * i, h.extmax[i]);
  }
  for (int i = 0; i < 2; i++) {
    plat_put_le_double(file + OFF_LIMMIN + 8 * i, h.limmin[i]);
    plat_put_le_double(file + OFF_LIMMAX + 8 * i, h.limmax[i]);
    plat_put_le_double(file + OFF_VIEWCTR + 8 * i, h.viewctr[i]);
  }
  plat_put_le_double(file + OFF_VIEWSIZE, h.viewsize);
  std::memset(file + OFF_MENU, 0, MENU_LEN);
  std::memcpy(file + OFF_MENU, h.menu, strnlen(h.menu, MENU_LEN));
  plat_put_le16(file + OFF_HANDLING, uint16_t(h.handling ? 1 : 0));
  std::memcpy(file + OFF_HANDSEED, h.handseed, 8);
}

}  // namespace

// Works in two passes: the first computes the addresses, the second appends the bytes in the same
// order. A change to one pass must be matched in the other, or the stored addresses point to the
// wrong place. The slot's file is closed on success and failure alike.
int terminatewrite() {
  Drawing& d = writer();
  if (!d.out) return 0;
  const DWG_HEADER& h = d.whdr;

  // Where everything goes.
  const size_t ent_start = AC1009_ENTITIES_START;
  const size_t ent_end = ent_start + d.entities.size();
  size_t pos = ent_end + 16;
  uint32_t address[dwg_table::count];
  // Each table stands between two 16-byte sentinels, and its address is that of its first entry.
  // With no entities the first table is at ent_start + 32; if it holds 2 entries of size s, the
  // next is at ent_start + 64 + 2s.
  for (int t = 0; t < dwg_table::count; t++) {
    pos += 16;
    address[t] = uint32_t(pos);
    pos += d.tables[t].size() * size_t(AC1009_ENTRY_SIZE[t]);
    pos += 16;
  }
  pos += 16;
  const size_t blk_start = pos;
  pos += d.blocks.size();
  pos += 16 + 16;
  const size_t ext_start = pos;
  // Stored addresses share their 32 bits with section marks such as IN_BLOCKS. ext_start lies
  // behind the entities, tables and blocks, so this one test covers them all.
  if (ext_start > ADDRESS_MASK) {
    plat_fdiscard(d.out);
    d.out = nullptr;
    return 0;
  }

  Out f;
  f.b.assign(ent_start, 0);
  // p is good only until f grows, as appending may move the buffer. Everything written through p
  // must come before the first f.bytes below.
  unsigned char* p = f.b.data();
  std::memcpy(p, "AC1009", RELEASE_LEN);
  p[0x0C] = 1;
  plat_put_le16(p + 0x0D, 3);
  plat_put_le16(p + 0x0F, 5);
  plat_put_le16(p + 0x11, 205);
  plat_put_le32(p + OFF_ENTITIES_START, uint32_t(ent_start));
  plat_put_le32(p + OFF_ENTITIES_END, uint32_t(ent_end));
  plat_put_le32(p + OFF_BLOCKS_START, uint32_t(blk_start));
  plat_put_le32(p + OFF_BLOCKS_SIZE, uint32_t(d.blocks.size()) | IN_BLOCKS);
  plat_put_le32(p + OFF_EXTRAS_START, uint32_t(ext_start));
  plat_put_le32(p + OFF_EXTRAS_SIZE, IN_EXTRAS);
  put_header_vars(p, h);
  for (int t = 0; t < dwg_table::count; t++)
    put_dir(p + table_dir_offset(t), AC1009_ENTRY_SIZE[t], int(d.tables[t].size()), address[t]);
  // Covers all bytes before it, so it comes after the last header field and directory record.
  plat_put_le16(p + OFF_VARS_END, checksum(p, OFF_VARS_END));
  std::memcpy(p + OFF_VARS_END + 2, HEADER_END.b, 16);

  f.bytes(d.entities.b.data(), d.entities.size());
  f.sentinel(ENTITIES_END);
  for (int t = 0; t < dwg_table::count; t++) {
    f.sentinel(TABLE_BEGIN[t]);
    for (size_t i = 0; i < d.tables[t].size(); i++) {
      // Entry i of the block header table belongs to block_def[i]; encode_entry ignores the value
      // for other tables.
      long def = i < d.block_def.size() ? d.block_def[i] : -1;
      encode_entry(f, d.tables[t][i], t, def);
    }
    f.sentinel(TABLE_END[t]);
  }
  f.sentinel(BLOCKS_BEGIN);
  f.bytes(d.blocks.b.data(), d.blocks.size());
  f.sentinel(BLOCKS_END);
  f.sentinel(EXTRAS_BEGIN);
  f.sentinel(EXTRAS_END);
  f.sentinel(AUX_BEGIN);

  // Closing directory: the section addresses and the table directory once more.
  const size_t aux = f.size();
  f.rs(0x10);
  f.rs(0x8A);
  f.rl(uint32_t(ent_start));
  f.rl(uint32_t(ent_end));
  f.rl(uint32_t(blk_start));
  f.rl(uint32_t(ext_start));
  f.rs(h.handling ? 1 : 0);
  f.bytes(h.handseed, 8);
  f.rs(dwg_table::count);
  for (int t = 0; t < dwg_table::count; t++) {
    f.rs(AUX_TABLE_ID[t]);
    f.rs(AC1009_ENTRY_SIZE[t]);
    f.rs(int(d.tables[t].size()));
    f.rl(address[t]);
  }
  // The extra section is empty, so this is the offset just past its end sentinel, where AUX_BEGIN
  // starts.
  f.rl(uint32_t(ext_start + 16));
  f.rs(checksum(f.b.data() + aux, f.size() - aux));
  f.sentinel(FILE_END);

  bool ok = std::fwrite(f.b.data(), 1, f.size(), d.out) == f.size();
  if (ok) {
    // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
    ok = std::fclose(d.out) == 0;
  } else {
    plat_fdiscard(d.out);
  }
  d.out = nullptr;
  return ok ? 1 : 0;
}
