// video, the video output starter: starts the output program that suits the running
// system, playoutold on the Win32s and Windows 95 line and playoutnew otherwise, from
// video's own directory with video's own arguments passed on unchanged. It waits for
// nothing and reports nothing; 0 once the start was tried, -1 when its own path is unknown.
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/win/window.h"

namespace {

// GetVersion's high bit marks the Win32s and Windows 95 line.
constexpr DWORD kOldSystemBit = 0x80000000u;
constexpr int kNoOwnPath = -1;

}  // namespace

int main(int argc, char** argv) {
  const std::string own = plat_program_path();
  const size_t slash = own.find_last_of('/');
  if (own.empty() || slash == std::string::npos) return kNoOwnPath;
  const char* program = (GetVersion() & kOldSystemBit) ? "playoutold" : "playoutnew";
  std::vector<std::string> started = {own.substr(0, slash + 1) + program};
  for (int i = 1; i < argc; ++i) started.push_back(argv[i]);
  PROCESS_INFORMATION info;
  if (CreateProcess(started, 0, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  return 0;
}
