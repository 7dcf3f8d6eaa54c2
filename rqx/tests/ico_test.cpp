// Icon files: identification, reading hand-made icons of 16 and 2 colours (lines, colours,
// AND mask, several images), the layout and byte counts of written icons (AND-mask rows
// padded to 32 bits in the file, 32 caller bytes through header id 630), round trips
// through the library, the layout setters' refusals, an image count refused on a pipe,
// and damaged files refused with their status.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "rqx/ICO/ico.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;
using Rgb = std::array<uint8_t, 3>;

// One image of a hand-made icon: indices top line first, colours as red, green, blue, the
// AND mask as callers see it (rows bottom-up, unpadded).
struct IcoImage {
  int side = 16;
  int bits = 4;
  std::vector<uint8_t> pixels;
  std::vector<Rgb> colours;
  Bytes mask;
  // Directory entry and header fields a case may spoil.
  int entry_width = -1;       // -1: side
  int entry_height = -1;
  int colour_count = -1;      // -1: 2^bits
  int planes = 0;
  int bit_count = 0;
  int header_bits = -1;       // -1: bits
  int header_width = -1;      // -1: side
};

IcoImage pattern_image(int side, int bits, int seed) {
  IcoImage im;
  im.side = side;
  im.bits = bits;
  int colours = 1 << bits;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) im.pixels.push_back(uint8_t((x * 3 + y * 5 + seed + (x * y) % 7) % colours));
  for (int c = 0; c < colours; ++c)
    im.colours.push_back({uint8_t(17 * c + seed), uint8_t(255 - 13 * c), uint8_t((40 * c + 7 * seed) & 0xFF)});
  for (size_t i = 0; i < size_t(side) * side / 8; ++i) im.mask.push_back(uint8_t(i * 37 + seed));
  return im;
}

size_t row_bytes(int width, int bits) { return (size_t(width) * bits + 31) / 32 * 4; }

