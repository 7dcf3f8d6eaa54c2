// Creating files: the standard a new file is written in (caller, RQX_STANDARD, or the
// maker's format), rebinding by header id 500 until the header is on disk, what happens
// when no write format can be bound, and how a named file replaces an existing one only
// when it is closed (and never when the caller discards it). Stand-in write opens record
// each binding.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/tests/file_size_limit.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using testing::HasSubstr;
using testing::Not;

std::vector<unsigned char> text(const char* s) { return bytes_of(s, strlen(s)); }

struct EnvStandardCase {
  const char* label;
  const char* value;  // RQX_STANDARD, null when unset
  int writer;         // stand-in write open that must run
  bool unknown_message;
};

void PrintTo(const EnvStandardCase& c, std::ostream* os) { *os << c.label; }

class WriteOpenStandard : public testing::TestWithParam<EnvStandardCase> {};

TEST_P(WriteOpenStandard, ComesFromTheEnvironmentOrDefaultsToTheMakersFormat) {
  const EnvStandardCase& c = GetParam();
  TempDir tmp;
  SpyWriters spies;
  EnvVar standard("RQX_STANDARD", c.value);
  DebugLevel debug(1);
  std::string path = tmp.path("new.img");

  testing::internal::CaptureStderr();
  GFILE* f = rqx_open_w(path.c_str());
  std::string err = testing::internal::GetCapturedStderr();

  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g_writers.calls, std::vector<int>{c.writer});
  EXPECT_EQ(g_writers.standard_seen, std::vector<int>{c.writer});
  EXPECT_EQ(f->standard, c.writer);
  EXPECT_EQ(f->open_mode, RQX_MODE_WRITE);
  if (c.unknown_message) {
    EXPECT_THAT(err, HasSubstr("Unknown standard "));
  } else {
    EXPECT_THAT(err, Not(HasSubstr("Unknown standard")));
  }
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(
    Values, WriteOpenStandard,
    testing::Values(EnvStandardCase{"Unset", nullptr, 0, false},
                    EnvStandardCase{"Zero", "0", 0, false},
                    EnvStandardCase{"Tiff", "1", 1, false},
                    EnvStandardCase{"RawGivesMakersFormat", "7", 0, true},
                    EnvStandardCase{"MapSheetGivesMakersFormat", "17", 0, true}),
    [](const testing::TestParamInfo<EnvStandardCase>& info) { return std::string(info.param.label); });

struct RebindCase {
  const char* label;
  bool read_back;       // rqx_open_mn rather than rqx_open_w
  bool header_written;
  bool rebinds;
};

void PrintTo(const RebindCase& c, std::ostream* os) { *os << c.label; }

class StandardRebinding : public testing::TestWithParam<RebindCase> {};

TEST_P(StandardRebinding, HeaderId500RebindsUntilTheHeaderIsWritten) {
  const RebindCase& c = GetParam();
  TempDir tmp;
  SpyWriters spies;
  std::string path = tmp.path("new.img");
  GFILE* f = c.read_back ? rqx_open_mn(path.c_str()) : rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->open_mode, c.read_back ? RQX_MODE_WRITE_MODIFY : RQX_MODE_WRITE);
  ASSERT_EQ(f->standard, 0);
  ASSERT_EQ(f->putline, &spy_putline);
  if (c.header_written) f->flags |= RQX_F_HEADER_WRITTEN;

  int tiff = 1;
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_STANDARD, &tiff), 0);
  if (c.rebinds) {
    EXPECT_EQ(g_writers.calls, (std::vector<int>{0, 1}));
    EXPECT_EQ(g_writers.standard_seen.back(), 1);
    EXPECT_EQ(f->standard, 1);
    EXPECT_EQ(g_writers.freespecs[0], 1) << "the old format's private data must be released";
    // The slots of the old format must not survive the change.
    EXPECT_EQ(f->putline, &putline_dummy);
  } else {
    EXPECT_EQ(g_writers.calls, std::vector<int>{0});
    EXPECT_EQ(f->standard, 0);
    EXPECT_EQ(g_writers.freespecs[0], 0);
    EXPECT_EQ(f->putline, &spy_putline);
  }
  int value = -1;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_STANDARD, &value), 0);
  EXPECT_EQ(value, c.rebinds ? 1 : 0);
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(
    Opens, StandardRebinding,
    testing::Values(RebindCase{"WriteBeforeHeader", false, false, true},
                    RebindCase{"WriteAfterHeader", false, true, true},
                    RebindCase{"ReadBackBeforeHeader", true, false, true},
                    RebindCase{"ReadBackAfterHeaderIgnored", true, true, false}),
    [](const testing::TestParamInfo<RebindCase>& info) { return std::string(info.param.label); });

