// NITF 2.0 files: fixtures made from the file layout (tests/support/nitf_fixture.h) read
// through the module at every stored width, unblocked and blocked; the header fields the
// exchange record gives; files the module writes, byte for byte where the layout fixes
// them, read back and patched at close; the header handed back through id 700; and the
// statuses of what the module refuses, with damaged and truncated files among them.
#include <cstring>
#include <string>
#include <vector>

#include "rqx/NITF/nitf_exchange.h"
#include "rqx_test_support.h"
#include "tests/support/nitf_fixture.h"

namespace {

using namespace rqxtest;
using nitf_fixture::File;
using NitfImage = nitf_fixture::Image;

// Pixels are made from the actual bits, so each value fits its sample whatever the stored width.
// They are plain values; the fixture places them in the stored sample when it writes the file. A
// block of 0 means unblocked, otherwise it is the side of a square block.
NitfImage pattern_image(int width, int height, int stored, int actual, int block = 0) {
  NitfImage im;
  im.width = width;
  im.height = height;
  im.stored_bits = stored;
  im.actual_bits = actual;
  im.block = block;
  im.pixels = nitf_fixture::pattern_pixels(width, height, actual);
  return im;
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. The
// path comes back even after a failed write, and the open that follows then fails as well.
std::string save(const TempDir& tmp, const File& file, const std::string& leaf = "f.ntf") {
  std::string path = tmp.path(leaf);
  EXPECT_TRUE(nitf_fixture::save(path, nitf_fixture::bytes(file)));
  return path;
}

// Writes under the default leaf, so a second call with the same directory replaces the first file.
// Close a handle on the earlier image before calling it again.
std::string save_image(const TempDir& tmp, const NitfImage& im) {
  File file;
  file.images.push_back(im);
  return save(tmp, file);
}

// The rows of the active image as the library delivers them, as values per pixel.
std::vector<uint32_t> read_all(GFILE* f, int width, int height, int type) {
  std::vector<uint32_t> out;
  // Two bytes a pixel is the widest form a row takes here, and the 16 extra words leave slack.
  // Using 16-bit elements also keeps the buffer aligned for bilevel and short rows.
  std::vector<uint16_t> line(size_t(width) + 16);
  for (int y = 0; y < height; ++y) {
    // A failed row is reported but the loop goes on, so the result has width times height values
    // in any case. Values of a failed row are whatever the buffer held.
    EXPECT_EQ(rqx_get_line(f, line.data()), 0) << "row " << y << " status " << std::hex << last_status();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line.data());
    for (int x = 0; x < width; ++x) {
      // Bilevel rows come as 16-bit words with the leftmost pixel in the highest bit. Pixel 17 is
      // in word 1, shifted down by 14.
      if (type == RQX_DT_BILEVEL) out.push_back((line[size_t(x) / 16] >> (15 - x % 16)) & 1u);
      else if (type == RQX_DT_SHORT) out.push_back(line[size_t(x)]);
      else out.push_back(bytes[x]);
    }
  }
  return out;
}

// One stored form and what the library must deliver for it. The scale is the left shift between
// the source value and the delivered one: it is 0 in raw mode and for samples already right
// justified in a full byte or short. The type is the one reported by the handle before raw mode is
// set.
struct ReadCase {
  const char* name;
  int stored;
  int actual;
  char justification;
  int block;
  bool raw;                     // raw-value mode
  int type;                     // data type reported
  int scale;                    // what the delivered value is: source << scale
};

// The cases come as parameters from the table below; the name field becomes part of the test name,
// so it must be unique and hold only letters, digits or underscores.
class NitfRead : public ::testing::TestWithParam<ReadCase> {};

// Reads by rows even when the file is in blocks, so the module has to join each row from several
// blocks. The size is chosen for uneven edges: 300 by 70 in blocks of 64 makes 5 across, the last
// with 44 columns in use, and 2 down, the last with 6 rows.
TEST_P(NitfRead, RowsAreTheSourceSamples) {
  const ReadCase& c = GetParam();
  TempDir tmp;
  NitfImage im = pattern_image(300, 70, c.stored, c.actual, c.block);
  im.justification = c.justification;
  std::string path = save_image(tmp, im);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.type);
  EXPECT_EQ(get_int(f, RQX_HDR_STANDARD), RQX_STD_NITF);
  EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), c.block);
  // Set before the first row so that the whole image is read in one mode. Raw mode gives the
  // sample's own value; without it, some widths come moved up towards the top of the delivered
  // type.
  if (c.raw) set_int(f, RQX_HDR_RAW_VALUES, 1);
  std::vector<uint32_t> got = read_all(f, im.width, im.height, c.type);
  // Closed before the comparisons, since a fatal assertion would return from the test and leave
  // the handle open.
  rqx_close(f);
  ASSERT_EQ(got.size(), im.pixels.size());
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], uint32_t(im.pixels[i]) << c.scale) << "pixel " << i % 300 << "," << i / 300;
}

