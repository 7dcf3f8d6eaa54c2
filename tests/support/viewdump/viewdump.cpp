// viewdump: runs elements through a tessellation context and prints every end-of-strip
// call with its floats. A test and debugging tool; not installed.
//
// Usage: viewdump [file]   (standard input when no file or "-")
//
// Input: words and numbers separated by white space; '#' starts a comment that runs to
// the end of the line. Commands, each followed by its numbers:
//   context TYPE [MAXFLOATS]   new context of type 0-4 (buffer of MAXFLOATS, default
//                              4096); must come before anything else, default type 0
//   ortho EX EY EZ DX DY DZ UX UY UZ NEAR FAR PX PY PZ XPIXELS YPIXELS SCALE ASPECT
//   persp EX EY EZ DX DY DZ UX UY UZ NEAR FAR PX PY PZ XPIXELS YPIXELS ASPECT
//                              eye, view direction, up, clip distances, eye point in
//                              pixels (z negative), picture size, (scale,) aspect
//   linear 0|1    texture 0|1    texdims W H
//   transform OX OY OZ R00 R01 R02 R10 R11 R12 R20 R21 R22 SCALE TX TY TZ
//                              origin, rotation by rows, scale, destination
// Elements (each is drawn at once):
//   line PX PY PZ DX DY DZ T0 T1
//   linestring FILL N  X Y Z ...(N points)
//   arc CX CY CZ NX NY NZ AX AY AZ RATIO START END
//   ellipse CX CY CZ NX NY NZ AX AY AZ RATIO
//   bspline ORDER NPOLES NKNOTS FILL RATIONAL  X Y Z ...(poles) [W ...(if RATIONAL)]
//           K ...(knots)
//   complex FILL N             followed by N pieces, each a line, linestring, arc,
//                              ellipse or bspline as above
//   revolution OX OY OZ AX AY AZ SWEEP PROFILE
//                              axis point, unit axis, sweep (radians); PROFILE is one
//                              piece as above or a complex FILL N ... string
//   ruled BASE TOP             two curves, each a piece or a complex string
//   bsurface ORDERU ORDERV NPOLESU NPOLESV NKNOTSU NKNOTSV CLOSEDU CLOSEDV RATIONAL
//            X Y Z ...(poles, row by row) [W ...(if RATIONAL)] KU ... KV ...
//            [bounds N  N boundaries, each: M and M pieces in knot units, each one of
//              line2d PX PY DX DY T0 T1
//              linestring2d N X Y ...(N points)
//              arc2d CX CY AX AY RATIO CCW START END
//              ellipse2d CX CY AX AY RATIO CCW
//              bspline2d ORDER NPOLES NKNOTS RATIONAL X Y ... [W ...] K ...]
//                              B-spline surface, trimmed by its boundaries when given;
//                              an order below 2 makes it a mesh
// Surface switches: caps 0|1    segments N (radial segments of revolution wire frames)
//                   uvsegments U V (iso-parameter lines of B-spline surfaces; 0: poles)
// clip 0|1                     clipped output: strips cut to the view's clip planes (the
//                              picture edges 10 pixels in, front and back when set);
//                              set the view first
// Output, one block per end-of-strip call:
//   strip flags=F nFloats=N nVerts=V
//   header: the 3 or 6 header floats, when the strip has a header
//   one line of floats per vertex
// Library warnings go to standard error. Exit status 0, or 1 after "viewdump: ..." on a
// malformed input.
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "qzprintf/qzprintf.h"
#include "view/view.h"

namespace {

// Large enough for any test element, small enough that a bad count cannot exhaust memory.
constexpr long kMaxCount = 1000000;

struct Fault {
  std::string text;
};

class Tokens {
 public:
  explicit Tokens(FILE* in) {
    std::string word;
    int line = 1, c;
    bool comment = false;
    while ((c = fgetc(in)) != EOF) {
      if (c == '\n') comment = false;
      if (c == '#') comment = true;
      if (comment || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (!word.empty()) words_.push_back({word, line});
        word.clear();
        if (c == '\n') ++line;
        continue;
      }
      word.push_back(static_cast<char>(c));
    }
    if (!word.empty()) words_.push_back({word, line});
  }

