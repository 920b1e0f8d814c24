#pragma once
// A signal the simulated Fibre Channel driver sends to the process that calls
// it, at a chosen request: so a test can interrupt a command at each of its
// driver requests in turn, the earliest included, without timing anything.
// The setting and the count live in the state directory, so a test sets them
// for another process.
#include <cstdint>

namespace zvsim {

class FcSignal {
 public:
  // From now on, the request numbered at (counted from 1 over every
  // management callback of the Fibre Channel and converged channels, in
  // every process) is answered, then the signal is sent to the calling
  // process. at 0 sends nothing, and only counts.
  static void set(std::uint64_t at, int signal);
  // Sends nothing any more; the count starts again.
  static void clear() { set(0, 0); }
  // Requests counted since the last set.
  static std::uint64_t requests();
};

namespace detail {

// The driver's side: counts one answered request and sends the signal when
// it is the chosen one.
void after_fc_request();

}  // namespace detail

}  // namespace zvsim
