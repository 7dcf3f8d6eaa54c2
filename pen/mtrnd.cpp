// Materials as the renderer shades them: a palette material converted into a symbology
// (colours, flags, texture matrix, pattern image, bump map, pen), the rendering parameters
// of an assignment set, and the design file's units that scale patterns.
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pen/bumpmap.h"
#include "pen/pen.h"
#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf.h"
#include "util/qzvals.h"
#include "util/util.h"

namespace {

// Set by the first mtrnd_globals call that gets a set; until mtrnd_forget_globals clears it, later
// sets leave the rendering parameters alone.
bool globals_done = false;

// The render's design file; null before one is open.
const PWRF_FILE* design_file() { return QZ_pwrffile; }

// Replaces a material's text with the path its search found.
void store_path(char** slot, const char* path) {
  // Copied before the free, so path may point into the very text that *slot gives up.
  std::string copy = path;
  std::free(*slot);
  *slot = static_cast<char*>(check_malloc("material text", copy.size() + 1));
  std::memcpy(*slot, copy.c_str(), copy.size() + 1);
}

// A pattern scale of 0 gives a factor of 0 rather than infinity, so the matrix stays finite and
// the image collapses to one coordinate along that axis.
real safe_inverse(double d) { return d == 0.0 ? real(0) : static_cast<real>(1.0 / d); }

}  // namespace

void mtrnd_forget_globals() { globals_done = false; }

int QZ_uor_per_su() { return pwrf_uors_per_sub(design_file()); }

int QZ_uor_per_mu() { return pwrf_uors_per_master(design_file()); }

// Fills the rows for s and t by one of two routes chosen by MAT_FILE_FORM; the last row is always
// 0 0 1, so the mapping is affine.
void mtrnd_texture_matrix(const MATERIAL_PROPERTIES* p, real m[9]) {
  double a = static_cast<double>(p->pattern_angle) * (M_PI / 180.0);
  double c = std::cos(a), s = std::sin(a);
  double sx = p->pattern_scale[0], sy = p->pattern_scale[1];
  double ox = p->pattern_offset[0], oy = p->pattern_offset[1];
  bool flip = p->flags & MAT_PATTERN_FLIP;
  if (p->flags & MAT_FILE_FORM) {
    // Palette materials: the scale is in the design's units (sub or master units).
    int k = p->pattern_scalemode == MAT_SCALE_SUB      ? QZ_uor_per_su()
            : p->pattern_scalemode == MAT_SCALE_MASTER ? QZ_uor_per_mu()
                                                       : 1;
    // With k = 1000, scale 2, angle 0 and no offset, ix and iy are 1/2000. Unflipped, t = 1 -
    // v/2000, so v = 0 gives 1 and v = 2000 gives 0; flipped, t = v/2000.
    real ix = safe_inverse(k * sx), iy = safe_inverse(k * sy);
    m[0] = static_cast<real>(c) * ix;
    m[1] = static_cast<real>(s) * iy;
    m[2] = static_cast<real>(ox);
    if (flip) {
      m[3] = static_cast<real>(-s) * ix;
      m[4] = static_cast<real>(c) * iy;
      m[5] = static_cast<real>(oy);
    } else {
      m[3] = static_cast<real>(s) * ix;
      m[4] = static_cast<real>(-c) * iy;
      m[5] = static_cast<real>(1 + oy);
    }
  } else {
    // Materials made in memory: rotate and scale about the pattern's centre.
    double r[6] = {flip ? -1.0 : 1.0, 0, flip ? 1.0 : 0.0, 0, 1, 0};
    r[2] -= 0.5;
    r[5] -= 0.5;
    double rot[6];
    for (int j = 0; j < 3; j++) {
      rot[j] = c * r[j] + s * r[3 + j];
      rot[3 + j] = c * r[3 + j] - s * r[j];
    }
    // One factor scales both rows. At scale 2, angle 0 and no offset, s = (u - 0.5)/2 + 0.5, so u
    // = 0 gives 0.25 and u = 1 gives 0.75.
    double f = sx == 0.0 ? 0.0 : 1.0 / sx;
    for (double& v : rot) v *= f;
    rot[2] += 0.5 - ox;
    rot[5] += 0.5 - oy;
    for (int i = 0; i < 6; i++) m[i] = static_cast<real>(rot[i]);
  }
  m[6] = 0;
  m[7] = 0;
  m[8] = 1;
}

