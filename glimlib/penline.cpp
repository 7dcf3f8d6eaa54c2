// Coded pen lines: one layer of one pen's row turned into skip items and groups of
// samples (colour once or per sample, grey as one byte, texture coordinates raw or by
// second differences), and the decoder of one column of such a line.
#include <algorithm>

#include "glimlib/glim.h"
#include "qzprintf/qzprintf.h"

namespace {

void put16(std::vector<uint8_t>& out, int value) {
  out.push_back((uint8_t)(value & 0xFF));
  out.push_back((uint8_t)(value >> 8 & 0xFF));
}

// A gap of g columns: single bytes below 128, else pairs of 256 at most.
void code_gap(std::vector<uint8_t>& out, int g) {
  while (g > 0) {
    if (g < 128) {
      out.push_back((uint8_t)(GLIM_SKIP + g));
      return;
    }
    out.push_back(GLIM_SKIP);
    out.push_back((uint8_t)(std::min(g, 256) - 1));
    g -= 256;
  }
}

bool fits_byte(int d) { return d >= -128 && d <= 127; }

// First entries of the groups a run is cut into: runs of entries whose second
// differences fit a byte become groups of their own (texture by second differences),
// no group longer than 256 entries. Scans from the last entry down.
std::vector<bool> group_starts(const std::vector<GLIM_ENTRY>& e) {
  const int n = (int)e.size();
  std::vector<bool> start((size_t)n, false);
  if (n > 0) start[0] = true;
  auto flagged = [&](int i) { return e[(size_t)i].second_diff; };
  int p = n - 1;
  while (p >= 0) {
    // Entries without a fitting second difference.
    int m = std::max(p - (GLIM_MAX_GROUP - 1), 0);
    int q = p;
    while (q >= m && !flagged(q)) --q;
    if (q < p) start[(size_t)(q + 1)] = true;
    p = q;
    if (p < 0) break;
    // Entries with one.
    m = std::max(p - (GLIM_MAX_GROUP - 1), 0);
    int k = p;
    while (k >= m && flagged(k)) --k;
    int s;
    if (k < m) {
      s = m;
    } else if (k - 1 == m) {
      s = k - 1;
    } else if (k == m) {
      s = k;
    } else if ((!flagged(k - 1) && flagged(k - 2)) || e[(size_t)k].same_colour) {
      s = k - 1;
    } else {
      s = k;
    }
    start[(size_t)s] = true;
    p = s - 1;
  }
  return start;
}

void put_colour(std::vector<uint8_t>& out, const GLIMRLE_SAMPLE& s, bool grey) {
  out.push_back(s.r);
  if (grey) return;
  out.push_back(s.g);
  out.push_back(s.b);
}

// Header and body of the group of count entries from first.
void code_group(std::vector<uint8_t>& out, const std::vector<GLIM_ENTRY>& e, int first,
                int count, int kind) {
  const GLIM_ENTRY* g = e.data() + first;
  int mode = GLIM_TEX_NONE;
  if (kind != 0) {
    mode = GLIM_TEX_RAW;
    if (count >= 3 && std::all_of(g + 2, g + count, [](const GLIM_ENTRY& x) { return x.second_diff; }))
      mode = GLIM_TEX_SECOND_DIFF;
  }
  const bool grey = std::all_of(g, g + count, [](const GLIM_ENTRY& x) { return x.grey; });
  const bool one = std::all_of(g + 1, g + count, [](const GLIM_ENTRY& x) { return x.same_colour; });
  uint8_t header = (uint8_t)mode;
  if (one) header |= GLIM_ONE_COLOUR;
  if (grey) header |= GLIM_GREY;
  if (count <= 7) header |= (uint8_t)(count << GLIM_COUNT_SHIFT);
  out.push_back(header);
  if (count > 7) out.push_back((uint8_t)(count - 1));
  if (one) put_colour(out, g[0].s, grey);
  if (mode == GLIM_TEX_SECOND_DIFF) {
    out.push_back((uint8_t)(g[0].s.u >> 8));
    out.push_back((uint8_t)(g[0].s.v >> 8));
    out.push_back((uint8_t)(g[1].s.u >> 8));
    out.push_back((uint8_t)(g[1].s.v >> 8));
  }
  for (int i = 0; i < count; ++i) {
    const GLIMRLE_SAMPLE& s = g[i].s;
    if (!one) put_colour(out, s, grey);
    if (mode == GLIM_TEX_RAW) {
      put16(out, s.u);
      put16(out, s.v);
    } else if (mode == GLIM_TEX_SECOND_DIFF) {
      if (i < 2) {
        out.push_back((uint8_t)(s.u & 0xFF));
        out.push_back((uint8_t)(s.v & 0xFF));
      } else {
        const GLIMRLE_SAMPLE& a = g[i - 2].s;
        const GLIMRLE_SAMPLE& b = g[i - 1].s;
        out.push_back((uint8_t)(int8_t)((s.u - b.u) - (b.u - a.u)));
        out.push_back((uint8_t)(int8_t)((s.v - b.v) - (b.v - a.v)));
      }
    }
  }
}

// Items of one line: each a skip or a group, kept whole so that a line can be cut
// between them.
struct LineBuilder {
  GLIM_LINES lines;
  std::vector<uint8_t> current;
  std::vector<uint8_t> item;
  int position = 0;  // column the current line has reached

