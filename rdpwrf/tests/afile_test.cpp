// The view file: its names and backup, writing and reading back byte for byte, the
// defaults and errors of view blocks, parameter lines, colour tables, lights, bounded
// fields, line ends and damaged files.
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/kxa_view.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so the comparisons are byte for byte and line ends are not translated. A
// file that cannot be opened gives an empty string rather than an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes in binary mode, so "\r\n" text reaches the disk unchanged. An existing file is replaced.
// The directory must already exist, as a stream does not create one and a failed open goes
// unnoticed here.
void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A master context as pwrf_open leaves it; the reader state owns it (freed by reset).
PWRF_FILE* new_master(const std::string& name) {
  // Zeroed memory gives the master null lists and unset flags, so a test fills in just the parts
  // it needs.
  auto* f = (PWRF_FILE*)std::calloc(1, sizeof(PWRF_FILE));
  std::snprintf(f->file_name, sizeof f->file_name, "%s", name.c_str());
  // All 64 level bits of the eight masks are set. A master written without further changes
  // therefore shows "ffffffff ffffffff" on its LevelV lines.
  for (int s = 0; s < 8; s++) f->aux_levels_lo[s] = f->aux_levels_hi[s] = 0xFFFFFFFFu;
  f->sub_per_master = f->uor_per_sub = 1;
  // The global head is overwritten without freeing the list it held, so a test that makes a second
  // master calls forget() first.
  pwrf_master = f;
  pwrf_have_master = 1;
  return f;
}

// The parameters are double so that callers can pass integers and fractions alike; the cast
// narrows them where real is a single-precision type.
void set3(real* v, double x, double y, double z) {
  v[0] = (real)x;
  v[1] = (real)y;
  v[2] = (real)z;
}

// A complete view block of the written form, with the keys given replacing or removing
// (empty value) the defaults.
std::string view_block(const std::string& name, std::map<std::string, std::string> keys = {}) {
  // The map goes straight to the shared builder. Besides real keys, the tests pass the entry
  // "extra", whose value is whole lines to add to the block.
  return kxa_view_block(name, keys);
}

// Each test starts from a reset reader and has its own scratch directory. The reader works on the
// global master list, so the fixture clears it before and after a test, and tests that read
// several files call forget() between them.
class AfileTest : public ::testing::Test {
 protected:
  void SetUp() override { rdtest::reset(); }
  void TearDown() override { forget(); }

  // Frees the photo-match data of the views, then the whole reader state.
  void forget() {
    // The views must be walked before reset(), which frees the lists holding them. The photo-match
    // data sits inside the view, so a local pointer is made because delete_photo_match takes the
    // address of a pointer.
    for (PWRF_FILE* f = pwrf_master; f; f = f->next)
      for (PWRF_VIEW* v = f->views; v; v = v->next) {
        PHOTO_MATCH* pm = &v->photo_match;
        delete_photo_match(&pm);
      }
    rdtest::reset();
  }

  // Reads `text` as the view file of design.dgn into a new master.
  PWRF_FILE* read_text(const std::string& text) {
    // Just the view file is created. design.dgn itself never exists, as its name is enough for the
    // reader to derive design.kxa.
    spit(dir.file("design.kxa"), text);
    PWRF_FILE* m = new_master(dir.file("design.dgn"));
    // EXPECT is used because the fatal ASSERT macros need a function returning void. The check
    // holds for damaged text too: a view file that was found counts as read, whatever it contains.
    EXPECT_EQ(afile_read(m, dir.file("design.dgn").c_str()), 1);
    return m;
  }

  // Counts by walking the links, so it also shows that the list is properly ended by a null.
  static int view_count(PWRF_FILE* m) {
    int n = 0;
    for (PWRF_VIEW* v = m->views; v; v = v->next) n++;
    return n;
  }

  rdtest::ScratchDir dir;
};

