// Trimming of the patch tree: closed loops in parameter space cut into runs at the
// rectangle's border, the state of every corner and side vertex from the crossings, the
// runs pushed down the tree and cut at its split lines, and the trimmed leaves filled
// through the polygon converter and mapped back onto the surface.
#include <algorithm>
#include <bitset>
#include <cmath>

#include "view/patch.h"
#include "view/polygon.h"
#include "view/view_int.h"

namespace {

constexpr double kOn = 1e-12;

unsigned char OnFlags(double slope) { return slope < 0 ? 16 : slope == 0 ? 17 : 1; }

template <double VERTEX::*Param>
void AddCrossing(SIDE* node, double x, double slope) {
  while (node) {
    if (x < node->*Param) {
      ++node->crossLow;
      node = node->low;
    } else if (x > node->*Param) {
      ++node->crossHigh;
      node = node->high;
    } else {
      node->onFlags = OnFlags(slope);
      return;
    }
  }
}

// The trimmer's own registration. Split lines and side vertices are taken to lie a
// vanishing distance above and to the right of their values (the shift in u far smaller
// than the one in v), so that no boundary point lies on one: a point on a line counts as
// lying below or left of it, and a crossing at a vertex's own value passes below it
// unless aboveOnTie (a u-running line crossed by a segment with du/dv > 0, whose crossing
// then lies just right of the vertex). Every vertex mask is then 0 or 15.
template <double VERTEX::*Param>
void AddCrossingOff(SIDE* node, double x, bool aboveOnTie) {
  while (node) {
    // A crossing computed within rounding of a vertex passes through it.
    const bool tie = std::fabs(x - node->*Param) <= kOn;
    if ((x < node->*Param && !tie) || (tie && !aboveOnTie)) {
      ++node->crossLow;
      node = node->low;
    } else {
      ++node->crossHigh;
      node = node->high;
    }
  }
}

// lowBit, highBit: the bits of a and b that point along the side toward the node; in, out:
// the node's masks toward its low and high end; slopeIn, slopeOut: what an exact crossing
// adds to them.
void SetCodes(SIDE* node, short a, short b, bool alongU) {
  for (; node; node = node->high) {
    const int before = (node->crossLow + ((a & (alongU ? 8 : 2)) ? 1 : 0)) & 1;
    const int after = (node->crossHigh + ((b & (alongU ? 4 : 1)) ? 1 : 0)) & 1;
    short code;
    if (before == after) {
      code = before ? 15 : 0;
    } else if (alongU) {
      const bool neg = node->onFlags & 16, pos = node->onFlags & 1;
      if (before) code = static_cast<short>((neg ? 6 : 4) | (pos ? 1 : 0));
      else code = static_cast<short>((neg ? 9 : 8) | (pos ? 2 : 0));
    } else {
      const bool neg = node->onFlags & 16, pos = node->onFlags & 1;
      if (before) code = static_cast<short>((neg ? 9 : 1) | (pos ? 4 : 0));
      else code = static_cast<short>((neg ? 6 : 2) | (pos ? 8 : 0));
    }
    node->code = static_cast<uint8_t>(code);
    SetCodes(node->low, a, code, alongU);
    a = code;
  }
}

// The state a leaf's perimeter point gives its leaf: the vertex's own state is that of the
// point just above it (and a vanishing distance to the right); a boundary passing exactly
// through the point flips the state for each of its rays met turning from there to the
// leaf border's direction at that point (entry: 0 to 7 counter-clockwise from corner 0:
// right, right, up, up, left, left, down, down; each border line lies just above or right
// of its value). Corner 0 keeps both: its own state in bit 2 (up), the one along the
// v-low side in bit 8. Mixed masks (the root's corners) are left alone. On the root's
// v-high border (onTop), which is not shifted, a vertex's own state is that of the point
// just right of it on the border, and leftward the rays are met turning clockwise from
// there, through the surface.
short LeafSideCode(short code, VECTOR2D p, int entry, const TRIM* trims, bool onTop) {
  if (code != 0 && code != 15) return code;
  const int dir = entry / 2;  // 0 right, 1 up, 2 left, 3 down
  if (dir == 1) return code;
  // Rightward and downward the rays are counted turning clockwise instead, through the
  // side where they enter the leaf: the same parity when both rays of the boundary are
  // there, and it holds when a piece cut at a split line brings only its own.
  auto swept = [dir, onTop](double dx, double dy) {
    if (dir == 2) return onTop ? dy < 0 : dx <= 0 && dy > 0;
    if (dir == 3) return dx > 0;
    return dx > 0 && dy > 0;
  };
  int flips = 0;
  auto ray = [&](const VECTOR2D& q) {
    if (swept(q.x - p.x, q.y - p.y)) ++flips;
  };
  for (const TRIM* t = trims; t; t = t->next) {
    const VECTOR2D* q = t->points;
    for (int32_t k = 0; k < t->count; ++k) {
      if (q[k].x == p.x && q[k].y == p.y) {
        if (k > 0) ray(q[k - 1]);
        if (k + 1 < t->count) ray(q[k + 1]);
      } else if (k + 1 < t->count && !(q[k + 1].x == p.x && q[k + 1].y == p.y)) {
        const double ax = q[k].x - p.x, ay = q[k].y - p.y;
        const double bx = q[k + 1].x - p.x, by = q[k + 1].y - p.y;
        const double scale = (std::fabs(ax) + std::fabs(ay)) * (std::fabs(bx) + std::fabs(by));
        if (std::fabs(ax * by - ay * bx) <= 1e-12 * scale && ax * bx + ay * by < 0) {
          ray(q[k]);
          ray(q[k + 1]);
        }
      }
    }
  }
  const short side = (flips & 1) ? static_cast<short>(15 - code) : code;
  // Corner 0 starts the border walk: its mask keeps the state up the u-low side (the
  // vertex's own) apart from the one along the v-low side.
  if (entry == 0 && side != code) return static_cast<short>((code & 2) | (side & 8));
  return side;
}

void Grow(TRIM* t, VECTOR2D q) {
  t->uMin = std::min(t->uMin, q.x);
  t->uMax = std::max(t->uMax, q.x);
  t->vMin = std::min(t->vMin, q.y);
  t->vMax = std::max(t->vMax, q.y);
}

// A temporary grid vertex: the average of n vertices.
void TrimAverage(VERTEX* out, VERTEX* const* in, int n, bool tangents, bool texture) {
  *out = VERTEX{};
  for (int i = 0; i < n; ++i) {
    out->point = out->point + in[i]->point;
    out->u += in[i]->u;
    out->v += in[i]->v;
    if (tangents) {
      out->tanU = out->tanU + in[i]->tanU;
      out->tanV = out->tanV + in[i]->tanV;
    }
    if (texture) {
      out->s += in[i]->s;
      out->t += in[i]->t;
    }
  }
  const double k = 1.0 / n;
  out->point = Scaled(out->point, k);
  out->u *= k;
  out->v *= k;
  out->tanU = Scaled(out->tanU, k);
  out->tanV = Scaled(out->tanV, k);
  out->s = static_cast<float>(out->s * k);
  out->t = static_cast<float>(out->t * k);
}

}  // namespace

