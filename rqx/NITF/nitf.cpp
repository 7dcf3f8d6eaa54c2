// NITF 2.0 headers: the field tables, reading every header of a file, the defaults of a
// new file, writing the file header and each image's subheader, and the lengths patched
// in at close. Header texts go to and from the file exactly as wide as their fields.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rqx/NITF/nitf.h"

// ---- Field tables ----------------------------------------------------------------------------

#define NITF_FILE_FIELD(name, width, style, text, condition) \
  {#name, width, style, text, condition, offsetof(nitf_struct, name), offsetof(external_nitf_struct, name)},
// One table row from one line of a field list. The label is the member's own name, and both
// offsets come from that name, so a listed member must exist in the internal and the external
// record alike.
#define NITF_IMAGE_FIELD(name, width, style, text, condition) \
  {#name, width, style, text, condition, offsetof(nitf_image_struct, name), offsetof(external_nitf_image_struct, name)},

namespace {
// The image subheader is split in three because parts of variable length lie between the lists:
// the comments follow list a, the bands follow list b, and the two data blocks follow list c.
const nitf_field file_fields[] = {NITF_FILE_TEXTS(NITF_FILE_FIELD)};
const nitf_field image_fields_a[] = {NITF_IMAGE_TEXTS_A(NITF_IMAGE_FIELD)};
const nitf_field image_fields_b[] = {NITF_IMAGE_TEXTS_B(NITF_IMAGE_FIELD)};
const nitf_field image_fields_c[] = {NITF_IMAGE_TEXTS_C(NITF_IMAGE_FIELD)};
}  // namespace

// The counts come from the array sizes, so a field added to a list is picked up without another
// edit here.
const nitf_fields nitf_file_fields{file_fields, int(sizeof file_fields / sizeof file_fields[0])};
const nitf_fields nitf_image_fields_a{image_fields_a, int(sizeof image_fields_a / sizeof image_fields_a[0])};
const nitf_fields nitf_image_fields_b{image_fields_b, int(sizeof image_fields_b / sizeof image_fields_b[0])};
const nitf_fields nitf_image_fields_c{image_fields_c, int(sizeof image_fields_c / sizeof image_fields_c[0])};

// The rows stand in the order the segments have in the file, and the row number is the `kind`
// passed to the four lookups below. Their arrays must keep the same order, or counts would be
// paired with another segment's widths. The numbers are the character widths of the two lengths in
// an entry.
const nitf_segment_kind nitf_segment_kinds[5] = {
    {"NumberOfSymbols", "LengthOfSymbolSubHeader", 4, "LengthOfSymbol", 6},
    {"NumberOfLabels", "LengthOfLabelSubHeader", 4, "LengthOfLabel", 3},
    {"NumberOfText", "LengthOfTextSubHeader", 4, "LengthOfText", 5},
    {"NumberOfDataExt", "LengthOfDataExtSubHeader", 4, "LengthOfDataExt", 9},
    {"NumberOfReservedExt", "LengthOfReservedExtSubHeader", 4, "LengthOfReservedExt", 7}};

// The count text of a segment kind, for reading or changing in place. `kind` indexes the array
// unchecked and must be 0 to 4, as in the loops that call this.
char* nitf_segment_count(nitf_struct* s, int kind) {
  char* counts[5] = {s->NumberOfSymbols, s->NumberOfLabels, s->NumberOfText, s->NumberOfDataExt,
                     s->NumberOfReservedExt};
  return counts[kind];
}
// The length table that belongs to the count of the same kind; its `slots` says how many entries
// are held, which may differ from the number in the count text.
nitf_table* nitf_segment_table(nitf_struct* s, int kind) {
  nitf_table* tables[5] = {&s->symbols, &s->labels, &s->texts, &s->data_exts, &s->reserved_exts};
  return tables[kind];
}
// The same lookup as nitf_segment_count for the exchange record, whose members have the same
// names.
char* nitf_segment_count_external(external_nitf_struct* s, int kind) {
  char* counts[5] = {s->NumberOfSymbols, s->NumberOfLabels, s->NumberOfText, s->NumberOfDataExt,
                     s->NumberOfReservedExt};
  return counts[kind];
}
// Returns the address of the record's pointer, not the pointer, so that a caller can put another
// table in its place.
nitf_length_entry** nitf_segment_table_external(external_nitf_struct* s, int kind) {
  nitf_length_entry** tables[5] = {&s->Symbols, &s->Labels, &s->Texts, &s->DataExts, &s->ReservedExts};
  return tables[kind];
}

// ---- Texts -------------------------------------------------------------------------------------

int64_t nitf_number(const char* text) {
  // Leading blanks are skipped and reading ends at the first character that is not a digit: "
  // 42A" gives 42. A blank or empty text gives 0, and so does a signed one, so the result is not
  // negative.
  const char* p = text;
  while (*p == ' ') ++p;
  int64_t v = 0;
  // Eighteen digits at most, which an int64_t holds without overflow.
  for (int n = 0; *p >= '0' && *p <= '9' && n < 18; ++p, ++n) v = v * 10 + (*p - '0');
  return v;
}

// Writes the number with leading zeros at exactly the field's width: 439 in width 6 becomes
// "000439". The text needs width + 1 bytes. Negative numbers are written as 0.
void nitf_set_number(char* text, int width, int64_t v) {
  if (v < 0) v = 0;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%0*lld", width, static_cast<long long>(v));
  // A number too long for the field keeps its last digits: 12345 in width 4 becomes "2345".
  // Callers that must not lose digits check the range first, as settle_blocks does.
  nitf_copy_text(text, width, digits + (std::strlen(digits) > size_t(width) ? std::strlen(digits) - width : 0));
}

// Copies up to `width` characters and ends the text, so the target needs width + 1 bytes. A null
// source gives an empty text. Nothing is padded here; that happens in pad when the field is
// written.
void nitf_copy_text(char* text, int width, const char* from) {
  size_t n = from ? strnlen(from, size_t(width)) : 0;
  std::memcpy(text, from, n);
  text[n] = '\0';
}

// Compares the whole text, padding included, so a value must be given just as wide as its field
// for a match.
bool nitf_text_is(const char* text, const char* value) { return std::strcmp(text, value) == 0; }

namespace {

// Tells whether a conditional field takes up bytes in the file. The reader and the writer both ask
// here through nitf_present, which keeps them in step: a field judged differently on one side
// would shift all that follows it.
bool condition_holds(int condition, const char* file_downgrade, const char* image_downgrade, const char* coordinates,
                     const char* compression) {
  switch (condition) {
    case NITF_IF_FILE_DOWNGRADE: return nitf_text_is(file_downgrade, "999998");
    case NITF_IF_IMAGE_DOWNGRADE: return nitf_text_is(image_downgrade, "999998");
    case NITF_IF_LOCATED: return !nitf_text_is(coordinates, "N");
    case NITF_IF_COMPRESSED: return !nitf_text_is(compression, "NC");
    default: return true;
  }
}

}  // namespace

bool nitf_present(int condition, const nitf_struct* s, const nitf_image_struct* im) {
  // A missing record is replaced by values for which its conditions fail: an empty downgrade, "N"
  // for no coordinates and "NC" for no compression. The fields that depend on it then count as
  // absent.
  return condition_holds(condition, s ? s->MessageSecurityDowngrade : "", im ? im->ImageSecurityDowngrade : "",
                         im ? im->ImageCoordinateSystem : "N", im ? im->ImageCompression : "NC");
}

bool nitf_present_external(int condition, const external_nitf_struct* s, const external_nitf_image_struct* im) {
  return condition_holds(condition, s ? s->MessageSecurityDowngrade : "", im ? im->ImageSecurityDowngrade : "",
                         im ? im->ImageCoordinateSystem : "N", im ? im->ImageCompression : "NC");
}

namespace {

// A default padded to the field's width in its style.
void pad(char* text, int width, char style, const char* value) {
  size_t n = strnlen(value, size_t(width));
  // Style 'Z' puts zeros in front and any other style puts blanks behind: "42" in width 5 becomes
  // "00042" or "42   ". Longer values are cut to the width. The text receives width + 1 bytes.
  if (style == 'Z') {
    size_t lead = size_t(width) - n;
    std::memset(text, '0', lead);
    std::memcpy(text + lead, value, n);
  } else {
    std::memcpy(text, value, n);
    std::memset(text + n, ' ', size_t(width) - n);
  }
  text[width] = '\0';
}

}  // namespace

// Conditional fields get their defaults too, whether or not they will be written. The record must
// be the type the list was built for, since the texts are found by offset alone.
void nitf_defaults(void* record, const nitf_fields& list) {
  for (int i = 0; i < list.count; ++i) {
    const nitf_field& fd = list.fields[i];
    pad(nitf_text_at(record, fd.at), fd.width, fd.style, fd.text);
  }
}

// ---- Records -------------------------------------------------------------------------------------

namespace {

// Frees what an image record owns but not the record, which is an element of the images array. The
// final memset clears pointers and slot counts, so releasing the same record again frees nothing
// twice.
void release_image(nitf_image_struct* im) {
  std::free(im->ImageComments);
  // The loop goes by band_slots, the number allocated, and not by the NumberOfBands text, which
  // can be changed without the array changing.
  if (im->bands)
    for (int b = 0; b < im->band_slots; ++b) std::free(im->bands[b].BandLUTData);
  std::free(im->bands);
  std::free(im->UserDefinedImageData);
  std::free(im->ExtendedSubHeaderData);
  std::memset(im, 0, sizeof *im);
}

// Leaves an empty table, which can be released again or filled anew.
void release_table(nitf_table* t) {
  std::free(t->entries);
  t->entries = nullptr;
  t->slots = 0;
}

// The copied sizes include the terminating zero: two blanks and the zero make 3. The default band
// has no look-up tables, and the memset leaves its table pointer null.
void default_band(nitf_band_struct* b) {
  std::memset(b, 0, sizeof *b);
  std::memcpy(b->BandComponentRepresentation, "  ", 3);
  std::memcpy(b->BandSignificanceForImageCategory, "      ", 7);
  std::memcpy(b->BandImageFilterCondition, "N", 2);
  std::memcpy(b->BandStandardImageFilterCode, "   ", 4);
  std::memcpy(b->BandNumberOfLUTS, "0", 2);
  std::memcpy(b->BandNumberOfLUTEntries, "00000", 6);
}

}  // namespace

// Each image's own blocks must go before the array that holds their pointers.
void nitf_release_images(nitf_struct* s) {
  if (s->images)
    for (int i = 0; i < s->image_slots; ++i) release_image(&s->images[i]);
  std::free(s->images);
  s->images = nullptr;
  s->image_slots = 0;
}

// Frees all that hangs from the header record and resets pointers and counts, but leaves the field
// texts alone. It runs before a record is filled by defaults or by reading and again when the
// specs are freed, so it must accept a record that is empty or partly filled.
void nitf_release_header(nitf_struct* s) {
  nitf_release_images(s);
  release_table(&s->images_table);
  for (int k = 0; k < 5; ++k) release_table(nitf_segment_table(s, k));
  std::free(s->UserDefinedHeaderData);
  std::free(s->ExtendedHeaderData);
  s->UserDefinedHeaderData = s->ExtendedHeaderData = nullptr;
  s->user_bytes = s->extended_bytes = 0;
  // A null `positions` also tells RQX_NITF_write_header that the file header is still to be
  // written.
  std::free(s->positions);
  s->positions = nullptr;
  s->position_slots = 0;
}

// Sets up a record for a new file of `count` images with default fields and one band each. Returns
// 1 when memory runs out; what was allocated until then stays in the record for
// nitf_release_header.
int init_nitf_struct(nitf_struct* s, int count) {
  nitf_release_header(s);
  nitf_defaults(s, nitf_file_fields);
  nitf_set_number(s->NumberOfImages, 3, count);
  // The segment counts and the block lengths follow the fields of the file list, so nitf_defaults
  // does not reach them.
  for (int k = 0; k < 5; ++k) nitf_copy_text(nitf_segment_count(s, k), 3, "000");
  nitf_copy_text(s->UserDefinedHeaderDataLength, 5, "00000");
  nitf_copy_text(s->ExtendedHeaderDataLength, 5, "00000");
  s->images_table.entries = static_cast<nitf_length_entry*>(std::calloc(size_t(count), sizeof(nitf_length_entry)));
  s->images = static_cast<nitf_image_struct*>(std::calloc(size_t(count), sizeof(nitf_image_struct)));
  if (!s->images_table.entries || !s->images) return 1;
  // The slot counts are set once both arrays exist, so a release after a failed allocation does
  // not walk a missing array.
  s->images_table.slots = count;
  s->image_slots = count;
  for (int i = 0; i < count; ++i) {
    nitf_copy_text(s->images_table.entries[i].SubHeaderLength, 6, "000000");
    nitf_copy_text(s->images_table.entries[i].DataLength, 10, "0000000000");
    nitf_image_struct* im = &s->images[i];
    nitf_defaults(im, nitf_image_fields_a);
    nitf_defaults(im, nitf_image_fields_b);
    nitf_defaults(im, nitf_image_fields_c);
    nitf_copy_text(im->UserDefinedImageDataLength, 5, "00000");
    nitf_copy_text(im->ExtendedSubHeaderDataLength, 5, "00000");
    im->bands = static_cast<nitf_band_struct*>(std::calloc(1, sizeof(nitf_band_struct)));
    if (!im->bands) return 1;
    im->band_slots = 1;
    default_band(im->bands);
  }
  return 0;
}

// Adds up the stated lengths: with a header of 400 and images of a 450-byte subheader and 10000
// bytes of data, image 0's data starts at 850 and image 1's at 400 + 10450 + 450 = 11300. Entries
// beyond the table add nothing.
int64_t nitf_image_data_start(const nitf_struct* s, int index) {
  int64_t at = nitf_number(s->NITFHeaderLength);
  for (int i = 0; i < index && i < s->images_table.slots; ++i)
    at += nitf_number(s->images_table.entries[i].SubHeaderLength) + nitf_number(s->images_table.entries[i].DataLength);
  if (index < s->images_table.slots) at += nitf_number(s->images_table.entries[index].SubHeaderLength);
  return at;
}

// ---- Reading -------------------------------------------------------------------------------------

namespace {

// A short read: the status, reported with the field's label and a period (none for the
// blocks read without a label). Always false.
bool read_failed(GFILE* f, const char* label) {
  char extra[64];
  std::snprintf(extra, sizeof extra, "%s.", label ? label : "NITF");
  RQX_FAIL(f, RQX_READ_FAILED, extra);
  return false;
}

// Reads a field of `width` characters into its text; false on a short read.
bool read_text(GFILE* f, char* text, int width, const char* label) {
  if (f->fread(text, 1, size_t(width), f->file) != size_t(width)) return read_failed(f, label);
  text[width] = '\0';
  return true;
}

// Conditions are tested on the records while they are being filled. A field that decides about
// others must therefore stand before them in its list, or in a list read earlier.
bool read_fields(GFILE* f, void* record, const nitf_fields& list, const nitf_struct* s, const nitf_image_struct* im) {
  for (int i = 0; i < list.count; ++i) {
    const nitf_field& fd = list.fields[i];
    char* text = nitf_text_at(record, fd.at);
    // An absent field has no bytes in the file: it gets its default and the stream stays where it
    // is.
    if (!nitf_present(fd.condition, s, im)) {
      pad(text, fd.width, fd.style, fd.text);
      continue;
    }
    if (!read_text(f, text, fd.width, fd.label)) return false;
  }
  return true;
}

// Reports and returns false, so that a failed allocation can be returned in one statement, also
// from the int functions by way of a comma.
bool no_memory(GFILE* f, const char* what) {
  RQX_FAIL(f, RQX_NO_MEMORY, what);
  return false;
}

// A length table: its count text and `count` entries.
bool read_table(GFILE* f, nitf_table* t, char* count_text, const nitf_segment_kind& kind) {
  // The count has three digits, so a table has at most 999 entries.
  if (!read_text(f, count_text, 3, kind.count_label)) return false;
  int64_t count = nitf_number(count_text);
  // With no entries the table keeps its null pointer and 0 slots from the release before.
  if (count == 0) return true;
  t->entries = static_cast<nitf_length_entry*>(std::calloc(size_t(count), sizeof(nitf_length_entry)));
  if (!t->entries) return no_memory(f, kind.count_label);
  // Set before the entries are read; a short read then leaves a table whose unread entries are
  // empty texts.
  t->slots = int32_t(count);
  for (int64_t i = 0; i < count; ++i) {
    if (!read_text(f, t->entries[i].SubHeaderLength, kind.sub_width, kind.sub_label) ||
        !read_text(f, t->entries[i].DataLength, kind.data_width, kind.data_label))
      return false;
  }
  return true;
}

// A data block of the length its text gives: length + 1 zeroed bytes.
bool read_block(GFILE* f, char* length_text, unsigned char** data, int32_t* bytes, const char* length_label,
                const char* data_label) {
  if (!read_text(f, length_text, 5, length_label)) return false;
  int64_t n = nitf_number(length_text);
  // An empty block allocates nothing and leaves `data` and `bytes` as they were, null and 0 after
  // a release.
  if (n == 0) return true;
  *data = static_cast<unsigned char*>(std::calloc(size_t(n) + 1, 1));
  // The image blocks pass no data label. A failed allocation then names the length field, and a
  // short read is reported under the general NITF label.
  if (!*data) return no_memory(f, data_label ? data_label : length_label);
  *bytes = int32_t(n);
  if (f->fread(*data, 1, size_t(n), f->file) != size_t(n)) return read_failed(f, data_label);
  return true;
}

// Follows the subheader strictly in file order, because the number of comments and bands is known
// only from fields just read. On failure the record keeps what it has, and its slot counts let
// release_image free it.
bool read_image(GFILE* f, nitf_struct* s, nitf_image_struct* im) {
  if (!read_fields(f, im, nitf_image_fields_a, s, im)) return false;
  int comments = int(nitf_number(im->NumberOfImageComments));
  if (comments > 0) {
    // One allocation holds all comments at a fixed stride of the comment width plus a zero byte;
    // comment c starts at c times that stride, which the writer relies on too.
    im->ImageComments = static_cast<char*>(std::calloc(size_t(comments), NITF_COMMENT_WIDTH + 1));
    if (!im->ImageComments) return no_memory(f, "ImageComments");
    im->comment_slots = comments;
    for (int c = 0; c < comments; ++c)
      if (!read_text(f, im->ImageComments + c * (NITF_COMMENT_WIDTH + 1), NITF_COMMENT_WIDTH, "ImageComments"))
        return false;
  }
  if (!read_fields(f, im, nitf_image_fields_b, s, im)) return false;
  int bands = int(nitf_number(im->NumberOfBands));
  if (bands > 0) {
    im->bands = static_cast<nitf_band_struct*>(std::calloc(size_t(bands), sizeof(nitf_band_struct)));
    if (!im->bands) return no_memory(f, "bands");
    // Set before the bands are read, so look-up tables already loaded are freed if a later band
    // fails.
    im->band_slots = bands;
  }
  for (int b = 0; b < bands; ++b) {
    nitf_band_struct* band = &im->bands[b];
    if (!read_text(f, band->BandComponentRepresentation, 2, "BandComponentRepresentation") ||
        !read_text(f, band->BandSignificanceForImageCategory, 6, "BandSignificanceForImageCategory") ||
        !read_text(f, band->BandImageFilterCondition, 1, "BandImageFilterCondition") ||
        !read_text(f, band->BandStandardImageFilterCode, 3, "BandStandardImageFilterCode") ||
        !read_text(f, band->BandNumberOfLUTS, 1, "BandNumberOfLUTS"))
      return false;
    int64_t tables = nitf_number(band->BandNumberOfLUTS);
    // The entry count is in the file only for a band that has tables. Reading it for the others
    // would take characters of the next band.
    if (tables == 0) continue;
    if (!read_text(f, band->BandNumberOfLUTEntries, 5, "BandNumberOfLUTEntries")) return false;
    // One byte for each entry of each table, the tables one after another: 3 tables of 256 entries
    // take 768 bytes.
    int64_t n = tables * nitf_number(band->BandNumberOfLUTEntries);
    if (n == 0) continue;
    band->BandLUTData = static_cast<unsigned char*>(std::calloc(size_t(n), 1));
    if (!band->BandLUTData) return no_memory(f, "BandLUTData");
    // Remembers how many table bytes are held, since the count texts can be changed before the
    // band is written.
    im->lut_bytes[b] = int32_t(n);
    if (f->fread(band->BandLUTData, 1, size_t(n), f->file) != size_t(n)) return read_failed(f, "BandLUTData");
  }
  if (!read_fields(f, im, nitf_image_fields_c, s, im)) return false;
  return read_block(f, im->UserDefinedImageDataLength, &im->UserDefinedImageData, &im->user_bytes,
                    "UserDefinedImageDataLength", nullptr) &&
         read_block(f, im->ExtendedSubHeaderDataLength, &im->ExtendedSubHeaderData, &im->extended_bytes,
                    "ExtendedSubHeaderDataLength", nullptr);
}

}  // namespace

// Fills the record from the start of the file and returns 0, or 1 after reporting a failure.
// Anything read before a failure stays in the record and is freed by the next release.
int RQX_nitf_read_header(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  nitf_release_header(s);
  f->frewind(f->file);
  // The record is passed twice, as the target and as the source of the conditions, so the file's
  // downgrade text governs the field that depends on it.
  if (!read_fields(f, s, nitf_file_fields, s, nullptr)) return 1;
  // The parser reads the 2.0 layout only; later versions place their fields otherwise.
  if (!nitf_text_is(s->MessageTypeAndVersion, "NITF02.00")) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, s->MessageTypeAndVersion);
    return 1;
  }
  int64_t count = nitf_number(s->NumberOfImages);
  if (count > 0) {
    // The image table is read here and not by read_table, because its count has already been read
    // as the last field of the file list.
    s->images_table.entries = static_cast<nitf_length_entry*>(std::calloc(size_t(count), sizeof(nitf_length_entry)));
    if (!s->images_table.entries) return no_memory(f, "image lengths"), 1;
    s->images_table.slots = int32_t(count);
    for (int64_t i = 0; i < count; ++i)
      if (!read_text(f, s->images_table.entries[i].SubHeaderLength, 6, "LengthOfImageSubHeader") ||
          !read_text(f, s->images_table.entries[i].DataLength, 10, "LengthOfImage"))
        return 1;
  }
  // The five segment tables stand one after another, so they must be read in the order of
  // nitf_segment_kinds, empty ones included for their count text.
  for (int k = 0; k < 5; ++k) {
    if (!read_table(f, nitf_segment_table(s, k), nitf_segment_count(s, k), nitf_segment_kinds[k])) return 1;
  }
  if (!read_block(f, s->UserDefinedHeaderDataLength, &s->UserDefinedHeaderData, &s->user_bytes,
                  "UserDefinedHeaderDataLength", "UserDefinedHeaderData") ||
      !read_block(f, s->ExtendedHeaderDataLength, &s->ExtendedHeaderData, &s->extended_bytes,
                  "ExtendedHeaderDataLength", "ExtendedHeaderData"))
    return 1;
  if (count == 0) return 0;
  s->images = static_cast<nitf_image_struct*>(std::calloc(size_t(count), sizeof(nitf_image_struct)));
  if (!s->images) return no_memory(f, "images"), 1;
  // Set before any subheader is read, so a failure halfway still has the finished images released.
  s->image_slots = int32_t(count);
  // Each subheader is read where the length tables place it: some writers leave bytes
  // between the header's fields and the length it states.
  int64_t at = nitf_number(s->NITFHeaderLength);
  // A header that states no length is taken to end where reading has stopped, right after the
  // extended header data.
  if (at == 0) at = f->ftell(f->file);
  for (int64_t i = 0; i < count; ++i) {
    if (f->fseek(f->file, at, SEEK_SET) != 0) {
      RQX_FAIL(f, RQX_READ_FAILED, "LengthOfImage.");
      return 1;
    }
    if (!read_image(f, s, &s->images[i])) return 1;
    // The next subheader follows this image's subheader and data: from 400, lengths of 450 and
    // 10000 lead to 10850.
    at += nitf_number(s->images_table.entries[i].SubHeaderLength) + nitf_number(s->images_table.entries[i].DataLength);
  }
  f->fseek(f->file, nitf_image_data_start(s, 0), SEEK_SET);
  return 0;
}

