// Run-length lines of the maker's format: lines read as run lists instead of pixels
// (bilevel runs for data type 9, (value, count) pairs for the single-band types, colour
// groups for type 25), and run lists written as lines of the file's encoding without
// going through pixels where the file keeps runs. The caller's buffer size travels in the
// handle's rle_count; a line is decoded whole before anything is copied out, so a buffer
// that is too small leaves the line unread and reports exactly the bytes it needs.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rqx/CALV/calv.h"
#include "rqx/rqx_ccitt.h"
#include "rqx/rqx_cit.h"

namespace {

constexpr int32_t kBadForm = CALV_BAD_COUNT;    // type or form not served, bad count
constexpr uint32_t kMaxPair = 32767;            // longest pair this reader makes of pixels
constexpr uint32_t kMaxWord = 0xFFFF;
constexpr size_t kHeadWords = 4;                // 0x5900, words, line, first pixel

// ---- Reading from the file or from a line record held in memory -----------------------------

struct RleSource {
  GFILE* f = nullptr;
  const unsigned char* mem = nullptr;
  size_t len = 0;
  size_t pos = 0;

  bool record() const { return mem != nullptr || f == nullptr; }
  size_t left() const { return len - pos; }
  bool get(void* out, size_t n) {
    if (record()) {
      if (n > left()) return false;
      if (n) std::memcpy(out, mem + pos, n);
      pos += n;
      return true;
    }
    return n == 0 || f->fread(out, 1, n, f->file) == n;
  }
  bool u16(uint32_t* v) {
    unsigned char b[2];
    if (!get(b, 2)) return false;
    *v = plat_get_le16(b);
    return true;
  }
  int byte() {
    unsigned char b;
    return get(&b, 1) ? b : -1;
  }
  void unread(size_t n) {
    if (record()) pos -= n;
    else f->fseek(f->file, -int64_t(n), 1);
  }
};

// ---- Building the delivered words ------------------------------------------------------------

// The words of one delivered line, kept per thread so that a line allocates nothing once
// the list has grown to the widest line seen.
std::vector<uint16_t>& line_words() {
  thread_local std::vector<uint16_t> words;
  words.clear();
  return words;
}

// Appends n pixels of value as pairs, each at most kMaxPair long; with merge the previous
// pair (at or after base) grows first when it holds the same value.
void add_pixels(std::vector<uint16_t>& out, size_t base, uint32_t value, int64_t n, bool merge) {
  value &= kMaxWord;
  while (n > 0) {
    if (merge && out.size() >= base + 2 && out[out.size() - 2] == value && out.back() < kMaxPair) {
      int64_t take = std::min<int64_t>(n, kMaxPair - out.back());
      out.back() = uint16_t(out.back() + take);
      n -= take;
      continue;
    }
    int64_t take = std::min<int64_t>(n, kMaxPair);
    out.push_back(uint16_t(value));
    out.push_back(uint16_t(take));
    n -= take;
  }
}

// Ends a bilevel run list with an off run (an odd number of runs).
void close_runs(std::vector<uint16_t>& out, size_t base) {
  if ((out.size() - base) % 2 == 0) out.push_back(0);
}

// ---- Line decoders ---------------------------------------------------------------------------
// Each decodes from pixel x on into out and returns the pixel reached, or -1 for data that
// pass the width or stop inside a group. From the file they stop at the width; inside a
// record when its data are used up.

int64_t runs_type9(RleSource& src, std::vector<uint16_t>& out, size_t base, int64_t x, int width) {
  bool record = src.record();
  // The first run of a continuation record is an off run at the record's start.
  bool continuation = out.size() > base;
  uint32_t run;
  while ((record || x < width) && src.u16(&run)) {
    if (continuation) rqx_add_run(out, base, 0, run);
    else out.push_back(uint16_t(run));
    continuation = false;
    x += run;
  }
  if (x > width) return -1;
  if (!record) {
    if (x < width) return -1;
    if ((out.size() - base) % 2 == 0 && src.u16(&run) && run != 0) src.unread(2);
  }
  close_runs(out, base);
  return x;
}

int64_t pairs_type10(RleSource& src, std::vector<uint16_t>& out, int64_t x, int width) {
  bool record = src.record();
  uint32_t value, count;
  while (record ? src.left() >= 4 : x < width) {
    if (!src.u16(&value) || !src.u16(&count)) return -1;
    if (x + count > width) {
      // The last pair of a line is cut to the width; inside a record it is damage.
      if (record) return -1;
      count = uint32_t(width - x);
    }
    out.push_back(uint16_t(value));
    out.push_back(uint16_t(count));
    x += count;
  }
  return x;
}

int64_t pairs_type26(RleSource& src, std::vector<uint16_t>& out, int bits, int64_t x, int width) {
  bool record = src.record();
  uint32_t mask = (1u << bits) - 1, word, count;
  while ((record || x < width) && src.u16(&word)) {
    count = word >> bits;
    if (count == 0 && !src.u16(&count)) return -1;
    if (x + count > width) return -1;
    out.push_back(uint16_t(word & mask));
    out.push_back(uint16_t(count));
    x += count;
  }
  return x;
}

// Bytes of type 2 as pairs of maximal runs (merged across pieces).
void pairs_of_bytes(const unsigned char* bytes, size_t n, std::vector<uint16_t>& out, size_t base) {
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && bytes[j] == bytes[i]) ++j;
    add_pixels(out, base, bytes[i], int64_t(j - i), true);
    i = j;
  }
}

