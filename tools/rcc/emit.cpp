// Writing the compiled resources out: the C++ source that defines a module's table, and
// one resource's bytes for --extract.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/win/resource.h"
#include "tools/rcc/rcc.h"

namespace rcc {

namespace {

// Makes a C++ string literal in plain ASCII. Octal escapes are used because they end after three
// digits: a newline followed by 7 becomes \0127 and reads back as two characters, where a
// hexadecimal escape would swallow the 7.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Reads a little-endian value whatever the host's byte order. The caller must know that at + 1 is
// inside the vector.
uint16_t le16_at(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Pairs a word accepted by extract() with its resource type. Single strings aren't listed, because
// they have no resource of their own.
struct Kind {
  const char* word;
  uint32_t type;
};
constexpr Kind kResourceKinds[] = {
    {"dialog", kRtDialog}, {"menu", kRtMenu},     {"accelerators", kRtAccelerator},
    {"bitmap", kRtBitmap}, {"icon", kRtIcon},     {"cursor", kRtCursor},
    {"rcdata", kRtRcdata}, {"version", kRtVersion}, {"stringblock", kRtString},
};

// Names match without regard to case. Numbers are compared as decimal text, so "7" finds resource
// 7 but "07" and "0x7" don't.
bool same_name(const Resource& r, const std::string& name) {
  if (!r.name.empty()) {
    if (r.name.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(r.name[i])) !=
          std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    return true;
  }
  return std::to_string(r.name_id) == name;
}

}  // namespace

std::string emit_table(const Script& script, TableKind kind, const std::string& module_name,
                       const std::string& source) {
  std::ostringstream out;
  out << "// The resource table of " << source << ", written by tools/rcc. Not to be edited.\n"
      << "#include \"platform/win/resource.h\"\n\nnamespace {\n\n";
  // The index names each array, and the entry loop below relies on the same numbering to point at
  // it.
  for (size_t i = 0; i < script.resources.size(); ++i) {
    const std::vector<uint8_t>& d = script.resources[i].data;
    // Aligned, so that readers may take the bytes as the records they lay out.
    out << "alignas(8) const unsigned char resource_" << i << "[] = {";
    for (size_t k = 0; k < d.size(); ++k) out << (k % 16 ? " " : "\n    ") << int(d[k]) << ",";
    // C++ has no arrays of length zero, so an empty resource gets one filler byte. Its entry still
    // gives the size as 0.
    if (d.empty()) out << "0";
    out << "\n};\n";
  }
  out << "\nconst PLAT_RESOURCE_ENTRY entries[] = {\n";
  for (size_t i = 0; i < script.resources.size(); ++i) {
    const Resource& r = script.resources[i];
    out << "    {" << r.type_id << ", nullptr, " << r.name_id << ", "
        << (r.name.empty() ? std::string("nullptr") : quoted(r.name)) << ", resource_" << i
        << ", " << r.data.size() << "},\n";
  }
  // A filler for the same reason; the count in the table stays 0.
  if (script.resources.empty()) out << "    {0, nullptr, 0, nullptr, nullptr, 0},\n";
  out << "};\n\n";
  const std::string table = "{kPlatResourceTableVersion, " +
                            std::to_string(script.resources.size()) + ", entries}";
  // The arrays and entries sit in an unnamed namespace. The first two kinds close it before the
  // table, which needs a symbol visible to the linker; the named kind keeps its table inside and
  // hands over a pointer while static objects are initialized.
  switch (kind) {
    case TableKind::kProgram:
      out << "}  // namespace\n\n"
          << "// Exported from the program (the build links it with --export-dynamic-symbol).\n"
          << "extern \"C\" __attribute__((visibility(\"default\"))) const PLAT_RESOURCE_TABLE "
          << kPlatResourceSymbol << " = " << table << ";\n";
      break;
    case TableKind::kShared:
      out << "}  // namespace\n\n"
          << "// Bound inside the shared object: a program exporting the same name does not\n"
          << "// stand in for it.\n"
          << "extern \"C\" __attribute__((visibility(\"protected\"))) const PLAT_RESOURCE_TABLE "
          << kPlatResourceSymbol << " = " << table << ";\n";
      break;
    case TableKind::kNamed:
      out << "const PLAT_RESOURCE_TABLE table = " << table << ";\n"
          << "const bool registered = plat_register_named_resources(" << quoted(module_name)
          << ", &table);\n\n}  // namespace\n";
      break;
  }
  return out.str();
}

bool extract(const Script& script, const std::string& kind, const std::string& name,
             std::vector<uint8_t>* out, std::string* error) {
  // A string is stored within a block of several, so it has to be dug out and turned back into
  // UTF-8. The other kinds return their stored bytes.
  if (kind == "string") {
    char* end = nullptr;
    // Base 0 accepts decimal, hexadecimal after 0x, and octal after a leading 0, so 010 means
    // string 8.
    const unsigned long id = std::strtoul(name.c_str(), &end, 0);
    if (name.empty() || *end || id > 0xFFFF) {
      *error = "a string is named by its number (0 to 65535), not \"" + name + "\"";
      return false;
    }
    for (const Resource& r : script.resources) {
      if (r.type_id != kRtString || r.name_id != id / kStringsPerBlock + 1) continue;
      std::vector<uint16_t> wide;
      size_t at = 0;
      // A block is a run of strings, each a 16-bit length followed by that many UTF-16 units.
      // There is no index, so the earlier ones are stepped over. In blocks of 16, string 18 is in
      // block 2 after two others.
      for (uint32_t i = 0; i <= id % kStringsPerBlock; ++i) {
        const size_t units = le16_at(r.data, at);
        at += 2;
        if (i == id % kStringsPerBlock) {
          for (size_t k = 0; k < units; ++k) wide.push_back(le16_at(r.data, at + 2 * k));
        }
        at += 2 * units;
      }
      // A length of zero marks an id that isn't in use, so an empty result is reported as no such
      // string.
      if (wide.empty()) break;
      std::string text;
      for (size_t k = 0; k < wide.size(); ++k) {
        uint32_t cp = wide[k];
        // Joins a surrogate pair and moves past its second half: D83D DE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < wide.size())
          cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[++k] - 0xDC00);
        // Writes UTF-8 in one to four bytes by the size of the code point; 0xE9 becomes C3 A9.
        if (cp < 0x80) {
          text += static_cast<char>(cp);
        } else if (cp < 0x800) {
          text += static_cast<char>(0xC0 | (cp >> 6));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
          text += static_cast<char>(0xE0 | (cp >> 12));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          text += static_cast<char>(0xF0 | (cp >> 18));
          text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        }
      }
      out->assign(text.begin(), text.end());
      return true;
    }
    *error = "no string " + name;
    return false;
  }
  for (const Kind& k : kResourceKinds) {
    // Kind words have to be given in lower case, unlike resource names.
    if (kind != k.word) continue;
    for (const Resource& r : script.resources) {
      if (r.type_id == k.type && same_name(r, name)) {
        *out = r.data;
        return true;
      }
    }
    *error = "no " + kind + " " + name;
    return false;
  }
  *error = "unknown kind \"" + kind +
           "\" (dialog, string, stringblock, menu, accelerators, bitmap, icon, cursor, rcdata, "
           "version)";
  return false;
}

}  // namespace rcc