void AddCrossingU(SIDE* node, double u, double slope) { AddCrossing<&VERTEX::u>(node, u, slope); }
void AddCrossingV(SIDE* node, double v, double slope) { AddCrossing<&VERTEX::v>(node, v, slope); }
void SetSideCodesU(SIDE* node, short a, short b) { SetCodes(node, a, b, true); }
void SetSideCodesV(SIDE* node, short a, short b) { SetCodes(node, a, b, false); }

double TrimArea(int32_t count, const VECTOR2D* p) {
  if (count <= 3 || !p) return 0;
  double sum = 0;
  for (int32_t i = 2; i <= count - 2; ++i) {
    const double ax = p[i].x - p[0].x, ay = p[i].y - p[0].y;
    const double bx = p[i - 1].x - p[0].x, by = p[i - 1].y - p[0].y;
    sum += ax * by - ay * bx;
  }
  return sum;
}

short PATCHZERO::OnSide(VECTOR2D p) const {
  short code = 0;
  if (p.y < c0.v + kOn) code |= 16;
  else if (p.y > c3.v - kOn) code |= 32;
  if (p.x < c0.u + kOn) code |= 64;
  else if (p.x > c3.u - kOn) code |= 128;
  return code;
}

void PATCHZERO::ClosedTrimSurface(int32_t count, const short* counts, VECTOR2D* points) {
  if (tiny || !root || !counts || !points || count <= 0) return;
  trimmed = 1;
  for (short& c : cornerCodes) c = 0;
  TRIM* list = nullptr;
  VECTOR2D* loop = points;
  for (int32_t i = 0; i < count; loop += std::max<short>(counts[i], 0), ++i) {
    if (counts[i] < 4) continue;
    const int n = counts[i] - 1;
    short prev = OnSide(loop[n - 1]), cur = OnSide(loop[0]), next = 0;
    int start = -1;
    TRIM span{};
    for (int j = 0; j <= n; ++j) {
      const VECTOR2D q = loop[j];
      if (start < 0) {
        start = j;
        span.uMin = span.uMax = q.x;
        span.vMin = span.vMax = q.y;
      } else {
        Grow(&span, q);
      }
      if (j < n) {
        next = OnSide(loop[j + 1]);
        if (cur) {
          const short m = static_cast<short>((prev != cur ? prev : 0) | (next != cur ? next : 0));
          // du/dv > 0 on the segment that leaves the v-low border at q.
          const auto rising = [&] {
            const VECTOR2D& o = (next & 16) ? loop[j == 0 ? n - 1 : j - 1] : loop[j + 1];
            return (o.x - q.x) * (o.y - q.y) > 0;
          };
          const auto once = [&](short bit) { return ((prev & bit) != 0) != ((next & bit) != 0); };
          switch (cur) {
            case 16 | 64:
              cornerCodes[0] |= static_cast<short>(((m & 64) ? 2 : 0) | ((m & 16) ? 8 : 0));
              break;
            case 32 | 64:
              cornerCodes[2] |= static_cast<short>(((m & 64) ? 1 : 0) | ((m & 32) ? 8 : 0));
              break;
            case 16 | 128:
              cornerCodes[1] |= static_cast<short>(((m & 128) ? 2 : 0) | ((m & 16) ? 4 : 0));
              break;
            case 32 | 128:
              cornerCodes[3] |= static_cast<short>(((m & 128) ? 1 : 0) | ((m & 32) ? 4 : 0));
              break;
            case 64:
              if (once(64)) AddCrossingOff<&VERTEX::v>(box[3], q.y, false);
              break;
            case 128:
              if (once(128)) AddCrossingOff<&VERTEX::v>(box[2], q.y, false);
              break;
            case 16:
              if (once(16)) {
                AddCrossingOff<&VERTEX::u>(box[0], q.x, rising());
              } else if (!(prev & 16) && !(next & 16) && std::fabs(q.y - c0.v) <= kOn) {
                // A point that touches the v-low border: its two segments cross the
                // shifted border beside it, one to either side when one leans right and
                // the other left, and a tree vertex at the point then lies between them
                // in the kept region (a diamond touching the border at a split line lost
                // the half beyond it).
                const VECTOR2D& a = loop[j == 0 ? n - 1 : j - 1];
                const VECTOR2D& b = loop[j + 1];
                AddCrossingOff<&VERTEX::u>(box[0], q.x, (a.x - q.x) * (a.y - q.y) > 0);
                AddCrossingOff<&VERTEX::u>(box[0], q.x, (b.x - q.x) * (b.y - q.y) > 0);
              }
              break;
            case 32:
              if (once(32)) AddCrossingOff<&VERTEX::u>(box[1], q.x, false);
              break;
            default:
              break;
          }
        }
      }
      if (prev & cur & 0xF0) {
        start = j;
        span.uMin = span.uMax = q.x;
        span.vMin = span.vMax = q.y;
      } else if (!(cur == 0 && j < n)) {
        if (start != j) {
          TRIM* t = NewTrim();
          if (!t) break;
          *t = span;
          t->count = j - start + 1;
          t->points = &loop[start];
          t->next = list;
          list = t;
        }
        start = j;
        span.uMin = span.uMax = q.x;
        span.vMin = span.vMax = q.y;
      }
      prev = cur;
      cur = next;
    }
  }
  FinishTrim(list);
}

