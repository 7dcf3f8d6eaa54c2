// PostScript pages through the library: the prologue that places the image (its bounding
// box enclosing the placed image for every shape), the hex lines of grey, RGB and
// colour-table images, the trailer, and what is refused: empty sizes, line layouts that
// are not one byte per pixel, other buffer counts, lines past the height, colour counts
// past the tables, and writes that fall short.
#include <string>
#include <vector>

#include "rqx/ps/ps.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::last_status;
using rqxtest::MemFile;
using rqxtest::set_int;
using rqxtest::TempDir;

using Bytes = std::vector<unsigned char>;

std::string text_of(const std::string& path) {
  Bytes b = rqxtest::read_file(path);
  return std::string(b.begin(), b.end());
}

// A page created for writing with its size set; null on failure.
GFILE* create(const std::string& name, int width, int height) {
  return rqxtest::create_image(name, RQX_STD_PS, width, height);
}

// The text after the prologue's last line up to the trailer.
std::string image_text(const std::string& page) {
  size_t start = page.find("scale screen\n");
  size_t end = page.find("%%Trailer\n");
  if (start == std::string::npos || end == std::string::npos) return "";
  start += 13;
  return page.substr(start, end - start);
}

class Ps : public ::testing::Test {
 protected:
  TempDir dir_;
};

// ---- The prologue -----------------------------------------------------------------------------

TEST_F(Ps, PrologueOfAWideGreyImage) {
  std::string name = dir_.path("wide.ps");
  GFILE* f = create(name, 100, 50);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_write_header(f), 0);
  EXPECT_EQ(rqx_write_header(f), 0);
  rqx_close(f);
  EXPECT_EQ(last_status(), 0);
  EXPECT_EQ(text_of(name),
            "%!PS-Adobe-2.0\n"
            "%%BoundingBox: 126 36 486 756 \n"
            "%%EndComments\n"
            "currentscreen /proc exch def /angle exch def /frequency exch def\n"
            "/angle 90 def /frequency 60 def\n"
            "frequency angle /proc load setscreen\n"
            "/picstr 100 string def\n"
            "/screen {100 50 8 [100 0 0 -50 0 50]\n"
            "   {currentfile picstr readhexstring pop} image} def\n"
            "486 36 translate 90 rotate 720 360 scale screen\n"
            "%%Trailer\nshowpage\n")
      << "one prologue, though the header was asked for twice";
}

// The image is turned about the translate origin: its width W' runs up from the origin's
// y and its height H' runs left from the origin's x. The box must hold exactly that.
TEST_F(Ps, BoundingBoxEnclosesThePlacedImage) {
  struct Case {
    int width, height;
    const char* placement;
    const char* box;
  };
  const Case kCases[] = {
      {100, 50, "486 36 translate 90 rotate 720 360 scale", "126 36 486 756"},
      {300, 300, "576 126 translate 90 rotate 540 540 scale", "36 126 576 666"},
      {30, 90, "576 306 translate 90 rotate 180 540 scale", "36 306 576 486"},
      {1, 1, "576 126 translate 90 rotate 540 540 scale", "36 126 576 666"},
      {1500, 1100, "570 36 translate 90 rotate 720 528 scale", "42 36 570 756"},
      // 0.98 points across would round to nothing: the image keeps one point.
      {3000, 2, "306 36 translate 90 rotate 720 1 scale", "305 36 306 756"},
      {2, 3000, "576 396 translate 90 rotate 1 540 scale", "36 396 576 397"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::string name = dir_.path("box.ps");
    GFILE* f = create(name, c.width, c.height);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rqx_write_header(f), 0);
    rqx_close(f);
    std::string page = text_of(name);
    EXPECT_NE(page.find(std::string("\n%%BoundingBox: ") + c.box + " \n"), std::string::npos) << page;
    EXPECT_NE(page.find(std::string("\n") + c.placement + " screen\n"), std::string::npos) << page;
  }
  // Every shape stays on the page inside half-inch margins, and the box is the placed size.
  for (int w : {1, 2, 7, 99, 100, 541, 720, 721, 5000, 70000}) {
    for (int h : {1, 3, 50, 539, 540, 541, 4000, 90000}) {
      PS_PLACEMENT p = RQX_ps_place(w, h);
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      EXPECT_GE(p.llx, 36);
      EXPECT_GE(p.lly, 36);
      EXPECT_LE(p.urx, 576);
      EXPECT_LE(p.ury, 756);
      EXPECT_EQ(p.urx - p.llx, p.placed_height);
      EXPECT_EQ(p.ury - p.lly, p.placed_width);
      EXPECT_GE(p.placed_width, 1);
      EXPECT_GE(p.placed_height, 1);
    }
  }
}

