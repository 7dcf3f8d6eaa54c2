// Level masks of the views and the "Level Display" panel. The design-file reader is told to
// deliver every element (all levels on); the display code asks level_displayed. The panel
// edits copies of the masks, which go live only on accept.

#include "scout/levels.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "forms/layer.h"
#include "scout/commands.h"
#include "scout/panel/panel.h"
#include "scout/update.h"
#include "scout/view_record.h"
#include "scout/viewer_state.h"

namespace {

// Keeps, for each design file and view, two 32-bit words saying which levels show, and lets the
// user edit them in a popup. build_level_masks walks the chain of files, saves each file's own
// words in a record and then opens the file's levels to the reader; from then on the records hold
// the real settings, and level_displayed answers from them. apply_level_masks writes the records
// back to the files, so it has to run before the records are freed or rebuilt. The popup command
// works on local arrays, copies them into the records on accept and redraws the views that
// changed. The records, their lookup by file index and the popup's items are shared static state.
constexpr uint32_t kLevelAll = 0xFFFFFFFFu;
constexpr uint32_t kLevelPlanes = 0xFFFFFF;
constexpr int kLevelLowBits = 32;
constexpr int kLevelItems = 17;
constexpr int kLevelListRows = 5;
constexpr int kLevelPopupOrigin = 10;
constexpr int kLevelPopupWidth = 360, kLevelPopupHeight = 350;
constexpr int kLevelLeft = 3;
constexpr char kLevelCancelSymbol = 8, kLevelAcceptSymbol = 11, kLevelAllOnSymbol = 42,
               kLevelAllOffSymbol = 43;

// The order is load-bearing: each value indexes both kLevelLayout and the panel's items, and the
// V1 to V3 runs must stay consecutive because the event loop gets a view number by subtracting the
// run's first value. Level buttons follow these items, so level n sits at kLevelItems + n - 1.
enum LevelItem {
  kItemBackground, kItemTitle, kItemCancel, kItemAccept, kItemFiles, kItemReadV1,
  kItemReadV2, kItemReadV3, kItemApplyV1, kItemApplyV2, kItemApplyV3, kItemAllOn,
  kItemAllOff, kItemListHeading, kItemReadHeading, kItemApplyHeading, kItemLevelHeading,
};

// Coordinates are unscaled; build_level_panel multiplies them by the panel scale.
struct LevelItemSpec {
  int16_t type;
  const char* label;  // null: a symbol character
  char symbol;
  int16_t x1, y1, x2, y2;
};
constexpr LevelItemSpec kLevelLayout[kLevelItems] = {
    {PANEL_BOX, "", 0, 0, 0, 359, 349},
    {PANEL_LABEL, "Level Display", 0, 11, 10, 170, 38},
    {PANEL_BUTTON, nullptr, kLevelCancelSymbol, 291, 10, 319, 38},
    {PANEL_BUTTON, nullptr, kLevelAcceptSymbol, 320, 10, 348, 38},
    {PANEL_LIST, "", 0, 11, 60, 348, 170},
    {PANEL_RADIO, "V1", 0, 11, 190, 58, 225},
    {PANEL_RADIO, "V2", 0, 59, 190, 82, 207},
    {PANEL_RADIO, "V3", 0, 59, 208, 82, 225},
    {PANEL_BUTTON, "V1", 0, 150, 190, 197, 225},
    {PANEL_BUTTON, "V2", 0, 198, 190, 221, 207},
    {PANEL_BUTTON, "V3", 0, 198, 208, 221, 225},
    {PANEL_BUTTON, nullptr, kLevelAllOnSymbol, 299, 205, 323, 225},
    {PANEL_BUTTON, nullptr, kLevelAllOffSymbol, 324, 205, 348, 225},
    {PANEL_LABEL, "Design File / Logical Name", 0, 11, 42, 291, 59},
    {PANEL_LABEL, "Read", 0, 11, 172, 150, 189},
    {PANEL_LABEL, "Apply", 0, 150, 172, 291, 189},
    {PANEL_LABEL, "1 - 63", 0, 299, 187, 348, 204},
};

// The panel, made on first use and kept: its items, their texts and the file names.
struct LevelPanel {
  bool built = false;
  panel_item items[kLevelItems + LEVEL_COUNT] = {};
  char texts[kLevelItems + LEVEL_COUNT][32] = {};
  std::vector<std::string> names;
  // These pointers lead into the strings of names, so names must not change while entries is in
  // use.
  std::vector<const char*> entries;
  std::vector<const char*> selected;
};

// The items hold pointers to each other and to the texts beside them, so the panel must stay at
// one address; a function static gives it that.
LevelPanel& level_panel() {
  static LevelPanel p;
  return p;
}

// Sizes the table by the highest index, so indices 0 and 2 give three slots with a null in slot 1,
// which is why readers test for null. Negative indices are left out, and of two records with the
// same index the later one wins. The pointers lead into L.records and go stale when that vector
// grows.
void fill_lookup(level_state& L) {
  int count = 0;
  for (const level_record& r : L.records) count = std::max(count, r.index + 1);
  L.by_index.assign(size_t(count), nullptr);
  for (level_record& r : L.records)
    if (r.index >= 0) L.by_index[size_t(r.index)] = &r;
}

// The fraction is cut off, not rounded: 25 at a scale of 1.5 gives 37.
int level_scaled(int v) { return int(float(v) * panel_scale()); }

void build_level_panel() {
  LevelPanel& P = level_panel();
  const viewer_state& s = viewer();
  P.built = true;
  P.names.clear();
  for (const level_record* r : levels().by_index) P.names.push_back(r ? r->name : "");
  // All names are stored before the first c_str() is taken, since a growing vector moves its
  // strings and would leave earlier pointers dangling.
  P.entries.clear();
  for (const std::string& n : P.names) P.entries.push_back(n.c_str());
  // The extra slot leaves a null after the last entry even when every file is selected, and keeps
  // slot 0 present when there are no files.
  P.selected.assign(P.entries.size() + 1, nullptr);
  for (int i = 0; i < kLevelItems + LEVEL_COUNT; ++i) {
    panel_item& it = P.items[i];
    it = panel_item{};
    int rect[4];
    if (i < kLevelItems) {
      const LevelItemSpec& spec = kLevelLayout[i];
      it.type = spec.type;
      rect[0] = spec.x1, rect[1] = spec.y1, rect[2] = spec.x2, rect[3] = spec.y2;
      if (spec.label) {
        std::snprintf(P.texts[i], sizeof P.texts[i], "%s", spec.label);
        it.font = s.font_small;
      } else {
        P.texts[i][0] = spec.symbol;
        P.texts[i][1] = '\0';
        it.font = s.font_symbols;
      }
    } else {
      const int n = i - kLevelItems + 1;
      it.type = PANEL_BUTTON;
      level_button_rect(n, rect);
      std::snprintf(P.texts[i], sizeof P.texts[i], "%02d", n);
      it.font = s.font_small;
      it.value = n;
    }
    it.x1 = int16_t(level_scaled(rect[0]));
    it.y1 = int16_t(level_scaled(rect[1]));
    it.x2 = int16_t(level_scaled(rect[2]));
    it.y2 = int16_t(level_scaled(rect[3]));
    it.text = P.texts[i];
    it.text_len = int16_t(std::strlen(P.texts[i]));
    // The items form a chain in index order, ended by a null after the last level button.
    it.next = i + 1 < kLevelItems + LEVEL_COUNT ? &P.items[i + 1] : nullptr;
  }
  panel_item& list = P.items[kItemFiles];
  list.font = s.font_small;
  list.text = nullptr;
  // For the list item this length is the number of entries, not of characters, so it replaces the
  // value set in the loop above.
  list.text_len = int16_t(P.entries.size());
  list.entries = P.entries.data();
  list.selected = P.selected.data();
  list.on_text_len = 1;
  list.rows = kLevelListRows;
  list.top = 0;
  if (!P.entries.empty()) {
    P.selected[0] = P.entries[0];
    list.len = 1;
  }
}

// An event the panel does not take: a deleted window ends the panel (true; the event stays
// queued for the command loop), a press elsewhere and other kinds are dropped.
bool drop_foreign_event(int popup) {
  uint32_t pending = 0;
  Inq_events(&pending);
  if (pending & DELETE_EVENT) return true;
  if (pending & BUTTON_EVENT) {
    int win = 0, x = 0, y = 0, button = 0, transition = 0, time = 0;
    // The press is only peeked at, so one inside the popup stays in the queue; one in another
    // window is then taken off.
    Peek_button_data(&win, &x, &y, &button, &transition, &time);
    if (win != popup) Get_button_data(&win, &x, &y, &button, &transition, &time);
  }
  if (pending & MOTION_EVENT) Flush_motion_events();
  if (pending & KEYIN_EVENT) Flush_keyin_events();
  if (pending & TIMER_EVENT) Flush_timer_events();
  if (pending & USER_EVENT) Flush_user_events();
  if (pending & COLLAPSE_EVENT) Flush_collapse_events();
  if (pending & CHANNEL_EVENT) Flush_channel_events();
  return false;
}

// Compares on and off rather than raw values and draws only on a change. The event loop calls it
// for every level button on each pass, so a pass that changes nothing draws nothing.
void set_state(panel_item* it, int state) {
  if ((it->state != 0) == (state != 0)) return;
  it->state = int16_t(state);
  panel_draw_item(it);
}

}  // namespace

