// Patch strip output: the leaves of the patch tree queued as rungs into rows of a strip
// table, so that each row of leaves comes out as one strip and consecutive rows join
// where they meet; leaves beside finer neighbours get fans through the neighbours'
// midpoints. Also texture coordinates by arc length and the outline view of the tree.
#include <algorithm>
#include <cstdlib>

#include "view/view_int.h"

namespace {

double Distance(VECTOR a, VECTOR b) { return Length(b - a); }

// Arc length of the segment a ... b through node n; each node keeps the lengths of its
// halves and, in s, the fraction of the way at which it lies.
double Measure(const VERTEX* a, const VERTEX* b, SIDE* n) {
  if (!n) return Distance(a->point, b->point);
  n->lowLength = Measure(a, n, n->low);
  n->highLength = Measure(n, b, n->high);
  const double sum = n->lowLength + n->highLength;
  n->s = n->lowLength == n->highLength ? 0.5f : static_cast<float>(n->lowLength / sum);
  return sum;
}

// Texture coordinates of the nodes of a measured segment, between those of a and b.
void Interpolate(const VERTEX* a, const VERTEX* b, SIDE* n) {
  for (; n; n = n->high) {
    const float f = n->s;
    n->s = a->s + f * (b->s - a->s);
    n->t = a->t + f * (b->t - a->t);
    Interpolate(a, n, n->low);
    a = n;
  }
}

// Figures of a patch for the texture pass, in box order: v-low, v-high, u-high, u-low.
struct Lengths {
  double l[4];
};

Lengths TexturePatch(PATCH* p, SIDE* s0, SIDE* s1, SIDE* sB, SIDE* sA, const Lengths& in) {
  if (!p || (!p->splitU && !p->splitV) || (p->splitU && (!s0 || !s1)) ||
      (p->splitV && (!sA || !sB)))
    return in;
  if (p->splitU) {
    const double m = Measure(s0, s1, p->mid);
    Interpolate(s0, s1, p->mid);
    const Lengths lo = TexturePatch(p->low, s0->low, s1->low, p->mid, sA,
                                    {{s0->lowLength, s1->lowLength, m, in.l[3]}});
    const Lengths hi = TexturePatch(p->high, s0->high, s1->high, sB, p->mid,
                                    {{s0->highLength, s1->highLength, in.l[2], m}});
    return {{lo.l[0] + hi.l[0], lo.l[1] + hi.l[1], std::max(hi.l[2], hi.l[3]),
             std::max(lo.l[2], lo.l[3])}};
  }
  const double m = Measure(sA, sB, p->mid);
  Interpolate(sA, sB, p->mid);
  const Lengths lo = TexturePatch(p->low, s0, p->mid, sB->low, sA->low,
                                  {{in.l[0], m, sB->lowLength, sA->lowLength}});
  const Lengths hi = TexturePatch(p->high, p->mid, s1, sB->high, sA->high,
                                  {{m, in.l[1], sB->highLength, sA->highLength}});
  return {{std::max(lo.l[0], lo.l[1]), std::max(hi.l[0], hi.l[1]), lo.l[2] + hi.l[2],
           lo.l[3] + hi.l[3]}};
}

}  // namespace

void PATCHZERO::TextureCurrentSurface() {
  c0.s = 0, c0.t = 0;
  c1.s = 1, c1.t = 0;
  c2.s = 0, c2.t = 1;
  c3.s = 1, c3.t = 1;
  Lengths root_lengths;
  root_lengths.l[0] = Measure(&c0, &c1, box[0]);
  Interpolate(&c0, &c1, box[0]);
  root_lengths.l[1] = Measure(&c2, &c3, box[1]);
  Interpolate(&c2, &c3, box[1]);
  root_lengths.l[3] = Measure(&c0, &c2, box[3]);
  Interpolate(&c0, &c2, box[3]);
  root_lengths.l[2] = Measure(&c1, &c3, box[2]);
  Interpolate(&c1, &c3, box[2]);
  const Lengths r = TexturePatch(root, box[0], box[1], box[2], box[3], root_lengths);
  extentU = std::max(r.l[0], r.l[1]);
  extentV = std::max(r.l[2], r.l[3]);
  if (scaleTexture) {
    texScaleU = extentU / context->textureWidth;
    texScaleV = extentV / context->textureHeight;
  }
}

