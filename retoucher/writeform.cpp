// The Write Image dialog: one panel of 45 items laid out once and kept with its choices,
// the file list of the image directory the Read Image form shares, the loop that takes the
// user's choices, and the accept that writes the active image by them and, when the files
// were written, makes them the image's own.
#include "retoucher/writeform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "forms/layer.h"
#include "imgcommon/filetype.h"
#include "platform/win/dialog.h"
#include "retoucher/bands.h"
#include "retoucher/blockinput.h"
#include "retoucher/commands.h"
#include "retoucher/formkit.h"
#include "retoucher/readimage.h"
#include "retoucher/retoucher.h"
#include "retoucher/save.h"
#include "retoucher/tilestore.h"
#include "retoucher/view.h"
#include "retoucher/windows.h"
#include "retoucher/writers.h"
#include "rqx/rqx.h"

namespace {

// Unscaled size of the form: open_write_window multiplies it by the panel scale. The rectangles of
// kWriteFormLayout use the same units, so the frame there runs from 0 to 399 and from 0 to 429.
constexpr int kWriteFormWidth = 400, kWriteFormHeight = 430;  // design units
// Characters a coordinate field takes, sign included. The buffers in WriteImageForm are one longer
// for the closing zero.
constexpr int kWriteNumberCapacity = 8;
constexpr int kWriteListRows = 20;
constexpr int kWriteFormItems = 45;
constexpr int kWriteFilterCount = 10;
constexpr char kArrowsPageUp = 4, kArrowsLineUp = 5, kArrowsLineDown = 7, kArrowsPageDown = 6;
constexpr uint32_t kDataType24 = RQX_DT_RGB_BYTERUNS, kDataType8 = RQX_DT_BYTE;

// WriteImageForm::filter indexes this array, and cmd_write_image hands array and count to
// browse_for_image together. A new filter needs kWriteFilterCount raised with it.
const char* const kWriteImageFilters[kWriteFilterCount] = {
    "all raster files    (*.rgb,*.tif,*.tga,*.bmp,*.pcx,*.gif,*.ctc,*.cot,*.crl)",
    "(*.rgb)", "(*.tif)", "(*.tga)", "(*.bmp)", "(*.pcx)", "(*.gif)", "(*.ctc)", "(*.cot)",
    "(*.crl)"};

// Item numbers as the layout counts them (1-based).
enum WriteItem {
  // The order must match the rows of kWriteFormLayout. The three name fields must also stay two
  // apart (7, 9, 11): other code reaches them as wName1 + 2 * i, and turns an item back into a
  // field number with (id - wName1) / 2.
  wFrame = 1, wTitle, wCancel, wAccept, wBrowse, wLabel1, wName1, wLabel2, wName2, wLabel3,
  wName3, wFileList, wDepth, wGreyRows, wRgbRows, wBlank16, wBlank17, wRgb27, wBlank19,
  wCtc29, wCot2, wCrl10, wGif, wTiff, wTga, wBmp, wPcx, wCompressSwitch, wCompressBlank,
  wCompressed, wTileSwitch, wTileBlank, wTiled, wAreaToggle, wAreaBlank, wX0Label, wX0,
  wY0Label, wY0, wX1Label, wX1, wY1Label, wY1, wSelect, wCrop
};

// Some rectangles are shared on purpose: rgb/27 and crl/10 both lie at 250, 180 to 319, 201, and
// the wide empty labels cover the rows of file2 and file3. The depth toggle links one set or the
// other into the drawn lists. The empty labels at 250, 249 and 250, 274 are nodes whose state
// picks a blank or a toggle below them.
const FormLayout kWriteFormLayout[kWriteFormItems] = {
    {PANEL_BOX, "", nullptr, 0, 0, 399, 429},
    {PANEL_LABEL, "Write Image", nullptr, 11, 10, 170, 38},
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
    {PANEL_SWITCH, "8bit file format", "24bit file format", 250, 130, 388, 151},
    {PANEL_LABEL, "", nullptr, 11, 72, 388, 115},
    {PANEL_LABEL, "", nullptr, 11, 72, 388, 115},
    {PANEL_LABEL, "", nullptr, 250, 158, 319, 179},
    {PANEL_LABEL, "", nullptr, 320, 158, 388, 179},
    {PANEL_RADIO, "rgb/27", nullptr, 250, 180, 319, 201},
    {PANEL_LABEL, "", nullptr, 320, 180, 388, 201},
    {PANEL_RADIO, "ctc/29", nullptr, 250, 158, 319, 179},
    {PANEL_RADIO, "cot/2", nullptr, 320, 158, 388, 179},
    {PANEL_RADIO, "crl/10", nullptr, 250, 180, 319, 201},
    {PANEL_RADIO, "gif", nullptr, 320, 180, 388, 201},
    {PANEL_RADIO, "tiff", nullptr, 250, 202, 319, 223},
    {PANEL_RADIO, "tga", nullptr, 320, 202, 388, 223},
    {PANEL_RADIO, "bmp", nullptr, 250, 224, 319, 245},
    {PANEL_RADIO, "pcx", nullptr, 320, 224, 388, 245},
    {PANEL_LABEL, "", nullptr, 250, 249, 250, 249},
    {PANEL_LABEL, "", nullptr, 250, 250, 388, 271},
    {PANEL_SWITCH, "uncompressed", "compressed", 250, 250, 388, 271},
    {PANEL_LABEL, "", nullptr, 250, 274, 250, 274},
    {PANEL_LABEL, "", nullptr, 250, 275, 388, 296},
    {PANEL_SWITCH, "untiled", "tiled", 250, 275, 388, 296},
    {PANEL_SWITCH, "whole image", "image area", 250, 306, 388, 327},
    {PANEL_LABEL, "", nullptr, 250, 328, 388, 419},
    {PANEL_LABEL, " x0", nullptr, 250, 331, 274, 352},
    {PANEL_TEXT, nullptr, nullptr, 275, 331, 319, 352},
    {PANEL_LABEL, " y0", nullptr, 250, 353, 274, 374},
    {PANEL_TEXT, nullptr, nullptr, 275, 353, 319, 374},
    {PANEL_LABEL, " x1", nullptr, 320, 331, 344, 352},
    {PANEL_TEXT, nullptr, nullptr, 345, 331, 388, 352},
    {PANEL_LABEL, " y1", nullptr, 320, 353, 344, 374},
    {PANEL_TEXT, nullptr, nullptr, 345, 353, 388, 374},
    {PANEL_BUTTON, "select from image", nullptr, 250, 376, 388, 397},
    {PANEL_BUTTON, "VazerIvudu crop", nullptr, 250, 398, 388, 419},
};

// The choices in the order their extensions are offered to a name without one.
constexpr int kChoiceItems[] = {wRgb27, wTiff, wTga, wBmp, wPcx, wGif, wCtc29, wCot2, wCrl10};
// Runs parallel to kChoiceItems: chosen_format uses one index for both, so an entry added or moved
// in one must be added or moved in the other.
constexpr WriteChoice kChoiceOfItem[] = {WRITE_RGB27, WRITE_TIFF, WRITE_TGA, WRITE_BMP, WRITE_PCX,
                                         WRITE_GIF, WRITE_CTC29, WRITE_COT2, WRITE_CRL10};

// The range test comes first because a window's band number is used as an index into the band
// array; a band without bytes counts as not there.
bool write_valid_band(int b) { return b >= 0 && b < RT_BANDS && rt().bands[size_t(b)].bytes > 0; }

}  // namespace

