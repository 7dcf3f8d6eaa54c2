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
  // The same with one line from (0, 0, 0) to (1000, 1000, 0).
  void open_view(std::map<std::string, std::string> keys);

  // The opened design's scene: the object classes, the scene root over the design's range
  // (widened by 1), the placement functions, then the geometry.
  void load_design_scene();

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
