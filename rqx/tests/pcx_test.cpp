// PCX files: lines written and read back for each data type the module writes, the bytes
// of the run-length code, header and trailer palettes, the bilevel polarity other readers
// see, positioning in run-length data, run-length lines, header data, and headers that
// are refused or lines that are cut short.

#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// A PCX header made by hand; the fields a case changes are named.
struct PcxHeader {
  // The defaults describe a one-pixel, 8-bit, run-length coded version 5 file, so a case sets just
  // the fields it is about.
  int version = 5;
  int encoding = 1;
  int bits = 8;
  // Both corners are inclusive: xmin 0 with xmax 9 is a line of 10 pixels, and ymax 2 means three
  // lines.
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int planes = 1;
  // This counts the bytes of one plane's line, padding included. A case whose file is meant to
  // open has to set it, since 0 is refused with RQX_NOT_STANDARD2.
  int bytes_per_line = 0;
  Bytes palette01 = {0, 0, 0, 0, 0, 0};  // the first two header palette entries
};

// Lays the fields over 128 zero bytes at their fixed PCX offsets, so whatever is not set here,
// such as header palette entries 2 to 15, stays 0. Values are cut to 8 or 16 bits without a check,
// which lets a case describe a header the library's writer would not produce.
Bytes header_bytes(const PcxHeader& h) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = uint8_t(h.version);
  b[2] = uint8_t(h.encoding);
  b[3] = uint8_t(h.bits);
  // Six words fill bytes 4 to 15. The last two are the dots per inch, which
  // HeaderDataDescribeTheFile sees again as a resolution of -72 and an aspect of 1.
  Bytes window = le_words({uint16_t(h.xmin), uint16_t(h.ymin), uint16_t(h.xmax), uint16_t(h.ymax), 72, 72});
  std::copy(window.begin(), window.end(), b.begin() + 4);
  std::copy(h.palette01.begin(), h.palette01.end(), b.begin() + 16);
  b[65] = uint8_t(h.planes);
  Bytes rest = le_words({uint16_t(h.bytes_per_line), 1});
  std::copy(rest.begin(), rest.end(), b.begin() + 66);
  return b;
}

class PcxFile : public testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test, so the directory is not shared between tests.
  // Loops within a test reuse one leaf name, so a case closes its GFILE before the next writes
  // that file again.
  TempDir tmp;

  // Stores the bytes as given, past the library's writer, which is how the tests get damaged
  // headers and data that ends early.
  std::string make(const std::string& leaf, const Bytes& bytes) {
    std::string name = tmp.path(leaf);
    write_file(name, bytes);
    return name;
  }

  // A new PCX file of the size and data type, or null (a test failure).
  static GFILE* create(const std::string& name, int type, int width, int height) {
    return rqxtest::create_image(name, RQX_STD_PCX, width, height, type, false);
  }

  // Writes `lines` (each a whole line in the library's layout: packed bilevel words, bytes,
  // or three planes one after another) as a PCX file of the data type.
  std::string write_pcx(const std::string& leaf, int type, int width, const std::vector<Bytes>& lines,
                        GVLT* vlt = nullptr, int colours = 0) {
    // The name is returned even when creating or writing fails. The failure is already recorded by
    // then, and the caller's own open shows the rest.
    std::string name = tmp.path(leaf);
    GFILE* f = create(name, type, width, int(lines.size()));
    if (!f) return name;
    // The colour count and the table go in before the first line is written. A count of 0 means
    // that it is not set at all, which is how the colour table test covers a table without a
    // count.
    if (colours) set_int(f, RQX_HDR_VLT_ENTRIES, colours);
    if (vlt) {
      EXPECT_EQ(rqx_put_vlt(f, vlt), 0);
    }
    for (const Bytes& line : lines) {
      // The library gets a copy, so the caller's lines, later compared with what is read back,
      // stay unchanged whatever the call does with its buffer.
      Bytes copy = line;
      int rc;
      if (type == RQX_DT_RGB) {
        // The three planes lie one after another in the line: red at 0, green at w and blue at 2w.
        size_t w = size_t(width);
        rc = rqx_put_rgb_line(f, copy.data(), copy.data() + w, copy.data() + 2 * w);
      } else {
        rc = rqx_put_line(f, copy.data());
      }
      EXPECT_EQ(rc, 0) << std::hex << last_status();
    }
    // Nothing is taken from rqx_close itself, so a failure while the file is finished can show
    // only in the status checked next.
    rqx_close(f);
    EXPECT_EQ(last_status(), RQX_OK);
    return name;
  }
};

