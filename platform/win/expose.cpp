// Exposure: windows draw straight into the one screen, so when a window is hidden, moved,
// sized, raised or destroyed, what it uncovered must be drawn again by whatever now shows
// there. A map of what each window shows of itself is taken before the change and
// compared with the map after it: the parts newly shown are invalidated (with erasing) in
// their windows, the frame is marked for WM_NCPAINT where a frame was uncovered, and the
// desktop uncovered is filled with COLOR_BACKGROUND. Nothing is composited.

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win/gdi_internal.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

RECT screen_bounds() {
  RECT r;
  r.right = metric(SM_CXSCREEN);
  r.bottom = metric(SM_CYSCREEN);
  return r;
}

RECT client_screen_rect(const Window* w) {
  const POINT o = client_origin(w);
  RECT r;
  r.left = o.x;
  r.top = o.y;
  r.right = o.x + (w->client->right - w->client->left);
  r.bottom = o.y + (w->client->bottom - w->client->top);
  return r;
}

void subtract_all(Region* from, const Region& cut) {
  for (const RECT& r : cut.parts()) from->subtract(r);
}

// What windows in front cover: their rectangles as they are (they may overlap). Kept as a
// plain list because a Region gives up exactness past its size limit, and a map that
// covered too much would hide what a change uncovers.
using Cover = std::vector<RECT>;

// Takes the cover away from a region that lies within `bounds` (what misses the bounds is
// skipped without touching the region).
void subtract_cover(Region* from, const Cover& cover, const RECT& bounds) {
  for (const RECT& r : cover)
    if (!rect_empty(rect_intersection(r, bounds))) from->subtract(r);
}

// Maps a visible window and its children. `clip` is where the window can show (its
// parent's client area, or the screen); `cover` is what windows in front of it cover,
// and grows by this window. Children lie in front of their parent, so they are mapped
// first and what they show is not the parent's.
void map_tree(uint32_t handle, const RECT& clip, Cover* cover, ScreenMap* map) {
  const Window* w = find(handle);
  if (!w || !(w->style & WS_VISIBLE)) return;
  const RECT area = rect_intersection(screen_rect(w), clip);
  if (rect_empty(area)) return;
  Cover over_parent = *cover;
  const RECT client = rect_intersection(client_screen_rect(w), area);
  if (!(w->style & WS_MINIMIZE))
    for (uint32_t child : w->children) map_tree(child, client, &over_parent, map);
  Region own;
  own.add(area);
  subtract_cover(&own, over_parent, area);
  map->shown.emplace_back(handle, std::move(own));
  cover->push_back(area);
}

const Region* shown_before(const ScreenMap& before, uint32_t handle) {
  for (const auto& [h, region] : before.shown)
    if (h == handle) return &region;
  return nullptr;
}

bool moves_with(uint32_t handle, uint32_t moved) {
  return moved && (handle == moved || is_child(moved, handle));
}

// Invalidates the part of `fresh` (screen coordinates) that falls in the window: the
// client part with erasing, the frame part by asking for WM_NCPAINT.
void repaint_part(Window* w, const Region& fresh) {
  if (fresh.empty()) return;
  if (w->style & WS_MINIMIZE) {
    w->frame_dirty = true;
    invalidate_locked(w, nullptr, true);
    return;
  }
  const RECT client = client_screen_rect(w);
  bool frame = false;
  for (const RECT& part : fresh.parts()) {
    RECT inside = rect_intersection(part, client);
    if (!rect_empty(inside)) {
      inside.left -= client.left;
      inside.right -= client.left;
      inside.top -= client.top;
      inside.bottom -= client.top;
      invalidate_locked(w, &inside, true);
    }
    Region outside;
    outside.add(part);
    outside.subtract(client);
    frame = frame || !outside.empty();
  }
  if (frame) {
    w->frame_dirty = true;
    if (ThreadQueue* q = queue_of(w->thread)) note_arrival(q);
  }
}

// A part of the screen a moved window takes along: `to` shows what `to` less the move
// showed before.
struct Carried {
  RECT to;
  POINT delta;
};

