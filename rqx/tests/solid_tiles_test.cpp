// Solid tiles written through rqx_put_solid_tile to the formats that take them: the value
// means the same in every one. One-band data takes it as the pixel value (bilevel tiles
// are black when its low 24 bits are not all 0), three-band data as a colour with band 0
// in bits 16-23. Each case is written to a tiled TIFF file and to a tiled file of the
// maker's format and read back as a tile and as a line; GDAL, where installed, reads the
// TIFF files too.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "rqx/tests/rqx_test_support.h"

namespace {

using rqxtest::have_tool;
using rqxtest::last_status;
using rqxtest::TempDir;
using rqxtest::tool_output;

constexpr int kTile = 32;
constexpr int kSolidTilesWidth = 2 * kTile;

struct SolidTilesSolidCase {
  const char* name;
  int type;
  bool palette;
  int32_t value;
  std::vector<unsigned char> pixel[3];  // the bytes of one pixel (bilevel: of 8 pixels) per band
};

int solid_tiles_set_int(GFILE* f, int id, int32_t v) { return rqx_set_hdr_data(f, id, &v); }

bool three_bands(int type) { return type == RQX_DT_RGB || type == RQX_DT_RGB_BYTERUNS; }

size_t tile_row_bytes(int type) {
  if (type == RQX_DT_BILEVEL) return kTile / 8;
  return type == RQX_DT_SHORT ? 2 * kTile : type == RQX_DT_INT32 ? 4 * kTile : kTile;
}

GFILE* create(const std::string& path, int standard, const SolidTilesSolidCase& c, std::vector<GVLT>* vlt) {
  GFILE* f = rqx_open_w(path.c_str());
  if (!f) return nullptr;
  EXPECT_EQ(solid_tiles_set_int(f, RQX_HDR_STANDARD, standard), 0);
  EXPECT_EQ(solid_tiles_set_int(f, RQX_HDR_WIDTH, kSolidTilesWidth), 0);
  EXPECT_EQ(solid_tiles_set_int(f, RQX_HDR_HEIGHT, kTile), 0);
  EXPECT_EQ(solid_tiles_set_int(f, RQX_HDR_DATA_TYPE, c.type), 0);
  if (c.palette) {
    EXPECT_EQ(solid_tiles_set_int(f, RQX_HDR_VLT_TYPE, 2), 0);
    EXPECT_EQ(solid_tiles_set_int(f, RQX_HDR_VLT_ENTRIES, 256), 0);
    vlt->resize(256);
    for (uint16_t i = 0; i < 256; ++i) (*vlt)[i] = GVLT{i, uint16_t(i << 8), uint16_t((255 - i) << 8), 0x1200};
    EXPECT_EQ(rqx_put_vlt(f, vlt->data()), 0);
  }
  GSTAT s{};
  EXPECT_EQ(rqx_get_stat(f, &s), 0);
  s.tile_width = kTile;
  EXPECT_EQ(rqx_set_stat(f, &s), 0) << std::hex << last_status();
  return f;
}

// Writes the two tiles of the image solid with the case's value and reads back the first
// tile's bands and the first line's band 0.
void write_and_read(const std::string& path, int standard, const SolidTilesSolidCase& c,
                    std::vector<std::vector<unsigned char>>* bands, std::vector<unsigned char>* line) {
  std::vector<GVLT> vlt;
  GFILE* f = create(path, standard, c, &vlt);
  ASSERT_NE(f, nullptr);
  for (int t = 0; t < 2; ++t) {
    int rc = three_bands(c.type) ? rqx_put_solid_tile(f, c.value, 0, 0) : rqx_put_solid_tile(f, c.value);
    ASSERT_EQ(rc, 0) << "tile " << t << std::hex << " status " << last_status();
  }
  rqx_close(f);
  ASSERT_EQ(last_status(), 0);

  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  bands->assign(three_bands(c.type) ? 3 : 1, std::vector<unsigned char>(tile_row_bytes(c.type) * kTile, 0xEE));
  auto& b = *bands;
  int rc = three_bands(c.type) ? rqx_get_rgb_tile(f, b[0].data(), b[1].data(), b[2].data(), nullptr)
                               : rqx_get_tile(f, b[0].data(), nullptr);
  ASSERT_EQ(rc, 0) << std::hex << last_status();
  rqx_close(f);
  f = rqx_open_r(path.c_str());
  ASSERT_NE(f, nullptr);
  std::vector<std::vector<unsigned char>> rows(3, std::vector<unsigned char>(4 * kSolidTilesWidth, 0xEE));
  rc = three_bands(c.type) ? rqx_get_rgb_line(f, rows[0].data(), rows[1].data(), rows[2].data())
                           : rqx_get_line(f, rows[0].data());
  ASSERT_EQ(rc, 0) << std::hex << last_status();
  *line = rows[0];
  rqx_close(f);
}

// The sample value of band b's pixel as GDAL reports it (bilevel: 0 or 1).
int64_t sample_of(const SolidTilesSolidCase& c, size_t b) {
  if (c.type == RQX_DT_BILEVEL) return c.pixel[b][0] ? 1 : 0;
  int64_t v = 0;
  for (size_t i = c.pixel[b].size(); i-- > 0;) v = v * 256 + c.pixel[b][i];
  return v;
}

// GDAL's minimum and maximum of every band of the TIFF file: each band holds one value.
void expect_gdal_sees(const std::string& path, const SolidTilesSolidCase& c, size_t bands) {
  if (!have_tool("gdalinfo")) {
    std::printf("gdalinfo is missing: the TIFF files are not checked with GDAL\n");
    return;
  }
  int status = 0;
  std::string out = tool_output("gdalinfo -mm '" + path + "'", &status);
  ASSERT_EQ(status, 0) << out;
  std::string want;
  for (size_t b = 0; b < bands; ++b) {
    std::ostringstream line;
    line << "Computed Min/Max=" << sample_of(c, b) << ".000," << sample_of(c, b) << ".000";
    want += line.str() + "\n";
  }
  std::string got;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("Computed Min/Max=");
    if (at != std::string::npos) got += line.substr(at) + "\n";
  }
  EXPECT_EQ(got, want) << out;
}

