// The form loader on files written by form_file.py from the form-file layout: what each
// edge case loads to, and that every shorter copy of a loadable file, a negative text
// length and an unknown gadget type fail with FI_NOT_A_FORM_FILE and leave no form. Also
// the set-up: routine tables, fonts, path lists and key translation.

#include <filesystem>
#include <fstream>

#include "forms/fi_internal.h"
#include "forms/tests/forms_harness.h"
#include "platform/tests/scratch.h"

namespace {

using namespace formstest;

class Loader : public FormsTest {};

TEST_F(Loader, StatusOfEachFixture) {
  struct Case {
    const char* name;
    int status;
  };
  const Case cases[] = {
      {"reserved_bytes", 0},        {"magic_case", FI_NOT_A_FORM_FILE},
      {"version2", FI_FORM_FILE_TOO_OLD}, {"version6", FI_FORM_FILE_TOO_NEW},
      {"hint0_with_records", 0},    {"negative_text", FI_NOT_A_FORM_FILE},
      {"type15", FI_NOT_A_FORM_FILE}, {"all_types3", 0}, {"all_types4", 0},
      {"all_types5", 0},            {"no_such_file", FI_FORM_FILE_NOT_FOUND},
  };
  run_forms([&] {
    for (const Case& c : cases) {
      FI_form* f = reinterpret_cast<FI_form*>(1);
      EXPECT_EQ(FIf_new(0, fixture(c.name).c_str(), nullptr, &f), c.status) << c.name;
      if (c.status) {
        EXPECT_EQ(f, nullptr) << c.name;
      } else {
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(FIf_is_valid(f), 0);
        EXPECT_EQ(FIf_delete(f), 0);
      }
    }
    // Nothing of the failed loads is left in the form list.
    for (FI_form* f : fi::S().forms) EXPECT_EQ(f, nullptr);
  });
}

TEST_F(Loader, WhatTheRecordsHold) {
  run_forms([&] {
    FI_form* f = nullptr;
    // A count hint of 0: no gadgets, whatever follows.
    ASSERT_EQ(FIf_new(0, fixture("hint0_with_records").c_str(), nullptr, &f), 0);
    EXPECT_EQ(FIf_find_gadget(f, 12), nullptr);
    EXPECT_EQ(f->group->slots.size(), 32u);
    FIf_delete(f);
    // Start gadget 14648: none in version 3, a label in version 4.
    ASSERT_EQ(FIf_new(0, fixture("start3_none").c_str(), nullptr, &f), 0);
    EXPECT_EQ(f->start_gadget, -1);
    FIf_delete(f);
    ASSERT_EQ(FIf_new(0, fixture("start4_14648").c_str(), nullptr, &f), 0);
    EXPECT_EQ(f->start_gadget, 14648);
    FIf_delete(f);
    // 32-bit labels in version 5: heads, links and next gadgets.
    ASSERT_EQ(FIf_new(0, fixture("labels5").c_str(), nullptr, &f), 0);
    FI_gadget* g = FIf_find_gadget(f, 2147483647);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->linked, 70001);
    EXPECT_EQ(g->next, 2147483000);
    EXPECT_NE(FIf_find_gadget(f, 70001), nullptr);
    EXPECT_EQ(f->start_gadget, 2147483647);
    FIf_delete(f);
    // A slider of gadget version 4 gets on colour 2; version 5 keeps the file's.
    ASSERT_EQ(FIf_new(0, fixture("slider_v4").c_str(), nullptr, &f), 0);
    EXPECT_EQ(FIf_find_gadget(f, 12)->on_colour, FI_BLACK);
    EXPECT_EQ(FIf_find_gadget(f, 12)->high, 10.0);
    FIf_delete(f);
    ASSERT_EQ(FIf_new(0, fixture("slider_v5").c_str(), nullptr, &f), 0);
    EXPECT_EQ(FIf_find_gadget(f, 12)->on_colour, 5);
    FIf_delete(f);
    // A group of 0 members and no end marker; the next record is the top group's.
    ASSERT_EQ(FIf_new(0, fixture("group_empty").c_str(), nullptr, &f), 0);
    FI_gadget* group = FIf_find_gadget(f, 30);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->slots.empty());
    ASSERT_NE(FIf_find_gadget(f, 31), nullptr);
    EXPECT_EQ(FIf_find_gadget(f, 31)->parent, f->group.get());
    FIf_delete(f);
    // Tags 23, 17 and 10 skip 4, 2 and 8 bytes; 9 and 18 are kept.
    ASSERT_EQ(FIf_new(0, fixture("tags").c_str(), nullptr, &f), 0);
    g = FIf_find_gadget(f, 12);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->value, 2.5);
    EXPECT_EQ(g->justification, 1);
    EXPECT_EQ(g->erase_colour, 3);
    EXPECT_EQ(g->x2, 60);
    FIf_delete(f);
  });
}

