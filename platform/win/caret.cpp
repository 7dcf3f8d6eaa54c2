// The caret: one per thread, kept in the thread's queue with its window, shape, size,
// position and hide count. Headless, nothing blinks or is drawn; the state is what a
// screen presenter and the tests read.

#include "platform/win/window_input.h"
#include "platform/win/window_internal.h"

using namespace platwin;

namespace {

// The calling thread's caret when it exists and, for a non-null window, belongs to it.
Caret* caret_of_thread(HWND hwnd) {
  Caret& caret = current_queue()->caret;
  if (!caret.hwnd || (hwnd && handle_of(hwnd) != caret.hwnd)) return nullptr;
  return &caret;
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP shape, int width, int height) {
  Lock lock(plat_clock_lock());
  const Window* w = find(hwnd);
  ThreadQueue* q = current_queue();
  if (!w || w->thread != q->thread || width < 0 || height < 0) return 0;
  Caret caret;
  caret.hwnd = handle_of(hwnd);
  caret.shape = shape;
  caret.width = width ? width : metric(SM_CXBORDER);
  caret.height = height ? height : metric(SM_CYBORDER);
  q->caret = caret;
  return 1;
}

BOOL DestroyCaret() {
  Lock lock(plat_clock_lock());
  Caret* caret = caret_of_thread(nullptr);
  if (!caret) return 0;
  *caret = Caret{};
  return 1;
}

BOOL SetCaretPos(int x, int y) {
  Lock lock(plat_clock_lock());
  Caret* caret = caret_of_thread(nullptr);
  if (!caret) return 0;
  caret->pos = POINT{x, y};
  return 1;
}

BOOL GetCaretPos(POINT* point) {
  Lock lock(plat_clock_lock());
  Caret* caret = caret_of_thread(nullptr);
  if (!caret || !point) return 0;
  *point = caret->pos;
  return 1;
}

BOOL ShowCaret(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Caret* caret = caret_of_thread(hwnd);
  if (!caret) return 0;
  // Hiding is counted: as many shows as hides bring it back, more shows change nothing.
  if (caret->hidden > 0) --caret->hidden;
  return 1;
}

BOOL HideCaret(HWND hwnd) {
  Lock lock(plat_clock_lock());
  Caret* caret = caret_of_thread(hwnd);
  if (!caret) return 0;
  ++caret->hidden;
  return 1;
}

bool plat_caret_state(PLAT_CARET* out) {
  Lock lock(plat_clock_lock());
  const Caret* caret = caret_of_thread(nullptr);
  if (!caret || !out) return false;
  out->hwnd = hwnd_of(caret->hwnd);
  out->shape = caret->shape;
  out->width = caret->width;
  out->height = caret->height;
  out->pos = caret->pos;
  out->hide_count = caret->hidden;
  return true;
}
