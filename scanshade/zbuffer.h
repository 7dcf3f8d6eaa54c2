// The z-buffer band renderer: turns one frame into one raster file. The image buffer is
// sized once from the machine's memory and cut into bands of rows; each band reads the
// design file again, takes the samples the scan converter delivers, keeps per cell either
// one opaque colour or a depth-sorted list of transparent fragments, and resolves its rows
// through the output filter. Fragments are addressed by 32-bit indices, never pointers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "pen/pen.h"
#include "platform/memory.h"
#include "rdpwrf/rdpwrf.h"
#include "scanshade/band.h"

struct OUTFILT;

// ---- Cells and fragments --------------------------------------------------------------

// "No fragment": the end of a list and the empty free list.
constexpr uint32_t FRAG_NONE = 0xFFFFFFFFu;

// One sample of the band. A depth with the sign bit clear is an opaque sample whose word
// is a colour word (flags << 24 | red << 16 | green << 8 | blue); a depth with the sign
// bit set is a fragment list: minus the depth of its front fragment, and the word is the
// front fragment's index. Sample depths are never -0.0 (they are stored as +0.0), so the
// sign bit alone tells the two apart.
struct ZCELL {
  float depth;
  uint32_t word;
};

// Fragment flag bits (colour[0]).
enum : uint8_t {
  FRAG_TRANSMITS = 0x01,  // light passes through this surface
  FRAG_PENTONE = 0x02     // pen-coded data present
};

// A fragment, and the sample record that illumination fills. Without a pen-coded image
// only the first 16 bytes are kept in fragment memory; with -P all 40.
struct FRAGMENT {
  float depth;
  uint32_t next;        // farther fragment, or FRAG_NONE
  uint8_t transmit[4];  // [0] 1 when the sample lets light through; [1..3] red, green, blue 0-255
  uint8_t colour[4];    // [0] flags; [1..3] red, green, blue 0-255
  int32_t pen;          // pen of the pen-coded image, -1 none
  float weight[3];      // lighting multipliers of red, green, blue
  float u, v;           // surface parameters
};
static_assert(sizeof(FRAGMENT) == 40, "fragment record layout");
constexpr size_t FRAG_SIZE_PLAIN = 16;
constexpr size_t FRAG_SIZE_PENTONE = 40;

// The transmission word of a surface that lets no light through.
extern const uint8_t zero_trgb[4];

// Colour word of a fragment's colour bytes.
inline uint32_t frag_colour_word(const FRAGMENT& f) {
  return (uint32_t)f.colour[0] << 24 | (uint32_t)f.colour[1] << 16 |
         (uint32_t)f.colour[2] << 8 | f.colour[3];
}

// ---- Image record ---------------------------------------------------------------------

