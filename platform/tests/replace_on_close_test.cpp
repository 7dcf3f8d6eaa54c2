// A file written with plat_fopen "w" modes or CreateFileA CREATE_ALWAYS replaces the old
// one only when it was written whole; until then, and after any failure, the old file is
// what readers see, and no temporary file is left behind, also when the writer is killed
// and removes its temporaries on the way out. Files a PlatTempFile holds go with their
// holder, at exit, or on the way out of a killed process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/file_size_limit.h"
#include "platform/tests/scratch.h"

namespace {

// Watches the target's bytes and the directory listing to see when a newly written file takes the
// old one's place. The fixture puts one file with known contents in a scratch directory; the tests
// open it by stream or handle, write, and then close, discard, fail or die. A second entry in the
// listing is the temporary file beside the target, and its absence afterwards shows the cleanup.
// Writers that die run in the child process of a gtest death test, so the parent can look at what
// they left. The TempFile tests at the end need no fixture and follow the ownership of files held
// by PlatTempFile.
class ReplaceOnClose : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    target_ = dir_ / "drawing.kxa";
    write_bytes(target_, "old contents");
  }
  ScratchDir dir_;
  std::string target_;
};

TEST_F(ReplaceOnClose, DiscardedStreamLeavesTheOldFileAndNothingBeside) {
  FILE* f = plat_fopen(target_.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  ASSERT_GT(std::fputs("half a header", f), 0);
  // Ends the stream in place of fclose, so f must not be used or closed after this.
  EXPECT_EQ(plat_fdiscard(f), 0);
  EXPECT_EQ(read_bytes(target_), "old contents");
  EXPECT_EQ(entries(dir_.path()).size(), 1u);
}

// A relative name is the file of the folder that was current at the open: closed after
// the program moved into another folder, the stream still replaces that file and leaves
// no temporary file in either folder; a writer that dies there still removes it.
TEST_F(ReplaceOnClose, RelativeNameClosedInAnotherFolderReplacesItsOwnFile) {
  ScratchDir elsewhere;
  // The current folder belongs to the whole process, so it is put back before the checks and the
  // tests that follow.
  const std::string start = plat_getcwd();
  ASSERT_TRUE(plat_chdir(dir_.path()));
  FILE* f = plat_fopen("drawing.kxa", "w");
  FILE* dropped = plat_fopen("dropped.txt", "w");
  ASSERT_TRUE(plat_chdir(elsewhere.path()));
  ASSERT_NE(f, nullptr);
  ASSERT_NE(dropped, nullptr);
  ASSERT_GT(std::fputs("new contents", f), 0);
  ASSERT_GT(std::fputs("lost", dropped), 0);
  // Closed before the temporaries are removed, so this file has already taken its place and stays.
  EXPECT_EQ(std::fclose(f), 0);
  plat_remove_temporaries();  // as a killed writer does on the way out
  // The result is not checked: the temporary is already gone, and the listing below shows that
  // dropped.txt never came to be.
  std::fclose(dropped);
  ASSERT_TRUE(plat_chdir(start));
  EXPECT_EQ(read_bytes(target_), "new contents");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"drawing.kxa"});
  EXPECT_TRUE(entries(elsewhere.path()).empty());
}

TEST_F(ReplaceOnClose, DiscardingAPlainStreamOnlyClosesIt) {
  FILE* f = plat_fopen(target_.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(plat_fdiscard(f), 0);
  EXPECT_EQ(read_bytes(target_), "old contents");
}

TEST_F(ReplaceOnClose, OldFileStaysUntilTheStreamIsClosed) {
  FILE* f = plat_fopen(target_.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_GT(std::fputs("new contents, longer than before", f), 0);
  // The flush sends the text out of the stream's buffer. Without it the old contents could still
  // be seen merely because nothing had been written yet.
  ASSERT_EQ(std::fflush(f), 0);
  EXPECT_EQ(read_bytes(target_), "old contents");
  EXPECT_EQ(entries(dir_.path()).size(), 2u);  // the target and the file beside it

  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_bytes(target_), "new contents, longer than before");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"drawing.kxa"});
}

