// Opening existing files: the order in which the probe rows are tried, the name rules for
// map sheets, short files, the DOS EPS wrapper around a TIFF preview, the back end each
// kind of open leaves the record on, and the statuses of opens that fail. Stand-in readers
// record which row was asked and what the record looked like at that moment.

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;

// Module rows recognise a file by a marker byte at kMarkBase + row ('Y'); the prefix row
// returns the kind (1 to 3) stored there.
constexpr int kMarkBase = 100;

enum class OpenOutcome { kFail, kFailWithStatus, kSucceed };

struct ProbeLog {
  std::vector<int> probed;         // module rows whose test ran, in order
  std::vector<int> opened;         // rows whose open ran
  std::array<unsigned char, 512> first{};  // the buffer the first module test saw
  bool saw_buffer = false;
  int probe_result = -1;
  int modify = -1;
  std::string name;
  bool file_object_null = false;
  bool mapping_null = false;
  bool had_name_copy = false;
  std::string name_copy;
  int64_t image_offset = -1;
  uint32_t open_mode = 0;
  uint32_t flags = 0;
  RQX_FREAD_FN fread_slot = nullptr;
  void* file_object = nullptr;
  RQX_MMAP* mmap = nullptr;
  OpenOutcome outcome = OpenOutcome::kFail;
  int32_t fail_status = 0;
};
// Global because the reader functions are plain pointers with no place for a context. Making a
// SpyReaders resets it, so a test sets outcome after that, not before.
ProbeLog g_log;

// True for the rows that are recognised by a test of the module's own; the library decides the
// others from the first bytes or the name. spy_reader and expected_probes both depend on this
// list.
bool is_module_row(int row) {
  switch (row) {
    case RQX_PROBE_CD: case RQX_PROBE_HRF: case RQX_PROBE_PCX: case RQX_PROBE_ICO:
    case RQX_PROBE_CALS: case RQX_PROBE_NITF: case RQX_PROBE_XBM: case RQX_PROBE_USGS:
    case RQX_PROBE_NR: case RQX_PROBE_TARGA:
      return true;
    default:
      return false;
  }
}

int probe_spy_getformat(GFILE*) { return RQX_DT_RGB; }
void spy_noop(GFILE*) {}

// One function per row, since the arguments of a test do not say which row it stands for.
template <int Row>
int spy_probe(GFILE*, const char*, const unsigned char* b) {
  if (!g_log.saw_buffer) {
    std::copy(b, b + 512, g_log.first.begin());
    g_log.saw_buffer = true;
  }
  g_log.probed.push_back(Row);
  // Row 14 looks at byte 114. The prefix row returns the stored 1 to 3 and takes other values as
  // no match, since its result is passed on to its open.
  unsigned char m = b[kMarkBase + Row];
  if (Row == RQX_PROBE_CD) return (m >= 1 && m <= 3) ? m : 0;
  return m == 'Y' ? 1 : 0;
}

// Notes the state of the record at the moment of the open, because after a failure there is no
// record left for the test to look at.
template <int Row>
GFILE* spy_open(GFILE* f, const char* name, int modify, int probe_result) {
  g_log.opened.push_back(Row);
  g_log.probe_result = probe_result;
  g_log.modify = modify;
  g_log.name = name ? name : "";
  g_log.file_object = f->file;
  g_log.file_object_null = f->file == nullptr;
  g_log.mapping_null = f->mmap == nullptr;
  g_log.mmap = f->mmap;
  g_log.had_name_copy = f->name_copy != nullptr;
  g_log.name_copy = f->name_copy ? f->name_copy : "";
  g_log.image_offset = f->image_offset;
  g_log.open_mode = f->open_mode;
  g_log.flags = f->flags;
  g_log.fread_slot = f->fread;
  switch (g_log.outcome) {
    case OpenOutcome::kFail:
      return nullptr;
    case OpenOutcome::kFailWithStatus:
      // Set on the record, not through rqx_set_last_status: the tests check what the library makes
      // of it.
      f->status = g_log.fail_status;
      return nullptr;
    case OpenOutcome::kSucceed:
      // Enough for the library to treat the record as an open image and to close it again. The
      // standard is BMP whatever the row.
      f->getformat = probe_spy_getformat;
      f->close = spy_noop;
      f->freespecs = spy_noop;
      f->width = 10;
      f->height = 3;
      f->standard = RQX_STD_BMP;
      return f;
  }
  return nullptr;
}

