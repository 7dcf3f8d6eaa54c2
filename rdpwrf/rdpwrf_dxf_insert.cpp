// Block insertion of DXF drawings: an INSERT pushes a reading context, moves the stream to
// the block's entities and offers its transform to the placement as the shared-cell
// transform; at the block's end the context is popped, or the block is read again for the
// next cell of an array. Also the stack operations the record stream uses for the bottom
// context, and the reset that lets every pass start at the top of the drawing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

// Insertions nest at most this deep; a block that inserts itself is refused at once.
constexpr int DXF_MAX_DEPTH = 16;
// Block readings (array cells included) per pass. A few nested arrays multiply quickly;
// past this the drawing's further insertions are skipped with one warning.
constexpr long DXF_MAX_READINGS = 1000000;


void free_lists(DXF_CONTEXT* c) {
  while (DXF_LAYER* l = c->layers) {
    c->layers = l->next;
    std::free(l->name);
    std::free(l);
  }
  while (DXF_BLOCK* b = c->blocks) {
    c->blocks = b->next;
    std::free(b->name);
    std::free(b);
  }
}

// The stream position of the top context, where reading goes on after it.
void seek_top(long position) {
  if (dxf_stack && position >= 0) dxf_stack->reading->stream.seek(position);
}

bool owns_lists(const DXF_CONTEXT* c) { return !c->next || c->next->file != c->file; }

bool in_xform(const DXF_CONTEXT* c) {
  return shared_cell_xform && shared_cell_xform == &c->xform;
}

// Frees a context taken off the stack, with what it owns: the lists of its drawing and,
// for the bottom context, the pass's reading state.
void free_popped(DXF_CONTEXT* c) {
  if (owns_lists(c)) free_lists(c);
  if (in_xform(c)) shared_cell_xform = nullptr;
  if (!c->next && c->reading) {
    dxf_release_heap(c->reading);
    delete c->reading;
  }
  std::free(c);
}

}  // namespace

void dxf_push_context(FILE* file) {
  auto* c = (DXF_CONTEXT*)std::calloc(1, sizeof(DXF_CONTEXT));
  if (!c) return;
  if (dxf_stack) {
    c->reading = dxf_stack->reading;
  } else if (!(c->reading = new (std::nothrow) DXF_READING{}) ||
             !c->reading->stream.attach(file)) {
    delete c->reading;
    std::free(c);
    return;
  }
  c->next = dxf_stack;
  c->file = file;
  c->columns = c->rows = 1;
  if (DXF_CONTEXT* below = dxf_stack) {
    below->saved_position = below->reading->stream.tell();
    if (below->file == file) {
      c->blocks = below->blocks;
      c->layers = below->layers;
      c->section = below->section;
    }
    c->depth = below->depth + 1;
  }
  dxf_stack = c;
}

void dxf_end_block() {
  DXF_CONTEXT* c = dxf_stack;
  if (!c) return;
  if (c->array_position) {
    if (++c->column >= c->columns) {
      c->column = 0;
      c->row++;
    }
    if (c->row < c->rows && c->reading->inserted_groups <= dxf_inserted_group_limit &&
        ++c->reading->readings <= DXF_MAX_READINGS) {
      c->xform.offset[0] = c->block_base[0] - c->column * c->column_step;
      c->xform.offset[1] = c->block_base[1] - c->row * c->row_step;
      c->reading->stream.seek(c->array_position);
      dxf_pushed_back = 0;
      // the cell is read again from its start, also when the last reading hit an end
      c->section = DXF_SECTION_ENTITIES;
      return;
    }
  }
  dxf_stack = c->next;
  free_popped(c);
  if (DXF_CONTEXT* top = dxf_stack) {
    shared_cell_xform = top->has_xform ? &top->xform : nullptr;
    seek_top(top->saved_position);
    dxf_pushed_back = 1;
  }
}

void dxf_graphic_reset() {
  while (dxf_stack) {
    DXF_CONTEXT* c = dxf_stack;
    dxf_stack = c->next;
    free_popped(c);
  }
  dxf_pushed_back = 0;
  dxf_layer_name[0] = '\0';
}

