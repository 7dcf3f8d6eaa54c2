// The sun's direction for a place and a moment (a fixed chain of low-precision formulas on
// the day count from 1900 January 0.5), the calendar conversions of the time-and-location
// values, the world map's pixel grid and its run-length file with the time-zone codes, and
// the keyins that set the primary view's lighting.
#pragma once

#include <cstdint>
#include <cstdio>

struct menu_entry;

// ---- Astronomy ----
double deg_to_rad(double degrees);
double decimal_hours(double hour, double minute, double second);
// Days since 1899 December 31, 12:00.
double day_number(double day, int month, int year, double hour, double minute, double second);
// True anomaly from the mean anomaly (radians) and the eccentricity.
double solve_kepler(double mean_anomaly, double eccentricity);
double sun_ecliptic_longitude(double day, int month, int year, double hour, double minute,
                              double second);
void nutation(double day, int month, int year, double hour, double minute, double second,
              double* delta_psi, double* delta_eps);
double obliquity(double day, int month, int year, double hour, double minute, double second);
void ecliptic_to_equatorial(double longitude, double day, int month, int year, double hour,
                            double minute, double second, double delta_eps,
                            double* right_ascension, double* declination);
// Greenwich sidereal time in hours.
double sidereal_time(double day, int month, int year, double hour, double minute, double second);
void equatorial_to_horizon(double right_ascension, double declination, double east_longitude,
                           double latitude, double day, int month, int year, double hour,
                           double minute, double second, double* altitude, double* azimuth);
// Unit vector to the sun as (east, north, up); month 1-12, longitude east and latitude in
// radians.
void sun_direction(int month, int day, int year, int hour, int minute, int second,
                   double east_longitude, double latitude, float out[3]);

// ---- Calendar of the time-and-location values (minutes since 1970 January 1, 00:00) ----
int sun_leap_year(int year);
int sun_month_length(int year, int month);  // month 0-11
extern const char* const SUN_MONTH_NAMES[12];
void minutes_to_date(int32_t minutes, int* year, int* month, int* day, int* hour, int* minute);
int32_t date_to_minutes(int year, int month, int day, int hour, int minute);

// ---- World map ----
constexpr int WORLD_MAP_ROWS = 277;
constexpr int WORLD_MAP_COLUMNS = 371;  // a row ends once its runs reach this many columns
constexpr int WORLD_MAP_EQUATOR = 148;
constexpr int WORLD_MAP_FIRST_COLUMN = 3;  // 60 degrees east
constexpr int WORLD_MAP_LAST_COLUMN = 363;
constexpr int WORLD_MAP_PLANES = 5;  // the land mask, then the zone code's bits 8, 4, 2, 1
constexpr uint8_t WORLD_MAP_RUN_ON = 0x80;
constexpr uint8_t WORLD_MAP_RUN_LENGTH = 0x7F;
constexpr const char* WORLD_MAP_FILE = "/scout/worldmap.dat";  // under the suite root

// Longitude 0-359 degrees east and latitude -90..90 of a map pixel, and back.
void map_pixel_to_location(int x, int y, int* longitude, int* latitude);
void location_to_map_pixel(int longitude, int latitude, int* x, int* y);

// Reads one plane's runs from the stream: for each row, calls `run` with the row, the first
// and last column and whether the run is on (runs of no pixels are not reported). False
// when the stream ends before the plane's last row.
using world_map_run = void (*)(void* context, int row, int first, int last, bool on);
bool read_world_map_plane(FILE* stream, world_map_run run, void* context);
// Whether column x of row y is on in the next plane of the stream (the plane is read
// whole); false in *on and false returned when the plane is cut short.
bool world_map_plane_bit(FILE* stream, int x, int y, bool* on);
// The zone in half hours from a code read at column x (the decoding of the map's codes).
int zone_from_code(int code, int x);
// The time zone, in half hours to add to universal time, of the place at longitude and
// latitude, read from a stream positioned after the land mask. False when a plane is cut
// short (*half_hours is then 0).
bool world_map_zone(FILE* stream, int longitude, int latitude, int* half_hours);
// The whole map file: the zone of a place (false for a missing or cut-short file).
bool world_map_file_zone(const char* path, int longitude, int latitude, int* half_hours);

// ---- Commands and lighting ----
// Recomputes the sun from the design file's time-and-location values and stores it.
void update_sun_light();
// The sun turned from (east, north, up) into the model by the north angle in arc seconds
// (clockwise from the model's +Y seen from above); false (and a zero vector) below the
// horizon.
bool sun_to_model(const float enu[3], int32_t north_arc_seconds, float out[3]);
// Whether the last update found the sun below the horizon.
int sun_night();
void cmd_pl_sun(menu_entry* entry);
// The land of the world map drawn with its top-left corner at (x, y) of the window.
void draw_world_map(int win, int x, int y);
// A panel text's number, and after a ':' its second number, or the first letter typed
// (upper case) as the second value; other characters are skipped.
void parse_panel_number(const char* text, int* first, int* second);
void sun_position_panel();
void place_north_arrow(struct viewer_view* view);
void cmd_pl_light(menu_entry* entry);
void cmd_s_pl_light(menu_entry* entry);
void cmd_s_ambient(menu_entry* entry);
void cmd_s_fog(menu_entry* entry);
void cmd_s_bright(menu_entry* entry);