TEST(SolidTiles, TheValueMeansTheSameInTiffAsInTheMakersFormat) {
  const SolidTilesSolidCase kCases[] = {
      {"grey 77", RQX_DT_BYTE, false, 77, {{77}}},
      {"grey 0x1FF", RQX_DT_BYTE, false, 0x1FF, {{0xFF}}},
      {"grey 0x4D0000", RQX_DT_BYTE, false, 0x4D0000, {{0}}},
      {"palette 200", RQX_DT_BYTE, true, 200, {{200}}},
      {"16-bit 0x1234", RQX_DT_SHORT, false, 0x1234, {{0x34, 0x12}}},
      {"32-bit 0x01020304", RQX_DT_INT32, false, 0x01020304, {{4, 3, 2, 1}}},
      {"bilevel 1", RQX_DT_BILEVEL, false, 1, {{0xFF}}},
      {"bilevel 0x10000", RQX_DT_BILEVEL, false, 0x10000, {{0xFF}}},
      {"bilevel 0", RQX_DT_BILEVEL, false, 0, {{0}}},
      {"rgb", RQX_DT_RGB, false, 0x102030, {{0x10}, {0x20}, {0x30}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::vector<unsigned char>> tiff_tile, calv_tile;
    std::vector<unsigned char> tiff_line, calv_line;
    write_and_read(dir.path("s.tif"), RQX_STD_TIFF, c, &tiff_tile, &tiff_line);
    write_and_read(dir.path("s.calv"), RQX_STD_CALV, c, &calv_tile, &calv_line);
    if (HasFatalFailure()) return;
    expect_gdal_sees(dir.path("s.tif"), c, tiff_tile.size());
    for (size_t b = 0; b < tiff_tile.size(); ++b) {
      const auto& px = c.pixel[b];
      std::vector<unsigned char> want;
      while (want.size() < tiff_tile[b].size()) want.insert(want.end(), px.begin(), px.end());
      EXPECT_EQ(tiff_tile[b], want) << "TIFF band " << b;
      EXPECT_EQ(calv_tile[b], want) << "maker's format band " << b;
    }
    size_t line_bytes = tile_row_bytes(c.type) * 2;
    std::vector<unsigned char> want_line;
    while (want_line.size() < line_bytes) want_line.insert(want_line.end(), c.pixel[0].begin(), c.pixel[0].end());
    EXPECT_EQ(std::vector<unsigned char>(tiff_line.begin(), tiff_line.begin() + long(line_bytes)), want_line)
        << "TIFF line";
    EXPECT_EQ(std::vector<unsigned char>(calv_line.begin(), calv_line.begin() + long(line_bytes)), want_line)
        << "maker's format line";
  }
}

}  // namespace
