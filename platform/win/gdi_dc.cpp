// Device contexts: window, client, window-frame, paint and memory DCs, their state and
// selected objects, the visible region of a window (brought up to date when the windows'
// layout changes), clip regions, coordinate mapping, colours, inks and the span, pixel
// and mask drawing everything else draws through.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <unordered_map>

#include "platform/win/gdi_internal.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

using Hold = std::lock_guard<std::mutex>;

constexpr int kScreenDpi = 96;
// ScrollWindow moves no farther than this: far past any window's size.
constexpr int kFarthestScroll = 1 << 24;
constexpr int kColourResolution = 24;

// The functions below read and change this table with gdi_lock held. The map owns each DC through
// a unique_ptr, so a PlatDc pointer stays valid while the table grows and dies when its entry is
// erased.
struct DcTable {
  std::unordered_map<uintptr_t, std::unique_ptr<PlatDc>> dcs;
  std::unordered_map<uint32_t, uintptr_t> own;  // window -> its own DC
  // Counts up and is not wound back, so the handle of a deleted DC is not given out again and a
  // stale handle finds nothing.
  uintptr_t next = 1;
};

DcTable& dcs() {
  static DcTable t;
  return t;
}

// ---- Rectangle lists ------------------------------------------------------------------

RECT dc_offset(RECT r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
  return r;
}

}  // namespace

// Cuts one rectangle out of a list. Each rectangle that meets the cut is replaced by up to four
// strips round the hole: full-width ones above and below, then narrow ones beside it. With r =
// (0,0,10,10) and cut = (2,3,5,6), given as left, top, right, bottom, the strips are (0,0,10,3),
// (0,6,10,10), (0,3,2,6) and (5,3,10,6). The strips do not overlap, so a list without overlaps
// stays that way.
void rects_subtract(std::vector<RECT>& rects, const RECT& cut) {
  if (rect_empty(cut)) return;
  std::vector<RECT> out;
  out.reserve(rects.size() + 4);
  for (const RECT& r : rects) {
    const RECT in = rect_intersection(r, cut);
    if (rect_empty(in)) {
      out.push_back(r);
      continue;
    }
    if (r.top < in.top) out.push_back(RECT{r.left, r.top, r.right, in.top});
    if (in.bottom < r.bottom) out.push_back(RECT{r.left, in.bottom, r.right, r.bottom});
    if (r.left < in.left) out.push_back(RECT{r.left, in.top, in.left, in.bottom});
    if (in.right < r.right) out.push_back(RECT{in.right, in.top, r.right, in.bottom});
  }
  rects.swap(out);
}

void rects_intersect(std::vector<RECT>& rects, const RECT& keep) {
  std::vector<RECT> out;
  for (const RECT& r : rects) {
    const RECT in = rect_intersection(r, keep);
    if (!rect_empty(in)) out.push_back(in);
  }
  rects.swap(out);
}

// Pairs each rectangle of one list with each of the other. When neither list overlaps itself the
// result does not either, which matters for drawing: a pixel in two parts would be mixed twice,
// and an R2_XORPEN span would cancel itself there.
std::vector<RECT> rects_intersect(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  std::vector<RECT> out;
  for (const RECT& x : a)
    for (const RECT& y : b) {
      const RECT in = rect_intersection(x, y);
      if (!rect_empty(in)) out.push_back(in);
    }
  return out;
}

namespace {

// ---- The windows' layout ---------------------------------------------------------------

// A fingerprint of everything that decides what a window shows: the tree, z-order,
// rectangles and styles; checked against the layout generation when set_layout_check
// asks. Call with the window lock held.
void mix(uint64_t& h, uint64_t v) { h = (h ^ v) * 1099511628211ull; }

// Walks a window and its children depth first. Each value is folded into the running hash in turn,
// so a change of order among siblings changes the result as well as a change of size or style. A
// handle that finds no window adds nothing.
void mix_window(uint64_t& h, uint32_t handle) {
  const Window* w = find(handle);
  if (!w) return;
  mix(h, handle);
  mix(h, w->style);
  mix(h, w->redraw_off);
  for (int32_t v : {w->rect->left, w->rect->top, w->rect->right, w->rect->bottom, w->client->left,
                    w->client->top, w->client->right, w->client->bottom})
    mix(h, uint32_t(v));
  for (uint32_t c : w->children) mix_window(h, c);
  // Closes this window's list of children. Without the marker, a window nested in its sibling
  // could give the same sequence of values as the two side by side.
  mix(h, 0xFFFFFFFFu);
}

uint64_t layout_stamp_locked() {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t t : sys().top_level) mix_window(h, t);
  return h | 1;  // never 0, which means "never computed"
}

// Takes the position from client_origin and just the size from the client rectangle, so the result
// is in screen coordinates whatever that rectangle is relative to.
RECT client_on_screen(const Window* w) {
  const POINT o = client_origin(w);
  return RECT{o.x, o.y, o.x + (w->client->right - w->client->left),
              o.y + (w->client->bottom - w->client->top)};
}

// Gives null for anything without WS_CHILD, even if its parent field is set. The loops that climb
// the ancestors end there, at the top-level window.
const Window* parent_of(const Window* w) {
  return (w->style & WS_CHILD) ? find(w->parent) : nullptr;
}

// What of the window (its client area, or all of it) the screen shows: inside its
// ancestors' client areas, less the windows in front of it and of each ancestor (always
// for top-level windows, with WS_CLIPSIBLINGS for children) and, with WS_CLIPCHILDREN,
// its visible children. Screen coordinates. Call with the window lock held.
std::vector<RECT> visible_locked(uint32_t handle, bool whole, POINT* origin, RECT screen_area) {
  const Window* w = find(handle);
  if (!w) return {};
  // A minimised window draws its icon over the whole of its small rectangle.
  if (w->style & WS_MINIMIZE) whole = true;
  RECT area = whole ? screen_rect(w) : client_on_screen(w);
  *origin = POINT{area.left, area.top};
  // The origin has been set by now, so a window that cannot be drawn on still maps coordinates
  // properly while showing nothing.
  if (!drawable(w)) return {};
  // A child of a CS_PARENTDC class draws with its parent's clipping: anywhere the
  // parent's client area shows, so a control can draw round itself (an outline, a
  // shadow) onto its parent. A parent with WS_CLIPCHILDREN has asked not to be drawn
  // on by its children, and keeps the child to its own area.
  const Window* parent = parent_of(w);
  if (!whole && parent && (w->cls->style & CS_PARENTDC) && !(parent->style & WS_CLIPCHILDREN)) {
    // The parent's own origin is dropped: the region becomes the parent's, but coordinates still
    // start at the child's corner. If the parent's class has CS_PARENTDC too, the call climbs a
    // further level.
    POINT parent_origin;
    return visible_locked(parent->handle, false, &parent_origin, screen_area);
  }
  area = rect_intersection(area, screen_area);
  for (const Window* a = parent_of(w); a; a = parent_of(a)) area = rect_intersection(area, client_on_screen(a));
  if (rect_empty(area)) return {};
  std::vector<RECT> rects{area};
  // Goes up from the window to its top-level ancestor, since a window in front of an ancestor
  // hides this one too. A child without WS_CLIPSIBLINGS skips just its own level, and the climb
  // goes on.
  for (const Window* c = w; c; c = parent_of(c)) {
    if ((c->style & WS_CHILD) && !(c->style & WS_CLIPSIBLINGS)) continue;
    for (uint32_t s : siblings_of(c)) {
      // The siblings are listed front to back, so those reached before the window itself lie in
      // front of it and those after it hide nothing.
      if (s == c->handle) break;
      const Window* sib = find(s);
      if (sib && (sib->style & WS_VISIBLE)) rects_subtract(rects, screen_rect(sib));
    }
  }
  if (w->style & WS_CLIPCHILDREN) {
    for (uint32_t ch : w->children) {
      const Window* child = find(ch);
      if (child && (child->style & WS_VISIBLE)) rects_subtract(rects, screen_rect(child));
    }
  }
  return rects;
}

