// The message sink of the pen-coded image tests: messages are kept for the tests to read.
#include <string>

#include "qzprintf/qzprintf.h"

std::string glim_test_said;

int qz_printf_ui(int, const char* text) {
  glim_test_said += text;
  return 0;
}
