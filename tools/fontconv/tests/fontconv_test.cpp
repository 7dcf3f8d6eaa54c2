// The font converter: PCF fonts made by the test in each byte order, bit order, row
// padding and scan unit (with compressed and full metrics) read to the same glyphs, each
// laid out by hand; damaged PCF tables refused; and the symbol font file written from
// glyphs, field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "tools/fontconv/font_file.h"
#include "tools/fontconv/pcf.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fontconv::Glyph;

// Bytes from hex digits; blanks only part them for the reader.
Bytes hex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  Bytes out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// How a PCF font made by the test lays out its tables, and the faults it may carry.
struct PcfLayout {
  bool msb_byte = true, msb_bit = true;
  int pad_index = 0, unit_index = 0;  // rows padded to 1 << pad bytes; scan units of 1 << unit
  bool compressed = true;
  std::string bitmap_a, bitmap_b;     // the two glyphs' stored rows, in hex
  // Faults.
  int metrics_count = -1;       // stored instead of the real count
  int bitmap_count = -1;
  uint32_t bitmap_b_offset = 0; // stored instead of the real offset when not 0
  int code_c_glyph = 0;         // glyph index of 'c'
  bool swap_a_sides = false;    // 'A' right of its right side
  uint32_t bitmaps_at = 0;      // the bitmaps table's offset when not 0
  uint32_t encoding_type = 1u << 5;
};

