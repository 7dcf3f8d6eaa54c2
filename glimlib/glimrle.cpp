// The run-length writer: gathers the samples of a row pen by pen into layers of runs of
// consecutive columns (a pen that touches a column again opens another layer), and when
// the row changes codes each layer into a pen line and hands the lines to its output.
#include <new>

#include "glimlib/glim.h"
#include "qzprintf/qzprintf.h"

namespace {

// The layer a sample at column c joins: one whose last run ends just before c (it
// extends that run), else one whose last run ends before c, else a new one. Layers are
// searched newest first.
GLIMRLE_LAYER& layer_for(GLIMRLE* w, int pen, int c) {
  std::vector<GLIMRLE_LAYER>& layers = w->layers[pen];
  int& used = w->layer_count[pen];
  for (int i = used - 1; i >= 0; --i)
    if (!layers[(size_t)i].empty() && layers[(size_t)i].back().last == c - 1)
      return layers[(size_t)i];
  for (int i = used - 1; i >= 0; --i)
    if (layers[(size_t)i].empty() || layers[(size_t)i].back().last < c) return layers[(size_t)i];
  if ((size_t)used == layers.size()) layers.emplace_back();
  return layers[(size_t)used++];
}

void flush_row(GLIMRLE* w) {
  for (int pen = 0; pen <= w->highest_pen; ++pen) {
    int& used = w->layer_count[pen];
    if (used == 0) continue;
    GLIM_LINES lines;
    for (int i = 0; i < used; ++i) {
      GLIMRLE_LAYER& layer = w->layers[pen][(size_t)i];
      try {
        GLIM_LINES coded = compressed_pen_line0(layer, w->kinds[pen]);
        for (auto& line : coded) lines.push_back(std::move(line));
      } catch (const std::bad_alloc&) {
        qz_printf(2, "Failed to allocate memory for compressed pen line.\n");
      }
      layer.clear();
    }
    used = 0;
    if (w->output && !lines.empty()) w->output(w->context, pen, w->kinds[pen], w->row, lines);
  }
  w->highest_pen = -1;
  w->column = 0;
}

}  // namespace

GLIMRLE* glimrle_open(GLIMRLE_OUTPUT output, void* context) {
  auto* w = new (std::nothrow) GLIMRLE;
  if (!w) {
    qz_printf(2, "failed to malloc %d bytes.\n", (int)sizeof(GLIMRLE));
    return nullptr;
  }
  w->output = output;
  w->context = context;
  return w;
}

void glimrle_define_pen(GLIMRLE* w, int pen, int kind) {
  if (w && pen >= 0 && pen < GLIM_PENS) w->kinds[pen] = (uint8_t)kind;
}

int glimrle_pen_pnt(GLIMRLE* w, int pen, int r, int g, int b, int u, int v) {
  if (!w || pen < 0 || pen >= GLIM_PENS || w->kinds[pen] == GLIMRLE_UNDEFINED) return 0;
  const int c = w->column;
  if (c < 0 || c > GLIM_MAX_COLUMN) return 0;
  // The record's row field has 16 bits; an image never has more rows than that.
  if (w->row > GLIM_MAX_ROW) {
    if (!w->row_refused)
      qz_printf(2, "Pen-coded rows above %d cannot be stored; row %d and later left out.\n",
                GLIM_MAX_ROW, w->row);
    w->row_refused = true;
    return 0;
  }
  const GLIMRLE_SAMPLE s{(uint8_t)r, (uint8_t)g, (uint8_t)b, (uint16_t)u, (uint16_t)v};
  try {
    GLIMRLE_LAYER& layer = layer_for(w, pen, c);
    if (layer.empty() || layer.back().last != c - 1) {
      layer.emplace_back();
      layer.back().first = c;
    }
    GLIMRLE_RUN& run = layer.back();
    run.samples.push_back(s);
    run.last = c;
  } catch (const std::bad_alloc&) {
    qz_printf(2, "Failed to allocate memory for \"rgbuv\".\n");
    return 0;
  }
  if (pen > w->highest_pen) w->highest_pen = pen;
  return 1;
}

void glimrle_yinc(GLIMRLE* w) { glimrle_yadd(w, 1); }

void glimrle_yadd(GLIMRLE* w, int n) {
  if (!w) return;
  flush_row(w);
  if (n > 0) w->row = n > GLIM_MAX_ROW + 1 - w->row ? GLIM_MAX_ROW + 1 : w->row + n;
}

void glimrle_close(GLIMRLE* w) {
  if (!w) return;
  flush_row(w);
  delete w;
}