// Also changes the material: paths found by the searches are written back and flagged, so a second
// conversion skips the search. Each call takes its own use of the raster and the bump map, and
// overwrites out without releasing what it held.
void mtrnd_hammer(MATERIAL* material, SYMBOLOGY* out) {
  MATERIAL_PROPERTIES& p = material->properties;
  *out = SYMBOLOGY{};
  for (int i = 0; i < 3; i++) {
    out->color[i] = p.color[i];
    out->specular_color[i] = p.specular_color[i];
  }
  out->transmit = p.transmit;
  out->reflect = p.reflect;
  out->finish = p.finish;
  out->refract = p.refract;
  out->ambient = p.ambient;
  out->diffuse = p.diffuse;
  out->specular = p.specular;

  int f = 0;
  if (p.flags & MAT_PENTONE_COLOR) f |= SYMB_PENTONE_COLOR;
  if (p.flags & MAT_PENTONE_PATTERN) f |= SYMB_PENTONE_PATTERN;
  if (p.flags & MAT_BGTRANS) f |= SYMB_DECAL;
  if (p.flags & MAT_FRESNEL) f |= SYMB_FRESNEL;
  if (p.flags & MAT_SHADOWS) f |= SYMB_SHADOWS;
  if (p.pattern_scalemode != MAT_SCALE_RELATIVE) f |= SYMB_ABSOLUTE_SCALE;
  if (p.flags & MAT_FILE_FORM) f |= SYMB_FILE_FORM;
  if (p.flags & MAT_BUMP_INVERT) f |= SYMB_BUMP_INVERT;
  out->flags = f;

  out->tex_weight = p.pattern_weight;
  out->pen = -1;
  out->raster = nullptr;
  mtrnd_texture_matrix(&p, out->tex_matrix);

  // Pen-coded materials get a neutral grey and load no pattern image. The pen goes by material
  // name, so equal names share one; with both flags set the kind is 0, a pattern pen.
  if (p.flags & (MAT_PENTONE_COLOR | MAT_PENTONE_PATTERN)) {
    for (int i = 0; i < 3; i++) {
      out->color[i] = real(0.5);
      out->specular_color[i] = 1;
    }
    out->pen = patter_named_allocate(material->name, (p.flags & MAT_PENTONE_PATTERN) ? 0 : 1);
  } else if (p.pattern) {
    if (!(p.flags & MAT_PATTERN_RESOLVED)) {
      store_path(&p.pattern, resolve_pattern_path(p.pattern));
      p.flags |= MAT_PATTERN_RESOLVED;
    }
    if (!Pen_raster_noload)
      out->raster = get_raster_file(p.pattern, p.pattern_size[0], p.pattern_size[1]);
  }

  out->bump_id = -1;
  // Under Pen_raster_noload the path stays unresolved and unflagged, so a later conversion can
  // still search for it.
  if (p.bump_map && !Pen_raster_noload) {
    if (!(p.flags & MAT_BUMP_RESOLVED)) {
      store_path(&p.bump_map, resolve_bump_path(p.bump_map));
      p.flags |= MAT_BUMP_RESOLVED;
    }
    if (Bump_map_open(p.bump_map, &out->bump_id) != BM_OK) {
      qz_printf(2, "Error using bump map %s.\n", p.bump_map);
      out->bump_id = -1;
    }
  }
  out->bump_amplitude = p.bump_map_scale;
}

void mtrnd_globals(ASSIGNMENTS* set) {
  // A null set does not use up the first call.
  if (!set || globals_done) return;
  globals_done = true;
  const RENDER_PARAMS& p = set->parameters;
  QZ_rfl_thrsh = p.reflect_thresh;
  QZ_trn_thrsh = p.transmit_thresh;
  QZ_rfl_bnc = p.reflect_bounce;
  QZ_trn_bnc = p.transmit_bounce;
  if (p.flags & RENDER_OVERRIDE_BACKGROUND) {
    int32_t rgb = 0;
    for (int i = 0; i < 3; i++) {
      float v = p.background[i] * 255.0f;
      // Written as !(v >= 0) so that NaN also becomes 0. Fractions are cut off: a background of 1,
      // 0.5, 0 gives 255, 127, 0, packed as 0xFF7F00.
      int byte = !(v >= 0.0f) ? 0 : v >= 255.0f ? 255 : static_cast<int>(v);
      rgb = (rgb << 8) | byte;
    }
    QZ_bg = rgb;
    QZ_bg_lock = 1;
  }
  if (p.flags & RENDER_ENVIRONMENT) {
    if (p.top) enviro_top(p.top);
    if (p.bottom) enviro_bottom(p.bottom);
    if (p.front) enviro_front(p.front);
    if (p.back) enviro_back(p.back);
    if (p.left) enviro_left(p.left);
    if (p.right) enviro_right(p.right);
    // Switched on even if some faces have no image; enviro_illum gives QZ_bg for those.
    QZ_envir_on = 1;
  }
}

int mtrnd_is_assign(const char* file_name) {
  FILE* f = mater_fopen(file_name, "r");
  if (!f) {
    const char* base = get_basename(file_name);
    if (base && *base) f = mater_fopen(base, "r");
  }
  if (!f) return 0;
  std::string word;
  int c;
  // Leaves c at the first character that is not white space, or at EOF; the next loop starts from
  // it.
  while ((c = std::getc(f)) != EOF && std::isspace(static_cast<unsigned char>(c))) {}
  // The size limit stops a file without white space from being read whole. The entire word must
  // match, so a longer word that merely starts with the marker gives 0.
  while (c != EOF && !std::isspace(static_cast<unsigned char>(c)) && word.size() < 256) {
    word += static_cast<char>(c);
    c = std::getc(f);
  }
  mater_fclose(f);
  return word == "QZ_AS--0";
}