// A master with everything the file carries: two views (one with photo-match data, both
// with parameter values), a range, colours, lights, view commands, time and location,
// and a reference file. Values are exact in single precision.
PWRF_FILE* full_master(const std::string& name) {
  // The origin differs from zero so that stored and written coordinates cannot be confused: an eye
  // stored as (10, 20, 30) is written as 1010 2020 30.
  pwrfX0 = 1000;
  pwrfY0 = 2000;
  pwrfZ0 = 0;
  PWRF_FILE* m = new_master(name);
  // Two masks get values other than the all-ones default, so a mask that is lost or swapped with
  // another changes the text.
  m->aux_levels_lo[1] = 0x12345678;
  m->aux_levels_hi[2] = 0x0000abcd;
  m->range_flags = PWRF_RANGE_CURRENT | PWRF_RANGE_WHOLE;
  // Both boxes have the centre (100, 0, 10): for x, (-50 + 250) / 2 and (-100 + 300) / 2 are both
  // 100. With the origin added, that is the 1100 2000 10 which the first test expects as RefPoint.
  set3(m->cur_min, -50, -50, -5);
  set3(m->cur_max, 250, 50, 25);
  set3(m->all_min, -100, -100, -10);
  set3(m->all_max, 300, 100, 30);
  m->colors_loaded = 1;
  // Gives 256 different colours, so a shifted table is noticed. Entry 8 is 0x081018, the first
  // value of line VLT01. The mask matters for entry 255, whose product 0x10100FD needs more than
  // 24 bits and becomes 0x0100FD.
  for (int i = 0; i < 256; i++) m->colors[i] = (uint32_t)(i * 0x010203) & 0xFFFFFF;
  for (int i = 0; i < 6; i++) m->time_loc[i] = i + 1;

  // The lists share a names table the reader does not own (it owns only those it reads).
  static char names[2][18] = {"door", "lift"};
  const char* view_names[2] = {"front", "top"};
  // The tail always points at the link to fill next, first the list head and then the next field
  // of the last view. Views are thus appended in order, with no special case for the first.
  PWRF_VIEW** tail = &m->views;
  for (int k = 0; k < 2; k++) {
    auto* v = (PWRF_VIEW*)std::calloc(1, sizeof(PWRF_VIEW));
    std::strcpy(v->name, view_names[k]);
    v->frame = 10 * k;
    set3(v->eye_point, 10, 20, 30);
    set3(v->target_point, 10.5, 120, 30);
    set3(v->up_vector, 0, 0, 1);
    set3(v->tilt_vector, 0, 0.5, 0);
    v->ep_to_screen_dis = 2.5;
    set3(v->sun_vector, 0.25, 0.5, 1);
    v->x_pixels = 640;
    v->y_pixels = 480;
    v->aspect = 1.25;
    // One view has flags set and the other none, so both forms pass through the write and read.
    v->flags = k == 0 ? 3 : 0;
    v->ambient = 0.125;
    v->brightness = 0.75;
    v->fog = 8;
    set3(v->base_point, 10, 20, 30);
    set3(v->base_x_vector, 100, 0, 0);
    set3(v->base_y_vector, 0, 0, 1);
    // The header and its two values share one allocation, with the values placed right behind the
    // header, so a single free releases both.
    auto* pl = (PWRF_PLIST*)std::malloc(sizeof(PWRF_PLIST) + 2 * sizeof(real));
    pl->values = (real*)(pl + 1);
    pl->count = 2;
    // Both views point at the same static table, as views read from a file do. It is not heap
    // memory and must never be passed to free.
    pl->names = names;
    pl->values[0] = (real)(1.5 + k);
    pl->values[1] = (real)(-2 - k);
    v->plist = pl;
    *tail = v;
    tail = &v->next;
  }
  PHOTO_MATCH& pm = m->views->photo_match;
  // A heap copy, since forget() gives this data to delete_photo_match to be freed. The space in
  // the name checks that the value is read to the end of its line and not just to the first blank.
  pm.image_file = strdup("photos/site 1.jpg");
  PWRF_MONUMENT** mt = &pm.monuments;
  for (int i = 0; i < 2; i++) {
    auto* mo = (PWRF_MONUMENT*)std::calloc(1, sizeof(PWRF_MONUMENT));
    std::snprintf(mo->name, sizeof mo->name, "corner-%d", i);
    set3(mo->location, i, 2 * i, 3);
    mo->pixel[0] = (real)(100 + i);
    mo->pixel[1] = (real)(50.5 + i);
    *mt = mo;
    mt = &mo->next;
  }

  PWRF_LIGHT** lt = &m->lights;
  for (int i = 0; i < 2; i++) {
    auto* l = (PWRF_LIGHT*)std::calloc(1, sizeof(PWRF_LIGHT));
    set3(l->location, 5 * i, 6, 7);
    set3(l->direction, 0, 0, -1);
    l->radius = 500;
    l->cone_angle = 0.5;
    l->delta_angle = 0.125;
    l->red = 1;
    l->green = 0.5;
    l->blue = 0.25;
    l->levels_lo = 0xffff0000;
    l->levels_hi = 0x7fffffff;
    l->dispersion = 3;
    l->level = 12;
    l->type_flags = PWRF_LT_SPOT | PWRF_LT_LUMINAIRE;
    std::snprintf(l->name, sizeof l->name, "lamp%d", i);
    // The first light gets a snapshot and the second has none, so both forms are written and read
    // back.
    if (i == 0) {
      l->snapshot = (PWRF_LIGHT*)std::malloc(sizeof(PWRF_LIGHT));
      *l->snapshot = *l;
      // The structure was copied after l->snapshot had been set, so the copy's own snapshot field
      // points at the copy itself. Without this line, code following the snapshots would never
      // reach a null.
      l->snapshot->snapshot = nullptr;
      // Radius and name are changed so that a mix-up between the light and its snapshot shows in
      // the text.
      l->snapshot->radius = 250;
      std::strcpy(l->snapshot->name, "lamp0 as drawn");
    }
    *lt = l;
    lt = &l->next;
  }
  auto* q = (PWRF_QZXCMD*)std::calloc(1, sizeof(PWRF_QZXCMD));
  std::strcpy(q->name, "door");
  q->kind = 'r';
  q->level = 7;
  set3(q->origin, 1, 2, 3);
  set3(q->x_axis, 1, 0, 0);
  set3(q->y_axis, 0, 1, 0);
  q->value = 1.5;
  q->initial = 0;
  q->min = -90;
  q->max = 90;
  q->levels_lo = 0x40;
  m->qzxcmds = q;

  // The reference file hangs behind the master in the same list, so reset() frees it with the
  // master. Being zeroed, it has no views, lights or colours of its own.
  auto* r = (PWRF_FILE*)std::calloc(1, sizeof(PWRF_FILE));
  std::strcpy(r->file_name, "ref.dgn");
  std::strcpy(r->logical_name, "REF1");
  r->ref_number = 1;
  m->next = r;
  return m;
}

