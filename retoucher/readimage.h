// What the Read Image and Replace Band dialogs do once accepted: the choice of reader by
// the first file's data type, the reads, and the source kind codes Save later writes the
// image back by; and the check of a file meant to replace one band of the active window.
#pragma once

#include <string>

// The dialog's choices as the user left them.
struct ReadImageChoices {
  std::string names[3];
  bool three_files = false;
  bool foreign_header = false;
  std::string words_to_skip, width, height;  // foreign header
  enum Resolution { FULL = 0, SUBSAMPLED = 1, AREA = 2 } resolution = FULL;
  std::string area[4];  // x0, y0, x1, y1
};

// 2 when the file cannot be opened, 1 when it is neither colour nor grey or its lines run
// another way than the band's, 0 when it can replace the band.
int check_replace_file(int band, const std::string& name);
// The accepted Read Image dialog: 1 when a reader was run (whether or not it read), -1
// when the dialog must be shown again (file 1 unopenable, a data type no reader takes).
int read_image_accept(ReadImageChoices choices);
// The accepted Replace Band dialog: each named file replaces the active window's band of
// its colour.
void replace_band_accept(const ReadImageChoices& choices);
// A dialog number: leading 0x hexadecimal, leading 0 octal; one past a long's range is
// LONG_MAX or LONG_MIN; anything else not a number is 0.
long dialog_number(const std::string& text);