int64_t pairs_type2(RleSource& src, std::vector<uint16_t>& out, size_t base, int64_t x, int width) {
  unsigned char piece[4096];
  if (src.record()) {
    // A record may end with one pad byte past the line.
    size_t n = src.left();
    size_t room = size_t(width - x);
    if (n == room + 1) n = room;
    else if (n > room) return -1;
    pairs_of_bytes(src.mem + src.pos, n, out, base);
    src.pos = src.len;
    return x + int64_t(n);
  }
  while (x < width) {
    size_t n = std::min<size_t>(sizeof piece, size_t(width - x));
    if (!src.get(piece, n)) return -1;
    pairs_of_bytes(piece, n, out, base);
    x += int64_t(n);
  }
  return x;
}

int64_t groups_type25(RleSource& src, std::vector<uint16_t>& out, int64_t x, int width) {
  bool record = src.record();
  unsigned char g[4];
  while (record ? src.left() >= 4 : x < width) {
    if (!src.get(g, 4)) return -1;
    int64_t count = std::min<int64_t>(g[3], width - x);
    if (count < 0) count = 0;
    out.insert(out.end(), {g[2], g[1], g[0], uint16_t(count)});
    x += count;
  }
  return x;
}

int64_t pairs_type29(RleSource& src, std::vector<uint16_t>& out, size_t base, int64_t x, int width) {
  bool record = src.record();
  unsigned char literal[128];
  while (record ? src.left() >= 2 : x < width) {
    int c = src.byte();
    if (c < 0) return -1;
    if (c < 0x80) {
      if (x + c > width || !src.get(literal, size_t(c))) return -1;
      for (int i = 0; i < c; ++i) out.insert(out.end(), {literal[i], 1});
      x += c;
    } else {
      int v = src.byte();
      int run = 256 - c;
      if (v < 0 || x + run > width) return -1;
      add_pixels(out, base, unsigned(v), run, true);
      x += run;
    }
  }
  return x;
}

bool bilevel_form(int type) { return type == RQX_DT_BILEVEL_RLE; }

// Decodes the line's data of one type from x on.
int64_t rle_decode(GFILE* f, RleSource& src, int type, std::vector<uint16_t>& out, size_t base, int64_t x) {
  int width = f->width;
  switch (type) {
    case RQX_DT_BILEVEL_RLE: return runs_type9(src, out, base, x, width);
    case RQX_DT_BYTE: return pairs_type2(src, out, base, x, width);
    case RQX_DT_GREY_RLE: return pairs_type10(src, out, x, width);
    case RQX_DT_PACKED_RLE:
      if (f->bits > 15) return pairs_type10(src, out, x, width);
      return pairs_type26(src, out, f->bits >= 1 ? f->bits : 8, x, width);
    case RQX_DT_RGB_RLE: return groups_type25(src, out, x, width);
    case RQX_DT_BYTERUNS: return pairs_type29(src, out, base, x, width);
    default: return -1;
  }
}

// Pixels of value 0 from x to end in the type's form.
void fill_zero(int type, std::vector<uint16_t>& out, size_t base, int64_t x, int64_t end) {
  if (end <= x) return;
  if (bilevel_form(type)) {
    rqx_add_run(out, base, 0, end - x);
  } else if (type == RQX_DT_RGB_RLE) {
    for (int64_t n = end - x; n > 0; n -= kMaxPair)
      out.insert(out.end(), {0, 0, 0, uint16_t(std::min<int64_t>(n, kMaxPair))});
  } else {
    add_pixels(out, base, 0, end - x, false);
  }
}

// ---- Where a line starts ---------------------------------------------------------------------

// File position and kept record head at the start of a line, put back when the caller's
// room is too small so that the line can be read again.
struct LineMark {
  int64_t position;
  uint16_t marker;
  uint32_t words;
  int32_t line;
  int32_t first;

  explicit LineMark(GFILE* f) {
    GCALVSPEC* s = calv_spec(f);
    position = f->ftell(f->file);
    marker = s->rec_marker;
    words = s->rec_words;
    line = s->rec_line;
    first = s->rec_first;
  }
  void restore(GFILE* f) const {
    GCALVSPEC* s = calv_spec(f);
    f->fseek(f->file, position, 0);
    s->rec_marker = marker;
    s->rec_words = words;
    s->rec_line = line;
    s->rec_first = first;
  }
};

// The room of the caller's buffer in bytes; false (status and size needed set, line put
// back) when need bytes do not fit.
bool room_for(GFILE* f, int64_t need, const LineMark* mark) {
  if (need <= f->rle_count) return true;
  if (mark) mark->restore(f);
  f->rle_count = need > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(need);
  RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "Calv getrleline");
  return false;
}

// Copies the line out, or leaves it unread when it does not fit.
bool deliver(GFILE* f, const std::vector<uint16_t>& words, void* buffer, const LineMark& mark) {
  if (!room_for(f, int64_t(words.size()) * 2, &mark)) return false;
  if (!words.empty()) std::memcpy(buffer, words.data(), words.size() * 2);
  f->rle_count = int32_t(words.size() * 2);
  return true;
}