// Copies the carried parts on the screen. Every source is read before anything is
// written, since a window moved by a little overlaps its old place.
void carry_pixels(Surface& screen, const std::vector<Carried>& parts) {
  const int bytes = screen.bytes_per_pixel();
  std::vector<std::vector<uint8_t>> saved;
  saved.reserve(parts.size());
  for (const Carried& c : parts) {
    const int width = c.to.right - c.to.left;
    std::vector<uint8_t> pixels(size_t(width) * bytes * (c.to.bottom - c.to.top));
    uint8_t* out = pixels.data();
    for (int y = c.to.top; y < c.to.bottom; ++y, out += size_t(width) * bytes)
      std::copy_n(screen.row(y - c.delta.y) + size_t(c.to.left - c.delta.x) * bytes,
                  size_t(width) * bytes, out);
    saved.push_back(std::move(pixels));
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const RECT& to = parts[i].to;
    const size_t row_bytes = size_t(to.right - to.left) * bytes;
    const uint8_t* in = saved[i].data();
    for (int y = to.top; y < to.bottom; ++y, in += row_bytes)
      std::copy_n(in, row_bytes, screen.row(y) + size_t(to.left) * bytes);
  }
}

// The window system's screen and the drawing code's may differ in size (a test can set
// another): only what lies on the surface is touched.
RECT surface_rect(const Surface& screen, POINT shift = POINT()) {
  RECT r;
  r.left = shift.x;
  r.top = shift.y;
  r.right = screen.width() + shift.x;
  r.bottom = screen.height() + shift.y;
  return r;
}

// The desktop has no window of its own: what windows uncover of it is filled at once.
// The pieces are filled one by one (never merged: a merged box could reach windows).
void fill_desktop(Surface& screen, const std::vector<RECT>& pieces) {
  const COLORREF colour = GetSysColor(COLOR_BACKGROUND);
  const uint32_t pixel = screen.indexed() ? nearest_slot(colour) : direct_pixel(screen.depth(), colour);
  const RECT surface = surface_rect(screen);
  for (const RECT& piece : pieces) {
    const RECT r = rect_intersection(piece, surface);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) screen.put(x, y, pixel);
  }
}

}  // namespace

ScreenMap screen_map(const RECT& area) {
  ScreenMap map;
  map.area = rect_intersection(area, screen_bounds());
  Cover cover;
  for (uint32_t h : sys().top_level) map_tree(h, map.area, &cover, &map);
  map.desktop.add(map.area);
  subtract_cover(&map.desktop, cover, map.area);
  return map;
}

RECT change_area(const Window* w, const WINDOWPOS& pos) {
  const RECT old_place = screen_rect(w);
  // The parent's coordinates and the screen's differ by an offset only.
  RECT new_place;
  new_place.left = old_place.left + (pos.x - w->rect->left);
  new_place.top = old_place.top + (pos.y - w->rect->top);
  new_place.right = new_place.left + pos.cx;
  new_place.bottom = new_place.top + pos.cy;
  if (rect_empty(old_place)) return new_place;
  if (rect_empty(new_place)) return old_place;
  RECT both;
  both.left = std::min(old_place.left, new_place.left);
  both.top = std::min(old_place.top, new_place.top);
  both.right = std::max(old_place.right, new_place.right);
  both.bottom = std::max(old_place.bottom, new_place.bottom);
  return both;
}

void expose_changes(Lock&, const ScreenMap& before, uint32_t moved, POINT delta) {
  ScreenMap after = screen_map(before.area);
  std::vector<Carried> carried_parts;
  for (auto& [handle, shown] : after.shown) {
    Window* w = find(handle);
    if (!w) continue;
    Region fresh = shown;
    if (const Region* had = shown_before(before, handle)) {
      if (moves_with(handle, moved)) {
        // What the window showed before is carried to its new place; only what it
        // did not show there is drawn again.
        Region carried = *had;
        carried.offset_clip(delta.x, delta.y, before.area);
        for (const RECT& part : carried.parts())
          for (const RECT& now : shown.parts()) {
            const RECT to = rect_intersection(part, now);
            if (!rect_empty(to)) carried_parts.push_back({to, delta});
          }
        subtract_all(&fresh, carried);
      } else {
        subtract_all(&fresh, *had);
      }
    }
    repaint_part(w, fresh);
  }
  Region desktop = after.desktop;
  subtract_all(&desktop, before.desktop);
  if (carried_parts.empty() && desktop.empty()) return;
  // The window system's lock is held; the drawing code's comes after it.
  std::lock_guard<std::mutex> hold(gdi_lock());
  Surface& screen = screen_locked();
  std::vector<Carried> on_surface;
  for (Carried c : carried_parts) {
    // Both the place it goes to and the place it comes from must lie on the surface.
    c.to = rect_intersection(rect_intersection(c.to, surface_rect(screen)),
                             surface_rect(screen, c.delta));
    if (!rect_empty(c.to)) on_surface.push_back(c);
  }
  carried_parts.swap(on_surface);
  carry_pixels(screen, carried_parts);
  fill_desktop(screen, desktop.parts());
  screen_changed();
}

}  // namespace platwin
