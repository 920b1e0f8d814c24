// The iSCSI layer's port lookup, chip reset and the operations that make one
// device-API call or read one in-memory setting of the port.
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

char g_instance_mac[256];

using iscsi::kDeviceFailed;
using iscsi::kNoPort;
using iscsi::kOk;

bool is_open(const hbaEntry_t* hba) {
  return hba != nullptr && hba->tableInst >= 0 && hba->device != static_cast<SDMGT_HANDLE>(-1);
}

// The one pattern of the device-API members: find the port, call, map. A
// port no entry names reports "no such port" (the call did nothing).
template <typename Call>
int device_call(std::uint32_t instance, const char* name, Call call) {
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr) return kNoPort;
  const SDMGT_STATUS status = call(hba->device);
  if (status != 0) {
    ISCSI_ERROR("%s(): device call failed, return code = 0x%x", name, static_cast<unsigned>(status));
    return kDeviceFailed;
  }
  return kOk;
}

}  // namespace

extern "C" {

const char* GetMACAddressFromDeviceInstance(std::uint32_t instance) {
  std::memset(g_instance_mac, 0, sizeof g_instance_mac);
  // The last entry carrying the instance counts.
  iscsi::for_each_iscsi_entry(ZUAPI_GetAdapterList(), [&](ZUAPI_ProtocolEntry& e) {
    const ZUAPI_iSCSIInfo& i = e.Info.iSCSIInfo;
    if (i.DeviceInstance != instance) return;
    std::memset(g_instance_mac, 0, sizeof g_instance_mac);
    std::memcpy(g_instance_mac, i.MACAddress, strnlen(i.MACAddress, sizeof i.MACAddress));
  });
  return g_instance_mac;
}

hbaEntry_t* FindHbaEntryFromDeviceInst(std::uint32_t instance) {
  char wanted[256] = {};
  std::snprintf(wanted, sizeof wanted, "%s", GetMACAddressFromDeviceInstance(instance));
  ISCSI_DEBUG("szDevInstMACAddr = %s.", wanted);
  // An instance no entry carries gives an empty text, which no port has.
  if (wanted[0] == '\0') return nullptr;
  for (hbaEntry_t* hba : HBA_hbaTable) {
    if (hba == nullptr) continue;
    const char* mac = MACAddressToString(hba->PortalInfo.MacAddr);
    ISCSI_DEBUG("Comparing szDevInstMACAddr = %s to szMACAddr = %s.", wanted, mac);
    if (strcasecmp(wanted, mac) == 0) return hba;
  }
  return nullptr;
}

int FindHbaInstanceFromDeviceInst(std::uint32_t instance) {
  const hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr) return -1;
  for (int slot = 0; slot < kHbaTableSlots; ++slot)
    if (HBA_hbaTable[slot] == hba) return slot;
  return -1;
}

int ISCSI_ChipReset(std::uint32_t device) {
  gChipResetInProgress = 1;
  const std::uint32_t option[2] = {0, 0};
  const SDMGT_STATUS status = SDResetHBA(device, option);
  gChipResetInProgress = 0;
  if (status != 0) {
    ISCSI_ERROR("ISCSI_ChipReset(): SDResetHBA call failed, return code = %d", static_cast<int>(status));
    return iscsi::kResetFailed;
  }
  ISCSI_DEBUG("Successful in calling SDResetHBA().");
  return kOk;
}