level_state& levels() {
  static level_state L;
  return L;
}

// Levels run down columns of five: n / 5 picks the column and n % 5 the row. Level 5 starts column
// 1 at (37, 235), and level 63 lands in column 12, row 3, at (323, 298). Level 1 is in row 1, so
// the top left place stays empty. The result is unscaled.
void level_button_rect(int n, int rect[4]) {
  rect[0] = 11 + 26 * (n / 5);
  rect[1] = 235 + 21 * (n % 5);
  rect[2] = rect[0] + 25;
  rect[3] = rect[1] + 20;
}

// Returns 1 whenever there is no mask to consult: masks not built, file number out of range, no
// record, or a level outside 1 to LEVEL_COUNT. Level 0 shows whatever the mask holds. A view out
// of range is answered from view 0.
int level_displayed(int level, int file, int view) {
  const level_state& L = levels();
  if (!L.masks_built || file < 0 || file >= int(L.by_index.size()) || file >= L.files_at_build)
    return 1;
  const level_record* r = L.by_index[size_t(file)];
  if (!r) return 1;
  if (view < 0 || view >= LEVEL_VIEWS) view = 0;
  if (level == 0) return 1;
  if (level < 1 || level > LEVEL_COUNT) return 1;
  if (level <= kLevelLowBits) return (r->low[view] >> (level - 1)) & 1u;
  // Level 33 is bit 0 of the high word, so level 40 is bit 7.
  return (r->high[view] >> (level - 33)) & 1u;
}