// A row the library decides by itself gets a null test, so the probed list holds module rows
// alone.
template <int Row>
RQX_READER spy_reader() {
  return RQX_READER{is_module_row(Row) ? &spy_probe<Row> : nullptr, &spy_open<Row>};
}

// Stand-in readers on every row the modules serve (the refusal row has none, and the
// DOS EPS row stays the library's own, which hands the preview to the TIFF row).
class SpyReaders {
 public:
  // The template number has to equal the value of the row constant: it picks the marker byte and
  // is the number logged. 7 and 9 are the two rows left out.
  SpyReaders() {
    g_log = ProbeLog();
    add(RQX_PROBE_CALV, spy_reader<1>());
    add(RQX_PROBE_TIFF, spy_reader<2>());
    add(RQX_PROBE_GIF, spy_reader<3>());
    add(RQX_PROBE_BMP, spy_reader<4>());
    add(RQX_PROBE_OLDRGB, spy_reader<5>());
    add(RQX_PROBE_JFIF, spy_reader<6>());
    add(RQX_PROBE_SUT, spy_reader<8>());
    add(RQX_PROBE_MRG, spy_reader<10>());
    add(RQX_PROBE_PNM, spy_reader<11>());
    add(RQX_PROBE_SUN, spy_reader<12>());
    add(RQX_PROBE_CD, spy_reader<13>());
    add(RQX_PROBE_HRF, spy_reader<14>());
    add(RQX_PROBE_PCX, spy_reader<15>());
    add(RQX_PROBE_SYM, spy_reader<16>());
    add(RQX_PROBE_ICO, spy_reader<17>());
    add(RQX_PROBE_CALS, spy_reader<18>());
    add(RQX_PROBE_NITF, spy_reader<19>());
    add(RQX_PROBE_XBM, spy_reader<20>());
    add(RQX_PROBE_USGS, spy_reader<21>());
    add(RQX_PROBE_NR, spy_reader<22>());
    add(RQX_PROBE_TARGA, spy_reader<23>());
  }
  ~SpyReaders() {
    // The guards are owned here and go in the reverse of the order in which they were made.
    for (auto it = guards_.rbegin(); it != guards_.rend(); ++it) delete *it;
  }

 private:
  void add(int row, RQX_READER r) { guards_.push_back(new ReaderGuard(row, r)); }
  std::vector<ReaderGuard*> guards_;
};

// ---- The probe table ---------------------------------------------------------------------------

struct ProbeCase {
  // Becomes part of the test name, so it has to be unique and made of letters and digits.
  const char* label;
  std::vector<unsigned char> head;  // the file's first bytes
  std::vector<int> marks;           // module rows whose test holds
  int cd_kind;                      // value of the prefix row's test when marked
  const char* leaf;                 // file name
  int size;                         // file size; -1 for 512 bytes
  int expected;                     // row that opens the file; 0 when it is refused
  // Tells two kinds of refusal apart, both with expected 0: by name, probing stops before the
  // module tests; with no match, the module tests all run.
  bool refused_by_name;
};

// The length is passed because some heads hold zero bytes: "II*\0" counts 4.
std::vector<unsigned char> H(const char* s, size_t n) { return bytes_of(s, n); }
std::vector<unsigned char> B(std::initializer_list<int> v) {
  std::vector<unsigned char> out;
  for (int x : v) out.push_back(static_cast<unsigned char>(x));
  return out;
}

// A name that none of the map sheet rules match, so the content decides.
const char* kLeaf = "picture.img";

