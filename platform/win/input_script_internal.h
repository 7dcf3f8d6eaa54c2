// Inside the input scripts: the reader's lines, and the calls through which the window
// system's message looks, waits and own input loops run the script. All but the reader
// are called with the window system's lock held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/window_internal.h"

namespace platwin {

// A script bigger than this is refused before it is read.
constexpr size_t kScriptMostBytes = 1u << 20;
// Times and delays lie below 2^31 ms, so that the clock compares them across its wrap.
constexpr uint32_t kScriptLatestTime = 0x7FFFFFFFu;
// Screen coordinates travel in 16 signed bits of a message.
constexpr int kScriptMostCoordinate = 32767;

// One key a "key" line types: Shift and Ctrl are held around it.
struct ScriptKey {
  uint8_t key = 0;  // virtual key
  bool shift = false;
  bool control = false;
};

struct ScriptLine {
  enum Verb { kKey, kMove, kPress, kRelease, kClick, kDump, kWait, kEnd, kOther };
  int number = 0;     // in the file, from 1
  std::string text;   // as written, without the line end
  bool relative = false;  // "+N": N ms after the program is next idle
  uint32_t time = 0;      // the clock's ms, or N
  Verb verb = kWait;
  std::string name;             // the verb as written
  std::string args;             // the rest after the verb and one blank (dump: the file)
  std::vector<std::string> words;  // args split at blanks
  std::vector<ScriptKey> keys;  // kKey
  int x = 0, y = 0;             // mouse verbs: screen pixels
  int button = 0;               // PLAT_BUTTON_*
  bool control = false;         // ctrl+left: Ctrl held around the button
};

// Reads a script: false with "N: REASON: LINE" (N the line's number) at the first line
// that is malformed; verbs other than the window system's own are not checked here.
bool read_input_script(std::string_view text, std::vector<ScriptLine>* lines,
                       std::string* error);
// Whether the name is one of the window system's own verbs.
bool input_script_core_verb(const std::string& name);

// Whether ORVANTA_INPUT_SCRIPT was set when the program started; the clock starts fake at
// 0 when it was. The variable is taken out of the environment at once, so that programs
// started from this one do not run the script too.
bool input_script_requested();

// The message looks (PeekMessage, GetMessage, WaitMessage): start the script at the first
// one, then run the lines whose time has come when the calling thread is the script's.
void script_before_look(Lock& lock, ThreadQueue* q);
// Whether the calling thread's looks run the script's lines now.
bool script_runs_on(const ThreadQueue* q);
// The thread found nothing to do (a look that found nothing while nothing else waits, or
// a wait for input): a "+N" line that waits for this moment gets its time.
void script_idle(ThreadQueue* q);
// The time of the script's next line, for the waits of the script's thread.
void script_deadline(const ThreadQueue* q, bool* has_due, DWORD* due);
// The system's own input loops (menus, drags) that ran out of input: with the script on
// this thread, marks the moment idle, waits for the next line's time and runs it; true
// when a line ran (look for input again), false when no script runs here or it is over.
bool script_wait_for_line(Lock& lock);

}  // namespace platwin
