// Texture mapping of the scanline renderer: the per-triangle map record that turns the
// tiler's per-vertex texture coordinates and surface directions into linear functions of
// world position, the step from (u, v) to texture coordinates through a material's
// texture matrix, and the fixed pseudo-random tables the jittered scan converter reads.
// The solid-noise functions over the same tables are in noise.cpp.
#include <cmath>
#include <cstring>

#include "scanshade/scan.h"
#include "scanshade/zbuffer.h"
#include "util/vec3.h"

// Fixed values, so that a jittered render comes out the same on every run. The first 32
// entries are the ones the hash functions of the renderer family index.
const float f_random_numbers[random_table_size] = {
    0.396465f, 0.840485f, 0.353336f, 0.446583f, 0.318693f, 0.886428f, 0.015583f, 0.584090f,
    0.159369f, 0.383716f, 0.691004f, 0.058859f, 0.899854f, 0.163546f, 0.159072f, 0.533065f,
    0.604144f, 0.582699f, 0.269971f, 0.390478f, 0.293401f, 0.742377f, 0.298526f, 0.075538f,
    0.404983f, 0.857378f, 0.941968f, 0.662831f, 0.846476f, 0.002755f, 0.462379f, 0.532596f,
    0.396465f, 0.840485f, 0.353336f, 0.446583f, 0.318693f, 0.886428f, 0.015583f, 0.584090f,
    0.159369f, 0.383716f, 0.691004f, 0.058859f, 0.899854f, 0.163546f, 0.159072f, 0.533065f,
    0.604144f, 0.582699f, 0.269971f, 0.390478f, 0.293401f, 0.742377f, 0.298526f, 0.075538f,
    0.404983f, 0.857378f, 0.941968f, 0.662831f, 0.846476f, 0.002755f, 0.462379f, 0.532596f,
    0.787877f, 0.265612f, 0.982752f, 0.306785f, 0.600855f, 0.608716f, 0.212439f, 0.885895f,
    0.304657f, 0.151860f, 0.337662f, 0.387477f, 0.643610f, 0.753553f, 0.603616f, 0.531628f,
    0.459360f, 0.652488f, 0.327181f, 0.946370f, 0.368040f, 0.943890f, 0.007428f, 0.516600f,
    0.272771f, 0.024299f, 0.591955f, 0.204964f, 0.877693f, 0.059369f, 0.260843f, 0.302829f,
    0.891495f, 0.498198f, 0.710026f, 0.286414f, 0.864924f, 0.675541f, 0.458490f, 0.959636f,
    0.774675f, 0.376551f, 0.228639f, 0.354534f, 0.300318f, 0.669766f, 0.718967f, 0.565955f,
    0.824465f, 0.390612f, 0.818766f, 0.844008f, 0.180468f, 0.943396f, 0.424887f, 0.520666f,
    0.065644f, 0.913508f, 0.882585f, 0.761364f, 0.398923f, 0.688257f, 0.761548f, 0.405009f,
    0.125251f, 0.484634f, 0.222463f, 0.873121f, 0.528822f, 0.001414f, 0.860514f, 0.018697f,
    0.814892f, 0.242884f, 0.314572f, 0.965733f, 0.935560f, 0.809432f, 0.492109f, 0.220136f,
    0.576354f, 0.289029f, 0.321067f, 0.261323f, 0.173988f, 0.001817f, 0.044784f, 0.241175f,
    0.415451f, 0.701625f, 0.221846f, 0.503910f, 0.067030f, 0.393063f, 0.479477f, 0.218142f,
    0.219511f, 0.916203f, 0.350222f, 0.192694f, 0.211235f, 0.633682f, 0.053565f, 0.783411f,
    0.030674f, 0.444097f, 0.176413f, 0.932180f, 0.909648f, 0.472845f, 0.871695f, 0.695567f,
    0.930190f, 0.455091f, 0.398567f, 0.893304f, 0.693547f, 0.838734f, 0.739699f, 0.651270f,
    0.678154f, 0.577212f, 0.273118f, 0.935388f, 0.661939f, 0.047413f, 0.373038f, 0.618195f,
    0.148628f, 0.377306f, 0.644591f, 0.025688f, 0.841381f, 0.077019f, 0.742634f, 0.255986f,
    0.001128f, 0.377648f, 0.319530f, 0.211435f, 0.648532f, 0.251315f, 0.228644f, 0.250922f,
    0.943221f, 0.136715f, 0.270061f, 0.548707f, 0.324021f, 0.865080f, 0.296703f, 0.680059f,
    0.833147f, 0.876308f, 0.649665f, 0.073115f, 0.898547f, 0.253581f, 0.611319f, 0.841890f,
    0.832019f, 0.372587f, 0.757048f, 0.109215f, 0.850812f, 0.559329f, 0.857580f, 0.343097f,
    0.691770f, 0.345197f, 0.893585f, 0.958708f, 0.121735f, 0.981544f, 0.055025f, 0.614776f,
    0.038127f, 0.376473f, 0.525605f, 0.281924f, 0.560538f, 0.607243f, 0.816440f, 0.446535f,
    0.027112f, 0.471854f, 0.284898f, 0.292724f, 0.195680f, 0.017579f, 0.829599f, 0.573165f,
    0.104781f, 0.732976f, 0.119098f, 0.223888f, 0.947253f, 0.739052f, 0.821357f, 0.826132f,
    0.250980f, 0.256496f, 0.338193f, 0.388222f, 0.527318f, 0.266409f, 0.401221f, 0.870895f,
    0.045892f, 0.294574f, 0.394247f, 0.560002f, 0.310821f, 0.822577f, 0.475481f, 0.091144f,
    0.262401f, 0.917044f, 0.978436f, 0.332093f, 0.902074f, 0.240635f, 0.373164f, 0.752286f,
    0.457827f, 0.900628f, 0.422895f, 0.565923f, 0.970462f, 0.353871f, 0.431507f, 0.179091f,
    0.215319f, 0.337177f, 0.454368f, 0.044726f, 0.683882f, 0.062149f, 0.551375f, 0.316171f,
    0.268218f, 0.500766f, 0.062537f, 0.964827f, 0.729576f, 0.806316f, 0.151974f, 0.705018f,
    0.729957f, 0.842566f, 0.617929f, 0.955448f, 0.479388f, 0.527085f, 0.029387f, 0.607612f,
    0.047569f, 0.592770f, 0.402647f, 0.904394f, 0.330131f, 0.310837f, 0.854945f, 0.734150f,
    0.098627f, 0.340459f, 0.401739f, 0.985167f, 0.629595f, 0.831962f, 0.437120f, 0.791227f,
    0.059462f, 0.135135f, 0.543824f, 0.930452f, 0.884899f, 0.389895f, 0.414558f, 0.856863f,
    0.286759f, 0.107757f, 0.576676f, 0.777602f, 0.142251f, 0.808677f, 0.748094f, 0.410025f,
    0.475116f, 0.344460f, 0.416799f, 0.023648f, 0.525811f, 0.717892f, 0.236023f, 0.694865f,
    0.779951f, 0.762750f, 0.121563f, 0.370518f, 0.928251f, 0.766006f, 0.289580f, 0.983661f,
    0.428107f, 0.037813f, 0.598326f, 0.015596f, 0.756724f, 0.130679f, 0.374567f, 0.217496f,
    0.577797f, 0.205663f, 0.787021f, 0.748369f, 0.455336f, 0.285268f, 0.850220f, 0.450008f,
    0.835012f, 0.430246f, 0.330996f, 0.950872f, 0.248873f, 0.356794f, 0.417871f, 0.497053f,
    0.885293f, 0.563165f, 0.685500f, 0.967759f, 0.182369f, 0.567805f, 0.029665f, 0.203962f,
    0.157765f, 0.547594f, 0.203991f, 0.211287f, 0.067294f, 0.193097f, 0.901522f, 0.782049f,
    0.302590f, 0.422008f, 0.989525f, 0.797121f, 0.387472f, 0.181940f, 0.224731f, 0.737383f,
    0.533507f, 0.999486f, 0.201831f, 0.468824f, 0.566497f, 0.097464f, 0.277024f, 0.017312f,
    0.563884f, 0.886940f, 0.070190f, 0.062021f, 0.253307f, 0.307065f, 0.896640f, 0.134073f,
    0.947710f, 0.429455f, 0.078126f, 0.783667f, 0.443670f, 0.421182f, 0.701886f, 0.189821f,
    0.126220f, 0.248059f, 0.657928f, 0.137505f, 0.322776f, 0.822514f, 0.013841f, 0.923707f,
    0.376353f, 0.582069f, 0.261373f, 0.413709f, 0.687697f, 0.753721f, 0.171328f, 0.129204f,
    0.158990f, 0.292758f, 0.857593f, 0.278877f, 0.688424f, 0.838890f, 0.814977f, 0.048614f,
    0.072942f, 0.430979f, 0.749826f, 0.151954f, 0.412267f, 0.102516f, 0.761123f, 0.641786f,
    0.734910f, 0.547414f, 0.099882f, 0.732324f, 0.528830f, 0.519475f, 0.286500f, 0.947320f,
    0.426137f, 0.494295f, 0.702475f, 0.258223f, 0.811368f, 0.880436f, 0.001128f, 0.107099f,
    0.273252f, 0.983986f, 0.361123f, 0.816799f, 0.855262f, 0.289413f, 0.999486f, 0.008759f,
    0.063785f, 0.967694f, 0.683162f, 0.301556f, 0.725423f, 0.923585f, 0.649014f, 0.915768f,
    0.536122f, 0.976677f, 0.233476f, 0.418559f, 0.581879f, 0.780298f, 0.200170f, 0.901052f};
