#pragma once
// The simulated iSCSI driver: the character nodes the host's iSCSI functions
// name, and the extended-ioctl requests sent on them, served behind the
// device-node seam. What it was asked and the faults it injects live in the
// state directory, so a test reads and sets them for another process.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zv/devnode.h"

namespace zvsim {

// One request as the driver saw it, in the header form it arrived in.
struct IscsiRequestSeen {
  std::uint32_t code = 0;     // the ioctl request code as it arrived
  std::uint32_t request = 0;  // the request number it stands for
  std::uint32_t form = 0;     // header bytes: 106, or 108 / 116 on a 2.4 kernel
  std::uint32_t sub_code = 0;
  std::uint32_t instance = 0;
  std::uint32_t hba_select = 0;
  std::uint32_t addr_mode = 0;
  std::uint32_t reserved = 0;
  std::uint32_t request_len = 0;
  std::uint32_t response_len = 0;
  std::string function;  // id of the function HbaSelect named; empty: none
  // Internal Get Data and Set Data (sub-code 1): what the flash record names.
  std::uint32_t address = 0;
  std::uint32_t options = 0;
  std::uint32_t data_length = 0;
  std::uint32_t area_type = 0;
  // A mailbox command written (Set Data of area type 0x83), or the one whose
  // status a read of that area gives back: its first word, so a test can
  // pick one command among the mailbox requests; 0 otherwise.
  std::uint32_t mailbox = 0;
  bool operator==(const IscsiRequestSeen&) const = default;
};

// What the driver does to one request number and sub-code, counted in calls
// from when it is set: `after` normal answers, then `busy` answers of
// `busy_status`, then every later call gets the rest.
struct IscsiFault {
  std::uint32_t after = 0;
  std::uint32_t busy = 0;
  std::uint32_t busy_status = 2;  // 2, 10, 21, 23 or 24
  // This driver status and detail status in place of the answer, or with it
  // (a data overrun 7 or underrun 8 comes with its data).
  std::optional<std::uint32_t> status;
  std::uint32_t detail = 0;
  bool with_answer = false;
  // The ioctl fails with this errno although the header says all is well.
  std::optional<std::int32_t> ioctl_errno;
  // The ioctl itself returns this positive driver code, the request left
  // unanswered and the header's status 0.
  std::optional<std::int32_t> ioctl_return;
  // The returned ResponseLen, whatever was written.
  std::optional<std::uint32_t> response_len;
  // The second vendor status word.
  std::optional<std::uint32_t> vendor_status;
  // After a raw flash write (Set Data of type 0x8E) that succeeded, the byte
  // this far into the written data is inverted, as a flash that keeps a bad bit.
  std::optional<std::uint32_t> flip_byte;
  // Only the flash requests (0x10 and 0x11, sub-code 1) naming this address
  // word (type byte and offset) are faulted; `after` counts those alone.
  std::optional<std::uint32_t> address;
  // With the mailbox's address (0x83000000): only the requests that send
  // this mailbox command or read its status back are faulted, counted
  // apart from the other commands (an NVRAM write apart from an NVRAM read).
  std::optional<std::uint32_t> mailbox;
  // Only this many calls get the fault (after `after` and the busy ones);
  // later calls are answered normally again. None: every later call.
  std::optional<std::uint32_t> times;
};

// A node the driver's sysfs entry was turned into.
struct MadeNode {
  std::int32_t dir = 0;
  std::string name;
  std::uint32_t mode = 0;
  std::uint64_t dev = 0;
};

class IscsiDriver {
 public:
  // "0xff/0": the request number and the sub-code.
  static std::string key(std::uint32_t request, std::uint32_t sub_code);
  static void set_fault(std::uint32_t request, std::uint32_t sub_code, const IscsiFault& fault);
  // Forgets every fault and counter, and the port count override.
  static void reset_faults();
  // Raises `signal` in the process that makes the driver request `nth`
  // (1 the next one, whatever its number), once, after answering it: an
  // interrupt at a chosen moment of a command. Forgotten by reset_faults.
  static void signal_at(std::uint64_t nth, int signal);
  // The count the port-count request (0xff) answers in place of the host's
  // number of iSCSI functions; none: the host's number again.
  static void set_port_count(std::optional<std::uint16_t> count);
  static std::uint64_t calls(std::uint32_t request, std::uint32_t sub_code);
  // Every request counted since the last reset by its key ("0x10/1"), with
  // its count; a request counted by the address a fault names too
  // ("0x11/1@<address>") and the count of all requests ("any") are left out.
  static std::map<std::string, std::uint64_t> counted();
  static std::vector<IscsiRequestSeen> requests();
  static void clear_requests();
  static std::vector<MadeNode> nodes_made();
};

// The driver's entries of the device-node seam.
const zv_devnode_backend* iscsi_devnode_backend();

}  // namespace zvsim
