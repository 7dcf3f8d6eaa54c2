// The form loader: a form file (versions 3, 4 and 5) read whole into memory and parsed
// there field by field into a form record with its groups and gadget records. Every count,
// length and record is checked against the memory image; a file that runs out, holds a
// negative length or count, an unknown gadget type or groups nested past reason fails
// with FI_NOT_A_FORM_FILE and leaves no form.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "forms/fi_field.h"
#include "forms/fi_internal.h"
#include "platform/byteorder.h"
#include "platform/paths.h"

namespace fi {
namespace {

// Turns a form's name into a path, reads the file and walks its bytes once, in order, to build the
// form. The entry points create and list the form, then parse drives a Loader, which pulls fields
// through a Reader that holds the position and the file version. The header must come first: its
// version decides the width of labels and the layout of later records, and its hint sizes the top
// group. Errors travel as Load_error up to parse, which makes them a status, and the caller then
// discards the half-built form.
constexpr char kMagic[] = "FIform";
constexpr size_t kMagicAt = 2, kMagicBytes = 6;
constexpr int kOldestVersion = 3, kNewestVersion = 5;
constexpr int16_t kNoStartGadget = 14648;  // version 3's "none"; also a link's "none"
constexpr int kEndOfList = -1;
constexpr int kSliderColourVersion = 5;    // slider records below it get on colour 2
constexpr int kMaxNesting = 64;            // groups and attached lists inside each other
constexpr int kEmptyFormSlots = 32;
constexpr long kLargestFile = 64L << 20;   // a form file is a few kilobytes
constexpr int kVersion3Reals = 5;
constexpr uint32_t kToggleOnText = FI_TEXT_GADGET;
constexpr uint32_t kListMode = kStNotifyRows | kStIsList;
// Attribute tags.
constexpr int kTagEnd = 0, kTagIncrement = 1, kTagReversed = 8, kTagJustification = 9,
              kTagEraseColour = 18;
constexpr uint8_t kReversedScale = 0x8;

// Carries a status out of any depth of the recursive reading; parse catches it, so it does not
// reach the library's callers.
struct Load_error {
  int status;
};
[[noreturn]] void bad() { throw Load_error{FI_NOT_A_FORM_FILE}; }

// A forward cursor over bytes it does not own. The position never passes the size, because every
// read goes through take, which checks before it advances.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int version = 0;

  void need(size_t bytes) {
    // Comparing with the bytes left, rather than adding to the position, cannot overflow, and the
    // subtraction cannot wrap while the position stays within the size.
    if (bytes > size_ - pos_) bad();
  }
  const uint8_t* take(size_t bytes) {
    need(bytes);
    const uint8_t* p = data_ + pos_;
    pos_ += bytes;
    return p;
  }
  uint8_t u8() { return *take(1); }
  int8_t i8() { return int8_t(*take(1)); }
  int16_t i16() { return int16_t(plat_get_le16(take(2))); }
  uint16_t u16() { return plat_get_le16(take(2)); }
  int32_t i32() { return int32_t(plat_get_le32(take(4))); }
  double f64() { return plat_get_le_double(take(8)); }
  // Labels are four bytes in version 5 and two signed bytes before it, so the version must be set
  // before the first label is read.
  int32_t label() { return version == kNewestVersion ? i32() : i16(); }
  // A signed 16-bit length followed by that many bytes, with no terminator. The result is a copy,
  // so it outlives the image, and it may hold zero bytes.
  std::string text() {
    const int16_t n = i16();
    if (n < 0) bad();
    const uint8_t* p = take(size_t(n));
    return std::string(reinterpret_cast<const char*>(p), size_t(n));
  }
  size_t left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

int text_length(const std::string& text, int mode) {
  return routine<FI_strlen_t>(FI_STRLEN)(text.c_str(), mode);
}

class Loader {
 public:
  Loader(FI_form* form, Reader* in) : form_(form), in_(*in) {}

