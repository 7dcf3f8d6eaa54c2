// The four I/O back ends: the in-memory block with its capacity limits, the memory-mapped
// view (reads across 128 KiB boundaries and at the end), the handle back end's open modes, and one table of
// seeks and reads that every back end must answer alike on the same file.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;

// One window of 0x20000 is 131072 bytes. The offsets in the tests lie around its multiples: a read
// of 2000 bytes at 131000 takes 72 bytes before the boundary and 1928 after it.
constexpr int64_t kWindow = 0x20000;

// ---- In-memory back end ---------------------------------------------------------------------------

class InMemoryBackEnd : public testing::Test {
 protected:
  void SetUp() override {
    // The 16 bytes behind the capacity belong to the vector, so a write that runs over shows up as
    // a changed byte instead of damaging other memory.
    data.resize(1000 + 16);
    // The values wrap at 256, so each byte tells its place modulo 256: data[990] is 222 and
    // data[1000] is 232.
    std::iota(data.begin(), data.end(), 0);
    desc.data = data.data();
    desc.capacity = 1000;
  }
  std::vector<unsigned char> data;
  RQX_INMEM desc{};
};

// Ten bytes are left at 990 and sixteen are asked for. The return value counts whole items, 10 / 4
// = 2, but the two odd bytes are still copied and the position moves over them to 1000.
TEST_F(InMemoryBackEnd, ReadNearCapacityCountsWholeItems) {
  desc.position = 990;
  unsigned char buf[16];
  // 0xEE is 238, which does not occur in data[990] to data[999] (222 to 231), so buf[10] keeping
  // it proves that the copy ended after ten bytes.
  memset(buf, 0xEE, sizeof buf);
  EXPECT_EQ(RQX_fread(buf, 4, 4, &desc), 2u);
  EXPECT_EQ(desc.position, 1000u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], data[990 + i]) << i;
  EXPECT_EQ(buf[10], 0xEE);
  EXPECT_EQ(RQX_fread(buf, 1, 1, &desc), 0u);
  EXPECT_EQ(desc.position, 1000u);
}

// Five of the twelve bytes fit from 995. One whole item of four is reported, yet the first byte of
// the second item is stored too, which is why five bytes are compared.
TEST_F(InMemoryBackEnd, WriteNearCapacityStopsThere) {
  desc.position = 995;
  const unsigned char src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  unsigned char after = data[1000];
  EXPECT_EQ(RQX_fwrite(src, 4, 3, &desc), 1u);
  EXPECT_EQ(desc.position, 1000u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(data[995 + i], src[i]);
  EXPECT_EQ(data[1000], after) << "written past the capacity";
}

// A start position, a seek from it and the position that must result. Origin 0 counts from the
// start of the block, 1 from the current position and 2 from the capacity.
struct SeekCase {
  int64_t start;
  int64_t offset;
  int origin;
  int64_t expected;
};

// A seek outside the block is no error: it returns 0 and stops at the nearer edge. From 500, -600
// would give -100 and becomes 0; 50 past the end would give 1050 and becomes 1000.
TEST_F(InMemoryBackEnd, SeekClampsToTheBlock) {
  const SeekCase cases[] = {
      {0, -10, 2, 990}, {0, 50, 2, 1000}, {500, -600, 1, 0}, {500, 100, 1, 600},
      {0, 1200, 0, 1000}, {300, -5, 0, 0}, {0, 123, 0, 123}, {990, 0, 1, 990},
  };
  for (const auto& c : cases) {
    // The position is set directly, so no case depends on where the one before it ended.
    desc.position = static_cast<size_t>(c.start);
    EXPECT_EQ(RQX_fseek(&desc, c.offset, c.origin), 0);
    EXPECT_EQ(static_cast<int64_t>(desc.position), c.expected)
        << "from " << c.start << " seek " << c.offset << " origin " << c.origin;
    EXPECT_EQ(RQX_ftell(&desc), c.expected);
  }
}

TEST_F(InMemoryBackEnd, SingleBytesStopAtCapacity) {
  desc.position = 1000;
  EXPECT_EQ(RQX_fgetc(&desc), -1);
  EXPECT_EQ(RQX_fputc('A', &desc), -1);
  EXPECT_EQ(desc.position, 1000u);
  // 1000 & 0xFF is 232, the value SetUp left there; the refused 'A' would have made it 65.
  EXPECT_EQ(data[1000], static_cast<unsigned char>(1000 & 0xFF));

  desc.position = 999;
  EXPECT_EQ(RQX_fgetc(&desc), data[999]);
  EXPECT_EQ(desc.position, 1000u);
  // The read above moved the position to 1000, so it is set back for the write to reach the last
  // byte.
  desc.position = 999;
  EXPECT_EQ(RQX_fputc(0x41, &desc), 0x41);
  EXPECT_EQ(data[999], 0x41);
  EXPECT_EQ(desc.position, 1000u);

  RQX_frewind(&desc);
  EXPECT_EQ(desc.position, 0u);
  EXPECT_EQ(RQX_fflush(&desc), 0);
}

// The fixture's descriptor is a plain member and must outlive a close, while one made by RQX_fopen
// is on its own and goes away with RQX_fclose. Bit 0 of flags is set on the second kind.
TEST_F(InMemoryBackEnd, CallersDescriptorSurvivesCloseAndOwnOneIsFreed) {
  EXPECT_EQ(RQX_fclose(&desc), 0);
  EXPECT_EQ(desc.data, data.data());

  // Opening by name gives a descriptor with no block behind it: capacity 0, so even a single byte
  // written is refused with a count of 0.
  auto* own = static_cast<RQX_INMEM*>(RQX_fopen("anything", "wb"));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->flags & 1u, 1u);
  EXPECT_EQ(own->capacity, 0u);
  EXPECT_EQ(own->position, 0u);
  unsigned char b = 1;
  EXPECT_EQ(RQX_fwrite(&b, 1, 1, own), 0u);
  EXPECT_EQ(RQX_fclose(own), 0);  // freed here; the leak checker watches
}