// Packed samples fill the top of the delivered type: 3 bits in a byte move up by 5, so 7 arrives
// as 224, and 12 bits in a short move up by 4. Left-justified samples keep their place in storage,
// so 6 bits in 8 arrive times 4. Right-justified 12 in 16 stay as they are. Blocks of 40 are no
// multiple of 16, so for bilevel data block edges fall inside the delivered words.
INSTANTIATE_TEST_SUITE_P(
    Widths, NitfRead,
    ::testing::Values(ReadCase{"Byte", 8, 8, 'R', 0, false, RQX_DT_BYTE, 0},
                      ReadCase{"ByteBlocks", 8, 8, 'R', 256, false, RQX_DT_BYTE, 0},
                      ReadCase{"ByteBlocksOf64", 8, 8, 'R', 64, false, RQX_DT_BYTE, 0},
                      ReadCase{"Bilevel", 1, 1, 'R', 0, false, RQX_DT_BILEVEL, 0},
                      ReadCase{"BilevelBlocks", 1, 1, 'R', 256, false, RQX_DT_BILEVEL, 0},
                      ReadCase{"BilevelBlocksOf40", 1, 1, 'R', 40, false, RQX_DT_BILEVEL, 0},
                      ReadCase{"TwelveIn16", 16, 12, 'R', 0, false, RQX_DT_SHORT, 0},
                      ReadCase{"TwelveIn16Blocks", 16, 12, 'R', 256, false, RQX_DT_SHORT, 0},
                      ReadCase{"TwelveIn16LeftRaw", 16, 12, 'L', 0, true, RQX_DT_SHORT, 0},
                      ReadCase{"TwelveIn16Left", 16, 12, 'L', 0, false, RQX_DT_SHORT, 4},
                      ReadCase{"TwelvePacked", 12, 12, 'R', 0, false, RQX_DT_SHORT, 4},
                      ReadCase{"TwelvePackedRaw", 12, 12, 'R', 0, true, RQX_DT_SHORT, 0},
                      ReadCase{"TwelvePackedBlocks", 12, 12, 'R', 64, true, RQX_DT_SHORT, 0},
                      ReadCase{"ThreeBits", 3, 3, 'R', 0, false, RQX_DT_BYTE, 5},
                      ReadCase{"ThreeBitsRaw", 3, 3, 'R', 0, true, RQX_DT_BYTE, 0},
                      ReadCase{"ThreeBitsBlocks", 3, 3, 'R', 64, true, RQX_DT_BYTE, 0},
                      ReadCase{"SixLeftIn8", 8, 6, 'L', 0, false, RQX_DT_BYTE, 2},
                      ReadCase{"SixLeftIn8Raw", 8, 6, 'L', 0, true, RQX_DT_BYTE, 0}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

// 1000 pixels in blocks of 256 need 4 blocks across, and the last begins at column 768 and has
// only 232 image columns. The 300 rows need 2 blocks down.
TEST(NitfRead, BlocksCutAtTheImageEdge) {
  TempDir tmp;
  NitfImage im = pattern_image(1000, 300, 8, 8, 256);
  GFILE* f = rqx_open_r(save_image(tmp, im).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_ACROSS), 4);
  EXPECT_EQ(get_int(f, RQX_HDR_TILES_DOWN), 2);
  std::vector<unsigned char> block(256 * 256, 0xEE);
  // On a tiled handle the position counts blocks, not rows: 3 is the fourth block of the first
  // block row, the one cut at the right edge. Reading it moves the position on to 4.
  ASSERT_EQ(rqx_seek(f, 3), 0);
  ASSERT_EQ(rqx_get_tile(f, block.data(), nullptr), 0) << std::hex << last_status();
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 232; ++x) ASSERT_EQ(block[size_t(y) * 256 + x], im.pixels[size_t(y) * 1000 + 768 + x]);
    // The first column beyond the image must still hold the 0xEE fill. Callers who want defined
    // padding have to set the buffer themselves.
    EXPECT_EQ(block[size_t(y) * 256 + 232], 0xEE) << "padding is not delivered";
  }
  EXPECT_EQ(rqx_tell(f), 4);
  rqx_close(f);
}

// A block of 512 is wider and higher than the 300 by 20 image, yet the file stores whole block
// rows. The reader has to step 512 pixels from one row to the next, which is 512 bytes at 8 bits
// and 64 bytes at 1 bit. Stepping by the image width would begin row 1 inside the padding of row
// 0.
TEST(NitfRead, SingleBlockWiderThanTheImageHoldsWholeBlockRows) {
  TempDir tmp;
  for (int bits : {8, 1}) {
    NitfImage im = pattern_image(300, 20, bits, bits, 512);
    GFILE* f = rqx_open_r(save_image(tmp, im).c_str());
    ASSERT_NE(f, nullptr);
    // Reported as untiled, so the image is read by rows and the caller never meets the block size.
    EXPECT_EQ(get_int(f, RQX_HDR_TILE_SIZE), 0) << "one block: not a tiled handle";
    int type = bits == 1 ? RQX_DT_BILEVEL : RQX_DT_BYTE;
    EXPECT_EQ(read_all(f, 300, 20, type), std::vector<uint32_t>(im.pixels.begin(), im.pixels.end())) << bits;
    rqx_close(f);
  }
}

TEST(NitfRead, ColourTableFromTheLookUpTables) {
  TempDir tmp;
  NitfImage im = pattern_image(16, 4, 8, 8);
  im.lut_tables = 3;
  im.lut_entries = 300;
  // The three tables follow one another, all of the first before the second. Values are cut to a
  // byte: entry 200 of the second table is 400, stored as 144.
  for (int t = 0; t < 3; ++t)
    for (int j = 0; j < 300; ++j) im.lut.push_back(uint8_t(j * (t + 1)));
  GFILE* f = rqx_open_r(save_image(tmp, im).c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 2);
  // The count is given as the file states it, even above the 256 values an 8-bit pixel can take,
  // so the array here has room for 300.
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), 300);
  std::vector<GVLT> vlt(300);
  ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
  // Table values arrive in the high byte of the 16-bit colour fields, and the three tables become
  // red, green and blue in that order.
  EXPECT_EQ(vlt[5].red, 5 << 8);
  EXPECT_EQ(vlt[5].green, 10 << 8);
  EXPECT_EQ(vlt[5].blue, 15 << 8);
  EXPECT_EQ(vlt[256].red, 0) << "at most 256 entries";
  rqx_close(f);

  // With a single table the same value goes to all three colours, giving a grey: 200 in the high
  // byte is 51200.
  im.lut_tables = 1;
  im.lut_entries = 256;
  im.lut.assign(256, 0);
  im.lut[5] = 200;
  f = rqx_open_r(save_image(tmp, im).c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(rqx_get_vlt(f, vlt.data()), 0);
  EXPECT_EQ(vlt[5].red, 51200);
  EXPECT_EQ(vlt[5].green, 51200);
  EXPECT_EQ(vlt[5].blue, 51200);
  rqx_close(f);
}

// ---- Header fields --------------------------------------------------------------------------