  int FIf_read_header() {
    // The first two bytes are taken but not examined; the magic occupies bytes 2 to 7.
    const uint8_t* head = in_.take(kMagicAt + kMagicBytes);
    if (std::memcmp(head + kMagicAt, kMagic, kMagicBytes) != 0) bad();
    const int16_t version = in_.i16();
    version_ = version;
    if (version < kOldestVersion) throw Load_error{FI_FORM_FILE_TOO_OLD};
    if (version > kNewestVersion) throw Load_error{FI_FORM_FILE_TOO_NEW};
    in_.version = version;
    FI_form& f = *form_;
    f.text = in_.text();
    f.form_value = in_.i32();
    f.attrs = uint32_t(in_.i32());
    f.level = in_.i32();
    f.x1 = in_.i16();
    f.y1 = in_.i16();
    f.x2 = in_.i16();
    f.y2 = in_.i16();
    f.ref_width = in_.i16();
    f.ref_height = in_.i16();
    f.kept[0] = in_.i16();
    f.kept[1] = in_.i16();
    f.collapse_x = in_.i16();
    f.collapse_y = in_.i16();
    f.colour = in_.u8();
    f.collapse_index = in_.u8();
    f.collapse_file = in_.text();
    f.screen_selector = in_.u8();
    const int16_t texts = in_.i16();
    if (texts < 0) bad();
    for (int i = 0; i < texts; ++i) f.texts.push_back(in_.text());
    // The three versions store the start gadget differently. Version 3 has five reals before it
    // and its own number for none, version 4 has an extra 16-bit value, and version 5 widens it to
    // 32 bits. The skipped values must still be read to keep the position right.
    if (version == 3) {
      for (int i = 0; i < kVersion3Reals; ++i) in_.f64();
      const int16_t start = in_.i16();
      f.start_gadget = start == kNoStartGadget ? kFiNoLabel : start;
    } else if (version == 4) {
      in_.i16();
      f.start_gadget = in_.i16();
    } else {
      f.start_gadget = in_.i32();
    }
    // The hint is the slot count for the top group. Zero means the form has no gadgets, and parse
    // then reads nothing further.
    const int16_t hint = in_.i16();
    if (hint < 0) bad();
    f.placed_x = f.x1;
    f.placed_y = f.y1;
    f.collapse_pending = 1;
    return hint;
  }

  // The gadget list of the top-level group (the header read).
  void FIf_read_gadgets() {
    for (;;) {
      // The end marker here is a bare type of -1 with no version or label after it, unlike the
      // heads in fields and multi-column gadgets, which are read whole before the type is tested.
      const int16_t type = in_.i16();
      if (type == kEndOfList) return;
      const int16_t gadget_version = in_.i16();
      const int32_t label = in_.label();
      if (type == FI_GROUP) {
        read_group(label, form_->group.get(), 1);
      } else {
        FI_gadget* g = make(type, label);
        read_gadget(g, gadget_version, 1);
      }
    }
  }

 private:
  FI_gadget* make(int type, int label) {
    // The type comes straight from the file, so it is range-checked before the allocator sees it.
    if (type < 0 || type >= kFiTypeCount) bad();
    FI_gadget* g = nullptr;
    const int status = FIg_alloc(form_, type, label, &g);
    if (status != 0) throw Load_error{status};
    return g;
  }

