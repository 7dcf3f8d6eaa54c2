// The message printer every program of the suite reports through: one formatter that
// writes to an optional log file and hands the text to an optional output hook, or else
// to the program's own sink. It owns no user interface; qz_printf_ui is the program's.
#pragma once

#include <string>

// Levels: 0 progress and information, 1 errors, 2 warnings, 3 usage or information.
// Formats the message (at most 1023 characters), appends it to the log file when one is
// open, then hands it to the output hook when one is set and returns the hook's result;
// without a hook, levels above 0 go to qz_printf_ui, whose result is returned; level 0
// and below go nowhere else and return 0.
int qz_printf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// While a store is set on a thread, the messages that thread prints are kept in it in
// order (each as its level, a byte, then its text and a NUL) instead of delivered;
// qz_printf returns 0 for them. Null ends the holding. qz_printf_release delivers what a
// store holds as if printed now, in the order printed. A thread that does one part of a
// job beside others holds its messages so that they can come out in the job's order.
void qz_printf_hold(std::string* store);
void qz_printf_release(const std::string& held);

// The output hook takes the formatted text; null removes it.
typedef int (*QzBatchPrint)(const char* text);
void qz_printf_set_batchprint(QzBatchPrint hook);

// Opens (and truncates) the log file; 1 when it opened. A missing path or a failed open
// leaves no log file and returns 0. A log file open before is closed first.
int qz_printf_open_logfile(const char* path);
// Closes the log file when one is open.
void qz_printf_close_logfile();

// The program's own sink for messages of levels above 0 when no hook is set. Each
// program defines it; the library does not.
int qz_printf_ui(int level, const char* text);