TEST(NitfHeader, ExchangeRecordHoldsEveryTable) {
  TempDir tmp;
  File file;
  // One text segment, while symbols, labels and extensions have none. That lets the test see both
  // a table that is present and the null pointers for empty ones.
  file.text_segments = 1;
  // In NITF 2.0 this downgrade code means that an event text follows. The optional field moves
  // everything behind it, so a reader that missed it would take later fields from the wrong
  // offsets.
  file.downgrade = "999998";
  file.title = "TWO IMAGES";
  // The first image carries the optional parts together: event, location, comments, look-up table
  // and user data. Each changes the subheader's length, and the plain second image can be found
  // only if all were counted.
  NitfImage a = pattern_image(20, 10, 8, 8);
  a.comments = {"ONE", "TWO", "THREE"};
  a.downgrade = "999998";
  a.coordinates = "G";
  a.lut_tables = 1;
  a.lut_entries = 256;
  a.lut.assign(256, 7);
  a.user_data = "USERDATA";
  NitfImage b = pattern_image(30, 5, 8, 8);
  file.images = {a, b};
  GFILE* f = rqx_open_r(save(tmp, file).c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 20) << "fields after the optional ones are in place";
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 2);
  // The module allocates the record and hands out a pointer to it, so the caller passes the
  // address of a pointer and frees nothing.
  external_nitf_struct* r = nullptr;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->NumberOfImages, "002");
  ASSERT_NE(r->ImageLengths, nullptr);
  EXPECT_STREQ(r->NumberOfText, "001");
  ASSERT_NE(r->Texts, nullptr);
  EXPECT_STREQ(r->Texts[0].DataLength, "00001");
  EXPECT_EQ(r->Symbols, nullptr);
  EXPECT_EQ(r->Labels, nullptr);
  EXPECT_EQ(r->DataExts, nullptr);
  EXPECT_EQ(r->ReservedExts, nullptr);
  EXPECT_EQ(std::string(r->MessageTitle).substr(0, 10), "TWO IMAGES");
  EXPECT_EQ(std::string(r->MessageDowngradingEvent).substr(0, 5), "EVENT");
  // A reference into the module's record, good only as long as the record itself; it is not used
  // after the next request.
  const external_nitf_image_struct& im = r->images[0];
  EXPECT_STREQ(im.NumberOfImageComments, "3");
  EXPECT_EQ(std::string(im.ImageComments[2]).substr(0, 5), "THREE");
  // Comment slots beyond the stated count are empty strings, so a program can walk the array
  // without meeting stale text.
  EXPECT_STREQ(im.ImageComments[3], "");
  EXPECT_EQ(std::string(im.ImageGeographicLocation).substr(0, 3), "GEO");
  ASSERT_NE(im.bands, nullptr);
  EXPECT_STREQ(im.bands[0].BandNumberOfLUTEntries, "00256");
  ASSERT_NE(im.bands[0].BandLUTData, nullptr);
  EXPECT_EQ(im.bands[0].BandLUTData[255], 7);
  EXPECT_STREQ(im.UserDefinedImageDataLength, "00008");
  // Comparing as a string works because the module puts a terminator after the 8 bytes; the length
  // field does not count it.
  EXPECT_STREQ(reinterpret_cast<const char*>(im.UserDefinedImageData), "USERDATA");
  EXPECT_STREQ(r->images[1].NumberOfSignCols, "00000030");
  // A second request replaces the first record (the first is released).
  external_nitf_struct* again = nullptr;
  // From here on the first pointer and the references taken from it must not be followed, so the
  // checks go through the new pointer only.
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &again), 0);
  EXPECT_STREQ(again->NumberOfImages, "002");

  // Images count from 0, and the handle's width follows the active one. The explicit seek puts
  // reading at row 0 of the new image before its rows are compared.
  ASSERT_EQ(rqx_set_active_image(f, 1), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 30);
  ASSERT_EQ(rqx_seek(f, 0), 0);
  std::vector<uint32_t> got = read_all(f, 30, 5, RQX_DT_BYTE);
  EXPECT_EQ(got, std::vector<uint32_t>(b.pixels.begin(), b.pixels.end()));
  // With two images, index 2 is the first that does not exist. The call fails with a status of its
  // own.
  EXPECT_EQ(rqx_set_active_image(f, 2), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
}

// ---- Writing --------------------------------------------------------------------------------

std::string text_at(const std::vector<unsigned char>& bytes, size_t at, size_t n) {
  // Takes n characters from a byte offset. Nothing checks the range, so the file must be at least
  // as long as offset and count together.
  return std::string(bytes.begin() + long(at), bytes.begin() + long(at + n));
}

// Checks raw bytes instead of reading back through the module, so a mistake shared by its reader
// and writer would still show.
TEST(NitfWrite, NewFileHasTheDefaultsAndPatchedLengths) {
  TempDir tmp;
  std::string path = tmp.path("w.ntf");
  GFILE* f = create_image(path, RQX_STD_NITF, 40, 3);
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> row(40);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 40; ++x) row[size_t(x)] = uint8_t(x + y);
    ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  }
  // The lengths can be final only once the handle is closed, so the file is looked at after this
  // call. A failure during the close shows in the status, which is checked next.
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  std::vector<unsigned char> bytes = read_file(path);
  EXPECT_EQ(text_at(bytes, 0, 9), "NITF02.00");
  // The number in the header must equal the real file size. The fields that follow it are the
  // header length (6 digits), the image count (3), the subheader length (6) and the image data
  // length (10).
  EXPECT_EQ(std::stoul(text_at(bytes, 342, 12)), bytes.size()) << "MessageLength";
  size_t header = std::stoul(text_at(bytes, 354, 6));
  EXPECT_EQ(text_at(bytes, 360, 3), "001");
  size_t sub = std::stoul(text_at(bytes, 363, 6));
  // 40 pixels by 3 rows at one byte each. Header, subheader and these 120 bytes must add up to the
  // whole file, with no gap between them.
  EXPECT_EQ(std::stoul(text_at(bytes, 369, 10)), 120u);
  EXPECT_EQ(header + sub + 120, bytes.size());
  // The image subheader begins right where the header ends, so the offsets below are counted from
  // it.
  size_t s = header;
  EXPECT_EQ(text_at(bytes, s, 2), "IM");
  // Rows stand before columns, 8 digits each: 3 rows, then 40 columns.
  EXPECT_EQ(text_at(bytes, s + 333, 16), "0000000300000040");
  // The sum of widths matches the fields in order, so a changed field shows which one moved. The
  // 24 characters end at offset 373, where the next check begins.
  EXPECT_EQ(text_at(bytes, s + 349, 3 + 8 + 8 + 2 + 1 + 1 + 1), "INTMONO    VIS     8 RN0");
  // Compression, band, sync, mode, one block of the image, 8 stored bits.
  EXPECT_EQ(text_at(bytes, s + 373, 2 + 1 + 13 + 2 + 16 + 2), "NC1        N   00S000100010040000308");
  EXPECT_EQ(bytes[header + sub + 40 + 5], 6) << "row 1, pixel 5";
}

