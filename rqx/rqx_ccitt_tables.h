// Code tables of the fax codec (internal to rqx_ccitt.cpp): the run-length codes of
// ITU-T T.4 for white and black, the mode codes of two-dimensional coding, and the
// lookup tables the decoders index with the next stream bits. All tables are built at
// compile time from the code lists in rqx_ccitt_tables.cpp.
#pragma once

#include <array>
#include <cstdint>

namespace rqx_fax {

// A code as it goes into the stream: `bits` holds the code's first bit in bit 0.
struct FaxCode {
  uint8_t length;
  uint16_t bits;
};

// Terminating codes for runs 0-63: 64 white then 64 black.
extern const std::array<FaxCode, 128> kTerminating;
// Make-up codes indexed by run / 64 (entries 1 to 40 used, 0 and 41 empty): 42 white then
// 42 black. Entries 28 to 40 (1792 to 2560) are the same for both colours.
extern const std::array<FaxCode, 84> kMakeUp;

// Run lookup: indexed by the next 13 stream bits (first bit in bit 0); an entry is run x 16
// + code length. Runs of 64 or more are make-up codes, followed by another code of the same
// colour. Entry 0 begins no code; kZeroRunEntry (13 zero bits) begins an end-of-line code.
constexpr int kRunIndexBits = 13;
constexpr uint16_t kZeroRunEntry = 13;
extern const std::array<uint16_t, 1 << kRunIndexBits> kWhiteRuns;
extern const std::array<uint16_t, 1 << kRunIndexBits> kBlackRuns;

// Two-dimensional mode codes, indexed by the next 7 stream bits: mode in the low 4 bits,
// code length above.
enum Mode : uint8_t {
  kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3, kHorizontal, kPass, kExtension, kSevenZeros
};
extern const std::array<uint8_t, 128> kModes;
// The code of each mode, for the coders.
extern const std::array<FaxCode, 11> kModeCode;

}  // namespace rqx_fax