int ISCSI_SDUpdateiSCSIFW(std::uint32_t instance, const char* imagePath, std::uint16_t option,
                          std::uint32_t resetFlag) {
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  // Nothing was written: not a success.
  if (hba == nullptr) return kNoPort;
  SDMGT_STATUS status = SDUpdateiSCSIFW(hba->device, imagePath, option);
  if (status != 0) {
    ISCSI_ERROR("ISCSI_SDUpdateiSCSIFW(): SDUpdateiSCSIFW call failed, return code = %d", static_cast<int>(status));
    return iscsi::kUpdateFailed;
  }
  // A port the host boots from (or its sibling) is not reset under it.
  if (resetFlag != 0 && HBA_canReset(hba->tableInst) == 1) {
    const int rc = ISCSI_ChipReset(hba->device);
    if (rc != kOk) {
      ISCSI_ERROR("ISCSI_SDUpdateiSCSIFW(): ISCSI_ChipReset call failed, return code = %d", rc);
      return iscsi::kUpdateFailed;
    }
  }
  ISCSI_ERROR("ISCSI_SDUpdateiSCSIFW(): Success doing flash update");
  return kOk;
}

int ISCSI_SDGetHbaDevicePortalPropertyiSCSI(std::uint32_t instance, std::uint16_t portal,
                                            ZUAPI_HBAISCSIPORTAL* properties) {
  // A port has one portal. The device library does not read the number, so
  // one the port lacks would be answered with the port's own portal: 0 and
  // the port's physical port number, which callers pass the same way, name
  // it; any other names no portal.
  const hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba != nullptr && portal != 0 && portal != hba->NodeInfo.PortNumber) {
    ISCSI_ERROR("ISCSI_SDGetHbaDevicePortalPropertyiSCSI(): the port has no portal %u", static_cast<unsigned>(portal));
    return kDeviceFailed;
  }
  return device_call(instance, "ISCSI_SDGetHbaDevicePortalPropertyiSCSI", [&](SDMGT_HANDLE d) {
    return SDGetHbaDevicePortalPropertyiSCSI(d, portal, properties);
  });
}

int ISCSI_SDGetCoreDump(std::uint32_t instance, std::uint64_t earliest, const char* outputPath) {
  return device_call(instance, "ISCSI_SDGetCoreDump",
                     [&](SDMGT_HANDLE d) { return SDGetCoreDump(d, earliest, outputPath); });
}

int ISCSI_SetBeaconing(std::uint32_t instance, std::uint32_t on) {
  return device_call(instance, "ISCSI_SetBeaconing", [&](SDMGT_HANDLE d) { return SDSetBeaconing(d, on); });
}

int ISCSI_PerformLoopBackTest(std::uint32_t instance, std::uint32_t loopbackType) {
  return device_call(instance, "ISCSI_PerformLoopBackTest",
                     [&](SDMGT_HANDLE d) { return SDPerformLoopBackTest(d, loopbackType); });
}

int ISCSI_SDGetiDCBXData(std::uint32_t instance, ZUAPI_ISCSI_DCBX_CNTRL_PARAM* control,
                         ZUAPI_ISCSI_DCBX_TLV_DATA* tlvs) {
  if (control != nullptr) std::memset(control, 0, sizeof *control);
  if (tlvs != nullptr) std::memset(tlvs, 0, sizeof *tlvs);
  return device_call(instance, "ISCSI_SDGetiDCBXData", [&](SDMGT_HANDLE d) {
    return SDGetiDCBXData(d, reinterpret_cast<ISCSI_DCBX_CNTRL_PARAM*>(control),
                          reinterpret_cast<ISCSI_DCBX_TLV_DATA*>(tlvs));
  });
}

int ISCSI_SDGetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config) {
  if (config != nullptr) std::memset(config, 0, sizeof *config);
  return device_call(instance, "ISCSI_SDGetiDCBXConfig", [&](SDMGT_HANDLE d) {
    return SDGetiDCBXConfig(d, reinterpret_cast<ISCSI_DCBX_PORT_CONFIG*>(config));
  });
}

int ISCSI_SDSetiDCBXConfig(std::uint32_t instance, ZUAPI_ISCSI_DCBX_PORT_CONFIG* config) {
  return device_call(instance, "ISCSI_SDSetiDCBXConfig", [&](SDMGT_HANDLE d) {
    return SDSetiDCBXConfig(d, reinterpret_cast<const ISCSI_DCBX_PORT_CONFIG*>(config));
  });
}

