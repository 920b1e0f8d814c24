#pragma once
// The version fields of VPD and FRU after an image was written to flash:
// the "V" keywords of both ports' VPD with a new "RV" checksum, and the FRU
// version fields of the ZMI2592 board.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ports/zv_api_records.h"

// The FRU EEPROM of the ZMI2592 board and its status register.
inline constexpr std::uint16_t DEV_ADDR_FRU = 0xa0;
inline constexpr std::uint16_t UPDATE_ZMI2592_FRU_VPD = 0x2000;
inline constexpr std::size_t MAX_FRU_SIZE = 36;
inline constexpr std::uint16_t OFFSET_ZVFCFW = 0x406;
inline constexpr std::uint16_t OFFSET_ZVFCEFI = 0x42a;
inline constexpr std::uint16_t OFFSET_ZVFCFCODE = 0x44e;
inline constexpr std::uint16_t OFFSET_ZVFCBIOS = 0x472;
inline constexpr std::uint16_t ZV_FRU_STATUS_DEV = 0xe0;
inline constexpr std::uint16_t ZV_FRU_STATUS_READ_ADDR = 0;
inline constexpr std::uint16_t ZV_FRU_STATUS_WRITE_ADDR = 1;
inline constexpr std::uint8_t ZV_FRU_STATUS_BIT = 0x10;

// Rewrites "V1", "V3", "V4", "V5" of the port's VPD and of its sibling's from
// the image just written to region, with a new "RV" checksum. 0, or 1 (or
// the status of the first port's VPD read) on failure.
std::uint32_t zvfcapi_update_vpd_versions(zv_priv_db* pdb, const std::uint8_t* image, std::uint32_t size,
                                          std::uint32_t region);
// Writes the FRU version fields of the images in a write of region 0x01 or
// 0x07; 0, 1 when a firmware write holds no firmware, or the I2C status.
std::uint32_t zvfcapi_fill_and_update_fru_versions(zv_priv_db* pdb, const std::uint8_t* image, std::uint32_t size,
                                                   std::uint32_t region);
// Clears, then sets, the FRU status bit.
std::uint32_t zvfcapi_pulse_fru_status(zv_priv_db* pdb);

namespace zv::fcdrv {

// The version and checksum passes on a VPD in memory: false when the VPD
// has no end tag within its bytes (nothing is then to be written).
bool rewrite_vpd_versions(std::span<std::uint8_t> vpd, std::span<const std::uint8_t> image, std::uint32_t region);

// A FRU version field: "V:<version>,D:00000000,A:Y,T:<type>", a leading '0'
// or space of the version dropped, zero-filled to MAX_FRU_SIZE.
std::array<std::uint8_t, MAX_FRU_SIZE> fru_field(const char* version, char type);

}  // namespace zv::fcdrv
