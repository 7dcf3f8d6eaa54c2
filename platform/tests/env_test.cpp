// Environment variables read as numbers and set the _putenv way.

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/tests/scratch.h"

namespace {

// Both tests work on this one variable, set or cleared through ScopedEnv, and check how its text
// is parsed or what plat_putenv leaves for plat_getenv.
constexpr const char* kName = "ORVANTA_PLATFORM_TEST_VALUE";

TEST(EnvInt, ReadsALeadingCInteger) {
  struct Case {
    const char* value;  // null for unset
    long expected;
  };
  // Parsing is decimal and stops at the first character that does not fit, so "0x10" gives 0, not
  // 16. The default 99 appears only when no digit was read.
  const Case cases[] = {
      {"12", 12},   {"  -7", -7}, {"+5", 5},   {"3 frames", 3}, {"0x10", 0},
      {"x", 99},    {"", 99},     {"-", 99},   {nullptr, 99},
  };
  for (const Case& c : cases) {
    ScopedEnv env(kName, c.value);
    EXPECT_EQ(plat_getenv_int(kName, 99), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(Putenv, SetsRemovesAndRejects) {
  ScopedEnv restore(kName, nullptr);
  const std::string set = std::string(kName) + "=c:\\orvant";
  EXPECT_EQ(plat_putenv(set.c_str()), 0);
  ASSERT_NE(plat_getenv(kName), nullptr);
  EXPECT_STREQ(plat_getenv(kName), "c:\\orvant");

  // Nothing after the equals sign removes the variable instead of storing an empty string.
  const std::string remove = std::string(kName) + "=";
  EXPECT_EQ(plat_putenv(remove.c_str()), 0);
  EXPECT_EQ(plat_getenv(kName), nullptr);

  EXPECT_EQ(plat_putenv(kName), -1);
  EXPECT_EQ(plat_putenv("=value"), -1);
  EXPECT_EQ(plat_putenv(nullptr), -1);
}

}  // namespace
