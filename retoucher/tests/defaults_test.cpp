// The defaults file: a table of files, each with the settings it should leave and the
// Warnings it should give (line number, the line as read and its code's message), and the
// word classes of the tokenizer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "retoucher/colourmap.h"
#include "retoucher/defaults.h"
#include "retoucher/retoucher.h"
#include "retoucher/tests/editor_harness.h"

namespace {

std::vector<std::string>& warnings() {
  static std::vector<std::string> seen;
  return seen;
}

int take_warning(const char* text) {
  warnings().push_back(text);
  return 0;
}

// Reads `text` as a defaults file with every setting at its start value.
void read_text(const std::string& text) {
  Retoucher& r = rt();
  r.out_min = 0, r.out_max = 255;
  r.block_file = " ";
  r.window_options = 0;
  r.undo_enabled = true;
  r.hist_increment = 0;
  r.layout.overview_w = 341, r.layout.overview_h = 256;
  r.display_mode &= ~DM_GAMMA_DEF;
  r.tables.gamma = r.tables.default_gamma;
  warnings().clear();
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(f, nullptr);
  qz_printf_set_batchprint(take_warning);
  read_defaults_file(f);
  qz_printf_set_batchprint(nullptr);
  std::fclose(f);
}

std::string warning(int line, const std::string& as_read, const char* message) {
  return "error on line " + std::to_string(line) + " of defaults file\n  " + as_read + "  " +
         message + "\n";
}

TEST(DefaultsFile, SettingsAndWarnings) {
  editortest::run_editor([] {
    Retoucher& r = rt();
    struct Case {
      const char* text;
      std::vector<std::string> want_warnings;
      int out_min, out_max;
      unsigned options;
      bool undo;
      double gamma;  // 0: the default gamma, GAMMA_DEF clear
      int sampling, ov_w, ov_h;
      const char* block;
    };
    const double g = RT_DEFAULT_GAMMA;
    const Case cases[] = {
        // Words fold to lower case; words after the value are ignored.
        {"WINDOW : Overview = ON\n", {}, 0, 255, WINOPT_OVERVIEW, true, 0, 0, 341, 256, " "},
        {"window: overview=on extra words\nwindow:histogram=On\n", {}, 0, 255,
         WINOPT_OVERVIEW | WINOPT_HISTOGRAM, true, 0, 0, 341, 256, " "},
        {"misc:gamma=2\n", {warning(1, "misc:gamma=2\n", "expected floating point value")}, 0,
         255, 0, true, 0, 0, 341, 256, " "},
        {"misc:gamma=2.0\n", {}, 0, 255, 0, true, 2.0, 0, 341, 256, " "},
        {"misc : linear = 1.5\n", {}, 0, 255, 0, true, 1.5, 0, 341, 256, " "},
        {"misc:gamma=2.\n", {}, 0, 255, 0, true, 2.0, 0, 341, 256, " "},
        {"file_io:output_range=10\n",
         {warning(1, "file_io:output_range=10\n", "expected integer range, e.g. 1-255")}, 10,
         255, 0, true, 0, 0, 341, 256, " "},
        {"file_io:output_range=10-200\n", {}, 10, 200, 0, true, 0, 0, 341, 256, " "},
        {"misc:undo=maybe\n", {warning(1, "misc:undo=maybe\n", "expected ON/OFF switch")}, 0,
         255, 0, true, 0, 0, 341, 256, " "},
        {"misc:undo=OFF\n", {}, 0, 255, 0, false, 0, 0, 341, 256, " "},
        // A key under another section passes and changes nothing.
        {"window:gamma=2.0\n", {}, 0, 255, 0, true, 0, 0, 341, 256, " "},
        {"transforms:pixel_size=2.5\ntransform:ul_world=15.3,13.0\n", {}, 0, 255, 0, true, 0,
         0, 341, 256, " "},
        {"transform:lr_world=15.3\n",
         {warning(1, "transform:lr_world=15.3\n",
                  "expected floating point coordinate, e.g. 15.3,13.0")},
         0, 255, 0, true, 0, 0, 341, 256, " "},
        // An empty line is skipped but counted.
        {"misc:sampling=3\n\n  \nbad line\n",
         {warning(4, "bad line\n", "missing or invalid type designator")}, 0, 255, 0, true, 0,
         3, 341, 256, " "},
        {"# a comment\nwindow max_x_ov=5\nwindow:size=5\nwindow:max_x_ov 5\n",
         {warning(1, "# a comment\n", "missing or invalid type designator"),
          warning(2, "window max_x_ov=5\n", "missing ':' after type designator"),
          warning(3, "window:size=5\n", "missing or invalid identifier"),
          warning(4, "window:max_x_ov 5\n", "missing '=' after identifier")},
         0, 255, 0, true, 0, 0, 341, 256, " "},
        {"window:max_x_ov=400\nwindow:max_y_ov=300\nwindow:max_x_rep=anything\n", {}, 0, 255,
         0, true, 0, 0, 400, 300, " "},
        // An overview of no pixels, and numbers past the int range, are their key's error.
        {"window:max_x_ov=0\n", {warning(1, "window:max_x_ov=0\n", "expected integer value")}, 0,
         255, 0, true, 0, 0, 341, 256, " "},
        {"misc:sampling=99999999999\n",
         {warning(1, "misc:sampling=99999999999\n", "expected integer value")}, 0, 255, 0, true,
         0, 0, 341, 256, " "},
        {"file_io:output_range=1-4294967296\n",
         {warning(1, "file_io:output_range=1-4294967296\n",
                  "expected integer range, e.g. 1-255")},
         1, 255, 0, true, 0, 0, 341, 256, " "},
        // The block file name is kept whole, up to the first white space; a last line
        // without a newline ends at the end of the text.
        {"file_io:block=/tmp/a/very/long/directory/name/that/goes/on/and/on/past/sixty/three/"
         "characters/blocks.dat rest",
         {}, 0, 255, 0, true, 0, 0, 341, 256,
         "/tmp/a/very/long/directory/name/that/goes/on/and/on/past/sixty/three/characters/"
         "blocks.dat"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      read_text(c.text);
      EXPECT_EQ(warnings(), c.want_warnings);
      EXPECT_EQ(r.out_min, c.out_min);
      EXPECT_EQ(r.out_max, c.out_max);
      EXPECT_EQ(r.window_options, c.options);
      EXPECT_EQ(r.undo_enabled, c.undo);
      EXPECT_EQ(r.hist_increment, c.sampling);
      EXPECT_EQ(r.layout.overview_w, c.ov_w);
      EXPECT_EQ(r.layout.overview_h, c.ov_h);
      EXPECT_EQ(r.block_file, c.block);
      EXPECT_EQ(bool(r.display_mode & DM_GAMMA_DEF), c.gamma != 0);
      EXPECT_DOUBLE_EQ(r.tables.gamma, c.gamma != 0 ? c.gamma : g);
    }
    // The gamma set is applied at once: entry 128 of the gamma table follows it.
    read_text("misc:gamma=1.5\n");
    EXPECT_EQ(r.tables.gamma_table[128], int(255 * std::pow(128 / 255.0, 1 / 1.5) + 0.5));
  });
}

TEST(DefaultsFile, WordClasses) {
  struct Case {
    const char* word;
    int kind, code;
  };
  const Case cases[] = {
      {"file_io", DEF_SECTION, 1},   {"file_iox", DEF_WORD, 0},  {"transforms", DEF_SECTION, 3},
      {"miscellany", DEF_SECTION, 4}, {"windows", DEF_WORD, 0},   {"blockfile", DEF_KEY, 11},
      {"max_y_ov", DEF_KEY, 25},     {"linearity", DEF_KEY, 40}, {"gammas", DEF_WORD, 0},
      {"on", DEF_SWITCH, 1},         {"off", DEF_SWITCH, 0},     {"onn", DEF_WORD, 0},
  };
  for (const Case& c : cases) {
    int code = -1;
    EXPECT_EQ(classify_defaults_word(c.word, &code), c.kind) << c.word;
    EXPECT_EQ(code, c.code) << c.word;
  }
}

}  // namespace
