// The scanline renderer's own functions: the command line, the search-path environment,
// the working directory of a render, frame output names and the answers the renderer
// gives to the hooks its libraries call.
#pragma once

#include <cstddef>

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

// ---- Environment (env.cpp) ------------------------------------------------------------

// Sets ORVANTA and the four search paths QZ_PALETTE_PATH, QZ_BUMP_PATH, QZ_PATTERN_PATH
// and QZ_REF_PATH from section Root of orvant.ini in the settings directory; the ini
// file's paths come first, what the environment held before follows after a ';'.
void set_env_vars();

// ---- Working directory and output names (files.cpp, framename.cpp) ---------------------

// Records the current directory as the start directory and makes the input file's
// directory current (the start directory comes back at process exit). Returns the file
// name part of name; the whole name when it has no directory or that directory cannot be
// entered.
const char* pwd_set_from_infile(const char* name);
// The start directory recorded by pwd_set_from_infile ("" before).
const char* pwd_start_dir();
// Forgets the start directory (tests).
void pwd_reset();
// A directory text (size bytes of room) that is empty or begins with "./", ".\", "../"
// or "..\" is put after the start directory, so that such outputs land relative to where
// the program was started. Any other text, or any text while no start directory is
// recorded, stays. Returns 0 (text unchanged) when the result does not fit.
int pwd_fix_outfile(char* text, size_t size);
// The part of path after its last '\' or '/', in a buffer of its own ("" for paths of
// 512 characters or more).
const char* moviebasename(const char* path);

// Output name of a frame into out (size bytes); 0 when it does not fit.
// Single image (start_frame 0) with an output name: directory (through pwd_fix_outfile)
// and the whole file name as given, with "." and the default extension only when it has
// no extension (output_file_name). Single image without one: the start directory and "scanshade." with
// the default extension. Animation: directory of basename, its first 3 characters, the
// frame number in 5 digits and the extension: frame 12 of "mov" gives "mov00012.rgb".
int frame_output_name(const char* outfilename, const char* basename, int start_frame,
                      int frame_number, char* out, size_t size);

// Checks an output name before anything is written to it: 1 when it may be written; 0,
// after a message at level 1 naming the file, when it names a file this render reads
// (design file, reference file, palette, pattern image ...) or its folder does not
// exist.
int check_output_file(const char* name);

// Registers the placement functions of the materials pass: every drawn element makes the
// pen atom of its level and colour in the current pen table and counts in tiler_count.
void dispatch_pwrf_capture_materials();

// Makes the raster library, the design-file readers and the material files open every
// file through the file-open library (local mode and the dependency list then cover
// their files too).
void scanshade_use_qzfile();

// ---- Hooks (options.cpp) and messages (messages.cpp) ------------------------------------

// The process is about to end after a kill; nothing to do.
void renderer_prepare_for_exit();
// A math-library error counts as handled (kept for the runtime's old hook; unused on
// Linux).
int matherr(void* exception);
// Format a message into 256 bytes, write it to standard error; returns its length.
int rptmsg(const char* format, ...) __attribute__((format(printf, 1, 2)));
int eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
