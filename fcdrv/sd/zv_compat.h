#pragma once
// Two small routines of the older ioctl-based interface that still work.
#include <cstdint>

// An 8-byte SCSI LUN: four 2-byte addressing levels, first level first.
struct lun_8byte_t {
  std::uint8_t first[2];
  std::uint8_t second[2];
  std::uint8_t third[2];
  std::uint8_t fourth[2];
};
static_assert(sizeof(lun_8byte_t) == 8);

// 1 when all eight bytes of the name are 0, else 0.
std::uint32_t zvfcapi_is_wwn_zero(const std::uint8_t wwn[8]);
// The LUN of the first addressing level by its address method (bits 7-6 of
// byte 0): peripheral, flat space (14 bits) or logical unit; 0xFFFFFFFF for
// the extended method.
std::uint32_t zvfcapi_get_lun_addr(const lun_8byte_t* plun);
