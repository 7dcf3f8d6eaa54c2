// drain_events: the pending events of the kinds asked for, offered to the forms library
// one kind bit at a time, lowest first.
#include "mated/events.h"

#include "forms/fi.h"
#include "forms/layer.h"

void drain_events(uint32_t mask) {
  for (;;) {
    uint32_t pending = 0;
    Inq_events(&pending);
    pending &= mask;
    if (!pending) return;
    const uint32_t kind = pending & (~pending + 1);
    if (!FI_process_event(kind)) FI_clear_event(kind);
  }
}
