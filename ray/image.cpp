// The image loop: trace_image renders one image of the current view into one output
// file. Each row of the filter's input window is traced with one sample a pixel (on the
// row's workers), then handed to the row rotation: a row is antialiased and written when
// the row below it has been traced, so that only three rows of first-pass colours are
// kept. A kill (trace_image_abort, on the dialog's kill thread) stops the workers, writes
// the row that was current and closes the file, which keeps every row finished so far.
#include "ray/image.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "outfilt/outfilt.h"
#include "pen/pen.h"
#include "platform/sync.h"
#include "qzprintf/qzprintf.h"
#include "ray/camera.h"
#include "ray/lights.h"
#include "ray/mos.h"
#include "ray/options.h"
#include "ray/ray.h"
#include "ray/shading.h"
#include "ray/workers.h"
#include "rqx/rqx.h"
#include "scanshade/dialog.h"
#include "util/qzvals.h"

namespace {

// Primary rays accept hits from this far along them up to kFarthestHit.
constexpr double kNearestHit = 0.5;
constexpr double kFarthestHit = 1e37;
constexpr double kLowestExposure = 1e-11;
// A traced pixel never carries the reserved colour: this bit of it is flipped.
constexpr uint32_t kLowestBlueBit = 0x1;
constexpr int kChannelMax = 255;
// A kill waits this long for the pixels under way before it writes the current row.
constexpr int kStopWaitMs = 10000;

// The rows antialias_compare_neighbours reads and the line it writes.
struct neighbour_rows {
  const uint32_t* previous;  // as antialiased; null when there is none
  const uint32_t* current;
  const uint32_t* next;  // first pass; null when there is none
  uint32_t* out;
  int width;
  int x0;   // column of index 0
  int row;  // the current row's number
};

// The image being rendered. Its row buffers, the output filter and the pen-coded output
// are shared with a kill under `lock`; the image's thread does not report to the dialog
// while it holds the lock.
struct image_loop {
  double exposure = 1.0;
  uint32_t reserved = 0;
  double background[3] = {};
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1, width = 0;
  std::vector<uint32_t> trace_line, out_line;
  std::vector<uint32_t> row_buffers[3];
  uint32_t* previous = nullptr;
  uint32_t* current = nullptr;
  uint32_t* next = nullptr;
  bool have_previous = false;
  bool have_current = false;
  int current_row = 0;
  std::vector<uint8_t> bytes[4];  // alpha, red, green, blue
  OUTFILT* filter = nullptr;
  bool pen_coded = false;  // the pen-coded output is open
  bool aborted = false;    // a kill wrote the image
  std::mutex lock;
  neighbour_rows antialiasing{};  // the rows of the current antialiasing batch
  std::atomic<int64_t> samples{0};
  std::atomic<int64_t> resampled{0};
  std::chrono::steady_clock::time_point timer;
  int64_t progress_start = 0;
  int64_t last_report = -1;
};

image_loop loop;

bool antialiasing_on() { return (ray_opt.opt_flags & RAY_ANTIALIAS) != 0; }

// Whether the image's thread must leave the rows and the file alone: a kill has begun.
bool stopped() { return loop.aborted || tracing_gate_closed(); }

uint32_t channel(uint32_t packed, int ch) { return (packed >> (16 - 8 * ch)) & 0xFF; }

uint32_t channel_byte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= kChannelMax) return kChannelMax;
  return uint32_t(v);
}

[[noreturn]] void image_end_killed_job() {
  tracing_gate_close(kStopWaitMs);
  std::exit(1);
}

// ---- Timing and progress ----

void start_timer() { loop.timer = std::chrono::steady_clock::now(); }

int64_t report_elapsed() {
  const auto elapsed = std::chrono::steady_clock::now() - loop.timer;
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  print_time("real", ms);
  return ms;
}

void start_row_progress() {
  RGUI_SetStage("Tracing", "Lines Complete", "Total Lines");
  if (!RGUI_UpdateProgress(0, 0, 1, 0)) image_end_killed_job();
  loop.progress_start = plat_time_seconds();
  loop.last_report = -1;
}

// ---- Sampling and antialiasing ----

