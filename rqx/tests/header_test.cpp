// Header data: the ids the library answers itself and those it hands to the format, which
// ids a read-only file or an active overview accepts, the layout record (rqx_get_stat,
// rqx_set_stat) with the format table index, colour tables, header writes, whole-image
// copies and the library-wide values of rqx_get_env / rqx_set_env.

#include <cstdlib>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "jpegboard_driver.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using testing::HasSubstr;

// Record of what the spy slots were asked during one test. The set ids and values are pushed in
// pairs, so the same index in both vectors belongs to one call. A numimages_set of -1 means the
// slot for the image count was not called.
struct HdrLog {
  std::vector<int> get_ids;
  std::vector<int> set_ids;
  std::vector<int> set_values;
  int numimages_set = -1;
};
// Global because the slots are plain function pointers and receive only the GFILE. SetUp replaces
// it with a fresh HdrLog, so a test sees just its own calls.
HdrLog g_hdr;

// Answers id + 1000, so a value that came through this slot can be told from one the library
// worked out itself: id 5 gives 1005. Id 4 is a matrix of doubles, and writing only element 3
// leaves the others as the caller of the slot prepared them.
int spy_gethdr(GFILE*, int id, void* value) {
  g_hdr.get_ids.push_back(id);
  if (id == 4) {
    static_cast<double*>(value)[3] = 7.0;
  } else {
    *static_cast<int32_t*>(value) = id + 1000;
  }
  return 0;
}

// Logs the value as one int32_t whatever the id is, with -1 in place of a null pointer. It does
// not touch the record, so a changed width or flag seen by a test is the work of rqx_set_hdr_data.
int spy_sethdr(GFILE*, int id, void* value) {
  g_hdr.set_ids.push_back(id);
  g_hdr.set_values.push_back(value ? *static_cast<int32_t*>(value) : -1);
  return 0;
}

int spy_getformat(GFILE*) { return RQX_DT_RGB; }
// The answer 4 differs from the library's own answer of 1, so a test can see which of the two was
// given.
int spy_getnumimages(GFILE*) { return 4; }
int spy_setnumimages(GFILE*, int n) {
  g_hdr.numimages_set = n;
  return 0;
}

// Fixture with an untiled, writable 1000 x 700 record of 3 bands whose format slots all lead to
// the spies. Each test then varies the mode, the flags or the active overview before it calls get
// and set.
class HeaderIds : public testing::Test {
 protected:
  void SetUp() override {
    g_hdr = HdrLog();
    r->width = 1000;
    r->height = 700;
    r->bands = 3;
    r->open_mode = RQX_MODE_WRITE;
    r->gethdr = spy_gethdr;
    r->sethdr = spy_sethdr;
    r->getformat = spy_getformat;
    r->getnumimages = spy_getnumimages;
    r->setnumimages = spy_setnumimages;
  }
  // The -99 shows up as the result when the call leaves the value unwritten. A failed EXPECT does
  // not stop the test, so the caller still gets a return value to compare.
  int32_t get(int id) {
    int32_t v = -99;
    EXPECT_EQ(rqx_get_hdr_data(r, id, &v), 0) << "id " << id;
    return v;
  }
  // Passes the address of its own parameter, which is valid just for the call. The caller's
  // variable or record field is therefore not aliased, which matters for calls such as set(2,
  // r->height).
  int set(int id, int32_t value) { return rqx_set_hdr_data(r, id, &value); }
  Record r;
};

// Expands inclusive ranges in the order given: {{5, 7}, {9, 9}} becomes 5, 6, 7, 9. Tests compare
// the result with the spy log, so the order of the ranges is also the expected order of the calls.
std::vector<int> ids(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> out;
  for (auto [a, b] : ranges) {
    for (int i = a; i <= b; ++i) out.push_back(i);
  }
  return out;
}

// ---- Get ----------------------------------------------------------------------------------------------

TEST_F(HeaderIds, CoreIdsAreAnsweredWithoutTheFormat) {
  // Values that the fixture does not set, so that ids 31 and 500 are shown to read these two
  // fields.
  r->vlt_bits = 6;
  r->standard = 14;
  EXPECT_EQ(get(1), 1000);
  EXPECT_EQ(get(2), 700);
  EXPECT_EQ(get(3), RQX_DT_RGB);
  EXPECT_EQ(get(31), 6);
  EXPECT_EQ(get(32), -1);
  EXPECT_EQ(get(35), 0);
  EXPECT_EQ(get(36), 0);
  EXPECT_EQ(get(404), 1);
  EXPECT_EQ(get(405), 0);
  EXPECT_EQ(get(406), 0);
  EXPECT_EQ(get(407), 1);
  EXPECT_EQ(get(500), 14);
  EXPECT_EQ(get(506), 3);
  EXPECT_EQ(get(507), 8);
  EXPECT_EQ(get(508), 0);
  EXPECT_EQ(get(701), 0);
  // Without a tile structure the library answers the five tile ids with 0 and leaves the format
  // out of it. The same ids go to the format once the record is tiled below.
  for (int id = 100; id <= 104; ++id) EXPECT_EQ(get(id), 0) << "untiled, id " << id;

  // Turns every switch the other way round from the first pass, so each of the flag ids has to
  // change its answer.
  r->flags |= RQX_F_FOUR_BYTE | RQX_F_SUT | RQX_F_RAW_VALUES;
  r->flags &= ~RQX_F_SMOOTHING;
  // Id 407 reads a negative bit: setting RQX_JP_NO_BLOCK_CLOSE takes its answer from 1 to 0, while
  // the keep-open and hold-tables bits take 405 and 406 from 0 to 1.
  r->scratch[RQX_JPEG_WORD] = RQX_JP_KEEP_OPEN | RQX_JP_HOLD_TABLES | RQX_JP_NO_BLOCK_CLOSE;
  EXPECT_EQ(get(35), 1);
  EXPECT_EQ(get(36), 1);
  EXPECT_EQ(get(404), 0);
  EXPECT_EQ(get(405), 1);
  EXPECT_EQ(get(406), 1);
  EXPECT_EQ(get(407), 0);
  EXPECT_EQ(get(701), 1);
  // Has to stand before the record is tiled, since the tile ids read after that do reach the
  // format and fill the log.
  EXPECT_TRUE(g_hdr.get_ids.empty());

  // A tile height of 0 asks for square tiles, here 256 x 256.
  ASSERT_EQ(RQX_init_tile_struct(r, 256, 0), 0);
  for (int id = 100; id <= 104; ++id) EXPECT_EQ(get(id), id + 1000) << "tiled, id " << id;
  EXPECT_EQ(g_hdr.get_ids, ids({{100, 104}}));
}

