// The ISO 8211 record routines that the ADRG and ASRP modules share: the probe of the
// core's open chain, decimal numbers read from a stream, record skipping, the product
// kind of a general information file, the name searches that find companion files, and
// the scans of records held in memory. Nothing here keeps state between calls.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "rqx/ADRG/adrg.h"

namespace {

// The value of n characters that must all be decimal digits.
bool all_digits(const unsigned char* p, size_t n, int64_t* value) {
  int64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  *value = v;
  return true;
}

// Start of the last component of a name: the last '\' or '/', or the start.
size_t last_component(const char* name) {
  const char* back = std::strrchr(name, '\\');
  const char* slash = std::strrchr(name, '/');
  const char* at = back;
  if (slash && (!at || slash > at)) at = slash;
  return at ? size_t(at - name) : 0;
}

bool same_letters(unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }

// Position of pattern in the last component of name, compared by `equal`; -1 when absent.
template <typename Equal>
int find_in_last_component(const char* pattern, size_t length, const char* name, Equal equal) {
  if (!pattern || !name || length == 0) return -1;
  size_t start = last_component(name);
  size_t size = std::strlen(name);
  for (size_t i = start; i + length <= size; ++i) {
    size_t k = 0;
    while (k < length && equal(static_cast<unsigned char>(name[i + k]), static_cast<unsigned char>(pattern[k]))) ++k;
    if (k == length) return int(i - start);
  }
  return -1;
}

// The largest part of a general information file that the product kind can depend on:
// three records of at most 99,999 bytes and the code after a record-identifier field.
constexpr int64_t ISO_KIND_READ_LIMIT = 3 * 99999 + 99999 + 16;

}  // namespace

// ---- The probe ------------------------------------------------------------------------------

int cd_prefix(GFILE* f, const char* name, const unsigned char* leader_area) {
  if (!f || !name || !leader_area || std::memcmp(leader_area, ISO_DDR_ID, ISO_LEADER_ID_SIZE) != 0) return CD_NONE;
  // Read afresh by name: the product is served from its own files, not the core's stream.
  // The buffer is zero beyond what was read, so the tests at the end never leave it.
  unsigned char head[CD_PROBE_BYTES + 8] = {};
  {
    CdStream in(f, name, "r");
    if (!in || f->fread(head, 1, CD_PROBE_BYTES, in.get()) != CD_PROBE_BYTES) return CD_NONE;
  }
  int64_t l0 = 0, l1 = 0, b1 = 0;
  if (!all_digits(head, ISO_NUMBER_DIGITS, &l0) || l0 >= int64_t(CD_PROBE_BYTES)) return CD_NONE;
  if (l0 + int64_t(ISO_BASE_AT + ISO_NUMBER_DIGITS) > int64_t(CD_PROBE_BYTES)) return CD_NONE;
  if (!all_digits(head + l0, ISO_NUMBER_DIGITS, &l1) || !all_digits(head + l0 + ISO_BASE_AT, ISO_NUMBER_DIGITS, &b1))
    return CD_NONE;
  if (l0 + b1 >= int64_t(CD_PROBE_BYTES)) return CD_NONE;
  const unsigned char* first_field = head + l0 + b1;
  if (std::memcmp(first_field, "IMG01", 5) == 0) return CD_ADRG_IMAGE;
  if (std::memcmp(first_field, "LEG", 3) == 0) return CD_ADRG_LEGEND;
  if (std::memcmp(first_field, "IMG", 3) == 0) return CD_ASRP_IMAGE;
  return CD_NONE;
}

// ---- Records on a stream ------------------------------------------------------------------

