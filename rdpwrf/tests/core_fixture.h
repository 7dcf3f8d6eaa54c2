// Helpers of the reader-core tests: a handler that records what the passes hand it, and
// small design files written with dgnwrite.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"

namespace coretest {

struct Seen {
  int code, type, level, ref, symb, current_type;
  double lo[3];  // low corner of the range box, transformed
};

inline std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}

// Halts the pass after this many records (0: never).
inline size_t& halt_after() {
  static size_t n = 0;
  return n;
}

inline void record(PWRF_ELEMENT* el, PWRF_FILE* f) {
  int32_t lo[3], hi[3];
  pwrf_el_range(el, lo, hi);
  pwrf_point p[1] = {{(real)(lo[0] - pwrfX0), (real)(lo[1] - pwrfY0), (real)(lo[2] - pwrfZ0)}};
  pwrf_xform_geometry(f, p, nullptr, 1, pwrf_el_level(el));
  seen().push_back({el->code, pwrf_el_type(el), pwrf_el_level(el), f->ref_number, el->w[17],
                    pwrf_current_type, {p[0][0], p[0][1], p[0][2]}});
  if (halt_after() && seen().size() == halt_after()) pwrf_halt();
}

// Opens a master and makes the recorder the handler of lines (3) and line strings (4).
inline PWRF_FILE* open_recording(const std::string& path) {
  PWRF_FILE* f = nullptr;
  pwrf_open(&f, path.c_str());
  pwrf_graphic_convert[3] = record;
  pwrf_graphic_convert[4] = record;
  seen().clear();
  halt_after() = 0;
  return f;
}

inline dgnwrite::Symb on(int level, int color = 0) {
  dgnwrite::Symb s;
  s.level = level;
  s.color = color;
  return s;
}

inline dgnwrite::Words line(int level, dgnwrite::Pt a, dgnwrite::Pt b, int color = 0) {
  return dgnwrite::line(on(level, color), a, b);
}

inline void save_raw(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  std::fclose(fp);
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { rdtest::reset(); seen().clear(); }
  void TearDown() override { rdtest::reset(); }
  rdtest::ScratchDir dir;
};

}  // namespace coretest
