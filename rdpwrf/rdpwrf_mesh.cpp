// Terrain mode: in a ".dtm" design file the triangles are gathered into a mesh of shared
// vertices, whose normals average the faces around them, and handed out as facets at the
// end of the file's geometry pass. A terrain master and a terrain reference of it each
// have their own mesh (nesting levels 1 and 2); deeper nesting collects nothing.
#include <cmath>
#include <vector>

#include "rdpwrf/rdpwrf_int.h"
#include "util/vec3.h"

namespace {

constexpr int kBuckets = 257;

struct MeshVertex {
  int next;
  real position[3];
  real normal[3];  // sum of the weighted face normals
};

// The values every facet of a triangle carries besides its geometry.
struct MeshAttr {
  int next;
  int32_t rgb, rgb2;
  int16_t level, color, ref, symb;
};

struct MeshTriangle {
  int vertex[3];
  int attr;
};

// Buckets and links hold an index + 1, so that 0 (a mesh never cleared) is an empty chain.
struct Mesh {
  int vertex_bucket[kBuckets];
  int attr_bucket[kBuckets];
  std::vector<MeshVertex> vertices;
  std::vector<MeshAttr> attrs;
  std::vector<MeshTriangle> triangles;  // handed out newest first

  void clear() {
    for (int i = 0; i < kBuckets; i++) vertex_bucket[i] = attr_bucket[i] = 0;
    std::vector<MeshVertex>().swap(vertices);
    std::vector<MeshAttr>().swap(attrs);
    std::vector<MeshTriangle>().swap(triangles);
  }
};

Mesh meshes[2];

Mesh* current_mesh() {
  if (pwrf_mesh != 1 && pwrf_mesh != 2) return nullptr;
  return &meshes[pwrf_mesh - 1];
}

// Folds a 32-bit value into a small one for the hash functions.
uint32_t fold(uint32_t k) {
  uint32_t k1 = (k >> 16) + (k & 0xFFFF);
  return (k1 & 0xFF) + (k1 >> 8);
}

uint32_t fold_coordinate(real x) {
  // truncated to an integer; values that do not fit hash as 0
  int32_t k = (x > -2147483648.0 && x < 2147483647.0) ? (int32_t)x : 0;
  return fold((uint32_t)k);
}

int vertex_hash(const real* p) {
  return (int)((fold_coordinate(p[0]) * fold_coordinate(p[1]) * fold_coordinate(p[2])) %
               kBuckets);
}

int find_vertex(Mesh& m, const real* p) {
  int h = vertex_hash(p);
  for (int i = m.vertex_bucket[h]; i > 0; i = m.vertices[i - 1].next) {
    const real* q = m.vertices[i - 1].position;
    if (q[0] == p[0] && q[1] == p[1] && q[2] == p[2]) return i - 1;
  }
  MeshVertex v = {m.vertex_bucket[h], {p[0], p[1], p[2]}, {0, 0, 0}};
  m.vertices.push_back(v);
  m.vertex_bucket[h] = (int)m.vertices.size();
  return m.vertex_bucket[h] - 1;
}

int find_attr(Mesh& m, const MeshAttr& a) {
  uint32_t h = (fold((uint32_t)a.level) * fold((uint32_t)a.color) * fold((uint32_t)a.rgb) +
                fold((uint32_t)a.rgb2) * fold((uint32_t)a.ref) * fold((uint32_t)a.symb)) %
               kBuckets;
  for (int i = m.attr_bucket[h]; i > 0; i = m.attrs[i - 1].next) {
    const MeshAttr& b = m.attrs[i - 1];
    if (b.level == a.level && b.color == a.color && b.rgb == a.rgb && b.rgb2 == a.rgb2 &&
        b.ref == a.ref && b.symb == a.symb)
      return i - 1;
  }
  MeshAttr n = a;
  n.next = m.attr_bucket[h];
  m.attrs.push_back(n);
  m.attr_bucket[h] = (int)m.attrs.size();
  return m.attr_bucket[h] - 1;
}

}  // namespace

void pwrf_mesh_init() {
  if (Mesh* m = current_mesh()) m->clear();
}

void pwrf_mesh_add(PWRF_HEAD, const pwrf_point* p, int ref, int symb) {
  Mesh* m = current_mesh();
  if (!m) return;
  real c[3], a[3], b[3], n[3];
  for (int k = 0; k < 3; k++) {
    c[k] = (p[0][k] + p[1][k] + p[2][k]) / 3;
    a[k] = p[0][k] - p[1][k];
    b[k] = p[2][k] - p[1][k];
  }
  vec3::cross(a, b, n);
  real len = vec3::length(n);
  if (!(len > 0)) return;  // no area, no face
  real sign = n[2] < 0 ? -1 : 1;  // terrain faces look up
  for (int k = 0; k < 3; k++) n[k] = sign * n[k] / len;

  try {
    MeshTriangle t;
    for (int j = 0; j < 3; j++) {
      int v = find_vertex(*m, p[j]);
      real d2 = 0;
      for (int k = 0; k < 3; k++) d2 += (p[j][k] - c[k]) * (p[j][k] - c[k]);
      real w = 1 / (d2 > 1 ? d2 : 1);
      for (int k = 0; k < 3; k++) m->vertices[v].normal[k] += n[k] * w;
      t.vertex[j] = v;
    }
    MeshAttr attr = {0, rgb, rgb2, (int16_t)level, (int16_t)color, (int16_t)ref,
                     (int16_t)symb};
    t.attr = find_attr(*m, attr);
    m->triangles.push_back(t);
  } catch (...) {
    // out of memory: the triangle is dropped
  }
}

void pwrf_mesh_convert() {
  Mesh* m = current_mesh();
  if (!m) return;
  real lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (size_t i = 0; i < m->vertices.size(); i++) {
    MeshVertex& v = m->vertices[i];
    real len = vec3::length(v.normal);
    for (int k = 0; k < 3; k++) {
      v.normal[k] = len > 0 ? v.normal[k] / len : (k == 2 ? 1 : 0);
      if (i == 0 || v.position[k] < lo[k]) lo[k] = v.position[k];
      if (i == 0 || v.position[k] > hi[k]) hi[k] = v.position[k];
    }
  }
  // A mesh flat in x or y has no extent to spread the texture over: that coordinate is 0.
  real xspan = hi[0] - lo[0], yspan = hi[1] - lo[1];
  for (size_t t = m->triangles.size(); t-- > 0;) {
    const MeshTriangle& tri = m->triangles[t];
    const MeshAttr& a = m->attrs[tri.attr];
    pwrf_point pos[3], nrm[3];
    real u[3], v[3];
    for (int j = 0; j < 3; j++) {
      const MeshVertex& mv = m->vertices[tri.vertex[j]];
      for (int k = 0; k < 3; k++) {
        pos[j][k] = mv.position[k];
        nrm[j][k] = mv.normal[k];
      }
      u[j] = xspan > 0 ? (mv.position[0] - lo[0]) / xspan : 0;
      v[j] = yspan > 0 ? (hi[1] - mv.position[1]) / yspan : 0;
    }
    rd_place_facet(a.level, a.color, a.rgb, a.rgb2, 3, pos, nrm, u, v, a.ref, a.symb);
  }
  m->clear();
}
