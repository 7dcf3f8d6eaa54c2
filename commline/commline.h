// Command line and file names of the renderers: the argument vector rebuilt from
// response files and option words, option letters, and the suite's file specifications
// (directory, base name, extension, frame range), the default output type and
// extension, frame-range names and sequence files. Paths keep the case and separators
// the user gave; only the parts the system builds itself are cut to their lengths.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// ---- Argument vectors -------------------------------------------------------------------

// Room of a readarg word, terminator included.
constexpr int READARG_SIZE = 512;
// Deepest nesting of response files naming response files.
constexpr int SETOPT_MAX_DEPTH = 32;

// Rebuilds an argument vector: "@file" words are replaced by the words of the response
// file (which may name further response files), empty words and a lone "-" are dropped,
// option words are split into one word per letter (a letter followed by ':' in optstring
// takes the rest of its word, or else the next word, as a separate value word), and the
// option and value words are put ahead of the positional ones. "--" ends the options
// and is dropped; the words after it are positional.
// Returns the new vector (program name first, null-terminated) and stores its count in
// *argc. The vector and its words belong to the library and stay valid until the next
// call of setopt. Returns null, after a message at level 1 and with *argc unchanged,
// when a response file cannot be opened, names itself (directly or through others), is
// nested deeper than SETOPT_MAX_DEPTH or holds a word of READARG_SIZE - 1 characters or
// more.
char** setopt(int* argc, char** argv, const char* optstring);
// The response files the last setopt read words from, as they were named.
const std::vector<std::string>& setopt_response_files();

// readarg results.
enum { READARG_WORD = 0, READARG_END = -1, READARG_TOO_LONG = -2 };
// Reads the next word of a response or sequence file into word (READARG_SIZE bytes):
// blanks and control characters separate words; single and double quotes group
// characters (the quote characters themselves are dropped, except a quote of the other
// kind inside a quoted part). Returns READARG_WORD with a word, READARG_END at the end
// of the file, READARG_TOO_LONG when a word reached READARG_SIZE - 1 characters (word
// then holds those characters; the rest of the file is not read).
int readarg(char* word, FILE* stream);
// Whether readarg reads the text back as one word, as it stands: printable ASCII only, no
// blank and no quote. Writers of response files refuse other names: a quote would be
// dropped and the word read on across lines, any other byte would end the word there.
inline bool readarg_keeps(std::string_view text) {
  for (char c : text)
    if (c < '!' || c > '~' || c == '\'' || c == '"') return false;
  return true;
}

// Option letters of a vector rebuilt by setopt. The names carry the prefix so that they
// do not replace the C library's getopt for the whole program.
extern char* qz_optarg;  // value of the last letter that takes one, else null
extern int qz_optind;    // index of the word being read
// The next option letter; '?' for a letter that optstring lacks; -1 at the end of the
// vector or at the first word that does not begin with '-' (qz_optind stays at that
// word). A letter followed by ':' in optstring takes the rest of its word or, when that
// is empty, the whole next word (null when there is none).
int qz_getopt(int argc, char* const* argv, const char* optstring);
// Starts reading a new vector before its word 1.
void qz_getopt_reset();
// The first word after the options (a program's input file), or null; reading starts
// afresh before and after, so the caller's own walk over the options begins at word 1.
char* qz_first_operand(int argc, char* const* argv, const char* optstring);
// The value the last `letter` option takes, or null when none is given; reading starts
// afresh before and after, as for qz_first_operand.
char* qz_option_value(int argc, char* const* argv, const char* optstring, char letter);

// ---- Output type and default extension ------------------------------------------------

// Type indexes of the output types; each is also the raster standard number written.
enum { RGBTYPE_RGB = 0, RGBTYPE_TIFF = 1, RGBTYPE_GIF = 2, RGBTYPE_TGA = 3, RGBTYPE_BMP = 4,
       RGBTYPE_PCX = 5 };
// Raster data type codes of the output: compressed and uncompressed RGB.
enum { RGBFORMAT_COMPRESSED = 27, RGBFORMAT_UNCOMPRESSED = 28 };

// The output type in force: a row of the output type table.
struct OutputSpec {
  const char* key;          // its key, e.g. "tiff,compressed"
  int rgbtype;              // type index (RGBTYPE_*)
  int rgbformat;            // raster data type code (RGBFORMAT_*)
  const char* default_ext;  // extension of rgbtype, without the dot
};
// The output type set_default_file_specs chose last or, before any choice, the setup
// default.
OutputSpec output_spec();

// Chooses the output type from a key such as "tiff,compressed" (letter case ignored);
// null or a key the table lacks chooses the setup default: the word
// raster_output=<key> of setup.txt (<settings dir>/setup.txt when it exists, else
// <suite root>/orvant/setup.txt), read once, else rgb with code 27.
// Returns 1 when key was one of the table's, else 0; either way an output type is set.
int set_default_file_specs(const char* key);
// The setup default as setup.txt holds it now, read again on every call and kept nowhere:
// the type a renderer started now takes when it is given none.
OutputSpec setup_output_spec();
// Forgets the output type and the setup default (a new run; tests).
void reset_default_file_specs();

// ---- File specifications --------------------------------------------------------------

// Paths of FILESPEC_SIZE characters or more give empty parts and fail the functions
// below.
constexpr int FILESPEC_SIZE = 512;

// Each returns its part of path in a buffer of its own (per thread), reused by the next
// call of the same function:
const char* __dirname(const char* path);   // up to and including the last '\' or '/'
const char* __basename(const char* path);  // file part cut at its first '.' or ',', 8 chars
const char* __extname(const char* path);   // from the first '.', cut at ',' and to 4 chars
const char* __csnname(const char* path);   // ",start,end" of a valid frame range, else ""

// directory + base name + (extension, or "." and the default extension) + frame range,
// in a buffer of its own (per thread); "" when the name is too long.
const char* append_extension(const char* name);
// The name of a file to write, as given, with "." and the default extension added when
// its file part (after the last '\' or '/') has no '.'. Nothing of the name is cut.
std::string output_file_name(const char* name);
// Replaces every name of a null-terminated table of malloc'ed names by its completed
// form; 0 on success, 1 on failure (the table is then unchanged).
int append_extension_2_table(char** table);

// Non-zero when name has a base name and a valid frame range (two commas after the
// file part's first '.', both numbers in 1..99999). The name is not changed.
int is_CSN(const char* name);
// Non-zero when name ends in ".seq" and its first three words are SEQUENCE VERSION 1.
int is_sequence(const char* name);

// Frame-range name directory + first 3 characters of the base name + extension (or "."
// and the default extension) + ",start,end" into out (size bytes). 0 when start or end lies
// outside 0..99999 or the result does not fit; else 1.
int create_CSN_range(const char* name, long start, long end, char* out, size_t size);
// The directory, first 3 base-name characters and extension (or default) of name,
// followed by the frame range of csn, into out. 0 when csn is no frame-range name or the
// result does not fit; else 1.
int create_matching_CSN(const char* csn, const char* name, char* out, size_t size);

// Expands name (a sequence file gives the names it lists, a frame-range name one name
// per frame, any other name itself) and appends the results, malloc'ed, to the
// null-terminated table *table (created when null, grown with realloc). 1 on success;
// 0 when the name cannot be expanded or memory runs out (the table keeps what it held).
int append_2_table(const char* name, char*** table);
// Frees a table built by append_2_table and every name in it.
void free_table(char** table);

// First index of c in text, or -1.
int strpos(const char* text, int c);
