// The colour quantiser: counts an image's distinct colours, chooses at most n of them by
// splitting the RGB cube into octants with allotments in proportion to the distinct
// colours each holds, and maps every pixel through a 32 x 32 x 32 inverse map, to the
// closest colour or with Floyd-Steinberg error diffusion.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "mated/impack.h"
#include "mated/impack_internal.h"

using namespace impack_detail;

namespace {

constexpr const char* kQuantUnit = "IMPMKVLT";
constexpr int kMaxTable = 256;
constexpr int kMapSide = 32;                 // cells per axis of the inverse map
constexpr int kMapShift = 3;                 // 8-bit component to map cell
constexpr int kMapCells = kMapSide * kMapSide * kMapSide;
constexpr int kChildren = 8;
// A gamma at or above this, like one at or below 0, leaves the table uncorrected.
constexpr double kQuantGammaTop = 10.0;
constexpr int kRadixBits = 12;               // colours are sorted in two 12-bit passes
constexpr int kRadixSize = 1 << kRadixBits;
constexpr uint32_t kRadixMask = kRadixSize - 1;

// One distinct colour and its pixel count.
struct ColourNode {
  // At least 1, since a node is made from a run of pixels; colour_of divides by the sum of these.
  uint32_t count;
  uint8_t rgb[3];
};

// A box of the cube: inclusive bounds per axis and a range of the node array.
struct Box {
  uint8_t lo[3], hi[3];
  size_t begin, end;  // its nodes
  // How many table colours the box is to yield. A box on the stack has between 1 and as many as
  // its distinct colours, so a box that is split holds at least two different ones.
  int allotment;
  int distinct() const { return static_cast<int>(end - begin); }
};

struct Rgb {
  int c[3];
};

// Red is in the top byte, so numeric order of the keys is order by red, then green, then blue: (1,
// 2, 3) gives 66051.
uint32_t pack_rgb(uint8_t r, uint8_t g, uint8_t b) { return uint32_t{r} << 16 | uint32_t{g} << 8 | b; }

// Five bits per component, red highest: (255, 128, 7) gives 31 << 10 | 16 << 5 | 0 = 32256.
// Components must lie in 0..255, or the index leaves the map.
int map_cell(int r, int g, int b) {
  return (r >> kMapShift) << 10 | (g >> kMapShift) << 5 | (b >> kMapShift);
}

// The diffusion tables by error magnitude: right, below-left, below, below-right.
struct DitherTables {
  int8_t right[256], below_left[256], below[256], below_right[256];
  DitherTables() {
    for (int e = 0; e < 256; ++e) {
      // About 7/16, 3/16 and 5/16 of the error; the last share takes the remainder, so that
      // rounding loses nothing. An error of 20 splits into 9, 3, 6 and 2. The largest entry is
      // 112, which fits int8_t.
      right[e] = static_cast<int8_t>((e >> 1) - (e >> 4));
      below_left[e] = static_cast<int8_t>((3 * e) >> 4);
      below[e] = static_cast<int8_t>((5 * e) >> 4);
      below_right[e] = static_cast<int8_t>(e - right[e] - below_left[e] - below[e]);
    }
  }
};

const DitherTables& dither_tables() {
  static const DitherTables tables;
  return tables;
}

// Does one run over a record it does not own. The steps hand over through the members: nodes_ is
// filled by accumulate and used up by choose, which fills table_; invert turns that into map_ for
// the pixel mapping.
class Quantiser {
 public:
  Quantiser(impack* p, int method, int n, const Interrupt& interrupt, const Messages& messages)
      : p_(p), method_(method), n_(n), interrupt_(interrupt), messages_(messages) {}

  // 0, 1 interrupted or 2 out of memory; the table and index plane are the record's.
  int run(double gamma);

 private:
  int accumulate();
  int choose();
  int split(const Box& box, std::vector<Box>& stack);
  void colour_of(const Box& box);
  void darkest_and_brightest_last();
  int invert();
  int map_closest();
  int map_dithered();
  void apply_gamma(double gamma);
  bool line_message(int line, int flags) const;

