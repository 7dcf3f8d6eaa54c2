// The accepted Write Image dialog: what each choice writes (read back by ImageMagick), and
// when the window takes the written files as its own (names, source kind codes, modified).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "retoucher/readers.h"
#include "retoucher/retoucher.h"
#include "retoucher/save.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/writeform.h"

namespace {

using namespace editortest;

// 37 x 23, every channel varying in few enough colours for GIF.
Rgb write_test_picture() {
  Rgb img;
  img.w = 37, img.h = 23;
  img.px.resize(size_t(img.w) * size_t(img.h) * 3);
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      uint8_t* p = &img.px[(size_t(y) * size_t(img.w) + size_t(x)) * 3];
      p[0] = uint8_t(51 * (x % 6)), p[1] = uint8_t(51 * (y % 6)), p[2] = uint8_t(51 * ((x + y) % 6));
    }
  return img;
}

std::string convert_to(const std::string& src, const std::string& options, const std::string& out) {
  EXPECT_EQ(std::system(("convert '" + src + "' " + options + " '" + out + "'").c_str()), 0);
  return out;
}

enum Source { COLOUR, GREY, BOTTOM_UP };

TEST(WriteImageDialog, WritesByTheChoicesAndTakesTheFiles) {
  const std::string dir = scratch_dir() + "/write_dialog";
  std::filesystem::create_directories(dir);
  const std::string ppm = dir + "/source.ppm";
  ASSERT_TRUE(write_ppm(ppm, write_test_picture()));
  const std::string pgm = convert_to(ppm, "-colorspace gray", dir + "/grey.pgm");
  const std::string bmp = convert_to(ppm, "-define bmp:format=bmp3", dir + "/bottom_up.bmp");
  const std::string crop = convert_to(ppm, "-crop 28x19+3+2 +repage", dir + "/crop.ppm");
  const std::string channels[3] = {convert_to(ppm, "-channel R -separate", dir + "/r.pgm"),
                                   convert_to(ppm, "-channel G -separate", dir + "/g.pgm"),
                                   convert_to(ppm, "-channel B -separate", dir + "/b.pgm")};
  const struct {
    const char* name;
    Source source;
    bool eight_bit;
    WriteChoice choice;
    bool compressed;
    int files;  // names given: 1, or 2 and 3 of the three bands
    const char* area;
    int result, modified, codes[3];
    const char* want[3];  // what each file reads back as ("" for no file)
    const char* check;    // a command whose output names the file's compression, or null
  } cases[] = {
      {"lzw.tif", COLOUR, false, WRITE_TIFF, true, 1, nullptr, 1, 0, {6, 0, 0}, {"src"}, "tiffinfo '%s' | grep -c LZW"},
      {"area.tga", COLOUR, false, WRITE_TGA, false, 1, "30 20 3 2", 1, 0, {9, 0, 0}, {"crop"}, nullptr},
      {"plain.bmp", COLOUR, false, WRITE_BMP, false, 1, nullptr, 1, 0, {12, 0, 0}, {"src"}, nullptr},
      {"bands.gif", COLOUR, true, WRITE_GIF, false, 3, nullptr, 1, 0, {13, 13, 13}, {"r", "g", "b"}, nullptr},
      // File 3 left empty: two files, and the window keeps its state.
      {"two.gif", COLOUR, true, WRITE_GIF, false, 2, nullptr, 0, 1, {0, 0, 0}, {"r", "g", ""}, nullptr},
      // A grey image is one band: its one 8-bit file saves it.
      {"grey.tif", GREY, true, WRITE_TIFF, false, 1, nullptr, 1, 0, {7, 7, 7}, {"grey"}, "tiffinfo '%s' | grep -c None"},
      // A bottom-up image goes top-down to TIFF and unchanged to BMP; the bands stay as read.
      {"flipped.tif", BOTTOM_UP, false, WRITE_TIFF, false, 1, nullptr, 1, 0, {7, 0, 0}, {"src"}, nullptr},
      {"flipped_area.tif", BOTTOM_UP, false, WRITE_TIFF, false, 1, "3 2 30 20", 1, 0, {7, 0, 0}, {"crop"}, nullptr},
      {"kept.bmp", BOTTOM_UP, false, WRITE_BMP, false, 1, nullptr, 1, 0, {12, 0, 0}, {"src"}, nullptr},
      // No format chosen writes nothing.
      {"nothing.tif", COLOUR, false, WRITE_NONE, false, 1, nullptr, 0, 1, {0, 0, 0}, {""}, nullptr},
  };
  const char* suffixes[3] = {"", ".g", ".b"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string files[3];
    for (int s = 0; s < 3; ++s) {
      files[s] = dir + "/" + c.name + suffixes[s];
      std::remove(files[s].c_str());
    }
    if (c.eight_bit && c.source == COLOUR)
      for (int s = 0; s < 3; ++s) files[s] = dir + "/" + std::to_string(s) + "_" + c.name;
    for (const std::string& f : files) std::remove(f.c_str());
    std::string before_pixels, after_pixels;
    run_editor([&] {
      Retoucher& r = rt();
      r.display_mode |= DM_NEW_SESSION;
      int red = -1, g = -1, b = -1;
      if (c.source == GREY) ASSERT_EQ(read_cot_file(1, pgm, 0, -1, -1, -1, -1, 1, &red), 1);
      else ASSERT_EQ(read_rgb_file(1, c.source == BOTTOM_UP ? bmp : ppm, -1, -1, -1, -1, 1, &red, &g, &b), 1);
      r.display_mode &= ~DM_NEW_SESSION;
      ASSERT_GE(r.active, 0);
      RtWindow& w = r.windows[size_t(r.active)];
      w.modified = 1;
      const RtBand& rb = r.bands[size_t(w.bands[0])];
      const uint8_t orientation = rb.orientation;
      const std::vector<uint8_t> pixels = rb.pixels;
      WriteImageChoices choices;
      for (int s = 0; s < c.files; ++s) choices.names[s] = files[s];
      choices.eight_bit = c.eight_bit;
      choices.choice = c.choice;
      choices.compressed = c.compressed;
      if (c.area) {
        choices.area = true;
        char a[4][8];
        ASSERT_EQ(std::sscanf(c.area, "%7s %7s %7s %7s", a[0], a[1], a[2], a[3]), 4);
        for (int i = 0; i < 4; ++i) choices.area_text[i] = a[i];
      }
      EXPECT_EQ(write_image_accept(choices), c.result);
      EXPECT_EQ(w.modified, c.modified);
      for (int s = 0; s < 3; ++s) EXPECT_EQ(w.source_kind[s], c.codes[s]) << s;
      // The bands are as they were read, whatever the file needed.
      EXPECT_EQ(rb.orientation, orientation);
      EXPECT_TRUE(rb.pixels == pixels);
      if (c.result && !c.eight_bit) {
        EXPECT_EQ(rb.file_name, files[0]);
      }
    });
    for (int s = 0; s < 3; ++s) {
      const std::string want = c.want[s] ? c.want[s] : "";
      if (want.empty()) {
        EXPECT_FALSE(std::filesystem::exists(files[s])) << files[s];
        continue;
      }
      const std::string reference = want == "src" ? ppm : want == "crop" ? crop : want == "grey" ? pgm
                                    : channels[want == "r" ? 0 : want == "g" ? 1 : 2];
      EXPECT_EQ(differing(files[s], reference), 0) << files[s];
    }
    if (c.check) {
      char command[512];
      std::snprintf(command, sizeof command, c.check, files[0].c_str());
      EXPECT_EQ(run_output(command), "1");
    }
  }
}

