#pragma once
// Routines of the engine's flash update and diagnostics paths: carrying the
// BIOS settings of the old option ROM into a new one, the version stamp in
// the adapter's I2C memory, firmware dumps, whole-file copies and reads, and
// one ELS echo.
#include <cstdint>

#include "sdmapi.h"

struct SDMDevice;

// Files larger than this are neither copied nor read.
#define ZV_CORE_FILE_LIMIT 409600000
// The private directory the firmware dump files are copied into.
#define ZV_DUMP_COPY_DIR "/tmp/zvdump"

extern "C" {

// oldImage holds at least length bytes, as newImage does; the settings of
// every x86 BIOS image of the new chain come from the old image.
int CorePreserveKXCDefaults(SDMDevice* device, const std::uint8_t* oldImage, std::uint8_t* newImage,
                            std::uint32_t length);
SDMGT_STATUS CoreUpdateVersionInI2cVpdOverAll(std::int32_t handle, std::uint16_t port, const char* version,
                                              const char* date, int kind);
SDMGT_STATUS CoreHandleVersionInI2cVpdOverAll(std::int32_t handle, int kind, const char* version, const char* date);

int CoreCopyFile(const char* source, const char* destination);
// *buffer is the caller's (free with CoreFree) as soon as it is set, also
// when the call then fails.
int CoreReadFileToBuffer(std::uint8_t** buffer, const char* path, int* size);

// text holds *size bytes: the dump, or the name of the file the driver left
// it in, which is replaced by the name of a private copy.
int CoreGetDumpDataSize(SDMDevice* device, char* text, int* size);
int CoreGetFirmwareDumpData(SDMDevice* device, std::uint8_t* buffer, std::uint32_t length);
SDMGT_STATUS CoreGetElsEchoPath(std::int32_t handle, std::uint16_t port, DESTINATIONADDRESS* destination,
                                void* request, std::uint32_t requestSize, void* response, std::uint32_t* responseSize);

}  // extern "C"
