// The file-name pattern matcher of the file picker: comma-separated patterns such as
// "*.rgb,*.tif" become anchored basic regular expressions, compiled into element code and
// matched against names. Errors are status numbers, never a jump out of the caller; the
// matcher remembers failed (element, position) pairs (with the groups a back reference
// needs) so that many stars do not take exponential time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Opcodes of the compiled code: one byte, then the element's operands.
constexpr unsigned char REGEXP_OP_GROUP = 2;       // group number 0-8
constexpr unsigned char REGEXP_OP_CHAR = 4;        // the character
constexpr unsigned char REGEXP_OP_DOT = 8;         // any character but the string end
constexpr unsigned char REGEXP_OP_SET = 12;        // 16-byte bit set of characters 0-127
constexpr unsigned char REGEXP_OP_WIDE_SET = 16;   // 32-byte bit set of characters 0-255
constexpr unsigned char REGEXP_OP_EOL = 20;        // the end of the text
constexpr unsigned char REGEXP_OP_END = 22;        // end of the expression
constexpr unsigned char REGEXP_OP_GROUP_END = 24;  // group number 0-8
constexpr unsigned char REGEXP_OP_BACKREF = 36;    // group number 0-8
constexpr unsigned char REGEXP_OP_NOT_SET = 40;    // 16-byte set, string end included
// Added to an element's opcode: "*" after it, or an interval (minimum and maximum bytes
// follow its operands).
constexpr unsigned char REGEXP_OP_STAR = 1;
constexpr unsigned char REGEXP_OP_INTERVAL = 3;
constexpr int REGEXP_NO_MAXIMUM = 255;  // interval maximum of \{m,\}
constexpr int REGEXP_GROUPS = 9;
constexpr int REGEXP_SET_BYTES = 16, REGEXP_WIDE_SET_BYTES = 32;

// Compile errors.
constexpr int REGEXP_ERR_NUMBER_TOO_BIG = 11;    // an interval number above 255
constexpr int REGEXP_ERR_NOT_A_NUMBER = 16;      // a non-digit where a number belongs
constexpr int REGEXP_ERR_GROUP_NOT_CLOSED = 25;  // \N before group N is closed
constexpr int REGEXP_ERR_NEWLINE = 36;           // a newline inside the expression
constexpr int REGEXP_ERR_NO_EXPRESSION = 41;     // empty, and nothing compiled before
constexpr int REGEXP_ERR_UNBALANCED = 42;        // \( and \) do not pair
constexpr int REGEXP_ERR_TOO_MANY_GROUPS = 43;   // a tenth \(
constexpr int REGEXP_ERR_TOO_MANY_NUMBERS = 44;  // \{m,n,...
constexpr int REGEXP_ERR_NO_CLOSE_BRACE = 45;    // \} missing after the numbers
constexpr int REGEXP_ERR_BAD_RANGE = 46;         // \{m,n\} with m above n
constexpr int REGEXP_ERR_NO_CLOSE_BRACKET = 49;  // [ without ]
constexpr int REGEXP_ERR_TOO_LONG = 50;          // the code (or expression) does not fit

// Sizes of the filter: the converted expression of one pattern (with "^", "$" and the
// terminating zero), the code area all patterns of one filter share, and how many
// patterns of a list are used.
constexpr size_t REGEXP_PATTERN_BUFFER = 128;
constexpr size_t REGEXP_CODE_AREA = 2048;
constexpr int REGEXP_MAX_PATTERNS = 32;

// What the compiler tells about an expression besides its code.
struct Regexp_flags {
  bool anchored = false;         // "^" first: the match starts at the text's start
  bool back_references = false;  // holds \1 .. \9
};

// Compiles `expression` up to `end_char` (or its terminating zero) into code at `code`,
// which may not pass `code_end`. Returns the position after the code, or null with *error
// set to the error number. An empty expression keeps the expression compiled at `code`
// before (flags untouched) and returns the position after it; error 41 when the area
// holds none (its first byte is 0).
unsigned char* regexp_compile(const char* expression, unsigned char* code,
                              const unsigned char* code_end, int end_char, Regexp_flags* flags,
                              int* error);

