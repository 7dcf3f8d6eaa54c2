// CWinApp: the application object, its start-up from the real argument vector, the message
// loop with idle-time processing, message boxes in its name; window classes for the
// library's windows; the pump a long step inside a handler calls.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "platform/mfc/mfc.h"
#include "platform/mfc/state.h"
#include "platform/win/help.h"

namespace {

// The function-local static is set up on first use, so an application object that is itself a
// global can register here from its constructor whatever the order of static initialisation. The
// returned reference is what the constructor and destructor assign through.
CWinApp*& the_app() {
  static CWinApp* app = nullptr;
  return app;
}

// Null means that no module was chosen, in which case AfxGetResourceHandle falls back to the
// program's own module.
HINSTANCE& resource_module() {
  static HINSTANCE module = nullptr;
  return module;
}

constexpr UINT kMostRecentFiles = 16;

// Words joined as GetCommandLine joins the whole vector: one blank between words, a word
// that is empty or holds white space in double quotes.
std::string join_words(int count, char** words) {
  std::string line;
  for (int i = 0; i < count; ++i) {
    const std::string word = words[i] ? words[i] : "";
    if (!line.empty()) line += ' ';
    // An empty word needs the quotes too, or it would vanish from the line: the words `a b`, an
    // empty one and `c` become `"a b" "" c`.
    const bool quote = word.empty() || word.find_first_of(" \t\n\v\f\r") != std::string::npos;
    line += quote ? "\"" + word + "\"" : word;
  }
  return line;
}

// The last path component without its extension.
std::string program_name(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // Only the last extension goes, and a leading dot is not taken for one: `/opt/run.bin` gives
  // `run`, `a.tar.gz` gives `a.tar`, and `.tool` stays whole.
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// The path with the extension of its last component replaced by (or given) ".hlp".
std::string help_file_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot in a directory name, or one that opens the last component after a slash, starts no
  // extension: `/opt/v1.2/tool` becomes `/opt/v1.2/tool.hlp`, while `/opt/tool.exe` becomes
  // `/opt/tool.hlp`.
  const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_extension ? path.substr(0, dot) : path) + ".hlp";
}

std::string module_path() {
  constexpr DWORD kPathRoom = 4096;
  std::string path(kPathRoom, '\0');
  // The call returns the number of characters copied, 0 on failure, so the buffer shrinks to the
  // path itself or to an empty string, which AfxWinInit checks for.
  path.resize(GetModuleFileName(nullptr, path.data(), kPathRoom));
  return path;
}

// Run starts this as a timer without a window, so it is called when a message loop dispatches the
// tick. It stops its own timer once no presenter is set.
void run_presenter_tick(HWND, UINT, uintptr_t id, DWORD) {
  if (!mfc::presenter_set()) {
    ::KillTimer(nullptr, id);
    return;
  }
  CWnd* main = AfxGetMainWnd();
  mfc::pump_presenter(main ? main->m_hWnd : nullptr);
}

}  // namespace

// Help requests go to the window system's WinHelp; a test may stand in for it.
__attribute__((weak)) BOOL mfc_win_help_hook(HWND window, const char* file, UINT command,
                                             uintptr_t data) {
  // Being weak, this definition gives way at link time to an ordinary one of the same name.
  return ::WinHelp(window, file, command, data);
}

HINSTANCE AfxGetResourceHandle() {
  return resource_module() ? resource_module() : GetModuleHandle(nullptr);
}

void AfxSetResourceHandle(HINSTANCE module) { resource_module() = module; }

// ---- CWinApp -----------------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(const char* app_name) : given_name_(app_name ? app_name : "") {
  // The first object constructed becomes the application; a later one leaves it in place, and the
  // destructor clears the pointer only for the object that holds it.
  if (!the_app()) the_app() = this;
}

CWinApp::~CWinApp() {
  if (the_app() == this) the_app() = nullptr;
  if (dialog_brush_) ::DeleteObject(dialog_brush_);
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return exit_code_; }

BOOL CWinApp::IsIdleMessage(MSG* msg) {
  // Paint and timer messages do not start a new idle round; otherwise each presenter tick in Run
  // would set off OnIdle again.
  return msg->message != WM_PAINT && msg->message != WM_TIMER;
}