void PATCHZERO::Draw(sVIEWCONTEXT* ctx) {
  context = ctx;
  if (!root || !ctx) return;
  if (ctx->contextType == 1) {
    ctx->StartStrip((ctx->optionFlags & VIEW_OPTION_LINEAR) ? VIEW_STRIP_POLYLINE : 0, 2);
    DrawPatchOutline(root, &c0, &c1, &c2, &c3, box[0], box[1], box[3], box[2]);
    return;
  }
  if (linearU && linearV)
    rowsByV = vSplits >= uSplits;
  else if (linearU)
    rowsByV = 0;
  else if (linearV)
    rowsByV = 1;
  else
    rowsByV = uSplits >= vSplits;
  const short depth = rowsByV ? maxDepthV : maxDepthU;
  queueCount = int32_t{1} << (1 + std::min<short>(depth, 24));
  queueHeads = static_cast<OVERT**>(std::calloc(queueCount, sizeof(OVERT*)));
  queueTails = static_cast<OVERT**>(std::calloc(queueCount, sizeof(OVERT*)));
  if (!queueHeads || !queueTails) {
    std::free(queueHeads);
    std::free(queueTails);
    queueHeads = queueTails = nullptr;
    return;
  }
  const short type = ctx->contextType;
  outputTangents = type == 4;
  outputNormals = type != 2;
  outputTexture = (ctx->stateFlags & VIEW_STATE_TEXTURE) != 0;
  scaleTexture = outputTexture && (ctx->stateFlags & VIEW_STATE_TEXTURE_DIMS);
  texScaleU = texScaleV = 1;
  int flags;
  if (type == 4)
    flags = VIEW_STRIP_TANGENTS | (outputTexture ? VIEW_STRIP_TEXTURE : 0);
  else if (type == 2)
    flags = outputTexture ? VIEW_STRIP_TEXTURE : 0;
  else
    flags = VIEW_STRIP_VERTEX_NORMAL | (outputTexture ? VIEW_STRIP_TEXTURE : 0);
  ctx->StartStrip(flags, 3);
  if (outputTexture) TextureCurrentSurface();
  QueuePatch(root, 0, cornerCodes, &c0, &c1, &c2, &c3, box[0], box[1], box[3], box[2]);
  DrawQueue();
  std::free(queueHeads);
  std::free(queueTails);
  queueHeads = queueTails = nullptr;
}

