// Overviews and chained images of the maker's format: overviews written after the full
// image land on 8-byte boundaries at the end of the file and read back by index, and
// images appended to a file are found again by index.
#include <cstring>

#include "platform/byteorder.h"
#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::TempDir;
using rqxtest::last_status;
using rqxtest::read_file;

using rqxtest::get_int;
using rqxtest::set_int;

// Only the data type call has its result checked. The two size calls are covered later, when
// expect_lines compares the stored width and height.
void set_image(GFILE* f, int width, int height, int type) {
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  EXPECT_EQ(set_int(f, RQX_HDR_DATA_TYPE, type), 0) << std::hex << last_status();
}

// Writes to whichever image or overview is selected, one byte per pixel, with the sample seed + 10
// * y + x cut to 8 bits. The seeds keep the levels apart: 9 x 6 from 0 gives 0 to 58, 5 x 3 from
// 100 gives 100 to 124, and 3 x 2 from 200 gives 200 to 212, so data from the wrong level shows at
// the first pixel. A failed ASSERT leaves only this helper, not the calling test.
void put_lines(GFILE* f, int width, int height, int seed) {
  std::vector<unsigned char> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) line[size_t(x)] = uint8_t(seed + 10 * y + x);
    ASSERT_EQ(rqx_put_line(f, line.data()), 0) << std::hex << last_status();
  }
}

// Reads on from the current line without seeking, so callers select the image or overview just
// before. The size is asserted first because the line buffer is sized from the expected width, and
// a wider stored line would not fit it.
void expect_lines(GFILE* f, int width, int height, int seed) {
  ASSERT_EQ(get_int(f, RQX_HDR_WIDTH), width);
  ASSERT_EQ(get_int(f, RQX_HDR_HEIGHT), height);
  std::vector<unsigned char> line(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    ASSERT_EQ(rqx_get_line(f, line.data()), 0) << std::hex << last_status();
    for (int x = 0; x < width; ++x) ASSERT_EQ(line[size_t(x)], uint8_t(seed + 10 * y + x)) << x << "," << y;
  }
}

// A file of 9 x 6 pixels with overviews of 5 x 3 (first flag register `flags`) and
// 3 x 2, each read back; `image` selects the full image again (any negative index).
void expect_two_overviews(GFILE* f, int32_t flags, int image) {
  EXPECT_EQ(get_int(f, RQX_HDR_OVERVIEWS), 2);
  // The levels are visited from last to first, so each selection has to find its own data and
  // cannot rely on reading on from the previous level.
  ASSERT_EQ(rqx_set_active_ov(f, 1), 0);
  expect_lines(f, 3, 2, 200);
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  EXPECT_EQ(get_int(f, RQX_HDR_OVERVIEW_FLAGS), flags);
  expect_lines(f, 5, 3, 100);
  ASSERT_EQ(rqx_set_active_ov(f, image), 0);
  expect_lines(f, 9, 6, 0);
}

