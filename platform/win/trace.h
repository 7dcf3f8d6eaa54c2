// A recorder of the messages the window system delivers, for tests that compare the
// order of messages with an expected list. While a PlatWinTrace lives, every call of a
// window procedure by the system (sends, dispatches and the system's own messages) and
// every CBT hook call is recorded, indented by how deeply it is nested in other calls.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class PlatWinTrace {
 public:
  PlatWinTrace();  // starts recording (one recorder at a time)
  ~PlatWinTrace();
  PlatWinTrace(const PlatWinTrace&) = delete;
  PlatWinTrace& operator=(const PlatWinTrace&) = delete;

  // Windows appear under these names, else as "#<handle>".
  void name(const void* hwnd, const std::string& name);
  // Messages left out of the record (e.g. WM_NCHITTEST where a test cares for others).
  void ignore(uint32_t message);
  void clear();
  // One line per recorded call: "<indent><window> <MESSAGE>[ <arguments>]", two blanks of
  // indent per level of nesting.
  std::vector<std::string> lines() const;

  // Called by the window system with its lock held.
  void record(uint32_t window, uint32_t message, uintptr_t wparam, intptr_t lparam,
              int depth, bool hook);

 private:
  struct Entry {
    uint32_t window;
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
    int depth;
    bool hook;
  };
  std::string window_name(uint32_t window) const;
  std::string arguments(const Entry& e) const;
  std::vector<Entry> entries_;
  std::map<uint32_t, std::string> names_;
  std::set<uint32_t> ignored_;
};

// The name of a message number as the trace writes it ("WM_PAINT", "WM_USER+2", "0x1234").
std::string plat_message_name(uint32_t message);
