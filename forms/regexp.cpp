// The file-name pattern matcher: pattern conversion, the compiler of basic regular
// expressions into element code, and the matcher, which takes the longest repetition
// first and gives back one at a time. Without back references the outcome of the code
// after a repetition depends only on the text position, so failed pairs are remembered.

#include "forms/regexp.h"

#include <algorithm>
#include <cstring>

#include "qzprintf/qzprintf.h"

namespace {

constexpr int kWarning = 2;
// Dense failure tables above this many bits give way to a hash set.
constexpr size_t kDenseMemoBits = size_t(1) << 24;
// What the hash sets of one step may hold: past it failures are no longer remembered
// (the outcome is the same, only found again), so that no text or pattern can make a
// step take the memory of the machine.
constexpr size_t kLargeMemoEntries = size_t(1) << 21;
constexpr size_t kKeySetWords = size_t(1) << 22;

bool in_set(const unsigned char* set, unsigned c) { return (set[c >> 3] >> (c & 7)) & 1; }
void add_to_set(unsigned char* set, unsigned c) { set[c >> 3] |= (unsigned char)(1u << (c & 7)); }

// Operand bytes of an element, by its opcode without the repetition.
size_t operand_size(unsigned char op) {
  switch (op) {
    case REGEXP_OP_CHAR:
    case REGEXP_OP_GROUP:
    case REGEXP_OP_GROUP_END:
    case REGEXP_OP_BACKREF:
      return 1;
    case REGEXP_OP_SET:
    case REGEXP_OP_NOT_SET:
      return REGEXP_SET_BYTES;
    case REGEXP_OP_WIDE_SET:
      return REGEXP_WIDE_SET_BYTES;
    default:
      return 0;
  }
}

// The element's opcode without its repetition, and which repetition it has (0, star or
// interval).
void split_op(unsigned char op, unsigned char* base, unsigned char* repeat) {
  switch (op) {
    case REGEXP_OP_CHAR + REGEXP_OP_STAR:
    case REGEXP_OP_DOT + REGEXP_OP_STAR:
    case REGEXP_OP_SET + REGEXP_OP_STAR:
    case REGEXP_OP_WIDE_SET + REGEXP_OP_STAR:
    case REGEXP_OP_BACKREF + REGEXP_OP_STAR:
    case REGEXP_OP_NOT_SET + REGEXP_OP_STAR:
      *base = op - REGEXP_OP_STAR;
      *repeat = REGEXP_OP_STAR;
      return;
    case REGEXP_OP_CHAR + REGEXP_OP_INTERVAL:
    case REGEXP_OP_DOT + REGEXP_OP_INTERVAL:
    case REGEXP_OP_SET + REGEXP_OP_INTERVAL:
    case REGEXP_OP_WIDE_SET + REGEXP_OP_INTERVAL:
    case REGEXP_OP_BACKREF + REGEXP_OP_INTERVAL:
    case REGEXP_OP_NOT_SET + REGEXP_OP_INTERVAL:
      *base = op - REGEXP_OP_INTERVAL;
      *repeat = REGEXP_OP_INTERVAL;
      return;
    default:
      *base = op;
      *repeat = 0;
  }
}

// Size of a whole element, opcode and interval bytes included.
size_t element_size(unsigned char op) {
  unsigned char base, repeat;
  split_op(op, &base, &repeat);
  return 1 + operand_size(base) + (repeat == REGEXP_OP_INTERVAL ? 2 : 0);
}

class Compiler {
 public:
  Compiler(const unsigned char* in, unsigned char* out, const unsigned char* out_end, int end_char)
      : in_(in), out_(out), end_(out_end), end_char_(end_char) {}