// Keeps the line offset index: the position of the line that comes next.
void rle_note_line_offset(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  if (!f->line_offsets || f->current_line >= f->height || f->line_offsets[f->current_line] != -1) return;
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  if (records && s->rec_line == CALV_NO_RECORD) return;
  f->line_offsets[f->current_line] = f->ftell(f->file) - (records ? 8 : 0);
}

int short_line(GFILE* f) {
  ++f->current_line;
  RQX_FAIL(f, RQX_READ_FAILED, "Calv getrleline");
  return 0;
}

// Room the Part of each type asks for before a line is read without line records.
int64_t room_before_reading(int type, int width) {
  switch (type) {
    case RQX_DT_BYTE: case RQX_DT_BYTERUNS: return int64_t(width) * 4;
    case RQX_DT_RGB_RLE: return int64_t(width) * 16;
    default: return 0;
  }
}

// Decodes the current line without line records, appended to out. False for damaged
// or short data.
bool decode_line_plain(GFILE* f, int type, std::vector<uint16_t>& out) {
  RleSource src;
  src.f = f;
  return rle_decode(f, src, type, out, out.size(), 0) == f->width;
}

// Decodes the current line stored as line records, appended to out (after a 4-word head
// when head is set): the runs of all the line's records from pixel 0 to the width, what
// no record covers being 0. False for damaged or short data; *had_record tells whether
// the line has a record.
bool decode_line_records(GFILE* f, int type, std::vector<uint16_t>& out, bool head, bool* had_record) {
  GCALVSPEC* s = calv_spec(f);
  int width = f->width;
  // Records of lines before this one (a stale head after a failed read) are passed over.
  while (s->rec_line != CALV_NO_RECORD && s->rec_line < f->current_line) {
    if (f->fseek(f->file, int64_t(s->rec_words) * 2, 1) != 0 || !calv_read_record_head(f, s)) break;
  }
  size_t at = out.size();
  if (head) out.insert(out.end(), {CALV_RECORD_MARKER, 0, uint16_t(f->current_line), 0});
  size_t base = out.size();
  bool has_record = *had_record = s->rec_line == f->current_line;
  if (head && has_record && bilevel_form(type))
    out[at + 2] = uint16_t((f->flags & RQX_F_ZERO_BASED) ? s->rec_line : s->rec_line + 1);
  int64_t x = 0;
  uint32_t stored_words = 0;
  std::vector<unsigned char> data;
  while (s->rec_line == f->current_line) {
    data.resize(size_t(s->rec_words) * 2);
    if (!data.empty() && f->fread(data.data(), 1, data.size(), f->file) != data.size()) {
      s->rec_line = CALV_NO_RECORD;
      return false;
    }
    stored_words += s->rec_words;
    // A record that starts before the end of the previous one continues where it ended.
    int64_t start = std::max<int64_t>(s->rec_first, x);
    if (start > width) return false;
    fill_zero(type, out, base, x, start);
    RleSource src;
    src.mem = data.data();
    src.len = data.size();
    x = rle_decode(f, src, type, out, base, start);
    if (x < 0) {
      calv_read_record_head(f, s);
      return false;
    }
    if (!calv_read_record_head(f, s)) break;
  }
  fill_zero(type, out, base, x, width);
  if (bilevel_form(type)) close_runs(out, base);
  if (head) {
    // Word 1: type 9 gives its runs' words to follow, the other types the data words
    // stored in the line's records; a line without a record says 3 (5 for colour groups).
    size_t words = bilevel_form(type) ? out.size() - base + 2
                   : has_record        ? stored_words
                   : type == RQX_DT_RGB_RLE ? 5 : 3;
    out[at + 1] = uint16_t(std::min<size_t>(words, kMaxWord));
  }
  return true;
}

// The current line of a fax-coded image (the run store is filled first when needed) as
// bilevel runs appended to out, ending with an off run. False with a status.
bool fax_line_runs(GFILE* f, int type, std::vector<uint16_t>& out) {
  // The decoder reports the run store's size through rle_count, the caller's room.
  int32_t room = f->rle_count;
  thread_local std::vector<uint16_t> row;
  row.assign((size_t(std::max(f->width, 0)) + 15) / 16 + 1, 0);
  int r = type == RQX_DT_CCITT4 ? RQX_getline_type24_ns(f, row.data()) : RQX_getline_type23_ns(f, row.data());
  f->rle_count = room;
  if (!r || f->status) {
    if (!f->status) RQX_FAIL(f, RQX_READ_FAILED, "Calv getrleline");
    return false;
  }
  size_t base = out.size();
  out.resize(base + RQX_FAX_LINE_ENTRIES(f->width));
  int32_t n = rqx_packed_to_rle(f->width, row.data(), out.data() + base);
  out.resize(base + size_t(std::max(n, 0)));
  close_runs(out, base);
  return true;
}

// A line of a fax-coded image, served from the run store.
int rle_line_fax(GFILE* f, int type, void* buffer) {
  if (f->flags & RQX_F_LINE_RECORDS) {
    RQX_FAIL(f, kBadForm, "fax-coded lines with line records");
    return 0;
  }
  std::vector<uint16_t>& out = line_words();
  if (!fax_line_runs(f, type, out)) {
    ++f->current_line;
    return 0;
  }
  if (!room_for(f, int64_t(out.size()) * 2, nullptr)) return 0;
  std::memcpy(buffer, out.data(), out.size() * 2);
  f->rle_count = int32_t(out.size() * 2);
  return f->width;
}

