// The argument vector of the renderers: response-file words, the rebuilt vector with its
// option words ahead of the positional ones, and the option-letter reader over it.
// Response files are opened through the file-open library, so a render run from local
// copies finds them there too.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commline/commline.h"
#include "qzfile/qzfile.h"
#include "qzprintf/qzprintf.h"

char* qz_optarg = nullptr;
int qz_optind = 1;

namespace {

// Letter position inside argv[qz_optind]; 0 when the next call starts a new word.
int letter_pos = 0;

// The vector setopt handed out last, kept until the next call.
struct Vector {
  std::vector<std::string> words;
  std::vector<char*> argv;
};
std::unique_ptr<Vector> current_vector;
std::vector<std::string> current_response_files;

// Identity of a response file being expanded, to refuse one that names itself.
struct FileId {
  dev_t dev;
  ino_t ino;
};

class Expander {
 public:
  std::vector<std::string> words;

  bool add(const char* word, int depth) {
    if (word[0] == '\0') return true;
    if (word[0] != '@') {
      words.emplace_back(word);
      return true;
    }
    return expand_file(word + 1, depth);
  }

  std::vector<std::string> files;  // the response files read, as named

 private:
  std::vector<FileId> open_files_;

  bool expand_file(const char* name, int depth) {
    if (depth >= SETOPT_MAX_DEPTH) {
      qz_printf(1, "Response files nested too deeply at %s\n", name);
      return false;
    }
    FILE* f = qz_fopen(name, "r");
    if (!f) {
      qz_printf(1, "Cannot open response file %s\n", name);
      return false;
    }
    struct stat st;
    if (fstat(fileno(f), &st) == 0) {
      for (const FileId& id : open_files_) {
        if (id.dev == st.st_dev && id.ino == st.st_ino) {
          qz_printf(1, "Response file %s includes itself\n", name);
          std::fclose(f);
          return false;
        }
      }
      open_files_.push_back({st.st_dev, st.st_ino});
    } else {
      open_files_.push_back({0, 0});
    }
    files.emplace_back(name);
    bool ok = true;
    char word[READARG_SIZE];
    for (;;) {
      const int r = readarg(word, f);
      if (r == READARG_END) break;
      if (r == READARG_TOO_LONG) {
        qz_printf(1, "Word too long in response file %s (at most %d characters)\n", name,
                  READARG_SIZE - 2);
        ok = false;
        break;
      }
      if (!add(word, depth + 1)) {
        ok = false;
        break;
      }
    }
    open_files_.pop_back();
    std::fclose(f);
    return ok;
  }
};

bool takes_value(const char* optstring, char letter) {
  if (letter == ':' || letter == '\0') return false;
  const char* at = std::strchr(optstring, letter);
  return at && at[1] == ':';
}

}  // namespace

int readarg(char* word, FILE* stream) {
  int n = 0;
  bool single = false, dbl = false, started = false;
  for (;;) {
    const int c = std::fgetc(stream);
    if (c == EOF) {
      word[n] = '\0';
      return started ? READARG_WORD : READARG_END;
    }
    if (c == '\'' && !dbl) {
      single = !single;
      started = true;
      continue;
    }
    if (c == '"' && !single) {
      dbl = !dbl;
      started = true;
      continue;
    }
    if (single || dbl || (c >= '!' && c <= '~')) {
      word[n++] = char(c);
      started = true;
      if (n >= READARG_SIZE - 1) {
        word[n] = '\0';
        return READARG_TOO_LONG;
      }
    } else if (started) {
      word[n] = '\0';
      return READARG_WORD;
    }
  }
}

char** setopt(int* argc, char** argv, const char* optstring) {
  if (!argc || !argv || !optstring) return nullptr;
  Expander expander;
  for (int i = 1; i < *argc && argv[i]; ++i) {
    if (!expander.add(argv[i], 0)) return nullptr;
  }
  current_response_files = std::move(expander.files);

  auto vec = std::make_unique<Vector>();
  std::vector<std::string> positional;
  bool ended = false;
  const std::vector<std::string>& in = expander.words;
  for (size_t i = 0; i < in.size(); ++i) {
    const std::string& w = in[i];
    if (ended || w[0] != '-') {
      positional.push_back(w);
      continue;
    }
    if (w == "--") {
      ended = true;
      continue;
    }
    for (size_t k = 1; k < w.size(); ++k) {
      // A '-' inside an option word is no letter; "-?" keeps it an unknown letter
      // rather than a "--" that would end the options.
      vec->words.push_back(std::string("-") + (w[k] == '-' ? '?' : w[k]));
      if (!takes_value(optstring, w[k])) continue;
      if (k + 1 < w.size()) {
        vec->words.push_back(w.substr(k + 1));
      } else if (i + 1 < in.size()) {
        vec->words.push_back(in[++i]);
      } else {
        // A value letter last of all gets an empty value rather than the first
        // positional word.
        vec->words.emplace_back();
      }
      break;
    }
  }
  // "--" stays between the options and the positional words, so that a positional word
  // beginning with '-' is not read as options.
  if (ended) vec->words.emplace_back("--");
  for (std::string& w : positional) vec->words.push_back(std::move(w));

  vec->argv.push_back(argv[0]);
  for (std::string& w : vec->words) vec->argv.push_back(w.data());
  vec->argv.push_back(nullptr);
  *argc = int(vec->argv.size() - 1);
  current_vector = std::move(vec);
  return current_vector->argv.data();
}

void qz_getopt_reset() {
  qz_optind = 1;
  qz_optarg = nullptr;
  letter_pos = 0;
}

char* qz_first_operand(int argc, char* const* argv, const char* optstring) {
  qz_getopt_reset();
  while (qz_getopt(argc, argv, optstring) != -1) {
  }
  char* operand = qz_optind < argc ? argv[qz_optind] : nullptr;
  qz_getopt_reset();
  return operand;
}

const std::vector<std::string>& setopt_response_files() { return current_response_files; }

char* qz_option_value(int argc, char* const* argv, const char* optstring, char letter) {
  qz_getopt_reset();
  char* value = nullptr;
  int got;
  while ((got = qz_getopt(argc, argv, optstring)) != -1)
    if (got == letter) value = qz_optarg;
  qz_getopt_reset();
  return value;
}

int qz_getopt(int argc, char* const* argv, const char* optstring) {
  qz_optarg = nullptr;
  if (letter_pos == 0) {
    if (qz_optind >= argc || !argv[qz_optind]) return -1;
    const char* w = argv[qz_optind];
    if (w[0] != '-' || w[1] == '\0') return -1;
    if (std::strcmp(w, "--") == 0) {
      ++qz_optind;
      return -1;
    }
    letter_pos = 1;
  }
  const char* w = argv[qz_optind];
  const char letter = w[letter_pos++];
  const bool value = takes_value(optstring, letter);
  const bool known = letter != ':' && std::strchr(optstring, letter) != nullptr;
  if (value) {
    if (w[letter_pos] != '\0') {
      qz_optarg = const_cast<char*>(w + letter_pos);
    } else if (qz_optind + 1 < argc) {
      qz_optarg = argv[++qz_optind];
    }
    ++qz_optind;
    letter_pos = 0;
  } else if (w[letter_pos] == '\0') {
    ++qz_optind;
    letter_pos = 0;
  }
  return known ? letter : '?';
}
