// The editor's defaults file: one setting a line written "section : key = value", read by
// a small tokenizer at start (the file of -d, else retoucher.def in the working directory).
// A bad line is reported in a Warning and the rest of the file is still read.
#pragma once

#include <cstdio>
#include <string>

// Token classes of the tokenizer, and word classes of classify_defaults_word.
constexpr int DEF_END = 0, DEF_WORD = 1, DEF_SECTION = 2, DEF_KEY = 4, DEF_SWITCH = 8,
              DEF_PUNCT = 16, DEF_INTEGER = 32, DEF_DECIMAL = 64;
// Error codes of defaults_error.
constexpr int DEF_ERR_SECTION = 1, DEF_ERR_COLON = 2, DEF_ERR_KEY = 3, DEF_ERR_EQUALS = 4,
              DEF_ERR_INTEGER = 10, DEF_ERR_FLOAT = 11, DEF_ERR_RANGE = 12,
              DEF_ERR_COORDINATE = 13, DEF_ERR_SWITCH = 14, DEF_ERR_STRING = 15;

struct DefaultsToken {
  int kind = DEF_END;
  int code = 0;             // section, key or switch number; the punctuation character
  long long integer = 0;    // the digits before any point
  double value = 0.0;       // the whole number
  bool overflow = false;    // the integer part lies past the int range
  std::string text;         // the word, folded to lower case
};

// The word's class; *code gets the section (1-4), key (10-44) or switch (1 on, 0 off).
int classify_defaults_word(const std::string& word, int* code);

// The reader of one file: the line read last, its number and the position in it.
class DefaultsReader {
 public:
  // Reads the file to its end, applying each line.
  void read_file(FILE* file);
  // Applies one line as read (with its newline when it had one), numbered `number`.
  void apply_line(const std::string& line, int number);
  int errors() const { return errors_; }
  // The next line of the file (at most 126 characters and its newline); 0 at the end.
  int read_defaults_line(FILE* file, std::string* line);

 private:
  DefaultsToken next_defaults_token();
  std::string next_text();  // the characters up to the first white space
  int apply_value(int section, int key);
  void report(int code);

  std::string line_;
  size_t pos_ = 0;
  int number_ = 0;
  int errors_ = 0;
};

// Reads an open defaults file to its end.
void read_defaults_file(FILE* file);
// The Warning text of an error code on a line.
std::string defaults_error_text(int code, int line_number, const std::string& line);