  int run(Regexp_flags* flags) {
    Regexp_flags f;
    if (*in_ == '^') {
      f.anchored = true;
      ++in_;
    }
    for (;;) {
      const unsigned c = *in_;
      if (at_end(c)) break;
      if (c == '\n') return REGEXP_ERR_NEWLINE;
      ++in_;
      unsigned char* const start = out_;
      int error = 0;
      bool repeatable = true;
      switch (c) {
        case '.':
          error = emit(REGEXP_OP_DOT);
          break;
        case '*':
          if (last_) {
            *last_ += REGEXP_OP_STAR;
            last_ = nullptr;
            continue;
          }
          error = emit_char(c);
          break;
        case '$':
          if (at_end(*in_) || *in_ == '\n') {
            error = emit(REGEXP_OP_EOL);
            repeatable = false;
          } else {
            error = emit_char(c);
          }
          break;
        case '[':
          error = bracket();
          break;
        case '\\':
          error = escape(&repeatable, &f);
          if (error < 0) continue;  // an interval was added to the last element
          break;
        default:
          error = emit_char(c);
      }
      if (error) return error;
      last_ = repeatable ? start : nullptr;
    }
    if (depth_ != 0) return REGEXP_ERR_UNBALANCED;
    if (int error = emit(REGEXP_OP_END)) return error;
    *flags = f;
    return 0;
  }

  unsigned char* out() const { return out_; }

 private:
  bool at_end(unsigned c) const { return c == 0 || int(c) == end_char_; }

  int emit(unsigned char b) {
    if (out_ >= end_) return REGEXP_ERR_TOO_LONG;
    *out_++ = b;
    return 0;
  }
  int emit_char(unsigned c) {
    if (end_ - out_ < 2) return REGEXP_ERR_TOO_LONG;
    *out_++ = REGEXP_OP_CHAR;
    *out_++ = (unsigned char)c;
    return 0;
  }

  // After a backslash. Returns -1 when the escape was an interval that now repeats the
  // last element (nothing new to remember as the last element).
  int escape(bool* repeatable, Regexp_flags* f) {
    const unsigned c = *in_;
    if (c == '\n') return REGEXP_ERR_NEWLINE;
    // A backslash before the end stands for itself.
    if (at_end(c)) return emit_char('\\');
    ++in_;
    switch (c) {
      case '(': {
        if (groups_ >= REGEXP_GROUPS) return REGEXP_ERR_TOO_MANY_GROUPS;
        open_[depth_++] = groups_;
        *repeatable = false;
        if (int error = emit(REGEXP_OP_GROUP)) return error;
        return emit((unsigned char)groups_++);
      }
      case ')': {
        if (depth_ == 0) return REGEXP_ERR_UNBALANCED;
        const int group = open_[--depth_];
        closed_[group] = true;
        *repeatable = false;
        if (int error = emit(REGEXP_OP_GROUP_END)) return error;
        return emit((unsigned char)group);
      }
      case '{':
        // Nothing to repeat (start, after \( or \), after a repetition): a plain "{".
        if (!last_) return emit_char(c);
        if (int error = interval()) return error;
        last_ = nullptr;
        return -1;
      case 'n':
        return emit_char('\n');
      default:
        if (c >= '1' && c <= '9') {
          const int group = int(c - '1');
          if (group >= groups_ || !closed_[group]) return REGEXP_ERR_GROUP_NOT_CLOSED;
          f->back_references = true;
          if (int error = emit(REGEXP_OP_BACKREF)) return error;
          return emit((unsigned char)group);
        }
        return emit_char(c);
    }
  }

  int number(int* value) {
    if (*in_ < '0' || *in_ > '9') return REGEXP_ERR_NOT_A_NUMBER;
    int n = 0;
    while (*in_ >= '0' && *in_ <= '9') {
      n = n * 10 + (*in_++ - '0');
      if (n > 255) return REGEXP_ERR_NUMBER_TOO_BIG;
    }
    *value = n;
    return 0;
  }