  bool Done() const { return next_ >= words_.size(); }
  // The next word without taking it; empty at the end.
  std::string Peek() const { return Done() ? std::string() : words_[next_].text; }
  int Line() const { return next_ < words_.size() ? words_[next_].line : LastLine(); }

  std::string Word() {
    if (Done()) Fail("unexpected end of input");
    return words_[next_++].text;
  }

  double Number() {
    const std::string w = Word();
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0' || errno == ERANGE) Fail("bad number '" + w + "'");
    return v;
  }

  long Integer(long lo, long hi) {
    const std::string w = Word();
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(w.c_str(), &end, 10);
    if (end == w.c_str() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
      Fail("expected a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi) + ", got '" + w + "'");
    return v;
  }

  VECTOR Vector() {
    VECTOR v;
    v.x = Number();
    v.y = Number();
    v.z = Number();
    return v;
  }

  [[noreturn]] void Fail(const std::string& what) const {
    const int line = next_ > 0 && next_ <= words_.size() ? words_[next_ - 1].line : Line();
    throw Fault{"line " + std::to_string(line) + ": " + what};
  }

 private:
  struct Entry {
    std::string text;
    int line;
  };
  int LastLine() const { return words_.empty() ? 1 : words_.back().line; }
  std::vector<Entry> words_;
  size_t next_ = 0;
};

// Storage of one element's records; everything it points at lives here.
struct Element {
  std::deque<tagGLine> lines;
  std::deque<tagGLineString> strings;
  std::deque<tagGArc> arcs;
  std::deque<tagGEllipse> ellipses;
  std::deque<tagGBspCurve> curves;
  std::deque<std::vector<VECTOR>> points;
  std::deque<std::vector<double>> numbers;
  std::vector<tagGTypedCurve> pieces;
  std::deque<std::vector<tagGTypedCurve>> lists;  // pieces of complex curves of surfaces
  std::deque<tagGComplexString> complexes;
  std::deque<tagGTypedCurve> typed;
  // Trimming boundaries of a surface.
  std::deque<tagGLine2d> lines2d;
  std::deque<tagGLineString2d> strings2d;
  std::deque<tagGArc2d> arcs2d;
  std::deque<tagGEllipse2d> ellipses2d;
  std::deque<tagGBspCurve2d> curves2d;
  std::deque<std::vector<VECTOR2D>> points2d;
  std::deque<std::vector<tagGTypedCurve2d>> pieces2d;
  std::vector<tagGBoundary> bounds;
};

void PrintStrip(sVIEWCONTEXT* context, int nFloats, int nVerts, int flags, void*) {
  const float* b = ViewGetBuffer(context);
  printf("strip flags=%d nFloats=%d nVerts=%d\n", flags, nFloats, nVerts);
  int header = 0;
  if (!(flags & VIEW_STRIP_POLYLINE)) {
    if (flags & VIEW_STRIP_NORMAL) header = 3;
    if (flags & VIEW_STRIP_PLANE_TANGENT) header = 6;
  }
  if (header > nFloats) header = nFloats;
  if (header) {
    printf("header:");
    for (int k = 0; k < header; ++k) printf(" %.9g", b[k]);
    printf("\n");
  }
  const int per = nVerts > 0 ? (nFloats - header) / nVerts : 0;
  for (int v = 0; v < nVerts && per > 0; ++v) {
    for (int k = 0; k < per; ++k) printf(k ? " %.9g" : "%.9g", b[header + v * per + k]);
    printf("\n");
  }
}

// RATIONAL, the poles, their weights when rational, and the knots of a B-spline curve
// record of either dimension; storage goes to e and to poleStore.
template <class Curve, class Point, class ReadPoint>
void ReadBsplineData(Tokens& in, Element& e, Curve& c, long numPoles, long numKnots,
                     std::deque<std::vector<Point>>& poleStore, ReadPoint readPoint) {
  const long rational = in.Integer(0, 1);
  std::vector<Point>& poles = poleStore.emplace_back();
  for (long k = 0; k < numPoles; ++k) poles.push_back(readPoint());
  if (rational) {
    std::vector<double>& w = e.numbers.emplace_back();
    for (long k = 0; k < numPoles; ++k) w.push_back(in.Number());
    c.m_weights = w.data();
  }
  std::vector<double>& knots = e.numbers.emplace_back();
  for (long k = 0; k < numKnots; ++k) knots.push_back(in.Number());
  c.m_poles = poles.data();
  c.m_knots = knots.data();
  c.m_numPoles = static_cast<int>(numPoles);
  c.m_numKnots = static_cast<int>(numKnots);
  c.m_rational = static_cast<int>(rational);
}

// Reads one curve piece of the given kind into e; returns its typed-curve form.
tagGTypedCurve ReadPiece(Tokens& in, const std::string& kind, Element& e) {
  if (kind == "line") {
    tagGLine l;
    l.m_origin = in.Vector();
    l.m_direction = in.Vector();
    l.m_startParam = in.Number();
    l.m_endParam = in.Number();
    e.lines.push_back(l);
    return {&e.lines.back(), VIEW_CURVE_LINE};
  }
  if (kind == "linestring") {
    tagGLineString s;
    s.m_fill = static_cast<unsigned char>(in.Integer(0, 255));
    const long n = in.Integer(0, kMaxCount);
    std::vector<VECTOR>& pts = e.points.emplace_back();
    for (long k = 0; k < n; ++k) pts.push_back(in.Vector());
    s.m_points = pts.data();
    s.m_numPoints = static_cast<int>(n);
    e.strings.push_back(s);
    return {&e.strings.back(), VIEW_CURVE_LINESTRING};
  }
  if (kind == "arc" || kind == "ellipse") {
    tagGArc a{};
    a.m_center = in.Vector();
    a.m_normal = in.Vector();
    a.m_majorAxis = in.Vector();
    a.m_axisRatio = in.Number();
    if (kind == "ellipse") {
      e.ellipses.push_back({a.m_center, a.m_normal, a.m_majorAxis, a.m_axisRatio});
      return {&e.ellipses.back(), VIEW_CURVE_ELLIPSE};
    }
    a.m_startAngle = in.Number();
    a.m_endAngle = in.Number();
    e.arcs.push_back(a);
    return {&e.arcs.back(), VIEW_CURVE_ARC};
  }
  if (kind == "bspline") {
    tagGBspCurve c{};
    c.m_order = static_cast<unsigned char>(in.Integer(0, 255));
    const long numPoles = in.Integer(0, kMaxCount);
    const long numKnots = in.Integer(0, kMaxCount);
    c.m_fill = static_cast<unsigned char>(in.Integer(0, 255));
    ReadBsplineData(in, e, c, numPoles, numKnots, e.points, [&in] { return in.Vector(); });
    c.m_reservedDouble = -1.0;
    e.curves.push_back(c);
    return {&e.curves.back(), VIEW_CURVE_BSPLINE};
  }
  in.Fail("unknown curve '" + kind + "'");
}

VECTOR2D Point2d(Tokens& in) {
  VECTOR2D p;
  p.x = in.Number();
  p.y = in.Number();
  return p;
}

// Reads one piece of a trimming boundary of the given kind into e.
tagGTypedCurve2d ReadPiece2d(Tokens& in, const std::string& kind, Element& e) {
  if (kind == "line2d") {
    tagGLine2d l;
    l.m_origin = Point2d(in);
    l.m_direction = Point2d(in);
    l.m_startParam = in.Number();
    l.m_endParam = in.Number();
    e.lines2d.push_back(l);
    return {&e.lines2d.back(), VIEW_CURVE_2D + VIEW_CURVE_LINE};
  }
  if (kind == "linestring2d") {
    const long n = in.Integer(0, kMaxCount);
    std::vector<VECTOR2D>& pts = e.points2d.emplace_back();
    for (long k = 0; k < n; ++k) pts.push_back(Point2d(in));
    e.strings2d.push_back({pts.data(), static_cast<int>(n)});
    return {&e.strings2d.back(), VIEW_CURVE_2D + VIEW_CURVE_LINESTRING};
  }
  if (kind == "arc2d" || kind == "ellipse2d") {
    const VECTOR2D center = Point2d(in), axis = Point2d(in);
    const double ratio = in.Number();
    const unsigned char ccw = static_cast<unsigned char>(in.Integer(0, 1));
    if (kind == "ellipse2d") {
      e.ellipses2d.push_back({center, axis, ratio, ccw});
      return {&e.ellipses2d.back(), VIEW_CURVE_2D + VIEW_CURVE_ELLIPSE};
    }
    const double start = in.Number(), end = in.Number();
    e.arcs2d.push_back({center, axis, ratio, ccw, start, end});
    return {&e.arcs2d.back(), VIEW_CURVE_2D + VIEW_CURVE_ARC};
  }
  if (kind == "bspline2d") {
    tagGBspCurve2d c{};
    c.m_order = static_cast<unsigned char>(in.Integer(0, 255));
    const long numPoles = in.Integer(0, kMaxCount);
    const long numKnots = in.Integer(0, kMaxCount);
    ReadBsplineData(in, e, c, numPoles, numKnots, e.points2d, [&in] { return Point2d(in); });
    e.curves2d.push_back(c);
    return {&e.curves2d.back(), VIEW_CURVE_2D + VIEW_CURVE_BSPLINE};
  }
  in.Fail("unknown boundary piece '" + kind + "'");
}

// "bounds N" and N boundaries of M pieces each.
tagGBoundaries ReadBoundaries(Tokens& in, Element& e) {
  const long n = in.Integer(0, kMaxCount);
  for (long i = 0; i < n; ++i) {
    const long m = in.Integer(0, kMaxCount);
    std::vector<tagGTypedCurve2d>& pieces = e.pieces2d.emplace_back();
    for (long k = 0; k < m; ++k) pieces.push_back(ReadPiece2d(in, in.Word(), e));
    tagGBoundary b{};
    b.m_curves2d = pieces.data();
    b.m_numCurves = static_cast<int>(m);
    e.bounds.push_back(b);
  }
  return {e.bounds.data(), static_cast<int>(n), 0};
}

// A curve of a surface: one piece, or "complex FILL N" and N pieces.
tagGTypedCurve* ReadCurve(Tokens& in, Element& e) {
  const std::string kind = in.Word();
  if (kind != "complex") return &e.typed.emplace_back(ReadPiece(in, kind, e));
  const unsigned char fill = static_cast<unsigned char>(in.Integer(0, 255));
  const long n = in.Integer(0, kMaxCount);
  std::vector<tagGTypedCurve>& pieces = e.lists.emplace_back();
  for (long k = 0; k < n; ++k) pieces.push_back(ReadPiece(in, in.Word(), e));
  e.complexes.push_back({pieces.data(), static_cast<int>(n), fill});
  return &e.typed.emplace_back(tagGTypedCurve{&e.complexes.back(), VIEW_CURVE_COMPLEX});
}

void Draw(sVIEWCONTEXT* c, const tagGTypedCurve& t) {
  switch (t.m_type) {
    case VIEW_CURVE_LINE:
      ViewGLine(c, static_cast<tagGLine*>(t.m_curve));
      break;
    case VIEW_CURVE_LINESTRING:
      ViewGLineString(c, static_cast<tagGLineString*>(t.m_curve));
      break;
    case VIEW_CURVE_ARC:
      ViewGArc(c, static_cast<tagGArc*>(t.m_curve));
      break;
    case VIEW_CURVE_ELLIPSE:
      ViewGEllipse(c, static_cast<tagGEllipse*>(t.m_curve));
      break;
    case VIEW_CURVE_BSPLINE:
      ViewGBspCurve(c, static_cast<tagGBspCurve*>(t.m_curve));
      break;
    default:
      break;
  }
}

class Session {
 public:
  ~Session() {
    if (context_) ViewFreeContext(context_);
  }

  void Run(Tokens& in) {
    while (!in.Done()) Command(in, in.Word());
  }

 private:
  sVIEWCONTEXT* Context() {
    if (!context_) Allocate(0, 4096);
    return context_;
  }

  void Allocate(short type, long maxFloats) {
    if (context_) ViewFreeContext(context_);
    context_ = ViewAllocateContext(type);
    if (!context_) throw Fault{"out of memory"};
    buffer_.assign(static_cast<size_t>(maxFloats), 0.0f);
    ViewSetOutputBuffer(context_, buffer_.data(), static_cast<int>(maxFloats));
    ViewSetEOSFunction(context_, PrintStrip, nullptr);
  }

  void View(Tokens& in, bool perspective) {
    VECTOR eye = in.Vector(), dir = in.Vector(), up = in.Vector();
    const double nearD = in.Number(), farD = in.Number();
    VECTOR pix = in.Vector();
    const short xp = static_cast<short>(in.Integer(-32768, 32767));
    const short yp = static_cast<short>(in.Integer(-32768, 32767));
    const double scale = perspective ? 1.0 : in.Number();
    const double aspect = in.Number();
    if (perspective)
      ViewSetPerspective(Context(), &eye, &dir, &up, nearD, farD, &pix, xp, yp, aspect);
    else
      ViewSetOrthographic(Context(), &eye, &dir, &up, nearD, farD, &pix, xp, yp, scale,
                          aspect);
  }

  void Command(Tokens& in, const std::string& word) {
    if (word == "context") {
      if (context_) in.Fail("'context' must come first");
      const short type = static_cast<short>(in.Integer(-32768, 32767));
      long maxFloats = 4096;
      const std::string next = in.Peek();
      if (!next.empty() && std::isdigit(static_cast<unsigned char>(next[0])))
        maxFloats = in.Integer(100, kMaxCount);
      Allocate(type, maxFloats);
    } else if (word == "ortho" || word == "persp") {
      View(in, word == "persp");
    } else if (word == "linear") {
      ViewEnableLinear(Context(), static_cast<short>(in.Integer(0, 1)));
    } else if (word == "texture") {
      ViewSetTexture(Context(), static_cast<short>(in.Integer(0, 1)));
    } else if (word == "texdims") {
      const double w = in.Number(), h = in.Number();
      ViewSetTextureDimensions(Context(), w, h);
    } else if (word == "transform") {
      VECTOR origin = in.Vector();
      const VECTOR r0 = in.Vector(), r1 = in.Vector(), r2 = in.Vector();
      MATRIX m{{r0.x, r1.x, r2.x}, {r0.y, r1.y, r2.y}, {r0.z, r1.z, r2.z}};
      const double scale = in.Number();
      VECTOR dest = in.Vector();
      ViewSetGeometryTransform(Context(), &origin, &m, scale, &dest);
    } else if (word == "caps") {
      ViewSetCaps(Context(), static_cast<short>(in.Integer(0, 1)));
    } else if (word == "clip") {
      ViewOutputClipEnable(Context(), static_cast<short>(in.Integer(0, 1)));
    } else if (word == "uvsegments") {
      const short u = static_cast<short>(in.Integer(-32768, 32767));
      ViewSetUVSegments(Context(), u, static_cast<short>(in.Integer(-32768, 32767)));
    } else if (word == "segments") {
      ViewSetRadialSegments(Context(), static_cast<short>(in.Integer(-32768, 32767)));
    } else if (word == "revolution") {
      Element e;
      tagGRevolution rev;
      rev.m_origin = in.Vector();
      rev.m_axis = in.Vector();
      rev.m_sweep = in.Number();
      rev.m_profile = ReadCurve(in, e);
      ViewGRevolution(Context(), &rev);
    } else if (word == "ruled") {
      Element e;
      tagGRuled ruled;
      ruled.m_base = ReadCurve(in, e);
      ruled.m_top = ReadCurve(in, e);
      ViewGRuled(Context(), &ruled);
    } else if (word == "bsurface") {
      ReadSurface(in);
    } else if (word == "complex") {
      Element e;
      const unsigned char fill = static_cast<unsigned char>(in.Integer(0, 255));
      const long n = in.Integer(0, kMaxCount);
      for (long k = 0; k < n; ++k) e.pieces.push_back(ReadPiece(in, in.Word(), e));
      tagGComplexString cs{e.pieces.data(), static_cast<int>(n), fill};
      ViewGComplexString(Context(), &cs);
    } else {
      Element e;
      const tagGTypedCurve piece = ReadPiece(in, word, e);
      Draw(Context(), piece);
    }
  }

  void ReadSurface(Tokens& in) {
    tagGBspSurface s{};
    s.m_orderU = static_cast<unsigned char>(in.Integer(0, 255));
    s.m_orderV = static_cast<unsigned char>(in.Integer(0, 255));
    const long nU = in.Integer(0, kMaxCount), nV = in.Integer(0, kMaxCount);
    if (nU * nV > kMaxCount) in.Fail("too many poles");
    const long kU = in.Integer(0, kMaxCount), kV = in.Integer(0, kMaxCount);
    s.m_closedU = static_cast<unsigned char>(in.Integer(0, 255));
    s.m_closedV = static_cast<unsigned char>(in.Integer(0, 255));
    const long rational = in.Integer(0, 1);
    std::vector<VECTOR> poles;
    std::vector<double> weights, knotsU, knotsV;
    for (long k = 0; k < nU * nV; ++k) poles.push_back(in.Vector());
    if (rational)
      for (long k = 0; k < nU * nV; ++k) weights.push_back(in.Number());
    for (long k = 0; k < kU; ++k) knotsU.push_back(in.Number());
    for (long k = 0; k < kV; ++k) knotsV.push_back(in.Number());
    Element e;
    if (in.Peek() == "bounds") {
      in.Word();
      s.m_boundaries = ReadBoundaries(in, e);
    }
    s.m_poles = poles.data();
    s.m_weights = rational ? weights.data() : nullptr;
    s.m_knotsU = knotsU.data();
    s.m_knotsV = knotsV.data();
    s.m_reservedDouble = -1.0;
    s.m_numPolesU = static_cast<int>(nU);
    s.m_numPolesV = static_cast<int>(nV);
    s.m_numKnotsU = static_cast<int>(kU);
    s.m_numKnotsV = static_cast<int>(kV);
    s.m_rational = static_cast<int>(rational);
    s.m_reservedByte = 1;
    ViewGBspSurface(Context(), &s);
  }

  sVIEWCONTEXT* context_ = nullptr;
  std::vector<float> buffer_;
};

}  // namespace

int qz_printf_ui(int, const char* text) {
  fputs(text, stderr);
  return 0;
}

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc > 2) {
    fprintf(stderr, "usage: viewdump [file]\n");
    return 1;
  }
  FILE* in = stdin;
  if (argc == 2 && std::strcmp(argv[1], "-") != 0) {
    in = std::fopen(argv[1], "r");
    if (!in) {
      fprintf(stderr, "viewdump: cannot open %s\n", argv[1]);
      return 1;
    }
  }
  Tokens tokens(in);
  if (in != stdin) std::fclose(in);
  try {
    Session session;
    session.Run(tokens);
  } catch (const Fault& f) {
    fflush(stdout);
    fprintf(stderr, "viewdump: %s\n", f.text.c_str());
    return 1;
  }
  return 0;
}
