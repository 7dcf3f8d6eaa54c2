// Terrain meshes: shared vertices, averaged normals, texture coordinates and facets, fed
// directly and through ".dtm" design files.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rdpwrf/rdpwrf_int.h"
#include "rdpwrf/tests/rdpwrf_test_support.h"
#include "tests/support/dgnwrite/dgnwrite.h"

// The capture functions take the placement functions' whole argument lists.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

struct Facet {
  int level, color, count, ref, symb;
  int32_t rgb, rgb2;
  double p[3][3], n[3][3], u[3], v[3];
};

std::vector<Facet>& facets() {
  static std::vector<Facet> f;
  return f;
}

void capture_facet(PWRF_HEAD, int count, const pwrf_point* points, const pwrf_point* normals,
                   const real* u, const real* v, int ref, int symb) {
  Facet f{level, color, count, ref, symb, rgb, rgb2, {}, {}, {}, {}};
  for (int j = 0; j < 3; j++) {
    for (int k = 0; k < 3; k++) {
      f.p[j][k] = points[j][k];
      f.n[j][k] = normals[j][k];
    }
    f.u[j] = u[j];
    f.v[j] = v[j];
  }
  facets().push_back(f);
}

int shapes_placed;
void count_shape(PWRF_HEAD, int, const pwrf_point*, int, PWRF_TAIL) { shapes_placed++; }

class mesh_terrain : public ::testing::Test {
 protected:
  void SetUp() override {
    rdtest::reset();
    facets().clear();
    shapes_placed = 0;
    rdpwrf_facet(capture_facet);
    rdpwrf_shape(count_shape);
  }
  void TearDown() override {
    pwrf_mesh = 0;
    rdtest::reset();
  }
  void add(const real (*tri)[3], int level = 3, int color = 7, int ref = 0, int symb = 0x0700) {
    pwrf_mesh_add(level, color, 0x112233, 0x0066E5, tri, ref, symb);
  }
  rdtest::ScratchDir dir;
};

void unit(double* n) {
  double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int k = 0; k < 3; k++) n[k] /= l;
}

