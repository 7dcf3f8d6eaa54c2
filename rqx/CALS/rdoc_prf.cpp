// Readers of the CALS Type 2 document structures: the document profile with its defaults,
// the layout root, and a page's composite page, frame, block and content-portion
// attributes. Every structure but the content is read whole into a buffer of less than
// CALS_STRUCTURE_LIMIT bytes and walked element by element within it; each reader gives 0
// or its own error number, which the open turns into the file's status.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "rqx/CALS/cals.h"

namespace {

// Error numbers for one structure, picked by the stage at which reading stopped. One pair of
// readers can so serve every structure, while each caller passes its own numbers: a profile with a
// wrong first tag gives 6, a layout object with one gives 23.
struct StructureErrors {
  int short_read;
  int wrong_tag;
  int length_short;
  int too_long;
  int contents_short;
};

// Reads a structure's definite length and its contents, after its tag.
int read_contents(GFILE* f, unsigned char* buffer, size_t* length, const StructureErrors& e) {
  unsigned char head[5];
  if (f->fread(head, 1, 1, f->file) != 1) return e.length_short;
  // Below 0x80 the first octet is the length itself and n stays 0; otherwise its low seven bits
  // count the length octets that follow. For 82 01 F4, n is 2 and the size 500. The octet 0x80
  // also gives n = 0, so the indefinite form needs the test of its own on the next line.
  size_t n = (head[0] & 0x80) ? (head[0] & 0x7F) : 0;
  if (n > 4 || (head[0] == BER_INDEFINITE)) return e.too_long;
  if (n && f->fread(head + 1, 1, n, f->file) != n) return e.length_short;
  const unsigned char* cursor = head;
  // The octets are parsed again from the start of head, first octet included, so the cursor begins
  // there and the end lies n octets behind it.
  int64_t size = get_section_size(&cursor, head + 1 + n, nullptr);
  if (size < 0 || size >= int64_t(CALS_STRUCTURE_LIMIT)) return e.too_long;
  if (size && f->fread(buffer, 1, size_t(size), f->file) != size_t(size)) return e.contents_short;
  *length = size_t(size);
  return 0;
}

// Reads one structure from the stream: its tag, its definite length and its contents.
int read_structure(GFILE* f, unsigned char* buffer, unsigned char* tag, size_t* length, const StructureErrors& e,
                   unsigned char want) {
  if (f->fread(tag, 1, 1, f->file) != 1) return e.short_read;
  // A `want` of 0 accepts whatever tag comes. On a mismatch the tag octet has already been
  // consumed, so the caller can't simply try another structure at this position.
  if (want && *tag != want) return e.wrong_tag;
  return read_contents(f, buffer, length, e);
}

}  // namespace

// Two sizes, possibly inside a sequence of their own.
bool cals2_r_page_dims(const BER_ELEMENT& element, int32_t* a, int32_t* b) {
  const unsigned char* p = element.contents;
  const unsigned char* end = p + element.length;
  BER_ELEMENT x, y;
  // Sizes may sit inside a sequence of their own.
  if (p < end && *p == BER_SEQUENCE && ber_next(&p, end, &x)) {
    // From here on the walk is confined to the inner sequence, so both numbers must come from
    // within it.
    p = x.contents;
    end = x.contents + x.length;
  }
  return ber_next(&p, end, &x) && ber_next(&p, end, &y) && ber_number(x, a) && ber_number(y, b);
}

// A position: two numbers.
bool cals2_page_pos(const BER_ELEMENT& element, int32_t* x, int32_t* y) {
  const unsigned char* p = element.contents;
  const unsigned char* end = p + element.length;
  BER_ELEMENT a, b;
  return ber_next(&p, end, &a) && ber_next(&p, end, &b) && ber_number(a, x) && ber_number(b, y);
}

// One size: pels per line or number of lines.
bool cals2_r_dim(const BER_ELEMENT& element, int32_t* value) { return ber_number(element, value); }

