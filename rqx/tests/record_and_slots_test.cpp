// The GFILE record itself: the defaults of a new record, what every default slot answers
// (and names in its message), refusal of records that are not live, tile geometry, the
// fax-coding sub-record and the pixel classes of the data types.

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;

unsigned char g_line[256];
// All four plane pointers share one buffer. The slots called with them are defaults that report
// the operation as unsupported, so the tests look only at the result and the status, not at
// pixels.
void* g_planes[4] = {g_line, g_line, g_line, g_line};

// ---- A new record -------------------------------------------------------------------------------

TEST(FreshRecord, HoldsTheDefaults) {
  // Record takes its GFILE from RQX_new_record and gives it to RQX_free_record when the test ends,
  // so these are the values a record has before an open or a format has touched it.
  Record r;
  EXPECT_EQ(r->tag, RQX_TAG);
  EXPECT_EQ(r->file, nullptr);
  EXPECT_EQ(r->name_copy, nullptr);
  EXPECT_EQ(r->width, 0);
  EXPECT_EQ(r->height, 0);
  EXPECT_EQ(r->bands, 1);
  EXPECT_EQ(r->bits, 8);
  EXPECT_EQ(r->current_line, 0);
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->data_type, RQX_DT_BYTE);
  EXPECT_EQ(r->open_mode, 0u);
  EXPECT_EQ(r->standard, -1);
  EXPECT_EQ(r->flags, RQX_F_SMOOTHING);
  EXPECT_EQ(r->comp_kind, 0);
  EXPECT_EQ(r->image_offset, 0);
  EXPECT_EQ(r->active_image, 0);
  // The two selectors start differently on purpose: the default setactiveov slot accepts negative
  // numbers and refuses 0, while the default setactiveimage slot accepts 0 and refuses 1. Both
  // starting values are thus ones that the defaults agree to.
  EXPECT_EQ(r->active_ov, -1);
  EXPECT_NE(r->lock, nullptr);
  EXPECT_EQ(r->specs, nullptr);
  EXPECT_EQ(r->tile, nullptr);
  EXPECT_EQ(r->cit, nullptr);
  EXPECT_EQ(r->colour_lookup, nullptr);
  EXPECT_EQ(r->line_offsets, nullptr);
  EXPECT_EQ(r->mmap, nullptr);
  EXPECT_EQ(r->vlt_bits, 0);
  for (uint32_t w : r->scratch) EXPECT_EQ(w, 0u);

  // The slots are compared by address. A format replaces just the ones it supports, and whatever
  // it leaves alone must still lead to a function that can be called.
  EXPECT_EQ(r->getline, &getline_dummy);
  EXPECT_EQ(r->get_line, &get_line_dummy);
  EXPECT_EQ(r->getline16, &getline16_dummy);
  EXPECT_EQ(r->get_line16, &get_line16_dummy);
  EXPECT_EQ(r->getlinefromtile, &getlinefromtile_dummy);
  EXPECT_EQ(r->getrleline, &getrleline_dummy);
  EXPECT_EQ(r->getrlestrip, &getrlestrip_dummy);
  EXPECT_EQ(r->get_interleaved, &get_interleaved_dummy);
  EXPECT_EQ(r->putline, &putline_dummy);
  EXPECT_EQ(r->put_line, &put_line_dummy);
  EXPECT_EQ(r->putline16, &putline16_dummy);
  EXPECT_EQ(r->put_line16, &put_line16_dummy);
  EXPECT_EQ(r->putrleline, &putrleline_dummy);
  EXPECT_EQ(r->put_interleaved, &put_interleaved_dummy);
  EXPECT_EQ(r->putlinetotile, &putlinetotile_dummy);
  EXPECT_EQ(r->gettile, &gettile_dummy);
  EXPECT_EQ(r->puttile, &puttile_dummy);
  EXPECT_EQ(r->gettile16, &gettile16_dummy);
  EXPECT_EQ(r->puttile16, &puttile16_dummy);
  EXPECT_EQ(r->getrletile, &getrletile_dummy);
  // The one slot in this list that starts out null. Code that wants to call it has to test the
  // pointer first, unlike its neighbours.
  EXPECT_EQ(r->putrletile, nullptr);
  EXPECT_EQ(r->gethdr, &gethdr_dummy);
  EXPECT_EQ(r->sethdr, &sethdr_dummy);
  EXPECT_EQ(r->getstat, &getstat_dummy);
  EXPECT_EQ(r->setstat, &setstat_dummy);
  EXPECT_EQ(r->getvlt, &getvlt_dummy);
  EXPECT_EQ(r->getformat, &getformat_dummy);
  EXPECT_EQ(r->getpacket, &getpacket_dummy);
  EXPECT_EQ(r->putpacket, &putpacket_dummy);
  EXPECT_EQ(r->copydata, &copydata_dummy);
  EXPECT_EQ(r->initstdhdr, &initstdhdr_dummy);
  EXPECT_EQ(r->initov, &initov_dummy);
  EXPECT_EQ(r->setactiveov, &setactiveov_dummy);
  EXPECT_EQ(r->wrthdr, &wrthdr_dummy);
  EXPECT_EQ(r->seek, &seek_dummy);
  EXPECT_EQ(r->getnumimages, &getnumimages_dummy);
  EXPECT_EQ(r->setnumimages, &setnumimages_dummy);
  EXPECT_EQ(r->setactiveimage, &setactiveimage_dummy);
  EXPECT_EQ(r->randomize, &randomize_dummy);
  EXPECT_EQ(r->rewind, &rewind_dummy);
  EXPECT_EQ(r->ckJPEG, &ckJPEG_dummy);
  EXPECT_EQ(r->close, &close_dummy);
  EXPECT_EQ(r->freespecs, &freespecs_dummy);
  EXPECT_EQ(r->getimageoff, &getimageoff_dummy);
}

