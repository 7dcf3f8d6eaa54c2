// The printers of win.ini in the settings directory: [devices] NAME=DRIVER,PORT, the
// default printer [windows] device=NAME,DRIVER,PORT, and each printer's section [NAME]
// with its resolution and printable area. Every field is checked; an entry that cannot be
// used is left out with a line saying why. Without a usable entry the built-in PostScript
// printer writes files.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/win/text.h"
#include "platform/win/print_internal.h"

namespace platwin {

namespace {

constexpr const char* kDevicesSection = "devices";
constexpr const char* kWindowsSection = "windows";
constexpr const char* kDeviceKey = "device";
constexpr const char* kDpiKey = "Dpi";
constexpr const char* kWidthKey = "Width";
constexpr const char* kHeightKey = "Height";
constexpr const char* kLeftKey = "Left";
constexpr const char* kTopKey = "Top";

// The built-in printer: PostScript into files, US Letter (8.5 x 11 inches) at 300 dots
// per inch with a quarter-inch margin on every side.
constexpr const char* kBuiltInName = "PostScript";
constexpr const char* kBuiltInDriver = "PostScript";
constexpr const char* kFilePort = "FILE:";
constexpr const char* kQueuePrefix = "lp:";
constexpr int kDefaultDpi = 300;
constexpr int kPrinterDefaultWidth = 2400, kPrinterDefaultHeight = 3150;
constexpr int kDefaultLeft = 75, kDefaultTop = 75;

// Limits that keep every sum of the page's sizes and offsets in range.
constexpr int kMostDpi = 9600;
constexpr int kMostPixels = 1 << 20;
// More printers than anyone configures; the rest are not read.
constexpr size_t kMostPrinters = 256;
// Longest value read; a longer one is refused rather than cut.
constexpr uint32_t kValueBuffer = 8192;
constexpr uint32_t kMostKeyList = 1 << 20;
// A value no line can hold stands for a missing key.
constexpr const char* kMissing = "\n";

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// The value of a key, false when it is missing; a value too long is "too long".
bool read_value(const char* section, const char* key, std::string* value, bool* too_long) {
  std::vector<char> buffer(kValueBuffer);
  const uint32_t n = GetProfileString(section, key, kMissing, buffer.data(), kValueBuffer);
  *too_long = n >= kValueBuffer - 1;
  value->assign(buffer.data(), n);
  return *value != kMissing;
}

// The keys of a section, in file order, each once (names compare without regard to case).
std::vector<std::string> section_keys(const char* section) {
  std::vector<std::string> keys;
  for (uint32_t size = kValueBuffer; size <= kMostKeyList; size *= 2) {
    std::vector<char> buffer(size);
    const uint32_t n = GetProfileString(section, nullptr, "", buffer.data(), size);
    // A list that does not fit is cut at size - 2.
    if (n + 2 >= size && size < kMostKeyList) continue;
    for (const char* p = buffer.data(); p < buffer.data() + n && *p; p += std::strlen(p) + 1) {
      const std::string key(p);
      bool seen = false;
      for (const std::string& k : keys) seen = seen || lstrcmpi(k.c_str(), key.c_str()) == 0;
      if (!seen) keys.push_back(key);
    }
    break;
  }
  return keys;
}

bool parse_count(const std::string& text, int lowest, int highest, int* out) {
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < lowest || v > highest) return false;
  *out = v;
  return true;
}

// The port's kind and what it names; false for a port that names nothing.
bool classify_port(Printer* p, std::string* why) {
  const std::string& port = p->port;
  if (port.empty()) {
    *why = "no port";
    return false;
  }
  if (lstrcmpi(port.c_str(), kFilePort) == 0) {
    p->port_kind = PortKind::kFile;
    return true;
  }
  const size_t prefix = std::strlen(kQueuePrefix);
  if (port.size() >= prefix && lstrcmpi(port.substr(0, prefix).c_str(), kQueuePrefix) == 0) {
    p->port_kind = PortKind::kQueue;
    p->target = port.substr(prefix);
    if (p->target.empty()) {
      *why = "the port \"" + port + "\" names no queue";
      return false;
    }
    return true;
  }
  p->port_kind = PortKind::kPath;
  p->target = port;
  return true;
}

// The printer's section: each key given must be a whole number in its range; a key not
// given takes the built-in printer's value.
bool read_geometry(Printer* p, std::string* why) {
  struct Field {
    const char* key;
    int* value;
    int lowest, highest;
  };
  p->dpi = kDefaultDpi;
  p->width = kPrinterDefaultWidth;
  p->height = kPrinterDefaultHeight;
  p->left = kDefaultLeft;
  p->top = kDefaultTop;
  const Field fields[] = {{kDpiKey, &p->dpi, 1, kMostDpi},
                          {kWidthKey, &p->width, 1, kMostPixels},
                          {kHeightKey, &p->height, 1, kMostPixels},
                          {kLeftKey, &p->left, 0, kMostPixels},
                          {kTopKey, &p->top, 0, kMostPixels}};
  for (const Field& f : fields) {
    std::string text;
    bool too_long = false;
    if (!read_value(p->name.c_str(), f.key, &text, &too_long)) continue;
    text = trim(text);
    if (too_long || !parse_count(text, f.lowest, f.highest, f.value)) {
      *why = std::string(f.key) + " \"" + (too_long ? text.substr(0, 16) + "..." : text) +
             "\" is not a whole number from " + std::to_string(f.lowest) + " to " +
             std::to_string(f.highest);
      return false;
    }
  }
  return true;
}

// "DRIVER,PORT": the driver up to the first comma, the port all the rest (a path may hold
// commas), both without surrounding blanks.
bool split_driver_port(const std::string& value, Printer* p, std::string* why) {
  const size_t comma = value.find(',');
  if (comma == std::string::npos) {
    *why = "\"" + value + "\" is not DRIVER,PORT";
    return false;
  }
  p->driver = trim(value.substr(0, comma));
  p->port = trim(value.substr(comma + 1));
  if (p->driver.empty()) {
    *why = "no driver";
    return false;
  }
  return true;
}

bool complete(Printer* p, std::string* why) {
  return classify_port(p, why) && read_geometry(p, why);
}

Printer built_in() {
  Printer p;
  p.name = kBuiltInName;
  p.driver = kBuiltInDriver;
  p.port = kFilePort;
  p.port_kind = PortKind::kFile;
  p.dpi = kDefaultDpi;
  p.width = kPrinterDefaultWidth;
  p.height = kPrinterDefaultHeight;
  p.left = kDefaultLeft;
  p.top = kDefaultTop;
  return p;
}

void refuse(PrinterConfig* config, const std::string& where, const std::string& why) {
  config->problems.push_back("win.ini: " + where + ": " + why + "; not used");
}

}  // namespace

