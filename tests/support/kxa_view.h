// One view block of a view file (".kxa") as tests write it: every key of the written form
// with a default value, in the written order; keys given replace the defaults, and a key
// given an empty value is left out. A key "extra" is appended as it stands (for lines the
// written form does not have).
#pragma once

#include <map>
#include <string>

inline std::string kxa_view_block(const std::string& name,
                                  const std::map<std::string, std::string>& keys = {}) {
  static const char* const order[][2] = {
      {"Frame", "0"},          {"RefPoint", "0 0 0"},       {"EyePoint", "0 -10 0"},
      {"TargetPoint", "0 0 0"}, {"UpVector", "0 0 1"},       {"TiltVector", "0 0 0"},
      {"EPtoScreenDis", "5"},  {"SunVector", "0 0 1"},      {"X_min", "0"},
      {"Y_min", "0"},          {"X_max", "99"},             {"Y_max", "49"},
      {"Aspect", "1"},         {"PerspFlag", "1"},          {"Ambient", "0.25"},
      {"Brightness", "1"},     {"Fog", "0"},                {"FixTarget", "0"},
      {"BasePoint", "0 0 0"},  {"BaseXVector", "1 0 0"},    {"BaseYVector", "0 0 1"}};
  std::string s = "Name = " + name + "\n";
  for (const auto& kv : order) {
    auto it = keys.find(kv[0]);
    const std::string value = it == keys.end() ? kv[1] : it->second;
    if (!value.empty()) s += std::string(kv[0]) + " = " + value + "\n";
  }
  if (auto it = keys.find("extra"); it != keys.end()) s += it->second;
  return s;
}
