// Status codes and debug output: the message of every status with its extra text, source
// file and line in their places, silence while debugging is off, the bad-record message,
// the debug level taken from RQX_DEBUG at open, the JPEG board's texts, and the last
// status being kept per thread.

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using testing::HasSubstr;
using testing::StartsWith;

// Order in which the extra text, source file and line fill the placeholders of a message. snprintf
// takes its arguments unchecked when the format is not a literal, so an entry with the wrong order
// would hand the int line to a %s, which is undefined behaviour, and not just print a wrong text.
enum class Order { kExtraFileLine, kLineFileExtra, kExtraLineFile };

// One row of the expected table. The text is the raw format with its placeholders still in it,
// because it is checked twice: expanded against the printed output, and as it stands against
// RQX_status_text.
struct StatusText {
  int32_t code;
  const char* text;
  Order order;
};

// Fallback text for codes without a text of their own. Two codes inside the regular range,
// 0x0C2A80AE and 0x0C2A8116, use it as well.
const char* const kGeneric = "Generic error at line %d of file %s: %s\n";
const char* const kHardwareJpeg =
    "A Hardware JPEG error has occurred. \nThis platform may not support JPEG hardware: %s - source code file %s, "
    "line %d\n";
const char* const kNotStandard = "This file does not follow the %s standard- error found at source code file %s, line %d\n";
const char* const kNoOutputBuffer = "There is no output buffer for the requested function\n%s source file %s, line %d\n";
const char* const kStatusFeature =
    "This file contains features unsupported for the current format: %s - source code file %s, line %d\n";

