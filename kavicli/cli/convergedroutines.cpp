/*
 * Binds the slots of the converged dispatch table to functions of the FCoE, fabric, manufacturing,
 * diagnostics and settings code, and keeps the table in force. Callers fetch it through
 * converged_routines() and call through its pointers, so a swap redirects them with no change
 * where they call. A function whose signature fits is bound directly; a lambda or helper stands in
 * where arguments must be converted, supplied or picked out of a record. The live table is a
 * writable copy of a constant one, so the built-in set can be put back. That copy is shared state:
 * swap it between requests.
 */
#include "cli/convergedroutines.h"

#include <cstdlib>
#include <cstring>

#include "menus/version.h"

#include "diag/cna/dcbx.h"
#include "diag/cna/dcestats.h"
#include "fabric/capabilities.h"
#include "fabric/qos_command.h"
#include "fabric/switch_address.h"
#include "fabric/topology.h"
#include "fabric/vfabric.h"
#include "fabric/vport_ops.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/commands.h"
#include "fcoe/logs.h"
#include "fcoe/memdiag.h"
#include "fcoe/paniclog.h"
#include "fcoe/params.h"
#include "fcoe/statistics.h"
#include "mfgcfg/board/boardcfg.h"
#include "mfgcfg/board/feature.h"
#include "mfgcfg/mpi/dcb.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/regions/iscsi.h"
#include "settings/fcfvlan.h"

