// Titled windows across processes: a second process finds a window by title and posts
// to it; entries of ended processes vanish; the runtime directory is kept private; and
// datagrams that are not well-formed posts never reach the receiver.
#include "platform/winmsg.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/tests/scratch.h"

namespace {

// Gives each test a runtime directory of its own by pointing XDG_RUNTIME_DIR at a scratch
// directory, so window entries and sockets of other programs or tests do not mix in. Tests then
// register windows in this process and use forked children as the second party, which inherit the
// same directory. Children report through their exit status, since a failed expectation in a child
// would not reach the parent's test result. TearDown closes the window messaging while the
// variable and the directory are still in place, as members are destroyed after it.
class WinMsgTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
  void TearDown() override { plat_winmsg_close(); }

  std::string dir() const { return scratch_ / "orvanta"; }

  ScratchDir scratch_;
  // Must stay declared after scratch_, whose path it reads. Destruction runs in reverse, so the
  // variable is put back before the directory is removed.
  ScopedEnv runtime_{"XDG_RUNTIME_DIR", scratch_.path().c_str()};
};

// Runs body in a child process and returns its exit status (-1 when it did not exit).
int in_child(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit skips exit hooks and destructors; otherwise the child would go on to clean up state it
  // shares with the parent, such as the scratch directory.
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(WinMsgTest, SecondProcessPostsToWindowFoundByTitle) {
  const uint32_t window = plat_window_register("Orvanta Job Spooler");
  ASSERT_NE(window, 0u);

  pid_t child_pid = 0;
  const pid_t pid = fork();
  if (pid == 0) {
    PLAT_WINDOW_REF spooler;
    // Separate exit codes tell a failed search (2) from a failed post (3).
    if (!plat_find_window("Orvanta Job Spooler", &spooler)) _exit(2);
    _exit(plat_post_message(spooler, WM_USER + 2, 2, getpid()) ? 0 : 3);
  }
  child_pid = pid;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  PLAT_POSTED_MESSAGE message;
  // The sender has already ended here, so the post must have waited in the receiver's queue.
  ASSERT_EQ(plat_receive_posted(&message, 2000), 1);
  EXPECT_EQ(message.window, window);
  EXPECT_EQ(message.message, 0x402u);
  EXPECT_EQ(message.wparam, 2u);
  EXPECT_EQ(message.lparam, child_pid);
  EXPECT_EQ(message.sender_pid, child_pid);
  // 0 means that no message came in time, so the single post was delivered once.
  EXPECT_EQ(plat_receive_posted(&message, 0), 0);
}

TEST_F(WinMsgTest, TitleMustMatchExactly) {
  const uint32_t window = plat_window_register("Orvanta Job Spooler");
  ASSERT_NE(window, 0u);
  PLAT_WINDOW_REF found;
  // One near miss each: different case, a trailing space, a mere prefix, and an empty title.
  for (const char* other : {"orvanta job spooler", "Orvanta Job Spooler ", "Orvanta Job", ""}) {
    EXPECT_FALSE(plat_find_window(other, &found)) << '"' << other << '"';
  }
  ASSERT_TRUE(plat_find_window("Orvanta Job Spooler", &found));
  EXPECT_EQ(found.pid, getpid());
  EXPECT_EQ(found.window, window);

  plat_window_unregister(window);
  EXPECT_FALSE(plat_find_window("Orvanta Job Spooler", &found));
  PLAT_POSTED_MESSAGE message;
  // With no window left the result is -1, distinct from the 0 of a wait that found nothing.
  EXPECT_EQ(plat_receive_posted(&message, 0), -1);
}

TEST_F(WinMsgTest, LaterRegistrationOfSameTitleWins) {
  const uint32_t first = plat_window_register("Twin");
  const uint32_t second = plat_window_register("Twin");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(first, second);
  PLAT_WINDOW_REF found;
  ASSERT_TRUE(plat_find_window("Twin", &found));
  EXPECT_EQ(found.window, second);
}

TEST_F(WinMsgTest, PreferredProcesssWindowWinsOverNewerOnes) {
  ASSERT_NE(plat_window_register("Pref"), 0u);
  // ready carries the child's report to the parent; done carries the parent's permission to end.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's window is the newer one; it lives until the parent has looked.
    const char ok = plat_window_register("Pref") != 0 ? 'y' : 'n';
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    char byte;
    // Blocks to keep the child alive, because the entry of an ended process would be ignored by
    // the search.
    if (read(done[0], &byte, 1) != 1) _exit(3);
    _exit(0);
  }
  ASSERT_GT(pid, 0);
  char ok = 0;
  // Returns only after the child has tried to register, which makes its window certainly the newer
  // one.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  PLAT_WINDOW_REF found;
  ASSERT_TRUE(plat_find_window("Pref", &found));
  EXPECT_EQ(found.pid, pid);
  ASSERT_TRUE(plat_find_window_preferring("Pref", getpid(), &found));
  EXPECT_EQ(found.pid, getpid());
  // A preferred process without such a window changes nothing.
  ASSERT_TRUE(plat_find_window_preferring("Pref", 1, &found));
  EXPECT_EQ(found.pid, pid);
  ASSERT_EQ(write(done[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(WinMsgTest, EntriesOfEndedProcessesAreIgnoredAndRemoved) {
  // The child registers and ends without unregistering, as a crashed program would.
  ASSERT_EQ(in_child([] { return plat_window_register("Left Behind") != 0 ? 0 : 1; }), 0);
  // Shows that the child did leave an entry, so the empty directory further down is the work of
  // the search.
  ASSERT_FALSE(entries(dir()).empty());

  PLAT_WINDOW_REF found;
  EXPECT_FALSE(plat_find_window("Left Behind", &found));
  EXPECT_TRUE(entries(dir()).empty());

  // A search for another title removes them too.
  ASSERT_EQ(in_child([] { return plat_window_register("Left Behind") != 0 ? 0 : 1; }), 0);
  ASSERT_FALSE(entries(dir()).empty());
  EXPECT_FALSE(plat_find_window("Another Window", &found));
  EXPECT_TRUE(entries(dir()).empty());
}

TEST_F(WinMsgTest, ChildDoesNotRemoveItsParentsWindows) {
  ASSERT_NE(plat_window_register("Parent Window"), 0u);
  // exit (not _exit) runs the child's exit hooks, inherited from the parent.
  ASSERT_EQ(in_child([] {
              // Tries both ways a child could clean up, an explicit close and then the exit hooks;
              // neither may touch what the parent registered.
              plat_winmsg_close();
              std::exit(0);
              return 0;
            }),
            0);
  PLAT_WINDOW_REF found;
  ASSERT_TRUE(plat_find_window("Parent Window", &found));
  EXPECT_EQ(found.pid, getpid());
  // Goes beyond the search: the parent's socket must still accept a post too.
  EXPECT_TRUE(plat_post_message(found, WM_USER, 0, 0));
}

TEST_F(WinMsgTest, RuntimeDirectoryIsPrivate) {
  // Made beforehand with wider permissions, so registering has to tighten an existing directory
  // and not merely create a new one correctly.
  ASSERT_EQ(mkdir(dir().c_str(), 0755), 0);
  ASSERT_NE(plat_window_register("Private"), 0u);
  struct stat st {};
  ASSERT_EQ(stat(dir().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(WinMsgTest, SymbolicLinkInPlaceOfDirectoryIsRefused) {
  const std::string elsewhere = scratch_ / "elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  // The target is a private directory of the same user, so the link itself is the only ground for
  // refusal.
  ASSERT_EQ(symlink(elsewhere.c_str(), dir().c_str()), 0);
  EXPECT_EQ(plat_winmsg_dir(), "");
  EXPECT_EQ(plat_window_register("Redirected"), 0u);
  EXPECT_TRUE(entries(elsewhere).empty());
}

TEST_F(WinMsgTest, UnusableTitlesAreRefused) {
  EXPECT_EQ(plat_window_register(nullptr), 0u);
  EXPECT_EQ(plat_window_register(""), 0u);
  EXPECT_EQ(plat_window_register(std::string(256, 'x').c_str()), 0u);
  // 255 characters is the longest title accepted; the line above is one over.
  EXPECT_NE(plat_window_register(std::string(255, 'x').c_str()), 0u);
}

TEST_F(WinMsgTest, MalformedDatagramsAndUnknownWindowsAreDropped) {
  const uint32_t window = plat_window_register("Receiver");
  ASSERT_NE(window, 0u);
  // The receiver's socket is named after its process id. Writing to it directly gets past
  // plat_post_message, which would build only well-formed posts.
  const std::string socket_path = dir() + "/" + std::to_string(getpid()) + ".sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);

  // A post is 32 bytes that open with these four characters, followed by the window number; the
  // remaining bytes are zero here.
  unsigned char good[32] = {'O', 'W', 'M', '1'};
  good[4] = uint8_t(window);
  unsigned char bad_magic[32] = {'X', 'W', 'M', '1'};
  bad_magic[4] = uint8_t(window);
  // In order: empty, one byte short, one byte too long, the right length with a wrong first
  // character, and far too long.
  const std::vector<std::string> datagrams = {
      std::string(), std::string(reinterpret_cast<char*>(good), 31),
      std::string(reinterpret_cast<char*>(good), 32) + "x",
      std::string(reinterpret_cast<char*>(bad_magic), 32), std::string(4096, '\xff')};
  for (const std::string& d : datagrams) {
    // A full-length result means the socket took the datagram, so the dropping happens on the
    // receiving side.
    ASSERT_EQ(sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&address),
                     sizeof address),
              ssize_t(d.size()));
  }
  close(fd);
  PLAT_POSTED_MESSAGE message;
  EXPECT_EQ(plat_receive_posted(&message, 100), 0);

  // A post to a number this process never registered is dropped; one to the window
  // arrives after it.
  EXPECT_TRUE(plat_post_message({getpid(), window + 100}, WM_USER, 1, 1));
  EXPECT_TRUE(plat_post_message({getpid(), window}, WM_USER + 2, 4, -7));
  // The first call already gives the second post: a dropped one neither ends the wait nor shows up
  // as a result.
  ASSERT_EQ(plat_receive_posted(&message, 1000), 1);
  EXPECT_EQ(message.wparam, 4u);
  EXPECT_EQ(message.lparam, -7);
}

TEST_F(WinMsgTest, PostToEndedProcessFailsAndForgetsIt) {
  pid_t ended = 0;
  {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    // An ended child keeps its process id until it is waited for, so without this the id would
    // still name a process.
    waitpid(pid, nullptr, 0);
    ended = pid;
  }
  EXPECT_FALSE(plat_post_message({ended, 1}, WM_USER + 2, 2, 0));
}

}  // namespace
