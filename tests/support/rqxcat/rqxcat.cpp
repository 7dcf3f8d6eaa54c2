// rqxcat, a test tool of the raster file library: "--info FILE" prints the layout of a
// raster file; "IN OUT" copies an image line by line. Names ending in .pbm, .pgm or .ppm
// are read and written by the tool's own PNM code, every other name through the library,
// so that fixtures can be made and results checked with or without the format modules.
// Headerless (raw) files take their geometry from --raw on input and are written with
// -s 7. It converts nothing, except that palette images written as .ppm have their
// colours looked up: otherwise input and output must share one line layout.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rqx/rqx.h"
#include "tests/support/rqxcat/pnm.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "usage: rqxcat --info FILE\n"
    "       rqxcat [-s STANDARD] [-t DATATYPE] [-c compressed|uncompressed]\n"
    "              [--tile SIZE] [--raw WIDTHxHEIGHTxBYTES[+OFFSET]] [--set ID=VALUE]... IN OUT\n"
    "A name \"-\" is standard input or output. Names ending in .pbm, .pgm or .ppm are read\n"
    "and written by rqxcat itself (written as P4, P5 or P6); all others go through the\n"
    "raster file library. -s (standard number), -t (data type code) and -c apply to output\n"
    "through the library; -s 7 writes a headerless file. --raw reads IN as a headerless\n"
    "file of that geometry (1, 2, 3 or 4 bytes per pixel). --tile writes square tiles of\n"
    "SIZE pixels through the library. --set sets a header field of the output before its\n"
    "lines: a whole number, or else a text.\n";

int usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "rqxcat: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

int fail(const std::string& name, const std::string& message) {
  std::fprintf(stderr, "rqxcat: %s: %s\n", name.c_str(), message.c_str());
  return kExitFailed;
}

int32_t last_status() {
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  return status;
}

// The library's text for a status without the place in the library's sources where it
// was detected (that part is for RQX_DEBUG output) and without its argument slots.
std::string status_message(int32_t status) {
  char code[32];
  std::snprintf(code, sizeof code, " (status 0x%08X)", static_cast<unsigned>(status));
  if (status == RQX_OK) return std::string("failed") + code;

  std::string text = RQX_status_text(status);
  static const char* const kLocationMarkers[] = {
      "Failure occured", "The problem was found", "This happened on line", "This occurred on line",
      "- error found", "- source code file", " source file %s", " when executing line",
      " at line %d", " line %d"};
  for (char& c : text)
    if (c == '\n') c = ' ';
  size_t cut = text.size();
  for (const char* marker : kLocationMarkers) cut = std::min(cut, text.find(marker));
  text.resize(cut);

  std::string clean;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      ++i;  // drop the conversion
      continue;
    }
    if (text[i] == ' ' && (clean.empty() || clean.back() == ' ')) continue;
    clean.push_back(text[i]);
  }
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == ':' || clean.back() == '-'))
    clean.pop_back();
  return clean + code;
}

// ---- Line layouts -----------------------------------------------------------------------

// How the lines of a data type travel between the library and the tool.
enum class LineKind {
  kBilevel,      // (width + 15) / 16 16-bit words, pixel i at bit 15 - i % 16
  kSamples,      // one sample of bytes_per_pixel bytes per pixel
  kInterleaved,  // bands of 8 bits next to each other, bytes_per_pixel = bands
};

struct LineForm {
  LineKind kind;
  int bytes_per_pixel;  // 0 for bilevel lines
  bool operator==(const LineForm&) const = default;
};

// False for data types whose lines the tool cannot carry.
bool line_form(int data_type, int bits, LineForm* form) {
  switch (data_type) {
    case 1: case 9: case 23: case 24:
      *form = {LineKind::kBilevel, 0};
      return true;
    case 2: case 29: case 30:
      *form = {LineKind::kSamples, 1};
      return true;
    case 3:
      *form = {LineKind::kSamples, 2};
      return true;
    case 4: case 5:
      *form = {LineKind::kSamples, 4};
      return true;
    case 6: case 7:
      *form = {LineKind::kSamples, 8};
      return true;
    case 8:
      *form = {LineKind::kSamples, 16};
      return true;
    case 10: case 26:  // run lengths are delivered as decoded samples
      if (bits < 1 || bits > 16) return false;
      *form = {LineKind::kSamples, bits <= 8 ? 1 : 2};
      return true;
    case 25: case 27: case 28: case 31:
      *form = {LineKind::kInterleaved, 3};
      return true;
    case 32: case 67: case 69:
      *form = {LineKind::kInterleaved, 4};
      return true;
    default:
      return false;
  }
}

