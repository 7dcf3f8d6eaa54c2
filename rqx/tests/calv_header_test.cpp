// Header of the maker's format: fields, colour tables and packets that survive a write
// and a read, the header check, the header sizes the layout fixes, modification in place,
// files whose counts and offsets do not fit, and files cut inside their header or with a
// width their data cannot describe.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;
using rqxtest::read_file;
using rqxtest::write_file;

using rqxtest::get_int;
using rqxtest::set_int;

// The handle comes back open for writing with the size and data type set and no line written yet,
// so a test can still add tables, packets or a tile size. The caller closes it. The null check is
// an EXPECT because ASSERT cannot be used in a function that returns a value.
GFILE* new_image(const std::string& path, int type, int width, int height) {
  GFILE* f = rqx_open_w(path.c_str());
  EXPECT_NE(f, nullptr);
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  set_int(f, RQX_HDR_DATA_TYPE, type);
  return f;
}

// Line y is filled with the byte y + 1, so the first pixel after the header is 1 and the second
// line holds 2s. Several tests find the start of the pixel data by that 1. A failed ASSERT leaves
// only this helper; the calling test goes on.
void put_grey_lines(GFILE* f, int width, int height) {
  std::vector<unsigned char> line(size_t(width), 0);
  for (int y = 0; y < height; ++y) {
    std::memset(line.data(), y + 1, line.size());
    ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  }
}

TEST(CalvHeader, FieldsSurviveWriteAndRead) {
  TempDir dir;
  std::string path = dir.path("fields.calv");
  GFILE* f = new_image(path, 2, 4, 2);
  double matrix[16];
  // Each value is a multiple of 0.25 and so exact in binary, for example 5 * 1.5 - 3.25 = 4.25.
  // That is why the read side may compare with EXPECT_EQ instead of a tolerance.
  for (int i = 0; i < 16; ++i) matrix[i] = i * 1.5 - 3.25;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_MATRIX, matrix), 0);
  set_int(f, RQX_HDR_DEVICE_RESOLUTION, 300);
  char title[80] = "Courtyard, north view";
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_TITLE, title), 0);
  char note[66] = "second pass";
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_TEXT2, note), 0);
  double aspect = 1.25;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect), 0);
  double reals[3] = {0.5, -2.0, 1e6};
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_REALS2, reals), 0);
  set_int(f, RQX_HDR_APP_VALUE2, 77);  // application type 9 fields
  char long_text[200] = "kept for the application";
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_APP_TEXT, long_text), 0);
  set_int(f, RQX_HDR_EXTRA_WORD, -5);
  put_grey_lines(f, 4, 2);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  double m[16];
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_MATRIX, m), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], matrix[i]) << i;
  EXPECT_EQ(get_int(f, RQX_HDR_DEVICE_RESOLUTION), 300);
  // Neither the orientation nor the application type is set above: 4 and 9 are what the library
  // fills in for a new file.
  EXPECT_EQ(get_int(f, RQX_HDR_ORIENTATION), 4);
  EXPECT_EQ(get_int(f, RQX_HDR_APP_TYPE), 9);
  EXPECT_EQ(get_int(f, RQX_HDR_APP_VALUE2), 77);
  EXPECT_EQ(get_int(f, RQX_HDR_EXTRA_WORD), -5);
  // The count is in 16-bit words and leaves out the first two: (510 + 2) * 2 = 1024 bytes, two
  // blocks of 512.
  EXPECT_EQ(get_int(f, RQX_HDR_WORDS_TO_FOLLOW), 510);
  // One byte longer than the longest text, so the last byte stays zero. The buffer is used again
  // for each text: after the 21 characters of the title, the 11 of the note compare equal only if
  // the read also ends or pads the shorter string.
  char text[201] = {};
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_TITLE, text), 0);
  EXPECT_STREQ(text, title);
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_TEXT2, text), 0);
  EXPECT_STREQ(text, note);
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_APP_TEXT, text), 0);
  EXPECT_STREQ(text, long_text);
  double got = 0, got3[3] = {};
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &got), 0);
  EXPECT_EQ(got, 1.25);
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_REALS2, got3), 0);
  EXPECT_EQ(got3[0], 0.5);
  EXPECT_EQ(got3[2], 1e6);
  // The stat structure must give the same values as the single-field calls, among them the
  // resolution and the pixel aspect.
  GSTAT st{};
  ASSERT_EQ(rqx_get_stat(f, &st), 0);
  EXPECT_EQ(st.hdr8, 300);
  EXPECT_EQ(st.matrix[5], matrix[5]);
  EXPECT_EQ(st.hdr26, 1.25);
  rqx_close(f);
}

