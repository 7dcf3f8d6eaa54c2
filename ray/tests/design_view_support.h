// Fixture of the ray tracer's tests that open a design file with a scout view: a scratch
// folder, the messages the printer sends, and the run's options, design record and
// object tables reset around every test.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "tests/support/dgnwrite/dgnwrite.h"

// A surface of revolution about the z axis (level 2, colour 3): the profile arc (semi-axes
// a across and b up) in the x-z plane about `centre` from start_deg over sweep_deg as both
// boundaries, and two horizontal rule circles about the axis, (radius, height) each.
std::vector<dgnwrite::Words> revolved_elements(double start_deg, double sweep_deg, double a,
                                               double b, dgnwrite::DPt centre,
                                               const double rule0[2], const double rule1[2]);
// The same with a circular profile of radius r centred at (cx, 0, cz).
std::vector<dgnwrite::Words> revolved_surface(double start_deg, double sweep_deg, double r,
                                              double cx, double cz, const double rule0[2],
                                              const double rule1[2]);

class DesignViewTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Saves the elements as plant.dgn beside a plant.kxa holding a scout view with the keys
  // given over kxa_view_block's defaults (from (0, -10, 0) along +y, z up) and over a
  // 640 x 480 picture with the eye 40 pixels from the screen, then opens it and sets the
  // camera up for the centre eye.
  void open_design(const std::vector<dgnwrite::Words>& elements,
                   std::map<std::string, std::string> keys = {});
  // Builds the scene of the open design (its range widened by 1 a side, the placement
  // functions, the geometry) and returns how many objects of each class the root holds.
  std::map<int, int> load_design_scene();
  // The same with one line from (0, 0, 0) to (1000, 1000, 0).
  void open_view(std::map<std::string, std::string> keys);

  // What the message printer printed since the test began (a test may clear it).
  std::string& heard;
  ScratchDir dir_;

 public:
  DesignViewTest();
};

// A surface of revolution (type 18, its elements in file order): the profile arc in the
// x-z plane about `centre` (angles in degrees from +x toward +z, semi-axes a across and b
// up) as both boundaries, and two whole rule circles about the z axis of radius
// `rule_radius` at the heights z0 and z1.
std::vector<dgnwrite::Words> revolved_profile(double start_deg, double sweep_deg, double a,
                                              double b, dgnwrite::DPt centre, double rule_radius,
                                              double z0, double z1);
