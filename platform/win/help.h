// Help requests of the windowed programs: each WinHelp call is one line on standard error
// and is kept for tests; with a presenter (a display shows the screen), the help file's
// HTML page, beside it with the extension ".html", opens in the desktop's viewer through
// xdg-open.
#pragma once

#include <string>
#include <vector>

#include "platform/win/window.h"

// WinHelp commands. `data` is 0 for the contents and for quitting, the context number for
// HELP_CONTEXT, and the keyword (a C string; empty opens the search) for HELP_KEY and
// HELP_PARTIALKEY.
constexpr UINT HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_CONTENTS = 0x0003,
               HELP_KEY = 0x0101, HELP_PARTIALKEY = 0x0105;

// Logs the request ("WinHelp: <file> <command> <data>") and, with a presenter, opens the
// help file's page when it exists and xdg-open is on PATH (started from an argument
// vector, the page's path its only argument; never waited for). HELP_QUIT opens nothing.
// FALSE for a command not listed above, a missing file name (HELP_QUIT needs none), or a
// key command without a key; TRUE otherwise, whether or not a page opened.
BOOL WinHelp(HWND owner, const char* file, UINT command, uintptr_t data);

// A request as WinHelp took it.
struct PLAT_HELP_REQUEST {
  std::string file;     // as given ("" for none)
  UINT command = 0;
  uintptr_t data = 0;   // the number, for the commands that take one
  std::string key;      // the keyword of HELP_KEY and HELP_PARTIALKEY
  std::string line;     // the line written to standard error, without its newline
  std::string page;     // the page handed to xdg-open; "" when none was opened
};
// The requests since the start or the last clear, oldest first.
std::vector<PLAT_HELP_REQUEST> plat_help_requests();
void plat_help_clear();