void add_level_record(PWRF_FILE* file, const char* path, int index,
                      const uint32_t low[LEVEL_VIEWS], const uint32_t high[LEVEL_VIEWS]) {
  level_state& L = levels();
  level_record r;
  r.file = file;
  r.index = index;
  const char* base = path ? path : "";
  // Both separators count, so "a/b\c.dgn" is stored as "c.dgn".
  for (const char* c = base; *c; ++c)
    if (*c == '/' || *c == '\\') base = c + 1;
  std::snprintf(r.name, sizeof r.name, "%s", base);
  for (int v = 0; v < LEVEL_VIEWS; ++v) {
    r.low[v] = low[v];
    // LEVEL_ZERO_BIT is set in the saved word even if the file had it clear.
    r.high[v] = high[v] | LEVEL_ZERO_BIT;
  }
  L.records.push_back(r);
  // The push may have moved the records, so the whole lookup is made again rather than extended.
  fill_lookup(L);
}

// Does not touch the files: a caller that wants their own levels back must call apply_level_masks
// first, as the records hold the saved words. The lookup is cleared along with the records it
// points into.
void free_level_masks() {
  level_state& L = levels();
  L.records.clear();
  L.by_index.clear();
  L.masks_built = 0;
  L.files_at_build = 0;
}