TEST(WriteOpen, SameStandardKeepsTheBinding) {
  TempDir tmp;
  SpyWriters spies;
  GFILE* f = rqx_open_w(tmp.path("a.img").c_str());
  ASSERT_NE(f, nullptr);
  void* specs = f->specs;
  int zero = 0;
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_STANDARD, &zero), 0);
  EXPECT_EQ(RQX_set_standard(f, 0), 0);
  EXPECT_EQ(g_writers.calls, std::vector<int>{0});
  EXPECT_EQ(g_writers.freespecs[0], 0);
  EXPECT_EQ(f->specs, specs);
  rqx_close(f);
}

struct SetStandardCase {
  int standard;
  int writer;   // stand-in that must run
  bool unknown_message;
};

void PrintTo(const SetStandardCase& c, std::ostream* os) { *os << c.standard; }

class SetStandard : public testing::TestWithParam<SetStandardCase> {};

TEST_P(SetStandard, BindsByNumberAndFallsBackToTheMakersFormat) {
  const SetStandardCase& c = GetParam();
  TempDir tmp;
  SpyWriters spies;
  WriterGuard gif(2, spy_write_open_2);
  GFILE* f = rqx_open_w(tmp.path("a.img").c_str());
  ASSERT_NE(f, nullptr);
  DebugLevel debug(1);
  testing::internal::CaptureStderr();
  int r = RQX_set_standard(f, c.standard);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g_writers.calls, (std::vector<int>{0, c.writer}));
  EXPECT_EQ(f->standard, c.writer);
  EXPECT_EQ(g_writers.freespecs[0], 1);
  if (c.unknown_message) {
    EXPECT_THAT(err, HasSubstr("Unknown standard "));
  } else {
    EXPECT_THAT(err, Not(HasSubstr("Unknown standard")));
  }
  rqx_close(f);
}

INSTANTIATE_TEST_SUITE_P(Numbers, SetStandard,
                         testing::Values(SetStandardCase{1, 1, false}, SetStandardCase{2, 2, false},
                                         SetStandardCase{7, 0, true}, SetStandardCase{8, 0, true},
                                         SetStandardCase{17, 0, true}, SetStandardCase{22, 0, true},
                                         SetStandardCase{99, 0, true}),
                         [](const testing::TestParamInfo<SetStandardCase>& info) {
                           return "Standard" + std::to_string(info.param.standard);
                         });

// ---- Failure and replacement ---------------------------------------------------------------------

struct UnboundCase {
  const char* label;
  bool registered;  // a write open exists for the standard but fails
};

void PrintTo(const UnboundCase& c, std::ostream* os) { *os << c.label; }

class UnboundWriteFormat : public testing::TestWithParam<UnboundCase> {};

TEST_P(UnboundWriteFormat, FailsTheOpenAndLeavesAnExistingFileAsItWas) {
  TempDir tmp;
  reset_writer_log();
  g_writers.fail = true;
  WriterGuard calv(0, GetParam().registered ? spy_write_open_0 : nullptr);
  std::string path = tmp.path("out.img");
  write_file(path, text("OLD CONTENTS"));

  EXPECT_EQ(rqx_open_w(path.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);
  EXPECT_EQ(read_file(path), text("OLD CONTENTS"));
  EXPECT_EQ(tmp.entries(), std::vector<std::string>{"out.img"});

  // A new name: nothing but (at most) the file itself may be left behind.
  std::string fresh = tmp.path("fresh.img");
  EXPECT_EQ(rqx_open_mn(fresh.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);
  for (const auto& e : tmp.entries()) {
    EXPECT_TRUE(e == "out.img" || e == "fresh.img") << "left behind: " << e;
  }
  reset_writer_log();
}

INSTANTIATE_TEST_SUITE_P(Writers, UnboundWriteFormat,
                         testing::Values(UnboundCase{"NoneRegistered", false},
                                         UnboundCase{"OpenFails", true}),
                         [](const testing::TestParamInfo<UnboundCase>& info) {
                           return std::string(info.param.label);
                         });

TEST(WriteOpen, NamedFileReplacesTheOldOneOnlyAtClose) {
  TempDir tmp;
  SpyWriters spies;
  std::string path = tmp.path("out.img");
  write_file(path, text("OLD CONTENTS THAT ARE LONGER"));

  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->fwrite("NEW", 1, 3, f->file), 3u);
  f->fflush(f->file);
  EXPECT_EQ(read_file(path), text("OLD CONTENTS THAT ARE LONGER"));
  rqx_close(f);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(read_file(path), text("NEW"));
  EXPECT_EQ(tmp.entries(), std::vector<std::string>{"out.img"});
}

// A format whose close cannot complete the file (a strip or directory it could not
// write) leaves its status: the close reports it, and the half-written file goes instead
// of replacing the old one.
void close_that_fails(GFILE* f) { f->status = RQX_WRITE_FAILED; }

TEST(WriteOpen, AFileTheFormatCouldNotCompleteIsDiscardedAtClose) {
  TempDir tmp;
  SpyWriters spies;
  std::string path = tmp.path("out.img");
  write_file(path, text("OLD"));
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->fwrite("HALF A FILE", 1, 11, f->file), 11u);
  f->close = close_that_fails;
  rqx_close(f);
  EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  EXPECT_EQ(read_file(path), text("OLD"));
  EXPECT_EQ(tmp.entries(), std::vector<std::string>{"out.img"});
}

