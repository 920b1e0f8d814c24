/*
 * Fixes the byte layouts that pass between the API's callers, the driver and the firmware, and
 * declares the calls that move settings between them. The records are packed and the assertions
 * pin their sizes and key offsets, so an edit that shifts one of these stops the build. The
 * translate calls take a record and a raw control block, with to_api giving the direction.
 * INITFWISCSI and ACBISCSI both differ in size from the block, so neither can be laid over it.
 * Version and portal records have conversions of their own, from the driver's layout to the API's.
 */
#pragma once
// The API's records of a port's network and iSCSI settings and their
// conversions to and from the firmware's 768-byte control block (the
// init-firmware block and the address control block share its layout).
#include <cstddef>
#include <cstdint>

#include "sdmgt.h"

#pragma pack(push, 1)
// Type has to be read together with the bytes: an IPv4 address uses 4 of the 16, and the bytes
// alone do not tell the two families apart.
struct ISCSIIPADDR {
  std::uint8_t IPAddress[16];  // IPv4 in the first 4 bytes
  std::uint16_t Type;          // 0 IPv4, 1 IPv6
  std::uint16_t Reserved;
};

// A session's iSCSI and TCP settings.
struct DEVICEINFOISCSI {
  std::uint16_t deviceType;
  std::uint16_t exeThrottle;
  std::uint8_t TCPTxWindowScaleFactor;
  std::uint8_t TCPRxWindowScaleFactor;
  std::uint8_t IPv6TCPTxWindowScale;
  std::uint8_t IPv6TCPRxWindowScale;
  std::uint8_t Reserved2;
  std::uint8_t retryCount;
  std::uint8_t retryDelay;
  std::uint8_t Reserved3;
  std::uint16_t iSCSIOptions;
  std::uint16_t TCPOptions;  // 0x200: the address comes by DHCP
  std::uint16_t IPv6TCPOptions;
  std::uint16_t IPOptions;
  std::uint16_t IPv6Options;
  std::uint16_t MaxRxDataSegmentLen;
  std::uint16_t firstBurstSize;
  std::uint16_t DefaultTime2Wait;
  std::uint16_t DefaultTime2Retain;
  std::uint16_t maxOutstandingR2T;
  std::uint16_t keepAliveTimeout;
  std::uint16_t portNumber;
  std::uint16_t IPv6PortNumber;
  std::uint16_t maxBurstSize;
  std::uint16_t taskMngmntTimeout;
  // Raw bytes with no type beside them, unlike the addresses held in an ISCSIIPADDR.
  std::uint8_t targetAddr[32];
  std::uint8_t IPv4TOS;
  std::uint8_t IPv4TTL;
  std::uint8_t IPv6TrafficClass;
  std::uint8_t Reserved[2];
  std::uint8_t IPv6FlowLabel[3];
  std::uint8_t Reserved4[2];
};

// The 132 reserved bytes bring an entry to 152, so the two servers fill bytes 76 to 379 of
// INITFWISCSI and SLPDAAddr starts at 76 + 2 * 152 = 380.
struct DNSADDRISCSI {
  ISCSIIPADDR IPAddr;
  std::uint8_t Reserved[132];
};

