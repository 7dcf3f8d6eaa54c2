// Surfaces of revolution: the profile is stroked once, every profile point turns into a
// ring (an arc about the axis with as many points as its on-screen radius needs, at most
// 101), and consecutive rings are drawn as wire frame, outline edges or triangle strips,
// with end caps filled from the stroked profile. Nothing is allocated during the sweep:
// rings live in two fixed buffers used alternately.
#include <algorithm>
#include <cmath>

#include "view/plane.h"
#include "view/traverse.h"
#include "view/view_int.h"

namespace {

constexpr double kFullTurn = 6.2830853071795865;  // 2 pi - 0.0001
constexpr int kMaxRing = 101;

VECTOR RevNegated(const VECTOR& v) { return {-v.x, -v.y, -v.z}; }
VECTOR RevApply(const MATRIX& m, const VECTOR& p) { return {m.r0() / p, m.r1() / p, m.r2() / p}; }

// One ring of a profile point and what the strip writers need of it.
struct RING {
  int count = 0;
  VECTOR C{}, I{}, J{};  // center on the axis, start and second direction
  double R = 0;          // radius
  double v = 0;          // texture coordinate along the profile
  VECTOR points[kMaxRing];
  VECTOR normals[kMaxRing];
  VECTOR profile[kMaxRing];   // the profile tangent turned with the ring
  VECTOR tangents[kMaxRing];  // ring tangents
  double u[kMaxRing];         // texture coordinate along the ring
};

class REVOLVER {
 public:
  REVOLVER(sVIEWCONTEXT* c, const VECTOR& O, const VECTOR& A, double sweep)
      : c_(c), O_(O), A_(A), sweep_(sweep), full_(sweep > kFullTurn) {
    // A right-handed frame U0, U1, A.
    const VECTOR e = std::fabs(A.y) >= std::fabs(A.x) ? VECTOR{1, 0, 0} : VECTOR{0, 1, 0};
    U1_ = Unit(A * e);
    U0_ = Unit(U1_ * A);
  }

  bool Full() const { return full_; }

  void Ring(const VECTOR& P, RING& ring, bool ringTangents) const {
    const VECTOR D = P - O_;
    ring.C = O_ + Scaled(A_, D / A_);
    const double r0 = D / U0_, r1 = D / U1_;
    ring.R = std::sqrt(r0 * r0 + r1 * r1);
    ring.count = std::min(ViewToleranceArc(c_, &ring.C, ring.R, ring.R, sweep_), kMaxRing);
    ring.I = ring.R > 0 ? Unit(Scaled(U0_, r0) + Scaled(U1_, r1)) : U0_;
    ring.J = A_ * ring.I;
    ViewStrokeArc(&ring.C, &ring.I, &ring.J, ring.R, ring.R, 0, sweep_, ring.count, ring.points,
                  ringTangents ? ring.tangents : nullptr);
  }

  // Normals of a ring whose profile tangent is T: the axial part a A plus the radial
  // offset of each point scaled by q, so that they turn with the ring.
  void Normals(const VECTOR& T, RING& ring, bool* nearAxis) const {
    VECTOR N0 = (A_ * ring.I) * T;
    if (sweep_ < 0) N0 = RevNegated(N0);
    N0 = IsZero(N0) ? A_ : Unit(N0);
    double a = N0 / A_;
    *nearAxis = std::fabs(a) > 0.95;
    double q = 0;
    if (ring.R != 0)
      q = (N0 / ring.I) / ring.R;
    else if (*nearAxis)
      a = a < 0 ? -1 : 1;
    for (int k = 0; k < ring.count; ++k)
      ring.normals[k] = Scaled(A_, a) + Scaled(ring.points[k] - ring.C, q);
  }

  // The profile tangent T turned with the ring, and the texture coordinate along it.
  void Tangents(const VECTOR& T, double uMax, RING& ring) const {
    VECTOR Z = Scaled(A_, T / A_);
    const double t = T / ring.I;
    ViewStrokeArc(&Z, &ring.I, &ring.J, t, t, 0, sweep_, ring.count, ring.profile, nullptr);
    double run = 0;
    ring.u[0] = 0;
    for (int k = 1; k < ring.count; ++k) {
      run += Length(ring.points[k] - ring.points[k - 1]);
      ring.u[k] = run;
    }
    const double scale = run > 0 ? uMax / run : 0;
    for (int k = 0; k < ring.count; ++k) ring.u[k] *= scale;
  }

