// What the viewer's tests receive of the message printer: every message, each followed by
// a line feed, until a test clears it.
#pragma once

#include <string>

std::string& test_messages();
