// Solid noise: the lattice hash into the random table, the cubic weights and Hermite step,
// and the noise functions: lattice values where the weights are (0, 1, 0, 0), no jump at
// cell boundaries, values within [0, 1], and the vector forms' channels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>

#include "scanshade/noise.h"
#include "scanshade/scan.h"

namespace {

// Table entries picked by the hash, worked out by hand: h = (-2101 a) ^ (-1771 b) ^
// (-533 c) ^ (-1249 d) in 32 bits, entry = bits 8 to 12. For example -2101 = 0xFFFFF7CB
// gives entry 0x17 = 23, and (-2101) ^ (-1771) = 0x00000EDE gives entry 14.
TEST(NoiseHash, PicksTheEntryOfBits8To12) {
  struct {
    const char* label;
    float value;
    int entry;
  } cases[] = {
      {"fhash2(0, 0)", fhash2(0, 0), 0},        {"hash2(0, 0)", hash2(0, 0), 0},
      {"fhash1(1)", fhash1(1), 23},             {"hash2(1, 0)", hash2(1, 0), 23},
      {"hash2(0, 1)", hash2(0, 1), 25},         {"hash2(1, 1)", hash2(1, 1), 14},
      {"fhash3(0, 0, 1)", fhash3(0, 0, 1), 29}, {"hash4(0, 0, 1, 0)", hash4(0, 0, 1, 0), 29},
      {"fhash4(0, 0, 0, 1)", fhash4(0, 0, 0, 1), 27},
      {"hash4(-1, 0, 0, 0)", hash4(-1, 0, 0, 0), 8},  // 2101 = 0x835
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, f_random_numbers[c.entry]) << c.label;
  EXPECT_FLOAT_EQ(fhash2(0, 0), 0.396465f);
}

TEST(NoiseSpline, WeightsAndHermiteStep) {
  struct {
    float t;
    float w[4];
  } cases[] = {{0, {0, 1, 0, 0}},
               {0.5f, {-0.0625f, 0.5625f, 0.5625f, -0.0625f}},
               {1, {0, 0, 1, 0}}};
  for (const auto& c : cases) {
    float w[4];
    cub_spline_weights(c.t, w);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w[i], c.w[i]) << "t " << c.t << " w" << i;
  }
  // Ends, and the slope at the ends (numerically) equal to the tangents.
  EXPECT_FLOAT_EQ(cub_spline(2, 5, 7, -3, 0), 2);
  EXPECT_FLOAT_EQ(cub_spline(2, 5, 7, -3, 1), 7);
  const float e = 1e-3f;
  EXPECT_NEAR((cub_spline(2, 5, 7, -3, e) - 2) / e, 5, 0.05);
  EXPECT_NEAR((7 - cub_spline(2, 5, 7, -3, 1 - e)) / e, -3, 0.05);
}

// On the lattice the weights are (0, 1, 0, 0): each form is its one lattice value,
// remapped.
TEST(SolidNoise, LatticePointsTakeTheirLatticeValue) {
  for (int i : {-7, -1, 0, 3, 12}) {
    const float x = (float)i;
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(S_noise_S(x), hash2(i, 8) * 0.8f + 0.1f);
    float v[3];
    V_noise_S(x, v);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(v[c], hash2(i, 5 + c) * 0.8f + 0.1f);
    EXPECT_FLOAT_EQ(noiseS(x, 2), (hash2(i, 2) + 0.125f) * 0.8f);
    const int j = 2 * i + 1, k = -i;
    EXPECT_FLOAT_EQ(S_noise_V(x, (float)j, (float)k), hash4(i, j, k, 4) * 0.512f + 0.244f);
    V_noise_V(x, (float)j, (float)k, v);
    for (int c = 0; c < 3; ++c)
      EXPECT_FLOAT_EQ(v[c], hash4(i, j, k, 1 + c) * 0.512f + 0.244f) << "component " << c;
    // Three levels of the remap: (((h + 0.125) 0.8 + 0.125) 0.8 + 0.125) 0.8.
    const float once = (hash4(i, j, k, 3) + 0.125f) * 0.8f;
    EXPECT_NEAR(noiseV(x, (float)j, (float)k, 3), ((once + 0.125f) * 0.8f + 0.125f) * 0.8f, 1e-6);
  }
}