// A line without line records.
int rle_line_plain(GFILE* f, int type, void* buffer) {
  if (!room_for(f, room_before_reading(type, f->width), nullptr)) return 0;
  LineMark mark(f);
  std::vector<uint16_t>& out = line_words();
  if (!decode_line_plain(f, type, out)) return short_line(f);
  return deliver(f, out, buffer, mark) ? f->width : 0;
}

// A line stored as line records, in the record form.
int rle_line_records(GFILE* f, int type, void* buffer) {
  LineMark mark(f);
  std::vector<uint16_t>& out = line_words();
  bool has_record = false;
  if (!decode_line_records(f, type, out, true, &has_record)) return short_line(f);
  if (type == RQX_DT_BYTE && has_record && !room_for(f, int64_t(f->width) * 4 + 8, &mark)) return 0;
  return deliver(f, out, buffer, mark) ? f->width : 0;
}

}  // namespace

int RQX_cvt_t2_t10(const unsigned char* bytes, uint16_t* pairs, int count, int* room) {
  size_t capacity = *room > 0 ? size_t(*room) / 4 : 0;  // pairs that fit
  size_t used = 0;
  int x = 0;
  while (x < count) {
    int run = 1;
    while (x + run < count && uint32_t(run) < kMaxPair && bytes[x + run] == bytes[x]) ++run;
    if (used == capacity) break;
    pairs[2 * used] = bytes[x];
    pairs[2 * used + 1] = uint16_t(run);
    ++used;
    x += run;
  }
  *room = int(used * 4);
  return x;
}

int RQX_calv_getrleline(GFILE* f, int, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  if (f->flags & RQX_F_RESAMPLING) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "run-length lines while resampling");
    return 0;
  }
  void* buffer = planes ? planes[0] : nullptr;
  if (f->flags & RQX_F_TILED) return RQX_getrleline_from_tiles(f, buffer);
  if (!buffer) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Calv getrleline");
    return 0;
  }
  int type = calv_spec(f)->data_type;
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  int r;
  switch (type) {
    case RQX_DT_BILEVEL_RLE: case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_PACKED_RLE:
    case RQX_DT_RGB_RLE: case RQX_DT_BYTERUNS:
      r = records ? rle_line_records(f, type, buffer) : rle_line_plain(f, type, buffer);
      break;
    case RQX_DT_CCITT3: case RQX_DT_CCITT4:
      r = rle_line_fax(f, type, buffer);
      break;
    default:
      RQX_FAIL(f, kBadForm, "no run-length lines of this data type");
      return 0;
  }
  if (r) {
    ++f->current_line;
    rle_note_line_offset(f);
  }
  return r;
}

// ---- Writing ---------------------------------------------------------------------------------

