#pragma once
// The bytes the simulated Fibre Channel driver hands over for a function of
// the current host that the description gives only by length: its firmware
// dump, its event trace, its SerDes parameters and its converged blocks. They follow from the
// function's id, so a test compares what the system got with these.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "zvsim/host.h"

namespace zvsim {

std::vector<std::uint8_t> fw_dump_bytes(const PciFunction& f);
// As much of the trace as the driver's record holds.
std::vector<std::uint8_t> trace_bytes(const PciFunction& f);
std::vector<std::uint8_t> serdes_param_bytes(const PciFunction& f);
// The converged channel's DCBX parameter block (from the function's "dcbx"
// description: priority groups, PFC and applications in local, remote and
// current copies) and XGMAC statistics (its described counters over the
// defaults, 8-byte little-endian values), 4096 bytes each.
std::vector<std::uint8_t> dcbx_bytes(const PciFunction& f);
std::vector<std::uint8_t> xgmac_bytes(const PciFunction& f);

// The XGMAC counters in block order, each with its byte offset and the
// value it has when the description does not give one.
struct XgmacCounter {
  std::string name;
  std::size_t offset;
  std::uint64_t default_value;
};
const std::vector<XgmacCounter>& xgmac_counters();

// What the last loopback request (callback 38) to a port asked: its options
// word, iteration count, transmit length and first (at most 16) bytes sent.
struct LoopbackRequest {
  std::uint16_t options = 0;
  std::uint32_t iterations = 0;
  std::uint32_t length = 0;
  std::vector<std::uint8_t> head;
};
// Nothing when the port (a Fibre Channel function's id) was never asked.
std::optional<LoopbackRequest> last_loopback_request(const std::string& port_id);

// The ELS ECHO requests a port sent to one remote port (by its port name as
// 16 hex digits, lower case): how many, and the last one's payload.
struct EchoRequests {
  std::uint64_t count = 0;
  std::vector<std::uint8_t> last;
};
// Nothing when no ECHO went from that port to that remote port.
std::optional<EchoRequests> echo_requests(const std::string& port_id, const std::string& remote_wwpn);

// The Fibre Channel function with this id in the current host; throws
// std::out_of_range when there is none.
PciFunction fc_function(const std::string& id);

// What a port's board EDC chip was flashed with: the 64 data bytes of each
// block by block number, whether it is still in its boot loader, and the
// transfers by step ("entry", "erase", "block", "status", "validate",
// "start").
struct EdcFlash {
  std::map<std::uint16_t, std::vector<std::uint8_t>> blocks;
  bool in_boot_loader = false;
  std::map<std::string, std::uint64_t> transfers;
};
EdcFlash edc_flash(const std::string& port_id);

}  // namespace zvsim
