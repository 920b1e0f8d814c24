// Switch device operations: the shared dispatch of the front ends, the
// switch's feature set and its attributes on both protocols.
#include "zsw_switch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

constexpr std::uint32_t kExchangeMs = 5000;

// Switch texts longer than a record's field are cut at 255 characters.
void copyText(ZSW_STRING_T out, const char* value) {
  if (value == nullptr) return;
  std::snprintf(out, sizeof(ZSW_STRING_T), "%s", value);
}

std::int32_t decimal(const char* value) {
  return value == nullptr ? 0 : static_cast<std::int32_t>(std::strtol(value, nullptr, 10));
}

// Frees the group on every way out.
struct Group {
  ZSW_SML_MSGGROUP_T* g;
  explicit Group(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~Group() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

}  // namespace

ZswRoute zsw_swRoute(ZSW_CONNECTION_T* connection) {
  const std::uint32_t platform = zsw_connGetPlatform(connection);
  if ((platform & ZSW_PFM_SMAPI_MASK) != 0) return ZswRoute::Sml;
  if (platform == ZSW_PFM_TORVIK) return ZswRoute::Um;
  return ZswRoute::Unsupported;
}

ZSW_RESULT_T zsw_smlSwitchGetAttributes(ZSW_CONNECTION_T* connection, ZSW_SWITCH_ATTRIBUTES_T* a) {
  static constexpr char kFn[] = "zsw_smlSwitchGetAttributes";
  zsw__trace(ZSW_TRACE_INFO, kFn, "zsw_smlMgCreate..");
  const std::uint32_t revision = zsw_connGetRevision(connection);
  const std::uint32_t platform = zsw_connGetPlatform(connection);
  const bool r104 = revision > 0x0103FFFFu;
  const bool r105 = revision > 0x0104FFFFu;
  const bool r2 = revision > 0x01FFFFFFu;
  const bool cpu = revision > 0x06020000u && platform == ZSW_PFM_HALDER;
  const bool ft = revision > 0x06060000u && platform == ZSW_PFM_HALDER;

  ZSW_RESULT_T rc = ZSW_SUCCESS;
  {
    Group group(ZSW_MGT_SMLGET);
    if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    const struct {
      const char* path;
      bool asked;
    } kItems[] = {
        {"Config.Snmp.SysDescr", true},
        {"Config.Mfg.WWN", true},
        {"Oper.Switch.OperState", true},
        {"Oper.Switch.DomainID", true},
        {"Oper.Switch.PrincipalSwitch", true},
        {"Config.Mfg.Mac", true},
        {"Config.Mfg.ChassisSerialNum", true},
        {"Oper.Switch.ActiveVersion", true},
        {"Oper.Switch.SwVersion.0", true},
        {"Oper.Switch.SwVersion.1", true},
        {"Oper.Switch.MaxPorts", true},
        {"Oper.Switch.Chassis", true},
        {"Oper.Chassis.0.Blades", true},
        {"Oper.Chassis.1.Blades", true},
        {"Oper.Switch.DiagStatus", r104},
        {"Oper.Switch.FlasherVersion", r104},
        {"Oper.Switch.UpstrmPrincipal", r105},
        {"Oper.Switch.ActiveVer", r2},
        {"Oper.Switch.PendingVer", r2},
        {"Oper.Switch.ResetReason", r2},
        {"Oper.Switch.PrimaryCPU", cpu},
        {"Oper.Switch.FTSecondaryStatus", ft},
        {"Oper.Switch.FTFailoverReason", ft},
        {"Oper.Switch.FTFailoverTimestamp", ft},
        {"Oper.Switch.FTFailovers", ft},
    };
    for (const auto& item : kItems) {
      if (!item.asked) continue;
      rc = zsw_smlMgAddCommand(group.g, item.path);
      if (rc != ZSW_SUCCESS) return rc;
    }
    rc = zsw_smlMgExchange(connection, group.g, kExchangeMs);
    if (rc != ZSW_SUCCESS) return rc;

    int index = 0;
    char* v = nullptr;
    // Reads the next response; a failure ends the read with its code.
    auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
    // A response whose failure the record tolerates.
    auto tolerated = [&]() { return next() == ZSW_SUCCESS; };

    a->UpstreamPrincipalPortNo = -1;
    std::memset(&a->SwitchoverTimestamp, '0', sizeof a->SwitchoverTimestamp);
    a->FirmwareImageCode = revision;
    do {
      if ((rc = next()) != ZSW_SUCCESS) break;
      copyText(a->Model, v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      if (std::strlen(v) == 16) zsw_StrToByte(a->Name, v, 16, sizeof a->Name);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->SwitchState = zsw_smlCnvToZSWSwitchState(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->DomainID = static_cast<ZSW_DOMAINID_T>(decimal(v));
      a->ManagementID = ZSW_FCADDR_T{a->DomainID, 0, 0};
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->PrincipalSwitch = zsw_smlCnvToZSWBoolean(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      copyText(a->MacAddress, v);
      if (tolerated()) copyText(a->SerialNo, v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      const bool first = v[0] == '0';
      if (!first) ++index;  // steps over SwVersion.0
      if ((rc = next()) != ZSW_SUCCESS) break;
      copyText(a->FirmwareImageVersion, v);
      if (first) ++index;  // steps over SwVersion.1
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->PortCount = decimal(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->ChassisCount = decimal(v);
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->BladeCount = decimal(v);
      if (a->ChassisCount == 2) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->BladeCount += decimal(v);
      } else {
        ++index;
      }
      if (r104) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->SwitchStatus = static_cast<ZSW_HW_STATUS_T>(zsw_smlCnvDiagToZSWHardwareStatus(v));
        if (tolerated()) copyText(a->FlasherVersion, v);
      }
      if (r105 && tolerated()) {
        const std::int32_t port = decimal(v);
        a->UpstreamPrincipalPortNo = port == 65535 ? -1 : port;
      }
      if (r2) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        copyText(a->FirmwareImageVersion, v);
        if ((rc = next()) != ZSW_SUCCESS) break;
        copyText(a->PendingImageVersion, v);
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->LastReset = static_cast<ZSW_LAST_RESET_T>(zsw_smlCnvResetReasonToZSWLastReset(v));
      }
      if (cpu) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->PrimaryCPU = static_cast<ZSW_PRIMARY_CPU_T>(zsw_smlCnvSlotNoToZSWPrimaryCPU(decimal(v)));
      }
      if (ft) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->SecondaryCPUStatus = static_cast<ZSW_SEC_CPU_STATUS_T>(zsw_smlCnvSecCPUStatusToZSWSecCPUStatus(v));
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->SwitchoverReason = static_cast<ZSW_SWITCHOVER_REASON_T>(zsw_smlCnvSOReasonToZSWSOReason(v));
        if ((rc = next()) != ZSW_SUCCESS) break;
        if (std::strncmp(v, "NotApplicable", 13) != 0) {
          ZSW_DATETIME_T when{};
          if ((rc = zsw_smlCnvTimestampToZSWTime(&when, v)) != ZSW_SUCCESS) break;
          a->SwitchoverTimestamp = when;
        }
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->NumberOfSwitchovers = decimal(v);
      }
    } while (false);
  }
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("attributes failed (%d)", rc));
    return rc;
  }

  int slots = 0;
  rc = zsw_connGetSlotCount(connection, &slots);
  if (rc != ZSW_SUCCESS) return rc;
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  for (int slot = 0; slot < slots && rc == ZSW_SUCCESS; ++slot) {
    char path[64];
    std::snprintf(path, sizeof path, "Oper.Blade.%i.NumberOfAsics", slot);
    rc = zsw_smlMgAddCommand(group.g, path);
  }
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kExchangeMs);
  if (rc == ZSW_SUCCESS) {
    // A blade that does not answer adds nothing.
    for (int slot = 0; slot < slots; ++slot) {
      char* v = nullptr;
      if (zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, slot), &v) == ZSW_SUCCESS) a->AsicCount += decimal(v);
    }
  }
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("ASIC counts failed (%d)", rc));
  return rc;
}

