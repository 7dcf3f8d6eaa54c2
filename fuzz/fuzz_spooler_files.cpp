// Fuzz target of the spooler's readers: the bytes as a queue list, as a job's response
// file, and as the log whose tail the log view shows. Any outcome is fine except a crash,
// a hang or a runaway allocation; the tail never passes its limit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "spooler/queue.h"

namespace {

// The bytes as a stream (an empty input as an empty one).
FILE* stream_of(std::string& bytes) {
  return bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (FILE* f = stream_of(bytes)) {
    for (const spooler::QueueEntry& e : spooler::read_queue_list(f)) {
      if (e.program.size() > spooler::kMaxWord || e.argument.size() > spooler::kMaxWord) std::abort();
      // A pair holding a NUL byte is never started.
      if (!e.refused && (e.program.find('\0') != std::string::npos ||
                         e.argument.find('\0') != std::string::npos))
        std::abort();
    }
    std::fclose(f);
  }
  if (FILE* f = stream_of(bytes)) {
    const spooler::ResponseNames names = spooler::read_response_names(f);
    if (names.model.size() > 2 * spooler::kMaxWord || names.image.size() > 2 * spooler::kMaxWord) std::abort();
    std::fclose(f);
  }
  if (FILE* f = stream_of(bytes)) {
    if (spooler::log_tail_of(f).size() > spooler::kTailLimit) std::abort();
    std::fclose(f);
  }
  return 0;
}
