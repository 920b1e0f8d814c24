#pragma once
// A rehearsal of an update (its flash region writes withheld) must leave the
// simulated host as it was: a change it cannot withhold (an NVRAM or VPD
// write, a reset, a parameter write, a flash write through another call)
// would reach the adapter once in the rehearsal and again for real. While a
// watch lives, the host's state directory, the driver's resets, capability
// settings and state-changing requests are read as each outermost rehearsal
// begins and ends, and every difference is kept as a leak, named by what
// changed.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "failure_matrix.h"
#include "optrom/regionio.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace zvtest {

class RehearsalWatch {
 public:
  // kept: leaks() holds them; at_once: each also fails the running test.
  enum class Report { kept, at_once };
  // A watch made while another lives takes its place until it ends.
  explicit RehearsalWatch(Report report = Report::kept) : report_(report), outer_(current()) {
    current() = this;
    zv::optrom::watch_withheld(&RehearsalWatch::seen);
  }
  ~RehearsalWatch() {
    current() = outer_;
    if (outer_ == nullptr) zv::optrom::watch_withheld(nullptr);
  }
  RehearsalWatch(const RehearsalWatch&) = delete;
  RehearsalWatch& operator=(const RehearsalWatch&) = delete;

  int rehearsals() const { return rehearsals_; }
  const std::vector<std::string>& leaks() const { return leaks_; }
  // Forgets what was seen so far.
  void clear() {
    rehearsals_ = 0;
    leaks_.clear();
  }

  // The Fibre Channel driver's requests that change an adapter: a flash,
  // NVRAM or VPD write, a firmware reset, the RNID, port parameter and QoS
  // settings, a statistics reset, a D-port test.
  static const std::vector<std::string>& changing_requests() {
    static const std::vector<std::string> keys = {"fc:22", "fc:24", "fc:26", "fc:27", "fc:49",
                                                  "fc:51", "fc:52", "fc:61", "fc:62"};
    return keys;
  }

 private:
  struct Mark {
    matrix::State state;
    std::size_t resets = 0;
    std::size_t capability_sets = 0;
    std::map<std::string, std::uint64_t> changes;
  };

  static RehearsalWatch*& current() {
    static RehearsalWatch* watch = nullptr;
    return watch;
  }

  static Mark mark() {
    Mark m;
    if (const char* dir = std::getenv("ZV_SIM_STATE")) m.state = matrix::read_state(dir);
    m.resets = zvsim::DriverLog::resets().size();
    for (const zvsim::CapsCall& c : zvsim::DriverLog::caps())
      if (c.sub_code == 2) ++m.capability_sets;
    const std::map<std::string, std::uint64_t> counted = zvsim::Faults::counted();
    for (const std::string& key : changing_requests())
      if (const auto it = counted.find(key); it != counted.end()) m.changes[key] = it->second;
    return m;
  }

  static void seen(bool begins) {
    RehearsalWatch* w = current();
    if (w == nullptr) return;
    if (begins) {
      ++w->rehearsals_;
      w->before_ = mark();
      return;
    }
    const Mark after = mark();
    std::string what;
    if (after.state != w->before_.state) what += " host state: " + matrix::state_difference(w->before_.state, after.state);
    if (after.resets != w->before_.resets) what += " a reset;";
    if (after.capability_sets != w->before_.capability_sets) what += " the flash update capabilities set;";
    for (const auto& [key, calls] : after.changes) {
      const auto was = w->before_.changes.find(key);
      const std::uint64_t before = was == w->before_.changes.end() ? 0 : was->second;
      if (calls != before) what += " " + std::to_string(calls - before) + " x " + key + ";";
    }
    if (what.empty()) return;
    w->leaks_.push_back("rehearsal " + std::to_string(w->rehearsals_) + " changed" + what);
    if (w->report_ == Report::at_once) ADD_FAILURE() << w->leaks_.back();
  }

  Report report_;
  RehearsalWatch* outer_;
  int rehearsals_ = 0;
  std::vector<std::string> leaks_;
  Mark before_;
};

}  // namespace zvtest
