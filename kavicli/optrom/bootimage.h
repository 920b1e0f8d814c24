#pragma once
// The engine's boot-image unit: the per-image operations on BIOS, EFI and
// FCode images (checksum, common-image detection, identity and device-ID
// rewrites, compatibility checks) with the engine's chip tables, the older
// single-image BIOS update, and the flash save with its file writers.
// m_Data holds size bytes; the image is at iOffset.
#include <cstdint>
#include <cstdio>

struct SDMDevice;

extern "C" {

// 1 when the image's checksum byte is right (after storing it for bUpdate).
int ComputeChecksum(int bUpdate, std::uint8_t* m_Data, std::uint32_t size, int iOffset);
int isCommonBIOSImage(const std::uint8_t* m_Data, std::uint32_t size, int iOffset);
int isCommonEFIImage(const std::uint8_t* m_Data, const char* hardwareType);
int isCommonFCodeImage(const std::uint8_t* m_Data, const char* hardwareType);
// 0; 10 another chip; 12 a common image's checksum is wrong.
int Validate(const std::uint8_t* m_Data, std::uint32_t size, const char* adapterhwtype, int iOffset);
// 0; 11 another device; 23 no ROM signature.
int ValidateEFI(const std::uint8_t* m_Data, std::uint32_t size, const char* adapterhwtype, int iOffset);
int validateFCode(const std::uint8_t* m_Data, std::uint32_t size, const char* hardwareType, int iType, int iOffset);
// 0, or 9 for a type text outside the rewriter's table.
int UpdateImage(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data, std::uint32_t size,
                const char* HBAModel, const char* typeText, int iOffset);
int UpdateiSCSIImage(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data,
                     std::uint32_t size, const char* HBAModel, const char* typeText, int iOffset);
int UpdateImageEFI(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data,
                   std::uint32_t size, const char* typeText, int iOffset);
int updateImageFCode(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data,
                     std::uint32_t size, const char* typeText, int iOffset);

// 0 the whole file is in buffer; 1 cannot open; 2 read error; 6 larger than
// maxSize.
int validateOptionROMFile(const char* path, std::uint8_t* buffer, std::uint32_t maxSize);
int validateUpdateOptionROM(std::FILE* file, std::uint16_t ssdid, std::uint16_t ssvid, std::uint8_t* buffer,
                            std::uint32_t size, const char* model, std::uint16_t deviceId, int fcodeForm);
int DoStdBiosUpdate(SDMDevice* device, const char* path);
// 0, 7 refused, 8, 22 no 0x55AA header, 36, 115, 120, 170 the write failed,
// 286.
int SaveFlashToFile(SDMDevice* device, const char* path);
// 0 written and read back into buffer; 1 cannot create; 2 cannot reopen.
int DumpToFile(SDMDevice* device, std::uint8_t* buffer, std::uint32_t length, const char* path);
int dumpFlashBufferToFile(void* unused, std::uint8_t* buffer, std::uint32_t length, const char* path);
int SaveBufferToFile(const std::uint8_t* buffer, std::uint32_t length, const char* path);
int isBIOSImage(const std::uint8_t* buffer, std::uint32_t size, int iOffset);
int scanOptionROMFile(void* unused, const char* path);
int PreserveFlashDefaultArea(SDMDevice* device, const std::uint8_t* current, std::uint8_t* image,
                             std::uint32_t size);

}  // extern "C"