namespace {

void take_pel_spacing(const BER_ELEMENT& element, cals2_image_info* image) {
  BER_ELEMENT inner = element;
  const unsigned char* p = element.contents;
  // The two numbers may be wrapped in an 0xA0 element; without one, `inner` stays the element
  // itself. The pair goes through locals so that an incomplete one leaves the spacing already in
  // the image, such as a default, as it was.
  if (element.length && *p == 0xA0) ber_next(&p, element.contents + element.length, &inner);
  int32_t length = 0, pels = 0;
  if (cals2_r_page_dims(inner, &length, &pels)) {
    image->spacing_length = length;
    image->spacing_pels = pels;
    image->given |= C2_SPACING_LEN | C2_SPACING_PELS;
  }
}

void take_ratio(const BER_ELEMENT& element, cals2_image_info* image) {
  int32_t a = 0, b = 0;
  // Both terms are taken or neither, which keeps a default ratio from being mixed with half of a
  // new one.
  if (cals2_r_page_dims(element, &a, &b)) {
    image->ratio1 = a;
    image->ratio2 = b;
    image->given |= C2_RATIO_1 | C2_RATIO_2;
  }
}

void take_angle(const BER_ELEMENT& element, int32_t* degrees, uint32_t mark, cals2_image_info* image) {
  int32_t v = 0;
  // Angles are stored in quarter turns: 1 becomes 90 and 3 becomes 270. A larger code is ignored
  // without an error, so the earlier value and its missing mark remain.
  if (ber_number(element, &v) && v <= 3) {
    *degrees = v * 90;
    image->given |= mark;
  }
}

}  // namespace

// The medium type: a sequence of the two sizes and a code, possibly inside a sequence.
void cals2_r_medium(const BER_ELEMENT& element, cals2_image_info* image) {
  int32_t w = 0, h = 0;
  const unsigned char* p = element.contents;
  const unsigned char* end = p + element.length;
  BER_ELEMENT e;
  // Only a sequence that itself begins with a sequence is opened here, and `e` then becomes the
  // inner pair of sizes, leaving the code behind it unread. With a single sequence or bare numbers
  // the whole element is passed on, since cals2_r_page_dims opens one level itself.
  if (p < end && *p == BER_SEQUENCE && ber_next(&p, end, &e) && e.length && e.contents[0] == BER_SEQUENCE) {
    p = e.contents;
    end = e.contents + e.length;
    ber_next(&p, end, &e);
  } else {
    e = element;
  }
  if (cals2_r_page_dims(e, &w, &h)) {
    image->medium_w = w;
    image->medium_h = h;
    image->given |= C2_MEDIUM;
  }
}

namespace {

void take_coding(const BER_ELEMENT& element, cals2_image_info* image) {
  const unsigned char* p = element.contents;
  BER_ELEMENT oid = element;
  if (element.length && (*p == 0x86 || *p == 0x06)) ber_next(&p, element.contents + element.length, &oid);
  // Only the last of exactly four octets tells the codings apart; it is the number
  // translate_header_to_rqx_info later switches on. An identifier of another length leaves the
  // coding unset here.
  if (oid.length == 4) {
    image->coding = oid.contents[3];
    image->given |= C2_CODING;
  }
}

template <typename Visit>
int walk(const unsigned char* p, size_t length, int error, Visit visit) {
  const unsigned char* end = p + length;
  BER_ELEMENT e;
  while (p < end) {
    if (!ber_next(&p, end, &e)) return error;
    int r = visit(e);
    if (r) return r;
  }
  return 0;
}

// The angles carry other tags here (0x89, 0x8A) than in the content defaults and the block's
// attributes (0x80, 0x81), so these cases can't be shared with those walks.
int read_pres_feat(const BER_ELEMENT& element, cals2_image_info* image) {
  return walk(element.contents, element.length, 11, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x89: take_angle(e, &image->pel_path, C2_PEL_PATH, image); return 0;
      case 0x8A: take_angle(e, &image->line_progression, C2_LINE_PROG, image); return 0;
      case 0xA5: take_pel_spacing(e, image); return 0;
      case 0xA6: take_ratio(e, image); return 0;
      default: return 11;
    }
  });
}

