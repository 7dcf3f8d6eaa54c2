// Shared helpers of the raster file library tests: scratch folders and files, guards that
// install stand-in format modules and restore the library's process-wide settings, records
// built by hand, and a stand-in write format that the line and header tests bind.
// Nothing here knows a real file format.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "rqx/rqx.h"
#include "rqx/rqx_module.h"

namespace rqxtest {

// ---- Scratch files ------------------------------------------------------------------------

// A folder of its own for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& leaf) const { return dir_ + "/" + leaf; }
  // Leaf names of the folder's entries, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string dir_;
};

void write_file(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> read_file(const std::string& path);
std::vector<unsigned char> random_bytes(size_t n, uint32_t seed);
std::vector<unsigned char> bytes_of(const char* text, size_t n);  // n bytes, NULs included

// ---- Independent tools (libtiff's, netpbm's ...), found on PATH ------------------------------

bool have_tool(const char* name);
// A shell command's standard output and error (the test's own names only); *status: its
// exit status as pclose gives it.
std::string tool_output(const std::string& command, int* status = nullptr);

// ---- Process-wide settings -------------------------------------------------------------------

int32_t last_status();                      // rqx_get_env 702 of this thread
// The last status after opening a file for reading; 0 when it opened (it is closed again).
int32_t open_status(const std::string& name);

class DebugLevel {                          // sets rqx_debug, restores it at the end
 public:
  explicit DebugLevel(int level);
  ~DebugLevel();

 private:
  int saved_;
};

class EnvVar {                              // sets (or, with null, removes) a variable
 public:
  EnvVar(const char* name, const char* value);
  ~EnvVar();

 private:
  std::string name_;
  bool had_;
  std::string old_;
};

class ReaderGuard {                         // installs a probe row's reader for a scope
 public:
  ReaderGuard(int row, RQX_READER reader) : row_(row) { saved_ = RQX_register_reader(row, reader); }
  ~ReaderGuard() { RQX_register_reader(row_, saved_); }
  ReaderGuard(const ReaderGuard&) = delete;
  ReaderGuard& operator=(const ReaderGuard&) = delete;

 private:
  int row_;
  RQX_READER saved_;
};

class WriterGuard {                         // installs a standard's write open for a scope
 public:
  WriterGuard(int standard, RQX_OPEN_W_FN open) : standard_(standard) {
    saved_ = RQX_register_writer(standard, open);
  }
  ~WriterGuard() { RQX_register_writer(standard_, saved_); }
  WriterGuard(const WriterGuard&) = delete;
  WriterGuard& operator=(const WriterGuard&) = delete;

 private:
  int standard_;
  RQX_OPEN_W_FN saved_;
};

// Every probe row without a module, whatever the build registers.
class NoReaders {
 public:
  NoReaders();
  ~NoReaders();

 private:
  std::vector<ReaderGuard*> guards_;
};

// ---- Hand-built records -------------------------------------------------------------------------

// A record from RQX_new_record, released with RQX_free_record (the file object is the test's).
class Record {
 public:
  Record();
  ~Record();
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  GFILE* get() const { return f_; }
  GFILE* operator->() const { return f_; }
  operator GFILE*() const { return f_; }

 private:
  GFILE* f_;
};

// A block of memory with its descriptor, registered under a key for "/INMEM/<key>".
class MemFile {
 public:
  explicit MemFile(size_t capacity, bool register_key = true);
  explicit MemFile(const std::vector<unsigned char>& contents);
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  std::string name() const { return "/INMEM/" + std::to_string(key); }

  std::vector<unsigned char> data;
  RQX_INMEM desc{};
  int key = 0;
};

// Puts a record on the in-memory back end over a descriptor.
void bind_inmem(GFILE* f, RQX_INMEM* desc);

// ---- Stand-in write format -------------------------------------------------------------------------
//
// Write opens for standards 0, 1 and 2 that record their calls. Each sets a private block
// (specs), a freespecs that counts, a close that does nothing, a header writer that writes
// header_bytes bytes 'H' and sets the header-written flag, a getformat that reports
// format_type, and a line writer that writes the first plane (width bytes) through the
// record's fwrite slot.
struct WriterLog {
  std::vector<int> calls;           // standards whose write open ran, in order
  std::vector<int> standard_seen;   // the record's standard when it ran
  int freespecs[3] = {0, 0, 0};
  int header_writes = 0;
  int setstat_calls = 0;
  int header_bytes = 8;
  int format_type = 2;
  bool fail = false;                // the write open fails (result 1)
};
extern WriterLog g_writers;
void reset_writer_log();
int spy_write_open_0(GFILE* f);
int spy_write_open_1(GFILE* f);
int spy_write_open_2(GFILE* f);
int spy_putline(GFILE* f, int count, void** planes);

// Installs the stand-in write opens for standards 0 and 1 and clears the log.
class SpyWriters {
 public:
  SpyWriters() : w0_(0, spy_write_open_0), w1_(1, spy_write_open_1) { reset_writer_log(); }

 private:
  WriterGuard w0_;
  WriterGuard w1_;
};

// ---- Header fields and hand-made CALV files ------------------------------------------------

int32_t set_int(GFILE* f, int id, int32_t v);
// The value of an integer header id, -12345 when the library gives none.
int32_t get_int(GFILE* f, int id);
// A new file through rqx_open_w with its standard (expected to be taken), width, height
// and, unless negative, data type set (expected to be taken when `type_taken`); null, a
// test failure, when the open fails.
GFILE* create_image(const std::string& path, int standard, int width, int height, int type = -1,
                    bool type_taken = true);

// 16-bit little-endian words as bytes.
std::vector<unsigned char> le_words(std::initializer_list<uint16_t> w);
// A CALV file made by hand: a one-block header for the image, then `data`.
std::vector<unsigned char> calv_file(int type, int width, int height, bool records,
                                     const std::vector<unsigned char>& data);
// A line record: head (0x5900, words to follow, line, first pixel), data, a pad byte.
std::vector<unsigned char> calv_record(int line, int first, const std::vector<unsigned char>& data);
// The parts one after another.
std::vector<unsigned char> cat_bytes(std::initializer_list<std::vector<unsigned char>> parts);

// ---- String tables of the plain coders --------------------------------------------------------

// The strings of a plain dictionary coder whose codes stay below kCodes, each a string of
// the table (its code) followed by one byte. A flat table: the ordered map the plain coders
// kept before made them a good part of the tests' time under the sanitizers.
class StringTable {
 public:
  static constexpr int kCodes = 4096;
  StringTable() : codes_(new int[size_t(kCodes) * 256]()) {}
  // The code of the string `prefix` + `byte`, or -1 when the table lacks it.
  int find(int prefix, unsigned char byte) const { return codes_[index(prefix, byte)] - 1; }
  void add(int prefix, unsigned char byte, int code) {
    const size_t i = index(prefix, byte);
    if (codes_[i] == 0) made_.push_back(i);
    codes_[i] = code + 1;
  }
  // Forgets every string added (only those are visited).
  void clear() {
    for (size_t i : made_) codes_[i] = 0;
    made_.clear();
  }

 private:
  static size_t index(int prefix, unsigned char byte) {
    EXPECT_TRUE(prefix >= 0 && prefix < kCodes) << prefix;
    return size_t(prefix < 0 || prefix >= kCodes ? 0 : prefix) * 256 + byte;
  }
  std::unique_ptr<int[]> codes_;  // code + 1 of each string, 0 for none
  std::vector<size_t> made_;
};

}  // namespace rqxtest
