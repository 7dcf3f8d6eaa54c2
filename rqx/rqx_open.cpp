// Opening and closing raster files: the read opens with their fixed-order format probe,
// the DOS EPS preview reader, the write opens with the binding of a write format by
// standard number, and close and flush. Format knowledge stays in the modules; this file
// only chooses the back end and the module.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "rqx/rqx_module.h"

namespace {

bool has_prefix(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

bool ends_with(const char* name, const char* tail) {
  size_t n = std::strlen(name), t = std::strlen(tail);
  return n >= t && std::memcmp(name + n - t, tail, t) == 0;
}

// The in-memory descriptor an "/INMEM/<key>" name stands for, or null for a key of 0,
// one that is not registered, or a number that is not a plain decimal.
RQX_INMEM* inmem_of(const char* name) {
  const char* digits = name + 7;
  char* end = nullptr;
  long key = std::strtol(digits, &end, 10);
  if (end == digits || *end != '\0' || key <= 0 || key > INT32_MAX) return nullptr;
  return RQX_inmem_lookup(static_cast<int>(key));
}

// Ends the mapping and closes the file object of a record whose open failed, when the
// caller named a file (standard input stays open).
void close_named(GFILE* f, const char* name) {
  if (name && f->file) {
    RQX_mmap_cleanup(f);
    f->fclose(f->file);
  }
  f->file = nullptr;
}

// ---- The probe --------------------------------------------------------------------------

bool is_calv(const unsigned char* b) {
  return b[2] == 0xFE && b[3] != 0xFF && (b[0] == 0 || b[0] == 8 || b[0] == 9) && (b[1] == 0 || b[1] == 9);
}

// The core's own test of a probe row: 1 when it holds, 0 when not, -1 for rows whose test
// belongs to the module.
int core_test(int row, const unsigned char* b, const char* name) {
  switch (row) {
    case RQX_PROBE_CALV: return is_calv(b);
    case RQX_PROBE_TIFF: return std::memcmp(b, "II*", 3) == 0 || std::memcmp(b, "MM", 2) == 0;
    case RQX_PROBE_GIF: return std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0;
    case RQX_PROBE_BMP: return std::memcmp(b, "BM", 2) == 0;
    case RQX_PROBE_OLDRGB: return std::memcmp(b, "Raster!", 7) == 0;
    case RQX_PROBE_JFIF: return std::memcmp(b + 6, "JFIF", 4) == 0;
    case RQX_PROBE_DOS_EPS: return b[0] == 0xC5 && b[1] == 0xD0 && b[2] == 0xD3 && b[3] == 0xC6;
    case RQX_PROBE_SUT: return std::memcmp(b, "SUPERT!", 7) == 0;
    case RQX_PROBE_MRG_REFUSED:
      return name && std::strlen(name) > 6 &&
             (ends_with(name, "r.mrg") || ends_with(name, "R.MRG") || ends_with(name, "3.mrg") ||
              ends_with(name, "3.MRG"));
    case RQX_PROBE_MRG:
      return name && (ends_with(name, "h.mrg") || ends_with(name, "p.mrg") || ends_with(name, "H.MRG") ||
                      ends_with(name, "P.MRG") || ends_with(name, "241.mrg") || ends_with(name, "241.MRG"));
    case RQX_PROBE_PNM: return b[0] == 'P' && b[1] >= '1' && b[1] <= '6';
    case RQX_PROBE_SUN:
      return (b[0] == 0x59 && b[1] == 0xA6 && b[2] == 0x6A && b[3] == 0x95) ||
             (b[0] == 0x95 && b[1] == 0x6A && b[2] == 0xA6 && b[3] == 0x59);
    case RQX_PROBE_SYM: return std::memcmp(b, "FONT", 4) == 0;
    default: return -1;
  }
}

enum ProbeOutcome { NOT_RECOGNISED, OPENED, OPEN_FAILED };

// Runs the probe table on a record whose first 512 bytes are in b.
ProbeOutcome probe(GFILE* f, const char* name, const unsigned char* b) {
  for (int row = 1; row <= RQX_PROBE_ROWS; ++row) {
    RQX_READER reader = RQX_reader_of(row);
    int result = core_test(row, b, name);
    if (result < 0) {
      // A module's own test; a module that is not built in cannot recognise anything.
      if (!reader.probe || !reader.open) continue;
      result = reader.probe(f, name, b);
      if (row == RQX_PROBE_CD && result != 1 && result != 2 && result != 3) result = 0;
    }
    if (!result) continue;
    if (row == RQX_PROBE_MRG_REFUSED) return NOT_RECOGNISED;
    GFILE* opened = nullptr;
    if (row == RQX_PROBE_DOS_EPS) {
      opened = RQX_open_DOS_EPS_r(f);
    } else {
      // The test holds but the module is not built in: the file is not one we can read.
      if (!reader.open) return NOT_RECOGNISED;
      if (row == RQX_PROBE_CD) {
        // These products are read from their own files by name: the probed file goes.
        if (name) close_named(f, name);
      } else if (row == RQX_PROBE_USGS && name && *name) {
        std::free(f->name_copy);
        f->name_copy = strdup(name);
      }
      opened = reader.open(f, name, f->open_mode == RQX_MODE_MODIFY, result);
    }
    if (opened) return OPENED;
    if (row == RQX_PROBE_TARGA) return NOT_RECOGNISED;
    return OPEN_FAILED;
  }
  return NOT_RECOGNISED;
}

}  // namespace

GFILE* RQX_open_DOS_EPS_r(GFILE* f) {
  unsigned char h[32];
  if (f->fseek(f->file, 0, 0) != 0 || f->fread(h, 1, 32, f->file) != 32) return nullptr;
  uint32_t tiff_offset = uint32_t(h[20]) | uint32_t(h[21]) << 8 | uint32_t(h[22]) << 16 | uint32_t(h[23]) << 24;
  uint32_t tiff_length = uint32_t(h[24]) | uint32_t(h[25]) << 8 | uint32_t(h[26]) << 16 | uint32_t(h[27]) << 24;
  if (tiff_offset == 0 || tiff_length == 0) return nullptr;
  uint16_t stored = uint16_t(h[28] | h[29] << 8);
  uint16_t sum = 0;
  for (int i = 0; i < 28; i += 2) sum ^= uint16_t(h[i] | h[i + 1] << 8);
  if (stored != 0xFFFF && stored != sum) return nullptr;
  RQX_READER tiff = RQX_reader_of(RQX_PROBE_TIFF);
  if (!tiff.open) return nullptr;
  f->image_offset = tiff_offset;
  return tiff.open(f, nullptr, 0, 1);
}

GFILE* rqx_open_rm(const char* name, int modify) {
  rqx_set_last_status(0);
  RQX_all_register();
  // Read first, so that a name that cannot be opened is reported in a debug run too.
  RQX_read_debug_env();

  void* object = nullptr;
  bool inmem = false;
  if (!name) {
    object = GetStdHandle(STD_INPUT_HANDLE);
    modify = 0;
  } else if (has_prefix(name, "/INMEM/")) {
    object = inmem_of(name);
    if (!object) {
      rqx_set_last_status(RQX_NO_MEMORY);
      RQX_DEBUG_MSG(RQX_NO_MEMORY, name);
      return nullptr;
    }
    inmem = true;
  } else {
    object = CreateFileA(name, modify ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  }
  if (!object) {
    rqx_set_last_status(RQX_OPEN_FAILED);
    RQX_DEBUG_MSG(RQX_OPEN_FAILED, name);
    return nullptr;
  }

  GFILE* f = RQX_new_record();
  if (!f) {
    if (name && !inmem) CloseHandle(static_cast<HANDLE>(object));
    rqx_set_last_status(RQX_NO_MEMORY);
    RQX_DEBUG_MSG(RQX_NO_MEMORY, name);
    return nullptr;
  }
  f->file = object;
  if (modify) {
    f->open_mode = RQX_MODE_MODIFY;
    f->flags |= RQX_F_HEADER_WRITTEN;
  } else {
    f->open_mode = RQX_MODE_READ;
  }
  if (inmem) {
    f->flags |= RQX_F_INMEM;
    RQX_setup_inmem_funcs(f);
  } else {
    RQX_setup_WIN_funcs(f);
    // Reading through a mapped view makes probes and line reads cheap; a file that
    // cannot be mapped simply stays on its handle.
    if (!modify && RQX_mmap_exec(f, 1)) f->status = 0;
  }

  unsigned char first[512] = {};
  f->fread(first, 1, sizeof first, f->file);

  switch (probe(f, name, first)) {
    case OPENED:
      rqx_set_last_status(f->status);
      return f;
    case OPEN_FAILED: {
      // A module that gives up without saying why still must not look like success.
      int32_t status = f->status ? f->status : RQX_READ_FAILED;
      if (!f->status) RQX_DEBUG_MSG(status, name);
      close_named(f, name);
      RQX_free_record(f);
      rqx_set_last_status(status);
      return nullptr;
    }
    case NOT_RECOGNISED:
      break;
  }
  close_named(f, name);
  RQX_free_record(f);
  rqx_set_last_status(RQX_READ_FAILED);
  RQX_DEBUG_MSG(RQX_READ_FAILED, name);
  return nullptr;
}

GFILE* rqx_open_r(const char* name) {
  GFILE* f = rqx_open_rm(name, 0);
  if (f) {
    f->data_type = f->getformat(f);
    rqx_set_last_status(f->status);
  }
  return f;
}

GFILE* rqx_open_m(const char* name) { return rqx_open_rm(name, 1); }

// ---- Writing ---------------------------------------------------------------------------

namespace {

bool bindable(int standard) {
  switch (standard) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 9: case 10: case 11: case 12:
    case 13: case 14: case 15: case 16: case 19: case 20: case 21:
      return true;
    default:
      return false;
  }
}

int open_calv_w(GFILE* f) {
  f->standard = 0;
  RQX_OPEN_W_FN calv = RQX_writer_of(RQX_STD_CALV);
  if (!calv) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "no write format for standard 0");
    return 1;
  }
  return calv(f);
}

}  // namespace