// ---- INSERT ----

namespace {

struct Insert {
  char name[DXF_VALUE_LEN] = "";
  double point[3] = {0, 0, 0};
  unsigned found = 0;  // x 1, y 2, z 4 (a z left out is 0)
  double scale[3] = {1, 1, 1};
  double spacing[2] = {0, 0};
  double rotation = 0;
  int16_t colour = 0;
  int16_t counts[2] = {1, 1};  // columns, rows
  double extrusion[3] = {0, 0, 1};
};

void insert_read_groups(Insert* in) {
  dxf_layer_name[0] = '\0';
  int code = 0;
  for (;;) {
    if (!dxf_read_code(&code)) return;
    switch (code) {
      case 0: dxf_pushed_back = 1; return;
      case 2: dxf_read_string(in->name); break;
      case 8: dxf_read_string(dxf_layer_name); break;
      case 10: case 20: case 30:
        in->point[code / 10 - 1] = dxf_read_double();
        in->found |= 1u << (code / 10 - 1);
        break;
      case 41: case 42: case 43: in->scale[code - 41] = dxf_read_double(); break;
      case 44: case 45: in->spacing[code - 44] = dxf_read_double(); break;
      case 50: in->rotation = dxf_read_double(); break;
      case 62: in->colour = dxf_read_int16(); break;
      case 70: case 71: in->counts[code - 70] = dxf_read_int16(); break;
      case 210: case 220: case 230: in->extrusion[code / 10 - 21] = dxf_read_double(); break;
      default: dxf_skip_value();
    }
  }
}

const DXF_BLOCK* find_block(const char* name) {
  for (const DXF_BLOCK* b = dxf_stack->blocks; b; b = b->next)
    if (std::strcmp(b->name, name) == 0) return b;
  return nullptr;
}

// Whether the block may be read now: not already being read by an enclosing insertion,
// not too deep, an array with steps it can take (none across a zero scale), and within
// the pass's readings.
bool dxf_may_insert(const Insert& in, const DXF_BLOCK* block) {
  for (const DXF_CONTEXT* c = dxf_stack; c; c = c->next)
    if (c->block == block) {
      qz_printf(2, "dxf block <%s> inserts itself, skipped\n", block->name);
      return false;
    }
  if (dxf_stack->depth >= DXF_MAX_DEPTH) {
    qz_printf(2, "dxf block <%s> nested too deeply, skipped\n", block->name);
    return false;
  }
  if ((in.counts[0] > 1 && in.scale[0] == 0) || (in.counts[1] > 1 && in.scale[1] == 0)) {
    qz_printf(2, "dxf array insertion of block <%s> has a zero scale, skipped\n", block->name);
    return false;
  }
  DXF_READING* r = dxf_stack->reading;
  if (r->inserted_groups > dxf_inserted_group_limit) return false;  // said once already
  if (++r->readings > DXF_MAX_READINGS) {
    if (!r->readings_warned)
      qz_printf(2, "dxf drawing inserts more than %ld blocks, the rest are skipped\n",
                DXF_MAX_READINGS);
    r->readings_warned = true;
    return false;
  }
  return true;
}

// The insertion transform (before an enclosing one): block base to insertion point,
// scaled along the block's axes and turned about the extrusion.
void insertion_xform(const Insert& in, const DXF_BLOCK* block, double m, PWRF_XFORM* x) {
  for (int k = 0; k < 3; k++) x->offset[k] = block->base[k];
  pwrf_drawing_insert_xform(in.point, in.scale, in.rotation * M_PI / 180, in.extrusion, m, x);
}

}  // namespace