// Expected message of each status. The listed codes run from 0x0C2A8016 to 0x0C2A8186 in steps of
// 8, and a new code in that range needs a row here or EveryCodeOfTheRangeHasAnEntry fails. The
// rows at the end probe the edges of the lookup: 0x0C2A800E is one step below the first code,
// 0x0C2A818E one step above the last, and 0x0C2A8017 lies between two steps, so a lookup that
// rounds to the nearest step would give the wrong text.
const StatusText kTexts[] = {
    {0x0C2A8016,
     "The buffer passed in for the RLE line function was too small to hold the data: %s source file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A801E,
     "An attempt was made to modify a compressed file at some position other than the end of the file.\n line %d "
     "of source code file %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A8026, kHardwareJpeg, Order::kExtraFileLine},
    {0x0C2A802E,
     "The raster file %s could not be opened. \nCheck permissions and filename. \nFailure occured at line %d of "
     "source code file %s:\n",
     Order::kExtraLineFile},
    {0x0C2A8036, "Reading of raster file failed when executing line %d of source code file %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A803E, "Writing of raster file failed when executing line %d of source code file %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A8046,
     "The packets or vlt added to this file are too large to fit in the existing header. \n%s - error found at "
     "source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A804E,
     "The GFILE pointer that was passed in is corrupt: %s\nThe problem was found at : source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A8056,
     "An attempt was made to write *lines* out of order\nto a tiled file. This happened on line %d of source code "
     "\nfile %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A805E,
     "The image size requested for this file is invalid.\n%s - error found at source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A8066,
     "This field id passed in to rqx_get/set_hdr_data is not valid.\n%s - error found at source code file %s, line "
     "%d\n",
     Order::kExtraFileLine},
    {0x0C2A806E,
     "This field value passed in to rqx_set_hdr_data is not in the range of valid values.\n%s - error found at "
     "source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A8076, kNotStandard, Order::kExtraFileLine},
    {0x0C2A807E, kNotStandard, Order::kExtraFileLine},
    {0x0C2A8086,
     "The requested multi-image image does not exist : %s- error found at source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A808E, "The requested overview does not exist : %s- error found at source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A8096,
     "An operation that requires a certain tile size was requested for this file.\n%s - error found at source "
     "code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A809E, kHardwareJpeg, Order::kExtraFileLine},
    {0x0C2A80A6, "Malloc failed at line %d of source code file %s: %s\n", Order::kLineFileExtra},
    {0x0C2A80AE, kGeneric, Order::kLineFileExtra},
    {0x0C2A80B6, kHardwareJpeg, Order::kExtraFileLine},
    {0x0C2A80BE, kNoOutputBuffer, Order::kExtraFileLine},
    {0x0C2A80C6, "There are no overviews for the requested function\n%s source file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A80CE, "There are no packets for the requested function\n%s source file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A80D6,
     "An operation that requires read permission was \nrequested on a file open for write only.\n line %d of "
     "source code file %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A80DE, "The requested tag does not exist.\n%s source file %s, line %d\n", Order::kExtraFileLine},
    {0x0C2A80E6,
     "A VLT or colortable was requested, but none was \nfound in the file. This occurred on line %d of \nsource "
     "code file %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A80EE,
     "An operation that requires write permission was \nrequested on a file open for read only.\n line %d of "
     "source code file %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A80F6, kNoOutputBuffer, Order::kExtraFileLine},
    {0x0C2A80FE, "There are %s file.\n- error found at source code file %s, line %d\n", Order::kExtraFileLine},
    {0x0C2A8106,
     "An attempt was made to seek, read or write past the \nend of the file. This happened on line %d of source "
     "code \nfile %s: %s\n",
     Order::kLineFileExtra},
    {0x0C2A810E,
     "An operation that only makes sense on an untiled file was requested for this tiled file: %s \n- error found "
     "at source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A8116, kGeneric, Order::kLineFileExtra},
    {0x0C2A811E, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A8126, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A812E, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A8136, "This function is unsupported for the current format:\n %s - source code file %s, line %d\n",
     Order::kExtraFileLine},
    {0x0C2A813E, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A8146, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A814E, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A8156, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A815E, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A8166, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A816E, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A8176, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A817E, kStatusFeature, Order::kExtraFileLine},
    {0x0C2A8186,
     "An operation that only makes sense on a tiled file was requested for this untiled file: %s \n- error found "
     "at source code file %s, line %d\n",
     Order::kExtraFileLine},
    // codes without a text of their own
    {0x0C2A800E, kGeneric, Order::kLineFileExtra},
    {0, kGeneric, Order::kLineFileExtra},
    {0x0C2A8017, kGeneric, Order::kLineFileExtra},
    {0x0C2A818E, kGeneric, Order::kLineFileExtra},
    {-1, kGeneric, Order::kLineFileExtra},
};

// Expands the format the way the library is expected to. The extra text must not be null, since a
// null for %s is undefined in snprintf; the test for a null extra text therefore spells its
// expected strings out.
std::string expected_text(const StatusText& t, const char* file, int line, const char* extra) {
  char buf[2048];
  // Each case passes the same three values in the order the format reads them. A new enumerator
  // needs its own case, as buf is not initialised and would otherwise be returned unset.
  switch (t.order) {
    case Order::kExtraFileLine: snprintf(buf, sizeof buf, t.text, extra, file, line); break;
    case Order::kLineFileExtra: snprintf(buf, sizeof buf, t.text, line, file, extra); break;
    case Order::kExtraLineFile: snprintf(buf, sizeof buf, t.text, extra, line, file); break;
  }
  return buf;
}

// Returns what one direct call prints on stderr. Googletest allows one stderr capture at a time,
// so this must not be called while a test has its own capture open. No debug level is set here, so
// the tests using it expect the text at whatever level is current.
std::string printed(int32_t code, const char* file, int line, const char* extra) {
  testing::internal::CaptureStderr();
  RQX_print_debug_error_messages(code, file, line, extra);
  return testing::internal::GetCapturedStderr();
}

TEST(StatusMessages, EveryCodePrintsItsTextWithItsArgumentsInPlace) {
  for (const auto& t : kTexts) {
    SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << t.code);
    EXPECT_EQ(printed(t.code, "rqx_probe.cpp", 4321, "EXTRA TEXT"),
              expected_text(t, "rqx_probe.cpp", 4321, "EXTRA TEXT"));
    // Compares characters, not pointers, against the unexpanded format, so a changed placeholder
    // is caught here even if the printed result happens to look the same.
    EXPECT_STREQ(RQX_status_text(t.code), t.text);
  }
}

// Guards the table above and not the library: without it a code left out of kTexts would simply go
// untested.
TEST(StatusMessages, EveryCodeOfTheRangeHasAnEntry) {
  std::vector<int32_t> listed;
  for (const auto& t : kTexts) listed.push_back(t.code);
  // The last code is included, which makes (0x186 - 0x016) / 8 + 1 = 47 codes to find.
  for (int32_t code = 0x0C2A8016; code <= 0x0C2A8186; code += 8) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), code), listed.end()) << std::hex << code;
  }
}

// A null extra text has to become an empty string before it is formatted, or the output would
// depend on what the C library does with a null %s. One message of each common order is tried:
// extra text last, and extra text first.
TEST(StatusMessages, NullExtraTextPrintsAsEmpty) {
  EXPECT_EQ(printed(RQX_NO_MEMORY, "a.cpp", 7, nullptr), "Malloc failed at line 7 of source code file a.cpp: \n");
  EXPECT_EQ(printed(RQX_BAD_GFILE, "a.cpp", 7, nullptr),
            "The GFILE pointer that was passed in is corrupt: \nThe problem was found at : source code file a.cpp, "
            "line 7\n");
}

// The extra text alone is longer than the message may become. The lower bound of 2000 shows that
// the message is shortened and not dropped, the upper bound of 2048 that it stays within the
// buffer size.
TEST(StatusMessages, OverlongExtraTextIsCutToTheMessageBuffer) {
  std::string extra(5000, 'x');
  std::string out = printed(RQX_READ_FAILED, "b.cpp", 9, extra.c_str());
  // In this message line and file come before the extra text, so they must survive the cut. The
  // closing newline is not checked, as it stands after the 5000 characters.
  EXPECT_THAT(out, StartsWith("Reading of raster file failed when executing line 9 of source code file b.cpp: xxx"));
  EXPECT_LE(out.size(), 2048u);
  EXPECT_GE(out.size(), 2000u);
}

// ---- When messages are printed ---------------------------------------------------------------------

TEST(DebugOutput, NothingIsPrintedWhileDebuggingIsOff) {
  TempDir tmp;
  // Clearing the level alone is not enough: a read open takes the level from RQX_DEBUG, so a value
  // set in the environment of the test run could switch printing on in the middle of this test.
  EnvVar no_debug("RQX_DEBUG", nullptr);
  DebugLevel off(0);
  Record r;
  // One capture spans all four calls. Only the open has its result checked; the others are judged
  // by the empty output.
  testing::internal::CaptureStderr();
  rqx_tell(nullptr);
  rqx_seek(r, 2);
  int v;
  rqx_get_hdr_data(r, RQX_HDR_MMAP, &v);
  EXPECT_EQ(rqx_open_r(tmp.path("missing.img").c_str()), nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
}

// Pairs a call with the extra text its message must carry. The call is a plain function pointer,
// so the lambdas in the table must not capture anything.
struct BadRecordMessage {
  const char* extra;
  int (*call)(GFILE*);
};

// Several calls pass null data or zero lengths besides the bad record, so the record has to be
// refused before those arguments are used. The extra text is not always the function's full name:
// rqx_put_comp_data reports itself as put_comp_data.
const BadRecordMessage kBadRecordMessages[] = {
    {"rqx_get_hdr_data", [](GFILE* f) { int v; return rqx_get_hdr_data(f, RQX_HDR_WIDTH, &v); }},
    {"rqx_get_stat", [](GFILE* f) { GSTAT s; return rqx_get_stat(f, &s); }},
    {"rqx_set_stat", [](GFILE* f) { GSTAT s{}; return rqx_set_stat(f, &s); }},
    {"rqx_get_vlt", [](GFILE* f) { GVLT v[2]; return rqx_get_vlt(f, v); }},
    {"rqx_put_vlt", [](GFILE* f) { static GVLT v[2]; return rqx_put_vlt(f, v); }},
    {"rqx_get_packet_data", [](GFILE* f) { return rqx_get_packet_data(f, nullptr); }},
    {"rqx_put_packet_data", [](GFILE* f) { return rqx_put_packet_data(f, nullptr); }},
    {"rqx_write_header", [](GFILE* f) { return rqx_write_header(f); }},
    {"rqx_copy_data", [](GFILE* f) { return rqx_copy_data(f, f); }},
    {"put_comp_data", [](GFILE* f) { return rqx_put_comp_data(f, nullptr, 0); }},
    {"putline_error_check", [](GFILE* f) { return putline_error_check(f); }},
};

// Each entry point must return 1 and print the corrupt-record message when given a record that no
// open has filled in.
TEST(DebugOutput, BadRecordPrintsTheCorruptRecordText) {
  DebugLevel on(1);
  // Zeroed storage with the size and alignment of a real GFILE, so a function that reads fields
  // before refusing the record still reads inside the buffer.
  alignas(GFILE) unsigned char raw[sizeof(GFILE)] = {};
  for (const auto& c : kBadRecordMessages) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(reinterpret_cast<GFILE*>(raw)), 1) << c.extra;
    std::string out = testing::internal::GetCapturedStderr();
    // MatchesRegex has to match the whole output, so a second message would fail it. The file part
    // admits no slash, which means a bare file name without its directory, and the line must be a
    // number above zero without pinning which one.
    EXPECT_THAT(out, testing::MatchesRegex("The GFILE pointer that was passed in is corrupt: " + std::string(c.extra) +
                                           "\nThe problem was found at : source code file [^ /\n]+, line [1-9][0-9]*\n"))
        << c.extra;
  }
}

