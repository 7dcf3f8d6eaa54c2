// The material editor's form files as the build makes them under mat/: each loads, and
// holds the gadgets the editor's code works with, by number and kind; the preview images
// made beside them are read by the preview.

#include <string>
#include <vector>

#include "forms/tests/forms_harness.h"
#include "mated/preview.h"

// The material files library's questions, which these tests never ask.
int yes_no_box(const char*, const char*, const char*) { return 0; }
int edit_search_path(const char*, const char*) { return 0; }

namespace {

using formstest::FormsTest;

// Gadget kinds as the forms library numbers them.
enum Kind : int {
  kGroup = 0,
  kToggle = 2,
  kField = 3,
  kText = 6,
  kButton = 7,
  kArea = 10,  // drawn by the editor: a rectangle gadget
};

struct Gadget {
  int label, kind;
};
struct Form {
  const char* file;
  std::vector<Gadget> gadgets;
};

const Form kForms[] = {
    {"mteditor.frm", {{1, kButton}, {14, kButton}, {15, kButton}, {16, kButton}, {17, kButton}, {18, kText}}},
    {"msg.frm", {{1, kButton}, {4, kButton}, {11, kText}, {12, kField}, {13, kToggle}}},
    {"mtdefine.frm",
     {{11, kArea}, {17, kField}, {19, kButton}, {20, kField}, {23, kButton}, {24, kField},
      {25, kField}, {27, kButton}, {30, kField}, {31, kField}, {32, kField}, {33, kField},
      {34, kToggle}, {36, kButton}, {38, kToggle}, {39, kButton}, {40, kButton}, {41, kButton},
      {42, kGroup}, {43, kArea}, {44, kText}, {45, kGroup}, {46, kArea}, {47, kArea},
      {48, kArea}, {50, kButton}, {51, kButton}, {52, kButton}, {53, kButton}, {54, kText},
      {57, kToggle}, {58, kToggle}, {59, kToggle}, {60, kToggle}, {62, kText}, {63, kButton},
      {65, kToggle}, {66, kField}, {72, kButton}, {73, kButton}, {75, kArea}, {77, kGroup},
      {80, kField}, {81, kButton}, {82, kField}, {83, kButton}, {84, kGroup}, {85, kGroup},
      {86, kToggle}, {87, kButton}}},
    {"mtassign.frm",
     {{12, kButton}, {13, kButton}, {14, kButton}, {16, kField}, {17, kButton}, {18, kButton},
      {20, kField}, {21, kButton}, {22, kButton}, {24, kField}, {25, kButton}, {26, kButton},
      {27, kButton}, {28, kButton}, {30, kArea}, {31, kButton}, {37, kButton}, {39, kButton},
      {40, kField}, {42, kText}, {43, kButton}, {44, kField}, {48, kButton}, {49, kText}}},
    {"mtvlt.frm",
     {{12, kButton}, {13, kButton}, {14, kButton}, {16, kField}, {17, kButton}, {18, kButton},
      {20, kField}, {21, kButton}, {22, kButton}, {24, kField}, {25, kButton}, {26, kButton},
      {28, kField}, {30, kButton}, {31, kButton}}},
    {"mtparam.frm",
     {{1, kButton}, {4, kButton}, {48, kToggle}, {49, kToggle}, {50, kField}, {51, kArea},
      {52, kField}, {53, kField}, {54, kField}, {55, kField}, {70, kButton}, {74, kField},
      {75, kButton}, {77, kField}, {78, kButton}, {80, kField}, {81, kButton}, {83, kField},
      {84, kButton}, {86, kField}, {87, kButton}, {89, kField}, {90, kButton}, {93, kButton}}},
};

class EditorForms : public FormsTest {};

TEST_F(EditorForms, HoldTheGadgetsTheEditorWorksWith) {
  run_forms([] {
    std::vector<Form> forms(std::begin(kForms), std::end(kForms));
    // The small screens' assignment form has the same gadgets.
    forms.push_back({"mtasvga.frm", kForms[3].gadgets});
    for (const Form& f : forms) {
      FI_form* form = nullptr;
      const std::string path = std::string(MATED_SUITE_DIR "/mat/") + f.file;
      ASSERT_EQ(FIf_new(0, path.c_str(), nullptr, &form), 0) << f.file;
      for (const Gadget& g : f.gadgets) {
        int kind = -1;
        EXPECT_EQ(FIg_get_type(form, g.label, &kind), 0) << f.file << " " << g.label;
        EXPECT_EQ(kind, g.kind) << f.file << " " << g.label;
      }
      FIf_delete(form);
    }
  });
}

TEST(EditorImages, PreviewReadsTheImagesMadeBesideTheForms) {
  preview_context* c = preview_create(64, MATED_SUITE_DIR "/mat/reflect", MATED_SUITE_DIR "/mat/backgrnd");
  ASSERT_TRUE(c);
  ASSERT_TRUE(preview_tile_plane(c, 0));
  // The checkerboard's squares of 32 pixels: tile pixels 0 and 32 of a row differ.
  EXPECT_NE(preview_tile_plane(c, 0)[0], preview_tile_plane(c, 0)[32]);
  // The sphere's top mirrors the sky (blue above red), its bottom the floor.
  const uint8_t* top = &c->pixels[c->rows[2].at * PREVIEW_RECORD];
  EXPECT_GT(top[PREVIEW_REFLECT + 2], top[PREVIEW_REFLECT]);
  const uint8_t* bottom = &c->pixels[c->rows[size_t(c->n - 3)].at * PREVIEW_RECORD];
  EXPECT_LT(bottom[PREVIEW_REFLECT + 2], bottom[PREVIEW_REFLECT]);
  preview_free(c);
}

}  // namespace
