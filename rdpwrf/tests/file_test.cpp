// Contexts: the search order, opening and refusing files, reference attachments, level
// masks and the range, transforms, clip planes and the default view.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "rdpwrf/tests/core_fixture.h"

using namespace coretest;
namespace fs = std::filesystem;
using dgnwrite::Pt;
using dgnwrite::Words;

namespace {

// Unsets the variable when the scope ends, which also covers a failed ASSERT, since that returns
// from the test early. The test sets the variable itself, and an earlier value is not restored.
// Only the pointer is kept, so the name has to outlive the guard, as a string literal does.
struct EnvGuard {
  explicit EnvGuard(const char* name) : name_(name) {}
  ~EnvGuard() { unsetenv(name_); }
  const char* name_;
};

// The search test asks only whether a file exists, so two bytes of content are enough.
void touch(const std::string& path) { save_raw(path, {0x08, 0x09}); }

TEST_F(CoreTest, SearchOrderFindsTheFirstExistingCandidate) {
  fs::create_directories(dir.file("rf1"));
  fs::create_directories(dir.file("rf2"));
  fs::create_directories(dir.file("master"));
  touch(dir.file("direct.dgn"));
  touch(dir.file("master/beside.dgn"));
  touch(dir.file("rf2/far.dgn"));
  touch(dir.file("rf1/UPPER.DGN"));
  // No master is opened here, so the directory that opening one would leave in pwrf_path is
  // written by hand. The closing slash matters because the expected path is this text followed
  // directly by the file name.
  std::snprintf(pwrf_path, sizeof pwrf_path, "%s/", dir.file("master").c_str());
  // The list holds a leading empty entry, a folder that does not exist, a doubled separator and an
  // entry that already ends in a slash. The results below show the first two kinds passed over and
  // a slash added only where it is lacking: rf1 gives rf1/upper.dgn, rf2/ gives rf2/far.dgn.
  std::string rfdir = ";" + dir.file("nowhere") + ";" + dir.file("rf1") + ";;" + dir.file("rf2") + "/";
  setenv("MS_RFDIR", rfdir.c_str(), 1);
  EnvGuard guard("MS_RFDIR");
  // An empty found stands for a null result. The upper.dgn row expects the lower-case spelling
  // that was asked for, although the file on disk is UPPER.DGN.
  struct Case {
    std::string name, found;
  } cases[] = {
      {dir.file("direct.dgn"), dir.file("direct.dgn")},
      {"c:\\old\\dir\\beside.dgn", dir.file("master/") + "beside.dgn"},
      {"far.dgn", dir.file("rf2/") + "far.dgn"},
      {"upper.dgn", dir.file("rf1") + "/upper.dgn"},  // letter case differs on disk
      {"missing.dgn", ""},
  };
  for (const auto& c : cases) {
    // The buffer starts non-empty so that a failed search is seen to write an empty string instead
    // of leaving old text behind.
    char buffer[260] = "x";
    char* r = pwrf_search_for_name(c.name.c_str(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(r ? r : ""), c.found) << c.name;
    if (!r) {
      EXPECT_STREQ(buffer, "") << c.name;
    }
  }
  // Eight bytes hold far.dgn and its terminator but no folder in front of it. The same name was
  // found above with a larger buffer, so the null comes from the size alone: a path that does not
  // fit is refused, not cut short.
  char small[8];
  EXPECT_EQ(pwrf_search_for_name("far.dgn", small, sizeof small), nullptr);
}

TEST_F(CoreTest, OpenRefusesWhatIsNotAThreeDimensionalDesignFile) {
  std::string two_d = dir.file("flat.dgn"), text = dir.file("notes.dgn"), tiny = dir.file("one.dgn");
  std::string ole = dir.file("v8.dgn"), dxf_ok = dir.file("ok.dxf"), dxf_bad = dir.file("bad.dxf");
  std::string dxf_caps = dir.file("caps.DXF"), dwg_caps = dir.file("caps.DwG");
  std::string good = dir.file("good.dgn");
  save_raw(two_d, {0x08, 0x09, 0x00, 0x00});
  save_raw(text, {'h', 'e', 'l', 'l', 'o'});
  save_raw(tiny, {0xC8});
  save_raw(ole, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1});
  // This file pads the group code with blanks and caps.DXF does not; both must open. The refused
  // one begins with a 999 comment and holds no SECTION.
  save_raw(dxf_ok, {' ', ' ', '0', '\n', 'S', 'E', 'C', 'T', 'I', 'O', 'N', '\n'});
  save_raw(dxf_bad, {'9', '9', '9', '\n', 'c', 'o', 'm', 'm', 'e', 'n', 't', '\n'});
  save_raw(dxf_caps, {'0', '\n', 'S', 'E', 'C', 'T', 'I', 'O', 'N', '\n'});
  save_raw(dwg_caps, {'A', 'C', '1', '0', '1', '5'});
  ASSERT_TRUE(dgnwrite::save_design(good, {}));
  // An empty message means that nothing at all may be reported. That holds for files that open and
  // also for the absent file, because pwrf_open_single stays silent there; the report comes from
  // pwrf_open, as checked after the loop.
  struct Case {
    std::string path, message;
    bool opens;
  } cases[] = {
      {two_d, "2:file <" + two_d + "> is not 3D design file format\n", false},
      {text, "2:file <" + text + "> is not 3D design file format\n", false},
      {tiny, "2:file <" + tiny + "> is not 3D design file format\n", false},
      {ole, "2:file <" + ole + "> is not 3D design file format\n", false},
      {dxf_bad, "2:file <" + dxf_bad + "> is not dxf file format\n", false},
      {dxf_caps, "", true},  // the extension chooses the reader in any letter case
      // a DWG drawing in any letter case, of a release the reader does not take
      {dwg_caps, "2:file <" + dwg_caps + "> is not dwg format\n", false},
      {dir.file("absent.dgn"), "", false},
      {dxf_ok, "", true},
      {good, "", true},
  };
  for (const auto& c : cases) {
    rdtest::reset();
    PWRF_FILE* f = nullptr;
    PWRF_FILE* r = pwrf_open_single(&f, c.path.c_str());
    EXPECT_EQ(r != nullptr, c.opens) << c.path;
    // The return value and the out parameter have to agree, so on a refusal both are null.
    EXPECT_EQ(r, f);
    if (r) {  // a context opened alone is not on the chain: the caller frees it
      std::fclose(r->file);
      std::free(r);
    }
    if (c.message.empty()) {
      EXPECT_TRUE(rdtest::messages().empty()) << c.path;
    } else if (c.path == dwg_caps) {
      // The whole list is compared, so the order of the two messages counts and a third would
      // fail. The release named in the second is the six characters written to the file.
      EXPECT_EQ(rdtest::messages(),
                (std::vector<std::string>{
                    c.message, "2:release AC1015 is not read; releases AC1002 to AC1009 are\n"}));
    } else {
      EXPECT_EQ(rdtest::messages(), std::vector<std::string>{c.message}) << c.path;
    }
  }
  rdtest::reset();
  EXPECT_EQ(pwrf_open(nullptr, dir.file("absent.dgn").c_str()), nullptr);
  EXPECT_TRUE(rdtest::said("failed to open <" + dir.file("absent.dgn") + "> for read\n"));
}

TEST_F(CoreTest, VersionEightSampleIsRefused) {
  std::string folder = std::string(ORVANTA_TESTDATA) + "/dgn/v8-not-v7";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no samples in " << folder;
  // Counts the regular files so that a folder without any is shown as skipped, not as passed.
  int tried = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    rdtest::reset();
    EXPECT_EQ(pwrf_open(nullptr, e.path().c_str()), nullptr) << e.path();
    EXPECT_TRUE(rdtest::said("is not 3D design file format")) << e.path();
    tried++;
  }
  if (!tried) GTEST_SKIP() << "no files in " << folder;
}

