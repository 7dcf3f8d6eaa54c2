// Complex shapes (element type 14): the handler that places a whole region and the
// get-geometry routine that lets a complex shape be part of another complex element.
// Also the reading of complex components that the surface reader shares, and the
// registry of the layered complex placement with the defaults that unpack pieces into
// plain values. Surfaces and cones live in their own files.
#include <algorithm>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

constexpr int kCshapeLocal = 220;  // entries of a complex shape held without allocation
constexpr int kMaxNesting = 8;     // complex elements inside complex elements

bool once_cshape, once_csurf, once_proj_arc, once_rev_arc, once_rev_line;

// The defaults of the kinds a program must register itself: the not-enabled message
// once. Parameters unnamed: the head (level, colour, rgb, rgb2), the kind's own values
// and the tail (link, reference number, symbology).
void default_cshape(int, int, int32_t, int32_t, int, const pwrf_point*, const char*, int,
                    const uint16_t*, int, int) {
  pwrf_not_enabled(&once_cshape, "complex shape", "cshape");
}
void default_csurf(int, int, int32_t, int32_t, int, const pwrf_point*, const char*, int,
                   const pwrf_point*, const char*, int, const uint16_t*, int, int) {
  pwrf_not_enabled(&once_csurf, "mismatched projection placement", "csurf");
}
void default_proj_arc(int, int, int32_t, int32_t, const real*, const real*, int,
                      const uint16_t*, int, int) {
  pwrf_not_enabled(&once_proj_arc, "projected arc placement", "proj_arc");
}
void default_rev_arc(int, int, int32_t, int32_t, const real*, const real*, int,
                     const uint16_t*, int, int) {
  pwrf_not_enabled(&once_rev_arc, "revolved arc placement", "rev_arc");
}
void default_rev_line(int, int, int32_t, int32_t, const real*, const real*, int,
                      const uint16_t*, int, int) {
  pwrf_not_enabled(&once_rev_line, "revolved line placement", "rev_line");
}

// An arc record (o, u, u, s, a) as 13 reals: centre, first axis, second axis, first
// radius, second radius, start, sweep.
void unpack_arc(const pwrf_point* arc, real out[13]) {
  for (int i = 0; i < 3; i++) {
    out[i] = arc[0][i];
    out[3 + i] = arc[1][i];
    out[6 + i] = arc[2][i];
  }
  out[9] = arc[3][0];
  out[10] = arc[3][1];
  out[11] = arc[4][0];
  out[12] = arc[4][1];
}

void cshape_get_geometry(PWRF_ELEMENT* el, PWRF_FILE* f, int capacity, pwrf_point* points,
                         char* codes, int* count, int* closed) {
  *closed = 1;
  if (!pwrf_el_has(el, 0, DGN_CPLX_WORDS)) {
    qz_printf(2, "pwrf complex shape element too short, skipped\n");
    return;
  }
  // A complex header inside complex headers this deep is corrupt; its components are
  // then taken by the header that holds it.
  PWRF_READER* rd = pwrf_reader(f);
  if (!rd) return;
  if (rd->cplx_nesting >= kMaxNesting) {
    qz_printf(2, "pwrf complex elements nested too deep, component skipped\n");
    return;
  }
  rd->cplx_nesting++;
  PWRF_GEOMBUF buf = {*count, capacity, points, codes};
  PWRF_COMPONENTS components;
  pwrf_components_begin(&components, f, el);
  PWRF_ELEMENT component;
  int component_closed;
  while (pwrf_component_read(&components, &component))
    pwrf_component_geometry(&components, &component, &buf, &component_closed);
  pwrf_components_end(&components);
  rd->cplx_nesting--;
  *count = buf.count;
}

void cshape_convert(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (!pwrf_el_has(el, 0, DGN_CPLX_WORDS)) {
    qz_printf(2, "pwrf complex shape element too short, skipped\n");
    return;
  }
  PWRF_CPLXHEAD head = {};
  pwrf_cplx_head(el, f, &head);
  PWRF_GEOMAREA<kCshapeLocal> area(2 * (pwrf_desc_words(el) / 6));
  int closed;
  cshape_get_geometry(el, f, area.buf.capacity, area.buf.points, area.buf.codes,
                      &area.buf.count, &closed);
  if (area.buf.count == 0) return;
  pwrf_xform_geometry(f, area.buf.points, area.buf.codes, area.buf.count, pwrf_el_level(el));
  head.closure = 15;
  rd_place_complex_shape2(&head, &area.buf);
}

}  // namespace

