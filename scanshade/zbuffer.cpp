// The z-buffer band renderer: image buffer sizing, the frame and band loop, depth tests
// and fragment lists, resolving cells into output rows, the user's region and progress.
// Rendering threads meet here through one lock per band row and one fragment lock; the
// scan converter, tiler and workers that deliver the samples live elsewhere.
#include "scanshade/zbuffer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "commline/commline.h"
#include "outfilt/outfilt.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "qzprintf/qzprintf.h"
#include "rqx/rqx.h"
#include "scanshade/dialog.h"
#include "scanshade/fifo.h"
#include "scanshade/frames.h"
#include "scanshade/illum.h"
#include "scanshade/scan.h"
#include "strmrg/strmrg.h"
#include "util/qzvals.h"
#include "util/util.h"
#include "util/vec3.h"

IMAGE* active_view = nullptr;
std::mutex zbuf_fragment_lock;
thread_local ZBT zbt;
thread_local BAND_SHARE band_share;
const uint8_t zero_trgb[4] = {0, 0, 0, 0};
bool zbuf_shade_spans = true;

void ZBUF_LOCKS_FREE::operator()(std::mutex* locks) const {
  for (size_t i = 0; i < count; ++i) locks[i].~mutex();
  std::free(locks);
}

namespace {

constexpr int64_t MiB = 1 << 20;
constexpr int64_t BUFFER_CAP = 32 * MiB;
constexpr double BYTES_PER_SAMPLE = 9.777777778;  // 8-byte cells x 1.1 / 0.9

// The image record, made in check_malloc'd storage like its buffers.
struct ImageRecordFree {
  void operator()(IMAGE* im) const {
    im->~IMAGE();
    std::free(im);
  }
};
std::unique_ptr<IMAGE, ImageRecordFree> image_record;

// Progress state of update_gui; killed stays set once the dialog said the job was killed.
int64_t gui_start = 0;
int gui_total = 0;
int64_t gui_last_second = -1;
bool killed = false;

inline bool nearer(float a, float b) { return QZ_perspect ? a > b : a < b; }

// Normalises n; false when it has no (finite) length.
bool normalise(float n[3]) {
  const float len = vec3::normalize(n);
  return len > 0.0f && std::isfinite(len);
}

// A band corner taken to eye-world space at depth 1.
void corner(float x, float y, float out[3]) {
  out[0] = x;
  out[1] = y;
  out[2] = 1.0f;
  QZ_screen_to_eyeworld(out);
}

void band_corners(const IMAGE* im, int y0, int y1, float c[4][3]) {
  corner((float)im->x0 - 0.5f, (float)y0 - 0.5f, c[0]);
  corner((float)im->x1 + 0.5f, (float)y0 - 0.5f, c[1]);
  corner((float)im->x1 + 0.5f, (float)y1 + 0.5f, c[2]);
  corner((float)im->x0 - 0.5f, (float)y1 + 0.5f, c[3]);
}

// Outward normal of side i (0 top, 1 right, 2 bottom, 3 left) from the corners.
void side_normal(const float c[4][3], int i, float n[3]) {
  const float* a = c[i];
  const float* b = c[(i + 1) % 4];
  if (QZ_perspect) {
    // A plane through the eye and two corners. Which way the cross product points
    // depends on the handedness of screen space (rows grow downwards here), so it is
    // turned away from the band's middle ray.
    vec3::cross(a, b, n);
    float middle = 0.0f;
    for (int k = 0; k < 3; ++k) middle += n[k] * (c[0][k] + c[1][k] + c[2][k] + c[3][k]);
    if (middle > 0.0f)
      for (int k = 0; k < 3; ++k) n[k] = -n[k];
  } else {
    const float* d = c[(i + 2) % 4];
    for (int k = 0; k < 3; ++k) n[k] = b[k] - d[k];
  }
}

// The four normals of the band's planes; the caller holds the fragment lock or runs
// with no worker.
void band_clip_normals(IMAGE* im, int y0) {
  float c[4][3];
  band_corners(im, y0, im->y1.load(), c);
  for (int i = 0; i < 4; ++i) {
    side_normal(c, i, im->clip_normals[i]);
    if (!normalise(im->clip_normals[i])) qz_printf(2, "Error: zero length clipping normal %d\n", i);
  }
}

// Numbers of the band's planes; never reused, so a thread's copy of older planes (of this
// or of an earlier image record) never passes for the current ones.
std::atomic<uint64_t> clip_generations{0};

// After y0, y1 or the clip normals changed (fragment lock held, or no worker drawing).
void clip_changed(IMAGE* im) { im->clip_generation.store(++clip_generations); }

// Rows r0..r1 - 1 of the band's cells made copies of its first row.
struct CellCopy {
  ZCELL* cells;
  size_t width;
  int r0, r1;
};

uint32_t copy_first_row(void* raw) {
  const auto* c = static_cast<const CellCopy*>(raw);
  const size_t row_bytes = c->width * sizeof(ZCELL);
  for (int r = c->r0; r < c->r1; ++r) std::memcpy(c->cells + (size_t)r * c->width, c->cells, row_bytes);
  return 0;
}

// Cells a clearing thread takes at least: fewer are not worth a thread.
constexpr size_t kClearCellsPerThread = (size_t)1 << 18;

void clear_band_cells(IMAGE* im, int rows) {
  if (rows < 1) return;
  ZCELL* cells = reinterpret_cast<ZCELL*>(im->buffer.get());
  for (int x = 0; x < im->width; ++x) cells[x] = ZCELL{im->empty_depth, im->bg_word};
  // A band's cells are tens of megabytes, touched for the first time at the first band:
  // the rows are shared out among the processors, the calling thread taking the first
  // share.
  const size_t width = (size_t)im->width;
  const size_t most = std::max<size_t>(1, (size_t)rows * width / kClearCellsPerThread);
  const int shares = (int)std::min<size_t>(std::max(1, fifo_processor_count()), most);
  std::vector<CellCopy> parts((size_t)shares);
  std::vector<HTHREAD> helpers;
  for (int i = 0; i < shares; ++i) {
    const int r0 = 1 + (int)((int64_t)(rows - 1) * i / shares);
    const int r1 = 1 + (int)((int64_t)(rows - 1) * (i + 1) / shares);
    parts[(size_t)i] = CellCopy{cells, width, r0, r1};
    if (i == 0) continue;
    if (HTHREAD t = CreateThread(0, copy_first_row, &parts[(size_t)i]))
      helpers.push_back(t);
    else
      copy_first_row(&parts[(size_t)i]);
  }
  copy_first_row(&parts[0]);
  for (HTHREAD t : helpers) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
}

// Fragment memory of a new band of rows rows.
void reset_fragments(IMAGE* im, int rows) {
  im->frag_floor = ((size_t)rows * (size_t)im->width + 1) * sizeof(ZCELL);
  im->frag_top = im->memory_size;
  im->free_frags = FRAG_NONE;
  im->blocks_used = 0;  // the blocks of the last band become spare
}

size_t buffer_slots(const IMAGE* im) { return im->memory_size / im->frag_size; }

// Gives a whole list back; the fragment lock is held.
void free_chain(IMAGE* im, uint32_t head) {
  if (head == FRAG_NONE) return;
  uint32_t tail = head;
  while (zbuf_fragment(im, tail)->next != FRAG_NONE) tail = zbuf_fragment(im, tail)->next;
  zbuf_fragment(im, tail)->next = im->free_frags;
  im->free_frags = head;
}

// A worker's own few fragments, so that it takes the fragment lock once for a handful of
// fragments instead of once for each. Workers live for one band, and so does the stock;
// at most kFragStock fragments a worker are kept from the others. The reading thread
// (and every thread when no workers draw) has none, so one processor takes and gives
// fragments exactly as it always did.
constexpr int kFragStock = 32;
struct FRAG_STOCK {
  int count = 0;
  uint32_t index[kFragStock];
};
thread_local FRAG_STOCK frag_stock;

bool keeps_stock() { return band_share.workers > 1; }

// Gives a whole list back. The caller holds the list's row (no other thread walks it).
void free_chain_locked(IMAGE* im, uint32_t head) {
  if (keeps_stock()) {
    FRAG_STOCK& st = frag_stock;
    while (head != FRAG_NONE && st.count < kFragStock) {
      st.index[st.count++] = head;
      head = zbuf_fragment(im, head)->next;
    }
    if (head == FRAG_NONE) return;
  }
  std::lock_guard<std::mutex> hold(zbuf_fragment_lock);
  free_chain(im, head);
}

// Fills a worker's stock from the free list and from the buffer's end; the fragment lock
// is held. Overflow blocks and the band's giving way are left to get_fragment.
void fill_stock(IMAGE* im, FRAG_STOCK& st) {
  while (st.count < kFragStock) {
    if (im->free_frags != FRAG_NONE) {
      st.index[st.count++] = im->free_frags;
      im->free_frags = zbuf_fragment(im, im->free_frags)->next;
    } else if (im->frag_top >= im->frag_floor + im->frag_size) {
      im->frag_top -= im->frag_size;
      st.index[st.count++] = (uint32_t)((im->memory_size - im->frag_top) / im->frag_size - 1);
    } else {
      break;
    }
  }
}

// Takes an overflow block (spare first, then a new one within the budget) and puts its
// fragments on the free list; false when none can be had.
bool take_block(IMAGE* im) {
  if (im->blocks_used >= im->blocks.size()) {
    if (im->blocks.size() >= im->block_capacity) return false;
    ZBUF_BLOCK<uint8_t> block(static_cast<uint8_t*>(std::malloc(ZBUF_BLOCK_BYTES)));
    if (!block) return false;
    im->blocks.push_back(std::move(block));
  }
  const size_t per_block = ZBUF_BLOCK_BYTES / im->frag_size;
  const size_t first = buffer_slots(im) + im->blocks_used * per_block;
  ++im->blocks_used;
  for (size_t k = 0; k < per_block; ++k) {
    const uint32_t index = (uint32_t)(first + k);
    zbuf_fragment(im, index)->next = im->free_frags;
    im->free_frags = index;
  }
  return true;
}

// Drops the band's last row: its fragment lists are given back and the floor moves down
// by one row. The caller holds the fragment lock and that row's line lock, so no thread
// is writing into the row.
void drop_last_row(IMAGE* im) {
  const int row = im->y1.load();
  for (int x = im->x0; x <= im->x1; ++x) {
    ZCELL* cell = zbuf_cell(im, row, x);
    if (std::signbit(cell->depth)) free_chain(im, cell->word);
    *cell = ZCELL{im->empty_depth, im->bg_word};
  }
  im->y1.store(row - 1);
  im->frag_floor -= (size_t)im->width * sizeof(ZCELL);
  if (QZ_perspect) {
    float c[4][3];
    band_corners(im, im->y0, row - 1, c);
    side_normal(c, 2, im->clip_normals[2]);
    if (!normalise(im->clip_normals[2])) qz_printf(2, "Error: zero length clipping normal 5\n");
  }
  clip_changed(im);
}

// A fragment for a sample of row (whose line lock the caller holds); FRAG_NONE when the
// band gave the row up or nothing can be had at all.
uint32_t get_fragment(IMAGE* im, int row) {
  const bool stock = keeps_stock();
  FRAG_STOCK& st = frag_stock;
  if (stock && st.count > 0) return st.index[--st.count];
  std::unique_lock<std::mutex> frag(zbuf_fragment_lock);
  for (;;) {
    if (stock) {
      fill_stock(im, st);
      if (st.count > 0) return st.index[--st.count];
    }
    if (im->free_frags != FRAG_NONE) {
      const uint32_t index = im->free_frags;
      im->free_frags = zbuf_fragment(im, index)->next;
      return index;
    }
    if (im->frag_top >= im->frag_floor + im->frag_size) {
      im->frag_top -= im->frag_size;
      return (uint32_t)((im->memory_size - im->frag_top) / im->frag_size - 1);
    }
    if (take_block(im)) continue;

    // Shrink the band. A band of one row cannot give way: the sample is lost.
    const int last = im->y1.load();
    if (last <= im->y0) return FRAG_NONE;
    std::unique_lock<std::mutex> line;
    if (last != row) {
      // Locks are taken line first, then fragments: let go, take the row, come back.
      frag.unlock();
      line = std::unique_lock<std::mutex>(im->line_locks[last - im->y0]);
      frag.lock();
      if (im->y1.load() != last || im->free_frags != FRAG_NONE ||
          im->frag_top >= im->frag_floor + im->frag_size)
        continue;
    }
    drop_last_row(im);
    if (row > im->y1.load()) return FRAG_NONE;
  }
}

// The depth test's result when no fragment could be had: 1 (stop the primitive) when the
// band gave the row up, so the primitive comes back with the next band; 0 when a band of
// one row is out of memory, which loses this sample only.
int lost(IMAGE* im, int row) { return row > im->y1.load() ? 1 : 0; }

// Copies the shaded sample into a fragment.
void fill_fragment(IMAGE* im, uint32_t index, const FRAGMENT& sample, uint32_t next) {
  FRAGMENT* f = zbuf_fragment(im, index);
  std::memcpy(f, &sample, im->frag_size);
  f->next = next;
}

// Lazily shaded sample of one depth test.
struct Shaded {
  IMAGE* image;
  ATTRIBUTE_FN attribute;
  void* record;
  FRAGMENT sample{};
  bool done = false;
  bool cut = false;
  // false when the sample is cut out (draws nothing).
  bool ready() {
    if (!done) {
      cut = illuminate(image, &sample, attribute, record) != 0;
      done = true;
    }
    return !cut;
  }
};

// Inserts a sample behind the front fragment of a list (the front is known to be
// nearer). Returns the depth test's result.
int insert_in_list(IMAGE* im, ZCELL* cell, int row, float depth, bool transparent, Shaded& s) {
  uint32_t prev = cell->word;
  uint32_t cur = zbuf_fragment(im, prev)->next;
  while (cur != FRAG_NONE) {
    const FRAGMENT* f = zbuf_fragment(im, cur);
    if (nearer(depth, f->depth)) break;
    prev = cur;
    cur = f->next;
  }
  // Behind the last fragment: only seen when that one lets light through.
  if (cur == FRAG_NONE && !(zbuf_fragment(im, prev)->colour[0] & FRAG_TRANSMITS)) return 0;
  if (!s.ready()) return 0;
  const uint32_t index = get_fragment(im, row);
  if (index == FRAG_NONE) return lost(im, row);
  if (transparent || cur == FRAG_NONE) {
    fill_fragment(im, index, s.sample, cur);
    zbuf_fragment(im, prev)->next = index;
  } else {
    // An opaque sample hides everything behind it.
    fill_fragment(im, index, s.sample, FRAG_NONE);
    zbuf_fragment(im, prev)->next = index;
    free_chain_locked(im, cur);
  }
  return 0;
}

// Depth test of one sample against its cell; the row's line lock is held. 1 when a
// fragment could not be had.
int zbuf_pixel(IMAGE* im, ZCELL* cell, int row, float x, float y, ATTRIBUTE_FN attribute,
               void* record) {
  float depth = (x - zbt.origin_x) * zbt.depth_per_column +
                (y - zbt.origin_y) * zbt.depth_per_row + zbt.origin_depth;
  if (depth < 0.0f || std::isnan(depth)) return 0;
  depth += 0.0f;  // -0.0 becomes +0.0: the sign bit marks fragment lists
  const bool list = std::signbit(cell->depth);
  const bool in_front = nearer(depth, list ? -cell->depth : cell->depth);
  // Behind an opaque cell a sample draws nothing, whatever its material: it is not shaded.
  if (!list && !in_front) return 0;

  zbt.x = x;
  zbt.y = y;
  zbt.z = depth;
  Shaded s{im, attribute, record};
  // A decal may cut the sample out, which must be known before it hides anything.
  if ((zbt.symbology.flags & SYMB_DECAL) && !s.ready()) return 0;

  if (zbt.transparent) {
    if (list) {
      if (!in_front) return insert_in_list(im, cell, row, depth, true, s);
      if (!s.ready()) return 0;
      const uint32_t index = get_fragment(im, row);
      if (index == FRAG_NONE) return lost(im, row);
      fill_fragment(im, index, s.sample, cell->word);
      *cell = ZCELL{-depth, index};
      return 0;
    }
    if (!in_front || !s.ready()) return 0;
    const uint32_t front = get_fragment(im, row);
    if (front == FRAG_NONE) return lost(im, row);
    const uint32_t back = get_fragment(im, row);
    if (back == FRAG_NONE) {
      zbuf_fragment(im, front)->next = FRAG_NONE;  // a lone fragment, not a list yet
      free_chain_locked(im, front);
      return lost(im, row);
    }
    FRAGMENT behind{};
    behind.depth = cell->depth;
    std::memcpy(behind.transmit, zero_trgb, sizeof behind.transmit);
    behind.colour[0] = (uint8_t)(cell->word >> 24);
    behind.colour[1] = (uint8_t)(cell->word >> 16);
    behind.colour[2] = (uint8_t)(cell->word >> 8);
    behind.colour[3] = (uint8_t)cell->word;
    behind.pen = -1;
    fill_fragment(im, back, behind, FRAG_NONE);
    fill_fragment(im, front, s.sample, back);
    *cell = ZCELL{-depth, front};
    return 0;
  }

  if (list && !in_front) return insert_in_list(im, cell, row, depth, false, s);
  if (!in_front || !s.ready()) return 0;
  if (zbt.symbology.flags & (SYMB_PENTONE_PATTERN | SYMB_PENTONE_COLOR)) {
    // Pen-coded data needs a fragment to travel in, even when opaque.
    const uint32_t index = get_fragment(im, row);
    if (index == FRAG_NONE) return lost(im, row);
    fill_fragment(im, index, s.sample, FRAG_NONE);
    if (list) free_chain_locked(im, cell->word);
    *cell = ZCELL{-depth, index};
    return 0;
  }
  if (list) free_chain_locked(im, cell->word);
  *cell = ZCELL{depth, frag_colour_word(s.sample)};
  return 0;
}

// Samples of plain opaque material found in front of opaque cells wait here, depth-tested,
// to be shaded together and then stored: the samples of one span, or, while the thread
// has a primitive open (ZbufPrimitive), those of all its spans, so that small primitives
// fill the shading lanes. Each sample has a cell of its own, so testing, shading and
// storing in three steps changes nothing: the store tests the depth again under the row's
// line lock, so a cell another thread drew into meanwhile is judged as it is then.
struct OpaqueRun {
  static constexpr int kCapacity = 128;
  int count = 0;
  IMAGE* im = nullptr;
  ATTRIBUTE_FN attribute = nullptr;
  void* record = nullptr;
  float x[kCapacity], y[kCapacity], depth[kCapacity];
  int row[kCapacity], column[kCapacity];
  uint32_t word[kCapacity];
  bool drawn[kCapacity];

