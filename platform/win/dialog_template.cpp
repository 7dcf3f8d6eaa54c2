// Reading and writing dialog template bytes. The reader trusts nothing: a template may
// come from another module, so each field is checked against the resource's size before
// it is read, and a bad template is refused as a whole.

#include "platform/win/dialog_template.h"

#include <cstring>

#include "platform/win/text.h"

namespace platwin {

namespace {

// Converts between dialog template bytes and a structured DialogTemplate. Reading is one forward
// pass: read_dialog_template moves a single Reader over the header and then hands the same cursor
// to read_item once per counted item, so fields must be read in exactly their stored order.
// DialogTemplateWriter appends the same layout to one byte vector: its constructor writes the
// header, and each later call adds an item and raises the count stored there. Both sides align
// items by offset from the template's start.
constexpr size_t kTemplateAlignment = 4;  // items start on double-word boundaries

struct Names {
  uint16_t atom;
  const char* name;
};
constexpr Names kPredefined[] = {
    {kAtomButton, "button"},       {kAtomEdit, "edit"},           {kAtomStatic, "static"},
    {kAtomListBox, "listbox"},     {kAtomScrollBar, "scrollbar"}, {kAtomComboBox, "combobox"},
};

// A cursor over the template's bytes; every read says whether it stayed inside.
class Reader {
 public:
  // Keeps at_ <= size_ throughout, so size_ - at_ cannot wrap. Tests are written as size_ - at_ <
  // n because at_ + n could overflow when the size is kUnboundedTemplate.
  Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  // Low byte first, assembled bytewise so neither the address's alignment nor the host's byte
  // order matters: 0x34 0x12 gives 0x1234. On failure neither *v nor the cursor changes.
  bool word(uint16_t* v) {
    if (size_ - at_ < 2) return false;
    *v = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool dword(uint32_t* v) {
    uint16_t lo = 0, hi = 0;
    // Asking for all four bytes first keeps a failed read from consuming the low word.
    if (size_ - at_ < 4 || !word(&lo) || !word(&hi)) return false;
    *v = lo | (uint32_t(hi) << 16);
    return true;
  }
  bool short_value(int16_t* v) {
    uint16_t w = 0;
    if (!word(&w)) return false;
    *v = static_cast<int16_t>(w);
    return true;
  }
  // A zero-terminated UTF-16 string, converted to UTF-8.
  bool string(std::string* out) {
    std::vector<WCHAR> units;
    for (;;) {
      uint16_t unit = 0;
      if (!word(&unit)) return false;
      if (unit == 0) break;
      units.push_back(unit);
    }
    out->clear();
    // WideCharToMultiByte reports failure for a zero count, so an empty string has to succeed
    // before the call.
    if (units.empty()) return true;
    const int count = static_cast<int>(units.size());
    // The first call only measures. The count is passed explicitly, so no terminator is included:
    // the single unit 0x00E9 needs 2 bytes.
    const int needed = WideCharToMultiByte(CP_UTF8, 0, units.data(), count, nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) return false;
    out->resize(static_cast<size_t>(needed));
    return WideCharToMultiByte(CP_UTF8, 0, units.data(), count, out->data(), needed, nullptr,
                               nullptr) == needed;
  }
  // A name field: 0 alone (absent, when `may_be_absent`), 0xFFFF and an ordinal, or a
  // string.
  bool name(TemplateName* out, bool may_be_absent) {
    uint16_t first = 0;
    if (size_ - at_ < 2) return false;
    // Peeks without moving the cursor, since an ordinary first unit belongs to the string that
    // string() reads from its start.
    first = static_cast<uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    *out = TemplateName();
    if (first == kTemplateOrdinal) {
      at_ += 2;
      out->present = out->ordinal = true;
      return word(&out->number);
    }
    if (first == 0 && may_be_absent) {
      at_ += 2;
      return true;
    }
    // Also reached by a leading 0 when the field may not be absent; the name is then present with
    // empty text.
    out->present = true;
    return string(&out->text);
  }
  bool skip(size_t n) {
    if (size_ - at_ < n) return false;
    at_ += n;
    return true;
  }
  bool align() {
    // The outer remainder turns a full step into none: at offset 18 the pad is 2, at offset 20 it
    // is (4 - 0) % 4 = 0.
    const size_t pad = (kTemplateAlignment - at_ % kTemplateAlignment) % kTemplateAlignment;
    return skip(pad);
  }
  const uint8_t* here() const { return bytes_ + at_; }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// Always returns false, so a caller can record the reason and refuse in one statement; a null
// `error` drops the reason.
bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

// Leaves the cursor just past the creation data; the next call skips the pad. `index` counts from
// 0, but the reason names items from 1.
bool read_item(Reader& in, DialogItemTemplate* item, std::string* error, size_t index) {
  const std::string where = "item " + std::to_string(index + 1) + ": ";
  if (!in.align()) return fail(error, where + "the pad before it runs past the end");
  if (!in.dword(&item->style) || !in.dword(&item->ex_style) || !in.short_value(&item->x) ||
      !in.short_value(&item->y) || !in.short_value(&item->cx) || !in.short_value(&item->cy) ||
      !in.word(&item->id))
    return fail(error, where + "its header runs past the end");
  if (!in.name(&item->class_name, false)) return fail(error, where + "its class runs past the end");
  if (!in.name(&item->text, true)) return fail(error, where + "its text runs past the end");
  if (!in.word(&item->data_size)) return fail(error, where + "its creation-data size is missing");
  // Points into the caller's bytes instead of copying them, so those bytes must outlive any use of
  // the item's data. The address is taken before skip() moves past it.
  item->data = item->data_size ? in.here() : nullptr;
  if (!in.skip(item->data_size)) return fail(error, where + "its creation data run past the end");
  return true;
}

}  // namespace

const char* predefined_class_name(uint16_t atom) {
  for (const Names& n : kPredefined)
    if (n.atom == atom) return n.name;
  return nullptr;
}

// On failure *out may already hold the header and earlier items, so only the return value tells
// whether it is usable.
bool read_dialog_template(const void* bytes, size_t size, DialogTemplate* out,
                          std::string* error) {
  if (!bytes || !out) return fail(error, "no template");
  *out = DialogTemplate();
  Reader in(static_cast<const uint8_t*>(bytes), size);
  uint16_t count = 0;
  if (!in.dword(&out->style) || !in.dword(&out->ex_style) || !in.word(&count) ||
      !in.short_value(&out->x) || !in.short_value(&out->y) || !in.short_value(&out->cx) ||
      !in.short_value(&out->cy))
    return fail(error, "the header runs past the end");
  if (!in.name(&out->menu, true)) return fail(error, "the menu name runs past the end");
  if (!in.name(&out->class_name, true)) return fail(error, "the class name runs past the end");
  // The title may be an ordinal as the other name fields may: it reads "#n".
  TemplateName title;
  if (!in.name(&title, true)) return fail(error, "the title runs past the end");
  out->title = title.ordinal ? "#" + std::to_string(title.number) : title.text;
  // The font fields exist only when this style bit is set; reading them without it would consume
  // the first item's bytes.
  if (out->style & kTemplateSetFont) {
    out->has_font = true;
    if (!in.word(&out->point_size) || !in.string(&out->face))
      return fail(error, "the font runs past the end");
  }
  // Items are parsed one by one, so a count larger than the bytes can hold fails at the
  // first item that is not there instead of reserving room for all of them.
  for (size_t i = 0; i < count; ++i) {
    DialogItemTemplate item;
    if (!read_item(in, &item, error, i)) return false;
    out->items.push_back(std::move(item));
  }
  return true;
}

// An ordinal 12 becomes "#12", the form the dialog's title also takes; absent text gives an empty
// string.
std::string item_window_text(const DialogItemTemplate& item) {
  if (!item.text.present) return std::string();
  if (item.text.ordinal) return "#" + std::to_string(item.text.number);
  return item.text.text;
}

DialogTemplateWriter::DialogTemplateWriter(uint32_t style, uint32_t ex_style, int x, int y,
                                           int cx, int cy, const std::string& title,
                                           int point_size, const std::string& face) {
  // The style bit follows point_size, whatever the caller passed, because the reader relies on it
  // to know whether font fields follow the title.
  if (point_size > 0) style |= kTemplateSetFont;
  else style &= ~kTemplateSetFont;
  dword(style);
  dword(ex_style);
  // Kept as an offset because the vector may reallocate as it grows. The 0 written next is raised
  // by item_header.
  count_at_ = bytes_.size();
  word(0);
  // A negative coordinate survives the cast: -1 is stored as 0xFFFF, and short_value reads it back
  // as -1.
  word(static_cast<uint16_t>(x));
  word(static_cast<uint16_t>(y));
  word(static_cast<uint16_t>(cx));
  word(static_cast<uint16_t>(cy));
  word(0);  // no menu
  word(0);  // the dialog class
  string(title);
  if (point_size > 0) {
    word(static_cast<uint16_t>(point_size));
    string(face);
  }
}

// Pads before the item, not after it, matching read_item; the last item therefore has no trailing
// pad. The class and item_tail must follow directly.
void DialogTemplateWriter::item_header(uint32_t style, uint32_t ex_style, int x, int y, int cx,
                                       int cy, uint16_t id) {
  align();
  dword(style);
  dword(ex_style);
  word(static_cast<uint16_t>(x));
  word(static_cast<uint16_t>(y));
  word(static_cast<uint16_t>(cx));
  word(static_cast<uint16_t>(cy));
  word(id);
  // Rebuilds the stored count and writes it back one higher, low byte first: 255 (FF 00) becomes
  // 256 (00 01).
  const uint16_t count = static_cast<uint16_t>(bytes_[count_at_] | (bytes_[count_at_ + 1] << 8));
  bytes_[count_at_] = static_cast<uint8_t>((count + 1) & 0xFF);
  bytes_[count_at_ + 1] = static_cast<uint8_t>((count + 1) >> 8);
}

void DialogTemplateWriter::item_tail(const std::string& text, const std::vector<uint8_t>& data) {
  string(text);
  word(static_cast<uint16_t>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void DialogTemplateWriter::add_item(uint32_t style, uint32_t ex_style, int x, int y, int cx,
                                    int cy, uint16_t id, uint16_t atom, const std::string& text,
                                    const std::vector<uint8_t>& data) {
  item_header(style, ex_style, x, y, cx, cy, id);
  // The marker makes the reader's name() take the next word as a number instead of the start of a
  // string.
  word(kTemplateOrdinal);
  word(atom);
  item_tail(text, data);
}

void DialogTemplateWriter::add_item_named(uint32_t style, uint32_t ex_style, int x, int y,
                                          int cx, int cy, uint16_t id,
                                          const std::string& class_name,
                                          const std::string& text,
                                          const std::vector<uint8_t>& data) {
  item_header(style, ex_style, x, y, cx, cy, id);
  string(class_name);
  item_tail(text, data);
}

void DialogTemplateWriter::word(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void DialogTemplateWriter::dword(uint32_t v) {
  word(static_cast<uint16_t>(v & 0xFFFF));
  word(static_cast<uint16_t>(v >> 16));
}

// Writes UTF-16 units and a terminator: "A" becomes 41 00 00 00. An empty string is the lone zero
// word, which name() reads as absent where the field allows that.
void DialogTemplateWriter::string(const std::string& utf8) {
  if (!utf8.empty()) {
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::vector<WCHAR> units(static_cast<size_t>(needed > 0 ? needed : 0));
    if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, units.data(), needed);
    for (WCHAR u : units) word(u);
  }
  // The conversion was given an explicit length and so adds no terminator of its own.
  word(0);
}

void DialogTemplateWriter::align() {
  while (bytes_.size() % kTemplateAlignment) bytes_.push_back(0);
}

}  // namespace platwin