TEST(FreshRecord, SetupDummyFuncsLeavesTheRunLengthTileWriterAlone) {
  Record r;
  // The same function goes into two slots, so the different outcome below can come only from how
  // RQX_setup_dummy_funcs treats each slot.
  auto mine = [](GFILE*, int, void**) { return 7; };
  r->putrletile = mine;
  r->putline = mine;
  r->seek = [](GFILE*, int) { return 0; };
  RQX_setup_dummy_funcs(r);
  // Still the installed function: the reset does not restore the null of a new record here. The
  // cast turns the lambda into the pointer type that the slot stores.
  EXPECT_EQ(r->putrletile, static_cast<RQX_LINE_FN>(mine));
  EXPECT_EQ(r->putline, &putline_dummy);
  EXPECT_EQ(r->seek, &seek_dummy);
}

// Some defaults accept the requests that already describe a plain file: one image, image 0
// selected, and a negative setactiveov number. The same slots refuse 2 images, image 1 and
// setactiveov 0 in the kDefaultSlots table. Success must leave the status at 0.
TEST(FreshRecord, DefaultsThatSucceed) {
  Record r;
  EXPECT_EQ(r->getnumimages(r), 1);
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->setactiveov(r, -1), 0);
  EXPECT_EQ(r->setactiveov(r, -5), 0);
  EXPECT_EQ(r->setnumimages(r, 1), 0);
  EXPECT_EQ(r->setactiveimage(r, 0), 0);
  EXPECT_EQ(r->status, 0);
}

TEST(FreshRecord, SeekMovesOnlyTheLineOfATiledFile) {
  Record r;
  r->width = 1000;
  r->height = 700;
  // The last status belongs to the process, not to the record, so a value left by an earlier test
  // would otherwise satisfy the check below.
  rqx_set_last_status(0);
  EXPECT_EQ(r->seek(r, 3), 1);
  EXPECT_EQ(r->status, RQX_UNSUPPORTED);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  // A refused seek must not move the line.
  EXPECT_EQ(r->current_line, 0);

  // Tiling the record is all that changes between the two seeks. The same slot with the same
  // argument then answers 0 instead of 1.
  ASSERT_EQ(RQX_init_tile_struct(r, 256, 0), 0);
  // The refused seek left RQX_UNSUPPORTED in the record. It is cleared by hand so that the final
  // status check speaks for the second seek alone.
  r->status = 0;
  EXPECT_EQ(r->seek(r, 3), 0);
  EXPECT_EQ(r->current_line, 3);
  EXPECT_EQ(r->status, 0);
}

