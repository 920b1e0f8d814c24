#pragma once
// Boot code: the chain of expansion-ROM images in a port's flash, the file
// checks and patches that precede a boot-code update, the checksums of
// images and parameter blocks, and the port's boot settings.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sdmgt.h"

// The values of one image header (in memory only).
struct BOOTCODEHEADERVALS {
  const std::uint8_t* pBootcodeHdr;
  const std::uint8_t* pPciDataStruct;
  std::uint32_t length;
  std::uint16_t vendorId;
  std::uint16_t deviceId;
  std::uint8_t codeType;
  std::uint8_t revMajor;
  std::uint8_t revMinor;
  std::uint8_t indicator;
};

// A port's boot settings and boot-code versions; naturally aligned (140 bytes).
struct BOOTCODEINFOISCSI {
  std::uint16_t Flags;
  std::uint8_t PriID;
  std::uint32_t PriLUN[2];
  std::uint8_t SecID;
  std::uint32_t SecLUN[2];
  std::uint8_t MajorVer;
  std::uint8_t MinorVer;
  char FullVersion[80];
  std::uint8_t BootcodeValid;
  std::uint8_t FCBootPorts;
  std::uint8_t Reserved[32];
};
static_assert(sizeof(BOOTCODEINFOISCSI) == 140);
static_assert(offsetof(BOOTCODEINFOISCSI, PriLUN) == 4);
static_assert(offsetof(BOOTCODEINFOISCSI, SecID) == 12);
static_assert(offsetof(BOOTCODEINFOISCSI, SecLUN) == 16);
static_assert(offsetof(BOOTCODEINFOISCSI, MajorVer) == 24);
static_assert(offsetof(BOOTCODEINFOISCSI, FullVersion) == 26);
static_assert(offsetof(BOOTCODEINFOISCSI, BootcodeValid) == 106);

namespace isdm {

inline constexpr std::uint32_t kBootCodeArea = 0x0D000000;
inline constexpr std::int32_t kBootCodeRegionIndex = 9;
inline constexpr std::uint32_t kBootHeaderRead = 120;
inline constexpr std::uint32_t kBootChunk = 16384;
inline constexpr std::uint32_t kNoSleepBetweenFlash = 0x40;
inline constexpr std::uint8_t kLastImage = 0x80;

// One image header read from bytes, every field within them; false when the
// bytes hold no header (no signature, length 0, or a PCI data structure
// whose first 24 bytes lie beyond). level is the boot-code level byte, 0
// when it lies beyond.
bool bootcode_header(std::span<const std::uint8_t> bytes, BOOTCODEHEADERVALS* values, std::uint8_t* level);
// Suitability of an image for a port of this model, as the header check
// judges it.
SDMGT_STATUS bootcode_suits(std::int32_t model, const BOOTCODEHEADERVALS& values, std::uint8_t level,
                            bool check_device, std::int32_t trace_device);
// The version text after the marker in an x86 BIOS image, at most 79
// characters; empty when there is no marker.
void bootcode_version_text(std::span<const std::uint8_t> image, char* out, std::size_t out_size);
// The 8-bit sum of bytes.
std::uint8_t byte_sum(std::span<const std::uint8_t> bytes);
// zvutil_GetBootcodeHeaderByTypeOrPosition and zvutil_GetBootcodeVersion
// that also tell a flash that could not be read (*unread set, when given)
// from one that holds no such image: a port's boot code taken as missing
// when it was only unread would have its settings saved as those of a port
// without any.
SDMGT_STATUS bootcode_header_in_flash(SDMGT_HANDLE device, BOOTCODEHEADERVALS* values, std::int32_t code_type,
                                      std::int32_t alt_code_type, std::int32_t position, std::uint32_t* image_offset,
                                      bool* unread);
SDMGT_STATUS bootcode_version(SDMGT_HANDLE device, std::uint8_t* kind, std::uint8_t* major, std::uint8_t* minor,
                              char* full_version, bool* unread);

}  // namespace isdm

extern "C" {

SDMGT_STATUS zvutil_getBootcodeHeaderVals(SDMGT_HANDLE device, const std::uint8_t* header, BOOTCODEHEADERVALS* values);
SDMGT_STATUS zvutil_checkBootcodeHeaderVals(SDMGT_HANDLE device, const BOOTCODEHEADERVALS* values,
                                            std::int32_t check_device);
std::int32_t zvutil_modifyVendorID(SDMGT_HANDLE device, const char* input, const char* output,
                                   std::uint16_t sub_vendor_id);
std::int32_t zvutil_modifyBoardModel(SDMGT_HANDLE device, const char* input, const char* output,
                                     const char* board_model);
std::int32_t zvutil_modifyForNewBootcode(SDMGT_HANDLE device, const char* input, const char* output,
                                         const char* board_type);
SDMGT_STATUS zvutil_bufferCheckSum(const void* buffer, std::uint32_t size, std::uint16_t* checksum);
SDMGT_STATUS zvutil_bootCodeCheckSum(SDMGT_HANDLE device, const std::uint8_t* image);
SDMGT_STATUS zvutil_bootCodeCheckSumFile(SDMGT_HANDLE device, const char* path, std::uint32_t length);
SDMGT_STATUS zvutil_ValidateBootcodeHeader(SDMGT_HANDLE device, const char* path, std::uint32_t file_offset);
SDMGT_STATUS zvutil_GetBootcodeHeaderByTypeOrPosition(SDMGT_HANDLE device, BOOTCODEHEADERVALS* values,
                                                      std::int32_t code_type, std::int32_t alt_code_type,
                                                      std::int32_t position, std::uint32_t* image_offset);
// *image is allocated with izvutil_Malloc; the caller frees it with izvutil_Free.
SDMGT_STATUS zvutil_GetBootCodeImage(SDMGT_HANDLE device, std::uint8_t** image, std::int32_t code_type,
                                     std::int32_t alt_code_type, std::int32_t position);
SDMGT_STATUS zvutil_GetBootcodeInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info);
SDMGT_STATUS zvutil_GetBootcodeVersion(SDMGT_HANDLE device, std::uint8_t* kind, std::uint8_t* major,
                                       std::uint8_t* minor, char* full_version);

}  // extern "C"
