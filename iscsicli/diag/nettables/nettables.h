#pragma once
// A port's network tables as the offload engine keeps them: the ARP table
// and, on IPv6 models, the neighbour and destination caches, the default
// routers and the local prefixes, printed entry by entry.
#include <cstddef>
#include <cstdint>

#include "sdmgt.h"

// Record sizes as the device API delivers them.
inline constexpr std::size_t kArpRecord = 28;
inline constexpr std::size_t kNeighborRecord = 40;
inline constexpr std::size_t kDestinationRecord = 56;
inline constexpr std::size_t kRouterRecord = 40;
inline constexpr std::size_t kPrefixRecord = 32;
// The most ARP entries the device API delivers (second-generation chips).
inline constexpr std::uint32_t kArpEntries = 512;

extern "C" {

extern const char* NeighborCacheState[6];

int hbaDiag_displayArpTableByInstance(int inst, int* count);
int hbaDiag_displayNeighCacheByInst(int inst);
int hbaDiag_displayDestCacheByInst(int inst);
int hbaDiag_displayDefaultRouterListByInst(int inst);
int hbaDiag_displayLocalPrefixListByInst(int inst);

// The printers take `count` records of their kind, back to back.
int displayArpTableForUsers(const std::uint8_t* entries, int count, int* shown);
int displayNeighborCacheForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst);
void displayDestinationCacheForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst);
int displayDefaultRouterListForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst);
int displayLocalPrefixListForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst);

// The address as eight groups with the first zero run as "::"; out holds
// at least 40 bytes.
char* formatIPv6IP(const std::uint8_t* address, char* out);
int displayBootTime(SDMGT_HANDLE device, int seconds, int milliseconds, int inst);

}  // extern "C"
