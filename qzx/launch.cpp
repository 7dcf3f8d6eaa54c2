// Starting the suite's programs from qzx: <root>/bin/NAME from an argument vector, in a
// new console of its own, never waited for.
#include <string>
#include <vector>

#include "mated/paths.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "qzx/qzx.h"
#include "qzx/start.h"

std::string program_path(const std::string& name) { return qzx().root + "/bin/" + name; }

void enter_program_dir(const std::string& dir) { set_current_dir(dir.c_str()); }

bool create_program_process(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<std::string> native = argv;
  native[0] = plat_existing_path(argv[0]);
  PROCESS_INFORMATION info;
  if (!CreateProcess(native, CREATE_NEW_CONSOLE, &info)) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool launch_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  if (!plat_path_exists(plat_existing_path(argv[0]))) {
    notice_box("Executable not found!\n" + argv[0], "Note");
    return false;
  }
  if (create_program_process(argv)) return true;
  // There, but no program this user may run (no execute permission, a folder, a file of
  // another machine).
  notice_box("Could not start the program!\n" + argv[0], "Note");
  return false;
}

bool launch_request(const std::vector<std::string>& argv, const std::string& job_dir) {
  if (launch_program(argv)) return true;
  // Nothing will read the request: its response file and job directory go.
  plat_remove_file(job_dir + QZX_RESPONSE_FILE);
  plat_remove_empty_dir(job_dir);
  return false;
}
