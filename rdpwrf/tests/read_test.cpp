// Reading elements: word decoding, classification, deleted, cut and truncated elements,
// attribute data, shared cells and the push-back of one element.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "rdpwrf/tests/core_fixture.h"

using namespace coretest;
using dgnwrite::Pt;
using dgnwrite::Words;

namespace {

TEST(CoreWords, DFloatsDecode) {
  const double values[] = {0.0, 1.0, -2.5, 0.1, 1e10, -3.0e-7, 123456.789};
  for (double v : values) {
    // The tolerance is relative, so 0.0 has to decode exactly. Both decoders get the same words: a
    // VAX D float begins with the bits of the shorter F float, so the second result is the same
    // number with fewer digits.
    Words w(4, 0);
    dgnwrite::put_dfloat(w, 0, v);
    EXPECT_NEAR(pwrf_graphic_get_double(w.data()), v, std::fabs(v) * 1e-15) << v;
    EXPECT_NEAR(pwrf_graphic_get_vfloat(w.data()), (real)v, std::fabs(v) * 1e-6) << v;
  }
  // The exponent field is 0x4080 >> 7 = 129, stored with an excess of 128, which leaves 1. The
  // leading fraction bit is implied, so zero fraction bits mean 0.5.
  const uint16_t one[4] = {0x4080, 0, 0, 0};  // 0.5 * 2^1 in VAX D
  EXPECT_EQ(pwrf_graphic_get_double(one), 1.0);
}

TEST(CoreWords, QuaternionsGiveTheirMatrix) {
  // The identity, a quarter turn about z and a quarter turn about x, written row by row. A
  // transposed result would turn the other way and fail on the signs.
  const double cases[][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1},
                             {0, -1, 0, 1, 0, 0, 0, 0, 1},
                             {1, 0, 0, 0, 0, -1, 0, 1, 0}};
  for (const auto& m : cases) {
    Words w(8, 0);
    dgnwrite::put_quaternion(w, 0, m);
    real out[9];
    pwrf_graphic_get_quaternion(w.data(), out);
    for (int i = 0; i < 9; i++) EXPECT_NEAR(out[i], m[i], 1e-6) << i;
  }
}

TEST(CoreWords, PointsAndRangesDecode) {
  Words w(20, 0);
  dgnwrite::put_i32(w, 0, -2000000000);
  dgnwrite::put_i32(w, 2, 7);
  dgnwrite::put_i32(w, 4, 2000000000);
  // The global origin is subtracted from the stored point: x becomes -2000000000 - 2000000000 =
  // -4e9 and z becomes 4e9. Neither fits in 32 bits, so the subtraction has to be done in real
  // numbers.
  pwrfX0 = 2000000000;
  pwrfZ0 = -2000000000;
  real p[3];
  pwrf_graphic_get_point(w.data(), p);
  // The origin is global and this test has no fixture, so it is set back here before it can shift
  // the points of a later test.
  pwrfX0 = pwrfZ0 = 0;
  EXPECT_EQ(p[0], (real)-4e9);
  EXPECT_EQ(p[1], 7);
  EXPECT_EQ(p[2], (real)4e9);
  PWRF_ELEMENT el{};
  // Each axis is low at a different end of the line, so the range has to be built per coordinate:
  // the low corner takes x = -5 from the first point and y = -9 from the second.
  Words line = dgnwrite::line(on(1), {-5, 6, -7}, {8, -9, 10});
  std::memcpy(el.w, line.data(), line.size() * 2);
  int32_t lo[3], hi[3];
  pwrf_el_range(&el, lo, hi);
  EXPECT_EQ(lo[0], -5);
  EXPECT_EQ(lo[1], -9);
  EXPECT_EQ(hi[2], 10);
}

