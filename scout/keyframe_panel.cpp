// The Keyframes panel: the design file's key views as a sorted list of frame numbers and
// names in a popup, edited there (add, duplicate, rename, renumber, delete, arithmetic on
// the frame numbers of the selected entries, render size, background switch) and written
// into the design file's views only when the panel is accepted.

#include "scout/keyframe_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/keyframe.h"
#include "scout/messages.h"
#include "scout/panel/panel.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_popup.h"
#include "scout/viewer_state.h"

namespace {

// Runs the panel on a private list of nodes and leaves the design file alone until the accept
// button. cmd_frame_menu builds the list, opens the popup and handles one item per turn of its
// loop. Edits change a node's frame or label and mark it modified, and kf_refresh_list then sorts
// and refills the shown list. Deleted nodes move to a second list, which apply_keyframe_list works
// through first, then the copies, then numbers and names. The list item points straight into the
// nodes' labels, so it must be refilled after a label changes or a node leaves the list.
constexpr int kKfWidth = 360, kKfHeight = 350;
constexpr int kKfListRows = 16;
constexpr int kKfRenderMin = 32, kKfRenderMax = 32767;
constexpr double kKfAspectMin = 0.6, kKfAspectMax = 3.0;
constexpr int kKfField2 = 2, kKfField3 = 3, kKfField4 = 4, kKfLeft = 3;
constexpr const char* kKfBlank = " ";
// The leading '$' keeps these working names out of the panel's list and out of get_keyframe_range.
constexpr const char* kKfDuplicateName = "$$DuPlIcAtE%d";
// Field capacities (characters; the buffers hold one more for the zero).
constexpr int kKfFrameChars = 12, kKfNameChars = 32, kKfOperandChars = 7, kKfSizeChars = 7,
              kKfAspectChars = 9;
constexpr char kKfGlyphCancel = 8, kKfGlyphAccept = 11, kKfGlyphAdd = 0x35, kKfGlyphDelete = 0x36,
               kKfGlyphMultiply = 0x28, kKfGlyphDivide = 0x29, kKfGlyphPlus = 0x2A,
               kKfGlyphMinus = 0x2B;
constexpr uint32_t kKfIndexBlack = 0;
constexpr uint32_t kKfPlaneMasks[3] = {0xFFFFFF, 0, 0};  // plane groups 0, 1, 2

// The order is shared with kKfLayout, one row per item, and the event loop gets an item's id from
// its place in the array. The four arithmetic buttons must stay together in this order, since
// their offset picks the operator.
enum KfItem {
  kKfBox, kKfTitle, kKfCancel, kKfAccept, kKfFrameLabel, kKfNameLabel, kKfFrame, kKfName,
  kKfAdd, kKfList, kKfDelete, kKfOperand, kKfMultiply, kKfDivide, kKfPlus, kKfMinus,
  kKfXLabel, kKfRenderWidth, kKfYLabel, kKfRenderHeight, kKfAtLabel, kKfRenderAspect,
  kKfSizeLabel, kKfBackground, kKfItemCount
};

// One item's type, place and content before scaling. The coordinates are multiplied by the panel
// scale in kf_build.
struct KfLayout {
  PanelItemType type;
  int x1, y1, x2, y2;
  const char* text;
  char glyph;     // a button's symbol
  int capacity;   // a text field's characters
};

const KfLayout kKfLayout[kKfItemCount] = {
    {PANEL_BOX, 0, 0, 359, 349, nullptr, 0, 0},
    {PANEL_LABEL, 11, 10, 170, 38, "Keyframes", 0, 0},
    {PANEL_BUTTON, 291, 10, 319, 38, nullptr, kKfGlyphCancel, 0},
    {PANEL_BUTTON, 320, 10, 348, 38, nullptr, kKfGlyphAccept, 0},
    {PANEL_LABEL, 90, 45, 140, 59, "frame#", 0, 0},
    {PANEL_LABEL, 141, 45, 348, 59, "frame name", 0, 0},
    {PANEL_TEXT, 90, 60, 140, 84, nullptr, 0, kKfFrameChars},
    {PANEL_TEXT, 141, 60, 348, 84, nullptr, 0, kKfNameChars},
    {PANEL_BUTTON, 11, 60, 80, 88, nullptr, kKfGlyphAdd, 0},
    {PANEL_LIST, 90, 95, 348, 339, nullptr, 0, 0},
    {PANEL_BUTTON, 11, 100, 80, 128, nullptr, kKfGlyphDelete, 0},
    {PANEL_TEXT, 11, 140, 80, 164, nullptr, 0, kKfOperandChars},
    {PANEL_BUTTON, 20, 166, 45, 190, nullptr, kKfGlyphMultiply, 0},
    {PANEL_BUTTON, 47, 166, 72, 190, nullptr, kKfGlyphDivide, 0},
    {PANEL_BUTTON, 20, 192, 45, 216, nullptr, kKfGlyphPlus, 0},
    {PANEL_BUTTON, 47, 192, 72, 216, nullptr, kKfGlyphMinus, 0},
    {PANEL_LABEL, 11, 272, 32, 293, " x", 0, 0},
    {PANEL_TEXT, 33, 272, 80, 293, nullptr, 0, kKfSizeChars},
    {PANEL_LABEL, 11, 295, 32, 316, " y", 0, 0},
    {PANEL_TEXT, 33, 295, 80, 316, nullptr, 0, kKfSizeChars},
    {PANEL_LABEL, 11, 318, 32, 339, " @", 0, 0},
    {PANEL_TEXT, 33, 318, 80, 339, nullptr, 0, kKfAspectChars},
    {PANEL_LABEL, 9, 250, 88, 271, "Render Size", 0, 0},
    {PANEL_SWITCH, 9, 224, 88, 245, "BG Off", 0, 0},
};

// The items hold pointers into texts, glyphs, entries and selected, so this must stay in one
// place; kf keeps the single instance.
struct KfPanel {
  bool built = false;
  panel_item items[kKfItemCount] = {};
  char texts[kKfItemCount][kKfNameChars + 1] = {};  // the text fields' buffers
  char glyphs[kKfItemCount][2] = {};
  std::vector<const char*> entries, selected;
  viewer_popup popup;
};

KfPanel& kf() {
  static KfPanel p;
  return p;
}

panel_item* kf_item(KfItem id) { return &kf().items[id]; }

// Fills the items from the layout once; later calls return at once, so it can be called before
// each use.
void kf_build() {
  KfPanel& p = kf();
  if (p.built) return;
  const viewer_state& s = viewer();
  const float scale = panel_scale();
  for (int i = 0; i < kKfItemCount; ++i) {
    const KfLayout& l = kKfLayout[i];
    panel_item* it = &p.items[i];
    *it = panel_item{};
    it->type = l.type;
    it->x1 = int16_t(std::trunc(l.x1 * scale)), it->y1 = int16_t(std::trunc(l.y1 * scale));
    it->x2 = int16_t(std::trunc(l.x2 * scale)), it->y2 = int16_t(std::trunc(l.y2 * scale));
    it->font = s.font_medium;
    it->color = s.true_color ? s.col_black : kKfIndexBlack;
    if (l.text) {
      it->text = const_cast<char*>(l.text);
      it->text_len = int16_t(std::strlen(l.text));
    }
    if (l.glyph) {
      p.glyphs[i][0] = l.glyph;
      it->text = p.glyphs[i];
      it->text_len = 1;
      it->font = s.font_symbols;
    }
    if (l.type == PANEL_TEXT) {
      it->text = p.texts[i];
      // For a text field this is the buffer's size with the closing zero, and kf_set_field relies
      // on it as its limit. The largest capacity, 32, just fits a row of texts.
      it->text_len = int16_t(l.capacity + 1);
      it->state = 1;  // fields start highlighted
    }
    // Chains the items in layout order; the last one keeps a null link. Calls given the first item
    // can reach the rest through it.
    if (i + 1 < kKfItemCount) it->next = &p.items[i + 1];
  }
  kf_item(kKfTitle)->font = s.font_big;
  panel_item* sw = kf_item(kKfBackground);
  sw->on_text = const_cast<char*>("BG On");
  sw->on_text_len = int16_t(std::strlen(sw->on_text));
  kf_item(kKfList)->rows = kKfListRows;
  p.built = true;
}

// Moves the head on before deleting the node, and leaves the list pointer null.
void kf_free_list(keyframe_node** list) {
  while (keyframe_node* n = *list) {
    *list = n->next;
    delete n;
  }
}

// Takes a wide value so that a product of two frame numbers can be clamped before it is narrowed.
int kf_clamp_frame(long long v) { return int(std::clamp<long long>(v, 0, KEYFRAME_FRAME_MAX)); }

// The label's number rewritten for the node's frame.
void kf_relabel(keyframe_node* n) {
  char number[16];
  std::snprintf(number, sizeof number, "%5d.", n->frame);
  // A label shorter than the number column is padded with dots first, so the replacement stays in
  // range. Six characters change: "   42...cam" with frame 50 becomes "   50...cam".
  if (n->label.size() < KEYFRAME_LABEL_NAME) n->label.resize(KEYFRAME_LABEL_NAME, '.');
  n->label.replace(0, 6, number, 6);
}

bool kf_label_before(const std::string& a, const std::string& b) {
  // Compares bytes as unsigned, so characters above 127 sort after plain ASCII whether char is
  // signed or not.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return uint8_t(x) < uint8_t(y); });
}

// Finds the node by the address of its label and not by the text, so two entries that read the
// same stay apart. An address from before a label moved gives null.
keyframe_node* kf_node_of(const char* entry) {
  for (keyframe_node* n = keyframe_panel().keyframe_list; n; n = n->next)
    if (n->label.c_str() == entry) return n;
  return nullptr;
}

// Text beyond the field's capacity is cut, and len is set to what was kept.
void kf_set_field(KfItem id, const char* text) {
  panel_item* it = kf_item(id);
  std::snprintf(it->text, size_t(it->text_len), "%s", text);
  it->len = int16_t(std::strlen(it->text));
}

void kf_show_number(KfItem id, int v) {
  char t[16];
  std::snprintf(t, sizeof t, "%5d", v);
  kf_set_field(id, t);
}

// Filling the list also drops its selection, so code that walks the selected entries must finish
// before calling this.
void kf_refresh_list() {
  sort_keyframe_list();
  fill_keyframe_list_item();
  if (kf().popup.open) panel_draw_item(kf_item(kKfList));
}

// Returns null when memory runs out, whether for the node or for its label; the half-made node is
// deleted.
keyframe_node* kf_new_node(PWRF_VIEW* view, int frame, const std::string& label) {
  keyframe_node* n = new (std::nothrow) keyframe_node;
  if (!n) return nullptr;
  try {
    n->label = label;
  } catch (const std::bad_alloc&) {
    delete n;
    return nullptr;
  }
  n->view = view;
  n->frame = frame;
  return n;
}

// Accepts null, so the result of kf_new_node can be passed on untested.
void kf_push_front(keyframe_node* n) {
  if (!n) return;
  keyframe_lists& k = keyframe_panel();
  n->next = k.keyframe_list;
  k.keyframe_list = n;
}

bool kf_has_text(KfItem id) { return kf_item(id)->len > 0 && kf().texts[id][0]; }

// Whether the name field's text can name a key view. A longer name would be cut to the
// characters a view keeps and then stand for any other key view sharing them: it is
// refused in message field 2, and the field shows the selected keyframe's name again.
bool kf_name_fits() {
  if (keyframe_name_fits(kf().texts[kKfName])) return true;
  char shown[96];
  std::snprintf(shown, sizeof shown, lookup_format("frame name longer than %d characters: refused"),
                int(sizeof(PWRF_VIEW::name) - 1));
  Set_msg_field(kKfField2, kKfLeft, shown);
  // Falls back to an empty field when no keyframe is selected.
  const keyframe_node* n = keyframe_panel().selected_keyframe;
  kf_set_field(kKfName, n ? keyframe_label_name(n).c_str() : "");
  if (kf().popup.open) panel_draw_item(kf_item(kKfName));
  return false;
}

}  // namespace

