// Dropped files: which window takes a drop (the one under the point, or its nearest
// ancestor that accepts files), the drop's record behind its handle until DragFinish, and
// the queries on it. Names are kept byte for byte as they came.

#include "platform/win/drop.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win/window_internal.h"

struct PlatDropTag {
  std::vector<std::string> names;
  POINT point;  // client coordinates of the window that got it
  bool in_client = false;
};

namespace {

struct Drops {
  std::mutex lock;
  std::map<const PlatDropTag*, std::unique_ptr<PlatDropTag>> live;
};

Drops& drops() {
  static Drops d;
  return d;
}

// The window that takes a drop on `handle`: it or its nearest ancestor accepting files;
// 0 when there is none or it (or an ancestor) is disabled.
uint32_t accepting_window(uint32_t handle) {
  using namespace platwin;
  uint32_t taker = 0;
  for (Window* w = find(handle); w; w = (w->style & WS_CHILD) ? find(w->parent) : nullptr) {
    if (w->style & WS_DISABLED) return 0;
    if (!taker && (w->ex_style & WS_EX_ACCEPTFILES)) taker = w->handle;
  }
  return taker;
}

// A character of UTF-8 is never cut: the copy ends before a continuation byte.
size_t whole_characters(const std::string& name, size_t bytes) {
  auto continuation = [&](size_t at) {
    return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80;
  };
  while (bytes > 0 && bytes < name.size() && continuation(bytes)) --bytes;
  return bytes;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  using namespace platwin;
  Lock lock(plat_clock_lock());
  Window* w = find(hwnd);
  if (!w) return;
  if (accept) w->ex_style |= WS_EX_ACCEPTFILES;
  else w->ex_style &= ~WS_EX_ACCEPTFILES;
}

bool plat_inject_drop(POINT screen, const std::vector<std::string>& names) {
  using namespace platwin;
  if (names.empty()) return false;
  auto record = std::make_unique<PlatDropTag>();
  record->names = names;
  Lock lock(plat_clock_lock());
  const uint32_t taker = accepting_window(window_at(screen, {}));
  Window* w = find(taker);
  if (!w) return false;
  const POINT origin = client_origin(w);
  record->point.x = screen.x - origin.x;
  record->point.y = screen.y - origin.y;
  record->in_client = record->point.x >= 0 && record->point.y >= 0 &&
                      record->point.x < w->client->right - w->client->left &&
                      record->point.y < w->client->bottom - w->client->top;
  HDROP handle = record.get();
  {
    Drops& d = drops();
    std::lock_guard<std::mutex> hold(d.lock);
    d.live.emplace(handle, std::move(record));
  }
  if (post_locked(taker, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0, false,
                  plat_clock_now_locked()))
    return true;
  DragFinish(handle);
  return false;
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  Drops& d = drops();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!d.live.count(drop)) return 0;
  if (index == kDragQueryCount) return static_cast<UINT>(drop->names.size());
  if (index >= drop->names.size()) return 0;
  const std::string& name = drop->names[index];
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  const size_t n = whole_characters(name, std::min<size_t>(name.size(), size - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  Drops& d = drops();
  std::lock_guard<std::mutex> hold(d.lock);
  if (!d.live.count(drop)) return 0;
  if (point) *point = drop->point;
  return drop->in_client ? 1 : 0;
}

void DragFinish(HDROP drop) {
  std::unique_ptr<PlatDropTag> gone;
  Drops& d = drops();
  std::lock_guard<std::mutex> hold(d.lock);
  auto at = d.live.find(drop);
  if (at == d.live.end()) return;
  gone = std::move(at->second);
  d.live.erase(at);
}