// Rows: a split across the strips' running direction (in u when strips run along v, in
// v when they run along u) puts the halves in rows 2r + 1 and 2r + 2, the other split
// keeps row r.
void PATCHZERO::QueuePatch(PATCH* p, int32_t row, const short codes[4], VERTEX* c0,
                           VERTEX* c1, VERTEX* c2, VERTEX* c3, SIDE* s0, SIDE* s1, SIDE* sA,
                           SIDE* sB) {
  const bool inU = p && p->splitU && s0 && s1;
  const bool inV = p && !inU && p->splitV && sA && sB;
  if (!inU && !inV) {
    if (p && p->trimsLow)
      TrimPatch(codes, c0, c1, c2, c3, s0, s1, sA, sB, p->trimsLow);
    else
      QueueLeaf(row, codes, c0, c1, c2, c3, s0, s1, sA, sB);
    return;
  }
  const bool across = inU ? !rowsByV : rowsByV;
  const int32_t rowLow = across ? 2 * row + 1 : row, rowHigh = across ? 2 * row + 2 : row;
  if (inU) {
    const short lo[4] = {codes[0], s0->code, codes[2], s1->code};
    if (p->trimsLow)
      TrimPatch(lo, c0, s0, c2, s1, s0->low, s1->low, sA, p->mid, p->trimsLow);
    else
      QueuePatch(p->low, rowLow, lo, c0, s0, c2, s1, s0->low, s1->low, sA, p->mid);
    const short hi[4] = {s0->code, codes[1], s1->code, codes[3]};
    if (p->trimsHigh)
      TrimPatch(hi, s0, c1, s1, c3, s0->high, s1->high, p->mid, sB, p->trimsHigh);
    else
      QueuePatch(p->high, rowHigh, hi, s0, c1, s1, c3, s0->high, s1->high, p->mid, sB);
  } else {
    const short lo[4] = {codes[0], codes[1], sA->code, sB->code};
    if (p->trimsLow)
      TrimPatch(lo, c0, c1, sA, sB, s0, p->mid, sA->low, sB->low, p->trimsLow);
    else
      QueuePatch(p->low, rowLow, lo, c0, c1, sA, sB, s0, p->mid, sA->low, sB->low);
    const short hi[4] = {sA->code, sB->code, codes[2], codes[3]};
    if (p->trimsHigh)
      TrimPatch(hi, sA, sB, c2, c3, p->mid, s1, sA->high, sB->high, p->trimsHigh);
    else
      QueuePatch(p->high, rowHigh, hi, sA, sB, c2, c3, p->mid, s1, sA->high, sB->high);
  }
}

void PATCHZERO::QueueLeaf(int32_t row, const short codes[4], VERTEX* c0, VERTEX* c1,
                          VERTEX* c2, VERTEX* c3, SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB) {
  // Of a trimmed surface only leaves whose corner 0 leads into the kept region are drawn.
  if (trimmed && !(codes[0] & (2 | 8))) return;
  if (linearU) {
    c0->tanU = c1->point - c0->point;
    c2->tanU = c3->point - c2->point;
    if (IsZero(c0->tanU))
      c0->tanU = c2->tanU;
    else if (IsZero(c2->tanU))
      c2->tanU = c0->tanU;
    if (sA) sA->tanU = Scaled(c0->tanU + c2->tanU, 0.5);
  }
  if (linearV) {
    c2->tanV = c2->point - c0->point;
    c3->tanV = c3->point - c1->point;
    if (IsZero(c2->tanV))
      c2->tanV = c3->tanV;
    else if (IsZero(c3->tanV))
      c3->tanV = c2->tanV;
    if (s1) s1->tanV = Scaled(c2->tanV + c3->tanV, 0.5);
  }
  // Only one side of each opposite pair has a midpoint at a leaf; should a heap failure
  // leave both, the v-low and u-low ones are used.
  if (s0) s1 = nullptr;
  if (sA) sB = nullptr;
  VERTEX* r[5][2];
  int n = 0;
  auto rung = [&](VERTEX* a, VERTEX* b) { r[n][0] = a, r[n][1] = b, ++n; };
  if (rowsByV) {
    // Rungs from the v-high edge to the v-low edge.
    if (s1) {
      if (sA) {
        rung(c2, sA), rung(s1, c0), rung(c3, c1);
      } else if (sB) {
        rung(c2, c0), rung(c2, c1), rung(s1, sB), rung(c3, sB);
      } else {
        rung(c2, c0), rung(s1, c0), rung(c3, c1);
      }
    } else if (s0) {
      if (sA) {
        rung(c2, sA), rung(c3, c0), rung(c3, s0), rung(c3, c1);
      } else if (sB) {
        rung(c2, c0), rung(c2, s0), rung(c2, c1), rung(c2, sB), rung(c3, sB);
      } else {
        rung(c2, c0), rung(c3, s0), rung(c3, c1);
      }
    } else if (sA) {
      rung(c2, sA), rung(c3, c0), rung(c3, c1);
    } else if (sB) {
      rung(c2, c0), rung(c2, c1), rung(c2, sB), rung(c3, sB);
    } else {
      rung(c2, c0), rung(c3, c1);
    }
  } else {
    // Rungs from the u-low edge to the u-high edge.
    if (s1) {
      if (sA) {
        rung(c0, c1), rung(sA, c3), rung(sA, s1), rung(c2, s1);
      } else if (sB) {
        rung(c0, c1), rung(c0, sB), rung(c0, c3), rung(c0, s1), rung(c2, s1);
      } else {
        rung(c0, c1), rung(c0, c3), rung(c0, s1), rung(c2, s1);
      }
    } else if (s0) {
      if (sA) {
        rung(c0, s0), rung(sA, c1), rung(c2, c3);
      } else if (sB) {
        rung(c0, s0), rung(c2, c1), rung(c2, sB), rung(c2, c3);
      } else {
        rung(c0, s0), rung(c2, c1), rung(c2, c3);
      }
    } else if (sA) {
      rung(c0, c1), rung(sA, c1), rung(c2, c3);
    } else if (sB) {
      rung(c0, c1), rung(c2, sB), rung(c2, c3);
    } else {
      rung(c0, c1), rung(c2, c3);
    }
  }
  for (int k = 0; k < n; ++k) Queue(row, k > 0, r[k][0], r[k][1]);
}

