// A stand-in for a desktop program (xdg-open) put first on PATH for a test: a script that
// writes the number of its arguments and each argument on a line of its own to a file,
// which the test waits for.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/paths.h"

namespace wintest {

class StubProgram {
 public:
  explicit StubProgram(const std::string& name) {
    dir_ = plat_temp_name("stub_", "");
    mkdir(dir_.c_str(), 0700);
    script_ = dir_ + "/" + name;
    out_ = dir_ + "/arguments";
    // Written beside and renamed, so the test never reads half a file.
    std::ofstream(script_) << "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > '" << out_
                           << ".part' && mv '" << out_ << ".part' '" << out_ << "'\n";
    chmod(script_.c_str(), 0700);
    const char* path = plat_getenv("PATH");
    old_path_ = path ? path : "";
    plat_putenv(("PATH=" + dir_ + ":" + old_path_).c_str());
  }
  ~StubProgram() {
    plat_putenv(("PATH=" + old_path_).c_str());
    std::remove(out_.c_str());
    std::remove(script_.c_str());
    rmdir(dir_.c_str());
  }
  StubProgram(const StubProgram&) = delete;
  StubProgram& operator=(const StubProgram&) = delete;

  // What the program was started with ("<count>\n<arg>\n…"), waiting up to `ms` for it;
  // "" when it did not run.
  std::string arguments(int ms = 10000) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      std::ifstream in(out_);
      if (in) {
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
      }
      if (std::chrono::steady_clock::now() >= give_up) return std::string();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, script_, out_, old_path_;
};

}  // namespace wintest
