// The file-open library: mode table, local mode, the log stream and its lines from
// several threads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/tests/scratch.h"
#include "qzfile/qzfile.h"

namespace {

// A log stream over a scratch file, read back as text.
class Log {
 public:
  Log() : path_(dir_ / "deps.txt") {
    stream_ = std::fopen(path_.c_str(), "w");
    EXPECT_EQ(qz_fopen_set_log(stream_), stream_);
  }
  ~Log() {
    qz_fopen_end_log();
    if (stream_) std::fclose(stream_);
  }
  std::string text() {
    EXPECT_EQ(qz_fopen_end_log(), 0);
    return read_bytes(path_);
  }

 private:
  ScratchDir dir_;
  std::string path_;
  FILE* stream_ = nullptr;
};

void close(FILE* f) {
  if (f) std::fclose(f);
}

}  // namespace

TEST(QzFile, ModesOfTheTableAndOthers) {
  ScratchDir dir;
  const std::string file = dir / "f.txt";
  write_bytes(file, "abc");
  struct Case {
    const char* mode;
    bool opens;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"r", true, true},    {"rb", true, true},   {"rt", true, true},  {"r+", true, true},
      {"r+b", true, true},  {"rt+", true, true},  {"a", true, false},  {"ab+", true, false},
      {"at", true, false},  {"w+t", true, false}, {"wb", true, false}, {"rw", false, false},
      {"R", false, false},  {"", false, false},   {"rbx", false, false}, {"wx", false, false},
  };
  for (const Case& c : cases) {
    write_bytes(file, "abc");
    Log log;
    errno = 0;
    FILE* f = qz_fopen(file.c_str(), c.mode);
    EXPECT_EQ(f != nullptr, c.opens) << c.mode;
    if (!c.opens) {
      EXPECT_EQ(errno, EINVAL) << c.mode;
    }
    close(f);
    EXPECT_EQ(log.text(), c.logged ? file + "\n" : "") << c.mode;
    if (!c.opens) {
      EXPECT_EQ(read_bytes(file), "abc") << c.mode;
    }
  }
}

// A stream the library opened is the program's own: discarding it keeps the old file,
// closing it replaces the file whole.
TEST(QzFile, WrittenFilesReplaceTheOldOneOnlyOnClose) {
  ScratchDir dir;
  const std::string file = dir / "image.rgb";
  write_bytes(file, "old");
  FILE* f = qz_fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("partial", f);
  EXPECT_EQ(plat_fdiscard(f), 0);
  EXPECT_EQ(read_bytes(file), "old");
  f = qz_fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  EXPECT_EQ(read_bytes(file), "old");
  EXPECT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_bytes(file), "new");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"image.rgb"});
}

