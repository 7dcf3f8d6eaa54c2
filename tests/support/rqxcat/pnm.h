// rqxcat's own reader and writer of PBM, PGM and PPM files, so that images can be copied
// and compared without any format module of the library. Lines travel in the library's
// layouts: data type 1 (bilevel words, 1 = black), 2 (one byte per pixel) and 28
// (interleaved RGB) at 8 bits; files of a maxval above 255 as 16-bit samples in machine
// order: data type 3 (grey) and 28 with 16 bits (interleaved RGB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The data type a PNM file name stands for by its extension (.pbm 1, .pgm 2, .ppm 28,
// letter case ignored), or 0 when the name is not a PNM name.
int pnm_data_type_for_name(const std::string& name);

// Bytes of one line of width pixels of data type 1, 2, 3 or 28 (of 8 or 16 bits) in the
// library's layout.
size_t pnm_line_bytes(int data_type, int width, int bits = 8);

// Reads a whole P1 to P6 file; lines come out one at a time, top first.
class PnmReader {
 public:
  // Reads and checks the file's header. False with *error set when the file cannot be
  // read or its header is not a valid PNM header this reader accepts.
  bool open(const std::string& path, std::string* error);

  int width() const { return width_; }
  int height() const { return height_; }
  int data_type() const { return data_type_; }   // 1, 2, 3 or 28
  int bands() const { return data_type_ == 28 ? 3 : 1; }
  int bits() const { return data_type_ == 1 ? 1 : maxval_ > 255 ? 16 : 8; }

  // The next line into out (pnm_line_bytes bytes, 2-byte aligned for bilevel data).
  // Samples are scaled to 0..255, or for a maxval above 255 to 0..65535. False with
  // *error set on truncated or invalid pixel data, or after the last line.
  bool read_line(unsigned char* out, std::string* error);

 private:
  bool read_ascii_value(int* value, std::string* error);
  uint16_t wide(int value) const;  // a sample of a maxval above 255, scaled to 0..65535
  void skip_space_and_comments();

  std::vector<unsigned char> data_;
  size_t pos_ = 0;
  char magic_ = 0;             // '1' to '6'
  int width_ = 0;
  int height_ = 0;
  int data_type_ = 0;
  int maxval_ = 1;
  int line_ = 0;
  unsigned char scale_[256] = {};
};

// Collects the lines of a P4, P5 or P6 file (maxval 255, or 65535 for 16-bit samples) in memory and writes the file at finish, so
// that a copy that fails on the way leaves no partial file and an old file stays whole.
class PnmWriter {
 public:
  // data_type 1, 2 or 28; sixteen: lines hold 16-bit samples (data type 2 then stands for
  // 16-bit grey, data type 3).
  void begin(int width, int height, int data_type, bool sixteen = false);
  // One line in the library's layout for the data type.
  void write_line(const unsigned char* line);
  // Writes the file (replacing an existing one only when everything was written).
  bool finish(const std::string& path, std::string* error);

 private:
  std::string out_;
  int width_ = 0;
  int data_type_ = 0;
  bool sixteen_ = false;
};
