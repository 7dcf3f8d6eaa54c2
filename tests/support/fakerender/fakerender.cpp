// A stand-in renderer for the spooler's tests. Started as "fakerender @FILE [-LLOG]", it
// takes what to do from the words of FILE (the last two words stay the model and image
// names, as for a real job):
//   --record PATH   append "pid N", each argument on a line, then "end" to PATH
//   --lines N       append N lines "fakerender line K" (CR LF) to the log of -L
//   --sleep MS      wait before reporting;  --block  wait until a signal ends it
//   --post W        post WM_USER+2 with wParam W to "Orvanta Job Spooler"
//   --as own|other|N  lParam: its own pid (default), its parent's, or N
//   --third         the post comes from a third process (this program run again)
//   --after MS      stay this long after posting (default 2000), as the renderers do
//   --exit N        exit status (default 0)
// "fakerender --post-now W LPARAM" posts once and exits (the third process).
// Started as another program (the menu program's tests start it as <root>/bin/scout), with
// FAKERENDER_RECORD=PATH in its environment it appends to PATH "pid N", each argument on a
// line, "cwd DIR", the values of ORVANTA and RETOUCHER ("ORVANTA=..."), then "end".
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/sync.h"
#include "platform/winmsg.h"

namespace {

constexpr const char* kSpoolerTitle = "Orvanta Job Spooler";
constexpr uint32_t kJobStatus = WM_USER + 2;
constexpr int kDefaultAfterMs = 2000;

bool post(uint64_t wparam, int64_t lparam) {
  PLAT_WINDOW_REF spooler;
  if (!plat_find_window_preferring(kSpoolerTitle, plat_parent_process_id(), &spooler)) {
    std::fprintf(stderr, "fakerender: no spooler window\n");
    return false;
  }
  return plat_post_message(spooler, kJobStatus, wparam, lparam);
}

std::vector<std::string> words_of(const std::string& path) {
  std::vector<std::string> words;
  std::ifstream in(path);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

void sleep_ms(long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The record of a start that the environment asks for.
void record_start(const char* path, int argc, char** argv) {
  std::ofstream out(path, std::ios::app);
  out << "pid " << getpid() << "\n";
  for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
  char cwd[4096];
  out << "cwd " << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
  for (const char* name : {"ORVANTA", "RETOUCHER"}) {
    const char* value = std::getenv(name);
    out << name << "=" << (value ? value : "(unset)") << "\n";
  }
  out << "end\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* path = std::getenv("FAKERENDER_RECORD")) record_start(path, argc, argv);
  if (argc == 4 && std::strcmp(argv[1], "--post-now") == 0)
    return post(std::strtoull(argv[2], nullptr, 10), std::strtoll(argv[3], nullptr, 10)) ? 0 : 1;
  std::string response, log;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '@') response = argv[i] + 1;
    else if (std::strncmp(argv[i], "-L", 2) == 0) log = argv[i] + 2;
  }
  const std::vector<std::string> words = response.empty() ? std::vector<std::string>()
                                                          : words_of(response);
  std::string record, as = "own";
  long lines = 0, sleep = 0, after = kDefaultAfterMs;
  int status = 0;
  bool posts = false, third = false, block = false;
  uint64_t wparam = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    const bool value = i + 1 < words.size();
    if (w == "--record" && value) record = words[++i];
    else if (w == "--lines" && value) lines = std::atol(words[++i].c_str());
    else if (w == "--sleep" && value) sleep = std::atol(words[++i].c_str());
    else if (w == "--block") block = true;
    else if (w == "--post" && value) posts = true, wparam = std::strtoull(words[++i].c_str(), nullptr, 10);
    else if (w == "--as" && value) as = words[++i];
    else if (w == "--third") third = true;
    else if (w == "--after" && value) after = std::atol(words[++i].c_str());
    else if (w == "--exit" && value) status = std::atoi(words[++i].c_str());
  }
  if (!record.empty()) {
    std::ofstream out(record, std::ios::app);
    out << "pid " << getpid() << "\n";
    for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
    out << "end\n";
  }
  if (!log.empty() && lines > 0) {
    if (FILE* f = std::fopen(log.c_str(), "ab")) {
      for (long k = 1; k <= lines; ++k) std::fprintf(f, "fakerender line %ld\r\n", k);
      std::fclose(f);
    }
  }
  if (block) {
    for (;;) pause();
  }
  sleep_ms(sleep);
  if (posts) {
    int64_t lparam = getpid();
    if (as == "other") lparam = getppid();
    else if (as != "own") lparam = std::strtoll(as.c_str(), nullptr, 10);
    if (third) {
      PROCESS_INFORMATION p;
      if (CreateProcess({argv[0], "--post-now", std::to_string(wparam), std::to_string(lparam)}, 0, &p)) {
        WaitForSingleObject(p.hProcess, INFINITE);
        CloseHandle(p.hThread);
        CloseHandle(p.hProcess);
      }
    } else {
      post(wparam, lparam);
    }
    sleep_ms(after);
  }
  return status;
}