  // \{m\}, \{m,\} or \{m,n\} after the last element, whose opcode takes the interval.
  int interval() {
    int low = 0, high = 0;
    if (int error = number(&low)) return error;
    high = low;
    if (*in_ == ',') {
      ++in_;
      if (*in_ == '\\') {
        high = REGEXP_NO_MAXIMUM;
      } else if (int error = number(&high)) {
        return error;
      }
      if (*in_ == ',') return REGEXP_ERR_TOO_MANY_NUMBERS;
    }
    if (in_[0] != '\\' || in_[1] != '}') return REGEXP_ERR_NO_CLOSE_BRACE;
    in_ += 2;
    if (low > high) return REGEXP_ERR_BAD_RANGE;
    if (end_ - out_ < 2) return REGEXP_ERR_TOO_LONG;
    *last_ += REGEXP_OP_INTERVAL;
    *out_++ = (unsigned char)low;
    *out_++ = (unsigned char)high;
    return 0;
  }

  int bracket() {
    unsigned char set[REGEXP_WIDE_SET_BYTES] = {};
    bool negated = false, wide = false;
    if (*in_ == '^') {
      negated = true;
      ++in_;
    }
    int previous = -1;  // the member a "-" makes a range from
    for (bool first = true;; first = false) {
      const unsigned c = *in_;
      if (at_end(c)) return REGEXP_ERR_NO_CLOSE_BRACKET;
      if (c == '\n') return REGEXP_ERR_NEWLINE;
      ++in_;
      if (c == ']' && !first) break;
      if (c == '-' && previous >= 0 && *in_ != ']' && !at_end(*in_) && *in_ != '\n') {
        const unsigned high = *in_++;
        for (unsigned m = unsigned(previous) + 1; m <= high; ++m) add_to_set(set, m);
        if (high >= 128) wide = true;
        previous = -1;
        continue;
      }
      add_to_set(set, c);
      if (c >= 128) wide = true;
      previous = int(c);
    }
    if (wide) {
      // A negated set of all 256 characters is stored inverted, without the string end.
      if (negated) {
        for (unsigned char& b : set) b = (unsigned char)~b;
        set[0] &= (unsigned char)~1u;
      }
      if (size_t(end_ - out_) < 1 + REGEXP_WIDE_SET_BYTES) return REGEXP_ERR_TOO_LONG;
      *out_++ = REGEXP_OP_WIDE_SET;
      std::memcpy(out_, set, REGEXP_WIDE_SET_BYTES);
      out_ += REGEXP_WIDE_SET_BYTES;
      return 0;
    }
    if (size_t(end_ - out_) < 1 + REGEXP_SET_BYTES) return REGEXP_ERR_TOO_LONG;
    if (negated) add_to_set(set, 0);  // never matches the string end
    *out_++ = negated ? REGEXP_OP_NOT_SET : REGEXP_OP_SET;
    std::memcpy(out_, set, REGEXP_SET_BYTES);
    out_ += REGEXP_SET_BYTES;
    return 0;
  }

