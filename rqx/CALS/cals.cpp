// The CALS text header: the probe, the orientation table, and the reading and writing of
// the 2048-byte header of sixteen 128-byte records in its two dialects (Type 1 keys and
// Type 2 keys). The document structures of Type 2 files live in the rdoc/wdoc units.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "rqx/CALS/cals.h"

// Converts between the fixed-size text header and the fields of cals_struct. Reading resets the
// fields, splits each record at its colon, looks the key up in the dialect's table and stores the
// value by its kind, then checks that the essential fields arrived. Writing formats the same keys
// in a fixed order into a blank header. The dialect must be set before either. Orientation is held
// as an index into this table, so the order of its pairs matters to both directions.
const CALS_ORIENTATION cals_orientations[8] = {
    {270, 90}, {270, 270}, {90, 270}, {90, 90}, {0, 270}, {180, 90}, {0, 90}, {180, 270},
};

// Returns -1 for a pair outside the table; 0 and 270 give 4.
int cals_orientation_code(int32_t pel_path, int32_t line_progression) {
  for (int i = 0; i < 8; ++i)
    if (cals_orientations[i].pel_path == pel_path && cals_orientations[i].line_progression == line_progression)
      return i;
  return -1;
}

void Get_scanline_orientation(int32_t code, int32_t* pel_path, int32_t* line_progression) {
  // An unset or out-of-range code falls back to the default, so the header writer has a valid pair
  // to print even when orientation is -1.
  if (code < 0 || code > 7) code = CALS_DEFAULT_ORIENTATION;
  *pel_path = cals_orientations[code].pel_path;
  *line_progression = cals_orientations[code].line_progression;
}

namespace {

constexpr char kType1Default[] = "none ";
constexpr char kType2Default[] = "NONE";
// The writer puts out this text whatever T2_SPECVERSION holds, so a version read from a file is
// not carried over.
constexpr char kSpecVersion[] = "MIL-R-28002B, 1, 19930930";

// The kind selects how parse_record interprets a value; only kText uses the index in Key.
enum Field { kText, kRecordType, kOrient, kPelCount, kDensity };
struct Key {
  const char* name;
  Field field;
  int text;  // index into the dialect's texts
};

const Key kType1Keys[] = {
    {"srcdocid", kText, T1_SRCDOCID}, {"dstdocid", kText, T1_DSTDOCID}, {"txtfilid", kText, T1_TXTFILID},
    {"figid", kText, T1_FIGID},       {"srcgph", kText, T1_SRCGPH},     {"doccls", kText, T1_DOCCLS},
    {"rtype", kRecordType, 0},        {"rorient", kOrient, 0},          {"rpelcnt", kPelCount, 0},
    {"rdensty", kDensity, 0},         {"notes", kText, T1_NOTES},
};
const Key kType2Keys[] = {
    {"specversion", kText, T2_SPECVERSION}, {"srcdocid", kText, T2_SRCDOCID}, {"dstdocid", kText, T2_DSTDOCID},
    {"datfilid", kText, T2_DATFILID},       {"moduleid", kText, T2_MODULEID}, {"dtype", kRecordType, 0},
    {"rorient", kOrient, 0},                {"rpelcnt", kPelCount, 0},        {"rdensty", kDensity, 0},
    {"didid", kText, T2_DIDID},             {"doccls", kText, T2_DOCCLS},     {"fosipubid", kText, T2_FOSIPUBID},
    {"notes", kText, T2_NOTES},
};

// The decimal integer at the start of text (blanks and a sign allowed), kept in range.
int32_t leading_int(const char* text) {
  // Text without digits gives 0, which the pel count and record type checks treat as missing.
  long v = std::strtol(text, nullptr, 10);
  if (v > 0x7FFFFFFFL) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFFL) return -0x7FFFFFFF;
  return int32_t(v);
}

// The second number of a value: after its first comma when that lies within the first
// `within` characters, else none.
bool second_number(const char* value, size_t within, int32_t* number) {
  // The writer's "  0,270" has its comma at index 3, inside the limit of 5 used for rorient. A
  // comma further along is ignored and the caller's preset value stays.
  const char* comma = std::strchr(value, ',');
  if (!comma || size_t(comma - value) >= within) return false;
  *number = leading_int(comma + 1);
  return true;
}

