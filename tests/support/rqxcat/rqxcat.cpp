// rqxcat, a test tool of the raster file library: "--info FILE" prints the layout of a
// raster file; "IN OUT" copies an image line by line. Names ending in .pbm, .pgm or .ppm
// are read and written by the tool's own PNM code, every other name through the library,
// so that fixtures can be made and results checked with or without the format modules.
// Headerless (raw) files take their geometry from --raw on input and are written with
// -s 7. A copy keeps the picture: rows and columns are turned when the input's
// orientation (header id 9) is not the one the output is written in; palette images go
// to formats without a colour table as their colours; 16-bit samples stay whole where the
// output holds them and keep their top byte elsewhere. Nothing else is converted: input
// and output must otherwise share one line layout.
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
    "raster file library. The picture is written top row first (the output's orientation\n"
    "when --set 9=CODE gives one), palette images as colours where the output keeps no\n"
    "colour table (a .pgm takes a coloured palette's indices, -s 7 every palette's), and\n"
    "16-bit samples whole in .pgm, .ppm, TIFF and CALV files, as their top byte elsewhere.\n"
    "-s (standard number), -t (data type code) and -c apply to output through the\n"
    "library; -s 7 writes a headerless file. --raw reads IN as a headerless\n"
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
  kInterleaved,  // bands next to each other, sample_bytes each (16-bit ones in machine order)
};

struct LineForm {
  LineKind kind;
  int bytes_per_pixel;  // 0 for bilevel lines
  int sample_bytes;     // 1, or 2 for 16-bit samples; 0 for bilevel lines
  bool operator==(const LineForm&) const = default;
};

// False for data types whose lines the tool cannot carry. Three- and four-band lines of
// more than 8 bits travel whole only at 16 bits.
bool line_form(int data_type, int bits, LineForm* form) {
  switch (data_type) {
    case 1: case 9: case 23: case 24:
      *form = {LineKind::kBilevel, 0, 0};
      return true;
    case 2: case 29: case 30:
      *form = {LineKind::kSamples, 1, 1};
      return true;
    case 3:
      *form = {LineKind::kSamples, 2, 2};
      return true;
    case 4: case 5:
      *form = {LineKind::kSamples, 4, 4};
      return true;
    case 6: case 7:
      *form = {LineKind::kSamples, 8, 8};
      return true;
    case 8:
      *form = {LineKind::kSamples, 16, 16};
      return true;
    case 10: case 26:  // run lengths are delivered as decoded samples
      if (bits < 1 || bits > 16) return false;
      *form = {LineKind::kSamples, bits <= 8 ? 1 : 2, bits <= 8 ? 1 : 2};
      return true;
    case 25: case 27: case 28: case 31:
      if (bits > 8 && bits != 16) return false;
      *form = bits == 16 ? LineForm{LineKind::kInterleaved, 6, 2} : LineForm{LineKind::kInterleaved, 3, 1};
      return true;
    case 32: case 67: case 69:
      if (bits > 8 && bits != 16) return false;
      *form = bits == 16 ? LineForm{LineKind::kInterleaved, 8, 2} : LineForm{LineKind::kInterleaved, 4, 1};
      return true;
    default:
      return false;
  }
}

size_t line_bytes(const LineForm& form, int width) {
  if (form.kind == LineKind::kBilevel) return (static_cast<size_t>(width) + 15) / 16 * 2;
  return static_cast<size_t>(width) * form.bytes_per_pixel;
}

// Orientation codes (header id 9): 4 = rows top to bottom, pixels left to right. Bit 0
// puts the first pixel of a row at the right, bit 1 the first row at the bottom; codes 0
// to 3 hold the picture's columns in their rows.
constexpr int kTopLeft = 4;

bool known_orientation(int code) { return code >= 0 && code <= 7; }

struct Layout {
  int width = 0;
  int height = 0;
  int data_type = 0;
  int bands = 1;
  int bits = 8;
  int orientation = kTopLeft;
};

// ---- Where lines come from and go to ----------------------------------------------------

