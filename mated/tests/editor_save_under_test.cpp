// The material editor's true-colour forms as save-under pop-ups (options 7, as the scene
// viewer opens it on a 24-bit display), in a session of their own: the definition form's
// pop-up draws in true colour (the form's grey is the standard colour itself), and when it
// closes the window it opened in is given back its colour-table mode. Built a second time
// for an 8-bit screen: the note about the front screen, and the form stays in colour
// tables.

#include <string>

#include "forms/rgb.h"
#include "forms/tests/forms_harness.h"
#include "mated/editor.h"
#include "mated/tests/editor_session.h"
#include "platform/paths.h"
#include "platform/tests/scratch.h"

namespace {

using formstest::FormsTest;
using namespace layertest;
using namespace editortest;

// A 24-bit screen, or with SAVE_UNDER_TABLES_ONLY an 8-bit one, which has no true colour.
#ifdef SAVE_UNDER_TABLES_ONLY
constexpr int kScreenDepth = 8;
#else
constexpr int kScreenDepth = 24;
#endif
constexpr int kViewerOptions = MAT_EDITOR_SAVE_UNDER | MAT_EDITOR_CAN_PICK | MAT_EDITOR_TRUE_COLOUR;
constexpr uint32_t kFormGrey = 0xBBBBBB;  // standard colour 5, the forms' background
constexpr POINT kBetweenGadgets{5, 295};  // a point of the definition form no gadget covers

class EditorSaveUnder : public FormsTest {};

TEST_F(EditorSaveUnder, TrueColourPopupGivesItsWindowBack) {
  ScratchDir d;
  const std::string before = plat_getcwd();
  ASSERT_TRUE(plat_chdir(d.path()));
  run_forms(
      [&] {
        ASSERT_EQ(mat_editor_open("", "", "", "", MATED_SUITE_DIR "/mat/", kTrueColour, nullptr, 0, kViewerOptions), 1);
        int window = -1, mode_open = -1, mode_after = -1, popups_open = 0;
        bool marked_open = false, marked_after = true;
        uint32_t grey = 0;
        chain_after(300, [] { click_gadget(14); });
        chain_after(1500, [&] {
          FI_form* form = centred_form();
          ASSERT_TRUE(form);
          FIf_get_window(form, &window);
          Inq_win_color_mode(window, &mode_open);
          marked_open = editor_true_colour_window(window);
          popups_open = editor_popup_depth();
          int x = 0, y = 0;
          FIf_get_location(form, &x, &y);
          const POINT o = origin_of(window);
          grey = screen_pixel(screen_pixels(), o.x + x + kBetweenGadgets.x, o.y + y + kBetweenGadgets.y);
          click_gadget(36);  // Close
        });
        chain_after(1500, [&] {
          Inq_win_color_mode(window, &mode_after);
          marked_after = editor_true_colour_window(window);
          key_after(300, VK_ESCAPE);
        });
        ::testing::internal::CaptureStderr();
        mat_editor_run();
        const std::string said = ::testing::internal::GetCapturedStderr();
        const bool noted = said.find("Switching to front screen for this form") != std::string::npos;
        EXPECT_EQ(popups_open, 1);  // the main form is erased meanwhile
#ifdef SAVE_UNDER_TABLES_ONLY
        // The note, and the layer keeps the form in its colour tables.
        EXPECT_TRUE(noted) << said;
        EXPECT_EQ(mode_open, kColourTable);
        EXPECT_FALSE(marked_open);
#else
        EXPECT_FALSE(noted) << said;
        EXPECT_EQ(mode_open, kTrueColour);
        EXPECT_TRUE(marked_open);
        EXPECT_EQ(grey, kFormGrey);
#endif
        EXPECT_EQ(mode_after, kColourTable);
        EXPECT_FALSE(marked_after);
        EXPECT_EQ(editor_popup_depth(), 0);
      },
      kScreenDepth);
  plat_chdir(before);
}

}  // namespace