// The first file opened becomes the master: it takes number 0 and slot 0 of pwrf_references, and
// its folder, with a closing slash, becomes pwrf_path, where references are later looked for.
TEST_F(CoreTest, MasterOpenSetsPathAndNames) {
  std::string path = dir.file("Master.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, {}));
  PWRF_FILE* m = nullptr;
  ASSERT_NE(pwrf_open(&m, path.c_str()), nullptr);
  EXPECT_EQ(m->ref_number, 0);
  EXPECT_EQ(pwrf_master, m);
  EXPECT_EQ(pwrf_references[0], m);
  EXPECT_STREQ(pwrf_path, (dir.path() + "/").c_str());
  EXPECT_STREQ(m->file_name, path.c_str());
  EXPECT_STREQ(m->logical_name, "Master.dgn");
  EXPECT_EQ(m->aux_levels_lo[7], 0xFFFFFFFFu);
  EXPECT_EQ(m->sub_per_master, 1);
  EXPECT_EQ(m->xform, nullptr);
  // The outputs start with values that differ from the expected ones, so the checks prove that
  // each was written. With no references open, the chain ends after the master.
  char* name = nullptr;
  int ref = -1;
  PWRF_FILE* next = m;
  pwrf_get_name_and_next(m, &name, &ref, &next);
  EXPECT_STREQ(name, path.c_str());
  EXPECT_EQ(ref, 0);
  EXPECT_EQ(next, nullptr);
}

// The same path can serve for each open because pwrf_open itself does not reject a repeated file;
// references are numbered from 1 in the order of opening.
TEST_F(CoreTest, AtMostTwoHundredFiftyFiveReferences) {
  std::string path = dir.file("m.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, {}));
  ASSERT_NE(pwrf_open(nullptr, path.c_str()), nullptr);
  for (int i = 1; i <= 255; i++) {
    PWRF_FILE* r = nullptr;
    ASSERT_NE(pwrf_open(&r, path.c_str()), nullptr) << i;
    EXPECT_EQ(r->ref_number, i);
    EXPECT_EQ(pwrf_master->next, r);  // the newest reference comes right after the master
  }
  // The limit is passed twice but reported once: both opens return null, and the message list
  // holds a single entry.
  EXPECT_EQ(pwrf_open(nullptr, path.c_str()), nullptr);
  EXPECT_EQ(pwrf_open(nullptr, path.c_str()), nullptr);
  EXPECT_EQ(rdtest::messages(),
            std::vector<std::string>{"2:Maximum number of reference files exceeded\n"});
}

// A master that attaches the given references, each holding one line on level 3.
struct RefCase {
  dgnwrite::Attachment a;
  std::string disk_name;  // where the reference file is written (relative to the scratch dir)
  // The names expected after pass 1. They stay empty for the attachment that is not displayed,
  // since it is never registered.
  std::string logical, file_name;
};

TEST_F(CoreTest, ReferenceAttachmentsNameAndPlaceTheirFiles) {
  fs::create_directories(dir.file("m"));
  fs::create_directories(dir.file("lib"));
  // The lib folder is not beside the master, so the third reference can be found only through this
  // variable.
  setenv("MS_RFDIR", dir.file("lib").c_str(), 1);
  EnvGuard guard("MS_RFDIR");
  std::vector<RefCase> cases(4);
  // The device, the directory in brackets and the version after the semicolon are stripped and the
  // rest is put in lower case, leaving refa.dgn. With no logical name given, that result serves as
  // the logical name too.
  cases[0].a.file_spec = "DISK1:[PROJ.SUB]REFA.DGN;3";
  cases[0].disk_name = "m/refa.dgn";
  cases[0].logical = "refa.dgn";
  cases[0].file_name = "refa.dgn";
  cases[1].a.file_spec = "RefB.dgn";
  // A logical name that is given is kept as written, capitals included, while the file name is
  // still lowered to refb.dgn.
  cases[1].a.logical_name = "SECOND";
  cases[1].a.as_type66 = true;
  cases[1].disk_name = "m/REFB.DGN";  // found whatever the case on disk
  cases[1].logical = "SECOND";
  cases[1].file_name = "refb.dgn";
  cases[2].a.file_spec = "c:\\far\\libref.dgn";
  cases[2].disk_name = "lib/libref.dgn";
  cases[2].logical = "\\far\\libref.dgn";  // the device is dropped
  cases[2].file_name = "libref.dgn";
  cases[3].a.file_spec = "hidden.dgn";
  cases[3].a.displayed = false;
  cases[3].disk_name = "m/hidden.dgn";
  std::vector<dgnwrite::Words> elements;
  for (auto& c : cases) {
    // Shifts each reference by 1000 in x only, so a line starting at x 10, y 20 must arrive at
    // 1010, 20.
    c.a.master_origin = {1000, 0, 0};
    ASSERT_TRUE(dgnwrite::save_design(dir.file(c.disk_name), {line(3, {10, 20, 30}, {40, 50, 60})}));
    elements.push_back(dgnwrite::reference(c.a));
  }
  ASSERT_TRUE(dgnwrite::save_design(dir.file("m/master.dgn"), elements));
  PWRF_FILE* m = open_recording(dir.file("m/master.dgn"));
  ASSERT_NE(m, nullptr);
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The hidden attachment has a file on disk, so the count of three shows that it was left out for
  // not being displayed, not for being missing.
  ASSERT_EQ(pwrf_reference_count, 3);
  for (int i = 0; i < 3; i++) {
    PWRF_FILE* r = pwrf_references[i + 1];
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->logical_name, cases[i].logical.c_str()) << i;
    EXPECT_STREQ(r->file_name, cases[i].file_name.c_str()) << i;
    // Pass 1 leaves references registered but closed; pwrf_load_geometry opens them again when it
    // reads them.
    EXPECT_EQ(r->file, nullptr);
  }
  pwrf_load_geometry(m);
  ASSERT_EQ(seen().size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(seen()[i].ref, i + 1);
    EXPECT_NEAR(seen()[i].lo[0], 1010, 1e-3);  // reference origin 0 maps to the master origin
    EXPECT_NEAR(seen()[i].lo[1], 20, 1e-3);
  }
  // Two calls for each of the three references: one with its name and number before its geometry,
  // then a clear.
  ASSERT_EQ(rdtest::tag_calls().size(), 6u);
  EXPECT_NE(rdtest::tag_calls()[0].find("refa.dgn 1"), std::string::npos);
  EXPECT_EQ(rdtest::tag_calls()[1], "clear");
  // a second pass reopens the known references and reads them again
  seen().clear();
  pwrf_load_geometry(m);
  EXPECT_EQ(seen().size(), 3u);
  EXPECT_EQ(pwrf_reference_count, 3);
}

TEST_F(CoreTest, DuplicateLogicalNamesAndSelfAttachmentsAreSkipped) {
  dgnwrite::Attachment a, b, self;
  a.file_spec = "one.dgn";
  a.logical_name = "SAME";
  b.file_spec = "two.dgn";
  b.logical_name = "SAME";
  // Written in capitals while the file on disk is master.dgn, so the master has to be recognised
  // whatever the letter case.
  self.file_spec = "MASTER.DGN";
  ASSERT_TRUE(dgnwrite::save_design(dir.file("one.dgn"), {line(1, {1, 1, 1}, {2, 2, 2})}));
  ASSERT_TRUE(dgnwrite::save_design(dir.file("two.dgn"), {line(1, {1, 1, 1}, {2, 2, 2})}));
  ASSERT_TRUE(dgnwrite::save_design(
      dir.file("master.dgn"), {dgnwrite::reference(a), dgnwrite::reference(b),
                               dgnwrite::reference(self), line(2, {5, 5, 5}, {6, 6, 6})}));
  PWRF_FILE* m = open_recording(dir.file("master.dgn"));
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(rdtest::said("Error, duplicate logical name on reference file (SAME)\n"));
  EXPECT_TRUE(rdtest::said("is the master file, skipped"));
  pwrf_load_geometry(m);
  ASSERT_EQ(seen().size(), 2u);  // the master's line and the first reference's
}

TEST_F(CoreTest, ShortAttachmentIsSkippedWithAWarning) {
  dgnwrite::Attachment a;
  a.file_spec = "one.dgn";
  Words w = dgnwrite::reference(a);
  w.resize(100);
  // The second word counts the words that follow the first two, so 100 words give 98. The element
  // stays consistent with its own length and only the attachment data is too short.
  w[1] = 98;
  // The referenced file exists, so the count of 0 below is due to the short element and not to a
  // failed search.
  ASSERT_TRUE(dgnwrite::save_design(dir.file("one.dgn"), {line(1, {1, 1, 1}, {2, 2, 2})}));
  ASSERT_TRUE(dgnwrite::save_design(dir.file("master.dgn"), {w}));
  PWRF_FILE* m = open_recording(dir.file("master.dgn"));
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  pwrf_load_geometry(m);
  EXPECT_TRUE(rdtest::said("reference attachment too short, skipped\n"));
  EXPECT_EQ(pwrf_reference_count, 0);
  EXPECT_TRUE(seen().empty());
}

TEST_F(CoreTest, RangeFollowsPassesAndLevelMasks) {
  std::string path = dir.file("r.dgn");
  ASSERT_TRUE(dgnwrite::save_design(
      path, {line(1, {0, 0, 0}, {10, 10, 10}), line(2, {-50, 5, 5}, {5, 100, 5}),
             line(0, {7, 7, -30}, {7, 7, 7})}));
  PWRF_FILE* m = nullptr;
  ASSERT_NE(pwrf_open(&m, path.c_str()), nullptr);
  real lo[3], hi[3];
  // Before pass 1 the call warns and hands back an inverted range, low 1e12 and high -1e12, which
  // any real point would replace.
  pwrf_get_range(m, lo, hi);
  EXPECT_TRUE(rdtest::said("pwrf_get_range invalid before pass1\n"));
  EXPECT_EQ(lo[0], (real)1e12);
  EXPECT_EQ(hi[2], (real)-1e12);
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m->level_min[63][2], -30);  // level 0 is kept at index 63
  pwrf_get_range(m, lo, hi);
  EXPECT_EQ(lo[0], -50);
  EXPECT_EQ(lo[2], -30);
  EXPECT_EQ(hi[1], 100);
  // Level n sits at bit n-1 of the low word, so ~2u clears level 2. Level 0, kept at index 63,
  // belongs to the high word and stays on: x and y shrink back to the level 1 line, while the
  // lowest z remains -30.
  pwrf_set_levels(m, ~2u, 0xFFFFFFFFu);  // level 2 off
  pwrf_get_range(m, lo, hi);
  EXPECT_EQ(lo[0], 0);
  EXPECT_EQ(hi[1], 10);
  EXPECT_EQ(lo[2], -30);
  // The masks act when the range is asked for; the stored overall range still includes the level
  // that is off.
  EXPECT_EQ(m->all_min[0], -50);
  uint32_t l = 0, h = 0;
  pwrf_get_aux_levels(m, &l, &h, 9);  // any other set means set 0
  EXPECT_EQ(l, ~2u);
}