class Source {
 public:
  virtual ~Source() = default;
  virtual bool open(const std::string& name, std::string* error) = 0;
  virtual bool read_line(unsigned char* line, const LineForm& form, std::string* error) = 0;
  // True when the image is palette indices (or bilevel pixels with a colour table) that
  // the source can deliver as RGB lines, which it then does.
  virtual bool expand_palette() { return false; }
  // True for palette indices of more than one bit.
  virtual bool indexed() const { return false; }
  // True when every colour of the palette is a grey.
  virtual bool grey_palette() { return false; }
  // The colour table of a palette image read as indices (empty for other images).
  virtual std::vector<GVLT> palette() { return {}; }
  const Layout& layout() const { return layout_; }

 protected:
  Layout layout_;
};

class Sink {
 public:
  virtual ~Sink() = default;
  // Creates the output; nothing of the image is known yet.
  virtual bool create(const std::string& name, std::string* error) = 0;
  // Whether the output takes palette images as index lines (with their colour table where
  // it holds one), and 16-bit samples of an image of that many bands.
  virtual bool takes_indices() const { return false; }
  virtual bool keeps_sixteen_bits(int bands) const = 0;
  // The orientation the output's lines are to be given in.
  virtual int orientation() const { return kTopLeft; }
  virtual bool begin(const Layout& layout, std::string* error) = 0;
  virtual bool write_line(unsigned char* line, const LineForm& form, std::string* error) = 0;
  // Completes the file; after a failure the output is left as the writer's rules say.
  virtual bool finish(std::string* error) = 0;
  // Ends a copy that failed: no new output stays under the name, and a file the output
  // was to replace stays as it was.
  virtual void abandon(const std::string& name) { (void)name; }
  // Indices are written with this colour table; called before begin.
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
  bool create(const std::string& name, std::string*) override {
    name_ = name;
    return true;
  }
  bool keeps_sixteen_bits(int bands) const override { return bands == 1 || bands == 3; }
  bool begin(const Layout& layout, std::string*) override {
    writer_.begin(layout.width, layout.height, pnm_data_type_for_name(name_), layout.bits == 16);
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

// Colour table kind 2: a table of 8-bit entries (formats without one answer 0).
constexpr int32_t kCountedTable = 2;
constexpr int kTableEntries = 256;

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
    const std::pair<int, int*> fields[] = {{RQX_HDR_WIDTH, &layout_.width}, {RQX_HDR_HEIGHT, &layout_.height},
                                          {RQX_HDR_DATA_TYPE, &layout_.data_type}, {RQX_HDR_BANDS, &layout_.bands},
                                          {RQX_HDR_BITS, &layout_.bits}};
    for (const auto& [id, value] : fields) {
      int32_t v = 0;
      if (rqx_get_hdr_data(file_, id, &v) != 0) {
        *error = status_message(last_status());
        return false;
      }
      *value = v;
    }
    // Formats that do not know the id answer 0 or fail; their lines are top row first.
    int32_t orientation = kTopLeft;
    if (rqx_get_hdr_data(file_, RQX_HDR_ORIENTATION, &orientation) != 0 || !known_orientation(orientation))
      orientation = kTopLeft;
    layout_.orientation = orientation;
    int32_t table_kind = 0;
    palette_ = layout_.bands == 1 && layout_.bits <= 8 && rqx_get_hdr_data(file_, RQX_HDR_VLT_TYPE, &table_kind) == 0 &&
               table_kind == kCountedTable;
    LineForm form;
    bilevel_ = line_form(layout_.data_type, layout_.bits, &form) && form.kind == LineKind::kBilevel;
    return true;
  }
  bool indexed() const override { return palette_ && !bilevel_; }
  bool expand_palette() override {
    if (!palette_) return false;
    if (indexed()) {
      // Indices are looked up here: not every format delivers RGB lines of them.
      lookup_ = read_table();
      if (lookup_.empty()) return false;
      expanding_ = Expansion::kTable;
    } else {
      expanding_ = Expansion::kLibrary;
    }
    layout_.data_type = RQX_DT_RGB;
    layout_.bands = 3;
    layout_.bits = 8;
    return true;
  }
  std::vector<GVLT> palette() override {
    if (!palette_ || expanding_ != Expansion::kNone) return {};
    return read_table();
  }
  bool grey_palette() override {
    if (!indexed()) return false;
    std::vector<GVLT> table = read_table();
    return !table.empty() && std::all_of(table.begin(), table.end(), [](const GVLT& e) {
      return e.red >> 8 == e.green >> 8 && e.red >> 8 == e.blue >> 8;
    });
  }
  bool read_line(unsigned char* line, const LineForm& form, std::string* error) override {
    int rc = 1;
    if (expanding_ == Expansion::kTable) {
      rc = read_indices(line);
    } else if (expanding_ == Expansion::kLibrary) {
      rc = read_planes(line);
    } else if (form.kind == LineKind::kInterleaved && form.sample_bytes == 2) {
      rc = read_sixteen(line, form.bytes_per_pixel / 2);
    } else if (form.kind == LineKind::kInterleaved) {
      if (!by_planes_) {
        rc = rqx_get_interleaved_line(file_, line);
        // Samples of fewer than 8 bits are not interleaved by the library: they come as
        // band rows (scaled to 8 bits).
        if (rc != 0 && last_status() == RQX_FEATURE && layout_.bands == 3 && layout_.bits < 8) by_planes_ = true;
      }
      if (by_planes_) rc = read_planes(line);
    } else {
      rc = rqx_get_line(file_, line);
    }
    if (rc != 0) *error = status_message(last_status());
    return rc == 0;
  }