  // The turn by angle about the axis through O, in the frame U0, U1, A.
  MATRIX Turn(double angle) const {
    const double cs = std::cos(angle), sn = std::sin(angle);
    const MATRIX F{U0_, U1_, A_};
    const MATRIX Rz{{cs, sn, 0}, {-sn, cs, 0}, {0, 0, 1}};
    const MATRIX Ft{F.r0(), F.r1(), F.r2()};
    return F * Rz * Ft;
  }
  VECTOR TurnPoint(const MATRIX& m, const VECTOR& p) const { return O_ + RevApply(m, p - O_); }

  double AxisDistance(const VECTOR& P) const {
    const VECTOR D = P - O_;
    const double r0 = D / U0_, r1 = D / U1_;
    return std::sqrt(r0 * r0 + r1 * r1);
  }

  const VECTOR& O() const { return O_; }
  const VECTOR& A() const { return A_; }
  double Sweep() const { return sweep_; }

 private:
  sVIEWCONTEXT* c_;
  VECTOR O_, A_, U0_{}, U1_{};
  double sweep_;
  bool full_;
};

// The stroked profile: n pieces of counts[i] points one after another.
struct PROFILE {
  int n;
  tagGTypedCurve* curves;
  short* counts;
  VECTOR* points;
  VECTOR* tangents;
  int total;
};

// ---- Type 0: parallels at chosen profile points, then meridians ----

void RevWireFrame(sVIEWCONTEXT* c, const REVOLVER& rev, PROFILE& pr, RING& ring) {
  int largest = 0;
  VECTOR* piece = pr.points;
  for (int i = 0; i < pr.n; ++i) {
    const int m = pr.counts[i];
    const unsigned char type = pr.curves[i].m_type;
    const bool last = i == pr.n - 1;
    const auto parallel = [&](int j) {
      rev.Ring(piece[j], ring, false);
      if (ring.R > 0) {
        ViewEmitLineStrip(c, ring.count, ring.points);
        largest = std::max(largest, ring.count);
      }
    };
    if (m >= 2 && type == VIEW_CURVE_LINESTRING) {
      for (int j = 0; j < (last ? m : m - 1); ++j) parallel(j);
    } else if (m >= 2) {
      const bool ellipse = type == VIEW_CURVE_ELLIPSE;
      for (int j = 0; j <= 4; ++j) {
        if ((j == 1 || j == 3) && !(m > 15 || (ellipse && m > 3))) continue;
        if (j == 4 && (ellipse || !last)) continue;
        parallel(((m - 1) * j) / 4);
      }
    }
    piece += std::max(m, 0);
  }

  const int s = c->radialSegments > 0 ? c->radialSegments : 4;
  const MATRIX step = rev.Turn(rev.Sweep() / s);
  for (int k = 0; k <= s; ++k) {
    if (k > 0)
      for (int p = 0; p < pr.total; ++p) pr.points[p] = rev.TurnPoint(step, pr.points[p]);
    const bool drawn = c->radialSegments > 0 || k % 2 == 0 || largest > 15 ||
                       (rev.Full() && largest > 3);
    if (!drawn) continue;
    if (k == s && rev.Full()) return;  // it would repeat the first meridian
    ViewEmitLineStrip(c, pr.total, pr.points);
  }
}

// ---- Type 1: silhouette and boundary edges ----

void RevEdges(sVIEWCONTEXT* c, const REVOLVER& rev, PROFILE& pr, RING rings[2]) {
  double facing[2][kMaxRing];
  VSTRIP strip;
  VECTOR* piece = pr.points;
  for (int i = 0; i < pr.n; ++i) {
    const int r = pr.counts[i];
    VECTOR* pts = piece;
    piece += std::max(r, 0);
    if (r <= 1) continue;
    const unsigned char type = pr.curves[i].m_type;
    const bool closed = type == VIEW_CURVE_ELLIPSE;
    strip.InitEdges(c, closed, type == VIEW_CURVE_LINESTRING);
    for (int j = 0; j <= r; ++j) {
      if (j == r && !closed) break;
      // A closed profile repeats its first point at the end: point 1 stands for point r.
      RING& cur = rings[j & 1];
      rev.Ring(pts[j == r ? 1 : j], cur, false);
      if (j == 0) continue;
      RING& prev = rings[(j - 1) & 1];
      const bool lastPair = closed ? j == r : j == r - 1;
      strip.OutputEdges(rev.Full(), 1, static_cast<short>(prev.count), prev.points,
                        j == 1 ? nullptr : facing[(j - 1) & 1], static_cast<short>(cur.count),
                        cur.points, lastPair ? nullptr : facing[j & 1]);
    }
    strip.lists.PurgeOld();
    strip.lists.PurgeOld();
  }
}

// ---- Type 2: plain strips ----

// Writes the pair of rings of profile point p (even p forwards, odd p backwards).
void JoinRings(sVIEWCONTEXT* c, int p, const RING& prev, const RING& cur) {
  const int P = prev.count, L = cur.count;
  for (JOINWALK w(P, L); w.More(); w.Step()) {
    if (p % 2 == 0) {
      c->OutputPoint(prev.points[w.k]);
      c->OutputPoint(cur.points[w.j]);
    } else {
      c->OutputPoint(prev.points[P - 1 - w.k]);
      c->OutputPoint(cur.points[L - 1 - w.j]);
    }
  }
}

void RevPlainStrips(sVIEWCONTEXT* c, const REVOLVER& rev, PROFILE& pr, RING rings[2]) {
  c->StartStrip(0, 3);
  VECTOR* piece = pr.points;
  for (int i = 0; i < pr.n; ++i) {
    const int m = pr.counts[i];
    VECTOR* pts = piece;
    piece += std::max(m, 0);
    const bool lineString = pr.curves[i].m_type == VIEW_CURVE_LINESTRING;
    for (int p = 0; p < m; ++p) {
      RING& cur = rings[p & 1];
      rev.Ring(pts[p], cur, false);
      if (p == 0) continue;
      const RING& prev = rings[(p - 1) & 1];
      JoinRings(c, p, prev, cur);
      if (lineString)
        c->OutputBufferFlush();
      else  // the strip turns round and runs back along the next pair
        c->OutputPoint(cur.points[p % 2 ? 0 : cur.count - 1]);
    }
    if (!lineString) c->OutputBufferFlush();
  }
}

// ---- Type 3: strips with vertex normals ----

void RevNormalStrips(sVIEWCONTEXT* c, const REVOLVER& rev, PROFILE& pr, RING rings[2]) {
  c->StartStrip(VIEW_STRIP_VERTEX_NORMAL, 3);
  int offset = 0;
  for (int i = 0; i < pr.n; ++i) {
    const int m = pr.counts[i];
    for (int p = 0; p < m; ++p) {
      RING& cur = rings[p & 1];
      rev.Ring(pr.points[offset + p], cur, false);
      bool nearAxis;
      rev.Normals(pr.tangents[offset + p], cur, &nearAxis);
      if (p == 0) continue;
      RING& prev = rings[(p - 1) & 1];
      c->OutputNormalStrip(static_cast<short>(p), nearAxis, 1, static_cast<short>(prev.count),
                           prev.points, prev.normals, static_cast<short>(cur.count),
                           cur.points, cur.normals);
    }
    c->OutputBufferFlush();
    offset += std::max(m, 0);
  }
}

// ---- Tangent strips: type 4, and types 2 and 3 with texture coordinates ----

void RevTangentStrips(sVIEWCONTEXT* c, REVOLVER& rev, PROFILE& pr, RING rings[2]) {
  const bool textured = c->stateFlags & VIEW_STATE_TEXTURE;
  int flags = VIEW_STRIP_TEXTURE;
  if (c->contextType == VIEW_CONTEXT_TANGENTS)
    flags = VIEW_STRIP_TANGENTS | (textured ? VIEW_STRIP_TEXTURE : 0);
  else if (c->contextType == VIEW_CONTEXT_NORMALS)
    flags = VIEW_STRIP_TEXTURE | VIEW_STRIP_VERTEX_NORMAL;

  double uMax = 1, vLength = 0;
  if (c->stateFlags & VIEW_STATE_TEXTURE_DIMS) {
    double rMax = 0;
    for (int p = 0; p < pr.total; ++p) rMax = std::max(rMax, rev.AxisDistance(pr.points[p]));
    if (rMax > 0) uMax = std::fabs(rMax * rev.Sweep()) / c->textureHeight;
    vLength = c->textureWidth;
  } else {
    for (int p = 1; p < pr.total; ++p) vLength += Length(pr.points[p] - pr.points[p - 1]);
  }
  // A profile of zero length has texture coordinate 0 along it.
  const double vScale = vLength != 0 ? 1 / vLength : 0;

  c->StartStrip(flags, 3);
  VECTOR axis = rev.A();
  double run = 0;
  int offset = 0;
  for (int i = 0; i < pr.n; ++i) {
    const int m = pr.counts[i];
    for (int p = 0; p < m; ++p) {
      const int at = offset + p;
      if (at > 0) run += Length(pr.points[at] - pr.points[at - 1]);
      RING& cur = rings[p & 1];
      rev.Ring(pr.points[at], cur, true);
      rev.Tangents(pr.tangents[at], uMax, cur);
      cur.v = run * vScale;
      if (p == 0) continue;
      RING& prev = rings[(p - 1) & 1];
      c->OutputTangentStrip(static_cast<short>(p), &axis, static_cast<short>(prev.count),
                            prev.points, prev.profile, prev.tangents, prev.v, prev.u,
                            static_cast<short>(cur.count), cur.points, cur.profile,
                            cur.tangents, cur.v, cur.u);
    }
    c->OutputBufferFlush();
    offset += std::max(m, 0);
  }
}

// ---- Caps ----

// The profile filled at the start of the sweep and, turned through the sweep, at its end.
void RevCaps(sVIEWCONTEXT* c, const REVOLVER& rev, PROFILE& pr) {
  VECTOR N{0, 0, 0};
  for (int p = 0; p < pr.total && IsZero(N); ++p) N = (pr.points[p] - rev.O()) * rev.A();
  if (rev.Sweep() < 0) N = RevNegated(N);
  FacetFaceOutward(pr.total, pr.points, N);
  ViewFacetShape(c, pr.n, pr.counts, pr.points, pr.curves, N);
  ++c->capCount;
  const MATRIX turn = rev.Turn(rev.Sweep());
  for (int p = 0; p < pr.total; ++p) pr.points[p] = rev.TurnPoint(turn, pr.points[p]);
  VECTOR endNormal = RevApply(turn, RevNegated(N));
  FacetFaceOutward(pr.total, pr.points, endNormal);
  ViewFacetShape(c, pr.n, pr.counts, pr.points, pr.curves, endNormal);
  ++c->capCount;
}

}  // namespace

