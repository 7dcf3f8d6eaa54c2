// The message sink of the test program: messages printed while no output hook is set go
// to standard error, where death tests look for them. The program runs its renderers
// headless (tests/support/headless.h).
#include <cstdio>

#include "qzprintf/qzprintf.h"
#include "tests/support/headless.h"

int qz_printf_ui(int /*level*/, const char* text) {
  std::fputs(text, stderr);
  return 0;
}