// Results go into the profile's non_basic record, apart from the defaults; read_document has
// build_cals2_defaults combine the two once the whole profile is read. The order of the two parts
// in the file therefore doesn't matter here.
int read_non_basic(const BER_ELEMENT& element, cals2_image_info* image) {
  return walk(element.contents, element.length, 5, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0xA2:
        if (cals2_r_page_dims(e, &image->page_w, &image->page_h)) image->given |= C2_PAGE;
        return 0;
      case 0xA3: return 0;
      case 0xA4: return read_pres_feat(e, image);
      case 0xA8: cals2_r_medium(e, image); return 0;
      default: return 5;
    }
  });
}

int read_doc_arch_def(const BER_ELEMENT& element, cals2_image_info* image) {
  return walk(element.contents, element.length, 4, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x80: return 0;
      case 0xA2:
        if (cals2_r_page_dims(e, &image->default_page_w, &image->default_page_h)) {
          // The default size also becomes the working page size, so it stands when nothing later
          // replaces it. It is marked C2_DEFAULT_PAGE rather than C2_PAGE, which keeps it
          // distinguishable from a size given outright.
          image->page_w = image->default_page_w;
          image->page_h = image->default_page_h;
          image->given |= C2_DEFAULT_PAGE;
        }
        return 0;
      case 0xA6: cals2_r_medium(e, image); return 0;
      case 0xA9:
        if (cals2_page_pos(e, &image->pos_x, &image->pos_y)) image->given |= C2_POSITION;
        return 0;
      case 0xAA: take_coding(e, image); return 0;
      default: return 4;
    }
  });
}

int read_content_def(const BER_ELEMENT& element, cals2_image_info* image) {
  return walk(element.contents, element.length, 12, [&](const BER_ELEMENT& e) {
    int32_t v = 0;
    switch (e.tag) {
      case 0x80: take_angle(e, &image->pel_path, C2_PEL_PATH, image); return 0;
      case 0x81: take_angle(e, &image->line_progression, C2_LINE_PROG, image); return 0;
      case 0xA5: take_pel_spacing(e, image); return 0;
      case 0xA6: take_ratio(e, image); return 0;
      case 0xA8: return 0;
      case 0x8D: case 0xAD:
        // Content defaults the image cannot follow.
        for (size_t i = 0; i < e.length; ++i)
          if (e.contents[i]) return 13;
        return 0;
      case 0x8E:
        // Kept for pages without a tile-kind list: translate_header_to_rqx_info then gives this
        // kind to every tile it finds in the file.
        if (ber_number(e, &v)) image->default_tile_kind = v;
        return 0;
      default: return 12;
    }
  });
}

int read_doc_defaults(const BER_ELEMENT& element, cals2_image_info* image) {
  return walk(element.contents, element.length, 3, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0xA0: return read_doc_arch_def(e, image);
      case 0xA2: return read_content_def(e, image);
      default: return 3;
    }
  });
}

int Read_doc_characteristics(const BER_ELEMENT& element, CALS2_PROFILE* profile) {
  return walk(element.contents, element.length, 2, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x81: case 0x84: case 0xA5: case 0x86: case 0xA8: return 0;
      case 0xA2: return read_non_basic(e, &profile->non_basic);
      case 0xAA: return read_doc_defaults(e, &profile->defaults);
      default: return 2;
    }
  });
}

// The document reference: the text under the management element's next three headers.
void take_reference(const BER_ELEMENT& element, CALS2_PROFILE* profile) {
  BER_ELEMENT e = element;
  for (int depth = 0; depth < 3; ++depth) {
    const unsigned char* p = e.contents;
    // `e` serves as both source and result: the end pointer is worked out before the call, and `p`
    // is a copy, so each pass steps one level inwards.
    if (!ber_next(&p, e.contents + e.length, &e)) return;
  }
  size_t n = e.length < CALS_TEXT ? e.length : CALS_TEXT - 1;
  std::memcpy(profile->doc_reference, e.contents, n);
  profile->doc_reference[n] = 0;
}

// The row is chosen by the `which` argument of read_layout_object, so the order of the rows must
// match the calls: 0, 1, 2 and 3. Within a row the numbers follow the fields of StructureErrors.
constexpr StructureErrors kLayoutErrors[] = {
    {22, 23, 22, 30, 29},   // layout root
    {27, 23, 27, 35, 34},   // composite page
    {36, 23, 36, 38, 38},   // frame
    {41, 23, 41, 44, 43},   // block
};

