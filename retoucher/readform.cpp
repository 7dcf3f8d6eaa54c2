// The Read Image and Replace Band dialogs: one panel of 35 items laid out once and kept for
// the life of the process, the file list of the current image directory under the chosen
// filter, and the loop that takes the user's choices until accept or cancel.
#include "retoucher/readform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "forms/layer.h"
#include "imgcommon/filetype.h"
#include "retoucher/commands.h"
#include "retoucher/formkit.h"
#include "retoucher/readimage.h"
#include "retoucher/retoucher.h"
#include "retoucher/tools.h"
#include "retoucher/view.h"
#include "retoucher/windows.h"
#include "scout/panel/panel.h"

namespace {

// Design units are multiplied by the panel scale and cut to whole pixels in open_form; at a scale
// of 1.25 the window is 500 by 537, from 537.5.
constexpr int kFormWidth = 400, kFormHeight = 430;  // design units
constexpr int kNumberCapacity = 8;
constexpr int kListRows = 20;
constexpr char kCancelSymbol = 8, kAcceptSymbol = 11;
constexpr char kArrowPageUp = 4, kArrowLineUp = 5, kArrowLineDown = 7, kArrowPageDown = 6;
constexpr int kFormItems = 35;

// Item numbers as the layout counts them (1-based).
enum FormItem {
  // The order is that of the rows in kReadFormLayout, so an item added to one goes at the same
  // place in the other. The name fields alternate with their labels (kName1 is 7, kName2 is 9,
  // kName3 is 11), and the code below counts on that step of two.
  kFrame = 1, kTitle, kCancel, kAccept, kBrowse, kLabel1, kName1, kLabel2, kName2, kLabel3,
  kName3, kFileList, kThreeFiles, kRowsBlank, kForeign, kHeaderBlank, kSkipLabel, kSkip,
  kSizeLabel, kWidthLabel, kWidth, kHeightLabel, kHeight, kFullResolution, kSubsampled, kArea,
  kAreaBlank, kX0Label, kX0, kY0Label, kY0, kX1Label, kX1, kY1Label, kY1
};

// Some rectangles overlap on purpose. The three empty labels cover the second and third name rows,
// the foreign header fields and the area fields, and are the off children of the toggles, so
// switching one off paints over what its on children drew.
const FormLayout kReadFormLayout[kFormItems] = {
    {PANEL_BOX, "", nullptr, 0, 0, 399, 429},
    {PANEL_LABEL, "Read Image", nullptr, 11, 10, 170, 38},
    {PANEL_BUTTON, "\x08", nullptr, 331, 10, 359, 38},
    {PANEL_BUTTON, "\x0b", nullptr, 360, 10, 388, 38},
    {PANEL_BUTTON, "browse", nullptr, 170, 17, 234, 38},
    {PANEL_LABEL, "  filename", nullptr, 11, 50, 88, 71},
    {PANEL_TEXT, nullptr, nullptr, 90, 50, 388, 71},
    {PANEL_LABEL, "  file2(g)", nullptr, 11, 72, 88, 93},
    {PANEL_TEXT, nullptr, nullptr, 90, 72, 388, 93},
    {PANEL_LABEL, "  file3(b)", nullptr, 11, 94, 88, 115},
    {PANEL_TEXT, nullptr, nullptr, 90, 94, 388, 115},
    {PANEL_LIST, nullptr, nullptr, 11, 130, 234, 419},
    {PANEL_SWITCH, "1 input file", "3 input files", 250, 130, 388, 151},
    {PANEL_LABEL, "", nullptr, 11, 72, 388, 129},
    {PANEL_SWITCH, "standard header", "foreign header", 250, 189, 388, 210},
    {PANEL_LABEL, "", nullptr, 250, 211, 388, 304},
    {PANEL_LABEL, "# words to skip", nullptr, 250, 212, 388, 227},
    {PANEL_TEXT, nullptr, nullptr, 320, 228, 388, 249},
    {PANEL_LABEL, "Image size", nullptr, 250, 251, 388, 266},
    {PANEL_LABEL, " x", nullptr, 250, 267, 266, 288},
    {PANEL_TEXT, nullptr, nullptr, 267, 267, 319, 288},
    {PANEL_LABEL, " y", nullptr, 320, 267, 336, 288},
    {PANEL_TEXT, nullptr, nullptr, 337, 267, 388, 288},
    {PANEL_RADIO, "full resolution", nullptr, 250, 305, 388, 326},
    {PANEL_RADIO, "subsampled", nullptr, 250, 327, 388, 348},
    {PANEL_RADIO, "image area", nullptr, 250, 349, 388, 370},
    {PANEL_LABEL, "", nullptr, 250, 371, 388, 419},
    {PANEL_LABEL, " x0", nullptr, 250, 376, 274, 397},
    {PANEL_TEXT, nullptr, nullptr, 275, 376, 319, 397},
    {PANEL_LABEL, " y0", nullptr, 250, 398, 274, 419},
    {PANEL_TEXT, nullptr, nullptr, 275, 398, 319, 419},
    {PANEL_LABEL, " x1", nullptr, 320, 376, 344, 397},
    {PANEL_TEXT, nullptr, nullptr, 345, 376, 388, 397},
    {PANEL_LABEL, " y1", nullptr, 320, 398, 344, 419},
    {PANEL_TEXT, nullptr, nullptr, 345, 398, 388, 419},
};

}  // namespace

