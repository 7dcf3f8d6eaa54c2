// The Write Image dialog: the form of file names, 8-bit or 24-bit output, format,
// compression and area, and what its accept writes, with the overwrite question.
#pragma once

#include <string>

// The output formats of the form's choices.
enum WriteChoice {
  WRITE_NONE, WRITE_RGB27, WRITE_CTC29, WRITE_COT2, WRITE_CRL10, WRITE_GIF, WRITE_TIFF,
  WRITE_TGA, WRITE_BMP, WRITE_PCX
};

// The dialog's choices as the user left them.
struct WriteImageChoices {
  std::string names[3];
  bool binary = false;     // the image is a binary band (only file 1 counts)
  bool eight_bit = false;  // one 8-bit file per band, else one 24-bit file
  WriteChoice choice = WRITE_NONE;
  bool compressed = false;
  bool area = false;
  std::string area_text[4];  // x0, y0, x1, y1
};

// Lays the form out at the first call, sets its lists for the image (binary or not), with
// reset the names, filter and default choice; opens its window and draws it; item 1.
int write_image_form(int binary, int reset);
// The accepted dialog on the active picture window: 1 when every named file was written.
int write_image_accept(WriteImageChoices choices);
// "Existing file will be overwritten" and the name: 1 OK, 0 Cancel.
int confirm_overwrite(const char* message, const std::string& name);
// The extension the form gives a typed name without one, for a choice ("" for none).
const char* write_choice_extension(WriteChoice choice);
// The source kind code a write of the choice records.
int write_choice_code(WriteChoice choice, bool compressed);
// The form's area fields from a block drawn in the picture window: 1 when one was drawn.
int pick_write_area();
int pick_crop_area();
void cmd_write_image();
