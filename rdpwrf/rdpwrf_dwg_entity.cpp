// DWG entities to drawing element records: LINE, CIRCLE, ARC, TEXT, POLYLINE (with its
// VERTEX records up to SEQEND) and 3DFACE, from the kit's current entity header and
// entity data, with points in design units in world coordinates.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/dwgkit/dwgkit.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {

// Heap arrays start at most this large and double as vertices actually arrive, so a
// vertex count in a header never allocates more than the file holds.
constexpr long FIRST_HEAP = 1024;

// The buffers every record shares until the next read, and the heap arrays of the last
// polyline.
pwrf_point points[DWG_POINTS];
// Slot meaning depends on the record: a circle or arc puts radius, start and sweep here, a text
// its character width and height, a polyline one bulge per vertex.
real reals[DWG_REALS];
uint16_t faces[DWG_FACES][4];
// Both heap arrays outlive the conversion because the record points into them; dwg_graphic_read
// frees them at the start of the next read.
pwrf_point* heap_points = nullptr;
uint16_t (*heap_faces)[4] = nullptr;

// Both accessors return references to the kit's globals, so what they show changes with each
// record read.
const DWG_ENTITY_HEADER& header() { return dwg_entity_header; }
const DWG_ENTITY& entity() { return dwg_entity; }

// The entity's unit normal and the axes of its object coordinate system.
struct Frame {
  double x[3], y[3], n[3];
  Frame() {
    const double* e = header().has_extrusion ? header().extrusion : nullptr;
    const double up[3] = {0, 0, 1};
    dxf_ocs_axes(e ? e : up, x, y, n);
  }
  // Takes object coordinates to world coordinates as p[0]*x + p[1]*y + p[2]*n. The two arrays must
  // differ, since out[0] is written before p[0] is used for the other axes.
  void apply(const double p[3], double out[3]) const {
    for (int k = 0; k < 3; k++) out[k] = p[0] * x[k] + p[1] * y[k] + p[2] * n[k];
  }
};

void to_design(const double p[3], real out[3]) {
  for (int k = 0; k < 3; k++) out[k] = dxf_coordinate(p[k], k);
}

// Shared last step of each converter. The leading words are cleared first, so the code, level and
// symbology must be set after that; the colour goes in the high byte, so colour 7 is stored as
// 0x0700.
void finish(PWRF_ELEMENT* el, uint16_t code, int level, int colour, PWRF_DRAWING_ELEMENT* d,
            const double lo[3], const double hi[3]) {
  std::memset(el->w, 0, PWRF_DRAWING_WORD * sizeof el->w[0]);
  el->code = code;
  level_word(el) = (uint16_t)level;
  el->w[DGN_W_SYMBOLOGY] = (uint16_t)(colour << 8);
  double reach_lo[3] = {lo[0], lo[1], lo[2]}, reach_hi[3] = {hi[0], hi[1], hi[2]};
  pwrf_drawing_reach(*d, reach_lo, reach_hi);
  pwrf_drawing_set_range(el, d, reach_lo, reach_hi);
  pwrf_drawing_put(el, d);
}

// The end points are used as they come, without Frame::apply; the frame only supplies the normal
// that the thickness goes with.
bool line(PWRF_ELEMENT* el, int level, int colour) {
  const DWG_ENTITY& e = entity();
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 2;
  d.count = 2;
  to_design(e.pt0, points[0]);
  to_design(e.pt1, points[1]);
  d.points = points;
  Frame f;
  for (int k = 0; k < 3; k++) d.extrusion[k] = (real)f.n[k];
  d.thickness = dxf_length(header().thickness);
  double lo[3], hi[3];
  pwrf_drawing_box(points, 2, lo, hi);
  finish(el, PWRF_DRAWING_KIND, level, colour, &d, lo, hi);
  return true;
}