// The position in this table is the filter number kept in the form and handed to the browser;
// entry 0 is the one a reset goes back to.
const char* const kReadImageFilters[kReadImageFilterCount] = {
    "all raster files    (*.rgb,*.tif,*.tga,*.bmp,*.pcx,*.gif,*.jpg,*.ctc,*.cot,*.crl)",
    "(*.rgb)", "(*.tif)", "(*.tga)", "(*.bmp)", "(*.pcx)", "(*.gif)", "(*.jpg)", "(*.ctc)",
    "(*.cot)", "(*.crl)"};

// The items hold pointers into the names, numbers and list of this same object, so it has to stay
// where it was built; a copy would still edit the text of the first one.
struct ReadImageForm {
  panel_item items[kFormItems + 1] = {};  // numbered from 1
  char names[3][kFormNameCapacity + 1] = {};
  char numbers[7][kNumberCapacity + 1] = {};  // skip, width, height, x0, y0, x1, y1
  int filter = 0;
  // Which name field, 0 to 2, receives the next pick from the file list.
  int current_field = 0;
  // The built flag keeps the layout to one run; the open flag makes closing harmless when the form
  // is already closed.
  bool built = false, open = false;
  FormFileList list;
  int saved_colours[kPanelColours] = {};
  panel_item* item(int n) { return &items[n]; }
};