void build_level_masks() {
  level_state& L = levels();
  PWRF_FILE* master = viewer().design;
  if (!master) return;
  int count = 0;
  // Two things end the walk: a null or a return to the master, for a ring, and the reference
  // count, which allows the master plus that many references.
  for (PWRF_FILE* f = master; f && count <= pwrf_reference_count;) {
    char* name = nullptr;
    int ref = 0;
    PWRF_FILE* next = nullptr;
    pwrf_get_name_and_next(f, &name, &ref, &next);
    uint32_t low[LEVEL_VIEWS], high[LEVEL_VIEWS];
    for (int v = 0; v < LEVEL_VIEWS; ++v) pwrf_get_aux_levels(f, &low[v], &high[v], v);
    add_level_record(f, name, count, low, high);
    ++count;
    f = next;
    if (f == master) break;
  }
  // Runs only after every file's words are saved above; opening the levels earlier would lose the
  // settings being recorded. Only view 0 is opened.
  for (const level_record& r : L.records) pwrf_set_aux_levels(r.file, kLevelAll, kLevelAll, 0);
  L.masks_built = 1;
  L.files_at_build = count;
}

void apply_level_masks() {
  level_state& L = levels();
  if (!L.masks_built) return;
  for (const level_record& r : L.records)
    for (int v = 0; v < LEVEL_VIEWS; ++v) pwrf_set_aux_levels(r.file, r.low[v], r.high[v], v);
}

// Counts the files within the same limits as build_level_masks, so the two numbers can be
// compared. An equal count keeps the present masks, with any changes accepted in the panel.
void reload_level_masks() {
  level_state& L = levels();
  int count = 0;
  for (PWRF_FILE* f = viewer().design; f && count <= pwrf_reference_count;) {
    ++count;
    PWRF_FILE* next = nullptr;
    pwrf_get_name_and_next(f, nullptr, nullptr, &next);
    f = next == viewer().design ? nullptr : next;
  }
  if (L.masks_built && count == L.files_at_build) return;
  if (L.masks_built) {
    // The files must get their saved words back before the rebuild reads them; otherwise the
    // opened view 0 would be recorded as the user's setting.
    apply_level_masks();
    free_level_masks();
  }
  build_level_masks();
}

