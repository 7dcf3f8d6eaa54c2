// Finding and reading the window layer's symbol font files: a file is one of the
// program's RCDATA resources named after the upper-cased base name (read from memory),
// else the 8.3 short name beside the path given or in the fonts directory, else the path
// itself. Also the short names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// Memory files (locked resources) open at once; further resources are passed over.
constexpr int kSymbolMemoryFiles = 25;

// An open symbol file: a resource's bytes read from memory, or a platform stream.
class SymbolFile {
 public:
  // Reads `size` bytes that outlive the file (a locked resource, a caller's buffer).
  static std::unique_ptr<SymbolFile> memory(const uint8_t* data, size_t size);
  // Takes the stream over; it is closed with the file.
  static std::unique_ptr<SymbolFile> stream(FILE* stream);
  ~SymbolFile();
  SymbolFile(const SymbolFile&) = delete;
  SymbolFile& operator=(const SymbolFile&) = delete;

  // size x count bytes, as fread gives them; a memory file gives at most what is left.
  size_t read(void* buffer, size_t size, size_t count);
  // A stream seeks as fseek does; a memory file takes only origin 0 (SEEK_SET). 0 or -1.
  int seek(long offset, int origin);
  // The file's length in bytes; -1 when a stream cannot tell.
  int64_t length();
  bool in_memory() const { return stream_ == nullptr; }

 private:
  SymbolFile() = default;
  friend SymbolFile* Open_symbol_file(const char* path, const char* mode);
  friend int Close_symbol_file(SymbolFile* file);

  FILE* stream_ = nullptr;
  const uint8_t* start_ = nullptr;
  size_t size_ = 0, position_ = 0;
  bool resource_slot_ = false;  // holds one of the program's memory file places
};

// Opens a symbol file by the search above; null when none opens. `mode` is the stream's
// fopen mode ("rb").
SymbolFile* Open_symbol_file(const char* path, const char* mode);
size_t Read_symbol_bytes(void* buffer, size_t size, size_t count, SymbolFile* file);
int Seek_symbol_file(SymbolFile* file, long offset, int origin);
// Closes the file and frees the handle; -1 for none.
int Close_symbol_file(SymbolFile* file);

// The 8.3 form of a file name: at most 3 characters of extension (after the last dot that
// is not the first character); a name part of at most 29 characters, dots made '_', and
// when longer than 8 cut to 8 letters and digits (swiss_bold_14.30 gives swbold14.30).
std::string To_short_name(std::string_view name);

// The fonts directory symbol files are looked for in, ending in '/': what the window
// layer's start-up found (docs/forms.md, "Start-up and hooks"); "/" until it is set.
void Set_fonts_dir(const std::string& directory);
const std::string& Fonts_dir();