  bool holds_other(const IMAGE* image, ATTRIBUTE_FN fn, const void* rec) const {
    return count && (im != image || attribute != fn || record != rec);
  }
};
thread_local OpaqueRun opaque_run;
thread_local bool primitive_open = false;

constexpr int NO_ROW = INT_MIN;

// Shades the waiting samples and stores those still in front of their cells. held_row is
// the row whose line lock the caller holds (NO_ROW: none); the lock of any other row is
// taken here, one row at a time, so the caller may hold no other. A row the band gave up
// keeps nothing: its samples come back with the next band.
void store_run(OpaqueRun& run, int held_row) {
  if (!run.count) return;
  IMAGE* im = run.im;
  illuminate_samples(im, run.count, run.x, run.y, run.depth, run.attribute, run.record,
                     run.word, run.drawn);
  std::unique_lock<std::mutex> line;
  bool given_up = false;
  for (int j = 0; j < run.count; ++j) {
    const int row = run.row[j];
    if (j == 0 || row != run.row[j - 1]) {
      if (line.owns_lock()) line.unlock();
      if (row != held_row) line = std::unique_lock<std::mutex>(im->line_locks[row - im->y0]);
      given_up = row > im->y1.load();
    }
    if (given_up || !run.drawn[j]) continue;
    ZCELL* cell = zbuf_cell(im, row, run.column[j]);
    if (std::signbit(cell->depth)) {
      // A fragment list since the test (another thread's sample): the one-sample test.
      given_up = zbuf_pixel(im, cell, row, run.x[j], run.y[j], run.attribute, run.record) != 0;
      continue;
    }
    if (nearer(run.depth[j], cell->depth)) *cell = ZCELL{run.depth[j], run.word[j]};
  }
  run.count = 0;
}

// normal_band_jitter for opaque symbology without pen-coded data; the row's line lock is
// held. The run holds no samples of other rows unless the span fits into its free room.
int opaque_span(IMAGE* im, int row, int a, int b, int first, const float* xs, const float* ys,
                const char* flags, ATTRIBUTE_FN attribute, void* record) {
  // The scan converter's next span is most likely the next row's, over about the same
  // columns: its cells are asked for now, while this row is shaded.
  if (row < im->y1.load(std::memory_order_relaxed))
    for (int x = a; x <= b + 7; x += 8)
      __builtin_prefetch(zbuf_cell(im, row + 1, std::min(x, b)), 1);
  OpaqueRun& run = opaque_run;
  run.im = im;
  run.attribute = attribute;
  run.record = record;
  const ZBT& state = zbt;
  int result = 0;
  for (int x = a; x <= b; ++x) {
    const int k = x - first;
    if (flags[k] != 'h') continue;
    // The depth and the tests of zbuf_pixel.
    float depth = (xs[k] - state.origin_x) * state.depth_per_column +
                  (ys[k] - state.origin_y) * state.depth_per_row + state.origin_depth;
    if (depth < 0.0f || std::isnan(depth)) continue;
    depth += 0.0f;
    ZCELL* cell = zbuf_cell(im, row, x);
    if (std::signbit(cell->depth)) {
      // When the band gives the row up here, the row's waiting samples go with it.
      if (zbuf_pixel(im, cell, row, xs[k], ys[k], attribute, record)) {
        result = 1;
        break;
      }
      continue;
    }
    if (!nearer(depth, cell->depth)) continue;
    const int j = run.count;
    run.x[j] = xs[k];
    run.y[j] = ys[k];
    run.depth[j] = depth;
    run.row[j] = row;
    run.column[j] = x;
    if (++run.count == OpaqueRun::kCapacity) store_run(run, row);
  }
  if (!primitive_open) store_run(run, row);
  return result;
}

}  // namespace

