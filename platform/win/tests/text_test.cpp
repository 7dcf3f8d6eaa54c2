// The formatter of frame-name templates, case-blind comparison, rounded scaling and the
// code-page conversions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/text.h"

namespace {

// Formats through the va_list form, which takes templates as a file would give them
// (the compiler does not check them against the arguments).
std::string formatted(const char* format, ...) {
  // The buffer is exactly as large as the most the formatter may write, terminator included, so no
  // template or argument can overrun it.
  char out[WSPRINTF_LIMIT];
  va_list args;
  va_start(args, format);
  wvsprintf(out, format, args);
  va_end(args);
  return out;
}

TEST(Text, WsprintfFormsOfTheTemplates) {
  struct Case {
    std::string got, want;
  };
  // A width is a minimum, so 123456 passes through %04lu uncut, while a precision such as %.3s
  // does cut. %lu takes 32 bits even where long has 64, so -1 prints as 4294967295. Zero padding
  // does not apply to strings, an unknown letter prints as itself, and a lone % at the end
  // vanishes.
  const Case cases[] = {
      {formatted("fr%04lu.tga", 7UL), "fr0007.tga"},
      {formatted("%04lu", 123456UL), "123456"},
      {formatted("%lu", static_cast<unsigned long>(-1L)), "4294967295"},
      {formatted("%ld|%d|%i", -5L, 42, -7), "-5|42|-7"},
      {formatted("%-4d|%4d|%04x|%#X", 3, 3, 255, 255), "3   |   3|00ff|0XFF"},
      {formatted("%s %.3s %5s %-3s|", "take", "abcdef", "ab", "x"),
       "take abc    ab x  |"},
      {formatted("%c%c 100%%", 'o', 'k'), "ok 100%"},
      {formatted("%s", static_cast<const char*>(nullptr)), "(null)"},
      {formatted("%05s|%q", "a"), "    a|q"},
      {formatted("end %", 0), "end "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Text, WsprintfStopsAtTheLimit) {
  const std::string long_text(3 * WSPRINTF_LIMIT, 'x');
  // The buffer is larger than the limit and filled with '#', so a write past the limit would show
  // as a changed character instead of corrupting memory.
  std::vector<char> out(4 * WSPRINTF_LIMIT, '#');
  // The result leaves out the terminator, which takes the last place: with a limit of 1024 it
  // would be 1023 characters and a zero at index 1023.
  EXPECT_EQ(wsprintf(out.data(), "%s%s", long_text.c_str(), "tail"), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(std::string(out.data()), long_text.substr(0, WSPRINTF_LIMIT - 1));
  EXPECT_EQ(out[WSPRINTF_LIMIT], '#');  // nothing written past the limit
  // A width far past the limit is cut, not honoured.
  EXPECT_EQ(wsprintf(out.data(), "%99999999d", 1), WSPRINTF_LIMIT - 1);
  EXPECT_EQ(out[WSPRINTF_LIMIT], '#');
}

TEST(Text, LstrcmpiIgnoresAsciiCase) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  // A null pointer sorts before the empty string, and two nulls are equal. A shorter string sorts
  // before a longer one that begins with it.
  const Case cases[] = {
      {"Orvanta Job Spooler", "ORVANTA job spooler", 0}, {"abc", "abd", -1},
      {"ABD", "abc", 1}, {"ab", "abc", -1}, {"", "", 0}, {nullptr, "", -1},
      {"", nullptr, 1}, {nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    const int r = lstrcmpi(c.a, c.b);
    // Only the sign of the result is compared, since its size is not part of the contract: 5
    // becomes 1 and -3 becomes -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
  }
}

TEST(Text, MulDivRoundsAndRefusesZeroAndOverflow) {
  struct Case {
    int a, b, c, want;
  };
  // Halves go away from zero, so -3.5 gives -4, while 7 / 3 gives 2 and 8 / 3 gives 3. A zero
  // divisor, or a result beyond 32 bits such as 0x40000000 * 4, gives -1, which an ordinary
  // division can also yield.
  const Case cases[] = {
      {10, 3, 4, 8},       // 7.5 rounds up
      {-10, 3, 4, -8},     // and away from zero
      {10, -3, -4, 8},     {7, 1, 3, 2},  {8, 1, 3, 3},
      {100000, 100000, 100000, 100000},  // the product is taken in 64 bits
      {1, 1, 0, -1},       {0x40000000, 4, 1, -1}, {-7, 1, 2, -4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << " * " << c.b << " / " << c.c;
}

TEST(Text, WideConversionsRoundTripAndNarrowByCodePage) {
  const std::string narrow = "caf\xC3\xA9 \xF0\x9F\x8E\xA5";  // "café" and one astral
  // The astral character U+1F3A5 takes a surrogate pair, so seven units and the terminator make 8.
  // In UTF-8 the same text is 10 bytes, 11 with the terminator.
  const std::vector<WCHAR> wide = {'c', 'a', 'f', 0xE9, ' ', 0xD83C, 0xDFA5, 0};
  for (uint32_t page : {CP_ACP, CP_UTF8}) {
    SCOPED_TRACE(page);
    // A null output of size 0 asks only for the length needed, and an input length of -1 includes
    // the terminator in the count.
    EXPECT_EQ(MultiByteToWideChar(page, 0, narrow.c_str(), -1, nullptr, 0), 8);
    WCHAR w[8];
    ASSERT_EQ(MultiByteToWideChar(page, 0, narrow.c_str(), -1, w, 8), 8);
    EXPECT_EQ(std::vector<WCHAR>(w, w + 8), wide);
    EXPECT_EQ(MultiByteToWideChar(page, 0, narrow.c_str(), -1, w, 7), 0);  // too small
    char n[16];
    // Starts at 1 so that the check for 0 shows the call really wrote the flag.
    int used = 1;
    ASSERT_EQ(WideCharToMultiByte(page, 0, wide.data(), -1, n, sizeof n, nullptr, &used),
              int(narrow.size() + 1));
    EXPECT_EQ(std::string(n), narrow);
    EXPECT_EQ(used, 0);
  }
  // Driver names: each character's low byte; one above 255 becomes the default.
  const WCHAR name[] = {'G', 'L', 0xE9, 0x263A, 0};
  char n[8];
  int used = 0;
  // Five bytes: four characters and the terminator. 0xE9 fits in a byte and is kept, while 0x263A
  // becomes the "_" passed as the default and sets the flag.
  ASSERT_EQ(WideCharToMultiByte(CP_LATIN1, 0, name, -1, n, sizeof n, "_", &used), 5);
  EXPECT_EQ(std::string(n), "GL\xE9_");
  EXPECT_EQ(used, 1);
  WCHAR back[8];
  // With an explicit length of 2 no terminator is counted, so the result is 2 and not 3.
  ASSERT_EQ(MultiByteToWideChar(CP_LATIN1, 0, "\xE9x", 2, back, 8), 2);
  EXPECT_EQ(back[0], 0xE9);
}

TEST(Text, WideConversionsRefuseBadInput) {
  WCHAR w[8];
  char n[8];
  // The second half of a surrogate pair without its first has no UTF-8 form, so it becomes '?' and
  // counts as a use of the default character.
  const WCHAR lone[] = {'a', 0xDC00, 0};
  int used = 0;
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, n, sizeof n, nullptr, &used), 3);
  EXPECT_EQ(std::string(n), "a?");
  EXPECT_EQ(used, 1);
  // Invalid UTF-8: replaced, or refused when asked.
  const char bad[] = "a\xC0\xAF\xE2\x82";
  // Five bytes in, five units out: each invalid byte gets its own replacement, including both
  // bytes of the sequence cut short at the end.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, 5, w, 8), 5);
  EXPECT_EQ(w[1], 0xFFFD);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 5, w, 8), 0);
  struct Case {
    const char* name;
    int result;
  };
  // The conversions run while the table is being built; the loop below only checks the stored
  // results. The last case needs 3 bytes and is given 1, which is refused rather than cut short.
  const Case cases[] = {
      {"unknown code page", MultiByteToWideChar(1252, 0, "a", 1, w, 8)},
      {"null input", MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, w, 8)},
      {"negative size", MultiByteToWideChar(CP_UTF8, 0, "a", -2, w, 8)},
      {"null output with room", MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 8)},
      {"wide, unknown code page", WideCharToMultiByte(437, 0, lone, -1, n, 8, nullptr, nullptr)},
      {"wide, too small", WideCharToMultiByte(CP_UTF8, 0, lone, -1, n, 1, nullptr, nullptr)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.name;
}

}  // namespace