keyframe_lists::~keyframe_lists() {
  kf_free_list(&keyframe_list);
  kf_free_list(&deleted_keyframes);
}

keyframe_lists& keyframe_panel() {
  static keyframe_lists k;
  return k;
}

// Frame 42 and "cam" give "   42...cam". Numbers of up to five digits take the same width, so the
// name starts at a fixed column where keyframe_label_name can cut it off.
std::string keyframe_label(int frame, const std::string& name) {
  char number[16];
  std::snprintf(number, sizeof number, "%5d...", frame);
  return number + name;
}

std::string keyframe_label_name(const keyframe_node* n) {
  return n->label.size() > KEYFRAME_LABEL_NAME ? n->label.substr(KEYFRAME_LABEL_NAME) : std::string();
}

// The selection points into the list, so it is cleared along with the nodes.
void free_keyframe_lists() {
  keyframe_lists& k = keyframe_panel();
  kf_free_list(&k.keyframe_list);
  kf_free_list(&k.deleted_keyframes);
  k.selected_keyframe = nullptr;
}

void build_keyframe_list() {
  keyframe_lists& k = keyframe_panel();
  if (!k.keyframe_list) free_keyframe_lists();
  PWRF_FILE* design = viewer().design;
  PWRF_VIEW* v = nullptr;
  pwrf_first_view(design, &v);
  for (; v; pwrf_view_get_next(v, &v)) {
    char* name = nullptr;
    pwrf_view_get_name(v, &name);
    // Views without a name or with a name starting with '$' are not offered for editing.
    if (!name || name[0] == '$') continue;
    int frame = 0;
    pwrf_view_get_frame(v, &frame);
    // Nodes are put in front, so the list comes out in reverse order and needs sort_keyframe_list
    // afterwards.
    kf_push_front(kf_new_node(v, frame, keyframe_label(frame, name)));
  }
}

