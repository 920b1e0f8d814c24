#pragma once
// Driver statuses of the native Fibre Channel driver and their translation.
// One row per driver status carries both what the device-management API and
// what the SNIA API make of it, so the two translations cannot drift apart.
#include <cstdint>
#include <ctime>  // hbaapi.h uses struct tm without declaring it

#include <hbaapi.h>

#include "sdmapi.h"

// The `status` word the driver sets in every callback record. 25 and 26 are
// not defined.
inline constexpr std::uint32_t EXT_STATUS_OK = 0;
inline constexpr std::uint32_t EXT_STATUS_ERR = 1;
inline constexpr std::uint32_t EXT_STATUS_BUSY = 2;
inline constexpr std::uint32_t EXT_STATUS_PENDING = 3;
inline constexpr std::uint32_t EXT_STATUS_SUSPENDED = 4;
inline constexpr std::uint32_t EXT_STATUS_RETRY_PENDING = 5;
inline constexpr std::uint32_t EXT_STATUS_INVALID_PARAM = 6;
inline constexpr std::uint32_t EXT_STATUS_DATA_OVERRUN = 7;
inline constexpr std::uint32_t EXT_STATUS_DATA_UNDERRUN = 8;
inline constexpr std::uint32_t EXT_STATUS_DEV_NOT_FOUND = 9;
inline constexpr std::uint32_t EXT_STATUS_COPY_ERR = 10;
inline constexpr std::uint32_t EXT_STATUS_MAILBOX = 11;
inline constexpr std::uint32_t EXT_STATUS_UNSUPPORTED_SUBCODE = 12;
inline constexpr std::uint32_t EXT_STATUS_UNSUPPORTED_VERSION = 13;
inline constexpr std::uint32_t EXT_STATUS_MS_NO_RESPONSE = 14;
inline constexpr std::uint32_t EXT_STATUS_SCSI_STATUS = 15;
inline constexpr std::uint32_t EXT_STATUS_BUFFER_TOO_SMALL = 16;
inline constexpr std::uint32_t EXT_STATUS_NO_MEMORY = 17;
inline constexpr std::uint32_t EXT_STATUS_UNKNOWN = 18;
inline constexpr std::uint32_t EXT_STATUS_UNKNOWN_DSTATUS = 19;
inline constexpr std::uint32_t EXT_STATUS_INVALID_REQUEST = 20;
inline constexpr std::uint32_t EXT_STATUS_DEVICE_NOT_READY = 21;
inline constexpr std::uint32_t EXT_STATUS_DEVICE_OFFLINE = 22;
inline constexpr std::uint32_t EXT_STATUS_HBA_NOT_READY = 23;
inline constexpr std::uint32_t EXT_STATUS_HBA_QUEUE_FULL = 24;
inline constexpr std::uint32_t EXT_STATUS_NOT_SUPPORTED = 27;
inline constexpr std::uint32_t EXT_STATUS_INVALID_CFG = 28;
inline constexpr std::uint32_t EXT_STATUS_DMA_ERR = 29;
inline constexpr std::uint32_t EXT_STATUS_TIMEOUT = 30;
inline constexpr std::uint32_t EXT_STATUS_THREAD_FAILED = 31;
inline constexpr std::uint32_t EXT_STATUS_DATA_CMP_FAILED = 32;
inline constexpr std::uint32_t EXT_STATUS_FW_DUMP_FILE = 33;

// Detail status with EXT_STATUS_SCSI_STATUS: its low byte is the target's
// SCSI status byte; the upper 24 bits mean nothing here.
inline constexpr std::uint32_t EXT_DSTATUS_GOOD = 0x00;
inline constexpr std::uint32_t EXT_DSTATUS_CHECK_CONDITION = 0x02;
inline constexpr std::uint32_t EXT_DSTATUS_CONDITION_MET = 0x04;
inline constexpr std::uint32_t EXT_DSTATUS_BUSY = 0x08;
inline constexpr std::uint32_t EXT_DSTATUS_INTERMEDIATE = 0x10;
inline constexpr std::uint32_t EXT_DSTATUS_INTERMEDIATE_COND_MET = 0x14;
inline constexpr std::uint32_t EXT_DSTATUS_RESERVATION_CONFLICT = 0x18;
inline constexpr std::uint32_t EXT_DSTATUS_COMMAND_TERMINATED = 0x22;
inline constexpr std::uint32_t EXT_DSTATUS_QUEUE_FULL = 0x28;

namespace zv::fcdrv {

// What one driver status (or, with EXT_STATUS_SCSI_STATUS, one SCSI status
// byte) means to each API.
struct StatusMeaning {
  SDMGT_STATUS sdm;
  HBA_STATUS capi;
};

StatusMeaning driver_status_meaning(std::uint32_t ext_stat, std::uint32_t ext_dstat);

// A data overrun or underrun still brings the driver's answer.
constexpr bool is_residue(std::uint32_t status) {
  return status == EXT_STATUS_DATA_OVERRUN || status == EXT_STATUS_DATA_UNDERRUN;
}

// Driver statuses 0, 7 (data overrun) and 8 (data underrun) bring the answer.
constexpr bool answered(std::uint32_t status) { return status == EXT_STATUS_OK || is_residue(status); }

}  // namespace zv::fcdrv
