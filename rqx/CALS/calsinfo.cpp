// Header data and layout of CALS files: the ids the module answers and takes, the layout
// record, the data type, the page count and the image offset.
#include <cstring>

#include "rqx/CALS/cals.h"

namespace {

// The header may still change: not yet written, or a new file.
bool header_open(const GFILE* f) {
  // A handle opened only to write stays open to changes even after its header is out; the
  // header-written flag closes the header only in the three modes tested here.
  bool reading = f->open_mode & (RQX_MODE_READ | RQX_MODE_MODIFY | RQX_MODE_WRITE_MODIFY);
  return !(reading && (f->flags & RQX_F_HEADER_WRITTEN));
}

// Any dialect other than Type 1, the blank one included, selects the Type 2 texts. The pointer
// leads into the record itself, so the getter reads through it and the setter writes through it.
char* dialect_text(cals_struct* s, int t1, int t2) {
  return s->dialect == CALS_DIALECT_TYPE1 ? s->type1[t1] : s->type2[t2];
}

// Copies at most 127 characters plus the byte after them, so the caller's buffer needs room for
// CALS_TEXT bytes. The constant 0 lets the getter return the call directly.
int put_text(char* out, const char* text) {
  std::memcpy(out, text, strnlen(text, CALS_TEXT - 1) + 1);
  return 0;
}

// Each of the count values truncates to a 32-bit integer (NaN and values beyond them do
// not); else the field is refused with nothing stored.
bool values_fit(GFILE* f, const double* real, int count, const char* what) {
  // Conversion to int32_t drops the fraction, so the bounds are exclusive and lie one beyond the
  // integer range: 2147483647.9 passes and becomes 2147483647. The test is negated because NaN
  // fails both comparisons and must be refused; converting such values would be undefined
  // behaviour.
  for (int i = 0; i < count; ++i)
    if (!(real[i] > -2147483649.0 && real[i] < 2147483648.0)) {
      RQX_FAIL(f, RQX_BAD_VALUE, what);
      return false;
    }
  return true;
}

int wrong_dialect(GFILE* f) {
  RQX_FAIL(f, RQX_BAD_FIELD, "CALS header id of the other dialect");
  return 1;
}

// Keeps the type in the record and in the handle in step. A refused type changes neither, and the
// return value is 0 in both cases.
int set_data_type(GFILE* f, cals_struct* s, int32_t type) {
  if (type != CALS_DT_BITMAP && type != CALS_DT_G4) {
    RQX_FAIL(f, RQX_NOT_STANDARD, "CALS data type");
    return 0;
  }
  s->data_type = type;
  f->data_type = type;
  f->bands = 1;
  f->bits = 1;
  f->comp_kind = type == CALS_DT_G4 ? RQX_COMP_CCITT : RQX_COMP_NONE;
  f->comp_option = RQX_CCITT_G4;
  return 0;
}

// Zero or negative input is dots per inch with the sign turned, so -300 stores 300. Positive input
// is a pel size in micrometres, divided into the 25400 of an inch with the remainder dropped: 85
// stores 298, which the getter then reports as -298.
void set_resolution(cals_struct* s, int32_t v) {
  if (v <= 0) s->density = -v;
  else s->density = 25400 / v;
}

// Tiles of 512 pixels or none. Type 2 files are written tiled (cputtile.cpp); a Type 1
// file takes the size as asked but is refused at the header write (see calwrthd.cpp).
int set_tile_size(GFILE* f, cals_struct* s, int32_t size, bool keep) {
  if (size != 0 && size != CALS_TILE) {
    RQX_FAIL(f, RQX_TILE_SIZE, "CALS tile size");
    return 1;
  }
  if (size == 0) {
    RQX_drop_tiles(f);
  } else {
    // On failure the function leaves before the flag and the record are touched, so s->tile_size
    // keeps its earlier value.
    if (RQX_init_tile_struct(f, uint32_t(size), uint32_t(size))) return 1;
    f->flags |= RQX_F_WHOLE_TILES;
  }
  // With keep false only the handle's tiles change. The record's tile_size, which the getter
  // reports and the record type check consults, changes only through RQX_CALS_set_stat.
  if (keep) s->tile_size = size;
  return 0;
}

}  // namespace