void supersample(const neighbour_rows& rows, int i) {
  const double x = double(rows.x0 + i), y = double(rows.row);
  uint32_t sums[3] = {0, 0, 0};
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      uint32_t sample = rows.current[i];
      if (dx != 0 || dy != 0) trace_pixel_sample(&sample, x + dx / 3.0, y + dy / 3.0);
      for (int ch = 0; ch < 3; ++ch) sums[ch] += channel(sample, ch);
    }
  uint32_t packed = 0;
  for (int ch = 0; ch < 3; ++ch)
    packed |= std::min<uint32_t>(sums[ch] / 9, kChannelMax) << (16 - 8 * ch);
  rows.out[i] = packed;
  ++loop.resampled;
}

bool differs_around(uint32_t colour, const uint32_t* line, int i, int width, bool itself) {
  return (itself && colours_differ(colour, line[i])) ||
         (i > 0 && colours_differ(colour, line[i - 1])) ||
         (i < width - 1 && colours_differ(colour, line[i + 1]));
}

void compare_neighbours(const neighbour_rows& rows, int i) {
  const uint32_t colour = rows.current[i];
  const bool differs =
      differs_around(colour, rows.current, i, rows.width, false) ||
      (rows.previous && differs_around(colour, rows.previous, i, rows.width, true)) ||
      (rows.next && differs_around(colour, rows.next, i, rows.width, true));
  if (differs)
    supersample(rows, i);
  else
    rows.out[i] = colour;
}

// ---- Rows ----

// Splits a row into the four byte lines (alpha repeats red) and hands them to the filter.
// Under the lock.
void write_row(const uint32_t* line) {
  uint8_t* alpha = loop.bytes[0].data();
  uint8_t* red = loop.bytes[1].data();
  uint8_t* green = loop.bytes[2].data();
  uint8_t* blue = loop.bytes[3].data();
  for (int i = 0; i < loop.width; ++i) {
    alpha[i] = red[i] = uint8_t(channel(line[i], 0));
    green[i] = uint8_t(channel(line[i], 1));
    blue[i] = uint8_t(channel(line[i], 2));
  }
  outfilt_put_line(loop.filter, alpha, red, green, blue);
}

// Antialiases the current row into the out line on the row's workers; the out line
// becomes the current row when the row is written (write_current_row). Without the lock:
// a kill only reads the rows, and only this thread changes them.
void antialias_line(const uint32_t* next) {
  loop.antialiasing = {loop.have_previous ? loop.previous : nullptr,
                       loop.current,
                       next,
                       loop.out_line.data(),
                       loop.width,
                       loop.x0,
                       loop.current_row};
  antialias_row(loop.current_row, loop.width, loop.y0, loop.y1);
}

// Writes the current row, antialiased when antialiasing is on (the out line becomes the
// current row, which the next row then compares with). Under the lock.
void write_current_row() {
  if (antialiasing_on()) std::copy(loop.out_line.begin(), loop.out_line.end(), loop.current);
  write_row(loop.current);
}

// Takes a traced row into the rotation and writes the row before it. False once a kill
// has begun: the row is then the kill's to write.
bool push_traced_row(int row, const uint32_t* line) {
  {
    std::lock_guard<std::mutex> hold(loop.lock);
    if (stopped()) return false;
    std::copy(line, line + loop.width, loop.next);
  }
  if (loop.have_current && antialiasing_on()) antialias_line(loop.next);
  std::lock_guard<std::mutex> hold(loop.lock);
  if (stopped()) return false;
  if (loop.have_current) write_current_row();
  uint32_t* spare = loop.previous;
  loop.previous = loop.current;
  loop.current = loop.next;
  loop.next = spare;
  loop.have_previous = loop.have_current;
  loop.have_current = true;
  loop.current_row = row;
  return true;
}

// Antialiases and writes the last row, which has no row below it.
bool finish_image() {
  if (loop.have_current && antialiasing_on()) antialias_line(nullptr);
  std::lock_guard<std::mutex> hold(loop.lock);
  if (stopped()) return false;
  if (loop.have_current) write_current_row();
  loop.have_previous = loop.have_current = false;
  return true;
}

// Closes the output filter and the pen-coded output. Under the lock. 0 when the image
// could not be written whole.
int close_output() {
  const int written = outfilt_close(loop.filter);
  loop.filter = nullptr;
  if (loop.pen_coded) patter_close();
  loop.pen_coded = false;
  return written;
}

