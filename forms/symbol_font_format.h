// The layout of the window layer's "FONT" symbol font files, shared by the loader
// (symbol_font.cpp) and by the build's font converter (tools/fontconv). All numbers are
// little-endian; the two 32-bit words after the magic count from byte 8 of the file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace symfont {

constexpr char kMagic[4] = {'F', 'O', 'N', 'T'};
constexpr size_t kMagicBytes = 4;
// The total (bytes after byte 8) and the bits offset (where the bitmaps start, from
// byte 8) are 32-bit words at these positions.
constexpr size_t kTotalAt = 4;
constexpr size_t kBitsOffsetAt = 8;
constexpr size_t kCountedFrom = 8;
// Character map: for each code 0-255 its symbol number from 1, 0 for none.
constexpr size_t kMapAt = 12;
constexpr size_t kCodes = 256;
// The descriptors follow the map; a bits offset of kBitsOffsetBase means no descriptors.
constexpr size_t kDescriptorsAt = kMapAt + kCodes;
constexpr uint32_t kBitsOffsetBase = kDescriptorsAt - kCountedFrom;
constexpr size_t kDescriptorBytes = 8;

// Fields of a descriptor: a 16-bit offset into the bits, then one byte each.
constexpr size_t kDescBitmapAt = 0;
constexpr size_t kDescWidthAt = 2;
constexpr size_t kDescHeightAt = 3;
constexpr size_t kDescXOffsetAt = 4;  // signed: a glyph may start left of the pen
constexpr size_t kDescYOffsetAt = 5;
constexpr size_t kDescAdvanceAt = 6;
constexpr size_t kDescCellHeightAt = 7;

// The largest bitmap offset a descriptor holds, and the range of its one-byte fields.
constexpr uint32_t kMostBitmapOffset = 0xFFFF;
constexpr int kMostByte = 255;
constexpr int kLeastXOffset = -128, kMostXOffset = 127;

// A bitmap row: (width + 7) / 8 bytes, the leftmost pixel in the least significant bit;
// a set bit is ink.
constexpr size_t row_bytes(int width) { return (size_t(width) + 7) / 8; }

}  // namespace symfont
