// Laying resources out as bytes: little-endian words and double words, UTF-16 texts with
// a zero terminator, records padded to 4 bytes where their readers expect it.

#include "tools/rcc/layout.h"

#include <algorithm>
#include <cstring>

#include "platform/win/window.h"

namespace rcc {

namespace {

// Styles of the standard controls and of dialogs, as their readers take them.
constexpr uint32_t kDsSetFont = 0x40, kDsModalFrame = 0x80, kDsAbsAlign = 0x01,
                   kDsSysModal = 0x02, kDsLocalEdit = 0x20, kDsNoIdleMsg = 0x100,
                   kDsSetForeground = 0x200, kDsCenter = 0x800;
constexpr uint32_t kWsGroup = 0x00020000, kWsTabStop = 0x00010000;
// The low four bits hold one button type as a number, not as separate flags: an auto check box (3)
// is not a push button (0) with two flags added. Changing the type therefore means clearing
// kBsTypeMask first, while kBsLeftText lies outside the mask and can be added freely.
constexpr uint32_t kBsPushButton = 0x0, kBsDefPushButton = 0x1, kBsCheckBox = 0x2,
                   kBsAutoCheckBox = 0x3, kBsRadioButton = 0x4, kBs3State = 0x5,
                   kBsAuto3State = 0x6, kBsGroupBox = 0x7, kBsAutoRadioButton = 0x9,
                   kBsOwnerDraw = 0xB, kBsTypeMask = 0xF, kBsLeftText = 0x20;
constexpr uint32_t kSsLeft = 0x0, kSsCenter = 0x1, kSsRight = 0x2, kSsIcon = 0x3,
                   kSsBlackRect = 0x4, kSsGrayRect = 0x5, kSsWhiteRect = 0x6,
                   kSsBlackFrame = 0x7, kSsGrayFrame = 0x8, kSsWhiteFrame = 0x9,
                   kSsSimple = 0xB, kSsLeftNoWordWrap = 0xC, kSsTypeMask = 0x1F,
                   kSsNoPrefix = 0x80;
constexpr uint32_t kEsLeft = 0x0, kEsCenter = 0x1, kEsRight = 0x2, kEsAlignMask = 0x3,
                   kEsMultiline = 0x4, kEsUppercase = 0x8, kEsLowercase = 0x10,
                   kEsPassword = 0x20, kEsAutoVScroll = 0x40, kEsAutoHScroll = 0x80,
                   kEsNoHideSel = 0x100, kEsReadOnly = 0x800, kEsWantReturn = 0x1000,
                   kEsNumber = 0x2000;
constexpr uint32_t kLbsNotify = 0x1, kLbsSort = 0x2, kLbsMultipleSel = 0x8,
                   kLbsOwnerDrawFixed = 0x10, kLbsOwnerDrawVariable = 0x20,
                   kLbsHasStrings = 0x40, kLbsUseTabStops = 0x80,
                   kLbsNoIntegralHeight = 0x100, kLbsExtendedSel = 0x800;
constexpr uint32_t kCbsSimple = 0x1, kCbsDropDown = 0x2, kCbsDropDownList = 0x3,
                   kCbsTypeMask = 0x3, kCbsOwnerDrawFixed = 0x10,
                   kCbsOwnerDrawVariable = 0x20, kCbsAutoHScroll = 0x40, kCbsSort = 0x100,
                   kCbsHasStrings = 0x200;
constexpr uint32_t kSbsHorz = 0x0, kSbsVert = 0x1, kSbsTypeMask = 0x1;

// Keyword to class and starting style. The "control" row carries no atom and no style, so both
// must come from elsewhere for that keyword.
constexpr ControlKind kKinds[] = {
    {"push", kAtomButton, kBsPushButton | kWsTabStop},
    {"check", kAtomButton, kBsAutoCheckBox | kWsTabStop},
    {"radio", kAtomButton, kBsAutoRadioButton},
    {"groupbox", kAtomButton, kBsGroupBox},
    {"ltext", kAtomStatic, kSsLeft | kWsGroup},
    {"ctext", kAtomStatic, kSsCenter | kWsGroup},
    {"rtext", kAtomStatic, kSsRight | kWsGroup},
    {"static", kAtomStatic, kSsLeft},
    {"icon", kAtomStatic, kSsIcon},
    {"edit", kAtomEdit, kEsLeft | WS_BORDER | kWsTabStop},
    {"listbox", kAtomListBox, kLbsNotify | WS_BORDER | kWsTabStop},
    {"combobox", kAtomComboBox, kCbsSimple | kWsTabStop},
    {"scrollbar", kAtomScrollBar, kSbsHorz},
    {"control", 0, 0},
};
// Class names only. The style is 0 because a class name, unlike a keyword above, brings no
// defaults such as a tab stop or border.
constexpr ControlKind kClasses[] = {
    {"button", kAtomButton, 0},     {"edit", kAtomEdit, 0},
    {"static", kAtomStatic, 0},     {"listbox", kAtomListBox, 0},
    {"scrollbar", kAtomScrollBar, 0}, {"combobox", kAtomComboBox, 0},
};

// One option word and its effect on a style. Type and alignment words carry a mask, so the last
// such word given replaces earlier ones; plain flags have mask 0 and accumulate.
struct Option {
  const char* word;
  uint32_t bits;
  uint32_t mask;  // bits replaced (a control's type), or 0 to add `bits`
};
constexpr Option kCommonOptions[] = {
    {"group", kWsGroup, 0},   {"border", WS_BORDER, 0}, {"vscroll", WS_VSCROLL, 0},
    {"hscroll", WS_HSCROLL, 0}, {"disabled", WS_DISABLED, 0}, {"tab", kWsTabStop, 0},
};
constexpr Option kButtonOptions[] = {
    {"default", kBsDefPushButton, kBsTypeMask}, {"ownerdraw", kBsOwnerDraw, kBsTypeMask},
    {"checkbox", kBsCheckBox, kBsTypeMask},     {"3state", kBs3State, kBsTypeMask},
    {"auto3state", kBsAuto3State, kBsTypeMask}, {"radiobutton", kBsRadioButton, kBsTypeMask},
    {"lefttext", kBsLeftText, 0},
};
constexpr Option kStaticOptions[] = {
    {"left", kSsLeft, kSsTypeMask},         {"center", kSsCenter, kSsTypeMask},
    {"right", kSsRight, kSsTypeMask},       {"icon", kSsIcon, kSsTypeMask},
    {"blackrect", kSsBlackRect, kSsTypeMask}, {"grayrect", kSsGrayRect, kSsTypeMask},
    {"whiterect", kSsWhiteRect, kSsTypeMask}, {"blackframe", kSsBlackFrame, kSsTypeMask},
    {"grayframe", kSsGrayFrame, kSsTypeMask}, {"whiteframe", kSsWhiteFrame, kSsTypeMask},
    {"simple", kSsSimple, kSsTypeMask},     {"leftnowordwrap", kSsLeftNoWordWrap, kSsTypeMask},
    {"noprefix", kSsNoPrefix, 0},
};
constexpr Option kEditOptions[] = {
    {"left", kEsLeft, kEsAlignMask},     {"center", kEsCenter, kEsAlignMask},
    {"right", kEsRight, kEsAlignMask},   {"multiline", kEsMultiline, 0},
    {"uppercase", kEsUppercase, 0},      {"lowercase", kEsLowercase, 0},
    {"password", kEsPassword, 0},        {"autovscroll", kEsAutoVScroll, 0},
    {"autohscroll", kEsAutoHScroll, 0},  {"nohidesel", kEsNoHideSel, 0},
    {"readonly", kEsReadOnly, 0},        {"wantreturn", kEsWantReturn, 0},
    {"number", kEsNumber, 0},
};
constexpr Option kListBoxOptions[] = {
    {"notify", kLbsNotify, 0},           {"sort", kLbsSort, 0},
    {"multiplesel", kLbsMultipleSel, 0}, {"ownerdrawfixed", kLbsOwnerDrawFixed, 0},
    {"ownerdrawvariable", kLbsOwnerDrawVariable, 0}, {"hasstrings", kLbsHasStrings, 0},
    {"tabstops", kLbsUseTabStops, 0},    {"nointegralheight", kLbsNoIntegralHeight, 0},
    {"extendedsel", kLbsExtendedSel, 0},
};
constexpr Option kComboBoxOptions[] = {
    {"simple", kCbsSimple, kCbsTypeMask}, {"dropdown", kCbsDropDown, kCbsTypeMask},
    {"dropdownlist", kCbsDropDownList, kCbsTypeMask},
    {"ownerdrawfixed", kCbsOwnerDrawFixed, 0}, {"ownerdrawvariable", kCbsOwnerDrawVariable, 0},
    {"autohscroll", kCbsAutoHScroll, 0},  {"sort", kCbsSort, 0},
    {"hasstrings", kCbsHasStrings, 0},
};
// "horz" stands for bits of 0, so it works only through its mask: adding 0 would leave an earlier
// "vert" in place.
constexpr Option kScrollBarOptions[] = {
    {"horz", kSbsHorz, kSbsTypeMask}, {"vert", kSbsVert, kSbsTypeMask},
};
// Every row has mask 0, which lets dialog_style_word start from 0 and hand back just the bits of
// one word. Whatever "setfont" contributes is overruled by lay_out_dialog, which goes by has_font.
constexpr Option kDialogStyles[] = {
    {"popup", WS_POPUP, 0},           {"child", WS_CHILD, 0},
    {"caption", WS_CAPTION, 0},       {"sysmenu", WS_SYSMENU, 0},
    {"minimizebox", WS_MINIMIZEBOX, 0}, {"maximizebox", WS_MAXIMIZEBOX, 0},
    {"thickframe", WS_THICKFRAME, 0}, {"border", WS_BORDER, 0},
    {"dlgframe", WS_DLGFRAME, 0},     {"visible", WS_VISIBLE, 0},
    {"disabled", WS_DISABLED, 0},     {"clipchildren", WS_CLIPCHILDREN, 0},
    {"clipsiblings", WS_CLIPSIBLINGS, 0}, {"vscroll", WS_VSCROLL, 0},
    {"hscroll", WS_HSCROLL, 0},       {"modalframe", kDsModalFrame, 0},
    {"absalign", kDsAbsAlign, 0},     {"sysmodal", kDsSysModal, 0},
    {"localedit", kDsLocalEdit, 0},   {"noidlemsg", kDsNoIdleMsg, 0},
    {"setforeground", kDsSetForeground, 0}, {"center", kDsCenter, 0},
    {"setfont", kDsSetFont, 0},
};

// Looks a word up in one option table, whose length is deduced from the array. With a mask the old
// field is cleared first: "default" on a push button's 0x10000 gives (0x10000 & ~0xF) | 0x1 =
// 0x10001. The style is left alone when the word is not in the table.
template <size_t N>
bool apply(const Option (&table)[N], const std::string& word, uint32_t* style) {
  for (const Option& o : table) {
    if (word != o.word) continue;
    *style = o.mask ? (*style & ~o.mask) | o.bits : *style | o.bits;
    return true;
  }
  return false;
}

// Low byte first; bits above the sixteenth are dropped, so callers with wider values must check
// the range themselves.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Overwrites a word already written, for lengths known only once the content is out. Both bytes
// must exist, since nothing is appended here.
void set16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Pads to a multiple of 4 counted from the start of the buffer, so alignment holds only if the
// buffer itself begins at an aligned place in the final resource.
void pad4(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}
// A UTF-16 text with its zero. The script's texts were checked as UTF-8 when read.
void put_text(std::vector<uint8_t>& out, const std::string& text) {
  // The conversion's result is not looked at here, so the text must already be valid UTF-8. An
  // empty text becomes a single zero word.
  std::u16string wide;
  utf16(text, &wide);
  for (char16_t c : wide) put16(out, c);
  put16(out, 0);
}

// The caller must have checked that four bytes exist at `at`; nothing is checked here. Each byte
// is widened before shifting so that a top byte of 0x80 or more does not shift into a sign bit.
uint32_t dword_at(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
         (uint32_t(b[at + 3]) << 24);
}
uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

// The header's extern declarations give these two constants external linkage; without them a const
// at namespace scope would be private to its own source file.
const uint32_t kDefaultDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | kDsModalFrame;
const uint32_t kControlBaseStyle = WS_CHILD | WS_VISIBLE;

// The match is exact and case-sensitive. The pointer leads into a constant table, so it stays
// valid for the whole run and the caller must not free it.
const ControlKind* control_kind(const std::string& keyword) {
  for (const ControlKind& k : kKinds)
    if (keyword == k.keyword) return &k;
  return nullptr;
}

const ControlKind* control_class(const std::string& name) {
  for (const ControlKind& k : kClasses)
    if (name == k.keyword) return &k;
  return nullptr;
}

// Tries the words that remove bits, then the options common to all classes, then the table chosen
// by the atom. The removing words are handled by hand because a table row can only add bits or
// replace a field. With atom 0, as for a class given by name, just the first two groups are
// accepted.
bool apply_control_option(uint16_t atom, const std::string& option, uint32_t* style) {
  if (option == "notab") {
    *style &= ~kWsTabStop;
    return true;
  }
  if (option == "noborder") {
    *style &= ~WS_BORDER;
    return true;
  }
  if (option == "hidden") {
    *style &= ~WS_VISIBLE;
    return true;
  }
  // Common words come first, so a class table cannot give one of them another meaning: a word
  // listed in both places would never reach the class table.
  if (apply(kCommonOptions, option, style)) return true;
  switch (atom) {
    case kAtomButton: return apply(kButtonOptions, option, style);
    case kAtomStatic: return apply(kStaticOptions, option, style);
    case kAtomEdit: return apply(kEditOptions, option, style);
    case kAtomListBox: return apply(kListBoxOptions, option, style);
    case kAtomComboBox: return apply(kComboBoxOptions, option, style);
    case kAtomScrollBar: return apply(kScrollBarOptions, option, style);
    default: return false;
  }
}

bool dialog_style_word(const std::string& word, uint32_t* bits) {
  // Starting from 0 means the caller receives this word's bits alone and has to combine them with
  // its own style. On an unknown word `bits` is not written.
  uint32_t style = 0;
  if (!apply(kDialogStyles, word, &style)) return false;
  *bits = style;
  return true;
}

// Appends the fields strictly in the order a reader walks them. There are no offsets in the
// template, so an omitted or extra word shifts everything after it.
std::vector<uint8_t> lay_out_dialog(const Dialog& d) {
  std::vector<uint8_t> out;
  // This bit tells the reader whether a point size and font name follow the caption. It is forced
  // to agree with has_font in both directions; otherwise font bytes would be read as items, or the
  // other way round.
  const uint32_t style = d.has_font ? d.style | kDsSetFont : d.style & ~kDsSetFont;
  put32(out, style);
  put32(out, d.ex_style);
  put16(out, static_cast<uint32_t>(d.items.size()));
  // Coordinates may be negative; the cast keeps the two's complement pattern, so -1 is written as
  // 0xFFFF.
  put16(out, static_cast<uint16_t>(d.x));
  put16(out, static_cast<uint16_t>(d.y));
  put16(out, static_cast<uint16_t>(d.cx));
  put16(out, static_cast<uint16_t>(d.cy));
  // The menu field has three forms: 0xFFFF and a number, a zero-terminated name, or one zero word
  // for no menu. A non-zero number wins over a name if both are set.
  if (d.menu_id) {
    put16(out, 0xFFFF);
    put16(out, d.menu_id);
  } else if (!d.menu_name.empty()) {
    put_text(out, d.menu_name);
  } else {
    put16(out, 0);
  }
  if (d.class_name.empty()) put16(out, 0);
  else put_text(out, d.class_name);
  put_text(out, d.caption);
  if (d.has_font) {
    put16(out, static_cast<uint32_t>(d.points));
    put_text(out, d.font);
  }
  for (const DialogItem& item : d.items) {
    // Texts before this point have varying length, so the padding is worked out anew for each
    // item. It goes in front of an item, not behind it, so the last one has no trailing padding.
    pad4(out);
    put32(out, item.style);
    put32(out, item.ex_style);
    put16(out, static_cast<uint16_t>(item.x));
    put16(out, static_cast<uint16_t>(item.y));
    put16(out, static_cast<uint16_t>(item.cx));
    put16(out, static_cast<uint16_t>(item.cy));
    put16(out, item.id);
    // 0xFFFF marks a predefined class and is followed by its atom; without the mark the reader
    // would take the atom as the first character of a class name.
    if (item.atom) {
      put16(out, 0xFFFF);
      put16(out, item.atom);
    } else {
      put_text(out, item.class_name);
    }
    // The default of -1 selects the text; 0 already counts as a number. The same 0xFFFF mark as
    // for the class distinguishes the two.
    if (item.text_ordinal >= 0) {
      put16(out, 0xFFFF);
      put16(out, static_cast<uint32_t>(item.text_ordinal));
    } else {
      put_text(out, item.text);
    }
    put16(out, 0);  // no creation data
  }
  return out;
}

bool add_string(StringTable& table, uint32_t id, const std::string& text) {
  std::u16string wide;
  // The limit comes from the one-word length in front of each string in its block. All checks run
  // before the insertion, so a refused string leaves the table as it was.
  if (table.count(id) || !utf16(text, &wide) || wide.size() > 0xFFFF) return false;
  table[id] = wide;
  return true;
}

// Groups strings by sixteens, with blocks numbered from 1. Id 100 falls in block 100 / 16 + 1 = 7,
// which covers ids 96 to 111, and sits in slot 4. Only blocks with at least one string are
// produced.
std::map<uint32_t, std::vector<uint8_t>> string_blocks(const StringTable& table) {
  std::map<uint32_t, std::vector<uint8_t>> blocks;
  constexpr uint32_t kPerBlock = 16;
  for (const auto& [id, text] : table) {
    const uint32_t block = id / kPerBlock + 1;
    // The first id met in a block writes all sixteen slots at once, so later ids of the same block
    // have nothing left to do.
    if (blocks.count(block)) continue;
    std::vector<uint8_t>& out = blocks[block];
    for (uint32_t i = 0; i < kPerBlock; ++i) {
      auto found = table.find((block - 1) * kPerBlock + i);
      // A missing id still takes a length word of 0: slots are found by counting from the start of
      // the block, so leaving one out would renumber those after it.
      if (found == table.end()) {
        put16(out, 0);
        continue;
      }
      // The length is in UTF-16 code units, and no terminating zero is written after the text.
      put16(out, static_cast<uint32_t>(found->second.size()));
      for (char16_t c : found->second) put16(out, c);
    }
  }
  return blocks;
}

// Stores the flag of one word, replacing what was in `flag`; a caller taking several words must
// combine them itself. An unknown word leaves it unchanged.
bool menu_flag(const std::string& word, uint16_t* flag) {
  if (word == "grayed") *flag = MF_GRAYED;
  else if (word == "disabled") *flag = MF_DISABLED;
  else if (word == "checked") *flag = MF_CHECKED;
  else if (word == "menubreak") *flag = MF_MENUBREAK;
  else if (word == "menubarbreak") *flag = MF_MENUBARBREAK;
  else return false;
  return true;
}

namespace {

// Marks the last entry of a level. Levels carry no count, so this bit is how a reader knows where
// one ends.
constexpr uint16_t kMenuEnd = 0x80;

// Writes one level depth first: a popup's children follow its text directly, before its next
// sibling. The recursion is as deep as the menu is nested.
void put_menu_level(std::vector<uint8_t>& out, const std::vector<MenuEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    // Decided separately on each level, so a popup that is last among its siblings carries the
    // mark itself, and so does the last of its children.
    const uint16_t last = i + 1 == entries.size() ? kMenuEnd : 0;
    // A separator is three words: flags, an id of 0 and an empty text. Its own flags, id and text
    // are ignored, but it must still carry the end mark when it closes a level.
    if (e.separator) {
      put16(out, last);
      put16(out, 0);
      put16(out, 0);
      continue;
    }
    put16(out, static_cast<uint16_t>(e.flags | last | (e.popup ? MF_POPUP : 0)));
    // A popup has no id word. MF_POPUP in the flags tells the reader so, which is why the two
    // tests on e.popup must stay in step.
    if (!e.popup) put16(out, e.id);
    put_text(out, e.text);
    if (e.popup) put_menu_level(out, e.children);
  }
}

}  // namespace

std::vector<uint8_t> lay_out_menu(const std::vector<MenuEntry>& top) {
  std::vector<uint8_t> out;
  put16(out, 0);  // version
  put16(out, 0);  // header size
  put_menu_level(out, top);
  return out;
}

// Tries fixed names, then function keys, then the numeric pad, then single letters and digits.
// Names are case-sensitive, and `key` is written only on success.
bool virtual_key(const std::string& name, uint16_t* key) {
  static const std::map<std::string, uint16_t> keys = {
      {"VK_BACK", VK_BACK},     {"VK_TAB", VK_TAB},       {"VK_RETURN", VK_RETURN},
      {"VK_ESCAPE", VK_ESCAPE}, {"VK_SPACE", VK_SPACE},   {"VK_PRIOR", VK_PRIOR},
      {"VK_NEXT", VK_NEXT},     {"VK_END", VK_END},       {"VK_HOME", VK_HOME},
      {"VK_LEFT", VK_LEFT},     {"VK_UP", VK_UP},         {"VK_RIGHT", VK_RIGHT},
      {"VK_DOWN", VK_DOWN},     {"VK_INSERT", VK_INSERT}, {"VK_DELETE", VK_DELETE},
      {"VK_MULTIPLY", VK_MULTIPLY}, {"VK_ADD", VK_ADD},   {"VK_SUBTRACT", VK_SUBTRACT},
      {"VK_DECIMAL", VK_DECIMAL}, {"VK_DIVIDE", VK_DIVIDE},
  };
  auto found = keys.find(name);
  if (found != keys.end()) {
    *key = static_cast<uint16_t>(found->second);
    return true;
  }
  // VK_F1 to VK_F12, and VK_A to VK_Z and VK_0 to VK_9 (the keys' own codes).
  if (name.size() >= 5 && name.compare(0, 4, "VK_F") == 0) {
    // At least one character follows the prefix here, and the next test allows at most two, all
    // digits, so std::stoi can neither throw on an empty text nor overflow. "VK_F12" gives VK_F1 +
    // 11, while "VK_F13" falls through and is refused.
    const std::string n = name.substr(4);
    if (n.size() <= 2 && n.find_first_not_of("0123456789") == std::string::npos) {
      const int f = std::stoi(n);
      if (f >= 1 && f <= 12) {
        *key = static_cast<uint16_t>(VK_F1 + f - 1);
        return true;
      }
    }
  }
  // VK_NUMPAD0 to VK_NUMPAD9.
  if (name.size() == 10 && name.compare(0, 9, "VK_NUMPAD") == 0 && name[9] >= '0' &&
      name[9] <= '9') {
    *key = static_cast<uint16_t>(VK_NUMPAD0 + (name[9] - '0'));
    return true;
  }
  // "VK_F" alone also ends up here, as the letter F, because the function-key branch asks for at
  // least five characters. For these keys the code equals the ASCII character.
  if (name.size() == 4 && name.compare(0, 3, "VK_") == 0 &&
      ((name[3] >= 'A' && name[3] <= 'Z') || (name[3] >= '0' && name[3] <= '9'))) {
    *key = static_cast<uint16_t>(name[3]);
    return true;
  }
  return false;
}

// Each entry takes four words, 8 bytes in all. There is no count: the last entry is flagged with
// kLast, and an empty list gives no bytes at all.
std::vector<uint8_t> lay_out_accelerators(const std::vector<AccelEntry>& entries) {
  constexpr uint16_t kLast = 0x80;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    put16(out, static_cast<uint16_t>(entries[i].flags | (i + 1 == entries.size() ? kLast : 0)));
    put16(out, entries[i].key);
    put16(out, entries[i].cmd);
    // Filler that brings the entry from 6 to 8 bytes.
    put16(out, 0);
  }
  return out;
}

