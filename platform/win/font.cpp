// The font engine: face map, FreeType faces at fixed pixel sizes, monochrome glyphs and
// their cache, metrics, and the DrawText layout. Drawing on device contexts is
// gdi_text.cpp's.
//
// Sizes are whole pixels per em so that every glyph, advance and metric is an integer
// and the same on every machine that has the same FreeType and the same DejaVu files.

#include "platform/win/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

namespace platwin {

namespace {

// The family bits of a logical font's pitch and family.
constexpr uint8_t kFamilyMask = 0xF0;
// Screen resolution: logical inches are 96 pixels both ways.
constexpr int kDotsPerInch = 96;
// Characters TEXTMETRIC reports: the printable range of a single-byte set, a default
// character outside it (the missing-glyph box is drawn for it) and the space.
constexpr uint8_t kFirstChar = 0x20, kLastChar = 0xFF, kDefaultChar = 0x1F,
                  kBreakChar = 0x20;
constexpr char32_t kReplacement = 0xFFFD;
// A tab expands to the next multiple of this many average character widths.
constexpr int kTabChars = 8;
// Font files bigger than this are not fonts this system reads.
constexpr size_t kLargestFontFile = 64u << 20;
// Glyph masks kept per font before the cache starts again, and open fonts kept.
constexpr size_t kGlyphCacheBytes = 4u << 20;
constexpr size_t kOpenFontsKept = 64;

struct FaceName {
  const char* name;
  const char* file;
};
// The programs' face names and the DejaVu face that stands in for each.
constexpr FaceName kFaceMap[] = {
    {"MS Sans Serif", "DejaVuSans"}, {"Arial", "DejaVuSans"},
    {"Helvetica", "DejaVuSans"},     {"Small Fonts", "DejaVuSans"},
    {"System", "DejaVuSans-Bold"},   {"Courier", "DejaVuSansMono"},
    {"Courier New", "DejaVuSansMono"}, {"Times New Roman", "DejaVuSerif"},
};

bool same_name(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

int round_div(int64_t a, int64_t b) {  // a / b rounded half up, b > 0, a >= 0
  return int((a * 2 + b) / (b * 2));
}

int clamp_pixels(int64_t pixels) {
  return int(std::clamp<int64_t>(pixels, 1, kLargestFontPixels));
}

// FreeType's library, shared by every open face; it goes when the last face has gone.
struct Library {
  FT_Library ft = nullptr;
  std::mutex lock;  // faces are made and freed one at a time
  Library() {
    if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
  }
  ~Library() {
    if (ft) FT_Done_FreeType(ft);
  }
};

using FileBytes = std::shared_ptr<const std::vector<uint8_t>>;

// What the engine keeps between calls: the directory, the files read and the fonts open,
// the least recently opened first, and the last request answered with its font (the last
// of `fonts`): text is measured in the same font many times over.
struct Engine {
  std::mutex lock;
  std::shared_ptr<Library> library;
  std::string directory = kFontDirectory;
  std::map<std::string, FileBytes> files;
  std::list<std::pair<std::string, std::shared_ptr<const Font>>> fonts;
  FontRequest last_request;
  std::shared_ptr<const Font> last_font;
};

Engine& engine() {
  static Engine* e = new Engine;  // fonts may outlive static destruction
  return *e;
}

FileBytes read_file(const std::string& path, std::string* error) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!f) {
    *error = "font file " + path + " is missing (the fonts-dejavu-core package provides it)";
    return nullptr;
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f.get())) > 0) {
    if (bytes->size() + n > kLargestFontFile) {
      *error = "font file " + path + " is too large";
      return nullptr;
    }
    bytes->insert(bytes->end(), block, block + n);
  }
  if (std::ferror(f.get()) || bytes->empty()) {
    *error = "font file " + path + " cannot be read";
    return nullptr;
  }
  return bytes;
}

}  // namespace

struct Font::Impl {
  std::shared_ptr<Library> library;
  FileBytes data;
  FT_Face face = nullptr;
  std::mutex lock;  // the face and the caches
  std::unordered_map<uint32_t, std::shared_ptr<const Glyph>> glyphs;
  size_t cached_bytes = 0;
  std::array<int, 256> low_advances;  // advances of characters below 256; -1 unknown
};