// Reads a layout object of the type given and walks its attributes, those of its set
// included.
template <typename Visit>
int read_layout_object(GFILE* f, int which, int type, int type_error, const unsigned char* first_tag, Visit visit) {
  unsigned char buffer[CALS_STRUCTURE_LIMIT];
  unsigned char tag = 0;
  size_t length = 0;
  const StructureErrors& e = kLayoutErrors[which];
  int r;
  if (first_tag) {
    // The caller read the tag already.
    if (*first_tag != 0xA2) return e.wrong_tag;
    if ((r = read_contents(f, buffer, &length, e)) != 0) return r;
  } else if ((r = read_structure(f, buffer, &tag, &length, e, 0xA2)) != 0) {
    return r;
  }
  const unsigned char* p = buffer;
  const unsigned char* end = buffer + length;
  BER_ELEMENT object_type;
  int32_t value = -1;
  if (!ber_next(&p, end, &object_type) || object_type.tag != BER_INTEGER || !ber_number(object_type, &value) ||
      value != type)
    return type_error;
  return walk(p, size_t(end - p), e.contents_short, [&](const BER_ELEMENT& element) {
    // Attributes inside a set are handed to the same visitor as those beside it, so the callers
    // needn't know which form the file uses. Just one level of set is opened.
    if (element.tag == BER_SET) return walk(element.contents, element.length, e.contents_short, visit);
    return visit(element);
  });
}

void take_text(const BER_ELEMENT& e, char* field, size_t room) {
  // One octet is kept for the closing zero: in a field of 8, a text of 7 octets fits whole and one
  // of 8 is cut to 7.
  size_t n = e.length < room ? e.length : room - 1;
  std::memcpy(field, e.contents, n);
  field[n] = 0;
}

// A level-33 name: [25] holding a sequence.
int take_level33(const BER_ELEMENT&, uint32_t* flags) {
  *flags |= C2_LEVEL33;
  return 0;
}

// Lenient, unlike the profile readers: its walks pass 0 as error number and unknown tags are
// skipped, so a damaged attribute costs only its own values and doesn't refuse the file.
void read_pres_ra_gr(const BER_ELEMENT& element, cals2_image_info* image) {
  walk(element.contents, element.length, 0, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x80: take_angle(e, &image->pel_path, C2_PEL_PATH, image); break;
      case 0x81: take_angle(e, &image->line_progression, C2_LINE_PROG, image); break;
      case 0xA4: {
        int32_t v[4] = {};
        int k = 0;
        // The four numbers may stand side by side or be grouped in sequences; both forms fill v in
        // file order. `k` moves on only after a number was read, and the test against 4 keeps
        // surplus numbers from running past the array.
        walk(e.contents, e.length, 0, [&](const BER_ELEMENT& x) {
          if (x.tag == BER_SEQUENCE)
            walk(x.contents, x.length, 0, [&](const BER_ELEMENT& y) {
              if (k < 4 && ber_number(y, &v[k])) ++k;
              return 0;
            });
          else if (k < 4 && ber_number(x, &v[k]))
            ++k;
          return 0;
        });
        // Fewer than four numbers leave the clip unmarked. The last two are the final pel and line
        // counted from 0, so translate_header_to_rqx_info adds 1: a last pel of 1727 gives a width
        // of 1728.
        if (k == 4) {
          image->clip_last_pel = v[2];
          image->clip_last_line = v[3];
          image->given |= C2_CLIP;
        }
        break;
      }
      case 0xA5: take_pel_spacing(e, image); break;
      case 0xA6: take_ratio(e, image); break;
      default: break;
    }
    return 0;
  });
}

void read_pres_attr(const BER_ELEMENT& element, cals2_image_info* image) {
  walk(element.contents, element.length, 0, [&](const BER_ELEMENT& e) {
    if (e.tag == 0xA1) read_pres_ra_gr(e, image);
    return 0;
  });
}

