// MRG maps: the read open (header file, colour records, the data file by its derived
// name), closing and the module's registration. Tiles and header data live in the
// module's other files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rqx/MRG/mrg.h"

namespace {

bool ends_with(const std::string& s, const char* tail) {
  size_t t = std::strlen(tail);
  return s.size() >= t && s.compare(s.size() - t, t, tail) == 0;
}

// 1 for a "241.mrg" header, 2 for the other accepted endings, 0 for a name not accepted.
int header_kind(const std::string& name) {
  if (name.size() < 6) return 0;
  if (ends_with(name, "241.mrg") || ends_with(name, "241.MRG")) return 1;
  for (const char* tail : {"h.mrg", "p.mrg", "H.MRG", "P.MRG"})
    if (ends_with(name, tail)) return 2;
  return 0;
}

// The data file: the character 5 places before the end replaced.
std::string data_name(const std::string& name, int kind) {
  std::string out = name;
  char& c = out[out.size() - 5];
  if (kind == 1) c = '3';
  else c = (c == 'H' || c == 'P') ? 'R' : 'r';
  return out;
}

// A colour value of a record: 0 to 255, or a percentage scaled by 2.55 and truncated.
unsigned char colour_value(const unsigned char* digits, bool percent) {
  int64_t v = mrg_int(digits, 0, 3);
  double scaled = percent ? double(v) * 2.55 : double(v);
  if (!(scaled > 0.0)) return 0;
  return scaled >= 255.0 ? 255 : static_cast<unsigned char>(scaled);
}

GFILE* refuse(GFILE* f, int32_t status, const char* detail) {
  RQX_FAIL(f, status, detail);
  std::free(f->colour_lookup);
  f->colour_lookup = nullptr;
  f->vlt_bits = 0;
  return nullptr;
}

void install_slots(GFILE* f) {
  f->getline = RQX_all_getline;
  f->getlinefromtile = RQX_getline_from_tiles;
  f->gettile = RQX_MRG_gettile;
  f->seek = RQX_MRG_seek;
  f->rewind = RQX_MRG_rewind;
  f->gethdr = RQX_MRG_gethdr;
  f->getstat = RQX_MRG_getstat;
  f->getvlt = RQX_MRG_getvlt;
  f->getformat = RQX_MRG_getformat;
  f->getimageoff = RQX_MRG_getimageoffset;
  f->randomize = RQX_MRG_randomize;
  f->close = RQX_MRG_close;
  f->freespecs = RQX_MRG_freespecs;
}

GFILE* open_mrg_row(GFILE* f, const char* name, int modify, int) { return RQX_open_MRG_r(f, name, modify); }

}  // namespace

int64_t mrg_int(const unsigned char* h, size_t at, size_t width) {
  size_t i = 0;
  while (i < width && h[at + i] == ' ') ++i;
  bool negative = false;
  if (i < width && (h[at + i] == '-' || h[at + i] == '+')) negative = h[at + i++] == '-';
  int64_t v = 0;
  for (; i < width && h[at + i] >= '0' && h[at + i] <= '9'; ++i) v = v * 10 + (h[at + i] - '0');
  return negative ? -v : v;
}

double mrg_real(const unsigned char* h, size_t at, size_t width) {
  std::string s(reinterpret_cast<const char*>(h) + at, width);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end == s.c_str() || !std::isfinite(v) ? 0.0 : v;
}

double mrg_dms_degrees(double v) {
  double d = std::trunc(v / 10000.0);
  double m = std::trunc((v - 10000.0 * d) / 100.0);
  double s = v - 10000.0 * d - 100.0 * m;
  return d + m / 60.0 + s / 3600.0;
}

