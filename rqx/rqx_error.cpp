// Status codes of the raster file library: their message texts, the printer that shows
// them when debugging is on, the per-thread last status, the debug level and the board's
// error texts. It decides nothing about when a status is set.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/env.h"

#include "rqx/rqx_module.h"

namespace {

// Each text is a printf format whose three arguments come in one of three orders.
enum ArgOrder { EXTRA_FILE_LINE, LINE_FILE_EXTRA, EXTRA_LINE_FILE };

// Ties one status code to its format and to the order in which that format takes its arguments.
// The compiler cannot check the pairing, because the format reaches snprintf as a variable. With
// the wrong order, a %s would be handed the int line number, which is undefined behaviour.
struct StatusText {
  int32_t code;
  ArgOrder order;
  const char* text;
};

// Shared by three rows of kTexts, so an edit here changes the message of all three codes, and the
// argument order must stay the one those rows name.
const char kHardwareJpeg[] =
    "A Hardware JPEG error has occurred. \nThis platform may not support JPEG hardware: %s - "
    "source code file %s, line %d\n";
const char kNoBuffer[] = "There is no output buffer for the requested function\n%s source file %s, line %d\n";
const char kNotStandard[] = "This file does not follow the %s standard- error found at source code file %s, line %d\n";
// Twelve codes print this same text, so the message alone does not tell them apart; the numeric
// status does.
const char kFeature[] =
    "This file contains features unsupported for the current format: %s - source code file %s, line %d\n";
// Fallback for codes without a row. It has no ArgOrder of its own: the printer passes line, file
// and extra in exactly this sequence, so both must change together.
const char kGeneric[] = "Generic error at line %d of file %s: %s\n";

// The rows ascend by code, but the lookup does not rely on that. Codes may be absent: 0x0C2A80AE,
// for instance, has no row and gets the generic text. If a code were entered twice, the first row
// would win.
const StatusText kTexts[] = {
    {0x0C2A8016, EXTRA_FILE_LINE,
     "The buffer passed in for the RLE line function was too small to hold the data: %s source file %s, line %d\n"},
    {0x0C2A801E, LINE_FILE_EXTRA,
     "An attempt was made to modify a compressed file at some position other than the end of the file.\n line %d "
     "of source code file %s: %s\n"},
    {0x0C2A8026, EXTRA_FILE_LINE, kHardwareJpeg},
    {0x0C2A802E, EXTRA_LINE_FILE,
     "The raster file %s could not be opened. \nCheck permissions and filename. \nFailure occured at line %d of "
     "source code file %s:\n"},
    {0x0C2A8036, LINE_FILE_EXTRA, "Reading of raster file failed when executing line %d of source code file %s: %s\n"},
    {0x0C2A803E, LINE_FILE_EXTRA, "Writing of raster file failed when executing line %d of source code file %s: %s\n"},
    {0x0C2A8046, EXTRA_FILE_LINE,
     "The packets or vlt added to this file are too large to fit in the existing header. \n%s - error found at "
     "source code file %s, line %d\n"},
    {0x0C2A804E, EXTRA_FILE_LINE,
     "The GFILE pointer that was passed in is corrupt: %s\nThe problem was found at : source code file %s, line %d\n"},
    {0x0C2A8056, LINE_FILE_EXTRA,
     "An attempt was made to write *lines* out of order\nto a tiled file. This happened on line %d of source code "
     "\nfile %s: %s\n"},
    {0x0C2A805E, EXTRA_FILE_LINE,
     "The image size requested for this file is invalid.\n%s - error found at source code file %s, line %d\n"},
    {0x0C2A8066, EXTRA_FILE_LINE,
     "This field id passed in to rqx_get/set_hdr_data is not valid.\n%s - error found at source code file %s, line "
     "%d\n"},
    {0x0C2A806E, EXTRA_FILE_LINE,
     "This field value passed in to rqx_set_hdr_data is not in the range of valid values.\n%s - error found at "
     "source code file %s, line %d\n"},
    {0x0C2A8076, EXTRA_FILE_LINE, kNotStandard},
    {0x0C2A807E, EXTRA_FILE_LINE, kNotStandard},
    {0x0C2A8086, EXTRA_FILE_LINE,
     "The requested multi-image image does not exist : %s- error found at source code file %s, line %d\n"},
    {0x0C2A808E, EXTRA_FILE_LINE,
     "The requested overview does not exist : %s- error found at source code file %s, line %d\n"},
    {0x0C2A8096, EXTRA_FILE_LINE,
     "An operation that requires a certain tile size was requested for this file.\n%s - error found at source "
     "code file %s, line %d\n"},
    {0x0C2A809E, EXTRA_FILE_LINE, kHardwareJpeg},
    {0x0C2A80A6, LINE_FILE_EXTRA, "Malloc failed at line %d of source code file %s: %s\n"},
    {0x0C2A80B6, EXTRA_FILE_LINE, kHardwareJpeg},
    {0x0C2A80BE, EXTRA_FILE_LINE, kNoBuffer},
    {0x0C2A80C6, EXTRA_FILE_LINE, "There are no overviews for the requested function\n%s source file %s, line %d\n"},
    {0x0C2A80CE, EXTRA_FILE_LINE, "There are no packets for the requested function\n%s source file %s, line %d\n"},
    {0x0C2A80D6, LINE_FILE_EXTRA,
     "An operation that requires read permission was \nrequested on a file open for write only.\n line %d of "
     "source code file %s: %s\n"},
    {0x0C2A80DE, EXTRA_FILE_LINE, "The requested tag does not exist.\n%s source file %s, line %d\n"},
    {0x0C2A80E6, LINE_FILE_EXTRA,
     "A VLT or colortable was requested, but none was \nfound in the file. This occurred on line %d of \nsource "
     "code file %s: %s\n"},
    {0x0C2A80EE, LINE_FILE_EXTRA,
     "An operation that requires write permission was \nrequested on a file open for read only.\n line %d of "
     "source code file %s: %s\n"},
    {0x0C2A80F6, EXTRA_FILE_LINE, kNoBuffer},
    {0x0C2A80FE, EXTRA_FILE_LINE, "There are %s file.\n- error found at source code file %s, line %d\n"},
    {0x0C2A8106, LINE_FILE_EXTRA,
     "An attempt was made to seek, read or write past the \nend of the file. This happened on line %d of source "
     "code \nfile %s: %s\n"},
    {0x0C2A810E, EXTRA_FILE_LINE,
     "An operation that only makes sense on an untiled file was requested for this tiled file: %s \n- error found "
     "at source code file %s, line %d\n"},
    {0x0C2A811E, EXTRA_FILE_LINE, kFeature},
    {0x0C2A8126, EXTRA_FILE_LINE, kFeature},
    {0x0C2A812E, EXTRA_FILE_LINE, kFeature},
    {0x0C2A8136, EXTRA_FILE_LINE,
     "This function is unsupported for the current format:\n %s - source code file %s, line %d\n"},
    {0x0C2A813E, EXTRA_FILE_LINE, kFeature},
    {0x0C2A8146, EXTRA_FILE_LINE, kFeature},
    {0x0C2A814E, EXTRA_FILE_LINE, kFeature},
    {0x0C2A8156, EXTRA_FILE_LINE, kFeature},
    {0x0C2A815E, EXTRA_FILE_LINE, kFeature},
    {0x0C2A8166, EXTRA_FILE_LINE, kFeature},
    {0x0C2A816E, EXTRA_FILE_LINE, kFeature},
    {0x0C2A8176, EXTRA_FILE_LINE, kFeature},
    {0x0C2A817E, EXTRA_FILE_LINE, kFeature},
    {0x0C2A8186, EXTRA_FILE_LINE,
     "An operation that only makes sense on a tiled file was requested for this untiled file: %s \n- error found "
     "at source code file %s, line %d\n"},
};

// Linear scan that returns a pointer into the static table, valid for the life of the program, or
// null when no row has the code, as for status 0.
const StatusText* find_text(int32_t status) {
  for (const StatusText& t : kTexts)
    if (t.code == status) return &t;
  return nullptr;
}

// The last status is per thread: ray's workers read textures through the library at the
// same time, and one thread's failure must not show up as another's result.
thread_local int32_t rqx_int_error = 0;
// The debug level, one value for the process.
std::atomic<int> rqx_debug{0};

}  // namespace