// Runs the popup to its end. Edits go to local arrays laid out view by view, so with 3 files the
// word of view 2, file 1 is at 2 * 3 + 1 = 7. Cancel or a deleted window simply drops the arrays.
void cmd_set_levels(menu_entry*) {
  level_state& L = levels();
  viewer_state& s = viewer();
  const size_t files = L.by_index.size();
  // The working copies: [view][file] low and high words.
  std::vector<uint32_t> low(LEVEL_VIEWS * files), high(LEVEL_VIEWS * files);
  for (int v = 0; v < LEVEL_VIEWS; ++v)
    for (size_t f = 0; f < files; ++f)
      if (const level_record* r = L.by_index[f]) {
        low[v * files + f] = r->low[v];
        high[v * files + f] = r->high[v];
      }
  for (int field = 2; field <= 4; ++field) Set_msg_field(field, kLevelLeft, " ");
  if (L.records.empty() || files == 0) return;

  LevelPanel& P = level_panel();
  if (!P.built) build_level_panel();
  int popup = 0;
  Begin_popup(0, 0, &popup);
  const int W = level_scaled(kLevelPopupWidth), H = level_scaled(kLevelPopupHeight);
  if (Create_popup_win(popup, kLevelPopupOrigin, kLevelPopupOrigin, W + kLevelPopupOrigin - 1,
                       H + kLevelPopupOrigin - 1) != 0) {
    // Begin_popup has already run, so the failure path must close it too.
    End_popup(popup);
    return;
  }
  Set_win_plane_mask(popup, 0, kLevelPlanes);
  Set_win_plane_mask(popup, 1, 0);
  Set_win_plane_mask(popup, 2, 0);
  for (panel_item& it : P.items) it.win = int16_t(popup);
  panel_item* level_buttons = &P.items[kLevelItems];
  // The button states are set directly, without set_state, so that nothing is drawn before
  // panel_draw shows the whole panel. A missing first record shows every level off.
  const level_record* first = L.by_index[0];
  for (int n = 1; n <= LEVEL_COUNT; ++n) {
    const uint32_t word = n <= kLevelLowBits ? (first ? first->low[0] : 0) : (first ? first->high[0] : 0);
    const int bit = n <= kLevelLowBits ? n - 1 : n - 33;
    level_buttons[n - 1].state = int16_t((word >> bit) & 1u);
  }
  P.items[kItemReadV1].state = 1;
  P.items[kItemReadV2].state = 0;
  P.items[kItemReadV3].state = 0;
  panel_draw(P.items);

  int view = 0;
  size_t file = 0;
  bool changed[LEVEL_VIEWS] = {};
  panel_item* pressed = nullptr;
  for (;;) {
    // Read again on each pass, so the level buttons follow a change of file or view, All On, All
    // Off and Apply without code of their own in those branches.
    const uint32_t lw = low[view * files + file], hw = high[view * files + file];
    for (int n = 1; n <= LEVEL_COUNT; ++n) {
      const int on = n <= kLevelLowBits ? (lw >> (n - 1)) & 1u : (hw >> (n - 33)) & 1u;
      set_state(&level_buttons[n - 1], on);
    }
    uint32_t pending = 0;
    Inq_events(&pending);
    if (pending & REFRESH_EVENT) {
      Flush_refresh_events();
      panel_draw(P.items);
    }
    panel_item* hit = nullptr;
    panel_get_event(P.items, s.keyboard_buffer, &hit);
    if (!hit) {
      if (drop_foreign_event(popup)) break;
      continue;
    }
    const int index = int(hit - P.items);
    if (index == kItemCancel) {
      pressed = hit;
      break;
    }
    if (index == kItemAccept) {
      pressed = hit;
      for (int v = 0; v < LEVEL_VIEWS; ++v)
        for (size_t f = 0; f < files; ++f)
          if (level_record* r = L.by_index[f]) {
            // The comparison has to come before the copy below, which makes both sides equal. One
            // differing file is enough to mark the view for redrawing.
            if (r->low[v] != low[v * files + f] || r->high[v] != high[v * files + f])
              changed[v] = true;
            r->low[v] = low[v * files + f];
            r->high[v] = high[v * files + f];
          }
      break;
    }
    if (index == kItemFiles) {
      if (hit->len > 0 && hit->selected && hit->selected[0]) {
        for (size_t f = 0; f < P.entries.size(); ++f)
          if (P.entries[f] == hit->selected[0]) file = f;
      } else if (!P.entries.empty()) {
        // An emptied selection falls back to the first file, so the level buttons have a file to
        // show.
        P.selected[0] = P.entries[0];
        hit->len = 1;
        file = 0;
        panel_draw_item(hit);
      }
      // Keeps the index inside the working arrays, which are sized from the current lookup and not
      // from the panel's list.
      if (file >= files) file = 0;
    } else if (index == kItemAllOn || index == kItemAllOff) {
      low[view * files + file] = high[view * files + file] = index == kItemAllOn ? kLevelAll : 0;
      set_state(hit, 0);
    } else if (index >= kItemReadV1 && index <= kItemReadV3) {
      // The view chosen here is the one being edited and also the source for Apply.
      view = index - kItemReadV1;
    } else if (index >= kItemApplyV1 && index <= kItemApplyV3) {
      // Copies the selected file's levels from the view being read to the target view; other files
      // keep theirs. Applying a view to itself changes nothing.
      const int to = index - kItemApplyV1;
      low[to * files + file] = low[view * files + file];
      high[to * files + file] = high[view * files + file];
      set_state(hit, 0);
    } else if (index >= kLevelItems) {
      const int n = index - kLevelItems + 1;
      uint32_t& word = n <= kLevelLowBits ? low[view * files + file] : high[view * files + file];
      const uint32_t bit = 1u << (n <= kLevelLowBits ? n - 1 : n - 33);
      // The button's state after the press decides whether the level's bit is set or cleared; the
      // other levels in the word are kept.
      word = hit->state ? (word | bit) : (word & ~bit);
    }
  }
  if (pressed) set_state(pressed, 0);
  Delete_popup_win(popup);
  End_popup(popup);
  for (int field = 2; field <= 4; ++field) Set_msg_field(field, kLevelLeft, " ");
  // Done after the popup is gone, and only for views that exist and whose masks differed on
  // accept.
  for (int v = 0; v < LEVEL_VIEWS; ++v)
    if (changed[v] && s.views[v]) update_view(s.views[v]);
}
