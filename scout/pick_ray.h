// Pick rays: a pixel of a view as a ray in the model, origin and unit direction.
#pragma once

struct viewer_view;

void screen_to_world_ray(const viewer_view* view, int x, int y, float origin[3],
                         float direction[3]);
