// The image pack: one raster image in memory (an impack record), its conversion between
// 24-bit RGB, 8-bit grey and 8-bit indexed layouts, the colour quantiser that makes an
// indexed image of a 24-bit one, and the writer that hands the record to the raster file
// library. Plain functions with process-wide settings and integer result codes.
#pragma once

#include <cstdint>

#include "rqx/rqx.h"

// ---- Result codes ---------------------------------------------------------------------

enum : int {
  IMP_OK = 0,
  IMP_INTERRUPTED = 1,       // the caller's interrupt callback stopped the operation
  IMP_NO_MEMORY = 2,
  IMP_READ_FAILED = 3,
  IMP_WRITE_FAILED = 4,
  IMP_NULL_PACK = 5,
  IMP_INSANE_PACK = 6,
  IMP_INVALID_FILE = 7,      // also: a null output name
  IMP_TRUNCATED = 8,
  IMP_BAD_PARAMETER = 9,
  IMP_BAD_FORMAT = 10,       // data type the standard does not take
  IMP_BAD_STANDARD = 11,
  IMP_BAD_FILTER_FILE = 12,
  IMP_NO_FILTER = 13,
  IMP_FILTER_NOT_24 = 14,
  IMP_MERGE_NOT_24 = 15,
  IMP_MERGE_MISMATCH = 16,
};

// The texts of the result codes by code (empty for 0 and 1), then a null entry.
extern const char* const impack_error_texts[];

// ---- The record -----------------------------------------------------------------------

constexpr uint32_t IMP_SANITY = 0x137f0732;

// Raster standards an image pack writes (the raster library's numbers).
constexpr int32_t IMP_STD_FIRST = RQX_STD_CALV, IMP_STD_LAST = RQX_STD_PCX;

struct impack {
  char* name;               // owned: the full file name
  char* base_name;          // into name: after its last separator, or the whole name
  int32_t standard;         // RQX_STD_CALV .. RQX_STD_PCX, -1 unset
  int32_t data_type;        // RQX_DT_BYTE, RQX_DT_BYTERUNS, RQX_DT_RGB_BYTERUNS, RQX_DT_RGB; -1 unset
  int32_t width;
  int32_t height;
  int32_t size;             // width x height, the bytes of each plane
  int32_t reserved;
  int32_t num_colours;      // colour-table entries; 0 means no table
  GVLT* colour_table;       // owned, num_colours entries, components 16-bit (v x 257 for 8-bit v)
  uint8_t* index_plane;     // owned: the plane of an 8-bit image (grey, or table indices)
  uint8_t* red_plane;       // owned: the three planes of a 24-bit image
  uint8_t* green_plane;
  uint8_t* blue_plane;
  uint32_t bg_red;          // written to the file as the application values 11, 12, 13
  uint32_t bg_green;
  uint32_t bg_blue;
  uint32_t sanity;          // IMP_SANITY while the record is valid
};

// ---- Settings (one set per process) ---------------------------------------------------

extern int imp_verbose;          // non-zero: every failure prints one message (level 2)
extern int imp_last_error;       // the last result above 1
extern int imp_keep_buffers;     // non-zero: the caller owns planes and table
extern double imp_aspect_ratio;  // written as the pixel aspect while it differs from 1.0

// ---- Callbacks ------------------------------------------------------------------------

// Given the pending event kinds that are in the operation's mask; non-zero stops it.
using imp_interrupt_fn = int (*)(uint32_t pending);
// How the long operations learn which event kinds are pending (the window layer's
// Inq_events in a program that runs one; without it nothing is pending and no interrupt
// callback is called).
using imp_event_inquiry_fn = int (*)(uint32_t* pending);
void imp_set_event_inquiry(imp_event_inquiry_fn inquiry);

// A message: its code (the flag bit that asked for it) and its text.
using imp_message_fn = void (*)(int code, const char* text);

// Message flag bits.
enum : int {
  IMP_MSG_WRITING = 2,      // "Writing file : " and the name
  IMP_MSG_PROGRESS = 4,     // line and colour counters
  IMP_MSG_FLUSHING = 8,     // "Flushing file : ..."
  IMP_MSG_CONVERTING = 10,  // code of "Converting : %s" (sent with flag 2 or 8)
  IMP_MSG_QUANTISER = 16,   // the quantiser's own messages
  IMP_MSG_STAGES = 32,      // the quantiser's stage names
};

// Dithering methods of the conversion and the quantiser.
enum : int { IMP_DITHER = 0, IMP_CLOSEST = 1 };
// Colour mode of the conversion.
constexpr int IMP_GREY = 2;

// ---- Operations -----------------------------------------------------------------------

// A new record with the values of an empty image; 2 (and a null pointer) without memory.
int imp_alloc(impack** pack);
// Frees the record, its name and (unless imp_keep_buffers) its planes and table; the
// pointer becomes null. 5 for a null or insane record, which is left alone.
int imp_free(impack** pack);

// Converts the image in place to the data type for the standard (see docs/impack.md).
int imp_convert(impack* pack, int standard, int data_type, int colour_mode, int automatic_type,
                int dither_method, int num_colours, double gamma, uint32_t interrupt_mask,
                int interrupt_period, imp_interrupt_fn interrupt, int message_flags,
                int message_period, imp_message_fn message);

// The colour quantiser: a colour table of at most num_colours entries and the index plane
// of a 24-bit image; the colour planes are left to the caller.
int imp_make_vlt(impack* pack, int dither_method, int num_colours, double gamma,
                 uint32_t interrupt_mask, int interrupt_period, imp_interrupt_fn interrupt,
                 int message_flags, int message_period, imp_message_fn message);

// TIFF compression codes the writer passes on.
enum : int { IMP_TIFF_DEFAULT = 0, IMP_TIFF_NONE = 1, IMP_TIFF_LZW = 5 };

struct imp_write_request {
  impack* pack;
  const char* file_name;
  int tiff_compression;     // IMP_TIFF_*, used for TIFF only
  uint32_t interrupt_mask;
  int interrupt_period;
  imp_interrupt_fn interrupt;
  int message_flags;
  int message_period;
  imp_message_fn message;
};

// Writes the image to a raster file of its standard and data type.
int imp_write(const imp_write_request* request);

// Whether the standard takes the data type (the pack's supported combinations).
bool imp_type_supported(int standard, int data_type);
