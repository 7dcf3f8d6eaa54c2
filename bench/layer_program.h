// Runs a benchmark's body inside the window layer: the body becomes the program that
// WinMain starts, on a screen window with no frame, and the layer's hooks a benchmark
// program needs are defined in layer_program.cpp, linked into each such benchmark.
#pragma once

#include <functional>

namespace layer_program {

// Starts the layer as program `name` and runs `body` as its application; returns when
// the body has returned and the layer has shut down.
void run(const char* name, std::function<void()> body);

}  // namespace layer_program
