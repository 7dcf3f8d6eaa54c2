// Display records and the pixel writers: setup (footprint, top corner, steps, writer
// choice), the first-pixel search, the axis-aligned and general writers for 1-bit, 8-bit
// and three-band sources, memory records and their flush, and constant colour fills.
#include "retoucher/display.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "forms/layer.h"
#include "imgcommon/layer_extra.h"
#include "retoucher/colourmap.h"
#include "retoucher/retoucher.h"

namespace {

// Ids below this are plain record numbers; from here on an id packs a record selector above a
// window number in its low byte.
constexpr int kWindowIds = 0x100;
constexpr int kExtraRecordBase = 40;
// Bounds a step so that its 16.16 form stays below 2^31.
constexpr double kStepLimit = 32767.0;
constexpr double kCornerNudge = 0.001;
// One source pixel in 16.16 fixed point: position 2.5 is 163840, and shifting right by 16 gives
// pixel 2.
constexpr int64_t kFixedOne = 65536;
constexpr int kPollRows = 32;
// The palette slot for each grey dither level from 0 to 3; level 2 is drawn with slot 5.
constexpr uint8_t kGreyDitherSlotsDisplay[4] = {0, 2, 5, 7};

DisplayState& ds() { return rt().display; }

// Any bit set in the middle two bytes of the mode selects 16-bit indices. True colour is excluded
// first because its value is not to be tested by those bits.
bool two_byte_mode(int mode) { return mode != RT_MODE_TRUE_COLOUR && (mode & 0xFFFF00); }

// A source pixel of a request through a map (none: the value itself).
inline uint16_t sample(const DrawRequest& q, const uint16_t* map, int64_t row_offset, int64_t u,
                       int bits) {
  // A request without data is a constant band, and its value stands for each pixel.
  int v = q.value;
  if (q.data) {
    if (bits == 1) {
      // For 1-bit sources the row offset counts pixels, not bytes. The leftmost pixel is the top
      // bit of a 16-bit word: n = 18 falls in word 1, bit 13. The word is read in host order, and
      // memcpy is used because the data may not be aligned.
      const int64_t n = row_offset + u;
      uint16_t word = 0;
      std::memcpy(&word, q.data + (n >> 4) * 2, sizeof(word));
      v = (word >> (15 - (n & 15))) & 1;
    } else {
      v = q.data[row_offset + u];
    }
  }
  // The mask keeps the index inside a 256-entry map.
  return map ? map[v & 0xFF] : uint16_t(v);
}

// Whether a button press asks the drawing to stop (polled every 32 rows).
bool stop_requested(int row) {
  // The row test comes before the event inquiry, so the cost of polling falls on one screen row in
  // 32 and on no row at all when interruption is off.
  if (!ds().interruptible || row % kPollRows != 0) return false;
  uint32_t pending = 0;
  Inq_events(&pending);
  if (!(pending & BUTTON_EVENT)) return false;
  int w = 0, x = 0, y = 0, b = 0, t = 0, time = 0;
  Get_button_data(&w, &x, &y, &b, &t, &time);
  return t != 0;
}

// One span of mapped values on a screen row, turned into device pixels by the writer kind.
struct SpanOut {
  // One array for each band; writers with a single band use m[0]. The byte and word buffers are
  // scratch space that keeps its storage from one row to the next.
  std::vector<uint16_t> m[3];
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> words;
  void size(size_t n) {
    for (auto& v : m) v.resize(n);
  }
};

// These tests pair the straight and turned forms of a writer, so emit_span can choose the pixel
// format without knowing the geometry.
bool is_rgb(Writer w) { return w == Writer::write_rgb_pixels || w == Writer::write_rgb_pixels_turned; }
bool is_bits(Writer w) { return w == Writer::write_bits || w == Writer::write_bits_turned; }
bool is_memory(Writer w) { return w == Writer::write_index_memory || w == Writer::write_index_memory_turned; }
bool is_grey_dither(Writer w) {
  return w == Writer::write_grey_dither || w == Writer::write_grey_dither_turned;
}
bool is_true_grey(Writer w) { return w == Writer::write_true_colour || w == Writer::write_true_colour_turned; }
bool is_index16(Writer w) { return w == Writer::write_index16 || w == Writer::write_index16_turned; }

// The static map is tested first, so it takes effect in true-colour mode as well. Both of the
// first two cases need four bytes a pixel. Otherwise each band is reduced to a dither level and
// the three levels pick a slot in the inverse cube.
void emit_rgb_row(int window, int mode, int row, int c0, int c1, const uint16_t* r,
                  const uint16_t* g, const uint16_t* b, SpanOut& out) {
  const DisplayTables& t = display_tables();
  const size_t n = size_t(c1 - c0 + 1);
  if (t.static_map_on || mode == RT_MODE_TRUE_COLOUR) {
    out.bytes.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
      out.bytes[i * 4] = uint8_t(r[i]), out.bytes[i * 4 + 1] = uint8_t(g[i]);
      out.bytes[i * 4 + 2] = uint8_t(b[i]), out.bytes[i * 4 + 3] = 0;
    }
    if (t.static_map_on) put_rgb_row_static(window, c0, row, c1, out.bytes.data());
    else Put_pixel_block(window, c0, row, c1, row, 0, out.bytes.data());
    return;
  }
  const auto* d = t.dither.data();
  if (two_byte_mode(mode)) {
    out.words.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const auto& lv = d[size_t(dither_position(c0 + int(i), row))];
      // Three levels of three bits make the cube index, red highest: levels 5, 2 and 7 give 5 * 64
      // + 2 * 8 + 7 = 343. The mask holds it within 512 entries.
      out.words[i] = t.inverse_cube[size_t((lv[r[i] & 0xFF] << 6 | lv[g[i] & 0xFF] << 3 | lv[b[i] & 0xFF]) & 511)];
    }
    Put_index_block16(window, 0, c0, row, c1, row, out.words.data());
    return;
  }
  out.bytes.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& lv = d[size_t(dither_position(c0 + int(i), row))];
    out.bytes[i] = uint8_t(t.inverse_cube[size_t((lv[r[i] & 0xFF] << 6 | lv[g[i] & 0xFF] << 3 | lv[b[i] & 0xFF]) & 511)]);
  }
  Put_index_block(window, mode, c0, row, c1, row, out.bytes.data());
}

