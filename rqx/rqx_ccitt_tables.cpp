// Code tables of the fax codec: the T.4 run-length codes written as they appear in the
// recommendation (first bit on the left), turned at compile time into the coders' code
// tables and the decoders' 13-bit lookup tables. Building a lookup table fails to compile
// if two codes of one colour share a prefix, which checks the code lists themselves.
#include "rqx/rqx_ccitt_tables.h"

#include <array>
#include <cstddef>

namespace rqx_fax {
namespace {

// The text keeps a code in transmission order, so the lists can be compared by eye with the
// recommendation; code_of turns it into the bit order of the streams.
struct CodeText {
  int run;
  const char* text;
};

// Runs 0 to 63 are terminating codes, and multiples of 64 up to 1728 are make-up codes. A run of
// 64 or more is a make-up code followed by a terminating code, even when the rest is 0: white 100
// is 64 (11011) then 36 (00010101).
constexpr CodeText kWhiteCodes[] = {
    {0, "00110101"},    {1, "000111"},      {2, "0111"},        {3, "1000"},
    {4, "1011"},        {5, "1100"},        {6, "1110"},        {7, "1111"},
    {8, "10011"},       {9, "10100"},       {10, "00111"},      {11, "01000"},
    {12, "001000"},     {13, "000011"},     {14, "110100"},     {15, "110101"},
    {16, "101010"},     {17, "101011"},     {18, "0100111"},    {19, "0001100"},
    {20, "0001000"},    {21, "0010111"},    {22, "0000011"},    {23, "0000100"},
    {24, "0101000"},    {25, "0101011"},    {26, "0010011"},    {27, "0100100"},
    {28, "0011000"},    {29, "00000010"},   {30, "00000011"},   {31, "00011010"},
    {32, "00011011"},   {33, "00010010"},   {34, "00010011"},   {35, "00010100"},
    {36, "00010101"},   {37, "00010110"},   {38, "00010111"},   {39, "00101000"},
    {40, "00101001"},   {41, "00101010"},   {42, "00101011"},   {43, "00101100"},
    {44, "00101101"},   {45, "00000100"},   {46, "00000101"},   {47, "00001010"},
    {48, "00001011"},   {49, "01010010"},   {50, "01010011"},   {51, "01010100"},
    {52, "01010101"},   {53, "00100100"},   {54, "00100101"},   {55, "01011000"},
    {56, "01011001"},   {57, "01011010"},   {58, "01011011"},   {59, "01001010"},
    {60, "01001011"},   {61, "00110010"},   {62, "00110011"},   {63, "00110100"},
    {64, "11011"},      {128, "10010"},     {192, "010111"},    {256, "0110111"},
    {320, "00110110"},  {384, "00110111"},  {448, "01100100"},  {512, "01100101"},
    {576, "01101000"},  {640, "01100111"},  {704, "011001100"}, {768, "011001101"},
    {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},   {1728, "010011011"},
};

// The longest codes here have 13 bits. The decoding tables of both colours use that index width,
// although no white code is longer than 9 bits and no extended code longer than 12.
constexpr CodeText kBlackCodes[] = {
    {0, "0000110111"},    {1, "010"},            {2, "11"},             {3, "10"},
    {4, "011"},           {5, "0011"},           {6, "0010"},           {7, "00011"},
    {8, "000101"},        {9, "000100"},         {10, "0000100"},       {11, "0000101"},
    {12, "0000111"},      {13, "00000100"},      {14, "00000111"},      {15, "000011000"},
    {16, "0000010111"},   {17, "0000011000"},    {18, "0000001000"},    {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},   {22, "00000110111"},   {23, "00000101000"},
    {24, "00000010111"},  {25, "00000011000"},   {26, "000011001010"},  {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"},  {30, "000001101000"},  {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"},  {34, "000011010010"},  {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"},  {38, "000011010110"},  {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"},  {42, "000011011010"},  {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"},  {46, "000001010110"},  {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"},  {50, "000001010010"},  {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"},  {54, "000000111000"},  {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"},  {58, "000001011001"},  {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"},  {62, "000001100110"},  {63, "000001100111"},
    {64, "0000001111"},     {128, "000011001000"},  {192, "000011001001"},  {256, "000001011011"},
    {320, "000000110011"},  {384, "000000110100"},  {448, "000000110101"},  {512, "0000001101100"},
    {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes beyond 1728, common to both colours.
constexpr CodeText kExtendedCodes[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

struct ModeText {
  Mode mode;
  const char* text;
};

// These codes together cover all 128 patterns of 7 bits, which mode_table checks. kSevenZeros is
// no coding mode of a line: it gives the pattern that begins an end-of-line or end-of-block code
// an entry of its own.
constexpr ModeText kModeCodes[] = {
    {kV0, "1"},          {kVR1, "011"},       {kVL1, "010"},       {kHorizontal, "001"},
    {kPass, "0001"},     {kVR2, "000011"},    {kVL2, "000010"},    {kVR3, "0000011"},
    {kVL3, "0000010"},   {kExtension, "0000001"}, {kSevenZeros, "0000000"},
};

// Puts the first character in bit 0, matching streams that are read from the least significant
// bit. For example, "011" gives bits 6 (binary 110) and length 3. An empty text would give length
// 0, the value coder_tables takes as a missing code.
constexpr FaxCode code_of(const char* text) {
  FaxCode code{0, 0};
  for (int i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '1') code.bits = uint16_t(code.bits | (1u << i));
    code.length = uint8_t(i + 1);
  }
  return code;
}

// Fills every index that begins with the code; a second code on the same index means two
// codes share a prefix, which stops compilation (a throw is not a constant expression).
template <std::size_t N>
constexpr void add_codes(std::array<uint16_t, 1 << kRunIndexBits>& table, const CodeText (&codes)[N]) {
  for (const CodeText& c : codes) {
    FaxCode code = code_of(c.text);
    // The bits above the code belong to whatever follows it in the stream, so each of their values
    // needs its own copy of the entry. White run 2, "0111", has bits 14 and length 4, and fills
    // the 512 indexes 14, 30, 46 and so on.
    for (uint32_t rest = 0; rest < (1u << (kRunIndexBits - code.length)); ++rest) {
      uint32_t index = code.bits | (rest << code.length);
      // Zero can mean "unused" because every stored entry has a nonzero length in its low four
      // bits, even that of run 0.
      if (table[index] != 0) throw "codes share a prefix";
      // The low four bits hold the code length and the rest hold the run; white run 2 becomes 2 *
      // 16 + 4 = 36. The largest run, 2560 with 12 bits, gives 40972, which still fits 16 bits.
      table[index] = uint16_t(c.run * 16 + code.length);
    }
  }
}

// The extended codes go into the same table as the colour's own, so the prefix check also covers
// clashes between the two lists. Indexes that begin no code stay 0.
template <std::size_t N>
constexpr std::array<uint16_t, 1 << kRunIndexBits> run_table(const CodeText (&codes)[N]) {
  std::array<uint16_t, 1 << kRunIndexBits> table{};
  add_codes(table, codes);
  add_codes(table, kExtendedCodes);
  // This test has to come before the assignment below, which would otherwise silently overwrite a
  // code's entry.
  if (table[0] != 0) throw "a code of thirteen zero bits";
  table[0] = kZeroRunEntry;
  return table;
}

// Each entry has the mode in its low four bits and the code length above them. "011" (kVR1) fills
// the 16 indexes 6, 14, 22 and so on with kVR1 | 0x30.
constexpr std::array<uint8_t, 128> mode_table() {
  std::array<uint8_t, 128> table{};
  std::array<bool, 128> set{};
  for (const ModeText& m : kModeCodes) {
    FaxCode code = code_of(m.text);
    for (uint32_t rest = 0; rest < (1u << (7 - code.length)); ++rest) {
      uint32_t index = code.bits | (rest << code.length);
      if (set[index]) throw "mode codes share a prefix";
      set[index] = true;
      table[index] = uint8_t(m.mode | (code.length << 4));
    }
  }
  // Since no index is left unset, a lookup with any 7 bits yields a mode and a length of at least
  // 1.
  for (bool s : set)
    if (!s) throw "a 7-bit pattern without a mode";
  return table;
}

// Indexed by the mode's value, so the order of kModeCodes does not matter; a value above 10 would
// stop compilation.
constexpr std::array<FaxCode, 11> mode_codes() {
  std::array<FaxCode, 11> codes{};
  for (const ModeText& m : kModeCodes) codes[m.mode] = code_of(m.text);
  return codes;
}

// Each colour has 64 terminating slots and 42 make-up slots, with white first. Black 1728 goes to
// make_up[42 + 27], which is 69. Make-up slots 0 and 41 of each colour stay empty, because
// multiples run from 1 (64) to 40 (2560).
template <std::size_t N>
constexpr void add_coder_entries(std::array<FaxCode, 128>& terminating, std::array<FaxCode, 84>& make_up,
                                 const CodeText (&codes)[N], int colour) {
  for (const CodeText& c : codes) {
    if (c.run < 64)
      terminating[std::size_t(colour * 64 + c.run)] = code_of(c.text);
    else
      make_up[std::size_t(colour * 42 + c.run / 64)] = code_of(c.text);
  }
}

// The empty initialisers set every length to 0, which the completeness checks in coder_tables rely
// on.
struct CoderTables {
  std::array<FaxCode, 128> terminating{};
  std::array<FaxCode, 84> make_up{};
};

// The extended codes are entered once per colour, so a coder can index by colour and run / 64
// without a special case above 1728.
constexpr CoderTables coder_tables() {
  CoderTables t;
  add_coder_entries(t.terminating, t.make_up, kWhiteCodes, 0);
  add_coder_entries(t.terminating, t.make_up, kBlackCodes, 1);
  add_coder_entries(t.terminating, t.make_up, kExtendedCodes, 0);
  add_coder_entries(t.terminating, t.make_up, kExtendedCodes, 1);
  for (std::size_t i = 0; i < 128; ++i)
    if (t.terminating[i].length == 0) throw "a terminating code is missing";
  // Starts at 1 because a run below 64 has no make-up code, and tests both colours' halves at the
  // same multiple.
  for (std::size_t i = 1; i <= 40; ++i)
    if (t.make_up[i].length == 0 || t.make_up[42 + i].length == 0) throw "a make-up code is missing";
  return t;
}

}  // namespace

// As constexpr initialisers, this and the tables below are worked out by the compiler, so a throw
// reached while building them is a compile error and never a run-time exception.
constexpr std::array<uint16_t, 1 << kRunIndexBits> kWhiteRuns = run_table(kWhiteCodes);
constexpr std::array<uint16_t, 1 << kRunIndexBits> kBlackRuns = run_table(kBlackCodes);
constexpr std::array<uint8_t, 128> kModes = mode_table();
constexpr std::array<FaxCode, 11> kModeCode = mode_codes();
constexpr std::array<FaxCode, 128> kTerminating = coder_tables().terminating;
constexpr std::array<FaxCode, 84> kMakeUp = coder_tables().make_up;

}  // namespace rqx_fax