  impack* p_;
  int method_;
  // The requested number at first; choose lowers it to the distinct colours there are.
  int n_;
  Interrupt interrupt_;
  Messages messages_;
  std::vector<ColourNode> nodes_;
  std::vector<Rgb> table_;
  // A table index per cell; a byte is enough because the table has at most 256 entries.
  std::vector<uint8_t> map_;
};

bool Quantiser::line_message(int line, int flags) const {
  // The period is tested before the remainder is taken, so a period of 0 turns these messages off
  // instead of dividing by zero.
  return messages_.has(flags) && messages_.period > 0 && line % messages_.period == 0;
}

// Distinct colours in ascending order of red, green, blue, with their pixel counts.
int Quantiser::accumulate() {
  if (messages_.has(IMP_MSG_STAGES)) messages_.send(IMP_MSG_STAGES, "       Accumulating color data");
  const size_t size = static_cast<size_t>(p_->size);
  // Eight bytes per pixel in all; when they cannot be had, the exception ends in imp_make_vlt as
  // IMP_NO_MEMORY.
  std::vector<uint32_t> keys(size), sorted(size);
  const size_t width = static_cast<size_t>(p_->width);
  for (int y = 0; y < p_->height; ++y) {
    if (y > 0 && interrupt_.due(y) && interrupt_.stop()) return IMP_INTERRUPTED;
    if (line_message(y, IMP_MSG_PROGRESS))
      messages_.send(IMP_MSG_PROGRESS, "       Line %5d/%5d\r", y, p_->height);
    for (size_t x = y * width, end = x + width; x < end; ++x)
      keys[x] = pack_rgb(p_->red_plane[x], p_->green_plane[x], p_->blue_plane[x]);
  }
  if (messages_.has(IMP_MSG_PROGRESS))
    messages_.send(IMP_MSG_PROGRESS, "       Line %5d/%5d\n", p_->height, p_->height);
  // Two passes of a counting sort on 12-bit digits put the 24-bit keys in order.
  for (int pass = 0; pass < 2; ++pass) {
    const int shift = pass * kRadixBits;
    std::vector<size_t> start(kRadixSize + 1, 0);
    // Counted one slot up, so that the running sum below turns start[d] into the first position
    // for digit d.
    for (uint32_t k : keys) ++start[((k >> shift) & kRadixMask) + 1];
    for (int i = 0; i < kRadixSize; ++i) start[i + 1] += start[i];
    // Going forward keeps equal digits in their earlier order. The second pass, on the high digit,
    // needs this to preserve the order the first one made.
    for (uint32_t k : keys) sorted[start[(k >> shift) & kRadixMask]++] = k;
    keys.swap(sorted);
  }
  // Gives the scratch array back before the nodes grow.
  sorted = {};
  // Equal keys are now neighbours, so each run becomes one node: 5, 5, 9 gives two nodes with
  // counts 2 and 1.
  for (size_t i = 0; i < size;) {
    size_t j = i + 1;
    while (j < size && keys[j] == keys[i]) ++j;
    const uint32_t k = keys[i];
    nodes_.push_back(ColourNode{static_cast<uint32_t>(j - i),
                                {static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 8),
                                 static_cast<uint8_t>(k)}});
    i = j;
  }
  return IMP_OK;
}

// The box must hold a node, as total is a divisor. For three pixels of 10 and one of 20 the mean
// is (2 * 50 + 4) / 8 = 13, from 12.5. The sums are 64-bit because a count times 255 can exceed 32
// bits.
void Quantiser::colour_of(const Box& box) {
  uint64_t total = 0, sum[3] = {0, 0, 0};
  for (size_t i = box.begin; i < box.end; ++i) {
    const ColourNode& node = nodes_[i];
    total += node.count;
    for (int a = 0; a < 3; ++a) sum[a] += uint64_t{node.count} * node.rgb[a];
  }
  Rgb colour{};
  // The count-weighted mean, rounded half up.
  for (int a = 0; a < 3; ++a)
    colour.c[a] = static_cast<int>(std::min<uint64_t>((2 * sum[a] + total) / (2 * total), 255));
  table_.push_back(colour);
}