int ISCSI_SDIGetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config) {
  if (config != nullptr) std::memset(config, 0, sizeof *config);
  return device_call(instance, "ISCSI_SDIGetMiniDumpConfig", [&](SDMGT_HANDLE d) {
    return SDIGetMiniDumpConfig(d, reinterpret_cast<ISCSI_MINIDUMP_CONFIG*>(config));
  });
}

int ISCSI_SDISetMiniDumpConfig(std::uint32_t instance, ZUAPI_ISCSI_MINIDUMP_CONFIG* config) {
  return device_call(instance, "ISCSI_SDISetMiniDumpConfig", [&](SDMGT_HANDLE d) {
    return SDISetMiniDumpConfig(d, reinterpret_cast<ISCSI_MINIDUMP_CONFIG*>(config));
  });
}

int ISCSI_SDDiagPing(std::uint32_t instance, ZUAPI_ISCSIIPADDR destination, std::uint16_t packetSize,
                     std::uint32_t ipv6Flag) {
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr) return -1;
  // The device library takes 16 option bits: higher ones are refused as the
  // device library refuses a bad argument, not dropped so that an IPv6
  // option reads as none.
  if (ipv6Flag > 0xFFFF) {
    ISCSI_ERROR("ISCSI_SDDiagPing() : IPv6 option 0x%x is wider than 16 bits", static_cast<unsigned>(ipv6Flag));
    return static_cast<int>(SDMGT_INVALID_PARAMETER);
  }
  // The address, its type, a zero word, the size, zeros to 26 bytes.
  union {
    PINGTARGETISCSI target;
    std::uint8_t bytes[26];
  } request{};
  std::memcpy(request.target.IPAddr.IPAddress, destination.IPAddress, sizeof destination.IPAddress);
  request.target.IPAddr.Type = destination.Type;
  request.target.PacketSize = packetSize;
  const SDMGT_STATUS status = SDDiagPing(hba->device, &request.target, static_cast<std::uint16_t>(ipv6Flag));
  if (status != 0)
    ISCSI_ERROR("ISCSI_SDDiagPing() : SDDiagPing() returned error code = %u", static_cast<unsigned>(status));
  return static_cast<int>(status);
}

int ISCSI_GetiSCSIBootcodeDataFlags(std::uint32_t instance, std::uint16_t* flags) {
  const hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (!is_open(hba) || flags == nullptr) return kNoPort;
  *flags = hba->BootcodeInfo.BootcodeData.Flags;
  return kOk;
}

int ISCSI_GetiSCSITCPOptions(std::uint32_t instance, std::uint16_t* options) {
  const hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (!is_open(hba) || hba->IFW == nullptr || options == nullptr) return kNoPort;
  *options = hba->IFW->IFW_image.DeviceInfo.TCPOptions;
  return kOk;
}

int ISCSI_IsBootCodeSupported(std::uint32_t instance, std::uint8_t* supported) {
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (!is_open(hba) || supported == nullptr) return kNoPort;
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) == 0) *supported = 1;
  return kOk;
}

int ISCSI_GetiSCSIHBAVersionCheckBootcodeDhcp(std::uint32_t instance, std::uint32_t* value) {
  hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (!is_open(hba) || value == nullptr) return kNoPort;
  if (checkBootcodeSupport(&hba->BootcodeInfo.BootcodeData) != 0) return kNoPort;
  *value = static_cast<std::uint32_t>(hbaVersionCheck_BootcodeDhcp(hba));
  return kOk;
}

int ISCSI_ConvertIPAddressToString(ZUAPI_ISCSIIPADDR address, char* buffer) {
  const std::uint8_t* b = address.IPAddress;
  if (buffer == nullptr) return 2;
  if (address.Type == 0) {
    std::snprintf(buffer, 40, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return 0;
  }
  if (address.Type == 1) {
    // Every group in full: hosts compare these texts as they are.
    std::snprintf(buffer, 40, "%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return 0;
  }
  return 2;
}

}  // extern "C"
