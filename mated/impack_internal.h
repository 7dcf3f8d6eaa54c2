// What the image pack's source files share: failure reports under imp_verbose, the
// interrupt check, the message callback and the owned buffers of a record.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include "mated/impack.h"

namespace impack_detail {

// Stores codes above 1 in imp_last_error and returns the code.
int result(int code);
// Prints one failure message at level 2 when imp_verbose is set, then result(code).
int fail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints the message at level 2 whatever imp_verbose says (allocation failures the
// quantiser always reports).
void always_report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The check of the long operations: every `period` lines, the pending event kinds in the
// mask handed to the callback; true when it asks to stop.
struct Interrupt {
  uint32_t mask = 0;
  int period = 0;
  imp_interrupt_fn callback = nullptr;
  bool enabled() const { return mask != 0 && period > 0 && callback != nullptr; }
  bool due(int line) const { return enabled() && line % period == 0; }
  bool stop() const;  // asks now
};

struct Messages {
  int flags = 0;
  int period = 0;
  imp_message_fn callback = nullptr;
  bool has(int bits) const { return callback != nullptr && (flags & bits) == bits; }
  void send(int code, const char* format, ...) const __attribute__((format(printf, 3, 4)));
};

// A plane or table of the record's own (malloc'd, freed with free()).
template <typename T>
T* allocate(size_t count) {
  return static_cast<T*>(std::malloc(count * sizeof(T) + 1));
}

// Frees what the record owns (nothing under imp_keep_buffers) and clears the pointer.
template <typename T>
void release(T*& buffer) {
  if (!imp_keep_buffers) std::free(buffer);
  buffer = nullptr;
}

bool pack_is_8bit_type(int data_type);

}  // namespace impack_detail
