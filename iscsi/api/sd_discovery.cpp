// iSNS discovery settings of a port: read from and written to the
// firmware's iSNS record, by the driver's data requests or the low-level
// library.
#include <cstring>
#include <memory>
#include <span>

#include "ildapi.h"
#include "sddiscovery.h"
#include "targets.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

constexpr std::uint16_t kGetIsns = 7;
constexpr std::uint16_t kSetIsns = 5;
constexpr std::uint32_t kSetData = 0xc06a7a04;
constexpr std::uint16_t kDefaultIsnsPort = 3205;
constexpr std::uint16_t kUnsetPort = 0xCCCC;
constexpr std::uint8_t kRequestAlways = 0x04;
constexpr std::uint8_t kNoWaitAfterSet = 0x04;
constexpr std::uint32_t kSetWaitMs = 10500;
constexpr std::uint8_t kValidAddress = 5;
constexpr std::uint32_t kSkipInterfaceCheck = 0x200;
constexpr std::uint32_t kSkipSubnetCheck = 0x100;
constexpr SDMGT_STATUS kIpv4NotActive = 0x20000031;
constexpr SDMGT_STATUS kIpv6NotActive = 0x20000032;
constexpr SDMGT_STATUS kIpv4AddressInvalid = 0x20000033;
constexpr std::uint16_t kIsnsList = 8;
constexpr std::uint32_t kListTargets = 32;

bool library(SDMGT_HANDLE device) { return globalDevice[device].isDRVAPIMode != 0; }
ILD_HANDLE ild_handle(SDMGT_HANDLE device) { return static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle); }

void trace_missing_entry(SDMGT_HANDLE device, const char* name) {
  ISDM_TRACE(static_cast<std::int32_t>(device), 0x200,
             "Debug: %s,  not currently supported for open-iscsi driver or this OS.\n", name);
}

const char* state_text(std::uint8_t state) {
  static const char* const kStates[] = {"Unconfigured Address", "Invalid Address",    "Acquiring Address",
                                        "Tentative Address",    "Deprecated Address", "Valid Address",
                                        "Disabling Address"};
  return state < sizeof kStates / sizeof kStates[0] ? kStates[state] : "Unknown Address State";
}

SDMGT_STATUS get_config(SDMGT_HANDLE device, SDM_ISNS_CONFIG* cfg) {
  const auto dev = static_cast<std::int32_t>(device);
  if (cfg == nullptr) {
    ISDM_TRACE(dev, 0x200, "SDGet_iSNSDiscoveryConfig: Null Parameter");
    return SDMGT_INVALID_PARAMETER;
  }
  DRVR_ISNS_SERVER_ISCSI record{};
  record.RequestFlags = cfg->RequestFlags;
  SDMGT_STATUS rc;
  if (library(device)) {
    rc = IFILDGetISNSServer(ild_handle(device), &record);
    if (rc == isdm::kIldNotSupported) trace_missing_entry(device, "SDGet_iSNSDiscoveryConfig");
  } else {
    std::uint32_t got = 0;
    rc = OSD_ioctl(device, isdm::kGetData, kGetIsns, &record, sizeof record, &record, sizeof record, &got, 0, 0,
                   isdm::kDirBoth, nullptr);
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGet_iSNSDiscoveryConfig: ioctl failed, ret = %x\n", rc);
    return rc;
  }
  cfg->performiSNSDiscovery = record.performiSNSDiscovery;
  cfg->AutomaticiSNSDiscovery = record.AutomaticiSNSDiscovery;
  cfg->Flags2 = record.Flags2;
  cfg->Flags3 = record.Flags3;
  std::memcpy(cfg->initiatorName, record.InitiatorName, sizeof record.InitiatorName);
  cfg->initiatorName[sizeof record.InitiatorName] = 0;
  cfg->ipAddr.Type = record.AddressType;
  if (record.AddressType == 0) {
    std::memcpy(cfg->ipAddr.IPAddress, record.Address, 4);
  } else if (record.AddressType == 1) {
    std::memcpy(cfg->ipAddr.IPAddress, record.Address, 16);
  } else {
    ISDM_TRACE(dev, 0x200, "Invalid IP Type! => %d\n", record.AddressType);
  }
  cfg->PortNumber = record.PortNumber;
  cfg->ResponseFlags = record.ResponseFlags;
  return SDMGT_NONE;
}