TEST_F(HeaderIds, NumberOfImagesAndPixelClass) {
  // Without RQX_F_MULTI_IMAGE the answer is 1 and the format's count of 4 is not used. With the
  // flag the format's count is returned, and with another image active the answer is -1.
  EXPECT_EQ(get(402), 1);
  r->flags |= RQX_F_MULTI_IMAGE;
  EXPECT_EQ(get(402), 4);
  r->active_image = 2;
  EXPECT_EQ(get(402), -1);

  // Puts a stale type in the record. The read of 403 replaces it with what getformat returns,
  // which the check of data_type after it confirms.
  r->data_type = RQX_DT_BYTE;
  EXPECT_EQ(get(403), 0) << "the data type is refreshed from the format first";
  EXPECT_EQ(r->data_type, RQX_DT_RGB);
  // Type 26 has to come through the slot, because a value put straight into data_type would be
  // overwritten by the refresh. Together with 12 bits it gives pixel class 3.
  r->getformat = [](GFILE*) { return 26; };
  r->bits = 12;
  EXPECT_EQ(get(403), 3);
}

TEST_F(HeaderIds, FormatIdsArePassedOn) {
  // Id 4 is left out because its answer is a matrix, and get has room for a single int32_t.
  const std::vector<int> passed = ids({{5, 30}, {33, 33}, {200, 201}, {400, 401}, {501, 505}, {509, 509},
                                       {600, 609}, {630, 630}, {640, 652}, {660, 660}, {667, 674},
                                       {700, 700}, {720, 720}, {730, 730}});
  for (int id : passed) EXPECT_EQ(get(id), id + 1000) << "id " << id;
  // Comparing the whole log shows that each id reached the format once, unchanged and in order,
  // which the returned values alone would not.
  EXPECT_EQ(g_hdr.get_ids, passed);
}

TEST_F(HeaderIds, UnknownGetIdsAreInvalid) {
  // Many of these sit right beside an accepted range, such as 199 and 202 around 200 to 201, so a
  // range that is one too wide is caught.
  for (int id : {-1, 0, 34, 37, 99, 105, 199, 202, 399, 408, 499, 510, 610, 631, 653, 675, 703, 704, 705, 999}) {
    int32_t v = -99;
    EXPECT_EQ(rqx_get_hdr_data(r, id, &v), 1) << "id " << id;
    EXPECT_EQ(last_status(), RQX_BAD_FIELD) << "id " << id;
    // The failure is kept in two places, the library-wide last status and the status of the record
    // itself, and both have to carry it.
    EXPECT_EQ(r->status, RQX_BAD_FIELD) << "id " << id;
  }
  EXPECT_TRUE(g_hdr.get_ids.empty());
}