class TableWriter {
 public:
  explicit TableWriter(uint32_t format) : format_(format) { put32le(format); }
  void u8(uint8_t v) { bytes_.push_back(v); }
  void u16(uint16_t v) {
    uint8_t b[2];
    (format_ & 4) ? plat_put_be16(b, v) : plat_put_le16(b, v);
    bytes_.insert(bytes_.end(), b, b + 2);
  }
  void u32(uint32_t v) {
    uint8_t b[4];
    (format_ & 4) ? plat_put_be32(b, v) : plat_put_le32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
  }
  void raw(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  const Bytes& bytes() const { return bytes_; }

 private:
  void put32le(uint32_t v) {
    uint8_t b[4];
    plat_put_le32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
  }
  uint32_t format_;
  Bytes bytes_;
};

// Two glyphs: 'A' (and 'c'), 4 x 3 starting one pixel left of the pen, "X..X", ".XX.",
// "XXXX"; 'b', 9 x 1, "XX......X". Pixel size 7.
Bytes make_pcf(const PcfLayout& l) {
  const uint32_t order = (l.msb_byte ? 4u : 0u) | (l.msb_bit ? 8u : 0u);
  TableWriter props(order);
  const std::string strings = std::string("PIXEL_SIZE") + '\0' + "FOUNDRY" + '\0' + "Test" + '\0';
  props.u32(2);
  props.u32(0), props.u8(0), props.u32(7);
  props.u32(11), props.u8(1), props.u32(19);
  props.u8(0), props.u8(0);  // padding to 4 bytes
  props.u32(uint32_t(strings.size()));
  props.raw(Bytes(strings.begin(), strings.end()));

  struct M {
    int left, right, width, ascent, descent;
  };
  std::vector<M> metrics = {{-1, 3, 5, 2, 1}, {0, 9, 9, 1, 0}};
  if (l.swap_a_sides) std::swap(metrics[0].left, metrics[0].right);
  TableWriter met(order | (l.compressed ? 0x100u : 0u));
  const size_t count = l.metrics_count >= 0 ? size_t(l.metrics_count) : metrics.size();
  if (l.compressed) {
    met.u16(uint16_t(count));
    for (const M& m : metrics)
      for (int v : {m.left, m.right, m.width, m.ascent, m.descent}) met.u8(uint8_t(v + 0x80));
  } else {
    met.u32(uint32_t(count));
    for (const M& m : metrics) {
      for (int v : {m.left, m.right, m.width, m.ascent, m.descent}) met.u16(uint16_t(int16_t(v)));
      met.u16(0);
    }
  }

  const Bytes a = hex(l.bitmap_a), b = hex(l.bitmap_b);
  TableWriter bits(order | uint32_t(l.pad_index) | (uint32_t(l.unit_index) << 4));
  bits.u32(l.bitmap_count >= 0 ? uint32_t(l.bitmap_count) : 2u);
  bits.u32(0);
  bits.u32(l.bitmap_b_offset ? l.bitmap_b_offset : uint32_t(a.size()));
  for (int i = 0; i < 4; ++i) bits.u32(uint32_t(a.size() + b.size()));
  bits.raw(a);
  bits.raw(b);

  TableWriter enc(order);
  enc.u16('A'), enc.u16('c'), enc.u16(0), enc.u16(0), enc.u16(0);
  for (int code = 'A'; code <= 'c'; ++code)
    enc.u16(code == 'A' ? 0 : code == 'b' ? 1 : code == 'c' ? uint16_t(l.code_c_glyph) : 0xFFFF);

  const std::vector<std::pair<uint32_t, const Bytes*>> tables = {
      {1u, &props.bytes()}, {1u << 2, &met.bytes()}, {1u << 3, &bits.bytes()}, {l.encoding_type, &enc.bytes()}};
  Bytes file = {0x01, 'f', 'c', 'p', 4, 0, 0, 0};
  uint32_t at = uint32_t(file.size() + 16 * tables.size());
  Bytes body;
  for (const auto& [type, table] : tables) {
    uint8_t e[16];
    plat_put_le32(e, type);
    plat_put_le32(e + 4, plat_get_le32(table->data()));
    plat_put_le32(e + 8, uint32_t(table->size()));
    plat_put_le32(e + 12, type == (1u << 3) && l.bitmaps_at ? l.bitmaps_at : at);
    file.insert(file.end(), e, e + 16);
    at += uint32_t(table->size());
    body.insert(body.end(), table->begin(), table->end());
  }
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

struct FormatCase {
  const char* name;
  PcfLayout layout;
};

TEST(PcfRead, EveryStorageOrderGivesTheSameGlyphs) {
  auto layout = [](bool msb_byte, bool msb_bit, int pad, int unit, bool compressed, const char* a,
                   const char* b) {
    PcfLayout l;
    l.msb_byte = msb_byte, l.msb_bit = msb_bit, l.pad_index = pad, l.unit_index = unit;
    l.compressed = compressed, l.bitmap_a = a, l.bitmap_b = b;
    return l;
  };
  // Each row as the format stores it, worked out by hand: a scan unit is a number in the
  // byte order whose pixels run from its high bit (MSB bit order) or its low bit.
  const std::vector<FormatCase> cases = {
      {"bytes, high bit first", layout(true, true, 0, 0, true, "90 60 F0", "C0 80")},
      {"bytes, low bit first, full metrics", layout(false, false, 0, 0, false, "09060F", "0301")},
      {"16-bit units, low byte first, high bit first",
       layout(false, true, 1, 1, true, "0090 0060 00F0", "80C0")},
      {"32-bit units, high byte first, low bit first",
       layout(true, false, 2, 2, false, "00000009 00000006 0000000F", "00000103")},
      {"rows padded to 4 bytes", layout(true, true, 2, 0, true, "90000000 60000000 F0000000", "C0800000")},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    fontconv::PcfFont font;
    std::string error;
    ASSERT_TRUE(fontconv::read_pcf(make_pcf(c.layout), &font, &error)) << error;
    EXPECT_EQ(font.pixel_size, 7);
    ASSERT_EQ(font.glyphs.size(), 3u);
    const Glyph& a = font.glyphs[0];
    EXPECT_EQ(a.code, 'A');
    EXPECT_EQ((std::vector<int>{a.left, a.ascent, a.width, a.height, a.advance}),
              (std::vector<int>{-1, 2, 4, 3, 5}));
    EXPECT_EQ(a.rows, (Bytes{0x90, 0x60, 0xF0}));
    const Glyph& b = font.glyphs[1];
    EXPECT_EQ(b.code, 'b');
    EXPECT_EQ((std::vector<int>{b.left, b.ascent, b.width, b.height, b.advance}),
              (std::vector<int>{0, 1, 9, 1, 9}));
    EXPECT_EQ(b.rows, (Bytes{0xC0, 0x80}));
    EXPECT_EQ(font.glyphs[2].code, 'c');
    EXPECT_EQ(font.glyphs[2].rows, a.rows);
  }
}

TEST(PcfRead, DamagedTablesAreRefused) {
  PcfLayout good;
  good.bitmap_a = "9060F0";
  good.bitmap_b = "C080";
  auto with = [&](auto change) {
    PcfLayout l = good;
    change(l);
    return make_pcf(l);
  };
  Bytes not_pcf = make_pcf(good);
  {
    fontconv::PcfFont font;
    std::string error;
    ASSERT_TRUE(fontconv::read_pcf(not_pcf, &font, &error)) << error;
  }
  not_pcf[1] = 'F';
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"not a PCF font", not_pcf},
      {"cut inside the table of contents", Bytes(not_pcf.begin(), not_pcf.begin() + 30)},
      {"bitmaps table past the end", with([](PcfLayout& l) { l.bitmaps_at = 100000; })},
      {"more metrics than the table holds", with([](PcfLayout& l) { l.metrics_count = 60000; })},
      {"bitmap count unlike the metrics", with([](PcfLayout& l) { l.bitmap_count = 3; })},
      {"bitmap past the bitmap data", with([](PcfLayout& l) { l.bitmap_b_offset = 5; })},
      {"a code naming no glyph", with([](PcfLayout& l) { l.code_c_glyph = 2; })},
      {"a glyph of negative width", with([](PcfLayout& l) { l.swap_a_sides = true; })},
      {"no encoding table", with([](PcfLayout& l) { l.encoding_type = 1u << 6; })},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    fontconv::PcfFont font;
    std::string error;
    EXPECT_FALSE(fontconv::read_pcf(bytes, &font, &error));
    EXPECT_FALSE(error.empty());
  }
}