namespace {

constexpr uint16_t kBinaryValue = 0, kTextValue = 1;
constexpr uint32_t kFixedSignature = 0xFEEF04BD, kFixedVersion = 0x00010000;

// A node: length, value length, type, key, padding, value, padding, children.
void begin_node(std::vector<uint8_t>& out, size_t* start, const std::string& key,
                uint16_t value_length, uint16_t type) {
  // A node starts on a 4-byte boundary, and its start is noted after this padding. The padding
  // thus counts towards the parent's length but not towards that of the sibling before it.
  pad4(out);
  *start = out.size();
  // A placeholder for the length, which end_node fills in once the value and children are written.
  // Every begin_node therefore needs its end_node, inner nodes before outer ones.
  put16(out, 0);
  put16(out, value_length);
  put16(out, type);
  put_text(out, key);
  pad4(out);
}
// Measures from the node's start to the current end, children included. For the key "Translation"
// with one pair: 6 bytes of header and 24 of key make 30, padded to 32, plus 4 of value gives 36.
// If the length does not fit a word, the placeholder stays 0.
bool end_node(std::vector<uint8_t>& out, size_t start) {
  const size_t length = out.size() - start;
  if (length > 0xFFFF) return false;
  set16(out, start, static_cast<uint32_t>(length));
  return true;
}

}  // namespace