// Gives the bytes of a line in memory, not in the file. Bilevel lines are rounded up to whole
// 16-bit words, so 17 pixels take (17 + 15) / 16 * 2 = 4 bytes, although a PCX line would need
// only 3 for the pixels.
size_t line_size(int type, int width) {
  if (rqx_bilevel_type(type)) return size_t((width + 15) / 16 * 2);
  return size_t(width) * (type == RQX_DT_RGB ? 3 : 1);
}

// A line of random bytes with runs in it; bilevel bits past the width are 0.
Bytes sample_line(int type, int width, uint32_t seed) {
  Bytes line = random_bytes(line_size(type, width), seed);
  // Repeating the first byte over a third of the line makes a run. At 200 byte pixels that is 66
  // equal bytes, more than one count can hold; for RGB the third is the whole red plane.
  for (size_t i = 0; i < line.size() / 3; ++i) line[i] = line[0];
  if (rqx_bilevel_type(type) && width % 16) {
    size_t last = line.size() - 2;
    // Keeps the pixels of the last word that lie within the width, leftmost in the top bit: width
    // 5 gives 0xFFFF << 11, cut to 0xF800. Reading returns 0 past the width, so random bits left
    // there would make the comparison fail.
    uint16_t mask = uint16_t(0xFFFFu << (16 - width % 16));
    uint16_t word = uint16_t(line[last] | (line[last + 1] << 8)) & mask;
    // Words are stored low byte first, so the leftmost eight pixels of a word are in its second
    // byte.
    line[last] = uint8_t(word);
    line[last + 1] = uint8_t(word >> 8);
  }
  return line;
}

// Reads on from the current position for the full height, so the file must stand at its first
// line. The type passed in sets the buffer layout; it is the type written, not the run-length type
// the open file reports.
std::vector<Bytes> read_lines(GFILE* f, int type) {
  std::vector<Bytes> out;
  for (int y = 0; y < f->height; ++y) {
    Bytes line(line_size(type, f->width));
    size_t w = size_t(f->width);
    int rc = type == RQX_DT_RGB ? rqx_get_rgb_line(f, line.data(), line.data() + w, line.data() + 2 * w)
                                : rqx_get_line(f, line.data());
    EXPECT_EQ(rc, 0) << "line " << y << " status " << std::hex << last_status();
    out.push_back(line);
  }
  return out;
}

// ---- Round trips ---------------------------------------------------------------------------

TEST_F(PcxFile, LinesComeBackAsWrittenForEachDataType) {
  struct Case {
    int type;        // written
    int read_type;   // what the file reads as: always run-length coded
    int bits, bands;
  } cases[] = {{RQX_DT_BILEVEL, RQX_DT_BILEVEL_RLE, 1, 1},
               {RQX_DT_BYTE, RQX_DT_BYTERUNS, 8, 1},
               {RQX_DT_RGB, RQX_DT_RGB_BYTERUNS, 8, 3}};
  for (const Case& c : cases) {
    // The widths cover odd lines that need a pad byte (1, 5, 17), both sides of a 16-bit word (16,
    // 17), and lines long enough for runs past 63 bytes (70, 200).
    for (int width : {1, 5, 16, 17, 70, 200}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " width " << width);
      std::vector<Bytes> lines;
      // With y below 7 the seeds never coincide between widths, so a line returned in the wrong
      // place is very unlikely to match.
      for (int y = 0; y < 7; ++y) lines.push_back(sample_line(c.type, width, uint32_t(width * 10 + y)));
      std::string name = write_pcx("rt.pcx", c.type, width, lines);
      GFILE* f = rqx_open_r(name.c_str());
      ASSERT_NE(f, nullptr) << std::hex << last_status();
      EXPECT_EQ(f->standard, RQX_STD_PCX);
      EXPECT_EQ(f->width, width);
      EXPECT_EQ(f->height, 7);
      EXPECT_EQ(f->data_type, c.read_type);
      EXPECT_EQ(f->bits, c.bits);
      EXPECT_EQ(f->bands, c.bands);
      // The file reports a run-length type, yet rqx_get_line and rqx_get_rgb_line still return
      // whole pixel lines, so they compare directly with what was written.
      EXPECT_EQ(read_lines(f, c.type == RQX_DT_RGB ? RQX_DT_RGB : c.type), lines);
      rqx_close(f);
    }
  }
}

