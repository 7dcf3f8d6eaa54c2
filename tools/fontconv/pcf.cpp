// Reads PCF fonts: the table of contents, then the properties (for the pixel size), the
// metrics, the bitmaps and the encoding of the codes 0-255. Each table carries its own
// format word (byte order, bit order, row padding and scan unit); every count, offset and
// length is checked against the table and the file before it is used.
#include "tools/fontconv/pcf.h"

#include <cstring>

#include "platform/byteorder.h"

namespace fontconv {

namespace {

constexpr uint8_t kMagic[4] = {0x01, 'f', 'c', 'p'};
// Four little-endian 32-bit words: type, format, size and offset.
constexpr size_t kTocEntryBytes = 16;
// Table types.
constexpr uint32_t kProperties = 1u << 0, kMetrics = 1u << 2, kBitmaps = 1u << 3,
                   kEncodings = 1u << 5;
// Format word: the kind in the high bits; glyph row padding, byte order, bit order and
// scan unit in the low byte.
constexpr uint32_t kFormatKindMask = 0xFFFFFF00u, kDefaultFormat = 0, kCompressedMetrics = 0x100;
constexpr uint32_t kGlyphPadMask = 3, kByteOrderMsb = 1u << 2, kBitOrderMsb = 1u << 3;
constexpr int kScanUnitShift = 4;
constexpr uint32_t kScanUnitMask = 3;
// Compressed metrics are bytes biased by this.
constexpr int kCompressedBias = 0x80;
// The encoding cell of a code without a glyph, so it is tested before the index is compared with
// the glyph count.
constexpr uint16_t kNoGlyph = 0xFFFF;
// Bytes of one property record: name offset, string flag, value.
constexpr size_t kPropertyBytes = 9;
// Five biased bytes, or six 16-bit fields of which the last is read and dropped.
constexpr size_t kCompressedMetricBytes = 5, kMetricBytes = 12;
constexpr int kBitmapSizeCount = 4;
constexpr int kCodes = 256;
constexpr const char* kPixelSizeName = "PIXEL_SIZE";

// One table: its bytes in the file and the byte order of its fields.
class Table {
 public:
  // Reads four bytes unchecked, so the data must hold at least that many; read_toc refuses shorter
  // tables. The format word is little-endian even when it declares big-endian fields, which is why
  // it does not go through u32().
  Table(const uint8_t* data, size_t size) : data_(data), size_(size) {
    format_ = plat_get_le32(data);
    at_ = 4;
  }
  uint32_t format() const { return format_; }
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  size_t left() const { return at_ <= size_ ? size_ - at_ : 0; }
  const uint8_t* here() const { return data_ + at_; }
  void skip(size_t n) { take(n); }
  uint8_t u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
  }
  uint16_t u16() {
    const uint8_t* p = take(2);
    if (!p) return 0;
    return (format_ & kByteOrderMsb) ? plat_get_be16(p) : plat_get_le16(p);
  }
  int16_t i16() { return int16_t(u16()); }
  uint32_t u32() {
    const uint8_t* p = take(4);
    if (!p) return 0;
    return (format_ & kByteOrderMsb) ? plat_get_be32(p) : plat_get_le32(p);
  }
  int32_t i32() { return int32_t(u32()); }

 private:
  // All field reads pass through here. The first read past the end clears ok_ for good, and later
  // reads give zero without moving. Callers can therefore read a run of fields and test ok() once,
  // but must test it before relying on a value where zero would pass as real.
  const uint8_t* take(size_t n) {
    if (!ok_ || n > left()) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  uint32_t format_ = 0;
  bool ok_ = true;
};

// left and right are columns from the pen with right exclusive, and width is the pen's advance,
// not the bitmap's width. Left -1, right 3, width 5 is a bitmap of 4 columns that advances the pen
// by 5.
struct Metric {
  int left = 0, right = 0, width = 0, ascent = 0, descent = 0;
};

// Parses one font in a single pass. The read_ methods leave their results in the members, and
// make_glyph then builds each output glyph from them without going back to the tables. It keeps a
// reference to the file's bytes and a pointer into them, so the vector must stay unchanged and
// alive while the reader is in use.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& bytes, std::string* error) : bytes_(bytes), error_(error) {}