bool lay_out_version(const VersionInfo& v, std::vector<uint8_t>* out, std::string* problem) {
  std::vector<uint8_t> b;
  size_t root;
  // Thirteen double words of 4 bytes, as listed in the loop below; adding or removing one means
  // changing this size too.
  constexpr uint16_t kFixedSize = 52;
  begin_node(b, &root, "VS_VERSION_INFO", kFixedSize, kBinaryValue);
  for (uint32_t word : {kFixedSignature, kFixedVersion, v.file_ms, v.file_ls, v.product_ms,
                        v.product_ls, v.flags_mask, v.flags, v.os, v.type, v.subtype, 0u, 0u})
    put32(b, word);
  // Collects the outcome of every end_node. The call stands to the left of && on purpose, so that
  // it still runs after an earlier failure.
  bool fits = true;
  if (!v.blocks.empty()) {
    size_t info;
    // This node and the tables in it have a value length of 0: they hold only children.
    begin_node(b, &info, "StringFileInfo", 0, kTextValue);
    for (const VersionBlock& block : v.blocks) {
      size_t table;
      begin_node(b, &table, block.key, 0, kTextValue);
      for (const auto& [name, text] : block.values) {
        std::u16string wide;
        utf16(text, &wide);
        size_t value;
        // A text value's length counts code units with the zero, not bytes: "1.0" gives 4. The cap
        // keeps the cast from wrapping to a small number; a text that long makes end_node fail
        // anyway.
        begin_node(b, &value, name, static_cast<uint16_t>(std::min<size_t>(wide.size() + 1, 0xFFFF)), kTextValue);
        put_text(b, text);
        fits = end_node(b, value) && fits;
      }
      fits = end_node(b, table) && fits;
    }
    fits = end_node(b, info) && fits;
  }
  if (!v.translations.empty()) {
    size_t info, var;
    begin_node(b, &info, "VarFileInfo", 0, kTextValue);
    // This value is binary, so its length is in bytes: two words, language and code page, for each
    // pair.
    begin_node(b, &var, "Translation", static_cast<uint16_t>(4 * v.translations.size()), kBinaryValue);
    for (const auto& [language, code_page] : v.translations) {
      put16(b, language);
      put16(b, code_page);
    }
    fits = end_node(b, var) && fits;
    fits = end_node(b, info) && fits;
  }
  // The root is closed last because its length spans everything before it. The result is handed
  // over only if all nodes fitted, so on failure `out` keeps its old content.
  fits = end_node(b, root) && fits;
  if (!fits) {
    *problem = "the version record is longer than 65535 bytes";
    return false;
  }
  *out = std::move(b);
  return true;
}