TEST_F(CoreTest, EmptyDesignKeepsTheDefaultRange) {
  std::string path = dir.file("e.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, {}));
  PWRF_FILE* m = nullptr;
  ASSERT_NE(pwrf_open(&m, path.c_str()), nullptr);
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  real lo[3], hi[3];
  pwrf_get_range(m, lo, hi);
  // With no geometry the range stays inverted after pass 1, so low greater than high marks an
  // empty design.
  EXPECT_EQ(lo[1], (real)1e12);
  EXPECT_EQ(hi[1], (real)-1e12);
}

TEST_F(CoreTest, TransformActsOnEachCode) {
  PWRF_FILE f{};
  const real offset[3] = {1, 2, 3}, origin[3] = {100, 200, 300};
  const real rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about z
  pwrf_def_xform(&f, offset, origin, rot, 2);
  // Codes p and o take off the offset, scale, rotate and add the origin: (2,2,3) less (1,2,3) is
  // (1,0,0), doubled (2,0,0), turned (0,2,0), and at the origin (100,202,300). Code u only
  // rotates, s only scales, and a and d leave the values alone.
  struct Case {
    char code;
    real in[3], out[3];
  } cases[] = {
      {'p', {2, 2, 3}, {100, 202, 300}},
      {'o', {1, 3, 4}, {98, 200, 302}},
      {'u', {1, 0, 0}, {0, 1, 0}},
      {'s', {1, 2, 0}, {2, 4, 0}},
      {'a', {0.5, 1.5, 0}, {0.5, 1.5, 0}},
      {'d', {7, 8, 9}, {7, 8, 9}},
  };
  for (const auto& c : cases) {
    pwrf_point p[1] = {{c.in[0], c.in[1], c.in[2]}};
    pwrf_xform_geometry(&f, p, &c.code, 1, 1);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p[0][k], c.out[k], 1e-4) << c.code << k;
  }
  pwrf_point p[1] = {{2, 2, 3}};
  pwrf_xform_geometry(&f, p, nullptr, 1, 1);  // no codes: a point
  EXPECT_NEAR(p[0][1], 202, 1e-4);
  // pwrf_def_xform allocates the transform, and this context lives on the stack outside the chain,
  // so the test frees it.
  std::free(f.xform);
}

