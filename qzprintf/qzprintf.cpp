// qz_printf with its two process-wide slots, the log stream and the output hook. Worker
// threads and the dialog thread print at once, so one lock covers the slots and the whole
// delivery of a message: no message is ever interleaved with another.

#include "qzprintf/qzprintf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/paths.h"

namespace {

std::mutex printer_mutex;
FILE* log_stream = nullptr;
QzBatchPrint output_hook = nullptr;
thread_local std::string* held_messages = nullptr;

int deliver(int level, const char* text) {
  std::lock_guard<std::mutex> hold(printer_mutex);
  if (log_stream) {
    std::fputs(text, log_stream);
    std::fflush(log_stream);
  }
  if (output_hook) return output_hook(text);
  if (level > 0) return qz_printf_ui(level, text);
  return 0;
}

void close_log_locked() {
  if (log_stream) std::fclose(log_stream);
  log_stream = nullptr;
}

}  // namespace

int qz_printf(int level, const char* format, ...) {
  // Messages are short lines; a longer one is cut at 1023 characters rather than
  // allocated for, since the printer also reports failed allocations.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (held_messages) {
    held_messages->push_back((char)level);
    held_messages->append(text);
    held_messages->push_back('\0');
    return 0;
  }
  return deliver(level, text);
}

void qz_printf_hold(std::string* store) { held_messages = store; }

void qz_printf_release(const std::string& held) {
  for (size_t at = 0; at < held.size();) {
    const int level = (signed char)held[at];
    const char* text = held.c_str() + at + 1;
    deliver(level, text);
    at += 2 + std::strlen(text);
  }
}

void qz_printf_set_batchprint(QzBatchPrint hook) {
  std::lock_guard<std::mutex> hold(printer_mutex);
  output_hook = hook;
}

int qz_printf_open_logfile(const char* path) {
  std::lock_guard<std::mutex> hold(printer_mutex);
  close_log_locked();
  if (!path || !*path) return 0;
  // The log is written in place, not beside its target and renamed on close: each
  // flushed message must be in the file at once, and a run that ends on a fatal error
  // without closing the log must still leave it behind.
  FILE* stream = plat_fopen(path, "a");
  if (!stream) return 0;
  // A device or a pipe (/dev/stderr) has nothing to truncate.
  struct stat st;
  const bool regular = fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
  if (regular && ftruncate(fileno(stream), 0) != 0) {
    std::fclose(stream);
    return 0;
  }
  log_stream = stream;
  return 1;
}

void qz_printf_close_logfile() {
  std::lock_guard<std::mutex> hold(printer_mutex);
  close_log_locked();
}