// Writes a full master, reads the text into a fresh one, and writes that again. The second text
// must equal the first, so data lost or changed in either direction shows up even where no single
// field is checked.
TEST_F(AfileTest, WrittenReadAndWrittenAgainIsTheSameFileAndKeepsTheOldOneAsBackup) {
  std::string design = dir.file("plant.dgn");
  // Both a view file and a backup exist beforehand. After the write the backup must hold the
  // former view file, which shows that the older backup is replaced.
  spit(dir.file("plant.kxa"), "previous view file\n");
  spit(dir.file("plant.kxb"), "an older backup\n");
  PWRF_FILE* m = full_master(design);
  afile_write(m, design.c_str());
  std::string first = slurp(dir.file("plant.kxa"));
  EXPECT_EQ(slurp(dir.file("plant.kxb")), "previous view file\n");
  // design-file coordinates: the stored value plus the origin
  EXPECT_NE(first.find("\nEyePoint = 1010.000000 2020.000000 30.000000\n"), std::string::npos);
  // The searched text begins with a line end, so a key matches only at the start of a line and not
  // as the tail of a longer key.
  EXPECT_NE(first.find("\nRefPoint = 1100.000000 2000.000000 10.000000\n"), std::string::npos);
  // The file holds the highest pixel index and not the size: 640 by 480 pixels give 639 and 479.
  EXPECT_NE(first.find("\nX_max = 639\nY_max = 479\n"), std::string::npos);
  EXPECT_NE(first.find("\nQZ = 1.500000 door\nQZ = -2.000000 lift\n"), std::string::npos);
  EXPECT_NE(first.find("\nDGN = " + design + "\nLogicalName = plant.dgn\n"), std::string::npos);
  EXPECT_NE(first.find("\nLogicalName = REF1\n"), std::string::npos);
  EXPECT_NE(first.find("\nVLT01 = 81018 9121b a141e"), std::string::npos);
  EXPECT_NE(first.find("\nTimeLoc = 1 2 3 4 5 6\n"), std::string::npos);
  // The end mark is 11 characters long with its line end, so finding it last at size - 11 means
  // that nothing follows it.
  EXPECT_EQ(first.rfind("EndDgnData\n"), first.size() - 11);
  forget();

  PWRF_FILE* again = new_master(design);
  ASSERT_EQ(afile_read(again, design.c_str()), 1);
  // The streamed front() is evaluated only when the check fails, and then the list is not empty.
  EXPECT_TRUE(rdtest::messages().empty()) << rdtest::messages().front();
  // The origin now comes from the RefPoint line and is no longer the (1000, 2000, 0) that
  // full_master set.
  EXPECT_EQ(pwrfX0, 1100);
  EXPECT_EQ(pwrfY0, 2000);
  EXPECT_EQ(pwrfZ0, 10);
  ASSERT_EQ(view_count(again), 2);
  PWRF_VIEW* v = again->views;
  EXPECT_EQ(v->x_pixels, 640);
  EXPECT_EQ(v->y_pixels, 480);
  EXPECT_EQ(v->flags, 3);
  // The eye was written as 1010 and is stored relative to the new origin 1100, so it reads as -90
  // where the first master held 10.
  EXPECT_DOUBLE_EQ(v->eye_point[0], 1010 - 1100);
  ASSERT_NE(v->plist, nullptr);
  EXPECT_EQ(v->plist->count, 2);
  // Compares the pointers, not the texts.
  EXPECT_EQ(v->plist->names, v->next->plist->names);  // one names array for the file
  ASSERT_NE(v->photo_match.image_file, nullptr);
  EXPECT_STREQ(v->photo_match.image_file, "photos/site 1.jpg");
  ASSERT_NE(again->next, nullptr);
  EXPECT_EQ(again->next->ref_number, 1);
  EXPECT_STREQ(again->next->logical_name, "REF1");
  EXPECT_EQ(again->colors_loaded, 1);
  ASSERT_NE(again->lights, nullptr);
  ASSERT_NE(again->lights->snapshot, nullptr);
  EXPECT_STREQ(again->lights->snapshot->name, "lamp0 as drawn");
  // full_master never sets the squared radius or the cone cosine, so these come from the reader:
  // 500 * 500 is 250000, and the cosine is taken of half the cone angle, 0.5 / 2.
  EXPECT_DOUBLE_EQ(again->lights->radius_sq, 250000);
  EXPECT_NEAR(again->lights->cos_half_cone, std::cos(0.25), 1e-6);
  ASSERT_NE(again->qzxcmds, nullptr);
  EXPECT_EQ(again->qzxcmds->kind, 'r');
  EXPECT_EQ(again->qzxcmds->max, 90);

  // The stored coordinates differ from those of the first master, but stored value plus origin is
  // the same sum, so the text must match exactly. The backup now holds the first text.
  afile_write(again, design.c_str());
  EXPECT_EQ(slurp(dir.file("plant.kxa")), first);
  EXPECT_EQ(slurp(dir.file("plant.kxb")), first);
}

TEST_F(AfileTest, ViewFileNamesAndTheFilesMadeBackups) {
  struct Case {
    // existing names a file put in place before the write, and kxb the backup it should become. An
    // empty string means that no such file is made or checked.
    std::string design, existing, kxa, kxb;
  } cases[] = {
      {"plant.dgn", "", "plant.kxa", ""},
      {"plant", "", "plant.kxa", ""},
      {"site.v2/plant", "", "site.v2/plant.kxa", ""},  // a dot of a directory is no extension
      {"plant.dgn", "plant.dga", "plant.kxa", "plant.kxb"},
      {"plant.dgn", "plant.kxa", "plant.kxa", "plant.kxb"},
  };
  for (const auto& c : cases) {
    // A new directory per case keeps the view file written by one case from being taken as the old
    // file of the next.
    rdtest::ScratchDir d;
    fs::create_directories(d.file("site.v2"));
    if (!c.existing.empty()) spit(d.file(c.existing), "old " + c.existing);
    PWRF_FILE* m = new_master(d.file(c.design));
    afile_write(m, d.file(c.design).c_str());
    EXPECT_TRUE(fs::exists(d.file(c.kxa))) << c.design;
    if (!c.kxb.empty()) {
      EXPECT_EQ(slurp(d.file(c.kxb)), "old " + c.existing) << c.design;
      // The old file must be gone, as it was moved and not copied. When it had the name of the new
      // view file, as plant.kxa does, a file of that name rightly exists again.
      EXPECT_FALSE(fs::exists(d.file(c.existing)) && c.existing != c.kxa) << c.design;
    }
    forget();
  }
}

// A view file may be named like the design file with its last letter made an "a", as plant.dga is
// for plant.dgn. For model.a this gives the design file's own name, and treating it as an old view
// file would move the drawing away.
TEST_F(AfileTest, ADesignFileEndingInAIsNeverTakenForItsOwnViewFile) {
  std::string design = dir.file("model.a");
  spit(design, "drawing");
  PWRF_FILE* m = new_master(design);
  afile_write(m, design.c_str());
  EXPECT_EQ(slurp(design), "drawing");
  EXPECT_TRUE(fs::exists(dir.file("model.kxa")));
}