TEST(CalvHeader, RealsOfOldApplicationTypesAreStoredInVaxForm) {
  TempDir dir;
  std::string path = dir.path("vax.calv");
  GFILE* f = new_image(path, 2, 1, 1);
  // The type is set before the real, because it decides the form in which the reals are stored.
  set_int(f, RQX_HDR_APP_TYPE, 2);
  double v = 0.1;
  ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_REAL1, &v), 0);
  put_grey_lines(f, 1, 1);
  rqx_close(f);
  auto bytes = read_file(path);
  EXPECT_EQ(bytes[511], 2);
  // 0.1 is 0.8 * 2^-3. The VAX exponent is 128 - 3 = 125 and the top seven fraction bits are 76
  // (0.6 * 128, cut), so the word is 125 << 7 | 76 = 0x3ECC. An IEEE double would have 0x3FB9 as
  // its top word.
  EXPECT_EQ(plat_get_le16(bytes.data() + 196), 0x3ECC);  // VAX 0.1, most significant word first
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  double got = 0;
  ASSERT_EQ(rqx_get_hdr_data(f, RQX_HDR_REAL1, &got), 0);
  EXPECT_NEAR(got, 0.1, 1e-15);
  // This field belongs to another application type than 2, so the read must fail; v is only
  // somewhere for a result to go.
  EXPECT_NE(rqx_get_hdr_data(f, RQX_HDR_APP_VALUE1, &v), 0);
  EXPECT_EQ(last_status(), RQX_OTHER_APPTYPE);
  rqx_close(f);
}

TEST(CalvHeader, CountedColourTableGrowsTheHeaderAndReadsBack) {
  TempDir dir;
  // The two counts sit on either side of a block limit. An entry is four 16-bit values, so 64
  // entries take 512 bytes and fill one block exactly, while 65 take 520 and need a second.
  for (int entries : {64, 65}) {
    std::string path = dir.path("vlt.calv");
    GFILE* f = new_image(path, 2, 2, 1);
    set_int(f, RQX_HDR_VLT_TYPE, 2);
    set_int(f, RQX_HDR_VLT_ENTRIES, entries);
    std::vector<GVLT> vlt;
    for (int i = 0; i < entries; ++i)
      vlt.push_back(GVLT{uint16_t(i), uint16_t(i << 8), uint16_t((255 - i) << 8), uint16_t(7 << 8)});
    rqx_put_vlt(f, vlt.data());
    put_grey_lines(f, 2, 1);
    rqx_close(f);
    auto bytes = read_file(path);
    // 1024 bytes of header plus one table block is 1536, or 766 words to follow; with two table
    // blocks it is 2048, or 1022. The file then ends with the two pixels of its single line.
    int32_t wtf = entries == 64 ? 766 : 1022;
    EXPECT_EQ(plat_get_le16(bytes.data() + 2), wtf);
    EXPECT_EQ(bytes.size(), size_t(wtf + 2) * 2 + 2);
    EXPECT_EQ(bytes[size_t(wtf + 2) * 2], 1);
    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(get_int(f, RQX_HDR_VLT_ENTRIES), entries);
    std::vector<GVLT> got(static_cast<size_t>(entries), GVLT{});
    ASSERT_EQ(rqx_get_vlt(f, got.data()), 0);
    // The last entry is the telling one: with 65 entries it lies alone in the second table block.
    EXPECT_EQ(got[size_t(entries - 1)].green, vlt[size_t(entries - 1)].green);
    rqx_close(f);
  }
}

