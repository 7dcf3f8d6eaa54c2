// The search-path environment of a render: the suite root and the four material search
// paths from section Root of orvant.ini, ahead of what the environment already held.
#include <string>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "util/env_vars.h"

namespace {

constexpr const char* kIniFile = "orvant.ini";
constexpr const char* kSection = "Root";
constexpr int kRootSize = 247;
constexpr size_t kPathSize = 512;
constexpr size_t kAssignmentSize = 4096;

struct SearchPath {
  const char* variable;
  const char* directory;
};

constexpr SearchPath kSearchPaths[] = {{"QZ_PALETTE_PATH", "palettes"},
                                       {"QZ_BUMP_PATH", "bumps"},
                                       {"QZ_PATTERN_PATH", "images"},
                                       {"QZ_REF_PATH", "samples"}};

}  // namespace

void set_env_vars() {
  char root[kRootSize];
  GetPrivateProfileString(kSection, "ORVANTA", "*", root, sizeof root, kIniFile);
  std::string root_dir;
  if (std::string(root) != "*") {
    plat_putenv(("ORVANTA=" + std::string(root)).c_str());
    root_dir = root;
  } else {
    // Without a root in the ini file the defaults lie under the suite root.
    root_dir = plat_suite_root();
  }
  for (const SearchPath& path : kSearchPaths) {
    std::string fallback;
    if (root_dir.size() + std::string(path.directory).size() + 2 < kPathSize) {
      fallback = root_dir + "/" + path.directory;
    }
    char value[kPathSize];
    GetPrivateProfileString(kSection, path.variable, fallback.c_str(), value, sizeof value,
                            kIniFile);
    std::string assignment = std::string(path.variable) + "=" + value;
    if (const char* old = plat_getenv(path.variable)) assignment += std::string(";") + old;
    if (assignment.size() > kAssignmentSize - 1) assignment.resize(kAssignmentSize - 1);
    plat_putenv(assignment.c_str());
  }
}