TEST_F(CoreTest, SmallAccessors) {
  PWRF_FILE f{};
  const int32_t in[6] = {1, 2, 3, 4, 5, 6};
  pwrf_set_time_loc(&f, in);
  // The first two values are stored last and in reverse order, so 1 2 3 4 5 6 is kept as 3 4 5 6 2
  // 1; the getter undoes this.
  const int32_t stored[6] = {3, 4, 5, 6, 2, 1};
  for (int i = 0; i < 6; i++) EXPECT_EQ(f.time_loc[i], stored[i]);
  int32_t out[6];
  pwrf_get_time_loc(&f, out);
  for (int i = 0; i < 6; i++) EXPECT_EQ(out[i], in[i]);
  const pwrf_point pts[2] = {{0, 0, 0}, {1, 1, 1}}, normals[2] = {{1, 0, 0}, {0, 1, 0}};
  pwrf_set_clip(&f, 2, pts, normals);
  ASSERT_NE(f.clip_planes, nullptr);
  EXPECT_EQ(f.clip_planes->normal[1], 1);  // the last plane is at the head
  ASSERT_NE(f.clip_planes->next, nullptr);
  // A count of zero removes the existing planes, which also leaves the stack context with no list
  // to release.
  pwrf_set_clip(&f, 0, pts, normals);
  EXPECT_EQ(f.clip_planes, nullptr);
  PHOTO_MATCH* pm = nullptr;
  pwrf_get_photo_match(&f, &pm);
  // The caller gets a pointer into the context, not a copy, so it is valid only as long as the
  // context.
  EXPECT_EQ(pm, &f.photo_match);
}

