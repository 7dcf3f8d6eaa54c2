// The process's clipboard: which thread has it open and the data of each format it owns.
// Data let go is deleted or freed after the clipboard's own lock is released, so that GDI
// and the memory table are never called under it.

#include "platform/win/clipboard.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/global_memory.h"
#include "platform/win/gdi.h"

namespace {

// Keeps one table of data by format, with two separate guards. The mutex protects the fields and
// is held only within a call, while open_thread is a claim that lasts from OpenClipboard to
// CloseClipboard. Setting, reading and emptying need that claim; asking whether a format is there
// does not. Data pushed out is collected in a local list inside an inner block and passed to
// let_go after that block has released the mutex.
struct Clipboard {
  std::mutex lock;
  DWORD open_thread = 0;  // 0: closed
  std::map<UINT, void*> data;
};

Clipboard& clipboard() {
  static Clipboard c;
  return c;
}

struct Released {
  UINT format;
  void* data;
};

void let_go(const std::vector<Released>& released) {
  for (const Released& r : released) {
    if (r.format == CF_BITMAP || r.format == CF_PALETTE) DeleteObject(r.data);
    else GlobalFree(r.data);
  }
}

bool opened_here(const Clipboard& c) { return c.open_thread == GetCurrentThreadId(); }

}  // namespace

BOOL OpenClipboard(HWND owner) {
  // Checked before the mutex is taken. The owner is not stored; the claim belongs to the thread.
  if (owner && !IsWindow(owner)) return 0;
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.open_thread && !opened_here(c)) return 0;
  c.open_thread = GetCurrentThreadId();
  return 1;
}

BOOL CloseClipboard() {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!opened_here(c)) return 0;
  // Only the claim ends; the data stays for the next thread that opens.
  c.open_thread = 0;
  return 1;
}

BOOL EmptyClipboard() {
  std::vector<Released> released;
  {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!opened_here(c)) return 0;
    for (const auto& [format, data] : c.data) released.push_back({format, data});
    c.data.clear();
  }
  let_go(released);
  return 1;
}

void* SetClipboardData(UINT format, void* data) {
  if (!data) return nullptr;
  std::vector<Released> released;
  {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!opened_here(c)) return nullptr;
    auto [at, fresh] = c.data.emplace(format, data);
    // emplace leaves an existing entry alone. Setting the same pointer again must release nothing,
    // or the table would keep data already freed.
    if (!fresh && at->second != data) {
      released.push_back({format, at->second});
      at->second = data;
    }
  }
  let_go(released);
  return data;
}

void* GetClipboardData(UINT format) {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!opened_here(c)) return nullptr;
  auto at = c.data.find(format);
  return at == c.data.end() ? nullptr : at->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = clipboard();
  std::lock_guard<std::mutex> hold(c.lock);
  return c.data.count(format) ? 1 : 0;
}
