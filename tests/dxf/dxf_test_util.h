// Small DXF texts for tests: groups written as code/value line pairs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plotwright::dxftest {

using Groups = std::vector<std::pair<int, std::string>>;

inline std::string Text(const Groups& groups) {
  std::string s;
  for (const auto& [code, value] : groups) {
    s += std::to_string(code);
    s += "\n";
    s += value;
    s += "\n";
  }
  return s;
}

inline std::vector<char> Bytes(const std::string& s) {
  return std::vector<char>(s.begin(), s.end());
}

// A file with the given sections' groups and an EOF.
inline std::string File(std::initializer_list<Groups> parts) {
  std::string s;
  for (const auto& p : parts) s += Text(p);
  s += "0\nEOF\n";
  return s;
}

inline Groups Section(const std::string& name, const Groups& body) {
  Groups g{{0, "SECTION"}, {2, name}};
  g.insert(g.end(), body.begin(), body.end());
  g.push_back({0, "ENDSEC"});
  return g;
}

}  // namespace plotwright::dxftest