ZbufPrimitive::ZbufPrimitive() { primitive_open = zbuf_shade_spans; }

ZbufPrimitive::~ZbufPrimitive() {
  if (!primitive_open) return;
  store_run(opaque_run, NO_ROW);
  primitive_open = false;
}

namespace {

bool background_colour(const IMAGE* im, int column, int row, float rgb[3]) {
  rgb[0] = (float)((im->bg_word >> 16) & 0xFF);
  rgb[1] = (float)((im->bg_word >> 8) & 0xFF);
  rgb[2] = (float)(im->bg_word & 0xFF);
  if (!QZ_envir_on && !im->photo_image) return true;
  float ray[3];
  corner((float)column, (float)row, ray);
  if (!normalise(ray)) return false;
  enviro_illum(ray, rgb);
  return true;
}

uint8_t truncate_byte(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : (uint8_t)(int)v;
}

ZBUF_BLOCK<uint8_t> checked_bytes(const char* what, size_t size) {
  return ZBUF_BLOCK<uint8_t>(static_cast<uint8_t*>(check_malloc(what, size)));
}

PlatLargeBlock image_buffer_bytes(size_t size) {
  PlatLargeBlock block(size);
  if (!block) allocation_failed("image buffer", size);
  return block;
}

void make_image_record(size_t size, size_t budget) {
  qz_printf(0, "Allocating %d bytes for Image Buffer\n", (int)size);
  void* record = check_malloc("image buffer instance", sizeof(IMAGE));
  image_record.reset(new (record) IMAGE());
  image_record->buffer = image_buffer_bytes(size);
  image_record->memory_size = size;
  image_record->block_capacity = budget / ZBUF_BLOCK_COST;
  image_record->blocks.reserve(image_record->block_capacity);
}

void size_image_buffer() {
  const int64_t memory = inqmemory(1024 * MiB) - MiB;
  size_t budget = 0;
  const size_t size = zbuf_buffer_size(memory, QZ_xsize, QZ_ysize, &budget);
  make_image_record(size, budget);
}

// A later frame wider than the first still needs one row and a spare cell.
void ensure_one_row(IMAGE* im) {
  const size_t least = ((size_t)im->width + 1) * sizeof(ZCELL) + FRAG_SIZE_PENTONE;
  if (im->memory_size >= least) return;
  im->buffer = image_buffer_bytes(least);
  im->memory_size = least;
}

void print_band(const IMAGE* im) {
  qz_printf(0, "Compute band %d to %d\n", im->y0, im->y1.load());
}

// The cells of a row of a band that starts at band_y0 (which need not be the current band:
// the output of a band runs while the next one is read).
ZCELL* band_row_cells(IMAGE* im, int band_y0, int row) {
  return reinterpret_cast<ZCELL*>(im->buffer.get()) + (size_t)(row - band_y0) * (size_t)im->width;
}

// Resolves the cells of a row (null: a row above the image, never drawn) into four planes
// (alpha, red, green, blue). Drawn opaque cells and a plain background get their bytes
// here, as resolve_cell gives them; fragment lists, and untouched cells that look at the
// environment or a photo-match image, go through resolve_cell. at_cell(x) runs before
// each cell is resolved.
// resolve_row's at_cell when nothing is to be done before a cell.
struct NoCellHook {
  void operator()(int) const {}
};

// Four cells of a row that give their bytes by themselves (drawn opaque cells, or
// untouched ones with a plain background), resolved as resolve_row's loop resolves them;
// false, with nothing written, when one of them needs resolve_cell.
inline bool resolve_four_plain(const ZCELL* cells, uint32_t empty_bits, uint32_t bg_word,
                               bool plain_background, uint8_t* alpha, uint8_t* red,
                               uint8_t* green, uint8_t* blue) {
  uint32_t a = 0, r = 0, g = 0, b = 0;
  for (int k = 0; k < 4; ++k) {
    uint64_t c;
    std::memcpy(&c, cells + k, sizeof c);
    static_assert(sizeof(ZCELL) == 8 && offsetof(ZCELL, word) == 4);
    uint32_t depth_bits, word;
    std::memcpy(&depth_bits, reinterpret_cast<const char*>(&c) + offsetof(ZCELL, depth), 4);
    std::memcpy(&word, reinterpret_cast<const char*>(&c) + offsetof(ZCELL, word), 4);
    if (depth_bits >> 31) return false;  // a fragment list (or -0.0)
    // Without the sign bit, unequal bits are unequal floats: the empty depth is no NaN.
    const bool drawn = depth_bits != empty_bits;
    if (!drawn && !plain_background) return false;
    if (!drawn) word = bg_word;
    const int shift = 8 * k;
    a |= (drawn ? 255u : 0u) << shift;
    r |= ((word >> 16) & 0xFFu) << shift;
    g |= ((word >> 8) & 0xFFu) << shift;
    b |= (word & 0xFFu) << shift;
  }
  // Bytes in column order: the planes are stored as little-endian words.
  if constexpr (std::endian::native != std::endian::little) return false;
  std::memcpy(alpha, &a, 4);
  std::memcpy(red, &r, 4);
  std::memcpy(green, &g, 4);
  std::memcpy(blue, &b, 4);
  return true;
}

template <class AtCell>
void resolve_row(IMAGE* im, const ZCELL* cells, int row, uint8_t* const planes[4],
                 AtCell at_cell) {
  // Read once: a store into a plane could otherwise make every cell read them again.
  const int x0 = im->x0, x1 = im->x1;
  const float empty = im->empty_depth;
  const uint32_t bg_word = im->bg_word;
  const bool plain_background = !QZ_envir_on && !im->photo_image;
  const ZCELL outside{empty, bg_word};
  uint8_t* const alpha = planes[0];
  uint8_t* const red = planes[1];
  uint8_t* const green = planes[2];
  uint8_t* const blue = planes[3];
  const auto one_cell = [&](int x) {
    at_cell(x);
    const size_t i = (size_t)(x - x0);
    const ZCELL* cell = cells ? cells + i : &outside;
    if (!std::signbit(cell->depth) && (cell->depth != empty || plain_background)) {
      const bool drawn = cell->depth != empty;
      const uint32_t word = drawn ? cell->word : bg_word;
      alpha[i] = drawn ? 255 : 0;
      red[i] = (uint8_t)(word >> 16);
      green[i] = (uint8_t)(word >> 8);
      blue[i] = (uint8_t)word;
      return;
    }
    uint8_t px[4];
    resolve_cell(im, cell, x, row, px);
    alpha[i] = px[0];
    red[i] = px[1];
    green[i] = px[2];
    blue[i] = px[3];
  };
  int x = x0;
  if constexpr (std::is_same_v<AtCell, NoCellHook>) {
    if (cells) {
      uint32_t empty_bits;
      std::memcpy(&empty_bits, &empty, sizeof empty_bits);
      for (; x + 3 <= x1; x += 4) {
        const size_t i = (size_t)(x - x0);
        if (!resolve_four_plain(cells + i, empty_bits, bg_word, plain_background, alpha + i,
                                red + i, green + i, blue + i))
          for (int k = 0; k < 4; ++k) one_cell(x + k);
      }
    }
  }
  for (; x <= x1; ++x) one_cell(x);
}

// Resolves rows first..last of a finished band on one thread per processor. A row is
// resolved into a row of four planes (alpha, red, green, blue) and copied over the row's
// own cells, which the output filter then reads in place (fragments never lie among the
// cells), or, given planes for the band's rows (4 bytes a cell), written there; each row's
// cells are then emptied at once if the next band, of next_rows rows, draws into them,
// and no threads are started: the threads that are to draw the next band help instead
// (help) until every row is done. Rows are taken in groups in order, so the caller can
// write each row out as soon as its group is done.
class ParallelResolve {
 public:
  ParallelResolve(IMAGE* im, int band_y0, int first, int last, uint8_t* into = nullptr,
                  int next_rows = 0)
      : im_(im), band_y0_(band_y0), first_(first), last_(last), into_(into),
        next_rows_(next_rows) {
    const int threads = fifo_processor_count();
    // Planes apart from the cells are always filled, on the calling thread alone if need be.
    if ((threads < 2 && !into) || last < first) {
      last_ = first - 1;
      return;
    }
    groups_ = (last - first) / kRows + 1;
    done_ = std::make_unique<std::atomic<uint8_t>[]>((size_t)groups_);
    for (int i = 0; i < (into ? 0 : threads - 1); ++i) {
      HTHREAD t = CreateThread(0, run, this);
      if (t) helpers_.push_back(t);
    }
  }
  ~ParallelResolve() { join(); }

