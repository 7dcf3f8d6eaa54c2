// Checks of the DGN fixture writer: D-floating values and orientations decoded with the
// readers' rules give back what was written, Radix-50 names match the readers'
// constants, lengths chain as the readers walk them, and an independent DGN reader
// (ogrinfo) sees the elements and coordinates that were written.
#include "tests/support/dgnwrite/dgnwrite.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

// Each test builds elements in memory and inspects their words through small decoders written
// here, so an encoding error is not hidden by sharing code with the builders. decode_dfloat,
// get_i32, decode_quaternion and range_box turn words back into numbers, and the tests compare
// these with the inputs. The last test goes through a real file instead: it saves a design in a
// scratch directory, runs ogrinfo on it and parses the printed listing. That test is skipped when
// the tool is absent, while the others need no outside program.
extern char** environ;

namespace {

using namespace dgnwrite;
namespace fs = std::filesystem;

// With this orientation an ellipse, arc or text lies unrotated in the xy plane, so expected
// coordinates follow directly from centre, radius and angle.
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The readers' D-floating decoding: all-zero words give 0; otherwise sign in bit 15 of
// w0, exponent in bits 7-14 plus 894, fraction the 55 bits of w0 bits 0-6 and w1..w3
// without their last three.
double decode_dfloat(const uint16_t* w) {
  // The bias below would turn four zero words into 2^-129, so zero needs its own case.
  if (!w[0] && !w[1] && !w[2] && !w[3]) return 0.0;
  uint64_t sign = w[0] >> 15;
  // D-floating reads its fraction as 0.1f with excess 128, so 1.f has excess 129, and 1023 - 129 =
  // 894. For 1.0, w0 = 0x4080 gives 129 + 894 = 1023, the exponent of an IEEE 1.0.
  uint64_t exp = ((w[0] >> 7) & 0xFF) + 894;
  uint64_t frac = ((uint64_t)(w[0] & 0x7F) << 48) | ((uint64_t)w[1] << 32) |
                  ((uint64_t)w[2] << 16) | w[3];
  // The shift by 3 reduces 55 fraction bits to the 52 of a double. Nothing is lost for values that
  // came from a double, as long as the writer leaves those three bits zero.
  return std::bit_cast<double>((sign << 63) | (exp << 52) | (frac >> 3));
}

// The halves are joined as unsigned, then converted: {0xFFFF, 0xFF9C} gives -100.
int32_t get_i32(const uint16_t* w) { return (int32_t)(((uint32_t)w[0] << 16) | w[1]); }

// The readers' orientation: four 32-bit values / 2147483647 into m0..m8.
void decode_quaternion(const uint16_t* w, double m[9]) {
  // q[0] is the scalar part. The signs below give the transpose of the common quaternion-to-matrix
  // formula, so a turn of +90 degrees about z, with m[1] = -1, needs q[0] = 0.7071 and q[3] =
  // -0.7071.
  double q[4];
  for (int i = 0; i < 4; i++) q[i] = get_i32(w + 2 * i) / 2147483647.0;
  m[0] = q[0] * q[0] + q[1] * q[1] - q[2] * q[2] - q[3] * q[3];
  m[1] = 2 * (q[0] * q[3] + q[1] * q[2]);
  m[2] = 2 * (q[1] * q[3] - q[0] * q[2]);
  m[3] = 2 * (q[1] * q[2] - q[0] * q[3]);
  m[4] = q[0] * q[0] - q[1] * q[1] + q[2] * q[2] - q[3] * q[3];
  m[5] = 2 * (q[2] * q[3] + q[0] * q[1]);
  m[6] = 2 * (q[1] * q[3] + q[0] * q[2]);
  m[7] = 2 * (q[2] * q[3] - q[0] * q[1]);
  m[8] = q[0] * q[0] - q[1] * q[1] - q[2] * q[2] + q[3] * q[3];
}

TEST(DgnwriteDfloat, ReadsBackExactly) {
  // The value just below 2.0 has all 52 fraction bits set, so losing even one bit while packing
  // would show. The others cover both signs and magnitudes near both ends of the D-floating range.
  const double values[] = {1.0,     -1.0,   0.5,     3.141592653589793, 1e-30, -2.5e30,
                           123456.789, 1e-38, 1.0 / 3, std::nextafter(2.0, 0.0), 4.0e37};
  for (double v : values) {
    Words w;
    // put_dfloat grows an empty vector to hold its four words. The size is asserted before
    // decoding because decode_dfloat reads w[0] to w[3] unconditionally.
    put_dfloat(w, 0, v);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(decode_dfloat(w.data()), v) << v;
  }
  Words one;
  put_dfloat(one, 0, 1.0);
  EXPECT_EQ(one, (Words{0x4080, 0, 0, 0}));  // the well-known D-floating 1.0
}

TEST(DgnwriteDfloat, OutOfRangeValuesAreZeroOrLargest) {
  // The top exponent field 255 stands for 2^(255 - 129) = 2^126, here with every fraction bit of a
  // double set. At the other end field 1 gives 2^-128, the smallest magnitude kept; 2^-129 would
  // need field 0 and becomes zero.
  const double largest = std::ldexp(2.0 - std::ldexp(1.0, -52), 126);
  struct Case {
    double in, out;
  } cases[] = {{0.0, 0.0},
               {-0.0, 0.0},
               {1e-300, 0.0},
               {std::ldexp(1.0, -129), 0.0},
               {std::ldexp(1.0, -128), std::ldexp(1.0, -128)},
               {5e-324, 0.0},
               {std::nan(""), 0.0},
               {1e300, largest},
               {-HUGE_VAL, -largest}};
  for (const Case& c : cases) {
    Words w;
    put_dfloat(w, 0, c.in);
    EXPECT_EQ(decode_dfloat(w.data()), c.out) << c.in;
    if (c.out == 0.0) {
      // All-zero words are the one pattern that decode_dfloat reads as 0, so negative zero, NaN
      // and underflow must leave no sign or fraction bits behind.
      EXPECT_EQ(w, (Words{0, 0, 0, 0})) << c.in;
    }
  }
}

TEST(DgnwriteQuaternion, ReadersMatrixIsTheGivenRotation) {
  const double c = std::cos(0.5), s = std::sin(0.5);
  // A rotation by 1 radian about the axis k = (1, 2, 2)/3: cos I + sin [k]x + (1 - cos) k k^T.
  const double k[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, co = std::cos(1.0), si = std::sin(1.0);
  // The cross-product matrix [k]x in row-major order. In the loop below, i / 3 is the row, i % 3
  // the column, and i % 4 == 0 picks the diagonal entries 0, 4 and 8.
  const double cross[9] = {0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0};
  double general[9];
  for (int i = 0; i < 9; i++)
    general[i] = (i % 4 == 0 ? co : 0) + si * cross[i] + (1 - co) * k[i / 3] * k[i % 3];
  // For a half turn the trace is -1 and the scalar part, from 4 * q0^2 = 1 + trace, is 0, so the
  // writer cannot divide by it. The turns about z, x and y each leave a different component as the
  // only nonzero one; the turn about (1, 1, 0) leaves two equal ones.
  const std::vector<std::vector<double>> rotations = {
      {1, 0, 0, 0, 1, 0, 0, 0, 1},
      {0, -1, 0, 1, 0, 0, 0, 0, 1},    // 90 degrees about z
      {1, 0, 0, 0, c, -s, 0, s, c},     // about x
      {c, 0, s, 0, 1, 0, -s, 0, c},     // about y
      {-1, 0, 0, 0, -1, 0, 0, 0, 1},   // half turns: no positive trace
      {1, 0, 0, 0, -1, 0, 0, 0, -1},
      {-1, 0, 0, 0, 1, 0, 0, 0, -1},
      {0, 1, 0, 1, 0, 0, 0, 0, -1},
      {general, general + 9},
  };
  for (size_t r = 0; r < rotations.size(); r++) {
    Words w;
    put_quaternion(w, 0, rotations[r].data());
    ASSERT_EQ(w.size(), 8u);
    double m[9];
    decode_quaternion(w.data(), m);
    // Matrices are compared rather than quaternion words because q and -q describe the same
    // rotation. The tolerance leaves room for rounding to steps of 1/2147483647, about 5e-10.
    for (int i = 0; i < 9; i++) EXPECT_NEAR(m[i], rotations[r][i], 1e-8) << r << " m" << i;
  }
}

TEST(DgnwriteRadix50, MatchesTheReadersNameConstants) {
  // Three characters pack as a * 1600 + b * 40 + c, with letters from A = 1 and space = 0. "LUM"
  // is 12 * 1600 + 21 * 40 + 13 = 20053 = 0x4E55. Lower case folds to upper, and a short string is
  // padded with spaces, so "LT" equals "LT ".
  const std::map<std::string, uint16_t> names = {
      {"LUM", 0x4E55}, {"PNT", 0x6644}, {"LT ", 0x4E20}, {"DIS", 0x1A7B},
      {"TLT", 0x7EF4}, {"SPO", 0x794F}, {"lum", 0x4E55}, {"LT", 0x4E20},
      {"", 0},         {"9.$", 39 * 1600 + 28 * 40 + 27}};
  for (const auto& [text, value] : names) EXPECT_EQ(radix50(text.c_str()), value) << text;

  // A cell name is cut into groups of three: "PNT" goes to word 19 and "LT", padded, to word 20.
  Words cell = cell_header({}, "PNTLT", {});
  EXPECT_EQ(cell[19], 0x6644);
  EXPECT_EQ(cell[20], 0x4E20);
  EXPECT_EQ(cell_header({}, "", {})[19], 0);
}

// Range box of an element: six 32-bit values stored with the sign bit inverted.
std::vector<int32_t> range_box(const Words& w) {
  std::vector<int32_t> v;
  // Inverting the sign bit makes unsigned order match signed order; a second inversion restores
  // the value. For example, -5 is stored as 0x7FFFFFFB.
  for (int i = 0; i < 6; i++) v.push_back((int32_t)((uint32_t)get_i32(&w[2 + 2 * i]) ^ 0x80000000u));
  return v;
}

TEST(DgnwriteElement, HeaderWordsAndAttributeData) {
  Symb s;
  s.level = 7;
  s.color = 200;
  s.weight = 3;
  s.style = 2;
  s.complex = true;
  s.props = 0x8000;
  s.attributes = {0x1007, 0x4F5A, 1, 2};
  Words w = line_string(s, {{-5, 10, -20}, {7, -3, 40}});
  EXPECT_EQ(w[0], (4 << 8) | 0x80 | 7);
  EXPECT_EQ(w[1], w.size() - 2);
  // Word 15 counts from word 16, not from the start of the element, hence the added 16.
  EXPECT_EQ(16u + w[15], w.size() - 4);  // attribute data starts after the vertices
  EXPECT_EQ(w[16], 0x8000);
  EXPECT_EQ(w[17], (200 << 8) | (3 << 3) | 2);
  // Low and high are taken per axis, and the two points are chosen so that neither is a corner of
  // the box.
  EXPECT_EQ(range_box(w), (std::vector<int32_t>{-5, -3, -20, 7, 10, 40}));
  EXPECT_EQ(Words(w.end() - 4, w.end()), s.attributes);

  Symb gone;
  gone.deleted = true;
  Words deleted = line(gone, {}, {});
  EXPECT_EQ(deleted[0] & 0x8000, 0x8000);
  // 18 header words plus two points of three coordinates, two words each, and no attributes: 18 +
  // 12 = 30.
  EXPECT_EQ(deleted.size(), 30u);
}

TEST(DgnwriteElement, DesignHeaderIsAThreeDimensionalHeader) {
  Header h;
  h.views[2].displayed = true;
  h.views[2].origin = {-100, 200, 300};
  Words w = design_header(h);
  EXPECT_EQ(w[0] >> 8, 9);
  EXPECT_EQ(w[0] & 0xC0, 0xC0);
  EXPECT_EQ(w[0] & 0x3F, 8);
  EXPECT_EQ(w[1] + 2u, w.size());
  EXPECT_EQ(get_i32(&w[556]), 10);
  EXPECT_EQ(get_i32(&w[558]), 1000);
  EXPECT_EQ(w[560], 'm');
  EXPECT_EQ(w[561], 'm' | ('m' << 8));
  // View blocks start at word 23 and take 59 words each, so view 2 starts at word 141. Within a
  // block the origin is at +5 and the conversion at +53.
  const size_t v2 = 23 + 59 * 2;
  EXPECT_EQ(w[v2] & 0x80, 0x80);
  EXPECT_EQ(w[23] & 0x80, 0);
  EXPECT_EQ(get_i32(&w[v2 + 5]), -100);
  EXPECT_EQ(decode_dfloat(&w[v2 + 53]), 1.0);
}

// The readers skip a shared-cell definition to (word 18 - words to follow) * 2 + 34
// bytes past the end of its header, and walk a light cell's components while
// word 18 - word 1 + 17 words remain.
TEST(DgnwriteElement, DescriptionLengthsCoverTheComponents) {
  Symb c;
  const std::vector<Words> comps = {line(c, {0, 0, 0}, {10, 0, 0}),
                                    shape(c, {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 0, 0}})};
  const size_t comp_words = comps[0].size() + comps[1].size();

  std::vector<Words> def = shared_cell_definition({}, "BOX", 1u << 4, 0, comps);
  ASSERT_EQ(def.size(), 3u);
  const Words& h = def[0];
  // Word 18 is (header size - 19) + component words and word 1 is header size - 2, so their
  // difference is component words - 17. Doubled, plus 34, that is the components' length in bytes,
  // whatever the header size.
  EXPECT_EQ(((long)h[18] - h[1]) * 2 + 34, (long)comp_words * 2);
  // Bit 4 shows up in the first word of the mask, so this mask is stored low word first, unlike
  // coordinates.
  EXPECT_EQ(h[22], 1u << 4);
  EXPECT_EQ(h[82], 'B' | ('O' << 8));
  // The components were built without the complex flag, so shared_cell_definition itself must set
  // it.
  for (size_t i = 1; i < def.size(); i++) EXPECT_EQ(def[i][0] & 0x80, 0x80);

  Words cell = cell_header({}, "PNTLT", comps);
  EXPECT_EQ((long)cell[18] - cell[1] + 17, (long)comp_words);
  Words chain = complex_header_for({}, 12, comps);
  EXPECT_EQ(chain[19], 2);
  EXPECT_EQ((long)chain[18] - chain[1] + 17, (long)comp_words);
  // The header's box is the union of its components' boxes: x up to 10 comes from the line, y up
  // to 5 from the shape.
  EXPECT_EQ(range_box(chain), (std::vector<int32_t>{0, 0, 0, 10, 5, 0}));
}

TEST(DgnwriteFile, ElementsLittleEndianThenEndMarker) {
  File f;
  f.add(Words{0x0102, 0x0304});
  f.add(std::vector<Words>{{0xA0B0}});
  EXPECT_EQ(f.bytes(), (std::vector<uint8_t>{2, 1, 4, 3, 0xB0, 0xA0, 0xFF, 0xFF}));
  // A path that cannot be opened is reported by the return value.
  EXPECT_FALSE(f.save("/nonexistent-dir/x.dgn"));
}

// ---- Independent check with ogrinfo ----

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string d; std::getline(dirs, d, ':');)
    if (!d.empty() && access((d + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a program found on PATH and gives its standard output.
std::string run(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::vector<char*> argv;
  // The pointers refer to the strings in args, which outlive the spawn. The cast only suits the
  // signature of posix_spawnp.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write end before reading, or read would never report end of file
  // after the child exits.
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  close(out[0]);
  // Waiting comes after the pipe is drained: a child with more output than the pipe holds would
  // block on writing while the parent waited. If the spawn failed there is no child, and the
  // result is empty.
  if (rc == 0) waitpid(pid, nullptr, 0);
  return text;
}

struct ScratchFile {
  fs::path dir;
  ScratchFile() {
    std::string t = (fs::temp_directory_path() / "dgnwrite-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so t must be writable. On failure dir stays
    // empty, which the test asserts against and the destructor skips.
    if (mkdtemp(t.data())) dir = t;
  }
  ~ScratchFile() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

TEST(DgnwriteOgr, IndependentReaderSeesTheWrittenElements) {
  if (!on_path("ogrinfo")) GTEST_SKIP() << "ogrinfo (gdal-bin) not on PATH";
  ScratchFile scratch;
  ASSERT_FALSE(scratch.dir.empty());
  const std::string path = (scratch.dir / "fixture.dgn").string();

  Symb s;
  s.level = 12;
  s.color = 4;
  Symb comp = s;
  comp.complex = true;
  // The two components close a half disc: the line runs from x = 0 to 20000, and the arc of radius
  // 10000 about x = 10000 returns from there to 0.
  const std::vector<Words> chain = {line_string(comp, {{0, 0, 0}, {20000, 0, 0}}),
                                    arc(comp, 0, 180, 10000, 10000, kIdentity, {10000, 0, 0})};
  std::vector<Words> els = {
      line(s, {10000, 20000, 30000}, {40000, 50000, 60000}),
      line_string(s, {{123456, -654321, 1000}, {200000, 0, 0}, {300000, 100000, 5000}}),
      shape(s, {{0, 0, 0}, {10000, 0, 0}, {10000, 10000, 0}, {0, 0, 0}}),
      ellipse(s, 50000, 20000, kIdentity, {100000, 200000, 300000}),
      arc(s, 30, -90, 40000, 40000, kIdentity, {-100000, 0, 0}),
      text(s, 3, 1000, 2000, kIdentity, {70000, 80000, -90000}, "Fixture text"),
      complex_header_for(s, 14, chain)};
  // Components must directly follow their header, which is last in els, because its description
  // length counts the words that come next.
  els.insert(els.end(), chain.begin(), chain.end());
  ASSERT_TRUE(save_design(path, els));

  const std::string out = run({"ogrinfo", "-al", "-q", path});
  std::map<int, int> per_type;
  const std::string type_field = "Type (Integer) = ";
  for (size_t at = out.find(type_field); at != std::string::npos;
       at = out.find(type_field, at + 1))
    per_type[std::atoi(out.c_str() + at + type_field.size())]++;
  // The chain adds a second line string and a second arc to the file, yet types 4 and 16 are
  // expected once: the reader folds components into the type 14 feature.
  EXPECT_EQ(per_type, (std::map<int, int>{{3, 1}, {4, 1}, {6, 1}, {14, 1}, {15, 1}, {16, 1}, {17, 1}}))
      << out;
  EXPECT_NE(out.find("Level (Integer) = 12"), std::string::npos);
  EXPECT_NE(out.find("ColorIndex (Integer) = 4"), std::string::npos);

  // Coordinates come out in master units: 10 sub-units of 1000 positional units. The
  // vertices of the first geometry after a marker in the listing:
  auto vertices = [&out](const std::string& marker) {
    std::vector<std::vector<double>> v;
    size_t at = out.find(marker);
    if (at == std::string::npos) return v;
    std::istringstream lines(out.substr(at));
    std::string list;
    for (std::string l; list.empty() && std::getline(lines, l);)
      for (const char* kind : {"  POINT", "  LINESTRING", "  POLYGON"})
        if (l.rfind(kind, 0) == 0 && l.find('(') != std::string::npos)
          list = l.substr(l.find('('), l.find(')') - l.find('('));
    // The text runs from the first "(" to the first ")", so a polygon gives its first ring. With
    // brackets and commas blanked, "(1 2 3,4 5 6" reads as two triples.
    std::replace_if(list.begin(), list.end(), [](char c) { return c == '(' || c == ','; }, ' ');
    std::istringstream in(list);
    for (double x, y, z; in >> x >> y >> z;) v.push_back({x, y, z});
    return v;
  };
  auto near = [](const std::vector<std::vector<double>>& got, size_t i, std::vector<double> want) {
    // SIZE_MAX asks for the last vertex and passes this bounds check, so the caller must first
    // make sure that the list is not empty.
    if (i >= got.size() && i != SIZE_MAX) return false;
    const std::vector<double>& p = i == SIZE_MAX ? got.back() : got[i];
    for (size_t k = 0; k < 3; k++)
      if (std::fabs(p[k] - want[k]) > 1e-6) return false;
    return true;
  };
  // 123456 units / 10000 = 12.3456. One positional unit is 1e-4 master units, so the 1e-6
  // tolerance catches an error of a single unit.
  EXPECT_TRUE(near(vertices("Type (Integer) = 4"), 0, {12.3456, -65.4321, 0.1})) << out;
  EXPECT_TRUE(near(vertices("Type (Integer) = 3"), 1, {4, 5, 6})) << out;
  EXPECT_TRUE(near(vertices("Text (String) = Fixture text"), 0, {7, 8, -9})) << out;
  // The arc starts at 30 degrees and turns clockwise by 90 (a negative sweep is stored as
  // sign and magnitude): it runs from centre + r(cos 30, sin 30) to centre + r(cos -60, sin -60).
  const auto arc_pts = vertices("Type (Integer) = 16");
  ASSERT_FALSE(arc_pts.empty()) << out;
  EXPECT_TRUE(near(arc_pts, 0, {-10 + 4 * std::cos(M_PI / 6), 2, 0})) << out;
  // The end point reveals the direction: a sweep read as +90 would end at 120 degrees, near (-12,
  // 3.46), instead of (-8, -3.46).
  EXPECT_TRUE(near(arc_pts, SIZE_MAX, {-8, -4 * std::sin(M_PI / 3), 0})) << out;
}

}  // namespace
