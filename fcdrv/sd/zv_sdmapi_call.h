#pragma once
// The frame of one device-management entry point: its debug lines read
// "name(handle): ...", the entry at mask bit 0x02 and failures at 0x04, and
// it finds the port of the caller's handle; and the status and chip tests
// the entry points share.
#include <cstdint>
#include <span>

#include "sdmapi.h"
#include "ports/zv_api_records.h"
#include "debug/zv_err.h"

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
  // Lines with two decimal numbers: text number more second.
  void error(const char* text, std::uint64_t number, const char* more, std::uint64_t second) const;
  void note(const char* text, std::uint64_t number, const char* more, std::uint64_t second) const;
  // Bytes dumped under a line at mask bit 0x02 (check conditions at 0x04).
  void dump(std::uint32_t mask, const char* text, const void* bytes, std::uint64_t count) const;
  // Traces "): exiting, status=" and returns ret.
  SDMGT_STATUS exit(SDMGT_STATUS ret) const;
  // A failure line, then the exit; returns ret.
  SDMGT_STATUS fail(SDMGT_STATUS ret, const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const;

 private:
  void line(std::uint32_t mask, const char* text, std::uint64_t number, std::uint8_t radix) const;
  void line(std::uint32_t mask, const char* text, std::uint64_t number, const char* more, std::uint64_t second) const;

  const char* func_name_;
  std::int32_t device_;
};

inline zv_priv_db* port_of_handle(int device) {
  return zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(device));
}

// A driver status as the device-management API reports it, with the detail
// status where the driver gave one. A status other than 0 is never success,
// even where the translation would read one (a SCSI status with a good
// detail, which no call here expects): it is then unknown.
SDMGT_STATUS sdm_status(std::uint32_t ext_stat, std::uint32_t ext_dstat = 0);

// Whether the port's chip is one of these PCI device IDs. A port without a
// hardware record has no chip to serve it.
bool chip_is_one_of(const zv_priv_db* pdb, std::span<const std::uint16_t> device_ids);

// Driver statuses 0, 7 (data overrun) and 8 (data underrun) are success to
// most entry points; any other is a failure, translated with the detail status.
SDMGT_STATUS xlate_residue_ok(std::uint32_t status, std::uint32_t detail);

}  // namespace zv::fcdrv
