// Strip decomposition of planar polygons with holes: a plane sweep over the polygon
// projected onto its two dominant axes cuts it into ladder-shaped triangle strips between
// pairs of chains that are monotone along the sweep axis. Strips reach the receiver in
// pieces of at most 298 points.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "scout/zb/zb_int.h"

namespace {

constexpr int kLocalVertices = 300;
constexpr int kMaxStripPoints = 299;

struct Edge {
  int next = -1;    // next edge of its chain
  int sv = 0, ev = 0;  // start and end vertex (start has the smaller s)
  float start[3] = {};  // current start point (a cut point after a cut)
  float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
};

struct Chain {
  int head = -1, tail = -1;
  bool live = true;
};

struct Sweep {
  const float* points;
  std::vector<float> s, t;  // projected coordinates per vertex
  std::vector<Edge> edges;
  std::vector<Chain> chains;
  std::vector<int> list;  // chain list (indices into chains), head edges current
  ZBcontext* ctx;
  const float* normal;
  zb_strip_receiver receiver;
  std::vector<float> strip;
};

void set_start_vertex(Sweep& w, Edge& e) { memcpy(e.start, w.points + 3 * e.sv, sizeof(e.start)); }

const float* end_point(const Sweep& w, const Edge& e) { return w.points + 3 * e.ev; }

// Moves the edge's start along it to s = a.
void cut(const Sweep& w, Edge& e, float a, float out[3]) {
  const float span = e.s1 - e.s0;
  const float f = span != 0.0f ? (a - e.s0) / span : 0.0f;
  const float* end = end_point(w, e);
  for (int k = 0; k < 3; ++k) out[k] = e.start[k] + f * (end[k] - e.start[k]);
  e.t0 = e.t0 + f * (e.t1 - e.t0);
  e.s0 = a;
  memcpy(e.start, out, sizeof(e.start));
}

void flush_strip(Sweep& w) {
  const int n = int(w.strip.size() / 3);
  if (n > 2) w.receiver(w.ctx, n, w.strip.data(), w.normal);
}

void emit2(Sweep& w, const float* p, const float* q) {
  if (w.strip.size() / 3 + 2 > size_t(kMaxStripPoints)) {
    flush_strip(w);
    std::vector<float> tail(w.strip.end() - 6, w.strip.end());
    w.strip = tail;
  }
  w.strip.insert(w.strip.end(), p, p + 3);
  w.strip.insert(w.strip.end(), q, q + 3);
}

float chain_s(const Sweep& w, int c) { return w.edges[w.chains[c].head].s0; }

// The least s at which a chain of the list starts, beyond `from`; false when none.
bool next_event(const Sweep& w, float from, float* a) {
  bool found = false;
  for (int c : w.list) {
    const float s = chain_s(w, c);
    if (s > from && (!found || s < *a)) {
      *a = s;
      found = true;
    }
  }
  return found;
}

void put_back(Sweep& w, int c) {
  if (w.chains[c].head >= 0) w.list.push_back(c);
}

void ladder(Sweep& w, int A, int B) {
  w.strip.clear();
  Chain& ca = w.chains[A];
  Chain& cb = w.chains[B];
  emit2(w, w.edges[cb.head].start, w.edges[ca.head].start);
  while (ca.head >= 0 && cb.head >= 0) {
    Edge& ea = w.edges[ca.head];
    Edge& eb = w.edges[cb.head];
    float a = 0.0f;
    if (next_event(w, std::max(ea.s0, eb.s0), &a) && ea.s1 > a && eb.s1 > a) {
      float pa[3], pb[3];
      cut(w, eb, a, pb);
      cut(w, ea, a, pa);
      emit2(w, pb, pa);
      break;
    }
    const float W = eb.s1, X = ea.s1;
    if (W < X) {
      float pa[3];
      cut(w, ea, W, pa);
      emit2(w, end_point(w, eb), pa);
      cb.head = eb.next;
    } else if (W > X) {
      float pb[3];
      cut(w, eb, X, pb);
      emit2(w, pb, end_point(w, ea));
      ca.head = ea.next;
    } else {
      emit2(w, end_point(w, eb), end_point(w, ea));
      cb.head = eb.next;
      ca.head = ea.next;
    }
  }
  flush_strip(w);
  put_back(w, A);
  put_back(w, B);
}

void build_chains(Sweep& w, int loops, const int* counts) {
  int first_vertex = 0;
  for (int l = 0; l < loops; ++l) {
    const int n = counts[l];
    const int base = int(w.edges.size());
    for (int i = 0; i < n; ++i) {
      Edge e;
      e.sv = first_vertex + i;
      e.ev = first_vertex + (i + 1) % n;
      if (w.s[e.sv] > w.s[e.ev]) std::swap(e.sv, e.ev);
      e.s0 = w.s[e.sv];
      e.t0 = w.t[e.sv];
      e.s1 = w.s[e.ev];
      e.t1 = w.t[e.ev];
      set_start_vertex(w, e);
      w.edges.push_back(e);
    }
    int least = base;
    for (int i = base; i < base + n; ++i)
      if (w.edges[i].s0 < w.edges[least].s0) least = i;
    int prev = -1;
    for (int k = 0; k < n; ++k) {
      const int id = base + (least - base + k) % n;
      Edge& e = w.edges[id];
      if (e.s0 == e.s1) continue;
      if (prev >= 0 && w.edges[prev].ev == e.sv && w.edges[prev].next < 0) {
        w.edges[prev].next = id;
        for (Chain& c : w.chains)
          if (c.live && c.tail == prev) c.tail = id;
      } else {
        bool placed = false;
        for (Chain& c : w.chains) {
          if (c.live && w.edges[c.head].sv == e.ev) {
            e.next = c.head;
            c.head = id;
            placed = true;
            break;
          }
        }
        if (!placed) w.chains.push_back({id, id, true});
      }
      prev = id;
    }
    first_vertex += n;
  }
  // Join chains that continue one another.
  for (bool joined = true; joined;) {
    joined = false;
    for (Chain& a : w.chains) {
      if (!a.live) continue;
      for (Chain& b : w.chains) {
        if (&a == &b || !b.live) continue;
        if (w.edges[a.tail].ev == w.edges[b.head].sv && w.edges[a.tail].next < 0) {
          w.edges[a.tail].next = b.head;
          a.tail = b.tail;
          b.live = false;
          joined = true;
        }
      }
    }
  }
  for (int c = 0; c < int(w.chains.size()); ++c)
    if (w.chains[c].live) w.list.push_back(c);
}

void sweep(Sweep& w) {
  if (w.list.size() <= 1) return;
  std::vector<int> pending;
  // Every pass of the loop consumes at least one edge or one chain start; the cap only
  // guards against outlines the sweep cannot pair.
  size_t guard = 8 * w.edges.size() + 64;
  while (!w.list.empty() && guard-- > 0) {
    if (w.list.size() == 1 && pending.empty()) break;
    float least = chain_s(w, w.list[0]);
    for (int c : w.list) least = std::min(least, chain_s(w, c));
    std::vector<int> rest;
    for (int c : w.list) (chain_s(w, c) == least ? pending : rest).push_back(c);
    w.list = rest;
    if (pending.size() < 2) continue;
    std::stable_sort(pending.begin(), pending.end(), [&](int x, int y) {
      const Edge& a = w.edges[w.chains[x].head];
      const Edge& b = w.edges[w.chains[y].head];
      if (a.t0 != b.t0) return a.t0 < b.t0;
      return a.t1 < b.t1;
    });
    std::vector<int> pairs = pending;
    pending.clear();
    if (pairs.size() % 2) {
      w.list.push_back(pairs.back());
      pairs.pop_back();
    }
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) ladder(w, pairs[i], pairs[i + 1]);
  }
}

}  // namespace

