// Installable drivers: how a name resolves through system.ini (the default, no driver, an
// unknown one, a registered one), messages and closes on handles, and the software JPEG
// board's own refusals: wrong open parameters, the wrong mode, too little room, and a
// stream that is not the image the block describes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/drivers.h"
#include "platform/msvideo_jpeg.h"
#include "platform/tests/scratch.h"

namespace {

// Each test writes its own system.ini into a scratch directory, points the settings variable at
// it, then opens drivers by name and checks the results of messages and closes. Name resolution
// runs against a stub driver of three plain functions, which the flag for refusing a close steers
// between calls. The other tests drive the software board, handing it parameter blocks and code
// blocks as intptr_t values.
int g_opened = 0;
bool g_refuse_close = false;

// The result is never null: a zero parameter becomes 1, and any other value, such as 5, comes back
// as the pointer itself. The stub never dereferences it.
void* echo_open(intptr_t p) {
  ++g_opened;
  return reinterpret_cast<void*>(p ? p : 1);
}
// Summing all three arguments shows that each arrives: 0x10 with 1 and 2 gives 0x13.
intptr_t echo_message(void*, uint32_t message, intptr_t first, intptr_t second) {
  return intptr_t(message) + first + second;
}
int echo_close(void*) { return g_refuse_close ? 1 : 0; }

class Drivers : public ::testing::Test {
 protected:
  // Opening the stream truncates the file, so each call replaces the previous text. The temporary
  // closes at the end of the statement, which puts the text on disk before the next OpenDriver.
  void install(const char* text) {
    std::ofstream(dir_ / "system.ini") << text;
  }
  TARVIK_OPEN_PARAMS params(uint32_t mode = TARVIK_MODE_COMPRESS) {
    return TARVIK_OPEN_PARAMS{sizeof(TARVIK_OPEN_PARAMS), TARVIK_FCC_TYPE, TARVIK_FCC_HANDLER, 0, mode, 0};
  }
  ScratchDir dir_;
  // Must stay below dir_, whose path it reads while the members are initialised in declaration
  // order.
  ScopedEnv windir_{"ORVANTA_WINDIR", dir_.path().c_str()};
};

TEST_F(Drivers, NamesResolveThroughSystemIni) {
  // Static, so the registered address stays valid even if a failed ASSERT leaves the test early.
  static const PlatDriverProcs echo = {echo_open, echo_message, echo_close};
  plat_register_driver("echo", &echo);
  TARVIK_OPEN_PARAMS p = params();
  struct Case {
    const char* ini;
    bool opens;
  } cases[] = {{"", true},  // no key: the software board
               {"[drivers32]\nmsvideo=\n", false},
               {"[drivers32]\nmsvideo=nosuchdriver\n", false},
               {"[drivers32]\nMSVIDEO=orvjpeg\n", true},
               {"[drivers32]\nmsvideo=echo\n", true}};
  // A missing key and an empty value differ: the first falls back to the software board, the
  // second means no driver at all.
  for (const Case& c : cases) {
    install(c.ini);
    HDRVR d = OpenDriver("msvideo", nullptr, reinterpret_cast<intptr_t>(&p));
    EXPECT_EQ(d != nullptr, c.opens) << c.ini;
    if (d) {
      // CloseDriver reports success as nonzero, whereas the driver's own close procedure accepts
      // with 0.
      EXPECT_NE(CloseDriver(d, 0, 0), 0);
    }
  }
  install("");
  EXPECT_EQ(OpenDriver("othername", nullptr, 0), nullptr) << "only msvideo has a default";
  install("[mine]\nthing=echo\n");
  // A named section is searched in place of the drivers32 one that a null section uses.
  HDRVR d = OpenDriver("thing", "mine", 5);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(SendDriverMessage(d, 0x10, 1, 2), 0x13);
  g_refuse_close = true;
  EXPECT_EQ(CloseDriver(d, 0, 0), 0);
  EXPECT_EQ(SendDriverMessage(d, 0x10, 0, 0), 0x10) << "a driver that refused to close stays open";
  g_refuse_close = false;
  EXPECT_NE(CloseDriver(d, 0, 0), 0);
  EXPECT_EQ(SendDriverMessage(d, 0x10, 0, 0), -1);
  EXPECT_EQ(CloseDriver(d, 0, 0), 0);
  plat_register_driver("echo", nullptr);
}

TEST_F(Drivers, TheSoftwareBoardTakesOnlyItsOwnParameters) {
  install("");
  TARVIK_OPEN_PARAMS wrong_type = params(), wrong_handler = params(), wrong_mode = params(), small = params();
  wrong_type.fcc_type = tarvik_fourcc('v', 'i', 'd', 'c');
  wrong_handler.fcc_handler = tarvik_fourcc('M', 'J', 'P', 'G');
  wrong_mode.mode = 3;
  small.size = 20;
  // Each block differs from an accepted one in a single field, so a refusal can only come from
  // that field.
  for (TARVIK_OPEN_PARAMS* p : {&wrong_type, &wrong_handler, &wrong_mode, &small})
    EXPECT_EQ(OpenDriver("msvideo", nullptr, reinterpret_cast<intptr_t>(p)), nullptr);
  EXPECT_EQ(OpenDriver("msvideo", nullptr, 0), nullptr);
}

TEST_F(Drivers, TheSoftwareBoardStaysInsideItsBuffers) {
  install("");
  TARVIK_OPEN_PARAMS pc = params(TARVIK_MODE_COMPRESS), pd = params(TARVIK_MODE_DECOMPRESS);
  HDRVR c = OpenDriver("msvideo", nullptr, reinterpret_cast<intptr_t>(&pc));
  HDRVR d = OpenDriver("msvideo", nullptr, reinterpret_cast<intptr_t>(&pd));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(d, nullptr);
  std::vector<unsigned char> grey(32 * 16);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 7);
  std::vector<unsigned char> data(8192, 0xEE);
  TARVIK_RESULT r{0};
  // Too little room: refused, and nothing past it written.
  TARVIK_CODE_BLOCK tight{32, 16, 8, grey.data(), data.data(), 100};
  EXPECT_NE(SendDriverMessage(c, TARVIK_MSG_COMPRESS, reinterpret_cast<intptr_t>(&tight), reinterpret_cast<intptr_t>(&r)), 0);
  // Index 100 is the first byte beyond the stated room, so a stray write would disturb its 0xEE
  // fill.
  EXPECT_EQ(data[100], 0xEE);
  TARVIK_CODE_BLOCK k{32, 16, 8, grey.data(), data.data(), uint32_t(data.size())};
  EXPECT_NE(SendDriverMessage(d, TARVIK_MSG_COMPRESS, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&r)), 0)
      << "compressing needs compress mode";
  ASSERT_EQ(SendDriverMessage(c, TARVIK_MSG_COMPRESS, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&r)), 0);
  // Copied now because the decompress calls below pass the same r.
  uint32_t bytes = r.produced;
  ASSERT_GT(bytes, 0u);
  ASSERT_LT(bytes, data.size());
  // Sized for 24-bit output, 1536 bytes, plus one guard byte at index 1536.
  std::vector<unsigned char> back(32 * 16 * 3 + 1, 0xEE);
  struct Case {
    uint32_t width, height, bits, length;
    bool ok;
  } cases[] = {{32, 16, 8, bytes, true},       {16, 16, 8, bytes, false}, {32, 32, 8, bytes, false},
               {32, 16, 24, bytes, false},     {32, 16, 8, bytes / 2, false}, {32, 16, 8, 0, false}};
  // Only the first case matches the compressed image; each of the others changes one field of it.
  for (const Case& e : cases) {
    TARVIK_CODE_BLOCK u{e.width, e.height, e.bits, back.data(), data.data(), e.length};
    intptr_t got = SendDriverMessage(d, TARVIK_MSG_DECOMPRESS, reinterpret_cast<intptr_t>(&u), reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(got == 0, e.ok) << e.width << "x" << e.height << " " << e.bits << " bits, " << e.length << " bytes";
  }
  EXPECT_EQ(back[32 * 16 * 3], 0xEE);
  EXPECT_NE(CloseDriver(c, 0, 0), 0);
  EXPECT_NE(CloseDriver(d, 0, 0), 0);
}

}  // namespace