TEST_F(Loader, EveryTypeIsReadWhole) {
  run_forms([&] {
    for (const char* name : {"all_types3", "all_types4", "all_types5"}) {
      FI_form* f = nullptr;
      ASSERT_EQ(FIf_new(0, fixture(name).c_str(), nullptr, &f), 0) << name;
      for (int type = 1; type < kFiTypeCount; ++type) {
        FI_gadget* g = FIf_find_gadget(f, 19 + type);
        ASSERT_NE(g, nullptr) << name << " type " << type;
        EXPECT_EQ(g->type, type);
        EXPECT_EQ(g->text, "t" + std::to_string(type));
        EXPECT_EQ(g->x1, 10);
        // Texts and check lists are laid out from their text when the form is loaded, and
        // symbol gadgets take their symbol's size.
        if (type != FI_TEXT && type != FI_CHECKLIST && type != FI_SYM) EXPECT_EQ(g->y2, 30);
        EXPECT_EQ(g->font_name, "dutch801");
      }
      EXPECT_EQ(FIf_find_gadget(f, 21)->on_text, "on text");
      FI_gadget* field = FIf_find_gadget(f, 22);
      ASSERT_EQ(field->rows.size(), 2u);
      EXPECT_EQ(field->rows[1].text, "two");
      ASSERT_NE(field->list, nullptr);
      EXPECT_EQ(field->list->owner, 22);
      EXPECT_EQ(field->list->field_mode & 0x100, 0x100u);
      EXPECT_EQ(FIf_find_gadget(f, 26)->name, "named");
      EXPECT_EQ(FIf_find_gadget(f, 26)->named, 1);
      EXPECT_EQ(FIf_find_gadget(f, 31)->view, 0.25);
      FI_gadget* mcf = FIf_find_gadget(f, 32);
      EXPECT_EQ(mcf->columns, 2);
      EXPECT_EQ(mcf->mcf_mode, 0xFu);
      EXPECT_EQ(mcf->extra_a, 3);
      EXPECT_EQ(mcf->extra_b, 1);
      EXPECT_EQ(FIf_find_gadget(f, 41)->parent, mcf);
      FI_gadget* group = FIf_find_gadget(f, 50);
      EXPECT_EQ(group->single_select, 1);
      EXPECT_EQ(FIf_find_gadget(f, 51)->parent, group);
      EXPECT_EQ(FIf_find_gadget(f, 53)->parent, FIf_find_gadget(f, 52));
      EXPECT_EQ(FIf_find_gadget(f, 52)->parent, group);
      FIf_delete(f);
    }
  });
}

// Every shorter copy of a loadable file fails with 15 and leaves no form.
TEST_F(Loader, EveryPrefixFails) {
  run_forms([&] {
    for (const char* name : {"all_types3", "all_types4", "all_types5", "labels5", "tags",
                             "demo", "empty_form"}) {
      const std::vector<uint8_t> bytes = fixture_bytes(name);
      ASSERT_FALSE(bytes.empty()) << name;
      FI_form* f = nullptr;
      ASSERT_EQ(FIf_load_image(0, name, bytes.data(), bytes.size(), nullptr, &f), 0) << name;
      FIf_delete(f);
      for (size_t n = 0; n < bytes.size(); ++n) {
        f = reinterpret_cast<FI_form*>(1);
        ASSERT_EQ(FIf_load_image(0, name, bytes.data(), n, nullptr, &f), FI_NOT_A_FORM_FILE)
            << name << " cut at " << n;
        ASSERT_EQ(f, nullptr);
      }
    }
    for (FI_form* f : fi::S().forms) EXPECT_EQ(f, nullptr);
  });
}

TEST_F(Loader, NamesAndPaths) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "sub");
  std::filesystem::copy_file(fixture("demo"), dir / "sub/demo.frm");
  run_forms([&] {
    FI_form* f = nullptr;
    // An empty name: an empty form, nothing read.
    ASSERT_EQ(FIf_new(7, "", nullptr, &f), 0);
    EXPECT_EQ(f->empty, 1);
    EXPECT_EQ(f->name, "");
    EXPECT_EQ(f->user_value, 7);
    FIf_delete(f);
    // A name with a directory is the path, with either separator; the form's name is
    // what follows the last one.
    for (const std::string& path : {dir / "sub/demo.frm", dir.path() + "\\sub\\demo.frm"}) {
      ASSERT_EQ(FIf_new(0, path.c_str(), nullptr, &f), 0) << path;
      EXPECT_EQ(f->name, "demo.frm");
      EXPECT_NE(FIf_find_gadget(f, 12), nullptr);
      FIf_delete(f);
    }
    // A bare name is looked for along the form path.
    EXPECT_EQ(FIf_new(0, "demo.frm", nullptr, &f), FI_FORM_FILE_NOT_FOUND);
    ASSERT_EQ(FI_set_form_path((dir / "none;" + (dir / "sub")).c_str()), 0);
    ASSERT_EQ(FIf_new(0, "demo.frm", nullptr, &f), 0);
    EXPECT_EQ(f->name, "demo.frm");
    FIf_delete(f);
  });
}

