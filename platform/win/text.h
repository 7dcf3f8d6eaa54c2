// Text services of the windowed programs: the bounded formatter of frame-name templates,
// a case-blind comparison, rounded scaling, and conversions between the narrow text of
// this system and 16-bit wide characters.
#pragma once

#include <cstdarg>
#include <cstdint>

typedef uint16_t WCHAR;  // one UTF-16 code unit, as the stored wide texts have it

// The formatter writes at most this many bytes, the terminating zero included.
constexpr int WSPRINTF_LIMIT = 1024;

// Formats into `out` (which must hold WSPRINTF_LIMIT bytes or the whole result) and gives
// the number of characters written without the zero. Conversions: %c %d %i %u %x %X %s
// and %%, with the flags '-', '#', '0', a width and a precision, and the size prefixes
// 'h' and 'l'. %d/%i/%u/%x take an int or unsigned; with 'l' a long or unsigned long,
// cut to 32 bits as the stored programs' longs are. A null string prints "(null)". An
// unknown conversion prints its letter. Output past the limit is cut.
int wsprintf(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int wvsprintf(char* out, const char* format, va_list args);

// Compares without regard to ASCII letter case: below, equal to or above zero. A null
// string sorts before any other.
int lstrcmpi(const char* a, const char* b);

// a * b / c with a 64-bit product, rounded to the nearest (halves away from zero); -1
// when c is 0 or the result does not fit 32 bits.
int MulDiv(int a, int b, int c);

// Code pages. The narrow text of this system (file names, settings) is UTF-8, so the
// program's code page is UTF-8; ISO 8859-1 maps each wide character below 256 to the byte
// of the same value, which is how wide driver names are narrowed.
constexpr uint32_t CP_ACP = 0, CP_LATIN1 = 28591, CP_UTF8 = 65001;
constexpr uint32_t MB_ERR_INVALID_CHARS = 0x8;
constexpr char kDefaultNarrowChar = '?';

// Converts `size` bytes of `in` (-1: up to and including its zero) into `out`, which holds
// `out_size` code units; with out_size 0 only counts. Gives the code units written (or
// needed), 0 on failure: a bad code page or argument, a buffer too small, or with
// MB_ERR_INVALID_CHARS an invalid UTF-8 sequence (otherwise each bad byte becomes
// U+FFFD).
int MultiByteToWideChar(uint32_t code_page, uint32_t flags, const char* in, int size,
                        WCHAR* out, int out_size);
// Converts `size` code units of `in` (-1: up to and including its zero) into `out`, which
// holds `out_size` bytes; with out_size 0 only counts. A character the code page lacks
// (above 255 for ISO 8859-1, a lone surrogate for UTF-8) becomes `default_char` (null:
// '?') and sets *used_default. Gives the bytes written (or needed), 0 on failure.
int WideCharToMultiByte(uint32_t code_page, uint32_t flags, const WCHAR* in, int size,
                        char* out, int out_size, const char* default_char,
                        int* used_default);