  void read_group(int label, FI_group* parent, int depth) {
    // The file decides how deep the recursion goes, so this limit is what protects the stack.
    if (depth > kMaxNesting) bad();
    const int16_t members = in_.i16();
    if (members < 0) bad();
    FI_gadget* g = nullptr;
    const int status = FIg_alloc(form_, FI_GROUP, label, &g);
    if (status != 0) throw Load_error{status};
    // A group directly below the top group stays where the allocator put it; a deeper one is moved
    // under its parent.
    if (parent != form_->group.get()) move_into(g, parent);
    g->slots.clear();  // the members read below take their places one by one
    g->next_free = 0;
    g->pass_on_off = in_.u8();
    g->single_select = in_.u8();
    // An unused value that is eight bytes wide in version 3 and two bytes afterwards.
    if (version_ == 3) in_.f64();
    else in_.i16();
    // The member count ends this loop, not a marker, so a type of -1 among the members fails in
    // make.
    for (int i = 0; i < members; ++i) {
      const int16_t type = in_.i16();
      const int16_t gadget_version = in_.i16();
      const int32_t member_label = in_.label();
      if (type == FI_GROUP) {
        read_group(member_label, g, depth + 1);
      } else {
        FI_gadget* m = make(type, member_label);
        read_gadget(m, gadget_version, depth);
        move_into(m, g);
      }
    }
    if (g->slots.size() < size_t(members)) g->slots.resize(size_t(members));
  }

  // Moves a gadget just read into a group it is a member of.
  void move_into(FI_gadget* g, FI_group* group) {
    // Detaching must come before the parent is changed, since detach uses the old parent to find
    // the owning slot.
    std::unique_ptr<FI_gadget> owned = detach(g);
    g->parent = group;
    group->slots.push_back(std::move(owned));
    group->next_free = int(group->slots.size());
  }

  // Takes ownership of a gadget away from its parent or, when it has none, from the form's loose
  // list. A parent keeps an empty slot, and its next free index drops to the lowest hole: with 5
  // as the index and slot 2 emptied, it becomes 2. The gadget's own parent pointer is left for the
  // caller to set.
  std::unique_ptr<FI_gadget> detach(FI_gadget* g) {
    auto take_from = [&](std::vector<std::unique_ptr<FI_gadget>>& v) {
      for (auto& slot : v)
        if (slot.get() == g) return std::move(slot);
      return std::unique_ptr<FI_gadget>();
    };
    std::unique_ptr<FI_gadget> owned;
    if (g->parent) {
      owned = take_from(g->parent->slots);
      FI_group* p = g->parent;
      for (size_t i = 0; i < p->slots.size(); ++i)
        if (!p->slots[i] && int(i) < p->next_free) p->next_free = int(i);
    } else {
      owned = take_from(form_->loose);
      std::erase(form_->loose, nullptr);
    }
    return owned;
  }

  void read_tags(FI_gadget* g) {
    for (;;) {
      const int16_t tag = in_.i16();
      if (tag == kTagEnd) return;
      switch (tag) {
        case kTagIncrement: g->increment = float(in_.f64()); break;
        case kTagReversed: g->display_mode |= kReversedScale; break;
        case kTagJustification: g->justification = in_.u8(); break;
        case kTagEraseColour: g->erase_colour = in_.i8(); break;
        default: {
          // The last digit of an unknown tag gives the size of its value, so the tag can be
          // skipped: 0 to 2 take eight bytes, 3 to 5 four, 6 and 7 two, 8 and 9 one. Tag 24, for
          // instance, skips four bytes. A negative tag counts as digit 0.
          const int digit = tag < 0 ? 0 : tag % 10;
          if (digit <= 2) in_.f64();
          else if (digit <= 5) in_.i32();
          else if (digit <= 7) in_.i16();
          else in_.u8();
        }
      }
    }
  }

