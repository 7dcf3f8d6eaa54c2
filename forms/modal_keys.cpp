// The keyboard buffer and event kinds a modal loop holds while it runs.

#include "forms/modal_keys.h"

#include "forms/layer.h"

Modal_keyboard::Modal_keyboard(uint32_t events) : events_(events) {
  own_ = Inq_keyboard_buffer(&program_keys_, &program_room_) != 0 || !program_keys_ ||
         program_room_ < 1;
  keys_ = own_ ? own_keys_ : program_keys_;
  if (own_) Set_keyboard_buffer(own_keys_, int(sizeof own_keys_));
  Inq_enabled_events(&enabled_);
  Enable_events(events_);
}

Modal_keyboard::~Modal_keyboard() {
  Disable_events(events_ & ~enabled_);
  if (own_) Set_keyboard_buffer(program_keys_, program_room_);
}
