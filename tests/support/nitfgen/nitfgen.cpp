// nitfgen, a test tool: writes NITF 2.0 fixtures and the PGM of their pixels, for checks
// of the NITF module against other readers.
//   nitfgen fixture BITS BLOCK WIDTH HEIGHT OUT.ntf SOURCE.pgm
//     a file made byte by byte from the file layout (BITS 1, 8, or 12 for 12 significant
//     bits stored in 16; BLOCK 0 for one run of rows, else square blocks of that size);
//   nitfgen library BLOCK WIDTH HEIGHT OUT.ntf SOURCE.pgm
//     an 8-bit image written through the raster file library, its header texts set by
//     handing back the exchange record (id 700): message title "GENERATED TITLE",
//     originator "ORIGINATOR NAME", image title "IMAGE TITLE", image id "IMAGE01",
//     comment "FIRST COMMENT".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rqx/NITF/nitf_exchange.h"
#include "rqx/rqx.h"
#include "tests/support/nitf_fixture.h"

namespace {

int usage() {
  std::fputs("usage: nitfgen fixture BITS BLOCK WIDTH HEIGHT OUT.ntf SOURCE.pgm\n"
             "       nitfgen library BLOCK WIDTH HEIGHT OUT.ntf SOURCE.pgm\n", stderr);
  return 2;
}

int fail(const char* what) {
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  std::fprintf(stderr, "nitfgen: %s (status 0x%08X)\n", what, unsigned(status));
  return 1;
}

int through_library(int block, int width, int height, const char* out) {
  GFILE* f = rqx_open_w(out);
  if (!f) return fail("open");
  const int32_t fields[][2] = {{RQX_HDR_STANDARD, RQX_STD_NITF}, {RQX_HDR_WIDTH, width}, {RQX_HDR_HEIGHT, height},
                               {RQX_HDR_DATA_TYPE, RQX_DT_BYTE}};
  for (const auto& field : fields) {
    int32_t v = field[1];
    if (rqx_set_hdr_data(f, field[0], &v) != 0) return fail("header field");
  }
  if (block > 0) {
    int32_t v = block;
    if (rqx_set_hdr_data(f, RQX_HDR_TILE_SIZE, &v) != 0) return fail("block size");
  }
  external_nitf_struct* record = nullptr;
  if (rqx_get_hdr_data(f, RQX_HDR_NITF_HEADER, &record) != 0 || !record) return fail("exchange record");
  std::strcpy(record->MessageTitle, "GENERATED TITLE");
  std::strcpy(record->OriginatorsName, "ORIGINATOR NAME");
  external_nitf_image_struct& im = record->images[0];
  std::strcpy(im.ImageTitle, "IMAGE TITLE");
  std::strcpy(im.ImageID, "IMAGE01");
  std::strcpy(im.NumberOfImageComments, "1");
  std::strcpy(im.ImageComments[0], "FIRST COMMENT");
  if (rqx_set_hdr_data(f, RQX_HDR_NITF_HEADER, record) != 0) return fail("header write-back");
  std::vector<uint8_t> row(static_cast<size_t>(width), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[size_t(x)] = uint8_t(nitf_fixture::pattern(x, y, 8));
    if (rqx_put_line(f, row.data()) != 0) return fail("row");
  }
  rqx_close(f);
  int32_t status = 0;
  rqx_get_env(RQX_ENV_LAST_STATUS, &status);
  return status ? fail("close") : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "fixture") == 0) {
    int bits = std::atoi(argv[2]);
    if (bits != 1 && bits != 8 && bits != 12) return usage();
    nitf_fixture::Image im;
    im.block = std::atoi(argv[3]);
    im.width = std::atoi(argv[4]);
    im.height = std::atoi(argv[5]);
    im.actual_bits = bits;
    im.stored_bits = bits == 12 ? 16 : bits;
    im.pixels = nitf_fixture::pattern_pixels(im.width, im.height, bits);
    nitf_fixture::File file;
    file.title = "FIXTURE";
    file.images.push_back(im);
    if (!nitf_fixture::save(argv[6], nitf_fixture::bytes(file)) || !nitf_fixture::save(argv[7], nitf_fixture::pgm(im)))
      return fail("write");
    return 0;
  }
  if (argc == 7 && std::strcmp(argv[1], "library") == 0) {
    nitf_fixture::Image im;
    im.width = std::atoi(argv[3]);
    im.height = std::atoi(argv[4]);
    im.pixels = nitf_fixture::pattern_pixels(im.width, im.height, 8);
    if (!nitf_fixture::save(argv[6], nitf_fixture::pgm(im))) return fail("write");
    return through_library(std::atoi(argv[2]), im.width, im.height, argv[5]);
  }
  return usage();
}
