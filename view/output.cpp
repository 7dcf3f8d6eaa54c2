// The output buffer: vertex writers, the end-of-strip hand-out with its carry-over when
// the caller's buffer fills, and the writers of triangle strips between two rows of
// points. Every float leaves the library here.
#include "view/traverse.h"
#include "view/view_int.h"

// Floats per vertex of the current strip layout.
int ViewFloatsPerVertex(int flags) {
  // The polyline test comes first because a polyline vertex is a bare point, whatever other bits
  // are set. Otherwise the sizes add up: a texture pair and two tangents give 3 + 2 + 6 = 11.
  if (flags & VIEW_STRIP_POLYLINE) return 3;
  int f = 3;
  if (flags & VIEW_STRIP_TEXTURE) f += 2;
  if (flags & VIEW_STRIP_VERTEX_NORMAL) f += 3;
  if (flags & VIEW_STRIP_TANGENTS) f += 6;
  return f;
}

// These floats stand once at the front of the buffer, before the first vertex, and are counted in
// nFloats.
int ViewHeaderFloats(int flags) {
  if (flags & VIEW_STRIP_POLYLINE) return 0;
  if (flags & VIEW_STRIP_NORMAL) return 3;
  if (flags & VIEW_STRIP_PLANE_TANGENT) return 6;
  return 0;
}

// Vertices still in the buffer are discarded, not handed out, so flush before changing the layout.
void sVIEWCONTEXT::StartStrip(int flags, int minimum) {
  cursor = buffer;
  nFloats = 0;
  nVerts = 0;
  stripFlags = flags;
  minVerts = minimum;
}

// A writer that finds no buffer (none was lent) drops its vertex.
bool sVIEWCONTEXT::Room(int k) {
  if (!buffer) return false;
  // Making room leaves the carried-over vertices in the buffer, hence the second test: if they and
  // the new vertex still don't fit, the vertex is dropped.
  if (maxFloats < nFloats + k) OutputBufferFull();
  return maxFloats >= nFloats + k;
}

// Moves only the cursor. The OutputPoint overloads add to nFloats afterwards, which keeps cursor
// at buffer + nFloats between vertices.
void sVIEWCONTEXT::Put(VECTOR v) {
  cursor[0] = static_cast<float>(v.x);
  cursor[1] = static_cast<float>(v.y);
  cursor[2] = static_cast<float>(v.z);
  cursor += 3;
}

void sVIEWCONTEXT::Put(double s, double t) {
  if (stateFlags & VIEW_STATE_TEXTURE_MATRIX) TextureTransform(s, t);
  cursor[0] = static_cast<float>(s);
  cursor[1] = static_cast<float>(t);
  cursor += 2;
}

void sVIEWCONTEXT::TextureTransform(double& s, double& t) const {
  const double* m = textureMatrix;
  // Both results are formed before either is stored, since each needs the old s and t.
  const double s1 = m[0] * s + m[1] * t + m[2];
  const double t1 = m[3] * s + m[4] * t + m[5];
  s = s1;
  t = t1;
}

void sVIEWCONTEXT::OutputPoint(VECTOR p) {
  // Room has to come before the first Put, because a full buffer moves the cursor.
  if (!Room(3)) return;
  Put(p);
  nFloats += 3;
  ++nVerts;
}

void sVIEWCONTEXT::OutputPoint(double s, double t, VECTOR p) {
  if (!Room(5)) return;
  Put(s, t);
  Put(p);
  nFloats += 5;
  ++nVerts;
}

void sVIEWCONTEXT::OutputPoint(VECTOR a, VECTOR b) {
  if (!Room(6)) return;
  Put(a);
  Put(b);
  nFloats += 6;
  ++nVerts;
}

void sVIEWCONTEXT::OutputPoint(double s, double t, VECTOR a, VECTOR b) {
  if (!Room(8)) return;
  Put(s, t);
  Put(a);
  Put(b);
  nFloats += 8;
  ++nVerts;
}

void sVIEWCONTEXT::OutputPoint(VECTOR a, VECTOR b, VECTOR c) {
  if (!Room(9)) return;
  Put(a);
  Put(b);
  Put(c);
  nFloats += 9;
  ++nVerts;
}

