// Rectangles, GDI objects that own their handles, and device contexts, including the
// ones bound to a window (paint, client area, whole window) for the object's life.

#include <algorithm>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"

using mfc::thread_state;

// ---- CRect ---------------------------------------------------------------------------------
void CRect::NormalizeRect() {
  // Each axis is put in order by itself: (50, 10, 20, 40) becomes (20, 10, 50, 40).
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

BOOL CRect::IntersectRect(const RECT* a, const RECT* b) {
  // Worked out in a separate rectangle, so a or b may point to this one. (0, 0, 10, 10) and (5, 5,
  // 20, 20) give (5, 5, 10, 10). Rectangles that just touch, such as (0, 0, 10, 10) and (10, 0,
  // 20, 10), give left equal to right, which counts as empty.
  CRect r(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
          std::min(a->bottom, b->bottom));
  if (r.IsRectEmpty()) {
    SetRectEmpty();
    return FALSE;
  }
  *this = r;
  return TRUE;
}

BOOL CRect::UnionRect(const RECT* a, const RECT* b) {
  // Copies, so that writing the result cannot disturb an operand that is this same rectangle.
  const CRect ra(*a), rb(*b);
  if (ra.IsRectEmpty() && rb.IsRectEmpty()) {
    SetRectEmpty();
    return FALSE;
  }
  // An empty operand is left out rather than merged: joining (0, 0, 0, 0) with (5, 5, 10, 10)
  // gives (5, 5, 10, 10), not a rectangle stretched to the origin. The comma expression assigns
  // first and then returns TRUE.
  if (ra.IsRectEmpty()) return (*this = rb), TRUE;
  if (rb.IsRectEmpty()) return (*this = ra), TRUE;
  SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right),
          std::max(ra.bottom, rb.bottom));
  return TRUE;
}

CRect CRect::operator&(const RECT& r) const {
  CRect out;
  // The BOOL can be dropped, since IntersectRect has already made the result (0, 0, 0, 0) when
  // nothing overlaps.
  out.IntersectRect(this, &r);
  return out;
}

CRect CRect::operator|(const RECT& r) const {
  CRect out;
  out.UnionRect(this, &r);
  return out;
}

// ---- GDI objects ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // Attach, Detach and the FromHandle functions of all GDI classes work on the same
  // thread_state().gdi, which is how FromHandle finds the object that owns a handle. The Create
  // and Load functions below end in Attach, so they need an object that holds no handle yet.
  return mfc::attach_owner(thread_state().gdi, this, m_hObject, object);
}

HGDIOBJ CGdiObject::Detach() { return mfc::detach_owner(thread_state().gdi, this, m_hObject); }

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach runs first and yields the handle, so the object is no longer recorded as owner by the
  // time the handle is deleted and its value may be used again.
  return ::DeleteObject(Detach());
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  return mfc::wrapper_of<CGdiObject>(thread_state().gdi, object);
}

namespace {
// A constructor's object that could not be made.
void made_or_throw(BOOL made) {
  // A constructor has no return value to report failure with, so the CPen and CBrush constructors
  // turn a FALSE from their Create function into an exception.
  if (!made) AfxThrowResourceException();
}
}  // namespace

CPen::CPen(int style, int width, COLORREF colour) { made_or_throw(CreatePen(style, width, colour)); }
BOOL CPen::CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }
// The cast to HGDIOBJ lets every kind of GDI object be looked up in the one thread_state().gdi;
// the other typed FromHandle functions do the same.
CPen* CPen::FromHandle(HPEN pen) { return mfc::wrapper_of<CPen>(thread_state().gdi, static_cast<HGDIOBJ>(pen)); }

