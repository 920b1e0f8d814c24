#pragma once
// Chip and host identification and the core allocator: the chip code of a
// device record and the family questions the engine asks, LUN sizes, host
// types, online flash activation support and text replacement. Blocks from
// CoreMalloc and CoreZMalloc go back through CoreFree.
#include <cstdint>

struct SDMDevice;

extern "C" {

void* CoreMalloc(int size);
void* CoreZMalloc(int size);
void CoreFree(void* block);

// The chip code of the record's PCI device ID: 0 to 26, 100 for an ID the
// table does not know, and 0 for no record.
int CoreGetKXCType(const SDMDevice* device);
int CoreGetKXC4GbType(const SDMDevice* device);
int CoreGetKXC8GbType(const SDMDevice* device);
int CoreGetKXC16GbType(const SDMDevice* device);
int CoreGetKXC32GbType(const SDMDevice* device);
int CoreGetKXC80xxType(const SDMDevice* device);
int CoreGetCNAType(const SDMDevice* device);
// Reads two settings of the record's current NVRAM image through the
// device-management library.
int CoreGetKXC16GbTallisType(SDMDevice* device);
int CoreIsK7X(const SDMDevice* device);
int CoreIsBirch(const SDMDevice* device);
int CoreIsCedar(const SDMDevice* device);
int CoreIsCedra(const SDMDevice* device);
int CoreIsDorrit(const SDMDevice* device);
int CoreIsMorrow(const SDMDevice* device);

// The size in whole MiB of blocks of the given length, cut to 32 bits.
std::uint32_t CoreCalcLunSize(std::uint64_t blocks, std::uint32_t bytesPerBlock);

int CoreIsHostSystemType(const char* text);
int CoreIsHostSystemEFISupportedType(void);
int CoreIsOnlineFlashUpdateSupportedSDMAPI(void);

// Replaces every occurrence of search in source by replacement into
// destination, which holds 512 characters; -1 and the destination untouched
// when the source is empty or the result would not fit.
int CoreReplaceString(const char* source, const char* search, const char* replacement, char* destination);

}  // extern "C"