// Relaxed order is enough because the level is a lone value: no other data is published through
// it, and a thread that sees a change a little late merely prints or skips a message.
int rqx_debug_level() { return rqx_debug.load(std::memory_order_relaxed); }
void rqx_set_debug_level(int level) { rqx_debug.store(level, std::memory_order_relaxed); }
// Reads the calling thread's status and leaves it set; a failure on another thread is not visible
// here.
int32_t rqx_last_status() { return rqx_int_error; }

// An unset variable leaves the level as it is. Text that does not start with a decimal number
// parses as 0 and turns debugging off, while trailing text is ignored: "2x" gives level 2.
void RQX_read_debug_env() {
  if (const char* v = plat_getenv("RQX_DEBUG")) rqx_set_debug_level(static_cast<int>(std::strtol(v, nullptr, 10)));
}
void rqx_set_last_status(int32_t status) { rqx_int_error = status; }

// Returns the raw printf format with its conversions unfilled, not a finished message, and never
// null. The string is static, so the caller must not free it. The argument order is not reported
// with it.
const char* RQX_status_text(int32_t status) {
  const StatusText* t = find_text(status);
  return t ? t->text : kGeneric;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Prints whatever the debug level is; the decision to call it lies with the caller. The status is
// used only to pick the text and is not stored as the last status.
void RQX_print_debug_error_messages(int32_t status, const char* source_file, int line,
                                    const char* extra) {
  // snprintf cuts a message that does not fit and still terminates it, so a very long file name or
  // extra text loses its tail, including the final newline.
  char buffer[2048];
  // Passing null to %s is undefined, so missing strings are printed as empty ones.
  if (!extra) extra = "";
  if (!source_file) source_file = "";
  const StatusText* t = find_text(status);
  if (!t) {
    std::snprintf(buffer, sizeof buffer, kGeneric, line, source_file, extra);
  } else {
    switch (t->order) {
      case EXTRA_FILE_LINE: std::snprintf(buffer, sizeof buffer, t->text, extra, source_file, line); break;
      case LINE_FILE_EXTRA: std::snprintf(buffer, sizeof buffer, t->text, line, source_file, extra); break;
      case EXTRA_LINE_FILE: std::snprintf(buffer, sizeof buffer, t->text, extra, line, source_file); break;
    }
  }
  // The finished message goes out through fputs, not as a format, since the extra text may itself
  // contain percent signs.
  std::fputs(buffer, stderr);
}
#pragma GCC diagnostic pop

// Silent at level 0; any other level prints, negative ones included. Codes without a text of their
// own are shown by number.
void print_tarvik_error(int code) {
  if (!rqx_debug_level()) return;
  switch (code) {
    case 215: std::fputs("Your process dosen't own the Tarvik board\n", stderr); break;
    case 216: std::fputs("Tarvik board invalid\n", stderr); break;
    case 218: std::fputs("Tarvik board in use\n", stderr); break;
    case 224: std::fputs("Tarvik board timed out with no response\n", stderr); break;
    case 226: std::fputs("Tarvik board is busy. Try later\n", stderr); break;
    default: std::fprintf(stderr, "TARVIK_ERROR open %d\n", code); break;
  }
}

// The id decides what type value must point to: int32_t for the status, debug level and row count,
// a table pointer for the format table. The result is 0 in every case, and an unknown id leaves
// the target untouched, so callers cannot detect one from the return value.
int rqx_get_env(int id, void* value) {
  if (!value) return 0;
  switch (id) {
    case RQX_ENV_LAST_STATUS: *static_cast<int32_t*>(value) = rqx_int_error; break;
    case RQX_ENV_DEBUG: *static_cast<int32_t*>(value) = rqx_debug_level(); break;
    case RQX_ENV_FORMAT_ROWS: *static_cast<int32_t*>(value) = RQX_format_table_rows; break;
    // Hands out the address of the library's own table, not a copy; RQX_ENV_FORMAT_ROWS gives the
    // number of rows to go with it.
    case RQX_ENV_FORMAT_TABLE: *static_cast<const RQX_FORMAT_ROW**>(value) = RQX_format_table; break;
    default: break;
  }
  return 0;
}

// Only the last status, for the calling thread, and the debug level, for the whole process, can be
// set. The format table ids fall through to the default and change nothing, again with result 0.
int rqx_set_env(int id, void* value) {
  if (!value) return 0;
  switch (id) {
    case RQX_ENV_LAST_STATUS: rqx_int_error = *static_cast<int32_t*>(value); break;
    case RQX_ENV_DEBUG: rqx_set_debug_level(*static_cast<int32_t*>(value)); break;
    default: break;
  }
  return 0;
}
