// Run-length lines of CALS files: the runs of a Group 4 line taken from the decoded image
// (or of an uncompressed row), handed out as background/foreground pairs.
#include <algorithm>
#include <vector>

#include "rqx/CALS/cals.h"
#include "rqx/rqx_ccitt.h"

namespace {

constexpr int64_t kEstimateSlack = 128;
constexpr int64_t kEstimateLimit = 0xFFFF;

// The runs of the current line, up to the width.
bool line_runs(GFILE* f, std::vector<uint16_t>* runs) {
  cals_struct* s = cals_specs(f);
  runs->clear();
  bool tiled = (f->flags & RQX_F_TILED) != 0;
  if (s->data_type == CALS_DT_BITMAP || tiled) {
    std::vector<uint16_t> row(size_t(cals_row_bytes(f->width) / 2) + 1);
    void* planes[1] = {row.data()};
    int32_t line = f->current_line;
    int r = tiled ? RQX_getline_from_tiles(f, 1, planes) : RQX_cals2_getline(f, 1, planes);
    f->current_line = line;
    if (!r) return false;
    runs->resize(RQX_FAX_LINE_ENTRIES(f->width));
    runs->resize(size_t(rqx_packed_to_rle(f->width, row.data(), runs->data())));
    return true;
  }
  if (cals_decode_image(f)) return false;
  GCIT* c = f->cit;
  int64_t index = int64_t(f->current_line) - c->window_start;
  size_t capacity = c->runs_capacity / sizeof(uint16_t);
  if (index < 0 || index >= c->lines_decoded || c->line_table[index] < 0 ||
      size_t(c->line_table[index]) >= capacity) {
    RQX_FAIL(f, RQX_READ_FAILED, "CALS run-length line");
    return false;
  }
  const uint16_t* line = c->runs + c->line_table[index];
  size_t left = capacity - size_t(c->line_table[index]);
  int64_t sum = 0;
  for (size_t k = 0; k < left && sum < f->width; ++k) {
    runs->push_back(line[k]);
    sum += line[k];
  }
  if (sum != f->width) {
    RQX_FAIL(f, RQX_READ_FAILED, "CALS run-length line");
    return false;
  }
  return true;
}

}  // namespace

int RQX_cals_getrleline(GFILE* f, int count, void** planes) {
  getline_error_check(f);
  if (f->status) return 0;
  if ((f->flags & (RQX_F_RESAMPLING | RQX_F_LINE_RECORDS)) || count != 1 || !planes || !planes[0]) {
    RQX_FAIL(f, RQX_UNSUPPORTED, "CALS run-length line");
    return 0;
  }
  // Decoding the image on first use leaves its own count in rle_count.
  int64_t room = std::max<int32_t>(f->rle_count, 0);
  std::vector<uint16_t> runs;
  if (!line_runs(f, &runs)) return 0;
  size_t real_runs = runs.size();
  if (runs.size() % 2) runs.push_back(0);
  int64_t needed = int64_t(runs.size()) * 2;
  if (needed > room) {
    // An estimate of the room the line needs, from the share of the line that fitted.
    int64_t covered = 0;
    for (size_t k = 0; k < real_runs && int64_t(k + 1) * 2 <= room; ++k) covered += runs[k];
    int64_t estimate = covered > 0 ? room * f->width / covered + kEstimateSlack : needed + kEstimateSlack;
    // Kept to 16 bits, except for a line that needs more: an estimate below the need
    // would have the caller retry the line for ever.
    f->rle_count = int32_t(std::max(std::min(estimate, kEstimateLimit), needed));
    RQX_FAIL(f, RQX_RLE_BUFFER_SMALL, "CALS run-length line");
    return 0;
  }
  std::copy(runs.begin(), runs.end(), static_cast<uint16_t*>(planes[0]));
  f->rle_count = int32_t(needed);
  ++f->current_line;
  return f->width;
}
