// The design-file choice at start-up. The file picker of the forms library is not built
// yet, so the choice reports a cancel, after which the viewer ends as on a cancelled pick.

#include "scout/design_picker.h"

bool choose_design_file(const std::string&, std::string*) { return false; }
