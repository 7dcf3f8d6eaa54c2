// Merging two DWG drawings into a new one through the DWG kit: the host's header, tables,
// entities and blocks, then the second drawing's table entries where the host has none of
// that name, its entities at their own coordinates and its blocks after the host's, with
// every layer and block number renumbered to the merged tables. The host is the kit's
// drawing 0 (also the output), the second drawing its drawing 1.
#include <cstring>
#include <string>
#include <vector>

#include "platform/dwgkit/dwgkit.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

typedef int (*KitCall)();

// One table: its kit calls, how entries of the second drawing are matched, and the
// message when its arrays cannot be had.
struct TableKind {
  KitCall start_read, read, start_write, write;
  enum Match { BY_NAME, APPEND_RENAMED, DROP_FIRST } match;
  const char* array_message;
  const char* map_message;
};

enum { BLOCKS, LAYERS, STYLES, LINETYPES, VIEWS, UCS, VPORTS, REGAPPS, DIMSTYLES, VPORTENTS,
       TABLES };

const TableKind KINDS[TABLES] = {
    {startblockheaderread, readblockheader, startblockheaderwrite, writeblockheader,
     TableKind::APPEND_RENAMED, "Unable to allocate block array\n",
     "Unable to allocate block map array\n"},
    {startlayerread, readlayer, startlayerwrite, writelayer, TableKind::BY_NAME,
     "Unable to allocate layer array\n", "Unable to allocate layer map array\n"},
    {startshaperead, readshapefile, startshapewrite, writeshapefile, TableKind::BY_NAME,
     "Unable to allocate shape array\n", "Unable to allocate shape map array\n"},
    {startlinetyperead, readlinetype, startlinetypewrite, writelinetype, TableKind::BY_NAME,
     "Unable to allocate linetype array\n", "Unable to allocate linetype map array\n"},
    {startviewread, readview, startviewwrite, writeview, TableKind::BY_NAME,
     "Unable to allocate view array\n", "Unable to allocate viewmap array\n"},
    {startucsread, readucs, startucswrite, writeucs, TableKind::BY_NAME,
     "Unable to allocate ucs array\n", "Unable to allocate ucsmap array\n"},
    {startvportread, readvport, startvportwrite, writevport, TableKind::BY_NAME,
     "Unable to allocate vport array\n", "Unable to allocate vportmap array\n"},
    {startregappread, readregapp, startregappwrite, writeregapp, TableKind::BY_NAME,
     "Unable to allocate regapp array\n", "Unable to allocate regapp map array\n"},
    {startdimstyleread, readdimstyle, startdimstylewrite, writedimstyle, TableKind::BY_NAME,
     "Unable to allocate dimstyle array\n", "Unable to allocate dimstylemap array\n"},
    {startvportenthdrread, readvportenthdr, startvportenthdrwrite, writevportenthdr,
     TableKind::DROP_FIRST, "Unable to allocate vportenthdr array\n",
     "Unable to allocate vportenthdrmap array\n"},
};

// A merged table: its entries in output order, the host's entry count, the second
// drawing's entry count and, for entry j of the second drawing, map[j] its output number.
struct Merged {
  std::vector<DWG_TABLE_ENTRY> entries;
  size_t host = 0, second = 0;
  std::vector<int> map;
};