Font::~Font() {
  if (impl_ && impl_->face) {
    std::lock_guard<std::mutex> hold(impl_->library->lock);
    FT_Done_Face(impl_->face);
  }
}

std::vector<std::string> font_face_names() {
  std::vector<std::string> names;
  for (const FaceName& f : kFaceMap) names.emplace_back(f.name);
  return names;
}

std::string font_file_for(const FontRequest& request) {
  const bool bold = request.weight >= kBoldFromWeight;
  std::string file;
  for (const FaceName& f : kFaceMap) {
    if (same_name(request.face, f.name)) file = f.file;
  }
  if (file.empty()) {
    const uint8_t family = request.pitch_and_family & kFamilyMask;
    if ((request.pitch_and_family & FIXED_PITCH) || family == FF_MODERN)
      file = "DejaVuSansMono";
    else if (family == FF_ROMAN)
      file = "DejaVuSerif";
    else
      file = "DejaVuSans";
  }
  if (bold && file.find("-Bold") == std::string::npos) file += "-Bold";
  return file + ".ttf";
}

void font_set_directory(const std::string& directory) {
  Engine& e = engine();
  std::lock_guard<std::mutex> hold(e.lock);
  e.directory = directory.empty() ? kFontDirectory : directory;
  e.files.clear();
  e.fonts.clear();
  e.last_font.reset();
}

namespace {

// The request's key among the open fonts: everything that changes the result.
std::string font_key(const std::string& path, const FontRequest& r) {
  char key[160];
  std::snprintf(key, sizeof key, "|%d|%d|%d%d%d|%u", r.height, r.width, r.italic ? 1 : 0,
                r.underline ? 1 : 0, r.strike_out ? 1 : 0, unsigned(r.charset));
  return path + key;
}

// Vertical metrics of a face in font units, as the metrics record defines them: the cell
// is the font's Windows ascent and descent.
struct FaceUnits {
  int64_t em = 2048, ascent = 0, descent = 0, line_gap = 0, average = 0, widest = 0;
  int64_t underline_position = 0, underline_thickness = 0;
  int64_t strike_position = 0, strike_thickness = 0;
};

FaceUnits face_units(FT_Face face) {
  FaceUnits u;
  u.em = std::max<int64_t>(face->units_per_EM, 1);
  u.ascent = face->ascender;
  u.descent = -face->descender;
  u.widest = face->max_advance_width;
  u.average = u.em / 2;
  u.underline_position = -face->underline_position;
  u.underline_thickness = face->underline_thickness;
  u.strike_position = u.em / 4;
  u.strike_thickness = u.underline_thickness;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  if (os2 && os2->version != 0xFFFF) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      u.ascent = os2->usWinAscent;
      u.descent = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) u.average = os2->xAvgCharWidth;
    if (os2->yStrikeoutSize > 0) {
      u.strike_position = os2->yStrikeoutPosition;
      u.strike_thickness = os2->yStrikeoutSize;
    }
  }
  if (hhea) {
    // Leading beyond the cell: the line gap less what the Windows cell already adds
    // over the typographic one.
    u.line_gap = hhea->Line_Gap - ((u.ascent + u.descent) - (hhea->Ascender - hhea->Descender));
  }
  u.ascent = std::max<int64_t>(u.ascent, 0);
  u.descent = std::max<int64_t>(u.descent, 0);
  if (u.ascent + u.descent == 0) u.ascent = u.em;
  return u;
}

int scaled(int64_t units, int pixels, int64_t em) {
  return units < 0 ? -round_div(-units * pixels, em) : round_div(units * pixels, em);
}

uint8_t family_bits(const std::string& file) {
  if (file.rfind("DejaVuSansMono", 0) == 0) return FF_MODERN | TMPF_VECTOR | TMPF_TRUETYPE;
  const uint8_t family = file.rfind("DejaVuSerif", 0) == 0 ? FF_ROMAN : FF_SWISS;
  return family | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE;
}

}  // namespace

