#pragma once
// The main library's own operations on PCI expansion-ROM chains (boot code):
// one image's ROM header and data structure, its kind, a walk to the last
// image, the per-protocol chain checks and the chain rewrites. Every walk is
// bounded by the size of the region or component that holds the chain: it
// stops at an image of length 0, one that passes that end, or after 255
// images, and the chain is then invalid.
#include <cstdint>
#include <cstdio>

#include "flashupdate/zvfu_lib.h"

struct SDMDevice;

using Pci_Header_t = zv::fu::Pci_Header_t;
using Pci_Data_t = zv::fu::Pci_Data_t;

extern "C" {

// The little-endian 16-bit value at tbuf (size is always 2).
std::uint16_t zvpci_chg_endian(const std::uint8_t* tbuf, int size);
const char* IdentityString(std::uint16_t did);
const char* TypeString(std::uint8_t code);
void PrintDataStructure(const Pci_Header_t* h, const Pci_Data_t* p, int image);
int CompareSignature(const std::uint8_t* signature, const char* value);

int IsVendorImage(const Pci_Data_t* data);
int IsDriverImage(const Pci_Data_t* data);
int IsBiosImage(const Pci_Data_t* data);
int IsFcodeImage(const Pci_Data_t* data);
int IsEfiImage(const Pci_Data_t* data);
int IsLastImage(const Pci_Data_t* data);
// Code type 2 only: a code-type-0 image is x86 BIOS, never PXE.
int IsPXEImage(const Pci_Data_t* data);
std::uint16_t GetDataOffset(const Pci_Header_t* header);
std::uint16_t GetDataLength(const Pci_Data_t* data);
std::uint32_t GetImageLength(const Pci_Data_t* data);
int GetFileImageHeader(std::FILE* fp, Pci_Header_t* header, Pci_Data_t* data, long start);

// Whole-image checks: buf holds the image and size bytes from its start.
int IsThisPciImage(const std::uint8_t* buf, std::uint32_t size);
std::uint32_t ImageSectorLength(const std::uint8_t* buf, std::uint32_t size);
int IsThisLastImage(const std::uint8_t* buf, std::uint32_t size);
int IsThisBiosImage(const std::uint8_t* buf, std::uint32_t size);
int IsThisFcodeImage(const std::uint8_t* buf, std::uint32_t size);
int IsThisEFIImage(const std::uint8_t* buf, std::uint32_t size);
int IsThisPXEImage(const std::uint8_t* buf, std::uint32_t size);
// Copies out the ROM header and, when readable, the data structure: 1 for
// a valid boot image.
int GetHeaderAndData(const std::uint8_t* buf, std::uint32_t size, Pci_Header_t* header, Pci_Data_t* data);

// 31 no ROM or "PCIR" signature; 0 the image's device ID is deviceID (any for
// 0x8030); 10 another.
int ValidateBIOS(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID);
// 0 without a ROM signature, for 0x8030, or when the device IDs' digits
// agree; 11 when not.
int ValidateNicFCode(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID);

// The byte just past the chain's last image, or null when the chain breaks.
const std::uint8_t* GetBootCodeEnd(const std::uint8_t* buffer, std::uint32_t size);
// 1 when every image of the chain passes the protocol's check and the last
// image is reached, else 0.
int ValidateFCoEPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID);
int ValidateiSCSIPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID);
int ValidateNICPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID);
int ValidateNICPartitionPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID);
// Rewrite every image for the adapter: 0, 22 for a broken chain (also one
// the rewrite itself left unwalkable), or the failing per-image status.
std::uint8_t UpdateAllPciHeaders(std::uint8_t* buf, std::uint32_t size, std::uint16_t ssvid, std::uint16_t ssdid,
                                 std::uint16_t deviceID, const char* model);
std::uint8_t UpdateiSCSIPciHeaders(std::uint8_t* buf, std::uint32_t size, std::uint16_t ssvid, std::uint16_t ssdid,
                                   std::uint16_t deviceID, const char* model);

}  // extern "C"

namespace zv::optrom {

inline constexpr int kMaxChainImages = 255;

// One image of a chain: its header, data structure and length, and whether
// it ends the chain; false when the image is no valid boot image or does
// not fit the bytes left.
struct ChainImage {
  Pci_Header_t header{};
  Pci_Data_t data{};
  std::uint32_t length = 0;
  bool last = false;
};
bool chain_image(const std::uint8_t* buf, std::uint32_t size, ChainImage& out);

enum class DefaultsCarried { carried, refused, chain_broken };
// Carries the adapter's BIOS defaults from its current boot code into the
// new one (CorePreserveKXCDefaults: the SVID value, the settings block, each
// BIOS image's checksum), then walks the new chain again. Those bytes can lie
// over an image's PCI data structure: a chain that walked before and no
// longer does is chain_broken and must not be written. A chain that never
// walked is left to the rewrite's own checks.
DefaultsCarried preserve_defaults(SDMDevice* device, const std::uint8_t* current, std::uint8_t* fresh,
                                  std::uint32_t size);

}  // namespace zv::optrom
