// The raster output specification form: built from outspec.frm, kept in step with the
// output settings, and run modally until the user accepts (every required entry names
// files) or cancels. The settings and entries outlive the form for the process.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commline/commline.h"
#include "forms/fi.h"
#include "forms/filepick.h"
#include "forms/layer.h"
#include "mated/events.h"
#include "mated/impack.h"
#include "mated/outspec.h"
#include "mated/paths.h"
#include "platform/paths.h"
#include "qzprintf/qzprintf.h"

// Runs the dialog that asks the user which raster files to write and in what format.
// run_output_spec_form prepares the first entry and hands over to output_spec_form_run, which
// builds the form and then waits in outspec_modal_loop. The forms library passes gadget changes to
// outspec_notify, which updates the outspec_ settings, verifies typed names through store_spec and
// redraws what depends on them. One FormState, the entry list and those settings are shared by the
// functions here, so one form is served at a time. end_form closes it, and clearing OUTSPEC_ACTIVE
// there is what lets the loop return.
void outspec_update_dir_rows(const std::string& application);

namespace {

constexpr int kFormLabel = 333;
constexpr const char* kFormFile = "outspec.frm";
constexpr int kFormErrorLevel = 1;  // message level of a form that cannot be opened
// outspec_set_height keeps the form between the lowest and the full height; run_output_spec_form
// asks for the viewer height.
constexpr int kFormWidth = 598, kFullHeight = 398, kLowestHeight = 155, kViewerHeight = 256;
constexpr int kPickerWidth = 500, kPickerHeight = 400;
constexpr int kMaxText = 1024;

// Gadget labels.
enum : int {
  // These are the numbers by which gadgets are looked up in the form. The six type buttons must
  // stay consecutive and in the order of the raster standards, because type_button subtracts
  // kFirstType: label 19 gives standard 2, gif.
  kAccept = 1, kCancel = 4, kMessage1 = 9, kMessage2 = 10, kTitle = 11, kEntryList = 12,
  kSpec = 13, kBrowse = 14, kFirstType = 17, kLastType = 22, kCompress = 23, kDepth = 24,
  kCorrect = 25, kColoursText = 26, kColours = 27, kGamma = 29, kDither = 30, kGrey = 31,
  kEightBitGroup = 32, kSequence = 34, kStart = 36, kStop = 38, kSequenceGroup = 39,
};
// Where the two message lines stand above the form's bottom edge.
constexpr int kMessage1FromBottom = 52, kMessage2FromBottom = 28;
// With more than one entry the list is shown, and the specification field moves right to this x
// and shrinks to the visible characters below.
constexpr int kSpecLeftWithList = 135;
constexpr int kVisibleWithList = 42;

// The event kinds the modal loop waits for; store_spec switches the same set off and on again,
// apart from the keyboard, while it verifies names.
constexpr uint32_t kLoopEvents = KEYBOARD_EVENT | BUTTON_EVENT | REFRESH_EVENT | DELETE_EVENT |
                                 COLLAPSE_EVENT | TIMER_EVENT | REGION_EVENT | USER_EVENT;
constexpr char kCtrlC = 3, kReturn = '\r', kNewline = '\n', kEscape = 27;
constexpr const char* kApplication = "outspec";

// What must survive from one opening to the next, such as the last position and height, next to
// what belongs to the open form. The form pointer is null while no form is up, and the helpers
// test it before touching gadgets. A result of 1 means cancelled.
struct FormState {
  FI_form* form = nullptr;
  bool initialised = false;
  int x = -1, y = -1;
  int height = kFullHeight;
  int picker_x = -1, picker_y = -1;
  int current = 0;  // the entry shown
  int result = 1;
  std::string title;
};

FormState& state() {
  static FormState s;
  return s;
}

bool visible(const outspec_entry& e) { return !(e.entry_flags & OUTSPEC_HIDDEN); }

void show_message(int label, const std::string& text) {
  FI_form* f = state().form;
  if (f) FIg_set_row_text(f, label, 0, 0, text.c_str(), 0);
}

// Accepts both slash kinds; a name that ends in a slash gives an empty text.
std::string base_of(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool has_range(const std::string& spec) { return is_CSN(spec.c_str()) != 0; }

// "File exists" and the overwrite warning for an entry whose names exist.
void existing_file_notice(const outspec_entry& e) {
  // Nothing is said for an entry whose files are not to be written, or that has no names yet.
  if (!(e.entry_flags & OUTSPEC_OUTPUT) || !e.files) return;
  int exist = 0;
  std::string one;
  for (char** p = e.files; *p; ++p)
    if (plat_path_exists(plat_native_path(*p))) {
      // Keeps the first existing name, which is shown when it turns out to be the sole one.
      if (!exist) one = *p;
      ++exist;
    }
  if (exist == 0) return;
  char text[kMaxText];
  if (exist == 1)
    std::snprintf(text, sizeof text, "File exists : %s", base_of(one).c_str());
  else if (has_range(e.spec))
    std::snprintf(text, sizeof text, "%d of the files specified by %s exist.", exist, base_of(e.spec).c_str());
  else
    std::snprintf(text, sizeof text, "%d of the specified files exist.", exist);
  show_message(kMessage1, text);
  show_message(kMessage2, exist == 1 ? "Change the specification or it will be over-written"
                                     : "Change the specification or they will be over-written");
  Ring_bell(1);
}

void show_error(int code) {
  show_message(kMessage1, outspec_error_text(code));
  Ring_bell(1);
}

// The data type from the flags, and the toggles the standard allows.
void apply_standard_rules() {
  FI_form* f = state().form;
  outspec_recompute_data_type();
  if (!f) return;
  const bool deep = outspec_flags & OUTSPEC_24BIT;
  // The compression and depth toggles are inverted: state 0 means on. outspec_notify reads them
  // the same way, so both places must change together.
  FIg_set_state(f, kCompress, (outspec_flags & OUTSPEC_COMPRESSED) ? 0 : 1);
  FIg_set_state(f, kDepth, deep ? 0 : 1);
  // GIF output is fixed at 8 bits and compressed, so both toggles are locked. BMP at 24 bits
  // cannot be compressed, but its depth stays free so that the user can return to 8 bits.
  if (outspec_standard == RQX_STD_GIF) {
    FIg_disable(f, kCompress);
    FIg_disable(f, kDepth);
  } else if (outspec_standard == RQX_STD_BMP && deep) {
    FIg_enable(f, kDepth);
    FIg_disable(f, kCompress);
  } else {
    FIg_enable(f, kCompress);
    FIg_enable(f, kDepth);
  }
  // The gadgets for 8-bit output have no meaning at 24 bits and are taken off the form.
  if (deep) {
    FIg_erase(f, kEightBitGroup);
  } else {
    FIg_display(f, kEightBitGroup);
  }
}

// An index outside the list is ignored. The list's active row is set when there are at least two
// entries, since with one the list is erased.
void show_entry(int index) {
  auto& entries = outspec_entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return;
  outspec_show_name(kSpec, &entries[index]);
  if (state().form && entries.size() > 1) FIg_set_active_row(state().form, kEntryList, index, 0);
}

// Selects the entry again, skipping hidden ones; with none visible the name gadgets go.
void select_current() {
  auto& entries = outspec_entries();
  FI_form* f = state().form;
  const int n = static_cast<int>(entries.size());
  // Starts at step 0, so a visible current entry stays selected. With three entries, current 2 and
  // that one hidden, the next tried is (2 + 1) % 3 = 0. An empty list skips the loop.
  for (int step = 0; step < n; ++step) {
    const int i = (state().current + step) % n;
    if (visible(entries[i])) {
      state().current = i;
      show_entry(i);
      return;
    }
  }
  if (f)
    for (int label : {kEntryList, kSpec, kBrowse}) FIg_disable(f, label);
}

// Null when the list is empty, so callers test it. The pointer is into the vector and goes stale
// if entries are added or removed.
outspec_entry* current_entry() {
  auto& entries = outspec_entries();
  const int i = state().current;
  return i >= 0 && i < static_cast<int>(entries.size()) ? &entries[i] : nullptr;
}

// Forces the current output extension onto the entries that keep theirs in step, then shows the
// current entry again and repeats the overwrite check, because the new names may exist where the
// old ones did not.
void correct_extensions() {
  for (outspec_entry& e : outspec_entries()) {
    if (!(e.entry_flags & OUTSPEC_KEEP_EXT)) continue;
    outspec_expand_names(&e, 1);
  }
  if (outspec_entry* e = current_entry()) {
    outspec_show_name(kSpec, e);
    existing_file_notice(*e);
  }
}

// Verifies and stores a specification in the entry; false (error shown) when it fails.
bool store_spec(outspec_entry* e, const std::string& text, bool quiet) {
  std::string directory, completed;
  char** files = nullptr;
  // A quiet call shows no messages, rings no bell and leaves the event mask alone. Otherwise the
  // loop's events other than the keyboard are off during the check, so no click is taken while the
  // entry is half updated.
  if (!quiet) {
    Disable_events(kLoopEvents & ~KEYBOARD_EVENT);
    show_message(kMessage1, "Standby.  Verifying file names.");
  }
  const int status = outspec_parse_spec(*e, text.c_str(), quiet, &directory, &files, &completed);
  if (!quiet) {
    show_message(kMessage1, "");
    Enable_events(kLoopEvents);
  }
  // On failure the entry keeps its former specification, directory and names.
  if (status != 0) {
    if (!quiet) show_error(status);
    return false;
  }
  // The entry takes ownership of the new list and frees the old one, so pointers to the former
  // names are invalid from here on.
  outspec_set_names(e, completed.c_str(), directory.c_str(), files);
  if (!quiet) existing_file_notice(*e);
  // Must follow the update of the entry, so that the remembered directory is the new one.
  outspec_update_dir_rows(kApplication);
  return true;
}

// The file specification (the name pattern typed) rebuilt from directory, base name,
// extension and (in sequence mode) the frame range; frame names keep 3 characters of the
// base name.
std::string sequence_spec(const outspec_entry& e, bool sequence) {
  std::string name = e.spec.empty() ? "" : e.spec;
  // The search for a range starts after the last slash, so a comma in a directory name is not
  // taken for one.
  const size_t comma = name.find(',', name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  if (comma != std::string::npos) name.erase(comma);
  const size_t slash = name.find_last_of("/\\");
  const std::string dir = slash == std::string::npos ? e.directory : name.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string ext;
  // Cuts at the first dot: "a.b.tif" gives base "a" and extension ".b.tif". Without a dot the
  // extension of the current output type is used.
  const size_t dot = file.find('.');
  if (dot != std::string::npos) {
    ext = file.substr(dot);
    file.erase(dot);
  } else {
    ext = std::string(".") + outspec_extension;
  }
  // No base name means nothing to build from; callers treat the empty text as a reason to leave
  // the entry alone, or test for it beforehand.
  if (file.empty()) return "";
  if (!sequence) return dir + file + ext;
  char range[32];
  std::snprintf(range, sizeof range, ",%d,%d", outspec_seq_start, outspec_seq_end);
  // For "/img/castle.rgb" with frames 1 to 10 this gives "/img/cas.rgb,1,10".
  return dir + file.substr(0, 3) + ext + range;
}

void show_sequence_values() {
  FI_form* f = state().form;
  if (!f) return;
  FIg_set_value(f, kStart, outspec_seq_start);
  FIg_set_value(f, kStop, outspec_seq_end);
}

// Switches frame numbering on or off and rewrites the current entry to match, adding or dropping
// the range. The toggle is inverted: state 0 is on.
void set_sequence(bool on) {
  FI_form* f = state().form;
  outspec_sequence_on = on ? 1 : 0;
  if (f) {
    FIg_set_state(f, kSequence, on ? 0 : 1);
    if (on) {
      FIg_display(f, kSequenceGroup);
    } else {
      FIg_erase(f, kSequenceGroup);
    }
  }
  outspec_entry* e = current_entry();
  if (!e) return;
  const std::string spec = sequence_spec(*e, on);
  if (!spec.empty()) store_spec(e, spec, false);
  // Shows what the entry now holds, which is the old specification when the rebuilt one was
  // refused.
  outspec_show_name(kSpec, e);
}

void order_range() {
  // Limits come first and the swap second, so both ends are in range and in order afterwards: 20
  // and 5 become 5 and 20, and 0 becomes 1.
  outspec_seq_start = std::clamp(outspec_seq_start, OUTSPEC_MIN_FRAME, OUTSPEC_MAX_FRAME);
  outspec_seq_end = std::clamp(outspec_seq_end, OUTSPEC_MIN_FRAME, OUTSPEC_MAX_FRAME);
  if (outspec_seq_end < outspec_seq_start) std::swap(outspec_seq_start, outspec_seq_end);
}

// After a new specification: its range (when it has one) becomes the sequence's.
void sequence_follows_spec() {
  outspec_entry* e = current_entry();
  if (!e) return;
  const size_t slash = e->spec.find_last_of("/\\");
  const size_t comma = e->spec.find(',', slash == std::string::npos ? 0 : slash + 1);
  int start = 0, end = 0;
  // Both numbers must be present for the text to count as a range; ",5" alone matches one and goes
  // to the other branch.
  if (comma != std::string::npos && std::sscanf(e->spec.c_str() + comma, ",%d,%d", &start, &end) == 2) {
    outspec_seq_start = start;
    outspec_seq_end = end;
    order_range();
    outspec_sequence_on = 1;
    if (state().form) {
      FIg_set_state(state().form, kSequence, 0);
      FIg_display(state().form, kSequenceGroup);
    }
    const std::string spec = sequence_spec(*e, true);
    // Stored again when normalising changed it: "castle.rgb,10,1" has its range ordered and its
    // base cut, giving "cas.rgb,1,10". This is quiet because the user's own text was verified just
    // before.
    if (!spec.empty() && spec != e->spec) store_spec(e, spec, true);
  } else {
    const std::string file = slash == std::string::npos ? e->spec : e->spec.substr(slash + 1);
    const std::string base = file.substr(0, file.find('.'));
    // Without a range the base name decides. "castle.rgb" is longer than 3 characters and ends
    // sequence mode, while "cas.rgb" typed with the mode on keeps it and gets the current range
    // appended below.
    if (base.size() > 3 || !outspec_sequence_on) {
      outspec_sequence_on = 0;
      if (state().form) {
        FIg_set_state(state().form, kSequence, 1);
        FIg_erase(state().form, kSequenceGroup);
      }
    } else if (!e->spec.empty()) {
      store_spec(e, sequence_spec(*e, true), true);
    }
  }
  show_sequence_values();
}

std::string field_text(FI_form* f, int label) {
  // Zeroed first, so the result is an empty text if the field delivers nothing.
  char text[kMaxText] = {};
  int flag = 0, position = 0;
  FIg_get_row_text(f, label, 0, 0, sizeof text, text, &flag, &position);
  return text;
}

// Takes the form off the screen while the file picker runs and puts it back afterwards, whether or
// not something was chosen.
void browse(FI_form* f, outspec_entry* e) {
  FIf_erase(f);
  std::vector<const char*> labels;
  // The labels point into the entry's own filter texts, so the filters must not change while the
  // picker is open.
  for (const std::string& filter : e->filters) labels.push_back(filter.c_str());
  std::string directory, filter;
  unsigned options = static_cast<unsigned>(e->picker_options);
  auto names = file_picker_run(e->caption.c_str(), e->directory.c_str(), options, labels.data(),
                               static_cast<int>(labels.size()), &directory, &filter, [](FI_form* picker) {
                                 FormState& s = state();
                                 if (s.picker_x < 0 || s.picker_y < 0) {
                                   FIf_place_on_screen(picker, FI_PLACE_SCREEN_CENTRE);
                                 } else {
                                   FIf_set_location(picker, s.picker_x, s.picker_y);
                                 }
                               });
  drain_events(REFRESH_EVENT);
  // The first name returned is verified like typed text. If just a directory came back, it becomes
  // the entry's directory, with a closing slash, and the specification and names stay as they are.
  if (names && !names->empty()) {
    store_spec(e, names->front(), false);
  } else if (!directory.empty()) {
    e->directory = directory.back() == '/' ? directory : directory + "/";
  }
  FIf_display(f);
}

// The common way out for accept, cancel and Ctrl-C. The position is read before the form is
// deleted, so that the next opening appears where the user left this one.
void end_form(int result) {
  FormState& s = state();
  if (s.form) {
    FIf_get_location(s.form, &s.x, &s.y);
    FIf_delete(s.form);
  }
  s.form = nullptr;
  s.result = result;
  outspec_flags &= ~OUTSPEC_ACTIVE;
}

void accept() {
  // The first required entry without names keeps the form open and is named in the message. Hidden
  // entries are checked as well.
  for (const outspec_entry& e : outspec_entries()) {
    if ((e.entry_flags & OUTSPEC_REQUIRED) && (!e.files || !e.files[0])) {
      char text[kMaxText];
      std::snprintf(text, sizeof text, "Missing %s specification", e.caption.c_str());
      show_message(kMessage1, text);
      Ring_bell(1);
      return;
    }
  }
  end_form(0);
}

void type_button(int label) {
  // The standard must be set before the extensions are corrected, since that step uses the
  // extension of the current standard.
  outspec_set_standard(label - kFirstType);
  if (outspec_standard == RQX_STD_GIF) {
    outspec_flags = (outspec_flags & ~OUTSPEC_24BIT) | OUTSPEC_COMPRESSED;
  }
  apply_standard_rules();
  if (outspec_flags & OUTSPEC_CORRECT_EXT) correct_extensions();
}

}  // namespace

void outspec_set_position(int x, int y) {
  state().x = x;
  state().y = y;
}

void outspec_set_height(int height) {
  if (height <= kLowestHeight) return;
  state().height = std::min(height, kFullHeight);
}

int outspec_form_height() { return state().height; }

void outspec_show_name(int label, const outspec_entry* e) {
  FI_form* f = state().form;
  if (!f || !e) return;
  const std::string& text = !e->spec.empty() ? e->spec : e->directory;
  FIg_set_row_text(f, label, 0, 0, text.c_str(), 0);
}

int outspec_notify(intptr_t, int label, double value, FI_form* f) {
  FormState& s = state();
  // Remembers the form for the helpers, which take it from the state rather than as an argument.
  s.form = f;
  // Cleared before the switch, so a message on the form afterwards belongs to the action just
  // handled.
  show_message(kMessage1, "");
  show_message(kMessage2, "");
  outspec_entry* e = current_entry();
  switch (label) {
    case kAccept: accept(); return 0;
    case kCancel: end_form(1); return 0;
    case kEntryList: {
      const int n = static_cast<int>(outspec_entries().size());
      // Moves to the next visible entry, wrapping round; from entry 1 of three visible ones it
      // goes to 2, then 0. The last step comes back to the current entry, so a single visible one
      // stays selected.
      for (int step = 1; step <= n; ++step) {
        const int i = (s.current + step) % n;
        if (visible(outspec_entries()[i])) {
          s.current = i;
          break;
        }
      }
      break;
    }
    case kSpec:
      // The sequence settings follow the text only if it was accepted.
      if (e && store_spec(e, field_text(f, kSpec), false)) sequence_follows_spec();
      break;
    case kBrowse:
      if (e) browse(f, e);
      break;
    case kCompress:
      // A nonzero value means off for this toggle, for the depth and for the sequence, but on for
      // the extension, closest-fit and grey gadgets.
      if (value != 0) {
        outspec_flags &= ~OUTSPEC_COMPRESSED;
      } else {
        outspec_flags |= OUTSPEC_COMPRESSED;
      }
      break;
    case kDepth:
      if (value != 0) {
        outspec_flags &= ~OUTSPEC_24BIT;
      } else {
        outspec_flags |= OUTSPEC_24BIT;
      }
      apply_standard_rules();
      break;
    case kCorrect:
      if (value != 0) {
        outspec_flags |= OUTSPEC_CORRECT_EXT;
        correct_extensions();
      } else {
        outspec_flags &= ~OUTSPEC_CORRECT_EXT;
      }
      break;
    case kColours: {
      double v = 0;
      FIg_get_value(f, kColours, &v);
      // Out-of-range entries are pulled to the nearest limit: 1 becomes 2 and 300 becomes 256.
      outspec_colours = std::clamp(static_cast<int>(v), OUTSPEC_MIN_COLOURS, OUTSPEC_MAX_COLOURS);
      break;
    }
    case kGamma: outspec_gamma = value; break;
    case kDither:
      outspec_flags = value != 0 ? (outspec_flags | OUTSPEC_CLOSEST) : (outspec_flags & ~OUTSPEC_CLOSEST);
      break;
    case kGrey:
      outspec_flags = value != 0 ? (outspec_flags | OUTSPEC_GREY) : (outspec_flags & ~OUTSPEC_GREY);
      break;
    case kSequence: set_sequence(value == 0); break;
    case kStart:
    case kStop: {
      double v = 0;
      FIg_get_value(f, label, &v);
      (label == kStart ? outspec_seq_start : outspec_seq_end) = static_cast<int>(v);
      // May swap the two ends: a start of 50 with a stop of 10 becomes 10 to 50. Both fields are
      // therefore rewritten, and in sequence mode the specification is rebuilt with the new range.
      order_range();
      show_sequence_values();
      if (outspec_sequence_on && e) {
        const std::string spec = sequence_spec(*e, true);
        if (!spec.empty()) store_spec(e, spec, false);
      }
      break;
    }
    default:
      if (label >= kFirstType && label <= kLastType) type_button(label);
      break;
  }
  if (!s.form) return 0;  // accepted or cancelled
  apply_standard_rules();
  // Also rewrites the specification field from the entry, so rejected text is replaced by the last
  // accepted one.
  select_current();
  return 0;
}

int output_spec_form(outspec_notify_routine notify, FI_form** form_out, const char* title, int x, int y,
                     const char* prompt, int for_writing) {
  FormState& s = state();
  // Building the form does not make it active; the modal loop sets the flag when it starts.
  outspec_flags &= ~OUTSPEC_ACTIVE;
  for (outspec_entry& e : outspec_entries()) {
    if (for_writing) {
      e.picker_options |= OUTSPEC_PICK_FOR_WRITING;
    } else {
      e.picker_options &= ~OUTSPEC_PICK_FOR_WRITING;
    }
  }
  // Setting the standard to itself brings a value outside 0..5 back to 0 and renews the extension.
  outspec_set_standard(outspec_standard);
  // GIF has one possible data type; for the others an unknown type becomes compressed 24-bit.
  if (outspec_standard == RQX_STD_GIF) {
    outspec_data_type = RQX_DT_BYTERUNS;
  } else if (outspec_data_type != RQX_DT_BYTE && outspec_data_type != RQX_DT_RGB_BYTERUNS &&
             outspec_data_type != RQX_DT_RGB && outspec_data_type != RQX_DT_BYTERUNS) {
    outspec_data_type = RQX_DT_RGB_BYTERUNS;
  }
  const bool deep = outspec_data_type == RQX_DT_RGB_BYTERUNS || outspec_data_type == RQX_DT_RGB;
  const bool packed = outspec_data_type == RQX_DT_RGB_BYTERUNS || outspec_data_type == RQX_DT_BYTERUNS;
  // At opening the flags follow the data type, the reverse of the later direction. RQX_DT_RGB, for
  // example, sets the 24-bit flag and clears the compressed one.
  outspec_flags = (outspec_flags & ~(OUTSPEC_24BIT | OUTSPEC_COMPRESSED)) | (deep ? OUTSPEC_24BIT : 0) |
                  (packed ? OUTSPEC_COMPRESSED : 0);
  // Written as a negated range test so that a NaN, which fails both comparisons, also ends up at
  // the default.
  if (!(outspec_gamma >= OUTSPEC_MIN_GAMMA && outspec_gamma <= OUTSPEC_MAX_GAMMA))
    outspec_gamma = OUTSPEC_DEFAULT_GAMMA;
  outspec_colours = std::clamp(outspec_colours, OUTSPEC_MIN_COLOURS, OUTSPEC_MAX_COLOURS);
  order_range();

  FI_form* f = nullptr;
  const int status = FIf_new(kFormLabel, kFormFile, notify, &f);
  // A success status without a form is reported as out of memory, so callers can rely on a valid
  // form after FI_SUCCESS.
  if (status != FI_SUCCESS || !f) return status != FI_SUCCESS ? status : FI_NO_MEMORY;
  s.form = f;
  *form_out = f;
  FIf_set_size(f, kFormWidth, s.height);
  // The gadgets move by a difference, so the target minus the present y1 puts them at a fixed
  // distance from the bottom edge: at height 256 the message lines stand at 204 and 228.
  if (FI_gadget* g = FIf_find_gadget(f, kMessage1)) FIg_move_by(g, 0, s.height - kMessage1FromBottom - g->y1);
  if (FI_gadget* g = FIf_find_gadget(f, kMessage2)) FIg_move_by(g, 0, s.height - kMessage2FromBottom - g->y1);
  Screen_info screens[kScreenCount];
  Inq_screen_info(screens);
  const int sw = screens[0].words[kInfoWidth], sh = screens[0].words[kInfoHeight];
  // The caller's position wins, then the remembered one, and a negative value centres the form. On
  // a screen 1280 wide that gives (1280 - 598) / 2 = 341.
  int fx = x >= 0 ? x : s.x, fy = y >= 0 ? y : s.y;
  if (fx < 0) fx = (sw - kFormWidth) / 2;
  if (fy < 0) fy = (sh - s.height) / 2;
  // Keeps the form on the screen; the outer max puts it at 0 when the screen is smaller than the
  // form.
  fx = std::max(0, std::min(fx, sw - kFormWidth - 1));
  fy = std::max(0, std::min(fy, sh - s.height - 1));
  FIf_set_location(f, fx, fy);
  if (for_writing) {
    uint32_t attrs = 0;
    FIf_get_attr(f, &attrs);
    FIf_set_attr(f, attrs | FI_SAVE_RESTORE);
  }
  FIg_set_text(f, kTitle, title ? title : "");

  auto& entries = outspec_entries();
  bool failed = false;
  const std::string cwd = get_current_dir(nullptr, 0);
  for (outspec_entry& e : entries) {
    // Entries that already have names from an earlier opening are kept without a new check.
    if (e.files) continue;
    const std::string text = !e.spec.empty() ? e.spec : e.directory;
    std::string directory, completed;
    char** files = nullptr;
    if (!text.empty() && outspec_parse_spec(e, text.c_str(), 1, &directory, &files, &completed) == 0) {
      outspec_set_names(&e, completed.c_str(), directory.c_str(), files);
    } else {
      // An entry with no text, or whose text fails the quiet check, starts with no specification
      // in the current directory.
      outspec_set_names(&e, "", cwd.c_str(), nullptr);
      failed = true;
    }
  }
  if (failed) outspec_update_dir_rows(kApplication);

  if (entries.size() < 2) {
    FIg_erase(f, kEntryList);
  } else {
    for (size_t i = 0; i < entries.size(); ++i) FIg_set_row_text(f, kEntryList, static_cast<int>(i), 0, entries[i].key.c_str(), 0);
    if (FI_gadget* g = FIf_find_gadget(f, kSpec)) FIg_move_by(g, kSpecLeftWithList - g->x1, 0);
    FIg_set_num_vis_chars(f, kSpec, 0, kVisibleWithList);
  }
  // Set before the overwrite check below, whose notice uses the same line and so replaces the
  // prompt.
  if (prompt) show_message(kMessage1, prompt);
  s.current = 0;
  select_current();
  // The visibility test matters when no entry is visible: the current index then still points at a
  // hidden one.
  if (outspec_entry* e = current_entry(); e && visible(*e)) existing_file_notice(*e);

  for (int label = kFirstType; label <= kLastType; ++label)
    FIg_set_state(f, label, label - kFirstType == outspec_standard ? 1 : 0);
  FIg_set_state(f, kCorrect, (outspec_flags & OUTSPEC_CORRECT_EXT) ? 1 : 0);
  FIg_set_state(f, kDither, (outspec_flags & OUTSPEC_CLOSEST) ? 1 : 0);
  FIg_set_state(f, kGrey, (outspec_flags & OUTSPEC_GREY) ? 1 : 0);
  char colours[8];
  std::snprintf(colours, sizeof colours, "%3d", outspec_colours);
  FIg_set_row_text(f, kColours, 0, 0, colours, 0);
  FIg_set_value(f, kGamma, outspec_gamma);
  apply_standard_rules();
  FIg_set_state(f, kSequence, outspec_sequence_on ? 0 : 1);
  show_sequence_values();
  if (!outspec_sequence_on) FIg_erase(f, kSequenceGroup);
  FIf_display(f);
  // The groups that do not apply are erased after the display too, so they end up hidden whatever
  // FIf_display drew.
  if (!outspec_sequence_on) FIg_erase(f, kSequenceGroup);
  if (outspec_flags & OUTSPEC_24BIT) FIg_erase(f, kEightBitGroup);
  return FI_SUCCESS;
}

int outspec_modal_loop(FI_form* f) {
  FormState& s = state();
  s.form = f;
  // Starts as cancelled, so just an accept can turn the result into 0.
  s.result = 1;
  outspec_flags |= OUTSPEC_ACTIVE;
  char* program_keys = nullptr;
  int program_room = 0;
  char own_keys[64] = {};
  // Uses the program's keyboard buffer when it has one of at least a byte, else lends the local
  // one for the length of the loop.
  const bool own_buffer = Inq_keyboard_buffer(&program_keys, &program_room) != 0 || !program_keys || program_room < 1;
  char* keys = own_buffer ? own_keys : program_keys;
  if (own_buffer) Set_keyboard_buffer(own_keys, static_cast<int>(sizeof own_keys));
  uint32_t enabled = 0;
  // Noted before the loop enables its own kinds, so that at the end those the program already had
  // on stay on.
  Inq_enabled_events(&enabled);
  Enable_events(kLoopEvents);
  while ((outspec_flags & OUTSPEC_ACTIVE) && s.form) {
    uint32_t kind = 0;
    Wait_for_next_event(kLoopEvents, &kind);
    // The forms library sees the event first; its gadgets call outspec_notify from here. The code
    // below handles what it did not take.
    if (FI_process_event(kind)) continue;
    if (kind == KEYBOARD_EVENT) {
      int count = 0;
      Get_keyboard_data(&count);
      if (count < 1) continue;
      // Ctrl-C closes the form directly. Return and Escape go through outspec_notify like the
      // buttons, so Return leaves the form open while a required specification is missing.
      if (keys[0] == kCtrlC) {
        FIf_erase(s.form);
        end_form(1);
      } else if (keys[0] == kReturn || keys[0] == kNewline) {
        outspec_notify(0, kAccept, 1, s.form);
      } else if (keys[0] == kEscape) {
        outspec_notify(0, kCancel, 1, s.form);
      }
      continue;
    }
    // An event the host's hook does not take either is cleared here.
    if (!app_event_hook(static_cast<int>(kind))) FI_clear_event(kind);
  }
  Disable_events(kLoopEvents & ~enabled);
  // Must happen before returning, because the lent buffer lives on this function's stack.
  if (own_buffer) Set_keyboard_buffer(program_keys, program_room);
  return s.result;
}

int output_spec_form_run(const char* title, int x, int y, const char* prompt, int for_writing) {
  FI_form* f = nullptr;
  const int status = output_spec_form(outspec_notify, &f, title, x, y, prompt, for_writing);
  if (status != FI_SUCCESS) {
    // Said here: the caller cannot tell a form that never came up from a cancel.
    qz_printf(kFormErrorLevel, "The form %s could not be opened (form status %d).\n", kFormFile, status);
    return status;
  }
  return outspec_modal_loop(f);
}

int run_output_spec_form(const char* title, const char* caption, const char* prompt, int x, int y,
                         char*** names) {
  FormState& s = state();
  if (names) *names = nullptr;
  // Done on the first call alone: it replaces the entry list by a single entry, and the caption of
  // later calls is not used.
  if (!s.initialised) {
    FI_init();
    imp_set_event_inquiry(Inq_events);
    outspec_entry entry;
    entry.caption = caption ? caption : "";
    entry.key = "output";
    entry.directory = get_current_dir(nullptr, 0);
    outspec_entries() = {entry};
    s.initialised = true;
  }
  // The suite's forms directory joins the program's form path (once), so that the
  // program's own forms are still found.
  const std::string forms = plat_suite_root() + "/orvant/forms_a";
  const auto& path = FI_form_path();
  if (std::find(path.begin(), path.end(), forms) == path.end()) FI_append_form_path(forms.c_str());
  // Applied on each call, so a height set earlier through outspec_set_height does not last here.
  outspec_set_height(kViewerHeight);
  const int result = output_spec_form_run(title, x, y, prompt, 1);
  if (result == 0 && names && !outspec_entries().empty()) *names = outspec_entries()[0].files;
  return result;
}