TEST(CalvHeader, FixedColourTableHoldsOnlyTheGivenSlots) {
  TempDir dir;
  std::string path = dir.path("fixed.calv");
  GFILE* f = new_image(path, 2, 2, 1);
  set_int(f, RQX_HDR_VLT_TYPE, 1);
  set_int(f, RQX_HDR_VLT_ENTRIES, 3);
  GVLT vlt[3] = {{0, 1 << 8, 2 << 8, 3 << 8}, {7, 4 << 8, 5 << 8, 6 << 8}, {255, 7 << 8, 8 << 8, 9 << 8}};
  rqx_put_vlt(f, vlt);
  put_grey_lines(f, 2, 1);
  rqx_close(f);
  auto bytes = read_file(path);
  // The fixed table has 256 slots of three bytes, 768 in all, and runs from byte 768 to 1536. The
  // header is therefore three blocks however few slots are given.
  EXPECT_EQ(plat_get_le16(bytes.data() + 2), 766);
  ASSERT_EQ(bytes.size(), 1538u);
  std::vector<unsigned char> table(bytes.begin() + 768, bytes.begin() + 1536), want(768, 0);
  // The expected table is built by slot number, not by order of entry: the entry with index 7 puts
  // 4, 5, 6 in bytes 21 to 23. Only the high byte of each 16-bit colour is stored, and slots not
  // given stay zero.
  for (const GVLT& e : vlt)
    for (int c = 0; c < 3; ++c) want[3 * e.index + size_t(c)] = uint8_t((&e.red)[c] >> 8);
  EXPECT_EQ(table, want);
  EXPECT_EQ(bytes[1536], 1);
}

TEST(CalvHeader, ApplicationPacketsRoundTrip) {
  TempDir dir;
  std::string path = dir.path("packets.calv");
  GFILE* f = new_image(path, 2, 2, 1);
  // One packet of kind 7, code 3 with a 3-word body.
  std::vector<unsigned char> packet = {7, 0, 3, 0, 3, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
  // Setting this field adds to the total instead of replacing it, so a caller can announce packets
  // piece by piece. Here 4 words of packet header and 3 of body make 7, the 14 bytes of the
  // packet.
  set_int(f, RQX_HDR_PACKET_WORDS, 4);
  set_int(f, RQX_HDR_PACKET_WORDS, 3);
  EXPECT_EQ(get_int(f, RQX_HDR_PACKET_WORDS), 7);
  ASSERT_EQ(rqx_put_packet_data(f, packet.data()), 0);
  put_grey_lines(f, 2, 1);
  rqx_close(f);
  auto bytes = read_file(path);
  // The packets start at byte 1024 and end at 1038, which is rounded up to the next block: 1536
  // bytes, or 766 words to follow.
  EXPECT_EQ(plat_get_le16(bytes.data() + 2), 766);
  EXPECT_EQ(plat_get_le32(bytes.data() + 540), 1024u);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_PACKET_WORDS), 7);
  std::vector<unsigned char> got(14, 0);
  ASSERT_EQ(rqx_get_packet_data(f, got.data()), 0);
  EXPECT_EQ(got, packet);
  // Reading the packets must not disturb the place of the lines: the first line still starts with
  // the 1 written by put_grey_lines.
  std::vector<unsigned char> line(2);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line[0], 1);
  rqx_close(f);
}

TEST(CalvHeader, TileSizes) {
  TempDir dir;
  GFILE* f = new_image(dir.path("t.calv"), 2, 64, 64);
  // A refused size must leave the file usable, as the next call shows by setting 64. One tile then
  // spans the 64 pixels, and size 0 goes back to lines, with no tiles across.
  EXPECT_NE(set_int(f, RQX_HDR_TILE_SIZE, 48), 0);
  EXPECT_EQ(last_status(), RQX_TILE_SIZE);
  EXPECT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 64), 0);
  int32_t across = 0;
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILES_ACROSS, &across), 0);
  EXPECT_EQ(across, 1);
  EXPECT_EQ(set_int(f, RQX_HDR_TILE_SIZE, 0), 0);
  EXPECT_EQ(rqx_get_hdr_data(f, RQX_HDR_TILES_ACROSS, &across), 0);
  EXPECT_EQ(across, 0);
  rqx_close(f);
}

// ---- Modification in place ------------------------------------------------------------------

