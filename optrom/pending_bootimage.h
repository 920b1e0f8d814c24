#pragma once
// The per-image operations of the main library's boot-image unit (BIOS, EFI
// and FCode images: checks, rewrites, checksum), which the chain operations
// call once per image. m_Data holds size bytes; the image is at iOffset.
#include <cstdint>

extern "C" {

int ValidateEFI(const std::uint8_t* m_Data, std::uint32_t size, const char* adapterhwtype, int iOffset);
int validateFCode(const std::uint8_t* m_Data, std::uint32_t size, const char* hardwareType, int iType, int iOffset);
int Validate(const std::uint8_t* m_Data, std::uint32_t size, const char* adapterhwtype, int iOffset);
int ComputeChecksum(int bUpdate, std::uint8_t* m_Data, std::uint32_t size, int iOffset);
int UpdateImage(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data, std::uint32_t size,
                const char* HBAModel, const char* typeText, int iOffset);
int UpdateiSCSIImage(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data,
                     std::uint32_t size, const char* HBAModel, const char* typeText, int iOffset);
int UpdateImageEFI(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data,
                   std::uint32_t size, const char* typeText, int iOffset);
int updateImageFCode(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, std::uint8_t* m_Data,
                     std::uint32_t size, const char* typeText, int iOffset);

}  // extern "C"
