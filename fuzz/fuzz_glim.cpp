// Fuzz target of the pen-coded image's reading side: the bytes are an LZW stream in the
// compress format. It is decompressed (at most 4 MiB), its records are walked, every pen
// line is decoded column by column, and the bytes themselves are decoded as a pen line.
// What came out is compressed again and must read back the same. Any outcome is fine
// except a crash, a hang, a runaway allocation or a round trip that differs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "glimlib/glim.h"
#include "glimlib/tests/glim_records.h"

int qz_printf_ui(int, const char*) { return 0; }

namespace {

constexpr size_t kMaxOut = 4u << 20;

std::vector<uint8_t> decompress(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> copy(data, data + size);
  copy.push_back(0);  // fmemopen needs a buffer even for no bytes
  FILE* f = fmemopen(copy.data(), size, "rb");
  if (!f) return out;
  CSTREAM* s = cattach(f, "r");
  for (int c; out.size() < kMaxOut && (c = cgetc(s)) >= 0;) out.push_back((uint8_t)c);
  cdetach(s);
  std::fclose(f);
  return out;
}

void decode_line(const uint8_t* line, size_t length) {
  int r, g, b, u, v;
  for (int x = 0; x < 600; ++x) cpen_at_x(line, length, x, &r, &g, &b, &u, &v);
  for (int x : {1000, 4095, 65535, 70000}) cpen_at_x(line, length, x, &r, &g, &b, &u, &v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> records = decompress(data, size);
  const GlimRecords parsed = parse_glim_records(records);
  for (const GlimLineRecord& l : parsed.lines) decode_line(l.line.data(), l.line.size());
  decode_line(data, size);

  char* buf = nullptr;
  size_t length = 0;
  FILE* f = open_memstream(&buf, &length);
  if (!f) return 0;
  CSTREAM* s = cattach(f, "w");
  cwrite(records.data(), 1, records.size(), s);
  cdetach(s);
  std::fclose(f);
  const std::vector<uint8_t> again = decompress(reinterpret_cast<const uint8_t*>(buf), length);
  std::free(buf);
  if (again != records) std::abort();
  return 0;
}