std::string printer_description(const Printer& p) { return p.name + " on " + p.port; }

PrinterConfig read_printer_config() {
  PrinterConfig config;
  std::vector<std::string> names = section_keys(kDevicesSection);
  if (names.size() > kMostPrinters) {
    config.problems.push_back("win.ini: [devices] lists more than " +
                              std::to_string(kMostPrinters) + " printers; the rest are not used");
    names.resize(kMostPrinters);
  }
  for (const std::string& name : names) {
    Printer p;
    p.name = trim(name);
    std::string value, why;
    bool too_long = false;
    read_value(kDevicesSection, name.c_str(), &value, &too_long);
    const std::string where = "printer \"" + p.name + "\"";
    if (too_long) {
      refuse(&config, where, "its entry is too long");
      continue;
    }
    if (!split_driver_port(value, &p, &why) || !complete(&p, &why)) {
      refuse(&config, where, why);
      continue;
    }
    config.printers.push_back(p);
  }

  // The default printer: the device line's printer (replacing a listed one of its name),
  // else the first listed.
  std::string device;
  bool too_long = false;
  bool have_default = false;
  if (read_value(kWindowsSection, kDeviceKey, &device, &too_long)) {
    Printer p;
    std::string why;
    const size_t comma = device.find(',');
    p.name = trim(device.substr(0, comma));
    if (too_long) {
      why = "the entry is too long";
    } else if (comma == std::string::npos || p.name.empty()) {
      why = "\"" + device + "\" is not NAME,DRIVER,PORT";
    }
    if (why.empty() && split_driver_port(device.substr(comma + 1), &p, &why) && complete(&p, &why)) {
      auto same = std::find_if(config.printers.begin(), config.printers.end(),
                               [&](const Printer& q) { return lstrcmpi(q.name.c_str(), p.name.c_str()) == 0; });
      if (same == config.printers.end()) {
        config.printers.insert(config.printers.begin(), p);
        same = config.printers.begin();
      } else {
        *same = p;
      }
      config.default_index = size_t(same - config.printers.begin());
      have_default = true;
    } else {
      refuse(&config, "[windows] device", why);
    }
  }
  if (config.printers.empty()) config.printers.push_back(built_in());
  if (!have_default) config.default_index = 0;
  return config;
}

}  // namespace platwin