namespace {

constexpr size_t kInfoHeader = 40;
constexpr size_t kFileHeader = 14;
constexpr int kLargestSide = 8192;

// Checks a DIB's header at `at` in `bytes` (40 bytes or a later, longer version) and
// gives its colour count and row size.
bool check_dib(const std::vector<uint8_t>& bytes, size_t at, int largest, bool icon,
               size_t* header, size_t* colours, size_t* row, int* height, std::string* problem) {
  // Testing `at` first keeps the subtraction from wrapping below zero, and the 40 bytes confirmed
  // here cover all the fields read further down.
  if (at > bytes.size() || bytes.size() - at < kInfoHeader) {
    *problem = "the image header is cut short";
    return false;
  }
  *header = dword_at(bytes, at);
  if (*header != 40 && *header != 108 && *header != 124) {
    *problem = "unsupported image header of " + std::to_string(*header) +
               " bytes (40, 108 or 124 are read)";
    return false;
  }
  // The longer headers need a second test, since only 40 bytes have been confirmed so far.
  if (bytes.size() - at < *header) {
    *problem = "the image header is cut short";
    return false;
  }
  // Width and height are signed: a negative height means the rows are stored top to bottom. That
  // is accepted for bitmaps and refused for icons.
  const int32_t w = static_cast<int32_t>(dword_at(bytes, at + 4));
  const int32_t h = static_cast<int32_t>(dword_at(bytes, at + 8));
  const uint16_t planes = word_at(bytes, at + 12), bits = word_at(bytes, at + 14);
  const uint32_t compression = dword_at(bytes, at + 16), used = dword_at(bytes, at + 32);
  if (planes != 1) {
    *problem = "an image must have one plane";
    return false;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    *problem = std::to_string(bits) + "-bit images are not supported (1, 4, 8 or 24 bits)";
    return false;
  }
  if (compression != 0) {
    *problem = "compressed images are not supported";
    return false;
  }
  // An icon's header gives the height of its colour image and its mask together, so a 256-pixel
  // icon says 512.
  const int most_h = icon ? 2 * largest : largest;
  // Bounding both sides here keeps the later size products small and makes negating the height
  // well-defined.
  if (w <= 0 || w > largest || h == 0 || h > most_h || h < -largest || (icon && (h < 0 || h % 2))) {
    *problem = "image size " + std::to_string(w) + " x " + std::to_string(h) + " is not supported";
    return false;
  }
  // A count of 0 in the header means a full table for the depth: 4 bits give 16 colours. A smaller
  // count is kept as it is. At 24 bits no table is needed, but one of up to 256 entries may be
  // present and is carried along.
  const size_t full = bits <= 8 ? size_t{1} << bits : 0;
  if ((bits <= 8 && used > full) || used > 256) {
    *problem = "the colour table is larger than the image's depth allows";
    return false;
  }
  *colours = bits <= 8 ? (used ? used : full) : used;
  *row = ((size_t(w) * bits + 31) / 32) * 4;
  *height = h;
  return true;
}

// Copies the first 40 bytes of the header and then corrects them, so that a longer header shrinks
// to the short form. The fields lie at the same offsets in all three sizes. The caller must have
// checked the source range and must append the colour table and pixels next.
void put_header40(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes, size_t at,
                  int32_t height, uint32_t colours) {
  const size_t start = out.size();
  out.insert(out.end(), bytes.begin() + at, bytes.begin() + at + kInfoHeader);
  auto set32 = [&](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[start + off + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The size field has to say 40 now, since a reader finds the colour table by skipping that many
  // bytes.
  set32(0, kInfoHeader);
  set32(8, static_cast<uint32_t>(height));
  set32(20, 0);  // image size: implied
  // The actual number of entries is written even where the source had 0, so the header always
  // agrees with the table that follows.
  set32(32, colours);
}

}  // namespace

bool dib_from_bmp_file(const std::vector<uint8_t>& file, std::vector<uint8_t>* out,
                       std::string* problem) {
  if (file.size() < kFileHeader || file[0] != 'B' || file[1] != 'M') {
    *problem = "not a BMP file";
    return false;
  }
  const size_t bits_at = dword_at(file, 10);
  size_t header, colours, row;
  int height;
  if (!check_dib(file, kFileHeader, kLargestSide, false, &header, &colours, &row, &height, problem))
    return false;
  // The table begins after the source's own header, which may be longer than the 40 bytes written
  // out.
  const size_t table_at = kFileHeader + header;
  const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
  // The offset is compared with the file size before it is subtracted, so the remainder cannot
  // wrap. Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, which take 32 bytes.
  if (table_at + colours * 4 > file.size() || bits_at > file.size() ||
      row * rows > file.size() - bits_at) {
    *problem = "the file is shorter than its image";
    return false;
  }
  out->clear();
  put_header40(*out, file, kFileHeader, height, static_cast<uint32_t>(colours));
  out->insert(out->end(), file.begin() + table_at, file.begin() + table_at + colours * 4);
  // The pixels are taken from the offset the file names but placed right behind the table, so a
  // gap between the two in the file disappears. Their order is unchanged, which is why the height
  // keeps its sign.
  out->insert(out->end(), file.begin() + bits_at, file.begin() + bits_at + row * rows);
  return true;
}

bool image_from_icon_file(const std::vector<uint8_t>& file, bool cursor,
                          std::vector<uint8_t>* out, std::string* problem) {
  constexpr size_t kDirHeader = 6, kDirEntry = 16;
  constexpr uint16_t kIconType = 1, kCursorType = 2;
  if (file.size() < kDirHeader || word_at(file, 0) != 0 ||
      word_at(file, 2) != (cursor ? kCursorType : kIconType)) {
    *problem = cursor ? "not a cursor (.cur) file" : "not an icon (.ico) file";
    return false;
  }
  const size_t count = word_at(file, 4);
  if (count == 0 || kDirHeader + count * kDirEntry > file.size()) {
    *problem = "the file's directory is empty or cut short";
    return false;
  }
  // The first entry is the fallback; the loop replaces it only for one whose width and height
  // bytes are both 32, and stops at the first of those.
  size_t chosen = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = kDirHeader + i * kDirEntry;
    if (file[e] == 32 && file[e + 1] == 32) {
      chosen = i;
      break;
    }
  }
  const size_t e = kDirHeader + chosen * kDirEntry;
  const size_t bytes = dword_at(file, e + 8), at = dword_at(file, e + 12);
  // Same order as in check_dib: the offset first, then the size against what remains after it.
  if (at > file.size() || bytes > file.size() - at) {
    *problem = "an image lies outside the file";
    return false;
  }
  // The size test guards the two byte reads, as an entry may claim 0 bytes at the very end of the
  // file.
  if (bytes >= 4 && file[at] == 0x89 && file[at + 1] == 'P') {
    *problem = "PNG images in icons are not supported";
    return false;
  }
  size_t header, colours, row;
  int height;
  if (!check_dib(file, at, 256, true, &header, &colours, &row, &height, problem)) return false;
  // Half of the stated height, which is the real one; check_dib has already refused odd heights.
  const size_t rows = static_cast<size_t>(height / 2);
  const int32_t w = static_cast<int32_t>(dword_at(file, at + 4));
  // The mask has one bit per pixel, with rows padded to 4 bytes like the colour rows: 32 pixels
  // take 4 bytes and 33 take 8.
  const size_t mask_row = ((size_t(w) + 31) / 32) * 4;
  // For 32 x 32 at 4 bits with a 40-byte header: 40 + 16 * 4 + 16 * 32 + 4 * 32 = 744 bytes.
  const size_t need = header + colours * 4 + row * rows + mask_row * rows;
  if (need > bytes) {
    *problem = "an image is shorter than its size says";
    return false;
  }
  out->clear();
  // In a cursor file these two words of the directory entry are the hot spot. They must go in
  // front of the header, and an icon must not have them.
  if (cursor) {
    put16(*out, word_at(file, e + 4));
    put16(*out, word_at(file, e + 6));
  }
  // The doubled height is kept, because the mask is still part of the image.
  put_header40(*out, file, at, height, static_cast<uint32_t>(colours));
  // Table, colour rows and mask lie back to back in the source, so one copy takes all three. It
  // stops at `need`, which leaves out extra bytes the entry may claim.
  out->insert(out->end(), file.begin() + at + header, file.begin() + at + need);
  return true;
}

// Decodes one code point per round and writes one or two units for it. On failure `out` holds what
// was decoded up to the bad sequence, so callers must go by the result.
bool utf16(const std::string& text, std::u16string* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) cp = c, extra = 0;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, extra = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, extra = 2;
    else if ((c & 0xF8) == 0xF0) cp = c & 0x07, extra = 3;
    else return false;
    // Catches a sequence cut off by the end of the text before its continuation bytes are read.
    if (i + 1 + extra > text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Least code point for each number of continuation bytes. It rejects overlong forms: C0 80
    // decodes to 0, which is below 0x80. Surrogate values and those above 0x10FFFF are refused
    // too.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // Beyond 16 bits a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper bits 0x3D give
    // D83D and whose lower ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
    i += 1 + extra;
  }
  return true;
}

}  // namespace rcc