TEST_F(mesh_terrain, SharedEdgeAveragesWeightedFaceNormals) {
  pwrf_mesh = 1;
  pwrf_mesh_init();
  // a flat triangle and one tilted up along the shared edge (0,0,0)-(10,0,0)
  const real flat[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  const real tilted[3][3] = {{10, 0, 0}, {0, 0, 0}, {4, -6, 6}};
  add(flat);
  add(tilted);
  pwrf_mesh_convert();
  ASSERT_EQ(facets().size(), 2u);
  // newest first
  const Facet& t = facets()[0];
  const Facet& f = facets()[1];
  EXPECT_EQ(t.p[2][2], 6);
  EXPECT_EQ(f.p[2][1], 10);

  // expected normal at (0,0,0): each face normal weighted by 1/max(1, d^2) to its centroid
  double nf[3] = {0, 0, 1};
  double a[3] = {10, 0, 0}, b[3] = {4, -6, 6};  // p0 - p1, p2 - p1 of the tilted face
  double nt[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  unit(nt);
  if (nt[2] < 0)
    for (double& x : nt) x = -x;
  double cf[3] = {10.0 / 3, 10.0 / 3, 0}, ct[3] = {14.0 / 3, -2, 2};
  double wf = 1 / (cf[0] * cf[0] + cf[1] * cf[1]);
  double wt = 1 / (ct[0] * ct[0] + ct[1] * ct[1] + ct[2] * ct[2]);
  double expect[3];
  for (int k = 0; k < 3; k++) expect[k] = nf[k] * wf + nt[k] * wt;
  unit(expect);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(f.n[0][k], expect[k], 1e-5) << k;  // (0,0,0) in the flat triangle
    EXPECT_NEAR(t.n[1][k], expect[k], 1e-5) << k;  // the same vertex in the tilted one
  }
  // a corner of one face only keeps that face's normal
  EXPECT_NEAR(f.n[2][2], 1, 1e-6);
  EXPECT_NEAR(t.n[2][0], nt[0], 1e-5);

  // texture over x 0..10 and y -6..10, v running down from the top
  EXPECT_NEAR(f.u[1], 1, 1e-6);
  EXPECT_NEAR(f.v[2], 0, 1e-6);
  EXPECT_NEAR(t.u[2], 0.4, 1e-6);
  EXPECT_NEAR(t.v[2], 1, 1e-6);
  EXPECT_EQ(f.level, 3);
  EXPECT_EQ(f.color, 7);
  EXPECT_EQ(f.rgb, 0x112233);
  EXPECT_EQ(f.symb, 0x0700);
  EXPECT_EQ(f.count, 3);

  // the mesh was handed out and freed
  facets().clear();
  pwrf_mesh_convert();
  EXPECT_TRUE(facets().empty());
}

TEST_F(mesh_terrain, DegenerateAndUnnestedTrianglesAreDropped) {
  const real line[3][3] = {{0, 0, 0}, {5, 5, 0}, {10, 10, 0}};
  const real vertical[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
  pwrf_mesh = 1;
  pwrf_mesh_init();
  add(line);
  add(vertical);  // faces sideways: kept, its normal is horizontal
  pwrf_mesh_convert();
  ASSERT_EQ(facets().size(), 1u);
  EXPECT_NEAR(std::fabs(facets()[0].n[0][1]), 1, 1e-6);
  // x spans 0..10 but y has no extent: v is 0
  for (int j = 0; j < 3; j++) EXPECT_EQ(facets()[0].v[j], 0);

  facets().clear();
  for (int level : {0, 3}) {
    pwrf_mesh = level;
    pwrf_mesh_init();
    add(vertical);
    pwrf_mesh_convert();
  }
  EXPECT_TRUE(facets().empty());
}

TEST_F(mesh_terrain, NestingLevelsKeepTheirOwnMesh) {
  const real a[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const real b[3][3] = {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}};
  pwrf_mesh = 1;
  pwrf_mesh_init();
  add(a);
  pwrf_mesh = 2;
  pwrf_mesh_init();
  add(b, 4, 1, 1);
  pwrf_mesh_convert();
  ASSERT_EQ(facets().size(), 1u);
  EXPECT_EQ(facets()[0].ref, 1);
  pwrf_mesh = 1;
  pwrf_mesh_convert();
  ASSERT_EQ(facets().size(), 2u);
  EXPECT_EQ(facets()[1].p[1][0], 1);
}

TEST_F(mesh_terrain, TerrainFileTurnsClosedTrianglesIntoFacets) {
  using dgnwrite::Pt;
  dgnwrite::Symb s;
  s.level = 2;
  s.color = 3;
  const std::vector<dgnwrite::Words> elements = {
      dgnwrite::shape(s, {Pt{0, 0, 0}, Pt{100, 0, 5}, Pt{0, 100, 5}, Pt{0, 0, 0}}),
      dgnwrite::shape(s, {Pt{0, 0, 0}, Pt{100, 0, 0}, Pt{100, 100, 0}, Pt{0, 100, 0},
                          Pt{0, 0, 0}}),
  };
  for (const char* name : {"ground.dtm", "ground.dgn"}) {
    facets().clear();
    shapes_placed = 0;
    std::string path = dir.file(name);
    ASSERT_TRUE(dgnwrite::save_design(path, elements));
    PWRF_FILE* f = nullptr;
    ASSERT_NE(pwrf_open(&f, path.c_str()), nullptr);
    pwrf_pass1(f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    pwrf_load_geometry(f);
    if (std::string(name) == "ground.dtm") {
      ASSERT_EQ(facets().size(), 1u) << name;
      EXPECT_EQ(facets()[0].p[1][0], 100);
      EXPECT_EQ(facets()[0].level, 2);
      EXPECT_EQ(shapes_placed, 1) << "the square stays a shape";
    } else {
      EXPECT_TRUE(facets().empty());
      EXPECT_EQ(shapes_placed, 2);
    }
    rdtest::reset();
    rdpwrf_facet(capture_facet);
    rdpwrf_shape(count_shape);
  }
}

}  // namespace