// At 932 bytes this is larger than the 768-byte block it is converted to and from, so a plain copy
// of the record's size would run past a block buffer.
struct INITFWISCSI {
  std::uint8_t Reserved1;
  std::uint8_t Version;
  std::uint8_t ACBVersion;
  std::uint8_t Reserved4;
  std::uint16_t FWOptions;
  std::uint16_t addFWOptions;
  std::uint16_t InitFwWord8;  // carried to and from block byte 16
  std::uint8_t Reserved5[2];
  std::uint16_t wakeupThreshold;
  std::uint16_t IPv6AddOptions;
  ISCSIIPADDR IPAddr;
  ISCSIIPADDR SubnetMask;
  ISCSIIPADDR Gateway;
  DNSADDRISCSI PrimaryDNS;
  DNSADDRISCSI SecondaryDNS;
  ISCSIIPADDR SLPDAAddr;
  std::uint8_t Alias[32];
  std::uint8_t iSCSIName[256];
  // Embedded whole, so a field added to or resized in DEVICEINFOISCSI moves everything that
  // follows here: 688 + 84 = 772 is where EthernetMTU starts.
  DEVICEINFOISCSI DeviceInfo;
  std::uint16_t EthernetMTU;
  std::uint16_t TCI;
  std::uint16_t IPv6VLANTagControlInfo;
  std::uint8_t ZIO;
  std::uint8_t TCPWindowScaleFactor;
  std::uint8_t IPv6TCPWindowScale;
  std::uint8_t HeartBeat;
  std::uint8_t Instance;
  std::uint8_t IPv4AddrState;
  std::uint8_t Reserved[6];
  std::uint16_t EphemeralPortMin;
  std::uint16_t EphemeralPortMax;
  std::uint16_t TargPortalGrp;
  std::uint8_t AbortTimer;
  std::uint8_t Reserved6;
  ISCSIIPADDR IPv4iSNSServerIPAddr;
  ISCSIIPADDR IPv6Address0;
  ISCSIIPADDR IPv6Address1;
  ISCSIIPADDR IPv6DefaultRouterIPAddr;
  std::uint8_t IPv6LinkLocalAddrState;
  std::uint8_t IPv6Address0State;
  std::uint8_t IPv6Address1State;
  std::uint8_t IPv6DefaultRouterState;
  std::uint8_t IPv6HopLimit;
  std::uint8_t IPv6InterfaceID[8];
  std::uint8_t Reserved7;
  std::uint32_t IPv6NDReachableTimeMSec;
  std::uint32_t IPv6NDRetransTimerMSec;
  std::uint32_t IPv6NDStaleTimeoutMSec;
  std::uint8_t IPv6DadCount;
  std::uint8_t IPv6CacheID;
  ISCSIIPADDR IPv6iSNSServerIPAddr;
  std::uint8_t Reserved8[2];
  std::uint32_t IPv6RouterAdvLinkMTU;
};

// Holds many of the settings of INITFWISCSI, but flat: the session options sit directly in the
// record, and others such as the DNS servers, retryCount and keepAliveTimeout are absent. Offsets
// differ between the two, so one cannot be cast to the other.
struct ACBISCSI {
  std::uint8_t Reserved1[2];
  std::uint16_t IPv6AddOptions;
  ISCSIIPADDR IPAddr;
  ISCSIIPADDR SubnetMask;
  ISCSIIPADDR Gateway;
  std::uint8_t Alias[32];
  // Room for the longest iSCSI name, 223 bytes, and a terminating zero. Reserved2 makes up the 256
  // bytes that INITFWISCSI gives the name, so the options start at 96 + 224 + 32 = 352.
  std::uint8_t iSCSIName[224];
  std::uint8_t Reserved2[32];
  std::uint16_t iSCSIOptions;
  std::uint16_t TCPOptions;
  std::uint16_t IPv6TCPOptions;
  std::uint16_t IPOptions;
  std::uint16_t IPv6Options;
  std::uint16_t MaxRxDataSegmentLen;
  std::uint16_t firstBurstSize;
  std::uint16_t maxOutstandingR2T;
  std::uint16_t portNumber;
  std::uint16_t IPv6PortNumber;
  std::uint16_t maxBurstSize;
  std::uint16_t taskMngmntTimeout;
  std::uint8_t IPv4TOS;
  std::uint8_t IPv4TTL;
  std::uint8_t IPv6TrafficClass;
  std::uint8_t Reserved3;
  std::uint8_t IPv6FlowLabel[3];
  std::uint8_t Reserved4;
  std::uint16_t TCI;
  std::uint16_t IPv6VLANTagControlInfo;
  std::uint8_t TCPWindowScaleFactor;
  std::uint8_t IPv6TCPWindowScale;
  std::uint8_t Reserved5;
  std::uint8_t IPv4AddrState;
  std::uint8_t AbortTimer;
  std::uint8_t Reserved6;
  ISCSIIPADDR IPv4iSNSServerIPAddr;
  ISCSIIPADDR IPv6Address0;
  ISCSIIPADDR IPv6Address1;
  ISCSIIPADDR IPv6DefaultRouterIPAddr;
  std::uint8_t IPv6LinkLocalAddrState;
  std::uint8_t IPv6Address0State;
  std::uint8_t IPv6Address1State;
  std::uint8_t IPv6DefaultRouterState;
  std::uint8_t IPv6HopLimit;
  std::uint8_t IPv6InterfaceID[8];
  std::uint8_t Reserved7;
  std::uint32_t IPv6NDReachableTimeMSec;
  std::uint32_t IPv6NDRetransTimerMSec;
  std::uint32_t IPv6NDStaleTimeoutMSec;
  std::uint8_t IPv6DadCount;
  std::uint8_t IPv6CacheID;
  ISCSIIPADDR IPv6iSNSServerIPAddr;
  std::uint8_t Reserved8[2];
  std::uint32_t IPv6RouterAdvLinkMTU;
};

