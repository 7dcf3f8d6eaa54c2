// The numbers of the form-file layout that frmc writes: the magic, the file versions, the
// gadget types, the attribute tags and the meanings given to particular values. The
// forms library's loader reads the same layout; frmc carries its own copy of the numbers
// because it is a build tool that links nothing of the library.
#pragma once

#include <cstdint>

namespace frmc {

inline constexpr char kMagic[] = "FIform";    // bytes 2 to 7 of every form file
inline constexpr int kMagicOffset = 2;        // bytes 0 and 1 are reserved
inline constexpr int kOldestVersion = 3;
inline constexpr int kNewestVersion = 5;
inline constexpr int kWideLabelVersion = 5;   // labels are 32-bit from this version on
inline constexpr int kTagVersion = 4;         // attribute tags from this version on
inline constexpr int kV3Reals = 5;            // the version-3 header's ignored reals

// A linked-gadget label of this value means "no linked gadget"; in a version-3 header it
// also means "no start gadget".
inline constexpr int32_t kNoLabel = 14648;
// The start gadget of a version-4 or -5 form that starts input nowhere (any label of 0 or
// less does; these versions give 14648 no special meaning).
inline constexpr int32_t kNoStartGadget = -1;

// Gadget types (the first field of every record head).
enum GadgetType : int16_t {
  kEndOfList = -1,  // ends the gadget list, the columns of a multi-column field, or is a
                    // field's "no attached list"
  kGroup = 0,
  kSlider = 1,
  kToggle = 2,
  kField = 3,
  kCheckList = 4,
  kDial = 5,
  kText = 6,
  kButton = 7,
  kLine = 8,
  kGauge = 9,
  kRectangle = 10,
  kSymbol = 11,
  kScrollBar = 12,
  kMultiColumn = 13,
  kBezel = 14,
};
inline constexpr int kGadgetTypeCount = 15;

// Slider records of a gadget version below this get their on colour forced to 2.
inline constexpr int kSliderColourVersion = 5;

// Attribute tags of the common gadget body (versions 4 and 5); tag kTagEnd ends the list.
inline constexpr int16_t kTagEnd = 0;
inline constexpr int16_t kTagIncrement = 1;      // f64
inline constexpr int16_t kTagReversed = 8;       // no value
inline constexpr int16_t kTagJustification = 9;  // u8
inline constexpr int16_t kTagEraseColour = 18;   // i8
// Every other tag is followed by a value whose size its last decimal digit gives.
enum class TagValue { kNone, kF64, kI32, kI16, kU8, kI8 };
inline TagValue tag_value(int tag) {
  switch (tag) {
    case kTagIncrement: return TagValue::kF64;
    case kTagReversed: return TagValue::kNone;
    case kTagJustification: return TagValue::kU8;
    case kTagEraseColour: return TagValue::kI8;
    default: break;
  }
  if (tag < 0) return TagValue::kF64;
  const int digit = tag % 10;
  if (digit <= 2) return TagValue::kF64;
  if (digit <= 5) return TagValue::kI32;
  if (digit <= 7) return TagValue::kI16;
  return TagValue::kU8;
}

inline constexpr uint32_t kGadgetShowsText = 0x100;  // attribute: text, not a symbol
inline constexpr int kTextLimit = 32767;             // a text's length is an i16

}  // namespace frmc