// ---- What each default slot answers -------------------------------------------------------------

struct DefaultSlotCase {
  // Also used as the name of the generated test, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* slot;
  // Not unique: gettile and gettile16 share one text, as do puttile and puttile16. It is pasted
  // into a regular expression unescaped, so it must not contain pattern characters.
  const char* message;      // extra text of its debug message
  int result;               // with a live record
  int bad_result;           // with a record that is not live
  // Every row has the same two-record signature so that one test body can drive them all. Rows for
  // slots that work on a single record ignore the second argument.
  int (*call)(GFILE*, GFILE*);
  bool pair;                // fails on the other record too
};

// Wraps a line or tile slot; these share the argument list of record, count and planes.
#define LINE(fn) [](GFILE* f, GFILE*) { return fn(f, 1, g_planes); }
// Slots without a return value answer a fixed 0, which is why both result columns of their rows
// are 0. Their checks rest on the status and the message.
#define VOIDCALL(fn) [](GFILE* f, GFILE*) { fn(f); return 0; }

// The failure value differs by slot: most line and tile calls give 1, the getrle ones 0, and
// header-like calls give 0 on a live record but 1 on a dead one. Arguments are picked to be
// refused: setactiveov gets 0, setnumimages 2 and setactiveimage 1, since -1, 1 and 0 would
// succeed. getnumimages has no row because its default succeeds on a live record.
const DefaultSlotCase kDefaultSlots[] = {
    {"getline", "Getline", 1, 1, LINE(getline_dummy), false},
    {"get_line", "Get_line", 1, 1, LINE(get_line_dummy), false},
    {"getline16", "Getline16", 1, 1, LINE(getline16_dummy), false},
    {"get_line16", "Get_line16", 1, 1, LINE(get_line16_dummy), false},
    {"getlinefromtile", "Getlinefromtile", 1, 1, LINE(getlinefromtile_dummy), false},
    {"getrleline", "Getrleline", 0, 0, LINE(getrleline_dummy), false},
    {"getrlestrip", "Getrlestrip", 0, 0, LINE(getrlestrip_dummy), false},
    {"putline", "Putline", 1, 1, LINE(putline_dummy), false},
    {"put_line", "Put_line", 1, 1, LINE(put_line_dummy), false},
    {"putline16", "Putline16", 1, 1, LINE(putline16_dummy), false},
    {"put_line16", "Put_line16", 1, 1, LINE(put_line16_dummy), false},
    {"putrleline", "Putrleline", 1, 1, LINE(putrleline_dummy), false},
    {"putlinetotile", "Putlinetotile", 1, 1, LINE(putlinetotile_dummy), false},
    {"gettile", "Gettile", 1, 1, LINE(gettile_dummy), false},
    {"puttile", "Puttile", 1, 1, LINE(puttile_dummy), false},
    {"gettile16", "Gettile", 1, 1, LINE(gettile16_dummy), false},
    {"puttile16", "Puttile", 1, 1, LINE(puttile16_dummy), false},
    {"getrletile", "Getrletile", 0, 0, LINE(getrletile_dummy), false},
    {"gethdr", "Get hdr data", 0, 1, [](GFILE* f, GFILE*) { int v = 0; return gethdr_dummy(f, 5, &v); }, false},
    {"sethdr", "Set hdr data", 0, 1, [](GFILE* f, GFILE*) { int v = 0; return sethdr_dummy(f, 5, &v); }, false},
    {"getstat", "Get_stat", 0, 1, [](GFILE* f, GFILE*) { GSTAT s{}; return getstat_dummy(f, &s); }, false},
    {"setstat", "Set_stat", 0, 1, [](GFILE* f, GFILE*) { GSTAT s{}; return setstat_dummy(f, &s); }, false},
    {"getvlt", "Get_vlt", 0, 1, [](GFILE* f, GFILE*) { GVLT v[4]{}; return getvlt_dummy(f, v); }, false},
    {"getformat", "Get format", 2, -1, [](GFILE* f, GFILE*) { return getformat_dummy(f); }, false},
    {"getpacket", "Get packet", 0, 1, [](GFILE* f, GFILE*) { return getpacket_dummy(f, g_line); }, false},
    {"putpacket", "Put Packet", 0, 1, [](GFILE* f, GFILE*) { return putpacket_dummy(f, g_line); }, false},
    {"copydata", "copydata", 1, 1, [](GFILE* f, GFILE* o) { return copydata_dummy(f, o); }, true},
    {"initstdhdr", "init std hdr", 1, 1, [](GFILE* f, GFILE* o) { return initstdhdr_dummy(f, o); }, true},
    {"initov", "init ov", 1, 1, [](GFILE* f, GFILE* o) { return initov_dummy(f, o); }, true},
    {"setactiveov", "setactiveov", 1, 1, [](GFILE* f, GFILE*) { return setactiveov_dummy(f, 0); }, false},
    {"wrthdr", "Wrt_hdr", 0, 1, [](GFILE* f, GFILE*) { return wrthdr_dummy(f); }, false},
    {"seek", "Seek", 1, 1, [](GFILE* f, GFILE*) { return seek_dummy(f, 2); }, false},
    {"setnumimages", "Set Number of Images", 1, 1, [](GFILE* f, GFILE*) { return setnumimages_dummy(f, 2); }, false},
    {"setactiveimage", "Set Active Image", 1, 1, [](GFILE* f, GFILE*) { return setactiveimage_dummy(f, 1); }, false},
    {"randomize", "Randomize", 1, 1, [](GFILE* f, GFILE*) { return randomize_dummy(f); }, false},
    {"rewind", "Rewind", 0, 0, VOIDCALL(rewind_dummy), false},
    {"ckJPEG", "ckJPEG", 0, 0, VOIDCALL(ckJPEG_dummy), false},
    {"close", "Close", 0, 0, VOIDCALL(close_dummy), false},
    {"freespecs", "Free specs", 0, 0, VOIDCALL(freespecs_dummy), false},
    {"getimageoff", "Get Image Offset", 0, 0,
     [](GFILE* f, GFILE*) { return static_cast<int>(getimageoff_dummy(f)); }, false},
};