TEST_F(AfileTest, ReadingTriesTheNamedFileThenTheThreeDerivedNames) {
  // found tells whether the reader should accept the file. The length limit shown by the two
  // abcdefg cases applies to the file name alone, since the scratch directory's path is in front
  // of it and would make every case too long.
  struct Case {
    std::string design, file;
    bool found;
  } cases[] = {
      {"plant.dgn", "plant.kxa", true},
      {"plant.dgn", "plant.dga", true},
      {"plant.dgn", "plant.dgnA", true},
      {"abcdefghij.dgn", "abcdefghij.dgnA", false},  // 15 characters: not tried
      {"abcdefghi.dgn", "abcdefghi.dgnA", true},     // 14 characters
      {"plant.dgn", "other.kxa", false},
  };
  for (const auto& c : cases) {
    rdtest::ScratchDir d;
    spit(d.file(c.file), view_block("found") + "EndViewData\nEndDgnData\n");
    PWRF_FILE* m = new_master(d.file(c.design));
    // With no file under a derived name the reader returns 0, and the master keeps its null view
    // list.
    EXPECT_EQ(afile_read(m, d.file(c.design).c_str()), c.found ? 1 : 0) << c.file;
    EXPECT_EQ(m->views != nullptr, c.found) << c.file;
    forget();
  }
  spit(dir.file("chosen.txt"), view_block("chosen") + "EndViewData\n");
  // Both files are present, so reading the view "chosen" proves that the named file goes before
  // the derived one.
  spit(dir.file("plant.kxa"), view_block("derived") + "EndViewData\n");
  afile_kxaname(dir.file("chosen.txt").c_str());
  PWRF_FILE* m = new_master(dir.file("plant.dgn"));
  ASSERT_EQ(afile_read(m, dir.file("plant.dgn").c_str()), 1);
  afile_kxaname(nullptr);
  ASSERT_NE(m->views, nullptr);
  EXPECT_STREQ(m->views->name, "chosen");
}

TEST_F(AfileTest, AbsentOptionalKeysTakeTheirDefaults) {
  PWRF_FILE* m = read_text(
      view_block("plain", {{"TiltVector", ""}, {"Aspect", ""}, {"Ambient", ""}, {"Brightness", ""},
                           {"Fog", ""}, {"PerspFlag", ""}, {"Frame", ""}, {"BasePoint", ""},
                           {"BaseXVector", ""}, {"BaseYVector", ""}, {"TiltVector", ""},
                           {"UpVector", "0 0 2"}, {"EyePoint", "1 2 3"}, {"TargetPoint", "1 12 3"}}) +
      view_block("same", {{"EyePoint", "4 4 4"}, {"TargetPoint", "4 4 4"}, {"BaseYVector", ""}}) +
      "EndViewData\nEndDgnData\n");
  ASSERT_EQ(view_count(m), 2);
  PWRF_VIEW* v = m->views;
  for (int k = 0; k < 3; k++) EXPECT_EQ(v->tilt_vector[k], 0);
  EXPECT_EQ(v->aspect, 1);
  EXPECT_EQ(v->ambient, 0);
  EXPECT_EQ(v->brightness, 1);
  EXPECT_EQ(v->fog, 0);
  EXPECT_EQ(v->flags, 1);
  EXPECT_EQ(v->frame, 0);
  EXPECT_EQ(v->x_pixels, 100);
  EXPECT_EQ(v->y_pixels, 50);
  // base frame: eye, (target - eye) x up, up
  const real base_x[3] = {20, 0, 0}, base_y[3] = {0, 0, 2};
  // The expected vectors follow from the keys. Target minus eye is (1, 12, 3) - (1, 2, 3) = (0,
  // 10, 0), and its cross product with up (0, 0, 2) is (10 * 2, 0, 0). Neither vector is scaled to
  // unit length, so the lengths 20 and 2 are part of the check.
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(v->base_point[k], v->eye_point[k]);
    EXPECT_EQ(v->base_x_vector[k], base_x[k]);
    EXPECT_EQ(v->base_y_vector[k], base_y[k]);
  }
  // eye and target equal: (0, 1, 0) x up
  const real same_x[3] = {1, 0, 0};
  // With eye and target equal their difference is zero and so would be the cross product. The
  // replacement direction (0, 1, 0) crossed with an up of (0, 0, 1) gives (1, 0, 0).
  for (int k = 0; k < 3; k++) EXPECT_EQ(v->next->base_x_vector[k], same_x[k]);
}

TEST_F(AfileTest, OptionalNumbersNoRealHoldsTakeTheirDefaults) {
  PWRF_FILE* m = read_text(view_block("odd", {{"TiltVector", "nan 0 0"}, {"Aspect", "inf"},
                                             {"Ambient", "0.5"}, {"Brightness", "1e999"},
                                             {"Fog", "1e39"}, {"BasePoint", "0 nan 0"}}) +
                           "EndViewData\nEndDgnData\n");
  // The view survives because the refused numbers are all on optional keys; on a required key they
  // would drop it. 1e999 is beyond even double precision, while 1e39 is too large for single
  // precision alone, whose limit is about 3.4e38.
  ASSERT_EQ(view_count(m), 1);
  const PWRF_VIEW* v = m->views;
  for (int k = 0; k < 3; k++) EXPECT_EQ(v->tilt_vector[k], 0);
  EXPECT_EQ(v->aspect, 1);
  EXPECT_EQ(v->ambient, 0.5f);  // the keys after a refused line still read
  EXPECT_EQ(v->brightness, 1);
  // beyond the single-precision range only
  EXPECT_EQ(v->fog, sizeof(real) == sizeof(float) ? 0 : 1e39);
  // the base frame is made again from the eye, target and up
  for (int k = 0; k < 3; k++) {
    // The one nan in BasePoint spoils the whole point, so none of its three numbers is kept and
    // the eye takes its place.
    EXPECT_EQ(v->base_point[k], v->eye_point[k]);
    EXPECT_TRUE(std::isfinite(v->base_x_vector[k]));
  }
  EXPECT_EQ(v->base_y_vector[2], 1);
}

TEST_F(AfileTest, AViewMissingRequiredKeysIsDroppedAndEndsTheViews) {
  struct Case {
    // drop holds the keys to remove or replace in the view "bad", and words the short names of the
    // missing keys as the message lists them. The message has its own order: the first case names
    // SunVector first but expects "dist sun ".
    std::map<std::string, std::string> drop;
    const char* words;
  } cases[] = {
      {{{"SunVector", ""}, {"EPtoScreenDis", ""}, {"extra", "QZ = 1 a\n"}}, "dist sun "},
      {{{"EyePoint", ""}, {"X_max", ""}}, "eye xsiz "},
      {{{"TargetPoint", ""}, {"UpVector", ""}, {"Y_max", ""}}, "target up ysiz "},
      {{{"X_max", "70000"}}, "xsiz "},  // no room in a 16-bit size
      // numbers no real holds: the line is read over, so only its own key is missing
      {{{"EyePoint", "nan 0 0"}}, "eye "},
      {{{"TargetPoint", "0 inf 0"}, {"UpVector", "0 0 1e999"}, {"EPtoScreenDis", "-nan"}},
       "target up dist "},
      {{{"SunVector", "0 0 -infinity"}}, "sun "},
  };
  for (const auto& c : cases) {
    // Clears the previous case, including its messages, before the next read makes a new master.
    // The last case is cleared by TearDown.
    forget();
    PWRF_FILE* m = read_text(view_block("good") + view_block("bad", c.drop) +
                             view_block("later") + "EndViewData\nDGN = x.dgn\n" +
                             "LogicalName = x.dgn\nTimeLoc = 0 0 0 0 0 9\nEndDgnData\n");
    // The view "later" is complete, yet it must not appear: a faulty view ends the list, so just
    // "good" remains.
    ASSERT_EQ(view_count(m), 1) << c.words;
    EXPECT_STREQ(m->views->name, "good");
    EXPECT_TRUE(rdtest::said(std::string("Afile view spec error - ") + c.words + "\n"))
        << c.words;
    // the design-file section after the views is still read
    EXPECT_EQ(m->time_loc[5], 9) << c.words;
  }
}

