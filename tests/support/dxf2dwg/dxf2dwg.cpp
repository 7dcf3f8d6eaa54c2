// dxf2dwg: writes an AC1009 DWG drawing from a DXF drawing through the DWG kit's write
// calls, for tests and benchmarks. It carries the header extents and limits, layers,
// the active viewport, blocks and the entities the DWG reader converts (LINE, POINT,
// CIRCLE, ARC, TEXT, SOLID, TRACE, 3DFACE, POLYLINE with VERTEX and SEQEND, INSERT) with
// their extended data; other entities are left out. Test-only; not installed.
//   dxf2dwg IN.dxf OUT.dwg
#include "platform/dwgkit/dwgkit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// One DXF group, which the file holds as two lines: the code, then the value. The value loses only
// a trailing carriage return when read, so code that compares names trims it first.
struct Group {
  int code;
  std::string value;
};

// One entity or table entry as its groups, in file order.
struct Item {
  // The kind is the trimmed value of the group 0 that opened the item; that group itself is not
  // kept in the list.
  std::string kind;
  std::vector<Group> groups;
  // Returns the first group with this code, or null. Codes that repeat, as in extended data, need
  // a walk over the groups instead. The pointer aims into the item's own groups and is good only
  // while they stay unchanged.
  const std::string* get(int code) const {
    for (const Group& g : groups)
      if (g.code == code) return &g.value;
    return nullptr;
  }
  // The default stands in for an absent group only; a group that is present but holds no number
  // reads as 0.
  double real(int code, double dflt = 0) const {
    const std::string* v = get(code);
    return v ? std::strtod(v->c_str(), nullptr) : dflt;
  }
  int integer(int code, int dflt = 0) const {
    const std::string* v = get(code);
    return v ? std::atoi(v->c_str()) : dflt;
  }
};

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  return s.substr(i);
}

bool read_groups(const char* path, std::vector<Group>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string code, value;
  // Lines are taken in pairs, so a last code line without a value line is dropped.
  while (std::getline(in, code) && std::getline(in, value)) {
    // Blanks in the value are kept, since they can be part of a drawing's text.
    if (!value.empty() && value.back() == '\r') value.pop_back();
    out->push_back({std::atoi(trim(code).c_str()), value});
  }
  return true;
}

// Splits a section's groups into items at each group 0.
std::vector<Item> items_of(const std::vector<Group>& g, size_t from, size_t to) {
  std::vector<Item> items;
  for (size_t i = from; i < to; i++) {
    // Groups ahead of the first group 0 belong to no item and are dropped.
    if (g[i].code == 0) items.push_back({trim(g[i].value), {}});
    else if (!items.empty()) items.back().groups.push_back(g[i]);
  }
  return items;
}

// The three block lists run in parallel: index i is the same block in each, and it is also the
// block number that an INSERT stores.
struct Drawing {
  std::map<std::string, Item> header;             // $NAME -> its value groups
  std::vector<Item> layers, vports, regapps;
  std::vector<std::string> block_names;
  std::vector<Item> block_heads;                  // the BLOCK item of each block
  std::vector<std::vector<Item>> block_items;     // entities of each block (BLOCK..ENDBLK)
  std::vector<Item> entities;
};