// Items point into this same object (text into names and numbers, next and on_items into items),
// so it must not be copied or moved once built. It stands outside the unnamed namespace because
// the editor's shared state holds it through write_form.
struct WriteImageForm {
  panel_item items[kWriteFormItems + 1] = {};  // numbered from 1
  char names[3][kFormNameCapacity + 1] = {};
  char numbers[4][kWriteNumberCapacity + 1] = {};  // x0, y0, x1, y1
  int filter = 0;
  int current_field = 0;
  bool built = false, open = false, binary = false, colour = false;
  FormFileList list;
  int saved_colours[kPanelColours] = {};
  panel_item* item(int n) { return &items[n]; }
};

namespace {

// The form is made at the first call and kept, which is how the format, depth, area and filter
// last chosen are still there when the dialog opens again.
WriteImageForm& write_form_state() {
  Retoucher& r = rt();
  if (!r.write_form) r.write_form = std::make_shared<WriteImageForm>();
  return *r.write_form;
}

// Runs once, guarded by built. It sets what does not depend on the image; the links that do are
// made by link_write_lists at each opening.
void build_write_form(WriteImageForm& f) {
  const Retoucher& r = rt();
  lay_out_form_items(f.items, kWriteFormLayout, kWriteFormItems, r.fonts.small);
  f.item(wTitle)->font = r.fonts.small_bold;
  f.item(wCancel)->font = f.item(wAccept)->font = r.symbol_font;
  const int names[3] = {wName1, wName2, wName3};
  for (int i = 0; i < 3; ++i) {
    f.item(names[i])->text = f.names[i];
    f.item(names[i])->text_len = kFormNameCapacity;
  }
  const int numbers[4] = {wX0, wY0, wX1, wY1};
  for (int i = 0; i < 4; ++i) {
    f.item(numbers[i])->text = f.numbers[i];
    f.item(numbers[i])->text_len = kWriteNumberCapacity;
  }
  panel_item* list = f.item(wFileList);
  list->rows = kWriteListRows;
  list->on_text_len = 1;
  list->selected = f.list.picked;
  // The switches under the choices: compression (blank or the toggle), tiling likewise.
  f.item(wCompressSwitch)->off_items = chain_items(f.items, {wCompressBlank});
  // The compression node shows the toggle when its state is on and an empty label when off. That
  // lets gif and bmp hang on the same node as tiff, tga and pcx: they keep it off, and the blank
  // covers the place where the toggle was.
  f.item(wCompressSwitch)->on_items = chain_items(f.items, {wCompressed});
  f.item(wTileSwitch)->off_items = chain_items(f.items, {wTileBlank});
  f.item(wTileSwitch)->on_items = chain_items(f.items, {wTiled});
  f.item(wTileSwitch)->state = 1;
  // Each format radio leads to one of the two nodes, so the chosen format decides which row below
  // it is reached: tiling for rgb, ctc, cot and crl, compression for the other five.
  for (int id : {wRgb27, wCtc29, wCot2, wCrl10}) f.item(id)->on_items = f.item(wTileSwitch);
  for (int id : {wGif, wTiff, wTga, wBmp, wPcx}) f.item(id)->on_items = f.item(wCompressSwitch);
  f.item(wAreaToggle)->on_items =
      chain_items(f.items, {wX0Label, wX0, wY0Label, wY0, wX1Label, wX1, wY1Label, wY1, wSelect, wCrop});
  f.item(wAreaToggle)->off_items = chain_items(f.items, {wAreaBlank});
  panel_set_symbols(r.symbol_font, kArrowsPageUp, kArrowsLineUp, kArrowsPageDown, kArrowsLineDown);
  f.built = true;
}

// The drawn lists for the image: 1 to 7 and the list; then the depth toggle with its
// children and the area toggle, unless the image is binary.
void link_write_lists(WriteImageForm& f) {
  // A binary image gets neither depth nor area toggle. As the format radios hang below the depth
  // toggle, they drop out along with it.
  std::vector<int> ids = {wFrame, wTitle, wCancel, wAccept, wBrowse, wLabel1, wName1, wFileList};
  if (!f.binary) ids.insert(ids.end(), {wDepth, wAreaToggle});
  for (size_t i = 0; i < ids.size(); ++i) f.item(ids[i])->next = i + 1 < ids.size() ? f.item(ids[i + 1]) : nullptr;
  // Both depths end in the four formats they share.
  chain_items(f.items, {wTiff, wTga, wBmp, wPcx});
  // Each depth's own formats are chained first and their last item is then joined by hand to
  // wTiff, so both lists run on into the one chain of tiff, tga, bmp and pcx. For a colour image
  // the 8-bit list starts with the two extra file names; a grey one gets a blank over those rows.
  f.item(wDepth)->on_items = chain_items(f.items, {wRgbRows, wBlank16, wBlank17, wRgb27, wBlank19});
  f.item(wBlank19)->next = f.item(wTiff);
  f.item(wDepth)->off_items = f.colour ? chain_items(f.items, {wLabel2, wName2, wLabel3, wName3, wCtc29})
                                       : chain_items(f.items, {wGreyRows, wCtc29});
  chain_items(f.items, {wCtc29, wCot2, wCrl10, wGif});
  f.item(wGif)->next = f.item(wTiff);
}

void fill_write_list(WriteImageForm& f) {
  f.list.fill(f.item(wFileList), current_image_directory(), kWriteImageFilters[f.filter]);
}

// Opens the window for a form that is already linked and filled. It can follow close_write_form
// repeatedly, as it does after an area was picked, without touching names or choices.
void open_write_window(WriteImageForm& f) {
  Retoucher& r = rt();
  const int caption = Inq_caption_height();
  // The scaled size is cut, not rounded: at a scale of 1.25 the 400 by 430 units become 500 by
  // 537, from 537.5.
  const int w = int(std::trunc(kWriteFormWidth * r.panel_scale)), h = int(std::trunc(kWriteFormHeight * r.panel_scale));
  const int win = open_form_window(caption, caption, w, h);
  for (int n = 1; n <= kWriteFormItems; ++n) f.item(n)->win = int16_t(win);
  // The panel colours are shared with the other panels, so they are kept here and put back by
  // close_write_form.
  std::memcpy(f.saved_colours, panel_settings().colours, sizeof f.saved_colours);
  f.open = true;
  set_open_panel(f.items, kWriteFormItems, f.items[wTitle].text);
  End_msg_keyin();
  // Clicks and keys still queued from before the opening are dropped, so that they do not act on
  // the new form; only then are keyboard events let in.
  Flush_button_events();
  Flush_keyboard_events();
  Enable_events(KEYBOARD_EVENT);
}

// Does nothing when the form is not open, so a path that has closed it already may call it again.
// The keyboard events and panel colours that open_write_window set up are undone here; the names
// and choices stay in the form.
void close_write_form() {
  WriteImageForm& f = write_form_state();
  if (!f.open) return;
  Disable_events(KEYBOARD_EVENT);
  std::memcpy(panel_settings().colours, f.saved_colours, sizeof f.saved_colours);
  close_form_window(f.item(wFrame)->win);
  clear_open_panel(f.items);
  f.open = false;
}

bool any_on(WriteImageForm& f, std::initializer_list<int> ids) {
  for (int id : ids)
    if (f.item(id)->state) return true;
  return false;
}

void set_on(WriteImageForm& f, int id, bool on) { f.item(id)->state = on ? 1 : 0; }

// Radios keep their state while the other depth hides them, so a state counts only when the
// present depth shows the item. With ctc/29 and tiff both on at 24 bits, ctc/29 is passed over and
// the result is WRITE_TIFF. When more than one shown radio is on, the order of kChoiceItems
// decides.
WriteChoice chosen_format(WriteImageForm& f) {
  const bool eight = !f.item(wDepth)->state;
  for (size_t i = 0; i < std::size(kChoiceItems); ++i) {
    const int id = kChoiceItems[i];
    const bool shown = id == wRgb27 ? !eight : (id == wCtc29 || id == wCot2 || id == wCrl10 || id == wGif) ? eight : true;
    if (shown && f.item(id)->state) return kChoiceOfItem[i];
  }
  return WRITE_NONE;
}

// The last path component has no '.': the name gets the chosen format's extension.
std::string with_extension(const std::string& text, WriteChoice choice) {
  // With TIFF chosen, "pics/shot" becomes "pics/shot.tif", while "pics/shot.v2" stays, as any dot
  // in the last component counts as an extension. A dot in a directory name does not:
  // "pics.old/shot" still gets one. Existing directories and drives, empty text and WRITE_NONE
  // leave the text as it is.
  if (text.empty() || text.back() == '/' || text.back() == ':') return text;
  uint32_t mask = 0;
  if (classify_file(text, &mask) == 0 && (mask & (FILETYPE_MASK_DIRECTORY | FILETYPE_MASK_DRIVE))) return text;
  const size_t slash = text.find_last_of('/');
  const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (last.find('.') != std::string::npos) return text;
  const char* ext = write_choice_extension(choice);
  return *ext ? text + "." + ext : text;
}

// Redraws a switch node (and the blank or toggle it shows) when its state changes.
void set_switch(WriteImageForm& f, int id, bool on) {
  // States are compared as booleans, and an unchanged switch returns before drawing. While the
  // form is closed the state is still set, to be shown at the next opening.
  if (bool(f.item(id)->state) == on) return;
  set_on(f, id, on);
  if (f.open) panel_draw_item(f.item(id));
}

// The area fields from a block of the picture window (window corners), as image pixels.
int fill_area_from_block(int (*pick)(const char*, int*, int*, int*, int*)) {
  Retoucher& r = rt();
  if (r.active < 0) return 0;
  WriteImageForm& f = write_form_state();
  // The conversions below work on the selected window, not on the active one. The selection is set
  // again after the pick, so it holds for them whatever the pick did with it. A pick that is given
  // up returns 0 with the four fields untouched.
  r.selected = r.active;
  int c[4] = {-1, -1, -1, -1};
  if (!pick("Write image area", &c[0], &c[1], &c[2], &c[3])) return 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  r.selected = r.active;
  window_to_image_pixel(c[0], c[1], &x0, &y0);
  window_to_image_pixel(c[2], c[3], &x1, &y1);
  const int values[4] = {x0, y0, x1, y1};
  const int fields[4] = {wX0, wY0, wX1, wY1};
  for (int i = 0; i < 4; ++i) set_field_text(f.item(fields[i]), std::to_string(values[i]));
  return 1;
}

// Only tiff, tga and pcx take the compression flag; for bmp and gif it is dropped. The ctc, cot
// and crl formats have a fixed type of their own and ignore data_type. WRITE_RGB27 gives 0, as its
// file goes through write_rgb_file, which takes no format word.
uint32_t format_word(WriteChoice choice, bool compressed, uint32_t data_type) {
  const uint32_t packed = compressed ? RT_OUT_COMPRESSED : 0;
  switch (choice) {
    case WRITE_TIFF: return RT_OUT_TIFF | packed | data_type;
    case WRITE_TGA: return RT_OUT_TARGA | packed | data_type;
    case WRITE_PCX: return RT_OUT_PCX | packed | data_type;
    case WRITE_BMP: return RT_OUT_BMP | data_type;
    case WRITE_GIF: return RT_OUT_GIF | data_type;
    case WRITE_CTC29: return RQX_DT_BYTERUNS;
    case WRITE_COT2: return RQX_DT_BYTE;
    case WRITE_CRL10: return RQX_DT_GREY_RLE;
    default: return 0;
  }
}

// Bottom-up bands written top-down: each distinct band's rows reversed for the time of the
// writes, and put back afterwards.
class FlippedBands {
 public:
  FlippedBands(const int bands[3], int* y0, int* y1) {
    Retoucher& r = rt();
    show_field(MSG_STATUS, "Flip image");
    for (int s = 0; s < 3; ++s) {
      const int b = bands[s];
      // A grey image has the same band in all three slots. Without this test the second pass would
      // reverse the rows back again.
      if (std::find(flipped_.begin(), flipped_.end(), b) != flipped_.end()) continue;
      RtBand& band = r.bands[size_t(b)];
      std::vector<uint8_t> copy;
      try {
        copy.resize(band.pixels.size());
      } catch (const std::bad_alloc&) {
        show_field(MSG_STATUS, "Error allocating temporary buffer");
        // Bands flipped so far are put back and the area is left alone, so rows and coordinates
        // still agree with each other after the failure.
        restore();
        return;
      }
      flip_rows(band.pixels.data(), copy.data(), band.size_y, band.size_x);
      // After the swap copy holds the original rows, which move into saved_. Restoring is
      // therefore another swap that needs no memory and no second flip. saved_ and flipped_ grow
      // together and share an index.
      band.pixels.swap(copy);
      saved_.push_back(std::move(copy));
      flipped_.push_back(b);
      band.orientation = ORIENT_ROW_MAJOR;
    }
    const int height = r.bands[size_t(bands[0])].size_y;
    // Rows are counted from the other end after the flip: in a band 100 rows high, row 10 becomes
    // 89. A coordinate of -1 means not given and must stay -1.
    if (*y0 >= 0) *y0 = height - *y0 - 1;
    if (*y1 >= 0) *y1 = height - *y1 - 1;
  }
  ~FlippedBands() { restore(); }
  FlippedBands(const FlippedBands&) = delete;
  FlippedBands& operator=(const FlippedBands&) = delete;

