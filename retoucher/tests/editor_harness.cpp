// The editor's test harness (editor_harness.h): WinMain with the test body as app_main,
// and small file helpers.
#include "retoucher/tests/editor_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "forms/layer.h"
#include "platform/tests/scratch.h"
#include "platform/win/clock.h"
#include "platform/win/surface.h"
#include "retoucher/colourmap.h"
#include "retoucher/retoucher.h"
#include "retoucher/windows.h"

namespace editortest {
namespace {

// The events the editor's wait takes (delete, collapse, refresh, region, button, keyin,
// user).
constexpr uint32_t kEditorEvents = 0x6C6E;

// Carries the test body from run_editor to app_main, whose fixed signature has no room for it. The
// function-local static is built on first use, so it does not depend on initialisation order
// between files.
std::function<void()>& body_slot() {
  static std::function<void()> body;
  return body;
}

// Google Test calls SetUp once before the first test, so the settings directory and the variable
// naming it exist before an editor starts.
class HarnessDirs : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    std::filesystem::create_directories(scratch_ / "settings");
    setenv("ORVANTA_WINDIR", (scratch_ / "settings").c_str(), 1);
    // With no display named in the environment, the window layer cannot attach to the desktop of
    // whoever runs the tests.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
  const std::string& path() const { return scratch_.path(); }

 private:
  ScratchDir scratch_;
};

// Registered during static initialisation, ahead of the test run. Google Test owns the object and
// deletes it; this pointer only lets scratch_dir reach it and must not be deleted here.
HarnessDirs* const harness_dirs =
    static_cast<HarnessDirs*>(::testing::AddGlobalTestEnvironment(new HarnessDirs));

}  // namespace

std::string scratch_dir() { return harness_dirs->path(); }

// Blocks until WinMain returns, having called app_main, which runs the lambda stored below. Clock
// and screen are configured first because the window layer starts on them.
void run_editor(std::function<void()> body, int depth) {
  plat_clock_use_fake(100000);
  plat_screen_configure(1024, 768, depth);
  // The body is captured by reference, which holds because WinMain finishes within this call and
  // the slot is emptied before the parameter goes away.
  body_slot() = [depth, &body] {
    reset_retoucher();
    Retoucher& r = rt();
    // A failed assertion returns from this lambda only: the test is marked failed and its body
    // skipped, but WinMain still returns and the cleanup below runs.
    ASSERT_EQ(Enter_tools(), 0);
    r.display_mode = DM_START | (depth >= 15 ? DM_TC : DM_IFB);
    // Depth 24 gives 8 planes with DM_TC; depths 8 and 4 give 8 and 4 planes with DM_IFB.
    r.planes = r.screen_planes = depth >= 15 ? 8 : depth;
    r.screen_w = 1024, r.screen_h = 768;
    Set_msg_field_count(4);
    Create_msg_strip();
    // Comes after the message strip is created, since the strip's height is one of the inputs.
    r.layout = compute_screen_layout(1024, 768, Inq_frame_width(), Inq_frame_height(),
                                     Inq_caption_height(), Inq_msg_strip_height());
    for (int b = 0; b < RT_BANDS; ++b) clear_band(b);
    r.windows[0].flags = WIN_SCREEN_FLAGS;
    r.event_mask = kEditorEvents;
    Enable_events(r.event_mask);
    init_default_gamma();
    restore_reserved_colours();
    // Needs the default gamma set just above, and must precede the colour map call, which builds
    // its tables from this value.
    r.tables.gamma = r.tables.default_gamma;
    set_display_colour_map();
    body();
  };
  char name[] = "editor_tests";
  char* argv[] = {name, nullptr};
  WinMain(1, argv, nullptr);
  body_slot() = nullptr;
  plat_clock_use_real();
}