TEST(NitfWrite, ExchangeRecordHandedBackIsWritten) {
  TempDir tmp;
  std::string path = tmp.path("x.ntf");
  GFILE* f = create_image(path, RQX_STD_NITF, 8, 2, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  external_nitf_struct* r = nullptr;
  // Works before any row is written: the module fills a record with its defaults, the test edits
  // it in place, and the same pointer is handed back.
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
  std::strcpy(r->MessageTitle, "A TITLE THAT IS WRITTEN");
  // The length is text of five digits and rules how much of the block is written. The array has 11
  // bytes because of the literal's terminator, which must not reach the file.
  std::strcpy(r->UserDefinedHeaderDataLength, "00010");
  unsigned char user[11] = "0123456789";
  r->UserDefinedHeaderData = user;
  // Nine comments fill the array. Each slot takes 80 characters and a terminator, hence the limit
  // of 81.
  std::strcpy(r->images[0].NumberOfImageComments, "9");
  for (int c = 0; c < 9; ++c) std::snprintf(r->images[0].ImageComments[c], 81, "COMMENT %d", c);
  // Handed in before the first row, while the header can still change the layout and the length of
  // what precedes the pixels.
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_NITF_HEADER, r), 0) << std::hex << last_status();
  // The record keeps the caller's block: what the module made for it is released all the
  // same, and the caller's is not.
  std::vector<unsigned char> row(8, 9);
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  std::vector<unsigned char> bytes = read_file(path);
  EXPECT_EQ(text_at(bytes, 39, 23), "A TITLE THAT IS WRITTEN");
  // The offset skips one image's 16 digits of lengths and five counts of 3 digits each, for the
  // segment kinds the file has none of. The length "00010" and the ten user bytes then stand side
  // by side.
  EXPECT_EQ(text_at(bytes, 363 + 16 + 15, 15), "000100123456789") << "exactly the 10 bytes";
  GFILE* back = rqx_open_r(path.c_str());
  ASSERT_NE(back, nullptr);
  external_nitf_struct* got = nullptr;
  ASSERT_EQ(rqx_get_hdr_data(back, RQX_HDR_NITF_HEADER, &got), 0);
  EXPECT_STREQ(got->images[0].NumberOfImageComments, "9");
  EXPECT_EQ(std::string(got->images[0].ImageComments[8]).substr(0, 9), "COMMENT 8");
  EXPECT_EQ(read_all(back, 8, 2, RQX_DT_BYTE), std::vector<uint32_t>(16, 9));
  rqx_close(back);
}

// A record filled by a program may break its own rules. The module must limit texts and counts to
// its arrays and must not trust a count whose table pointer is null.
TEST(NitfWrite, ExchangeRecordIsCopiedWithinItsBounds) {
  TempDir tmp;
  GFILE* f = create_image(tmp.path("b.ntf"), RQX_STD_NITF, 8, 1, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  external_nitf_struct* r = nullptr;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
  // A text filling its array without a terminator, and too many comments.
  std::memset(r->MessageTitle, 'T', sizeof r->MessageTitle);
  std::strcpy(r->images[0].NumberOfImageComments, "12");
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_NITF_HEADER, r), 0);
  external_nitf_struct* copy = nullptr;
  // Asking again shows what was kept: the title ends after 80 characters with a terminator, and 12
  // comments become 9, the number of slots.
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &copy), 0);
  EXPECT_EQ(std::strlen(copy->MessageTitle), 80u);
  EXPECT_STREQ(copy->images[0].NumberOfImageComments, "9");
  // A count without its table is refused, not followed.
  std::strcpy(copy->NumberOfSymbols, "005");
  // The new file has no symbols, so the table pointer is null while the count now says 5. The call
  // fails, and the handle can still be closed.
  EXPECT_EQ(rqx_set_hdr_data(f, RQX_HDR_NITF_HEADER, copy), 1);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  // Counts a program changes in a record handed out do not lead its release astray.
  std::strcpy(copy->NumberOfImages, "999");
  std::strcpy(copy->images[0].NumberOfBands, "9");
  // The close has to free by the module's own counts. Going by the edited texts would mean walking
  // 999 images and 9 bands in a record that holds one.
  rqx_close(f);
}

