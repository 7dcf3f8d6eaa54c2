// GIF LZW coding of a 4096 x 4096 picture of 8-bit indices against giflib on the same data
// in the same run (pictures: smooth, flat squares and gradients; noisy, gradients with 64
// levels of noise).
// - encode: the module's coder with the data put in sub-blocks; giflib's EGifPutLine of
//   the whole image into memory (with its few header bytes).
// - decode: the file giflib wrote, its sub-blocks joined and decoded by the library's
//   un_lzw_gif; giflib's DGifGetLine of the whole image from the same bytes in memory.
// The benchmark's time is the library's; counters give megapixels per second for both and
// the ratio of the library's time to giflib's (below 1: faster). giflib is linked into
// this benchmark only.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "rqx/GIF/gif.h"
#include "rqx/rqx_module.h"
#include "bench/peer_timing.h"

namespace {

constexpr int kSize = 4096;
constexpr size_t kPixels = size_t(kSize) * kSize;
using Bytes = std::vector<unsigned char>;

enum Picture { kSmooth = 0, kNoisy = 1 };
const char* const kPictureNames[] = {"smooth", "noisy"};

Bytes make_picture(Picture picture) {
  Bytes m(kPixels);
  uint32_t noise = 2463534242u;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      size_t i = size_t(y) * kSize + size_t(x);
      if (picture == kSmooth) {
        bool flat = (x / 512 + y / 512) % 2 == 0;
        m[i] = flat ? 90 : uint8_t((x + y) >> 5);
      } else {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        m[i] = uint8_t(((x + y) >> 5) + (noise & 63));
      }
    }
  return m;
}

const Bytes& picture(int which) {
  static const Bytes smooth = make_picture(kSmooth);
  static const Bytes noisy = make_picture(kNoisy);
  return which == kSmooth ? smooth : noisy;
}

// Runs the library's job and giflib's on the same picture and reports both speeds and
// their ratio.
template <typename Ours, typename Theirs>
void time_both(benchmark::State& state, Ours ours, Theirs theirs, const char* failure) {
  peer_timing::Totals totals;
  if (!peer_timing::time_both(state, ours, theirs, failure, &totals)) return;
  peer_timing::report_megapixels(state, totals, double(kPixels), "giflib");
  state.SetLabel(kPictureNames[state.range(0)]);
}

// ---- giflib in memory --------------------------------------------------------------------------

int write_to(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

struct Reader {
  const Bytes* bytes;
  size_t at;
};

int read_from(GifFileType* gif, GifByteType* to, int n) {
  auto* in = static_cast<Reader*>(gif->UserData);
  size_t take = std::min(size_t(n), in->bytes->size() - in->at);
  std::memcpy(to, in->bytes->data() + in->at, take);
  in->at += take;
  return int(take);
}

bool giflib_encode(const Bytes& pixels, Bytes& out) {
  out.clear();
  int error = 0;
  GifFileType* gif = EGifOpen(&out, write_to, &error);
  if (!gif) return false;
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool ok = map && EGifPutScreenDesc(gif, kSize, kSize, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK &&
            EGifPutLine(gif, const_cast<GifPixelType*>(pixels.data()), int(kPixels)) == GIF_OK;
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

bool giflib_decode(const Bytes& file, Bytes& pixels) {
  Reader in{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, read_from, &error);
  if (!gif) return false;
  GifRecordType record;
  bool ok = false;
  while (DGifGetRecordType(gif, &record) == GIF_OK && record != TERMINATE_RECORD_TYPE) {
    if (record == IMAGE_DESC_RECORD_TYPE) {
      ok = DGifGetImageDesc(gif) == GIF_OK && DGifGetLine(gif, pixels.data(), int(kPixels)) == GIF_OK;
      break;
    }
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      while (block && DGifGetExtensionNext(gif, &block) == GIF_OK) {
      }
    }
  }
  DGifCloseFile(gif, &error);
  return ok;
}

// ---- The library's side ----------------------------------------------------------------------

// The LZW data of the module's coder in sub-blocks, as the writer puts them in the file.
bool rqx_encode(const Bytes& pixels, Bytes& coded, Bytes& out) {
  coded.clear();
  if (!gif_lzw_encode(pixels.data(), pixels.size(), coded)) return false;
  out.clear();
  for (size_t at = 0; at < coded.size(); at += GIF_SUB_BLOCK) {
    size_t n = std::min<size_t>(GIF_SUB_BLOCK, coded.size() - at);
    out.push_back(static_cast<unsigned char>(n));
    out.insert(out.end(), coded.begin() + ptrdiff_t(at), coded.begin() + ptrdiff_t(at + n));
  }
  out.push_back(0);
  return true;
}

// The image data of a file holding one image with a 256-entry global table and no
// extensions (as giflib wrote it): sub-blocks joined, then decoded.
bool rqx_decode(const Bytes& file, Bytes& joined, Bytes& pixels, GFILE* record) {
  size_t at = GIF_SCREEN_SIZE + GIF_TABLE_BYTES + GIF_IMAGE_SIZE;
  if (file.size() < at + 2) return false;
  int min_code_size = file[at++];
  joined.clear();
  while (at < file.size() && file[at] != 0) {
    size_t n = file[at++];
    if (n > file.size() - at) return false;
    joined.insert(joined.end(), file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + n));
    at += n;
  }
  return un_lzw_gif(joined.data(), joined.size(), pixels.data(), min_code_size, pixels.size(), record) == 1;
}

void encode(benchmark::State& state) {
  const Bytes& pixels = picture(int(state.range(0)));
  Bytes coded, ours, theirs, check(kPixels);
  // Each side's output decodes to the picture in the other's decoder.
  GFILE* record = RQX_new_record();
  Bytes file;
  bool same = rqx_encode(pixels, coded, ours) && giflib_encode(pixels, theirs) &&
              rqx_decode(theirs, coded, check, record) && check == pixels;
  file.assign(theirs.begin(), theirs.begin() + GIF_SCREEN_SIZE + GIF_TABLE_BYTES + GIF_IMAGE_SIZE + 1);
  file.insert(file.end(), ours.begin(), ours.end());
  file.push_back(';');
  std::fill(check.begin(), check.end(), 0);
  same = same && giflib_decode(file, check) && check == pixels;
  RQX_free_record(record);
  if (!same) {
    state.SkipWithError("the coders' outputs do not decode to the picture");
    return;
  }
  time_both(
      state, [&] { return rqx_encode(pixels, coded, ours); }, [&] { return giflib_encode(pixels, theirs); },
      "encoding failed");
  state.counters["rqx_bytes"] = double(ours.size());
  state.counters["giflib_bytes"] = double(theirs.size());
}

void decode(benchmark::State& state) {
  const Bytes& pixels = picture(int(state.range(0)));
  Bytes file, joined, ours(kPixels), theirs(kPixels);
  GFILE* record = RQX_new_record();
  if (!giflib_encode(pixels, file) || !rqx_decode(file, joined, ours, record) || ours != pixels ||
      !giflib_decode(file, theirs) || theirs != pixels) {
    state.SkipWithError("the decoders do not give the picture back");
  } else {
    time_both(
        state, [&] { return rqx_decode(file, joined, ours, record); },
        [&] { return giflib_decode(file, theirs); }, "decoding failed");
  }
  RQX_free_record(record);
}

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"picture"});
  for (int p : {kSmooth, kNoisy}) b->Args({p});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(encode)->Apply(cases);
BENCHMARK(decode)->Apply(cases);

BENCHMARK_MAIN();
