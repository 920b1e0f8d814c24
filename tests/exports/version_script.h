#pragma once
// A deliverable as the build names it, and the names its version script
// lists as global: the export tests read both.
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace zvtest {

struct Deliverable {
  const char* name;
  const char* library;
  const char* map;
};

// The names of the version script's global section.
inline std::set<std::string> listed(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::set<std::string> names;
  auto g = text.find("global:");
  if (g == std::string::npos) return names;
  auto l = text.find("local:", g);
  std::string word;
  for (char c : text.substr(g + 7, l - g - 7)) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word.push_back(c);
    } else {
      if (c == ';' && !word.empty()) names.insert(word);
      if (!std::isspace(static_cast<unsigned char>(c)) || c == ';') word.clear();
    }
  }
  return names;
}

}  // namespace zvtest
