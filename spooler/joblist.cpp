// The job list: one owner-drawn row per job (status word in its colour, command file,
// model, image, render type), paths shortened with "..." to fit their columns, and a
// height kept to whole rows.
#include <strings.h>

#include "spooler/queue.h"
#include "spooler/spooler.h"

namespace {

// Row geometry in pixels from the item's left edge.
constexpr int kStatusCellWidth = 70;
constexpr int kStatusTextSelected = 3;
constexpr int kStatusTextOther = 4;
// The default columns start 148 pixels apart, so this width leaves a gap of 8 between neighbours.
constexpr int kColumnWidth = 140;
constexpr int kRenderTypeWidth = 115;
// DT_NOPREFIX keeps an ampersand in a path from being taken as an underline mark.
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT;
constexpr const char* kEllipsis = "...";

// Render types shown by name: the program's file name without folder or extension, in
// any case.
struct NamedRenderer {
  const char* program;
  const char* text;
};
constexpr NamedRenderer kNamedRenderers[] = {{"ray", "Lumenfold"}, {"scanshade", "Scan Shade"}};

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The position of the n-th separator (1 the first), npos when there are fewer.
size_t nth_separator(const std::string& path, int n) {
  // Each separator met counts n down, so in "C:\a\b" n = 2 gives position 4.
  for (size_t i = 0; i < path.size(); ++i)
    if (is_separator(path[i]) && --n == 0) return i;
  return std::string::npos;
}

int text_width(CDC* dc, const std::string& text) {
  return dc->GetTextExtent(text.c_str(), static_cast<int>(text.size())).cx;
}

void draw_text(CDC* dc, const char* text, int left, int top, int right, int bottom) {
  RECT r = {left, top, right, bottom};
  dc->DrawText(text, -1, &r, kTextFormat);
}

}  // namespace

IMPLEMENT_DYNAMIC(CJobListBox, CListBox)

BEGIN_MESSAGE_MAP(CJobListBox, CListBox)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CJobListBox::~CJobListBox() {
  // The window goes while this is still a job list, so its records are deleted here.
  if (m_hWnd) DestroyWindow();
}

// The record's pointer travels in place of a string; an owner-drawn list without LBS_HASSTRINGS
// keeps it as the item data, which GetJob, DrawItem and DeleteItem cast back. Once added, the
// record belongs to the list and the caller must not delete it.
int CJobListBox::AddJob(CJobSpoolerJob* job) {
  return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(job)));
}

CJobSpoolerJob* CJobListBox::GetJob(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  const LRESULT data = ::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  return data == LB_ERR ? nullptr : reinterpret_cast<CJobSpoolerJob*>(data);
}

void CJobListBox::SetColumns(int command, int model, int image, int render_type) {
  m_nColumns[0] = command;
  m_nColumns[1] = model;
  m_nColumns[2] = image;
  m_nColumns[3] = render_type;
}

void CJobListBox::SetJobStatus(int index, int status) {
  // Done before the comparison below, so repeating an unknown status on a job already at ERROR
  // repaints nothing.
  if (status < JOB_WAITING || status > JOB_ERROR) status = JOB_ERROR;
  CJobSpoolerJob* job = GetJob(index);
  if (!job || job->m_nStatus == status) return;
  job->m_nStatus = status;
  RECT item;
  // No background erase is needed, because DrawItem fills the whole row itself.
  if (GetItemRect(index, &item) != LB_ERR) InvalidateRect(&item, FALSE);
  // Paints the row now instead of waiting for the message loop to deliver a paint message.
  UpdateWindow();
}

const char* CJobListBox::ShortenPath(CDC* dc, const char* path, int width) {
  if (!path) {
    m_strShortened.clear();
    return m_strShortened.c_str();
  }
  const std::string given = path;
  m_strShortened = given;
  // Each step cuts again from the given path, keeping the part up to its first separator.
  // "C:\jobs\may\a.txt" becomes "C:\...\may\a.txt", then "C:\...\a.txt".
  for (int step = 1; text_width(dc, m_strShortened) > width; ++step) {
    const size_t first = nth_separator(m_strShortened, 1);
    const size_t rest = nth_separator(given, step + 1);
    // With no further directory to give up, the text may still be wider than asked; DrawText then
    // clips it to its cell.
    if (first == std::string::npos || rest == std::string::npos) break;
    m_strShortened = m_strShortened.substr(0, first + 1) + kEllipsis + given.substr(rest);
  }
  return m_strShortened.c_str();
}

