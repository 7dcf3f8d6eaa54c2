// frmc's checks of a description: each faulty description is refused with the line of its
// fault and a message saying what is wrong, and leaves no output. The bytes of good
// descriptions are checked by frmc_decode (a decoder written from the file layout).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/frmc/frmc.h"

namespace {

// Feeds descriptions held in memory to compile_text and compares whole error messages, so a
// changed word or line number fails a test. The table rows each become one test through
// FrmcRefuses, whose body adds the "t.fd:" prefix and expects an emptied output. The stand-alone
// tests after it cover the version argument, embedded zero bytes, generated deep nesting and the
// scale. The scaling test checks good output without decoding it, by compiling a second
// description with the numbers already worked out and comparing the bytes.
struct BadCase {
  // Also becomes the test's name with every character but letters and digits turned to `_`, so two
  // rows must still differ after that: "no area" and "no-area" would collide.
  const char* what;
  // Matters where a rule depends on the layout: label 40000 is refused in version 4, whose labels
  // are 16-bit, while version 5 takes 32-bit ones.
  int version;
  // Null in the row whose text is too long to write out; the test body builds that one.
  const char* description;
  const char* message;  // the whole message after "t.fd:"
};

const char kArea[] = "area 0 0 100 100\n";

const BadCase kBadCases[] = {
    {"no area", 5, "colour red\n", "1: the form has no `area X1 Y1 X2 Y2`"},
    {"unknown form field", 5, "area 0 0 1 1\nsize 4 4\n", "2: `size` is not a field of the form"},
    {"unknown gadget field", 5, "area 0 0 1 1\nbutton 12 {\n box 0 0 1 1\n weight 3\n}\n",
     "4: `weight` is not a field of a button"},
    {"unknown type", 5, "area 0 0 1 1\nknob 12 {\n}\n", "2: `knob` is not a gadget type"},
    {"record line", 5, "area 0 0 1 1\nbutton {\n}\n",
     "2: a record begins with its type and label: `button 12 {`"},
    {"brace inside a line", 5, "area 0 0 1 1\nbutton 12 { box 0 0 1 1\n}\n",
     "2: `{` ends the first line of a record and `}` stands on a line of its own"},
    {"unclosed record", 5, "area 0 0 1 1\ngroup 20 {\nbutton 12 {\n box 0 0 1 1\n}\n",
     "2: this record has no closing `}`"},
    {"stray close", 5, "area 0 0 1 1\n}\n", "2: `}` closes no record"},
    {"unterminated string", 5, "area 0 0 1 1\ntext \"abc\n", "2: the string has no closing quote"},
    {"bad escape", 5, "area 0 0 1 1\ntext \"a\\qb\"\n",
     "2: unknown escape in a string (\\n, \\t, \\\\, \\\" and \\xHH are known)"},
    {"wrong value count", 5, "area 0 0 1\n", "1: `area` takes 4 values"},
    {"twice", 5, "area 0 0 1 1\nlevel 1\nlevel 2\n", "3: `level` is given twice (first at line 2)"},
    {"i16 range", 5, "area 0 0 40000 1\n", "1: `area` value 40000 is outside -32768..32767"},
    {"u8 range", 5, "area 0 0 1 1\ncollapse-symbol \"s\" 256\n",
     "2: `collapse-symbol` value 256 is outside 0..255"},
    {"unknown colour", 5, "area 0 0 1 1\ncolour mauve\n",
     "2: `colour` takes a whole number or one of: off-white, medium-grey, black, yellow, "
     "light-grey, dark-grey, white, red, green, blue, light-yellow, dark-red, dark-green, "
     "dark-blue; `mauve` is neither"},
    {"string for a number", 5, "area 0 0 1 1\nlevel \"3\"\n",
     "2: `level` takes a number, not a string"},
    {"number for a string", 5, "area 0 0 1 1\ntext 3\n", "2: `text` takes a quoted string"},
    {"not a real", 5, "area 0 0 1 1\ngauge 9 {\n box 0 0 1 1\n high 1e999\n}\n",
     "4: `high` takes a finite number; `1e999` is not one"},
    {"unknown flag", 5, "area 0 0 1 1\nattributes save-under|wobbly\n",
     "2: `attributes` takes a whole number or one of: save-under, plain, collapsed, "
     "no-scaling, fixed-size, framed; `wobbly` is neither"},
    {"gadget without box", 5, "area 0 0 1 1\nbezel 14 {\n}\n", "2: the bezel has no `box X1 Y1 X2 Y2`"},
    {"label 0", 5, "area 0 0 1 1\nbezel 0 {\n box 0 0 1 1\n}\n", "2: label 0 is the form's own group"},
    {"label twice", 5,
     "area 0 0 1 1\nbezel 14 {\n box 0 0 1 1\n}\ngroup 20 {\nline 14 {\n box 0 0 1 1\n}\n}\n",
     "6: label 14 is already the label of the record at line 2"},
    {"wide label in version 4", 4, "area 0 0 1 1\nbezel 40000 {\n box 0 0 1 1\n}\n",
     "2: label 40000 does not fit the 16-bit labels of a version-4 file"},
    {"wide link in version 3", 3, "area 0 0 1 1\nbezel 14 {\n box 0 0 1 1\n link 70000\n}\n",
     "4: label 70000 does not fit the 16-bit labels of a version-3 file"},
    {"label beyond 32 bits", 5, "area 0 0 1 1\nbezel 2147483648 {\n box 0 0 1 1\n}\n",
     "2: `label` value 2147483648 is outside -2147483648..2147483647"},
    {"link to 14648", 5, "area 0 0 1 1\nbezel 14 {\n box 0 0 1 1\n link 14648\n}\n",
     "4: a link to label 14648 reads as no link"},
    {"start 14648 in version 3", 3, "area 0 0 1 1\nstart 14648\n",
     "2: a version-3 file reads start gadget 14648 as none"},
    {"tags in version 3", 3, "area 0 0 1 1\nslider 1 {\n box 0 0 1 1\n tag increment 0.5\n}\n",
     "4: attribute tags need a file of version 4 or 5"},
    {"tag 0", 5, "area 0 0 1 1\nbezel 14 {\n box 0 0 1 1\n tag 0 1\n}\n",
     "4: tag 0 ends the tags; frmc writes it"},
    {"tag without its value", 5, "area 0 0 1 1\nbezel 14 {\n box 0 0 1 1\n tag 23\n}\n",
     "4: tag 23 takes one value"},
    {"valueless tag with a value", 5,
     "area 0 0 1 1\nbezel 14 {\n box 0 0 1 1\n tag reversed 1\n}\n", "4: tag 8 takes no value"},
    {"i16 tag value", 5, "area 0 0 1 1\nbezel 14 {\n box 0 0 1 1\n tag 17 40000\n}\n",
     "4: `tag 17` value 40000 is outside -32768..32767"},
    {"button name flag", 5, "area 0 0 1 1\nbutton 12 {\n box 0 0 1 1\n name-flag 1\n}\n",
     "4: a button's name flag follows from its `name`"},
    {"on text without text", 5, "area 0 0 1 1\ntoggle 12 {\n box 0 0 1 1\n on-text \"On\"\n}\n",
     "4: `on-text` needs the `text` attribute"},
    {"records in a button", 5, "area 0 0 1 1\nbutton 12 {\nbezel 13 {\n}\n}\n",
     "3: a button holds no records"},
    {"column that is a group", 5, "area 0 0 1 1\nmulticolumn 30 {\ngroup 31 {\n}\n}\n",
     "3: a column of a multicolumn is a gadget, not a group"},
    {"member of a field", 5, "area 0 0 1 1\nfield 30 {\nfield 31 {\n}\n}\n",
     "3: a field holds only its attached list: `list field LABEL {`"},
    {"list outside a field", 5, "area 0 0 1 1\nlist field 31 {\n}\n",
     "2: only a field has an attached `list` record"},
    {"two lists", 5,
     "area 0 0 1 1\nfield 30 {\n box 0 0 1 1\nlist field 31 {\n box 0 0 1 1\n}\n"
     "list field 32 {\n}\n}\n",
     "7: the field already has its attached list"},
    {"list none and a list", 5,
     "area 0 0 1 1\nfield 30 {\n box 0 0 1 1\n list none\nlist field 31 {\n box 0 0 1 1\n}\n}\n",
     "4: the field has both `list none` and a list record"},
    {"list with a value", 5, "area 0 0 1 1\nfield 30 {\n box 0 0 1 1\n list 4\n}\n",
     "4: `list` stands alone as `list none`, or opens a record: `list field 5 {`"},
    {"fewer slots than columns", 5,
     "area 0 0 1 1\nmulticolumn 30 {\n box 0 0 1 1\n column-slots 0\nfield 31 {\n box 0 0 1 1\n"
     "}\n}\n",
     "4: fewer column slots than the 1 columns described"},
    {"tail after an early end", 5,
     "area 0 0 1 1\nmulticolumn 30 {\n box 0 0 1 1\n column-slots 3\n visible-columns 1\n}\n",
     "5: with more column slots than columns the block ends after them, and `visible-columns` "
     "is not written"},
    {"linked multicolumn and own colours", 5,
     "area 0 0 1 1\nmulticolumn 30 {\n box 0 0 1 1\n linked-multicolumn 40\n"
     " extra-colours 1 1\n}\n",
     "5: the extra colours carry the multicolumn's `linked-multicolumn` here"},
    {"long text", 5, nullptr, "2: `text` is longer than 32767 bytes"},
};

// Holds no state of its own; it exists so that each row runs and fails as a separate test.
class FrmcRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(FrmcRefuses, WithTheLineAndTheFault) {
  const BadCase& c = GetParam();
  const std::string description =
      c.description ? c.description
                    : std::string(kArea) + "text \"" + std::string(32768, 'x') + "\"\n";
  // Filled beforehand, so that the check for an empty vector shows that a refusal clears the
  // caller's old bytes, not just that nothing was added.
  std::vector<uint8_t> out{1, 2, 3};
  std::string error;
  EXPECT_FALSE(frmc::compile_text(description, "t.fd", c.version, &out, &error));
  // The row's message begins with its line number, so "1: ..." is compared as "t.fd:1: ...".
  EXPECT_EQ(error, std::string("t.fd:") + c.message);
  EXPECT_TRUE(out.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, FrmcRefuses, testing::ValuesIn(kBadCases),
                         [](const testing::TestParamInfo<BadCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, hence the replacement: "i16 range" runs as
                           // Table/FrmcRefuses.WithTheLineAndTheFault/i16_range.
                           std::string name;
                           // The cast in the loop keeps isalnum within its domain, since a plain
                           // char may be negative.
                           for (const char* p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(Frmc, RefusesVersionsOutsideThreeToFive) {
  std::vector<uint8_t> out;
  std::string error;
  // The description itself has nothing to refuse, so the version alone causes the failure. The
  // message therefore names the file but no line.
  EXPECT_FALSE(frmc::compile_text(kArea, "t.fd", 6, &out, &error));
  EXPECT_EQ(error, "t.fd: form files are of version 3, 4 or 5, not 6");
}

// A binary file given as a description stops at its first control byte.
TEST(Frmc, RefusesControlBytes) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // It counts 13 bytes for the area line, then 0x01, the zero, six letters and the newline: 22.
  // Change it along with the literal.
  const std::string description("area 0 0 1 1\n\x01\0FIform\n", 22);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(frmc::compile_text(description, "t.fd", 5, &out, &error));
  EXPECT_EQ(error, "t.fd:2: a control character (0x01) outside a string");
  // Two zero bytes, one between the quotes and one after them. The message speaks of a character
  // outside a string, so the quoted zero has to pass and the last of the 12 bytes is the one
  // refused.
  EXPECT_FALSE(frmc::compile_text(std::string("text \"a\0b\" \0", 12), "t.fd", 5, &out, &error));
  EXPECT_EQ(error, "t.fd:1: a control character (0x00) outside a string");
}

// Records nested past the limit are refused, not followed down the stack.
TEST(Frmc, RefusesDeepNesting) {
  std::string description = kArea;
  // Labels start at 1 because 0 is the form's own group. No record is ever closed, yet the message
  // is about depth and not a missing `}`, so the limit must act while the records are being
  // opened.
  for (int i = 0; i < 100000; ++i) description += "group " + std::to_string(i + 1) + " {\n";
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(frmc::compile_text(description, "t.fd", 5, &out, &error));
  EXPECT_EQ(error, "t.fd:66: records nest too deeply");
}

// A scaled compile is the description drawn at that size: the same bytes as the
// description with its coordinates, reference sizes and font sizes multiplied by hand.
TEST(Frmc, ScalesCoordinatesReferencesAndFontSizes) {
  // Odd values are chosen so that halves occur: 151 becomes 75.5 and then 76, 51 becomes 26, and
  // font size 15 becomes 8. Font size 1 would be 0.5 and stays 1. visible-chars is a count and not
  // a length in pixels, so it remains 12.
  const char* at_one =
      "area 100 50 300 151\nreference 300 200\ncollapse-at 20 30\n"
      "button 12 {\n box 10 20 51 40\n font-size 15\n}\n"
      "group 20 {\n text 21 {\n  box 0 0 9 9\n  reference 40 10\n  text \"a\"\n }\n}\n"
      "field 22 {\n box 2 2 100 30\n font-size 1\n visible-chars 12\n}\n";
  // Text 21 gives a font size only here: the other description leaves it out, and the default at
  // half scale comes to 8.
  const char* halved =
      "area 50 25 150 76\nreference 150 100\ncollapse-at 10 15\n"
      "button 12 {\n box 5 10 26 20\n font-size 8\n}\n"
      "group 20 {\n text 21 {\n  box 0 0 5 5\n  reference 20 5\n  font-size 8\n  text \"a\"\n }\n}\n"
      "field 22 {\n box 1 1 50 15\n font-size 1\n visible-chars 12\n}\n";
  std::vector<uint8_t> scaled, expected;
  std::string error;
  // ASSERT and not EXPECT, because two failed compiles would both leave empty vectors, which
  // compare equal.
  ASSERT_TRUE(frmc::compile_text(at_one, "t.fd", 5, &scaled, &error, 0.5)) << error;
  ASSERT_TRUE(frmc::compile_text(halved, "t.fd", 5, &expected, &error)) << error;
  EXPECT_EQ(scaled, expected);
  // Without a reference or collapse place, those of the scaled area and box; the default
  // font size is scaled too.
  ASSERT_TRUE(frmc::compile_text("area 0 0 201 101\nbutton 1 {\n box 0 0 21 11\n}\n", "t.fd", 5,
                                 &scaled, &error, 0.5));
  // Worked by hand from the call above: 201 halves to 100.5 and rounds to 101, 101 to 51, 21 to 11
  // and 11 to 6.
  ASSERT_TRUE(frmc::compile_text("area 0 0 101 51\nbutton 1 {\n box 0 0 11 6\n font-size 8\n}\n", "t.fd", 5,
                                 &expected, &error));
  EXPECT_EQ(scaled, expected);

  // 20000 fits an i16 as written but doubles to 40000, above 32767, so the range has to be checked
  // again after scaling. The vector still holds the previous result here, which the later check
  // for emptiness relies on.
  EXPECT_FALSE(frmc::compile_text("area 0 0 20000 10\n", "t.fd", 5, &scaled, &error, 2.0));
  EXPECT_EQ(error, "t.fd:1: `area` does not fit 16 bits at the scale 2.000000");
  EXPECT_TRUE(scaled.empty());
  // Zero lies below kMinScale. Like a wrong version, this is a fault of the call and not of the
  // text, so no line is named.
  EXPECT_FALSE(frmc::compile_text(kArea, "t.fd", 5, &scaled, &error, 0.0));
  EXPECT_EQ(error, "t.fd: the scale 0.000000 is outside 0.100000 to 10.000000");
}

}  // namespace