// A record handed back from a file of another size or blocking (a program copying the
// header texts of the image it read) names that layout: the image written is the
// handle's, so that rows and blocks are read only within the caller's buffers and the
// file says what it holds.
TEST(NitfWrite, HandedBackRecordKeepsTheHandlesLayout) {
  // The three cases cover rows with only a false size, rows with a record that claims blocks, and
  // blocks of one size with a record that names another.
  const struct {
    const char* label;
    int handle_block;  // 0: rows of an untiled handle
    const char* record_block;
  } cases[] = {{"rows, record of another size", 0, "0000"},
               {"rows, record in blocks", 0, "0064"},
               {"blocks of another size", 16, "0064"}};
  // Neither size is a multiple of 16, so blocks of 16 have a cut column and a cut row: 5 pixels
  // remain in each direction.
  const int width = 37, height = 21;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    std::string path = tmp.path("s.ntf");
    GFILE* f = create_image(path, RQX_STD_NITF, width, height, RQX_DT_BYTE);
    ASSERT_NE(f, nullptr);
    // Set before the record is fetched, so the handle's own blocking is in place when the edited
    // record comes back.
    if (c.handle_block) ASSERT_EQ(set_int(f, RQX_HDR_TILE_SIZE, c.handle_block), 0);
    external_nitf_struct* r = nullptr;
    ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
    external_nitf_image_struct* im = &r->images[0];
    // The record now claims 1000 by 500 pixels in 16 by 8 blocks, far more than the 37 by 21 the
    // buffers below are made for. If the module believed it, it would read past the end of each
    // row.
    std::strcpy(im->NumberOfSignCols, "00001000");
    std::strcpy(im->NumberOfSignRows, "00000500");
    std::strcpy(im->NumberOfPixelsPerBlocksHorizontal, c.record_block);
    std::strcpy(im->NumberOfPixelsPerBlocksVertical, c.record_block);
    std::strcpy(im->NumberOfBlocksPerRow, "0016");
    std::strcpy(im->NumberOfBlocksPerColumn, "0008");
    // A text that does not touch the layout. It must survive, which shows that the record is taken
    // over and not simply ignored.
    std::strcpy(im->ImageTitle, "CARRIED OVER");
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_NITF_HEADER, r), 0);
    std::vector<uint32_t> source(size_t(width) * height);
    // The remainder keeps each value within a byte, so nothing is lost when rows and blocks narrow
    // it.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(i * 7 % 251);
    if (c.handle_block) {
      // Rounds up so that cut blocks count: (37 + 15) / 16 is 3 across and (21 + 15) / 16 is 2
      // down, which makes 6 blocks.
      const int b = c.handle_block, across = (width + b - 1) / b, down = (height + b - 1) / b;
      for (int t = 0; t < across * down; ++t) {
        // Starts at zero, so the part of a cut block outside the image has a defined value.
        std::vector<unsigned char> block(size_t(b) * b);
        for (int y = 0; y < b; ++y)
          for (int x = 0; x < b; ++x) {
            // Block 4 is column 1 of block row 1, so its pixels begin at 16,16 of the image. The
            // test below it leaves out positions beyond the image, which have no source value.
            int sx = t % across * b + x, sy = t / across * b + y;
            if (sx < width && sy < height) block[size_t(y) * b + x] = uint8_t(source[size_t(sy) * width + sx]);
          }
        ASSERT_EQ(rqx_put_tile(f, block.data()), 0) << "block " << t << std::hex << " " << last_status();
      }
    } else {
      for (int y = 0; y < height; ++y) {
        std::vector<unsigned char> row(source.begin() + y * width, source.begin() + (y + 1) * width);
        ASSERT_EQ(rqx_put_line(f, row.data()), 0) << "row " << y << std::hex << " " << last_status();
      }
    }
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    GFILE* back = rqx_open_r(path.c_str());
    ASSERT_NE(back, nullptr) << std::hex << last_status();
    EXPECT_EQ(get_int(back, RQX_HDR_WIDTH), width);
    EXPECT_EQ(get_int(back, RQX_HDR_HEIGHT), height);
    EXPECT_EQ(get_int(back, RQX_HDR_TILE_SIZE), c.handle_block);
    // Read by rows for all three cases. For the blocked file this joins the blocks again and
    // leaves out their padding.
    EXPECT_EQ(read_all(back, width, height, RQX_DT_BYTE), source);
    external_nitf_struct* got = nullptr;
    ASSERT_EQ(rqx_get_hdr_data(back, RQX_HDR_NITF_HEADER, &got), 0);
    EXPECT_EQ(std::string(got->images[0].ImageTitle).substr(0, 12), "CARRIED OVER");
    rqx_close(back);
  }
}

// A colour table handed in with rqx_put_vlt is written as the band's look-up tables,
// whether or not ids 5 and 6 asked for them; an image given none has none.
TEST(NitfWrite, ColourTableHandedInIsWritten) {
  // There is no case with the ids and no table; the label names what the caller does before the
  // first row.
  const struct {
    const char* label;
    bool table, ids;
  } cases[] = {{"table alone", true, false}, {"table and ids 5, 6", true, true}, {"no table", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir tmp;
    std::string path = tmp.path("p.ntf");
    GFILE* f = create_image(path, RQX_STD_NITF, 6, 1, RQX_DT_BYTE);
    ASSERT_NE(f, nullptr);
    std::vector<GVLT> table(256);
    // The colour fields hold three different ramps in the high byte, so tables written in the
    // wrong order would show: entry 200 has 200, 55 and 100.
    for (int i = 0; i < 256; ++i)
      table[size_t(i)] = GVLT{uint16_t(i), uint16_t(i << 8), uint16_t((255 - i) << 8), uint16_t((i / 2) << 8)};
    if (c.ids) {
      ASSERT_EQ(set_int(f, RQX_HDR_VLT_TYPE, 2), 0);
      ASSERT_EQ(set_int(f, RQX_HDR_VLT_ENTRIES, 256), 0);
    }
    // The table goes in before the first row because the look-up tables are part of the subheader,
    // which stands in front of the pixels.
    if (c.table) ASSERT_EQ(rqx_put_vlt(f, table.data()), 0);
    unsigned char row[6] = {0, 1, 7, 100, 200, 255};
    ASSERT_EQ(rqx_put_line(f, row), 0);
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    GFILE* back = rqx_open_r(path.c_str());
    ASSERT_NE(back, nullptr);
    // Type 2 means a table is present. With none handed in it must be 0, so the module does not
    // make one up.
    EXPECT_EQ(get_int(back, RQX_HDR_VLT_TYPE), c.table ? 2 : 0);
    if (c.table) {
      std::vector<GVLT> got(256);
      ASSERT_EQ(rqx_get_vlt(back, got.data()), 0);
      for (int i : {0, 7, 200, 255}) {
        EXPECT_EQ(got[size_t(i)].red, table[size_t(i)].red) << i;
        EXPECT_EQ(got[size_t(i)].green, table[size_t(i)].green) << i;
        EXPECT_EQ(got[size_t(i)].blue, table[size_t(i)].blue) << i;
      }
    }
    // The pixels stay indices: a table changes how they are shown, not the stored values.
    EXPECT_EQ(read_all(back, 6, 1, RQX_DT_BYTE), (std::vector<uint32_t>{0, 1, 7, 100, 200, 255}));
    rqx_close(back);
  }
}

// Six bits at the left of a byte have to be moved up by 2 on the way out: 63 becomes 252. The
// shift must be made on the module's own copy, since the caller may go on using the row.
TEST(NitfWrite, LeftJustifiedRowsLeaveTheCallersRow) {
  TempDir tmp;
  std::string path = tmp.path("l.ntf");
  GFILE* f = create_image(path, RQX_STD_NITF, 4, 1, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  external_nitf_struct* r = nullptr;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
  std::strcpy(r->images[0].ActualBPP, "06");
  std::strcpy(r->images[0].PixelJustification, "L");
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_NITF_HEADER, r), 0);
  unsigned char row[4] = {63, 1, 2, 3};
  ASSERT_EQ(rqx_put_line(f, row), 0);
  EXPECT_EQ(row[0], 63);
  rqx_close(f);
  std::vector<unsigned char> bytes = read_file(path);
  // The file ends with the four bytes of pixels, so the fourth byte from the end is the first
  // pixel.
  EXPECT_EQ(bytes[bytes.size() - 4], 252);
  GFILE* back = rqx_open_r(path.c_str());
  ASSERT_NE(back, nullptr);
  // Without raw mode the samples come back where they are stored, so the values are four times
  // those written.
  EXPECT_EQ(read_all(back, 4, 1, RQX_DT_BYTE), (std::vector<uint32_t>{252, 4, 8, 12}));
  rqx_close(back);
}

