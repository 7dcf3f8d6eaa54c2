// The input script's run: taken from ORVANTA_INPUT_SCRIPT when the program loads (the clock
// then starts fake at 0), read at the first look for messages, and run line by line on
// that thread when the clock reaches each line's time, or for "+N" lines N ms after the
// program was next idle. A watchdog ends a run whose due line has not run within 30 s of
// real time, or whose next line's time has not come while the clock stood still that long
// (the program never waited). Verbs of libraries and programs are kept here too.

#include "platform/win/input_script.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "platform/env.h"
#include "platform/paths.h"
#include "platform/win/input_script_internal.h"
#include "platform/win/surface.h"
#include "platform/win/window_input.h"

namespace platwin {

namespace {

// A line whose time has come and that has not run after this much real time ends the run.
constexpr auto kPatience = std::chrono::seconds(30);
constexpr auto kWatchEvery = std::chrono::milliseconds(250);

struct Request {
  bool set = false;
  std::string path;       // as the variable gave it
  std::string start_dir;  // the working directory the program started in
};

const Request& request() {
  static const Request taken = [] {
    Request r;
    const char* value = plat_getenv(PLAT_INPUT_SCRIPT_VARIABLE);
    if (value && *value) {
      r.set = true;
      r.path = value;
      r.start_dir = plat_getcwd();
      plat_putenv((std::string(PLAT_INPUT_SCRIPT_VARIABLE) + "=").c_str());
    }
    return r;
  }();
  return taken;
}

// Taken as the program loads, before it can start other programs or change directory.
[[maybe_unused]] const bool kRequestTakenAtLoad = (request(), true);

struct ScriptRun {
  bool started = false;
  bool active = false;
  DWORD thread = 0;  // the thread whose looks run the lines
  std::string path;
  std::vector<ScriptLine> lines;
  size_t next = 0;       // the line to run next; lines.size(): the end after the last line
  bool timed = false;    // the next line's time is known
  DWORD due = 0;
  bool running = false;  // a line runs now (a verb's handler may look for messages)
  bool ended = false;    // "end" ran, or the program was idle after the last line
  std::map<std::string, PlatScriptVerb> verbs;
  size_t watched = SIZE_MAX;  // the line the watchdog saw due, and since when
  std::chrono::steady_clock::time_point due_since;
  size_t still_line = SIZE_MAX;  // the line the watchdog saw ahead, the clock then, and since when
  DWORD still_clock = 0;
  std::chrono::steady_clock::time_point still_since;
};

// Used under the clock's lock; never destroyed, since the watchdog may look at it while
// the program ends.
ScriptRun& run_state() {
  static ScriptRun* run = new ScriptRun;
  return *run;
}

// Ends the run: the message goes to standard error (what the program printed first).
[[noreturn]] void script_fail(Lock& lock, const std::string& message) {
  lock.unlock();
  std::fflush(stdout);
  std::fprintf(stderr, "input script %s\n", message.c_str());
  std::fflush(stderr);
  std::exit(PLAT_INPUT_SCRIPT_FAILED);
}

[[noreturn]] void fail_line(Lock& lock, const ScriptLine& line, const std::string& why) {
  script_fail(lock, run_state().path + ":" + std::to_string(line.number) + ": " + why + ": " + line.text);
}

// A name from the script, taken from the directory the program started in when relative.
std::string from_start_dir(const std::string& name) {
  const std::string native = plat_native_path(name);
  const std::string& dir = request().start_dir;
  if (native.empty() || native[0] == '/' || dir.empty()) return native;
  return dir + "/" + native;
}

bool script_read_file(const std::string& path, std::string* text, std::string* why) {
  FILE* f = plat_fopen(path.c_str(), "rb");
  if (!f) {
    *why = std::string("cannot be read (") + std::strerror(errno) + ")";
    return false;
  }
  std::vector<char> buffer(kScriptMostBytes + 1);
  errno = 0;
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
  const int error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (error) {
    *why = std::string("cannot be read (") + std::strerror(error) + ")";
    return false;
  }
  if (got > kScriptMostBytes) {
    *why = "is larger than " + std::to_string(kScriptMostBytes) + " bytes";
    return false;
  }
  text->assign(buffer.data(), got);
  return true;
}

// The next line's time, when it is known already (an absolute time).
void time_next_line(ScriptRun& s) {
  s.timed = s.next < s.lines.size() && !s.lines[s.next].relative;
  if (s.timed) s.due = s.lines[s.next].time;
}

void watch();

bool start_locked(Lock& lock) {
  ScriptRun& s = run_state();
  if (s.started) return s.active;
  s.started = true;
  const Request& r = request();
  if (!r.set) return false;
  s.path = r.path;
  std::string text, why;
  if (!script_read_file(from_start_dir(r.path), &text, &why)) script_fail(lock, s.path + ": " + why);
  if (!read_input_script(text, &s.lines, &why)) script_fail(lock, s.path + ":" + why);
  s.active = true;
  s.thread = current_queue()->thread;
  time_next_line(s);
  std::thread(watch).detach();
  return true;
}

// The end of the script: the program ends as on the quit message.
void end_run(ThreadQueue* q) {
  ScriptRun& s = run_state();
  s.ended = true;
  s.timed = false;
  if (q->quit) return;
  q->quit = true;
  q->quit_code = 0;
  note_arrival(q);
}

void check_on_screen(Lock& lock, const ScriptLine& line) {
  const int width = metric(SM_CXSCREEN), height = metric(SM_CYSCREEN);
  if (line.x < width && line.y < height) return;
  fail_line(lock, line, "the point lies outside the screen of " + std::to_string(width) +
                            " x " + std::to_string(height));
}

void type_keys(const std::vector<ScriptKey>& keys) {
  for (const ScriptKey& k : keys) {
    if (k.control) inject_key_locked(VK_CONTROL, true);
    if (k.shift) inject_key_locked(VK_SHIFT, true);
    inject_key_locked(k.key, true);
    inject_key_locked(k.key, false);
    if (k.shift) inject_key_locked(VK_SHIFT, false);
    if (k.control) inject_key_locked(VK_CONTROL, false);
  }
}

// press, release and click: the pointer goes to the point first (unless it is there), then
// Ctrl is held around the button for ctrl+left.
void use_button(const ScriptLine& line) {
  const POINT at = sys().cursor_pos;
  if (at.x != line.x || at.y != line.y) inject_move_locked(line.x, line.y);
  if (line.control) inject_key_locked(VK_CONTROL, true);
  if (line.verb != ScriptLine::kRelease) inject_button_locked(line.button, true);
  if (line.verb != ScriptLine::kPress) inject_button_locked(line.button, false);
  if (line.control) inject_key_locked(VK_CONTROL, false);
}

void run_verb(Lock& lock, const ScriptLine& line) {
  ScriptRun& s = run_state();
  auto found = s.verbs.find(line.name);
  if (found == s.verbs.end()) fail_line(lock, line, "unknown verb " + line.name);
  const PlatScriptVerb handler = found->second;
  const PLAT_SCRIPT_ARGS args{line.args, line.words};
  lock.unlock();
  const bool taken = handler(args);
  lock.lock();
  if (!taken) fail_line(lock, line, line.name + " refused its arguments");
}

void run_line(Lock& lock, ThreadQueue* q, const ScriptLine& line) {
  switch (line.verb) {
    case ScriptLine::kKey:
      type_keys(line.keys);
      break;
    case ScriptLine::kMove:
      check_on_screen(lock, line);
      inject_move_locked(line.x, line.y);
      break;
    case ScriptLine::kPress:
    case ScriptLine::kRelease:
    case ScriptLine::kClick:
      check_on_screen(lock, line);
      use_button(line);
      break;
    case ScriptLine::kDump:
      if (!plat_screen_dump_ppm(from_start_dir(line.args).c_str()))
        fail_line(lock, line, "cannot write " + from_start_dir(line.args));
      break;
    case ScriptLine::kWait:
      break;
    case ScriptLine::kEnd:
      end_run(q);
      break;
    case ScriptLine::kOther:
      run_verb(lock, line);
      // What the verb did may wait in the program's own queues, where no look for messages
      // sees it: the wait it ran in ends, so that the program looks before it is idle again.
      note_arrival(q);
      break;
  }
}

// While a line runs no other does; a handler that leaves by an exception leaves the lock
// held again, as its callers expect.
class RunningLine {
 public:
  RunningLine(ScriptRun& s, Lock& lock) : s_(s), lock_(lock) { s_.running = true; }
  ~RunningLine() {
    if (!lock_.owns_lock()) lock_.lock();
    s_.running = false;
  }
  RunningLine(const RunningLine&) = delete;
  RunningLine& operator=(const RunningLine&) = delete;