namespace {

// Creates the state on first use and hangs it on the global Retoucher, so typed numbers and switch
// settings survive from one opening to the next.
ReadImageForm& read_form_state() {
  Retoucher& r = rt();
  if (!r.read_form) r.read_form = std::make_shared<ReadImageForm>();
  return *r.read_form;
}

// Only refills the list; a caller with the form on screen has to draw the list item afterwards.
void fill_file_list(ReadImageForm& f) {
  f.list.fill(f.item(kFileList), current_image_directory(), kReadImageFilters[f.filter]);
}

void build_form(ReadImageForm& f) {
  const Retoucher& r = rt();
  lay_out_form_items(f.items, kReadFormLayout, kFormItems, r.fonts.small);
  f.item(kTitle)->font = r.fonts.small_bold;
  f.item(kCancel)->font = f.item(kAccept)->font = r.symbol_font;
  const int names[3] = {kName1, kName2, kName3};
  for (int i = 0; i < 3; ++i) {
    panel_item* it = f.item(names[i]);
    // The field edits this buffer in place, so the accept step can read the names straight from
    // the form state. The buffer has one byte more than the text length, for the closing zero.
    it->text = f.names[i];
    it->text_len = kFormNameCapacity;
  }
  const int numbers[7] = {kSkip, kWidth, kHeight, kX0, kY0, kX1, kY1};
  for (int i = 0; i < 7; ++i) {
    panel_item* it = f.item(numbers[i]);
    it->text = f.numbers[i];
    it->text_len = kNumberCapacity;
  }
  panel_item* list = f.item(kFileList);
  list->rows = kListRows;
  list->on_text_len = 1;
  // The list leaves its pick in this buffer, which the event loop reads when the list is hit.
  list->selected = f.list.picked;
  // The children of the toggles and of "image area".
  auto chain = [&](std::initializer_list<int> ids) { return chain_items(f.items, ids); };
  // Each toggle shows one of two chains: with three files on, the two extra name rows appear,
  // otherwise the blank label that covers them.
  f.item(kThreeFiles)->on_items = chain({kLabel2, kName2, kLabel3, kName3});
  f.item(kThreeFiles)->off_items = chain({kRowsBlank});
  f.item(kForeign)->on_items = chain({kSkipLabel, kSkip, kSizeLabel, kWidthLabel, kWidth, kHeightLabel, kHeight});
  f.item(kForeign)->off_items = chain({kHeaderBlank});
  f.item(kArea)->on_items = chain({kX0Label, kX0, kY0Label, kY0, kX1Label, kX1, kY1Label, kY1});
  f.item(kArea)->off_items = chain({kAreaBlank});
  f.item(kFullResolution)->state = 1;
  panel_set_symbols(r.symbol_font, kArrowPageUp, kArrowLineUp, kArrowPageDown, kArrowLineDown);
  f.built = true;
}

// The drawn list of the mode.
void link_mode(ReadImageForm& f, int flags) {
  const bool replace = flags & READ_FORM_REPLACE;
  // Drawing starts at kFrame and follows the next pointers, so this order is the drawing order and
  // the frame has to come first. The links are made anew at each opening because both dialogs
  // share the same items.
  std::vector<int> ids = {kFrame, kTitle, kCancel, kAccept, kBrowse, kLabel1, kName1};
  if (replace) {
    ids.insert(ids.end(), {kLabel2, kName2, kLabel3, kName3, kFileList});
  } else {
    ids.insert(ids.end(), {kFileList, kThreeFiles, kForeign});
    if (!(flags & READ_FORM_PARTNER)) ids.insert(ids.end(), {kFullResolution, kSubsampled, kArea});
  }
  for (size_t i = 0; i < ids.size(); ++i) f.item(ids[i])->next = i + 1 < ids.size() ? f.item(ids[i + 1]) : nullptr;
  if (!replace) {  // the children chains end at their last item again
    // Replace Band links kName3 on to the file list. Left so, the three-file chain would run on
    // into the list; the other links inside that chain are the same in both modes.
    f.item(kName3)->next = nullptr;
  }
  set_item_text(f.item(kTitle), replace ? "Replace Band" : "Read Image");
  set_item_text(f.item(kLabel1), replace ? "  red band" : f.item(kThreeFiles)->state ? "  file1(r)" : "  filename");
  set_item_text(f.item(kLabel2), replace ? "green band" : "  file2(g)");
  set_item_text(f.item(kLabel3), replace ? " blue band" : "  file3(b)");
}

void open_form(ReadImageForm& f) {
  Retoucher& r = rt();
  const int caption = Inq_caption_height();
  const int w = int(std::trunc(kFormWidth * r.panel_scale)), h = int(std::trunc(kFormHeight * r.panel_scale));
  const int win = open_form_window(caption, caption, w, h);
  // Every item gets the window, including those not linked now, since a toggle can bring its
  // children on screen later.
  for (int n = 1; n <= kFormItems; ++n) f.item(n)->win = int16_t(win);
  // Closing puts these colours back, so each opening needs its own close before the next one; a
  // second opening would overwrite the saved set.
  std::memcpy(f.saved_colours, panel_settings().colours, sizeof f.saved_colours);
  f.open = true;
  set_open_panel(f.items, kFormItems, f.items[kTitle].text);
  // The form's fields take the keys, not the message strip's keyin field.
  End_msg_keyin();
  // Clicks and keys still queued from before the form opened would otherwise be taken as input to
  // it.
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT);
}

}  // namespace