// A reference, not a copy: both names reach the same storage, and because the array bound is part
// of the type, sizeof and range checks work the same through either one.
const float (&random_numbers)[random_table_size] = f_random_numbers;

// ---- Texture coordinates --------------------------------------------------------------

// The texture matrix's rows give s and t; the directions of growing s and t follow from
// the inverse of its 2 x 2 part (not normalised).
void parametric_to_texture(const float U[3], const float V[3], const real m[9], float u,
                           float v, float* s, float* t, float Ts[3], float Tt[3]) {
  *s = m[0] * u + m[1] * v + m[2];
  *t = m[3] * u + m[4] * v + m[5];
  for (int i = 0; i < 3; ++i) {
    Ts[i] = m[4] * U[i] - m[1] * V[i];
    Tt[i] = m[0] * V[i] - m[3] * U[i];
  }
}

// ---- Map record -----------------------------------------------------------------------

namespace {

// The linear function taking the values a0, a1, a2 at the three vertices that does not
// change along the normal: gradient ((a1 - a0) (e2 x N) + (a2 - a0) (N x e1)) / det.
void attribute_function(const double* solver, double a0, double a1, double a2, float gradient[3],
                        float* constant) {
  // The solver slots are laid out by map_setup: e2 x N starts at 6, N x e1 at 9, and det sits at
  // 15. Changing that order means changing both functions together.
  const double* e2xn = solver + 6;
  const double* nxe1 = solver + 9;
  // This is N dot N, and it is a divisor below. map_setup returns before calling here when it is
  // zero or not finite, so the division needs no test of its own.
  const double det = solver[15];
  // Along e1 the first term gives the full difference a1 - a0 and the second gives zero; along e2
  // it is the other way round. For vertices (0,0,0), (2,0,0), (0,4,0), N is (0,0,8), det 64, e2 x
  // N (32,0,0) and N x e1 (0,16,0). Values 1, 5, 3 then give the gradient (2, 0.5, 0) and the
  // constant 1, which returns 5 and 3 at the other two vertices.
  for (int i = 0; i < 3; ++i)
    gradient[i] = (float)(((a1 - a0) * e2xn[i] + (a2 - a0) * nxe1[i]) / det);
  *constant = (float)a0;
}

}  // namespace

