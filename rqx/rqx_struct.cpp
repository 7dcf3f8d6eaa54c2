// The GFILE record: its constructor, the default of every operation slot (which reports
// the operation as unsupported for the file's format), the built-in pixel interleavers,
// and the creation and release of the record's sub-records.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rqx/rqx_ccitt.h"
#include "rqx/rqx_module.h"

// ---- Default slots -------------------------------------------------------------------------

namespace {

// A default that fails: status on the record and library-wide, the operation's name in
// the debug message. A record with a wrong tag only gets the library-wide status.
template <typename R>
R unsupported(GFILE* file, const char* name, R result, R bad_record_result) {
  // The tag is tested before any field is touched, so a wrong record is never written to. The two
  // results let a slot answer differently in the two cases: getformat_dummy gives 2 for a good
  // record and -1 for a bad one.
  if (!rqx_valid(file)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return bad_record_result;
  }
  file->status = RQX_UNSUPPORTED;
  rqx_set_last_status(RQX_UNSUPPORTED);
  RQX_DEBUG_MSG(RQX_UNSUPPORTED, name);
  return result;
}

// The same on both records of a two-file operation.
int unsupported_pair(GFILE* file, GFILE* other, const char* name) {
  // Only the first record decides whether the call is rejected as bad. If it is, the other
  // record's status stays as it was; if only the other is bad, it is skipped and the first still
  // reports the operation as unsupported.
  if (!rqx_valid(file)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  if (rqx_valid(other)) other->status = RQX_UNSUPPORTED;
  return unsupported(file, name, 1, 1);
}

}  // namespace

int getline_dummy(GFILE* f, int, void**) { return unsupported(f, "Getline", 1, 1); }
int get_line_dummy(GFILE* f, int, void**) { return unsupported(f, "Get_line", 1, 1); }
int getline16_dummy(GFILE* f, int, void**) { return unsupported(f, "Getline16", 1, 1); }
int get_line16_dummy(GFILE* f, int, void**) { return unsupported(f, "Get_line16", 1, 1); }
int getlinefromtile_dummy(GFILE* f, int, void**) { return unsupported(f, "Getlinefromtile", 1, 1); }
// The run-length readers return 0 where the plain readers return 1, so callers have to look at the
// status, not the return value, to learn that nothing was read.
int getrleline_dummy(GFILE* f, int, void**) { return unsupported(f, "Getrleline", 0, 0); }
int getrlestrip_dummy(GFILE* f, int, void**) { return unsupported(f, "Getrlestrip", 0, 0); }
int putline_dummy(GFILE* f, int, void**) { return unsupported(f, "Putline", 1, 1); }
int put_line_dummy(GFILE* f, int, void**) { return unsupported(f, "Put_line", 1, 1); }
int putline16_dummy(GFILE* f, int, void**) { return unsupported(f, "Putline16", 1, 1); }
int put_line16_dummy(GFILE* f, int, void**) { return unsupported(f, "Put_line16", 1, 1); }
int putrleline_dummy(GFILE* f, int, void**) { return unsupported(f, "Putrleline", 1, 1); }
int putlinetotile_dummy(GFILE* f, int, void**) { return unsupported(f, "Putlinetotile", 1, 1); }
int gettile_dummy(GFILE* f, int, void**) { return unsupported(f, "Gettile", 1, 1); }
int puttile_dummy(GFILE* f, int, void**) { return unsupported(f, "Puttile", 1, 1); }
int gettile16_dummy(GFILE* f, int, void**) { return unsupported(f, "Gettile", 1, 1); }
int puttile16_dummy(GFILE* f, int, void**) { return unsupported(f, "Puttile", 1, 1); }
int getrletile_dummy(GFILE* f, int, void**) { return unsupported(f, "Getrletile", 0, 0); }
// Here 0 goes with a valid record and 1 with a bad one. A caller that tests only the return value
// will not notice that the operation is unsupported; the status carries that.
int gethdr_dummy(GFILE* f, int, void*) { return unsupported(f, "Get hdr data", 0, 1); }
int sethdr_dummy(GFILE* f, int, void*) { return unsupported(f, "Set hdr data", 0, 1); }
int getstat_dummy(GFILE* f, GSTAT*) { return unsupported(f, "Get_stat", 0, 1); }
int setstat_dummy(GFILE* f, GSTAT*) { return unsupported(f, "Set_stat", 0, 1); }
int getvlt_dummy(GFILE* f, GVLT*) { return unsupported(f, "Get_vlt", 0, 1); }
int getformat_dummy(GFILE* f) { return unsupported(f, "Get format", 2, -1); }
int getpacket_dummy(GFILE* f, void*) { return unsupported(f, "Get packet", 0, 1); }
int putpacket_dummy(GFILE* f, void*) { return unsupported(f, "Put Packet", 0, 1); }
int copydata_dummy(GFILE* f, GFILE* other) { return unsupported_pair(f, other, "copydata"); }
int initstdhdr_dummy(GFILE* f, GFILE* other) { return unsupported_pair(f, other, "init std hdr"); }
int initov_dummy(GFILE* f, GFILE* other) { return unsupported_pair(f, other, "init ov"); }
int wrthdr_dummy(GFILE* f) { return unsupported(f, "Wrt_hdr", 0, 1); }
int randomize_dummy(GFILE* f) { return unsupported(f, "Randomize", 1, 1); }
void rewind_dummy(GFILE* f) { unsupported(f, "Rewind", 0, 0); }
void ckJPEG_dummy(GFILE* f) { unsupported(f, "ckJPEG", 0, 0); }
void close_dummy(GFILE* f) { unsupported(f, "Close", 0, 0); }
void freespecs_dummy(GFILE* f) { unsupported(f, "Free specs", 0, 0); }
int64_t getimageoff_dummy(GFILE* f) { return unsupported<int64_t>(f, "Get Image Offset", 0, 0); }

// A negative index succeeds without touching the status, matching the -1 that active_ov starts
// with. An index of 0 or more is unsupported, and a bad record returns 1 whatever the index.
int setactiveov_dummy(GFILE* f, int index) {
  if (rqx_valid(f) && index < 0) return 0;
  return unsupported(f, "setactiveov", 1, 1);
}

int seek_dummy(GFILE* f, int line) {
  // For a tiled file a seek is only a note of the wanted line in current_line; no file position
  // moves here. Without RQX_F_TILED the seek is unsupported and current_line is unchanged.
  if (rqx_valid(f) && (f->flags & RQX_F_TILED)) {
    f->current_line = line;
    return 0;
  }
  return unsupported(f, "Seek", 1, 1);
}

int getnumimages_dummy(GFILE* f) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return -1;
  }
  // A format that installs no slot of its own counts as holding exactly one image.
  // setnumimages_dummy and setactiveimage_dummy keep to the same rule, accepting only a count of 1
  // and an index of 0.
  return 1;
}

