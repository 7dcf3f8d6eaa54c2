// The hooks through which the material editor asks its host program about the loaded
// design files and their elements and tells it about changed materials and rendering
// parameters. Every program that links the editor defines all six (a host without design
// files answers -1 and 0 and redraws nothing); the scene viewer's are in scout/material.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "mater/mater.h"

// Bytes of the selection mask of reassign_material, and the bit values of a byte: byte i
// with HOST_MASK_FILE selects design file i, with HOST_MASK_LEVEL level i, with
// HOST_MASK_COLOUR colour index i.
constexpr int HOST_MASK_BYTES = 512;
constexpr uint8_t HOST_MASK_FILE = 1, HOST_MASK_LEVEL = 2, HOST_MASK_COLOUR = 4;

// The index of the first loaded design file (0 the master, 1 and up the reference files)
// whose file name after its last '/' or '\' equals name exactly, also stored in *index;
// -1 when none.
int find_design_file(const char* name, int* index);

// Lets the user point at an element: 1 with its design file's name after the last '/' or
// '\', its level, its colour index and the properties it is shown with (the pattern text
// a new copy, freed with material_free_properties; null without a pattern); 0 when the
// user gave up or pointed at nothing.
int pick_element_symbology(std::string* file_name, int* level, int* colour,
                           MATERIAL_PROPERTIES* material);

// The assignments of the selected design files, levels and colour indices changed: each
// such element is shown with `material` under `name`, or, without a material, with one
// made from its own colour. `colours` (256 words 0xRRGGBB or null) is not used by the
// viewer. The host redraws what it shows shaded.
void reassign_material(const uint8_t* mask, const MATERIAL_PROPERTIES* material,
                       const uint32_t* colours, const char* name);

// The definition of material `name` changed to `material`; with redraw non-zero the host
// redraws what it shows shaded (with material null that is all it does).
void redefine_material(const MATERIAL_PROPERTIES* material, const char* name, int redraw);

// The master design file's rendering parameters changed (background, environment images).
void apply_render_params(const RENDER_PARAMS* params);

// Non-zero when the host handled the pending window event itself (a refresh of one of its
// own windows: event_mask holds the refresh kind).
int refresh_if_expose(uint32_t event_mask);