TEST_F(AfileTest, ParameterLinesFollowTheFirstViewThatHasThem) {
  PWRF_FILE* m = read_text(view_block("none") +
                           view_block("first", {{"extra", "QZ = 1 a\nQZ = 2 b\n"}}) +
                           view_block("only a", {{"extra", "QZ = 5 a\n"}}) +
                           view_block("wrong", {{"extra", "QZ = 6 a\nQZ = 7 c\n"}}) +
                           view_block("long", {{"extra", "QZ = 8 a\nQZ = 9 b\nQZ = 10 d\nQZ = 11 e\n"}}) +
                           view_block("no value", {{"extra", "QZ = nan a\nQZ = inf b\n"}}) +
                           "EndViewData\n");
  ASSERT_EQ(view_count(m), 6);
  PWRF_VIEW* v = m->views;
  // This view comes before the first QZ line of the file, so there is no list to follow and it
  // gets none.
  EXPECT_EQ(v->plist, nullptr);
  // values no real holds keep the earlier view's
  const double want[5][2] = {{1, 2}, {5, 2}, {6, 2}, {8, 9}, {8, 9}};
  // Row 0 belongs to the view "first", as "none" is skipped. A value not given is taken from the
  // view before: "only a" sets 5 and keeps 2, "wrong" sets 6 and keeps 2 because the name c does
  // not fit, and "long" takes 8 and 9 and ignores the rest.
  int i = 0;
  for (v = v->next; v; v = v->next, i++) {
    ASSERT_NE(v->plist, nullptr) << v->name;
    ASSERT_EQ(v->plist->count, 2);
    EXPECT_STREQ(v->plist->names[0], "a");
    EXPECT_STREQ(v->plist->names[1], "b");
    EXPECT_EQ(v->plist->values[0], want[i][0]) << v->name;
    EXPECT_EQ(v->plist->values[1], want[i][1]) << v->name;
  }
  EXPECT_TRUE(rdtest::said("afile_read_view error: QZ list length mismatch view=only a\n"));
  EXPECT_TRUE(rdtest::said("afile_read_view error: QZ list mismatch view=wrong pname=c\n"));
  // one warning per line past the list
  EXPECT_EQ(std::count(rdtest::messages().begin(), rdtest::messages().end(),
                       "2:afile_read_view error: QZ list length mismatch view=long\n"),
            2);
}

// The names table the views' parameter lists share goes with those views: when the view
// file is read again into the same master (the lists then share the new table) and when
// the reader is reset (the sanitizer tree's leak check sees a table left behind).
TEST_F(AfileTest, ParameterNamesGoWithTheViewsThatShareThem) {
  const std::string text = view_block("first", {{"extra", "QZ = 1 door\nQZ = 2 lift\n"}}) +
                           view_block("second", {{"extra", "QZ = 3 door\nQZ = 4 lift\n"}}) +
                           "EndViewData\n";
  PWRF_FILE* m = read_text(text);
  ASSERT_EQ(view_count(m), 2);
  // Reads the same file into a master that already has views. The count must stay at 2, so the new
  // views replace the old ones and are not appended to them.
  ASSERT_EQ(afile_read(m, dir.file("design.dgn").c_str()), 1);
  ASSERT_EQ(view_count(m), 2);
  for (PWRF_VIEW* v = m->views; v; v = v->next) {
    ASSERT_NE(v->plist, nullptr) << v->name;
    ASSERT_EQ(v->plist->count, 2);
    EXPECT_STREQ(v->plist->names[0], "door");
    EXPECT_STREQ(v->plist->names[1], "lift");
  }
  EXPECT_EQ(m->views->plist->names, m->views->next->plist->names);
  EXPECT_EQ(m->views->next->plist->values[1], 4);
  // The list head is passed by address, so after the head view is deleted m->views is the former
  // second view, whose names are read next.
  pwrf_view_delete(&m->views, m->views);  // the other view's list still uses the table
  EXPECT_STREQ(m->views->plist->names[1], "lift");
}

TEST_F(AfileTest, ColourTablesNeedAll32LinesInSequence) {
  // Builds a colour table of the given length. The lines at swap_at and swap_at + 1 trade their
  // numbers; a value of -5 matches no line and leaves the order intact. The first colour of a line
  // is its printed number and the last is its true position, so the two can be told apart after
  // reading.
  auto table = [](int lines, int swap_at) {
    std::string s;
    for (int k = 0; k < lines; k++) {
      int number = k == swap_at ? k + 1 : k == swap_at + 1 ? k - 1 : k;
      char line[160];
      // The line number in the key is decimal, while the colours are hexadecimal.
      std::snprintf(line, sizeof line, "VLT%02d = %x 1 2 3 4 5 6 %x\n", number, number, k);
      s += line;
    }
    return "DGN = a.dgn\nLogicalName = a.dgn\n" + s + "EndDgnData\n";
  };
  PWRF_FILE* m = read_text(table(31, -5));
  EXPECT_EQ(m->colors_loaded, 0);
  EXPECT_EQ(m->colors[8 * 30], 30u);
  EXPECT_EQ(m->colors[8 * 31], 0u);
  // A table that is just too short must not be reported as out of order.
  EXPECT_FALSE(rdtest::said("VLT out of sequence"));
  forget();
  m = read_text(table(32, 4));
  EXPECT_EQ(m->colors_loaded, 1);
  // With swap_at 4 the fifth line is numbered 5 but read in fifth place. Index 32 therefore holds
  // the printed number 5, and index 39 the position 4.
  EXPECT_EQ(m->colors[8 * 4], 5u);  // stored in the order read
  EXPECT_EQ(m->colors[8 * 4 + 7], 4u);
  EXPECT_TRUE(rdtest::said("afile_read error: VLT out of sequence\n"));
}

