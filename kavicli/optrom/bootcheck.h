#pragma once
// Boot-code chain checks of multi-region images: each image of a boot-code
// region's chain must pass the PCI header check for the function's device
// ID, its versions are filed by the family's reader, and the Ebbard and K7X
// chains must be followed by a valid flash layout table locator.
#include <cstdint>

#include "optrom/ilt.h"
#include "optrom/multiboot_versions.h"

extern "C" {

// Validators: 1 valid, 0 invalid. buffer is the whole image (bufsize
// bytes); the chain is the region's component and must lie inside it.
int ValidateNICBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                        std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateFCoEBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                         std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateK7XNICBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                           std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateK7XFCoEBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                            std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateK7XiSCSIBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             std::uint16_t deviceID, MultibootVersions* pVersions);
// Exported form: the buffer holds the region's component, so the region
// entry bounds what is read. The sized form is for callers that know the
// image's length.
int ValidateK7XNICPartition(const std::uint8_t* buffer, const ILT_Region_t* region, std::uint16_t deviceID,
                            MultibootVersions* pVersions);
int ValidateK7XNICPartitionSized(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                 std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateBirchNICBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateBirchFCoEBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                              std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateBirchiSCSIBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                               std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateBirchFCBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                            std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateCedarNICBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateCedarFCoEBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                              std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateCedariSCSIBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                               std::uint16_t deviceID, MultibootVersions* pVersions);
int ValidateDorritFCBootCode(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             std::uint16_t deviceID, MultibootVersions* pVersions);

// Readers of the images' versions: 0 the whole chain read, 2 an image of
// none of the four kinds, 3 an image that cannot be read (also a zero
// length, one past the chain's bytes, or more than 255 images), 4 a device
// ID the reader does not serve for that kind.
std::uint8_t GetImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                              std::uint32_t deviceID);
std::uint8_t GetK7XImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                 std::uint32_t deviceID);
std::uint8_t GetBirchImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                   std::uint32_t deviceID);
std::uint8_t GetCedarImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                   std::uint32_t deviceID);
std::uint8_t GetDorritImageVersions(const std::uint8_t* chain, std::uint32_t size, MultibootVersions* pVersions,
                                    std::uint32_t deviceID);

// Flash layout table locator (16 bytes at locator, size bytes readable):
// 1 valid, 0 invalid. The signature is "ZFLT" as a NUL-terminated text of
// any case.
int ValidateFLTLocator(const std::uint8_t* locator, std::uint32_t size);
int ValidateK7XFLTLocator(const std::uint8_t* locator, std::uint32_t size);

}  // extern "C"

namespace zv::optrom {

// What the locator check makes of a chain whose end cannot be found inside
// its component: a chain as the file holds it was judged by its own chain
// check already and passes; a chain the update rewrote must still walk, so
// it is refused.
enum class EndlessChain { passes, refused };

// The boot code of an entry's component in the image of size bytes is
// followed by a valid flash layout table locator.
bool locator_follows(const std::uint8_t* image, std::uint32_t size, const ILT_Region_t& region,
                     EndlessChain endless);

}  // namespace zv::optrom