// The image as the file holds it: header, colour table, XOR bitmap, AND mask.
Bytes image_bytes(const IcoImage& im) {
  int bits = im.bits;
  Bytes b(40);
  plat_put_le32(b.data(), 40);
  plat_put_le32(b.data() + 4, uint32_t(im.header_width < 0 ? im.side : im.header_width));
  plat_put_le32(b.data() + 8, uint32_t(2 * im.side));
  plat_put_le16(b.data() + 12, 1);
  plat_put_le16(b.data() + 14, uint16_t(im.header_bits < 0 ? bits : im.header_bits));
  size_t xrow = row_bytes(im.side, bits), mrow = row_bytes(im.side, 1);
  plat_put_le32(b.data() + 20, uint32_t((xrow + mrow) * im.side));
  for (const Rgb& c : im.colours) b.insert(b.end(), {c[2], c[1], c[0], 0});
  for (int r = 0; r < im.side; ++r) {
    Bytes row(xrow);
    int y = im.side - 1 - r;
    // Pixels of depths other than 1 and 4 are left 0: no case reads them.
    for (int x = 0; x < im.side && (bits == 1 || bits == 4); ++x) {
      int v = im.pixels[size_t(y) * im.side + x];
      int bit = x * bits;
      row[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  for (int r = 0; r < im.side; ++r) {
    Bytes row(mrow);
    std::copy(im.mask.begin() + r * im.side / 8, im.mask.begin() + (r + 1) * im.side / 8, row.begin());
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

Bytes icon_file(const std::vector<IcoImage>& images, int count = -1) {
  Bytes out = le_words({0, 1, uint16_t(count < 0 ? images.size() : size_t(count))});
  std::vector<Bytes> data;
  for (const IcoImage& im : images) data.push_back(image_bytes(im));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const IcoImage& im = images[i];
    Bytes e(16);
    e[0] = uint8_t(im.entry_width < 0 ? im.side : im.entry_width);
    e[1] = uint8_t(im.entry_height < 0 ? im.side : im.entry_height);
    e[2] = uint8_t(im.colour_count < 0 ? 1 << im.bits : im.colour_count);
    plat_put_le16(e.data() + 4, uint16_t(im.planes));
    plat_put_le16(e.data() + 6, uint16_t(im.bit_count));
    plat_put_le32(e.data() + 8, uint32_t(data[i].size()));
    plat_put_le32(e.data() + 12, offset);
    offset += uint32_t(data[i].size());
    out.insert(out.end(), e.begin(), e.end());
  }
  for (const Bytes& d : data) out.insert(out.end(), d.begin(), d.end());
  return out;
}

// The lines of the open file's active image, one byte a pixel (indices or bilevel 0/1).
std::vector<uint8_t> read_pixels(GFILE* f, int side, bool bilevel) {
  std::vector<uint8_t> out;
  for (int y = 0; y < side; ++y) {
    std::vector<uint16_t> line(64, 0);
    EXPECT_EQ(rqx_get_line(f, line.data()), 0) << "line " << y;
    if (bilevel) {
      Bytes bytes(side);
      rqx_unpack_binary(line.data(), bytes.data(), side, 0, 1);
      out.insert(out.end(), bytes.begin(), bytes.end());
    } else {
      const uint8_t* b = reinterpret_cast<const uint8_t*>(line.data());
      out.insert(out.end(), b, b + side);
    }
  }
  return out;
}

// Writes one icon through the library (null name: to standard output): each image's size,
// data type, colours (when given), lines and AND mask, in the order the module asks for.
// With `count_at` (a line of the first image), header id 402 asks for one image more
// before that line; *count_call receives its result, the status and the count then read.
struct CountCall {
  int32_t result = -1, status = -1, images = -1;
};
void write_icon_to(const char* name, const std::vector<IcoImage>& images, bool with_colours = true,
                   int count_at = -1, CountCall* count_call = nullptr) {
  GFILE* f = rqx_open_w(name);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_ICO), 0);
  if (images.size() > 1) ASSERT_EQ(set_int(f, RQX_HDR_IMAGES, int32_t(images.size())), 0);
  std::vector<std::vector<GVLT>> tables;
  for (size_t i = 0; i < images.size(); ++i) {
    const IcoImage& im = images[i];
    ASSERT_EQ(rqx_set_active_image(f, int(i)), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, im.side), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, im.side), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, im.bits == 1 ? RQX_DT_BILEVEL : RQX_DT_BYTE), 0);
    tables.emplace_back(256, GVLT{});
    for (size_t c = 0; c < im.colours.size(); ++c)
      tables.back()[c] = {uint16_t(c), uint16_t(im.colours[c][0] << 8), uint16_t(im.colours[c][1] << 8),
                          uint16_t(im.colours[c][2] << 8)};
    if (with_colours) ASSERT_EQ(rqx_put_vlt(f, tables.back().data()), 0);
    ASSERT_EQ(rqx_write_header(f), 0);
    for (int y = 0; y < im.side; ++y) {
      if (i == 0 && y == count_at && count_call) {
        count_call->result = set_int(f, RQX_HDR_IMAGES, int32_t(images.size()) + 1);
        count_call->status = last_status();
        count_call->images = get_int(f, RQX_HDR_IMAGES);
      }
      std::vector<uint16_t> line(64, 0);
      const uint8_t* row = im.pixels.data() + size_t(y) * im.side;
      if (im.bits == 1) rqx_pack_binary(line.data(), row, im.side, 1);
      else std::copy(row, row + im.side, reinterpret_cast<uint8_t*>(line.data()));
      ASSERT_EQ(rqx_put_line(f, line.data()), 0) << "line " << y;
    }
    Bytes mask = im.mask;
    ASSERT_EQ(rqx_set_hdr_data(f, ICO_HDR_AND_MASK, mask.data()), 0);
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
}

