#pragma once
// Work on target sessions and target discovery: logout, SCSI pass-through,
// the SendTargets text exchange, iSNS answers and the small address helpers
// both discoveries use.
#include <cstddef>
#include <cstdint>

#include "fwblocks.h"
#include "sdmgt.h"

#pragma pack(push, 1)
// A session logout as callers ask for it.
struct ISCSI_LOGOUT_REQUEST {
  std::uint16_t targetId;
  std::uint16_t connectionId;
  std::uint16_t options;  // 0x8000, 1, or another value
  std::uint16_t logoutParam;
  std::int8_t retryCount;  // negative: do not wait; 0: the default number of checks
};

// The logout request as the driver (request 0x16) and the library take it.
struct DRVR_LOGOUT_ISCSI {
  std::uint16_t TargetID;
  std::uint16_t ConnectionID;
  std::uint16_t Options;
  std::uint16_t Reserved;
  std::uint32_t LogoutParam;
};

// A LUN behind a target.
struct SCSIADDRISCSI {
  std::uint16_t Bus;
  std::uint16_t Target;
  std::uint16_t Lun;
};

// The head of the SCSI pass-through record; the data area follows it.
struct SCSI_PASSTHRU_ISCSI {
  SCSIADDRISCSI Addr;
  std::uint8_t Reserved1[10];
  std::uint8_t Direction;  // 1 data in, 2 data out
  std::uint8_t CdbLength;
  std::uint8_t Cdb[16];
  std::uint8_t Reserved2[16];
  std::uint8_t SenseData[256];
};

// One target portal SendTargets found.
struct SENDTARGETENTRYISCSI {
  char iscsiname[256];
  std::uint16_t TPGID;
  ISCSIIPADDR IPAddr;
  std::uint16_t PortNumber;
  std::uint8_t Reserved[24];
};

// One target SendTargets discovery found, as the API hands it out: the
// parser's record with the CHAP settings to log in with.
struct DISCTARGETISCSI {
  char iSCSIName[256];
  std::uint16_t TargetPortalGroupID;
  ISCSIIPADDR IPAddr;
  std::uint16_t portNumber;
  std::uint16_t CHAPTableIndex;
  std::uint8_t Reserved1[2];
  std::int32_t bidiChap;
  std::uint8_t InitiatorSessID[6];
  std::uint8_t Reserved2[2];
  std::uint32_t flags;
  std::uint32_t Reserved3;
};

struct ISNSPORTALISCSI {
  ISCSIIPADDR IPAddr;
  std::uint16_t PortNumber;
  std::uint16_t Reserved;
  std::uint32_t PGTag;  // low 16 bits the tag; bit 16 when an iSNS answer gave it
};

// One iSNS-discovered target as the API hands it out.
struct ISNSTARGETISCSI {
  std::uint32_t PortalCount;
  ISNSPORTALISCSI Portal[4];
  std::uint32_t DiscoveryDomainID;
  char iSCSIName[256];
  char Alias[32];
};

struct DRVR_ISNS_PORTAL_ISCSI {
  ISCSIIPADDR IPAddr;
  std::uint16_t PortNumber;
  std::uint16_t Reserved;
};

// The driver's older per-target iSNS record.
struct DRVR_ISNS_TARGET_ISCSI {
  std::uint32_t PortalCount;
  DRVR_ISNS_PORTAL_ISCSI Portal[4];
  std::uint32_t DiscoveryDomainID;
  char iSCSIName[256];
  char Alias[32];
};
#pragma pack(pop)

static_assert(sizeof(ISCSI_LOGOUT_REQUEST) == 9);
static_assert(sizeof(DRVR_LOGOUT_ISCSI) == 12);
static_assert(offsetof(DRVR_LOGOUT_ISCSI, LogoutParam) == 8);
static_assert(sizeof(SCSIADDRISCSI) == 6);
static_assert(sizeof(SCSI_PASSTHRU_ISCSI) == 306);
static_assert(offsetof(SCSI_PASSTHRU_ISCSI, Direction) == 16);
static_assert(offsetof(SCSI_PASSTHRU_ISCSI, Cdb) == 18);
static_assert(offsetof(SCSI_PASSTHRU_ISCSI, SenseData) == 50);
static_assert(sizeof(SENDTARGETENTRYISCSI) == 304);
static_assert(offsetof(SENDTARGETENTRYISCSI, TPGID) == 256);
static_assert(offsetof(SENDTARGETENTRYISCSI, IPAddr) == 258);
static_assert(offsetof(SENDTARGETENTRYISCSI, PortNumber) == 278);
static_assert(sizeof(DISCTARGETISCSI) == 304);
static_assert(offsetof(DISCTARGETISCSI, IPAddr) == 258 && offsetof(DISCTARGETISCSI, portNumber) == 278);
static_assert(offsetof(DISCTARGETISCSI, CHAPTableIndex) == 280 && offsetof(DISCTARGETISCSI, bidiChap) == 284);
static_assert(offsetof(DISCTARGETISCSI, InitiatorSessID) == 288 && offsetof(DISCTARGETISCSI, flags) == 296);
static_assert(sizeof(ISNSPORTALISCSI) == 28);
static_assert(sizeof(ISNSTARGETISCSI) == 408);
static_assert(offsetof(ISNSTARGETISCSI, DiscoveryDomainID) == 116);
static_assert(offsetof(ISNSTARGETISCSI, iSCSIName) == 120);
static_assert(offsetof(ISNSTARGETISCSI, Alias) == 376);
static_assert(sizeof(DRVR_ISNS_TARGET_ISCSI) == 392);
static_assert(offsetof(DRVR_ISNS_TARGET_ISCSI, DiscoveryDomainID) == 100);
static_assert(offsetof(DRVR_ISNS_TARGET_ISCSI, iSCSIName) == 104);
static_assert(offsetof(DRVR_ISNS_TARGET_ISCSI, Alias) == 360);

