// Notices of the signals that end a program: for each of SIGINT, SIGILL, SIGFPE, SIGSEGV
// and SIGBUS a text the handler writes to standard error before it ends the process with
// status 1. The handler does nothing else (it may run in the middle of any call), so it
// uses write and _exit only.
#pragma once

#include <string_view>

// Longest notice kept; a longer one is cut there.
constexpr size_t PLAT_FATAL_TEXT_MAX = 511;

// Installs the handler of `signal_number` (one of the five above; others are ignored)
// with its notice; a line feed is written after it.
void plat_on_fatal_signal(int signal_number, std::string_view text);
