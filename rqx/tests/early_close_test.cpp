// New files closed before their last line (or without their header step) in the formats
// that complete them at the close, as TIFF files are: the close completes them with the
// lines they got and blank rows after them, so that our reader and an independent reader
// (netpbm converters, gdal) take them at full size; a file that cannot be completed fails
// the close and the file it was to replace stays as it was.

#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

constexpr int kEarlyWidth = 21, kEarlyHeight = 6;

struct EarlyFormat {
  int standard, type;
  const char* leaf;
  const char* to_pnm;  // the netpbm converter that reads the format, or null
};

const EarlyFormat kEarlyFormats[] = {
    {RQX_STD_TGA, RQX_DT_BYTE, "grey.tga", "tgatoppm"},
    {RQX_STD_TGA, RQX_DT_RGB_BYTERUNS, "rgb.tga", "tgatoppm"},
    {RQX_STD_PCX, RQX_DT_BYTE, "grey.pcx", "pcxtoppm"},
    {RQX_STD_PCX, RQX_DT_BILEVEL, "bits.pcx", "pcxtoppm"},
    {RQX_STD_PNM, RQX_DT_BYTE, "grey.pgm", "pamtopnm"},
    {RQX_STD_PNM, RQX_DT_BILEVEL, "bits.pbm", "pamtopnm"},
    {RQX_STD_SUN, RQX_DT_BYTE, "grey.ras", "rasttopnm"},
    {RQX_STD_SUN, RQX_DT_RGB, "rgb.ras", "rasttopnm"},
    {RQX_STD_XBM, RQX_DT_BILEVEL, "bits.xbm", "xbmtopbm"},
    {RQX_STD_GIF, RQX_DT_BYTE, "grey.gif", "giftopnm"},
    {RQX_STD_CALV, RQX_DT_BYTE, "grey.cal", nullptr},
    {RQX_STD_CALV, RQX_DT_RGB, "rgb.cal", nullptr},
    {RQX_STD_NR, RQX_DT_BYTE, "grey.nr", nullptr},
    {RQX_STD_NR, RQX_DT_BILEVEL, "bits.nr", nullptr},
    {RQX_STD_HRF, RQX_DT_BYTE, "grey.hrf", nullptr},
    {RQX_STD_HRF, RQX_DT_RGB_BYTERUNS, "rgb.hrf", nullptr},
    {RQX_STD_NITF, RQX_DT_BYTE, "grey.ntf", nullptr},
    {RQX_STD_SYM, RQX_DT_BILEVEL, "bits.sym", nullptr},
};

bool early_bilevel(const EarlyFormat& c) { return c.type == RQX_DT_BILEVEL; }

// The bytes of one plane of a line as the library hands it over and back: packed 16-bit
// words for a bilevel image, a byte a pixel otherwise.
size_t early_plane_bytes(const EarlyFormat& c) {
  return early_bilevel(c) ? size_t(kEarlyWidth + 15) / 16 * 2 : size_t(kEarlyWidth);
}

Bytes early_line(const EarlyFormat& c) {
  Bytes b(early_plane_bytes(c));
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(early_bilevel(c) ? 0xA5 : 40 + 9 * i);
  if (early_bilevel(c)) {  // no bits past the width (little-endian words, first pixel at the top)
    b[b.size() - 2] = 0;
    b[b.size() - 1] = 0xA0;
  }
  return b;
}

// Every plane of every line the reader gives, up to one line past the height.
std::vector<Bytes> early_rows(const std::string& name, const EarlyFormat& c) {
  std::vector<Bytes> rows;
  GFILE* f = rqx_open_r(name.c_str());
  EXPECT_NE(f, nullptr) << std::hex << last_status();
  if (!f) return rows;
  bool rgb = c.type != RQX_DT_BYTE && !early_bilevel(c);
  for (int y = 0; y <= kEarlyHeight; ++y) {
    Bytes r(early_plane_bytes(c) + 16), g(r.size()), b(r.size());
    if ((rgb ? rqx_get_rgb_line(f, r.data(), g.data(), b.data()) : rqx_get_line(f, r.data())) != 0) break;
    Bytes row(r.begin(), r.begin() + early_plane_bytes(c));
    if (rgb) {
      row.insert(row.end(), g.begin(), g.begin() + early_plane_bytes(c));
      row.insert(row.end(), b.begin(), b.begin() + early_plane_bytes(c));
    }
    rows.push_back(row);
  }
  rqx_close(f);
  return rows;
}

