// Helpers of the DWG kit tests: a drawing read whole through the kit into small records
// that can be compared, and the entities of a DXF twin as group lists.
#pragma once

#include "platform/dwgkit/dwgkit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace dwgtest {

// Turns a drawing into plain records that can be compared with ==. read_dwg drives the kit's calls
// in a fixed order: open, header, tables, entity section, block definitions, close. The kit hands
// over each item in global records such as dwg_entity_header, dwg_entity and dwg_xdata, so
// read_section has the snapshot functions copy them before the next item is read. For the DXF
// side, dxf_read collects entities as text groups, and dxf_kind_code maps their names to kit types
// so that a test can set both side by side.
inline std::string sample(const std::string& rel) { return std::string(ORVANTA_TESTDATA) + "/" + rel; }

// A test name for a sample: its path below the maker's directory, without the extension,
// letters and digits kept and everything else '_' ("dwg/libredwg/r11/entities-2d.dwg"
// gives "r11_entities_2d").
inline std::string sample_test_name(const std::string& rel) {
  // A name without a dot is kept whole, since rfind then gives npos. At most two leading
  // directories go, so the release directory stays and the r9 and r10 "entities.dwg" samples get
  // different names.
  std::string stem = rel.substr(0, rel.rfind('.'));
  for (int cut = 0; cut < 2 && stem.find('/') != std::string::npos; cut++)
    stem.erase(0, stem.find('/') + 1);
  // isalnum is undefined for negative values, and a plain char may be negative, hence the cast to
  // unsigned char.
  for (char& c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return stem;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// One extended-data item. The members its code does not use stay zero or empty, so that equality
// depends on the code and its own value.
struct Xd {
  int code;
  long ival;
  double real;
  double point[3];
  std::string str;
  bool operator==(const Xd&) const = default;
};

// One entity as read: every value of its header and data records.
struct Ent {
  // The first two lines come from dwg_entity_header along with the extrusion and handle; most of
  // what follows comes from dwg_entity.
  int type = 0, erased = 0, layer = 0, color = 0, linetype = 0, paper = 0, following = 0;
  double thickness = 0;
  int has_extrusion = 0;
  double extrusion[3] = {};
  std::string handle;
  double pt[4][3] = {};
  double radius = 0, start_angle = 0, end_angle = 0, height = 0, rotation = 0, width_factor = 0,
         oblique = 0;
  int style = 0, generation = 0, halign = 0, valign = 0, has_align = 0;
  std::string text;
  int block = 0;
  double scale[3] = {};
  int columns = 0, rows = 0;
  double column_spacing = 0, row_spacing = 0;
  int poly_flag = 0;
  double start_width = 0, end_width = 0;
  int m_count = 0, n_count = 0, m_density = 0, n_density = 0, smooth_type = 0;
  double bulge = 0, tangent = 0;
  int vertex_flag = 0;
  int face[4] = {};
  // Bytes, not text: the length is carried by the string, so zero bytes inside are kept and
  // compared.
  std::string raw;
  int raw_opts = 0;
  std::vector<Xd> xdata;
  // Compares each member, doubles exactly. A member added here must also be filled in
  // snapshot_entity, or it will hold its default on both sides and a difference will go unnoticed.
  bool operator==(const Ent&) const = default;
};

struct Entry {
  int flag = 0, erased = 0;
  std::string name;
  std::string body;
  bool operator==(const Entry&) const = default;
};

struct Dwg {
  // Stays false when the drawing cannot be opened, its header cannot be read, or an entity fails.
  bool ok = false;
  DWG_HEADER header{};
  std::vector<Entry> tables[dwg_table::count];
  std::vector<Ent> entities;
  std::vector<std::vector<Ent>> blocks;  // definition of each block header (empty: none)
};

// Call it after readentity2 has succeeded, when both global records describe the same entity. The
// xdata member is left empty here; read_section adds it.
inline Ent snapshot_entity() {
  const DWG_ENTITY_HEADER& h = dwg_entity_header;
  const DWG_ENTITY& e = dwg_entity;
  Ent r;
  r.type = h.type; r.erased = h.erased; r.layer = h.layer; r.color = h.color;
  r.linetype = h.linetype; r.paper = h.paper; r.following = h.has_following;
  r.thickness = h.thickness; r.has_extrusion = h.has_extrusion;
  for (int i = 0; i < 3; i++) r.extrusion[i] = h.extrusion[i];
  r.handle.assign(reinterpret_cast<const char*>(h.handle), size_t(h.handle_len));
  const double* pts[4] = {e.pt0, e.pt1, e.pt2, e.pt3};
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 3; i++) r.pt[k][i] = pts[k][i];
  r.radius = e.radius; r.start_angle = e.start_angle; r.end_angle = e.end_angle;
  r.height = e.height; r.rotation = e.rotation; r.width_factor = e.width_factor;
  r.oblique = e.oblique; r.style = e.style; r.generation = e.generation;
  r.halign = e.halign; r.valign = e.valign; r.has_align = e.has_align;
  r.text.assign(e.text, size_t(e.text_len));
  r.block = e.block;
  for (int i = 0; i < 3; i++) r.scale[i] = e.scale[i];
  r.columns = e.columns; r.rows = e.rows;
  r.column_spacing = e.column_spacing; r.row_spacing = e.row_spacing;
  r.poly_flag = e.poly_flag; r.start_width = e.start_width; r.end_width = e.end_width;
  r.m_count = e.m_count; r.n_count = e.n_count; r.m_density = e.m_density;
  r.n_density = e.n_density; r.smooth_type = e.smooth_type;
  r.bulge = e.bulge; r.tangent = e.tangent; r.vertex_flag = e.vertex_flag;
  for (int i = 0; i < 4; i++) r.face[i] = e.face[i];
  r.raw.assign(reinterpret_cast<const char*>(e.raw), size_t(e.raw_len));
  r.raw_opts = e.raw_opts;
  return r;
}

// Copies just the member that belongs to the item's code, so whatever the other members of
// dwg_xdata hold cannot upset a comparison.
inline Xd snapshot_xdata() {
  const DWG_XDATA& x = dwg_xdata;
  Xd r{x.code, 0, 0, {0, 0, 0}, {}};
  switch (x.code) {
    case DWG_XD_APPNAME: r.ival = x.appid; break;
    case DWG_XD_CONTROL: r.ival = x.control; break;
    case DWG_XD_LAYER: case DWG_XD_INT16: case DWG_XD_INT32: r.ival = x.ival; break;
    case DWG_XD_REAL: case DWG_XD_DISTANCE: case DWG_XD_SCALE: r.real = x.real; break;
    case DWG_XD_POINT: case DWG_XD_POSITION: case DWG_XD_DISPLACEMENT: case DWG_XD_DIRECTION:
      for (int i = 0; i < 3; i++) r.point[i] = x.point[i];
      break;
    // The remaining codes, among them strings, binary chunks and handles, are len bytes long and
    // may contain zeros.
    default: r.str.assign(reinterpret_cast<const char*>(x.str), size_t(x.len)); break;
  }
  return r;
}

// Reads the entities of the open section until readentity1 ends it; jump records are
// passed over. Returns false when an entity's data could not be read.
inline bool read_section(std::vector<Ent>* out) {
  bool all = true;
  while (readentity1()) {
    if (dwg_entity_header.type == DWG_JUMP) continue;
    // Extended data is read between readentity1 and readentity2. It waits in xd because the entity
    // gets its record only once readentity2 has succeeded.
    std::vector<Xd> xd;
    if (dwg_entity_header.has_xdata && startextendeddataread())
      while (readextendeddata()) xd.push_back(snapshot_xdata());
    if (!readentity2()) {
      // The failed entity is dropped and reading goes on, so the list holds complete entities even
      // when the result is false.
      all = false;
      continue;
    }
    out->push_back(snapshot_entity());
    out->back().xdata = std::move(xd);
  }
  return all;
}

typedef int (*KitCall)();
struct TableCalls {
  KitCall start, read;
};
// Row t serves table number t of dwg_table, so the rows must keep that numbering; a swapped row
// would file entries under the wrong table.
inline const TableCalls* table_calls() {
  static const TableCalls calls[dwg_table::count] = {
      {startblockheaderread, readblockheader}, {startlayerread, readlayer},
      {startshaperead, readshapefile},         {startlinetyperead, readlinetype},
      {startviewread, readview},               {startucsread, readucs},
      {startvportread, readvport},             {startregappread, readregapp},
      {startdimstyleread, readdimstyle},       {startvportenthdrread, readvportenthdr}};
  return calls;
}

// The whole drawing through the kit's read calls, on drawing slot 0.
inline Dwg read_dwg(const std::string& path) {
  Dwg d;
  dwg_current = 0;
  if (!initializeread(path.c_str(), 4096, 4096, 4096)) return d;
  // The header is handed over even on failure, and the drawing has to be closed on this path too.
  if (!readheader()) {
    d.header = dwg_header;
    terminateread();
    return d;
  }
  d.header = dwg_header;
  for (int t = 0; t < dwg_table::count; t++) {
    table_calls()[t].start();
    while (table_calls()[t].read()) {
      const DWG_TABLE_ENTRY& e = dwg_table_entry;
      d.tables[t].push_back({e.flag, e.erased, e.name,
                             std::string(reinterpret_cast<const char*>(e.body), size_t(e.body_len))});
    }
  }
  bool all = startentityread() && read_section(&d.entities);
  // The block headers are walked a second time, because a definition is opened while its header is
  // the current one.
  startblockheaderread();
  while (readblockheader()) {
    // Added before the test for erased headers, so that blocks[i] belongs to the i-th block header
    // even when it stays empty.
    d.blocks.emplace_back();
    if (dwg_table_entry.erased && !(dwg_table_entry.flag & DWG_ENTRY_ANONYMOUS)) continue;
    if (startblockdefread()) {
      // read_section stands on the left of && so that it runs even after an earlier failure.
      all = read_section(&d.blocks.back()) && all;
      endblockdefread();
    }
  }
  terminateread();
  d.ok = all;
  return d;
}

// ---- DXF twins ----

struct DxfEntity {
  std::string kind;
  // A multimap, so a group code that occurs several times in an entity keeps all its values.
  std::multimap<int, std::string> groups;
  // dflt is for a missing group; a value that is not a number gives 0 through strtod.
  double real(int code, double dflt = 0) const {
    auto it = groups.find(code);
    return it == groups.end() ? dflt : std::strtod(it->second.c_str(), nullptr);
  }
  std::string str(int code) const {
    auto it = groups.find(code);
    return it == groups.end() ? "" : it->second;
  }
};

// Takes off padding and the '\r' of DOS line ends: "  10\r" becomes "10", and a blank line becomes
// "".
inline std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? "" : s.substr(i);
}

