// A scratch directory of the fuzz targets that work on files: made once per process under
// TMPDIR, else in memory under /dev/shm (files written for real sync to the disk, which on a
// busy disk takes longer than the fuzzer's time limit), else /tmp; removed when the process
// ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& fuzz_scratch_dir(const char* prefix) {
  static std::string dir;
  if (dir.empty()) {
    const char* tmp = getenv("TMPDIR");
    for (const char* base : {tmp && *tmp ? tmp : "/dev/shm", "/tmp"}) {
      std::string pattern = std::string(base) + "/" + prefix + "_XXXXXX";
      if (mkdtemp(pattern.data())) {
        dir = pattern;
        break;
      }
    }
    if (dir.empty()) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
  }
  return dir;
}