  // Adds the item that takes the line from column `from` to `to`; a line that would
  // pass the record's length is closed and the next one starts with a skip to `from`.
  void add(int from, int to) {
    if (current.size() + item.size() + 1 > GLIM_MAX_LINE) {
      close();
      code_gap(current, from);
    }
    current.insert(current.end(), item.begin(), item.end());
    item.clear();
    position = to;
  }
  void close() {
    current.push_back(0);
    lines.push_back(std::move(current));
    current.clear();
  }
};

}  // namespace

void xlate_run(const GLIMRLE_RUN& run, std::vector<GLIM_ENTRY>& entries) {
  const size_t n = run.samples.size();
  entries.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const GLIMRLE_SAMPLE& s = run.samples[i];
    GLIM_ENTRY& e = entries[i];
    e.s = s;
    e.grey = s.r == s.g && s.g == s.b;
    e.same_colour = false;
    e.second_diff = false;
    if (i > 0) {
      const GLIMRLE_SAMPLE& p = run.samples[i - 1];
      e.same_colour = s.r == p.r && s.g == p.g && s.b == p.b;
    }
    if (i > 1) {
      const GLIMRLE_SAMPLE& a = run.samples[i - 2];
      const GLIMRLE_SAMPLE& b = run.samples[i - 1];
      const int ddu = (s.u - b.u) - (b.u - a.u);
      const int ddv = (s.v - b.v) - (b.v - a.v);
      e.second_diff = fits_byte(ddu) && fits_byte(ddv);
    }
  }
}

GLIM_LINES compressed_pen_line0(const GLIMRLE_LAYER& layer, int kind) {
  LineBuilder b;
  std::vector<GLIM_ENTRY> entries;
  int next = 0;  // the column after the previous run
  for (const GLIMRLE_RUN& run : layer) {
    code_gap(b.item, run.first - next);
    b.add(b.position, run.first);
    xlate_run(run, entries);
    const std::vector<bool> start = group_starts(entries);
    const int n = (int)entries.size();
    for (int first = 0; first < n;) {
      int end = first + 1;
      while (end < n && !start[(size_t)end]) ++end;
      code_group(b.item, entries, first, end - first, kind);
      b.add(run.first + first, run.first + end);
      first = end;
    }
    next = run.last + 1;
  }
  b.close();
  return std::move(b.lines);
}

int cpen_at_x(const uint8_t* line, size_t length, int x, int* r, int* g, int* b, int* u,
              int* v) {
  *u = 0;
  *v = 0;
  if (!line || x < 0) return 0;
  size_t at = 0;
  auto next = [&](int* value) {
    if (at >= length) return false;
    *value = line[at++];
    return true;
  };
  long position = 0;
  int head;
  while (next(&head) && head != 0) {
    if (head & GLIM_SKIP) {
      int n = head & 0x7F;
      if (n == 0) {
        if (!next(&n)) return 0;
        ++n;
      }
      position += n;
      if (position > x) return 0;
      continue;
    }
    const int mode = head & GLIM_TEX_MASK;
    if (mode == 0) return 0;  // never written: the line is not one of ours
    const bool one = head & GLIM_ONE_COLOUR, grey = head & GLIM_GREY;
    int count = (head & GLIM_COUNT_MASK) >> GLIM_COUNT_SHIFT;
    if (count == 0) {
      if (!next(&count)) return 0;
      ++count;
    }
    int colour[3] = {0, 0, 0};
    auto read_colour = [&]() {
      if (!next(&colour[0])) return false;
      if (grey) {
        colour[1] = colour[2] = colour[0];
        return true;
      }
      return next(&colour[1]) && next(&colour[2]);
    };
    if (one && !read_colour()) return 0;
    int high[4] = {0, 0, 0, 0};
    if (mode == GLIM_TEX_SECOND_DIFF)
      for (int& h : high)
        if (!next(&h)) return 0;
    const bool covers = x < position + count;
    int su = 0, sv = 0, du = 0, dv = 0;
    for (int i = 0; i < count; ++i) {
      if (!one && !read_colour()) return 0;
      if (mode == GLIM_TEX_RAW) {
        int lo, hi;
        if (!next(&lo) || !next(&hi)) return 0;
        su = lo | hi << 8;
        if (!next(&lo) || !next(&hi)) return 0;
        sv = lo | hi << 8;
      } else if (mode == GLIM_TEX_SECOND_DIFF) {
        int a, c;
        if (!next(&a) || !next(&c)) return 0;
        if (i < 2) {
          const int pu = su, pv = sv;
          su = high[2 * i] << 8 | a;
          sv = high[2 * i + 1] << 8 | c;
          if (i == 1) du = su - pu, dv = sv - pv;
        } else {
          du += (int8_t)a;
          dv += (int8_t)c;
          su += du;
          sv += dv;
        }
      }
      if (covers && position + i == x) {
        *r = colour[0];
        *g = colour[1];
        *b = colour[2];
        if (mode != GLIM_TEX_NONE) {
          *u = su & 0xFFFF;
          *v = sv & 0xFFFF;
        }
        return 1;
      }
    }
    position += count;
  }
  return 0;
}
