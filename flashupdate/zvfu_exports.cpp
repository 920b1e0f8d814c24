// The entry points the iSCSI device library hands to its callers. Only that
// build defines them; inside every build the library calls its own hidden
// copies, so another library's same names never take their place.
#include "zv/export.h"
#include "zvfu_entry.h"
#include "zvfu_lib.h"

#ifdef ZVFU_EXPORT_ENTRY_POINTS

// The definitions here carry no extern "C" of their own; they take C linkage from the matching
// declarations in zvfu_entry.h. Change a parameter type in only one of the two places and C++ sees
// a separate overload with a C++ name, so the declared entry point would be left without a body.
ZV_API ZVFU_STATUS zvfuUpdateFirmwareImage(void* portID, uint32_t deviceID, uint32_t chipVersion,
                                           uint32_t subsysDeviceID, uint32_t subsysVendorID,
                                           const char* acAdapterModel, uint32_t bufSize, uint8_t* imageBuf) {
  // The zv::fu:: qualifier is what reaches the library's copy. Without it the name would find this
  // very function, and the call would recurse without end.
  return zv::fu::zvfuUpdateFirmwareImage(portID, deviceID, chipVersion, subsysDeviceID, subsysVendorID,
                                         acAdapterModel, bufSize, imageBuf);
}

// C linkage allows no overloads, so the form with a callback needs a name of its own.
ZV_API ZVFU_STATUS zvfuUpdateFirmwareImage2(void* portID, uint32_t deviceID, uint32_t chipVersion,
                                            uint32_t subsysDeviceID, uint32_t subsysVendorID,
                                            const char* acAdapterModel, uint32_t bufSize, uint8_t* imageBuf,
                                            ZVFU_UPDATE_STATUS_HANDLER callback) {
  return zv::fu::zvfuUpdateFirmwareImage2(portID, deviceID, chipVersion, subsysDeviceID, subsysVendorID,
                                          acAdapterModel, bufSize, imageBuf, callback);
}

// There is no portID, so the caller describes the adapter entirely by IDs. chipVersion comes after
// the subsystem IDs here but before them in the update calls; all are uint32_t, so the compiler
// accepts a mix-up.
ZV_API ZVFU_STATUS zvfuValidateFirmwareImage(uint32_t deviceID, uint32_t ssDeviceID, uint32_t ssVendorID,
                                             uint32_t chipVersion, uint32_t imageBufSize, uint8_t* imageBuf) {
  return zv::fu::zvfuValidateFirmwareImage(deviceID, ssDeviceID, ssVendorID, chipVersion, imageBufSize, imageBuf);
}

ZV_API ZVFU_STATUS zvfuPostValidateFirmwareImage(void* portID, uint32_t deviceID, uint32_t ssDeviceID,
                                                 uint32_t ssVendorID, uint32_t chipVersion,
                                                 const char* acAdapterModel, uint32_t imageBufSize,
                                                 uint8_t* imageBuf) {
  // Same ID order as zvfuValidateFirmwareImage, with the port in front and the adapter model after
  // chipVersion.
  return zv::fu::zvfuPostValidateFirmwareImage(portID, deviceID, ssDeviceID, ssVendorID, chipVersion, acAdapterModel,
                                               imageBufSize, imageBuf);
}

ZV_API ZVFU_STATUS zvfuMakeFlashRegionBuffer(void* portID, uint32_t deviceID, uint32_t region, uint32_t* pBufLen,
                                             uint8_t** ppBuf) {
  // The buffer's address goes straight to the caller through ppBuf; nothing is kept here, so
  // ownership passes with it.
  return zv::fu::zvfuMakeFlashRegionBuffer(portID, deviceID, region, pBufLen, ppBuf);
}

ZV_API ZVFU_STATUS zvfuGetFirmwareImageVersion(ZVFU_FW_IMAGE_VERSIONS* pVersions, uint32_t bufSize,
                                               uint8_t* imageBuf) {
  return zv::fu::zvfuGetFirmwareImageVersion(pVersions, bufSize, imageBuf);
}

ZV_API ZVFU_STATUS zvfuGetFlashVersions(void* portID, uint32_t deviceID, uint32_t chipVersion,
                                        ZVFU_FW_IMAGE_VERSIONS* pVersions) {
  return zv::fu::zvfuGetFlashVersions(portID, deviceID, chipVersion, pVersions);
}

// The image pointer comes before its size here, the reverse of zvfuGetFirmwareImageVersion.
ZV_API ZVFU_STATUS zvfuGetFirmwareImageSupportedAdapters(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                         uint32_t* cardCount, uint8_t* imageBuffer,
                                                         uint32_t imageBufferSize) {
  return zv::fu::zvfuGetFirmwareImageSupportedAdapters(cardList, cardCount, imageBuffer, imageBufferSize);
}

ZV_API ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV2(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                           uint32_t* cardCount, char** chipIDs,
                                                           uint8_t* imageBuffer, uint32_t imageBufferSize) {
  return zv::fu::zvfuGetFirmwareImageSupportedAdaptersV2(cardList, cardCount, chipIDs, imageBuffer,
                                                         imageBufferSize);
}

ZV_API ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV3(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                           uint32_t* cardCount, char** chipIDs,
                                                           uint8_t* imageBuffer, uint32_t imageBufferSize) {
  // V2 and V3 have identical parameters, so forwarding to the wrong one would still compile.
  return zv::fu::zvfuGetFirmwareImageSupportedAdaptersV3(cardList, cardCount, chipIDs, imageBuffer,
                                                         imageBufferSize);
}

// datBuf is not const because its last byte is overwritten: a text of 20 characters needs bufSize
// 21 and writable memory.
ZV_API ZVFU_STATUS zvfuUpdateBoardConfigData(void* portID, uint32_t deviceID, uint32_t subsysDeviceID,
                                             uint32_t subsysVendorID, uint32_t bufSize, char* datBuf) {
  return zv::fu::zvfuUpdateBoardConfigData(portID, deviceID, subsysDeviceID, subsysVendorID, bufSize, datBuf);
}

// Unlike the update call, this one takes no subsystem IDs.
ZV_API ZVFU_STATUS zvfuReplaceBoardConfigData(void* portID, uint32_t deviceID, uint32_t bufSize, char* datBuf) {
  return zv::fu::zvfuReplaceBoardConfigData(portID, deviceID, bufSize, datBuf);
}

ZV_API ZVFU_STATUS zvfuGetPortBootInfo(void* portID, uint32_t deviceID, uint32_t physicalPort,
                                       ZVFU_BOOTINFO_T* pBootInfo) {
  return zv::fu::zvfuGetPortBootInfo(portID, deviceID, physicalPort, pBootInfo);
}

// The 16 bytes of a flash layout table locator at buffer.
ZV_API int zvfuValidateK7XFLTLocator(const uint8_t* buffer) {
  // A null pointer counts as an invalid locator, and is answered before a byte range is built on
  // it.
  if (buffer == nullptr) return 0;
  // The caller passes no length, so the range always spans sizeof(FLT_Locator) bytes, and that
  // many must be readable at buffer.
  return zv::fu::zvfuValidateK7XFLTLocator(zv::fu::Bytes(buffer, sizeof(zv::fu::FLT_Locator)));
}

#endif
