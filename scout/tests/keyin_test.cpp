// Keyins: the table's exact, case-sensitive lookup and the warning for a keyin it lacks;
// values in parentheses (degrees made radians for "D" keyins, working units read as
// positional units, the text after "(" passed on); name=value keyins that set a view
// command's parameter, and those whose value cannot be read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "rdpwrf/rdpwrf_int.h"
#include "scout/commands.h"
#include "scout/tests/scout_fixture.h"
#include "scout/tests/test_messages.h"

namespace {

TEST(Keyins, Table) {
  int n = 0;
  for (const keyin_entry* k = keyin_table(); k->handler; ++k) ++n;
  EXPECT_EQ(n, KEYIN_TABLE_SIZE);
  EXPECT_STREQ(keyin_table()[0].keyin, "pl sun");
  EXPECT_STREQ(keyin_table()[61].keyin, "exit");
  EXPECT_STREQ(keyin_table()[99].keyin, "gamma");
  EXPECT_NE(find_keyin("zoom in"), nullptr);
  EXPECT_EQ(find_keyin("Zoom in"), nullptr);
  EXPECT_NE(find_keyin("GL on"), nullptr);
  EXPECT_NE(find_keyin("gl on"), nullptr);
}

TEST(Keyins, UnknownKeyinWarns) {
  TestDesign d(0, 0, 0, 100, 50, 10);
  struct Case {
    const char* keyin;
    const char* message;
  } cases[] = {
      {"Zoom in", "Unknown keyin command \"Zoom in\" - ignored.\n"},
      {"ugly off", ""},
      {"", ""},
      {"S view(12", ""},  // a value without its ")" still names "S view"
  };
  for (const Case& c : cases) {
    test_messages().clear();
    std::string keyin = c.keyin;
    std::vector<char> buffer(keyin.begin(), keyin.end());
    buffer.push_back('\0');
    dispatch_keyin(buffer.data(), nullptr);
    EXPECT_EQ(test_messages(), c.message) << c.keyin;
  }
  // A keyin longer than a command buffer is reported whole.
  std::string long_keyin(120, 'q');
  test_messages().clear();
  dispatch_keyin(long_keyin.data(), nullptr);
  EXPECT_EQ(test_messages(), "Unknown keyin command \"" + long_keyin + "\" - ignored.\n");
}

TEST(Keyins, ValuesInParentheses) {
  TestDesign d(0, 0, 0, 100, 50, 10);
  struct Case {
    const char* keyin;
    const char* name;
    float value;
    const char* argument;
  } cases[] = {
      {"D rotcam x(30)", "D rotcam x", 0.5235988f, "30"},
      {"S movcam x(2:6)", "S movcam x", 26000.0f, "2:6"},  // 2 master and 6 sub units
      {"frame goto(12)", "frame goto", 12.0f, "12"},
      {"snapshot file(out.rgb)", "snapshot file", 0.0f, "out.rgb"},
      {"D viewcone v(-12.5)", "D viewcone v", -0.2181662f, "-12.5"},
      // Not a number a float holds: 0, as for text that is no number.
      {"S movcam x(nan)", "S movcam x", 0.0f, "nan"},
      {"D rotcam y(-inf)", "D rotcam y", 0.0f, "-inf"},
      {"viewcone(1e300)", "viewcone", 0.0f, "1e300"},
      {"S movcam y(1e39)", "S movcam y", 0.0f, "1e39"},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.keyin, c.keyin + std::strlen(c.keyin) + 1);
    menu_entry temp{};
    parsed_keyin p = parse_keyin(buffer.data(), nullptr, &temp);
    EXPECT_EQ(p.name, c.name) << c.keyin;
    ASSERT_EQ(p.entry, &temp) << c.keyin;
    float value = -1;
    EXPECT_EQ(get_menu_value(p.entry, &value), 1) << c.keyin;
    EXPECT_NEAR(value, c.value, 1e-5f) << c.keyin;
    EXPECT_STREQ(p.entry->argument, c.argument) << c.keyin;
    // The ")" is cut off while the handler runs and put back afterwards.
    if (p.close) *p.close = ')';
    EXPECT_STREQ(buffer.data(), c.keyin);
  }
  menu_entry temp{};
  char plain[] = "zoom in";
  parsed_keyin p = parse_keyin(plain, nullptr, &temp);
  EXPECT_EQ(p.entry, nullptr);
  float value = -1;
  EXPECT_EQ(get_menu_value(nullptr, &value), 0);
  EXPECT_EQ(value, 0.0f);
}

// Whole numbers from menu values of any size (frame steps, fog distances shown in
// working units).
TEST(Keyins, MenuValuesToWholeNumbers) {
  const struct {
    double value;
    int32_t whole;
  } cases[] = {{-2.7, -2}, {1e30, INT32_MAX}, {-1e30, -INT32_MAX}, {-2147483648.0, -INT32_MAX},
               {std::nan(""), 0}, {-INFINITY, -INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(trunc_to_int32(c.value), c.whole) << c.value;
}

TEST(Keyins, ParameterKeyins) {
  TestDesign d(0, 0, 0, 100, 50, 10);
  PWRF_QZXCMD* lens = static_cast<PWRF_QZXCMD*>(calloc(1, sizeof(PWRF_QZXCMD)));
  std::strcpy(lens->name, "lens");
  lens->kind = 's';
  lens->level = 5;
  lens->value = lens->initial = 35;
  lens->min = 10;
  lens->max = 200;
  lens->y_axis[1] = lens->x_axis[0] = 1;
  d.f->qzxcmds = lens;
  struct Case {
    const char* keyin;
    double value;
  } cases[] = {
      {"lens=50", 50},
      {"lens= nothing", 50},  // no number: nothing happens
      {"lens=", 50},
      {"  lens = 80", 80},
      {"lens=500", 200},      // the command's own limits
      {"other=20", 200},
      {"lens=nan", 200},      // not a number: nothing happens
      {"lens=-inf", 200},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.keyin, c.keyin + std::strlen(c.keyin) + 1);
    parameter_keyin(std::strchr(buffer.data(), '='), buffer.data());
    EXPECT_EQ(lens->value, c.value) << c.keyin;
  }
  pwrf_qzxcmd_lvlxform_free(d.f);
  pwrf_clear_all_qzxcmds(d.f);
}

}  // namespace
