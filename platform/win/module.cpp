// Modules and their resource tables: the program, the shared objects loaded into the
// process, and tables linked under a module name of their own. A module handle is the
// program's fixed handle, a shared object's load address, or a named table's address;
// every resource lookup goes from the handle to that module's own table.

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/win/resource_internal.h"

namespace platwin {

namespace {

constexpr uintptr_t kProgramModule = 0x400000;
constexpr uint32_t kTableEntryLimit = 1u << 20;  // more entries than any module holds

struct NamedTable {
  std::string name;
  const PLAT_RESOURCE_TABLE* table;
};

std::mutex& named_lock() {
  static std::mutex m;
  return m;
}
std::vector<NamedTable>& named_tables() {
  static std::vector<NamedTable> list;
  return list;
}

// A loaded object as the dynamic loader lists it.
struct LoadedObject {
  uintptr_t base = 0;  // load bias; the program's own handle stands for the program
  std::string path;    // empty for the program
  bool program = false;
  std::vector<std::pair<uintptr_t, uintptr_t>> segments;  // loaded address ranges
};

int collect_object(dl_phdr_info* info, size_t, void* out) {
  auto* list = static_cast<std::vector<LoadedObject>*>(out);
  LoadedObject o;
  o.base = info->dlpi_addr;
  o.program = list->empty();  // the loader lists the program first
  o.path = info->dlpi_name ? info->dlpi_name : "";
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    o.segments.emplace_back(start, start + ph.p_memsz);
  }
  list->push_back(std::move(o));
  return 0;
}

std::vector<LoadedObject> loaded_objects() {
  std::vector<LoadedObject> list;
  dl_iterate_phdr(collect_object, &list);
  return list;
}

bool module_holds(const LoadedObject& o, const void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (const auto& [start, end] : o.segments)
    if (a >= start && a < end) return true;
  return false;
}

// A table as the module exports it, when it is one: a readable header of this version
// with a sane count.
const PLAT_RESOURCE_TABLE* checked(const PLAT_RESOURCE_TABLE* t) {
  if (!t || t->version != kPlatResourceTableVersion || t->count > kTableEntryLimit ||
      (t->count && !t->entries))
    return nullptr;
  return t;
}

// The table the object defines itself: the symbol found must lie inside the object, so a
// table of another module (the program's, found first in the global scope) never counts.
const PLAT_RESOURCE_TABLE* own_table(const LoadedObject& o) {
  void* handle = o.program ? dlopen(nullptr, RTLD_LAZY)
                           : dlopen(o.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  void* symbol = dlsym(handle, kPlatResourceSymbol);
  dlclose(handle);
  if (!symbol || !module_holds(o, symbol)) return nullptr;
  return checked(static_cast<const PLAT_RESOURCE_TABLE*>(symbol));
}

std::string last_component(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Whether a module name (a file name, with or without a folder or the ".so" ending)
// names the object.
bool names_object(const char* name, const LoadedObject& o, const std::string& path) {
  std::string wanted = name;
  for (char& c : wanted)
    if (c == '\\') c = '/';
  if (wanted.find('/') != std::string::npos) return same_file(wanted, path);
  const std::string file = last_component(path);
  if (strcasecmp(file.c_str(), wanted.c_str()) == 0) return true;
  return !o.program && strcasecmp(file.c_str(), (wanted + ".so").c_str()) == 0;
}

}  // namespace

HINSTANCE program_module() { return reinterpret_cast<HINSTANCE>(kProgramModule); }

const PLAT_RESOURCE_TABLE* module_table(HINSTANCE module) {
  const auto handle = reinterpret_cast<uintptr_t>(module ? module : program_module());
  {
    std::lock_guard<std::mutex> lock(named_lock());
    for (const NamedTable& n : named_tables())
      if (reinterpret_cast<uintptr_t>(n.table) == handle) return n.table;
  }
  for (const LoadedObject& o : loaded_objects()) {
    if (o.program ? handle == kProgramModule : (o.base == handle && o.base != 0))
      return own_table(o);
  }
  return nullptr;
}

std::string module_path(HINSTANCE module) {
  const auto handle = reinterpret_cast<uintptr_t>(module ? module : program_module());
  if (handle == kProgramModule) return plat_program_path();
  for (const LoadedObject& o : loaded_objects())
    if (!o.program && o.base == handle && o.base != 0) return o.path;
  return {};
}

HINSTANCE module_of_file(const char* path) {
  if (!path || !*path) return nullptr;
  std::string wanted = path;
  for (char& c : wanted)
    if (c == '\\') c = '/';
  if (same_file(wanted, plat_program_path())) return program_module();
  for (const LoadedObject& o : loaded_objects())
    if (!o.program && o.base != 0 && same_file(wanted, o.path))
      return reinterpret_cast<HINSTANCE>(o.base);
  return nullptr;
}

}  // namespace platwin

using namespace platwin;

bool plat_register_named_resources(const char* module_name, const PLAT_RESOURCE_TABLE* table) {
  if (!module_name || !*module_name || !checked(table)) return false;
  std::lock_guard<std::mutex> lock(named_lock());
  for (const NamedTable& n : named_tables())
    if (strcasecmp(n.name.c_str(), module_name) == 0 || n.table == table) return false;
  named_tables().push_back({module_name, table});
  return true;
}

HINSTANCE GetModuleHandle(const char* name) {
  if (!name) return program_module();
  if (!*name) return nullptr;
  {
    std::lock_guard<std::mutex> lock(named_lock());
    for (const NamedTable& n : named_tables())
      if (strcasecmp(n.name.c_str(), name) == 0)
        return reinterpret_cast<HINSTANCE>(const_cast<PLAT_RESOURCE_TABLE*>(n.table));
  }
  const std::string program = plat_program_path();
  for (const LoadedObject& o : loaded_objects()) {
    if (o.program) {
      if (names_object(name, o, program)) return program_module();
    } else if (o.base != 0 && !o.path.empty() && names_object(name, o, o.path)) {
      return reinterpret_cast<HINSTANCE>(o.base);
    }
  }
  return nullptr;
}

DWORD GetModuleFileName(HINSTANCE module, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const std::string path = module_path(module);
  if (path.empty()) {
    buffer[0] = '\0';
    return 0;
  }
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}
