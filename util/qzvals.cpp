/*
 * Holds the storage of the process-wide render values in two groups, option settings and view
 * values, each with a function that restores its start values. Neither function calls the other,
 * so a completely fresh state takes both. The start values stand both in the definitions and in
 * the reset functions; a new or changed value has to be edited in both places, or a second run in
 * one process starts differently from the first.
 */
#include "util/qzvals.h"

#include <cstring>

char* opt_infilename;
char* opt_outfilename;
int opt_flags;
float opt_eye_width;
// Variables without an initializer start at zero or null, as statics do; only the nonzero defaults
// are spelled out.
int opt_strmrg_type = 2;
int opt_aafactor = 1;
float opt_pscale = 1.0f;
long opt_startframe, opt_endframe;
char opt_basename[OPT_BASENAME_SIZE];
char* opt_view_name;
char* opt_override;
int opt_genglimfile;
int opt_debug;
int opt_jitter;
int opt_printf_logfile;
char* opt_logfile_name;
FILE* opt_logfile;
int opt_xlo, opt_xhi, opt_ylo, opt_yhi;
char* opt_bump_search_path;
char* opt_pal_search_path;
char* opt_ras_search_path;

// Pointers are only forgotten: nothing is freed, and an open opt_logfile is not closed, so its
// owner must do that first.
void opt_reset() {
  opt_infilename = nullptr;
  opt_outfilename = nullptr;
  opt_flags = 0;
  opt_eye_width = 0.0f;
  opt_strmrg_type = 2;
  opt_aafactor = 1;
  opt_pscale = 1.0f;
  opt_startframe = opt_endframe = 0;
  // Ending the string at its first byte is enough to make it empty; the older bytes behind it
  // stay.
  opt_basename[0] = '\0';
  opt_view_name = nullptr;
  opt_override = nullptr;
  opt_genglimfile = 0;
  opt_debug = 0;
  opt_jitter = 0;
  opt_printf_logfile = 0;
  opt_logfile_name = nullptr;
  opt_logfile = nullptr;
  opt_xlo = opt_xhi = opt_ylo = opt_yhi = 0;
  opt_bump_search_path = opt_pal_search_path = opt_ras_search_path = nullptr;
}

PWRF_FILE* QZ_pwrffile;
PWRF_VIEW* QZ_view_id;
float QZ_view[3][3];
float QZ_eye[3];
float QZ_center[3];
float QZ_up[3];
float QZ_eyedit[3];
float QZ_dist;
int QZ_xsize, QZ_ysize;
float QZ_pixel_aspect = 1.0f;
int QZ_perspect;
float QZ_sun[3];
float QZ_ambient;
float QZ_brightness;
float QZ_fog;
int32_t QZ_bg;
int QZ_bg_lock;
int QZ_start_frame, QZ_end_frame, QZ_frame_number;
float QZ_eye_delta[3];
float QZ_eyedit_delta[3];
float QZ_clip_p[3];
float QZ_clip_n[3];
float QZ_p_toscreen[4][4];
float QZ_p_toeyeworld[4][4];
float QZ_p_toworld[4][4];
float QZ_p_toviewal[4][4];
float QZ_viewal_dist;
float QZ_rfl_thrsh;
float QZ_trn_thrsh;
int QZ_rfl_bnc;
int QZ_trn_bnc;
int QZ_envir_on;

// The sizeof operands must remain true arrays; for a pointer, memset would clear only the
// pointer's own size.
void qz_values_reset() {
  QZ_pwrffile = nullptr;
  QZ_view_id = nullptr;
  std::memset(QZ_view, 0, sizeof QZ_view);
  std::memset(QZ_eye, 0, sizeof QZ_eye);
  std::memset(QZ_center, 0, sizeof QZ_center);
  std::memset(QZ_up, 0, sizeof QZ_up);
  std::memset(QZ_eyedit, 0, sizeof QZ_eyedit);
  QZ_dist = 0.0f;
  QZ_xsize = QZ_ysize = 0;
  QZ_pixel_aspect = 1.0f;
  QZ_perspect = 0;
  std::memset(QZ_sun, 0, sizeof QZ_sun);
  QZ_ambient = QZ_brightness = QZ_fog = 0.0f;
  QZ_bg = 0;
  QZ_bg_lock = 0;
  QZ_start_frame = QZ_end_frame = QZ_frame_number = 0;
  std::memset(QZ_eye_delta, 0, sizeof QZ_eye_delta);
  std::memset(QZ_eyedit_delta, 0, sizeof QZ_eyedit_delta);
  std::memset(QZ_clip_p, 0, sizeof QZ_clip_p);
  std::memset(QZ_clip_n, 0, sizeof QZ_clip_n);
  // The matrices become all zero, not identity, so they must be set up before they can transform
  // anything.
  std::memset(QZ_p_toscreen, 0, sizeof QZ_p_toscreen);
  std::memset(QZ_p_toeyeworld, 0, sizeof QZ_p_toeyeworld);
  std::memset(QZ_p_toworld, 0, sizeof QZ_p_toworld);
  std::memset(QZ_p_toviewal, 0, sizeof QZ_p_toviewal);
  QZ_viewal_dist = 0.0f;
  QZ_rfl_thrsh = QZ_trn_thrsh = 0.0f;
  QZ_rfl_bnc = QZ_trn_bnc = 0;
  QZ_envir_on = 0;
}