void write_icon(const std::string& name, const std::vector<IcoImage>& images, bool with_colours = true) {
  write_icon_to(name.c_str(), images, with_colours);
}

// Standard output turned into the write end of a pipe for a scope, as when a program's
// output is piped to another; take() puts it back and gives what was written.
class StdoutPipe {
 public:
  StdoutPipe() {
    std::fflush(stdout);
    int ends[2];
    if (pipe(ends) != 0) return;
    read_end_ = ends[0];
    saved_ = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
  }
  ~StdoutPipe() { take(); }
  bool ok() const { return read_end_ >= 0 && saved_ >= 0; }
  // The pipe holds the whole of a small icon, so it is read once the writer is done.
  Bytes take() {
    Bytes out;
    if (saved_ < 0) return out;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    unsigned char buf[4096];
    for (ssize_t n; (n = read(read_end_, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
    close(read_end_);
    read_end_ = -1;
    return out;
  }

 private:
  int read_end_ = -1;
  int saved_ = -1;
};

class IconFile : public testing::Test {
 protected:
  std::string put(const Bytes& bytes, const char* leaf = "x.ico") {
    std::string name = tmp.path(leaf);
    write_file(name, bytes);
    return name;
  }
  TempDir tmp;
};

// ---- Identification -------------------------------------------------------------------------

TEST(IconProbe, AcceptsOnlyAnIconWhoseFirstEntryFitsTheModule) {
  struct Case {
    const char* what;
    int byte;
    uint8_t value;
    int expected;
  } cases[] = {
      {"a 16-colour 32 x 32 icon", -1, 0, 1},
      {"a cursor (type 2)", 2, 2, 0},
      {"reserved word not 0", 1, 1, 0},
      {"width 48", 6, 48, 0},
      {"height 0", 7, 0, 0},
      {"colour count 0", 8, 0, 0},
      {"colour count 8", 8, 8, 1},
      {"colour count 2", 8, 2, 1},
      {"entry reserved byte", 9, 1, 0},
      {"planes 1", 10, 1, 0},
      {"bit count 4", 12, 4, 0},
  };
  Bytes base = icon_file({pattern_image(32, 4, 1)});
  base.resize(512);
  for (const Case& c : cases) {
    Bytes b = base;
    if (c.byte >= 0) b[size_t(c.byte)] = c.value;
    EXPECT_EQ(ico_file(nullptr, nullptr, b.data()), c.expected) << c.what;
  }
}

// None of the sample icons passes the identification test: their first entries give
// planes and bit count (or 256 colours), or the file is a cursor.
TEST(IconProbe, SampleIconsAreNotTakenForOurs) {
  std::string dir = std::string(ORVANTA_TESTDATA) + "/misc-raster/ico/";
  for (const char* leaf : {"black_and_white.ico", "deerstalker.cur", "hopper.ico", "python.ico"}) {
    Bytes bytes = read_file(dir + leaf);
    if (bytes.empty()) GTEST_SKIP() << "sample " << dir << leaf << " is missing";
    bytes.resize(512);
    EXPECT_EQ(ico_file(nullptr, nullptr, bytes.data()), 0) << leaf;
    GFILE* f = rqx_open_r((dir + leaf).c_str());
    if (f) {
      EXPECT_NE(f->standard, RQX_STD_ICO) << leaf;
      rqx_close(f);
    } else {
      EXPECT_EQ(last_status(), RQX_READ_FAILED) << leaf;
    }
  }
}

// ---- Reading ----------------------------------------------------------------------------------

TEST_F(IconFile, ReadsIndicesTopLineFirstAndItsColours) {
  for (int side : {16, 32, 64}) {
    IcoImage im = pattern_image(side, 4, side);
    GFILE* f = rqx_open_r(put(icon_file({im})).c_str());
    ASSERT_NE(f, nullptr) << side;
    EXPECT_EQ(f->standard, RQX_STD_ICO);
    EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), side);
    EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), side);
    EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BYTE);
    EXPECT_EQ(get_int(f, RQX_HDR_BITS), 4);
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 2);
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), 16);
    EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), 4);
    EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
    EXPECT_EQ(read_pixels(f, side, false), im.pixels) << side;

    std::vector<GVLT> vlt(256);
    ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
    for (int c = 0; c < 16; ++c) {
      EXPECT_EQ(vlt[c].index, c);
      EXPECT_EQ(vlt[c].red, im.colours[c][0] << 8);
      EXPECT_EQ(vlt[c].green, im.colours[c][1] << 8);
      EXPECT_EQ(vlt[c].blue, im.colours[c][2] << 8);
    }
    // Red, green and blue rows through the colour table.
    ASSERT_EQ(rqx_seek(f, 3), 0);
    Bytes r(side), g(side), b(side);
    ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
    for (int x = 0; x < side; ++x) {
      const Rgb& c = im.colours[im.pixels[size_t(3) * side + x]];
      EXPECT_EQ((Rgb{r[x], g[x], b[x]}), c) << "pixel " << x;
    }
    Bytes mask(600, 0xEE);
    ASSERT_EQ(rqx_get_hdr_data(f, ICO_HDR_AND_MASK, mask.data()), 0);
    EXPECT_EQ(Bytes(mask.begin(), mask.begin() + side * side / 8), im.mask);
    EXPECT_EQ(mask[size_t(side) * side / 8], 0xEE) << "no byte past the mask is written";
    rqx_close(f);
  }
}

