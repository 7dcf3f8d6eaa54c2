// Snapshots: what a view shows written to raster files, through the output specification
// form ("snapshot", "snapshot menu") or straight into one named file as a 24-bit screen
// copy in the suite's raster format ("snapshot file(NAME)").
#pragma once

#include <cstdint>
#include <vector>

struct menu_entry;
struct viewer_view;

void cmd_snapshot(menu_entry* entry);
void cmd_snapshot_menu(menu_entry* entry);
void cmd_snapshot_file(menu_entry* entry);

// The view through the form (name null) or into the named file.
void snapshot_view(viewer_view* view, const char* file_name);
void snapshot_to_file(viewer_view* view, const char* file_name);

// Video reduction of one plane: 3 rows into 2 and 2 columns into 1, into a plane of
// (width / 2) x (height * 2 / 3).
void reduce_video_plane(const uint8_t* plane, int width, int height, std::vector<uint8_t>* out);

// Whether a name resolves to the drawing or one of its reference files, which a snapshot
// never writes over.
bool snapshot_name_is_read_file(const char* file_name);