// ---- DCs -------------------------------------------------------------------------------

void set_defaults(PlatDc* dc) {
  PlatDc::State& s = dc->state;
  // A selection is kept twice: the handle is what SelectObject hands back to the program, the
  // reference is what drawing reads. The two must change together.
  auto select = [](HGDIOBJ h, ObjectRef* ref, HGDIOBJ* handle) {
    *handle = h;
    *ref = find_object(h);
  };
  select(stock_object(BLACK_PEN), &s.pen, &s.pen_handle);
  select(stock_object(WHITE_BRUSH), &s.brush, &s.brush_handle);
  select(stock_object(SYSTEM_FONT), &s.font, &s.font_handle);
  select(stock_object(DEFAULT_PALETTE), &s.palette, &s.palette_handle);
}

// The 1 x 1 monochrome bitmap a new memory DC holds.
HGDIOBJ default_bitmap() {
  // One bitmap serves all new memory DCs. Being marked as stock, it is exempt from the selected_in
  // bookkeeping that keeps other bitmaps to one DC at a time.
  static HGDIOBJ h = nullptr;
  if (!h) {
    auto o = std::make_shared<GdiObject>();
    o->kind = GdiKind::kBitmap;
    o->stock = true;
    o->bitmap = std::make_shared<Surface>(1, 1, kDepthMono);
    h = add_object(o);
  }
  return h;
}

// Makes a DC; gdi_lock held.
PlatDc* new_dc(PlatDc::Kind kind, uint32_t hwnd) {
  DcTable& t = dcs();
  auto dc = std::make_unique<PlatDc>();
  // The serial number sits above the kind bits and kDcKind is added below it, so DC handles differ
  // from one another by the serial number alone.
  dc->handle = kGdiHandleBase + (t.next++ << kGdiKindBits) + kDcKind;
  dc->kind = kind;
  dc->hwnd = hwnd;
  set_defaults(dc.get());
  // The screen sets up the system palette, which memory DCs map colours through too.
  screen_locked();
  if (kind == PlatDc::kMemory) {
    dc->state.bitmap_handle = default_bitmap();
    dc->state.bitmap = find_object(dc->state.bitmap_handle);
    dc->surface = dc->state.bitmap->bitmap;
  } else if (kind == PlatDc::kPrinter) {
    // Colours are mapped as on a true-colour device; the surface itself is never drawn
    // on, since the DC shows nothing of it.
    dc->surface = std::make_shared<Surface>(1, 1, kDepth24);
  } else {
    // The screen's surface is filled in by the first refresh, so nothing may draw through a new
    // window or screen DC before plat_dc has returned it. The on_screen mark makes later drawing
    // report a screen change.
    dc->surface = nullptr;
    dc->on_screen = true;
  }
  // Taken before the move, which leaves the local pointer empty.
  PlatDc* raw = dc.get();
  t.dcs.emplace(raw->handle, std::move(dc));
  return raw;
}

PlatDc* find_dc(HDC handle) {
  auto at = dcs().dcs.find(reinterpret_cast<uintptr_t>(handle));
  return at == dcs().dcs.end() ? nullptr : at->second.get();
}

// Frees the bitmaps the DC held, in its current state and in saved ones, so that another DC can
// select them, then destroys the DC. Pointers to it are dead afterwards. The entry in the table of
// own DCs is left to the caller.
void delete_dc_locked(PlatDc* dc) {
  if (dc->state.bitmap && !dc->state.bitmap->stock) dc->state.bitmap->selected_in = 0;
  for (auto& saved : dc->saved)
    if (saved.bitmap && saved.bitmap != dc->state.bitmap && !saved.bitmap->stock)
      saved.bitmap->selected_in = 0;
  dcs().dcs.erase(dc->handle);
}

HDC handle_of_dc(const PlatDc* dc) { return reinterpret_cast<HDC>(dc->handle); }

// A bitmap stays selected in a memory DC while its current state or a saved one holds it.
void release_bitmap_if_unheld(PlatDc* dc, const ObjectRef& bitmap) {
  // Called once the state has already changed, since it looks at what the DC holds now. Stock
  // bitmaps, and bitmaps marked as held by a different DC, are left alone.
  if (!bitmap || bitmap->stock || bitmap->selected_in != dc->handle) return;
  if (dc->state.bitmap == bitmap) return;
  for (const auto& saved : dc->saved)
    if (saved.bitmap == bitmap) return;
  bitmap->selected_in = 0;
}

