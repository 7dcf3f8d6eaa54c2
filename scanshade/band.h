// What the scan converter and the geometry FIFO need of the band renderer: the band being
// drawn (an image record they only pass along), its window and clip planes, the depth
// plane and symbology of the primitive being drawn, the span consumer that takes its
// samples, and the progress report. The renderer itself (cells, fragments, frames) is in
// zbuffer.h; neither the scan converter nor the FIFO needs to see it.
#pragma once

#include <cstdint>

struct IMAGE;
struct PEN_ATOM;

// The band being drawn; null while no frame is set up.
extern IMAGE* active_view;

// Attribute function of a primitive: at a world point, the surface parameters u, v, the
// directions along which they grow and the face normal.
typedef void (*ATTRIBUTE_FN)(void* record, float x, float y, float z, float* u, float* v,
                             float U[3], float V[3], float normal[3]);

// The current band's window: columns x0..x1, rows y0..y1. Safe while workers draw.
void band_window(IMAGE* image, int* x0, int* y0, int* x1, int* y1);
// The four planes bounding the current band (top, right, bottom, left): a point and an
// inward normal each. Safe while workers draw.
void inq_clip(IMAGE* image, int* count, float points[4][3], float normals[4][3]);
// The band's rows in the cells of the frame's plan: the rows bands of full height have,
// counted from the frame's first row. A band that gave rows up, and the bands after it,
// start and end inside such cells; primitives are clipped against the planes of each cell
// they draw in, never against the band's own, so the samples of a row do not depend on
// where its band began or how many rows it gave up (with workers, a matter of timing).
// Without a band that gave way, each band is one whole cell. Safe while workers draw.
struct BAND_CELL {
  int first, last;                     // rows of the band inside the cell
  float points[4][3], normals[4][3];  // the cell's planes, as inq_clip gives a band's
};
constexpr int BAND_CELLS_MOST = 2;  // a band is never taller than a cell
// Fills cells (top first) and returns how many; 0 when the band has no rows.
int band_cells(IMAGE* image, BAND_CELL cells[BAND_CELLS_MOST]);
// Sets the thread's depth plane from three world points; 1 when the triangle is edge-on
// in the image (nothing to draw).
int initialize_planes(IMAGE* image, const float p0[3], const float p1[3], const float p2[3]);
// Makes a pen atom's symbology the thread's current one.
void zbuf_set_symbology(IMAGE* image, const PEN_ATOM* atom);
// The rows of the band a drawing thread draws. With workers the band's rows are dealt out
// in groups of `group` rows, group k to worker k % workers, and each worker draws only its
// own rows: every cell then sees the elements in the order the reader read them, as with
// one thread, and no two threads write one row. Any other thread draws every row.
struct BAND_SHARE {
  int workers = 1;  // 1: every row
  int index = 0;    // this worker's number
  int first_row = 0;
  int group = 1;
};
extern thread_local BAND_SHARE band_share;
// True when the calling thread draws the samples of this row. The scan converters step
// their edges through every row and only leave out the sampling of other threads' rows,
// so the samples of a row are exactly those of a conversion that drew every row.
inline bool band_row_drawn_here(int row) {
  const BAND_SHARE& s = band_share;
  if (s.workers <= 1 || row < s.first_row) return true;
  return (row - s.first_row) / s.group % s.workers == s.index;
}

// Waits until the band's cells may be drawn into: the output of the band before, which
// runs while this band is read, has resolved its rows (the calling thread resolves some
// of them meanwhile, where they are resolved apart from the cells) and emptied the cells;
// the rows may still be being written. Every drawing thread calls it before its first
// sample of a band.
void band_wait_ready();

// Span consumer of the scan converter: samples first..last of a row, flagged 'h' when
// inside. Returns 1 to stop the primitive (the row lies past the band, or fragment memory
// ran out and the band gave the row up).
int normal_band_jitter(IMAGE* image, int row, int first, int last, const float* xs,
                       const float* ys, const char* flags, ATTRIBUTE_FN attribute,
                       void* record);

// Held by a scan converter's entry point around the conversion of one primitive: opaque
// samples of all its spans are shaded together, and every one is stored by the time it
// goes out of scope. The image is the one normal_band_jitter would have given; the thread
// must not change its depth plane or symbology while one is held.
class ZbufPrimitive {
 public:
  ZbufPrimitive();
  ~ZbufPrimitive();
  ZbufPrimitive(const ZbufPrimitive&) = delete;
  ZbufPrimitive& operator=(const ZbufPrimitive&) = delete;
};

// Modes of update_gui; any value above UPDATE_GUI_START is a start time in seconds.
enum : int64_t {
  UPDATE_GUI_TICK = 0,         // report at most once a second
  UPDATE_GUI_LOAD_DONE = 1,    // report and print the load time
  UPDATE_GUI_RENDER_DONE = 2,  // report and print the render time
  UPDATE_GUI_START = 5
};
// Progress report. Returns 1 while the render may go on, 0 once the job was killed (the
// render then stops at the end of the band it is loading).
int update_gui(int64_t mode);
