// File handles: dispositions, reading, writing, moving the position, the size, the
// standard handles and the per-thread error.

#include <gtest/gtest.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/files.h"
#include "platform/tests/scratch.h"

namespace {

// Each test gets a fresh fixture object and so a scratch directory of its own; files left by one
// test cannot change the outcome of another.
class Handles : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test works on paths below a
  // directory that was not made.
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  ScratchDir dir_;
};

TEST_F(Handles, ReadWriteSeekAndSize) {
  const std::string path = dir_ / "data.bin";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));  // OPEN_ALWAYS creates at once
  uint32_t done = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done));
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(GetFileSize(h), 10);

  char buffer[16] = {};
  // The write left ten bytes, so three back from the end is 7. The 16-byte read then succeeds with
  // only the 3 bytes that remain.
  EXPECT_EQ(SetFilePointer(h, -3, FILE_END), 7);
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done));
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(std::string(buffer, done), "789");
  // Reading at the end still returns true; only the zero count tells the end from a failure.
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done));
  EXPECT_EQ(done, 0u);  // the end

  // 2 from the start, then 3 further on, gives 5, where the digits "56" lie.
  EXPECT_EQ(SetFilePointer(h, 2, FILE_BEGIN), 2);
  EXPECT_EQ(SetFilePointer(h, 3, FILE_CURRENT), 5);
  ASSERT_TRUE(ReadFile(h, buffer, 2, &done));
  EXPECT_EQ(std::string(buffer, done), "56");
  EXPECT_EQ(SetFilePointer(h, -1, FILE_BEGIN), -1);
  EXPECT_EQ(plat_last_error(), EINVAL);
  EXPECT_EQ(SetFilePointer(h, 0, 7), -1);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(read_bytes(path), "0123456789");
}

TEST_F(Handles, DispositionsOnMissingAndExistingFiles) {
  const std::string missing = dir_ / "missing.bin";
  EXPECT_EQ(CreateFileA(missing.c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0), nullptr);
  EXPECT_EQ(plat_last_error(), ENOENT);
  EXPECT_EQ(CreateFileA(missing.c_str(), GENERIC_WRITE, 0, TRUNCATE_EXISTING, 0), nullptr);
  EXPECT_EQ(plat_last_error(), ENOENT);

  const std::string existing = dir_ / "Existing.bin";
  write_bytes(existing, "abc");
  // The name differs from the file on disk only in letter case, and that already counts as
  // existing for CREATE_NEW.
  EXPECT_EQ(CreateFileA((dir_ / "existing.BIN").c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0),
            nullptr);
  EXPECT_EQ(plat_last_error(), EEXIST);

  HANDLE h = CreateFileA(existing.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetFileSize(h), 3);  // opened, not truncated
  EXPECT_TRUE(CloseHandle(h));

  h = CreateFileA(existing.c_str(), GENERIC_WRITE, 0, TRUNCATE_EXISTING, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetFileSize(h), 0);
  EXPECT_TRUE(CloseHandle(h));

  EXPECT_EQ(CreateFileA(dir_.path().c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0), nullptr);
  // 99 is no disposition, so the call is refused although the file is there.
  EXPECT_EQ(CreateFileA(existing.c_str(), GENERIC_READ, 0, 99, 0), nullptr);
  EXPECT_EQ(plat_last_error(), EINVAL);
}

TEST(StdHandles, AreTheSameEveryCallAndNeverClosed) {
  for (int which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetStdHandle(which), h);
    EXPECT_TRUE(CloseHandle(h));
    // The constant doubles as the descriptor number here. F_GETFD gives -1 on a closed descriptor,
    // so this shows that CloseHandle returned true yet left it open.
    EXPECT_NE(fcntl(which, F_GETFD), -1) << "fd " << which << " was closed";
  }
  EXPECT_NE(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
  EXPECT_EQ(GetStdHandle(3), nullptr);
}

TEST(LastError, BelongsToTheThreadThatFailed) {
  EXPECT_EQ(CreateFileA("/no/such/file", GENERIC_READ, 0, OPEN_EXISTING, 0), nullptr);
  ASSERT_EQ(plat_last_error(), ENOENT);
  // The thread fails with a different error, EINVAL, so a variable shared between threads would no
  // longer hold ENOENT after the join.
  std::thread other([] {
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_EQ(plat_last_error(), EINVAL);
  });
  other.join();
  EXPECT_EQ(plat_last_error(), ENOENT);
}

}  // namespace
