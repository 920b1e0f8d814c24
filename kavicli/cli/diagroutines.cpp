/*
 * Binds the dispatch table of the diagnostics commands to the functions that do the work, and
 * holds the copy in use. Functions that fit a slot are stored directly; where argument types
 * differ, a small adapter converts them first. The table also depends on parser state:
 * CheckBBCRCmdInputs records a BB_SC_N value that the bbcr_scn slot reads back, so parsing has to
 * come before that slot is called and FreeBBCRUserSettingsData after it. Installing another table
 * redirects later calls made through diag_routines().
 */
#include "cli/diagroutines.h"

#include "cli/diagoptions.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "diag/fabric/dport.h"
#include "diag/fabric/elsecho.h"
#include "diag/fabric/ping.h"
#include "diag/monitor/bbcredit.h"
#include "diag/monitor/fwdump.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/temperature.h"
#include "diag/params/exclusion.h"
#include "diag/sfp/edc.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "fcmodel/engine/maintenance.h"
#include "settings/dport.h"
#include "settings/edc.h"
#include "settings/fecbbcr.h"
#include "targets/dmi.h"

namespace zvcli {
namespace {

// The port-feature writers take their values as bytes.
int fec_config_all(int value, int all) {
  // The cast keeps only the low byte: 1 stays 1, but 256 would arrive as 0, so callers must stay
  // within 0 to 255.
  return ConfigureAllAdaptersHostFECSupport(static_cast<std::uint8_t>(value), all);
}
int fec_config(SDMDevice* d, int value, int all) {
  return ConfigureAdapterHostFECSupport(d, static_cast<std::uint8_t>(value), all);
}
// CheckBBCRCmdInputs records only 1 to 15 for scn; with nothing recorded, GetBBCRSCNSetting gives
// 0.
int bbcr_config_all(int enable, std::uint8_t scn, int all) {
  return ConfigureAllAdaptersBBCRSCN(static_cast<std::uint8_t>(enable), scn, all);
}
int bbcr_config(SDMDevice* d, int enable, std::uint8_t scn, int all) {
  return ConfigureAdapterBBCRSCN(d, static_cast<std::uint8_t>(enable), scn, all);
}
int dport_config(SDMDevice* d, int enable, int all) {
  return ConfigureAdapterDPortSettings(d, static_cast<std::uint8_t>(enable), all);
}

// The ELS echo test's destination list.
int echo_destination(const std::uint8_t* wwpn, const std::uint8_t* portId, std::uint8_t interval, int size,
                     int count) {
  // Size and count must not be negative here: as unsigned numbers, -1 would become 4294967295.
  return AddDiagnosticsElsEchoPingDestList(wwpn, portId, interval, static_cast<std::uint32_t>(size),
                                           static_cast<std::uint32_t>(count));
}

// Designated initializers must follow the order of the fields in DiagRoutines. A slot left out
// still compiles but holds null, and calling it is undefined, so a new field needs its entry here
// too.
const DiagRoutines kBuiltIn = {
    .loopback = DiagnosticsLoopbackTest,
    .check_excluded = CheckExDevicesToRunDiagnostics,
    .clear_excluded = DeleteAllDeviceFromDisableDiagList,
    .rw_buffer = RunDiagnosticsReadWriteBufferTest,
    .fc_ping = RunFCPingTest,
    .ct_ping = RunCTPingTest,
    .ct_trace_route = StartAdapterDiagnosticsCTFabricTraceRouteTest,
    .echo_ping = RunEchoPingTest,
    .query_statistics = StartQueryHBAStatistics,
    .reset_statistics = StartResetHBAStatistics,
    .link_status = StartGetLinkStatus,
    .reset_link_status = ResetLinkStatusCounters,
    .board_temperature = DisplayAdapterBoardTemperatureInfo,
    .monitor_temperature_all = StartMonitoringTemperatureForAllHBAs,
    .dmi_details_all = DisplayDMIDetailsAllHBAs,
    .dmi_general_all = DisplayDMIGenAllHBAs,
    .dmi_details = DisplayDMIDetailsHBA,
    .dmi_general = DisplayDMIGenHBA,
    .edc_inputs = GetUserEdcInputs,
    .free_edc_inputs = FreeUserEdcInputs,
    .edc_update_all = UpdateEDCChipsetAllHBAs,
    .edc_update = UpdateAdapterEDCChipset,
    .edc_status_all = DisplayEDCChipsetStatusAllHBAs,
    .edc_status = DisplayAdapterEDCChipsetStatus,
    .edc_version_all = DisplayEDCChipsetVersiontAllHBAs,
    .edc_version = DisplayAdapterEDCChipsetVersion,
    .edc_settings_all = DisplayAllAdapterEDCSettings,
    .edc_settings = DisplayAdapterEDCSettings,
    .serdes = DisplayAdapterSerdesParams,
    .serdes_all = DisplayAllAdaptersSerdesParams,
    .fw_dump_raw = GetAdapterPortFirmwareDumpRaw,
    .fw_dump = GetAdapterPortFirmwareDump,
    .fc_trace = GetAdapterFCTrace,
    .fec_info_all = DisplayAllAdaptersHostFECSupportInfo,
    .fec_info = DisplayAdapterHostFECSupportInfo,
    .fec_config_all = fec_config_all,
    .fec_config = fec_config,
    .fec_counters = DisplayAdapterFECErrorCounters,
    .fec_counters_all = DisplayAllAdaptersFECErrorCounters,
    .fec_reset_all = ResetAllAdaptersFECErrorCounters,
    .fec_reset = ResetAdapterFECErrorCounters,
    .bbcr_info_all = DisplayAllAdaptersBBCreditsInfo,
    .bbcr_info = DisplayAdapterBBCreditsInfo,
    .bbcr_config_all = bbcr_config_all,
    .bbcr_config = bbcr_config,
    .bbcr_stats = StartAdapterGetBBCRStats,
    .bbcr_scn = [] { return static_cast<int>(GetBBCRSCNSetting()); },
    .dport_info = DisplayAdapterDPortCfgInfo,
    .dport_config = dport_config,
    .dport_test = RunDPortDiagnosticTest,
    .smartsan_info_all = GetSmartSANStatusFCAllAdapters,
    .smartsan_info = GetSmartSANStatusFC,
    .smartsan_config_all = ConfigureSmartSANFCAllAdapters,
    .smartsan_config = ConfigureSmartSANFC,
    .echo_destination = echo_destination,
    .preference = [](const char* key) { return TCLIPreferenceGetKeyValue(key, 0); },
};

// Defined after kBuiltIn because objects in one file are initialized in order of definition, and
// this one copies it.
DiagRoutines g_routines = kBuiltIn;

}  // namespace

// The reference is to the live table, so a caller that keeps it sees the new entries after a swap.
const DiagRoutines& diag_routines() { return g_routines; }

// The table is copied whole, so the caller's one may be destroyed afterwards. Passing the address
// of the returned value in a later call restores the earlier table, which lets swaps nest.
DiagRoutines set_diag_routines(const DiagRoutines* routines) {
  const DiagRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