// ---- Set-up ------------------------------------------------------------------------------

int dummy_routine() { return 0; }

TEST_F(Loader, RoutineTables) {
  run_forms([&] {
    struct Case {
      bool env;
      int number;
      int status;
    };
    const Case cases[] = {{true, 47, FI_NO_SUCH_ROUTINE}, {true, 11, FI_NO_SUCH_ROUTINE},
                          {true, 82, FI_NO_SUCH_ROUTINE}, {true, 12, 0}, {true, 81, 0},
                          {false, 12, FI_NO_SUCH_ROUTINE}, {false, 0, FI_NO_SUCH_ROUTINE},
                          {false, 1, 0}, {false, 11, 0}, {false, 100, 0}, {false, 101, 0},
                          {false, 102, FI_NO_SUCH_ROUTINE}};
    const FI_routine mine = reinterpret_cast<FI_routine>(&dummy_routine);
    for (const Case& c : cases) {
      FI_routine saved = nullptr, got = reinterpret_cast<FI_routine>(&Ring_bell);
      const auto get = c.env ? FI_get_env_routine : FI_get_routine;
      const auto set = c.env ? FI_set_env_routine : FI_set_routine;
      EXPECT_EQ(get(c.number, &saved), c.status) << c.number;
      EXPECT_EQ(set(c.number, mine), c.status) << c.number;
      EXPECT_EQ(get(c.number, &got), c.status) << c.number;
      if (c.status == 0) {
        EXPECT_EQ(got, mine);
        set(c.number, saved);
      } else {
        EXPECT_EQ(got, reinterpret_cast<FI_routine>(&Ring_bell)) << "left untouched";
      }
    }
  });
}

TEST_F(Loader, FontsPathsAndKeys) {
  ScratchDir dir;
  std::filesystem::copy_file(std::string(ORVANTA_FONTS_DIR) + "/mono821.10", dir / "tiny.10");
  run_forms([&] {
    int actual = 0, font = -1;
    // The preloaded font at 15 points (18 pixels).
    ASSERT_EQ(FI_load_font("dutch801", 15, &actual, &font), 0);
    EXPECT_EQ(actual, 15);
    bool preloaded = false;
    for (const fi::Loaded_font& f : fi::S().fonts)
      preloaded = preloaded || (f.name == "dutch801" && f.pixels == 18 && f.font == font);
    EXPECT_TRUE(preloaded);
    // A font at smaller sizes only is found by lowering: 10 pixels give 8 points.
    ASSERT_EQ(FI_set_font_path(dir.path().c_str()), 0);
    ASSERT_EQ(FI_load_font("tiny", 15, &actual, &font), 0);
    EXPECT_EQ(actual, 8);
    EXPECT_GE(font, 0);
    EXPECT_EQ(FI_load_font("nothing", 15, &actual, &font), FI_NO_SUCH_FONT);
    EXPECT_EQ(actual, -1);
    EXPECT_EQ(font, -1);
    // Two ';', a blank, a directory, ';', a blank and a directory: two entries.
    ASSERT_EQ(FI_set_symbol_path(";; /first; /second"), 0);
    EXPECT_EQ(FI_symbol_path(), (std::vector<std::string>{"/first", "/second"}));
    EXPECT_EQ(FI_set_form_path(std::string(257, 'a').c_str()), FI_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(FI_set_form_path(("/x;" + std::string(256, 'a')).c_str()), 0);
    EXPECT_EQ(FI_form_path().size(), 2u);
    // The default paths under the suite root.
    EXPECT_EQ(FI_font_path().size(), 1u);
    // Key translation.
    struct Key {
      uint8_t in, out;
      int command;
    };
    const Key keys[] = {{141, 13, 0}, {175, 102, 1}, {47, 47, 0}, {127, 8, 1},
                        {9, 100, 1},  {173, 45, 0},  {180, 52, 0}, {1, 1, 1}};
    FI_routine r = nullptr;
    FI_get_routine(FI_MAP_CHARACTER, &r);
    for (const Key& k : keys) {
      uint8_t code = k.in;
      EXPECT_EQ(reinterpret_cast<FI_map_character_t>(r)(&code), k.command) << int(k.in);
      EXPECT_EQ(code, k.out) << int(k.in);
    }
  });
}

TEST_F(Loader, SecondInitOnlyRereadsTheRoot) {
  ScratchDir dir;
  run_forms([&] {
    const std::vector<std::string> symbols = FI_symbol_path();
    ScopedEnv root("ORVANTA", dir.path().c_str());
    EXPECT_EQ(FI_init(), 0);
    EXPECT_EQ(FI_suite_root(), dir.path());
    EXPECT_EQ(FI_symbol_path(), symbols);
  });
}

}  // namespace
