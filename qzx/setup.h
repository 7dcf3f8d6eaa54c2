// The suite's setup file, setup.txt: the defaults the menu program sets (overwrite
// warning, raster output type, printer port, image size, current project), where it is
// read and written, and how the raster output value is taken apart. The renderers link
// this library to find the file the menu program writes.
#pragma once

#include <string>
#include <string_view>

// Version number of the file's first line, "SETUP VERSION 2".
constexpr int SETUP_VERSION = 2;
constexpr char SETUP_FILE_NAME[] = "setup.txt";
// A value holds at most this many characters and a line read back at most
// SETUP_LINE_MAX; longer ones are refused: not written, and not matched when read.
constexpr size_t SETUP_VALUE_MAX = 51;
constexpr size_t SETUP_LINE_MAX = 174;

// The keys, in the order the file holds them.
constexpr char SETUP_WARNING[] = "warning";
constexpr char SETUP_RASTER_OUTPUT[] = "raster_output";
constexpr char SETUP_PORT[] = "port";
constexpr char SETUP_IMAGE_WIDTH[] = "image_width";
constexpr char SETUP_IMAGE_HEIGHT[] = "image_height";
constexpr char SETUP_PROJECT[] = "project";

// Where the file lives. The menu program writes <settings dir>/setup.txt; a program
// reading it takes that one when it exists, else <suite root>/orvant/setup.txt (the
// suite root may be read-only).
std::string setup_file_in_settings();
std::string setup_file_in_root();
// The file to read: the first of the two that exists, or "" when neither does.
std::string setup_file_to_read();

// Writes the ten lines of the file (CR LF endings) into the settings directory, which is
// made when missing. 1 when written; 0 when it cannot be, or when a value is longer than
// SETUP_VALUE_MAX or holds a control character (it would break the file's lines).
int write_setup_file(std::string_view warning, std::string_view raster_output,
                     std::string_view port, std::string_view image_width,
                     std::string_view image_height, std::string_view project);

// The value of a key, in a buffer of this thread that the next call overwrites: the first
// line "key=value" of the file (key in any letter case, no blank before "="; lines
// holding "#" are comments), else the key's default; null for a key that has no default
// and no line. A missing file is first written with the defaults; a file of another
// version is put aside (the settings directory's is deleted, the root's is shadowed by a
// new file in the settings directory) and the defaults written; when that cannot be done
// the key's default is the answer.
const char* get_setup_value(std::string_view key);

// Rewrites the file with the six keys' current values, the given key's replaced. 1 when
// written, 0 when not (the value refused as by write_setup_file, or no writable file).
int set_setup_value(std::string_view key, std::string_view value);

// The raster output value as the forms programs use it: raster standard number and data
// type code. "rgb" 0, "tiff" 1, "tga" 3, "bmp" 4, "pcx" 5 (letter case ignored), any other
// type rgb; the compression is uncompressed (28) when the text after "," is
// "uncompressed", and always for bmp, else compressed (27).
constexpr int SETUP_TYPE_RGB = 0, SETUP_TYPE_TIFF = 1, SETUP_TYPE_TGA = 3, SETUP_TYPE_BMP = 4,
              SETUP_TYPE_PCX = 5;
constexpr int SETUP_COMPRESSED = 27, SETUP_UNCOMPRESSED = 28;
struct RasterOutput {
  int type = SETUP_TYPE_RGB;
  int compression = SETUP_COMPRESSED;
  bool operator==(const RasterOutput&) const = default;
};
RasterOutput parse_raster_output(std::string_view value);