// A presentation style in front of the layout root: read whole and checked, not used.
int read_pres_style(GFILE* f) {
  unsigned char buffer[CALS_STRUCTURE_LIMIT];
  unsigned char tag = 0;
  size_t length = 0;
  // The tag is read again here, which is why read_cals2_layout_root steps back one octet before
  // the call.
  int r = read_structure(f, buffer, &tag, &length, StructureErrors{22, 53, 54, 55, 56}, 0xA7);
  if (r) return r;
  return walk(buffer, length, 57, [](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x45: case 0x80: case 0x81: case 0xA3: case 0x83: return 0;
      default: return 53;
    }
  });
}

// The tile-kind list: one 02 01 k entry per tile.
bool take_tile_kinds(const BER_ELEMENT& e, cals2_page_struct* page) {
  size_t count = e.length / 3;
  // An empty list still asks for one octet, because malloc may answer a request for 0 with null,
  // which would look like a lack of memory.
  auto* kinds = static_cast<unsigned char*>(std::malloc(count ? count : 1));
  if (!kinds) return false;
  // Entries are three octets long and the kind is the third: nine octets give three tiles, with
  // kinds at offsets 2, 5 and 8.
  for (size_t i = 0; i < count; ++i) kinds[i] = e.contents[3 * i + 2];
  // A page can bring a list in its block and another in its content attributes. The later one
  // replaces the earlier, which must be freed first.
  std::free(page->tile_kinds);
  page->tile_kinds = kinds;
  page->tile_count = int32_t(count);
  return true;
}

}  // namespace

int read_cals_doc_profile(GFILE* f, CALS2_PROFILE* profile) {
  // The defaults are set before anything is read, so attributes the profile doesn't mention still
  // have values when the pages are built from them.
  GetDPDefaults(&profile->defaults);
  profile->non_basic = cals2_image_info{};
  profile->doc_reference[0] = 0;
  unsigned char buffer[CALS_STRUCTURE_LIMIT];
  unsigned char tag = 0;
  size_t length = 0;
  int r = read_structure(f, buffer, &tag, &length, StructureErrors{1, 6, 7, 9, 8}, 0xA0);
  if (r) return r;
  return walk(buffer, length, 10, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x81: case 0x86: return 0;
      case 0xA2: return Read_doc_characteristics(e, profile);
      case 0xA3: take_reference(e, profile); return 0;
      default: return 10;
    }
  });
}

int read_cals2_layout_root(GFILE* f, cals_struct* s, cals2_page_struct* page, int32_t* pages) {
  unsigned char tag;
  if (f->fread(&tag, 1, 1, f->file) != 1) return 22;
  if (tag == 0xA7) {
    // The first tag decides whether a presentation style precedes the root. It is put back for
    // read_pres_style, which wants to see it, and then the root's own tag is read. That tag has
    // left the stream by then, so it goes to read_layout_object by pointer.
    f->fseek(f->file, -1, 1);
    int r = read_pres_style(f);
    if (r) return r;
    if (f->fread(&tag, 1, 1, f->file) != 1) return 22;
  }
  *pages = 1;
  uint32_t flags = 0;
  int r = read_layout_object(f, 0, 0, 24, &tag, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x41: if (e.length) page->root_id[0] = char(e.contents[0]); return 0;
      case 0xA0: {
        BER_ELEMENT list;
        const unsigned char* p = e.contents;
        // The page count comes from the length of the list alone: 4 octets give 4 / 2 + 1 = 3
        // pages. Without the list it stays 1. read_document sizes the page records by this number
        // and reads that many pages.
        if (ber_next(&p, e.contents + e.length, &list)) *pages = int32_t(list.length / 2) + 1;
        return 0;
      }
      case 0x99: case 0xB9: return take_level33(e, &flags);
      default: return 0;
    }
  });
  if (flags & C2_LEVEL33) s->level = CALS_LEVEL_33;
  return r;
}

// `image` arrives filled with the document's defaults, so an attribute missing here keeps its
// default and one present overrides it. This holds for read_block and read_content_attr too, which
// continue with the same record.
int read_composite_page(GFILE* f, cals2_page_struct* page, cals2_image_info* image) {
  return read_layout_object(f, 1, 2, 32, nullptr, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x41: take_text(e, page->page_id, sizeof page->page_id); return 0;
      case 0xA0: return 0;
      case 0x99: case 0xB9: return take_level33(e, &page->flags);
      case 0xA4:
        if (cals2_r_page_dims(e, &image->page_w, &image->page_h)) image->given |= C2_PAGE;
        return 0;
      case 0xAF:
        if (cals2_page_pos(e, &image->pos_x, &image->pos_y)) image->given |= C2_POSITION;
        return 0;
      case 0xB0: cals2_r_medium(e, image); return 0;
      default: return 52;
    }
  });
}