 private:
  ScriptRun& s_;
  Lock& lock_;
};

// Runs every line whose time has come, in order.
void run_due_lines(Lock& lock, ThreadQueue* q) {
  ScriptRun& s = run_state();
  while (s.timed && !plat_tick_before(plat_clock_now_locked(), s.due)) {
    if (s.ended || s.next >= s.lines.size()) {
      end_run(q);
      return;
    }
    const ScriptLine& line = s.lines[s.next++];
    time_next_line(s);
    RunningLine running(s, lock);
    run_line(lock, q, line);
  }
}

bool on_script_thread(const ScriptRun& s, const ThreadQueue* q) {
  return s.active && !s.running && q->thread == s.thread;
}

// Ends the run from the watchdog. The program's thread may be anywhere: nothing of it is
// torn down.
[[noreturn]] void watch_fail(const ScriptRun& s, const ScriptLine& line, const char* why) {
  std::fflush(stdout);
  std::fprintf(stderr, "input script %s:%d: %s: %s\n", s.path.c_str(), line.number, why,
               line.text.c_str());
  std::fflush(stderr);
  std::_Exit(PLAT_INPUT_SCRIPT_FAILED);
}

// A due line that has not run for kPatience of real time ends the run: the program is
// busy (or waits on something else) and would never take the rest of its input. So does a
// line with its time still ahead while the clock stands still that long: the fake clock
// moves only while the program waits, so a program that keeps looking for messages without
// ever waiting for them (a command repeating while its button is held) never reaches it.
void watch() {
  const std::string late = "did not run within " +
                           std::to_string(std::chrono::seconds(kPatience).count()) +
                           " s of its time";
  const std::string still = "its time did not come within " +
                            std::to_string(std::chrono::seconds(kPatience).count()) +
                            " s (the program never waited, so its clock stood still)";
  for (;;) {
    std::this_thread::sleep_for(kWatchEvery);
    Lock lock(plat_clock_lock());
    ScriptRun& s = run_state();
    if (s.ended) return;
    if (s.running || s.next >= s.lines.size()) continue;
    const auto now = std::chrono::steady_clock::now();
    const DWORD clock = plat_clock_now_locked();
    // Once seen due a line stays due, even if the clock runs on past a wrap.
    if (s.watched != s.next && s.timed && !plat_tick_before(clock, s.due)) {
      s.watched = s.next;
      s.due_since = now;
      continue;
    }
    if (s.watched == s.next) {
      if (now - s.due_since >= kPatience) watch_fail(s, s.lines[s.next], late.c_str());
      continue;
    }
    // A "+N" line still waiting for the program's idle moment has no time to reach yet.
    if (!s.timed) continue;
    if (s.still_line != s.next || s.still_clock != clock) {
      s.still_line = s.next;
      s.still_clock = clock;
      s.still_since = now;
      continue;
    }
    if (now - s.still_since >= kPatience) watch_fail(s, s.lines[s.next], still.c_str());
  }
}

}  // namespace

bool input_script_requested() { return request().set; }

bool script_runs_on(const ThreadQueue* q) { return on_script_thread(run_state(), q); }

void script_before_look(Lock& lock, ThreadQueue* q) {
  ScriptRun& s = run_state();
  if (!s.started) start_locked(lock);
  if (on_script_thread(s, q)) run_due_lines(lock, q);
}

void script_idle(ThreadQueue* q) {
  ScriptRun& s = run_state();
  if (!on_script_thread(s, q) || s.timed) return;
  // After the end, each idle moment asks the program to quit again until it does (a loop
  // that took the quit may be followed by another); a quit not yet taken is enough.
  if (s.ended && q->quit) return;
  const bool last = s.ended || s.next >= s.lines.size();
  s.timed = true;
  s.due = plat_clock_now_locked() + (last ? 0 : s.lines[s.next].time);
}

void script_deadline(const ThreadQueue* q, bool* has_due, DWORD* due) {
  const ScriptRun& s = run_state();
  if (!on_script_thread(s, q) || !s.timed) return;
  if (!*has_due || plat_tick_before(s.due, *due)) *due = s.due;
  *has_due = true;
}

bool script_wait_for_line(Lock& lock) {
  ScriptRun& s = run_state();
  ThreadQueue* q = current_queue();
  if (!on_script_thread(s, q) || s.ended) return false;
  script_idle(q);
  while (s.timed && plat_tick_before(plat_clock_now_locked(), s.due))
    plat_clock_wait(lock, true, s.due);
  run_due_lines(lock, q);
  inject_due_input();
  return !s.ended;
}

}  // namespace platwin

using namespace platwin;

bool plat_input_script_start() {
  Lock lock(plat_clock_lock());
  return start_locked(lock);
}

bool plat_input_script_register(const std::string& verb, PlatScriptVerb handler) {
  if (verb.empty() || !handler || input_script_core_verb(verb)) return false;
  for (char c : verb)
    if (c <= ' ' || c > '~') return false;
  Lock lock(plat_clock_lock());
  return run_state().verbs.emplace(verb, std::move(handler)).second;
}
