// The loader on the form files of the two other writers of the layout: formfix.py's edge
// cases (each gives the status its README names, and every shorter copy of a loadable one
// fails), and frmc's descriptions compiled as versions 3, 4 and 5, which load to equal
// records (tags and 32-bit labels, which not every version has, in rows of their own).

#include <cstdio>
#include <fstream>
#include <sstream>

#include "forms/fi_internal.h"
#include "forms/tests/forms_harness.h"
#include "platform/tests/scratch.h"
#include "tools/frmc/frmc.h"

namespace {

using namespace formstest;

class SharedFixtures : public FormsTest {};

// Every field the loader fills, of the form and each record below it, as text.
void describe(const FI_gadget& g, std::ostringstream& o, int depth) {
  // The text is only ever compared with another describe() result, so a field missing here can
  // differ between versions without failing a test. The int() casts print enum and byte-sized
  // fields as numbers instead of characters. The indent is two spaces per level of depth.
  o << std::string(size_t(depth) * 2, ' ') << int(g.type) << " " << g.label << " box " << g.x1
    << " " << g.y1 << " " << g.x2 << " " << g.y2 << " ref " << g.ref_width << " "
    << g.ref_height << " attrs " << g.attrs << " value " << g.value << " font " << g.font_size
    << " scales " << g.sym_x_scale << " " << g.sym_y_scale << " next " << g.next << " link "
    << g.linked << " texts [" << g.text << "][" << g.command1 << "][" << g.command2 << "]["
    << g.font_name << "] symbols " << g.symbols[0].index << " " << g.symbols[2].index
    << " colours " << g.off_colour << " " << g.on_colour << " " << g.extra_a << " "
    << g.extra_b << " erase " << g.erase_colour << " style " << int(g.depth_style)
    << " justification " << int(g.justification) << " name flag " << g.name_flag
    << " pass " << int(g.pass_on_off) << " single " << int(g.single_select) << " orient "
    << int(g.orientation) << " mode " << int(g.display_mode) << " width "
    << int(g.field_width) << " decimals " << int(g.decimals) << " border " << int(g.no_border)
    << " range " << g.low << " " << g.high << " inc " << g.increment << " dial "
    << g.zero_angle << " " << g.units_per_radian << " " << g.ticks << " " << g.dial_extra
    << " segments " << g.segments << " view " << g.view << " on [" << g.on_text << "] pop "
    << int(g.auto_pop) << " named " << int(g.named) << " [" << g.name << "] line "
    << int(g.line_weight) << " " << g.line_style << " " << int(g.line_extra) << " text "
    << g.text_ignored << " " << g.text_layout[0] << " " << g.text_layout[1] << " field "
    << g.value_type << " " << g.select_mode << " " << g.max_rows << " " << g.visible_rows
    << " " << g.max_chars << " " << g.visible_chars << " [" << g.format << "] mode "
    << g.field_mode << " columns " << g.columns << " " << g.visible_columns << " "
    << g.first_column << " " << g.mcf_mode << " slots " << g.slots.size() << "\n";
  for (const FI_field_row& r : g.default_rows) o << "  row [" << r.text << "] " << r.flags << "\n";
  for (const FI_field_row& r : g.rows) o << "  start row [" << r.text << "] " << r.flags << "\n";
  // The list and the slots are described one level deeper, so the same gadget under a different
  // owner gives different text.
  if (g.list) describe(*g.list, o, depth + 1);
  // A null slot still prints a line. Without it, a gadget that moved from slot 0 to slot 1 would
  // leave the text unchanged.
  for (const auto& m : g.slots)
    if (m) describe(*m, o, depth + 1);
    else o << std::string(size_t(depth + 1) * 2, ' ') << "empty slot\n";
}

std::string describe(const FI_form& f) {
  std::ostringstream o;
  o << "form attrs " << f.attrs << " level " << f.level << " value " << f.form_value
    << " area " << f.x1 << " " << f.y1 << " " << f.x2 << " " << f.y2 << " ref " << f.ref_width
    << " " << f.ref_height << " kept " << f.kept[0] << " " << f.kept[1] << " collapse "
    << f.collapse_x << " " << f.collapse_y << " colour " << int(f.colour) << " symbol "
    << int(f.collapse_index) << " [" << f.collapse_file << "] screen "
    << int(f.screen_selector) << " [" << f.text << "] start " << f.start_gadget << "\n";
  for (const std::string& t : f.texts) o << "text [" << t << "]\n";
  // The group is dereferenced unchecked, so the form must have been loaded successfully. Its
  // gadgets follow through the recursion in the gadget overload.
  describe(*f.group, o, 0);
  return o.str();
}

TEST_F(SharedFixtures, FrmcVersionsLoadToEqualRecords) {
  struct Case {
    const char* description;
    std::vector<int> versions;
  };
  // The first version in a row gives the reference text and the later ones are compared with it.
  // wide_labels.fd has a single version, so nothing is compared there and its explicit checks
  // further down do all the work.
  const Case cases[] = {
      {"every_type.fd", {3, 4, 5}},
      {"tags.fd", {4, 5}},
      {"wide_labels.fd", {5}},
  };
  run_forms([&] {
    for (const Case& c : cases) {
      std::string first;
      for (int version : c.versions) {
        std::vector<uint8_t> bytes;
        std::string error;
        // An ASSERT inside this lambda returns from the lambda only, which skips the remaining
        // versions and descriptions.
        ASSERT_TRUE(frmc::compile_file(std::string(FRMC_TEST_DIR) + "/" + c.description,
                                       version, &bytes, &error))
            << error;
        FI_form* f = nullptr;
        ASSERT_EQ(FIf_load_image(0, c.description, bytes.data(), bytes.size(), nullptr, &f), 0)
            << c.description << " version " << version;
        const std::string seen = describe(*f);
        // A description begins with "form attrs", so it is never empty, and an empty first can
        // only mean that no version of this file has been seen yet.
        if (first.empty()) first = seen;
        else EXPECT_EQ(seen, first) << c.description << " version " << version;
        // Equal text would also result if versions 4 and 5 both dropped a tag, so the values are
        // checked outright for each version.
        if (std::string(c.description) == "tags.fd") {
          FI_gadget* g = FIf_find_gadget(f, 12);
          EXPECT_FLOAT_EQ(g->increment, 0.5f);
          // Only bit 0x8 is tested; the other display mode bits may have any value here.
          EXPECT_EQ(g->display_mode & 0x8, 0x8);
          EXPECT_EQ(g->justification, 2);
          EXPECT_EQ(g->erase_colour, FI_WHITE) << "the later erase-colour tag";
          EXPECT_EQ(g->low, 1);
          EXPECT_EQ(g->high, 9);
        }
        // The labels lie outside the 16-bit range (70000 is above 65535), so a label cut to 16
        // bits would make these lookups or comparisons fail.
        if (std::string(c.description) == "wide_labels.fd") {
          EXPECT_EQ(f->start_gadget, 2147483647);
          EXPECT_EQ(FIf_find_gadget(f, 70000)->linked, 2147483647);
          // This is the lowest 32-bit integer. It is written as a subtraction because 2147483648
          // does not fit an int, so it cannot simply be negated.
          EXPECT_EQ(FIf_find_gadget(f, 70000)->next, -2147483647 - 1);
          // describe() does not print the parent, so parent links are checked only here and for
          // 90001.
          EXPECT_EQ(FIf_find_gadget(f, 100001)->parent, FIf_find_gadget(f, 100000));
          EXPECT_EQ(FIf_find_gadget(f, 80000)->list->label, -70000);
          EXPECT_EQ(FIf_find_gadget(f, 90001)->parent, FIf_find_gadget(f, 90000));
        }
        FIf_delete(f);
      }
    }
  });
}

TEST_F(SharedFixtures, FormfixEdgeCases) {
  ScratchDir dir;
  const std::string out = dir / "formfix";
  // The fixtures, and for each loadable one the length below which every copy fails: the
  // closing type's end, or the header's when the count hint is 0.
  const std::string script =
      "import os, sys\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import formfix\n"
      "formfix.write_all(sys.argv[2])\n"
      "with open(os.path.join(sys.argv[2], 'limits.txt'), 'w') as f:\n"
      "  for name, (build, status, shows) in formfix.FIXTURES.items():\n"
      "    if status: continue\n"
      "    data = build()\n"
      "    r = formfix.decode(data)\n"
      "    end = r['end-offset']\n"
      "    limit = end + 2 if end is not None else len(data) - r['trailing']\n"
      "    f.write('%s %d\\n' % (name, limit))\n";
  {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python opens it.
    std::ofstream(dir / "limits.py") << script;
  }
  // The script reads its first argument as the directory to import formfix from and its second as
  // the output directory, so their order matters.
  const std::string command = std::string("/usr/bin/python3 ") + (dir / "limits.py") + " " +
                              FORMFIX_DIR + " " + out;
  // system() waits for the script to finish. An exception in Python gives a non-zero exit status,
  // so the test stops here and does not read half-written fixtures.
  ASSERT_EQ(std::system(command.c_str()), 0);
  struct Entry {
    std::string file;
    int status;
  };
  std::vector<Entry> entries;
  {
    std::ifstream readme(out + "/README");
    std::string line;
    while (std::getline(readme, line)) {
      const size_t colon = line.find(".frm: ");
      if (colon == std::string::npos) continue;
      // For "empty.frm: 3 ..." the match is at 5: the first 9 characters give "empty.frm", and the
      // number is read from position 11, where atoi stops at the first character that is not a
      // digit. README lines without the mark are skipped.
      entries.push_back({line.substr(0, colon + 4), std::atoi(line.c_str() + colon + 6)});
    }
  }
  // If the README's layout changed and no line matched, the loop below would pass without testing
  // anything; this bound prevents that.
  ASSERT_GE(entries.size(), 10u);
  run_forms([&] {
    for (const Entry& e : entries) {
      // The pointer starts as a non-null dummy, so finding null after a failure shows that the
      // loader cleared it.
      FI_form* f = reinterpret_cast<FI_form*>(1);
      EXPECT_EQ(FIf_new(0, (out + "/" + e.file).c_str(), nullptr, &f), e.status) << e.file;
      if (e.status) EXPECT_EQ(f, nullptr) << e.file;
      else if (f) FIf_delete(f);
    }
    std::ifstream limits(out + "/limits.txt");
    std::string name;
    size_t limit = 0;
    int checked = 0;
    while (limits >> name >> limit) {
      std::string path = out + "/" + name + ".frm";
      // A fixture that is not directly in the output directory is looked for in its subdirectory.
      if (!std::ifstream(path)) path = out + "/in_a_directory/" + name + ".frm";
      std::ifstream in(path, std::ios::binary);
      const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
      // The cuts below pass n as the length of this buffer, so a limit beyond its size would let
      // the loader read past the end.
      ASSERT_LE(limit, bytes.size()) << name;
      // With an end offset of 100 the limit is 102, so lengths 0 to 101 must all fail, the empty
      // image included. Length 102 itself is not tried.
      for (size_t n = 0; n < limit; ++n) {
        FI_form* f = reinterpret_cast<FI_form*>(1);
        // ASSERT ends the run at the first cut that loads, instead of reporting a failure for each
        // following length.
        ASSERT_EQ(FIf_load_image(0, name.c_str(), bytes.data(), n, nullptr, &f),
                  FI_NOT_A_FORM_FILE)
            << name << " cut at " << n;
        ASSERT_EQ(f, nullptr);
      }
      ++checked;
    }
    // An empty or unreadable limits.txt would skip the loop, and this turns that into a failure.
    EXPECT_GT(checked, 0);
  });
}

}  // namespace