void load(const std::vector<Group>& g, Drawing* d) {
  for (size_t i = 0; i + 1 < g.size(); i++) {
    if (g[i].code != 0 || trim(g[i].value) != "SECTION" || g[i + 1].code != 2) continue;
    std::string name = trim(g[i + 1].value);
    // Without an ENDSEC the section runs to the end of the groups.
    size_t end = i + 2;
    while (end < g.size() && !(g[end].code == 0 && trim(g[end].value) == "ENDSEC")) end++;
    if (name == "HEADER") {
      std::string var;
      for (size_t k = i + 2; k < end; k++) {
        // A group 9 names the variable and the groups up to the next 9 are its value: $EXTMIN, for
        // example, gathers its 10, 20 and 30.
        if (g[k].code == 9) var = trim(g[k].value);
        else if (!var.empty()) d->header[var].groups.push_back(g[k]);
      }
    } else if (name == "TABLES") {
      for (Item& it : items_of(g, i + 2, end)) {
        // Only entries with a name are kept, here and in the next two lists; later code
        // dereferences get(2) on them without a check.
        if (it.kind == "LAYER" && it.get(2)) d->layers.push_back(it);
        if (it.kind == "VPORT" && it.get(2)) d->vports.push_back(it);
        if (it.kind == "APPID" && it.get(2)) d->regapps.push_back(it);
      }
    } else if (name == "BLOCKS") {
      for (Item& it : items_of(g, i + 2, end)) {
        if (it.kind == "BLOCK") {
          // A block without a name still gets an entry, so that the parallel lists stay in step.
          d->block_names.push_back(it.get(2) ? trim(*it.get(2)) : "");
          d->block_heads.push_back(it);
          d->block_items.emplace_back();
        } else if (it.kind == "ENDBLK") {
          // the writer adds the ENDBLK
        } else if (!d->block_items.empty()) {
          d->block_items.back().push_back(it);
        }
      }
    } else if (name == "ENTITIES") {
      d->entities = items_of(g, i + 2, end);
    }
    // Goes on from the section's ENDSEC, so its contents are not searched for another SECTION.
    i = end;
  }
}

// Exact, case-sensitive match; the first of duplicate names wins, and -1 means not found.
int index_of(const std::vector<std::string>& names, const std::string& n) {
  for (size_t i = 0; i < names.size(); i++)
    if (names[i] == n) return int(i);
  return -1;
}

// Writes through the kit's global records: each method fills dwg_entity, dwg_entity_header,
// dwg_xdata or dwg_table_entry and then calls the kit to write it. References between records are
// positions in lists, so layer_names must keep the order of d.layers.
struct Writer {
  Drawing& d;
  std::vector<std::string> layer_names, regapp_names;

  // An entity with no layer, or with one missing from the table, goes on layer number 0.
  int layer(const Item& it) {
    const std::string* n = it.get(8);
    int i = n ? index_of(layer_names, trim(*n)) : 0;
    return i < 0 ? 0 : i;
  }

  void header_for(const Item& it, int type) {
    DWG_ENTITY_HEADER& h = dwg_entity_header;
    std::memset(&h, 0, sizeof h);
    h.type = type;
    h.layer = layer(it);
    // 256 is the DXF color number for "by layer".
    h.color = it.get(62) ? it.integer(62) : 256;
    h.linetype = -1;
    h.paper = -1;
    h.thickness = it.real(39);
    // One extrusion group is enough to set the flag. A missing Z counts as 1, so a lone 210 of 0
    // gives (0, 0, 1).
    if (it.get(210) || it.get(220) || it.get(230)) {
      h.has_extrusion = 1;
      h.extrusion[0] = it.real(210);
      h.extrusion[1] = it.real(220);
      h.extrusion[2] = it.real(230, 1);
    }
  }

  static void clear_entity() { dwg_default_entity(&dwg_entity); }

  // DXF spreads a point over codes ten apart: code 11 reads x from 11, y from 21 and z from 31.
  // Missing coordinates are 0.
  static void point(const Item& it, int code, double* p) {
    p[0] = it.real(code);
    p[1] = it.real(code + 10);
    p[2] = it.real(code + 20);
  }

  static void text(const std::string& s) {
    DWG_ENTITY& e = dwg_entity;
    // Longer text is cut to DWG_TEXT_MAX bytes, and the terminator goes right after what was
    // copied.
    size_t n = std::min(s.size(), size_t(DWG_TEXT_MAX));
    std::memcpy(e.text, s.data(), n);
    e.text[n] = 0;
    e.text_len = int(n);
  }

  // Gives the name's number, appending it when new. Names are never removed or reordered, so
  // numbers already written into extended data stay right.
  int regapp(const std::string& name) {
    int i = index_of(regapp_names, name);
    if (i < 0) {
      regapp_names.push_back(name);
      i = int(regapp_names.size()) - 1;
    }
    return i;
  }