size_t line_bytes(const LineForm& form, int width) {
  if (form.kind == LineKind::kBilevel) return (static_cast<size_t>(width) + 15) / 16 * 2;
  return static_cast<size_t>(width) * form.bytes_per_pixel;
}

struct Layout {
  int width = 0;
  int height = 0;
  int data_type = 0;
  int bands = 1;
  int bits = 8;
};

// ---- Where lines come from and go to ----------------------------------------------------

class Source {
 public:
  virtual ~Source() = default;
  virtual bool open(const std::string& name, std::string* error) = 0;
  virtual bool read_line(unsigned char* line, const LineForm& form, std::string* error) = 0;
  // True when the source can deliver its palette image as RGB lines, which it then does.
  virtual bool expand_palette() { return false; }
  // The colour table of a palette image read as indices (empty for other images).
  virtual std::vector<GVLT> palette() { return {}; }
  const Layout& layout() const { return layout_; }

 protected:
  Layout layout_;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual bool open(const std::string& name, const Layout& layout, std::string* error) = 0;
  virtual bool write_line(unsigned char* line, const LineForm& form, std::string* error) = 0;
  // Completes the file; after a failure the output is left as the writer's rules say.
  virtual bool finish(std::string* error) = 0;
  // Ends a copy that failed: no output stays under the name. The library drops a file
  // whose writing failed itself (a file it was to replace stays); one it completed is
  // removed here.
  virtual void abandon(const std::string& name) { (void)name; }
  // Indices are written with this colour table; called before open.
  virtual void set_palette(std::vector<GVLT> table) { (void)table; }
};

class PnmSource : public Source {
 public:
  bool open(const std::string& name, std::string* error) override {
    if (!reader_.open(name, error)) return false;
    layout_ = {reader_.width(), reader_.height(), reader_.data_type(), reader_.bands(), reader_.bits()};
    return true;
  }
  bool read_line(unsigned char* line, const LineForm&, std::string* error) override {
    return reader_.read_line(line, error);
  }

 private:
  PnmReader reader_;
};

class PnmSink : public Sink {
 public:
  bool open(const std::string& name, const Layout& layout, std::string*) override {
    name_ = name;
    writer_.begin(layout.width, layout.height, pnm_data_type_for_name(name));
    return true;
  }
  bool write_line(unsigned char* line, const LineForm&, std::string*) override {
    writer_.write_line(line);
    return true;
  }
  bool finish(std::string* error) override { return writer_.finish(name_, error); }

 private:
  std::string name_;
  PnmWriter writer_;
};

