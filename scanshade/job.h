// What both renderers share of a job's setting: the working directory of a render, the
// output names of its frames and the check of an output name before anything is written
// to it. Library rjob; it uses no precision-dependent library.
#pragma once

#include <cstddef>
#include <cstdio>

// ---- Working directory and output names (workdir.cpp, outname.cpp) ---------------------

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
// no extension (output_file_name). Single image without one: the start directory,
// default_base, "." and the default extension. Animation: directory of basename, its
// first 3 characters, the frame number in 5 digits and the extension: frame 12 of "mov"
// gives "mov00012.rgb".
int render_output_name(const char* default_base, const char* outfilename, const char* basename,
                       int start_frame, int frame_number, char* out, size_t size);

// Checks an output name before anything is written to it: 1 when it may be written; 0,
// after a message at level 1 naming the file, when it names a file this render reads
// (design file, reference file, palette, pattern image ...) or its folder does not
// exist.
int check_output_file(const char* name);

// Ends the file-open library's log and closes the dependency list `list` opened under
// `name`: 1 when the list was written whole. A list that would replace a file this render
// read (a palette, an assignment file ...) is discarded, after check_output_file's
// message, and that file stays as it was; a list whose lines were lost gives "Failed to
// write <name>." at level 1. Either way the result is 0.
int close_dependency_list(std::FILE* list, const char* name);

// True, after "<what> <name> is the input file." at level 2, when name is the design file
// input under another spelling (same device and inode): a log written there would
// overwrite the drawing. False when either does not exist or input is null.
bool names_the_input_file(const char* what, const char* name, const char* input);

// As names_the_input_file, and true as well, after "<what> <name> is the view file.", "...
// is the assignment file." or "... is a response file.", when name is another file the
// render reads that is known from its command line: the view file (view_file, else the
// ".kxa" beside input), the assignment file beside input (".mat") and the response files
// setopt read. A log truncated there would destroy that file before the render reads it.
bool names_a_job_input(const char* what, const char* name, const char* input, const char* view_file);
