// The text gadget (lines of static text, flat or in a 3-D style) and the text block that
// buttons, toggles and check lists draw their texts with: lines split at newlines (a
// backslash keeps a newline inside its line), placed by the gadget's justification.

#include <algorithm>

#include "forms/fi_look.h"

namespace fi {
namespace {

// Splits a gadget's text into lines, measures them through the library's routine table and draws
// them one below the other. text_lines does all the splitting, so counting, measuring and drawing
// agree on where lines break. The text gadget's recompute and scale steps measure with the current
// font and rebuild the corners, the text width and the line height from the result. Its draw and
// erase steps read those stored fields, so a recompute or scale has to come before them. Other
// gadgets pass their own box and text to FItext_draw_lines.
constexpr uint8_t kTextJustifyRight = 1, kTextJustifyCentre = 2;
constexpr int kCentredMargin = 8;
constexpr int kDrawGapDivisor = 8;  // the drawing overlaps lines by 1/8 of the height
constexpr int kBoxGapDivisor = 5;   // the box leaves 1/5 of the height between lines
constexpr int kTextTwoByteMode = 2;
constexpr uint8_t kStyleFlat = 0, kStyleEngraved = 1, kStyleRaised = 2, kStyleColoured = 3;
constexpr int kShortestEscaped = 3;  // lines shorter than this show their backslash

int width_of(int font, const std::string& line, int mode) {
  int height = 0, width = 0, lh = 0;
  routine<FI_text_extent_t>(FI_TEXT_EXTENT)(font, line.c_str(), int(line.size()), &height,
                                            &width, &lh, mode);
  return width;
}

void draw_at(int window, int font, const std::string& line, int x, int y) {
  routine<FI_draw_text_t>(FI_DRAW_TEXT)(window, font, line.c_str(), int(line.size()), x, y);
}

void FItext_draw(FI_gadget* g, int window, int) {
  if (g->text.empty()) return;
  e_fg(window, slot_of(g, (g->attrs & FI_HILITED) ? FI_WHITE : g->off_colour));
  // With widest at 0, FItext_measure counts the lines and skips the width queries.
  int lines = 0, widest = 0;
  FItext_measure(g->text, &lines, &widest, g->font, g->text_mode);
  FItext_draw_lines(g, window, int(g->x1), int(g->y1), int(g->x2), int(g->y2), g->text, lines,
                    g->line_height, false, false);
  if (wears_stipple(g))
    fill_stipple(window, erase_slot_of(g), kDenseStipple, int(g->x1), int(g->y1),
                 int(g->x2) + 3, int(g->y2));
}

// Draws the same lines again in whatever colour the window has, so the caller sets that colour
// first. The strokes cover the old ones only while the text, font, style and corners are still
// those of the last drawing.
void FItext_erase(FI_gadget* g, int window) {
  int lines = 0, widest = 0;
  FItext_measure(g->text, &lines, &widest, g->font, g->text_mode);
  FItext_draw_lines(g, window, int(g->x1), int(g->y1), int(g->x2), int(g->y2), g->text, lines,
                    g->line_height, false, true);
}

// Lines counted and measured, the line height taken from the font.
void measure(FI_gadget* g, int* lines, int* widest) {
  *widest = 1;
  FItext_measure(g->text, lines, widest, g->font, g->text_mode);
  g->line_height = int16_t(line_height_of(g->font, g->text_mode));
  g->text_width = *widest;
}

// Three lines of height 20 give 3 * 20 + 2 * 4 = 68. The gap is a whole-number division, so
// heights below 5 have none.
int box_height(int lines, int h) {
  return lines == 0 ? 0 : lines * h + (lines - 1) * (h / kBoxGapDivisor);
}

// The upper left corner stays and the other one follows the text, whatever the justification. The
// font call comes first because measure reads g->font.
void FItext_recompute(FI_gadget* g) {
  FIg_rescale_font(g, 1.0f);
  int lines = 0, widest = 0;
  measure(g, &lines, &widest);
  g->x2 = float(g->x1 + widest);
  g->y2 = float(g->y1 + box_height(lines, g->line_height));
}

// The corner that the justification holds fast is scaled as a position; the opposite one is then
// derived from the text measured in the rescaled font. The box therefore fits the text instead of
// being stretched by sx and sy.
void FItext_scale(FI_gadget* g, double sx, double sy) {
  if (g->justification == kTextJustifyRight) {
    g->x2 = float(g->x2 * sx);
    g->y2 = float(g->y2 * sy);
  } else if (g->justification != kTextJustifyCentre) {
    g->x1 = float(g->x1 * sx);
    g->y1 = float(g->y1 * sy);
  }
  g->text_length = routine<FI_strlen_t>(FI_STRLEN)(g->text.c_str(), g->text_mode);
  FIg_rescale_font(g, float(sy));
  int lines = 0, widest = 0;
  measure(g, &lines, &widest);
  const int e = box_height(lines, g->line_height);
  switch (g->justification) {
    case kTextJustifyRight:
      g->x1 = float(g->x2 - widest);
      g->y1 = float(g->y2 - e);
      break;
    case kTextJustifyCentre: {
      // x1 and x2 are still unscaled here, so the midpoint is taken first and then scaled. For x1
      // = 10, x2 = 50, sx = 2 and a widest line of 80, c is 60 and the box runs from 20 to 100.
      const int c = int((g->x1 + (g->x2 - g->x1) / 2) * sx);
      g->x1 = float(c - widest / 2);
      g->x2 = float(c + widest / 2);
      g->y1 = float(g->y1 * sy);
      g->y2 = float(g->y1 + e);
      break;
    }
    default:
      g->x2 = float(g->x1 + widest);
      g->y2 = float(g->y1 + e);
      break;
  }
}

}  // namespace

// Empty text gives no lines, while a newline at the very end gives a last empty line. A kept
// newline stays in its line together with its backslash.
std::vector<std::string> text_lines(const std::string& text, int mode) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A two-byte character's second byte never ends a line.
    if (mode == kTextTwoByteMode && (uint8_t(c) & 0x80) && i + 1 < text.size()) {
      line.push_back(c);
      line.push_back(text[++i]);
      continue;
    }
    if (c == '\n' && !(i > 0 && text[i - 1] == '\\')) {
      out.push_back(line);
      line.clear();
      continue;
    }
    line.push_back(c);
  }
  out.push_back(line);
  return out;
}