// Bilevel lines hold 1 for black, whichever index the icon gives black.
TEST_F(IconFile, TwoColourIconsReadAsBilevelWithOneForBlack) {
  for (bool black_first : {false, true}) {
    IcoImage im = pattern_image(32, 1, 5);
    im.colours = black_first ? std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}
                             : std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}};
    GFILE* f = rqx_open_r(put(icon_file({im})).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BILEVEL);
    std::vector<uint8_t> black = im.pixels;
    if (black_first)
      for (uint8_t& v : black) v ^= 1;
    EXPECT_EQ(read_pixels(f, 32, true), black) << "black first: " << black_first;
    rqx_close(f);
  }
}

TEST_F(IconFile, SelectingAnImageGivesItsSizeLinesAndColours) {
  IcoImage first = pattern_image(16, 4, 1), second = pattern_image(32, 4, 9);
  GFILE* f = rqx_open_r(put(icon_file({first, second})).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->flags & RQX_F_MULTI_IMAGE, RQX_F_MULTI_IMAGE);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 2);
  ASSERT_EQ(rqx_set_active_image(f, 1), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 32);
  EXPECT_EQ(get_int(f, RQX_HDR_HEIGHT), 32);
  EXPECT_EQ(read_pixels(f, 32, false), second.pixels);
  std::vector<GVLT> vlt(256);
  ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
  EXPECT_EQ(vlt[5].green, second.colours[5][1] << 8);

  // An index outside the directory is refused and the active image stays.
  for (int index : {2, -1, 65535}) {
    EXPECT_EQ(rqx_set_active_image(f, index), 1) << index;
    EXPECT_EQ(last_status(), RQX_NO_IMAGE) << index;
  }
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 32);
  ASSERT_EQ(rqx_set_active_image(f, 0), 0);
  EXPECT_EQ(read_pixels(f, 16, false), first.pixels);
  rqx_close(f);
}

