#pragma once
// What reached a simulated switch after a mark in its log, keep-alives left
// out: the link's pings and the agent's Nop on an idle link come when the
// clock says, not when a test asks, and a loaded machine moves them into any
// test's window.

#include <cstddef>
#include <string>
#include <vector>

namespace zvswtest {

inline bool keep_alive(const std::string& line) {
  return line.find("ping") != std::string::npos || line == "get Oper.Switch.Nop";
}

inline std::vector<std::string> requests_since(const std::vector<std::string>& log, std::size_t mark) {
  std::vector<std::string> out;
  for (std::size_t i = mark; i < log.size(); ++i)
    if (!keep_alive(log[i])) out.push_back(log[i]);
  return out;
}

}  // namespace zvswtest
