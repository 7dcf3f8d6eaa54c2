// A JPEG board driver for tests: it does the software board's work and records what the
// library sends it (opens and their modes, messages, the pixels and tables it was given),
// and it can refuse to open or to close, or claim more bytes than it was given room for.
// BoardSetting installs it (or no board) as the msvideo driver for a scope.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/drivers.h"
#include "platform/msvideo_jpeg.h"
#include "rqx_test_support.h"

namespace rqxtest {

struct BoardLog {
  int opens = 0;
  int closes = 0;
  uint32_t mode = 0;                  // of the last open
  std::vector<uint32_t> messages;
  std::vector<unsigned char> pixels;  // of the last compress message
  int16_t tables[4][64] = {};         // the last table block
  bool refuse_open = false;
  bool refuse_close = false;
  bool overclaim = false;             // report capacity + 1 bytes produced
  int count(uint32_t message) const {
    int n = 0;
    for (uint32_t m : messages) n += m == message;
    return n;
  }
};

inline BoardLog& board_log() {
  static BoardLog log;
  return log;
}

inline void* test_board_open(intptr_t p) {
  if (board_log().refuse_open) return nullptr;
  void* inner = plat_software_jpeg_driver()->open(p);
  if (inner) {
    ++board_log().opens;
    board_log().mode = reinterpret_cast<const TARVIK_OPEN_PARAMS*>(p)->mode;
  }
  return inner;
}

inline intptr_t test_board_message(void* inner, uint32_t message, intptr_t first, intptr_t second) {
  BoardLog& log = board_log();
  log.messages.push_back(message);
  if (message == TARVIK_MSG_Q_TABLE) std::memcpy(log.tables, reinterpret_cast<const void*>(first), sizeof log.tables);
  if (message == TARVIK_MSG_COMPRESS) {
    auto* k = reinterpret_cast<const TARVIK_CODE_BLOCK*>(first);
    log.pixels.assign(k->pixels, k->pixels + size_t(k->width) * k->height * k->bits / 8);
  }
  intptr_t r = plat_software_jpeg_driver()->message(inner, message, first, second);
  if (r == 0 && log.overclaim && message == TARVIK_MSG_COMPRESS)
    reinterpret_cast<TARVIK_RESULT*>(second)->produced = reinterpret_cast<const TARVIK_CODE_BLOCK*>(first)->length + 1;
  return r;
}

// A refused close still lets the instance go: the library forgets the connection.
inline int test_board_close(void* inner) {
  plat_software_jpeg_driver()->close(inner);
  if (board_log().refuse_close) return 1;
  ++board_log().closes;
  return 0;
}

// Names the msvideo driver in a scratch settings directory: "testboard" (the recording
// driver), "" (no board) or any other name.
class BoardSetting {
 public:
  explicit BoardSetting(const char* driver = "testboard") : windir_("ORVANTA_WINDIR", dir_.dir().c_str()) {
    static const PlatDriverProcs procs = {test_board_open, test_board_message, test_board_close};
    plat_register_driver("testboard", &procs);
    board_log() = BoardLog();
    std::string ini = std::string("[drivers32]\nmsvideo=") + driver + "\n";
    write_file(dir_.path("system.ini"), std::vector<unsigned char>(ini.begin(), ini.end()));
  }
  BoardSetting(const BoardSetting&) = delete;
  BoardSetting& operator=(const BoardSetting&) = delete;

 private:
  TempDir dir_;
  EnvVar windir_;
};

}  // namespace rqxtest
