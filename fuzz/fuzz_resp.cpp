// Fuzz target of response files: the bytes are a response file named on the renderer's
// command line, read through the option parser with every option it holds. Inputs that
// name paths outside the working directory (a separator or a drive letter) are passed
// over, and the files -i and -d b would create are moved into a scratch directory, so a
// run writes nothing elsewhere. Any outcome is fine except a crash, a hang or a runaway
// allocation.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commline/commline.h"
#include "fuzz/fuzz_scratch.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "scanshade/scanshade.h"
#include "util/qzvals.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

int ignore(const char*) { return 0; }

std::string scratch;

void make_scratch_dir() {
  scratch = fuzz_scratch_dir("fuzz_resp");
  setenv("ORVANTA", scratch.c_str(), 1);
  qz_printf_set_batchprint(ignore);
}

// The value words of -i and -d as files in the scratch directory; local mode is left out
// because it would last for the rest of the process.
std::string safe_value(const std::string& option, const std::string& value) {
  if (option == "-i") return scratch + "/messages.log";
  std::string letters;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == 'b') {
      letters += "b" + scratch + "/deps.txt";
      break;
    }
    if (value[i] != 'l') letters += value[i];
  }
  return letters.empty() ? "t" : letters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (make_scratch_dir(), true);
  (void)ready;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '/' || data[i] == '\\' || data[i] == ':') return 0;
  }
  const std::string resp_path = scratch + "/resp";
  FILE* f = std::fopen(resp_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The response file's words, rebuilt once to find the values of -i and -d.
  std::string prog = "scanshade";
  std::string resp = "@" + resp_path;
  char* first[] = {prog.data(), resp.data(), nullptr};
  int argc = 2;
  char** rebuilt = setopt(&argc, first, scanshade_option_string);
  if (!rebuilt) return 0;
  std::vector<std::string> words(rebuilt, rebuilt + argc);
  // Walk the option words as the option reader does: one letter per word, a value word
  // after each letter that takes one, the positional words after the first other word.
  for (size_t i = 1; i < words.size();) {
    const std::string& w = words[i];
    if (w.size() != 2 || w[0] != '-' || w == "--") break;
    const char* at = w[1] != ':' ? std::strchr(scanshade_option_string, w[1]) : nullptr;
    if (!at || at[1] != ':' || i + 1 >= words.size()) {
      ++i;
      continue;
    }
    if (w == "-i" || w == "-d") words[i + 1] = safe_value(w, words[i + 1]);
    i += 2;
  }
  // options rebuilds the vector again: with no empty word to drop and no '@' word to
  // expand, it gets the same words, so the values above stay where they are.
  for (std::string& w : words) {
    if (w.empty()) w = "0";
    if (w[0] == '@') w[0] = '_';
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  options(int(words.size()), argv.data());
  for (const char* name : {opt_infilename, opt_outfilename}) {
    if (!name) continue;
    append_extension(name);
    is_CSN(name);
    char out[FILESPEC_SIZE + 16];
    create_matching_CSN(name, name, out, sizeof out);
    frame_output_name(name, opt_basename, int(opt_startframe), int(opt_endframe), out,
                      sizeof out);
  }

  // Nothing a run creates stays behind.
  if (opt_logfile) plat_fdiscard(opt_logfile);
  opt_logfile = nullptr;
  if (opt_printf_logfile) qz_printf_close_logfile();
  reset_default_file_specs();
  return 0;
}
