// The keyboard buffer and event kinds a modal loop holds while it runs.

#include "forms/modal_keys.h"

#include "forms/layer.h"
#include "forms/layer_internal.h"

Modal_keyboard::Modal_keyboard(uint32_t events) : events_(events) {
  own_ = Inq_keyboard_buffer(&program_keys_, &program_room_) != 0 || !program_keys_ ||
         program_room_ < 1;
  keys_ = own_ ? own_keys_ : program_keys_;
  if (own_) Set_keyboard_buffer(own_keys_, int(sizeof own_keys_));
  Inq_enabled_events(&enabled_);
  Enable_events(events_);
}

Modal_keyboard::~Modal_keyboard() {
  // Disabling pumps the messages, and a quit among them ends the program by an exception,
  // which must not leave a destructor: the hold is given back and the quit posted again
  // for the program's next look.
  const uint32_t taken = events_ & ~enabled_;
  bool quit = false;
  int status = 0;
  try {
    Disable_events(taken);
  } catch (const layer::Exit& exit) {
    quit = true;
    status = exit.status;
    try {
      Disable_events(taken);  // the quit is taken: the rest of the messages pumped
    } catch (const layer::Exit&) {
    }
  }
  if (own_) Set_keyboard_buffer(program_keys_, program_room_);
  if (quit) PostQuitMessage(status);
}