TEST_F(PcxFile, AColourTableIsWrittenToTheTrailerAndReadBack) {
  std::vector<GVLT> vlt(256);
  // The three channels follow different patterns, so a swap between them would show. The values
  // sit in the high byte with the low byte 0, which lets them pass through the file's 8-bit
  // entries without loss.
  for (int i = 0; i < 256; ++i)
    vlt[i] = {uint16_t(i), uint16_t((255 - i) << 8), uint16_t((i * 7 % 256) << 8), uint16_t(i << 8)};
  std::vector<Bytes> lines = {{0, 1, 2, 255}, {9, 9, 9, 9}};
  // The table alone must give the same file data as a table with its count set: 256 entries either
  // way.
  for (bool counted : {true, false}) {
    SCOPED_TRACE(counted ? "with a colour count" : "table only");
    std::string name = write_pcx("pal.pcx", RQX_DT_BYTE, 4, lines, vlt.data(), counted ? 256 : 0);
    GFILE* f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 2);
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), 256);
    std::vector<GVLT> back(256);
    ASSERT_EQ(rqx_get_vlt(f, back.data()), 0);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(back[i].red, vlt[i].red);
      EXPECT_EQ(back[i].green, vlt[i].green);
      EXPECT_EQ(back[i].blue, vlt[i].blue);
    }
    Bytes r(4), g(4), b(4);
    ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
    // Red in the table is 255 - i, so pixels 0, 1, 2 and 255 give 255, 254, 253 and 0.
    EXPECT_EQ(r, (Bytes{255, 254, 253, 0}));
    EXPECT_EQ(b, (Bytes{0, 1, 2, 255}));
    rqx_close(f);
  }
}

// ---- The bytes written ---------------------------------------------------------------------

TEST_F(PcxFile, LinesAreCodedInRunsOfAtMost63AndPaddedToEvenBytes) {
  // A coded byte with its top two bits set holds a count in its low six bits and is followed by
  // the value. So 0xC3, 7 is three sevens, and 200 and 0xC0, which would look like counts
  // themselves, need a count of one, while 0x3F stands bare. A hundred nines become 63 (0xFF) and
  // 37 (0xE5), and the five-pixel line gets one pad byte of 0.
  struct Case {
    Bytes line;
    Bytes coded;  // bytes per line = the width raised to even
  } cases[] = {
      {{7, 7, 7, 200}, {0xC3, 7, 0xC1, 200}},
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0}},
      {{0xC0, 0x3F}, {0xC1, 0xC0, 0x3F}},
      {Bytes(100, 9), {0xFF, 9, 0xE5, 9}},
  };
  for (const Case& c : cases) {
    int width = int(c.line.size());
    std::string name = write_pcx("c.pcx", RQX_DT_BYTE, width, {c.line});
    Bytes file = read_file(name);
    // The file is the 128-byte header, the coded line, and a trailer of one marker byte and 256 *
    // 3 palette bytes.
    ASSERT_EQ(file.size(), 128 + c.coded.size() + 769);
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 128 + long(c.coded.size())), c.coded);
    EXPECT_EQ(file[66] | (file[67] << 8), (width + 1) / 2 * 2);
  }
}

TEST_F(PcxFile, AGreyImageGetsGreyRampsInTheHeaderAndTheTrailer) {
  std::string name = write_pcx("grey.pcx", RQX_DT_BYTE, 3, {{1, 2, 3}});
  Bytes file = read_file(name);
  EXPECT_EQ(file[1], 5);
  EXPECT_EQ(file[2], 1);
  // With no colour table given, the header's 16 entries climb in steps of 16, from 0 to 240, equal
  // in all three channels.
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(file[16 + 3 * k + c], 16 * k);
  // The trailer is found by counting back from the end, so the check does not depend on how long
  // the coded line is.
  size_t trailer = file.size() - 769;
  EXPECT_EQ(file[trailer], 12);
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(file[trailer + 1 + 3 * k + c], k);
}

// ---- Bilevel polarity -----------------------------------------------------------------------