TEST(CalvModify, HeaderThatWouldGrowIsRefusedAndTheFileStays) {
  TempDir dir;
  std::string path = dir.path("m.calv");
  GFILE* f = new_image(path, 2, 3, 2);
  put_grey_lines(f, 3, 2);
  rqx_close(f);
  auto before = read_file(path);
  f = rqx_open_m(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_NE(set_int(f, RQX_HDR_LINE_RECORDS, 1), 0);
  EXPECT_EQ(last_status(), RQX_BAD_FIELD);
  // 300 words are 600 bytes, more than the header can take without moving the pixels that start at
  // byte 1024. Setting the count only announces the packets; the refusal comes when the header is
  // written.
  set_int(f, RQX_HDR_PACKET_WORDS, 300);
  EXPECT_NE(rqx_write_header(f), 0);
  EXPECT_EQ(last_status(), RQX_HEADER_FULL);
  rqx_close(f);
  // Compared after the close, so this also shows that closing does not write the pending header.
  EXPECT_EQ(read_file(path), before);
}

TEST(CalvModify, CompressedLinesOnlyAtTheEnd) {
  TempDir dir;
  std::string path = dir.path("c.calv");
  GFILE* f = new_image(path, 9, 5, 2);
  // Five bilevel pixels fit in one 16-bit word.
  std::vector<uint16_t> line(1, 0);
  ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  rqx_close(f);
  auto before = read_file(path);
  f = rqx_open_m(path.c_str());
  ASSERT_NE(f, nullptr);
  // A file opened for modification starts at its first line. A newly encoded line may differ in
  // length from the old one and would run into the line behind it, so the write is refused while
  // lines follow.
  EXPECT_NE(rqx_put_line(f, line.data()), 0);
  EXPECT_EQ(last_status(), RQX_COMP_MODIFIED);
  rqx_close(f);
  EXPECT_EQ(read_file(path), before);
}

TEST(CalvModify, UncompressedLinesAreRewrittenInPlace) {
  TempDir dir;
  std::string path = dir.path("u.calv");
  GFILE* f = new_image(path, 2, 3, 2);
  put_grey_lines(f, 3, 2);
  rqx_close(f);
  f = rqx_open_m(path.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> line = {9, 9, 9};
  // Only the first line is written. The second must keep its 2s and the size must stay 1024 + 2 *
  // 3 = 1030 bytes.
  ASSERT_EQ(rqx_put_line(f, line.data()), 0);
  rqx_close(f);
  auto bytes = read_file(path);
  ASSERT_EQ(bytes.size(), 1030u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 1024, bytes.end()),
            (std::vector<unsigned char>{9, 9, 9, 2, 2, 2}));
}

// ---- The header check and damaged files ------------------------------------------------------

std::vector<unsigned char> header(int type, int data_type, int app, int wtf, int width, int height) {
  // Builds a bare two-block header, little-endian, with no pixels behind it. Fields not passed in
  // stay zero, and a wtf of 254 announces one block though 1024 bytes are returned.
  std::vector<unsigned char> h(1024, 0);
  plat_put_le16(h.data(), uint16_t(type));
  plat_put_le16(h.data() + 2, uint16_t(wtf));
  plat_put_le16(h.data() + 4, uint16_t(data_type));
  plat_put_le16(h.data() + 6, uint16_t(app));
  plat_put_le32(h.data() + 184, uint32_t(width));
  plat_put_le32(h.data() + 188, uint32_t(height));
  return h;
}

// Each call overwrites the same file in the directory, so a handle from an earlier call should be
// closed first. Returns null when the open is refused; otherwise the caller closes the handle.
GFILE* open_bytes(TempDir& dir, const std::vector<unsigned char>& bytes) {
  std::string path = dir.path("in.calv");
  write_file(path, bytes);
  return rqx_open_r(path.c_str());
}

TEST(CalvHeaderCheck, OldAndOneBlockHeaders) {
  TempDir dir;
  // A one-block header: the second block is ignored, the real at 520 reads 1.0.
  auto one = header(0x0908, 2, 0, 254, 4, 1);
  // With 0x55 in the second block, a colour table type read from there would not be 0.
  std::memset(one.data() + 512, 0x55, 512);
  one.resize(600);
  GFILE* f = open_bytes(dir, one);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 0);
  double real = 0;
  rqx_get_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &real);
  EXPECT_EQ(real, 1.0);
  rqx_close(f);
  // Type word 0 is accepted with application type 2; the first refused header below differs from
  // it only in having application type 0. The second has a current type word but data type 11.
  f = open_bytes(dir, header(0x0000, 3, 2, 0x01FE, 1, 1));
  EXPECT_NE(f, nullptr);
  rqx_close(f);
  for (auto refused : {header(0x0000, 3, 0, 0x01FE, 1, 1), header(0x0908, 11, 0, 510, 1, 1)}) {
    EXPECT_EQ(open_bytes(dir, refused), nullptr);
    EXPECT_EQ(last_status(), RQX_READ_FAILED);
  }
}