void release_buffers() {
  loop.trace_line = {};
  loop.out_line = {};
  for (auto& rows : loop.row_buffers) rows = {};
  for (auto& bytes : loop.bytes) bytes = {};
  loop.previous = loop.current = loop.next = nullptr;
  loop.have_previous = loop.have_current = false;
}

// ---- Image set-up ----

// The light list of the view, the ambient level and the flashlight.
void set_up_lights() {
  set_ambient_light(ray_camera.ambient);
  ray_set_light_list(ray_design.file ? copy_light_list(ray_design.file, ray_design.view) : nullptr);
  if (ray_opt.opt_flash_power > 0.0) set_flashlight(ray_opt.opt_flash_power);
  if (!ray_light_list()) qz_printf(2, "Warning: No lights.\n");
}

// The reserved colour: the rendering parameters' background when they give one, else the
// design file's. The environment falls back to it too.
void set_reserved_colour() {
  if (!QZ_bg_lock) QZ_bg = ray_design.background;
  loop.reserved = uint32_t(QZ_bg) & 0xFFFFFFu;
  for (int ch = 0; ch < 3; ++ch) loop.background[ch] = double(channel(loop.reserved, ch));
}

// Opens the output filter over the image window; null when it cannot, with the message
// (its format takes the name) in *failure, for the caller to print once it holds no lock.
OUTFILT* open_output(const char* name, int first_column, int first_row, int last_column,
                     int last_row, const char** failure) {
  OUTFILT* of = outfilt_open(name, ray_image.width, ray_image.height, 1);
  if (!of) {
    *failure = "Could not open output file %s\n";
    return nullptr;
  }
  if (ray_opt.opt_flags & RAY_FILTER) outfilt_standard_filter(of);
  outfilt_set_win(of, first_column, first_row, last_column, last_row);
  outfilt_set_bg(of, int(channel(loop.reserved, 0)), int(channel(loop.reserved, 1)),
                 int(channel(loop.reserved, 2)));
  GFILE* file = outfilt_return_gfile(of);
  if (file) {
    // Whole words are read from the value: the buffers are padded beyond their texts.
    char program[32] = "Lumenfold 3.4.0";
    char blank[16] = "";
    rqx_set_hdr_data(file, RQX_HDR_TITLE, program);
    rqx_set_hdr_data(file, RQX_HDR_APP_TEXT, blank);
  }
  if (!file || outfilt_initialize(of) != 0) {
    outfilt_close(of);
    *failure = "Failed to open output file %s\n";
    return nullptr;
  }
  return of;
}

// The view's photo-match image becomes the environment's view background.
void set_view_background() {
  PHOTO_MATCH photo{};
  pwrf_view_get_vazerivudu(ray_design.view, &photo);
  float eye[3], rotation[3][3];
  for (int i = 0; i < 3; ++i) {
    eye[i] = float(ray_camera.eye[i]);
    for (int j = 0; j < 3; ++j) rotation[i][j] = float(ray_camera.rotation[i][j]);
  }
  enviro_view_back(photo.image_file ? photo.image_file : "", eye, rotation, ray_camera.perspective,
                   ray_camera.width, ray_camera.height, float(ray_camera.distance));
  PHOTO_MATCH* held = &photo;
  delete_photo_match(&held);
}

void allocate_buffers(int x0, int y0, int x1, int y1) {
  loop.x0 = x0;
  loop.y0 = y0;
  loop.x1 = x1;
  loop.y1 = y1;
  loop.width = x1 >= x0 ? x1 - x0 + 1 : 0;
  const size_t width = size_t(loop.width);
  loop.trace_line.assign(width, 0);
  loop.out_line.assign(width, 0);
  for (auto& rows : loop.row_buffers) rows.assign(width, 0);
  for (auto& bytes : loop.bytes) bytes.assign(width, 0);
  loop.previous = loop.row_buffers[0].data();
  loop.current = loop.row_buffers[1].data();
  loop.next = loop.row_buffers[2].data();
  loop.have_previous = loop.have_current = false;
}

}  // namespace

// ---- Colours ----