// ---- Lines ----------------------------------------------------------------------------------

TEST_F(Ps, LinesAreHexTextOfFortyPixels) {
  std::string name = dir_.path("lines.ps");
  GFILE* f = create(name, 100, 2);
  ASSERT_NE(f, nullptr);
  Bytes row(100);
  for (int x = 0; x < 100; ++x) row[x] = uint8_t(x == 99 ? 255 : x);
  ASSERT_EQ(rqx_put_line(f, row.data()), 0) << "the first line writes the prologue";
  Bytes red(100, 255), green(100, 0), blue(100, 0);
  ASSERT_EQ(rqx_put_rgb_line(f, red.data(), green.data(), blue.data()), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  std::string hex;
  for (int x = 0; x < 99; ++x) {
    static const char kDigits[] = "0123456789ABCDEF";
    if (x % 40 == 0) hex += '\n';
    hex += kDigits[x >> 4];
    hex += kDigits[x & 15];
  }
  std::string first = hex + "FF\n";
  std::string second;
  for (int x = 0; x < 100; ++x) second += std::string(x % 40 == 0 ? "\n" : "") + "4C";
  second += "\n";
  EXPECT_EQ(image_text(text_of(name)), first + second);
  EXPECT_EQ(first.size(), 1 + 80 + 1 + 80 + 1 + 40 + 1u);
}

// Entry i of the page's table takes the colour of the handed-in entry that position i's
// slot index names; an index past the 256 entries names the entry itself.
TEST_F(Ps, ColourTableEntriesBecomeTheirGrey) {
  std::string name = dir_.path("table.ps");
  GFILE* f = create(name, 4, 1);
  ASSERT_NE(f, nullptr);
  std::vector<GVLT> table(256);
  for (int i = 0; i < 256; ++i) table[i] = {uint16_t(i), uint16_t(i << 8), uint16_t(i << 8), uint16_t(i << 8)};
  table[1] = {1, 0, 0xFF00, 0};        // pure green: grey 149
  table[2] = {3, 0, 0, 0};             // takes entry 3's colour
  table[3] = {0xFFFF, 0xFF00, 0, 0};   // pure red: grey 76
  ASSERT_EQ(rqx_put_vlt(f, table.data()), 0);
  Bytes row = {0, 1, 2, 3};
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  rqx_close(f);
  EXPECT_EQ(image_text(text_of(name)), "\n00954C4C\n");
}

TEST_F(Ps, ColourCountAndSizeFromTheLayout) {
  std::string name = dir_.path("stat.ps");
  GFILE* f = create(name, 1, 1);
  ASSERT_NE(f, nullptr);
  std::vector<GVLT> table(256);
  for (int i = 0; i < 256; ++i) table[i] = {uint16_t(i), 0xFF00, 0xFF00, 0xFF00};
  ASSERT_EQ(rqx_put_vlt(f, table.data()), 0);
  GSTAT stat{};
  ASSERT_EQ(rqx_get_stat(f, &stat), 0);
  stat.vlt_type = 2;
  stat.vlt_entries = 300;
  EXPECT_NE(rqx_set_stat(f, &stat), 0) << "a count past the 256 entries";
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  stat.vlt_entries = 2;
  stat.width = 3;
  stat.height = 1;
  ASSERT_EQ(rqx_set_stat(f, &stat), 0);
  Bytes row = {0, 1, 2};
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  rqx_close(f);
  std::string page = text_of(name);
  EXPECT_EQ(image_text(page), "\nFFFF02\n") << "entries past the count keep the grey ramp";
  EXPECT_NE(page.find("/picstr 3 string def"), std::string::npos);
}

// ---- Refusals -------------------------------------------------------------------------------

TEST_F(Ps, EmptySizesAreRefused) {
  const int kSizes[][2] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {0, 0}};
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    std::string name = dir_.path("empty.ps");
    GFILE* f = create(name, size[0], size[1]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rqx_write_header(f), 1);
    EXPECT_EQ(last_status(), RQX_BAD_SIZE);
    rqx_close(f);
    EXPECT_EQ(text_of(name).find("%!PS"), std::string::npos) << "no prologue without a scale";
  }
}

