// DWG drawings through the DWG kit: opening, the record stream of a pass (the active
// viewport's view record, then the drawing's entities, then the entities of every inserted
// block), the layer table, colours and levels, and block insertion. The kit reads one
// section at a time, so an INSERT only sets up a context that is read once the section
// holding it has finished.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/dwgkit/dwgkit.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

DWG_LAYER* dwg_layertbl = nullptr;
int dwg_layertbllen = 0;

namespace {

constexpr double UNITS = 1000000.0;  // design units per drawing unit
// Insertions nest at most this deep: a block inserted by the drawing is the first level
// (a block that inserts itself is refused at once).
constexpr int MAX_DEPTH = 16;
// Block readings (array cells included) per pass; past this further inserts are skipped.
constexpr long MAX_READINGS = 1000000;

enum : int16_t { READ_VIEWPORT = 0, READ_LAYERS = 1, READ_ENTITIES = 2, READ_BLOCK = 3, READ_FINISHED = 4 };

struct DWG_CONTEXT {
  DWG_CONTEXT* next;
  int16_t state;
  int32_t block;         // block-header number of the inserted block
  int16_t has_transform;
  PWRF_XFORM xform;
  int16_t insert_colour;
  int32_t insert_layer;
  int16_t array_flag;
  int16_t columns, rows, column, row;
  real column_spacing, row_spacing;
  real base[3];
  int depth;                   // the blocks around this one (entries of chain)
  int32_t chain[MAX_DEPTH];    // the blocks whose sections led here, outermost first
};

char file_name[1024];
bool file_given = false;
bool drawing_open = false;
DWG_CONTEXT* stack = nullptr;
long block_position = -1;  // block-header entry last read; -1 when none since the start
bool block_erased = false, block_anonymous = false;
long readings = 0;
bool readings_warned = false;

void free_layers() {
  for (int i = 0; i < dwg_layertbllen; i++) std::free(dwg_layertbl[i].name);
  std::free(dwg_layertbl);
  dwg_layertbl = nullptr;
  dwg_layertbllen = 0;
}

void close_drawing() {
  if (drawing_open) {
    dwg_current = 0;
    terminateread();
  }
  drawing_open = false;
  free_layers();
}

// The release a refused drawing carries, when it looks like one.
void say_release() {
  const char* r = dwg_header.release;
  bool named = std::strncmp(r, "AC", 2) == 0 && std::strlen(r) == 6;
  for (int i = 2; named && i < 6; i++) named = std::isdigit((unsigned char)r[i]) != 0;
  if (named) qz_printf(2, "release %s is not read; releases AC1002 to AC1009 are\n", r);
}

// Opens the file name for reading (drawing 0); false after the message.
bool open_drawing(const char* not_format) {
  dwg_current = 0;
  if (!initializeread(file_name, 4096, 4096, 4096)) {
    qz_printf(2, "failed to open <%s>\n", file_name);
    return false;
  }
  if (!readheader()) {
    qz_printf(2, not_format, file_name);
    say_release();
    terminateread();
    return false;
  }
  drawing_open = true;
  block_position = -1;
  return true;
}

DWG_CONTEXT* push(int16_t state) {
  auto* c = (DWG_CONTEXT*)std::calloc(1, sizeof(DWG_CONTEXT));
  if (!c) return nullptr;
  c->state = state;
  c->columns = c->rows = 1;
  c->next = stack;
  stack = c;
  return c;
}

void point_to_design(const double p[3], double out[3]) {
  for (int k = 0; k < 3; k++) out[k] = dxf_coordinate(p[k], k);
}

// The view record of the first viewport entry that is not erased.
bool read_viewport(PWRF_ELEMENT* el) {
  if (!startvportread()) return false;
  while (readvport()) {
    const DWG_TABLE_ENTRY& v = dwg_table_entry;
    if (v.erased) continue;
    double target[3];
    point_to_design(v.target, target);
    pwrf_drawing_view_build(el, v.direction, target, v.center[0] * UNITS, v.center[1] * UNITS,
                            v.height * UNITS, v.aspect, v.lens);
    return true;
  }
  return false;
}

void load_layers() {
  free_layers();
  if (!startlayerread()) return;
  int count = dwg_header.table_count[dwg_table::layer];
  if (count <= 0) return;
  dwg_layertbl = (DWG_LAYER*)std::calloc((size_t)count, sizeof(DWG_LAYER));
  if (!dwg_layertbl) return;
  for (int i = 0; i < count && readlayer(); i++) {
    const DWG_TABLE_ENTRY& e = dwg_table_entry;
    dwg_layertbl[i].colour = (int16_t)e.color;
    dwg_layertbl[i].flags = (int16_t)e.flag;
    if (!e.erased) dwg_layertbl[i].name = strdup(e.name);
    dwg_layertbllen = i + 1;
  }
}

// Positions the block-header table at entry n; false when there is none.
bool seek_block_header(long n) {
  if (n < block_position || block_position < 0) {
    if (!startblockheaderread()) return false;
    block_position = -1;
  }
  while (block_position < n) {
    if (!readblockheader()) return false;
    block_position++;
    block_erased = dwg_table_entry.erased != 0;
    block_anonymous = (dwg_table_entry.flag & DWG_ENTRY_ANONYMOUS) != 0;
  }
  return true;
}

bool in_block() { return stack && stack->state == READ_BLOCK; }

// Whether an entity of this layer and colour number is read at all: its layer is in the
// table and not frozen, and its colour number names one (by block only inside a block).
// Its colour may still be that of a layer that is off.
bool placeable(int layer, int colour) {
  if (layer < 0 || layer >= dwg_layertbllen || (dwg_layertbl[layer].flags & DWG_ENTRY_FROZEN))
    return false;
  // colour numbers beyond by-layer name no colour
  if (colour < 0 || colour > 256) return false;
  return colour != 0 || in_block();
}

bool may_insert(int32_t block) {
  const DWG_CONTEXT* c = stack;
  bool self = c->state == READ_BLOCK && c->block == block;
  for (int i = 0; i < c->depth && !self; i++) self = c->chain[i] == block;
  if (self) {
    qz_printf(2, "dwg block %d inserts itself, skipped\n", (int)block);
    return false;
  }
  // the blocks the new one would sit in: the holder and those around it
  const int enclosing = c->state == READ_BLOCK ? c->depth + 1 : 0;
  if (enclosing >= MAX_DEPTH) {
    qz_printf(2, "dwg block %d nested too deeply, skipped\n", (int)block);
    return false;
  }
  if (++readings > MAX_READINGS) {
    if (!readings_warned)
      qz_printf(2, "dwg drawing inserts more than %ld blocks, the rest are skipped\n",
                MAX_READINGS);
    readings_warned = true;
    return false;
  }
  return true;
}

void dwg_insert() {
  const DWG_ENTITY_HEADER& h = dwg_entity_header;
  const DWG_ENTITY& e = dwg_entity;
  // An insertion on a layer that is off still places its block: what takes that layer's
  // colour (by layer on the block's layer 0, and by block under an insertion by layer) is
  // left out, while entities of their own colour, or by layer on layers that are on, are
  // drawn.
  if (!placeable(h.layer, h.color)) return;
  int level = 0;
  int colour = dwg_resolve_color(h.layer, h.color, &level);
  double n[3] = {0, 0, 1};
  if (h.has_extrusion) std::copy(h.extrusion, h.extrusion + 3, n);
  double m = std::max({std::fabs(e.scale[0]), std::fabs(e.scale[1]), std::fabs(e.scale[2])});
  if (!(m > 0) || !std::isfinite(m)) return;
  // the copies along a direction without spacing all lie on the first: one is read
  const int columns = e.column_spacing != 0 ? e.columns : 1;
  const int rows = e.row_spacing != 0 ? e.rows : 1;
  bool array = columns > 1 || rows > 1;
  if ((columns > 1 && e.scale[0] == 0) || (rows > 1 && e.scale[1] == 0)) {
    qz_printf(2, "dwg array insert of block %d has a zero scale, skipped\n", e.block);
    return;
  }
  if (e.block < 0 || !may_insert(e.block)) return;
  DWG_CONTEXT* holder = stack;
  DWG_CONTEXT* c = push(READ_BLOCK);
  if (!c) return;
  c->block = e.block;
  c->insert_colour = (int16_t)colour;
  c->insert_layer = h.layer;
  c->depth = holder->depth + 1;
  std::copy(holder->chain, holder->chain + holder->depth, c->chain);
  if (holder->state == READ_BLOCK) c->chain[holder->depth] = holder->block;
  else c->depth = holder->depth;  // the drawing's own section adds no block to the chain
  if (array) {
    c->columns = (int16_t)std::clamp(columns, 1, 32767);
    c->rows = (int16_t)std::clamp(rows, 1, 32767);
    if (c->columns > 1) c->column_spacing = (real)(e.column_spacing * UNITS / e.scale[0]);
    if (c->rows > 1) c->row_spacing = (real)(e.row_spacing * UNITS / e.scale[1]);
  }
  pwrf_drawing_insert_xform(e.pt0, e.scale, e.rotation, n, m, &c->xform);
  if (holder->has_transform) pwrf_drawing_compose(holder->xform, &c->xform);
  c->has_transform = 1;
  // read after the section that holds the INSERT
  stack = holder;
  c->next = holder->next;
  holder->next = c;
}

// The next record of the top context's section; false when the section has finished.
bool dwg_next_entity(PWRF_ELEMENT* el) {
  for (;;) {
    if (readentity1() != 1) return false;
    const DWG_ENTITY_HEADER& h = dwg_entity_header;
    if (h.has_xdata && startextendeddataread())
      while (readextendeddata()) {
      }
    if (!readentity2() || h.erased) continue;
    switch (h.type) {
      case DWG_LINE: case DWG_CIRCLE: case DWG_ARC: case DWG_TEXT: case DWG_POLYLINE:
      case DWG_3DFACE:
        if (dwg_convert_entity(el)) return true;
        break;
      case DWG_INSERT:
        dwg_insert();
        break;
      case DWG_BLOCK:
        if (stack->state == READ_BLOCK && !stack->array_flag) {
          double base[3];
          point_to_design(dwg_entity.pt0, base);
          for (int k = 0; k < 3; k++) stack->base[k] = stack->xform.offset[k] = (real)base[k];
          if (stack->columns > 1 || stack->rows > 1) stack->array_flag = 1;
        }
        break;
      case DWG_ENDBLK:
        endblockdefread();
        return false;
      default:
        break;
    }
  }
}

// Starts the definition of the top context's block; false when there is none to read.
bool start_block() {
  DWG_CONTEXT* c = stack;
  if (c->block >= dwg_header.table_count[dwg_table::blockheader] || !seek_block_header(c->block))
    return false;
  if (block_erased && !block_anonymous) return false;
  return startblockdefread() != 0;
}

void dwg_pop_context() {
  DWG_CONTEXT* c = stack;
  if (c->array_flag) {
    if (++c->column >= c->columns) {
      c->column = 0;
      c->row++;
    }
    if (c->row < c->rows) {
      c->state = READ_BLOCK;
      c->xform.offset[0] = c->base[0] - c->column * c->column_spacing;
      c->xform.offset[1] = c->base[1] - c->row * c->row_spacing;
      if (startblockdefread()) return;
      c->state = READ_FINISHED;
      return;
    }
  }
  stack = c->next;
  if (shared_cell_xform == &c->xform) shared_cell_xform = nullptr;
  std::free(c);
  if (DWG_CONTEXT* top = stack) {
    if (top->state == READ_BLOCK && !start_block()) top->state = READ_FINISHED;
    shared_cell_xform = top->has_transform ? &top->xform : nullptr;
  }
}

void drop_contexts() {
  while (DWG_CONTEXT* c = stack) {
    stack = c->next;
    if (shared_cell_xform == &c->xform) shared_cell_xform = nullptr;
    std::free(c);
  }
}

}  // namespace