  // Extended data groups (1000 and on) become items of the kit's extended data.
  void write_xdata(const Item& it) {
    bool started = false;
    for (size_t k = 0; k < it.groups.size(); k++) {
      const Group& g = it.groups[k];
      if (g.code < 1000) continue;
      if (!started) {
        startextendeddatawrite();
        started = true;
      }
      DWG_XDATA& x = dwg_xdata;
      std::memset(&x, 0, sizeof x);
      // Folds the y and z codes onto the code of their point: 1021 gives 1010 + 11 % 10 = 1011.
      // The switch below looks at the unfolded code, so y and z groups are not written as items of
      // their own.
      x.code = g.code >= 1010 && g.code < 1040 ? 1010 + (g.code - 1010) % 10 : g.code;
      switch (g.code) {
        case 1001: x.appid = regapp(trim(g.value)); break;
        case 1002: x.control = trim(g.value) == "}" ? 1 : 0; break;
        case 1000:
        case 1004:
          x.len = int(std::min(g.value.size(), size_t(255)));
          std::memcpy(x.str, g.value.data(), size_t(x.len));
          break;
        case 1040: case 1041: case 1042: x.real = std::strtod(g.value.c_str(), nullptr); break;
        case 1070: case 1071: x.ival = std::atol(g.value.c_str()); break;
        case 1010: case 1011: case 1012: case 1013:
          x.point[0] = std::strtod(g.value.c_str(), nullptr);
          // The y and z are looked for in the next two groups only: after a 1011, a 1021 and a
          // 1031. One that is absent stays 0 from the memset.
          for (size_t j = k + 1; j < it.groups.size() && j <= k + 2; j++) {
            if (it.groups[j].code == g.code + 10) x.point[1] = std::strtod(it.groups[j].value.c_str(), nullptr);
            if (it.groups[j].code == g.code + 20) x.point[2] = std::strtod(it.groups[j].value.c_str(), nullptr);
          }
          break;
        // This continues the loop over the groups, not just the switch, so nothing is written for
        // a code not listed above.
        default: continue;
      }
      writeextendeddata();
    }
  }

  // The caller must have filled dwg_entity and dwg_entity_header. The extended data goes between
  // the two halves of the entity, and emitentity comes last.
  void emit(const Item& it) {
    writeentity1();
    write_xdata(it);
    writeentity2();
    emitentity();
  }

  static double radians(double deg) { return deg * M_PI / 180.0; }

  // One DXF entity; returns false when the kind is not carried.
  bool entity(const Item& it, bool without_attribs = false) {
    DWG_ENTITY& e = dwg_entity;
    // The record is shared by all entities, so values of the one before must not remain in fields
    // this kind does not set.
    clear_entity();
    const std::string& k = it.kind;
    if (k == "LINE") {
      header_for(it, DWG_LINE);
      point(it, 10, e.pt0);
      point(it, 11, e.pt1);
    } else if (k == "POINT") {
      header_for(it, DWG_POINT);
      point(it, 10, e.pt0);
    } else if (k == "CIRCLE" || k == "ARC") {
      header_for(it, k == "ARC" ? DWG_ARC : DWG_CIRCLE);
      point(it, 10, e.pt0);
      e.radius = it.real(40);
      e.start_angle = radians(it.real(50));
      e.end_angle = radians(it.real(51));
    } else if (k == "TEXT") {
      header_for(it, DWG_TEXT);
      point(it, 10, e.pt0);
      e.height = it.real(40);
      e.rotation = radians(it.real(50));
      e.width_factor = it.real(41, 1);
      e.oblique = radians(it.real(51));
      e.halign = it.integer(72);
      e.valign = it.integer(73);
      if (it.get(11)) {
        point(it, 11, e.pt1);
        // The alignment point takes the elevation of the insertion point, whatever its own group
        // 31 says.
        e.pt1[2] = e.pt0[2];
        e.has_align = 1;
      }
      text(it.get(1) ? *it.get(1) : "");
    } else if (k == "SOLID" || k == "TRACE" || k == "3DFACE") {
      header_for(it, k == "SOLID" ? DWG_SOLID : k == "TRACE" ? DWG_TRACE : DWG_3DFACE);
      point(it, 10, e.pt0);
      point(it, 11, e.pt1);
      point(it, 12, e.pt2);
      point(it, 13, e.pt3);
      // SOLID and TRACE lie at one elevation, that of the first corner; a 3DFACE keeps a z for
      // each corner.
      if (k != "3DFACE") e.pt1[2] = e.pt2[2] = e.pt3[2] = e.pt0[2];
    } else if (k == "POLYLINE") {
      header_for(it, DWG_POLYLINE);
      e.poly_flag = it.integer(70);
      // Only the elevation is taken from the POLYLINE itself; the vertices come as items of their
      // own, closed by a SEQEND, hence has_following.
      e.pt0[2] = it.real(30);
      e.start_width = it.real(40);
      e.end_width = it.real(41);
      e.m_count = it.integer(71);
      e.n_count = it.integer(72);
      e.m_density = it.integer(73);
      e.n_density = it.integer(74);
      e.smooth_type = it.integer(75);
      dwg_entity_header.has_following = 1;
    } else if (k == "VERTEX") {
      header_for(it, DWG_VERTEX);
      point(it, 10, e.pt0);
      e.start_width = it.real(40);
      e.end_width = it.real(41);
      e.bulge = it.real(42);
      e.vertex_flag = it.integer(70);
      for (int i = 0; i < 4; i++) e.face[i] = it.integer(71 + i);
    } else if (k == "SEQEND") {
      header_for(it, DWG_SEQEND);
    } else if (k == "INSERT") {
      const std::string* name = it.get(2);
      int block = name ? index_of(d.block_names, trim(*name)) : -1;
      // An INSERT of an unknown block has no number to refer to, so it is left out before anything
      // is written.
      if (block < 0) return false;
      header_for(it, DWG_INSERT);
      e.block = block;
      point(it, 10, e.pt0);
      e.scale[0] = it.real(41, 1);
      e.scale[1] = it.real(42, 1);
      e.scale[2] = it.real(43, 1);
      e.rotation = radians(it.real(50));
      e.columns = it.integer(70, 1);
      e.rows = it.integer(71, 1);
      e.column_spacing = it.real(44);
      e.row_spacing = it.real(45);
      // The flag must agree with what is written next: when the caller drops the attributes,
      // nothing follows the insert.
      dwg_entity_header.has_following = without_attribs ? 0 : it.integer(66);
    } else {
      return false;
    }
    emit(it);
    return true;
  }