namespace {

constexpr size_t kRecordWords = 32765;   // data words of one record (the encode buffer)

bool put(GFILE* f, const void* data, size_t n) { return n == 0 || f->fwrite(data, 1, n, f->file) == n; }

// The 8-byte head of a line record of data_words words starting at first_pixel.
bool put_head(GFILE* f, size_t data_words, int64_t first_pixel) {
  unsigned char head[8];
  plat_put_le16(head, calv_spec(f)->rec_marker);
  plat_put_le16(head + 2, uint16_t(data_words + 2));
  plat_put_le16(head + 4, uint16_t(f->current_line + 1));
  plat_put_le16(head + 6, uint16_t(first_pixel));
  return put(f, head, 8);
}

// Writes n 16-bit words little-endian, after the lead words.
bool put_words(GFILE* f, const uint16_t* lead, size_t leads, const uint16_t* words, size_t n) {
  unsigned char* buffer = calv_encode_buffer(f, (leads + n) * 2);
  if (!buffer) return false;
  for (size_t i = 0; i < leads; ++i) plat_put_le16(buffer + 2 * i, lead[i]);
  for (size_t i = 0; i < n; ++i) plat_put_le16(buffer + 2 * (leads + i), words[i]);
  return put(f, buffer, (leads + n) * 2);
}

int not_covered(GFILE* f) {
  RQX_FAIL(f, RQX_NOT_STANDARD, "run-length line does not cover the width");
  return -1;
}

// Bilevel runs of the caller (count words) that cover the width exactly: the number of
// runs up to the one that reaches it, or -1 with a status.
int64_t bilevel_runs(GFILE* f, const uint16_t* runs, size_t count) {
  int64_t x = 0;
  size_t n = 0;
  while (x < f->width && n < count) x += runs[n++];
  if (x != f->width) return not_covered(f);
  return int64_t(n);
}

// (value, count) pairs of the caller that cover the width exactly: their number, or -1.
int64_t value_pairs(GFILE* f, const uint16_t* pairs, size_t count) {
  int64_t x = 0;
  size_t n = 0;
  while (x < f->width && n < count / 2) x += pairs[2 * n++ + 1];
  if (x != f->width) return not_covered(f);
  return int64_t(n);
}

// Words as line records of at most limit words, cut only where cut_ok(index) allows
// (the words before index end a record); each continuation starts at the pixel where the
// previous record ended, after the lead words given.
template <typename PixelAfter, typename CutOk>
bool put_records(GFILE* f, const uint16_t* words, size_t total, size_t limit, const uint16_t* lead, size_t leads,
                 CutOk cut_ok, PixelAfter pixel_after) {
  size_t start = 0;
  int64_t first_pixel = 0;
  bool continuation = false;
  for (;;) {
    size_t extra = continuation ? leads : 0;
    size_t end = std::min(total, start + limit - extra);
    if (end < total) {
      size_t cut = end;
      while (cut > start && !cut_ok(cut)) --cut;
      if (cut > start) end = cut;
    }
    if (!put_head(f, end - start + extra, first_pixel) ||
        !put_words(f, lead, extra, words + start, end - start))
      return false;
    if (end >= total) return true;
    first_pixel = pixel_after(end);
    start = end;
    continuation = true;
  }
}

int RQX_putrleline_type9(GFILE* f, const uint16_t* runs, size_t count) {
  int64_t n = bilevel_runs(f, runs, count);
  if (n < 0) return 0;
  // A stored line ends with an off run.
  std::vector<uint16_t>& line = line_words();
  line.assign(runs, runs + n);
  if (n % 2 == 0) line.push_back(0);
  if (!(f->flags & RQX_F_LINE_RECORDS)) return put_words(f, nullptr, 0, line.data(), line.size()) ? f->width : 0;
  // Records end after an off run (an even index); the next starts with an empty off run.
  std::vector<int64_t> ends(line.size());
  int64_t x = 0;
  for (size_t i = 0; i < line.size(); ++i) ends[i] = x += line[i];
  static const uint16_t zero_lead[1] = {0};
  bool ok = put_records(
      f, line.data(), line.size(), kRecordWords, zero_lead, 1, [](size_t i) { return i % 2 == 1; },
      [&](size_t i) { return ends[i - 1]; });
  return ok ? f->width : 0;
}

// Pairs as they are: without line records in one piece, with them in records of at most
// 32,764 words, each continuation from the pixel where the previous record ended.
int put_value_pairs(GFILE* f, const uint16_t* pairs, int64_t n) {
  if (!(f->flags & RQX_F_LINE_RECORDS)) return put_words(f, nullptr, 0, pairs, size_t(n) * 2) ? f->width : 0;
  auto pixel_after = [&](size_t i) {
    int64_t x = 0;
    for (size_t k = 1; k < i; k += 2) x += pairs[k];
    return x;
  };
  bool ok = put_records(
      f, pairs, size_t(n) * 2, kRecordWords - 1, nullptr, 0, [](size_t i) { return i % 2 == 0; }, pixel_after);
  return ok ? f->width : 0;
}

int RQX_putrleline_type10(GFILE* f, const uint16_t* pairs, size_t count) {
  int64_t n = value_pairs(f, pairs, count);
  return n < 0 ? 0 : put_value_pairs(f, pairs, n);
}

int RQX_putrleline_type26(GFILE* f, const uint16_t* pairs, size_t count) {
  int64_t n = value_pairs(f, pairs, count);
  if (n < 0) return 0;
  // Above 15 bits a value does not fit beside a count: value pairs instead.
  if (f->bits > 15) return put_value_pairs(f, pairs, n);
  int bits = f->bits >= 1 ? f->bits : 8;
  uint32_t mask = (1u << bits) - 1, limit = (1u << (16 - bits)) - 1;
  std::vector<uint16_t>& words = line_words();
  std::vector<int64_t> ends;  // pixel after the run each word closes, -1 inside a run
  int64_t x = 0;
  for (int64_t i = 0; i < n; ++i) {
    uint32_t value = pairs[2 * i] & mask, c = pairs[2 * i + 1];
    if (c == 0) continue;
    if (c <= limit) {
      words.push_back(uint16_t(value | (c << bits)));
    } else {
      words.push_back(uint16_t(value));
      words.push_back(uint16_t(c));
      ends.push_back(-1);
    }
    ends.push_back(x += c);
  }
  if (!(f->flags & RQX_F_LINE_RECORDS)) return put_words(f, nullptr, 0, words.data(), words.size()) ? f->width : 0;
  bool ok = put_records(
      f, words.data(), words.size(), kRecordWords, nullptr, 0, [&](size_t i) { return ends[i - 1] >= 0; },
      [&](size_t i) { return ends[i - 1]; });
  return ok ? f->width : 0;
}

int RQX_putrleline_type2(GFILE* f, const uint16_t* pairs, size_t count) {
  int64_t n = value_pairs(f, pairs, count);
  if (n < 0) return 0;
  unsigned char* line = calv_encode_buffer(f, size_t(f->width));
  if (!line) return 0;
  size_t x = 0;
  for (int64_t i = 0; i < n; ++i) {
    std::memset(line + x, pairs[2 * i] & 0xFF, pairs[2 * i + 1]);
    x += pairs[2 * i + 1];
  }
  return put(f, line, x) ? f->width : 0;
}

// Byte-run packets straight from pairs: repeats for counts above 1, single pixels
// gathered into literal packets of up to 127 bytes. Returns the bytes written.
int RQX_putrleline_type29(GFILE* f, const uint16_t* pairs, size_t count) {
  int64_t n = value_pairs(f, pairs, count);
  if (n < 0) return 0;
  std::vector<unsigned char> packets;
  std::vector<unsigned char> literal;
  auto flush_literal = [&] {
    if (literal.empty()) return;
    packets.push_back(uint8_t(literal.size()));
    packets.insert(packets.end(), literal.begin(), literal.end());
    literal.clear();
  };
  for (int64_t i = 0; i < n; ++i) {
    unsigned char v = uint8_t(pairs[2 * i]);
    uint32_t c = pairs[2 * i + 1];
    if (c == 1) {
      literal.push_back(v);
      if (literal.size() == 127) flush_literal();
      continue;
    }
    flush_literal();
    while (c > 128) {
      packets.insert(packets.end(), {0x80, v});
      c -= 128;
    }
    if (c > 0) packets.insert(packets.end(), {uint8_t(256 - c), v});
  }
  flush_literal();
  return put(f, packets.data(), packets.size()) ? int(packets.size()) : 0;
}

// Fax-coded lines: the runs as a packed row for the page coder, which merges empty runs
// before coding, so the page is the one the runs themselves would give.
int RQX_putrleline_fax(GFILE* f, const uint16_t* runs, size_t count, bool group4) {
  int64_t n = bilevel_runs(f, runs, count);
  if (n < 0) return 0;
  std::vector<uint16_t> row((size_t(f->width) + 15) / 16 + 1, 0);
  rqx_rle_to_packed(f->width, runs, row.data(), size_t(n));
  return group4 ? RQX_putline_type24(f, row.data()) : RQX_putline_type23(f, row.data());
}

int RQX_putrleline_type23(GFILE* f, const uint16_t* runs, size_t count) {
  return RQX_putrleline_fax(f, runs, count, false);
}

int RQX_putrleline_type24(GFILE* f, const uint16_t* runs, size_t count) {
  return RQX_putrleline_fax(f, runs, count, true);
}

bool not_last_image(GFILE* f) {
  if (calv_h32(calv_spec(f), CALV_NEXT_IMAGE) == 0) return false;
  RQX_FAIL(f, RQX_NO_IMAGE, "not last multi-image");
  return true;
}

}  // namespace