// Orders the nodes by frame and then by label, inserting them one by one into a new list; equal
// nodes keep their order. A second pass then separates nodes that share a frame number.
void sort_keyframe_list() {
  keyframe_lists& k = keyframe_panel();
  keyframe_node* sorted = nullptr;
  while (keyframe_node* n = k.keyframe_list) {
    k.keyframe_list = n->next;
    keyframe_node** at = &sorted;
    while (*at && ((*at)->frame < n->frame ||
                   ((*at)->frame == n->frame && !kf_label_before(n->label, (*at)->label))))
      at = &(*at)->next;
    n->next = *at;
    *at = n;
  }
  k.keyframe_list = sorted;
  // Nonzero frames are pushed up until they rise: 10, 10, 11 becomes 10, 11, 12, because each step
  // sees the number just given. Frame 0 may repeat. Moved nodes are marked modified so that the
  // new number reaches the design file. At KEYFRAME_FRAME_MAX the numbers can go no higher and may
  // stay equal.
  for (keyframe_node* prev = sorted; prev && prev->next; prev = prev->next) {
    keyframe_node* n = prev->next;
    if (n->frame != 0 && prev->frame >= n->frame) {
      n->frame = std::min(prev->frame + 1, KEYFRAME_FRAME_MAX);
      n->modified = 1;
      kf_relabel(n);
    }
  }
}

