// Surfaces the readers hand over as B-spline surfaces (a DXF polygon mesh, a non-planar
// 3DFACE, a DGN B-spline surface) are rendered by the program, and the pixels they cover
// are compared with a prediction made here: the surface is evaluated on a fine grid from
// its own definition, every grid point is projected with the perspective camera formulas
// (w = -z_v / e.z, x = e.x + x_v / (a w), y = e.y + y_v / w) from the view's camera, and a
// pixel is predicted covered when its centre lies in the projection of a grid cell. Pixel
// (x, y) spans x - 1/2 to x + 1/2 on the screen: its centre is the point (x, y) itself.
// Only pixels next to the predicted outline, a trimmed hole's included, may disagree: the
// tessellation keeps to half a pixel of the surface.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "scanshade/tests/render_support.h"
#include "scanshade/tests/small_job.h"

namespace {

using Vec = std::array<double, 3>;
// A surface point in drawing units of the design file at parameters (u, v) in [0, 1].
using Surface = std::function<Vec(double u, double v)>;
// Whether the surface is kept at (u, v) (false in a trimmed hole).
using Kept = std::function<bool(double u, double v)>;

struct Camera {
  double rows[3][3] = {};  // X, Y, Z (Z the viewing direction)
  Vec eye{}, e{};          // eye (world), principal point and focal distance (samples)
  double aspect = 1;
  Vec origin{};  // the design file's global origin (world = design - origin)
  int width = 0, height = 0;
  uint32_t background = 0;
};

Camera camera_of(const std::string& design) {
  opt_reset();
  qz_values_reset();
  pwrf_reset();
  Camera c;
  if (QZ_view_init(design.c_str()) && QZ_perspect) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) c.rows[i][j] = QZ_view[i][j];
      c.eye[i] = QZ_eye[i];
      c.e[i] = QZ_eyedit[i];
    }
    c.aspect = QZ_pixel_aspect;
    c.origin = {(double)pwrfX0, (double)pwrfY0, (double)pwrfZ0};
    c.width = QZ_xsize;
    c.height = QZ_ysize;
    c.background = (uint32_t)QZ_bg & 0xFFFFFFu;
  }
  pwrf_reset();
  qz_values_reset();
  opt_reset();
  return c;
}

// Screen position (x, y) of a design point.
std::array<double, 2> project(const Camera& c, const Vec& p) {
  double d[3], v[3];
  for (int k = 0; k < 3; ++k) d[k] = p[k] - c.origin[k] - c.eye[k];
  for (int i = 0; i < 3; ++i) v[i] = c.rows[i][0] * d[0] + c.rows[i][1] * d[1] + c.rows[i][2] * d[2];
  const double w = -v[2] / c.e[2];
  return {c.e[0] + v[0] / (c.aspect * w), c.e[1] + v[1] / w};
}

using Mask = std::vector<std::vector<bool>>;  // [row][column]

void fill_triangle(const std::array<double, 2>& a, const std::array<double, 2>& b,
                   const std::array<double, 2>& c, Mask& mask) {
  const auto side = [](const std::array<double, 2>& p, const std::array<double, 2>& q, double x,
                       double y) { return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]); };
  const int height = (int)mask.size(), width = (int)mask[0].size();
  const int x0 = std::max(0, (int)std::floor(std::min({a[0], b[0], c[0]})));
  const int x1 = std::min(width - 1, (int)std::ceil(std::max({a[0], b[0], c[0]})));
  const int y0 = std::max(0, (int)std::floor(std::min({a[1], b[1], c[1]})));
  const int y1 = std::min(height - 1, (int)std::ceil(std::max({a[1], b[1], c[1]})));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double px = x, py = y;
      const double s0 = side(a, b, px, py), s1 = side(b, c, px, py), s2 = side(c, a, px, py);
      if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) mask[y][x] = true;
    }
}

