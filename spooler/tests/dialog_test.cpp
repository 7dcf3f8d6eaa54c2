// The queue dialog run inside the test around fakerender: the records as loaded, the job
// line, renderer lines and rules of the log byte for byte, the statuses each report gives
// and the reports that are not taken, a renderer that ends without one, closing with No
// and Yes, Escape while jobs remain, and the log view of a long log.
#include <unistd.h>

#include <chrono>

#include "platform/win/dialog.h"
#include "platform/win/window_input.h"
#include "spooler/tests/spooler_fixture.h"

CSpoolerApp theApp;

namespace spooler_test {
namespace {

class Queue : public SpoolerTest {};

TEST_F(Queue, JobsRunInOrderAndTheLogHoldsTheirLinesExactly) {
  const std::string j1 = job("j1.cmd", "--lines 2 --post 2", "C:\\d\\house.dgn", "house.rgb");
  const std::string j2 = job("j2.cmd", "--post 2 -M", "1,10,frame", "--after");
  use_list(fake_line(j1) + fake_line(j2) + "/no/such/renderer @j3.cmd\r\n");
  TestDlg dlg;
  std::vector<std::vector<int>> at_reports;
  dlg.on_report = [&](TestDlg& d, const MSG&) { at_reports.push_back(d.statuses()); };
  ASSERT_TRUE(dlg.Create(IDD_SPOOLER_DIALOG));
  // As loaded: three Waiting records without a process.
  ASSERT_EQ(dlg.m_JobList.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dlg.m_JobList.GetJob(i)->m_nStatus, JOB_WAITING);
    EXPECT_EQ(dlg.m_JobList.GetJob(i)->m_dwProcessId, 0u);
  }
  EXPECT_EQ(dlg.m_JobList.GetJob(1)->m_strImage, "--after");
  char label[300] = "";
  GetDlgItemText(dlg.m_hWnd, IDC_SPOOLER_LOG_LABEL, label, sizeof label);
  EXPECT_EQ(std::string(label), "Log File: " + path("q.txt"));
  pump(dlg);

  const std::vector<std::vector<int>> expected_at_reports = {
      {JOB_RUNNING, JOB_WAITING, JOB_WAITING}, {JOB_COMPLETED, JOB_RUNNING, JOB_WAITING}};
  EXPECT_EQ(at_reports, expected_at_reports);
  EXPECT_EQ(dlg.statuses(), (std::vector<int>{JOB_COMPLETED, JOB_COMPLETED, JOB_ERROR}));
  const std::vector<Start> s = starts(record());
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].argv, (std::vector<std::string>{FAKERENDER_BINARY, j1, "-L" + path("q.txt")}));
  EXPECT_EQ(uint32_t(s[1].pid), dlg.m_JobList.GetJob(1)->m_dwProcessId);
  EXPECT_EQ(log(), rule() + "j1.cmd   C:\\d\\house.dgn   house.rgb   fakerender\r\r\n" +
                       "fakerender line 1\r\nfakerender line 2\r\n" + rule() +
                       "j2.cmd   frame00001   --after   fakerender\r\r\n" + rule() +
                       "@j3.cmd         renderer\r\r\n");
  // The view shows the log's tail.
  char view[2000] = "";
  GetDlgItemText(dlg.m_hWnd, IDC_SPOOLER_LOG, view, sizeof view);
  EXPECT_EQ(std::string(view).substr(0, 83), std::string(80, '=') + "\r\nj");
  dlg.DestroyWindow();
}

// Each job's end as its renderer reports it, or does not.
TEST_F(Queue, OnlyTheRunningJobsOwnProcessReportsItsEnd) {
  struct Case {
    const char* actions;
    int status;
    bool rule;  // the report was taken
  };
  const Case cases[] = {
      {"--post 2", JOB_COMPLETED, true},
      {"--post 2 --after 0", JOB_COMPLETED, true},  // ends at once after its report
      {"--post 3", JOB_KILLED, true},
      {"--post 7", JOB_ERROR, true},
      {"--post 0", JOB_ERROR, true},  // neither Waiting nor Running once reported
      {"--post 1", JOB_ERROR, true},
      {"--post 2 --as other", JOB_ERROR, false},  // another process's id
      {"--post 2 --as 1", JOB_ERROR, false},
      {"--post 2 --third", JOB_ERROR, false},  // the job's id, from a third process
      {"--exit 0", JOB_ERROR, false},          // no report at all
  };
  std::string list, expected_log = rule();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "j" + std::to_string(i) + ".cmd";
    list += fake_line(job(name, cases[i].actions));
    expected_log += name + "   m.dgn   i.rgb   fakerender\r\r\n";
    if (cases[i].rule) expected_log += rule();
  }
  use_list(list);
  TestDlg dlg;
  std::vector<int> running_at_report;
  dlg.on_report = [&](TestDlg& d, const MSG& m) {
    running_at_report.push_back(d.m_nCurrentJob);
    EXPECT_EQ(d.statuses()[size_t(d.m_nCurrentJob)], JOB_RUNNING);
    (void)m;
  };
  run(dlg);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(dlg.statuses()[i], cases[i].status) << cases[i].actions;
  // Every report that was posted reached the dialog while its job ran.
  EXPECT_EQ(running_at_report, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(log(), expected_log);
  // A report sent rather than posted has no sender, and one without a current job is
  // refused as well.
  EXPECT_EQ(dlg.SendMessage(WM_SPOOLER_JOB_STATUS, 2, LPARAM(dlg.m_JobList.GetJob(0)->m_dwProcessId)), 0);
  dlg.DestroyWindow();
}

