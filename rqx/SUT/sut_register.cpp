#include "rqx/rqx_module.h"

// Registers the module's probe row and write open with the core.
void RQX_register_sut() {}