void zb_polygon_strips(ZBcontext* ctx, int loops, const int* counts, const float* points,
                       const float normal[3], zb_strip_receiver receiver) {
  if (loops <= 0 || !counts || !points || !normal) return;
  // The loops used: all of them, or those that fit the local area when memory is short.
  int used = 0, total = 0;
  for (; used < loops; ++used) {
    if (counts[used] < 0) return;
    total += counts[used];
  }
  try {
    Sweep w;
    w.points = points;
    w.ctx = ctx;
    w.normal = normal;
    w.receiver = receiver;
    try {
      w.s.resize(size_t(total));
      w.t.resize(size_t(total));
      w.edges.reserve(size_t(total));
    } catch (const std::bad_alloc&) {
      used = 0;
      total = 0;
      while (used < loops && total + counts[used] < kLocalVertices) total += counts[used++];
      if (used == 0) return;
      w.s.resize(size_t(total));
      w.t.resize(size_t(total));
    }
    const float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    int si, ti;
    if (ax >= ay && ax >= az) {
      si = 1;
      ti = 2;
    } else if (ay >= ax && ay >= az) {
      si = 2;
      ti = 0;
    } else {
      si = 0;
      ti = 1;
    }
    for (int i = 0; i < total; ++i) {
      w.s[i] = points[3 * i + si];
      w.t[i] = points[3 * i + ti];
      if (!std::isfinite(w.s[i]) || !std::isfinite(w.t[i])) return;
    }
    build_chains(w, used, counts);
    sweep(w);
  } catch (const std::bad_alloc&) {
  }
}