// The boot code's DHCP settings, kept inside the control block.
struct BOOTCODEDHCPISCSI {
  // An identifier of the full 12 bytes leaves no room for a terminating zero, so its length has to
  // come from VendorIDLength. AltClientID is paired with AltClientIDLength in the same way.
  std::uint8_t VendorID[12];
  std::uint8_t Reserved[4];
  std::uint8_t AltClientID[12];
  std::uint8_t Reserved1[4];
  std::uint8_t VendorIDLength;
  std::uint8_t Reserved4;
  std::uint16_t UseRequireVIDLearnIQN;
  std::uint8_t AltClientIDLength;
  std::uint8_t Reserved5;
  std::uint16_t UseRequireRootPath;
  std::uint8_t Reserved2[6];
  std::uint8_t Reserved3[16];
};

// Firmware information as the data passthrough reads it (type 0x81000000).
struct INT_FW_INFO {
  // Binary numbers, where HBAISCSIPORTAL carries its versions as text.
  std::uint16_t FWVersion[4];  // major, minor, patch, build
  char FWText[3][16];
  std::uint16_t FWWord56;
  std::uint8_t Reserved1[6];
  std::uint16_t iSCSIVersionMajor;
  std::uint16_t iSCSIVersionMinor;
  std::uint16_t OptRomVersion[4];
  std::uint8_t Reserved2[180];
};

// The driver's detailed firmware information.
struct INT_FW_DETAIL_INFO {
  // These 8 bytes put the version at offset 8, while INT_FW_INFO has it at 0. The sizes differ
  // too, 304 against 256 bytes, so moving data between the two takes a conversion and not a block
  // copy.
  std::uint8_t Reserved0[8];
  std::uint16_t FWVersion[4];
  std::uint8_t Reserved1[48];
  std::uint16_t Word64;
  std::uint8_t Reserved2[6];
  std::uint16_t Words72[6];
  std::uint8_t Reserved3[220];
};

// The portal record of the API.
struct HBAISCSIPORTAL {
  // Not the layout of DRVR_PORTAL_ISCSI: the serial number here pushes the texts back, so
  // FWVersion is at 458 in this record and at 416 in the driver's.
  ISCSIIPADDR IPAddr;
  char SerialNumber[48];
  std::uint8_t MacAddr[6];
  char Manufacturer[128];
  char Model[128];
  char DriverVersion[128];
  char FWVersion[128];
  char OptRomVersion[128];
  std::uint16_t State;
  std::uint16_t Type;
  std::uint16_t DiscTargetCount;
  std::uint32_t DriverAttr;
  std::uint32_t FWAttr;
  char iscsiVersion[4];
  std::uint16_t dhcpState;
  std::uint16_t linkStatus;
  std::uint16_t flowControlDuplexLinkSpeed;
  std::uint8_t Reserved[12];
};

// The driver's answer to the portal query.
struct DRVR_PORTAL_ISCSI {
  std::uint8_t IPAddress[16];
  std::uint16_t IPType;
  std::uint8_t Reserved0[2];
  std::uint8_t MacAddr[6];
  std::uint8_t Reserved1[6];
  char Manufacturer[128];
  char Model[128];
  char DriverVersion[128];
  char FWVersion[128];
  char OptRomVersion[128];
  std::uint8_t Reserved3[2];
  std::uint16_t Type;
  std::uint32_t DriverAttr;
  std::uint32_t FWAttr;
  // The API record keeps this count in 16 bits, so values up to 65535 carry over whole.
  std::uint32_t DiscTargetCount;
  std::uint8_t Reserved2[4];
};
#pragma pack(pop)

