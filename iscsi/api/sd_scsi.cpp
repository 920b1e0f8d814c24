// SCSI commands to a LUN behind a port: REPORT LUNS (with an INQUIRY scan
// for targets that refuse it), INQUIRY, READ CAPACITY and the LUN's size in
// megabytes. Each goes through the raw pass-through, which takes the mutex.
#include <cinttypes>
#include <cstring>
#include <span>

#include "sddiag.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Builds SCSI command blocks, sends them through one pass-through call and decodes the big-endian
// answers. A REPORT LUNS that fails may fall back to probing LUN numbers one by one, and the list
// is then assembled in the caller's buffer in the same layout a target would use. The capacity
// path starts with the 10-byte command, moves to the 16-byte one when the block address does not
// fit, and reduces the result to megabytes. No state is kept here between calls; status, data and
// sense travel through the caller's arguments.
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kReadCapacity10 = 0x25;
constexpr std::uint8_t kReportLuns = 0xA0;
constexpr std::uint8_t kIllegalRequest = 5;
constexpr std::uint16_t kScanLuns = 150;
constexpr std::uint32_t kScanAnswer = 256;
constexpr std::uint32_t kListHead = 8;
constexpr std::uint32_t kListEntry = 8;
constexpr std::uint32_t kCapacity10 = 8;
constexpr std::uint32_t kCapacity16 = 32;
constexpr std::uint32_t kCapacitySense = 320;
constexpr std::uint32_t kAllBlocks = 0xFFFFFFFF;

// Yields 0 when there is no sense buffer or it is shorter than 3 bytes, so a caller that passes
// none never matches kIllegalRequest.
std::uint8_t sense_key(const std::uint8_t* sense, std::uint32_t length) {
  return sense != nullptr && length > 2 ? sense[2] & 0x0F : 0;
}

SDMGT_STATUS inquiry(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, std::uint8_t* buffer, std::uint32_t length,
                     std::uint8_t* sense, std::uint32_t sense_length) {
  // Byte 4 is the allocation length, capped at the 36 bytes of standard INQUIRY data: a 256-byte
  // buffer asks for 36, a 20-byte one for 20.
  std::uint8_t cdb[6] = {kInquiry, 0, 0, 0, static_cast<std::uint8_t>(length < 36 ? length : 36), 0};
  return SDSendScsiPassThruiSCSI(device, lun, cdb, sizeof cdb, nullptr, 0, buffer, length, sense, sense_length);
}

// Probes LUNs 0 to 149 and writes a REPORT LUNS style list. `first` is the status of the refused
// command, handed back when the probe finds nothing.
SDMGT_STATUS scan(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, std::uint8_t* buffer, std::uint32_t length,
                  std::uint8_t* sense, std::uint32_t sense_length, SDMGT_STATUS first) {
  std::uint32_t count = 0;
  bool short_buffer = false;
  for (std::uint16_t n = 0; n < kScanLuns; ++n) {
    SCSIADDRISCSI at = *lun;
    at.Lun = n;
    std::uint8_t answer[kScanAnswer] = {};
    // The status has to be tested first: `answer` starts zeroed, and a zero first byte reads as a
    // connected device. No sense buffer is passed, so a failed probe leaves the caller's sense
    // data alone.
    if (inquiry(device, &at, answer, sizeof answer, nullptr, 0) != SDMGT_NONE || !isdm::lun_present(answer)) continue;
    // The end of this entry, header included: the third LUN needs 8 + 8 * 3 = 32 bytes.
    const std::uint64_t end = kListHead + std::uint64_t{kListEntry} * (count + 1);
    if (buffer != nullptr && length >= end) {
      std::uint8_t* entry = buffer + kListHead + kListEntry * count;
      std::memset(entry, 0, kListEntry);
      entry[1] = static_cast<std::uint8_t>(n);
    } else {
      short_buffer = true;
    }
    // Counted even when it was not stored, so the length written below tells the caller how much
    // room the full list takes.
    ++count;
  }
  if (count == 0) return first;
  // The list length leaves out the 8-byte header. With three LUNs and a 24-byte buffer, two
  // entries are stored, the length says 24 and the result is SDMGT_BUFFER_TOO_SMALL.
  if (buffer != nullptr && length > 3) zv::write_be<std::uint32_t>(std::span<std::uint8_t>(buffer, 4), 0, kListEntry * count);
  // The sense data still describes the refused REPORT LUNS, which no longer matches the result.
  if (sense != nullptr) std::memset(sense, 0, sense_length);
  return short_buffer ? SDMGT_BUFFER_TOO_SMALL : SDMGT_API_BUILT_DATA;
}