#undef LINE
#undef VOIDCALL

// GoogleTest finds this by argument-dependent lookup. Without it, a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const DefaultSlotCase& c, std::ostream* os) { *os << c.slot; }

class DefaultSlot : public testing::TestWithParam<DefaultSlotCase> {};

// Calls the default directly on a live record and checks its three reports: the return value, the
// status in both the record and the process, and the debug message.
TEST_P(DefaultSlot, ReportsTheOperationAsUnsupported) {
  const DefaultSlotCase& c = GetParam();
  Record r, other;
  // The record has a size but no tiles. That matters for the seek row, as the default seek
  // succeeds on a tiled record.
  r->width = 16;
  r->height = 4;
  rqx_set_last_status(0);
  // The test environment switches debugging off, so it is raised here to get the message. The
  // destructor puts the old level back when the test ends.
  DebugLevel debug(1);
  // Capture covers the slot call alone, because the pattern below has to match the whole of the
  // captured text.
  testing::internal::CaptureStderr();
  int result = c.call(r, other);
  std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(result, c.result);
  EXPECT_EQ(r->status, RQX_UNSUPPORTED);
  EXPECT_EQ(last_status(), RQX_UNSUPPORTED);
  // Slots that take two records must mark both of them, not just the one whose slot was called.
  if (c.pair) {
    EXPECT_EQ(other->status, RQX_UNSUPPORTED);
  }
  // The trailing + lets the message repeat, since a slot that fails on two records may report
  // each. The file name part excludes slashes, so a message that prints a directory path fails.
  EXPECT_THAT(err, testing::MatchesRegex("(This function is unsupported for the current format:\n " +
                                         std::string(c.message) + " - source code file [^ /\n]+, line [0-9]+\n)+"));
}

TEST_P(DefaultSlot, RefusesARecordThatIsNotLive) {
  const DefaultSlotCase& c = GetParam();
  // Bare storage with the size and alignment of a record. Being all zero, it has no valid tag and
  // no usable lock or slots, so the tag has to be checked before anything else is used.
  alignas(GFILE) unsigned char raw[sizeof(GFILE)];
  memset(raw, 0, sizeof raw);
  auto* bad = reinterpret_cast<GFILE*>(raw);
  // The second record is live, so in the rows that take a pair the refusal must come from the
  // first.
  Record other;
  rqx_set_last_status(0);
  int result = c.call(bad, other);
  EXPECT_EQ(result, c.bad_result);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
  // Comparing every byte shows that the refusal did not even store a status in the dead record.
  // The process-wide last status is the only place it is reported.
  unsigned char zero[sizeof(GFILE)] = {};
  EXPECT_EQ(memcmp(raw, zero, sizeof raw), 0) << "the record was written to";
}

