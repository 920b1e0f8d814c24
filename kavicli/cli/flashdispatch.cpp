// Dispatch of the flash-region, version and manufacturing requests: -u -sp
// -mbiv -pcl -zmfgoem.
#include "cli/clprocessor.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/flashcmds.h"
#include "cli/request.h"
#include "core/logmessage.h"

namespace zvcli {
namespace {

// Looks the adapter up and then refuses a virtual port. *device may already be filled when the
// refusal comes back, so callers must go by the return code.
int physical_port(SDMDevice** device) {
  if (const int rc = lookup_adapter(device)) return rc;
  return refuse_virtual_port(*device);
}

// Acts on the code left by the -u parser. Unknown codes, 999 among them, are turned away before
// any adapter is looked up.
int firmware_table(const EngineRoutines& r) {
  const int code = g_CmdOperation;
  if (code == 7 && bAllHBA) return r.fw_table_update_all(19, FileName);
  if (code != 7 && code != 6 && code != 50) return unserved_operation(false);
  // The save and version forms of "all" run the one-port branch, with no port.
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  if (code == 7) return r.fw_table_update(device, FileName);
  if (code == 6) return r.fw_table_save(device, FileName);
  return r.fw_table_version(device);
}

// Only the update (4) has an all-adapter routine; save (5) and version (49) go through the adapter
// lookup even when bAllHBA is set.
int serdes_table(const EngineRoutines& r) {
  const int code = g_CmdOperation;
  if (code == 4 && bAllHBA) return r.serdes_table_update_all(FileName);
  if (code != 4 && code != 5 && code != 49) return unserved_operation(true);
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  if (code == 4) return r.serdes_region_update(device, FileName);
  if (code == 5) return r.serdes_region_save(device, FileName);
  return r.serdes_table_version(device);
}

int versions(const EngineRoutines& r) {
  SDMDevice* device = nullptr;
  // The port is checked for every code, including 48, which then reads only FileName and makes no
  // use of the device.
  if (const int rc = physical_port(&device)) return rc;
  switch (g_CmdOperation) {
    case 46: return r.memo_block(device, 2);
    case 47: return r.mbi_version(device);
    case 48: return r.mbi_file_version(FileName);
    case 122: return r.crbinit_version(device);
    case 134: return r.flash_status_info(device);
    case 144: return r.memo_block(device, 1);
    case 146: return r.memo_block(device, 0);
    default: return 134;
  }
}

// An update is served for one port or all. The version (135) is served for one port only, and a
// save (138) is unserved in either case, though for a single port the lookup and the virtual-port
// refusal come first.
int pep_config(const EngineRoutines& r) {
  const int code = g_CmdOperation;
  if (code != 137 && code != 135 && code != 138) return unserved_operation(false);
  // The version and save forms have no routine: they say so.
  if (bAllHBA) return code == 137 ? r.pep_update_all(FileName, 7) : unserved_operation(false);
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  if (code == 137) return r.pep_update(device, FileName, 0, 7);
  if (code == 135) return r.pep_version(device);
  return unserved_operation(false);
}

// Indexed by operation code minus 83, so the order is fixed by the codes: 83 gives the FC NVRAM
// line, 88 gives index 5, the EPort line, and 95 gives index 12, the last one.
constexpr const char* kVerifyLines[] = {
    "Verifying FC NVRAM...",         "Verifying FCOE NVRAM...",          "Verifying Feature Config Area...",
    "Verifying FC Board Config Data...", "Verifying Flash Layout Table...", "Verifying EPort Params...",
    "Verifying Default Config...",   "Verifying Active Config...",       "Verifying Flash Image...",
    "Verifying Reset Sequence...",   "Verifying User Info Region...",    "Verifying Mini Dump Template...",
    "Verifying FW Preload Table...",
};
// Keeps the table at 13 lines for codes 83 to 95, so the subtraction cannot run past its end. It
// checks the number of lines, not their order.
static_assert(sizeof kVerifyLines / sizeof kVerifyLines[0] == 95 - 83 + 1);

// The rows that work on the flash region the parser queued; the queue is
// released whatever the outcome.
int region_row(const EngineRoutines& r, SDMDevice* device, int family) {
  const int region = r.queued_flash_region();
  int rc = 0;
  // A negative region means there is no queued region to work on; control still reaches the
  // release below.
  if (region < 0) {
    rc = unserved_operation(false);
  } else if (g_CmdOperation == 200) {
    // Code 200 writes the region; the other codes sent here, 96, 98 and 99, read it into FileName.
    // The family is needed only when updating all adapters.
    rc = bAllHBA ? r.update_all_flash_region(region, FileName, family)
                 : r.update_flash_region(device, region, FileName);
  } else {
    rc = bAllHBA ? r.save_all_flash_region(region, FileName) : r.save_flash_region(device, region, FileName);
  }
  r.free_option_rom_requests();
  return rc;
}

// Serves -zmfgoem. The adapter lookup runs first for the all-adapter forms too, so its refusal
// stops them as well.
int manufacturing(const EngineRoutines& r) {
  const int family = manufacturing_family();
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  const int code = g_CmdOperation;
  const bool all = bAllHBA != 0;
  // The operation table is consulted first, so a code listed there never reaches the special cases
  // below, even if its number appears in them.
  if (const MfgOperation* op = find_mfg_operation(code)) {
    TCLILogMessage(100, all ? "%s %s to all HBAs.." : "%s %s to a specific HBA port...", op->verb, op->what);
    return all ? op->all(FileName, family) : op->one(device, FileName, family);
  }
  if (code == 60) {
    TCLILogMessage(100, all ? "Flashing Flash Image to all HBAs.." : "Flashing Flash Image to a specific HBA port...");
    // The image is written without activating it.
    r.add_option_rom_request("act", "0");
    const int rc = all ? r.mfg_flash_update_all(FileName, family) : r.mfg_flash_update(device, FileName, family);
    r.free_option_rom_requests();
    return rc;
  }
  if (code == 68) {
    // Nothing builds the control block here yet: no silent refusal.
    TCLILogMessage(100, "Initializing iSCSI firmware control block from factory defaults...");
    return unserved_operation(false);
  }
  if (code == 78) {
    TCLILogMessage(100, all ? "Fixing boot codes of all HBAs.." : "Fixing boot codes of a specific HBA port...");
    // Queued requests are released after the repair, whether or not it succeeded.
    const int rc = all ? r.fix_all_boot_code() : r.fix_boot_code(device);
    r.free_option_rom_requests();
    return rc;
  }
  // 97 stands outside the indexed range and has its own text; 96 lies between them but is a region
  // save, handled below.
  if ((code >= 83 && code <= 95) || code == 97) {
    // Nothing verifies these yet: they must not read as a pass.
    TCLILogMessage(100, "%s", code == 97 ? "Saving FC NVRAM flash region..." : kVerifyLines[code - 83]);
    return unserved_operation(false);
  }
  // These codes depend on a region queued during parsing, which region_row reads back and
  // releases.
  if (code == 96 || code == 98 || code == 99 || code == 200) return region_row(r, device, family);
  return unserved_operation(false);
}

}  // namespace

// The tests are ordered, so with several switches on the first one decides: Birch and K7X together
// give 3.
int manufacturing_family() {
  if (bEnableBirch) return 3;
  if (bEnableK7X) return 2;
  if (bEnableT6) return 5;
  if (bEnableCedar) return 6;
  if (bEnableDorrit) return 7;
  return 0;
}

// Identifies the request by the address of its flag, not by the flag's value, so several raised
// flags cannot be confused. order must be a valid index of kRequests, as it is not checked, and a
// row with a flag not tested here ends as unserved.
int dispatch_flash_region(int order) {
  const EngineRoutines& r = engine_routines();
  const int* flag = kRequests[order].flag;
  if (flag == &bOptRomFwPreloadParams) return firmware_table(r);
  if (flag == &bOptRomSerdesParams) return serdes_table(r);
  if (flag == &bGetMBIVesionInfo) return versions(r);
  if (flag == &bPepCfg) return pep_config(r);
  if (flag == &bZMFGUpdate) return manufacturing(r);
  return unserved_operation(false);
}

}  // namespace zvcli
