// Environment variables of the process.
#pragma once

#include <string>

// The value, or null when unset.
const char* plat_getenv(const char* name);
// The value read as a C integer (strtol base 10, leading spaces, sign); fallback when
// unset or when it does not start with a number.
long plat_getenv_int(const char* name, long fallback);
// "NAME=value" sets, "NAME=" removes (as _putenv). 0 on success, -1 on a malformed text.
int plat_putenv(const char* assignment);
// The process's environment as the run time keeps it: "NAME=value" texts, null-ended.
char** plat_environment();