const ProbeCase kProbeCases[] = {
    // CALV byte test
    {"CalvVersion8", B({0x08, 0x09, 0xFE, 0x01}), {}, 0, kLeaf, -1, 1, false},
    {"CalvZeroHeader", B({0x00, 0x00, 0xFE, 0x00}), {}, 0, kLeaf, -1, 1, false},
    {"CalvNineZero", B({0x09, 0x00, 0xFE, 0x7F}), {}, 0, kLeaf, -1, 1, false},
    {"CalvFourthByteFFIsNotCalv", B({0x08, 0x09, 0xFE, 0xFF}), {14}, 0, kLeaf, -1, 14, false},
    {"CalvFirstByteSevenIsNotCalv", B({0x07, 0x00, 0xFE, 0x00}), {14}, 0, kLeaf, -1, 14, false},
    {"CalvSecondByteEightIsNotCalv", B({0x00, 0x08, 0xFE, 0x00}), {14}, 0, kLeaf, -1, 14, false},
    // magic numbers
    {"TiffIntel", H("II*\0", 4), {}, 0, kLeaf, -1, 2, false},
    {"TiffMotorolaTwoBytes", H("MM", 2), {}, 0, kLeaf, -1, 2, false},
    {"TiffWrongThirdByte", H("II+", 3), {14}, 0, kLeaf, -1, 14, false},
    {"Gif87a", H("GIF87a", 6), {}, 0, kLeaf, -1, 3, false},
    {"Gif89a", H("GIF89a", 6), {}, 0, kLeaf, -1, 3, false},
    {"Gif88aIsNotGif", H("GIF88a", 6), {14}, 0, kLeaf, -1, 14, false},
    {"Bmp", H("BM", 2), {}, 0, kLeaf, -1, 4, false},
    {"BmpLowerCaseIsNotBmp", H("bm", 2), {14}, 0, kLeaf, -1, 14, false},
    {"OldRgb", H("Raster!", 7), {}, 0, kLeaf, -1, 5, false},
    {"OldRgbLowerCaseIsNotOldRgb", H("raster!", 7), {14}, 0, kLeaf, -1, 14, false},
    {"Jfif", H("\0\0\0\0\0\0JFIF", 10), {}, 0, kLeaf, -1, 6, false},
    {"SuperTile", H("SUPERT!", 7), {}, 0, kLeaf, -1, 8, false},
    {"PnmP1", H("P1", 2), {}, 0, kLeaf, -1, 11, false},
    {"PnmP6", H("P6", 2), {}, 0, kLeaf, -1, 11, false},
    {"PnmP7IsNotPnm", H("P7", 2), {14}, 0, kLeaf, -1, 14, false},
    {"PnmP0IsNotPnm", H("P0", 2), {14}, 0, kLeaf, -1, 14, false},
    {"SunRasterBigEndian", B({0x59, 0xA6, 0x6A, 0x95}), {}, 0, kLeaf, -1, 12, false},
    {"SunRasterLittleEndian", B({0x95, 0x6A, 0xA6, 0x59}), {}, 0, kLeaf, -1, 12, false},
    {"SymFont", H("FONT", 4), {}, 0, kLeaf, -1, 16, false},
    // module tests
    {"CdPrefixKind1", {}, {13}, 1, kLeaf, -1, 13, false},
    {"CdPrefixKind3", {}, {13}, 3, kLeaf, -1, 13, false},
    {"Hrf", {}, {14}, 0, kLeaf, -1, 14, false},
    {"Pcx", {}, {15}, 0, kLeaf, -1, 15, false},
    {"Ico", {}, {17}, 0, kLeaf, -1, 17, false},
    {"Cals", {}, {18}, 0, kLeaf, -1, 18, false},
    {"Nitf", {}, {19}, 0, kLeaf, -1, 19, false},
    {"Xbm", {}, {20}, 0, kLeaf, -1, 20, false},
    {"Usgs", {}, {21}, 0, kLeaf, -1, 21, false},
    {"Nr", {}, {22}, 0, kLeaf, -1, 22, false},
    {"Targa", {}, {23}, 0, kLeaf, -1, 23, false},
    {"NothingMatches", {}, {}, 0, kLeaf, -1, 0, false},
    // a file that two rows accept goes to the earlier one
    {"TiffBeforeJfif", H("MM\0\0\0\0JFIF", 10), {}, 0, kLeaf, -1, 2, false},
    {"GifBeforeJfif", H("GIF89aJFIF", 10), {}, 0, kLeaf, -1, 3, false},
    {"CalvBeforeJfif", H("\0\0\xFE\0\0\0JFIF", 10), {}, 0, kLeaf, -1, 1, false},
    {"BmpBeforeCdPrefix", H("BM", 2), {13}, 2, kLeaf, -1, 4, false},
    {"OldRgbBeforeHrf", H("Raster!", 7), {14}, 0, kLeaf, -1, 5, false},
    {"PcxBeforeSym", H("FONT", 4), {15}, 0, kLeaf, -1, 15, false},
    {"SymBeforeIco", H("FONT", 4), {17}, 0, kLeaf, -1, 16, false},
    {"HrfBeforeNr", {}, {14, 22}, 0, kLeaf, -1, 14, false},
    {"CdPrefixBeforeTarga", {}, {13, 23}, 2, kLeaf, -1, 13, false},
    {"UsgsBeforeTarga", {}, {21, 23}, 0, kLeaf, -1, 21, false},
    // map sheet names
    {"Name3MrgRefused", H("P5", 2), {}, 0, "sheet3.MRG", -1, 0, true},
    {"Name3mrgRefused", H("P5", 2), {}, 0, "sheet3.mrg", -1, 0, true},
    {"NameRMrgRefused", H("P5", 2), {}, 0, "sheetR.MRG", -1, 0, true},
    {"NamermrgRefused", H("P5", 2), {}, 0, "sheetr.mrg", -1, 0, true},
    {"NameRefusedBeforeModuleTests", {}, {14}, 0, "sheet3.MRG", -1, 0, true},
    {"SuperTileBeforeNameRefusal", H("SUPERT!", 7), {}, 0, "sheet3.MRG", -1, 8, false},
    {"BmpBeforeNameRefusal", H("BM", 2), {}, 0, "sheetr.mrg", -1, 4, false},
    {"NameHMrgWhateverItHolds", H("P5", 2), {}, 0, "sheetH.MRG", -1, 10, false},
    {"NamehmrgZeroes", {}, {}, 0, "sheeth.mrg", -1, 10, false},
    {"NamePMrg", H("P5", 2), {}, 0, "sheetP.MRG", -1, 10, false},
    {"Namepmrg", {}, {14}, 0, "sheetp.mrg", -1, 10, false},
    {"Name241mrg", {}, {}, 0, "sheet241.mrg", -1, 10, false},
    {"Name241MRG", {}, {}, 0, "sheet241.MRG", -1, 10, false},
    {"BmpBeforeMrgName", H("BM", 2), {}, 0, "sheetH.MRG", -1, 4, false},
    {"MixedCaseMrgNameIsPlain", H("P5", 2), {}, 0, "sheetH.Mrg", -1, 11, false},
    {"MixedCaseRefusalNameIsPlain", H("P5", 2), {}, 0, "sheet3.Mrg", -1, 11, false},
    // files shorter than the probe buffer
    {"ShortBmp", H("BM", 2), {}, 0, kLeaf, 2, 4, false},
    {"ShortCalv", B({0x08, 0x09, 0xFE, 0x01}), {}, 0, kLeaf, 4, 1, false},
    {"ShortJfif", H("\0\0\0\0\0\0JFIF", 10), {}, 0, kLeaf, 10, 6, false},
    {"EmptyFile", {}, {}, 0, kLeaf, 0, 0, false},
};

