// Input scripts, the test hook of every windowed program: with ORVANTA_INPUT_SCRIPT naming
// a file, the program runs on the window system's fake clock (from 0), opens no presenter,
// and the file's lines become its input at the times they give. docs/platform.md, "Input
// scripts", gives the syntax. Libraries and programs add verbs of their own here.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The name of the environment variable that names the script.
constexpr const char* PLAT_INPUT_SCRIPT_VARIABLE = "ORVANTA_INPUT_SCRIPT";
// The exit status of a run the script ends because it failed.
constexpr int PLAT_INPUT_SCRIPT_FAILED = 3;

// Starts the script on the calling thread, once per process, and tells whether one runs.
// The window system's first look for messages (and plat_present_open) calls it, so every
// program's first message loop takes the script; a library that sets up its screen before
// it has a loop calls it first and opens no presenter when it gives true. A script that
// cannot be read, or holds a malformed line, ends the program here (status 3, the reason
// on standard error).
bool plat_input_script_start();

// What a verb's handler gets: the rest of the line after the verb and the one blank after
// it (blanks kept, as for "key"), and the same text split at blanks.
struct PLAT_SCRIPT_ARGS {
  std::string text;
  std::vector<std::string> words;
};
// Runs at the line's time on the script's thread, without the window system's lock (it may
// inject input, post, draw or run a message loop); false refuses the arguments as
// malformed, which ends the run with status 3 and the line on standard error.
using PlatScriptVerb = std::function<bool(const PLAT_SCRIPT_ARGS& args)>;
// Adds a verb. False (nothing kept) when the name is empty, holds a blank or a character
// outside printable ASCII, is one of the window system's own verbs or is already taken.
// A verb may be added at any time before a line that uses it runs.
bool plat_input_script_register(const std::string& verb, PlatScriptVerb handler);