// Stores the triangle and puts off the arithmetic: the first map_refer on the record runs
// map_setup, so a triangle that is never sampled costs only three vertex copies. Until then the
// gradients, constants and face normal hold nothing usable.
void map_init(MAP_RECORD* map, const TILE_VERTEX* v0, const TILE_VERTEX* v1,
              const TILE_VERTEX* v2) {
  map->vertex[0] = *v0;
  map->vertex[1] = *v1;
  map->vertex[2] = *v2;
  // Setting the flag again also makes a reused record drop the functions of its previous triangle.
  map->setup_pending = 1;
}

// Derives the linear functions and the unit face normal from the stored vertices. Returns 0 on
// success and 1 for a triangle without usable area; in that case the gradients and face normal are
// left unwritten and setup_pending keeps its value.
int map_setup(MAP_RECORD* map) {
  const TILE_VERTEX* v = map->vertex;
  // solver: e1, e2, e2 x N, N x e1, N, det
  double* s = map->solver;
  double* e1 = s;
  double* e2 = s + 3;
  double* n = s + 12;
  // The cast comes before the subtraction, so the edges are formed in double. This keeps the small
  // differences of a tiny triangle that lies far from the origin.
  for (int i = 0; i < 3; ++i) {
    e1[i] = (double)v[1].pos[i] - v[0].pos[i];
    e2[i] = (double)v[2].pos[i] - v[0].pos[i];
  }
  // The length of N is twice the triangle's area and its direction follows the vertex order:
  // swapping vertices 1 and 2 flips face_normal but leaves the gradients as they were.
  vec3::cross(e1, e2, n);
  const double det = vec3::dot(n, n);
  // Zero comes from coincident or collinear vertices, or from a triangle so small that the product
  // underflows. The finite test stops infinite or NaN positions, and overflow, from spreading into
  // each gradient.
  if (det == 0.0 || !std::isfinite(det)) return 1;
  vec3::cross(e2, n, s + 6);
  vec3::cross(n, e1, s + 9);
  // The solver must be complete at this point, since each attribute_function call below reads
  // slots 6 to 11 and 15.
  s[15] = det;
  // det is the squared length of N, so its root normalises: N = (0,0,8) has det 64 and length 8,
  // which gives (0,0,1).
  const double length = std::sqrt(det);
  for (int i = 0; i < 3; ++i) map->face_normal[i] = (float)(n[i] / length);

  attribute_function(s, v[0].u, v[1].u, v[2].u, map->u_gradient, &map->u_constant);
  attribute_function(s, v[0].v, v[1].v, v[2].v, map->v_gradient, &map->v_constant);
  // Each component of the two directions is its own linear function. The results are not
  // renormalised: halfway between (1,0,0) and (0,1,0) the value is (0.5,0.5,0), of length about
  // 0.71.
  for (int c = 0; c < 3; ++c) {
    attribute_function(s, v[0].udir[c], v[1].udir[c], v[2].udir[c], map->U_gradient[c],
                       &map->U_constant[c]);
    attribute_function(s, v[0].vdir[c], v[1].vdir[c], v[2].vdir[c], map->V_gradient[c],
                       &map->V_constant[c]);
  }
  // Cleared last, once every field that map_refer evaluates has been written.
  map->setup_pending = 0;
  return 0;
}

