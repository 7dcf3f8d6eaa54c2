// The setup file: the default file, keys and their lines, files of another version, the
// order of the settings directory's and the suite root's file, and the raster output value.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/tests/bounded_call.h"
#include "platform/tests/scratch.h"
#include "qzx/setup.h"

namespace {

namespace fs = std::filesystem;

// The file as the menu program writes it with the given values.
std::string setup_text(const std::string& warning, const std::string& raster,
                       const std::string& port, const std::string& width,
                       const std::string& height, const std::string& project,
                       const std::string& version = "2") {
  return "SETUP VERSION " + version + "\r\n#\r\n# This file is used to set defaults for orvanta.\r\n#\r\n" +
         "warning=" + warning + "\r\nraster_output=" + raster + "\r\nport=" + port +
         "\r\nimage_width=" + width + "\r\nimage_height=" + height + "\r\nproject=" + project + "\r\n";
}
const std::string kDefaultFile = setup_text("on", "rgb,compressed", "1", "800", "600", "");

// A suite root and a settings directory of the test's own; the settings directory is made
// by the first write.
class SetupFiles {
 public:
  SetupFiles() : root_env_("ORVANTA", root_.path().c_str()), settings_env_("ORVANTA_WINDIR", settings().c_str()) {}
  std::string settings() const { return dir_ / "settings"; }
  std::string settings_file() const { return settings() + "/setup.txt"; }
  std::string root_file() const { return root_ / "orvant/setup.txt"; }
  void put_settings(const std::string& text) const {
    fs::create_directories(settings());
    write_bytes(settings_file(), text);
  }
  void put_settings_dir() const { fs::create_directories(settings()); }
  void put_root_dir() const { fs::create_directories(root_ / "orvant"); }
  void put_root(const std::string& text) const {
    fs::create_directories(root_ / "orvant");
    write_bytes(root_file(), text);
  }

 private:
  ScratchDir dir_, root_;
  ScopedEnv root_env_, settings_env_;
};

std::string value(const char* key) {
  const char* v = get_setup_value(key);
  return v ? v : "(none)";
}

}  // namespace

TEST(SetupFile, AMissingFileIsWrittenWithTheDefaults) {
  SetupFiles files;
  EXPECT_EQ(value(SETUP_PORT), "1");
  EXPECT_EQ(read_bytes(files.settings_file()), kDefaultFile);
  EXPECT_FALSE(fs::exists(files.root_file()));
  EXPECT_EQ(value(SETUP_PROJECT), "");
  EXPECT_EQ(value("colour"), "(none)");
}

TEST(SetupFile, LinesOfTheSettingsFile) {
  struct Case {
    const char* line;  // after the version and comment lines
    const char* key;
    const char* value;
  } cases[] = {
      {"Raster_Output=TGA,Compressed", SETUP_RASTER_OUTPUT, "TGA,Compressed"},
      {"raster_output =tga", SETUP_RASTER_OUTPUT, "rgb,compressed"},
      {"  raster_output=   tiff,uncompressed \t\r", SETUP_RASTER_OUTPUT, "tiff,uncompressed"},
      {"project=my#1.prj", SETUP_PROJECT, ""},
      {"project=tab\there.prj", SETUP_PROJECT, ""},
      {"project=house.prj\r\nproject=other.prj", SETUP_PROJECT, "house.prj"},
      {"port", SETUP_PORT, "1"},
      {"colour=red", "colour", "red"},
  };
  const std::string long_value(SETUP_VALUE_MAX + 1, 'p');
  const std::string long_line = "project=x" + std::string(SETUP_LINE_MAX, ' ');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetupFiles files;
    files.put_settings("SETUP VERSION 2\r\n#\r\n" + std::string(c.line) + "\r\n");
    EXPECT_EQ(value(c.key), c.value);
  }
  // Values of more than 51 characters and longer lines are not taken.
  for (const std::string& line : {"project=" + long_value, long_line}) {
    SetupFiles files;
    files.put_settings("SETUP VERSION 2\n" + line + "\n");
    EXPECT_EQ(value(SETUP_PROJECT), "");
  }
}

// A file of another version: the settings directory's is replaced by the defaults; the
// suite root's stays as it is, hidden by the defaults written beside the settings; one that
// can be neither removed nor hidden gives the defaults at once.
TEST(SetupFile, AFileOfAnotherVersion) {
  const std::string version1 = setup_text("off", "tga,compressed", "2", "640", "480", "a.prj", "1");
  {
    SetupFiles files;
    files.put_settings(version1);
    EXPECT_EQ(value(SETUP_WARNING), "on");
    EXPECT_EQ(read_bytes(files.settings_file()), kDefaultFile);
  }
  for (const std::string& bad : {version1, std::string("SETUP VERSION\r\nwarning=off\r\n"),
                                 std::string("SETUP VERSION 2x\r\nwarning=off\r\n"), std::string()}) {
    SCOPED_TRACE(bad);
    SetupFiles files;
    files.put_root(bad);
    EXPECT_EQ(value(SETUP_WARNING), "on");
    EXPECT_EQ(read_bytes(files.root_file()), bad);
    EXPECT_EQ(read_bytes(files.settings_file()), kDefaultFile);
  }
  {
    // Not removable, even by the superuser: a directory of that name with a file in it.
    SetupFiles files;
    fs::create_directories(files.settings_file() + "/inside");
    EXPECT_EQ(value(SETUP_PORT), "1");
    EXPECT_EQ(value(SETUP_RASTER_OUTPUT), "rgb,compressed");
    EXPECT_TRUE(fs::is_directory(files.settings_file() + "/inside"));
    EXPECT_EQ(set_setup_value(SETUP_PORT, "2"), 0);
  }
  {
    // The root's file of another version, and no settings directory that can be made.
    SetupFiles files;
    write_bytes(files.settings(), "a file where the directory would be");
    files.put_root(version1);
    EXPECT_EQ(value(SETUP_WARNING), "on");
    EXPECT_EQ(read_bytes(files.root_file()), version1);
  }
}

