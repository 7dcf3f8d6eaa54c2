// CString over a standard string of bytes.

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/mfc/object.h"
#include "platform/win/resource.h"

namespace {
// The longest string resource: 65,535 UTF-16 units, at most three bytes each in UTF-8.
constexpr int kLongestStringResource = 65535 * 3 + 1;
// LoadString starts with this size and multiplies by four: 256, 1024, 4096, 16384, 65536, then the
// cap of 196606 in place of 262144.
constexpr int kFirstTry = 256;
}  // namespace

CString::CString(const char* text) : s_(text ? text : "") {}

CString::CString(const char* text, int length) {
  // strnlen stops at a terminator inside the given length and never reads beyond that length, so
  // the text needs no terminator if it has that many bytes. A length of 9 with "ab" gives "ab".
  if (text && length > 0) s_.assign(text, strnlen(text, static_cast<size_t>(length)));
}

CString::CString(char c, int repeat) {
  if (repeat > 0) s_.assign(static_cast<size_t>(repeat), c);
}

CString& CString::operator=(const char* text) {
  s_ = text ? text : "";
  return *this;
}

CString& CString::operator=(char c) {
  s_.assign(1, c);
  return *this;
}

// An index equal to the length is already outside, so the terminator's place and a negative index
// both answer '\0'.
char CString::GetAt(int index) const {
  return index >= 0 && index < GetLength() ? s_[static_cast<size_t>(index)] : '\0';
}

void CString::SetAt(int index, char c) {
  if (index >= 0 && index < GetLength()) s_[static_cast<size_t>(index)] = c;
}

CString& CString::operator+=(const CString& other) {
  s_ += other.s_;
  return *this;
}

CString& CString::operator+=(const char* text) {
  if (text) s_ += text;
  return *this;
}

CString& CString::operator+=(char c) {
  s_ += c;
  return *this;
}

CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
CString operator+(const CString& a, const char* b) { return CString(a.s_ + (b ? b : "")); }
CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.s_); }
CString operator+(const CString& a, char b) { return CString(a.s_ + b); }

int CString::Compare(const char* other) const { return std::strcmp(s_.c_str(), other ? other : ""); }

// A null pointer compares as an empty string, here as in Compare.
int CString::CompareNoCase(const char* other) const {
  return strcasecmp(s_.c_str(), other ? other : "");
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  // A negative start moves to 0 but the count stays whole: Mid(-5, 2) gives the first two bytes,
  // not an empty string.
  if (first < 0) first = 0;
  // substr throws when the start lies past the end, so that case must leave here. A count that is
  // too large needs no check, because substr cuts it to what is left.
  if (count <= 0 || first >= GetLength()) return CString();
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  // Without this return the unsigned subtraction below would wrap for a count longer than the
  // string.
  if (count >= GetLength()) return *this;
  return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

int CString::Find(char c) const {
  const size_t at = s_.find(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const char* sub) const {
  if (!sub) return -1;
  const size_t at = s_.find(sub);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const {
  const size_t at = s_.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

void CString::MakeUpper() {
  // The range test changes ASCII letters alone. The bytes of a multi-byte UTF-8 character lie
  // outside it and stay whole, whatever the locale.
  for (char& c : s_)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void CString::MakeLower() {
  for (char& c : s_)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && std::isspace(static_cast<unsigned char>(s_[i]))) ++i;
  // The spaces are counted first and erased in one go, so the rest of the text moves once.
  s_.erase(0, i);
}

void CString::TrimRight() {
  while (!s_.empty() && std::isspace(static_cast<unsigned char>(s_.back()))) s_.pop_back();
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CString::FormatV(const char* format, va_list args) {
  if (!format) {
    s_.clear();
    return;
  }
  // vsnprintf uses up the list it is given, so the measuring pass works on a copy and leaves args
  // for the pass that writes.
  va_list count_args;
  va_copy(count_args, args);
  const int length = std::vsnprintf(nullptr, 0, format, count_args);
  va_end(count_args);
  if (length < 0) {
    s_.clear();
    return;
  }
  // The extra byte holds the terminator vsnprintf writes; the resize after it takes that byte off
  // again.
  std::string out(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(length));
  // The old text is replaced last, so a format or argument that points into this very string is
  // still valid while it is read.
  s_ = std::move(out);
}

BOOL CString::LoadString(UINT id) {
  // Most strings are short: a buffer they fill to its last byte may have cut one, so it
  // grows until the text fits, up to the longest a string resource can be.
  std::string buffer;
  int length = 0;
  for (int size = kFirstTry;; size = std::min(size * 4, kLongestStringResource)) {
    buffer.assign(static_cast<size_t>(size), '\0');
    length = ::LoadString(AfxGetResourceHandle(), id, buffer.data(), size);
    // With 256 bytes, a length of 255 may be a cut text and is tried again with 1024, while 254 is
    // surely whole. The second test ends the loop at the cap.
    if (length < size - 1 || size == kLongestStringResource) break;
  }
  buffer.resize(static_cast<size_t>(std::max(length, 0)));
  s_ = std::move(buffer);
  // An empty result counts as failure, and the text held before is gone either way.
  return length > 0;
}

char* CString::GetBuffer(int min_length) {
  // The growth is real length, filled with zero bytes: until ReleaseBuffer, GetLength reports the
  // larger size.
  if (min_length > GetLength()) s_.resize(static_cast<size_t>(min_length));
  return s_.data();
}

char* CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(std::max(length, 0)));
  return s_.data();
}

// A negative length means the text ends at its first zero byte. A length beyond the present size
// is ignored, so this call never makes the string longer.
void CString::ReleaseBuffer(int new_length) {
  if (new_length < 0) {
    s_.resize(std::strlen(s_.c_str()));
  } else if (static_cast<size_t>(new_length) < s_.size()) {
    s_.resize(static_cast<size_t>(new_length));
  }
}
