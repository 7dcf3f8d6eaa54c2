// The render request's checks and response file lines.
#include "qzx/request.h"

#include <cstdio>

#include "commline/commline.h"
#include "platform/paths.h"
#include "qzx/names.h"

namespace {

// The format must take exactly one double. Text past 63 characters would be cut, but "%.2f" of
// FLASH_MAX gives "-f 1000000.00", only 13.
std::string formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Leaves ok false and both lists empty, so a refusal carries nothing but its message.
BuiltRequest refused(std::string message) {
  BuiltRequest b;
  b.message = std::move(message);
  return b;
}

}  // namespace

const char* renderer_name(int render_type) {
  switch (render_type) {
    case RENDER_RAY: return "ray";
    case RENDER_SCANLINE: return "scanshade";
    case RENDER_CONTOUR: return "contourer";
    default: return "";
  }
}

// Empty text holds no blank, so an empty raster output setting passes this check.
bool holds_blank(std::string_view text) {
  for (char c : text)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return true;
  return false;
}

// Each axis is ordered on its own: x1 = 200, x2 = 50 becomes 50 and 200. An axis with a corner
// still at -1 is left alone, so the caller can still see what is unset.
void order_region(RenderRequest* r) {
  if (r->x1 >= 0 && r->x2 >= 0 && r->x1 > r->x2) std::swap(r->x1, r->x2);
  if (r->y1 >= 0 && r->y2 >= 0 && r->y1 > r->y2) std::swap(r->y1, r->y2);
}