Glyph glyph(int code, int left, int ascent, int width, int height, int advance, Bytes rows) {
  Glyph g;
  g.code = code, g.left = left, g.ascent = ascent, g.width = width, g.height = height;
  g.advance = advance, g.rows = std::move(rows);
  return g;
}

TEST(FontFileWrite, RecordsInCodeOrderUnderTheTallestGlyphsLineTop) {
  // 'j' starts left of the pen and reaches two rows below the baseline; 'A' is three
  // rows tall; the blank has no bitmap. Given out of code order.
  const std::vector<Glyph> glyphs = {
      glyph('j', -1, 2, 2, 4, 2, {0x40, 0x40, 0x40, 0x80}),
      glyph('A', 0, 3, 2, 3, 3, {0x40, 0xC0, 0xC0}),
      glyph(' ', 0, 0, 0, 0, 2, {}),
  };
  Bytes file;
  std::string error;
  ASSERT_TRUE(fontconv::font_file_bytes(glyphs, &file, &error)) << error;
  const Bytes want = [] {
    Bytes b(268, 0);
    std::memcpy(b.data(), "FONT", 4);
    b[12 + ' '] = 1, b[12 + 'A'] = 2, b[12 + 'j'] = 3;
    // bitmap offset, width, height, x offset, y offset (3 - ascent), advance, cell (3 + 2)
    const Bytes records = hex("0000 00 00 00 03 02 05  0000 02 03 00 00 03 05  0300 02 04 FF 01 02 05");
    b.insert(b.end(), records.begin(), records.end());
    // Rows with the leftmost pixel in the low bit.
    const Bytes bits = hex("02 03 03  02 02 02 01");
    b.insert(b.end(), bits.begin(), bits.end());
    plat_put_le32(&b[4], uint32_t(b.size() - 8));
    plat_put_le32(&b[8], 260 + 24);
    return b;
  }();
  EXPECT_EQ(file, want);
}

TEST(FontFileWrite, GlyphsOutsideTheFieldsAreRefused) {
  const Glyph ok = glyph('a', 0, 1, 1, 1, 1, {0x80});
  auto with = [&](auto change) {
    Glyph g = ok;
    change(g);
    return std::vector<Glyph>{g};
  };
  const std::vector<std::pair<const char*, std::vector<Glyph>>> cases = {
      {"one code twice", {ok, ok}},
      {"a code past 255", with([](Glyph& g) { g.code = 256; })},
      {"an advance of 256", with([](Glyph& g) { g.advance = 256; })},
      {"a bearing of -129", with([](Glyph& g) { g.left = -129; })},
      {"rows unlike the size", with([](Glyph& g) { g.height = 2; })},
      {"a cell taller than 255", with([](Glyph& g) { g.ascent = 300; })},
  };
  for (const auto& [name, glyphs] : cases) {
    SCOPED_TRACE(name);
    Bytes file;
    std::string error;
    EXPECT_FALSE(fontconv::font_file_bytes(glyphs, &file, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
