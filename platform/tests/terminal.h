// Tests of programs that talk to their terminal: what the other side of a pseudo-terminal
// shows.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

// What the terminal's other side shows, read until `needle` appears, the terminal closes,
// or `wait_ms` pass.
inline std::string read_terminal_until(int terminal, const std::string& needle,
                                       int wait_ms = 10000) {
  std::string seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (seen.find(needle) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd wait{terminal, POLLIN, 0};
    if (poll(&wait, 1, 50) != 1) continue;
    char buffer[256];
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, size_t(n));
  }
  return seen;
}

// True when the terminal showed `text` within `wait_ms`.
inline bool terminal_shows(int terminal, const std::string& text, int wait_ms = 10000) {
  return read_terminal_until(terminal, text, wait_ms).find(text) != std::string::npos;
}
