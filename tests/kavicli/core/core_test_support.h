#pragma once
// Helpers of the core tests: paths under the test's system root, children
// that run a piece of the core in a process of their own, and a virtual
// clock set to a local time.
#include <pthread.h>
#include <sched.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "zv/clock.h"
#include "zvsim/fixtures.h"

namespace coretest {

// $ZV_SYSROOT followed by the built-in path.
std::string under_root(const std::string& builtin);
// Writes the file under the system root, making its directories.
void write_root_file(const std::string& builtin, const std::string& content);
std::string read_root_file(const std::string& builtin);
bool exists(const std::string& path);

struct ChildResult {
  bool exited = false;
  int code = -1;     // exit status when exited
  int signal = 0;    // terminating signal otherwise
  std::string out;   // standard output and standard error together
};
// Runs fn in a forked child whose standard output and error are collected;
// the child ends with fn's result through _exit.
ChildResult run_in_child(const std::function<int()>& fn);

// Makes a host described with this identity (the description's "identity"
// object; an empty one keeps the simulator's default) the simulated host for
// the object's lifetime, the description written at path. The simulator
// publishes the identity the operating-system layer then reads; the end puts
// the demo host back.
class SimulatedHost {
 public:
  SimulatedHost(const std::string& path, const nlohmann::json& identity);
  ~SimulatedHost();
  SimulatedHost(const SimulatedHost&) = delete;
  SimulatedHost& operator=(const SimulatedHost&) = delete;

 private:
  std::optional<zvsim::fixtures::ScopedEnv> env_;
};

// A thread waiting on a condition variable, for tests of the calls that
// broadcast it. start() returns once the thread waits; join() tells whether
// it was woken.
class ConditionWaiter {
 public:
  ConditionWaiter(pthread_cond_t* cond, pthread_mutex_t* mutex) : cond_(cond), mutex_(mutex) {}
  void start();
  bool join();

 private:
  static void* run(void* self);
  pthread_cond_t* cond_;
  pthread_mutex_t* mutex_;
  pthread_t thread_{};
  bool ready_ = false;
  bool woken_ = false;
};

// The seconds since the epoch of a local date and time.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second);

// Puts a virtual clock in place for the life of the object.
class ClockAt {
 public:
  explicit ClockAt(std::time_t when) : clock_(when) { zv::set_clock(&clock_); }
  ~ClockAt() { zv::set_clock(nullptr); }
  ClockAt(const ClockAt&) = delete;
  ClockAt& operator=(const ClockAt&) = delete;
  zv::VirtualClock& clock() { return clock_; }

 private:
  zv::VirtualClock clock_;
};

}  // namespace coretest
