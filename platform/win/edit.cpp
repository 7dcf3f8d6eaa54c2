// The "edit" class: text, selection and caret, lines (broken at CR LF, wrapped when a
// multi-line field does not scroll sideways), scrolling, keys and mouse, the EM_*
// messages, EN_* notifications, the colour request and the look docs/platform.md
// ("Edit fields") describes.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/controls_internal.h"
#include "platform/win/dialog.h"
#include "platform/win/edit.h"
#include "platform/win/gdi_text.h"
#include "platform/win/window_internal.h"

namespace platwin {

namespace {

// Extra bytes: the field's state, then its font where every control keeps it.
constexpr int kEditStateIndex = 0;
constexpr int kEditExtraBytes = 2 * static_cast<int>(sizeof(LONG_PTR));
static_assert(kControlFontIndex == static_cast<int>(sizeof(LONG_PTR)));

// The text lies this far inside the client area: sideways on both sides, and from the
// top of a multi-line field (a single line is centred vertically).
constexpr int kMarginX = 2, kMarginTop = 1;
constexpr int kCaretWidth = 1;
constexpr char kCr = '\r', kLf = '\n';
constexpr WPARAM kBackspace = 8, kEnter = 13, kDelete = 127, kFirstPrintable = 32,
                 kLastCode = 0x10FFFF;

struct Line {
  int start = 0;
  int length = 0;  // without the line break
};

// The lines as last laid out, and what they were laid out for.
struct LayoutCache {
  uint64_t serial = 0;
  int width = -1;
  uint32_t style = 0;
  LONG_PTR font = 0;
  std::vector<Line> lines;
};

struct Edit {
  std::string text;
  uint64_t serial = 1;  // counts changes of the text
  LayoutCache cache;
  int anchor = 0;      // the selection's fixed end
  int caret = 0;       // its moving end, where the caret is
  int first_line = 0;  // the top line shown
  int x_offset = 0;    // pixels scrolled sideways
  int limit = kEditDefaultLimit;
  bool focused = false;
  bool tracking = false;  // a left press selects while the mouse moves
};

Edit* edit_of(HWND hwnd) { return reinterpret_cast<Edit*>(GetWindowLongPtr(hwnd, kEditStateIndex)); }
uint32_t edit_style_of(HWND hwnd) { return static_cast<uint32_t>(GetWindowLongPtr(hwnd, GWL_STYLE)); }
bool is_multiline(HWND hwnd) { return edit_style_of(hwnd) & ES_MULTILINE; }
bool is_read_only(HWND hwnd) { return edit_style_of(hwnd) & ES_READONLY; }

int sel_start(const Edit& e) { return std::min(e.anchor, e.caret); }
int sel_end(const Edit& e) { return std::max(e.anchor, e.caret); }

// Positions are byte offsets into the UTF-8 text that fall on character boundaries, and
// never between the CR and the LF of a line break.
constexpr int kMaxContinuation = 3;
char byte_at(const std::string& text, int pos) { return text[static_cast<size_t>(pos)]; }
bool continuation(const std::string& text, int pos) {
  return pos > 0 && pos < static_cast<int>(text.size()) &&
         (static_cast<unsigned char>(text[static_cast<size_t>(pos)]) & 0xC0) == 0x80;
}
int previous_pos(const std::string& text, int pos) {
  if (pos <= 0) return 0;
  if (pos >= 2 && byte_at(text, pos - 2) == kCr && byte_at(text, pos - 1) == kLf) return pos - 2;
  int before = pos - 1;
  for (int i = 0; i < kMaxContinuation && continuation(text, before); ++i) --before;
  return before;
}
int next_pos(const std::string& text, int pos) {
  const int size = static_cast<int>(text.size());
  if (pos >= size) return size;
  if (pos + 1 < size && byte_at(text, pos) == kCr && byte_at(text, pos + 1) == kLf) return pos + 2;
  int after = pos + 1;
  for (int i = 0; i < kMaxContinuation && continuation(text, after); ++i) ++after;
  return after;
}
// The start of the character `pos` falls in (before the CR of a line break it falls in).
int boundary_at(const std::string& text, int pos) {
  for (int i = 0; i < kMaxContinuation && continuation(text, pos); ++i) --pos;
  if (pos > 0 && pos < static_cast<int>(text.size()) && byte_at(text, pos - 1) == kCr &&
      byte_at(text, pos) == kLf)
    --pos;
  return pos;
}
// Cuts `text` to at most `size` bytes without splitting a character or a line break.
void cut_to(std::string& text, size_t size) {
  if (size >= text.size()) return;
  text.resize(static_cast<size_t>(boundary_at(text, static_cast<int>(size))));
}
// A character code as UTF-8 (codes 128-255 are those of Latin-1); empty for a code that
// is no character.
std::string utf8_of(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    if (code >= 0xD800 && code <= 0xDFFF) return out;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// Measures text in the field's font on a DC of its own.
class Measure {
 public:
  explicit Measure(HWND hwnd) : dc_(CreateCompatibleDC(nullptr)), font_(hwnd, dc_) {
    TEXTMETRIC tm;
    GetTextMetrics(dc_, &tm);
    height_ = std::max(1, static_cast<int>(tm.tmHeight));
    average_width_ = std::max(1, static_cast<int>(tm.tmAveCharWidth));
  }
  ~Measure() { DeleteDC(dc_); }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  int width(const std::string& text, int start, int count) const {
    if (count <= 0) return 0;
    SIZE size{0, 0};
    GetTextExtentPoint32(dc_, text.data() + start, count, &size);
    return size.cx;
  }
  int height() const { return height_; }
  int average_width() const { return average_width_; }

 private:
  HDC dc_;
  FontScope font_;
  int height_ = 1;
  int average_width_ = 1;
};

// Where lines go: the text's area inside the client area.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  int visible_lines = 1;
};

Frame frame_of(HWND hwnd, const Measure& m) {
  RECT c;
  GetClientRect(hwnd, &c);
  Frame f;
  f.left = kMarginX;
  f.width = std::max(0, static_cast<int>(c.right) - 2 * kMarginX);
  if (is_multiline(hwnd)) {
    f.top = kMarginTop;
    f.height = std::max(0, static_cast<int>(c.bottom) - kMarginTop);
    f.visible_lines = std::max(1, f.height / m.height());
  } else {
    f.top = std::max(0, (static_cast<int>(c.bottom) - m.height()) / 2);
    f.height = m.height();
  }
  return f;
}

// The lines of the text: one for a single-line field; else broken at CR LF and, when the
// field does not scroll sideways, wrapped after the last blank that fits (or after the
// last character that fits when a word is wider than the field).
std::vector<Line> lay_out(HWND hwnd, const std::string& text, const Measure& m, int width) {
  const int size = static_cast<int>(text.size());
  if (!is_multiline(hwnd)) return {Line{0, size}};
  const bool wrap = !(edit_style_of(hwnd) & ES_AUTOHSCROLL) && width > 0;
  std::vector<Line> lines;
  int start = 0;
  while (true) {
    const size_t found = text.find("\r\n", static_cast<size_t>(start));
    const int end = found == std::string::npos ? size : static_cast<int>(found);
    int at = start;
    while (wrap && m.width(text, at, end - at) > width) {
      // The most characters from `at` that fit, at least one.
      int fit = next_pos(text, at) - at;
      while (at + fit < end) {
        const int more = next_pos(text, at + fit) - at;
        if (m.width(text, at, more) > width) break;
        fit = more;
      }
      int cut = fit;
      for (int i = fit; i > 0; --i)
        if (text[static_cast<size_t>(at + i - 1)] == ' ') {
          cut = i;
          break;
        }
      lines.push_back(Line{at, cut});
      at += cut;
    }
    lines.push_back(Line{at, end - at});
    if (found == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

// The lines, laid out again only when the text, width, style or font changed.
const std::vector<Line>& layout(HWND hwnd, Edit& e, const Measure& m, int width) {
  constexpr uint32_t kLayoutStyles = ES_MULTILINE | ES_AUTOHSCROLL;
  const uint32_t style = edit_style_of(hwnd) & kLayoutStyles;
  const LONG_PTR font = GetWindowLongPtr(hwnd, kControlFontIndex);
  LayoutCache& c = e.cache;
  if (c.serial != e.serial || c.width != width || c.style != style || c.font != font) {
    c.lines = lay_out(hwnd, e.text, m, width);
    c.serial = e.serial;
    c.width = width;
    c.style = style;
    c.font = font;
  }
  return c.lines;
}

// The line holding a position; a position where a wrapped line ends is the next one's.
int line_of(const std::vector<Line>& lines, int pos) {
  int index = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i)
    if (lines[static_cast<size_t>(i)].start <= pos) index = i;
  return index;
}

// Where a line's text starts in the field, alignment and sideways scroll applied.
int line_x(HWND hwnd, const Edit& e, const Line& line, const Measure& m, const Frame& f) {
  const int spare = f.width - m.width(e.text, line.start, line.length);
  int shift = 0;
  if (spare > 0) {
    const uint32_t align = edit_style_of(hwnd) & ES_ALIGNMASK;
    if (align == ES_RIGHT) shift = spare;
    else if (align == ES_CENTER) shift = spare / 2;
  }
  return f.left + shift - e.x_offset;
}

int caret_x(HWND hwnd, const Edit& e, const std::vector<Line>& lines, const Measure& m,
            const Frame& f, int pos) {
  const Line& line = lines[static_cast<size_t>(line_of(lines, pos))];
  return line_x(hwnd, e, line, m, f) + m.width(e.text, line.start, pos - line.start);
}

// The position in a line nearest to x (field coordinates).
int pos_in_line(HWND hwnd, const Edit& e, const Line& line, const Measure& m, const Frame& f,
                int x) {
  const int left = line_x(hwnd, e, line, m, f);
  int best = line.start;
  int best_distance = std::abs(x - left);
  for (int n = 0; n < line.length;) {
    n = std::min(line.length, next_pos(e.text, line.start + n) - line.start);
    const int distance = std::abs(x - (left + m.width(e.text, line.start, n)));
    if (distance < best_distance) {
      best = line.start + n;
      best_distance = distance;
    }
  }
  return best;
}

int pos_at_point(HWND hwnd, const Edit& e, const std::vector<Line>& lines, const Measure& m,
                 const Frame& f, int x, int y) {
  int row = e.first_line;
  if (is_multiline(hwnd)) {
    const int offset = y - f.top;
    row += offset < 0 ? -1 - (-offset - 1) / m.height() : offset / m.height();
  }
  row = std::clamp(row, 0, static_cast<int>(lines.size()) - 1);
  return pos_in_line(hwnd, e, lines[static_cast<size_t>(row)], m, f, x);
}

void edit_notify(HWND hwnd, WORD code) {
  if (!(edit_style_of(hwnd) & WS_CHILD)) return;
  if (HWND parent = GetParent(hwnd))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                reinterpret_cast<LPARAM>(hwnd));
}

// After any change: the caret's line and column shown (unless only scrolling), the scroll
// bar, the caret's place, and a repaint.
void edit_refresh(HWND hwnd, Edit& e, bool follow_caret) {
  const Measure m(hwnd);
  const Frame f = frame_of(hwnd, m);
  const std::vector<Line>& lines = layout(hwnd, e, m, f.width);
  const int count = static_cast<int>(lines.size());
  e.first_line = std::clamp(e.first_line, 0, count - 1);
  if (follow_caret) {
    const int row = line_of(lines, e.caret);
    if (row < e.first_line) e.first_line = row;
    if (row >= e.first_line + f.visible_lines) e.first_line = row - f.visible_lines + 1;
    if (edit_style_of(hwnd) & ES_AUTOHSCROLL) {
      // A line that fits again shows from its start.
      const Line& line = lines[static_cast<size_t>(row)];
      if (m.width(e.text, line.start, line.length) <= f.width - kCaretWidth) e.x_offset = 0;
      const int x = caret_x(hwnd, e, lines, m, f, e.caret) + e.x_offset - f.left;
      if (x < e.x_offset) e.x_offset = x;
      if (x > e.x_offset + f.width - kCaretWidth) e.x_offset = x - f.width + kCaretWidth;
    }
  }
  if (!(edit_style_of(hwnd) & ES_AUTOHSCROLL)) e.x_offset = 0;
  e.x_offset = std::max(0, e.x_offset);
  if (edit_style_of(hwnd) & WS_VSCROLL) {
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    info.nMin = 0;
    // The range reaches far enough that the position is always the top line shown.
    info.nMax = std::max(count - 1, e.first_line + f.visible_lines - 1);
    info.nPage = static_cast<UINT>(f.visible_lines);
    info.nPos = e.first_line;
    SetScrollInfo(hwnd, SB_VERT, &info, 1);
  }
  if (e.focused) {
    const int row = line_of(lines, e.caret) - e.first_line;
    SetCaretPos(caret_x(hwnd, e, lines, m, f, e.caret), f.top + row * m.height());
  }
  InvalidateRect(hwnd, nullptr, 1);
}

// Replaces the selection by `insert` as far as the limit (and, for a single line that
// does not scroll sideways, the field's width) allows; EN_CHANGE when the text changed.
bool replace_selection(HWND hwnd, Edit& e, std::string insert) {
  const int start = sel_start(e), end = sel_end(e);
  const int kept = static_cast<int>(e.text.size()) - (end - start);
  const int room = std::max(0, e.limit - kept);
  cut_to(insert, static_cast<size_t>(room));
  if (!is_multiline(hwnd) && !(edit_style_of(hwnd) & ES_AUTOHSCROLL)) {
    const Measure m(hwnd);
    const Frame f = frame_of(hwnd, m);
    std::string after = e.text;
    while (!insert.empty()) {
      after = e.text.substr(0, static_cast<size_t>(start)) + insert +
              e.text.substr(static_cast<size_t>(end));
      if (m.width(after, 0, static_cast<int>(after.size())) <= f.width - kCaretWidth) break;
      cut_to(insert, insert.size() - 1);
    }
  }
  if (start == end && insert.empty()) return false;
  e.text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), insert);
  ++e.serial;
  e.anchor = e.caret = start + static_cast<int>(insert.size());
  edit_refresh(hwnd, e, true);
  edit_notify(hwnd, EN_CHANGE);
  return true;
}

// Positions a program gives (EM_SETSEL) may fall inside a character or a line break:
// they move back to its start, so that no edit splits one.
void set_selection(HWND hwnd, Edit& e, int anchor, int caret) {
  const int size = static_cast<int>(e.text.size());
  e.anchor = boundary_at(e.text, std::clamp(anchor, 0, size));
  e.caret = boundary_at(e.text, std::clamp(caret, 0, size));
  edit_refresh(hwnd, e, true);
}

// The caret's new place for a movement key; false for other keys.
bool moved_caret(HWND hwnd, Edit& e, WPARAM key, bool control, int* pos) {
  const bool has_selection = e.anchor != e.caret;
  const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  const bool multiline = is_multiline(hwnd);
  const Measure m(hwnd);
  const Frame f = frame_of(hwnd, m);
  const std::vector<Line>& lines = layout(hwnd, e, m, f.width);
  const int row = line_of(lines, e.caret);
  const Line& line = lines[static_cast<size_t>(row)];
  const int size = static_cast<int>(e.text.size());
  auto to_row = [&](int target) {
    target = std::clamp(target, 0, static_cast<int>(lines.size()) - 1);
    return pos_in_line(hwnd, e, lines[static_cast<size_t>(target)], m, f,
                       caret_x(hwnd, e, lines, m, f, e.caret));
  };
  if (!multiline && key == VK_UP) key = VK_LEFT;
  if (!multiline && key == VK_DOWN) key = VK_RIGHT;
  switch (key) {
    case VK_LEFT:
      *pos = (has_selection && !shift) ? sel_start(e) : previous_pos(e.text, e.caret);
      return true;
    case VK_RIGHT:
      *pos = (has_selection && !shift) ? sel_end(e) : next_pos(e.text, e.caret);
      return true;
    case VK_HOME: *pos = control ? 0 : line.start; return true;
    case VK_END: *pos = control ? size : line.start + line.length; return true;
    case VK_UP: *pos = to_row(row - 1); return true;
    case VK_DOWN: *pos = to_row(row + 1); return true;
    case VK_PRIOR:
      if (!multiline) return false;
      *pos = to_row(row - f.visible_lines);
      return true;
    case VK_NEXT:
      if (!multiline) return false;
      *pos = to_row(row + f.visible_lines);
      return true;
    default: return false;
  }
}

void key_down(HWND hwnd, Edit& e, WPARAM key) {
  const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
  const bool control = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
  int pos = 0;
  if (moved_caret(hwnd, e, key, control, &pos)) {
    set_selection(hwnd, e, shift ? e.anchor : pos, pos);
    return;
  }
  if (key == VK_DELETE && !is_read_only(hwnd)) {
    if (e.anchor == e.caret) e.anchor = next_pos(e.text, e.caret);
    replace_selection(hwnd, e, std::string());
  }
}

void character(HWND hwnd, Edit& e, WPARAM ch) {
  if (is_read_only(hwnd)) return;
  if (ch == kBackspace) {
    if (e.anchor == e.caret) e.anchor = previous_pos(e.text, e.caret);
    replace_selection(hwnd, e, std::string());
  } else if (ch == kEnter) {
    if (is_multiline(hwnd)) replace_selection(hwnd, e, "\r\n");
  } else if (ch >= kFirstPrintable && ch != kDelete && ch <= kLastCode) {
    const std::string typed = utf8_of(static_cast<uint32_t>(ch));
    if (!typed.empty()) replace_selection(hwnd, e, typed);
  }
}

void mouse_select(HWND hwnd, Edit& e, LPARAM lparam, bool extend) {
  const Measure m(hwnd);
  const Frame f = frame_of(hwnd, m);
  const std::vector<Line>& lines = layout(hwnd, e, m, f.width);
  const int pos = pos_at_point(hwnd, e, lines, m, f, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
  set_selection(hwnd, e, extend ? e.anchor : pos, pos);
}

// Scrolls by lines (multi-line) and character widths (sideways scrolling fields). Any
// count a program gives is taken: the sums are kept within an int before refresh clamps
// them to the text.
void scroll_by(HWND hwnd, Edit& e, int columns, int lines) {
  auto within_int = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  if (lines) e.first_line = within_int(int64_t(e.first_line) + lines);
  if (columns && (edit_style_of(hwnd) & ES_AUTOHSCROLL)) {
    const Measure m(hwnd);
    e.x_offset = within_int(int64_t(e.x_offset) + int64_t(columns) * m.average_width());
  }
  edit_refresh(hwnd, e, false);
}

void vertical_scroll(HWND hwnd, Edit& e, WPARAM wparam) {
  const Measure m(hwnd);
  const Frame f = frame_of(hwnd, m);
  const int count = static_cast<int>(layout(hwnd, e, m, f.width).size());
  switch (LOWORD(wparam)) {
    case SB_LINEUP: scroll_by(hwnd, e, 0, -1); break;
    case SB_LINEDOWN: scroll_by(hwnd, e, 0, 1); break;
    case SB_PAGEUP: scroll_by(hwnd, e, 0, -f.visible_lines); break;
    case SB_PAGEDOWN: scroll_by(hwnd, e, 0, f.visible_lines); break;
    case SB_TOP: scroll_by(hwnd, e, 0, -e.first_line); break;
    case SB_BOTTOM:
      scroll_by(hwnd, e, 0, std::max(0, count - f.visible_lines) - e.first_line);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      scroll_by(hwnd, e, 0, static_cast<int>(HIWORD(wparam)) - e.first_line);
      break;
    default: break;
  }
}

void edit_paint(HWND hwnd, HDC dc, Edit& e) {
  RECT c;
  GetClientRect(hwnd, &c);
  const int saved = SaveDC(dc);
  // A field the user cannot change is coloured as a static.
  const bool enabled = IsWindowEnabled(hwnd);
  HBRUSH brush = (is_read_only(hwnd) || !enabled)
                     ? request_colour(hwnd, dc, CTLCOLOR_STATIC, WM_CTLCOLORSTATIC)
                     : request_colour(hwnd, dc, CTLCOLOR_EDIT, WM_CTLCOLOREDIT);
  FillRect(dc, &c, brush);
  {
    const Measure m(hwnd);
    const Frame f = frame_of(hwnd, m);
    const std::vector<Line>& lines = layout(hwnd, e, m, f.width);
    FontScope font(hwnd, dc);
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    IntersectClipRect(dc, f.left, is_multiline(hwnd) ? f.top : 0, f.left + f.width, c.bottom);
    const bool show_selection = e.focused && e.anchor != e.caret;
    const int s = sel_start(e), t = sel_end(e);
    const int last = std::min(static_cast<int>(lines.size()), e.first_line + f.visible_lines + 1);
    for (int i = e.first_line; i < last; ++i) {
      const Line& line = lines[static_cast<size_t>(i)];
      const int x = line_x(hwnd, e, line, m, f);
      const int y = f.top + (i - e.first_line) * m.height();
      if (y >= c.bottom) break;
      TextOut(dc, x, y, e.text.data() + line.start, line.length);
      if (!show_selection) continue;
      const int from = std::max(s, line.start), to = std::min(t, line.start + line.length);
      if (from >= to) continue;
      const int x0 = x + m.width(e.text, line.start, from - line.start);
      const int x1 = x + m.width(e.text, line.start, to - line.start);
      const RECT band{x0, y, x1, y + m.height()};
      FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
      const COLORREF old = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOut(dc, x0, y, e.text.data() + from, to - from);
      SetTextColor(dc, old);
    }
  }
  RestoreDC(dc, saved);
}

LRESULT get_selection(const Edit& e, WPARAM wparam, LPARAM lparam) {
  const int s = sel_start(e), t = sel_end(e);
  if (DWORD* start = reinterpret_cast<DWORD*>(wparam)) *start = static_cast<DWORD>(s);
  if (DWORD* end = reinterpret_cast<DWORD*>(lparam)) *end = static_cast<DWORD>(t);
  return static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(std::min(s, 0xFFFF)),
                                         static_cast<WORD>(std::min(t, 0xFFFF))));
}

}  // namespace

