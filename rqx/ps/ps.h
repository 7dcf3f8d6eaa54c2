// The PostScript writer's private record and the routines its source files share: the
// write open, the small slots and the registration (psopen.cpp), the layout and colour
// table (psinfo.cpp), and the prologue, lines and trailer (psputli.cpp). The module only
// writes: a page holds one 8-bit grey image, hex-coded, turned by 90 degrees, scaled to
// fit and centred on a US Letter page. Only the module and its tests include this header.
#pragma once

#include <cstdint>

#include "rqx/rqx_module.h"

constexpr int PS_COLOURS = 256;               // entries of the colour and hex tables
constexpr int PS_PIXELS_PER_TEXT_LINE = 40;   // 80 hex characters

// The page (US Letter, in points) and the room the image may take on it: its width runs
// up the long side, its height across the short side.
constexpr int PS_PAGE_CENTRE_X = 306;
constexpr int PS_PAGE_CENTRE_Y = 396;
constexpr double PS_ROOM_LONG = 720.0;
constexpr double PS_ROOM_SHORT = 540.0;

// Grey of a colour: (77 R + 150 G + 29 B) >> 8.
constexpr int PS_GREY_RED = 77;
constexpr int PS_GREY_GREEN = 150;
constexpr int PS_GREY_BLUE = 29;
inline int ps_grey(int red, int green, int blue) {
  return (PS_GREY_RED * red + PS_GREY_GREEN * green + PS_GREY_BLUE * blue) >> 8;
}

// Colour table kind of a GSTAT that carries a table of 8-bit entries.
constexpr int32_t PS_VLT_KIND_8BIT = 2;

// One per open file, hung on the GFILE as its specs (calloc'd; the core frees it).
struct PS_SPECS {
  unsigned char colour_table[PS_COLOURS][3];  // red, green, blue; the grey ramp at open
  char hex_table[PS_COLOURS][3];              // two upper-case hex digits of the entry's grey, NUL
  int32_t colour_count;                       // entries in use; 256 at open
  int32_t width;                              // taken from the handle with the header
  int32_t height;
  // Kept beside the fields above: the first write failure; the file takes nothing more.
  int32_t write_status;
};

inline PS_SPECS* ps_specs(GFILE* f) { return static_cast<PS_SPECS*>(f->specs); }

// Where an image of width x height pixels lands on the page: the placed size in points
// (each at least 1, so that no image vanishes), the origin of the translate, and the
// bounding box of the placed image.
struct PS_PLACEMENT {
  int32_t placed_width;    // W', up the page
  int32_t placed_height;   // H', across the page
  int32_t origin_x;        // (H' >> 1) + 306
  int32_t origin_y;        // 396 - (W' >> 1)
  int32_t llx, lly, urx, ury;
};
// width and height must be positive.
PS_PLACEMENT RQX_ps_place(int32_t width, int32_t height);

// psopen.cpp
int RQX_ps_open_w(GFILE* file);
void init_ps_struct(PS_SPECS* specs);

// psinfo.cpp
void RQX_ps_convert_ctab2hextab(GFILE* file);
int RQX_ps_set_stat(GFILE* file, GSTAT* stat);
int RQX_ps_get_stat(GFILE* file, GSTAT* stat);
int RQX_ps_set_hdr_data(GFILE* file, int id, void* value);
int RQX_ps_getvlt(GFILE* file, GVLT* vlt);
int RQX_ps_get_format(GFILE* file);

// psputli.cpp
int RQX_ps_write_header(GFILE* file);
int RQX_ps_putline(GFILE* file, int count, void** planes);
void RQX_close_ps(GFILE* file);
