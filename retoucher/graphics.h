// Place Graphics: the panel and the placing of one shape of the graphics settings.
#pragma once

// Enters and places one shape of the kind (SHAPE_* of shapes.h).
void place_graphics_shape(int kind);
void cmd_graphics();