// The library's set bits are black. Written files say so in their first two header entries
// (white, black) and keep the bits; read files whose set bits are the light colour, or
// whose two entries are equal (taken as black and white), are flipped.
TEST_F(PcxFile, BilevelFilesKeepBlackAsTheSetBit) {
  std::string name = write_pcx("bw.pcx", RQX_DT_BILEVEL, 16, {{0x00, 0xF0}});
  Bytes file = read_file(name);
  EXPECT_EQ(Bytes(file.begin() + 16, file.begin() + 22), (Bytes{255, 255, 255, 0, 0, 0}));
  // The word 0xF000 goes out high byte first. 0xF0 would read as a count, so it gets the prefix
  // 0xC1, while the 0 stands alone. The comparison runs to the end of the file and so also shows
  // that no trailer follows bilevel data.
  EXPECT_EQ(Bytes(file.begin() + 128, file.end()), (Bytes{0xC1, 0xF0, 0}));

  // Kept bits give 0xF000 and flipped bits its complement, 0x0FFF. In the last case the entries
  // are blue and yellow: the channels sum to 255 and 510, so entry 1 is the lighter one and the
  // line is flipped although neither entry is black or white.
  struct Case {
    Bytes palette01;
    uint16_t word;  // the line as the library holds it, from the file bits 0xF000
  } cases[] = {{{255, 255, 255, 0, 0, 0}, 0xF000},
               {{0, 0, 0, 255, 255, 255}, 0x0FFF},
               {{0, 0, 0, 0, 0, 0}, 0x0FFF},
               {{0, 0, 255, 255, 255, 0}, 0x0FFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.palette01[0]));
    PcxHeader h;
    h.bits = 1;
    h.xmax = 15;
    h.bytes_per_line = 2;
    h.palette01 = c.palette01;
    h.version = 3;
    GFILE* f = rqx_open_r(make("p.pcx", cat_bytes({header_bytes(h), {0xC1, 0xF0, 0}})).c_str());
    ASSERT_NE(f, nullptr);
    uint16_t word = 0;
    ASSERT_EQ(rqx_get_line(f, &word), 0);
    EXPECT_EQ(word, c.word);
    // The colour table follows the bits: entry 1 is the darker colour.
    std::vector<GVLT> vlt(256);
    ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
    EXPECT_LE(vlt[1].red + vlt[1].green + vlt[1].blue, vlt[0].red + vlt[0].green + vlt[0].blue);
    rqx_close(f);
  }
}

// ---- 1-bit rows stay within their buffers ------------------------------------------------------

TEST_F(PcxFile, OneBitRowsFillOnlyTheWidthsWords) {
  for (int encoding : {0, 1}) {
    SCOPED_TRACE(encoding);
    PcxHeader h;
    h.bits = 1;
    h.encoding = encoding;
    h.xmax = 19;  // 20 pixels: two words, three bytes
    h.ymax = 1;
    // Three bytes would hold the 20 pixels. The other six belong to the line in the file and must
    // be passed over, or the second line would start in the wrong place.
    h.bytes_per_line = 9;
    h.palette01 = {255, 255, 255, 0, 0, 0};
    Bytes row(9, 0xFF);
    Bytes data;
    for (int y = 0; y < 2; ++y) {
      // 0xC9 is a count of nine, so both encodings describe the same row of 0xFF bytes.
      if (encoding) data.insert(data.end(), {0xC9, 0xFF});
      else data.insert(data.end(), row.begin(), row.end());
    }
    GFILE* f = rqx_open_r(make("w.pcx", cat_bytes({header_bytes(h), data})).c_str());
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < 2; ++y) {
      // The last two words lie past the line's two and hold marks that must survive; a reader that
      // stored all nine file bytes would overwrite them.
      uint16_t words[4] = {0, 0, 0x1234, 0x5678};
      ASSERT_EQ(rqx_get_line(f, words), 0);
      EXPECT_EQ(words[0], 0xFFFF);
      // The second word holds pixels 16 to 19, so only its top four bits may be set.
      EXPECT_EQ(words[1], 0xF000);  // bits past the width are 0
      EXPECT_EQ(words[2], 0x1234);
      EXPECT_EQ(words[3], 0x5678);
    }
    rqx_close(f);
  }
}

