// What every placement function and draw method of the display classes shares: the
// object's allocation with its common head, and drawing through a level's transform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rdpwrf/rdpwrf.h"
#include "scout/display_tree.h"

static_assert(sizeof(real) == sizeof(float), "the viewer links the single-precision reader");

// A zeroed block of `bytes` (at least the head) with the common head filled: class,
// colour, the material of the element and its symbology; null when memory is short.
display_object* new_display_object(int16_t class_id, size_t bytes, int level, int colour_index,
                                   int file_index, uint32_t rgb, uint32_t trs);
// The same for an element the reader describes by its header record: the material is the
// element's (element_material), so that a material named on the element is drawn.
display_object* new_element_object(int16_t class_id, size_t bytes, const PWRF_CPLXHEAD* head);
// The header record of an element the reader hands value by value (no material named).
PWRF_CPLXHEAD element_header(int level, int color, int32_t rgb, int32_t rgb2, int closure,
                             const uint16_t* link, int ref, int symb);

// Points of a draw method: the object's own when it has no level transform, else the
// transformed copy in `local` (count entries, type letters or none). False when the
// transform fails (the object is then not drawn).
bool level_xform_points(const display_object* o, int count, const float* points,
                        const char* codes, float* local, const float** out);

// The range box of count points.
void points_range(int count, const float* points, float lo[3], float hi[3]);

// The colour of a shaded draw: the outline key in outline views, else the object's.
struct viewer_view;
int32_t shaded_colour(viewer_view* view, const display_object* o, const float point[3],
                      const float normal[3]);
