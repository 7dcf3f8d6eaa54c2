// Installable drivers: a registry of driver procs by name and the open handles.
#include "platform/drivers.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/msvideo_jpeg.h"
#include "platform/profile.h"



struct PlatDriver {
  PlatDriverProcs procs;
  void* instance;
};

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, PlatDriverProcs> drivers;
  std::set<HDRVR> open;
  Registry() { drivers[TARVIK_SOFTWARE_DRIVER] = *plat_software_jpeg_driver(); }
  // Handles still open when the process ends (a driver that refused to close) are let go;
  // their drivers are not called any more.
  ~Registry() {
    for (HDRVR d : open) delete d;
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// The driver a name is installed as: the setting, else the built-in default.
std::string installed_driver(const char* driver_name, const char* section_name) {
  const char* deflt = "";
  std::string name = driver_name;
  for (char& c : name) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
  if (name == "msvideo") deflt = TARVIK_SOFTWARE_DRIVER;
  char value[256];
  // A marker that no setting uses tells a missing key from an empty value.
  const char* missing = "\x01";
  GetPrivateProfileString(section_name ? section_name : "drivers32", driver_name, missing, value, sizeof value,
                          "system.ini");
  if (value[0] == '\x01' && value[1] == 0) return deflt;
  return value;
}

}  // namespace

void plat_register_driver(const char* name, const PlatDriverProcs* procs) {
  if (!name) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (procs) r.drivers[name] = *procs;
  else r.drivers.erase(name);
}

HDRVR OpenDriver(const char* driver_name, const char* section_name, intptr_t open_parameter) {
  if (!driver_name) return nullptr;
  std::string installed = installed_driver(driver_name, section_name);
  if (installed.empty()) return nullptr;
  Registry& r = registry();
  PlatDriverProcs procs;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.drivers.find(installed);
    if (it == r.drivers.end()) return nullptr;
    procs = it->second;
  }
  if (!procs.open || !procs.message) return nullptr;
  void* instance = procs.open(open_parameter);
  if (!instance) return nullptr;
  HDRVR d = new PlatDriver{procs, instance};
  std::lock_guard<std::mutex> hold(r.lock);
  r.open.insert(d);
  return d;
}

namespace {

bool is_open(HDRVR d) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.open.count(d) != 0;
}

}  // namespace

intptr_t SendDriverMessage(HDRVR d, uint32_t message, intptr_t first, intptr_t second) {
  if (!d || !is_open(d)) return -1;
  return d->procs.message(d->instance, message, first, second);
}

intptr_t CloseDriver(HDRVR d, intptr_t, intptr_t) {
  if (!d || !is_open(d)) return 0;
  if (d->procs.close && d->procs.close(d->instance) != 0) return 0;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    r.open.erase(d);
  }
  delete d;
  return 1;
}