// The header length set on the spy writers has to come out as header_end in the caller's
// descriptor, and the format type as the record's data_type. The descriptor is examined while the
// file is still open.
TEST(InMemoryHeader, WriteHeaderRecordsWhereThePixelDataStart) {
  SpyWriters spies;
  g_writers.header_bytes = 24;
  g_writers.format_type = RQX_DT_RGB;
  MemFile mem(256);
  GFILE* f = rqx_open_w(mem.name().c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rqx_write_header(f), 0);
  EXPECT_EQ(mem.desc.header_end, 24u);
  EXPECT_EQ(f->data_type, RQX_DT_RGB);
  EXPECT_NE(f->flags & RQX_F_HEADER_WRITTEN, 0u);
  rqx_close(f);
}

// ---- Memory-mapped back end --------------------------------------------------------------------

class MappedBackEnd : public testing::Test {
 protected:
  // Writes a file of the given size and maps it; data keeps the expected contents. The size is
  // also the seed, so equal sizes give equal files. ASSERT cannot be used in a function that
  // returns a value, so each test checks the pointer itself. The caller closes the view.
  RQX_MMAP* open(size_t size, const char* mode = "rb") {
    data = random_bytes(size, static_cast<uint32_t>(size));
    path = tmp.path("mapped.bin");
    write_file(path, data);
    auto* m = static_cast<RQX_MMAP*>(RQX_mmap_fopen(path.c_str(), mode));
    EXPECT_NE(m, nullptr);
    return m;
  }
  TempDir tmp;
  std::string path;
  std::vector<unsigned char> data;
};

TEST_F(MappedBackEnd, ReadAcrossTheWindowBoundary) {
  RQX_MMAP* m = open(300000);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->size, 300000);
  ASSERT_EQ(RQX_mmap_fseek(m, 131000, 0), 0);
  std::vector<unsigned char> buf(2000);
  EXPECT_EQ(RQX_mmap_fread(buf.data(), 1, 2000, m), 2000u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + 131000));
  EXPECT_EQ(RQX_mmap_ftell(m), 133000);
  // The single-byte read has to carry on in the second window, where the block read stopped.
  EXPECT_EQ(RQX_mmap_fgetc(m), data[133000]);
  EXPECT_EQ(RQX_mmap_fclose(m), 0);
}

// The first read uses up the window to its last byte, so nothing is left in it for the next call.
// The following byte, number 131072, can only come from the next window.
TEST_F(MappedBackEnd, ReadEndingAtAWindowBoundaryGoesOnWithTheNextByte) {
  RQX_MMAP* m = open(300000);
  ASSERT_NE(m, nullptr);
  std::vector<unsigned char> buf(kWindow);
  EXPECT_EQ(RQX_mmap_fread(buf.data(), kWindow, 1, m), 1u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin()));
  EXPECT_EQ(RQX_mmap_fgetc(m), data[kWindow]);
  EXPECT_EQ(RQX_mmap_fread(buf.data(), 1, 100, m), 100u);
  // The offset is one past the window because the single-byte read has already taken
  // data[kWindow].
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, data.begin() + kWindow + 1));
  RQX_mmap_fclose(m);
}

