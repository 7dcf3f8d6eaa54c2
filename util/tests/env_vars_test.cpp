// The search-path environment: the ini file's root and paths, ahead of what the
// environment held before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/tests/scratch.h"
#include "util/env_vars.h"

namespace {

TEST(SuiteEnv, IniPathsComeBeforeTheEnvironment) {
  ScratchDir dir;
  write_bytes(dir / "orvant.ini",
              "[Root]\r\nORVANTA=R\r\nQZ_PALETTE_PATH=/pal;/pal2\r\n");
  ScopedEnv windir("ORVANTA_WINDIR", dir.path().c_str());
  ScopedEnv root("ORVANTA", "old-root");
  ScopedEnv pal("QZ_PALETTE_PATH", nullptr);
  ScopedEnv bump("QZ_BUMP_PATH", "P");
  ScopedEnv pattern("QZ_PATTERN_PATH", nullptr);
  ScopedEnv ref("QZ_REF_PATH", "Q1;Q2");
  set_env_vars();
  EXPECT_STREQ(getenv("ORVANTA"), "R");
  EXPECT_STREQ(getenv("QZ_PALETTE_PATH"), "/pal;/pal2");
  EXPECT_STREQ(getenv("QZ_BUMP_PATH"), "R/bumps;P");
  EXPECT_STREQ(getenv("QZ_PATTERN_PATH"), "R/images");
  EXPECT_STREQ(getenv("QZ_REF_PATH"), "R/samples;Q1;Q2");

  // Without an ini file the defaults lie under the suite root.
  ScratchDir empty;
  ScopedEnv windir2("ORVANTA_WINDIR", empty.path().c_str());
  ScopedEnv pattern2("QZ_PATTERN_PATH", nullptr);
  set_env_vars();
  EXPECT_STREQ(getenv("ORVANTA"), "R");
  EXPECT_STREQ(getenv("QZ_PATTERN_PATH"), "R/images");
}

}  // namespace
