#pragma once
// The preserving write of boot-code and firmware regions: what the adapter
// keeps across a new image (its subsystem vendor ID and the BIOS's NVRAM
// defaults), the boot image doubled on the 25xx family, and the versions
// refreshed in VPD and FRU afterwards.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sdmapi.h"
#include "ports/zv_api_records.h"

// The marker of the NVRAM defaults block inside a BIOS image: "ME", then the
// identifier text an NVRAM image opens with.
inline constexpr std::uint8_t NVRAM_DEFAULTS_OFFSET_VALUE_1 = 0x4d;
inline constexpr std::uint8_t NVRAM_DEFAULTS_OFFSET_VALUE_2 = 0x45;
inline constexpr std::uint8_t NVRAM_DEFAULTS_OFFSET_VALUE_3 = 'K';
inline constexpr std::uint8_t NVRAM_DEFAULTS_OFFSET_VALUE_4 = 'X';
inline constexpr std::uint8_t NVRAM_DEFAULTS_OFFSET_VALUE_5 = 'C';
inline constexpr std::uint8_t NVRAM_DEFAULTS_OFFSET_VALUE_6 = ' ';
// Marker positions searched are below this; the block is an NVRAM image.
inline constexpr std::size_t ZV_NVRAM_DEFAULTS_SEARCH_END = 0x1fffa;
inline constexpr std::size_t ZV_NVRAM_DEFAULTS_SIZE = 512;
// At most this many images of a boot-code chain are looked at.
inline constexpr std::size_t ZV_ROM_CHAIN_MAX_IMAGES = 10;
// The 25xx family keeps its boot image twice: the first half is copied here.
inline constexpr std::uint32_t ZV_25XX_BOOT_COPY = 0x40000;
inline constexpr std::uint32_t ZV_25XX_BOOT_DOUBLED = 0x80000;
// The board with a FRU EEPROM: the maker's subsystem vendor ID and this ID.
inline constexpr std::uint16_t ZV_ZMI2592_SUBSYSTEM_ID = 0x0175;

// Writes region (start_addr, region_size) from pBuffer after carrying the
// current content's SVID and NVRAM defaults into its BIOS images, then
// refreshes the VPD and FRU versions. A device-management status.
SDMGT_STATUS zvfcapi_preserve_update_flash(zv_priv_db* pdb, std::uint8_t* pBuffer, std::uint32_t BufferSize,
                                           std::uint32_t region, std::uint32_t start_addr, std::uint32_t region_size);

namespace zv::fcdrv {

// The edits on images in memory: when current's first image is a BIOS, its
// SVID and NVRAM defaults go into each BIOS image of image's chain, whose
// checksums are then fixed. False for a BIOS image that cannot be one (a
// length byte of 0, or a length past the end of image): nothing after it is
// edited.
bool preserve_boot_images(std::span<const std::uint8_t> current, std::span<std::uint8_t> image);

// Where the 512-byte NVRAM defaults block starts (just after "ME"), when a
// marker sits below ZV_NVRAM_DEFAULTS_SEARCH_END with the whole block after
// it inside bytes.
std::optional<std::size_t> nvram_defaults_at(std::span<const std::uint8_t> bytes);

// IS_ZMI2592: the board whose FRU keeps the image versions too.
bool is_zmi2592(const zv_hw_info& hw);

}  // namespace zv::fcdrv
