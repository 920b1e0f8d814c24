/*
 * Lays out the records of a flash image byte for byte and declares the operations that look up an
 * adapter, check an image against it, build the write image and update the flash. Registered rows
 * in one global table tie a device ID to its callbacks, and the flows then pass the row's index on
 * as dufIndex. An image is read through its layout table: region entries say where the components
 * lie, and card-type lists say which adapters they are for. Component validators collect versions
 * in a MultibootVersions record, and the combine operations copy the chosen components into the
 * buffer to be written. Sizes and key offsets of the records are pinned at compile time, since a
 * shifted field would misread an image without an error.
 */
#pragma once
// The flash-update library's own operations. Each deliverable that carries the
// library compiles its own copy with hidden names, so the copies never meet;
// only the entry points in zvfu_exports.cpp leave the iSCSI device library.
// Buffers are spans: every length read from an image or a callback answer is
// checked against the buffer that holds it.
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "zvfu.h"

// The record structs are filled by copying bytes, with no conversion. On a big-endian host the
// bytes 01 00 of a 16-bit field would read as 256 instead of 1. Fields stored big-endian still
// need a swap after the copy.
static_assert(std::endian::native == std::endian::little, "the on-flash records are read as they lie in memory");

namespace zv::fu {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

// ---- Frame: device table, lookup, logging ---------------------------------

inline constexpr int kMaxDevices = 100;

// Shared by the whole library and addressed by the dufIndex that the flows hand around. An index
// from zvfuLookupDevice may be -1, so it has to be tested before it is used as a subscript here.
extern DEVICE_UPDATE_FUNCTIONS gDeviceUpdateFunctions[kMaxDevices];
extern std::int32_t gDeviceUpdateFunctionCount;
// There is one log callback for the process, not one for each adapter. Since a lookup switches it,
// messages follow the device looked up last, even when work on another one goes on afterwards.
extern zvfuLogMsg_t g_zvfuLogMsg;

// Appends a row unless its device ID is already there; the glues call it
// before every flash operation. ZVFU_STATUS_FAIL when the table is full.
ZVFU_STATUS zvfuRegisterDevice(const DEVICE_UPDATE_FUNCTIONS& row);
// The row index (dufIndex) of deviceID, -1 when not registered. A hit makes
// that row's log callback the one in force.
int zvfuLookupDevice(std::uint32_t deviceID);

// The attribute makes the compiler check the variable arguments, from the third parameter on,
// against the format in the second. A 16-bit card type is promoted to int when passed this way, so
// %d suits it.
void zvfuLogMessage(int loglevel, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// This and the next three predicates decide the family in card-type matching, where they are asked
// in the order they stand here. An adapter that none of the four accepts cannot match a card-type
// entry.
int zvfuIsEbbardDevice(std::uint32_t deviceID);
int zvfuIsK7XDevice(std::uint32_t deviceID);
int zvfuIsBirchDevice(std::uint32_t deviceID);
int zvfuIsCedarDevice(std::uint32_t deviceID);
int zvfuIsFCDevice(std::uint32_t deviceID);
int zvfuIsNICDevice(std::uint32_t deviceID);
int zvfuIsFCOEDevice(std::uint32_t deviceID);
int zvfuIsISCSIDevice(std::uint32_t deviceID);
int zvfuIsRDMADevice(std::uint32_t deviceID);

ZVFU_STATUS zvfuValidateChipRevision(std::uint32_t deviceID, std::uint32_t chipRevision);

// The chip version arrives here in 32 bits, but the family flows take it in 16, so it has to be
// narrowed on the way. Code that compares versions should expect the upper half to be gone inside
// a flow.
ZVFU_STATUS zvfuUpdateFirmwareImage(void* portID, std::uint32_t deviceID, std::uint32_t chipVersion,
                                    std::uint32_t subsysDeviceID, std::uint32_t subsysVendorID,
                                    const char* acAdapterModel, std::uint32_t bufSize, std::uint8_t* imageBuf);
// Adds a status callback to the parameters of the call above. UpdateFlow carries a callback as its
// last parameter, which is how it can reach the family flows.
ZVFU_STATUS zvfuUpdateFirmwareImage2(void* portID, std::uint32_t deviceID, std::uint32_t chipVersion,
                                     std::uint32_t subsysDeviceID, std::uint32_t subsysVendorID,
                                     const char* acAdapterModel, std::uint32_t bufSize, std::uint8_t* imageBuf,
                                     ZVFU_UPDATE_STATUS_HANDLER callback);
// There is no port handle among the parameters, so this check rests on the IDs and the image
// passed in. The post-validation below takes the port and the adapter model as well. Both see the
// image as const.
ZVFU_STATUS zvfuValidateFirmwareImage(std::uint32_t deviceID, std::uint32_t ssDeviceID, std::uint32_t ssVendorID,
                                      std::uint32_t chipVersion, std::uint32_t imageBufSize,
                                      const std::uint8_t* imageBuf);
ZVFU_STATUS zvfuPostValidateFirmwareImage(void* portID, std::uint32_t deviceID, std::uint32_t ssDeviceID,
                                          std::uint32_t ssVendorID, std::uint32_t chipVersion,
                                          const char* acAdapterModel, std::uint32_t imageBufSize,
                                          const std::uint8_t* imageBuf);
ZVFU_STATUS zvfuMakeFlashRegionBuffer(void* portID, std::uint32_t deviceID, std::uint32_t region,
                                      std::uint32_t* pBufLen, std::uint8_t** ppBuf);

// Every flash component's version on the card (Existing...) and in the file
// (New...), one byte per part; the validators fill the New fields.
struct __attribute__((packed)) MultibootVersions {
  // The first twelve groups take four bytes each: existing major and minor, then new major and
  // minor. Together they fill bytes 0 to 47. The members are found by offset, so a new one cannot
  // be slipped in between.
  std::uint8_t ExistingPxeBootVersionMajor, ExistingPxeBootVersionMinor, NewPxeBootVersionMajor, NewPxeBootVersionMinor;
  std::uint8_t ExistingNicFCodeVersionMajor, ExistingNicFCodeVersionMinor, NewNicFCodeVersionMajor,
      NewNicFCodeVersionMinor;
  std::uint8_t ExistingNicEfiVersionMajor, ExistingNicEfiVersionMinor, NewNicEfiVersionMajor, NewNicEfiVersionMinor;
  std::uint8_t ExistingiSCSIEfiVersionMajor, ExistingiSCSIfiVersionMinor, NewiSCSIEfiVersionMajor,
      NewiSCSIEfiVersionMinor;
  std::uint8_t ExistingiSCSIFCodeVersionMajor, ExistingiSCSIFcodeVersionMinor, NewiSCSIFCodeVersionMajor,
      NewiSCSIFCodeVersionMinor;
  std::uint8_t ExistingiSCSIBiosVersionVersionMajor, ExistingiSCSIBiosVersionMinor, NewiSCSIBiosVersionMajor,
      NewiSCSIBiosVersionMinor;
  std::uint8_t ExistingBiosVersionMajor, ExistingBiosVersionMinor, NewBiosVersionMajor, NewBiosVersionMinor;
  std::uint8_t ExistingFCodeVersionMajor, ExistingFCodeVersionMinor, NewFCodeVersionMajor, NewFCodeVersionMinor;
  std::uint8_t ExistingEFIVersionMajor, ExistingEFIVersionMinor, NewEFIVersionMajor, NewEFIVersionMinor;
  std::uint8_t ExistingFCoEBiosVersionMajor, ExistingFCoEBiosVersionMinor, NewFCoEBiosVersionMajor,
      NewFCoEBiosVersionMinor;
  std::uint8_t ExistingFCoEFCodeVersionMajor, ExistingFCoEFCodeVersionMinor, NewFCoEFCodeVersionMajor,
      NewFCoEFCodeVersionMinor;
  std::uint8_t ExistingFCoEEFIVersionMajor, ExistingFCoEEFIVersionMinor, NewFCoEEFIVersionMajor, NewFCoEEFIVersionMinor;
  // From here on a version has three parts and a group takes six bytes, existing before new. This
  // group starts at 12 * 4 = 48.
  std::uint8_t ExistingRiscFwVersionMajor, ExistingRiscFwVersionMinor, ExistingRiscFwVersionSubMinor,
      NewRiscFwVersionMajor, NewRiscFwVersionMinor, NewRiscFwVersionSubMinor;
  std::uint8_t ExistingFCoERiscFwVersionMajor, ExistingFCoERiscFwVersionMinor, ExistingFCoERiscFwVersionSubMinor,
      NewFCoERiscFwVersionMajor, NewFCoERiscFwVersionMinor, NewFCoERiscFwVersionSubMinor;
  // The existing version has its minor byte first, at 60, and its major at 61, while the new
  // version starts with its major at 63. Copying three bytes from one half to the other would swap
  // the two parts, so assign them by name.
  std::uint8_t ExistingMpiFwVersionMinor, ExistingMpiFwVersionMajor, ExistingMpiFwVersionSubMinor, NewMpiFwVersionMajor,
      NewMpiFwVersionMinor, NewMpiFwVersionSubMinor;
  std::uint8_t ExistingEdcFwVersionMajor, ExistingEdcFwVersionMinor, ExistingEdcFwVersionSubMinor, NewEdcFwVersionMajor,
      NewEdcFwVersionMinor, NewEdcFwVersionSubMinor;
  std::uint8_t ExistingMultibootVersionMajor, ExistingMultibootVersionMinor, ExistingMultibootVersionSubMinor,
      NewMultibootVersionMajor, NewMultibootVersionMinor, NewMultibootVersionSubMinor;
  // The existing half again has minor before major, at 78 and 79, while the new half is in the
  // usual order from 81.
  std::uint8_t ExistingMpiCfgVersionMinor, ExistingMpiCfgVersionMajor, ExistingMpiCfgVersionSubMinor,
      NewMpiCfgVersionMajor, NewMpiCfgVersionMinor, NewMpiCfgVersionSubMinor;
  std::uint8_t ExistingBootlaoderVersionMajor, ExistingBootlaoderVersionMinor, ExistingBootlaoderVersionSubMinor,
      NewBootlaoderVersionMajor, NewBootlaoderVersionMinor, NewBootlaoderVersionSubMinor;
  std::uint8_t ExistingCRBinitVersionMajor, ExistingCRBinitVersionMinor, ExistingCRBinitVersionSubMinor,
      NewCRBinitVersionMajor, NewCRBinitVersionMinor, NewCRBinitVersionSubMinor;
  std::uint8_t ExistingPegtuneVersionMajor, ExistingPegtuneVersionMinor, ExistingPegtuneVersionSubMinor,
      NewPegtuneVersionMajor, NewPegtuneVersionMinor, NewPegtuneVersionSubMinor;
  std::uint8_t ExistingK7XFirmwareVersionMajor, ExistingK7XFirmwareVersionMinor, ExistingK7XFirmwareVersionSubMinor,
      NewK7XFirmwareVersionMajor, NewK7XFirmwareVersionMinor, NewK7XFirmwareVersionSubMinor;
};
// Twelve groups of four bytes and ten of six make 48 + 60 = 108. The offsets checked are ones
// where a swapped or dropped byte in an earlier group would show, such as the new multiboot major
// at 72 + 3 = 75.
static_assert(sizeof(MultibootVersions) == 108 && offsetof(MultibootVersions, NewMultibootVersionMajor) == 75 &&
              offsetof(MultibootVersions, ExistingMpiFwVersionMinor) == 60 &&
              offsetof(MultibootVersions, NewK7XFirmwareVersionMajor) == 105);

// The family flows the entry points dispatch to.
using UpdateFlow = ZVFU_STATUS (*)(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                                   std::uint32_t subsysVendorID, std::uint16_t chipVersion,
                                   const char* acAdapterModel, std::uint32_t bufSize, std::uint8_t* imageBuf,
                                   ZVFU_UPDATE_STATUS_HANDLER callback);
// This flow and the two after it have exactly the parameters of UpdateFlow, so one pointer can
// hold whichever suits the family. A parameter added to one has to be added to the alias and to
// the other two as well.
ZVFU_STATUS zvfuFlashUpdateK7X(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                               std::uint32_t subsysVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                               std::uint32_t bufSize, std::uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback);
ZVFU_STATUS zvfuFlashUpdateBirch(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                                 std::uint32_t subsysVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                                 std::uint32_t bufSize, std::uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback);
ZVFU_STATUS zvfuFlashUpdateCedar(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                                 std::uint32_t subsysVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                                 std::uint32_t bufSize, std::uint8_t* imageBuf, ZVFU_UPDATE_STATUS_HANDLER callback);
// pFLT (fltSize bytes, as its callback reported them) may be null: then no
// region size is compared. pVersions and pCardType are written only on success.
ZVFU_STATUS zvfuValidateFlash(std::uint32_t deviceID, std::uint32_t ssDeviceID, std::uint32_t ssVendorID,
                              std::uint16_t chipVersion, std::uint32_t imageBufSize, const std::uint8_t* imageBuf,
                              MultibootVersions* pVersions, std::int16_t* pCardType,
                              const ZVFU_FLASH_LAYOUT_TABLE* pFLT, std::uint32_t fltSize);
// Takes the table index as well as the device ID, so the device must have been looked up
// successfully first. The 32-bit chip version of the public call is already cut to 16 bits here.
ZVFU_STATUS zvfuPostValidateFlash(void* portID, int dufIndex, std::uint32_t deviceID, std::uint32_t ssDeviceID,
                                  std::uint32_t ssVendorID, std::uint16_t chipVersion, const char* acAdapterModel,
                                  std::uint32_t imageBufSize, const std::uint8_t* imageBuf);

// ---- Utilities --------------------------------------------------------------

std::int32_t zvfustriscmp(const char* string1, const char* string2);
char* zvfuRightTrim(const char* chString, int len);  // free() the result
// Callers must be ready for null: besides real exhaustion, the counter set through
// zvfuFailNthAllocation makes a chosen call fail. With 2 set, the next allocation is unaffected
// and the one after it gives null.
void* zvfuZMalloc(std::size_t sizeToAllocate);
// Test seam: the n-th zvfuZMalloc from now on returns null (0: none).
void zvfuFailNthAllocation(int n);
int zvfuOSSSleep(unsigned sleepLengthInSeconds);
// Two bare pointers and a single size are passed, unlike the spans used elsewhere. Neither
// buffer's length can be checked from its pointer, so the caller answers for both.
int zvfuPreserveKXCDefaults(const std::uint8_t* biosOriBuf, std::uint8_t* pBuffer, int iMaxSize);

// ---- Image layout table -----------------------------------------------------

struct __attribute__((packed)) ILT_Header_t {
  // Four characters with no room set aside for a terminator, so compare exactly four bytes and do
  // not treat the field as a C string.
  char signature[4];
  std::uint16_t tableVersion;
  std::uint16_t tableLength;
  std::uint16_t tableChecksum;
  std::uint16_t numOfEntries;
  std::uint8_t cardtypeexists;
  // Each part is one byte, up to 255, while the version text pads to two digits: 7 prints as 07,
  // but 130 takes three. The usual text is eight characters, so a buffer needs nine bytes to hold
  // it with its terminator.
  std::uint8_t imageVersion[3];
  std::uint8_t reserved[16];
};
// The fields add up to 4 + 4 * 2 + 1 + 3 + 16 = 32, one slot. The card-type walk counts the header
// as a slot when it works out where the lists start, so a change in size would misplace them.
static_assert(sizeof(ILT_Header_t) == 32 && offsetof(ILT_Header_t, numOfEntries) == 10 &&
              offsetof(ILT_Header_t, imageVersion) == 13);

// One slot of the table, describing one component: its type, its version, where it lies and which
// cards and chip revision it is for. Lookups return a copy of it, so changing the copy leaves the
// image as it was.
struct __attribute__((packed)) ILT_Region_t {
  std::uint16_t regionType;
  std::uint8_t regionVerLen;
  std::uint8_t regionVerMajor;
  std::uint8_t regionVerMinor;
  std::uint8_t regionVerUpdate;
  // The offset and the size are each stored as two 16-bit halves, low half first. Join them with
  // zvfuHLPR_GetDoubleWord before any range check; a half on its own says nothing about where the
  // component lies.
  std::uint16_t offsetLo;
  std::uint16_t offsetHi;
  std::uint16_t sizeLo;
  std::uint16_t sizeHi;
  // A mask of card types in the low 15 bits. zvfuCardTypeCompare drops bit 0x8000 and looks for a
  // shared bit, so one entry can serve several types: 0x0003 fits both type 1 and type 2.
  std::uint16_t swapModeCardType;
  std::uint16_t chipRevision;
  std::uint8_t reserved[14];
};
static_assert(sizeof(ILT_Region_t) == 32 && offsetof(ILT_Region_t, swapModeCardType) == 14 &&
              offsetof(ILT_Region_t, chipRevision) == 16);

// The slot has the same size as a region entry, and its first six bytes are laid out alike. The
// region type can therefore be read before it is known which of the two records the slot holds.
struct __attribute__((packed)) ILT_Timestamp_t {
  std::uint16_t regionType;
  std::uint8_t regionVerLen;
  std::uint8_t regionVerMajor;
  std::uint8_t regionVerMinor;
  std::uint8_t regionVerSubMinor;
  // This starts at byte 6, where a region entry keeps offsetLo. A time stamp read as a region
  // would take its year for the low half of an offset and its month and day for the high half.
  std::uint16_t dateYear;
  std::uint8_t dateMonth;
  std::uint8_t dateDay;
  std::uint8_t timeHour;
  std::uint8_t timeMin;
  std::uint8_t funSource;
  std::uint8_t originatorID;
  std::uint16_t reserved0;
  // Sixteen bytes that bring the record from 16 up to the full slot of 32. Without them the next
  // entry would be looked for in the wrong place.
  std::uint32_t reserved1[4];
};
static_assert(sizeof(ILT_Timestamp_t) == 32 && offsetof(ILT_Timestamp_t, dateYear) == 6 &&
              offsetof(ILT_Timestamp_t, originatorID) == 13);

// Follows the last region slot and is only 8 bytes long, so what comes after it is no longer on
// slot boundaries. With 5 region entries it lies at 6 * 32 = 192 and the first list at 200.
struct __attribute__((packed)) ILT_CardType_Header_t {
  std::uint16_t noCardTypeList;
  std::uint16_t reserved0;
  std::uint32_t reserved1;
};
static_assert(sizeof(ILT_CardType_Header_t) == 8);

struct __attribute__((packed)) ILT_CardTypeList_t {
  // Type 0 marks the default list. The ordinary search passes over it when the table has more than
  // one list, and zvfuILT_CardTypeList_SearchSignatureInDefaultCardList looks nowhere else.
  std::uint16_t listForCardType;
  // The entries follow this 8-byte head directly and the next list comes right after them. A list
  // with 3 entries takes 8 + 3 * 8 = 32 bytes; one with 0 entries is valid and takes just the
  // head.
  std::uint16_t noEntriesInList;
  std::uint32_t reserved;
};
static_assert(sizeof(ILT_CardTypeList_t) == 8);

struct __attribute__((packed)) ILT_CardTypeList_Entry_t {
  std::uint16_t vendorID;
  std::uint16_t deviceID;
  // The vendor comes before the device in the record, while the matching functions take the
  // subsystem device before the subsystem vendor. Both are 16-bit numbers here, so a mix-up
  // compiles. 0xFFFF in either field fits whatever the adapter has.
  std::uint16_t subSystemVID;
  std::uint16_t subSystemDID;
};
static_assert(sizeof(ILT_CardTypeList_Entry_t) == 8);

// The address is split into halves like a region's offset, low half first. The checksum is the
// last of the record's eight 16-bit words, at byte 14.
struct __attribute__((packed)) FLT_Locator {
  char signature[4];
  std::uint16_t addr_l;
  std::uint16_t addr_h;
  std::uint8_t reserved[6];
  std::uint16_t checksum;
};
static_assert(sizeof(FLT_Locator) == 16 && offsetof(FLT_Locator, checksum) == 14);

// Being a size_t, it keeps the offset arithmetic wide. Even with the largest 16-bit entry count
// the lists would start near (65535 + 1) * 32 = 2097152, which does not overflow.
inline constexpr std::size_t kIltSlot = 32;
// A count read from an image is 16 bits and can claim up to 65535 entries. This limit of 256 slots
// comes to 256 * 32 = 8192 bytes of table.
inline constexpr std::size_t kIltMaxEntries = 256;
// At 8 bytes an entry, this many come to 8192 bytes, the same as the largest set of region slots.
inline constexpr std::size_t kIltMaxListEntries = 1024;

int zvfuILT_Header_CompareSignature(Bytes buffer);
// This getter and the four after it return a bare number, which leaves no separate value for a
// buffer too short to read. The card-type walk therefore checks the buffer's size itself. The
// lookups that return an optional can say that there is nothing.
std::uint32_t zvfuILT_Header_GetImageHeaderSize(Bytes buffer);
std::uint16_t zvfuILT_Header_GetTableVersion(Bytes buffer);
std::uint16_t zvfuILT_Header_GetTableLength(Bytes buffer);
std::uint16_t zvfuILT_Header_GetTableCheckSum(Bytes buffer);
std::uint16_t zvfuILT_Header_GetNumOfRegionEntries(Bytes buffer);
// "%02d.%02d.%02d" into pImageVer (cut to its size, terminated); returns it.
char* zvfuILT_Header_GetImageVersion(Bytes buffer, std::span<char> pImageVer);
// Six digits, no terminator; as many as pImageVer holds.
int zvfuILT_Header_GetImageVersionNoSeparator(Bytes buffer, std::span<char> pImageVer);
// The entry comes back by value, so it stays usable after the buffer is gone. Test the optional
// before using it: the index may come from a count in the image that promises more slots than the
// buffer holds.
std::optional<ILT_Region_t> zvfuILT_Region_GetRegionByIndex(Bytes buffer, int index);
std::optional<ILT_Timestamp_t> zvfuILT_Region_GetTimeStampEntry(Bytes buffer);
std::optional<ILT_CardType_Header_t> zvfuILT_CardType_Header_GetCardListHeader(Bytes buffer);
// The count also steers the card-type search: with exactly 1 the sole list is used even if it is
// the default one, with more the default list is left out.
std::uint16_t zvfuILT_CardType_Header_GetNumOfCardTypeList(Bytes buffer);
// Lists vary in length, so reaching one means adding up the lengths of those before it. Calling
// this for each index in turn repeats that work; the card-type search walks the lists once
// instead.
std::optional<ILT_CardTypeList_t> zvfuILT_CardTypeList_GetCardTypeListByIndex(Bytes buffer, int index);

int zvfuILT_ValidateILTHeader(Bytes buffer);
// The IDs come in the order device, subsystem device, subsystem vendor, the same as in the
// card-type searches. All three are 32-bit numbers, so the compiler will not notice two of them
// swapped.
ZVFU_STATUS zvfuValidateILTImageHeader(std::uint32_t deviceID, std::uint32_t subsysDeviceId,
                                       std::uint32_t subsysVendorId, Bytes buffer);
ZVFU_STATUS zvfuValidateILTChipVersion(std::uint16_t chipVersion, Bytes buffer);
// 0, or -1 when the region is missing or the component does not fit either
// buffer.
int zvfuGetSpecificImageComponentInBuffer(MutableBytes outBuffer, Bytes inBuffer, const ILT_Region_t* region);

int zvfuILT_CardTypeList_CompareSignature(const ILT_CardTypeList_Entry_t& entry, std::uint32_t deviceID,
                                          std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId);
// Gives 1 or 0 and no type, as the type of a default list is 0. It can find an adapter for which
// the ordinary search answered -1.
int zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(Bytes buffer, std::uint32_t deviceID,
                                                          std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId);
// Answers -1 when no list fits. Test for that before using the result as a mask: as a 16-bit
// unsigned number it is 0xFFFF, which shares a bit with every nonzero card type.
std::int16_t zvfuILT_CardTypeList_GetMyCardTypeFromCardList(Bytes buffer, std::uint32_t deviceID,
                                                            std::uint32_t subsysDeviceId,
                                                            std::uint32_t subsysVendorId);
// Unlike the search above, this one includes the default list even when there are others. The
// first fit in table order wins, so the order of the lists in the image matters.
std::int16_t zvfuILT_K7XCardTypeList_GetMyCardTypeFromCardList(Bytes buffer, std::uint32_t deviceID,
                                                               std::uint32_t subsysDeviceId,
                                                               std::uint32_t subsysVendorId);
// Changes the value in place and ignores null: 0x8003 becomes 0x0003, and a value without the top
// bit stays as it is.
void zvfuResetSwapBit(std::uint16_t* cardType);
// The order of the arguments matters: a first type of 0 matches whatever the second is, but a
// second type of 0 fails unless the first is 0 too. The arguments are copies, so the caller's
// values keep their top bit.
int zvfuCardTypeCompare(std::uint16_t cardType_1, std::uint16_t cardType_2);

// The sums count only the words that lie inside buf.
std::uint16_t zvfuHLPR_Sum16(Bytes buf, std::uint32_t size);
std::uint16_t zvfuCalculateChksum(Bytes buf, std::uint32_t bytes);
// As words outside buf are left out, a size larger than the buffer yields a partial sum and no
// error. A caller that needs the full range covered has to check the length first.
std::uint32_t zvfuHLPR_Sum32(Bytes buf, std::uint32_t size);
// Joins the halves that region entries and the locator store: lo 0x1234 with hi 0x0005 gives
// 0x00051234. Both parameters have the same type, so keep to the order low, high.
std::uint32_t zvfuHLPR_GetDoubleWord(std::uint16_t lo, std::uint16_t hi);
std::uint8_t zvfuHLPR_GetByte0(std::uint32_t input);
std::uint8_t zvfuHLPR_GetByte1(std::uint32_t input);
std::uint8_t zvfuHLPR_GetByte2(std::uint32_t input);
std::uint8_t zvfuHLPR_GetByte3(std::uint32_t input);
// For the words stored most significant byte first: 00 01 02 03 gives 0x00010203, where a plain
// copy on this little-endian host would give 0x03020100.
std::uint32_t zvfuHLPR_BEndian4(Bytes p);

int zvfuValidateFLTLocator(Bytes buffer);
int zvfuValidateK7XFLTLocator(Bytes buffer);
// 1 when the stamped copy is in updatedbuffer; 0 when the table does not fit
// either buffer.
int zvfuUdpateTimeStamp(MutableBytes updatedbuffer, Bytes buffer);

// ---- PCI expansion-ROM chain --------------------------------------------------

struct __attribute__((packed)) Pci_Header_t {
  // The start of an expansion-ROM image as the PCI standard lays it out, where these two bytes are
  // 0x55 and 0xAA. Each image in a chain begins with its own header.
  std::uint8_t signature[2];
  std::uint8_t reserved[22];
  // Counted from the start of this image, not of the buffer or the chain. An image at 0x8000 with
  // 0x001C here has its data structure at 0x801C.
  std::uint16_t dataoffset;
  // The header proper ends at 0x1a; these bytes only fill the record up to 32. A data structure at
  // 0x1C starts inside them, so they must not be written as if they were unused.
  std::uint8_t pad[6];
};
static_assert(sizeof(Pci_Header_t) == 32 && offsetof(Pci_Header_t, dataoffset) == 0x18);

struct __attribute__((packed)) Pci_Data_t {
  // The standard's marker, PCIR, four characters with no terminator. Check it before trusting the
  // fields after it, since the pointer in the ROM header may lead anywhere within 64 KB.
  char signature[4];
  std::uint16_t vid;
  std::uint16_t did;
  std::uint16_t reserved0;
  std::uint16_t pcidatalen;
  std::uint8_t pcidatarev;
  std::uint8_t classcode[3];
  // Counted in units of kRomUnit, 512 bytes: 0x80 means 65536 bytes. It gives the distance to the
  // next image, so a walk over the chain with 0 here would not move on.
  std::uint16_t imagelength;
  std::uint16_t revisionlevel;
  // Codes from the PCI standard: 0 is PC BIOS code, 1 Open Firmware (FCode) and 3 EFI. One chain
  // may carry several images with different codes.
  std::uint8_t codetype;
  // Bit 7 set marks the last image of the chain; the lower bits are reserved by the standard.
  // Compare the bit and not the whole byte.
  std::uint8_t indicator;
  std::uint16_t reserved1;
  // The standard's fields add up to 24 bytes, and these 8 bring the record to 32. They belong to
  // whatever follows the structure in the image.
  std::uint8_t pad[8];
};
static_assert(sizeof(Pci_Data_t) == 32 && offsetof(Pci_Data_t, imagelength) == 16 &&
              offsetof(Pci_Data_t, codetype) == 20);

inline constexpr std::size_t kRomUnit = 512;

std::uint16_t zvfu_zvpci_chg_endian(Bytes tbuf, int size);
std::uint16_t zvfuGetDataOffset(const Pci_Header_t& header);
std::uint16_t zvfuGetDataLength(const Pci_Data_t& data);
// Returns 32 bits because the length in bytes outgrows the 16-bit field: 65535 units of 512 are
// 33553920 bytes.
std::uint32_t zvfuGetImageLength(const Pci_Data_t& data);
int zvfuCompareSignature(Bytes signature, const char* value);
int zvfuIsVendorImage(const Pci_Data_t& data);
int zvfuIsDriverImage(const Pci_Data_t& data);
int zvfuIsBIOSImage(const Pci_Data_t& data);
// The name differs from the function above in letter case alone and the parameters are the same,
// so a slip compiles. The same goes for the pair that takes a whole image, zvfuIsThisBIOSImage and
// zvfuIsThisBiosImage.
int zvfuIsBiosImage(const Pci_Data_t& data);
int zvfuIsFcodeImage(const Pci_Data_t& data);
int zvfuIsPXEImage(const Pci_Data_t& data);
int zvfuIsEfiImage(const Pci_Data_t& data);
int zvfuIsLastImage(const Pci_Data_t& data);
const char* IdentityString(std::uint16_t did);
const char* TypeString(std::uint8_t code);

// Whole-image checks: buf runs from the image's start to the end of what
// holds it.
std::uint32_t ImageSectorLength(Bytes buf);
// The span must begin at the image's own first byte, because the data pointer counts from there.
// For a later image of a chain, pass the part of the buffer that starts at that image.
int zvfuIsThisLastImage(Bytes buf);
int zvfuIsThisBIOSImage(Bytes buf);
int zvfuIsThisBiosImage(Bytes buf);
int zvfuIsThisFcodeImage(Bytes buf);
int zvfuIsThisPXEImage(Bytes buf);
int zvfuIsThisEFIImage(Bytes buf);
int zvfuIsThisPciImage(Bytes buf);
// header gets the ROM header and data the data structure, when readable.
int zvfuGetHeaderAndData(Bytes buf, Pci_Header_t* header, Pci_Data_t* data);
// Works on an open file and a start position instead of a span, so no buffer length bounds the
// read. Use the two records only when the call reports success.
int zvfuGetFileImageHeader(std::FILE* fp, Pci_Header_t* header, Pci_Data_t* data, long start);
void zvfuPrintDataStructure(const Pci_Header_t& h, const Pci_Data_t& p, int image);
int ValidateBIOS(Bytes buf, std::uint16_t deviceID);
int ValidateNicFCode(Bytes buf, std::uint16_t deviceID);
// The offset just past the chain's last image; none when an image is invalid,
// has length 0 or reaches past the end of buffer.
std::optional<std::size_t> zvfuGetBootCodeEnd(Bytes buffer);
// The boot-code checks take the device ID in 16 bits, the width it has in the PCI data structure,
// while the public calls carry it in 32.
int zvfuValidateFCoEPciHeaders(Bytes buf, std::uint16_t deviceID);
int zvfuValidateiSCSIPciHeaders(Bytes buf, std::uint16_t deviceID);
int zvfuValidateNICPciHeaders(Bytes buf, std::uint16_t deviceID);
int zvfuValidateNICPartitionPciHeaders(Bytes buf, std::uint16_t deviceID);
// The subsystem vendor comes before the subsystem device here. zvfuUpdateImage and its relatives
// take the device first. Both are 16-bit numbers, so swapped arguments compile and would put the
// wrong identity into the headers.
std::uint8_t zvfuUpdateAllPciHeaders(MutableBytes buf, std::uint16_t ssvid, std::uint16_t ssdid,
                                     std::uint16_t deviceID, const char* model);
std::uint8_t zvfuUpdateiSCSIPciHeaders(MutableBytes buf, std::uint16_t ssvid, std::uint16_t ssdid,
                                       std::uint16_t deviceID, const char* model);

// ---- BIOS, EFI and FCode images -----------------------------------------------
// m_Data holds the image at iOffset; nothing is read or written outside it.

int zvfuComputeChecksum(int bUpdate, MutableBytes m_Data, std::size_t iOffset);
int zvfuIsCommonBIOSImage(Bytes m_Data, std::size_t iOffset);
// One field a BIOS identity rewrite writes: its first byte and the byte past it.
struct IdentityField {
  // The range is half open and its length is end - first. A field from 0x10 to 0x18 just misses
  // the header's pointer at 0x18 and 0x19, while one that ends at 0x19 shares a byte with it.
  std::size_t first;
  std::size_t end;
};
// True when the image's PCI data structure, or the header's pointer to it,
// shares a byte with one of the fields: the rewrite would break the image's
// place in its chain. The image holds at least the header's 0x1a bytes.
bool zvfuPciDataInIdentity(Bytes image, std::span<const IdentityField> written);
// Writes into m_Data in place, so pass a copy if the original image is still needed. The subsystem
// device comes first. A PC BIOS image must have its bytes add up to 0 modulo 256, so changed
// identity bytes call for a new checksum.
int zvfuUpdateImage(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, MutableBytes m_Data,
                    const char* HBAModel, const char* typeText, std::size_t iOffset);
int zvfuUpdateiSCSIImage(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, MutableBytes m_Data,
                         const char* HBAModel, const char* typeText, std::size_t iOffset);
int zvfuValidate(Bytes m_Data, const char* adapterhwtype, std::size_t iOffset);
// Takes no offset, unlike the BIOS counterpart, so the span passed in is all that tells it where
// to look.
int zvfuIsCommonEFIImage(Bytes m_Data, const char* hardwareType);
int zvfuIsCommonFCodeImage(Bytes m_Data, const char* hardwareType);
int zvfuValidateEFI(Bytes m_Data, const char* adapterhwtype, std::size_t iOffset);
int zvfuUpdateImageEFI(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, MutableBytes m_Data,
                       const char* typeText, std::size_t iOffset);
int zvfuValidateFCode(Bytes m_Data, const char* hardwareType, int iType, std::size_t iOffset);
int zvfuUpdateImageFCode(std::uint16_t subsysDeviceId, std::uint16_t subsysVendorId, MutableBytes m_Data,
                         const char* typeText, std::size_t iOffset);

// ---- Component images -----------------------------------------------------------
// A component is the bytes its region entry points at; one that does not lie
// wholly inside the file, or is shorter than its header, is invalid.

// RISC firmware of the FC and FCoE functions; every word big-endian.
struct __attribute__((packed)) Fw_Header_t {
  // As the words are big-endian, the numbers in this record mean nothing until they are swapped.
  // The length bytes 00 01 00 00 stand for 65536, but an unswapped read gives 256.
  std::uint32_t preamble[2];
  std::uint32_t start;
  std::uint32_t length;
  // A whole word for each part of the version, while MultibootVersions keeps one byte for a part.
  // Values above 255 cannot be carried over.
  std::uint32_t revision[3];
  std::uint32_t attribute;
  // zvfuValidateFirmware is handed a supported_value alongside the header, so one check can serve
  // firmware of different functions.
  std::uint32_t supported;
  std::uint32_t reserved;
  // This and name are fixed-width text. Print them with a length limit of 36 and 38, since nothing
  // in the layout guarantees a terminator.
  char notice[36];
  char name[38];
  // name ends at 76 + 38 = 114, and these two bytes move postamble to 116, on a four-byte
  // boundary.
  std::uint8_t pad[2];
  std::uint32_t postamble;
};
static_assert(sizeof(Fw_Header_t) == 120 && offsetof(Fw_Header_t, supported) == 32 &&
              offsetof(Fw_Header_t, name) == 76 && offsetof(Fw_Header_t, postamble) == 116);

// EDC (PHY) firmware; little-endian but for supported.
struct __attribute__((packed)) EDC_Header_t {
  std::uint32_t cookie;
  std::uint32_t checksum;
  std::uint32_t start;
  std::uint32_t length;
  std::uint32_t revision;
  std::uint32_t reserved;
  std::uint32_t reserved_2;
  std::uint32_t attribute;
  // The one word of this record that needs swapping; the eight before it are used as they are
  // read. Swapping the whole record would spoil the rest, and swapping nothing would misread this.
  std::uint32_t supported;
};
static_assert(sizeof(EDC_Header_t) == 36 && offsetof(EDC_Header_t, revision) == 16);

// From start at byte 8 the fields lie exactly as in EDC_Header_t, but the first eight bytes are a
// raw preamble instead of a cookie and a checksum.
struct __attribute__((packed)) Mpi_Header_t {
  std::uint8_t preamble[8];
  std::uint32_t start;
  std::uint32_t length;
  std::uint32_t revision;
  std::uint32_t reserved;
  std::uint32_t reserved_2;
  std::uint32_t attribute;
  std::uint32_t supported;
};
static_assert(sizeof(Mpi_Header_t) == 36 && offsetof(Mpi_Header_t, revision) == 16);

struct __attribute__((packed)) MpiCfg_Header_t {
  std::uint32_t cookie;
  std::uint32_t checksum;
  std::uint32_t start;
  std::uint32_t length;
  // Stands at byte 16, where the EDC and MPI headers have their revision. The revision of this
  // record is at 28, so code for one header cannot be reused for another by a cast.
  std::uint32_t port0_offset;
  std::uint32_t port1_offset;
  std::uint16_t vendor_id;
  std::uint16_t device_id;
  std::uint32_t revision;
};
static_assert(sizeof(MpiCfg_Header_t) == 32 && offsetof(MpiCfg_Header_t, revision) == 28);

// Header of the converged chip's sections: a trailer of the boot loader,
// CRBInit and PegTune tables, the head of the firmware.
struct __attribute__((packed)) Section_Header_t {
  // The four header aliases below are one and the same type, so the compiler accepts a PegTune
  // header where a boot loader one is meant. This value is what tells the sections apart.
  std::uint32_t signature;
  // Four bytes, of which MultibootVersions has room for three: major, minor and sub-minor.
  std::uint8_t version[4];
  std::uint32_t attributes;
  std::uint32_t length;
  std::uint32_t resvd1;
  std::uint32_t resvd2;
  std::uint32_t resvd3;
  std::uint32_t checksum;
};
// The size also places the trailer: in a section of 4096 bytes the header starts at 4096 - 32 =
// 4064. If the record grew, the signature would be looked for too early.
static_assert(sizeof(Section_Header_t) == 32 && offsetof(Section_Header_t, length) == 12);
using Bootloader_header = Section_Header_t;
using CRBinit_header = Section_Header_t;
using Pegtune_header = Section_Header_t;
using Firmware_header = Section_Header_t;

inline constexpr std::uint32_t kEdcCookie = 0x5555BBBB;
// Differs from the EDC cookie in the low half only, so the whole 32-bit word has to be compared.
inline constexpr std::uint32_t kMpiCfgCookie = 0x5555AAAA;
// The four section signatures are not listed in numeric order: CRBInit ends in 0, PegTune in 1,
// the boot loader in 2 and the firmware in 3.
inline constexpr std::uint32_t kBootloaderSignature = 0x40400002;
inline constexpr std::uint32_t kCRBinitSignature = 0x40400000;
inline constexpr std::uint32_t kPegtuneSignature = 0x40400001;
inline constexpr std::uint32_t kFirmwareSignature = 0x40400003;

// The component of region inside buffer; none when it passes the file's end.
std::optional<Bytes> zvfuComponentOf(Bytes buffer, const ILT_Region_t& region);

// The RISC, EDC, MPI and MPI configuration headers share one pattern: copy the header out of the
// component, validate it, then take the version from it. Cut the component out with
// zvfuComponentOf first, and read a version only from a header that passed.
void zvfuGetFirmwareHeader(Bytes component, Fw_Header_t* header);
void zvfuGetRiscVersion(const Fw_Header_t& header, MultibootVersions* pVersions);
void zvfuPrintFirmwareHeader(const Fw_Header_t& header);
int zvfuValidateFirmware(const Fw_Header_t& header, const ILT_Region_t& region, std::uint32_t supported_value);
void zvfuGetEdcFirmwareHeader(Bytes component, EDC_Header_t* header);
void zvfuGetEdcFirmwareVersion(const EDC_Header_t& header, MultibootVersions* pVersions);
void zvfuPrintEdcFirmwareHeader(const EDC_Header_t& header);
int zvfuValidateEdcFirmware(const EDC_Header_t& header, const ILT_Region_t& region);
void zvfuGetMpiFirmwareHeader(Bytes component, Mpi_Header_t* header);
void zvfuGetMpiFirmwareVersion(const Mpi_Header_t& header, MultibootVersions* pVersions);
void zvfuPrintMpiFirmwareHeader(const Mpi_Header_t& header);
int zvfuValidateMpiFirmware(const Mpi_Header_t& header, const ILT_Region_t& region);
void zvfuGetMpiCfgParamsHeader(Bytes component, MpiCfg_Header_t* header);
void zvfuGetMpiCfgParamsVersion(const MpiCfg_Header_t& header, MultibootVersions* pVersions);
void zvfuPrintMpiCfgParamsHeaderInfo(const MpiCfg_Header_t& header);
// Looks at the signature and needs just the header. The checksum is a separate call, which also
// needs the component's first bytes, so passing this one does not vouch for the contents.
int zvfuValidateMpiCfgParamsSignature(const MpiCfg_Header_t& header);
// work holds the component's first bytes (1280 at least, zero past its end).
int zvfuVerifyMpiCfgParamsHeaderChkSum(Bytes work, const MpiCfg_Header_t& header);
// section is the whole component; its header is its last 32 bytes.
int zvfuValidateBootloader(Bytes section, MultibootVersions* pVersions);
int zvfuValidateCRBinit(Bytes section, MultibootVersions* pVersions);
int zvfuValidatePegtune(Bytes section, MultibootVersions* pVersions);
// Takes the whole firmware with its header at the front, while the three checks above find theirs
// in the last 32 bytes.
int zvfuValidateK7XFirmware(Bytes firmware, MultibootVersions* pVersions);

// From here the validators take the whole file together with a region entry. Handing them a
// component that was already cut out would apply the region's offset a second time.
int zvfuValidateRiscFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions,
                                  std::uint32_t supported_value);
int zvfuValidateEdcFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions);
int zvfuValidateMpiFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions);
int zvfuValidateMpiConfigParamImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions);
int zvfuValidateBootloaderImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions);
int zvfuValidateCRBinitImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions);
int zvfuValidatePegtuneImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions);
int zvfuValidateK7XFirmwareImage(Bytes buffer, const ILT_Region_t& region, MultibootVersions* pVersions);
// A bare firmware file; its versions are not kept.
int zvfuValidateK7XFirmwareBuffer(Bytes firmware);

