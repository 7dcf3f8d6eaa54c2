// A test host of the material editor and input on the fake clock for its sessions: the
// host hooks record what the editor tells the host, and a right-button click at the
// screen's centre runs the next queued step inside the editor's loops and its file
// pickers.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "forms/fi.h"
#include "forms/layer.h"

namespace editortest {

struct Host {
  std::deque<std::function<void()>> steps;  // run one per right-click
  std::vector<std::string> reassigned;      // mask summaries of reassign_material
  std::vector<int> applied;                 // reflect bounces of apply_render_params
  std::vector<std::string> redefined;       // calls of redefine_material
  struct Chained {
    DWORD ms;
    std::function<void()> step;
  };
  std::deque<Chained> chain;  // steps not yet scheduled
  bool chain_armed = false;   // a step of the chain is scheduled
};
Host& host();

// The form shown at the screen's centre (where the editor centres its forms and its file
// pickers), found under the pointer or, with `move`, after moving the pointer there.
FI_form* centred_form(bool move = false);
// A left click on a gadget of the form at the screen's centre (or of `form`), 300 ms on.
void click_gadget(int label, FI_form* form = nullptr);
// Types into a field of the form at the centre (or of `form`) from an empty text, then
// `end` (Return), from 300 ms on.
void type_into(int label, const std::vector<WPARAM>& keys, FI_form* form = nullptr,
               WPARAM end = VK_RETURN);
// The keys that type a text of lower-case letters, digits, '.', '/' and '_'.
std::vector<WPARAM> keys_of(const std::string& text);
// A key after `ms`.
void key_after(DWORD ms, WPARAM vk);
// The step after `ms`, by a right-click at the screen's centre (the editor's loops and its
// file pickers leave that button to the host).
void step_after(DWORD ms, std::function<void()> step);
// A step in a chain: each runs `ms` after the step before it ended (the first `ms` after
// this call), so that steps keep their order however long the editor's work takes.
void chain_after(DWORD ms, std::function<void()> step);
std::string row_of(FI_form* form, int label, int row);

}  // namespace editortest
