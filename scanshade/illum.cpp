// Illumination: the colour of one visible sample from its material and the view's lights.
// Runs on every rendering thread at once; it reads the thread's own sample state, the
// light list and the view values (unchanged during a band) and writes only the sample
// record it is given. Shadows and ray-traced reflections are not part of this model.
#include "scanshade/illum.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "pen/bumpmap.h"
#include "scanshade/frames.h"
#include "scanshade/scan.h"
#include "tiler/tiler.h"
#include "util/qzvals.h"
#include "util/vec3.h"

// Shading runs for every visible sample. At -O2 the compiler keeps its short loops over
// vector and colour components as loops; unrolled, shading takes about a sixth less
// time. The arithmetic and its order stay the same.
#define UNROLLED _Pragma("GCC unroll 4")

namespace {

float ambient_level = 0.0f;

inline float power(float x, int n) {
  float result = 1.0f;
  while (n > 0) {
    if (n & 1) result *= x;
    x *= x;
    n >>= 1;
  }
  return result;
}

// The highlight exponent of a finish: the integer part of 15 times it, at least 1. A
// palette may give any finite finish; one too large for an int gives the largest
// exponent, a highlight as sharp as it gets, rather than an undefined conversion.
inline int highlight_exponent(float finish) {
  const float e = finish * 15.0f;
  if (!(e >= 1.0f)) return 1;
  return e < 2147483648.0f ? (int)e : INT_MAX;
}

// The reader keeps level n (1-64) at bit n - 1 of the two words, so level 0 (stored as
// 64) is bit 31 of the second word.
inline int on_level(const PWRF_LIGHT* light, int level) {
  const int bit = level == 0 ? 63 : level - 1;
  const uint32_t word = bit < 32 ? light->levels_lo : light->levels_hi;
  return (word >> (bit % 32)) & 1u;
}

// ---- Several samples at once --------------------------------------------------------
// The same model for four samples side by side, one sample a lane: every lane goes
// through the operations of the one-sample code above in the same order and precision,
// so each lane's result is that code's result bit for bit. Where the one-sample code
// leaves a step out (a light that does not reach the sample, a highlight that does not
// show), the lane works the step out too and keeps its old value.

static_assert(sizeof(real) == sizeof(float), "the lanes hold the symbology's reals");
constexpr int kLanes = 4;
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));  // all ones or all zeros a lane
typedef int32_t LaneInts __attribute__((vector_size(16)));

inline Lanes lanes_of(float v) { return Lanes{v, v, v, v}; }

// a in the lanes of mask, else b.
inline Lanes pick(LaneMask mask, Lanes a, Lanes b) {
  return (Lanes)(((LaneMask)a & mask) | ((LaneMask)b & ~mask));
}

inline float pick(bool mask, float a, float b) { return mask ? a : b; }

// A constant in the value type of a sample (float) or of four (Lanes).
template <class V>
V constant(float v) {
  if constexpr (std::is_same_v<V, Lanes>)
    return lanes_of(v);
  else
    return v;
}

