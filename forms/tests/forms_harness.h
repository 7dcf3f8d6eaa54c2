// Test harness of the forms library: the window layer's harness (each case runs WinMain
// with its body as the program) with FI_init done, and the form files of form_file.py,
// written once per test program into a directory of its own.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "forms/fi.h"
#include "forms/tests/layer_harness.h"

namespace formstest {

// The directory of the fixtures (written on first use) and one fixture's bytes.
const std::string& fixtures_dir();
std::string fixture(const std::string& name);  // the path of NAME.frm
std::vector<uint8_t> fixture_bytes(const std::string& name);

class FormsTest : public layertest::LayerTest {
 protected:
  // Runs `body` in the layer with the forms library set up.
  int run_forms(std::function<void()> body, int depth = 8) {
    return run([&] {
      ASSERT_EQ(Enter_tools(), 0);
      ASSERT_EQ(FI_init(), 0);
      body();
    }, depth);
  }
};

// A form of `w` x `h` at x, y without a file, with gadgets added by the test.
FI_form* blank_form(int x, int y, int w, int h, FI_notify_routine notify = nullptr);
// A gadget of the form made by FIg_new, with its box.
FI_gadget* add_gadget(FI_form* form, int type, int label, float x1, float y1, float x2,
                      float y2);

}  // namespace formstest
