// The field's input: a press on a field (popping its list, selecting rows, starting the
// editor), the line editor with its own event loop (cursor movement across rows, insertion
// with the numeric filter, deletion into the one-slot cut buffer, case change and
// transposition, opening and joining rows, Return), validation and justification, the key
// loop of the selection modes, and the notifications that tell the program the result.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "forms/fi_field.h"
#include "forms/fi_values.h"

namespace fi {
namespace {

// Event kinds the editor waits for; others stay queued and end it.
constexpr uint32_t kEditEvents = KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT |
                                 KIND4_EVENT | COLLAPSE_EVENT | REGION_EVENT | USER_EVENT;
// The buffer size read_keys hands to the keyboard routine; a reported count is clamped to it, so
// one event yields 16 bytes at most.
constexpr int kInputKeyboardRead = 16;
// Command codes after the key translation (routine 11).
enum Command : int {
  // Codes 1 to 25 equal the ASCII control characters of their letters (1 is Ctrl-A, 25 is Ctrl-Y),
  // while 100 and 101 coincide with the printable 'd' and 'e'. A value alone therefore does not
  // identify a command; the return value 1 of the translation routine does.
  kCmdStart = 1, kCmdBack = 2, kCmdUpper = 3, kCmdDelete = 4, kCmdEnd = 5, kCmdForward = 6,
  kCmdBackspace = 8, kCmdCutToEnd = 11, kCmdLower = 12, kCmdNextRow = 14, kCmdPrevRow = 16,
  kCmdTranspose = 20, kCmdYank = 25, kCmdTab = 100, kCmdBackTab = 101,
};
// kRawBackTab and kRawTab are compared before translation, in the selection modes. There the byte
// 8 means back, whereas in the editor the command code 8 is backspace. kReturn also serves as the
// row break inside the cut buffer.
constexpr uint8_t kReturn = 13, kBlank = ' ', kRawBackTab = 8, kRawTab = 9;
constexpr int kInputTwoByteMode = 2;
// The height of kHeightText stands for the height of a row's text when there is no character to
// measure, as with a cursor past the end of the row.
constexpr char kHeightText[] = "A", kCursorMark[] = "_";
constexpr int kCursorMarkRaise = 2;
constexpr char kRangeFormat[] = "%lf", kValueFormat[] = "%le";
constexpr int32_t kInputPatternB[kPatternRows] = {0x7F, 0xF7, 0x7F, 0xF7, 0xF7, 0x7F, 0xF7, 0x7F};
// Set again after a patterned fill, because the pattern stays in force for the fills that follow
// in that window.
constexpr int32_t kInputSolid[kPatternRows] = {-1, -1, -1, -1, -1, -1, -1, -1};
// What a step of the editor asks of its loop.
enum Step : int { kStay = 0, kLeave = 1 };

int input_row_count(const FI_gadget* f) { return int(f->rows.size()); }
// The two modes that have a text cursor; FIg_field_draw_cursor draws nothing in the others.
bool editing_mode(const FI_gadget* f) {
  return f->select_mode == FI_SELECT_EDIT || f->select_mode == FI_SELECT_FIXED_ROWS;
}
bool no_echo(const FI_gadget* f) { return f->field_mode & kStNoEcho; }
bool wraps(const FI_gadget* f) { return f->field_mode & kStWrap; }
bool is_column(const FI_gadget* f) { return mcf_of(f) != nullptr; }
bool has_popup_list(const FI_gadget* f) { return f->list && (f->field_mode & kStPopup); }

// The active row, made to exist.
FI_field_row& active(FI_gadget* f) {
  // An empty field gets one row, and an active row outside the rows is pulled to the nearest one:
  // with 3 rows, 5 becomes 2. The returned reference points into f->rows, so fetch it again after
  // anything that inserts or deletes rows.
  if (f->rows.empty()) FIg_resize_rows(f, 1, 0);
  if (f->active_row < 0) f->active_row = 0;
  if (f->active_row >= input_row_count(f)) f->active_row = input_row_count(f) - 1;
  return f->rows[size_t(f->active_row)];
}
std::string& active_text(FI_gadget* f) { return active(f).text; }
int active_chars(FI_gadget* f) { return chars_of(f, active_text(f)); }

// Lengths go to the extent routine in bytes, not characters; the text mode tells it how the bytes
// form characters.
int text_width(const FI_gadget* f, const std::string& text) {
  int h = 0, w = 0, l = 0;
  routine<FI_text_extent_t>(FI_TEXT_EXTENT)(f->font, text.c_str(), int(text.size()), &h, &w, &l,
                                            f->text_mode);
  return w;
}
int text_height(const FI_gadget* f, const std::string& text) {
  int h = 0, w = 0, l = 0;
  routine<FI_text_extent_t>(FI_TEXT_EXTENT)(f->font, text.c_str(), int(text.size()), &h, &w, &l,
                                            f->text_mode);
  return h;
}

// Bytes of the character at character index n of a text.
std::string char_at(const FI_gadget* f, const std::string& text, int n) {
  // Both offsets come from byte_of, so a two-byte character is returned whole. Callers treat an
  // empty result as a cell without a character.
  const size_t a = byte_of(f, text, n), b = byte_of(f, text, n + 1);
  return text.substr(a, b - a);
}

// Repaints the active row from the cursor cell to the field's right edge.
void repaint_from_cursor(FI_gadget* f) {
  // Nothing is painted for hidden text, for a field that is not on screen, for a row scrolled out
  // of view, or for a cursor left of the first visible character.
  if (no_echo(f) || !field_on_screen(f)) return;
  const int w = window_of(f);
  const int place = place_of(f, f->active_row);
  if (place < 0 || f->active_char < f->first_char) return;
  const std::string& text = active_text(f);
  const size_t from = byte_of(f, text, f->first_char);
  const size_t at = byte_of(f, text, f->active_char);
  // The cursor's x is the left edge plus the width of the characters scrolled into view before it:
  // with first_char 2 and active_char 5, the width of characters 2 to 4.
  const int x = trunc_int(f->x1) + text_width(f, text.substr(from, at - from));
  const int y = trunc_int(f->y1) + place * f->row_height;
  const int right = rows_right(f);
  if (x > right) return;
  e_begin(w);
  const int bottom = y + text_height(f, kHeightText) - 1;
  // A patterned background takes two fills: solid white first, then grey through the pattern, so
  // that white remains where the pattern leaves gaps.
  if (f->field_mode & kStPatterned) {
    e_fg(w, slot_of(f, FI_WHITE));
    e_fill(w, x, y, right, bottom);
    Set_fill_pattern(w, kInputPatternB);
  }
  e_fg(w, slot_of(f, FI_MED_GREY));
  e_fill(w, x, y, right, bottom);
  if (f->field_mode & kStPatterned) Set_fill_pattern(w, kInputSolid);
  // Characters that still fit from the cursor on: with 10 visible, first_char 2 and active_char 5,
  // 10 - 3 = 7. The cut goes through byte_of so that it cannot split a two-byte character.
  const int room = f->visible_chars - (f->active_char - f->first_char);
  std::string rest = text.substr(at);
  rest = rest.substr(0, byte_of(f, rest, room));
  if (!rest.empty()) {
    e_fg(w, slot_of(f, FIg_field_row_on_color(f, f->active_row)));
    routine<FI_draw_text_t>(FI_DRAW_TEXT)(w, f->font, rest.c_str(), int(rest.size()), x, y);
  }
  e_end(w);
  e_flush(w);
}

void redraw_patterned(FI_gadget* f) {
  // Removing the cursor fills its cell with plain grey, without the pattern, so a patterned field
  // has its whole active row drawn anew.
  if (f->field_mode & kStPatterned) redraw_row(f, f->active_row);
}

// Keeps the active row visible (scrolling) and the cursor right of the first visible
// character (scrolling left).
void keep_visible(FI_gadget* f) {
  // Scrolls by just enough to bring the row to the nearest edge: with first_row 0, 5 visible rows
  // and active row 7, the count is 7 - 5 + 1 = 3, which puts row 7 on the last visible line.
  if (f->active_row < f->first_row) FIg_field_scroll_up(f, f->first_row - f->active_row);
  else if (f->active_row >= f->first_row + f->visible_rows)
    FIg_field_scroll_down(f, f->active_row - (f->first_row + f->visible_rows) + 1);
  if (f->active_char < f->first_char) FIg_field_scroll_left(f, f->first_char - f->active_char);
  FIg_field_sync_vscroll(f);
}

// The row is set before the cursor is clamped, because active_chars measures whichever row is
// active at that moment.
void go_to_row(FI_gadget* f, int row, int cursor) {
  f->active_row = row;
  f->active_char = std::clamp(cursor, 0, active_chars(f));
  keep_visible(f);
}

// The default text a refused row returns to.
std::string default_text(const FI_gadget* f, int row) {
  // A row without a default of its own falls back to the first one: with 2 defaults, row 5 gets
  // default 0. Without defaults the row becomes empty.
  if (f->default_rows.empty()) return std::string();
  if (row >= 0 && row < int(f->default_rows.size())) return f->default_rows[size_t(row)].text;
  return f->default_rows[0].text;
}

// Numeric filter: whether the typed byte may go into the row.
bool accepted(FI_gadget* f, uint8_t b) {
  // The filter judges single bytes, not the finished number: signs pass at any position, and in a
  // floating field each of the marks ',', '.', 'E' and 'e' passes while the row does not yet
  // contain it. The text as a whole is judged by FIg_field_validate, when the field has a
  // validation routine or a range.
  if (f->value_type == FI_FIELD_TEXT) return true;
  if (std::isdigit(b)) return true;
  const std::string& text = active_text(f);
  if (f->value_type == FI_FIELD_INTEGER) return b == '+' || b == '-';
  if (b == '+' || b == '-') return true;
  if (b == ',' || b == '.' || b == 'E' || b == 'e') return text.find(char(b)) == std::string::npos;
  return false;
}

// Inserts one character (one or two bytes) at the cursor.
void insert(FI_gadget* f, const std::string& ch) {
  // The first byte decides for the whole character; a refused character leaves row, cursor and
  // screen as they were.
  if (ch.empty() || !accepted(f, uint8_t(ch[0]))) return;
  std::string& text = active_text(f);
  const int m = f->max_chars;
  FIg_size_row_buffer(f, f->active_row, int(text.size()) + 3);
  // In a full row the last character gives way. With max_chars 10, a row of 10 is cut to 9, a
  // cursor at 10 is pulled back to 9, and the new character brings the row to 10 again. Zero means
  // no limit.
  if (m > 0 && !wraps(f) && chars_of(f, text) >= m - 1) text.resize(byte_of(f, text, m - 1));
  if (f->active_char > chars_of(f, text)) f->active_char = chars_of(f, text);
  text.insert(byte_of(f, text, f->active_char), ch);
  if (m > 0 && chars_of(f, text) >= m) {
    text.resize(byte_of(f, text, m));
    redraw_row(f, f->active_row);
  } else {
    // Done before the cursor advances, since the repaint starts at active_char and has to include
    // the new character.
    repaint_from_cursor(f);
  }
  // The cursor stops on the last permitted character instead of passing it: with max_chars 10 it
  // goes from 8 to 9 and then stays at 9.
  if (m == 0 || f->active_char + 1 < m) {
    ++f->active_char;
    if ((f->field_mode & kStHscroll) && f->active_char - f->first_char >= f->visible_chars)
      FIg_field_scroll_right(f, 1);
  }
}

// Joins the next row onto the active row (the cursor at its end): false when refused.
bool join_next(FI_gadget* f) {
  // Refuses on the last row, when the cursor is not at the end of the row, or when both texts
  // together would exceed max_chars. Nothing is changed on refusal.
  const int row = f->active_row;
  if (row + 1 >= input_row_count(f) || f->active_char != active_chars(f)) return false;
  std::string& text = f->rows[size_t(row)].text;
  const std::string& next = f->rows[size_t(row) + 1].text;
  if (f->max_chars > 0 && chars_of(f, text) + chars_of(f, next) > f->max_chars) return false;
  // The cut buffer receives a Return, so a yank after a join splits the row again through
  // do_return.
  field_state().cut = std::string(1, char(kReturn));
  // `next` refers to the row that is deleted below, so its text has to be appended first.
  text += next;
  f->rows[size_t(row)].newline = 1;
  FIg_delete_field_rows(f, row + 1, 1);
  // The joined row is made active again whatever the deletion did to active_row; the cursor stays
  // where the two texts meet.
  f->active_row = row;
  redraw_rows(f);
  return true;
}

// Each cut replaces the previous one, so after several backspaces a yank brings back just the last
// character removed. The screen is left to the caller.
void cut_chars(FI_gadget* f, int from, int count) {
  std::string& text = active_text(f);
  const size_t a = byte_of(f, text, from), b = byte_of(f, text, from + count);
  field_state().cut = text.substr(a, b - a);
  text.erase(a, b - a);
}

// Opens a row after the active one (Return), moving the text after the cursor into it.
void open_row(FI_gadget* f) {
  const int row = f->active_row;
  // This and the scroll position are taken before the insertion, as both are needed at the end to
  // decide whether a redraw is due.
  const bool at_end_of_last = row == input_row_count(f) - 1 && f->active_char >= active_chars(f);
  const int old_first_char = f->first_char;
  // Row indices end at kLastRow: a field with 32767 rows already uses index 32766 and takes no
  // further row.
  if (input_row_count(f) > kLastRow) return;
  // Copied by value, because the insertion below may move the rows in memory.
  const int32_t colour = active(f).colour;
  f->rows.insert(f->rows.begin() + row + 1, FI_field_row{});
  FI_field_row& fresh = f->rows[size_t(row) + 1];
  fresh.colour = colour;
  // A selection below the new row keeps its row: opening a row after row 2 moves a selected row 4
  // to 5.
  if (f->selected_row > row) ++f->selected_row;
  // Only left-justified text is split at the cursor. Numeric fields and those justified otherwise
  // keep the row whole and get an empty row after it.
  if (f->value_type == FI_FIELD_TEXT && f->justification == kJustifyLeft) {
    std::string& text = f->rows[size_t(row)].text;
    const size_t at = byte_of(f, text, f->active_char);
    fresh.text = text.substr(at);
    text.erase(at);
  }
  f->active_row = row + 1;
  f->active_char = 0;
  const int first = f->first_row;
  if (f->first_char != 0) FIg_field_scroll_left(f, f->first_char);
  if (f->active_row >= f->first_row + f->visible_rows) FIg_field_scroll_down(f, 1);
  // The bar's upper end is the highest first row: 12 rows with 5 visible give 7. It is set after
  // the insertion and before the bar is synchronised.
  if (f->vscroll) f->vscroll->high = std::max(input_row_count(f) - f->visible_rows, 0);
  // Redrawn here only when neither scroll position moved, and not when an empty row was added
  // behind the last one, since that changes no visible text.
  if (f->first_char == old_first_char && f->first_row == first && !at_end_of_last) redraw_rows(f);
  FIg_field_sync_vscroll(f);
}

// Return: kLeave, kStay, or 17 (refused, asking to leave).
int do_return(FI_gadget* f) {
  // Return does nothing in a wrapping field.
  if (wraps(f)) return kStay;
  // Kept because opening or entering a row changes active_row, while the notification below is
  // about the row in which Return was pressed.
  const int pressed_row = f->active_row;
  // By now the refused row already holds its default text again; the editor loop ends on this
  // value and passes it on as the status.
  if (FIg_field_validate(f) != 0) return FI_VALUE_OUT_OF_RANGE;
  // A number is read back and printed in the field's own format. Text that does not read as a
  // number, an empty row included, counts as 0.
  if (f->value_type != FI_FIELD_TEXT && !f->format.empty()) {
    double v = 0;
    if (std::sscanf(active_text(f).c_str(), kValueFormat, &v) != 1) v = 0.0;
    active_text(f) = format_number(f, v);
    if (f->active_char > active_chars(f)) f->active_char = active_chars(f);
    redraw_row(f, f->active_row);
  }
  FIg_field_justify(f);
  int step = kStay;
  // A column, or a field that has reached max_rows, ends its input on Return: with max_rows 3,
  // Return opens rows until there are 3 and then leaves. Otherwise a fixed-rows field steps to the
  // next existing row, and opens one when it stands on the last.
  if (is_column(f) || (f->max_rows > 0 && input_row_count(f) >= f->max_rows)) {
    step = kLeave;
  } else if (f->select_mode == FI_SELECT_FIXED_ROWS && f->active_row + 1 < input_row_count(f)) {
    go_to_row(f, f->active_row + 1, 0);
  } else {
    open_row(f);
  }
  if (f->visible_rows == 1 && (f->field_mode & kStNotifyRows) && !is_column(f) && f->form &&
      f->form->notify) {
    // A nonzero status goes to the caller in place of a step, so the loop must tell it apart from
    // kStay and kLeave.
    if (const int status = FIg_field_notify(f, pressed_row)) return status;
    FIg_notify_linked(f);
  }
  // The conditional yields a temporary copy whose life the reference extends, so no row is created
  // for an empty field. The precision below caps the copy at 200 bytes.
  const std::string& text = f->rows.empty() ? std::string() : active_text(f);
  std::snprintf(FI_value_text, sizeof FI_value_text, "%.*s", kValueTextRow, text.c_str());
  return step;
}

void change_case(FI_gadget* f, bool upper) {
  std::string& text = active_text(f);
  if (f->active_char >= chars_of(f, text)) return;
  const std::string ch = char_at(f, text, f->active_char);
  // A two-byte character has no case here: it stays as it is, but the cursor still moves past it.
  // The casts to uint8_t matter, because toupper and tolower are undefined for negative char
  // values.
  if (ch.size() == 1) {
    const size_t at = byte_of(f, text, f->active_char);
    text[at] = char(upper ? std::toupper(uint8_t(text[at])) : std::tolower(uint8_t(text[at])));
  }
  redraw_row(f, f->active_row);
  FIg_field_cursor_right(f, 1);
}

void transpose(FI_gadget* f) {
  std::string& text = active_text(f);
  // Needs a character under the cursor and one after it. In "abcd" with the cursor at 2 the result
  // is "abdc" with the cursor at 3.
  if (f->active_char >= chars_of(f, text) - 1) return;
  const size_t a = byte_of(f, text, f->active_char);
  const std::string first = char_at(f, text, f->active_char);
  const std::string second = char_at(f, text, f->active_char + 1);
  // The replaced span has the same total length as its replacement, so a one-byte and a two-byte
  // character can trade places.
  text.replace(a, first.size() + second.size(), second + first);
  redraw_row(f, f->active_row);
  FIg_field_cursor_right(f, 1);
}

// One command of the editor: 0, or an error; `ended` gets 1 (Tab) or -1 (back).
int command(FI_gadget* f, int code, int* ended) {
  // A field without echo obeys only backspace and the two Tab commands; the others, yank included,
  // are ignored.
  if (no_echo(f) && code != kCmdBackspace && code != kCmdTab && code != kCmdBackTab) return 0;
  const bool swap = f->field_mode & kStSwapKeys;
  switch (code) {
    case kCmdStart:
      // The horizontal position belongs to the field and not to a row, so resetting it redraws
      // every visible row.
      f->active_char = 0;
      if (f->first_char != 0) {
        f->first_char = 0;
        redraw_rows(f);
      }
      return 0;
    case kCmdBack:
      if (swap) FIg_field_cursor_right(f, 1);
      else FIg_field_cursor_left(f, 1);
      return 0;
    case kCmdForward:
      if (swap) FIg_field_cursor_left(f, 1);
      else FIg_field_cursor_right(f, 1);
      return 0;
    case kCmdUpper: change_case(f, true); return 0;
    case kCmdLower: change_case(f, false); return 0;
    case kCmdTranspose: transpose(f); return 0;
    case kCmdEnd: {
      int d = active_chars(f) - f->active_char;
      if (!(f->field_mode & kStHscroll)) d = std::min(d, f->visible_chars - 1);
      if (d > 0) FIg_field_cursor_right(f, d);
      else if (d < 0) FIg_field_cursor_left(f, -d);
      return 0;
    }
    case kCmdBackspace:
      // Hidden text loses its last character without passing it to the cut buffer, from which it
      // could be yanked into a visible field. Nothing is repainted, as the cursor cell of such a
      // field does not move.
      if (no_echo(f)) {
        if (f->active_char > 0) {
          std::string& text = active_text(f);
          text.resize(byte_of(f, text, f->active_char - 1));
          --f->active_char;
        }
        return 0;
      }
      if (wraps(f)) return 0;
      // At the start of a row backspace joins the row to the one above. The first row has none, a
      // column shares its rows with its neighbours, and a fixed-rows field allows it on its last
      // row only.
      if (f->active_char == 0) {
        const bool last = f->active_row == input_row_count(f) - 1;
        if (f->active_row == 0 || is_column(f) ||
            (f->select_mode == FI_SELECT_FIXED_ROWS && !last))
          return 0;
        // join_next works on the active row and wants the cursor at its end, so both are set
        // first. If the join would exceed max_chars, the cursor stays at the end of the upper row.
        --f->active_row;
        f->active_char = active_chars(f);
        keep_visible(f);
        join_next(f);
        return 0;
      }
      // Moving first puts the cursor on the character to delete and scrolls it into view when
      // needed, so the repaint starts at the right cell.
      FIg_field_cursor_left(f, 1);
      cut_chars(f, f->active_char, 1);
      repaint_from_cursor(f);
      return 0;
    case kCmdDelete:
      if (wraps(f)) return 0;
      // Inside the text the character under the cursor goes; at the end of the row the next row is
      // joined on, except in fixed-rows fields and columns.
      if (f->active_char < active_chars(f)) {
        cut_chars(f, f->active_char, 1);
        repaint_from_cursor(f);
      } else if (f->select_mode != FI_SELECT_FIXED_ROWS && !is_column(f)) {
        if (join_next(f)) FIg_field_sync_vscroll(f);
      }
      return 0;
    case kCmdCutToEnd:
      if (f->active_char < active_chars(f)) {
        cut_chars(f, f->active_char, active_chars(f) - f->active_char);
        repaint_from_cursor(f);
      } else if (f->select_mode != FI_SELECT_FIXED_ROWS && !is_column(f)) {
        join_next(f);
      }
      return 0;
    case kCmdYank: {
      if (wraps(f)) return 0;
      // A copy, so that a change to the shared cut buffer during the steps below cannot disturb
      // the loop.
      const std::string bytes = field_state().cut;
      for (size_t i = 0; i < bytes.size(); ++i) {
        // A Return in the buffer acts like the key, with validation and a new row. kLeave does not
        // stop the yank; a refusal or a notification's status does.
        if (uint8_t(bytes[i]) == kReturn) {
          const int step = do_return(f);
          if (step != kStay && step != kLeave) return step;
          continue;
        }
        size_t n = 1;
        // In two-byte mode a byte with its high bit set starts a pair, which is inserted as one
        // character; `i` then skips the second byte.
        if (f->text_mode == kInputTwoByteMode && (uint8_t(bytes[i]) & 0x80) && i + 1 < bytes.size()) n = 2;
        insert(f, bytes.substr(i, n));
        i += n - 1;
      }
      return 0;
    }
    case kCmdNextRow:
    case kCmdPrevRow: {
      // Done while the old row is still active. The result is not used: a refused row has already
      // returned to its default and the step goes ahead.
      FIg_field_validate(f);
      FIg_field_justify(f);
      return code == kCmdNextRow ? FIg_field_next_row(f, 1) : FIg_field_prev_row(f, 1);
    }
    case kCmdTab: *ended = 1; return 0;
    case kCmdBackTab: *ended = -1; return 0;
    default: return 0;
  }
}

// The cursor cell: place and size; false when it does not lie inside the field's box.
bool cursor_cell(FI_gadget* f, int* x, int* y, int* w, int* h, std::string* ch) {
  const int place = place_of(f, f->active_row);
  if (place < 0 || f->rows.empty()) return false;
  const std::string& text = active_text(f);
  // Without echo the cell stays at the left edge, so its place does not tell how many characters
  // were typed.
  if (no_echo(f)) {
    *x = trunc_int(f->x1);
    ch->clear();
  } else {
    if (f->active_char < f->first_char) return false;
    const size_t from = byte_of(f, text, f->first_char), at = byte_of(f, text, f->active_char);
    *x = trunc_int(f->x1) + text_width(f, text.substr(from, at - from));
    *ch = char_at(f, text, f->active_char);
  }
  *y = trunc_int(f->y1) + place * f->row_height;
  *w = ch->empty() ? 0 : text_width(f, *ch);
  // Past the end of the text there is no character to measure, so the cell takes the field's
  // general character width.
  if (*w == 0) *w = f->text_width;
  *h = text_height(f, ch->empty() ? std::string(kHeightText) : *ch);
  // Edges are inclusive: a cell at x 100 with width 8 ends at 107, which may equal x2 but not
  // exceed it.
  return *x + *w - 1 <= trunc_int(f->x2) && *y + *h - 1 <= trunc_int(f->y2);
}

// Reads a keyboard event's bytes (routine 9).
std::string read_keys() {
  // The count is clamped before it is used, so the string stays within the buffer even for a
  // negative or too large count.
  char bytes[kInputKeyboardRead] = {};
  int count = 0;
  routine<FI_keyboard_t>(FI_GET_KEYBOARD_DATA)(bytes, &count);
  count = std::clamp(count, 0, kInputKeyboardRead);
  return std::string(bytes, size_t(count));
}

// Whether the multi-column field of a column was erased while its editor ran.
bool mcf_erased(const FI_gadget* f) {
  const FI_gadget* m = mcf_of(f);
  return m && (m->attrs & FI_NOT_DISPLAYED);
}

void show_cursor(FI_gadget* f, bool shown) {
  const int w = window_of(f);
  if (w < 0 || !field_on_screen(f)) return;
  // The bracket and the flush are supplied here; FIg_field_draw_cursor itself only draws and
  // expects its caller to provide them.
  e_begin(w);
  FIg_field_draw_cursor(f, w, shown);
  e_end(w);
  e_flush(w);
}

// Continues input in another gadget, handed back to FIg_begin_input.
void continue_in(FI_gadget* f, int label, int direction) {
  // next_label doubles as the pending flag, 0 meaning none. FIg_field_input picks it up after the
  // editor has returned, so the next gadget starts once this field has finished its own closing
  // steps.
  Field_input_state& s = field_state();
  s.next_label = label;
  s.next_direction = direction;
  s.next_from = f->label;
}

// The part of a field (or its list) under a point, by the common point test.
bool point_in(const FI_gadget* g, int x, int y) {
  return g && g->displayed && !(g->attrs & (FI_NOT_DISPLAYED | FI_DISABLED)) && g->x1 <= x &&
         x <= g->x2 && g->y1 <= y && y <= g->y2;
}

// Selects the active row (the selection rule, drawn) or releases it; in a column whose
// multi-column field selects whole rows, the same row of every column.
void set_selection(FI_gadget* f, bool on) {
  FI_gadget* m = mcf_of(f);
  // In a row-selecting multi-column field the pressed column stands for the whole row, but columns
  // whose mode is neither single nor multiple are left out.
  const bool rows = m && (m->mcf_mode & kMcfRowSelecting);
  const int row = f->active_row;
  std::vector<FI_gadget*> targets;
  if (rows) {
    for (FI_gadget* c : columns_of(m))
      if (c->select_mode == FI_SELECT_SINGLE || c->select_mode == FI_SELECT_MULTIPLE)
        targets.push_back(c);
  } else {
    targets.push_back(f);
  }
  for (FI_gadget* t : targets) {
    // Columns may hold fewer rows than the one pressed; those have nothing to select at this row.
    if (row < 0 || row >= input_row_count(t)) continue;
    // Single selection can release another row, whose index comes back here, so up to two rows
    // need drawing.
    const int released = select_row(t, row, on ? 1 : 0);
    redraw_row(t, row);
    if (released >= 0) redraw_row(t, released);
    // Linked gadgets are told when a row is selected, not when it is released.
    if (on) FIg_notify_linked(t);
  }
}

// Releases the field's selected row (mode 2), drawn.
void release_selected(FI_gadget* f) {
  const int row = f->selected_row;
  if (row < 0 || row >= input_row_count(f)) return;
  // Only the flag is cleared. selected_row keeps its value on purpose of the caller:
  // FIg_field_select_at compares it afterwards to recognise a press on the row that was selected.
  f->rows[size_t(row)].flags &= ~kRowSelected;
  redraw_row(f, row);
}

}  // namespace
}  // namespace fi

