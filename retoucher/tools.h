// The settings the editor's tools keep for the run: brushes, grid and highlight colours,
// the undo step's cut-mask flag, the contrast tools' recursion and saved tables, the mono
// band, density slicing's windows, and the colour mixer's and tune dialog's kept state.
// One record per editor, made on first use (tool_state()).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "retoucher/retoucher.h"

struct IhsTables;

struct ToolState {
  // Brushes.
  int brush_size = 1;
  int32_t brush_colour = 0xFF0000;
  int brush_spacing = 10;
  int blur_size = 3;
  // Grid and highlight: an index, or an RGB value in true colour; below 0 not set.
  bool grid_on = false;
  int32_t grid_colour = 2;
  int32_t highlight_colour = -1;
  bool cut_mask_changed = false;
  // Contrast tools.
  int recursion = 1;
  std::array<std::array<int32_t, RT_LEVELS>, 3> saved_histograms{};
  std::array<std::array<int16_t, RT_LEVELS>, 3> saved_maps{};
  bool saved_valid = false;
  double contrast = 0.5;
  // The smoothing filter's kernel size, kept between uses.
  double smoothing_size = 3.0;
  // The colour conversion's tables, made at the first conversion.
  std::shared_ptr<const IhsTables> ihs_tables;
  std::array<int32_t, RT_LEVELS> source_histogram{};
  std::array<int16_t, RT_LEVELS> source_map{};
  // The band shown alone as grey: 0 none (colour), 1 red, 2 green, 3 blue.
  int mono_band = 0;
  // Density slicing.
  int reserved_window = -1;
  int slice_band = -1;
  // Tune's preview block (three 128 x 128 buffers), made on first use.
  std::vector<uint8_t> tune_preview;
};

ToolState& tool_state();