// A record without a colon is skipped, which lets blank records pass. An unknown key or a bad
// geometry value sets a status and returns 1.
int parse_record(GFILE* f, cals_struct* s, const Key* keys, size_t key_count, const char* record) {
  const char* colon = static_cast<const char*>(std::memchr(record, ':', CALS_RECORD_BYTES));
  if (!colon) return 0;
  size_t key_length = size_t(colon - record);
  size_t start = key_length + 1;
  // Only one blank after the colon is dropped; further ones belong to the value. For "rtype: 1"
  // the key length is 5, the value starts at 7 and one character is copied.
  if (start < CALS_RECORD_BYTES && record[start] == ' ') ++start;
  // The record's last byte never belongs to the value.
  size_t end = CALS_RECORD_BYTES - 1;
  while (end > start && record[end - 1] == ' ') --end;
  char value[CALS_RECORD_BYTES];
  size_t n = end > start ? end - start : 0;
  std::memcpy(value, record + start, n);
  value[n] = 0;
  const Key* key = nullptr;
  for (size_t i = 0; i < key_count; ++i)
    if (std::strlen(keys[i].name) == key_length && std::memcmp(keys[i].name, record, key_length) == 0)
      key = &keys[i];
  if (!key) {
    RQX_FAIL(f, RQX_BAD_FIELD, "CALS header key");
    return 1;
  }
  switch (key->field) {
    case kText:
      cals_copy_text(s->dialect == CALS_DIALECT_TYPE1 ? s->type1[key->text] : s->type2[key->text], value);
      return 0;
    case kRecordType: s->record_type = leading_int(value); return 0;
    case kOrient: {
      // No pair in the table has progression 0, so a value lacking its second number is rejected
      // below.
      int32_t line_progression = 0;
      second_number(value, 5, &line_progression);
      int code = cals_orientation_code(leading_int(value), line_progression);
      if (code < 0) {
        RQX_FAIL(f, RQX_BAD_VALUE, "CALS rorient");
        return 1;
      }
      s->orientation = code;
      return 0;
    }
    case kPelCount: {
      s->width = leading_int(value);
      // Cleared first, so that a missing second number fails the range check.
      s->height = 0;
      second_number(value, 8, &s->height);
      if (s->width <= 0 || s->height <= 0) {
        RQX_FAIL(f, RQX_BAD_VALUE, "CALS rpelcnt");
        return 1;
      }
      return 0;
    }
    case kDensity: s->density = leading_int(value); return 0;
  }
  return 0;
}

// Formats one record into its 128 bytes, padded with blanks (the text is cut to fit).
template <typename... Args>
void put_record(char* record, const char* format, Args... args) {
  char line[CALS_RECORD_BYTES + 1];
  int n = std::snprintf(line, sizeof line, format, args...);
  // snprintf reports the length the full text would have had, so it is capped at the record size.
  // The terminator is left out of the copy and the rest stays blank.
  size_t used = n < 0 ? 0 : std::min<size_t>(size_t(n), CALS_RECORD_BYTES);
  std::memset(record, ' ', CALS_RECORD_BYTES);
  std::memcpy(record, line, used);
}

}  // namespace

// Each length is tested before its comparison, so a short read is never compared past its end.
bool cals_file(const unsigned char* first, size_t length) {
  if (length >= 9 && std::memcmp(first, "srcdocid:", 9) == 0) return true;
  if (length >= 12 && std::memcmp(first, "specversion:", 12) == 0) return true;
  return length >= 1 && first[0] == 0xA0;
}

// The field must hold CALS_TEXT bytes; longer text is cut and the result is always terminated.
void cals_copy_text(char* field, const char* text) {
  size_t n = strnlen(text, CALS_TEXT - 1);
  std::memcpy(field, text, n);
  field[n] = 0;
}

void cals_default_texts(cals_struct* s, char dialect) {
  if (dialect == CALS_DIALECT_TYPE1) {
    for (auto& text : s->type1) cals_copy_text(text, kType1Default);
  } else {
    for (int i = 0; i < T2_TEXTS; ++i)
      if (i != T2_SPECVERSION) cals_copy_text(s->type2[i], kType2Default);
  }
}

