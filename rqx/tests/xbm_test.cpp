// XBM files: lines written and read back, the exact text the writer produces, definition
// lines the reader takes, the bit order and polarity, positioning in arrays whose image
// lines begin in the middle of a text line, identifier prefixes made from hostile names,
// and damaged files refused with a status.

#include <regex>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes bytes_from(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An XBM file made by hand: the definitions, then `data` as hex bytes, `per_line` to a
// text line.
std::string xbm_text(int width, int height, const Bytes& data, int per_line = 12, const std::string& head = "") {
  // The text in `head` goes in front of the size definitions, so a case can start the file with a
  // comment line or with other definitions.
  std::string s = head + "#define t_width " + std::to_string(width) + "\n#define t_height " + std::to_string(height) +
                  "\nstatic char t_bits[] = {\n";
  // One byte prints as four characters, such as 0x0A, plus the terminating zero, so eight are
  // enough.
  char hex[8];
  for (size_t i = 0; i < data.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02X", data[i]);
    s += hex;
    // The last byte closes the array and every `per_line`-th byte ends its text line. With 12 to a
    // line, the byte at i = 11 is followed by a line feed and the one at i = 12 starts the next
    // text line. Empty data writes no closing brace at all, and `per_line` must not be 0.
    s += i + 1 == data.size() ? "};\n" : ((i + 1) % size_t(per_line) == 0 ? ",\n" : ", ");
  }
  return s;
}

// Packed library line (16-bit words, first pixel in the most significant bit, as bytes
// in memory order) of the pixels 0/1.
Bytes xbm_packed(const std::vector<int>& pixels) {
  // Rounds up to whole words: 21 pixels take two words, and the 11 bits left over stay 0. Tests
  // compare whole lines, so the reader has to return those spare bits as 0 too.
  std::vector<uint16_t> words((pixels.size() + 15) / 16, 0);
  // Pixel 0 sets 0x8000 of the first word, pixel 15 sets 0x0001, and pixel 16 starts the next word
  // at 0x8000 again.
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i]) words[i / 16] = uint16_t(words[i / 16] | (0x8000u >> (i % 16)));
  Bytes out(words.size() * 2);
  // Copying the words as they lie in memory keeps the machine's byte order. On a little-endian
  // machine pixels 0 to 7 are therefore in the byte at index 1, not index 0.
  std::memcpy(out.data(), words.data(), out.size());
  return out;
}

// Each test gets its own fixture object and so its own temporary directory; leaf names may repeat
// between tests. `write_xbm` and `read_all` use the same packed form, so what one was given can be
// compared directly with what the other returns.
class XbmFile : public testing::Test {
 protected:
  TempDir tmp;

  std::string make(const std::string& leaf, const std::string& text) {
    std::string name = tmp.path(leaf);
    write_file(name, bytes_from(text));
    return name;
  }

  // Writes the lines (packed form) as an XBM file; the name, when given, through id 652.
  std::string write_xbm(const std::string& leaf, int width, const std::vector<Bytes>& lines,
                        const char* id_name = nullptr) {
    std::string name = tmp.path(leaf);
    GFILE* f = rqx_open_w(name.c_str());
    EXPECT_NE(f, nullptr);
    if (!f) return name;
    EXPECT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_XBM), 0);
    EXPECT_EQ(set_int(f, RQX_HDR_WIDTH, width), 0);
    // The height is the number of lines put below, so the array is complete when the file is
    // closed.
    EXPECT_EQ(set_int(f, RQX_HDR_HEIGHT, int(lines.size())), 0);
    EXPECT_EQ(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BILEVEL), 0);
    if (id_name) {
      EXPECT_EQ(rqx_set_hdr_data(f, 652, const_cast<char*>(id_name)), 0);
    }
    for (const Bytes& line : lines) {
      // The call gets a buffer of its own, so the caller's lines stay as they were for the
      // comparison after reading back.
      Bytes copy = line;
      EXPECT_EQ(rqx_put_line(f, copy.data()), 0);
    }
    rqx_close(f);
    // The status is looked at after the close, so that a failure while finishing the file also
    // fails the test.
    EXPECT_EQ(last_status(), 0);
    return name;
  }

  // Every line of the file in the packed form, or an empty list when it does not open.
  static std::vector<Bytes> read_all(const std::string& name, int* width = nullptr) {
    GFILE* f = rqx_open_r(name.c_str());
    if (!f) return {};
    GSTAT st{};
    EXPECT_EQ(rqx_get_stat(f, &st), 0);
    EXPECT_EQ(st.data_type, RQX_DT_BILEVEL);
    EXPECT_EQ(st.standard, RQX_STD_XBM);
    if (width) *width = st.width;
    std::vector<Bytes> lines;
    for (int y = 0; y < st.height; ++y) {
      // Whole 16-bit words plus two spare bytes, which are cut off before the line is kept: 21
      // pixels give 4 + 2 bytes. The 0xEE fill makes bytes the reader left untouched stand out
      // from the zero padding the tests expect.
      Bytes line(size_t((st.width + 15) / 16) * 2 + 2, 0xEE);
      EXPECT_EQ(rqx_get_line(f, line.data()), 0) << "line " << y;
      line.resize(line.size() - 2);
      lines.push_back(line);
    }
    rqx_close(f);
    return lines;
  }
};

