// The forms programs' sink of qz_printf: a message of level 1, 2 or 3 is shown in a
// task-modal message box captioned "Error", "Warning" or "Info" (without a display the
// window system writes it to standard error); other levels show nothing.
#include <string>

#include "platform/win/dialog.h"
#include "qzprintf/qzprintf.h"

namespace {

constexpr int kErrorLevel = 1, kWarningLevel = 2, kInfoLevel = 3;

}  // namespace

int qz_printf_ui(int level, const char* text) {
  if (level < kErrorLevel || level > kInfoLevel) return 0;
  // One line feed at the end belongs to the message's printing, not to the box.
  std::string shown = text ? text : "";
  if (!shown.empty() && shown.back() == '\n') shown.pop_back();
  const char* caption = level == kErrorLevel ? "Error" : level == kWarningLevel ? "Warning" : "Info";
  const UINT icon = level == kErrorLevel     ? MB_ICONERROR
                    : level == kWarningLevel ? MB_ICONWARNING
                                             : MB_ICONINFORMATION;
  return MessageBox(nullptr, shown.c_str(), caption, MB_OK | MB_TASKMODAL | icon);
}