// A bilevel file read as red, green and blue gives each pixel's colour from the table,
// whether read at its size or resampled (the packed words of a one-pixel line are wider
// than the line of bytes a colour read holds).
TEST_F(PcxFile, BilevelLinesReadAsColoursGiveTheColoursOfTheirPixels) {
  for (int encoding : {0, 1}) {
    SCOPED_TRACE(encoding);
    PcxHeader h;
    h.bits = 1;
    h.encoding = encoding;
    h.xmax = 9;  // 10 pixels, file bits 1100 0000 01: white where set, as the header says
    h.bytes_per_line = 2;
    // Entry 1 is the lighter colour, so the bits are flipped on reading. The colours come out
    // right only if the table is swapped along with them.
    h.palette01 = {0, 0, 0, 200, 100, 50};
    const Bytes row = {0xC0, 0x40};
    // 0xC0 has to be written with a count of one because it would otherwise be read as a count;
    // 0x40 needs none.
    Bytes data = encoding ? Bytes{0xC1, 0xC0, 0x40} : row;
    GFILE* f = rqx_open_r(make("c.pcx", cat_bytes({header_bytes(h), data})).c_str());
    ASSERT_NE(f, nullptr);
    // The buffers start at 7, which is in neither colour, so a pixel left unwritten would show.
    Bytes r(10, 7), g(10, 7), b(10, 7);
    ASSERT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 0);
    EXPECT_EQ(r, (Bytes{200, 200, 0, 0, 0, 0, 0, 0, 0, 200}));
    EXPECT_EQ(g, (Bytes{100, 100, 0, 0, 0, 0, 0, 0, 0, 100}));
    EXPECT_EQ(b, (Bytes{50, 50, 0, 0, 0, 0, 0, 0, 0, 50}));
    rqx_close(f);

    PcxHeader one = h;
    one.xmax = 0;  // one pixel, set: the light colour
    one.bytes_per_line = 1;
    Bytes pixel = encoding ? Bytes{0xC1, 0x80} : Bytes{0x80};
    f = rqx_open_r(make("one.pcx", cat_bytes({header_bytes(one), pixel})).c_str());
    ASSERT_NE(f, nullptr);
    // One source pixel is stretched to lines of three pixels and two lines high, so the only line
    // in the file has to serve both reads.
    ASSERT_EQ(rqx_squetch_rgb_line(f, 3, 2), 0);
    for (int y = 0; y < 2; ++y) {
      Bytes r3(3), g3(3), b3(3);
      ASSERT_EQ(rqx_get_rgb_line(f, r3.data(), g3.data(), b3.data()), 0);
      EXPECT_EQ(r3, (Bytes{200, 200, 200}));
      EXPECT_EQ(b3, (Bytes{50, 50, 50}));
    }
    rqx_close(f);
  }
}

// ---- Refused headers and short data -------------------------------------------------------------

TEST_F(PcxFile, DamagedHeadersAreRefused) {
  // Starts from a sound header of 10 by 3 pixels and changes one thing, so the refusal can be put
  // down to that. The 200 data bytes are more than the 30 needed, and 0x01 is a plain pixel in
  // either encoding.
  auto with = [](auto change) {
    PcxHeader h;
    h.xmax = 9;
    h.ymax = 2;
    h.bytes_per_line = 10;
    change(h);
    return cat_bytes({header_bytes(h), Bytes(200, 0x01)});
  };
  // The limits are just missed: 17 pixels of 1 bit need 3 bytes and get 2, and with three planes
  // the count is per plane, so 8 is too few for 10 pixels.
  struct Case {
    const char* what;
    Bytes file;
    int32_t status;
  } cases[] = {
      {"short header", [] { Bytes h = header_bytes(PcxHeader{}); h.resize(100); return h; }(), RQX_READ_FAILED},
      {"xmax below xmin", with([](PcxHeader& h) { h.xmin = 10; }), RQX_NOT_STANDARD2},
      {"ymax below ymin", with([](PcxHeader& h) { h.ymin = 3; }), RQX_NOT_STANDARD2},
      {"bytes per line below the width", with([](PcxHeader& h) { h.bytes_per_line = 9; }), RQX_NOT_STANDARD2},
      {"no bytes per line", with([](PcxHeader& h) { h.bytes_per_line = 0; }), RQX_NOT_STANDARD2},
      {"1 bit, bytes per line below", with([](PcxHeader& h) { h.bits = 1; h.xmax = 16; h.bytes_per_line = 2; }),
       RQX_NOT_STANDARD2},
      {"3 planes, bytes per line below", with([](PcxHeader& h) { h.planes = 3; h.bytes_per_line = 8; }),
       RQX_NOT_STANDARD2},
      {"two planes", with([](PcxHeader& h) { h.planes = 2; }), 0x0C2A815E},
      {"no planes", with([](PcxHeader& h) { h.planes = 0; }), 0x0C2A815E},
      {"3 bits (not a PCX file)", with([](PcxHeader& h) { h.bits = 3; }), RQX_READ_FAILED},
      {"version 1 (not a PCX file)", with([](PcxHeader& h) { h.version = 1; h.encoding = 0; }), RQX_READ_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rqx_open_r(make("bad.pcx", c.file).c_str()), nullptr);
    EXPECT_EQ(last_status(), c.status);
  }
}