// Boot-code chains; the chain is bounded by its component.
int zvfuValidateNICBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                            MultibootVersions* pVersions);
int zvfuValidateFCoEBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                             MultibootVersions* pVersions);
// The K7X and Birch boot-code validators have identical parameters, so calling the wrong family's
// one compiles. Choose by the adapter's family, as the per-family dispatchers below do by name.
int zvfuValidateK7XNICBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                               MultibootVersions* pVersions);
int zvfuValidateK7XFCoEBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                MultibootVersions* pVersions);
int zvfuValidateK7XiSCSIBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                 MultibootVersions* pVersions);
int zvfuValidateBirchNICBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                 MultibootVersions* pVersions);
int zvfuValidateBirchFCoEBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                  MultibootVersions* pVersions);
int zvfuValidateBirchiSCSIBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                   MultibootVersions* pVersions);
int zvfuValidateBirchFCBootCode(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                MultibootVersions* pVersions);

// 0 when the whole chain was read, 2 an image of unknown code type, 3 an
// unreadable image, 4 an unknown boot-code type.
int zvfuGetImageBootVersions(Bytes buf, MultibootVersions* versions, std::uint32_t type);
#ifdef ZVFU_MAIN_LIBRARY_BUILD
// The main library's readers take the function's PCI device ID as the type.
int zvfuGetK7XImageBootVersions(Bytes buf, MultibootVersions* versions, std::uint32_t type);
// Declared only when ZVFU_MAIN_LIBRARY_BUILD is defined, like its neighbours. Code shared by the
// builds needs the same guard around its calls. The type argument is not the one that
// zvfuGetImageBootVersions takes.
int zvfuGetBirchImageBootVersions(Bytes buf, MultibootVersions* versions, std::uint32_t type);
int zvfuValidateK7XNICPartition(Bytes buffer, const ILT_Region_t& region, std::uint16_t deviceID,
                                MultibootVersions* pVersions);