  bool read(PcfFont* font) {
    if (!read_toc()) return false;
    // The order matters: the bitmap count and the encoding's glyph indices are both checked
    // against the list read_metrics fills.
    if (!read_properties(font) || !read_metrics() || !read_bitmaps() || !read_encoding())
      return false;
    font->glyphs.clear();
    for (int code = 0; code < kCodes; ++code) {
      if (glyph_of_code_[code] < 0) continue;
      Glyph g;
      if (!make_glyph(code, size_t(glyph_of_code_[code]), &g)) return false;
      font->glyphs.push_back(std::move(g));
    }
    return true;
  }

 private:
  struct Entry {
    uint32_t format = 0, size = 0, offset = 0;
    bool present = false;
  };

  bool fail(const std::string& what) {
    *error_ = what;
    return false;
  }

  bool read_toc() {
    if (bytes_.size() < 8 || std::memcmp(bytes_.data(), kMagic, sizeof kMagic) != 0)
      return fail("not a PCF font");
    const uint32_t count = plat_get_le32(&bytes_[4]);
    // Dividing the room left, rather than multiplying count, keeps a huge count from overflowing.
    // A file of 72 bytes has room for (72 - 8) / 16 = 4 entries.
    if (count > (bytes_.size() - 8) / kTocEntryBytes) return fail("table of contents past the end");
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* p = &bytes_[8 + kTocEntryBytes * i];
      const uint32_t type = plat_get_le32(p);
      Entry e;
      e.format = plat_get_le32(p + 4);
      e.size = plat_get_le32(p + 8);
      e.offset = plat_get_le32(p + 12);
      e.present = true;
      Entry* used = type == kProperties ? &properties_
                    : type == kMetrics    ? &metrics_
                    : type == kBitmaps    ? &bitmaps_
                    : type == kEncodings  ? &encodings_
                                          : nullptr;
      // The first table of each type counts. Only the tables read are checked: the
      // packages' fonts list an accelerator table longer than what is left of the file.
      if (!used || used->present) continue;
      // The offset is tested first so that the subtraction cannot wrap. The minimum of 4 bytes
      // covers the format word Table reads unchecked.
      if (e.size < 4 || e.offset > bytes_.size() || e.size > bytes_.size() - e.offset)
        return fail("table " + std::to_string(type) + " outside the file");
      *used = e;
    }
    // The properties table may be absent; pixel_size then stays -1.
    if (!metrics_.present || !bitmaps_.present || !encodings_.present)
      return fail("metrics, bitmaps or encoding table missing");
    return true;
  }

  Table table(const Entry& e) const { return Table(bytes_.data() + e.offset, e.size); }

  bool read_properties(PcfFont* font) {
    font->pixel_size = -1;
    if (!properties_.present) return true;
    Table t = table(properties_);
    const int32_t count = t.i32();
    if (!t.ok() || count < 0 || size_t(count) > t.left() / kPropertyBytes)
      return fail("property count past the table");
    struct Property {
      int32_t name;
      bool is_string;
      int32_t value;
    };
    // The count was bounded by the table's bytes above, so a damaged count cannot ask for a huge
    // allocation.
    std::vector<Property> list(static_cast<size_t>(count));
    for (Property& p : list) {
      p.name = t.i32();
      p.is_string = t.u8() != 0;
      p.value = t.i32();
    }
    // Records of 9 bytes leave the cursor off a 4-byte boundary by count mod 4. Two records take
    // 18 bytes, so 2 bytes of padding follow.
    if (count & 3) t.skip(4 - size_t(count & 3));
    const int32_t strings = t.i32();
    if (!t.ok() || strings < 0 || size_t(strings) > t.left()) return fail("property strings past the table");
    const char* text = reinterpret_cast<const char*>(t.here());
    const size_t text_size = size_t(strings);
    for (const Property& p : list) {
      if (p.name < 0 || size_t(p.name) >= text_size) return fail("property name past its strings");
      // The search stops at the end of the strings. A name that reaches that end has no terminator
      // and is refused on the next line.
      const size_t length = strnlen(text + p.name, text_size - size_t(p.name));
      if (size_t(p.name) + length >= text_size) return fail("property name without its end");
      // The value of a string property is not a number to use here, hence the flag test. If the
      // name occurs more than once, the last one wins.
      if (!p.is_string && std::string(text + p.name, length) == kPixelSizeName) font->pixel_size = p.value;
    }
    return true;
  }