// widest works both ways: null or 0 on entry asks for the count alone, any other value for the
// widest line too.
void FItext_measure(const std::string& text, int* lines, int* widest, int font, int mode) {
  const std::vector<std::string> all = text_lines(text, mode);
  *lines = int(all.size());
  if (!widest) return;
  // Read before the reset below, which would otherwise lose the caller's request.
  const bool measuring = *widest != 0;
  *widest = 0;
  if (!measuring) return;
  for (const std::string& line : all) *widest = std::max(*widest, width_of(font, line, mode));
}

// An empty string is enough, since only the line height is taken from the answer.
int line_height_of(int font, int mode) {
  int height = 0, width = 0, lh = 0;
  routine<FI_text_extent_t>(FI_TEXT_EXTENT)(font, "", 0, &height, &width, &lh, mode);
  return lh;
}

// The text is split afresh, and `lines` serves only to work out the block height, so it must be
// the count for this same text. `centre` centres the block vertically and adds the side margin;
// `keep` leaves the window's colour alone in every style.
void FItext_draw_lines(FI_gadget* g, int window, int x1, int y1, int x2, int y2,
                       const std::string& text, int lines, int h, bool centre, bool keep) {
  const std::vector<std::string> all = text_lines(text, g->text_mode);
  const int n = lines;
  // Two lines of height 16 make a block of 32 - 2 = 30 with an advance of 14. Centred between y1 =
  // 10 and y2 = 60 they start at 35 - 15 = 20 and 34.
  const int block = n * h - (n - 1) * (h / kDrawGapDivisor);
  const int advance = h - h / kDrawGapDivisor;
  int y = centre ? (y1 + y2) / 2 - block / 2 : y1;
  // Highlighted text is drawn flat because the 3-D branch would replace the caller's highlight
  // colour with its own two.
  const uint8_t style = (g->attrs & FI_HILITED) ? kStyleFlat : g->depth_style;
  int first = 0, second = 0;
  switch (style) {
    case kStyleEngraved: first = FI_BLACK, second = FI_WHITE; break;
    case kStyleRaised: first = FI_WHITE, second = FI_BLACK; break;
    case kStyleColoured: first = g->off_colour, second = g->on_colour; break;
    default: break;
  }
  for (std::string line : all) {
    if (!line.empty()) {
      // The backslash of the line's first kept newline shows as a blank.
      if (line.size() >= size_t(kShortestEscaped)) {
        const size_t at = line.find("\\\n");
        if (at != std::string::npos) line[at] = ' ';
      }
      const int w = width_of(g->font, line, g->text_mode);
      int x = x1;
      if (g->justification == kTextJustifyCentre) x = (x1 + x2) / 2 - w / 2;
      else if (g->justification == kTextJustifyRight) x = centre ? x2 - kCentredMargin - w : x2 - w;
      else x = centre ? x1 + kCentredMargin : x1;
      // Style numbers above the known ones are drawn flat, in the colour the caller set.
      if (style == kStyleFlat || style > kStyleColoured) {
        draw_at(window, g->font, line, x, y);
      } else {
        if (!keep) e_fg(window, slot_of(g, first));
        // Three copies to the lower right in the first colour, then three to the upper left in the
        // second, which wins where they overlap. Nothing is drawn at (x, y) itself, and the
        // strokes reach one pixel past it on each side.
        draw_at(window, g->font, line, x + 1, y);
        draw_at(window, g->font, line, x + 1, y + 1);
        draw_at(window, g->font, line, x, y + 1);
        if (!keep) e_fg(window, slot_of(g, second));
        draw_at(window, g->font, line, x - 1, y);
        draw_at(window, g->font, line, x - 1, y - 1);
        draw_at(window, g->font, line, x, y - 1);
      }
    }
    // Empty lines advance too, so they keep their place in the block.
    y += advance;
  }
}

void install_text(FI_type_routines* r) {
  r->draw = FItext_draw;
  r->erase = FItext_erase;
  r->scale = FItext_scale;
  r->recompute = FItext_recompute;
}

}  // namespace fi
