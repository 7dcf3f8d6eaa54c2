// The view history and navigation: nothing is kept or moved yet.

#include "scout/history.h"

#include "scout/viewer_state.h"

void push_view_history() { viewer().view_changes = 0; }
void navigate_view(viewer_view*, int, int) {}
void adjust_view_command(display_object*, viewer_view*, int, int, const float*) {}
