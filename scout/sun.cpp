// The sun's direction for a place and a moment, the calendar of the time-and-location
// values, and the world map: its pixel grid of uneven latitude bands and its run-length
// planes, the land mask and the four bits of each place's time-zone code.

#include "scout/sun.h"

#include <cmath>
#include <cstdlib>

#include "platform/paths.h"

namespace {

constexpr double kSunTwoPi = 6.283185307179586;
constexpr double kSunPi = 3.14159265358979323846;
constexpr double kSunSixtieth = 0.016666666666666666;
constexpr double kSunHourOfDay = 0.041666666666666664;
constexpr double kSunPerCentury = 2.7378507871321012e-05;  // one over 36525 days
// Radians in one arc second; it scales the nutation series, whose coefficients are in arc seconds.
constexpr double kSunArcSecond = 4.8481e-06;
// In radians, about 20.5 arc seconds; sun_direction takes it off the sun's longitude.
constexpr double kSunAberration = 0.00009931;
constexpr float kSunDegreePerArcSecondF = 0.00027777778f;
constexpr float kSunRadianPerDegreeF = 0.017453292f;
constexpr int kSunMinutesPerDay = 1440;
constexpr int kSunMinutesPerYear = 525600;
// Rows of the world map per 15 degrees of latitude, from the equator outward.
constexpr int kSunBands[6] = {16, 17, 19, 21, 29, 40};
// Six bands of 15 degrees reach from the equator to a pole and take 142 rows in all. Both map
// conversions must walk the same table to stay inverse to each other.
constexpr int kSunBandCount = 6;
constexpr int kSunBandDegrees = 15;

// The first index is sun_leap_year's 0 or 1, the second the month counted from 0.
constexpr int kSunMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                      {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Truncates toward zero, so a negative x keeps its sign: -1.25 gives -0.25. Taking whole turns out
// before multiplying by 360 keeps the angles small.
double sun_frac(double x) { return x - std::trunc(x); }
double sun_rad(double degrees) { return deg_to_rad(degrees); }
double sun_century(double day, int month, int year, double hour, double minute, double second) {
  return day_number(day, month, year, hour, minute, second) * kSunPerCentury;
}

}  // namespace

const char* const SUN_MONTH_NAMES[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};

double deg_to_rad(double degrees) { return degrees * 0.01745329252; }

// The sign of each part is dropped, so the result is never negative. For 1, 30, 36 it is 1 + (30 +
// 0.6) / 60 = 1.51.
double decimal_hours(double hour, double minute, double second) {
  return std::fabs(hour) + (std::fabs(minute) + std::fabs(second) * kSunSixtieth) * kSunSixtieth;
}

// A Julian day count less 2415020. For 1970 January 1, 00:00, m is 13 and y 1969, so b = -13, c =
// 25152 and e = 428, and the result is 25567 + 1 - 0.5 = 25567.5.
double day_number(double day, int month, int year, double hour, double minute, double second) {
  const double x = day + decimal_hours(hour, minute, second) * kSunHourOfDay;
  // The calendar has no year 0, so year -1 becomes 0 and the years run on without a gap.
  int y = year < 0 ? year + 1 : year;
  int m = month;
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (month < 3) {
    m = month + 12;
    y = y - 1;
  }
  double b = 0;
  // The Gregorian correction applies from 1582 October 15; earlier dates are taken in the Julian
  // calendar and keep b at 0.
  if (year > 1582 || (year == 1582 && (month > 10 || (month == 10 && x >= 15)))) {
    const double a = std::trunc(y / 100.0);
    b = 2 - a + std::trunc(a / 4);
  }
  // Truncation rounds a negative number up, so for negative years 0.75 is taken off first, which
  // gives the same whole day as rounding down: y = -1 gives -694391.
  const double c = y >= 0 ? std::trunc(365.25 * y) - 694025 : std::trunc(365.25 * y - 694025.75);
  // The extra 0.0001 keeps products that should be whole, such as 5 * 30.6 = 153, from being
  // truncated to one less.
  const double e = std::trunc(30.6001 * (m + 1));
  return (b + c + e) + x - 0.5;
}

double solve_kepler(double mean_anomaly, double eccentricity) {
  // Takes out whole turns; the factor is one over two pi. The sign of the anomaly is kept.
  const double m = mean_anomaly + (-kSunTwoPi) * std::trunc(mean_anomaly * 0.15915494309189535);
  double e = m;
  // Newton's method converges in a few steps for the sun's small eccentricity; the cap
  // only guards against a value that never settles.
  for (int step = 0; step < 100; ++step) {
    // The amount by which the current guess misses Kepler's equation, in radians.
    const double d = e - eccentricity * std::sin(e) - m;
    if (std::fabs(d) < 1e-6) break;
    e = e - d / (1 - eccentricity * std::cos(e));
  }
  // The half-angle formula needs an eccentricity from 0 to below 1. The arctangent limits the
  // result to -pi..pi, so it may be a full turn below the mean anomaly; sun_ecliptic_longitude
  // wraps its sum afterwards.
  return 2 * std::atan(std::sqrt((1 + eccentricity) / (1 - eccentricity)) * std::tan(e / 2));
}

double sun_ecliptic_longitude(double day, int month, int year, double hour, double minute,
                              double second) {
  const double t = sun_century(day, month, year, hour, minute, second), t2 = t * t;
  // The mean longitude, and below it the mean anomaly, both in degrees; t is in centuries from the
  // 1900 epoch.
  const double l = 360 * sun_frac(100.0021359 * t) + 0.0003025 * t2 + 279.69668;
  const double m1 = 360 * sun_frac(99.99736042 * t) - (0.00015 + 3.3e-06 * t) * t2 + 358.47583;
  const double ec = (-1.26e-07 * t - 4.18e-05) * t + 0.01675104;
  const double at = solve_kepler(sun_rad(m1), ec);
  const double a1 = sun_rad(360 * sun_frac(62.55209472 * t) + 153.23);
  const double b1 = sun_rad(360 * sun_frac(125.1041894 * t) + 216.57);
  const double c1 = sun_rad(360 * sun_frac(91.56766028 * t) + 312.69);
  const double d1 = sun_rad(360 * sun_frac(1236.853095 * t) - 0.00144 * t2 + 350.74);
  const double e1 = sun_rad(20.2 * t + 231.19);
  // Small periodic corrections to the longitude, in degrees, from the five angles above.
  const double d2 = 0.002 * std::cos(c1) + 0.00179 * std::sin(d1) + 0.00134 * std::cos(a1) +
                    0.00178 * std::sin(e1) + 0.00154 * std::cos(b1);
  // Mean longitude less mean anomaly is the direction of perigee, to which the true anomaly is
  // added. At t = 0 that is 279.69668 - 358.47583 = -78.77915 degrees, so the sum can be negative
  // and is wrapped below.
  double result = sun_rad(d2 - m1 + l) + at;
  while (result < 0) result += kSunTwoPi;
  while (result > kSunTwoPi) result -= kSunTwoPi;
  return result;
}

// Sine terms give the shift in longitude and cosine terms the shift in obliquity. Both results are
// in radians, ready to be added to the longitude and the obliquity.
void nutation(double day, int month, int year, double hour, double minute, double second,
              double* delta_psi, double* delta_eps) {
  const double t = sun_century(day, month, year, hour, minute, second), t2 = t * t;
  const double l1 = sun_rad(360 * sun_frac(100.0021358 * t) + 0.000303 * t2 + 279.6967);
  const double d1 = sun_rad(360 * sun_frac(1336.855231 * t) - 0.001133 * t2 + 270.4342);
  const double m1 = sun_rad(360 * sun_frac(99.99736056 * t) - 0.00015 * t2 + 358.4758);
  const double m2 = sun_rad(360 * sun_frac(1.325552359 * t) + 0.009192 * t2 + 296.1046);
  const double n1 = sun_rad(0.002078 * t2 - 360 * sun_frac(5.372616667 * t) + 259.1833);
  const double l2 = 2 * l1, d2 = 2 * d1, n2 = 2 * n1;
  using std::cos;
  using std::sin;
  *delta_psi = kSunArcSecond *
               ((-17.2327 - 0.01737 * t) * sin(n1) + (-1.2729 - 0.00013 * t) * sin(l2) +
                0.2088 * sin(n2) - 0.2037 * sin(d2) + (0.1261 - 0.00031 * t) * sin(m1) +
                0.0675 * sin(m2) - (0.0497 - 0.00012 * t) * sin(l2 + m1) -
                0.0342 * sin(d2 - n1) - 0.0261 * sin(d2 + m2) + 0.0214 * sin(l2 - m1) -
                0.0149 * sin(l2 - d2 + m2) + 0.0124 * sin(l2 - n1) + 0.0114 * sin(d2 - m2));
  *delta_eps = kSunArcSecond *
               ((9.21 + 0.00091 * t) * cos(n1) + (0.5522 - 0.00029 * t) * cos(l2) -
                0.0904 * cos(n2) + 0.0884 * cos(d2) + 0.0216 * cos(l2 + m1) +
                0.0183 * cos(d2 - n1) + 0.0113 * cos(d2 + m2) - 0.0093 * cos(l2 - m1) -
                0.0066 * cos(l2 - n1));
}

double obliquity(double day, int month, int year, double hour, double minute, double second) {
  const double t = sun_century(day, month, year, hour, minute, second);
  // In radians: about 23.45 degrees at the epoch, shrinking by some 46.8 arc seconds a century.
  return 0.409319755 - 4.848136811e-06 * t * (46.845 + t * (0.0059 - 0.00181 * t));
}

// Holds only for a body on the ecliptic, as the sun is here, since no ecliptic latitude enters the
// formulas.
void ecliptic_to_equatorial(double longitude, double day, int month, int year, double hour,
                            double minute, double second, double delta_eps,
                            double* right_ascension, double* declination) {
  const double eps = obliquity(day, month, year, hour, minute, second) + delta_eps;
  *declination = std::asin(std::sin(eps) * std::sin(longitude));
  double a = std::atan(std::tan(longitude) * std::cos(eps));
  // The arctangent loses the half of the circle, and the cosine's sign restores it: longitude 120
  // degrees gives about -57.8, then 122.2.
  if (std::cos(longitude) < 0) a += kSunPi;
  if (a > kSunTwoPi) a -= kSunTwoPi;
  if (a < 0) a += kSunTwoPi;
  *right_ascension = a;
}

double sidereal_time(double day, int month, int year, double hour, double minute, double second) {
  const double j0 = day_number(day, month, year, 0, 0, 0);
  // Day 0 of January is the last day of the previous year, so j0 - jy is the day's number within
  // the year.
  const double jy = day_number(0, 1, year, 0, 0, 0);
  const double t = jy * kSunPerCentury;
  const double r = 2400 * (t - 0.01 * (year - 1900)) + (2.581e-05 * t + 0.051262) * t + 6.6460656;
  const double t0 = r + 0.0657098 * (j0 - jy) - 24;
  // A solar hour is slightly longer than a sidereal one. For 1970 January 1, 00:00, t0 is about
  // -17.32, which the wrap below turns into 6.68 hours.
  double g = 1.002737908 * decimal_hours(hour, minute, second) + t0;
  if (g > 24) g -= 24;
  if (g < 0) g += 24;
  return g;
}

void equatorial_to_horizon(double right_ascension, double declination, double east_longitude,
                           double latitude, double day, int month, int year, double hour,
                           double minute, double second, double* altitude, double* azimuth) {
  const double g = sidereal_time(day, month, year, hour, minute, second);
  // The hour angle in radians. sun_rad treats the hours as degrees and the factor 15 then makes up
  // the difference: 6 hours become 90 degrees. It is left unwrapped because only its sine and
  // cosine are used.
  const double h = (sun_rad(g) + east_longitude / 15) * 15 - right_ascension;
  const double sin_a = std::cos(h) * std::cos(declination) * std::cos(latitude) +
                       std::sin(declination) * std::sin(latitude);
  const double a = std::asin(sin_a);
  // Rounding can carry the quotient a hair outside acos's domain at the poles and at the
  // zenith; the direction is then exact at the limit.
  double c = (std::sin(declination) - std::sin(a) * std::sin(latitude)) /
             (std::cos(a) * std::cos(latitude));
  if (c > 1) c = 1;
  if (c < -1) c = -1;
  double az = std::acos(c);
  // acos yields only 0 to pi, the eastern half. A positive sine means the body has passed the
  // meridian, so the azimuth, clockwise from north, is mirrored to the west.
  if (std::sin(h) > 0) az = kSunTwoPi - az;
  *altitude = a;
  *azimuth = az;
}

// The moment is universal time. Month comes before day here, while the functions it calls take day
// first. The chain runs from ecliptic longitude through right ascension and declination to
// altitude and azimuth, each step feeding the next.
void sun_direction(int month, int day, int year, int hour, int minute, int second,
                   double east_longitude, double latitude, float out[3]) {
  double dpsi = 0, deps = 0;
  nutation(day, month, year, hour, minute, second, &dpsi, &deps);
  const double lambda =
      sun_ecliptic_longitude(day, month, year, hour, minute, second) + dpsi - kSunAberration;
  double alpha = 0, delta = 0;
  ecliptic_to_equatorial(lambda, day, month, year, hour, minute, second, deps, &alpha, &delta);
  double a = 0, az = 0;
  equatorial_to_horizon(alpha, delta, east_longitude, latitude, day, month, year, hour, minute,
                        second, &a, &az);
  out[0] = float(std::cos(a) * std::sin(az));
  out[1] = float(std::cos(a) * std::cos(az));
  out[2] = float(std::sin(a));
}

// The sun turned into the model: n = -(north in degrees as a float times 0.017453292).
bool sun_to_model(const float enu[3], int32_t north_arc_seconds, float out[3]) {
  const float n = -(float(north_arc_seconds) * kSunDegreePerArcSecondF * kSunRadianPerDegreeF);
  const float c = std::cos(n), s = std::sin(n);
  // enu and out must be different arrays, because enu[0] is read again after out[0] is written.
  // With north at 324000 arc seconds (90 degrees), a sun due north comes out along +X.
  out[0] = c * enu[0] - s * enu[1];
  out[1] = enu[0] * s + c * enu[1];
  out[2] = enu[2];
  // A sun exactly on the horizon still counts as up.
  if (out[2] < 0) {
    out[0] = out[1] = out[2] = 0;
    return false;
  }
  return true;
}

// ---- Calendar ----

int sun_leap_year(int year) {
  const int y = std::abs(year);
  // Century years are leap only when divisible by 400: 1900 gives 0, 2000 gives 1.
  return (y % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

// The month indexes the table directly, so callers must keep it within 0-11.
int sun_month_length(int year, int month) { return kSunMonthDays[sun_leap_year(year)][month]; }

// The month comes out as 0-11 but the day from 1. sun_direction wants months 1-12.
void minutes_to_date(int32_t minutes, int* year, int* month, int* day, int* hour, int* minute) {
  int64_t t = minutes;
  int y = 1970;
  // Borrows whole years until the rest is not negative: -1 becomes 525599 minutes into 1969, which
  // is December 31, 23:59.
  while (t < 0) {
    y = y - 1;
    t += kSunMinutesPerYear + kSunMinutesPerDay * sun_leap_year(y);
  }
  int64_t days = t / kSunMinutesPerDay;
  while (days >= 365 + sun_leap_year(y)) {
    days -= 365 + sun_leap_year(y);
    y = y + 1;
  }
  int m = 0;
  while (m < 11 && days >= sun_month_length(y, m)) days -= sun_month_length(y, m++);
  *year = y;
  *month = m;
  *day = int(days) + 1;
  *hour = int(t / 60 - 24 * (t / kSunMinutesPerDay));
  *minute = int(t % 60);
}

int32_t date_to_minutes(int year, int month, int day, int hour, int minute) {
  int64_t t = 0;
  // At most one of these two loops runs, depending on which side of 1970 the year lies.
  for (int y = 1970; y < year; ++y) t += kSunMinutesPerYear + kSunMinutesPerDay * sun_leap_year(y);
  for (int y = year; y < 1970; ++y) t -= kSunMinutesPerYear + kSunMinutesPerDay * sun_leap_year(y);
  // Parts out of range are clamped, not carried over. Month 1 with day 31 in 1970 becomes February
  // 28, which at 00:00 is 58 days or 83520 minutes.
  month = month < 0 ? 0 : month > 11 ? 11 : month;
  for (int m = 0; m < month; ++m) t += int64_t(kSunMinutesPerDay) * sun_month_length(year, m);
  // Needs the month already clamped, as it indexes the month table.
  const int last = sun_month_length(year, month);
  day = day < 1 ? 1 : day > last ? last : day;
  hour = hour < 0 ? 0 : hour > 23 ? 23 : hour;
  minute = minute < 0 ? 0 : minute > 59 ? 59 : minute;
  t += int64_t(day - 1) * kSunMinutesPerDay + hour * 60 + minute;
  // The sum is kept in 64 bits, but the result holds only about 4083 years on either side of 1970.
  return int32_t(t);
}

// ---- Typed numbers ----

void parse_panel_number(const char* text, int* first, int* second) {
  *first = *second = 0;
  bool after_colon = false;
  for (const char* c = text; c && *c; ++c) {
    if (*c >= '0' && *c <= '9') {
      int& n = after_colon ? *second : *first;
      // Digits stop counting once the number has six of them, so it cannot overflow.
      if (n < 100000) n = n * 10 + (*c - '0');
    } else if (*c == ':') {
      after_colon = true;
    } else if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')) {
      *second = *c >= 'a' ? *c - 'a' + 'A' : *c;
      // The first letter ends the scan and replaces a second number already read: "10:30p" gives
      // 10 and 'P'.
      return;
    }
  }
}

// ---- World map ----

void map_pixel_to_location(int x, int y, int* longitude, int* latitude) {
  x = x < WORLD_MAP_FIRST_COLUMN ? WORLD_MAP_FIRST_COLUMN
      : x > WORLD_MAP_LAST_COLUMN ? WORLD_MAP_LAST_COLUMN
                                  : x;
  // Scales 361 columns onto 0-359 degrees counted from 60 east. Column 304 gives 301 * 359 / 360 =
  // 300, which is longitude 0.
  const int c = (x - WORLD_MAP_FIRST_COLUMN) * 359 / 360;
  *longitude = c < 300 ? c + 60 : c - 300;
  int d = std::abs(y - WORLD_MAP_EQUATOR);
  int lat = 0, band = 0;
  // Uses up whole bands, then interpolates in the one left over: 20 rows are 15 degrees plus 4 *
  // 15 / 17 = 3, so 18.
  while (band < kSunBandCount && d >= kSunBands[band]) {
    lat += kSunBandDegrees;
    d -= kSunBands[band++];
  }
  // Rows beyond the last band all count as 90 degrees, and the check keeps the index inside the
  // table.
  lat = band < kSunBandCount ? lat + d * kSunBandDegrees / kSunBands[band] : 90;
  *latitude = y > WORLD_MAP_EQUATOR ? -lat : lat;
}

void location_to_map_pixel(int longitude, int latitude, int* x, int* y) {
  // Degrees east of the map's left edge; longitude 59 becomes 359 and lands on the last column,
  // 363.
  int l = longitude - 60;
  if (l < 0) l += 360;
  int px = l * 360 / 359 + WORLD_MAP_FIRST_COLUMN;
  *x = px < WORLD_MAP_FIRST_COLUMN ? WORLD_MAP_FIRST_COLUMN
       : px > WORLD_MAP_LAST_COLUMN ? WORLD_MAP_LAST_COLUMN
                                    : px;
  int n = std::abs(latitude), rows = 0, band = 0;
  while (band < kSunBandCount && n >= kSunBandDegrees) {
    rows += kSunBands[band++];
    n -= kSunBandDegrees;
  }
  // At 90 degrees all the bands are used up and nothing is left to interpolate. Latitude 18 takes
  // 16 + 3 * 17 / 15 = 19 rows.
  if (band < kSunBandCount) rows += n * kSunBands[band] / kSunBandDegrees;
  // Rows count downward, so north is subtracted: latitude 18 is row 148 - 19 = 129. Far south runs
  // off the map, and -90 is held at the last row.
  if (latitude > 0) rows = -rows;
  rows += WORLD_MAP_EQUATOR;
  *y = rows < 0 ? 0 : rows > WORLD_MAP_ROWS - 1 ? WORLD_MAP_ROWS - 1 : rows;
}

bool read_world_map_plane(FILE* stream, world_map_run run, void* context) {
  for (int row = 0; row < WORLD_MAP_ROWS; ++row) {
    int column = 0;
    while (column < WORLD_MAP_COLUMNS) {
      const int byte = std::fgetc(stream);
      if (byte == EOF) return false;
      const int length = byte & WORLD_MAP_RUN_LENGTH;
      // A byte of 0x85 at column 10 reports columns 10 to 14 as on. A null run just skips the
      // plane. The last run of a row is not cut at the row's width.
      if (length > 0 && run) run(context, row, column, column + length - 1, (byte & WORLD_MAP_RUN_ON) != 0);
      column += length;
    }
  }
  return true;
}

namespace {
struct SunBitQuery {
  int x, y;
  bool on;
};
void sun_bit_run(void* context, int row, int first, int last, bool on) {
  auto* q = static_cast<SunBitQuery*>(context);
  if (row == q->y && first <= q->x && q->x <= last) q->on = on;
}
}  // namespace

bool world_map_plane_bit(FILE* stream, int x, int y, bool* on) {
  SunBitQuery q{x, y, false};
  // Reads on to the plane's end even after the pixel is found, so that the stream stands at the
  // next plane.
  const bool whole = read_world_map_plane(stream, sun_bit_run, &q);
  *on = whole && q.on;
  return whole;
}

int zone_from_code(int code, int x) {
  if (code == 9) code = 14;
  // 360 columns cover 48 half hours, so each is 7.5 columns wide. n is the distance from the
  // code's first place on the map.
  const int n = x - code * 15 / 2 - WORLD_MAP_FIRST_COLUMN;
  // A code recurs every 16 half hours, or 120 columns. Code 0 also fits the right edge, 360
  // columns along; without the fourth choice column 363 would give -8 instead of 8.
  const int choices = code <= 0 ? 4 : 3;
  int best = 0;
  for (int i = 1; i < choices; ++i)
    if (std::abs(n - 120 * i) < std::abs(n - 120 * best)) best = i;
  const int total = code + 16 * best;
  // The map starts at 60 east, 8 half hours ahead, and passes the date line after 16 more. Code 8
  // at column 303 has n = 240, so best is 2, the total 40 and the zone 0.
  return total < 16 ? total - 40 + 48 : total - 40;
}

bool world_map_zone(FILE* stream, int longitude, int latitude, int* half_hours) {
  int x = 0, y = 0;
  location_to_map_pixel(longitude, latitude, &x, &y);
  *half_hours = 0;
  int code = 0;
  // Each pass consumes one plane, so the bits must be taken in the file's order, 8 first.
  for (int bit = 8; bit >= 1; bit /= 2) {
    bool on = false;
    if (!world_map_plane_bit(stream, x, y, &on)) return false;
    if (on) code |= bit;
  }
  *half_hours = zone_from_code(code, x);
  return true;
}

bool world_map_file_zone(const char* path, int longitude, int latitude, int* half_hours) {
  *half_hours = 0;
  // Binary mode matters, since text mode on Windows would alter some run bytes.
  FILE* f = plat_fopen(path, "rb");
  if (!f) return false;
  // The first call skips the land mask, leaving the stream where world_map_zone expects it; the &&
  // keeps that order.
  const bool ok = read_world_map_plane(f, nullptr, nullptr) &&
                  world_map_zone(f, longitude, latitude, half_hours);
  std::fclose(f);
  return ok;
}
