// JFIF coding of a 4096 x 4096 RGB picture through the library's JFIF module against
// libjpeg's own calls as cjpeg and djpeg make them (memory destination and source,
// jpeg_set_defaults, quality 75, RGB rows), on the same pixels in the same run (pictures:
// smooth, gradients and flat squares; noisy, gradients with 64 levels of noise).
// - encode: the library writes the picture line by line (red, green and blue lines) to an
//   in-memory file and compresses it at close; libjpeg compresses the same pixels from
//   RGB rows into memory. Both files must be the same bytes.
// - decode: the file libjpeg wrote, read line by line through the library (red, green and
//   blue lines); libjpeg decodes it into RGB rows. Both must give the same pixels.
// The benchmark's time is the library's; counters give megapixels per second for both
// and the ratio of the library's time to libjpeg's (below 1: faster).
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/peer_timing.h"
#include "rqx/rqx.h"

namespace {

constexpr int kSize = 4096;
constexpr size_t kPixels = size_t(kSize) * kSize;
using Bytes = std::vector<unsigned char>;

enum Picture { kSmooth = 0, kNoisy = 1 };
const char* const kPictureNames[] = {"smooth", "noisy"};

// The picture as RGB rows (libjpeg's input) and as red, green and blue lines one line
// after another (the library's line calls).
struct Pixels {
  Bytes rgb;
  Bytes lines;
};

Pixels make_picture(Picture picture) {
  Pixels p{Bytes(3 * kPixels), Bytes(3 * kPixels)};
  uint32_t noise = 2463534242u;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t v[3];
      bool flat = (x / 512 + y / 512) % 2 == 0;
      for (int c = 0; c < 3; ++c) {
        int base = flat ? 60 + 50 * c : ((x * (c + 1) + y * (3 - c)) >> 5) & 255;
        if (picture == kNoisy) {
          noise ^= noise << 13;
          noise ^= noise >> 17;
          noise ^= noise << 5;
          base = (base + int(noise & 63)) & 255;
        }
        v[c] = uint8_t(base);
      }
      size_t i = size_t(y) * kSize + size_t(x);
      for (int c = 0; c < 3; ++c) {
        p.rgb[3 * i + size_t(c)] = v[c];
        p.lines[(size_t(y) * 3 + size_t(c)) * kSize + size_t(x)] = v[c];
      }
    }
  return p;
}

const Pixels& picture(int which) {
  static const Pixels smooth = make_picture(kSmooth);
  static const Pixels noisy = make_picture(kNoisy);
  return which == kSmooth ? smooth : noisy;
}

template <typename Ours, typename Theirs>
void time_both(benchmark::State& state, Ours ours, Theirs theirs, const char* failure) {
  peer_timing::Totals totals;
  if (!peer_timing::time_both(state, ours, theirs, failure, &totals)) return;
  peer_timing::report_megapixels(state, totals, double(kPixels), "libjpeg");
  state.SetLabel(kPictureNames[state.range(0)]);
}

// ---- libjpeg as cjpeg and djpeg call it --------------------------------------------------------

struct Escape {
  jpeg_error_mgr err;
  jmp_buf back;
};
[[noreturn]] void escape(j_common_ptr c) { std::longjmp(reinterpret_cast<Escape*>(c->err)->back, 1); }

// Compresses into `out` (room kept from call to call); its size becomes the file's.
bool libjpeg_encode(const Bytes& rgb, Bytes& out, size_t* written) {
  jpeg_compress_struct c{};
  Escape e{};
  c.err = jpeg_std_error(&e.err);
  e.err.error_exit = escape;
  unsigned char* buffer = out.data();
  unsigned long size = out.size();
  if (setjmp(e.back)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = c.image_height = kSize;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + size_t(c.next_scanline) * 3 * kSize;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  if (buffer != out.data()) return false;  // the room ran out: libjpeg took other memory
  *written = size;
  return true;
}

bool libjpeg_decode(const Bytes& file, size_t length, Bytes& rgb) {
  jpeg_decompress_struct d{};
  Escape e{};
  d.err = jpeg_std_error(&e.err);
  e.err.error_exit = escape;
  if (setjmp(e.back)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), length);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rgb.data() + size_t(d.output_scanline) * 3 * kSize;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}