  // The planes of a row that wait_for found resolved.
  const uint8_t* planes_of(int row) const {
    if (into_) return into_ + (size_t)(row - band_y0_) * 4 * (size_t)im_->width;
    return reinterpret_cast<const uint8_t*>(band_row_cells(im_, band_y0_, row));
  }

  // Resolves rows until none is left to take (another thread may still be resolving the
  // last ones).
  void help() {
    while (resolve_next()) {
    }
  }

  // Resolves every row left (with the other threads) and waits until all are done.
  void finish() {
    help();
    join();
    for (int group = 0; group < groups_; ++group)
      while (!done_[group].load(std::memory_order_acquire)) std::this_thread::yield();
  }

  // Waits until row is resolved (the calling thread helps meanwhile); false when the row
  // is not one of these.
  bool wait_for(int row) {
    if (row < first_ || row > last_) return false;
    const int group = (row - first_) / kRows;
    while (!done_[group].load(std::memory_order_acquire))
      if (!resolve_next()) std::this_thread::yield();
    return true;
  }

  void join() {
    for (HTHREAD t : helpers_) {
      WaitForSingleObject(t, INFINITE);
      CloseHandle(t);
    }
    helpers_.clear();
  }

 private:
  static constexpr int kRows = 4;

  static uint32_t run(void* self) {
    auto* p = static_cast<ParallelResolve*>(self);
    while (p->resolve_next()) {
    }
    return 0;
  }

  // A resolving thread's row of four planes (alpha, red, green, blue).
  static std::vector<uint8_t>& row_planes() {
    thread_local std::vector<uint8_t> planes;
    return planes;
  }

  // Resolves the next group nobody took; false when none is left.
  bool resolve_next() {
    const int group = next_.fetch_add(1);
    if (group >= groups_) return false;
    const int top = first_ + group * kRows, bottom = std::min(top + kRows - 1, last_);
    const size_t w = (size_t)im_->width;
    std::vector<uint8_t>& planes = row_planes();
    if (!into_) planes.resize(4 * w);
    for (int row = top; row <= bottom; ++row) {
      ZCELL* cells = band_row_cells(im_, band_y0_, row);
      uint8_t* const out = into_ ? into_ + (size_t)(row - band_y0_) * 4 * w : planes.data();
      uint8_t* const plane[4] = {out, out + w, out + 2 * w, out + 3 * w};
      resolve_row(im_, cells, row, plane, NoCellHook{});
      if (!into_) {
        std::memcpy(cells, out, 4 * w);
      } else if (row - band_y0_ < next_rows_) {
        std::fill_n(cells, w, ZCELL{im_->empty_depth, im_->bg_word});
      }
    }
    done_[group].store(1, std::memory_order_release);
    return true;
  }