using namespace fi;

// ---- Cursor ---------------------------------------------------------------------------------

void FIg_field_draw_cursor(FI_gadget* f, int w, bool shown) {
  if (f->rows.empty() || !editing_mode(f)) return;
  int x = 0, y = 0, cw = 0, ch_h = 0;
  std::string ch;
  if (!cursor_cell(f, &x, &y, &cw, &ch_h, &ch)) return;
  const int on = slot_of(f, FIg_field_row_on_color(f, f->active_row));
  const int back = slot_of(f, FI_MED_GREY);
  // The shown cursor is the cell inverted: filled with the row's colour, its character in the
  // background grey. Removing it swaps the two colours, which restores the normal look.
  e_fg(w, shown ? on : back);
  e_fill(w, x, y, x + cw - 1, y + ch_h - 1);
  auto draw = [&](const char* text, int length, int ty) {
    routine<FI_draw_text_t>(FI_DRAW_TEXT)(w, f->font, text, length, x, ty);
  };
  // Without echo a mark replaces the character, and only while the cursor is shown; the grey fill
  // above is enough to remove it.
  if (no_echo(f)) {
    if (shown) {
      e_fg(w, back);
      draw(kCursorMark, 1, y - kCursorMarkRaise);
    }
    return;
  }
  if (ch.empty()) return;
  e_fg(w, shown ? back : on);
  draw(ch.c_str(), int(ch.size()), y);
}