TEST_F(HeaderIds, MatrixStartsAsIdentityBeforeTheFormatFillsIt) {
  double m[16];
  // Fills the array with a value that neither the identity nor the spy writes, so an element left
  // untouched stands out.
  for (double& d : m) d = -5.0;
  EXPECT_EQ(rqx_get_hdr_data(r, RQX_HDR_MATRIX, m), 0);
  for (int i = 0; i < 16; ++i) {
    // In a 4 x 4 matrix stored in a row, the diagonal is at 0, 5, 10 and 15, hence i % 5. Element
    // 3 is 7.0 because the spy writes it after the identity is in place; in the reverse order it
    // would be 0.
    double want = i == 3 ? 7.0 : (i % 5 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(m[i], want) << "element " << i;
  }
}

TEST_F(HeaderIds, Id702ReadsTheLastFailureWhileOtherIdsResetIt) {
  r->seek = seek_dummy;
  // Produces a known failure to read back: the seek returns 1 and leaves RQX_UNSUPPORTED as the
  // last status.
  EXPECT_EQ(rqx_seek(r, 3), 1);
  ASSERT_EQ(last_status(), RQX_UNSUPPORTED);
  EXPECT_EQ(get(702), RQX_UNSUPPORTED);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  EXPECT_EQ(get(702), RQX_UNSUPPORTED) << "reading 702 must not reset it";
  // An ordinary successful read puts the last status back to RQX_OK, so a caller who wants the
  // failure has to read 702 before any such id.
  EXPECT_EQ(get(1), 1000);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(get(702), RQX_OK);
}

// ---- Set ----------------------------------------------------------------------------------------------

TEST_F(HeaderIds, SetBeforeTheHeader) {
  EXPECT_EQ(set(701, 1), 0);
  EXPECT_NE(r->flags & RQX_F_RAW_VALUES, 0u);
  EXPECT_EQ(set(701, 2), 0);
  EXPECT_EQ(r->flags & RQX_F_RAW_VALUES, 0u) << "only 1 turns raw values on";
  EXPECT_EQ(set(404, 0), 0);
  EXPECT_EQ(r->flags & RQX_F_SMOOTHING, 0u);
  // Smoothing and four-byte pixels count a nonzero value as on, here 9 and 3, unlike id 701, where
  // 2 means off.
  EXPECT_EQ(set(404, 9), 0);
  EXPECT_NE(r->flags & RQX_F_SMOOTHING, 0u);
  EXPECT_EQ(set(35, 3), 0);
  EXPECT_NE(r->flags & RQX_F_FOUR_BYTE, 0u);
  EXPECT_EQ(set(35, 0), 0);
  EXPECT_EQ(r->flags & RQX_F_FOUR_BYTE, 0u);
  // The three switches set so far live in the record's flags and are not reported to the format.
  EXPECT_TRUE(g_hdr.set_ids.empty());

  EXPECT_EQ(set(1, 640), 0);
  EXPECT_EQ(r->width, 640);
  EXPECT_EQ(set(2, 480), 0);
  EXPECT_EQ(r->height, 480);
  EXPECT_EQ(set(31, 4), 0);
  EXPECT_EQ(r->vlt_bits, 4);
  EXPECT_EQ(set(506, 4), 0);
  EXPECT_EQ(r->bands, 4);
  EXPECT_EQ(set(507, 16), 0);
  EXPECT_EQ(r->bits, 16);
  // Width, height and id 31 are stored in the record and also handed to the format. Bands and
  // bits, ids 506 and 507, are stored without telling it, so they are missing from the log.
  EXPECT_EQ(g_hdr.set_ids, (std::vector<int>{1, 2, 31}));
  EXPECT_EQ(g_hdr.set_values, (std::vector<int>{640, 480, 4}));

  // The image count takes a path of its own: it raises RQX_F_MULTI_IMAGE and goes to setnumimages,
  // not to sethdr.
  EXPECT_EQ(set(402, 3), 0);
  EXPECT_NE(r->flags & RQX_F_MULTI_IMAGE, 0u);
  EXPECT_EQ(g_hdr.numimages_set, 3);
}

TEST_F(HeaderIds, TileRequestsBeforeTheHeader) {
  EXPECT_EQ(set(104, 64), 0);
  EXPECT_EQ(r->flags & RQX_F_TILED, 0u) << "a tile height alone leaves an untiled file untiled";
  // A width is what starts the tiling. The height of 64 sent before it was not kept, so the tiles
  // come out square at 256 x 256.
  EXPECT_EQ(set(100, 256), 0);
  ASSERT_NE(r->flags & RQX_F_TILED, 0u);
  EXPECT_EQ(r->tile->tile_width, 256u);
  EXPECT_EQ(r->tile->tile_height, 256u);
  EXPECT_EQ(set(104, 64), 0);
  EXPECT_EQ(r->tile->tile_height, 64u);
  // 700 lines in tiles of 64 make 10 full rows and a rest of 60 lines, so the count is rounded up
  // to 11.
  EXPECT_EQ(r->tile->tiles_down, 11);
  // A tile width of 0 takes the tiling away again.
  EXPECT_EQ(set(100, 0), 0);
  EXPECT_EQ(r->flags & RQX_F_TILED, 0u);
  // Each tile request is passed on, including the first height, which had no effect on the record.
  EXPECT_EQ(g_hdr.set_ids, (std::vector<int>{104, 100, 104, 100}));
}

TEST_F(HeaderIds, SetAfterTheHeaderChangesOnlyTheHeight) {
  // This mode together with RQX_F_HEADER_WRITTEN is what closes the header to changes.
  r->open_mode = RQX_MODE_WRITE_MODIFY;
  r->flags |= RQX_F_HEADER_WRITTEN;
  // Late changes are ignored and still return 0, so a caller cannot tell from the result that the
  // value was dropped. The field checks that follow are what show it.
  EXPECT_EQ(set(1, 640), 0);
  EXPECT_EQ(set(100, 256), 0);
  EXPECT_EQ(set(104, 64), 0);
  EXPECT_EQ(set(506, 4), 0);
  EXPECT_EQ(set(507, 16), 0);
  EXPECT_EQ(r->width, 1000);
  EXPECT_EQ(r->flags & RQX_F_TILED, 0u);
  EXPECT_EQ(r->bands, 3);
  EXPECT_EQ(r->bits, 8);
  EXPECT_TRUE(g_hdr.set_ids.empty());
  EXPECT_EQ(set(2, 9), 0);
  EXPECT_EQ(r->height, 9);
  EXPECT_EQ(g_hdr.set_ids, std::vector<int>{2});

  // A file opened for plain writing counts as before its header.
  r->open_mode = RQX_MODE_WRITE;
  // RQX_F_HEADER_WRITTEN is still set from above, so it is the mode alone that opens the width and
  // the bands to change again.
  EXPECT_EQ(set(1, 640), 0);
  EXPECT_EQ(r->width, 640);
  EXPECT_EQ(set(506, 4), 0);
  EXPECT_EQ(r->bands, 4);
}

TEST_F(HeaderIds, NewHeightDropsALineIndexMadeForTheOldOne) {
  r->open_mode = RQX_MODE_MODIFY;
  r->flags |= RQX_F_HEADER_WRITTEN;
  // One entry per line, so the array fits the height of 700 and no other.
  r->line_offsets = static_cast<int64_t*>(std::calloc(size_t(r->height), sizeof(int64_t)));
  EXPECT_EQ(set(2, r->height), 0);
  EXPECT_NE(r->line_offsets, nullptr) << "the same height keeps the index";
  // The argument is worked out before the call, so the new height is 1400. Keeping the old array
  // would let line numbers from 700 on read past its end.
  EXPECT_EQ(set(2, 2 * r->height), 0);
  EXPECT_EQ(r->line_offsets, nullptr) << "an index of 700 lines must not serve 1400";
}

TEST_F(HeaderIds, FormatSetIdsArePassedOn) {
  // Not the same list as for reading. Ids 3 and 403 are answered by the library on a read but go
  // to the format here, and id 4 can be included because spy_sethdr reads a single int32_t for it.
  const std::vector<int> passed = ids({{3, 19}, {21, 30}, {32, 33}, {101, 102}, {200, 200}, {401, 401},
                                       {403, 403}, {501, 505}, {509, 509}, {600, 609}, {630, 630},
                                       {640, 652}, {660, 660}, {667, 674}, {700, 700}, {720, 720}});
  for (int id : passed) EXPECT_EQ(set(id, id * 2), 0) << "id " << id;
  EXPECT_EQ(g_hdr.set_ids, passed);
}

TEST_F(HeaderIds, UnknownSetIdsAreInvalid) {
  // Some of these can be read but not set, such as 20, 400, 702 and 730. Id 201 is refused here
  // but accepted while an overview is active, as ActiveOverviewAcceptsOnlyItsIds shows.
  for (int id : {0, 20, 36, 99, 103, 105, 201, 400, 408, 499, 510, 702, 703, 730, 999}) {
    EXPECT_EQ(set(id, 1), 1) << "id " << id;
    EXPECT_EQ(last_status(), RQX_BAD_FIELD) << "id " << id;
  }
  EXPECT_TRUE(g_hdr.set_ids.empty());
}

TEST_F(HeaderIds, ReadOnlyFileAcceptsOnlyItsOwnIds) {
  r->open_mode = RQX_MODE_READ;
  // Even ids the library stores by itself, such as 1 and 506, are refused, and with
  // RQX_NEED_WRITE, not with the status for an unknown id.
  for (int id : {1, 2, 3, 31, 100, 104, 402, 500, 506, 507, 508, 600}) {
    EXPECT_EQ(set(id, 1), 1) << "id " << id;
    EXPECT_EQ(last_status(), RQX_NEED_WRITE) << "id " << id;
  }
  EXPECT_EQ(r->width, 1000);
  EXPECT_TRUE(g_hdr.set_ids.empty());

  for (int id : {32, 35, 404, 405, 406, 701}) {
    EXPECT_EQ(set(id, 0), 0) << "id " << id;
    EXPECT_NE(last_status(), RQX_NEED_WRITE) << "id " << id;
  }
  // Of the ids allowed on a read-only file, 32 is the one that goes on to the format; the others
  // stay inside the library.
  EXPECT_EQ(g_hdr.set_ids, std::vector<int>{32});
}

TEST(HeaderMapping, ReadOnlyFileCanBeMappedAndUnmapped) {
  TempDir tmp;
  std::string path = tmp.path("m.bin");
  std::vector<unsigned char> data = random_bytes(5000, 4);
  write_file(path, data);
  Record r;
  // Fills the file slots with the RQX_WIN functions. Mapping swaps slots and unmapping has to
  // bring these back, which the check of fread below confirms.
  RQX_setup_WIN_funcs(r);
  r->file = RQX_WIN_fopen(path.c_str(), "rb");
  ASSERT_NE(r->file, nullptr);
  r->open_mode = RQX_MODE_READ;
  int on = 1, off = 0;
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_MMAP, &on), 0);
  EXPECT_NE(r->mmap, nullptr);
  // Reads through the slot while the file is mapped, so this byte shows that the mapped reader
  // starts at the beginning of the file.
  EXPECT_EQ(r->fgetc(r->file), data[0]);
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_MMAP, &off), 0);
  EXPECT_EQ(r->mmap, nullptr);
  EXPECT_EQ(r->fread, &RQX_WIN_fread);
  r->fclose(r->file);
  // The record lives on to the end of the test, so it must not keep a pointer to the closed file.
  r->file = nullptr;

  // The in-memory file cannot be mapped. The request fails with RQX_UNSUPPORTED even though the id
  // itself is allowed on a read-only file.
  MemFile mem(64, false);
  Record m;
  bind_inmem(m, &mem.desc);
  m->open_mode = RQX_MODE_READ;
  EXPECT_EQ(rqx_set_hdr_data(m, RQX_HDR_MMAP, &on), 1);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
}

