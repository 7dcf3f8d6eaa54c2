// rgbdemo: shows a binary PPM image through the colour-table library and writes what the
// window then holds. It opens window 1 at the screen's origin, as large as the image (the
// screen made larger when the image needs it), chooses the display mode with RGB_init and
// RGB_win_init on it, draws the image with RGB_put_block at the window's origin, reads
// the window's pixels back as red-green-blue and writes them as a binary PPM. Headless.
// A test tool; not installed.
//
// Usage: rgbdemo [--depth 4|8|15|24] [--planes N] [--pixel-block] IN.ppm OUT.ppm
// --depth configures the screen (default the settings' depth); --planes is RGB_init's
// (default the screen's depth); --pixel-block draws the image as the window layer's RGB
// pixel block (Put_rgb_block) instead, without the library. Prints "mode M" (the display mode chosen) and ends with
// status 0; 2 for a bad command line or input file, 1 when the mode cannot be had or
// the output cannot be written.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "forms/rgb.h"
#include "platform/paths.h"
#include "platform/win/surface.h"
#include "qzprintf/qzprintf.h"
#include "tests/support/rgbdemo/ppm_image.h"

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kUsage = 2, kFailed = 1;
constexpr int kRgbBytes = 4;
constexpr int kFrameRoom = 128;

struct Options {
  int depth = 0;
  int planes = 0;
  bool pixel_block = false;
  std::string in, out;
};

bool number(const char* text, long* n) {
  char* end = nullptr;
  errno = 0;
  *n = std::strtol(text, &end, 10);
  return *text && !*end && !errno;
}

bool parse(int argc, char** argv, Options* o) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    long n = 0;
    if (arg == "--depth" || arg == "--planes") {
      if (i + 1 >= argc || !number(argv[i + 1], &n)) return false;
      ++i;
      if (arg == "--depth") {
        if (n != 4 && n != 8 && n != 15 && n != 24) return false;
        o->depth = int(n);
      } else {
        if (n < 1 || n > 64) return false;
        o->planes = int(n);
      }
    } else if (arg == "--pixel-block") {
      o->pixel_block = true;
    } else if (!arg.empty() && arg[0] != '-') {
      if (++files > 2) return false;
      (files == 1 ? o->in : o->out) = arg;
    } else {
      return false;
    }
  }
  return files == 2;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool show(const Options& o, int window, const ppm::Image& image);

}  // namespace

int app_main(int argc, char** argv, char**) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: rgbdemo [--depth 4|8|15|24] [--planes N] [--pixel-block] IN.ppm OUT.ppm\n");
    std::exit(kUsage);
  }
  ppm::Image image;
  std::string error;
  {
    std::unique_ptr<FILE, FileCloser> f(plat_fopen(o.in.c_str(), "rb"));
    if (!f || !ppm::read(f.get(), &image, &error)) {
      std::fprintf(stderr, "rgbdemo: %s: %s\n", o.in.c_str(), f ? error.c_str() : "cannot open");
      std::exit(kUsage);
    }
  }
  int screen_w = kScreenWidth, screen_h = kScreenHeight;
  plat_screen_size(&screen_w, &screen_h);
  // Room for the screen window's frame and caption around the image.
  screen_w = std::max(screen_w, image.width + kFrameRoom);
  screen_h = std::max(screen_h, image.height + kFrameRoom);
  plat_screen_configure(screen_w, screen_h, o.depth ? o.depth : plat_screen_depth());
  if (Enter_tools() != 0) std::exit(kFailed);
  int window = 0;
  if (Create_win_ex(0, 0, "Image", 0, 0, image.width - 1, image.height - 1, &window) != 0)
    std::exit(kFailed);
  Display_win(window);
  const int w = image.width, h = image.height;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * kRgbBytes);
  if (o.pixel_block) {
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
      for (int c = 0; c < 3; ++c) pixels[i * kRgbBytes + size_t(c)] = image.plane[c][i];
    if (Put_rgb_block(window, 0, 0, w - 1, h - 1, pixels.data()) != 0) std::exit(kFailed);
  } else if (!show(o, window, image)) {
    std::exit(kFailed);
  }
  if (Get_rgb_block(window, 0, 0, w - 1, h - 1, pixels.data()) != 0) std::exit(kFailed);
  std::unique_ptr<FILE, FileCloser> out(plat_fopen(o.out.c_str(), "wb"));
  if (!out || !ppm::write(out.get(), w, h, pixels.data(), kRgbBytes)) {
    std::fprintf(stderr, "rgbdemo: cannot write %s\n", o.out.c_str());
    std::exit(kFailed);
  }
  std::fflush(stdout);
  return 0;
}

namespace {

bool show(const Options& o, int window, const ppm::Image& image) {
  const int mode = RGB_init(window, o.planes ? o.planes : Inq_depth());
  std::printf("mode %d\n", RGB_mode());
  std::fflush(stdout);
  if (mode == 0) return false;
  RGB_win_init(window);
  const int w = image.width, h = image.height;
  return RGB_put_block(window, 0, w - 1, 0, h - 1, image.plane[0].data(), image.plane[1].data(),
                       image.plane[2].data(), w) == 0;
}

}  // namespace

LRESULT app_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// Warnings go to the error output: nothing here waits for a user.
int qz_printf_ui(int, const char* text) {
  std::fputs(text ? text : "", stderr);
  return 0;
}