int dwg_resolve_color(int layer, int colour, int* level) {
  *level = layer >= 0 ? layer % 64 : 0;
  if (!placeable(layer, colour)) return -1;
  if (in_block()) {
    if (colour == 256) {
      if (layer != 0) return dwg_layertbl[layer].colour;
      // the INSERT's own layer (its level is that number modulo 64, its entry is not)
      int outer = stack->insert_layer;
      return outer >= 0 && outer < dwg_layertbllen ? dwg_layertbl[outer].colour : -1;
    }
    if (colour == 0) {
      *level = stack->insert_layer % 64;
      return stack->insert_colour;
    }
    return colour;
  }
  if (colour == 256) return dwg_layertbl[layer].colour;
  return colour;
}

// Layer number i sets bit (i mod 256) - 1, layer 0 bit 63.
void dwg_parse_level_list(const char* text, uint32_t* lo, uint32_t* hi) {
  pwrf_parse_level_list(text, lo, hi, [](const char* name) {
    for (int i = 0; i < dwg_layertbllen; i++)
      if (dwg_layertbl[i].name && std::strcmp(dwg_layertbl[i].name, name) == 0)
        return i % 256 == 0 ? 63 : i % 256 - 1;
    return -1;
  });
}

int dwg_open(const char* path) {
  dwg_graphic_reset(true);
  if (!path) return 0;
  dwg_set_fopen(pwrf_fopen);
  initad();
  dwg_current = 0;
  if (!initializeread(path, 4096, 4096, 4096)) {
    qz_printf(2, "failed to open <%s>\n", path);
    return 0;
  }
  if (!readheader()) {
    qz_printf(2, "file <%s> is not dwg format\n", path);
    say_release();
    terminateread();
    return 0;
  }
  terminateread();
  char merged[1024];
  if (!create_tempdwg(merged, sizeof merged, path)) {
    qz_printf(2, "failed to merge <%s>\n", path);
    return 0;
  }
  initad();
  // a merged drawing that cannot be read goes at once
  if (std::strlen(merged) >= sizeof file_name) {
    qz_printf(2, "failed to open <%s>\n", merged);
    dwg_forget_merged();
    return 0;
  }
  std::strcpy(file_name, merged);
  if (!open_drawing("file <%s> is not dwg format\n")) {
    dwg_forget_merged();
    return 0;
  }
  file_given = true;
  dwg_polyline_init();
  return 1;
}