void sVIEWCONTEXT::OutputPoint(double s, double t, VECTOR a, VECTOR b, VECTOR c) {
  if (!Room(11)) return;
  Put(s, t);
  Put(a);
  Put(b);
  Put(c);
  nFloats += 11;
  ++nVerts;
}

// Call this after StartStrip, which resets the flags, and before the strip's first vertex, since
// it rewinds the buffer. A flush rewinds over the header too.
void sVIEWCONTEXT::OutputPlaneTangent(VECTOR tu, VECTOR tv) {
  if (!buffer) return;
  stripFlags |= VIEW_STRIP_PLANE_TANGENT;
  cursor = buffer;
  Put(tu);
  Put(tv);
  nFloats = 6;
  nVerts = 0;
}

void sVIEWCONTEXT::OutputBufferFlush() {
  if (clipOutput)
    ClipBufferFlush();
  else
    NormalBufferFlush();
}

void sVIEWCONTEXT::OutputBufferFull() {
  if (clipOutput)
    ClipBufferFull();
  else
    NormalBufferFull();
}

void sVIEWCONTEXT::NormalBufferFlush() {
  // Strips below the minimum, such as a one-point row of a wire net, are dropped silently. Layout
  // and minimum survive the reset, so further strips of the same kind need no new StartStrip.
  if (nVerts >= minVerts && eosFunction)
    eosFunction(this, nFloats, nVerts, stripFlags, eosUserData);
  nFloats = 0;
  nVerts = 0;
  cursor = buffer;
}

// Hands out the strip so far and restarts the buffer with its header and the vertices
// the next piece must share: one point of a polyline, two of a triangle strip (three
// after an odd count, so that both pieces keep the same winding parity).
void sVIEWCONTEXT::NormalBufferFull() {
  const bool polyline = (stripFlags & VIEW_STRIP_POLYLINE) || contextType <= 1;
  const int f = ViewFloatsPerVertex(stripFlags);
  const int h = (stripFlags & VIEW_STRIP_POLYLINE) ? 0 : ViewHeaderFloats(stripFlags);
  int c = polyline ? 1 : 2;
  int outFloats = nFloats, outVerts = nVerts;
  // With 7 vertices, 0 to 5 go out and 4, 5, 6 are kept. The next piece then starts at an even
  // vertex, and triangle 4-5-6 is drawn just once.
  if (!polyline && (nVerts & 1)) {
    c = 3;
    outFloats -= f;
    outVerts -= 1;
  }
  // Keeps the tail from reaching back past the first vertex when fewer are present than should be
  // shared.
  if (c > nVerts) c = nVerts;

  // Room for the longest header and three vertices. The tail is copied aside before the callback,
  // so nothing done to the buffer there can alter it.
  float keep[6 + 3 * 17];
  for (int k = 0; k < h; ++k) keep[k] = buffer[k];
  const float* tail = cursor - c * f;
  for (int k = 0; k < c * f; ++k) keep[h + k] = tail[k];

  if (eosFunction) eosFunction(this, outFloats, outVerts, stripFlags, eosUserData);

  const int kept = h + c * f;
  for (int k = 0; k < kept; ++k) buffer[k] = keep[k];
  nFloats = kept;
  nVerts = c;
  cursor = buffer + kept;
}

// ---- Row-pair strips ----

void sVIEWCONTEXT::OutputStrip(short reverse, short uniform, short countA, VECTOR* pointsA,
                               short countB, VECTOR* pointsB) {
  if (countA < 1 || countB < 1) return;
  TRAVERSE tr;
  tr.Start(reverse & 1, uniform, countA, pointsA, countB, pointsB);
  do {
    OutputPoint(pointsA[tr.i]);
    OutputPoint(pointsB[tr.j]);
  } while (tr.Step());
  // Repeating the last point makes the count odd: three pairs give 7 vertices. PlainStrips writes
  // row after row into one strip with alternating `reverse`, and the odd count flips the winding
  // parity to match. This relies on Step leaving i and j on the last pair.
  OutputPoint(pointsB[tr.j]);
}