int read_frame(GFILE* f, cals2_page_struct* page) {
  // Unlike the page and block readers, this one accepts unknown attributes and passes over them.
  return read_layout_object(f, 2, 3, 40, nullptr, [&](const BER_ELEMENT& e) {
    if (e.tag == 0x41) take_text(e, page->frame_id, sizeof page->frame_id);
    if (e.tag == 0x99 || e.tag == 0xB9) take_level33(e, &page->flags);
    return 0;
  });
}

int read_block(GFILE* f, cals_struct* s, cals2_page_struct* page, cals2_image_info* image) {
  // A failed allocation is noted in a flag because the result of the inner walk is dropped. The
  // flag outranks the walk's own error below: 25 is the number the open reports as lack of memory
  // instead of as a bad document.
  bool no_memory = false;
  int r = read_layout_object(f, 3, 4, 45, nullptr, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x41: take_text(e, page->block_id, sizeof page->block_id); return 0;
      case 0xA1: case 0x91: case 0xB1: return 0;
      // Comments and name go into the file's record, not the page's, so each later page overwrites
      // them; read_document saves the first page's and puts them back.
      case 0x88: take_text(e, s->user_comments, CALS_TEXT); return 0;
      case 0x8E: take_text(e, s->user_name, CALS_TEXT); return 0;
      case 0x99: case 0xB9:
        page->flags |= C2_LEVEL33;
        // An optional tile-kind list beside the name.
        walk(e.contents, e.length, 0, [&](const BER_ELEMENT& x) {
          if ((x.tag == BER_SEQUENCE || x.tag == 0xA1) && x.length && x.contents[0] == BER_INTEGER &&
              !take_tile_kinds(x, page))
            no_memory = true;
          return 0;
        });
        return 0;
      case 0xA3:
        if (cals2_page_pos(e, &image->pos_x, &image->pos_y)) image->given |= C2_POSITION;
        return 0;
      case 0xA4: return 0;
      case 0xA6: read_pres_attr(e, image); return 0;
      default: return 53;
    }
  });
  if (no_memory) return 25;
  return r;
}

// Must follow read_block in the stream. On success the stream is left right behind the attribute
// set, where the page's raster content begins, and read_document notes that position for the first
// page.
int read_content_attr(GFILE* f, cals2_page_struct* page, cals2_image_info* image) {
  unsigned char head[2];
  if (f->fread(head, 1, 1, f->file) != 1) return 46;
  if (head[0] != 0xA3) return 50;
  if (f->fread(head + 1, 1, 1, f->file) != 1) return 48;
  // A definite length is passed over: the content is read element by element.
  if (head[1] != BER_INDEFINITE && (head[1] & 0x80)) {
    unsigned char skip[4];
    size_t n = head[1] & 0x7F;
    if (n > 4 || f->fread(skip, 1, n, f->file) != n) return 48;
  }
  // The attributes hold one tile kind for every tile: a large page's list is long, so
  // the set is read in a buffer of its own size, within the file.
  unsigned char tag = 0;
  int64_t size = 0;
  if (!cals_read_head(f, &tag, &size)) return 48;
  if (tag != BER_SET) return 51;
  int64_t left = rqx_file_length(f) - f->ftell(f->file);
  // Checked before the buffer is sized, so a damaged length can't ask for more memory than the
  // file has octets left.
  if (size < 0 || size > left) return 49;
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    return 25;
  }
  size_t length = buffer.size();
  if (length && f->fread(buffer.data(), 1, length, f->file) != length) return 46;
  bool no_memory = false;
  int r = walk(buffer.data(), length, 51, [&](const BER_ELEMENT& e) {
    switch (e.tag) {
      case 0x40: take_text(e, page->content_id, sizeof page->content_id); return 0;
      case 0x86:
        if (e.length == 4) {
          image->coding = e.contents[3];
          page->coding = image->coding;
          image->given |= C2_CODING;
        }
        return 0;
      case 0xA2:
        return walk(e.contents, e.length, 51, [&](const BER_ELEMENT& a) {
          switch (a.tag) {
            case 0x80: if (cals2_r_dim(a, &image->pels)) image->given |= C2_PELS; return 0;
            case 0x81: if (cals2_r_dim(a, &image->lines)) image->given |= C2_LINES; return 0;
            case 0x82: return 0;
            case 0xA8: cals2_r_page_dims(a, &page->tile_offset[0], &page->tile_offset[1]); return 0;
            // Memory failure again travels through a flag, as the visitor itself goes on with 0.
            case 0xA9: if (!take_tile_kinds(a, page)) no_memory = true; return 0;
            default: return 51;
          }
        });
      default: return 51;
    }
  });
  if (no_memory) return 25;
  return r;
}

