// The field's rows and data: finding a field (or a column of a multi-column field), number
// formats, selection modes and the selection rule, row texts and values with their clamp,
// word wrap and justification, default rows, the mode bits with the parts they create or
// free, row counts, deletion, the attached list's rows, and the row storage itself.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "forms/fi_field.h"
#include "forms/fi_values.h"

namespace fi {
namespace {

constexpr size_t kBufferStep = 64;   // row texts grow in steps of this many bytes
// FIg_resize_rows starts the row storage at this capacity and doubles it from there, so adding
// rows one at a time seldom moves them.
constexpr size_t kFirstRowSlots = 16;
// Accepted selection modes run from 0 to 4 and field types from 0 to 2; the setters refuse
// anything else.
constexpr int kModeCount = 5, kTypeCount = 3;
constexpr char kDefaultIntegerFormat[] = "%d", kDefaultRealFormat[] = "%lG";
// The "l" matters here: scanf needs it to store into a double, while printf ignores it for real
// conversions.
constexpr char kReadFormat[] = "%le";
// The second list must stay a subset of the first, since format_number uses it to tell integer
// conversions from real ones.
constexpr char kConversions[] = "diouxXeEfFgG", kIntegerConversions[] = "diouxX";

int field_count_of(const FI_gadget* f) { return int(f->rows.size()); }
bool row_ok(const FI_gadget* f, int row) { return row >= 0 && row < field_count_of(f); }

// A text as the row keeps it: the bytes before the first zero.
std::string as_row_text(const char* text) { return text ? std::string(text) : std::string(); }

// The first n characters of a text.
std::string first_chars(const FI_gadget* f, const std::string& text, int n) {
  // The cut is made at a byte offset taken from byte_of, because the count is in characters of the
  // field's text mode and those need not be one byte each.
  return text.substr(0, byte_of(f, text, n));
}

// Clamps the row of a write and grows the rows to it: the row, or -1 when it lies past
// what a field holds.
int clamp_and_grow(FI_gadget* f, int row) {
  if (row < 0) row = 0;
  if (f->max_rows > 0 && row > f->max_rows) row = f->max_rows - 1;
  if (row > kLastRow) return -1;
  // The growth is not passed to sister columns (last argument 0), so a write to one column leaves
  // the row counts of the others alone.
  if (row >= field_count_of(f)) FIg_resize_rows(f, row + 1, 0);
  return row;
}

// Rows from `row` on take the pieces (text and new-line flag), rows added as needed.
void store_pieces(FI_gadget* f, int row, const std::vector<std::pair<std::string, uint8_t>>& pieces) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    const int r = row + int(i);
    // Pieces that would go past the last possible row are dropped; the rows already stored stay.
    if (r > kLastRow) break;
    if (r >= field_count_of(f)) FIg_resize_rows(f, r + 1, 0);
    // The row must exist before its buffer is sized, because FIg_size_row_buffer ignores rows
    // outside the field.
    FIg_size_row_buffer(f, r, int(pieces[i].first.size()) + 1);
    f->rows[size_t(r)].text = pieces[i].first;
    // The flag belongs to the row that follows a new-line, not to the one that ends with it;
    // FIg_get_row_text therefore looks at the next row's flag to put the character back.
    f->rows[size_t(r)].newline = pieces[i].second;
  }
}

// Breaks a text into rows of at most `width` bytes, at the last blank of each piece when
// it has one, and at every new-line.
std::vector<std::pair<std::string, uint8_t>> wrap_text(const std::string& text, int width) {
  std::vector<std::pair<std::string, uint8_t>> pieces;
  // A width below 1 would never let a piece advance, so one byte per row is the least.
  if (width < 1) width = 1;
  size_t start = 0;
  // With "ab\ncd" the pieces are "ab" with flag 0 and "cd" with flag 1. A break made for width
  // clears the flag again, so only real new-lines are remembered.
  bool pending = false;  // the piece before ended at a new-line
  for (;;) {
    size_t blank = std::string::npos;
    size_t i = start;
    for (;; ++i) {
      // New-lines are tested before the width, so a piece of exactly `width` bytes followed by a
      // new-line ends there and produces no extra empty row.
      if (i < text.size() && text[i] == '\n') {
        pieces.emplace_back(text.substr(start, i - start), pending ? 1 : 0);
        pending = true;
        start = i + 1;
        break;
      }
      if (i == text.size() && int(i - start) < width) {
        // An empty text still gives one empty piece, so storing it clears the row instead of
        // leaving the old text in place.
        if (i > start || pieces.empty()) pieces.emplace_back(text.substr(start), pending ? 1 : 0);
        return pieces;
      }
      if (int(i - start) == width) {
        // No blank in the piece: the word is cut hard at the width, and nothing is skipped because
        // the byte at i opens the next piece.
        if (blank == std::string::npos) {
          pieces.emplace_back(text.substr(start, size_t(width)), pending ? 1 : 0);
          start = i;
        } else {
          // The blank at the break is dropped from both rows. With width 8, "hello world foo"
          // becomes "hello", "world" and "foo": the first piece reaches byte 8, goes back to the
          // blank at 5 and restarts at 6.
          pieces.emplace_back(text.substr(start, blank - start), pending ? 1 : 0);
          start = blank + 1;
        }
        pending = false;
        break;
      }
      // Recorded only after the width test, so `blank` always lies inside the current piece and
      // start moves forward on each round.
      if (text[i] == ' ') blank = i;
    }
    // A new-line that ends the text leaves nothing after it, and no empty last row is made for it.
    if (start >= text.size()) return pieces;
  }
}