int RQX__putrleline(GFILE* f, const uint16_t* runs, int bytes) {
  int type = calv_spec(f)->data_type;
  size_t count = bytes > 0 ? size_t(bytes) / 2 : 0;
  int r;
  if (!runs) {
    RQX_FAIL(f, RQX_NO_BUFFER, "rqx_put_rle_line");
    return 0;
  }
  if (f->flags & RQX_F_LINE_RECORDS) {
    switch (type) {
      case RQX_DT_BILEVEL_RLE: r = RQX_putrleline_type9(f, runs, count); break;
      case RQX_DT_GREY_RLE: r = RQX_putrleline_type10(f, runs, count); break;
      case RQX_DT_PACKED_RLE: r = RQX_putrleline_type26(f, runs, count); break;
      default: RQX_FAIL(f, RQX_NOT_STANDARD, "run-length line of this data type"); return 0;
    }
  } else {
    switch (type) {
      case RQX_DT_BYTE: r = RQX_putrleline_type2(f, runs, count); break;
      case RQX_DT_BILEVEL_RLE: r = RQX_putrleline_type9(f, runs, count); break;
      case RQX_DT_CCITT3: r = RQX_putrleline_type23(f, runs, count); break;
      case RQX_DT_CCITT4: r = RQX_putrleline_type24(f, runs, count); break;
      // Tiles of type 10 have no line records.
      case RQX_DT_GREY_RLE: r = RQX_putrleline_type10(f, runs, count); break;
      case RQX_DT_PACKED_RLE: r = RQX_putrleline_type26(f, runs, count); break;
      case RQX_DT_BYTERUNS: r = RQX_putrleline_type29(f, runs, count); break;
      default: RQX_FAIL(f, RQX_NOT_STANDARD, "run-length line of this data type"); return 0;
    }
  }
  if (f->status == 0 && r == 0) RQX_FAIL(f, RQX_WRITE_FAILED, "rqx_put_rle_line");
  return f->status ? 0 : r;
}

int RQX_calv_putrleline(GFILE* f, int, void** planes) {
  if (!(f->open_mode & RQX_MODES_WRITABLE)) {
    RQX_FAIL(f, RQX_NEED_WRITE, "rqx_put_rle_line");
    return 0;
  }
  if (not_last_image(f) || calv_write_checks(f, "rqx_put_rle_line")) return 0;
  if (f->flags & RQX_F_TILED) {
    // Tiles take runs a whole tile at a time.
    RQX_FAIL(f, RQX_TILED, "rqx_put_rle_line");
    return 0;
  }
  int64_t before = f->active_ov >= 0 ? f->ftell(f->file) : 0;
  int r = RQX__putrleline(f, planes ? static_cast<const uint16_t*>(planes[0]) : nullptr, f->rle_count);
  if (f->active_ov >= 0) calv_count_overview_bytes(f, f->ftell(f->file) - before);
  return r;
}

