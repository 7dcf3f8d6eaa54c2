// worldmap, the build tool that writes the viewer's world map (worldmap.dat): "points"
// lists the place at the centre of every map pixel with the pixel itself, for a coastline
// tool to keep the ones on land; "write" makes the land mask from the kept points and the
// four time-zone code planes, which give each column the nominal zone of its longitude
// (15 degrees to the hour, 180 degrees counted as 12 hours west).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "scout/sun.h"

namespace {

constexpr int kWmBands[6] = {16, 17, 19, 21, 29, 40};

// The place at the centre of pixel (x, y), in degrees east (-180..180) and north.
void wm_pixel_centre(int x, int y, double* lon, double* lat) {
  double l = 60 + (x - WORLD_MAP_FIRST_COLUMN + 0.5) * 359.0 / 360.0;
  while (l > 180) l -= 360;
  while (l < -180) l += 360;
  *lon = l;
  double d = std::fabs(y - WORLD_MAP_EQUATOR + 0.0), degrees = 0;
  int band = 0;
  while (band < 6 && d >= kWmBands[band]) {
    d -= kWmBands[band++];
    degrees += 15;
  }
  degrees = band < 6 ? degrees + d * 15 / kWmBands[band] : 89.9;
  if (degrees > 89.9) degrees = 89.9;
  *lat = y > WORLD_MAP_EQUATOR ? -degrees : degrees;
}

// The half-hour zone of a column's longitude: 2 x round(longitude / 15), 12 hours east
// counted as 12 hours west.
int wm_nominal_zone(int x) {
  double lon = 0, lat = 0;
  wm_pixel_centre(x, WORLD_MAP_EQUATOR, &lon, &lat);
  int hours = int(std::lround(lon / 15));
  if (hours >= 12) hours -= 24;
  return 2 * hours;
}

// The code that decodes at column x to the nominal zone (the nearest one when none does).
int wm_code_for_column(int x) {
  const int want = wm_nominal_zone(x);
  int best = 0, best_error = 1 << 20;
  for (int code = 0; code < 16; ++code) {
    int error = std::abs(zone_from_code(code, x) - want);
    if (error > 24) error = 48 - error;
    if (error < best_error) {
      best = code;
      best_error = error;
    }
  }
  return best;
}

void wm_write_row(FILE* out, const bool* on) {
  int x = 0;
  while (x < WORLD_MAP_COLUMNS) {
    int n = 1;
    while (x + n < WORLD_MAP_COLUMNS && on[x + n] == on[x] && n < WORLD_MAP_RUN_LENGTH) ++n;
    std::fputc((on[x] ? WORLD_MAP_RUN_ON : 0) | n, out);
    x += n;
  }
}

int wm_points(const char* path) {
  FILE* out = std::fopen(path, "w");
  if (!out) return 1;
  for (int y = 0; y < WORLD_MAP_ROWS; ++y)
    for (int x = 0; x < WORLD_MAP_COLUMNS; ++x) {
      double lon = 0, lat = 0;
      wm_pixel_centre(x, y, &lon, &lat);
      std::fprintf(out, "%.6f %.6f %d %d\n", lon, lat, x, y);
    }
  return std::fclose(out) == 0 ? 0 : 1;
}

int wm_write(const char* land_path, const char* path) {
  std::vector<bool> land(size_t(WORLD_MAP_ROWS) * WORLD_MAP_COLUMNS);
  FILE* in = std::fopen(land_path, "r");
  if (!in) return 1;
  double lon = 0, lat = 0;
  int x = 0, y = 0;
  while (std::fscanf(in, "%lf %lf %d %d", &lon, &lat, &x, &y) == 4)
    if (x >= 0 && x < WORLD_MAP_COLUMNS && y >= 0 && y < WORLD_MAP_ROWS)
      land[size_t(y) * WORLD_MAP_COLUMNS + x] = true;
  std::fclose(in);
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  bool row[WORLD_MAP_COLUMNS];
  for (int r = 0; r < WORLD_MAP_ROWS; ++r) {
    for (int c = 0; c < WORLD_MAP_COLUMNS; ++c) row[c] = land[size_t(r) * WORLD_MAP_COLUMNS + c];
    wm_write_row(out, row);
  }
  for (int bit = 8; bit >= 1; bit /= 2) {
    for (int c = 0; c < WORLD_MAP_COLUMNS; ++c) row[c] = (wm_code_for_column(c) & bit) != 0;
    for (int r = 0; r < WORLD_MAP_ROWS; ++r) wm_write_row(out, row);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "points") == 0) return wm_points(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "write") == 0) return wm_write(argv[2], argv[3]);
  std::fprintf(stderr, "usage: worldmap points OUT.txt | worldmap write LAND.txt OUT.dat\n");
  return 2;
}
