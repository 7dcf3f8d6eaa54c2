// The shading state each tracing thread keeps for the ray it follows: whether it runs
// inside a refracting object, and how many secondary rays are open on its path.
#pragma once

int get_inside_flag();
void set_inside_flag(int value);
int get_trace_depth();
void add_trace_depth(int delta);