  void read_common(FI_gadget* g) {
    // Version 3 has a fixed 20 bytes where later versions have the tag list.
    if (version_ == 3) {
      in_.f64();
      in_.f64();
      in_.i32();
    } else {
      read_tags(g);
    }
    const int32_t linked = in_.label();
    // The stored number for no link is turned into the library's own value in every version, while
    // the next label is kept as read.
    g->linked = linked == kNoStartGadget ? kFiNoLabel : linked;
    g->next = in_.label();
    g->name_flag = in_.i16();
    g->x1 = in_.i16();
    g->y1 = in_.i16();
    g->x2 = in_.i16();
    g->y2 = in_.i16();
    g->ref_width = in_.i16();
    g->ref_height = in_.i16();
    g->attrs = g->default_attrs = uint32_t(in_.i32());
    g->value = g->default_value = in_.f64();
    g->font_size = in_.i16();
    g->sym_x_scale = in_.i16();
    g->sym_y_scale = in_.i16();
    g->text = in_.text();
    g->command1 = in_.text();
    g->command2 = in_.text();
    g->font_name = in_.text();
    g->symbols[0].index = in_.u8();
    g->symbols[2].index = in_.u8();
    g->off_colour = in_.i8();
    g->on_colour = in_.i8();
    g->extra_a = in_.i8();
    g->extra_b = in_.i8();
    g->depth_style = in_.u8();
    // The text mode is not part of this record, so the length is measured with the mode the gadget
    // already has.
    g->text_length = text_length(g->text, g->text_mode);
  }

  void read_gadget(FI_gadget* g, int gadget_version, int depth) {
    // Attached lists and columns recurse through here without passing read_group, so the depth is
    // tested again.
    if (depth > kMaxNesting) bad();
    read_common(g);
    switch (g->type) {
      case FI_SLIDER:
        // This goes by the record's own version, not the file's, and replaces the on colour just
        // read by read_common.
        if (gadget_version < kSliderColourVersion) g->on_colour = FI_BLACK;
        g->orientation = in_.u8();
        g->low = in_.f64();
        g->high = in_.f64();
        g->display_mode |= in_.u8();  // a reversed-scale tag came before
        g->field_width = in_.u8();
        g->decimals = in_.u8();
        break;
      case FI_TOGGLE:
        // The text is in the file only when this attribute bit is set, so the test relies on the
        // attributes read by read_common.
        if (g->attrs & kToggleOnText) {
          g->on_text = in_.text();
          g->on_text_bytes = int(g->on_text.size());
        }
        break;
      case FI_FIELD: read_field(g, depth); break;
      case FI_DIAL:
        g->orientation = in_.u8();
        g->zero_angle = float(in_.f64());
        g->units_per_radian = float(in_.f64());
        g->ticks = in_.i16();
        g->dial_extra = in_.i16();
        g->display_mode |= in_.u8();
        g->no_border = in_.u8();
        g->field_width = in_.u8();
        g->decimals = in_.u8();
        break;
      case FI_TEXT:
        g->text_ignored = in_.i16();
        g->text_layout[0] = in_.i16();
        g->text_layout[1] = in_.i16();
        g->justification = in_.u8();
        break;
      case FI_BUTTON:
        g->auto_pop = in_.u8();
        // The name is present only for a nonzero flag; reading it otherwise would shift every
        // later field.
        if (g->name_flag != 0) {
          g->name = in_.text();
          g->named = 1;
        }
        break;
      case FI_LINE:
        g->line_weight = in_.u8();
        g->line_style = in_.i16();
        g->line_extra = in_.u8();
        break;
      case FI_GAUGE:
        g->orientation = in_.u8();
        g->segments = float(in_.f64());
        g->high = in_.f64();
        break;
      case FI_RECT:
        g->line_weight = in_.u8();
        g->line_style = in_.i16();
        break;
      case FI_SCROLL:
        g->orientation = in_.u8();
        g->view = in_.f64();
        // High comes before low here, the reverse of the order in slider and field records.
        g->high = in_.f64();
        g->low = in_.f64();
        break;
      case FI_MULTI_COL: read_multi_column(g, depth); break;
      default: break;  // check list, symbol, bezel: nothing more
    }
  }

