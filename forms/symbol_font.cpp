// The symbol font table: loading "FONT" files with every field checked against the file
// before it is kept, the metrics inquiries, and drawing a string as one monochrome bitmap,
// made in a buffer kept between calls and painted in the DC's text colour by one transfer
// that leaves the pixels without ink as they were.
#include "forms/symbol_font.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "forms/symbol_font_format.h"
#include "platform/byteorder.h"

namespace {

constexpr size_t kHeaderBytes = symfont::kDescriptorsAt;
// Bytes past the needed size a grown drawing buffer gets, so that slightly longer
// strings do not grow it again.
constexpr size_t kBufferSlack = 100;
// The widest bitmap the window system makes: a wider string cannot be drawn.
constexpr int64_t kMostStringWidth = 32768;
constexpr int kBitmapRowAlign = 16;  // bits
// Source ? destination : pattern, bit by bit (DSPDxax).
constexpr DWORD kRopKeepOrPaint = 0x00B8074A;
constexpr unsigned char kBaselineLetter = 'A';

bool valid_number(int font) { return font >= 0 && font < kSymbolFontSlots; }

// Each byte with its bits in the other order: the file's rows start at the low bit, the
// drawn bitmap's at the high bit.
const std::array<uint8_t, 256>& reversed_bits() {
  static const auto table = [] {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
      for (unsigned bit = 0; bit < 8; ++bit)
        if (v & (1u << bit)) t[v] |= uint8_t(0x80u >> bit);
    return t;
  }();
  return table;
}

SymbolGlyph decode_glyph(const uint8_t* d) {
  SymbolGlyph g;
  g.bitmap = plat_get_le16(d + symfont::kDescBitmapAt);
  g.width = d[symfont::kDescWidthAt];
  g.height = d[symfont::kDescHeightAt];
  g.x_offset = int8_t(d[symfont::kDescXOffsetAt]);
  g.y_offset = d[symfont::kDescYOffsetAt];
  g.advance = d[symfont::kDescAdvanceAt];
  g.cell_height = d[symfont::kDescCellHeightAt];
  return g;
}

// Reads and checks a font file. The header must hold the magic, a bits offset from the
// end of the map to the end of the data and a total within the file; every bitmap must
// lie inside the bits and every symbol number name a descriptor.
bool read_font_file(SymbolFile* file, Symbol_font* font) {
  uint8_t header[kHeaderBytes];
  if (file->read(header, 1, kHeaderBytes) != kHeaderBytes) return false;
  if (std::memcmp(header, symfont::kMagic, symfont::kMagicBytes) != 0) return false;
  const uint32_t total = plat_get_le32(header + symfont::kTotalAt);
  const uint32_t bits_offset = plat_get_le32(header + symfont::kBitsOffsetAt);
  const int64_t length = file->length();
  if (bits_offset < symfont::kBitsOffsetBase || bits_offset > total || length < 0 ||
      int64_t(total) > length - int64_t(symfont::kCountedFrom))
    return false;
  std::memcpy(font->map.data(), header + symfont::kMapAt, symfont::kCodes);

  std::vector<uint8_t> descriptors(bits_offset - symfont::kBitsOffsetBase);
  font->bits.resize(total - bits_offset);
  if (file->read(descriptors.data(), 1, descriptors.size()) != descriptors.size() ||
      file->read(font->bits.data(), 1, font->bits.size()) != font->bits.size())
    return false;
  const size_t count = descriptors.size() / symfont::kDescriptorBytes;
  font->glyphs.resize(count);
  for (size_t i = 0; i < count; ++i) {
    SymbolGlyph& g = font->glyphs[i];
    g = decode_glyph(&descriptors[i * symfont::kDescriptorBytes]);
    if (size_t(g.bitmap) + symfont::row_bytes(g.width) * size_t(g.height) > font->bits.size())
      return false;
  }
  for (uint8_t symbol : font->map)
    if (symbol > count) return false;
  return true;
}

}  // namespace

SymbolFonts& symbol_fonts() {
  static SymbolFonts fonts;
  return fonts;
}

const Symbol_font* SymbolFonts::font(int number) const {
  return valid_number(number) ? table_[size_t(number)].get() : nullptr;
}