int RQX_calv_getrlestrip(GFILE* f, int, void** planes) {
  GCIT* c = f->cit;
  if (calv_spec(f)->data_type != RQX_DT_CCITT4 || !c || (f->flags & RQX_F_TILED)) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "strips of this data type");
    return 0;
  }
  if (!(f->open_mode & RQX_MODES_READABLE)) {
    RQX_FAIL(f, RQX_NEED_READ, "Calv getrlestrip");
    return 0;
  }
  void* buffer = planes ? planes[0] : nullptr;
  if (!buffer) {
    RQX_FAIL(f, RQX_NO_BUFFER, "Calv getrlestrip");
    return 0;
  }
  // The current line counts strips; without restart strips the image is one strip.
  int64_t lines = c->strip_height > 0 ? c->strip_height : f->height;
  int32_t strip = f->current_line;
  if (strip < 0 || lines <= 0 || int64_t(strip) * lines >= f->height) {
    RQX_FAIL(f, RQX_PAST_END, "Calv getrlestrip");
    return 0;
  }
  // The strip is decoded straight into the caller's buffer, which may not grow.
  uint16_t* runs = c->runs;
  size_t capacity = c->runs_capacity;
  int32_t may_grow = c->runs_may_grow;
  c->runs = static_cast<uint16_t*>(buffer);
  c->runs_capacity = size_t(std::max(f->rle_count, 0)) & ~size_t(1);
  c->runs_may_grow = 0;
  f->current_line = int32_t(strip * lines);
  int failed = RQX_init_cit24_decomp(f);
  c->runs = runs;
  c->runs_capacity = capacity;
  c->runs_may_grow = may_grow;
  // The line table now describes the caller's buffer: the next line read decodes again.
  c->undecoded = 1;
  f->current_line = strip;
  if (failed || f->status) {
    if (!f->status) RQX_FAIL(f, RQX_NO_MEMORY, "Calv getrlestrip");
    return 0;
  }
  ++f->current_line;
  return 1;
}

// ---- Run-length tiles ---------------------------------------------------------------------------

namespace {

int64_t tile_data_start(GFILE* f) {
  GCALVSPEC* s = calv_spec(f);
  return f->image_offset + calv_header_bytes(s) + s->ov_data_offset;
}

// The lines of a solid tile of m x h pixels: bilevel lines all on or all off (after a
// line record head when the file has line records, as the tile's stored lines would
// give), value pairs or colour groups. False for a type without a run form.
bool solid_tile_lines(GFILE* f, int type, int32_t value, int32_t m, int32_t h, std::vector<uint16_t>& out) {
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  for (int32_t y = 0; y < h; ++y) {
    size_t at = out.size();
    if (bilevel_form(type) || type == RQX_DT_CCITT3 || type == RQX_DT_CCITT4) {
      if (records && bilevel_form(type)) out.insert(out.end(), {CALV_RECORD_MARKER, 0, uint16_t(y + 1), 0});
      size_t base = out.size();
      rqx_add_run(out, base, (value & 0xFF) ? 1 : 0, m);
      close_runs(out, base);
      if (records && bilevel_form(type)) out[at + 1] = uint16_t(out.size() - base + 2);
    } else if (type == RQX_DT_RGB_RLE) {
      fill_zero(type, out, out.size(), 0, m);
      for (size_t g = at; g < out.size(); g += 4) {
        out[g] = uint16_t((uint32_t(value) >> 16) & 0xFF);
        out[g + 1] = uint16_t((uint32_t(value) >> 8) & 0xFF);
        out[g + 2] = uint16_t(value & 0xFF);
      }
    } else if (type == RQX_DT_BYTE || type == RQX_DT_GREY_RLE || type == RQX_DT_PACKED_RLE ||
               type == RQX_DT_BYTERUNS) {
      uint32_t v = type == RQX_DT_BYTE || type == RQX_DT_BYTERUNS ? uint32_t(value) & 0xFF : uint32_t(value) & 0xFFFF;
      add_pixels(out, out.size(), v, m, false);
    } else {
      return false;
    }
  }
  return true;
}

// The lines of a fax-coded tile at the file's position: its coded data are decoded once
// for the tile, then served line by line.
bool fax_tile_lines(GFILE* f, int type, int32_t h, std::vector<uint16_t>& out) {
  if ((f->flags & RQX_F_LINE_RECORDS) || !f->cit) {
    RQX_FAIL(f, kBadForm, "fax-coded tiles with line records");
    return false;
  }
  f->cit->undecoded = 1;
  bool ok = true;
  for (int32_t y = 0; ok && y < h; ++y, ++f->current_line) ok = fax_line_runs(f, type, out);
  // What the run store holds is this tile's: the next reader decodes its own.
  f->cit->undecoded = 1;
  return ok;
}

// The stored lines of a tile of m x h pixels at the file's position, appended to out;
// the handle's width, height and current line are the tile's for the call. False with a
// status.
bool stored_tile_lines(GFILE* f, int type, int32_t h, std::vector<uint16_t>& out) {
  bool records = (f->flags & RQX_F_LINE_RECORDS) != 0;
  switch (type) {
    case RQX_DT_BILEVEL_RLE: case RQX_DT_BYTE: case RQX_DT_GREY_RLE: case RQX_DT_PACKED_RLE: case RQX_DT_RGB_RLE:
    case RQX_DT_BYTERUNS:
      break;
    case RQX_DT_CCITT3: case RQX_DT_CCITT4:
      return fax_tile_lines(f, type, h, out);
    default:
      RQX_FAIL(f, kBadForm, "no run-length tiles of this data type");
      return false;
  }
  GCALVSPEC* s = calv_spec(f);
  if (records && !calv_read_record_head(f, s)) s->rec_line = CALV_NO_RECORD;
  for (int32_t y = 0; y < h; ++y, ++f->current_line) {
    bool has_record = false;
    // Bilevel tile lines keep their record heads; the other types drop them.
    bool ok = records ? decode_line_records(f, type, out, bilevel_form(type), &has_record)
                      : decode_line_plain(f, type, out);
    if (!ok) {
      RQX_FAIL(f, RQX_READ_FAILED, "Calv getrletile");
      return false;
    }
  }
  return true;
}

}  // namespace