// Lines of an 8-colour image are not served; a header width other than the entry's
// gives a line of the wrong length.
TEST_F(IconFile, LineCallsRefuseWhatTheModuleCannotDeliver) {
  IcoImage eight = pattern_image(16, 3, 2);
  eight.colour_count = 8;
  GFILE* f = rqx_open_r(put(icon_file({eight}), "eight.ico").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_BITS), 3);
  Bytes line(64);
  EXPECT_EQ(rqx_get_line(f, line.data()), 1);
  EXPECT_EQ(last_status(), RQX_FEATURE_ICO);
  rqx_close(f);

  IcoImage wide = pattern_image(16, 4, 2);
  wide.header_width = 24;
  f = rqx_open_r(put(icon_file({wide}), "wide.ico").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_get_line(f, line.data()), 1);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  rqx_close(f);
}

// ---- Damaged files --------------------------------------------------------------------------------

TEST_F(IconFile, DamagedFilesAreRefusedWithTheirStatus) {
  IcoImage good = pattern_image(16, 4, 3);
  Bytes one = icon_file({good});
  Bytes two = icon_file({good, pattern_image(32, 4, 4)});
  auto with_image2 = [&](auto spoil) {
    IcoImage second = pattern_image(32, 4, 4);
    spoil(second);
    return icon_file({good, second});
  };
  auto cut = [](Bytes b, size_t n) {
    b.resize(b.size() - n);
    return b;
  };
  auto poke16 = [](Bytes b, size_t at, uint16_t v) {
    plat_put_le16(b.data() + at, v);
    return b;
  };
  auto poke32 = [](Bytes b, size_t at, uint32_t v) {
    plat_put_le32(b.data() + at, v);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t status;
  } cases[] = {
      {"no images", poke16(one, 4, 0), RQX_NOT_STANDARD2},
      {"a count past the entries", poke16(one, 4, 3), RQX_READ_FAILED},
      {"a count of 65535 in a small file", poke16(one, 4, 65535), RQX_READ_FAILED},
      {"an image offset past the end", poke32(one, 18, 100000), RQX_READ_FAILED},
      {"an image offset of 2^32 - 1", poke32(one, 18, 0xFFFFFFFFu), RQX_READ_FAILED},
      {"256 colours", poke16(one, 22 + 14, 8), RQX_NOT_STANDARD2},
      {"32 bits a pixel", poke16(one, 22 + 14, 32), RQX_NOT_STANDARD2},
      {"a bit count of 65535", poke16(one, 22 + 14, 0xFFFF), RQX_NOT_STANDARD2},
      {"a XOR bitmap over its area", with_image2([](IcoImage& im) { im.entry_width = 200; im.entry_height = 200; }),
       RQX_NOT_STANDARD2},
      {"an AND mask over its area",
       with_image2([](IcoImage& im) { im.entry_width = 255; im.entry_height = 64; im.bits = 1;
                                   im.colours.resize(2); }),
       RQX_NOT_STANDARD2},
      {"a truncated colour table", cut(one, one.size() - 22 - 40 - 20), RQX_READ_FAILED},
      {"a truncated XOR bitmap", cut(one, 64 + 100), RQX_READ_FAILED},
      {"a truncated AND mask", cut(one, 1), RQX_READ_FAILED},
      {"a truncated second image", cut(two, 1), RQX_READ_FAILED},
  };
  for (const Case& c : cases) {
    GFILE* f = rqx_open_r(put(c.bytes).c_str());
    EXPECT_EQ(f, nullptr) << c.what;
    EXPECT_EQ(last_status(), c.status) << c.what;
    if (f) rqx_close(f);
  }
}

// ---- Writing ----------------------------------------------------------------------------------

