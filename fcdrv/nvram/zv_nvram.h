#pragma once
// The settings inside a port's NVRAM image: where each one lives, and reading
// or changing one in an image the caller holds. Nothing here calls the driver.
#include <array>
#include <cstdint>
#include <span>

#include "sdmapi.h"

// Size of the image for every chip family this library serves.
inline constexpr std::uint32_t MAX_NVRAM_SIZE_KXC24XX = 512;

// Offset entry of a setting that has no place in this image layout.
inline constexpr std::uint32_t ZV_NVRAM_NO_LOCATION = 0xdeaddead;

// Indexed by EnumNVRAMVar: byte offset of the little-endian 32-bit word that
// holds the setting (not always a multiple of 4), the position of the
// setting's lowest bit in that word, and its width in bits.
extern const std::array<std::uint32_t, NVRAMVarEnd> zv_nvram_offset_24xx;
extern const std::array<std::uint32_t, NVRAMVarEnd> zv_nvram_bit_loc_24xx;
extern const std::array<std::uint32_t, NVRAMVarEnd> zv_nvram_bit_len_24xx;
// Entry n is 2^n - 1, indexed by a width.
extern const std::array<std::uint32_t, 33> zv_nvram_bitmask;

// nvar is any number a caller passed, range-checked here. A caller holding a
// bare image pointer passes {pointer, MAX_NVRAM_SIZE_KXC24XX}, or an empty
// span for a null pointer.

// The value of setting nvar in the image; 0 for a number above
// NVRAMVarEnableDPort, a setting without a place, or an image too short to
// hold the setting's word.
std::uint32_t zvfcapi_get_nvram_param(std::span<const std::uint8_t> nvram, std::uint32_t nvar);

// Stores setto into setting nvar, cut to the setting's width; the rest of the
// word keeps its bits and the checksum word is left as it is.
// NVRAMVarId takes setto's four bytes as a text: from its first zero byte on
// the identifier is zeros. EXT_STATUS_OK, also for a setting without a place
// (nothing changes); EXT_STATUS_INVALID_PARAM for a number above
// NVRAMVarEnableDPort or an image too short to hold the setting's word.
std::uint32_t zvfcapi_set_nvram_param(std::span<std::uint8_t> nvram, std::uint32_t nvar, std::uint32_t setto);

namespace zv::fcdrv {

// Rewrites the last whole little-endian 32-bit word of the image so that all
// its whole words sum to 0 modulo 2^32; bytes after the last whole word stay.
// False, and nothing written, when the image holds no whole word.
bool set_nvram_checksum(std::span<std::uint8_t> nvram);

}  // namespace zv::fcdrv
