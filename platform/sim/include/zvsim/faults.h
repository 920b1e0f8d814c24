#pragma once
// Faults the simulated host injects and the call log, generic over the
// simulated drivers: a request is named by its driver kind ("fc", "cna" for
// the converged channel, "nic", "iscsi", "ild" ...) and the driver's own name
// of the request (a callback number, "0x03/3", "ILDGetChipInfo"). Both live
// in the state directory, so a test can set them for, and read them from,
// another process. A host description can carry faults too; one set here
// takes the place of the described one for its request.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "zvsim/callbacks.h"

namespace zvsim {

struct Request {
  std::string driver;
  std::string request;
  // A management callback: driver "fc" or "cna", the callback number.
  static Request of(Channel ch, std::uint64_t callback_id);
  // A SCSI command a Fibre Channel target received: driver "fc-scsi", the
  // target's port name as 16 lower-case hexadecimal digits, "/0x" and the
  // operation code in two ("5000025a1e900001/0x12" for an INQUIRY).
  static Request scsi(const std::uint8_t* target_wwpn, std::uint8_t operation);
  // A flash write that changes bytes of a layout region: driver "fc-flash",
  // "write/0x" and the region's code in two digits ("write/0x76"). Its status
  // answers that chunk, so nothing of the chunk is written.
  static Request flash_write(std::uint8_t region);
  std::string key() const { return driver + ":" + request; }
  bool operator==(const Request&) const = default;
};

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
  // Only this many calls get the status (after `after` and the busy ones);
  // later calls are answered normally again. None: every later call.
  std::optional<std::uint32_t> times = std::nullopt;
};

// What a driver does with one call, after counting it.
struct Verdict {
  enum class Kind { answer, status, answer_with_status, invoke_result };
  Kind kind = Kind::answer;
  std::uint32_t value = 0;  // the driver status or the invocation's result
};

struct Host;

class Faults {
 public:
  // Takes effect from the next call: after and busy count from there.
  static void set(const Request& r, const CallbackFault& fault);
  // Back to normal answers for this request (a described fault stays off too).
  static void clear(const Request& r);
  // Calls of this request since the last reset, whatever they answered.
  static std::uint64_t calls(const Request& r);
  // Counts a call that no fault applies to.
  static void count(const Request& r);
  // Every request counted since the last reset, by its key ("fc:60"), with
  // its count.
  static std::map<std::string, std::uint64_t> counted();

  static void set(Channel ch, std::uint64_t callback_id, const CallbackFault& fault) {
    set(Request::of(ch, callback_id), fault);
  }
  static void clear(Channel ch, std::uint64_t callback_id) { clear(Request::of(ch, callback_id)); }
  static std::uint64_t calls(Channel ch, std::uint64_t callback_id) { return calls(Request::of(ch, callback_id)); }
  // vmk_MgmtUserInit of this channel fails with code.
  static void fail_open(Channel ch, std::uint32_t code);
  // Forgets every fault set here and every counter; described faults apply
  // again from the start.
  static void reset();

  // A simulated driver's side: counts the call and says what to answer.
  static Verdict on_call(const Host& host, const Request& r);
};

}  // namespace zvsim
