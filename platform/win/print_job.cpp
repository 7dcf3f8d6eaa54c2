// Print jobs: the PostScript text of a document (its page size set to the printer's
// page, each page's images placed by their image matrices, ASCII85-coded) written to the
// printer's port, and the job's delivery: a path through the replace-on-close writing (a
// device or FIFO in place), "FILE:" as a new file in the temporary directory, a queue
// through lp. Every write is checked; a failure drops what was written at once.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/win/print_internal.h"

namespace platwin {

namespace {

constexpr double kJobPointsPerInch = 72;
// Output is handed to the stream in blocks of this size, and the abort check is asked
// between them.
constexpr size_t kBlockBytes = 64 * 1024;
// ASCII85: four bytes become five characters from '!' on; four zero bytes are 'z'.
constexpr int kA85Base = 85;
constexpr char kA85First = '!';
constexpr char kA85Zero = 'z';
constexpr size_t kA85LineLength = 75;
// The name part a document gives a "FILE:" output, in bytes.
constexpr size_t kMostNameBytes = 64;
constexpr const char* kUnnamedDocument = "document";
constexpr const char* kOutputExtension = ".ps";
constexpr const char* kSpoolPrefix = "orvanta-print-";
// Names tried for a "FILE:" output before giving up (another may hold the name).
constexpr int kNameAttempts = 100;
constexpr const char* kLpProgram = "lp";
// How often the abort check is asked while lp takes a job.
constexpr int kQueuePollMs = 50;
constexpr mode_t kNewFileMode = 0666;

std::atomic<int> g_output_serial{0};
std::atomic<int> g_job_serial{0};

std::string number(double v) {
  if (v == 0) v = 0;  // no "-0"
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  return std::string(text, r.ptr);
}

std::string number(int v) { return std::to_string(v); }

// A DSC comment's text: one line.
std::string comment_text(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

double page_width_points(const Printer& p) {
  return (double(p.width) + 2.0 * p.left) * kJobPointsPerInch / p.dpi;
}
double page_height_points(const Printer& p) {
  return (double(p.height) + 2.0 * p.top) * kJobPointsPerInch / p.dpi;
}

// A new file of this process's own, made so that nothing else can be at the name (an
// existing file or link there is left alone and the call fails).
FILE* create_own_file(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    plat_remove_file(path);
  }
  return f;
}

// Cuts a UTF-8 text to at most `most` bytes without splitting a character.
std::string cut_utf8(const std::string& s, size_t most) {
  if (s.size() <= most) return s;
  size_t n = most;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace

std::string file_port_path(const std::string& document, int serial) {
  // The name is a title, not a path: separators and control characters become '_'.
  std::string name = cut_utf8(document, kMostNameBytes);
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  if (name.empty()) name = kUnnamedDocument;
  std::string dir = plat_temp_dir();
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir + name + "-" + std::to_string(plat_process_id()) + "-" + std::to_string(serial) +
         kOutputExtension;
}

int PrintJob::start(const Printer& printer, const std::string& document,
                    std::unique_ptr<PrintJob>* job) {
  std::unique_ptr<PrintJob> j(new PrintJob);
  j->printer_ = printer;
  j->document_ = document;
  switch (printer.port_kind) {
    case PortKind::kPath:
      j->out_ = plat_fopen(printer.target.c_str(), "wb");
      break;
    case PortKind::kFile:
      for (int attempt = 0; attempt < kNameAttempts && !j->out_; ++attempt) {
        const std::string path = file_port_path(document, ++g_output_serial);
        j->out_ = create_own_file(path);
        if (j->out_) {
          j->own_file_ = PlatTempFile(path);
          j->report_path_ = path;
        } else if (errno != EEXIST) {
          break;
        }
      }
      break;
    case PortKind::kQueue: {
      const std::string path = plat_temp_name(kSpoolPrefix, kOutputExtension);
      j->out_ = create_own_file(path);
      if (j->out_) j->own_file_ = PlatTempFile(path);
      break;
    }
  }
  if (!j->out_) return SP_ERROR;
  const Printer& p = printer;
  const double w = page_width_points(p), h = page_height_points(p);
  // The header stays in the buffer until the first page is written.
  std::string head;
  head += "%!PS-Adobe-3.0\n";
  head += "%%Creator: Orvanta\n";
  head += "%%Title: " + comment_text(document) + "\n";
  head += "%%LanguageLevel: 2\n";
  head += "%%BoundingBox: 0 0 " + number(int(std::ceil(w))) + " " + number(int(std::ceil(h))) + "\n";
  head += "%%Pages: (atend)\n";
  head += "%%EndComments\n";
  head += "%%BeginSetup\n";
  head += "<< /PageSize [" + number(w) + " " + number(h) + "] >> setpagedevice\n";
  head += "%%EndSetup\n";
  j->buffer_ = std::move(head);
  *job = std::move(j);
  return ++g_job_serial;
}

PrintJob::~PrintJob() { abandon(); }

void PrintJob::abandon() {
  if (out_) {
    // A file being written beside its target goes; a device keeps what it took.
    plat_fdiscard(out_);
    out_ = nullptr;
  }
  own_file_.reset();
  buffer_.clear();
  failed_ = true;
}

int PrintJob::fail(int code) {
  abandon();
  return code;
}

bool PrintJob::flush_buffer() {
  if (failed_ || !out_) return false;
  if (!buffer_.empty()) {
    const size_t n = std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    if (n != buffer_.size()) return false;
    buffer_.clear();
  }
  return true;
}

bool PrintJob::put(const char* text, size_t size) {
  buffer_.append(text, size);
  return buffer_.size() < kBlockBytes || flush_buffer();
}

bool PrintJob::write_image(const PageImage& image, const KeepPrinting& keep_printing,
                           bool* stopped) {
  const double* m = image.matrix;
  std::string head = "/DeviceRGB setcolorspace\n<< /ImageType 1 /Width " + number(image.width) +
                     " /Height " + number(image.height) +
                     " /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n/ImageMatrix [";
  for (int i = 0; i < 6; ++i) head += (i ? " " : "") + number(m[i]);
  head += "] /DataSource currentfile /ASCII85Decode filter >>\nimage\n";
  if (!put(head)) return false;

  const uint8_t* data = image.rgb.data();
  const size_t size = image.rgb.size();
  std::string line;
  line.reserve(kA85LineLength + 8);
  size_t since_check = 0;
  auto end_line = [&]() {
    // A line of data that began with '%' could be taken for a comment by programs that
    // read the document's structure; a blank in front changes nothing for the decoder.
    if (!line.empty() && line[0] == '%') line.insert(line.begin(), ' ');
    line.push_back('\n');
    since_check += line.size();
    const bool ok = put(line);
    line.clear();
    return ok;
  };
  for (size_t at = 0; at < size; at += 4) {
    const size_t n = std::min<size_t>(4, size - at);
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v = (v << 8) | (k < n ? data[at + k] : 0);
    if (v == 0 && n == 4) {
      line.push_back(kA85Zero);
    } else {
      char group[5];
      for (int k = 4; k >= 0; --k) {
        group[k] = char(kA85First + v % kA85Base);
        v /= kA85Base;
      }
      line.append(group, n + 1);
    }
    if (line.size() >= kA85LineLength) {
      if (!end_line()) return false;
      if (since_check >= kBlockBytes) {
        since_check = 0;
        if (!keep_printing()) {
          *stopped = true;
          return false;
        }
      }
    }
  }
  line += "~>";
  return end_line();
}

int PrintJob::write_page(const std::vector<PageImage>& images, const KeepPrinting& keep_printing) {
  if (failed_ || !out_) return SP_ERROR;
  if (!keep_printing()) return fail(SP_APPABORT);
  const Printer& p = printer_;
  const double k = kJobPointsPerInch / p.dpi;
  ++pages_;
  // The printable area's pixels, x right and y down from its top-left corner; nothing
  // is drawn outside it.
  std::string head = "%%Page: " + number(pages_) + " " + number(pages_) + "\nsave\n[" +
                     number(k) + " 0 0 " + number(-k) + " " + number(p.left * k) + " " +
                     number(page_height_points(p) - p.top * k) + "] concat\n0 0 " +
                     number(p.width) + " " + number(p.height) + " rectclip\n";
  if (!put(head)) return fail(SP_OUTOFDISK);
  for (const PageImage& image : images) {
    bool stopped = false;
    if (!write_image(image, keep_printing, &stopped)) return fail(stopped ? SP_APPABORT : SP_OUTOFDISK);
  }
  if (!put(std::string("restore\nshowpage\n"))) return fail(SP_OUTOFDISK);
  if (!flush_buffer() || std::fflush(out_) != 0 || std::ferror(out_)) return fail(SP_OUTOFDISK);
  return pages_;
}

int PrintJob::deliver_to_queue(const KeepPrinting& keep_printing) {
  PlatProcess lp;
  if (!lp.start({kLpProgram, "-d", printer_.target, "-t", document_}, own_file_.path())) {
    std::fprintf(stderr, "%s: %s could not be started for the queue %s\n", document_.c_str(),
                 kLpProgram, printer_.target.c_str());
    return SP_ERROR;
  }
  while (!lp.wait(kQueuePollMs)) {
    if (!keep_printing()) {
      lp.terminate();
      lp.wait(-1);
      return SP_APPABORT;
    }
  }
  if (lp.exit_code() != 0) {
    std::fprintf(stderr, "%s: %s -d %s failed (exit status %d)\n", document_.c_str(), kLpProgram,
                 printer_.target.c_str(), lp.exit_code());
    return SP_ERROR;
  }
  return 1;
}

int PrintJob::finish(const KeepPrinting& keep_printing) {
  if (failed_ || !out_) return SP_ERROR;
  const std::string tail = "%%Trailer\n%%Pages: " + number(pages_) + "\n%%EOF\n";
  if (!put(tail) || !flush_buffer()) return fail(SP_OUTOFDISK);
  FILE* out = out_;
  out_ = nullptr;
  // Closing puts a file written beside its target in place, or reports why it could not.
  if (printer_.port_kind != PortKind::kPath && (std::fflush(out) != 0 || fsync(fileno(out)) != 0)) {
    std::fclose(out);
    return fail(SP_OUTOFDISK);
  }
  if (std::fclose(out) != 0) return fail(SP_OUTOFDISK);
  int result = 1;
  switch (printer_.port_kind) {
    case PortKind::kPath:
      break;
    case PortKind::kFile:
      own_file_.keep();
      std::fprintf(stderr, "%s: printed to %s\n", document_.c_str(), report_path_.c_str());
      break;
    case PortKind::kQueue:
      result = deliver_to_queue(keep_printing);
      own_file_.reset();
      break;
  }
  failed_ = true;  // over
  return result;
}

}  // namespace platwin