// Covers widths that cannot be chosen through the data type at creation: the handle starts as
// bytes, and the edited record sets the stored and actual bits. Each width is written both in rows
// and in blocks of 16.
TEST(NitfWrite, OtherWidthsRoundTripThroughAHandedBackHeader) {
  struct Width {
    int stored, actual, type;
  };
  for (Width w : {Width{1, 1, RQX_DT_BILEVEL}, Width{12, 12, RQX_DT_SHORT}, Width{16, 12, RQX_DT_SHORT},
                  Width{3, 3, RQX_DT_BYTE}}) {
    for (int block : {0, 16}) {
      SCOPED_TRACE(std::to_string(w.stored) + " bits, blocks " + std::to_string(block));
      TempDir tmp;
      std::string path = tmp.path("o.ntf");
      // 37 is awkward on purpose for packed widths: 37 samples of 12 bits are 444 bits, which end
      // in the middle of a byte, and 37 bilevel pixels reach into a third word.
      const int width = 37, height = 21;
      GFILE* f = create_image(path, RQX_STD_NITF, width, height, RQX_DT_BYTE);
      ASSERT_NE(f, nullptr);
      // In raw mode the rows hold plain right-justified values, so the source goes in without
      // being scaled first. The handle that reads the file back needs the same setting.
      set_int(f, RQX_HDR_RAW_VALUES, 1);
      if (block) {
        ASSERT_EQ(set_int(f, RQX_HDR_TILE_SIZE, block), 0);
      }
      external_nitf_struct* r = nullptr;
      ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
      // Two digits and a terminator: 3 bits are written as "03".
      std::snprintf(r->images[0].NumberOfBitsPerPixelPerBand, 3, "%02d", w.stored);
      std::snprintf(r->images[0].ActualBPP, 3, "%02d", w.actual);
      ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_NITF_HEADER, r), 0);
      std::vector<uint16_t> source = nitf_fixture::pattern_pixels(width, height, w.actual);
      std::vector<uint16_t> line(64);
      for (int y = 0; y < height; ++y) {
        // Cleared for each row because bilevel pixels are OR-ed into the words; bits of the
        // previous row would otherwise stay set.
        std::fill(line.begin(), line.end(), 0);
        unsigned char* bytes = reinterpret_cast<unsigned char*>(line.data());
        for (int x = 0; x < width; ++x) {
          uint16_t v = source[size_t(y) * width + x];
          // Builds the row the way read_all takes it apart. Pixel 36 goes to word 2, shifted up by
          // 11.
          if (w.type == RQX_DT_BILEVEL) line[size_t(x) / 16] |= uint16_t(v << (15 - x % 16));
          else if (w.type == RQX_DT_SHORT) line[size_t(x)] = v;
          else bytes[x] = uint8_t(v);
        }
        ASSERT_EQ(rqx_put_line(f, line.data()), 0) << "row " << y << std::hex << " " << last_status();
      }
      rqx_close(f);
      ASSERT_EQ(last_status(), 0);
      // The same samples as the file layout gives them.
      NitfImage expected = pattern_image(width, height, w.stored, w.actual, block);
      std::string data = nitf_fixture::image_data(expected);
      std::vector<unsigned char> bytes = read_file(path);
      // The image data is the last thing in the file, so its tail is compared with the fixture's
      // own packing. Without this check a short file would put the start of the range before the
      // buffer.
      ASSERT_GE(bytes.size(), data.size());
      EXPECT_EQ(std::string(bytes.end() - long(data.size()), bytes.end()), data);
      GFILE* back = rqx_open_r(path.c_str());
      ASSERT_NE(back, nullptr);
      set_int(back, RQX_HDR_RAW_VALUES, 1);
      EXPECT_EQ(read_all(back, width, height, w.type), std::vector<uint32_t>(source.begin(), source.end()));
      rqx_close(back);
    }
  }
}

