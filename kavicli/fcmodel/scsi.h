#pragma once
// What the target and LUN discovery share for its SCSI commands.
#include <cstdint>

#include "fcmodel/devicedb.h"

namespace zvfcmodel::scsi {

constexpr std::uint32_t kInquirySize = 36;
constexpr unsigned kNotReady = 2;
constexpr unsigned kIllegalRequest = 5;
constexpr unsigned kUnitAttention = 6;

// Fixed-format sense data: the key is the low four bits of byte 2, so the
// FILEMARK, EOM and ILI bits do not hide it.
struct Sense {
  std::uint8_t bytes[80] = {};
  unsigned key() const { return bytes[2] & 0x0Fu; }
  unsigned asc() const { return bytes[12]; }
  unsigned ascq() const { return bytes[13]; }
};

// The target by its port name, and the LUN.
DESTINATIONADDRESS address_of(const SDMTarget& target, std::uint16_t lun);

// The standard 36-byte inquiry.
SDMGT_STATUS standard_inquiry(std::int32_t handle, const SDMTarget& target, std::uint16_t lun,
                              std::uint8_t (&answer)[kInquirySize], Sense& sense);

}  // namespace zvfcmodel::scsi