void PATCHZERO::FinishTrim(TRIM* list) {
  if (box[0]) SetSideCodesU(box[0], cornerCodes[0], cornerCodes[1]);
  if (box[1]) SetSideCodesU(box[1], cornerCodes[2], cornerCodes[3]);
  if (box[3]) SetSideCodesV(box[3], cornerCodes[0], cornerCodes[2]);
  if (box[2]) SetSideCodesV(box[2], cornerCodes[1], cornerCodes[3]);
  TrimSurface(root, list, &c0, &c1, &c2, &c3, box[0], box[1], box[3], box[2]);
}

void PATCHZERO::DirectedTrimSurface(int32_t count, const short* counts, VECTOR2D* points,
                                    short invert) {
  if (tiny || !root || !counts || !points || count <= 0) return;
  trimmed = 1;
  short* cc = cornerCodes;
  for (int i = 0; i < 4; ++i) cc[i] = 0;
  // Border contacts nearest each corner: lowest and highest u on the v-low and v-high
  // borders, lowest and highest v on the u-low and u-high borders.
  double lowU0 = 1, highU0 = 0, lowU1 = 1, highU1 = 0;
  double lowV0 = 1, highV0 = 0, lowV1 = 1, highV1 = 0;
  short contacts = 0;
  TRIM *list = nullptr, *outer = nullptr;
  // The closed loop the outer run belongs to (its turn decides the corners when no loop
  // meets the border), or the run itself.
  const VECTOR2D* outerPoints = nullptr;
  int32_t outerCount = 0;
  static thread_local std::bitset<32768> marked;
  auto setBit = [](short& m, short bit, bool on) {
    m = static_cast<short>(on ? m | bit : m & ~bit);
  };
  VECTOR2D* loop = points;
  for (int32_t i = 0; i < count; loop += counts[i], ++i) {
    const int cnt = counts[i];
    if (cnt < 0) break;
    if (cnt < 2) continue;
    for (int j = 0; j < cnt; ++j) {
      bool m = false;
      if (loop[j].x >= 2.0) loop[j].x -= 2.0, m = true;
      if (loop[j].y >= 2.0) loop[j].y -= 2.0, m = true;
      marked[j] = m;
    }
    const int n = cnt - 1;
    // A loop that returns to its first point has a segment into point 0: the one into
    // point n. Its first point is then looked at once, with both of its segments.
    const bool closed = loop[n].x == loop[0].x && loop[n].y == loop[0].y;
    short prev = OnSide(loop[n - 1]), cur = OnSide(loop[0]);
    int start = -1;
    TRIM span{};
    for (int j = 0; j < cnt; ++j) {
      const VECTOR2D q = loop[j];
      const bool inMarked = j == 0 ? !closed || marked[0] || marked[n] : marked[j];
      const bool outMarked = j == n || marked[j + 1];
      const short next = j < n ? OnSide(loop[j + 1]) : 0;
      if (cur && !(closed && j == n)) {
        int real = 0;
        VECTOR2D d{0, 0};
        if (!inMarked && !(prev & cur & 0xF0)) {
          real = 1;
          const VECTOR2D& p = loop[j == 0 ? n - 1 : j - 1];
          d = {q.x - p.x, q.y - p.y};
        }
        if (!outMarked && !(cur & next & 0xF0)) {
          ++real;
          d = {loop[j + 1].x - q.x, loop[j + 1].y - q.y};
        }
        if (real != 2) {
          contacts |= cur;
          const bool one = real == 1;
          // Without a real edge: the bits of the border directions the loop follows.
          auto touch = [&](short prevBorder, short inBit, short nextBorder, short outBit) {
            return static_cast<short>(((prev & prevBorder) && !inMarked ? inBit : 0) |
                                      ((next & nextBorder) && !outMarked ? outBit : 0));
          };
          switch (cur) {
            case 16 | 64:
              lowU0 = lowV0 = 0;
              if (one) cc[0] |= d.y <= 0 ? 8 : 2;
              else cc[0] |= touch(64, 8, 16, 2);
              break;
            case 16 | 128:
              highU0 = 1;
              lowV1 = 0;
              if (one) cc[1] |= d.y <= 0 ? 2 : 4;
              else cc[1] |= touch(16, 2, 128, 4);
              break;
            case 32 | 64:
              lowU1 = 0;
              highV0 = 1;
              if (one) cc[2] |= d.y <= 0 ? 8 : 1;
              else cc[2] |= touch(32, 1, 64, 8);
              break;
            case 32 | 128:
              highU1 = highV1 = 1;
              if (one) cc[3] |= d.y <= 0 ? 1 : 4;
              else cc[3] |= touch(128, 4, 32, 1);
              break;
            case 16:
            case 32:
              if (one) {
                double& low = cur == 16 ? lowU0 : lowU1;
                double& high = cur == 16 ? highU0 : highU1;
                if (q.x < low) {
                  low = q.x;
                  setBit(cc[cur == 16 ? 0 : 2], 8, !(d.y <= 0));
                }
                if (q.x > high) {
                  high = q.x;
                  setBit(cc[cur == 16 ? 1 : 3], 4, d.y < 0);
                }
                AddCrossingOff<&VERTEX::u>(box[cur == 16 ? 0 : 1], q.x, cur == 16 && d.x * d.y > 0);
              }
              break;
            case 64:
            case 128:
              if (one) {
                double& low = cur == 64 ? lowV0 : lowV1;
                double& high = cur == 64 ? highV0 : highV1;
                if (q.y < low) {
                  low = q.y;
                  setBit(cc[cur == 64 ? 0 : 1], 2, d.x < 0);
                }
                if (q.y > high) {
                  high = q.y;
                  setBit(cc[cur == 64 ? 2 : 3], 1, !(d.x <= 0));
                }
                AddCrossingOff<&VERTEX::v>(box[cur == 64 ? 3 : 2], q.y, false);
              }
              break;
            default:
              break;
          }
        }
      }
      const auto openAt = [&] {
        start = j;
        span.uMin = span.uMax = q.x;
        span.vMin = span.vMax = q.y;
      };
      if (start < 0 || (prev & cur & 0xF0)) openAt();
      else Grow(&span, q);
      if ((cur || j == n) && start != j) {
        TRIM* t = NewTrim();
        if (!t) break;
        *t = span;
        t->count = j - start + 1;
        t->points = &loop[start];
        t->next = list;
        list = t;
        if (!outer || t->uMin < outer->uMin || t->vMin < outer->vMin ||
            t->uMax > outer->uMax || t->vMax > outer->vMax) {
          outer = t;
          outerPoints = closed ? loop : t->points;
          outerCount = closed ? cnt : t->count;
        }
        openAt();  // the segment leaving q belongs to the next run
      }
      prev = cur;
      cur = next;
    }
  }
  if (!list) return;
  if (!contacts) {
    if (TrimArea(outerCount, outerPoints) > 0)
      for (int i = 0; i < 4; ++i) cc[i] = 15;
  } else {
    auto fill = [&](int a, int b) {
      if (cc[a] || cc[b]) cc[a] = cc[b] = 15;
    };
    if (contacts & (64 | 128)) {
      if (!(contacts & 16)) fill(0, 1);
      if (!(contacts & 32)) fill(2, 3);
    }
    if (contacts & (16 | 32)) {
      if (!(contacts & 128)) fill(1, 3);
      if (!(contacts & 64)) fill(0, 2);
    }
  }
  if (invert)
    for (int i = 0; i < 4; ++i) cc[i] ^= 15;
  FinishTrim(list);
}

