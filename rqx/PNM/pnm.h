// The PNM module's own record and the pieces its source files share. Callers outside
// rqx/PNM/ reach the module through its registration, the GFILE's slots and the
// run-length converters declared in rqx/rqx_module.h.
#pragma once

#include <cstdint>

#include "rqx/rqx_module.h"

// Kinds 1 to 3 are plain text, 4 to 6 raw; kind - 3 (or + 3) switches the encoding of the
// same image class: 1 and 4 bitmaps, 2 and 5 grey, 3 and 6 colour.
constexpr int PNM_PLAIN_TO_RAW = 3;
constexpr int PNM_DEFAULT_MAXVAL = 255;
constexpr int PNM_LARGEST_MAXVAL = 65535;  // two bytes a sample above 255
constexpr int PNM_PLAIN_COMPRESSION = 7;   // header id 501 of a plain-text file

struct PNM_SPECS {
  int16_t kind;     // 1 to 6; 0 when the handle's layout fits no kind
  int32_t maxval;   // largest sample value
  int32_t width;
  int32_t height;
};

inline PNM_SPECS* pnm_specs(GFILE* f) { return static_cast<PNM_SPECS*>(f->specs); }
inline bool pnm_plain(int kind) { return kind >= 1 && kind <= 3; }
inline bool pnm_bitmap(int kind) { return kind == 1 || kind == 4; }
inline bool pnm_colour(int kind) { return kind == 3 || kind == 6; }
inline bool pnm_space(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// Passes over the rest of a comment, up to and including its line end.
inline void pnm_skip_comment(GFILE* f) {
  int c;
  do c = f->fgetc(f->file);
  while (c != EOF && c != '\n' && c != '\r');
}
// Bytes of one packed bilevel line of the library (16-bit words).
inline size_t pnm_packed_bytes(int width) { return (size_t(width) + 15) / 16 * 2; }

// Reading (pnmgetli.cpp).
int RQX_PNM_getline(GFILE* f, int count, void** planes);
int RQX_PNM__getline(GFILE* f, int count, void** planes);
int RQX_PNM_getrleline(GFILE* f, int count, void** planes);

// Writing (pnmputli.cpp).
int RQX_PNM_write_header(GFILE* f);
int RQX_PNM_putline(GFILE* f, int count, void** planes);
int RQX_PNM__putline(GFILE* f, int count, void** planes);
void RQX_PNM_close(GFILE* f);
void RQX_PNM_freespecs(GFILE* f);

// Header data and layout (pnminfo.cpp).
int RQX_PNM_get_header(GFILE* f, int id, void* value);
int RQX_PNM_set_header(GFILE* f, int id, void* value);
int RQX_PNM_get_stat(GFILE* f, GSTAT* stat);
int RQX_PNM_set_stat(GFILE* f, GSTAT* stat);
int RQX_PNM_get_format(GFILE* f);
int RQX_PNM_copydata(GFILE* f, GFILE* destination);
int RQX_PNM_get_num_images(GFILE* f);
int RQX_PNM_randomize(GFILE* f);
// Bands and bits of the handle from the kind.
void pnm_layout_from_kind(GFILE* f, int kind);
// A cleared line-position table of `lines` entries in place of the handle's; false with
// status RQX_NO_MEMORY.
bool pnm_new_line_table(GFILE* f, int64_t lines);

// Positioning (pnmpos.cpp).
int RQX_PNM_seek(GFILE* f, int line);
void RQX_PNM_rewind(GFILE* f);

// The run-length converters of one line (pnmmisc.cpp) are declared in rqx/rqx_module.h.

// Opens (pnmopen.cpp).
GFILE* RQX_open_PNM_r(GFILE* f);
int RQX_open_PNM_w(GFILE* f);
void pnm_install_slots(GFILE* f);