ZSW_RESULT_T zsw_umSwitchGetAttributes(ZSW_CONNECTION_T* connection, ZSW_SWITCH_ATTRIBUTES_T* a) {
  static constexpr char kFn[] = "zsw_umSwitchGetAttributes";
  ZSW_GET_VER_RET_T ver{};
  ZSW_EPORT_FABRIC_TOPOLOGY_RET_T topo{};
  ZSW_GET_CHASSIS_INFO_RET_T info{};
  ZSW_GET_CHASSIS_MODEL_RET_T model{};
  ZSW_GET_CHASSIS_STATE_RET_T state{};
  ZSW_SWITCH_COUNTERS_RET_T counters{};
  ZSW_GET_SWITCH_CONFIG_RET_T config{};
  ZSW_RESULT_T rc = zsw_umLoadVersion(connection, &ver, ZSW_FALSE);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadFabricTopology(connection, &topo, 0, 0);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisInfo(connection, &info);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisModel(connection, &model);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisState(connection, &state);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSwitchCounters(connection, &counters);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadSwitchConfig(connection, &config);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("load failed (%d)", rc));
    return rc;
  }
  zsw_umCnvFromUMChassisModel(a->Model, model.model);
  std::memcpy(a->Name, ver.world_wide_name, sizeof a->Name);
  a->SwitchState = static_cast<ZSW_SWITCHSTATE_T>(zsw_umCnvToZSWSwitchState(state.oper_chassis_mode));
  const std::uint32_t module = ver.module_addr.get();
  a->DomainID = static_cast<ZSW_DOMAINID_T>((module >> 16) & 0xFFu);
  a->ManagementID = ZSW_FCADDR_T{a->DomainID, static_cast<std::uint8_t>((module >> 8) & 0xFFu),
                                 static_cast<std::uint8_t>(module & 0xFFu)};
  a->PrincipalSwitch = std::memcmp(ver.world_wide_name, topo.principal_switch, 8) == 0 ? ZSW_TRUE : ZSW_FALSE;
  a->UpstreamPrincipalPortNo = -1;
  zsw_ByteToStr(a->MacAddress, ver.mac_address, 6);
  std::snprintf(a->FirmwareImageVersion, sizeof a->FirmwareImageVersion, "%x", ver.flash_revision.get());
  a->FirmwareImageCode = zsw_umCleanRevision(ver.flash_revision.get());
  std::snprintf(a->FlasherVersion, sizeof a->FlasherVersion, "%u", ver.prom_sw_version.get());
  a->PortCount = info.num_of_ports;
  a->AsicCount = counters.num_of_s4;
  a->ChassisCount = 1;
  a->BladeCount = 1;
  if (a->SwitchState == ZSW_SS_DOWNED)
    a->SwitchStatus = zsw_umCnvToZSWSwitchState(config.admin_chassis_mode) == ZSW_SS_DOWNED ? ZSW_HS_UNKNOWN
                                                                                             : ZSW_HS_BAD;
  else
    a->SwitchStatus = ZSW_HS_GOOD;
  a->LastReset = ZSW_LR_UNKNOWN;
  return ZSW_SUCCESS;
}

extern "C" {

ZSW_RESULT_T zsw_swSwitchGetSupportedFeatures(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_FEATURES_T* pFeatures) {
  if (hSwitch == nullptr || pFeatures == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return zsw_connGetFeatures(hSwitch, pFeatures);
}

ZSW_RESULT_T zsw_swSwitchGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_ATTRIBUTES_T* pAttributes) {
  if (hSwitch == nullptr || pAttributes == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pAttributes, 0, sizeof *pAttributes);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSwitchGetAttributes(hSwitch, pAttributes);
    case ZswRoute::Um: return zsw_umSwitchGetAttributes(hSwitch, pAttributes);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
