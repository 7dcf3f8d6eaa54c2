// frmc: compiles a form description into a form file (docs/forms.md, "Form descriptions").
// The build runs it to make the suite's forms; tests run it with --version 3 or 4 for
// files of the older layouts.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/frmc/frmc.h"

namespace {

constexpr int kFault = 1, kUsage = 2;

int usage() {
  std::fprintf(stderr, "usage: frmc [--version 3|4|5] DESCRIPTION OUT.frm\n");
  return kUsage;
}

// Written beside and renamed over, so that a failed run leaves no half-written form file.
bool write_form(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int version = frmc::kDefaultVersion;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    if (argc < 3) return usage();
    const std::string number = argv[2];
    if (number != "3" && number != "4" && number != "5") {
      std::fprintf(stderr, "frmc: form files are of version 3, 4 or 5, not %s\n", argv[2]);
      return kUsage;
    }
    version = number[0] - '0';
    first = 3;
  }
  if (argc - first != 2) return usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!frmc::compile_file(argv[first], version, &bytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kFault;
  }
  if (!write_form(argv[first + 1], bytes)) {
    std::fprintf(stderr, "frmc: cannot write %s\n", argv[first + 1]);
    return kFault;
  }
  return 0;
}
