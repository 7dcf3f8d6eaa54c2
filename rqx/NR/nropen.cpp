// NR files: the probe, the read open (trailer, directory, image block, value map and
// histogram, each checked against the file before it is read) and the write open.
// Lines, header data and writing live in the module's other files.
#include <cstdlib>
#include <cstring>

#include "rqx/NR/nr.h"

namespace {

// Records the failure and drops the line table, then returns null so that a failed check can end
// the read open in one statement. The specs record stays attached to f->specs.
GFILE* refuse(GFILE* f, int32_t status, const char* detail) {
  RQX_FAIL(f, status, detail);
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  return nullptr;
}

// Reads n bytes at offset; false when they do not lie wholly inside the file or cannot be
// read.
bool read_at(GFILE* f, int64_t length, int64_t offset, void* buffer, size_t n) {
  // The size is compared with what is left after offset, because offset + n could overflow. In a
  // 1000-byte file, 16 bytes at 990 are refused since only 10 remain.
  if (offset < 0 || offset > length || int64_t(n) > length - offset) return false;
  return f->fseek(f->file, offset, SEEK_SET) == 0 && f->fread(buffer, 1, n, f->file) == n;
}

// The stored 32 bits are read as signed, so an offset of 2^31 or more turns negative and fails the
// range tests of the callers that read there.
int32_t entry_offset(NR_SPECS* s, int index) {
  return int32_t(nr_get32(nr_entry(s, index) + NR_ENTRY_OFFSET));
}

// Finds the first entry of each type the module uses; false when the count is not one the
// trailer can hold.
bool walk_directory(NR_SPECS* s) {
  // Taken as signed 16-bit: a stored 0xFFFF becomes -1 and is refused. The upper limit keeps the
  // loop inside the trailer's entries.
  int count = int16_t(nr_get16(s->trailer + NR_TRAILER_COUNT));
  if (count < 0 || count > NR_MAX_ENTRIES) return false;
  // -1 marks a type as absent. The zeros left by calloc would not do, since 0 is a valid index.
  s->entry_image = s->entry_block = s->entry_map = s->entry_histogram = -1;
  for (int i = 0; i < count; ++i) {
    int32_t* slot = nullptr;
    switch (int16_t(nr_get16(nr_entry(s, i) + NR_ENTRY_TYPE))) {
      case NR_TYPE_IMAGE: slot = &s->entry_image; break;
      case NR_TYPE_BILEVEL_BLOCK: case NR_TYPE_GREY_BLOCK: slot = &s->entry_block; break;
      case NR_TYPE_VALUE_MAP: slot = &s->entry_map; break;
      case NR_TYPE_HISTOGRAM: slot = &s->entry_histogram; break;
      default: break;
    }
    // The first entry of a type wins; later duplicates are ignored.
    if (slot && *slot < 0) *slot = i;
  }
  return true;
}

}  // namespace

// Needs f->height and entry_image set beforehand. It leaves next_line at -1, so a caller that
// knows where the file stands must set it afterwards.
bool nr_new_line_table(GFILE* f) {
  NR_SPECS* s = nr_specs(f);
  std::free(f->line_offsets);
  f->line_offsets = static_cast<int64_t*>(std::calloc(size_t(f->height), sizeof(int64_t)));
  s->next_line = -1;
  if (rqx_ck_alloc(f->line_offsets, "nr line table")) {
    f->status = RQX_NO_MEMORY;
    return false;
  }
  f->line_offsets[0] = int64_t(entry_offset(s, s->entry_image)) + int64_t(NR_DATA_HEAD);
  return true;
}