// The standard and the number of images are set first. Each image is then selected, described and
// written in full before the next, and the rows hold 1 or 2 to show which image they came from.
TEST(NitfWrite, SeveralImages) {
  TempDir tmp;
  std::string path = tmp.path("m.ntf");
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_NITF), 0);
  ASSERT_EQ(set_int(f, RQX_HDR_IMAGES, 2), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(rqx_set_active_image(f, i), 0);
    // The images differ in width, 10 and 11, so a size kept from the wrong image would spoil the
    // rows read back.
    ASSERT_EQ(set_int(f, RQX_HDR_WIDTH, 10 + i), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_HEIGHT, 2), 0);
    ASSERT_EQ(set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE), 0);
    std::vector<unsigned char> row(size_t(10 + i), uint8_t(i + 1));
    ASSERT_EQ(rqx_put_line(f, row.data()), 0);
    ASSERT_EQ(rqx_put_line(f, row.data()), 0);
  }
  // Selecting stays limited to the count set above, in writing as in reading.
  EXPECT_EQ(rqx_set_active_image(f, 2), 1);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);
  GFILE* back = rqx_open_r(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(get_int(back, RQX_HDR_IMAGES), 2);
  EXPECT_EQ(read_all(back, 10, 2, RQX_DT_BYTE), std::vector<uint32_t>(20, 1));
  // Rows of the second image are read only after it is selected and the position is put back to
  // its start.
  ASSERT_EQ(rqx_set_active_image(back, 1), 0);
  ASSERT_EQ(rqx_seek(back, 0), 0);
  EXPECT_EQ(get_int(back, RQX_HDR_WIDTH), 11);
  EXPECT_EQ(read_all(back, 11, 2, RQX_DT_BYTE), std::vector<uint32_t>(22, 2));
  rqx_close(back);
}

// ---- Refusals ---------------------------------------------------------------------------------

TEST(NitfStatus, SetIdsAndFormats) {
  TempDir tmp;
  GFILE* f = create_image(tmp.path("s.ntf"), RQX_STD_NITF, 1000, 600);
  ASSERT_NE(f, nullptr);
  struct Set {
    int id, value, result;
    int32_t status;
  };
  for (Set s : {Set{RQX_HDR_DATA_TYPE, RQX_DT_BILEVEL, 1, 0x0C2A8156},
                Set{RQX_HDR_DATA_TYPE, RQX_DT_BILEVEL_RLE, 1, 0x0C2A8156},
                Set{RQX_HDR_DATA_TYPE, RQX_DT_BYTERUNS, 1, 0x0C2A8156}, Set{RQX_HDR_DATA_TYPE, 4, 1, RQX_NOT_STANDARD},
                Set{RQX_HDR_DATA_TYPE, RQX_DT_BYTE, 0, 0}, Set{RQX_HDR_WIDTH, 100000000, 1, RQX_BAD_VALUE},
                Set{RQX_HDR_TILE_SIZE, 10000, 1, RQX_BAD_VALUE}, Set{RQX_HDR_TILES_ACROSS, 3, 0, 0},
                Set{RQX_HDR_TILE_SIZE, 256, 0, 0}}) {
    EXPECT_EQ(set_int(f, s.id, s.value), s.result) << "id " << s.id << " = " << s.value;
    // Accepted calls must leave a status of 0, even right after a refused one, so an old failure
    // is not carried along.
    EXPECT_EQ(last_status(), s.status) << "id " << s.id << " = " << s.value;
  }
  external_nitf_struct* r = nullptr;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
  // The block size appears in the record at once, but the block counts do not: the 3 given for
  // tiles across was accepted and has no effect here.
  EXPECT_STREQ(r->images[0].NumberOfPixelsPerBlocksHorizontal, "0256");
  EXPECT_STREQ(r->images[0].NumberOfBlocksPerRow, "0001");
  // Writing the header settles the counts from the image size: 1000 pixels need 4 blocks of 256
  // and 600 rows need 3.
  ASSERT_EQ(rqx_write_header(f), 0);
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &r), 0);
  EXPECT_STREQ(r->images[0].NumberOfBlocksPerRow, "0004");
  EXPECT_STREQ(r->images[0].NumberOfBlocksPerColumn, "0003");
  rqx_close(f);

  // An unblocked image the four-digit block fields cannot describe.
  f = create_image(tmp.path("wide.ntf"), RQX_STD_NITF, 10000, 2, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  // An unblocked image is described as a single block, and 10000 does not fit in four digits. The
  // size is accepted when the image is set up, so the failure comes only here.
  EXPECT_EQ(rqx_write_header(f), 1);
  EXPECT_EQ(last_status(), RQX_BAD_VALUE);
  rqx_close(f);
}

// A null row pointer has to be refused with its own status in both directions, not followed.
TEST(NitfStatus, MissingRowBuffer) {
  TempDir tmp;
  std::string path = save_image(tmp, pattern_image(16, 4, 8, 8));
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(rqx_get_line(f, nullptr), 1);
  EXPECT_EQ(last_status(), RQX_NO_BUFFER);
  rqx_close(f);

  f = create_image(tmp.path("w.ntf"), RQX_STD_NITF, 16, 4, RQX_DT_BYTE);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_put_line(f, nullptr), 1);
  EXPECT_EQ(last_status(), RQX_NO_BUFFER);
  rqx_close(f);
}

// One way to spoil a good image. The change is a plain function pointer, so the lambdas in the
// table cannot capture anything. The status belongs to the open or to the first read, depending on
// the flag before it.
struct Refusal {
  const char* name;
  void (*change)(NitfImage*);
  bool opens;
  int32_t status;               // of the open, or of the first row
};

class NitfRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(NitfRefused, WithItsStatus) {
  const Refusal& c = GetParam();
  TempDir tmp;
  NitfImage im = pattern_image(64, 64, 8, 8);
  c.change(&im);
  std::string path = save_image(tmp, im);
  GFILE* f = rqx_open_r(path.c_str());
  // Leaves room for cases refused at the open. Otherwise the header can still be read and the
  // refusal waits for the first pixels.
  if (!c.opens) {
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(last_status(), c.status);
    if (f) rqx_close(f);
    return;
  }
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  // Large enough for three bands of 64 pixels at two bytes each, so even a module that wrongly
  // delivered such a row would stay within the buffer.
  std::vector<uint16_t> line(64 * 3);
  std::vector<unsigned char> block(size_t(im.block ? im.block : 1) * (im.block ? im.block : 1) * 2);
  // Blocked images are tried by block and others by row, the natural first read of each.
  int rc = im.block ? rqx_get_tile(f, block.data(), nullptr) : rqx_get_line(f, line.data());
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(last_status(), c.status);
  rqx_close(f);
}