// Points the list item at the labels of the present nodes. The pointers hold until a label changes
// or its node is freed.
void fill_keyframe_list_item() {
  kf_build();
  KfPanel& p = kf();
  panel_item* list = kf_item(kKfList);
  size_t count = 0;
  for (keyframe_node* n = keyframe_panel().keyframe_list; n; n = n->next) ++count;
  if (p.entries.size() < count) {
    try {
      p.entries.resize(count);
      p.selected.resize(count);
    } catch (const std::bad_alloc&) {
      count = p.entries.size();
    }
  }
  size_t i = 0;
  for (keyframe_node* n = keyframe_panel().keyframe_list; n && i < count; n = n->next)
    p.entries[i++] = n->label.c_str();
  // The item's counts are 16 bits wide, so a longer list is shown up to that limit.
  const int shown = int(std::min<size_t>(count, size_t(INT16_MAX)));
  list->entries = p.entries.data();
  list->selected = p.selected.data();
  list->text_len = int16_t(shown);
  list->on_text_len = int16_t(shown);
  // The selection is emptied because its pointers may belong to old labels.
  list->len = 0;
  // After deletions the scroll position is pulled back onto the last entry, or to 0 for an empty
  // list.
  if (list->top > shown - 1) list->top = int16_t(std::max(shown - 1, 0));
}

