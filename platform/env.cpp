// Environment variables of the process, read and set the way the suite's programs pass
// settings to each other and to their children.

#include "platform/env.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

const char* plat_getenv(const char* name) { return name ? std::getenv(name) : nullptr; }

long plat_getenv_int(const char* name, long fallback) {
  const char* value = plat_getenv(name);
  if (!value) return fallback;
  char* end = nullptr;
  long number = std::strtol(value, &end, 10);
  return end == value ? fallback : number;
}

int plat_putenv(const char* assignment) {
  if (!assignment) return -1;
  const char* equals = std::strchr(assignment, '=');
  if (!equals || equals == assignment) return -1;
  std::string name(assignment, equals);
  const char* value = equals + 1;
  int result = *value ? setenv(name.c_str(), value, 1) : unsetenv(name.c_str());
  return result == 0 ? 0 : -1;
}

char** plat_environment() { return environ; }
