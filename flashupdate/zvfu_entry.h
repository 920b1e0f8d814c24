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

// Versions of a flash file and of a card's flash.
ZVFU_STATUS zvfuGetFirmwareImageVersion(ZVFU_FW_IMAGE_VERSIONS* pVersions, uint32_t bufSize, uint8_t* imageBuf);
ZVFU_STATUS zvfuGetFlashVersions(void* portID, uint32_t deviceID, uint32_t chipVersion,
                                 ZVFU_FW_IMAGE_VERSIONS* pVersions);
// The adapters a flash file is for; the caller frees *cardList and *chipIDs
// with free().
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdapters(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                  uint32_t* cardCount, uint8_t* imageBuffer,
                                                  uint32_t imageBufferSize);
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV2(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                    uint32_t* cardCount, char** chipIDs, uint8_t* imageBuffer,
                                                    uint32_t imageBufferSize);
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV3(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                    uint32_t* cardCount, char** chipIDs, uint8_t* imageBuffer,
                                                    uint32_t imageBufferSize);
// Board configuration from a text of ID[0-bound]=value items; bufSize
// counts one spare byte at the end, which becomes the text's terminator.
ZVFU_STATUS zvfuUpdateBoardConfigData(void* portID, uint32_t deviceID, uint32_t subsysDeviceID,
                                      uint32_t subsysVendorID, uint32_t bufSize, char* datBuf);
ZVFU_STATUS zvfuReplaceBoardConfigData(void* portID, uint32_t deviceID, uint32_t bufSize, char* datBuf);
ZVFU_STATUS zvfuGetPortBootInfo(void* portID, uint32_t deviceID, uint32_t physicalPort, ZVFU_BOOTINFO_T* pBootInfo);
// 1 when the 16 bytes at buffer are a valid flash layout table locator by
// the K7X rule, else 0.
int zvfuValidateK7XFLTLocator(const uint8_t* buffer);

#ifdef __cplusplus
}  // extern "C"
#endif