void FIg_field_cursor_right(FI_gadget* f, int count) {
  for (int i = 0; i < count; ++i) {
    const int n = active_chars(f);
    // Without horizontal scrolling the cursor stops at the last visible place: with 8 visible from
    // character 0 it reaches 7, and the next step goes to the start of the row below. On the last
    // row that step does nothing.
    if (f->active_char < n && ((f->field_mode & kStHscroll) ||
                               f->active_char - f->first_char < f->visible_chars - 1)) {
      ++f->active_char;
      if (f->active_char - f->first_char >= f->visible_chars) FIg_field_scroll_right(f, 1);
    } else if (f->active_row + 1 < input_row_count(f)) {
      go_to_row(f, f->active_row + 1, 0);
    }
  }
}

void FIg_field_cursor_left(FI_gadget* f, int count) {
  for (int i = 0; i < count; ++i) {
    if (f->active_char > 0) {
      // The cursor moves first and the view follows it by one. From the start of a row it goes to
      // the end of the row above; at the start of the first row it stays.
      --f->active_char;
      if (f->active_char < f->first_char) FIg_field_scroll_left(f, 1);
    } else if (f->active_row > 0) {
      f->active_row -= 1;
      f->active_char = active_chars(f);
      keep_visible(f);
    }
  }
}

