// The renderer's two small printers of messages straight to standard error.
#include <cstdarg>
#include <cstdio>

#include "scanshade/scanshade.h"

namespace {

int print_to_stderr(const char* format, va_list args) {
  char text[256];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  // A formatting failure prints nothing and counts as 0 characters.
  if (n < 0) return 0;
  std::fputs(text, stderr);
  // vsnprintf gives the uncut length, so a 300-character message, printed as its first 255,
  // returns 255.
  return n < int(sizeof text) ? n : int(sizeof text) - 1;
}

}  // namespace

int rptmsg(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = print_to_stderr(format, args);
  va_end(args);
  return n;
}

int eprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The count waits in n because va_end must run before the return.
  const int n = print_to_stderr(format, args);
  va_end(args);
  return n;
}