int setnumimages_dummy(GFILE* f, int n) {
  if (rqx_valid(f) && n == 1) return 0;
  return unsupported(f, "Set Number of Images", 1, 1);
}

int setactiveimage_dummy(GFILE* f, int index) {
  // Index 0 is the single image reported by getnumimages_dummy, so selecting it needs no work.
  if (rqx_valid(f) && index == 0) return 0;
  return unsupported(f, "Set Active Image", 1, 1);
}

// ---- Built-in interleavers -------------------------------------------------------------

namespace {

// Sizes the plane and row arrays on the stack of both interleavers, so scratch_planes must refuse
// more bands than this before it fills them.
constexpr int kMaxInterleavedBands = 16;

// Points planes at per-thread scratch lines (width rounded up to 4 bytes each), so an
// interleaved line costs no heap allocation once the scratch has grown to the widest
// line seen. False, with a status, for a layout the interleavers cannot take.
bool scratch_planes(GFILE* f, int bands, void** planes) {
  // This has to come before the size arithmetic: a negative width cast to size_t would become a
  // huge allocation.
  if (bands < 1 || bands > kMaxInterleavedBands || f->width <= 0) {
    RQX_FAIL(f, RQX_FEATURE, "interleaved line");
    return false;
  }
  // Each thread has its own scratch, so threads working on different records do not share lines.
  // The pointers handed out hold only until the next call on the same thread, which may reuse the
  // bytes or move them by resizing.
  thread_local std::vector<unsigned char> scratch;
  // A width of 10 gives (10 + 3) & ~3 = 12, so three bands need 36 bytes and their planes start at
  // offsets 0, 12 and 24.
  size_t plane_size = (static_cast<size_t>(f->width) + 3) & ~size_t(3);
  if (scratch.size() < plane_size * bands) scratch.resize(plane_size * bands);
  for (int b = 0; b < bands; ++b) planes[b] = scratch.data() + plane_size * b;
  return true;
}

// Bytes from one pixel to the next in an interleaved line.
int pixel_stride(const GFILE* f, int bands) { return (f->flags & RQX_F_FOUR_BYTE) ? 4 : bands; }

}  // namespace

