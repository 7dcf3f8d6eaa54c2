// The font engine of the window system: the programs' face names mapped to the DejaVu
// fonts, opened with FreeType at 96 dots per inch, monochrome glyphs (so drawn text is
// exact to the pixel), integer advances, text metrics, and the line layout of DrawText.
// Nothing here needs a device context; gdi_text.cpp draws what this lays out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/gdi_text.h"
#include "platform/win/window.h"

namespace platwin {

// Requests larger than this many pixels per em are drawn at this size.
constexpr int kLargestFontPixels = 1024;
// A font asked for with height 0 gets this character height: 8 points at 96 dpi.
constexpr int kDefaultFontPixels = 11;
// Weights from this on take the bold face.
constexpr int kBoldFromWeight = 600;
// Where DejaVu is installed (Debian's fonts-dejavu-core).
constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu";

// The fields of a logical font the engine honours.
struct FontRequest {
  std::string face;  // face name; empty or unknown: chosen by the pitch and family bits
  int height = 0;    // < 0: character height in pixels; > 0: cell height; 0: the default
  int width = 0;     // average character width in pixels; 0: the face's own proportions
  int weight = 0;    // 0 (the default, normal) to 1000
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  uint8_t charset = 0;
  uint8_t pitch_and_family = 0;
  bool operator==(const FontRequest&) const = default;
};

// One glyph as a 1-bit mask, rows top-down, most significant bit first.
struct Glyph {
  int left = 0;  // the mask's first column, from the pen position
  int top = 0;   // the mask's first row, in rows above the baseline
  int width = 0, height = 0, pitch = 0;
  int advance = 0;  // how far the pen moves, in whole pixels
  std::vector<uint8_t> bits;
};

// Where underline and strike-out lines lie: rows from the baseline (positive downward)
// and their thickness.
struct FontLines {
  int underline_offset = 0, underline_thickness = 1;
  int strike_offset = 0, strike_thickness = 1;
};

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const TEXTMETRIC& metrics() const { return metrics_; }
  const FontLines& lines() const { return lines_; }
  // The file the face map chose (its name within the font directory).
  const std::string& file() const { return file_; }
  int pixels_per_em() const { return ppem_; }

  // Whether the font has a glyph of its own for the character (else the missing-glyph
  // box stands for it).
  bool has_glyph(char32_t c) const;
  // Advance of one character in whole pixels; characters the font lacks take the
  // advance of its missing-glyph box.
  int advance(char32_t c) const;
  // The glyph of one character (the missing-glyph box when the font lacks it); it stays
  // valid while the caller holds it.
  std::shared_ptr<const Glyph> glyph(char32_t c) const;
  // Sum of the advances of the characters of UTF-8 text.
  int text_width(std::string_view text) const;

  struct Impl;

 private:
  friend std::shared_ptr<const Font> font_open(const FontRequest&, std::string*);
  Font() = default;
  std::shared_ptr<const Glyph> load(uint32_t index) const;
  uint32_t glyph_index(char32_t c) const;

  std::unique_ptr<Impl> impl_;
  TEXTMETRIC metrics_;
  FontLines lines_;
  std::string file_;
  int ppem_ = 0;
};

// The font file a request maps to (a name within the font directory):
//   "MS Sans Serif", "Arial", "Helvetica", "Small Fonts"  -> DejaVuSans
//   "System" (always bold)                                -> DejaVuSans-Bold
//   "Courier", "Courier New"                              -> DejaVuSansMono
//   "Times New Roman"                                     -> DejaVuSerif
//   any other name, or none: fixed pitch or the modern family -> DejaVuSansMono,
//   the roman family -> DejaVuSerif, else DejaVuSans.
// Names compare without regard to letter case; a weight from 600 takes the bold file.
std::string font_file_for(const FontRequest& request);
// The face names of the map above, in its order (what the font dialog offers).
std::vector<std::string> font_face_names();

// Opens the font of a request, or finds it already open. Null with *error set when the
// font file is missing or unreadable.
std::shared_ptr<const Font> font_open(const FontRequest& request, std::string* error);

// The directory fonts are read from (tests point it elsewhere); empty: the default.
void font_set_directory(const std::string& directory);

// The characters of the system's narrow text (UTF-8); each byte of a bad sequence
// becomes U+FFFD.
std::u32string decode_text(std::string_view text);

// DrawText's layout of text in a rectangle, made without a device context.
struct LaidGlyph {
  char32_t c = 0;
  int x = 0;  // pen position
};
struct LaidLine {
  int x = 0, y = 0;  // top-left of the line's cell
  int width = 0;     // sum of its advances (tabs expanded)
  std::vector<LaidGlyph> glyphs;
  std::vector<std::pair<int, int>> underlines;  // prefixed characters: columns [first, end)
};
struct TextLayout {
  std::vector<LaidLine> lines;
  RECT bounds;      // what DT_CALCRECT gives: left and top kept, widest line, all lines
  int result = 0;   // DrawText's return value
};
// Formats: DT_LEFT/DT_CENTER/DT_RIGHT, DT_TOP/DT_VCENTER/DT_BOTTOM (the last two with
// DT_SINGLELINE), DT_SINGLELINE, DT_WORDBREAK, DT_EXPANDTABS, DT_NOPREFIX,
// DT_EXTERNALLEADING. `text` holds `count` bytes (-1: up to its zero).
TextLayout layout_text(const Font& font, const char* text, int count, const RECT& rect,
                       UINT format);

}  // namespace platwin