  void read_field(FI_gadget* g, int depth) {
    g->value_type = in_.i16();
    g->select_mode = in_.i16();
    g->max_rows = in_.i16();
    g->visible_rows = in_.i16();
    g->max_chars = in_.i16();
    g->visible_chars = in_.i16();
    const int16_t defaults = in_.i16();
    if (defaults < 0) bad();
    g->low = in_.f64();
    g->high = in_.f64();
    g->justification = in_.u8();
    // A number format the field could not print safely leaves the defaults.
    g->format = in_.text();
    if (!valid_format(g->format)) g->format.clear();
    for (int i = 0; i < defaults; ++i) {
      FI_field_row row;
      row.text = in_.text();
      row.text.resize(std::strlen(row.text.c_str()));  // a row's text ends at a zero
      row.flags = in_.i16();
      // Rows beyond the limit are still read, which keeps the position right, but are dropped. At
      // most kLastRow + 1 rows are kept.
      if (g->default_rows.size() <= size_t(kLastRow)) g->default_rows.push_back(std::move(row));
    }
    g->field_mode = uint32_t(in_.i32());
    FIg_rows_from_defaults(g);
    // A zero byte means no attached list, and the field's record ends there.
    if (in_.u8() == 0) return;
    // A whole head, also when its type of -1 says there is no list.
    const int16_t type = in_.i16();
    const int16_t gadget_version = in_.i16();
    const int32_t label = in_.label();
    if (type == kEndOfList) return;
    // A group cannot serve as an attached list, so it is refused along with unknown types.
    if (type <= FI_GROUP || type >= kFiTypeCount) bad();
    // The allocator hands the list to the form, but the field is to own it. Holding it in a
    // unique_ptr before its record is read also frees it if that reading throws.
    std::unique_ptr<FI_gadget> list = detach(make(type, label));
    list->parent = nullptr;
    read_gadget(list.get(), gadget_version, depth + 1);
    list->owner = g->label;
    list->owned_by = g;
    // Unless the field's list is a pop-up, the list is made visible whatever its own record says.
    if (!(g->field_mode & kStPopup)) list->attrs &= ~FI_NOT_DISPLAYED;
    list->field_mode |= kListMode;
    g->list = std::move(list);
  }

  void read_multi_column(FI_gadget* g, int depth) {
    g->pass_on_off = in_.u8();
    g->single_select = in_.u8();
    const int32_t slots = in_.i32();
    if (slots < 0) bad();
    for (int32_t i = 0; i < slots; ++i) {
      // A whole head; one of type -1 ends the columns and the block.
      const int16_t type = in_.i16();
      const int16_t gadget_version = in_.i16();
      const int32_t label = in_.label();
      if (type == kEndOfList) return;
      if (type <= FI_GROUP || type >= kFiTypeCount) bad();
      FI_gadget* column = make(type, label);
      read_gadget(column, gadget_version, depth + 1);
      // The first column's two extra values become those of the whole multi-column gadget.
      if (i == 0) {
        g->extra_a = column->extra_a;
        g->extra_b = column->extra_b;
      }
      move_into(column, g);
    }
    g->columns = in_.i16();
    g->visible_columns = in_.i16();
    g->first_column = in_.u16();
    // This replaces the scale that read_common stored for the gadget.
    g->sym_x_scale = g->first_column;
    g->mcf_mode = uint32_t(in_.i32());
  }