int RQX_calv_getrletile(GFILE* f, int count, void** planes) {
  if (count != 1) {
    RQX_FAIL(f, kBadForm, "Calv getrletile");
    return 0;
  }
  if (RQX_gettile_error_check(f)) return 0;
  void* buffer = planes[0];
  int32_t* solid = static_cast<int32_t*>(planes[1]);
  if (solid) *solid = -1;
  GTILE* t = f->tile;
  int64_t tile = f->current_line;
  int32_t m = 0, h = 0;
  RQX_tile_extent(f, tile, &m, &h);
  if (!buffer) {
    ++f->current_line;
    return m * h;
  }
  RQX_TILE_ENTRY e{};
  if (!RQX_tile_entry(t, tile, &e)) {
    RQX_FAIL(f, RQX_READ_FAILED, "Calv getrletile");
    return 0;
  }
  int type = calv_spec(f)->data_type;
  std::vector<uint16_t>& out = line_words();
  if (e.offset <= 0) {
    if (solid) {
      *solid = e.used;
      f->rle_count = 0;
      ++f->current_line;
      return m * h;
    }
    if (!solid_tile_lines(f, type, e.used, m, h, out)) {
      RQX_FAIL(f, kBadForm, "no run-length tiles of this data type");
      return 0;
    }
  } else {
    if (f->fseek(f->file, tile_data_start(f) + e.offset, 0) != 0) {
      ++f->current_line;
      RQX_FAIL(f, RQX_READ_FAILED, "Calv getrletile");
      return 0;
    }
    int32_t width = f->width, height = f->height;
    f->width = m;
    f->height = h;
    f->current_line = 0;
    t->current_tile_size = e.stored;
    bool ok = stored_tile_lines(f, type, h, out);
    f->width = width;
    f->height = height;
    f->current_line = int32_t(tile);
    if (!ok) {
      // A tile that does not decode is passed over.
      ++f->current_line;
      return 0;
    }
  }
  // The tile was decoded whole: it stays current when the caller's room is too small.
  int64_t need = int64_t(out.size()) * 2;
  if (need > f->rle_count) {
    f->rle_count = need > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(need);
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "Calv getrletile");
    return 0;
  }
  if (need) std::memcpy(buffer, out.data(), size_t(need));
  f->rle_count = int32_t(need);
  ++f->current_line;
  return m * h;
}

int RQX__putrletile(GFILE* f, const uint16_t* runs, int bytes) {
  if (puttile_error_check(f)) return 0;
  if (calv_h32(calv_spec(f), CALV_NEXT_IMAGE) != 0) {
    RQX_FAIL(f, RQX_NO_IMAGE, "rqx_put_rle_tile: not the last image");
    return 0;
  }
  if (!runs) {
    RQX_FAIL(f, RQX_NO_BUFFER, "rqx_put_rle_tile");
    return 0;
  }
  int type = calv_spec(f)->data_type;
  bool bilevel = bilevel_form(type) || type == RQX_DT_CCITT3 || type == RQX_DT_CCITT4;
  int64_t tile = f->current_line;
  int32_t m = 0, h = 0;
  RQX_tile_extent(f, tile, &m, &h);
  int64_t start = RQX_calv_place_tile(f, tile, true);
  if (start < 0) return 0;
  int32_t width = f->width, height = f->height;
  f->width = m;
  f->height = h;
  f->current_line = 0;
  size_t count = bytes > 0 ? size_t(bytes) / 2 : 0, p = 0;
  int64_t written = 0;
  std::vector<uint16_t> line;
  for (int32_t y = 0; y < h; ++y, ++f->current_line) {
    // The line's runs: until their counts reach the tile's width or the data end.
    line.clear();
    int64_t x = 0;
    while (x < m && p + (bilevel ? 1 : 2) <= count) {
      line.push_back(runs[p]);
      if (!bilevel) line.push_back(runs[p + 1]);
      x += bilevel ? runs[p] : runs[p + 1];
      p += bilevel ? 1 : 2;
    }
    // A line that ends on an on run is closed; the next line's runs follow at once (an
    // empty first run there is that line's, not a closing run of this one).
    if (bilevel && line.size() % 2 == 0) line.push_back(0);
    if (!RQX__putrleline(f, line.data(), int(line.size() * 2))) break;
    written += m;
  }
  int64_t end = f->ftell(f->file);
  f->width = width;
  f->height = height;
  f->current_line = int32_t(tile + 1);
  if (written != int64_t(m) * h) {
    if (!f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "rqx_put_rle_tile");
    return 0;
  }
  if (RQX_calv_tile_written(f, tile, start, end)) return 0;
  return int(written);
}

int RQX_calv_putrletile(GFILE* f, int, void** planes) {
  const int32_t* size = static_cast<const int32_t*>(planes[1]);
  return RQX__putrletile(f, static_cast<const uint16_t*>(planes[0]), size ? *size : 0);
}