// Breaks a printed number into pieces of at most m characters, each ending after the last
// blank it holds.
std::vector<std::string> wrap_number(const FI_gadget* f, const std::string& text, int m) {
  // Unlike wrap_text, blanks are kept, so the pieces joined together give the printed text again.
  // With m = 6, "12 345 678" gives "12 ", "345 " and "678". m must be at least 1, or the loop
  // would take nothing off the rest.
  std::vector<std::string> pieces;
  std::string rest = text;
  while (!rest.empty()) {
    const std::string next = first_chars(f, rest, m);
    size_t cut = next.size();
    const size_t blank = next.find_last_of(' ');
    // The last piece is taken whole even if it holds blanks; only a piece with more text behind it
    // is cut back.
    if (next.size() < rest.size() && blank != std::string::npos) cut = blank + 1;
    pieces.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
  }
  // Callers can count on at least one piece.
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

// Draws a changed row and the row the selection released.
void redraw_changed(FI_gadget* f, int row, int released) {
  if (!field_on_screen(f)) return;
  redraw_row(f, row);
  // `released` is what select_row returned: -1 when no other row lost its selection.
  if (released >= 0 && released != row) redraw_row(f, released);
}

// The list of a field found by label and column, with the status of the lookup.
int find_list(FI_form* form, int label, int column, FI_gadget** list) {
  FI_gadget* f = nullptr;
  *list = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  // A field without an attached list gives the same status as a gadget of the wrong type.
  if (!f->list || f->list->type != FI_FIELD) return FI_INVALID_GADGET_TYPE;
  *list = f->list.get();
  return 0;
}

// Takes the attached list off the screen and out of the form. The order matters: erasing and
// giving back the label both read the list record, so the pointer is reset last. Without a list it
// does nothing.
void drop_list(FI_gadget* f) {
  if (!f->list) return;
  if (f->list->displayed && window_of(f) >= 0) FIg_erase_record(f->list.get());
  // Frees what the list itself holds and returns the labels of its parts; the list's own label is
  // returned on the next line.
  FIg_field_free(f->list.get());
  give_back_label(f->form, f->list->label);
  f->list.reset();
}

// Same order as drop_list: erase while the record still exists, return its label, then release it.
void drop_vscroll(FI_gadget* f) {
  if (!f->vscroll) return;
  if (f->vscroll->displayed && window_of(f) >= 0) FIg_erase_record(f->vscroll.get());
  give_back_label(f->form, f->vscroll->label);
  f->vscroll.reset();
}

// The parts of a multi-column field's columns: a column passes row counts and positions
// to its sister columns.
void pass_position(FI_gadget* f) {
  // Only the numbers are copied; the caller redraws the columns. A field that is not a column has
  // no sisters and nothing happens.
  FI_gadget* m = mcf_of(f);
  if (!m) return;
  for (FI_gadget* c : columns_of(m)) {
    if (c == f) continue;
    c->active_row = f->active_row;
    c->first_row = f->first_row;
  }
}

}  // namespace

// ---- Shared helpers ----------------------------------------------------------------------

int chars_of(const FI_gadget* g, const std::string& text) {
  // Counts characters by the field's text mode through the routine registered for FI_STRLEN. A
  // negative answer counts as an empty text, so callers can use the result in arithmetic without
  // checking it.
  const int n = routine<FI_strlen_t>(FI_STRLEN)(text.c_str(), g->text_mode);
  return n < 0 ? 0 : n;
}

// Turns a character count into a byte offset through the FI_MOVE_INDEX routine. The result is kept
// within 0 and the text's size, so it can go straight to substr; a negative answer gives 0, hence
// an empty prefix.
size_t byte_of(const FI_gadget* g, const std::string& text, int n) {
  if (n <= 0) return 0;
  const int at = routine<FI_move_index_t>(FI_MOVE_INDEX)(text.c_str(), 0, n, g->text_mode);
  if (at < 0) return 0;
  return std::min(size_t(at), text.size());
}

// Returns the multi-column parent only when the column bit is set and the parent really has that
// type; otherwise null. Code here uses a null result to mean that the field stands alone.
FI_gadget* mcf_of(const FI_gadget* f) {
  if (!f || !(f->field_mode & kStColumn) || !f->parent || f->parent->type != FI_MULTI_COL)
    return nullptr;
  return f->parent;
}

// Columns come in slot order, with empty slots and other gadget types skipped. Column numbers
// index this list, not the slots: with slots field, empty, field, column 1 is the third slot. The
// pointers are borrowed from the parent.
std::vector<FI_gadget*> columns_of(const FI_gadget* m) {
  std::vector<FI_gadget*> columns;
  if (!m) return columns;
  for (const auto& slot : m->slots)
    if (slot && slot->type == FI_FIELD) columns.push_back(slot.get());
  return columns;
}

// Parts created by the library get negative labels, counted downwards. After -5 is taken the mark
// moves to -6. Without a form or a free label the result is kFiNoLabel.
int take_negative_label(FI_form* form) {
  int label = kFiNoLabel;
  if (!form || FIf_next_free_negative_label(form, &label) != 0) return kFiNoLabel;
  // The lowest int has no value below it, so the mark stays put there instead of overflowing.
  if (label > INT32_MIN) form->next_negative = label - 1;
  return label;
}

// Moves the mark back up so the label can be handed out again: with the mark at -6, returning -5
// sets it to -5. Labels of zero or above, and those at or below the mark, change nothing.
void give_back_label(FI_form* form, int label) {
  if (form && label < 0 && label > form->next_negative) form->next_negative = label;
}

int window_of(const FI_gadget* g) { return g && g->form ? g->form->window : -1; }

// A field counts as on screen when its form has a window, it has been displayed and neither it nor
// its multi-column parent is marked hidden. The redraw helpers rely on this test.
bool field_on_screen(const FI_gadget* f) {
  if (window_of(f) < 0 || !f->displayed || (f->attrs & FI_NOT_DISPLAYED)) return false;
  const FI_gadget* m = mcf_of(f);
  return !m || !(m->attrs & FI_NOT_DISPLAYED);
}

// Fields with a list or in roll mode carry a button at the right; rows_right takes its width off
// the room for text.
bool has_button_area(const FI_gadget* f) { return f->list || (f->field_mode & kStRoll); }

int rows_right(const FI_gadget* f) {
  return trunc_int(has_button_area(f) ? f->x2 - kButtonArea : f->x2);
}

// Place of a row among the visible ones, counted from 0, or -1 when scrolled out. With first_row
// 10 and 5 visible rows, row 12 is at 2 and row 15 at -1.
int place_of(const FI_gadget* f, int row) {
  const int place = row - f->first_row;
  return place >= 0 && place < f->visible_rows ? place : -1;
}

// Holds the selection rule for the row setters. In single mode, selecting row 5 while row 2 is
// selected clears row 2's flag and returns 2, so that the caller can redraw it. In other modes
// earlier rows keep their flags and selected_row just names the latest one.
int select_row(FI_gadget* f, int row, int flag) {
  int released = -1;
  const int n = field_count_of(f);
  // This has to run before selected_row is overwritten, as it needs the old row.
  if (flag && f->select_mode == FI_SELECT_SINGLE && f->selected_row >= 0 &&
      f->selected_row < n && f->selected_row != row) {
    f->rows[size_t(f->selected_row)].flags &= ~kRowSelected;
    released = f->selected_row;
  }
  // Clearing some other row leaves selected_row where it is.
  if (!flag && row == f->selected_row) f->selected_row = -1;
  if (flag) f->selected_row = row;
  if (row_ok(f, row)) {
    if (flag) f->rows[size_t(row)].flags |= kRowSelected;
    else f->rows[size_t(row)].flags &= ~kRowSelected;
  }
  return released;
}