uint32_t pack_colour(double r, double g, double b) {
  double c[3] = {r * loop.exposure, g * loop.exposure, b * loop.exposure};
  // Negative (or undefined) channels would pack into the neighbouring channel's bits.
  for (double& v : c)
    if (!(v > 0.0)) v = 0.0;
  const double m = std::max({c[0], c[1], c[2]});
  if (m > kChannelMax)
    for (double& v : c) v *= kChannelMax / m;
  return channel_byte(c[0]) << 16 | channel_byte(c[1]) << 8 | channel_byte(c[2]);
}

void set_exposure_scale() {
  double scale = ray_camera.brightness;
  double at_target[3];
  if (ray_light_list() && !ray_opt.opt_mdl && sum_lights_at_target(at_target) != 0) {
    const double m = std::max({at_target[0], at_target[1], at_target[2]});
    // Lights without colour leave the brightness as it is (it would become infinite).
    if (m > 0.0) scale = scale / m * kChannelMax;
  }
  if (!(scale >= kLowestExposure)) scale = kLowestExposure;
  loop.exposure = scale;
  if (ray_opt.opt_pen_image) patter_push(float(scale));
}

double ray_exposure_scale() { return loop.exposure; }

void ray_background(double colour[3]) {
  for (int ch = 0; ch < 3; ++ch) colour[ch] = loop.background[ch];
}

// ---- Samples ----

void trace_pixel_sample(uint32_t* out, double x, double y) {
  double origin[3], direction[3];
  ray_camera.function(x, y, origin, direction);
  double t_min = kNearestHit, t_best = kFarthestHit;
  mos_object* hit_object = nullptr;
  mos_hit hit{};
  if (scene_root) mos_intersect(scene_root, &t_min, &t_best, origin, direction, &hit_object, &hit);
  if (hit_object) {
    set_inside_flag(0);
    double colour[3] = {0.0, 0.0, 0.0};
    mos_illuminate(hit_object, colour, origin, direction, &hit);
    uint32_t packed = pack_colour(colour[0], colour[1], colour[2]);
    if (packed == loop.reserved) packed ^= kLowestBlueBit;
    *out = packed;
    return;
  }
  const float along[3] = {float(direction[0]), float(direction[1]), float(direction[2])};
  float rgb[3] = {0.0f, 0.0f, 0.0f};
  enviro_illum(along, rgb);
  *out = pack_colour(rgb[0] / loop.exposure, rgb[1] / loop.exposure, rgb[2] / loop.exposure);
}

void count_traced_sample() { ++loop.samples; }

void count_traced_samples(int64_t n) { loop.samples += n; }

int colours_differ(uint32_t a, uint32_t b) {
  for (int ch = 0; ch < 3; ++ch) {
    const int gap = int(channel(a, ch)) - int(channel(b, ch));
    if (std::abs(gap) > ray_opt.opt_aa_threshold[ch]) return 1;
  }
  return 0;
}

void antialias_compare_neighbours(int i) { compare_neighbours(loop.antialiasing, i); }

void supersample_pixel(int i) { supersample(loop.antialiasing, i); }

// ---- Reports ----

std::string antialiasing_statistics(int64_t resampled, int64_t samples) {
  if (samples <= 0) return "";
  char text[128];
  std::snprintf(text, sizeof text,
                "Antialiasing   %" PRId64 "/%" PRId64 "   %" PRId64 ".%02" PRId64 "%%\n", resampled,
                samples, resampled * 100 / samples, resampled * 10000 / samples % 100);
  return text;
}

void print_time(const char* label, int64_t ms) {
  qz_printf(3, "  %s\t%5" PRId64 ":%02" PRId64 ":%02" PRId64 "\n", label, ms / 3600000,
            ms / 60000 % 60, ms / 1000 % 60);
}

void row_progress(int /*row*/, int /*y1*/, int64_t done, int64_t total) {
  const int64_t now = plat_time_seconds();
  if (now == loop.last_report && done < total) return;
  loop.last_report = now;
  const int64_t elapsed = now - loop.progress_start;
  const int64_t estimate = done > 0 ? (total - done) * elapsed / done + elapsed : elapsed;
  auto clamp = [](int64_t v) { return int(std::min<int64_t>(std::max<int64_t>(v, 0), INT_MAX)); };
  if (!RGUI_UpdateProgress(clamp(total), clamp(done), clamp(estimate), clamp(elapsed)))
    image_end_killed_job();
}

