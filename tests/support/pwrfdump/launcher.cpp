// pwrfdump [--real float|double] [OPTION...] FILE: runs pwrfdump_d (the default) or
// pwrfdump_f, found beside this program, with the rest of the arguments. A test tool; not
// installed.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

int main(int argc, char** argv) {
  const char* variant = "pwrfdump_d";
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--real") == 0) {
    if (std::strcmp(argv[2], "float") == 0) {
      variant = "pwrfdump_f";
    } else if (std::strcmp(argv[2], "double") != 0) {
      std::fprintf(stderr, "pwrfdump: --real takes float or double\n");
      return 2;
    }
    first = 3;
  }
  if (argc - first < 1) {
    std::fprintf(stderr, "usage: pwrfdump [--real float|double] [OPTION...] FILE\n");
    return 2;
  }
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::perror("pwrfdump: /proc/self/exe");
    return 2;
  }
  self[n] = 0;
  std::string dir(self);
  dir.erase(dir.rfind('/') + 1);
  std::string program = dir + variant;
  std::vector<char*> args{program.data()};
  for (int i = first; i < argc; i++) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(program.c_str(), args.data());
  std::fprintf(stderr, "pwrfdump: cannot run %s\n", program.c_str());
  return 2;
}
