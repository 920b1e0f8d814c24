#pragma once
// Firmware, boot-code and option-ROM updates of a port and the progress
// texts of an update.
#include <cstdint>

#include "sdmgt.h"
#include "zvfu.h"

extern "C" {

// option: 31 an option-ROM file, 6 the boot code, any other the firmware.
SDMGT_STATUS SDUpdateiSCSIFW(SDMGT_HANDLE device, const char* path, std::uint32_t option);
SDMGT_STATUS SDUpdateiSCSIFWv2(SDMGT_HANDLE device, const char* path, std::uint32_t option,
                               ZVFU_UPDATE_STATUS_HANDLER progress);
// The text of progress step `step` into length bytes, zero-padded; a text
// that fills them has no terminator; an unknown step gives an empty text.
SDMGT_STATUS SDGetFlashUpdateMessage(std::uint32_t step, std::uint32_t length, char* buffer);

}  // extern "C"