int SymbolFonts::read(const char* path, int* font) {
  if (!font) return -1;
  *font = -1;
  if (!path) return -1;
  for (int i = 0; i < kSymbolFontSlots; ++i) {
    if (table_[size_t(i)] && table_[size_t(i)]->path == path) {
      *font = i;
      return 0;
    }
  }
  if (std::none_of(table_.begin(), table_.end(), [](const auto& f) { return !f; })) return -1;
  SymbolFile* file = Open_symbol_file(path, "rb");
  if (!file) return -1;
  const int result = load(path, file, font);
  Close_symbol_file(file);
  return result;
}

int SymbolFonts::load(const std::string& path, SymbolFile* file, int* font) {
  if (!font) return -1;
  *font = -1;
  auto empty = std::find_if(table_.begin(), table_.end(), [](const auto& f) { return !f; });
  if (empty == table_.end() || !file) return -1;
  std::unique_ptr<Symbol_font> loaded;
  try {
    loaded = std::make_unique<Symbol_font>();
    loaded->path = path;
    if (!read_font_file(file, loaded.get())) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  *empty = std::move(loaded);
  *font = int(empty - table_.begin());
  return 0;
}

int SymbolFonts::render(int number, const char* text, int length, SymbolBitmap* out) {
  const Symbol_font* f = font(number);
  if (!f || !out) return -1;
  if (length <= 0) return 0;
  if (!text) return -1;
  const auto* codes = reinterpret_cast<const unsigned char*>(text);

  // The extent: every bitmap from where its x offset puts it (never left of column 0),
  // and the taller of each symbol's cell and bitmap.
  int64_t pen = 0, right = 0;
  int height = 0;
  for (int i = 0; i < length; ++i) {
    const SymbolGlyph* g = f->glyph_of(codes[i]);
    if (!g) continue;
    right = std::max(right, std::max<int64_t>(0, pen + g->x_offset) + g->width);
    height = std::max({height, g->cell_height, g->y_offset + g->height});
    pen += g->advance;
  }
  const int64_t width = std::max(pen, right);
  if (width == 0 || height == 0) return 0;
  if (width > kMostStringWidth) return -1;
  const size_t row_bytes = size_t((width + kBitmapRowAlign - 1) / kBitmapRowAlign * (kBitmapRowAlign / 8));
  const size_t size = row_bytes * size_t(height);
  try {
    if (buffer_.size() < size) buffer_.resize(size + kBufferSlack);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  uint8_t* bits = buffer_.data();
  std::memset(bits, 0xFF, size);

  pen = 0;
  for (int i = 0; i < length; ++i) {
    const SymbolGlyph* g = f->glyph_of(codes[i]);
    if (!g) continue;
    const size_t left = size_t(std::max<int64_t>(0, pen + g->x_offset));
    const size_t from_pitch = symfont::row_bytes(g->width);
    const unsigned shift = unsigned(left & 7);
    // Bits of the last byte of a row that lie past the width are not the glyph's.
    const unsigned tail = unsigned(g->width & 7) ? (1u << (g->width & 7)) - 1 : 0xFFu;
    for (int row = 0; from_pitch && row < g->height; ++row) {
      const uint8_t* from = f->bits.data() + g->bitmap + from_pitch * size_t(row);
      uint8_t* to = bits + row_bytes * size_t(g->y_offset + row) + (left >> 3);
      for (size_t b = 0; b < from_pitch; ++b) {
        // The file's bytes hold the leftmost pixel in the low bit, the bitmap's in the high.
        const unsigned ink = reversed_bits()[b + 1 == from_pitch ? from[b] & tail : from[b]];
        if (!ink) continue;
        to[b] &= uint8_t(~(ink >> shift));
        // What spills into the next byte is glyph pixels, so within the row.
        const uint8_t spill = shift ? uint8_t(ink << (8 - shift)) : 0;
        if (spill) to[b + 1] &= uint8_t(~spill);
      }
    }
    pen += g->advance;
  }
  out->width = int(width);
  out->height = height;
  out->row_bytes = int(row_bytes);
  out->bits = bits;
  return 1;
}

int SymbolFonts::draw(HDC dc, int number, int x, int y, const char* text, int length) {
  SymbolBitmap bitmap;
  const int made = render(number, text, length, &bitmap);
  if (made <= 0) return made;
  HBITMAP source = CreateBitmap(bitmap.width, bitmap.height, 1, 1, bitmap.bits);
  if (!source) return -1;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) {
    DeleteObject(source);
    return -1;
  }
  HGDIOBJ old = SelectObject(memory, source);
  // One transfer: where the bitmap has a 0 (ink) the brush's colour, where it has a 1 the
  // pixel as it was. The bitmap's 0 bits take the text colour and its 1 bits the
  // background colour: black and white make the source all zeros or all ones, and
  // "source ? destination : pattern" (DSPDxax) keeps or paints.
  const COLORREF text_colour = GetTextColor(dc), back_colour = GetBkColor(dc);
  HBRUSH ink = CreateSolidBrush(text_colour);
  HGDIOBJ old_brush = ink ? SelectObject(dc, ink) : nullptr;
  BOOL ok = 0;
  if (old_brush) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    ok = BitBlt(dc, x, y, bitmap.width, bitmap.height, memory, 0, 0, kRopKeepOrPaint);
    SetTextColor(dc, text_colour);
    SetBkColor(dc, back_colour);
    SelectObject(dc, old_brush);
  }
  if (ink) DeleteObject(ink);
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(source);
  return ok ? 0 : -1;
}

