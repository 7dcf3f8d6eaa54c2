// The XBM module's own record and the pieces its source files share: the text reader that
// walks the C source of the file, the definition-line parser, the name rules and the slots
// the opens install. Callers outside rqx/XBM/ reach the module only through its
// registration and the GFILE's slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rqx/rqx_module.h"

// ---- Text ------------------------------------------------------------------------------------

constexpr int XBM_TEXT_BUFFER = 516;   // bytes of the handle's text-line buffer
constexpr int XBM_TEXT_LINE = 512;     // at most this much of the file in it at once
constexpr int XBM_NAME_SIZE = 32;      // identifier prefix, terminating zero included
constexpr int64_t XBM_PROBE_LIMIT = 4097;  // the probe reads definitions below this offset

// Delimiters of definition lines and of the bytes of the array.
constexpr const char* XBM_DEFINE_DELIMS = " \n\t\r";
constexpr const char* XBM_DATA_DELIMS = ",}\n\t\r ";

// Where the token reader stands: the buffer holds `length` bytes of text read from file
// offset `offset`; the next text starts at offset + consumed; scanning goes on at `pos`.
struct XBM_TEXT {
  char* buffer;               // the handle's text_line
  int64_t offset;
  int32_t length;
  int32_t consumed;
  int32_t pos;
};

// Token reader modes.
enum : int { XBM_CONTINUE = 0, XBM_FRESH_LINE = 1, XBM_SAME_LINE = 2 };

// A token: its first byte in the buffer and its length; file offset of its first byte.
struct XBM_TOKEN {
  const char* text;
  int32_t length;
  int64_t offset;
};

// ---- The module's record -----------------------------------------------------------------------

// The first XBM_SPECS_COPIED bytes are what a copy between handles carries.
struct XBM_SPECS {
  int32_t x_hot;
  int32_t y_hot;
  char name[XBM_NAME_SIZE];   // letters, digits and '_' only, never starting with a digit
  // Kept beside the fields above: the reader's state and the line it stands at the start of.
  XBM_TEXT text;
  int32_t text_line;          // -1: unknown
};
constexpr size_t XBM_SPECS_COPIED = 40;
static_assert(offsetof(XBM_SPECS, text) >= XBM_SPECS_COPIED, "copied part of the XBM record");

inline XBM_SPECS* xbm_specs(GFILE* f) { return static_cast<XBM_SPECS*>(f->specs); }

// ---- Shared routines ----------------------------------------------------------------------------

// Text reader (xbmmisc.cpp). Starts reading at `offset` with nothing in the buffer.
void xbm_text_start(XBM_TEXT* t, char* buffer, int64_t offset);
// Next token delimited by any of `delims`; false when none (the end of the file, or of the
// line in XBM_SAME_LINE mode).
bool xbm_return_token(GFILE* f, XBM_TEXT* t, const char* delims, int mode, XBM_TOKEN* token);
// File offset at which the reader goes on scanning.
inline int64_t xbm_text_position(const XBM_TEXT* t) { return t->offset + t->pos; }
// The handle's text-line buffer, allocated on first use; null with status 0x0C2A80A6.
char* xbm_text_buffer(GFILE* f);
// The identifier prefix made of the part of `path` after its last '/': every byte that is
// not an ASCII letter or digit becomes '_', a leading digit gets a '_' before it, and the
// result is cut to 31 characters.
void xbm_name_from_path(const char* path, char name[XBM_NAME_SIZE]);
// One byte of the array from its token ("0x" and one or two hex digits' worth); false
// for anything else.
bool xbm_parse_byte(const XBM_TOKEN& token, unsigned char* value);
// The bit-reversed byte (first pixel moved from the least to the most significant bit).
unsigned char xbm_reverse(unsigned char byte);

// Definition lines (xbmopen.cpp): 1 go on, 0 stop. hot: where x and y hot go (may be null).
int RQX_xbm_get_define_line(GFILE* f, XBM_TEXT* t, int32_t* x_hot, int32_t* y_hot);

// Bytes of one image line in the file.
inline int64_t xbm_line_bytes(const GFILE* f) { return (int64_t(f->width) + 7) / 8; }

// Reading (xbmgetli.cpp).
int RQX_xbm_getline(GFILE* f, int count, void** planes);
int RQX_xbm_get_line(GFILE* f, int count, void** planes);

// Positioning (xbmseek.cpp).
int RQX_xbm_seek(GFILE* f, int line);
void RQX_xbm_rewind(GFILE* f);
int RQX_xbm_gobbleline(GFILE* f);
// Puts the reader at the start of `line`, whose position is recorded.
void xbm_resume_at(GFILE* f, int line);

// Writing and closing (xbmmisc.cpp).
int RQX_xbm_putline(GFILE* f, int count, void** planes);
int RQX_xbm_write_header(GFILE* f);
void RQX_xbm_close(GFILE* f);
void RQX_xbm_freespec(GFILE* f);

// Header data and layout (xbminfo.cpp).
int RQX_xbm_get_header(GFILE* f, int id, void* value);
int RQX_xbm_set_header(GFILE* f, int id, void* value);
int RQX_xbm_get_stat(GFILE* f, GSTAT* stat);
int RQX_xbm_set_stat(GFILE* f, GSTAT* stat);
int RQX_xbm_get_format(GFILE* f);
int RQX_xbm_copy_data(GFILE* f, GFILE* other);
int RQX_xbm_get_numimages(GFILE* f);
int RQX_xbm_randomize(GFILE* f);
// A new line-position table of height + 1 cleared entries; false with status 0x0C2A80A6.
bool xbm_new_line_table(GFILE* f);

// Opens and the probe (xbmopen.cpp).
int xbm_file(const char* name, GFILE* f);
GFILE* RQX_open_xbm_r(GFILE* f);
int RQX_open_xbm_w(GFILE* f);

// Header-data ids of the hot spot and the identifier prefix.
constexpr int XBM_HDR_X_HOT = 650;
constexpr int XBM_HDR_Y_HOT = 651;
constexpr int XBM_HDR_NAME = 652;