// ---- Components of complex headers ----

void pwrf_components_begin(PWRF_COMPONENTS* c, PWRF_FILE* f, const PWRF_ELEMENT* header) {
  c->f = f;
  c->used = 0;
  c->mark = pwrf_element_count;
  c->expected =
      pwrf_el_has(header, DGN_W_CPLX_COMPONENTS, 1) ? header->w[DGN_W_CPLX_COMPONENTS] : 0;
  PWRF_READER* rd = pwrf_reader(f);
  c->outer = rd ? rd->components : nullptr;
  // The header itself is one of the elements the enclosing header still has.
  if (c->outer)
    c->expected = std::min(c->expected, std::max(0L, c->outer->expected - c->outer->used));
  if (rd) rd->components = c;
}

void pwrf_components_end(PWRF_COMPONENTS* c) {
  if (PWRF_READER* rd = c->f ? c->f->reader : nullptr) rd->components = c->outer;
}

bool pwrf_component_read(PWRF_COMPONENTS* c, PWRF_ELEMENT* el) {
  if (c->used >= c->expected) return false;
  c->mark = pwrf_element_count;
  pwrf_read_next(c->f, el);
  if (el->code != PWRF_END && pwrf_el_complex(el)) {
    c->used++;
    return true;
  }
  // The header promised more than follows: the element that is not ours goes back to
  // the stream so that the pass still places it.
  pwrf_unread(c->f, el);
  qz_printf(2, "pwrf complex element ends after %ld of %ld components\n", c->used,
            c->expected);
  c->expected = c->used;
  return false;
}

int pwrf_component_geometry(PWRF_COMPONENTS* c, PWRF_ELEMENT* el, PWRF_GEOMBUF* buf,
                            int* closed) {
  *closed = 0;
  if (el->code < PWRF_KINDS && pwrf_graphic_get_geometry[el->code])
    pwrf_graphic_get_geometry[el->code](el, c->f, buf->capacity, buf->points, buf->codes,
                                        &buf->count, closed);
  // Components that the routine read itself (those of a complex component) count too.
  long further = std::max(0L, pwrf_element_count - c->mark - 1);
  c->used += further;
  return (int)(1 + further);
}

// ---- Registry of the complex placement kinds ----

pwrf_place_cshape_fn rd_place_cshape = default_cshape;
pwrf_place_complex_shape2_fn rd_place_complex_shape2 = pwrf_place_complex_shape2;
pwrf_place_proj_cplx_fn rd_place_proj_cplx = pwrf_place_proj_cplx;
pwrf_place_csurf_fn rd_place_csurf = default_csurf;
pwrf_place_rev_cplx_fn rd_place_rev_cplx = pwrf_place_rev_cplx;
pwrf_place_projected_line2_fn rd_place_projected_line2 = pwrf_place_projected_line2;
pwrf_place_projected_arc2_fn rd_place_projected_arc2 = pwrf_place_projected_arc2;
pwrf_place_revolved_line2_fn rd_place_revolved_line2 = pwrf_place_revolved_line2;
pwrf_place_revolved_arc2_fn rd_place_revolved_arc2 = pwrf_place_revolved_arc2;
pwrf_place_proj_arc_fn rd_place_proj_arc = default_proj_arc;
pwrf_place_rev_arc_fn rd_place_rev_arc = default_rev_arc;
pwrf_place_rev_line_fn rd_place_rev_line = default_rev_line;

// Registering none puts the kind's default back.
void rdpwrf_cshape(pwrf_place_cshape_fn fn) { rd_place_cshape = fn ? fn : default_cshape; }
void rdpwrf_complex_shape2(pwrf_place_complex_shape2_fn fn) {
  rd_place_complex_shape2 = fn ? fn : pwrf_place_complex_shape2;
}
void rdpwrf_proj_cplx(pwrf_place_proj_cplx_fn fn) {
  rd_place_proj_cplx = fn ? fn : pwrf_place_proj_cplx;
}
void rdpwrf_csurf(pwrf_place_csurf_fn fn) { rd_place_csurf = fn ? fn : default_csurf; }
void rdpwrf_rev_cplx(pwrf_place_rev_cplx_fn fn) {
  rd_place_rev_cplx = fn ? fn : pwrf_place_rev_cplx;
}
void rdpwrf_projected_line2(pwrf_place_projected_line2_fn fn) {
  rd_place_projected_line2 = fn ? fn : pwrf_place_projected_line2;
}
void rdpwrf_projected_arc2(pwrf_place_projected_arc2_fn fn) {
  rd_place_projected_arc2 = fn ? fn : pwrf_place_projected_arc2;
}
void rdpwrf_revolved_line2(pwrf_place_revolved_line2_fn fn) {
  rd_place_revolved_line2 = fn ? fn : pwrf_place_revolved_line2;
}
void rdpwrf_revolved_arc2(pwrf_place_revolved_arc2_fn fn) {
  rd_place_revolved_arc2 = fn ? fn : pwrf_place_revolved_arc2;
}
void rdpwrf_proj_arc(pwrf_place_proj_arc_fn fn) { rd_place_proj_arc = fn ? fn : default_proj_arc; }
void rdpwrf_rev_arc(pwrf_place_rev_arc_fn fn) { rd_place_rev_arc = fn ? fn : default_rev_arc; }
void rdpwrf_rev_line(pwrf_place_rev_line_fn fn) { rd_place_rev_line = fn ? fn : default_rev_line; }

