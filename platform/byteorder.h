// Reading and writing binary fields with an explicit size and byte order. Records on
// disk are read and written field by field with these, never by copying structures.
#pragma once

#include <cstdint>
#include <cstring>

// Converts between byte buffers and fixed-width integers, floats and doubles in either byte order.
// The 16- and 32-bit functions move single bytes with shifts, so neither the host's byte order nor
// the alignment of p matters; the 64-bit ones join two 32-bit halves, and the floating-point ones
// pass their bits through the integer of the same size. No length is checked: the caller must have
// 2, 4 or 8 bytes at p.
inline uint16_t plat_get_le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint16_t plat_get_be16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
// Bytes are widened before the shift: a plain p[3] promotes to int, which cannot hold 0x80 or more
// shifted by 24.
inline uint32_t plat_get_le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t plat_get_be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// The low half lies first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
inline uint64_t plat_get_le64(const unsigned char* p) {
  return uint64_t(plat_get_le32(p)) | (uint64_t(plat_get_le32(p + 4)) << 32);
}
inline uint64_t plat_get_be64(const unsigned char* p) {
  return (uint64_t(plat_get_be32(p)) << 32) | uint64_t(plat_get_be32(p + 4));
}
inline void plat_put_le16(unsigned char* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void plat_put_be16(unsigned char* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void plat_put_le32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void plat_put_be32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
inline void plat_put_le64(unsigned char* p, uint64_t v) {
  plat_put_le32(p, uint32_t(v)); plat_put_le32(p + 4, uint32_t(v >> 32));
}
inline void plat_put_be64(unsigned char* p, uint64_t v) {
  plat_put_be32(p, uint32_t(v >> 32)); plat_put_be32(p + 4, uint32_t(v));
}
// memcpy takes the bits over unchanged; reading the integer through a float pointer would break
// the aliasing rules.
inline float plat_get_le_float(const unsigned char* p) {
  uint32_t u = plat_get_le32(p); float f; std::memcpy(&f, &u, 4); return f;
}
inline double plat_get_le_double(const unsigned char* p) {
  uint64_t u = plat_get_le64(p); double d; std::memcpy(&d, &u, 8); return d;
}
inline void plat_put_le_float(unsigned char* p, float f) {
  uint32_t u; std::memcpy(&u, &f, 4); plat_put_le32(p, u);
}
inline void plat_put_le_double(unsigned char* p, double d) {
  uint64_t u; std::memcpy(&u, &d, 8); plat_put_le64(p, u);
}
inline float plat_get_be_float(const unsigned char* p) {
  uint32_t u = plat_get_be32(p); float f; std::memcpy(&f, &u, 4); return f;
}
inline double plat_get_be_double(const unsigned char* p) {
  uint64_t u = plat_get_be64(p); double d; std::memcpy(&d, &u, 8); return d;
}
inline void plat_put_be_float(unsigned char* p, float f) {
  uint32_t u; std::memcpy(&u, &f, 4); plat_put_be32(p, u);
}
inline void plat_put_be_double(unsigned char* p, double d) {
  uint64_t u; std::memcpy(&u, &d, 8); plat_put_be64(p, u);
}
