// Fuzz target of the reader of win.ini's printer entries: the bytes are win.ini of a
// scratch settings directory, read as the print dialog reads it; each printer taken is
// described, given a DC whose page is measured, and named as a "FILE:" job would be (no
// job is run, so no port is written). Any outcome is fine except a crash, a hang or a
// runaway allocation.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "platform/win/gdi.h"
#include "platform/win/print_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    const std::string d = fuzz_scratch_dir("fuzz_printers");
    setenv("ORVANTA_WINDIR", d.c_str(), 1);
    setenv("TEMP", d.c_str(), 1);
    return d;
  }();
  const std::string ini = dir + "/win.ini";
  FILE* f = std::fopen(ini.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const platwin::PrinterConfig config = platwin::read_printer_config();
  if (config.printers.empty() || config.default_index >= config.printers.size()) std::abort();
  for (const platwin::Printer& p : config.printers) {
    if (p.dpi < 1 || p.width < 1 || p.height < 1 || p.left < 0 || p.top < 0) std::abort();
    (void)platwin::printer_description(p);
    (void)platwin::file_port_path(p.name, 1);
    HDC dc = platwin::create_printer_dc(p);
    if (GetDeviceCaps(dc, HORZRES) != p.width || GetDeviceCaps(dc, LOGPIXELSY) != p.dpi) std::abort();
    DeleteDC(dc);
  }
  return 0;
}