TEST(CalvOverviews, WrittenAfterTheImageAndReadBackByIndex) {
  TempDir dir;
  std::string path = dir.path("ov.calv");
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  set_image(f, 9, 6, 2);
  ASSERT_EQ(set_int(f, RQX_HDR_OVERVIEWS, 2), 0);
  put_lines(f, 9, 6, 0);
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0);
  // A newly selected overview starts with no size of its own: the width reads 0, not the full
  // image's 9. While it is selected, the header calls below act on the overview.
  EXPECT_EQ(get_int(f, RQX_HDR_WIDTH), 0);
  set_int(f, RQX_HDR_WIDTH, 5);
  set_int(f, RQX_HDR_HEIGHT, 3);
  set_int(f, RQX_HDR_OVERVIEW_FLAGS, 0x1234);
  put_lines(f, 5, 3, 100);
  ASSERT_EQ(rqx_set_active_ov(f, 1), 0);
  set_int(f, RQX_HDR_WIDTH, 3);
  set_int(f, RQX_HDR_HEIGHT, 2);
  put_lines(f, 3, 2, 200);
  rqx_close(f);
  // The handle is finished with after the close, so a failure while completing the file is looked
  // up through last_status.
  ASSERT_EQ(last_status(), 0);

  auto bytes = read_file(path);
  uint32_t packet = plat_get_le32(bytes.data() + 540);
  // The 16-bit word at byte 2 gives the header length as (word + 2) * 2 bytes; a word of 510 makes
  // 1024.
  uint32_t header = (plat_get_le16(bytes.data() + 2) + 2u) * 2;
  const unsigned char* sizes = bytes.data() + packet + 20 + 16 * 2;
  // The first value is an offset counted from the end of the header, hence the sum. The full image
  // takes 9 * 6 = 54 bytes, so with a 1024-byte header an overview placed straight after it would
  // start at 1078, which leaves 6 modulo 8.
  EXPECT_EQ((header + plat_get_le32(sizes)) % 8, 0u);
  // Both values are 15 because overview 0 has 5 * 3 pixels of one byte each.
  EXPECT_EQ(plat_get_le32(sizes + 4), 15u);
  EXPECT_EQ(plat_get_le32(sizes + 8), 15u);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  expect_two_overviews(f, 0x1234, -5);
  EXPECT_NE(rqx_set_active_ov(f, 2), 0);
  EXPECT_EQ(last_status(), RQX_NO_OVERVIEW);
  rqx_close(f);
}

// An overview's data go after the full image's; one selected for writing before the full
// image has any data is refused (it would share the image's place), and the file written
// afterwards in the right order is whole.
TEST(CalvOverviews, SelectedBeforeTheImageIsWrittenIsRefused) {
  TempDir dir;
  std::string path = dir.path("early.calv");
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  set_image(f, 9, 6, 2);
  ASSERT_EQ(set_int(f, RQX_HDR_OVERVIEWS, 2), 0);
  EXPECT_NE(rqx_set_active_ov(f, 0), 0);
  EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
  // A negative index goes back to the full image. Its size and type are not set again before the
  // lines are written, so they must survive the refused selection.
  ASSERT_EQ(rqx_set_active_ov(f, -1), 0) << std::hex << last_status();
  put_lines(f, 9, 6, 0);
  ASSERT_EQ(rqx_set_active_ov(f, 0), 0) << std::hex << last_status();
  set_int(f, RQX_HDR_WIDTH, 5);
  set_int(f, RQX_HDR_HEIGHT, 3);
  put_lines(f, 5, 3, 100);
  ASSERT_EQ(rqx_set_active_ov(f, 1), 0);
  set_int(f, RQX_HDR_WIDTH, 3);
  set_int(f, RQX_HDR_HEIGHT, 2);
  put_lines(f, 3, 2, 200);
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  // No flags were set for overview 0 in this file, so 0 is expected.
  expect_two_overviews(f, 0, -1);
  rqx_close(f);
}

// A file of 9 x 6 pixels with overviews of 5 x 3 and 3 x 2.
std::string write_with_overviews(TempDir& dir, const char* name) {
  std::string path = dir.path(name);
  GFILE* f = rqx_open_w(path.c_str());
  // ASSERT macros need a void function, and this one returns the path, so the check is an EXPECT.
  EXPECT_NE(f, nullptr);
  set_int(f, RQX_HDR_WIDTH, 9);
  set_int(f, RQX_HDR_HEIGHT, 6);
  set_int(f, RQX_HDR_DATA_TYPE, RQX_DT_BYTE);
  set_int(f, RQX_HDR_OVERVIEWS, 2);
  put_lines(f, 9, 6, 0);
  rqx_set_active_ov(f, 0);
  set_int(f, RQX_HDR_WIDTH, 5);
  set_int(f, RQX_HDR_HEIGHT, 3);
  // A value other than 0, so that a copy which drops the flags differs from one that keeps them.
  set_int(f, RQX_HDR_OVERVIEW_FLAGS, 0x21);
  put_lines(f, 5, 3, 100);
  rqx_set_active_ov(f, 1);
  set_int(f, RQX_HDR_WIDTH, 3);
  set_int(f, RQX_HDR_HEIGHT, 2);
  put_lines(f, 3, 2, 200);
  rqx_close(f);
  return path;
}