// Rebuilds the row as leading blanks plus its text without outer blanks, and tells whether the row
// changed. With max_chars 10, "abc" gets 7 blanks when right-justified and 3 when centred. Since
// old blanks are stripped first, justifying a row twice gives the same text.
bool justify_row(FI_gadget* f, int row) {
  if ((f->justification != kJustifyRight && f->justification != kJustifyCentre) ||
      (f->field_mode & kStHscroll) || !row_ok(f, row))
    return false;
  std::string& t = f->rows[size_t(row)].text;
  const size_t begin = t.find_first_not_of(' ');
  if (begin == std::string::npos) return false;  // empty or all blanks: stays as it was
  const size_t end = t.find_last_not_of(' ');
  const std::string core = t.substr(begin, end - begin + 1);
  int blanks = f->max_chars - chars_of(f, core);
  // A text longer than max_chars, or a field with no limit (0), gets no padding and only loses its
  // outer blanks.
  if (blanks < 0) blanks = 0;
  if (f->justification == kJustifyCentre) blanks /= 2;
  const std::string justified = std::string(size_t(blanks), ' ') + core;
  if (justified == t) return false;
  t = justified;
  return true;
}

namespace {

// The one numeric conversion of a format: its letter and length modifier; false unless
// there is exactly one and nothing else converts ("%%" prints a percent sign).
bool one_conversion(const std::string& format, char* letter, std::string* modifier) {
  // The format is later handed to snprintf with exactly one argument, so a second conversion would
  // read an argument that is not there. "%5.2f mm" passes with letter f; "%d of %d" fails on the
  // count, "%*d" fails at the star, and "100%%" fails because it converts nothing.
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::strchr("-+ #0'", format[i])) ++i;
    while (i < format.size() && std::isdigit(uint8_t(format[i]))) ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && std::isdigit(uint8_t(format[i]))) ++i;
    }
    // Cleared for each conversion, so the modifier returned goes with the letter returned.
    modifier->clear();
    while (i < format.size() && std::strchr("hlLqjzt", format[i])) modifier->push_back(format[i++]);
    // Also catches a format that ends in the middle of a conversion, such as a lone percent sign
    // at the end.
    if (i >= format.size() || !std::strchr(kConversions, format[i])) return false;
    *letter = format[i];
    ++conversions;
  }
  return conversions == 1;
}

// A printf of one argument, whole however long.
template <typename T>
std::string printed(const char* format, T arg) {
  // The first call only measures; the second prints into a string of that size. An error or an
  // empty result gives an empty text.
  const int n = std::snprintf(nullptr, 0, format, arg);
  if (n <= 0) return std::string();
  // One byte more for the terminating zero that snprintf writes; the resize below takes it off
  // again.
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, arg);
  out.resize(size_t(n));
  return out;
}

}  // namespace

// Checks the form of the format, not whether it suits the field's type; format_number settles that
// when printing. `conversion` may be null.
bool valid_format(const std::string& format, char* conversion) {
  char letter = 0;
  std::string modifier;
  if (!one_conversion(format, &letter, &modifier)) return false;
  if (conversion) *conversion = letter;
  return true;
}

// Prints with the field's own format when it fits the value type and with the default otherwise.
// An integer field with "%6.2f" prints 3.7 as "3", and a real field with "%d" prints it as "3.7".
std::string format_number(const FI_gadget* f, double value) {
  char letter = 0;
  std::string modifier;
  const bool usable = !f->format.empty() && f->value_type != FI_FIELD_TEXT &&
                      one_conversion(f->format, &letter, &modifier);
  const bool integral = usable && std::strchr(kIntegerConversions, letter) != nullptr;
  // Integers print the value truncated, kept within the 64-bit range.
  double whole = std::trunc(value);
  // Only a NaN differs from itself; it prints as 0 in integer form, because converting it to an
  // integer is undefined.
  if (!(whole == whole)) whole = 0;
  // The bound lies just below 2^63 (about 9.223e18), so the conversion to long long stays in
  // range.
  whole = std::clamp(whole, -9.2e18, 9.2e18);
  const long long w = (long long)whole;
  // Reached for a missing format, a text field, or a conversion of the other kind. Passing a
  // double to an integer conversion, or the reverse, would be undefined.
  if (!usable || (f->value_type == FI_FIELD_INTEGER) != integral) {
    if (f->value_type == FI_FIELD_INTEGER)
      return printed(kDefaultIntegerFormat, int(std::clamp(whole, -2147483648.0, 2147483647.0)));
    return printed(kDefaultRealFormat, value);
  }
  // The argument type the conversion's length modifier names.
  const char* format = f->format.c_str();
  // A real conversion takes a double unless the modifier is "L", which needs a long double.
  if (!integral) return modifier == "L" ? printed(format, (long double)value) : printed(format, value);
  const bool sign = letter == 'd' || letter == 'i';
  // The value is first narrowed to the named type and then passed as int or unsigned, as variable
  // arguments are promoted. With "%hhd", 300 prints as 44.
  if (modifier == "hh") return sign ? printed(format, int((signed char)w)) : printed(format, unsigned((unsigned char)w));
  if (modifier == "h") return sign ? printed(format, int(short(w))) : printed(format, unsigned((unsigned short)w));
  if (modifier == "l") return sign ? printed(format, long(w)) : printed(format, (unsigned long)w);
  if (modifier == "ll" || modifier == "q") return sign ? printed(format, w) : printed(format, (unsigned long long)w);
  if (modifier == "j") return sign ? printed(format, intmax_t(w)) : printed(format, uintmax_t(w));
  if (modifier == "z") return printed(format, size_t(w));
  if (modifier == "t") return printed(format, ptrdiff_t(w));
  return sign ? printed(format, int(w)) : printed(format, unsigned(w));
}

// Calls the program's notify routine, if there is one, and returns what FIf_check_gadget says of
// the label afterwards. A column reports under its multi-column parent's label.
int notify_program(FI_gadget* f, double value) {
  FI_form* form = f->form;
  if (!form || !form->notify) return 0;
  const FI_gadget* m = mcf_of(f);
  // Read before the call: the program's routine gets the form and may change it, so f is not used
  // again after it returns.
  const int label = m ? m->label : f->label;
  form->notify(form->user_value, label, value, form);
  return FIf_check_gadget(form, label);
}