// Every block counts, the last one included, in 64 bits: a 1 GiB LUN is
// 1024 MB. A byte count past 64 bits reads as the largest value.
std::uint64_t megabytes(std::uint64_t last, std::uint64_t block) {
  if (block == 0) return 0;
  // The first test keeps last + 1 from wrapping to 0; the division then checks the product without
  // computing it.
  const bool wraps = last == UINT64_MAX || last + 1 > UINT64_MAX / block;
  return wraps ? UINT64_MAX : ((last + 1) * block) >> 20;
}

}  // namespace

namespace isdm {

// A connected peripheral, or the one form that reports itself as not
// connected but names a device in byte 1.
bool lun_present(std::span<const std::uint8_t> inquiry) {
  std::uint8_t first = 0, second = 0;
  if (!zv::read_u8(inquiry, 0, first)) return false;
  zv::read_u8(inquiry, 1, second);
  // The top three bits are the peripheral qualifier. 0x00 is present, 0x7F is not, and 0x20 counts
  // only with a nonzero byte 1.
  return (first & 0xE0) == 0 || (first == 0x20 && second != 0);
}

bool read_capacity10(std::span<const std::uint8_t> answer, std::uint64_t* last, std::uint64_t* block) {
  std::uint32_t l = 0, b = 0;
  // Both fields are read before either output is set, so a short answer leaves the caller's values
  // unchanged.
  if (!zv::read_u32_be(answer, 0, l) || !zv::read_u32_be(answer, 4, b)) return false;
  *last = l;
  *block = b;
  return true;
}

// Here the last block address takes 8 bytes, which moves the block length to offset 8.
bool read_capacity16(std::span<const std::uint8_t> answer, std::uint64_t* last, std::uint64_t* block) {
  std::uint64_t l = 0;
  std::uint32_t b = 0;
  if (!zv::read_be(answer, 0, l) || !zv::read_u32_be(answer, 8, b)) return false;
  *last = l;
  *block = b;
  return true;
}

void fill_capacity(std::uint64_t last, std::uint64_t block, CAPACITYISCSI* out) {
  out->LastBlock = last;
  out->BlockLength = block;
  const std::uint64_t mb = megabytes(last, block);
  // Sizes too large for 32 bits saturate at 0xFFFFFFFF, the value SDSendReadMBCapacity tests for
  // afterwards.
  out->SizeMB = mb >= 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(mb);
}

}  // namespace isdm

extern "C" {

ZV_API SDMGT_STATUS SDSendScsiInquiryCmdiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, std::uint8_t* buffer,
                                              std::uint32_t length, std::uint8_t* sense, std::uint32_t sense_length) {
  return inquiry(device, lun, buffer, length, sense, sense_length);
}

ZV_API SDMGT_STATUS SDSendScsiReadCapacityCmdiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun,
                                                   std::uint8_t* buffer, std::uint32_t length, std::uint8_t* sense,
                                                   std::uint32_t sense_length) {
  std::uint8_t cdb[10] = {kReadCapacity10};
  return SDSendScsiPassThruiSCSI(device, lun, cdb, sizeof cdb, nullptr, 0, buffer, length, sense, sense_length);
}