  const unsigned char* in_;
  unsigned char* out_;
  const unsigned char* const end_;
  const int end_char_;
  unsigned char* last_ = nullptr;  // the last element that a "*" or an interval repeats
  int groups_ = 0, depth_ = 0;
  int open_[REGEXP_GROUPS] = {};
  bool closed_[REGEXP_GROUPS] = {};
};

// Whether one character element (not a back reference) matches at p.
bool one_matches(unsigned char base, const unsigned char* operands, const unsigned char* p) {
  const unsigned c = *p;
  switch (base) {
    case REGEXP_OP_CHAR:
      return c == operands[0];
    case REGEXP_OP_DOT:
      return c != 0;
    case REGEXP_OP_SET:
      return c < 128 && in_set(operands, c);
    case REGEXP_OP_WIDE_SET:
      return c != 0 && in_set(operands, c);
    case REGEXP_OP_NOT_SET:
      return c >= 128 || !in_set(operands, c);
    default:
      return false;
  }
}

// Sets up the failure tables for one step over `text`. Two rows for each code offset
// (only those after a repeated element are used): the code from there failed at a
// position, and the repetition before it, entered at a position, failed. With back
// references the outcome from an offset also depends on the groups it will refer to that
// began before it: those groups' positions become part of the key.
void start_memo(Regexp_state& s, const char* text, const unsigned char* code) {
  s.memo_on = false;
  s.memo_code = code;
  int repeats = 0;
  size_t group_begin[REGEXP_GROUPS], group_close[REGEXP_GROUPS], last_reference[REGEXP_GROUPS];
  for (int g = 0; g < REGEXP_GROUPS; ++g)
    group_begin[g] = group_close[g] = last_reference[g] = SIZE_MAX;
  const unsigned char* p = code;
  while (*p != REGEXP_OP_END) {
    unsigned char base, repeat;
    split_op(*p, &base, &repeat);
    if (base == REGEXP_OP_GROUP) group_begin[p[1]] = size_t(p - code);
    if (base == REGEXP_OP_GROUP_END) group_close[p[1]] = size_t(p - code);
    if (base == REGEXP_OP_BACKREF) last_reference[p[1]] = size_t(p - code);
    p += element_size(*p);
    if (repeat) ++repeats;
  }
  // One repetition tried from one start tries each split once: nothing to remember.
  if (repeats == 0 || (repeats == 1 && s.flags.anchored)) return;
  s.memo_rows = size_t(p - code) + 1;
  s.memo_width = std::strlen(text) + 1;
  if (!s.memo_large.empty()) s.memo_large.clear();
  s.memo_bits.clear();
  s.memo_live.clear();
  if (s.flags.back_references) {
    s.memo_live.assign(s.memo_rows, 0);
    int widest = 0;
    for (size_t offset = 0; offset < s.memo_rows; ++offset) {
      for (int g = 0; g < REGEXP_GROUPS; ++g) {
        if (last_reference[g] == SIZE_MAX || last_reference[g] < offset) continue;
        // A group still open there has its end written later: only its start counts.
        if (group_begin[g] < offset) s.memo_live[offset] |= 1u << g;
        if (group_close[g] < offset) s.memo_live[offset] |= 1u << (g + REGEXP_GROUPS);
      }
      widest = std::max(widest, __builtin_popcount(s.memo_live[offset]));
    }
    // A block of the dense table per offset and row kind, a bit for every text position
    // and positions of the offset's groups, while the table stays small; the offsets of
    // more groups than that keep their failures in the key set.
    s.memo_block.assign(2 * s.memo_rows, REGEXP_MEMO_KEYED);
    uint64_t bits = 0;
    for (int live = 0; live <= widest; ++live) {
      uint64_t block = s.memo_width;
      for (int k = 0; k < live && block <= kDenseMemoBits; ++k) block *= s.memo_width;
      for (size_t offset = 0; offset < s.memo_rows; ++offset) {
        if (__builtin_popcount(s.memo_live[offset]) != live) continue;
        if (bits + 2 * block > kDenseMemoBits) break;
        s.memo_block[2 * offset] = bits;
        s.memo_block[2 * offset + 1] = bits + block;
        bits += 2 * block;
      }
    }
    s.memo_bits.assign(size_t((bits + 63) / 64) + 1, 0);
    s.memo_keys.reset(1 + size_t(widest));
  } else if (2 * s.memo_rows * s.memo_width <= kDenseMemoBits) {
    s.memo_bits.assign((2 * s.memo_rows * s.memo_width + 63) / 64, 0);
  }
  s.memo_on = true;
}

class Matcher {
 public:
  Matcher(Regexp_state& s, const char* text) : s_(s), text_(text) {}

