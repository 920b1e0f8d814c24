#pragma once
// The main library's own image layout table checks of multi-region images
// (K7X and Ebbard, Birch, Cedar, Dorrit). They read the flash-update
// library's format but keep their own rules: table versions 0 to 4, sums that
// log and yield 0, chip revisions tested per family inside the header check.
// Every reader is bounded by the buffer size handed in with the image.
#include <cstdint>

#include "flashupdate/zvfu_lib.h"
#include "optrom/multiboot_versions.h"

using ILT_Header_t = zv::fu::ILT_Header_t;
using ILT_Region_t = zv::fu::ILT_Region_t;
using ILT_Timestamp_t = zv::fu::ILT_Timestamp_t;
using ILT_CardType_Header_t = zv::fu::ILT_CardType_Header_t;
using ILT_CardTypeList_t = zv::fu::ILT_CardTypeList_t;
using ILT_CardTypeList_Entry_t = zv::fu::ILT_CardTypeList_Entry_t;
using FLT_Locator = zv::fu::FLT_Locator;

extern "C" {

// Results of the image checks.
enum {
  ILT_RESULT_OK = 0,
  ILT_RESULT_NOT_ILT = 450,
  ILT_RESULT_SHORT_OR_NO_CARD = 451,
  ILT_RESULT_CHIP_REVISION = 505,
  ILT_RESULT_TABLE_VERSION = 506,
  ILT_RESULT_UNREADABLE_ENTRY = 507,
  ILT_RESULT_REGION_TOO_LARGE = -4,
};

extern const char ILT_HEADER[5];
extern const char ILT_HEADER_V2[5];

// ---- Accessors (the header needs 32 bytes; a short buffer reads as 0) ----
int ILT_Header_CompareSignature(const std::uint8_t* buffer, std::uint32_t bufsize);
std::uint32_t ILT_Header_GetImageHeaderSize(const std::uint8_t* buffer);
std::uint16_t ILT_Header_GetTableVersion(const std::uint8_t* buffer, std::uint32_t bufsize);
std::uint16_t ILT_Header_GetTableLength(const std::uint8_t* buffer, std::uint32_t bufsize);
std::uint16_t ILT_Header_GetTableCheckSum(const std::uint8_t* buffer, std::uint32_t bufsize);
std::uint16_t ILT_Header_GetNumOfRegionEntries(const std::uint8_t* buffer, std::uint32_t bufsize);
int ILT_Header_IsTableVersionMatched(const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t maximum);
// "%02d.%02d.%02d" and its NUL into out (12 bytes at least: a part above
// 99 takes three digits); returns out.
char* ILT_Header_GetImageVersion(const std::uint8_t* buffer, std::uint32_t bufsize, char* out);
// The digits ("%02d%02d%02d", 9 at most) and no terminator into out (the
// caller zeroes it); returns 0.
int ILT_Header_GetImageVersionNoSeparator(const std::uint8_t* buffer, std::uint32_t bufsize, char* out);
// Entry index (0 to numOfEntries - 2); null past the count or the buffer.
const ILT_Region_t* ILT_Region_GetRegionByIndex(const std::uint8_t* buffer, std::uint32_t bufsize, int index);
const ILT_Timestamp_t* ILT_Region_GetTimeStampEntry(const std::uint8_t* buffer, std::uint32_t bufsize);
// Copies the region's component into outBuffer: 0, or -1 when region is
// null or the component lies outside either buffer.
int GetSpecificImageComponentInBuffer(std::uint8_t* outBuffer, std::uint32_t outSize, const std::uint8_t* inBuffer,
                                      std::uint32_t inSize, const ILT_Region_t* region);

std::uint32_t HLPR_GetDoubleWord(std::uint32_t lo, std::uint32_t hi);
// The sums are logged and yield 0: this library decides its images by
// signatures and versions, never by a sum. count is in words.
std::uint16_t HLPR_Sum16(const void* buffer, std::uint32_t count);
std::uint16_t CalculateChksum(const void* buffer, std::uint32_t count);
std::uint32_t HLPR_Sum32(const void* buffer, std::uint32_t count);

// ---- Region lists per family (slots zeroed, list written, slot count back)
int ILT_InitK7XRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t chipRev);
int ILT_InitBirchRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t chipRev);
int ILT_InitCedarRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t chipRev);
int ILT_InitDorritSecuredOnlineRegionsToUpdate(std::uint32_t* list, int slots, std::uint32_t chipRev);

// ---- Checks ---------------------------------------------------------------
int ValidateILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId, const std::uint8_t* buffer,
                           std::uint32_t bufsize, std::uint32_t chipRev);
int ValidateBirchILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId,
                                const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t chipRev);
int ValidateCedarILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId,
                                const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t chipRev);
int ValidateDorritILTImageHeader(std::uint32_t subsysDeviceId, std::uint32_t subsysVendorId,
                                 const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t chipRev);
int ValidateILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize, const std::uint32_t* sequence,
                                    int seqSize, std::uint32_t chipRev);
int ValidateBirchILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize,
                                         const std::uint32_t* sequence, int seqSize, std::uint32_t chipRev);
int ValidateCedarILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize,
                                         const std::uint32_t* sequence, int seqSize, std::uint32_t chipRev);
int ValidateDorritILTImageRegionsToUpdate(const std::uint8_t* buffer, std::uint32_t bufsize,
                                          const std::uint32_t* sequence, int seqSize, std::uint32_t chipRev);
int ValidateILTRegionLen(const std::uint8_t* buffer, std::uint32_t bufsize, std::uint32_t region,
                         std::uint32_t regionSize);
int GetILTImageBuildDate(const std::uint8_t* buffer, std::uint32_t bufsize, MultibootVersions* versions);
// Copies the table into updatedbuffer and stamps the copy: 1, or 0 when
// buffer is null or the table does not fit either buffer.
int UdpateTimeStamp(std::uint8_t* updatedbuffer, std::uint32_t updatedSize, std::uint8_t* buffer,
                    std::uint32_t bufsize);
// Exported form: the time stamp lies where the table's header (32 bytes) says,
// so the header bounds what is read. The sized form is for callers that know
// the image's length.
int GetImageTimeStamp(const std::uint8_t* buffer);
int GetImageTimeStampSized(const std::uint8_t* buffer, std::uint32_t bufsize);

}  // extern "C"

namespace zv::optrom {

// The whole table (header, entries, time stamp, card-type area) inside the
// buffer, and a table length that covers the entries and the time stamp
// without passing the buffer's end; false also for a signature that is not
// a table's.
bool ilt_table_fits(const std::uint8_t* buffer, std::uint32_t bufsize);
// More region entries, card lists or list entries than the 8-bit counters
// of the checks can walk.
bool ilt_beyond_counters(const std::uint8_t* buffer, std::uint32_t bufsize);
// The component of a region entry inside the image, or false.
bool ilt_component(std::uint32_t bufsize, const ILT_Region_t& region, std::uint32_t& offset, std::uint32_t& size);

}  // namespace zv::optrom