ZV_API SDMGT_STATUS SDSendScsiReportLunsCmdiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, std::uint8_t* buffer,
                                                 std::uint32_t length, std::uint8_t* sense,
                                                 std::uint32_t sense_length) {
  // Checked here because scan() copies *lun.
  if (lun == nullptr) return SDMGT_INVALID_PARAMETER;
  std::uint8_t cdb[12] = {kReportLuns};
  // Bytes 6 to 9 of the command hold the allocation length, high byte first.
  zv::write_be<std::uint32_t>(std::span<std::uint8_t>(cdb), 6, length);
  const SDMGT_STATUS rc =
      SDSendScsiPassThruiSCSI(device, lun, cdb, sizeof cdb, nullptr, 0, buffer, length, sense, sense_length);
  if (rc == SDMGT_NONE) return rc;
  // A check condition leads to the scan only when its key is illegal request; other failures go on
  // to the scan as well.
  if (rc == SDMGT_SCSISTAT_CHECK_CONDITION && sense_key(sense, sense_length) != kIllegalRequest) return rc;
  return scan(device, lun, buffer, length, sense, sense_length, rc);
}

ZV_API SDMGT_STATUS SDSendReadMBCapacity(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, CAPACITYISCSI* out) {
  if (lun == nullptr || out == nullptr) return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  *out = CAPACITYISCSI{};
  std::uint8_t answer[kCapacity10] = {};
  std::uint8_t sense[kCapacitySense] = {};
  SDMGT_STATUS rc = SDSendScsiReadCapacityCmdiSCSI(device, lun, answer, sizeof answer, sense, sizeof sense);
  // One retry gets past a condition that a target reports once, such as a unit attention.
  if (rc != SDMGT_NONE) rc = SDSendScsiReadCapacityCmdiSCSI(device, lun, answer, sizeof answer, sense, sizeof sense);
  if (rc != SDMGT_NONE) {
    if (rc == SDMGT_SCSISTAT_CHECK_CONDITION && (sense[0] == 0x72 || sense[0] == 0x73))
      ISDM_TRACE(dev, 0x50, "SDSendReadMBCapacity: READ CAPACITY check condition, sense key %#x\n", sense[2] & 0x0F);
    else
      ISDM_TRACE(dev, 0x50, "SDSendReadMBCapacity: READ CAPACITY failed, rc = %#x\n", rc);
    return rc;
  }
  std::uint64_t last = 0, block = 0;
  isdm::read_capacity10(answer, &last, &block);
  // READ CAPACITY(10) answers 0xFFFFFFFF when the last block address does not fit in 32 bits.
  if (last == kAllBlocks) {
    std::uint8_t answer16[kCapacity16] = {};
    // Cleared so that the bytes traced below cannot be left over from the 10-byte command.
    std::memset(sense, 0, sizeof sense);
    rc = zvutil_SendScsiReadCapacity16(device, lun, answer16, sizeof answer16, sense, sizeof sense);
    if (rc != SDMGT_NONE) {
      if (rc == SDMGT_SCSISTAT_CHECK_CONDITION)
        ISDM_TRACE(dev, 0x50, "SDSendReadMBCapacity: READ CAPACITY(16) sense key %#x, ASC %#x, ASCQ %#x\n",
                   sense[2] & 0x0F, sense[12], sense[13]);
      return rc;
    }
    isdm::read_capacity16(answer16, &last, &block);
  }
  isdm::fill_capacity(last, block, out);
  // The record holds only the saturated size, so the trace works out the 64-bit figure again. The
  // call still succeeds.
  if (out->SizeMB == kAllBlocks)
    ISDM_TRACE(dev, 0x50, "LUN Size Exceeds Mbytes 32 bit field: %" PRIu64 "\n", megabytes(last, block));
  return rc;
}

}  // extern "C"
