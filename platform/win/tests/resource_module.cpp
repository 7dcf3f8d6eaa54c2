// A shared object with a resource table of its own, for the resource tests.
#include "platform/win/resource.h"

extern "C" const PLAT_RESOURCE_TABLE orvanta_resources;

// The table the object's own code binds to: its own, whatever the program exports.
extern "C" const PLAT_RESOURCE_TABLE* resource_test_module_table() { return &orvanta_resources; }