  FI_form* form_;
  Reader& in_;
  int version_ = 0;
};

// A new form in the form list with its creation defaults.
FI_form* new_form(intptr_t user_value, FI_notify_routine notify) {
  State& s = S();
  auto* f = new FI_form;
  f->user_value = user_value;
  f->notify = notify;
  f->screen_selector = 1;
  f->colour = FI_LT_GREY;
  f->min_width = f->min_height = 10;
  f->max_width = int16_t(s.screen_width);
  f->max_height = int16_t(s.screen_height);
  // The form is listed before it is parsed, so each later failure has to go through discard.
  list_form(f);
  return f;
}

// Unlisting comes first because the library's state deletes every form still in its list; one left
// there would be deleted twice.
void discard(FI_form* f) {
  unlist_form(f);
  delete f;
}

// The root group is built directly, with label 0 and the given number of empty slots, and must
// exist before any gadget is read.
void make_top_group(FI_form* f, int slots) {
  f->group = std::make_unique<FI_gadget>();
  f->group->type = FI_GROUP;
  f->group->label = 0;
  f->group->form = f;
  f->group->slots.resize(size_t(slots));
}

int parse(FI_form* f, const uint8_t* data, size_t size) {
  Reader in(data, size);
  Loader loader(f, &in);
  try {
    const int hint = loader.FIf_read_header();
    make_top_group(f, hint ? hint : kEmptyFormSlots);
    if (hint == 0) {
      f->loaded = 1;
      return 0;
    }
    loader.FIf_read_gadgets();
    // Runs once the whole tree is in place, when all gadgets have reached their final parents.
    FIg_recompute_record(f->group.get());
    f->loaded = 1;
    return 0;
  } catch (const Load_error& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return FI_NO_MEMORY;
  }
}

// The file's bytes: 0, FI_FORM_FILE_NOT_FOUND when it cannot be opened or read, or
// FI_NO_MEMORY for a file larger than any form file.
int read_file(const std::string& path, std::vector<uint8_t>* image) {
  FILE* file = plat_fopen(path.c_str(), "rb");
  if (!file) return FI_FORM_FILE_NOT_FOUND;
  uint8_t chunk[8192];
  size_t n = 0;
  int status = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // Tested before the chunk is added, so the image never grows past the limit, and an endless
    // source is cut off too.
    if (image->size() + n > size_t(kLargestFile)) {
      status = FI_NO_MEMORY;
      break;
    }
    image->insert(image->end(), chunk, chunk + n);
  }
  if (!status && std::ferror(file)) status = FI_FORM_FILE_NOT_FOUND;
  std::fclose(file);
  return status;
}

}  // namespace
}  // namespace fi

using namespace fi;

// The image is borrowed for the length of the call, as the texts are copied out of it. On failure
// the output pointer is null and the form is already gone.
int FIf_load_image(intptr_t user_value, const char* name, const uint8_t* data, size_t size,
                   FI_notify_routine notify, FI_form** form) {
  *form = nullptr;
  FI_form* f = nullptr;
  try {
    f = new_form(user_value, notify);
  } catch (const std::bad_alloc&) {
    return FI_NO_MEMORY;
  }
  f->name = name ? name : "";
  const int status = parse(f, data, size);
  if (status != 0) {
    discard(f);
    return status;
  }
  *form = f;
  return 0;
}

int FIf_load(intptr_t user_value, const char* name, FI_notify_routine notify, FI_form** form) {
  *form = nullptr;
  if (!name) name = "";
  // A null or empty name is not an error: it gives a blank form with 32 free slots, without
  // touching any file.
  if (!*name) {
    FI_form* f = new_form(user_value, notify);
    f->empty = 1;
    make_top_group(f, kEmptyFormSlots);
    *form = f;
    return 0;
  }
  std::string path;
  const char* last = std::strrchr(name, '/');
  const char* back = std::strrchr(name, '\\');
  // The later of the two kinds of separator wins, so for a/b\c the form name is c. A name with a
  // separator is used as the path unchanged; a bare one goes through the find-form routine.
  if (back && (!last || back > last)) last = back;
  std::string form_name = name;
  if (last) {
    path = name;
    form_name = last + 1;
  } else if (routine<FI_find_form_t>(FI_FIND_FORM)(&path, name) != 0) {
    return FI_FORM_FILE_NOT_FOUND;
  }
  std::vector<uint8_t> image;
  try {
    if (const int status = read_file(path, &image)) return status;
  } catch (const std::bad_alloc&) {
    return FI_NO_MEMORY;
  }
  return FIf_load_image(user_value, form_name.c_str(), image.data(), image.size(), notify, form);
}

// The same as loading: an empty name gives a blank form, and any other name must lead to a
// readable form file.
int FIf_new(intptr_t user_value, const char* name, FI_notify_routine notify, FI_form** form) {
  return FIf_load(user_value, name, notify, form);
}