void pwrf_cplx_reset() {
  rdpwrf_cshape(nullptr);
  rdpwrf_complex_shape2(nullptr);
  rdpwrf_proj_cplx(nullptr);
  rdpwrf_csurf(nullptr);
  rdpwrf_rev_cplx(nullptr);
  rdpwrf_projected_line2(nullptr);
  rdpwrf_projected_arc2(nullptr);
  rdpwrf_revolved_line2(nullptr);
  rdpwrf_revolved_arc2(nullptr);
  rdpwrf_proj_arc(nullptr);
  rdpwrf_rev_arc(nullptr);
  rdpwrf_rev_line(nullptr);
  once_cshape = once_csurf = once_proj_arc = once_rev_arc = once_rev_line = false;
}

// ---- Defaults that unpack a level into the plainer one below it ----

void pwrf_place_complex_shape2(const PWRF_CPLXHEAD* head, const PWRF_GEOMBUF* buffer) {
  rd_place_cshape(head->level, head->color, head->rgb, head->rgb2, buffer->count,
                  buffer->points, buffer->codes, head->closure, head->link, head->ref,
                  head->symb);
}

// The piece becomes a four-sided shape: along the first segment and back along the
// second.
void pwrf_place_projected_line2(const PWRF_CPLXHEAD* head, real, real, real,
                                const pwrf_point* seg1, const pwrf_point* seg2) {
  pwrf_point quad[4];
  std::memcpy(quad[0], seg1[0], sizeof(pwrf_point));
  std::memcpy(quad[1], seg1[1], sizeof(pwrf_point));
  std::memcpy(quad[2], seg2[1], sizeof(pwrf_point));
  std::memcpy(quad[3], seg2[0], sizeof(pwrf_point));
  rd_place_shape(head->level, head->color, head->rgb, head->rgb2, 4, quad, head->closure,
                 head->link, head->ref, head->symb);
}

void pwrf_place_projected_arc2(const PWRF_CPLXHEAD* head, real, real, real,
                               const pwrf_point* arc1, const pwrf_point* arc2) {
  real a1[13], a2[13];
  unpack_arc(arc1, a1);
  unpack_arc(arc2, a2);
  rd_place_proj_arc(head->level, head->color, head->rgb, head->rgb2, a1, a2, head->closure,
                    head->link, head->ref, head->symb);
}

void pwrf_place_revolved_line2(const PWRF_CPLXHEAD* head, real, real, real, real,
                               const pwrf_point* axis, const pwrf_point* seg) {
  real s[6], a[13];
  for (int i = 0; i < 3; i++) {
    s[i] = seg[0][i];
    s[3 + i] = seg[1][i];
  }
  unpack_arc(axis, a);
  rd_place_rev_line(head->level, head->color, head->rgb, head->rgb2, s, a, head->closure,
                    head->link, head->ref, head->symb);
}

void pwrf_place_revolved_arc2(const PWRF_CPLXHEAD* head, real, real, real, real,
                              const pwrf_point* axis, const pwrf_point* arc) {
  real c[13], a[13];
  unpack_arc(arc, c);
  unpack_arc(axis, a);
  rd_place_rev_arc(head->level, head->color, head->rgb, head->rgb2, c, a, head->closure,
                   head->link, head->ref, head->symb);
}

void pwrf_cshape_init() {
  pwrf_graphic_convert[DGN_COMPLEX_SHAPE] = cshape_convert;
  pwrf_graphic_get_geometry[DGN_COMPLEX_SHAPE] = cshape_get_geometry;
}