namespace isdm {

inline constexpr std::size_t kIsnsBufferSize = 16672;
inline constexpr std::size_t kIsnsPduAt = 288;
inline constexpr std::size_t kAenRecordSize = 48;

}  // namespace isdm

extern "C" {

// ---- Logout and SCSI pass-through ------------------------------------------------
SDMGT_STATUS OSD_SendiSCSILogout(SDMGT_HANDLE device, const ISCSI_LOGOUT_REQUEST* request);
SDMGT_STATUS OSD_SDSendScsiPassThruiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, const std::uint8_t* cdb,
                                         std::uint32_t cdb_len, const void* data_out, std::uint32_t out_len,
                                         void* data_in, std::uint32_t in_len, std::uint8_t* sense,
                                         std::uint32_t sense_len);
SDMGT_STATUS zvutil_SendScsiReadCapacity16(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, void* buffer,
                                           std::uint32_t length, std::uint8_t* sense, std::uint32_t sense_len);
std::int32_t zvutil_SCSI_PassThroughToLogging(const std::uint8_t* record, const char* message,
                                              std::uint32_t request_len, std::uint32_t response_len,
                                              std::int32_t after);
SDMGT_STATUS SDSendiSCSILogout(SDMGT_HANDLE device, ISCSI_LOGOUT_REQUEST* request);
SDMGT_STATUS SDSendScsiPassThruiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, const std::uint8_t* cdb,
                                     std::uint32_t cdb_len, const void* data_out, std::uint32_t out_len, void* data_in,
                                     std::uint32_t in_len, std::uint8_t* sense, std::uint32_t sense_len);

// ---- Target discovery ----------------------------------------------------------
std::int32_t zvutil_BuildTextCmdPdu(std::uint8_t* pdu, std::uint32_t initiator_task_tag,
                                    std::uint32_t target_transfer_tag);
std::uint8_t* zvutil_buildPTIOCB(std::uint8_t* iocb, std::uint16_t index, std::uint16_t control,
                                 std::uint32_t pdu_length, std::uint16_t timeout);
// count: the room on entry, the records stored on return; found (or null):
// every portal the answer named, stored or not.
SDMGT_STATUS zvutil_ParseTextCommandPDU(SDMGT_HANDLE device, SENDTARGETENTRYISCSI* out, const std::uint8_t* data,
                                        std::uint32_t length, std::uint32_t* count, std::uint16_t default_port,
                                        ISCSIIPADDR default_address, std::uint32_t* found);
std::int32_t zvutil_parseiSNSBuffer(SDMGT_HANDLE device, ISNSTARGETISCSI** out, const std::uint8_t* buffer,
                                    std::uint32_t* count, std::uint32_t capacity, std::uint32_t usable);
std::uint32_t zvutil_copyiSNSTarget(ISNSTARGETISCSI* target, const DRVR_ISNS_TARGET_ISCSI* record);
void zvutil_iSNSTargetOnePortal(ISNSTARGETISCSI* target, const DRVR_ISNS_TARGET_ISCSI* record,
                                std::uint32_t portal);
std::int32_t zvutil_parseIPAddress(char* text, std::uint8_t* dest, std::int32_t max);
std::int32_t zvutil_inet6_addr(const char* text, std::uint8_t* dest);
std::uint32_t zvutil_getPackedLongIPAddress(ISCSIIPADDR address);
SDMGT_STATUS zvutil_IsIPv4AddressValid(ISCSIIPADDR port_address, ISCSIIPADDR mask, ISCSIIPADDR address,
                                       std::int32_t subnet);
SDMGT_STATUS zvutil_PortIPAddrString(std::uint32_t state, std::uint32_t length, char* dest);
std::int32_t zvutil_WaitForAEN(SDMGT_HANDLE device, std::uint32_t code, std::int32_t v1, std::int32_t v2,
                               std::int32_t v3, std::int32_t v4, std::int32_t v5, std::int32_t v6, std::int32_t v7,
                               std::int32_t stop_on_mismatch, std::uint32_t interval_ms, std::uint32_t tries,
                               std::uint32_t* found);

}  // extern "C"
