#pragma once
// What reached a simulated switch after a mark in its log, the link's upkeep
// left out: the pings and the session's keep-alive (an SML get of
// Oper.Switch.Nop, on the older platform a utility no-op the switch logs as
// "identify") come when the clock says, not when a test asks, and a loaded
// machine or a slow call moves them into any test's window. So does a
// session the library opens again on its own after four pings went missing
// (a stalled switch thread is enough): it logs in, asks for identification
// and features and registers for its notifications, pings and session magic
// once more. None of that is the call a test made.

#include <cstddef>
#include <string>
#include <vector>

namespace zvswtest {

// The older platform's no-op also asks for the switch's version; no call a
// test checks this way sends one.
inline bool keep_alive(const std::string& line) {
  return line.find("ping") != std::string::npos || line == "get Oper.Switch.Nop" || line == "identify";
}

// Where a session's opening starts: its login, or in a log of the SML
// requests alone the first two items of its feature query.
inline bool opening_starts(const std::vector<std::string>& log, std::size_t i) {
  if (log[i].rfind("login ", 0) == 0) return true;
  return log[i] == "get Oper.Switch.DomainID" && i + 1 < log.size() && log[i + 1] == "get Oper.UserPort.0.0.AsicType";
}

// What a session's opening sends, in its order: the login and
// identification, the feature query, then the settings (the registrations of
// its notifications, the session magic, the ping period and the pings'
// registration) and, for a session that delivers events, the registrations
// it restores. Once the settings began, reads are a caller's again; once the
// pings are registered, only registrations follow.
struct Opening {
  bool settings = false;
  bool pings = false;
  bool part(const std::string& line) {
    auto starts = [&line](const char* text) { return line.rfind(text, 0) == 0; };
    if (starts("register ") || starts("set Notify.")) {
      settings = true;
      if (starts("set Notify.Switch.Ping.")) pings = true;
      return true;
    }
    if (pings) return false;
    if (starts("set Cmd.Switch.SessionMagic.") || starts("set Cmd.Switch.PingTimer.")) {
      settings = true;
      return true;
    }
    if (settings) return false;
    if (starts("login ") || line == "identify") return true;
    const std::string feature = "Feature";
    if (starts("get Oper.Switch.") && line.size() > feature.size() &&
        line.compare(line.size() - feature.size(), feature.size(), feature) == 0)
      return true;
    for (const char* exact :
         {"get Oper.Switch.DomainID", "get Oper.UserPort.0.0.AsicType", "get Config.Zoning.MergeMode",
          "get Config.Switch.NonSW2Legacy", "get Config.Switch.TransparentMode", "get Oper.Switch.FTFailovers"})
      if (line == exact) return true;
    return false;
  }
};

inline std::vector<std::string> requests_since(const std::vector<std::string>& log, std::size_t mark) {
  std::vector<std::string> out;
  std::size_t i = mark;
  while (i < log.size()) {
    if (opening_starts(log, i)) {
      Opening opening;
      while (i < log.size() && (keep_alive(log[i]) || opening.part(log[i]))) ++i;
      continue;
    }
    if (!keep_alive(log[i])) out.push_back(log[i]);
    ++i;
  }
  return out;
}

}  // namespace zvswtest