#endif

// One component of a file of the family: 0 or the component's negative code.
int zvfuValidateImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions);
// Handles a single region entry, so a caller has to go through the table and pick the entries for
// its card and chip. The versions add up in the same record across calls.
int zvfuValidateK7XImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions);
int zvfuValidateBirchImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions);
int zvfuValidateCedarImages(const ILT_Region_t& region, Bytes buffer, MultibootVersions* pVersions);
// Counts are signed 8-bit: a missing entry makes them 255, read as -1.
std::int8_t zvfuHowManyImagesForCardType(Bytes buffer, std::uint16_t cardType, std::uint16_t chipVersion);
// The result is a signed 8-bit number, narrower than the int a single component's check returns.
// It holds -128 to 127, so new failure codes have to stay in that range.
std::int8_t zvfuValidateImageComponents(std::uint32_t deviceID, std::uint16_t chipVersion, Bytes buffer,
                                        int totalImages, std::uint16_t cardType, MultibootVersions* pVersions);

// ---- Update sequences and image validation -------------------------------------

inline constexpr int kMaxSequence = 13;

// The bare sequence pointer carries no length. Give it an array of kMaxSequence entries and use
// only as many as sequenceCount reports.
void zvfuInitK7XFlashUpdateSequence(std::uint32_t* sequence, int* sequenceCount, std::uint16_t chipVersion,
                                    int iltOnly);