inline bool any_lane(LaneMask mask) {
#if defined(__SSE__)
  return _mm_movemask_ps((__m128)mask) != 0;
#else
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

inline Lanes lanes_sqrt(Lanes v) {
#if defined(__SSE__)
  return (Lanes)_mm_sqrt_ps((__m128)v);
#else
  Lanes r;
  for (int j = 0; j < kLanes; ++j) r[j] = std::sqrt(v[j]);
  return r;
#endif
}

inline Lanes lanes_dot(const Lanes a[3], const Lanes b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline Lanes power(Lanes x, int n) {
  Lanes result = lanes_of(1.0f);
  while (n > 0) {
    if (n & 1) result *= x;
    x *= x;
    n >>= 1;
  }
  return result;
}

// What the lights add up to for one sample.
struct LightSums {
  float specular[3] = {0, 0, 0};
  float diffuse[3] = {0, 0, 0};
  float ambient[3];
  int exponent;
  float point[3];
  float normal[3];
  float view[3];  // unit view vector
  int level;      // element level 0-63
};

// Spot cone and distance attenuation of a light that is not parallel, for one sample
// (V float) or four (V Lanes).
template <class V>
V light_factor(const PWRF_LIGHT* light, const V to_light[3], V d2, V distance) {
  const unsigned flags = light->type_flags;
  V f = constant<V>(1.0f);
  if (flags & (PWRF_LT_SPOT | PWRF_LT_CELL_SPOT)) {
    const float d[3] = {light->direction[0], light->direction[1], light->direction[2]};
    const V a = -(d[0] * to_light[0] + d[1] * to_light[1] + d[2] * to_light[2]);
    V inside;
    if (flags & PWRF_LT_SPOT) {
      inside = power(a, light->dispersion);
    } else {
      const V band = (a - light->cos_half_cone) / (light->cos_inner - light->cos_half_cone);
      inside = pick(a < light->cos_inner, band, f);
    }
    f = pick(a < light->cos_half_cone, constant<V>(0.0f), inside);
  }
  if (flags & PWRF_LT_R2)
    f = f * light->radius * light->radius / d2;
  else if (flags & PWRF_LT_R1)
    f = f * light->radius / distance;
  else if (flags & PWRF_LT_ATTENUATED)
    f = f / (distance / light->radius + 1.0f);
  return f;
}

void add_light(const PWRF_LIGHT* light, LightSums& sums) {
  const unsigned flags = light->type_flags;
  const bool parallel = (flags & PWRF_LT_VECTOR) != 0;
  const float colour[3] = {light->red, light->green, light->blue};
  float lv[3];
  UNROLLED
  for (int i = 0; i < 3; ++i)
    lv[i] = parallel ? -light->direction[i] : light->location[i] - sums.point[i];

  // Inside a sphere light everything is fully lit, whatever its level or facing.
  if ((flags & (PWRF_LT_VECTOR | PWRF_LT_LUMINAIRE)) == PWRF_LT_LUMINAIRE &&
      light->radius_sq >= vec3::dot(lv, lv)) {
    UNROLLED
    for (int i = 0; i < 3; ++i) {
      sums.diffuse[i] += colour[i] * 255.0f;
      sums.specular[i] += colour[i] * 255.0f;
    }
    return;
  }
  if (!on_level(light, sums.level)) return;
  float cos_theta = vec3::dot(sums.normal, lv);
  if (cos_theta <= 0.0f) return;

  float d2 = 0.0f, distance = 0.0f;
  if (!parallel) {
    d2 = vec3::dot(lv, lv);
    if (d2 < 1.0f) d2 = 1.0f;  // a light closer than one unit counts as one unit away
    distance = std::sqrt(d2);
    UNROLLED
    for (float& c : lv) c /= distance;
    cos_theta /= distance;
  }
  float reflected[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) reflected[i] = 2.0f * cos_theta * sums.normal[i] - lv[i];
  const float highlight = -vec3::dot(reflected, sums.view);

  const float f = parallel ? 1.0f : light_factor(light, lv, d2, distance);
  float c[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) c[i] = f * 255.0f * colour[i];
  if (flags & PWRF_LT_AMBIENT) {
    UNROLLED
    for (int i = 0; i < 3; ++i) sums.ambient[i] += cos_theta * c[i];
    return;
  }
  UNROLLED
  for (int i = 0; i < 3; ++i) sums.diffuse[i] += cos_theta * c[i];
  if (highlight > 0.0f) {
    const float p = power(highlight, sums.exponent);
    UNROLLED
    for (int i = 0; i < 3; ++i) sums.specular[i] += p * c[i];
  }
}

inline void screen_to_world(float p[3]) {
  const float q[4] = {p[0], p[1], p[2], 1.0f};
  float r[4];
  UNROLLED
  for (int i = 0; i < 4; ++i)
    r[i] = QZ_p_toworld[i][0] * q[0] + QZ_p_toworld[i][1] * q[1] + QZ_p_toworld[i][2] * q[2] +
           QZ_p_toworld[i][3] * q[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) p[i] = r[i] / r[3];
}

// The unit normal of the surface directions U and V. A polygon gives the same two
// directions for all its samples, so the thread keeps the last result (keyed on the exact
// bits of U and V).
struct FaceNormal {
  float U[3] = {0, 0, 0}, V[3] = {0, 0, 0};
  float N[3] = {0, 0, 0};
};
thread_local FaceNormal last_face_normal;

// Whether two vectors hold the same bits. The first was just stored float by float (by
// the attribute function) and is read float by float too: a read of two at once cannot
// take them from the pending stores and waits for the stores to complete. Atomic reads
// are never merged into wider ones.
inline bool same_bits(float a[3], const float b[3]) {
  UNROLLED
  for (int i = 0; i < 3; ++i) {
    const float fresh = std::atomic_ref<float>(a[i]).load(std::memory_order_relaxed);
    if (std::bit_cast<uint32_t>(fresh) != std::bit_cast<uint32_t>(b[i])) return false;
  }
  return true;
}

void face_normal(float U[3], float V[3], float N[3]) {
  FaceNormal& last = last_face_normal;
  if (!same_bits(U, last.U) || !same_bits(V, last.V)) {
    std::memcpy(last.U, U, sizeof last.U);
    std::memcpy(last.V, V, sizeof last.V);
    vec3::cross(U, V, last.N);
    vec3::normalize(last.N);  // a normal without length stays zero
  }
  std::memcpy(N, last.N, sizeof last.N);
}

// The unit view vector of W (zero when W has no length); returns W's length.
inline float unit_view(const float W[3], float Vh[3]) {
  const float dist = vec3::length(W);
  UNROLLED
  for (int i = 0; i < 3; ++i) Vh[i] = 0.0f;
  if (dist > 0.0f)
    UNROLLED
    for (int i = 0; i < 3; ++i) Vh[i] = W[i] / dist;
  return dist;
}

// The same for a parallel projection, where W is the view direction for every sample:
// the thread keeps the last result, keyed on the exact bits of W.
struct UnitView {
  float W[3] = {0, 0, 0};
  float Vh[3] = {0, 0, 0};
  float dist = 0.0f;
};
thread_local UnitView last_unit_view;

float kept_unit_view(float W[3], float Vh[3]) {
  UnitView& last = last_unit_view;
  if (!same_bits(W, last.W)) {
    std::memcpy(last.W, W, sizeof last.W);
    last.dist = unit_view(W, last.Vh);
  }
  std::memcpy(Vh, last.Vh, sizeof last.Vh);
  return last.dist;
}

struct LaneSums {
  // The ambient sums lie between the two that start at zero, which are then set by
  // plain stores rather than one block fill (slower to start than it takes).
  Lanes specular[3], ambient[3], diffuse[3];
  int exponent;
  Lanes point[3], normal[3], view[3];
  int level;
};

void lanes_add_light(const PWRF_LIGHT* light, LaneSums& sums) {
  const unsigned flags = light->type_flags;
  const bool parallel = (flags & PWRF_LT_VECTOR) != 0;
  const float colour[3] = {light->red, light->green, light->blue};
  Lanes lv[3];
  UNROLLED
  for (int i = 0; i < 3; ++i)
    lv[i] = parallel ? lanes_of(-light->direction[i]) : light->location[i] - sums.point[i];

  LaneMask on = lanes_of(0.0f) == lanes_of(0.0f);
  if ((flags & (PWRF_LT_VECTOR | PWRF_LT_LUMINAIRE)) == PWRF_LT_LUMINAIRE) {
    const LaneMask inside = light->radius_sq >= lanes_dot(lv, lv);
    UNROLLED
    for (int i = 0; i < 3; ++i) {
      sums.diffuse[i] = pick(inside, sums.diffuse[i] + colour[i] * 255.0f, sums.diffuse[i]);
      sums.specular[i] = pick(inside, sums.specular[i] + colour[i] * 255.0f, sums.specular[i]);
    }
    on = ~inside;
  }
  if (!on_level(light, sums.level)) return;
  Lanes cos_theta = lanes_dot(sums.normal, lv);
  on &= ~(cos_theta <= 0.0f);
  if (!any_lane(on)) return;

  Lanes d2 = lanes_of(0.0f), distance = lanes_of(0.0f);
  if (!parallel) {
    d2 = lanes_dot(lv, lv);
    d2 = pick(d2 < 1.0f, lanes_of(1.0f), d2);
    distance = lanes_sqrt(d2);
    UNROLLED
    for (Lanes& c : lv) c /= distance;
    cos_theta /= distance;
  }
  Lanes reflected[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) reflected[i] = 2.0f * cos_theta * sums.normal[i] - lv[i];
  const Lanes highlight = -lanes_dot(reflected, sums.view);

  const Lanes f = parallel ? lanes_of(1.0f) : light_factor(light, lv, d2, distance);
  Lanes c[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) c[i] = f * 255.0f * colour[i];
  if (flags & PWRF_LT_AMBIENT) {
    UNROLLED
    for (int i = 0; i < 3; ++i)
      sums.ambient[i] = pick(on, sums.ambient[i] + cos_theta * c[i], sums.ambient[i]);
    return;
  }
  UNROLLED
  for (int i = 0; i < 3; ++i)
    sums.diffuse[i] = pick(on, sums.diffuse[i] + cos_theta * c[i], sums.diffuse[i]);
  const LaneMask shows = on & (highlight > 0.0f);
  if (any_lane(shows)) {
    const Lanes p = power(highlight, sums.exponent);
    UNROLLED
    for (int i = 0; i < 3; ++i)
      sums.specular[i] = pick(shows, sums.specular[i] + p * c[i], sums.specular[i]);
  }
}

// What the samples of one material share when they can be shaded side by side: the
// effective symbology (the same for every sample: no texture, bump map or Fresnel term
// makes it depend on the sample), no environment reflection, and the colour flags and
// transmission that follow from it.
struct SharedShading {
  SYMBOLOGY E;
  int exponent;
  int level;  // element level 0-63
  uint8_t flags;
};

bool shared_shading(const PEN_ATOM* atom, SharedShading& out) {
  if (!atom || pen_texture_needed(atom)) return false;
  SYMBOLOGY& E = out.E;
  if (pen_atom_refer_2a(atom, 0, 0, 0, &E)) return false;
  if ((E.flags & SYMB_FRESNEL) || E.raster || !(QZ_rfl_thrsh >= E.reflect)) return false;
  out.exponent = highlight_exponent(E.finish);
  out.level = atom->id & 63;
  uint8_t transmit[3] = {0, 0, 0};
  if (!(E.transmit < 0.003921569f)) {
    for (int i = 0; i < 3; ++i) {
      const float b = E.transmit * 255.0f * E.color[i];
      transmit[i] = (uint8_t)(b >= 255.0f ? 255 : b > 0.0f ? (int)b : 0);
    }
  }
  out.flags = 0;
  if (opt_genglimfile && E.pen != -1) out.flags |= FRAG_PENTONE;
  if (transmit[0] || transmit[1] || transmit[2]) out.flags |= FRAG_TRANSMITS;
  return true;
}

// Four samples (lanes past count repeat the last sample) into colour words.
void shade_lanes(IMAGE* image, const SharedShading& shared, const float* x, const float* y,
                 const float* z, int count, ATTRIBUTE_FN attribute, void* record,
                 uint32_t* word) {
  const SYMBOLOGY& E = shared.E;
  Lanes sx, sy, sz;
  for (int j = 0; j < kLanes; ++j) {
    const int from = j < count ? j : count - 1;
    sx[j] = x[from];
    sy[j] = y[from];
    sz[j] = z[from];
  }
  Lanes r[4];
  UNROLLED
  for (int i = 0; i < 4; ++i)
    r[i] = QZ_p_toworld[i][0] * sx + QZ_p_toworld[i][1] * sy + QZ_p_toworld[i][2] * sz +
           QZ_p_toworld[i][3] * 1.0f;
  Lanes point[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) point[i] = r[i] / r[3];

  Lanes N[3], G[3];
  // A polygon's surface directions and face normal are the same at every point (only u
  // and v, which these samples do not keep, change): one call serves the four.
  const int calls = attribute == polygon_plane_refer ? 1 : kLanes;
  for (int j = 0; j < calls; ++j) {
    float u = 0, v = 0, U[3] = {0, 0, 0}, V[3] = {0, 0, 0}, g[3] = {0, 0, 0}, n[3];
    if (attribute) attribute(record, point[0][j], point[1][j], point[2][j], &u, &v, U, V, g);
    face_normal(U, V, n);
    for (int i = 0; i < 3; ++i) {
      N[i][j] = n[i];
      G[i][j] = g[i];
    }
  }
  if (calls == 1)
    for (int i = 0; i < 3; ++i) {
      N[i] = lanes_of(N[i][0]);
      G[i] = lanes_of(G[i][0]);
    }

  Lanes Vh[3], dist;
  if (QZ_perspect) {
    Lanes W[3];
    UNROLLED
    for (int i = 0; i < 3; ++i) W[i] = point[i] - QZ_eye[i];
    dist = lanes_sqrt(lanes_dot(W, W));
    const LaneMask away = dist > 0.0f;
    UNROLLED
    for (int i = 0; i < 3; ++i) Vh[i] = pick(away, W[i] / dist, lanes_of(0.0f));
  } else {
    float W[3], vh[3];
    for (int i = 0; i < 3; ++i) W[i] = QZ_view[2][i];
    dist = lanes_of(kept_unit_view(W, vh));
    for (int i = 0; i < 3; ++i) Vh[i] = lanes_of(vh[i]);
  }

  const LaneMask behind = lanes_dot(G, Vh) >= 0.0f;
  UNROLLED
  for (Lanes& c : G) c = pick(behind, -c, c);
  const LaneMask away = lanes_dot(N, G) < 0.0f;
  UNROLLED
  for (Lanes& c : N) c = pick(away, -c, c);

  LaneSums sums;
  for (int i = 0; i < 3; ++i) {
    sums.specular[i] = sums.diffuse[i] = lanes_of(0.0f);
    sums.ambient[i] = lanes_of(ambient_level);
    sums.point[i] = point[i];
    sums.normal[i] = N[i];
    sums.view[i] = Vh[i];
  }
  sums.exponent = shared.exponent;
  sums.level = shared.level;
  for (const PWRF_LIGHT* light = image ? image->lights : nullptr; light; light = light->next)
    lanes_add_light(light, sums);

  const float env = 0.0f;  // no environment reflection
  Lanes out[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) {
    const Lanes ad = E.ambient * sums.ambient[i] + E.diffuse * sums.diffuse[i];
    const Lanes sp = E.specular * sums.specular[i];
    const Lanes lit = E.specular_color[i] * sp + E.color[i] * ad + env;
    if (QZ_fog == 0.0f) {
      out[i] = lit * QZ_brightness;
    } else {
      Lanes f;
      for (int j = 0; j < kLanes; ++j) f[j] = QZ_fog_factor(dist[j]);
      const Lanes m = f * QZ_brightness;
      const float fog = image ? image->fog[i] : 0.0f;
      out[i] = lit * m + fog * (1.0f - E.color[i] * E.transmit) * (1.0f - f);
    }
  }
  // illum_colour_bytes, lane by lane.
  Lanes largest = out[0];
  largest = pick(out[1] > largest, out[1], largest);
  largest = pick(out[2] > largest, out[2], largest);
  const LaneMask over = largest > 255.0f;
  const Lanes scale = 255.0f / largest;
  LaneInts bytes[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) {
    Lanes v = pick(over, out[i] * scale, out[i]);
    v = pick(v > 0.0f, v, lanes_of(0.0f));
    const LaneMask below = v < 255.0f;
    // Only values below 255 are converted (truncated towards zero); the rest are 255.
    const LaneInts whole = __builtin_convertvector(pick(below, v, lanes_of(0.0f)), LaneInts);
    bytes[i] = (whole & below) | (LaneInts{255, 255, 255, 255} & ~below);
  }
  const LaneInts words = (int32_t)shared.flags << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
  for (int j = 0; j < count; ++j) word[j] = (uint32_t)words[j];
}

}  // namespace

void place_ambient(double ambient) { ambient_level = (float)(ambient * 255.0); }
float illum_ambient_level() { return ambient_level; }


void QZ_screen_to_world(float p[3]) { screen_to_world(p); }

void QZ_screen_to_world_point(float p[3]) { QZ_screen_to_world(p); }

int illum_light_on_level(const PWRF_LIGHT* light, int level) { return on_level(light, level); }

void illuminate_samples(IMAGE* image, int count, const float* x, const float* y, const float* z,
                        ATTRIBUTE_FN attribute, void* record, uint32_t* word, bool* drawn) {
  if (count <= 0) return;
  ZBT& state = zbt;  // one look-up of the thread's sample state
  SharedShading shared;
  if (!shared_shading(state.atom, shared)) {
    for (int j = 0; j < count; ++j) {
      state.x = x[j];
      state.y = y[j];
      state.z = z[j];
      FRAGMENT sample{};
      drawn[j] = illuminate(image, &sample, attribute, record) == 0;
      word[j] = frag_colour_word(sample);
    }
    return;
  }
  for (int j = 0; j < count; j += kLanes)
    shade_lanes(image, shared, x + j, y + j, z + j, std::min(kLanes, count - j), attribute,
                record, word + j);
  for (int j = 0; j < count; ++j) drawn[j] = true;
  state.x = x[count - 1];
  state.y = y[count - 1];
  state.z = z[count - 1];
}

int illuminate(IMAGE* image, FRAGMENT* sample, ATTRIBUTE_FN attribute, void* record) {
  // One look-up of the thread's sample state: each use of the name costs a call.
  const ZBT& state = zbt;
  const PEN_ATOM* atom = state.atom;
  if (!atom) return 1;  // no material: nothing to draw
  float point[3] = {state.x, state.y, state.z};
  screen_to_world(point);

  float u = 0, v = 0, U[3] = {0, 0, 0}, V[3] = {0, 0, 0}, G[3] = {0, 0, 0};
  if (attribute) attribute(record, point[0], point[1], point[2], &u, &v, U, V, G);

  float s = 0, t = 0, Ts[3] = {0, 0, 0}, Tt[3] = {0, 0, 0};
  if (pen_texture_needed(atom))
    parametric_to_texture(U, V, atom->symbology.tex_matrix, u, v, &s, &t, Ts, Tt);

  float N[3];
  const bool bumped = atom->symbology.bump_id != -1 &&
                      Bump_map_reference(atom->symbology.bump_id, s, t,
                                         atom->symbology.bump_amplitude, Ts, Tt, N) == 0;
  if (!bumped) face_normal(U, V, N);

  float W[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) W[i] = QZ_perspect ? point[i] - QZ_eye[i] : QZ_view[2][i];
  float Vh[3];
  const float dist = QZ_perspect ? unit_view(W, Vh) : kept_unit_view(W, Vh);

  // Both normals face the eye, so a surface seen from behind is lit as from the front.
  if (vec3::dot(G, Vh) >= 0.0f)
    UNROLLED
    for (float& c : G) c = -c;
  if (vec3::dot(N, G) < 0.0f)
    UNROLLED
    for (float& c : N) c = -c;
  float c = -vec3::dot(Vh, N);
  float R[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) R[i] = Vh[i] + 2.0f * c * N[i];
  c = std::fabs(c);

  SYMBOLOGY E;
  if (pen_atom_refer_2a(atom, s, t, c, &E)) return 1;

  float env[3] = {0, 0, 0};
  if (!(QZ_rfl_thrsh >= E.reflect)) {
    float rgb[3] = {0, 0, 0};
    enviro_illum(R, rgb);
    UNROLLED
    for (int i = 0; i < 3; ++i) env[i] = rgb[i] * E.specular_color[i] * E.reflect;
  }

  LightSums sums;
  UNROLLED
  for (float& a : sums.ambient) a = ambient_level;
  sums.exponent = highlight_exponent(E.finish);
  UNROLLED
  for (int i = 0; i < 3; ++i) {
    sums.point[i] = point[i];
    sums.normal[i] = N[i];
    sums.view[i] = Vh[i];
  }
  sums.level = atom->id & 63;
  for (const PWRF_LIGHT* light = image ? image->lights : nullptr; light; light = light->next)
    add_light(light, sums);

  float ad[3], sp[3];
  UNROLLED
  for (int i = 0; i < 3; ++i) {
    ad[i] = E.ambient * sums.ambient[i] + E.diffuse * sums.diffuse[i];
    sp[i] = E.specular * sums.specular[i];
  }

  uint8_t transmit[3] = {0, 0, 0};
  if (!(E.transmit < 0.003921569f)) {
    UNROLLED
    for (int i = 0; i < 3; ++i) {
      const float b = E.transmit * 255.0f * E.color[i];
      transmit[i] = (uint8_t)(b >= 255.0f ? 255 : b > 0.0f ? (int)b : 0);
    }
  }

  float out[3];
  float m = QZ_brightness;
  if (QZ_fog == 0.0f) {
    UNROLLED
    for (int i = 0; i < 3; ++i)
      out[i] = (E.specular_color[i] * sp[i] + E.color[i] * ad[i] + env[i]) * m;
  } else {
    const float f = QZ_fog_factor(dist);
    m = f * QZ_brightness;
    UNROLLED
    for (int i = 0; i < 3; ++i) {
      const float lit = E.specular_color[i] * sp[i] + E.color[i] * ad[i] + env[i];
      const float fog = image ? image->fog[i] : 0.0f;
      out[i] = lit * m + fog * (1.0f - E.color[i] * E.transmit) * (1.0f - f);
    }
  }

  uint8_t bytes[3];
  illum_colour_bytes(out, bytes);
  uint8_t colour[4] = {0, bytes[0], bytes[1], bytes[2]};
  uint8_t transmission[4] = {0, transmit[0], transmit[1], transmit[2]};
  if (opt_genglimfile && E.pen != -1) colour[0] |= FRAG_PENTONE;
  if (transmit[0] || transmit[1] || transmit[2]) {
    colour[0] |= FRAG_TRANSMITS;
    transmission[0] = 1;
  }
  sample->depth = state.z;
  // Each word in one store: the depth test reads them back as words at once.
  std::memcpy(sample->colour, colour, sizeof colour);
  std::memcpy(sample->transmit, transmission, sizeof transmission);
  UNROLLED
  for (int i = 0; i < 3; ++i) sample->weight[i] = ad[i] * m;
  sample->u = u;
  sample->v = v;
  sample->pen = E.pen;
  return 0;
}

void dump_light(const PWRF_LIGHT* l) {
  std::printf("Light \"%s\"\n", l->name);
  std::printf(" next = 0x%08" PRIxPTR "\n", (uintptr_t)l->next);
  std::printf(" location %g %g %g\n", (double)l->location[0], (double)l->location[1],
              (double)l->location[2]);
  std::printf(" direction %f %f %f\n", (double)l->direction[0], (double)l->direction[1],
              (double)l->direction[2]);
  std::printf(" radius %f\n", (double)l->radius);
  std::printf(" cone_angle %f\n", (double)l->cone_angle);
  std::printf(" reg,grn,blu %f %f %f\n", (double)l->red, (double)l->green, (double)l->blue);
  std::printf(" levmap 0x%08x 0x%08x\n", (unsigned)l->levels_hi, (unsigned)l->levels_lo);
  std::printf(" dispersion %d\n", (int)l->dispersion);
  std::printf(" level = %d\n", (int)l->level);
  std::printf(" ref = %d\n", (int)l->ref);
  std::printf(" typeflags = 0x%04x\n", (unsigned)l->type_flags);
}
