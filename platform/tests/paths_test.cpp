// Windows-written names resolved on Linux: separators, drive letters, letter case, and the
// suite's fixed directories and temporary names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

struct NativeCase {
  const char* drive_c;  // ORVANTA_DRIVE_C, or null for unset
  const char* path;
  const char* expected;
};

TEST(NativePath, MapsSeparatorsAndDriveLetters) {
  const NativeCase cases[] = {
      {nullptr, "dgn\\Part One\\Block.DGN", "dgn/Part One/Block.DGN"},
      {nullptr, "c:\\orvant\\bin", "/orvant/bin"},
      {nullptr, "C:/orvant", "/orvant"},
      {nullptr, "c:rel\\x", "/rel/x"},
      {nullptr, "d:", "/"},
      {"/mnt/c", "c:\\orvant\\bin", "/mnt/c/orvant/bin"},
      {"/mnt/c/", "C:\\orvant", "/mnt/c/orvant"},
      {"/mnt/c", "c:rel", "/mnt/c/rel"},
      {"/mnt/c", "d:\\x", "/x"},
      {"/mnt/c", "/c:/x", "/c:/x"},
      {nullptr, "1:/x", "1:/x"},
      {nullptr, "/Already/Native.txt", "/Already/Native.txt"},
  };
  ScopedEnv d("ORVANTA_DRIVE_D", nullptr);
  for (const NativeCase& c : cases) {
    ScopedEnv drive("ORVANTA_DRIVE_C", c.drive_c);
    EXPECT_EQ(plat_native_path(c.path), c.expected)
        << c.path << " with ORVANTA_DRIVE_C=" << (c.drive_c ? c.drive_c : "(unset)");
  }
}

class CaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    std::filesystem::create_directories(dir_ / "Data/Sub");
    write_bytes(dir_ / "Data/Sub/File.TXT", "contents");
  }
  ScratchDir dir_;
};

TEST_F(CaseTest, FindsEachComponentIgnoringCase) {
  std::string found;
  ASSERT_TRUE(plat_find_case(dir_ / "data/SUB/file.txt", &found));
  EXPECT_EQ(found, dir_ / "Data/Sub/File.TXT");
  EXPECT_FALSE(plat_find_case(dir_ / "data/SUB/other.txt", &found));
  EXPECT_FALSE(plat_find_case(dir_ / "Data/Sub/File.TXT/x", &found));
}

TEST_F(CaseTest, ExactMatchWinsThenFirstInByteOrder) {
  std::filesystem::create_directories(dir_ / "x");
  write_bytes(dir_ / "x/a.txt", "lower");
  write_bytes(dir_ / "x/A.TXT", "upper");
  std::string found;
  ASSERT_TRUE(plat_find_case(dir_ / "x/a.txt", &found));
  EXPECT_EQ(found, dir_ / "x/a.txt");
  ASSERT_TRUE(plat_find_case(dir_ / "x/a.Txt", &found));
  EXPECT_EQ(found, dir_ / "x/A.TXT");
}

TEST_F(CaseTest, OpenRetriesIgnoringCase) {
  FILE* f = plat_fopen((dir_ / "DATA\\sub\\FILE.txt").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, f), 8u);
  EXPECT_STREQ(text, "contents");
  std::fclose(f);

  HANDLE h = CreateFileA((dir_ / "data/sub/file.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ,
                         OPEN_EXISTING, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetFileSize(h), 8);
  EXPECT_TRUE(CloseHandle(h));
}