void PATCHZERO::TrimSurface(PATCH* p, TRIM* trims, VERTEX* c0, VERTEX* c1, VERTEX* c2,
                            VERTEX* c3, SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB) {
  if (!p) return;
  const bool inU = p->splitU && s0 && s1;
  const bool inV = !inU && p->splitV && sA && sB;
  if (!inU && !inV) {
    p->trimsLow = trims;
    return;
  }
  // x: the coordinate across the split line; y: the one along it. A point on the line
  // belongs to the lower half (see AddCrossingOff).
  const double h = inU ? s0->u : sA->v;
  double VECTOR2D::*x = inU ? &VECTOR2D::x : &VECTOR2D::y;
  double VECTOR2D::*y = inU ? &VECTOR2D::y : &VECTOR2D::x;
  double TRIM::*xMin = inU ? &TRIM::uMin : &TRIM::vMin;
  double TRIM::*xMax = inU ? &TRIM::uMax : &TRIM::vMax;
  const double yLow = inU ? c0->v : c0->u, yHigh = inU ? c2->v : c1->u;
  // The far end of the split line lies on the root's border there (not shifted).
  const bool highOnBorder = inU ? yHigh == this->c3.v : yHigh == this->c3.u;
  // Registers the crossing of segment a-b with the split line at `at` along it, when it
  // lies between the line's ends. k: dy/dx of the segment.
  auto cross = [&](double at, double k) {
    if (!p->mid) return;
    // A crossing computed within rounding of the line's end lies at the end.
    if (std::fabs(at - yLow) <= kOn) at = yLow;
    else if (std::fabs(at - yHigh) <= kOn) at = yHigh;
    if (inU) {
      // A u-split line's shift is the smaller: ties along it are settled by values alone.
      if (!(at > yLow && (at < yHigh || (at == yHigh && (!highOnBorder || k < 0))))) return;
      AddCrossingOff<&VERTEX::v>(p->mid, at, false);
    } else {
      // Crossing a v-split line, the segment moves by du/dv (k) times the larger shift.
      if (!(at > yLow || (at == yLow && k > 0))) return;
      if (!(at < yHigh || (at == yHigh && (highOnBorder ? k < 0 : k <= 0)))) return;
      AddCrossingOff<&VERTEX::u>(p->mid, at, k > 0);
    }
  };
  TRIM *lower = nullptr, *upper = nullptr;
  bool stopped = false;
  while (trims && !stopped) {
    TRIM* r = trims;
    trims = r->next;
    r->next = nullptr;
    if (r->*xMax <= h) {
      r->next = lower;
      lower = r;
      continue;
    }
    if (r->*xMin > h) {
      r->next = upper;
      upper = r;
      continue;
    }
    TRIM* hi = NewTrim();
    if (!hi) break;
    const TRIM whole = *r;
    auto open = [&](TRIM* t, TRIM*& list) {
      *t = whole;
      t->count = 0;
      t->points = nullptr;
      t->*xMin = t->*xMax = h;
      t->next = list;
      list = t;
    };
    auto take = [&](TRIM* t, VECTOR2D* q) {
      if (!t->points) t->points = q;
      ++t->count;
      t->*xMin = std::min(t->*xMin, (*q).*x);
      t->*xMax = std::max(t->*xMax, (*q).*x);
    };
    // The crossing segment's far point: in the piece, not in its box (held to its half).
    auto extend = [&](TRIM* t, VECTOR2D* q) {
      if (!t->points) t->points = q;
      ++t->count;
    };
    // Ends the current piece of one half and opens the next; a piece of a single point
    // (on the line) is emptied and kept open instead.
    auto close = [&](TRIM*& t, TRIM*& list) {
      if (t->count < 2) {
        t->count = 0;
        t->points = nullptr;
        t->*xMin = t->*xMax = h;
        return;
      }
      t = NewTrim();
      if (!t) stopped = true;
      else open(t, list);
    };
    TRIM* lo = r;
    open(lo, lower);
    open(hi, upper);
    for (int32_t k = 0; k < whole.count && !stopped; ++k) {
      VECTOR2D* q = &whole.points[k];
      VECTOR2D* q0 = k > 0 ? q - 1 : nullptr;
      if ((*q).*x <= h) {
        if (!hi->count) {
          take(lo, q);
          continue;
        }
        // From above onto or below the line: both pieces keep the crossing segment (one
        // that ends on the line still reaches below the shifted line).
        extend(hi, q);
        extend(lo, q0);
        take(lo, q);
        close(hi, upper);
      } else {
        if (!lo->count) {
          take(hi, q);
          continue;
        }
        extend(hi, q0);
        take(hi, q);
        extend(lo, q);
        close(lo, lower);
      }
      const double k2 = ((*q).*y - (*q0).*y) / ((*q).*x - (*q0).*x);
      cross((*q0).*y + (h - (*q0).*x) * k2, k2);
    }
    // Empty or single-point current pieces go back to the pool.
    if (!stopped) {
      if (lower == lo && lo->count < 2) {
        lower = lo->next;
        FreeTrim(lo);
      }
      if (upper == hi && hi->count < 2) {
        upper = hi->next;
        FreeTrim(hi);
      }
    }
  }
  if (inU) {
    if (p->mid) SetSideCodesV(p->mid, s0->code, s1->code);
    if (p->low) TrimSurface(p->low, lower, c0, s0, c2, s1, s0->low, s1->low, sA, p->mid);
    else p->trimsLow = lower;
    if (p->high) TrimSurface(p->high, upper, s0, c1, s1, c3, s0->high, s1->high, p->mid, sB);
    else p->trimsHigh = upper;
  } else {
    if (p->mid) SetSideCodesU(p->mid, sA->code, sB->code);
    if (p->low) TrimSurface(p->low, lower, c0, c1, sA, sB, s0, p->mid, sA->low, sB->low);
    else p->trimsLow = lower;
    if (p->high) TrimSurface(p->high, upper, sA, sB, c2, c3, p->mid, s1, sA->high, sB->high);
    else p->trimsHigh = upper;
  }
}