// The cases change only compression, sync code, bands, mode and stored width. The sync code is the
// one that ends in RQX_READ_FAILED; the rest share one status.
INSTANTIATE_TEST_SUITE_P(
    Cases, NitfRefused,
    ::testing::Values(
        Refusal{"CompressedC4", [](NitfImage* i) { i->compression = "C4"; }, true, 0x0C2A8156},
        Refusal{"CompressedC3", [](NitfImage* i) { i->compression = "C3"; }, true, 0x0C2A8156},
        Refusal{"Compressed12", [](NitfImage* i) { i->compression = "C3"; i->stored_bits = 12; i->actual_bits = 12; }, true,
                0x0C2A8156},
        Refusal{"SyncCode", [](NitfImage* i) { i->sync = 1; }, true, RQX_READ_FAILED},
        Refusal{"ThreeBandsInterleavedByBlock", [](NitfImage* i) { i->bands = 3; i->block = 32; }, true, 0x0C2A8156},
        Refusal{"ThreeBandsByPixel", [](NitfImage* i) { i->bands = 3; i->mode = 'P'; i->block = 32; }, true, 0x0C2A8156},
        Refusal{"UnknownMode", [](NitfImage* i) { i->mode = 'X'; i->block = 32; }, true, 0x0C2A8156},
        Refusal{"StoredBits20", [](NitfImage* i) { i->stored_bits = 20; i->actual_bits = 12; }, true, 0x0C2A8156}),
    [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

TEST(NitfRefusedFile, OpenStatuses) {
  TempDir tmp;
  File file;
  file.images.push_back(pattern_image(64, 64, 8, 8));
  file.version = "NITF02.10";
  EXPECT_EQ(rqx_open_r(save(tmp, file, "v21.ntf").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_NOT_STANDARD2);

  file.version = "NITF02.00";
  std::string good = save(tmp, file, "good.ntf");
  // The file is sound and the version accepted, so the refusal is due to the modify mode alone.
  EXPECT_EQ(rqx_open_m(good.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_COMP_MODIFIED);

  // An unknown compression opens (its header can be read) and says so through id 501.
  file.images[0].compression = "C4";
  GFILE* coded = rqx_open_r(save(tmp, file, "c4.ntf").c_str());
  ASSERT_NE(coded, nullptr);
  // Asking for the compression of such a file is no error: it gives -1 and the status stays 0.
  EXPECT_EQ(get_int(coded, RQX_HDR_COMPRESSION), -1);
  EXPECT_EQ(last_status(), 0);
  rqx_close(coded);
  // Put back because the same file description is used again for the oversized image below.
  file.images[0].compression = "NC";

  // A header with no images is refused at the open, so a handle always has an active image to
  // describe.
  File none;
  EXPECT_EQ(rqx_open_r(save(tmp, none, "none.ntf").c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);

  // Blocks that are not square.
  File blocked;
  blocked.images.push_back(pattern_image(64, 64, 8, 8, 32));
  std::string b = nitf_fixture::bytes(blocked);
  // The digits are 2 blocks across, 2 down, 32 pixels across, 32 down, and 08 stored bits.
  // Position 12 is therefore the block height, and the patch makes blocks of 32 by 16.
  size_t at = b.find("00020002003200320800");
  // Stops here if the fixture's layout changes; a replace at a position not found would throw.
  ASSERT_NE(at, std::string::npos);
  b.replace(at + 12, 4, "0016");
  ASSERT_TRUE(nitf_fixture::save(tmp.path("rect.ntf"), b));
  EXPECT_EQ(rqx_open_r(tmp.path("rect.ntf").c_str()), nullptr);
  EXPECT_EQ(last_status(), 0x0C2A8156);

  // An image larger than the data the file holds.
  std::string big = nitf_fixture::bytes(file);
  // Finds the rows and columns, 64 each, by the INT that follows them. The new digits take the
  // same 16 places, so nothing behind them moves and only the size is false.
  at = big.find("0000006400000064INT");
  ASSERT_NE(at, std::string::npos);
  big.replace(at, 16, "9999999999999999");
  ASSERT_TRUE(nitf_fixture::save(tmp.path("big.ntf"), big));
  EXPECT_EQ(rqx_open_r(tmp.path("big.ntf").c_str()), nullptr);
  // The claimed size is about 10 to the 16th pixels. It must be held against the real file length
  // at the open, before anything is sized from it.
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
}

// Cuts a small file at one length after another. The file has a comment, a look-up table, user
// data and a second image of packed 12-bit samples in blocks, so the cuts fall inside many kinds
// of fields.
TEST(NitfRefusedFile, EveryTruncationFailsCleanly) {
  TempDir tmp;
  File file;
  NitfImage im = pattern_image(9, 7, 1, 1);
  im.comments = {"C"};
  im.lut_tables = 1;
  im.lut_entries = 2;
  im.lut = {0, 255};
  file.images = {im, pattern_image(5, 3, 12, 12, 4)};
  file.user_data = "UD";
  std::string bytes = nitf_fixture::bytes(file);
  std::string path = tmp.path("t.ntf");
  // Begins at 9, the length of "NITF02.00", so that the file is still recognised by its version at
  // each cut. The full length is left out.
  for (size_t n = 9; n < bytes.size(); ++n) {
    ASSERT_TRUE(nitf_fixture::save(path, bytes.substr(0, n)));
    GFILE* f = rqx_open_r(path.c_str());
    if (!f) {
      // A refused open must always say why: a null handle with status 0 would leave the caller
      // without a reason.
      EXPECT_NE(last_status(), 0) << n;
      continue;
    }
    std::vector<uint16_t> line(32);
    // A cut late in the file may still open. One row more than the image's 7 is asked for, and the
    // results are ignored: rows may fail, but reading and closing must not crash.
    for (int y = 0; y < 8; ++y) rqx_get_line(f, line.data());
    rqx_close(f);
  }
}

}  // namespace