// The id decides what value points to: an int32_t, one double, two doubles for the REALS ids,
// sixteen for the matrix, a CALS_TEXT buffer for texts, or a single char for the dialect, which
// gets no terminating zero.
int RQX_CALS_get_hdr_data(GFILE* f, int id, void* value) {
  cals_struct* s = cals_specs(f);
  auto* out = static_cast<int32_t*>(value);
  auto* text = static_cast<char*>(value);
  auto* real = static_cast<double*>(value);
  bool a = s->dialect == CALS_DIALECT_TYPE1, b = s->dialect == CALS_DIALECT_TYPE2;
  switch (id) {
    case RQX_HDR_MATRIX:
      for (int i = 0; i < 16; ++i) real[i] = 0.0;
      return 0;
    case RQX_HDR_DEVICE_RESOLUTION: *out = -s->density; return 0;
    case RQX_HDR_ORIENTATION: *out = s->orientation; return 0;
    // Type 1 files report square pels whatever ratio the record holds.
    case RQX_HDR_PIXEL_ASPECT: *real = s->record_type == CALS_RTYPE_2 ? s->aspect_ratio : 1.0; return 0;
    case RQX_HDR_REALS1: real[0] = s->page_position[0]; real[1] = s->page_position[1]; return 0;
    case RQX_HDR_REALS2: real[0] = s->spacing_ratio[0]; real[1] = s->spacing_ratio[1]; return 0;
    case RQX_HDR_TILE_SIZE:
      if (s->record_type == CALS_RTYPE_1) {
        *out = 0;
      } else {
        *out = s->tile_size;
        // Asking for the tile size of a Type 2 file also marks the handle, so this query is not
        // free of side effects.
        f->flags |= RQX_F_WHOLE_TILES;
      }
      return 0;
    case RQX_HDR_IMAGES: *out = s->pages; return 0;
    case RQX_HDR_PIXEL_CLASS: *out = 2; return 0;
    case RQX_HDR_COMPRESSION: *out = 0; return 0;
    case CALS_HDR_SRCDOCID: return put_text(text, dialect_text(s, T1_SRCDOCID, T2_SRCDOCID));
    case CALS_HDR_DSTDOCID: return put_text(text, dialect_text(s, T1_DSTDOCID, T2_DSTDOCID));
    case CALS_HDR_DOCCLS: return put_text(text, dialect_text(s, T1_DOCCLS, T2_DOCCLS));
    case CALS_HDR_NOTES: return put_text(text, dialect_text(s, T1_NOTES, T2_NOTES));
    case CALS_HDR_DIALECT: *text = s->dialect; return 0;
    case CALS_HDR_TXTFILID: return a ? put_text(text, s->type1[T1_TXTFILID]) : wrong_dialect(f);
    case CALS_HDR_FIGID: return a ? put_text(text, s->type1[T1_FIGID]) : wrong_dialect(f);
    case CALS_HDR_SRCGPH: return a ? put_text(text, s->type1[T1_SRCGPH]) : wrong_dialect(f);
    case CALS_HDR_SPECVERSION: return b ? put_text(text, s->type2[T2_SPECVERSION]) : wrong_dialect(f);
    case CALS_HDR_DATFILID: return b ? put_text(text, s->type2[T2_DATFILID]) : wrong_dialect(f);
    case CALS_HDR_MODULEID: return b ? put_text(text, s->type2[T2_MODULEID]) : wrong_dialect(f);
    case CALS_HDR_DIDID: return b ? put_text(text, s->type2[T2_DIDID]) : wrong_dialect(f);
    case CALS_HDR_FOSIPUBID: return b ? put_text(text, s->type2[T2_FOSIPUBID]) : wrong_dialect(f);
    case CALS_HDR_RTYPE: *out = s->record_type; return 0;
    case CALS_HDR_LEVEL: *real = s->level * 0.1; return 0;
    case CALS_HDR_DOCREF: return put_text(text, s->doc_reference);
    case CALS_HDR_USER_NAME: return put_text(text, s->user_name);
    case CALS_HDR_USER_COMMENTS: return put_text(text, s->user_comments);
    // An unknown id is answered with a zero int32_t and success, not with an error.
    default: *out = 0; return 0;
  }
}