  IMAGE* im_;
  int band_y0_;
  int first_, last_;
  uint8_t* into_;  // null: the planes go over the rows' own cells
  int next_rows_;  // with into_: rows of the buffer the next band draws into
  int groups_ = 0;
  std::atomic<int> next_{0};
  std::unique_ptr<std::atomic<uint8_t>[]> done_;
  std::vector<HTHREAD> helpers_;
};

}  // namespace

FRAGMENT* zbuf_fragment(IMAGE* im, uint32_t index) {
  const size_t slots = buffer_slots(im);
  if (index < slots)
    return reinterpret_cast<FRAGMENT*>(im->buffer.get() + im->memory_size -
                                       ((size_t)index + 1) * im->frag_size);
  const size_t j = index - slots;
  const size_t per_block = ZBUF_BLOCK_BYTES / im->frag_size;
  return reinterpret_cast<FRAGMENT*>(im->blocks[j / per_block].get() +
                                     (j % per_block) * im->frag_size);
}

size_t zbuf_buffer_size(int64_t memory, int xsize, int ysize, size_t* budget) {
  if (memory < 0) memory = 0;
  int64_t size = (memory / 3) * 2;
  const double need = (double)xsize * (double)ysize * BYTES_PER_SAMPLE;
  *budget = 0;
  if ((double)size > need) {
    *budget = (size_t)(((double)size - need) / 2.0);
    size = (int64_t)need;
  }
  if (size > BUFFER_CAP) size = BUFFER_CAP;
  // Fragments sit on 8-byte boundaries counted from the end; one row and a spare cell
  // always fit, so a band never has zero rows.
  size &= ~(int64_t)7;
  const int64_t least = ((int64_t)std::max(xsize, 1) + 1) * (int64_t)sizeof(ZCELL) +
                        (int64_t)FRAG_SIZE_PENTONE;
  if (size < least) size = least;
  return (size_t)size;
}

// ---- Frames ---------------------------------------------------------------------------

int zbuf_frame_begin(const char* name) {
  if (killed) return 0;
  if (!image_record) size_image_buffer();
  IMAGE* im = image_record.get();

  int x0, y0, x1, ylast;
  im->filter = filt_init(name, QZ_xsize, QZ_ysize, opt_aafactor, &x0, &y0, &x1, &ylast);
  if (!im->filter) return 0;
  if (opt_genglimfile) {
    patter_open_image(name, outfilt_name(im->filter));
    patter_on();
  }
  im->frag_size = opt_genglimfile ? FRAG_SIZE_PENTONE : FRAG_SIZE_PLAIN;
  im->x0 = x0;
  im->x1 = x1;
  im->y0 = y0;
  im->ylast = ylast;
  im->width = x1 - x0 + 1;
  im->line_length = im->width;
  im->image_rows = ylast - y0 + 1;
  ensure_one_row(im);
  const int64_t fit = (int64_t)(im->memory_size / sizeof(ZCELL)) * 9 / 10 / im->width;
  im->band_height = (int)std::max<int64_t>(1, std::min<int64_t>(im->image_rows, fit));
  im->y1.store(y0 + im->band_height - 1);
  reset_fragments(im, im->band_height);

  im->bg_word = (uint32_t)QZ_bg & 0xFFFFFFu;
  im->fog[0] = (uint8_t)(im->bg_word >> 16);
  im->fog[1] = (uint8_t)(im->bg_word >> 8);
  im->fog[2] = (uint8_t)im->bg_word;
  im->empty_depth = QZ_perspect ? 0.0f : 1e30f;
  clear_band_cells(im, im->band_height);

  static const char* const line_names[4] = {"alpha output buffer", "red output buffer",
                                            "green output buffer", "blue output buffer"};
  for (int i = 0; i < 4; ++i) im->lines[i] = checked_bytes(line_names[i], (size_t)im->width);
  const size_t rows = (size_t)im->band_height;
  auto* locks = static_cast<std::mutex*>(
      check_malloc("Line Critical Section buffer", rows * sizeof(std::mutex)));
  for (size_t i = 0; i < rows; ++i) new (&locks[i]) std::mutex();
  im->line_locks = ZBUF_LINE_LOCKS(locks, ZBUF_LOCKS_FREE{rows});

  active_view = im;
  im->plan_y0 = y0;
  im->next_row = y0;
  im->write_failed = false;
  band_clip_normals(im, y0);
  if (im->y0 < 0) im->y0 = 0;
  clip_changed(im);
  print_band(im);

  place_ambient(QZ_ambient);
  tiler_set_dispatch(scan_converter_table(), im);
  tiler_set_view_services(View_tolerance, view_arc_segments, scan_strip_sink);
  im->lights = QZ_pwrffile ? copy_light_list(QZ_pwrffile, QZ_view_id) : nullptr;
  PHOTO_MATCH photo{};
  pwrf_view_get_vazerivudu(QZ_view_id, &photo);
  im->photo_image = photo.image_file && photo.image_file[0];
  enviro_view_back(photo.image_file ? photo.image_file : "", QZ_eye, QZ_view, QZ_perspect,
                   QZ_xsize, QZ_ysize, QZ_dist);
  PHOTO_MATCH* held = &photo;
  delete_photo_match(&held);
  update_gui(plat_time_seconds());
  return 1;
}

int zbuf_load_band() {
  IMAGE* im = active_view;
  if (!(opt_debug & OPT_DEBUG_C) && QZ_pwrffile) {
    int count = 0;
    float points[4][3], normals[4][3];
    inq_clip(im, &count, points, normals);
    pwrf_set_clip(QZ_pwrffile, count, points, normals);
  }
  fifo_set_band(im->y0, im->y1.load());
  fifo_start_threads();
  // Without workers the reading thread draws: the last band's output must be done.
  if (fifo_worker_count() == 0) band_wait_ready();
  tiler_count = 0;
  if (QZ_pwrffile) pwrf_load_geometry(QZ_pwrffile);
  fifo_stop_threads();
  return killed ? 0 : 1;
}

