// The USGS module's own record, the layout of the file and the pieces its source files
// share. Callers outside rqx/USGS/ reach the module through its registration and the
// GFILE's slots.
//
// A USGS file is an untiled 8-bit image, one grey band or three bands one after the
// other, behind four header records of ASCII text, each one image line long: record k
// starts at (k - 1) x W and its first 400 bytes are text. Band 1 starts at 4 W; band 2 at
// (H + 4) x W and band 3 at (2 H + 4) x W.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rqx/rqx_module.h"

constexpr size_t USGS_TEXT = 400;              // text bytes of a header record
constexpr int USGS_RECORDS = 4;
constexpr int32_t USGS_MIN_WRITE_WIDTH = 400;  // a record must hold its text

// Fields of record 1 (offset, width).
struct USGS_FIELD {
  size_t at;
  size_t width;
};
constexpr USGS_FIELD USGS_HEMISPHERE = {38, 1};
constexpr USGS_FIELD USGS_EAST_WEST = {39, 1};
constexpr USGS_FIELD USGS_CODE_141 = {141, 3};
constexpr USGS_FIELD USGS_LINES = {144, 6};
constexpr USGS_FIELD USGS_SAMPLES = {150, 6};
constexpr USGS_FIELD USGS_BAND_CODE = {156, 3};
constexpr USGS_FIELD USGS_CODE_159 = {159, 3};
constexpr USGS_FIELD USGS_CODE_162 = {162, 3};
constexpr USGS_FIELD USGS_CODE_165 = {165, 2};
constexpr USGS_FIELD USGS_CODE_167 = {167, 2};
constexpr USGS_FIELD USGS_CODE_169 = {169, 2};
constexpr USGS_FIELD USGS_ANGLE = {171, 24};   // header id 29
constexpr USGS_FIELD USGS_CODE_195 = {195, 3};
constexpr USGS_FIELD USGS_CODE_204 = {204, 3};
// Record 3 and record 4 fields.
constexpr USGS_FIELD USGS_X_TRANSLATION = {288, 24};
constexpr USGS_FIELD USGS_Y_TRANSLATION = {312, 24};
constexpr USGS_FIELD USGS_X_SCALE = {59, 12};
constexpr USGS_FIELD USGS_Y_SCALE = {71, 12};
constexpr USGS_FIELD USGS_RESOLUTION = {276, 6};

constexpr int32_t USGS_BAND_GREY = 1;
constexpr int32_t USGS_BAND_RGB = 5;
constexpr int USGS_HDR_TEXTS = 720;            // the four header texts
constexpr double USGS_TWO_PI = 6.283185307179586;

struct USGS_INFO {
  char text[USGS_RECORDS][USGS_TEXT];
  int32_t band_code;
  int32_t code_162;
  int32_t code_159;
  void* band_streams[2];         // bands 2 and 3 of a three-band file being read
};

inline USGS_INFO* usgs_info(GFILE* f) { return static_cast<USGS_INFO*>(f->specs); }

int usgs_file(GFILE* file);
GFILE* RQX_USGS_open_r(GFILE* file);
int RQX_USGS_open_w(GFILE* file);

// A field's number: leading blanks, an optional sign and digits; 0 for none.
int64_t usgs_int(const char* text, USGS_FIELD field);
// A field's real number; the exponent letter "D" counts as "E". 0.0 for none.
double usgs_real(const char* text, USGS_FIELD field);
// The probe's checks of the fields of record 1 (the 400 bytes of its text), in the order
// of the fields; false at the first that fails.
bool usgs_record_one_fits(const char* record);
// True when a byte may stand in a header text: a letter, digit, punctuation or space.
inline bool usgs_printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

int RQX_USGS_get_line(GFILE* file, int count, void** planes);
int RQX_USGS_getrleline(GFILE* file, int count, void** planes);
int RQX_USGS_putline(GFILE* file, int count, void** planes);
int RQX_USGS_put_line(GFILE* file, int count, void** planes);
int RQX_USGS_putrleline(GFILE* file, int count, void** planes);
int RQX_USGS_gethdr(GFILE* file, int id, void* value);
int RQX_USGS_sethdr(GFILE* file, int id, void* value);
int RQX_USGS_getstat(GFILE* file, GSTAT* stat);
int RQX_USGS_setstat(GFILE* file, GSTAT* stat);
int RQX_USGS_getformat(GFILE* file);
int RQX_USGS_initstdhdr(GFILE* file, GFILE* other);
int RQX_USGS_wrthdr(GFILE* file);
int RQX_USGS_seek(GFILE* file, int line);
void RQX_USGS_rewind(GFILE* file);
int64_t RQX_USGS_getimageoffset(GFILE* file);
void RQX_USGS_close(GFILE* file);
void RQX_USGS_freespecs(GFILE* file);
int RQX_USGS_randomize(GFILE* file);
void RQX_USGS_getmatrix(GFILE* file, double* matrix);
