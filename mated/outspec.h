// The raster output specification: the process-wide output settings (file type,
// compression, depth, grey or colour, dither or closest fit, colours, gamma, a frame
// sequence), the modal form in which the user names the files to write and chooses those
// settings, and the writer that applies them to an image's three planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Settings (kept for the process; the next opening shows the last choices) --------

// Flag bits of outspec_flags.
enum : int {
  OUTSPEC_GREY = 1,          // grey scale (clear: colour)
  OUTSPEC_CLOSEST = 2,       // closest fit (clear: dither)
  OUTSPEC_CORRECT_EXT = 4,   // keep extensions equal to the output type's
  OUTSPEC_24BIT = 8,         // 24 bits per pixel (clear: 8)
  OUTSPEC_COMPRESSED = 16,
  OUTSPEC_ACTIVE = 32,       // the form is open
};

constexpr int OUTSPEC_MIN_COLOURS = 2, OUTSPEC_MAX_COLOURS = 256;
constexpr double OUTSPEC_DEFAULT_GAMMA = 2.2, OUTSPEC_MIN_GAMMA = 0.1, OUTSPEC_MAX_GAMMA = 3.0;
constexpr int OUTSPEC_MIN_FRAME = 1, OUTSPEC_MAX_FRAME = 99999;

extern int outspec_standard;       // raster standard 0..5 (rgb, tif, gif, tga, bmp, pcx)
extern int outspec_data_type;      // 2, 27, 28 or 29, from the flags
extern int outspec_flags;
extern int outspec_colours;        // colours or grey levels of 8-bit output
extern double outspec_gamma;
extern const char* outspec_extension;  // the current standard's extension
extern int outspec_seq_start, outspec_seq_end;
extern int outspec_sequence_on;

// The extension of a standard 0..5 ("rgb" for any other).
const char* outspec_extension_of(int standard);
// Sets the standard and its extension (any value outside 0..5 becomes 0).
void outspec_set_standard(int standard);
// Forces the flags the standard asks for (GIF: 8 bits, compressed; BMP: no compression at
// 24 bits) and returns the data type of the flags, which becomes outspec_data_type.
int outspec_recompute_data_type();

// The background values written into the files (the host's current background colour).
void outspec_set_background(uint32_t red, uint32_t green, uint32_t blue);

// Writes one image with the current settings; the image pack's result code (2 out of
// memory). The planes are copied, never changed.
int write_rgb_planes(const char* file_name, int width, int height, const uint8_t* red,
                     const uint8_t* green, const uint8_t* blue);

// ---- The form -------------------------------------------------------------------------

struct FI_form;

// Entry flag bits.
enum : int {
  OUTSPEC_REQUIRED = 1,   // a specification is required
  OUTSPEC_OUTPUT = 2,     // names files to be written (checked for writing, notice when they exist)
  OUTSPEC_KEEP_EXT = 4,   // keeps the extension equal to the output type's
  OUTSPEC_HIDDEN = 8,
};
// Picker option bit set on every entry when the form is opened for writing.
constexpr int OUTSPEC_PICK_FOR_WRITING = 4;

// One file or set of files the host program will write (or read).
struct outspec_entry {
  std::string caption;            // in "Missing %s specification"
  std::string key;                // its row in the entry list
  std::string directory;          // ends in "/" when it is a directory
  std::string spec;               // as typed or chosen, completed
  char** files = nullptr;         // the expanded absolute names (null-terminated, owned)
  std::vector<std::string> filters{"(*.rgb)", "(*.tif)", "(*.gif)", "(*.tga)",
                                   "(*.bmp)", "(*.pcx)", "(*.?\?\?)"};
  int num_filters() const { return static_cast<int>(filters.size()); }
  int picker_options = 3;
  int entry_flags = OUTSPEC_REQUIRED | OUTSPEC_OUTPUT | OUTSPEC_KEEP_EXT;
  std::string dir_key;            // its key in the remembered-directory table

  // The names are the entry's own: copies duplicate them, the destructor frees them.
  outspec_entry() = default;
  outspec_entry(const outspec_entry& other);
  outspec_entry& operator=(const outspec_entry& other);
  ~outspec_entry();
};

// The entries of the program (one by default, made on the first run_output_spec_form).
std::vector<outspec_entry>& outspec_entries();
inline int outspec_count() { return static_cast<int>(outspec_entries().size()); }
// Form position (-1 centres) and height (heights above 398 become 398, up to 155 are
// ignored).
void outspec_set_position(int x, int y);
void outspec_set_height(int height);
int outspec_form_height();

// The remembered-directory table: rows (application, entry key, directory) and the file
// that holds them (none: nothing is written). A row whose fields are empty or hold a blank
// or a control character is refused (1): the file separates them by blanks.
int outspec_add_dir_row(const char* application, const char* key, const char* directory);
void outspec_set_dir_file(const char* path);
// Replaces the rows by those of a table file written by the form (lines of three
// blank-separated words; others are passed over); 0, or 1 when it cannot be read.
int outspec_load_dir_file(const char* path);
struct outspec_dir_row {
  std::string application, key, directory;
};
const std::vector<outspec_dir_row>& outspec_dir_rows();

// Runs the form for the program's first entry with this caption: 0 accepted, the entry's
// names through `names` (owned by the entry, valid until its next specification);
// otherwise non-zero and *names null.
int run_output_spec_form(const char* title, const char* caption, const char* prompt, int x, int y,
                         char*** names);
// Builds the form, runs its modal loop: 0 accept, 1 cancel, else the forms library's status.
int output_spec_form_run(const char* title, int x, int y, const char* prompt, int for_writing);
// Builds and displays the form; the forms library's status of FIf_new when that fails.
using outspec_notify_routine = int (*)(intptr_t user_value, int label, double value, FI_form* form);
int output_spec_form(outspec_notify_routine notify, FI_form** form, const char* title, int x, int y,
                     const char* prompt, int for_writing);
// The form's own notification routine and its modal loop over a form made by
// output_spec_form: 0 accept, 1 cancel.
int outspec_notify(intptr_t user_value, int label, double value, FI_form* form);
int outspec_modal_loop(FI_form* form);

// Verifies a specification: 0 with the directory, the names and the completed text, or
// -5 no text, -4 a directory among several names, -2 not a regular file, -1 no names, or
// the system's error number (13 for a file or directory that may not be written).
int outspec_parse_spec(const outspec_entry& entry, const char* text, int quiet, std::string* directory,
                       char*** files, std::string* completed);
// Replaces the entry's specification, directory and names (the old names are freed).
void outspec_set_names(outspec_entry* entry, const char* spec, const char* directory, char** files);
// Shows the entry's specification, else its directory, else "" in the field.
void outspec_show_name(int label, const outspec_entry* entry);
// Rewrites the file specification (the name pattern) and names with the current output
// extension (force, or where a name has none); 12 when out of memory.
int outspec_expand_names(outspec_entry* entry, int force);
// The text of a verification's result.
std::string outspec_error_text(int code);

// Frees a null-terminated list of malloc'ed texts and clears the pointer.
void free_string_list(char*** list);
// Frees a list of names: count entries when a count is given (it becomes 0), else up to
// the null entry; the pointer is cleared.
void free_name_list(char*** list, int* count);

// The host's hook for event kinds the forms library did not take (a refresh redraws the
// host's windows); every program that runs the form defines it.
int app_event_hook(int kinds);
