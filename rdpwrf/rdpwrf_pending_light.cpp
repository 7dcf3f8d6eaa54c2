// Small versions of the light and view-command entry points the passes call, until that
// code is in: light cells and text commands are read past (their components consumed)
// but make no lights or commands.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzprintf/qzprintf.h"
#include "rdpwrf/rdpwrf_int.h"

namespace {


long command_counts[3];

void count_command(PWRF_ELEMENT* el, PWRF_FILE*) {
  if (el->code == PWRF_VIEW_CMD) command_counts[0]++;
  if (el->code == PWRF_LIGHT_CMD) command_counts[1]++;
  if (el->code == PWRF_CONTROL_CMD) command_counts[2]++;
}

}  // namespace

// Reads past the components of a light cell so that they are not placed as geometry.
// The words of the components follow from the header's description length (word 18).
void pwrf_light_cell(PWRF_ELEMENT* el, PWRF_FILE* f) {
  if (!el || !f || !pwrf_el_has(el, 18, 1)) return;
  long remaining = (long)el->w[18] - pwrf_el_follow(el) + 17;
  auto* comp = (PWRF_ELEMENT*)std::malloc(sizeof(PWRF_ELEMENT));
  if (!comp) return;
  while (remaining > 0) {
    pwrf_read_next(f, comp);
    if (comp->code == PWRF_END) break;
    if (!pwrf_el_complex(comp)) {
      pwrf_unread(f, comp);  // the cell was shorter than its header said
      break;
    }
    remaining -= (long)pwrf_el_follow(comp) + 2;
  }
  std::free(comp);
}

void pwrf_free_new_lights(PWRF_FILE*) {}
PWRF_LIGHT* copy_light_list(PWRF_FILE*, PWRF_VIEW*) { return nullptr; }
void CombineLightLists(PWRF_FILE*) {}

void pwrf_qzxcmd_clear(PWRF_FILE*) {}
void pwrf_qzxcmd_build_lvlxforms(PWRF_FILE*) {}
void pwrf_qzxcmd_lvlxform(PWRF_FILE*, int, int, pwrf_point*, const char*, int) {}
int pwrf_qzxcmd_level(PWRF_FILE*, int, int) { return 0; }

void pwrf_qzxcmd_init() {
  pwrf_graphic_convert[PWRF_VIEW_CMD] = count_command;
  pwrf_graphic_convert[PWRF_CONTROL_CMD] = count_command;
}

void pwrf_light_init() { pwrf_graphic_convert[PWRF_LIGHT_CMD] = count_command; }