void register_edit_class() {
  WNDCLASS wc;
  wc.style = CS_PARENTDC;
  wc.cbWndExtra = kEditExtraBytes;
  wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
  wc.lpfnWndProc = EditWndProc;
  wc.lpszClassName = "Edit";
  register_class(&wc);
}

}  // namespace platwin

using namespace platwin;

LRESULT EditWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    // The window owns its state from here to WM_NCDESTROY.
    auto state = std::make_unique<Edit>();
    SetWindowLongPtr(hwnd, kEditStateIndex, reinterpret_cast<LONG_PTR>(state.get()));
    const LRESULT made = DefWindowProc(hwnd, message, wparam, lparam);
    if (made) state.release();
    else SetWindowLongPtr(hwnd, kEditStateIndex, 0);
    return made;
  }
  Edit* state = edit_of(hwnd);
  if (message == WM_NCDESTROY) {
    const std::unique_ptr<Edit> owned(state);
    SetWindowLongPtr(hwnd, kEditStateIndex, 0);
    return DefWindowProc(hwnd, message, wparam, lparam);
  }
  if (!state) return DefWindowProc(hwnd, message, wparam, lparam);
  Edit& e = *state;
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lparam);
      if (cs && cs->lpszName) e.text = cs->lpszName;
      ++e.serial;
      edit_refresh(hwnd, e, false);
      return 0;
    }
    case WM_SETTEXT:
      // The new text is not limited; the caret goes to its start and EN_CHANGE follows.
      e.text = lparam ? reinterpret_cast<const char*>(lparam) : "";
      ++e.serial;
      e.anchor = e.caret = 0;
      e.first_line = 0;
      e.x_offset = 0;
      edit_refresh(hwnd, e, false);
      edit_notify(hwnd, EN_CHANGE);
      return 1;
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lparam);
      if (!buffer || wparam == 0) return 0;
      const size_t n = std::min(static_cast<size_t>(wparam) - 1, e.text.size());
      e.text.copy(buffer, n);
      buffer[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(e.text.size());
    case WM_SETFONT:
      SetWindowLongPtr(hwnd, kControlFontIndex, static_cast<LONG_PTR>(wparam));
      edit_refresh(hwnd, e, false);
      if (e.focused) {
        const Measure m(hwnd);
        CreateCaret(hwnd, nullptr, kCaretWidth, m.height());
        edit_refresh(hwnd, e, true);
        ShowCaret(hwnd);
      }
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtr(hwnd, kControlFontIndex);
    case WM_SIZE:
      edit_refresh(hwnd, e, true);
      return 0;
    case WM_STYLECHANGED:
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
      // A new alignment (SetWindowLong(GWL_STYLE)) shows at once.
      edit_refresh(hwnd, e, false);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc) edit_paint(hwnd, dc, e);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS: {
      e.focused = true;
      const Measure m(hwnd);
      CreateCaret(hwnd, nullptr, kCaretWidth, m.height());
      edit_refresh(hwnd, e, false);
      ShowCaret(hwnd);
      edit_notify(hwnd, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      e.focused = false;
      DestroyCaret();
      edit_refresh(hwnd, e, false);
      edit_notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN:
      key_down(hwnd, e, wparam);
      return 0;
    case WM_CHAR:
      character(hwnd, e, wparam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (GetFocus() != hwnd) {
        SetFocus(hwnd);
        if (edit_of(hwnd) != state) return 0;  // the parent destroyed the field meanwhile
      }
      mouse_select(hwnd, e, lparam, (wparam & MK_SHIFT) != 0);
      e.tracking = true;
      SetCapture(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (e.tracking) mouse_select(hwnd, e, lparam, true);
      return 0;
    case WM_LBUTTONUP:
      if (e.tracking) {
        e.tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lparam) != hwnd) e.tracking = false;
      return 0;
    case WM_VSCROLL:
      vertical_scroll(hwnd, e, wparam);
      return 0;
    case EM_GETSEL:
      return get_selection(e, wparam, lparam);
    case EM_SETSEL: {
      const int start = static_cast<int>(static_cast<intptr_t>(wparam));
      const int end = static_cast<int>(static_cast<intptr_t>(lparam));
      const int size = static_cast<int>(e.text.size());
      if (start < 0) {
        set_selection(hwnd, e, e.caret, e.caret);
      } else {
        set_selection(hwnd, e, std::min(start, size), end < 0 ? size : std::min(end, size));
      }
      return 0;
    }
    case EM_REPLACESEL:
      replace_selection(hwnd, e, lparam ? reinterpret_cast<const char*>(lparam) : "");
      return 0;
    case EM_LINESCROLL:
      if (!is_multiline(hwnd)) return 0;
      scroll_by(hwnd, e, static_cast<int>(static_cast<intptr_t>(wparam)),
                static_cast<int>(static_cast<intptr_t>(lparam)));
      return 1;
    case EM_GETLINECOUNT: {
      if (!is_multiline(hwnd)) return 1;
      const Measure m(hwnd);
      const Frame f = frame_of(hwnd, m);
      return static_cast<LRESULT>(layout(hwnd, e, m, f.width).size());
    }
    case EM_LIMITTEXT: {
      const intptr_t count = static_cast<intptr_t>(wparam);
      e.limit = (count <= 0 || count > kEditMaxLimit) ? kEditMaxLimit : static_cast<int>(count);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, message, wparam, lparam);
  }
}