TEST_F(HeaderIds, ActiveOverviewAcceptsOnlyItsIds) {
  // Overviews count from 0, and -1 means that none is active, so 0 already selects one.
  r->active_ov = 0;
  // The record is still open for writing, so the refusal comes from the active overview and is
  // reported as RQX_BAD_FIELD.
  for (int id : {3, 31, 402, 500, 506, 507, 600}) {
    EXPECT_EQ(set(id, 1), 1) << "id " << id;
    EXPECT_EQ(last_status(), RQX_BAD_FIELD) << "id " << id;
  }
  EXPECT_TRUE(g_hdr.set_ids.empty());
  EXPECT_EQ(set(35, 1), 0);  // not an overview matter
  EXPECT_EQ(set(1, 320), 0);
  EXPECT_EQ(set(2, 200), 0);
  EXPECT_EQ(set(32, 8), 0);
  // Accepted here, whereas the same id is an unknown one to set when no overview is active.
  EXPECT_EQ(set(201, 5), 0);
  EXPECT_EQ(set(104, 64), 0);
  EXPECT_EQ(r->flags & RQX_F_TILED, 0u) << "an untiled overview stays untiled";
  EXPECT_EQ(set(100, 128), 0);
  ASSERT_NE(r->flags & RQX_F_TILED, 0u);
  EXPECT_EQ(r->tile->tile_width, 128u);
  EXPECT_EQ(r->tile->tile_height, 128u);
  EXPECT_EQ(set(104, 32), 0);
  EXPECT_EQ(r->tile->tile_height, 32u);
  EXPECT_EQ(set(100, 0), 0);
  EXPECT_EQ(r->flags & RQX_F_TILED, 0u);
  // Id 35 was accepted too but does not appear, since it changes a library flag and is not handed
  // to the format.
  EXPECT_EQ(g_hdr.set_ids, (std::vector<int>{1, 2, 32, 201, 104, 100, 104, 100}));
}

// ---- The layout record ---------------------------------------------------------------------------------

GSTAT g_seen;
// Copies the record at the moment the format's slot is entered. The test can then check what the
// library had filled in by that time, apart from what the caller receives at the end.
int spy_getstat(GFILE*, GSTAT* s) {
  g_seen = *s;
  return 0;
}

