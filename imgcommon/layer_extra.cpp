// The image editor's additions to the window layer (see layer_extra.h). They work on the
// layer's own window records, so they live beside it and read its state directly.
#include "imgcommon/layer_extra.h"

#include "forms/layer_internal.h"
#include "platform/win/gdi.h"

namespace {

constexpr int kExtraPadBits = 16;  // device rows are padded to 16 bits
constexpr int kExtraCentred = 1;  // the message fields' centred style

// Bits per pixel and colour planes of the screen window's device.
void screen_depth(int* bits, int* planes) {
  *bits = layer::state().depth;
  *planes = 1;
  HWND screen = Inq_screen_window();
  if (!screen) return;
  HDC dc = GetDC(screen);
  if (!dc) return;
  const int b = GetDeviceCaps(dc, BITSPIXEL), p = GetDeviceCaps(dc, PLANES);
  ReleaseDC(screen, dc);
  if (b > 0) *bits = b;
  if (p > 0) *planes = p;
}

bool ordered_extent(int x0, int y0, int x1, int y1, int* w, int* h) {
  *w = x1 - x0 + 1;
  *h = y1 - y0 + 1;
  return *w > 0 && *h > 0;
}

// A memory device and bitmap matching a window's device, released on leaving.
struct DeviceBlockBitmap {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  DeviceBlockBitmap(HDC window_dc, int w, int h) {
    dc = CreateCompatibleDC(window_dc);
    bitmap = dc ? CreateCompatibleBitmap(window_dc, w, h) : nullptr;
    if (dc && bitmap) old = SelectObject(dc, bitmap);
  }
  ~DeviceBlockBitmap() {
    if (dc && old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  bool ok() const { return dc && bitmap; }
  LONG_PTR bytes() const {
    BITMAP info;
    if (GetObject(bitmap, sizeof(info), &info) == 0) return 0;
    return LONG_PTR(info.bmWidthBytes) * info.bmHeight * (info.bmPlanes ? info.bmPlanes : 1);
  }
};

}  // namespace

int Check_color_mode(int mode, int* out_mode) {
  if (mode != kLayerColourTable && mode != kLayerTrueColour) return -1;
  if (out_mode) *out_mode = mode;
  return 0;
}

int Disable_true_color(int mode) {
  layer::Layer& L = layer::state();
  if (mode != kLayerTrueColour || !L.true_colour_enabled) return -1;
  L.true_colour_enabled = false;
  return 0;
}

int Load_vlt_checked(int window, int flag, const Vlt_entry* entries, int count) {
  if (flag != 0) return -1;
  Load_vlt(window, entries, count);
  return 0;
}

HWND Inq_win_handle(int window) {
  const layer::Win_record* r = layer::record(window);
  return r ? r->hwnd : nullptr;
}

int Create_titled_win(int, const char* title, int x0, int y0, int x1, int y1, int* window) {
  return Create_win_ex(kWinSizingFrame | kWinCaption, 0, title, x0, y0, x1, y1, window);
}

int Clear_msg_field(int field) {
  if (field < 1 || field > kMsgFields) return -1;
  if (!layer::state().strip.exists) Create_msg_strip();
  Set_msg_field(field, kExtraCentred, "");
  return 0;
}

int Inq_device_block_size(int, int x0, int y0, int x1, int y1, int64_t* size) {
  int bits = 0, planes = 0;
  screen_depth(&bits, &planes);
  const int64_t w = int64_t(x1) - x0 + 1, h = int64_t(y1) - y0 + 1;
  const int64_t row_bits = w * bits;
  const int64_t row_bytes = (row_bits + kExtraPadBits - 1) / kExtraPadBits * (kExtraPadBits / 8);
  if (size) *size = w > 0 && h > 0 ? row_bytes * h * planes : 0;
  return 0;
}

namespace {

// The window record and extent of a device block: -1 for an empty slot, 0 when nothing is
// to be copied (the window cannot be drawn, no buffer, an empty rectangle), 1 to go on.
int device_block_target(int window, int x0, int y0, int x1, int y1, const void* buffer,
                        layer::Win_record** record, int* w, int* h) {
  *record = layer::record(window);
  if (!*record) return -1;
  if (!layer::drawable(*record) || !buffer || !ordered_extent(x0, y0, x1, y1, w, h)) return 0;
  return 1;
}

}  // namespace

int Get_device_block(int window, int, int x0, int y0, int x1, int y1, void* buffer) {
  layer::Win_record* r = nullptr;
  int w = 0, h = 0;
  const int go = device_block_target(window, x0, y0, x1, y1, buffer, &r, &w, &h);
  if (go <= 0) return go;
  DeviceBlockBitmap m(r->dc, w, h);
  if (!m.ok()) return 0;
  BitBlt(m.dc, 0, 0, w, h, r->dc, x0, y0, SRCCOPY);
  GetBitmapBits(m.bitmap, m.bytes(), buffer);
  return 0;
}

int Put_device_block(int window, int, int x0, int y0, int x1, int y1, const void* buffer) {
  layer::Win_record* r = nullptr;
  int w = 0, h = 0;
  const int go = device_block_target(window, x0, y0, x1, y1, buffer, &r, &w, &h);
  if (go <= 0) return go;
  DeviceBlockBitmap m(r->dc, w, h);
  if (!m.ok()) return 0;
  SetBitmapBits(m.bitmap, DWORD(m.bytes()), buffer);
  BitBlt(r->dc, x0, y0, w, h, m.dc, 0, 0, SRCCOPY);
  return 0;
}

int Put_index_block16(int window, int, int x0, int y0, int x1, int y1, const uint16_t* indices) {
  return Put_index_block_n(window, x0, y0, x1, y1, indices, 2);
}
