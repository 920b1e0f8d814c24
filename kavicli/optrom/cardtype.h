#pragma once
// The main library's card-type and chip-revision rules of image layout
// table entries: which card type an adapter has by its subsystem IDs, which
// regions belong to it, and whether a region may go to a chip revision.
#include <cstdint>

#include "optrom/ilt.h"

extern "C" {

// ---- Card-type area accessors (null when outside the buffer) -------------
const ILT_CardType_Header_t* ILT_CardType_Header_GetCardListHeader(const std::uint8_t* buffer,
                                                                   std::uint32_t bufsize);
std::uint16_t ILT_CardType_Header_GetNumOfCardTypeList(const std::uint8_t* buffer, std::uint32_t bufsize);
const ILT_CardTypeList_t* ILT_CardTypeList_GetCardTypeListByIndex(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                                  int index);

// ---- Entry matching: 1 match, 0 not (also for a null entry) --------------
int ILT_CardTypeList_CompareSignature(const ILT_CardTypeList_Entry_t* entry, std::uint32_t subsysDeviceId,
                                      std::uint32_t subsysVendorId);
int ILT_BirchCardTypeList_CompareSignature(const ILT_CardTypeList_Entry_t* entry, std::uint32_t subsysDeviceId,
                                           std::uint32_t subsysVendorId);

// ---- Card-type search ------------------------------------------------------
int ILT_CardTypeList_SearchSignatureInDefaultCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                      std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId);
// The listForCardType of the first list holding the adapter, or -1.
int ILT_CardTypeList_GetMyCardTypeFromCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                               std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId);
int ILT_K7XCardTypeList_GetMyCardTypeFromCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                  std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId);
int ILT_BirchCardTypeList_GetMyCardTypeFromCardList(const std::uint8_t* buffer, std::uint32_t bufsize,
                                                    std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId);

// ---- Masks and revisions ---------------------------------------------------
void ResetSwapBit(std::uint16_t* cardType);
// The region's mask first, the adapter's card type second.
int CardTypeComapre(std::uint32_t cardType_1, std::uint32_t cardType_2);
int HwRevComapre(std::uint32_t adapterChipRev, std::uint32_t regionChipRev);
// Region entries fitting the card type, as a signed 8-bit count.
int HowManyImagesForCardType(const std::uint8_t* buffer, std::uint32_t bufsize, int cardType);
int HowManyImagesForCardTypeGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, int cardType,
                                    std::uint32_t chipRev);
// 0 when the region may be written to an adapter of chipRev, else -3, -12,
// -13, -15 or -16.
int ValidateImageChipRevision(const ILT_Region_t* entry, std::uint32_t chipRev);

}  // extern "C"
