#pragma once
// Faults the simulated host injects per (channel, callback id), and the call
// counters. Both live in the state directory, so a test can set them for, and
// read them from, another process. A host description can carry faults too;
// one set here takes the place of the described one for its callback.
#include <cstdint>
#include <optional>

#include "zvsim/callbacks.h"

namespace zvsim {

struct CallbackFault {
  // Answer driver status 2 (busy) to this many calls, then answer normally.
  std::uint32_t busy = 0;
  // After the busy answers: answer this driver status instead of the data.
  std::optional<std::uint32_t> status;
  // The management invocation itself returns this, record untouched
  // (0x0BAD0013: the platform found the record layouts disagree).
  std::optional<std::uint32_t> invoke_result;
  // Answer this many calls normally before the fault starts.
  std::uint32_t after = 0;
  // The status comes with the normal answer instead of in its place, as a
  // data overrun (7) or underrun (8) does.
  bool with_answer = false;
};

class Faults {
 public:
  // Takes effect from the next call: busy counts from there.
  static void set(Channel ch, std::uint64_t callback_id, const CallbackFault& fault);
  // Back to normal answers for this callback (a described fault stays off too).
  static void clear(Channel ch, std::uint64_t callback_id);
  // vmk_MgmtUserInit of this channel fails with code.
  static void fail_open(Channel ch, std::uint32_t code);
  // Invocations of this callback since the last reset, whatever they answered.
  static std::uint64_t calls(Channel ch, std::uint64_t callback_id);
  // Forgets every fault set here and every counter; described faults apply
  // again from the start.
  static void reset();
};

}  // namespace zvsim
