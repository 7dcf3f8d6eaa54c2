// The presenter's cursor: SDL's system shapes for the system's cursors, colour cursors
// made once from programs' cursor images, the display count of ShowCursor, and the
// window's mouse rectangle following ClipCursor.

#include "platform/win/present/present_cursor.h"

#include <algorithm>

#include "platform/win/window_internal.h"

namespace {

struct SystemShape {
  const char* id;
  SDL_SystemCursor shape;
};
const SystemShape kSystemShapes[] = {
    {IDC_ARROW, SDL_SYSTEM_CURSOR_ARROW},       {IDC_IBEAM, SDL_SYSTEM_CURSOR_IBEAM},
    {IDC_WAIT, SDL_SYSTEM_CURSOR_WAIT},         {IDC_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENWSE},
    {IDC_SIZENESW, SDL_SYSTEM_CURSOR_SIZENESW}, {IDC_SIZEWE, SDL_SYSTEM_CURSOR_SIZEWE},
    {IDC_SIZENS, SDL_SYSTEM_CURSOR_SIZENS},
};

constexpr int kBytesPerPixel = 4;

}  // namespace

// SDL's cursor for a cursor of the window system, made on first use; the image it shows
// goes to `image`. A cursor that names none shows as the arrow (which `*cursor` becomes).
SDL_Cursor* PresentCursor::shape_of(HCURSOR* shown, PLAT_CURSOR_IMAGE* image) {
  if (!plat_cursor_image(*shown, image)) {
    *shown = LoadCursor(nullptr, IDC_ARROW);
    plat_cursor_image(*shown, image);
  }
  const HCURSOR cursor = *shown;
  auto found = made_.find(cursor);
  if (found != made_.end()) return found->second.get();
  SDL_Cursor* made = nullptr;
  if (image->system) {
    for (const SystemShape& s : kSystemShapes)
      if (LoadCursor(nullptr, s.id) == cursor) made = SDL_CreateSystemCursor(s.shape);
  } else {
    // The image's 0xAARRGGBB words, rows top-down, are SDL's ARGB8888 layout.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        image->argb.data(), image->width, image->height, 32, image->width * kBytesPerPixel,
        SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
      made = SDL_CreateColorCursor(surface, image->hot.x, image->hot.y);
      SDL_FreeSurface(surface);
    }
  }
  made_[cursor].reset(made);
  return made;
}

void PresentCursor::follow(SDL_Window* window, SDL_Renderer* renderer) {
  bool visible = true;
  {
    platwin::Lock lock(plat_clock_lock());
    visible = platwin::current_queue()->cursor_count >= 0;
  }
  if (int(visible) != visible_) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    visible_ = visible;
  }
  choice_.visible = visible;
  follow_clip(window, renderer);
  const HCURSOR cursor = GetCursor();
  if (chosen_ && cursor == followed_) return;
  chosen_ = true;
  followed_ = cursor;
  choice_.cursor = cursor;
  SDL_Cursor* shape = shape_of(&choice_.cursor, &choice_.image);
  choice_.made = shape != nullptr;
  if (shape) SDL_SetCursor(shape);
}

// The display keeps the pointer in the window's part that shows ClipCursor's rectangle.
void PresentCursor::follow_clip(SDL_Window* window, SDL_Renderer* renderer) {
  RECT clip;
  const bool clipped = plat_cursor_clip(&clip);
  const bool same = clip.left == clip_.left && clip.top == clip_.top &&
                    clip.right == clip_.right && clip.bottom == clip_.bottom;
  if (clipped == clipped_ && (!clipped || same)) return;
  clipped_ = clipped;
  clip_ = clip;
  if (!clipped) {
    SDL_SetWindowMouseRect(window, nullptr);
    return;
  }
  int left = 0, top = 0, right = 0, bottom = 0;
  SDL_RenderLogicalToWindow(renderer, float(clip.left), float(clip.top), &left, &top);
  SDL_RenderLogicalToWindow(renderer, float(clip.right), float(clip.bottom), &right, &bottom);
  const SDL_Rect r{left, top, std::max(right - left, 1), std::max(bottom - top, 1)};
  SDL_SetWindowMouseRect(window, &r);
}