TEST(QzFile, FailedOpenIsNotLogged) {
  ScratchDir dir;
  Log log;
  errno = 0;
  EXPECT_EQ(qz_fopen((dir / "missing").c_str(), "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(qz_fopen(nullptr, "r"), nullptr);
  qz_LOG_FILE((dir / "image.rgb").c_str());
  qz_LOG_FILE(nullptr);
  qz_CHECK_LOCAL("c:\\x\\y");
  EXPECT_EQ(log.text(), dir / "image.rgb" + "\n");
}

TEST(QzFile, WindowsPathsAndLetterCase) {
  ScratchDir dir;
  write_bytes(dir / "House.DGN", "x");
  Log log;
  const std::string windows = dir.path() + "\\house.dgn";
  FILE* f = qz_fopen(windows.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  close(f);
  EXPECT_EQ(log.text(), windows + "\n");
}

TEST(QzFile, LogLinesFromManyThreadsStayWhole) {
  Log log;
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string name = "thread" + std::to_string(t) + std::string(200, 'x');
      for (int i = 0; i < kLines; ++i) qz_LOG_FILE(name.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  const std::string text = log.text();
  size_t lines = 0, at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(at, end - at);
    EXPECT_EQ(line.size(), 207u);
    EXPECT_EQ(line.substr(7), std::string(200, 'x'));
    at = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, size_t(kThreads * kLines));
}

// Local mode lasts for the rest of the process, so it runs last: the library is loaded
// once per test program.
// A file read is known under every name that reaches it; a file only written is not.
TEST(QzFile, FilesReadAreKnownByIdentity) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "sub");
  write_bytes(dir / "read.dgn", "design");
  write_bytes(dir / "written.tif", "old");
  std::filesystem::create_symlink(dir / "read.dgn", dir / "link.tif");
  std::filesystem::create_hard_link(dir / "read.dgn", dir / "hard.tif");
  close(qz_fopen((dir / "read.dgn").c_str(), "rb"));
  close(qz_fopen((dir / "written.tif").c_str(), "wb"));
  const std::string read_path = std::filesystem::canonical(dir / "read.dgn").string();
  struct Case {
    std::string path;
    int known;
  } cases[] = {
      {dir / "read.dgn", 1},     {dir / "sub/../read.dgn", 1}, {dir / "link.tif", 1},
      {dir / "hard.tif", 1},     {dir / "written.tif", 0},     {dir / "missing.dgn", 0},
      {dir / "READ.DGN.tif", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    char name[4096] = "";
    EXPECT_EQ(qz_file_was_read(c.path.c_str(), name, sizeof name), c.known) << c.path;
    if (c.known) {
      EXPECT_EQ(std::string(name), read_path) << c.path;
    }
  }
  // Files read and removed leave their identities free; new files that take them were
  // never read.
  for (int i = 0; i < 32; ++i) {
    const std::string read = dir / ("gone" + std::to_string(i) + ".dgn");
    write_bytes(read, "design");
    close(qz_fopen(read.c_str(), "rb"));
    std::filesystem::remove(read);
  }
  for (int i = 0; i < 32; ++i) {
    const std::string fresh = dir / ("new" + std::to_string(i) + ".tif");
    write_bytes(fresh, "image");
    EXPECT_EQ(qz_file_was_read(fresh.c_str(), nullptr, 0), 0) << fresh;
  }
  // A name that no longer exists is compared by its full path.
  std::filesystem::remove(dir / "hard.tif");
  std::filesystem::remove(dir / "link.tif");
  std::filesystem::remove(dir / "read.dgn");
  EXPECT_EQ(qz_file_was_read((dir / "sub/../read.dgn").c_str(), nullptr, 0), 1);
  EXPECT_EQ(qz_file_was_read((dir / "sub/read.dgn").c_str(), nullptr, 0), 0);
}

TEST(QzFileLocal, PathsCutToTheirFileName) {
  ScratchDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  write_bytes(dir / "house.dgn", "h");
  write_bytes(dir / "c\\d", "odd");
  qz_fopen_local();
  {
    Log log;
    FILE* f = qz_fopen("c:\\data\\models\\house.dgn", "r");
    EXPECT_NE(f, nullptr);
    close(f);
    f = qz_fopen("a\\b/c\\d", "r");  // cut after the last '/': "c\d", which is c/d here
    EXPECT_EQ(f, nullptr);
    close(f);
    std::filesystem::create_directories(dir / "c");
    write_bytes(dir / "c/d", "d");
    f = qz_fopen("a\\b/c\\d", "r");
    EXPECT_NE(f, nullptr);
    close(f);
    f = qz_fopen("/elsewhere/out.rgb", "w");
    EXPECT_NE(f, nullptr);
    close(f);
    EXPECT_EQ(log.text(), "house.dgn\nc\\d\n");
  }
  // The files read are known under the names local mode cuts to.
  EXPECT_STREQ(qz_fopen_path("c:\\far\\away\\HOUSE.dgn"), "HOUSE.dgn");
  EXPECT_EQ(qz_file_was_read("c:\\far\\away\\house.dgn", nullptr, 0), 1);
  EXPECT_EQ(qz_file_was_read("/elsewhere/out.rgb", nullptr, 0), 0);
  EXPECT_EQ(read_bytes(dir / "out.rgb"), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "out.rgb"));
  ASSERT_EQ(chdir(old), 0);
}

// A folder is no file to read, also in local mode where a name is cut to a folder of the
// current directory: the open fails with EISDIR and nothing is listed or recorded.
TEST(QzFileLocal, FolderIsNoFileToRead) {
  ScratchDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  std::filesystem::create_directories(dir / "models");
  Log log;
  for (const std::string& name : {dir / "models", std::string("models")}) {
    errno = 0;
    FILE* f = qz_fopen(name.c_str(), "r");
    EXPECT_EQ(f, nullptr) << name;
    EXPECT_EQ(errno, EISDIR) << name;
    close(f);
  }
  qz_fopen_local();
  for (const char* name : {"c:\\data\\models", "/far/away/models", "c:\\data\\models\\"}) {
    FILE* f = qz_fopen(name, "rb");
    EXPECT_EQ(f, nullptr) << name;
    close(f);
    f = qz_fopen(name, "w");
    EXPECT_EQ(f, nullptr) << name;
    close(f);
  }
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(qz_file_was_read("models", nullptr, 0), 0);
  ASSERT_EQ(chdir(old), 0);
}

// A log whose lines could not be written (a full disk) makes the end of the log fail,
// also when the lost lines left the stream's buffer before the end.
TEST(QzFile, LogThatCannotBeWrittenFailsAtItsEnd) {
  ScratchDir dir;
  write_bytes(dir / "house.dgn", "h");
  for (const bool unbuffered : {false, true}) {
    FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    if (unbuffered) std::setvbuf(full, nullptr, _IONBF, 0);
    ASSERT_EQ(qz_fopen_set_log(full), full);
    FILE* f = qz_fopen((dir / "house.dgn").c_str(), "r");
    ASSERT_NE(f, nullptr);
    close(f);
    EXPECT_NE(qz_fopen_end_log(), 0) << (unbuffered ? "unbuffered" : "buffered");
    std::fclose(full);
  }
}

// A file the process created itself and reads back is its own output: it is not listed.
TEST(QzFile, FileWrittenBeforeIsNotListedWhenReadBack) {
  ScratchDir dir;
  const std::string own = dir / "eye.rgb";
  const std::string input = dir / "house.dgn";
  write_bytes(input, "design");
  close(qz_fopen(own.c_str(), "wb"));
  Log log;
  close(qz_fopen(own.c_str(), "rb"));
  qz_LOG_FILE(own.c_str());
  close(qz_fopen(input.c_str(), "rb"));
  qz_LOG_FILE(input.c_str());
  EXPECT_EQ(log.text(), input + "\n" + input + "\n");
}

// A look at a file about to be replaced opens regular files only, and is no read of the
// render's: nothing logged, nothing known as read. A pipe would block the open.
TEST(QzFile, ProbeOpensRegularFilesWithoutCountingThem) {
  ScratchDir dir;
  write_bytes(dir / "old.tif", "old image");
  std::filesystem::create_directories(dir / "folder.tif");
  ASSERT_EQ(mkfifo((dir / "pipe.tif").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* mode;
    bool opens;
    int error;
  } cases[] = {
      {dir / "old.tif", "rb", true, 0},          {dir / "OLD.TIF", "rb", true, 0},
      {dir / "pipe.tif", "rb", false, ENOENT},   {dir / "folder.tif", "rb", false, ENOENT},
      {dir / "missing.tif", "rb", false, ENOENT}, {dir / "old.tif", "wb", false, EINVAL},
      {dir / "old.tif", "rw", false, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.mode);
    Log log;
    errno = 0;
    FILE* f = qz_fopen_probe(c.path.c_str(), c.mode);
    EXPECT_EQ(f != nullptr, c.opens);
    if (f) {
      char head[4] = {};
      EXPECT_EQ(std::fread(head, 1, 3, f), 3u);
      EXPECT_EQ(std::string(head), "old");
    } else {
      EXPECT_EQ(errno, c.error);
    }
    close(f);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(qz_file_was_read(c.path.c_str(), nullptr, 0), 0);
  }
  EXPECT_EQ(read_bytes(dir / "old.tif"), "old image");
}