TEST_F(PcxFile, DataThatEndsInsideALineFailsThatLine) {
  PcxHeader h;
  h.xmax = 9;
  h.ymax = 2;
  h.bytes_per_line = 10;
  for (int encoding : {0, 1}) {
    SCOPED_TRACE(encoding);
    h.encoding = encoding;
    // Both forms hold one whole line of ten fives. The coded data then stops after a count whose
    // value is absent, and the plain data stops five bytes into the second line. The file still
    // opens, and only the line that is cut short fails.
    Bytes data = encoding ? Bytes{0xCA, 5, 0xC9} : Bytes(15, 5);
    GFILE* f = rqx_open_r(make("short.pcx", cat_bytes({header_bytes(h), data})).c_str());
    ASSERT_NE(f, nullptr);
    Bytes line(10);
    EXPECT_EQ(rqx_get_line(f, line.data()), 0);
    EXPECT_EQ(line, Bytes(10, 5));
    EXPECT_EQ(rqx_get_line(f, line.data()), 1);
    EXPECT_EQ(last_status(), RQX_READ_FAILED);
    rqx_close(f);
  }
}

TEST_F(PcxFile, LinesOfFewerThan8BitsOrOfBitPlanesAreRefused) {
  // The bytes per line are enough for four pixels in all these cases, so the headers pass and the
  // refusal comes when a line is read, unlike the plane counts refused on opening in
  // DamagedHeadersAreRefused.
  struct Case {
    int bits, planes, bytes_per_line;
  } cases[] = {{2, 1, 2}, {4, 1, 2}, {1, 3, 2}, {1, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits " << c.planes << " planes");
    PcxHeader h;
    h.bits = c.bits;
    h.planes = c.planes;
    h.xmax = 3;
    h.bytes_per_line = c.bytes_per_line;
    GFILE* f = rqx_open_r(make("deep.pcx", cat_bytes({header_bytes(h), Bytes(16, 0)})).c_str());
    ASSERT_NE(f, nullptr);
    Bytes r(16), g(16), b(16);
    EXPECT_EQ(rqx_get_rgb_line(f, r.data(), g.data(), b.data()), 1);
    EXPECT_EQ(last_status(), 0x0C2A815E);
    rqx_close(f);
  }
}

// A repeat that covers the last pixel and the pad byte ends with the line.
TEST_F(PcxFile, ARepeatIntoThePadByteDoesNotDisturbTheNextLine) {
  PcxHeader h;
  h.xmax = 4;
  h.ymax = 1;
  h.bytes_per_line = 6;
  // The line is 5 pixels and a pad byte. 0xC2, 5 covers pixel 4 and the pad; if its second repeat
  // were carried over, the next line would begin with a 5 instead of an 8.
  GFILE* f = rqx_open_r(make("pad.pcx", cat_bytes({header_bytes(h), {1, 2, 3, 4, 0xC2, 5, 0xC6, 8}})).c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(5);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, (Bytes{1, 2, 3, 4, 5}));
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, Bytes(5, 8));
  rqx_close(f);
}

// ---- Positioning ---------------------------------------------------------------------------

TEST_F(PcxFile, SeeksReachAnyLineOfRunLengthData) {
  // Lines of random bytes code to different lengths, so a line's place in the file cannot be
  // worked out from its number.
  std::vector<Bytes> lines;
  for (int y = 0; y < 12; ++y) lines.push_back(sample_line(RQX_DT_BYTE, 33, uint32_t(y)));
  std::string name = write_pcx("seek.pcx", RQX_DT_BYTE, 33, lines);
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(33);
  // Never read before: found by passing over the lines above it.
  ASSERT_EQ(rqx_seek(f, 7), 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, lines[7]);
  ASSERT_EQ(rqx_seek(f, 0), 0);
  for (int y = 0; y < 10; ++y) ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  for (int y : {5, 11, 0, 9}) {
    SCOPED_TRACE(y);
    ASSERT_EQ(rqx_seek(f, y), 0);
    ASSERT_EQ(rqx_get_line(f, line.data()), 0);
    EXPECT_EQ(line, lines[size_t(y)]);
  }
  EXPECT_EQ(rqx_seek(f, -1), 1);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
}

// ---- Run-length lines ------------------------------------------------------------------------

std::vector<uint16_t> rle_line(GFILE* f, int* size, int* rc) {
  // The size is in bytes, two for each run: going in it is the room available, and after success
  // the room used, to which the vector is cut. After a failure the vector keeps its full length
  // and the caller looks at the size instead.
  std::vector<uint16_t> runs(size_t(*size / 2 + 1), 0xEEEE);
  *rc = rqx_get_rle_line(f, runs.data(), size);
  if (*rc == 0) runs.resize(size_t(*size / 2));
  return runs;
}

