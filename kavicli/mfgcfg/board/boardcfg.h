#pragma once
// The board configuration region (0x71) of the converged boards: its K7X and
// Birch/Cedar layouts, the MAC slot encoding, the checksums, the save into a
// data file through a template and the updates that merge a data file into
// the adapter's region while keeping the adapter's own MAC addresses.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

namespace zvboard {

inline constexpr int kRegion = 0x71;
inline constexpr int kFcBoardRegion = 0xBA;

// One field of a layout: its offset and size in bytes from the region's start.
struct Field {
  const char* name;
  std::uint32_t offset;
  std::uint32_t size;
};

// The K7X image.
inline constexpr std::uint32_t kK7xImage = 4096;
inline constexpr std::uint32_t kK7xMagicAt = 0x128;
inline constexpr std::uint32_t kK7xMagic = 0x12345678;
inline constexpr std::uint32_t kK7xMemoryTypeAt = 0x1F0;
inline constexpr std::uint32_t kK7xMacTable = 0x800;
inline constexpr std::uint32_t kK7xKeptMacs = 8;
inline constexpr std::uint32_t kK7xChecksumAt = 0xFFC;
// The identity words a data file must carry unchanged, in the order checked.
inline constexpr std::uint32_t kK7xIdentity[8] = {0x17C, 0x194, 0x198, 0x19C, 0x1A0, 0x1A4, 0x1A8, 0x1AC};
inline constexpr Field kK7xFields[] = {
    {"magic", kK7xMagicAt, 4},          {"identity 0", 0x17C, 4},
    {"identity 1-7", 0x194, 7 * 4},      {"subsystem vendor ID", 0x1A0, 2},
    {"subsystem device ID", 0x1A2, 2},   {"memory type", kK7xMemoryTypeAt, 4},
    {"MAC table", kK7xMacTable, 16 * 8}, {"checksum", kK7xChecksumAt, 4},
};

// The Birch and Cedar image.
inline constexpr std::uint32_t kBirchImage = 0x5000;
inline constexpr std::uint32_t kBirchChecksumAt = 0x1C;
inline constexpr std::uint32_t kBirchExclusivityAt = 0x40;
inline constexpr std::uint32_t kBirchMacTable = 0x400;
inline constexpr std::uint32_t kBirchKeptMacs = 16;
inline constexpr std::uint32_t kBirchIdentityAt = 0x1800;
inline constexpr Field kBirchFields[] = {
    {"checksum", kBirchChecksumAt, 4},        {"feature exclusivity mask", kBirchExclusivityAt, 1},
    {"MAC table", kBirchMacTable, 16 * 8},    {"identity 0-7", kBirchIdentityAt, 8 * 4},
    {"subsystem vendor ID", 0x1810, 2},       {"subsystem device ID", 0x1812, 2},
};

inline constexpr std::uint32_t kMacSlot = 8;

// The address of a slot of a MAC table in ordinary octet order: the slot
// keeps its last octet first.
void mac_of_slot(const std::uint8_t* image, std::uint32_t table, std::uint32_t slot, std::uint8_t out[6]);
// The port's parity, ((port index - 1) & 1): which of a slot pair is its own.
std::uint8_t port_parity(SDMDevice* port);

}  // namespace zvboard

extern "C" {

// 0, 19 (no template for this chip), 194 (template missing) or -1 (no buffer).
int FindBrdCfgTemplateDir(char* path, std::uint16_t subsystemDeviceId, std::uint16_t subsystemVendorId, int chipType,
                          int size);

int SaveBrdCfgDataToFile(SDMDevice* port, const char* outputPath);
int SaveAdapterBrdCfgToDatFile(SDMDevice* port, const char* outputPath);
int SaveBirchAdapterBrdCfgToDatFile(SDMDevice* port, const char* outputPath, int region);

// Each: 0, or 8, 286, 121, 7, 1, 13, 2, 5, 14, 15, 115, a region read's
// status, or the write failure (470 K7X and the feature area, 1801 Birch and
// Cedar). A region shorter than the image is refused with 13.
int UpdateAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path);
int UpdateK7XAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path);
int UpdateBirchAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path);
int UpdateCedarAdapterBrdCfgFromDatFile(SDMDevice* port, const char* path);
// The Birch feature-configuration area (0xA6) merged from a data file; its
// own dword seal at 252 over bytes 0-255 is restamped.
int UpdateAdapterFeatureConfigFromDatFile(SDMDevice* port, const char* path);

void PreserveBrdConfigData(std::uint8_t* newImage, const std::uint8_t* currentImage);
void PreserveBrdConfigData_birch(std::uint8_t* newImage, const std::uint8_t* currentImage);
// Zeroes the checksum at 0xFFC (when the length covers it) and returns
// 0 - the dword sum over length; the caller stores it.
std::uint32_t ComputeBrdConfigChecksum(std::uint8_t* image, std::uint32_t length);
// 0 when the stored checksum is 0 or the dwords sum to 0, else the sum.
std::uint32_t ValidateBrdConfigChecksum(const std::uint8_t* image, std::uint32_t length);

}  // extern "C"