// One damage to a good file. With bytes above 0, that many bytes of value are written at offset,
// low byte first. With bytes 0 the file is cut instead: offset is the new length, or 0 for half
// the file.
struct CalvHeaderDamage {
  const char* name;
  size_t offset;
  int bytes;
  uint32_t value;
};

class CalvDamaged : public ::testing::TestWithParam<CalvHeaderDamage> {};

// A good file with one field changed: the open refuses it or its lines fail with a status,
// and nothing reads or allocates past what the file holds.
TEST_P(CalvDamaged, FailsWithAStatusOrReadsWithinTheFile) {
  TempDir dir;
  std::string path = dir.path("good.calv");
  GFILE* f = new_image(path, 27, 40, 6);
  set_int(f, RQX_HDR_VLT_TYPE, 2);
  set_int(f, RQX_HDR_VLT_ENTRIES, 2);
  GVLT vlt[2] = {{0, 0, 0, 0}, {1, 1 << 8, 1 << 8, 1 << 8}};
  rqx_put_vlt(f, vlt);
  std::vector<unsigned char> packet = {7, 0, 3, 0, 1, 0, 0, 0, 'a', 'b'};
  set_int(f, RQX_HDR_PACKET_WORDS, 5);
  rqx_put_packet_data(f, packet.data());
  std::vector<unsigned char> r(40), g(40), b(40);
  for (int y = 0; y < 6; ++y) {
    // The three bands give the run coder different work: red has no runs after the first line,
    // green has runs of three, and blue is a single run of 40.
    for (int x = 0; x < 40; ++x) r[size_t(x)] = uint8_t(x * y), g[size_t(x)] = uint8_t(x / 3), b[size_t(x)] = 9;
    ASSERT_EQ(rqx_put_rgb_line(f, r.data(), g.data(), b.data()), 0);
  }
  rqx_close(f);
  auto bytes = read_file(path);
  const CalvHeaderDamage& d = GetParam();
  if (d.bytes == 0) {
    bytes.resize(d.offset ? d.offset : bytes.size() / 2);
  } else {
    for (int i = 0; i < d.bytes; ++i) bytes[d.offset + size_t(i)] = uint8_t(d.value >> (8 * i));
  }
  f = open_bytes(dir, bytes);
  // A refusal is a pass, provided it leaves a status.
  if (!f) {
    EXPECT_NE(last_status(), 0);
    return;
  }
  // Callers size their lines by the width the file gives; a width no caller could hold
  // a line of is only opened, not read.
  int32_t width = get_int(f, RQX_HDR_WIDTH);
  int failures = 0;
  if (width <= (1 << 20)) {
    r.resize(size_t(width > 0 ? width : 1)), g.resize(r.size()), b.resize(r.size());
    for (int y = 0; y < 6; ++y) failures += rqx_get_rgb_line(f, r.data(), g.data(), b.data()) != 0;
  }
  // The call is given no buffer size, so the length it copies has to be held to what the file
  // contains, whatever the damaged header claims.
  std::vector<unsigned char> packets(64 * 1024);
  rqx_get_packet_data(f, packets.data());
  // Only a cut file must lose lines. A changed field may leave every line readable, so for those
  // cases the count is not tested.
  if (d.bytes == 0) {
    EXPECT_GT(failures, 0);
  }
  rqx_close(f);
}