// Device pixels of columns c0..c1 of a screen row from the span's mapped values.
void emit_span(const DisplayRecord& rec, int window, int row, int c0, int c1, SpanOut& out,
               size_t first) {
  if (c1 < c0) return;
  const size_t n = size_t(c1 - c0 + 1);
  // first is where the span begins in the mapped arrays. write_aligned passes 0, since its arrays
  // start at the first drawn column; write_turned's start at rec.x0, so it passes the run's
  // offset.
  const uint16_t* m = out.m[0].data() + first;
  const DisplayTables& t = display_tables();
  if (is_rgb(rec.writer)) {
    emit_rgb_row(window, rec.colour_mode, row, c0, c1, m, out.m[1].data() + first,
                 out.m[2].data() + first, out);
  } else if (is_memory(rec.writer)) {
    if (!rec.memory) return;
    // Memory rows are x1 + 1 bytes wide and indexed by absolute screen position. With x1 = 99, row
    // 2 and column 10 land at byte 210.
    uint8_t* dst = rec.memory + int64_t(row) * (rec.x1 + 1) + c0;
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t(m[i]);
  } else if (is_bits(rec.writer)) {
    // The output packs its first pixel in the lowest bit of a byte, the reverse of the source
    // words, so the bits are set one at a time. A row with no bit set makes no call.
    const size_t row_bytes = (n + 7) / 8;
    out.bytes.assign(row_bytes, 0);
    bool any = false;
    for (size_t i = 0; i < n; ++i)
      if (m[i] & 1) out.bytes[i >> 3] |= uint8_t(1u << (i & 7)), any = true;
    if (any) Draw_bit_block(window, 0, c0, row, c1, row, out.bytes.data());
  } else if (is_grey_dither(rec.writer)) {
    out.bytes.resize(n);
    for (size_t i = 0; i < n; ++i)
      out.bytes[i] = kGreyDitherSlotsDisplay[t.dither[size_t(dither_position(c0 + int(i), row))][m[i] & 0xFF] & 3];
    Put_index_block(window, rec.colour_mode, c0, row, c1, row, out.bytes.data());
  } else if (is_true_grey(rec.writer)) {
    out.bytes.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t v = uint8_t(m[i]);
      out.bytes[i * 4] = v, out.bytes[i * 4 + 1] = v, out.bytes[i * 4 + 2] = v, out.bytes[i * 4 + 3] = 0;
    }
    Put_pixel_block(window, c0, row, c1, row, 0, out.bytes.data());
  } else if (is_index16(rec.writer)) {
    // The mapped values are already 16-bit slots, so they go out without a copy.
    Put_index_block16(window, 0, c0, row, c1, row, m);
  } else {
    out.bytes.resize(n);
    for (size_t i = 0; i < n; ++i) out.bytes[i] = uint8_t(m[i]);
    Put_index_block(window, rec.colour_mode, c0, row, c1, row, out.bytes.data());
  }
}

// The requests of a record: one, or three for colour (a missing link repeats the last).
int chain(DrawRequest* first, const DrawRequest* out[3]) {
  // A single request fills all three places, so an RGB writer reads the same band three times; two
  // requests a and b are read as a, b, b.
  out[0] = first;
  out[1] = first && first->next ? first->next : first;
  out[2] = out[1] && out[1]->next ? out[1]->next : out[1];
  return first ? 1 : 0;
}

// Where a writer begins: the first screen pixel, its source position U, V in 16.16, and the source
// size W, H in the same unit, so that U < W tests the right edge directly.
struct Start {
  int column = 0, row = 0, last_row = 0;
  int64_t U = 0, V = 0, W = 0, H = 0;
};

// Steps 1 to 4 of both writer families; false when nothing is drawn.
bool first_pixel(const DisplayRecord& rec, const DrawRequest& q, bool turned, Start* s) {
  double u = 0, v = 0;
  if (!locate_first_pixel(rec, q.x, q.y, q.width, q.height, &s->column, &s->row, &u, &v))
    return false;
  // height_extent is reckoned for the largest source the record allows, so this is an upper bound;
  // the writers also stop at the request's own edge.
  s->last_row = int(std::min<double>(s->row + std::trunc(rec.height_extent), rec.y1));
  // Moving the start to the clip edge moves the source position by the same number of column
  // steps. From column -5 to 0 at a step of 0.5, u grows by 2.5. On a turned record a column step
  // changes v too.
  if (s->column < rec.x0 || s->column > rec.x1) {
    const int to = s->column < rec.x0 ? rec.x0 : rec.x1;
    u += (to - s->column) * rec.col_step_x;
    if (turned) v += (to - s->column) * rec.col_step_y;
    s->column = to;
  }
  if (s->row < rec.y0) {
    v += (rec.y0 - s->row) * rec.row_step_y;
    if (turned) u += (rec.y0 - s->row) * rec.row_step_x;
    s->row = rec.y0;
  }
  // Keeps the fixed-point values small and bounds the number of steps the loops below can take.
  const double limit = kStepLimit + double(std::max(q.width, q.height));
  if (std::fabs(u) >= limit || std::fabs(v) >= limit) return false;
  s->U = int64_t(u * kFixedOne), s->V = int64_t(v * kFixedOne);
  s->W = q.width << 16, s->H = q.height << 16;
  // Steps forward to the first pixel inside the source. This ends because display_setup calls a
  // record aligned only when both fixed steps are above zero. Turned records search row by row in
  // write_turned instead.
  if (!turned) {
    while (s->U < 0) s->U += rec.fixed_col_x, ++s->column;
    while (s->V < 0) s->V += rec.fixed_row_y, ++s->row;
  }
  return true;
}