TEST_F(Ps, WhatTheWriterCannotTakeIsRefused) {
  struct Case {
    const char* label;
    int data_type;
    int bits;
    int count;
    int32_t status;
  };
  const Case kCases[] = {
      {"two buffers", 2, 8, 2, RQX_FEATURE},
      {"four buffers", 2, 8, 4, RQX_FEATURE},
      {"bilevel lines", RQX_DT_BILEVEL, 1, 1, RQX_FEATURE},
      {"16-bit samples", RQX_DT_SHORT, 16, 1, RQX_FEATURE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string name = dir_.path("refused.ps");
    GFILE* f = create(name, 4, 1);
    ASSERT_NE(f, nullptr);
    set_int(f, RQX_HDR_DATA_TYPE, c.data_type);
    set_int(f, RQX_HDR_BITS, c.bits);
    Bytes row(32, 1);
    void* planes[4] = {row.data(), row.data(), row.data(), row.data()};
    EXPECT_NE(rqx_put_multiband_line(f, c.count, planes), 0);
    EXPECT_EQ(last_status(), c.status) << std::hex << last_status();
    rqx_close(f);
  }
}

TEST_F(Ps, LinesPastTheHeightAreRefused) {
  std::string name = dir_.path("past.ps");
  GFILE* f = create(name, 2, 1);
  ASSERT_NE(f, nullptr);
  Bytes row = {1, 2};
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  EXPECT_NE(rqx_put_line(f, row.data()), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
  EXPECT_EQ(image_text(text_of(name)), "\n0102\n");
}

// A write that falls short at any point (prologue, a line, the trailer) is reported there
// and at close, and the file takes nothing more.
TEST_F(Ps, ShortWritesAreReported) {
  std::string full;
  {
    MemFile mem{4096};
    GFILE* f = create(mem.name(), 50, 3);
    ASSERT_NE(f, nullptr);
    Bytes row(50, 7);
    for (int y = 0; y < 3; ++y) ASSERT_EQ(rqx_put_line(f, row.data()), 0);
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    full.assign(mem.data.begin(), mem.data.begin() + mem.desc.position);
  }
  const size_t prologue = full.find("scale screen\n") + 13;
  const size_t line = 1 + 80 + 1 + 20 + 1;
  struct Case {
    size_t capacity;
    int failing_line;      // -1: every line is written
  };
  const Case kCases[] = {{10, 0}, {prologue + line + 5, 1}, {prologue + 3 * line + 4, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.capacity);
    MemFile mem{c.capacity};
    GFILE* f = create(mem.name(), 50, 3);
    ASSERT_NE(f, nullptr);
    Bytes row(50, 7);
    int failed_at = -1;
    for (int y = 0; y < 3 && failed_at < 0; ++y)
      if (rqx_put_line(f, row.data()) != 0) failed_at = y;
    EXPECT_EQ(failed_at, c.failing_line);
    if (failed_at >= 0) {
      EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
      EXPECT_NE(rqx_put_line(f, row.data()), 0) << "a file with a hole takes no more lines";
      EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
    }
    rqx_close(f);
    EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  }
}

TEST_F(Ps, WriteOnlyPageAnswersNothing) {
  std::string name = dir_.path("nothing.ps");
  GFILE* f = create(name, 2, 2);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_seek(f, 1), 0);
  rqx_close(f);
  EXPECT_EQ(rqx_open_r(name.c_str()), nullptr) << "the probe never opens PostScript";
}

}  // namespace