// With 262144 bytes the file ends exactly where a third window would begin, and that window would
// be empty. Reaching this end must neither fail nor lose the last bytes.
TEST_F(MappedBackEnd, ReadsEndingExactlyAtTheEndOfAWholeWindowFile) {
  RQX_MMAP* m = open(2 * kWindow);
  ASSERT_NE(m, nullptr);
  std::vector<unsigned char> buf(2 * kWindow);
  EXPECT_EQ(RQX_mmap_fread(buf.data(), 2 * kWindow, 1, m), 1u);
  EXPECT_EQ(buf, data);
  EXPECT_EQ(RQX_mmap_ftell(m), 2 * kWindow);

  ASSERT_EQ(RQX_mmap_fseek(m, 2 * kWindow - 1000, 0), 0);
  EXPECT_EQ(RQX_mmap_fread(buf.data(), 1, 1000, m), 1000u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 1000, data.end() - 1000));
  EXPECT_EQ(RQX_mmap_fread(buf.data(), 1, 1, m), 0u);

  // The view must still serve reads after the end was reached.
  ASSERT_EQ(RQX_mmap_fseek(m, 10, 0), 0);
  EXPECT_EQ(RQX_mmap_fgetc(m), data[10]);
  RQX_mmap_fclose(m);
}

// The end is reported as -1 without moving the position, and a block read there gives 0 items.
// Afterwards a seek back to 131071 must work, with two single-byte reads on either side of the
// boundary.
TEST_F(MappedBackEnd, SingleByteAtTheEndIsMinusOneAndReadsNothingAfter) {
  RQX_MMAP* m = open(300000);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(RQX_mmap_fseek(m, 0, 2), 0);
  EXPECT_EQ(RQX_mmap_fgetc(m), -1);
  EXPECT_EQ(RQX_mmap_ftell(m), 300000);
  unsigned char b;
  EXPECT_EQ(RQX_mmap_fread(&b, 1, 1, m), 0u);

  ASSERT_EQ(RQX_mmap_fseek(m, kWindow - 1, 0), 0);
  EXPECT_EQ(RQX_mmap_fgetc(m), data[kWindow - 1]);
  EXPECT_EQ(RQX_mmap_fgetc(m), data[kWindow]);
  RQX_mmap_fclose(m);
}

// From 299990 ten bytes are left of the twenty wanted. As in memory, the count is 10 / 4 = 2 while
// ten bytes arrive and the position ends at 300000.
TEST_F(MappedBackEnd, ReadPastTheEndDeliversTheRestInWholeItems) {
  RQX_MMAP* m = open(300000);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(RQX_mmap_fseek(m, -10, 2), 0);
  unsigned char buf[20];
  EXPECT_EQ(RQX_mmap_fread(buf, 4, 5, m), 2u);
  EXPECT_TRUE(std::equal(buf, buf + 10, data.end() - 10));
  EXPECT_EQ(RQX_mmap_ftell(m), 300000);
  RQX_mmap_fclose(m);
}

TEST_F(MappedBackEnd, SeekClampsToTheFile) {
  RQX_MMAP* m = open(300000);
  ASSERT_NE(m, nullptr);
  // The positions depend on the order of the rows. The first lands on 200000 and reads a byte, so
  // -190001 counts from 200001 and gives 10000; from 10001, -20000 would be -9999 and stops at 0.
  struct Case {
    int64_t offset;
    int origin;
    int64_t position;
  } cases[] = {
      {200000, 0, 200000}, {-190001, 1, 10000},  {-20000, 1, 0},       {-10, 2, 299990},
      {10, 2, 300000},     {400000, 0, 300000},  {-400000, 2, 0},      {kWindow, 0, kWindow},
  };
  // Each step reads one byte where it lands, so relative seeks count from one further.
  for (const auto& c : cases) {
    EXPECT_EQ(RQX_mmap_fseek(m, c.offset, c.origin), 0);
    EXPECT_EQ(RQX_mmap_ftell(m), c.position) << c.offset << "/" << c.origin;
    // At 300000 there is no byte to compare, and data[300000] would be outside the vector.
    if (c.position < 300000) {
      EXPECT_EQ(RQX_mmap_fgetc(m), data[c.position]);
    } else {
      EXPECT_EQ(RQX_mmap_fgetc(m), -1);
    }
  }
  RQX_mmap_frewind(m);
  EXPECT_EQ(RQX_mmap_ftell(m), 0);
  EXPECT_EQ(RQX_mmap_fgetc(m), data[0]);
  RQX_mmap_fclose(m);
}