int SymbolFonts::attr(int number, int character, int* advance, int* cell_height, int* x_offset,
                      int* y_offset, int* width, int* height) const {
  const Symbol_font* f = font(number);
  const SymbolGlyph* g = f ? f->glyph_of(static_cast<unsigned char>(character)) : nullptr;
  if (!g) return -1;
  if (advance) *advance = g->advance;
  if (cell_height) *cell_height = g->cell_height;
  if (x_offset) *x_offset = g->x_offset;
  if (y_offset) *y_offset = g->y_offset;
  if (width) *width = g->width;
  if (height) *height = g->height;
  return 0;
}

int SymbolFonts::string_width(int number, const char* text, int length, int* width) const {
  if (width) *width = 0;
  const Symbol_font* f = font(number);
  if (!f) return -1;
  int64_t sum = 0;
  for (int i = 0; text && i < length; ++i)
    if (const SymbolGlyph* g = f->glyph_of(static_cast<unsigned char>(text[i])))
      sum += std::max(g->advance, g->width);
  if (width) *width = int(std::min<int64_t>(sum, INT32_MAX));
  return 0;
}

int SymbolFonts::font_size(int number, int* height, int* width, int* baseline) const {
  const Symbol_font* f = font(number);
  if (!f) return -1;
  int most_height = 0, most_width = 0;
  for (const SymbolGlyph& g : f->glyphs) {
    most_height = std::max({most_height, g.cell_height, g.height});
    most_width = std::max({most_width, g.advance, g.width});
  }
  const SymbolGlyph* a = f->glyph_of(kBaselineLetter);
  if (height) *height = most_height;
  if (width) *width = most_width;
  if (baseline) *baseline = a ? a->y_offset + a->height : -1;
  return 0;
}

int Read_symbol_file(const char* path, int* font) { return symbol_fonts().read(path, font); }

int Load_symbol_file(const char* path, int* font) { return symbol_fonts().read(path, font); }

int Draw_symbol_string(HDC dc, int font, int x, int y, const char* text, int length) {
  return symbol_fonts().draw(dc, font, x, y, text, length);
}

int Inq_symbol_attr(int font, int character, int* advance, int* cell_height, int* x_offset,
                    int* y_offset, int* width, int* height) {
  return symbol_fonts().attr(font, character, advance, cell_height, x_offset, y_offset, width,
                             height);
}

int Inq_symbol_string_width(int font, const char* text, int length, int* width) {
  return symbol_fonts().string_width(font, text, length, width);
}

int Inq_symbol_font_size(int font, int* height, int* width, int* baseline) {
  return symbol_fonts().font_size(font, height, width, baseline);
}
