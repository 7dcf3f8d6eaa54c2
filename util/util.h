// Process-wide services of the renderers: allocation that ends the run when memory is
// short, the memory probe that sizes the image buffer, and the floating-point mode the
// renderers' conversions rely on.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates size bytes; when that fails, prints "Error allocating ... bytes for <what>."
// at level 2 and ends the process with exit code 1. Never returns null.
void* check_malloc(const char* what, size_t size);
// What check_malloc does when memory is short: the message, then exit code 1.
[[noreturn]] void allocation_failed(const char* what, size_t size);

// Bytes the image buffer may take when `wanted` would be best: probes the machine's
// memory, printing what it finds to standard output, and hands the total to
// inqmemory_for.
int64_t inqmemory(int64_t wanted);
// The sizing rule for a machine of total_physical bytes: avail is 80 % of what is left
// after 4 MiB; the result is `wanted` when avail exceeds it, else avail but at least
// 1 MiB. Prints its steps to standard output.
int64_t inqmemory_for(int64_t total_physical, int64_t wanted);

// Rounds toward zero from now on, in this thread and in the threads it starts later.
void cntrl_fp();

// ---- Raster files a render reads ----------------------------------------------------

struct GFILE;

// The raster library's opens (rqx_open_r, rqx_open_m, rqx_open_raw_r, rqx_open_raw_m,
// their arguments passed on unchanged) for the files a render reads: each passes the
// name to qz_CHECK_LOCAL first and, when the open succeeded, to qz_LOG_FILE, so that a
// dependency run lists the image. Null when the open failed.
GFILE* RQX_OPEN_R(const char* name);
GFILE* RQX_OPEN_M(const char* name);
GFILE* RQX_OPEN_RAW_R(const char* name, int width, int height, int bytes_per_pixel,
                      int64_t data_offset);
GFILE* RQX_OPEN_RAW_M(const char* name, int width, int height, int bytes_per_pixel,
                      int64_t data_offset);