// The true-colour rows of three 8-bit bands (or of one band shown grey, given as all three
// with its map): a source row's RGB pixels are made once, a repeated row copies them, and
// the rows between two polls go to the window as one block.
void write_aligned_true_rgb(const DisplayRecord& rec, int window, const DrawRequest* const q[3],
                            const uint16_t* const maps[3], const Start& s, const std::vector<int64_t>& cols) {
  const int c0 = s.column, c1 = s.column + int(cols.size()) - 1;
  const size_t n = cols.size(), row_bytes = n * 4;
  std::vector<uint8_t>& block = ds().rgb_block;
  // The block lives in the display state and only grows here, so later draws reuse it.
  if (block.size() < row_bytes * kPollRows) block.resize(row_bytes * kPollRows);
  const std::vector<int64_t>& offsets = ds().row_offsets;
  int64_t last_source = -1;
  int64_t V = s.V;
  int first_row = s.row, rows = 0;
  const uint8_t* made = nullptr;  // the last source row's pixels in the block
  // The columns and the maps' low bytes in small tables for the sampling loop.
  std::vector<int32_t> narrow(cols.begin(), cols.end());
  // The maps are cut to bytes once, so the inner loop makes three byte lookups for a pixel.
  uint8_t m8[3][RT_LEVELS];
  for (int b = 0; b < 3; ++b)
    for (int v = 0; v < RT_LEVELS; ++v) m8[b][v] = uint8_t(maps[b] ? maps[b][v] : v);
  // Sends the rows gathered so far and empties the block. With none waiting it does nothing, so it
  // can be called at any point.
  auto put = [&]() {
    if (rows > 0) Put_pixel_block(window, c0, first_row, c1, first_row + rows - 1, 0, block.data());
    rows = 0;
  };
  for (int row = s.row; row <= s.last_row && V < s.H; ++row, V += rec.fixed_row_y) {
    // Finished rows are sent before the poll, so a stop leaves them on the screen. This also makes
    // later blocks start on multiples of 32.
    if (row % kPollRows == 0) {
      put();
      if (stop_requested(row)) return;
    }
    if (rows == 0) first_row = row;
    uint8_t* out = block.data() + size_t(rows) * row_bytes;
    const int64_t src = V >> 16;
    if (src != last_source || !made) {
      // The one offset serves all three bands, so they must share the layout of the first. A row
      // beyond the table falls back on the request's stride.
      const int64_t off = src < int64_t(offsets.size()) ? offsets[size_t(src)] : src * q[0]->stride;
      if (q[0]->data && q[1]->data && q[2]->data && maps[0] && maps[1] && maps[2]) {
        // The usual case: three bands of pixels through three maps, in one pass.
        // On a little-endian host each pixel is put as one word: red, green, blue, then 0.
        const uint8_t *p0 = q[0]->data + off, *p1 = q[1]->data + off, *p2 = q[2]->data + off;
        if constexpr (std::endian::native == std::endian::little) {
          for (size_t i = 0; i < n; ++i) {
            const int32_t c = narrow[i];
            const uint32_t pixel = uint32_t(m8[0][p0[c]]) | uint32_t(m8[1][p1[c]]) << 8 |
                                   uint32_t(m8[2][p2[c]]) << 16;
            std::memcpy(out + i * 4, &pixel, sizeof pixel);
          }
        } else {
          for (size_t i = 0; i < n; ++i) {
            const int32_t c = narrow[i];
            out[i * 4] = m8[0][p0[c]], out[i * 4 + 1] = m8[1][p1[c]], out[i * 4 + 2] = m8[2][p2[c]];
            out[i * 4 + 3] = 0;
          }
        }
      } else {
        // Handles a constant band or a missing map, one band at a time: the output pointer starts
        // at the band's byte and advances by four.
        for (int b = 0; b < 3; ++b) {
          const uint16_t* map = maps[b];
          uint8_t* o = out + b;
          if (!q[b]->data) {
            const int v = q[b]->value;
            const uint8_t c = uint8_t(map ? map[v & 0xFF] : uint16_t(v));
            for (size_t i = 0; i < n; ++i) o[i * 4] = c;
          } else if (map) {
            const uint8_t* p = q[b]->data + off;
            for (size_t i = 0; i < n; ++i) o[i * 4] = uint8_t(map[p[cols[i]]]);
          } else {
            const uint8_t* p = q[b]->data + off;
            for (size_t i = 0; i < n; ++i) o[i * 4] = p[cols[i]];
          }
        }
        for (size_t i = 0; i < n; ++i) out[i * 4 + 3] = 0;
      }
      last_source = src;
    } else if (made != out) {
      // After a poll has sent the block, the last row's pixels are still there, so a repeat is
      // copied from its old place to the first one. When the two places are the same no copy is
      // needed.
      std::memcpy(out, made, row_bytes);
    }
    made = out;
    ++rows;
    if (rows == kPollRows) {
      put();
      // A full block starts over, and the next row is sampled again even if it repeats the same
      // source row.
      made = nullptr;
    }
  }
  put();
}

// On an aligned record the source column depends on the screen column alone, so the columns are
// worked out once and used for all rows.
void write_aligned(const DisplayRecord& rec, int window, DrawRequest* first) {
  const DrawRequest* q[3];
  chain(first, q);
  const int bands = is_rgb(rec.writer) ? 3 : 1;
  Start s;
  if (!first_pixel(rec, *q[0], false, &s)) return;
  // Column table.
  std::vector<int64_t> cols;
  int64_t U = s.U;
  // With a column step of 0.5, U runs 0, 32768, 65536 and the table holds 0, 0, 1: each source
  // pixel is drawn twice. The loop ends at the source's right edge or the clip's.
  for (int c = s.column; U < s.W && c <= rec.x1; ++c, U += rec.fixed_col_x) cols.push_back(U >> 16);
  if (cols.empty()) return;
  // The direct path needs 8-bit bands and real RGB output. With the static map on, colours are
  // dithered by screen position, so a repeated row could not simply be copied.
  if (is_rgb(rec.writer) && rec.pixel_bits != 1 && rec.colour_mode == RT_MODE_TRUE_COLOUR &&
      !display_tables().static_map_on) {
    write_aligned_true_rgb(rec, window, q, rec.maps, s, cols);
    return;
  }
  if (is_true_grey(rec.writer)) {
    // One band in true colour: red, green and blue all take its mapped value.
    const DrawRequest* grey[3] = {q[0], q[0], q[0]};
    const uint16_t* grey_maps[3] = {rec.maps[0], rec.maps[0], rec.maps[0]};
    write_aligned_true_rgb(rec, window, grey, grey_maps, s, cols);
    return;
  }
  const int c0 = s.column, c1 = s.column + int(cols.size()) - 1;
  SpanOut out;
  out.size(cols.size());
  const std::vector<int64_t>& offsets = ds().row_offsets;
  int64_t last_source = -1;
  int64_t V = s.V;
  for (int row = s.row; row <= s.last_row && V < s.H; ++row, V += rec.fixed_row_y) {
    if (stop_requested(row)) return;
    const int64_t src = V >> 16;
    // An enlarged image repeats source rows, so sampling is skipped while the source row stays the
    // same. emit_span still runs for each screen row because dithering depends on the row.
    if (src != last_source) {
      const int64_t off = src < int64_t(offsets.size()) ? offsets[size_t(src)] : src * q[0]->stride;
      for (int b = 0; b < bands; ++b)
        for (size_t i = 0; i < cols.size(); ++i)
          out.m[b][i] = sample(*q[b], rec.maps[b], off, cols[i], rec.pixel_bits);
      last_source = src;
    }
    emit_span(rec, window, row, c0, c1, out, 0);
  }
}

