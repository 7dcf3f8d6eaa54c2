// The menu program's start-up settings: the root, the forms directory, the placing factors
// and the directories it writes into.
#include "qzx/start.h"

#include <algorithm>
#include <atomic>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/sync.h"

namespace {

// Screens narrower or lower than these take the smaller forms.
constexpr int kSmallWidth = 760, kSmallHeight = 560;
constexpr int kMediumWidth = 980, kMediumHeight = 720;

// The placing factors: per pixel of the screen's width and height (the largest screens'
// design size is 973 x 730), and the height's extra.
constexpr float kScalePerWidth = 0.0010277493f;
constexpr float kScalePerHeight = 0.001369863f;
constexpr float kHeightScaleExtra = 0.05f;
constexpr float kLargestScale = 1.0f;

constexpr char kRootVariable[] = "ORVANTA";
constexpr char kJobsDir[] = "jobs";

std::string clean_root(std::string root) {
  std::replace(root.begin(), root.end(), '\\', '/');
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool root_exists(const std::string& root) { return plat_is_directory(plat_existing_path(root)); }

// Creates (or empties) the response file; whether that could be done.
bool can_create(const std::string& path) {
  FILE* f = plat_fopen(path.c_str(), "w");
  return f && std::fclose(f) == 0;
}

}  // namespace

SuiteRoot find_suite_root() {
  SuiteRoot found;
  if (const char* value = plat_getenv(kRootVariable)) {
    found.root = clean_root(value);
    if (!root_exists(found.root)) found.error = QZX_ROOT_INVALID;
    return found;
  }
  found.root = clean_root(plat_suite_root());
  plat_putenv((std::string(kRootVariable) + "=" + found.root).c_str());
  if (!root_exists(found.root)) found.error = QZX_ROOT_MISSING;
  return found;
}

void put_retoucher(const std::string& root) {
  plat_putenv(("RETOUCHER=" + root + "/Retoucher").c_str());
}

std::string forms_dir_for_screen(const std::string& root, int width, int height) {
  const char* dir = width < kSmallWidth || height < kSmallHeight     ? "forms_a"
                    : width < kMediumWidth || height < kMediumHeight ? "forms_b"
                                                                     : "forms_c";
  return root + "/orvant/" + dir;
}

ScreenScale screen_scale(int width, int height) {
  ScreenScale s;
  s.sx = std::min(float(width) * kScalePerWidth, kLargestScale);
  s.sy = std::min(float(height) * kScalePerHeight + kHeightScaleExtra, kLargestScale);
  return s;
}

RequestPlace choose_request_place() {
  RequestPlace place;
  const std::string settings = plat_settings_dir(true);
  place.dir = settings;
  place.response = settings + "/" + QZX_RESPONSE_FILE;
  if (can_create(place.response)) return place;
  const std::string first = place.response;
  // The temporary directory is shared: only a directory of the user's own is written.
  const std::string temp = plat_user_temp_dir(QZX_TEMP_DIR_NAME);
  if (!temp.empty()) {
    place.dir = temp;
    place.response = temp + "/" + QZX_RESPONSE_FILE;
    if (can_create(place.response)) return place;
  }
  place.warning = "Could not open " + first + ", or TEMP environment variable directory.";
  return place;
}

std::string new_job_dir(const std::string& dir) {
  static std::atomic<unsigned long> counter{0};
  const std::string jobs = dir + "/" + kJobsDir;
  if (!plat_private_dir(jobs)) return {};
  const std::string stem = jobs + "/" + std::to_string(plat_process_id()) + "-";
  for (;;) {
    const std::string job = stem + std::to_string(++counter);
    // A directory left by an earlier process of the same number is not shared.
    if (plat_path_exists(job)) continue;
    if (!plat_private_dir(job)) return {};
    return job + "/";
  }
}