// Each write is repeated in data, so the file can be compared as a whole after the close. The
// equal length in that comparison also shows that the writes at the end added nothing.
TEST_F(MappedBackEnd, WritesCrossWindowsAndNeverGrowTheFile) {
  RQX_MMAP* m = open(300000, "r+b");
  ASSERT_NE(m, nullptr);
  std::vector<unsigned char> patch = random_bytes(2000, 99);
  ASSERT_EQ(RQX_mmap_fseek(m, 131000, 0), 0);
  EXPECT_EQ(RQX_mmap_fwrite(patch.data(), 1, 2000, m), 2000u);
  std::copy(patch.begin(), patch.end(), data.begin() + 131000);

  ASSERT_EQ(RQX_mmap_fseek(m, -10, 2), 0);
  // Ten of the twenty bytes fit before the end: two whole items are reported, but the half item's
  // two bytes are stored as well, hence the copy of ten bytes below.
  EXPECT_EQ(RQX_mmap_fwrite(patch.data(), 4, 5, m), 2u);
  std::copy(patch.begin(), patch.begin() + 10, data.end() - 10);
  EXPECT_EQ(RQX_mmap_fputc('Z', m), -1);

  ASSERT_EQ(RQX_mmap_fseek(m, 5, 0), 0);
  EXPECT_EQ(RQX_mmap_fputc('Q', m), 'Q');
  data[5] = 'Q';
  EXPECT_EQ(RQX_mmap_fclose(m), 0);
  EXPECT_EQ(read_file(path), data);
}

// Bytes of the file that the process has mapped now, from /proc/self/maps.
int64_t mapped_bytes_of(const std::string& path) {
  // The maps list shows resolved paths, so a temporary directory reached through a symbolic link
  // would not match otherwise. The file must exist, because canonical throws if it does not.
  std::string canonical = std::filesystem::canonical(path).string();
  std::ifstream maps("/proc/self/maps");
  int64_t total = 0;
  std::string line;
  while (std::getline(maps, line)) {
    // The path stands at the end of a line. The length is tested first, since the unsigned
    // subtraction would wrap on a line shorter than the path.
    if (line.size() < canonical.size() || line.compare(line.size() - canonical.size(), canonical.size(), canonical) != 0) {
      continue;
    }
    unsigned long long start = 0, end = 0;
    // The addresses are hexadecimal and cover whole pages, and a file may have several entries.
    // The sum can therefore exceed the file's size, and the test only compares it with 0.
    if (sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2) total += static_cast<int64_t>(end - start);
  }
  return total;
}

TEST_F(MappedBackEnd, ReadsAnywhereInALargeFileAndUnmapsAtClose) {
  RQX_MMAP* m = open(4 * kWindow + 1000);
  ASSERT_NE(m, nullptr);
  std::vector<unsigned char> buf(5000);
  // The order makes the view move forward and back: 5000 bytes at 130972 cross the first boundary,
  // 393226 lies in the fourth window, and 262144 goes back to the third.
  for (int64_t at : {int64_t{0}, kWindow - 100, 3 * kWindow + 10, 2 * kWindow}) {
    ASSERT_EQ(RQX_mmap_fseek(m, at, 0), 0);
    ASSERT_EQ(RQX_mmap_fread(buf.data(), 1, buf.size(), m), buf.size());
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), data.begin() + at)) << "after reading at " << at;
    EXPECT_GT(mapped_bytes_of(path), 0) << "nothing of the file is mapped";
  }
  RQX_mmap_fclose(m);
  EXPECT_EQ(mapped_bytes_of(path), 0) << "the view must be gone after close";
}

TEST(MappedOpen, MissingFileIsRefused) {
  TempDir tmp;
  // Clearing the status first ensures that the code checked below comes from this open.
  rqx_set_last_status(0);
  EXPECT_EQ(RQX_mmap_fopen(tmp.path("none.bin").c_str(), "rb"), nullptr);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
}