  bool read_metrics() {
    Table t = table(metrics_);
    const uint32_t kind = t.format() & kFormatKindMask;
    if (kind == kCompressedMetrics) {
      // A failed read gives a count of 0 here and is caught by the ok() test after both branches.
      const size_t count = t.u16();
      if (count > t.left() / kCompressedMetricBytes) return fail("metrics past their table");
      metrics_list_.resize(count);
      for (Metric& m : metrics_list_) {
        // The bias gives a range of -128 to 127: a stored 0x7F is -1 and 0x83 is 3.
        m.left = t.u8() - kCompressedBias;
        m.right = t.u8() - kCompressedBias;
        m.width = t.u8() - kCompressedBias;
        m.ascent = t.u8() - kCompressedBias;
        m.descent = t.u8() - kCompressedBias;
      }
    } else if (kind == kDefaultFormat) {
      const int32_t count = t.i32();
      if (!t.ok() || count < 0 || size_t(count) > t.left() / kMetricBytes)
        return fail("metrics past their table");
      metrics_list_.resize(size_t(count));
      for (Metric& m : metrics_list_) {
        m.left = t.i16();
        m.right = t.i16();
        m.width = t.i16();
        m.ascent = t.i16();
        m.descent = t.i16();
        t.i16();  // attributes
      }
    } else {
      return fail("metrics of an unknown format");
    }
    if (!t.ok()) return fail("metrics past their table");
    // make_glyph casts these differences to size_t, where a negative one would become enormous.
    // Zero is allowed, for blanks such as a space.
    for (const Metric& m : metrics_list_)
      if (m.right < m.left || m.ascent + m.descent < 0) return fail("a glyph of negative size");
    return true;
  }

  bool read_bitmaps() {
    Table t = table(bitmaps_);
    bitmap_format_ = t.format();
    if ((bitmap_format_ & kFormatKindMask) != kDefaultFormat) return fail("bitmaps of an unknown format");
    const int32_t count = t.i32();
    // Metrics and bitmap offsets are parallel lists, so one glyph index serves both.
    if (!t.ok() || count < 0 || size_t(count) != metrics_list_.size())
      return fail("bitmap count differs from the metrics");
    if (size_t(count) > t.left() / 4) return fail("bitmap offsets past their table");
    bitmap_offsets_.resize(size_t(count));
    // The offsets are only stored here; make_glyph checks them, so a bad offset matters only for a
    // glyph that some code uses.
    for (uint32_t& offset : bitmap_offsets_) offset = t.u32();
    uint32_t sizes[kBitmapSizeCount];
    for (uint32_t& s : sizes) s = t.u32();
    // The table lists the data's total size under each of the four row paddings; the format's low
    // two bits pick the one that applies to the stored data.
    const uint32_t size = sizes[bitmap_format_ & kGlyphPadMask];
    if (!t.ok() || size > t.left()) return fail("bitmap data past their table");
    bitmap_data_ = t.here();
    bitmap_size_ = size;
    return true;
  }

  bool read_encoding() {
    Table t = table(encodings_);
    // Declarators in one declaration are initialized left to right, so the reads follow the file's
    // field order.
    const int first_col = t.i16(), last_col = t.i16(), first_row = t.i16(), last_row = t.i16();
    t.i16();  // the default character
    // Limiting both ranges to 0-255 also limits the cell count to 65536.
    if (!t.ok() || first_col < 0 || first_col > last_col || first_row < 0 || first_row > last_row ||
        last_col >= kCodes || last_row >= kCodes)
      return fail("encoding ranges out of order");
    const size_t columns = size_t(last_col - first_col + 1);
    const size_t cells = columns * size_t(last_row - first_row + 1);
    if (cells > t.left() / 2) return fail("encoding past its table");
    std::vector<uint16_t> index(cells);
    for (uint16_t& i : index) i = t.u16();
    glyph_of_code_.assign(kCodes, -1);
    // Single-byte codes lie in row 0 of a two-byte encoding.
    if (first_row != 0) return true;
    // With first_row 0, the first cells of the index are row 0. If first_col is 65, code 98 is at
    // cell 33.
    for (int code = first_col; code <= last_col; ++code) {
      const uint16_t glyph = index[size_t(code - first_col)];
      if (glyph == kNoGlyph) continue;
      // This check is what lets make_glyph index the metrics and offsets directly.
      if (glyph >= metrics_list_.size()) return fail("code " + std::to_string(code) + " names no glyph");
      glyph_of_code_[size_t(code)] = glyph;
    }
    return true;
  }