TEST_F(AfileTest, LightsSwitchedOffForGoodAreDroppedAndOldLightLinesRead) {
  auto light = [](const char* name, int exp, int type) {
    // type is passed as a number and printed in decimal, so 0x200 appears in the file as 512.
    return std::string("LightLocation = 1 2 3\nLightRadius = 4\nLightExp = ") +
           std::to_string(exp) + "\nLightType = " + std::to_string(type) +
           "\nLightName = " + name + "\n";
  };
  PWRF_FILE* m = read_text("DGN = a.dgn\nLogicalName = a.dgn\n" + light("kept", 2, 4) +
                           light("quiet", 511, 0x200) + light("noisy", 511, 0) +
                           "Light = 10 20 30 5 ff8001 7\nEndDgnData\n");
  // Both lights with the exponent 511 are gone, which leaves "kept" followed directly by the light
  // from the old one-line form.
  ASSERT_NE(m->lights, nullptr);
  EXPECT_STREQ(m->lights->name, "kept");
  EXPECT_EQ(m->lights->radius_sq, 16);
  PWRF_LIGHT* old = m->lights->next;
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->next, nullptr);
  EXPECT_STREQ(old->name, "oldlight");
  EXPECT_EQ(old->location[2], 30);
  EXPECT_EQ(old->level, 5);
  // The one-line form gives the location, level, colour and radius in turn. The colour is
  // hexadecimal with red highest: ff8001 splits into 255, 128 and 1. The radius 7 gives the square
  // 49.
  EXPECT_EQ(old->red, 255);
  EXPECT_EQ(old->green, 128);
  EXPECT_EQ(old->blue, 1);
  EXPECT_EQ(old->radius_sq, 49);
  EXPECT_EQ(old->type_flags, 0xC4);
  EXPECT_EQ(old->levels_lo, 0xFFFFFFFFu);
  // Of the two dropped lights only "noisy" is reported. "quiet" differs from it by type 0x200 and
  // must go without a message.
  EXPECT_EQ(rdtest::messages().size(), 1u);
  EXPECT_TRUE(rdtest::said("Discarding light noisy from " + dir.file("design.kxa") + "\n"));
}

// The spot values of lights as read: the exponent within 0..511 (one limited to 511 is
// then dropped like any light of 511), a text spot's cone at most a half space, and the
// cosines of the cone and of a cell spot's fall-off band (which stays within the cone).
TEST_F(AfileTest, SpotLightsReadWithinTheirRangesAndWithTheirConeCosines) {
  // The first fields are written to the file and the want fields are what the reader should make
  // of them, with the outer and inner cosines last.
  struct Case {
    const char* name;
    int type, exp;
    double angle, delta;
    int want_exp;
    double want_angle, want_outer, want_inner;
  };
  // The largest real below PWRF_PI. The step is taken in the type real, so the value stays below
  // the limit when stored; a step in double could be rounded away.
  const double wide = std::nextafter((real)PWRF_PI, (real)0);
  // The outer cosine is that of half the cone angle. For type 0x800 the inner one uses half the
  // angle minus delta, held between 0 and half the angle: 0.5 - 0.25 gives 0.25, 0.5 - 0.8 is
  // raised to 0, and a delta of -0.1 counts as 0. Type 0x10 has no band, so both cosines agree,
  // and angles of 4 and -7 both become the widest cone.
  const Case cases[] = {
      {"band", 0x800, 0, 1.0, 0.25, 0, 1.0, std::cos(0.5), std::cos(0.25)},
      {"bandwide", 0x800, 0, 1.0, 0.8, 0, 1.0, std::cos(0.5), 1.0},
      {"bandless", 0x800, 0, 1.0, -0.1, 0, 1.0, std::cos(0.5), std::cos(0.5)},
      {"cellwide", 0x800, 0, 4.0, 0.5, 0, 4.0, std::cos(2.0), std::cos(1.5)},
      {"spot", 0x10, 300, 3.0, 0, 300, 3.0, std::cos(1.5), std::cos(1.5)},
      {"spotwide", 0x10, 3, 4.0, 0, 3, wide, std::cos(wide / 2), std::cos(wide / 2)},
      {"spotback", 0x10, -5, -7.0, 0, 0, wide, std::cos(wide / 2), std::cos(wide / 2)},
  };
  std::string text = "DGN = a.dgn\nLogicalName = a.dgn\n";
  for (const Case& c : cases) {
    char buf[400];
    // The same numbers go to the light and, through the ML keys, to its snapshot, so one set of
    // expected values serves for both.
    std::snprintf(buf, sizeof buf,
                  "LightLocation = 0 0 9\nMLLightLocation = 0 0 9\nMLLightAngle = %f\n"
                  "MLLightDelta = %f\nMLLightExp = %d\nMLLightType = %d\nLightDirection = 0 0 -1\n"
                  "LightAngle = %f\nLightExp = %d\nLightType = %d\nLightName = %s\n"
                  "ALightDelta = %f\n",
                  c.angle, c.delta, c.exp, c.type, c.angle, c.exp, c.type, c.name, c.delta);
    text += buf;
  }
  // The light to be dropped comes last, so the lights before it still line up with the cases.
  text += "LightLocation = 0 0 9\nLightExp = 600\nLightName = needle\nEndDgnData\n";
  PWRF_FILE* m = read_text(text);
  PWRF_LIGHT* l = m->lights;
  for (const Case& c : cases) {
    ASSERT_NE(l, nullptr) << c.name;
    EXPECT_STREQ(l->name, c.name);
    // Checks the light and its snapshot alike, as both records pass through the same limits and
    // have cosines of their own.
    for (const PWRF_LIGHT* r : {(const PWRF_LIGHT*)l, (const PWRF_LIGHT*)l->snapshot}) {
      ASSERT_NE(r, nullptr) << c.name;
      EXPECT_EQ(r->dispersion, c.want_exp) << c.name;
      EXPECT_NEAR(r->cone_angle, c.want_angle, 1e-6) << c.name;
      EXPECT_NEAR(r->cos_half_cone, c.want_outer, 1e-6) << c.name;
      EXPECT_NEAR(r->cos_inner, c.want_inner, 1e-6) << c.name;
    }
    l = l->next;
  }
  // Nothing may follow the seven cases, so "needle" has really left the list.
  EXPECT_EQ(l, nullptr);
  EXPECT_TRUE(rdtest::said("Discarding light needle from " + dir.file("design.kxa") + "\n"));
}