// Here both source coordinates change along a row. The start position moves by the row step, and
// each screen row is then walked left and right from the same start column, for as long as the
// position stays inside the source.
void write_turned(const DisplayRecord& rec, int window, DrawRequest* first) {
  const DrawRequest* q[3];
  chain(first, q);
  const int bands = is_rgb(rec.writer) ? 3 : 1;
  Start s;
  if (!first_pixel(rec, *q[0], true, &s)) return;
  const std::vector<int64_t>& offsets = ds().row_offsets;
  const size_t width = size_t(rec.x1 - rec.x0 + 1);
  SpanOut out;
  out.size(width);
  // Marks which columns of the current row were sampled. They need not begin at the clip edge, and
  // unmarked ones must not be drawn.
  std::vector<uint8_t> have(width);
  int64_t RU = s.U, RV = s.V;
  auto inside = [&](int64_t U, int64_t V) { return U >= 0 && U < s.W && V >= 0 && V < s.H; };
  // Arrays are indexed from the clip's left edge, so column rec.x0 is entry 0.
  auto store = [&](int c, int64_t U, int64_t V) {
    const size_t i = size_t(c - rec.x0);
    const int64_t src = V >> 16;
    const int64_t off = src < int64_t(offsets.size()) ? offsets[size_t(src)] : src * q[0]->stride;
    for (int b = 0; b < bands; ++b) out.m[b][i] = sample(*q[b], rec.maps[b], off, U >> 16, rec.pixel_bits);
    have[i] = 1;
  };
  for (int row = s.row; row <= s.last_row; ++row, RU += rec.fixed_row_x, RV += rec.fixed_row_y) {
    if (stop_requested(row)) return;
    // The covered columns differ from row to row, so marks from the row above must go.
    std::fill(have.begin(), have.end(), 0);
    // Leftwards from the start column.
    int c = s.column;
    int64_t U = RU, V = RV;
    // Tells whether a step to the left can bring an outside position back. With a negative
    // col_step_x, going left raises U, so a U below 0 may still come in. When no coordinate can be
    // helped this way the search ends early.
    auto left_cures = [&](int64_t a, int64_t b) {
      return (rec.col_step_x < 0 && a < 0) || (rec.col_step_x > 0 && a >= s.W) ||
             (rec.col_step_y < 0 && b < 0) || (rec.col_step_y > 0 && b >= s.H);
    };
    while (c > rec.x0 && !inside(U, V) && left_cures(U, V)) --c, U -= rec.fixed_col_x, V -= rec.fixed_col_y;
    while (c >= rec.x0 && inside(U, V)) store(c, U, V), --c, U -= rec.fixed_col_x, V -= rec.fixed_col_y;
    // Rightwards from the next column.
    c = s.column + 1;
    // The start column was already handled by the leftward walk, so this one begins a step further
    // on.
    U = RU + rec.fixed_col_x, V = RV + rec.fixed_col_y;
    // The same test for steps to the right, with the signs of the steps reversed.
    auto right_cures = [&](int64_t a, int64_t b) {
      return (rec.col_step_x > 0 && a < 0) || (rec.col_step_x < 0 && a >= s.W) ||
             (rec.col_step_y > 0 && b < 0) || (rec.col_step_y < 0 && b >= s.H);
    };
    while (c < rec.x1 && !inside(U, V) && right_cures(U, V)) ++c, U += rec.fixed_col_x, V += rec.fixed_col_y;
    while (c <= rec.x1 && inside(U, V)) store(c, U, V), ++c, U += rec.fixed_col_x, V += rec.fixed_col_y;
    // Each run of sampled columns.
    for (size_t i = 0; i < width;) {
      if (!have[i]) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j + 1 < width && have[j + 1]) ++j;
      // Each unbroken run goes out by itself, so the gaps between runs keep what the window shows.
      emit_span(rec, window, row, rec.x0 + int(i), rec.x0 + int(j), out, i);
      i = j + 1;
    }
  }
}

}  // namespace

// Returns null for a negative id, for 40 to 255, and for a selector past the record table. Callers
// test for it.
DisplayRecord* display_record(int id) {
  if (id < 0) return nullptr;
  if (id < kWindowIds) return id < kExtraRecordBase ? &ds().records[size_t(id)] : nullptr;
  // Id 0x305 selects record 43 here, and display_record_window gives window 5 for it.
  const int n = kExtraRecordBase + ((id >> 8) & 0xF);
  return n < RT_DISPLAY_RECORDS ? &ds().records[size_t(n)] : nullptr;
}

int display_record_window(int id) { return id & 0xFF; }

// Solves a*x + b*y = c and d*x + e*y = f by elimination, dividing by the larger of a and d to
// limit rounding error. Returns 0 for a singular system and leaves x and y unset.
int solve_2x2(double a, double b, double c, double d, double e, double f, double* x, double* y) {
  if (std::fabs(a) > std::fabs(d)) {
    const double k = d / a, e2 = e - k * b, f2 = f - k * c;
    if (e2 == 0.0) return 0;
    *y = f2 / e2;
    *x = (c - b * *y) / a;
  } else {
    if (d == 0.0) return 0;
    const double k = a / d, b2 = b - k * e, c2 = c - k * f;
    if (b2 == 0.0) return 0;
    *y = c2 / b2;
    *x = (f - e * *y) / d;
  }
  return 1;
}