std::shared_ptr<const Font> font_open(const FontRequest& request, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  Engine& e = engine();
  std::lock_guard<std::mutex> hold(e.lock);
  if (e.last_font && request == e.last_request) return e.last_font;
  const std::string file = font_file_for(request);
  const std::string path = e.directory + "/" + file;
  const std::string key = font_key(path, request);
  for (auto it = e.fonts.begin(); it != e.fonts.end(); ++it) {
    if (it->first != key) continue;
    e.fonts.splice(e.fonts.end(), e.fonts, it);
    e.last_request = request;
    e.last_font = it->second;
    return it->second;
  }
  if (!e.library) e.library = std::make_shared<Library>();
  if (!e.library->ft) {
    *error = "the FreeType library could not be started";
    return nullptr;
  }
  FileBytes& bytes = e.files[path];
  if (!bytes) bytes = read_file(path, error);
  if (!bytes) {
    e.files.erase(path);
    return nullptr;
  }
  FT_Face face = nullptr;
  std::unique_lock<std::mutex> making(e.library->lock);
  const FT_Error made =
      FT_New_Memory_Face(e.library->ft, bytes->data(), FT_Long(bytes->size()), 0, &face);
  making.unlock();
  if (made != 0) {
    *error = "font file " + path + " is not a font FreeType can read";
    return nullptr;
  }
  std::shared_ptr<Font> font(new Font);
  font->impl_ = std::make_unique<Font::Impl>();
  font->impl_->library = e.library;
  font->impl_->data = bytes;
  font->impl_->face = face;
  font->impl_->low_advances.fill(-1);
  font->file_ = file;

  const FaceUnits u = face_units(face);
  const int64_t height = request.height;
  int ppem;
  if (height < 0)
    ppem = clamp_pixels(-height);
  else if (height > 0)
    ppem = clamp_pixels(round_div(height * u.em, u.ascent + u.descent));
  else
    ppem = kDefaultFontPixels;
  int x_ppem = ppem;
  if (request.width != 0)
    x_ppem = clamp_pixels(round_div(std::abs(int64_t(request.width)) * u.em, u.average));
  if (FT_Set_Pixel_Sizes(face, FT_UInt(x_ppem), FT_UInt(ppem)) != 0) {
    *error = "font file " + path + " cannot be scaled";
    return nullptr;  // the face goes with `font`
  }
  font->ppem_ = ppem;

  TEXTMETRIC& m = font->metrics_;
  m.tmAscent = scaled(u.ascent, ppem, u.em);
  m.tmDescent = scaled(u.descent, ppem, u.em);
  m.tmHeight = m.tmAscent + m.tmDescent;
  m.tmInternalLeading = std::max(0, m.tmHeight - ppem);
  m.tmExternalLeading = std::max(0, scaled(u.line_gap, ppem, u.em));
  m.tmAveCharWidth = std::max(1, scaled(u.average, x_ppem, u.em));
  m.tmMaxCharWidth = std::max(1, scaled(u.widest, x_ppem, u.em));
  m.tmWeight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? FW_BOLD : FW_NORMAL;
  m.tmDigitizedAspectX = m.tmDigitizedAspectY = kDotsPerInch;
  m.tmFirstChar = kFirstChar;
  m.tmLastChar = kLastChar;
  m.tmDefaultChar = kDefaultChar;
  m.tmBreakChar = kBreakChar;
  m.tmItalic = 0;  // fonts-dejavu-core has no italic faces: italic requests draw upright
  m.tmUnderlined = request.underline ? 1 : 0;
  m.tmStruckOut = request.strike_out ? 1 : 0;
  m.tmPitchAndFamily = family_bits(file);
  m.tmCharSet = request.charset;

  FontLines& l = font->lines_;
  l.underline_thickness = std::max(1, scaled(u.underline_thickness, ppem, u.em));
  l.underline_offset = std::clamp(scaled(u.underline_position, ppem, u.em), 0,
                                  std::max(0, m.tmDescent - l.underline_thickness));
  l.strike_thickness = std::max(1, scaled(u.strike_thickness, ppem, u.em));
  l.strike_offset = -std::max(1, scaled(u.strike_position, ppem, u.em));

  e.fonts.emplace_back(key, font);
  if (e.fonts.size() > kOpenFontsKept) e.fonts.pop_front();
  e.last_request = request;
  e.last_font = font;
  return font;
}

uint32_t Font::glyph_index(char32_t c) const {
  return FT_Get_Char_Index(impl_->face, FT_ULong(c));
}

