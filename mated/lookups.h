// What a design file's level and colour are rendered with, read through the material
// files library: the material an assignment file gives a level and colour pair, a
// material's definition by name from a palette or from an assignment file's palettes, and
// an assignment file's rendering parameters. The library keeps every palette and set it
// read, so a repeated lookup reads no file again.
#pragma once

#include <string>

#include "mater/mater.h"

// 1 with the palette (its path, else the name it was loaded under) and the name of the
// material the assignment file gives the pair; 0 with both texts empty when the pair has
// none, or a material that none of the set's palettes holds. An assignment file that does
// not exist is a new empty set.
int find_assigned_material(const char* assignment_path, int level, int colour,
                           std::string* palette_path, std::string* material_name);

// 1 with a copy of the properties of the palette's material of that name (free it with
// material_free_properties); 0, the block untouched, when the palette holds none.
int read_palette_material(const char* palette_path, const char* name,
                          MATERIAL_PROPERTIES* block);

// A new copy of the assignment set's rendering parameters (free it with
// render_params_free); the defaults for a file that does not exist; null for no path.
RENDER_PARAMS* read_assignment_params(const char* assignment_path);

// 1 with a copy of the properties of the material of that name in the set's palettes, the
// palette added last searched first (free it with material_free_properties); else 0.
int read_assigned_definition(const char* assignment_path, const char* name,
                             MATERIAL_PROPERTIES* block);