INSTANTIATE_TEST_SUITE_P(Slots, DefaultSlot, testing::ValuesIn(kDefaultSlots),
                         [](const testing::TestParamInfo<DefaultSlotCase>& info) {
                           return std::string(info.param.slot);
                         });

// Kept apart from the table, whose rows must also fail on a live record. On a live record this
// slot returns 1, so -1 is what tells a dead record from a file with one image.
TEST(DefaultSlotsOnBadRecord, NumberOfImagesIsMinusOne) {
  alignas(GFILE) unsigned char raw[sizeof(GFILE)] = {};
  rqx_set_last_status(0);
  EXPECT_EQ(getnumimages_dummy(reinterpret_cast<GFILE*>(raw)), -1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
}

// ---- Records that are not live -------------------------------------------------------------------

struct PublicCall {
  const char* name;
  // Must return 1 when the record is refused, which is the one result all the BadRecord tests
  // expect.
  int (*call)(GFILE*);
};

unsigned char g_buf[4096];
// Four separate planes of 1024 bytes each, cut from g_buf.
void* g_bufs[4] = {g_buf, g_buf + 1024, g_buf + 2048, g_buf + 3072};

// Close and flush return nothing, so their rows supply the 1 themselves and prove the refusal only
// through the last status and the untouched bytes. Reading a header field appears twice because
// asking for the status must be refused on a dead record just like asking for the width. The copy
// row passes the dead record on both sides; mixed pairs have their own test below.
const PublicCall kPublicCalls[] = {
    {"close", [](GFILE* f) { rqx_close(f); return 1; }},
    {"flush", [](GFILE* f) { rqx_flush(f); return 1; }},
    {"get_hdr_data", [](GFILE* f) { int v = 0; return rqx_get_hdr_data(f, RQX_HDR_WIDTH, &v); }},
    {"get_hdr_data_702", [](GFILE* f) { int v = 0; return rqx_get_hdr_data(f, RQX_HDR_STATUS, &v); }},
    {"set_hdr_data", [](GFILE* f) { int v = 5; return rqx_set_hdr_data(f, RQX_HDR_WIDTH, &v); }},
    {"get_stat", [](GFILE* f) { GSTAT s{}; return rqx_get_stat(f, &s); }},
    {"set_stat", [](GFILE* f) { GSTAT s{}; return rqx_set_stat(f, &s); }},
    {"get_vlt", [](GFILE* f) { GVLT v[4]{}; return rqx_get_vlt(f, v); }},
    {"put_vlt", [](GFILE* f) { static GVLT v[4]{}; return rqx_put_vlt(f, v); }},
    {"get_packet_data", [](GFILE* f) { return rqx_get_packet_data(f, g_buf); }},
    {"put_packet_data", [](GFILE* f) { return rqx_put_packet_data(f, g_buf); }},
    {"write_header", [](GFILE* f) { return rqx_write_header(f); }},
    {"copy_data_to_itself", [](GFILE* f) { return rqx_copy_data(f, f); }},
    {"get_line", [](GFILE* f) { return rqx_get_line(f, g_buf); }},
    {"get_rgb_line", [](GFILE* f) { return rqx_get_rgb_line(f, g_bufs[0], g_bufs[1], g_bufs[2]); }},
    {"get_cmyk_line", [](GFILE* f) { return rqx_get_cmyk_line(f, g_bufs[0], g_bufs[1], g_bufs[2], g_bufs[3]); }},
    {"get_multiband_line", [](GFILE* f) { return rqx_get_multiband_line(f, 2, g_bufs); }},
    {"get_interleaved_line", [](GFILE* f) { return rqx_get_interleaved_line(f, g_buf); }},
    {"get_line16", [](GFILE* f) { return rqx_get_line16(f, g_buf); }},
    {"get_rle_line", [](GFILE* f) { int n = 100; return rqx_get_rle_line(f, g_buf, &n); }},
    {"get_file_area", [](GFILE* f) { return rqx_get_file_area(f, 0, 0, 3, 2, g_bufs[0], nullptr, nullptr); }},
    {"put_line", [](GFILE* f) { return rqx_put_line(f, g_buf); }},
    {"put_rgb_line", [](GFILE* f) { return rqx_put_rgb_line(f, g_bufs[0], g_bufs[1], g_bufs[2]); }},
    {"put_cmyk_line", [](GFILE* f) { return rqx_put_cmyk_line(f, g_bufs[0], g_bufs[1], g_bufs[2], g_bufs[3]); }},
    {"put_multiband_line", [](GFILE* f) { return rqx_put_multiband_line(f, 2, g_bufs); }},
    {"put_interleaved_line", [](GFILE* f) { return rqx_put_interleaved_line(f, g_buf); }},
    {"put_line16", [](GFILE* f) { return rqx_put_line16(f, g_buf); }},
    {"put_rle_line", [](GFILE* f) { return rqx_put_rle_line(f, g_buf, 10); }},
    {"put_comp_data", [](GFILE* f) { return rqx_put_comp_data(f, g_buf, 10); }},
    {"seek", [](GFILE* f) { return rqx_seek(f, 1); }},
    {"skip", [](GFILE* f) { return rqx_skip(f, 1); }},
    {"tell", [](GFILE* f) { return rqx_tell(f); }},
    {"set_active_ov", [](GFILE* f) { return rqx_set_active_ov(f, 1); }},
    {"set_active_image", [](GFILE* f) { return rqx_set_active_image(f, 1); }},
    {"putline_error_check", [](GFILE* f) { return putline_error_check(f); }},
};

void PrintTo(const PublicCall& c, std::ostream* os) { *os << c.name; }

// Each row runs against three kinds of dead record: zero-filled, null, and complete except for its
// tag.
class BadRecord : public testing::TestWithParam<PublicCall> {};

TEST_P(BadRecord, ZeroFilledRecordIsRefusedAndLeftAlone) {
  alignas(GFILE) unsigned char raw[sizeof(GFILE)];
  memset(raw, 0, sizeof raw);
  rqx_set_last_status(0);
  int r = GetParam().call(reinterpret_cast<GFILE*>(raw));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
  unsigned char zero[sizeof(GFILE)] = {};
  EXPECT_EQ(memcmp(raw, zero, sizeof raw), 0) << "the record was written to";
}

// With no record to hold a status, the last status is the only trace of the error.
TEST_P(BadRecord, NullRecordIsRefused) {
  rqx_set_last_status(0);
  EXPECT_EQ(GetParam().call(nullptr), 1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
}

// Everything but the tag is in order here: the lock, the slots, the size and the open mode are all
// usable. Only the tag can therefore explain the refusal, which a zero-filled record could not
// show.
TEST_P(BadRecord, RecordWithAWrongTagIsRefusedAndLeftAlone) {
  Record rec;
  rec->tag = RQX_TAG + 1;
  rec->bits = 16;  // tempts the interleaved calls into their own check first
  rec->width = 8;
  rec->height = 8;
  rec->open_mode = RQX_MODE_WRITE_MODIFY;
  // A marker value: a call that stored or cleared a status in the record would change it, and the
  // byte comparison would then fail.
  rec->status = 0x77;
  // Taken after the last change to the record, so that any difference found later was made by the
  // call.
  std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(rec.get()),
                                    reinterpret_cast<unsigned char*>(rec.get()) + sizeof(GFILE));
  rqx_set_last_status(0);
  EXPECT_EQ(GetParam().call(rec), 1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
  EXPECT_EQ(memcmp(before.data(), rec.get(), sizeof(GFILE)), 0) << "the record was written to";
  // The tag has to be valid again before the destructor of rec hands the record to
  // RQX_free_record.
  rec->tag = RQX_TAG;
}

INSTANTIATE_TEST_SUITE_P(Functions, BadRecord, testing::ValuesIn(kPublicCalls),
                         [](const testing::TestParamInfo<PublicCall>& info) {
                           return std::string(info.param.name);
                         });

TEST(BadRecordPair, CopyIsRefusedWhenEitherRecordIsNotLive) {
  Record good;
  good->open_mode = RQX_MODE_READ;
  alignas(GFILE) unsigned char raw[sizeof(GFILE)] = {};
  auto* bad = reinterpret_cast<GFILE*>(raw);
  rqx_set_last_status(0);
  EXPECT_EQ(rqx_copy_data(good, bad), 1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
  // Cleared between the two calls, or the second check could pass on the status left by the first.
  rqx_set_last_status(0);
  EXPECT_EQ(rqx_copy_data(bad, good), 1);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
  // The live partner stays unmarked in both orders. This differs from the default copydata slot,
  // which sets a status in both records when both are live.
  EXPECT_EQ(good->status, 0);
}

// ---- Tiles ------------------------------------------------------------------------------------------

struct TileStep {
  uint32_t tile_width;
  uint32_t tile_height;
  // When false, the tile pointer must be null and the remaining fields of the step are not
  // checked.
  bool tiled;
  uint32_t width, height;  // tile size after the call
  // Tile counts are rounded up so that partial tiles at the right and bottom edges count too.
  int across, down;
};

// One record goes through all the steps, so each call starts from the tiling left by the one
// before and the order of the table matters. It covers setting, resizing, removing and setting
// again.
TEST(TileStruct, TileSizesAndCounts) {
  Record r;
  r->width = 1000;
  r->height = 700;
  // The image is 1000 by 700. Tiles of 300 by 200 give 3.33 and 3.5, hence 4 by 4; tiles of 128 by
  // 64 give 7.8 and 10.9, hence 8 by 11. With 256 and height 0 the tile is square, giving 3.9 and
  // 2.7, hence 4 by 3.
  const TileStep steps[] = {
      {0, 100, false, 0, 0, 0, 0},        // a zero width leaves an untiled file untiled
      {0, 0, false, 0, 0, 0, 0},
      {512, 0, true, 512, 512, 2, 2},     // height 0: square tiles
      {300, 200, true, 300, 200, 4, 4},
      {256, 0, true, 256, 256, 4, 3},
      {0, 0, false, 0, 0, 0, 0},          // both 0 untiles
      {128, 64, true, 128, 64, 8, 11},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "tile " << s.tile_width << " x " << s.tile_height);
    ASSERT_EQ(RQX_init_tile_struct(r, s.tile_width, s.tile_height), 0);
    EXPECT_EQ((r->flags & RQX_F_TILED) != 0, s.tiled);
    if (!s.tiled) {
      EXPECT_EQ(r->tile, nullptr);
      // There is no tile structure to look at in an untiled step.
      continue;
    }
    ASSERT_NE(r->tile, nullptr);
    EXPECT_EQ(r->tile->tile_width, s.width);
    EXPECT_EQ(r->tile->tile_height, s.height);
    EXPECT_EQ(r->tile->tiles_across, s.across);
    EXPECT_EQ(r->tile->tiles_down, s.down);
  }
}

TEST(TileStruct, NewSizeReleasesTheTileBuffer) {
  Record r;
  r->width = 100;
  r->height = 100;
  ASSERT_EQ(RQX_init_tile_struct(r, 64, 64), 0);
  // Stands for a buffer sized for the old tiles. The test does not free it: from here on it
  // belongs to the record, and the next change of tile size has to drop it.
  r->tile->row_buffer = static_cast<unsigned char*>(malloc(64 * 100));
  ASSERT_EQ(RQX_init_tile_struct(r, 32, 32), 0);
  EXPECT_EQ(r->tile->row_buffer, nullptr);
  // 100 / 32 is 3.125, so 4 tiles, where tiles of 64 needed 2. The counts are worked out anew.
  EXPECT_EQ(r->tile->tiles_across, 4);
}

// A new record is 0 by 0. Setting a tile size before the image size is known still succeeds and
// keeps the size, but leaves both counts at 0.
TEST(TileStruct, EmptyImageHasNoTileCounts) {
  Record r;
  ASSERT_EQ(RQX_init_tile_struct(r, 128, 0), 0);
  ASSERT_NE(r->tile, nullptr);
  EXPECT_EQ(r->tile->tile_width, 128u);
  EXPECT_EQ(r->tile->tiles_across, 0);
  EXPECT_EQ(r->tile->tiles_down, 0);
}

// ---- Fax-coding sub-record --------------------------------------------------------------------------

TEST(CitStruct, StartsEmptyWithTheBitReversalTable) {
  Record r;
  int32_t strip = 0;
  // Asking for the strip height works even without the sub-record and gives -1, the same value a
  // new sub-record starts with.
  ASSERT_EQ(rqx_get_hdr_data(r, RQX_HDR_CCITT_STRIP_LINES, &strip), 0);
  EXPECT_EQ(strip, -1);

  ASSERT_EQ(RQX_init_cit_struct(r), 0);
  ASSERT_NE(r->cit, nullptr);
  const GCIT* c = r->cit;
  EXPECT_EQ(c->runs, nullptr);
  EXPECT_EQ(c->coded, nullptr);
  EXPECT_EQ(c->encoder, nullptr);
  EXPECT_EQ(c->undecoded, 1);
  EXPECT_EQ(c->runs_may_grow, 1);
  EXPECT_EQ(c->strip_height, -1);
  EXPECT_EQ(c->saved_count, 0);
  // A few entries written out by hand, so that the table is not checked solely against the loop
  // below, which could share a mistake with it.
  EXPECT_EQ(c->bitrev[0], 0);
  EXPECT_EQ(c->bitrev[1], 128);
  EXPECT_EQ(c->bitrev[2], 64);
  EXPECT_EQ(c->bitrev[3], 192);
  for (int i = 0; i < 256; ++i) {
    int rev = 0;
    for (int b = 0; b < 8; ++b) {
      // Bit b moves to bit 7 - b. For i = 3, bits 0 and 1 are set, giving 0x80 | 0x40 = 192.
      if (i & (1 << b)) rev |= 0x80 >> b;
    }
    ASSERT_EQ(c->bitrev[i], rev) << i;
  }
  // Changed directly in the sub-record to show that the header query reads the current value from
  // there.
  r->cit->strip_height = 16;
  ASSERT_EQ(rqx_get_hdr_data(r, RQX_HDR_CCITT_STRIP_LINES, &strip), 0);
  EXPECT_EQ(strip, 16);

  RQX_free_cit_struct(r);
  // The pointer must be cleared, as that is what makes the second call below harmless.
  EXPECT_EQ(r->cit, nullptr);
  RQX_free_cit_struct(r);  // nothing to free
}

// ---- Pixel classes -------------------------------------------------------------------------------------

TEST(PixelClass, FromDataTypeAndBits) {
  // For data types 10 and 26 the class follows the bit count, and the rows sit on both sides of
  // each limit: 8 gives 1 and 9 gives 3, 16 gives 3 and 17 gives 4, 32 gives 4 and 33 gives -1. A
  // single bit gives 2. Types 2 and 28 keep their class at 8 and at 16 bits. The last rows are
  // type numbers without a class, which give -1.
  struct Case {
    int data_type, bits, expected;
  } cases[] = {
      {25, 8, 0}, {27, 8, 0}, {28, 8, 0}, {31, 8, 0}, {28, 16, 0},
      {10, 1, 2}, {26, 1, 2}, {10, 4, 1}, {26, 8, 1}, {10, 9, 3}, {26, 12, 3}, {26, 16, 3},
      {10, 17, 4}, {26, 32, 4}, {26, 33, -1}, {26, 40, -1}, {10, 64, -1},
      {2, 8, 1}, {29, 8, 1}, {30, 8, 1}, {2, 16, 1},
      {1, 1, 2}, {9, 1, 2}, {23, 1, 2}, {24, 1, 2},
      {3, 16, 3}, {4, 32, 4}, {5, 32, 5}, {6, 64, 6}, {7, 64, 7}, {8, 8, 8},
      {32, 8, 10}, {67, 8, 10}, {69, 8, 10},
      {0, 8, -1}, {11, 8, -1}, {22, 8, -1}, {65, 8, -1}, {68, 8, -1}, {100, 8, -1},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the others.
    EXPECT_EQ(RQX_pixel_class(c.data_type, c.bits), c.expected)
        << "data type " << c.data_type << ", " << c.bits << " bits";
  }
}

}  // namespace
