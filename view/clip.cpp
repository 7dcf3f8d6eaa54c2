// Clipped output: with clipOutput set the element operations write into the context's
// 500-float clip buffer; whenever it fills or a strip ends, the buffered vertices are
// tested against the clip planes, runs that lie wholly inside are copied to the caller's
// buffer as they stand, and the triangles or segments that cross a plane are cut. The
// caller's buffer then sees the usual strip protocol.
#include "view/view_int.h"

namespace {

constexpr int kClipFloats = 500;

// A vertex of the strip layout in doubles: texture coordinates, normal (or first
// tangent), second tangent and position.
struct ClipVertex {
  VECTOR2D st;
  VECTOR n, t2, p;
};

VECTOR ReadVector(const float* f) { return {f[0], f[1], f[2]}; }

VECTOR Lerp(VECTOR a, VECTOR b, double t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

// a + t (b - a) in every part (normals are not renormalised).
ClipVertex Between(const ClipVertex& a, const ClipVertex& b, double t) {
  return {{a.st.x + t * (b.st.x - a.st.x), a.st.y + t * (b.st.y - a.st.y)},
          Lerp(a.n, b.n, t),
          Lerp(a.t2, b.t2, t),
          Lerp(a.p, b.p, t)};
}

}  // namespace

void ViewOutputClipEnable(sVIEWCONTEXT* context, short enable) {
  if (!ViewContextValid(context)) {
    ViewWarning("ViewOutputClipEnable, invalid VIEWCONTEXT");
    return;
  }
  if (context->nFloats != 0) {
    ViewWarning("ViewOutputClipEnable, output buffer not empty");
    return;
  }
  if (enable) {
    context->savedFloats = 0;
    context->savedVerts = 0;
    context->buffer = context->clipBuffer;
    context->maxFloats = kClipFloats;
    context->clipOutput = 1;
  } else {
    context->buffer = context->userBuffer;
    context->maxFloats = context->userMaxFloats;
    context->clipOutput = 0;
  }
}

// The caller's buffer becomes current, with the strip it held when the clip buffer took
// over.
void sVIEWCONTEXT::UseUserBuffer() {
  clipOutput = 0;
  buffer = userBuffer;
  maxFloats = userMaxFloats;
  nFloats = savedFloats;
  nVerts = savedVerts;
  cursor = userBuffer ? userBuffer + savedFloats : nullptr;
}

void sVIEWCONTEXT::UseClipBuffer() {
  clipOutput = 1;
  buffer = cursor = clipBuffer;
  maxFloats = kClipFloats;
}

void sVIEWCONTEXT::ClipBufferFlush() {
  const int n = nVerts;
  UseUserBuffer();
  OutputClipBuffer(n);
  NormalBufferFlush();
  savedFloats = savedVerts = 0;
  UseClipBuffer();
  nFloats = nVerts = 0;
}

// Clips what the clip buffer holds and keeps the caller's strip open; the clip buffer
// restarts with the header and the vertices the next pass must share (one point of a
// polyline; two of a triangle strip, three after an odd count, whose last vertex waits
// for the next pass so that every triangle keeps its winding parity).
void sVIEWCONTEXT::ClipBufferFull() {
  const int n = nVerts;
  const bool polyline = contextType <= 1 || (stripFlags & VIEW_STRIP_POLYLINE);
  const int odd = !polyline && (n & 1) ? 1 : 0;
  UseUserBuffer();
  OutputClipBuffer(n - odd);
  savedFloats = nFloats;
  savedVerts = nVerts;
  UseClipBuffer();
  if (polyline) {
    if (n < 1) {
      nFloats = nVerts = 0;
      return;
    }
    const float* last = clipBuffer + (n - 1) * 3;
    for (int k = 0; k < 3; ++k) clipBuffer[k] = last[k];
    nFloats = 3;
    nVerts = 1;
    cursor = clipBuffer + 3;
    return;
  }
  const int h = ViewHeaderFloats(stripFlags);
  const int f = ViewFloatsPerVertex(stripFlags);
  int c = 2 + odd;
  if (c > n) c = n;
  const float* tail = clipBuffer + h + (n - c) * f;
  float* to = clipBuffer + h;
  for (int k = 0; k < c * f; ++k) to[k] = tail[k];
  nVerts = c;
  nFloats = h + c * f;
  cursor = clipBuffer + nFloats;
}

// 0 when the position lies inside every plane (on a plane counts as inside), else 1 + the
// first plane it lies outside of.
int sVIEWCONTEXT::ClipOutcode(const float* position) const {
  const VECTOR p = ReadVector(position);
  for (int i = 0; i < clipPlaneCount; ++i)
    if ((p - clipPoints[i]) / clipNormals[i] < 0) return i + 1;
  return 0;
}

// Copies one vertex of f floats as it stands (room test and hand-out of a full buffer).
void sVIEWCONTEXT::AppendVertex(const float* v, int f) {
  if (!Room(f)) return;
  for (int k = 0; k < f; ++k) cursor[k] = v[k];
  cursor += f;
  nFloats += f;
  ++nVerts;
}

void sVIEWCONTEXT::OutputClipBuffer(int count) {
  if (!buffer || count <= 0) return;
  if (minVerts <= 2) {
    // Polylines: 3 floats a point, no header.
    int cp = 1;
    bool passing = true;
    for (int i = 0; i < count; ++i) {
      const float* v = clipBuffer + 3 * i;
      const int c = ClipOutcode(v);
      if (passing && c == 0) {
        AppendVertex(v, 3);
      } else if (cp != 0 || c != 0) {
        passing = false;
        if (nVerts > 1) NormalBufferFlush();
        if (i > 0 && c != cp) {
          VECTOR segment[2] = {ReadVector(v - 3), ReadVector(v)};
          SegmentClip(segment);
        }
      } else {
        passing = true;
        cursor = buffer;
        nFloats = nVerts = 0;
        AppendVertex(v - 3, 3);
        AppendVertex(v, 3);
      }
      cp = c;
    }
    return;
  }

  const int h = ViewHeaderFloats(stripFlags);
  const int f = ViewFloatsPerVertex(stripFlags);
  const bool hasSt = stripFlags & VIEW_STRIP_TEXTURE;
  const bool hasNormal = stripFlags & VIEW_STRIP_VERTEX_NORMAL;
  const bool hasTangents = stripFlags & VIEW_STRIP_TANGENTS;
  const float* first = clipBuffer + h;
  if (h && nVerts == 0) {
    for (int k = 0; k < h; ++k) buffer[k] = clipBuffer[k];
    nFloats = h;
    cursor = buffer + h;
  }
  const auto vertex = [&](int i) { return first + i * f; };
  const auto read = [&](const float* v) {
    ClipVertex x{};
    if (hasSt) {
      x.st = {v[0], v[1]};
      v += 2;
    }
    if (hasNormal || hasTangents) {
      x.n = ReadVector(v);
      v += 3;
    }
    if (hasTangents) {
      x.t2 = ReadVector(v);
      v += 3;
    }
    x.p = ReadVector(v);
    return x;
  };
  int c2 = 1, c1 = 1;
  bool passing = true;
  for (int i = 0; i < count; ++i) {
    const int c0 = ClipOutcode(vertex(i) + f - 3);
    if (passing && c0 == 0) {
      AppendVertex(vertex(i), f);
    } else if (c2 != 0 || c1 != 0 || c0 != 0 || (i & 1)) {
      passing = false;
      if (nVerts >= minVerts) NormalBufferFlush();
      if (i > 1 && !(c2 == c1 && c1 == c0 && c0 != 0)) {
        // Odd triangles are taken as (i - 1, i - 2, i): every triangle then has the
        // winding of the even ones.
        const int order[3] = {(i & 1) ? i - 1 : i - 2, (i & 1) ? i - 2 : i - 1, i};
        VECTOR2D st[3];
        VECTOR p[3], n[3], t2[3];
        for (int k = 0; k < 3; ++k) {
          const ClipVertex x = read(vertex(order[k]));
          st[k] = x.st;
          p[k] = x.p;
          n[k] = x.n;
          t2[k] = x.t2;
        }
        TriangleClip(clipPlaneCount, hasSt ? st : nullptr, p,
                     hasNormal || hasTangents ? n : nullptr, hasTangents ? t2 : nullptr);
      }
    } else {
      // Three inside after a break, starting on an even vertex: the strip restarts.
      passing = true;
      cursor = buffer;
      nFloats = nVerts = 0;
      for (int k = 0; k < h; ++k) *cursor++ = clipBuffer[k];
      nFloats = h;
      for (int k = i - 2; k <= i; ++k) AppendVertex(vertex(k), f);
    }
    c2 = c1;
    c1 = c0;
  }
}

void sVIEWCONTEXT::TriangleClip(int planes, VECTOR2D* st, VECTOR* positions, VECTOR* normals,
                                VECTOR* tangents2) {
  ClipVertex v[3];
  for (int k = 0; k < 3; ++k) {
    v[k] = ClipVertex{};
    v[k].p = positions[k];
    if (st) v[k].st = st[k];
    if (normals) v[k].n = normals[k];
    if (tangents2) v[k].t2 = tangents2[k];
  }
  while (planes > 0) {
    const int plane = --planes;
    double d[3];
    int outside = 0;
    for (int k = 0; k < 3; ++k) {
      d[k] = (v[k].p - clipPoints[plane]) / clipNormals[plane];
      if (d[k] < 0) ++outside;
    }
    if (outside == 0) continue;
    if (outside == 3) return;
    // L: the vertex alone on its side; A and B follow it in cyclic order.
    int l = 0;
    for (int k = 0; k < 3; ++k)
      if ((d[k] < 0) == (outside == 1)) l = k;
    const int a = (l + 1) % 3, b = (l + 2) % 3;
    const ClipVertex xA = Between(v[l], v[a], d[l] / (d[l] - d[a]));
    const ClipVertex xB = Between(v[l], v[b], d[l] / (d[l] - d[b]));
    if (outside == 2) {
      v[a] = xA;
      v[b] = xB;
      continue;
    }
    // The visible quadrilateral XA A B XB: (XA, B, XB) goes through the planes left on
    // its own, (XA, A, B) continues here; both keep the triangle's winding.
    ClipVertex w[3];
    w[l] = xA;
    w[a] = v[b];
    w[b] = xB;
    VECTOR2D ws[3];
    VECTOR wp[3], wn[3], wt[3];
    for (int k = 0; k < 3; ++k) {
      ws[k] = w[k].st;
      wp[k] = w[k].p;
      wn[k] = w[k].n;
      wt[k] = w[k].t2;
    }
    TriangleClip(planes, st ? ws : nullptr, wp, normals ? wn : nullptr,
                 tangents2 ? wt : nullptr);
    v[l] = xA;
  }
  // A strip of its own: header, then the vertices in the strip's layout. Texture
  // coordinates went through the texture transform when they were first written.
  if (!buffer) return;
  cursor = buffer;
  nFloats = nVerts = 0;
  const int h = ViewHeaderFloats(stripFlags);
  for (int k = 0; k < h; ++k) *cursor++ = clipBuffer[k];
  nFloats = h;
  for (int k = 0; k < 3; ++k) {
    if (st) {
      *cursor++ = static_cast<float>(v[k].st.x);
      *cursor++ = static_cast<float>(v[k].st.y);
      nFloats += 2;
    }
    if (normals) {
      Put(v[k].n);
      nFloats += 3;
    }
    if (tangents2) {
      Put(v[k].t2);
      nFloats += 3;
    }
    Put(v[k].p);
    nFloats += 3;
    ++nVerts;
  }
  NormalBufferFlush();
}

void sVIEWCONTEXT::SegmentClip(VECTOR* segment) {
  const VECTOR p0 = segment[0], p1 = segment[1];
  double t0 = 0, t1 = 1;
  for (int i = 0; i < clipPlaneCount; ++i) {
    const double d0 = (p0 - clipPoints[i]) / clipNormals[i];
    const double d1 = (p1 - clipPoints[i]) / clipNormals[i];
    const double t = d0 / (d0 - d1);
    if (d0 < 0) {
      if (d1 < 0) return;
      if (t > t0) t0 = t;
    } else if (d1 < 0) {
      if (t < t1) t1 = t;
    }
  }
  if (!(t1 > t0)) return;
  const auto at = [&](double t) {
    return VECTOR{p1.x * t + p0.x * (1 - t), p1.y * t + p0.y * (1 - t),
                  p1.z * t + p0.z * (1 - t)};
  };
  cursor = buffer;
  nFloats = nVerts = 0;
  OutputPoint(at(t0));
  OutputPoint(at(t1));
  NormalBufferFlush();
}