// Reads every element of a file written from `elements` (after the design header).
std::vector<PWRF_ELEMENT> read_all(const std::string& path, const std::vector<Words>& elements) {
  // A file that can't be saved or opened gives an empty result, not a failure of its own, so
  // callers check the size before they index it.
  std::vector<PWRF_ELEMENT> out;
  if (!dgnwrite::save_design(path, elements)) return out;
  PWRF_FILE* f = nullptr;
  if (!pwrf_open(&f, path.c_str())) return out;
  PWRF_ELEMENT el;
  // The bound stops the loop if the reader does not report the end. The buffer is reused for each
  // read, which is why elements are copied out.
  for (int guard = 0; guard < 10000; guard++) {
    pwrf_graphic_read(f, &el);
    if (el.code == PWRF_END) break;
    out.push_back(el);
  }
  out.erase(out.begin());  // the design header
  return out;
}

Words with_type(Words w, int type, int level) {
  // The mask keeps the flag bits 7 and 15 and clears the rest, then the type goes in from bit 8
  // and the level into the low bits. The body stays as it was, since classification is what these
  // elements are for.
  w[0] = (uint16_t)((w[0] & 0x8080) | (type << 8) | level);
  return w;
}

// 0xFFFF for word20 means that the word stays as cell_header wrote it.
Words cell(const std::string& name, uint16_t word20 = 0xFFFF) {
  Words c = dgnwrite::cell_header(on(1), name, {});
  if (word20 != 0xFFFF) c[20] = word20;
  return c;
}

TEST_F(CoreTest, ElementsAreClassifiedIntoKinds) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Words base = dgnwrite::line(on(1), {0, 0, 0}, {1, 1, 1});
  dgnwrite::Symb unnamed = on(1);
  unnamed.props = 0x8000;
  // For types 5 and 66 the level decides: 66 on level 5 is a reference but on level 4 keeps its
  // type. LUM matches as the start of a name, and still does when word 20 is overwritten, while
  // PNTLT has to match whole, as PNTLTX shows. A text with the bare command prefix stays an
  // ordinary text.
  struct Case {
    Words w;
    int code;
  } cases[] = {
      {base, 3},
      {dgnwrite::line_string(on(1), {{0, 0, 0}, {1, 1, 1}}, 11), 4},
      {dgnwrite::line_string(on(1), {{0, 0, 0}, {1, 1, 1}}, 13), 4},
      {with_type(base, 5, 9), PWRF_REFERENCE},
      {with_type(base, 66, 5), PWRF_REFERENCE},
      {with_type(base, 66, 4), 66},
      {with_type(base, 5, 3), 5},
      {with_type(base, 5, 1), PWRF_COLOR_TABLE},
      {with_type(base, 9, 3), PWRF_IGNORED},
      {with_type(base, 0, 1), PWRF_IGNORED},
      {dgnwrite::cell_header(unnamed, "", {}), PWRF_UNNAMED_CELL},
      {cell("LUMXYZ"), PWRF_LIGHT_CELL},
      {cell("LUM", 0x1234), PWRF_LIGHT_CELL},
      {cell("PNTLT"), PWRF_LIGHT_CELL},
      {cell("DISTLT"), PWRF_LIGHT_CELL},
      {cell("SPOTLT"), PWRF_LIGHT_CELL},
      {cell("PNTLTX"), PWRF_IGNORED},
      {cell("TABLE"), PWRF_IGNORED},
      {dgnwrite::text(on(1), 0, 1, 1, id, {}, "$qzxrotate door"), PWRF_VIEW_CMD},
      {dgnwrite::text(on(1), 0, 1, 1, id, {}, "$qzxtranslate lift"), PWRF_VIEW_CMD},
      {dgnwrite::text(on(1), 0, 1, 1, id, {}, "$qzxlightning"), PWRF_LIGHT_CMD},
      {dgnwrite::text(on(1), 0, 1, 1, id, {}, "$qzxcontrol a"), PWRF_CONTROL_CMD},
      {dgnwrite::text(on(1), 0, 1, 1, id, {}, "$qzx"), 17},
      {dgnwrite::text(on(1), 0, 1, 1, id, {}, "plain"), 17},
  };
  std::vector<Words> elements;
  for (const auto& c : cases) elements.push_back(c.w);
  auto got = read_all(dir.file("k.dgn"), elements);
  // Ignored elements are still returned, just with another code, so there is one result per case
  // and the indexes line up.
  ASSERT_EQ(got.size(), std::size(cases));
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].code, cases[i].code) << i;
}

