#pragma once
// Firmware, boot-code and option-ROM updates of an iSCSI port.
#include <cstdint>

#include "sdmgt.h"
#include "zvfu.h"

namespace isdm {
inline constexpr std::uint16_t kImagePrimary = 1;
inline constexpr std::uint16_t kImageSecondary = 5;
inline constexpr std::uint16_t kImageBootCode = 6;
inline constexpr std::uint16_t kImageOptionRom = 31;
inline constexpr std::uint32_t kCopyFwFlash = 0xC06A7A15;
// No flash of an iSCSI port is larger: its raw window takes 24-bit offsets.
// A larger file is no image for it and is refused before anything is
// written, its size taken whole (it would not fit the 32 bits the writes
// count in).
inline constexpr std::uint64_t kLargestImage = 0x1000000;
inline constexpr bool image_fits_flash(std::uint64_t size) { return size <= kLargestImage; }
// The model id and version text a first-chip download header states, from
// the header (0x80 bytes) alone, with no port's view of it: 0, or -1 when it
// is no download header. `trace` names the port the trace lines go to.
SDMGT_STATUS describe_download_header(std::int32_t trace, const std::uint8_t* header, std::uint32_t* model,
                                      char* version);
}  // namespace isdm

extern "C" {

typedef SDMGT_STATUS (*zvutil_HeaderCheck)(SDMGT_HANDLE device, const std::uint8_t* buffer, std::int32_t mode,
                                           std::uint32_t* model, char* version);

SDMGT_STATUS zvutil_flashZelvorFW(SDMGT_HANDLE device, const char* path, std::uint16_t image_type,
                                  std::uint32_t length, ZVFU_UPDATE_STATUS_HANDLER progress);
SDMGT_STATUS zvutil_FlashiSCSIFW(SDMGT_HANDLE device, const char* path, std::uint16_t image_type,
                                 std::uint32_t length, ZVFU_UPDATE_STATUS_HANDLER progress);
SDMGT_STATUS zvutil_UpdateFlash(SDMGT_HANDLE device, const char* path, std::uint16_t image_type,
                                std::uint32_t base_address, std::uint32_t file_offset, std::uint32_t length,
                                zvutil_HeaderCheck header_check);
SDMGT_STATUS zvutil_UpdateiSCSIROM(SDMGT_HANDLE device, const char* path);
SDMGT_STATUS zvutil_CopyFLASHFWImage(SDMGT_HANDLE device, std::uint32_t* direction);
// buffer holds at least 0x80 bytes (0x90 in mode 1); version, in mode 2,
// receives at most 31 characters and a NUL.
SDMGT_STATUS zvutil_ValidateDownloadHeader(SDMGT_HANDLE device, const std::uint8_t* buffer, std::int32_t mode,
                                           std::uint32_t* model, char* version);

}  // extern "C"