// Builds an interleaved read from the record's own getline slot, so a format that supplies only
// getline still gets this operation. If getline is also the default, its unsupported result is
// what comes back.
int get_interleaved_dummy(GFILE* f, void* buffer) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 0;
  }
  // A palette file delivers its colours as three planes.
  int bands = (f->colour_lookup && f->bands == 1) ? 3 : f->bands;
  void* one[1] = {buffer};
  // One band needs no merging, and samples that are not 8 bits wide are not merged here. In both
  // cases the caller's buffer goes to getline as the only plane.
  if (bands == 1 || f->bits != 8) return f->getline(f, 1, one);
  void* planes[kMaxInterleavedBands];
  if (!scratch_planes(f, bands, planes)) return 0;
  int result = f->getline(f, bands, planes);
  unsigned char* rows[kMaxInterleavedBands];
  for (int b = 0; b < bands; ++b) rows[b] = static_cast<unsigned char*>(planes[b]);
  // With RQX_F_FOUR_BYTE set, three bands are written with pixels 4 bytes apart, so the buffer
  // needs room for width * 4 bytes rather than width * 3.
  rqx_merge_samples(rows, bands, static_cast<unsigned char*>(buffer), size_t(pixel_stride(f, bands)),
                    size_t(f->width), false);
  return result;
}

// The reverse of get_interleaved_dummy: the line is split into scratch planes first, then passed
// to the putline slot. The band count comes straight from the record, without the three-plane case
// for palettes.
int put_interleaved_dummy(GFILE* f, void* buffer) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 0;
  }
  int bands = f->bands;
  void* one[1] = {buffer};
  if (bands == 1 || f->bits != 8) return f->putline(f, 1, one);
  void* planes[kMaxInterleavedBands];
  if (!scratch_planes(f, bands, planes)) return 0;
  unsigned char* rows[kMaxInterleavedBands];
  for (int b = 0; b < bands; ++b) rows[b] = static_cast<unsigned char*>(planes[b]);
  rqx_split_samples(static_cast<const unsigned char*>(buffer), size_t(pixel_stride(f, bands)), bands, rows,
                    size_t(f->width), false);
  return f->putline(f, bands, planes);
}

// ---- Constructor ---------------------------------------------------------------------------

void RQX_setup_dummy_funcs(GFILE* f) {
  // Callers such as the interleavers call through a slot without a null test, which is why the
  // defaults are filled in. A format must install its own functions after this runs, since a
  // second call would overwrite them.
  f->getline = getline_dummy;
  f->get_line = get_line_dummy;
  f->getline16 = getline16_dummy;
  f->get_line16 = get_line16_dummy;
  f->getlinefromtile = getlinefromtile_dummy;
  f->getrleline = getrleline_dummy;
  f->getrlestrip = getrlestrip_dummy;
  f->get_interleaved = get_interleaved_dummy;
  f->putline = putline_dummy;
  f->put_line = put_line_dummy;
  f->putline16 = putline16_dummy;
  f->put_line16 = put_line16_dummy;
  f->putrleline = putrleline_dummy;
  f->put_interleaved = put_interleaved_dummy;
  f->putlinetotile = putlinetotile_dummy;
  f->gettile = gettile_dummy;
  f->puttile = puttile_dummy;
  f->gettile16 = gettile16_dummy;
  f->puttile16 = puttile16_dummy;
  f->getrletile = getrletile_dummy;
  f->gethdr = gethdr_dummy;
  f->sethdr = sethdr_dummy;
  f->getstat = getstat_dummy;
  f->setstat = setstat_dummy;
  f->getvlt = getvlt_dummy;
  f->getformat = getformat_dummy;
  f->getpacket = getpacket_dummy;
  f->putpacket = putpacket_dummy;
  f->copydata = copydata_dummy;
  f->initstdhdr = initstdhdr_dummy;
  f->initov = initov_dummy;
  f->setactiveov = setactiveov_dummy;
  f->wrthdr = wrthdr_dummy;
  f->seek = seek_dummy;
  f->getnumimages = getnumimages_dummy;
  f->setnumimages = setnumimages_dummy;
  f->setactiveimage = setactiveimage_dummy;
  f->randomize = randomize_dummy;
  f->rewind = rewind_dummy;
  f->ckJPEG = ckJPEG_dummy;
  f->close = close_dummy;
  f->freespecs = freespecs_dummy;
  f->getimageoff = getimageoff_dummy;
}