void PATCHZERO::Queue(int32_t row, short joined, VERTEX* first, VERTEX* second) {
  if (row < 0 || row >= queueCount) return;
  OVERT* tail = queueTails[row];
  if (tail && tail->first == first && tail->second == second) return;
  if (tail && !joined) {
    OVERT* gap = NewOVert();
    if (!gap) return;
    gap->next = nullptr;
    gap->first = gap->second = nullptr;
    tail->next = gap;
    queueTails[row] = tail = gap;
  }
  OVERT* o = NewOVert();
  if (!o) return;
  o->next = nullptr;
  o->first = first;
  o->second = second;
  if (tail)
    tail->next = o;
  else
    queueHeads[row] = o;
  queueTails[row] = o;
}

// Rows that meet end to end are joined into one strip, every other one written from its
// end. A row written backwards gives its rungs second vertex first, so that it keeps the
// triangles (and the winding) it has written forwards. With each rung first vertex first,
// every pair of rungs would be cut along its other diagonal, and a fan through a
// neighbour's midpoint would become a triangle over the midpoint plus one with its three
// corners on the leaf's side, standing across the surface. The join repeats the last vertex written and
// the next one to be written: four triangles without area, after which the next row
// starts on an even place of the strip as a row after a break does.
void PATCHZERO::DrawQueue() {
  OVERT* P = nullptr;
  bool J = false;
  for (int32_t k = 0; k < queueCount; ++k) {
    const int32_t row = rowsByV ? queueCount - 1 - k : k;
    if (!queueHeads[row]) continue;
    bool reversed = false;
    if (P && P->first) {
      VERTEX* last = J ? P->first : P->second;
      if (J && queueHeads[row]->first == P->second) {
        OutputVertex(last);
        OutputVertex(queueHeads[row]->first);
      } else if (!J && queueTails[row]->first == P->second) {
        OVERT* prev = nullptr;
        for (OVERT* o = queueHeads[row]; o;) {
          OVERT* next = o->next;
          o->next = prev;
          prev = o;
          o = next;
        }
        std::swap(queueHeads[row], queueTails[row]);
        reversed = true;
        OutputVertex(last);
        OutputVertex(queueHeads[row]->second);
      } else {
        context->OutputBufferFlush();
      }
    }
    for (OVERT* o = queueHeads[row]; o; o = o->next) {
      if (!o->first)
        context->OutputBufferFlush();
      else if (reversed)
        OutputOVertBackwards(o);
      else
        OutputOVert(o);
    }
    P = queueTails[row];
    J = reversed;
  }
  if (P && P->first) context->OutputBufferFlush();
}