  // The glyph's rows, from the file's padding, byte order and bit order to rows of
  // (width + 7) / 8 bytes with the leftmost pixel in the high bit.
  bool make_glyph(int code, size_t index, Glyph* g) {
    const Metric& m = metrics_list_[index];
    g->code = code;
    g->left = m.left;
    g->ascent = m.ascent;
    g->width = m.right - m.left;
    g->height = m.ascent + m.descent;
    g->advance = m.width;
    const size_t pad = size_t(1) << (bitmap_format_ & kGlyphPadMask);
    const size_t unit = size_t(1) << ((bitmap_format_ >> kScanUnitShift) & kScanUnitMask);
    const size_t stored = (size_t(g->width) + 7) / 8;
    // Rounds the row up to the padding: 9 pixels need 2 bytes, which padding to 4 makes (2 + 3) /
    // 4 * 4 = 4.
    const size_t row_bytes = (stored + pad - 1) / pad * pad;
    const size_t offset = bitmap_offsets_[index];
    // Metrics are at most 16 bits wide, so the product stays below 2^29 and cannot overflow.
    // Testing the offset first keeps the subtraction from wrapping.
    if (offset > bitmap_size_ || row_bytes * size_t(g->height) > bitmap_size_ - offset)
      return fail("bitmap of code " + std::to_string(code) + " past the bitmap data");
    // The loop below may read any byte of the unit holding the last pixel, so that whole unit must
    // lie within the row. Nine pixels in 4-byte units with 1-byte padding have rows of 2 bytes and
    // are refused.
    if (g->width > 0 && (size_t(g->width) - 1) / (8 * unit) * unit + unit > row_bytes)
      return fail("scan unit wider than the rows of code " + std::to_string(code));
    // Starts all clear because the loop only sets ink bits; unused bits at the end of a row stay
    // 0.
    g->rows.assign(stored * size_t(g->height), 0);
    if (stored == 0) return true;  // rows without pixels
    const bool msb_byte = bitmap_format_ & kByteOrderMsb, msb_bit = bitmap_format_ & kBitOrderMsb;
    for (int row = 0; row < g->height; ++row) {
      const uint8_t* from = bitmap_data_ + offset + row_bytes * size_t(row);
      uint8_t* to = &g->rows[stored * size_t(row)];
      for (int x = 0; x < g->width; ++x) {
        // Each scan unit is a number in the byte order; its pixels run from its high bit
        // or from its low bit.
        const size_t k = size_t(x) % (8 * unit);
        // bit counts from the unit's lowest bit, and byte is where that bit lies in the file. For
        // the stored bytes 80 C0 in a 16-bit unit, low byte first and high bit first, pixel 0 is
        // bit 15 in byte 1 (C0), and pixel 8 is bit 7 in byte 0 (80); both are ink.
        const size_t bit = msb_bit ? 8 * unit - 1 - k : k;
        const size_t byte = msb_byte ? unit - 1 - bit / 8 : bit / 8;
        if ((from[size_t(x) / (8 * unit) * unit + byte] >> (bit % 8)) & 1)
          to[x >> 3] |= uint8_t(0x80u >> (x & 7));
      }
    }
    return true;
  }

  const std::vector<uint8_t>& bytes_;
  std::string* error_;
  Entry properties_, metrics_, bitmaps_, encodings_;
  std::vector<Metric> metrics_list_;
  uint32_t bitmap_format_ = 0;
  std::vector<uint32_t> bitmap_offsets_;
  // Points into bytes_ and is not owned.
  const uint8_t* bitmap_data_ = nullptr;
  size_t bitmap_size_ = 0;
  // Indexed by code, with -1 for a code that has no glyph.
  std::vector<int> glyph_of_code_;
};

}  // namespace

// The glyphs' rows are copies, so the font does not depend on bytes afterwards. On failure the
// font may already hold a new pixel size and some of the glyphs, so its contents should be used
// only after true.
bool read_pcf(const std::vector<uint8_t>& bytes, PcfFont* font, std::string* error) {
  return Reader(bytes, error).read(font);
}

}  // namespace fontconv
