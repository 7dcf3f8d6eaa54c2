// Ruled surfaces: straight rulings between a base and a top curve, piece by piece. Each
// curve is stroked to the points its own on-screen size needs and the two point lists of
// a piece pair are matched by an integer walk (no matching by length or parameter); the
// result goes out as wire frame, outline and silhouette rulings, or triangle strips,
// with the base and the top filled as caps.
#include <algorithm>
#include <climits>
#include <cmath>

#include "view/plane.h"
#include "view/traverse.h"
#include "view/view_int.h"

namespace {

VECTOR RuledNegated(const VECTOR& v) { return {-v.x, -v.y, -v.z}; }

// Base pieces then top pieces, stroked one after another into the context's scratch.
struct RULING {
  sVIEWCONTEXT* c;
  int n;
  tagGTypedCurve* base;
  tagGTypedCurve* top;
  short* counts;  // n base counts, then n top counts
  VECTOR* points;
  VECTOR* tangents;  // null unless the context type wants them
  int baseTotal, topTotal;

  int P(int i) const { return std::max<int>(counts[i], 0); }
  int L(int i) const { return std::max<int>(counts[n + i], 0); }
};

void Ruling(sVIEWCONTEXT* c, const VECTOR& a, const VECTOR& b) {
  const VECTOR pair[2] = {a, b};
  ViewEmitLineStrip(c, 2, pair);
}

// Both pieces line strings of equal counts: one polyline through every ruling.
void RuledZigZag(sVIEWCONTEXT* c, int P, const VECTOR* b, const VECTOR* t) {
  c->StartStrip((c->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0, 2);
  for (int i = 0; i < P; ++i) {
    c->OutputPoint(i % 2 ? t[i] : b[i]);
    c->OutputPoint(i % 2 ? b[i] : t[i]);
  }
  c->OutputBufferFlush();
}

bool Both(const RULING& r, int i, unsigned char type) {
  return r.base[i].m_type == type && r.top[i].m_type == type;
}

// Calls f(i, P, ob, L, ot) for each pair of pieces that both have points: P base points
// from index ob, L top points from index ot.
template <typename F>
void ForEachPair(const RULING& r, F&& f) {
  int ob = 0, ot = r.baseTotal;
  for (int i = 0; i < r.n; ob += r.P(i), ot += r.L(i), ++i) {
    const int P = r.P(i), L = r.L(i);
    if (P >= 1 && L >= 1) f(i, P, ob, L, ot);
  }
}

// The base and the top as two polylines.
void Outlines(const RULING& r) {
  ViewEmitLineStrip(r.c, r.baseTotal, r.points);
  ViewEmitLineStrip(r.c, r.topTotal, r.points + r.baseTotal);
}

// ---- Types 0 and 1 ----

void RuledWireFrame(const RULING& r) {
  sVIEWCONTEXT* c = r.c;
  Outlines(r);
  ForEachPair(r, [&](int i, int P, int ob, int L, int ot) {
    const VECTOR* b = r.points + ob;
    const VECTOR* t = r.points + ot;
    if (Both(r, i, VIEW_CURVE_LINESTRING) && P == L) {
      RuledZigZag(c, P, b, t);
    } else if (Both(r, i, VIEW_CURVE_ELLIPSE)) {
      Ruling(c, b[0], t[0]);
      Ruling(c, b[P / 2], t[L / 2]);
      if (P > 3 || L > 3) {
        Ruling(c, b[P / 4], t[L / 4]);
        Ruling(c, b[3 * P / 4], t[3 * L / 4]);
      }
    } else {
      Ruling(c, b[0], t[0]);
      if (P > 2 || L > 2) {
        Ruling(c, b[P / 2], t[L / 2]);
        if (P > 15 || L > 15) {
          Ruling(c, b[P / 4], t[L / 4]);
          Ruling(c, b[3 * P / 4], t[3 * L / 4]);
        }
      }
      if (i == r.n - 1) Ruling(c, b[P - 1], t[L - 1]);
    }
  });
}

// Rulings where the facing of the facets on either side changes sign, tested from the
// base side and from the top side as the walk passes each point.
void Silhouette(const RULING& r, bool ellipses, int P, const VECTOR* b, int L,
                const VECTOR* t) {
  sVIEWCONTEXT* c = r.c;
  const bool perspective = c->stateFlags & VIEW_STATE_PERSPECTIVE;
  const auto facing = [&](const VECTOR& N, const VECTOR& at) {
    return N / (perspective ? at - c->eyePoint : c->viewDirection);
  };
  double lastBase = 0, lastTop = 0;
  int testedBase = -1, testedTop = -1;
  for (JOINWALK w(P, L); w.More(); w.Step()) {
    const int kb = w.k, kt = w.j;
    bool silhouette = false;
    if (kb > testedBase && L - 1 <= P - 1) {
      testedBase = kb;
      int next = kb + 1;
      if (next > P - 1 && ellipses) next = 1;
      if (next <= P - 1) {
        const double f = facing((b[next] - b[kb]) * (t[kt] - b[kb]), b[kb]);
        if (kb > 0 && (f >= 0) != (lastBase >= 0)) silhouette = true;
        if (f != 0) lastBase = f;
      }
    }
    if (kt > testedTop && P - 1 <= L - 1) {
      testedTop = kt;
      int next = kt + 1;
      if (next > L - 1 && ellipses) next = 1;
      if (next <= L - 1) {
        const double f = facing((t[next] - t[kt]) * (t[kt] - b[kb]), t[kt]);
        if (kt > 0 && (f >= 0) != (lastTop >= 0)) silhouette = true;
        if (f != 0) lastTop = f;
      }
    }
    if (silhouette) Ruling(c, b[kb], t[kt]);
  }
}

void RuledEdges(const RULING& r) {
  sVIEWCONTEXT* c = r.c;
  Outlines(r);
  ForEachPair(r, [&](int i, int P, int ob, int L, int ot) {
    const VECTOR* b = r.points + ob;
    const VECTOR* t = r.points + ot;
    if (Both(r, i, VIEW_CURVE_LINESTRING) && P == L) {
      RuledZigZag(c, P, b, t);
      return;
    }
    const bool ellipses = Both(r, i, VIEW_CURVE_ELLIPSE);
    if (!ellipses) {
      Ruling(c, b[0], t[0]);
      if (i == r.n - 1) Ruling(c, b[P - 1], t[L - 1]);
    }
    Silhouette(r, ellipses, P, b, L, t);
  });
}

// ---- Strips ----

void RuledPlainStrips(const RULING& r) {
  sVIEWCONTEXT* c = r.c;
  c->StartStrip(0, 3);
  ForEachPair(r, [&](int i, int P, int ob, int L, int ot) {
    const VECTOR* b = r.points + ob;
    const VECTOR* t = r.points + ot;
    if (Both(r, i, VIEW_CURVE_LINESTRING) && P == L) {
      for (int k = 1; k < P; ++k) {
        c->OutputPoint(b[k - 1]);
        c->OutputPoint(t[k - 1]);
        c->OutputPoint(b[k]);
        c->OutputPoint(t[k]);
        c->OutputBufferFlush();
      }
      return;
    }
    for (JOINWALK w(P, L); w.More(); w.Step()) {
      c->OutputPoint(b[w.k]);
      c->OutputPoint(t[w.j]);
    }
    c->OutputBufferFlush();
  });
}

// Normals of a pair: the ruling crossed with each side's tangent; a piece of one point
// takes the other side's.
void PairNormals(const VECTOR& R, int P, const VECTOR& Tb, int L, const VECTOR& Tt,
                 VECTOR* Nb, VECTOR* Nt) {
  *Nb = R * Tb;
  *Nt = R * Tt;
  if (P == 1)
    *Nb = *Nt;
  else if (L == 1)
    *Nt = *Nb;
}

void RuledNormalStrips(const RULING& r) {
  sVIEWCONTEXT* c = r.c;
  c->StartStrip(VIEW_STRIP_VERTEX_NORMAL, 3);
  ForEachPair(r, [&](int, int P, int ob, int L, int ot) {
    for (JOINWALK w(P, L); w.More(); w.Step()) {
      const int kb = ob + w.k, kt = ot + w.j;
      VECTOR Nb, Nt;
      PairNormals(r.points[kt] - r.points[kb], P, r.tangents[kb], L, r.tangents[kt], &Nb, &Nt);
      c->OutputPoint(Nb, r.points[kb]);
      c->OutputPoint(Nt, r.points[kt]);
    }
  });
  c->OutputBufferFlush();
}

double RuledPolylineLength(int count, const VECTOR* p) {
  double l = 0;
  for (int k = 1; k < count; ++k) l += Length(p[k] - p[k - 1]);
  return l;
}

void RuledTangentStrips(const RULING& r) {
  sVIEWCONTEXT* c = r.c;
  const bool textured = c->stateFlags & VIEW_STATE_TEXTURE;
  const short type = c->contextType;
  int flags = VIEW_STRIP_TEXTURE;
  if (type == VIEW_CONTEXT_TANGENTS)
    flags = VIEW_STRIP_TANGENTS | (textured ? VIEW_STRIP_TEXTURE : 0);
  else if (type == VIEW_CONTEXT_NORMALS)
    flags = VIEW_STRIP_TEXTURE | VIEW_STRIP_VERTEX_NORMAL;

  const VECTOR* base = r.points;
  const VECTOR* top = r.points + r.baseTotal;
  const double Lb = RuledPolylineLength(r.baseTotal, base);
  const double Lt = RuledPolylineLength(r.topTotal, top);
  // A side of zero length (a cone's apex) has texture coordinate 0 along it.
  const auto inverse = [](double x) { return x != 0 ? 1 / x : 0; };
  double sb = inverse(Lb), st = inverse(Lt), vTop = 1;
  if (c->stateFlags & VIEW_STATE_TEXTURE_DIMS) {
    const double Lmax = std::max(Lb, Lt);
    sb = Lmax * inverse(c->textureWidth * Lb);
    st = Lmax * inverse(c->textureWidth * Lt);
    vTop = (r.baseTotal > 0 && r.topTotal > 0 ? Length(top[0] - base[0]) : 0) /
           c->textureHeight;
  }

  c->StartStrip(flags, 3);
  double runB = 0, runT = 0;
  int lastB = -1, lastT = -1;
  ForEachPair(r, [&](int, int P, int ob, int L, int ot) {
    for (JOINWALK w(P, L); w.More(); w.Step()) {
      const int kb = ob + w.k, kt = ot + w.j;
      if (lastB >= 0 && kb != lastB) runB += Length(r.points[kb] - r.points[lastB]);
      if (lastT >= 0 && kt != lastT) runT += Length(r.points[kt] - r.points[lastT]);
      lastB = kb;
      lastT = kt;
      const double ub = sb * runB, ut = st * runT;
      const VECTOR& pb = r.points[kb];
      const VECTOR& pt = r.points[kt];
      if (type == VIEW_CONTEXT_TANGENTS) {
        const VECTOR Tb = P == 1 ? r.tangents[kt] : r.tangents[kb];
        const VECTOR Tt = (P > 1 && L == 1) ? r.tangents[kb] : r.tangents[kt];
        if (textured) {
          c->OutputPoint(ub, 0, Tb, Tt, pb);
          c->OutputPoint(ut, vTop, Tb, Tt, pt);
        } else {
          c->OutputPoint(Tb, Tt, pb);
          c->OutputPoint(Tb, Tt, pt);
        }
      } else if (type == VIEW_CONTEXT_NORMALS) {
        VECTOR Nb, Nt;
        PairNormals(pt - pb, P, r.tangents[kb], L, r.tangents[kt], &Nb, &Nt);
        c->OutputPoint(ub, 0, Nb, pb);
        c->OutputPoint(ut, vTop, Nt, pt);
      } else {
        c->OutputPoint(ub, 0, pb);
        c->OutputPoint(ut, vTop, pt);
      }
    }
  });
  c->OutputBufferFlush();
}

// The base cap faces from the top toward the base, the top cap the other way.
void RuledCaps(const RULING& r) {
  if (r.baseTotal < 1 || r.topTotal < 1) return;
  VECTOR N = r.points[0] - r.points[r.baseTotal];
  FacetFaceOutward(r.baseTotal, r.points, N);
  ViewFacetShape(r.c, r.n, r.counts, r.points, r.base, N);
  ++r.c->capCount;
  VECTOR back = RuledNegated(N);
  FacetFaceOutward(r.topTotal, r.points + r.baseTotal, back);
  ViewFacetShape(r.c, r.n, r.counts + r.n, r.points + r.baseTotal, r.top, back);
  ++r.c->capCount;
}

}  // namespace

void ViewGRuled(sVIEWCONTEXT* context, tagGRuled* ruled) {
  if (!ViewElementReady(context, "viewGRuled")) return;
  if (!ruled) return;
  int nb = 0, nt = 0;
  tagGTypedCurve* base = ViewCurvePieces(ruled->m_base, &nb);
  tagGTypedCurve* top = ViewCurvePieces(ruled->m_top, &nt);
  if (!base || !top) return;
  if (nb != nt) {
    ViewWarning("ViewGRuled, number of curves in Base and Top not equal");
    return;
  }
  const int n = nb;
  if (n > INT_MAX / 2 || context->SetMaxCounts(2 * n) < 2 * n) return;
  const short type = context->contextType;
  const short tangents = type == VIEW_CONTEXT_NORMALS || type == VIEW_CONTEXT_TANGENTS;
  const int b = ViewToleranceGCurve(context, n, base, context->counts, tangents);
  const int t = ViewToleranceGCurve(context, n, top, context->counts + n, tangents);
  const long long need = static_cast<long long>(b) + t;
  if (b < 1 || t < 1 || need > INT_MAX / 2) return;
  if (context->maxVertices < need && context->SetMaxVertices(static_cast<int>(need)) < need)
    return;
  VECTOR* tan = tangents ? context->tangents : nullptr;
  ViewStrokeGCurve(context, n, base, context->counts, context->vertices, tan);
  ViewStrokeGCurve(context, n, top, context->counts + n, context->vertices + b,
                   tan ? tan + b : nullptr);

  const RULING r{context, n, base, top, context->counts, context->vertices, tan, b, t};
  if (type == VIEW_CONTEXT_WIREFRAME) {
    RuledWireFrame(r);
    return;
  }
  if (type == VIEW_CONTEXT_OUTLINE) {
    RuledEdges(r);
    return;
  }
  if (type == VIEW_CONTEXT_TANGENTS || (context->stateFlags & VIEW_STATE_TEXTURE))
    RuledTangentStrips(r);
  else if (type == VIEW_CONTEXT_STRIPS)
    RuledPlainStrips(r);
  else
    RuledNormalStrips(r);
  if (context->optionFlags & VIEW_OPTION_CAPS) RuledCaps(r);
}
