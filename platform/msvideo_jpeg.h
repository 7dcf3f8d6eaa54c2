// The message interface of the JPEG compression board's video driver: its open
// parameters, message numbers and blocks. The software driver (jpeg_driver.cpp) serves it
// on libjpeg-turbo; a program reaches it with OpenDriver("msvideo", ...).
#pragma once

#include <cstdint>

constexpr uint32_t tarvik_fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t TARVIK_FCC_TYPE = tarvik_fourcc('c', 'l', 'v', 'c');
constexpr uint32_t TARVIK_FCC_HANDLER = tarvik_fourcc('J', 'P', 'E', 'G');
constexpr uint32_t TARVIK_MODE_COMPRESS = 1;
constexpr uint32_t TARVIK_MODE_DECOMPRESS = 2;

// The open call's second parameter points at this block.
struct TARVIK_OPEN_PARAMS {
  uint32_t size;              // 24
  uint32_t fcc_type;          // TARVIK_FCC_TYPE
  uint32_t fcc_handler;       // TARVIK_FCC_HANDLER
  uint32_t version;           // 0
  uint32_t mode;              // TARVIK_MODE_*
  uint32_t error;
};

enum : uint32_t {
  TARVIK_MSG_COMPRESS = 0x6001,       // compress block, result block
  TARVIK_MSG_DECOMPRESS = 0x6002,     // decompress block, result block
  TARVIK_MSG_DEF_CT_TABLE = 0x6003,
  TARVIK_MSG_DEF_H_TABLE = 0x6004,
  TARVIK_MSG_DEF_Q_TABLE = 0x6005,
  TARVIK_MSG_CT_TABLE = 0x6006,       // table
  TARVIK_MSG_H_TABLE = 0x6007,        // table
  TARVIK_MSG_Q_TABLE = 0x6008,        // the 512-byte table block
  TARVIK_MSG_READ_H_TABLE = 0x600A,   // buffer
  TARVIK_MSG_READ_Q_TABLE = 0x600B,   // buffer of 512 bytes
};

// The quantisation block: four arrays of 64 values. Compressing, arrays 0 and 1 are the
// forward (luminance, chrominance) values and 2 and 3 the inverse ones; decompressing the
// other way round. A forward value is 2048 g(u) g(v) / step, rounded, where g = (1, 4a1,
// 2a2, 4a3, 1, 4a5, 2a6, 4a7) and ak = sqrt(2) cos(k pi / 16).
constexpr int TARVIK_Q_BLOCK_BYTES = 512;

// Compress: pixels in, data out, length = the output's capacity. Decompress: data in,
// length = its bytes, pixels out (width x height x bits / 8 bytes). Bits: 8 grey, 24 RGB.
struct TARVIK_CODE_BLOCK {
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  unsigned char* pixels;
  unsigned char* data;
  uint32_t length;
};

// The bytes the driver produced.
struct TARVIK_RESULT {
  uint32_t produced;
};

// Name of the software driver in the [drivers32] section ("msvideo=orvjpeg").
constexpr const char* TARVIK_SOFTWARE_DRIVER = "orvjpeg";

// The software driver's procs (registered under TARVIK_SOFTWARE_DRIVER), for drivers that
// wrap it.
struct PlatDriverProcs;
const PlatDriverProcs* plat_software_jpeg_driver();
