#pragma once
// Device-database (target) entries and CHAP entries: the API's records, the
// firmware's layouts and the reads and writes of the RAM and flash tables.
#include <cstddef>
#include <cstdint>

#include "fwblocks.h"
#include "sdmgt.h"

#pragma pack(push, 1)
struct NODEINFOISCSI {
  ISCSIIPADDR IPAddr;
  std::uint8_t iSCSIName[256];
  std::uint8_t Alias[32];
  std::uint16_t PortalCount;
  std::uint8_t Reserved[10];
};

struct DEVICEENTRYISCSI {
  std::uint16_t Options;  // 0x100 an IPv6 target; 0x08 a disabled entry
  std::uint16_t exeCount;
  std::uint16_t TargetSessID;
  std::uint8_t InitiatorSessID[6];
  std::uint8_t Reserved0[63];
  std::uint8_t SetDDBRAMOnlyFlag;
  DEVICEINFOISCSI DeviceInfo;
  NODEINFOISCSI EntryInfo;
  std::uint32_t TargetID;
  std::uint32_t DeviceState;  // 0: the entry holds no session
  std::uint32_t ReservedFlags;
  std::uint32_t NextValid;
  std::uint16_t DDBLink;
  std::uint16_t CHAPTableIndex;
  std::uint16_t MaxTxDataSegmentLen;
  std::uint16_t TargetPortalGroupID;
  std::uint16_t MaxSegmentSize;
  std::uint16_t LocalTCPPort;
  ISCSIIPADDR IPv6AddrLocal;
};

struct CHAPENTRYISCSI {
  std::uint16_t Link;
  std::uint8_t Flags;
  std::uint8_t ChapSecretLength;
  std::uint8_t ChapSecret[100];
  std::uint8_t ChapName[256];
};

// The two-word header the flash DDB writes take.
struct FLASHDDBHEADERISCSI {
  std::uint32_t AreaType;
  std::uint32_t Length;
};
#pragma pack(pop)

static_assert(sizeof(NODEINFOISCSI) == 320);
static_assert(sizeof(DEVICEENTRYISCSI) == 528);
static_assert(offsetof(DEVICEENTRYISCSI, InitiatorSessID) == 6);
static_assert(offsetof(DEVICEENTRYISCSI, SetDDBRAMOnlyFlag) == 75);
static_assert(offsetof(DEVICEENTRYISCSI, DeviceInfo) == 76);
static_assert(offsetof(DEVICEENTRYISCSI, EntryInfo) == 160);
static_assert(offsetof(DEVICEENTRYISCSI, TargetID) == 480);
static_assert(offsetof(DEVICEENTRYISCSI, DDBLink) == 496);
static_assert(offsetof(DEVICEENTRYISCSI, IPv6AddrLocal) == 508);
static_assert(sizeof(CHAPENTRYISCSI) == 360);
static_assert(offsetof(CHAPENTRYISCSI, ChapName) == 104);
static_assert(sizeof(FLASHDDBHEADERISCSI) == 8);

namespace isdm {

inline constexpr std::size_t kDdbEntrySize = 512;   // a firmware entry, as flash keeps it
inline constexpr std::size_t kDdbMailboxEntry = 464; // what a mailbox read returns of it
inline constexpr std::size_t kRamDdbRecordSize = 552;
inline constexpr std::size_t kRamDdbEntryAt = 40;
inline constexpr std::size_t kChapEntrySize = 364;
inline constexpr std::uint16_t kDdbCookie = 0x9034;
inline constexpr std::uint16_t kChapInUse = 0x4092;
inline constexpr std::uint16_t kChapFree = 0xFFEE;
inline constexpr std::uint32_t kFlashDdb = 0x8A000000;

// Whether an entry with these options is converted as IPv6 on this port.
bool ipv6_entry(SDMGT_HANDLE device, std::uint16_t options);

}  // namespace isdm

extern "C" {

SDMGT_STATUS translatePassthruDDB(SDMGT_HANDLE device, std::uint32_t to_api, DEVICEENTRYISCSI* ddb,
                                  std::uint8_t* entry, std::uint32_t keep_identity);
SDMGT_STATUS translateDefaultDDB(DEVICEENTRYISCSI* target, const DEVICEENTRYISCSI* source);
void mergeFlashAndRAMDDB(SDMGT_HANDLE device, DEVICEENTRYISCSI* ram, const DEVICEENTRYISCSI* flash,
                         std::uint32_t keep_identity);
SDMGT_STATUS zvutil_GetDDBEntryPassthru(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t index,
                                        std::uint32_t* valid_count, std::uint32_t unused);
SDMGT_STATUS zvutil_GetDDBEntryIOCTL(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t index,
                                     std::uint32_t* valid_count, std::uint32_t unused);
SDMGT_STATUS zvutil_GetFLASHDDB(SDMGT_HANDLE device, std::uint8_t* buffer);
SDMGT_STATUS zvutil_GetSpecifiedFLASHDDBs(SDMGT_HANDLE device, std::uint8_t* buffer, std::uint32_t first,
                                          std::uint32_t count);
SDMGT_STATUS zvutil_SetFLASHDDBConversion(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint8_t* entry);
SDMGT_STATUS zvutil_SetOneFLASHDDB(SDMGT_HANDLE device, const FLASHDDBHEADERISCSI* header, const std::uint8_t* entry,
                                   std::uint32_t index);
SDMGT_STATUS zvutil_SetFLASHDDB(SDMGT_HANDLE device, const FLASHDDBHEADERISCSI* header, const std::uint8_t* table);
void zvutil_ddbAllEndianConversion(std::uint8_t* entry);
void zvutil_FlashDDBEndianConversion(std::uint8_t* entry);
void zvutil_sdmToIntCHAPConversion(const CHAPENTRYISCSI* chap, std::uint8_t* entry);
void zvutil_intToSdmCHAPConversion(const std::uint8_t* entry, CHAPENTRYISCSI* chap);
void zvutil_CHAPEndianConversion(std::uint8_t* entry);
void zvutil_chgEndianConnErrInfo(std::uint8_t* entry);

SDMGT_STATUS SDGetDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid);

}  // extern "C"