TEST_F(AfileTest, ALightAtNoPlaceIsDroppedAndTheLightsAfterItRead) {
  auto light = [](const char* name, const char* at, const char* snapshot_at) {
    std::string s = std::string("LightLocation = ") + at + "\n";
    // A null snapshot_at leaves the ML lines out, which makes a light without a snapshot.
    if (snapshot_at) s += std::string("MLLightLocation = ") + snapshot_at + "\nMLLightRadius = 1\n";
    return s + "LightDirection = 0 0 -1\nLightRadius = 4\nLightName = " + name + "\n";
  };
  // "far" has a good location of its own and a bad one in its snapshot, and the light is dropped
  // as a whole. The two one-line lights test the same rule for the old form: the first is dropped
  // and the second kept.
  PWRF_FILE* m = read_text("DGN = a.dgn\nLogicalName = a.dgn\n" + light("nowhere", "nan 0 0", nullptr) +
                           light("far", "1 2 3", "inf 0 0") + light("kept", "1 2 3", "4 5 6") +
                           "Light = nan 0 0 1 ff 1\nLight = 1 2 3 1 ff 1\n" +
                           "ParName = t after\nEndDgnData\n");
  ASSERT_NE(m->lights, nullptr);
  EXPECT_STREQ(m->lights->name, "kept");
  ASSERT_NE(m->lights->next, nullptr);
  EXPECT_STREQ(m->lights->next->name, "oldlight");
  EXPECT_EQ(m->lights->next->next, nullptr);
  ASSERT_NE(m->lights->snapshot, nullptr);
  EXPECT_EQ(m->lights->snapshot->location[2], 6);
  for (const char* name : {"nowhere", "far", "oldlight"})
    EXPECT_TRUE(rdtest::said(std::string("Discarding light ") + name + " from " +
                             dir.file("design.kxa") + "\n"))
        << name;
  // the view commands after the lights still read
  ASSERT_NE(m->qzxcmds, nullptr);
}

TEST_F(AfileTest, FirstReferencePointSetsTheOrigin) {
  PWRF_FILE* m = read_text(view_block("a", {{"RefPoint", "1000.7 -2000.7 5"}, {"EyePoint", "1010 -1990 5"}}) +
                           view_block("b", {{"RefPoint", "1 1 1"}}) + "EndViewData\n");
  // The reference point is cut towards zero and not rounded down: 1000.7 becomes 1000 and -2000.7
  // becomes -2000. The eye is then 1010 - 1000 = 10 and -1990 + 2000 = 10. The second view's
  // RefPoint of 1 1 1 changes nothing.
  EXPECT_EQ(pwrfX0, 1000);
  EXPECT_EQ(pwrfY0, -2000);
  EXPECT_EQ(pwrfZ0, 5);
  EXPECT_EQ(m->views->eye_point[0], 10);
  EXPECT_EQ(m->views->eye_point[1], 10);
  forget();
  // Without a RefPoint the first eye point sets the origin, cut in the same way: -7.9 becomes -7,
  // 8.9 becomes 8 and 0.5 becomes 0.
  read_text(view_block("a", {{"RefPoint", ""}, {"EyePoint", "-7.9 8.9 0.5"}}) + "EndViewData\n");
  EXPECT_EQ(pwrfX0, -7);
  EXPECT_EQ(pwrfY0, 8);
  EXPECT_EQ(pwrfZ0, 0);
}

TEST_F(AfileTest, LongValuesAreCutToTheirFields) {
  std::string n79(79, 'L'), n200(200, 'x');
  PWRF_FILE* m = read_text(
      view_block(n200, {{"extra", "VazerIvuduFile = " + n200 + "\nControlName = " + n200 +
                                      "\nLocation = 1 2 3\nPixel = 4 5\nQZ = 1 " + n200 + "\n"}}) +
      "EndViewData\nDGN = " + n200 + "/" + n200 + "\nLogicalName = c:\\dir\\" + n79 +
      "\nLightLocation = 0 0 0\nLightName = " + n200 + "\n" +
      "ParName = t " + n200 + "\nEndDgnData\n");
  ASSERT_NE(m->views, nullptr);
  // The expected lengths are one less than the fields, which keep room for the closing zero. The
  // image name is not cut, as it has no fixed field.
  EXPECT_EQ(std::string(m->views->name), std::string(31, 'x'));
  EXPECT_EQ(std::string(m->views->photo_match.image_file), n200);
  ASSERT_NE(m->views->photo_match.monuments, nullptr);
  EXPECT_EQ(std::string(m->views->photo_match.monuments->name), std::string(23, 'x'));
  EXPECT_STREQ(m->views->plist->names[0], std::string(17, 'x').c_str());
  // The directory is removed before the name is cut. Cutting first would leave 24 letters, since
  // "c:\dir\" would use up seven of the 31.
  EXPECT_EQ(std::string(m->logical_name), std::string(31, 'L'));
  // The DGN value is 401 characters long. This check shows the cut as long as PWRF_FILE_NAME_LEN
  // is small enough for the value to overflow the field.
  EXPECT_EQ(std::strlen(m->file_name), (size_t)PWRF_FILE_NAME_LEN - 1);
  ASSERT_NE(m->lights, nullptr);
  EXPECT_EQ(std::string(m->lights->name), std::string(31, 'x'));
  ASSERT_NE(m->qzxcmds, nullptr);
  EXPECT_EQ(std::string(m->qzxcmds->name), std::string(17, 'x'));
  EXPECT_EQ(m->qzxcmds->kind, 't');
}