// The offsets are those of the little-endian header fields. 0x80FE is negative because the count
// is a signed 16-bit value: -32514.
INSTANTIATE_TEST_SUITE_P(
    Fields, CalvDamaged,
    ::testing::Values(CalvHeaderDamage{"TruncatedAtHalf", 0, 0, 0}, CalvHeaderDamage{"TruncatedInHeader", 700, 0, 0},
                      CalvHeaderDamage{"WordsToFollowHuge", 2, 2, 0x7FFE}, CalvHeaderDamage{"WordsToFollowNegative", 2, 2, 0x80FE},
                      CalvHeaderDamage{"PacketOffsetHuge", 540, 4, 0x7FFFFFF0}, CalvHeaderDamage{"PacketLengthHuge", 544, 4, 0x7FFFFFF0},
                      CalvHeaderDamage{"PacketLengthNegative", 544, 4, 0x80000000u},
                      CalvHeaderDamage{"PacketBodyHuge", 2048 + 4, 4, 0xFFFFFFF0u},
                      CalvHeaderDamage{"ColourEntriesHuge", 536, 4, 0x7FFFFFFF}, CalvHeaderDamage{"ColourEntries513", 536, 4, 513},
                      CalvHeaderDamage{"WidthHuge", 184, 4, 0x7FFFFFFF}, CalvHeaderDamage{"WidthNegative", 184, 4, 0xFFFFFFFFu},
                      CalvHeaderDamage{"HeightHuge", 188, 4, 0x7FFFFFFF}, CalvHeaderDamage{"NextImageWild", 528, 4, 0x7FFFFFF0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalvDamaged, OverviewCountBeyondItsPacket) {
  TempDir dir;
  // 766 words to follow announce 1536 bytes: the 1024 built here and the 512 of the packet area
  // added below.
  auto h = header(0x0908, 2, 0, 766, 2, 1);
  plat_put_le32(h.data() + 540, 1024);
  plat_put_le32(h.data() + 544, 10);
  std::vector<unsigned char> area(512, 0);
  plat_put_le16(area.data(), 1);
  plat_put_le16(area.data() + 2, 10);
  // The 8-byte packet header and 6 body words make the 20 bytes, or 10 words, that the header
  // gives as packet length. The overview count fills the last four of them, leaving no room for
  // even one overview. The file must still open, with a count of 0.
  plat_put_le32(area.data() + 4, 6);            // 20 bytes in all
  plat_put_le32(area.data() + 16, 0x10000000);  // but a quarter of a billion overviews
  h.insert(h.end(), area.begin(), area.end());
  h.insert(h.end(), {1, 2});
  GFILE* f = open_bytes(dir, h);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_OVERVIEWS), 0);
  rqx_close(f);
}

}  // namespace

// ---- Damaged headers of real files ------------------------------------------------------------