Mask predicted_mask(const Camera& c, const Surface& s, const Kept& kept) {
  constexpr int kSteps = 64;
  Mask mask(c.height, std::vector<bool>(c.width, false));
  std::vector<std::array<double, 2>> at((kSteps + 1) * (kSteps + 1));
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j)
      at[i * (kSteps + 1) + j] = project(c, s((double)j / kSteps, (double)i / kSteps));
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      if (!kept((j + 0.5) / kSteps, (i + 0.5) / kSteps)) continue;
      const auto& p00 = at[i * (kSteps + 1) + j];
      const auto& p01 = at[i * (kSteps + 1) + j + 1];
      const auto& p10 = at[(i + 1) * (kSteps + 1) + j];
      const auto& p11 = at[(i + 1) * (kSteps + 1) + j + 1];
      fill_triangle(p00, p01, p11, mask);
      fill_triangle(p00, p11, p10, mask);
    }
  return mask;
}

// Renders design (its view file beside it) and compares the covered pixels with the
// prediction; pixels with both predicted states next to them may go either way.
void expect_coverage(const ScratchDir& dir, const std::string& design, const Surface& s,
                     const Kept& kept = [](double, double) { return true; }) {
  constexpr int band = 1;
  ASSERT_EQ(run_small_job(dir, "", "-B " + design + " out.tif"), 0) << read_bytes(dir / "said.txt");
  const Camera c = camera_of(dir / design);
  ASSERT_GT(c.width, 0) << design;
  const render_support::Image im = render_support::read_image(dir / "out.tif");
  ASSERT_EQ(im.width, c.width);
  ASSERT_EQ(im.height, c.height);
  const Mask want = predicted_mask(c, s, kept);
  int covered = 0, edge = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      bool any = false, all = true;
      for (int dy = -band; dy <= band; ++dy)
        for (int dx = -band; dx <= band; ++dx) {
          const int xx = std::clamp(x + dx, 0, c.width - 1), yy = std::clamp(y + dy, 0, c.height - 1);
          any = any || want[yy][xx];
          all = all && want[yy][xx];
        }
      const bool got = im.at(x, y) != c.background;
      covered += got;
      if (any != all) {
        ++edge;
        continue;
      }
      EXPECT_EQ(got, (bool)want[y][x]) << design << " pixel " << x << "," << y;
    }
  // The surface fills a good part of the image and is not cut by its border.
  EXPECT_GT(covered, c.width * c.height / 8) << design;
  EXPECT_LT(covered + edge, c.width * c.height) << design;
  for (int x = 0; x < c.width; ++x) EXPECT_FALSE(want[0][x] || want[c.height - 1][x]) << design;
}

// A perspective camera straight above the drawing's origin.
void write_view(const ScratchDir& dir, const std::string& stem) {
  write_bytes(dir / (stem + ".kxa"),
              "Name = $scout\nFrame = 0\nRefPoint = 0 0 0\nEyePoint = 0 0 100000\n"
              "TargetPoint = 0 0 0\nUpVector = 0 1 0\nTiltVector = 0 0 0\n"
              "EPtoScreenDis = 40\nSunVector = 0.3 0.2 1\nX_min = 0\nY_min = 0\nX_max = 159\n"
              "Y_max = 119\nAspect = 1\nPerspFlag = 1\nAmbient = 0.5\nBrightness = 1\nFog = 0\n"
              "FixTarget = 0\nBasePoint = 0 0 0\nBaseXVector = 1 0 0\nBaseYVector = 0 0 1\n"
              "EndViewData\n");
}