// Combines what the window shows, the paint area and the DC's clip region.
void combine_parts(PlatDc* dc) {
  // The visible region is in surface coordinates, while the paint area and the clip region are
  // relative to the DC's origin and are shifted before they are combined. With the origin at
  // (20,30), a clip of (0,0,10,10) becomes (20,30,30,40). This must run again after a change to
  // any of the inputs, or drawing goes on with the old parts.
  std::vector<RECT> parts = dc->visible;
  if (dc->painting && dc->kind == PlatDc::kClient) {
    std::vector<RECT> paint;
    for (const RECT& r : dc->paint_area) paint.push_back(dc_offset(r, dc->origin.x, dc->origin.y));
    parts = rects_intersect(parts, paint);
  }
  // A DC that is clipped with an empty list draws nothing; one that is not clipped draws
  // everywhere it shows. The flag tells the two apart.
  if (dc->state.clipped) {
    std::vector<RECT> clip;
    for (const RECT& r : dc->state.clip) clip.push_back(dc_offset(r, dc->origin.x, dc->origin.y));
    parts = rects_intersect(parts, clip);
  }
  // Spans and fills depend on this order: they stop at the first part that starts below what they
  // draw.
  std::sort(parts.begin(), parts.end(), [](const RECT& a, const RECT& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  dc->parts.swap(parts);
  dc->bounds = rects_bounds(dc->parts);
}

// Brings a window DC's visible region up to date. Call without either lock.
void refresh(PlatDc* dc) {
  // For printer and memory DCs, layout is just a flag: 0 means stale, 1 means worked out. These
  // two branches take no lock, which lets RestoreDC call here for a memory DC with gdi_lock held.
  if (dc->kind == PlatDc::kPrinter) {
    if (dc->layout) return;
    dc->origin = POINT{};
    // With nothing visible the combined parts are empty, so spans and fills on a printer DC end
    // without touching its surface.
    dc->visible.clear();
    dc->layout = 1;
    combine_parts(dc);
    return;
  }
  if (dc->kind == PlatDc::kMemory) {
    if (dc->layout) return;
    dc->origin = POINT{};
    // A memory DC shows its whole bitmap. Selecting another one must reset layout to 0, or the old
    // size would go on bounding the drawing.
    dc->visible = {RECT{0, 0, dc->surface->width(), dc->surface->height()}};
    dc->layout = 1;
    combine_parts(dc);
    return;
  }
  // The window lock comes first and gdi_lock inside it, here as in window_dc and
  // scroll_window_bits. Taking them the other way round could deadlock.
  Lock lock(plat_clock_lock());
  if (dc->dead) return;  // set under the window lock when the window went
  RECT screen_area;
  {
    Hold hold(gdi_lock());
    Surface& s = screen_locked();
    screen_area = RECT{0, 0, s.width(), s.height()};
    if (!dc->surface) dc->surface = screen_ref_locked();
  }
  const uint64_t generation = sys().layout_generation;
  // The stamp walks all the windows, so it is worked out just when checking is on; 0 means there
  // is none to compare.
  const uint64_t stamp = sys().check_layout ? layout_stamp_locked() : 0;
  if (generation == dc->layout && screen_area.right == dc->layout_screen.right &&
      screen_area.bottom == dc->layout_screen.bottom) {
    // The generation says nothing moved. If both stamps exist and differ, some code changed the
    // layout without counting a generation, and visible regions would go stale unnoticed, so the
    // program is stopped. With either stamp missing there is nothing to check.
    if (stamp == dc->layout_stamp || !stamp || !dc->layout_stamp) return;
    std::fprintf(stderr, "window system: the layout changed with no new generation counted\n");
    std::abort();
  }
  // Recorded before the region is worked out. The window lock is held throughout, so the layout
  // cannot move on in between.
  dc->layout = generation;
  dc->layout_screen = screen_area;
  dc->layout_stamp = stamp;
  if (dc->kind == PlatDc::kScreen) {
    dc->origin = POINT{};
    dc->visible = {screen_area};
  } else {
    // A window DC covers the frame as well as the client area. The same call sets the origin that
    // turns device coordinates into screen ones.
    dc->visible = visible_locked(dc->hwnd, dc->kind == PlatDc::kWindow, &dc->origin, screen_area);
  }
  combine_parts(dc);
}

// ---- Colours ---------------------------------------------------------------------------

GdiPalette& dc_palette(PlatDc* dc) {
  if (dc->state.palette) return dc->state.palette->palette;
  return default_palette()->palette;
}

// The squared distance is enough, since it is just compared with others. The largest, black
// against white, is 3 * 255 * 255 = 195075, well within an int.
int colour_distance(COLORREF a, COLORREF b) {
  const int dr = int(GetRValue(a)) - GetRValue(b), dg = int(GetGValue(a)) - GetGValue(b),
            db = int(GetBValue(a)) - GetBValue(b);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

// The pixel a colour gives on the DC's surface: palette indices through the DC's palette;
// RGB colours on index surfaces as the nearest entry of the DC's palette (no dithering).
// Call with gdi_lock held.
uint32_t surface_pixel(PlatDc* dc, const Surface& s, COLORREF colour) {
  GdiPalette& pal = dc_palette(dc);
  if ((colour >> 24) == (kPaletteIndexFlag >> 24)) {
    int index = int(colour & 0xFFFF);
    // An index past the end of the palette falls back to entry 0: index 300 in a palette of 256
    // entries gives the first entry.
    if (size_t(index) >= pal.entries.size()) index = 0;
    // On an index surface the entry's slot is the pixel itself, so no colour is compared. On a
    // direct one the entry's colour is packed for the surface's depth.
    if (s.indexed()) return palette_slot(pal, index);
    const PALETTEENTRY& e = pal.entries[size_t(index)];
    return direct_pixel(s.depth(), RGB(e.peRed, e.peGreen, e.peBlue));
  }
  // The top byte is dropped here, so a colour carrying some other flag is matched by its red,
  // green and blue alone.
  const COLORREF rgb = colour & 0xFFFFFF;
  if (!s.indexed()) return direct_pixel(s.depth(), rgb);
  // The search compares the colours the slots really show, not those the palette asked for. An
  // exact match ends it early, and on a tie the lower index stays, because a later one must be
  // strictly nearer.
  uint32_t best = palette_slot(pal, 0);
  int best_distance = colour_distance(rgb, slot_rgb(best));
  for (size_t i = 1; i < pal.entries.size() && best_distance > 0; ++i) {
    const uint32_t slot = palette_slot(pal, int(i));
    const int d = colour_distance(rgb, slot_rgb(slot));
    if (d < best_distance) {
      best = slot;
      best_distance = d;
    }
  }
  return best;
}

uint32_t dc_pixel(PlatDc* dc, COLORREF colour) { return surface_pixel(dc, *dc->surface, colour); }

// Gives BeginPaint's kind of DC: client drawing limited to the update area, in client coordinates.
// A window with its own DC gets that one back with its state as the program left it; other windows
// get a fresh DC with default state. Pair it with paint_dc_end.
HDC paint_dc_begin(uint32_t hwnd, bool own_dc, const std::vector<RECT>& update) {
  Hold hold(gdi_lock());
  PlatDc* dc = nullptr;
  if (own_dc) {
    auto at = dcs().own.find(hwnd);
    if (at != dcs().own.end()) dc = find_dc(reinterpret_cast<HDC>(at->second));
    if (!dc) {
      dc = new_dc(PlatDc::kClient, hwnd);
      dc->own = true;
      dcs().own[hwnd] = dc->handle;
    }
  } else {
    dc = new_dc(PlatDc::kClient, hwnd);
  }
  dc->painting = true;
  dc->paint_area = update;
  // Marks the region stale, so the next plat_dc combines the parts again with the paint area in
  // them. No refresh happens here because gdi_lock is held.
  dc->layout = 0;
  return handle_of_dc(dc);
}

void paint_dc_end(HDC handle) {
  Hold hold(gdi_lock());
  PlatDc* dc = find_dc(handle);
  // An unknown handle, or a DC that is not painting, is left alone, so a DC from GetDC cannot be
  // destroyed this way.
  if (!dc || !dc->painting) return;
  // An own DC outlives the painting: it loses the paint limit and is marked stale so that the
  // whole client area opens up again. A DC made for the painting is deleted.
  if (dc->own) {
    dc->painting = false;
    dc->paint_area.clear();
    dc->layout = 0;
  } else {
    delete_dc_locked(dc);
  }
}

void set_layout_check(bool on) {
  Lock lock(plat_clock_lock());
  sys().check_layout = on;
}

// Call with gdi_lock held. It trims the regions to the new size at once, so that none reaches past
// a smaller screen, and marks them stale; area gained by a larger screen appears at the next
// refresh.
void screen_resized_locked(int width, int height) {
  const RECT screen_area{0, 0, width, height};
  for (auto& [handle, dc] : dcs().dcs) {
    if (!dc->on_screen) continue;
    dc->layout = 0;
    rects_intersect(dc->visible, screen_area);
    combine_parts(dc.get());
  }
}

namespace {
std::atomic<void (*)(uint32_t)> window_freed_hook{nullptr};
}  // namespace

void set_window_freed_hook(void (*hook)(uint32_t hwnd)) { window_freed_hook = hook; }

void window_dc_gone(uint32_t hwnd) {
  // The hook is loaded once, so that it cannot become null between the test and the call. It runs
  // before gdi_lock is taken, and so may call functions that take that lock.
  if (auto hook = window_freed_hook.load()) hook(hwnd);
  Hold hold(gdi_lock());
  auto at = dcs().own.find(hwnd);
  if (at != dcs().own.end()) {
    if (PlatDc* dc = find_dc(reinterpret_cast<HDC>(at->second))) delete_dc_locked(dc);
    dcs().own.erase(at);
  }
  // DCs still held stay in the table, so that ReleaseDC of them fails rather than
  // finding nothing; they no longer follow the handle number.
  for (auto& [handle, dc] : dcs().dcs) {
    if (dc->kind == PlatDc::kMemory || dc->kind == PlatDc::kScreen ||
        dc->kind == PlatDc::kPrinter || dc->hwnd != hwnd)
      continue;
    // From here plat_dc refuses the handle and refresh returns early. The emptied parts also stop
    // a caller that already holds the pointer from drawing any more.
    dc->dead = true;
    dc->hwnd = 0;
    dc->visible.clear();
    dc->parts.clear();
    dc->bounds = RECT{};
  }
}

// Moves a window's pixels by (dx, dy) within the given area and returns, in client coordinates,
// the parts of the target that could not be filled because their source was not showing. The
// caller has to repaint those. The strip the move uncovers is not in the list: it lies outside the
// target.
std::vector<RECT> scroll_window_bits(HWND hwnd, int dx, int dy, const RECT* rect,
                                     const RECT* clip) {
  if (!dx && !dy) return {};
  PlatDc* dc;
  RECT area;
  {
    Lock lock(plat_clock_lock());
    const Window* w = find(hwnd);
    if (!w || !visible_on_screen(w) || (w->style & WS_MINIMIZE)) return {};
    const RECT client{0, 0, w->client->right - w->client->left, w->client->bottom - w->client->top};
    area = rect ? rect_intersection(*rect, client) : client;
    // A temporary client DC carries the copy, so the clip region set below touches no DC the
    // program holds. It is made under the window lock, while the window is known to exist.
    Hold hold(gdi_lock());
    dc = new_dc(PlatDc::kClient, handle_of(hwnd));
  }
  // Beyond the area's own size a move uncovers all of it; the limit keeps sums in range.
  dx = std::clamp(dx, -kFarthestScroll, kFarthestScroll);
  dy = std::clamp(dy, -kFarthestScroll, kFarthestScroll);
  // Called once both locks are released, since it takes them itself.
  refresh(dc);
  RECT target = dc_offset(area, dx, dy);
  if (clip) target = rect_intersection(target, *clip);
  // Pixels neither leave the area nor come from outside it. For an area 100 wide moved by dx = 10,
  // the target is columns 10 to 100.
  target = rect_intersection(target, area);
  // The pixels that move: those whose source the window shows, landing in the target.
  std::vector<RECT> moved;
  for (const RECT& r : dc->visible) {
    // Turns a visible part from screen into client coordinates and trims it to the area. If just
    // columns 0 to 50 of that 100-wide area show, they land on 10 to 60.
    const RECT source = rect_intersection(dc_offset(r, -dc->origin.x, -dc->origin.y), area);
    const RECT lands = rect_intersection(dc_offset(source, dx, dy), target);
    if (!rect_empty(lands)) moved.push_back(lands);
  }
  // Starts from the whole target and removes what was filled. In the same example columns 60 to
  // 100 remain, to be repainted.
  std::vector<RECT> hidden{target};
  if (rect_empty(target)) hidden.clear();
  for (const RECT& r : moved) rects_subtract(hidden, r);
  // The copy below is one rectangle for the whole area; this clip confines it to the places whose
  // source really showed.
  dc->state.clipped = true;
  dc->state.clip = moved;
  combine_parts(dc);
  const HDC handle = handle_of_dc(dc);
  BitBlt(handle, area.left + dx, area.top + dy, area.right - area.left, area.bottom - area.top,
         handle, area.left, area.top, SRCCOPY);
  // Looked up again by its handle, so a DC that has gone from the table meanwhile is not deleted
  // twice.
  Hold hold(gdi_lock());
  if (PlatDc* d = find_dc(handle)) delete_dc_locked(d);
  return hidden;
}

// Fills all that the DC may draw on. The clip box can be larger than the visible parts, but the
// fill clips to each part. An unknown brush gives an empty ink, and then nothing is drawn.
void erase_background(HDC dc, HBRUSH brush) {
  PlatDc* d = plat_dc(dc);
  if (!d) return;
  PlatInk ink = plat_dc_brush_ink(d, brush);
  ink.rop2 = R2_COPYPEN;  // an own DC may keep a mix mode the program left in it
  plat_dc_fill(d, plat_dc_clip_box(d), ink);
}

}  // namespace platwin

using namespace platwin;

// ---- The contract ------------------------------------------------------------------------

PlatDc* plat_dc(HDC handle) {
  // The way in for the calls below: it finds the DC and brings its region up to date before
  // anything reads its parts or surface. Null means an unknown handle or a window that has gone.
  // Call it with neither lock held.
  PlatDc* dc;
  {
    // The lock is let go before refresh, which takes the window lock first and then this one; a
    // std::mutex cannot be taken twice by the same thread.
    Hold hold(gdi_lock());
    dc = find_dc(handle);
    if (dc && dc->dead) return nullptr;
  }
  if (dc) refresh(dc);
  return dc;
}

namespace {

// Device coordinates stay within this far from 0, so that adding origins and sizes to
// them cannot overflow; nothing that far out is on any surface.
constexpr int64_t kFarthest = int64_t(1) << 30;

int clamp_coordinate(int64_t v) { return int(std::clamp(v, -kFarthest, kFarthest)); }

// v * num / den rounded to the nearest, halves away from zero; v when den is 0.
int64_t scale_round(int64_t v, int num, int den) {
  // For 7 * 3 / 2 the product is 21, and (21 + 1) / 2 gives 11; for -7 the same sum is done on 21
  // and negated, giving -11.
  if (den == 0) return v;
  int64_t p = v * num;
  int64_t d = den;
  // Moves the sign to the numerator, since adding half of the divisor rounds properly just when
  // both are positive.
  if (d < 0) {
    p = -p;
    d = -d;
  }
  return p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
}

}  // namespace

// Turns logical into device coordinates: less the window origin, times viewport over window
// extent, plus the viewport origin. With window origin 10 and extent 100, viewport origin 5 and
// extent 200, x = 30 gives 20 * 200 / 100 + 5 = 45. The DC's place on the surface is not added
// here; the drawing calls do that.
POINT plat_dc_to_device(const PlatDc* dc, int x, int y) {
  const PlatDc::State& s = dc->state;
  const int64_t lx = int64_t(x) - s.window_org.x, ly = int64_t(y) - s.window_org.y;
  if (s.map_mode == MM_TEXT)
    return POINT{clamp_coordinate(lx + s.viewport_org.x), clamp_coordinate(ly + s.viewport_org.y)};
  return POINT{clamp_coordinate(scale_round(lx, s.viewport_ext.cx, s.window_ext.cx) + s.viewport_org.x),
               clamp_coordinate(scale_round(ly, s.viewport_ext.cy, s.window_ext.cy) + s.viewport_org.y)};
}

bool plat_ink_is_null(const PlatInk& ink) { return ink.kind == PlatInk::kNull; }

// The colour is turned into a pixel of the DC's present surface. An ink therefore has to be made
// again after another bitmap, palette or colour is selected.
PlatInk plat_dc_colour_ink(PlatDc* dc, COLORREF colour, int rop2) {
  PlatInk ink;
  ink.kind = PlatInk::kSolid;
  ink.rop2 = rop2;
  Hold hold(gdi_lock());
  ink.pixel = dc_pixel(dc, colour);
  return ink;
}

// The ink carries the pen's colour and the DC's mix mode but not its width or dashes, which line
// drawing has to ask for separately. A PS_NULL pen gives the empty ink.
PlatInk plat_dc_pen_ink(PlatDc* dc) {
  PlatInk ink;
  Hold hold(gdi_lock());
  const GdiPen& pen = dc->state.pen->pen;
  if (pen.style == PS_NULL) return ink;
  ink.kind = PlatInk::kSolid;
  ink.rop2 = dc->state.rop2;
  ink.pixel = dc_pixel(dc, pen.colour);
  return ink;
}

namespace {

// The 8 x 8 hatches: bit (row * 8 + column) set where the line runs.
uint64_t hatch_bits(int hatch) {
  // Rows count downwards, so HS_FDIAGONAL, where x equals y, runs from top left to bottom right.
  // HS_HORIZONTAL sets bits 0 to 7 and HS_VERTICAL bits 0, 8, 16 and so on. Any other value falls
  // to the last case and gives both diagonals.
  uint64_t bits = 0;
  for (int y = 0; y < kPatternSide; ++y)
    for (int x = 0; x < kPatternSide; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = y == 0; break;
        case HS_VERTICAL: on = x == 0; break;
        case HS_FDIAGONAL: on = x == y; break;
        case HS_BDIAGONAL: on = x == kPatternSide - 1 - y; break;
        case HS_CROSS: on = x == 0 || y == 0; break;
        default: on = x == y || x == kPatternSide - 1 - y; break;
      }
      if (on) bits |= uint64_t(1) << (y * kPatternSide + x);
    }
  return bits;
}

// Call with gdi_lock held.
PlatInk brush_ink(PlatDc* dc, const GdiBrush& brush) {
  PlatInk ink;
  if (brush.style == BS_NULL) return ink;
  ink.rop2 = dc->state.rop2;
  if (brush.style == BS_SOLID) {
    ink.kind = PlatInk::kSolid;
    ink.pixel = dc_pixel(dc, brush.colour);
    return ink;
  }
  ink.kind = PlatInk::kPattern;
  // Kept in surface coordinates, as span_of needs them. A pattern is thus tied to the window's
  // corner and moves with it, and neighbouring fills in one DC line up.
  ink.origin_x = dc->origin.x + dc->state.brush_origin.x;
  ink.origin_y = dc->origin.y + dc->state.brush_origin.y;
  const uint32_t text = dc_pixel(dc, dc->state.text), back = dc_pixel(dc, dc->state.back);
  if (brush.style == BS_HATCHED) {
    const uint32_t line = dc_pixel(dc, brush.colour);
    const uint64_t bits = hatch_bits(brush.hatch);
    // The gaps are filled in with the background colour even when they will not be drawn; the
    // drawn mask decides that. In OPAQUE mode all 64 cells are drawn, otherwise just those on the
    // hatch lines.
    for (int i = 0; i < kPatternSide * kPatternSide; ++i)
      ink.pattern[i] = (bits >> i) & 1 ? line : back;
    ink.drawn = dc->state.back_mode == OPAQUE ? ~uint64_t(0) : bits;
    return ink;
  }
  if (brush.style == BS_DIBPATTERN) {
    for (int i = 0; i < kPatternSide * kPatternSide; ++i)
      ink.pattern[i] = dc_pixel(dc, brush.colours[size_t(i)]);
    return ink;
  }
  // Reads the top left kPatternSide by kPatternSide cells of the bitmap, which must be at least
  // that large.
  const Surface& cells = *brush.pattern;
  for (int y = 0; y < kPatternSide; ++y)
    for (int x = 0; x < kPatternSide; ++x) {
      const uint32_t v = cells.get(x, y);
      // A monochrome pattern takes the DC's colours: clear bits the text colour, set
      // bits the background colour.
      ink.pattern[y * kPatternSide + x] =
          cells.mono() ? (v ? back : text) : convert_pixel(cells, v, *dc->surface);
    }
  return ink;
}

}  // namespace

PlatInk plat_dc_brush_ink(PlatDc* dc) {
  Hold hold(gdi_lock());
  return brush_ink(dc, dc->state.brush->brush);
}

// Takes either a real brush handle or a small number such as value 1, which means system colour 0.
// An unknown handle gives an empty ink that draws nothing.
PlatInk plat_dc_brush_ink(PlatDc* dc, HBRUSH brush) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(brush);
  // A system colour index plus one stands for that colour's brush.
  if (value >= 1 && value <= uintptr_t(kSysColorCount)) {
    GdiBrush solid;
    solid.colour = GetSysColor(int(value - 1));
    Hold hold(gdi_lock());
    PlatInk ink = brush_ink(dc, solid);
    // A system colour is painted plainly, whatever mix mode the DC has; a real brush keeps the
    // DC's mode.
    ink.rop2 = R2_COPYPEN;
    return ink;
  }
  Hold hold(gdi_lock());
  ObjectRef o = find_object(brush, int(GdiKind::kBrush));
  if (!o) return PlatInk{};
  return brush_ink(dc, o->brush);
}