TEST(LayoutRecord, CoreFieldsAndPresetsBeforeTheFormatsSlot) {
  Record r;
  r->width = 100;
  r->height = 50;
  r->bands = 3;
  r->bits = 8;
  r->standard = 0;
  r->data_type = RQX_DT_RGB;
  r->vlt_bits = 8;
  r->flags |= RQX_F_LINE_RECORDS;
  r->getstat = spy_getstat;
  r->getnumimages = spy_getnumimages;
  GSTAT s;
  // Fills the whole record with a pattern, so a field the library fails to preset does not pass as
  // 0 by luck. The version is set apart because the caller's value has to come through unchanged.
  memset(&s, 0x7F, sizeof s);
  s.version = 1234;
  EXPECT_EQ(rqx_get_stat(r, &s), 0);
  const GSTAT& g = g_seen;
  EXPECT_EQ(g.width, 100);
  EXPECT_EQ(g.height, 50);
  EXPECT_EQ(g.data_type, RQX_DT_RGB);
  EXPECT_EQ(g.standard, 0);
  EXPECT_EQ(g.bands, 3);
  EXPECT_EQ(g.bits, 8);
  EXPECT_EQ(g.hdr8, 0);
  EXPECT_EQ(g.hdr9, 4);
  EXPECT_EQ(g.line_records, 1);
  EXPECT_EQ(g.version, 1234);
  EXPECT_EQ(g.app_type, 0);
  EXPECT_EQ(g.tile_width, 0);
  EXPECT_EQ(g.tiles_across, 0);
  EXPECT_EQ(g.tiles_down, 0);
  // Taken from getnumimages although RQX_F_MULTI_IMAGE is not set. Header id 402 answers 1 for
  // such a record.
  EXPECT_EQ(g.num_images, 4);
  EXPECT_EQ(g.active_image, 0);
  EXPECT_EQ(g.num_overviews, 0);
  EXPECT_EQ(g.active_ov, -1);
  EXPECT_EQ(g.ov_flags, 0);
  EXPECT_EQ(g.vlt_type, 0);
  EXPECT_EQ(g.vlt_entries, 0);
  EXPECT_EQ(g.vlt_spare, 0);
  EXPECT_EQ(g.vlt_bits, 8);
  EXPECT_EQ(g.packet_room, 0);
  EXPECT_EQ(g.packet_spare, 0);
  EXPECT_EQ(g.jpeg_quality, 0);
  EXPECT_EQ(g.planar_config, 1);
  EXPECT_EQ(g.compression, 0);
  EXPECT_EQ(g.pixel_class, 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(g.matrix[i], i % 5 == 0 ? 1.0 : 0.0) << i;
  EXPECT_EQ(g.hdr26, 1.0);
  // Looked up from the standard, type, bands and bits. Standard 0 with RGB in 3 bands of 8 bits is
  // row 14 of the format table.
  EXPECT_EQ(s.format_index, 14);
  EXPECT_EQ(s.version, 1234);

  r->current_line = 1;
  EXPECT_EQ(rqx_get_stat(r, &s), 0);
  EXPECT_EQ(s.num_images, -1) << "after a line was read";
  r->current_line = 0;
  r->active_image = 1;
  EXPECT_EQ(rqx_get_stat(r, &s), 0);
  EXPECT_EQ(s.num_images, -1) << "while another image is active";

  r->active_image = 0;
  r->flags &= ~RQX_F_LINE_RECORDS;
  r->data_type = 10;
  r->bits = 12;
  // Square tiles of 32 on 100 x 50 pixels: 100 / 32 is a little over 3 and 50 / 32 a little over
  // 1, so the counts round up to 4 across and 2 down.
  ASSERT_EQ(RQX_init_tile_struct(r, 32, 0), 0);
  EXPECT_EQ(rqx_get_stat(r, &s), 0);
  EXPECT_EQ(s.line_records, 0);
  EXPECT_EQ(s.pixel_class, 1);
  EXPECT_EQ(s.tile_width, 32);
  EXPECT_EQ(s.tiles_across, 4);
  EXPECT_EQ(s.tiles_down, 2);
  // At 12 bits this type gives -1 in the layout record, while header id 403 gives 3 for the same
  // type and depth. The two answers are not interchangeable.
  r->data_type = 26;
  EXPECT_EQ(rqx_get_stat(r, &s), 0);
  EXPECT_EQ(s.pixel_class, -1);
}

TEST(LayoutRecord, FormatTableIndex) {
  struct Case {
    int standard, data_type, bands, bits, index;
  } cases[] = {
      {1, 2, 1, 8, 30},   {0, 28, 3, 8, 14},  {1, 2, 1, 12, -1}, {0, 1, 1, 1, 0},   {20, 29, 1, 8, 171},
      {1, 28, 3, 5, 35},  {3, 28, 3, 5, 103}, {-1, 2, 1, 8, -1}, {0, 28, 1, 8, -1}, {8, 27, 3, 8, 124},
      {22, 29, 1, 8, 126}, {12, 3, 1, 16, 145},
  };
  // The index is that of a row matching all four values. TIFF type 28 with 3 bands starts at row
  // 31 for 1 bit, so 5 bits is 31 + 4 = 35. A depth, band count or standard that has no row gives
  // -1, as with 12 bits in the second TIFF case.
  for (const auto& c : cases) {
    Record r;
    r->standard = c.standard;
    r->data_type = c.data_type;
    r->bands = c.bands;
    r->bits = c.bits;
    r->getstat = spy_getstat;
    GSTAT s{};
    EXPECT_EQ(rqx_get_stat(r, &s), 0);
    EXPECT_EQ(s.format_index, c.index)
        << "standard " << c.standard << ", type " << c.data_type << ", " << c.bands << " x " << c.bits;
  }
}

TEST(LayoutRecord, SetStatRebindsTilesAndTakesTheDataType) {
  // Declared ahead of the file, and the file is closed explicitly at the end of the test, so both
  // helpers are still alive when rqx_close runs.
  SpyWriters spies;
  MemFile mem(256);
  GFILE* f = rqx_open_w(mem.name().c_str());
  ASSERT_NE(f, nullptr);
  // The size is set first because the tile counts are worked out from it.
  f->width = 1000;
  f->height = 700;
  GSTAT s{};
  s.standard = 1;
  s.tile_width = 256;
  s.data_type = RQX_DT_RGB;
  EXPECT_EQ(rqx_set_stat(f, &s), 0);
  // The log holds the standards in the order their writers were bound: 0 when the file was opened,
  // then 1 as asked for in the record.
  EXPECT_EQ(g_writers.calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(f->standard, 1);
  ASSERT_NE(f->flags & RQX_F_TILED, 0u);
  EXPECT_EQ(f->tile->tile_width, 256u);
  EXPECT_EQ(f->tile->tile_height, 256u);
  EXPECT_EQ(g_writers.setstat_calls, 1);
  EXPECT_EQ(f->data_type, RQX_DT_RGB);

  // With an overview active the standard stays.
  f->active_ov = 0;
  // Asks for another standard, no tiles and another type at once. The tiles and the type follow
  // the request, while the log of bound writers must not grow.
  s.standard = 0;
  s.tile_width = 0;
  s.data_type = RQX_DT_BYTE;
  EXPECT_EQ(rqx_set_stat(f, &s), 0);
  EXPECT_EQ(g_writers.calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(f->standard, 1);
  EXPECT_EQ(f->flags & RQX_F_TILED, 0u);
  EXPECT_EQ(f->data_type, RQX_DT_BYTE);
  rqx_close(f);
}

// ---- Colour tables, header writes, copies ---------------------------------------------------------------

TEST(ColourTable, PutNeedsWritePermissionAndKeepsTheCallersArray) {
  GVLT table[4] = {{0, 0, 0, 0}, {1, 0xFF00, 0, 0}, {2, 0, 0xFF00, 0}, {3, 0, 0, 0xFF00}};
  Record r;
  r->open_mode = RQX_MODE_WRITE;
  // Plants a status beforehand, so that a put which cleared or replaced it would be noticed.
  rqx_set_last_status(RQX_PAST_END);
  EXPECT_EQ(rqx_put_vlt(r, table), 0);
  // The record points at the caller's array and holds no copy, so the array must stay alive while
  // the record refers to it. Here it is declared before the record and so outlives it.
  EXPECT_EQ(r->vlt, table);
  EXPECT_EQ(last_status(), RQX_PAST_END) << "a successful put leaves the last status alone";

  Record ro;
  ro->open_mode = RQX_MODE_READ;
  EXPECT_EQ(rqx_put_vlt(ro, table), 1);
  EXPECT_EQ(ro->vlt, nullptr);
  EXPECT_EQ(ro->status, RQX_NEED_WRITE);
  EXPECT_EQ(last_status(), RQX_NEED_WRITE);
}

TEST(HeaderWrite, EarlierStatusIsStillReported) {
  Record r;
  r->open_mode = RQX_MODE_WRITE;
  r->wrthdr = [](GFILE* f) {
    f->flags |= RQX_F_HEADER_WRITTEN;
    return 0;
  };
  r->getformat = spy_getformat;
  // Planted before the write. The write itself succeeds and returns 0, yet the record's older
  // status is what ends up as the last status, so the return value and the last status have to be
  // read separately.
  r->status = RQX_PAST_END;
  EXPECT_EQ(rqx_write_header(r), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);
  // The data type is brought up to date from getformat as part of writing the header.
  EXPECT_EQ(r->data_type, RQX_DT_RGB);
}

int g_copy_calls = 0;
GFILE* g_copy_args[2];
// Keeps its arguments so that tests can check that source and destination were not swapped.
int spy_copy_a(GFILE* s, GFILE* d) {
  ++g_copy_calls;
  g_copy_args[0] = s;
  g_copy_args[1] = d;
  return 0;
}
// Does the counting only. Its use is to have another address than spy_copy_a, since two files
// count as the same format when their copydata slots are equal.
int spy_copy_b(GFILE*, GFILE*) {
  ++g_copy_calls;
  return 0;
}

TEST(CopyData, SameFormatCopiesThroughItsSlot) {
  Record src, dst;
  src->open_mode = RQX_MODE_READ;
  dst->open_mode = RQX_MODE_WRITE;
  src->copydata = spy_copy_a;
  dst->copydata = spy_copy_a;
  g_copy_calls = 0;
  EXPECT_EQ(rqx_copy_data(src, dst), 0);
  EXPECT_EQ(g_copy_calls, 1);
  EXPECT_EQ(g_copy_args[0], src.get());
  EXPECT_EQ(g_copy_args[1], dst.get());
  EXPECT_EQ(last_status(), RQX_OK);
}

TEST(CopyData, DifferentFormatsFailOnBothFiles) {
  Record src, dst;
  src->open_mode = RQX_MODE_READ;
  dst->open_mode = RQX_MODE_WRITE;
  src->copydata = spy_copy_a;
  dst->copydata = spy_copy_b;
  g_copy_calls = 0;
  // The message is expected on stderr with the debug level at 1, so the level is set before the
  // capture starts.
  DebugLevel debug(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(rqx_copy_data(src, dst), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(g_copy_calls, 0);
  EXPECT_EQ(src->status, RQX_UNSUPPORTED);
  EXPECT_EQ(dst->status, RQX_UNSUPPORTED);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  EXPECT_THAT(err, HasSubstr("files have different standards"));
}

TEST(CopyData, NeedsReadAndWritePermission) {
  Record src, dst;
  src->copydata = spy_copy_a;
  dst->copydata = spy_copy_a;
  g_copy_calls = 0;
  src->open_mode = RQX_MODE_WRITE;
  dst->open_mode = RQX_MODE_WRITE;
  EXPECT_EQ(rqx_copy_data(src, dst), 1);
  EXPECT_EQ(src->status, RQX_NEED_READ);
  EXPECT_EQ(last_status(), RQX_NEED_READ);

  src->open_mode = RQX_MODE_READ;
  // Clears the failure of the first half, so that the second half starts from a source without an
  // error.
  src->status = 0;
  dst->open_mode = RQX_MODE_READ;
  EXPECT_EQ(rqx_copy_data(src, dst), 1);
  EXPECT_EQ(dst->status, RQX_NEED_WRITE);
  EXPECT_EQ(last_status(), RQX_NEED_WRITE);
  // Covers both halves: a missing permission on either side is found before the slot is called.
  EXPECT_EQ(g_copy_calls, 0);
}

TEST(CopyData, LastStatusIsTheDestinationsWhenItHasOne) {
  Record src, dst;
  // The modify modes meet the permission checks too, the first for reading and the second for
  // writing, so the slot is reached.
  src->open_mode = RQX_MODE_MODIFY;
  dst->open_mode = RQX_MODE_WRITE_MODIFY;
  src->copydata = [](GFILE* s, GFILE*) {
    s->status = RQX_READ_FAILED;
    return 1;
  };
  // Taken from the source, so both slots hold the same function. Two separate lambdas would count
  // as different formats, and the copy would be refused before it ran.
  dst->copydata = src->copydata;
  EXPECT_EQ(rqx_copy_data(src, dst), 1);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);

  src->copydata = [](GFILE* s, GFILE* d) {
    s->status = RQX_READ_FAILED;
    d->status = RQX_WRITE_FAILED;
    return 1;
  };
  dst->copydata = src->copydata;
  // Both are cleared so that the statuses compared next come from the second lambda. With an error
  // on each file, the destination's is the one reported.
  src->status = dst->status = 0;
  EXPECT_EQ(rqx_copy_data(src, dst), 1);
  EXPECT_EQ(last_status(), RQX_WRITE_FAILED);
}

TEST(CopyData, SuperTileCatalogueCopiesThroughTheCatalogue) {
  // The hook is shared by the whole library, so it is saved here and put back at the end. The
  // checks in between are EXPECTs, which do not leave the test early, so the last line is reached.
  RQX_COPY_FN saved = RQX_sut_copy_data_hook;
  RQX_sut_copy_data_hook = spy_copy_a;
  Record src, dst;
  src->open_mode = RQX_MODE_READ;
  dst->open_mode = RQX_MODE_WRITE;
  src->copydata = spy_copy_b;  // different formats: only the catalogue path can copy
  dst->copydata = spy_copy_a;
  // One flagged file is enough, whether it is the source or the destination. The flags are cleared
  // in each pass so that the mark of the previous one does not remain.
  for (bool source_is_catalogue : {true, false}) {
    src->flags &= ~RQX_F_SUT;
    dst->flags &= ~RQX_F_SUT;
    (source_is_catalogue ? src : dst)->flags |= RQX_F_SUT;
    g_copy_calls = 0;
    g_copy_args[0] = g_copy_args[1] = nullptr;
    EXPECT_EQ(rqx_copy_data(src, dst), 0);
    EXPECT_EQ(g_copy_calls, 1);
    EXPECT_EQ(g_copy_args[0], src.get());
    EXPECT_EQ(g_copy_args[1], dst.get());
  }
  RQX_sut_copy_data_hook = saved;
}

// ---- The hardware JPEG board's header ids ------------------------------------------------------------

uint32_t jpeg_flags(GFILE* f) { return f->scratch[RQX_JPEG_WORD]; }

TEST(JpegBoard, CheckWithoutABoardSaysNo) {
  for (const char* setting : {"", "nosuchdriver"}) {
    BoardSetting board(setting);
    EXPECT_EQ(rqx_JPEG_check(), 0) << "msvideo=" << setting;
  }
}

TEST(JpegBoard, CheckOpensAndClosesTheBoard) {
  BoardSetting board;
  EXPECT_EQ(rqx_JPEG_check(), 1);
  EXPECT_EQ(board_log().opens, 1);
  EXPECT_EQ(board_log().closes, 1);
  // The check reports whether a board can be opened at this moment, so a refusal gives 0 although
  // the same board answered 1 just before.
  board_log().refuse_open = true;
  EXPECT_EQ(rqx_JPEG_check(), 0);
}

TEST(JpegBoard, KeepOpenAndHoldTablesIds) {
  BoardSetting board;
  Record r;
  r->open_mode = RQX_MODE_READ;
  int on = 1, off = 0;

  // Without a JPEG state there is nothing to keep open.
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &on), 0);
  EXPECT_EQ(board_log().opens, 0);
  EXPECT_EQ(jpeg_flags(r) & RQX_JP_KEEP_OPEN, 0u);

  // Zeroed memory, so the quality assigned next is the one setting that is not 0.
  r->jpeg = static_cast<GJPEG*>(calloc(1, sizeof(GJPEG)));
  r->jpeg->quality = 60;
  int32_t q = 0;
  EXPECT_EQ(rqx_get_hdr_data(r, RQX_HDR_JPEG_QUALITY, &q), 0);
  EXPECT_EQ(q, 60);

  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_HOLD_TABLES, &on), 1)
      << "tables can be held only while the board is open";
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &on), 0);
  EXPECT_EQ(board_log().mode, uint32_t(TARVIK_MODE_DECOMPRESS)) << "a file opened for reading decompresses";
  EXPECT_EQ(board_log().count(TARVIK_MSG_Q_TABLE), 1);
  // Masks out both bits and compares with both, so one of them alone is not enough. The first
  // records the wish to keep the board open, the second that it is open now.
  EXPECT_EQ(jpeg_flags(r) & (RQX_JP_KEEP_OPEN | RQX_JP_OPEN), RQX_JP_KEEP_OPEN | RQX_JP_OPEN);
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_HOLD_TABLES, &on), 0);
  EXPECT_NE(jpeg_flags(r) & RQX_JP_HOLD_TABLES, 0u);
  EXPECT_EQ(board_log().count(TARVIK_MSG_Q_TABLE), 2) << "holding the tables loads them again";
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_HOLD_TABLES, &off), 0);
  EXPECT_EQ(jpeg_flags(r) & RQX_JP_HOLD_TABLES, 0u);

  // Compares with the count at this point, since earlier steps may have closed the board too.
  int closes = board_log().closes;
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &off), 0);
  EXPECT_EQ(board_log().closes, closes + 1);
  EXPECT_EQ(jpeg_flags(r) & (RQX_JP_KEEP_OPEN | RQX_JP_OPEN), 0u);
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &off), 0);
  EXPECT_EQ(board_log().closes, closes + 1) << "nothing to close the second time";

  // Opens the board once more, because a close that can be refused needs an open board. The
  // refusal then returns 1 and sets a status of its own.
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &on), 0);
  board_log().refuse_close = true;
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &off), 1);
  EXPECT_EQ(last_status(), RQX_HW_JPEG_CLOSE);
}