int cals_read_text_header(GFILE* f, cals_struct* s) {
  s->width = s->height = s->density = s->record_type = 0;
  s->spacing_ratio[0] = s->spacing_ratio[1] = 0;
  s->page_position[0] = s->page_position[1] = 0;
  // 0 is a valid orientation, so -1 marks one that has not been read.
  s->orientation = -1;
  cals_default_texts(s, s->dialect);
  if (s->dialect == CALS_DIALECT_TYPE2) s->type2[T2_SPECVERSION][0] = 0;
  f->frewind(f->file);
  char header[CALS_HEADER_BYTES];
  if (f->fread(header, 1, CALS_HEADER_BYTES, f->file) != CALS_HEADER_BYTES) {
    RQX_FAIL(f, RQX_READ_FAILED, "CALS header");
    return 1;
  }
  bool type1 = s->dialect == CALS_DIALECT_TYPE1;
  const Key* keys = type1 ? kType1Keys : kType2Keys;
  size_t key_count = type1 ? std::size(kType1Keys) : std::size(kType2Keys);
  // A repeated key overwrites the earlier value, and the first bad record ends the read.
  for (int r = 0; r < CALS_RECORDS; ++r)
    if (parse_record(f, s, keys, key_count, header + r * CALS_RECORD_BYTES)) return 1;
  s->data_type = CALS_DT_G4;
  // Density is not required and stays 0 when its record is absent.
  if (s->record_type == 0 || s->orientation < 0 || s->width <= 0 || s->height <= 0) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "CALS header incomplete");
    return 1;
  }
  return 0;
}

int cals_write_text_header(GFILE* f, cals_struct* s) {
  f->frewind(f->file);
  char header[CALS_HEADER_BYTES];
  // Type 1 fills 11 of the 16 records and Type 2 fills 13; the others stay blank and are skipped
  // on reading because they hold no colon.
  std::memset(header, ' ', sizeof header);
  int32_t pel_path = 0, line_progression = 0;
  Get_scanline_orientation(s->orientation, &pel_path, &line_progression);
  char* r = header;
  // Each call hands out the following record, so the order of the put_record calls is the order in
  // the file.
  auto next = [&r]() {
    char* at = r;
    r += CALS_RECORD_BYTES;
    return at;
  };
  // Both dialects share these three records. The number widths keep the commas where second_number
  // accepts them: index 3 for rorient and 6 for rpelcnt, with limits 5 and 8.
  auto geometry = [&]() {
    put_record(next(), "%s: %3d,%3d", "rorient", pel_path, line_progression);
    put_record(next(), "%s: %6d,%6d", "rpelcnt", s->width, s->height);
    put_record(next(), "%s: %4d", "rdensty", s->density);
  };
  if (s->dialect == CALS_DIALECT_TYPE1) {
    put_record(next(), "%s: %s", "srcdocid", s->type1[T1_SRCDOCID]);
    put_record(next(), "%s: %s", "dstdocid", s->type1[T1_DSTDOCID]);
    put_record(next(), "%s: %s", "txtfilid", s->type1[T1_TXTFILID]);
    put_record(next(), "%s: %s", "figid", s->type1[T1_FIGID]);
    put_record(next(), "%s: %s", "srcgph", s->type1[T1_SRCGPH]);
    put_record(next(), "%s: %s", "doccls", s->type1[T1_DOCCLS]);
    put_record(next(), "%s: %-4d", "rtype", s->record_type);
    geometry();
    put_record(next(), "%s: %s", "notes", s->type1[T1_NOTES]);
  } else {
    put_record(next(), "%s: %s", "specversion", kSpecVersion);
    put_record(next(), "%s: %s", "srcdocid", s->type2[T2_SRCDOCID]);
    put_record(next(), "%s: %s", "dstdocid", s->type2[T2_DSTDOCID]);
    put_record(next(), "%s: %s", "datfilid", s->type2[T2_DATFILID]);
    put_record(next(), "%s: %s", "moduleid", s->type2[T2_MODULEID]);
    put_record(next(), "%s: %-4d", "dtype", s->record_type);
    geometry();
    put_record(next(), "%s: %s", "didid", s->type2[T2_DIDID]);
    put_record(next(), "%s: %s", "doccls", s->type2[T2_DOCCLS]);
    put_record(next(), "%s: %s", "fosipubid", s->type2[T2_FOSIPUBID]);
    put_record(next(), "%s: %s", "notes", s->type2[T2_NOTES]);
  }
  if (f->fwrite(header, 1, CALS_HEADER_BYTES, f->file) != CALS_HEADER_BYTES) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "CALS header");
    return 1;
  }
  // Set only once the whole header has been written; a page count already present is kept.
  s->data_offset = CALS_HEADER_BYTES;
  if (s->pages == 0) s->pages = 1;
  return 0;
}