namespace {

// Counts the tiles stored from the current position: the sequence head in front of them
// is passed over (as is one in front of a tile, as the tile reader allows), then each
// octet string with its bytes, up to end-of-contents octets or the end of the file; the
// stream goes back to where it was. False for any other element, a head cut short or a
// length past the end of the file.
bool count_stored_tiles(GFILE* f, int64_t* tiles) {
  int64_t here = f->ftell(f->file);
  int64_t end = rqx_file_length(f);
  if (here < 0 || end < 0) return false;
  int64_t count = 0;
  bool ok = true;
  for (bool first = true;; first = false) {
    int64_t at = f->ftell(f->file);
    if (at >= end) break;
    unsigned char tag = 0;
    int64_t size = -1;
    bool definite = cals_read_head(f, &tag, &size);
    // The leading sequence may have a definite or an indefinite length; further ones must be
    // definite. `continue` goes straight to the elements inside, and since it also clears `first`,
    // a second indefinite head falls through to the failure below.
    if (tag == BER_SEQUENCE && (definite || (first && size == -2))) continue;
    if (!definite) {
      ok = false;
      break;
    }
    if (tag == 0 && size == 0) break;   // the tile sequence ends
    int64_t start = f->ftell(f->file);
    if (tag != BER_OCTETS || size > end - start || f->fseek(f->file, start + size, 0) != 0) {
      ok = false;
      break;
    }
    ++count;
  }
  // The stream must return to the start of the tiles whether or not the count succeeded, since
  // cals_find_tiles reads the same heads again to record where each tile lies.
  f->fseek(f->file, here, 0);
  *tiles = count;
  return ok;
}

// A page that gives only a default tile kind: its tiles are counted in the file, the lines
// follow from them when the page does not give them, and every tile gets the default kind.
int take_default_tiles(GFILE* f, cals_struct* s, cals2_page_struct* page, const cals2_image_info& image) {
  if (image.default_tile_kind > 0xFF) return 21;
  // The width has to be known already: it gives the number of tiles in a row, which divides the
  // tile count below.
  if (s->width <= 0) return 20;
  int64_t tiles = 0;
  if (!count_stored_tiles(f, &tiles) || tiles > INT32_MAX) return 1;
  int64_t across = (int64_t(s->width) + CALS_TILE - 1) / CALS_TILE;
  if (!(image.given & C2_LINES)) {
    // Only full rows of tiles count. At a width of 1000 a row takes (1000 + 511) / 512 = 2 tiles,
    // so 6 tiles give 3 rows and 1536 lines. A seventh tile would add no lines, and
    // cals_find_tiles would then refuse the page because its count isn't 2 * 3.
    int64_t lines = tiles / across * CALS_TILE;
    if (lines > INT32_MAX) return 20;
    s->height = int32_t(lines);
  }
  // One octet per tile found: each took at least two octets of the file.
  auto* kinds = static_cast<unsigned char*>(std::malloc(tiles ? size_t(tiles) : 1));
  if (!kinds) return 25;
  std::memset(kinds, image.default_tile_kind, size_t(tiles));
  std::free(page->tile_kinds);
  page->tile_kinds = kinds;
  page->tile_count = int32_t(tiles);
  // Marks the page as tiled, which makes the open locate tiles with cals_find_tiles instead of
  // looking for one raster string.
  s->tile_size = CALS_TILE;
  return 0;
}

}  // namespace