  bool advance(const unsigned char* lp, const unsigned char* ep) {
    for (;;) {
      ++s_.steps;
      const unsigned char op = *ep++;
      switch (op) {
        case REGEXP_OP_CHAR:
          if (*lp++ != *ep++) return false;
          continue;
        case REGEXP_OP_DOT:
          if (!*lp++) return false;
          continue;
        case REGEXP_OP_SET:
        case REGEXP_OP_WIDE_SET:
        case REGEXP_OP_NOT_SET:
          if (!one_matches(op, ep, lp)) return false;
          ++lp;
          ep += operand_size(op);
          continue;
        case REGEXP_OP_EOL:
          if (*lp) return false;
          continue;
        case REGEXP_OP_END:
          s_.match_end = reinterpret_cast<const char*>(lp);
          return true;
        case REGEXP_OP_GROUP:
          s_.group_start[*ep++] = reinterpret_cast<const char*>(lp);
          continue;
        case REGEXP_OP_GROUP_END:
          s_.group_end[*ep++] = reinterpret_cast<const char*>(lp);
          continue;
        case REGEXP_OP_BACKREF: {
          const size_t n = backref_length(*ep);
          if (!same_text(lp, s_.group_start[*ep], n)) return false;
          lp += n;
          ++ep;
          continue;
        }
        default:
          return repeat(lp, ep - 1);
      }
    }
  }

 private:
  // Whether the text at p begins with the n characters of a group's match (which hold no
  // string end, so the comparison stops at the text's end).
  static bool same_text(const unsigned char* p, const char* group, size_t n) {
    return std::strncmp(reinterpret_cast<const char*>(p), group, n) == 0;
  }
  size_t backref_length(unsigned char group) const {
    return size_t(s_.group_end[group] - s_.group_start[group]);
  }

  // Index into the failure tables: the code after a repetition (`entry` false) or the
  // repetition itself (true), at text position p.
  uint64_t memo_index(const unsigned char* cont, bool entry, const unsigned char* p) const {
    const uint64_t row = uint64_t(cont - s_.memo_code) + (entry ? s_.memo_rows : 0);
    return row * s_.memo_width + uint64_t(p - reinterpret_cast<const unsigned char*>(text_));
  }
  // The key of a failure with back references: the index, then the positions of the
  // groups that the code from `cont` refers to and that began before it (the rest zero).
  const uint64_t* reference_key(const unsigned char* cont, bool entry, const unsigned char* p) {
    uint64_t* key = key_;
    size_t n = 0;
    key[n++] = memo_index(cont, entry, p);
    const uint32_t live = s_.memo_live[size_t(cont - s_.memo_code)];
    for (int g = 0; g < REGEXP_GROUPS; ++g) {
      if (live & (1u << g)) key[n++] = uint64_t(s_.group_start[g] - text_);
      if (live & (1u << (g + REGEXP_GROUPS))) key[n++] = uint64_t(s_.group_end[g] - text_);
    }
    key_words_ = int(n);
    while (n < kKeyWords) key[n++] = 0;
    return key;
  }
  // The bit of a failure in the dense table: the index, then the key's positions (as
  // many as the widest key holds, the missing ones 0) as digits of base text positions.
  // Where a failure is kept: its bit in the dense table, or (kKeyed) its key in the key
  // set; kNowhere for a position outside the text (a group not set in this walk).
  static constexpr uint64_t kKeyed = REGEXP_MEMO_KEYED, kNowhere = REGEXP_MEMO_KEYED - 1;
  uint64_t dense_index(const unsigned char* cont, bool entry, const unsigned char* p) {
    if (s_.memo_live.empty()) return s_.memo_bits.empty() ? kKeyed : memo_index(cont, entry, p);
    const size_t offset = size_t(cont - s_.memo_code);
    const uint64_t block = s_.memo_block[2 * offset + (entry ? 1 : 0)];
    if (block == REGEXP_MEMO_KEYED) return kKeyed;
    const uint64_t* key = reference_key(cont, entry, p);
    uint64_t index = uint64_t(p - reinterpret_cast<const unsigned char*>(text_));
    for (int k = 1; k < key_words_; ++k) {
      if (key[k] >= s_.memo_width) return kNowhere;
      index = index * s_.memo_width + key[k];
    }
    return block + index;
  }
  bool failed(const unsigned char* cont, bool entry, const unsigned char* p) {
    if (!s_.memo_on) return false;
    const uint64_t index = dense_index(cont, entry, p);
    if (index == kNowhere) return false;
    if (index != kKeyed) return (s_.memo_bits[index >> 6] >> (index & 63)) & 1;
    if (!s_.memo_live.empty()) return s_.memo_keys.contains(reference_key(cont, entry, p));
    return s_.memo_large.count(memo_index(cont, entry, p)) != 0;
  }
  void mark_failed(const unsigned char* cont, bool entry, const unsigned char* p) {
    if (!s_.memo_on) return;
    const uint64_t index = dense_index(cont, entry, p);
    if (index == kNowhere) return;
    if (index != kKeyed) {
      s_.memo_bits[index >> 6] |= uint64_t(1) << (index & 63);
    } else if (!s_.memo_live.empty()) {
      s_.memo_keys.insert(reference_key(cont, entry, p));
    } else if (s_.memo_large.size() < kLargeMemoEntries) {
      s_.memo_large.insert(memo_index(cont, entry, p));
    }
  }