// Evaluates the texture coordinates, surface directions and face normal at a world position. The
// point is not tested against the triangle: outside it the functions extrapolate, and an offset
// along the normal changes nothing. The record pointer is cast unchecked, so it must be a
// MAP_RECORD that map_init has filled.
void map_refer(void* record, float x, float y, float z, float* u, float* v, float U[3], float V[3],
               float normal[3]) {
  MAP_RECORD* map = static_cast<MAP_RECORD*>(record);
  // The && keeps setup from running again once it has succeeded. A triangle without area stays
  // pending, so each call repeats the setup as far as the determinant test and then takes this
  // branch.
  if (map->setup_pending && map_setup(map)) {
    // No area: the first vertex's values, and no facing.
    const TILE_VERTEX& p = map->vertex[0];
    *u = p.u;
    *v = p.v;
    for (int i = 0; i < 3; ++i) {
      U[i] = p.udir[i];
      V[i] = p.vdir[i];
      // Otherwise the normal returned has unit length, so a zero vector tells the caller this case
      // apart; code that normalises it must allow for that.
      normal[i] = 0.0f;
    }
    // The gradients were never filled for this triangle, so control must not reach the evaluation
    // below.
    return;
  }
  // The constants are the values at vertex 0, so positions must be taken relative to that same
  // vertex. Braces do not allow narrowing to float, so a wider real would need a cast here.
  const real* p0 = map->vertex[0].pos;
  const float d[3] = {x - p0[0], y - p0[1], z - p0[2]};
  // With the gradient (2, 0.5, 0) and constant 1, the offset (1,2,0) gives 2 + 1 + 0 + 1 = 4, the
  // mean of the values 5 and 3 at the ends of the edge it halves.
  auto eval = [&d](const float g[3], float c) {
    return g[0] * d[0] + g[1] * d[1] + g[2] * d[2] + c;
  };
  *u = eval(map->u_gradient, map->u_constant);
  *v = eval(map->v_gradient, map->v_constant);
  // Component by component, written out: this runs for every sample shaded.
  vec3::set(U, eval(map->U_gradient[0], map->U_constant[0]),
            eval(map->U_gradient[1], map->U_constant[1]),
            eval(map->U_gradient[2], map->U_constant[2]));
  vec3::set(V, eval(map->V_gradient[0], map->V_constant[0]),
            eval(map->V_gradient[1], map->V_constant[1]),
            eval(map->V_gradient[2], map->V_constant[2]));
  // The normal is flat, the same at every point of the triangle, with its side set by the vertex
  // order.
  vec3::copy(normal, map->face_normal);
}
