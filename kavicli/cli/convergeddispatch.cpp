// Dispatch of the converged-adapter, FCoE-engine and personality requests
// (-cna -fcoe -pc) and of the topology, switch, virtual-port and exit-code
// requests (-tp -sw -vp -ei).
#include <cstdio>
#include <cstring>

#include "cli/clprocessor.h"
#include "cli/convergedroutines.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/request.h"
#include "cli/switchinputs.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fabric/topology.h"
#include "fabric/vfabric.h"
#include "fabric/vport_options.h"
#include "fcdrv/sdmapi.h"
#include "fcmodel/devicedb.h"
#include "xml/xml.h"

namespace zvcli {
namespace {

// Carries out requests that the parsers have already left in globals. A request is known by the
// address of its flag in kRequests, which dispatch_converged and dispatch_fabric compare to choose
// a handler. The handlers that work on an adapter look it up first, return a failed lookup at
// once, and then turn the operation code into a call on ConvergedRoutines whose status becomes the
// answer. Switch requests also share the g_sci record and the scanning setting, which switch_end
// clears after the last use.
int* flag_of(int order) { return kRequests[order].flag; }

// ---------------------------------------------------------------- -cna

// "Option is unsupported with selected HBA (Instance %d - %s)!" and 7.
int refuse_adapter(const SDMDevice* device) {
  char model[32];
  model_name(device, model);
  char message[256];
  std::snprintf(message, sizeof message, "Option is unsupported with selected HBA (Instance %u - %s)!",
                device->DeviceNumber, model);
  report_message(message);
  return 7;
}

// Finds out once what the adapter can do and then lets each operation pick its own condition,
// because some need only a supported adapter and others a narrower kind. The DCB and FCF VLAN
// operations are passed on without such a test here.
int converged_adapter() {
  const ConvergedRoutines& r = converged_routines();
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  // The lookup can succeed without giving a device. Only the update, operation 19, has a form for
  // all adapters; every other operation needs one named and answers 130.
  if (device == nullptr) {
    if (g_CmdOperation == 19) return r.mpi_update_all(0x41, FileName);
    report_message("Please specify the HBA instance or WWPN number!");
    return 130;
  }
  int port = 0;
  // port_index counts from 1, so an index of 2 means port 1. This replaces the port number the
  // parser stored. With an index of 0 or less, port stays 0 and g_AlderPortNo keeps the parser's
  // value.
  if (const int index = r.port_index(device); index > 0) {
    port = index - 1;
    g_AlderPortNo = port;
  }
  const bool supported = r.is_supported(device) != 0;
  // Implies supported, so the cases that test k7x need no second check, and is_k7x is not asked
  // about an unsupported adapter.
  const bool k7x = supported && r.is_k7x(device) != 0;
  switch (g_CmdOperation) {
    case 18: return supported ? r.cna_general_info(device, 1, 1) : refuse_adapter(device);
    case 19: return supported && r.is_ebbard(device) ? r.mpi_update(device, FileName) : refuse_adapter(device);
    case 20:
      if (!supported || !r.is_ebbard(device)) return refuse_adapter(device);
      // The answer of this call is not used; the status of the request is that of the save.
      r.mpi_version(device);
      return r.mpi_save(device, FileName);
    case 21: return r.dcb_show(device, port, 1, 1);
    case 22: return r.dcb_set(device, port);
    case 23: return supported ? r.cna_statistics(device) : refuse_adapter(device);
    case 24: return supported ? r.dcbx_info(device, 0, 1, 1) : 134;
    case 25: return supported ? r.dcbx_info(device, 1, 1, 1) : refuse_adapter(device);
    case 27: return k7x ? r.brdcfg_update(device, FileName) : refuse_adapter(device);
    case 28: return k7x ? r.brdcfg_save(device, FileName) : refuse_adapter(device);
    case 29: return k7x ? r.iscsi_params_update(device, FileName) : refuse_adapter(device);
    case 30:
    case 32: return k7x ? refuse_adapter(device) : 134;
    case 31: return k7x ? r.iscsi_defaults_update(device, FileName) : refuse_adapter(device);
    case 116: return r.fcf_vlan_show(device, 1, 1);
    case 117: return r.fcf_vlan_set(device);
    // Reached when the code has no case above, such as 33 to 35, which belong to the personality
    // request.
    default: return unserved_operation(false);
  }
}

// ---------------------------------------------------------------- -fcoe

int fcoe_engine() {
  const ConvergedRoutines& r = converged_routines();
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  const int operation = g_AlderOperation;
  const int port = g_AlderPortNo;
  const int lif = g_AlderLIFNo;
  const int log = g_AlderLogID;
  switch (operation) {
    case 0: return r.alder_general_info(device);
    case 1: return r.alder_parameters(device, port);
    case 2: return r.alder_set_parameters(device, port);
    case 3: return r.alder_reset(device);
    case 4: return r.alder_firmware_update(device, FileName);
    case 6: return r.alder_stats_asic(device);
    case 7: return r.alder_stats_cpu(device);
    // Both port codes lead to one call because the number itself travels in port. The argument
    // before it is 0 for a port and 1 for a LIF, so code 11 asks for LIF 1.
    case 8:
    case 9: return r.alder_stats_ethernet(device, 0, port);
    case 10:
    case 11: return r.alder_stats_ethernet(device, 1, lif);
    case 12:
    case 13: return r.alder_stats_fc(device, 0, port);
    case 14:
    case 15: return r.alder_stats_fc(device, 1, lif);
    case 16:
    case 17: return r.alder_stats_nsl(device, port);
    case 19: return r.alder_log_layout(device);
    case 20: return r.alder_log_data(device, log);
    case 21:
    case 22:
    case 23: {
      // A value refused during parsing stops the request before any memory is read or written,
      // even if other pairs were accepted.
      if (g_AlderDiagRefusal != 0) {
        report_message(g_AlderDiagRefusalText);
        return g_AlderDiagRefusal;
      }
      // These values come from the pairs the parser stored with add_user_config.
      const int start = r.user_config_value("AD");
      const int size = r.user_config_value("DS");
      TCLILogMessage(100, "iStartAddress=0x%x", start);
      TCLILogMessage(100, "iReadSize=%d", size);
      if (operation == 21) return r.alder_read_memory(device, start, size);
      // Read was handled above, so this is 22 or 23. The last argument is 1 for --modwrite and 0
      // for a plain --write.
      return r.alder_write_memory(device, start, size, operation == 23 ? 1 : 0);
    }
    case 24: return r.alder_panic_log(device);
    default: return unserved_operation(false);
  }
}

// ---------------------------------------------------------------- -pc

int personality() {
  const ConvergedRoutines& r = converged_routines();
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  // A missing device counts as all adapters, so the calls for a single adapter below are made only
  // with a device.
  const bool all = bAllHBA != 0 || device == nullptr;
  switch (g_CmdOperation) {
    case 33: return all ? r.feature_show_all() : r.feature_show(device, 1, 1);
    case 34:
    case 35: {
      // Gives 0 for operation 34 (fc) and 1 for 35 (cna).
      const int personality = g_CmdOperation - 34;
      return all ? r.feature_change_all(personality) : r.feature_change(device, personality, 1, 1);
    }
    default: return unserved_operation(false);
  }
}

// ---------------------------------------------------------------- -sw

// Scanning on for the request; the switch-only topology built once the
// device data is fresh. Returns the status of the steps.
int switch_scan() {
  const ConvergedRoutines& r = converged_routines();
  // With scanning already on, the device data is not refreshed and only the topology is built.
  if (r.get_scanning() != 0) return r.build_switch_topology();
  int rc = r.set_scanning(1);
  // Each step runs only if the one before it answered 0, so the topology is not built after a
  // failed refresh, and the first failure is the one returned.
  if (rc == 0) rc = r.update_core_devices();
  if (rc == 0) rc = r.build_switch_topology();
  return rc;
}

// Scanning off whatever it was before, and the record wiped and released:
// it holds passwords and would otherwise reach the next command line.
void switch_end() {
  const ConvergedRoutines& r = converged_routines();
  r.set_scanning(0);
  // Must come after the last use of g_sci, because the switch calls are given the user name and
  // password held in that record.
  free_switch_command_info();
  r.free_switch_list();
}

void scanning_message() {
  // The notice is left out in XML mode, so that plain text does not mix with the XML output.
  if (!bXmlOutPut) tcfxPrint("Scanning FC/FCoE HBAs and Devices. This process may take several minutes...\n");
}

// Every switch request ends in switch_end, also on the driver refusal.
int switch_request(int order) {
  const ConvergedRoutines& r = converged_routines();
  // Nothing has been scanned or listed yet, so this exit releases the record but leaves the
  // scanning setting and the switch list alone.
  if (const int rc = refuse_driver(false)) {
    free_switch_command_info();
    return rc;
  }
  int rc = 0;
  if (g_sci == nullptr) {
    // Nothing the parser accepted reaches here without the record.
    rc = unserved_operation(false);
  } else if (flag_of(order) == &bGetSwitchInfo) {
    scanning_message();
    switch_scan();
    // The status is that of the display call; the result of the scan before it is not kept.
    rc = bXmlOutPut ? r.xml_display_switch(g_sci, g_sci->UserName, g_sci->Password, 1)
                    : r.display_switch(g_sci, g_sci->UserName, g_sci->Password);
  } else if (flag_of(order) == &bSetSwitchIP) {
    scanning_message();
    switch_scan();
    std::uint8_t wwn[8] = {};
    // The switch is looked up at its previous address with the user's name and password. If that
    // fails the answer is 531 and no change is attempted.
    if (r.query_switch(g_sci->PrevIPAddress, g_sci->UserName, g_sci->Password, wwn) != 0) {
      rc = 531;
    } else {
      // The name is copied only after a successful query, so set_switch_ip gets a record holding
      // the WWN of the switch that answered.
      std::memcpy(g_sci->SwitchWWN, wwn, sizeof wwn);
      rc = r.set_switch_ip(g_sci);
    }
  } else {
    r.get_scanning();
    r.build_switch_topology();
    rc = r.change_switch_password(g_sci);
  }
  switch_end();
  return rc;
}

// ---------------------------------------------------------------- -vp

int virtual_ports() {
  const ConvergedRoutines& r = converged_routines();
  // The driver is tested before the adapter lookup, so an unsuitable driver answers 120 whatever
  // adapter was named.
  if (engine_routines().detect_ioctl_module_driver() != 0) {
    report_message("This feature is not supported with current driver!");
    return 120;
  }
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  if (const int rc = refuse_virtual_port(device)) return rc;
  switch (g_CmdOperation) {
    case 100: return r.list_vports(device);
    case 101:
    case 102:
      // Creating and deleting need this further driver test; listing, operation 100, does not.
      if (r.vport_supports_driver() == 0) {
        report_message("This feature is not supported with current driver!");
        return 120;
      }
      return g_CmdOperation == 101 ? r.create_vport(device) : r.delete_vport(device);
    case 103:
    case 104:
      // No driver call binds a virtual port to a virtual fabric from the
      // command line: nothing is done, and the user is told so.
      report_message("Binding virtual ports to virtual fabrics is not available from the command line!");
      return 134;
    default: return 134;
  }
}

// ---------------------------------------------------------------- -qos

// The QoS requests work on the physical port the command names.
int qos_request() {
  const ConvergedRoutines& r = converged_routines();
  SDMDevice* device = nullptr;
  if (const int rc = require_adapter(&device)) return rc;
  if (const int rc = refuse_virtual_port(device)) return rc;
  // The flags are tried in this order and the first one set decides, so an update goes before a
  // listing if both are set.
  if (bUpdateQoSVirtualPort) return r.qos_update_vports(device);
  if (bUpdateQoSVirtualFabric) return r.qos_update_vfabrics(device);
  if (bListQoSVirtualPort) return r.qos_list_vports(device);
  if (bListQoSVirtualFabric) return r.qos_list_vfabrics(device);
  return unserved_operation(false);
}

}  // namespace

// The personality request has no test of its own: every order that is not -cna or -fcoe is taken
// as one.
int dispatch_converged(int order) {
  const int* flag = flag_of(order);
  if (flag == &bEbbardCmdOp) return converged_adapter();
  if (flag == &bAlderDevice) return fcoe_engine();
  return personality();
}

// Only the topology request has its driver and port checks here; the other handlers make their
// own, and the exit-code list needs none. An order that matches no flag goes to switch_request, so
// a new kind of request must be tested before that last line.
int dispatch_fabric(int order) {
  const int* flag = flag_of(order);
  const ConvergedRoutines& r = converged_routines();
  if (flag == &bGetTopology) {
    if (const int rc = refuse_driver(false)) return rc;
    if (const int rc = refuse_no_port()) return rc;
    return r.show_topology(0);
  }
  if (flag == &bVirtualPortOption) return virtual_ports();
  if (flag == &bGetExitCode) return r.display_exit_codes();
  if (flag == &bQoS) return qos_request();
  return switch_request(order);
}

}  // namespace zvcli