TEST_F(ReplaceOnClose, WriterThatDiesBeforeClosingLeavesTheOldFile) {
  const std::string target = target_;
  // _exit skips the closing of open streams and the exit handlers, so the replacement never gets
  // its chance. Nothing in this child removes the temporary, which is why only the target's bytes
  // are checked afterwards.
  EXPECT_EXIT(
      {
        FILE* f = plat_fopen(target.c_str(), "w");
        if (!f) _exit(2);
        std::fputs("half a file", f);
        std::fflush(f);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_bytes(target_), "old contents");
}

// What a killed writer calls before it ends: every file being written beside its target
// goes, whether a stream or a handle writes it; the targets stay; a close afterwards
// reports the failure and replaces nothing.
TEST_F(ReplaceOnClose, RemovingTheTemporariesKeepsEveryOldFile) {
  const std::string second = dir_ / "image.tif";
  write_bytes(second, "old image");
  FILE* f = plat_fopen(target_.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  HANDLE h = CreateFileA(second.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_GT(std::fputs("new contents", f), 0);
  ASSERT_EQ(std::fflush(f), 0);
  uint32_t written = 0;
  ASSERT_TRUE(WriteFile(h, "new image", 9, &written));
  // Two targets and one temporary file for each.
  EXPECT_EQ(entries(dir_.path()).size(), 4u);

  plat_remove_temporaries();
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"drawing.kxa", "image.tif"}));
  // With its temporary gone the close has nothing to move into place, and it must say so instead
  // of reporting success.
  EXPECT_EQ(std::fclose(f), EOF);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(read_bytes(target_), "old contents");
  EXPECT_EQ(read_bytes(second), "old image");
  EXPECT_EQ(entries(dir_.path()), (std::vector<std::string>{"drawing.kxa", "image.tif"}));
}

// Leaves through _exit because exit is not allowed in a signal handler; plat_remove_temporaries
// has to be fit to run there too. Status 3 tells this way out from the 0 and 2 that the test
// bodies use.
void remove_temporaries_and_end(int) {
  plat_remove_temporaries();
  _exit(3);
}

TEST_F(ReplaceOnClose, ASignalHandlerRemovesTheTemporariesOfAKilledWriter) {
  const std::string target = target_;
  // raise returns only after the handler has run, so the child reaches _exit(0), and fails the
  // test, only if the handler did not end it.
  EXPECT_EXIT(
      {
        signal(SIGTERM, remove_temporaries_and_end);
        FILE* f = plat_fopen(target.c_str(), "w");
        if (!f) _exit(2);
        std::fputs("half a file", f);
        std::fflush(f);
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(read_bytes(target_), "old contents");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"drawing.kxa"});
}

TEST_F(ReplaceOnClose, FailedWriteKeepsTheOldFileAndRemovesTheNewOne) {
  FILE* f = plat_fopen(target_.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  {
    // The close belongs inside this block, so that bytes still in the buffer meet the limit as
    // well. The result of fwrite is ignored on purpose: the close has to report a write that
    // failed before it.
    FileSizeLimit limit(4096);
    const std::string block(64 * 1024, 'x');
    std::fwrite(block.data(), 1, block.size(), f);
    EXPECT_EQ(std::fclose(f), EOF);
  }
  EXPECT_EQ(read_bytes(target_), "old contents");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"drawing.kxa"});
}

TEST_F(ReplaceOnClose, FailedHandleWriteKeepsTheOldFileAndRemovesTheNewOne) {
  HANDLE h = CreateFileA(target_.c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(h, nullptr);
  {
    FileSizeLimit limit(4096);
    const std::string block(64 * 1024, 'x');
    uint32_t written = 0;
    // Of the 65536 bytes asked for, 4096 fit. The call fails but still reports the part that was
    // written.
    EXPECT_FALSE(WriteFile(h, block.data(), uint32_t(block.size()), &written));
    EXPECT_EQ(written, 4096u);
    EXPECT_EQ(plat_last_error(), EFBIG);
  }
  // Closed outside the limit's block: the handle has to remember the failed write, or a file cut
  // at 4096 bytes would replace the old one.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(read_bytes(target_), "old contents");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"drawing.kxa"});
}

TEST_F(ReplaceOnClose, HandleReplacesTheFileOnClose) {
  HANDLE h = CreateFileA(target_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  ASSERT_NE(h, nullptr);
  uint32_t written = 0;
  ASSERT_TRUE(WriteFile(h, "fresh", 5, &written));
  // The size is that of the new file, not the 12 bytes still found under the target's name.
  EXPECT_EQ(GetFileSize(h), 5);
  EXPECT_EQ(read_bytes(target_), "old contents");
  ASSERT_TRUE(CloseHandle(h));
  EXPECT_EQ(read_bytes(target_), "fresh");
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"drawing.kxa"});
}