TEST(CalvOverviews, CopiedFileKeepsItsOverviews) {
  TempDir dir;
  GFILE* src = rqx_open_r(write_with_overviews(dir, "src.calv").c_str());
  ASSERT_NE(src, nullptr);
  std::string copy = dir.path("copy.calv");
  GFILE* dst = rqx_open_w(copy.c_str());
  ASSERT_NE(dst, nullptr);
  ASSERT_EQ(src->initstdhdr(src, dst), 0);
  // The count must be on the destination before initov: OverviewCopyRefusals expects a refusal
  // when it is unset or below the source's 2.
  ASSERT_EQ(set_int(dst, RQX_HDR_OVERVIEWS, 2), 0);
  ASSERT_EQ(src->initov(src, dst), 0) << std::hex << dst->status;
  ASSERT_EQ(rqx_copy_data(src, dst), 0) << std::hex << last_status();
  rqx_close(dst);
  rqx_close(src);

  GFILE* f = rqx_open_r(copy.c_str());
  ASSERT_NE(f, nullptr);
  expect_two_overviews(f, 0x21, -1);
  rqx_close(f);
}

TEST(CalvOverviews, OverviewCopyRefusals) {
  TempDir dir;
  std::string with = write_with_overviews(dir, "with.calv");
  struct Case {
    const char* what;
    bool source_for_read;       // else opened for writing only
    int destination_overviews;  // -1: destination opened for reading
    int32_t status;             // expected on the failing record
  };
  const Case cases[] = {
      {"destination without a directory", true, 0, RQX_NO_OVERVIEWS},
      {"destination with fewer overviews", true, 1, RQX_BAD_VALUE},
      {"destination open for reading", true, -1, RQX_NEED_WRITE},
      {"source open for writing only", false, 2, RQX_NEED_READ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = dir.path("out.calv");
    GFILE* src = c.source_for_read ? rqx_open_r(with.c_str()) : rqx_open_w(dir.path("w.calv").c_str());
    ASSERT_NE(src, nullptr);
    // With -1 the destination is a second read handle on the source's own file.
    GFILE* dst = c.destination_overviews < 0 ? rqx_open_r(with.c_str()) : rqx_open_w(out.c_str());
    ASSERT_NE(dst, nullptr);
    // For 0 the count is left unset, which is the case without a directory.
    if (c.destination_overviews > 0) set_int(dst, RQX_HDR_OVERVIEWS, c.destination_overviews);
    EXPECT_EQ(src->initov(src, dst), 1);
    // The status is set on the record at fault: the destination, except when the source itself
    // cannot be read.
    EXPECT_EQ(c.source_for_read ? dst->status : src->status, c.status);
    rqx_close(dst);
    rqx_close(src);
  }
}

TEST(CalvImages, AppendedImagesAreFoundByIndex) {
  TempDir dir;
  std::string path = dir.path("multi.calv");
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  set_int(f, RQX_HDR_WIDTH, 4);
  set_int(f, RQX_HDR_HEIGHT, 2);
  set_int(f, RQX_HDR_DATA_TYPE, 2);
  put_lines(f, 4, 2, 0);
  for (int image = 1; image < 3; ++image) {
    ASSERT_EQ(rqx_set_active_image(f, image), 0) << std::hex << last_status();
    // Size and type are set for image 0 only; the appended images must take over 4 x 2, as
    // expect_lines checks. Seeds 0, 50 and 100 give samples 0 to 13, 50 to 63 and 100 to 113,
    // which do not overlap.
    put_lines(f, 4, 2, 50 * image);
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 3);
  // This order needs a jump forward, a return to the start and a single step.
  for (int image : {2, 0, 1}) {
    ASSERT_EQ(rqx_set_active_image(f, image), 0) << image;
    expect_lines(f, 4, 2, 50 * image);
  }
  EXPECT_NE(rqx_set_active_image(f, 3), 0);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
}

TEST(CalvImages, SingleImageFileHasOnlyImageZero) {
  TempDir dir;
  std::string path = dir.path("single.calv");
  GFILE* f = rqx_open_w(path.c_str());
  set_int(f, RQX_HDR_WIDTH, 2);
  set_int(f, RQX_HDR_HEIGHT, 1);
  put_lines(f, 2, 1, 0);
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
  EXPECT_EQ(rqx_set_active_image(f, 0), 0);
  EXPECT_NE(rqx_set_active_image(f, 1), 0);
  EXPECT_EQ(last_status(), RQX_NO_IMAGE);
  rqx_close(f);
}

TEST(CalvImages, CircularChainEndsTheCount) {
  TempDir dir;
  std::vector<unsigned char> h(2048, 0);
  // Two bare headers of (510 + 2) * 2 = 1024 bytes each fill the 2048 bytes. Only the links matter
  // here, so width and height stay 0.
  for (size_t at : {size_t(0), size_t(1024)}) {
    plat_put_le16(h.data() + at, 0x0908);
    plat_put_le16(h.data() + at + 2, 510);
    plat_put_le16(h.data() + at + 4, 2);
  }
  plat_put_le32(h.data() + 528, 1024);
  plat_put_le32(h.data() + 1024 + 528, 0);  // points back to image 0
  std::string path = dir.path("loop.calv");
  rqxtest::write_file(path, h);
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 2);
  // Following the links five times from image 0 would land on image 1, so the index has to be held
  // against the count of 2.
  EXPECT_NE(rqx_set_active_image(f, 5), 0);
  rqx_close(f);
}

