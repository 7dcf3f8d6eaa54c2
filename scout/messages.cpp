// The messages file: pairs of quoted strings "key" > "text" read into a search tree by
// the key's hash (keys of one hash chained on right links, the first definition found
// first), and the lookup that gives the key itself when the file has no text for it.

#include "scout/messages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "qzprintf/qzprintf.h"
#include "scout/viewer_state.h"

namespace {

constexpr int kMessageWarning = 2;
constexpr char kQuote = '"';
constexpr char kArrow = '>';
constexpr unsigned char kEndOfFile = 0xFF;
constexpr size_t kFileLimit = size_t(64) << 20;

// Reads one quoted string from `at`: skips to the opening quote, keeps the first 79
// characters up to the closing quote. False when the text ends first.
bool read_string(std::string_view bytes, size_t* at, std::string* out) {
  size_t i = *at;
  while (i < bytes.size() && bytes[i] != kQuote) {
    if (static_cast<unsigned char>(bytes[i]) == kEndOfFile) return false;
    ++i;
  }
  if (i >= bytes.size()) return false;
  ++i;
  out->clear();
  while (i < bytes.size() && bytes[i] != kQuote) {
    if (static_cast<unsigned char>(bytes[i]) == kEndOfFile) return false;
    if (out->size() < MESSAGE_TEXT_MAX) out->push_back(bytes[i]);
    ++i;
  }
  if (i >= bytes.size()) return false;
  *at = i + 1;
  return true;
}

MessageTable& table() {
  static MessageTable t;
  return t;
}

}  // namespace

uint32_t message_hash(std::string_view key) {
  uint32_t h = 0;
  int s = 0;
  for (char ch : key) {
    const uint32_t c = uint32_t(int32_t(static_cast<signed char>(ch)));
    if (s == 0)
      h ^= c;
    else
      h += c << s;
    s = s == 16 ? 0 : s + 8;
  }
  return h;
}

void MessageTable::clear() { nodes_.clear(); }

void MessageTable::insert(std::string key, std::string text) {
  const uint32_t h = message_hash(key);
  Node node{h, std::move(key), std::move(text)};
  const int index = int(nodes_.size());
  if (nodes_.empty()) {
    nodes_.push_back(std::move(node));
    return;
  }
  int at = 0;
  for (;;) {
    Node& n = nodes_[size_t(at)];
    if (n.hash == h) {
      // The end of the chain of right links from the node of this hash.
      int last = at;
      while (nodes_[size_t(last)].right >= 0) last = nodes_[size_t(last)].right;
      nodes_.push_back(std::move(node));
      nodes_[size_t(last)].right = index;
      return;
    }
    int& link = n.hash > h ? n.left : n.right;
    if (link < 0) {
      link = index;
      nodes_.push_back(std::move(node));
      return;
    }
    at = link;
  }
}

void MessageTable::load(std::string_view bytes) {
  clear();
  size_t at = 0;
  std::string key, text;
  for (;;) {
    if (!read_string(bytes, &at, &key)) return;
    // Up to the ">" after the key.
    while (at < bytes.size() && bytes[at] != kArrow) {
      if (static_cast<unsigned char>(bytes[at]) == kEndOfFile) return;
      ++at;
    }
    if (at >= bytes.size()) return;
    ++at;
    if (!read_string(bytes, &at, &text)) return;
    insert(key, text);
  }
}

const char* MessageTable::find(const char* key) const {
  if (!key || nodes_.empty()) return nullptr;
  const uint32_t h = message_hash(key);
  int at = 0;
  while (at >= 0) {
    const Node& n = nodes_[size_t(at)];
    if (n.hash == h) {
      for (int c = at; c >= 0; c = nodes_[size_t(c)].right)
        if (nodes_[size_t(c)].key == key) return nodes_[size_t(c)].text.c_str();
      return nullptr;
    }
    at = h < n.hash ? n.left : n.right;
  }
  return nullptr;
}

void load_message_file() {
  MessageTable& t = table();
  t.clear();
  const std::string path = viewer().root_dir + "/scout/messages.dat";
  FILE* f = plat_fopen(path.c_str(), "rb");
  if (!f) {
    qz_printf(kMessageWarning, "failed to open file <%s>\n", path.c_str());
    return;
  }
  std::string bytes;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && bytes.size() < kFileLimit)
    bytes.append(buffer, n);
  std::fclose(f);
  t.load(bytes);
}

const char* lookup_message(const char* key) {
  const char* text = table().find(key);
  return text ? text : key;
}

std::string format_conversions(const char* format) {
  std::string out;
  for (const char* p = format; p && *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    // Flags, width and precision ("*" takes an argument of its own).
    while (*p && std::strchr("-+ #0123456789.*", *p)) {
      if (*p == '*') out += "* ";
      ++p;
    }
    std::string conversion;
    while (*p && std::strchr("hlLqjzt", *p)) conversion += *p++;
    if (!*p) {
      out += "? ";
      break;
    }
    conversion += *p;
    out += conversion + " ";
  }
  return out;
}

const char* lookup_format(const char* key) {
  const char* text = lookup_message(key);
  if (text == key) return key;
  return format_conversions(text) == format_conversions(key) ? text : key;
}