void zvfuInitBirchFlashUpdateSequence(std::uint32_t* sequence, int* sequenceCount, int iltOnly);
// Has neither the chip version nor the iltOnly switch that the K7X call takes; Birch has only the
// switch.
void zvfuInitCedarFlashUpdateSequence(std::uint32_t* sequence, int* sequenceCount);
ZVFU_STATUS zvfuValidateFlashUpdateSequence(std::uint32_t deviceID, std::uint16_t chipVersion, Bytes image,
                                            const ZVFU_FLASH_LAYOUT_TABLE* pFLT, std::uint32_t fltSize);
// The image comes as a size and a pointer, size first, and the layout table comes without its
// length. The check above is the one that takes fltSize.
ZVFU_STATUS zvfuCompareILTWithFLT(std::uint32_t deviceID, std::uint16_t chipVersion, std::uint32_t imageBufSize,
                                  const std::uint8_t* imageBuf, const ZVFU_FLASH_LAYOUT_TABLE* pFLT);
// Reads region RegionNo of the adapter once, with the size of the layout
// table's first row for it, into OptionROMBuffer, which must hold that size.
// An absent region gives 0 and leaves the buffer untouched.
ZVFU_STATUS zvfuGetHBAOptionROMInfos(void* portID, int dufIndex, MutableBytes OptionROMBuffer,
                                     std::uint32_t RegionNo);

