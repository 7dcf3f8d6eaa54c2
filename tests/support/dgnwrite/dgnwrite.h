// Writes small three-dimensional DGN design files element by element, so that tests build
// exactly the fixtures they need. Test support only; not installed.
//
// Every builder returns the element's 16-bit words (host order; File writes them
// little-endian). Coordinates are 32-bit positional units, written high word first;
// floating values are written as VAX D-floating values; range boxes are computed from the
// element's points (or given) and written with the sign bit inverted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dgnwrite {

using Words = std::vector<uint16_t>;

struct Pt {
  int32_t x = 0, y = 0, z = 0;
};
struct DPt {
  double x = 0, y = 0, z = 0;
};

// Element header values shared by the builders.
struct Symb {
  int level = 1;          // 0..63
  int color = 0;          // 0..255
  int weight = 0;         // 0..31
  int style = 0;          // 0..7
  bool complex = false;   // component of the preceding complex header
  bool deleted = false;
  uint16_t props = 0;     // word 16 (bit 15: hole / non-solid / cell flag, by element)
  Words attributes;       // attribute (linkage) words appended after the element's data
};

// ---- Word helpers ----
void put_i32(Words& w, size_t at, int32_t v);        // high word first
void put_i32_low_first(Words& w, size_t at, int32_t v);
void put_dfloat(Words& w, size_t at, double v);      // four words, VAX D
// Quaternion of a rotation matrix (row-major), as four 32-bit values scaled by
// 2147483647, high word first, at `at`..`at`+7.
void put_quaternion(Words& w, size_t at, const double m[9]);
// Radix-50 of up to three characters.
uint16_t radix50(const char* three);
// Sets words 0 (level, complex, type, deleted) and 1 (words to follow = size - 2), the
// attribute index (word 15) so that attribute data starts after the element's data,
// word 16 and word 17 (colour << 8 | weight << 3 | style), appends symb.attributes, and
// sets the range box (words 2..13) to lo/hi.
void finish(Words& w, int type, const Symb& s, Pt lo, Pt hi);

// ---- Elements ----
// Design header (type 9, level 8, 3-D). Each view v with displayed[v] has its flags,
// level mask, origin, extent, rotation (row-major) and conversion.
struct View {
  bool displayed = false;
  bool lvlsym = false;
  uint32_t levels_lo = 0xFFFFFFFF, levels_hi = 0xFFFFFFFF;
  Pt origin;
  Pt extent;
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double conversion = 1.0;
};
struct Header {
  View views[8];
  int32_t sub_per_master = 10;
  int32_t uor_per_sub = 1000;
  std::string master_units = "m";
  std::string sub_units = "mm";
};
Words design_header(const Header& h);
// Colour table (type 5, level 1): 256 RGB triplets, the first being the background.
Words color_table(const uint8_t rgb[256][3]);
// Level symbology (type 10): flags and 63 words.
Words level_symbology(uint16_t flags, const uint16_t words[63]);

Words line(const Symb& s, Pt a, Pt b);                                      // type 3
Words line_string(const Symb& s, const std::vector<Pt>& pts, int type = 4); // 4, 11, 13
Words shape(const Symb& s, const std::vector<Pt>& pts);                    // 6 (closing point included by caller)
Words ellipse(const Symb& s, double primary, double secondary, const double rot[9],
              DPt centre);                                                 // 15
// Angles in degrees; sweep 0 means a full turn.
Words arc(const Symb& s, double start_deg, double sweep_deg, double primary,
          double secondary, const double rot[9], DPt centre);              // 16
Words text(const Symb& s, int font, int32_t length_mult, int32_t height_mult,
           const double rot[9], Pt origin, const std::string& chars);      // 17
// Complex chain (12) or complex shape (14) header: `desc_words` is the description length
// of word 18, the words of the whole complex element after word 18 (the header's own
// words past it plus all component words), `components` elements. Use
// complex_header_for() to get both from the components themselves.
Words complex_header(const Symb& s, int type, int desc_words, int components);
Words complex_header_for(const Symb& s, int type, const std::vector<Words>& comps);
// Surface (18) or solid (19) header: kind in the low byte of word 20, `per_boundary`
// (elements per boundary, at least 1) - 1 in the high byte.
Words surface_header(const Symb& s, int type, int kind, int per_boundary,
                     const std::vector<Words>& comps);
// Cone (23): quaternion at 19-26, centre 1 at 27-38, radius 1 at 39-42, centre 2 at
// 43-54, radius 2 at 55-58; `no_caps` sets bit 15 of word 18.
Words cone(const Symb& s, const double rot[9], DPt c1, double r1, DPt c2, double r2,
           bool no_caps = false);
// Cell header (type 2): description length in word 18 (as for complex headers), name of
// up to six Radix-50 characters in words 19-20 (an empty name gives word 19 = 0), the
// components' levels in words 22-25, origin in words 56-61; props bit 15 marks an
// unnamed grouped region.
Words cell_header(const Symb& s, const std::string& name, const std::vector<Words>& comps);
Words cell_header_at(const Symb& s, const std::string& name, Pt origin,
                     const std::vector<Words>& comps);
// B-spline surface header (24), pole row (21), weights (28), knots (26), boundary (25).
// Headers keep desc_words as a 32-bit value in words 18-19. Weights, knots and boundary
// values are fixed point (value * 2^31) limited to a signed 32-bit value: 1.0 is written
// as 0x7FFFFFFF.
Words bsurf_header(const Symb& s, int uorder, bool uclosed, bool rational, int upoles,
                   int uknots, int vorder, bool vclosed, int vrows, int vknots,
                   int desc_words);
Words bspline_poles(const Symb& s, const std::vector<Pt>& poles);
Words bspline_weights(const Symb& s, const std::vector<double>& weights);
Words bspline_knots(const Symb& s, const std::vector<double>& knots);
Words bspline_boundary(const Symb& s, int number, const std::vector<double>& uv);
// B-spline curve header (27).
Words bspline_curve(const Symb& s, int order, bool closed, bool rational, int poles,
                    int knots, int desc_words);
// Reference attachment (type 5 on level 9): file specification, logical name, display
// flag, level masks of the eight views, origins, matrix and scale, level symbology.
struct Attachment {
  std::string file_spec;
  std::string logical_name;
  bool displayed = true;
  uint32_t levels_lo[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  uint32_t levels_hi[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
  Pt ref_origin;
  Pt master_origin;
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double scale = 1.0;
  uint16_t lvlsym_flags = 0;
  uint16_t lvlsym[63] = {};
  bool as_type66 = false;  // type 66 on level 5 instead of type 5 on level 9
};
Words reference(const Attachment& a);
// Shared-cell definition (34) with its components, and instance (35). The definition's
// components are returned marked as complex components; names are 16 characters, one a
// byte, in words 82-89.
std::vector<Words> shared_cell_definition(const Symb& s, const std::string& name,
                                          uint32_t levels_lo, uint32_t levels_hi,
                                          const std::vector<Words>& comps);
Words shared_cell_instance(const Symb& s, const std::string& name, uint16_t flags,
                           const double rot[9], Pt origin);

// ---- Files ----
class File {
 public:
  File& add(const Words& w);
  File& add(const std::vector<Words>& ws);
  std::vector<uint8_t> bytes() const;  // elements, then the end marker 0xFFFF
  bool save(const std::string& path) const;

 private:
  std::vector<Words> elements_;
};

// A file with the design header h (by default no view displayed, so the global origin
// stays 0) followed by `elements`.
bool save_design(const std::string& path, const std::vector<Words>& elements,
                 const Header& h = {});

}  // namespace dgnwrite