void keyframe_arithmetic(const char* op, const char* operand) {
  int n = 0;
  if (!op || !operand || std::sscanf(operand, " %d", &n) != 1) n = 0;
  const bool times = std::strcmp(op ? op : "", "*") == 0;
  // Zero goes on for multiplication alone, where it sets the frames to 0. This also keeps a zero
  // divisor out of the switch below, and a null operator ends here.
  if (n == 0 && !times) return;
  panel_item* list = kf_item(kKfList);
  for (int i = 0; i < list->len; ++i) {
    keyframe_node* node = kf_node_of(list->selected[i]);
    if (!node) continue;
    // Works in 64 bits so the product cannot overflow before clamping. Division drops the
    // remainder: 25 / 10 gives 2. Taking 30 from 20 gives -10, which is clamped to 0.
    const long long f = node->frame, m = n;
    long long v = f;
    switch (op[0]) {
      case '*': v = f * m; break;
      case '/': v = f / m; break;
      case '+': v = f + m; break;
      case '-': v = f - m; break;
      default: break;
    }
    node->frame = kf_clamp_frame(v);
    kf_relabel(node);
    node->modified = 1;
  }
  // Refreshed once after the loop, since refilling empties the selection the loop is reading.
  kf_refresh_list();
}

// Writes the edited list into the design file. Deletions come first so that a copy can take over a
// deleted original's view; names and numbers come last, when each copy that could be made has a
// view of its own.
void apply_keyframe_list() {
  keyframe_lists& k = keyframe_panel();
  viewer_state& s = viewer();
  for (keyframe_node* d = k.deleted_keyframes; d; d = d->next) {
    // A deleted copy was not yet given a view of its own, so there is nothing to remove.
    if (d->copy) continue;
    keyframes().tween_ready = 0;
    // A duplicate still in the list shares the view of its deleted original. The first one found
    // inherits that view, which is then kept and renamed instead of copied and deleted.
    keyframe_node* heir = nullptr;
    for (keyframe_node* n = k.keyframe_list; n && !heir; n = n->next)
      if (n->view == d->view) heir = n;
    if (heir) {
      heir->modified = 1;
      heir->copy = 0;
    } else if (d->view) {
      pwrf_delete_view(s.design, d->view);
    }
  }
  // Copies whose view could not be made. Their view pointer may still name the original's view,
  // and writing them would rename and renumber that one.
  std::vector<keyframe_node*> passed_over;
  int count = 0;
  for (keyframe_node* n = k.keyframe_list; n; n = n->next) {
    if (!n->copy) continue;
    char name[32];
    std::snprintf(name, sizeof name, kKfDuplicateName, ++count);
    // A duplicate copies the view it was made from; a new entry has none and takes the primary
    // view as it is now. Both get a working name until the last loop gives them their own.
    PWRF_VIEW* made = n->view ? pwrf_view_copy(s.design, n->view, name) : save_keyframe(name);
    if (made) {
      n->view = made;
      n->modified = 1;
    } else {
      try {
        passed_over.push_back(n);
      } catch (const std::bad_alloc&) {
        // If the node cannot even be noted, clearing its mark keeps it out of the last loop.
        n->modified = 0;
      }
    }
  }
  for (keyframe_node* n = k.keyframe_list; n; n = n->next) {
    if (!n->modified || !n->view) continue;
    if (std::find(passed_over.begin(), passed_over.end(), n) != passed_over.end()) continue;
    keyframes().tween_ready = 0;
    pwrf_view_set_frame(n->view, n->frame);
    pwrf_view_rename(n->view, keyframe_label_name(n).c_str());
  }
}

