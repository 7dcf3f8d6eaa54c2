// The sun's direction against PyEphem's over places in both hemispheres and on both sides
// of 180 degrees and dates of two centuries, the day count at the Gregorian reform, the
// calendar of the time-and-location values, the world map's pixel grid and zone codes, and
// the world map the build makes (land where the coastlines put it, nominal zones).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scout/sun.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Moment {
  int year, month, day, hour, minute, second;
  double lon, lat;  // degrees east, north
};

TEST(SunDirection, AgreesWithPyEphem) {
  if (!std::fopen("/usr/bin/python3", "r")) GTEST_SKIP() << "no /usr/bin/python3";
  if (std::system("/usr/bin/python3 -c 'import ephem' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-ephem is not installed";
  const std::vector<Moment> cases = {
      {1900, 1, 1, 0, 0, 0, 0, 51.48},        {1900, 6, 21, 12, 0, 0, -74.0, 40.7},
      {1925, 3, 21, 6, 30, 0, 151.2, -33.9},  {1949, 12, 31, 23, 59, 59, 179.9, -17.7},
      {1950, 7, 4, 18, 0, 0, -179.9, 64.8},   {1969, 12, 31, 23, 59, 0, 139.7, 35.7},
      {1970, 1, 1, 0, 0, 0, -58.4, -34.6},    {1987, 9, 23, 9, 15, 30, 18.4, -33.9},
      {1999, 12, 31, 12, 0, 0, 77.2, 28.6},   {2000, 2, 29, 3, 0, 0, -122.4, 37.8},
      {2024, 6, 21, 12, 0, 0, 2.35, 48.85},   {2024, 12, 21, 16, 0, 0, 166.7, -77.8},
      {2050, 4, 15, 20, 45, 0, -157.9, 21.3}, {2071, 10, 1, 11, 0, 0, 36.8, -1.3},
      {2099, 12, 31, 23, 0, 0, -0.1, -51.7},  {2012, 3, 20, 12, 0, 0, 0.0, 0.5},
      {2010, 6, 21, 11, 45, 0, 45.0, 23.4},   {1935, 8, 14, 2, 5, 0, -100.0, -5.0},
  };
  std::string input;
  for (const Moment& m : cases) {
    char line[128];
    std::snprintf(line, sizeof line, "%d %d %d %d %d %d %.4f %.4f\n", m.year, m.month, m.day,
                  m.hour, m.minute, m.second, m.lon, m.lat);
    input += line;
  }
  const std::string in_path = testing::TempDir() + "sun_cases.txt";
  FILE* f = std::fopen(in_path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs(input.c_str(), f);
  std::fclose(f);
  const std::string command =
      "/usr/bin/python3 " SUN_EPHEM_SCRIPT " < " + in_path;
  FILE* p = popen(command.c_str(), "r");
  ASSERT_TRUE(p);
  for (const Moment& m : cases) {
    double e[3] = {};
    ASSERT_EQ(std::fscanf(p, "%lf %lf %lf", &e[0], &e[1], &e[2]), 3);
    double lon = m.lon < 0 ? m.lon + 360 : m.lon;  // the 0-359 eastward convention
    float v[3] = {};
    sun_direction(m.month, m.day, m.year, m.hour, m.minute, m.second, lon * kPi / 180,
                  m.lat * kPi / 180, v);
    const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    EXPECT_NEAR(len, 1.0, 1e-5);
    double dot = (v[0] * e[0] + v[1] * e[1] + v[2] * e[2]) / len;
    dot = dot > 1 ? 1 : dot;
    EXPECT_LT(std::acos(dot) * 180 / kPi, 0.05)
        << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":" << m.minute
        << " at " << m.lon << "," << m.lat;
  }
  EXPECT_EQ(pclose(p), 0);
}

// Days since 1899 December 31, 12:00, from the Julian dates of the calendar: the reform
// day 1582 October 15 (JD 2299160.5) takes the Gregorian correction, the day before it,
// October 14 of the old calendar (JD 2299169.5), does not.
TEST(SunDirection, DayNumberAtKnownJulianDates) {
  const struct {
    double day;
    int month, year;
    double hour;
    double expected;
  } cases[] = {
      {0, 1, 1900, 12, 0.0},
      {1, 1, 2000, 12, 2451545.0 - 2415020.0},
      {15, 10, 1582, 0, 2299160.5 - 2415020.0},
      {14, 10, 1582, 0, 2299169.5 - 2415020.0},
      {1, 1, 1970, 0, 2440587.5 - 2415020.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(day_number(c.day, c.month, c.year, c.hour, 0, 0), c.expected)
        << c.year << "-" << c.month << "-" << c.day;
}

// The sun on the horizon (z = 0, negative zero too) is day and kept; below it the vector
// is zero; a north 90 degrees clockwise from +Y puts east along -Y.
TEST(SunDirection, IntoTheModel) {
  const struct {
    float enu[3];
    int32_t north;
    bool day;
    float model[3];
  } cases[] = {
      {{0.6f, 0.8f, 0.0f}, 0, true, {0.6f, 0.8f, 0.0f}},
      {{0.6f, 0.8f, -0.0f}, 0, true, {0.6f, 0.8f, -0.0f}},
      {{0.6f, 0.0f, -0.8f}, 0, false, {0, 0, 0}},
      {{1.0f, 0.0f, 0.0f}, 90 * 3600, true, {0.0f, -1.0f, 0.0f}},
      {{0.0f, 1.0f, 0.5f}, 270 * 3600, true, {-1.0f, 0.0f, 0.5f}},
  };
  for (const auto& c : cases) {
    float out[3] = {9, 9, 9};
    EXPECT_EQ(sun_to_model(c.enu, c.north, out), c.day);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], c.model[k], 1e-6) << c.north;
  }
}

TEST(SunCalendar, MinutesAndDates) {
  const struct {
    int32_t minutes;
    int year, month, day, hour, minute;
  } cases[] = {
      {0, 1970, 0, 1, 0, 0},
      {-1, 1969, 11, 31, 23, 59},
      {-525600, 1969, 0, 1, 0, 0},
      {(365 + 365 + 31 + 28) * 1440 + 13 * 60 + 7, 1972, 1, 29, 13, 7},  // leap day
      {(365 + 365 + 366 + 365) * 1440, 1974, 0, 1, 0, 0},
      {int32_t(16436) * 1440 + 600, 2015, 0, 1, 10, 0},
  };
  for (const auto& c : cases) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    minutes_to_date(c.minutes, &y, &mo, &d, &h, &mi);
    EXPECT_EQ(y, c.year) << c.minutes;
    EXPECT_EQ(mo, c.month) << c.minutes;
    EXPECT_EQ(d, c.day) << c.minutes;
    EXPECT_EQ(h, c.hour) << c.minutes;
    EXPECT_EQ(mi, c.minute) << c.minutes;
    EXPECT_EQ(date_to_minutes(c.year, c.month, c.day, c.hour, c.minute), c.minutes);
  }
  // Out-of-range parts are clamped: day 31 of February 1971 is its 28th, hour 30 is 23.
  EXPECT_EQ(date_to_minutes(1971, 1, 31, 30, 75), date_to_minutes(1971, 1, 28, 23, 59));
  EXPECT_EQ(date_to_minutes(1970, -3, 0, -1, -1), 0);
  EXPECT_EQ(sun_month_length(2000, 1), 29);
  EXPECT_EQ(sun_month_length(1900, 1), 28);
  EXPECT_EQ(sun_month_length(-4, 1), 29);
}

TEST(SunCalendar, TypedNumbers) {
  const struct {
    const char* text;
    int first, second;
  } cases[] = {{" 75 W", 75, 'W'}, {"12:30", 12, 30}, {"  5 s", 5, 'S'}, {"1a2", 1, 'A'},
               {"", 0, 0},         {"0 W", 0, 'W'},   {"9:", 9, 0},       {" 1 2 ", 12, 0}};
  for (const auto& c : cases) {
    int first = -1, second = -1;
    parse_panel_number(c.text, &first, &second);
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(second, c.second) << c.text;
  }
}

TEST(SunWorldMap, PixelsAndLocations) {
  const struct {
    int x, y, lon, lat;
  } to_location[] = {
      {3, 148, 60, 0},    {0, 148, 60, 0},     {363, 148, 59, 0},  {303, 100, 359, 41},
      {123, 164, 179, -15}, {124, 200, 180, -45}, {200, 0, 256, 90}, {50, 276, 106, -84},
  };
  for (const auto& c : to_location) {
    int lon = -1, lat = -1;
    map_pixel_to_location(c.x, c.y, &lon, &lat);
    EXPECT_EQ(lon, c.lon) << c.x << "," << c.y;
    EXPECT_EQ(lat, c.lat) << c.x << "," << c.y;
  }
  const struct {
    int lon, lat, x, y;
  } to_pixel[] = {
      {60, 0, 3, 148}, {0, 0, 303, 148}, {59, 0, 363, 148}, {180, 15, 123, 132},
      {0, 90, 303, 6},  {0, -90, 303, 276}, {300, -45, 243, 200},
  };
  for (const auto& c : to_pixel) {
    int x = -1, y = -1;
    location_to_map_pixel(c.lon, c.lat, &x, &y);
    EXPECT_EQ(x, c.x) << c.lon << "," << c.lat;
    EXPECT_EQ(y, c.y) << c.lon << "," << c.lat;
  }
  // Zone code 0 at column 3 (60 degrees east) is four hours ahead, at column 123 (180
  // degrees) twelve hours behind; code 9 reads as 14.
  EXPECT_EQ(zone_from_code(0, 3), 8);
  EXPECT_EQ(zone_from_code(0, 123), -24);
  EXPECT_EQ(zone_from_code(9, 200), zone_from_code(14, 200));
}

// A map plane whose rows are one run each, cut short or with runs of no pixels, ends
// with the stream rather than reading on.
TEST(SunWorldMap, PlaneReaderStopsAtTheEnd) {
  std::vector<unsigned char> bytes;
  for (int row = 0; row < WORLD_MAP_ROWS; ++row) {
    bytes.push_back(0x80 | 100);
    bytes.push_back(0);  // a run of no pixels
    bytes.push_back(127);
    bytes.push_back(0x80 | 127);
    bytes.push_back(0x80 | 17);  // 371 columns
  }
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  ASSERT_TRUE(f);
  bool on = false;
  EXPECT_TRUE(world_map_plane_bit(f, 250, 40, &on));
  EXPECT_TRUE(on);
  std::rewind(f);
  EXPECT_TRUE(world_map_plane_bit(f, 150, 276, &on));
  EXPECT_FALSE(on);
  EXPECT_EQ(std::fgetc(f), EOF);
  std::fclose(f);
  bytes.resize(bytes.size() - 1);
  f = fmemopen(bytes.data(), bytes.size(), "rb");
  EXPECT_FALSE(world_map_plane_bit(f, 0, 0, &on));
  EXPECT_FALSE(on);
  std::fclose(f);
}

// The map the build makes: land and sea where the coastlines put them, and the nominal
// zone of each longitude (away from the half-way lines between zones).
TEST(SunWorldMap, BuiltMapHasLandAndNominalZones) {
  const std::string path = std::string(SCOUT_DATA_DIR) + "/worldmap.dat";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) GTEST_SKIP() << "no world map at " << path << " (gmt not installed)";
  const struct {
    int lon, lat;
    bool land;
  } places[] = {
      {20, 0, true},   {330, 0, false},  {200, 0, false}, {260, 40, true},  {100, 60, true},
      {135, -25, true}, {300, -10, true}, {60, -40, false}, {320, 75, true}, {30, -80, true},
  };
  for (const auto& p : places) {
    int x = 0, y = 0;
    location_to_map_pixel(p.lon, p.lat, &x, &y);
    std::rewind(f);
    bool on = false;
    ASSERT_TRUE(world_map_plane_bit(f, x, y, &on));
    EXPECT_EQ(on, p.land) << p.lon << "," << p.lat;
  }
  std::fclose(f);
  for (int lon = 0; lon < 360; ++lon) {
    const int east = lon > 180 ? lon - 360 : lon;
    if (std::fabs(std::fmod(std::fabs(east) + 7.5, 15.0)) < 1.5 ||
        std::fabs(std::fmod(std::fabs(east) + 7.5, 15.0)) > 13.5)
      continue;
    int hours = int(std::lround(east / 15.0));
    if (hours == 12) hours = -12;
    for (int lat : {-60, 0, 45}) {
      int half_hours = 99;
      ASSERT_TRUE(world_map_file_zone(path.c_str(), lon, lat, &half_hours));
      EXPECT_EQ(half_hours, 2 * hours) << lon << "," << lat;
    }
  }
  int half_hours = 7;
  EXPECT_FALSE(world_map_file_zone((path + ".missing").c_str(), 0, 0, &half_hours));
  EXPECT_EQ(half_hours, 0);
}

}  // namespace
