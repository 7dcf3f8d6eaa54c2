// Shared between the output filter's files: the error report setters.
#pragma once

// Clears outfilt_err_msg and outfilt_err_msg_ext.
void outfilt_clear_error();
// Sets the report to entry `code` of outfilt_error_tab with an extra text (copied).
void outfilt_set_error(int code, const char* extra);