TEST(JpegBoard, BlockCloseMarkFollowsKeepOpen) {
  BoardSetting board;
  Record r;
  r->open_mode = RQX_MODE_WRITE;
  r->jpeg = static_cast<GJPEG*>(calloc(1, sizeof(GJPEG)));
  int on = 1, off = 0;
  // The bit is stored the other way round, so switching the id off sets it, and reading the id
  // back gives 0.
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_BLOCK_CLOSE, &off), 0);
  EXPECT_NE(jpeg_flags(r) & RQX_JP_NO_BLOCK_CLOSE, 0u);
  int32_t v = -1;
  EXPECT_EQ(rqx_get_hdr_data(r, RQX_HDR_JPEG_BLOCK_CLOSE, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_BLOCK_CLOSE, &on), 0);
  EXPECT_EQ(jpeg_flags(r) & RQX_JP_NO_BLOCK_CLOSE, 0u) << "the board is not kept open";
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &on), 0);
  EXPECT_EQ(board_log().mode, uint32_t(TARVIK_MODE_COMPRESS)) << "a file being written compresses";
  // The same call that cleared the bit a few lines above sets it now, because the board is being
  // kept open.
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_BLOCK_CLOSE, &on), 0);
  EXPECT_NE(jpeg_flags(r) & RQX_JP_NO_BLOCK_CLOSE, 0u);
  int quality = 85;
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_QUALITY, &quality), 0);
  EXPECT_EQ(r->jpeg->quality, 85);
  EXPECT_EQ(jpeg_flags(r) & RQX_JP_TABLES, 0u) << "the new tables go to the board before its next image";
  // Closes the board again, so that it is not left open when the test ends.
  EXPECT_EQ(rqx_set_hdr_data(r, RQX_HDR_JPEG_KEEP_OPEN, &off), 0);
}

