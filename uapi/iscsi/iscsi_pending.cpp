// The iSCSI layer's operations whose work is not in this build yet: each
// answers "not supported" and touches nothing, so a host never mistakes one
// for a success.
#include "uapi/iscsi/iscsi_ops.h"

using iscsi::kNotSupported;

extern "C" {

// TODO(pending): the port lookup by MAC address over the command-line
// libraries' port table and its reset permission; the update itself
// (SDUpdateiSCSIFW) is built and waits only for them.
int ISCSI_SDUpdateiSCSIFW(std::uint32_t, const char*, std::uint16_t, std::uint32_t) { return kNotSupported; }

// TODO(pending): the port lookup, chip reset and device-API members of the
// iSCSI layer's operations.
int ISCSI_SDGetHbaDevicePortalPropertyiSCSI(std::uint32_t, std::uint16_t, ZUAPI_HBAISCSIPORTAL*) {
  return kNotSupported;
}
int ISCSI_SDGetCoreDump(std::uint32_t, std::uint64_t, const char*) { return kNotSupported; }
int ISCSI_GetiSCSIBootcodeDataFlags(std::uint32_t, std::uint16_t*) { return kNotSupported; }
int ISCSI_GetiSCSITCPOptions(std::uint32_t, std::uint16_t*) { return kNotSupported; }
int ISCSI_IsBootCodeSupported(std::uint32_t, std::uint8_t*) { return kNotSupported; }
int ISCSI_GetiSCSIHBAVersionCheckBootcodeDhcp(std::uint32_t, std::uint32_t*) { return kNotSupported; }
int ISCSI_SetBeaconing(std::uint32_t, std::uint32_t) { return kNotSupported; }
int ISCSI_PerformLoopBackTest(std::uint32_t, std::uint32_t) { return kNotSupported; }
int ISCSI_SDGetiDCBXData(std::uint32_t, ZUAPI_ISCSI_DCBX_CNTRL_PARAM*, ZUAPI_ISCSI_DCBX_TLV_DATA*) {
  return kNotSupported;
}
int ISCSI_SDGetiDCBXConfig(std::uint32_t, ZUAPI_ISCSI_DCBX_PORT_CONFIG*) { return kNotSupported; }
int ISCSI_SDSetiDCBXConfig(std::uint32_t, ZUAPI_ISCSI_DCBX_PORT_CONFIG*) { return kNotSupported; }
int ISCSI_SDIGetMiniDumpConfig(std::uint32_t, ZUAPI_ISCSI_MINIDUMP_CONFIG*) { return kNotSupported; }
int ISCSI_SDISetMiniDumpConfig(std::uint32_t, ZUAPI_ISCSI_MINIDUMP_CONFIG*) { return kNotSupported; }
int ISCSI_ConvertIPAddressToString(ZUAPI_ISCSIIPADDR, char*) { return kNotSupported; }
int ISCSI_SDDiagPing(std::uint32_t, ZUAPI_ISCSIIPADDR, std::uint16_t, std::uint32_t) { return kNotSupported; }

// TODO(pending): the address settings through the command-line libraries'
// parameter rows.
int ISCSI_GetiSCSIHBAParams(std::uint32_t, ZUAPI_ISCSI_HBA_PARAMS*) { return kNotSupported; }
int ISCSI_SetiSCSIHBAParams(std::uint32_t, ZUAPI_ISCSI_HBA_PARAMS*) { return kNotSupported; }

// TODO(pending): the port configuration through the same rows.
int ISCSI_GetiSCSIPortConfig(std::uint32_t, ZUAPI_ISCSI_PORT_CONFIG*) { return kNotSupported; }
int ISCSI_SetiSCSIPortConfig(std::uint32_t, ZUAPI_ISCSI_PORT_CONFIG) { return kNotSupported; }

// TODO(pending): the boot-code settings of the command-line libraries.
int ISCSI_GetiSCSIBiosBootParams(std::uint32_t, ZUAPI_ISCSI_BIOS_BOOT_PARAMS*) { return kNotSupported; }
int ISCSI_SetiSCSIBiosBootParams(std::uint32_t, ZUAPI_ISCSI_BIOS_BOOT_PARAMS*) { return kNotSupported; }

// TODO(pending): the command-line libraries' statistics readers.
int ISCSI_GetiSCSIStatistics(std::uint32_t, ZUAPI_ISCSI_STAT_ENTRY**, std::uint32_t*) { return kNotSupported; }

// TODO(pending): the VPD texts of the iSCSI layer.
int ISCSI_GetVpd(std::uint32_t, char**, std::uint32_t*) { return kNotSupported; }

}  // extern "C"