  // Tries the code after a repetition at p, remembering a failure.
  bool rest_matches(const unsigned char* cont, const unsigned char* p) {
    if (failed(cont, false, p)) return false;
    if (advance(p, cont)) return true;
    mark_failed(cont, false, p);
    return false;
  }

  // A repeated element at ep: as many as it can take (at most the maximum), then given
  // back one at a time down to the minimum until the rest matches.
  bool repeat(const unsigned char* lp, const unsigned char* ep) {
    unsigned char base, kind;
    split_op(*ep, &base, &kind);
    const unsigned char* operands = ep + 1;
    const unsigned char* cont = operands + operand_size(base);
    size_t low = 0, high = SIZE_MAX;
    if (kind == REGEXP_OP_INTERVAL) {
      low = cont[0];
      if (cont[1] != REGEXP_NO_MAXIMUM) high = cont[1];
      cont += 2;
    }
    if (base == REGEXP_OP_BACKREF) {
      const size_t n = backref_length(*operands);
      const unsigned char* copy = reinterpret_cast<const unsigned char*>(s_.group_start[*operands]);
      size_t taken = 0;
      // An empty group repeats to nothing: one try after the minimum.
      while (taken < high && (n > 0 || taken < low) &&
             same_text(lp + taken * n, reinterpret_cast<const char*>(copy), n)) {
        ++s_.steps;
        ++taken;
      }
      if (taken < low) return false;
      for (size_t i = taken;; --i) {
        if (rest_matches(cont, lp + i * n)) return true;
        if (i == low) return false;
      }
    }
    if (failed(cont, true, lp)) return false;
    const bool matched = repeat_chars(lp, base, operands, cont, low, high);
    if (!matched) mark_failed(cont, true, lp);
    return matched;
  }

  bool repeat_chars(const unsigned char* lp, unsigned char base, const unsigned char* operands,
                    const unsigned char* cont, size_t low, size_t high) {
    // Without a maximum, when the element matches here and the same repetition already
    // failed one character on, every split but the shortest was tried there.
    if (high == SIZE_MAX && *lp && failed(cont, true, lp + 1) && one_matches(base, operands, lp)) {
      for (size_t i = 1; i < low; ++i) {
        ++s_.steps;
        if (!one_matches(base, operands, lp + i)) return false;
      }
      return rest_matches(cont, lp + low);
    }
    size_t taken = 0;
    while (taken < high && one_matches(base, operands, lp + taken)) {
      ++s_.steps;
      ++taken;
    }
    if (taken < low) return false;
    // When a character comes next, only the splits before that character can match.
    const int next = cont[0] == REGEXP_OP_CHAR ? cont[1] : -1;
    for (size_t i = taken;; --i) {
      if ((next < 0 || lp[i] == next) && rest_matches(cont, lp + i)) return true;
      if (i == low) return false;
    }
  }

