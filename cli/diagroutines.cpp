/*
 * Holds a replaceable table of routines for the diagnostics commands: loopback and buffer tests,
 * pings, statistics, temperature, transceiver and EDC data, firmware dumps, and the FEC,
 * BB-credit, D-Port and SmartSAN settings. Entries lead to the diagnostics functions or to small
 * functions that return kNotServed, so a caller gets a definite result code from those too. The
 * active table starts as a copy of the built-in one, and one setter swaps it whole.
 */
#include "cli/diagroutines.h"

#include "cli/diagoptions.h"
#include "cli/pending_engine.h"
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
#include "targets/dmi.h"

namespace zvcli {
namespace {

using pending::kNotServed;

// TODO(pending): the transceiver diagnostics views, the EDC settings views, and the host FEC,
// BB-credit recovery and D-Port settings of the diagnostics and adapter
// subsystems. Each shape stands in for every routine of that shape.
int no_port_view(SDMDevice*, int, int) { return kNotServed; }
// The device comes first, then three numbers. The FEC entry fec_reset_all has this shape as well,
// so despite its name it takes a device.
int no_port_all_view(SDMDevice*, int, int, int) { return kNotServed; }
// For fec_config_all and bbcr_info_all, which cover the whole host and so take no device.
int no_two(int, int) { return kNotServed; }
// Has the same parameters as no_port_view but serves the entries that change a setting, fec_config
// and dport_config, so the two can be replaced separately.
int no_port_two(SDMDevice*, int, int) { return kNotServed; }
int no_bbcr_info(SDMDevice*, int, int, int, int) { return kNotServed; }
// Differs from the per-port form below only in lacking the device. The middle argument is a single
// byte, so a wider value would be cut to its low eight bits.
int no_bbcr_config_all(int, std::uint8_t, int) { return kNotServed; }
int no_bbcr_config(SDMDevice*, int, std::uint8_t, int) { return kNotServed; }

// The ELS echo test's destination list.
int echo_destination(const std::uint8_t* wwpn, const std::uint8_t* portId, std::uint8_t interval, int size,
                     int count) {
  // Size and count arrive signed and leave unsigned, so a negative value turns into a huge one: -1
  // becomes 4294967295. Their range has to be checked before this call.
  return AddDiagnosticsElsEchoPingDestList(wwpn, portId, interval, static_cast<std::uint32_t>(size),
                                           static_cast<std::uint32_t>(count));
}

// Entries must keep the struct's declaration order. Neighbouring entries can differ in kind:
// bbcr_stats reaches a real routine while the other bbcr information and configuration entries
// return kNotServed, so one working command says nothing about the rest of its group. The
// preference lambda fixes the second argument of the lookup at 0, leaving the key as the only
// parameter.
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
    .edc_settings_all = pending::no_port,
    .edc_settings = no_port_view,
    .serdes = DisplayAdapterSerdesParams,
    .fw_dump_raw = GetAdapterPortFirmwareDumpRaw,
    .fw_dump = GetAdapterPortFirmwareDump,
    .fc_trace = GetAdapterFCTrace,
    .fec_info_all = pending::all_with,
    .fec_info = no_port_all_view,
    .fec_config_all = no_two,
    .fec_config = no_port_two,
    .fec_counters = no_port_all_view,
    .fec_reset_all = no_port_all_view,
    .fec_reset = no_port_all_view,
    .bbcr_info_all = no_two,
    .bbcr_info = no_bbcr_info,
    .bbcr_config_all = no_bbcr_config_all,
    .bbcr_config = no_bbcr_config,
    .bbcr_stats = StartAdapterGetBBCRStats,
    .bbcr_scn = [] { return static_cast<int>(GetBBCRSCNSetting()); },
    .dport_info = no_port_all_view,
    .dport_config = no_port_two,
    .dport_test = RunDPortDiagnosticTest,
    .smartsan_info_all = GetSmartSANStatusFCAllAdapters,
    .smartsan_info = GetSmartSANStatusFC,
    .smartsan_config_all = ConfigureSmartSANFCAllAdapters,
    .smartsan_config = ConfigureSmartSANFC,
    .echo_destination = echo_destination,
    .preference = [](const char* key) { return TCLIPreferenceGetKeyValue(key, 0); },
};

// Defined after kBuiltIn so that the copy is taken from an initialised table.
DiagRoutines g_routines = kBuiltIn;

}  // namespace

// Callers should fetch the table when they need it; a copy kept from earlier would miss a later
// replacement.
const DiagRoutines& diag_routines() { return g_routines; }

// The old table is saved before the assignment overwrites it and is returned by value, so a
// temporary replacement can be undone by passing it back. Null selects the built-in table.
DiagRoutines set_diag_routines(const DiagRoutines* routines) {
  const DiagRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