// Undoes open_form and can be called at any time. The items, texts and switch states stay for the
// next opening.
void close_read_image_form() {
  ReadImageForm& f = read_form_state();
  if (!f.open) return;
  Disable_events(KEYBOARD_EVENT);
  std::memcpy(panel_settings().colours, f.saved_colours, sizeof f.saved_colours);
  close_form_window(f.item(kFrame)->win);
  clear_open_panel(f.items);
  f.open = false;
}

int read_image_form(int flags, int reset) {
  ReadImageForm& f = read_form_state();
  if (!f.built) build_form(f);
  const std::string& directory = current_image_directory();
  // A reset covers the filter, the names, the current field and, for reading, the three-file
  // switch. Header type, resolution and the numbers keep their last values.
  if (reset) {
    f.filter = 0;
    for (int i = 0; i < 3; ++i) set_field_text(f.item(kName1 + 2 * i), directory);
    f.current_field = 0;
    if (!(flags & READ_FORM_REPLACE)) f.item(kThreeFiles)->state = 0;
  }
  // Linking and filling come before the window opens, and drawing comes last, because the items
  // need their links, their list and their window by then.
  link_mode(f, flags);
  fill_file_list(f);
  open_form(f);
  panel_draw(f.item(kFrame));
  return kFrame;
}

// Runs both dialogs, despite its name. It returns 0 on cancel or when no band can be replaced, 1
// on an accepted replacement, and whatever read_image_accept gives for a read; a negative result
// makes the calling command show the form again.
int replace_band_form(int flags) {
  Retoucher& r = rt();
  const bool replace = flags & READ_FORM_REPLACE;
  // Replace Band takes a colour image, shown in colour or as one of its bands alone.
  if (replace && (r.active < 0 || (!(r.display_mode & DM_COLOR) && tool_state().mono_band == 0))) return 0;
  ReadImageForm& f = read_form_state();
  read_image_form(flags, 1);
  // A copy, not a reference, since typing a directory changes the current one while the form is up
  // and cancel has to restore it.
  const std::string directory_before = current_image_directory();
  int result = 0;
  int next_field = 0;
  for (bool done = false; !done;) {
    panel_item* hit = nullptr;
    // After some fields the loop goes straight into editing the next one instead of waiting for a
    // click; the number is cleared first so that this happens once per request.
    if (next_field) {
      panel_edit_field(f.item(next_field), r.keyboard);
      hit = f.item(next_field);
      next_field = 0;
    } else {
      panel_get_event(f.item(kFrame), r.keyboard, &hit);
    }
    if (!hit) {
      if (form_takes_other_event()) done = true;
      continue;
    }
    // The items lie in one array, so the distance from its start is the item number.
    const int id = int(hit - f.items);
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    switch (id) {
      case kCancel:
        done = true;
        break;
      case kAccept:
        result = 1;
        done = true;
        break;
      case kBrowse: {
        // The browser over a closed form; a chosen directory fills the name fields.
        close_read_image_form();
        panel_item* const fields[3] = {f.item(kName1), f.item(kName2), f.item(kName3)};
        browse_for_image(kReadImageFilters, kReadImageFilterCount, fields, f.current_field, &f.filter);
        // Opened without a reset, so that the names and filter the browser has set are kept.
        read_image_form(flags, 0);
        Set_normal_cursor_all();
        break;
      }
      case kThreeFiles:
        set_item_text(f.item(kLabel1), hit->state ? "  file1(r)" : "  filename");
        // Back to one file, the second and third fields are hidden, so list picks must go to the
        // first again.
        if (!hit->state) f.current_field = 0;
        panel_draw_item(f.item(kLabel1));
        break;
      case kFileList:
        if (f.list.picked[0] && hit->len > 0) {
          panel_item* field = f.item(kName1 + 2 * f.current_field);
          set_field_text(field, normalize_path(current_image_directory() + f.list.picked[0]));
          panel_draw_item(field);
        }
        break;
      case kName1:
      case kName2:
      case kName3: {
        // Maps items 7, 9 and 11 to fields 0, 1 and 2.
        f.current_field = (id - kName1) / 2;
        // A name cut to fit the field stays as typed (normalising could shorten it into
        // another file's name): accepting refuses it.
        if (form_name_too_long(hit->text)) break;
        std::string text = normalize_path(hit->text);
        uint32_t mask = 0;
        if (!text.empty() && classify_file(text, &mask) == 0 &&
            (mask & (FILETYPE_MASK_DIRECTORY | FILETYPE_MASK_DRIVE))) {
          // The slash is added before the comparison, so naming the current directory without it
          // does not refill the list. The list case also needs it, as it joins directory and file
          // name directly.
          if (text.back() != '/') text += '/';
          if (text != current_image_directory()) {
            current_image_directory() = text;
            fill_file_list(f);
            panel_draw_item(f.item(kFileList));
          }
        }
        set_field_text(hit, text);
        panel_draw_item(hit);
        uint32_t pending = 0;
        Inq_events(&pending);
        // Moves on to the next name, unless a button event is waiting: then the user has clicked
        // elsewhere and that click goes first.
        if (f.item(kThreeFiles)->state && !(pending & BUTTON_EVENT) && id != kName3) next_field = id + 2;
        break;
      }
      // Skip leads to width and height, and x0 through y0 and x1 to y1; the last field of each run
      // falls to the default and waits for an event.
      case kSkip: next_field = kWidth; break;
      case kWidth: next_field = kHeight; break;
      case kX0: next_field = kY0; break;
      case kY0: next_field = kX1; break;
      case kX1: next_field = kY1; break;
      default: break;
    }
  }
  close_read_image_form();
  if (result == 1) {
    ReadImageChoices c;
    for (int i = 0; i < 3; ++i) c.names[i] = f.names[i];
    c.three_files = replace || f.item(kThreeFiles)->state;
    c.foreign_header = !replace && f.item(kForeign)->state;
    c.words_to_skip = f.numbers[0], c.width = f.numbers[1], c.height = f.numbers[2];
    c.resolution = f.item(kArea)->state ? ReadImageChoices::AREA
                   : f.item(kSubsampled)->state ? ReadImageChoices::SUBSAMPLED : ReadImageChoices::FULL;
    // The area values follow skip, width and height in the numbers, at positions 3 to 6, in the
    // order x0, y0, x1, y1.
    for (int i = 0; i < 4; ++i) c.area[i] = f.numbers[3 + i];
    if (replace) replace_band_accept(c);
    else result = read_image_accept(c);
  } else {
    current_image_directory() = directory_before;
  }
  clear_field(MSG_COMMAND);
  clear_field(MSG_PROMPT);
  return result;
}