void PATCHZERO::TrimPatch(const short codes[4], VERTEX* c0, VERTEX* c1, VERTEX* c2,
                          VERTEX* c3, SIDE* s0, SIDE* s1, SIDE* sA, SIDE* sB, TRIM* trims) {
  if (linearU) {
    c0->tanU = c1->point - c0->point;
    c2->tanU = c3->point - c2->point;
    if (IsZero(c0->tanU)) c0->tanU = c2->tanU;
    else if (IsZero(c2->tanU)) c2->tanU = c0->tanU;
    c1->tanU = c0->tanU;
    c3->tanU = c2->tanU;
    if (s0) s0->tanU = c0->tanU;
    if (s1) s1->tanU = c2->tanU;
    const VECTOR mean = Scaled(c0->tanU + c2->tanU, 0.5);
    if (sA) sA->tanU = mean;
    if (sB) sB->tanU = mean;
  }
  if (linearV) {
    c2->tanV = c2->point - c0->point;
    c3->tanV = c3->point - c1->point;
    if (IsZero(c2->tanV)) c2->tanV = c3->tanV;
    else if (IsZero(c3->tanV)) c3->tanV = c2->tanV;
    c0->tanV = c2->tanV;
    c1->tanV = c3->tanV;
    if (sA) sA->tanV = c2->tanV;
    if (sB) sB->tanV = c3->tanV;
    if (s0) s0->tanV = Scaled(c0->tanV + c1->tanV, 0.5);
    if (s1) s1->tanV = Scaled(c2->tanV + c3->tanV, 0.5);
  }
  auto code = [](const SIDE* side) { return static_cast<short>(side ? side->code : 0); };
  short perimeter[8] = {codes[0], code(s0), codes[1], code(sB),
                        codes[3], code(s1), codes[2], code(sA)};
  const VERTEX* at[8] = {c0, s0, c1, sB, c3, s1, c2, sA};
  for (int i = 0; i < 8; ++i)
    if (at[i])
      perimeter[i] = LeafSideCode(perimeter[i], {at[i]->u, at[i]->v}, i, trims,
                                  at[i]->v == this->c3.v);
  const bool tangents = outputNormals != 0, texture = outputTexture != 0;
  VERTEX temp[5];
  auto mid = [&](SIDE* s, VERTEX* a, VERTEX* b, VERTEX* t) -> VERTEX* {
    if (s) return s;
    VERTEX* two[2] = {a, b};
    TrimAverage(t, two, 2, tangents, texture);
    return t;
  };
  VERTEX* four[4] = {c0, c1, c2, c3};
  TrimAverage(&temp[4], four, 4, tangents, texture);
  grid[0] = c0;
  grid[1] = mid(s0, c0, c1, &temp[0]);
  grid[2] = c1;
  grid[3] = mid(sA, c0, c2, &temp[1]);
  grid[4] = &temp[4];
  grid[5] = mid(sB, c1, c3, &temp[2]);
  grid[6] = c2;
  grid[7] = mid(s1, c2, c3, &temp[3]);
  grid[8] = c3;
  PatchConvert(c0->u, c0->v, c3->u, c3->v, perimeter, trims, PatchCallback, this);
  for (VERTEX*& g : grid) g = nullptr;
}