// Standard output goes to another file for a scope (its buffer flushed on both sides and
// its error mark cleared at the end). Nothing may be asserted meanwhile: a failure would
// print there.
class StandardOutputTo {
 public:
  explicit StandardOutputTo(const char* path) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(path, O_WRONLY);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~StandardOutputTo() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    std::clearerr(stdout);
  }
  StandardOutputTo(const StandardOutputTo&) = delete;
  StandardOutputTo& operator=(const StandardOutputTo&) = delete;

 private:
  int saved_;
};

// Writes that failed while the file was open (a device that takes nothing, a file
// outgrowing the room there is) fail the close, however long ago they failed: the image
// is not reported written, and the file it was to replace stays as it was.
TEST(WriteOpen, AWriteThatFailedWhileOpenFailsTheClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  enum Target { DEVICE, SIZE_LIMIT, STANDARD_OUTPUT };
  const struct {
    const char* label;
    Target target;
  } cases[] = {{"a link to a full device", DEVICE},
               {"a file over the size limit", SIZE_LIMIT},
               {"standard output on a full device", STANDARD_OUTPUT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    const std::string path = tmp.path("out.img");
    if (c.target == DEVICE) std::filesystem::create_symlink("/dev/full", path);
    if (c.target == SIZE_LIMIT) write_file(path, text("OLD"));
    GFILE* f = nullptr;
    int put_failures = 0;
    int32_t status = 0;
    {
      std::optional<FileSizeLimit> limit;
      if (c.target == SIZE_LIMIT) limit.emplace(16 * 1024);
      std::optional<StandardOutputTo> output;
      if (c.target == STANDARD_OUTPUT) output.emplace("/dev/full");
      f = rqx_open_w(c.target == STANDARD_OUTPUT ? nullptr : path.c_str());
      if (f) {
        set_int(f, RQX_HDR_WIDTH, 600);
        set_int(f, RQX_HDR_HEIGHT, 100);
        set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE);
        std::vector<unsigned char> line = random_bytes(600, 7);
        for (int y = 0; y < 100; ++y) put_failures += rqx_put_line(f, line.data()) != 0;
        rqx_close(f);
        status = last_status();
      }
    }
    ASSERT_NE(f, nullptr);
    EXPECT_GT(put_failures, 0) << "the writes were to fail";
    EXPECT_EQ(status, RQX_WRITE_FAILED);
    if (c.target == SIZE_LIMIT) {
      EXPECT_EQ(read_file(path), text("OLD"));
      EXPECT_EQ(tmp.entries(), std::vector<std::string>{"out.img"});
    }
  }
}

