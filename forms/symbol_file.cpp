// Symbol files found and read for the window layer and the forms library: the program's
// RCDATA resources first (as memory files, at most kSymbolMemoryFiles at once), then the
// short name beside the given path and in the fonts directory, then the path itself;
// 8.3 short names.
#include "forms/symbol_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/paths.h"
#include "platform/win/resource.h"

namespace {

// The longest name part and extension a short name keeps, and the name part's length
// past which it is shortened.
constexpr size_t kMostNamePart = 29, kMostExtension = 3, kShortNamePart = 8;

struct FileState {
  int memory_files_open = 0;
  std::string fonts_dir = "/";
};

FileState& state() {
  static FileState s;
  return s;
}

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool ends_with_separator(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The program's RCDATA resource named after the base name, upper-cased, while a place
// for one more memory file is free: its bytes, or false.
bool Open_font_resource(const std::string& base, const uint8_t** bytes, size_t* size) {
  if (base.empty() || state().memory_files_open >= kSymbolMemoryFiles) return false;
  HINSTANCE program = GetModuleHandle(nullptr);
  HRSRC found = FindResource(program, upper(base).c_str(), RT_RCDATA);
  if (!found) return false;
  *bytes = static_cast<const uint8_t*>(LockResource(LoadResource(program, found)));
  *size = SizeofResource(program, found);
  return *bytes != nullptr;
}

}  // namespace

std::unique_ptr<SymbolFile> SymbolFile::memory(const uint8_t* data, size_t size) {
  std::unique_ptr<SymbolFile> f(new SymbolFile);
  f->start_ = data;
  f->size_ = data ? size : 0;
  return f;
}

std::unique_ptr<SymbolFile> SymbolFile::stream(FILE* stream) {
  std::unique_ptr<SymbolFile> f(new SymbolFile);
  f->stream_ = stream;
  return f;
}

SymbolFile::~SymbolFile() {
  if (stream_) std::fclose(stream_);
  if (resource_slot_) --state().memory_files_open;
}

size_t SymbolFile::read(void* buffer, size_t size, size_t count) {
  if (stream_) return std::fread(buffer, size, count, stream_);
  if (size == 0 || count == 0) return 0;
  // Whole items only, as fread counts them; the bytes of a last part item are taken too.
  const size_t left = size_ - position_;
  const size_t wanted = count > SIZE_MAX / size ? SIZE_MAX : size * count;
  const size_t n = std::min(left, wanted);
  if (n) std::memcpy(buffer, start_ + position_, n);
  position_ += n;
  return n / size;
}

int SymbolFile::seek(long offset, int origin) {
  if (stream_) return std::fseek(stream_, offset, origin) == 0 ? 0 : -1;
  if (origin != SEEK_SET || offset < 0 || size_t(offset) > size_) return -1;
  position_ = size_t(offset);
  return 0;
}

int64_t SymbolFile::length() {
  if (!stream_) return int64_t(size_);
  const off_t at = ftello(stream_);
  if (at < 0 || fseeko(stream_, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(stream_);
  if (fseeko(stream_, at, SEEK_SET) != 0) return -1;
  return end;
}

SymbolFile* Open_symbol_file(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  const std::string whole = path;
  // The whole base name is looked up: a cut one could find another font's resource.
  const size_t separator = whole.find_last_of("/\\");
  const std::string base = separator == std::string::npos ? whole : whole.substr(separator + 1);
  const std::string dir = separator == std::string::npos ? "" : whole.substr(0, separator + 1);
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  if (Open_font_resource(base, &bytes, &size)) {
    SymbolFile* resource = SymbolFile::memory(bytes, size).release();
    resource->resource_slot_ = true;
    ++state().memory_files_open;
    return resource;
  }
  const std::string short_name = To_short_name(base);
  std::vector<std::string> candidates;
  if (!short_name.empty()) {
    if (!dir.empty()) candidates.push_back(dir + short_name);
    candidates.push_back(Fonts_dir() + short_name);
  }
  candidates.push_back(whole);
  for (const std::string& candidate : candidates)
    if (FILE* s = plat_fopen(candidate.c_str(), mode)) return SymbolFile::stream(s).release();
  return nullptr;
}

size_t Read_symbol_bytes(void* buffer, size_t size, size_t count, SymbolFile* file) {
  return file && buffer ? file->read(buffer, size, count) : 0;
}

int Seek_symbol_file(SymbolFile* file, long offset, int origin) {
  return file ? file->seek(offset, origin) : -1;
}

int Close_symbol_file(SymbolFile* file) {
  if (!file) return -1;
  delete file;
  return 0;
}

std::string To_short_name(std::string_view name) {
  std::string part(name), extension;
  const size_t dot = part.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  if (has_extension) {
    extension = part.substr(dot + 1, kMostExtension);
    part.resize(dot);
  }
  if (part.size() > kMostNamePart) part.resize(kMostNamePart);
  std::replace(part.begin(), part.end(), '.', '_');
  if (part.size() > kShortNamePart) {
    const size_t kept = size_t(std::count_if(part.begin(), part.end(), is_letter_or_digit));
    if (kept > kShortNamePart) {
      // The letters and digits past eight go from just before the first break that lies
      // at least that many characters in (swiss_bold: "iss" before the '_').
      const size_t excess = kept - kShortNamePart;
      size_t at = excess;
      while (at < part.size() && is_letter_or_digit(part[at])) ++at;
      part.erase(at - excess, excess);
    }
    part.erase(std::remove_if(part.begin(), part.end(), [](char c) { return !is_letter_or_digit(c); }),
               part.end());
  }
  return has_extension ? part + "." + extension : part;
}

void Set_fonts_dir(const std::string& directory) {
  // As the search gives it: ending in a separator, "/" for none.
  state().fonts_dir = directory.empty()                ? "/"
                      : ends_with_separator(directory) ? directory
                                                       : directory + "/";
}

const std::string& Fonts_dir() { return state().fonts_dir; }
