// The image pack's writer: an impack record to a raster file through the raster file
// library, header fields first, then the lines (bottom line first for BMP). The colour
// table goes out as 256 entries, those past the image's table black.
#include <cstring>
#include <string>
#include <vector>

#include "mated/impack.h"
#include "mated/impack_internal.h"
#include "mated/paths.h"
#include "platform/paths.h"

using namespace impack_detail;

namespace {

constexpr const char* kWriteUnit = "IMPWRITE";
constexpr int32_t kOrientTopFirst = 4, kOrientBottomFirst = 6;
constexpr int32_t kCountedTable = 2;  // colour-table type: entries as counted
constexpr int kTableSlots = 256;      // the raster library's writers read this many

int last_rqx_status() {
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  return status;
}

// Gives the file up on every way out before the end (a refused header field, a failed
// line, the caller's interrupt): no half image takes the place of the file it was to
// replace.
struct OpenRaster {
  GFILE* file = nullptr;
  ~OpenRaster() {
    if (file) rqx_discard(file);
  }
};

int set_int(GFILE* f, int id, int32_t value) { return rqx_set_hdr_data(f, id, &value); }

}  // namespace

int imp_write(const imp_write_request* request) {
  if (!request) return fail(IMP_NULL_PACK, "Null imp. Line %d, file %s\n", __LINE__, kWriteUnit);
  const Messages messages{request->message_flags, request->message_period, request->message};
  const Interrupt interrupt{request->interrupt_mask, request->interrupt_period, request->interrupt};
  const char* name = request->file_name;
  impack* p = request->pack;
  if (messages.has(IMP_MSG_WRITING)) {
    messages.send(IMP_MSG_WRITING, "Writing file : ");
    messages.send(IMP_MSG_WRITING, "       %s", name ? name : "");
  }
  if (!name) return fail(IMP_INVALID_FILE, "Null file name. Line %d, file %s\n", __LINE__, kWriteUnit);
  if (!p) return fail(IMP_NULL_PACK, "Null imp. Line %d, file %s\n", __LINE__, kWriteUnit);
  if (p->sanity != IMP_SANITY)
    return fail(IMP_INSANE_PACK, "Insane imp. Line %d, file %s\n", __LINE__, kWriteUnit);
  if (p->standard < IMP_STD_FIRST || p->standard > IMP_STD_LAST)
    return fail(IMP_BAD_STANDARD, "Unsupported standard: %d. Line %d, File %s.\n", p->standard,
                __LINE__, kWriteUnit);
  if (!imp_type_supported(p->standard, p->data_type))
    return fail(IMP_BAD_FORMAT, "Unsupported format: %d. Line %d, File %s.\n", p->data_type,
                __LINE__, kWriteUnit);
  const bool eight = pack_is_8bit_type(p->data_type);
  if (p->width <= 0 || p->height <= 0 || static_cast<int64_t>(p->width) * p->height != p->size ||
      (eight ? !p->index_plane : (!p->red_plane || !p->green_plane || !p->blue_plane)) ||
      p->num_colours < 0 || p->num_colours > kTableSlots || (p->num_colours > 0 && !p->colour_table))
    return fail(IMP_BAD_PARAMETER, "Image pack without its planes. Line %d, file %s\n", __LINE__,
                kWriteUnit);

  const char* full = make_full_path(name);
  if (!full)
    return fail(IMP_WRITE_FAILED, "Couldnt open file for writing: %s. Line %d, File %s, cflerr %d\n",
                name, __LINE__, kWriteUnit, 0);
  const std::string path = full;
  // A folder, a pipe or a device under the name is no file to write an image into (the
  // raster library would wait on a pipe for a reader).
  PlatPathKind kind;
  if (plat_path_kind(plat_existing_path(path), &kind) == 0 && kind != PlatPathKind::regular)
    return fail(IMP_WRITE_FAILED, "Couldnt open file for writing: %s. Line %d, File %s, cflerr %d\n",
                name, __LINE__, kWriteUnit, 0);
  OpenRaster out;
  out.file = rqx_open_w(path.c_str());
  if (!out.file)
    return fail(IMP_WRITE_FAILED, "Couldnt open file for writing: %s. Line %d, File %s, cflerr %d\n",
                name, __LINE__, kWriteUnit, last_rqx_status());
  GFILE* f = out.file;

  auto header_failed = [&](int line) {
    return fail(IMP_WRITE_FAILED, "Error writing file: %s. Line %d, File %s, cflerr %d\n", name, line,
                kWriteUnit, last_rqx_status());
  };
  const bool bmp = p->standard == RQX_STD_BMP;
  if (set_int(f, RQX_HDR_STANDARD, p->standard) || set_int(f, RQX_HDR_DATA_TYPE, p->data_type))
    return header_failed(__LINE__);
  const int tiff = request->tiff_compression;
  if (p->standard == RQX_STD_TIFF && (tiff == IMP_TIFF_DEFAULT || tiff == IMP_TIFF_NONE || tiff == IMP_TIFF_LZW) &&
      set_int(f, RQX_HDR_COMPRESSION, tiff))
    return header_failed(__LINE__);
  if (set_int(f, RQX_HDR_WIDTH, p->width) || set_int(f, RQX_HDR_HEIGHT, p->height) ||
      set_int(f, RQX_HDR_APP_VALUE1, static_cast<int32_t>(p->bg_red)) ||
      set_int(f, RQX_HDR_APP_VALUE2, static_cast<int32_t>(p->bg_green)) ||
      set_int(f, RQX_HDR_APP_VALUE3, static_cast<int32_t>(p->bg_blue)) ||
      set_int(f, RQX_HDR_ORIENTATION, bmp ? kOrientBottomFirst : kOrientTopFirst))
    return header_failed(__LINE__);
  double aspect = imp_aspect_ratio;
  if (aspect != 1.0 && rqx_set_hdr_data(f, RQX_HDR_PIXEL_ASPECT, &aspect)) return header_failed(__LINE__);
  std::vector<GVLT> table;
  if (p->num_colours > 0) {
    if (set_int(f, RQX_HDR_VLT_TYPE, kCountedTable) || set_int(f, RQX_HDR_VLT_ENTRIES, p->num_colours))
      return fail(IMP_WRITE_FAILED, "Error writing file: %s. Line %d, File %s, cflerr %d, sts %d\n", name,
                  __LINE__, kWriteUnit, last_rqx_status(), 1);
    table.resize(kTableSlots);
    for (int i = 0; i < kTableSlots; ++i)
      table[i] = i < p->num_colours ? p->colour_table[i] : GVLT{static_cast<uint16_t>(i), 0, 0, 0};
    if (rqx_put_vlt(f, table.data())) return header_failed(__LINE__);
  }
  if (rqx_write_header(f)) return header_failed(__LINE__);

  const size_t width = static_cast<size_t>(p->width);
  for (int i = 0; i < p->height; ++i) {
    if (i > 0 && interrupt.due(i) && interrupt.stop()) return IMP_INTERRUPTED;
    const int y = bmp ? p->height - 1 - i : i;
    const size_t row = y * width;
    if (i == p->height - 1 && messages.has(IMP_MSG_FLUSHING))
      messages.send(IMP_MSG_FLUSHING, "Flushing file : %s.   Standby.\n", name);
    const int failed = eight ? rqx_put_line(f, p->index_plane + row)
                             : rqx_put_rgb_line(f, p->red_plane + row, p->green_plane + row, p->blue_plane + row);
    if (failed)
      return fail(IMP_TRUNCATED, "File truncated: %s.  Line %d, File %s, cflerr %d\n", name, __LINE__,
                  kWriteUnit, last_rqx_status());
    const bool last = i == p->height - 1;
    if (messages.has(IMP_MSG_WRITING | IMP_MSG_PROGRESS) && messages.period > 0 &&
        ((i + 1) % messages.period == 0 || last))
      messages.send(IMP_MSG_PROGRESS, "Line %5d/%5d\r", i + 1, p->height);
    if (last && messages.has(IMP_MSG_PROGRESS))
      messages.send(IMP_MSG_PROGRESS, "Line %5d/%5d\n", i + 1, p->height);
  }
  // The last bytes go out at the close: a failure there leaves no file written.
  out.file = nullptr;
  rqx_close(f);
  if (const int status = last_rqx_status())
    return fail(IMP_WRITE_FAILED, "Error writing file: %s. Line %d, File %s, cflerr %d\n", name, __LINE__,
                kWriteUnit, status);
  return IMP_OK;
}