TEST(JpegBoard, CloseShutsABoardKeptOpen) {
  for (bool fails : {false, true}) {
    BoardSetting board;
    // Made directly and not through Record, because rqx_close finishes with it here and f is not
    // used afterwards.
    GFILE* f = RQX_new_record();
    ASSERT_NE(f, nullptr);
    f->open_mode = RQX_MODE_READ;
    f->close = [](GFILE*) {};
    f->jpeg = static_cast<GJPEG*>(calloc(1, sizeof(GJPEG)));
    int on = 1;
    ASSERT_EQ(rqx_set_hdr_data(f, RQX_HDR_JPEG_KEEP_OPEN, &on), 0);
    int closes = board_log().closes;
    board_log().refuse_close = fails;
    rqx_close(f);
    // A refused close is not counted by the board, so the count stays the same in the failing
    // pass. The failure is still visible to the caller as the last status.
    EXPECT_EQ(board_log().closes, closes + (fails ? 0 : 1));
    EXPECT_EQ(last_status(), fails ? RQX_HW_JPEG_CLOSE : RQX_OK);
  }
}

// ---- Library-wide values --------------------------------------------------------------------------------

struct RowGroup {
  // The first and last row of the group, both included. Rows of a group agree in everything but
  // their bits, where row i takes bits[i - first].
  int first, last;
  int standard;
  const char* name;
  int data_type, bands;
  std::vector<int> bits;  // one per row
  int compression;
  const char* compression_name;
};