void redraw_row(FI_gadget* f, int row) {
  const int w = window_of(f);
  // A row scrolled out of the visible part is skipped, so callers may pass a row without testing
  // its place.
  if (!field_on_screen(f) || row < 0 || place_of(f, row) < 0) return;
  // Drawing goes between e_begin and e_end on the form's window, followed by a flush so that the
  // change shows at once.
  e_begin(w);
  FIg_field_draw_row(f, w, row);
  e_end(w);
  e_flush(w);
}

void redraw_rows(FI_gadget* f) {
  const int w = window_of(f);
  // Callers may call this without testing visibility first; nothing is drawn for a hidden field.
  if (!field_on_screen(f)) return;
  e_begin(w);
  FIg_draw_field_rows(f, w);
  e_end(w);
  e_flush(w);
}

}  // namespace fi

using namespace fi;

// ---- Row storage ----------------------------------------------------------------------------

void FIg_size_row_buffer(FI_gadget* f, int row, int bytes) {
  // Only reserves room: the row's text and length stay as they are. 65 bytes ask for two steps,
  // 128 bytes, and 0 bytes still for one; a buffer is never made smaller here.
  if (!row_ok(f, row) || bytes < 0) return;
  // Whole steps of 64 bytes, at least one.
  const size_t steps = std::max<size_t>(1, (size_t(bytes) + kBufferStep - 1) / kBufferStep);
  std::string& t = f->rows[size_t(row)].text;
  if (t.capacity() < steps * kBufferStep) t.reserve(steps * kBufferStep);
}

// Sets the row count, held between 0 and kLastRow + 1, so callers needing the real count must read
// it back. With `pass` set, sister columns get the same count. Shrinking to a count above 0 leaves
// active_row to the caller, as FIg_set_num_rows shows. The status is always 0.
int FIg_resize_rows(FI_gadget* f, int count, int pass) {
  const int old = field_count_of(f);
  if (count < 0) count = 0;
  if (count > kLastRow + 1) count = kLastRow + 1;
  if (count == 0) {
    f->rows.clear();
    // With no rows left, the scroll position and cursor go back to the start.
    f->first_row = f->first_char = f->active_row = f->active_char = 0;
  } else {
    // Doubling starts from the present capacity, at least 16: a first request for 40 rows reserves
    // 64.
    size_t capacity = std::max(f->rows.capacity(), kFirstRowSlots);
    while (capacity < size_t(count)) capacity *= 2;
    f->rows.reserve(capacity);
    f->rows.resize(size_t(count));
  }
  if (f->vscroll) {
    // The bar's upper end is the highest first row that still fills the field: 30 rows with 10
    // visible give 20, and fewer rows than places give 0.
    const int room = count - f->visible_rows;
    f->vscroll->high = room > 0 ? room : 0;
    // After a shrink the view moves up before the bar is synchronised, so that the bar takes the
    // new position.
    if (count < old && f->first_row != 0) FIg_field_scroll_up(f, old - count);
    FIg_field_sync_vscroll(f);
  }
  if (pass) {
    if (FI_gadget* m = mcf_of(f)) {
      // Sisters are resized with pass 0, otherwise the columns would call each other without end.
      for (FI_gadget* c : columns_of(m))
        if (c != f) FIg_resize_rows(c, count, 0);
      FImcf_sync_vscroll(m);
    }
  }
  return 0;
}

// Closes the gap by moving later rows down, then trims the end. With 10 rows, deleting 4 from row
// 3 moves rows 7 to 9 to places 3 to 5 and leaves 6. A range that runs past the end is cut to it;
// a count of 0 or less, or a first row outside the field, is refused.
int FIg_delete_field_rows(FI_gadget* f, int first, int count) {
  const int n = field_count_of(f);
  if (count <= 0 || first < 0 || first >= n) return FI_INVALID_ROW;
  const int end = first + count >= n ? n : first + count;
  const int removed = end - first;
  for (int i = first; i + removed < n; ++i) {
    FI_field_row& to = f->rows[size_t(i)];
    FI_field_row& from = f->rows[size_t(i + removed)];
    // The moved-from row is either overwritten by a later pass or cut off by the resize.
    to.text = std::move(from.text);
    to.flags = from.flags;
    to.newline = from.newline;
  }
  f->rows.resize(size_t(n - removed));
  const int left = field_count_of(f);
  if (f->selected_row >= left) f->selected_row = -1;
  // The active row and cursor stay on a row that exists.
  if (f->active_row >= left) f->active_row = left > 0 ? left - 1 : 0;
  // The cursor may not stand beyond the text of the row that is now active.
  const int row_chars = left > 0 ? chars_of(f, f->rows[size_t(f->active_row)].text) : 0;
  if (f->active_char > row_chars) f->active_char = row_chars;
  // Rows followed the deleted ones, so what stands at the later places has changed.
  bool moved = end < n;
  // Highest first row that leaves no empty places at the bottom, or 0 when all rows fit.
  const int top = std::max(left - f->visible_rows, 0);
  if (f->first_row > top) {
    f->first_row = top;
    moved = true;
  }
  if ((first < f->first_row + f->visible_rows - 1 || moved) && field_on_screen(f)) {
    if (FI_gadget* m = mcf_of(f)) {
      // Sister columns are redrawn too, so that the whole multi-column field is brought up to date
      // together.
      for (FI_gadget* c : columns_of(m)) redraw_rows(c);
    } else {
      redraw_rows(f);
    }
  }
  if (f->vscroll) FIg_field_sync_vscroll(f);
  return 0;
}

// Replaces the current rows by copies of the default rows, up to max_rows when that is set.
// FIg_field_reset relies on it to bring a field back to its defaults.
void FIg_rows_from_defaults(FI_gadget* f) {
  int count = int(f->default_rows.size());
  if (f->max_rows > 0 && f->max_rows < count) count = f->max_rows;
  count = std::min(count, kLastRow + 1);
  // Emptying first throws away old texts and flags and resets the scroll position, which a direct
  // resize would keep.
  FIg_resize_rows(f, 0, 0);
  if (count > 0) FIg_resize_rows(f, count, 0);
  // Reset before the loop, so select_row cannot release a row left from the earlier contents.
  f->selected_row = -1;
  for (int i = 0; i < count; ++i) {
    const FI_field_row& d = f->default_rows[size_t(i)];
    FI_field_row& r = f->rows[size_t(i)];
    r.text = d.text;
    if (f->max_chars > 0 && r.text.size() > size_t(2 * f->max_chars))
      r.text.resize(size_t(2 * f->max_chars));
    r.newline = d.newline;
    r.flags = d.flags;
    if (d.flags & kRowSelected) {
      // The flags are already copied; this call applies the selection rule. In single mode, with
      // defaults 1 and 4 both marked, row 4 ends up as the only selected one.
      select_row(f, i, 1);
      // A roll field shows its selected row, so the view has to follow the selection.
      if (f->field_mode & kStRoll) f->active_row = f->first_row = i;
    }
  }
}