BuiltRequest build_render_request(const RenderRequest& request, const RequestSettings& settings,
                                  const std::string& response_path, bool queued) {
  // Work on a copy: order_region below may swap corners, and the caller's request must not change.
  RenderRequest r = request;
  const bool single = r.view_type == VIEW_SINGLE || r.view_type == VIEW_CONTOUR_SINGLE;
  const bool framed = r.view_type == VIEW_KEYFRAME || r.view_type == VIEW_ANIMATION;
  if (r.render_type == RENDER_NONE) return refused(REQ_NO_TYPE);
  if (r.design_name.empty()) return refused(REQ_NO_DESIGN);
  if (r.render_type == RENDER_RAY && r.view_type == VIEW_ANIMATION && !queued)
    return refused(REQ_RAY_ANIMATION);
  if (!framed && r.output_name.empty()) return refused(REQ_NO_OUTPUT);
  if (r.view_type == VIEW_NONE) return refused(REQ_NO_VIEW);
  // Equal frames pass, giving an animation of one frame.
  if (r.view_type == VIEW_ANIMATION && r.end_frame < r.start_frame) return refused(REQ_FRAME_ORDER);
  int key_number = 0;
  if (r.view_type == VIEW_KEYFRAME) {
    // The sign is tested before the cast, since -1 as size_t would be a huge row number. An empty
    // list refuses every row.
    if (r.keyframe < 0 || size_t(r.keyframe) >= r.frame_numbers.size()) return refused(REQ_NO_KEYFRAME);
    // The request holds a row, the renderer wants a frame: with rows {1, 30, 60}, keyframe 1 gives
    // frame 30.
    key_number = r.frame_numbers[size_t(r.keyframe)];
  }

  const std::string design = without_trailing_separators(r.design_dir) + "/" + r.design_name;
  const std::string output = without_trailing_separators(r.output_dir) + "/" + r.output_name;
  std::string frames_line;
  if (framed) {
    const int first = r.view_type == VIEW_KEYFRAME ? key_number : r.start_frame;
    const int last = r.view_type == VIEW_KEYFRAME ? key_number : r.end_frame;
    // Testing the two ends is enough, because first <= last holds here: a keyframe uses one number
    // twice, and an animation was checked above.
    if (first < RENDERER_FRAME_MIN || last > RENDERER_FRAME_MAX) return refused(REQ_FRAME_LIMIT);
    std::string base = r.view_type == VIEW_KEYFRAME ? r.keyframe_base : r.animation_base;
    if (base.empty()) base = "-";
    // Keyframe 30 with base "bas" gives "-M 30,30,<output_dir>/bas".
    frames_line = "-M " + std::to_string(first) + "," + std::to_string(last) + "," + r.output_dir + "/" + base;
  }
  // The renderer reads its response file word by word.
  for (const std::string* path : {&design, single ? &output : &frames_line}) {
    // The "-M " prefix is cut off, as its own blank would refuse every framed request. What
    // remains is one word, so the frame numbers and commas count towards the length limit too.
    const std::string shown = path == &frames_line ? frames_line.substr(3) : *path;
    if (holds_blank(shown)) return refused(REQ_BLANK_PATH + shown);
    if (!readarg_keeps(shown)) return refused(REQ_UNREADABLE_PATH + shown);
    if (shown.size() > size_t(READARG_SIZE - 2)) return refused(REQ_LONG_PATH + shown);
  }
  // The raster output setting as setup.txt holds it ("tga, compressed" by hand) would be
  // read as two words, the second taken for the design file.
  if (holds_blank(settings.raster_output)) return refused(REQ_BLANK_PATH + settings.raster_output);
  if (!readarg_keeps(settings.raster_output))
    return refused(REQ_UNREADABLE_PATH + settings.raster_output);
  if (!renderers_write(settings.raster_output))
    return refused(REQ_UNRENDERED_OUTPUT + settings.raster_output);
  // Comes after the checks on paths and settings, so the user is not asked about a request those
  // would refuse. With the warning on and no confirm function set, an existing file refuses the
  // request.
  if (single && settings.warn_overwrite && plat_path_exists(plat_existing_path(output)) &&
      !(settings.confirm_overwrite && settings.confirm_overwrite(output)))
    return refused(REQ_NOT_CONFIRMED);

  BuiltRequest b;
  b.argv = {settings.root + "/bin/" + renderer_name(r.render_type), "@" + response_path};
  if (framed) b.lines.push_back(frames_line);
  if (r.options & REQUEST_ANTIALIAS) b.lines.push_back(r.high_antialias ? "-A" : "-a");
  // Alone, "-o" would take the design file for its value; without it the renderer takes
  // the type it would for an empty setting.
  if (!settings.raster_output.empty()) b.lines.push_back("-o " + settings.raster_output);
  if (r.options & REQUEST_FILTER) b.lines.push_back("-F");
  if (r.options & REQUEST_SCALE) b.lines.push_back(formatted("-S %.2f", r.scale));
  if (r.options & REQUEST_STEREO) {
    b.lines.push_back(formatted("-E %.2f", r.stereo_angle));
    b.lines.push_back(r.stereo_interlace ? "-e interlace" : "-e color");
  }
  if (r.options & REQUEST_FLASH) b.lines.push_back(formatted("-f %.2f", r.flash_power));
  if (r.options & REQUEST_PEN_CODED) b.lines.push_back("-P");
  if (r.options & REQUEST_REGION) {
    // Order first, then test: a corner still negative means the region is incomplete, and the
    // lines gathered in b are dropped with the refusal.
    order_region(&r);
    if (r.x1 < 0 || r.y1 < 0 || r.x2 < 0 || r.y2 < 0) return refused(REQ_NO_REGION);
    // A lower corner of 0 is left out, while the upper corner is written even when it is 0.
    if (r.x1 != 0) b.lines.push_back("-x " + std::to_string(r.x1));
    if (r.y1 != 0) b.lines.push_back("-y " + std::to_string(r.y1));
    b.lines.push_back("-X " + std::to_string(r.x2));
    b.lines.push_back("-Y " + std::to_string(r.y2));
  }
  b.lines.push_back(design);
  // Framed views have no output line, since their "-M" line already carries the path.
  if (single) b.lines.push_back(output);
  b.ok = true;
  return b;
}

bool write_response_file(const std::string& path, const std::vector<std::string>& lines) {
  // A failed open needs no test here, as write_response_lines answers false for null. Binary mode
  // keeps line feeds from being turned into CR LF on Windows.
  return write_response_lines(plat_fopen(plat_creation_path(path).c_str(), "wb"), lines);
}

bool write_response_lines(FILE* f, const std::vector<std::string>& lines) {
  if (!f) return false;
  bool ok = true;
  // After the first failure the && skips the remaining writes.
  for (const std::string& line : lines) ok = ok && std::fprintf(f, "%s\n", line.c_str()) >= 0;
  if (!ok) {
    plat_fdiscard(f);
    return false;
  }
  // Buffered text may reach the disk only at the close, so a full disk can first show here; its
  // result decides success.
  return std::fclose(f) == 0;
}