  // A sequence of entities; the ATTRIB records of an insert with attributes are left
  // out, and so is its SEQEND.
  void entities(const std::vector<Item>& items) {
    // Set from an insert with attributes until the first item that is not an ATTRIB. INSERT,
    // ATTRIB, ATTRIB, SEQEND, LINE writes just the INSERT and the LINE.
    bool skipping_attribs = false;
    for (const Item& it : items) {
      if (skipping_attribs) {
        if (it.kind == "ATTRIB") continue;
        skipping_attribs = false;
        // Only the SEQEND that closes the attributes is dropped; one that closes a polyline is
        // written. Any other kind falls through and is handled as usual.
        if (it.kind == "SEQEND") continue;
      }
      if (it.kind == "INSERT" && it.integer(66)) {
        entity(it, true);
        skipping_attribs = true;
        continue;
      }
      entity(it);
    }
  }

  // Entries are written in the order of the lists whose positions the entities stored, so neither
  // the block nor the layer loop may sort or skip.
  void tables() {
    DWG_TABLE_ENTRY& t = dwg_table_entry;
    auto entry = [&](const std::string& name, int flag) {
      std::memset(&t, 0, sizeof t);
      std::snprintf(t.name, sizeof t.name, "%s", name.c_str());
      t.flag = flag;
    };
    startblockheaderwrite();
    for (size_t i = 0; i < d.block_names.size(); i++) {
      // Keeps the low seven bits of the flags: 193 becomes 65.
      entry(d.block_names[i], d.block_heads[i].integer(70) & 0x7F);
      writeblockheader();
    }
    startlayerwrite();
    for (const Item& l : d.layers) {
      entry(trim(*l.get(2)), l.integer(70) & 0x7F);
      t.color = l.integer(62, 7);
      writelayer();
    }
    startshapewrite();
    entry("STANDARD", 0);
    writeshapefile();
    startlinetypewrite();
    entry("CONTINUOUS", 0);
    writelinetype();
    // The view and UCS tables are started but get no entries, as do the last two below.
    startviewwrite();
    startucswrite();
    startvportwrite();
    for (const Item& v : d.vports) {
      entry(trim(*v.get(2)), v.integer(70) & 0x7F);
      t.lower_left[0] = v.real(10);
      t.lower_left[1] = v.real(20);
      t.upper_right[0] = v.real(11, 1);
      t.upper_right[1] = v.real(21, 1);
      t.center[0] = v.real(12);
      t.center[1] = v.real(22);
      t.direction[0] = v.real(16);
      t.direction[1] = v.real(26);
      t.direction[2] = v.real(36, 1);
      t.target[0] = v.real(17);
      t.target[1] = v.real(27);
      t.target[2] = v.real(37);
      t.height = v.real(40, 1);
      t.aspect = v.real(41, 1);
      t.lens = v.real(42, 50);
      t.twist = v.real(51);
      writevport();
    }
    startregappwrite();
    // Extended data can add names while entities are written, so this list is complete only after
    // the entities and blocks.
    for (const std::string& r : regapp_names) {
      entry(r, 0);
      writeregapp();
    }
    startdimstylewrite();
    startvportenthdrwrite();
  }