void sVIEWCONTEXT::OutputNormalStrip(short reverse, short keepNormals, short uniform,
                                     short countA, VECTOR* pointsA, VECTOR* normalsA,
                                     short countB, VECTOR* pointsB, VECTOR* normalsB) {
  if (countA < 1 || countB < 1) return;
  const auto negate = [](VECTOR& v) { v = {-v.x, -v.y, -v.z}; };
  // Turns a lone normal to the side of the other row's first one, in the caller's array. If both
  // rows are single points, only A's is turned, as the second test then no longer holds.
  if (countA < 2 && normalsA[0] / normalsB[0] < 0) negate(normalsA[0]);
  if (countB < 2 && normalsB[0] / normalsA[0] < 0) negate(normalsB[0]);
  // A single point shown with the other row's current normal gets a different normal at each step,
  // as the facets around an apex need.
  const bool borrowA = !keepNormals && countA < 2;
  const bool borrowB = !keepNormals && countB < 2;
  TRAVERSE tr;
  tr.Start(reverse & 1, uniform, countA, pointsA, countB, pointsB);
  VECTOR lastB{};
  do {
    OutputPoint(borrowA ? normalsB[tr.j] : normalsA[tr.i], pointsA[tr.i]);
    lastB = borrowB ? normalsA[tr.i] : normalsB[tr.j];
    OutputPoint(lastB, pointsB[tr.j]);
  } while (tr.Step());
  OutputPoint(lastB, pointsB[tr.j]);
}

void sVIEWCONTEXT::OutputTangentStrip(short reverse, VECTOR* axis, short countA,
                                      VECTOR* pointsA, VECTOR* tangentsA, VECTOR* tangents2A,
                                      double sA, double* tA, short countB, VECTOR* pointsB,
                                      VECTOR* tangentsB, VECTOR* tangents2B, double sB,
                                      double* tB) {
  if (countA < 1 || countB < 1) return;
  TRAVERSE tr;
  tr.Start(reverse & 1, true, countA, pointsA, countB, pointsB);

  // A single-point row borrows from the other row's current point, with its first
  // tangent shifted along the axis by the rows' difference there.
  const bool singleA = countA < 2, singleB = countB < 2;
  // Taken once, at the starting pair. With a unit axis, components of 0.5 in A and 0.2 in B give
  // kA = 0.3, which lifts B's borrowed tangent to A's 0.5; kB is the opposite. Without an axis
  // nothing is shifted.
  double kA = 0, kB = 0;
  if (axis) {
    kA = (tangentsA[tr.i] - tangentsB[tr.j]) / *axis;
    kB = (tangentsB[tr.j] - tangentsA[tr.i]) / *axis;
  }
  const VECTOR ax = axis ? *axis : VECTOR{0, 0, 0};
  const auto along = [&](double k) { return VECTOR{ax.x * k, ax.y * k, ax.z * k}; };

  const bool textured = stateFlags & VIEW_STATE_TEXTURE;
  // The layout written here must agree with the flags given to StartStrip, because the carry-over
  // computes vertex sizes from those flags. TangentStrips chooses them by the same tests.
  const auto write = [&](double s, double t, VECTOR tan1, VECTOR tan2, VECTOR p) {
    switch (contextType) {
      case 2:
        OutputPoint(s, t, p);
        break;
      case 4:
        if (textured)
          OutputPoint(s, t, tan1, tan2, p);
        else
          OutputPoint(tan1, tan2, p);
        break;
      default:
        OutputPoint(s, t, tan2 * tan1, p);
        break;
    }
  };
  const auto writeA = [&]() {
    const int i = tr.i, j = tr.j;
    // The point and s stay the row's own, while t and the tangents follow the other row's index.
    if (singleA)
      write(sA, tB[j], tangentsB[j] + along(kA), tangents2B[j], pointsA[i]);
    else
      write(sA, tA[i], tangentsA[i], tangents2A[i], pointsA[i]);
  };
  const auto writeB = [&]() {
    const int i = tr.i, j = tr.j;
    if (singleB)
      write(sB, tA[i], tangentsA[i] + along(kB), tangents2A[i], pointsB[j]);
    else
      write(sB, tB[j], tangentsB[j], tangents2B[j], pointsB[j]);
  };
  do {
    writeA();
    writeB();
  } while (tr.Step());
  writeB();
}