// A 16 x 16 16-colour icon: 6 + 16 + 40 + 64 + 128 + 64 bytes; its AND mask is 16 rows of
// 2 bytes each padded to 4, and header id 630 still takes and gives 32 bytes.
TEST_F(IconFile, WrittenIconHasTheStandardLayout) {
  IcoImage im = pattern_image(16, 4, 7);
  std::string name = tmp.path("out.ico");
  write_icon(name, {im});
  Bytes b = read_file(name);
  ASSERT_EQ(b.size(), 318u);
  EXPECT_EQ(plat_get_le16(b.data() + 2), 1);
  EXPECT_EQ(plat_get_le16(b.data() + 4), 1);
  EXPECT_EQ((Bytes{b[6], b[7], b[8], b[9]}), (Bytes{16, 16, 16, 0}));
  EXPECT_EQ(plat_get_le16(b.data() + 10), 0);   // planes
  EXPECT_EQ(plat_get_le16(b.data() + 12), 0);   // bit count
  EXPECT_EQ(plat_get_le32(b.data() + 14), 296u);
  EXPECT_EQ(plat_get_le32(b.data() + 18), 22u);
  EXPECT_EQ(plat_get_le32(b.data() + 22), 40u);
  EXPECT_EQ(plat_get_le32(b.data() + 26), 16u);
  EXPECT_EQ(plat_get_le32(b.data() + 30), 32u);  // XOR bitmap and AND mask
  EXPECT_EQ(plat_get_le16(b.data() + 36), 4);
  EXPECT_EQ(plat_get_le32(b.data() + 42), 192u);
  EXPECT_EQ(Bytes(b.begin() + 22, b.end()), image_bytes(im));
  for (int r = 0; r < 16; ++r) {
    size_t at = 22 + 40 + 64 + 128 + 4 * size_t(r);
    EXPECT_EQ((Bytes{b[at], b[at + 1], b[at + 2], b[at + 3]}), (Bytes{im.mask[2 * r], im.mask[2 * r + 1], 0, 0}))
        << "mask row " << r;
  }
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  Bytes mask(512, 0xEE);
  ASSERT_EQ(rqx_get_hdr_data(f, ICO_HDR_AND_MASK, mask.data()), 0);
  EXPECT_EQ(Bytes(mask.begin(), mask.begin() + 32), im.mask);
  EXPECT_EQ(mask[32], 0xEE);
  rqx_close(f);
}

TEST_F(IconFile, RoundTripsEverySizeAndDepth) {
  for (int bits : {4, 1}) {
    for (int side : {16, 32, 64}) {
      IcoImage im = pattern_image(side, bits, side + bits);
      if (bits == 1) im.colours = {{255, 255, 255}, {0, 0, 0}};
      std::string name = tmp.path("rt.ico");
      write_icon(name, {im});
      Bytes b = read_file(name);
      size_t expected = 6 + 16 + 40 + 4 * (size_t(1) << bits) + (row_bytes(side, bits) + row_bytes(side, 1)) * side;
      EXPECT_EQ(b.size(), expected) << bits << " bits, " << side;
      EXPECT_EQ(Bytes(b.begin() + 22, b.end()), image_bytes(im)) << bits << " bits, " << side;
      GFILE* f = rqx_open_r(name.c_str());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(read_pixels(f, side, bits == 1), im.pixels) << bits << " bits, " << side;
      rqx_close(f);
    }
  }
}

// Without a colour table a 2-colour icon is written white for 0 and black for 1, so that
// other readers see the bilevel lines as the library holds them.
TEST_F(IconFile, BilevelIconWithoutColoursKeepsOneForBlack) {
  IcoImage im = pattern_image(16, 1, 2);
  std::string name = tmp.path("bw.ico");
  write_icon(name, {im}, false);
  Bytes b = read_file(name);
  ASSERT_GE(b.size(), 70u);
  EXPECT_EQ(Bytes(b.begin() + 62, b.begin() + 70), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_pixels(f, 16, true), im.pixels);
  rqx_close(f);
}