// ---- Rows -----------------------------------------------------------------------------------

int FIg_field_notify(FI_gadget* f, double value) { return notify_program(f, value); }

namespace {
// A step to another row tells the program of the row left, when the field notifies rows.
int notify_row_left(FI_gadget* f) {
  // Callers run this before they change active_row, because the value sent is the row being left.
  // A nonzero result makes them return without moving.
  if ((f->field_mode & kStNotifyRows) && f->form && f->form->notify)
    return FIg_field_notify(f, f->active_row);
  return 0;
}
}  // namespace

int FIg_field_next_row(FI_gadget* f, int count) {
  if (FI_gadget* m = mcf_of(f)) {
    if (const int status = notify_row_left(f)) return status;
    // The other columns first get as many rows as the current one, so that all of them can step to
    // the same row.
    for (FI_gadget* c : columns_of(m))
      if (c != f && input_row_count(c) != input_row_count(f)) FIg_resize_rows(c, input_row_count(f), 0);
    for (FI_gadget* c : columns_of(m)) {
      // Each column moves its own active row and stops at its last one; its cursor is cut back to
      // the new row's length.
      for (int i = 0; i < count && c->active_row + 1 < input_row_count(c); ++i) ++c->active_row;
      const int chars = chars_of(c, c->rows.empty() ? std::string() : c->rows[size_t(c->active_row)].text);
      if (c->active_char > chars) c->active_char = chars;
      if (c->active_row >= c->first_row + c->visible_rows)
        FIg_field_scroll_down(c, c->active_row - (c->first_row + c->visible_rows) + 1);
    }
    // The shared bar is synchronised once, after all columns have reached their place.
    FImcf_sync_vscroll(m);
    return 0;
  }
  if (const int status = notify_row_left(f)) return status;
  int scroll = 0;
  for (int i = 0; i < count; ++i) {
    if (f->active_row + 1 < input_row_count(f)) {
      ++f->active_row;
      f->active_char = std::min(f->active_char, active_chars(f));
      // Scrolling is counted and done in one call below. With first_row 0, 5 visible rows and
      // active row 4, three steps reach row 7 and count 3.
      if (f->active_row >= f->first_row + f->visible_rows + scroll) ++scroll;
    } else {
      // A step down on the last row moves the cursor to the end of its text; the counterpart in
      // FIg_field_prev_row goes to the start of the first row.
      f->active_char = active_chars(f);
    }
  }
  if (scroll) FIg_field_scroll_down(f, scroll);
  FIg_field_sync_vscroll(f);
  // The new row may be shorter than the horizontal scroll position, which would leave the cursor
  // out of view on the left.
  if (f->active_char < f->first_char) FIg_field_scroll_left(f, f->first_char - f->active_char);
  return 0;
}