int RQX_CALS_set_hdr_data(GFILE* f, int id, void* value) {
  cals_struct* s = cals_specs(f);
  int32_t v = *static_cast<int32_t*>(value);
  const char* text = static_cast<const char*>(value);
  const double* real = static_cast<const double*>(value);
  bool a = s->dialect == CALS_DIALECT_TYPE1, b = s->dialect == CALS_DIALECT_TYPE2;
  switch (id) {
    case RQX_HDR_WIDTH:
    case RQX_HDR_HEIGHT: {
      int32_t& side = id == RQX_HDR_WIDTH ? s->width : s->height;
      if (!header_open(f)) {
        // The core has taken the value already: it goes back.
        (id == RQX_HDR_WIDTH ? f->width : f->height) = side;
        return 0;
      }
      side = v;
      // A handle that is already tiled gets its tile structure set up again with the same tile
      // size, since the old one was made for the earlier dimensions.
      if (f->tile && (f->flags & RQX_F_TILED) && f->tile->tile_width)
        RQX_init_tile_struct(f, f->tile->tile_width, f->tile->tile_height);
      return 0;
    }
    // Once the header is closed, a new data type is ignored and still reported as success; the
    // tile size id behaves the same way.
    case RQX_HDR_DATA_TYPE: return header_open(f) ? set_data_type(f, s, v) : 0;
    case RQX_HDR_DEVICE_RESOLUTION: set_resolution(s, v); return 0;
    case RQX_HDR_ORIENTATION:
      if (v < 0 || v > 7) {
        RQX_FAIL(f, RQX_BAD_VALUE, "CALS orientation");
        return 1;
      }
      s->orientation = v;
      return 0;
    case RQX_HDR_TITLE:
    case CALS_HDR_NOTES: cals_copy_text(dialect_text(s, T1_NOTES, T2_NOTES), text); return 0;
    case RQX_HDR_PIXEL_ASPECT: s->aspect_ratio = *real == 0.0 ? 1.0 : *real; return 0;
    case RQX_HDR_REALS1:
      // Both values are checked before either is stored, so a refusal never leaves half a
      // position.
      if (!values_fit(f, real, 2, "CALS page position")) return 1;
      s->page_position[0] = int32_t(real[0]);
      s->page_position[1] = int32_t(real[1]);
      return 0;
    case RQX_HDR_REALS2:
      if (!values_fit(f, real, 2, "CALS spacing ratio")) return 1;
      for (int i = 0; i < 2; ++i) {
        s->spacing_ratio[i] = int32_t(real[i]);
        // Truncation can produce the zero as well: 0.9 becomes 0 and is then stored as 1, so
        // neither term of the ratio is zero.
        if (s->spacing_ratio[i] == 0) s->spacing_ratio[i] = 1;
      }
      return 0;
    case RQX_HDR_TILE_SIZE: return header_open(f) ? set_tile_size(f, s, v, false) : 0;
    case RQX_HDR_IMAGES:
      if (v > 1) {
        RQX_FAIL(f, CALS_FEATURE, "CALS pages");
        return 1;
      }
      if (v < 0) {
        RQX_FAIL(f, RQX_BAD_VALUE, "CALS pages");
        return 1;
      }
      s->pages = v;
      return 0;
    case CALS_HDR_SRCDOCID: cals_copy_text(dialect_text(s, T1_SRCDOCID, T2_SRCDOCID), text); return 0;
    case CALS_HDR_DSTDOCID: cals_copy_text(dialect_text(s, T1_DSTDOCID, T2_DSTDOCID), text); return 0;
    case CALS_HDR_DOCCLS: cals_copy_text(dialect_text(s, T1_DOCCLS, T2_DOCCLS), text); return 0;
    case CALS_HDR_DIALECT:
      if (*text != CALS_DIALECT_TYPE1 && *text != CALS_DIALECT_TYPE2) {
        RQX_FAIL(f, RQX_BAD_FIELD, "CALS header dialect");
        return 1;
      }
      // Naming the current dialect again keeps the texts already set; only a real change brings in
      // the defaults. The dialect has to be set before the ids that belong to one dialect, as
      // those are refused under the other.
      if (*text != s->dialect) {
        s->dialect = *text;
        cals_default_texts(s, s->dialect);
      }
      return 0;
    case CALS_HDR_TXTFILID: if (!a) return wrong_dialect(f); cals_copy_text(s->type1[T1_TXTFILID], text); return 0;
    case CALS_HDR_FIGID: if (!a) return wrong_dialect(f); cals_copy_text(s->type1[T1_FIGID], text); return 0;
    case CALS_HDR_SRCGPH: if (!a) return wrong_dialect(f); cals_copy_text(s->type1[T1_SRCGPH], text); return 0;
    case CALS_HDR_DATFILID: if (!b) return wrong_dialect(f); cals_copy_text(s->type2[T2_DATFILID], text); return 0;
    case CALS_HDR_MODULEID: if (!b) return wrong_dialect(f); cals_copy_text(s->type2[T2_MODULEID], text); return 0;
    case CALS_HDR_DIDID: if (!b) return wrong_dialect(f); cals_copy_text(s->type2[T2_DIDID], text); return 0;
    case CALS_HDR_FOSIPUBID: if (!b) return wrong_dialect(f); cals_copy_text(s->type2[T2_FOSIPUBID], text); return 0;
    case CALS_HDR_RTYPE:
      // The record's tile size must be back at 0 before a file can become Type 1.
      if (v == CALS_RTYPE_1 && s->tile_size) {
        RQX_FAIL(f, RQX_UNTILED, "CALS Type 1 files are not tiled");
        return 1;
      }
      // Every value other than 1 selects Type 2.
      s->record_type = v == CALS_RTYPE_1 ? CALS_RTYPE_1 : CALS_RTYPE_2;
      return 0;
    case CALS_HDR_LEVEL: {
      const double tenths = *real * 10;
      if (!values_fit(f, &tenths, 1, "CALS level")) return 1;
      // The level is held in tenths: 3.2 gives 32, and 3.25 truncates to 32 too. Anything else,
      // such as 3.1, becomes 33.
      s->level = int32_t(tenths) == CALS_LEVEL_32 ? CALS_LEVEL_32 : CALS_LEVEL_33;
      return 0;
    }
    case CALS_HDR_DOCREF:
      // Unlike the dialect texts, which are cut to fit, a text of 128 characters or more is
      // dropped here and the old one stays, with success returned.
      if (strnlen(text, CALS_TEXT) < CALS_TEXT) cals_copy_text(s->doc_reference, text);
      return 0;
    case CALS_HDR_USER_NAME:
      if (strnlen(text, CALS_TEXT) < CALS_TEXT) cals_copy_text(s->user_name, text);
      return 0;
    case CALS_HDR_USER_COMMENTS:
      if (strnlen(text, CALS_TEXT) < CALS_TEXT) cals_copy_text(s->user_comments, text);
      return 0;
    // Ids without a case, CALS_HDR_SPECVERSION among them, are ignored and reported as success.
    default: return 0;
  }
}

