// The byte layouts the resource compiler writes: dialog templates (with the styles the
// script's keywords stand for), string blocks, menus, accelerator tables, version records,
// and the images taken from .bmp, .ico and .cur files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rcc {

constexpr int kLargestCoordinate = 32767;  // dialog units are signed 16-bit
constexpr uint16_t kNoControlId = 0xFFFF;  // a control without an id of its own

// ---- Dialog templates ----------------------------------------------------------------
// Styles of the dialog and its controls. The window styles are window.h's; the control
// styles are the bits the standard control classes read.
extern const uint32_t kDefaultDialogStyle;  // popup, caption, system menu, modal frame
extern const uint32_t kControlBaseStyle;    // child, visible

// Predefined control classes, by their atoms.
constexpr uint16_t kAtomButton = 0x80, kAtomEdit = 0x81, kAtomStatic = 0x82,
                   kAtomListBox = 0x83, kAtomScrollBar = 0x84, kAtomComboBox = 0x85;

struct ControlKind {
  const char* keyword;
  uint16_t atom;
  uint32_t style;  // besides child and visible
};
// A control keyword of a dialog (push, check, ltext, edit ...), or null.
const ControlKind* control_kind(const std::string& keyword);
// A predefined class by name ("button", "edit" ...), or null.
const ControlKind* control_class(const std::string& name);
// Applies an option word (default, readonly, multiline, blackframe ...) of a control of
// that class to its style; false for a word the class does not know.
bool apply_control_option(uint16_t atom, const std::string& option, uint32_t* style);
bool dialog_style_word(const std::string& word, uint32_t* bits);

struct DialogItem {
  uint32_t style = 0, ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = kNoControlId;
  uint16_t atom = 0;       // a predefined class, or 0 for `class_name`
  std::string class_name;
  std::string text;
  int text_ordinal = -1;   // a number as the text (an icon's resource number)
};
struct Dialog {
  uint32_t style = 0, ex_style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  uint32_t menu_id = 0;
  std::string menu_name, class_name, caption;
  bool has_font = false;
  std::string font;
  int points = 0;
  std::vector<DialogItem> items;
};
// The template: header, menu, class, caption, font when there is one (DS_SETFONT is then
// set), and the items, each on a 4-byte boundary.
std::vector<uint8_t> lay_out_dialog(const Dialog& d);

// ---- Strings -------------------------------------------------------------------------
using StringTable = std::map<uint32_t, std::u16string>;
// False when the id is taken or the text is longer than 65535 UTF-16 code units.
bool add_string(StringTable& table, uint32_t id, const std::string& text);
// Block number -> block bytes.
std::map<uint32_t, std::vector<uint8_t>> string_blocks(const StringTable& table);

// ---- Menus and accelerators ----------------------------------------------------------
constexpr int kMenuDepth = 8;
struct MenuEntry {
  std::string text;
  uint16_t id = 0;
  uint16_t flags = 0;
  bool popup = false, separator = false;
  std::vector<MenuEntry> children;
};
bool menu_flag(const std::string& word, uint16_t* flag);
std::vector<uint8_t> lay_out_menu(const std::vector<MenuEntry>& top);

constexpr uint16_t kAccelVirtKey = 0x01, kAccelShift = 0x04, kAccelControl = 0x08,
                   kAccelAlt = 0x10;
struct AccelEntry {
  uint16_t flags = 0, key = 0, cmd = 0;
};
bool virtual_key(const std::string& name, uint16_t* key);
std::vector<uint8_t> lay_out_accelerators(const std::vector<AccelEntry>& entries);

// ---- Version records -----------------------------------------------------------------
struct VersionBlock {
  std::string key;
  std::vector<std::pair<std::string, std::string>> values;
};
struct VersionInfo {
  uint32_t file_ms = 0, file_ls = 0, product_ms = 0, product_ls = 0;
  uint32_t flags_mask = 0x3F, flags = 0, os = 4, type = 1, subtype = 0;
  std::vector<VersionBlock> blocks;
  std::vector<std::pair<uint16_t, uint16_t>> translations;
};
// False when the record outgrows its 16-bit length.
bool lay_out_version(const VersionInfo& v, std::vector<uint8_t>* out, std::string* problem);

// ---- Images --------------------------------------------------------------------------
// A .bmp file's bitmap as a device-independent bitmap with a 40-byte header (1, 4, 8 or
// 24 bits, uncompressed).
bool dib_from_bmp_file(const std::vector<uint8_t>& file, std::vector<uint8_t>* out,
                       std::string* problem);
// The image of an icon file (the 32 x 32 one when there is one, else the first), or of a
// cursor file with its hot spot (two words) in front.
bool image_from_icon_file(const std::vector<uint8_t>& file, bool cursor,
                          std::vector<uint8_t>* out, std::string* problem);

// UTF-8 to UTF-16; false for invalid UTF-8.
bool utf16(const std::string& text, std::u16string* out);

}  // namespace rcc
