#pragma once
// The Cedar converged adapters' update buffer: the components of the
// adapter's card type and chip revision combined from one multi-region
// file, and the order their regions are written in.
#include <cstdint>

#include "optrom/components.h"

extern "C" {

inline constexpr int kCedarSequenceLength = 10;
inline constexpr int kCedarRequiredRegions = 9;

// Zeroes count slots, then stores the 10 Cedar codes (the array holds at
// least 10); the chip revision is not used. Returns count.
int InitCedarFlashUpdateSequence(std::uint32_t* sequence, int count, std::uint32_t chipRevision);

// Every entry of the card type and chip revision into updateBuffer, then
// the stamped table: the count combined (entries of types not combined
// count too), or the first failing entry's result (231 to 239). Both
// buffers hold size bytes; totalImages is not used.
int CombineCedarImageComponentsInBuffer(std::uint8_t* updateBuffer, std::uint8_t* buffer, std::uint32_t size,
                                        int totalImages, int cardType, sHbaIdentifiers subSystemInfo,
                                        std::uint32_t chipRevision);
// One entry by its type: 0 (also for a type not combined) or its failure.
int CombineCedarImage(std::uint8_t* updateBuffer, const ILT_Region_t* region, const std::uint8_t* buffer,
                      std::uint32_t size, sHbaIdentifiers subSystemInfo);
// Verbatim copiers of the reset sequence (0xB1) and the mini-dump
// templates (0xA3): 1, or 0 when the entry does not lie inside size bytes.
int UpdateResetSequence(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                        const ILT_Region_t* region);
int UpdateMiniDumpTemplates(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                            const ILT_Region_t* region);

}  // extern "C"