int FIg_field_prev_row(FI_gadget* f, int count) {
  if (FI_gadget* m = mcf_of(f)) {
    if (const int status = notify_row_left(f)) return status;
    for (FI_gadget* c : columns_of(m)) {
      for (int i = 0; i < count && c->active_row > 0; ++i) --c->active_row;
      // A column scrolls only when its active row has passed above its first visible row, and by
      // exactly that distance.
      if (c->active_row < c->first_row) FIg_field_scroll_up(c, c->first_row - c->active_row);
    }
    FImcf_sync_vscroll(m);
    return 0;
  }
  if (const int status = notify_row_left(f)) return status;
  int scroll = 0;
  for (int i = 0; i < count; ++i) {
    if (f->active_row > 0) {
      --f->active_row;
      f->active_char = std::min(f->active_char, active_chars(f));
      // The mirror of the count in FIg_field_next_row: with first_row 3 and active row 3, two
      // steps reach row 1 and count 2.
      if (f->active_row < f->first_row - scroll) ++scroll;
    } else {
      f->active_char = 0;
    }
  }
  if (scroll) FIg_field_scroll_up(f, scroll);
  FIg_field_sync_vscroll(f);
  if (f->active_char < f->first_char) FIg_field_scroll_left(f, f->first_char - f->active_char);
  return 0;
}

// ---- Validation and justification ---------------------------------------------------------