void PatchCallback(short count, VECTOR2D* points, void* user) {
  static_cast<PATCHZERO*>(user)->OutputStrip(count, points);
}

void PATCHZERO::OutputStrip(short count, VECTOR2D* points) {
  if (!grid[0] || !points) return;
  const bool tangents = outputNormals != 0, texture = outputTexture != 0;
  for (short i = 0; i < count; ++i) {
    const double a = points[i].x, b = points[i].y;
    const int col = 2 * a >= 1 ? 1 : 0, row = 2 * b >= 1 ? 1 : 0;
    const double x = 2 * a - col, y = 2 * b - row;
    VERTEX* q[4] = {grid[row * 3 + col], grid[row * 3 + col + 1], grid[(row + 1) * 3 + col],
                    grid[(row + 1) * 3 + col + 1]};
    const double w[4] = {(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y};
    VERTEX out{};
    out.u = (1 - a) * grid[0]->u + a * grid[8]->u;
    out.v = (1 - b) * grid[0]->v + b * grid[8]->v;
    for (int k = 0; k < 4; ++k) {
      out.point = out.point + Scaled(q[k]->point, w[k]);
      if (tangents) {
        out.tanU = out.tanU + Scaled(q[k]->tanU, w[k]);
        out.tanV = out.tanV + Scaled(q[k]->tanV, w[k]);
      }
      if (texture) {
        out.s = static_cast<float>(out.s + q[k]->s * w[k]);
        out.t = static_cast<float>(out.t + q[k]->t * w[k]);
      }
    }
    OutputVertex(&out);
  }
  context->OutputBufferFlush();
}

// The runs over one leaf of the outline view, each segment clipped to the leaf and
// written as a two-point line on the leaf's bilinear sheet.
void PATCHZERO::DrawTrimLines(TRIM* trims, VERTEX* q0, VERTEX* q1, VERTEX* q2, VERTEX* q3) {
  const double du = q3->u - q0->u, dv = q3->v - q0->v;
  if (du == 0 || dv == 0) return;
  const VECTOR left = q2->point - q0->point, right = q3->point - q1->point;
  auto at = [&](double s, double t) {
    const VECTOR a = q0->point + Scaled(left, t), b = q1->point + Scaled(right, t);
    return a + Scaled(b - a, s);
  };
  for (TRIM* r = trims; r; r = r->next) {
    for (int32_t k = 1; k < r->count; ++k) {
      const double s0 = (r->points[k - 1].x - q0->u) / du, t0 = (r->points[k - 1].y - q0->v) / dv;
      const double s1 = (r->points[k].x - q0->u) / du, t1 = (r->points[k].y - q0->v) / dv;
      double inS, outS, inT, outT;
      if (!ClipUnitInterval(s0, s1, &inS, &outS) || !ClipUnitInterval(t0, t1, &inT, &outT))
        continue;
      const double tIn = std::max(inS, inT), tOut = std::min(outS, outT);
      if (!(tOut > tIn)) continue;
      context->OutputPoint(at(s0 + (s1 - s0) * tIn, t0 + (t1 - t0) * tIn));
      context->OutputPoint(at(s0 + (s1 - s0) * tOut, t0 + (t1 - t0) * tOut));
      context->OutputBufferFlush();
    }
  }
}