trace_statistics trace_image_statistics() { return {loop.samples.load(), loop.resampled.load()}; }

// ---- The image ----

// The image's workers live from its first batch to its end, whichever way it ends.
struct image_workers {
  image_workers() { ray_workers_release(); }
  ~image_workers() { ray_workers_release(); }
  image_workers(const image_workers&) = delete;
  image_workers& operator=(const image_workers&) = delete;
};

int trace_image(const char* name, int first_column, int first_row, int last_column, int last_row) {
  if (!camera_select_function()) return 0;
  const image_workers workers;
  set_up_lights();
  set_reserved_colour();
  tracing_gate_open();
  loop.samples = 0;
  loop.resampled = 0;

  // The file comes into being under the lock, so that a kill finds it either not begun
  // or open (and then closes it with the rows so far).
  const char* failure = nullptr;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  {
    std::lock_guard<std::mutex> hold(loop.lock);
    loop.aborted = false;
    if (stopped()) return 0;
    loop.filter = open_output(name, first_column, first_row, last_column, last_row, &failure);
    if (loop.filter) {
      outfilt_inq_in_win(loop.filter, &x0, &y0, &x1, &y1);
      if (ray_opt.opt_pen_image) patter_open_image(name, outfilt_name(loop.filter));
      loop.pen_coded = ray_opt.opt_pen_image != 0;
      allocate_buffers(x0, y0, x1, y1);
    }
  }
  if (failure) {
    qz_printf(1, failure, name);
    return 0;
  }
  set_exposure_scale();
  for (double& c : loop.background) c /= loop.exposure;
  set_view_background();

  start_timer();
  start_row_progress();
  patter_on();
  // going: no kill has taken the image over. The workers trace a band of rows at a
  // time, which then go into the rotation row after row.
  bool going = true;
  const int band = trace_band_rows(loop.width);
  loop.trace_line.assign(size_t(band) * size_t(loop.width), 0);
  for (int row = y0; going && loop.width > 0 && row <= y1; row += band) {
    const int rows = std::min(band, y1 - row + 1);
    patter_y = row;
    trace_rows(loop.trace_line.data(), row, rows, x0, x1, y0, y1);
    for (int r = 0; going && r < rows; ++r) {
      patter_y = row + r;
      going = push_traced_row(row + r, loop.trace_line.data() + size_t(r) * loop.width);
      if (going) row_progress(row + r, y1, int64_t(row + r) - y0 + 1, int64_t(y1) - y0 + 1);
      std::fflush(stdout);
      std::fflush(stderr);
    }
  }
  if (going) finish_image();
  int written;
  {
    std::lock_guard<std::mutex> hold(loop.lock);
    // After a kill the image is the kill's: it has written and closed it.
    if (stopped()) return 0;
    written = close_output();
    release_buffers();
  }
  if (!written) {
    qz_printf(1, "Failed to write %s.\n", name);
    return 0;
  }

  qz_printf(3, "\n trace time\n");
  report_elapsed();
  const trace_statistics counts = trace_image_statistics();
  if (counts.samples > 0)
    qz_printf(3, "%s", antialiasing_statistics(counts.resampled, counts.samples).c_str());
  return 1;
}

void trace_image_abort() {
  tracing_gate_close(kStopWaitMs);
  // The image's thread holds the lock only for moments, but a message it prints there
  // (a failing write) may wait for the dialog that is running this kill.
  std::unique_lock<std::mutex> hold(loop.lock, std::defer_lock);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
  while (!hold.try_lock()) {
    if (std::chrono::steady_clock::now() >= give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!loop.filter || loop.aborted) return;
  // The last row in the rotation is finished here, as at the end of the image, into a
  // line of its own: a worker that did not stop in time may still write the out line.
  if (loop.have_current) {
    std::vector<uint32_t> out(loop.current, loop.current + loop.width);
    if (antialiasing_on()) {
      const neighbour_rows rows{loop.have_previous ? loop.previous : nullptr,
                                loop.current,
                                nullptr,
                                out.data(),
                                loop.width,
                                loop.x0,
                                loop.current_row};
      for (int i = 0; i < loop.width; ++i) compare_neighbours(rows, i);
    }
    write_row(out.data());
    loop.have_current = false;
  }
  close_output();
  loop.aborted = true;
}