namespace {

template <typename T>
void span_of(Surface& s, int y, int x0, int x1, const PlatInk& ink) {
  T* p = reinterpret_cast<T*>(s.row(y));
  const uint32_t mask = s.pixel_mask();
  const int rop = ink.rop2;
  // R2_NOP leaves the destination as it is, so neither loop needs to run.
  if (rop == R2_NOP) return;
  if (ink.kind == PlatInk::kSolid) {
    if (rop == R2_COPYPEN) {
      std::fill(p + x0, p + x1, static_cast<T>(ink.pixel));
      return;
    }
    for (int x = x0; x < x1; ++x) p[x] = static_cast<T>(rop2_apply(rop, ink.pixel, p[x], mask));
    return;
  }
  // The mask acts as a remainder that also works left of or above the origin: with y = 3 and
  // origin 5, -2 & 7 is 6, where % would give -2. This needs the side to be a power of two.
  const int row = (y - ink.origin_y) & (kPatternSide - 1);
  const uint32_t* cells = ink.pattern + row * kPatternSide;
  // Picks this row's eight bits out of the 64: row 2 is found by shifting right by 16. A clear bit
  // leaves the pixel beneath untouched.
  const unsigned drawn = unsigned(ink.drawn >> (row * kPatternSide)) & 0xFF;
  for (int x = x0; x < x1; ++x) {
    const int column = (x - ink.origin_x) & (kPatternSide - 1);
    if (!((drawn >> column) & 1)) continue;
    p[x] = static_cast<T>(rop == R2_COPYPEN ? cells[column]
                                             : rop2_apply(rop, cells[column], p[x], mask));
  }
}

// Draws surface row y, columns [x0, x1), already clipped.
void draw_span(Surface& s, int y, int x0, int x1, const PlatInk& ink) {
  // The size of a stored pixel picks the type that is written. Nothing here checks the row or
  // columns, so callers must have cut them to a part of the DC.
  switch (s.bytes_per_pixel()) {
    case 1: span_of<uint8_t>(s, y, x0, x1, ink); break;
    case 2: span_of<uint16_t>(s, y, x0, x1, ink); break;
    default: span_of<uint32_t>(s, y, x0, x1, ink); break;
  }
}

}  // namespace