// The module tests that must have run: those of the rows before the deciding one, plus its own
// when it is a module row. Row 15 gives 13, 14, 15; row 16, decided by the library, gives the same
// three; row 2 gives none.
std::vector<int> expected_probes(const ProbeCase& c) {
  // With no match the end is one past the last row, so that the loop takes in the last row too.
  int stop = c.expected ? c.expected : (c.refused_by_name ? RQX_PROBE_MRG_REFUSED : RQX_PROBE_ROWS + 1);
  std::vector<int> rows;
  for (int r = 1; r < stop; ++r) {
    if (is_module_row(r)) rows.push_back(r);
  }
  if (c.expected && is_module_row(c.expected)) rows.push_back(c.expected);
  return rows;
}

std::vector<unsigned char> build_file(const ProbeCase& c) {
  size_t size = c.size < 0 ? 512 : static_cast<size_t>(c.size);
  // Built at 512 bytes or more and cut afterwards, so the head and the marker bytes can be placed
  // even when the file is to be shorter.
  std::vector<unsigned char> bytes(std::max<size_t>(size, 512), 0);
  std::copy(c.head.begin(), c.head.end(), bytes.begin());
  for (int row : c.marks) {
    bytes[kMarkBase + row] = row == RQX_PROBE_CD ? static_cast<unsigned char>(c.cd_kind) : 'Y';
  }
  bytes.resize(size);
  return bytes;
}

// gtest prints the label instead of the raw bytes of the case when a test fails.
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.label; }

class ProbeOrder : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeOrder, FirstRowThatHoldsOpensTheFile) {
  const ProbeCase& c = GetParam();
  TempDir tmp;
  std::string path = tmp.path(c.leaf);
  write_file(path, build_file(c));
  SpyReaders spies;

  GFILE* f = rqx_open_r(path.c_str());

  // The stand-in opens fail without a status, which must read as "not recognised".
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  if (c.expected) {
    EXPECT_EQ(g_log.opened, std::vector<int>{c.expected});
  } else {
    // The message is built only on a failure, when the list has a front element.
    EXPECT_TRUE(g_log.opened.empty()) << "row " << g_log.opened.front() << " was opened";
  }
  // Compares the order as well as the rows, so a row tried too early or after the match fails
  // here.
  EXPECT_EQ(g_log.probed, expected_probes(c));