// The line spans 640 by 100 by 20, so the view aims at the middle, (320, 50, 10), from 1920
// straight above it, with y up on the screen.
TEST_F(CoreTest, DefaultViewLooksDownOnTheRange) {
  std::string path = dir.file("v.dgn");
  ASSERT_TRUE(dgnwrite::save_design(path, {line(1, {0, 0, 0}, {640, 100, 20})}));
  PWRF_FILE* m = nullptr;
  ASSERT_NE(pwrf_open(&m, path.c_str()), nullptr);
  pwrf_load_geometry(m);
  PWRF_VIEW* v = nullptr;
  pwrf_locate_view(m, "$default", &v);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->x_pixels, 640);
  EXPECT_EQ(v->y_pixels, 480);
  EXPECT_EQ(v->ep_to_screen_dis, 1920);
  EXPECT_EQ(v->brightness, 1);
  EXPECT_EQ(v->ambient, 0);
  EXPECT_EQ(v->target_point[0], 320);
  EXPECT_EQ(v->target_point[1], 50);
  EXPECT_EQ(v->eye_point[2], 10 + 1920);
  EXPECT_EQ(v->up_vector[1], 1);
  EXPECT_EQ(v->base_x_vector[0], 1);
  EXPECT_EQ(v->base_y_vector[1], 1);
  PWRF_VIEW w{};
  // Called directly with a null name, the view is named $dummy.
  DefaultView(m, &w, nullptr);
  EXPECT_STREQ(w.name, "$dummy");
}

}  // namespace

