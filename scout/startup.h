// The viewer's program: start-up (configuration, fonts, display depth, window layout, the
// design file and its first display), the command loop and the orderly exit that writes
// the views back into the design file's view file; and the hooks the window layer and the
// message printer call back into it.
#pragma once

int viewer_main(int argc, char** argv);
void load_accelerators();