  void blocks() {
    startblockdefwrite();
    for (size_t i = 0; i < d.block_names.size(); i++) {
      // The number passed here is the index that entity() found for an INSERT of this block.
      initializeblockdef(int(i));
      const Item& head = d.block_heads[i];
      clear_entity();
      header_for(head, DWG_BLOCK);
      point(head, 10, dwg_entity.pt0);
      text(d.block_names[i]);
      emit(head);
      entities(d.block_items[i]);
      // The block's entities have overwritten the shared record, so it is cleared again for the
      // ENDBLK.
      clear_entity();
      // An item without groups gives layer 0, color 256, no extrusion and no extended data.
      header_for(Item{}, DWG_ENDBLK);
      emit(Item{});
    }
  }
};

void header(const Drawing& d) {
  DWG_HEADER& h = dwg_header;
  dwg_default_header(&h);
  // The default serves both when the variable is absent and when it lacks this code.
  auto get = [&](const char* name, int code, double dflt) {
    auto it = d.header.find(name);
    return it == d.header.end() ? dflt : it->second.real(code, dflt);
  };
  for (int i = 0; i < 3; i++) {
    h.insbase[i] = get("$INSBASE", 10 + 10 * i, 0);
    h.extmin[i] = get("$EXTMIN", 10 + 10 * i, 0);
    h.extmax[i] = get("$EXTMAX", 10 + 10 * i, 0);
  }
  for (int i = 0; i < 2; i++) {
    h.limmin[i] = get("$LIMMIN", 10 + 10 * i, 0);
    // Without $LIMMAX the upper limits are 12 by 9.
    h.limmax[i] = get("$LIMMAX", 10 + 10 * i, i ? 9 : 12);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: dxf2dwg IN.dxf OUT.dwg\n");
    return 2;
  }
  std::vector<Group> groups;
  if (!read_groups(argv[1], &groups)) {
    std::fprintf(stderr, "dxf2dwg: cannot read %s\n", argv[1]);
    return 1;
  }
  Drawing d;
  load(groups, &d);
  // The writer refers to d rather than copying it, so a layer added below is seen by tables().
  Writer w{d, {}, {}};
  for (const Item& l : d.layers) w.layer_names.push_back(trim(*l.get(2)));
  // Entities fall back to layer number 0, so the table must hold at least one layer.
  if (w.layer_names.empty()) {
    Item zero{"LAYER", {{2, "0"}, {70, "0"}, {62, "7"}}};
    d.layers.push_back(zero);
    w.layer_names.push_back("0");
  }
  // The drawing's own applications are numbered first, in table order; names met only in extended
  // data come after them.
  for (const Item& r : d.regapps) w.regapp(trim(*r.get(2)));
  if (w.regapp_names.empty()) w.regapp("ACAD");

  initad();
  if (!initializewrite(argv[2], 4096) || !setoutputversion(DWG_VERSION_AC1009)) {
    std::fprintf(stderr, "dxf2dwg: cannot write %s\n", argv[2]);
    return 1;
  }
  header(d);
  writeheader();
  startentitywrite();
  // Entities and blocks go before the tables because writing them can still add application names.
  w.entities(d.entities);
  w.blocks();
  w.tables();
  if (!terminatewrite()) {
    std::fprintf(stderr, "dxf2dwg: writing %s failed\n", argv[2]);
    return 1;
  }
  return 0;
}
