// The dispatcher's frame and its shared steps.
#include "cli/clprocessor.h"

#include <cstdio>
#include <cstring>

#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/request.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "xml/xml.h"

namespace zvcli {

namespace {
constexpr const char* kNoAdapter = "Unable to locate the specified HBA!";
}  // namespace

void report_message(const char* message) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

// The WWPN wins when both search flags are 1. A result of 0 does not promise a port: with neither
// flag set *device stays null, so callers must test the pointer as well as the code.
int lookup_adapter(SDMDevice** device) {
  const EngineRoutines& r = engine_routines();
  *device = nullptr;
  if (bSearchByDevWWPN == 1)
    *device = r.find_by_wwpn(deviceWWPortName);
  else if (bSearchByDevNumber == 1)
    *device = r.find_by_number(deviceNumber);
  else
    return 0;
  if (*device != nullptr) return 0;
  report_message(kNoAdapter);
  return 8;
}

int refuse_no_port() {
  if (engine_routines().has_ports() != 0) return 0;
  report_message("No compatible HBA(s) found in current system !");
  return 8;
}

// The flags are tested first because lookup_adapter answers 0 for a request that names no port.
// Here, then, 0 means *device is not null.
int require_adapter(SDMDevice** device) {
  if (bSearchByDevWWPN != 1 && bSearchByDevNumber != 1) {
    *device = nullptr;
    report_message(kNoAdapter);
    return 8;
  }
  return lookup_adapter(device);
}

// A null device passes with 0, so the result of lookup_adapter can be handed in even when no port
// was named.
int refuse_virtual_port(const SDMDevice* device) {
  if (device == nullptr || !engine_routines().is_virtual_port(device)) return 0;
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  char message[256];
  std::snprintf(message, sizeof message,
                "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0],
                w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  report_message(message);
  return 286;
}

int refuse_driver(bool ioctl_only) {
  const EngineRoutines& r = engine_routines();
  // The tests run left to right and stop at the first one that answers nonzero. With ioctl_only
  // the sysfs and VMware tests are not called at all.
  const bool refused = ioctl_only ? r.detect_ioctl_module_driver() != 0
                                  : r.detect_sysfs_driver() != 0 || r.detect_ioctl_module_driver() != 0 ||
                                        r.detect_vmware_driver() != 0;
  if (!refused) return 0;
  report_message("This feature is not supported with current driver!");
  return 120;
}

int refuse_platform() {
  report_message("Option is unsupported with current OS platform!");
  return 122;
}

// The flag changes only the text; the code is 136 either way.
int unserved_operation(bool unsupported) {
  report_message(unsupported ? "Option is unsupported with selected HBA!" : "Option is currently disabled!");
  return 136;
}

// The array reference makes the compiler reject a buffer of any size but 32, so sizeof out is the
// real size here and not that of a pointer.
void model_name(const SDMDevice* device, char (&out)[32]) {
  std::memset(out, 0, sizeof out);
  zvxml::display_model(device, out, sizeof out);
}

}  // namespace zvcli

// The order of the checks sets the priority: a parse error beats help, then come the menu, the
// host information and last the request table.
extern "C" int ProcessArg(void) {
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  int result = 134;
  if (bParseErr) {
    // Parsing may have built some of these lists before it failed. The heads are cleared after the
    // release so that nothing later walks or frees the old nodes again.
    if (g_headtargetitemlist != nullptr) r.free_target_items();
    if (g_headlunitemlist != nullptr) r.free_lun_items();
    if (g_SDMBootDeviceList != nullptr) r.free_boot_devices();
    r.free_beacon_targets();
    r.free_udev_items();
    g_headtargetitemlist = nullptr;
    g_headlunitemlist = nullptr;
    g_SDMBootDeviceList = nullptr;
    g_BeaconTargetList = nullptr;
    if (!bXmlOutPut) r.process_help();
    return 134;
  }
  if (bHelp) {
    r.display_usage();
    return 0;
  }
  if (bMenu) return r.interactive();
  if (bHostInfo) {
    r.show_host_info();
    return r.display_devices();
  }
  // The first row whose flag counts as set takes the command, so table order settles it when
  // several flags are set. The row's index goes to the family, which tells its requests apart by
  // it.
  for (int order = 0; order < zvcli::kRequestFlags; ++order) {
    const zvcli::RequestFlag& row = zvcli::kRequests[order];
    // A flag holding 2 is passed over in an exactly_one row but taken in any other.
    const bool taken = row.exactly_one ? *row.flag == 1 : *row.flag != 0;
    if (!taken) continue;
    TCLILogMessage(100, "ProcessArg: request %s", row.command);
    // The family's enum value is the index, so the dispatch table must keep the order of the enum.
    return zvcli::family_routines().dispatch[static_cast<int>(row.family)](order);
  }
  // No flag was set: the initial 134 goes back without a message.
  return result;
}
