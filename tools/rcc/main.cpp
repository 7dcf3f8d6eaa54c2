// rcc: compiles a module's resource script into the C++ source of its resource table, or
// writes one compiled resource to a file. docs/rcc.md describes the script and the uses.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/rcc/rcc.h"

namespace {

constexpr int kFault = 1, kUsage = 2;

int usage() {
  std::fprintf(stderr,
               "usage: rcc --program|--shared|--named NAME FILE.rc OUT.cpp [--depfile OUT.d]\n"
               "       rcc --extract KIND NAME FILE.rc OUT\n");
  return kUsage;
}

bool write_file(const std::string& path, const void* data, size_t size) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    // A pipe or device (standard output, say) takes the bytes as they come: renaming over
    // it would replace its entry in the folder instead of writing to it.
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    return static_cast<bool>(out);
  }
  // Written beside and renamed over, so a failed run leaves no half-written output (and
  // no temporary file either).
  const std::string temporary = path + ".part";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out.fail() && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  std::remove(temporary.c_str());
  return false;
}

std::string escaped_for_depfile(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  rcc::Script script;
  std::string error;
  if (mode == "--extract") {
    if (argc != 6) return usage();
    if (!rcc::compile_file(argv[4], &script, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return kFault;
    }
    std::vector<uint8_t> bytes;
    if (!rcc::extract(script, argv[2], argv[3], &bytes, &error)) {
      std::fprintf(stderr, "%s: %s\n", argv[4], error.c_str());
      return kFault;
    }
    if (!write_file(argv[5], bytes.data(), bytes.size())) {
      std::fprintf(stderr, "rcc: cannot write %s\n", argv[5]);
      return kFault;
    }
    return 0;
  }
  rcc::TableKind kind;
  std::string module_name;
  int at = 2;
  if (mode == "--program") {
    kind = rcc::TableKind::kProgram;
  } else if (mode == "--shared") {
    kind = rcc::TableKind::kShared;
  } else if (mode == "--named" && argc > 2 && argv[2][0]) {
    kind = rcc::TableKind::kNamed;
    module_name = argv[2];
    at = 3;
  } else {
    return usage();
  }
  if (argc != at + 2 && !(argc == at + 4 && std::strcmp(argv[at + 2], "--depfile") == 0))
    return usage();
  const std::string source = argv[at], output = argv[at + 1];
  if (!rcc::compile_file(source, &script, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kFault;
  }
  const std::string text = rcc::emit_table(script, kind, module_name, source);
  if (!write_file(output, text.data(), text.size())) {
    std::fprintf(stderr, "rcc: cannot write %s\n", output.c_str());
    return kFault;
  }
  if (argc == at + 4) {
    std::string deps = escaped_for_depfile(output) + ":";
    for (const std::string& input : script.inputs) deps += " " + escaped_for_depfile(input);
    deps += "\n";
    if (!write_file(argv[at + 3], deps.data(), deps.size())) {
      std::fprintf(stderr, "rcc: cannot write %s\n", argv[at + 3]);
      return kFault;
    }
  }
  return 0;
}