// Draws columns [x0, x1) of one row, in device coordinates, clipped to the DC's parts. The DC must
// have come through plat_dc first, and the ink must have been made for its present surface.
void plat_dc_span(PlatDc* dc, int y, int x0, int x1, const PlatInk& ink) {
  if (ink.kind == PlatInk::kNull || x0 >= x1) return;
  // In 64 bits: device coordinates anywhere in the int range stay exact.
  const int64_t sy = int64_t(y) + dc->origin.y;
  if (sy < dc->bounds.top || sy >= dc->bounds.bottom) return;
  const int64_t sx0 = int64_t(x0) + dc->origin.x, sx1 = int64_t(x1) + dc->origin.x;
  bool drew = false;
  for (const RECT& r : dc->parts) {
    // The parts are sorted by top edge, so no later one can reach this row. Those that ended above
    // it are merely skipped, since a taller one may follow.
    if (r.top > sy) break;
    if (sy >= r.bottom) continue;
    // After this clipping both ends lie within the part, so narrowing them to int loses nothing.
    const int64_t a = std::max<int64_t>(sx0, r.left), b = std::min<int64_t>(sx1, r.right);
    if (a >= b) continue;
    draw_span(*dc->surface, int(sy), int(a), int(b), ink);
    drew = true;
  }
  // Reported once for the whole span, and not at all when clipping left nothing or the DC draws on
  // a bitmap.
  if (drew && dc->on_screen) screen_changed();
}

// Works part by part instead of calling plat_dc_span for each row, so the list of parts is walked
// once. With the origin at (20,30), the rectangle (0,0,100,50) covers surface columns 20 to 120
// and rows 30 to 80. An empty or inverted rectangle draws nothing.
void plat_dc_fill(PlatDc* dc, const RECT& r, const PlatInk& ink) {
  if (ink.kind == PlatInk::kNull || r.left >= r.right || r.top >= r.bottom) return;
  const int64_t left = int64_t(r.left) + dc->origin.x, right = int64_t(r.right) + dc->origin.x;
  const int64_t top = int64_t(r.top) + dc->origin.y, bottom = int64_t(r.bottom) + dc->origin.y;
  bool drew = false;
  // Each part's share of the rectangle, row by row.
  for (const RECT& part : dc->parts) {
    if (part.top >= bottom) break;
    const int64_t a = std::max<int64_t>(left, part.left), b = std::min<int64_t>(right, part.right);
    const int64_t y0 = std::max<int64_t>(top, part.top), y1 = std::min<int64_t>(bottom, part.bottom);
    if (a >= b || y0 >= y1) continue;
    for (int64_t y = y0; y < y1; ++y) draw_span(*dc->surface, int(y), int(a), int(b), ink);
    drew = true;
  }
  if (drew && dc->on_screen) screen_changed();
}

// A pixel is a span one wide. The largest int is turned away because x + 1 would overflow.
void plat_dc_pixel(PlatDc* dc, int x, int y, const PlatInk& ink) {
  if (x == std::numeric_limits<int>::max()) return;  // off every surface
  plat_dc_span(dc, y, x, x + 1, ink);
}

