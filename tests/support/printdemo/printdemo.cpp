// printdemo: prints one picture on one page the way the picture viewer prints: the
// default printer's DC, the largest size that keeps the picture's shape on the printable
// area at its top-left corner, a 24-bit bottom-up DIB handed to StretchDIBits through an
// isotropic mapping, and the job's escapes. A test tool; not installed.
//
// Usage: printdemo IMAGE.ppm [--abort-after N]
// Prints "printer NAME on PORT", "page W x H at DPI dpi", "size W x H at X, Y", then
// "STARTDOC R", "NEWFRAME R" and "ENDDOC R" with each escape's result; the first failure
// ends the print (its message on standard error) and the status is 1. --abort-after N
// makes the abort procedure answer FALSE from its N-th call on.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/gdi.h"
#include "platform/win/print.h"
#include "platform/win/window.h"

namespace {

constexpr const char* kDocument = "Slides";
constexpr int kMostSide = 32768;
constexpr int kMaxval = 255;
constexpr int kPaletteSlots = 256;
constexpr int kPixelsPerMetre = 100;
constexpr int kNotReported = SP_NOTREPORTED;

long g_abort_after = 0;  // 0: the abort procedure always goes on
long g_abort_calls = 0;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top-down
};

bool read_number(FILE* f, int* out) {
  int c = std::fgetc(f);
  while (c == '#' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    c = std::fgetc(f);
  }
  long v = 0;
  bool any = false;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    if (v > kMostSide) return false;
    any = true;
    c = std::fgetc(f);
  }
  *out = int(v);
  return any && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

bool read_ppm(const char* path, Picture* p) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char magic[2] = {};
  int maxval = 0;
  bool ok = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'P' && magic[1] == '6' &&
            read_number(f, &p->width) && read_number(f, &p->height) && read_number(f, &maxval) &&
            maxval == kMaxval && p->width > 0 && p->height > 0;
  if (ok) {
    p->rgb.resize(size_t(p->width) * size_t(p->height) * 3);
    ok = std::fread(p->rgb.data(), 1, p->rgb.size(), f) == p->rgb.size();
  }
  std::fclose(f);
  return ok;
}

// The viewer's pump while it prints: every waiting message is dispatched.
void dispatch_pending() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
}

BOOL abort_proc(HDC, int) {
  dispatch_pending();
  ++g_abort_calls;
  return g_abort_after > 0 && g_abort_calls >= g_abort_after ? 0 : 1;
}

// A result of 0 or more goes on; a failure not yet told is told by its code.
bool check_print_result(const char* escape, int result) {
  std::printf("%s %d\n", escape, result);
  std::fflush(stdout);
  if (result >= 0) return true;
  if (result & kNotReported) {
    const char* text = "General Print Error";
    switch (result) {
      case SP_APPABORT: text = "Print Canceled"; break;
      case SP_USERABORT: text = "Printing Canceled"; break;
      case SP_OUTOFDISK: text = "Out of Disk Space trying to Print"; break;
      case SP_OUTOFMEMORY: text = "Out of Memory trying to Print"; break;
      default: break;
    }
    std::fprintf(stderr, "%s\n", text);
  }
  return false;
}

std::string device_names_text(HGLOBAL names, WORD DEVNAMES::*field) {
  const char* block = static_cast<const char*>(GlobalLock(names));
  if (!block) return std::string();
  DEVNAMES n;
  std::memcpy(&n, block, sizeof n);
  std::string text = block + n.*field;
  GlobalUnlock(names);
  return text;
}

int round_half_up(double v) { return int(v + 0.5); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: printdemo IMAGE.ppm [--abort-after N]\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--abort-after") == 0 && i + 1 < argc) {
      g_abort_after = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "printdemo: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  Picture picture;
  if (!read_ppm(argv[1], &picture)) {
    std::fprintf(stderr, "printdemo: %s is not a binary PPM of 8-bit samples\n", argv[1]);
    return 2;
  }

  PRINTDLG pd;
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC | PD_PRINTSETUP;
  if (!PrintDlg(&pd) || !pd.hDC) {
    std::fprintf(stderr, "Could not acess printer device, check printer settings\n");
    return 1;
  }
  HDC dc = pd.hDC;
  std::printf("printer %s on %s\n", device_names_text(pd.hDevNames, &DEVNAMES::wDeviceOffset).c_str(),
              device_names_text(pd.hDevNames, &DEVNAMES::wOutputOffset).c_str());

  // The proposed size: the largest that keeps the picture's shape, at the top-left corner.
  const int iw = picture.width, ih = picture.height;
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, iw, ih, nullptr);
  const int horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
  std::printf("page %d x %d at %d dpi\n", horz, vert, GetDeviceCaps(dc, LOGPIXELSX));
  int pw, ph;
  if (double(vert) / ih > double(horz) / iw) {
    pw = horz;
    ph = round_half_up(double(ih) * horz / iw);
  } else {
    ph = vert;
    pw = round_half_up(double(iw) * vert / ih);
  }
  const int ox = 0, oy = 0;
  std::printf("size %d x %d at %d, %d\n", pw, ph, ox, oy);
  if (pw == 0 || ph == 0) {
    std::fprintf(stderr, "Error - x or y print size is 0.\n");
    DeleteDC(dc);
    return 1;
  }

  Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&abort_proc), nullptr);
  bool ok = check_print_result("STARTDOC", Escape(dc, STARTDOC, int(std::strlen(kDocument)),
                                                  kDocument, nullptr));
  if (ok) {
    // The print header: 24 bits, no compression, room for 256 colour slots after it.
    std::vector<uint8_t> header(sizeof(BITMAPINFOHEADER) + kPaletteSlots * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER h;
    h.biSize = sizeof h;
    h.biWidth = iw;
    h.biHeight = ih;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biXPelsPerMeter = kPixelsPerMetre;
    h.biYPelsPerMeter = kPixelsPerMetre;
    const size_t row = (size_t(3) * iw + 3) & ~size_t(3);
    h.biSizeImage = DWORD(row * ih);
    std::memcpy(header.data(), &h, sizeof h);
    // The image buffer: bottom-up rows of blue, green, red, padded to 4 bytes.
    std::vector<uint8_t> bits(row * ih, 0);
    for (int y = 0; y < ih; ++y) {
      uint8_t* out = bits.data() + row * size_t(ih - 1 - y);
      const uint8_t* in = picture.rgb.data() + size_t(y) * iw * 3;
      for (int x = 0; x < iw; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
      }
    }
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, iw, ih, nullptr);
    SetViewportExtEx(dc, pw, ph, nullptr);
    SetViewportOrgEx(dc, ox, oy, nullptr);
    dispatch_pending();
    StretchDIBits(dc, 0, 0, iw, ih, 0, 0, iw, ih, bits.data(),
                  reinterpret_cast<const BITMAPINFO*>(header.data()), DIB_RGB_COLORS, SRCCOPY);
    dispatch_pending();
    ok = check_print_result("NEWFRAME", Escape(dc, NEWFRAME, 0, nullptr, nullptr)) &&
         check_print_result("ENDDOC", Escape(dc, ENDDOC, 0, nullptr, nullptr));
  }
  DeleteDC(dc);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
  return ok ? 0 : 1;
}