// Run counts from 0 in each idle round: call 0 asks for another, call 1 frees the temporaries and
// returns FALSE, which ends the round.
BOOL CWinApp::OnIdle(LONG count) {
  if (count <= 0) return TRUE;
  if (count == 1) mfc::free_temporaries();
  return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return mfc::walk_pre_translate(msg); }

BOOL CWinApp::PumpMessage() {
  const BOOL got = ::GetMessage(&m_msgCur, nullptr, 0, 0);
  // GetMessage gives 0 for WM_QUIT and a negative value on error. Both end the loop, but only the
  // quit message carries an exit code to keep.
  if (got <= 0) {
    if (got == 0) exit_code_ = static_cast<int>(m_msgCur.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessage(&m_msgCur);
  }
  return TRUE;
}

int CWinApp::Run() {
  // main_window_gone posts a quit message only while this count is above zero, that is, while a
  // loop is here to take it.
  ++running_;
  uintptr_t presenter_timer = 0;
  BOOL idle = TRUE;
  LONG count = 0;
  for (;;) {
    // Peeking leaves the message queued for PumpMessage. Idle work goes on only while the queue is
    // empty and OnIdle wants more; after that PumpMessage blocks in GetMessage.
    while (idle && !::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(count++)) idle = FALSE;
    }
    do {
      // While the loop waits, the presenter (when a program set one) takes the display's
      // input and shows the screen.
      if (!presenter_timer && mfc::presenter_set())
        presenter_timer = ::SetTimer(nullptr, 0, mfc::kPresenterMs, run_presenter_tick);
      if (!PumpMessage()) {
        // The timer and the count are undone before ExitInstance, so a main window destroyed in
        // there posts no stray quit message.
        if (presenter_timer) ::KillTimer(nullptr, presenter_timer);
        --running_;
        return ExitInstance();
      }
      if (IsIdleMessage(&m_msgCur)) {
        idle = TRUE;
        count = 0;
      }
    } while (::PeekMessage(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
  }
}

int CWinApp::DoMessageBox(const char* prompt, UINT type, UINT) {
  HWND owner = ::GetActiveWindow();
  if (!owner && m_pMainWnd) owner = m_pMainWnd->m_hWnd;
  return ::MessageBox(owner, prompt, m_pszAppName, type);
}

HICON CWinApp::LoadIcon(const char* name) const { return ::LoadIcon(AfxGetResourceHandle(), name); }
HICON CWinApp::LoadStandardIcon(const char* name) const { return ::LoadIcon(nullptr, name); }
HCURSOR CWinApp::LoadCursor(const char* name) const { return ::LoadCursor(AfxGetResourceHandle(), name); }
HCURSOR CWinApp::LoadStandardCursor(const char* name) const { return ::LoadCursor(nullptr, name); }

void CWinApp::LoadStdProfileSettings(UINT max_recent_files) {
  // A request for 20 files is cut to 16.
  max_recent_files_ = std::min(max_recent_files, kMostRecentFiles);
}

BOOL CWinApp::Enable3dControls() { return FALSE; }

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text) {
  // The object owns this brush: the old one is deleted here, so a handle to it must not be kept
  // across calls, and the destructor deletes the last.
  if (dialog_brush_) ::DeleteObject(dialog_brush_);
  dialog_brush_ = ::CreateSolidBrush(background);
  dialog_background_ = background;
  dialog_text_ = text;
}

void CWinApp::OnHelp() {
  mfc_win_help_hook(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, m_pszHelpFilePath, HELP_CONTENTS,
                    0);
}

void CWinApp::main_window_gone(CWnd* window) {
  if (m_pMainWnd != window) return;
  m_pMainWnd = nullptr;
  if (running_ > 0) ::PostQuitMessage(0);
}

// ---- Process -------------------------------------------------------------------------------------
CWinApp* AfxGetApp() { return the_app(); }

CWnd* AfxGetMainWnd() {
  CWinApp* app = the_app();
  return app ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = the_app();
  return app && app->m_hInstance ? app->m_hInstance : GetModuleHandle(nullptr);
}

BOOL AfxWinInit(int argc, char** argv) {
  CWinApp* app = the_app();
  if (!app) return FALSE;
  app->m_argc = argc;
  app->m_argv = argv;
  // The program's own name is left out, so only the arguments after it are joined. The public
  // pointers set in this function point into the strings stored beside them and go stale if those
  // strings change.
  app->command_line_ = argc > 1 && argv ? join_words(argc - 1, argv + 1) : std::string();
  app->m_lpCmdLine = app->command_line_.c_str();
  const std::string path = module_path();
  app->exe_name_ = program_name(argc > 0 && argv && argv[0] ? std::string(argv[0]) : path);
  app->m_pszExeName = app->exe_name_.c_str();
  // The executable name must already be set, as it stands in when the module path is unknown.
  app->help_path_ = help_file_of(path.empty() ? app->exe_name_ : path);
  app->m_pszHelpFilePath = app->help_path_.c_str();
  app->m_hInstance = GetModuleHandle(nullptr);
  CString title;
  // The name given to the constructor wins, then the title in the string resources, then the
  // executable's name.
  if (!app->given_name_.empty()) app->app_name_ = app->given_name_;
  else if (title.LoadString(AFX_IDS_APP_TITLE)) app->app_name_ = title.str();
  else app->app_name_ = app->exe_name_;
  app->m_pszAppName = app->app_name_.c_str();
  return TRUE;
}

int AfxWinMain(int argc, char** argv) {
  if (!AfxWinInit(argc, argv)) {
    std::fprintf(stderr, "%s: the program has no application object\n",
                 argc > 0 && argv && argv[0] ? argv[0] : "program");
    return 1;
  }
  CWinApp* app = AfxGetApp();
  if (!app->InitApplication() || !app->InitInstance()) {
    // Run has not started, so destroying the window posts no quit message. A failed
    // InitApplication also means InitInstance is not called.
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

int AfxMessageBox(const char* text, UINT type, UINT help_id) {
  if (CWinApp* app = the_app()) return app->DoMessageBox(text, type, help_id);
  return ::MessageBox(::GetActiveWindow(), text, nullptr, type);
}

int AfxMessageBox(UINT prompt_id, UINT type, UINT help_id) {
  CString text;
  text.LoadString(prompt_id);
  // A help id of -1 means none was given, and the prompt's id takes its place.
  return AfxMessageBox(text, type, help_id == static_cast<UINT>(-1) ? prompt_id : help_id);
}

// ---- Window classes ----------------------------------------------------------------------------
BOOL AfxRegisterClass(WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName) return FALSE;
  if (!wc->lpfnWndProc) wc->lpfnWndProc = AfxWndProc;
  // The instance is filled in before the lookup, which searches by it. The defaults are written
  // into the caller's structure.
  if (!wc->hInstance) wc->hInstance = AfxGetInstanceHandle();
  WNDCLASS existing;
  // A class already registered under this name counts as success and keeps its first settings;
  // those passed now are not applied.
  if (::GetClassInfo(wc->hInstance, wc->lpszClassName, &existing)) return TRUE;
  return ::RegisterClass(wc) != 0;
}

const char* AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
  // Set elements do not move when others are added, so the returned pointers stay valid.
  static std::set<std::string> names;  // the class names handed out, for the process's life
  char name[96];
  // Equal arguments give an equal name and so share one class: style 3, no cursor, background 6
  // and no icon end in `:3:0:6:0`.
  std::snprintf(name, sizeof name, "OrvantaWnd:%x:%lx:%lx:%lx", class_style,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(background)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
  const std::string& kept = *names.insert(name).first;
  WNDCLASS wc;
  wc.style = class_style;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = kept.c_str();
  if (!AfxRegisterClass(&wc)) AfxThrowResourceException();
  return kept.c_str();
}

// ---- Pumping from inside a handler --------------------------------------------------------------
void AfxPumpWindowMessages(CWnd* window) {
  HWND hwnd = window ? window->m_hWnd : nullptr;
  mfc::pump_presenter(hwnd);
  MSG msg;
  // The window is tested again on each round because a dispatched message may destroy it. With a
  // null window only the presenter is pumped.
  while (hwnd && ::IsWindow(hwnd) && ::PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE)) {
    if (!mfc::pre_translate(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
}