void dxf_read_insert() {
  Insert in;
  insert_read_groups(&in);
  if (!dxf_stack) return;
  // the copies along a direction without spacing all lie on the first: one is read
  for (int k = 0; k < 2; k++)
    if (in.spacing[k] == 0) in.counts[k] = 1;
  // a colour by layer (256) counts as none, like an entity's colour in its 8 bits
  int16_t colour = (int16_t)(in.colour & 0xFF);
  const DXF_LAYER* layer = dxf_find_layer(dxf_layer_name);
  if (layer) {
    if (layer->flags & 1) return;
    if (colour == 0) colour = layer->colour;
  }
  // the block's layer 0 stands for the insertion's layer; an insertion on layer 0 inside
  // a block passes on the layer that block's layer 0 stands for
  const DXF_LAYER* lent = layer;
  if (std::strcmp(dxf_layer_name, "0") == 0 && dxf_stack->insert_layer)
    lent = dxf_stack->insert_layer;
  if (!in.name[0] || (in.found & 3) != 3) return;
  const DXF_BLOCK* block = find_block(in.name);
  if (!block) return;
  double m = std::max({std::fabs(in.scale[0]), std::fabs(in.scale[1]), std::fabs(in.scale[2])});
  if (m == 0 || !dxf_may_insert(in, block)) return;
  const PWRF_XFORM* outer = dxf_stack->has_xform ? &dxf_stack->xform : nullptr;
  PWRF_XFORM enclosing{};
  if (outer) enclosing = *outer;
  DXF_CONTEXT* below = dxf_stack;
  dxf_push_context(below->file);
  if (dxf_stack == below) return;
  DXF_CONTEXT* c = dxf_stack;
  c->block = block;
  c->reading->stream.seek(block->position);
  dxf_pushed_back = 0;
  if (in.counts[0] > 1 || in.counts[1] > 1) {
    c->array_position = block->position;
    c->columns = in.counts[0] > 1 ? in.counts[0] : 1;
    c->rows = in.counts[1] > 1 ? in.counts[1] : 1;
    c->column_step = c->columns > 1 ? dxf_length(in.spacing[0] / in.scale[0]) : 0;
    c->row_step = c->rows > 1 ? dxf_length(in.spacing[1] / in.scale[1]) : 0;
    for (int k = 0; k < 3; k++) c->block_base[k] = block->base[k];
  }
  insertion_xform(in, block, m, &c->xform);
  if (outer) pwrf_drawing_compose(enclosing, &c->xform);
  c->has_xform = 1;
  shared_cell_xform = &c->xform;
  c->insert_colour = colour;
  c->insert_layer = lent;
}

// ---- Transforms the DWG reader shares ----

void pwrf_drawing_insert_xform(const double point[3], const double scale[3], double rotation,
                               const double n_in[3], double m, PWRF_XFORM* x) {
  double ax[3], ay[3], n[3];
  dxf_ocs_axes(n_in, ax, ay, n);
  double r = rotation, cr = std::cos(r), sr = std::sin(r);
  double cols[3][3];
  for (int k = 0; k < 3; k++) {
    double p = point[0] * ax[k] + point[1] * ay[k] + point[2] * n[k];
    x->origin[k] = dxf_coordinate(p, k);
    cols[0][k] = scale[0] / m * (cr * ax[k] + sr * ay[k]);
    cols[1][k] = scale[1] / m * (-sr * ax[k] + cr * ay[k]);
    cols[2][k] = scale[2] / m * n[k];
  }
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) x->matrix[3 * row + col] = (real)cols[col][row];
  x->scale = (real)m;
}

// x after the enclosing transform e: origin carried through e, matrix and scale composed.
void pwrf_drawing_compose(const PWRF_XFORM& e, PWRF_XFORM* x) {
  double d[3], origin[3], matrix[9];
  for (int k = 0; k < 3; k++) d[k] = (double)x->origin[k] - e.offset[k];
  for (int r = 0; r < 3; r++) {
    double v = 0;
    for (int c = 0; c < 3; c++) v += (double)e.matrix[3 * r + c] * d[c];
    origin[r] = e.origin[r] + (double)e.scale * v;
    for (int c = 0; c < 3; c++) {
      double s = 0;
      for (int k = 0; k < 3; k++) s += (double)e.matrix[3 * r + k] * x->matrix[3 * k + c];
      matrix[3 * r + c] = s;
    }
  }
  for (int k = 0; k < 3; k++) x->origin[k] = (real)origin[k];
  for (int k = 0; k < 9; k++) x->matrix[k] = (real)matrix[k];
  x->scale = (real)((double)e.scale * x->scale);
}
