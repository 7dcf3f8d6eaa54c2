// Files dropped on windows from outside (the display's drag and drop, or a test): a
// window that accepts them gets one WM_DROPFILES per drop, whose handle gives the names in
// the order they came, exactly as they came, and the point of the drop.
#pragma once

#include <string>
#include <vector>

#include "platform/win/window.h"

typedef struct PlatDropTag* HDROP;

constexpr UINT WM_DROPFILES = 0x0233;  // wParam: the drop's HDROP
constexpr uint32_t WS_EX_ACCEPTFILES = 0x0010;
constexpr UINT kDragQueryCount = 0xFFFFFFFF;  // DragQueryFile's index for the count

// Marks the window as taking dropped files (WS_EX_ACCEPTFILES), or no longer.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// With kDragQueryCount: the number of names. With a null buffer: the length of name
// `index` in bytes. Else copies at most size - 1 bytes of it (never part of a character),
// always ended, and gives the bytes copied. 0 for an index past the names, a size of 0 or
// a handle that names no drop.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// The point of the drop in the client coordinates of the window that got it: TRUE when it
// lies in the client area, FALSE on the frame (or for a handle that names no drop).
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Lets the drop's names go; the handle names nothing afterwards.
void DragFinish(HDROP drop);

// A drop at a screen point: WM_DROPFILES is posted to the window under it when that
// window takes files, else to its nearest ancestor that does. False, and nothing posted,
// when none does, when that window or an ancestor is disabled, or for no names.
bool plat_inject_drop(POINT screen, const std::vector<std::string>& names);
