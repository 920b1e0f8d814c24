// Small text helpers of the command-line tests.
#pragma once

#include <string>
#include <vector>

namespace zvtest {

// A command line's words as one text, for failure messages.
inline std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + " ";
  return s;
}

// How often what stands in text, overlapping places counted.
inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace zvtest