// Sampled along lines through many cells: no jump where a cell ends, and never outside
// [0, 1] (the remaps hold the splines' overshoot inside).
TEST(SolidNoise, ContinuousAcrossCellsAndWithinZeroToOne) {
  struct Form {
    const char* label;
    float (*at)(float);
  } forms[] = {
      {"S_noise_S", [](float x) { return S_noise_S(x); }},
      {"V_noise_S y", [](float x) { float v[3]; V_noise_S(x, v); return v[1]; }},
      {"noiseS", [](float x) { return noiseS(x, 9); }},
      {"S_noise_V", [](float x) { return S_noise_V(x, 0.37f * x, 2.5f - x); }},
      {"V_noise_V z", [](float x) { float v[3]; V_noise_V(0.5f * x, x, 1.3f, v); return v[2]; }},
      {"noiseV", [](float x) { return noiseV(x, 1.7f, -0.6f * x, 1); }},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.label);
    for (int i = -6; i <= 6; ++i) {
      const float below = f.at(i - 1e-4f), above = f.at(i + 1e-4f);
      EXPECT_NEAR(below, above, 2e-3) << "at " << i;
    }
    for (float x = -6; x < 6; x += 0.01f) {
      const float v = f.at(x);
      EXPECT_GE(v, -1e-6f) << x;
      EXPECT_LE(v, 1 + 1e-6f) << x;
    }
  }
}

// Far from the origin, where floats are whole numbers, every coordinate is a lattice
// point: the noise takes the value of its own cell, which the hash sees modulo 2^32, as
// the lattice repeats there. Past 2^31 every coordinate had fallen into one cell, and a
// coordinate that is not a number gave not a number; it counts as the origin.
TEST(SolidNoise, FarCoordinatesKeepTheirOwnCells) {
  // The cell of a whole float, modulo 2^32.
  const auto cell_at = [](float x) {
    return (int)(uint32_t)(int64_t)std::fmod((double)x, 4294967296.0);
  };
  for (const double far : {3e9, -3e9, 5e9 + 512, 1e12, -7.5e15, 3 * 4294967296.0}) {
    SCOPED_TRACE(far);
    const float x = (float)far;
    const int cell = cell_at(x);
    EXPECT_FLOAT_EQ(S_noise_S(x), hash2(cell, 8) * 0.8f + 0.1f);
    EXPECT_FLOAT_EQ(noiseS(x, 2), (hash2(cell, 2) + 0.125f) * 0.8f);
    EXPECT_FLOAT_EQ(S_noise_V(1, x, 2), hash4(1, cell, 2, 4) * 0.512f + 0.244f);
    float v[3];
    V_noise_V(x, -x, 0, v);
    for (int c = 0; c < 3; ++c)
      EXPECT_FLOAT_EQ(v[c], hash4(cell, cell_at(-x), 0, 1 + c) * 0.512f + 0.244f);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const float odd : {nan, inf, -inf}) {
    EXPECT_EQ(S_noise_S(odd), S_noise_S(0));
    EXPECT_EQ(noiseV(odd, 1, 2, 3), noiseV(0, 1, 2, 3));
    EXPECT_EQ(S_noise_V(3, odd, 1), S_noise_V(3, 0, 1));
  }
}

// Standard output of the graph functions, captured through a file.
template <class Print>
std::string printed(Print print) {
  std::fflush(stdout);
  char name[] = "/tmp/noise_graphXXXXXX";
  const int fd = mkstemp(name);
  const int saved = dup(1);
  dup2(fd, 1);
  print();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[512];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, (size_t)n);
  close(fd);
  unlink(name);
  return text;
}

TEST(SolidNoise, BarGraphs) {
  const std::string bar25(25, ' ');
  struct {
    const char* label;
    std::string text, expected;
  } cases[] = {
      {"S started steps", printed([] { S_graphit(1.5f, 0.05f); }), "  1.5 0.050000 |***\n"},
      {"S small value", printed([] { S_graphit(-2, 0.001f); }), " -2.0 0.001000 |*\n"},
      {"S nothing", printed([] { S_graphit(0, 0); }), "  0.0 0.000000 |\n"},
      {"V three bars", printed([] { V_graphit(3, 0.1f, 0, 1); }),
       "  3.0 0.100000 0.000000 1.000000 |***" + std::string(22, ' ') + "|" + bar25 + "|" +
           std::string(25, '*') + "|\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected) << c.label;
}

}  // namespace
