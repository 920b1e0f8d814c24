#pragma once
// A driver whose answers are the fuzzer's input, for targets that run an
// entry point end to end: each callback record the library sends gets the
// next bytes of the input after its host number, status word included, and
// a record the input does not reach keeps what the library put there. One
// listed and open port serves as the entry points' device.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ports/zv_api_records.h"

namespace fuzzdrv {

inline void check(bool ok) {
  if (!ok) std::abort();
}

// Answers the coming callbacks from data.
void feed(const std::uint8_t* data, std::size_t size);

// Lists one port of the chip and interface type with a hardware record and
// opens it; returns its handle. close_port lists nothing again.
std::int32_t open_port(std::uint16_t device_id, std::uint16_t interface_type, std::uint64_t running_fw_attributes);
void close_port();

// A record of 0xEE bytes, so fields an entry point leaves alone show.
template <typename Record>
Record marked() {
  Record r;
  std::memset(&r, 0xEE, sizeof r);
  return r;
}

// Whether n bytes of the record at field are all 0xEE still.
inline bool unwritten(const void* field, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(field);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0xEE) return false;
  return true;
}

// Whether a status of the driver counts as an answer in the port queries.
inline bool port_answered(std::uint32_t status) { return status == 0 || status == 7 || status == 8; }

// Whether an entry point's result reports the driver's refusal: its
// translation, or any failure where that would read as success.
bool failed_with(std::uint32_t rc, std::uint32_t driver_status);

// The status words of the records answered since the last feed, in order.
const std::vector<std::uint32_t>& statuses();

}  // namespace fuzzdrv