void nr_install_slots(GFILE* f, bool reading) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_NR_getline;
  if (reading) f->getrleline = RQX_NR_getrleline;
  else f->putline = RQX_NR_putline;
  f->seek = RQX_NR_seek;
  f->rewind = RQX_NR_rewind;
  f->gethdr = RQX_NR_get_hdr_data;
  f->sethdr = RQX_NR_set_hdr_data;
  f->getstat = RQX_NR_get_stat;
  f->setstat = RQX_NR_set_stat;
  f->getformat = RQX_NR_get_format;
  f->wrthdr = RQX_NR_write_header;
  f->getnumimages = RQX_NR_get_num_images;
  f->setnumimages = RQX_NR_set_num_images;
  f->setactiveimage = RQX_NR_set_active_image;
  f->randomize = RQX_NR_randomize;
  f->close = RQX_close_NR;
  f->freespecs = RQX_NR_free_specs;
}

// Recognises a file by the start of its trailer, a run of zero bytes and then the signature. The
// length test comes first, so a short file is never read.
int nr_file(GFILE* f) {
  unsigned char tail[16];
  int64_t length = rqx_file_length(f);
  bool ok = length >= int64_t(NR_TRAILER_SIZE) &&
            read_at(f, length, length - int64_t(NR_TRAILER_SIZE), tail, sizeof tail);
  // Done before the result is looked at, so a rejected file is also left at its start.
  f->fseek(f->file, 0, SEEK_SET);
  if (!ok) return 0;
  static const unsigned char zeros[NR_SIGNATURE_AT] = {};
  return std::memcmp(tail, zeros, sizeof zeros) == 0 &&
         std::memcmp(tail + NR_SIGNATURE_AT, NR_SIGNATURE, sizeof NR_SIGNATURE) == 0;
}

GFILE* RQX_open_NR_r(GFILE* f) {
  f->standard = RQX_STD_NR;
  NR_SPECS* s = static_cast<NR_SPECS*>(std::calloc(1, sizeof(NR_SPECS)));
  if (rqx_ck_alloc(s, "nr specs")) return refuse(f, RQX_NO_MEMORY, "NR");
  std::free(f->specs);
  // Attached before the checks, because the helpers called further down take only f and reach the
  // record through it.
  f->specs = s;

  int64_t length = rqx_file_length(f);
  if (length < int64_t(NR_TRAILER_SIZE) ||
      !read_at(f, length, length - int64_t(NR_TRAILER_SIZE), s->trailer, NR_TRAILER_SIZE))
    return refuse(f, RQX_READ_FAILED, "NR trailer");
  if (!walk_directory(s)) return refuse(f, RQX_NOT_STANDARD2, "NR directory");
  if (s->entry_image < 0 || s->entry_block < 0) return refuse(f, RQX_NOT_STANDARD2, "NR directory");
  int16_t kind = nr_kind(s);
  if (kind != NR_KIND_BILEVEL && kind != NR_KIND_GREY) return refuse(f, RQX_NOT_STANDARD2, "NR kind");
  bool grey = kind == NR_KIND_GREY;

  size_t block_bytes = NR_BLOCK_HEAD + (grey ? NR_GREY_PARAMETERS : NR_BILEVEL_PARAMETERS);
  if (!read_at(f, length, entry_offset(s, s->entry_block), s->block, block_bytes))
    return refuse(f, RQX_READ_FAILED, "NR image block");
  if (grey) {
    // A grey file must have a value map, while the histogram is optional and its counts stay zero
    // without one.
    if (s->entry_map < 0) return refuse(f, RQX_NOT_STANDARD2, "NR value map");
    unsigned char map[NR_VALUE_MAP_BYTES];
    if (!read_at(f, length, entry_offset(s, s->entry_map), map, sizeof map))
      return refuse(f, RQX_READ_FAILED, "NR value map");
    // Skips the 16-bit entry count in front of the map bytes.
    std::memcpy(s->value_map, map + 2, sizeof s->value_map);
    if (s->entry_histogram >= 0) {
      unsigned char counts[NR_HISTOGRAM_BYTES];
      if (!read_at(f, length, entry_offset(s, s->entry_histogram), counts, sizeof counts))
        return refuse(f, RQX_READ_FAILED, "NR histogram");
      // The counts start 4 bytes in, so value 255 is read from bytes 1024 to 1027.
      for (int v = 0; v < 256; ++v) s->histogram[v] = nr_get32(counts + 4 + 4 * v);
    }
  }

  int32_t width = nr_get16(s->block + NR_BLOCK_WIDTH);
  int32_t height = nr_get16(s->block + NR_BLOCK_HEIGHT);
  if (width == 0 || height == 0) return refuse(f, RQX_NOT_STANDARD2, "NR size");
  // Every line takes at least its count (bilevel) or its two closing counts (grey).
  int64_t data = entry_offset(s, s->entry_image);
  int64_t least_line = grey ? 4 : 2;
  // The first test guarantees that the subtraction in the second cannot go negative. A grey image
  // of 100 lines needs at least 400 bytes after the data head.
  if (data < 0 || data > length - int64_t(NR_DATA_HEAD) ||
      int64_t(height) * least_line > length - data - int64_t(NR_DATA_HEAD))
    return refuse(f, RQX_READ_FAILED, "NR file shorter than its image");
  if (f->fseek(f->file, data + int64_t(NR_DATA_HEAD), SEEK_SET) != 0)
    return refuse(f, RQX_READ_FAILED, "NR image data");

  // Must precede the line table, which is sized by f->height.
  f->height = height;
  if (!nr_new_line_table(f)) return refuse(f, RQX_NO_MEMORY, "NR");

  s->big_endian = nr_get16(s->block + NR_BLOCK_MARK) == NR_BIG_ENDIAN_MARK;
  s->next_line = 0;
  s->writing = 0;
  f->width = width;
  f->active_ov = -1;
  f->comp_kind = RQX_COMP_NONE;
  f->comp_option = 0;
  f->vlt_bits = 0;
  f->data_type = RQX_NR_get_format(f);
  f->current_line = 0;
  nr_install_slots(f, true);
  return f;
}