GFILE* RQX_open_MRG_r(GFILE* f, const char* name, int modify) {
  std::string header_name = name ? name : "";
  int kind = header_kind(header_name);
  if (!kind) {
    RQX_DEBUG_MSG(RQX_NOT_STANDARD, "MRG header names end in h.mrg, p.mrg or 241.mrg");
    return nullptr;
  }
  MRG_INFO* m = static_cast<MRG_INFO*>(std::calloc(1, sizeof(MRG_INFO)));
  if (rqx_ck_alloc(m, "mrg specs")) return refuse(f, RQX_NO_MEMORY, "MRG");
  std::free(f->specs);
  f->specs = m;
  m->kind = kind;
  size_t header_bytes = kind == 1 ? MRG_HEADER_KIND1 : MRG_HEADER_KIND2;
  f->frewind(f->file);
  if (f->fread(m->header, 1, header_bytes, f->file) != header_bytes) return refuse(f, RQX_READ_FAILED, "MRG header");

  const unsigned char* h = m->header;
  int64_t width_units = mrg_int(h, kind == 1 ? 200 : 442, 6);
  int64_t height_units = mrg_int(h, kind == 1 ? 206 : 448, 7);
  if (width_units <= 0 || height_units <= 0) return refuse(f, RQX_READ_FAILED, "MRG size");
  m->planes = int32_t(mrg_int(h, kind == 1 ? 213 : 455, kind == 1 ? 2 : 1));
  if (m->planes <= 0) return refuse(f, RQX_READ_FAILED, "MRG bit planes");
  // Pixels are one byte: more planes than eight cannot be held.
  if (m->planes > MRG_MAX_PLANES) return refuse(f, RQX_READ_FAILED, "MRG more than 8 bit planes");
  f->width = int32_t(width_units * MRG_TILE);
  f->height = int32_t(height_units * 32);

  m->colours = int32_t(mrg_int(h, kind == 1 ? 216 : 456, 2));
  if (m->colours >= 1) {
    size_t bytes = size_t(m->colours) * MRG_COLOUR_RECORD;
    // Room for every index the planes can make: indices past the table show black.
    f->colour_lookup = static_cast<unsigned char*>(std::calloc(256, 3));
    if (rqx_ck_alloc(f->colour_lookup, "mrg colour table")) return refuse(f, RQX_NO_MEMORY, "MRG colour table");
    if (f->fread(m->colour_records, 1, bytes, f->file) != bytes) return refuse(f, RQX_READ_FAILED, "MRG colours");
    bool percent = kind == 2 && h[458] != '0';
    std::memset(f->colour_lookup, 255, 3);
    for (int i = 0; i < m->colours; ++i)
      for (int c = 0; c < 3; ++c)
        f->colour_lookup[3 * (i + 1) + c] = colour_value(m->colour_records + MRG_COLOUR_RECORD * size_t(i) + 3 * c, percent);
    f->vlt_bits = 8;
  } else {
    f->vlt_bits = 0;
  }

  // The header's stream gives way to the data file's, on a plain handle.
  RQX_mmap_cleanup(f);
  f->fclose(f->file);
  f->file = f->fopen(data_name(header_name, kind).c_str(), modify ? "r+b" : "rb");
  if (!f->file) {
    rqx_set_last_status(RQX_OPEN_FAILED);
    return refuse(f, RQX_OPEN_FAILED, "MRG data file");
  }
  // The data file must hold every plane of every column.
  int64_t across = width_units;
  int64_t need = across * m->planes * int64_t(f->height) * int64_t(MRG_ROW_BYTES);
  int64_t length = f->fseek(f->file, 0, SEEK_END) == 0 ? f->ftell(f->file) : -1;
  if (length < need) return refuse(f, RQX_READ_FAILED, "MRG data file shorter than its planes");

  f->bands = 1;
  f->bits = m->planes;
  f->standard = RQX_STD_MRG;
  f->data_type = RQX_DT_BYTE;
  if (RQX_init_tile_struct(f, MRG_TILE, MRG_TILE)) return refuse(f, RQX_NO_MEMORY, "MRG tiles");
  f->current_line = 0;
  install_slots(f);
  RQX_MRG_rewind(f);
  if (f->status) return refuse(f, f->status, "MRG data file");
  return f;
}

void RQX_MRG_freespecs(GFILE* f) {
  std::free(f->specs);
  f->specs = nullptr;
}

void RQX_MRG_close(GFILE* f) { RQX_MRG_freespecs(f); }

int RQX_MRG_randomize(GFILE*) { return 0; }
int64_t RQX_MRG_getimageoffset(GFILE*) { return 0; }
int RQX_MRG_getformat(GFILE*) { return RQX_DT_BYTE; }

void RQX_register_mrg() {
  // The core tests the names; the open is the module's.
  RQX_register_reader(RQX_PROBE_MRG, RQX_READER{nullptr, open_mrg_row});
}
