// The image pack's conversions, data type choice, freeing and writing, and the colour
// quantiser's table: cases from the documented rules, with small images made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "mated/impack.h"
#include "rqx/rqx.h"

namespace {

// Copies the values into a malloc buffer that the pack then holds; the tests never free it
// themselves. The extra byte keeps the request above zero for an empty vector.
uint8_t* plane_of(const std::vector<uint8_t>& values) {
  auto* p = static_cast<uint8_t*>(std::malloc(values.size() + 1));
  std::memcpy(p, values.data(), values.size());
  return p;
}

// A 24-bit pack of the given pixels (one line).
impack* rgb_pack(const std::vector<std::array<uint8_t, 3>>& pixels, int width = 0) {
  impack* p = nullptr;
  EXPECT_EQ(imp_alloc(&p), IMP_OK);
  const int n = static_cast<int>(pixels.size());
  // Width 0 means one line as wide as the pixel count. Otherwise the count must be a multiple of
  // the width: 12 pixels at width 4 make 3 lines. At least one pixel is needed, because the width
  // is a divisor below.
  p->width = width ? width : n;
  p->height = n / p->width;
  p->size = n;
  std::vector<uint8_t> r, g, b;
  for (auto& px : pixels) {
    r.push_back(px[0]);
    g.push_back(px[1]);
    b.push_back(px[2]);
  }
  p->red_plane = plane_of(r);
  p->green_plane = plane_of(g);
  p->blue_plane = plane_of(b);
  p->standard = RQX_STD_CALV;
  p->data_type = RQX_DT_RGB_BYTERUNS;
  return p;
}

// One line of grey values with no colour table. The standard and data type stay at the -1 that
// imp_alloc gives, which lets the type choice test see whether a refused conversion changed them.
impack* grey_pack(const std::vector<uint8_t>& values) {
  impack* p = nullptr;
  EXPECT_EQ(imp_alloc(&p), IMP_OK);
  p->width = static_cast<int>(values.size());
  p->height = 1;
  p->size = p->width;
  p->index_plane = plane_of(values);
  return p;
}

std::vector<uint8_t> index_of(const impack* p) { return {p->index_plane, p->index_plane + p->size}; }

TEST(ImagePack, AllocGivesTheEmptyRecordAndFreeClearsThePointer) {
  impack* p = nullptr;
  ASSERT_EQ(imp_alloc(&p), IMP_OK);
  EXPECT_EQ(p->standard, -1);
  EXPECT_EQ(p->data_type, -1);
  EXPECT_EQ(p->num_colours, 0);
  EXPECT_EQ(p->name, nullptr);
  EXPECT_EQ(p->sanity, IMP_SANITY);
  EXPECT_EQ(imp_free(&p), IMP_OK);
  EXPECT_EQ(p, nullptr);
}

TEST(ImagePack, FreeRefusesNullAndInsaneRecords) {
  impack* none = nullptr;
  EXPECT_EQ(imp_free(&none), IMP_NULL_PACK);
  impack* p = nullptr;
  ASSERT_EQ(imp_alloc(&p), IMP_OK);
  p->sanity = 0xdeadbeef;
  // The second pointer shows that a refused free does not clear the caller's pointer, as a
  // successful one does.
  impack* kept = p;
  EXPECT_EQ(imp_free(&p), IMP_NULL_PACK);
  EXPECT_EQ(p, kept);  // left alone, nothing freed
  // The mark has to be put back, or the record could not be freed at all.
  p->sanity = IMP_SANITY;
  EXPECT_EQ(imp_free(&p), IMP_OK);
}

TEST(ImagePack, ErrorTextsByCode) {
  EXPECT_STREQ(impack_error_texts[0], "");
  EXPECT_STREQ(impack_error_texts[1], "");
  EXPECT_STREQ(impack_error_texts[2], "Ran out of memory");
  EXPECT_STREQ(impack_error_texts[9], "Invalid parameter flag");
  EXPECT_STREQ(impack_error_texts[16], "Merging non-equivalent impacks");
  // The codes index this array directly, and a null entry after code 16 ends it.
  EXPECT_EQ(impack_error_texts[17], nullptr);
}

// Data type choice and the colour count: an 8-bit grey line turned into an 8-bit colour
// image gets a ramp of as many entries as the count the conversion settles on.
struct TypeCase {
  const char* what;
  // The colour count here is the one asked for; the entries below are what the table ends up with,
  // 0 when the conversion is refused.
  int standard, data_type, automatic, colours;
  int result, stored_type, entries;
};

TEST(ImagePack, DataTypeChoiceAndColourCounts) {
  const TypeCase cases[] = {
      {"automatic, 1 colour becomes 256", RQX_STD_TIFF, RQX_DT_BYTE, 1, 1, 0, RQX_DT_BYTERUNS, 256},
      {"automatic, 300 colours become 256", RQX_STD_CALV, RQX_DT_BYTE, 1, 300, 0, RQX_DT_BYTERUNS, 256},
      {"automatic keeps 16", RQX_STD_TGA, RQX_DT_BYTE, 1, 16, 0, RQX_DT_BYTERUNS, 16},
      {"automatic GIF is 8-bit compressed", RQX_STD_GIF, RQX_DT_RGB, 1, 16, 0, RQX_DT_BYTERUNS, 16},
      {"without automatic 1 colour is refused", RQX_STD_TIFF, RQX_DT_BYTE, 0, 1, 9, -1, 0},
      {"without automatic 300 colours are refused", RQX_STD_TIFF, RQX_DT_BYTERUNS, 0, 300, 9, -1, 0},
      {"without automatic 256 is taken", RQX_STD_PCX, RQX_DT_BYTE, 0, 256, 0, RQX_DT_BYTE, 256},
      {"GIF takes only compressed 8-bit", RQX_STD_GIF, RQX_DT_BYTE, 0, 16, 10, -1, 0},
      {"BMP takes no compressed 24-bit", RQX_STD_BMP, RQX_DT_RGB_BYTERUNS, 0, 16, 10, -1, 0},
      {"standard 6 is refused", 6, RQX_DT_BYTE, 0, 16, 11, -1, 0},
      {"standard -1 is refused", -1, RQX_DT_BYTE, 1, 16, 11, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    impack* p = grey_pack({0, 128, 255});
    // The last error is a global, so it is cleared to keep one case's code from satisfying the
    // check of the next.
    imp_last_error = 0;
    EXPECT_EQ(imp_convert(p, c.standard, c.data_type, 0, c.automatic, IMP_CLOSEST, c.colours, 1.0, 0, 0,
                          nullptr, 0, 0, nullptr),
              c.result);
    EXPECT_EQ(p->data_type, c.stored_type);
    // Three pixels still give 256 entries when 256 is settled on: the ramp follows the count, not
    // the colours present in the image.
    EXPECT_EQ(p->num_colours, c.entries);
    // Codes 0 and 1 have empty texts and are not treated as errors here; the refusals, 9 to 11,
    // must also be left in imp_last_error.
    if (c.result > 1) {
      EXPECT_EQ(imp_last_error, c.result);
    }
    imp_free(&p);
  }
}

// The same standard and type are refused with code 10 when automatic is off, as the table of cases
// above shows. With automatic on, the compressed type is swapped for the plain one.
TEST(ImagePack, AutomaticTypeForBmpAt24BitsIsUncompressed) {
  impack* p = rgb_pack({{1, 2, 3}});
  EXPECT_EQ(imp_convert(p, RQX_STD_BMP, RQX_DT_RGB_BYTERUNS, 0, 1, 0, 0, 1.0, 0, 0, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(p->data_type, RQX_DT_RGB);
  EXPECT_EQ(p->standard, RQX_STD_BMP);
  imp_free(&p);
}

TEST(ImagePack, GreyWithTwoLevelsIsBlackOrWhite) {
  // grey = 0.3 r + 0.5 g + 0.2 b through the weight tables; 2 levels cut at 127.5.
  impack* p = rgb_pack({{0, 0, 0}, {100, 100, 100}, {127, 127, 127}, {128, 128, 128}, {255, 255, 255}, {255, 0, 0}});
  ASSERT_EQ(imp_convert(p, RQX_STD_CALV, RQX_DT_BYTE, IMP_GREY, 0, 0, 2, 0.0, 0, 0, nullptr, 0, 0, nullptr), 0);
  // 127 falls below the cut and 128 above it. Pure red weighs 0.3 x 255 = 76.5, so it turns black
  // although its red component is full.
  EXPECT_EQ(index_of(p), (std::vector<uint8_t>{0, 0, 0, 255, 255, 0}));
  // The grey result lives in the index plane alone: the colour planes are gone and there is no
  // table.
  EXPECT_EQ(p->red_plane, nullptr);
  EXPECT_EQ(p->num_colours, 0);
  imp_free(&p);
}

TEST(ImagePack, GreyToColourWith256IsTheIdentityRamp) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  impack* p = grey_pack(all);
  // A gamma of 2.2 is passed, yet the entries checked below stay linear, so gamma does not bend
  // the ramp made from a grey image.
  ASSERT_EQ(imp_convert(p, RQX_STD_TIFF, RQX_DT_BYTE, 0, 0, 0, 256, 2.2, 0, 0, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(index_of(p), all);
  ASSERT_EQ(p->num_colours, 256);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p->colour_table[i].index, i);
    EXPECT_EQ(p->colour_table[i].red, i * 257);  // 16-bit scaling: 255 is 65535
    EXPECT_EQ(p->colour_table[i].blue, i * 257);
  }
  imp_free(&p);
}

TEST(ImagePack, IndexedToRgbAndToGreyReadTheHighBytes) {
  // Builds a fresh pack for each conversion, since converting replaces the index plane and drops
  // the table.
  auto indexed = [] {
    impack* p = grey_pack({0, 1, 2, 7});  // 7 lies past the table: black
    p->num_colours = 3;
    p->colour_table = static_cast<GVLT*>(std::malloc(3 * sizeof(GVLT)));
    p->colour_table[0] = {0, 0xFF00, 0x0000, 0x0000};
    // The low bytes are set to FF on purpose: 0x10FF must read as 0x10, so a conversion that
    // rounded to the nearest level, giving 0x11, would fail.
    p->colour_table[1] = {1, 0x10FF, 0x2000, 0x30FF};
    p->colour_table[2] = {2, 0xFFFF, 0xFFFF, 0xFFFF};
    return p;
  };
  impack* p = indexed();
  ASSERT_EQ(imp_convert(p, RQX_STD_TIFF, RQX_DT_RGB, 0, 0, 0, 0, 1.0, 0, 0, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(std::vector<uint8_t>(p->red_plane, p->red_plane + 4), (std::vector<uint8_t>{0xFF, 0x10, 0xFF, 0}));
  EXPECT_EQ(std::vector<uint8_t>(p->blue_plane, p->blue_plane + 4), (std::vector<uint8_t>{0, 0x30, 0xFF, 0}));
  // Once the colours are in the three planes, the indices and the table are both gone, so the pack
  // holds one form of the image at a time.
  EXPECT_EQ(p->index_plane, nullptr);
  EXPECT_EQ(p->num_colours, 0);
  imp_free(&p);

  p = indexed();
  ASSERT_EQ(imp_convert(p, RQX_STD_TIFF, RQX_DT_BYTE, IMP_GREY, 0, 0, 256, 1.0, 0, 0, nullptr, 0, 0, nullptr), 0);
  // 0.3 x 255 + 0.5 = 77; 0.3 x 16 + 0.5 x 32 + 0.2 x 48 + 0.5 = 30; white 255.
  EXPECT_EQ(index_of(p), (std::vector<uint8_t>{77, 30, 255, 0}));
  EXPECT_EQ(p->num_colours, 0);
  imp_free(&p);
}

TEST(ImagePack, GammaOfA24BitImage) {
  impack* p = rgb_pack({{0, 64, 255}});
  ASSERT_EQ(imp_convert(p, RQX_STD_TIFF, RQX_DT_RGB, 0, 0, 0, 0, 2.0, 0, 0, nullptr, 0, 0, nullptr), 0);
  // 255 (64/255)^(1/2) + 0.5 = 128.25
  EXPECT_EQ(p->red_plane[0], 0);
  EXPECT_EQ(p->green_plane[0], 128);
  // 0 and 255 are the ends of the scale and no power moves them; of the three components just the
  // middle one changes.
  EXPECT_EQ(p->blue_plane[0], 255);
  imp_free(&p);
}

// ---- Quantiser -------------------------------------------------------------------------

int quantise(impack* p, int method, int n, double gamma) {
  // Automatic is off, so the count reaches the quantiser as given, and a count of 1 or above 256
  // would be refused before it, as in the type choice cases.
  return imp_convert(p, RQX_STD_CALV, RQX_DT_BYTERUNS, 0, 0, method, n, gamma, 0, 0, nullptr, 0, 0, nullptr);
}

TEST(Quantiser, FewerColoursThanAskedGiveExactlyThoseColours) {
  for (int method : {IMP_CLOSEST, IMP_DITHER}) {
    SCOPED_TRACE(method);
    impack* p = rgb_pack({{10, 20, 30}, {200, 100, 50}, {10, 20, 30}, {0, 0, 255}, {200, 100, 50}});
    ASSERT_EQ(quantise(p, method, 256, 0.0), 0);
    ASSERT_EQ(p->num_colours, 3);
    // A set is compared because the order of the entries is not the point here. Dividing by 257
    // undoes the 16-bit scaling: 200 is stored as 51400 and comes back as 200.
    std::set<std::array<int, 3>> colours;
    for (int i = 0; i < 3; ++i)
      colours.insert({p->colour_table[i].red / 257, p->colour_table[i].green / 257, p->colour_table[i].blue / 257});
    EXPECT_EQ(colours, (std::set<std::array<int, 3>>{{10, 20, 30}, {200, 100, 50}, {0, 0, 255}}));
    // Exact colours map to themselves; no error spreads.
    for (int i = 0; i < 5; ++i) {
      // Follows each pixel through its index to its table entry. Red alone is enough to tell the
      // three colours apart: 10, 200 and 0.
      const GVLT& e = p->colour_table[p->index_plane[i]];
      EXPECT_EQ(e.red / 257, (std::array<int, 5>{10, 200, 10, 0, 200})[i]);
    }
    EXPECT_EQ(p->red_plane, nullptr);
    imp_free(&p);
  }
}

TEST(Quantiser, OneColourGivesOneEntryAndIndexZero) {
  impack* p = rgb_pack(std::vector<std::array<uint8_t, 3>>(12, {90, 80, 70}), 4);
  ASSERT_EQ(quantise(p, IMP_DITHER, 256, 0.0), 0);
  // Asking for 256 yields a single entry, because the table holds no more entries than the image
  // has colours. Dithering adds none, as an exact match leaves no error to spread.
  ASSERT_EQ(p->num_colours, 1);
  EXPECT_EQ(index_of(p), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(p->colour_table[0].red, 90 * 257);
  imp_free(&p);
}

TEST(Quantiser, DarkestFirstBrightestLast) {
  std::vector<std::array<uint8_t, 3>> pixels;
  for (int i = 0; i < 64; ++i)
    pixels.push_back({static_cast<uint8_t>(255 - 4 * i), static_cast<uint8_t>((i * 37) % 256), static_cast<uint8_t>(4 * i)});
  // A near black and a near white join the 64 mixed colours. That makes 66 distinct colours, so
  // the largest count below gives each its own entry.
  pixels.push_back({3, 2, 1});
  pixels.push_back({250, 251, 252});
  for (int n : {4, 16, 66}) {
    SCOPED_TRACE(n);
    // The pack is rebuilt for each count, because quantising releases the colour planes.
    impack* p = rgb_pack(pixels);
    ASSERT_EQ(quantise(p, IMP_CLOSEST, n, 0.0), 0);
    ASSERT_EQ(p->num_colours, n);
    // Squared distance of entry i from the grey whose channels are all v: 0 for black, 255 for
    // white. The colour (3, 2, 1) lies 9 + 4 + 1 = 14 from black.
    auto dist = [&](int i, int v) {
      const GVLT& e = p->colour_table[i];
      const int r = e.red / 257 - v, g = e.green / 257 - v, b = e.blue / 257 - v;
      return r * r + g * g + b * b;
    };
    // The first entry must be the nearest to black and the last the nearest to white. Ties pass,
    // and nothing is asked of the order in between.
    for (int i = 1; i < n; ++i) EXPECT_LE(dist(0, 0), dist(i, 0));
    for (int i = 0; i < n - 1; ++i) EXPECT_LE(dist(n - 1, 255), dist(i, 255));
    for (int i = 0; i < n; ++i) EXPECT_EQ(p->colour_table[i].index, i);
    imp_free(&p);
  }
}

TEST(Quantiser, GammaScalingOfTheTable) {
  struct Case {
    double gamma;
    int expected;  // of component 100
  } cases[] = {{0.0, 100 * 257}, {10.0, 100 * 257}, {12.0, 100 * 257}, {1.0, 100 * 257},
               {2.0, 41040}};  // 65535 (100/255)^(1/2) + 0.5
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gamma);
    impack* p = rgb_pack({{100, 100, 100}});
    ASSERT_EQ(quantise(p, IMP_CLOSEST, 16, c.gamma), 0);
    // Gammas of 0, 10 and 12 give the same linear 25700 as 1, so they count as no correction; 2
    // brightens the entry to 41040. One pixel makes one entry, hence index 0.
    EXPECT_EQ(p->colour_table[0].green, c.expected);
    imp_free(&p);
  }
}

TEST(Quantiser, LowestBitDifferencesStaySeparate) {
  impack* p = rgb_pack({{100, 50, 20}, {100, 50, 21}, {100, 50, 20}});
  ASSERT_EQ(quantise(p, IMP_CLOSEST, 2, 0.0), 0);
  // The blues 20 and 21 differ in the lowest bit alone. A quantiser that dropped low bits while
  // counting colours would merge them and report one entry.
  ASSERT_EQ(p->num_colours, 2);
  EXPECT_NE(p->colour_table[0].blue, p->colour_table[1].blue);
  imp_free(&p);
}

TEST(Quantiser, BadDitheringMethodAndColourCountAreRefused) {
  impack* p = rgb_pack({{1, 2, 3}});
  // Calls imp_make_vlt directly, so its own checks are tested and not those of imp_convert. A
  // count of 257 would need index 256, which does not fit the byte-wide index plane.
  EXPECT_EQ(imp_make_vlt(p, 5, 16, 0.0, 0, 0, nullptr, 0, 0, nullptr), IMP_BAD_PARAMETER);
  EXPECT_EQ(imp_make_vlt(p, 0, 0, 0.0, 0, 0, nullptr, 0, 0, nullptr), IMP_BAD_PARAMETER);
  EXPECT_EQ(imp_make_vlt(p, 0, 257, 0.0, 0, 0, nullptr, 0, 0, nullptr), IMP_BAD_PARAMETER);
  EXPECT_EQ(p->colour_table, nullptr);
  EXPECT_EQ(p->num_colours, 0);
  imp_free(&p);
}

int always_pending(uint32_t* pending) {
  *pending = 0x2;  // a button event waits
  return 0;
}
int g_interrupt_calls = 0;
// Counts its calls and asks for a stop when the pending mask is the 0x2 that always_pending
// reports.
int stop_at_once(uint32_t pending) {
  ++g_interrupt_calls;
  return pending == 0x2;
}

TEST(Quantiser, AnInterruptLeavesNoTableNorIndexPlane) {
  // The inquiry is a global hook that outlives the pack, so it is set back to null at the end of
  // the test.
  imp_set_event_inquiry(always_pending);
  impack* p = rgb_pack(std::vector<std::array<uint8_t, 3>>(12, {1, 2, 3}), 3);  // 4 lines
  g_interrupt_calls = 0;
  EXPECT_EQ(imp_make_vlt(p, IMP_DITHER, 16, 0.0, 0x2, 1, stop_at_once, 0, 0, nullptr), IMP_INTERRUPTED);
  EXPECT_EQ(g_interrupt_calls, 1);  // asked at the second line of the accumulation
  EXPECT_EQ(p->colour_table, nullptr);
  EXPECT_EQ(p->index_plane, nullptr);
  EXPECT_EQ(p->num_colours, 0);
  // Because the colour planes survive the interrupt, the same pack can be quantised again just
  // below.
  EXPECT_NE(p->red_plane, nullptr);  // the image stays as it was
  // A mask without the pending kind does not stop it.
  EXPECT_EQ(imp_make_vlt(p, IMP_DITHER, 16, 0.0, 0x1, 1, stop_at_once, 0, 0, nullptr), IMP_OK);
  EXPECT_EQ(p->num_colours, 1);
  imp_set_event_inquiry(nullptr);
  imp_free(&p);
}

// Floyd-Steinberg on a smooth ramp keeps each channel's mean near the source's, where
// closest fit drifts.
TEST(Quantiser, DitherKeepsTheMeanOfASmoothRamp) {
  // Red runs over 0 to 255, green over the even values to 254 and blue over 128 to 191. Each of
  // the 32768 pixels has its own colour, so 256 entries force large errors that dithering has to
  // balance.
  constexpr int w = 256, h = 128;
  std::vector<std::array<uint8_t, 3>> pixels;
  double sum[3] = {0, 0, 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::array<uint8_t, 3> px{static_cast<uint8_t>(x), static_cast<uint8_t>(y * 2), static_cast<uint8_t>(128 + x / 4)};
      pixels.push_back(px);
      for (int a = 0; a < 3; ++a) sum[a] += px[a];
    }
  impack* p = rgb_pack(pixels, w);
  // Gamma 0 keeps the table linear. Any correction would shift the means and make the comparison
  // with the source meaningless.
  ASSERT_EQ(quantise(p, IMP_DITHER, 256, 0.0), 0);
  double got[3] = {0, 0, 0};
  for (int i = 0; i < w * h; ++i) {
    const GVLT& e = p->colour_table[p->index_plane[i]];
    got[0] += e.red / 257;
    got[1] += e.green / 257;
    got[2] += e.blue / 257;
  }
  // The source means are 127.5, 127 and 159.5; each channel of the result may stray from its own
  // by at most one level of 255.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(got[a] / (w * h), sum[a] / (w * h), 1.0) << a;
  imp_free(&p);
}

}  // namespace