int RQX_CALS_get_stat(GFILE* f, GSTAT* st) {
  cals_struct* s = cals_specs(f);
  for (double& m : st->matrix) m = 0.0;
  st->width = s->width;
  st->height = s->height;
  st->data_type = s->data_type;
  st->standard = RQX_STD_CALS;
  st->bands = 1;
  st->bits = 1;
  st->hdr8 = -s->density;
  st->hdr9 = s->orientation;
  st->num_images = s->pages;
  st->hdr26 = s->aspect_ratio;
  if (s->record_type != CALS_RTYPE_1 && (f->flags & RQX_F_TILED)) {
    st->tile_width = s->tile_size;
    f->flags |= RQX_F_WHOLE_TILES;
  } else {
    st->tile_width = 0;
  }
  return 0;
}

int RQX_CALS_set_stat(GFILE* f, GSTAT* st) {
  cals_struct* s = cals_specs(f);
  // With the header closed, the size, data type, resolution and orientation in the layout record
  // are passed over without an error, while the tile size, page count and aspect ratio below are
  // still taken.
  if (header_open(f)) {
    s->width = f->width = st->width;
    s->height = f->height = st->height;
    set_data_type(f, s, st->data_type);
    set_resolution(s, st->hdr8);
    // An orientation outside 0 to 7 leaves the old one in place here, whereas the header id
    // refuses it.
    if (st->hdr9 >= 0 && st->hdr9 <= 7) s->orientation = st->hdr9;
  }
  // Comes after the new width and height are in the handle, so the tile structure is set up for
  // the new size.
  if (set_tile_size(f, s, st->tile_width, true)) return 1;
  if (st->num_images >= 0 && st->num_images <= 1) s->pages = st->num_images;
  s->aspect_ratio = st->hdr26 == 0.0 ? 1.0 : st->hdr26;
  // set_data_type returns 0 even when it refuses, so the outcome is read from the handle's status.
  return f->status ? 1 : 0;
}

int RQX_CALS_get_format(GFILE* f) { return cals_specs(f)->data_type; }

int RQX_CALS_set_num_images(GFILE* f, int count) {
  if (count == 1) return 0;
  RQX_FAIL(f, RQX_NO_IMAGE, "CALS pages");
  return 1;
}

int RQX_CALS_randomize(GFILE*) { return 0; }

int64_t RQX_CALS_getimageoffset(GFILE* f) {
  f->fflush(f->file);
  // Seeking to the current position moves nothing, but C streams need a flush or a seek between
  // writing and reading. The offset returned comes from the record, not from the stream.
  f->fseek(f->file, f->ftell(f->file), 0);
  return cals_specs(f)->data_offset;
}
