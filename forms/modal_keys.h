// The hold a modal loop takes on the keyboard and on the event kinds it waits for: the
// program's keyboard buffer takes the keys the loop reads (one of the loop's own stands
// in while the program has none), and the kinds are enabled while the loop runs. Both are
// given back as they were when the hold ends. Library forms.
#pragma once

#include <cstdint>

class Modal_keyboard {
 public:
  static constexpr int kOwnRoom = 100;  // bytes of the stand-in buffer

  explicit Modal_keyboard(uint32_t events);
  ~Modal_keyboard();
  Modal_keyboard(const Modal_keyboard&) = delete;
  Modal_keyboard& operator=(const Modal_keyboard&) = delete;

  // The buffer the keys of the latest keyboard event are read into.
  const char* keys() const { return keys_; }

 private:
  char* program_keys_ = nullptr;
  int program_room_ = 0;
  bool own_ = false;
  char own_keys_[kOwnRoom] = {};
  char* keys_ = nullptr;
  uint32_t events_ = 0, enabled_ = 0;
};