// The renderers open every file through their own opener: the master, its references
// and the view file all pass through it, and a refusing opener means "cannot open".
namespace {
// Kept at namespace scope because the opener is a plain function that receives only a path and a
// mode. The test clears it before use.
std::vector<std::string> opened;
FILE* recording_opener(const char* path, const char* mode) {
  opened.push_back(std::string(path) + " " + mode);
  return std::fopen(path, mode);
}
FILE* refusing_opener(const char*, const char*) { return nullptr; }
}  // namespace

// Opening the master and running pass 1 is enough to see both names, since attachments are
// resolved and opened during pass 1.
TEST_F(CoreTest, FilesOpenThroughTheInstalledOpener) {
  dgnwrite::Attachment a;
  a.file_spec = "part.dgn";
  ASSERT_TRUE(dgnwrite::save_design(dir.file("part.dgn"), {line(3, {10, 20, 30}, {40, 50, 60})}));
  ASSERT_TRUE(dgnwrite::save_design(dir.file("top.dgn"), {dgnwrite::reference(a)}));
  opened.clear();
  pwrf_set_fopen(recording_opener);
  PWRF_FILE* m = nullptr;
  pwrf_open(&m, dir.file("top.dgn").c_str());
  ASSERT_NE(m, nullptr);
  pwrf_pass1(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Null brings back the default opener. The setting is global, so leaving the recorder in place
  // would affect later tests in the same process.
  pwrf_set_fopen(nullptr);
  ASSERT_EQ(pwrf_reference_count, 1);
  auto seen_open = [](const std::string& name) {
    for (const auto& o : opened)
      if (o.find(name) != std::string::npos && o.find(" r") != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(seen_open("top.dgn"));
  EXPECT_TRUE(seen_open("part.dgn"));

  rdtest::reset();
  pwrf_set_fopen(refusing_opener);
  PWRF_FILE* none = nullptr;
  // The file exists and opened a moment ago, so the null result comes from the opener alone.
  EXPECT_EQ(pwrf_open(&none, dir.file("top.dgn").c_str()), nullptr);
  pwrf_set_fopen(nullptr);
}