// When one of these fails after an edit, the layout has changed for whoever shares it. Restore the
// layout, for instance by taking a new field out of a Reserved array, and leave the number alone.
static_assert(sizeof(ISCSIIPADDR) == 20);
static_assert(sizeof(DEVICEINFOISCSI) == 84);
static_assert(offsetof(DEVICEINFOISCSI, retryCount) == 9);
static_assert(offsetof(DEVICEINFOISCSI, iSCSIOptions) == 12);
static_assert(offsetof(DEVICEINFOISCSI, taskMngmntTimeout) == 40);
static_assert(offsetof(DEVICEINFOISCSI, targetAddr) == 42);
static_assert(offsetof(DEVICEINFOISCSI, IPv6FlowLabel) == 79);
static_assert(sizeof(INITFWISCSI) == 932);
static_assert(offsetof(INITFWISCSI, IPAddr) == 16);
static_assert(offsetof(INITFWISCSI, SLPDAAddr) == 380);
static_assert(offsetof(INITFWISCSI, iSCSIName) == 432);
static_assert(offsetof(INITFWISCSI, DeviceInfo) == 688);
static_assert(offsetof(INITFWISCSI, EthernetMTU) == 772);
static_assert(offsetof(INITFWISCSI, AbortTimer) == 796);
// AbortTimer at 796 and the reserved byte after it bring this address to 798. Four addresses of 20
// bytes follow from there, up to 878.
static_assert(offsetof(INITFWISCSI, IPv4iSNSServerIPAddr) == 798);
static_assert(offsetof(INITFWISCSI, IPv6InterfaceID) == 883);
static_assert(offsetof(INITFWISCSI, IPv6NDReachableTimeMSec) == 892);
static_assert(offsetof(INITFWISCSI, IPv6iSNSServerIPAddr) == 906);
static_assert(offsetof(INITFWISCSI, IPv6RouterAdvLinkMTU) == 928);
static_assert(sizeof(ACBISCSI) == 528);
static_assert(offsetof(ACBISCSI, iSCSIName) == 96);
static_assert(offsetof(ACBISCSI, iSCSIOptions) == 352);
static_assert(offsetof(ACBISCSI, TCI) == 384);
static_assert(offsetof(ACBISCSI, IPv4iSNSServerIPAddr) == 394);
static_assert(offsetof(ACBISCSI, IPv6NDReachableTimeMSec) == 488);
static_assert(offsetof(ACBISCSI, IPv6RouterAdvLinkMTU) == 524);
static_assert(sizeof(BOOTCODEDHCPISCSI) == 62);
// Both identifiers and their reserved tails come before the lengths: 12 + 4 + 12 + 4 = 32.
static_assert(offsetof(BOOTCODEDHCPISCSI, VendorIDLength) == 32);
static_assert(offsetof(BOOTCODEDHCPISCSI, UseRequireVIDLearnIQN) == 34);
static_assert(offsetof(BOOTCODEDHCPISCSI, UseRequireRootPath) == 38);
static_assert(sizeof(INT_FW_INFO) == 256);
static_assert(offsetof(INT_FW_INFO, FWWord56) == 56);
static_assert(offsetof(INT_FW_INFO, iSCSIVersionMajor) == 64);
static_assert(offsetof(INT_FW_INFO, OptRomVersion) == 68);
static_assert(sizeof(INT_FW_DETAIL_INFO) == 304);
static_assert(offsetof(INT_FW_DETAIL_INFO, FWVersion) == 8);
static_assert(offsetof(INT_FW_DETAIL_INFO, Word64) == 64);
static_assert(offsetof(INT_FW_DETAIL_INFO, Words72) == 72);
// Depends on the packing: the record holds 32-bit fields, so with natural alignment its size would
// be rounded up from 750 to 752.
static_assert(sizeof(HBAISCSIPORTAL) == 750);
static_assert(offsetof(HBAISCSIPORTAL, FWVersion) == 458);
static_assert(offsetof(HBAISCSIPORTAL, State) == 714);
static_assert(offsetof(HBAISCSIPORTAL, dhcpState) == 732);
static_assert(sizeof(DRVR_PORTAL_ISCSI) == 692);
static_assert(offsetof(DRVR_PORTAL_ISCSI, Manufacturer) == 32);
static_assert(offsetof(DRVR_PORTAL_ISCSI, FWVersion) == 416);
static_assert(offsetof(DRVR_PORTAL_ISCSI, Type) == 674);
static_assert(offsetof(DRVR_PORTAL_ISCSI, DiscTargetCount) == 684);

