// A program whose only entry is the class library's: its application object, made before
// the program starts, prints what start-up gave it. "run" as first argument goes on to the
// message loop, which a posted quit ends with status 4; otherwise InitInstance answers
// FALSE and ExitInstance's 3 is the exit status.

#include <cstdio>
#include <cstring>

#include "platform/mfc/mfc.h"

namespace {

class EntryApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    std::printf("command line [%s]\nname %s\nexe %s\nargc %d\n", m_lpCmdLine, m_pszAppName,
                m_pszExeName, m_argc);
    if (m_argc > 1 && std::strcmp(m_argv[1], "run") == 0) {
      PostQuitMessage(4);
      return TRUE;
    }
    return FALSE;
  }
  int ExitInstance() override {
    const int code = CWinApp::ExitInstance();
    return code ? code : 3;
  }
};

EntryApp the_app;

}  // namespace
