// The Read Image and Replace Band dialogs and their commands.
#pragma once

constexpr int READ_FORM_READ = 0, READ_FORM_PARTNER = 2, READ_FORM_REPLACE = 4;
constexpr int kReadImageFilterCount = 11;
extern const char* const kReadImageFilters[kReadImageFilterCount];

// Lays the form out at the first call, sets it for the flags (with reset: the first filter,
// the three names the current image directory, field 1 current, one input file in read
// mode), opens its window and draws it; the first item's number.
int read_image_form(int flags, int reset);
void close_read_image_form();
// Runs the dialog: 1 accepted, 0 cancelled or not possible, -1 to be shown again.
int replace_band_form(int flags);
void cmd_read_image();
void cmd_replace_band();
