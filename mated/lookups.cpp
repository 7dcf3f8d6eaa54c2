// Level and colour lookups over the material files library's loaded palettes and sets:
// each function loads the file it names once (create_assignments, create_palette) and
// copies out what it finds, so the caller never holds the library's own records.
#include "mated/lookups.h"

int find_assigned_material(const char* assignment_path, int level, int colour,
                           std::string* palette_path, std::string* material_name) {
  if (palette_path) palette_path->clear();
  if (material_name) material_name->clear();
  ASSIGNMENTS* set = create_assignments(assignment_path);
  if (!set) return 0;
  MATERIAL* material = assign_get_assignment(set, level, colour);
  if (!material || !material->name) return 0;
  // A material named in the set but found in none of its palettes has no definition.
  const PALETTE* palette = material_return_palette(material);
  if (!palette || palette == &set->orphans) return 0;
  const char* where = palette->path ? palette->path : palette->name;
  if (!where) return 0;
  if (palette_path) *palette_path = where;
  if (material_name) *material_name = material->name;
  return 1;
}

int read_palette_material(const char* palette_path, const char* name,
                          MATERIAL_PROPERTIES* block) {
  if (!name || !block) return 0;
  PALETTE* palette = create_palette(palette_path);
  if (!palette) return 0;
  MATERIAL* material = palette_search(palette, name);
  if (!material) return 0;
  material_extract_properties(material, block);
  return 1;
}

RENDER_PARAMS* read_assignment_params(const char* assignment_path) {
  ASSIGNMENTS* set = create_assignments(assignment_path);
  return set ? assign_extract_param(set) : nullptr;
}

int read_assigned_definition(const char* assignment_path, const char* name,
                             MATERIAL_PROPERTIES* block) {
  if (!name || !block) return 0;
  ASSIGNMENTS* set = create_assignments(assignment_path);
  if (!set) return 0;
  MATERIAL* material = assign_find_material(set, name);
  if (!material) return 0;
  material_extract_properties(material, block);
  return 1;
}