int FIg_field_validate(FI_gadget* f) {
  if (f->rows.empty()) return 0;
  // A copy, so the text handed to the program's routine and compared with the list does not depend
  // on the row storage.
  const std::string text = active_text(f);
  bool refused = false;
  if (f->validate) {
    // The program's routine replaces the built-in checks altogether; only a return of 1 refuses
    // the text.
    refused = f->validate(text.c_str(), f->value_type) == 1;
  } else {
    // Equal limits mean that there is no range. With a range, text that does not begin with a
    // number is refused, and so is an empty row.
    if (f->low != f->high) {
      double v = 0;
      refused = !(std::sscanf(text.c_str(), kRangeFormat, &v) == 1 && f->low <= v && v <= f->high);
    }
    if ((f->field_mode & kStMustMatch) && f->list) {
      // Refused until a row of the list equals the text exactly, case and blanks included; an
      // empty list therefore refuses everything.
      refused = true;
      for (const FI_field_row& r : f->list->rows)
        if (r.text == text) refused = false;
    }
  }
  if (!refused) return 0;
  // The refused text is overwritten here, so callers may ignore the return value and still leave
  // an acceptable or default text behind. The default itself is not checked.
  active_text(f) = default_text(f, f->active_row);
  f->active_char = active_chars(f);
  keep_visible(f);
  redraw_row(f, f->active_row);
  return FI_VALUE_OUT_OF_RANGE;
}

void FIg_field_justify(FI_gadget* f) {
  if (f->rows.empty()) return;
  if (justify_row(f, f->active_row)) {
    // Justifying can change the length of the text, so the cursor is brought back inside it before
    // the row is drawn.
    if (f->active_char > active_chars(f)) f->active_char = active_chars(f);
    redraw_row(f, f->active_row);
  }
}

// ---- Pointer --------------------------------------------------------------------------------

void FIg_field_locate(FI_gadget* f, int x, int y) {
  FI_gadget* m = mcf_of(f);
  // A press needs a row to land on. In a multi-column field each empty column gets one, not just
  // the column pressed.
  if (f->rows.empty()) {
    if (m) {
      for (FI_gadget* c : columns_of(m))
        if (c->rows.empty()) FIg_resize_rows(c, 1, 0);
    } else {
      FIg_resize_rows(f, 1, 0);
    }
  }
  int place = f->row_height > 0 ? (y - trunc_int(f->y1)) / f->row_height : 0;
  // A press below the last row counts as one on the last row: with 4 rows from first_row 0, place
  // 6 becomes 3. Presses above the field give place 0.
  place = std::clamp(place, 0, std::max(input_row_count(f) - f->first_row - 1, 0));
  f->active_row = std::min(f->first_row + place, input_row_count(f) - 1);
  const std::string& text = active_text(f);
  const int n = chars_of(f, text);
  int k = 0, pos = trunc_int(f->x1);
  // Widths are added up until the character containing x is found. With x1 at 100, characters 8
  // wide and a press at 119, two characters end at 116 and the third would end at 124, so k is 2.
  // The walk stops at the last visible place.
  while (k < f->visible_chars - 1 && f->first_char + k < n) {
    const int cw = text_width(f, char_at(f, text, f->first_char + k));
    if (pos + cw > x) break;
    pos += cw;
    ++k;
  }
  if (f->first_char + k < n) {
    f->active_char = f->first_char + k;
  } else {
    f->active_char = n;
    // A row shorter than the scroll position would show nothing, so the view moves back to its
    // last character: a row of 3 with first_char 10 gives first_char 2.
    if (n < f->first_char) {
      f->first_char = n > 0 ? n - 1 : 0;
      redraw_rows(f);
    }
  }
  if (m) FImcf_copy_row_position(m, f);
}

int FIg_field_hit_part(FI_gadget* f, int x, int y, FI_gadget** part) {
  *part = nullptr;
  // The list and its bars are tested before the field, so they win wherever they overlap it.
  if (FI_gadget* list = f->list.get()) {
    for (FI_gadget* p : {list, list->hscroll[0].get(), list->hscroll[1].get(), list->vscroll.get()})
      if (point_in(p, x, y)) {
        *part = p;
        return 1;
      }
  }
  if (point_in(f, x, y)) {
    // The value tells the two areas of the field apart: with x2 at 200, a press from x 185 on
    // yields the button value, one further left the active row.
    f->value = x >= f->x2 - kButtonPress ? kListButtonValue : double(f->active_row);
    *part = f;
    return 1;
  }
  for (FI_gadget* p : {f->vscroll.get(), f->hscroll[0].get(), f->hscroll[1].get()})
    if (point_in(p, x, y)) {
      *part = p;
      return 1;
    }
  return 0;
}

int FIg_field_select_at(FI_gadget* f, int, int x, int y, int, int* complete, double* value) {
  *complete = 0;
  if (f->rows.empty()) return 0;
  FI_gadget* m = mcf_of(f);
  if (f->select_mode == FI_SELECT_SINGLE) {
    // A roll-through field answers a press by advancing one row; nothing is selected or reported.
    if (f->field_mode & kStRoll) {
      FIg_field_scroll_down(f, 1);
      return 0;
    }
    // The old selection is cleared before FIg_field_locate moves the active row. In a multi-column
    // field this covers each column in single mode.
    if (m) {
      for (FI_gadget* c : columns_of(m))
        if (c->select_mode == FI_SELECT_SINGLE) release_selected(c);
    } else {
      release_selected(f);
    }
    FIg_field_locate(f, x, y);
    // selected_row still names the earlier row here, so a second press on it releases the row
    // instead of selecting it again.
    if (f->selected_row == f->active_row) {
      set_selection(f, false);
      f->selected_row = -1;
    } else {
      set_selection(f, true);
    }
  } else if (f->select_mode == FI_SELECT_MULTIPLE) {
    FIg_field_locate(f, x, y);
    // In multiple selection the row's own flag decides, so each press toggles that row and leaves
    // the others alone.
    const bool on = f->active_row < input_row_count(f) && (f->rows[size_t(f->active_row)].flags & kRowSelected);
    if (on) {
      set_selection(f, false);
      f->selected_row = -1;
    } else {
      set_selection(f, true);
    }
  }
  FI_gadget* owner = f->owned_by;
  const bool popped_list = (f->field_mode & kStIsList) && owner && !(f->attrs & FI_NOT_DISPLAYED) &&
                           (owner->field_mode & kStPopup);
  // With pick and close, the list goes away and its row's text is written into the active row of
  // the field that owns it.
  if (popped_list && (owner->field_mode & kStPickClose)) {
    FIg_field_list_pop_down(f);
    const std::string text = input_row_count(f) > 0 ? f->rows[size_t(f->active_row)].text : std::string();
    if (owner->form)
      FIg_set_row_text(owner->form, owner->label, owner->active_row, -1, text.c_str(), 0);
    // Only an owner in review mode is reported to the program here. For an owner being edited,
    // FIg_field_edit makes that report when its input ends.
    if (owner->select_mode == FI_SELECT_REVIEW &&
        ((owner->field_mode & kStNotifyRows) || !(owner->attrs & FI_NO_NOTIFY))) {
      int consumed = 0;
      return FIg_field_list_pick(owner, &consumed, owner->active_row);
    }
    return 0;
  }
  *value = f->active_row;
  if ((f->field_mode & kStNotifyRows) || !(f->attrs & FI_NO_NOTIFY)) {
    int consumed = 0;
    return FIg_field_list_pick(f, &consumed, *value);
  }
  return 0;
}