// A pipe opened for reading would wait for a writer: the regular-file open refuses it at
// once, and a folder too, and still finds a file in another letter case.
TEST_F(CaseTest, RegularOpenRefusesPipesAndFoldersWithoutWaiting) {
  ASSERT_EQ(mkfifo((dir_ / "Data/pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    int error;  // 0: opens
  } cases[] = {{"DATA/sub/FILE.txt", 0}, {"Data/pipe", ENXIO}, {"Data/Sub", EISDIR},
               {"Data/missing", ENOENT}, {"/dev/null", ENXIO}};
  for (const auto& c : cases) {
    const std::string path = c.name[0] == '/' ? std::string(c.name) : dir_ / c.name;
    errno = 0;
    FILE* f = plat_fopen_regular(path.c_str());
    EXPECT_EQ(f == nullptr ? errno : 0, c.error) << c.name;
    if (!f) continue;
    char text[16] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 8u) << c.name;
    EXPECT_STREQ(text, "contents");
    std::fclose(f);
  }
}

// A whole-file write replaces a regular file or makes a missing one, and refuses at once
// what it could only write in place: a pipe would wait for a reader.
TEST_F(CaseTest, ReplacingOpenRefusesPipesDevicesAndFolders) {
  ASSERT_EQ(mkfifo((dir_ / "Data/pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    int error;  // 0: written
  } cases[] = {{"DATA/sub/FILE.txt", 0}, {"Data/new.txt", 0}, {"Data/pipe", ENXIO},
               {"Data/Sub", EISDIR}, {"/dev/null", ENXIO}};
  for (const auto& c : cases) {
    const std::string path = c.name[0] == '/' ? std::string(c.name) : dir_ / c.name;
    errno = 0;
    FILE* f = plat_fopen_replacing(path.c_str());
    EXPECT_EQ(f == nullptr ? errno : 0, c.error) << c.name;
    if (!f) continue;
    EXPECT_EQ(std::fputs("replaced", f), 1) << c.name;
    EXPECT_EQ(std::fclose(f), 0) << c.name;
  }
  EXPECT_EQ(read_bytes(dir_ / "Data/Sub/File.TXT"), "replaced");
  EXPECT_EQ(read_bytes(dir_ / "Data/new.txt"), "replaced");
  struct stat st {};
  ASSERT_EQ(lstat((dir_ / "Data/pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CaseTest, DriveLetterReachesTheMappedDirectory) {
  ScopedEnv drive("ORVANTA_DRIVE_Q", dir_.path().c_str());
  FILE* f = plat_fopen("q:\\data\\sub\\file.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(CaseTest, CreationKeepsTheGivenCaseOfTheName) {
  EXPECT_EQ(plat_creation_path(dir_ / "data/SUB/NewName.Txt"), dir_ / "Data/Sub/NewName.Txt");

  FILE* f = plat_fopen((dir_ / "DATA/sub/NewName.Txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fclose(f), 0);
  HANDLE h = CreateFileA((dir_ / "data/Sub/Other.BIN").c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(entries(dir_ / "Data/Sub"),
            (std::vector<std::string>{"File.TXT", "NewName.Txt", "Other.BIN"}));
}

TEST_F(CaseTest, WritingAnExistingFileInAnotherCaseReplacesIt) {
  FILE* f = plat_fopen((dir_ / "data/sub/file.txt").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  ASSERT_EQ(std::fclose(f), 0);
  EXPECT_EQ(entries(dir_ / "Data/Sub"), std::vector<std::string>{"File.TXT"});
  EXPECT_EQ(read_bytes(dir_ / "Data/Sub/File.TXT"), "new");
}

// A folder written file after file matches names as plat_fopen does, from one reading of
// the folder kept up to date with what it wrote: a name in another case writes the file
// that is there (the exact one, else the first in byte order), also one it made itself,
// and nothing differing only by case is created beside it.
TEST_F(CaseTest, FolderWriterMatchesCaseFromOneReading) {
  std::filesystem::create_directories(dir_ / "x");
  write_bytes(dir_ / "x/a.txt", "lower");
  write_bytes(dir_ / "x/A.TXT", "upper");
  std::filesystem::create_directories(dir_ / "x/Folder");
  PlatFolderWriter folder(dir_ / "X");
  const struct {
    const char* name;
    int error;  // 0: written
    const char* lands;
  } cases[] = {{"a.txt", 0, "a.txt"},   {"a.Txt", 0, "A.TXT"},  {"NEW.cmd", 0, "NEW.cmd"},
               {"new.CMD", 0, "NEW.cmd"}, {"folder", EISDIR, ""}, {"sub/a.txt", EINVAL, ""},
               {"..", EINVAL, ""},        {"", EINVAL, ""}};
  for (const auto& c : cases) {
    errno = 0;
    FILE* f = folder.open(c.name);
    EXPECT_EQ(f == nullptr ? errno : 0, c.error) << c.name;
    if (!f) continue;
    EXPECT_GE(std::fputs(c.name, f), 0);
    EXPECT_EQ(std::fclose(f), 0) << c.name;
    EXPECT_EQ(read_bytes(dir_ / ("x/" + std::string(c.lands))), c.name);
  }
  EXPECT_TRUE(folder.sync());
  EXPECT_EQ(entries(dir_ / "x"), (std::vector<std::string>{"A.TXT", "Folder", "NEW.cmd", "a.txt"}));

  // A write that is thrown away leaves the old file as it was.
  FILE* f = folder.open("A.txt");
  ASSERT_NE(f, nullptr);
  std::fputs("thrown away", f);
  EXPECT_EQ(plat_fdiscard(f), 0);
  EXPECT_EQ(read_bytes(dir_ / "x/A.TXT"), "a.Txt");
  EXPECT_EQ(entries(dir_ / "x").size(), 4u);

  errno = 0;
  EXPECT_EQ(PlatFolderWriter(dir_ / "missing").open("a.txt"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// A listing gives every entry's bytes as they are and tells directories from files, links
// followed: a link to a directory is one, a link to nothing is a file.
TEST_F(CaseTest, ListsADirectoryWithTheKindOfEachEntry) {
  const std::string odd = std::string("odd\xff\x01 name.rgb", 14);
  write_bytes(dir_ / odd, "x");
  write_bytes(dir_ / ".hidden", "x");
  ASSERT_EQ(symlink((dir_ / "Data").c_str(), (dir_ / "to-data").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "missing").c_str(), (dir_ / "dangling").c_str()), 0);
  std::vector<PlatDirEntry> listed;
  ASSERT_TRUE(plat_list_directory(dir_.path(), &listed));
  std::vector<std::pair<std::string, bool>> got;
  for (const PlatDirEntry& e : listed) got.emplace_back(e.name, e.directory);
  std::sort(got.begin(), got.end());
  const std::vector<std::pair<std::string, bool>> want = {
      {".hidden", false}, {"Data", true}, {"dangling", false}, {odd, false}, {"to-data", true}};
  EXPECT_EQ(got, want);

  EXPECT_TRUE(plat_is_directory(dir_ / "to-data"));
  EXPECT_FALSE(plat_is_directory(dir_ / ".hidden"));
  EXPECT_FALSE(plat_is_directory(dir_ / "dangling"));
  EXPECT_FALSE(plat_list_directory(dir_ / ".hidden", &listed));
  EXPECT_TRUE(listed.empty());
  EXPECT_FALSE(plat_list_directory(dir_ / "missing", &listed));
}

TEST(SuiteRoot, ComesFromOrvantaElseFromTheProgramsPrefix) {
  {
    ScopedEnv root("ORVANTA", "/opt/orvanta");
    EXPECT_EQ(plat_suite_root(), "/opt/orvanta");
  }
  ScopedEnv root("ORVANTA", nullptr);
  const std::string program = plat_program_path();
  ASSERT_EQ(std::filesystem::path(program).filename(), "platform_tests");
  EXPECT_EQ(plat_suite_root(), std::filesystem::path(program).parent_path().parent_path());
}

struct SettingsCase {
  const char* windir;
  const char* xdg;
  const char* expected;  // below the scratch directory
};

TEST(SettingsDir, FollowsTheVariablesInOrder) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  const SettingsCase cases[] = {
      {"win", "xdg", "win"},
      {nullptr, "xdg", "xdg/orvanta"},
      {"", "other", "other/orvanta"},
      {nullptr, nullptr, "home/.config/orvanta"},
  };
  ScopedEnv home("HOME", (dir / "home").c_str());
  for (const SettingsCase& c : cases) {
    const std::string windir = c.windir && *c.windir ? dir / c.windir : "";
    ScopedEnv w("ORVANTA_WINDIR", c.windir ? windir.c_str() : nullptr);
    ScopedEnv x("XDG_CONFIG_HOME", c.xdg ? (dir / c.xdg).c_str() : nullptr);
    const std::string expected = dir / c.expected;
    EXPECT_EQ(plat_settings_dir(false), expected);
    EXPECT_FALSE(std::filesystem::exists(expected));
    EXPECT_EQ(plat_settings_dir(true), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected)) << expected;
  }
}

TEST(TempDir, FollowsTheVariablesInOrder) {
  {
    ScopedEnv temp("TEMP", "/var/tmp/a");
    ScopedEnv tmpdir("TMPDIR", "/var/tmp/b");
    EXPECT_EQ(plat_temp_dir(), "/var/tmp/a");
  }
  {
    ScopedEnv temp("TEMP", nullptr);
    ScopedEnv tmpdir("TMPDIR", "/var/tmp/b/");
    EXPECT_EQ(plat_temp_dir(), "/var/tmp/b");
  }
  ScopedEnv temp("TEMP", nullptr);
  ScopedEnv tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(plat_temp_dir(), "/tmp");
}

// A directory of the user's own: made 0700, an open one closed; a link planted at the name,
// a file there, or a missing parent refuse it.
TEST(PrivateDir, OnlyARealDirectoryOfTheUsersOwn) {
  ScratchDir dir;
  auto mode = [](const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_TRUE(plat_private_dir(dir / "made"));
  EXPECT_EQ(mode(dir / "made"), 0700u);
  mkdir((dir / "open").c_str(), 0777);
  chmod((dir / "open").c_str(), 0777);
  EXPECT_TRUE(plat_private_dir(dir / "open"));
  EXPECT_EQ(mode(dir / "open"), 0700u);
  mkdir((dir / "elsewhere").c_str(), 0700);
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "link").c_str()), 0);
  EXPECT_FALSE(plat_private_dir(dir / "link"));
  write_bytes(dir / "file", "");
  EXPECT_FALSE(plat_private_dir(dir / "file"));
  EXPECT_FALSE(plat_private_dir(dir / "missing/below"));
  EXPECT_FALSE(plat_private_dir(""));

  ScopedEnv temp("TEMP", dir.path().c_str());
  const std::string user = dir / ("orvanta-" + std::to_string(geteuid()));
  EXPECT_EQ(plat_user_temp_dir("orvanta"), user);
  EXPECT_EQ(mode(user), 0700u);
  ScopedEnv missing("TEMP", (dir / "missing").c_str());
  EXPECT_EQ(plat_user_temp_dir("orvanta"), "");
}

// Only a directory that holds nothing goes; what holds a file, a file itself, a link to
// a directory and a missing name stay or fail.
TEST(RemoveEmptyDir, OnlyAnEmptyDirectoryGoes) {
  ScratchDir dir;
  mkdir((dir / "empty").c_str(), 0700);
  mkdir((dir / "full").c_str(), 0700);
  write_bytes(dir / "full/job", "x");
  write_bytes(dir / "file", "");
  mkdir((dir / "target").c_str(), 0700);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  EXPECT_TRUE(plat_remove_empty_dir(dir / "empty/"));
  EXPECT_FALSE(plat_path_exists(dir / "empty"));
  EXPECT_FALSE(plat_remove_empty_dir(dir / "full"));
  EXPECT_TRUE(plat_path_exists(dir / "full/job"));
  EXPECT_FALSE(plat_remove_empty_dir(dir / "file"));
  EXPECT_TRUE(plat_path_exists(dir / "file"));
  EXPECT_FALSE(plat_remove_empty_dir(dir / "link"));
  EXPECT_TRUE(plat_is_directory(dir / "target"));
  EXPECT_FALSE(plat_remove_empty_dir(dir / "missing"));
  EXPECT_FALSE(plat_remove_empty_dir(""));
}

TEST(TempName, IsUniqueAcrossThreadsAndCreatesNothing) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ScopedEnv temp("TEMP", dir.path().c_str());
  constexpr int kThreads = 4;
  constexpr int kNames = 200;
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&names, t] {
      for (int i = 0; i < kNames; ++i) names[t].push_back(plat_temp_name("job", ".rgb"));
    });
  }
  for (std::thread& t : threads) t.join();

  std::set<std::string> unique;
  const std::string stem = dir / ("job" + std::to_string(getpid()) + "_");
  for (const auto& list : names) {
    for (const std::string& name : list) {
      EXPECT_EQ(name.rfind(stem, 0), 0u) << name;
      EXPECT_EQ(name.substr(name.size() - 4), ".rgb");
      unique.insert(name);
    }
  }
  EXPECT_EQ(unique.size(), size_t(kThreads * kNames));
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(TempName, SkipsANameAlreadyOnDisk) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ScopedEnv temp("TEMP", dir.path().c_str());
  const std::string first = plat_temp_name("t", "");
  const std::string stem = first.substr(0, first.rfind('_') + 1);
  const long next = std::stol(first.substr(stem.size())) + 1;
  write_bytes(stem + std::to_string(next), "left by a dead process");
  EXPECT_EQ(plat_temp_name("t", ""), stem + std::to_string(next + 1));
}

// A created temporary file: in the temporary directory, the prefix and extension kept
// around six characters, this user's alone, never one that is there; none in a missing
// directory.
TEST(TempName, CreatedFilesAreNewAndPrivate) {
  ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ScopedEnv temp("TEMP", dir.path().c_str());
  const std::string a = plat_create_temp_file("ray", ".rgb");
  const std::string b = plat_create_temp_file("ray", ".rgb");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  const std::string stem = dir / "ray";
  EXPECT_EQ(a.rfind(stem, 0), 0u) << a;
  EXPECT_EQ(a.size(), stem.size() + 6 + 4) << a;
  EXPECT_EQ(a.substr(a.size() - 4), ".rgb");
  struct stat st {};
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  ScopedEnv missing("TEMP", (dir / "no such directory").c_str());
  EXPECT_EQ(plat_create_temp_file("ray", ".rgb"), "");
}

}  // namespace