void FIg_resize_default_rows(FI_gadget* f, int count) {
  if (count <= 0) {
    f->default_rows.clear();
    // Clearing the defaults also resets the view and cursor of the current rows, though the rows
    // themselves stay.
    f->first_row = f->first_char = f->active_row = f->active_char = 0;
    return;
  }
  f->default_rows.resize(size_t(std::min(count, kLastRow + 1)));
}

// Brings attributes, value and rows back to their defaults, then the field's parts, and draws at
// the end so the screen shows the finished state.
void FIg_field_reset(FI_gadget* f) {
  // Erased before the attributes are replaced, while the field is still on screen and about to
  // become hidden.
  if (f->displayed && (f->default_attrs & FI_NOT_DISPLAYED)) FIg_erase_record(f);
  FIg_resize_rows(f, 0, 0);
  f->attrs = f->default_attrs;
  f->value = f->default_value;
  FIg_rows_from_defaults(f);
  // The bar's position depends on the rows, so it is synchronised only after they are rebuilt.
  if (f->vscroll) FIg_field_sync_vscroll(f);
  if (f->vscroll && (f->field_mode & kStVscrollShown) && !(f->field_mode & kStIsList))
    FIg_reset_record(f->vscroll.get());
  for (auto& b : f->hscroll)
    if (b) FIg_reset_record(b.get());
  if (f->list) FIg_reset_record(f->list.get());
  // A column is not drawn from here, nor is a field without a window or with hidden defaults.
  if (!mcf_of(f) && f->form && f->form->window >= 0 && !(f->attrs & FI_NOT_DISPLAYED))
    FIg_draw_record(f, f->form->window);
}

// Releases what the field owns but not the field itself; its own label is the caller's to return,
// as drop_list does. Labels go back before the pointers are reset, because they are read from
// those records.
void FIg_field_free(FI_gadget* f) {
  if (f->list) {
    // The list is a field with parts of its own, so it is freed by the same routine one level
    // down.
    FIg_field_free(f->list.get());
    give_back_label(f->form, f->list->label);
  }
  if (f->vscroll) give_back_label(f->form, f->vscroll->label);
  f->list.reset();
  f->vscroll.reset();
  for (auto& b : f->hscroll) b.reset();
  f->rows.clear();
  f->default_rows.clear();
  f->format.clear();
}

// ---- Operations by label ----------------------------------------------------------------

int FIg_find_field(FI_form* form, int label, int column, FI_gadget** field) {
  if (field) *field = nullptr;
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type == FI_FIELD) {
    if (field) *field = g;
    return 0;
  }
  if (g->type != FI_MULTI_COL) return FI_INVALID_GADGET_TYPE;
  if (column == -1) column = g->active_column;
  const std::vector<FI_gadget*> columns = columns_of(g);
  if (column < 0 || column >= int(columns.size())) return FI_INVALID_COLUMN;
  if (field) *field = columns[size_t(column)];
  return 0;
}

// Null or an empty text removes the format, after which format_number uses its defaults. Rows
// already printed keep their texts.
int FIg_set_format(FI_form* form, int label, int column, const char* format) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  const std::string text = format ? format : "";
  if (!text.empty() && !valid_format(text)) return FI_VALUE_OUT_OF_RANGE;
  f->format = text;
  return 0;
}

int FIg_set_select_mode(FI_form* form, int label, int column, int mode) {
  if (mode < 0 || mode >= kModeCount) return FI_VALUE_OUT_OF_RANGE;
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  f->select_mode = int16_t(mode);
  if (mode == FI_SELECT_SINGLE) {
    // Entering single mode clears every flag and sets again only the one of selected_row, so at
    // most one row stays marked.
    for (FI_field_row& r : f->rows) r.flags &= ~kRowSelected;
    if (row_ok(f, f->selected_row)) f->rows[size_t(f->selected_row)].flags |= kRowSelected;
  }
  if (field_on_screen(f)) redraw_rows(f);
  return 0;
}

int FIg_get_field_type(FI_form* form, int label, int column, int* type) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  *type = f->value_type;
  return 0;
}

// Changes only how values are read and printed from now on; texts already in the rows are not
// converted.
int FIg_set_field_type(FI_form* form, int label, int column, int type) {
  if (type < 0 || type >= kTypeCount) return FI_VALUE_OUT_OF_RANGE;
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  f->value_type = int16_t(type);
  return 0;
}

int FIg_get_row_select(FI_form* form, int label, int row, int column, int* flag) {
  FI_gadget* f = nullptr;
  *flag = 0;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  if (!row_ok(f, row)) return FI_INVALID_ROW;
  *flag = f->rows[size_t(row)].flags & kRowSelected;
  return 0;
}

int FIg_set_row_select(FI_form* form, int label, int row, int column, int flag) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  if (!row_ok(f, row)) return FI_INVALID_ROW;
  const int released = select_row(f, row, flag);
  if (f->field_mode & kStRoll) {
    // A roll field shows the row chosen, so selecting also moves the view, and all visible rows
    // are drawn.
    f->active_row = f->first_row = row;
    if (field_on_screen(f)) redraw_rows(f);
    return 0;
  }
  redraw_changed(f, row, released);
  return 0;
}

int FIg_get_row_text_length(FI_form* form, int label, int row, int column, int* length) {
  FI_gadget* f = nullptr;
  *length = 0;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  // A field without rows answers 1 for whatever row is asked, room for the terminating zero alone.
  if (f->rows.empty()) {
    *length = 1;
    return 0;
  }
  if (!row_ok(f, row)) return FI_INVALID_ROW;
  *length = int(f->rows[size_t(row)].text.size()) + 1;
  return 0;
}