 private:
  enum class Expansion { kNone, kTable, kLibrary };

  // The colour table, 256 entries. Entries the file does not fill keep their own slot
  // index (and black), so that a writer placing entries by their index never lets an
  // unfilled one overwrite a colour.
  std::vector<GVLT> read_table() {
    std::vector<GVLT> table(kTableEntries);
    for (int i = 0; i < kTableEntries; ++i) table[i] = {static_cast<uint16_t>(i), 0, 0, 0};
    if (rqx_get_vlt(file_, table.data()) != 0) return {};
    return table;
  }
  int read_indices(unsigned char* line) {
    size_t w = static_cast<size_t>(layout_.width);
    planes_.resize(w + 64);
    int rc = rqx_get_line(file_, planes_.data());
    for (size_t i = 0; rc == 0 && i < w; ++i) {
      const GVLT& entry = lookup_[planes_[i]];
      line[3 * i] = static_cast<unsigned char>(entry.red >> 8);
      line[3 * i + 1] = static_cast<unsigned char>(entry.green >> 8);
      line[3 * i + 2] = static_cast<unsigned char>(entry.blue >> 8);
    }
    return rc;
  }
  int read_planes(unsigned char* line) {
    size_t w = static_cast<size_t>(layout_.width);
    planes_.resize(3 * w + 64);
    int rc = rqx_get_rgb_line(file_, planes_.data(), planes_.data() + w, planes_.data() + 2 * w);
    for (size_t i = 0; rc == 0 && i < w; ++i)
      for (size_t b = 0; b < 3; ++b) line[3 * i + b] = planes_[b * w + i];
    return rc;
  }
  // Band rows of 16-bit samples, interleaved into the line.
  int read_sixteen(unsigned char* line, int bands) {
    size_t w = static_cast<size_t>(layout_.width);
    wide_.resize(static_cast<size_t>(bands) * w + 64);
    void* rows[4] = {};
    for (int b = 0; b < bands; ++b) rows[b] = wide_.data() + b * w;
    int rc = rqx_get_line16(file_, rows[0], rows[1], rows[2], rows[3]);
    uint16_t* out = reinterpret_cast<uint16_t*>(line);
    for (size_t i = 0; rc == 0 && i < w; ++i)
      for (int b = 0; b < bands; ++b) out[i * bands + b] = wide_[b * w + i];
    return rc;
  }

  GFILE* file_ = nullptr;
  bool palette_ = false;
  bool bilevel_ = false;
  Expansion expanding_ = Expansion::kNone;
  bool by_planes_ = false;
  std::vector<GVLT> lookup_;
  std::vector<unsigned char> planes_;
  std::vector<uint16_t> wide_;
};

// A header field given with --set.
struct HeaderField {
  int id;
  std::string value;
};

// Formats whose writers take the colour table handed in with rqx_put_vlt and store index
// lines with it; the others get palette images as RGB.
bool standard_keeps_palette(int standard) {
  switch (standard) {
    case RQX_STD_TIFF: case RQX_STD_GIF: case RQX_STD_BMP: case RQX_STD_PCX: case RQX_STD_ICO:
    case RQX_STD_NITF: case RQX_STD_SUN: case RQX_STD_PS:
      return true;
    default:
      return false;
  }
}