// Each page starts from its own copy of the defaults, so what one page gives never leaks into the
// next. This has to run before the page readers, which write into these records.
int init_images(std::vector<cals2_image_info>* images, int32_t pages, const cals2_image_info& defaults) {
  try {
    images->assign(size_t(pages), defaults);
  } catch (const std::bad_alloc&) {
    return 25;
  }
  return 0;
}

// Turns the first page's attributes into the file's size, density, orientation and data type. The
// stream must stand at that page's raster content, because tiles may have to be counted from
// there.
int translate_header_to_rqx_info(GFILE* f, cals_struct* s, cals2_image_info* image) {
  cals2_page_struct* page = s->page_records;
  // Pel spacing: basic measurement units per pel as length over pel spaces.
  int32_t length = image->spacing_length, pels = image->spacing_pels;
  // A quotient of 0 is refused because density and page size are divided by it below. At 1200
  // units per inch, a length of 4 over 1 pel space gives 4 units per pel and a density of 300.
  if (length <= 0 || pels <= 0 || length / pels == 0) return 26;
  int32_t bmu = (length / pels) & 0xFF;
  if (bmu == 0) return 26;
  s->density = CALS_BMU_PER_INCH / bmu;
  // An explicit count wins over the clip, and the clip over the page size: 10200 units at 4 per
  // pel make 2550 pels. For untiled Group 4 data with neither line count nor clip, the height
  // found this way is provisional, and the open replaces it by decoding the image.
  if (image->given & C2_PELS) s->width = image->pels;
  else if (image->given & C2_CLIP) s->width = image->clip_last_pel + 1;
  else s->width = image->page_w / bmu;
  if (image->given & C2_LINES) s->height = image->lines;
  else if (image->given & C2_CLIP) s->height = image->clip_last_line + 1;
  else s->height = image->page_h / bmu;
  int code;
  // The orientation code depends on both angles. A line progression of 90 uses the first table and
  // any other angle the second, so a pel path of 0 gives 6 or 4.
  if (image->line_progression == 90) {
    switch (image->pel_path) {
      case 0: code = 6; break;
      case 90: code = 3; break;
      case 180: code = 5; break;
      case 270: code = 0; break;
      default: return 20;
    }
  } else {
    switch (image->pel_path) {
      case 0: code = 4; break;
      case 90: code = 2; break;
      case 180: code = 7; break;
      case 270: code = 1; break;
      default: return 20;
    }
  }
  s->orientation = code;
  s->aspect_ratio = 1.0;
  // A missing or zero term keeps the aspect at 1.0 and counts as 1 in the spacing pair, which
  // holds the terms in reverse: 2 and 1 give an aspect of 2.0 and the pair 1, 2.
  if (image->ratio1 > 0 && image->ratio2 > 0) s->aspect_ratio = double(image->ratio1) / image->ratio2;
  s->spacing_ratio[0] = image->ratio2 > 0 ? image->ratio2 : 1;
  s->spacing_ratio[1] = image->ratio1 > 0 ? image->ratio1 : 1;
  switch (image->coding) {
    case CALS_CODING_BITMAP: s->data_type = CALS_DT_BITMAP; break;
    case CALS_CODING_TILED: case CALS_CODING_G4: s->data_type = CALS_DT_G4; break;
    default: return 21;
  }
  s->tile_size = page && page->tile_count > 0 ? CALS_TILE : 0;
  // Runs after the width is set and before the size check, as it needs the one and may supply the
  // height for the other.
  if (!s->tile_size && page && image->default_tile_kind) {
    int r = take_default_tiles(f, s, page, *image);
    if (r) return r;
  }
  if (image->given & C2_POSITION) {
    s->page_position[0] = image->pos_x;
    s->page_position[1] = image->pos_y;
  }
  // Comes last because each source above can still yield nothing usable, such as a page smaller
  // than one pel or too few tiles for a full row.
  if (s->width <= 0 || s->height <= 0) return 20;
  return 0;
}
