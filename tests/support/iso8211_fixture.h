// Small ISO 8211 map products for tests: records with a leader, a directory and a field
// area, and the files of ADRG and ASRP products (general information, source graphics,
// quality and image files) laid out the way the readers find their values. Header-only;
// test support.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace iso8211_fixture {

using Bytes = std::vector<unsigned char>;
constexpr char FT = 0x1E;  // field terminator
constexpr char UT = 0x1F;  // unit terminator

inline std::string digits(int64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
  return text;
}

// Text of `width` characters: the value's left part, blanks after it.
inline std::string padded(const std::string& value, size_t width) {
  std::string s = value.substr(0, width);
  s.resize(width, ' ');
  return s;
}

// One record: leader ("2L   " or " D   " as id), directory of the given fields with the
// entry map (field-length size, field-position size, tag size 3), field area.
inline std::string record(const char* id, const std::vector<std::pair<std::string, std::string>>& fields,
                          int length_size = 4, int position_size = 4) {
  std::string directory, area;
  for (const auto& [tag, body] : fields) {
    directory += padded(tag, 3) + digits(int64_t(body.size()), length_size) + digits(int64_t(area.size()), position_size);
    area += body;
  }
  directory += FT;
  size_t base = 24 + directory.size();
  // A record too long for its five digits keeps the low ones, as writers of such images do.
  std::string leader = digits(int64_t(base + area.size()) % 100000, 5) + id + "06" + digits(int64_t(base), 5) + "   ";
  leader += char('0' + length_size);
  leader += char('0' + position_size);
  leader += "03";
  return leader + directory + area;
}

inline std::string ddr(int length_size = 3, int position_size = 4) {
  return record("2L   ", {{"000", std::string("  FILE") + FT}}, length_size, position_size);
}

inline Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Writes text over `at` of a field area, growing it with blanks.
inline void put(std::string* area, size_t at, const std::string& text) {
  if (area->size() < at + text.size()) area->resize(at + text.size(), ' ');
  area->replace(at, text.size(), text);
}

// ---- ADRG --------------------------------------------------------------------------------

struct Adrg {
  bool grey = false;                 // ADRI
  std::string name = "ABCDEF01";     // the image's name in the general information file
  int down = 1, across = 1;
  char flag = 'Y';
  std::vector<int> map;              // tile index map ('Y'), 5 digits each
  std::string product;               // "ADRG"/"ADRI" unless set
  // The overview image's layout in the second data record; none when overview_down is 0.
  int overview_down = 0, overview_across = 0;
  char overview_flag = 'Y';
  std::vector<int> overview_map;
};

// Tile counts (down, then across), flag and map of an image put into a record's field area.
inline void put_layout(std::string* area, size_t counts_at, size_t flag_at, size_t map_at, int down, int across,
                       char flag, const std::vector<int>& map) {
  put(area, counts_at, digits(down, 3) + digits(across, 3));
  put(area, flag_at, std::string(1, flag));
  std::string entries;
  for (int v : map) entries += digits(v, 5);
  put(area, map_at, entries);
}

// The general information file: description record, two data records (the second names
// the product) and the image's record.
inline Bytes adrg_gen(const Adrg& a) {
  std::string product = a.product.empty() ? (a.grey ? "ADRI" : "ADRG") : a.product;
  std::string overview = std::string("OVV01") + FT + product + padded(a.name, 8);
  if (a.overview_down)
    put_layout(&overview, 82, 117, a.grey ? 135 : 165, a.overview_down, a.overview_across, a.overview_flag,
               a.overview_map);
  overview += FT;
  std::string image = std::string("GIN01") + FT + product + padded(a.name, 8);
  put_layout(&image, 262, 297, a.grey ? 315 : 345, a.down, a.across, a.flag, a.map);
  image += FT;
  return bytes(ddr() + record(" D   ", {{"001", std::string("DSS01") + FT}}) + record(" D   ", {{"001", overview}}) +
               record(" D   ", {{"001", image}}));
}