// Reads every entry of one table of the current drawing (as many as the file holds).
bool read_table(const TableKind& kind, std::vector<DWG_TABLE_ENTRY>* out) {
  if (!kind.start_read()) return true;  // a table the release lacks
  try {
    while (kind.read()) out->push_back(dwg_table_entry);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool merge_table(const TableKind& kind, Merged* t) {
  std::vector<DWG_TABLE_ENTRY> second;
  dwg_current = 0;
  bool ok = read_table(kind, &t->entries);
  dwg_current = 1;
  ok = ok && read_table(kind, &second);
  if (!ok) {
    qz_printf(2, kind.array_message);
    return false;
  }
  t->host = t->entries.size();
  t->second = second.size();
  try {
    t->map.assign(second.size(), 0);
    for (size_t j = 0; j < second.size(); j++) {
      DWG_TABLE_ENTRY& e = second[j];
      if (kind.match == TableKind::DROP_FIRST && j == 0) continue;
      if (kind.match == TableKind::BY_NAME) {
        size_t k = 0;
        while (k < t->host && std::strcmp(t->entries[k].name, e.name) != 0) k++;
        if (k < t->host) {
          t->map[j] = (int)k;  // the host's entry wins
          continue;
        }
      }
      if (kind.match == TableKind::APPEND_RENAMED && e.name[0] != '*') {
        bool taken = false;
        for (size_t k = 0; k < t->host && !taken; k++)
          taken = std::strcmp(t->entries[k].name, e.name) == 0;
        if (taken) {
          size_t n = std::strlen(e.name);
          if (n < DWG_NAME_MAX)
            std::strcat(e.name, "X");
          else
            e.name[DWG_NAME_MAX - 1] = 'X';
        }
      }
      t->map[j] = (int)t->entries.size();
      t->entries.push_back(e);
    }
  } catch (const std::bad_alloc&) {
    qz_printf(2, kind.map_message);
    return false;
  }
  return true;
}

void write_table(const TableKind& kind, const Merged& t) {
  dwg_current = 0;
  kind.start_write();
  for (const DWG_TABLE_ENTRY& e : t.entries) {
    dwg_table_entry = e;
    kind.write();
  }
}

// A layer or block number of the second drawing in the merged table; a number beyond
// the second drawing's table stays beyond the merged one, naming nothing there too.
int renumber(const Merged& t, int n) {
  if (n < 0) return n;
  if ((size_t)n >= t.second) return (int)t.entries.size() + (n - (int)t.second);
  return t.map[(size_t)n];
}

struct Copy {
  const Merged* layers = nullptr;  // set when the entities come from the second drawing
  const Merged* blocks = nullptr;
};

// Copies the entities of the section being read on drawing `from` to the output (drawing
// 0), up to the end of the section; section jump records are left to the kit.
void copy_entities(int from, const Copy& c) {
  std::vector<DWG_XDATA> xdata;
  for (;;) {
    dwg_current = from;
    std::memset(dwg_entity_header.extrusion, 0, sizeof dwg_entity_header.extrusion);
    if (readentity1() != 1) return;
    xdata.clear();
    if (dwg_entity_header.has_xdata && startextendeddataread())
      while (readextendeddata()) xdata.push_back(dwg_xdata);
    bool values = readentity2() != 0;
    if (dwg_entity_header.type == DWG_JUMP || !values) continue;
    if (c.layers) {
      dwg_entity_header.layer = renumber(*c.layers, dwg_entity_header.layer);
      if (dwg_entity_header.type == DWG_INSERT || dwg_entity_header.type == DWG_DIMENSION)
        dwg_entity.block = renumber(*c.blocks, dwg_entity.block);
    }
    dwg_current = 0;
    writeentity1();
    if (!xdata.empty() && startextendeddatawrite())
      for (const DWG_XDATA& x : xdata) {
        dwg_xdata = x;
        writeextendeddata();
      }
    writeentity2();
    emitentity();
  }
}

// Copies the block definitions of drawing `from`, numbered from `first` in the output.
void copy_blocks(int from, int first, const Copy& c) {
  dwg_current = from;
  if (!startblockheaderread()) return;
  for (int i = 0;; i++) {
    dwg_current = from;
    if (!readblockheader()) return;
    bool skip = dwg_table_entry.erased && !(dwg_table_entry.flag & DWG_ENTRY_ANONYMOUS);
    dwg_current = 0;
    initializeblockdef(first + i);
    if (skip) continue;
    dwg_current = from;
    if (!startblockdefread()) continue;
    copy_entities(from, c);
    dwg_current = from;
    endblockdefread();
  }
}

void close_all() {
  dwg_current = 1;
  terminateread();
  dwg_current = 0;
  terminateread();
  initad();  // an unfinished output is discarded
}

}  // namespace

int process(const char* host, const char* second, const char* out) {
  initad();
  dwg_current = 0;
  if (!initializewrite(out, 4096)) {
    qz_printf(2, "Error opening output file %s\n", out);
    return 0;
  }
  if (!initializeread(host, 4096, 4096, 4096)) {
    qz_printf(2, "Error opening input file %s\n", host);
    initad();
    return 0;
  }
  dwg_current = 1;
  if (!initializeread(second, 4096, 4096, 4096)) {
    qz_printf(2, "Error opening input file %s\n", second);
    initad();
    return 0;
  }
  dwg_current = 0;
  dwg_default_header(&dwg_header);
  if (!readheader()) {
    qz_printf(2, "%s -- Invalid AutoCAD version\n", host);
    close_all();
    return 0;
  }
  setoutputversion(DWG_VERSION_AC1009);
  dwg_header.handling = 0;
  writeheader();
  dwg_current = 1;
  if (!readheader()) {
    qz_printf(2, "%s -- Invalid AutoCAD version\n", second);
    close_all();
    return 0;
  }
  std::vector<Merged> tables(TABLES);
  for (int t = 0; t < TABLES; t++)
    if (!merge_table(KINDS[t], &tables[t])) {
      close_all();
      return 0;
    }
  dwg_current = 0;
  startentityread();
  startentitywrite();
  copy_entities(0, {});
  dwg_current = 1;
  startentityread();
  const Copy renumbered{&tables[LAYERS], &tables[BLOCKS]};
  copy_entities(1, renumbered);
  for (int t = 0; t < TABLES; t++) write_table(KINDS[t], tables[t]);
  dwg_current = 0;
  startblockdefwrite();
  copy_blocks(0, 0, {});
  copy_blocks(1, (int)tables[BLOCKS].host, renumbered);
  dwg_current = 0;
  terminateread();
  int written = terminatewrite();
  dwg_current = 1;
  terminateread();
  dwg_current = 0;
  if (!written) {
    qz_printf(2, "Error opening output file %s\n", out);
    return 0;
  }
  return 1;
}