// Splits a box of more than one colour into its eight octants, shares its allotment out
// and pushes the octants that get colours.
int Quantiser::split(const Box& box, std::vector<Box>& stack) {
  uint8_t mid[3];
  // The lower half includes the midpoint: 0..255 divides into 0..127 and 128..255. After at most
  // eight halvings two different colours are apart, so splitting comes to an end.
  for (int a = 0; a < 3; ++a) mid[a] = static_cast<uint8_t>((box.lo[a] + box.hi[a]) >> 1);
  auto child_of = [&](const ColourNode& n) {
    // Red gives bit 2, green bit 1 and blue bit 0: with midpoints of 127, (200, 10, 130) goes to
    // child 5. The bounds below are derived from the same bits.
    return (n.rgb[0] > mid[0]) << 2 | (n.rgb[1] > mid[1]) << 1 | (n.rgb[2] > mid[2]);
  };
  size_t counts[kChildren] = {};
  for (size_t i = box.begin; i < box.end; ++i) ++counts[child_of(nodes_[i])];
  // Group the box's nodes by child, keeping their order.
  size_t start[kChildren + 1];
  start[0] = box.begin;
  for (int c = 0; c < kChildren; ++c) start[c + 1] = start[c] + counts[c];
  std::vector<ColourNode> grouped(box.end - box.begin);
  size_t fill[kChildren];
  // Positions in grouped, which starts at 0, while start counts in nodes_.
  for (int c = 0; c < kChildren; ++c) fill[c] = start[c] - box.begin;
  for (size_t i = box.begin; i < box.end; ++i) grouped[fill[child_of(nodes_[i])]++] = nodes_[i];
  // Each child is now one contiguous range of nodes_, which is what lets a Box be just two
  // indexes. Other boxes' ranges are untouched.
  std::copy(grouped.begin(), grouped.end(), nodes_.begin() + static_cast<std::ptrdiff_t>(box.begin));

  const int parent_allotment = box.allotment, parent_distinct = box.distinct();
  Box children[kChildren];
  int sum = 0;
  for (int c = 0; c < kChildren; ++c) {
    Box& child = children[c];
    for (int a = 0; a < 3; ++a) {
      const bool upper = (c >> (2 - a)) & 1;
      child.lo[a] = upper ? static_cast<uint8_t>(mid[a] + 1) : box.lo[a];
      child.hi[a] = upper ? box.hi[a] : mid[a];
    }
    child.begin = start[c];
    child.end = start[c + 1];
    const int dc = child.distinct();
    child.allotment = 0;
    if (dc > 0) {
      // Adding 1.5 gives each occupied octant at least 1 and makes the sum reach the parent's
      // allotment or pass it. An allotment of 4 over octants of 7, 2 and 1 colours first gives 4,
      // 2 and 1.
      const double share = std::trunc(static_cast<double>(parent_allotment) * dc / parent_distinct + 1.5);
      child.allotment = static_cast<int>(std::min<double>(dc, share));
    }
    sum += child.allotment;
  }
  // Takes the excess back one at a time from the largest allotment, on a tie from the octant with
  // fewer colours: 4, 2, 1 goes to 3, 2, 1, then 2, 2, 1, then 2, 1, 1. The sum ends exactly at
  // the parent's allotment.
  while (sum > parent_allotment) {
    int give = -1;
    for (int c = 0; c < kChildren; ++c) {
      if (children[c].allotment == 0) continue;
      if (give < 0 || children[c].allotment > children[give].allotment ||
          (children[c].allotment == children[give].allotment &&
           children[c].distinct() < children[give].distinct()))
        give = c;
    }
    --children[give].allotment;
    --sum;
  }
  // With more occupied octants than colours to give, some end at 0. They are dropped, and their
  // pixels later take a colour from elsewhere in the table.
  for (const Box& child : children)
    if (child.allotment > 0) stack.push_back(child);
  return IMP_OK;
}