const char* CJobListBox::RenderTypeText(CDC* dc, const char* program, int width) {
  if (!program) return ShortenPath(dc, nullptr, width);
  // Only the bare name is compared, so "C:\bin\RAY.EXE" becomes "RAY" and shows as "Lumenfold"; a
  // program not in the table shows its shortened path.
  std::string name = spooler::after_last_separator(program);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  for (const NamedRenderer& r : kNamedRenderers)
    if (strcasecmp(name.c_str(), r.program) == 0) return r.text;
  return ShortenPath(dc, program, width);
}

void CJobListBox::MeasureItem(MEASUREITEMSTRUCT* item) { item->itemHeight = kItemHeight; }

// The list box asks for this when a row is removed and for the remaining rows when its window is
// destroyed, which is how the records are freed.
void CJobListBox::DeleteItem(DELETEITEMSTRUCT* item) {
  delete reinterpret_cast<CJobSpoolerJob*>(item->itemData);
}

void CJobListBox::DrawItem(DRAWITEMSTRUCT* item) {
  // A change of focus alone needs no drawing, as no focus mark is shown.
  if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
  const CJobSpoolerJob* job = reinterpret_cast<const CJobSpoolerJob*>(item->itemData);
  // An item number of -1 is what an empty list box sends when it has no row to draw.
  if (!job || item->itemID == static_cast<UINT>(-1)) return;
  CDC* dc = CDC::FromHandle(item->hDC);
  const RECT& r = item->rcItem;
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  const COLORREF old_text = dc->GetTextColor();
  const COLORREF old_background = dc->GetBkColor();

  const COLORREF status_colour = job_status_colour(job->m_nStatus);
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  RECT cell = {r.left, r.top, r.left + kStatusCellWidth, r.bottom};
  // Selection swaps the colours: a completed job is blue on the window colour, and white on blue
  // when selected.
  dc->FillSolidRect(&cell, selected ? status_colour : window);
  dc->SetTextColor(selected ? RGB(255, 255, 255) : status_colour);
  dc->SetBkColor(selected ? status_colour : window);
  draw_text(dc, job_status_word(job->m_nStatus),
            r.left + (selected ? kStatusTextSelected : kStatusTextOther), r.top,
            r.left + kStatusCellWidth, r.bottom);

  const COLORREF background = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  RECT rest = {r.left + kStatusCellWidth, r.top, r.right, r.bottom};
  dc->FillSolidRect(&rest, background);
  dc->SetTextColor(::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  dc->SetBkColor(background);
  // An absent name is passed as null, which ShortenPath turns into an empty text and so a blank
  // cell.
  const char* texts[3] = {job->m_bHasArgument ? job->m_strArgument.c_str() : nullptr,
                          job->m_bHasModel ? job->m_strModel.c_str() : nullptr,
                          job->m_bHasImage ? job->m_strImage.c_str() : nullptr};
  for (int i = 0; i < 3; ++i) {
    const int left = r.left + m_nColumns[i];
    // Every call reuses the one m_strShortened buffer, so each text must be drawn before the next
    // is shortened.
    draw_text(dc, ShortenPath(dc, texts[i], kColumnWidth), left, r.top, left + kColumnWidth,
              r.bottom);
  }
  draw_text(dc,
            RenderTypeText(dc, job->m_bHasProgram ? job->m_strProgram.c_str() : nullptr,
                           kRenderTypeWidth),
            r.left + m_nColumns[3], r.top, r.right, r.bottom);
  dc->SetTextColor(old_text);
  dc->SetBkColor(old_background);
}

void CJobListBox::OnSize(UINT type, int cx, int cy) {
  CListBox::OnSize(type, cx, cy);
  // A client height of 100 leaves 9 pixels beyond seven rows of 13. The resize below takes them
  // off and brings a new size message with 91, where the remainder is 0 and the recursion ends.
  const int extra = cy % kItemHeight;
  if (extra == 0) return;
  CRect place;
  GetWindowRect(&place);
  // The surplus comes off the outer height, so borders keep their size; SWP_NOMOVE makes the zero
  // position ignored.
  SetWindowPos(nullptr, 0, 0, place.Width(), place.Height() - extra,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Invalidate();
  UpdateWindow();
}