int screen_to_source_point(const double m[16], double p[3]) {
  // Screen (X, Y) with X = M0.q / M3.q and Y = M1.q / M3.q for q = (x, y, 0, 1): linear
  // in x, y once multiplied out; z is kept.
  const double X = p[0], Y = p[1];
  // Multiplying X = M0.q / M3.q out and gathering x and y gives (m0 - X*m12)x + (m1 - X*m13)y =
  // X*m15 - m3; the Y row is formed alike. Cramer's rule then solves the pair.
  const double a = m[0] - X * m[12], b = m[1] - X * m[13], c = X * m[15] - m[3];
  const double d = m[4] - Y * m[12], e = m[5] - Y * m[13], f = Y * m[15] - m[7];
  const double det = a * e - b * d;
  // No single source point matches, and p keeps the screen position.
  if (det == 0.0) return 0;
  p[0] = (c * e - b * f) / det;
  p[1] = (a * f - c * d) / det;
  return 1;
}

// Builds the matrix that shifts a source point by (tx, ty), applies the band matrix, scales, and
// adds offset on both axes. With an identity band, scale 2, tx 3 and offset 1, x = 5 goes to 2 *
// (5 + 3) + 1 = 17. The perspective terms are left at zero.
void scaled_display_matrix(const double band[16], double scale, double tx, double ty,
                           double offset, double out[16]) {
  for (int k = 0; k < 16; ++k) out[k] = 0;
  for (int row = 0; row < 2; ++row) {
    out[row * 4 + 0] = scale * band[row * 4 + 0];
    out[row * 4 + 1] = scale * band[row * 4 + 1];
    out[row * 4 + 3] = scale * (band[row * 4 + 0] * tx + band[row * 4 + 1] * ty + band[row * 4 + 3]) + offset;
  }
  out[10] = 1, out[15] = 1;
}

// Prepares a record for display_write: clip, maps, shared row table, footprint, source steps and
// lastly the writer. Each early return comes before the writer is chosen, leaving the record's
// default one.
void display_setup(int id, int x0, int y0, int x1, int y1, int colour_mode, int64_t stride,
                   int64_t rows, int pixel_bits, const uint16_t* red, const uint16_t* green,
                   const uint16_t* blue, const double matrix[16]) {
  DisplayRecord* recp = display_record(id);
  if (!recp) return;
  DisplayRecord& rec = *recp;
  DisplayState& st = ds();
  // The whole record is replaced, so a buffer given earlier through display_set_source has to be
  // given again after setup.
  rec = DisplayRecord();
  rec.x0 = x0, rec.y0 = y0, rec.x1 = x1, rec.y1 = y1;
  rec.colour_mode = colour_mode;
  rec.maps[0] = red, rec.maps[1] = green, rec.maps[2] = blue;
  rec.pixel_bits = pixel_bits;
  std::copy(matrix, matrix + 16, rec.matrix);
  // 1-bit rows are padded to whole 16-bit words: a stride of 100 pixels becomes 112.
  if (pixel_bits == 1) stride = (stride + 15) & ~int64_t(15);
  // The row table is shared by the records and follows the last setup, so it is rebuilt only when
  // the number of rows or the stride differs from what it holds.
  if (rows != st.row_count || stride != st.row_stride) {
    try {
      st.row_offsets.resize(size_t(std::max<int64_t>(rows, 0)));
    } catch (const std::exception&) {
      st.row_offsets.clear();
      // Clearing the count as well stops a later setup from taking the emptied table for a
      // finished one.
      st.row_count = 0;
      return;
    }
    for (int64_t i = 0; i < rows; ++i) st.row_offsets[size_t(i)] = i * stride;
    st.row_count = rows, st.row_stride = stride;
  }
  const double* M = rec.matrix;
  // Maps the source origin and the points one pixel along x and y to the screen. The differences
  // below are the screen vectors of one source pixel on each axis.
  const double ox = M[3] / M[15], oy = M[7] / M[15];
  const double p1x = (M[0] + M[3]) / (M[12] + M[15]), p1y = (M[4] + M[7]) / (M[12] + M[15]);
  const double p2x = (M[1] + M[3]) / (M[13] + M[15]), p2y = (M[5] + M[7]) / (M[13] + M[15]);
  const double ux = p1x - ox, uy = p1y - oy, vx = p2x - ox, vy = p2y - oy;
  double tx = 0, ty = 0;
  int a = 0, b = 0;
  // Finds the topmost corner of the footprint, where drawing starts. a and b say whether it lies
  // at the far x or far y end of the source. With u = (0, -1) and v = (1, 0), the far x end is
  // highest, so a = 1 and b = 0.
  if (uy < ty) tx = ux, ty = uy, a = 1, b = 0;
  if (vy < ty) tx = vx, ty = vy, a = 0, b = 1;
  if (uy + vy < ty) tx = ux + vx, ty = uy + vy, a = 1, b = 1;
  const double xs[4] = {0, ux, vx, ux + vx}, ys[4] = {0, uy, vy, uy + vy};
  const double min_x = *std::min_element(xs, xs + 4), max_x = *std::max_element(xs, xs + 4);
  const double min_y = *std::min_element(ys, ys + 4), max_y = *std::max_element(ys, ys + 4);
  rec.top_a = a, rec.top_b = b;
  // The extents are measured for a square of the larger side, so they cover any request up to that
  // size.
  const double S = double(std::max(st.row_stride, st.row_count));
  rec.scale = std::max(st.row_stride, st.row_count);
  rec.height_extent = (max_y - min_y) * S;
  rec.left_extent = (tx - min_x) * S;
  rec.right_extent = (max_x - tx) * S;
  double cx = 0, cy = 0, rx = 0, ry = 0;
  // Inverts the two vectors: the first solution is the source movement for one screen column, the
  // second for one screen row. At a magnification of 2 without rotation they are (0.5, 0) and (0,
  // 0.5).
  if (!solve_2x2(ux, vx, 1, uy, vy, 0, &cx, &cy) || !solve_2x2(ux, vx, 0, uy, vy, 1, &rx, &ry))
    return;
  for (double s : {cx, cy, rx, ry})
    if (!std::isfinite(s) || std::fabs(s) >= kStepLimit) return;
  rec.col_step_x = cx, rec.col_step_y = cy, rec.row_step_x = rx, rec.row_step_y = ry;
  rec.fixed_col_x = int64_t(cx * kFixedOne), rec.fixed_col_y = int64_t(cy * kFixedOne);
  rec.fixed_row_x = int64_t(rx * kFixedOne), rec.fixed_row_y = int64_t(ry * kFixedOne);
  // The fixed steps are tested, not the doubles, because a step so small that it truncates to 0
  // would never leave the loops in first_pixel that add it until the position is inside.
  const bool aligned = rec.fixed_col_x > 0 && cy == 0 && rx == 0 && rec.fixed_row_y > 0;
  if (aligned) {
    // The top corner is now the top left one, so the footprint lies wholly to the right of it and
    // the left extent is folded into the right.
    rec.matrix[1] = 0, rec.matrix[4] = 0;
    rec.top_a = rec.top_b = 0;
    rec.right_extent += rec.left_extent;
    rec.left_extent = 0;
  }
  const DisplayTables& t = display_tables();
  // The order matters: bit and RGB sources keep their own writers even when grey dither is on, and
  // grey dither goes before the choice by colour mode.
  if (pixel_bits == 1) rec.writer = aligned ? Writer::write_bits : Writer::write_bits_turned;
  else if (pixel_bits == 24) rec.writer = aligned ? Writer::write_rgb_pixels : Writer::write_rgb_pixels_turned;
  else if (t.grey_dither) rec.writer = aligned ? Writer::write_grey_dither : Writer::write_grey_dither_turned;
  else if (colour_mode == RT_MODE_TRUE_COLOUR) rec.writer = aligned ? Writer::write_true_colour : Writer::write_true_colour_turned;
  else if (colour_mode & 0xFFFF00) rec.writer = aligned ? Writer::write_index16 : Writer::write_index16_turned;
  else rec.writer = aligned ? Writer::write_index : Writer::write_index_turned;
}