namespace {

bool inside_parts(const PlatDc* dc, int sx, int sy) {
  for (const RECT& r : dc->parts)
    if (sx >= r.left && sx < r.right && sy >= r.top && sy < r.bottom) return true;
  return false;
}

}  // namespace

// Fails, leaving the colour untouched, when the pixel is outside what the DC may draw on, even if
// the surface has one there. The colour pointer may be null to ask just whether the pixel is
// showing.
bool plat_dc_get_pixel(PlatDc* dc, int x, int y, COLORREF* colour) {
  const int64_t lx = int64_t(x) + dc->origin.x, ly = int64_t(y) + dc->origin.y;
  // This test comes before the narrowing to int, so coordinates far out of range are refused
  // rather than wrapped. The bounds may enclose gaps, which is why the parts are tested as well.
  if (lx < dc->bounds.left || lx >= dc->bounds.right || ly < dc->bounds.top ||
      ly >= dc->bounds.bottom)
    return false;
  const int sx = int(lx), sy = int(ly);
  if (!inside_parts(dc, sx, sy)) return false;
  Hold hold(gdi_lock());
  if (colour) *colour = pixel_rgb(*dc->surface, dc->surface->get(sx, sy));
  return true;
}

// Draws the set bits of a mask in one colour, leaving the rest alone. Rows are pitch bytes apart,
// and the highest bit of a byte is the leftmost pixel. A mask reaching past kFarthest to the right
// or below is dropped whole.
void plat_dc_mask(PlatDc* dc, int x, int y, int width, int height, const uint8_t* bits,
                  int pitch, COLORREF colour) {
  if (!bits || width <= 0 || height <= 0 || pitch <= 0) return;
  if (int64_t(x) + width > kFarthest || int64_t(y) + height > kFarthest) return;
  const PlatInk ink = plat_dc_colour_ink(dc, colour);
  for (int row = 0; row < height; ++row) {
    const uint8_t* line = bits + size_t(row) * size_t(pitch);
    int run = -1;
    // Goes one column past the end, where set is false, so that a run touching the right edge is
    // closed too; the test of col against width keeps that step from reading the mask. The byte
    // 0x6E, 01101110 in bits, gives the runs [1,3) and [4,7).
    for (int col = 0; col <= width; ++col) {
      const bool set = col < width && ((line[col >> 3] >> (7 - (col & 7))) & 1);
      if (set && run < 0) run = col;
      if (!set && run >= 0) {
        plat_dc_span(dc, y + row, x + run, x + col, ink);
        run = -1;
      }
    }
  }
}

POINT plat_dc_position(PlatDc* dc) { return dc->state.position; }
void plat_dc_set_position(PlatDc* dc, POINT p) { dc->state.position = p; }
COLORREF plat_dc_text_colour(PlatDc* dc) { return dc->state.text; }
COLORREF plat_dc_back_colour(PlatDc* dc) { return dc->state.back; }
int plat_dc_back_mode(PlatDc* dc) { return dc->state.back_mode; }
uint32_t plat_dc_text_align(PlatDc* dc) { return dc->state.text_align; }
uint32_t plat_dc_set_text_align(PlatDc* dc, uint32_t align) {
  return std::exchange(dc->state.text_align, align);
}
// The result refers to the selected font object itself, so copy it if it has to outlast the next
// change of font. Without a selected font the system font stands in.
const LOGFONT& plat_dc_font(PlatDc* dc) {
  return dc->state.font ? dc->state.font->font : system_font();
}
int plat_dc_pen_style(PlatDc* dc) { return int(dc->state.pen->pen.style); }
int plat_dc_pen_width(PlatDc* dc) { return dc->state.pen->pen.width; }
// The bounds of the parts, moved back into device coordinates. For a region in several pieces the
// box also covers the gaps between them.
RECT plat_dc_clip_box(PlatDc* dc) { return dc_offset(dc->bounds, -dc->origin.x, -dc->origin.y); }

// ---- The calls -------------------------------------------------------------------------

namespace {

using Hold = std::lock_guard<std::mutex>;

bool own_dc_class(const Window* w) { return w->cls && (w->cls->style & CS_OWNDC); }

// Finds the window and makes its DC under the window lock, so the window cannot go in between. No
// region is worked out yet; the first plat_dc does that. Without a window either kind gives a DC
// for the whole screen.
HDC window_dc(HWND hwnd, PlatDc::Kind kind) {
  Lock lock(plat_clock_lock());
  if (!hwnd) {
    Hold hold(gdi_lock());
    return handle_of_dc(new_dc(PlatDc::kScreen, 0));
  }
  const Window* w = find(hwnd);
  if (!w) return nullptr;
  const uint32_t handle = handle_of(hwnd);
  Hold hold(gdi_lock());
  // A CS_OWNDC window gets one client DC, made at the first call and returned by each later one,
  // with its selections and modes kept. A window-frame DC is made anew even for such a class.
  if (kind == PlatDc::kClient && own_dc_class(w)) {
    auto at = dcs().own.find(handle);
    if (at != dcs().own.end()) return reinterpret_cast<HDC>(at->second);
    PlatDc* dc = new_dc(kind, handle);
    dc->own = true;
    dcs().own[handle] = dc->handle;
    return handle_of_dc(dc);
  }
  return handle_of_dc(new_dc(kind, handle));
}

}  // namespace

HDC GetDC(HWND hwnd) { return window_dc(hwnd, PlatDc::kClient); }
HDC GetWindowDC(HWND hwnd) { return window_dc(hwnd, PlatDc::kWindow); }

// The window argument is not looked at. Memory and printer DCs are refused, as they belong to
// DeleteDC. An own DC reports success but stays alive with its state.
int ReleaseDC(HWND, HDC handle) {
  Hold hold(gdi_lock());
  PlatDc* dc = find_dc(handle);
  if (!dc || dc->kind == PlatDc::kMemory || dc->kind == PlatDc::kPrinter) return 0;
  if (dc->dead) {
    delete_dc_locked(dc);  // the handle goes, but its window had gone before it
    return 0;
  }
  if (!dc->own) delete_dc_locked(dc);
  return 1;
}

// The argument is ignored: whatever DC is passed, the new one starts with the 1 x 1 monochrome
// bitmap, and a real bitmap has to be selected before drawing shows anything useful.
HDC CreateCompatibleDC(HDC) {
  Hold hold(gdi_lock());
  return handle_of_dc(new_dc(PlatDc::kMemory, 0));
}

// An own DC is refused, since its window still refers to it. For a window that has gone the DC is
// removed all the same, but the result is 0.
BOOL DeleteDC(HDC handle) {
  std::shared_ptr<PrinterDc> printer;
  bool dead;
  {
    Hold hold(gdi_lock());
    PlatDc* dc = find_dc(handle);
    if (!dc || dc->own) return 0;
    dead = dc->dead;
    // Moved out first, so that destroying the DC under the lock does not drop the print job there.
    printer = std::move(dc->printer);
    delete_dc_locked(dc);
  }
  // The job goes outside the lock: dropping it removes files and may end a program.
  if (printer) printer_dc_gone(std::move(printer));
  return dead ? 0 : 1;
}

HDC platwin::new_printer_dc(std::shared_ptr<PrinterDc> printer) {
  Hold hold(gdi_lock());
  PlatDc* dc = new_dc(PlatDc::kPrinter, 0);
  dc->printer = std::move(printer);
  return handle_of_dc(dc);
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return nullptr;
  // The depth is that of the surface the DC draws on now. Passing a new memory DC therefore gives
  // a monochrome bitmap; pass a screen or window DC for one in the screen's depth.
  const int depth = dc->surface->depth();
  auto surface = new_surface(width, height, depth);
  if (!surface) return nullptr;
  auto o = std::make_shared<GdiObject>();
  o->kind = GdiKind::kBitmap;
  o->bitmap = surface;
  Hold hold(gdi_lock());
  return static_cast<HBITMAP>(add_object(o));
}

