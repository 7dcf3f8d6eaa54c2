// Handing the forms library the events of some kinds that are waiting, so that forms are
// repainted (or pressed) before a long piece of work goes on.
#pragma once

#include <cstdint>

// Passes every pending event of the kinds in `mask` (the window layer's kind bits) to the
// forms library, one at a time, and discards each one no form takes; returns when none of
// those kinds is pending any more.
void drain_events(uint32_t mask);
