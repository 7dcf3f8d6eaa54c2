// The application object and the process entry: CWinApp (start-up, the message loop with
// idle-time processing, the main window), message boxes in the application's name, window
// classes for the library's windows, and the pump that a long step inside a handler runs.
#pragma once

#include "platform/mfc/wnd.h"

// The program's title in its string table; message boxes of the application carry it.
constexpr UINT AFX_IDS_APP_TITLE = 57344;

// One per program, made before the program starts (a static object); the library's entry
// runs it.
class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // A null name takes string AFX_IDS_APP_TITLE of the program, else the program's name.
  explicit CWinApp(const char* app_name = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  // Set by AfxWinInit before InitInstance.
  const char* m_pszAppName = "";       // the title: captions of the application's messages
  const char* m_pszExeName = "";       // the program file's name, without folder or extension
  const char* m_pszHelpFilePath = "";  // the program's path with the extension ".hlp"
  HINSTANCE m_hInstance = nullptr;
  // The words after the program's name, joined as GetCommandLine joins them. For reading
  // only: the program takes its arguments from m_argc and m_argv.
  const char* m_lpCmdLine = "";
  int m_argc = 0;
  char** m_argv = nullptr;  // the real argument vector, the program's name first
  int m_nCmdShow = SW_SHOWNORMAL;
  CWnd* m_pMainWnd = nullptr;  // destroying it while Run runs ends the program
  MSG m_msgCur{};              // the message the loop took last

  virtual BOOL InitApplication();
  // The program's start-up: FALSE ends the program at once (ExitInstance gives the exit
  // status), TRUE goes on to Run.
  virtual BOOL InitInstance();
  // The exit status: the WM_QUIT code that ended Run (0 without one).
  virtual int ExitInstance();
  // The message loop: while no message waits it calls OnIdle(0), OnIdle(1) ... as long as
  // that answers TRUE, then waits for the next message (the presenter, when a program set
  // one, is pumped every few milliseconds meanwhile). Any message but WM_PAINT and
  // WM_TIMER starts the count at 0 again. WM_QUIT ends it with ExitInstance's answer.
  virtual int Run();
  // Idle work of the library: count 0 has none yet and answers TRUE; count 1 frees the
  // temporary objects FromHandle made and answers FALSE, as every later count does.
  virtual BOOL OnIdle(LONG count);
  // Offers a message to the objects of its window and of that window's parents up to the
  // top-level window (their PreTranslateMessage): TRUE when one took it.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Takes one message (waiting for it) and dispatches it: FALSE on WM_QUIT.
  virtual BOOL PumpMessage();
  // Whether a message restarts the idle count.
  virtual BOOL IsIdleMessage(MSG* msg);
  // AfxMessageBox's box: the application's title as caption, the active window (else the
  // main window) as owner.
  virtual int DoMessageBox(const char* prompt, UINT type, UINT help_id);

  HICON LoadIcon(UINT id) const { return LoadIcon(MAKEINTRESOURCE(id)); }
  HICON LoadIcon(const char* name) const;          // from the resource module
  HICON LoadStandardIcon(const char* name) const;  // IDI_*
  HCURSOR LoadCursor(UINT id) const { return LoadCursor(MAKEINTRESOURCE(id)); }
  HCURSOR LoadCursor(const char* name) const;
  HCURSOR LoadStandardCursor(const char* name) const;  // IDC_*
  // The length of the recent-file list (0 to 16); the list itself comes with the document
  // windows.
  void LoadStdProfileSettings(UINT max_recent_files = 4);
  UINT recent_file_count() const { return max_recent_files_; }
  // Three-dimensional controls are the controls' only look here: there is nothing to turn
  // on, and the answer is FALSE.
  BOOL Enable3dControls();
  // The background of the application's dialogs and the text colour of their statics,
  // buttons and message boxes.
  void SetDialogBkColor(COLORREF background = RGB(192, 192, 192), COLORREF text = RGB(0, 0, 0));
  HBRUSH dialog_brush() const { return dialog_brush_; }  // null until set
  COLORREF dialog_background() const { return dialog_background_; }
  COLORREF dialog_text_colour() const { return dialog_text_; }

 protected:
  // ID_HELP: the program's help file at its contents.
  void OnHelp();

 private:
  friend struct WndAccess;
  friend BOOL AfxWinInit(int argc, char** argv);
  void main_window_gone(CWnd* window);

  std::string given_name_, app_name_, exe_name_, help_path_, command_line_;
  UINT max_recent_files_ = 0;
  HBRUSH dialog_brush_ = nullptr;
  COLORREF dialog_background_ = 0;
  COLORREF dialog_text_ = 0;
  int running_ = 0;  // nested Run calls
  int exit_code_ = 0;  // of the WM_QUIT that ended Run

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
// The application's main window, null without one.
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// A message box in the application's name (its DoMessageBox); without an application the
// caption is the system's default.
int AfxMessageBox(const char* text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT prompt_id, UINT type = MB_OK, UINT help_id = static_cast<UINT>(-1));

// Registers a class for the library's windows (AfxWndProc is set when the class has no
// procedure). TRUE when it was registered; FALSE when the name is taken or bad.
BOOL AfxRegisterClass(WNDCLASS* wc);
// A class of the library's windows with these looks, registered on first use under a name
// made from them (kept for the process's life). Throws CResourceException when it cannot
// be registered.
const char* AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr,
                                HBRUSH background = nullptr, HICON icon = nullptr);

// Start-up of the application object with the real argument vector: its names, its
// command line and module. FALSE without an application object.
BOOL AfxWinInit(int argc, char** argv);
// The whole program: AfxWinInit, InitApplication, InitInstance and (when that answers
// TRUE) Run; gives the exit status. The library platform_mfc_main holds a `main` that
// calls it, for programs without one of their own.
int AfxWinMain(int argc, char** argv);

// What a long step inside a handler calls now and then to keep a window alive: pumps the
// presenter when one is set, then takes every message waiting for `window` and its
// controls, offers each to PreTranslateMessage and dispatches what is not taken. Never
// waits.
void AfxPumpWindowMessages(CWnd* window);