class LibrarySource : public Source {
 public:
  ~LibrarySource() override {
    if (file_) rqx_close(file_);
  }
  bool open(const std::string& name, std::string* error) override {
    file_ = rqx_open_r(name == "-" ? nullptr : name.c_str());
    if (!file_) {
      *error = status_message(last_status());
      return false;
    }
    const std::pair<int, int*> fields[] = {{1, &layout_.width}, {2, &layout_.height},
                                          {3, &layout_.data_type}, {506, &layout_.bands},
                                          {507, &layout_.bits}};
    for (const auto& [id, value] : fields) {
      int32_t v = 0;
      if (rqx_get_hdr_data(file_, id, &v) != 0) {
        *error = status_message(last_status());
        return false;
      }
      *value = v;
    }
    // Colour table kind 2: a table of 8-bit entries (formats without one answer 0).
    int32_t table_kind = 0;
    palette_ = layout_.bands == 1 && layout_.bits <= 8 && rqx_get_hdr_data(file_, RQX_HDR_VLT_TYPE, &table_kind) == 0 &&
               table_kind == 2;
    return true;
  }
  bool expand_palette() override {
    if (!palette_) return false;
    expanding_ = true;
    layout_.data_type = 28;
    layout_.bands = 3;
    layout_.bits = 8;
    return true;
  }
  std::vector<GVLT> palette() override {
    std::vector<GVLT> table(256);
    if (!palette_ || expanding_ || rqx_get_vlt(file_, table.data()) != 0) return {};
    return table;
  }
  bool read_line(unsigned char* line, const LineForm& form, std::string* error) override {
    int rc = 1;
    if (!expanding_ && !by_planes_ && form.kind == LineKind::kInterleaved) {
      rc = rqx_get_interleaved_line(file_, line);
      // Samples of fewer than 8 bits are not interleaved by the library: they come as
      // band rows (scaled to 8 bits).
      if (rc != 0 && last_status() == RQX_FEATURE && layout_.bands == 3 && layout_.bits < 8) by_planes_ = true;
    }
    if (expanding_ || by_planes_) {
      size_t w = static_cast<size_t>(layout_.width);
      planes_.resize(3 * w + 64);
      rc = rqx_get_rgb_line(file_, planes_.data(), planes_.data() + w, planes_.data() + 2 * w);
      for (size_t i = 0; rc == 0 && i < w; ++i)
        for (size_t b = 0; b < 3; ++b) line[3 * i + b] = planes_[b * w + i];
    } else if (form.kind != LineKind::kInterleaved) {
      rc = rqx_get_line(file_, line);
    }
    if (rc != 0) *error = status_message(last_status());
    return rc == 0;
  }

 private:
  GFILE* file_ = nullptr;
  bool palette_ = false;
  bool expanding_ = false;
  bool by_planes_ = false;
  std::vector<unsigned char> planes_;
};

// A header field given with --set.
struct HeaderField {
  int id;
  std::string value;
};

class LibrarySink : public Sink {
 public:
  LibrarySink(int standard, int tile, std::vector<HeaderField> extra)
      : standard_(standard), tile_(tile), extra_(std::move(extra)) {}
  ~LibrarySink() override {
    if (file_) rqx_close(file_);
  }
  bool open(const std::string& name, const Layout& layout, std::string* error) override {
    file_ = rqx_open_w(name == "-" ? nullptr : name.c_str());
    if (!file_) {
      *error = status_message(last_status());
      return false;
    }
    width_ = layout.width;
    std::vector<std::pair<int, int32_t>> fields;
    if (standard_ >= 0) fields.push_back({500, standard_});
    fields.insert(fields.end(), {{1, layout.width}, {2, layout.height}, {3, layout.data_type},
                                 {506, layout.bands}, {507, layout.bits}});
    for (auto& [id, value] : fields) {
      if (rqx_set_hdr_data(file_, id, &value) != 0) {
        *error = "header field " + std::to_string(id) + ": " + status_message(last_status());
        return false;
      }
    }
    // XBM files name their definitions after the file.
    if (standard_ == RQX_STD_XBM && name != "-" &&
        rqx_set_hdr_data(file_, 652, const_cast<char*>(name.c_str())) != 0) {
      *error = "header field 652: " + status_message(last_status());
      return false;
    }
    for (HeaderField& field : extra_) {
      char* end = nullptr;
      long number = std::strtol(field.value.c_str(), &end, 10);
      int32_t value = static_cast<int32_t>(number);
      void* where = (!field.value.empty() && *end == '\0') ? static_cast<void*>(&value) : field.value.data();
      if (rqx_set_hdr_data(file_, field.id, where) != 0) {
        *error = "header field " + std::to_string(field.id) + ": " + status_message(last_status());
        return false;
      }
    }
    // The library keeps the table (it does not copy it) until the header is written.
    if (!palette_.empty() && rqx_put_vlt(file_, palette_.data()) != 0) {
      *error = "colour table: " + status_message(last_status());
      return false;
    }
    if (tile_ > 0) {
      GSTAT stat{};
      if (rqx_get_stat(file_, &stat) != 0) {
        *error = "layout: " + status_message(last_status());
        return false;
      }
      stat.tile_width = tile_;
      if (rqx_set_stat(file_, &stat) != 0) {
        *error = "tile size " + std::to_string(tile_) + ": " + status_message(last_status());
        return false;
      }
    }
    return true;
  }
  bool write_line(unsigned char* line, const LineForm& form, std::string* error) override {
    int rc;
    if (form.kind != LineKind::kInterleaved) {
      rc = rqx_put_line(file_, line);
    } else {
      rc = by_planes_ ? 1 : rqx_put_interleaved_line(file_, line);
      // A format without an interleaved writer takes the same line as band rows.
      if (rc != 0 && (by_planes_ || last_status() == RQX_UNSUPPORTED)) {
        by_planes_ = true;
        rc = put_planes(line, form.bytes_per_pixel);
      }
    }
    if (rc != 0) *error = status_message(last_status());
    return rc == 0;
  }
  void set_palette(std::vector<GVLT> table) override { palette_ = std::move(table); }
  bool finish(std::string* error) override {
    rqx_close(file_);
    file_ = nullptr;
    int32_t status = last_status();
    if (status != RQX_OK) *error = status_message(status);
    return status == RQX_OK;
  }
  void abandon(const std::string& name) override {
    if (!file_) return;
    rqx_close(file_);
    file_ = nullptr;
    if (last_status() == RQX_OK && name != "-") std::remove(name.c_str());
  }

