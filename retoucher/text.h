// Text placement and its setup form: the stroke font of the text settings loaded from the
// fonts directory, strings typed as keyins placed where the user points with a preview
// following the pointer, and the Text Setup form.
#pragma once

#include <string>

// Loads the font the text settings name (its file name shortened as the loader does);
// false with the level-2 message when it cannot be read.
bool load_stroke_font();
void update_text_transform();
// Places the text bitmap of the last string with its corner at image pixel (ix, iy) of a
// window's bands, and redraws the windows that show them.
void place_text_at(int window, int ix, int iy);
void cmd_place_text();
void cmd_text_setup();