int Quantiser::choose() {
  const int distinct = static_cast<int>(nodes_.size());
  // An image with 10 distinct colours gets 10 entries even if 256 were asked for, and the record's
  // count is lowered to match.
  const int allotment = std::min(n_, distinct);
  n_ = allotment;
  p_->num_colours = allotment;
  if (messages_.has(IMP_MSG_STAGES)) messages_.send(IMP_MSG_STAGES, "       Picking optimal colors.");
  std::vector<Box> stack;
  if (distinct > 0) stack.push_back(Box{{0, 0, 0}, {255, 255, 255}, 0, nodes_.size(), allotment});
  const bool counters = messages_.has(IMP_MSG_PROGRESS | IMP_MSG_QUANTISER | IMP_MSG_STAGES);
  while (!stack.empty()) {
    const Box box = stack.back();
    stack.pop_back();
    // A box with one colour left to give becomes the mean of all its nodes; a larger allotment is
    // passed on to its octants.
    if (box.allotment > 1) {
      split(box, stack);
      continue;
    }
    colour_of(box);
    if (counters)
      messages_.send(IMP_MSG_PROGRESS, "       COLOR %3d/%3d\r", static_cast<int>(table_.size()),
                     p_->num_colours);
    if (interrupt_.stop()) return IMP_INTERRUPTED;
  }
  if (counters)
    messages_.send(IMP_MSG_PROGRESS, "       COLOR %3d/%3d\n", static_cast<int>(table_.size()),
                   p_->num_colours);
  // The nodes are not needed past this point; the mapping works from the table alone.
  nodes_ = {};
  return IMP_OK;
}

int squared_distance(const Rgb& a, int r, int g, int b) {
  const int dr = a.c[0] - r, dg = a.c[1] - g, db = a.c[2] - b;
  return dr * dr + dg * dg + db * db;
}

