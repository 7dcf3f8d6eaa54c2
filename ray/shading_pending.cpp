// The accessors of the per-thread shading state, until the shading model that uses them
// is built: they read and write the calling worker's record (ray_thread_shading_state),
// as the shading model will. The image loop clears the inside flag before every primary
// ray; nothing else reads the state yet.
#include "ray/shading.h"
#include "ray/workers.h"

int get_inside_flag() { return ray_thread_shading_state()->inside_flag; }

void set_inside_flag(int value) { ray_thread_shading_state()->inside_flag = value; }

int get_trace_depth() { return ray_thread_shading_state()->trace_depth; }

void add_trace_depth(int delta) { ray_thread_shading_state()->trace_depth += delta; }
