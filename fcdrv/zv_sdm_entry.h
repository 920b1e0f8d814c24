#pragma once
// What the device-management entry points share: their debug lines, the
// chip test.
#include <cstdint>
#include <span>

#include "sdmapi.h"
#include "zv_api_records.h"

namespace zv::fcdrv {

// The debug lines of one entry point, each "name(device): text": its entry
// and exit at mask bit 0x02 and its failures at 0x04.
class EntryTrace {
 public:
  EntryTrace(const char* name, std::int32_t device);
  EntryTrace(const EntryTrace&) = delete;
  EntryTrace& operator=(const EntryTrace&) = delete;

  // A failure line, then the exit; returns status.
  SDMGT_STATUS fail(SDMGT_STATUS status, const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const;
  // A failure line the call goes on after.
  void error(const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const;
  // The exit line; returns status.
  SDMGT_STATUS exit(SDMGT_STATUS status) const;
  // A line of progress at mask bit 0x02.
  void note(const char* text, std::uint64_t number = 0, std::uint8_t radix = 0) const;

  // The open port of the device handle; nullptr (traced as "): get pdb
  // failed.") when it is not open.
  zv_priv_db* port() const;

 private:
  void line(std::uint32_t level, const char* text, std::uint64_t number, std::uint8_t radix) const;

  const char* name_;
  std::int32_t device_;
};

// A driver status as the device-management API reports it, with the detail
// status where the driver gave one. A status other than 0 is never success,
// even where the translation would read one (a SCSI status with a good
// detail, which no call here expects): it is then unknown.
SDMGT_STATUS sdm_status(std::uint32_t ext_stat, std::uint32_t ext_dstat = 0);

// Whether the port's chip is one of these PCI device IDs. A port without a
// hardware record has no chip to serve it.
bool chip_is_one_of(const zv_priv_db* pdb, std::span<const std::uint16_t> device_ids);

}  // namespace zv::fcdrv
