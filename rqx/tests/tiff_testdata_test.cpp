// Every TIFF sample file of the shared test data is opened through the probe and every
// line of every image and overview read through the library, or the file is refused
// with a status. Run under AddressSanitizer this shows that no sample makes the reader
// read past a buffer or crash. Skipped when the samples are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rqx/rqx.h"

namespace {

namespace fs = std::filesystem;

bool is_tiff(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".tif" || ext == ".tiff" || ext == ".g3";
}

int32_t last_status() {
  int32_t s = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &s);
  return s;
}

// Reads every line of the active image; returns the lines read.
int read_all_lines(GFILE* f) {
  int32_t width = 0, height = 0, bands = 1;
  rqx_get_hdr_data(f, RQX_HDR_WIDTH, &width);
  rqx_get_hdr_data(f, RQX_HDR_HEIGHT, &height);
  rqx_get_hdr_data(f, RQX_HDR_BANDS, &bands);
  // Room for four planes of up to 32-bit samples.
  std::vector<unsigned char> planes(4 * (size_t(width) * 4 + 16));
  size_t step = size_t(width) * 4 + 16;
  int read = 0;
  for (int y = 0; y < height; ++y) {
    int rc = bands >= 3 ? rqx_get_cmyk_line(f, planes.data(), planes.data() + step, planes.data() + 2 * step,
                                            planes.data() + 3 * step)
                        : rqx_get_line(f, planes.data());
    if (rc == 0) ++read;
    else EXPECT_NE(last_status(), 0) << "a failed line leaves a status";
  }
  return read;
}

TEST(TiffTestdata, EverySampleReadsOrIsRefusedWithAStatus) {
  fs::path root = fs::path(ORVANTA_TESTDATA) / "tiff";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no sample folder " << root;
  int files = 0, opened = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !is_tiff(entry.path())) continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    GFILE* f = rqx_open_r(entry.path().c_str());
    if (!f) {
      EXPECT_NE(last_status(), 0) << "a refused file leaves a status";
      continue;
    }
    ++opened;
    read_all_lines(f);
    int32_t images = 1, overviews = 0;
    rqx_get_hdr_data(f, RQX_HDR_IMAGES, &images);
    rqx_get_hdr_data(f, RQX_HDR_OVERVIEWS, &overviews);
    for (int ov = 0; ov < overviews; ++ov)
      if (rqx_set_active_ov(f, ov) == 0) read_all_lines(f);
    rqx_set_active_ov(f, -1);
    for (int i = 1; i < images; ++i)
      if (rqx_set_active_image(f, i) == 0) read_all_lines(f);
    rqx_close(f);
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(opened, 0);
}

}  // namespace