TEST(SetupFile, TheSettingsDirectorysFileComesBeforeTheRoots) {
  SetupFiles files;
  files.put_root(setup_text("off", "bmp,uncompressed", "3", "800", "600", ""));
  EXPECT_EQ(value(SETUP_RASTER_OUTPUT), "bmp,uncompressed");
  EXPECT_EQ(setup_file_to_read(), files.root_file());
  EXPECT_FALSE(fs::exists(files.settings())) << "a readable root file is not copied";
  files.put_settings(setup_text("on", "tga,compressed", "1", "800", "600", ""));
  EXPECT_EQ(value(SETUP_RASTER_OUTPUT), "tga,compressed");
  EXPECT_EQ(setup_file_to_read(), files.settings_file());
}

// A pipe or a device where the setup file should be is neither waited on nor written nor
// replaced: the settings directory's answers with the defaults and keeps changes from
// being written; the root's is hidden by a file of defaults in the settings directory.
TEST(SetupFile, APipeOrDeviceInPlaceOfTheFileIsNotWaitedOn) {
  enum Place { settings, root };
  const struct {
    const char* what;
    Place place;
    bool fifo;  // else a link to /dev/null
  } cases[] = {{"a pipe in the settings directory", settings, true},
               {"a device in the settings directory", settings, false},
               {"a pipe in the suite root", root, true}};
  for (const auto& c : cases) {
    SetupFiles files;
    const std::string path = c.place == settings ? files.settings_file() : files.root_file();
    c.place == settings ? files.put_settings_dir() : files.put_root_dir();
    if (c.fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.what;
    } else {
      fs::create_symlink("/dev/null", path);
    }
    const fs::file_status before = fs::symlink_status(path);
    EXPECT_EQ(bounded_call([] { return value(SETUP_PORT) == "1"; }), 1) << c.what;
    const int changed = c.place == settings ? 0 : 1;
    EXPECT_EQ(bounded_call([] { return set_setup_value(SETUP_PORT, "3"); }), changed) << c.what;
    EXPECT_EQ(fs::symlink_status(path).type(), before.type()) << c.what;
    if (!c.fifo) EXPECT_TRUE(fs::is_symlink(path) && fs::read_symlink(path) == "/dev/null") << c.what;
    if (c.place == root) {
      EXPECT_EQ(read_bytes(files.settings_file()), setup_text("on", "rgb,compressed", "3", "800", "600", ""));
    }
  }
}

TEST(SetupFile, ChangingAKeyKeepsTheOthers) {
  SetupFiles files;
  files.put_root(setup_text("off", "tiff,uncompressed", "0x378", "1024", "768", "old.prj"));
  ASSERT_EQ(set_setup_value(SETUP_PROJECT, "house.prj"), 1);
  EXPECT_EQ(read_bytes(files.settings_file()),
            setup_text("off", "tiff,uncompressed", "0x378", "1024", "768", "house.prj"));
  // A key that is none of the six rewrites the file unchanged.
  ASSERT_EQ(set_setup_value("colour", "red"), 1);
  EXPECT_EQ(read_bytes(files.settings_file()),
            setup_text("off", "tiff,uncompressed", "0x378", "1024", "768", "house.prj"));
  // Values that would not read back as written are refused and change nothing.
  for (const std::string& bad : {std::string("a.prj\r\nwarning=off"), std::string("tab\there"),
                                 std::string(SETUP_VALUE_MAX + 1, 'p')}) {
    EXPECT_EQ(set_setup_value(SETUP_PROJECT, bad), 0);
  }
  EXPECT_EQ(set_setup_value(SETUP_PROJECT, std::string(SETUP_VALUE_MAX, 'p')), 1);
  EXPECT_EQ(value(SETUP_PROJECT), std::string(SETUP_VALUE_MAX, 'p'));
  EXPECT_EQ(value(SETUP_PORT), "0x378");
}

// A value that could not be written back (a control character in it) is not taken, so a
// change of another key is still written, the default in its place.
TEST(SetupFile, AValueThatCannotBeWrittenBackDoesNotBlockChanges) {
  SetupFiles files;
  files.put_root(setup_text("off", "tga,compressed", "1", "800", "600", "my\tproject.prj"));
  EXPECT_EQ(value(SETUP_PROJECT), "");
  ASSERT_EQ(set_setup_value(SETUP_PORT, "2"), 1);
  EXPECT_EQ(read_bytes(files.settings_file()), setup_text("off", "tga,compressed", "2", "800", "600", ""));
}

TEST(SetupFile, RasterOutputValues) {
  struct Case {
    const char* value;
    int type;
    int compression;
  } cases[] = {
      {"tga,compressed", 3, 27},   {"tga,uncompressed", 3, 28}, {"bmp,compressed", 4, 28},
      {"gif,compressed", 0, 27},   {"rgb,uncompressed", 0, 28}, {"tiff,compressed", 1, 27},
      {"pcx,uncompressed", 5, 28}, {"TGA,Uncompressed", 3, 28}, {"tiff", 1, 27},
      {"tiff,none", 1, 27},        {"", 0, 27},                 {"png,uncompressed", 0, 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_raster_output(c.value), (RasterOutput{c.type, c.compression})) << c.value;
  }
}