 private:
  void restore() {
    Retoucher& r = rt();
    for (size_t i = 0; i < flipped_.size(); ++i) {
      RtBand& band = r.bands[size_t(flipped_[i])];
      band.pixels.swap(saved_[i]);
      // The orientation is set outright, not taken from a saved value, so this class may only be
      // given bands that are stored bottom-up by rows.
      band.orientation = ORIENT_ROW_MAJOR | ORIENT_BOTTOM;
    }
    flipped_.clear();
    saved_.clear();
  }
  std::vector<int> flipped_;
  std::vector<std::vector<uint8_t>> saved_;
};

constexpr uint8_t kBottomUpRows = ORIENT_ROW_MAJOR | ORIENT_BOTTOM;  // 6: LL row major

}  // namespace

// Returns a fixed string that is empty, not null, for WRITE_NONE; with_extension relies on that
// when it looks at the first character.
const char* write_choice_extension(WriteChoice choice) {
  switch (choice) {
    case WRITE_RGB27: return "rgb";
    case WRITE_TIFF: return "tif";
    case WRITE_TGA: return "tga";
    case WRITE_BMP: return "bmp";
    case WRITE_PCX: return "pcx";
    case WRITE_GIF: return "gif";
    case WRITE_CTC29: return "ctc";
    case WRITE_COT2: return "cot";
    case WRITE_CRL10: return "crl";
    default: return "";
  }
}