 private:
  std::vector<GVLT> palette_;
  int put_planes(const unsigned char* line, int bands) {
    size_t w = static_cast<size_t>(width_);
    planes_.resize(4 * w + 64);
    void* rows[4];
    for (int b = 0; b < bands; ++b) {
      rows[b] = planes_.data() + b * w;
      for (size_t i = 0; i < w; ++i) planes_[b * w + i] = line[i * bands + b];
    }
    return rqx_put_multiband_line(file_, bands, rows);
  }

  int standard_;
  int tile_;
  std::vector<HeaderField> extra_;
  GFILE* file_ = nullptr;
  int width_ = 0;
  bool by_planes_ = false;
  std::vector<unsigned char> planes_;
};

// Geometry of a headerless input file.
struct RawGeometry {
  int width = 0;
  int height = 0;
  int bytes = 0;        // per pixel: 1 grey, 2 16-bit grey, 3 RGB, 4 four bands
  int64_t offset = 0;   // of the first line
};

int raw_data_type(int bytes) { return bytes == 1 ? 2 : bytes == 2 ? 3 : bytes == 3 ? 28 : 69; }

class RawSource : public Source {
 public:
  explicit RawSource(const RawGeometry& g) : g_(g) {}
  ~RawSource() override {
    if (file_) rqx_close(file_);
  }
  bool open(const std::string& name, std::string* error) override {
    file_ = rqx_open_raw_r(name == "-" ? nullptr : name.c_str(), g_.width, g_.height, g_.bytes, g_.offset);
    if (!file_) {
      *error = status_message(last_status());
      return false;
    }
    layout_ = {g_.width, g_.height, raw_data_type(g_.bytes), g_.bytes == 2 ? 1 : g_.bytes, g_.bytes == 2 ? 16 : 8};
    return true;
  }
  bool read_line(unsigned char* line, const LineForm&, std::string* error) override {
    int rc = rqx_get_line(file_, line);
    if (rc != 0) *error = status_message(last_status());
    return rc == 0;
  }

 private:
  RawGeometry g_;
  GFILE* file_ = nullptr;
};

// A headerless output file; the library's raw write open wants the file to exist.
class RawSink : public Sink {
 public:
  ~RawSink() override {
    if (file_) rqx_close(file_);
  }
  bool open(const std::string& name, const Layout& layout, std::string* error) override {
    LineForm form;
    if (!line_form(layout.data_type, layout.bits, &form) || form.kind == LineKind::kBilevel) {
      *error = "bilevel lines cannot be written as a headerless file";
      return false;
    }
    if (name != "-") {
      std::FILE* created = std::fopen(name.c_str(), "wb");
      if (!created || std::fclose(created) != 0) {
        *error = std::strerror(errno);
        return false;
      }
      created_ = true;
    }
    file_ = rqx_open_raw_w(name == "-" ? nullptr : name.c_str(), layout.width, layout.height, form.bytes_per_pixel);
    if (!file_) {
      *error = status_message(last_status());
      return false;
    }
    return true;
  }
  bool write_line(unsigned char* line, const LineForm&, std::string* error) override {
    int rc = rqx_put_line(file_, line);
    if (rc != 0) *error = status_message(last_status());
    return rc == 0;
  }
  bool finish(std::string* error) override {
    rqx_close(file_);
    file_ = nullptr;
    int32_t status = last_status();
    if (status != RQX_OK) *error = status_message(status);
    return status == RQX_OK;
  }
  // The file was created here and is written in place: it goes whatever the close says.
  void abandon(const std::string& name) override {
    if (file_) rqx_close(file_);
    file_ = nullptr;
    if (created_) std::remove(name.c_str());
  }

