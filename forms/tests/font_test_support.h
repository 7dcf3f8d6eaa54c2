// Helpers of the symbol font tests: scratch folders, symbol font files made from pictures
// of their symbols, and the build's font folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forms/symbol_font_format.h"
#include "platform/byteorder.h"
#include "platform/paths.h"

namespace fonttest {

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir() : dir_(plat_temp_name("symfont", "")) { std::filesystem::create_directories(dir_); }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& leaf) const { return dir_ + "/" + leaf; }

 private:
  std::string dir_;
};

inline void write_file(const std::string& path, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One symbol: its code, offsets, advance and cell height, and its bitmap as rows of
// 'X' (ink) and '.' (none), all of one width.
struct Symbol {
  unsigned char code = 0;
  int x_offset = 0, y_offset = 0, advance = 0, cell_height = 0;
  std::vector<std::string> rows;
};

// A symbol font file holding the symbols in the order given (symbol n is the n-th).
inline Bytes font_bytes(const std::vector<Symbol>& symbols) {
  Bytes file(symfont::kDescriptorsAt + symfont::kDescriptorBytes * symbols.size(), 0);
  std::copy(symfont::kMagic, symfont::kMagic + 4, file.begin());
  Bytes bits;
  for (size_t i = 0; i < symbols.size(); ++i) {
    const Symbol& s = symbols[i];
    const int width = s.rows.empty() ? 0 : int(s.rows[0].size());
    uint8_t* d = &file[symfont::kDescriptorsAt + symfont::kDescriptorBytes * i];
    plat_put_le16(d, uint16_t(bits.size()));
    d[2] = uint8_t(width);
    d[3] = uint8_t(s.rows.size());
    d[4] = uint8_t(int8_t(s.x_offset));
    d[5] = uint8_t(s.y_offset);
    d[6] = uint8_t(s.advance);
    d[7] = uint8_t(s.cell_height);
    file[symfont::kMapAt + s.code] = uint8_t(i + 1);
    for (const std::string& row : s.rows) {
      Bytes packed(symfont::row_bytes(width), 0);
      for (int x = 0; x < width; ++x)
        if (row[size_t(x)] == 'X') packed[size_t(x) / 8] |= uint8_t(1u << (x % 8));
      bits.insert(bits.end(), packed.begin(), packed.end());
    }
  }
  plat_put_le32(&file[symfont::kBitsOffsetAt], uint32_t(file.size() - symfont::kCountedFrom));
  file.insert(file.end(), bits.begin(), bits.end());
  plat_put_le32(&file[symfont::kTotalAt], uint32_t(file.size() - symfont::kCountedFrom));
  return file;
}

#ifdef ORVANTA_FONTS_DIR
// The build's fonts folder (the suite root's, for the programs in build/bin).
inline std::string fonts_dir() { return ORVANTA_FONTS_DIR; }
#endif

}  // namespace fonttest
