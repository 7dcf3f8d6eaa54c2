// The clipboard, shared by the windows of the process (not with other processes): one
// thread at a time opens it, the data set on it belongs to it until it is emptied or the
// format is set again, and any window may read it while it holds the clipboard open.
#pragma once

#include "platform/win/window.h"

// Clipboard formats. Bitmaps and palettes (GDI objects) are deleted with DeleteObject when
// the clipboard lets them go; the data of other formats is a global memory block
// (global_memory.h), freed with GlobalFree.
constexpr UINT CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8, CF_PALETTE = 9;

// Opens the clipboard for the calling thread, on behalf of `owner` (a window of the
// process, or null). FALSE while another thread has it open, or for a handle that names no window;
// TRUE when the calling thread has it open already.
BOOL OpenClipboard(HWND owner);
// FALSE unless the calling thread has the clipboard open.
BOOL CloseClipboard();
// Lets all the data go (deleted or freed as its format says). FALSE unless the calling
// thread has the clipboard open.
BOOL EmptyClipboard();
// Puts data of a format on the clipboard, which owns it from now on (data already there
// in that format is let go). Gives the data; null unless the calling thread has the
// clipboard open, and for null data (nothing is rendered later on request).
void* SetClipboardData(UINT format, void* data);
// The data of a format, still the clipboard's; null when there is none or unless the
// calling thread has the clipboard open.
void* GetClipboardData(UINT format);
// Whether data of the format is there, open or not.
BOOL IsClipboardFormatAvailable(UINT format);