// The code recorded as the window's source kind after a write. Compression changes it only for
// tiff, tga and pcx; ctc, cot and crl have no code here and give SRC_NONE.
int write_choice_code(WriteChoice choice, bool compressed) {
  switch (choice) {
    case WRITE_RGB27: return SRC_OWN_RGB;
    case WRITE_TIFF: return compressed ? SRC_TIFF_LZW : SRC_TIFF;
    case WRITE_TGA: return compressed ? SRC_TGA_RLE : SRC_TGA;
    case WRITE_PCX: return compressed ? SRC_PCX_RLE : SRC_PCX;
    case WRITE_BMP: return SRC_BMP;
    case WRITE_GIF: return SRC_GIF;
    default: return SRC_NONE;
  }
}

// Only the OK button gives 1. Closing the box counts as Cancel, so the file is then kept.
int confirm_overwrite(const char* message, const std::string& name) {
  const std::string text = std::string(message) + "\n" + name;
  return MessageBox(Inq_screen_window(), text.c_str(), "WARNING", MB_OKCANCEL) == IDOK ? 1 : 0;
}

// Prepares the form for the active image and shows it. With reset the names go back to the image
// directory and the depth follows the image; without it, as after browsing, names and choices stay
// while the links and the file list are made anew. The events are left to the caller.
int write_image_form(int binary, int reset) {
  Retoucher& r = rt();
  WriteImageForm& f = write_form_state();
  if (!f.built) build_write_form(f);
  f.binary = binary != 0;
  const RtWindow* w = r.active >= 0 ? &r.windows[size_t(r.active)] : nullptr;
  // Three slots with the same band make a grey image. With no active window the form is laid out
  // as for a grey one.
  f.colour = w && !(w->bands[0] == w->bands[1] && w->bands[1] == w->bands[2]);
  if (reset) {
    f.filter = 0;
    set_item_text(f.item(wLabel1), "  filename");
    // Each field starts as the bare directory. A name ending in '/' is emptied by
    // write_image_accept, so a field the user leaves alone writes no file.
    for (int i = 0; i < 3; ++i) set_field_text(f.item(wName1 + 2 * i), current_image_directory());
    f.current_field = 0;
    if (!f.binary) {
      // A format both depths offer survives from the last use of the form. For a colour image
      // without one, rgb/27 is turned on and the radios found only at 8 bits are turned off, to
      // suit the 24-bit depth set below.
      const bool shared = any_on(f, {wTiff, wTga, wBmp, wPcx});
      if (f.colour) {
        if (!shared) set_on(f, wRgb27, true), set_on(f, wCtc29, false), set_on(f, wCot2, false),
                     set_on(f, wCrl10, false), set_on(f, wGif, false);
        set_on(f, wDepth, true);
      } else {
        if (!shared) set_on(f, wCtc29, true), set_on(f, wRgb27, false);
        set_on(f, wDepth, false);
      }
    }
  }
  link_write_lists(f);
  fill_write_list(f);
  open_write_window(f);
  panel_draw(f.item(wFrame));
  return wFrame;
}