namespace {

struct Source {
  const char* name;
  int type;
  int width, height;
  int tile;            // 0: lines
  bool colours_and_packet;  // a counted colour table and a packet: a header past 1024 bytes
};

// The list varies coding and layout. A width of 40 divides evenly by neither 16 nor 32, so bilevel
// lines end in a part-filled word and the tiled image in a part-filled tile.
const Source kSources[] = {
    {"bilevel", 1, 40, 30, 0, false},      {"bilevel_runs", 9, 40, 30, 0, false},
    {"group4", 24, 40, 30, 0, false},      {"grey_table", 2, 40, 30, 0, true},
    {"value_runs", 10, 40, 30, 0, false},  {"rgb", 28, 40, 30, 0, false},
    {"rgb_byte_runs", 27, 40, 30, 0, false}, {"tiled_grey", 2, 40, 30, 32, false},
};

// Lines of these types are packed bits in 16-bit words; the tests build and size their line
// buffers by this.
bool bilevel(int type) { return type == 1 || type == 9 || type == 23 || type == 24; }

// A file of the source's layout written by the library, as its bytes.
std::vector<unsigned char> written(TempDir& dir, const Source& src) {
  std::string path = dir.path(std::string(src.name) + ".calv");
  GFILE* f = new_image(path, src.type, src.width, src.height);
  // Tile size, colour table and packet all go in before the first line, since they settle the
  // layout and where the pixels start.
  if (src.tile) {
    EXPECT_EQ(set_int(f, RQX_HDR_TILE_SIZE, src.tile), 0);
  }
  GVLT vlt[2] = {{0, 0, 0, 0}, {1, 200 << 8, 100 << 8, 50 << 8}};
  std::vector<unsigned char> packet = {7, 0, 3, 0, 1, 0, 0, 0, 'a', 'b'};
  if (src.colours_and_packet) {
    set_int(f, RQX_HDR_VLT_TYPE, 2);
    set_int(f, RQX_HDR_VLT_ENTRIES, 2);
    rqx_put_vlt(f, vlt);
    set_int(f, RQX_HDR_PACKET_WORDS, 5);
    rqx_put_packet_data(f, packet.data());
  }
  std::vector<unsigned char> r(size_t(src.width) + 16), g(r.size()), b(r.size());
  for (int y = 0; y < src.height; ++y) {
    for (size_t x = 0; x < r.size(); ++x) r[x] = uint8_t(x * 7 + y), g[x] = uint8_t(x ^ y), b[x] = uint8_t(y * 3);
    if (bilevel(src.type)) {
      // 16-bit words, pixel x at bit 15 - x % 16; no bits past the width.
      std::vector<uint16_t> words(size_t(src.width + 15) / 16, 0);
      for (int x = 0; x < src.width; ++x)
        if ((x * 7 + y) % 5 == 0) words[size_t(x / 16)] |= uint16_t(0x8000 >> (x % 16));
      std::memcpy(r.data(), words.data(), words.size() * 2);
    }
    int rc = src.type == 27 || src.type == 28 ? rqx_put_rgb_line(f, r.data(), g.data(), b.data())
                                              : rqx_put_line(f, r.data());
    EXPECT_EQ(rc, 0) << src.name << " line " << y;
  }
  rqx_close(f);
  EXPECT_EQ(last_status(), 0) << src.name;
  return read_file(path);
}

// The count is signed and leaves out its own word and the one before it: 510 gives 1024, 766 gives
// 1536.
int64_t header_end(const std::vector<unsigned char>& bytes) {
  return (int64_t(int16_t(plat_get_le16(bytes.data() + 2))) + 2) * 2;
}

// Opens the bytes and reads every line (line buffers sized by the width the file gives);
// the number of lines that failed, or -1 when the open was refused.
int open_and_read(TempDir& dir, const std::vector<unsigned char>& bytes, int32_t* width) {
  GFILE* f = open_bytes(dir, bytes);
  if (!f) return -1;
  *width = get_int(f, RQX_HDR_WIDTH);
  int32_t height = get_int(f, RQX_HDR_HEIGHT), bands = get_int(f, RQX_HDR_BANDS);
  // Two bytes per pixel and 16 spare. The max comes first because a negative width turned into
  // size_t would ask for an enormous buffer, and the product is taken in size_t so that a large
  // width does not overflow 32 bits.
  size_t n = size_t(std::max(*width, 1)) * 2 + 16;
  std::vector<unsigned char> r(n), g(n), b(n);
  int failures = 0;
  // A failed line does not stop the loop, so the result counts all failures. A height of zero or
  // less reads nothing and returns 0.
  for (int32_t y = 0; y < height; ++y)
    failures += (bands == 3 ? rqx_get_rgb_line(f, r.data(), g.data(), b.data()) : rqx_get_line(f, r.data())) != 0;
  rqx_close(f);
  return failures;
}

// The steady clock is used because a change of the system time cannot move it.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A file cut anywhere inside the header it announces (colour table and packets included)
// is refused at the open with 0x0C2A8036: its missing fields would read as zeros.
TEST(CalvDamagedHeader, AFileCutInsideItsHeaderIsRefused) {
  TempDir dir;
  for (const Source& src : kSources) {
    SCOPED_TRACE(src.name);
    const std::vector<unsigned char> good = written(dir, src);
    const int64_t end = header_end(good);
    ASSERT_GE(end, 1024);
    ASSERT_GT(int64_t(good.size()), end);
    // Covers every length from the empty file to one byte short of the full header.
    for (int64_t cut = 0; cut < end; ++cut) {
      auto start = std::chrono::steady_clock::now();
      rqxtest::MemFile cut_file(std::vector<unsigned char>(good.begin(), good.begin() + cut));
      GFILE* f = rqx_open_r(cut_file.name().c_str());
      EXPECT_EQ(f, nullptr) << "cut at " << cut;
      if (f) rqx_close(f);
      EXPECT_EQ(last_status(), RQX_READ_FAILED) << "cut at " << cut;
      EXPECT_LT(seconds_since(start), 1.0) << "cut at " << cut;
    }
    // The uncut file must read without a failure, which shows that the refusals above come from
    // the cut alone.
    int32_t width = 0;
    EXPECT_EQ(open_and_read(dir, good, &width), 0) << "the whole file reads";
  }
}

// One changed byte of the width: a width wider than 65,535 that the data cannot describe
// is refused at the open (every caller sizes its lines by it): for stored pixels, whose
// lines take a fixed size, and fax lines, any such width. Others open and their lines
// read or fail with a status (run-length lines may describe a wider image in few bytes).
// Either within a second.
TEST(CalvDamagedHeader, AChangedWidthByteFailsWithinASecond) {
  TempDir dir;
  for (const Source& src : kSources) {
    const std::vector<unsigned char> good = written(dir, src);
    // The width is 40, stored low byte first in bytes 184 to 187. A 1 in byte 185 makes it 296, in
    // byte 186 it makes 65576, just over the limit, and 0x80 in byte 187 makes it negative.
    for (size_t at = 184; at < 188; ++at) {
      for (int value : {0x00, 0x01, 0x7F, 0x80, 0xDD, 0xFF}) {
        std::vector<unsigned char> bad = good;
        // A byte that already has this value would leave the file undamaged, as 0x00 does in the
        // upper three bytes.
        if (bad[at] == value) continue;
        bad[at] = uint8_t(value);
        const int32_t damaged = int32_t(plat_get_le32(bad.data() + 184));
        SCOPED_TRACE(std::string(src.name) + " byte " + std::to_string(at) + " = " + std::to_string(value) +
                     ", width " + std::to_string(damaged));
        auto start = std::chrono::steady_clock::now();
        int32_t width = 0;
        int failures = open_and_read(dir, bad, &width);
        bool fixed_size = src.type == 1 || src.type == 2 || src.type == 28 || src.type == 24;
        // A negative width must be refused for every source, a wide one only for the fixed-size
        // types. In the remaining cases any result will do if it comes in time.
        if (damaged < 0 || (damaged > 65535 && fixed_size)) {
          EXPECT_EQ(failures, -1) << "opened with width " << width;
          EXPECT_EQ(last_status(), RQX_READ_FAILED);
        }
        EXPECT_LT(seconds_since(start), 1.0);
      }
    }
  }
}

// Wide images, as scanned drawings are, read back as written: the data describe them.
TEST(CalvDamagedHeader, WideImagesStillRead) {
  TempDir dir;
  const int width = 100000, height = 3;
  for (int type : {1, 9, 2, 10, 29, 28}) {
    SCOPED_TRACE("data type " + std::to_string(type));
    std::string path = dir.path("wide.calv");
    GFILE* f = new_image(path, type, width, height);
    // The line depends only on y and band, so the read side can build the expected pixels again
    // instead of keeping them.
    auto line_of = [&](int y, int band) {
      std::vector<unsigned char> l(size_t(width) + 16, 0);
      if (bilevel(type)) {
        for (int x = 0; x < width; x += 997) l[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      } else {
        // Runs of 300 equal pixels are longer than a one-byte count can hold, so a run coder with
        // such counts has to split them. Adding y and band makes neighbouring lines and the three
        // bands differ.
        for (int x = 0; x < width; ++x) l[size_t(x)] = uint8_t((x / 300 + y + band) % 7);
      }
      return l;
    };
    for (int y = 0; y < height; ++y) {
      auto r = line_of(y, 0), g = line_of(y, 1), b = line_of(y, 2);
      ASSERT_EQ(type == 28 ? rqx_put_rgb_line(f, r.data(), g.data(), b.data()) : rqx_put_line(f, r.data()), 0);
    }
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);
    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), width);
    // Only real pixel bytes are compared, not the 16 spare ones: 6250 words or 12500 bytes for a
    // bilevel line, 100000 bytes otherwise.
    size_t bytes = bilevel(type) ? size_t(width + 15) / 16 * 2 : size_t(width);
    for (int y = 0; y < height; ++y) {
      std::vector<unsigned char> r(size_t(width) + 16), g(r.size()), b(r.size());
      ASSERT_EQ(type == 28 ? rqx_get_rgb_line(f, r.data(), g.data(), b.data()) : rqx_get_line(f, r.data()), 0) << y;
      auto want = line_of(y, 0);
      ASSERT_TRUE(std::equal(r.begin(), r.begin() + long(bytes), want.begin())) << "line " << y;
      // Blue is shifted by two steps against red, so bands returned in the wrong order would show
      // here.
      if (type == 28) {
        ASSERT_TRUE(std::equal(b.begin(), b.begin() + long(bytes), line_of(y, 2).begin()));
      }
    }
    rqx_close(f);
  }
}

}  // namespace