TEST_F(PcxFile, RunLengthLinesAlternateBackgroundAndForeground) {
  // 40000 background pixels, then a line starting with two foreground pixels.
  int width = 40000;
  Bytes blank((width + 15) / 16 * 2, 0), dots = blank;
  dots[1] = 0xC0;  // the first word's high byte is the line's first byte
  std::string name = write_pcx("rle.pcx", RQX_DT_BILEVEL, width, {blank, dots});
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  int size = 64, rc = 0;
  EXPECT_EQ(rle_line(f, &size, &rc), (std::vector<uint16_t>{32768, 0, 7232}));
  EXPECT_EQ(rc, 0);
  size = 64;
  // Runs start with background, so a line that starts with foreground has an empty run first. The
  // 39998 background pixels after the two dots split into 32768, 0 and 7230.
  EXPECT_EQ(rle_line(f, &size, &rc), (std::vector<uint16_t>{0, 2, 32768, 0, 7230}));
  rqx_close(f);
}

TEST_F(PcxFile, ASmallRunBufferAsksForMoreAndKeepsTheLine) {
  Bytes stripes(4, 0xAA);  // 32 pixels from foreground: 33 runs with the leading empty one
  std::string name = write_pcx("stripes.pcx", RQX_DT_BILEVEL, 32, {stripes, Bytes(4, 0)});
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  // Eight bytes hold four runs, and the line needs 33, or 66 bytes.
  int size = 8, rc = 0;
  rle_line(f, &size, &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(last_status(), RQX_RLE_BUFFER_SMALL);
  EXPECT_GT(size, 8);
  // The failed call must not use up the line, so that the caller can come back with a larger
  // buffer and get the same one.
  EXPECT_EQ(rqx_tell(f), 0);
  size = 200;
  std::vector<uint16_t> runs = rle_line(f, &size, &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(runs.size(), 33u);
  EXPECT_EQ(runs[0], 0);
  EXPECT_EQ(runs[1], 1);
  EXPECT_EQ(runs[32], 1);
  size = 200;
  // The next read gives the blank second line as a single run, which shows that the retry moved on
  // by exactly one line.
  EXPECT_EQ(rle_line(f, &size, &rc), (std::vector<uint16_t>{32}));
  rqx_close(f);
}

TEST_F(PcxFile, RunLengthLinesWriteTheSameFileAsPackedLines) {
  std::string packed = write_pcx("packed.pcx", RQX_DT_BILEVEL, 20, {{0x00, 0xF0, 0x00, 0x30}});
  std::string name = tmp.path("runs.pcx");
  GFILE* f = create(name, RQX_DT_BILEVEL_RLE, 20, 1);
  ASSERT_NE(f, nullptr);
  // The same pixels as the packed line: no background, 4 foreground (0xF000), 14 background, and 2
  // foreground from the 0x3000 word, 20 in all. The size passed next is in bytes, not runs.
  uint16_t runs[] = {0, 4, 14, 2};
  EXPECT_EQ(rqx_put_rle_line(f, runs, int(sizeof runs)), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(read_file(name), read_file(packed));
}

// ---- PcxHeader data --------------------------------------------------------------------------------

TEST_F(PcxFile, HeaderDataDescribeTheFile) {
  // The trailer counts only if the byte 769 from the end is 12. With zeros there the 16 header
  // entries are the table, and a file of three planes has no table even with a trailer present.
  struct Case {
    const char* what;
    PcxHeader h;
    Bytes tail;
    int vlt_type, entries;
  } cases[] = {
      {"version 5 with a trailer", PcxHeader{}, cat_bytes({{12}, Bytes(768, 3)}), 2, 256},
      {"version 5 without one", PcxHeader{}, Bytes(769, 0), 2, 16},
      {"three planes", [] { PcxHeader h; h.planes = 3; return h; }(), cat_bytes({{12}, Bytes(768, 3)}), 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.h.xmax = 1;
    c.h.bytes_per_line = 2;
    c.h.palette01 = {1, 2, 3, 4, 5, 6};
    // The line is two pixels of value 0, coded as one run per plane.
    Bytes data = c.h.planes == 3 ? Bytes{0xC2, 0, 0xC2, 0, 0xC2, 0} : Bytes{0xC2, 0};
    GFILE* f = rqx_open_r(make("h.pcx", cat_bytes({header_bytes(c.h), data, c.tail})).c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), c.vlt_type);
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), c.entries);
    EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), -72);
    EXPECT_EQ(get_int(f, RQX_HDR_COMPRESSION), 1);
    EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
    double aspect = 0;
    rqx_get_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect);
    EXPECT_EQ(aspect, 1.0);
    double matrix[16] = {};
    rqx_get_hdr_data(f, RQX_HDR_MATRIX, matrix);
    // Indexes 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0 : 0.0);
    std::vector<GVLT> vlt(256);
    if (c.vlt_type) {
      ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
      // Entry 1 comes from the header as 4, 5, 6 or from the trailer as 3, 3, 3, moved to the high
      // byte in both cases, so its red tells which table was used.
      EXPECT_EQ(vlt[1].red, c.entries == 16 ? 4 << 8 : 3 << 8);
      if (c.entries == 16) {
        EXPECT_EQ(f->colour_lookup[3 * 16], 0);  // entries past the header's 16 are 0
      }
    } else {
      EXPECT_EQ(rqx_get_vlt(f, vlt.data()), 1);
      EXPECT_EQ(last_status(), RQX_NO_VLT);
    }
    rqx_close(f);
  }
}

