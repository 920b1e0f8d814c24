#pragma once
// Device-database (target) entries and CHAP entries: the API's records, the
// firmware's layouts and the reads and writes of the RAM and flash tables.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// A flash device-database slot: the firmware entry, then its cookie and length.
struct FLASHDDBSLOTISCSI {
  std::uint8_t Entry[464];
  std::uint8_t Reserved[44];
  std::uint16_t Cookie;  // 0x9034: a valid entry
  std::uint16_t Length;  // 512
};

// The record the RAM-entry driver requests and the low-level library's
// entry calls exchange.
struct DDBREQUESTISCSI {
  std::uint32_t TargetID;
  std::uint32_t ValidCount;  // answers: valid RAM entries
  std::uint32_t NextValid;   // answers
  std::uint32_t DeviceState;
  std::uint8_t IPv6;  // the entry's Options bit 8, or the family a default is asked for
  std::uint8_t Reserved[23];
  FLASHDDBSLOTISCSI Slot;
};

// Which TIDs hold a RAM entry (0x04) and a valid flash slot (0x01): len flag
// bytes follow the header, one per TID.
struct TARGETIDMAPISCSI {
  std::uint32_t len;
  std::uint8_t Reserved[48];
  std::uint8_t TargetFlags[1];
};
#pragma pack(pop)

static_assert(sizeof(FLASHDDBSLOTISCSI) == 512);
static_assert(offsetof(FLASHDDBSLOTISCSI, Cookie) == 508);
static_assert(offsetof(FLASHDDBSLOTISCSI, Length) == 510);
static_assert(sizeof(DDBREQUESTISCSI) == 552);
static_assert(offsetof(DDBREQUESTISCSI, DeviceState) == 12);
static_assert(offsetof(DDBREQUESTISCSI, IPv6) == 16);
static_assert(offsetof(DDBREQUESTISCSI, Slot) == 40);
static_assert(offsetof(DDBREQUESTISCSI, Slot.Cookie) == 548);
static_assert(offsetof(TARGETIDMAPISCSI, TargetFlags) == 52);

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

inline constexpr std::size_t kTargetListHeader = 52;  // flag bytes start here
inline constexpr std::uint32_t kChunkSlots = 32;      // slots of one flash chunk
inline constexpr std::uint32_t kFlashChunk = 0x4000;

// Whether a flash slot read from the adapter holds a valid entry: its
// cookie, read within the bytes given.
bool slot_valid(std::span<const std::uint8_t> slot);
// The TIDs below `count` that a target list answer flags with `mask`; the
// answer's own count is not trusted, and flags past its end are not read.
std::vector<std::uint32_t> flagged_tids(std::span<const std::uint8_t> answer, std::uint32_t count, std::uint8_t mask);
// A stored CHAP entry's state cookie (0x4092 in use, 0xFFEE written empty).
std::uint16_t chap_cookie(std::span<const std::uint8_t> stored);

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
SDMGT_STATUS SDGetDDBEntryNum(SDMGT_HANDLE device, std::uint32_t* count);
SDMGT_STATUS SDGetDefaultDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t ipv6);
SDMGT_STATUS SDGetInitialDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid);
SDMGT_STATUS SDGetInitialDDBEntryV2(SDMGT_HANDLE device, DEVICEENTRYISCSI* ram_copy, DEVICEENTRYISCSI* merged,
                                    std::uint32_t* tid, std::uint32_t n_ram, std::uint32_t n_flash,
                                    const DEVICEENTRYISCSI* ram_list, const DEVICEENTRYISCSI* flash_list);
SDMGT_STATUS SDGetRamDDBs(SDMGT_HANDLE device, std::uint32_t* count, std::uint32_t buffer_bytes,
                          DEVICEENTRYISCSI* list);
SDMGT_STATUS SDGetFlashDDBs(SDMGT_HANDLE device, std::uint32_t* count, std::uint32_t buffer_bytes,
                            DEVICEENTRYISCSI* list);
SDMGT_STATUS SDGetTargetIDList(SDMGT_HANDLE device, TARGETIDMAPISCSI* map);
SDMGT_STATUS SDGetMaxDDBsCHAP(SDMGT_HANDLE device, std::uint32_t* max_ram, std::uint32_t* max_flash,
                              std::uint32_t* max_chap, std::uint32_t* reserved);
SDMGT_STATUS SDSetDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid);
SDMGT_STATUS SDSetDDBEntryFlashOnly(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid);
SDMGT_STATUS SDSetRsvTIDDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid);
// The flash half of the two set calls, under the caller's hold of the
// access mutex; not exported.
SDMGT_STATUS SetFlashDDBEntry(SDMGT_HANDLE device, DEVICEENTRYISCSI* ddb, std::uint32_t tid,
                              std::uint8_t* status_bits);

SDMGT_STATUS SDGetCHAPTableMod(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count);
SDMGT_STATUS SDGetCHAPTable(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count);
SDMGT_STATUS SDGetCHAPTableEntry(SDMGT_HANDLE device, CHAPENTRYISCSI* entry, std::uint32_t index);
SDMGT_STATUS SDGetCHAPEntryNum(SDMGT_HANDLE device, std::uint32_t* count);
SDMGT_STATUS SDSetCHAPTableMod(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count);
SDMGT_STATUS SDSetCHAPTable(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count);
SDMGT_STATUS SDSetCHAPTableEntry(SDMGT_HANDLE device, CHAPENTRYISCSI* entry, std::uint32_t index);

}  // extern "C"
