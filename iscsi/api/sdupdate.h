#pragma once
// Firmware, boot-code and option-ROM updates of a port and the progress
// texts of an update.
#include <cstddef>
#include <cstdint>

#include "sdmgt.h"
#include "zvfu.h"

// The versions of every component of a flash file or a card's flash: twenty
// texts in the flash-update library's order.
struct ISDM_FW_IMAGE_VERSIONS {
  char MultiBootVersion[32];
  char MultiBootVersionF2[32];
  char FCFirmwareVersion[32];
  char FCoEFirmwareVersion[32];
  char NICFirmwareVersion[32];
  char NicBiosBoot[32];
  char NicFCodeBoot[32];
  char NicEFIBoot[32];
  char FCBiosBoot[32];
  char FCFCodeBoot[32];
  char FCEFIBoot[32];
  char FCoEBiosBoot[32];
  char FCoEFCodeBoot[32];
  char FCoEEFIBoot[32];
  char iSCSIBiosBoot[32];
  char iSCSIFCodeBoot[32];
  char iSCSIEFIBoot[32];
  char CRBInit[32];
  char PegTune[32];
  char BootLoader[32];
};
static_assert(sizeof(ISDM_FW_IMAGE_VERSIONS) == 640 && offsetof(ISDM_FW_IMAGE_VERSIONS, BootLoader) == 608);

// A first-generation image file's model (0x4010, 0x4022 or 0x4032) and
// version text.
struct ISDM_IMAGE_MODEL {
  std::uint32_t model;
  char version[32];
};
static_assert(sizeof(ISDM_IMAGE_MODEL) == 36 && offsetof(ISDM_IMAGE_MODEL, version) == 4);

// An image file's versions: the package of a Gen2 file, the firmware of a
// first-generation one. Both are 16 characters with no room for a terminator.
struct ISDM_FILE_IMAGE_VERSION {
  char PackageVersion[16];
  char FirmwareVersion[16];
};
static_assert(sizeof(ISDM_FILE_IMAGE_VERSION) == 32 && offsetof(ISDM_FILE_IMAGE_VERSION, FirmwareVersion) == 16);

// The boot images in a Gen2 port's flash; "NA" for one not found.
struct ISDM_BOOT_VERSIONS {
  char BIOS[16];
  char FCode[16];
  char EFI[16];
};
static_assert(sizeof(ISDM_BOOT_VERSIONS) == 48 && offsetof(ISDM_BOOT_VERSIONS, EFI) == 32);

extern "C" {

// Copies the library's texts (at most 23 characters each) into the API's record.
void xferZvfuVerToIsdmVer(const ZVFU_FW_IMAGE_VERSIONS* from, ISDM_FW_IMAGE_VERSIONS* to);
// The versions inside a flash file, in a buffer or read whole from path;
// the library's status comes back unchanged.
SDMGT_STATUS SDGetBufferFlashVersions(std::uint32_t length, std::uint8_t* buffer, ISDM_FW_IMAGE_VERSIONS* out);
SDMGT_STATUS SDGetFileFlashVersions(ISDM_FW_IMAGE_VERSIONS* out, const char* path);
// 1 when `left` bytes from image hold a PCI expansion-ROM image whose data
// structure lies inside them; the header and data-structure offsets out.
std::int32_t GetPCIHeaderAndData(const std::uint8_t* image, std::uint32_t left, const std::uint8_t** header,
                                 const std::uint8_t** data);

// Compare a Gen2 adapter's flash with a flash file (or its bytes); the
// caller's buffer stays the caller's.
SDMGT_STATUS SDValidateCardFlashiSCSI(SDMGT_HANDLE device, const char* path);
SDMGT_STATUS SDValidateCardFlashiSCSIBuffer(SDMGT_HANDLE device, std::uint32_t length, std::uint8_t* buffer);
// The model and version of a first-generation image file; `reserved` is unused.
SDMGT_STATUS SDGetImageModel(SDMGT_HANDLE reserved, const char* path, ISDM_IMAGE_MODEL* out);
// The version of an image file meant for a port of `model`.
SDMGT_STATUS SDGetFileImageVerV2(std::uint32_t model, const char* path, ISDM_FILE_IMAGE_VERSION* out);
// The BIOS, FCode and EFI versions of the boot chain in a Gen2 port's flash.
SDMGT_STATUS SDGetiSCSIBootVersions(SDMGT_HANDLE device, ISDM_BOOT_VERSIONS* out);
// The versions in a Gen2 adapter's flash.
SDMGT_STATUS SDGetCNACardVersions(SDMGT_HANDLE device, ISDM_FW_IMAGE_VERSIONS* out);
// The adapters a flash file is meant for: at most `capacity` entries and a
// chip text of at most min(text_capacity, 24) bytes with its terminator.
SDMGT_STATUS SDGetFlashFileSupportedAdapterInfo(const char* path, ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY* entries,
                                                std::uint32_t capacity, std::uint32_t* count, char* chips,
                                                std::uint32_t text_capacity);

// option: 31 an option-ROM file, 6 the boot code, any other the firmware.
SDMGT_STATUS SDUpdateiSCSIFW(SDMGT_HANDLE device, const char* path, std::uint32_t option);
SDMGT_STATUS SDUpdateiSCSIFWv2(SDMGT_HANDLE device, const char* path, std::uint32_t option,
                               ZVFU_UPDATE_STATUS_HANDLER progress);
// The text of progress step `step` into length bytes, zero-padded; a text
// that fills them has no terminator; an unknown step gives an empty text.
SDMGT_STATUS SDGetFlashUpdateMessage(std::uint32_t step, std::uint32_t length, char* buffer);

}  // extern "C"

namespace isdm {

// The texts of the expansion-ROM chain in `bytes` (a Gen2 port's boot
// region): SDMGT_UNKNOWN when an image is malformed, has no length or runs
// past the bytes; the texts found before it stay.
SDMGT_STATUS boot_chain_versions(std::int32_t trace, const std::uint8_t* bytes, std::uint32_t n,
                                 ISDM_BOOT_VERSIONS* out);
// The firmware version of a first-generation image file meant for `model`
// (0x4010, 0x4022, 0x4032) when its signature fits.
SDMGT_STATUS first_gen_file_version(std::uint32_t model, const std::uint8_t* file, std::uint32_t length,
                                    ISDM_FILE_IMAGE_VERSION* out);

}  // namespace isdm
