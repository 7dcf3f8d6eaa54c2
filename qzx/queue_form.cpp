// qzx's render queue: Queue writes the request (a ray-traced animation one job per frame)
// into the queue's job directory and adds its rows; the queue form moves and deletes rows
// and clears the queue; Submit writes the queue list beside the jobs and starts the
// spooler with it. Each queue, from its first job to Submit or Clear, has a job directory
// of its own.
#include <string>
#include <vector>

#include "forms/layer.h"
#include "platform/paths.h"
#include "qzx/qzx.h"
#include "qzx/queue.h"
#include "qzx/start.h"
#include "qzx/subforms.h"

namespace {

constexpr int kQueueUserValue = 114;
constexpr float kQueueX = 250, kQueueY = 180;
enum : int { G_CLOSE = 1, G_MOVE = 12, G_MOVE_RANGE = 13, G_LIST = 15, G_DELETE = 16, G_CLEAR = 18 };
constexpr RowEditGadgets kQueueEditGadgets{G_MOVE, G_MOVE_RANGE, G_DELETE};

bool queue_displayed(FI_form* form) {
  int flag = 0;
  return form && FIf_is_displayed(form, &flag) == 0 && flag;
}

void show_rows() {
  Qzx& q = qzx();
  FIg_set_num_rows(q.queue_form, G_LIST, int(q.queue_rows.size()));
  for (size_t i = 0; i < q.queue_rows.size(); ++i)
    FIg_set_row_text(q.queue_form, G_LIST, int(i), 0, q.queue_rows[i].c_str(), 0);
  clear_list_selection_rows();
  if (queue_displayed(q.queue_form)) FIg_display(q.queue_form, G_LIST);
}

void end_mode() {
  Qzx& q = qzx();
  end_row_edit(q.queue_form, kQueueEditGadgets, &q.queue_edit);
}

void clear_queue() {
  Qzx& q = qzx();
  q.queue_rows.clear();
  q.queue_counter = 0;
  q.queue_dir.clear();  // the next queue has a directory of its own
  if (q.queue_form) show_rows();
  set_submit_enabled();
}

void pick(int row) {
  Qzx& q = qzx();
  if (row < 0 || size_t(row) >= q.queue_rows.size()) return;
  FIg_set_row_select(q.queue_form, G_LIST, row, 0, 0);
  if (pick_row_edit(q.queue_form, kQueueEditGadgets, &q.queue_edit, &q.queue_rows, row)) show_rows();
}

int queue_notify(intptr_t, int label, double value, FI_form*) {
  Qzx& q = qzx();
  switch (label) {
    case G_CLOSE: close_queue_form(); break;
    case G_MOVE: case G_MOVE_RANGE: case G_DELETE: start_row_edit(q.queue_form, kQueueEditGadgets, &q.queue_edit, label); break;
    case G_CLEAR:
      end_mode();
      clear_queue();
      break;
    case G_LIST:
      if (value >= 0) pick(int(value));
      break;
    default: break;
  }
  (void)q;
  set_submit_enabled();
  return 0;
}

void load_queue_form() {
  Qzx& q = qzx();
  if (q.queue_form) return;
  const int status = FIf_new(kQueueUserValue, "que.frm", queue_notify, &q.queue_form);
  if (status != 0) {
    q.queue_form = nullptr;
    notice_box(q.program + ": Unable to load form \"que.frm\" status = " + std::to_string(status) + "\n", "FATAL");
    qzx_exit(-1);
  }
  FIf_set_button_intercept_routine(q.queue_form, button_intercept);
}

}  // namespace

void clear_list_selection_rows() {
  Qzx& q = qzx();
  for (size_t i = 0; i < q.queue_rows.size(); ++i) FIg_set_row_select(q.queue_form, G_LIST, int(i), 0, 0);
}

void close_queue_form() {
  Qzx& q = qzx();
  if (!q.queue_form) return;
  FIg_set_state_off(q.queue_form, G_CLOSE);
  set_queue_gadget_off();
  if (queue_displayed(q.queue_form)) FIf_erase(q.queue_form);
}

// The queue's directory goes again while it holds no job file (its first job refused).
void drop_empty_queue_dir() {
  Qzx& q = qzx();
  if (!q.queue_dir.empty() && plat_remove_empty_dir(q.queue_dir)) q.queue_dir.clear();
}

void queue_current_request() {
  Qzx& q = qzx();
  load_queue_form();
  place_from_main(q.queue_form, kQueueX, kQueueY);
  const RenderRequest& request = q.render;
  std::vector<RenderRequest> jobs;
  if (request.render_type == RENDER_RAY && request.view_type == VIEW_ANIMATION) {
    for (int frame = request.start_frame; frame <= request.end_frame; ++frame) {
      RenderRequest one = request;
      one.start_frame = one.end_frame = frame;
      jobs.push_back(one);
    }
  } else {
    jobs.push_back(request);
  }
  const RequestSettings settings = render_settings();
  if (q.queue_dir.empty()) q.queue_dir = new_job_dir(q.requests.dir);
  if (q.queue_dir.empty()) {
    flash_message("Unable to open queue file for writing!");
    set_queue_gadget_off();
    return;
  }
  // An animation's frames are many files in one folder: it is read once for them all, and
  // they are synced together.
  PlatFolderWriter folder(q.queue_dir);
  for (const RenderRequest& job : jobs) {
    const std::string file = job_file_name(q.queue_dir, q.queue_counter);
    const BuiltRequest b = build_render_request(job, settings, file, true);
    std::string message = b.message;
    const std::string row = b.ok ? queue_row(b.argv, &message) : std::string();
    if (row.empty()) {
      drop_empty_queue_dir();
      if (!message.empty()) flash_message(message);
      set_queue_gadget_off();
      return;
    }
    if (!write_response_lines(folder.open(file.substr(q.queue_dir.size())), b.lines)) {
      drop_empty_queue_dir();
      flash_message("Unable to open queue file for writing!");
      set_queue_gadget_off();
      return;
    }
    q.queue_rows.push_back(row);
    ++q.queue_counter;
  }
  if (!folder.sync()) flash_message("Unable to open queue file for writing!");
  show_rows();
  set_submit_enabled();
  FIf_display(q.queue_form);
  run_modal(q.queue_form);
}

void submit_queue() {
  Qzx& q = qzx();
  if (q.queue_rows.empty() || q.queue_dir.empty()) return;
  const std::string list = q.queue_dir + QUEUE_LIST_NAME;
  const std::string spooler = program_path("spooler");
  if (!write_queue_list(list, q.queue_rows)) {
    flash_message("Unable to write queue batch file.");
    return;
  }
  close_queue_form();
  // A spooler that did not start runs nothing: the queue stays for the next Submit.
  if (!launch_program({spooler, list})) return;
  clear_queue();
}