CBrush::CBrush(COLORREF colour) { made_or_throw(CreateSolidBrush(colour)); }
CBrush::CBrush(int hatch, COLORREF colour) { made_or_throw(CreateHatchBrush(hatch, colour)); }
CBrush::CBrush(CBitmap* pattern) { made_or_throw(CreatePatternBrush(pattern)); }
BOOL CBrush::CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF colour) { return Attach(::CreateHatchBrush(hatch, colour)); }
BOOL CBrush::CreatePatternBrush(CBitmap* pattern) {
  // A null pattern gives FALSE without calling GDI.
  return pattern && Attach(::CreatePatternBrush(static_cast<HBITMAP>(pattern->m_hObject)));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return mfc::wrapper_of<CBrush>(thread_state().gdi, static_cast<HGDIOBJ>(brush)); }

BOOL CFont::CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirect(font)); }
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strike_out, BYTE charset,
                       BYTE out_precision, BYTE clip_precision, BYTE quality,
                       BYTE pitch_and_family, const char* face) {
  return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline,
                             strike_out, charset, out_precision, clip_precision, quality,
                             pitch_and_family, face));
}
CFont* CFont::FromHandle(HFONT font) { return mfc::wrapper_of<CFont>(thread_state().gdi, static_cast<HGDIOBJ>(font)); }

// The name is looked up in the module AfxGetResourceHandle gives, so that must be the module
// holding the bitmap at the time of the call.
BOOL CBitmap::LoadBitmap(const char* name) { return Attach(::LoadBitmap(AfxGetResourceHandle(), name)); }
// A null module selects the system's own bitmaps instead of the program's resources.
BOOL CBitmap::LoadOEMBitmap(UINT id) { return Attach(::LoadBitmap(nullptr, MAKEINTRESOURCE(id))); }
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bits_per_pixel, bits));
}
BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return mfc::wrapper_of<CBitmap>(thread_state().gdi, static_cast<HGDIOBJ>(bitmap)); }

BOOL CPalette::CreatePalette(const LOGPALETTE* palette) { return Attach(::CreatePalette(palette)); }
int CPalette::GetEntryCount() const {
  // Asking for 0 entries with no buffer makes the system answer with the number of entries in the
  // palette.
  return static_cast<int>(::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), 0, 0, nullptr));
}
UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* entries) const {
  return ::GetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, entries);
}
UINT CPalette::SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* entries) {
  return ::SetPaletteEntries(static_cast<HPALETTE>(m_hObject), start, count, entries);
}
UINT CPalette::GetNearestPaletteIndex(COLORREF colour) const {
  return ::GetNearestPaletteIndex(static_cast<HPALETTE>(m_hObject), colour);
}
CPalette* CPalette::FromHandle(HPALETTE palette) { return mfc::wrapper_of<CPalette>(thread_state().gdi, static_cast<HGDIOBJ>(palette)); }

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return Attach(::CreateRectRgn(left, top, right, bottom));
}
BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) { return Attach(::CreateRectRgnIndirect(rect)); }
CRgn* CRgn::FromHandle(HRGN region) { return mfc::wrapper_of<CRgn>(thread_state().gdi, static_cast<HGDIOBJ>(region)); }

// ---- CDC -----------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

CDC::~CDC() {
  // A DC from CreateCompatibleDC is deleted here; one that came through Attach is just let go. For
  // the window-bound classes the derived destructor has already called Detach and given the DC
  // back, so no deletion happens here.
  if (owns_) DeleteDC();
  else Detach();
}

BOOL CDC::Attach(HDC dc) { return mfc::attach_owner(thread_state().dcs, this, m_hDC, dc); }

HDC CDC::Detach() {
  // Whoever takes the handle also takes over the duty to free it, so a later Attach on this object
  // starts without ownership.
  owns_ = false;
  return mfc::detach_owner(thread_state().dcs, this, m_hDC);
}

CDC* CDC::FromHandle(HDC dc) { return mfc::wrapper_of<CDC>(thread_state().dcs, dc); }

