// Fuzz target of the DWG kit's reader: the bytes are a drawing, read whole through the
// kit's calls (header, every table, every entity with its extended data, and the block
// definition of every block header).
#include "fuzz/fuzz_scratch.h"
#include "platform/dwgkit/dwgkit.h"

#include <cstdint>
#include <cstdio>

namespace {

void read_section() {
  while (readentity1()) {
    if (dwg_entity_header.has_xdata && startextendeddataread())
      while (readextendeddata()) {
      }
    readentity2();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzz_scratch_dir("fuzz_dwgkit") + "/drawing.dwg";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  initad();
  if (!initializeread(path.c_str(), 4096, 4096, 4096)) return 0;
  if (!readheader()) {
    terminateread();
    return 0;
  }
  typedef int (*Call)();
  static const Call tables[][2] = {
      {startblockheaderread, readblockheader}, {startlayerread, readlayer},
      {startshaperead, readshapefile},         {startlinetyperead, readlinetype},
      {startviewread, readview},               {startucsread, readucs},
      {startvportread, readvport},             {startregappread, readregapp},
      {startdimstyleread, readdimstyle},       {startvportenthdrread, readvportenthdr}};
  for (const auto& t : tables) {
    t[0]();
    while (t[1]()) {
    }
  }
  if (startentityread()) read_section();
  startblockheaderread();
  while (readblockheader()) {
    if (startblockdefread()) {
      read_section();
      endblockdefread();
    }
  }
  terminateread();
  return 0;
}