// Copies a row into the caller's buffer, always ended by a zero, and gives its selection and
// visible place. A field without rows succeeds with an empty text; a bad row sets flag and
// position to -1. A null buffer is allowed when only those two are wanted.
int FIg_get_row_text(FI_form* form, int label, int row, int column, int size, char* buffer,
                     int* flag, int* position) {
  FI_gadget* f = nullptr;
  if (buffer && size > 0) buffer[0] = '\0';
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  if (f->rows.empty()) {
    *flag = 0;
    *position = 0;
    return 0;
  }
  if (!row_ok(f, row)) {
    *flag = -1;
    *position = -1;
    return FI_INVALID_ROW;
  }
  *flag = f->rows[size_t(row)].flags & kRowSelected;
  *position = place_of(f, row);
  if (!buffer || size <= 0) return 0;
  std::string text = f->rows[size_t(row)].text;
  // Puts back the new-line that wrapping took out, if the buffer has room: row "ab" followed by a
  // new-line row gives "ab\n" with size 4, but "ab" with size 3.
  if ((f->field_mode & kStWrap) && row + 1 < field_count_of(f) && f->rows[size_t(row) + 1].newline &&
      text.size() < size_t(size - 1))
    text.push_back('\n');
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

// Writes one row, or several when wrapping breaks the text; following rows are then overwritten,
// not moved down. Afterwards it applies the selection rule and redraws as little as the change
// allows.
int FIg_set_row_text(FI_form* form, int label, int row, int column, const char* text, int flag) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  row = clamp_and_grow(f, row);
  if (row < 0) return FI_INVALID_ROW;
  const std::string t = as_row_text(text);
  const bool wrap = f->field_mode & kStWrap;
  // Wrapped texts are sized piece by piece in store_pieces, so the whole length is not reserved on
  // one row.
  if (!wrap) FIg_size_row_buffer(f, row, int(t.size()) + 2);
  const int n = chars_of(f, t);
  // Writing the active row may shorten it, so the cursor and the first visible character are
  // pulled back within the new text.
  if (row == f->active_row) {
    if (n < f->active_char) f->active_char = n;
    if (n == 0) f->first_char = 0;
    else if (f->first_char >= n) f->first_char = n - 1;
  }
  const int m = f->max_chars;
  bool many = false;
  if (m > 0 && wrap) {
    const auto pieces = wrap_text(t, f->visible_chars - 1);
    many = pieces.size() > 1;
    store_pieces(f, row, pieces);
  } else if (m > 0 && n >= m) {
    f->rows[size_t(row)].text = first_chars(f, t, m);
  } else {
    f->rows[size_t(row)].text = t;
    f->rows[size_t(row)].newline = 0;
    if (f->justification != kJustifyLeft) justify_row(f, row);
  }
  const int released = select_row(f, row, flag);
  if (f->field_mode & kStRoll) f->active_row = f->first_row = row;
  // Several rows changed, or the roll field moved its view, so one row's redraw would not be
  // enough.
  if (many || (f->field_mode & kStRoll)) {
    if (field_on_screen(f)) redraw_rows(f);
  } else {
    redraw_changed(f, row, released);
  }
  return 0;
}

// Reads the row's text as a number. Text fields are refused; a field without rows gives 0 with
// success.
int FIg_get_row_value(FI_form* form, int label, int row, int column, double* value, int* flag,
                      int* position) {
  FI_gadget* f = nullptr;
  *value = 0.0;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  if (f->value_type == FI_FIELD_TEXT) return FI_VALUE_OUT_OF_RANGE;
  if (f->rows.empty()) {
    *flag = 0;
    *position = 0;
    return 0;
  }
  if (!row_ok(f, row)) {
    *flag = -1;
    *position = -1;
    return FI_INVALID_ROW;
  }
  double v = 0;
  // A text that does not begin with a number leaves the 0.0 set at the start and still returns
  // success; "12 mm" reads as 12.
  if (std::sscanf(f->rows[size_t(row)].text.c_str(), kReadFormat, &v) == 1) *value = v;
  *flag = f->rows[size_t(row)].flags & kRowSelected;
  *position = place_of(f, row);
  return 0;
}

// Prints the value by the field's format and stores it as text, so FIg_get_row_value later reads
// back only the digits that were printed.
int FIg_set_row_value(FI_form* form, int label, int row, int column, double value, int flag) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  row = clamp_and_grow(f, row);
  if (row < 0) return FI_INVALID_ROW;
  const std::string printed = format_number(f, value);
  FIg_size_row_buffer(f, row, int(printed.size()) + 3);
  const int n = chars_of(f, printed), m = f->max_chars;
  bool many = false;
  if (m <= 0 || n < m) {
    f->rows[size_t(row)].text = printed;
  } else if (f->field_mode & kStWrap) {
    const std::vector<std::string> pieces = wrap_number(f, printed, m);
    int r = row;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) {
        if (f->max_rows <= 0 || r + 1 < f->max_rows) ++r;
        if (r > kLastRow) break;
        if (r >= field_count_of(f)) FIg_resize_rows(f, r + 1, 0);
      }
      f->rows[size_t(r)].text = pieces[i];
    }
    many = pieces.size() > 1;
  } else {
    f->rows[size_t(row)].text = first_chars(f, printed, m);
  }
  if (row == f->active_row) {
    // Counted from the stored text, since the row may hold just the first piece or a cut number.
    const int chars = chars_of(f, f->rows[size_t(row)].text);
    if (chars < f->active_char) f->active_char = chars;
  }
  const int released = select_row(f, row, flag);
  if (many) {
    if (field_on_screen(f)) redraw_rows(f);
  } else {
    redraw_changed(f, row, released);
  }
  return 0;
}

// Stores the text both as a default and in the current row, so it shows now and comes back on a
// reset. Both row lists grow to reach the row. Nothing is drawn here.
int FIg_set_default_row_text(FI_form* form, int label, int row, int column, const char* text,
                             int flag) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  std::string t = as_row_text(text);
  if (f->field_mode & kStWrap) t = first_chars(f, t, f->visible_chars);
  if (row < 0) row = 0;
  if (row > kLastRow) return FI_INVALID_ROW;
  if (row >= int(f->default_rows.size())) FIg_resize_default_rows(f, row + 1);
  f->default_rows[size_t(row)].text = t;
  f->default_rows[size_t(row)].flags = int16_t(flag ? kRowSelected : 0);
  if (row >= field_count_of(f)) FIg_resize_rows(f, row + 1, 0);
  FIg_size_row_buffer(f, row, int(t.size()) + 3);
  // The default keeps the text as given, apart from the wrap cut, while the current row is cut to
  // max_chars.
  f->rows[size_t(row)].text = f->max_chars > 0 ? first_chars(f, t, f->max_chars) : t;
  if (flag) select_row(f, row, flag);
  else f->rows[size_t(row)].flags &= ~kRowSelected;
  return 0;
}