// The level starts at 0, so the value 1 seen after the open can only come from the variable. The
// message of that same failing open is expected too, so the level has to be taken before the file
// is tried.
TEST(DebugOutput, ReadOpenTakesTheLevelFromTheEnvironment) {
  TempDir tmp;
  NoReaders none;
  DebugLevel restore(0);
  EnvVar debug("RQX_DEBUG", "1");
  std::string missing = tmp.path("missing.img");
  testing::internal::CaptureStderr();
  EXPECT_EQ(rqx_open_r(missing.c_str()), nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(rqx_debug_level(), 1);
  EXPECT_THAT(out, StartsWith("The raster file " + missing + " could not be opened. \n"));

  std::string unknown = tmp.path("unknown.img");
  // This file exists but holds 600 zero bytes, so the open gets past the missing-file error and
  // fails with the read message instead.
  write_file(unknown, std::vector<unsigned char>(600, 0));
  testing::internal::CaptureStderr();
  EXPECT_EQ(rqx_open_r(unknown.c_str()), nullptr);
  out = testing::internal::GetCapturedStderr();
  // Two substrings are checked because the source line and file between them belong to the library
  // and may change; the file name is the extra text and ends the message.
  EXPECT_THAT(out, HasSubstr("Reading of raster file failed when executing line "));
  EXPECT_THAT(out, HasSubstr(": " + unknown + "\n"));
}

// Output is compared letter for letter. Codes 7 and 217 have no text of their own and print their
// number; 217 lies between 216 and 218, which do have one, so the lookup must go by exact code and
// not by range.
TEST(DebugOutput, JpegBoardTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {
      {215, "Your process dosen't own the Tarvik board\n"},
      {216, "Tarvik board invalid\n"},
      {218, "Tarvik board in use\n"},
      {224, "Tarvik board timed out with no response\n"},
      {226, "Tarvik board is busy. Try later\n"},
      {7, "TARVIK_ERROR open 7\n"},
      {217, "TARVIK_ERROR open 217\n"},
  };
  for (const auto& c : cases) {
    {
      // The inner braces end this level before the next one is set, so the second call for the
      // same code runs at level 0 and must print nothing.
      DebugLevel on(1);
      testing::internal::CaptureStderr();
      print_tarvik_error(c.code);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
    }
    DebugLevel off(0);
    testing::internal::CaptureStderr();
    print_tarvik_error(c.code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// rqx_ck_alloc returns 0 for a usable pointer and leaves the status alone; for null it returns 1
// and sets RQX_NO_MEMORY whether or not anything is printed.
TEST(DebugOutput, AllocationCheck) {
  int x = 0;
  // Tests on one thread share the last status, so it is cleared first; a failure left by an
  // earlier test would otherwise break the check for 0 below.
  rqx_set_last_status(0);
  EXPECT_EQ(rqx_ck_alloc(&x, "Malloc failed"), 0);
  EXPECT_EQ(last_status(), 0);
  {
    // Level 1 turns the other messages on but not this one: the failure shows only in the return
    // value and the status.
    DebugLevel plain(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(rqx_ck_alloc(nullptr, "Malloc failed"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(last_status(), RQX_NO_MEMORY);
  }
  // At level 0x10 the caller's text is printed as it was passed, with no newline, line or file
  // added.
  DebugLevel trace(0x10);
  testing::internal::CaptureStderr();
  EXPECT_EQ(rqx_ck_alloc(nullptr, "Malloc Failed"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Malloc Failed");
}

// ---- The last status belongs to the calling thread -----------------------------------------------------

TEST(LastStatus, FailureOnAnotherThreadLeavesThisThreadsStatus) {
  rqx_set_last_status(0);
  // Both start at -1, so the 0 expected at the start of the thread cannot be mistaken for a value
  // that was never written.
  int32_t seen_at_start = -1, seen_after = -1;
  std::thread other([&] {
    seen_at_start = last_status();
    rqx_tell(nullptr);
    seen_after = last_status();
  });
  // The join comes before the results are read, as the thread writes them through references to
  // these locals.
  other.join();
  EXPECT_EQ(seen_at_start, 0);
  EXPECT_EQ(seen_after, RQX_BAD_GFILE);
  EXPECT_EQ(last_status(), 0);

  // Now the other way round: this thread holds a failure while a new thread makes a valid call. A
  // status shared between threads would show up as RQX_BAD_GFILE over there or as 0 here.
  rqx_tell(nullptr);
  int32_t other_sees = -1;
  std::thread clean([&] {
    Record r;
    rqx_tell(r);
    other_sees = last_status();
  });
  clean.join();
  EXPECT_EQ(other_sees, 0);
  EXPECT_EQ(last_status(), RQX_BAD_GFILE);
}

}  // namespace
