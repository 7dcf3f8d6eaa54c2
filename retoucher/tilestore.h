// The tile store the editor calls for bands too large for memory. This system has no
// store behind these operations: the opens give no handle (so tiled reads end without a
// window), reads visit no tile and addresses are null, as the callers allow.
#pragma once

#include "retoucher/display.h"

using StileCallback = int (*)(int context, DrawRequest* request);

int stile_open_file(int tile_code, int increment, const char* name, int* handle);
int stile_open_file_rgb(int tile_code, int increment, const char* name, int handles[3]);
int stile_size(int handle, int* width, int* height);
int stile_data_kind(int handle, int* kind);
int stile_load_mode(int mode);
int stile_set_mem_limit(int limit);
int stile_create(int width, int height, int tile_code, int a, int b, int* handle);
int stile_copy(int source, int x0, int y0, int width, int height, int flag, int destination);
int stile_release(int handle);
int stile_pass(int starting);
int stile_read_area(int handle, int x0, int y0, int x1, int y1, StileCallback callback, int context);
int stile_read_area_rgb(int red, int green, int blue, int x0, int y0, int x1, int y1,
                        StileCallback callback, int context);
unsigned char* stile_pixel_address(int handle, int x, int y);
int stile_put_pixel(int handle, int x, int y, int value);
int stile_write_file(int handle, const char* name);
int stile_write_area(int handle, int x0, int y0, int x1, int y1, const char* name);
int stile_write_rgb_file(int red, int green, int blue, int x0, int y0, int x1, int y1, const char* name);
int stile_write_cot(int handle, int data_type, const char* name);
int stile_hue_query(int handle, int* a, int* b, int* c);
