// What the printing files share: the printers read from win.ini, the PostScript job a
// printer DC runs between STARTDOC and ENDDOC, and the images a page holds until it is
// written. print_config.cpp reads the printers, print_job.cpp writes and delivers jobs,
// gdi_printer.cpp is the printer DC and its escapes, printdlg.cpp the dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/win/gdi.h"

namespace platwin {

// ---- Printers (print_config.cpp) ---------------------------------------------------------
// Where a job goes: a file or device named by a path, a new file in the temporary
// directory ("FILE:"), or a print queue through lp ("lp:QUEUE").
enum class PortKind : uint8_t { kPath, kFile, kQueue };

struct Printer {
  std::string name, driver, port;
  PortKind port_kind = PortKind::kFile;
  std::string target;  // kPath: the path; kQueue: the queue's name
  int dpi = 0;
  int width = 0, height = 0;  // the printable area, printer pixels
  int left = 0, top = 0;      // its offset from the page's top-left corner
};

// What win.ini lists: the printers in their file order and which is the default; entries
// that cannot be used are left out, each with a line in `problems`. Never empty: without
// a usable entry the list is the built-in printer alone.
struct PrinterConfig {
  std::vector<Printer> printers;
  size_t default_index = 0;
  std::vector<std::string> problems;
};
PrinterConfig read_printer_config();
// "NAME on PORT", as the dialog lists a printer.
std::string printer_description(const Printer& p);

// ---- Pages and jobs (print_job.cpp) ------------------------------------------------------
// One image on a page: width x height pixels, red, green, blue bytes, rows top-down, and
// the image matrix that maps the printable area's pixels (x right, y down from its
// top-left corner) onto the image's columns and rows.
struct PageImage {
  int width = 0, height = 0;
  double matrix[6] = {};
  std::vector<uint8_t> rgb;
};

// Asked between the blocks of a page (and while lp runs): false abandons the job.
using KeepPrinting = std::function<bool()>;

// A job from STARTDOC to ENDDOC. Every failure drops what was written (a file being
// written beside its target, the spooled job), so a failed or abandoned job leaves
// nothing behind; the destructor abandons a job that did not finish.
class PrintJob {
 public:
  // Opens the job's output: the job number (1 or more) in *job, or SP_ERROR.
  static int start(const Printer& printer, const std::string& document,
                   std::unique_ptr<PrintJob>* job);
  ~PrintJob();
  // Writes one page: 1 or more, or SP_OUTOFDISK (a write failed or fell short),
  // SP_APPABORT (keep_printing said no) or SP_ERROR. On failure the job is over.
  int write_page(const std::vector<PageImage>& images, const KeepPrinting& keep_printing);
  // Ends the document and delivers it: 1, or an SP_ code. The job is over either way.
  int finish(const KeepPrinting& keep_printing);
  // Drops the job and everything written of it.
  void abandon();

  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

 private:
  PrintJob() = default;
  bool put(const char* text, size_t size);
  bool put(const std::string& text) { return put(text.data(), text.size()); }
  bool flush_buffer();
  bool write_image(const PageImage& image, const KeepPrinting& keep_printing, bool* stopped);
  int fail(int code);
  int deliver_to_queue(const KeepPrinting& keep_printing);

  Printer printer_;
  std::string document_;
  FILE* out_ = nullptr;        // the output stream until the job is over
  PlatTempFile own_file_;      // "FILE:" output until it is complete; a queue's spooled job
  std::string report_path_;    // "FILE:": the file named on standard error at the end
  std::string buffer_;
  int pages_ = 0;
  bool failed_ = false;
};

// The file name of a "FILE:" job's output: <document>-<pid>-<n>.ps, the document's name
// with characters that would make it another path replaced, in the temporary directory.
std::string file_port_path(const std::string& document, int serial);

// ---- Printer DCs (gdi_printer.cpp) -------------------------------------------------------
HDC create_printer_dc(const Printer& printer);

}  // namespace platwin