int cd_read_number(GFILE* f, void* stream, int64_t* value) {
  int64_t v = 0;
  for (size_t i = 0; i < ISO_NUMBER_DIGITS; ++i) {
    int c = f->fgetc(stream);
    if (c < 0 || c == 0xFF) {
      RQX_FAIL(f, RQX_READ_FAILED, "ISO 8211 number");
      return 0;
    }
    if (c < '0' || c > '9') {
      // The character that ended the number is read again by whoever reads next.
      if (f->fseek(stream, -1, 1) != 0) {
        RQX_FAIL(f, RQX_READ_FAILED, "ISO 8211 number");
        return 0;
      }
      break;
    }
    v = v * 10 + (c - '0');
  }
  *value = v;
  return 1;
}

int skiprec(GFILE* f, void* stream, int count, int64_t* out, int64_t* start) {
  for (int i = 0; i < count; ++i) {
    int64_t at = f->ftell(stream), length = 0;
    if (at < 0 || !cd_read_number(f, stream, &length)) return 0;
    // A record shorter than its leader would leave the stream where it was.
    if (length < int64_t(ISO_LEADER_SIZE) || f->fseek(stream, at + length, 0) != 0) {
      RQX_FAIL(f, RQX_READ_FAILED, "skiprec");
      return 0;
    }
  }
  int64_t at = f->ftell(stream);
  if (at < 0 || !cd_read_number(f, stream, &out[0])) return 0;
  if (f->fseek(stream, at + int64_t(ISO_BASE_AT), 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "skiprec");
    return 0;
  }
  if (!cd_read_number(f, stream, &out[1])) return 0;
  if (out[0] < int64_t(ISO_LEADER_SIZE) || f->fseek(stream, at + out[1] + int64_t(ISO_RECORD_ID_SIZE), 0) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "skiprec");
    return 0;
  }
  if (start) *start = at;
  return 1;
}

int ISO8211_data_type(GFILE* f, const std::string& gen_name) {
  CdStream in(f, gen_name, "r");
  if (!in) return ISO_NO_GEN;
  std::vector<unsigned char> gen(size_t(ISO_KIND_READ_LIMIT), 0);
  size_t got = f->fread(gen.data(), 1, gen.size(), in.get());
  in.close();
  auto number_at = [&](int64_t at, int64_t* value) {
    return at >= 0 && at + int64_t(ISO_NUMBER_DIGITS) <= int64_t(got) && all_digits(gen.data() + at, ISO_NUMBER_DIGITS, value);
  };
  int64_t l0 = 0, l1 = 0, b2 = 0;
  if (!number_at(0, &l0) || !number_at(l0, &l1)) return ISO_UNKNOWN_PRODUCT;
  int64_t second = l0 + l1;
  if (!number_at(second + int64_t(ISO_BASE_AT), &b2)) return ISO_UNKNOWN_PRODUCT;
  int64_t code = second + b2 + int64_t(ISO_RECORD_ID_SIZE);
  if (code + 4 > int64_t(got)) return ISO_UNKNOWN_PRODUCT;
  if (std::memcmp(gen.data() + code, "ADRG", 4) == 0) return ISO_ADRG;
  if (std::memcmp(gen.data() + code, "ADRI", 4) == 0) return ISO_ADRI;
  return ISO_UNKNOWN_PRODUCT;
}

// ---- Names ----------------------------------------------------------------------------------

int cmpstrpat(const char* pattern, const char* name) {
  return find_in_last_component(pattern, pattern ? std::strlen(pattern) : 0, name,
                                [](unsigned char a, unsigned char b) { return a == b; });
}

int cd_find_name(const std::string& pattern, const char* name) {
  return find_in_last_component(pattern.data(), pattern.size(), name, same_letters);
}

bool cd_find_extension(const char* name, const char* upper, bool* lower) {
  std::string small = cd_case(upper, true);
  *lower = false;
  if (cmpstrpat(upper, name) >= 0) return true;
  if (cmpstrpat(small.c_str(), name) >= 0) {
    *lower = true;
    return true;
  }
  return cd_find_name(upper, name) >= 0;
}