// The samples of a packed-run image (type 26) are as wide as the program sets, 8 unless it
// does: selecting or writing one after an image of another type does not take that type's
// width, whether or not the program sets the width itself.
TEST(CalvImages, APackedRunImageAfterAnotherTypeReadsWithItsOwnSampleWidth) {
  for (int first : {1, 3, 4})
  for (bool program_sets_bits : {true, false}) {
    SCOPED_TRACE("first image of type " + std::to_string(first) + (program_sets_bits ? ", bits set" : ", bits not set"));
    TempDir dir;
    std::string path = dir.path("packed.calv");
    GFILE* f = rqx_open_w(path.c_str());
    ASSERT_NE(f, nullptr);
    set_image(f, 40, 6, first);
    // Four bytes for each of the 40 pixels, so one buffer serves all three first types.
    std::vector<unsigned char> wide(40 * 4, 0x5A);
    for (int y = 0; y < 6; ++y) ASSERT_EQ(rqx_put_line(f, wide.data()), 0) << std::hex << last_status();
    ASSERT_EQ(rqx_set_active_image(f, 1), 0) << std::hex << last_status();
    set_image(f, 40, 6, 26);
    if (program_sets_bits) ASSERT_EQ(set_int(f, RQX_HDR_BITS, 8), 0);
    // Expected before any line is written and in both variants, so the width of the first image
    // must already be gone once type 26 is set.
    EXPECT_EQ(get_int(f, RQX_HDR_BITS), 8);
    // Without this wrapper a fatal failure inside the helper would return here and the test would
    // carry on.
    ASSERT_NO_FATAL_FAILURE(put_lines(f, 40, 6, 3));
    rqx_close(f);
    ASSERT_EQ(last_status(), 0);

    f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(rqx_set_active_image(f, 1), 0) << std::hex << last_status();
    // The reading side never sets the bits, so 8 must come from the default even though image 0,
    // of another type, was opened first.
    EXPECT_EQ(get_int(f, RQX_HDR_BITS), 8);
    ASSERT_NO_FATAL_FAILURE(expect_lines(f, 40, 6, 3));
    rqx_close(f);
  }
}

}  // namespace