  if (c.expected == RQX_PROBE_CD) {
    EXPECT_EQ(g_log.probe_result, c.cd_kind);
    // The prefix row is handed a name and its kind but no open file, so its open has to start from
    // the name.
    EXPECT_TRUE(g_log.file_object_null) << "the file must be closed before the prefix row's open";
    EXPECT_TRUE(g_log.mapping_null) << "the mapping must be ended before the prefix row's open";
    EXPECT_EQ(g_log.name, path);
  }
  if (c.expected == RQX_PROBE_USGS) {
    EXPECT_TRUE(g_log.had_name_copy);
    EXPECT_EQ(g_log.name_copy, path);
  }
  if (c.expected == RQX_PROBE_MRG) {
    EXPECT_EQ(g_log.name, path);
    EXPECT_EQ(g_log.modify, 0);
  }
  if (c.expected != RQX_PROBE_CD && c.expected != RQX_PROBE_USGS && c.expected != 0) {
    EXPECT_FALSE(g_log.had_name_copy) << "only the USGS row gets a copy of the name";
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, ProbeOrder, testing::ValuesIn(kProbeCases),
                         [](const testing::TestParamInfo<ProbeCase>& info) {
                           return std::string(info.param.label);
                         });

// ---- Short files and the probe buffer ----------------------------------------------------------

TEST(Probe, ShortFileIsProbedWithZeroesAfterItsEnd) {
  TempDir tmp;
  SpyReaders spies;
  // A full buffer of non-zero bytes first, so that a buffer left over from it would show.
  std::string full = tmp.path("full.img");
  write_file(full, std::vector<unsigned char>(4096, 0xAB));
  // 0xAB is neither 'Y' nor 1 to 3, so the module tests run and none of them accepts the file.
  EXPECT_EQ(rqx_open_r(full.c_str()), nullptr);
  ASSERT_TRUE(g_log.saw_buffer);
  EXPECT_EQ(g_log.first[511], 0xAB);

  // Without the reset saw_buffer would stay true, and first would still hold the 0xAB bytes.
  g_log = ProbeLog();
  std::string shortfile = tmp.path("short.img");
  write_file(shortfile, H("xyz", 3));
  EXPECT_EQ(rqx_open_r(shortfile.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  ASSERT_TRUE(g_log.saw_buffer);
  EXPECT_EQ(g_log.first[0], 'x');
  EXPECT_EQ(g_log.first[2], 'z');
  for (int i = 3; i < 512; ++i) {
    ASSERT_EQ(g_log.first[i], 0) << "byte " << i << " of the probe buffer";
  }
}

TEST(Probe, TargaRowNeedsItsTestAndItsOpen) {
  TempDir tmp;
  SpyReaders spies;
  ProbeCase c{"", {}, {23}, 0, kLeaf, -1, 23, false};
  std::string path = tmp.path("t.img");
  write_file(path, build_file(c));

  // The open fails with a status of its own: still reported as an unrecognised file.
  g_log.outcome = OpenOutcome::kFailWithStatus;
  // For the Targa row this status must not come through, unlike the PNM row in the next test.
  g_log.fail_status = RQX_PAST_END;
  EXPECT_EQ(rqx_open_r(path.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  EXPECT_EQ(g_log.opened, std::vector<int>{23});

  g_log = ProbeLog();
  g_log.outcome = OpenOutcome::kSucceed;
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g_log.opened, std::vector<int>{23});
  rqx_close(f);
  EXPECT_EQ(last_status(), RQX_OK);
}

// The file is accepted by its "P5", so the format is known and the reason its open gives is passed
// on. An open that gives no reason ends in RQX_READ_FAILED, as the ProbeOrder cases show.
TEST(Probe, FailedFormatOpenKeepsTheStatusItSet) {
  TempDir tmp;
  SpyReaders spies;
  std::string path = tmp.path("p.img");
  write_file(path, H("P5 10 3 255\n", 12));
  g_log.outcome = OpenOutcome::kFailWithStatus;
  g_log.fail_status = RQX_PAST_END;
  EXPECT_EQ(rqx_open_r(path.c_str()), nullptr);
  EXPECT_EQ(g_log.opened, std::vector<int>{11});
  EXPECT_EQ(last_status(), RQX_PAST_END);
}

// Heads that the library recognises by itself fail as well: with no reader on the row there is
// nothing to open them. The last file is zeroes throughout.
TEST(Probe, NoModuleRefusesEveryFileAsUnrecognised) {
  TempDir tmp;
  NoReaders none;
  const std::vector<std::vector<unsigned char>> heads = {
      B({0x08, 0x09, 0xFE, 0x01}), H("II*\0", 4), H("BM", 2), H("P5", 2), H("FONT", 4), {}};
  for (const auto& head : heads) {
    std::vector<unsigned char> bytes(600, 0);
    std::copy(head.begin(), head.end(), bytes.begin());
    std::string path = tmp.path("n.img");
    write_file(path, bytes);
    // Clears what the previous round left, so the status checked comes from this open.
    rqx_set_last_status(0);
    EXPECT_EQ(rqx_open_r(path.c_str()), nullptr);
    EXPECT_EQ(last_status(), RQX_READ_FAILED);
  }
}

// ---- How each kind of open leaves the record -------------------------------------------------

TEST(Probe, ReadOpenByNameIsMappedAndTakesTheFormatsDataType) {
  TempDir tmp;
  SpyReaders spies;
  std::string path = tmp.path("b.img");
  write_file(path, random_bytes(3000, 5));
  {
    auto bytes = read_file(path);
    // The 'B' also rules out the rows before BMP, whatever the random bytes further on are.
    bytes[0] = 'B';
    bytes[1] = 'M';
    write_file(path, bytes);
  }
  g_log.outcome = OpenOutcome::kSucceed;
  GFILE* f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(g_log.opened, std::vector<int>{4});
  EXPECT_EQ(g_log.open_mode, RQX_MODE_READ);
  EXPECT_EQ(g_log.flags & RQX_F_HEADER_WRITTEN, 0u);
  EXPECT_EQ(g_log.modify, 0);
  // A read open by name goes through a mapping, and the fread slot has to match it. The modify and
  // in-memory opens below have other slots and no mapping.
  EXPECT_NE(g_log.mmap, nullptr);
  EXPECT_EQ(g_log.fread_slot, &RQX_mmap_fread);
  EXPECT_EQ(f->data_type, RQX_DT_RGB);  // from the format's getformat
  rqx_close(f);
  EXPECT_EQ(last_status(), RQX_OK);
}

TEST(Probe, ModifyOpenStaysOnTheHandleWithTheHeaderPresent) {
  TempDir tmp;
  SpyReaders spies;
  std::string path = tmp.path("m.img");
  std::vector<unsigned char> bytes(700, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  write_file(path, bytes);
  g_log.outcome = OpenOutcome::kSucceed;
  GFILE* f = rqx_open_m(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g_log.modify, 1);
  EXPECT_EQ(g_log.open_mode, RQX_MODE_MODIFY);
  // An existing file already has its header, so the flag is set from the start, unlike in the read
  // open above.
  EXPECT_NE(g_log.flags & RQX_F_HEADER_WRITTEN, 0u);
  EXPECT_EQ(g_log.fread_slot, &RQX_WIN_fread);
  EXPECT_EQ(g_log.mmap, nullptr);
  rqx_close(f);
  EXPECT_EQ(last_status(), RQX_OK);
  // An open and a close with no write between them leave the file as it was.
  EXPECT_EQ(read_file(path), bytes);
}

TEST(Probe, InMemoryOpenReadsTheCallersBlock) {
  SpyReaders spies;
  std::vector<unsigned char> bytes(300, 7);
  bytes[0] = 'B';
  bytes[1] = 'M';
  MemFile mem(bytes);
  ASSERT_GT(mem.key, 0);
  g_log.outcome = OpenOutcome::kSucceed;
  GFILE* f = rqx_open_r(mem.name().c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g_log.opened, std::vector<int>{4});
  // The file member is the caller's descriptor itself, not a copy of it.
  EXPECT_EQ(g_log.file_object, &mem.desc);
  EXPECT_NE(g_log.flags & RQX_F_INMEM, 0u);
  EXPECT_EQ(g_log.fread_slot, &RQX_fread);
  EXPECT_EQ(g_log.mmap, nullptr);
  rqx_close(f);
  EXPECT_EQ(last_status(), RQX_OK);
  EXPECT_EQ(mem.data, bytes);
}

struct FailedOpenCase {
  const char* label;
  int kind;  // 0 missing file, 1 key 0, 2 key never handed out, 3 key given back
  int32_t status;
};

void PrintTo(const FailedOpenCase& c, std::ostream* os) { *os << c.label; }

class FailedReadOpen : public testing::TestWithParam<FailedOpenCase> {};

TEST_P(FailedReadOpen, GivesNoRecordAndItsStatus) {
  TempDir tmp;
  SpyReaders spies;
  std::string name;
  std::vector<unsigned char> bytes(64, 0);
  bytes[0] = 'B';
  bytes[1] = 'M';
  // Made for all four kinds, though kinds 2 and 3 alone use it: one needs a key to count from, the
  // other a key to give back.
  MemFile mem(bytes);
  switch (GetParam().kind) {
    case 0: name = tmp.path("missing.img"); break;
    case 1: name = "/INMEM/0"; break;
    case 2: name = "/INMEM/" + std::to_string(mem.key + 100000); break;
    case 3:
      name = mem.name();
      rqx_inmem_unregister(mem.key);
      // The key no longer belongs to mem once it has been given back.
      mem.key = 0;
      break;
  }
  // Read and modify opens must refuse the name with the same status, which is cleared before each
  // of them.
  for (int modify = 0; modify <= 1; ++modify) {
    rqx_set_last_status(0);
    EXPECT_EQ(rqx_open_rm(name.c_str(), modify), nullptr);
    EXPECT_EQ(last_status(), GetParam().status);
  }
  EXPECT_TRUE(g_log.opened.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, FailedReadOpen,
                         testing::Values(FailedOpenCase{"MissingFile", 0, RQX_OPEN_FAILED},
                                         FailedOpenCase{"InMemoryKeyZero", 1, RQX_NO_MEMORY},
                                         FailedOpenCase{"InMemoryUnknownKey", 2, RQX_NO_MEMORY},
                                         FailedOpenCase{"InMemoryKeyGivenBack", 3, RQX_NO_MEMORY}),
                         [](const testing::TestParamInfo<FailedOpenCase>& info) {
                           return std::string(info.param.label);
                         });

// The second key must differ although the first has been given back, so a name made from an old
// key cannot reach another block.
TEST(Probe, InMemoryKeysAreNeverReused) {
  RQX_INMEM a{}, b{};
  int ka = rqx_inmem_register(&a);
  rqx_inmem_unregister(ka);
  int kb = rqx_inmem_register(&b);
  EXPECT_GT(ka, 0);
  EXPECT_GT(kb, 0);
  EXPECT_NE(ka, kb);
  EXPECT_EQ(RQX_inmem_lookup(kb), &b);
  EXPECT_EQ(RQX_inmem_lookup(ka), nullptr);
  // A null block gets 0, which is not a usable key: "/INMEM/0" is refused above.
  EXPECT_EQ(rqx_inmem_register(nullptr), 0);
  rqx_inmem_unregister(kb);
}

// ---- DOS EPS files with a TIFF preview -------------------------------------------------------

struct EpsHeader {
  // The defaults describe a file of 200 bytes: PostScript in bytes 64 to 73, TIFF in 96 to 135, no
  // WMF part. The cases below change single fields of it.
  uint32_t ps_offset = 64, ps_length = 10, wmf_offset = 0, wmf_length = 0;
  uint32_t tiff_offset = 96, tiff_length = 40;
};

// Least significant byte first: 96 becomes 0x60, 0, 0, 0.
void probe_put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// checksum: -1 for the right one, else the value stored.
std::vector<unsigned char> eps_file(const EpsHeader& h, int checksum, size_t size = 200) {
  std::vector<unsigned char> b(size, 0);
  b[0] = 0xC5; b[1] = 0xD0; b[2] = 0xD3; b[3] = 0xC6;
  probe_put32(b, 4, h.ps_offset);
  probe_put32(b, 8, h.ps_length);
  probe_put32(b, 12, h.wmf_offset);
  probe_put32(b, 16, h.wmf_length);
  probe_put32(b, 20, h.tiff_offset);
  probe_put32(b, 24, h.tiff_length);
  // The checksum is the XOR of the fourteen 16-bit words in bytes 0 to 27, low byte first; its own
  // field at 28 stays outside. For the default header 0xD0C5 ^ 0xC6D3 = 0x1616 and 0x40 ^ 0x0A ^
  // 0x60 ^ 0x28 = 0x02, so the sum is 0x1614.
  uint16_t sum = 0;
  for (int i = 0; i < 28; i += 2) sum ^= static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
  uint16_t stored = checksum < 0 ? sum : static_cast<uint16_t>(checksum);
  b[28] = static_cast<unsigned char>(stored & 0xFF);
  b[29] = static_cast<unsigned char>(stored >> 8);
  // Keeps the TIFF marker from being written past the end when the file is cut to 31 bytes.
  if (h.tiff_offset + 4 <= size) {
    b[h.tiff_offset] = 'I'; b[h.tiff_offset + 1] = 'I'; b[h.tiff_offset + 2] = '*';
  }
  return b;
}

// Works the sum out again from a finished file, so that a case can store one that is wrong by a
// known amount.
uint16_t eps_checksum(const std::vector<unsigned char>& b) {
  uint16_t sum = 0;
  for (int i = 0; i < 28; i += 2) sum ^= static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
  return sum;
}

struct EpsCase {
  const char* label;
  std::vector<unsigned char> bytes;
  bool accepted;
};

std::vector<EpsCase> eps_cases() {
  EpsHeader good;
  EpsHeader no_length;
  no_length.tiff_length = 0;
  EpsHeader no_offset;
  no_offset.tiff_offset = 0;
  auto good_bytes = eps_file(good, -1);
  // This is 0x1614, and the XOR with 0x0101 makes 0x1715 for the wrong case. The zero case would
  // store 1 if the right sum were 0, as a stored 0 would then be correct.
  uint16_t right = eps_checksum(good_bytes);
  return {
      {"RightChecksum", good_bytes, true},
      {"WrongChecksum", eps_file(good, right ^ 0x0101), false},
      {"WildcardChecksum", eps_file(good, 0xFFFF), true},
      {"ZeroChecksumIsNotWildcard", eps_file(good, right == 0 ? 1 : 0), false},
      {"ZeroTiffLength", eps_file(no_length, -1), false},
      {"ZeroTiffOffset", eps_file(no_offset, -1), false},
      {"ShorterThan32Bytes", eps_file(good, -1, 31), false},
  };
}

void PrintTo(const EpsCase& c, std::ostream* os) { *os << c.label; }

class DosEps : public testing::TestWithParam<EpsCase> {};

TEST_P(DosEps, HandsTheTiffPreviewToTheTiffReaderAtItsOffset) {
  SpyReaders spies;
  g_log.outcome = OpenOutcome::kSucceed;
  const EpsCase& c = GetParam();
  // A copy, since desc.data needs bytes it may change and the parameter is const.
  std::vector<unsigned char> bytes = c.bytes;
  RQX_INMEM desc{};
  desc.data = bytes.data();
  desc.capacity = bytes.size();
  desc.position = 17;  // the reader must seek to the start itself
  Record rec;
  // The record is tied to the block without rqx_open_r, so the wrapper's reader is tried apart
  // from the probe order.
  bind_inmem(rec, &desc);
  rec->open_mode = RQX_MODE_READ;

  GFILE* r = RQX_open_DOS_EPS_r(rec);
  if (c.accepted) {
    // The wrapper passes on the record it was given, and image_offset already holds the TIFF
    // offset when the TIFF row opens.
    EXPECT_EQ(r, rec.get());
    EXPECT_EQ(g_log.opened, std::vector<int>{RQX_PROBE_TIFF});
    EXPECT_EQ(g_log.image_offset, 96);
  } else {
    EXPECT_EQ(r, nullptr);
    EXPECT_TRUE(g_log.opened.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, DosEps, testing::ValuesIn(eps_cases()),
                         [](const testing::TestParamInfo<EpsCase>& info) {
                           return std::string(info.param.label);
                         });

TEST(Probe, DosEpsRowDecidesEvenWhenTheHeaderIsRefused) {
  TempDir tmp;
  SpyReaders spies;
  EpsHeader h;
  std::vector<unsigned char> good = eps_file(h, -1, 512);
  std::string path = tmp.path("figure.eps");
  write_file(path, good);
  GFILE* f = rqx_open_r(path.c_str());
  EXPECT_EQ(f, nullptr);  // the TIFF stand-in fails its open
  EXPECT_EQ(g_log.opened, std::vector<int>{RQX_PROBE_TIFF});
  EXPECT_EQ(g_log.image_offset, 96);

  g_log = ProbeLog();
  // Flipping the lowest bit of the sum makes the header wrong while the first four bytes still
  // match the EPS row.
  std::vector<unsigned char> bad = eps_file(h, eps_checksum(good) ^ 1, 512);
  // The HRF row would accept this file if probing went on, which is what gives the empty lists
  // below their meaning.
  bad[kMarkBase + RQX_PROBE_HRF] = 'Y';
  write_file(path, bad);
  EXPECT_EQ(rqx_open_r(path.c_str()), nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  EXPECT_TRUE(g_log.opened.empty());
  EXPECT_TRUE(g_log.probed.empty()) << "rows after the EPS row must not be tried";
}

}  // namespace