bool cd_replace_tail(const char* name, size_t from_end, const char* tail, std::string* out) {
  size_t size = std::strlen(name);
  if (size < from_end) return false;
  *out = std::string(name, size - from_end) + tail;
  return true;
}

std::string cd_case(const char* tail, bool lower) {
  std::string s(tail);
  if (lower)
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- Records in memory ----------------------------------------------------------------------

int asrp_parse_leader(const unsigned char* record) {
  int length_size = record[ISO_LENGTH_SIZE_AT] - '0';
  int position_size = record[ISO_POSITION_SIZE_AT] - '0';
  int tag_size = record[ISO_TAG_SIZE_AT] - '0';
  if (length_size == 4 && position_size == 4 && tag_size == 3) return 1;
  if (position_size == 3 && tag_size == 3) return 2;
  return 0;
}

int64_t asrp_next_unit(const unsigned char* record, int64_t position, int64_t length) {
  if (position < 0) return -1;
  auto terminator = [&](int64_t i) {
    return record[i] == ISO_FIELD_TERMINATOR || record[i] == ISO_UNIT_TERMINATOR;
  };
  while (position < length && !terminator(position)) ++position;
  if (position >= length) return -1;
  while (position < length && terminator(position)) ++position;
  return position >= length ? -1 : position;
}

bool cd_read_record(GFILE* f, void* stream, std::vector<unsigned char>* record) {
  unsigned char digits[ISO_NUMBER_DIGITS];
  int64_t length = 0;
  if (f->fread(digits, 1, sizeof digits, stream) != sizeof digits || !all_digits(digits, sizeof digits, &length) ||
      length < int64_t(ISO_LEADER_SIZE))
    return false;
  record->assign(size_t(length), 0);
  std::memcpy(record->data(), digits, sizeof digits);
  size_t rest = size_t(length) - sizeof digits;
  return f->fread(record->data() + sizeof digits, 1, rest, stream) == rest;
}

bool cd_field_number(const std::vector<unsigned char>& record, int64_t position, int digits, int64_t* value) {
  if (position < 0 || position + digits > int64_t(record.size())) return false;
  int64_t v = 0;
  int i = 0;
  while (i < digits && record[size_t(position + i)] == ' ') ++i;
  for (; i < digits; ++i) {
    unsigned char c = record[size_t(position + i)];
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// ---- Header data ----------------------------------------------------------------------------

bool cd_common_hdr(const GFILE* f, int id, void* value) {
  int32_t* out = static_cast<int32_t*>(value);
  const GTILE* tile = f->tile;
  switch (id) {
    case RQX_HDR_MATRIX:
      std::memset(value, 0, 16 * sizeof(double));
      return true;
    case RQX_HDR_PIXEL_ASPECT: {
      double zero = 0.0;
      std::memcpy(value, &zero, sizeof zero);
      return true;
    }
    case RQX_HDR_PACKET_WORDS: case RQX_HDR_DEVICE_RESOLUTION: case RQX_HDR_LINE_RECORDS: case RQX_HDR_OVERVIEWS:
    case RQX_HDR_OVERVIEW_FLAGS: case RQX_HDR_VLT_ROOM: case RQX_HDR_PACKET_ROOM: case RQX_HDR_COMPRESSION:
      *out = 0;
      return true;
    case RQX_HDR_ORIENTATION: *out = 4; return true;
    case RQX_HDR_VERSION: *out = 3; return true;
    case RQX_HDR_TILE_SIZE: *out = tile ? int32_t(tile->tile_width) : 0; return true;
    // The height the tile calls write, which a damaged file can make other than the width.
    case RQX_HDR_TILE_HEIGHT: *out = tile ? int32_t(tile->tile_height) : 0; return true;
    case RQX_HDR_TILES_ACROSS: *out = tile ? tile->tiles_across : 0; return true;
    case RQX_HDR_TILES_DOWN: *out = tile ? tile->tiles_down : 0; return true;
    default: return false;
  }
}