namespace isdm {

inline constexpr std::size_t kFwBlockSize = 768;
inline constexpr std::size_t kFwDefaultsSize = 576;
inline constexpr std::size_t kExtDeviceInfoSize = 64;
inline constexpr std::uint32_t kFwBlockSignature = 0x11BEAD5A;
// The 4-byte signature fills bytes 512 to 515, which lies inside both the 768-byte block and the
// 576-byte defaults.
inline constexpr std::size_t kFwBlockSignatureAt = 512;
// This value and the next select the flash and the RAM copy of the init-firmware block; they
// differ in the bit 0x10000000 alone.
inline constexpr std::uint32_t kInitFwFlash = 0x04000000;
inline constexpr std::uint32_t kInitFwRam = 0x14000000;
inline constexpr std::uint16_t kGetDataFwDefaults = 5;
inline constexpr std::uint16_t kGetDataAcb = 9;

// Ports whose block carries the IPv6 part (0x4032 and the Gen2 chips).
bool extended_block(SDMGT_HANDLE device);

}  // namespace isdm

extern "C" {

// The direction decides which of the two pointers is read and which is written, so neither is
// const. No sizes are passed: the caller has to bring a whole record and a whole block.
SDMGT_STATUS translatePassthruInitFW(SDMGT_HANDLE device, std::uint32_t to_api, INITFWISCSI* fw, std::uint8_t* block);
SDMGT_STATUS translatePassthruACB(SDMGT_HANDLE device, std::uint32_t to_api, ACBISCSI* acb, std::uint8_t* block);
void translatePassthruBootcodeDHCP(std::uint32_t to_api, BOOTCODEDHCPISCSI* dhcp, std::uint8_t* block);
// Works one way, from raw bytes to a typed address, and takes the source length because the bytes
// themselves do not show it.
SDMGT_STATUS translatePassthruIP(ISCSIIPADDR* target, const std::uint8_t* source, std::uint32_t length);
void zvutil_InitFwExtToSdm(const std::uint8_t* defaults, INITFWISCSI* fw);
void zvutil_extToSdmDeviceConversion(const std::uint8_t* ext, DEVICEINFOISCSI* info);
void zvutil_sdmToExtDeviceConversion(const DEVICEINFOISCSI* info, std::uint8_t* ext);
SDMGT_STATUS zvutil_CheckInitFw(SDMGT_HANDLE device, INITFWISCSI* fw);
SDMGT_STATUS zvutil_CheckACB(SDMGT_HANDLE device, ACBISCSI* acb);
// The answer is passed by value, so each call copies its 692 bytes and cannot change the caller's
// record.
void zvutil_copyVersionInfo(HBAISCSIPORTAL* portal, DRVR_PORTAL_ISCSI answer);
void zvutil_copyVersionInfoV2(HBAISCSIPORTAL* portal, DRVR_PORTAL_ISCSI answer);
std::int32_t zvutil_leftTrimVersionNumString(std::int32_t length, char* text);
void zvutil_copyINT_FW_DETAIL_INFO_TO_INT_FW_INFO(const INT_FW_DETAIL_INFO* detail, INT_FW_INFO* info);
SDMGT_STATUS zvutil_GetInitFWFlashForDRVAPI(SDMGT_HANDLE device, std::uint8_t* block);

// The API calls of the blocks.
SDMGT_STATUS SDGetFWDefaults(SDMGT_HANDLE device, INITFWISCSI* fw);
SDMGT_STATUS SDGetACB(SDMGT_HANDLE device, ACBISCSI* acb);
SDMGT_STATUS SDGetInitFW(SDMGT_HANDLE device, INITFWISCSI* fw);
SDMGT_STATUS SDGetInitFWFlash(SDMGT_HANDLE device, INITFWISCSI* fw);
SDMGT_STATUS SDSetInitFW(SDMGT_HANDLE device, INITFWISCSI* fw);
SDMGT_STATUS SDSetFWDefaults(SDMGT_HANDLE device, INITFWISCSI* fw);
SDMGT_STATUS SDSetACB(SDMGT_HANDLE device, ACBISCSI* acb, std::uint32_t flags);
SDMGT_STATUS SDDisableACB(SDMGT_HANDLE device);
SDMGT_STATUS SDRestoreDefaults(SDMGT_HANDLE device, std::uint32_t blockMask, std::uint32_t IFCBMask);
SDMGT_STATUS SDRestoreDefaultsV2(SDMGT_HANDLE device, std::uint32_t blockMask, std::uint32_t IFCBMask1,
                                 std::uint32_t IFCBMask2);

}  // extern "C"
