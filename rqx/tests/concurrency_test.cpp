// Several threads at once: two in-memory files written and read back on two threads, one
// record handed between threads (a second caller waits for the first to leave), and a slot
// that calls back into the library on its own record (the record's lock is re-entrant).

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rqx_test_support.h"

namespace {

using namespace rqxtest;

constexpr int kWidth = 64;
constexpr int kHeight = 400;
constexpr int kHeaderBytes = 2;

// Values wrap at 256: pixel(63, 399, 0) is 1260, stored as 236. The 101 * t term makes the two
// files differ at every position, so a byte that lands in the wrong file is noticed.
unsigned char pixel(int x, int y, int t) { return static_cast<unsigned char>(x + 3 * y + 101 * t); }

int read_line(GFILE* f, int, void** planes) {
  if (f->fread(planes[0], 1, static_cast<size_t>(f->width), f->file) != static_cast<size_t>(f->width)) {
    f->status = RQX_READ_FAILED;
    return 0;
  }
  // Reached only after a full read, so a short one leaves the line number as it was and returns 0.
  ++f->current_line;
  return f->width;
}

void noop(GFILE*) {}

// Parses nothing: the size comes from the constants, and the seek puts the first read_line at
// pixel (0, 0).
GFILE* open_stand_in(GFILE* f, const char*, int, int) {
  f->width = kWidth;
  f->height = kHeight;
  f->standard = RQX_STD_PNM;
  f->getline = RQX_all_getline;
  f->get_line = read_line;
  f->close = noop;
  f->getformat = [](GFILE*) { return static_cast<int>(RQX_DT_BYTE); };
  f->fseek(f->file, kHeaderBytes, 0);
  return f;
}

TEST(Concurrency, TwoThreadsWriteAndReadTwoInMemoryFiles) {
  SpyWriters writers;
  ReaderGuard reader(RQX_PROBE_PNM, RQX_READER{nullptr, open_stand_in});
  const size_t size = kHeaderBytes + kWidth * kHeight;
  MemFile mem0(size), mem1(size);
  MemFile* mems[2] = {&mem0, &mem1};

  GFILE* out[2];
  for (int t = 0; t < 2; ++t) {
    out[t] = rqx_open_w(mems[t]->name().c_str());
    ASSERT_NE(out[t], nullptr);
    out[t]->width = kWidth;
    out[t]->height = kHeight;
    ASSERT_EQ(out[t]->fwrite("P5", 1, kHeaderBytes, out[t]->file), 2u);
  }
  // Each thread touches just its own element and the main thread looks after the joins, so plain
  // ints need no lock.
  std::vector<int> failures(2, 0);
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([t, &out, &failures] {
        unsigned char line[kWidth];
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < kWidth; ++x) line[x] = pixel(x, y, t);
          if (rqx_put_line(out[t], line) != 0) ++failures[t];
          // The line number must follow this thread's own writes: 1 after the first line, 400
          // after the last.
          if (rqx_tell(out[t]) != y + 1) ++failures[t];
        }
      });
    }
    for (auto& th : threads) th.join();
  }
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(failures[t], 0) << "writer " << t;
    rqx_close(out[t]);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(mems[t]->data[kHeaderBytes + y * kWidth + x], pixel(x, y, t)) << t << ": " << x << "," << y;
      }
    }
  }

  GFILE* in[2];
  for (int t = 0; t < 2; ++t) {
    mems[t]->desc.position = 0;
    in[t] = rqx_open_r(mems[t]->name().c_str());
    ASSERT_NE(in[t], nullptr);
  }
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([t, &in, &failures] {
        unsigned char line[kWidth];
        for (int y = 0; y < kHeight; ++y) {
          if (rqx_get_line(in[t], line) != 0) {
            ++failures[t];
            // A line that failed to read counts once; its stale buffer is not compared.
            continue;
          }
          for (int x = 0; x < kWidth; ++x) {
            if (line[x] != pixel(x, y, t)) ++failures[t];
          }
        }
        if (rqx_get_line(in[t], line) != 1 || last_status() != RQX_PAST_END) ++failures[t];
      });
    }
    for (auto& th : threads) th.join();
  }
  for (int t = 0; t < 2; ++t) {
    // The counts are not reset after the writing half, so a writer's failure shows up here again.
    EXPECT_EQ(failures[t], 0) << "reader " << t;
    rqx_close(in[t]);
  }
}

// ---- One record, two threads ------------------------------------------------------------------------

std::atomic<bool> g_inside{false};
std::atomic<bool> g_other_started{false};
std::atomic<bool> g_left{false};

// Keeps the first thread inside rqx_get_line until the second has started, then marks its leaving.
// It does not advance current_line, which is why the test expects rqx_tell to give 0.
int slow_getline(GFILE* f, int, void**) {
  g_inside = true;
  while (!g_other_started) std::this_thread::yield();
  // g_other_started is set just before rqx_tell is called, not inside it. The pause gives that
  // call time to run; without it g_left could be true already, and the test would pass even with
  // no lock.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  g_left = true;
  return f->width;
}

TEST(Concurrency, SecondThreadWaitsUntilTheFirstLeavesTheRecord) {
  Record r;
  r->width = 4;
  r->height = 2;
  r->open_mode = RQX_MODE_READ;
  r->getline = slow_getline;
  // The flags are globals and keep their values when the test is repeated in one process; a stale
  // g_inside would let the second thread start before the first holds the record.
  g_inside = g_other_started = g_left = false;

  unsigned char line[4];
  int first_result = -1;
  std::thread first([&] { first_result = rqx_get_line(r, line); });
  while (!g_inside) std::this_thread::yield();

  bool left_when_second_finished = false;
  int tell = -1;
  std::thread second([&] {
    g_other_started = true;
    tell = rqx_tell(r);
    // Must be read after rqx_tell returns: true then means that the call finished only once the
    // slot was done.
    left_when_second_finished = g_left;
  });
  second.join();
  first.join();
  EXPECT_EQ(first_result, 0);
  EXPECT_EQ(tell, 0);
  EXPECT_TRUE(left_when_second_finished) << "the second call ran while the first held the record";
}

// Reports failure by returning 0 when a nested call fails or disagrees with the record, so the
// outer rqx_get_line result carries the verdict. A lock that was not re-entrant would typically
// hang the test instead.
int reentrant_getline(GFILE* f, int, void**) {
  int32_t width = 0;
  if (rqx_get_hdr_data(f, RQX_HDR_WIDTH, &width) != 0 || width != f->width) return 0;
  if (rqx_tell(f) != f->current_line) return 0;
  ++f->current_line;
  return f->width;
}

TEST(Concurrency, SlotMayCallBackIntoItsOwnRecord) {
  Record r;
  r->width = 4;
  r->height = 2;
  r->open_mode = RQX_MODE_READ;
  r->getline = reentrant_getline;
  unsigned char line[4];
  int result = -1;
  std::thread t([&] { result = rqx_get_line(r, line); });
  t.join();
  EXPECT_EQ(result, 0);
  // The slot's own increment is the only one expected; a second one by the caller would give 2.
  EXPECT_EQ(r->current_line, 1);
}

}  // namespace
