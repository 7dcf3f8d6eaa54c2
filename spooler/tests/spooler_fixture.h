// What the spooler's tests share: a scratch folder, one runtime directory for the test
// program (so the window titles of tests run in parallel never meet), response files and queue lists for
// fakerender, the queue dialog run modeless inside the test with a hook at each report,
// and fakerender's records of how it was started.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/scratch.h"
#include "platform/win/surface.h"
#include "spooler/queue.h"
#include "spooler/spooler.h"

namespace spooler_test {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string rule() { return std::string(80, '=') + "\r\r\n"; }

// One start of fakerender as it recorded it.
struct Start {
  int pid = 0;
  std::vector<std::string> argv;
};
inline std::vector<Start> starts(const std::string& record) {
  std::vector<Start> all;
  std::istringstream in(read_file(record));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("pid ", 0) == 0) {
      all.emplace_back();
      all.back().pid = std::stoi(line.substr(4));
    } else if (line != "end" && !all.empty()) {
      all.back().argv.push_back(line);
    }
  }
  return all;
}

// The queue dialog with a look at every report before it is taken.
class TestDlg : public CSpoolerDlg {
 public:
  std::function<void(TestDlg&, const MSG&)> on_report;
  std::vector<int> statuses() {
    std::vector<int> all;
    for (int i = 0; i < m_JobList.GetCount(); ++i) all.push_back(m_JobList.GetJob(i)->m_nStatus);
    return all;
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_SPOOLER_JOB_STATUS && msg->hwnd == m_hWnd && on_report) on_report(*this, *msg);
    return CSpoolerDlg::PreTranslateMessage(msg);
  }
};

// The process's channel for titled windows stays in the directory it was first made in:
// one runtime directory serves the whole test program.
inline const std::string& runtime_dir() {
  static ScratchDir* dir = [] {
    auto* d = new ScratchDir;
    setenv("XDG_RUNTIME_DIR", d->path().c_str(), 1);
    return d;
  }();
  return dir->path();
}

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_FALSE(runtime_dir().empty());
    plat_screen_configure(1024, 768, 24);
  }

  std::string path(const std::string& name) const { return dir_ / name; }
  std::string record() const { return dir_ / "record.txt"; }
  // A response file for fakerender: what it is to do, then model and image.
  std::string job(const std::string& name, const std::string& actions,
                  const std::string& model = "m.dgn", const std::string& image = "i.rgb") {
    write_file(path(name), "--record " + record() + " " + actions + "\r\n" + model + "\r\n" + image + "\r\n");
    return "@" + path(name);
  }
  std::string fake_line(const std::string& argument) const {
    return std::string(FAKERENDER_BINARY) + " " + argument + "\r\n";
  }
  // The list as the spooler takes it: the log made anew, the paths in the application.
  void use_list(const std::string& text) {
    write_file(path("q.bat"), text);
    spooler_app()->m_strQueueFile = path("q.bat");
    spooler_app()->m_strLogFile = spooler::log_path_for(path("q.bat"));
    spooler::create_log(spooler_app()->m_strLogFile);
  }
  std::string log() const { return read_file(spooler_app()->m_strLogFile); }

  // Makes the dialog and takes its messages until the queue has run (the start message
  // runs all of it).
  void run(TestDlg& dlg) {
    ASSERT_TRUE(dlg.Create(IDD_SPOOLER_DIALOG));
    pump(dlg);
  }
  static void pump(TestDlg& dlg) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (dlg.m_hWnd && dlg.PreTranslateMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  ScratchDir dir_;
};

}  // namespace spooler_test