 private:
  GFILE* file_ = nullptr;
  bool created_ = false;
};

// ---- Commands ---------------------------------------------------------------------------

int info(const std::string& name) {
  GFILE* file = rqx_open_r(name == "-" ? nullptr : name.c_str());
  if (!file) return fail(name, status_message(last_status()));
  GSTAT stat{};
  int rc = rqx_get_stat(file, &stat);
  int32_t status = last_status();
  // Formats without overviews or several images answer these ids with a failure.
  int32_t overviews = 0, images = 1;
  if (rc == 0 && rqx_get_hdr_data(file, RQX_HDR_OVERVIEWS, &overviews) != 0) overviews = 0;
  if (rc == 0 && rqx_get_hdr_data(file, RQX_HDR_IMAGES, &images) != 0) images = 1;
  rqx_close(file);
  if (rc != 0) return fail(name, status_message(status));
  std::printf("width: %d\nheight: %d\ndata type: %d\nstandard: %d\nbands: %d\nbits: %d\n"
              "overviews: %d\nimages: %d\n",
              stat.width, stat.height, stat.data_type, stat.standard, stat.bands, stat.bits, overviews,
              images);
  if (std::fflush(stdout) != 0) return fail("standard output", std::strerror(errno));
  return kExitOk;
}

struct CopyOptions {
  int standard = -1;   // -1: keep the standard the output was created in
  int data_type = 0;   // 0: the input's
  // A compression request: output through the library takes the compressed or the
  // uncompressed data type of the same line layout.
  std::string compression;
  int tile = 0;        // square tiles of this size; 0: strips
  std::vector<HeaderField> fields;  // --set
  bool raw_in = false;
  RawGeometry raw;
  std::string in;
  std::string out;
};

// The data type of the same line layout with or without compression.
int with_compression(int data_type, bool compressed) {
  static const int kPairs[][2] = {{1, 9}, {2, 29}, {28, 27}, {69, 67}};
  for (const auto& pair : kPairs) {
    if (data_type == pair[0] || data_type == pair[1]) return pair[compressed ? 1 : 0];
  }
  return data_type;
}

int copy(const CopyOptions& options) {
  std::unique_ptr<Source> source;
  if (options.raw_in)
    source = std::make_unique<RawSource>(options.raw);
  else if (pnm_data_type_for_name(options.in) != 0)
    source = std::make_unique<PnmSource>();
  else
    source = std::make_unique<LibrarySource>();
  std::string error;
  if (!source->open(options.in, &error)) return fail(options.in, error);

  int pnm_type = pnm_data_type_for_name(options.out);
  if (pnm_type == 28) source->expand_palette();
  Layout in = source->layout();
  LineForm form;
  if (!line_form(in.data_type, in.bits, &form))
    return fail(options.in, "data type " + std::to_string(in.data_type) + " cannot be copied");

  Layout out = in;
  if (pnm_type != 0) {
    LineForm pnm_form;
    line_form(pnm_type, pnm_type == 1 ? 1 : 8, &pnm_form);
    if (!(pnm_form == form) || in.bits > 8)
      return fail(options.out, "holds data type " + std::to_string(pnm_type) +
                                   " lines; the input's data type " + std::to_string(in.data_type) +
                                   " (" + std::to_string(in.bits) + " bits) is not converted");
    out.data_type = pnm_type;
  } else if (options.data_type != 0) {
    LineForm wanted;
    if (!line_form(options.data_type, in.bits, &wanted) || !(wanted == form))
      return fail(options.out, "data type " + std::to_string(in.data_type) +
                                   " cannot be written as data type " +
                                   std::to_string(options.data_type));
    out.data_type = options.data_type;
  }
  if (pnm_type == 0 && !options.compression.empty())
    out.data_type = with_compression(out.data_type, options.compression == "compressed");

  std::unique_ptr<Sink> sink;
  if (pnm_type != 0)
    sink = std::make_unique<PnmSink>();
  else if (options.standard == RQX_STD_RAW)
    sink = std::make_unique<RawSink>();
  else
    sink = std::make_unique<LibrarySink>(options.standard, options.tile, options.fields);
  if (pnm_type == 0) sink->set_palette(source->palette());
  if (!sink->open(options.out, out, &error)) {
    sink->abandon(options.out);
    return fail(options.out, error);
  }

  // Slack past the line: interleaved reads may pad pixels to four bytes.
  size_t bytes = std::max(line_bytes(form, in.width), static_cast<size_t>(in.width) * 4) + 64;
  std::vector<uint16_t> buffer(bytes / 2 + 1);
  unsigned char* line = reinterpret_cast<unsigned char*>(buffer.data());
  for (int y = 0; y < in.height; ++y) {
    if (!source->read_line(line, form, &error)) {
      sink->abandon(options.out);  // PNM output is not written at all
      return fail(options.in, "line " + std::to_string(y) + ": " + error);
    }
    if (!sink->write_line(line, form, &error)) {
      sink->abandon(options.out);
      return fail(options.out, "line " + std::to_string(y) + ": " + error);
    }
  }
  if (!sink->finish(&error)) {
    sink->abandon(options.out);
    return fail(options.out, error);
  }
  return kExitOk;
}