// Loads and rasterises one glyph; the caller holds the font's lock.
std::shared_ptr<const Glyph> Font::load(uint32_t index) const {
  auto found = impl_->glyphs.find(index);
  if (found != impl_->glyphs.end()) return found->second;
  auto glyph = std::make_shared<Glyph>();
  FT_Face face = impl_->face;
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) == 0) {
    FT_GlyphSlot slot = face->glyph;
    glyph->advance = int((slot->advance.x + 32) >> 6);
    if (slot->format == FT_GLYPH_FORMAT_BITMAP ||
        FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0) {
      const FT_Bitmap& b = slot->bitmap;
      if (b.pixel_mode == FT_PIXEL_MODE_MONO && b.width > 0 && b.rows > 0) {
        glyph->width = int(b.width);
        glyph->height = int(b.rows);
        glyph->pitch = (glyph->width + 7) / 8;
        glyph->left = slot->bitmap_left;
        glyph->top = slot->bitmap_top;
        glyph->bits.resize(size_t(glyph->pitch) * size_t(glyph->height));
        const int source_pitch = std::abs(b.pitch);
        for (int row = 0; row < glyph->height; ++row) {
          const int from = b.pitch >= 0 ? row : glyph->height - 1 - row;
          std::memcpy(&glyph->bits[size_t(row) * size_t(glyph->pitch)],
                      b.buffer + size_t(from) * size_t(source_pitch), size_t(glyph->pitch));
        }
      }
    }
  }
  const size_t cost = glyph->bits.size() + sizeof(Glyph);
  if (impl_->cached_bytes + cost > kGlyphCacheBytes) {
    impl_->glyphs.clear();  // held glyphs stay alive with their holders
    impl_->cached_bytes = 0;
  }
  impl_->glyphs.emplace(index, glyph);
  impl_->cached_bytes += cost;
  return glyph;
}

bool Font::has_glyph(char32_t c) const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return glyph_index(c) != 0;
}

std::shared_ptr<const Glyph> Font::glyph(char32_t c) const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return load(glyph_index(c));
}

int Font::advance(char32_t c) const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  if (c < impl_->low_advances.size()) {
    int& known = impl_->low_advances[c];
    if (known < 0) known = load(glyph_index(c))->advance;
    return known;
  }
  return load(glyph_index(c))->advance;
}

int Font::text_width(std::string_view text) const {
  int width = 0;
  for (char32_t c : decode_text(text)) width += advance(c);
  return width;
}

std::u32string decode_text(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    int extra;
    char32_t c;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    bool good = i + size_t(extra) < text.size();
    for (int k = 1; good && k <= extra; ++k) {
      const unsigned char t = static_cast<unsigned char>(text[i + size_t(k)]);
      if ((t & 0xC0) != 0x80) good = false;
      c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (good && ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
                 (c >= 0xD800 && c <= 0xDFFF)))
      good = false;
    if (!good) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(c);
    i += size_t(extra) + 1;
  }
  return out;
}

// ---- DrawText layout ----

namespace {

struct Unit {
  char32_t c;
  bool prefixed;  // underlined: it followed a '&'
};

bool is_break(char32_t c) { return c == '\r' || c == '\n'; }
bool is_blank(char32_t c) { return c == ' ' || c == '\t'; }

// The characters with the '&' prefixes taken out: "&&" is one '&', "&x" an underlined
// x; a '&' at the end or before a line break is dropped.
std::vector<Unit> take_prefixes(const std::u32string& text, bool prefixes) {
  std::vector<Unit> units;
  units.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (prefixes && text[i] == '&') {
      if (i + 1 == text.size() || is_break(text[i + 1])) continue;
      ++i;
      units.push_back({text[i], text[i] != '&'});
      continue;
    }
    units.push_back({text[i], false});
  }
  return units;
}

class LineMeasure {
 public:
  LineMeasure(const Font& font, bool tabs)
      : font_(font), tabs_(tabs), tab_(kTabChars * font.metrics().tmAveCharWidth) {}
  // The pen position after `c`, drawn at `pen`.
  int next(char32_t c, int pen) const {
    if (tabs_ && c == '\t') return (pen / tab_ + 1) * tab_;
    return pen + font_.advance(c);
  }
  bool drawn(char32_t c) const { return !(tabs_ && c == '\t'); }

 private:
  const Font& font_;
  bool tabs_;
  int tab_;
};

