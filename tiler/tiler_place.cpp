// Placement forms the tiler shares with every program: the *_atom forms, which tile an
// element whose pen atom the caller resolved, the facet (the one kind tiled here
// directly, and the one placement function init_geo binds that is the library's own), the
// receivers of the pieces of complex surfaces, and the kinds that draw nothing. The other
// plain place_<kind> functions that init_geo registers belong to the program.
#include "tiler/tiler_int.h"

// ---- Kinds without area ----

void tile_arc() {}
void tile_line_string() {}

// ---- Planar kinds ----

void place_shape_atom(PEN_ATOM* atom, int count, const pwrf_point* points) {
  tile_shape2_atom(atom, 0, 1, 1, 0, 1, 1, count, points);
}

void place_complex_shape_atom(PEN_ATOM* atom, int count, const pwrf_point* points,
                              const char* codes) {
  tile_complex_shape_atom(atom, count, points, codes);
}

// ---- Pieces of complex surfaces (header by address) ----

namespace {
PEN_ATOM* head_atom(const PWRF_CPLXHEAD* head) {
  return head ? tile_resolve_atom(head->level, head->color, head->rgb, head->rgb2) : nullptr;
}
}  // namespace

void place_projected_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                           real total_len, const pwrf_point* seg1, const pwrf_point* seg2) {
  if (!head) return;
  place_projected_line2_atom(head_atom(head), start_len, end_len, total_len, seg1, seg2);
}

void place_projected_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                          real total_len, const pwrf_point* arc1, const pwrf_point* arc2) {
  if (!head) return;
  place_projected_arc2_atom(head_atom(head), start_len, end_len, total_len, arc1, arc2);
}

void place_revolved_line2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                          real total_len, real radius, const pwrf_point* axis,
                          const pwrf_point* seg) {
  if (!head) return;
  place_revolved_line2_atom(head_atom(head), start_len, end_len, total_len, radius, axis, seg);
}

void place_revolved_arc2(const PWRF_CPLXHEAD* head, real start_len, real end_len,
                         real total_len, real radius, const pwrf_point* axis,
                         const pwrf_point* arc) {
  if (!head) return;
  place_revolved_arc2_atom(head_atom(head), start_len, end_len, total_len, radius, axis, arc);
}

void place_rev_cplx(const PWRF_CPLXHEAD* head, int type, int closed, const PWRF_GEOMBUF* start,
                    const PWRF_GEOMBUF* end, const pwrf_point* axis) {
  if (!head) return;
  // The revolved complex shape's lookup takes the colour word as 24 bits.
  PEN_ATOM* atom = tile_resolve_atom(head->level, head->color, head->rgb & 0xFFFFFF, head->rgb2);
  place_rev_cplx_atom(atom, head, type, closed, start, end, axis);
}

// ---- Facet ----

// The tiler's own facet placement: both renderers take mesh facets as tiles through
// slot 0 of the output table.
void place_facet(PWRF_HEAD, int count, const pwrf_point* points, const pwrf_point* normals,
                 const real* u, const real* v, int, int) {
  place_facet_atom(tile_resolve_atom(level, color, rgb, rgb2), count, points, normals, u, v);
}

void place_facet_atom(PEN_ATOM* atom, int count, const pwrf_point* points,
                      const pwrf_point* normals, const real* u, const real* v) {
  // Only the first triangle is drawn, but arrays of fewer vertices are not read past.
  if (count < 3 || !points || !normals || !u || !v) return;
  TILE_VERTEX vertex[3];
  for (int i = 0; i < 3; ++i) {
    TILE_VERTEX& t = vertex[i];
    const real* n = normals[i];
    t.u = u[i];
    t.v = v[i];
    vec3::copy(t.pos, points[i]);
    vec3::copy(t.normal, n);
    // The auxiliary axis must not lie along the normal: -z for normals close to x.
    real aux[3];
    if (std::fabs(n[1]) < real(1.0 / 64) && std::fabs(n[2]) < real(1.0 / 64))
      vec3::set<real>(aux, 0, 0, -1);
    else
      vec3::set<real>(aux, 1, 0, 0);
    vec3::cross(aux, n, t.vdir);
    vec3::normalize(t.vdir);
    vec3::cross(n, t.vdir, t.udir);
  }
  if (tiler_disp && tiler_disp->tile)
    tiler_disp->tile(tiler_disp_context, atom, &vertex[0], &vertex[1], &vertex[2]);
}