TEST_F(CoreTest, DeletedCutAndTruncatedElements) {
  dgnwrite::Symb gone = on(1);
  gone.deleted = true;
  // With 19 words before the vertices and 6 words for each, 600 vertices make 3619 words, far more
  // than the element buffer holds.
  std::vector<Pt> many(600);
  for (int i = 0; i < 600; i++) many[i] = {i, i, i};
  Words longer = dgnwrite::line_string(on(2), many);
  ASSERT_GT(longer.size(), 1024u);
  auto got = read_all(dir.file("c.dgn"), {dgnwrite::line(gone, {0, 0, 0}, {1, 1, 1}), longer,
                                          dgnwrite::line(on(3), {0, 0, 0}, {1, 1, 1})});
  // Three elements were written: the deleted one is dropped by the reader, and the overlong one
  // comes back shortened.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].nwords, PWRF_MAX_WORDS);
  EXPECT_TRUE(got[0].cut);
  // The header's words-to-follow count still gives the full length in the file, while nwords gives
  // what is in the buffer. Code that walks an element has to go by nwords.
  EXPECT_EQ(pwrf_el_follow(&got[0]), (int)longer.size() - 2);
  EXPECT_EQ(got[1].code, 3);
  // Getting the level 3 line intact shows that the reader moved past the whole overlong element,
  // not just the part it kept.
  EXPECT_EQ(pwrf_el_level(&got[1]), 3);
  EXPECT_FALSE(got[1].cut);

  // A file that ends inside its last element: what came before is read, then the end.
  rdtest::reset();
  dgnwrite::File file;
  file.add(dgnwrite::design_header({})).add(dgnwrite::line(on(4), {0, 0, 0}, {1, 1, 1}));
  file.add(dgnwrite::line(on(5), {0, 0, 0}, {1, 1, 1}));
  std::vector<uint8_t> bytes = file.bytes();
  // The cuts are in bytes: 2 removes just the end marker, while 5 and 20 reach into the level 5
  // line.
  for (size_t cut : {2u, 5u, 20u}) {
    // Emptying the messages for each cut keeps a warning from one round from satisfying the check
    // in the next.
    rdtest::reset();
    std::vector<uint8_t> b(bytes.begin(), bytes.end() - (long)cut);
    save_raw(dir.file("t.dgn"), b);
    PWRF_FILE* f = nullptr;
    ASSERT_NE(pwrf_open(&f, dir.file("t.dgn").c_str()), nullptr);
    PWRF_ELEMENT el;
    int levels = 0, count = 0;
    for (; count < 10; count++) {
      pwrf_graphic_read(f, &el);
      if (el.code == PWRF_END) break;
      levels = pwrf_el_level(&el);
    }
    // The count includes the design header, so 3 stands for the header and both lines, and 2 for
    // the header and the level 4 line. levels keeps the level of the last element that was read
    // whole.
    EXPECT_EQ(count, cut == 2 ? 3 : 2) << cut;  // without the end marker all three are whole
    EXPECT_EQ(levels, cut == 2 ? 5 : 4) << cut;
    if (cut > 2) {
      EXPECT_TRUE(rdtest::said("design file ends inside an element")) << cut;
    }
  }
}