// On a tie the lower index wins. The table must not be empty, since entry 0 is read first.
size_t nearest(const std::vector<Rgb>& table, int r, int g, int b) {
  size_t best = 0;
  int best_d = squared_distance(table[0], r, g, b);
  for (size_t i = 1; i < table.size(); ++i) {
    const int d = squared_distance(table[i], r, g, b);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// Has to run before invert, because the map stores table positions. The second search sees the
// table after the first swap, so a colour closest to both black and white ends last: of grey 128
// and pure red, that is the grey.
void Quantiser::darkest_and_brightest_last() {
  if (table_.empty()) return;
  std::swap(table_[nearest(table_, 0, 0, 0)], table_[0]);
  std::swap(table_[nearest(table_, 255, 255, 255)], table_.back());
}

int Quantiser::invert() {
  if (messages_.has(IMP_MSG_STAGES)) messages_.send(IMP_MSG_STAGES, "       Inverting color table.");
  map_.assign(kMapCells, 0);
  const bool percent = messages_.has(IMP_MSG_PROGRESS | IMP_MSG_STAGES);
  for (int r = 0; r < kMapSide; ++r) {
    // A cell is represented by its lowest corner, so cell 31 stands for 248, not 255. Searching
    // the table once per cell replaces a search for each pixel.
    for (int g = 0; g < kMapSide; ++g)
      for (int b = 0; b < kMapSide; ++b)
        map_[r << 10 | g << 5 | b] = static_cast<uint8_t>(nearest(table_, r << 3, g << 3, b << 3));
    if (interrupt_.stop()) return IMP_INTERRUPTED;
    if (percent) messages_.send(IMP_MSG_PROGRESS, "       Percent: %5.2lf\r", r * 3.125 + 0.005);
  }
  if (percent) messages_.send(IMP_MSG_PROGRESS, "       Percent: %5.2lf\n", 100.0);
  return IMP_OK;
}

// Colours that share a cell, 8 levels wide on each axis, get the same index, so the choice is the
// closest to the cell's corner and not always to the pixel itself.
int Quantiser::map_closest() {
  const size_t width = static_cast<size_t>(p_->width);
  const bool counters = messages_.has(IMP_MSG_PROGRESS | IMP_MSG_QUANTISER | IMP_MSG_STAGES);
  for (int y = 0; y < p_->height; ++y) {
    if (y > 0 && interrupt_.due(y) && interrupt_.stop()) return IMP_INTERRUPTED;
    if (counters && line_message(y, 0))
      messages_.send(IMP_MSG_PROGRESS, "       Line %5d/%5d\r", y, p_->height);
    for (size_t x = y * width, end = x + width; x < end; ++x)
      p_->index_plane[x] = map_[map_cell(p_->red_plane[x], p_->green_plane[x], p_->blue_plane[x])];
  }
  if (counters) messages_.send(IMP_MSG_PROGRESS, "       Line %5d/%5d\n", p_->height, p_->height);
  return IMP_OK;
}

int Quantiser::map_dithered() {
  if (messages_.has(IMP_MSG_STAGES)) messages_.send(IMP_MSG_STAGES, "       Mapping colors to vlt.");
  const DitherTables& t = dither_tables();
  const size_t width = static_cast<size_t>(p_->width);
  // Error rows with a spare entry before the first pixel and after the last.
  std::vector<int> rows[2][3];
  for (auto& pair : rows)
    for (auto& row : pair) row.assign(width + 2, 0);
  int current = 0;
  const uint8_t* planes[3] = {p_->red_plane, p_->green_plane, p_->blue_plane};
  const bool counters = messages_.has(IMP_MSG_PROGRESS | IMP_MSG_QUANTISER | IMP_MSG_STAGES);
  for (int y = 0; y < p_->height; ++y) {
    if (y > 0 && interrupt_.due(y) && interrupt_.stop()) return IMP_INTERRUPTED;
    if (counters && line_message(y, 0))
      messages_.send(IMP_MSG_PROGRESS, "       Line %5d/%5d\r", y, p_->height);
    // Moved on by one so that x - 1 at the first pixel and x + 1 at the last land in the spare
    // entries.
    int* cur[3] = {rows[current][0].data() + 1, rows[current][1].data() + 1, rows[current][2].data() + 1};
    int* next[3] = {rows[1 - current][0].data() + 1, rows[1 - current][1].data() + 1,
                    rows[1 - current][2].data() + 1};
    const size_t row = y * width;
    for (size_t x = 0; x < width; ++x) {
      int v[3];
      // The clamp keeps map_cell's index inside the map and the error below within the 256 table
      // entries.
      for (int a = 0; a < 3; ++a) v[a] = std::clamp(planes[a][row + x] + cur[a][x], 0, 255);
      const uint8_t index = map_[map_cell(v[0], v[1], v[2])];
      p_->index_plane[row + x] = index;
      const Rgb& entry = table_[index];
      for (int a = 0; a < 3; ++a) {
        const int e = v[a] - entry.c[a];
        // The tables go by magnitude and the sign is applied after, so that negative errors split
        // like positive ones: -20 gives -9, -3, -6 and -2.
        const int m = e < 0 ? -e : e, s = e < 0 ? -1 : 1;
        cur[a][x + 1] += s * t.right[m];
        next[a][x - 1] += s * t.below_left[m];
        next[a][x] += s * t.below[m];
        next[a][x + 1] += s * t.below_right[m];
      }
    }
    current = 1 - current;
    // The row just used becomes the next one and must start from zero, because errors are added
    // into it.
    for (auto& r : rows[1 - current]) std::fill(r.begin(), r.end(), 0);
  }
  if (counters) messages_.send(IMP_MSG_PROGRESS, "       Line %5d/%5d\n", p_->height, p_->height);
  return IMP_OK;
}

void Quantiser::apply_gamma(double gamma) {
  const bool corrected = gamma > 0.0 && gamma < kQuantGammaTop;
  for (size_t i = 0; i < table_.size(); ++i) {
    uint16_t c[3];
    for (int a = 0; a < 3; ++a) {
      const int v = table_[i].c[a];
      // Widens to 16 bits. With gamma 2, a value of 64 becomes 32832; uncorrected, 64 * 257 =
      // 16448, and 255 gives 65535 either way.
      c[a] = corrected ? static_cast<uint16_t>(std::trunc(65535.0 * std::pow(v / 255.0, 1.0 / gamma) + 0.5))
                       : static_cast<uint16_t>(v * 257);
    }
    p_->colour_table[i] = GVLT{static_cast<uint16_t>(i), c[0], c[1], c[2]};
  }
}

// The first status other than IMP_OK ends the run; the caller then discards the partly filled
// record.
int Quantiser::run(double gamma) {
  int status = accumulate();
  if (status == IMP_OK) status = choose();
  if (status != IMP_OK) return status;
  if (table_.empty()) return IMP_OK;  // an image without pixels
  darkest_and_brightest_last();
  status = invert();
  if (status == IMP_OK) status = method_ == IMP_CLOSEST ? map_closest() : map_dithered();
  // Comes last and changes only the stored table: the distances and the diffusion work on the
  // uncorrected colours.
  if (status == IMP_OK) apply_gamma(gamma);
  return status;
}

}  // namespace

// Checks the record, allocates its table and index plane, and runs the quantiser into them. They
// stay in the record only on success.
int imp_make_vlt(impack* p, int dither_method, int num_colours, double gamma,
                 uint32_t interrupt_mask, int interrupt_period, imp_interrupt_fn interrupt,
                 int message_flags, int message_period, imp_message_fn message) {
  const Messages messages{message_flags, message_period, message};
  if (messages.has(IMP_MSG_QUANTISER)) messages.send(IMP_MSG_QUANTISER, "Making vlt.");
  if (!p) return fail(IMP_NULL_PACK, "Null imp. Line %d, File %s\n", __LINE__, kQuantUnit);
  if (p->sanity != IMP_SANITY)
    return fail(IMP_INSANE_PACK, "Insane imp. Line %d, File %s\n", __LINE__, kQuantUnit);
  // A record that already has a table is left as it is, whatever number of colours or method is
  // asked for now.
  if (p->colour_table) return IMP_OK;
  if (dither_method != IMP_DITHER && dither_method != IMP_CLOSEST)
    return fail(IMP_BAD_PARAMETER, "Bad dithering method %x.  Line %d, File %s\n", dither_method,
                __LINE__, kQuantUnit);
  if (num_colours < 1 || num_colours > kMaxTable)
    return fail(IMP_BAD_PARAMETER, "Bad number of colours %d.  Line %d, File %s\n", num_colours,
                __LINE__, kQuantUnit);
  // The product is taken in 64 bits, so a width and height that overflow an int cannot match size
  // by accident.
  if (p->size < 0 || static_cast<int64_t>(p->width) * p->height != p->size ||
      (p->size > 0 && (!p->red_plane || !p->green_plane || !p->blue_plane)))
    return fail(IMP_BAD_PARAMETER, "No 24-bit image.  Line %d, File %s\n", __LINE__, kQuantUnit);

  const size_t table_bytes = num_colours * sizeof(GVLT), plane_bytes = static_cast<size_t>(p->size);
  p->colour_table = allocate<GVLT>(num_colours);
  p->index_plane = allocate<uint8_t>(plane_bytes);
  if (!p->colour_table || !p->index_plane) {
    always_report("Couldnt allocate %d bytes. Line %d, File %s\n",
                  static_cast<int>(p->colour_table ? plane_bytes : table_bytes), __LINE__, kQuantUnit);
    // Either pointer may be null here, which std::free accepts.
    std::free(p->colour_table);
    std::free(p->index_plane);
    p->colour_table = nullptr;
    p->index_plane = nullptr;
    return result(IMP_NO_MEMORY);
  }
  // The table is sized for the number asked for; entries past the count choose settles on stay
  // zero.
  std::memset(p->colour_table, 0, table_bytes);
  p->num_colours = num_colours;

  int status;
  try {
    Quantiser quantiser(p, dither_method, num_colours,
                        Interrupt{interrupt_mask, interrupt_period, interrupt}, messages);
    status = quantiser.run(gamma);
  } catch (const std::bad_alloc&) {
    always_report("Ran out of memory. Line %d, File %s\n", __LINE__, kQuantUnit);
    status = IMP_NO_MEMORY;
  }
  // Covers interruption as well as lack of memory. The table pointer must go back to null, or the
  // next call would take the record as finished.
  if (status != IMP_OK) {
    std::free(p->colour_table);
    std::free(p->index_plane);
    p->colour_table = nullptr;
    p->index_plane = nullptr;
    p->num_colours = 0;
  }
  return result(status);
}
