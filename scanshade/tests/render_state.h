// Process-wide render state for tests that drive the band renderer in-process: a fresh
// scratch directory as the suite root (no setup file, so output is rgb), default
// options, view values and file types, no image record, and messages captured by
// said().
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "commline/commline.h"
#include "qzprintf/qzprintf.h"
#include "scanshade/zbuffer.h"
#include "tests/support/said.h"
#include "util/qzvals.h"

// Returns the scratch directory made for the test (prefix names it).
inline std::string fresh_render_state(const char* prefix) {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/" + prefix + "_XXXXXX";
  EXPECT_NE(mkdtemp(tmpl.data()), nullptr);
  setenv("ORVANTA", tmpl.c_str(), 1);
  reset_default_file_specs();
  opt_reset();
  qz_values_reset();
  zbuf_reset();
  said().clear();
  qz_printf_set_batchprint(said_capture);
  return tmpl;
}