int FIg_set_field_mode(FI_form* form, int label, int column, uint32_t mode) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  // Program bits and stored bits have different values, so each pair is translated. A bit missing
  // from `mode` is cleared: callers pass the full set they want, not just additions.
  auto take = [&](uint32_t stored, uint32_t given) {
    if (mode & given) f->field_mode |= stored;
    else f->field_mode &= ~stored;
  };
  take(kStVscrollShown, FI_FIELD_SHOW_VSCROLL);
  take(kStHscrollShown, FI_FIELD_SHOW_HSCROLL);
  take(kStSwapKeys, FI_FIELD_SWAP_KEYS);
  take(kStKept20000, FI_FIELD_STORED_10000);
  take(kStKept40000, FI_FIELD_STORED_20000);
  if (mode & FI_FIELD_VSCROLL) {
    // Vertical scrolling and roll mode exclude each other, and either one lifts the row limit by
    // setting max_rows to 0.
    f->field_mode = (f->field_mode | kStVscroll) & ~kStRoll;
    f->max_rows = 0;
    // A column gets no bar of its own; position changes there go to the parent's bar through
    // FImcf_sync_vscroll.
    if (!mcf_of(f) && !f->vscroll) FIg_field_add_vscroll(f);
  } else {
    f->field_mode &= ~kStVscroll;
    if (mode & FI_FIELD_ROLL_THROUGH) {
      f->field_mode |= kStRoll;
      f->max_rows = 0;
      f->x2 += kFieldWiden;
    }
    drop_vscroll(f);
  }
  if (mode & FI_FIELD_HSCROLL) {
    // A row that scrolls sideways has no length limit and does not wrap, so both are switched off
    // together.
    f->field_mode = (f->field_mode | kStHscroll) & ~kStWrap;
    f->max_chars = 0;
    if (!f->hscroll[0]) FIg_field_add_hscroll(f);
  } else {
    f->field_mode &= ~kStHscroll;
    take(kStWrap, FI_FIELD_WRAP);
  }
  take(kStClearOnInput, FI_FIELD_CLEAR_ON_INPUT);
  take(kStNotifyRows, FI_FIELD_NOTIFY_ROWS);
  take(kStKept200, FI_FIELD_STORED_1000);
  take(kStNoEcho, FI_FIELD_NO_ECHO);
  take(kStPatterned, FI_FIELD_PATTERNED);
  if (!(mode & (FI_FIELD_POPUP_LIST | FI_FIELD_SHOWN_LIST))) {
    drop_list(f);
    return 0;
  }
  if (!f->list) {
    std::unique_ptr<FI_gadget> list;
    // When no record can be allocated the field goes on without a list, and the status is still 0.
    if (FIg_alloc_record(form, FI_FIELD, take_negative_label(form), &list) == 0) {
      f->x2 += kFieldWiden;
      list->font_name = f->font_name;
      list->font_size = f->font_size;
      list->off_colour = f->off_colour;
      list->on_colour = f->on_colour;
      list->select_mode = FI_SELECT_SINGLE;
      // The list is itself a field, in single selection and with both scroll directions; kStIsList
      // keeps FIg_field_reset from resetting its bar as an ordinary one.
      list->field_mode = kStVscroll | kStHscroll | kStVscrollShown | kStHscrollShown |
                         kStIsList | kStNotifyRows;
      if (mode & FI_FIELD_SWAP_KEYS) list->field_mode |= kStSwapKeys;
      if (mode & FI_FIELD_STORED_10000) list->field_mode |= kStKept20000;
      if (mode & FI_FIELD_STORED_20000) list->field_mode |= kStKept40000;
      list->owner = f->label;
      // A plain back pointer: the field owns the list through f->list, so the list must not
      // outlive it.
      list->owned_by = f;
      list->selected_row = -1;
      f->list = std::move(list);
    }
  }
  if (f->list) {
    if (mode & FI_FIELD_POPUP_LIST) {
      f->field_mode |= kStPopup;
      f->list->attrs |= FI_NOT_DISPLAYED;
      // Set in the defaults as well, because FIg_field_reset copies them over the attributes and
      // would otherwise show the popup list.
      f->list->default_attrs |= FI_NOT_DISPLAYED;
    } else {
      f->field_mode &= ~kStPopup;
      f->list->attrs &= ~FI_NOT_DISPLAYED;
      f->list->default_attrs &= ~FI_NOT_DISPLAYED;
    }
  }
  take(kStPickClose, FI_FIELD_PICK_AND_CLOSE);
  take(kStMustMatch, FI_FIELD_MUST_MATCH);
  return 0;
}

int FIg_set_max_chars(FI_form* form, int label, int column, int count) {
  if (count < 0) return FI_VALUE_OUT_OF_RANGE;
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  // Limited before it is stored in 16 bits.
  count = std::min(count, kMaxCharsLimit);
  if (count > 0)
    for (FI_field_row& r : f->rows)
      if (r.text.size() > size_t(count)) r.text.resize(size_t(count));
  f->max_chars = int16_t(count);
  // With 30 visible characters, a limit of 20 fits and needs no scrolling, while 40, or 0 for no
  // limit, can run past the edge.
  if (count != 0 && count <= f->visible_chars) f->field_mode &= ~kStHscroll;
  else f->field_mode |= kStHscroll;
  if (count < f->visible_chars && field_on_screen(f)) redraw_rows(f);
  return 0;
}

int FIg_get_row_height(FI_form* form, int label, int* height) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type == FI_MULTI_COL) {
    const std::vector<FI_gadget*> columns = columns_of(g);
    *height = columns.empty() ? 0 : columns[0]->row_height;
    return 0;
  }
  if (g->type != FI_FIELD) return FI_INVALID_GADGET_TYPE;
  *height = g->row_height;
  return 0;
}

int FIg_get_active_row(FI_form* form, int label, int* row, int* position) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, -1, &f)) return status;
  *row = f->active_row;
  *position = place_of(f, f->active_row);
  return 0;
}

// Makes a row active and, if the field can scroll, tries to show it at the given place. A negative
// position leaves the view alone. A field without rows accepts any row from 0 up and uses 0.
int FIg_set_active_row(FI_form* form, int label, int row, int position) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, -1, &f)) return status;
  if (row < 0 || (!f->rows.empty() && row >= field_count_of(f))) return FI_INVALID_ROW;
  f->active_row = f->rows.empty() ? 0 : row;
  if (position > f->visible_rows - 1) position = f->visible_rows - 1;
  const int old_first = f->first_row;
  if (position >= 0 && place_of(f, f->active_row) != position &&
      (f->field_mode & (kStVscroll | kStRoll))) {
    int first = f->active_row - position;
    // Keeps the last rows at the bottom: row 12 at place 2 asks for first row 10, but with 14 rows
    // and 5 visible it becomes 9 and the row appears at place 3.
    first = std::min(first, field_count_of(f) - f->visible_rows);
    f->first_row = std::max(first, 0);
  }
  const int chars = f->rows.empty() ? 0 : chars_of(f, f->rows[size_t(f->active_row)].text);
  if (f->active_char > chars) f->active_char = chars;
  if (FI_gadget* m = mcf_of(f)) {
    // Sister columns must have the new first row before they are redrawn, or they would show other
    // rows than this one.
    pass_position(f);
    if (f->first_row != old_first)
      for (FI_gadget* c : columns_of(m)) redraw_rows(c);
    FImcf_sync_vscroll(m);
    return 0;
  }
  if (f->first_row != old_first) redraw_rows(f);
  FIg_field_sync_vscroll(f);
  return 0;
}

