// Shared internals of the material files library: the word and line scanner of the
// palette and assignment readers, number parsing and printing in the C locale, and
// owned copies of texts. Not part of the library's interface.
#pragma once

#include <clocale>
#include <cstdio>
#include <locale.h>
#include <string>

namespace mater {

// Words and values are read up to this many characters; a longer word is read as
// several words, as the files' writers never make one.
constexpr size_t MATER_WORD_MAX = 256;
// Name lines, comments and other texts of a line are kept up to this many characters;
// the rest of an overlong line is skipped.
constexpr size_t MATER_LINE_MAX = 1023;

// Whether a material name fits a name line, so that the file `path` written with it reads
// back with the name whole; when it does not, the writer's refusal is reported here and
// the writer writes nothing.
bool name_fits_line(const char* name, const char* path);

// Whether a file name can be written as one word of a palette or assignment file, so that
// it reads back whole: no blank or line end in it and at most MATER_WORD_MAX characters.
// When it cannot, the writer's refusal is reported here and the writer writes nothing.
bool name_fits_word(const char* name, const char* path);

// Whether a line of an assignment block names a material: it begins with a letter, or
// with digits followed by something other than a blank ("3dwood"); a line that begins
// with a number standing alone ("5 3", "12") holds a level and colour pair.
bool is_assign_name_line(const char* line);

// Reads a palette or assignment file word by word or line by line. Line ends are LF or
// CR LF; a CR before LF never becomes part of a text.
class Scanner {
 public:
  explicit Scanner(FILE* file) : file_(file) {}
  // The next word of at most MATER_WORD_MAX characters; false at end of file.
  bool word(std::string& out);
  // Gives a word back; the next word() returns it.
  void unread(const std::string& word);
  // The rest of the current line after the blanks at its start, without the line end.
  // False when the file ended before any character of the line.
  bool rest_of_line(std::string& out);
  void skip_line();
  // A text in double quotes after blanks; false when no quote comes first.
  bool quoted(std::string& out);
  // The next word as a number; when it is not one it is given back and false returned.
  bool number(float& out);
  bool integer(long& out);

 private:
  int get();
  FILE* file_;
  std::string pending_;
  bool has_pending_ = false;
};

bool parse_float(const std::string& word, float& out);
bool parse_long(const std::string& word, long& out);

// Makes the C locale the calling thread's while it lives, so printed numbers always use
// a decimal point.
class CNumeric {
 public:
  CNumeric();
  ~CNumeric();
  CNumeric(const CNumeric&) = delete;
  CNumeric& operator=(const CNumeric&) = delete;

 private:
  locale_t old_;
};

char* copy_text(const char* text);  // a malloc'ed copy (check_malloc); null stays null
void replace_text(char** slot, const char* text);  // frees the old text, stores a copy

}  // namespace mater
