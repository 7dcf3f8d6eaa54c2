// Reading and writing images: every format the raster library reads gives the bands
// ImageMagick decodes; subsampled and area reads give the matching pixels of the source;
// the writers' files read back equal in ImageMagick with the compression asked for; bad
// files end in the editor's own message; a failed write leaves the old file, and a file
// written over keeps its mode and its symbolic links.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/layer.h"
#include "retoucher/bands.h"
#include "retoucher/readers.h"
#include "retoucher/readimage.h"
#include "retoucher/save.h"
#include "retoucher/settings.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"
#include "retoucher/writers.h"
#include "rqx/rqx.h"

namespace {

using namespace editortest;

// A 37 x 23 picture with every channel varying (few enough colours for GIF: 6 x 6 x 6).
Rgb test_picture(int w = 37, int h = 23) {
  Rgb img;
  img.w = w, img.h = h;
  img.px.resize(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.px[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[0] = uint8_t(51 * (x % 6)), p[1] = uint8_t(51 * (y % 6)), p[2] = uint8_t(51 * ((x + y) % 6));
    }
  return img;
}

std::string source_ppm() {
  const std::string path = scratch_dir() + "/source.ppm";
  EXPECT_TRUE(write_ppm(path, test_picture()));
  return path;
}

TEST(Readers, EveryFormatGivesImageMagicksDecode) {
  const std::string src = source_ppm();
  const struct {
    const char* name;
    const char* options;
  } cases[] = {{"none.tif", "-compress none"}, {"lzw.tif", "-compress lzw"},
               {"packbits.tif", "-compress rle"}, {"plain.tga", "-compress none"},
               {"rle.tga", "-compress rle"}, {"plain.bmp", "-define bmp:format=bmp3"}, {"plain.pcx", ""},
               {"palette.gif", ""}, {"photo.jpg", "-quality 90"}, {"plain.ppm", ""},
               {"grey.pgm", "-colorspace gray"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch_dir() + "/" + c.name;
    ASSERT_EQ(std::system(("convert '" + src + "' " + c.options + " '" + file + "'").c_str()), 0);
    const std::string decoded = file + ".want.ppm";
    ASSERT_EQ(std::system(("convert '" + file + "' -type TrueColor ppm:'" + decoded + "'").c_str()), 0);
    const std::string got = file + ".got.ppm";
    bool bottom_up = false;
    run_editor([&] {
      int r = -1, g = -1, b = -1;
      ASSERT_EQ(read_rgb_file(1, file, -1, -1, -1, -1, 0, &r, &g, &b), 1);
      ASSERT_TRUE(write_bands_ppm(got, r, g, b));
      bottom_up = rt().bands[size_t(r)].orientation & ORIENT_BOTTOM;
    });
    // A band keeps the file's lines in file order (its matrix turns a bottom-up band upright
    // on the screen); ImageMagick turns bottom-up BMP files upright as it decodes, while
    // it keeps Targa lines in file order.
    if (bottom_up && std::string(c.name).find(".bmp") != std::string::npos) {
      ASSERT_EQ(std::system(("convert '" + decoded + "' -flip '" + decoded + "'").c_str()), 0);
    }
    EXPECT_EQ(differing(got, decoded), 0);
  }
}

TEST(Readers, SubsampledAndAreaReadsTakeTheSourcePixels) {
  const std::string src = source_ppm();
  const Rgb pic = test_picture();
  struct Case {
    int increment, x0, y0, x1, y1;
  } cases[] = {{2, -1, -1, -1, -1}, {3, -1, -1, -1, -1}, {1, 5, 3, 20, 17}, {2, 4, 1, 30, 21},
               {1, 20, 17, 5, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.increment) + " " + std::to_string(c.x0));
    run_editor([&] {
      int r = -1, g = -1, b = -1;
      ASSERT_EQ(read_rgb_file(c.increment, src, c.x0, c.y0, c.x1, c.y1, 0, &r, &g, &b), 1);
      int x0 = c.x0 < 0 ? 0 : std::min(c.x0, c.x1), y0 = c.y0 < 0 ? 0 : std::min(c.y0, c.y1);
      int x1 = c.x1 < 0 ? pic.w - 1 : std::max(c.x0, c.x1), y1 = c.y1 < 0 ? pic.h - 1 : std::max(c.y0, c.y1);
      const RtBand& red = rt().bands[size_t(r)];
      const int n = c.increment;
      ASSERT_EQ(red.size_x, (x1 - x0 + n) / n);
      ASSERT_EQ(red.size_y, (y1 - y0 + n) / n);
      EXPECT_EQ(red.increment, n);
      for (int y = 0; y < red.size_y; ++y)
        for (int x = 0; x < red.size_x; ++x)
          for (int s = 0; s < 3; ++s)
            ASSERT_EQ(rt().bands[size_t(s == 0 ? r : s == 1 ? g : b)].pixels[size_t(y * red.size_x + x)],
                      pic.at(x0 + x * n, y0 + y * n, s))
                << x << "," << y;
    });
  }
}

TEST(Readers, BadFilesGiveTheEditorsMessage) {
  const std::string dir = scratch_dir();
  {
    std::ofstream(dir + "/garbage.rgb") << "not a raster file at all";
    std::ofstream f(dir + "/short.ppm", std::ios::binary);
    f << "P6\n4000 3000\n255\n" << std::string(100, 'x');
    std::ofstream(dir + "/huge.ppm", std::ios::binary) << "P6\n99999999 99999999\n255\n";
  }
  const struct {
    const char* name;
    int result;
  } cases[] = {{"missing.ppm", 0}, {"garbage.rgb", 0}, {"short.ppm", -1}, {"huge.ppm", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_editor([&] {
      int r = -1, g = -1, b = -1;
      // A file shorter than its header says may be refused at once or read short.
      const int got = read_rgb_file(1, dir + "/" + c.name, -1, -1, -1, -1, 0, &r, &g, &b);
      if (c.result >= 0) {
        EXPECT_EQ(got, c.result);
      }
      if (got == 1) {
        // The lines the file lacks are black.
        const RtBand& red = rt().bands[size_t(r)];
        EXPECT_EQ(red.pixels.back(), 0);
      }
      int band = -1;
      EXPECT_EQ(read_cot_file(1, dir + "/" + c.name, RT_VLT_MODE_FILE, -1, -1, -1, -1, 0, &band), got);
    });
  }
}

// Bilevel files of every coding the library reads (plain, CCITT group 3 and 4, LZW and
// PackBits TIFF, PBM) become a binary band whose set bits are ImageMagick's black pixels.
TEST(Readers, BilevelFilesOfEveryCodingBecomeABinaryBand) {
  const std::string dir = scratch_dir();
  const int w = 41, h = 19;
  const std::string src = dir + "/bilevel.pbm";
  {
    // A plain PBM drawn here: a diagonal band and a block, 1 for black.
    std::ofstream f(src);
    f << "P1\n" << w << " " << h << "\n";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) f << (((x + y) % 7 < 2 || (x > 30 && y > 10)) ? "1 " : "0 ");
      f << "\n";
    }
  }
  const struct {
    const char* name;
    const char* options;
  } cases[] = {{"plain.tif", "-compress none"}, {"fax3.tif", "-compress fax"},
               {"fax4.tif", "-compress group4"}, {"lzw.tif", "-compress lzw"},
               {"packbits.tif", "-compress rle"}, {"raw.pbm", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "/" + c.name;
    ASSERT_EQ(std::system(("convert '" + src + "' -type bilevel " + c.options + " '" + file + "'").c_str()), 0);
    run_editor([&] {
      int band = -1;
      ASSERT_EQ(read_bin_file(file, 0, &band), 1);
      const RtBand& b = rt().bands[size_t(band)];
      ASSERT_EQ(b.size_x, w);
      ASSERT_EQ(b.size_y, h);
      EXPECT_EQ(b.format, FMT_BIN);
      const size_t row_words = size_t(w + 15) / 16;
      ASSERT_GE(b.pixels.size(), row_words * 2 * size_t(h));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          uint16_t word = 0;
          std::memcpy(&word, b.pixels.data() + (size_t(y) * row_words + size_t(x) / 16) * 2, sizeof word);
          const bool black = ((x + y) % 7 < 2 || (x > 30 && y > 10));
          ASSERT_EQ(((word >> (15 - x % 16)) & 1) != 0, black) << x << "," << y;
        }
    });
  }
}

TEST(Writers, EveryFormatReadsBackEqual) {
  const std::string src = source_ppm();
  const struct {
    const char* name;
    uint32_t format;
    const char* check;  // a command whose output must hold `want`
    const char* want;
  } cases[] = {
      {"out.tif", RT_OUT_TIFF, "tiffinfo '%s' 2>/dev/null | grep 'Compression Scheme'", "None"},
      {"lzw.tif", RT_OUT_TIFF | RT_OUT_COMPRESSED, "tiffinfo '%s' 2>/dev/null | grep 'Compression Scheme'", "LZW"},
      {"out.tga", RT_OUT_TARGA, "identify -format %%C '%s'", "None"},
      {"rle.tga", RT_OUT_TARGA | RT_OUT_COMPRESSED, "identify -format %%C '%s'", "RLE"},
      {"out.bmp", RT_OUT_BMP, "identify -format %%m '%s'", "BMP"},
      {"out.pcx", RT_OUT_PCX, "identify -format %%m '%s'", "PCX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = scratch_dir() + "/" + c.name;
    run_editor([&] {
      int r = -1, g = -1, b = -1;
      ASSERT_EQ(read_rgb_file(1, src, -1, -1, -1, -1, 0, &r, &g, &b), 1);
      EXPECT_EQ(write_rgb_file_as(r, g, b, out, c.format, -1, -1, -1, -1), 1);
    });
    EXPECT_EQ(differing(out, src), 0);
    char command[512];
    std::snprintf(command, sizeof command, c.check, out.c_str());
    EXPECT_NE(run_output(command).find(c.want), std::string::npos) << run_output(command);
  }
}

TEST(Writers, AreasAndTheOwnFormatReadBack) {
  const std::string src = source_ppm();
  const Rgb pic = test_picture();
  const std::string own = scratch_dir() + "/own.rgb", area = scratch_dir() + "/area.bmp";
  run_editor([&] {
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(read_rgb_file(1, src, -1, -1, -1, -1, 0, &r, &g, &b), 1);
    ASSERT_EQ(write_rgb_file(r, g, b, own, -1, -1, -1, -1, -1, -1), 1);
    ASSERT_EQ(write_rgb_file_as(r, g, b, area, RT_OUT_BMP, 30, 20, 3, 2), 1);
    int r2 = -1, g2 = -1, b2 = -1;
    ASSERT_EQ(read_rgb_file(1, own, -1, -1, -1, -1, 0, &r2, &g2, &b2), 1);
    for (int s = 0; s < 3; ++s) {
      const int a = s == 0 ? r : s == 1 ? g : b, c = s == 0 ? r2 : s == 1 ? g2 : b2;
      EXPECT_EQ(rt().bands[size_t(a)].pixels, rt().bands[size_t(c)].pixels);
    }
  });
  const std::string crop = scratch_dir() + "/crop.ppm";
  ASSERT_EQ(std::system(("convert '" + src + "' -crop 28x19+3+2 +repage '" + crop + "'").c_str()), 0);
  EXPECT_EQ(differing(area, crop), 0);
}

// A write over an existing file puts the image in the file the name leads to: the old
// file's mode stays, a symbolic link stays a link to the file that now holds the image,
// and a raw file (also a new one, and one longer than the image) holds exactly its rows.
TEST(Writers, AFileWrittenOverKeepsItsModeAndLinks) {
  namespace fs = std::filesystem;
  const std::string src = source_ppm();
  const Rgb pic = test_picture();
  const struct {
    const char* name;
    size_t old_bytes;  // 0: no old file
    fs::perms mode;
    bool through_link;
    bool raw;
  } cases[] = {
      {"private.tif", 3, fs::perms::owner_read | fs::perms::owner_write, false, false},
      {"shared.tif", 3, fs::perms(0664), false, false},
      {"linked.tif", 3, fs::perms(0644), true, false},
      {"new.raw", 0, fs::perms::none, false, true},
      {"longer.raw", 5000, fs::perms(0600), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch_dir() + "/over";
    fs::create_directories(dir);
    const std::string file = dir + "/" + c.name;
    const std::string target = c.through_link ? dir + "/target-of-" + c.name : file;
    fs::remove(file);
    fs::remove(target);
    if (c.old_bytes) {
      { std::ofstream(target) << std::string(c.old_bytes, '.'); }
      fs::permissions(target, c.mode);
      if (c.through_link) fs::create_symlink(fs::path(target).filename(), file);
    }
    run_editor([&] {
      int r = -1, g = -1, b = -1;
      ASSERT_EQ(read_rgb_file(1, src, -1, -1, -1, -1, 0, &r, &g, &b), 1);
      if (c.raw) EXPECT_EQ(write_cot_file(r, file, 0, -1, -1, -1, -1), 1);
      else EXPECT_EQ(write_rgb_file_as(r, g, b, file, RT_OUT_TIFF, -1, -1, -1, -1), 1);
    });
    if (c.through_link) EXPECT_TRUE(fs::is_symlink(file));
    if (c.old_bytes) EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, c.mode);
    if (c.raw) {
      std::ifstream in(target, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ASSERT_EQ(bytes.size(), size_t(pic.w) * size_t(pic.h));
      for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
          ASSERT_EQ(uint8_t(bytes[size_t(y * pic.w + x)]), pic.at(x, y, 0)) << x << "," << y;
    } else {
      EXPECT_EQ(differing(target, src), 0);
    }
  }
}

TEST(Writers, AFailedWriteLeavesTheOldFile) {
  const std::string src = source_ppm();
  const std::string dir = scratch_dir() + "/nodir/none";
  const std::string kept = scratch_dir() + "/kept.tif";
  { std::ofstream(kept) << "old contents"; }
  run_editor([&] {
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(read_rgb_file(1, src, -1, -1, -1, -1, 0, &r, &g, &b), 1);
    EXPECT_EQ(write_rgb_file_as(r, g, b, dir + "/x.tif", RT_OUT_TIFF, -1, -1, -1, -1), 0);
    // Bands of different sizes cannot make one file: nothing is written over the old one.
    int grey = -1;
    ASSERT_EQ(read_cot_file(1, src, RT_VLT_MODE_NONE, 0, 0, 3, 3, 0, &grey), 1);
    EXPECT_EQ(write_rgb_file_as(r, grey, b, kept, RT_OUT_TIFF, -1, -1, -1, -1), 0);
  });
  std::ifstream in(kept);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "old contents");
}

}  // namespace

namespace {

using namespace editortest;

// Save writes a window back by its source kind codes; a reduced read (subsampled, or an
// area less than the whole file, also one from its corner), a window without
// codes or a failed write leaves the file alone and the window modified.
TEST(Save, WritesBackByTheSourceKindOnlyWhatItCan) {
  const std::string src = source_ppm();
  const struct {
    const char* name;
    int code, increment;
    bool file_gone;
    int saved;
    int x1 = -1, y1 = -1;  // an area read from the file's corner, -1 for the whole file
  } cases[] = {{"tiff.tif", SRC_TIFF, 1, false, 1},      {"lzw.tif", SRC_TIFF_LZW, 1, false, 1},
               {"plain.bmp", SRC_BMP, 1, false, 1},      {"none.tif", SRC_NONE, 1, false, 0},
               {"reduced.tif", SRC_TIFF, 2, false, 0},   {"gone.tif", SRC_TIFF, 1, true, 0},
               {"corner.tif", SRC_TIFF, 1, false, 0, 10, 8},
               {"left.tif", SRC_TIFF, 1, false, 0, 20, 22}, {"whole.tif", SRC_TIFF, 1, false, 1, 36, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = scratch_dir() + "/save_" + c.name;
    ASSERT_EQ(std::system(("convert '" + src + "' -define bmp:format=bmp3 '" + file + "'").c_str()), 0);
    const std::string before = run_output("md5sum < '" + file + "'");
    run_editor([&] {
      Retoucher& r = rt();
      r.display_mode |= DM_NEW_SESSION | DM_COLOR;
      int red = -1, g = -1, b = -1;
      ASSERT_EQ(read_rgb_file(c.increment, file, c.x1 < 0 ? -1 : 0, c.y1 < 0 ? -1 : 0, c.x1, c.y1, 1, &red,
                              &g, &b), 1);
      r.display_mode &= ~DM_NEW_SESSION;
      ASSERT_GE(r.active, 0);
      RtWindow& w = r.windows[size_t(r.active)];
      w.source_kind[0] = uint16_t(c.code);
      w.modified = 1;
      // A change Save must write: the band map is inverted.
      for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 256; ++v) r.bands[size_t(w.bands[s])].band_map[size_t(v)] = int16_t(255 - v);
      if (c.file_gone) r.bands[size_t(red)].file_name = scratch_dir() + "/no/such/dir/x.tif";
      // Save hands an image without a kind, or a reduced one, to Write Image: its form is
      // closed unanswered.
      if (c.code == SRC_NONE || c.increment > 1 || (c.x1 >= 0 && !c.saved)) Post_delete_event(0);
      EXPECT_EQ(save_active_image(), c.saved);
      EXPECT_EQ(w.modified, c.saved ? 0 : 1);
    });
    const std::string after = run_output("md5sum < '" + file + "'");
    if (!c.saved) {
      EXPECT_EQ(after, before);
      continue;
    }
    const std::string negated = file + ".negated.ppm";
    ASSERT_EQ(std::system(("convert '" + src + "' -negate '" + negated + "'").c_str()), 0);
    EXPECT_EQ(differing(file, negated), 0);
    if (c.code == SRC_TIFF_LZW) {
      EXPECT_NE(run_output("tiffinfo '" + file + "' 2>/dev/null").find("LZW"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

using namespace editortest;

TEST(Readers, RawFilesSkipTheirWordOffset) {
  const std::string raw = scratch_dir() + "/six.raw";
  {
    std::ofstream f(raw, std::ios::binary);
    f << std::string("\x09\x08\x01\x02\x03\x04\x05\x06", 8);
  }
  run_editor([&] {
    int band = -1;
    // Offset one 16-bit word: the first two bytes are a header.
    ASSERT_EQ(read_raw_file(1, raw, 1, 3, 2, -1, -1, -1, -1, 0, &band), 1);
    const RtBand& b = rt().bands[size_t(band)];
    EXPECT_EQ(b.size_x, 3);
    EXPECT_EQ(b.size_y, 2);
    EXPECT_EQ(std::vector<uint8_t>(b.pixels.begin(), b.pixels.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    // Sizes that are no image are refused before the file is touched.
    EXPECT_EQ(read_raw_file(1, raw, 0, 0, 2, -1, -1, -1, -1, 0, &band), 0);
    EXPECT_EQ(read_raw_file(1, raw, -4, 3, 2, -1, -1, -1, -1, 0, &band), 0);
  });
}

TEST(Readers, ThreeEightBitFilesMakeOneColourImage) {
  const std::string src = source_ppm();
  std::string names[3];
  const char* channels[3] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c) {
    names[c] = scratch_dir() + "/band_" + channels[c] + ".pgm";
    ASSERT_EQ(std::system(("convert '" + src + "' -channel " + channels[c] + " -separate '" + names[c] + "'").c_str()), 0);
  }
  const std::string got = scratch_dir() + "/three.ppm";
  run_editor([&] {
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(read_cot_files(1, names, -1, -1, -1, -1, 0, &r, &g, &b), 1);
    ASSERT_TRUE(write_bands_ppm(got, r, g, b));
    // An 8-bit file of another size does not join them.
    const std::string small = scratch_dir() + "/small.pgm";
    ASSERT_EQ(std::system(("convert '" + names[0] + "' -crop 5x5+0+0 '" + small + "'").c_str()), 0);
    const std::string mixed[3] = {names[0], small, names[2]};
    EXPECT_EQ(read_cot_files(1, mixed, -1, -1, -1, -1, 0, &r, &g, &b), 0);
  });
  EXPECT_EQ(differing(got, src), 0);
}

}  // namespace

namespace {

using namespace editortest;

// The path prefix takes a directory that exists, whole: a path with a blank is refused,
// not cut at the blank.
TEST(Settings, PathPrefixTakesOnlyWholeExistingDirectories) {
  const std::string dir = scratch_dir() + "/prefix dir";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(scratch_dir() + "/prefix");
  run_editor([&] {
    Retoucher& r = rt();
    EXPECT_FALSE(acceptable_path_prefix(dir));
    EXPECT_FALSE(acceptable_path_prefix(scratch_dir() + "/nothing-here"));
    EXPECT_FALSE(acceptable_path_prefix(""));
    EXPECT_TRUE(acceptable_path_prefix(scratch_dir() + "/prefix"));
    const std::string text = scratch_dir() + "/prefix";
    std::snprintf(r.keyin, sizeof r.keyin, "%s", text.c_str());
    Post_keyin_event(int(text.size()));
    cmd_set_path_name();
    EXPECT_EQ(r.path_prefix, scratch_dir() + "/prefix/");
    EXPECT_EQ(complete_path("a.tif"), scratch_dir() + "/prefix/a.tif");
  });
}

}  // namespace

namespace {

using namespace editortest;

// A palette file read as colour indices gives the three bands of its colours (at gamma 1
// the bands hold the colours themselves), and the display keeps its reserved colours.
TEST(Readers, ColourIndexFilesBecomeThreeBands) {
  const std::string src = source_ppm();
  const std::string gif = scratch_dir() + "/index.gif", decoded = scratch_dir() + "/index.want.ppm";
  ASSERT_EQ(std::system(("convert '" + src + "' '" + gif + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert '" + gif + "' -type TrueColor ppm:'" + decoded + "'").c_str()), 0);
  const std::string got = scratch_dir() + "/index.got.ppm";
  run_editor([&] {
    Retoucher& r = rt();
    r.display_mode |= DM_GAMMA_DEF;
    r.tables.gamma = 1.0;
    set_display_colour_map();
    int red = -1, g = -1, b = -1;
    ASSERT_EQ(read_cot_index_file(1, gif, -1, -1, -1, -1, 0, &red, &g, &b), 1);
    ASSERT_TRUE(write_bands_ppm(got, red, g, b));
    EXPECT_EQ(display_tables().reserved_count, RT_RESERVED_COLOURS);
    EXPECT_EQ(r.bands[size_t(red)].format & FMT_CODE_MASK, FMT_COT_INDEX);
  });
  EXPECT_EQ(differing(got, decoded), 0);
}

}  // namespace

namespace {

using namespace editortest;

// The accepted Read Image dialog takes each file by its data type, and records the kind of
// file Save writes back to: the format and compression of the file read.
TEST(ReadImageDialog, ReadsByDataTypeAndRecordsTheSourceKind) {
  const std::string src = source_ppm();
  const std::string dir = scratch_dir();
  const struct {
    const char* file;
    const char* options;
    bool three;
    int result, red_code, bands;  // bands: 3 colour, 1 grey or binary, 0 none
  } cases[] = {
      {"dlg_plain.tif", "-compress none", false, 1, SRC_TIFF, 3},
      {"dlg_lzw.tif", "-compress lzw", false, 1, SRC_TIFF_LZW, 3},
      {"dlg_rle.tga", "-compress rle", false, 1, SRC_TGA_RLE, 3},
      {"dlg_plain.tga", "-compress none", false, 1, SRC_TGA, 3},
      {"dlg_plain.bmp", "-define bmp:format=bmp3", false, 1, SRC_BMP, 3},
      {"dlg_grey.pgm", "-colorspace gray", false, 1, SRC_NONE, 1},
      {"dlg_bits.pbm", "-threshold 50%", false, 1, SRC_BIN, 1},
      // File 3 missing: the three-file read does not apply, file 1 is read alone.
      {"dlg_one_of_three.tif", "-compress none", true, 1, SRC_TIFF, 3},
      {"dlg_missing.tif", nullptr, false, -1, SRC_NONE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = dir + "/" + c.file;
    if (c.options)
      ASSERT_EQ(std::system(("convert '" + src + "' " + c.options + " '" + file + "'").c_str()), 0);
    else
      std::remove(file.c_str());
    run_editor([&] {
      Retoucher& r = rt();
      ReadImageChoices choices;
      choices.names[0] = file;
      choices.three_files = c.three;
      if (c.three) choices.names[1] = file, choices.names[2] = dir + "/no_such_blue.tif";
      r.display_mode |= DM_NEW_SESSION;
      EXPECT_EQ(read_image_accept(choices), c.result);
      r.display_mode &= ~DM_NEW_SESSION;
      if (c.bands == 0) {
        EXPECT_LT(r.active, 0);
        return;
      }
      ASSERT_GE(r.active, 0);
      const RtWindow& w = r.windows[size_t(r.active)];
      EXPECT_EQ(w.source_kind[0], c.red_code);
      EXPECT_EQ(w.source_kind[1], 0);
      // A grey or binary window shows its one band in all three slots.
      EXPECT_EQ(w.bands[1] != w.bands[0], c.bands == 3);
    });
  }
}

// Three 8-bit files of one format get a code each; an area read takes the rectangle; a
// replacing file must be grey or colour and run the band's way.
TEST(ReadImageDialog, ThreeFilesAreasAndReplacedBands) {
  const std::string src = source_ppm();
  const std::string dir = scratch_dir();
  std::string names[3];
  const char* channel[3] = {"R", "G", "B"};
  for (int i = 0; i < 3; ++i) {
    names[i] = dir + "/dlg_band" + channel[i] + ".gif";
    ASSERT_EQ(std::system(("convert '" + src + "' -channel " + channel[i] + " -separate '" + names[i] + "'").c_str()), 0);
  }
  const std::string want = dir + "/dlg_area_want.ppm", got = dir + "/dlg_area_got.ppm";
  const std::string bits = dir + "/dlg_replace_bits.pbm";
  ASSERT_EQ(std::system(("convert '" + src + "' -crop 10x6+3+2 +repage '" + want + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert '" + src + "' -threshold 50% '" + bits + "'").c_str()), 0);
  run_editor([&] {
    Retoucher& r = rt();
    ReadImageChoices three;
    three.three_files = true;
    for (int i = 0; i < 3; ++i) three.names[i] = names[i];
    r.display_mode |= DM_NEW_SESSION;
    ASSERT_EQ(read_image_accept(three), 1);
    ASSERT_GE(r.active, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.windows[size_t(r.active)].source_kind[i], SRC_GIF);

    // Corners typed in hexadecimal and octal, in either order.
    ReadImageChoices area;
    area.names[0] = dir + "/source.ppm";
    area.resolution = ReadImageChoices::AREA;
    area.area[0] = "0xc", area.area[1] = "07", area.area[2] = "3", area.area[3] = "2";
    ASSERT_EQ(read_image_accept(area), 1);
    const RtWindow& w = r.windows[size_t(r.active)];
    ASSERT_TRUE(write_bands_ppm(got, w.bands[0], w.bands[1], w.bands[2]));
    r.display_mode &= ~DM_NEW_SESSION;

    EXPECT_EQ(check_replace_file(w.bands[1], dir + "/no_such_band.gif"), 2);
    EXPECT_EQ(check_replace_file(w.bands[1], bits), 1);
    EXPECT_EQ(check_replace_file(w.bands[1], names[0]), 0);
  });
  EXPECT_EQ(differing(got, want), 0);
}

// A foreign header takes the typed skip, width and height: width or height 0 reads nothing,
// and any other size or skip that makes no image says so, as the raw keyin reads do, and
// leaves the colour image shown in colour. A side past an int must not wrap into a small
// one (4294967299 into 3), nor one past a long read as 0.
TEST(ReadImageDialog, ForeignHeaderSizesThatMakeNoImageAreNamed) {
  const std::string raw = scratch_dir() + "/dlg_six.raw";
  {
    std::ofstream f(raw, std::ios::binary);
    f << std::string("\x09\x08\x01\x02\x03\x04\x05\x06", 8);
  }
  const struct {
    const char *skip, *width, *height;
    bool read;
    const char* message;
  } cases[] = {
      {"1", "3", "2", true, ""},
      {"1", "0", "2", false, ""},
      {"1", "3", "0", false, ""},
      {"1", "-3", "2", false, "invalid raster file header"},
      {"1", "3", "-2", false, "invalid raster file header"},
      {"1", "4294967299", "2", false, "invalid raster file header"},
      {"1", "0x1000001", "2", false, "invalid raster file header"},
      {"-1", "3", "2", false, "invalid raster file header"},
      {"0x4000000000000000", "3", "2", false, "invalid raster file header"},
      {"1", "99999999999999999999", "2", false, "invalid raster file header"},
      {"1", "3", "-99999999999999999999", false, "invalid raster file header"},
      {"0x10000000000000000", "3", "2", false, "invalid raster file header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.skip) + " " + c.width + " " + c.height);
    run_editor([&] {
      Retoucher& r = rt();
      ReadImageChoices choices;
      choices.names[0] = raw;
      choices.foreign_header = true;
      choices.words_to_skip = c.skip, choices.width = c.width, choices.height = c.height;
      show_field(MSG_STATUS, "");
      r.display_mode |= DM_NEW_SESSION | DM_COLOR;
      EXPECT_EQ(read_image_accept(choices), 1);
      r.display_mode &= ~DM_NEW_SESSION;
      char text[256] = {};
      GetWindowText(Inq_msg_field_hwnd(MSG_STATUS), text, int(sizeof text));
      EXPECT_STREQ(text, c.message);
      EXPECT_EQ((r.display_mode & DM_COLOR) != 0, !c.read);
      ASSERT_EQ(r.active >= 0, c.read);
      if (!c.read) return;
      const RtBand& b = r.bands[size_t(r.windows[size_t(r.active)].bands[0])];
      EXPECT_EQ(std::vector<uint8_t>(b.pixels.begin(), b.pixels.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    });
  }
}

// Replace Band puts each named file in place of its colour's band: here the green band
// becomes the red channel's file; an unopenable blue name leaves the blue band.
TEST(ReadImageDialog, ReplaceBandTakesTheNamedFiles) {
  const std::string src = source_ppm();
  const std::string dir = scratch_dir();
  const std::string red = dir + "/replace_red.pgm", want = dir + "/replace_want.ppm", got = dir + "/replace_got.ppm";
  ASSERT_EQ(std::system(("convert '" + src + "' -channel R -separate '" + red + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert '" + src + "' -channel G -fx r '" + want + "'").c_str()), 0);
  run_editor([&] {
    Retoucher& r = rt();
    r.display_mode |= DM_NEW_SESSION | DM_COLOR;
    int rb = -1, gb = -1, bb = -1;
    ASSERT_EQ(read_rgb_file(1, src, -1, -1, -1, -1, 1, &rb, &gb, &bb), 1);
    r.display_mode &= ~DM_NEW_SESSION;
    ReadImageChoices c;
    c.names[0] = dir + "/";
    c.names[1] = red;
    c.names[2] = dir + "/no_such_blue.gif";
    replace_band_accept(c);
    const RtWindow& w = r.windows[size_t(r.active)];
    EXPECT_EQ(w.bands[0], rb);
    EXPECT_NE(w.bands[1], gb);
    EXPECT_EQ(w.bands[2], bb);
    ASSERT_TRUE(write_bands_ppm(got, w.bands[0], w.bands[1], w.bands[2]));
  });
  EXPECT_EQ(differing(got, want), 0);
}

}  // namespace

namespace {

// The rows of a band copied in reverse order, past the progress rows too.
TEST(Bands, FlipRowsReversesTheRows) {
  const struct {
    int rows, columns;
  } cases[] = {{1, 1}, {3, 2}, {250, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
    std::vector<uint8_t> source(size_t(c.rows) * size_t(c.columns)), flipped(source.size(), 0xEE);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + i / size_t(c.columns));
    editortest::run_editor([&] { EXPECT_EQ(flip_rows(source.data(), flipped.data(), c.rows, c.columns), 0); });
    for (int y = 0; y < c.rows; ++y)
      for (int x = 0; x < c.columns; ++x)
        ASSERT_EQ(flipped[size_t(c.rows - 1 - y) * size_t(c.columns) + size_t(x)],
                  source[size_t(y) * size_t(c.columns) + size_t(x)]);
  }
}

}  // namespace

namespace {

using namespace editortest;

// A 16-bit grey image read as one band gives the top eight bits of each sample, as
// ImageMagick's reduction to 8 bits does.
TEST(Readers, SixteenBitGreyGivesTheTopByteOfEachSample) {
  const std::string dir = scratch_dir();
  const std::string pgm = dir + "/deep.pgm";
  const int w = 29, h = 7;
  {
    std::ofstream f(pgm, std::ios::binary);
    f << "P5\n" << w << " " << h << "\n65535\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned v = unsigned(x * 2251 + y * 977) & 0xffff;
        f.put(char(v >> 8)).put(char(v & 0xff));
      }
  }
  for (const char* name : {"deep.pgm", "deep.tif", "deep_lzw.tif"}) {
    SCOPED_TRACE(name);
    const std::string file = dir + "/" + name;
    if (std::string(name) != "deep.pgm") {
      const std::string options = std::strstr(name, "lzw") ? "-compress lzw" : "-compress none";
      ASSERT_EQ(std::system(("convert '" + pgm + "' -depth 16 " + options + " '" + file + "'").c_str()), 0);
    }
    run_editor([&] {
      int band = -1;
      ASSERT_EQ(read_cot_file(1, file, RT_VLT_MODE_NONE, -1, -1, -1, -1, 0, &band), 1);
      const RtBand& b = rt().bands[size_t(band)];
      ASSERT_EQ(b.size_x, w);
      ASSERT_EQ(b.size_y, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(b.pixels[size_t(y * w + x)], ((unsigned(x * 2251 + y * 977) & 0xffff) >> 8)) << x << "," << y;
    });
  }
}

}  // namespace
