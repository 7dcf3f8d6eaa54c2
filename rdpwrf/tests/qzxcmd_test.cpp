// View commands: the grammar of "$qzx" texts read from a drawing, the order of the
// command list, the level transforms their values build and how they move points, the
// walk over the commands of a chain of files, and control-point texts.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/tests/core_fixture.h"

using namespace coretest;
using dgnwrite::Pt;
using dgnwrite::Words;

namespace {

const double kQzxcmdIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Read by columns: the first column is (0, 1, 0), which is where the text's x axis points.
const double kTurnZ[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // x axis along +y

// The origin and rotation of the text matter as much as its words: a rotate command turns about
// the text's x axis, a translate command moves along it, and a scale command works about the
// text's origin.
Words command(int level, const std::string& text, Pt origin = {},
              const double* rot = kQzxcmdIdentity) {
  return dgnwrite::text(on(level), 0, 1000, 1000, rot, origin, text);
}

class QzxcmdTest : public CoreTest {
 protected:
  // Writes the elements as a design file and makes both passes over it.
  PWRF_FILE* read(const std::vector<Words>& elements) {
    // Tests may call this several times, so messages and command state of the previous drawing are
    // cleared first.
    rdtest::reset();
    std::string path = dir.file("cmd.dgn");
    EXPECT_TRUE(dgnwrite::save_design(path, elements));
    PWRF_FILE* m = nullptr;
    pwrf_open(&m, path.c_str());
    EXPECT_NE(m, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the null case is handed to
    // the caller after the recorded failure.
    if (!m) return nullptr;
    pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr);
    pwrf_load_geometry(m);
    return m;
  }

  // Moves one point in place for file number 0. As a parameter p is a plain pointer into the
  // caller's array, and the cast turns it back into a list of one point. Without codes it is
  // treated as a position.
  static void moved(int level, pwrf_point p, const char* codes = nullptr) {
    pwrf_qzxcmd_lvlxform(0, level, 1, (pwrf_point*)p, codes);
  }
};

void qzxcmd_expect_point(const pwrf_point p, double x, double y, double z) {
  const double tol = sizeof(real) == 4 ? 1e-3 : 1e-6;  // axes come from a 32-bit quaternion
  EXPECT_NEAR(p[0], x, tol);
  EXPECT_NEAR(p[1], y, tol);
  EXPECT_NEAR(p[2], z, tol);
}

// Levels come either in brackets or as two hexadecimal masks. "(3 4)" sets bits 2 and 3, giving
// 0xC; "ff 80000001" gives 0xFF and 1, since the top bit of the high mask is dropped. In "(33 64
// x5)" level 33 is bit 0 of the high mask, 64 falls on the dropped bit, and x5 still counts as
// level 5, giving 0x10. The long name is cut to 17 characters. For scale the initial value is 1
// although the text gives 3.
TEST_F(QzxcmdTest, CommandGrammar) {
  struct Case {
    std::string text;
    bool stored;
    char kind;
    std::string name;
    double value, initial, min, max;
    uint32_t lo, hi;
  };
  const std::vector<Case> cases = {
      {"$qzxrotate arm 0 -90 90 (3 4)", true, 'r', "arm", 0, 0, -90, 90, 0xC, 0},
      {"$qzxscale size,3,0,10,1,0", true, 's', "size", 3, 1.0, 0, 10, 1, 0},
      {"$qzxtranslate  slide 5 0 10 ff 80000001", true, 't', "slide", 5, 5, 0, 10, 0xFF, 1},
      // level 0 is bit 63, never stored
      {"$qzxrotate zero 0 0 1 (0 2)", true, 'r', "zero", 0, 0, 0, 1, 0x2, 0},
      {"$qzxrotate far 0 0 1 (33 64 x5)", true, 'r', "far", 0, 0, 0, 1, 0x10, 1},
      // numbers above 64 or of three digits name no level
      {"$qzxrotate big 0 0 1 (99 123 5)", true, 'r', "big", 0, 0, 0, 1, 0x10, 0},
      {"$qzxrotate averyveryverylongparametername 1 0 2 (1)", true, 'r', "averyveryverylong",
       1, 1, 0, 2, 1, 0},
      {"$qzxrotate nolevels 0 1", false, 0, "", 0, 0, 0, 0, 0, 0},
      {"$qzxrotate four 0 1 2 3", false, 0, "", 0, 0, 0, 0, 0, 0},
      {"$qzxtranslate", false, 0, "", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PWRF_FILE* m = read({command(2, c.text)});
    ASSERT_NE(m, nullptr);
    if (!c.stored) {
      // A rejected text leaves no command behind and reports its level and wording. "four 0 1 2 3"
      // fails because, without brackets, a second level mask has to follow the first.
      EXPECT_EQ(m->qzxcmds, nullptr);
      std::string text = c.text;
      for (char& ch : text)
        if (ch == ',') ch = ' ';
      EXPECT_TRUE(rdtest::said("error, level=2, qzxcmd=<" + text + ">"));
      continue;
    }
    ASSERT_NE(m->qzxcmds, nullptr);
    const PWRF_QZXCMD* q = m->qzxcmds;
    EXPECT_EQ(q->next, nullptr);
    EXPECT_EQ(pwrf_have_qzxcmds, 1);
    EXPECT_EQ(q->kind, c.kind);
    EXPECT_EQ(std::string(q->name), c.name);
    EXPECT_EQ(q->value, c.value);
    EXPECT_EQ(q->initial, c.initial);
    EXPECT_EQ(q->min, c.min);
    EXPECT_EQ(q->max, c.max);
    EXPECT_EQ(q->levels_lo, c.lo);
    EXPECT_EQ(q->levels_hi, c.hi);
    EXPECT_EQ(q->level, 2);
  }
}

// The levels are 2, 5, 2 and 9, so d comes first, then b; a and c share level 2 and keep the order
// they have in the file.
TEST_F(QzxcmdTest, ListRunsFromHighestLevelKeepingFileOrder) {
  PWRF_FILE* m = read({command(2, "$qzxrotate a 0 0 1 (1)"), command(5, "$qzxrotate b 0 0 1 (1)"),
                       command(2, "$qzxrotate c 0 0 1 (1)"), command(9, "$qzxrotate d 0 0 1 (1)")});
  std::string names;
  for (PWRF_QZXCMD* q = m->qzxcmds; q; q = q->next) names += q->name;
  EXPECT_EQ(names, "dbac");
}

TEST_F(QzxcmdTest, RotateMovesNothingUntilSetThenStopsAtItsLimit) {
  PWRF_FILE* m = read({command(1, "$qzxrotate arm 0 -90 90 (3 4)", {100, 0, 0})});
  ASSERT_NE(m->qzxcmds, nullptr);
  // Level 3 counts as moved as soon as a command names it, even while the value is 0 and its
  // points stay where they are.
  EXPECT_EQ(pwrf_qzxcmd_level(0, 3), 1);
  EXPECT_EQ(pwrf_qzxcmd_level(0, 5), 0);
  pwrf_point p = {100, 1, 0};
  moved(3, p);
  qzxcmd_expect_point(p, 100, 1, 0);

  // 120 lies above the maximum, so the stored value becomes 90.
  pwrf_set_parameter(m, "arm", 120);
  EXPECT_EQ(m->qzxcmds->value, 90);
  moved(3, p);
  qzxcmd_expect_point(p, 100, 1, 0);  // a new value moves nothing until the transforms are rebuilt
  // Setting a parameter changes the value alone. Any code that moves points afterwards must call
  // this first, or it works with the old transforms.
  pwrf_build_lvlxforms(m);
  for (int level : {3, 4}) {
    pwrf_point q = {100, 1, 0};
    moved(level, q);
    qzxcmd_expect_point(q, 100, 0, 1);  // the y axis turned towards the text's normal
  }
  pwrf_point other = {100, 1, 0};
  moved(5, other);
  qzxcmd_expect_point(other, 100, 1, 0);
}

TEST_F(QzxcmdTest, ScaleIsAFactorAboutTheTextOrigin) {
  PWRF_FILE* m = read({command(1, "$qzxscale size 1 0 10 (6)", {10, 20, 30})});
  pwrf_set_parameter(m, "size", 2);
  pwrf_build_lvlxforms(m);
  pwrf_point p[3] = {{11, 22, 33}, {0, 0, 1}, {5, 0, 0}};
  // The codes hold one letter per point. With p the offset from the origin is doubled: (11, 22,
  // 33) less (10, 20, 30) is (1, 2, 3), which gives (12, 24, 36). With u a direction keeps its
  // length, and with s a size is scaled without regard to the origin.
  ASSERT_EQ(pwrf_qzxcmd_lvlxform(0, 6, 3, p, "pus"), 1);
  qzxcmd_expect_point(p[0], 12, 24, 36);
  qzxcmd_expect_point(p[1], 0, 0, 1);  // directions keep their length
  qzxcmd_expect_point(p[2], 10, 0, 0);
}

// On level 7 the moves of 2 and 3 take x from 1 to 6. On level 8 the turn takes (0, 1, 0) to (0,
// 0, 1), and the move by 5 along +y then gives (0, 5, 1). The other order would give (0, 0, 6), so
// the list order matters.
TEST_F(QzxcmdTest, TransformsComposeInListOrder) {
  PWRF_FILE* m = read({command(1, "$qzxtranslate t1 0 0 10 (7)"),
                       command(1, "$qzxtranslate t2 0 0 10 (7)"),
                       command(1, "$qzxrotate r 0 -180 180 (8)"),
                       command(1, "$qzxtranslate t3 0 0 10 (8)", {}, kTurnZ)});
  pwrf_set_parameter(m, "t1", 2);
  pwrf_set_parameter(m, "t2", 3);
  pwrf_set_parameter(m, "r", 90);
  pwrf_set_parameter(m, "t3", 5);
  pwrf_build_lvlxforms(m);
  pwrf_point a = {1, 1, 1};
  moved(7, a);
  qzxcmd_expect_point(a, 6, 1, 1);  // two moves add
  pwrf_point b = {0, 1, 0};
  moved(8, b);
  qzxcmd_expect_point(b, 0, 5, 1);  // turned first, then moved along the second text's x axis
}

TEST_F(QzxcmdTest, EyeFormUsesTheInverseAndFailsWhenSingular) {
  PWRF_FILE* m = read({command(1, "$qzxtranslate t 0 0 10 (7)"),
                       command(1, "$qzxscale s 1 0 10 (9)")});
  pwrf_set_parameter(m, "t", 5);
  pwrf_set_parameter(m, "s", 0);
  pwrf_build_lvlxforms(m);
  pwrf_point eye[2] = {{10, 0, 0}, {1, 0, 0}};
  // With e the point goes back through the transform, 10 - 5 = 5, while the direction is left
  // alone by a plain move.
  EXPECT_EQ(pwrf_qzxcmd_lvlxform(0, 7, 2, eye, "eu"), 1);
  qzxcmd_expect_point(eye[0], 5, 0, 0);
  qzxcmd_expect_point(eye[1], 1, 0, 0);
  pwrf_point flat[2] = {{10, 0, 0}, {1, 0, 0}};
  // A scale of 0 has no inverse, so the call returns 0 and leaves the points as they were. The
  // size form below returns 0 for this level too, so callers have to check the result.
  EXPECT_EQ(pwrf_qzxcmd_lvlxform(0, 9, 2, flat, "eu"), 0);
  qzxcmd_expect_point(flat[0], 10, 0, 0);
  pwrf_point size[1] = {{1, 1, 1}};
  EXPECT_EQ(pwrf_qzxcmd_lvlxform(0, 9, 1, size, "s"), 0);
}

TEST_F(QzxcmdTest, LevelZeroIsNeverMovedAndMovedLevelsAreNotClipped) {
  PWRF_FILE* m = read({command(1, "$qzxtranslate t 0 0 10 (0 3)")});
  EXPECT_EQ(pwrf_qzxcmd_level(0, 0), 0);
  EXPECT_EQ(pwrf_qzxcmd_level(0, 3), 1);
  // This plane keeps x >= 1e6, far from the line's box of 0 to 10. Level 3 still passes because a
  // command moves it, so its stored box does not tell where it will end up; level 4 has no command
  // and is rejected.
  PWRF_CLIP far_away{nullptr, {1e6, 0, 0}, {1, 0, 0}};
  for (int level : {3, 4}) {
    Words w = line(level, {0, 0, 0}, {10, 10, 10});
    PWRF_ELEMENT el{};
    std::memcpy(el.w, w.data(), w.size() * 2);
    el.nwords = (int)w.size();
    el.code = 3;
    int inside = -1;
    pwrf_graphic_check_clip(&el, &far_away, &inside);
    EXPECT_EQ(inside, level == 3 ? 1 : 0) << level;
  }
  (void)m;
}

// The command's text lies on level 4, which the command itself moves. Its origin x is therefore 1
// + 4 = 5, while the axes, being directions, stay as they were.
TEST_F(QzxcmdTest, CurrentValuesComeThroughTheLevelTransform) {
  PWRF_FILE* m = read({command(4, "$qzxtranslate t 0 0 10 (4)", {1, 2, 3})});
  pwrf_set_parameter(m, "t", 4);
  pwrf_build_lvlxforms(m);
  real value, min, max, origin[3], x[3], y[3];
  char kind = 0;
  pwrf_qzxcmd_get_current(m->qzxcmds, &value, &min, &max, &kind, origin, x, y);
  EXPECT_EQ(kind, 't');
  EXPECT_EQ(value, 4);
  EXPECT_EQ(max, 10);
  qzxcmd_expect_point(origin, 5, 2, 3);
  qzxcmd_expect_point(x, 1, 0, 0);
  qzxcmd_expect_point(y, 0, 1, 0);
}

// Commands of several files, walked in chain order, set by name in every file.
TEST(QzxcmdChain, WalkSetAndClearCoverEveryFile) {
  rdtest::reset();
  PWRF_FILE files[3];
  std::memset(files, 0, sizeof files);
  for (int i = 0; i < 3; i++) {
    files[i].ref_number = i;
    files[i].next = i < 2 ? &files[i + 1] : nullptr;
  }
  const real o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  // The last argument matches the ref_number of the file that takes the command. The second file
  // gets none, so the walk has to pass over an empty list to reach the third.
  pwrf_qzxcmd_place(&files[0], 3, o, x, y, "$qzxrotate", "a", 1, 0, 5, 1, 0, 0);
  pwrf_qzxcmd_place(&files[0], 2, o, x, y, "$qzxrotate", "b", 2, 0, 5, 1, 0, 0);
  pwrf_qzxcmd_place(&files[2], 1, o, x, y, "$qzxtranslate", "a", 3, 0, 5, 1, 0, 2);
  std::string walk;
  PWRF_QZXCMD* node = nullptr;
  // A null node asks for the first command; after that the caller passes on the next it was given.
  // The guard keeps a list linked in a ring from hanging the test.
  for (int guard = 0; guard < 10; guard++) {
    const char* name = nullptr;
    real value = 0;
    PWRF_QZXCMD* next = nullptr;
    pwrf_next_qzxcmd(&files[0], &node, &name, &value, &next);
    if (!node) break;
    walk += std::string(name) + "=" + std::to_string((int)value) + " ";
    if (!next) break;
    node = next;
  }
  EXPECT_EQ(walk, "a=1 b=2 a=3 ");

  // Both commands named "a" take the new value, each held to its own maximum of 5, and "b" keeps
  // its 2.
  pwrf_set_parameter(&files[0], "a", 9);
  EXPECT_EQ(files[0].qzxcmds->value, 5);  // limited to its max
  EXPECT_EQ(files[2].qzxcmds->value, 5);
  EXPECT_EQ(files[0].qzxcmds->next->value, 2);

  pwrf_clear_all_qzxcmds(&files[0]);
  EXPECT_EQ(pwrf_have_qzxcmds, 0);
  for (const PWRF_FILE& f : files) EXPECT_EQ(f.qzxcmds, nullptr);
}

// Commas count as blanks, so the first name reads "corner A", and the location is the text's
// origin. The longer name is cut to 23 characters. The names are looked up with find, so the order
// of the list does not matter here.
TEST_F(QzxcmdTest, ControlTextsBecomeControlPoints) {
  PWRF_FILE* m = read({command(6, "$qzxcontrol,corner,A", {7, 8, 9}),
                       command(6, "$qzxcontrol  a-name-far-longer-than-its-field", {1, 1, 1})});
  std::vector<std::string> names;
  for (const PWRF_CONTROL* c = m->photo_match.controls; c; c = c->next) {
    names.push_back(c->name);
    EXPECT_EQ(c->level, 6);
    EXPECT_EQ(c->ref, 0);
    if (names.back() == "corner A") qzxcmd_expect_point(c->location, 7, 8, 9);
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(std::find(names.begin(), names.end(), "corner A"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "a-name-far-longer-than-"), names.end());
}

}  // namespace

namespace {

// A program running in a locale with a decimal comma still reads "2.5" as two and a half.
TEST_F(QzxcmdTest, NumbersAreReadInTheCLocale) {
  if (!rdtest::use_decimal_comma_locale())
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  PWRF_FILE* m = read({command(1, "$qzxscale s 2.5 0 10 (1)")});
  // The locale belongs to the whole process. It is put back before the checks because a failing
  // ASSERT_NE leaves the test at once and would hand the decimal comma on to later tests.
  std::setlocale(LC_NUMERIC, "C");
  ASSERT_NE(m->qzxcmds, nullptr);
  EXPECT_EQ(m->qzxcmds->value, 2.5);
}

}  // namespace