// Splits one paragraph [begin, end) at blanks so that lines fit `limit` where they can;
// a word wider than the limit keeps a line of its own. Gives [first, end) pairs.
std::vector<std::pair<size_t, size_t>> wrap(const std::vector<Unit>& units, size_t begin,
                                            size_t end, const LineMeasure& measure,
                                            int limit) {
  std::vector<std::pair<size_t, size_t>> lines;
  size_t start = begin;
  while (true) {
    int pen = 0;
    size_t cut = start;  // first blank of the last run of blanks after a word
    bool word_seen = false, broke = false;
    for (size_t i = start; i < end; ++i) {
      const char32_t c = units[i].c;
      if (is_blank(c)) {
        if (word_seen && !is_blank(units[i - 1].c)) cut = i;
      } else {
        word_seen = true;
        if (measure.next(c, pen) > limit && cut > start) {
          lines.emplace_back(start, cut);
          start = cut;
          while (start < end && is_blank(units[start].c)) ++start;
          broke = true;
          break;
        }
      }
      pen = measure.next(c, pen);
    }
    if (!broke) {
      lines.emplace_back(start, end);
      return lines;
    }
  }
}

}  // namespace

TextLayout layout_text(const Font& font, const char* text, int count, const RECT& rect,
                       UINT format) {
  std::string_view view;
  if (text) view = count < 0 ? std::string_view(text) : std::string_view(text, size_t(count));
  const std::vector<Unit> units = take_prefixes(decode_text(view), !(format & DT_NOPREFIX));
  const bool single = format & DT_SINGLELINE;
  const LineMeasure measure(font, format & DT_EXPANDTABS);

  // Paragraphs at line breaks (CR LF, CR or LF), then lines within them.
  std::vector<std::pair<size_t, size_t>> ranges;
  size_t begin = 0;
  for (size_t i = 0; i <= units.size(); ++i) {
    const bool at_end = i == units.size();
    if (!at_end && (single || !is_break(units[i].c))) continue;
    std::vector<std::pair<size_t, size_t>> lines;
    if ((format & DT_WORDBREAK) && !single)
      lines = wrap(units, begin, i, measure, rect.right - rect.left);
    else
      lines.emplace_back(begin, i);
    ranges.insert(ranges.end(), lines.begin(), lines.end());
    if (at_end) break;
    if (units[i].c == '\r' && i + 1 < units.size() && units[i + 1].c == '\n') ++i;
    begin = i + 1;
  }

  const TEXTMETRIC& m = font.metrics();
  const int line_height = m.tmHeight + ((format & DT_EXTERNALLEADING) ? m.tmExternalLeading : 0);
  const int total = line_height * int(ranges.size());
  int y = rect.top;
  if (single && (format & DT_VCENTER))
    y = (rect.top + rect.bottom - line_height) / 2;
  else if (single && (format & DT_BOTTOM))
    y = rect.bottom - line_height;

  TextLayout layout;
  int widest = 0;
  for (const auto& [first, end] : ranges) {
    LaidLine line;
    int pen = 0;
    for (size_t i = first; i < end; ++i) {
      const char32_t c = units[i].c;
      const int next = measure.next(c, pen);
      if (measure.drawn(c)) line.glyphs.push_back({c, pen});
      if (units[i].prefixed) line.underlines.emplace_back(pen, next);
      pen = next;
    }
    line.width = pen;
    widest = std::max(widest, pen);
    if (format & DT_CENTER)
      line.x = (rect.left + rect.right - pen) / 2;
    else if (format & DT_RIGHT)
      line.x = rect.right - pen;
    else
      line.x = rect.left;
    line.y = y;
    for (LaidGlyph& g : line.glyphs) g.x += line.x;
    for (auto& u : line.underlines) u = {u.first + line.x, u.second + line.x};
    y += line_height;
    layout.lines.push_back(std::move(line));
  }
  layout.bounds = {rect.left, rect.top, rect.left + widest, rect.top + total};
  // Measuring gives the height; drawing a centred or bottom line gives where it ends.
  const bool placed = single && (format & (DT_VCENTER | DT_BOTTOM)) && !(format & DT_CALCRECT);
  layout.result = placed ? y - rect.top : total;
  return layout;
}

}  // namespace platwin