RQX_OPEN_W_FN RQX_open_su_tile_w_hook = nullptr;

int RQX_set_standard(GFILE* f, int standard) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return 1;
  }
  CriticalSectionGuard hold(f->lock);
  if (standard < 0) {
    standard = static_cast<int>(plat_getenv_int("RQX_STANDARD", 0));
  } else if (standard != f->standard) {
    // A format that keeps nothing apart from its specs has no freespecs of its own.
    if (f->freespecs != freespecs_dummy) f->freespecs(f);
    std::free(f->specs);
    f->specs = nullptr;
  }
  int result;
  if (f->standard != -1 && f->standard == standard) {
    result = 0;
  } else if (standard == RQX_STD_CALV) {
    result = open_calv_w(f);
  } else {
    RQX_setup_dummy_funcs(f);
    RQX_OPEN_W_FN writer = bindable(standard) ? RQX_writer_of(standard) : nullptr;
    if (writer) {
      f->standard = standard;
      result = writer(f);
    } else {
      RQX_DEBUG_MSG(f->status, "Unknown standard ");
      result = open_calv_w(f);
    }
  }
  RQX_read_debug_env();
  return result;
}

GFILE* rqx_open_wm(const char* name, int read_back) {
  rqx_set_last_status(0);
  RQX_all_register();
  RQX_read_debug_env();
  GFILE* f = RQX_new_record();
  if (!f) {
    RQX_DEBUG_MSG(RQX_NO_MEMORY, name);
    return nullptr;
  }
  f->open_mode = (name && read_back) ? RQX_MODE_WRITE_MODIFY : RQX_MODE_WRITE;

  if (!name) {
    f->file = stdout;
    RQX_setup_stdio_funcs(f);
  } else if (has_prefix(name, "/INMEM/")) {
    f->file = inmem_of(name);
    if (!f->file) {
      RQX_free_record(f);
      rqx_set_last_status(RQX_NO_MEMORY);
      RQX_DEBUG_MSG(RQX_NO_MEMORY, name);
      return nullptr;
    }
    f->flags |= RQX_F_INMEM;
    RQX_setup_inmem_funcs(f);
  } else {
    RQX_setup_stdio_funcs(f);
    if (void* existing = RQX_stdio_probe(name)) {
      unsigned char head[16] = {};
      size_t got = f->fread(head, 1, sizeof head, existing);
      f->fclose(existing);
      // An existing super-tile catalogue is opened for adding tiles, not replaced: it is
      // then one of the files read.
      if (got >= 7 && std::memcmp(head, "SUPERT!", 7) == 0) {
        f->file = f->fopen(name, "rb");
        if (!f->file) {
          RQX_FAIL_BOTH(f, RQX_OPEN_FAILED, name);
        } else if (RQX_open_su_tile_w_hook && RQX_open_su_tile_w_hook(f)) {
          return f;
        } else if (!RQX_open_su_tile_w_hook) {
          RQX_FAIL_BOTH(f, RQX_UNSUPPORTED, "super-tile catalogue");
        }
        int32_t status = f->status ? f->status : rqx_last_status();
        if (f->file) f->fclose(f->file);
        f->file = nullptr;
        RQX_free_record(f);
        rqx_set_last_status(status);
        RQX_DEBUG_MSG(status, name);
        return nullptr;
      }
    }
    f->file = f->fopen(name, read_back ? "w+b" : "wb");
  }
  if (!f->file) {
    RQX_free_record(f);
    rqx_set_last_status(RQX_OPEN_FAILED);
    RQX_DEBUG_MSG(RQX_OPEN_FAILED, name);
    return nullptr;
  }
  if (RQX_set_standard(f, -1) == 0) {
    rqx_set_last_status(f->status);
    return f;
  }
  if (name && !(f->flags & RQX_F_INMEM)) RQX_discard_stream(f->file);
  RQX_free_record(f);
  rqx_set_last_status(RQX_OPEN_FAILED);
  RQX_DEBUG_MSG(RQX_OPEN_FAILED, name);
  return nullptr;
}

