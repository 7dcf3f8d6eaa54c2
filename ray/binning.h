// Binning the scene root's objects into the grid, on worker threads or on the calling
// thread, with the progress reports of the phase and the grid lock that guards the cell
// lists while workers run.
#pragma once

#include <cstdint>

#include "ray/mos.h"

// Where the binning reports: the progress dialog's stage texts and its progress call (a 0
// answer means the job was killed). Without hooks nothing is shown.
struct binning_hooks {
  void (*set_stage)(const char* stage, const char* done_label, const char* total_label);
  int (*update_progress)(int total, int done, int estimated_total_seconds, int elapsed_seconds);
};
void binning_set_hooks(const binning_hooks& hooks);
void binning_set_stage(const char* stage, const char* done_label, const char* total_label);

// Worker threads for the binning: 0 or 1 bins on the calling thread. The run sequence sets
// it from the processor count, the -T factor and the thread switches.
void binning_set_thread_count(int threads);
int binning_thread_count();
// 1 while a batch runs on worker threads.
int binning_threaded();

// Bins every object of the list (`total` objects) through its add_me method.
void run_in_worker_threads(mos_link* list, int64_t total);
// The grid lock of one cell: held around every change of that cell's list or inner grid
// while workers run. Cells share a fixed set of locks, so that workers binning into
// different cells seldom wait for each other.
void grid_lock(const void* cell);
void grid_unlock(const void* cell);
// Reports the progress of the binning at most once a second, and always when done; a
// killed job stops the binning and ends the process with status 1.
void binning_progress(int64_t total);
// The list number of the object this thread is binning (0 outside a binning batch); cell
// lists are kept in this order.
int64_t binning_current_order();
// The object's range: mos_calc_range from an empty box. The range of the object this
// thread is binning is worked out once for all the cells it is tested against.
void binning_object_range(mos_object* object, double lo[3], double hi[3]);