// Returns 0 on success and 1 on failure, unlike the read open. Both allocations are made before
// the handle changes, so running out of memory leaves its old specs in place.
int RQX_open_NR_w(GFILE* f) {
  NR_SPECS* s = static_cast<NR_SPECS*>(std::calloc(1, sizeof(NR_SPECS)));
  uint16_t* encode = static_cast<uint16_t*>(std::malloc(NR_ENCODE_START * sizeof(uint16_t)));
  if (!s || !encode) {
    std::free(s);
    std::free(encode);
    RQX_FAIL(f, RQX_NO_MEMORY, "NR");
    return 1;
  }
  std::free(f->specs);
  f->specs = s;
  s->encode = encode;
  s->encode_capacity = NR_ENCODE_START;
  s->writing = 1;
  s->big_endian = 1;
  f->frewind(f->file);
  // The layout the record holds already (the standard may be chosen after it was set).
  bool grey = !(f->data_type == RQX_DT_BILEVEL || f->data_type == RQX_DT_BILEVEL_RLE);
  nr_fill_template(s, grey ? NR_KIND_GREY : NR_KIND_BILEVEL);
  // A size out of range is skipped here, not refused; RQX_NR_write_header checks both sides again
  // and stores the final values.
  if (f->width >= 0 && f->width <= NR_LARGEST_SIDE) nr_put16(s->block + NR_BLOCK_WIDTH, uint32_t(f->width));
  if (f->height >= 0 && f->height <= NR_LARGEST_SIDE) nr_put16(s->block + NR_BLOCK_HEIGHT, uint32_t(f->height));
  f->bands = 1;
  f->bits = grey ? 8 : 1;
  // RQX_NR_putline picks its encoder by these two types and refuses others, and each encoder also
  // checks the bits set above.
  f->data_type = grey ? RQX_DT_BYTERUNS : RQX_DT_BILEVEL_RLE;
  std::free(f->line_offsets);
  f->line_offsets = nullptr;
  f->standard = RQX_STD_NR;
  nr_install_slots(f, false);
  return 0;
}