// Meant for raw or finished memory: the memset forgets any pointers a live record holds, without
// freeing them. On failure it returns 1 with the lock and the slots still null, so such a record
// must not be used.
int RQX_init_rqx_struct(GFILE* f) {
  // The record holds only plain values and pointers, so zeroing gives every null default.
  std::memset(static_cast<void*>(f), 0, sizeof(GFILE));
  f->tag = RQX_TAG;
  f->bands = 1;
  f->bits = 8;
  f->data_type = RQX_DT_BYTE;
  f->standard = -1;
  f->flags = RQX_F_SMOOTHING;
  f->active_ov = -1;
  // The nothrow form returns null when memory runs out, so the failure is reported through the
  // status and not by an exception.
  f->lock = new (std::nothrow) CRITICAL_SECTION;
  if (!f->lock) {
    f->status = RQX_NO_MEMORY;
    rqx_set_last_status(RQX_NO_MEMORY);
    return 1;
  }
  InitializeCriticalSection(f->lock);
  RQX_setup_dummy_funcs(f);
  return 0;
}

GFILE* RQX_new_record() {
  // The block owns the record until setup has succeeded; release then hands it to the caller, who
  // ends it with RQX_free_record. malloc is used because that function ends with std::free.
  RQX_block<GFILE> f(static_cast<GFILE*>(std::malloc(sizeof(GFILE))));
  if (!f) {
    rqx_set_last_status(RQX_NO_MEMORY);
    return nullptr;
  }
  if (RQX_init_rqx_struct(f.get())) return nullptr;
  return f.release();
}

// Releases the record and what it owns, but does not call the close slot. A null record is
// accepted.
void RQX_free_record(GFILE* f) {
  if (!f) return;
  std::free(f->specs);
  std::free(f->name_copy);
  std::free(f->line_offsets);
  std::free(f->aux1);
  std::free(f->aux4);
  // These buffers may belong to someone else, so they are freed only when the matching owned flag
  // is set.
  if (f->aux2 && f->aux2_owned) std::free(f->aux2);
  if (f->aux3 && f->aux3_owned) std::free(f->aux3);
  std::free(f->colour_lookup);
  std::free(f->text_line);
  // The sub-records go while the record is still whole, because their release functions read and
  // write its fields.
  RQX_free_squetch(f);
  RQX_free_tile_struct(f);
  RQX_free_cit_struct(f);
  RQX_free_jpeg(f);
  if (f->lock) {
    DeleteCriticalSection(f->lock);
    delete f->lock;
  }
  // A stale pointer to a freed record must not pass the tag test by chance.
  f->tag = 0;
  std::free(f);
}

// ---- Sub-records ----------------------------------------------------------------------------

static int32_t tiles_needed(int32_t extent, uint32_t tile) {
  // Rounds up so that a partial tile at the edge counts: 1000 pixels in tiles of 256 give 1255 /
  // 256 = 4. The 64-bit sum keeps extent + tile from overflowing. The tile size must not be zero,
  // which the callers test first.
  return static_cast<int32_t>((static_cast<int64_t>(extent) + tile - 1) / tile);
}

// Sets or changes the tile size. On an untiled record a zero width does nothing; on a tiled one,
// two zeros drop the tiling, and a zero width with a height changes the height alone.
int RQX_init_tile_struct(GFILE* f, uint32_t tile_width, uint32_t tile_height) {
  if (tile_width != 0 && tile_height == 0) tile_height = tile_width;
  if (!(f->flags & RQX_F_TILED)) {
    if (tile_width == 0) return 0;
    f->flags |= RQX_F_TILED;
  } else if (tile_width == 0 && tile_height == 0) {
    RQX_drop_tiles(f);
    return 0;
  }
  // An existing sub-record is kept, so a size not given this time retains its earlier value. A new
  // one starts zeroed, which lets the tests below see which size is still missing.
  if (!f->tile) {
    f->tile = static_cast<GTILE*>(std::calloc(1, sizeof(GTILE)));
    if (rqx_ck_alloc(f->tile, "Malloc Failed")) {
      f->status = RQX_NO_MEMORY;
      return 1;
    }
  }
  GTILE* t = f->tile;
  if (tile_width) t->tile_width = tile_width;
  if (tile_height) t->tile_height = tile_height;
  // A size still unknown is copied from the other, giving square tiles: a new sub-record with only
  // a height of 64 becomes 64 by 64.
  if (!t->tile_width) t->tile_width = t->tile_height;
  if (!t->tile_height) t->tile_height = t->tile_width;
  // A zero image width or height leaves the count as it was, so this function must run again once
  // the dimensions are known.
  if (t->tile_width && f->width) t->tiles_across = tiles_needed(f->width, t->tile_width);
  if (t->tile_height && f->height) t->tiles_down = tiles_needed(f->height, t->tile_height);
  // The buffer and the remembered run-length row may belong to the previous tile size, so neither
  // is carried over.
  std::free(t->row_buffer);
  t->row_buffer = nullptr;
  RQX_forget_tile_rle_row(t);
  return 0;
}