bool write_ppm(const std::string& path, const Rgb& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", image.w, image.h);
  const bool ok = std::fwrite(image.px.data(), 1, image.px.size(), f) == image.px.size();
  // Closing flushes buffered data, so a full disk may show up only here; fclose runs first so the
  // file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

bool read_ppm(const std::string& path, Rgb* image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // The fgetc below consumes the single whitespace byte after the maximum value; left in place, it
  // would shift every sample by one.
  int maxval = 0;
  const bool head = std::fscanf(f, "P6 %d %d %d", &image->w, &image->h, &maxval) == 3 && maxval == 255 &&
                    std::fgetc(f) != EOF;
  image->px.assign(size_t(image->w) * size_t(image->h) * 3, 0);
  const bool ok = head && std::fread(image->px.data(), 1, image->px.size(), f) == image->px.size();
  std::fclose(f);
  return ok;
}

void show_band(int n, const Grey& plane) {
  Retoucher& r = rt();
  RtBand& b = r.bands[size_t(n)];
  // Starts from a fresh record, so nothing from an earlier band in this slot survives. Other slots
  // of window 1 are untouched, so calls with 0, 1 and 2 build up a colour window.
  b = RtBand();
  b.size_x = plane.w, b.size_y = plane.h, b.bytes = plane.px.size(), b.format = FMT_COT;
  b.pixels = plane.px;
  b.file_name = b.band_name = "band" + std::to_string(n);
  for (int i = 0; i < RT_LEVELS; ++i) b.band_map[size_t(i)] = int16_t(i);
  reset_band_matrix(n);
  r.active = 1;
  r.windows[1].flags = WIN_PICTURE_FLAGS;
  r.windows[1].bands[n] = int16_t(n);
}

bool write_pgm(const std::string& path, const Grey& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P5\n%d %d\n255\n", image.w, image.h);
  const bool ok = std::fwrite(image.px.data(), 1, image.px.size(), f) == image.px.size();
  return std::fclose(f) == 0 && ok;
}

bool read_pgm(const std::string& path, Grey* image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int maxval = 0;
  const bool head = std::fscanf(f, "P5 %d %d %d", &image->w, &image->h, &maxval) == 3 && maxval == 255 &&
                    std::fgetc(f) != EOF;
  // A bad header leaves no pixels; a short file returns false with its missing tail zero.
  image->px.assign(head ? size_t(image->w) * size_t(image->h) : 0, 0);
  const bool ok = head && std::fread(image->px.data(), 1, image->px.size(), f) == image->px.size();
  std::fclose(f);
  return ok;
}

bool write_bands_ppm(const std::string& path, int red, int green, int blue) {
  const Retoucher& r = rt();
  // The red band sets the size; the other two must hold at least as many pixels.
  const RtBand& b0 = r.bands[size_t(red)];
  Rgb img;
  img.w = b0.size_x, img.h = b0.size_y;
  img.px.resize(size_t(img.w) * size_t(img.h) * 3);
  const int bands[3] = {red, green, blue};
  // Interleaves the planes: pixel 2 of the green band lands at byte 2 * 3 + 1 = 7.
  for (size_t i = 0; i < size_t(img.w) * size_t(img.h); ++i)
    for (int c = 0; c < 3; ++c) img.px[i * 3 + size_t(c)] = r.bands[size_t(bands[c])].pixels[i];
  return write_ppm(path, img);
}

// Captures standard output only, and ignores the exit status: a command that fails silently looks
// the same as one that prints nothing.
std::string run_output(const std::string& command) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

long differing(const std::string& a, const std::string& b) {
  // compare prints its metric on standard error, hence the redirection.
  const std::string out = run_output("/usr/bin/compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
  if (out.empty()) return -1;
  char* end = nullptr;
  const double v = std::strtod(out.c_str(), &end);
  // Only the leading number counts, so "12 (0.01)" gives 12, while an error message that starts
  // with no number gives -1.
  return end == out.c_str() ? -1 : long(v);
}

Rgb screen_rgb() {
  int w = 0, h = 0;
  plat_screen_size(&w, &h);
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  plat_screen_copy_rgb(pixels.data(), w);
  Rgb out;
  out.w = w, out.h = h;
  out.px.resize(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Each pixel is packed with red highest: 0x123456 becomes 0x12, 0x34, 0x56.
    out.px[i * 3] = uint8_t(pixels[i] >> 16), out.px[i * 3 + 1] = uint8_t(pixels[i] >> 8);
    out.px[i * 3 + 2] = uint8_t(pixels[i]);
  }
  return out;
}

}  // namespace editortest

// Sits outside the namespace so that WinMain can link to it; with no body stored it simply returns
// 0.
int app_main(int, char**, char**) {
  if (editortest::body_slot()) editortest::body_slot()();
  return 0;
}