// A grey image written as one 24-bit file leaves its band without a name (its green and
// blue bands are the same band), so Save then asks for a file again.
TEST(WriteImageDialog, AGreyImageAs24BitFilesKeepsNoName) {
  const std::string dir = scratch_dir() + "/write_grey24";
  std::filesystem::create_directories(dir);
  const std::string ppm = dir + "/source.ppm";
  ASSERT_TRUE(write_ppm(ppm, write_test_picture()));
  const std::string pgm = convert_to(ppm, "-colorspace gray", dir + "/grey.pgm");
  const std::string out = dir + "/out.bmp";
  run_editor([&] {
    Retoucher& r = rt();
    r.display_mode |= DM_NEW_SESSION;
    int band = -1;
    ASSERT_EQ(read_cot_file(1, pgm, 0, -1, -1, -1, -1, 1, &band), 1);
    r.display_mode &= ~DM_NEW_SESSION;
    RtWindow& w = r.windows[size_t(r.active)];
    w.modified = 1;
    WriteImageChoices choices;
    choices.names[0] = out;
    choices.choice = WRITE_BMP;
    EXPECT_EQ(write_image_accept(choices), 1);
    EXPECT_EQ(w.modified, 0);
    EXPECT_EQ(w.source_kind[0], 12);
    EXPECT_TRUE(r.bands[size_t(band)].file_name.empty());
  });
  EXPECT_EQ(differing(out, pgm), 0);
}

// An image whose bytes the disk does not take (here a link to a full device, written in
// place) is not reported written in any format: the window stays modified and keeps the
// file it came from.
TEST(WriteImageDialog, AFileTheDiskDoesNotTakeIsNotWritten) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string dir = scratch_dir() + "/write_full";
  std::filesystem::create_directories(dir);
  // Large enough that its bytes leave the stream's buffer before the close.
  Rgb img;
  img.w = 300, img.h = 200;
  img.px.resize(size_t(img.w) * size_t(img.h) * 3);
  uint32_t seed = 5;
  for (uint8_t& p : img.px) p = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  const std::string ppm = dir + "/source.ppm", full = dir + "/full.img";
  ASSERT_TRUE(write_ppm(ppm, img));
  std::filesystem::remove(full);
  std::filesystem::create_symlink("/dev/full", full);
  const struct {
    WriteChoice choice;
    bool compressed;
  } cases[] = {{WRITE_TIFF, false}, {WRITE_TIFF, true}, {WRITE_TGA, false}, {WRITE_TGA, true},
               {WRITE_BMP, false}, {WRITE_GIF, false}, {WRITE_PCX, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "choice " << c.choice << (c.compressed ? " compressed" : ""));
    run_editor([&] {
      Retoucher& r = rt();
      r.display_mode |= DM_NEW_SESSION;
      int red = -1, g = -1, b = -1;
      ASSERT_EQ(read_rgb_file(1, ppm, -1, -1, -1, -1, 1, &red, &g, &b), 1);
      r.display_mode &= ~DM_NEW_SESSION;
      RtWindow& w = r.windows[size_t(r.active)];
      w.modified = 1;
      WriteImageChoices choices;
      choices.names[0] = full;
      choices.eight_bit = c.choice == WRITE_GIF;
      if (choices.eight_bit) choices.names[1] = choices.names[2] = full;
      choices.choice = c.choice;
      choices.compressed = c.compressed;
      EXPECT_EQ(write_image_accept(choices), 0);
      EXPECT_EQ(w.modified, 1);
      EXPECT_EQ(r.bands[size_t(w.bands[0])].file_name, ppm);
    });
  }
}

}  // namespace