TEST_F(ReplaceOnClose, FailedRenameReportsEofAndRemovesTheNewFile) {
  FILE* f = plat_fopen(target_.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  // Something else puts a directory where the file was: the rename cannot land.
  std::filesystem::remove(target_);
  std::filesystem::create_directory(target_);
  // A directory with something in it can be neither renamed over nor removed by a plain rmdir.
  write_bytes(target_ + "/inside", "x");
  EXPECT_EQ(std::fclose(f), EOF);
  // The one entry left is the directory; the temporary went although the rename failed.
  EXPECT_EQ(entries(dir_.path()), std::vector<std::string>{"drawing.kxa"});
}

TEST_F(ReplaceOnClose, ReadBackModeReadsWhatWasWritten) {
  const std::string fresh = dir_ / "fresh.bin";
  FILE* f = plat_fopen(fresh.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  // The 1 is what glibc's fputs returns for success, not a length; the text has 11 characters.
  ASSERT_EQ(std::fputs("hello world", f), 1);
  // C requires a seek between writing and reading on one stream, and again before writing resumes.
  ASSERT_EQ(std::fseek(f, 6, SEEK_SET), 0);
  char word[6] = {};
  ASSERT_EQ(std::fread(word, 1, 5, f), 5u);
  EXPECT_STREQ(word, "world");
  // Five bytes read from offset 6 end at 11.
  EXPECT_EQ(std::ftell(f), 11);
  // Writing at the start overlays five bytes and cuts nothing off, so " world" stays behind
  // "HELLO".
  ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  std::fputs("HELLO", f);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(read_bytes(fresh), "HELLO world");
}

TEST_F(ReplaceOnClose, KeepsTheOldModeAndGivesNewFilesTheUmaskMode) {
  // The file that takes the target's place is a new one, so the old permissions must be carried
  // over to it.
  ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
  FILE* f = plat_fopen(target_.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fclose(f), 0);
  struct stat st;
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file gets 0666 without the bits of 027, which is 0640. The mask is put back before the
  // close, so the mode has to follow the mask in force at the open.
  const mode_t mask = umask(027);
  const std::string fresh = dir_ / "fresh";
  f = plat_fopen(fresh.c_str(), "w");
  umask(mask);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fclose(f), 0);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ReplaceOnClose, SymlinkKeepsPointingAtTheReplacedFile) {
  const std::string link = dir_ / "link.kxa";
  // Renaming onto the link's own name would turn it into a plain file and leave drawing.kxa old,
  // so the link must be followed to its target first.
  ASSERT_EQ(symlink("drawing.kxa", link.c_str()), 0);
  FILE* f = plat_fopen(link.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("through the link", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_bytes(target_), "through the link");
}

// A rename here would put a regular file where the device was; the S_ISCHR check shows the device
// is still there.
TEST_F(ReplaceOnClose, DeviceIsWrittenInPlace) {
  FILE* f = plat_fopen("/dev/null", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("discarded", f);
  EXPECT_EQ(std::fclose(f), 0);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ReplaceOnClose, AppendWritesInPlace) {
  FILE* f = plat_fopen(target_.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  std::fputs(" and more", f);
  ASSERT_EQ(std::fflush(f), 0);
  // Read before the close: appended text reaches the target at the flush, with no temporary in
  // between.
  EXPECT_EQ(read_bytes(target_), "old contents and more");
  EXPECT_EQ(std::fclose(f), 0);
}

TEST_F(ReplaceOnClose, MissingDirectoryFailsWithErrno) {
  // Cleared so that ENOENT can only come from the call below.
  errno = 0;
  EXPECT_EQ(plat_fopen((dir_ / "no/such/dir/file").c_str(), "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(plat_fopen((dir_ / "missing.txt").c_str(), "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // The file exists, so it is the unknown mode that gives EINVAL.
  EXPECT_EQ(plat_fopen(target_.c_str(), "q"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace

TEST(TempFile, HolderRemovesItsFileWhenResetOrGoneAndMovesOwnership) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string a = dir / "a.dwg", b = dir / "b.dwg";
  write_bytes(a, "a");
  write_bytes(b, "b");
  {
    PlatTempFile first(a);
    PlatTempFile second(std::move(first));
    EXPECT_TRUE(first.path().empty());
    // The temporary on the right is destroyed at the end of this line. Having handed b.dwg over,
    // it must not remove it, hence the two files counted next.
    first = PlatTempFile(b);
    EXPECT_EQ(entries(dir.path()).size(), 2u);
    // Removes b.dwg alone; a.dwg belongs to second and goes when the block ends.
    first.reset();
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.dwg"});
    EXPECT_EQ(second.path(), a);
  }
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(TempFile, KilledOrExitingProcessRemovesHeldFiles) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string killed = dir / "killed.dwg", exiting = dir / "exiting.dwg";
  const std::string kept = dir / "kept.dwg";
  // The handler ends the child by _exit, which runs no destructors, so killed.dwg can only go
  // through plat_remove_temporaries. The file kept.dwg is removed with its holder and then written
  // again under the same name; no holder has it now, so the cleanup must leave it alone.
  EXPECT_EXIT(
      {
        signal(SIGTERM, remove_temporaries_and_end);
        write_bytes(killed, "k");
        write_bytes(kept, "k");
        static PlatTempFile held(killed);
        PlatTempFile let_go(kept);
        PlatTempFile moved(std::move(let_go));
        moved = PlatTempFile();  // removes kept.dwg and gives up its slot
        write_bytes(kept, "k");
        raise(SIGTERM);
        _exit(0);
      },
      ::testing::ExitedWithCode(3), "");
  // std::exit destroys static objects but not local ones, so the holder has to be static for its
  // file to go on this path.
  EXPECT_EXIT(
      {
        write_bytes(exiting, "e");
        static PlatTempFile held(exiting);
        std::exit(4);
      },
      ::testing::ExitedWithCode(4), "");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"kept.dwg"});
}