// The image file: description record, then the data record whose pixel field begins at
// 2048 (ADRG) or 512 (ADRI) and holds `stored` tiles of planes of 128 x 128 bytes, plane p
// of stored tile k filled with value(k, p). The record identifier names the kind of image
// ("LEG01" for a legend).
template <typename Value>
inline Bytes adrg_img(bool grey, int stored, Value value, const char* record_id = "IMG01") {
  std::string head = ddr();
  size_t start = grey ? 512 : 2048;
  int planes = grey ? 1 : 3;
  std::string pixels;
  for (int k = 1; k <= stored; ++k)
    for (int p = 0; p < planes; ++p) pixels += std::string(128 * 128, char(value(k, p)));
  // The pixel field starts where the record's field area puts it: padding fills the room
  // between the record-identifier field and it (the leader and directory of three fields
  // with 6-digit lengths and positions take 70 bytes).
  std::string id = std::string(record_id) + FT;
  size_t pad = start - head.size() - 70 - id.size();
  std::string data = record(" D   ", {{"001", id}, {"PAD", std::string(pad - 1, ' ') + FT}, {"SCN", pixels + FT}}, 6, 6);
  return bytes(head + data);
}

// A legend described in a source graphics file.
struct AdrgLegend {
  std::string name = "ABCDEF01";     // looked for in the legend's file name
  int down = 1, across = 1;
  char flag = 'N';
  std::vector<int> map;
};

// The source graphics file: description record, one data record, then a record per legend
// (the name after the record identifier, the layout at 40, 75 and 123).
inline Bytes adrg_sou(const std::vector<AdrgLegend>& legends) {
  std::string out = ddr() + record(" D   ", {{"001", std::string("SOU01") + FT}});
  for (const AdrgLegend& l : legends) {
    std::string area = std::string("LEG01") + FT + padded(l.name, 8);
    put_layout(&area, 40, 75, 123, l.down, l.across, l.flag, l.map);
    out += record(" D   ", {{"001", area + FT}});
  }
  return bytes(out);
}

// ---- ASRP ---------------------------------------------------------------------------------

struct Asrp {
  bool kind1 = false;                // entry map 4, 4, 3 (standard 18); else 3, 3 (22)
  int down = 1, across = 1, tile_width = 128, tile_height = 128;
  char compression = '0', bits = '8', flag = 'N';
  std::vector<int64_t> map;          // 11 digits each ('Y')
  std::vector<std::vector<int>> colours;   // index, red, green, blue
  size_t pad = 100;                  // bytes of padding before the pixel field
};

// The general information file (data record of layout B: entry map 2, 3, 3).
inline Bytes asrp_gen(const Asrp& a) {
  std::string general = std::string(1, '4') + "000005000005  M+17" + std::string(55, '0') + std::string(20, '0') + FT;
  std::string parameters = std::string(24, '0') + digits(a.down, 3) + digits(a.across, 3) + digits(a.tile_width, 3) +
                           digits(a.tile_height, 3) + "010" + a.compression + a.bits + "FKUSRP01.IMG" + a.flag + FT;
  std::string band = std::string("  BID0000000000") + FT;
  std::vector<std::pair<std::string, std::string>> fields = {
      {"001", std::string("GIN1") + FT}, {"DSI", std::string("USRP") + UT + "FKUSRP" + FT},
      {"GEN", general}, {"SPR", parameters}, {"BDF", band}};
  if (a.flag == 'Y') {
    std::string map;
    for (int64_t v : a.map) map += digits(v, 11);
    fields.push_back({"TIM", map + FT});
  }
  return bytes((a.kind1 ? ddr(4, 4) : ddr(3, 3)) + record(" D   ", fields, 2, 3));
}

// The quality file: the colour table (each entry: code, descriptions, red, green, blue).
inline Bytes asrp_qal(const Asrp& a) {
  std::string colours;
  for (const auto& c : a.colours)
    colours += std::string(" ") + UT + digits(c[0], 3) + std::string(18, ' ') + UT + digits(c[1], 3) + digits(c[2], 3) +
               digits(c[3], 3);
  // A colour field without entries still holds something.
  if (a.colours.empty()) colours = "none";
  colours += FT;
  return bytes(ddr(3, 3) + record(" D   ", {{"001", std::string("QAL1") + FT},
                                           {"QSR", std::string("UN") + FT},
                                           {"QUV", std::string("a") + UT + "b" + UT + "c" + FT},
                                           {"COL", colours}},
                                  3, 3));
}

// The image file: its data record's pixel field holds `pixels` after `pad` bytes of padding;
// padding keeps the file at least 1024 bytes long.
inline Bytes asrp_img(const Asrp& a, const Bytes& pixels) {
  std::string pad(std::max<size_t>(a.pad, 1100) - 1, ' ');
  std::string scn(pixels.begin(), pixels.end());
  return bytes(ddr(3, 4) + record(" D   ", {{"001", std::string("IMG1") + FT}, {"PAD", pad + FT}, {"SCN", scn + FT}}, 8, 4));
}

}  // namespace iso8211_fixture