TEST_F(CoreTest, AttributeDataAndMaterialName) {
  dgnwrite::Symb linked = on(1);
  // 0x1002 heads a user linkage with 2 more words, so the scan has to step over 3 words before it
  // finds the four-word link that starts with 0x0013.
  linked.attributes = {0x1002, 0x1111, 0x2222, 0x0013, 0xAAAA, 0xBBBB, 0xCCCC};
  dgnwrite::Symb material = on(1);
  // user linkage: 0x1000 | words after the first, tag, length, characters
  material.attributes = {0x1004, 0x4F5A, 5, 'b' | ('r' << 8), 'i' | ('c' << 8), 'k'};
  auto got = read_all(dir.file("a.dgn"), {dgnwrite::line(linked, {0, 0, 0}, {1, 1, 1}),
                                          dgnwrite::line(material, {0, 0, 0}, {1, 1, 1}),
                                          dgnwrite::line(on(1), {0, 0, 0}, {1, 1, 1})});
  ASSERT_EQ(got.size(), 3u);
  // the scans run as each element is read: read again one by one to look at them
  rdtest::reset();
  PWRF_FILE* f = nullptr;
  ASSERT_NE(pwrf_open(&f, dir.file("a.dgn").c_str()), nullptr);
  PWRF_ELEMENT el;
  pwrf_graphic_read(f, &el);  // header
  pwrf_graphic_read(f, &el);
  ASSERT_TRUE(pwrf_have_link);
  EXPECT_EQ(pwrf_link_dat[0], 0x0013);
  EXPECT_EQ(pwrf_link_dat[3], 0xCCCC);
  PWRF_PLACEHEAD head;
  pwrf_place_head(&el, f, &head);
  // The head points at the global link array and holds no copy, so its contents are to be used
  // before a later read replaces them.
  EXPECT_EQ(head.link, pwrf_link_dat);
  pwrf_graphic_read(f, &el);
  // The scan results are globals, so each read has to clear what the previous element left: here
  // the link is gone, and after the next read the material name is too.
  EXPECT_FALSE(pwrf_have_link);
  EXPECT_STREQ(atch_mat, "brick");
  PWRF_CPLXHEAD ch;
  pwrf_cplx_head(&el, f, &ch);
  EXPECT_STREQ(ch.material, "brick");
  EXPECT_EQ(ch.link, nullptr);
  pwrf_graphic_read(f, &el);
  EXPECT_STREQ(atch_mat, "");
}

TEST_F(CoreTest, PlaceHeadTakesTheElementsSymbology) {
  dgnwrite::Symb s = on(7, 42);
  s.weight = 3;
  s.style = 2;
  auto got = read_all(dir.file("h.dgn"), {dgnwrite::line(s, {0, 0, 0}, {1, 1, 1})});
  ASSERT_EQ(got.size(), 1u);
  PWRF_FILE f{};
  f.ref_number = 4;
  f.colors_loaded = 1;
  // Just this entry is filled in, so the rgb value in the head can only have come from the file's
  // own table at the element's colour index.
  f.colors[42] = 0x123456;
  PWRF_PLACEHEAD h;
  pwrf_place_head(&got[0], &f, &h);
  EXPECT_EQ(h.level, 7);
  EXPECT_EQ(h.color, 42);
  EXPECT_EQ(h.rgb, 0x123456);
  EXPECT_EQ(h.rgb2, 0x0066E5);
  EXPECT_EQ(h.ref, 4);
  // The colour sits above bit 8, the weight above bit 3 and the style in the low three bits: 42, 3
  // and 2 give 0x2A1A.
  EXPECT_EQ(h.symb, (42 << 8) | (3 << 3) | 2);
  int32_t rgb = 0, second = 0;
  f.colors_loaded = 0;
  // Without a loaded table the result is null and the colour is white, even for an index past the
  // end of a table.
  EXPECT_EQ(pwrf_map_color(&f, 300, &rgb, &second), nullptr);
  EXPECT_EQ(rgb, 0xFFFFFF);
  f.colors_loaded = 1;
  f.colors[255] = 7;
  // An index past the table is clamped to the last entry, 255. Wrapping it would give 1000 & 255 =
  // 232, whose entry is 0, not 7.
  EXPECT_EQ(pwrf_map_color(&f, 1000, &rgb, &second), f.colors);
  EXPECT_EQ(rgb, 7);
}

