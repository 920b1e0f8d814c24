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

// option: 31 an option-ROM file, 6 the boot code, any other the firmware.
SDMGT_STATUS SDUpdateiSCSIFW(SDMGT_HANDLE device, const char* path, std::uint32_t option);
SDMGT_STATUS SDUpdateiSCSIFWv2(SDMGT_HANDLE device, const char* path, std::uint32_t option,
                               ZVFU_UPDATE_STATUS_HANDLER progress);
// The text of progress step `step` into length bytes, zero-padded; a text
// that fills them has no terminator; an unknown step gives an empty text.
SDMGT_STATUS SDGetFlashUpdateMessage(std::uint32_t step, std::uint32_t length, char* buffer);

}  // extern "C"
