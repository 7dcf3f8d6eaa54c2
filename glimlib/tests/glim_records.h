// Reading pen-coded image files back for tests and the fuzz target: the header, and the
// records of the decompressed stream. Every length is checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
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