// The port must have a working interface of the server's family, and an
// IPv4 server must be an address the port can reach.
SDMGT_STATUS check_interface(SDMGT_HANDLE device, const SDM_ISNS_CONFIG& cfg) {
  const auto dev = static_cast<std::int32_t>(device);
  INITFWISCSI fw{};
  const SDMGT_STATUS rc = SDGetInitFW(device, &fw);
  if (rc != SDMGT_NONE) return rc;
  if (cfg.ipAddr.Type == 1) {
    const std::uint8_t states[] = {fw.IPv6LinkLocalAddrState, fw.IPv6Address0State, fw.IPv6Address1State};
    bool active = false;
    for (std::uint8_t s : states) {
      ISDM_TRACE(dev, 0x400, "SDSet_iSNSDiscoveryConfig: IPv6 address state %s\n", state_text(s));
      active = active || s == kValidAddress;
    }
    if (!active) {
      ISDM_TRACE(dev, 0x200,
                 "Enter: SDSet_iSNSDiscoveryConfig, cannot be completed without active IPv6 Network Interface\n");
      return kIpv6NotActive;
    }
    return SDMGT_NONE;
  }
  ISDM_TRACE(dev, 0x400, "SDSet_iSNSDiscoveryConfig: IPv4 address state %s\n", state_text(fw.IPv4AddrState));
  if (fw.IPv4AddrState != kValidAddress) return kIpv4NotActive;
  const std::int32_t subnet = (g_ISDApiFeatures.FeatureMask2 & kSkipSubnetCheck) != 0 ? 0 : 1;
  if (zvutil_IsIPv4AddressValid(fw.IPAddr, fw.SubnetMask, cfg.ipAddr, subnet) != SDMGT_NONE)
    return kIpv4AddressInvalid;
  return SDMGT_NONE;
}

SDMGT_STATUS send_set(SDMGT_HANDLE device, DRVR_ISNS_SERVER_ISCSI* record) {
  std::uint32_t got = 0;
  return OSD_ioctl(device, kSetData, kSetIsns, record, sizeof *record, nullptr, 0, &got, 0, 0, isdm::kDirRequest,
                   nullptr);
}

SDMGT_STATUS set_config(SDMGT_HANDLE device, const SDM_ISNS_CONFIG& cfg) {
  const auto dev = static_cast<std::int32_t>(device);
  if ((g_ISDApiFeatures.FeatureMask2 & kSkipInterfaceCheck) == 0) {
    const SDMGT_STATUS rc = check_interface(device, cfg);
    if (rc != SDMGT_NONE) return rc;
  }
  DRVR_ISNS_SERVER_ISCSI record{};
  record.performiSNSDiscovery = cfg.performiSNSDiscovery;
  record.AutomaticiSNSDiscovery = cfg.AutomaticiSNSDiscovery;
  std::memcpy(record.InitiatorName, cfg.initiatorName, sizeof record.InitiatorName);
  record.Reserved[0] = 0;  // the name's terminator when it fills its field
  record.AddressType = cfg.ipAddr.Type;
  std::memcpy(record.Address, cfg.ipAddr.IPAddress, sizeof record.Address);
  record.PortNumber = cfg.PortNumber == 0 || cfg.PortNumber == kUnsetPort ? kDefaultIsnsPort : cfg.PortNumber;
  record.RequestFlags = static_cast<std::uint8_t>(cfg.RequestFlags | kRequestAlways);
  const DRVR_ISNS_SERVER_ISCSI copy = record;
  SDMGT_STATUS rc;
  if (library(device)) {
    rc = IFILDSetISNSServer(ild_handle(device), &record);
    if (rc == isdm::kIldNotSupported) trace_missing_entry(device, "SDSet_iSNSDiscoveryConfig");
  } else {
    rc = send_set(device, &record);
    if ((record.ResponseFlags & kNoWaitAfterSet) == 0) {
      // The firmware restarts its iSNS client; give it time before the next call.
      zv::sleep_ms(kSetWaitMs);
    } else if (rc != SDMGT_NONE) {
      record = copy;
      rc = send_set(device, &record);
    }
  }
  ISDM_TRACE(dev, 0x400, "Exit: SDSet_iSNSDiscoveryConfig: ret = %x\n", rc);
  return rc;
}

