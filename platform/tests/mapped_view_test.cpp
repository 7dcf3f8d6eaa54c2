// Mapped views: windows at page-aligned offsets that show the file's bytes, refusal of
// files that cannot be mapped and of views that do not fit.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/tests/scratch.h"

namespace {

constexpr int64_t kFileSize = 300000;
constexpr int64_t kWindow = 131072;  // the 128 KiB step callers move their views by

std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 256) & 0xff);
  return bytes;
}

class MappedView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    path_ = dir_ / "raster.bin";
    bytes_ = pattern(kFileSize);
    write_bytes(path_, bytes_);
  }
  ScratchDir dir_;
  std::string path_;
  std::string bytes_;
};

TEST_F(MappedView, ShowsTheFileFromAnOffset) {
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  ASSERT_NE(h, nullptr);
  HMAPPING m = CreateFileMapping(h, PAGE_READONLY);
  ASSERT_NE(m, nullptr);
  // The mapping stands on its own once made.
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(plat_mapping_size(m), kFileSize);

  const uint64_t length = uint64_t(kFileSize - kWindow);
  const void* view = MapViewOfFile(m, FILE_MAP_READ, kWindow, length);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::memcmp(view, bytes_.data() + kWindow, length), 0);
  const void* first = MapViewOfFile(m, FILE_MAP_READ, 0, kWindow);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::memcmp(first, bytes_.data(), kWindow), 0);

  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_TRUE(UnmapViewOfFile(first));
  EXPECT_TRUE(CloseMapping(m));
}

TEST_F(MappedView, RefusesViewsThatDoNotFit) {
  struct Case {
    int64_t offset;
    uint64_t length;
  };
  const Case cases[] = {
      {100, 1000},                                     // not on a page boundary
      {kWindow, uint64_t(kFileSize - kWindow + 1)},    // one byte past the end
      {0, 0},                                          // nothing
      {3 * kWindow, 1},                                // starts past the end
      {-kWindow, 10},
  };
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0);
  ASSERT_NE(h, nullptr);
  HMAPPING m = CreateFileMapping(h, PAGE_READONLY);
  ASSERT_NE(m, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, c.offset, c.length), nullptr)
        << c.offset << "+" << c.length;
    EXPECT_EQ(plat_last_error(), EINVAL);
  }
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 10), nullptr);  // a read-only mapping
  EXPECT_EQ(plat_last_error(), EACCES);
  EXPECT_EQ(CreateFileMapping(h, PAGE_READWRITE), nullptr);      // on a read-only handle
  EXPECT_TRUE(CloseMapping(m));
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(MappedView, WritableViewChangesTheFile) {
  HANDLE h = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
  ASSERT_NE(h, nullptr);
  HMAPPING m = CreateFileMapping(h, PAGE_READWRITE);
  ASSERT_NE(m, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, kWindow, 4));
  ASSERT_NE(view, nullptr);
  std::memcpy(view, "EDIT", 4);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseMapping(m));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(read_bytes(path_).substr(kWindow, 4), "EDIT");
}

TEST_F(MappedView, FilesThatCannotBeMappedGiveNull) {
  const std::string empty = dir_ / "empty.bin";
  const std::string fifo = dir_ / "fifo";
  write_bytes(empty, "");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Read and write, so that opening the FIFO does not wait for a writer.
  for (const std::string& path : {empty, fifo, std::string("/dev/null")}) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    ASSERT_NE(h, nullptr) << path;
    EXPECT_EQ(CreateFileMapping(h, PAGE_READONLY), nullptr) << path;
    EXPECT_TRUE(CloseHandle(h));
  }
  EXPECT_EQ(CreateFileMapping(nullptr, PAGE_READONLY), nullptr);
  EXPECT_EQ(plat_mapping_size(nullptr), -1);
}

}  // namespace