// Puts an object in the slot for its kind and returns the handle that was there. Regions and
// palettes differ: a region goes to SelectClipRgn and the result is the kind of region, and
// palettes are refused.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return nullptr;
  std::unique_lock<std::mutex> hold(gdi_lock());
  ObjectRef o = find_object(object);
  if (!o) return nullptr;
  PlatDc::State& s = dc->state;
  auto swap_in = [&](ObjectRef* ref, HGDIOBJ* h) {
    HGDIOBJ old = *h;
    *ref = o;
    *h = object;
    return old;
  };
  switch (o->kind) {
    case GdiKind::kPen: return swap_in(&s.pen, &s.pen_handle);
    case GdiKind::kBrush: return swap_in(&s.brush, &s.brush_handle);
    case GdiKind::kFont: return swap_in(&s.font, &s.font_handle);
    case GdiKind::kBitmap: {
      if (dc->kind != PlatDc::kMemory) return nullptr;
      if (o == s.bitmap) return object;
      // A bitmap can be in one memory DC at a time, and counts as held while a saved state of that
      // DC has it. Stock bitmaps may be in several.
      if (!o->stock && o->selected_in && o->selected_in != dc->handle) return nullptr;
      if (!o->stock) o->selected_in = dc->handle;
      dc->surface = o->bitmap;
      dc->layout = 0;
      // Copied before the swap overwrites it, and released after: the release looks at the current
      // state and would otherwise still find the bitmap in use.
      ObjectRef previous = s.bitmap;
      HGDIOBJ old = swap_in(&s.bitmap, &s.bitmap_handle);
      release_bitmap_if_unheld(dc, previous);
      hold.unlock();
      refresh(dc);
      return old;
    }
    case GdiKind::kRegion: {
      // SelectClipRgn takes gdi_lock itself, so holding on to it here would deadlock.
      hold.unlock();
      return reinterpret_cast<HGDIOBJ>(uintptr_t(SelectClipRgn(handle, static_cast<HRGN>(object))));
    }
    case GdiKind::kPalette:
      return nullptr;  // palettes go through SelectPalette
  }
  return nullptr;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen_handle;
    case OBJ_BRUSH: return dc->state.brush_handle;
    case OBJ_FONT: return dc->state.font_handle;
    case OBJ_BITMAP: return dc->state.bitmap_handle;
    case OBJ_PAL: return dc->state.palette_handle;
    default: return nullptr;
  }
}

// Returns the colour it replaces, or CLR_INVALID for a bad handle. The colour is kept as given and
// mapped when an ink is made, so inks made earlier keep their old pixels.
COLORREF SetTextColor(HDC handle, COLORREF colour) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->state.text, colour);
}
COLORREF GetTextColor(HDC handle) {
  PlatDc* dc = plat_dc(handle);
  return dc ? dc->state.text : CLR_INVALID;
}
COLORREF SetBkColor(HDC handle, COLORREF colour) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return CLR_INVALID;
  return std::exchange(dc->state.back, colour);
}
COLORREF GetBkColor(HDC handle) {
  PlatDc* dc = plat_dc(handle);
  return dc ? dc->state.back : CLR_INVALID;
}
// An unknown mode changes nothing and returns 0, just as a bad handle does.
int SetBkMode(HDC handle, int mode) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  return std::exchange(dc->state.back_mode, mode);
}
int GetBkMode(HDC handle) {
  PlatDc* dc = plat_dc(handle);
  return dc ? dc->state.back_mode : 0;
}
int SetROP2(HDC handle, int mode) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(dc->state.rop2, mode);
}
int GetROP2(HDC handle) {
  PlatDc* dc = plat_dc(handle);
  return dc ? dc->state.rop2 : 0;
}
BOOL SetBrushOrgEx(HDC handle, int x, int y, POINT* old) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return 0;
  if (old) *old = dc->state.brush_origin;
  // Counts from the DC's corner, in device coordinates, and takes effect in the next pattern ink;
  // brush_ink adds it to the DC's place on the surface.
  dc->state.brush_origin = POINT{x, y};
  return 1;
}
BOOL GetBrushOrgEx(HDC handle, POINT* origin) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !origin) return 0;
  *origin = dc->state.brush_origin;
  return 1;
}

// Pushes a copy of the whole state, clip region and object references included, and returns its
// level, counted from 1. A bitmap in a saved state stays tied to this DC.
int SaveDC(HDC handle) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return 0;
  dc->saved.push_back(dc->state);
  return int(dc->saved.size());
}

// Goes back to a saved state and discards it along with those saved after it, so each level can be
// restored once.
BOOL RestoreDC(HDC handle, int saved) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return 0;
  const int count = int(dc->saved.size());
  // Negative numbers count back from the latest: with three levels saved, -1 gives 3 + 1 - 1 = 3
  // and -3 gives 1. Zero stays 0 and is refused below.
  const int level = saved < 0 ? count + 1 + saved : saved;
  if (level < 1 || level > count) return 0;
  Hold hold(gdi_lock());
  // Collects the bitmaps that may lose their last holder: the current one and those in the states
  // about to go. They are checked at the end, as the restored state or a lower level may still
  // hold them.
  std::vector<ObjectRef> dropped{dc->state.bitmap};
  for (size_t i = size_t(level - 1); i < dc->saved.size(); ++i)
    dropped.push_back(dc->saved[i].bitmap);
  // Copied out before the resize destroys that level.
  PlatDc::State restored = dc->saved[size_t(level - 1)];
  dc->saved.resize(size_t(level - 1));
  if (restored.bitmap != dc->state.bitmap) {
    dc->surface = restored.bitmap->bitmap;
    dc->layout = 0;
  }
  dc->state = std::move(restored);
  for (const ObjectRef& b : dropped) release_bitmap_if_unheld(dc, b);
  if (dc->kind == PlatDc::kMemory) {
    // The restored bitmap's own area at once, not at the next call.
    dc->layout = 0;
    refresh(dc);
  } else {
    // The window's visible region has not changed, but the restored clip region may differ, so
    // combining the parts again is enough.
    combine_parts(dc);
  }
  return 1;
}

// A printer DC answers from its printer. All others, memory DCs included, describe the screen,
// whatever bitmap is selected.
int GetDeviceCaps(HDC handle, int index) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return 0;
  if (dc->kind == PlatDc::kPrinter) return printer_device_caps(*dc->printer, index);
  Hold hold(gdi_lock());
  const Surface& s = screen_locked();
  const bool indexed = s.indexed();
  switch (index) {
    case HORZRES: return s.width();
    case VERTRES: return s.height();
    case BITSPIXEL: return s.depth();
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    // Surfaces with direct colour have no fixed number of colours and give -1.
    case NUMCOLORS: return indexed ? (s.depth() == kDepth4 ? 16 : 2 * kStaticHalf) : -1;
    case SIZEPALETTE: return indexed ? system_palette_size() : 0;
    case NUMRESERVED: return s.depth() == kDepth8 ? 2 * kStaticHalf : 0;
    case COLORRES: return s.depth() >= kDepth15 ? s.depth() : kColourResolution;
    case RASTERCAPS:
      return RC_BITBLT | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
             (indexed ? RC_PALETTE : 0);
    default: return 0;
  }
}

// Sends the colour through the DC's surface and back, so the answer is what drawing with it would
// show, after palette matching or rounding to the depth.
COLORREF GetNearestColor(HDC handle, COLORREF colour) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return CLR_INVALID;
  Hold hold(gdi_lock());
  return pixel_rgb(*dc->surface, dc_pixel(dc, colour));
}

// ---- Clipping ----------------------------------------------------------------------------