void dwg_graphic_read(PWRF_ELEMENT* el, int ref) {
  dwg_current = 0;
  el->code = PWRF_END;
  el->ref = (uint16_t)ref;
  el->nwords = 0;
  el->cut = false;
  dwg_release_heap();
  if (!file_given) {
    qz_printf(2, "dwg file not specified\n");
    return;
  }
  if (!stack) {
    if (!drawing_open && !open_drawing("file <%s> not dwg format\n")) return;
    readings = 0;
    readings_warned = false;
    if (!push(READ_VIEWPORT)) {
      close_drawing();
      return;
    }
    shared_cell_xform = nullptr;
  }
  while (DWG_CONTEXT* c = stack) {
    switch (c->state) {
      case READ_VIEWPORT:
        c->state = READ_LAYERS;
        if (read_viewport(el)) {
          el->ref = (uint16_t)ref;
          return;
        }
        break;
      case READ_LAYERS:
        load_layers();
        startentityread();
        c->state = READ_ENTITIES;
        break;
      case READ_ENTITIES:
      case READ_BLOCK:
        if (dwg_next_entity(el)) {
          el->ref = (uint16_t)ref;
          return;
        }
        el->code = PWRF_END;
        if (stack) stack->state = READ_FINISHED;
        break;
      default:
        dwg_pop_context();
    }
  }
  close_drawing();
}

void dwg_graphic_reset(bool forget) {
  bool halted = stack != nullptr;
  drop_contexts();
  dwg_release_heap();
  if (halted || forget) close_drawing();
  if (forget) {
    dwg_forget_merged();
    file_given = false;
    file_name[0] = '\0';
  }
}