// One list answer: the start index the caller sets, the number of
// targets returned, then the targets.
struct IsnsListAnswer {
  std::uint32_t StartIndex;
  std::uint32_t Count;
  DRVR_ISNS_TARGET_ISCSI Target[kListTargets];
};
static_assert(sizeof(IsnsListAnswer) == 12552);

SDMGT_STATUS read_list(SDMGT_HANDLE device, IsnsListAnswer* answer) {
  if (library(device)) {
    std::uint32_t got = 0;
    const SDMGT_STATUS rc = IFILDGetISNSDiscoveredTargetsV1(ild_handle(device), sizeof *answer, &got, answer);
    if (rc == isdm::kIldNotSupported) trace_missing_entry(device, "SDGetAlliSNSDiscoveredTargets");
    return rc;
  }
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kGetData, kIsnsList, answer, sizeof *answer, answer, sizeof *answer, &got, 0, 0,
                   isdm::kDirBoth, nullptr);
}

SDMGT_STATUS all_targets(SDMGT_HANDLE device, std::uint32_t* count, ISNSTARGETISCSI* buffer, std::uint32_t bytes) {
  const auto dev = static_cast<std::int32_t>(device);
  if (count == nullptr || buffer == nullptr) {
    ISDM_TRACE(dev, 0x200, "SDGetAlliSNSDiscoveredTargets: Null parameters");
    return SDMGT_INVALID_PARAMETER;
  }
  *count = 0;
  const std::uint32_t capacity = bytes / sizeof(ISNSTARGETISCSI);
  std::uint32_t start = 0;
  auto answer = std::make_unique<IsnsListAnswer>();
  for (;;) {
    std::memset(answer.get(), 0, sizeof *answer);
    answer->StartIndex = start;
    const SDMGT_STATUS rc = read_list(device, answer.get());
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "SDGetAlliSNSDiscoveredTargets: ioctl failed, ret = %x\n", rc);
      *count = 0;
      return rc;
    }
    // The answer holds 32 targets whatever its count says.
    const std::uint32_t n = answer->Count < kListTargets ? answer->Count : kListTargets;
    if (n == 0) return SDMGT_NONE;
    start += n;
    if (start > capacity) return SDMGT_BUFFER_TOO_SMALL;
    for (std::uint32_t i = 0; i < n; ++i) zvutil_copyiSNSTarget(&buffer[*count + i], &answer->Target[i]);
    *count += n;
  }
}

}  // namespace

extern "C" {

ZV_API SDMGT_STATUS SDGet_iSNSDiscoveryConfig(SDMGT_HANDLE device, SDM_ISNS_CONFIG* cfg) {
  return isdm::api_call("SDGet_iSNSDiscoveryConfig", device, [&] { return get_config(device, cfg); });
}

ZV_API SDMGT_STATUS SDSet_iSNSDiscoveryConfig(SDMGT_HANDLE device, SDM_ISNS_CONFIG cfg) {
  return isdm::api_call("SDSet_iSNSDiscoveryConfig", device, [&] { return set_config(device, cfg); });
}

ZV_API SDMGT_STATUS SDGetAlliSNSDiscoveredTargets(SDMGT_HANDLE device, std::uint32_t* count, ISNSTARGETISCSI* buffer,
                                                  std::uint32_t bytes) {
  return isdm::api_call("SDGetAlliSNSDiscoveredTargets", device, [&] { return all_targets(device, count, buffer, bytes); });
}

}  // extern "C"
