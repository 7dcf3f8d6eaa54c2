// The font engine without a device context: the face map, sizes and metrics, glyph
// masks and advances, the text decoder, and DrawText's layout.

#include "platform/win/font.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platwin::Font;
using platwin::FontRequest;
using platwin::layout_text;
using platwin::TextLayout;

// The positional order is height, weight, width, which differs from the height, width, weight
// columns of the DT_CALCRECT table below, so that test swaps them when it calls this. The pitch
// and family keep the default of FontRequest unless a test sets them afterwards.
FontRequest request(const char* face, int height, int weight = 400, int width = 0) {
  FontRequest r;
  r.face = face;
  r.height = height;
  r.weight = weight;
  r.width = width;
  return r;
}

// Why the DejaVu fonts cannot be used here, or empty when they can.
std::string fonts_missing() {
  // Probes by really opening the regular sans face at a small size. The bold, mono and serif files
  // are not looked for here, so the absence of one of those shows up as a failure in open() rather
  // than as a skip.
  std::string error;
  return platwin::font_open(request("MS Sans Serif", -11), &error) ? "" : error;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would carry on without fonts.
#define SKIP_WITHOUT_FONTS()                                      \
  if (const std::string why = fonts_missing(); !why.empty()) {   \
    GTEST_SKIP() << "fonts missing: " << why;                     \
  }

// Reports the engine's own error text when the font can't be opened. The check is an EXPECT
// because the ASSERT macros return without a value and can't be used in a function that returns
// one; callers that go on to use the font assert on the pointer themselves.
std::shared_ptr<const Font> open(const FontRequest& r) {
  std::string error;
  auto font = platwin::font_open(r, &error);
  EXPECT_TRUE(font) << error;
  return font;
}

// Takes the advances straight from the font without fetching glyphs, so it measures independently
// of layout_text.
int advance_sum(const Font& font, const std::u32string& text) {
  int sum = 0;
  for (char32_t c : text) sum += font.advance(c);
  return sum;
}

TEST(FontTest, FaceNamesMapToDejaVuFiles) {
  struct Case {
    const char* face;
    int weight;
    uint8_t pitch_and_family;
    const char* file;
  };
  // The rows at 599 and 600 pin the step from regular to bold, and weight 0 counts as regular.
  // System is bold even at 400. The family and pitch bits matter in the rows whose face name has
  // no mapping of its own, where they choose serif, mono or sans.
  const Case cases[] = {
      {"MS Sans Serif", 400, 0, "DejaVuSans.ttf"},
      {"ms sans serif", 700, 0, "DejaVuSans-Bold.ttf"},
      {"Arial", 599, 0, "DejaVuSans.ttf"},
      {"Arial", 600, 0, "DejaVuSans-Bold.ttf"},
      {"Helvetica", 0, 0, "DejaVuSans.ttf"},
      {"Small Fonts", 400, 0, "DejaVuSans.ttf"},
      {"System", 400, 0, "DejaVuSans-Bold.ttf"},
      {"System", 700, 0, "DejaVuSans-Bold.ttf"},
      {"Courier", 400, 0, "DejaVuSansMono.ttf"},
      {"Courier New", 700, 0, "DejaVuSansMono-Bold.ttf"},
      {"Times New Roman", 400, 0, "DejaVuSerif.ttf"},
      {"Times New Roman", 800, 0, "DejaVuSerif-Bold.ttf"},
      {"", 400, 0, "DejaVuSans.ttf"},
      {"", 700, FF_SWISS, "DejaVuSans-Bold.ttf"},
      {"No Such Face", 400, FF_ROMAN, "DejaVuSerif.ttf"},
      {"No Such Face", 400, FF_MODERN, "DejaVuSansMono.ttf"},
      {"Fixedsys", 400, FIXED_PITCH, "DejaVuSansMono.ttf"},
  };
  for (const Case& c : cases) {
    FontRequest r = request(c.face, -11, c.weight);
    r.pitch_and_family = c.pitch_and_family;
    EXPECT_EQ(platwin::font_file_for(r), c.file) << c.face << " " << c.weight;
  }
}

// Needs no fonts installed, so it doesn't skip. A font already opened from another directory must
// not satisfy the request either, or the result would depend on which tests ran before.
TEST(FontTest, MissingFontFilesFailClearly) {
  platwin::font_set_directory("/nonexistent-font-directory");
  std::string error;
  auto font = platwin::font_open(request("Arial", -11), &error);
  // The directory belongs to the engine, not to one request, so it is reset before the checks;
  // later tests in the same process would otherwise look in the nonexistent one.
  platwin::font_set_directory("");
  EXPECT_FALSE(font);
  // The message must name the full path, with the directory joined to the file that the face map
  // chose for Arial at weight 400.
  EXPECT_NE(error.find("/nonexistent-font-directory/DejaVuSans.ttf"), std::string::npos) << error;
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(FontTest, HeightsGiveCharacterOrCellHeight) {
  SKIP_WITHOUT_FONTS();
  for (int pixels : {6, 8, 11, 13, 16, 24, 40}) {
    // Negative: the character height, so the cell less its internal leading.
    auto by_character = open(request("Arial", -pixels));
    ASSERT_TRUE(by_character);
    const TEXTMETRIC& c = by_character->metrics();
    // At -11, for example, a cell of 13 with an internal leading of 2 leaves the 11 pixels asked
    // for.
    EXPECT_EQ(c.tmHeight - c.tmInternalLeading, pixels);
    EXPECT_EQ(c.tmHeight, c.tmAscent + c.tmDescent);
    // Positive: the cell height, as near as whole pixels per em allow.
    auto by_cell = open(request("Arial", pixels));
    ASSERT_TRUE(by_cell);
    // One more pixel per em can raise the rounded cell height by more than the request needs, so
    // an exact match isn't always possible: Small Fonts at height 12 measures 11 in the
    // DT_CALCRECT table below.
    EXPECT_LE(std::abs(by_cell->metrics().tmHeight - pixels), 1) << pixels;
  }
  // Zero is the default size; absurd sizes are held to the largest.
  EXPECT_EQ(open(request("Arial", 0))->pixels_per_em(), platwin::kDefaultFontPixels);
  // INT32_MIN has no positive counterpart in 32 bits, so its magnitude can't be had by plain
  // negation; the request must still end at the largest size.
  EXPECT_EQ(open(request("Arial", INT32_MIN))->pixels_per_em(), platwin::kLargestFontPixels);
  EXPECT_EQ(open(request("Arial", INT32_MAX))->pixels_per_em(), platwin::kLargestFontPixels);
}

TEST(FontTest, FontsHeldStayUsableWhenTheEngineLetsThemGo) {
  SKIP_WITHOUT_FONTS();
  auto kept = open(request("Arial", -9));
  ASSERT_TRUE(kept);
  const int width = kept->text_width("kept");
  // Each font opened here is dropped at once, so 200 sizes press on whatever the engine keeps for
  // reuse while the shared pointer in kept holds the first one.
  for (int pixels = 1; pixels <= 200; ++pixels) ASSERT_TRUE(open(request("Arial", pixels)));
  EXPECT_EQ(kept->text_width("kept"), width);
  EXPECT_TRUE(kept->glyph('k'));
  // Changing the directory must not disturb a font that is already open: its width has to come
  // from what it holds, not from a fresh lookup.
  platwin::font_set_directory("");
  EXPECT_EQ(kept->text_width("kept"), width);
}

TEST(FontTest, MetricsOfTheDialogFont) {
  SKIP_WITHOUT_FONTS();
  auto font = open(request("MS Sans Serif", -11));
  ASSERT_TRUE(font);
  const TEXTMETRIC& m = font->metrics();
  // The numbers hang together: ascent 10 plus descent 3 is the cell of 13, and 13 less the
  // internal leading of 2 is the 11 requested.
  EXPECT_EQ(m.tmHeight, 13);
  EXPECT_EQ(m.tmAscent, 10);
  EXPECT_EQ(m.tmDescent, 3);
  EXPECT_EQ(m.tmInternalLeading, 2);
  EXPECT_EQ(m.tmExternalLeading, 0);
  EXPECT_EQ(m.tmAveCharWidth, 6);
  EXPECT_EQ(m.tmWeight, 400);
  EXPECT_EQ(m.tmItalic, 0);
  // TMPF_FIXED_PITCH means the reverse of its name in the Windows API: the bit is set for a
  // variable-pitch font. That is why the sans face has it here and Courier New below must not.
  EXPECT_EQ(m.tmPitchAndFamily, FF_SWISS | TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE);
  EXPECT_EQ(m.tmFirstChar, 0x20);
  EXPECT_EQ(m.tmLastChar, 0xFF);
  EXPECT_EQ(m.tmBreakChar, ' ');
  EXPECT_EQ(m.tmDigitizedAspectX, 96);
  // The widest advance of the printable ASCII characters is within the maximum.
  int widest = 0;
  for (char32_t c = 0x20; c < 0x7F; ++c) widest = std::max(widest, font->advance(c));
  EXPECT_LE(widest, m.tmMaxCharWidth);

  auto bold = open(request("MS Sans Serif", -11, 700));
  ASSERT_TRUE(bold);
  EXPECT_EQ(bold->metrics().tmWeight, 700);
  auto mono = open(request("Courier New", -13));
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->metrics().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // fixed pitch
  EXPECT_EQ(mono->advance('i'), mono->advance('W'));
}

TEST(FontTest, WidthScalesTheAverageCharacter) {
  SKIP_WITHOUT_FONTS();
  // The video editor's small fonts: height 12, width 5.
  auto narrow = open(request("Small Fonts", 12, 400, 5));
  auto wide = open(request("Small Fonts", 12, 400, 10));
  ASSERT_TRUE(narrow && wide);
  // A nonzero width sets the average character width exactly and stretches the glyphs sideways,
  // leaving the cell height as it was.
  EXPECT_EQ(narrow->metrics().tmAveCharWidth, 5);
  EXPECT_EQ(wide->metrics().tmAveCharWidth, 10);
  EXPECT_EQ(narrow->metrics().tmHeight, wide->metrics().tmHeight);
  // Twice the average width should give nearly twice the text width, but advances are whole
  // pixels, so the check asks for more than one and a half times. A narrow width of 37 gives 37 *
  // 3 / 2 = 55, so the wide one must reach 56.
  EXPECT_GT(wide->text_width("Overlay"), narrow->text_width("Overlay") * 3 / 2);
}

TEST(FontTest, GlyphMasksSitInTheCell) {
  SKIP_WITHOUT_FONTS();
  auto font = open(request("MS Sans Serif", -11));
  ASSERT_TRUE(font);
  const TEXTMETRIC& m = font->metrics();
  // Starts at 0x21 because the space has no ink and is checked separately below.
  for (char32_t c = 0x21; c < 0x7F; ++c) {
    auto g = font->glyph(c);
    ASSERT_TRUE(g);
    int ink = 0;
    for (uint8_t b : g->bits) ink += __builtin_popcount(b);
    EXPECT_GT(ink, 0) << char(c);
    EXPECT_EQ(g->bits.size(), size_t(g->pitch) * size_t(g->height));
    // Masks hold one bit per pixel with rows padded to whole bytes: a glyph 9 pixels wide takes (9
    // + 7) / 8 = 2 bytes a row.
    EXPECT_EQ(g->pitch, (g->width + 7) / 8);
    EXPECT_LE(g->top, m.tmAscent) << char(c);
    // top counts rows above the baseline, so height less top is what hangs below it. A glyph 10
    // rows high with top 8 reaches 2 below, within the descent of 3.
    EXPECT_LE(g->height - g->top, m.tmDescent) << char(c);
  }
  auto space = font->glyph(' ');
  // Holds for an empty mask as well as for one filled with zeros.
  for (uint8_t b : space->bits) EXPECT_EQ(b, 0);
  EXPECT_GT(space->advance, 0);
  // A character the font lacks draws the missing-glyph box, with its advance.
  auto missing = font->glyph(0xE000);
  EXPECT_GT(missing->advance, 0);
  EXPECT_FALSE(missing->bits.empty());
  // advance() and glyph() must agree on the fallback too, or text with unknown characters would be
  // measured at one width and drawn at another.
  EXPECT_EQ(font->advance(0xE000), missing->advance);
}

TEST(FontTest, AdvancesSumToTheTextWidth) {
  SKIP_WITHOUT_FONTS();
  // The third text is 9 bytes but 5 characters, so a width summed over bytes would come out wrong.
  const char* texts[] = {"Orvanta Job Spooler", "iiiiWWWW", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC",
                         ""};
  for (const char* face : {"MS Sans Serif", "System", "Courier", "Times New Roman"}) {
    auto font = open(request(face, -13));
    ASSERT_TRUE(font);
    for (const char* text : texts) {
      int sum = 0;
      // Equality with the plain sum means that text_width applies no kerning between neighbours;
      // the empty text must give 0.
      for (char32_t c : platwin::decode_text(text)) sum += font->glyph(c)->advance;
      EXPECT_EQ(font->text_width(text), sum) << face << " " << text;
    }
  }
}

TEST(FontTest, DecodesUtf8AndReplacesBadBytes) {
  struct Case {
    std::string in;
    std::u32string out;
  };
  // Bad input costs one U+FFFD per byte, not one per sequence, and decoding resumes at the very
  // next byte. In the Latin-1 row 0xE9 announces a three-byte sequence, but the t that follows
  // can't continue it, so the t survives. The last row passes its length because a zero byte is
  // ordinary text, not an end.
  const Case cases[] = {
      {"A\xC3\xA9", U"A\u00E9"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xE9t\xE9", U"\uFFFDt\uFFFD"},            // Latin-1 bytes
      {"\xC0\xAF", U"\uFFFD\uFFFD"},              // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},    // surrogate
      {"\xE2\x82", U"\uFFFD\uFFFD"},              // cut short
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(platwin::decode_text(c.in), c.out);
}

// The sizes DT_CALCRECT gives for texts and fonts of the programs.
TEST(FontTest, CalcRectSizesOfTheProgramsTexts) {
  SKIP_WITHOUT_FONTS();
  struct Case {
    const char* face;
    int height, width, weight;
    const char* text;
    int w, h;
  };
  // The sizes are exact pixels, so a change in rounding, scaling or the face map shows here first.
  // Height and weight act together: the same "Untitled" is 27 by 8 at height 8 and 69 by 19 in
  // bold at -16.
  const Case cases[] = {
      {"MS Sans Serif", -11, 0, 400, "Orvanta Job Spooler", 114, 13},
      {"MS Sans Serif", -11, 0, 400, "Orvanta Scanshade Renderer", 168, 13},
      {"MS Sans Serif", -11, 0, 400, "System Information", 112, 13},
      {"MS Sans Serif", -11, 0, 100, "Cancel", 38, 13},
      {"Small Fonts", 12, 5, 400, "Video A", 37, 11},
      {"Small Fonts", 12, 5, 700, "Overlay", 38, 11},
      {"Small Fonts", 12, 5, 400, "00:00:01:15", 57, 11},
      {"Arial", -13, 0, 400, "Title", 26, 15},
      {"", 8, 0, 400, "Untitled", 27, 8},           // small caption, h = 11
      {"", -16, 0, 700, "Untitled", 69, 19},
      {"Courier", -13, 0, 400, "OVR", 24, 15},
      {"System", 16, 0, 700, "System", 58, 16},
      {"Times New Roman", -16, 0, 400, "Times", 50, 19},
      {"Arial", 16, 0, 400, " 1:00 AM", 61, 16},   // availability grid labels
      {"Arial", 31, 0, 400, "Sun", 51, 31},
  };
  for (const Case& c : cases) {
    auto font = open(request(c.face, c.height, c.weight, c.width));
    ASSERT_TRUE(font);
    // An empty rectangle away from the origin shows that DT_CALCRECT keeps the left and top edges
    // and moves the others: the first row ends as 10, 20, 124, 33.
    const RECT start{10, 20, 10, 20};
    const TextLayout layout =
        layout_text(*font, c.text, -1, start, DT_CALCRECT | DT_NOCLIP | DT_SINGLELINE);
    EXPECT_EQ(layout.bounds.right - layout.bounds.left, c.w) << c.face << " " << c.text;
    EXPECT_EQ(layout.bounds.bottom - layout.bounds.top, c.h) << c.face << " " << c.text;
    EXPECT_EQ(layout.bounds.left, 10);
    EXPECT_EQ(layout.bounds.top, 20);
    EXPECT_EQ(layout.result, c.h);
    // Centring changes neither the size nor the height measured.
    const TextLayout centred = layout_text(*font, c.text, -1, start,
                                           DT_CALCRECT | DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EXPECT_EQ(centred.bounds.right - centred.bounds.left, c.w);
    // Centring a 13-pixel line in this zero-height rectangle would shift it by (0 - 13) / 2 = -6
    // and make the result 7. Measuring must leave that shift out and return 13.
    EXPECT_EQ(centred.result, c.h);
    // The width is the sum of the glyphs' advances.
    EXPECT_EQ(c.w, advance_sum(*font, platwin::decode_text(c.text))) << c.text;
  }
}

TEST(FontTest, LayoutBreaksLinesAndAligns) {
  SKIP_WITHOUT_FONTS();
  auto font = open(request("MS Sans Serif", -11));
  ASSERT_TRUE(font);
  const int h = font->metrics().tmHeight;
  const int one = font->text_width("one"), three = font->text_width("three");
  const RECT rect{0, 0, 200, 100};

  // CR LF, CR and LF each end a line; the widest line sets the width.
  TextLayout l = layout_text(*font, "one\r\nthree\rone\none", -1, rect, DT_CALCRECT);
  // CR LF has to count as one break; taken as two it would add an empty line and make five.
  ASSERT_EQ(l.lines.size(), 4u);
  EXPECT_EQ(l.bounds.right, three);
  EXPECT_EQ(l.bounds.bottom, 4 * h);
  EXPECT_EQ(l.result, 4 * h);
  EXPECT_EQ(l.lines[3].y, 3 * h);

  // Single line: breaks are characters; centred both ways.
  l = layout_text(*font, "one", -1, rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  ASSERT_EQ(l.lines.size(), 1u);
  EXPECT_EQ(l.lines[0].x, (200 - one) / 2);
  EXPECT_EQ(l.lines[0].y, (100 - h) / 2);
  // When drawing, the result runs from the top of the rectangle to the bottom of the text, so it
  // includes the centring offset: with h = 13 it is 43 + 13 = 56.
  EXPECT_EQ(l.result, (100 - h) / 2 + h);
  l = layout_text(*font, "a\nb", -1, rect, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(l.lines.size(), 1u);
  // The line feed stays in the line as a glyph of its own, between a and b.
  EXPECT_EQ(l.lines[0].glyphs.size(), 3u);

  // Right and bottom.
  l = layout_text(*font, "three", -1, rect, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  EXPECT_EQ(l.lines[0].x, 200 - three);
  EXPECT_EQ(l.lines[0].y, 100 - h);
  // Glyph positions are in the rectangle's coordinates, not relative to the line's x, so the last
  // glyph's end lands on the right edge itself.
  EXPECT_EQ(l.lines[0].glyphs.back().x + font->advance('e'), 200);

  // The count limits the text.
  l = layout_text(*font, "threefold", 5, rect, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(l.bounds.right, three);

  // Empty text is one empty line.
  l = layout_text(*font, "", -1, rect, DT_CALCRECT);
  EXPECT_EQ(l.bounds.right, 0);
  EXPECT_EQ(l.bounds.bottom, h);
  // A null pointer is allowed together with a count of 0 and still measures one line high.
  l = layout_text(*font, nullptr, 0, rect, DT_CALCRECT);
  EXPECT_EQ(l.bounds.bottom, h);
}

TEST(FontTest, WordBreakFitsWordsToTheWidth) {
  SKIP_WITHOUT_FONTS();
  auto font = open(request("MS Sans Serif", -11));
  ASSERT_TRUE(font);
  const int h = font->metrics().tmHeight;
  // The blanks where a line breaks belong to no line.
  const int limit = font->text_width("Render the view");
  // The limit is exactly the width of the first three words, so a line that just fits must not
  // wrap. The three blanks after "view" would overrun it if they counted.
  TextLayout l = layout_text(*font, "Render the view   to a file", -1, RECT{0, 0, limit, 0},
                             DT_WORDBREAK | DT_CALCRECT);
  std::vector<std::string> lines;
  for (const auto& line : l.lines) {
    std::string s;
    for (const auto& g : line.glyphs) s += char(g.c);
    lines.push_back(s);
    EXPECT_LE(line.width, limit) << s;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Render the view", "to a file"}));
  EXPECT_EQ(l.bounds.bottom, int(lines.size()) * h);
  int widest = 0;
  for (const auto& line : l.lines) widest = std::max(widest, line.width);
  EXPECT_EQ(l.bounds.right, widest);

  // A word wider than the rectangle keeps a line of its own, whole.
  l = layout_text(*font, "a verylongword b", -1, RECT{0, 0, 20, 0}, DT_WORDBREAK | DT_CALCRECT);
  // The lines are "a", "verylongword" and "b": the long word is neither split nor joined to its
  // neighbours, and the bounds grow past the 20 pixels given.
  ASSERT_EQ(l.lines.size(), 3u);
  EXPECT_EQ(l.bounds.right, font->text_width("verylongword"));
  // Without DT_WORDBREAK nothing wraps.
  l = layout_text(*font, "a verylongword b", -1, RECT{0, 0, 20, 0}, DT_CALCRECT);
  EXPECT_EQ(l.lines.size(), 1u);
}

TEST(FontTest, PrefixesUnderlineTheNextCharacter) {
  SKIP_WITHOUT_FONTS();
  auto font = open(request("MS Sans Serif", -11));
  ASSERT_TRUE(font);
  const RECT rect{5, 0, 200, 50};
  TextLayout l = layout_text(*font, "&Open && Save&", -1, rect, DT_SINGLELINE);
  ASSERT_EQ(l.lines.size(), 1u);
  std::string shown;
  for (const auto& g : l.lines[0].glyphs) shown += char(g.c);
  // A single & disappears and marks the next character, && leaves one &, and a trailing & with
  // nothing to mark is dropped.
  EXPECT_EQ(shown, "Open & Save");
  ASSERT_EQ(l.lines[0].underlines.size(), 1u);
  // The underline is a pair of start and end x in the rectangle's coordinates, so it begins at the
  // left edge of 5 and spans the advance of the O.
  EXPECT_EQ(l.lines[0].underlines[0], std::make_pair(5, 5 + font->advance('O')));
  EXPECT_EQ(l.lines[0].width, font->text_width("Open & Save"));

  l = layout_text(*font, "&Open && Save&", -1, rect, DT_SINGLELINE | DT_NOPREFIX);
  shown.clear();
  for (const auto& g : l.lines[0].glyphs) shown += char(g.c);
  EXPECT_EQ(shown, "&Open && Save&");
  EXPECT_TRUE(l.lines[0].underlines.empty());
}

TEST(FontTest, TabsExpandToEightAverageCharacters) {
  SKIP_WITHOUT_FONTS();
  auto font = open(request("MS Sans Serif", -11));
  ASSERT_TRUE(font);
  // With the average width of 6 that this font reports, a stop falls at each multiple of 48
  // pixels.
  const int tab = 8 * font->metrics().tmAveCharWidth;
  TextLayout l = layout_text(*font, "ab\tc\t\td", -1, RECT{0, 0, 0, 0},
                             DT_EXPANDTABS | DT_SINGLELINE | DT_CALCRECT);
  ASSERT_EQ(l.lines[0].glyphs.size(), 4u);  // tabs are not drawn
  EXPECT_EQ(l.lines[0].glyphs[2].x, tab);
  // A tab moves to the next stop beyond the current position, even from a stop itself: c starts at
  // 48, the first tab after it goes to 96 and the second to 144, where d is placed.
  EXPECT_EQ(l.lines[0].glyphs[3].x, 3 * tab);
  EXPECT_EQ(l.bounds.right, 3 * tab + font->advance('d'));
}

}  // namespace
