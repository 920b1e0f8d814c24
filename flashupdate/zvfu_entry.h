#pragma once
// The entry points the iSCSI device library exports, for callers outside it.
// Inside the library the same operations are zv::fu's own.
#include "zvfu.h"

#ifdef __cplusplus
extern "C" {
#endif

// Entry points; the iSCSI device library exports them.
ZVFU_STATUS zvfuUpdateFirmwareImage(void* portID, uint32_t deviceID, uint32_t chipVersion, uint32_t subsysDeviceID,
                                    uint32_t subsysVendorID, const char* acAdapterModel, uint32_t bufSize,
                                    uint8_t* imageBuf);
ZVFU_STATUS zvfuUpdateFirmwareImage2(void* portID, uint32_t deviceID, uint32_t chipVersion, uint32_t subsysDeviceID,
                                     uint32_t subsysVendorID, const char* acAdapterModel, uint32_t bufSize,
                                     uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback);
ZVFU_STATUS zvfuValidateFirmwareImage(uint32_t deviceID, uint32_t ssDeviceID, uint32_t ssVendorID,
                                      uint32_t chipVersion, uint32_t imageBufSize, uint8_t* imageBuf);
ZVFU_STATUS zvfuPostValidateFirmwareImage(void* portID, uint32_t deviceID, uint32_t ssDeviceID, uint32_t ssVendorID,
                                          uint32_t chipVersion, const char* acAdapterModel, uint32_t imageBufSize,
                                          uint8_t* imageBuf);
// The caller frees *ppBuf with free().
ZVFU_STATUS zvfuMakeFlashRegionBuffer(void* portID, uint32_t deviceID, uint32_t region, uint32_t* pBufLen,
                                      uint8_t** ppBuf);

#ifdef __cplusplus
}  // extern "C"
#endif
