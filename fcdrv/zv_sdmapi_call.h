#pragma once
// The frame of one device-management entry point: its debug lines read
// "name(handle): ...", the entry at mask bit 0x02 and failures at 0x04, and
// it finds the port of the caller's handle.
#include <cstdint>

#include "sdmapi.h"
#include "zv_api_records.h"

namespace zv::fcdrv {

class EntryPoint {
 public:
  // Traces the entry.
  EntryPoint(const char* func_name, std::int32_t device);
  EntryPoint(const EntryPoint&) = delete;
  EntryPoint& operator=(const EntryPoint&) = delete;

  // The open port of the handle; nullptr (traced "): get pdb failed.") when
  // no port has it.
  zv_priv_db* port() const;

  // A failure line at mask bit 0x04, with a number when radix is not 0.
  void error(const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const;
  // A progress line at mask bit 0x02.
  void note(const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const;
  // Bytes dumped under a line at mask bit 0x02 (check conditions at 0x04).
  void dump(std::uint32_t mask, const char* text, const void* bytes, std::uint64_t count) const;
  // Traces "): exiting. ret=" and returns ret.
  SDMGT_STATUS exit(SDMGT_STATUS ret) const;

 private:
  void line(std::uint32_t mask, const char* text, std::uint64_t number, std::uint8_t radix) const;

  const char* func_name_;
  std::int32_t device_;
};

// Driver statuses 0, 7 (data overrun) and 8 (data underrun) are success to
// most entry points; any other is translated with the detail status.
SDMGT_STATUS xlate_residue_ok(std::uint32_t status, std::uint32_t detail);

}  // namespace zv::fcdrv
