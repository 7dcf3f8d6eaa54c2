// The colour mixer's arithmetic: its hue / whiteness / intensity model, the pure-hue
// reduction over the reciprocal table, and the reading of a typed field value.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "retoucher/mixer.h"

namespace {

constexpr int kMixerTop = 255;

std::array<int32_t, 256>& reciprocal_storage() {
  static std::array<int32_t, 256> table{};
  return table;
}

}  // namespace

void init_reciprocal_table() {
  auto& t = reciprocal_storage();
  // The storage starts zeroed, so entry 1 holding 16384 shows that the table is already built.
  if (t[1] == PURE_HUE_UNIT) return;
  t[0] = 0;
  for (int i = 1; i < 256; ++i) t[size_t(i)] = PURE_HUE_UNIT / i;
}

const std::array<int32_t, 256>& reciprocal_table() {
  init_reciprocal_table();
  return reciprocal_storage();
}

// With m = 255, (60, 40, 20) loses its grey to become (40, 20, 0), is multiplied by 16384 / 40 =
// 409, and scales down to (255, 127, 0). A grey input leaves a largest component of 0, whose table
// entry is 0, and so gives black.
void pure_hue(int* a, int* b, int* c, int m) {
  const int n = std::min({*a, *b, *c});
  *a -= n, *b -= n, *c -= n;
  const int x = std::max({*a, *b, *c});
  // An already pure colour at full scale is returned untouched, free of rounding.
  if (n == 0 && x == m) return;
  // Components past the table's levels (none of the callers gives them) count as 255.
  const int32_t r = reciprocal_table()[size_t(std::clamp(x, 0, kMixerTop))];
  *a *= r, *b *= r, *c *= r;
  if (m != PURE_HUE_UNIT) {
    const double f = double(m) / PURE_HUE_UNIT;
    *a = int(std::trunc(f * *a + 0.5));
    *b = int(std::trunc(f * *b + 0.5));
    *c = int(std::trunc(f * *c + 0.5));
  }
}

void mixer_rgb_to_hsi(double r, double g, double b, double* h, double* s, double* i) {
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // Subtracting the minimum leaves at least one component zero, and which one picks the third of
  // the hue circle: red is at 0, green at 1/3, blue at 2/3. Thus (1, 0.5, 0) gives hue 1/9, sat 0,
  // int 1.
  double rr = r - mn, gg = g - mn, bb = b - mn;
  const double sum = rr + gg + bb;
  if (sum != 0) rr /= sum, gg /= sum, bb /= sum;
  double k;
  if (bb == 0) k = gg;
  else if (rr == 0) k = bb + 1;
  else if (gg == 0) k = rr + 2;
  else k = sum;
  if (mx == 0) {
    *h = *s = *i = 0;
    return;
  }
  *h = k / 3;
  *s = mn / mx;
  *i = mx;
}

void mixer_hsi_to_rgb(double h, double s, double i, double* r, double* g, double* b) {
  const double e = 3 * h;
  double x, y, z;
  if (e > 2) x = e - 2, y = 0, z = 3 - e;
  else if (e <= 1) x = 1 - e, y = e, z = 0;
  else x = 0, y = 2 - e, z = e - 1;
  const double p = std::max({x, y, z});
  if (p == 0) {
    *r = *g = *b = 0;
    return;
  }
  // Dividing by the largest weight makes the strongest component come out as exactly the
  // intensity, up to rounding, whatever the whiteness.
  const double f = i * (1 - s) / p, grey = s * i;
  *r = grey + x * f;
  *g = grey + y * f;
  *b = grey + z * f;
}

int mixer_field_value(const std::string& text) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  // strtol sets errno on overflow but never clears it, so a stale ERANGE would otherwise be
  // mistaken for one.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 0);
  if (end == s) return 0;
  if (errno == ERANGE) return v < 0 ? 0 : kMixerTop;
  return int(std::clamp<long>(v, 0, kMixerTop));
}
