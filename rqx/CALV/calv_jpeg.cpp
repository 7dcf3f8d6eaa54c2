// The JPEG data types of the maker's format in this module: the JPEG parameters packet
// that the core's JPEG state reads and keeps up to date (rqx_jpeg.cpp).
#include <cstdlib>
#include <cstring>

#include "rqx/CALV/calv.h"

namespace {

constexpr size_t kPacketBytes = 72;    // as the library creates it: head and 32 words
constexpr uint32_t kPacketWords = 32;  // body length
constexpr size_t kQuality = CALV_JPEG_QUALITY;

GCALVSPEC* calv_of(GFILE* f) { return f && f->standard == RQX_STD_CALV && f->specs ? calv_spec(f) : nullptr; }

}  // namespace

unsigned char* RQX_calv_jpeg_packet(GFILE* f, size_t* bytes) {
  GCALVSPEC* s = calv_of(f);
  if (!s || !s->jpeg_params) return nullptr;
  *bytes = s->jpeg_params_bytes;
  return s->jpeg_params;
}

int RQX_calv_make_jpeg_packet(GFILE* f, int quality) {
  GCALVSPEC* s = calv_of(f);
  if (!s) return 0;
  auto* p = static_cast<unsigned char*>(std::calloc(1, kPacketBytes));
  if (!p) {
    RQX_FAIL(f, RQX_NO_MEMORY, "JPEG parameters packet");
    return 1;
  }
  plat_put_le16(p, CALV_PKT_COMPRESSION);
  plat_put_le16(p + 2, CALV_PKT_JPEG);
  plat_put_le32(p + 4, kPacketWords);
  plat_put_le16(p + kQuality, uint16_t(quality));
  std::free(s->jpeg_params);
  s->jpeg_params = p;
  s->jpeg_params_bytes = kPacketBytes;
  calv_put32(s, CALV_PACKET_LENGTH, calv_h32(s, CALV_PACKET_LENGTH) + int32_t(kPacketBytes / 2));
  return 0;
}
