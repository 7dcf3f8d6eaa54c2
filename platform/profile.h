// Profiles (ini files): sections of "key=value" lines. Section and key names compare
// without regard to letter case; writing keeps every other line of the file as it was,
// comments and blank lines included, and replaces the file atomically. A file name
// without a directory lives in the settings directory (paths.h). Lines end in LF or
// CR LF; values are taken without surrounding blanks; a value in double quotes loses
// the quotes when read.
#pragma once

#include <cstdint>

// Copies the value (or the default when the key is missing) into buffer, cut to size - 1
// characters and terminated; returns the characters copied. A null key lists the keys of
// the section, a null section the section names, each terminated, the list ending in an
// extra NUL (a list that does not fit is cut at size - 2 and ends in two NULs).
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* deflt,
                                 char* buffer, uint32_t size, const char* file);
// The value read as a decimal integer (leading digits; a value that does not start with
// one gives 0); the default when the key is missing.
int GetPrivateProfileInt(const char* section, const char* key, int deflt, const char* file);
// Sets a key (adding the section and key when missing); a null value removes the key, a
// null key removes the section. All three null only flushes (nothing is cached). Returns
// false when the file cannot be written.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);
// The same on win.ini in the settings directory.
uint32_t GetProfileString(const char* section, const char* key, const char* deflt,
                          char* buffer, uint32_t size);
bool WriteProfileString(const char* section, const char* key, const char* value);
// Called with the section after each WriteProfileString that succeeded (the window system
// sets it to tell its windows, WM_WININICHANGE); null: nobody is told.
void plat_profile_set_win_ini_listener(void (*listener)(const char* section));
