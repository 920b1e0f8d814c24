#pragma once
// The E-port configuration regions of the converged boards (0x76, 0x85,
// 0xA7, 0xA8): the 4096-byte combined buffer of one 1024-byte section a
// region, the merges of an E-port data file into it, the update of one
// region, and the manufacturing-mode wrappers of the Birch and Cedar boards.
#include <cstdint>

struct SDMDevice;

namespace zveport {

inline constexpr int kBuffer = 4096;
inline constexpr int kSection = 1024;
inline constexpr int kFailure = 1700;
inline constexpr std::uint32_t kRegions[4] = {0x76, 0x85, 0xA7, 0xA8};

// The section index (1-4) of a region; any other region counts as 0x76.
int section_index(int region);

// The checksum word at byte 4 of a section made to let its first length
// bytes (whole words) sum to 0.
void seal_section(std::uint8_t* section, int length);

// The message of an E-port or DCBX result, reported as an error (0 prints
// "Success", or the XML success status with reboot 1); the result to
// answer: any code the table does not know becomes 1700. partly: regions
// were written before the failing one, which that message says too.
int report_result(int rc, const char* path, int instance, const char* model, bool partly = false);

// Updates each of a port's regions with one combined buffer (zeroed first),
// every region judged before the first is written: a file that cannot fill
// them all writes none of them; a write the driver fails does not stop the
// others. 0, or the first failing region's result; *partly tells whether
// other regions were written beside a failed one.
int update_regions(std::uint8_t* buffer, const std::uint32_t* regions, int count,
                   int (*one)(std::uint32_t region, std::uint8_t* buffer, void* context), void* context,
                   bool* partly);

}  // namespace zveport

extern "C" {

// Merge the region's section out of an E-port data file into the combined
// buffer (kBuffer bytes) and restamp that section's checksum: 0, or 8, 1, 2,
// 11 (subsystem IDs), 13, 15, 35 (signature, or fewer sections than the
// region's index), 115. Fields past the buffer's end are not read.
int UpdateBirchEPortParametersBuffer(SDMDevice* device, const char* path, std::uint8_t* buffer, int size, int region);
// The same, copying from the file's first signature on.
int UpdateK7XEPortParametersBuffer(SDMDevice* device, const char* path, std::uint8_t* buffer, int size, int region);

// Read the region, merge the file into its section, write it back; the
// copies take at most one section's bytes.
int UpdateBirchAdapterEportConfigFromFile(SDMDevice* device, const char* path, std::uint8_t* buffer, int region,
                                          int size);
int UpdateBirchAdapterEPortsConfig(SDMDevice* device, const char* path, std::uint8_t* buffer, int region);
int UpdateCedarAdapterEPortsConfig(SDMDevice* device, const char* path, std::uint8_t* buffer, int region);

int ZMFGUpdateEportParamsFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateEportParamsFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateEportParamsFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateEportParamsFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateEportParamsFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateEportParamsFromFileToAllCedarHBAs(const char* path, int selector);

}  // extern "C"