int locate_first_pixel(const DisplayRecord& rec, double x, double y, int64_t width,
                       int64_t height, int* column, int* row, double* u, double* v) {
  const double* M = rec.matrix;
  // The request's top corner: top_a and top_b from setup pick its far or near edge on each axis.
  const double px = x + (rec.top_a ? double(width) : 0.0), py = y + (rec.top_b ? double(height) : 0.0);
  const double w = M[12] * px + M[13] * py + M[15];
  if (w == 0.0) return 0;
  // The nudge settles corners that fall exactly on a pixel. At scale 1 a corner at (10, 10)
  // becomes 10.001: the row is rounded up to 11 with v = 0.999, and column 10 has u = -0.001,
  // which first_pixel steps on to column 11. Source pixel 0 thus starts at 11 on both axes.
  const double sx = (M[0] * px + M[1] * py + M[3]) / w + kCornerNudge;
  const double sy = (M[4] * px + M[5] * py + M[7]) / w + kCornerNudge;
  // Rejects a request whose largest possible footprint misses the clip rectangle. One that passes
  // may still draw nothing.
  if (rec.y1 < sy || rec.y0 > sy + rec.height_extent || rec.x1 < sx - rec.left_extent ||
      rec.x0 > sx + rec.right_extent)
    return 0;
  *column = int(std::floor(sx));
  *row = int(std::ceil(sy));
  *u = (rec.top_a ? double(width) : 0.0) + rec.col_step_x * (*column - sx) + rec.row_step_x * (*row - sy);
  *v = (rec.top_b ? double(height) : 0.0) + rec.col_step_y * (*column - sx) + rec.row_step_y * (*row - sy);
  return 1;
}

// Turns a record with 8-bit index output into one that writes to a buffer. It must follow
// display_setup, which chooses the writer replaced here. The record keeps the pointer, so the
// buffer has to outlive the drawing.
void display_set_source(int id, uint8_t* buffer) {
  DisplayRecord* rec = display_record(id);
  if (!rec) return;
  // Once a buffer is attached, a later call just swaps the pointer.
  if (!rec->memory) {
    switch (rec->writer) {
      case Writer::write_index:
      case Writer::write_grey_dither: rec->writer = Writer::write_index_memory; break;
      case Writer::write_index_turned:
      case Writer::write_grey_dither_turned: rec->writer = Writer::write_index_memory_turned; break;
      case Writer::write_index_memory:
      case Writer::write_index_memory_turned: break;
      // The other pixel formats have no memory form, so display_write draws nothing for them.
      default: rec->writer = Writer::write_empty; break;
    }
  }
  rec->memory = buffer;
}