// Only points[0] is a position, hence the count of 1; points[1] and points[2] carry the unit axes
// of the circle's plane.
bool dwg_circle(PWRF_ELEMENT* el, int level, int colour, bool arc) {
  const DWG_ENTITY& e = entity();
  Frame f;
  double centre[3];
  f.apply(e.pt0, centre);
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 3;
  d.count = 1;
  to_design(centre, points[0]);
  for (int k = 0; k < 3; k++) {
    points[1][k] = (real)f.x[k];
    points[2][k] = (real)f.y[k];
    d.extrusion[k] = (real)f.n[k];
  }
  d.points = points;
  double start = arc ? e.start_angle : 0, end = arc ? e.end_angle : 2 * PWRF_PI;
  d.real_count = 3;
  reals[0] = dxf_length(e.radius);
  reals[1] = (real)start;
  reals[2] = (real)pwrf_drawing_sweep(start, end, 2 * PWRF_PI);
  d.reals = reals;
  d.thickness = dxf_length(header().thickness);
  double lo[3], hi[3], r = (double)reals[0];
  for (int k = 0; k < 3; k++) {
    // The box is a cube around the centre whatever the plane or the arc's extent: centre 10 and
    // radius 5 give 5 to 15 on that axis.
    lo[k] = points[0][k] - r;
    hi[k] = points[0][k] + r;
  }
  finish(el, PWRF_DRAWING_KIND, level, colour, &d, lo, hi);
  return true;
}

bool text(PWRF_ELEMENT* el, int level, int colour) {
  const DWG_ENTITY& e = entity();
  Frame f;
  double origin[3];
  f.apply(e.pt0, origin);
  double cr = std::cos(e.rotation), sr = std::sin(e.rotation);
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 5;
  d.count = 1;
  to_design(origin, points[0]);
  for (int k = 0; k < 3; k++) {
    // Turns the plane's axes by the rotation, giving the baseline direction and the up direction.
    // At a quarter turn the baseline becomes y and up becomes -x.
    points[1][k] = (real)(cr * f.x[k] + sr * f.y[k]);
    points[2][k] = (real)(-sr * f.x[k] + cr * f.y[k]);
    d.extrusion[k] = (real)f.n[k];
  }
  size_t length = strnlen(e.text, DWG_RECORD_TEXT_MAX);
  // The characters are stored in the points buffer right behind the three points, so DWG_POINTS
  // must leave room for DWG_RECORD_TEXT_MAX characters and the terminator.
  char* chars = (char*)(points + 3);
  std::memcpy(chars, e.text, length);
  chars[length] = '\0';
  d.points = points;
  d.real_count = 2;
  reals[1] = dxf_length(e.height);
  reals[0] = (real)(e.height * DXF_UNITS * e.width_factor);
  d.reals = reals;
  double w = reals[0], h = reals[1];
  pwrf_point corners[3];
  for (int k = 0; k < 3; k++) {
    corners[0][k] = points[0][k];
    // The baseline's end is estimated as length times character width: 4 characters of width 2
    // reach 8 units from the origin.
    corners[1][k] = (real)(points[0][k] + (double)length * w * points[1][k]);
    corners[2][k] = (real)(points[0][k] + h * points[2][k]);
  }
  double lo[3], hi[3];
  pwrf_drawing_box(corners, 3, lo, hi);
  finish(el, pwrf_drawing_text_code(chars), level, colour, &d, lo, hi);
  return true;
}

bool face3d(PWRF_ELEMENT* el, int level, int colour) {
  const DWG_ENTITY& e = entity();
  // first, second, fourth, third corner: the 2 x 2 mesh runs around the face
  const double* corner[4] = {e.pt0, e.pt1, e.pt3, e.pt2};
  // As a grid, one row is pt0, pt1 and the next pt3, pt2, so the mesh edges follow the sides of
  // the face instead of crossing it.
  for (int i = 0; i < 4; i++) to_design(corner[i], points[i]);
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = 4;
  d.count = 4;
  d.mesh_rows = d.mesh_columns = 2;
  d.points = points;
  d.extrusion[2] = 1;
  double lo[3], hi[3];
  pwrf_drawing_box(points, 4, lo, hi);
  finish(el, PWRF_DRAWING_KIND, level, colour, &d, lo, hi);
  return true;
}

// ---- POLYLINE ----

