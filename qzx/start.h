// What the menu program settles before its forms come up: the suite root (and the
// variables it puts into the environment), the forms directory for the size of the
// screen, the factors that place sub-forms, and the private directory it writes requests
// and job directories into.
#pragma once

#include <string>

// The suite root as the start-up takes it: $ORVANTA when set, else the installation prefix
// (ENGINEERING.md section 3), which is then put into the environment as ORVANTA. "\"
// becomes "/" and trailing separators go; letter case, blanks and a drive letter are kept.
// `error` is the message of a root that does not exist (null when it does).
constexpr char QZX_ROOT_INVALID[] = "Environment variable specified for ORVANTA is invalid!\n";
constexpr char QZX_ROOT_MISSING[] =
    "Could not find orvanta path! Please define an environment variable.\n";
struct SuiteRoot {
  std::string root;
  const char* error = nullptr;
};
SuiteRoot find_suite_root();

// RETOUCHER=<root>/Retoucher, for the image editor.
void put_retoucher(const std::string& root);

// The form files' directory for a screen: <root>/orvant/forms_a below 760 x 560,
// forms_b below 980 x 720, else forms_c.
std::string forms_dir_for_screen(const std::string& root, int width, int height);

// The factors sub-form places (given for the largest screens) are multiplied by:
// width / 973 and height / 730 + 0.05, neither above 1.
struct ScreenScale {
  float sx = 1, sy = 1;
};
ScreenScale screen_scale(int width, int height);

// Where the program writes its requests: the settings directory, else (when "qzx.cmd"
// cannot be created there) the user's private directory under the temporary directory.
// `response` is "qzx.cmd" in the first of them where it could be created, else in the
// last tried, with `warning` saying so.
constexpr char QZX_RESPONSE_FILE[] = "qzx.cmd";
// The name of the user's private directory under the temporary directory
// (plat_user_temp_dir), which the program writes when the settings directory takes nothing.
constexpr char QZX_TEMP_DIR_NAME[] = "orvanta";
struct RequestPlace {
  std::string dir;       // no trailing '/'
  std::string response;
  std::string warning;   // empty when the file could be created
};
RequestPlace choose_request_place();

// A fresh job directory below `dir`: <dir>/jobs/<pid>-<n>/ (the trailing '/' included),
// n counting up within the process past directories an earlier process left; private to
// the user. "" when it cannot be made.
std::string new_job_dir(const std::string& dir);