void RQX_free_tile_struct(GFILE* f) {
  if (!f->tile) return;
  std::free(f->tile->row_buffer);
  for (void* p : f->tile->rle) std::free(p);
  std::free(f->tile->directory);
  std::free(f->tile);
  f->tile = nullptr;
}

// The flag and the sub-record go together; with the flag cleared, seek_dummy reports a seek as
// unsupported again.
void RQX_drop_tiles(GFILE* f) {
  RQX_free_tile_struct(f);
  f->flags &= ~RQX_F_TILED;
}

// The new sub-record is completed before the old one is released, so running out of memory leaves
// the record's existing one in place.
int RQX_init_cit_struct(GFILE* f) {
  GCIT* c = static_cast<GCIT*>(std::calloc(1, sizeof(GCIT)));
  if (!c) {
    RQX_FAIL_BOTH(f, RQX_NO_MEMORY, "RQX_init_cit_struct");
    return 1;
  }
  c->undecoded = 1;
  c->runs_may_grow = 1;
  c->strip_height = -1;
  // Tabulates each byte with its bits in reverse order, so a lookup replaces the loop. For example
  // 6 (bits 1 and 2) gives 0x40 | 0x20 = 0x60.
  for (int i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80u >> b;
    c->bitrev[i] = static_cast<unsigned char>(r);
  }
  RQX_free_cit_struct(f);
  f->cit = c;
  return 0;
}

void RQX_free_cit_struct(GFILE* f) {
  GCIT* c = f->cit;
  if (!c) return;
  // A page still being coded when the file goes away is dropped with its coder.
  if (c->encoder) RQX_CVT_9_24_exit(c->encoder, f);
  // The buffers are freed only after the coder has exited, since that call receives the record
  // while cit still points here.
  std::free(c->runs);
  std::free(c->line_table);
  std::free(c->coded);
  std::free(c->line_buffers[0]);
  std::free(c->line_buffers[1]);
  std::free(c->ref_buffers[0]);
  std::free(c->ref_buffers[1]);
  std::free(c->saved_bit_buffers);
  // The saved lines are freed before the table that holds their pointers; saved_count is used only
  // if that table exists.
  if (c->saved_ref_lines)
    for (int32_t i = 0; i < c->saved_count; ++i) std::free(c->saved_ref_lines[i]);
  std::free(c->saved_ref_lines);
  std::free(c->saved_positions);
  std::free(c->saved_bit_counts);
  std::free(c);
  f->cit = nullptr;
}

void RQX_free_squetch(GFILE* f) {
  GSQUETCH* s = f->squetch;
  if (!s) return;
  // The counts must match the tables' lengths, since they bound the loops. Null entries are
  // harmless to std::free.
  if (s->lines)
    for (int32_t i = 0; i < s->line_count; ++i) std::free(s->lines[i]);
  if (s->accs)
    for (int32_t i = 0; i < s->acc_count; ++i) std::free(s->accs[i]);
  std::free(s->lines);
  std::free(s->accs);
  std::free(s);
  f->squetch = nullptr;
}

void RQX_free_jpeg(GFILE* f) {
  GJPEG* j = f->jpeg;
  if (!j) return;
  if (j->board_handle) tarvik_close(&j->board_handle);
  // These bits live in the record and would outlast the sub-record, so they are cleared with it;
  // the other bits of the word are kept.
  f->scratch[RQX_JPEG_WORD] &= ~(RQX_JP_OPEN | RQX_JP_TABLES);
  std::free(j->compressed);
  std::free(j->strip_image);
  std::free(j);
  f->jpeg = nullptr;
}