// ---- Writing -------------------------------------------------------------------------------------

namespace {

// Writing nothing counts as success and does not touch the file.
bool write_bytes(GFILE* f, const void* data, size_t n) { return n == 0 || f->fwrite(data, 1, n, f->file) == n; }

// A text written in its field's style, exactly `width` characters.
bool write_text(GFILE* f, const char* text, int width, char style) {
  // Room for widths up to 127, as pad adds a zero byte. Padding in a local buffer leaves the
  // record's text unchanged.
  char field[128];
  pad(field, width, style, text);
  return write_bytes(f, field, size_t(width));
}

bool write_fields(GFILE* f, const void* record, const nitf_fields& list, const nitf_struct* s,
                  const nitf_image_struct* im) {
  bool ok = true;
  for (int i = 0; i < list.count; ++i) {
    const nitf_field& fd = list.fields[i];
    // Skips the same fields for which read_fields takes no bytes.
    if (!nitf_present(fd.condition, s, im)) continue;
    // The write stands before `&& ok`, so the remaining fields are still attempted after a failure
    // while the result stays false.
    ok = write_text(f, nitf_text_at(record, fd.at), fd.width, fd.style) && ok;
  }
  return ok;
}

bool write_block(GFILE* f, const char* length_text, const unsigned char* data, int32_t bytes) {
  bool ok = write_text(f, length_text, 5, 'Z');
  int64_t n = nitf_number(length_text);
  // Never more than the record holds; a shorter block is filled with zeros.
  for (int64_t i = 0; i < n && ok; ++i) {
    // The length text decides how many bytes go out, so the block matches the length written
    // before it even when the record holds fewer.
    unsigned char byte = (data && i < bytes) ? data[i] : 0;
    ok = write_bytes(f, &byte, 1);
  }
  return ok;
}

// The look-up tables of a band: as supplied, else built from the colour table given to
// the file (table 1 red, 2 green, 3 blue; high bytes), else zeros.
bool write_luts(GFILE* f, const nitf_band_struct* band, int32_t held) {
  int64_t tables = nitf_number(band->BandNumberOfLUTS);
  int64_t entries = nitf_number(band->BandNumberOfLUTEntries);
  for (int64_t t = 0; t < tables; ++t) {
    for (int64_t j = 0; j < entries; ++j) {
      // Tables are stored whole, one after another: entry 2 of table 1 with 256 entries is byte
      // 258. The choice of source is made for each byte, so supplied data that ends early is
      // continued from the colour table or with zeros.
      int64_t i = t * entries + j;
      unsigned char byte = 0;
      if (band->BandLUTData && i < held) {
        byte = band->BandLUTData[i];
      } else if (f->vlt && t < 3 && j < 256) {
        const GVLT& e = f->vlt[j];
        // Undoes the usual placing of an 8-bit colour in the high byte: 51200 gives 200.
        byte = static_cast<unsigned char>((t == 0 ? e.red : t == 1 ? e.green : e.blue) >> 8);
      }
      if (!write_bytes(f, &byte, 1)) {
        // Reported here with its own label, so write_subheader returns at once without a second
        // report.
        RQX_FAIL(f, RQX_WRITE_FAILED, "BandLUTData.");
        return false;
      }
    }
  }
  return true;
}

// The blocks of an image being written are those the handle sends: the core's tile
// writer gives blocks of its tile size, across then down, and an untiled handle rows one
// after another (one block). Other block fields, from a header record handed back or
// counts set beyond the image, would describe a layout the data does not have; the
// counts are made again from the size.
void blocks_from_handle(const GFILE* f, nitf_image_struct* im) {
  bool tiled = (f->flags & RQX_F_TILED) && f->tile;
  int64_t bw = tiled ? f->tile->tile_width : 0, bh = tiled ? f->tile->tile_height : 0;
  // Zeros for an untiled handle make settle_blocks use the image's size as the block size, and the
  // zero counts below make it work them out afresh.
  nitf_set_number(im->NumberOfPixelsPerBlocksHorizontal, 4, bw);
  nitf_set_number(im->NumberOfPixelsPerBlocksVertical, 4, bh);
  nitf_set_number(im->NumberOfBlocksPerRow, 4, 0);
  nitf_set_number(im->NumberOfBlocksPerColumn, 4, 0);
}

// A colour table handed in with rqx_put_vlt goes with a one-band image as its look-up
// tables (red, green, blue of 256 entries), as header ids 5 and 6 would ask for: a band
// without tables would leave the colours out of the file.
void tables_from_handle(const GFILE* f, nitf_image_struct* im) {
  // The band record must exist as well as be counted in the text, because it is changed below.
  // Tables the band already names are left alone.
  if (!f->vlt || nitf_number(im->NumberOfBands) != 1 || im->band_slots < 1) return;
  nitf_band_struct* band = &im->bands[0];
  if (nitf_number(band->BandNumberOfLUTS) != 0) return;
  nitf_copy_text(band->BandNumberOfLUTS, 1, "3");
  // No table bytes are attached here; where the band holds none, write_luts takes them from the
  // handle's colours.
  nitf_set_number(band->BandNumberOfLUTEntries, 5, 256);
}

// The block fields of an image being written: one block the size of an unblocked image,
// and block counts that cover the image.
bool settle_blocks(GFILE* f, nitf_image_struct* im) {
  int64_t width = nitf_number(im->NumberOfSignCols), height = nitf_number(im->NumberOfSignRows);
  int64_t bw = nitf_number(im->NumberOfPixelsPerBlocksHorizontal);
  int64_t bh = nitf_number(im->NumberOfPixelsPerBlocksVertical);
  if (bw == 0) bw = width;
  if (bh == 0) bh = height;
  // The four-digit block fields cannot describe a larger single block.
  if (bw > 9999 || bh > 9999) {
    RQX_FAIL(f, RQX_BAD_VALUE, "unblocked NITF image larger than 9999");
    return false;
  }
  nitf_set_number(im->NumberOfPixelsPerBlocksHorizontal, 4, bw);
  nitf_set_number(im->NumberOfPixelsPerBlocksVertical, 4, bh);
  int64_t across = nitf_number(im->NumberOfBlocksPerRow), down = nitf_number(im->NumberOfBlocksPerColumn);
  // Division rounded up: a width of 1000 in blocks of 256 needs (1000 + 255) / 256 = 4. A block
  // size is still 0 here if the image size is 0 too, and the test avoids dividing by it.
  int64_t need_across = bw ? (width + bw - 1) / bw : 1, need_down = bh ? (height + bh - 1) / bh : 1;
  // Counts too small for the image (0 included) are raised to cover it: a block size set
  // without its counts must not leave most of the image outside the file's blocks.
  if (across < need_across) across = need_across;
  if (down < need_down) down = need_down;
  // An image side of 0 with a block size set needs 0 blocks by the division, but the field still
  // gets 1.
  if (across == 0) across = 1;
  if (down == 0) down = 1;
  // nitf_set_number would keep just the last four digits of a larger count, so it is refused here.
  if (across > 9999 || down > 9999) {
    RQX_FAIL(f, RQX_BAD_VALUE, "NITF block counts");
    return false;
  }
  nitf_set_number(im->NumberOfBlocksPerRow, 4, across);
  nitf_set_number(im->NumberOfBlocksPerColumn, 4, down);
  return true;
}

bool write_file_header(GFILE* f, nitf_struct* s) {
  bool ok = write_fields(f, s, nitf_file_fields, s, nullptr);
  // MessageLength, NITFHeaderLength and NumberOfImages end the fields just written.
  int64_t end = f->ftell(f->file);
  // Steps back over the three fields' 12, 6 and 3 characters to the start of MessageLength, where
  // RQX_close_NITF begins patching: an end at 360 gives 339.
  s->length_field = end - 12 - 6 - 3;
  // Taken from the allocated images and not from the NumberOfImages text. It sets both the number
  // of length entries written and the number patched at close, so these two must stay equal.
  int count = s->image_slots;
  // At least one element is asked for, so that a null result means no memory and a non-null
  // pointer marks the header as begun, even without images.
  s->positions = static_cast<nitf_positions*>(std::calloc(size_t(count > 0 ? count : 1), sizeof(nitf_positions)));
  if (!s->positions) {
    RQX_FAIL(f, RQX_NO_MEMORY, "NITF positions");
    return false;
  }
  s->position_slots = count;
  for (int i = 0; i < count; ++i) {
    // These lengths hold the place until the close writes the real ones over them. A missing entry
    // goes out as zeros, because an empty text in style 'Z' is all padding.
    const nitf_length_entry* e = i < s->images_table.slots ? &s->images_table.entries[i] : nullptr;
    ok = write_text(f, e ? e->SubHeaderLength : "", 6, 'Z') && ok;
    ok = write_text(f, e ? e->DataLength : "", 10, 'Z') && ok;
  }
  for (int k = 0; k < 5; ++k) {
    const nitf_segment_kind& kind = nitf_segment_kinds[k];
    const nitf_table* t = nitf_segment_table(s, k);
    // Here the count text decides, since it is what a reader will go by; entries the table lacks
    // are written as zeros.
    int64_t n = nitf_number(nitf_segment_count(s, k));
    ok = write_text(f, nitf_segment_count(s, k), 3, 'Z') && ok;
    for (int64_t i = 0; i < n; ++i) {
      const nitf_length_entry* e = i < t->slots ? &t->entries[i] : nullptr;
      ok = write_text(f, e ? e->SubHeaderLength : "", kind.sub_width, 'Z') && ok;
      ok = write_text(f, e ? e->DataLength : "", kind.data_width, 'Z') && ok;
    }
  }
  ok = write_block(f, s->UserDefinedHeaderDataLength, s->UserDefinedHeaderData, s->user_bytes) && ok;
  ok = write_block(f, s->ExtendedHeaderDataLength, s->ExtendedHeaderData, s->extended_bytes) && ok;
  // The true header length is known only now and is patched into the NITFHeaderLength field at
  // close.
  s->header_length = f->ftell(f->file);
  if (!ok) RQX_FAIL(f, RQX_WRITE_FAILED, "NITF file header");
  return ok;
}

bool write_subheader(GFILE* f, nitf_struct* s, nitf_image_struct* im) {
  // Must come first: it rewrites block fields that the lists then send to the file, and it can
  // still refuse the image before any subheader byte is written.
  if (!settle_blocks(f, im)) return false;
  bool ok = write_fields(f, im, nitf_image_fields_a, s, im);
  // The count text decides how many comments are written; those beyond the allocated ones go out
  // as blanks.
  int64_t comments = nitf_number(im->NumberOfImageComments);
  for (int64_t c = 0; c < comments; ++c)
    ok = write_text(f, c < im->comment_slots ? im->ImageComments + c * (NITF_COMMENT_WIDTH + 1) : "",
                    NITF_COMMENT_WIDTH, 'L') && ok;
  ok = write_fields(f, im, nitf_image_fields_b, s, im) && ok;
  int64_t bands = nitf_number(im->NumberOfBands);
  nitf_band_struct blank;
  // Stands in for bands that the count names but the record does not hold.
  default_band(&blank);
  for (int64_t b = 0; b < bands; ++b) {
    const nitf_band_struct* band = b < im->band_slots ? &im->bands[b] : &blank;
    ok = write_text(f, band->BandComponentRepresentation, 2, 'L') && ok;
    ok = write_text(f, band->BandSignificanceForImageCategory, 6, 'L') && ok;
    ok = write_text(f, band->BandImageFilterCondition, 1, 'L') && ok;
    ok = write_text(f, band->BandStandardImageFilterCode, 3, 'L') && ok;
    ok = write_text(f, band->BandNumberOfLUTS, 1, 'Z') && ok;
    // Mirrors read_image: the entry count and the tables appear only when the number of tables is
    // not 0.
    if (nitf_number(band->BandNumberOfLUTS) != 0) {
      ok = write_text(f, band->BandNumberOfLUTEntries, 5, 'Z') && ok;
      if (!write_luts(f, band, b < im->band_slots ? im->lut_bytes[b] : 0)) return false;
    }
  }
  // The third list and the two blocks must follow the last band, in the order read_image expects.
  ok = write_fields(f, im, nitf_image_fields_c, s, im) && ok;
  ok = write_block(f, im->UserDefinedImageDataLength, im->UserDefinedImageData, im->user_bytes) && ok;
  ok = write_block(f, im->ExtendedSubHeaderDataLength, im->ExtendedSubHeaderData, im->extended_bytes) && ok;
  if (!ok) RQX_FAIL(f, RQX_WRITE_FAILED, "NITF image subheader");
  return ok;
}

}  // namespace