// ---- The library's side ------------------------------------------------------------------------

// An in-memory file over `data`, registered for one open.
struct MemFile {
  explicit MemFile(Bytes& data, size_t length) {
    desc.data = data.data();
    desc.capacity = length;
    key = rqx_inmem_register(&desc);
    name = "/INMEM/" + std::to_string(key);
  }
  ~MemFile() { rqx_inmem_unregister(key); }
  RQX_INMEM desc{};
  int key;
  std::string name;
};

bool rqx_encode(const Bytes& lines, Bytes& out, size_t* length) {
  MemFile mem(out, out.size());
  GFILE* f = rqx_open_w(mem.name.c_str());
  if (!f) return false;
  int32_t fields[][2] = {{RQX_HDR_STANDARD, RQX_STD_JFIF}, {RQX_HDR_WIDTH, kSize}, {RQX_HDR_HEIGHT, kSize},
                         {RQX_HDR_DATA_TYPE, RQX_DT_RGB}};
  bool ok = true;
  for (auto& field : fields) ok = ok && rqx_set_hdr_data(f, field[0], &field[1]) == 0;
  for (int y = 0; y < kSize && ok; ++y) {
    unsigned char* red = const_cast<unsigned char*>(lines.data()) + size_t(y) * 3 * kSize;
    ok = rqx_put_rgb_line(f, red, red + kSize, red + 2 * kSize) == 0;
  }
  rqx_close(f);
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  *length = mem.desc.position;
  return ok && status == 0;
}

bool rqx_decode(Bytes& file, size_t length, Bytes& lines) {
  MemFile mem(file, length);
  GFILE* f = rqx_open_r(mem.name.c_str());
  if (!f) return false;
  bool ok = true;
  for (int y = 0; y < kSize && ok; ++y) {
    unsigned char* red = lines.data() + size_t(y) * 3 * kSize;
    ok = rqx_get_rgb_line(f, red, red + kSize, red + 2 * kSize) == 0;
  }
  rqx_close(f);
  return ok;
}

// Room for any file of the picture.
constexpr size_t kRoom = 3 * kPixels;

void encode(benchmark::State& state) {
  const Pixels& p = picture(int(state.range(0)));
  Bytes ours(kRoom), theirs(kRoom);
  size_t our_length = 0, their_length = 0;
  if (!rqx_encode(p.lines, ours, &our_length) || !libjpeg_encode(p.rgb, theirs, &their_length) ||
      our_length != their_length || std::memcmp(ours.data(), theirs.data(), our_length) != 0) {
    state.SkipWithError("the library's file is not libjpeg's");
    return;
  }
  time_both(
      state, [&] { return rqx_encode(p.lines, ours, &our_length); },
      [&] { return libjpeg_encode(p.rgb, theirs, &their_length); }, "encoding failed");
  state.counters["bytes"] = double(our_length);
}

void decode(benchmark::State& state) {
  const Pixels& p = picture(int(state.range(0)));
  Bytes file(kRoom), ours(3 * kPixels), theirs(3 * kPixels);
  size_t length = 0;
  bool same = libjpeg_encode(p.rgb, file, &length) && rqx_decode(file, length, ours) &&
              libjpeg_decode(file, length, theirs);
  for (size_t y = 0; same && y < size_t(kSize); ++y)
    for (size_t x = 0; x < size_t(kSize); ++x)
      for (size_t c = 0; c < 3; ++c)
        same = same && ours[(y * 3 + c) * kSize + x] == theirs[3 * (y * kSize + x) + c];
  if (!same) {
    state.SkipWithError("the library does not decode as libjpeg does");
    return;
  }
  time_both(
      state, [&] { return rqx_decode(file, length, ours); }, [&] { return libjpeg_decode(file, length, theirs); },
      "decoding failed");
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
