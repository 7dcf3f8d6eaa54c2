// frmc: compiles a form description into a form file (docs/forms.md, "Form descriptions").
// The build runs it to make the suite's forms; tests run it with --version 3 or 4 for
// files of the older layouts.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/frmc/frmc.h"

namespace {

constexpr int kFault = 1, kUsage = 2;

int usage() {
  std::fprintf(stderr, "usage: frmc [--version 3|4|5] [--scale F] DESCRIPTION OUT.frm\n");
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
  double scale = 1.0;
  int first = 1;
  while (argc - first > 2) {
    const std::string option = argv[first];
    const std::string value = argv[first + 1];
    if (option == "--version") {
      if (value != "3" && value != "4" && value != "5") {
        std::fprintf(stderr, "frmc: form files are of version 3, 4 or 5, not %s\n", value.c_str());
        return kUsage;
      }
      version = value[0] - '0';
    } else if (option == "--scale") {
      char* end = nullptr;
      scale = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(scale >= frmc::kMinScale && scale <= frmc::kMaxScale)) {
        std::fprintf(stderr, "frmc: the scale is a number from %g to %g, not %s\n", frmc::kMinScale,
                     frmc::kMaxScale, value.c_str());
        return kUsage;
      }
    } else {
      return usage();
    }
    first += 2;
  }
  if (argc - first != 2) return usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!frmc::compile_file(argv[first], version, &bytes, &error, scale)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kFault;
  }
  if (!write_form(argv[first + 1], bytes)) {
    std::fprintf(stderr, "frmc: cannot write %s\n", argv[first + 1]);
    return kFault;
  }
  return 0;
}