// Starts the active image: its subheader goes to the current end of writing and the offsets needed
// at close are noted. Returns 1 after reporting a failure.
int RQX_NITF_write_header(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  int index = f->active_image;
  if (index < 0 || index >= s->image_slots) {
    RQX_FAIL(f, RQX_NO_IMAGE, "NITF image");
    return 1;
  }
  // The first image written brings the file header with it; later calls find `positions` set and
  // go straight to their subheader.
  if (!s->positions && !write_file_header(f, s)) return 1;
  // The number of length entries was fixed when the file header was written, so an image added
  // after that has no place to be patched.
  if (index >= s->position_slots) {
    RQX_FAIL(f, RQX_NO_IMAGE, "NITF image");
    return 1;
  }
  // A header record handed back may name another size or other blocks; the image
  // written has the handle's, by which the caller passes its rows and blocks and the
  // core counts them. The handle's colour table goes with it.
  nitf_size_from_handle(f, &s->images[index]);
  blocks_from_handle(f, &s->images[index]);
  tables_from_handle(f, &s->images[index]);
  nitf_positions* p = &s->positions[index];
  // The difference between this offset and `data` becomes the subheader length patched in at
  // close.
  p->subheader = f->ftell(f->file);
  if (!write_subheader(f, s, &s->images[index])) return 1;
  p->data = f->ftell(f->file);
  p->first_line = p->data;
  // The image starts with no bits carried over and, when tiled, with its first block.
  s->pending = 0;
  s->pending_bits = 0;
  if ((f->flags & RQX_F_TILED) && f->tile) f->tile->next_write = 0;
  s->data_start = p->data;
  // RQX_close_NITF sets the end of the active image only when this flag is on.
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

// ---- Close -------------------------------------------------------------------------------------

namespace {

// Writes exactly `width` digits over a field already in the file, so nothing behind it moves. The
// buffer allows widths up to 31.
bool write_number(GFILE* f, int64_t v, int width) {
  char text[32];
  nitf_set_number(text, width, v);
  return write_bytes(f, text, size_t(width));
}

}  // namespace

// For a file being written, completes the image and patches the lengths that were unknown when the
// headers went out. In other cases it goes straight to freeing the specs.
void RQX_close_NITF(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  if (!s) return;
  // An image closed before its last line gets blank rows after the lines it got.
  if (s->writing) RQX_complete_new_file(f);
  if ((f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) && s->writing && s->positions &&
      s->length_field >= 0) {
    // Must come before the file is measured, or the last bytes would be missing from both the file
    // length and the image length.
    if (!nitf_flush_pending(f)) RQX_FAIL(f, RQX_WRITE_FAILED, "NITF close");
    f->fseek(f->file, 0, SEEK_END);
    int64_t length = f->ftell(f->file);
    // The active image runs to the end of the file; other images keep the end already noted in
    // their positions.
    if (f->active_image >= 0 && f->active_image < s->position_slots && (f->flags & RQX_F_HEADER_WRITTEN))
      s->positions[f->active_image].end = length;
    // MessageLength and NITFHeaderLength are adjacent. The seek over 3 characters passes
    // NumberOfImages, which stays as written, and lands on the first image length entry.
    bool ok = f->fseek(f->file, s->length_field, SEEK_SET) == 0 && write_number(f, length, 12) &&
              write_number(f, s->header_length, 6) && f->fseek(f->file, 3, SEEK_CUR) == 0;
    for (int i = 0; ok && i < s->position_slots; ++i) {
      const nitf_positions& p = s->positions[i];
      // A subheader at 404 with data from 843 to 66379 gives "000439" and "0000065536". An image
      // that was never begun has zero offsets and gets two zero lengths.
      ok = write_number(f, p.data - p.subheader, 6) && write_number(f, p.end > p.data ? p.end - p.data : 0, 10);
    }
    if (ok) f->fseek(f->file, 0, SEEK_END);
    else RQX_FAIL(f, RQX_WRITE_FAILED, "NITF lengths");
  }
  // Last, because the patching above works from the positions and lengths held in these specs.
  RQX_NITF_free_specs(f);
}

// Frees what the specs own, not the specs block or the file. Pointers are nulled and counts reset,
// so the record does not keep addresses of released memory.
void RQX_NITF_free_specs(GFILE* f) {
  nitf_struct* s = nitf_specs(f);
  if (!s) return;
  nitf_release_header(s);
  free_external_nitf_struct(s->exchange);
  s->exchange = nullptr;
  std::free(s->row);
  s->row = nullptr;
  s->row_capacity = 0;
}