// ---- VPD ------------------------------------------------------------------------------

int zvfuIsBlankVpd(Bytes vpd);
ZVFU_STATUS zvfuVerifyVpdStartTag(Bytes vpd);
// ETPos is an output and means something only when the status reports success, so test the status
// before using it as a position.
ZVFU_STATUS zvfuVerifyVpdEndTag(Bytes vpd, int* ETPos);
// The data has its own length because a VPD field is not terminated by a NUL. The span is changed
// in place, so work on a buffer read from the adapter and write it back separately.
ZVFU_STATUS zvfuUpdateVpdField(MutableBytes vpd, const char* pVpdTag, const char* pFieldData, int iFieldDataLen);
// altTag gets the two keyword letters and a NUL.
ZVFU_STATUS zvfuFindEmbeddedFFVTag(Bytes vpd, char (&altTag)[3]);
// iVpdSize is the only length passed, so it has to hold for the buffer behind pReturnVpdForRestore
// as well.
ZVFU_STATUS zvfuUpdateK7XVpdRegion(void* portID, int dufIndex, std::uint32_t deviceID,
                                   const MultibootVersions* pVersions, std::uint32_t iRegionNo,
                                   std::uint32_t iVpdSize, std::uint8_t* pReturnVpdForRestore);
ZVFU_STATUS zvfuUpdateAndRestoreK7XVPD(void* portID, int dufIndex, std::uint32_t deviceID,
                                       const MultibootVersions* pVersions, std::uint32_t iVpdSize);