// Runs a Python script with ezdxf; false (with the reason) when that cannot be done.
bool run_ezdxf(const ScratchDir& dir, const std::string& script, std::string* why) {
  if (access("/usr/bin/python3", X_OK) != 0) return *why = "/usr/bin/python3 is missing", false;
  write_bytes(dir / "make.py", "import sys\ntry:\n    import ezdxf\nexcept ImportError:\n"
                               "    sys.exit(77)\n" + script);
  const int status = std::system(("cd '" + dir.path() + "' && /usr/bin/python3 make.py").c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return *why = "python3-ezdxf is missing", false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return *why = "the script failed", false;
  return true;
}

// Bilinear interpolation of four corners in cyclic order (p00, p10, p11, p01).
Vec bilinear(const Vec& p00, const Vec& p10, const Vec& p11, const Vec& p01, double u, double v) {
  Vec out;
  for (int k = 0; k < 3; ++k)
    out[k] = (1 - v) * ((1 - u) * p00[k] + u * p10[k]) + v * ((1 - u) * p01[k] + u * p11[k]);
  return out;
}

constexpr double kDxfUnits = 1000000.0;  // positional units per DXF drawing unit

TEST(SurfaceCoverage, DxfPolygonMeshCoversItsProjection) {
  // A 4 x 5 mesh over a rectangle, its heights rising towards one corner and waving.
  ScratchDir dir;
  constexpr int kM = 4, kN = 5;
  const auto vertex = [](int i, int j) -> Vec {
    const double x = -0.07 + 0.14 * j / (kN - 1), y = -0.05 + 0.1 * i / (kM - 1);
    return {x, y, 0.004 * i * j + 0.006 * ((i + j) % 2)};
  };
  std::string script = "doc = ezdxf.new('R12')\nmesh = doc.modelspace().add_polymesh(size=(" +
                       std::to_string(kM) + ", " + std::to_string(kN) + "), dxfattribs={'color': 1})\n";
  for (int i = 0; i < kM; ++i)
    for (int j = 0; j < kN; ++j) {
      const Vec p = vertex(i, j);
      script += "mesh.set_mesh_vertex((" + std::to_string(i) + ", " + std::to_string(j) + "), (" +
                std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
                "))\n";
    }
  script += "doc.saveas('mesh.dxf')\n";
  std::string why;
  if (!run_ezdxf(dir, script, &why)) GTEST_SKIP() << why;
  write_view(dir, "mesh");
  expect_coverage(dir, "mesh.dxf", [&](double u, double v) {
    // Each cell of the mesh is the bilinear patch of its four vertices.
    const double cu = u * (kN - 1), cv = v * (kM - 1);
    const int j = std::min((int)cu, kN - 2), i = std::min((int)cv, kM - 2);
    Vec p = bilinear(vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1), vertex(i + 1, j), cu - j,
                     cv - i);
    for (double& k : p) k *= kDxfUnits;
    return p;
  });
}

TEST(SurfaceCoverage, NonPlanarDxfFaceCoversItsProjection) {
  // One corner lifted well towards the eye: perspective pushes it out of the square the
  // other three corners would make.
  ScratchDir dir;
  const Vec c[4] = {{-0.08, -0.06, 0}, {0.06, -0.06, 0}, {0.06, 0.05, 0.035}, {-0.08, 0.05, 0}};
  std::string script = "doc = ezdxf.new('R12')\ndoc.modelspace().add_3dface([";
  for (const Vec& p : c)
    script += "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + "), ";
  script += "], dxfattribs={'color': 3})\ndoc.saveas('face.dxf')\n";
  std::string why;
  if (!run_ezdxf(dir, script, &why)) GTEST_SKIP() << why;
  write_view(dir, "face");
  expect_coverage(dir, "face.dxf", [&](double u, double v) {
    Vec p = bilinear(c[0], c[1], c[2], c[3], u, v);
    for (double& k : p) k *= kDxfUnits;
    return p;
  });
}

// B-spline basis function N(i, order) at t over knots (Cox-de Boor); the last parameter
// belongs to the last span.
double basis(const std::vector<double>& knots, int i, int order, double t) {
  if (order == 1) {
    const double last = knots.back();
    if (t == last) return knots[i] < last && knots[i + 1] == last ? 1 : 0;
    return knots[i] <= t && t < knots[i + 1] ? 1 : 0;
  }
  double out = 0;
  const double a = knots[i + order - 1] - knots[i], b = knots[i + order] - knots[i + 1];
  if (a > 0) out += (t - knots[i]) / a * basis(knots, i, order - 1, t);
  if (b > 0) out += (knots[i + order] - t) / b * basis(knots, i + 1, order - 1, t);
  return out;
}