// Formats that store 16-bit samples: TIFF of one, three or four bands, CALV of one (data
// type 3).
bool standard_keeps_sixteen_bits(int standard, int bands) {
  if (standard == RQX_STD_TIFF) return bands == 1 || bands == 3 || bands == 4;
  return standard == RQX_STD_CALV && bands == 1;
}

class LibrarySink : public Sink {
 public:
  LibrarySink(int standard, int tile, std::vector<HeaderField> extra)
      : standard_(standard), tile_(tile), extra_(std::move(extra)) {}
  ~LibrarySink() override {
    if (file_) rqx_close(file_);
  }
  bool create(const std::string& name, std::string* error) override {
    name_ = name;
    file_ = rqx_open_w(name == "-" ? nullptr : name.c_str());
    if (!file_) {
      *error = status_message(last_status());
      return false;
    }
    if (standard_ >= 0 && rqx_set_hdr_data(file_, RQX_HDR_STANDARD, &standard_) != 0) {
      *error = "header field 500: " + status_message(last_status());
      return false;
    }
    int32_t standard = 0;
    if (rqx_get_hdr_data(file_, RQX_HDR_STANDARD, &standard) == 0) standard_ = standard;
    return true;
  }
  bool takes_indices() const override { return standard_keeps_palette(standard_); }
  bool keeps_sixteen_bits(int bands) const override { return standard_keeps_sixteen_bits(standard_, bands); }
  // Writers take lines top row first unless an orientation is set with --set.
  int orientation() const override {
    int code = kTopLeft;
    for (const HeaderField& field : extra_) {
      int value = 0;
      if (field.id == RQX_HDR_ORIENTATION && parse_number(field.value, &value) && known_orientation(value)) code = value;
    }
    return code;
  }
  bool begin(const Layout& layout, std::string* error) override {
    width_ = layout.width;
    const std::pair<int, int32_t> fields[] = {{RQX_HDR_WIDTH, layout.width}, {RQX_HDR_HEIGHT, layout.height},
                                              {RQX_HDR_DATA_TYPE, layout.data_type}, {RQX_HDR_BANDS, layout.bands},
                                              {RQX_HDR_BITS, layout.bits}};
    for (auto [id, value] : fields) {
      if (rqx_set_hdr_data(file_, id, &value) != 0) {
        *error = "header field " + std::to_string(id) + ": " + status_message(last_status());
        return false;
      }
    }
    // XBM files name their definitions after the file.
    if (standard_ == RQX_STD_XBM && name_ != "-" &&
        rqx_set_hdr_data(file_, 652, const_cast<char*>(name_.c_str())) != 0) {
      *error = "header field 652: " + status_message(last_status());
      return false;
    }
    for (HeaderField& field : extra_) {
      int number = 0;
      int32_t value = 0;
      void* where = field.value.data();
      if (parse_number(field.value, &number)) {
        value = number;
        where = &value;
      }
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
      // The layout record carries the format's depth, which a 16-bit image set above.
      int32_t bits = layout.bits;
      if (rqx_set_stat(file_, &stat) != 0 || rqx_set_hdr_data(file_, RQX_HDR_BITS, &bits) != 0) {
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
    } else if (form.sample_bytes == 2) {
      rc = put_sixteen(line, form.bytes_per_pixel / 2);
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
  // The new file is dropped unfinished: a file it was to replace, or one a link names,
  // stays as it was.
  void abandon(const std::string&) override {
    if (!file_) return;
    rqx_discard(file_);
    file_ = nullptr;
  }

 private:
  // A --set value that is a whole number.
  static bool parse_number(const std::string& text, int* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    *value = static_cast<int>(number);
    return true;
  }
  // Pixels of 16-bit samples as band rows of the 16-bit line call.
  int put_sixteen(const unsigned char* line, int bands) {
    size_t w = static_cast<size_t>(width_);
    wide_.resize(4 * w + 64);
    const uint16_t* in = reinterpret_cast<const uint16_t*>(line);
    void* rows[4] = {};
    for (int b = 0; b < bands; ++b) {
      rows[b] = wide_.data() + b * w;
      for (size_t i = 0; i < w; ++i) wide_[b * w + i] = in[i * bands + b];
    }
    return rqx_put_line16(file_, rows[0], rows[1], rows[2], rows[3]);
  }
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
  std::vector<GVLT> palette_;
  std::string name_;
  GFILE* file_ = nullptr;
  int width_ = 0;
  bool by_planes_ = false;
  std::vector<unsigned char> planes_;
  std::vector<uint16_t> wide_;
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
  bool create(const std::string& name, std::string*) override {
    name_ = name;
    return true;
  }
  // Raw pixels are 1 to 4 bytes: 16-bit samples of one band fit. Palette images are
  // written as their indices.
  bool keeps_sixteen_bits(int bands) const override { return bands == 1; }
  bool takes_indices() const override { return true; }
  bool begin(const Layout& layout, std::string* error) override {
    LineForm form;
    if (!line_form(layout.data_type, layout.bits, &form) || form.kind == LineKind::kBilevel) {
      *error = "bilevel lines cannot be written as a headerless file";
      return false;
    }
    if (name_ != "-") {
      std::FILE* created = std::fopen(name_.c_str(), "wb");
      if (!created || std::fclose(created) != 0) {
        *error = std::strerror(errno);
        return false;
      }
      created_ = true;
    }
    file_ = rqx_open_raw_w(name_ == "-" ? nullptr : name_.c_str(), layout.width, layout.height, form.bytes_per_pixel);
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
  std::string name_;
  GFILE* file_ = nullptr;
  bool created_ = false;
};

// ---- Converting and turning lines --------------------------------------------------------

// One line of `from` into `to`: 16-bit samples keep their top byte; RGB pixels become grey
// only where all three are equal (a grey picture kept as RGB or through a palette).
bool convert_line(const LineForm& from, const LineForm& to, const unsigned char* in, unsigned char* out, int width,
                  std::string* error) {
  size_t w = static_cast<size_t>(width);
  if (from == to) {
    std::memcpy(out, in, line_bytes(from, width));
    return true;
  }
  if (from.sample_bytes == 2 && to.sample_bytes == 1 && from.bytes_per_pixel == 2 * to.bytes_per_pixel) {
    const uint16_t* wide = reinterpret_cast<const uint16_t*>(in);
    size_t samples = w * static_cast<size_t>(to.bytes_per_pixel);
    for (size_t i = 0; i < samples; ++i) out[i] = static_cast<unsigned char>(wide[i] >> 8);
    return true;
  }
  if (from.kind == LineKind::kInterleaved && from.sample_bytes == 1 && to.kind == LineKind::kSamples &&
      to.sample_bytes == 1) {
    int bands = from.bytes_per_pixel;
    for (size_t i = 0; i < w; ++i) {
      const unsigned char* p = in + i * bands;
      if (p[1] != p[0] || p[2] != p[0]) {
        *error = "pixel " + std::to_string(i) + " is a colour, which a grey file cannot hold";
        return false;
      }
      out[i] = p[0];
    }
    return true;
  }
  *error = "lines cannot be converted";
  return false;
}

// How an orientation code places file rows and columns in the picture.
struct Turn {
  bool transposed;  // file rows are the picture's columns
  bool mirrored;    // the picture's x runs from the right
  bool bottom_up;   // the picture's y runs from the bottom
};

Turn turn_of(int code) { return {(code & 4) == 0, (code & 1) != 0, (code & 2) != 0}; }

// The picture's size of a file of width x height in that orientation.
void picture_size(int code, int width, int height, int* picture_width, int* picture_height) {
  bool transposed = turn_of(code).transposed;
  *picture_width = transposed ? height : width;
  *picture_height = transposed ? width : height;
}

// Holds a whole image in the source's orientation and hands out the lines of another.
class Turner {
 public:
  Turner(const LineForm& form, int source_code, int width, int height, int target_code)
      : form_(form), source_(turn_of(source_code)), target_(turn_of(target_code)) {
    picture_size(source_code, width, height, &picture_width_, &picture_height_);
    // The target file's size that holds the same picture.
    picture_size(target_code, picture_width_, picture_height_, &target_width_, &target_height_);
    source_row_ = line_bytes(form, width);
  }
  int target_width() const { return target_width_; }
  int target_height() const { return target_height_; }
  size_t target_row_bytes() const { return line_bytes(form_, target_width_); }

  // Lines come in file order; the store grows with what was read, so a file that claims
  // more lines than it holds fails before the whole image is allocated.
  void add(const unsigned char* line) { rows_.insert(rows_.end(), line, line + source_row_); }

  // Line `row` of the target file.
  void line(int row, unsigned char* out) const {
    if (!source_.transposed && !target_.transposed && source_.mirrored == target_.mirrored) {
      int y = flip(target_.bottom_up, row, picture_height_);
      int source_row = flip(source_.bottom_up, y, picture_height_);
      std::memcpy(out, rows_.data() + static_cast<size_t>(source_row) * source_row_, source_row_);
      return;
    }
    if (form_.kind == LineKind::kBilevel) std::memset(out, 0, target_row_bytes());
    for (int column = 0; column < target_width_; ++column) {
      int x0 = target_.transposed ? row : column, y0 = target_.transposed ? column : row;
      int x = flip(target_.mirrored, x0, picture_width_), y = flip(target_.bottom_up, y0, picture_height_);
      int sx = flip(source_.mirrored, x, picture_width_), sy = flip(source_.bottom_up, y, picture_height_);
      int source_row = source_.transposed ? sx : sy, source_column = source_.transposed ? sy : sx;
      copy_pixel(rows_.data() + static_cast<size_t>(source_row) * source_row_, source_column, out, column);
    }
  }

 private:
  static int flip(bool flipped, int at, int size) { return flipped ? size - 1 - at : at; }
  void copy_pixel(const unsigned char* from, int from_index, unsigned char* to, int to_index) const {
    if (form_.kind != LineKind::kBilevel) {
      size_t n = static_cast<size_t>(form_.bytes_per_pixel);
      std::memcpy(to + static_cast<size_t>(to_index) * n, from + static_cast<size_t>(from_index) * n, n);
      return;
    }
    uint16_t word;
    std::memcpy(&word, from + 2 * static_cast<size_t>(from_index / 16), 2);
    if (!((word >> (15 - from_index % 16)) & 1)) return;
    unsigned char* at = to + 2 * static_cast<size_t>(to_index / 16);
    std::memcpy(&word, at, 2);
    word = static_cast<uint16_t>(word | (1u << (15 - to_index % 16)));
    std::memcpy(at, &word, 2);
  }

  LineForm form_;
  Turn source_, target_;
  int picture_width_ = 0, picture_height_ = 0;
  int target_width_ = 0, target_height_ = 0;
  size_t source_row_ = 0;
  std::vector<unsigned char> rows_;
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
              "overviews: %d\nimages: %d\norientation: %d\n",
              stat.width, stat.height, stat.data_type, stat.standard, stat.bands, stat.bits, overviews,
              images, stat.hdr9);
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

bool three_band_type(int data_type) {
  return data_type == 25 || data_type == 27 || data_type == 28 || data_type == 31;
}

// The output's layout for the input's (palette images already expanded where the output
// keeps no colour table), or false with *error set.
bool output_layout(const CopyOptions& options, const Sink& sink, const Layout& in, const LineForm& form,
                   Layout* out, std::string* error) {
  *out = in;
  // 16-bit samples the output cannot hold keep their top byte.
  if (form.sample_bytes == 2 && in.bits == 16 && !sink.keeps_sixteen_bits(in.bands)) {
    out->bits = 8;
    if (in.data_type == RQX_DT_SHORT) out->data_type = RQX_DT_BYTE;
  }
  int pnm_type = pnm_data_type_for_name(options.out);
  if (pnm_type != 0) {
    LineForm have, wanted;
    line_form(out->data_type, out->bits, &have);
    bool sixteen = out->bits == 16 && pnm_type != RQX_DT_BILEVEL;
    line_form(pnm_type, sixteen ? 16 : pnm_type == RQX_DT_BILEVEL ? 1 : 8, &wanted);
    if (sixteen && pnm_type == RQX_DT_BYTE) wanted = {LineKind::kSamples, 2, 2};
    bool grey_from_rgb = pnm_type == RQX_DT_BYTE && have == LineForm{LineKind::kInterleaved, 3, 1};
    if (!(have == wanted) && !grey_from_rgb) {
      *error = "holds data type " + std::to_string(pnm_type) + " lines; the input's data type " +
               std::to_string(in.data_type) + " (" + std::to_string(in.bits) + " bits) is not converted";
      return false;
    }
    out->data_type = sixteen && pnm_type == RQX_DT_BYTE ? RQX_DT_SHORT : pnm_type;
    out->bands = pnm_type == RQX_DT_RGB ? 3 : 1;
    return true;
  }
  if (options.data_type != 0) {
    LineForm have, wanted;
    line_form(out->data_type, out->bits, &have);
    if (!line_form(options.data_type, out->bits, &wanted) || !(wanted == have)) {
      *error = "data type " + std::to_string(in.data_type) + " cannot be written as data type " +
               std::to_string(options.data_type);
      return false;
    }
    out->data_type = options.data_type;
  }
  if (!options.compression.empty()) out->data_type = with_compression(out->data_type, options.compression == "compressed");
  return true;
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
  std::unique_ptr<Sink> sink;
  if (pnm_type != 0)
    sink = std::make_unique<PnmSink>();
  else if (options.standard == RQX_STD_RAW)
    sink = std::make_unique<RawSink>();
  else
    sink = std::make_unique<LibrarySink>(options.standard, options.tile, options.fields);
  if (!sink->create(options.out, &error)) {
    sink->abandon(options.out);
    return fail(options.out, error);
  }

  // Palette images go out as indices with their colour table where the output keeps one,
  // else as their colours. A PGM output holds the grey levels of a grey palette and the
  // indices of a coloured one (as GDAL's PNM output does); a PBM output takes bilevel
  // pixels as they are.
  bool one_band_asked = options.data_type != 0 && !three_band_type(options.data_type);
  bool expand = false;
  if (source->indexed())
    expand = pnm_type == RQX_DT_BYTE ? source->grey_palette()
                                     : !sink->takes_indices() && !one_band_asked && pnm_type != RQX_DT_BILEVEL;
  else
    expand = pnm_type == RQX_DT_RGB;
  if (expand) source->expand_palette();
  Layout in = source->layout();
  LineForm form;
  if (!line_form(in.data_type, in.bits, &form)) {
    sink->abandon(options.out);
    return fail(options.in, "data type " + std::to_string(in.data_type) + " (" + std::to_string(in.bits) +
                                " bits) cannot be copied");
  }
  Layout out;
  if (!output_layout(options, *sink, in, form, &out, &error)) {
    sink->abandon(options.out);
    return fail(options.out, error);
  }
  LineForm out_form;
  line_form(out.data_type, out.bits, &out_form);

  // Lines are turned when the input's orientation is not the one the output is written in.
  std::unique_ptr<Turner> turner;
  if (in.orientation != sink->orientation()) {
    turner = std::make_unique<Turner>(out_form, in.orientation, in.width, in.height, sink->orientation());
    out.width = turner->target_width();
    out.height = turner->target_height();
  }
  if (sink->takes_indices() && source->indexed()) sink->set_palette(source->palette());
  if (!sink->begin(out, &error)) {
    sink->abandon(options.out);
    return fail(options.out, error);
  }

  // Slack past the line: interleaved reads may pad pixels to four bytes.
  size_t bytes = std::max({line_bytes(form, in.width), line_bytes(out_form, out.width),
                           static_cast<size_t>(std::max(in.width, out.width)) * 8}) + 64;
  std::vector<uint16_t> read_buffer(bytes / 2 + 1), write_buffer(bytes / 2 + 1);
  unsigned char* read = reinterpret_cast<unsigned char*>(read_buffer.data());
  unsigned char* line = reinterpret_cast<unsigned char*>(write_buffer.data());
  for (int y = 0; y < in.height; ++y) {
    if (!source->read_line(read, form, &error) || !convert_line(form, out_form, read, line, in.width, &error)) {
      sink->abandon(options.out);  // PNM output is not written at all
      return fail(options.in, "line " + std::to_string(y) + ": " + error);
    }
    if (turner) {
      turner->add(line);
    } else if (!sink->write_line(line, out_form, &error)) {
      sink->abandon(options.out);
      return fail(options.out, "line " + std::to_string(y) + ": " + error);
    }
  }
  for (int y = 0; turner && y < out.height; ++y) {
    turner->line(y, line);
    if (!sink->write_line(line, out_form, &error)) {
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