namespace {

// Writes rows next_row..y1 of the band that starts at band_y0 through the output filter,
// in order: the rows parallel resolves (or has resolved) from its planes, the others
// resolved here one by one.
void put_band_rows(IMAGE* im, int band_y0, int y1, ParallelResolve& parallel) {
  const int aa = opt_aafactor > 0 ? opt_aafactor : 1;
  for (; im->next_row <= y1; ++im->next_row) {
    const int row = im->next_row;
    if (parallel.wait_for(row)) {
      const uint8_t* planes = parallel.planes_of(row);
      const size_t w = (size_t)im->width;
      outfilt_put_line(im->filter, planes, planes + w, planes + 2 * w, planes + 3 * w);
      continue;
    }
    uint8_t* const line[4] = {im->lines[0].get(), im->lines[1].get(), im->lines[2].get(),
                              im->lines[3].get()};
    // Rows above the image (a filter reaching past its top) are never drawn.
    const ZCELL* cells = row < band_y0 ? nullptr : band_row_cells(im, band_y0, row);
    if (!opt_genglimfile) {
      // Only the pen-coded image looks at the sample's output position.
      resolve_row(im, cells, row, line, NoCellHook{});
    } else {
      const int pattern_row = row / aa;
      // x / aa, counted rather than divided (from column 0 on; a filter's columns left of
      // the image are divided).
      int column = 0, within = 0;
      if (im->x0 > 0) column = im->x0 / aa, within = im->x0 % aa;
      resolve_row(im, cells, row, line, [&](int x) {
        patter_x = x < 0 ? x / aa : column;
        patter_y = pattern_row;
        if (x >= 0 && ++within == aa) within = 0, ++column;
      });
    }
    outfilt_put_line(im->filter, im->lines[0].get(), im->lines[1].get(), im->lines[2].get(),
                     im->lines[3].get());
  }
  parallel.join();
}

// Resolves rows next_row..y1 of the band that starts at band_y0 and writes them through
// the output filter, in order.
void write_band_rows(IMAGE* im, int band_y0, int y1) {
  // With a pen-coded image every sample reports its position and pens in order: one
  // thread. Otherwise the band's rows are resolved by several threads, in place.
  const int first = std::max(im->next_row, band_y0);
  ParallelResolve parallel(im, band_y0, first, opt_genglimfile ? first - 1 : y1);
  put_band_rows(im, band_y0, y1, parallel);
}

// The output of a finished band running on a thread of its own while the reading thread
// reads the next band into the workers' ring. With planes apart from the cells it
// resolves the band's rows into them, empties the cells for the next band, lets the
// drawing begin (done) and then writes the rows from the planes; the output filter takes
// a band's rows one after another on one thread, and the workers no longer wait for it.
// Without, it writes the rows resolved over their cells and then empties the cells.
// Nothing may draw into the buffer before done (band_wait_ready), nor look at the output
// filter or the next output row before the thread has ended (finish_band_output).
struct BandOutput {
  IMAGE* im;
  int band_y0, y1;
  int next_rows;  // rows of the next band, whose cells are emptied
  // Resolves the band's rows into planes of their own, with the help of the threads
  // that wait for done (null: the rows are resolved over their cells).
  std::unique_ptr<ParallelResolve> resolve;
  HTHREAD thread = nullptr;
  HEVENT done = nullptr;
};
BandOutput* band_output = nullptr;  // set and cleared by the reading thread only
// Set while generate_image runs its band loop, whose loads wait for the output; callers
// that draw into the bands themselves get each band written before finish_band returns.
bool output_may_overlap = false;

uint32_t band_output_thread(void* raw) {
  auto* out = static_cast<BandOutput*>(raw);
  IMAGE* im = out->im;
  if (!out->resolve) {
    write_band_rows(im, out->band_y0, out->y1);
    clear_band_cells(im, out->next_rows);
    SetEvent(out->done);
    return 0;
  }
  const int first = std::max(im->next_row, out->band_y0);
  ParallelResolve& resolved = *out->resolve;
  resolved.finish();
  // Rows of the next band that this band's resolve did not empty.
  const ZCELL empty{im->empty_depth, im->bg_word};
  for (int r = 0; r < out->next_rows; ++r)
    if (r < first - out->band_y0 || r > out->y1 - out->band_y0)
      std::fill_n(band_row_cells(im, out->band_y0, out->band_y0 + r), (size_t)im->width, empty);
  SetEvent(out->done);
  put_band_rows(im, out->band_y0, out->y1, resolved);
  return 0;
}

// Planes for the resolved rows of a band of rows rows (kept with the image record); null
// when the system has no room for them.
uint8_t* band_planes(IMAGE* im, int rows) {
  if (rows < 1) return nullptr;
  const size_t need = 4 * (size_t)im->width * (size_t)rows;
  if (im->band_planes.size() < need)
    im->band_planes =
        PlatLargeBlock(4 * (size_t)im->width * (size_t)std::max(rows, im->band_height));
  return im->band_planes.size() >= need ? im->band_planes.get() : nullptr;
}

// Starts the output of the band just drawn; false when it could not be started (the
// caller writes the rows itself).
bool start_band_output(IMAGE* im, int band_y0, int y1, int next_rows) {
  auto* out = new (std::nothrow) BandOutput{im, band_y0, y1, next_rows, nullptr};
  if (!out) return false;
  if (uint8_t* planes = band_planes(im, y1 - band_y0 + 1))
    out->resolve.reset(new (std::nothrow) ParallelResolve(
        im, band_y0, std::max(im->next_row, band_y0), y1, planes, next_rows));
  out->done = CreateEvent(false);
  if (out->done) out->thread = CreateThread(0, band_output_thread, out);
  if (!out->thread) {
    if (out->done) CloseHandle(out->done);
    delete out;
    return false;
  }
  band_output = out;
  return true;
}

// Reading thread: waits for the band output and lets it go.
void finish_band_output() {
  BandOutput* out = band_output;
  if (!out) return;
  WaitForSingleObject(out->thread, INFINITE);
  CloseHandle(out->thread);
  CloseHandle(out->done);
  band_output = nullptr;
  delete out;
}

}  // namespace

void band_wait_ready() {
  BandOutput* out = band_output;
  if (!out) return;
  // Rows of the band before are resolved meanwhile, and their cells emptied.
  if (out->resolve) out->resolve->help();
  WaitForSingleObject(out->done, INFINITE);
}

int finish_band(IMAGE* im) {
  finish_band_output();
  const int y1 = im->y1.load();
  const int band_y0 = im->y0;
  // A band that lay wholly above the image kept no rows; start again at full height.
  const int old_rows = y1 >= im->y0 ? y1 - im->y0 + 1 : im->band_height;
  // The output overlaps the reading of the next band when workers draw it; the last band
  // is written here, and so is every band with a pen-coded image or on one processor.
  const bool overlap =
      output_may_overlap && y1 < im->ylast && !opt_genglimfile && fifo_processor_count() > 1;
  if (!overlap) write_band_rows(im, band_y0, y1);
  if (im->next_row > im->ylast) {
    const std::string name = outfilt_name(im->filter);
    if (!outfilt_close(im->filter)) {
      qz_printf(1, "Failed to write %s.\n", name.c_str());
      im->write_failed = true;
    }
    im->filter = nullptr;
    if (opt_genglimfile) patter_close();
    return 0;
  }

  const int y0 = y1 + 1;
  // A band grows by at most half over the rows the last one kept, and by one row at
  // least: half of a single row rounds to nothing, and a band that gave way to one row
  // would leave every later band one row high (the file read once for each row).
  const int grown_rows = std::max(old_rows + 1, (3 * old_rows) / 2);
  int next_y1 = std::min(y0 + im->band_height - 1, y0 + grown_rows - 1);
  next_y1 = std::max(y0, std::min(next_y1, im->ylast));
  {
    std::lock_guard<std::mutex> hold(zbuf_fragment_lock);
    im->y0 = y0;
    im->y1.store(next_y1);
    reset_fragments(im, next_y1 - y0 + 1);
    band_clip_normals(im, y0);
    if (im->y0 < 0) im->y0 = 0;
    clip_changed(im);
  }
  const int next_rows = im->y1.load() - im->y0 + 1;
  if (!overlap || !start_band_output(im, band_y0, y1, next_rows)) {
    if (overlap) write_band_rows(im, band_y0, y1);
    clear_band_cells(im, next_rows);
  }
  print_band(im);
  return 1;
}

void zbuf_frame_end() {
  finish_band_output();
  IMAGE* im = active_view;
  if (!im) return;
  update_gui(UPDATE_GUI_RENDER_DONE);
  pwrf_free_lights(&im->lights);
  tiler_set_dispatch(nullptr, nullptr);
  for (auto& line : im->lines) line.reset();
  im->line_locks.reset();
  if (im->filter) {  // a frame ended before its last band
    outfilt_close(im->filter);
    im->filter = nullptr;
  }
}

void zbuf_reset() {
  image_record.reset();
  active_view = nullptr;
  gui_start = 0;
  gui_total = 0;
  gui_last_second = -1;
  killed = false;
}

void zbuf_use_buffer_size(size_t size, size_t budget) {
  zbuf_reset();
  make_image_record(size & ~(size_t)7, budget);
}

int generate_image(const char* name) {
  if (!zbuf_frame_begin(name ? name : "scanshade.rgb")) return 0;
  int loaded;
  output_may_overlap = true;
  do {
    loaded = zbuf_load_band();
  } while (loaded && finish_band(active_view));
  output_may_overlap = false;
  const bool written = loaded && !active_view->write_failed;
  zbuf_frame_end();
  return written ? 1 : 0;
}

