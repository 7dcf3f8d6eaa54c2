// The forms tests' fixtures: form_file.py run once into a scratch directory.

#include "forms/tests/forms_harness.h"

#include "platform/tests/scratch.h"

namespace formstest {

// The script runs inside the initialiser of a local static, so the first call pays for it and
// later calls return the same path. A script that fails adds a test failure but still returns the
// path, so a reader then finds no fixture there.
const std::string& fixtures_dir() {
  static ScratchDir* dir = new ScratchDir;  // lives for the test program
  static const std::string path = [] {
    const std::string out = *dir / "forms";
    const std::string command = std::string("/usr/bin/python3 ") + FORMS_TEST_DIR +
                                "/form_file.py " + out;
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "form_file.py failed";
    return out;
  }();
  return path;
}

std::string fixture(const std::string& name) { return fixtures_dir() + "/" + name + ".frm"; }

// A file that cannot be opened gives an empty vector and no test failure of its own.
std::vector<uint8_t> fixture_bytes(const std::string& name) {
  std::ifstream in(fixture(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The box is kept as corners: x 100 with w 200 gives x1 100 and x2 300.
FI_form* blank_form(int x, int y, int w, int h, FI_notify_routine notify) {
  FI_form* f = nullptr;
  EXPECT_EQ(FIf_new(0, "", notify, &f), 0);
  if (!f) return nullptr;
  f->x1 = int16_t(x);
  f->y1 = int16_t(y);
  f->x2 = int16_t(x + w);
  f->y2 = int16_t(y + h);
  return f;
}

FI_gadget* add_gadget(FI_form* form, int type, int label, float x1, float y1, float x2,
                      float y2) {
  EXPECT_EQ(FIg_new(form, type, label), 0);
  FI_gadget* g = FIf_find_gadget(form, label);
  if (g) {
    g->x1 = x1;
    g->y1 = y1;
    g->x2 = x2;
    g->y2 = y2;
  }
  return g;
}

}  // namespace formstest