// Entities of a DXF drawing: those of its ENTITIES section, and those of each block of
// its BLOCKS section in file order (BLOCK and ENDBLK themselves left out).
struct DxfDrawing {
  std::vector<DxfEntity> entities;
  std::vector<std::vector<DxfEntity>> blocks;
};

inline DxfDrawing dxf_read(const std::string& path) {
  std::ifstream in(path);
  DxfDrawing d;
  // The list now being filled, or null outside the ENTITIES section and the blocks.
  std::vector<DxfEntity>* into = nullptr;
  std::string code, value;
  // True while groups belong to nothing that is kept, such as a section name, a table record or
  // the BLOCK record itself.
  bool skip = true;
  // A DXF file is pairs of lines, a group code and then its value; a code without a value at the
  // end is ignored.
  while (std::getline(in, code) && std::getline(in, value)) {
    int c = std::atoi(trim(code).c_str());
    value = trim(value);
    if (c == 0) {
      skip = false;
      if (value == "ENDSEC" || value == "ENDBLK") {
        into = nullptr;
        skip = true;
      } else if (value == "BLOCK") {
        d.blocks.emplace_back();
        // Taken afresh for each block, since emplace_back may move the vectors added before.
        into = &d.blocks.back();
        skip = true;
      } else if (into) {
        into->push_back({value, {}});
      } else {
        skip = true;
      }
      continue;
    }
    if (c == 2 && value == "ENTITIES") into = &d.entities;
    else if (!skip && into && !into->empty()) into->back().groups.emplace(c, value);
  }
  return d;
}

// Gives -1 for a kind that is not in the map.
inline int dxf_kind_code(const std::string& k) {
  static const std::map<std::string, int> codes = {
      {"LINE", DWG_LINE},       {"POINT", DWG_POINT},   {"CIRCLE", DWG_CIRCLE},
      {"SHAPE", DWG_SHAPE},     {"TEXT", DWG_TEXT},     {"ARC", DWG_ARC},
      {"TRACE", DWG_TRACE},     {"SOLID", DWG_SOLID},   {"INSERT", DWG_INSERT},
      {"ATTDEF", DWG_ATTDEF},   {"ATTRIB", DWG_ATTRIB}, {"SEQEND", DWG_SEQEND},
      {"POLYLINE", DWG_POLYLINE}, {"VERTEX", DWG_VERTEX}, {"3DLINE", DWG_3DLINE},
      {"3DFACE", DWG_3DFACE},   {"DIMENSION", DWG_DIMENSION}};
  auto it = codes.find(k);
  return it == codes.end() ? -1 : it->second;
}

}  // namespace dwgtest
