#pragma once
// The iSCSI layer's operations of the unified API. The host names a port by
// the DeviceInstance of an iSCSI protocol entry of the inventory; the layer
// finds the command-line libraries' port of that entry's MAC address.
// Results are unified-API codes (see each group).
#include <cstdint>

#include "uapi/ipv6addr.h"
#include "uapi/iscsi/iscsi_records.h"
#include "uapi/zuapi.h"

extern "C" {

// Port operations: 0; 6 firmware update failed; 8 no such port; 10 the
// device API failed; 25 chip reset failed. The ping answers the device API's
// status or -1; the address text 0 or 2.
int ISCSI_SDUpdateiSCSIFW(std::uint32_t instance, const char* imagePath, std::uint16_t option, std::uint32_t resetFlag);
int ISCSI_SDGetHbaDevicePortalPropertyiSCSI(std::uint32_t instance, std::uint16_t portal,
                                            ZUAPI_HBAISCSIPORTAL* properties);
// earliest: the oldest dump time stamp still wanted.
int ISCSI_SDGetCoreDump(std::uint32_t instance, std::uint64_t earliest, const char* outputPath);
int ISCSI_GetiSCSIBootcodeDataFlags(std::uint32_t instance, std::uint16_t* flags);
int ISCSI_GetiSCSITCPOptions(std::uint32_t instance, std::uint16_t* options);
int ISCSI_IsBootCodeSupported(std::uint32_t instance, std::uint8_t* supported);
int ISCSI_GetiSCSIHBAVersionCheckBootcodeDhcp(std::uint32_t instance, std::uint32_t* value);
int ISCSI_SetBeaconing(std::uint32_t instance, std::uint32_t on);
int ISCSI_PerformLoopBackTest(std::uint32_t instance, std::uint32_t loopbackType);
int ISCSI_SDGetiDCBXData(std::uint32_t instance, ZUAPI_ISCSI_DCBX_CNTRL_PARAM* control,
                         ZUAPI_ISCSI_DCBX_TLV_DATA* tlvs);
int ISCSI_SDGetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config);
int ISCSI_SDSetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config);
int ISCSI_SDIGetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config);
int ISCSI_SDISetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config);
// buffer: at least 40 characters.
int ISCSI_ConvertIPAddressToString(ZUAPI_ISCSIIPADDR address, char* buffer);
int ISCSI_SDDiagPing(std::uint32_t instance, ZUAPI_ISCSIIPADDR destination, std::uint16_t packetSize,
                     std::uint32_t ipv6Flag);

// Address settings: 0; 8 no port or an address that does not convert; on a
// set 23 a refused value, 24 a value the block does not take, 25 the save,
// reset or re-read failed.
int ISCSI_GetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params);
int ISCSI_SetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params);

// Login keys, TCP/IP options and timers: the same codes.
int ISCSI_GetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG* config);
int ISCSI_SetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG config);

// Boot from the port: 0; 8 no port; 30 to 33 boot code not usable; on a set
// 2 invalid input, 25, 32, 34, 35, or the boot code's own status.
int ISCSI_GetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params);
int ISCSI_SetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params);

// The port's counters as a list the host frees with ZUAPI_FreeMem: 0 or 8.
int ISCSI_GetiSCSIStatistics(std::uint32_t instance, ZUAPI_ISCSI_STAT_ENTRY** rows, std::uint32_t* count);

// The VPD as one text the host frees with ZUAPI_FreeMem: 0; -1 no protocol
// entry carries the instance; else the device API's status.
int ISCSI_GetVpd(std::uint32_t instance, char** text, std::uint32_t* length);

}  // extern "C"
