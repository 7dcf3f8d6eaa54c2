// The resource compiler: reads a module's resource script (docs/rcc.md), checks it, and
// lays each resource out as the bytes the window system and other modules read (dialog
// templates, string blocks, menus, accelerator tables, images, version records). The
// results go into a C++ source that defines the module's table, or one resource to a
// file (--extract).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rcc {

struct Resource {
  uint32_t type_id = 0;    // RT_* number
  uint32_t name_id = 0;    // number, or 0 when `name` is set
  std::string name;        // a name of letters, kept as written
  std::vector<uint8_t> data;
  int line = 0;            // where the script defines it
};

struct Script {
  std::vector<Resource> resources;
  std::vector<std::string> inputs;  // the script and every file it reads
};

// Compiles the script text; `file` names it in messages and `dir` is the folder its file
// names count from. False with "file:line: message" in *error on the first fault.
bool compile_text(const std::string& text, const std::string& file, const std::string& dir,
                  Script* out, std::string* error);
// Reads and compiles a script file.
bool compile_file(const std::string& path, Script* out, std::string* error);

// How the generated table is bound: the program's exported table, a shared object's own
// (exported, bound inside the object), or a table registered under a module name.
enum class TableKind { kProgram, kShared, kNamed };
std::string emit_table(const Script& script, TableKind kind, const std::string& module_name,
                       const std::string& source);

// The resource of that kind ("dialog", "string", "menu", "accelerators", "bitmap", "icon",
// "cursor", "rcdata", "version", "stringblock" by its block number) and name, as bytes to
// write: a string ("string", by its id) as its UTF-8 text.
// False with a message when there is none.
bool extract(const Script& script, const std::string& kind, const std::string& name,
             std::vector<uint8_t>* out, std::string* error);

}  // namespace rcc