TEST_F(CoreTest, SharedCellsExpandAfterTheFileUnderTheirTransform) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double turn2[9] = {0, -2, 0, 2, 0, 0, 0, 0, 2};  // quarter turn, scale 2
  // In the level mask, bit 0 stands for level 1, so 6 means levels 2 and 3. The lowest of them is
  // the base for instances with relative levels.
  auto def = dgnwrite::shared_cell_definition(on(1), "BOX", 6u, 0,  // lowest level 2
                                              {line(3, {10, 0, 0}, {20, 5, 0}, 9)});
  dgnwrite::Symb gone = on(3);
  gone.deleted = true;
  // The complex flag marks the deleted line as a component, so that it belongs to the definition
  // it is inserted into.
  gone.complex = true;
  def.insert(def.begin() + 1, dgnwrite::line(gone, {0, 0, 0}, {1, 1, 1}));
  // Word 18 of the header holds the cell's length. It has to grow with the inserted component, or
  // the last component would fall outside the cell.
  def[0][18] = (uint16_t)(def[0][18] + def[1].size());
  std::vector<Words> elements = def;
  elements.push_back(dgnwrite::shared_cell_instance(on(6, 77), "BOX", 0, id, {1000, 0, 0}));
  // Flags 1 and 8 together make the components take the instance's level and colour. Flag 2 on the
  // next instance shifts levels instead, and flags of 0 leave the components as defined.
  elements.push_back(dgnwrite::shared_cell_instance(on(6, 77), "BOX", 1 | 8, turn2, {0, 500, 0}));
  elements.push_back(dgnwrite::shared_cell_instance(on(10), "BOX", 2, id, {0, 0, 0}));
  elements.push_back(dgnwrite::shared_cell_instance(on(5), "NONE", 0, id, {0, 0, 0}));
  elements.push_back(line(2, {1, 2, 3}, {4, 5, 6}));
  ASSERT_TRUE(dgnwrite::save_design(dir.file("s.dgn"), elements));
  PWRF_FILE* m = open_recording(dir.file("s.dgn"));
  pwrf_load_geometry(m);
  // Four instances and a line were written after the definition, but NONE has no definition and
  // places nothing. The deleted component does not appear under any instance either.
  ASSERT_EQ(seen().size(), 4u);
  EXPECT_EQ(seen()[0].level, 2);  // the plain line first; instances after the file
  // newest instance first; its levels moved by (instance level - lowest level of the cell)
  EXPECT_EQ(seen()[1].level, 3 + 10 - 2);
  // level and colour of the instance, turned and scaled
  EXPECT_EQ(seen()[2].level, 6);
  EXPECT_EQ(seen()[2].symb >> 8, 77);
  EXPECT_NEAR(seen()[2].lo[0], 0, 1e-3);
  // The component's first point (10, 0) turns and scales to (0, 20), and the instance's origin
  // moves it to (0, 520). The second point lands at x = -10, so lo is the first point of the line
  // and not its minimum.
  EXPECT_NEAR(seen()[2].lo[1], 520, 1e-3);
  EXPECT_EQ(seen()[3].level, 3);
  EXPECT_EQ(seen()[3].symb >> 8, 9);
  EXPECT_NEAR(seen()[3].lo[0], 1010, 1e-3);
  // The current transform is a global pointer. Left set, it would also move elements that are
  // placed later.
  EXPECT_EQ(shared_cell_xform, nullptr);
}