int FIg_field_input(FI_gadget* f, int w, int x, int y, int transition, int* complete,
                    double* value) {
  *complete = 0;
  *value = f->value;
  FI_gadget* m = mcf_of(f);
  // A press on the button area opens the list first, so that the steps below already find it
  // displayed.
  if (has_popup_list(f) && x >= f->x2 - kButtonPress) FIg_field_list_pop_up(f);
  if (f->select_mode == FI_SELECT_SINGLE || f->select_mode == FI_SELECT_MULTIPLE) {
    if (m) field_state().mcf_press = false;
    if (const int status = FIg_field_select_at(f, w, x, y, transition, complete, value))
      return status;
    if (m && !(f->attrs & FI_NO_NOTIFY))
      if (const int status = FIg_field_notify(f, *value)) return status;
  } else {
    // The cursor is placed before the editor starts, as the editor begins at the current row and
    // character. The 0 passed on means that no other gadget led here.
    if (editing_mode(f)) FIg_field_locate(f, x, y);
    if (const int status = FIg_field_edit(f, 1, 0)) return status;
    // Input that moved on (Tab, back) goes on in the next gadget.
    Field_input_state& s = field_state();
    if (s.next_label != 0) {
      FI_gadget* next = FIf_find_gadget(f->form, s.next_label);
      // Copied and cleared before the next gadget begins, because its own input can store a new
      // continuation in the same shared state.
      const int direction = s.next_direction, from = s.next_from;
      s.next_label = 0;
      if (next)
        if (const int status = FIg_begin_input(next, direction, from)) return status;
      if (FIf_check_gadget(f->form, f->label) != 0) return FIf_check_gadget(f->form, f->label);
    }
  }
  // Closes a list that is still open when the input ends, except when this gadget is itself the
  // list.
  if (field_state().list_popped && !(f->field_mode & kStIsList) && f->list &&
      !(f->list->attrs & FI_NOT_DISPLAYED) && (f->field_mode & kStPopup))
    FIg_field_list_pop_down(f->list.get());
  *complete = m && editing_mode(f) ? 1 : 0;
  return 0;
}

// ---- The editor -----------------------------------------------------------------------------

int FIg_field_select_keys(FI_gadget* f, int, int* complete, double* value, int* status) {
  *complete = 0;
  *status = 0;
  for (;;) {
    uint32_t kind = 0;
    // Any event other than typing, or a failed wait, ends the loop with 0: neither forward nor
    // back.
    if (env<int (*)(uint32_t, uint32_t*)>(kWaitNext)(kEditEvents, &kind) != 0 ||
        !(kind & KEYBOARD_EVENT))
      return 0;
    const std::string keys = read_keys();
    for (char c : keys) {
      const uint8_t raw = uint8_t(c);
      // Raw bytes are examined before the translation: back gives -1, Tab and Return give 1, and
      // FIg_field_edit turns the sign into a move to the previous or next gadget.
      if (raw == kRawBackTab) return -1;
      if (raw == kRawTab || raw == kReturn) return 1;
      if (raw == kBlank) {
        int x = 0, y = 0, cw = 0, ch = 0;
        std::string text;
        // The blank key acts as a press at the cursor cell. When that cell is not visible, the
        // left edge of the active row's line is used, or of the first line when the row is
        // scrolled out.
        if (!cursor_cell(f, &x, &y, &cw, &ch, &text)) {
          x = trunc_int(f->x1);
          y = trunc_int(f->y1) + std::max(place_of(f, f->active_row), 0) * f->row_height;
        }
        *status = FIg_field_select_at(f, window_of(f), x, y, 1, complete, value);
        if (*status) return 0;
        continue;
      }
      uint8_t code = raw;
      // The routine rewrites `code` in place; a byte that is no command is ignored, since nothing
      // can be typed in this mode.
      if (routine<FI_map_character_t>(FI_MAP_CHARACTER)(&code) != 1) continue;
      int s = 0;
      switch (code) {
        // With no text cursor in these modes, the horizontal keys scroll the view.
        case kCmdBack: FIg_field_scroll_left(f, 1); break;
        case kCmdForward: FIg_field_scroll_right(f, 1); break;
        case kCmdNextRow: s = FIg_field_next_row(f, 1); break;
        case kCmdPrevRow: s = FIg_field_prev_row(f, 1); break;
        default: break;
      }
      if (s) {
        *status = s;
        return 0;
      }
    }
  }
}