// Finds the program's own CDC for this handle, if there is one; owner_ is null when there is none
// or when dc is null.
MessageDC::MessageDC(HDC dc) : owner_(dc ? mfc::owner_of(thread_state().dcs, dc) : nullptr) {
  // Stored directly rather than through Attach, so this wrapper is not recorded as the handle's
  // owner in thread_state().dcs.
  wrapper_.m_hDC = dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (!Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr))) return FALSE;
  // Set after Attach has succeeded, because Attach itself never claims ownership; this flag is
  // what makes DeleteDC and the destructor free the handle.
  owns_ = true;
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Must be read before Detach, which clears owns_; read afterwards, it would be false and the DC
  // would never be deleted. For a DC that is not owned, the call just lets go of the handle and
  // answers TRUE.
  const bool owned = owns_;
  HDC dc = Detach();
  return owned ? ::DeleteDC(dc) : TRUE;
}

CPen* CDC::SelectObject(CPen* pen) {
  // The previous pen comes back so that the caller can select it again before the new one is
  // destroyed. A null argument is passed to GDI as a null handle. The overloads for the other
  // object kinds work alike.
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}
CPalette* CDC::SelectPalette(CPalette* palette, BOOL force_background) {
  // Palettes need their own call, as ::SelectObject does not accept them. Selecting alone does not
  // map the colours; RealizePalette does that afterwards.
  return CPalette::FromHandle(::SelectPalette(
      m_hDC, palette ? static_cast<HPALETTE>(palette->m_hObject) : nullptr, force_background));
}

CPoint CDC::SetBrushOrg(int x, int y) {
  // Receives the former origin, which is returned so that the caller can set it back; MoveTo does
  // the same with the current position.
  POINT old;
  ::SetBrushOrgEx(m_hDC, x, y, &old);
  return CPoint(old);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old;
  ::MoveToEx(m_hDC, x, y, &old);
  return CPoint(old);
}

void CDC::FillRect(const RECT* rect, CBrush* brush) {
  ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
  // Opaque text output without any text paints the rectangle in the background colour, so no brush
  // has to be made. The former background colour is put back afterwards.
  const COLORREF old = ::SetBkColor(m_hDC, colour);
  ::ExtTextOut(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  // Turns a size into the outer edges: x 10, y 20, cx 30, cy 40 gives (10, 20, 40, 60).
  const CRect r(x, y, x + cx, y + cy);
  FillSolidRect(&r, colour);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
  ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

BOOL CDC::ExtTextOut(int x, int y, UINT options, const RECT* rect, const char* text, UINT count) {
  // The last null leaves the spacing between characters to the font.
  return ::ExtTextOut(m_hDC, x, y, options, rect, text, count, nullptr);
}

CSize CDC::GetTextExtent(const char* text, int count) const {
  SIZE size;
  ::GetTextExtentPoint32(m_hDC, text, count, &size);
  return CSize(size);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
  // A null src suits raster operations that read no source, such as BLACKNESS.
  return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh,
                     DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
}

// ---- DCs bound to a window ---------------------------------------------------------------------
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) {
  // When this throws, ~CPaintDC does not run, so EndPaint is not called for a painting that never
  // began; the base CDC part is still destroyed.
  if (!Attach(::BeginPaint(m_hWnd, &m_ps))) AfxThrowResourceException();
}

CPaintDC::~CPaintDC() {
  // The handle is let go before EndPaint ends its validity. Its value is not needed here, since
  // EndPaint finds the DC in m_ps, which must therefore stay as BeginPaint filled it.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  // The window handle is kept in m_hWnd because ReleaseDC needs the same one that GetDC was given;
  // it is null for the screen.
  if (!Attach(::GetDC(m_hWnd))) AfxThrowResourceException();
}

// Detach is evaluated as an argument, so the object has let go of the DC before ReleaseDC gets it.
// The base destructor then finds owns_ false and does not try to delete a DC that belongs to the
// window.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  // With a null wnd this is the DC of the whole screen.
  if (!Attach(::GetWindowDC(m_hWnd))) AfxThrowResourceException();
}

// Pairs with GetWindowDC in the same way as in CClientDC: let go first, then release with the
// stored window handle.
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