int FIg_get_num_rows(FI_form* form, int label, int* count) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, -1, &f)) return status;
  *count = field_count_of(f);
  return 0;
}

int FIg_set_num_rows(FI_form* form, int label, int count) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, -1, &f)) return status;
  if (count < 0) count = 0;
  FIg_resize_rows(f, count, 1);
  // Read back, because FIg_resize_rows limits the count.
  count = field_count_of(f);
  if (f->active_row >= count) {
    if (count > 0) {
      // The active row was cut off: the last row takes its place, shown at the bottom, with the
      // cursor at its start.
      f->active_row = count - 1;
      f->first_row = std::max(count - f->visible_rows, 0);
    } else {
      f->active_row = f->first_row = 0;
    }
    f->active_char = 0;
    pass_position(f);
  }
  if (FI_gadget* m = mcf_of(f)) {
    if (!(m->attrs & FI_NOT_DISPLAYED))
      for (FI_gadget* c : columns_of(m)) redraw_rows(c);
  } else {
    redraw_rows(f);
  }
  return 0;
}

int FIg_delete_rows(FI_form* form, int label, int first, int count) {
  FI_gadget* g = FIf_find_gadget(form, label);
  if (!g) return FI_NO_SUCH_GADGET;
  if (g->type == FI_FIELD) return FIg_delete_field_rows(g, first, count);
  if (g->type != FI_MULTI_COL) return FI_INVALID_GADGET_TYPE;
  // Each column loses the same rows, so that entries side by side stay together. The first column
  // that refuses the range ends the loop with its status.
  for (FI_gadget* c : columns_of(g))
    if (const int status = FIg_delete_field_rows(c, first, count)) return status;
  return 0;
}

int FIg_get_list_size(FI_form* form, int label, int column, int* width, int* height) {
  FI_gadget* list = nullptr;
  if (const int status = find_list(form, label, column, &list)) return status;
  *width = trunc_int(list->x2 - list->x1);
  *height = trunc_int(list->y2 - list->y1);
  return 0;
}

int FIg_get_list_location(FI_form* form, int label, int column, int* x, int* y) {
  FI_gadget* list = nullptr;
  if (const int status = find_list(form, label, column, &list)) return status;
  *x = trunc_int(list->x1);
  *y = trunc_int(list->y1);
  return 0;
}

int FIg_get_list_num_rows(FI_form* form, int label, int column, int* count) {
  FI_gadget* list = nullptr;
  if (const int status = find_list(form, label, column, &list)) return status;
  *count = field_count_of(list);
  return 0;
}

int FIg_set_list_num_rows(FI_form* form, int label, int column, int count) {
  // A negative count is refused here, whereas FIg_set_num_rows takes it as 0.
  if (count < 0) return FI_INVALID_ROW;
  FI_gadget* list = nullptr;
  if (const int status = find_list(form, label, column, &list)) return status;
  FIg_resize_rows(list, count, 0);
  const int n = field_count_of(list);
  // FIg_resize_rows leaves these positions alone for counts above 0, so active row, first row and
  // selection are fitted to the new count here.
  if (list->active_row >= n) list->active_row = n > 0 ? n - 1 : 0;
  const int top = std::max(n - list->visible_rows, 0);
  if (list->first_row > top) list->first_row = top;
  if (list->selected_row >= n) list->selected_row = -1;
  if (field_on_screen(list)) {
    redraw_rows(list);
    FIg_field_sync_vscroll(list);
  }
  return 0;
}

// Like FIg_get_row_text for the attached list, but an empty list counts as a bad row, no new-line
// is put back and no place is returned.
int FIg_get_list_text(FI_form* form, int label, int row, int column, int size, char* buffer,
                      int* flag) {
  FI_gadget* list = nullptr;
  if (buffer && size > 0) buffer[0] = '\0';
  if (const int status = find_list(form, label, column, &list)) return status;
  if (!row_ok(list, row)) {
    *flag = -1;
    return FI_INVALID_ROW;
  }
  *flag = list->rows[size_t(row)].flags & kRowSelected;
  if (!buffer || size <= 0) return 0;
  const std::string& t = list->rows[size_t(row)].text;
  const size_t n = std::min(t.size(), size_t(size - 1));
  std::memcpy(buffer, t.data(), n);
  buffer[n] = '\0';
  return 0;
}

int FIg_set_list_text(FI_form* form, int label, int row, int column, const char* text,
                      int flag) {
  FI_gadget* f = nullptr;
  if (const int status = FIg_find_field(form, label, column, &f)) return status;
  if (!f->list || f->list->type != FI_FIELD) return FI_INVALID_GADGET_TYPE;
  FI_gadget* list = f->list.get();
  if (row < 0 || (list->max_rows > 0 && row > list->max_rows) || row > kLastRow)
    return FI_INVALID_ROW;
  // The list grows to reach the row, so a program can fill it without setting the count first.
  if (row >= field_count_of(list)) FIg_resize_rows(list, row + 1, 0);
  const std::string t = as_row_text(text);
  FIg_size_row_buffer(list, row, int(t.size()) + 1);
  list->rows[size_t(row)].text = t;
  list->rows[size_t(row)].flags = int16_t(flag ? kRowSelected : 0);
  if (flag) {
    int at = field_count_of(f) + 1;
    if (f->max_rows > 0 && at >= f->max_rows) at = f->max_rows - 1;
    FIg_set_default_row_text(form, label, at, column, t.c_str(), flag);
  }
  if (field_on_screen(list)) {
    redraw_rows(list);
    FIg_field_sync_vscroll(list);
  }
  return 0;
}

// Follows the same selection rule as the field's own rows. The list is not grown: the row must
// already exist.
int FIg_set_list_select(FI_form* form, int label, int row, int column, int flag) {
  FI_gadget* list = nullptr;
  if (const int status = find_list(form, label, column, &list)) return status;
  if (row < 0 || (list->max_rows > 0 && row > list->max_rows) || !row_ok(list, row))
    return FI_INVALID_ROW;
  const int released = select_row(list, row, flag);
  redraw_changed(list, row, released);
  return 0;
}
