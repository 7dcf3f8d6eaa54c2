// Vertex lighting of the drawing layer: the diffuse and specular colour of one triangle
// corner from the view's lights (ambient, directional, point, spot with exponent or soft
// edge, fall-off, glow) and the material, then fog. Runs per corner and per subdivision
// midpoint, never per pixel.

#include <cmath>

#include "scout/zb/zb_int.h"
#include "util/int_power.h"

namespace {

constexpr int kSpotExponentMask = 0x1FF;  // the low 9 bits of the spot exponent are used
constexpr int kLevelZeroBit = 63;

// The sums stay free of the material until zb_light_vertex scales them. pos and normal point into
// the vertex being lit and are not owned; they must be set before the first zb_light_add.
struct zb_light_sums {
  float spec_sum[3] = {};
  float diff_sum[3] = {};
  float amb_sum[3] = {};
  int finish = 1;
  const float* pos = nullptr;
  const float* normal = nullptr;
  float view[3] = {};
  int level = 0;
};

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// One light's contribution to the sums of a vertex.
void zb_light_add(const PWRF_LIGHT* light, zb_light_sums* s, zb_split* split) {
  const uint16_t flags = light->type_flags;
  const bool directional = flags & PWRF_LT_VECTOR;
  const float colour[3] = {light->red, light->green, light->blue};
  float L[3];
  for (int i = 0; i < 3; ++i)
    L[i] = directional ? -light->direction[i] : light->location[i] - s->pos[i];
  // A vertex within the lamp's own radius takes its full colour, and the return skips the level,
  // facing and fall-off steps below.
  if ((flags & PWRF_LT_LUMINAIRE) && !directional && dot3(L, L) <= light->radius_sq) {
    for (int i = 0; i < 3; ++i) {
      s->diff_sum[i] += 255.0f * colour[i];
      s->spec_sum[i] += 255.0f * colour[i];
    }
    return;
  }
  float NL = dot3(s->normal, L);
  if (!zb_light_on_level(light, s->level) || !(NL > 0.0f)) return;
  float d2 = 0.0f, dist = 0.0f;
  if (!directional) {
    d2 = dot3(L, L);
    // Below one unit the distance counts as 1, which keeps the divisions that follow away from
    // zero.
    if (d2 < 1.0f) d2 = 1.0f;
    dist = std::sqrt(d2);
    for (float& c : L) c /= dist;
    NL /= dist;
  }
  float mirror[3];
  for (int i = 0; i < 3; ++i) mirror[i] = 2.0f * NL * s->normal[i] - L[i];
  // view runs from the eye to the vertex, so the minus sign makes r the cosine between the
  // mirrored ray and the way back to the viewer.
  const float r = -dot3(mirror, s->view);
  float spot = 1.0f;
  if (!directional && (flags & (PWRF_LT_SPOT | PWRF_LT_CELL_SPOT))) {
    const float c = -dot3(light->direction, L);
    // Cosines shrink as angles grow, so a smaller c lies outside the cone. The soft edge is linear
    // in the cosine: with cos_half_cone 0.8 and cos_inner 0.9, c = 0.85 gets half the light.
    if (light->cos_half_cone > c) {
      spot = 0.0f;
    } else {
      if (flags & PWRF_LT_SPOT)
        spot = int_power(c, light->dispersion & kSpotExponentMask);
      else if (c >= light->cos_inner)
        spot = 1.0f;
      else
        spot = (c - light->cos_half_cone) / (light->cos_inner - light->cos_half_cone);
      // The rim of a cone can fall between corners of equal colour, so zb_subdivide is told to cut
      // without comparing colours.
      split->force_split = 1;
      split->split_limit = ZB_SPOT_SPLIT_LIMIT;
    }
  }
  if (!directional) {
    // The first flag found wins. Attenuated light is halved at one radius; radius 10 and distance
    // 30 leave a quarter.
    if (flags & PWRF_LT_R2)
      spot = spot * light->radius_sq / d2;
    else if (flags & PWRF_LT_R1)
      spot = spot * light->radius / dist;
    else if (flags & PWRF_LT_ATTENUATED)
      spot = spot / (dist / light->radius + 1.0f);
  }
  float C[3];
  for (int i = 0; i < 3; ++i) C[i] = spot * 255.0f * colour[i];
  if (flags & PWRF_LT_AMBIENT) {
    for (int i = 0; i < 3; ++i) s->amb_sum[i] += C[i] * NL;
    return;
  }
  for (int i = 0; i < 3; ++i) s->diff_sum[i] += C[i] * NL;
  if (r > 0.0f) {
    const float p = int_power(r, s->finish);
    for (int i = 0; i < 3; ++i) s->spec_sum[i] += C[i] * p;
  }
}

}  // namespace

// Level 1 is bit 0 of levels_lo, level 33 is bit 0 of levels_hi, and level 0 takes bit 63.
int zb_light_on_level(const PWRF_LIGHT* light, int level) {
  const int bit = level == 0 ? kLevelZeroBit : level - 1;
  if (bit < 0 || bit > kLevelZeroBit) return 0;
  const uint32_t word = bit < 32 ? light->levels_lo : light->levels_hi;
  return (word >> (bit % 32)) & 1u;
}

void zb_light_vertex(const ZBcontext* ctx, zb_vertex* v, zb_split* split) {
  zb_light_sums s;
  s.finish = ctx->finish;
  s.pos = v->pos;
  s.normal = v->normal;
  s.level = ctx->prop_extra;
  if (ctx->par_scale != 0.0f) {
    for (int i = 0; i < 3; ++i) s.view[i] = ctx->rot[6 + i];
  } else {
    for (int i = 0; i < 3; ++i) s.view[i] = v->pos[i] - ctx->eye[i];
  }
  const float len = std::sqrt(dot3(s.view, s.view));
  if (len > 0.0f && std::isfinite(len))
    for (float& c : s.view) c /= len;
  for (const PWRF_LIGHT* l = ctx->lights; l; l = l->next) zb_light_add(l, &s, split);
  const float kd = ctx->diffuse / 255.0f;
  const float ka = ctx->ambient_coeff / 255.0f;
  const float ks = ctx->specular / 255.0f;
  const uint8_t k[3] = {ctx->colour_red, ctx->colour_green, ctx->colour_blue};
  const uint8_t sc[3] = {ctx->spec_red, ctx->spec_green, ctx->spec_blue};
  for (int i = 0; i < 3; ++i) {
    float d = s.amb_sum[i] * ka + s.diff_sum[i] * kd + ctx->ambient_term;
    // Under a pattern the material colour stays out here, because the pattern converters mix it
    // with the texel themselves.
    v->diffuse[i] = ctx->pattern ? d * 255.0f : d * float(k[i]);
    v->specular[i] = float(sc[i]) * s.spec_sum[i] * ks;
  }
  // Fog reads eye_depth, so the vertex must be projected before it is lit. Depth 25 at fog
  // distance 100 keeps three quarters of the colour. The fog colour goes into specular because the
  // pattern converters multiply diffuse by the texel.
  if (ctx->zbtype != ZB_OPENGL && ctx->fog_on && v->eye_depth > 0.0f) {
    float f = v->eye_depth / ctx->fog_distance;
    if (!(f < 1.0f)) f = 1.0f;
    const uint8_t fog[3] = {ctx->fog_red, ctx->fog_green, ctx->fog_blue};
    for (int i = 0; i < 3; ++i) {
      v->diffuse[i] *= 1.0f - f;
      v->specular[i] *= 1.0f - f;
      v->specular[i] += f * float(fog[i]);
    }
  }
}
