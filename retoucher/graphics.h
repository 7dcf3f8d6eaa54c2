// Place Graphics: the panel and the placing of one shape of the graphics settings.
#pragma once

// Enters and places one shape of the kind (SHAPE_* of shapes.h).
void place_graphics_shape(int kind);
// The panel (its colour and line weight fields loaded from the settings when
// initialising) and its swatch.
void show_graphics_panel(bool initialise);
void show_graphics_colour();
void cmd_graphics();