// Mapping is switched on in mid-file, with the position already in the second window. The record's
// function pointers and file pointer change to the view and later back, so callers that go through
// the record need not know which back end is active.
TEST(MappedOpen, SwitchingARecordOnAndOffKeepsItsPlace) {
  TempDir tmp;
  std::vector<unsigned char> data = random_bytes(200000, 3);
  std::string path = tmp.path("sw.bin");
  write_file(path, data);
  Record rec;
  RQX_setup_WIN_funcs(rec);
  rec->file = RQX_WIN_fopen(path.c_str(), "rb");
  ASSERT_NE(rec->file, nullptr);
  rec->open_mode = RQX_MODE_READ;
  // Kept because rec->file points to the view while mapping is on; switching off must bring back
  // this same handle.
  void* handle = rec->file;
  ASSERT_EQ(rec->fseek(rec->file, 140000, 0), 0);

  EXPECT_EQ(RQX_mmap_exec(rec, 1), 0);
  ASSERT_NE(rec->mmap, nullptr);
  EXPECT_EQ(rec->file, static_cast<void*>(rec->mmap));
  EXPECT_EQ(rec->fread, &RQX_mmap_fread);
  EXPECT_EQ(rec->ftell(rec->file), 140000);
  EXPECT_EQ(rec->fgetc(rec->file), data[140000]);
  EXPECT_EQ(RQX_mmap_exec(rec, 1), 0);  // already on

  EXPECT_EQ(RQX_mmap_exec(rec, 0), 0);
  EXPECT_EQ(rec->mmap, nullptr);
  EXPECT_EQ(rec->file, handle);
  EXPECT_EQ(rec->fread, &RQX_WIN_fread);
  EXPECT_EQ(rec->fclose(rec->file), 0);
  rec->file = nullptr;
}

// A refusal must leave the record usable: the status is set, but the read function is still the
// in-memory one and no view is attached.
TEST(MappedOpen, InMemoryFileRefusesMapping) {
  MemFile mem(100, false);
  Record rec;
  bind_inmem(rec, &mem.desc);
  rec->open_mode = RQX_MODE_READ;
  EXPECT_EQ(RQX_mmap_exec(rec, 1), 1);
  EXPECT_EQ(rec->status, RQX_UNSUPPORTED);
  EXPECT_EQ(rec->mmap, nullptr);
  EXPECT_EQ(rec->fread, &RQX_fread);
}

// ---- Handle back end -----------------------------------------------------------------------------------