TEST(EarlyClose, NewFilesAreCompletedWithBlankRows) {
  TempDir tmp;
  for (const EarlyFormat& c : kEarlyFormats) {
    // -1: closed without the header step; the others: lines given after it.
    for (int given : {-1, 0, 1, kEarlyHeight - 1}) {
      SCOPED_TRACE(std::string(c.leaf) + " after " + std::to_string(given) + " lines");
      std::string name = tmp.path(c.leaf);
      GFILE* w = create_image(name, c.standard, kEarlyWidth, kEarlyHeight, c.type);
      ASSERT_NE(w, nullptr);
      if (given >= 0) ASSERT_EQ(rqx_write_header(w), 0);
      Bytes line = early_line(c);
      for (int y = 0; y < given; ++y) {
        Bytes a = line, b = line, d = line;
        int r = c.type == RQX_DT_RGB || c.type == RQX_DT_RGB_BYTERUNS
                    ? rqx_put_rgb_line(w, a.data(), b.data(), d.data())
                    : rqx_put_line(w, a.data());
        ASSERT_EQ(r, 0) << std::hex << last_status();
      }
      rqx_close(w);
      ASSERT_EQ(last_status(), RQX_OK);

      std::vector<Bytes> rows = early_rows(name, c);
      ASSERT_EQ(rows.size(), size_t(kEarlyHeight));
      bool rgb = c.type != RQX_DT_BYTE && !early_bilevel(c);
      Bytes written = line, blank(early_plane_bytes(c) * (rgb ? 3 : 1), 0);
      if (rgb) written = cat_bytes({line, line, line});
      for (int y = 0; y < kEarlyHeight; ++y) EXPECT_EQ(rows[size_t(y)], y < given ? written : blank) << "row " << y;

      if (c.standard == RQX_STD_NITF && have_tool("gdalinfo")) {
        int status = -1;
        std::string out = tool_output("gdalinfo '" + name + "' 2>/dev/null", &status);
        EXPECT_EQ(status, 0) << out;
        std::string size = "Size is " + std::to_string(kEarlyWidth) + ", " + std::to_string(kEarlyHeight);
        EXPECT_NE(out.find(size), std::string::npos) << out;
      }
      if (c.to_pnm && have_tool(c.to_pnm) && have_tool("pnmfile")) {
        int status = -1;
        std::string out = tool_output(std::string(c.to_pnm) + " '" + name + "' 2>/dev/null | pnmfile", &status);
        EXPECT_EQ(status, 0) << out;
        std::string size = std::to_string(kEarlyWidth) + " by " + std::to_string(kEarlyHeight);
        EXPECT_NE(out.find(size), std::string::npos) << out;
      }
    }
  }
}

// A file whose header cannot be written at the close (no width was ever set; Targa takes
// that, but not one past 16 bits) fails the close instead of leaving an empty file, and the
// file it was to replace is kept.
TEST(EarlyClose, AFileThatCannotBeCompletedFailsAndKeepsTheOldFile) {
  TempDir tmp;
  for (const EarlyFormat& c : kEarlyFormats) {
    SCOPED_TRACE(c.leaf);
    std::string name = tmp.path(c.leaf);
    Bytes old = bytes_of("an older file", 13);
    write_file(name, old);
    GFILE* w = create_image(name, c.standard, c.standard == RQX_STD_TGA ? 0x10000 : 0, kEarlyHeight);
    ASSERT_NE(w, nullptr);
    rqx_close(w);
    EXPECT_NE(last_status(), RQX_OK);
    EXPECT_EQ(read_file(name), old);
  }
}

// A CALS page is not completed at the close (a Group 4 page is coded whole after its last
// line): one closed without its header step, which writes nothing, or before its last line
// fails the close instead of leaving an empty or short file, and the file it was to replace
// is kept.
TEST(EarlyClose, AFileLeftEmptyFailsTheCloseAndKeepsTheOldFile) {
  TempDir tmp;
  for (int given : {-1, 0, 1, kEarlyHeight - 1}) {
    SCOPED_TRACE("after " + std::to_string(given) + " lines");
    std::string name = tmp.path("old.img");
    Bytes old = bytes_of("an older file", 13);
    write_file(name, old);
    GFILE* w = create_image(name, RQX_STD_CALS, kEarlyWidth, kEarlyHeight, RQX_DT_BILEVEL);
    ASSERT_NE(w, nullptr);
    if (given >= 0) ASSERT_EQ(rqx_write_header(w), 0);
    Bytes line(size_t(kEarlyWidth + 15) / 16 * 2, 0);
    for (int y = 0; y < given; ++y) ASSERT_EQ(rqx_put_line(w, line.data()), 0) << y;
    rqx_close(w);
    EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
    EXPECT_EQ(read_file(name), old);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{"old.img"});
  }
  // A device has no length to look at: a whole image written to it closes well.
  GFILE* w = create_image("/dev/null", RQX_STD_CALV, kEarlyWidth, kEarlyHeight, RQX_DT_BYTE);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(rqx_write_header(w), 0);
  Bytes blank(kEarlyWidth, 0);
  for (int y = 0; y < kEarlyHeight; ++y) ASSERT_EQ(rqx_put_line(w, blank.data()), 0) << y;
  rqx_close(w);
  EXPECT_EQ(last_status(), RQX_OK);
}

}  // namespace
