// The editor's pieces under a running window layer, headless on the fake clock: each test
// body runs as the program's app_main with the editor's records, layout and display
// colour model set up as the start-up sets them for a 1024 x 768 screen of the given depth.
// Helpers write and read PPM files and run ImageMagick for independent decodes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace editortest {

struct Rgb {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // r, g, b per pixel
  uint8_t at(int x, int y, int c) const { return px[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]; }
};

// One 8-bit plane (a band's pixels) and its PGM files.
struct Grey {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
};

// Runs `body` inside the window layer with the editor set up at `depth` bits.
void run_editor(std::function<void()> body, int depth = 24);
bool write_ppm(const std::string& path, const Rgb& image);
bool read_ppm(const std::string& path, Rgb* image);
// Band record n holding the plane (identity map, named "bandN"), shown in colour slot n of
// picture window 1, which becomes the active window.
void show_band(int n, const Grey& plane);
bool write_pgm(const std::string& path, const Grey& image);
bool read_pgm(const std::string& path, Grey* image);
// The three bands as a PPM.
bool write_bands_ppm(const std::string& path, int red, int green, int blue);
// Pixels that differ between two images (ImageMagick's compare -metric AE); -1 on failure.
long differing(const std::string& a, const std::string& b);
// A command's standard output, trimmed.
std::string run_output(const std::string& command);
std::string scratch_dir();
// The screen's pixels as RGB.
Rgb screen_rgb();

}  // namespace editortest