// The region number is a parameter here, while the K7X call above leaves the choice of region to
// the function itself.
ZVFU_STATUS zvfuUpdateAndRestoreBirchVPD(void* portID, int dufIndex, std::uint32_t deviceID,
                                         const MultibootVersions* pVersions, std::uint32_t iRegionNo,
                                         std::uint32_t iVpdSize);
const char* zvfuGetVPDFieldDescripton(const char* pVpdTag);
int zvfuIsVPDTagAlreadyDiscovered(const ZVFU_VPD_INFO* pVPDInfo, const char* pVPDTag);
ZVFU_STATUS zvfuGetVPDInfoFromBuf(Bytes vpd, ZVFU_VPD_INFO* pVPDInfo);

// ---- Write image ------------------------------------------------------------------------
// Updaters copy one component into the same place of the write image (1 done,
// 0 failed; a component outside either buffer is not copied).

int zvfuUpdateK7XFirmware(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
// A component keeps its place: one at offset 0x20000 of the file lands at 0x20000 of the write
// image. The write image must therefore reach as far as the component does.
int zvfuUpdateGeneric(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
int zvfuUpdateK7XCRBInitRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
int zvfuUpdateK7XPegTuneRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
int zvfuUpdateK7XBoardConfigRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
int zvfuUpdateK7XBootLoaderRegion(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
int zvfuUpdateK7XNICPartition(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
int zvfuUpdateBirchNICBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
int zvfuUpdateK7XNICBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region);
// The FCoE and iSCSI updaters take the adapter's identity and device ID, which the NIC ones do
// without. The identity record is passed by value, so the caller's copy stays unchanged.
int zvfuUpdateK7XFCoEBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                              zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID);
int zvfuUpdateBirchFCoEBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                                zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID);
int zvfuUpdateK7XiSCSIBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                               zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID);
int zvfuUpdateBirchiSCSIBootCode(MutableBytes updated, Bytes buffer, const ILT_Region_t& region,
                                 zvfuHbaIdentifiers subSystemInfo, std::uint16_t deviceID);

