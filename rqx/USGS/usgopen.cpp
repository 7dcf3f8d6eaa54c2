// USGS files: the probe (four text records and the checked fields of the first), the read
// open with the band streams of a three-band file, the write open, closing, the field
// readers and the module's registration.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rqx/USGS/usgs.h"

namespace {

// The probe's own trace: with bit 4 of the debug level each failing check is printed.
constexpr int kProbeTrace = 4;

bool probe_fails(const char* what) {
  if (rqx_debug_level() & kProbeTrace) RQX_print_debug_error_messages(RQX_NOT_STANDARD, RQX_SOURCE, __LINE__, what);
  return false;
}

// A short read counts as failure, so a header record needs all 400 text bytes. The call moves f's
// file position, which callers must set again afterwards.
bool read_text(GFILE* f, int64_t at, char* text) {
  return f->fseek(f->file, at, SEEK_SET) == 0 && f->fread(text, 1, USGS_TEXT, f->file) == USGS_TEXT;
}

bool all_printable(const char* text) {
  for (size_t i = 0; i < USGS_TEXT; ++i)
    if (!usgs_printable(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// strchr also finds the terminating zero of `set`, so a zero byte in the record has to be ruled
// out separately.
bool one_of(char c, const char* set) { return std::strchr(set, c) != nullptr && c != '\0'; }

// A field without digits reads as 0 and so passes only where `low` is 0: blanks are accepted at
// 159 but refused at 141.
bool in_range(const char* text, USGS_FIELD field, int64_t low, int64_t high) {
  int64_t v = usgs_int(text, field);
  return v >= low && v <= high;
}

void install_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->get_line = RQX_USGS_get_line;
  f->getrleline = RQX_USGS_getrleline;
  f->putline = RQX_USGS_putline;
  f->put_line = RQX_USGS_put_line;
  f->putrleline = RQX_USGS_putrleline;
  f->gethdr = RQX_USGS_gethdr;
  f->sethdr = RQX_USGS_sethdr;
  f->getstat = RQX_USGS_getstat;
  f->setstat = RQX_USGS_setstat;
  f->getformat = RQX_USGS_getformat;
  f->initstdhdr = RQX_USGS_initstdhdr;
  f->wrthdr = RQX_USGS_wrthdr;
  f->seek = RQX_USGS_seek;
  f->rewind = RQX_USGS_rewind;
  f->getimageoff = RQX_USGS_getimageoffset;
  f->close = RQX_USGS_close;
  f->freespecs = RQX_USGS_freespecs;
  f->randomize = RQX_USGS_randomize;
}

// The zeroed record gives null band streams, which closing relies on to know what is open. The old
// record is freed only once the new one exists, so a failed allocation leaves f->specs as it was.
USGS_INFO* new_info(GFILE* f) {
  USGS_INFO* u = static_cast<USGS_INFO*>(std::calloc(1, sizeof(USGS_INFO)));
  if (rqx_ck_alloc(u, "usgs specs")) return nullptr;
  std::memset(u->text, ' ', sizeof u->text);
  std::free(f->specs);
  f->specs = u;
  return u;
}

int probe_usgs_row(GFILE* f, const char*, const unsigned char*) { return usgs_file(f); }
GFILE* open_usgs_row(GFILE* f, const char*, int, int) { return RQX_USGS_open_r(f); }

}  // namespace

// Reading stops at the first byte that is no digit: "  120" gives 120 and "12 4" gives 12. The
// fields read in this module's opens and probe are at most six wide, so the sum cannot overflow.
int64_t usgs_int(const char* text, USGS_FIELD field) {
  std::string s(text + field.at, field.width);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // The order of the tests matters: i moves past a sign of either kind but stays put when a digit
  // comes first. "+5" thus gives 5 and "-5" gives -5.
  bool negative = i < s.size() && (s[i] == '-' || s[i] == '+') && s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
  return negative ? -v : v;
}

// The copy ends the field with a zero; strtod on the record itself could run on into the next
// field. "1.5D+01" gives 15.0.
double usgs_real(const char* text, USGS_FIELD field) {
  std::string s(text + field.at, field.width);
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'E';
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() ? 0.0 : v;
}

bool usgs_record_one_fits(const char* r) {
  if (!one_of(r[USGS_HEMISPHERE.at], "NSns ")) return probe_fails("usgs hemisphere");
  if (!one_of(r[USGS_EAST_WEST.at], "EWew ")) return probe_fails("usgs east or west");
  if (!in_range(r, USGS_CODE_141, 1, 2)) return probe_fails("usgs code at 141");
  if (usgs_int(r, USGS_LINES) <= 0) return probe_fails("usgs lines");
  if (usgs_int(r, USGS_SAMPLES) <= 0) return probe_fails("usgs samples");
  if (!in_range(r, USGS_BAND_CODE, 1, 9)) return probe_fails("usgs band code");
  if (!in_range(r, USGS_CODE_159, 0, 2)) return probe_fails("usgs code at 159");
  if (!in_range(r, USGS_CODE_162, 0, 4)) return probe_fails("usgs code at 162");
  if (!in_range(r, USGS_CODE_165, 0, 4)) return probe_fails("usgs code at 165");
  if (!in_range(r, USGS_CODE_167, 1, 6)) return probe_fails("usgs code at 167");
  if (!in_range(r, USGS_CODE_169, 1, 6)) return probe_fails("usgs code at 169");
  double angle = usgs_real(r, USGS_ANGLE);
  // Written as a negated range so that a NaN, which strtod accepts as text, fails as well.
  if (!(angle >= 0.0 && angle <= USGS_TWO_PI)) return probe_fails("usgs angle");
  if (!in_range(r, USGS_CODE_195, 0, 2)) return probe_fails("usgs code at 195");
  if (!in_range(r, USGS_CODE_204, 0, 4)) return probe_fails("usgs code at 204");
  return true;
}

// Record 1 must pass before its sample count is used to find the others: with W = 1000 they are
// tested at 1000, 2000 and 3000. The file position is put back whether or not the file fits.
int usgs_file(GFILE* f) {
  int64_t at = f->ftell(f->file);
  char r[USGS_TEXT];
  bool ok = read_text(f, 0, r) && all_printable(r) && usgs_record_one_fits(r);
  if (ok) {
    int64_t w = usgs_int(r, USGS_SAMPLES);
    char other[USGS_TEXT];
    for (int k = 1; ok && k < USGS_RECORDS; ++k) {
      ok = read_text(f, w * k, other) && all_printable(other);
      if (!ok) probe_fails("usgs header record");
    }
  }
  f->fseek(f->file, at, SEEK_SET);
  return ok ? 1 : 0;
}

GFILE* RQX_USGS_open_r(GFILE* f) {
  USGS_INFO* u = new_info(f);
  if (!u) {
    f->status = RQX_NO_MEMORY;
    return nullptr;
  }
  char* r = u->text[0];
  if (!read_text(f, 0, r)) {
    RQX_FAIL(f, RQX_READ_FAILED, "usgs record 1");
    return nullptr;
  }
  u->band_code = int32_t(usgs_int(r, USGS_BAND_CODE));
  u->code_159 = int32_t(usgs_int(r, USGS_CODE_159));
  u->code_162 = int32_t(usgs_int(r, USGS_CODE_162));
  int64_t h = usgs_int(r, USGS_LINES), w = usgs_int(r, USGS_SAMPLES);
  if (h <= 0 || w <= 0) {
    RQX_FAIL(f, RQX_NOT_STANDARD2, "usgs size");
    return nullptr;
  }
  f->height = int32_t(h);
  f->width = int32_t(w);
  for (int k = 1; k < USGS_RECORDS; ++k) {
    if (!read_text(f, w * k, u->text[k])) {
      RQX_FAIL(f, RQX_READ_FAILED, "usgs header record");
      return nullptr;
    }
  }
  if (f->fseek(f->file, 4 * w, SEEK_SET) != 0) {
    RQX_FAIL(f, RQX_READ_FAILED, "usgs image data");
    return nullptr;
  }
  // Bands 2 and 3 get a stream each, apart from f->file, which stands at band 1. With H = 100 and
  // W = 500 they start at 104 x 500 = 52000 and 204 x 500 = 102000.
  if (u->band_code == USGS_BAND_RGB) {
    for (int b = 0; b < 2; ++b) {
      void* s = f->name_copy ? f->fopen(f->name_copy, "rb") : nullptr;
      if (s && f->fseek(s, (h * (b + 1) + 4) * w, SEEK_SET) != 0) {
        f->fclose(s);
        s = nullptr;
      }
      // The open goes on without the band: its lines then fail to read.
      if (!s) RQX_FAIL(f, RQX_OPEN_FAILED, "usgs band stream");
      u->band_streams[b] = s;
    }
  }
  f->standard = RQX_STD_USGS;
  f->current_line = 0;
  f->data_type = RQX_USGS_getformat(f);
  install_slots(f);
  return f;
}

// Returns 0 for success, unlike the read open, which returns the handle. A new file starts as one
// grey band with code_159 at 0, a layout RQX_USGS_put_line accepts; no size is set here.
int RQX_USGS_open_w(GFILE* f) {
  USGS_INFO* u = new_info(f);
  if (!u) {
    f->status = RQX_NO_MEMORY;
    return 1;
  }
  u->band_code = USGS_BAND_GREY;
  u->code_162 = 1;
  u->code_159 = 0;
  f->standard = RQX_STD_USGS;
  install_slots(f);
  return 0;
}

// Nulling each stream keeps RQX_USGS_freespecs, which runs the same loop, from closing it twice.
void RQX_USGS_close(GFILE* f) {
  if (USGS_INFO* u = usgs_info(f)) {
    for (void*& s : u->band_streams) {
      if (s) f->fclose(s);
      s = nullptr;
    }
  }
  RQX_USGS_freespecs(f);
}

// The streams are closed before the record that holds their pointers is freed. With name_copy and
// specs nulled, a second call finds nothing to do.
void RQX_USGS_freespecs(GFILE* f) {
  std::free(f->name_copy);
  f->name_copy = nullptr;
  if (USGS_INFO* u = usgs_info(f)) {
    for (void*& s : u->band_streams) {
      if (s) f->fclose(s);
      s = nullptr;
    }
  }
  std::free(f->specs);
  f->specs = nullptr;
}

int RQX_USGS_randomize(GFILE*) { return 0; }

void RQX_register_usgs() {
  RQX_register_reader(RQX_PROBE_USGS, RQX_READER{probe_usgs_row, open_usgs_row});
  RQX_register_writer(RQX_STD_USGS, RQX_USGS_open_w);
}
