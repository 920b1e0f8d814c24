// Dispatch of the diagnostics, statistics and port-feature requests: -kl -kr
// -fcping -ctping -ftraceroute -fcep -gs -ls -tr -tm -dm -sfp -sd -fwdump
// -fcetrace -fec -bbcr -dport -ss.
#include "cli/clprocessor.h"
#include "cli/diagroutines.h"
#include "cli/families.h"
#include "cli/request.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "fcmodel/engine/drivertests.h"

namespace zvcli {
namespace {

// Joins two checks into one answer: a failed lookup returns its own code before the port is
// examined, otherwise the virtual-port check decides. Callers go on only with 0.
int physical_port(SDMDevice** device) {
  if (const int rc = lookup_adapter(device)) return rc;
  return refuse_virtual_port(*device);
}

// The read/write buffer test keeps the exclusion list when its check
// refuses; the other target tests clear it either way.
int read_write_test(const DiagRoutines& d) {
  SDMDevice* device = nullptr;
  if (const int rc = require_adapter(&device)) return rc;
  if (const int rc = d.check_excluded(device)) return rc;
  // The result is held while the list is cleared, since the clearing has to wait until the test
  // has run.
  const int rc = d.rw_buffer(device);
  d.clear_excluded();
  return rc;
}

// Shared by the FC ping, CT ping and trace route requests, which differ only in the routine passed
// as test.
int target_test(const DiagRoutines& d, int (*test)(SDMDevice*)) {
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  int rc = d.check_excluded(device);
  // A refusal by the check skips the test but still falls through to the clearing, and its code is
  // what the caller gets.
  if (rc == 0) rc = test(device);
  d.clear_excluded();
  return rc;
}

int port_routine(int (*routine)(SDMDevice*), bool physical, bool required) {
  SDMDevice* device = nullptr;
  // physical is tested first, so required counts only when physical is false.
  if (const int rc = physical ? physical_port(&device) : required ? require_adapter(&device) : lookup_adapter(&device))
    return rc;
  return routine(device);
}

int temperature(const DiagRoutines& d) {
  // -tr and -tm raise the same flag, so the operation number their parsers stored tells them
  // apart: 114 is a single reading, 115 the monitor, which needs no adapter lookup here.
  switch (g_CmdOperation) {
    case 114: {
      SDMDevice* device = nullptr;
      if (const int rc = require_adapter(&device)) return rc;
      // The reading has no form for every adapter. This is tested after the lookup, so a lookup
      // failure is reported first.
      if (bAllHBA) return unserved_operation(false);
      return d.board_temperature(device, 1, 1);
    }
    case 115: return d.monitor_temperature_all();
    default: return unserved_operation(false);
  }
}

int transceiver(const DiagRoutines& d, bool details) {
  // Checked ahead of the split between all adapters and one, so both forms are covered.
  if (const int rc = refuse_driver(true)) return rc;
  if (bAllHBA) return details ? d.dmi_details_all() : d.dmi_general_all();
  SDMDevice* device = nullptr;
  if (const int rc = require_adapter(&device)) return rc;
  // Both trailing arguments follow the output mode: 1, 1 with XML output and 0, 0 without.
  const int x = bXmlOutPut ? 1 : 0;
  return details ? d.dmi_details(device, x, x) : d.dmi_general(device, x, x);
}

int edc_request(const DiagRoutines& d, const UserEdcOptions& edc) {
  SDMDevice* device = nullptr;
  if (!bAllHBA)
    if (const int rc = lookup_adapter(&device)) return rc;
  // With bAllHBA set no lookup was made and device is still null, so each case has to test bAllHBA
  // again before it picks a routine. The forms for all adapters take no arguments; the address and
  // file of the record go only to the one-adapter forms.
  switch (edc.Operation) {
    case 14: return bAllHBA ? d.edc_update_all() : d.edc_update(device, edc.DevAddr, edc.FileName, edc.FileSize);
    case 15:
    case 17: return bAllHBA ? d.edc_status_all() : d.edc_status(device, edc.DevAddr);
    case 16: return bAllHBA ? d.edc_version_all() : d.edc_version(device, edc.DevAddr);
    case 118: return bAllHBA ? d.edc_settings_all() : d.edc_settings(device, 1, 1);
    default: return unserved_operation(true);
  }
}

// The record is freed whatever the outcome, a failed lookup included: a
// later command line must never run this request.
int edc_chip(const DiagRoutines& d) {
  // Without a record there is nothing to run and nothing to free.
  const UserEdcOptions* edc = d.edc_inputs();
  if (edc == nullptr) return unserved_operation(false);
  const int rc = edc_request(d, *edc);
  TCLILogMessage(100, "Freeing User EDC input resources...");
  // The record edc points to must not be read after this call; rc was taken before it for that
  // reason.
  d.free_edc_inputs();
  return rc;
}

int serdes(const DiagRoutines& d) {
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  // Without an adapter, or with "all": every adapter's parameters.
  if (g_CmdOperation == 26 && device == nullptr && bAllHBA) return d.serdes_all();
  // Operation 26 gets here when the lookup gave a device or bAllHBA is clear, because the branch
  // above needs both a null device and bAllHBA.
  if (g_CmdOperation == 26) return d.serdes(device);
  report_message("Feature is currently under development.");
  return 134;
}

int firmware_dump(const DiagRoutines& d) {
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  // The lookup has already run, so an adapter error takes precedence over an unknown operation.
  // Both forms write to the shared FileName.
  switch (g_CmdOperation) {
    case 43:
      TCLILogMessage(100, "Retrieving a firmware dump in raw format...");
      return d.fw_dump_raw(device, FileName);
    case 44:
      TCLILogMessage(100, "Retrieving a firmware dump in txt format...");
      return d.fw_dump(device, 1, FileName);
    default: return unserved_operation(false);
  }
}

int fc_trace(const DiagRoutines& d) {
  // Here the operation is tested before the lookup, the reverse of the firmware dump, so an
  // unknown one never touches the adapter list.
  if (g_CmdOperation != 51) return unserved_operation(false);
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  return d.fc_trace(device, FileName);
}

// A port feature: the all-adapters form makes no lookup; the one-port form
// looks the port up and wants a physical one.
int host_fec(const DiagRoutines& d) {
  SDMDevice* device = nullptr;
  if (!bAllHBA)
    if (const int rc = physical_port(&device)) return rc;
  // As with the EDC requests, device is null when bAllHBA is set, and a new case must keep that
  // test. bAllPorts is independent of it and goes to both forms.
  switch (g_CmdOperation) {
    case 124: return bAllHBA ? d.fec_info_all(bAllPorts) : d.fec_info(device, bAllPorts, 1, 1);
    // This case and the next use the same routines and differ only in the setting passed, 2 or 0.
    case 125: return bAllHBA ? d.fec_config_all(2, bAllPorts) : d.fec_config(device, 2, bAllPorts);
    case 126: return bAllHBA ? d.fec_config_all(0, bAllPorts) : d.fec_config(device, 0, bAllPorts);
    case 143: return bAllHBA ? d.fec_counters_all(bAllPorts) : d.fec_counters(device, bAllPorts, 1, 1);
    case 148: return bAllHBA ? d.fec_reset_all(nullptr, bAllPorts, 0, 1) : d.fec_reset(device, bAllPorts, 1, 1);
    default: return unserved_operation(false);
  }
}

int bb_credit(const DiagRoutines& d) {
  // The preference is read again for each request and stored before the lookup, so the global is
  // refreshed even when the port is refused. Of the operations below, only 127 passes it on.
  bEnableBBCr = d.preference("node.hba.utility.bbcredit.enable");
  SDMDevice* device = nullptr;
  if (!bAllHBA)
    if (const int rc = physical_port(&device)) return rc;
  // Only the low byte is kept: 0x1FF becomes 0xFF, and -1 becomes 255. The two configuration
  // operations are its only users.
  const auto scn = static_cast<std::uint8_t>(d.bbcr_scn() & 0xFF);
  switch (g_CmdOperation) {
    case 127:
      return bAllHBA ? d.bbcr_info_all(bAllPorts, bEnableBBCr) : d.bbcr_info(device, bAllPorts, bEnableBBCr, 1, 1);
    case 128: return bAllHBA ? d.bbcr_config_all(1, scn, bAllPorts) : d.bbcr_config(device, 1, scn, bAllPorts);
    case 129: return bAllHBA ? d.bbcr_config_all(0, scn, bAllPorts) : d.bbcr_config(device, 0, scn, bAllPorts);
    // Statistics exist for one port only, so the request for all adapters is turned away instead
    // of passing on a null device.
    case 130: return bAllHBA ? unserved_operation(false) : d.bbcr_stats(device);
    default: return unserved_operation(false);
  }
}

// No all-adapters form: the one-port form runs, with the port the request
// names (none for all).
int d_port(const DiagRoutines& d) {
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  // Operations 140 and 141 share one routine, with 1 and 0 as the setting. The test takes the
  // device alone, so bAllPorts has no effect on it.
  switch (g_CmdOperation) {
    case 139: return d.dport_info(device, bAllPorts, 1, 1);
    case 140: return d.dport_config(device, 1, bAllPorts);
    case 141: return d.dport_config(device, 0, bAllPorts);
    case 142: return d.dport_test(device);
    default: return unserved_operation(false);
  }
}

int smart_san(const DiagRoutines& d) {
  SDMDevice* device = nullptr;
  if (!bAllHBA)
    if (const int rc = physical_port(&device)) return rc;
  // 132 and 133 differ only in the 1 or 0 they pass; 133 with bAllHBA set, for instance, skips the
  // lookup and calls smartsan_config_all(0).
  switch (g_CmdOperation) {
    case 131: return bAllHBA ? d.smartsan_info_all() : d.smartsan_info(device, 1, 1);
    case 132: return bAllHBA ? d.smartsan_config_all(1) : d.smartsan_config(device, 1);
    case 133: return bAllHBA ? d.smartsan_config_all(0) : d.smartsan_config(device, 0);
    default: return unserved_operation(false);
  }
}

}  // namespace

// order indexes kRequests without a range check, so it must be a valid row. The table of routines
// is fetched once and handed down, so one request works with one table.
int dispatch_diagnostics(int order) {
  const DiagRoutines& d = diag_routines();
  // The flag serves as the identity of the request: its address is compared below and its value is
  // never read. A new request needs a line in this chain as well as its row in kRequests.
  const int* flag = kRequests[order].flag;
  if (flag == &bLoopBackTest) return port_routine(d.loopback, false, true);
  if (flag == &bReadWriteBufferTest) return read_write_test(d);
  if (flag == &bFCPingTest) return target_test(d, d.fc_ping);
  if (flag == &bCTPingTest) return target_test(d, d.ct_ping);
  if (flag == &bCTFTRTest) return target_test(d, d.ct_trace_route);
  // Unlike the loopback test, the echo test goes through the physical-port check, so a virtual
  // port is refused before the routine runs.
  if (flag == &bEchoPingTest) return port_routine(d.echo_ping, true, false);
  if (flag == &bViewHBAStatistics) return port_routine(d.query_statistics, false, true);
  if (flag == &bResetHBAStatistics) return port_routine(d.reset_statistics, false, true);
  if (flag == &bViewLinkStatus) return port_routine(d.link_status, false, true);
  if (flag == &bResetLinkStatus) return port_routine(d.reset_link_status, false, true);
  if (flag == &bReadOnChipThermalTemp) return temperature(d);
  if (flag == &bGetDMIDetailsInfo) return transceiver(d, true);
  if (flag == &bGetDMIGenInfo) return transceiver(d, false);
  if (flag == &bFirmwareOptionSFP) return edc_chip(d);
  if (flag == &bSerdesParams) return serdes(d);
  if (flag == &bGetFwDump) return firmware_dump(d);
  if (flag == &bGetFCETrace) return fc_trace(d);
  if (flag == &bCfgHostFEC) return host_fec(d);
  if (flag == &bBBCR) return bb_credit(d);
  if (flag == &bDPort) return d_port(d);
  if (flag == &bSmartSAN) return smart_san(d);
  // Reached when the row's flag matches none of the addresses above.
  return unserved_operation(false);
}

}  // namespace zvcli