namespace {

// Judged by the number of rectangles alone. A rectangle with one corner hidden is kept as two
// strips and so counts as complex.
int region_kind(const std::vector<RECT>& rects) {
  if (rects.empty()) return NULLREGION;
  return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Narrows the clip region and returns the kind of what can really be drawn on, which also depends
// on the visible region. The clip is stored in device coordinates, so a later change of mapping
// does not move it.
int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return RGN_ERROR;
  const POINT a = plat_dc_to_device(dc, left, top), b = plat_dc_to_device(dc, right, bottom);
  // Mapping with a negative extent swaps the edges, so they are put back in order; otherwise the
  // rectangle would count as empty.
  const RECT r{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (!dc->state.clipped) {
    // Without a region of its own the DC may draw everywhere it shows.
    constexpr int32_t kFar = 0x40000000;
    dc->state.clipped = true;
    dc->state.clip = {RECT{-kFar, -kFar, kFar, kFar}};
  }
  // Can leave the list empty with clipped still set. The DC then draws nothing until the clip
  // region is replaced or restored.
  rects_intersect(dc->state.clip, r);
  combine_parts(dc);
  return region_kind(dc->parts);
}

// Replaces the clip region instead of narrowing it; null removes it. A handle that is not a region
// is an error and leaves the old clip in force. The rectangles are copied, so the region object
// can be changed or deleted afterwards.
int SelectClipRgn(HDC handle, HRGN region) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return RGN_ERROR;
  if (!region) {
    dc->state.clipped = false;
    dc->state.clip.clear();
  } else {
    Hold hold(gdi_lock());
    ObjectRef o = find_object(region, int(GdiKind::kRegion));
    if (!o) return RGN_ERROR;
    dc->state.clipped = true;
    dc->state.clip = o->region;  // region coordinates are device coordinates
  }
  combine_parts(dc);
  return region_kind(dc->parts);
}

int GetClipBox(HDC handle, RECT* rect) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !rect) return RGN_ERROR;
  RECT box = plat_dc_clip_box(dc);
  // In MM_TEXT with all origins at 0, logical and device coordinates are the same, so the
  // conversion can be skipped.
  if (dc->state.map_mode != MM_TEXT || dc->state.window_org.x || dc->state.window_org.y ||
      dc->state.viewport_org.x || dc->state.viewport_org.y) {
    POINT p[2] = {{box.left, box.top}, {box.right, box.bottom}};
    DPtoLP(handle, p, 2);
    box = RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
               std::max(p[0].y, p[1].y)};
  }
  *rect = box;
  return region_kind(dc->parts);
}

// ---- Mapping -----------------------------------------------------------------------------

int SetMapMode(HDC handle, int mode) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
  const int old = dc->state.map_mode;
  dc->state.map_mode = mode;
  // MM_TEXT is one to one, so the extents are reset while the origins stay. Entering another mode
  // keeps the extents as they are, and MM_ISOTROPIC evens them out when one is next set.
  if (mode == MM_TEXT) {
    dc->state.window_ext = SIZE{1, 1};
    dc->state.viewport_ext = SIZE{1, 1};
  }
  return old;
}

int GetMapMode(HDC handle) {
  PlatDc* dc = plat_dc(handle);
  return dc ? dc->state.map_mode : 0;
}

BOOL SetWindowOrgEx(HDC handle, int x, int y, POINT* old) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return 0;
  if (old) *old = dc->state.window_org;
  dc->state.window_org = POINT{x, y};
  return 1;
}

BOOL SetViewportOrgEx(HDC handle, int x, int y, POINT* old) {
  PlatDc* dc = plat_dc(handle);
  if (!dc) return 0;
  if (old) *old = dc->state.viewport_org;
  dc->state.viewport_org = POINT{x, y};
  return 1;
}

namespace {

// MM_ISOTROPIC keeps one unit the same size on both axes: the viewport extent that
// would stretch one axis more than the other is shrunk to match.
void keep_isotropic(PlatDc::State& s) {
  // With a window extent of 100 x 100 and a viewport of 200 x 50, the scales are 2 and 0.5, so the
  // viewport shrinks to 50 x 50. Scales are compared without their signs, and the sign of each
  // extent is kept, so a flipped axis stays flipped.
  if (s.map_mode != MM_ISOTROPIC || !s.window_ext.cx || !s.window_ext.cy) return;
  const double sx = std::abs(double(s.viewport_ext.cx) / s.window_ext.cx);
  const double sy = std::abs(double(s.viewport_ext.cy) / s.window_ext.cy);
  auto sign = [](int v) { return v < 0 ? -1 : 1; };
  if (sx > sy) {
    s.viewport_ext.cx = sign(s.viewport_ext.cx) *
                        int(std::lround(sy * std::abs(double(s.window_ext.cx))));
  } else if (sy > sx) {
    s.viewport_ext.cy = sign(s.viewport_ext.cy) *
                        int(std::lround(sx * std::abs(double(s.window_ext.cy))));
  }
}

}  // namespace

BOOL SetWindowExtEx(HDC handle, int x, int y, SIZE* old) {
  PlatDc* dc = plat_dc(handle);
  // Zero is refused because each extent serves as a divisor: the window's in LPtoDP, the
  // viewport's in DPtoLP.
  if (!dc || x == 0 || y == 0) return 0;
  if (old) *old = dc->state.window_ext;
  if (dc->state.map_mode == MM_TEXT) return 1;  // fixed in MM_TEXT
  dc->state.window_ext = SIZE{x, y};
  // Shrinking the viewport is not undone by later calls, so in MM_ISOTROPIC set the window extent
  // before the viewport's. A 200 x 50 viewport already cut to 50 x 50 does not grow back when the
  // window extent becomes 100 x 25.
  keep_isotropic(dc->state);
  return 1;
}

BOOL SetViewportExtEx(HDC handle, int x, int y, SIZE* old) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || x == 0 || y == 0) return 0;
  if (old) *old = dc->state.viewport_ext;
  // Reports success but changes nothing, since MM_TEXT keeps its extents at 1 x 1; the old extent
  // has still been given back.
  if (dc->state.map_mode == MM_TEXT) return 1;
  dc->state.viewport_ext = SIZE{x, y};
  keep_isotropic(dc->state);
  return 1;
}

BOOL GetWindowOrgEx(HDC handle, POINT* origin) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !origin) return 0;
  *origin = dc->state.window_org;
  return 1;
}

BOOL GetViewportOrgEx(HDC handle, POINT* origin) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || !origin) return 0;
  *origin = dc->state.viewport_org;
  return 1;
}

// Converts the points in place. The results count from the DC's corner, not the screen's. A count
// of 0 or less succeeds without touching anything, and then the pointer may be null.
BOOL LPtoDP(HDC handle, POINT* points, int count) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || (!points && count > 0)) return 0;
  for (int i = 0; i < count; ++i) points[i] = plat_dc_to_device(dc, points[i].x, points[i].y);
  return 1;
}

// The reverse of LPtoDP, with the extents changing places: in the earlier example device x = 45
// goes back to 40 * 100 / 200 + 10 = 30. Rounding can lose detail on a round trip: with a window
// extent of 3 and a viewport extent of 1, logical 4 becomes device 1 and returns as 3.
BOOL DPtoLP(HDC handle, POINT* points, int count) {
  PlatDc* dc = plat_dc(handle);
  if (!dc || (!points && count > 0)) return 0;
  const PlatDc::State& s = dc->state;
  for (int i = 0; i < count; ++i) {
    POINT& p = points[i];
    if (s.map_mode == MM_TEXT) {
      p = POINT{clamp_coordinate(int64_t(p.x) - s.viewport_org.x + s.window_org.x),
                clamp_coordinate(int64_t(p.y) - s.viewport_org.y + s.window_org.y)};
    } else {
      p = POINT{clamp_coordinate(scale_round(int64_t(p.x) - s.viewport_org.x, s.window_ext.cx,
                                             s.viewport_ext.cx) + s.window_org.x),
                clamp_coordinate(scale_round(int64_t(p.y) - s.viewport_org.y, s.window_ext.cy,
                                             s.viewport_ext.cy) + s.window_org.y)};
    }
  }
  return 1;
}