int process_image(const char* name) {
  if (!name) name = "scanshade.rgb";
  const char* const done = "Objects Rendered";
  const char* const total = "Total Objects";
  if (opt_flags & OPT_STEREO_PAIR) {
    // Unique names: two renders in one directory must not share their eye images.
    const std::string left = plat_temp_name("tmplft", ".rgb");
    const std::string right = plat_temp_name("tmprgt", ".rgb");
    PatterStereoPair pen_file(name);
    int rendered = QZ_load_data(1, opt_eye_width);
    if (rendered) {
      RGUI_SetStage("Rendering Left Eye Image", done, total);
      rendered = generate_image(left.c_str());
    }
    if (rendered) rendered = QZ_load_data(2, opt_eye_width);
    if (rendered) {
      RGUI_SetStage("Rendering Right Eye Image", done, total);
      pen_file.right_eye();
      rendered = generate_image(right.c_str());
    }
    const int merged = rendered && strmrg(left.c_str(), right.c_str(), name, opt_strmrg_type);
    plat_remove_file(output_file_name(left.c_str()));
    plat_remove_file(output_file_name(right.c_str()));
    if (!rendered) return 0;
    if (!merged) {
      qz_printf(1, "Failed to open %s for write.\n", name);
      return 0;
    }
  } else {
    if (opt_flags & OPT_RIGHT_EYE) {
      if (!QZ_load_data(2, opt_eye_width)) return 0;
      RGUI_SetStage("Rendering Right Eye Image", done, total);
    } else if (opt_flags & OPT_LEFT_EYE) {
      if (!QZ_load_data(1, opt_eye_width)) return 0;
      RGUI_SetStage("Rendering Left Eye Image", done, total);
    } else {
      if (!QZ_load_data(0, 0.0f)) return 0;
      RGUI_SetStage("Rendering", done, total);
    }
    if (!generate_image(name)) return 0;
  }
  RGUI_SetStage("Complete", done, total);
  return 1;
}

// ---- Progress -------------------------------------------------------------------------

int update_gui(int64_t mode) {
  const int count = tiler_count.load();
  if (count > gui_total) gui_total = count;
  if (mode > UPDATE_GUI_START) {
    gui_start = mode;
    tiler_count = 0;
    return killed ? 0 : 1;
  }
  const int64_t now = plat_time_seconds();
  if (mode == UPDATE_GUI_TICK && now == gui_last_second) return killed ? 0 : 1;
  gui_last_second = now;
  const int64_t elapsed = now - gui_start;
  const int64_t estimate = count ? (int64_t)gui_total * elapsed / count : elapsed;
  // A kill is the dialog's to act on: the render only stops.
  if (!RGUI_UpdateProgress(gui_total, count, (int)estimate, (int)elapsed)) killed = true;
  if (mode == UPDATE_GUI_LOAD_DONE || mode == UPDATE_GUI_RENDER_DONE) {
    const char* what = mode == UPDATE_GUI_LOAD_DONE ? "Load" : "Render";
    const int h = (int)(elapsed / 3600), m = (int)(elapsed / 60 % 60), s = (int)(elapsed % 60);
    if (h)
      qz_printf(0, "%s time ... %d:%02d:%02d\n", what, h, m, s);
    else
      qz_printf(0, "%s time ... %d:%02d\n", what, m, s);
  }
  return killed ? 0 : 1;
}

// ---- Region and output ----------------------------------------------------------------

int filt_win_resolve(int xsize, int ysize, int* xlo, int* ylo, int* xhi, int* yhi) {
  int lx = (opt_flags & OPT_XLO) ? opt_xlo : 0;
  int ly = (opt_flags & OPT_YLO) ? opt_ylo : 0;
  int hx = (opt_flags & OPT_XHI) ? opt_xhi : xsize - 1;
  int hy = (opt_flags & OPT_YHI) ? opt_yhi : ysize - 1;
  if (hx < lx) std::swap(hx, lx);
  if (hy < ly) std::swap(hy, ly);
  if (lx < 0) lx = 0;
  if (ly < 0) ly = 0;
  if (hx >= xsize) hx = xsize - 1;
  if (hy >= ysize) hy = ysize - 1;
  if ((int64_t)(hy - ly + 1) * (int64_t)(hx - lx + 1) <= 0) {
    qz_printf(1, "Error in user-specified window\n");
    return 0;
  }
  *xlo = lx;
  *ylo = ly;
  *xhi = hx;
  *yhi = hy;
  return 1;
}

int setup_view_clipping() {
  if (opt_debug & OPT_DEBUG_C) return 1;
  const int aa = opt_aafactor > 0 ? opt_aafactor : 1;
  int xlo, ylo, xhi, yhi;
  if (!filt_win_resolve(QZ_xsize / aa, QZ_ysize / aa, &xlo, &ylo, &xhi, &yhi)) return 0;
  IMAGE region{};
  region.x0 = xlo * aa;
  region.x1 = xhi * aa;
  region.y0 = ylo * aa;
  region.y1.store(yhi * aa);
  band_clip_normals(&region, region.y0);
  int count = 0;
  float points[4][3], normals[4][3];
  inq_clip(&region, &count, points, normals);
  if (QZ_pwrffile) pwrf_set_clip(QZ_pwrffile, count, points, normals);
  return 1;
}

OUTFILT* filt_init(const char* name, int xsize, int ysize, int factor, int* x0, int* y0,
                   int* x1, int* y1) {
  if (factor < 1) factor = 1;
  const int width = xsize / factor, height = ysize / factor;
  // The region is checked before the output is made, so an empty one leaves no file.
  int xlo, ylo, xhi, yhi;
  if (!filt_win_resolve(width, height, &xlo, &ylo, &xhi, &yhi)) return nullptr;
  OUTFILT* of = outfilt_open(name, width, height, factor);
  if (!of) {
    qz_printf(1, "Failed to open %s for write.\n", name);
    return nullptr;
  }
  if (opt_flags & OPT_FILTER) outfilt_standard_filter(of);
  outfilt_set_win(of, xlo, ylo, xhi, yhi);
  outfilt_set_bg(of, (QZ_bg >> 16) & 0xFF, (QZ_bg >> 8) & 0xFF, QZ_bg & 0xFF);
  GFILE* file = outfilt_return_gfile(of);
  if (!file) {
    qz_printf(1, "Failed to open %s for write.\n", name);
    outfilt_close(of);
    return nullptr;
  }
  // The header takes texts; whole words are read from the value, so the buffers are
  // padded beyond their texts.
  char program[16] = "scanshade";
  char blank[16] = " ";
  rqx_set_hdr_data(file, RQX_HDR_TITLE, program);
  rqx_set_hdr_data(file, RQX_HDR_APP_TEXT, blank);
  outfilt_initialize(of);
  outfilt_inq_in_win(of, x0, y0, x1, y1);
  return of;
}

// ---- Samples --------------------------------------------------------------------------

void band_window(IMAGE* im, int* x0, int* y0, int* x1, int* y1) {
  // x0, x1 and y0 change only between bands, when no worker draws; y1 may shrink at any
  // time and is read once.
  *x0 = im->x0;
  *y0 = im->y0;
  *x1 = im->x1;
  *y1 = im->y1.load();
}

namespace {

// A thread's copy of the band's planes as they were at one clip generation.
struct CLIP_COPY {
  const IMAGE* image = nullptr;
  uint64_t generation = 0;
  int y0 = 0, y1 = -1;
  float normals[4][3];
};
thread_local CLIP_COPY clip_copy;

}  // namespace

void inq_clip(IMAGE* im, int* count, float points[4][3], float normals[4][3]) {
  // Every primitive asks; the planes change only between bands and when a band gives a
  // row up. A copy whose generation is still the image's is what the lock would give now
  // (a change not yet numbered is one that took the lock after this look).
  CLIP_COPY& copy = clip_copy;
  const uint64_t generation = im->clip_generation.load();
  if (generation == 0 || copy.image != im || copy.generation != generation) {
    std::lock_guard<std::mutex> hold(zbuf_fragment_lock);
    std::memcpy(copy.normals, im->clip_normals, sizeof copy.normals);
    copy.y0 = im->y0;
    copy.y1 = im->y1.load();
    copy.image = im;
    copy.generation = im->clip_generation.load();
  }
  const float(&n)[4][3] = copy.normals;
  const int y0 = copy.y0, y1 = copy.y1;
  float c[4][3];
  if (!QZ_perspect) band_corners(im, y0, y1, c);
  for (int i = 0; i < 4; ++i) {
    // Top and left pass through the first corner, right and bottom through the third.
    const float* through = (i == 0 || i == 3) ? c[0] : c[2];
    for (int k = 0; k < 3; ++k) {
      points[i][k] = QZ_perspect ? QZ_eye[k] : through[k] + QZ_eye[k];
      normals[i][k] = -n[i][k];
    }
  }
  *count = 4;
}

