// The image editor's operations on the window layer that the other forms programs' builds
// lack: colour-mode checks, a guarded colour-table load, the system window handle, a
// window with a caption, clearing a message field, raw pixel blocks in the display's own
// format and 16-bit colour-index blocks. Each returns 0 for success and -1 for a bad
// argument, as the layer's own operations do.
#pragma once

#include <cstdint>

#include "forms/layer.h"

constexpr int kLayerColourTable = 0, kLayerTrueColour = 2;

int Check_color_mode(int mode, int* out_mode);
int Disable_true_color(int mode);
int Load_vlt_checked(int window, int flag, const Vlt_entry* entries, int count);
HWND Inq_win_handle(int window);
int Create_titled_win(int screen, const char* title, int x0, int y0, int x1, int y1,
                      int* window);
int Clear_msg_field(int field);
int Inq_device_block_size(int screen, int x0, int y0, int x1, int y1, int64_t* size);
int Get_device_block(int window, int screen, int x0, int y0, int x1, int y1, void* buffer);
int Put_device_block(int window, int screen, int x0, int y0, int x1, int y1,
                     const void* buffer);
int Put_index_block16(int window, int screen, int x0, int y0, int x1, int y1,
                      const uint16_t* indices);