namespace zvcli {
namespace {

// The switch's name at its current address; -1 when it cannot be read.
int query_switch_name(const char* ip, const char* user, const char* password, std::uint8_t* name) {
  SwitchInfoResult* r = QuerySwitchInfo(ip, user, password);
  if (r == nullptr) return -1;
  // The length comes from the result's own array, so the caller's buffer needs room for at least
  // that many bytes; it stays untouched when the query fails.
  std::memcpy(name, r->Name, sizeof r->Name);
  // The result is a heap block this function must release, and only after the name has been copied
  // out of it.
  std::free(r);
  return 0;
}

// The list is searched by WWN first, so GetPortIndex is asked only about a listed port. The WWN is
// read at once, so device must not be null.
int port_index(SDMDevice* device) {
  if (FindAdapterInAdapterListByWWN(device->DevicePortProperty.WWN) == nullptr) return 0;
  return GetPortIndex(device);
}

// Designated initializers must follow the order of the struct's fields, and a slot left out would
// become a null pointer that fails only when it is called. A new field therefore needs its entry
// here, in the same position.
const ConvergedRoutines kBuiltIn = {
    .alder_general_info = DisplayAlderGeneralInfo,
    .alder_parameters = DisplayAlderParameters,
    .alder_set_parameters = SetAlderParameters,
    .alder_reset = ResetAlderChip,
    .alder_firmware_update = AlderFirmwareUpdate,
    .alder_stats_asic = GetAlderStatisticsASIC,
    .alder_stats_cpu = GetAlderStatisticsCPU,
    .alder_stats_ethernet = GetAlderStatisticsEthernet,
    .alder_stats_fc = GetAlderStatisticsFC,
    .alder_stats_nsl = GetAlderStatisticsNSL,
    .alder_log_layout = ListAlderLogEntryLayOut,
    .alder_log_data = DisplayAlderLogDataPerLogID,
    .alder_read_memory = [](SDMDevice* d, int start, int size) {
      // The table carries both numbers as int; the casts keep the 32 bits, so a start stored as
      // -16 reaches the engine routine as 0xFFFFFFF0.
      return AlderReadMemory(d, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size));
    },
    .alder_write_memory = [](SDMDevice* d, int start, int size, int modify) {
      return AlderWriteMemoryCmdLine(d, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size), modify);
    },
    .alder_panic_log = GetAlderPanicLog,
    .user_config_value = RetrieveValueFromUserConfig,
    .add_user_config = AddUserConfig,
    .parse_alder_diag_input = ParseAlderDiagnosticsUserInputs,
    .is_supported = [](SDMDevice* d) { return isAdapterSupported(d, nullptr); },
    .is_ebbard = [](SDMDevice* d) { return isEbbardHBA(d); },
    .is_k7x = [](SDMDevice* d) { return isK7XHBA(d); },
    .port_index = port_index,
    .cna_general_info = DisplayCNAGeneralInfo,
    .mpi_update_all = UpdateAllAdaptersWithMpiCfgFile,
    .mpi_update = UpdateAdapterMpiCfgFromDatFile,
    .mpi_version = GetMpiCfgVersionFromAdapter,
    .mpi_save = SaveAdapterMpiCfgToDatFile,
    .dcb_show = DisplayNicMpiParameters,
    .dcb_set = SetCNADataCenterBridgingParameters,
    .cna_statistics = StartGetCnaStatisticsData,
    .dcbx_info = GetCnaDcbxParametersInfo,
    .brdcfg_update = UpdateAdapterBrdCfgFromDatFile,
    .brdcfg_save = SaveAdapterBrdCfgToDatFile,
    .iscsi_params_update = UpdateAdapterIscsiParametersFromDatFile,
    .iscsi_defaults_update = UpdateAdapterIscsiFactoryDefaultsFromDatFile,
    .fcf_vlan_show = DisplayFCFPrimaryVLanIdSettings,
    .fcf_vlan_set = SetFCFPrimaryVLanIdSettings,
    .feature_show_all = DisplayAllAdapterActiveFeatureConfig,
    .feature_show = DisplayAdapterActiveFeatureConfig,
    .feature_change_all = ChangeAllAdaptersActiveFeatureConfig,
    .feature_change = ChangeAdapterActiveFeatureConfig,
    // The parser's own answer decides: 17.2.0.0 converts to the integer 529.
    .switch_address_ok = [](const char* a) { return validate_ip(a) == 0 && inet_aton1(a, nullptr) == 1 ? 1 : 0; },
    .show_topology = ShowHostTopology,
    .get_scanning = TCLIGetFabricScanningOption,
    .set_scanning = TCLISetFabricScanningOption,
    .update_core_devices = TCLIUpdateCoreDevices,
    .build_switch_topology = [] { return BuildSwitchOnlyTopology(), 0; },
    .display_switch = [](SwitchCommandInfo* c, const char* user, const char* password) {
      // Only the address is taken from the command record; the account is whatever the caller
      // passes, even if the record holds another.
      return DisplaySwitchInformation(c->IPAddress, user, password);
    },
    .xml_display_switch = [](SwitchCommandInfo* c, const char* user, const char* password, int wrap) {
      return XML_DisplaySwitchInformation(c->IPAddress, user, password, wrap);
    },
    .query_switch = query_switch_name,
    .set_switch_ip = [](SwitchCommandInfo* c) { return SetSwitchIPAddress(c); },
    .change_switch_password = [](SwitchCommandInfo* c) { return SwitchChangeUserPassword(c); },
    .free_switch_list = FreeInterConnectElementSwitchList,
    .list_vports = CmdLineListVirtualPortsHBA,
    .create_vport = CreateVirtualPortHBA,
    .delete_vport = CmdLineDeleteVirtualPortHBA,
    .vport_supports_driver = IsLinuxVPortSupportsDriver,
    .display_exit_codes = DisplayAppExitCodes,
    .qos_update_vports = UpdateVirtualPorts,
    .qos_update_vfabrics = UpdateVirtualFabrics,
    .qos_list_vports = ListQoSVirtualPorts,
    .qos_list_vfabrics = ListQoSVirtualFabrics,
};

ConvergedRoutines g_routines = kBuiltIn;

}  // namespace

// The reference is to the live table, not a snapshot: one that is held across a swap shows the new
// pointers.
const ConvergedRoutines& converged_routines() { return g_routines; }

ConvergedRoutines set_converged_routines(const ConvergedRoutines* routines) {
  // Copied before the overwrite, so a caller can later pass the returned table back and nested
  // replacements unwind in reverse order.
  const ConvergedRoutines previous = g_routines;
  // The table is copied, so the caller's struct may go out of scope afterwards. Null slots in it
  // are not filled from kBuiltIn; to replace a single routine, start from a copy of
  // converged_routines().
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
