// Reading pen-coded image files back for tests and the fuzz target: the header, and the
// records of the decompressed stream. Every length is checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "glimlib/glim.h"

struct GlimLineRecord {
  int pen = 0, row = 0;
  std::vector<uint8_t> line;
};
struct GlimRecords {
  std::vector<std::pair<int, int>> definitions;  // pen, flag
  std::vector<GlimLineRecord> lines;
  bool ended = false;  // the end record was read, and nothing after it
  bool whole = true;   // every record complete and known
};

// The records of a decompressed stream.
inline GlimRecords parse_glim_records(const std::vector<uint8_t>& data) {
  GlimRecords out;
  size_t at = 0;
  const size_t n = data.size();
  while (at < n) {
    const int code = data[at++];
    if (out.ended) {
      out.whole = false;
      break;
    }
    if (code == GLIM_END) {
      out.ended = true;
    } else if (code == GLIM_PEN_DEFINITION) {
      if (n - at < 2) {
        out.whole = false;
        return out;
      }
      out.definitions.emplace_back(data[at], data[at + 1]);
      at += 2;
    } else if (code == GLIM_PEN_LINE) {
      if (n - at < 5) {
        out.whole = false;
        return out;
      }
      GlimLineRecord r;
      r.pen = data[at];
      r.row = data[at + 1] | data[at + 2] << 8;
      const size_t length = (size_t)(data[at + 3] | data[at + 4] << 8);
      at += 5;
      if (n - at < length) {
        out.whole = false;
        return out;
      }
      r.line.assign(data.begin() + (long)at, data.begin() + (long)(at + length));
      at += length;
      out.lines.push_back(std::move(r));
    } else {
      out.whole = false;
      return out;
    }
  }
  return out;
}

// Bytes before the LZW stream: magic, version, name record, the name, its end and the
// compression mark. The name comes back; false when the header is not one.
inline bool parse_glim_header(const std::vector<uint8_t>& file, std::string* name,
                              size_t* stream_at) {
  if (file.size() < 6 || file[0] != GLIM_MAGIC || file[1] > GLIM_VERSION ||
      file[2] != GLIM_NAME_RECORD || file[3] != GLIM_NAME_IMAGE)
    return false;
  size_t at = 4;
  while (at < file.size() && file[at] != 0) ++at;
  if (at + 1 >= file.size() || file[at + 1] != GLIM_COMPRESSION) return false;
  name->assign(file.begin() + 4, file.begin() + (long)at);
  *stream_at = at + 2;
  return true;
}

// The decompressed records of a pen-coded file, read through the library's LZW reader;
// empty when the file cannot be read or its header is not one.
inline std::vector<uint8_t> read_glim_records(const std::string& path, std::string* name = nullptr) {
  std::vector<uint8_t> file, out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) file.push_back((uint8_t)c);
    std::fclose(f);
  }
  std::string image;
  size_t at = 0;
  if (!parse_glim_header(file, &image, &at)) return out;
  if (name) *name = image;
  std::vector<uint8_t> z(file.begin() + (long)at, file.end());
  z.push_back(0);  // fmemopen needs a buffer even for no bytes
  FILE* f = fmemopen(z.data(), z.size() - 1, "rb");
  if (!f) return out;
  CSTREAM* s = cattach(f, "r");
  for (int c; (c = cgetc(s)) >= 0;) out.push_back((uint8_t)c);
  cdetach(s);
  std::fclose(f);
  return out;
}