// Memory from check_malloc (so that running out names the buffer), given back with free.
struct ZBUF_FREE {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using ZBUF_BLOCK = std::unique_ptr<T, ZBUF_FREE>;

// The line locks of a band: constructed in check_malloc'd storage, destroyed and freed
// together.
struct ZBUF_LOCKS_FREE {
  size_t count = 0;
  void operator()(std::mutex* locks) const;
};
using ZBUF_LINE_LOCKS = std::unique_ptr<std::mutex[], ZBUF_LOCKS_FREE>;

// One per process (active_view), made at the first frame and kept for all frames.
struct IMAGE {
  PWRF_LIGHT* lights;         // this frame's copy of the view's lights (first word)
  uint8_t fog[3];             // fog colour: the background's red, green, blue
  int x0, x1;                 // input window columns
  int y0;                     // first row of the band (never below 0)
  std::atomic<int> y1;        // last row of the band; lowered when the band gives way
  int ylast;                  // last row of the input window
  int next_row;               // next row to resolve and write
  int width;                  // x1 - x0 + 1, the cells' row stride
  int image_rows;
  float clip_normals[4][3];   // top, right, bottom, left
  // Changed (to a number never used before) whenever y0, y1 or the clip normals change,
  // under the fragment lock or with no worker drawing; 0: not yet numbered. Threads keep
  // their own copy of the band's planes and take the lock only when this moved.
  std::atomic<uint64_t> clip_generation;
  int band_height;
  int plan_y0;                // first row of the frame, where the plan of band cells starts
  uint32_t bg_word;           // 0, red, green, blue of QZ_bg
  int line_length;
  ZBUF_BLOCK<uint8_t> lines[4];  // alpha, red, green, blue output rows
  // memory_size bytes: cells from the start, fragments from the end. Asked of the system
  // as a large block (huge pages where offered): the span loop goes from row to row of
  // cells, and small pages would put each row on pages of its own.
  PlatLargeBlock buffer;
  size_t memory_size;
  size_t frag_size;           // 16, or 40 with -P
  size_t frag_floor;          // byte offset fragments may not go below
  size_t frag_top;            // byte offset of the lowest fragment carved so far
  uint32_t free_frags;        // free list
  // Overflow blocks in the order taken, kept for the process. Room for the whole budget
  // is reserved up front, so taking a block never moves the table under a reader.
  std::vector<ZBUF_BLOCK<uint8_t>> blocks;
  size_t block_capacity;      // the budget in blocks
  size_t blocks_used;         // blocks in use this band; the rest are spare
  ZBUF_LINE_LOCKS line_locks;  // one per row of a full band
  float empty_depth;          // 0.0 in perspective, 1e30 otherwise
  int photo_image;            // the view has a photo-match image (background from it)
  OUTFILT* filter;
  bool write_failed;          // the frame's output could not be written whole
  // A finished band's rows resolved into planes (alpha, red, green, blue; 4 bytes a cell),
  // so that the next band may draw into the cells while the output filter takes them;
  // made at the first band whose output overlaps the next band, kept for the process.
  PlatLargeBlock band_planes;
};

// The fragment lock: free list, top, floor, overflow blocks and band shrinking. A thread
// holding a line lock may take it, never the reverse.
extern std::mutex zbuf_fragment_lock;

// Bytes of one overflow block (40 fragments of 16 bytes or 16 of 40) and what each costs
// of the budget.
constexpr size_t ZBUF_BLOCK_BYTES = 640;
constexpr size_t ZBUF_BLOCK_COST = 656;

// The fragment of an index (buffer slots first, then overflow blocks).
FRAGMENT* zbuf_fragment(IMAGE* image, uint32_t index);
// The cell of a row and column of the current band.
inline ZCELL* zbuf_cell(IMAGE* image, int row, int column) {
  return reinterpret_cast<ZCELL*>(image->buffer.get()) +
         (size_t)(row - image->y0) * (size_t)image->width + (size_t)(column - image->x0);
}

// ---- Thread sample state --------------------------------------------------------------

// What the rendering thread knows of the sample being drawn; one per thread.
struct ZBT {
  float x, y, z;                              // sample position and depth
  float origin_x, origin_y, origin_depth;     // depth plane
  float depth_per_column, depth_per_row;
  int transparent;                            // symbology transmits more than 0.001
  SYMBOLOGY symbology;                        // copy of the current symbology
  const SYMBOLOGY* symbology_address;
  const PEN_ATOM* atom;                       // the element's pen atom
};
extern thread_local ZBT zbt;

// ---- Buffer sizing --------------------------------------------------------------------

// The image buffer's size for memory bytes (what inqmemory granted, 1 MiB already taken
// off) and an image of xsize x ysize samples; *budget gets the bytes overflow blocks may
// take. At least one row of xsize cells and a spare cell always fit.
size_t zbuf_buffer_size(int64_t memory, int xsize, int ysize, size_t* budget);

// ---- Frames ---------------------------------------------------------------------------
// A frame that fails has said why (qz_printf) and gives 0; the program decides to end.

// Renders the current view into name: one image, one eye (-l, -r) or a stereo pair (-E).
// 1, or 0 when the frame failed or the job was killed.
int process_image(const char* name);
// Renders one image into name (null: "scanshade.rgb"); 1, or 0 as process_image.
int generate_image(const char* name);

// The steps of generate_image, for callers that feed samples themselves:
// sets up the frame and the first band (the output file is open afterwards); 0 when the
// output could not be set up (nothing is held then) or the job was killed,
int zbuf_frame_begin(const char* name);
// reads the design file into the current band; 0 when the job was killed meanwhile,
int zbuf_load_band();
// resolves and writes the band; 1 when another band follows (it is then set up), 0 when
// the image is complete and the output closed (write_failed set when that failed),
int finish_band(IMAGE* image);
// and releases what the frame held (the image record and buffer stay).
void zbuf_frame_end();
// Frees the image record and buffer (tests; a program keeps them until it ends).
void zbuf_reset();
// Makes the image record with a buffer of size bytes and an overflow budget of budget
// bytes instead of sizing it from the machine's memory (tests).
void zbuf_use_buffer_size(size_t size, size_t budget);

// Clips the design file to the user's region for the loading pass; 0 when the region is
// empty ("Error in user-specified window").
int setup_view_clipping();
// The user's region (-x -X -y -Y) in an image of xsize x ysize. 1, or 0 after "Error in
// user-specified window" when the region holds no pixel.
int filt_win_resolve(int xsize, int ysize, int* xlo, int* ylo, int* xhi, int* yhi);
// Opens the output filter of a frame; the input window in samples comes back. Null after
// the message when the region is empty or the file cannot be written; no file is left
// open then.
OUTFILT* filt_init(const char* name, int xsize, int ysize, int factor, int* x0, int* y0,
                   int* x1, int* y1);

// ---- Samples --------------------------------------------------------------------------
// The span consumer and the depth plane the scan converter calls are in band.h.

// Spans of opaque material are depth-tested first and their visible samples shaded
// together (the same image); false takes every sample through the one-sample depth
// test (tests compare the two).
extern bool zbuf_shade_spans;

// Resolves a cell into alpha, red, green, blue (sample position column, row).
void resolve_cell(IMAGE* image, const ZCELL* cell, int column, int row, uint8_t out[4]);

// ---- Texture coordinates (texmap.cpp) ----------------------------------------------------
// Bump maps (pen/bumpmap.h), pattern substitution (patter_*) and the environment
// (enviro_*) are the pen library's (pen/pen.h).

// Texture coordinates (s, t) of (u, v) through a texture matrix, and the directions along
// which s and t grow.
void parametric_to_texture(const float U[3], const float V[3], const real matrix[9], float u,
                           float v, float* s, float* t, float Ts[3], float Tt[3]);
