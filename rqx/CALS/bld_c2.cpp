// Basic Encoding Rules pieces of the CALS Type 2 document (integers, lengths, elements) and
// the image defaults of a document profile: the profile's own defaults and how the
// document defaults and the non-basic characteristics combine into a page's attributes.
#include <cstring>

#include "rqx/CALS/cals.h"

// Encodes and decodes tag, length, contents elements, and settles the page attributes they
// describe. On the writing side contents are built first and then wrapped, because each element's
// length stands in front of them. On the reading side ber_next walks sibling elements and
// ber_number turns one element's contents into a number. Both sides share the high-octet-first
// conversions. For attributes, GetDPDefaults supplies a base, and build_cals2_defaults lays one
// record over another as the bits in given direct.
size_t cvt_long_to_bytes(uint32_t value, unsigned char* out) {
  unsigned char octets[4];
  size_t n = 0;
  // The loop runs at least once, so 0 still yields one octet. 300 is collected as 2C, 01 and then
  // reversed into 01 2C.
  do {
    octets[n++] = uint8_t(value & 0xFF);
    value >>= 8;
  } while (value);
  for (size_t i = 0; i < n; ++i) out[i] = octets[n - 1 - i];
  return n;
}

uint32_t cvt_bytes_to_long(const unsigned char* in, size_t n) {
  uint32_t value = 0;
  for (size_t i = 0; i < n && i < 4; ++i) value = (value << 8) | in[i];
  return value;
}

// On failure the result is -1, and neither the cursor nor count has moved. An octet below 80 hex
// is the length itself; otherwise its low seven bits count the octets that follow, so 82 01 2C
// gives 300 and moves the cursor by 3.
int64_t get_section_size(const unsigned char** cursor, const unsigned char* end, int64_t* count) {
  const unsigned char* p = *cursor;
  if (p >= end) return -1;
  unsigned char first = *p++;
  int64_t length = first;
  if (first & 0x80) {
    size_t n = first & 0x7F;
    // Indefinite (n 0) lengths are for the content alone; more than four octets is no
    // length a file of this kind can hold.
    if (n == 0 || n > 4 || size_t(end - p) < n) return -1;
    length = cvt_bytes_to_long(p, n);
    p += n;
  }
  if (count) *count += p - *cursor;
  *cursor = p;
  return length;
}

void ber_put_length(std::vector<unsigned char>& out, size_t length) {
  if (length < 0x80) {
    out.push_back(uint8_t(length));
    return;
  }
  unsigned char octets[4];
  size_t n = cvt_long_to_bytes(uint32_t(length), octets);
  out.push_back(uint8_t(0x80 | n));
  out.insert(out.end(), octets, octets + n);
}

void ber_put(std::vector<unsigned char>& out, unsigned char tag, const std::vector<unsigned char>& contents) {
  out.push_back(tag);
  ber_put_length(out, contents.size());
  out.insert(out.end(), contents.begin(), contents.end());
}

// The value goes out as an unsigned number with no leading zero octet: 200 becomes the single
// octet C8. At most four octets are possible, so the length fits one octet.
void ber_put_int(std::vector<unsigned char>& out, unsigned char tag, uint32_t value) {
  unsigned char octets[4];
  size_t n = cvt_long_to_bytes(value, octets);
  out.push_back(tag);
  out.push_back(uint8_t(n));
  out.insert(out.end(), octets, octets + n);
}

void ber_put_text(std::vector<unsigned char>& out, unsigned char tag, const char* text) {
  size_t n = std::strlen(text);
  out.push_back(tag);
  ber_put_length(out, n);
  out.insert(out.end(), text, text + n);
}

// False means either the end of the range or a malformed element; the cursor stays put in both
// cases. The contents point into the caller's bytes, which must outlive the element.
bool ber_next(const unsigned char** cursor, const unsigned char* end, BER_ELEMENT* element) {
  const unsigned char* p = *cursor;
  if (p >= end) return false;
  element->tag = *p++;
  int64_t length = get_section_size(&p, end, nullptr);
  if (length < 0 || length > end - p) return false;
  element->contents = p;
  element->length = size_t(length);
  *cursor = p + length;
  return true;
}

bool ber_number(const BER_ELEMENT& element, int32_t* value) {
  if (element.length < 1 || element.length > 4) return false;
  uint32_t v = cvt_bytes_to_long(element.contents, element.length);
  if (v > 0x7FFFFFFF) return false;
  *value = int32_t(v);
  return true;
}

void GetDPDefaults(cals2_image_info* d) {
  *d = cals2_image_info{};
  d->page_w = d->default_page_w = d->medium_w = CALS_PAGE_W;
  d->page_h = d->default_page_h = d->medium_h = CALS_PAGE_H;
  d->pel_path = 0;
  d->line_progression = 270;
  d->spacing_length = 4;
  d->spacing_pels = 1;
  d->ratio1 = d->ratio2 = 1;
  d->coding = CALS_CODING_G4;
}

// A page starts from the document defaults; what the non-basic characteristics give
// overrides them.
int build_cals2_defaults(cals2_image_info* image, const cals2_image_info& defaults,
                         const cals2_image_info& non_basic) {
  *image = defaults;
  uint32_t g = non_basic.given;
  if (g & C2_PAGE) {
    image->page_w = non_basic.page_w;
    image->page_h = non_basic.page_h;
  }
  if (g & C2_MEDIUM) {
    image->medium_w = non_basic.medium_w;
    image->medium_h = non_basic.medium_h;
  }
  if (g & C2_PEL_PATH) image->pel_path = non_basic.pel_path;
  if (g & C2_LINE_PROG) image->line_progression = non_basic.line_progression;
  if (g & C2_SPACING_LEN) image->spacing_length = non_basic.spacing_length;
  if (g & C2_SPACING_PELS) image->spacing_pels = non_basic.spacing_pels;
  if (g & C2_RATIO_1) image->ratio1 = non_basic.ratio1;
  if (g & C2_RATIO_2) image->ratio2 = non_basic.ratio2;
  // The bits are merged, so given tells what either source supplied.
  image->given |= g;
  return 0;
}