TEST_F(PcxFile, ResolutionAndAspectAreWrittenAsDotsPerInch) {
  // A negative resolution is dots per inch with the sign changed, so -100 gives 100 across. An
  // aspect of 2.0 then halves the vertical figure to 50, and an aspect of 0 here means that none
  // is set.
  struct Case {
    int32_t resolution;
    double aspect;
    int hdpi, vdpi;
  } cases[] = {{-72, 0, 72, 72}, {84, 0, 302, 302}, {-100, 2.0, 100, 50}, {0, 0, 0, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    std::string name = tmp.path("dpi.pcx");
    GFILE* f = create(name, RQX_DT_BYTE, 2, 1);
    ASSERT_NE(f, nullptr);
    set_int(f, RQX_HDR_DEVICE_RESOLUTION, c.resolution);
    double aspect = c.aspect;
    if (aspect != 0) rqx_set_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect);
    Bytes line = {1, 2};
    ASSERT_EQ(rqx_put_line(f, line.data()), 0);
    rqx_close(f);
    Bytes file = read_file(name);
    EXPECT_EQ(file[12] | (file[13] << 8), c.hdpi);
    EXPECT_EQ(file[14] | (file[15] << 8), c.vdpi);
    GFILE* r = rqx_open_r(name.c_str());
    ASSERT_NE(r, nullptr);
    double back = 0;
    rqx_get_hdr_data(r, RQX_HDR_PIXEL_ASPECT, &back);
    // The aspect read back is the horizontal figure over the vertical one: 100 / 50 is 2, equal
    // figures give 1, and 0 / 300 gives 0.
    EXPECT_EQ(back, c.hdpi ? (c.aspect ? c.aspect : 1.0) : 0.0);
    rqx_close(r);
  }
}

TEST_F(PcxFile, LinesThatCannotBeWrittenAreRefused) {
  // A width of 65537 needs an xmax of 65536, which does not fit in 16 bits. At 65535 the xmax
  // fits, but the bytes per line are raised to the even 65536 and do not. Creating the file
  // succeeds in these cases; the refusal comes with the first line.
  struct Case {
    const char* what;
    int type, width;
    int32_t status;
  } cases[] = {
      {"one plane into three", RQX_DT_RGB, 4, 0x0C2A815E},
      {"too wide for the window", RQX_DT_BYTE, 65537, RQX_BAD_SIZE},
      {"too wide for bytes per line", RQX_DT_BYTE, 65535, RQX_BAD_SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFILE* f = create(tmp.path("no.pcx"), c.type, c.width, 1);
    ASSERT_NE(f, nullptr);
    Bytes line(size_t(c.width) * 3);
    EXPECT_EQ(rqx_put_line(f, line.data()), 1);
    EXPECT_EQ(last_status(), c.status);
    rqx_close(f);
  }
}

TEST_F(PcxFile, ImagesBeyondTheFirstAreRefused) {
  std::string name = write_pcx("one.pcx", RQX_DT_BYTE, 2, {{1, 2}});
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
  // Images are counted from 0, so 1 asks for a second image, which a PCX file does not have.
  rqx_set_active_image(f, 1);
  EXPECT_EQ(last_status(), 0x0C2A815E);
  rqx_close(f);
}

}  // namespace