// Builds the items first, so the list item can be used before the panel has been opened.
panel_item* keyframe_list_item() {
  kf_build();
  return kf_item(kKfList);
}

// Runs the panel until accept, cancel or a leftover event that ends it. The nodes live for this
// call; what must outlast them is kept as a view pointer.
void cmd_frame_menu(menu_entry*) {
  KfPanel& p = kf();
  keyframe_lists& k = keyframe_panel();
  viewer_state& s = viewer();
  char* keys = s.keyboard_buffer;
  build_keyframe_list();
  sort_keyframe_list();
  for (int f : {kKfField2, kKfField3, kKfField4}) Set_msg_field(f, kKfLeft, kKfBlank);
  kf_build();
  open_viewer_popup(&p.popup, kKfWidth, kKfHeight);
  for (int group = 0; group < 3; ++group) Set_win_plane_mask(0, group, kKfPlaneMasks[group]);
  for (panel_item& it : p.items) it.win = 0;
  // Must come before the panel is drawn, because the item's pointers from an earlier opening refer
  // to freed labels.
  fill_keyframe_list_item();
  kf_set_field(kKfFrame, "");
  kf_set_field(kKfName, "");
  kf_set_field(kKfOperand, "");
  // Typing starts in the frame field, or in the name field when the primary view already has a
  // frame number to offer.
  panel_item* edit = kf_item(kKfFrame);
  if (s.primary_view && s.primary_view->frame != 0) {
    kf_show_number(kKfFrame, s.primary_view->frame);
    edit = kf_item(kKfName);
  }
  kf_show_number(kKfRenderWidth, s.saved_width);
  kf_show_number(kKfRenderHeight, s.saved_height);
  char aspect[16];
  std::snprintf(aspect, sizeof aspect, "%5.3f", double(s.saved_aspect));
  kf_set_field(kKfRenderAspect, aspect);
  background_picture& bg = view_update().background_image;
  kf_item(kKfBackground)->state = int16_t(bg.on ? 1 : 0);
  // Kept so that the view is redrawn at the end if the switch was changed.
  const int old_background = bg.on;
  panel_draw(kf_item(kKfBox));
  k.selected_keyframe = nullptr;
  PWRF_VIEW* show = nullptr;
  panel_item* last = nullptr;
  for (bool done = false; !done;) {
    panel_item* hit = nullptr;
    // A field set in edit takes the keyboard without a click, and its result is then handled as if
    // it had been picked. It is cleared at once, so the next turn waits for an event unless a case
    // sets it again.
    if (edit) {
      panel_edit_field(edit, keys);
      hit = edit;
      edit = nullptr;
    } else {
      panel_get_event(kf_item(kKfBox), keys, &hit);
    }
    if (!hit) {
      if (popup_leftover_event(kf_item(kKfBox))) break;
      continue;
    }
    last = hit;
    // The items lie in one array in KfItem order, so the distance from its start is the id.
    const KfItem id = KfItem(hit - p.items);
    panel_item* list = kf_item(kKfList);
    switch (id) {
      case kKfCancel:
        done = true;
        break;
      case kKfAccept: {
        // The current settings are the starting values, so a field that does not hold a number
        // leaves its setting unchanged.
        int w = s.saved_width, h = s.saved_height;
        double a = s.saved_aspect;
        std::sscanf(p.texts[kKfRenderWidth], " %d", &w);
        std::sscanf(p.texts[kKfRenderHeight], " %d", &h);
        std::sscanf(p.texts[kKfRenderAspect], " %lf", &a);
        s.saved_width = w, s.saved_height = h, s.saved_aspect = float(a);
        keyframe_node* chosen = k.selected_keyframe;
        apply_keyframe_list();
        // Read after the list was applied, since a new or duplicated keyframe gets its view there.
        if (chosen) show = chosen->view;
        // Runs after the copies are made and the render size is stored, so the new views are
        // rescaled too.
        rescale_key_views();
        bg.on = kf_item(kKfBackground)->state ? 1 : 0;
        done = true;
        break;
      }
      case kKfList:
        if (list->len > 0) {
          // With several entries selected, the first one fills the fields.
          keyframe_node* n = kf_node_of(list->selected[0]);
          if (n && n != k.selected_keyframe) {
            k.selected_keyframe = n;
            kf_set_field(kKfFrame, n->label.substr(0, 5).c_str());
            kf_set_field(kKfName, keyframe_label_name(n).c_str());
            panel_draw_item(kf_item(kKfFrame));
            panel_draw_item(kf_item(kKfName));
          }
        }
        break;
      case kKfAdd: {
        // With a keyframe selected this duplicates it. The copy shares the original's view until
        // accept and sits right behind it; the refresh then moves it to the next frame, so a copy
        // of frame 10 becomes 11 and later ones shift if needed.
        if (keyframe_node* sel = k.selected_keyframe) {
          if (keyframe_node* dup = kf_new_node(sel->view, sel->frame, sel->label)) {
            dup->copy = 1;
            dup->next = sel->next;
            sel->next = dup;
          }
        } else if (kf_has_text(kKfFrame) && kf_has_text(kKfName) && kf_name_fits()) {
          int f = 0;
          std::sscanf(p.texts[kKfFrame], "%d", &f);
          f = kf_clamp_frame(f);
          // A new entry has no view yet; the camera is taken from the primary view at accept.
          if (keyframe_node* n = kf_new_node(nullptr, f, keyframe_label(f, p.texts[kKfName]))) {
            n->copy = 1;
            kf_push_front(n);
          }
        }
        kf_refresh_list();
        panel_redraw_changed(hit);
        break;
      }
      case kKfDelete: {
        // The nodes are collected before the list changes. They are kept on the deleted list and
        // not freed, because accepting needs their view pointers.
        std::vector<keyframe_node*> gone;
        for (int i = 0; i < list->len; ++i)
          if (keyframe_node* n = kf_node_of(list->selected[i])) gone.push_back(n);
        for (keyframe_node* n : gone) {
          for (keyframe_node** at = &k.keyframe_list; *at; at = &(*at)->next)
            if (*at == n) {
              *at = n->next;
              break;
            }
          n->next = k.deleted_keyframes;
          k.deleted_keyframes = n;
        }
        // Removing nodes leaves the order intact, so the list is refilled without sorting.
        fill_keyframe_list_item();
        panel_draw_item(list);
        panel_redraw_changed(hit);
        break;
      }
      case kKfFrame:
        if (kf_has_text(kKfFrame)) {
          int f = 0;
          std::sscanf(p.texts[kKfFrame], "%d", &f);
          f = kf_clamp_frame(f);
          kf_show_number(kKfFrame, f);
          panel_draw_item(hit);
          // With nothing selected the number belongs to a new keyframe, so typing moves on to its
          // name. Otherwise a changed number goes to the selected one.
          if (!k.selected_keyframe) {
            edit = kf_item(kKfName);
          } else if (k.selected_keyframe->frame != f) {
            keyframe_node* n = k.selected_keyframe;
            n->frame = f;
            n->modified = 1;
            kf_relabel(n);
            kf_refresh_list();
          }
        }
        break;
      case kKfName:
        if (kf_has_text(kKfName) && kf_name_fits()) {
          if (keyframe_node* n = k.selected_keyframe) {
            // Keeps the number column and replaces the name behind it.
            n->label = n->label.substr(0, KEYFRAME_LABEL_NAME) + p.texts[kKfName];
            n->modified = 1;
            kf_refresh_list();
          } else if (kf_has_text(kKfFrame)) {
            int f = 0;
            std::sscanf(p.texts[kKfFrame], "%d", &f);
            f = kf_clamp_frame(f);
            // Entering a name with a frame number present adds a keyframe without the add button.
            // Without a number, typing goes to the frame field instead.
            if (keyframe_node* made = kf_new_node(nullptr, f, keyframe_label(f, p.texts[kKfName]))) {
              made->copy = 1;
              kf_push_front(made);
              kf_refresh_list();
              k.selected_keyframe = made;
            }
          } else {
            edit = kf_item(kKfFrame);
          }
        }
        break;
      case kKfOperand:
        if (kf_has_text(kKfOperand)) {
          int n = 0;
          std::sscanf(p.texts[kKfOperand], "%d", &n);
          // The operand is held to the frame range, so "-5" becomes 0.
          kf_show_number(kKfOperand, kf_clamp_frame(n));
          panel_draw_item(hit);
        }
        break;
      case kKfMultiply: case kKfDivide: case kKfPlus: case kKfMinus: {
        // Listed in the order of the four button ids, so the multiply button gives index 0 and the
        // minus button 3.
        static const char* const ops[] = {"*", "/", "+", "-"};
        if (kf_has_text(kKfOperand))
          keyframe_arithmetic(ops[id - kKfMultiply], p.texts[kKfOperand]);
        else
          edit = kf_item(kKfOperand);
        panel_redraw_changed(hit);
        break;
      }
      case kKfRenderWidth: case kKfRenderHeight:
        if (kf_has_text(id)) {
          int n = 0;
          std::sscanf(p.texts[id], "%d", &n);
          // A size of 10, or text that is not a number, becomes 32.
          kf_show_number(id, std::clamp(n, kKfRenderMin, kKfRenderMax));
          panel_draw_item(hit);
        }
        break;
      case kKfRenderAspect:
        if (kf_has_text(id)) {
          // Text that is not a number leaves the lower limit, shown as 0.600; 5 becomes 3.000.
          double a = kKfAspectMin;
          std::sscanf(p.texts[id], "%lf", &a);
          if (!(a >= kKfAspectMin)) a = kKfAspectMin;  // NaN too
          if (a > kKfAspectMax) a = kKfAspectMax;
          char t[16];
          std::snprintf(t, sizeof t, "%5.3f", a);
          kf_set_field(id, t);
          panel_draw_item(hit);
        }
        break;
      default:
        break;
    }
    // A refresh empties the list's selection, so after an edit or an added keyframe the fields are
    // cleared here and are ready for a new entry.
    if (k.selected_keyframe && list->len == 0) {
      kf_set_field(kKfFrame, "");
      kf_set_field(kKfName, "");
      panel_draw_item(kf_item(kKfFrame));
      panel_draw_item(kf_item(kKfName));
      k.selected_keyframe = nullptr;
    }
  }
  if (last && last->type == PANEL_BUTTON) panel_redraw_changed(last);
  close_viewer_popup(&p.popup);
  for (int f : {kKfField2, kKfField3, kKfField4}) Set_msg_field(f, kKfLeft, kKfBlank);
  // The nodes go after the popup is closed, since the list item points into their labels while it
  // is shown.
  free_keyframe_lists();
  // Set on accept when a keyframe was selected: the primary view takes its camera and the redraw
  // covers a changed background too.
  if (show) {
    apply_key_view(show);
    redraw_after_view_change(true);
  } else if (bg.on != old_background && s.primary_view) {
    update_view(s.primary_view);
  }
}
