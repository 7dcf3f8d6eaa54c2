// The logged raster opens: every image opened for reading or modifying is listed in the
// dependency log once it opened; a failed open lists nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/tests/scratch.h"
#include "qzfile/qzfile.h"
#include "rqx/rqx.h"
#include "util/util.h"

namespace {

void write_image(const std::string& path) {
  GFILE* f = rqx_open_w(path.c_str());
  ASSERT_NE(f, nullptr);
  int32_t v = 0;
  rqx_set_hdr_data(f, RQX_HDR_STANDARD, &v);
  v = RQX_DT_RGB;
  rqx_set_hdr_data(f, RQX_HDR_DATA_TYPE, &v);
  v = 2;
  rqx_set_hdr_data(f, RQX_HDR_WIDTH, &v);
  rqx_set_hdr_data(f, RQX_HDR_HEIGHT, &v);
  ASSERT_EQ(rqx_write_header(f), 0);
  unsigned char line[2] = {1, 2};
  for (int y = 0; y < 2; ++y) rqx_put_rgb_line(f, line, line, line);
  rqx_close(f);
}

TEST(RqxOpen, OpenedImagesAreLoggedAndFailuresAreNot) {
  ScratchDir dir;
  const std::string image = dir / "image.rgb", raw = dir / "image.raw";
  write_image(image);
  write_bytes(raw, std::string(12, '\x7f'));
  const std::string missing = dir / "missing.rgb";
  FILE* log = std::fopen((dir / "deps.txt").c_str(), "w");
  ASSERT_NE(log, nullptr);
  qz_fopen_set_log(log);
  struct Case {
    const char* how;
    GFILE* file;
  } cases[] = {
      {"R", RQX_OPEN_R(image.c_str())},
      {"M", RQX_OPEN_M(image.c_str())},
      {"RAW_R", RQX_OPEN_RAW_R(raw.c_str(), 2, 2, 3, 0)},
      {"RAW_M", RQX_OPEN_RAW_M(raw.c_str(), 2, 2, 3, 0)},
      {"R missing", RQX_OPEN_R(missing.c_str())},
      {"RAW_R missing", RQX_OPEN_RAW_R(missing.c_str(), 2, 2, 3, 0)},
  };
  qz_fopen_end_log();
  std::fclose(log);
  const std::string logged = read_bytes(dir / "deps.txt");
  for (const Case& c : cases) {
    const bool opened = c.file != nullptr;
    EXPECT_EQ(opened, std::string(c.how).find("missing") == std::string::npos) << c.how;
    if (c.file) rqx_close(c.file);
  }
  // Each successful open is listed by the wrapper (its own stream opens go through the
  // C library here, so only the wrapper's lines appear).
  EXPECT_EQ(logged, image + "\n" + image + "\n" + raw + "\n" + raw + "\n");
}

}  // namespace
