// The viewer's messages: every text it shows is written as a built-in English key and
// looked up in the messages file (<root>/scout/messages.dat), which may give it another
// text. The file holds pairs "key" > "text"; a key without a text in the file shows as
// itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A string keeps at most this many characters.
constexpr size_t MESSAGE_TEXT_MAX = 79;

// The table of one messages file: a search tree ordered by the keys' hash.
class MessageTable {
 public:
  // Replaces the table with the pairs of a file's bytes.
  void load(std::string_view bytes);
  void clear();
  // The text of the key, or null when the table has none.
  const char* find(const char* key) const;
  size_t size() const { return nodes_.size(); }

 private:
  struct Node {
    uint32_t hash;
    std::string key, text;
    int left = -1, right = -1;
  };
  void insert(std::string key, std::string text);
  std::vector<Node> nodes_;
};

// The hash of a key: bytes as signed values, XORed in or added shifted by 0, 8, 16 in turn.
uint32_t message_hash(std::string_view key);

// Builds the viewer's table from <root>/scout/messages.dat (a warning when it cannot be
// opened; every message then shows its key).
void load_message_file();
// The text for the key, or the key itself.
const char* lookup_message(const char* key);
// The same for a key that is a printf format: the file's text only when its conversions
// (length and letter, in order, "%%" aside) are the key's, else the key; a text from the
// file can then not make the formatting read values it is not given.
const char* lookup_format(const char* key);
// The conversions of a format, e.g. "d s lf" for "%d%s%-.3lf".
std::string format_conversions(const char* format);
