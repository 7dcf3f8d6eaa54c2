// Process-wide values of a render: the option settings (opt_...) written while the
// command line is parsed, and the view values (QZ_...) written while a view or frame is
// set up. Both are written only on the render's main thread before any worker starts and
// are read without locks afterwards. The renderer and the support libraries it links
// (frames, output filter, pen tables, illumination, tiler) share these definitions.
#pragma once

#include <cstdint>
#include <cstdio>

struct PWRF_FILE;
struct PWRF_VIEW;

// ---- Option settings ------------------------------------------------------------------

// opt_flags bits.
enum : int {
  OPT_RIGHT_EYE = 0x1,    // -r
  OPT_LEFT_EYE = 0x2,     // -l
  OPT_Z = 0x4,            // -Z (read by nothing)
  OPT_XLO = 0x8,          // -x given
  OPT_XHI = 0x10,         // -X given
  OPT_YLO = 0x20,         // -y given
  OPT_YHI = 0x40,         // -Y given
  OPT_FILTER = 0x80,      // -F
  OPT_STEREO_PAIR = 0x100 // -E
};

// opt_debug bits (letters of -d).
enum : int {
  OPT_DEBUG_t = 0x1,
  OPT_DEBUG_T = 0x2,   // drop polygons handed to the polygon path
  OPT_DEBUG_P = 0x4,   // drop tiles handed to the tile path
  OPT_DEBUG_c = 0x8,
  OPT_DEBUG_C = 0x10,  // no view clipping on the design file
  OPT_DEBUG_k = 0x20
};

// Room of opt_basename, the animation output base path of -M (terminator included).
constexpr int OPT_BASENAME_SIZE = 256;

extern char* opt_infilename;   // design file; null when none
extern char* opt_outfilename;  // output raster file; null when none
extern int opt_flags;
extern float opt_eye_width;    // half the eye angle, radians
extern int opt_strmrg_type;    // low two bits: 2 colour, 1 interlace; 0x4 swap eyes
extern int opt_aafactor;       // 1 none, 2 (-a), 3 (-A)
extern float opt_pscale;       // -S
extern long opt_startframe, opt_endframe;      // -M
extern char opt_basename[OPT_BASENAME_SIZE];   // -M
extern char* opt_view_name;    // -V; null when none
extern char* opt_override;     // -o; null when none
extern int opt_genglimfile;    // -P
extern int opt_debug;
extern int opt_jitter;         // -j
extern int opt_printf_logfile; // -i opened a log file
extern char* opt_logfile_name; // dependency list named by -d b; null when none
extern FILE* opt_logfile;      // the open dependency list after option parsing, or null
extern int opt_xlo, opt_xhi, opt_ylo, opt_yhi;
// ';'-separated search lists; no option sets them, so they stay null.
extern char* opt_bump_search_path;
extern char* opt_pal_search_path;
extern char* opt_ras_search_path;

// Puts every option setting back to its default (the start of a run; tests).
void opt_reset();

// ---- View values ----------------------------------------------------------------------

extern PWRF_FILE* QZ_pwrffile;   // design-file context of the render
extern PWRF_VIEW* QZ_view_id;    // current view
extern float QZ_view[3][3];      // rows X, Y, Z (Z the viewing direction)
extern float QZ_eye[3];
extern float QZ_center[3];
extern float QZ_up[3];
extern float QZ_eyedit[3];       // principal point and focal distance, in samples
extern float QZ_dist;            // eye-target distance in samples
extern int QZ_xsize, QZ_ysize;   // image size in samples
extern float QZ_pixel_aspect;
extern int QZ_perspect;          // 1 perspective, 0 orthographic
extern float QZ_sun[3];
extern float QZ_ambient;
extern float QZ_brightness;
extern float QZ_fog;
extern int32_t QZ_bg;            // background 0xRRGGBB
extern int QZ_bg_lock;           // QZ_bg was fixed by the rendering parameters
extern int QZ_start_frame, QZ_end_frame, QZ_frame_number;
extern float QZ_eye_delta[3];
extern float QZ_eyedit_delta[3];
extern float QZ_clip_p[3];
extern float QZ_clip_n[3];
extern float QZ_p_toscreen[4][4];
extern float QZ_p_toeyeworld[4][4];
extern float QZ_p_toworld[4][4];
extern float QZ_p_toviewal[4][4];
extern float QZ_viewal_dist;

// Rendering parameters of the assignment set (applied once per run by the pen tables).
extern float QZ_rfl_thrsh;
extern float QZ_trn_thrsh;
extern int QZ_rfl_bnc;
extern int QZ_trn_bnc;
extern int QZ_envir_on;          // environment cube on

// Puts every view value back to its start value (tests).
void qz_values_reset();