GFILE* rqx_open_w(const char* name) { return rqx_open_wm(name, 0); }
GFILE* rqx_open_mn(const char* name) { return rqx_open_wm(name, 1); }

// ---- Close and flush -----------------------------------------------------------------------

namespace {

// True when a write to a stream the record was writing failed while it was open (the disk
// full, a device that takes nothing): the stream keeps that mark, while the record's status
// of the failed call is gone with the next call.
bool stream_write_failed(const GFILE* f) {
  return f->file && (f->open_mode & RQX_MODES_WRITABLE) && f->fopen == RQX_stdio_fopen &&
         std::ferror(static_cast<FILE*>(f->file));
}

// True when a new file of the stdio back end holds no byte after its format's close step:
// no format takes an empty file as an image, while one without a header step would be left
// so. A headerless (raw) file of no lines is what was asked for. A stream on a descriptor
// of its own that is no regular file (a device such as /dev/null, a pipe) is written in
// place and has no length to look at; a file written beside its target has none.
bool new_file_left_empty(GFILE* f) {
  if (!f->file || f->file == stdout || !(f->open_mode & (RQX_MODE_WRITE | RQX_MODE_WRITE_MODIFY)) ||
      f->fopen != RQX_stdio_fopen || (f->flags & RQX_F_RAW))
    return false;
  FILE* stream = static_cast<FILE*>(f->file);
  PlatFileVersion version;
  if (fileno(stream) >= 0 && !plat_stream_file_version(stream, &version)) return false;
  return f->fseek(stream, 0, SEEK_END) == 0 && f->ftell(stream) == 0;
}

void close_file_record(GFILE* f, bool give_up) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return;
  }
  EnterCriticalSection(f->lock);
  rqx_set_last_status(0);
  f->status = 0;
  if (give_up) f->flags |= RQX_F_DISCARDING;
  f->close(f);
  // A format that could not complete the file leaves a status (the stub of a format
  // without a close step only says that it has none).
  bool incomplete = give_up || (f->status && f->close != close_dummy);
  if (!give_up && stream_write_failed(f)) {
    if (!f->status || f->close == close_dummy) RQX_FAIL(f, RQX_WRITE_FAILED, "close");
    incomplete = true;
  } else if (!incomplete && new_file_left_empty(f)) {
    RQX_FAIL(f, RQX_WRITE_FAILED, "close: no image written");
    incomplete = true;
  }
  std::free(f->specs);
  f->specs = nullptr;
  RQX_mmap_cleanup(f);
  if (f->file) {
    if (f->file == GetStdHandle(STD_INPUT_HANDLE)) {
      f->fflush(f->file);
    } else if (f->file == stdout) {
      // Standard output stays open; bytes it could not take fail the close all the same.
      if (f->fflush(f->file) != 0 && !f->status) RQX_FAIL(f, RQX_WRITE_FAILED, "close");
    } else if (incomplete && (f->open_mode & RQX_MODES_WRITABLE) && f->fopen == RQX_stdio_fopen) {
      // A write failed before or while closing: a new file is dropped, and a file it was
      // to replace stays as it was.
      RQX_discard_stream(f->file);
    } else if (f->fclose(f->file) != 0 && (f->open_mode & RQX_MODES_WRITABLE) && !f->status) {
      // The last buffered bytes or the replacement of the old file failed.
      RQX_FAIL(f, RQX_WRITE_FAILED, "close");
    }
    f->file = nullptr;
  }
  // A board kept open between calls is closed with the file.
  if (f->jpeg && f->jpeg->board_handle) RQX_jpeg_close_board(f);
  int32_t status = f->status;
  LeaveCriticalSection(f->lock);
  RQX_free_record(f);
  rqx_set_last_status(status);
}

}  // namespace

void rqx_close(GFILE* f) { close_file_record(f, false); }
void rqx_discard(GFILE* f) { close_file_record(f, true); }

void rqx_flush(GFILE* f) {
  if (!rqx_valid(f)) {
    rqx_set_last_status(RQX_BAD_GFILE);
    return;
  }
  CriticalSectionGuard hold(f->lock);
  rqx_set_last_status(0);
  f->status = 0;
  f->ftell(f->file);
  f->fflush(f->file);
}