namespace {

constexpr uint16_t kTaggedLineMark = 0x5900;
constexpr int kBitmapWordBits = 16;

// The i-th 16-bit word of run-length data, when the data holds it.
bool run_word(const uint8_t* data, int64_t bytes, int64_t i, uint16_t* word) {
  // Both bytes of the word must lie inside the data: word 3 needs bytes 6 and 7. Words are put
  // together low byte first on any host.
  if (i < 0 || 2 * i + 1 >= bytes) return false;
  *word = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
  return true;
}

// Sets bits from the top of each word down, the order in which sample reads them. Bits are never
// cleared, so the row must start as zeros.
void set_bit_run(uint16_t* row, int64_t from, int64_t count) {
  for (int64_t x = from; x < from + count; ++x)
    row[x / kBitmapWordBits] |= uint16_t(0x8000u >> (x % kBitmapWordBits));
}

// One row's alternating off and on runs from word `i` on, starting at pixel `x`; the next
// word, or -1 on bad data. `end` bounds the words the row may take; a row that may end
// early (a tagged line's record) leaves the rest off.
int64_t unpack_row_runs(const uint8_t* data, int64_t bytes, int64_t i, int64_t end, int64_t x, int64_t width,
                        uint16_t* row, bool may_end_early = false) {
  // A row opens with an off run, so one that starts with set pixels has a first run of 0. At width
  // 10 the runs 3, 4, 3 set pixels 3 to 6.
  bool on = false;
  while (x < width) {
    uint16_t run = 0;
    if (i >= end && may_end_early) return i;
    if (i >= end || !run_word(data, bytes, i, &run)) return -1;
    ++i;
    // A run past the row's width means bad data and is refused before any of its bits are set.
    if (x + run > width) return -1;
    if (on) set_bit_run(row, x, run);
    x += run;
    on = !on;
  }
  return i;
}

// The request as a plain bitmap in the unpack buffer (rows of the record's stride).
bool unpack_request(const DrawRequest& q, DrawRequest* bitmap) {
  // Rows of the record's stride (a multiple of 16 for 1-bit records), as its row table
  // reads a bitmap.
  const int64_t stride = ds().row_stride;
  // The stride must hold the width and be a whole number of words, since the decoder finds rows by
  // word offset.
  if (!q.data || q.bytes <= 0 || q.width <= 0 || q.height <= 0 || stride < q.width || stride % kBitmapWordBits)
    return false;
  std::vector<uint16_t>& buffer = ds().unpacked;
  const size_t words = size_t(stride / kBitmapWordBits) * size_t(q.height);
  try {
    buffer.assign(words, 0);
  } catch (const std::exception&) {
    return false;
  }
  // The result is not tested: on bad data the rows decoded so far are drawn and the rest of the
  // bitmap stays off.
  if (q.options & RT_REQ_TAGGED) unpack_tagged_bit_runs(q.data, q.bytes, q.y, q.width, q.height, stride, buffer.data());
  else unpack_bit_runs(q.data, q.bytes, q.width, q.height, stride, buffer.data());
  // The bitmap's words in the byte order the bit writers read (the host's).
  *bitmap = q;
  // The bitmap points into the shared unpack buffer, so it holds good only until the next request
  // is unpacked.
  bitmap->data = reinterpret_cast<const uint8_t*>(buffer.data());
  bitmap->options = uint8_t(q.options & ~(RT_REQ_RUNS | RT_REQ_TAGGED));
  bitmap->bytes = int64_t(words) * 2;
  return true;
}

// Run-length requests on an axis-aligned record: decoded, then drawn as write_bits draws.
void write_bit_runs(const DisplayRecord& rec, int window, DrawRequest* request) {
  DrawRequest bitmap;
  if (unpack_request(*request, &bitmap)) write_aligned(rec, window, &bitmap);
}

// Run-length requests on a quarter-turned record: decoded and drawn by the general path,
// whose pixels a transposed pass would give as well.
void write_bit_runs_quarter_turn(const DisplayRecord& rec, int window, DrawRequest* request) {
  DrawRequest bitmap;
  if (unpack_request(*request, &bitmap)) write_turned(rec, window, &bitmap);
}

}  // namespace

// Rows follow one another with no marker between them, so a bad run loses the place and ends the
// decoding. The caller passes a zeroed buffer.
bool unpack_bit_runs(const uint8_t* data, int64_t bytes, int64_t width, int64_t height, int64_t stride,
                     uint16_t* out) {
  if (!data || !out || width <= 0 || height <= 0 || stride < width) return false;
  int64_t i = 0;
  const int64_t all = bytes / 2;
  for (int64_t y = 0; y < height; ++y) {
    i = unpack_row_runs(data, bytes, i, all, 0, width, out + y * (stride / kBitmapWordBits));
    if (i < 0) return false;
  }
  return true;
}

// Each record is a mark, a count, a line number, a first pixel and then the runs. Lines without a
// record stay off, and line numbers are counted from y0.
bool unpack_tagged_bit_runs(const uint8_t* data, int64_t bytes, int64_t y0, int64_t width, int64_t height,
                            int64_t stride, uint16_t* out) {
  if (!data || !out || width <= 0 || height <= 0 || stride < width) return false;
  int64_t i = 0;
  for (;;) {
    uint16_t mark = 0, count = 0, line = 0, first = 0;
    if (!run_word(data, bytes, i, &mark) || mark != kTaggedLineMark) return true;
    if (!run_word(data, bytes, i + 1, &count) || count == 0) return true;
    // The count covers the words after itself: with a count of 4 there are a line, a first pixel
    // and two runs, and the next record begins at i + 6.
    const int64_t end = i + 2 + count;
    if (2 * end > bytes) return false;  // a record past the data
    if (count < 2 || !run_word(data, bytes, i + 2, &line) || !run_word(data, bytes, i + 3, &first)) return false;
    const int64_t row = int64_t(line) - y0;
    // Stops at the first line below the request, which relies on records coming in rising line
    // order. Lines above it are skipped.
    if (row >= height) return true;
    if (row >= 0) {
      if (first > width) return false;
      if (unpack_row_runs(data, bytes, i + 4, end, first, width, out + row * (stride / kBitmapWordBits), true) < 0)
        return false;
    }
    // Moves on by the count and not by the runs read, so a row that ended early does not shift the
    // next record.
    i = end;
  }
}

// Draws a request through the writer that display_setup or display_set_source chose. Run-length
// bit data is unpacked first and then takes the same straight or turned path.
void display_write(int id, DrawRequest* request) {
  DisplayRecord* rec = display_record(id);
  if (!rec || !request || rec->writer == Writer::write_empty) return;
  // Bit writers draw set pixels alone, so a constant 0 has nothing to draw.
  if (rec->pixel_bits == 1 && !request->data && request->value == 0) return;
  const int window = display_record_window(id);
  if (rec->pixel_bits == 1 && (request->options & RT_REQ_RUNS) && request->data) {
    if (rec->writer == Writer::write_bits) write_bit_runs(*rec, window, request);
    else write_bit_runs_quarter_turn(*rec, window, request);
    return;
  }
  switch (rec->writer) {
    case Writer::write_bits: case Writer::write_grey_dither: case Writer::write_true_colour: case Writer::write_index16:
    case Writer::write_index: case Writer::write_rgb_pixels: case Writer::write_index_memory:
      write_aligned(*rec, window, request);
      break;
    default:
      write_turned(*rec, window, request);
      break;
  }
}

