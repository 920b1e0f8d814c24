#pragma once
// What the simulated Fibre Channel driver was asked to do to the hardware:
// every flash transfer, reset and capability change, in call order. It lives
// in the state directory beside the faults, so a test reads what another
// process asked for.
#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

// One flash callback as the driver received it.
struct FlashCall {
  bool write = false;
  std::string adapter;  // serial number of the adapter whose flash it reached
  std::uint64_t host_no = 0;
  std::uint64_t region_len = 0;  // the whole transfer
  std::uint64_t start = 0;
  std::uint64_t offset = 0;  // of this chunk from start
  std::uint64_t length = 0;  // of this chunk
  bool operator==(const FlashCall&) const = default;
};

// One reset the driver carried out (a refused or faulted call is not one).
struct ResetCall {
  std::uint64_t host_no = 0;
  std::uint32_t sub_code = 0;
  bool operator==(const ResetCall&) const = default;
};

// One capability query or change.
struct CapsCall {
  std::uint64_t host_no = 0;
  std::uint32_t sub_code = 0;  // 1 read, 2 set
  std::uint64_t capabilities = 0;
  std::uint32_t outage = 0;
  bool operator==(const CapsCall&) const = default;
};

class DriverLog {
 public:
  static std::vector<FlashCall> flash();
  static std::vector<ResetCall> resets();
  static std::vector<CapsCall> caps();
  // Forgets everything logged so far.
  static void clear();

  // The simulated driver's side.
  static void add(const FlashCall& c);
  static void add(const ResetCall& c);
  static void add(const CapsCall& c);
};

}  // namespace zvsim
