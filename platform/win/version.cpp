// Version records: the record of a loaded module found by its file, and the walk of a
// record's tree of nodes by a path of keys. Each node is a length word, a value-length
// word, a type word (1: the value is text), a terminated UTF-16 key, the value and the
// children, the key's end and the value's end padded to 4 bytes from the record's start.

#include <strings.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win/resource_internal.h"
#include "platform/win/text.h"

namespace platwin {

namespace {

constexpr size_t kNodeHeader = 6;
constexpr uint16_t kTextValue = 1;
constexpr int kNodeDepthLimit = 8;

uint16_t version_word_at(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
size_t align4(size_t n) { return (n + 3) & ~size_t{3}; }

struct Node {
  size_t start = 0, end = 0;  // the node's bytes within the record
  std::string key;            // as narrow text
  size_t value = 0;           // offset of the value
  size_t value_bytes = 0;
  bool text = false;
  size_t children = 0;  // offset of the first child
};

std::string narrow(const std::vector<WCHAR>& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The node at `at`, which must lie within `limit`; false when any part of it does not.
bool read_node(const unsigned char* p, size_t at, size_t limit, Node* out) {
  if (at > limit || limit - at < kNodeHeader) return false;
  const size_t length = version_word_at(p + at);
  const size_t value_length = version_word_at(p + at + 2);
  const uint16_t type = version_word_at(p + at + 4);
  if (length < kNodeHeader || length > limit - at) return false;
  Node n;
  n.start = at;
  n.end = at + length;
  size_t k = at + kNodeHeader;
  std::vector<WCHAR> key;
  for (;;) {
    if (k + 2 > n.end) return false;
    const WCHAR c = version_word_at(p + k);
    k += 2;
    if (c == 0) break;
    key.push_back(c);
  }
  n.key = narrow(key);
  n.text = type == kTextValue;
  n.value = align4(k);
  n.value_bytes = n.text ? value_length * 2 : value_length;
  if (n.value > n.end || n.value_bytes > n.end - n.value) {
    // A node without a value may end right after its key.
    if (value_length != 0) return false;
    n.value = n.end;
  }
  n.children = std::min(align4(n.value + n.value_bytes), n.end);
  *out = n;
  return true;
}

// Narrow copies of the text values handed out; each distinct text is kept once for the
// process's life, so the pointers stay valid however the caller's record is freed.
const char* intern(const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> texts;
  std::lock_guard<std::mutex> guard(lock);
  return texts.insert(text).first->c_str();
}

std::vector<std::string> split_path(const char* path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* c = path; *c; ++c) {
    if (*c == '\\' || *c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += *c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

const PLAT_RESOURCE_ENTRY* version_entry(const char* path) {
  HINSTANCE module = module_of_file(path);
  if (!module) return nullptr;
  const PLAT_RESOURCE_TABLE* table = module_table(module);
  if (!table) return nullptr;
  for (uint32_t i = 0; i < table->count; ++i)
    if (!table->entries[i].type_name && table->entries[i].type_id == kRtVersion)
      return &table->entries[i];
  return nullptr;
}

}  // namespace

}  // namespace platwin

using namespace platwin;

BOOL plat_ver_query_value(const void* block, size_t size, const char* path, void** value,
                          UINT* length) {
  if (!block || !path || !value || !length) return 0;
  const auto* p = static_cast<const unsigned char*>(block);
  Node node;
  if (!read_node(p, 0, size, &node)) return 0;
  int depth = 0;
  for (const std::string& part : split_path(path)) {
    if (++depth > kNodeDepthLimit) return 0;
    bool found = false;
    for (size_t at = node.children; at < node.end;) {
      Node child;
      if (!read_node(p, at, node.end, &child)) return 0;
      if (strcasecmp(child.key.c_str(), part.c_str()) == 0) {
        node = child;
        found = true;
        break;
      }
      at = align4(child.end);
    }
    if (!found) return 0;
  }
  if (node.value_bytes == 0) return 0;
  if (!node.text) {
    *value = const_cast<unsigned char*>(p + node.value);
    *length = static_cast<UINT>(node.value_bytes);
    return 1;
  }
  std::vector<WCHAR> wide;
  for (size_t k = 0; k + 1 < node.value_bytes; k += 2) {
    const WCHAR c = version_word_at(p + node.value + k);
    if (c == 0) break;
    wide.push_back(c);
  }
  const std::string text = narrow(wide);
  *value = const_cast<char*>(intern(text));
  *length = static_cast<UINT>(text.size() + 1);
  return 1;
}

BOOL VerQueryValue(const void* block, const char* path, void** value, UINT* length) {
  if (!block) return 0;
  // The record's own length bounds the walk.
  const size_t size = version_word_at(static_cast<const unsigned char*>(block));
  return plat_ver_query_value(block, size, path, value, length);
}

DWORD GetFileVersionInfoSize(const char* path, DWORD* handle) {
  if (handle) *handle = 0;
  const PLAT_RESOURCE_ENTRY* e = version_entry(path);
  return e ? e->size : 0;
}

BOOL GetFileVersionInfo(const char* path, DWORD, DWORD size, void* data) {
  const PLAT_RESOURCE_ENTRY* e = version_entry(path);
  if (!e || !data || size < e->size) return 0;
  std::memcpy(data, e->data, e->size);
  return 1;
}
