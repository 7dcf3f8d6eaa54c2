// For the forms test tools that take "--script FILE": the program starts again with the
// input script named in the environment, which the window system reads as the program
// loads, and without the option and its value. Test tools only.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/win/input_script.h"

namespace orvanta_test {

[[noreturn]] inline void run_under_script(int argc, char** argv, const std::string& script,
                                          const char* tool) {
  plat_putenv((std::string(PLAT_INPUT_SCRIPT_VARIABLE) + "=" + script).c_str());
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--script") {
      ++i;
      continue;
    }
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);
  const std::string self = plat_program_path();
  execv(self.c_str(), args.data());
  std::fprintf(stderr, "%s: cannot start %s again\n", tool, self.c_str());
  std::exit(2);
}

}  // namespace orvanta_test