TEST_F(AfileTest, MonumentPointsPastTheEighthAreReadOver) {
  std::string points = "VazerIvuduFile = p.jpg\n";
  for (int i = 0; i < 10; i++)
    points += "ControlName = c" + std::to_string(i) + "\nLocation = " + std::to_string(i) +
              " 0 0\nPixel = 1 2\n";
  PWRF_FILE* m = read_text(view_block("a", {{"extra", points}}) + view_block("b") +
                           "EndViewData\n");
  // The view after the surplus points must still be read, so the ninth and tenth point are passed
  // over without ending the view list.
  ASSERT_EQ(view_count(m), 2);
  int n = 0;
  // n serves both as the count and as the expected number in the name, so the check covers the
  // order too: c0 to c7 are kept, as they stand in the file.
  for (PWRF_MONUMENT* p = m->views->photo_match.monuments; p; p = p->next, n++)
    EXPECT_EQ(p->name, "c" + std::to_string(n));
  EXPECT_EQ(n, 8);
}

TEST_F(AfileTest, CrLfLineEndsReadLikeLf) {
  std::string text = view_block("crlf", {{"extra", "VazerIvuduFile = a.jpg\nQZ = 2 p\n"}}) +
                     "EndViewData\nDGN = a.dgn\nLogicalName = ref\nEndDgnData\n";
  std::string crlf;
  // Turns each line end into the two-character form. A carriage return left on a value would show
  // in the exact string comparisons below.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  PWRF_FILE* m = read_text(crlf);
  ASSERT_NE(m->views, nullptr);
  EXPECT_STREQ(m->views->name, "crlf");
  EXPECT_EQ(m->views->x_pixels, 100);
  EXPECT_STREQ(m->views->photo_match.image_file, "a.jpg");
  EXPECT_STREQ(m->views->plist->names[0], "p");
  EXPECT_STREQ(m->logical_name, "ref");
}

TEST_F(AfileTest, NumbersAreWrittenAndReadTheSameUnderADecimalCommaLocale) {
  // The locale applies to the whole process. Where none with a decimal comma is installed the test
  // proves nothing, so it is skipped and not passed.
  if (!rdtest::use_decimal_comma_locale())
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  PWRF_FILE* m = read_text(view_block("c", {{"Aspect", "1.5"}}) + "EndViewData\n");
  afile_write(m, dir.file("design.dgn").c_str());
  // Puts the number format back so that later tests in this process do not run with the comma.
  std::setlocale(LC_NUMERIC, "C");
  // Number parsing that followed the locale would stop at the point and read 1, and writing that
  // followed it would give 1,500000.
  EXPECT_EQ(m->views->aspect, 1.5);
  EXPECT_NE(slurp(dir.file("design.kxa")).find("\nAspect = 1.500000\n"), std::string::npos);
}

TEST_F(AfileTest, AFileWithoutViewsWritesNoEndOfViewsAndNoTimeLocationWhenUnset) {
  PWRF_FILE* m = new_master(dir.file("bare.dgn"));
  afile_write(m, dir.file("bare.dgn").c_str());
  // The whole text is compared, so an added line would fail the test. Views, range, colours,
  // lights and time are all unset and leave no trace. The three LevelV lines show the all-ones
  // masks from new_master.
  EXPECT_EQ(slurp(dir.file("bare.kxa")),
            "DGN = " + dir.file("bare.dgn") +
                "\nLogicalName = bare.dgn\nLevelV0 = ffffffff ffffffff\n"
                "LevelV1 = ffffffff ffffffff\nLevelV2 = ffffffff ffffffff\nEndDgnData\n");
}

TEST_F(AfileTest, AViewFileThatCannotBeMadeIsReported) {
  // The directory nodir is never made, so opening the view file for writing must fail.
  std::string design = dir.file("nodir/plant.dgn");
  PWRF_FILE* m = new_master(design);
  afile_write(m, design.c_str());
  EXPECT_TRUE(rdtest::said("afile_write: failed to open <" + dir.file("nodir/plant.kxa") + ">"));
}

TEST_F(AfileTest, TooManyDesignFilesStopAtTheLastReferenceNumber) {
  std::string text;
  for (int i = 0; i < 300; i++) text += "DGN = f" + std::to_string(i) + ".dgn\n";
  PWRF_FILE* m = read_text(text + "EndDgnData\n");
  int n = 0;
  for (PWRF_FILE* f = m; f; f = f->next) n++;
  // The count starts at the master, which the first DGN line describes, so 256 stands for the
  // master and 255 reference files. The other 44 sections are left out with a message.
  EXPECT_EQ(n, 256);
  EXPECT_TRUE(rdtest::said("Maximum number of reference files exceeded"));
}

// Every prefix of a complete file and a few damaged copies read without a fault (run
// under the address sanitizer in CI).
TEST_F(AfileTest, TruncatedAndDamagedFilesReadSafely) {
  std::string design = dir.file("plant.dgn");
  afile_write(full_master(design), design.c_str());
  std::string whole = slurp(dir.file("plant.kxa"));
  forget();
  // The cut points are 0, 7, 14 and so on, so they fall at varying places within keys, numbers and
  // line ends. The first is an empty file.
  for (size_t n = 0; n < whole.size(); n += 7) {
    PWRF_FILE* m = read_text(whole.substr(0, n));
    (void)m;
    forget();
  }
  // These try numbers too large for 32 or 64 bits, the extreme integers, empty names and keys
  // without values. The last text has zero bytes inside and is given with its length, because a
  // string made from the plain literal would end at the first of them.
  const std::string damaged[] = {
      "Name = a\nFrame = 99999999999999999999\n",
      "Name = \nEyePoint = nan inf -inf\nX_max = -2147483648\nY_max = 2147483647\n",
      "Name = a\nRefPoint = 1e300 1e300 1e300\nEyePoint = 1e300 -1e300 1e300\n",
      "VLT = 1\nVLT99999999999999999999 = 1 2 3 4 5 6 7 8\n",
      "DGN = a\nParName = \nParName = x\n",
      "DGN = a\nLightLocation = 1 2 3\nLightExp = 70000\nLight = 1 2 3 4 fffffffff 5\n",
      "=\n= = =\nName\n",
      std::string("Name = a\0b\nDGN = \0\n", 20),
  };
  for (const auto& text : damaged) {
    // Apart from the return value that read_text checks, nothing is asked of the result. The test
    // is that reading and the freeing in forget() both complete.
    read_text(text);
    forget();
  }
}

}  // namespace
