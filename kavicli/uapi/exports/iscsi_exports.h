#pragma once
// The unified API's exports that the iSCSI layer answers. A port is named by
// the DeviceInstance of an iSCSI protocol entry of the inventory. Each takes
// the layer function's arguments and returns its result unchanged;
// ZUAPI_UpdateiSCSIFW also counts as a flash update in progress while it
// runs.
#include <cstdint>

#include "uapi/ipv6addr.h"
#include "uapi/iscsi/iscsi_records.h"
#include "zv/export.h"

extern "C" {

ZV_EXPORT int ZUAPI_UpdateiSCSIFW(std::uint32_t instance, const char* imagePath, std::uint16_t option,
                                  std::uint32_t resetFlag);
ZV_EXPORT int ZUAPI_GetHbaDevicePortalPropertyiSCSI(std::uint32_t instance, std::uint16_t portal,
                                                    ZUAPI_HBAISCSIPORTAL* properties);
// earliest: the oldest dump time stamp still wanted.
ZV_EXPORT int ZUAPI_SDGetCoreDump(std::uint32_t instance, std::uint64_t earliest, const char* outputPath);
ZV_EXPORT int ZUAPI_GetiSCSIBootcodeDataFlags(std::uint32_t instance, std::uint16_t* flags);
ZV_EXPORT int ZUAPI_GetiSCSITCPOptions(std::uint32_t instance, std::uint16_t* options);
ZV_EXPORT int ZUAPI_IsBootCodeSupported(std::uint32_t instance, std::uint8_t* supported);
ZV_EXPORT int ZUAPI_GetiSCSIHBAVersionCheckBootcodeDhcp(std::uint32_t instance, std::uint32_t* value);
ZV_EXPORT int ZUAPI_SetBeaconing(std::uint32_t instance, std::uint32_t on);
ZV_EXPORT int ZUAPI_PerformLoopBackTest(std::uint32_t instance, std::uint32_t loopbackType);
ZV_EXPORT int ZUAPI_SDGetiDCBXData(std::uint32_t instance, ZUAPI_ISCSI_DCBX_CNTRL_PARAM* control,
                                   ZUAPI_ISCSI_DCBX_TLV_DATA* tlvs);
ZV_EXPORT int ZUAPI_SDGetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config);
ZV_EXPORT int ZUAPI_SDSetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config);
ZV_EXPORT int ZUAPI_SDIGetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config);
ZV_EXPORT int ZUAPI_SDISetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config);
ZV_EXPORT int ZUAPI_ConvertIPAddressToString(ZUAPI_ISCSIIPADDR address, char* buffer);
ZV_EXPORT int ZUAPI_SDDiagPing(std::uint32_t instance, ZUAPI_ISCSIIPADDR destination, std::uint16_t packetSize,
                               std::uint32_t ipv6Flag);
ZV_EXPORT int ZUAPI_GetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params);
ZV_EXPORT int ZUAPI_SetiSCSIHBAParams(std::uint32_t instance, ZUAPI_ISCSI_HBA_PARAMS* params);
ZV_EXPORT int ZUAPI_GetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG* config);
ZV_EXPORT int ZUAPI_SetiSCSIPortConfig(std::uint32_t instance, ZUAPI_ISCSI_PORT_CONFIG config);
ZV_EXPORT int ZUAPI_GetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params);
ZV_EXPORT int ZUAPI_SetiSCSIBiosBootParams(std::uint32_t instance, ZUAPI_ISCSI_BIOS_BOOT_PARAMS* params);
ZV_EXPORT int ZUAPI_GetiSCSIStatistics(std::uint32_t instance, ZUAPI_ISCSI_STAT_ENTRY** rows, std::uint32_t* count);
ZV_EXPORT int ZUAPI_iSCSIGetVpd(std::uint32_t instance, char** text, std::uint32_t* length);

}  // extern "C"
