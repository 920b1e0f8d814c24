#pragma once
// How the driver names a LUN: by SCSI numbers or by the target's port name.
// Wire layouts, packed and little-endian.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

struct EXT_SCSI_ADDR {
  std::uint16_t Bus;
  std::uint16_t Target;
  std::uint16_t Lun;
};

struct EXT_FC_SCSI_ADDR {
  std::uint8_t WWNN[8];
  std::uint8_t WWPN[8];
  std::uint8_t Id[4];
  std::uint16_t Lun;
};

#pragma pack(pop)

static_assert(sizeof(EXT_SCSI_ADDR) == 6);
static_assert(offsetof(EXT_SCSI_ADDR, Target) == 2 && offsetof(EXT_SCSI_ADDR, Lun) == 4);
static_assert(sizeof(EXT_FC_SCSI_ADDR) == 22);
static_assert(offsetof(EXT_FC_SCSI_ADDR, WWPN) == 8 && offsetof(EXT_FC_SCSI_ADDR, Id) == 16 &&
              offsetof(EXT_FC_SCSI_ADDR, Lun) == 20);
