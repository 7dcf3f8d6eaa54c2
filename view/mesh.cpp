// Meshes: a rectangular grid of points drawn as it stands, as a wire net of its rows and
// columns or as triangle strips between neighbouring rows, with normals or tangents and
// texture coordinates formed from differences of the grid's own points.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "view/bsurf.h"

namespace {

// Rows of up to this many points keep their per-vertex vectors on the stack.
constexpr int kLocalRow = 299;
constexpr int kLocalGrid = 200;

// Storage of count items: on the stack up to N, else on the heap; null when the heap
// fails.
template <typename T, int N>
class Scratch {
 public:
  T* Get(size_t count) {
    if (count <= N) return local_;
    heap_.reset(new (std::nothrow) T[count]);
    return heap_.get();
  }

 private:
  T local_[N];
  std::unique_ptr<T[]> heap_;
};

// The grid and its neighbours: which column and row a difference reaches across, with
// the seam of a closed grid (its last column or row repeating the first) stepped over.
struct Grid {
  const VECTOR* p;
  int n, m;  // points per row, rows
  bool closedU, closedV;

  VECTOR At(int r, int c) const { return p[static_cast<size_t>(r) * n + c]; }
  int Prev(int c) const { return c > 0 ? c - 1 : (closedU ? n - 2 : 0); }
  int Next(int c) const { return c < n - 1 ? c + 1 : (closedU ? 1 : c); }
  // Neighbouring rows, or -1 where an open grid has none.
  int PrevRow(int r) const { return r > 0 ? r - 1 : (closedV ? m - 2 : -1); }
  int NextRow(int r) const { return r < m - 1 ? r + 1 : (closedV ? 1 : -1); }

  VECTOR Du(int r, int c) const {
    VECTOR du = At(r, Next(c)) - At(r, Prev(c));
    if (IsZero(du)) {
      // A row collapsed to a point (a cone's apex) takes its direction from the next row.
      const int other = NextRow(r) >= 0 ? NextRow(r) : PrevRow(r);
      if (other >= 0) du = At(other, Next(c)) - At(other, Prev(c));
    }
    return du;
  }

  VECTOR DvAt(int r, int c) const {
    const int a = PrevRow(r), b = NextRow(r);
    if (a >= 0 && b >= 0) return At(b, c) - At(a, c);
    if (b >= 0) return At(b, c) - At(r, c);
    if (a >= 0) return At(r, c) - At(a, c);
    return {0, 0, 0};
  }