// Knots of an open (clamped) B-spline with uniform interior knots.
std::vector<double> open_knots(int poles, int order) {
  std::vector<double> k(order, 0.0);
  for (int i = 1; i <= poles - order; ++i) k.push_back((double)i / (poles - order + 1));
  k.insert(k.end(), order, 1.0);
  return k;
}

TEST(SurfaceCoverage, DgnBsplineSurfaceCoversItsProjection) {
  // 5 x 4 poles of order 3 by 3, open and not rational: a saddle over a rectangle whose
  // front edge bows upwards; once whole, once with a rectangular hole trimmed out of it
  // (a boundary loop in parameters on a surface not marked as a hole keeps the rest). The
  // hole's sides lie on lines of the prediction's grid (multiples of 1/64).
  // Along v the surface moves faster at one end of a span than at the other: the hole's
  // sides of constant v land on their iso-lines only when the tree is divided finely
  // enough for trimmed leaves, which place boundary points along their chords.
  constexpr int kU = 5, kV = 4;
  const auto pole = [](int row, int j) -> dgnwrite::Pt {
    return {-70000 + 35000 * j, -50000 + 33000 * row,
            (j == 2 ? 30000 : 0) + (row == 0 ? 20000 * (j % 2) : 0) + 6000 * row};
  };
  const double u0 = 20 / 64.0, u1 = 44 / 64.0, v0 = 24 / 64.0, v1 = 40 / 64.0;
  const struct {
    const char* name;
    std::vector<double> loop;  // u, v pairs
  } cases[] = {{"whole", {}}, {"trimmed", {u0, v0, u1, v0, u1, v1, u0, v1, u0, v0}}};
  const std::vector<double> uk = open_knots(kU, 3), vk = open_knots(kV, 3);
  const Surface surface = [&](double u, double v) {
    Vec p{};
    for (int row = 0; row < kV; ++row)
      for (int j = 0; j < kU; ++j) {
        const double b = basis(uk, j, 3, u) * basis(vk, row, 3, v);
        const dgnwrite::Pt q = pole(row, j);
        p[0] += b * q.x;
        p[1] += b * q.y;
        p[2] += b * q.z;
      }
    return p;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dgnwrite::Symb s;
    s.level = 5;
    s.color = 3;
    dgnwrite::Symb comp = s;
    comp.complex = true;
    dgnwrite::Words header = dgnwrite::bsurf_header(s, 3, false, false, kU, 0, 3, false, kV, 0, 0);
    dgnwrite::finish(header, 24, s, {-70000, -50000, 0}, {70000, 49000, 68000});
    std::vector<dgnwrite::Words> elements = {header};
    if (!c.loop.empty()) elements.push_back(dgnwrite::bspline_boundary(comp, 1, c.loop));
    for (int row = 0; row < kV; ++row) {
      std::vector<dgnwrite::Pt> poles;
      for (int j = 0; j < kU; ++j) poles.push_back(pole(row, j));
      elements.push_back(dgnwrite::bspline_poles(comp, poles));
    }
    // The surface ends where the next element begins: a line far outside the view.
    elements.push_back(dgnwrite::line(s, {900000, 900000, 0}, {900001, 900000, 0}));
    ASSERT_TRUE(dgnwrite::save_design(dir / "bsurf.dgn", elements, dgnwrite::Header()));
    write_view(dir, "bsurf");
    const bool trimmed = !c.loop.empty();
    expect_coverage(dir, "bsurf.dgn", surface, [&](double u, double v) {
      return !(trimmed && u > u0 && u < u1 && v > v0 && v < v1);
    });
  }
}

}  // namespace
