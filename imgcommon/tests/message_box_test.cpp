// The forms programs' messages through qz_printf: which levels show a box and with what
// caption and text (headless, the window system writes the box to standard error), the
// box's answer, the log file and the hook.
#include <gtest/gtest.h>

#include <string>

#include "platform/tests/scratch.h"
#include "platform/win/dialog.h"
#include "qzprintf/qzprintf.h"

namespace {

std::string g_hooked;
int hook(const char* text) {
  g_hooked += text;
  return 7;
}

TEST(FormsMessages, LevelsCaptionsAndText) {
  plat_message_box_clear_answers();
  const struct {
    int level;
    const char* text;
    int result;
    const char* shown;  // on standard error
  } cases[] = {
      {1, "unable to load font file %s\n", IDOK, "Error: unable to load font file f.14\n"},
      {2, "FIf_new sts = %d\n", IDOK, "Warning: FIf_new sts = 15\n"},
      {3, "done", IDOK, "Info: done\n"},
      {1, "two lines\n\n", IDOK, "Error: two lines\n\n"},
      {1, "", IDOK, "Error: \n"},
      {0, "%d\n", 0, ""},
      {-3, "trace\n", 0, ""},
      {4, "beyond\n", 0, ""},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    int result = -1;
    if (std::string(c.text).find("%s") != std::string::npos) result = qz_printf(c.level, c.text, "f.14");
    else if (std::string(c.text).find("%d") != std::string::npos) result = qz_printf(c.level, c.text, 15);
    else result = qz_printf(c.level, "%s", c.text);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown) << c.level << " " << c.text;
    EXPECT_EQ(result, c.result) << c.level << " " << c.text;
  }
  // The box's answer is the result.
  plat_message_box_push_answer(IDCANCEL);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_printf(2, "answered\n"), IDCANCEL);
  testing::internal::GetCapturedStderr();
}

TEST(FormsMessages, LogFileAndHook) {
  ScratchDir dir;
  const std::string log = dir / "messages.log";
  ASSERT_EQ(qz_printf_open_logfile(log.c_str()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_printf(0, "%d\n", 5), 0);
  EXPECT_EQ(qz_printf(1, "shown\n"), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: shown\n");
  qz_printf_close_logfile();
  EXPECT_EQ(read_bytes(log), "5\nshown\n");

  qz_printf_set_batchprint(hook);
  testing::internal::CaptureStderr();
  for (int level : {0, 1, 2, 3, 4}) EXPECT_EQ(qz_printf(level, "L%d\n", level), 7);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  qz_printf_set_batchprint(nullptr);
  EXPECT_EQ(g_hooked, "L0\nL1\nL2\nL3\nL4\n");
}

}  // namespace