  VECTOR Dv(int r, int c) const {
    VECTOR dv = DvAt(r, c);
    if (IsZero(dv)) dv = DvAt(r, Next(c) != c ? Next(c) : Prev(c));
    return dv;
  }
};

void WireNet(sVIEWCONTEXT* ctx, const Grid& g) {
  ctx->StartStrip((ctx->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0, 2);
  for (int r = 0; r < g.m; ++r) {
    for (int c = 0; c < g.n; ++c) ctx->OutputPoint(g.At(r, c));
    ctx->OutputBufferFlush();
  }
  for (int c = 0; c < g.n; ++c) {
    for (int r = 0; r < g.m; ++r) ctx->OutputPoint(g.At(r, c));
    ctx->OutputBufferFlush();
  }
}

VECTOR* Row(const Grid& g, int r) {
  return const_cast<VECTOR*>(g.p) + static_cast<size_t>(r) * g.n;
}

void PlainStrips(sVIEWCONTEXT* ctx, const Grid& g) {
  ctx->StartStrip(0, 3);
  const short n = static_cast<short>(g.n);
  for (int r = 1; r < g.m; ++r)
    ctx->OutputStrip(static_cast<short>(r & 1), 1, n, Row(g, r - 1), n, Row(g, r));
  ctx->OutputBufferFlush();
}

void NormalStrips(sVIEWCONTEXT* ctx, const Grid& g) {
  Scratch<VECTOR, 2 * kLocalRow> store;
  VECTOR* normals = store.Get(2 * static_cast<size_t>(g.n));
  if (!normals) return;
  ctx->StartStrip(VIEW_STRIP_VERTEX_NORMAL, 3);
  const short n = static_cast<short>(g.n);
  for (int r = 0; r < g.m; ++r) {
    VECTOR* now = normals + (r & 1) * g.n;
    VECTOR* before = normals + ((r + 1) & 1) * g.n;
    for (int c = 0; c < g.n; ++c) now[c] = Unit(g.Du(r, c) * g.Dv(r, c));
    if (r > 0)
      ctx->OutputNormalStrip(static_cast<short>(r & 1), 0, 1, n, Row(g, r - 1), before, n,
                             Row(g, r), now);
  }
  ctx->OutputBufferFlush();
}

// Length of the polyline of count points, step apart.
double PolylineLength(const VECTOR* p, int count, size_t step) {
  double l = 0;
  for (int k = 1; k < count; ++k) l += Length(p[k * step] - p[(k - 1) * step]);
  return l;
}

void TangentStrips(sVIEWCONTEXT* ctx, const Grid& g) {
  double su = 1, sv = 1;
  if (ctx->stateFlags & VIEW_STATE_TEXTURE_DIMS) {
    double longestRow = 0, longestColumn = 0;
    for (int r = 0; r < g.m; ++r)
      longestRow = std::max(longestRow, PolylineLength(Row(g, r), g.n, 1));
    for (int c = 0; c < g.n; ++c)
      longestColumn = std::max(longestColumn, PolylineLength(g.p + c, g.m, g.n));
    su = longestRow / ctx->textureWidth;
    sv = longestColumn / ctx->textureHeight;
  }
  Scratch<VECTOR, 4 * kLocalRow> store;
  Scratch<double, kLocalRow> ustore;
  VECTOR* vectors = store.Get(4 * static_cast<size_t>(g.n));
  double* columnU = ustore.Get(static_cast<size_t>(g.n));
  if (!vectors || !columnU) return;
  for (int c = 0; c < g.n; ++c) columnU[c] = c * su / g.n;

  const bool textured = ctx->stateFlags & VIEW_STATE_TEXTURE;
  int flags = VIEW_STRIP_TEXTURE | VIEW_STRIP_VERTEX_NORMAL;
  if (ctx->contextType == 4)
    flags = textured ? VIEW_STRIP_TANGENTS | VIEW_STRIP_TEXTURE : VIEW_STRIP_TANGENTS;
  else if (ctx->contextType == 2)
    flags = VIEW_STRIP_TEXTURE;
  ctx->StartStrip(flags, 3);

  const short n = static_cast<short>(g.n);
  double vBefore = 0;
  for (int r = 0; r < g.m; ++r) {
    VECTOR* tanU = vectors + (r & 1) * 2 * g.n;
    VECTOR* tanV = tanU + g.n;
    VECTOR* tanUBefore = vectors + ((r + 1) & 1) * 2 * g.n;
    VECTOR* tanVBefore = tanUBefore + g.n;
    for (int c = 0; c < g.n; ++c) {
      tanU[c] = Unit(g.Du(r, c));
      tanV[c] = Unit(g.Dv(r, c));
    }
    const double v = r * sv / g.m;
    if (r > 0)
      ctx->OutputTangentStrip(static_cast<short>(r & 1), nullptr, n, Row(g, r - 1), tanVBefore,
                              tanUBefore, vBefore, columnU, n, Row(g, r), tanV, tanU, v, columnU);
    vBefore = v;
  }
  ctx->OutputBufferFlush();
}

}  // namespace

void ViewMesh(sVIEWCONTEXT* context, tagGBspSurface* surface) {
  const int n = surface->m_numPolesU, m = surface->m_numPolesV;
  if (n < 1 || m < 1 || !surface->m_poles) return;
  const long long total = static_cast<long long>(n) * m;
  if (total > INT_MAX) return;
  const int type = context->contextType;
  const bool textured = context->stateFlags & VIEW_STATE_TEXTURE;
  if (type == 1) return;
  // Strips between rows need two of each; their row writers count in 16 bits.
  if (type != 0 && (n < 2 || m < 2 || n > SHRT_MAX)) return;

  Scratch<VECTOR, kLocalGrid> copy;
  const VECTOR* p = surface->m_poles;
  if (context->stateFlags & VIEW_STATE_TRANSFORM) {
    VECTOR* moved = copy.Get(static_cast<size_t>(total));
    if (!moved) return;
    std::copy(surface->m_poles, surface->m_poles + total, moved);
    ViewTransformVertices(context, static_cast<int>(total), moved);
    p = moved;
  }
  const Grid g{p, n, m, surface->m_closedU >= 2, surface->m_closedV >= 2};
  if (type == 0)
    WireNet(context, g);
  else if (type == 4 || textured)
    TangentStrips(context, g);
  else if (type == 2)
    PlainStrips(context, g);
  else
    NormalStrips(context, g);
}