void PATCHZERO::WriteVertex(const VERTEX& v, VECTOR tanU, VECTOR tanV) {
  double s = 0, t = 0;
  if (outputTexture) {
    s = v.s, t = v.t;
    if (scaleTexture) s *= texScaleU, t *= texScaleV;
  }
  sVIEWCONTEXT* c = context;
  if (outputTangents) {
    if (outputTexture)
      c->OutputPoint(s, t, tanU, tanV, v.point);
    else
      c->OutputPoint(tanU, tanV, v.point);
  } else if (outputNormals) {
    const VECTOR n = tanU * tanV;
    if (outputTexture)
      c->OutputPoint(s, t, n, v.point);
    else
      c->OutputPoint(n, v.point);
  } else if (outputTexture) {
    c->OutputPoint(s, t, v.point);
  } else {
    c->OutputPoint(v.point);
  }
}

void PATCHZERO::OutputVertex(VERTEX* vertex) { WriteVertex(*vertex, vertex->tanU, vertex->tanV); }

// The second vertex takes the first's tangent in a linear direction, so that both carry
// the chord of the rung's leaf.
void PATCHZERO::OutputOVert(OVERT* rung) {
  VERTEX* A = rung->first;
  VERTEX* B = rung->second;
  WriteVertex(*A, A->tanU, A->tanV);
  WriteVertex(*B, linearU ? A->tanU : B->tanU, linearV ? A->tanV : B->tanV);
}

void PATCHZERO::OutputOVertBackwards(OVERT* rung) {
  VERTEX* A = rung->first;
  VERTEX* B = rung->second;
  WriteVertex(*B, linearU ? A->tanU : B->tanU, linearV ? A->tanV : B->tanV);
  WriteVertex(*A, A->tanU, A->tanV);
}

// ---- Outline view ----

void PATCHZERO::DrawPatchOutline(PATCH* p, VERTEX* c0, VERTEX* c1, VERTEX* c2, VERTEX* c3,
                                 SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB) {
  if (p && p->splitU && s0 && s1) {
    if (p->low)
      DrawPatchOutline(p->low, c0, s0, c2, s1, s0->low, s1->low, sA, p->mid);
    else
      OutlineLeaf(s1, c2, c0, s0, p->trimsLow, c0, s0, c2, s1);
    if (p->high)
      DrawPatchOutline(p->high, s0, c1, s1, c3, s0->high, s1->high, p->mid, sB);
    else
      OutlineLeaf(s0, c1, c3, s1, p->trimsHigh, s0, c1, s1, c3);
  } else if (p && p->splitV && sA && sB) {
    if (p->low)
      DrawPatchOutline(p->low, c0, c1, sA, sB, s0, p->mid, sA->low, sB->low);
    else
      OutlineLeaf(sA, c0, c1, sB, p->trimsLow, c0, c1, sA, sB);
    if (p->high)
      DrawPatchOutline(p->high, sA, sB, c2, c3, p->mid, s1, sA->high, sB->high);
    else
      OutlineLeaf(sB, c3, c2, sA, p->trimsHigh, sA, sB, c2, c3);
  } else {
    OutlineLeaf(c0, c1, c3, c2, p ? p->trimsLow : nullptr, c0, c1, c2, c3);
  }
}

// One leaf as a closed line a b c d a, then its trimming runs.
void PATCHZERO::OutlineLeaf(VERTEX* a, VERTEX* b, VERTEX* c, VERTEX* d, TRIM* trims,
                            VERTEX* q0, VERTEX* q1, VERTEX* q2, VERTEX* q3) {
  for (VERTEX* v : {a, b, c, d, a}) context->OutputPoint(v->point);
  context->OutputBufferFlush();
  if (trims) DrawTrimLines(trims, q0, q1, q2, q3);
}
