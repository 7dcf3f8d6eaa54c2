// The image pack's records and settings: allocation and freeing of impack records, the
// result texts, and the failure reports, interrupt check and messages the other image
// pack sources share.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mated/impack.h"
#include "mated/impack_internal.h"
#include "qzprintf/qzprintf.h"

// Holds the process-wide settings and makes and frees image records. Failures run through fail,
// which prints if imp_verbose is set and hands the code to result; that stores it in
// imp_last_error and returns it, so a caller can report and return in one statement. A record
// carries its sanity mark from imp_alloc to imp_free, and operations test the mark before they
// touch the planes.
int imp_verbose = 0;
int imp_last_error = 0;
int imp_keep_buffers = 0;
double imp_aspect_ratio = 1.0;

// Indexed directly by result code, so the order has to follow the enum: entry 5, for
// IMP_NULL_PACK, is "Null image pack pointer".
const char* const impack_error_texts[] = {
    "",
    "",
    "Ran out of memory",
    "Could not read file",
    "Could not write file",
    "Null image pack pointer",
    "Improperly initialized image pack",
    "Invalid raster file",
    "Truncated raster file",
    "Invalid parameter flag",
    "Unsupported file format",
    "Unsupported file standard",
    "Invalid filter file",
    "Uninitialized filter",
    "Filtering a non-24bpp impack",
    "Merging a non-24bpp impack",
    "Merging non-equivalent impacks",
    nullptr,
};

namespace impack_detail {

namespace {
constexpr int kReportLevel = 2;  // the printer's warning level

void print_report(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  // The finished text goes through "%s" so that a percent sign in it, from a file name for
  // instance, is not read as a format again. Text beyond 1023 characters is cut.
  qz_printf(kReportLevel, "%s", text);
}
}  // namespace

int result(int code) {
  // Success and interruption are not stored, so an earlier failure stays readable after them.
  if (code > IMP_INTERRUPTED) imp_last_error = code;
  return code;
}

int fail(int code, const char* format, ...) {
  if (imp_verbose) {
    va_list args;
    va_start(args, format);
    print_report(format, args);
    va_end(args);
  }
  return result(code);
}

// Prints whatever imp_verbose says and leaves imp_last_error alone.
void always_report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_report(format, args);
  va_end(args);
}

namespace {
imp_event_inquiry_fn& event_inquiry() {
  static imp_event_inquiry_fn inquiry = nullptr;
  return inquiry;
}
}  // namespace

bool Interrupt::stop() const {
  if (!enabled() || !event_inquiry()) return false;
  uint32_t pending = 0;
  event_inquiry()(&pending);
  // The callback sees just the kinds that are both pending and in the mask: pending 5 with mask 6
  // hands it 4. If nothing is left it is not called and the operation goes on.
  pending &= mask;
  return pending != 0 && callback(pending) != 0;
}

void Messages::send(int code, const char* format, ...) const {
  if (callback == nullptr) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The text lives in this call's buffer, so a callback that wants to keep it has to copy it.
  callback(code, text);
}

bool pack_is_8bit_type(int data_type) {
  return data_type == RQX_DT_BYTE || data_type == RQX_DT_GREY_RLE ||
         data_type == RQX_DT_BYTERUNS || data_type == RQX_DT_GREY_JPEG;
}

}  // namespace impack_detail

using namespace impack_detail;

void imp_set_event_inquiry(imp_event_inquiry_fn inquiry) { event_inquiry() = inquiry; }

int imp_alloc(impack** pack) {
  auto* record = static_cast<impack*>(std::calloc(1, sizeof(impack)));
  // Stored before the check, so that the caller's pointer is null when memory runs out.
  if (pack) *pack = record;
  if (!record) {
    return fail(IMP_NO_MEMORY, "Couldnt alloc %d bytes. Line %d, file %s\n",
                static_cast<int>(sizeof(impack)), __LINE__, "IMPALLOC");
  }
  record->standard = -1;
  record->data_type = -1;
  record->sanity = IMP_SANITY;
  return IMP_OK;
}

int imp_free(impack** pack) {
  impack* record = pack ? *pack : nullptr;
  if (!record) return fail(IMP_NULL_PACK, "Null impack. Line %d, file %s\n", __LINE__, "IMPALLOC");
  if (record->sanity != IMP_SANITY)
    return fail(IMP_NULL_PACK, "Insane impack. Line %d, file %s\n", __LINE__, "IMPALLOC");
  // base_name points into this block, so it is not freed on its own.
  std::free(record->name);
  release(record->colour_table);
  release(record->index_plane);
  release(record->red_plane);
  release(record->green_plane);
  release(record->blue_plane);
  record->sanity = 0;
  std::free(record);
  *pack = nullptr;
  return IMP_OK;
}