TEST(HandleBackEnd, OpenModes) {
  TempDir tmp;
  std::string missing = tmp.path("missing.bin");
  EXPECT_EQ(RQX_WIN_fopen(missing.c_str(), "rb"), nullptr);

  // This differs from the C library, where "r+b" fails on a missing file.
  void* h = RQX_WIN_fopen(missing.c_str(), "r+b");
  ASSERT_NE(h, nullptr) << "r+b must create a missing file";
  EXPECT_EQ(RQX_WIN_fputc('a', h), 'a');
  EXPECT_EQ(RQX_WIN_fwrite("bcd", 1, 3, h), 3u);
  EXPECT_EQ(RQX_WIN_fflush(h), 0);
  EXPECT_EQ(RQX_WIN_ftell(h), 4);
  RQX_WIN_frewind(h);
  EXPECT_EQ(RQX_WIN_fgetc(h), 'a');
  EXPECT_EQ(RQX_WIN_fseek(h, 0, 2), 0);
  EXPECT_EQ(RQX_WIN_fgetc(h), -1);
  EXPECT_EQ(RQX_WIN_fclose(h), 0);
  EXPECT_EQ(read_file(missing), bytes_of("abcd", 4));

  // The file holds the four bytes "abcd" by now. Finding just "xy" after the close shows that "wb"
  // cut it to nothing first.
  h = RQX_WIN_fopen(missing.c_str(), "wb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(RQX_WIN_fwrite("xy", 2, 1, h), 1u);
  EXPECT_EQ(RQX_WIN_fclose(h), 0);
  EXPECT_EQ(read_file(missing), bytes_of("xy", 2));
}

// ---- The same reads through every back end -------------------------------------------------------------

struct BackEnd {
  // The setup function fills a record's function pointers. Its address also tells the test which
  // back end it is dealing with.
  const char* label;
  void (*setup)(GFILE*);
};

struct ReadStep {
  int64_t offset;
  int origin;
  size_t size;
  size_t count;
};

// Seeks stay inside the file, where every back end agrees.
const ReadStep kSteps[] = {
    {0, 0, 1, 512},        {131000, 0, 1, 2000},  {-1000, 1, 4, 100},     {-100, 2, 8, 20},
    {299999, 0, 1, 1},     {0, 0, 131072, 1},     {5, 0, 3, 100000},      {0, 2, 1, 10},
    {262143, 0, 2, 2},     {-262144, 1, 7, 5},    {131071, 0, 2, 1},      {-300000, 2, 1000, 300},
    {12345, 0, 65536, 2},  {0, 1, 1, 0},          {250000, 0, 16, 4000},  {1, 0, 299999, 1},
};

// GoogleTest calls this overload to show a parameter; without it a struct is printed as raw bytes.
void PrintTo(const BackEnd& c, std::ostream* os) { *os << c.label; }

class AllBackEnds : public testing::TestWithParam<BackEnd> {};

// The expected result of each step is worked out from data alone, so the back ends are held to one
// reference instead of to each other. Steps build on each other: after 2000 bytes at 131000 the
// position is 133000, and -1000 from there gives 132000.
TEST_P(AllBackEnds, AgreeOnSeeksAndReads) {
  TempDir tmp;
  const size_t kSize = 300000;
  std::vector<unsigned char> data = random_bytes(kSize, 1234);
  std::string path = tmp.path("same.bin");
  write_file(path, data);
  std::vector<unsigned char> copy = data;
  RQX_INMEM desc{};
  desc.data = copy.data();
  desc.capacity = copy.size();

  Record rec;
  GetParam().setup(rec);
  // Opening by name would give the in-memory back end an empty block, so it gets a descriptor over
  // a copy of the same bytes.
  if (GetParam().setup == &RQX_setup_inmem_funcs) {
    rec->file = &desc;
  } else {
    rec->file = rec->fopen(path.c_str(), "rb");
  }
  ASSERT_NE(rec->file, nullptr);

  int64_t pos = 0;
  std::vector<unsigned char> buf;
  for (const auto& s : kSteps) {
    int64_t target = s.origin == 0 ? s.offset : s.origin == 1 ? pos + s.offset : (int64_t)kSize + s.offset;
    ASSERT_EQ(rec->fseek(rec->file, s.offset, s.origin), 0);
    pos = target;
    ASSERT_EQ(rec->ftell(rec->file), pos);
    size_t want = s.size * s.count;
    size_t avail = kSize - static_cast<size_t>(pos);
    size_t got_bytes = std::min(want, avail);
    // For 20 items of 8 at 299900, 160 bytes are wanted and 100 are there: 12 items count, but 100
    // bytes are compared and passed over.
    size_t items = s.size ? got_bytes / s.size : 0;
    // The extra byte keeps the buffer from being empty in the step that reads 0 items.
    buf.assign(want + 1, 0);
    size_t r = rec->fread(buf.data(), s.size, s.count, rec->file);
    EXPECT_EQ(r, items) << "at " << pos << " reading " << s.count << " x " << s.size;
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + got_bytes, data.begin() + pos))
        << "at " << pos << " reading " << s.count << " x " << s.size;
    pos += static_cast<int64_t>(got_bytes);
    EXPECT_EQ(rec->ftell(rec->file), pos);
  }

  // The whole file in chunks that do not divide it.
  rec->frewind(rec->file);
  std::vector<unsigned char> all;
  // Four chunks make 280004 bytes and the fifth brings the remaining 19996; that short read ends
  // the loop.
  std::vector<unsigned char> chunk(70001);
  for (;;) {
    size_t r = rec->fread(chunk.data(), 1, chunk.size(), rec->file);
    all.insert(all.end(), chunk.begin(), chunk.begin() + r);
    if (r < chunk.size()) break;
  }
  EXPECT_EQ(all, data);
  EXPECT_EQ(rec->fgetc(rec->file), -1);

  if (GetParam().setup != &RQX_setup_inmem_funcs) {
    EXPECT_EQ(rec->fclose(rec->file), 0);
  }
  // The file is closed by now, or is the local desc, so the record keeps no pointer to either.
  rec->file = nullptr;
  rec->mmap = nullptr;
}

// The label becomes the last part of the test's name, so labels must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Kinds, AllBackEnds,
                         testing::Values(BackEnd{"Stdio", RQX_setup_stdio_funcs},
                                         BackEnd{"Handle", RQX_setup_WIN_funcs},
                                         BackEnd{"Mapped", RQX_setup_mmap_funcs},
                                         BackEnd{"InMemory", RQX_setup_inmem_funcs}),
                         [](const testing::TestParamInfo<BackEnd>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