// A caller that gives up a file it was writing discards it: a new file is not made, and
// an old one keeps its contents.
TEST(WriteOpen, ADiscardedFileLeavesNothingOrTheOldFile) {
  const struct {
    const char* label;
    bool old_file;
  } cases[] = {{"new file", false}, {"old file", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    SpyWriters spies;
    std::string path = tmp.path("out.img");
    if (c.old_file) write_file(path, text("OLD"));
    GFILE* f = rqx_open_w(path.c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->fwrite("HALF A FILE", 1, 11, f->file), 11u);
    rqx_discard(f);
    if (c.old_file) {
      EXPECT_EQ(read_file(path), text("OLD"));
      EXPECT_EQ(tmp.entries(), std::vector<std::string>{"out.img"});
    } else {
      EXPECT_EQ(tmp.entries(), std::vector<std::string>{});
    }
  }
}

struct CatalogueLog {
  int calls = 0;
  bool fail = false;
};
CatalogueLog g_catalogue;

void catalogue_close(GFILE*) {}

int spy_open_catalogue(GFILE* f) {
  ++g_catalogue.calls;
  if (g_catalogue.fail) {
    f->status = RQX_NOT_STANDARD;
    return 0;
  }
  f->close = catalogue_close;
  return 1;
}

TEST(WriteOpen, ExistingSuperTileCatalogueIsOpenedForAddingTiles) {
  TempDir tmp;
  SpyWriters spies;
  RQX_OPEN_W_FN saved = RQX_open_su_tile_w_hook;
  RQX_open_su_tile_w_hook = spy_open_catalogue;
  g_catalogue = CatalogueLog();
  std::string path = tmp.path("tiles.sut");
  std::vector<unsigned char> catalogue = text("SUPERT! catalogue body");
  write_file(path, catalogue);

  GFILE* f = rqx_open_w(path.c_str());
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(g_catalogue.calls, 1);
  EXPECT_TRUE(g_writers.calls.empty()) << "a catalogue is not rewritten in a standard";
  if (f) rqx_close(f);
  EXPECT_EQ(read_file(path), catalogue);

  g_catalogue.fail = true;
  EXPECT_EQ(rqx_open_w(path.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  EXPECT_EQ(read_file(path), catalogue);
  EXPECT_EQ(tmp.entries(), std::vector<std::string>{"tiles.sut"});

  // Six letters of the magic are not a catalogue: the file is replaced as any other.
  g_catalogue = CatalogueLog();
  write_file(path, text("SUPERT?"));
  f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g_catalogue.calls, 0);
  EXPECT_EQ(g_writers.calls, std::vector<int>{0});
  ASSERT_EQ(f->fwrite("x", 1, 1, f->file), 1u);  // the stand-in format writes nothing itself
  rqx_close(f);
  EXPECT_EQ(read_file(path), text("x"));
  RQX_open_su_tile_w_hook = saved;
}

// Before replacing a file the open looks whether it is a catalogue; a pipe or device is
// never looked at: the look would block on a pipe with no writer, or take bytes from it.
TEST(WriteOpen, APipeIsWrittenWithoutBeingLookedAt) {
  TempDir tmp;
  SpyWriters spies;
  const std::string path = tmp.path("out.pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const int end = open(path.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(end, 0);
  ASSERT_EQ(write(end, "SUPERT! in the pipe", 19), 19);
  EXPECT_EQ(RQX_stdio_probe(path.c_str()), nullptr);
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g_writers.calls, std::vector<int>{0});
  rqx_close(f);
  char got[32] = {};
  EXPECT_EQ(read(end, got, 19), 19);
  EXPECT_EQ(std::string(got), "SUPERT! in the pipe");
  close(end);
}

TEST(WriteOpen, ReadBackOpenReadsWhatItWrote) {
  TempDir tmp;
  SpyWriters spies;
  std::string path = tmp.path("rb.img");
  GFILE* f = rqx_open_mn(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->fwrite("ABCDEFGH", 1, 8, f->file), 8u);
  ASSERT_EQ(f->fseek(f->file, 2, 0), 0);
  char back[6] = {};
  EXPECT_EQ(f->fread(back, 1, 6, f->file), 6u);
  EXPECT_EQ(std::string(back, 6), "CDEFGH");
  rqx_close(f);
  EXPECT_EQ(read_file(path), text("ABCDEFGH"));
}

TEST(WriteOpen, StandardOutputIsFlushedAndLeftOpen) {
  SpyWriters spies;
  fflush(stdout);
  GFILE* f = rqx_open_w(nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->file, static_cast<void*>(stdout));
  EXPECT_EQ(f->open_mode, RQX_MODE_WRITE);
  rqx_close(f);
  EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1) << "standard output was closed";
}

TEST(WriteOpen, InMemoryFileWritesIntoTheCallersBlock) {
  SpyWriters spies;
  MemFile mem(64);
  GFILE* f = rqx_open_w(mem.name().c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->file, &mem.desc);
  EXPECT_NE(f->flags & RQX_F_INMEM, 0u);
  EXPECT_EQ(f->fwrite("xyz", 1, 3, f->file), 3u);
  rqx_close(f);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(mem.desc.position, 3u);
  EXPECT_EQ(mem.data[0], 'x');
  EXPECT_EQ(mem.data[2], 'z');
}

TEST(WriteOpen, InMemoryNameWithoutAKeyFails) {
  SpyWriters spies;
  MemFile mem(16);
  for (const std::string& name : {std::string("/INMEM/0"), "/INMEM/" + std::to_string(mem.key + 100000)}) {
    rqx_set_last_status(0);
    EXPECT_EQ(rqx_open_w(name.c_str()), nullptr) << name;
    EXPECT_EQ(last_status(), RQX_NO_MEMORY) << name;
  }
  EXPECT_TRUE(g_writers.calls.empty());
}

}  // namespace