TEST_F(CoreTest, SharedCellPlacingItselfIsBounded) {
  const double id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  dgnwrite::Symb comp = on(1);
  comp.complex = true;
  // The definition contains an instance of itself, shifted by 1 in x, so the position of a placed
  // line tells how deep it was nested.
  Words inner = dgnwrite::shared_cell_instance(comp, "LOOP", 0, id, {1, 0, 0});
  struct Case {
    int self_instances;
    size_t placed;
    const char* message;
  } cases[] = {
      {1, 17, "shared cell <LOOP"},  // the instance and sixteen nested ones
      {3, 100001, "too many nested shared cells"},
  };
  for (const auto& c : cases) {
    rdtest::reset();
    std::vector<Words> comps{line(1, {0, 0, 0}, {1, 1, 1})};
    for (int i = 0; i < c.self_instances; i++) comps.push_back(inner);
    std::vector<Words> elements = dgnwrite::shared_cell_definition(on(1), "LOOP", 1, 0, comps);
    elements.push_back(dgnwrite::shared_cell_instance(on(1), "LOOP", 0, id, {0, 0, 0}));
    ASSERT_TRUE(dgnwrite::save_design(dir.file("loop.dgn"), elements));
    PWRF_FILE* m = open_recording(dir.file("loop.dgn"));
    pwrf_load_geometry(m);
    EXPECT_EQ(seen().size(), c.placed) << c.self_instances;
    EXPECT_TRUE(rdtest::said(c.message)) << c.self_instances;
    if (c.self_instances == 1) {
      // The last line placed is the deepest: sixteen shifts of 1 put it at x = 16.
      EXPECT_NEAR(seen().back().lo[0], 16, 1e-3);
    }
  }
}

TEST_F(CoreTest, UnreadHandsTheElementBack) {
  ASSERT_TRUE(dgnwrite::save_design(dir.file("u.dgn"), {line(1, {0, 0, 0}, {1, 1, 1}),
                                                        line(2, {0, 0, 0}, {1, 1, 1})}));
  PWRF_FILE* f = nullptr;
  ASSERT_NE(pwrf_open(&f, dir.file("u.dgn").c_str()), nullptr);
  PWRF_ELEMENT el, again;
  pwrf_read_next(f, &el);  // header
  pwrf_read_next(f, &el);
  // Taken after the read, so an element that is handed back and read again must not be counted
  // twice.
  long count = pwrf_element_count;
  pwrf_unread(f, &el);
  EXPECT_EQ(pwrf_read_next(f, &again), 1);
  EXPECT_EQ(pwrf_element_count, count);
  EXPECT_EQ(std::memcmp(again.w, el.w, 2 * el.nwords), 0);
  // The element handed back is delivered once. After it, reading goes on in the file with the
  // level 2 line.
  pwrf_read_next(f, &again);
  EXPECT_EQ(pwrf_el_level(&again), 2);
}

}  // namespace

namespace {

TEST_F(CoreTest, ElementWordsOfEveryShortLengthAreReadExactly) {
  // Bodies of 0 to 40 words and a few longer ones: the copy moves words in blocks, the
  // last one overlapping, so every length must come through whole and nothing more.
  std::vector<int> follows;
  for (int n = 0; n <= 40; n++) follows.push_back(n);
  // The last length, with its two header words, fills the buffer exactly and must still not be
  // marked as cut.
  for (int n : {63, 64, 65, 127, 500, PWRF_MAX_WORDS - 3, PWRF_MAX_WORDS - 2})
    follows.push_back(n);
  std::vector<Words> elements;
  for (size_t e = 0; e < follows.size(); e++) {
    // Word 1 counts the words after the first two, so a body of n words makes an element of n + 2.
    Words w(2 + (size_t)follows[e]);
    w[0] = (uint16_t)(3 << 8 | 1);
    w[1] = (uint16_t)follows[e];
    // Neighbouring words differ by 31 and the same word in the next element by 977, so a shifted
    // copy or words left from an earlier element show up. Word 2 is 63 in the first element and
    // 1040 in the second.
    for (size_t i = 2; i < w.size(); i++) w[i] = (uint16_t)(e * 977 + i * 31 + 1);
    elements.push_back(w);
  }
  auto got = read_all(dir.file("lengths.dgn"), elements);
  ASSERT_EQ(got.size(), elements.size());
  for (size_t e = 0; e < got.size(); e++) {
    ASSERT_EQ(got[e].nwords, (int)elements[e].size()) << follows[e];
    EXPECT_FALSE(got[e].cut) << follows[e];
    EXPECT_TRUE(std::equal(elements[e].begin(), elements[e].end(), got[e].w)) << follows[e];
  }
}

}  // namespace