// The polyline arrays of the reader.
struct Polyline : PWRF_POLY_ARRAYS {
  // Passes the addresses of the heap pointers, so that a helper that moves an array while growing
  // it can update the pointers dwg_release_heap frees.
  Polyline()
      : PWRF_POLY_ARRAYS(::points, DWG_POINTS, ::faces, DWG_FACES, &::heap_points, &::heap_faces) {}
};

bool polyline(PWRF_ELEMENT* el, int level, int colour) {
  const DWG_ENTITY_HEADER& h = header();
  const DWG_ENTITY& e = entity();
  // h and e show the kit's current record, which the vertex loop overwrites. Whatever is needed
  // from the POLYLINE itself, such as thickness, flags, frame and elevation, has to be copied
  // before the first readentity1.
  const double thickness = h.thickness;
  const bool ocs = h.has_extrusion != 0;
  Frame frame;
  const int flags = e.poly_flag, smooth = (flags & 16) ? e.smooth_type : 0;
  long m = e.m_count > 0 ? e.m_count : 0, n = e.n_count > 0 ? e.n_count : 0;
  // A smoothed mesh is sized by its densities, because the loop below skips the control points
  // that m_count and n_count describe.
  if (smooth != 0) {
    m = e.m_density > 0 ? e.m_density : 0;
    n = e.n_density > 0 ? e.n_density : 0;
  }
  const bool closed_m = flags & 1, closed_n = flags & 32;
  // a 2-D polyline (not a 3-D polyline, mesh or polyface) lies at its elevation, the z of
  // its own point, in its object coordinate system, whatever z its vertices carry
  const bool flat = (flags & (8 | 16 | 64)) == 0;
  const double elevation = e.pt0[2];
  Polyline pl;
  int16_t sub_kind = 2;
  long capacity = 0;
  // For a polyface m counts vertices and n counts faces. n is zeroed afterwards so that the row
  // closing in the loop does not treat faces as columns.
  if (flags & 64) {
    sub_kind = 1;
    capacity = m;
    if (n > DWG_FACES) {
      long first = n < FIRST_HEAP ? n : FIRST_HEAP;
      pl.faces = heap_faces = (uint16_t(*)[4])std::malloc(sizeof(uint16_t[4]) * (size_t)first);
      if (!pl.faces) return false;
      pl.face_capacity = first;
    }
    n = 0;
  } else {
    if (m > 1 && n > 1) sub_kind = 4;
    // Closing repeats the first row, the first column, or both with their shared corner: m = 4 and
    // n = 3 closed both ways need 12 + 3 + 5 = 20 points, which is 5 x 4.
    capacity = m * n + (closed_m ? n : 0) + (closed_n ? m + (closed_m ? 1 : 0) : 0);
  }
  // A plain polyline usually gives no counts, so it starts in the static array.
  if (capacity == 0) capacity = DWG_POINTS;
  if (capacity > DWG_POINTS) {
    capacity = capacity < FIRST_HEAP ? capacity : FIRST_HEAP;
    pl.points = heap_points = (pwrf_point*)std::malloc(sizeof(pwrf_point) * (size_t)capacity);
    if (!pl.points) {
      dwg_release_heap();
      return false;
    }
    pl.capacity = capacity;
  } else {
    pl.bulges = sub_kind == 2;
    std::memset(reals, 0, sizeof reals);
  }
  long bulge_count = 0, in_row = 0, row_start = 0;
  // Each record is read as header, then extended data, then values. The loop ends at SEQEND, at an
  // unexpected type or when the section runs out.
  while (readentity1() == 1) {
    if (dwg_entity_header.has_xdata && startextendeddataread())
      while (readextendeddata()) {
      }
    if (!readentity2()) continue;
    const int type = dwg_entity_header.type;
    if (type == DWG_JUMP) continue;  // the kit follows the jump; the vertices go on there
    if (type != DWG_VERTEX) {
      if (type != DWG_SEQEND) qz_printf(2, "rddwg: %d in pline?\n", type);
      break;
    }
    const int vflags = e.vertex_flag;
    // Flag 128 without 64 marks a polyface face, not a position. A negative corner number only
    // marks an invisible edge, so -5 is stored as 5; a triangle gets 0 as its fourth corner.
    if (sub_kind == 1 && (vflags & 128) && !(vflags & 64)) {
      if (e.face_count > 2 && pwrf_poly_room_for_face(&pl)) {
        uint16_t* face = pl.faces[pl.face_count++];
        for (int i = 0; i < 3; i++) face[i] = (uint16_t)std::abs(e.face[i]);
        face[3] = e.face_count >= 4 ? (uint16_t)std::abs(e.face[3]) : 0;
      }
      continue;
    }
    // Flag 16 marks a control point of the spline frame; the fitted vertices are the ones drawn.
    if (vflags & 16) continue;
    const double at[3] = {e.pt0[0], e.pt0[1], flat ? elevation : e.pt0[2]};
    double p[3] = {at[0], at[1], at[2]};
    // Vertices with flag 64 belong to a mesh or polyface and already are in world coordinates.
    if (ocs && !(vflags & 64)) frame.apply(at, p);
    const real rp[3] = {(real)p[0], (real)p[1], (real)p[2]};
    long index = pl.count;
    pwrf_poly_add_point(&pl, rp);
    if (pl.count == index) continue;  // no room: the vertex is dropped
    if (pl.bulges && index < DWG_REALS) {
      reals[index] = (real)e.bulge;
      if (e.bulge != 0) bulge_count++;
    }
    // Once a row has its n vertices its first one is repeated, so a, b, c is stored as a, b, c, a.
    // The row start is kept as an index and the point copied out after making room, since growing
    // may move the array.
    if (closed_n && n > 0) {
      if (in_row == 0) row_start = index;
      if (++in_row == n) {
        in_row = 0;
        if (pwrf_poly_room_for_point(&pl)) {
          real first[3];
          for (int k = 0; k < 3; k++) first[k] = pl.points[row_start][k];
          pwrf_poly_add_point(&pl, first);
        }
      }
    }
  }
  if (pl.bulges && bulge_count > 0) sub_kind = 3;
  // The vertices have been consumed by now, so returning false lets the caller go on with the
  // record after the polyline.
  if (pl.count < 2) {
    dwg_release_heap();
    return false;
  }
  PWRF_DRAWING_ELEMENT d{};
  d.sub_kind = sub_kind;
  double lo[3], hi[3];
  // The column count includes the repeated point of each row, while closing in the m direction is
  // left to pwrf_poly_record.
  pwrf_poly_record(&pl, m, n + (closed_n && n > 0 ? 1 : 0), closed_m, &d, lo, hi);
  d.smooth_type = (int16_t)smooth;
  d.thickness = dxf_length(thickness);
  for (int k = 0; k < 3; k++) d.extrusion[k] = (real)frame.n[k];
  if (sub_kind == 3) {
    d.reals = reals;
    d.real_count = (int16_t)bulge_count;
  }
  finish(el, PWRF_DRAWING_KIND, level, colour, &d, lo, hi);
  return true;
}

}  // namespace

// Clearing the pointers makes repeated calls harmless: both a failed polyline and the next read
// come through here.
void dwg_release_heap() {
  std::free(heap_points);
  std::free(heap_faces);
  heap_points = nullptr;
  heap_faces = nullptr;
}

// False means that no record was produced and the caller should read on. The polyline case alone
// also consumes the records that follow the entity.
bool dwg_convert_entity(PWRF_ELEMENT* el) {
  int level = 0;
  int colour = dwg_resolve_color(header().layer, header().color, &level);
  if (colour < 0) return false;  // a skipped polyline's vertices are passed over as such
  switch (header().type) {
    case DWG_LINE: return line(el, level, colour);
    case DWG_CIRCLE: return dwg_circle(el, level, colour, false);
    case DWG_ARC: return dwg_circle(el, level, colour, true);
    case DWG_TEXT: return text(el, level, colour);
    case DWG_3DFACE: return face3d(el, level, colour);
    case DWG_POLYLINE: return polyline(el, level, colour);
    default: return false;
  }
}
