// Printer DCs and the escapes: a printer DC answers for its printer's page in
// GetDeviceCaps, keeps the images StretchDIBits places on the current page, and runs a
// job with STARTDOC, NEWFRAME, ENDDOC and ABORTDOC, asking the abort procedure while
// pages are written. Every other DC answers the escapes with 0, "not supported".
#include <cstring>
#include <string>
#include <utility>

#include "platform/win/gdi_internal.h"
#include "platform/win/print_internal.h"

namespace platwin {

namespace {

// The most bytes of image one page keeps before it is written (about 170 million pixels).
constexpr size_t kMostPageBytes = size_t(512) << 20;
constexpr int kPrinterDepth = 24;
constexpr int kPrinterColours = -1;  // NUMCOLORS of a true-colour device
constexpr int kSupported = 1;
constexpr int kDone = 1;

}  // namespace

struct PrinterDc {
  Printer printer;
  HDC handle = nullptr;           // handed to the abort procedure
  ABORTPROC abort_proc = nullptr;
  std::unique_ptr<PrintJob> job;  // from STARTDOC to the job's end
  std::vector<PageImage> page;    // images placed since the last page was written
  size_t page_bytes = 0;
  bool page_full = false;         // an image did not fit: the page fails
  bool writing = false;           // a page or delivery is under way (the abort procedure runs)
  bool gone = false;              // the DC was deleted meanwhile

  void clear_page() {
    page.clear();
    page_bytes = 0;
    page_full = false;
  }
  void end_job() {
    job.reset();
    clear_page();
  }
};

namespace {

bool serves(int code) {
  switch (code) {
    case NEWFRAME:
    case ABORTDOC:
    case QUERYESCSUPPORT:
    case SETABORTPROC:
    case STARTDOC:
    case ENDDOC:
      return true;
    default:
      return false;
  }
}

std::string document_name(int in_size, const void* in) {
  if (!in || in_size <= 0) return std::string();
  const char* text = static_cast<const char*>(in);
  const void* nul = std::memchr(text, '\0', size_t(in_size));
  return std::string(text, nul ? static_cast<const char*>(nul) - text : size_t(in_size));
}

// Writes a page or delivers the job with the abort procedure asked between blocks. The
// printer state is held, so the DC may be deleted from inside the abort procedure: the
// job is then dropped and the escape fails.
template <typename Step>
int run_writing(const std::shared_ptr<PrinterDc>& p, Step step) {
  KeepPrinting keep = [p]() {
    if (p->gone) return false;
    if (p->abort_proc && !p->abort_proc(p->handle, 0)) return false;
    return !p->gone;
  };
  p->writing = true;
  int result = step(keep);
  p->writing = false;
  if (p->gone) {
    p->end_job();
    return SP_ERROR;
  }
  return result;
}

int new_frame(const std::shared_ptr<PrinterDc>& p) {
  if (!p->job) return SP_ERROR;
  if (p->page_full) {
    p->end_job();
    return SP_OUTOFMEMORY;
  }
  const int result = run_writing(p, [&](const KeepPrinting& keep) {
    return p->job->write_page(p->page, keep);
  });
  p->clear_page();
  if (result < 0) p->end_job();
  return result;
}

int end_doc(const std::shared_ptr<PrinterDc>& p) {
  if (!p->job) return SP_ERROR;
  // A page drawn on and not ended is the document's last.
  if (!p->page.empty() || p->page_full) {
    const int page = new_frame(p);
    if (page < 0) return page;
  }
  const int result = run_writing(p, [&](const KeepPrinting& keep) { return p->job->finish(keep); });
  p->end_job();
  return result;
}

int printer_escape(const std::shared_ptr<PrinterDc>& p, int code, int in_size, const void* in) {
  if (code == QUERYESCSUPPORT) {
    int32_t asked = 0;
    if (!in || in_size < int(sizeof asked)) return 0;
    std::memcpy(&asked, in, sizeof asked);
    return serves(asked) ? kSupported : 0;
  }
  if (!serves(code)) return 0;
  // Called again from inside the abort procedure: the job is busy.
  if (p->writing) return SP_ERROR;
  switch (code) {
    case SETABORTPROC:
      p->abort_proc = reinterpret_cast<ABORTPROC>(const_cast<void*>(in));
      return kDone;
    case STARTDOC: {
      if (p->job) return SP_ERROR;
      p->clear_page();
      return PrintJob::start(p->printer, document_name(in_size, in), &p->job);
    }
    case NEWFRAME:
      return new_frame(p);
    case ENDDOC:
      return end_doc(p);
    case ABORTDOC:
      if (!p->job) return SP_ERROR;
      p->end_job();
      return kDone;
    default:
      return 0;
  }
}

std::shared_ptr<PrinterDc> printer_of(HDC dc) {
  PlatDc* d = plat_dc(dc);
  if (!d || d->kind != PlatDc::kPrinter) return nullptr;
  return d->printer;
}

}  // namespace

void printer_dc_gone(std::shared_ptr<PrinterDc> printer) {
  printer->gone = true;
  if (!printer->writing) printer->end_job();
}

int printer_device_caps(const PrinterDc& printer, int index) {
  const Printer& p = printer.printer;
  switch (index) {
    case HORZRES: return p.width;
    case VERTRES: return p.height;
    case LOGPIXELSX:
    case LOGPIXELSY: return p.dpi;
    case BITSPIXEL:
    case COLORRES: return kPrinterDepth;
    case PLANES: return 1;
    case NUMCOLORS: return kPrinterColours;
    case RASTERCAPS: return RC_STRETCHDIB;
    default: return 0;  // SIZEPALETTE, NUMRESERVED and the rest
  }
}

bool printer_page_room(PlatDc* dc, size_t bytes) {
  PrinterDc& p = *dc->printer;
  if (p.writing) return false;
  if (bytes > kMostPageBytes - p.page_bytes) {
    p.page_full = true;
    return false;
  }
  return true;
}

void printer_page_add(PlatDc* dc, PageImage&& image) {
  PrinterDc& p = *dc->printer;
  p.page_bytes += image.rgb.size();
  p.page.push_back(std::move(image));
}

HDC create_printer_dc(const Printer& printer) {
  auto p = std::make_shared<PrinterDc>();
  p->printer = printer;
  HDC dc = new_printer_dc(p);
  p->handle = dc;
  return dc;
}

}  // namespace platwin

using namespace platwin;

int Escape(HDC dc, int code, int in_size, const void* in, void*) {
  std::shared_ptr<PrinterDc> p = printer_of(dc);
  return p ? printer_escape(p, code, in_size, in) : 0;
}

int ExtEscape(HDC dc, int code, int in_size, const void* in, int, void*) {
  std::shared_ptr<PrinterDc> p = printer_of(dc);
  return p ? printer_escape(p, code, in_size, in) : 0;
}

int DrawEscape(HDC, int, int, const void*) { return 0; }
