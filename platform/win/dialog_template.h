// Dialog templates as modules store them: the reader the dialog manager builds dialogs
// from, and a writer for templates made in code (message boxes, tests). The bytes are
// little-endian words and double words with UTF-16 strings; the layout is described in
// docs/platform.md ("Dialogs"). Nothing here creates windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platwin {

// Template and item header fields.
constexpr uint32_t kTemplateSetFont = 0x40;  // DS_SETFONT: a point size and face follow
constexpr uint16_t kTemplateOrdinal = 0xFFFF;  // a word that announces an ordinal or atom
// Atoms of the predefined control classes and the names they stand for.
constexpr uint16_t kAtomButton = 0x80, kAtomEdit = 0x81, kAtomStatic = 0x82,
                   kAtomListBox = 0x83, kAtomScrollBar = 0x84, kAtomComboBox = 0x85;
// The class name of a predefined atom (lower case, as the classes are registered); null
// for any other atom.
const char* predefined_class_name(uint16_t atom);

// A name field of a template: absent, an ordinal, or a string (UTF-8 here).
struct TemplateName {
  bool present = false;
  bool ordinal = false;
  uint16_t number = 0;
  std::string text;
};

struct DialogItemTemplate {
  uint32_t style = 0, ex_style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  TemplateName class_name;  // an ordinal is a class atom
  TemplateName text;        // an ordinal reads "#<number>" as a window text
  // The creation data: `data_size` bytes inside the template, or none.
  const uint8_t* data = nullptr;
  uint16_t data_size = 0;
};

struct DialogTemplate {
  uint32_t style = 0, ex_style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  TemplateName menu, class_name;
  std::string title;
  bool has_font = false;
  uint16_t point_size = 0;
  std::string face;
  std::vector<DialogItemTemplate> items;  // in template order
};

// Reads `size` bytes of a template. Every count, string, pad and creation-data block is
// checked against the size: false, with the reason in *error, when any part lies past
// the end. The items' creation data point into `bytes`.
bool read_dialog_template(const void* bytes, size_t size, DialogTemplate* out,
                          std::string* error);

// The client area's size in pixels that the template gives its dialog: cx and cy in the
// base units of its font (of the system font without DS_SETFONT), as the dialog manager
// lays it out.
void template_client_size(const DialogTemplate& t, int* width, int* height);

// The text a control gets from an item's text field ("" when absent, "#n" for an ordinal).
std::string item_window_text(const DialogItemTemplate& item);

// Builds template bytes: the header first, then the items in order.
class DialogTemplateWriter {
 public:
  // A template without a font when point_size is 0.
  DialogTemplateWriter(uint32_t style, uint32_t ex_style, int x, int y, int cx, int cy,
                       const std::string& title, int point_size = 0,
                       const std::string& face = std::string());
  // An item of a predefined class (atom) or a named class.
  void add_item(uint32_t style, uint32_t ex_style, int x, int y, int cx, int cy, uint16_t id,
                uint16_t atom, const std::string& text,
                const std::vector<uint8_t>& data = {});
  void add_item_named(uint32_t style, uint32_t ex_style, int x, int y, int cx, int cy,
                      uint16_t id, const std::string& class_name, const std::string& text,
                      const std::vector<uint8_t>& data = {});
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void item_header(uint32_t style, uint32_t ex_style, int x, int y, int cx, int cy,
                   uint16_t id);
  void item_tail(const std::string& text, const std::vector<uint8_t>& data);
  void word(uint16_t v);
  void dword(uint32_t v);
  void string(const std::string& utf8);
  void align();
  std::vector<uint8_t> bytes_;
  size_t count_at_ = 0;
};

}  // namespace platwin