  // The index and a start and end of each group.
  static constexpr size_t kKeyWords = 1 + 2 * REGEXP_GROUPS;

  Regexp_state& s_;
  const char* text_;
  uint64_t key_[kKeyWords];
  int key_words_ = 0;  // the words of key_ that reference_key set
};

}  // namespace

void Regexp_key_set::reset(size_t width) {
  constexpr size_t kFirstSlots = 64;
  width_ = width;
  count_ = 0;
  keys_.clear();
  slots_.assign(kFirstSlots, 0);
}

uint64_t Regexp_key_set::hash(const uint64_t* key) const {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < width_; ++i) {
    h ^= key[i];
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 32);
}

namespace {
constexpr uint64_t kSlotNumber = 0xFFFFFFFFull;
uint64_t slot_tag(uint64_t hash) { return hash & ~kSlotNumber; }
}  // namespace

size_t Regexp_key_set::find(const uint64_t* key, uint64_t h) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = slot_tag(h);
  for (size_t slot = size_t(h) & mask;; slot = (slot + 1) & mask) {
    const uint64_t at = slots_[slot];
    if (at == 0) return slot;
    if ((at & ~kSlotNumber) != tag) continue;
    const size_t k = size_t(at & kSlotNumber) - 1;
    if (std::memcmp(&keys_[k * width_], key, width_ * sizeof(uint64_t)) == 0) return slot;
  }
}

bool Regexp_key_set::contains(const uint64_t* key) const {
  if (slots_.empty()) return false;
  return slots_[find(key, hash(key))] != 0;
}

void Regexp_key_set::insert(const uint64_t* key) {
  if (slots_.empty()) reset(width_);
  if (keys_.size() + width_ > kKeySetWords) return;
  const uint64_t h = hash(key);
  const size_t slot = find(key, h);
  if (slots_[slot] != 0) return;
  keys_.insert(keys_.end(), key, key + width_);
  slots_[slot] = slot_tag(h) | uint64_t(++count_);
  // At most half full, so that a search soon meets an empty slot.
  if (2 * count_ > slots_.size()) grow();
}

void Regexp_key_set::grow() {
  std::vector<uint64_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const uint64_t at : old) {
    if (at == 0) continue;
    const size_t k = size_t(at & kSlotNumber) - 1;
    size_t slot = size_t(hash(&keys_[k * width_])) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = at;
  }
}

unsigned char* regexp_compile(const char* expression, unsigned char* code,
                              const unsigned char* code_end, int end_char, Regexp_flags* flags,
                              int* error) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(expression);
  if (*in == 0 || int(*in) == end_char) {
    // The expression compiled here before stays, when there is one.
    if (code >= code_end || *code == 0) {
      *error = REGEXP_ERR_NO_EXPRESSION;
      return nullptr;
    }
    unsigned char* p = code;
    while (p < code_end && *p != REGEXP_OP_END) p += element_size(*p);
    if (p >= code_end) {
      *error = REGEXP_ERR_NO_EXPRESSION;
      return nullptr;
    }
    *error = 0;
    return p + 1;
  }
  Compiler compiler(in, code, code_end, end_char);
  const int status = compiler.run(flags);
  *error = status;
  return status ? nullptr : compiler.out();
}

int regexp_advance(Regexp_state& state, const char* text, const unsigned char* code) {
  start_memo(state, text, code);
  Matcher m(state, text);
  return m.advance(reinterpret_cast<const unsigned char*>(text), code) ? 1 : 0;
}