// 0, or the failure value (235, 237, 238, 241) of the region type's updater.
std::uint8_t zvfuCombineK7XImage(MutableBytes updateBuffer, const ILT_Region_t& region, Bytes buffer,
                                 zvfuHbaIdentifiers subSystemInfo);
// Success is 0 here but 1 in the updaters above, so results cannot be passed through as they are.
// The failure values are unsigned: 235 does not turn negative, so test against 0 and not for less
// than 0.
std::uint8_t zvfuCombineBirchImage(MutableBytes updateBuffer, const ILT_Region_t& region, Bytes buffer,
                                   zvfuHbaIdentifiers subSystemInfo);
std::uint8_t zvfuCombineCedarImage(MutableBytes updateBuffer, const ILT_Region_t& region, Bytes buffer,
                                   zvfuHbaIdentifiers subSystemInfo);
// The number of components combined, or a dispatch's failure value.
std::int16_t zvfuCombineK7XImageComponentsInBuffer(MutableBytes updated, Bytes buffer, int totalImages,
                                                   std::int16_t cardType, zvfuHbaIdentifiers subSystemInfo);
// cardType has the signed type of the card-type search, whose -1 means no match. Stop on that
// before combining: zvfuCardTypeCompare would see 0x7FFF and accept every entry with a nonzero
// type.
std::int16_t zvfuCombineBirchImageComponentsInBuffer(MutableBytes updated, Bytes buffer, int totalImages,
                                                     std::int16_t cardType, zvfuHbaIdentifiers subSystemInfo);