namespace {

// The planes of rows c0..c1 as inq_clip gives those of a band of these rows at its start.
void cell_planes(const IMAGE* im, int c0, int c1, float points[4][3], float normals[4][3]) {
  float c[4][3];
  band_corners(im, c0, c1, c);
  for (int i = 0; i < 4; ++i) {
    float n[3];
    side_normal(c, i, n);
    if (!normalise(n)) qz_printf(2, "Error: zero length clipping normal %d\n", i);
    const float* through = (i == 0 || i == 3) ? c[0] : c[2];
    for (int k = 0; k < 3; ++k) {
      points[i][k] = QZ_perspect ? QZ_eye[k] : through[k] + QZ_eye[k];
      normals[i][k] = -n[k];
    }
  }
}

// A thread's cells of the band as they were at one clip generation.
struct CELL_COPY {
  const IMAGE* image = nullptr;
  uint64_t generation = 0;
  int count = 0;
  BAND_CELL cells[BAND_CELLS_MOST];
};
thread_local CELL_COPY cell_copy;

}  // namespace

int band_cells(IMAGE* im, BAND_CELL cells[BAND_CELLS_MOST]) {
  CELL_COPY& copy = cell_copy;
  // The generation is read before the rows: a later change numbers a new one.
  const uint64_t generation = im->clip_generation.load();
  if (generation == 0 || copy.image != im || copy.generation != generation) {
    const int y0 = im->y0, y1 = im->y1.load();
    const int height = std::max(1, im->band_height);
    copy.count = 0;
    for (int row = y0; row <= y1 && copy.count < BAND_CELLS_MOST;) {
      const int64_t k = ((int64_t)row - im->plan_y0) / height;
      const int c0 = (int)(im->plan_y0 + k * height);
      const int c1 = (int)std::min<int64_t>((int64_t)c0 + height - 1, im->ylast);
      BAND_CELL& cell = copy.cells[copy.count++];
      cell.first = row;
      cell.last = std::min(y1, std::max(c1, row));
      cell_planes(im, c0, std::max(c1, row), cell.points, cell.normals);
      row = cell.last + 1;
    }
    copy.image = im;
    copy.generation = generation;
  }
  std::memcpy(cells, copy.cells, sizeof(BAND_CELL) * (size_t)copy.count);
  return copy.count;
}

int initialize_planes(IMAGE* im, const float p0[3], const float p1[3], const float p2[3]) {
  (void)im;
  float p[3][3];
  float d[3];
  const float* src[3] = {p0, p1, p2};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) p[i][k] = src[i][k];
    d[i] = (p[i][0] - QZ_eye[0]) * QZ_view[2][0] + (p[i][1] - QZ_eye[1]) * QZ_view[2][1] +
           (p[i][2] - QZ_eye[2]) * QZ_view[2][2];
  }
  int f = 0;
  if (d[1] > d[f]) f = 1;
  if (d[2] > d[f]) f = 2;
  const float deepest = d[f];
  const float half = deepest / 2.0f;
  for (int i = 0; i < 3; ++i) {
    // Points too near the eye are pulled back along the edge to half the deepest depth.
    if (i == f || !(d[i] < half) || !(deepest - d[i] > 0.0f)) continue;
    const float t = (deepest - half) / (deepest - d[i]);
    for (int k = 0; k < 3; ++k) p[i][k] = p[f][k] + (p[i][k] - p[f][k]) * t;
  }
  for (auto& q : p) QZ_world_to_screen(q);
  const int a = (f + 1) % 3, b = (f + 2) % 3;
  const float ax = p[a][0] - p[f][0], ay = p[a][1] - p[f][1], az = p[a][2] - p[f][2];
  const float bx = p[b][0] - p[f][0], by = p[b][1] - p[f][1], bz = p[b][2] - p[f][2];
  const float det = ax * by - bx * ay;
  if (det == 0.0f || !std::isfinite(det)) return 1;
  zbt.origin_x = p[f][0];
  zbt.origin_y = p[f][1];
  zbt.origin_depth = p[f][2];
  zbt.depth_per_column = (az * by - bz * ay) / det;
  zbt.depth_per_row = (ax * bz - bx * az) / det;
  return 0;
}

void zbuf_set_symbology(IMAGE* im, const PEN_ATOM* atom) {
  (void)im;
  zbt.atom = atom;
  if (!atom) {  // no material: illumination draws nothing
    zbt.symbology = SYMBOLOGY{};
    zbt.symbology_address = nullptr;
    zbt.transparent = 0;
    return;
  }
  zbt.symbology_address = &atom->symbology;
  zbt.symbology = atom->symbology;
  zbt.transparent = atom->symbology.transmit > 0.001f;
}

int normal_band_jitter(IMAGE* im, int row, int first, int last, const float* xs,
                       const float* ys, const char* flags, ATTRIBUTE_FN attribute,
                       void* record) {
  if (row > im->y1.load()) return 1;
  if (row < im->y0) return 0;
  const int a = std::max(first, im->x0), b = std::min(last, im->x1);
  if (a > b) return 0;
  // Samples of the open primitive's earlier spans are stored before this row's lock is
  // taken when this span might not fit beside them: a thread holds one line lock at most.
  OpaqueRun& run = opaque_run;
  if (run.count && (run.count + (b - a + 1) > OpaqueRun::kCapacity ||
                    run.holds_other(im, attribute, record)))
    store_run(run, NO_ROW);
  std::lock_guard<std::mutex> hold(im->line_locks[row - im->y0]);
  // The band may have given this row up while the lock was awaited.
  if (row > im->y1.load()) return 1;
  const ZBT& state = zbt;
  if (zbuf_shade_spans && !state.transparent &&
      !(state.symbology.flags & (SYMB_PENTONE_PATTERN | SYMB_PENTONE_COLOR)))
    return opaque_span(im, row, a, b, first, xs, ys, flags, attribute, record);
  for (int x = a; x <= b; ++x) {
    const int k = x - first;
    if (flags[k] != 'h') continue;
    if (zbuf_pixel(im, zbuf_cell(im, row, x), row, xs[k], ys[k], attribute, record)) return 1;
  }
  return 0;
}

void resolve_cell(IMAGE* im, const ZCELL* cell, int column, int row, uint8_t out[4]) {
  const bool list = std::signbit(cell->depth);
  if (!list) {
    if (cell->depth == im->empty_depth) {
      // A plain background gives its own bytes (they pass through float unchanged).
      if (!QZ_envir_on && !im->photo_image) {
        out[0] = 0;
        out[1] = (uint8_t)(im->bg_word >> 16);
        out[2] = (uint8_t)(im->bg_word >> 8);
        out[3] = (uint8_t)im->bg_word;
        return;
      }
      float bg[3];
      if (background_colour(im, column, row, bg)) {
        out[0] = 0;
        for (int i = 0; i < 3; ++i) out[i + 1] = truncate_byte(bg[i]);
        return;
      }
    }
    out[0] = 255;
    out[1] = (uint8_t)(cell->word >> 16);
    out[2] = (uint8_t)(cell->word >> 8);
    out[3] = (uint8_t)cell->word;
    return;
  }
  float sum[3] = {0, 0, 0}, T[3] = {1, 1, 1};
  const bool pentone = opt_genglimfile && im->frag_size == FRAG_SIZE_PENTONE;
  for (uint32_t index = cell->word; index != FRAG_NONE;) {
    const FRAGMENT* f = zbuf_fragment(im, index);
    if (f->next == FRAG_NONE && f->depth == im->empty_depth) {
      float bg[3];
      background_colour(im, column, row, bg);
      for (int i = 0; i < 3; ++i) sum[i] += T[i] * bg[i];
      break;
    }
    for (int i = 0; i < 3; ++i) sum[i] += T[i] * (float)f->colour[i + 1];
    if (pentone && (f->colour[0] & FRAG_PENTONE))
      patter_dot(f->pen, T[0] * f->weight[0], T[1] * f->weight[1], T[2] * f->weight[2], f->u,
                 f->v);
    for (int i = 0; i < 3; ++i) T[i] *= (float)f->transmit[i + 1] / 255.0f;
    if (T[0] < 0.0004f && T[1] < 0.0004f && T[2] < 0.0004f) break;
    index = f->next;
  }
  const int alpha = (int)((1.0f - (T[0] + T[1] + T[2]) * 0.33333334f) * 256.0f);
  out[0] = (uint8_t)std::clamp(alpha, 0, 255);
  uint8_t rgb[3];
  illum_colour_bytes(sum, rgb);
  for (int i = 0; i < 3; ++i) out[i + 1] = rgb[i];
}