TEST_F(Queue, ARendererThatEndsWithoutAReportIsAnErrorWithinASecondAndAHalf) {
  use_list(fake_line(job("j.cmd", "--exit 1")) + fake_line(job("k.cmd", "--exit 0")));
  TestDlg dlg;
  const auto before = std::chrono::steady_clock::now();
  run(dlg);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1500));
  EXPECT_EQ(dlg.statuses(), (std::vector<int>{JOB_ERROR, JOB_ERROR}));
  dlg.DestroyWindow();
}

TEST_F(Queue, ClosingAsksAndYesLeavesTheRestWaiting) {
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    std::remove(record().c_str());
    use_list(fake_line(job("j1.cmd", "--post 2")) + fake_line(job("j2.cmd", "--post 2")));
    TestDlg dlg;
    bool closed = false;
    dlg.on_report = [&](TestDlg& d, const MSG&) {
      if (closed) return;
      closed = true;
      if (answer == IDYES) plat_message_box_push_answer(IDYES);  // else the default, No
      d.PostMessage(WM_CLOSE);
    };
    ::testing::internal::CaptureStderr();
    run(dlg);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Kill Orvanta Job Spooler: Are you sure you want to kill the Job Spooler?"),
              std::string::npos);
    if (answer == IDNO) {
      EXPECT_EQ(dlg.statuses(), (std::vector<int>{JOB_COMPLETED, JOB_COMPLETED}));
      EXPECT_EQ(starts(record()).size(), 2u);
      EXPECT_TRUE(dlg.IsWindowVisible());
      // After the last job closing asks nothing.
      ::testing::internal::CaptureStderr();
      dlg.SendMessage(WM_CLOSE);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    } else {
      EXPECT_EQ(dlg.statuses(), (std::vector<int>{JOB_COMPLETED, JOB_WAITING}));
      EXPECT_EQ(starts(record()).size(), 1u);
      EXPECT_FALSE(dlg.IsWindowVisible());
    }
    plat_message_box_clear_answers();
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
}

TEST_F(Queue, EscapeHidesTheWindowAndTheQueueRunsOn) {
  use_list(fake_line(job("j1.cmd", "--lines 1 --post 2")) + fake_line(job("j2.cmd", "--lines 2 --post 2")));
  TestDlg dlg;
  std::vector<bool> visible_at_report;
  dlg.on_report = [&](TestDlg& d, const MSG&) {
    visible_at_report.push_back(d.IsWindowVisible() != 0);
    if (visible_at_report.size() == 1) {
      plat_inject_key(VK_ESCAPE, true);
      plat_inject_key(VK_ESCAPE, false);
    }
  };
  run(dlg);
  EXPECT_EQ(visible_at_report, (std::vector<bool>{true, false}));
  EXPECT_EQ(dlg.statuses(), (std::vector<int>{JOB_COMPLETED, JOB_COMPLETED}));
  EXPECT_EQ(log(), rule() + "j1.cmd   m.dgn   i.rgb   fakerender\r\r\nfakerender line 1\r\n" + rule() +
                       "j2.cmd   m.dgn   i.rgb   fakerender\r\r\nfakerender line 1\r\nfakerender line 2\r\n" +
                       rule());
  if (dlg.m_hWnd) dlg.DestroyWindow();
}

TEST_F(Queue, AListGoneBeforeTheDialogReadsItLeavesTheListEmpty) {
  use_list(fake_line(job("j.cmd", "--post 2")) + fake_line(job("k.cmd", "--post 2")));
  std::remove(path("q.bat").c_str());
  TestDlg dlg;
  ::testing::internal::CaptureStderr();
  run(dlg);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Could not open batch file \"" + path("q.bat") + "\"."), std::string::npos) << said;
  EXPECT_EQ(dlg.m_JobList.GetCount(), 0);
  EXPECT_TRUE(starts(record()).empty());
  dlg.DestroyWindow();
}

TEST_F(Queue, TheLogViewShowsTheTailOfALongLogScrolledToItsEnd) {
  use_list("/no/such/renderer @a.cmd\r\n");
  std::string text;
  for (int i = 0; text.size() < 30000; ++i)
    text += "log line " + std::to_string(i) + (i % 2 ? "\r\r\n" : "\r\n");
  text.resize(30000);
  write_file(path("q.txt"), text);
  const std::string expected = path("expected.txt");
  const std::string command = "/usr/bin/python3 " SPOOLER_TESTS "/log_tail_model.py " +
                              path("q.txt") + " " + expected + " >" + path("top.txt");
  ASSERT_EQ(std::system(command.c_str()), 0);
  TestDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_SPOOLER_DIALOG));
  dlg.ShowLogTail();
  std::vector<char> view(40000);
  GetDlgItemText(dlg.m_hWnd, IDC_SPOOLER_LOG, view.data(), int(view.size()));
  EXPECT_EQ(std::string(view.data()), read_file(expected));
  // The view's scroll position is its top line.
  EXPECT_EQ(GetScrollPos(GetDlgItem(dlg.m_hWnd, IDC_SPOOLER_LOG), SB_VERT),
            std::stoi(read_file(path("top.txt"))));
  dlg.DestroyWindow();
}

}  // namespace
}  // namespace spooler_test