int FIg_field_edit_loop(FI_gadget* f, int w, int* complete, double* value, int* status) {
  *status = 0;
  *value = f->active_row;
  Field_input_state& state = field_state();
  const bool review = f->select_mode == FI_SELECT_REVIEW;
  // Form and label are kept apart from the field, because program code run by a command may free
  // it; FIf_check_gadget can then be asked without touching `f`.
  FI_form* form = f->form;
  const int label = f->label;
  auto leave_with_zero = [&] {
    *complete = 0;
    state.next_column = true;
    if (has_popup_list(f) && !(f->list->attrs & FI_NOT_DISPLAYED)) FIg_erase_record(f->list.get());
    return 0;
  };
  if (!review) {
    // Clearing happens once as the editor starts, and again below for each row entered by a press.
    if ((f->field_mode & kStClearOnInput) && !active_text(f).empty()) {
      active_text(f).clear();
      f->active_char = f->first_char = 0;
      redraw_rows(f);
    }
    show_cursor(f, true);
  }
  for (;;) {
    uint32_t kind = 0;
    if (env<int (*)(uint32_t, uint32_t*)>(kWaitNext)(kEditEvents, &kind) != 0 ||
        !(kind & kEditEvents))
      return leave_with_zero();
    if (kind & KEYBOARD_EVENT) {
      // Review mode reads the keys too, so that the event is consumed, and then drops them.
      const std::string keys = read_keys();
      if (review) continue;
      // The cursor comes off before the text changes, since removing it redraws the character
      // under it. Without echo the cell does not move and can stay.
      if (!no_echo(f)) show_cursor(f, false);
      redraw_patterned(f);
      for (size_t i = 0; i < keys.size(); ++i) {
        uint8_t code = uint8_t(keys[i]);
        const bool is_command = routine<FI_map_character_t>(FI_MAP_CHARACTER)(&code) == 1;
        if (is_command) {
          int ended = 0;
          // A status ends the loop at once; the remaining bytes of this event are dropped.
          if (const int s = command(f, code, &ended)) {
            *status = s;
            return 0;
          }
          if (FIf_check_gadget(form, label) != 0) return 0;
          if (ended) return ended;
          continue;
        }
        if (code == kReturn) {
          const int step = do_return(f);
          // Three outcomes are told apart: another status (from the notification) ends with 0, a
          // refusal or kLeave ends below with 2, and kStay goes on with the next byte.
          if (step != kStay && step != kLeave && step != FI_VALUE_OUT_OF_RANGE) {
            *status = step;
            return 0;
          }
          if (step != kStay) {
            if (step == FI_VALUE_OUT_OF_RANGE) *status = step;
            *complete = is_column(f) ? 1 : 0;
            state.next_column = false;
            if (no_echo(f)) show_cursor(f, false);
            return 2;
          }
          continue;
        }
        std::string ch(1, char(code));
        // The second byte is taken from the same read and skipped by the loop, so the pair is
        // inserted as one character.
        if (f->text_mode == kInputTwoByteMode && (code & 0x80) && i + 1 < keys.size()) ch.push_back(keys[++i]);
        insert(f, ch);
      }
      if (!mcf_erased(f)) show_cursor(f, true);
      continue;
    }
    if (kind & BUTTON_EVENT) {
      int bw = -1, x = 0, y = 0, button = 0, transition = 0, time = 0;
      using Button = int (*)(int*, int*, int*, int*, int*, int*);
      // The press is only looked at here and fetched further down. One in another window, with
      // another button or outside the field's parts thus stays queued for whoever handles it after
      // the editor has ended.
      env<Button>(kPeekButton)(&bw, &x, &y, &button, &transition, &time);
      if (bw != w || button != kFiSelectButton) return leave_with_zero();
      if (transition == 0) {
        // A release (of the press that began the input) is taken and changes nothing.
        env<Button>(kGetButton)(&bw, &x, &y, &button, &transition, &time);
        continue;
      }
      FI_gadget* part = nullptr;
      if (FI_gadget* m = mcf_of(f)) {
        FI_gadget* hit = nullptr;
        if (!(FI_routines_of(FI_MULTI_COL).hit && FI_routines_of(FI_MULTI_COL).hit(m, x, y, &hit)))
          return leave_with_zero();
        field_state().mcf_press = true;
      }
      if (!FIg_field_hit_part(f, x, y, &part) || !part) return leave_with_zero();
      env<Button>(kGetButton)(&bw, &x, &y, &button, &transition, &time);
      if (part == f) {
        if (has_popup_list(f) && x >= f->x2 - kButtonPress) FIg_field_list_pop_up(f);
        // The row being left is checked, justified and reported while it is still the active one;
        // FIg_field_locate below moves to the row pressed.
        FIg_field_validate(f);
        FIg_field_justify(f);
        if ((f->field_mode & kStNotifyRows) && form->notify)
          if (const int s = FIg_field_notify(f, f->active_row)) {
            *status = s;
            return 0;
          }
        if (!review) {
          show_cursor(f, false);
          redraw_patterned(f);
          FIg_field_locate(f, x, y);
          if (f->field_mode & kStClearOnInput) {
            active_text(f).clear();
            f->active_char = f->first_char = 0;
            redraw_row(f, f->active_row);
          }
        }
      } else if (part == f->hscroll[0].get() || part == f->hscroll[1].get()) {
        FIg_field_hscroll_repeat(f, part == f->hscroll[1].get() ? 1 : 0, transition == 1);
      } else {
        int done = 0;
        double v = 0;
        // The list and the bars run their own input from inside the editor. Afterwards the field
        // may be gone, hence the check before `f` is used again.
        if (const int s = FIg_process_input(part, w, x, y, transition, &done, &v)) {
          *status = s;
          return 0;
        }
        if (FIf_check_gadget(form, label) != 0) return 0;
        if (f->list && (part == f->list.get())) *value = f->active_row;
        // A field with neither a next nor a previous gadget ends its input once its list has
        // closed; one in a chain goes on editing.
        if (has_popup_list(f) && f->next <= 0 && f->previous <= 0 &&
            (f->list->attrs & FI_NOT_DISPLAYED))
          return leave_with_zero();
      }
      if (!review) show_cursor(f, true);
      if (review && has_popup_list(f) && (f->list->attrs & FI_NOT_DISPLAYED))
        return leave_with_zero();
      continue;
    }
    return leave_with_zero();
  }
}

int FIg_field_edit(FI_gadget* f, int direction, int from) {
  const int mode = f->select_mode;
  FI_form* form = f->form;
  const int label = f->label;
  FI_gadget* m = mcf_of(f);
  // A field that is part of a chain, or was reached from another gadget, is highlighted while it
  // has the input.
  auto lit_field = [&] { return f->next > 0 || from > 0; };
  if (mode != FI_SELECT_REVIEW) {
    if (lit_field()) FIg_hilite_record(f);
    else if (m && m->next > 0) FIg_hilite_record(m);
    // Only a forward move records where the input came from. Coming back keeps the earlier link,
    // so repeated back steps walk the chain instead of bouncing between two gadgets.
    if (direction == 1) f->previous = from;
  }
  const int previous = f->previous;
  int r = 0, complete = 0, status = 0;
  double value = 0;
  const int w = window_of(f);
  if (mode == FI_SELECT_REVIEW) {
    r = 1;
    if (has_popup_list(f) && !(f->list->attrs & FI_NOT_DISPLAYED))
      r = FIg_field_edit_loop(f, w, &complete, &value, &status);
  } else if (mode == FI_SELECT_SINGLE || mode == FI_SELECT_MULTIPLE) {
    r = FIg_field_select_keys(f, w, &complete, &value, &status);
  } else {
    if (m) {
      for (FI_gadget* c : columns_of(m))
        if (c->rows.empty()) FIg_resize_rows(c, 1, 0);
      // The multi-column field runs the typing across its columns; r stays 0, so no move to
      // another gadget starts from here.
      status = FImcf_edit(m, direction, from);
      r = 0;
    } else {
      if (f->rows.empty()) FIg_resize_rows(f, 1, 0);
      r = FIg_field_edit_loop(f, w, &complete, &value, &status);
      // The editor may have run program code that removed the field, so this comes before the
      // cursor is taken off.
      if (FIf_check_gadget(form, label) != 0) return status ? status : FIf_check_gadget(form, label);
      show_cursor(f, false);
      redraw_patterned(f);
    }
  }
  if (status) {
    if (FIf_check_gadget(form, label) == 0) FIg_unhilite_record(f);
    return status;
  }
  if (FIf_check_gadget(form, label) != 0) return FIf_check_gadget(form, label);
  if (mode == FI_SELECT_REVIEW) return 0;
  if (lit_field()) FIg_unhilite_record(f);
  else if (m && (m->next > 0 || from > 0) && (!complete || r != 0)) FIg_unhilite_record(m);
  // Covers the ways out that did not check the row, such as Tab or a press elsewhere. After Return
  // it simply runs again.
  FIg_field_validate(f);
  FIg_field_justify(f);
  if (!(f->attrs & FI_NO_NOTIFY)) {
    int consumed = 0;
    if (const int s = FIg_field_list_pick(f, &consumed, f->active_row)) return s;
  }
  if (r != 0 && field_state().list_popped && f->list && !(f->list->attrs & FI_NOT_DISPLAYED))
    FIg_field_list_pop_down(f->list.get());
  auto pass_on = [&](int target, int dir, bool any_status) -> int {
    FI_gadget* n = FIf_find_gadget(form, target);
    if (!n) return 0;
    // The program is told before the next gadget gets the input, and may remove it in doing so. A
    // forward move stops on any nonzero status, a backward one only when the form or the gadget no
    // longer exists.
    if (form->initial_notify && (n->attrs & FI_INITIAL_NOTIFY)) {
      form->initial_notify(form->user_value, target, n->value, form);
      const int s = FIf_check_gadget(form, target);
      if (s != 0 && (any_status || s == FI_NO_SUCH_FORM || s == FI_NO_SUCH_GADGET)) return s;
    }
    continue_in(f, target, dir);
    return 0;
  };
  // Tab (1) and Return (2) go forward with direction 1; back (-1) uses direction 0 and the link
  // read before the editor ran.
  if (r > 0 && f->next > 0) return pass_on(f->next, 1, true);
  if (r < 0 && previous > 0) return pass_on(previous, 0, false);
  return 0;
}