int pick_write_area() { return fill_area_from_block(get_block); }
int pick_crop_area() { return fill_area_from_block(get_centred_block); }

// Returns 1 only when the files that make up the image were written, and only then changes the
// window's records. An 8-bit colour image needs all three files: if one fails or has no name, the
// others may be on disk, but the image keeps its old names and its modified mark.
int write_image_accept(WriteImageChoices c) {
  Retoucher& r = rt();
  if (r.active < 0 || !is_picture_window(r.windows[size_t(r.active)])) return 0;
  const int window = r.active;
  RtWindow& w = r.windows[size_t(window)];
  for (int s = 0; s < 3; ++s)
    if (!write_valid_band(w.bands[s])) return 0;
  const bool grey = w.bands[0] == w.bands[1] && w.bands[1] == w.bands[2];
  // Files 2 and 3 name the green and blue bands of a colour image in 8-bit files only.
  if (!c.eight_bit || c.binary || grey) c.names[1].clear(), c.names[2].clear();
  // An unusable or declined name is emptied instead of ending the call, and the writes below skip
  // empty names. The question comes up once for each existing file, before the busy cursor is
  // shown.
  for (std::string& name : c.names) {
    if (name.empty()) continue;
    if (form_name_too_long(name)) {
      name.clear();
      continue;
    }
    uint32_t mask = 0;
    const int known = classify_file(name, &mask);
    if (name.back() == '/' || (known == 0 && (mask & (FILETYPE_MASK_DIRECTORY | FILETYPE_MASK_DRIVE))))
      name.clear();
    else if (known == 0 && !confirm_overwrite("Existing file will be overwritten", name))
      name.clear();
  }
  // All four stay -1 for the whole image, which is also what a binary image gets. Typed numbers
  // are held between -1 and the largest 32-bit value before the cast, so a long run of digits
  // cannot wrap into another coordinate.
  int area[4] = {-1, -1, -1, -1};
  if (c.area && !c.binary)
    for (int i = 0; i < 4; ++i) area[i] = int(std::clamp(dialog_number(c.area_text[i]), -1L, long(INT32_MAX)));
  // No return lies between here and the normal cursor at the end; a new early exit would have to
  // restore the cursor itself.
  Set_busy_cursor_all();
  // A band shown alone as grey sits in the red slot: the files take the bands as read.
  int bands[3];
  stored_band_order(r.active, bands);
  const RtBand& red = r.bands[size_t(bands[0])];
  const int code = c.binary ? SRC_BIN : write_choice_code(c.choice, c.compressed);
  bool written[3] = {false, false, false};
  if (red.format & FMT_TILED) {
    // Bands held in the tile store go to its export.
    if (!c.names[0].empty() && c.binary) {
      written[0] = stile_write_area(red.image_id, area[0], area[1], area[2], area[3], c.names[0].c_str()) != 0;
    } else if (!c.names[0].empty() && !c.eight_bit) {
      written[0] = write_tiled_rgb_file(bands[0], bands[1], bands[2], c.names[0], area[0], area[1], area[2], area[3]) != 0;
    } else if (c.eight_bit) {
      const int type = int(format_word(c.choice, false, 0) & 0xFFFF);
      for (int s = 0; s < 3; ++s)
        if (!c.names[s].empty())
          written[s] = stile_write_cot(r.bands[size_t(bands[s])].image_id, type, c.names[s].c_str()) != 0;
    }
  } else {
    r.out_tile_code = -1;
    // Declared in this branch so that the bands get their own row order back at its closing brace,
    // after the last write and before the names are recorded.
    std::unique_ptr<FlippedBands> flipped;
    // BMP files themselves usually start with the bottom row, so for them the bands are not
    // flipped. The call also rewrites the two y values of the area, which the writes below then
    // use.
    if (red.orientation == kBottomUpRows && c.choice != WRITE_BMP)
      flipped = std::make_unique<FlippedBands>(bands, &area[1], &area[3]);
    if (c.binary) {
      if (!c.names[0].empty())
        written[0] = write_bin_file(bands[0], c.names[0], RQX_DT_BILEVEL, -1, -1, -1, -1) != 0;
    } else if (!c.eight_bit) {
      if (c.names[0].empty() || c.choice == WRITE_NONE) {
      } else if (c.choice == WRITE_RGB27) {
        int bx = -1, by = -1;
        ask_background_point(&bx, &by);
        written[0] = write_rgb_file(bands[0], bands[1], bands[2], c.names[0], area[0], area[1], area[2], area[3], bx, by) != 0;
      } else {
        written[0] = write_rgb_file_as(bands[0], bands[1], bands[2], c.names[0],
                                       format_word(c.choice, c.compressed, kDataType24), area[0], area[1], area[2], area[3]) != 0;
      }
    } else {
      const uint32_t format = format_word(c.choice, c.compressed, kDataType8);
      for (int s = 0; s < 3; ++s)
        if (!c.names[s].empty())
          written[s] = write_cot_file(bands[s], c.names[s], format, area[0], area[1], area[2], area[3]) != 0;
    }
  }
  int ok = 0;
  if (!c.eight_bit || c.binary) {
    if (written[0]) {
      r.bands[size_t(bands[0])].file_name = c.names[0];
      for (int s = 1; s < 3; ++s) r.bands[size_t(bands[s])].file_name.clear(), r.bands[size_t(bands[s])].band_name.clear();
      RtBand& rb = r.bands[size_t(bands[0])];
      rb.band_name = short_file_name(rb.file_name);
      w.source_kind[0] = uint16_t(code);
      ok = 1;
    }
  } else if ((written[0] && written[1] && written[2]) || (grey && written[0])) {
    // A grey image is one band: its one file is the whole of it.
    for (int s = 0; s < 3; ++s) {
      if (c.names[s].empty()) continue;
      RtBand& b = r.bands[size_t(bands[s])];
      b.file_name = c.names[s];
      b.band_name = short_file_name(b.file_name);
    }
    for (uint16_t& k : w.source_kind) k = uint16_t(code);
    ok = 1;
  }
  if (ok) {
    // The naming and activating calls that follow go by the selected window. The title is made
    // after the band names have changed, and modified is cleared last.
    r.selected = window;
    make_window_name(window);
    activate_selected_window();
    w.modified = 0;
  }
  Set_normal_cursor_all();
  return ok;
}