int regexp_step(Regexp_state& state, const char* text, const unsigned char* code) {
  for (int g = 0; g < REGEXP_GROUPS; ++g) state.group_start[g] = state.group_end[g] = nullptr;
  start_memo(state, text, code);
  Matcher m(state, text);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  if (state.flags.anchored) {
    if (!m.advance(p, code)) return 0;
    state.match_start = text;
    return 1;
  }
  if (code[0] == REGEXP_OP_CHAR) {
    // Only where the first character is can a match start.
    for (; *p; ++p) {
      if (*p == code[1] && m.advance(p, code)) {
        state.match_start = reinterpret_cast<const char*>(p);
        return 1;
      }
    }
    return 0;
  }
  for (;; ++p) {
    if (m.advance(p, code)) {
      state.match_start = reinterpret_cast<const char*>(p);
      return 1;
    }
    if (!*p) return 0;
  }
}

int glob_to_regexp(std::string_view patterns, size_t* position,
                   char (&buffer)[REGEXP_PATTERN_BUFFER]) {
  size_t at = *position, out = 0;
  bool fits = true;
  auto put = [&](char c) {
    if (out + 1 < REGEXP_PATTERN_BUFFER) {
      buffer[out++] = c;
    } else {
      fits = false;
    }
  };
  put('^');
  // Inside a bracket expression characters are members and stay as they are; the first
  // character after "[" or "[^" may be "]" without closing it.
  bool in_bracket = false;
  size_t bracket_start = 0;
  while (at < patterns.size() && patterns[at] != ',') {
    const char c = patterns[at++];
    if (in_bracket) {
      put(c);
      if (c == ']' && at - 1 > bracket_start) in_bracket = false;
      if (c == '^' && at - 1 == bracket_start) ++bracket_start;
      continue;
    }
    switch (c) {
      case '*':
        put('.');
        put('*');
        break;
      case '?':
        put('.');
        break;
      case '.':
        put('\\');
        put('.');
        break;
      case '\\':
        put(c);
        if (at < patterns.size()) put(patterns[at++]);
        break;
      case '[':
        put(c);
        in_bracket = true;
        bracket_start = at;
        break;
      default:
        put(c);
    }
  }
  put('$');
  buffer[out] = 0;
  if (at < patterns.size()) ++at;  // the comma
  *position = at;
  return fits ? 0 : REGEXP_ERR_TOO_LONG;
}

int Regexp_filter::compile(std::string_view patterns) {
  count_ = 0;
  std::memset(code_, 0, sizeof code_);
  unsigned char* next = code_;
  size_t position = 0;
  do {
    char expression[REGEXP_PATTERN_BUFFER];
    if (int error = glob_to_regexp(patterns, &position, expression)) {
      count_ = 0;
      return error;
    }
    Regexp_flags flags;
    int error = 0;
    unsigned char* end = regexp_compile(expression, next, code_ + sizeof code_, 0, &flags, &error);
    if (!end) {
      count_ = 0;
      return error;
    }
    patterns_[count_++] = Pattern{next, flags};
    next = end;
  } while (position < patterns.size() && count_ < REGEXP_MAX_PATTERNS);
  return 0;
}

bool Regexp_filter::matches(const char* name) {
  for (int i = 0; i < count_; ++i) {
    state_.flags = patterns_[i].flags;
    if (regexp_step(state_, name, patterns_[i].code)) return true;
  }
  return false;
}

void regexp_report_error(int error) { qz_printf(kWarning, "regexp error code = %d\n", error); }

int regexp_filter_names(std::string_view patterns, std::vector<std::string>* names) {
  Regexp_filter filter;
  if (int error = filter.compile(patterns)) {
    regexp_report_error(error);
    return -1;
  }
  size_t kept = 0;
  for (size_t i = 0; i < names->size(); ++i) {
    if (!filter.matches((*names)[i].c_str())) continue;
    if (kept != i) (*names)[kept] = std::move((*names)[i]);
    ++kept;
  }
  names->resize(kept);
  return int(kept);
}
