// The material preview drawn in a layer window: the background tile repeated round the
// rectangle's centre (black without one) and the shaded sphere centred in it.

#include <algorithm>

#include "forms/layer.h"
#include "mated/preview.h"

namespace {

// Tile column and row 127 lie at the rectangle's centre.
constexpr int kPreviewTileCentre = 127;

}  // namespace

void preview_draw_background(preview_context* c, int window, int x0, int y0, int x1, int y1) {
  if (x1 < x0 || y1 < y0) return;
  if (!c || !preview_tile_plane(c, 0)) {
    Set_fg_color(window, 0, 0);
    Fill_rect(window, x0, y0, x1, y1);
    return;
  }
  const uint8_t* planes[3] = {preview_tile_plane(c, 0), preview_tile_plane(c, 1),
                              preview_tile_plane(c, 2)};
  // The tile's column and row at the rectangle's left and top edges.
  const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  auto tile_of = [](int at, int centre) { return ((at - centre + kPreviewTileCentre) % PREVIEW_TILE + PREVIEW_TILE) % PREVIEW_TILE; };
  for (int y = y0; y <= y1;) {
    const int ty = tile_of(y, cy), h = std::min(PREVIEW_TILE - ty, y1 - y + 1);
    for (int x = x0; x <= x1;) {
      const int tx = tile_of(x, cx), w = std::min(PREVIEW_TILE - tx, x1 - x + 1);
      const size_t at = size_t(ty) * PREVIEW_TILE + size_t(tx);
      Put_rgb_planes(window, x, x + w - 1, y, y + h - 1, planes[0] + at, planes[1] + at,
                     planes[2] + at, PREVIEW_TILE);
      x += w;
    }
    y += h;
  }
}

void preview_draw(preview_context* c, int window, int x0, int y0, int x1, int y1,
                  const MATERIAL_PROPERTIES* material) {
  if (!c || !material) return;
  preview_render(c, material);
  const int left = (x0 + x1) / 2 - c->r, top = (y0 + y1) / 2 - c->r;
  Put_rgb_planes(window, left, left + c->n - 1, top, top + c->n - 1, c->out[0].data(),
                 c->out[1].data(), c->out[2].data(), c->n);
}