// A whole decimal number in [low, high].
bool parse_int(const char* text, long low, long high, int* value) {
  if (!*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// "WIDTHxHEIGHTxBYTES" with an optional "+OFFSET".
bool parse_raw(const std::string& text, RawGeometry* g) {
  long long w = 0, h = 0, b = 0, off = 0;
  char tail = 0;
  int n = std::sscanf(text.c_str(), "%lldx%lldx%lld+%lld%c", &w, &h, &b, &off, &tail);
  if (n == 3 && text.find('+') != std::string::npos) return false;
  if (n != 3 && n != 4) return false;
  if (w < 1 || h < 1 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || b < 1 || b > 4 || off < 0) return false;
  *g = {int(w), int(h), int(b), off};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--info") == 0) {
    if (argc != 3) return usage("--info takes one file name");
    return info(argv[2]);
  }

  CopyOptions options;
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg != "-s" && arg != "-t" && arg != "-c" && arg != "--raw" && arg != "--tile" && arg != "--set")
      return usage("unknown option " + arg);
    if (i + 1 >= argc) return usage(arg + " needs a value");
    const char* value = argv[++i];
    if (arg == "--set") {
      const char* equals = std::strchr(value, '=');
      HeaderField field{};
      if (!equals || !parse_int(std::string(value, equals).c_str(), 0, 0x7FFFFFFF, &field.id))
        return usage(std::string("bad header field ") + value);
      field.value = equals + 1;
      options.fields.push_back(field);
    } else if (arg == "--raw") {
      if (!parse_raw(value, &options.raw)) return usage(std::string("bad raw geometry ") + value);
      options.raw_in = true;
    } else if (arg == "--tile") {
      if (!parse_int(value, 1, 0x7FFFFFFF, &options.tile)) return usage(std::string("bad tile size ") + value);
    } else if (arg == "-s") {
      if (!parse_int(value, 0, 0x7FFFFFFF, &options.standard))
        return usage(std::string("bad standard number ") + value);
    } else if (arg == "-t") {
      LineForm form;
      if (!parse_int(value, 1, 0x7FFFFFFF, &options.data_type) ||
          !line_form(options.data_type, 8, &form))
        return usage(std::string("bad data type ") + value);
    } else {
      options.compression = value;
      if (options.compression != "compressed" && options.compression != "uncompressed")
        return usage("-c takes compressed or uncompressed, not " + options.compression);
    }
  }
  if (operands.size() != 2) return usage(operands.empty() ? "" : "give one input and one output");
  options.in = operands[0];
  options.out = operands[1];
  if (pnm_data_type_for_name(options.out) != 0 &&
      (options.standard >= 0 || options.data_type != 0 || !options.compression.empty() || options.tile != 0 ||
       !options.fields.empty()))
    return usage("-s, -t, -c, --tile and --set apply to output through the library, not to " + options.out);
  return copy(options);
}