void cmd_read_image() {
  Retoucher& r = rt();
  if (r.active >= 0 && !confirm_save_changes(r.active)) return;
  // With the split screen on, the new image takes the active window's half: the split
  // ends on its partner (which closes the active window) and starts again for it.
  if ((r.display_mode & DM_SPLIT_SCR) && r.active >= 0 && r.active < RT_WINDOWS) {
    const int partner = r.windows[size_t(r.active)].partner;
    if (partner >= 0 && partner < RT_WINDOWS && is_picture_window(r.windows[size_t(partner)])) {
      // The partner is selected before the split ends, so that it is the window that remains.
      r.selected = partner;
      end_split_screen(0);
      cmd_split_screen_enable();
      return;
    }
  }
  r.display_mode |= DM_NEW_SESSION;
  // Each retry starts with the name fields reset to the current directory; a quit ends the loop
  // even when the last result was negative.
  while (replace_band_form(0) < 0 && !r.quit) {
  }
  r.display_mode &= ~DM_NEW_SESSION;
  // The split screen needs exactly one picture window.
  enable_menu_command("split_screen_enable", r.picture_count == 1);
}

void cmd_replace_band() {
  Retoucher& r = rt();
  int result = 0;
  while ((result = replace_band_form(READ_FORM_REPLACE)) < 0 && !r.quit) {
  }
  // Only an accepted replacement marks the image as changed, which a cancel must not do.
  if (result == 1 && r.active >= 0) r.windows[size_t(r.active)].modified = 1;
}