constexpr uint64_t REGEXP_MEMO_KEYED = UINT64_MAX;

// A set of keys of a fixed number of 64-bit words, kept flat (open addressing over one
// array of keys): the failures a step with back references remembers, many thousands of
// them, without an allocation each. It takes no more keys once it holds 2^22 words.
class Regexp_key_set {
 public:
  // Empties the set for keys of `width` words.
  void reset(size_t width);
  bool contains(const uint64_t* key) const;
  void insert(const uint64_t* key);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  size_t find(const uint64_t* key, uint64_t hash) const;  // the key's slot, or an empty one
  uint64_t hash(const uint64_t* key) const;
  void grow();

  size_t width_ = 0, count_ = 0;
  std::vector<uint64_t> keys_;   // count_ keys of width_ words
  // Per slot, a power of 2 of them: the key's hash in the high 32 bits, 1 + its number in
  // the low ones; 0 for an empty slot.
  std::vector<uint64_t> slots_;
};

// The matching state: which expression kind is matched, where each group and the whole
// match lie after a match, and the work done (elements and characters tried).
struct Regexp_state {
  Regexp_flags flags;
  const char* group_start[REGEXP_GROUPS] = {};
  const char* group_end[REGEXP_GROUPS] = {};
  const char* match_start = nullptr;
  const char* match_end = nullptr;
  uint64_t steps = 0;

  // Failed (repetition, position) pairs of the current step, for the code after each
  // repeated element and for the repetition itself; a repetition is known by the offset
  // of the code that follows it.
  const unsigned char* memo_code = nullptr;
  size_t memo_rows = 0;   // code offsets
  size_t memo_width = 0;  // text positions per row of the dense table
  std::vector<uint64_t> memo_bits;
  std::unordered_set<uint64_t> memo_large;  // for texts too long for the dense table
  // With back references: for each code offset the groups whose start (bits 0-8) and
  // end (bits 9-17) the outcome from there depends on, and the failures keyed with them.
  std::vector<uint32_t> memo_live;
  // With back references, for each code offset and row kind the first bit of its block
  // of the dense table, which has a bit for every text position and positions of the
  // offset's groups; REGEXP_MEMO_KEYED for the offsets whose blocks would not fit, which
  // keep their failures in the key set.
  std::vector<uint64_t> memo_block;
  Regexp_key_set memo_keys;
  bool memo_on = false;
};

// 1 when the code matches somewhere in `text` (match and groups kept in the state), else
// 0. state.flags must be the flags the compiler gave for the code.
int regexp_step(Regexp_state& state, const char* text, const unsigned char* code);
// 1 when the code matches at `text` (match end kept).
int regexp_advance(Regexp_state& state, const char* text, const unsigned char* code);

// Converts the file-name pattern at *position of `patterns` (up to the next comma or the
// end) into an anchored expression in `buffer`: "*" becomes ".*", "?" ".", "." "\.";
// bracket expressions and backslash escapes pass through unchanged. *position moves past
// the pattern and its comma. 0, or 50 when the expression does not fit the buffer.
int glob_to_regexp(std::string_view patterns, size_t* position,
                   char (&buffer)[REGEXP_PATTERN_BUFFER]);

// A compiled pattern list: the first 32 patterns in one shared code area.
class Regexp_filter {
 public:
  // 0, or the error number of the first pattern that does not convert or compile. An
  // empty list gives the one pattern "^$", which matches no name.
  int compile(std::string_view patterns);
  // Whether any pattern matches the whole name (case counts).
  bool matches(const char* name);
  int pattern_count() const { return count_; }

 private:
  struct Pattern {
    const unsigned char* code;
    Regexp_flags flags;
  };
  unsigned char code_[REGEXP_CODE_AREA];
  Pattern patterns_[REGEXP_MAX_PATTERNS];
  int count_ = 0;
  Regexp_state state_;
};

// Keeps the names that a pattern of the list matches, in their order, and drops the
// others. Returns the number of names left, or -1 after reporting "regexp error code = N"
// (warning), the names untouched.
int regexp_filter_names(std::string_view patterns, std::vector<std::string>* names);
// Reports a compile error: "regexp error code = N" (warning).
void regexp_report_error(int error);
