// The scanline renderer's own functions: the command line, the search-path environment,
// the working directory of a render, frame output names and the answers the renderer
// gives to the hooks its libraries call.
#pragma once

#include <cstddef>

#include "scanshade/job.h"

struct PWRF_FILE;

// ---- Command line (options.cpp) -------------------------------------------------------

// Option letters of the renderer; a ':' marks a letter that takes a value.
extern const char* const scanshade_option_string;

// Reads the command line into the opt_ settings (util/qzvals.h), after rebuilding it from
// response files and option words. Returns 0 when the command line is usable; 1 after
// the messages and the usage text with the error count (also when a response file could
// not be read).
int options(int argc, char** argv);
// Command-line errors counted by the last call of options.
int options_error_count();
// Prints the usage text at level 3 with the count of errors.
void print_usage(int errors);

// Set by -B, -d l and a dependency list: the progress dialog closes itself at the end.
extern int scanshade_auto_close;

// ---- Frame output names (framename.cpp) -----------------------------------------------

// Output name of a frame into out (size bytes): render_output_name with the program's
// default base "scanshade".
int frame_output_name(const char* outfilename, const char* basename, int start_frame,
                      int frame_number, char* out, size_t size);

// Registers the placement functions of the materials pass: every drawn element makes the
// pen atom of its level and colour in the current pen table and counts in tiler_count.
void dispatch_pwrf_capture_materials();
// The materials pass over f with those placement functions, on at most threads threads
// (the pass is cut into ranges when the file allows it); the pen table and tiler_count
// come out as from one pass on one thread.
void capture_materials(PWRF_FILE* f, int threads);

// Makes the raster library, the design-file readers and the material files open every
// file through the file-open library (local mode and the dependency list then cover
// their files too).
void scanshade_use_qzfile();

// ---- Hooks (options.cpp) and messages (messages.cpp) ------------------------------------

// A math-library error counts as handled (kept for the runtime's old hook; unused on
// Linux).
int matherr(void* exception);
// Format a message into 256 bytes, write it to standard error; returns its length.
int rptmsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
int eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
