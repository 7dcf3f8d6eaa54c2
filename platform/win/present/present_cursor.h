// The presenter's cursor: the window system's cursor shown on the display (the system's
// as SDL's own shapes, a program's as a colour cursor of its image with its hot spot),
// hidden while the thread hides it, and the pointer kept in ClipCursor's rectangle.
// Belongs to the presenting thread, as the rest of the presenter.
#pragma once

#include <SDL2/SDL.h>

#include <map>
#include <memory>

#include "platform/win/present/present.h"

class PresentCursor {
 public:
  PresentCursor() = default;
  PresentCursor(const PresentCursor&) = delete;
  PresentCursor& operator=(const PresentCursor&) = delete;

  // Brings the display's cursor up to date with the window system's.
  void follow(SDL_Window* window, SDL_Renderer* renderer);
  const PLAT_PRESENTED_CURSOR& choice() const { return choice_; }

 private:
  struct CursorDeleter {
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
  };
  using SdlCursor = std::unique_ptr<SDL_Cursor, CursorDeleter>;

  SDL_Cursor* shape_of(HCURSOR* shown, PLAT_CURSOR_IMAGE* image);
  void follow_clip(SDL_Window* window, SDL_Renderer* renderer);

  std::map<HCURSOR, SdlCursor> made_;  // SDL's cursors by the cursor they show (or null)
  PLAT_PRESENTED_CURSOR choice_;
  bool chosen_ = false;          // a cursor was handed to SDL once
  HCURSOR followed_ = nullptr;   // the window system's cursor when it was
  int visible_ = -1;             // as last told to SDL; -1: not yet
  bool clipped_ = false;
  RECT clip_;
};