void ViewGRevolution(sVIEWCONTEXT* context, tagGRevolution* revolution) {
  if (!ViewElementReady(context, "viewGRevolution")) return;
  if (!revolution) return;
  int n = 0;
  tagGTypedCurve* curves = ViewCurvePieces(revolution->m_profile, &n);
  if (!curves || n < 1) return;

  // The axis, the sweep and the origin are checked before anything is stroked: a zero
  // axis has no frame, and a sweep or an origin that is not a number has no rings.
  VECTOR O = revolution->m_origin, A = revolution->m_axis;
  ViewTransformVertices(context, 1, &O);
  if (context->stateFlags & VIEW_STATE_ROTATE) A = RevApply(context->geometryRotation, A);
  if (!(Length(A) > 0) || !std::isfinite(Length(A))) {
    ViewWarning("viewGRevolution, zero length m_axis");
    return;
  }
  const double sweep = revolution->m_sweep;
  if (!std::isfinite(sweep)) {
    ViewWarning("viewGRevolution, invalid m_sweep");
    return;
  }
  if (!std::isfinite(O.x) || !std::isfinite(O.y) || !std::isfinite(O.z)) {
    ViewWarning("viewGRevolution, invalid m_origin");
    return;
  }

  if (context->maxCounts < n && context->SetMaxCounts(n) < n) return;
  const short tangents =
      context->contextType > VIEW_CONTEXT_STRIPS || (context->stateFlags & VIEW_STATE_TEXTURE);
  const int total = ViewToleranceGCurve(context, n, curves, context->counts, tangents);
  if (total < 1) return;
  if (context->maxVertices < total && context->SetMaxVertices(total) < total) return;
  ViewStrokeGCurve(context, n, curves, context->counts, context->vertices,
                   tangents ? context->tangents : nullptr);

  PROFILE pr{n, curves, context->counts, context->vertices, context->tangents, total};
  REVOLVER rev(context, O, A, sweep);
  RING rings[2];
  const short type = context->contextType;
  if (type == VIEW_CONTEXT_WIREFRAME) {
    RevWireFrame(context, rev, pr, rings[0]);
    return;
  }
  if (type == VIEW_CONTEXT_OUTLINE) {
    RevEdges(context, rev, pr, rings);
    return;
  }
  if (type == VIEW_CONTEXT_TANGENTS || (context->stateFlags & VIEW_STATE_TEXTURE))
    RevTangentStrips(context, rev, pr, rings);
  else if (type == VIEW_CONTEXT_STRIPS)
    RevPlainStrips(context, rev, pr, rings);
  else
    RevNormalStrips(context, rev, pr, rings);
  if (context->optionFlags & VIEW_OPTION_CAPS) RevCaps(context, rev, pr);
}