// A fixed pattern that repeats every five pixels and is shifted by the seed, so neighbouring lines
// differ. Width 8 with seed 0 gives 1 0 0 1 0 1 0 0; seed 1 starts 0 1 0 0 1.
std::vector<int> pattern(int width, int seed) {
  std::vector<int> p(static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) p[size_t(i)] = ((i * 7 + seed * 13) % 5) < 2;
  return p;
}

TEST_F(XbmFile, LinesOfEveryWidthComeBackAsWritten) {
  // The widths lie on and around the byte and word boundaries. 80 pixels make 10 bytes, more than
  // the 8 the writer puts on a text line, and 131 leaves 3 pixels in the last byte.
  for (int width : {1, 7, 8, 9, 16, 21, 80, 131}) {
    std::vector<Bytes> lines;
    for (int y = 0; y < 3; ++y) lines.push_back(xbm_packed(pattern(width, y)));
    std::string name = write_xbm("w" + std::to_string(width) + ".xbm", width, lines);
    int read_width = 0;
    EXPECT_EQ(read_all(name, &read_width), lines) << "width " << width;
    EXPECT_EQ(read_width, width);
  }
}

TEST_F(XbmFile, WrittenTextIsExactlyTheFormatsLayout) {
  // Width 16, height 2: two text lines of two bytes; the first pixel is bit 0 of a byte.
  std::vector<Bytes> lines = {xbm_packed({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                              xbm_packed({0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1})};
  // The prefix comes from the name given through id 652, not from the name of the file on disk:
  // the directory is dropped, and the dash and the dot become underscores.
  std::string name = write_xbm("dir-less.xbm", 16, lines, "some/dir/my-icon.xbm");
  // In the first line pixels 0 and 15 are set: bit 0 of the first byte gives 0x01, bit 7 of the
  // second gives 0x80. In the second line pixels 1 and 2 give 2 + 4 = 0x06, and the last eight
  // give 0xff.
  EXPECT_EQ(text_of(read_file(name)),
            "#define my_icon_xbm_width 16\n#define my_icon_xbm_height 2\n#define my_icon_xbm_x_hot 0\n"
            "#define my_icon_xbm_y_hot 0\nstatic char my_icon_xbm_bits[] = {\n"
            "0x01, 0x80, \n0x06, 0xff};\n");
  // A line of 10 bytes: 8, a line feed, 2 and a line feed; without a name the prefix is empty.
  std::string wide = write_xbm("wide.xbm", 80, {Bytes(10, 0)});
  EXPECT_EQ(text_of(read_file(wide)),
            "#define _width 80\n#define _height 1\n#define _x_hot 0\n#define _y_hot 0\n"
            "static char _bits[] = {\n0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, \n0x00, 0x00};\n");
}

TEST_F(XbmFile, DefinitionLinesTheReaderTakes) {
  // Where a file defines no hot spot, 0 and 0 are expected. The t_hot line must change neither
  // coordinate. In the last case the definitions start with a_b and the array with a, so the
  // reader must not insist on one common prefix.
  struct Case {
    const char* what;
    std::string text;
    int width, height, x_hot, y_hot;
  } cases[] = {
      {"comment first", "/* made by hand */\n" + xbm_text(10, 2, Bytes(4, 0)), 10, 2, 0, 0},
      {"blank between # and define",
       "# define t_width 10\n#\tdefine t_height 2\nstatic char t_bits[] = {0x00,0x00,0x00,0x00};\n", 10, 2, 0, 0},
      {"hot spot", "#define t_x_hot 3\n#define t_y_hot 4\n#define t_hot 9\n" + xbm_text(8, 1, {0}), 8, 1, 3, 4},
      {"brace joined to the name", "#define a_b_width 8\n#define a_b_height 1\nstatic unsigned char a_bits[]={0x00};\n",
       8, 1, 0, 0},
  };
  for (const Case& c : cases) {
    std::string name = make("d.xbm", c.text);
    GFILE* f = rqx_open_r(name.c_str());
    ASSERT_NE(f, nullptr) << c.what;
    GSTAT st{};
    rqx_get_stat(f, &st);
    EXPECT_EQ(st.width, c.width) << c.what;
    EXPECT_EQ(st.height, c.height) << c.what;
    // Ids 650 and 651 give the column and the row of the hot spot.
    EXPECT_EQ(get_int(f, 650), c.x_hot) << c.what;
    EXPECT_EQ(get_int(f, 651), c.y_hot) << c.what;
    rqx_close(f);
  }
}

TEST_F(XbmFile, FileByteOneIsTheFirstPixelAndIsSet) {
  // One set bit in the file is the library's 1 (black), at the first pixel.
  std::string name = make("one.xbm", xbm_text(16, 1, {0x01, 0x00}));
  std::vector<Bytes> lines = read_all(name);
  ASSERT_EQ(lines.size(), 1u);
  // Bit 0 of the file's byte must arrive as 0x8000 of the word. A reader that kept the bit order
  // would set pixel 7, and one that swapped the polarity would set the other fifteen pixels.
  EXPECT_EQ(lines[0], xbm_packed({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(XbmFile, SeeksAndRewindsInLinesThatStartMidTextLine) {
  // 24 pixels (3 bytes) a line, 12 bytes a text line: most lines begin inside a text line.
  const int width = 24, height = 9;
  Bytes data;
  for (int i = 0; i < width / 8 * height; ++i) data.push_back(uint8_t(i * 37 + 5));
  std::string name = make("mid.xbm", xbm_text(width, height, data));
  std::vector<Bytes> all = read_all(name);
  ASSERT_EQ(all.size(), size_t(height));

  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  // 24 pixels round up to two words, the same 4 bytes a line from `read_all` has.
  Bytes line(4);
  EXPECT_EQ(rqx_seek(f, 6), 0);  // never read: skipped forward to
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, all[6]);
  EXPECT_EQ(rqx_seek(f, 5), 0);  // recorded while skipping
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, all[5]);
  RQX_seek_to_data0(f);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, all[0]);
  // The position just after the last line is a valid one to seek to, and only the read there
  // fails. One line further, the seek itself is refused.
  EXPECT_EQ(rqx_seek(f, height), 0);
  EXPECT_NE(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  EXPECT_NE(rqx_seek(f, height + 1), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
}

TEST_F(XbmFile, FileBeingWrittenReadsBackItsLines) {
  std::vector<Bytes> lines;
  for (int y = 0; y < 4; ++y) lines.push_back(xbm_packed(pattern(21, y)));
  GFILE* f = rqx_open_mn(tmp.path("back.xbm").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_XBM), 0);
  set_int(f, RQX_HDR_WIDTH, 21);
  set_int(f, RQX_HDR_HEIGHT, 4);
  // The loop variable is a copy, which gives the call a writable buffer and leaves `lines` as the
  // expected result.
  for (Bytes line : lines) ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  Bytes got(4);
  // The order goes back and then forward, so the lines cannot simply be read in sequence.
  for (int y : {2, 0, 3}) {
    ASSERT_EQ(rqx_seek(f, y), 0);
    ASSERT_EQ(rqx_get_line(f, got.data()), 0) << "line " << y;
    EXPECT_EQ(got, lines[size_t(y)]) << "line " << y;
  }
  rqx_close(f);

  // A file open for writing only has nothing to read.
  GFILE* w = rqx_open_w(tmp.path("write-only.xbm").c_str());
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(set_int(w, RQX_HDR_STANDARD, RQX_STD_XBM), 0);
  // The size is set first, so that a missing header is not what the read below complains about.
  set_int(w, RQX_HDR_WIDTH, 8);
  set_int(w, RQX_HDR_HEIGHT, 1);
  EXPECT_NE(rqx_get_line(w, got.data()), 0);
  EXPECT_EQ(last_status(), RQX_NEED_READ);
  rqx_close(w);
}

TEST_F(XbmFile, ResampledReadsAndSeeksGoThroughTheFilesLines) {
  std::vector<Bytes> lines;
  for (int y = 0; y < 4; ++y) lines.push_back(xbm_packed(pattern(16, y)));
  std::string name = write_xbm("tall.xbm", 16, lines);
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  // Asks for 8 lines of 16 pixels from a file of 4 lines, so each file line comes out twice.
  ASSERT_EQ(rqx_squetch_line(f, 16, 8), 0);
  Bytes got(2);
  for (int y = 0; y < 8; ++y) {
    ASSERT_EQ(rqx_get_line(f, got.data()), 0) << "line " << y;
    EXPECT_EQ(got, lines[size_t(y / 2)]) << "line " << y;
  }
  ASSERT_EQ(rqx_seek(f, 5), 0);
  ASSERT_EQ(rqx_get_line(f, got.data()), 0);
  EXPECT_EQ(got, lines[2]);
  // Here the position just after the last resampled line is refused by the seek already, unlike in
  // a file read at its own size.
  EXPECT_NE(rqx_seek(f, 8), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  rqx_close(f);
}

TEST_F(XbmFile, ArrayOnOneTextLineLongerThanTheLineBuffer) {
  // 800 pixels by 4: 400 bytes on one text line of about 2,400 characters.
  Bytes data;
  for (int i = 0; i < 400; ++i) data.push_back(uint8_t(i * 11));
  // 1000 bytes to a text line is more than the 400 there are, so no line feed falls inside the
  // array.
  std::string name = make("long.xbm", xbm_text(800, 4, data, 1000));
  std::vector<Bytes> lines = read_all(name);
  ASSERT_EQ(lines.size(), 4u);
  for (int y = 0; y < 4; ++y) {
    for (int k = 0; k < 100; ++k) {
      unsigned char b = data[size_t(y * 100 + k)], r = 0;
      // Turns the byte round, because the file has the first pixel in bit 0 and the library has it
      // in the top bit: 0x0B becomes 0xD0.
      for (int i = 0; i < 8; ++i) r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
      // k ^ 1 swaps the two bytes of each word, as the packed words lie in memory on a
      // little-endian machine: file byte 0 is found at index 1 and file byte 1 at index 0.
      ASSERT_EQ(lines[size_t(y)][size_t(k ^ 1)], r) << "line " << y << " byte " << k;
    }
  }
}

TEST_F(XbmFile, IdentifierPrefixIsAlwaysAValidCName) {
  // Only what follows the last slash counts; a backslash does not separate. Each byte other than a
  // letter, digit or underscore becomes one underscore, so a two-byte UTF-8 letter gives two. A
  // leading digit gets an underscore in front, and the long name is cut to 31 characters.
  struct Case {
    const char* path;
    const char* prefix;
  } cases[] = {
      {"/tmp/x/my-icon.xbm", "my_icon_xbm"},
      {"C:\\img\\a.xbm", "C__img_a_xbm"},
      {"9lives.xbm", "_9lives_xbm"},
      {"a\";system(\"rm -rf x\");.xbm", "a__system__rm__rf_x____xbm"},
      {"x */ int evil; /* .xbm", "___xbm"},
      {"\xc3\xa9t\xc3\xa9.xbm", "__t___xbm"},
      {"a_very_long_file_name_that_goes_on_and_on.xbm", "a_very_long_file_name_that_goes"},
      {"dir/", ""},
  };
  // An empty prefix passes as well, since the names written are then _width, _bits and so on,
  // which begin with an underscore.
  const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
  for (const Case& c : cases) {
    std::string name = write_xbm("n.xbm", 8, {Bytes(2, 0)}, c.path);
    // A second file, to which no line is written, is used to ask for the prefix back through the
    // header; the first one is already closed.
    GFILE* f = rqx_open_w(tmp.path("probe.xbm").c_str());
    ASSERT_NE(f, nullptr);
    set_int(f, RQX_HDR_STANDARD, RQX_STD_XBM);
    ASSERT_EQ(rqx_set_hdr_data(f, 652, const_cast<char*>(c.path)), 0);
    char got[64] = {};
    ASSERT_EQ(rqx_get_hdr_data(f, 652, got), 0);
    EXPECT_STREQ(got, c.prefix) << c.path;
    rqx_close(f);
    // Every identifier in the written file is a C identifier.
    std::string text = text_of(read_file(name));
    std::smatch m;
    // The iterator below keeps a pointer to this expression and its matches point into `text`, so
    // both must be named objects that outlive the loop.
    std::regex define("#define (\\S+) \\d+\n");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), define); it != std::sregex_iterator(); ++it)
      EXPECT_TRUE(std::regex_match((*it)[1].str(), identifier)) << (*it)[1].str();
    ASSERT_TRUE(std::regex_search(text, m, std::regex("static char (\\S+)\\[\\] = \\{\n")));
    EXPECT_TRUE(std::regex_match(m[1].str(), identifier)) << m[1].str();
  }
}

TEST_F(XbmFile, ProbeNamesThePrefixAfterTheFileName) {
  std::string name = make("my-icon.xbm", xbm_text(8, 1, {0}));
  GFILE* f = rqx_open_r(name.c_str());
  ASSERT_NE(f, nullptr);
  char got[64] = {};
  // The definitions in the file begin with t_, yet the header reports a prefix made from the name
  // of the file.
  ASSERT_EQ(rqx_get_hdr_data(f, 652, got), 0);
  EXPECT_STREQ(got, "my_icon_xbm");
  rqx_close(f);
}

TEST_F(XbmFile, DamagedFilesAreRefusedWithAStatus) {
  // Damage to the definitions, or a missing array, shows when the file is opened; damage to the
  // bytes shows only when their line is read. In the array cut short, 16 by 4 pixels need 8 bytes
  // and there are 7; the blanks after it add length, so that the file still opens.
  struct Case {
    const char* what;
    std::string text;
    int32_t open_status;  // 0: opens, and reading every line gives line_status
    int32_t line_status;
  } cases[] = {
      {"no height", "#define t_width 8\nstatic char t_bits[] = {0x00};\n", RQX_READ_FAILED, 0},
      {"negative width", "#define t_width -8\n#define t_height 1\nstatic char t_bits[] = {0x00};\n",
       RQX_READ_FAILED, 0},
      {"width past 32 bits", "#define t_width 99999999999\n#define t_height 1\nstatic char t_bits[] = {0x00};\n",
       RQX_READ_FAILED, 0},
      {"size past the file's length", xbm_text(2000000000, 2000000000, {0}), RQX_NOT_STANDARD2, 0},
      {"no array", "#define t_width 8\n#define t_height 1\n", RQX_NOT_STANDARD2, 0},
      {"array cut short", xbm_text(16, 4, Bytes(7, 0)) + std::string(40, ' '), 0, RQX_READ_FAILED},
      {"byte that is not hex", "#define t_width 8\n#define t_height 2\nstatic char t_bits[] = {0x00, 0xZZ};\n", 0,
       RQX_READ_FAILED},
      {"value past a byte", "#define t_width 8\n#define t_height 2\nstatic char t_bits[] = {0x00, 0x100};\n", 0,
       RQX_READ_FAILED},
      {"decimal byte", "#define t_width 8\n#define t_height 2\nstatic char t_bits[] = {0x00, 17};\n", 0,
       RQX_READ_FAILED},
  };
  for (const Case& c : cases) {
    std::string name = make("bad.xbm", c.text);
    GFILE* f = rqx_open_r(name.c_str());
    if (c.open_status) {
      EXPECT_EQ(f, nullptr) << c.what;
      EXPECT_EQ(last_status(), c.open_status) << c.what;
      if (f) rqx_close(f);
      continue;
    }
    ASSERT_NE(f, nullptr) << c.what;
    GSTAT st{};
    rqx_get_stat(f, &st);
    int32_t status = 0;
    Bytes line(size_t((st.width + 15) / 16) * 2);
    for (int y = 0; y < st.height && !status; ++y)
      if (rqx_get_line(f, line.data()) != 0) status = last_status();
    EXPECT_EQ(status, c.line_status) << c.what;
    rqx_close(f);
  }
}

TEST_F(XbmFile, WriterRefusesWhatXbmCannotHold) {
  GFILE* f = rqx_open_w(tmp.path("grey.xbm").c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_XBM), 0);
  // The standard has to be set before this, since it is XBM that rules out the byte type.
  EXPECT_NE(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE), 0);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD);
  set_int(f, RQX_HDR_WIDTH, 8);
  set_int(f, RQX_HDR_HEIGHT, 1);
  Bytes a(2), b(2);
  void* planes[2] = {a.data(), b.data()};
  EXPECT_NE(rqx_put_multiband_line(f, 2, planes), 0);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  rqx_close(f);

  // A width of 0 would leave an array that never ends.
  GFILE* empty = rqx_open_w(tmp.path("empty.xbm").c_str());
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(set_int(empty, RQX_HDR_STANDARD, RQX_STD_XBM), 0);
  set_int(empty, RQX_HDR_HEIGHT, 2);
  // The width was never set. The header calls go through, and it is the first line put that is
  // refused.
  EXPECT_NE(rqx_put_line(empty, a.data()), 0);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  rqx_close(empty);

  std::string name = make("two.xbm", xbm_text(8, 1, {0}));
  GFILE* r = rqx_open_r(name.c_str());
  ASSERT_NE(r, nullptr);
  // The reader refuses two bands just as the writer does, with the same status.
  EXPECT_NE(rqx_get_multiband_line(r, 2, planes), 0);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  rqx_close(r);
}

}  // namespace