// Sends the record's whole clip rectangle to the window in one block, with no scaling, from the
// attached buffer or from the request's data.
void display_flush(int id, DrawRequest* request) {
  DisplayRecord* recp = display_record(id);
  if (!recp || !request) return;
  const DisplayRecord& rec = *recp;
  const int window = display_record_window(id);
  const int w = rec.x1 - rec.x0 + 1, h = rec.y1 - rec.y0 + 1;
  if (w <= 0 || h <= 0) return;
  const size_t n = size_t(w) * size_t(h);
  DisplayState& st = ds();
  try {
    // Four bytes a pixel is the widest format used below, so one buffer serves them all.
    if (st.flush_buffer.size() < 4 * n) st.flush_buffer.resize(4 * n);
  } catch (const std::exception&) {
    return;
  }
  const DisplayTables& t = display_tables();
  uint8_t* out = st.flush_buffer.data();
  const DrawRequest* q[3];
  chain(request, q);
  auto map_of = [&](int b, uint8_t v) { return rec.maps[b] ? rec.maps[b][v] : uint16_t(v); };
  if (rec.writer == Writer::write_rgb_pixels) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const size_t k = size_t(j) * size_t(w) + size_t(i);
        const size_t src = size_t(j) * size_t(rec.x1 + 1) + size_t(i);
        for (int b = 0; b < 3; ++b) out[k * 4 + size_t(b)] = q[b]->data ? uint8_t(map_of(b, q[b]->data[src])) : uint8_t(q[b]->value);
        out[k * 4 + 3] = 0;
      }
    if (t.static_map_on) {
      put_rgb_block_static(window, rec.x0, rec.y0, rec.x1, rec.y1, out);
    } else if (rec.colour_mode == RT_MODE_TRUE_COLOUR) {
      Put_pixel_block(window, rec.x0, rec.y0, rec.x1, rec.y1, 0, out);
    } else {
      // Slots are made for the whole block before out is reused for the index bytes, because
      // dithering still needs its RGB values.
      std::vector<uint16_t> slots(n);
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          const size_t k = size_t(j) * size_t(w) + size_t(i);
          slots[k] = uint16_t(dither_pixel(rec.x0 + i, rec.y0 + j, out[k * 4], out[k * 4 + 1], out[k * 4 + 2]));
        }
      if (two_byte_mode(rec.colour_mode)) {
        Put_index_block16(window, 0, rec.x0, rec.y0, rec.x1, rec.y1, slots.data());
      } else {
        for (size_t k = 0; k < n; ++k) out[k] = uint8_t(slots[k]);
        Put_index_block(window, rec.colour_mode, rec.x0, rec.y0, rec.x1, rec.y1, out);
      }
    }
    return;
  }
  const uint8_t* buffer = rec.memory ? rec.memory : q[0]->data;
  if (!buffer) return;
  std::vector<uint16_t> words;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const size_t k = size_t(j) * size_t(w) + size_t(i);
      const uint16_t m = map_of(0, buffer[size_t(j) * size_t(rec.x1 + 1) + size_t(i)]);
      // Grey dither is tested before the colour mode, and the choice of output call below follows
      // the same order.
      if (t.grey_dither) out[k] = uint8_t(dither_grey_pixel(rec.x0 + i, rec.y0 + j, m & 0xFF));
      else if (rec.colour_mode == RT_MODE_TRUE_COLOUR) out[k * 4] = out[k * 4 + 1] = out[k * 4 + 2] = uint8_t(m), out[k * 4 + 3] = 0;
      else if (two_byte_mode(rec.colour_mode)) words.push_back(m);
      else out[k] = uint8_t(m);
    }
  // words was filled only in the two-byte case, so its being non-empty selects the 16-bit call.
  if (!words.empty()) Put_index_block16(window, 0, rec.x0, rec.y0, rec.x1, rec.y1, words.data());
  else if (rec.colour_mode == RT_MODE_TRUE_COLOUR && !t.grey_dither) Put_pixel_block(window, rec.x0, rec.y0, rec.x1, rec.y1, 0, out);
  else Put_index_block(window, rec.colour_mode, rec.x0, rec.y0, rec.x1, rec.y1, out);
}

// A negative blue marks a grey fill whose level is in red. True colour uses one filled rectangle;
// the other modes are dithered and sent row by row.
void fill_rect_rgb(int window, int x0, int y0, int x1, int y1, int red, int green, int blue,
                   int colour_mode) {
  if (x1 < x0 || y1 < y0) return;
  if (colour_mode == RT_MODE_TRUE_COLOUR) {
    if (blue < 0) green = blue = red;
    // Red sits in the lowest byte: (1, 2, 3) becomes 0x030201.
    Set_fg_color(window, 0, uint32_t(blue & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(red & 0xFF));
    Fill_rect(window, x0, y0, x1, y1);
    return;
  }
  const DisplayTables& t = display_tables();
  const int w = x1 - x0 + 1;
  // One row of the 4x4 pattern anchored at the screen grid, repeated across the width.
  for (int y = y0; y <= y1; ++y) {
    std::vector<uint16_t> row(static_cast<size_t>(w));
    for (int i = 0; i < w; ++i) {
      const int x = x0 + i;
      row[size_t(i)] = uint16_t(blue < 0 ? dither_grey_pixel(x, y, red)
                                : t.static_map_on ? dither_pixel_inverse_map(x, y, red, green, blue)
                                                  : dither_pixel(x, y, red, green, blue));
    }
    if (two_byte_mode(colour_mode)) {
      Put_index_block16(window, 0, x0, y, x1, y, row.data());
    } else {
      std::vector<uint8_t> bytes(row.begin(), row.end());
      Put_index_block(window, colour_mode, x0, y, x1, y, bytes.data());
    }
  }
}

void put_rgb_row_static(int window, int x0, int y, int x1, const uint8_t* rgb) {
  put_rgb_block_static(window, x0, y, x1, y, rgb);
}

void put_rgb_block_static(int window, int x0, int y0, int x1, int y1, const uint8_t* rgb) {
  // Without a static map there are no slots to look up, so nothing is drawn.
  if (display_tables().static_map.empty() || x1 < x0 || y1 < y0) return;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<uint8_t> slots(size_t(w) * size_t(h));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const size_t k = size_t(j) * size_t(w) + size_t(i);
      // Dithering goes by screen position and not by place in the block, so blocks drawn side by
      // side join without a seam. The source has four bytes a pixel, and the fourth is not read.
      slots[k] = uint8_t(dither_pixel_inverse_map(x0 + i, y0 + j, rgb[k * 4], rgb[k * 4 + 1], rgb[k * 4 + 2]));
    }
  Put_index_block(window, RT_MODE_INDEX8, x0, y0, x1, y1, slots.data());
}

// The flag is read by stop_requested at its polls, so a change during a drawing takes effect at
// the next one.
void set_draw_interruptible(int flag) { ds().interruptible = flag != 0; }
int draw_interruptible() { return ds().interruptible ? 1 : 0; }