// Both ends are included, so span(2, 8) gives seven values, one for each of the rows 24 to 30.
std::vector<int> span(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// The expected table, written out apart from the library's own so that a changed row is noticed.
// The order inside a group counts: rows 110 and 111 are 8 bits and then 4. It is built on the
// first call and handed out by reference.
const std::vector<RowGroup>& format_table_groups() {
  static const std::vector<RowGroup> groups = {
      {0, 0, 0, "CALV", 1, 1, {1}, -1, "Uncomp."},
      {1, 1, 0, "CALV", 2, 1, {8}, -1, "Uncomp."},
      {2, 2, 0, "CALV", 3, 1, {16}, -1, "Uncomp."},
      {3, 3, 0, "CALV", 4, 1, {32}, -1, "Uncomp."},
      {4, 4, 0, "CALV", 5, 1, {32}, -1, "Uncomp."},
      {5, 5, 0, "CALV", 6, 1, {64}, -1, "Uncomp."},
      {6, 6, 0, "CALV", 7, 1, {64}, -1, "Uncomp."},
      {7, 7, 0, "CALV", 9, 1, {1}, -1, "Run Length"},
      {8, 8, 0, "CALV", 10, 1, {8}, -1, "Run Length"},
      {9, 9, 0, "CALV", 23, 1, {1}, -1, "CCITT Group 3"},
      {10, 10, 0, "CALV", 24, 1, {1}, -1, "CCITT Group 4"},
      {11, 12, 0, "CALV", 26, 1, {8, 16}, -1, "Run Length"},
      {13, 13, 0, "CALV", 27, 3, {8}, -1, "Mod. Run Length"},
      {14, 14, 0, "CALV", 28, 3, {8}, -1, "Uncomp."},
      {15, 15, 0, "CALV", 29, 1, {8}, -1, "Mod. Run Length"},
      {16, 16, 0, "CALV", 30, 1, {8}, -1, "Jpeg"},
      {17, 17, 0, "CALV", 31, 3, {8}, -1, "Jpeg"},
      {18, 18, 0, "CALV", 32, 4, {8}, -1, "Jpeg"},
      {19, 19, 0, "CALV", 67, 4, {8}, -1, "Mod. Run Length"},
      {20, 20, 0, "CALV", 69, 4, {8}, -1, "Uncomp."},
      {21, 21, 1, "TIFF", 23, 1, {1}, 2, "CCITT Group 3b"},
      {22, 22, 1, "TIFF", 24, 1, {1}, 4, "CCITT Group 4"},
      {23, 23, 1, "TIFF", 1, 1, {1}, 1, "Uncomp."},
      {24, 30, 1, "TIFF", 2, 1, span(2, 8), 1, "Uncomp."},
      {31, 38, 1, "TIFF", 28, 3, span(1, 8), 1, "Uncomp."},
      {39, 46, 1, "TIFF", 69, 4, span(1, 8), 1, "Uncomp."},
      {47, 47, 1, "TIFF", 9, 1, {1}, 5, "LZW"},
      {48, 54, 1, "TIFF", 29, 1, span(2, 8), 5, "LZW"},
      {55, 62, 1, "TIFF", 27, 3, span(1, 8), 5, "LZW"},
      {63, 70, 1, "TIFF", 67, 4, span(1, 8), 5, "LZW"},
      {71, 71, 1, "TIFF", 9, 1, {1}, 32773, "Packbits"},
      {72, 78, 1, "TIFF", 29, 1, span(2, 8), 32773, "Packbits"},
      {79, 86, 1, "TIFF", 27, 3, span(1, 8), 32773, "Packbits"},
      {87, 94, 1, "TIFF", 67, 4, span(1, 8), 32773, "Packbits"},
      {95, 102, 2, "GIF", 29, 1, span(1, 8), 1, "LZW"},
      {103, 104, 3, "TGA", 28, 3, {5, 8}, 0, "Uncomp."},
      {105, 105, 3, "TGA", 2, 1, {8}, 0, "Uncomp."},
      {106, 107, 3, "TGA", 27, 3, {5, 8}, 1, "Comp."},
      {108, 108, 3, "TGA", 29, 1, {8}, 1, "Comp."},
      {109, 109, 4, "BMP", 28, 3, {8}, 0, "Uncomp."},
      {110, 111, 4, "BMP", 2, 1, {8, 4}, 0, "Uncomp."},
      {112, 112, 4, "BMP", 1, 1, {1}, 0, "Uncomp."},
      {113, 114, 4, "BMP", 29, 1, {8, 4}, 1, "Comp."},
      {115, 115, 4, "BMP", 9, 1, {1}, 1, "Comp."},
      {116, 116, 5, "PCX", 27, 3, {8}, 1, "Comp."},
      {117, 117, 5, "PCX", 9, 1, {1}, 1, "Comp."},
      {118, 119, 5, "PCX", 29, 1, {4, 8}, 1, "Comp."},
      {120, 120, 11, "CALS", 24, 1, {1}, 0, "Comp."},
      {121, 121, 6, "JFIF", 30, 1, {8}, -1, "Jpeg"},
      {122, 122, 6, "JFIF", 31, 3, {8}, -1, "Jpeg"},
      {123, 123, 8, "ADRI", 2, 1, {8}, 0, "Uncomp."},
      {124, 124, 8, "ADRG", 27, 3, {8}, 0, "Uncomp."},
      {125, 125, 18, "ASRP", 29, 1, {8}, 1, "Run Length"},
      {126, 126, 22, "USRP", 29, 1, {8}, 1, "Run Length"},
      {127, 127, 9, "ICO", 2, 1, {4}, -1, "Uncomp."},
      {128, 128, 9, "ICO", 1, 1, {1}, -1, "Uncomp."},
      {129, 129, 10, "SYM", 1, 1, {1}, -1, "Uncomp."},
      {130, 130, 12, "NITF", 1, 1, {1}, 0, "Uncomp."},
      {131, 137, 12, "NITF", 2, 1, span(2, 8), 0, "Uncomp."},
      {138, 145, 12, "NITF", 3, 1, span(9, 16), 0, "Uncomp."},
      {146, 146, 12, "NITF", 28, 3, {8}, 0, "Uncomp."},
      {147, 147, 13, "XBM", 1, 1, {1}, -1, "Uncomp."},
      {148, 148, 14, "PNM", 1, 1, {1}, 0, "Uncomp."},
      {149, 149, 14, "PNM", 2, 1, {8}, 0, "Uncomp."},
      {150, 150, 14, "PNM", 27, 3, {8}, 0, "Uncomp."},
      {151, 151, 14, "PNM", 1, 1, {1}, 7, "Ascii"},
      {152, 152, 14, "PNM", 2, 1, {8}, 7, "Ascii"},
      {153, 153, 14, "PNM", 27, 3, {8}, 7, "Ascii"},
      {154, 154, 15, "SUN", 1, 1, {1}, -1, "Uncomp."},
      {155, 155, 15, "SUN", 2, 1, {8}, -1, "Uncomp."},
      {156, 156, 15, "SUN", 27, 3, {8}, -1, "Uncomp."},
      {157, 157, 15, "SUN", 9, 1, {1}, -1, "Comp."},
      {158, 158, 16, "USGS", 2, 1, {8}, -1, "Uncomp."},
      {159, 159, 16, "USGS", 28, 3, {8}, -1, "Uncomp."},
      {160, 160, 17, "MRG", 1, 1, {1}, -1, "Uncomp."},
      {161, 163, 17, "MRG", 2, 1, span(2, 4), -1, "Uncomp."},
      {164, 164, 19, "HRF", 9, 1, {1}, -1, "Comp."},
      {165, 165, 19, "HRF", 29, 1, {8}, -1, "Comp."},
      {166, 166, 19, "HRF", 27, 3, {8}, -1, "Comp."},
      {167, 167, 19, "HRF", 1, 1, {1}, -1, "Uncomp."},
      {168, 168, 19, "HRF", 2, 1, {8}, -1, "Uncomp."},
      {169, 169, 19, "HRF", 28, 3, {8}, -1, "Uncomp."},
      {170, 170, 20, "NRL", 9, 1, {1}, -1, "Comp."},
      {171, 171, 20, "NRL", 29, 1, {8}, -1, "Comp."},
  };
  return groups;
}

TEST(Environment, FormatTableRows) {
  int32_t rows = 0;
  EXPECT_EQ(rqx_get_env(RQX_ENV_FORMAT_ROWS, &rows), 0);
  EXPECT_EQ(rows, 172);
  EXPECT_EQ(RQX_format_table_rows, 172);
  // For this id the value is itself a pointer, so the call is given the address of a pointer
  // variable. The ASSERT stops the test before the loop reads through a wrong one.
  const RQX_FORMAT_ROW* table = nullptr;
  EXPECT_EQ(rqx_get_env(RQX_ENV_FORMAT_TABLE, &table), 0);
  ASSERT_EQ(table, RQX_format_table);

  int covered = 0;
  for (const auto& g : format_table_groups()) {
    // Guards the index into bits below: a group whose list is shorter than its row range would be
    // read past its end.
    ASSERT_EQ(static_cast<int>(g.bits.size()), g.last - g.first + 1) << "group at row " << g.first;
    for (int i = g.first; i <= g.last; ++i, ++covered) {
      const RQX_FORMAT_ROW& row = table[i];
      SCOPED_TRACE(testing::Message() << "row " << i);
      EXPECT_EQ(row.standard, g.standard);
      EXPECT_STREQ(row.name, g.name);
      EXPECT_EQ(row.data_type, g.data_type);
      EXPECT_EQ(row.bands, g.bands);
      EXPECT_EQ(row.bits, g.bits[i - g.first]);
      EXPECT_EQ(row.compression, g.compression);
      EXPECT_STREQ(row.compression_name, g.compression_name);
    }
  }
  // Counts the rows visited, so a group missing from the expected list is found even if all the
  // others match.
  EXPECT_EQ(covered, 172);
}

TEST(Environment, DebugLevelLastStatusAndUnknownIds) {
  DebugLevel keep(0);
  int32_t v = 0x10;
  EXPECT_EQ(rqx_set_env(RQX_ENV_DEBUG, &v), 0);
  // Wipes the variable, so the 0x10 that follows was really read back and is not left over from
  // the set.
  v = 0;
  EXPECT_EQ(rqx_get_env(RQX_ENV_DEBUG, &v), 0);
  EXPECT_EQ(v, 0x10);
  EXPECT_EQ(rqx_debug_level(), 0x10);

  v = RQX_PAST_END;
  EXPECT_EQ(rqx_set_env(RQX_ENV_LAST_STATUS, &v), 0);
  EXPECT_EQ(last_status(), RQX_PAST_END);

  // The attempt returns 0 and changes nothing, so success from rqx_set_env does not prove that a
  // value was taken.
  v = 5;
  EXPECT_EQ(rqx_set_env(RQX_ENV_FORMAT_ROWS, &v), 0);
  EXPECT_EQ(rqx_get_env(RQX_ENV_FORMAT_ROWS, &v), 0);
  EXPECT_EQ(v, 172) << "the row count cannot be set";

  for (int id : {0, 1, 701, 706, 999}) {
    // An unknown id is no error here: both calls return 0 and the variable keeps its value. Header
    // ids behave differently and fail with RQX_BAD_FIELD, so a caller has to preset the variable
    // to notice.
    v = -4321;
    EXPECT_EQ(rqx_get_env(id, &v), 0) << id;
    EXPECT_EQ(v, -4321) << id;
    EXPECT_EQ(rqx_set_env(id, &v), 0) << id;
  }
}

}  // namespace
