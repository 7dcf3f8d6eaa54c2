// The US keyboard the window system stands for: which key and Shift state type each
// printable character. TranslateMessage reads it one way (key to character), input
// scripts the other (character to key).
#pragma once

#include "platform/win/window.h"

namespace platwin {

// The punctuation keys: the character without and with Shift.
struct PunctuationKey {
  WPARAM key;
  char plain, shifted;
};
constexpr PunctuationKey kPunctuation[] = {
    {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
    {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
    {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},    {VK_OEM_5, '\\', '|'},
    {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'},
};

// The signs of the digit keys 0..9 with Shift.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace platwin
