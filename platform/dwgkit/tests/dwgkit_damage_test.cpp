// Damaged drawings: truncated files, counts and sizes too large, addresses past the end,
// looping jumps and lengths beyond their records are refused with a 0 result from the
// kit call that meets them, and never read outside the file.
#include "dwgkit_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace dwgtest;

namespace {

// Binary mode keeps every byte as stored, so the patch offsets hold.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Stores the low byte first, as the drawing does: 0x7FFF becomes FF 7F. The string is not
// extended, so both bytes must already exist.
void put16(std::string& b, size_t at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// What a damaged file must lead to: readheader returns 0; the header reads but the entity walk
// fails or comes up short; the header reads but the first block definition yields nothing; or
// every entity is still read.
enum Expect { HEADER_REFUSED, ENTITIES_CUT, BLOCK_REFUSED, READS_WHOLE };

// One case: patch changes the bytes of the sample in memory, and the sample file itself is left
// alone.
struct Damage {
  const char* name;
  const char* sample;
  std::function<void(std::string&)> patch;
  Expect expect;
};

// Offsets in the samples: entities-2d.dwg (AC1009) has its entities at 0x6CF, its TEXT at
// 0x78F; ACEB10.dwg a TEXT with extended data at 0x993; the AC1006 entities.dwg a jump
// record at 0x847.
const char* const E2D = "dwg/libredwg/r11/entities-2d.dwg";
const char* const ACEB = "dwg/libredwg/r11/ACEB10.dwg";
const char* const R10 = "dwg/libredwg/r10/entities.dwg";

// Sums in the offsets are record start plus field. A table directory record has its size at 0,
// count at 2 and address at 6, and takes ten bytes: 0x2C + 2 is the block count, and 0x36 + 6 is
// the layer address in the next record.
const Damage CASES[] = {
    {"empty", E2D, [](std::string& b) { b.clear(); }, HEADER_REFUSED},
    {"release only", E2D, [](std::string& b) { b.resize(6); }, HEADER_REFUSED},
    {"cut in the table directory", E2D, [](std::string& b) { b.resize(0x40); }, HEADER_REFUSED},
    {"cut in the header variables", E2D, [](std::string& b) { b.resize(0x300); }, HEADER_REFUSED},
    {"cut in the entities", E2D, [](std::string& b) { b.resize(0x800); }, HEADER_REFUSED},
    {"cut in the tables", E2D, [](std::string& b) { b.resize(0xC00); }, HEADER_REFUSED},
    {"cut in the blocks", E2D, [](std::string& b) { b.resize(0x1300); }, HEADER_REFUSED},
    {"closing sentinel cut", E2D, [](std::string& b) { b.resize(b.size() - 1); }, READS_WHOLE},
    {"entity section past the end", E2D, [](std::string& b) { put32(b, 0x18, 0xFFFFFFF0); }, HEADER_REFUSED},
    {"entity section reversed", E2D, [](std::string& b) { put32(b, 0x18, 0x600); }, HEADER_REFUSED},
    {"block section past the end", E2D, [](std::string& b) { put32(b, 0x20, 0x4FFFFFFF); }, HEADER_REFUSED},
    {"extra section past the end", E2D, [](std::string& b) { put32(b, 0x24, 0xFFFFFF00); }, HEADER_REFUSED},
    {"block count too large", E2D, [](std::string& b) { put16(b, 0x2C + 2, 0xFFFF); }, HEADER_REFUSED},
    {"layer address past the end", E2D, [](std::string& b) { put32(b, 0x36 + 6, 0xFFFFFFF0); }, HEADER_REFUSED},
    {"layer entries shorter than a name", E2D, [](std::string& b) { put16(b, 0x36, 10); }, HEADER_REFUSED},
    {"viewport count too large", E2D, [](std::string& b) { put16(b, 0x500 + 2, 0x7FFF); }, HEADER_REFUSED},
    {"first entity of size 0", E2D, [](std::string& b) { put16(b, 0x6CF + 2, 0); }, ENTITIES_CUT},
    {"first entity past the section", E2D, [](std::string& b) { put16(b, 0x6CF + 2, 0xFFFF); }, ENTITIES_CUT},
    {"entity shorter than its header", E2D, [](std::string& b) { put16(b, 0x6CF + 2, 6); }, ENTITIES_CUT},
    {"text length past its record", E2D, [](std::string& b) { put16(b, 0x78F + 40, 0xFFFF); }, ENTITIES_CUT},
    {"handle longer than eight bytes", ACEB, [](std::string& b) { b[0x869 + 9] = char(200); }, ENTITIES_CUT},
    {"extended data past its record", ACEB, [](std::string& b) { put16(b, 0x993 + 9, 0xFFFF); }, ENTITIES_CUT},
    {"extended data item cut", ACEB, [](std::string& b) { b[0x993 + 11 + 4] = char(0xFF); }, READS_WHOLE},
    {"jump to itself", R10, [](std::string& b) { put32(b, 0x847 + 4, 0x847); }, ENTITIES_CUT},
    {"jump past the extra section", R10, [](std::string& b) { put32(b, 0x847 + 4, 0x80FFFFFF); }, ENTITIES_CUT},
    {"jump outside every section", R10, [](std::string& b) { put32(b, 0x847 + 4, 0x10); }, ENTITIES_CUT},
    {"block definition past the block section", E2D,
     [](std::string& b) { put32(b, 0xB4C + 35, 0x3FFFFFFF); }, BLOCK_REFUSED},
};

class Damaged : public ::testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsRefusedCleanly) {
  const Damage& c = GetParam();
  const std::string src = sample(c.sample);
  if (!exists(src)) GTEST_SKIP() << "sample " << src << " is missing";
  std::string bytes = slurp(src);
  initad();
  Dwg whole = read_dwg(src);
  // The untouched sample must read well first; its entity count is the measure for the damaged
  // copy.
  ASSERT_TRUE(whole.ok);
  c.patch(bytes);
  // The process number keeps test processes running side by side from overwriting each other's
  // file.
  const std::string path = testing::TempDir() + "dwgkit_damaged_" + std::to_string(::getpid()) + ".dwg";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  initad();
  // Opening must succeed for every case, even the empty file; the damage is to be reported by
  // readheader.
  ASSERT_TRUE(initializeread(path.c_str(), 4096, 4096, 4096));
  const int header = readheader();
  // Closes this read before read_dwg opens the same path again.
  terminateread();
  Dwg d = read_dwg(path);  // walks everything that opens, whatever the damage
  std::remove(path.c_str());
  switch (c.expect) {
    case HEADER_REFUSED:
      EXPECT_EQ(header, 0);
      EXPECT_FALSE(startentityread());
      break;
    case ENTITIES_CUT:
      EXPECT_EQ(header, 1);
      // Either outcome will do: the walk reports failure, or it ends with fewer entities than the
      // whole sample.
      EXPECT_TRUE(!d.ok || d.entities.size() < whole.entities.size());
      break;
    case BLOCK_REFUSED:
      EXPECT_EQ(header, 1);
      ASSERT_FALSE(d.blocks.empty());
      // The case damages only the first block header's definition address, so block 0 is the one
      // that must come back empty.
      EXPECT_TRUE(d.blocks[0].empty());
      break;
    case READS_WHOLE:
      EXPECT_EQ(header, 1);
      // Compares the number of entities, not their contents, since the extended data case changes
      // what one of them carries.
      EXPECT_EQ(d.entities.size(), whole.entities.size());
      break;
  }
}

// Test names may hold only letters, digits and underscores, so other characters are replaced:
// "first entity of size 0" becomes first_entity_of_size_0. Case names must still differ after
// that.
INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Damage>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p; p++)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// With no drawing open after initad, each reading and writing call must return 0 instead of
// working on an empty slot.
TEST(Damaged, CallsOutOfOrderFail) {
  initad();
  EXPECT_FALSE(readheader());
  EXPECT_FALSE(startentityread());
  EXPECT_FALSE(readentity1());
  EXPECT_FALSE(readentity2());
  EXPECT_FALSE(readextendeddata());
  EXPECT_FALSE(startlayerread());
  EXPECT_FALSE(readlayer());
  EXPECT_FALSE(startblockdefread());
  EXPECT_FALSE(writeheader());
  EXPECT_FALSE(emitentity());
  EXPECT_FALSE(terminatewrite());
  // The directory does not exist, so neither opening for reading nor creating a file can succeed.
  // The version call after them must fail too, because the failed initializewrite left no write
  // open.
  EXPECT_FALSE(initializeread("/nonexistent/dir/x.dwg", 4096, 4096, 4096));
  EXPECT_FALSE(initializewrite("/nonexistent/dir/x.dwg", 4096));
  EXPECT_FALSE(setoutputversion(DWG_VERSION_AC1009));
}

}  // namespace