TEST_F(IconFile, SeveralImagesFollowTheDirectory) {
  IcoImage a = pattern_image(16, 4, 1), b = pattern_image(32, 1, 2), c = pattern_image(64, 4, 3);
  b.colours = {{255, 255, 255}, {0, 0, 0}};
  std::string name = tmp.path("three.ico");
  write_icon(name, {a, b, c});
  Bytes bytes = read_file(name);
  ASSERT_EQ(bytes, icon_file({a, b, c}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 3);
  ASSERT_EQ(rqx_set_active_image(f, 2), 0);
  EXPECT_EQ(read_pixels(f, 64, false), c.pixels);
  ASSERT_EQ(rqx_set_active_image(f, 1), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_BILEVEL);
  EXPECT_EQ(read_pixels(f, 32, true), b.pixels);
  rqx_close(f);
}

// Header id 402 writes the count into the file at once; on a pipe that fails, and the
// icon is then the one image it was, before its lines or halfway through them.
TEST_F(IconFile, AnImageCountRefusedOnAPipeChangesNothing) {
  IcoImage im = pattern_image(16, 4, 8);
  std::string name = tmp.path("one.ico");
  write_icon(name, {im});
  const Bytes want = read_file(name);
  ASSERT_EQ(want, icon_file({im}));
  for (int line : {0, 8}) {
    SCOPED_TRACE("header id 402 before line " + std::to_string(line));
    // Checks wait until standard output is back: their messages would go down the pipe.
    CountCall call;
    Bytes got;
    {
      StdoutPipe out;
      ASSERT_TRUE(out.ok());
      write_icon_to(nullptr, {im}, true, line, &call);
      got = out.take();
    }
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.status, RQX_WRITE_FAILED);
    EXPECT_EQ(call.images, 1);
    EXPECT_EQ(got, want);
  }
}

// A file open for modification keeps its layout and is written again whole at close.
TEST_F(IconFile, ModifiedIconIsRewrittenWithItsNewLine) {
  IcoImage im = pattern_image(32, 4, 6);
  std::string name = tmp.path("edit.ico");
  write_file(name, icon_file({im}));
  GFILE* f = rqx_open_m(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(set_int(f, RQX_HDR_WIDTH, 16), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 32) << "the layout of a modified file stays";
  ASSERT_EQ(rqx_seek(f, 5), 0);
  Bytes line(32, 9);
  ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  std::fill(im.pixels.begin() + 5 * 32, im.pixels.begin() + 6 * 32, 9);
  EXPECT_EQ(read_file(name), icon_file({im}));
}

TEST_F(IconFile, SettersRefuseWhatAnIconCannotHold) {
  GFILE* f = rqx_open_w(tmp.path("bad.ico").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_ICO), 0);
  struct Case {
    int id;
    int32_t value;
    int32_t status;
  } cases[] = {
      {RQX_HDR_WIDTH, 48, RQX_BAD_VALUE},  {RQX_HDR_WIDTH, 0, RQX_BAD_VALUE},
      {RQX_HDR_HEIGHT, 128, RQX_BAD_VALUE}, {RQX_HDR_DATA_TYPE, RQX_DT_RGB, RQX_NOT_STANDARD},
      {RQX_HDR_IMAGES, 0, RQX_BAD_VALUE},  {RQX_HDR_IMAGES, 65536, RQX_BAD_VALUE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set_int(f, c.id, c.value), 1) << c.id << " = " << c.value;
    EXPECT_EQ(last_status(), c.status) << c.id << " = " << c.value;
  }
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 0) << "a refused width is not kept";
  EXPECT_EQ(rqx_set_active_image(f, 1), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  // A file being written has no colour table to give.
  std::vector<GVLT> vlt(256);
  EXPECT_EQ(rqx_get_vlt(f, vlt.data()), 1);
  EXPECT_EQ(last_status(), RQX_NO_VLT);

  GSTAT stat{};
  ASSERT_EQ(rqx_get_stat(f, &stat), 0);
  stat.width = 32;
  stat.height = 20;
  stat.data_type = RQX_DT_BYTE;
  EXPECT_EQ(rqx_set_stat(f, &stat), 1);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  stat.height = 32;
  EXPECT_EQ(rqx_set_stat(f, &stat), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 32);
  rqx_close(f);
}

}  // namespace