void cmd_write_image() {
  Retoucher& r = rt();
  if (r.active < 0 || !is_picture_window(r.windows[size_t(r.active)])) return;
  const RtWindow& w = r.windows[size_t(r.active)];
  if (!write_valid_band(w.bands[0])) return;
  const bool binary = (r.bands[size_t(w.bands[0])].format & 0x1F) == FMT_BIN;
  WriteImageForm& f = write_form_state();
  write_image_form(binary, 1);
  // Typing or browsing may move the image directory while the form is open. A cancelled dialog
  // puts this one back; an accepted one keeps the new place.
  const std::string directory_before = current_image_directory();
  int result = 0;
  bool failed = false;
  int next_field = 0;
  for (bool done = false; !done;) {
    panel_item* hit = nullptr;
    // A field queued by the previous pass is edited at once, without waiting for a click, and then
    // goes through the same switch as a clicked one. Clearing next_field afterwards lets the case
    // below decide whether the chain goes on.
    if (next_field) {
      panel_edit_field(f.item(next_field), r.keyboard);
      hit = f.item(next_field);
      next_field = 0;
    } else {
      panel_get_event(f.item(wFrame), r.keyboard, &hit);
    }
    if (!hit) {
      if (form_takes_other_event()) done = true;
      continue;
    }
    // The offset in the items array is the item number, since the array is numbered from 1 and
    // leaves entry 0 unused.
    const int id = int(hit - f.items);
    if (hit->type == PANEL_BUTTON) panel_redraw_changed(hit);
    switch (id) {
      case wCancel: done = true; break;
      case wAccept: result = 1, done = true; break;
      case wBrowse: {
        // The form is closed while browsing and then opened again without reset, so a filter or
        // name changed by the browser shows up and the other choices stay.
        close_write_form();
        panel_item* const fields[3] = {f.item(wName1), f.item(wName2), f.item(wName3)};
        browse_for_image(kWriteImageFilters, kWriteFilterCount, fields, f.current_field, &f.filter);
        write_image_form(f.binary, 0);
        Set_normal_cursor_all();
        break;
      }
      case wFileList:
        if (f.list.picked[0] && hit->len > 0) {
          panel_item* field = f.item(wName1 + 2 * f.current_field);
          set_field_text(field, normalize_path(current_image_directory() + f.list.picked[0]));
          panel_draw_item(field);
        }
        break;
      case wName1:
      case wName2:
      case wName3: {
        f.current_field = (id - wName1) / 2;
        // A name cut to fit the field stays as typed (normalising could shorten it into
        // another file's name): accepting refuses it.
        if (form_name_too_long(hit->text)) break;
        std::string text = normalize_path(hit->text);
        uint32_t mask = 0;
        if (!text.empty() && classify_file(text, &mask) == 0 &&
            (mask & (FILETYPE_MASK_DIRECTORY | FILETYPE_MASK_DRIVE))) {
          // A typed directory is not a file name: it becomes the image directory and the list is
          // filled from it. The added '/' lets a picked name be appended directly, and makes the
          // comparison with the current directory hold when only the slash was left out.
          if (text.back() != '/') text += '/';
          if (text != current_image_directory()) {
            current_image_directory() = text;
            fill_write_list(f);
            panel_draw_item(f.item(wFileList));
          }
        } else {
          text = with_extension(text, chosen_format(f));
        }
        set_field_text(hit, text);
        panel_draw_item(hit);
        uint32_t pending = 0;
        Inq_events(&pending);
        // For a colour image at 8 bits the entry runs on from file 1 to 2 to 3. A waiting mouse
        // click stops the chain, so that the user's click decides what comes next.
        if (!f.item(wDepth)->state && f.colour && !(pending & BUTTON_EVENT) && id != wName3) next_field = id + 2;
        break;
      }
      case wDepth:
        if (hit->state) {
          if (f.colour) set_item_text(f.item(wLabel1), "  filename");
          // A format the new depth lacks is replaced, since chosen_format would pass over it.
          // Going to 24 bits, gif gives way to rgb/27, but tiff stays and rgb/27 is turned off
          // again. Going back, rgb/27 becomes ctc/29, so gif is not remembered across the two
          // changes.
          set_on(f, wRgb27, true);
          bool any = false;
          for (int c : {wCtc29, wCot2, wCrl10, wGif})
            if (f.item(c)->state) {
              set_on(f, c, false);
              any = true;
              break;
            }
          if (!any) set_on(f, wRgb27, false);
        } else {
          if (f.colour) set_item_text(f.item(wLabel1), "  file1(r)");
          if (f.item(wRgb27)->state) set_on(f, wRgb27, false), set_on(f, wCtc29, true);
        }
        // States are set without drawing here, as the whole form is drawn on the next line.
        if (f.item(wRgb27)->state || f.item(wCtc29)->state) set_on(f, wCompressSwitch, false), set_on(f, wTileSwitch, true);
        panel_draw(f.item(wFrame));
        break;
      case wRgb27:
      case wCtc29:
      case wCot2:
      case wCrl10:
        set_switch(f, wCompressSwitch, false);
        set_switch(f, wTileSwitch, true);
        break;
      case wTiff:
      case wTga:
      case wPcx:
        set_switch(f, wTileSwitch, false);
        set_switch(f, wCompressSwitch, true);
        break;
      case wBmp:
      case wGif:
        set_switch(f, wTileSwitch, false);
        set_switch(f, wCompressSwitch, false);
        break;
      case wSelect:
      case wCrop:
        // The form is closed so that the area can be marked in the picture. It is opened again
        // directly, not through write_image_form, so the file list is not read anew; a pick that
        // was given up brings back the old numbers.
        close_write_form();
        if (id == wSelect) pick_write_area();
        else pick_crop_area();
        link_write_lists(f);
        open_write_window(f);
        panel_draw(f.item(wFrame));
        break;
      // The corners are entered in the order x0, y0, x1, y1. The last field queues nothing, which
      // ends the chain.
      case wX0: next_field = wY0; break;
      case wY0: next_field = wX1; break;
      case wX1: next_field = wY1; break;
      default: break;
    }
    if (r.quit) done = true;
  }
  close_write_form();
  if (result == 1) {
    WriteImageChoices c;
    for (int i = 0; i < 3; ++i) c.names[i] = f.names[i];
    c.binary = f.binary;
    c.eight_bit = !f.item(wDepth)->state;
    c.choice = chosen_format(f);
    // The toggle keeps its state while a blank covers it. If compression was set for tiff and bmp
    // is chosen after that, the toggle is still on but its node is off, so both must be on for a
    // compressed file.
    c.compressed = f.item(wCompressed)->state && f.item(wCompressSwitch)->state;
    c.area = f.item(wAreaToggle)->state;
    for (int i = 0; i < 4; ++i) c.area_text[i] = f.numbers[i];
    // A write that failed leaves its message standing.
    failed = !write_image_accept(c);
  } else {
    current_image_directory() = directory_before;
  }
  clear_field(MSG_COMMAND);
  if (!failed) clear_field(MSG_STATUS);
  clear_field(MSG_PROMPT);
}