std::int16_t zvfuCombineCedarImageComponentsInBuffer(MutableBytes updated, Bytes buffer, int totalImages,
                                                     std::int16_t cardType, zvfuHbaIdentifiers subSystemInfo);

// ---- Image and flash versions, supported adapters -------------------------------

// The version block of older flash files, which have no image layout table.
struct __attribute__((packed)) MBI_Version_t {
  char signature[4];
  std::uint8_t versionMajor;
  std::uint8_t versionMinor;
  std::uint8_t versionSubMinor;
  std::uint8_t build_month;
  std::uint8_t build_date;
  std::uint8_t pad0;
  // Needs pad0 before it to start at the even offset 10: 4 + 3 + 2 + 1.
  std::uint16_t build_year;
  std::uint32_t reserved_0;
  // One byte can claim up to 255 characters, but the text has room for 36. Limit the length before
  // copying with it.
  std::uint8_t version_string_len;
  char version_string[36];
  std::uint8_t reserved_1[10];
  // Moves the checksum from 63 to 64, so the block's 66 bytes divide into 33 whole words with the
  // checksum last.
  std::uint8_t pad1;
  std::uint16_t checksum;
};
static_assert(sizeof(MBI_Version_t) == 66 && offsetof(MBI_Version_t, build_year) == 10 &&
              offsetof(MBI_Version_t, version_string_len) == 16 && offsetof(MBI_Version_t, reserved_1) == 53 &&
              offsetof(MBI_Version_t, checksum) == 64);
// The offset is 64 bytes short of 0xC0000, but the block is 66 bytes long and ends at 0xC0002. An
// image of fewer than 786434 bytes cannot contain it.
inline constexpr std::size_t kMbvOffset = 0xBFFC0;

int zvfuValidateMBV(Bytes image);
int zvfuGetImageFWVersions(Bytes buffer, MultibootVersions* pVersions);
ZVFU_STATUS zvfuGetFirmwareImageVersion(ZVFU_FW_IMAGE_VERSIONS* pVersions, std::uint32_t bufSize,
                                        const std::uint8_t* imageBuf);
// Takes a port and no image, so the versions come from the adapter's flash, while
// zvfuGetFirmwareImageVersion reads them from a file. Both fill the same record type, which lets
// the two be compared.
ZVFU_STATUS zvfuGetFlashVersions(void* portID, std::uint32_t deviceID, std::uint32_t chipVersion,
                                 ZVFU_FW_IMAGE_VERSIONS* pVersions);
// The lists and texts handed back are the caller's, freed with free().
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdapters(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                  std::uint32_t* cardCount, const std::uint8_t* imageBuffer,
                                                  std::uint32_t imageBufferSize);
// Adds the chip IDs as a text that the caller must free separately from the card list.
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV2(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                    std::uint32_t* cardCount, char** chipIDs,
                                                    const std::uint8_t* imageBuffer, std::uint32_t imageBufferSize);
// The parameters are the same as in V2, so the compiler does not notice when one is called for the
// other.
ZVFU_STATUS zvfuGetFirmwareImageSupportedAdaptersV3(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY** cardList,
                                                    std::uint32_t* cardCount, char** chipIDs,
                                                    const std::uint8_t* imageBuffer, std::uint32_t imageBufferSize);
inline constexpr int kMaxChipIDs = 8;
// The array comes without its length and the count is updated through the pointer. Provide
// kMaxChipIDs entries and start the count at 0.
void zvfuAddChipIDToList(std::uint16_t chipID, std::uint16_t* chipIDList, int* chipIDCount);
int zvfuValidateFCFirmwareImage(const std::uint8_t* imageBuffer, std::uint32_t imageBufferSize,
                                const char* kxcHWType, std::uint32_t kxcHWTypeLen);

// ---- Board configuration and port boot information --------------------------------

// One item of a board-configuration text, in text order.
struct DATFILE_ENTRY_T {
  // Room for 63 characters and the terminator, as for range. Longer text has to be cut or refused
  // when an entry is filled.
  char ID[64];
  char range[64];
  std::uint32_t bits;
  std::uint32_t byteOffset;
  std::uint32_t bitOffset;
  std::uint32_t value;
};

// The last byte of datBuf (its spare byte) becomes the text's terminator.
ZVFU_STATUS parseBoardConfigBuffer(std::uint32_t bufSize, char* datBuf, DATFILE_ENTRY_T** entries,
                                   std::uint32_t* entryCount);
// datBuf is not const because parsing writes a terminator into its last byte. bufSize has to
// include that spare byte, or the last character of the text is lost.
ZVFU_STATUS zvfuUpdateBoardConfigData(void* portID, std::uint32_t deviceID, std::uint32_t subsysDeviceID,
                                      std::uint32_t subsysVendorID, std::uint32_t bufSize, char* datBuf);
// Takes no subsystem IDs, unlike the update above, so it has only the device ID to tell which
// adapter it works on.
ZVFU_STATUS zvfuReplaceBoardConfigData(void* portID, std::uint32_t deviceID, std::uint32_t bufSize, char* datBuf);
ZVFU_STATUS zvfuGetPortBootInfo(void* portID, std::uint32_t deviceID, std::uint32_t physicalPort,
                                ZVFU_BOOTINFO_T* pBootInfo);

// ---- Update flows -------------------------------------------------------------------------

// The identity record every flow fills for the combine step.
zvfuHbaIdentifiers zvfuMakeHbaIdentifiers(std::uint32_t deviceID, std::uint32_t ssDeviceID, std::uint32_t ssVendorID,
                                          std::uint16_t chipVersion, const char* acAdapterModel);
int zvfuFCUpdateK7XOptionRom(void* portID, int dufIndex, std::uint16_t chipVersion, std::uint8_t* pBuffer,
                             std::uint32_t Region, std::uint32_t RegionSize);
// Has no chip version, which the Fibre Channel calls before and after it require. RegionSize is
// the only statement of how much pBuffer holds, so the two must agree.
int zvfuEthernetUpdateK7XOptionRom(void* portID, int dufIndex, std::uint8_t* pBuffer, std::uint32_t Region,
                                   std::uint32_t RegionSize);
int zvfuFCUpdateBirchOptionRom(void* portID, int dufIndex, std::uint16_t chipVersion, std::uint8_t* pBuffer,
                               std::uint32_t Region, std::uint32_t RegionSize);
// The parts come back as three separate 32-bit numbers. Read them only after the status reports
// success.
ZVFU_STATUS zvfuGetAdapterFWVersion(void* portID, int dufIndex, std::uint32_t deviceID, std::uint16_t chipVersion,
                                    std::uint32_t* major_version, std::uint32_t* minor_version,
                                    std::uint32_t* sub_version);
// Turns the region that failed into a status, so that a caller learns which part of the flash was
// concerned and not just that the update failed.
ZVFU_STATUS zvfuGetUpdateErrorCode(std::uint32_t region, std::uint32_t deviceID);

}  // namespace zv::fu
