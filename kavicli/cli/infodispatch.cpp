// Dispatch of the information, NVRAM and flash-image requests: -c -i -t -l
// -n -b -r -gnvl -z -pn.
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "cli/clprocessor.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/infocmds.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "xml/xml.h"

namespace zvcli {
namespace {

// The port of a one-port row that needs a physical port: 0 and *device (null
// when the request names none), or the lookup's or the refusal's code.
int physical_port(SDMDevice** device) {
  // The lookup goes first because the virtual port check works on the device it finds; a lookup
  // failure is returned unchanged.
  if (const int rc = lookup_adapter(device)) return rc;
  return refuse_virtual_port(*device);
}

int by_wwpn() { return bSearchByDevWWPN == 1; }
int by_number() { return bSearchByDevNumber == 1; }

int hba_params(const EngineRoutines& r) {
  if (bAllHBA) {
    // Without a port the all-adapters report would have nothing to show, so that case is refused
    // first.
    if (const int rc = refuse_no_port()) return rc;
    return r.display_all_params();
  }
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  // The two search flags are raised independently, so if both are set the port name wins over the
  // instance number. With neither there is nothing to look up and the result is 134.
  if (bSearchByDevWWPN) return r.display_params_by_wwpn(deviceWWPortName);
  if (bSearchByDevNumber) return r.display_params_by_number(deviceNumber);
  return 134;
}

int hba_info(const EngineRoutines& r) {
  const bool all = bAllHBA != 0;
  // The parser sets 110 for the general report, 111 for VPD and 112 for PCI information; any other
  // value is turned away below before a report routine is called.
  if (g_CmdOperation == 110) {
    // The report routines look the port up themselves.
    if (all) return r.display_all_general();
    if (bSearchByDevWWPN) return r.display_general_by_wwpn(deviceWWPortName);
    return r.display_general_by_number(deviceNumber);
  }
  if (g_CmdOperation != 111 && g_CmdOperation != 112) return unserved_operation(true);
  const bool vpd = g_CmdOperation == 111;
  if (all) {
    if (vpd) return bXmlOutPut ? r.xml_all_vpd() : r.text_all_vpd();
    return bXmlOutPut ? r.xml_all_pci_function() : r.text_all_pci_function();
  }
  SDMDevice* device = nullptr;
  // These reports take the device itself, so it is looked up here. Plain lookup_adapter is used,
  // so virtual ports are not refused as they are for the parameter report.
  if (const int rc = lookup_adapter(&device)) return rc;
  if (vpd) return bXmlOutPut ? r.xml_port_vpd(device, 1, 1) : r.text_port_vpd(device);
  return bXmlOutPut ? r.xml_port_pci_function(device, 1, 1) : r.text_port_pci_function(device);
}

int target_info(const EngineRoutines& r) {
  if (bAllHBA) {
    if (const int rc = refuse_no_port()) return rc;
    return r.display_all_targets(1);
  }
  SDMDevice* device = nullptr;
  // The device is not used afterwards; the lookup is there so that its refusal code comes back
  // before any report starts.
  if (const int rc = lookup_adapter(&device)) return rc;
  if (by_wwpn()) {
    // A target port name is tried before a port id, and with neither the report covers every
    // target of the adapter. The number branch below keeps the same order.
    if (bSearchByTargetWWPN) return r.target_by_wwpn_and_target_wwpn(deviceWWPortName, targetWWPortName);
    if (bSearchByTargetPortID) return r.target_by_wwpn_and_port_id(deviceWWPortName, targetPortID);
    return r.targets_by_wwpn(deviceWWPortName, 1);
  }
  if (bSearchByTargetWWPN) return r.target_by_number_and_target_wwpn(deviceNumber, targetWWPortName);
  if (bSearchByTargetPortID) return r.target_by_number_and_port_id(deviceNumber, targetPortID);
  return r.targets_by_number(deviceNumber, 1);
}

int lun_info(const EngineRoutines& r) {
  SDMDevice* device = nullptr;
  if (const int rc = lookup_adapter(&device)) return rc;
  const bool wwpn = by_wwpn();
  // One of the two adapter keys must be set, since the calls below treat "not by port name" as "by
  // number".
  if (!wwpn && !by_number()) return 134;
  const bool port_id = bSearchByTargetPortID == 1;
  // The widest request is tested first, then all LUNs of one target, then a single LUN. "-l 0"
  // sets bAllTarget and ends here with luns_by_number(0); "-l 0", a 16-digit target name and 5
  // fall through to lun_by_number_and_target_wwpn with LUN 5.
  if (bAllTarget) return wwpn ? r.luns_by_wwpn(deviceWWPortName) : r.luns_by_number(deviceNumber);
  if (bAllLun) {
    if (port_id)
      return wwpn ? r.target_luns_by_wwpn_and_port_id(deviceWWPortName, targetPortID)
                  : r.target_luns_by_number_and_port_id(deviceNumber, targetPortID);
    return wwpn ? r.target_luns_by_wwpn_and_target_wwpn(deviceWWPortName, targetWWPortName)
                : r.target_luns_by_number_and_target_wwpn(deviceNumber, targetWWPortName);
  }
  // lunID is used only from here on, after both "all" cases have been ruled out. Without a port id
  // the target is taken by its port name.
  if (port_id)
    return wwpn ? r.lun_by_wwpn_and_port_id(deviceWWPortName, targetPortID, lunID)
                : r.lun_by_number_and_port_id(deviceNumber, targetPortID, lunID);
  return wwpn ? r.lun_by_wwpn_and_target_wwpn(deviceWWPortName, targetWWPortName, lunID)
              : r.lun_by_number_and_target_wwpn(deviceNumber, targetWWPortName, lunID);
}

int all_information(const EngineRoutines& r) {
  if (bAllHBA) return r.display_all_information();
  if (bSearchByDevWWPN == 1) return r.all_information_by_wwpn(deviceWWPortName);
  if (bSearchByDevNumber == 1) return r.all_information_by_number(deviceNumber);
  // Reached when neither "all" nor an adapter key was set, for example after an adapter word was
  // refused.
  return 134;
}

int image_update(const EngineRoutines& r) {
  if (bAllHBA) {
    int rc = r.flash_update_all(FileName, 0, g_AdapterFamilyType, bAllPorts);
    // The NVRAM step follows only an image update that returned 0, and its code then becomes the
    // result of the whole request.
    if (rc == 0 && bUpdateGlobalNVRAM) rc = r.global_nvram_update_all(g_FlashVersionCfgFileName);
    return rc;
  }
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  int rc = r.flash_update(device, FileName, 0, g_AdapterFamilyType, bAllPorts, 1, 1);
  // 201 is success with a reboot to follow: the NVRAM step still runs, and
  // its success keeps the reboot the image still needs.
  if ((rc == 0 || rc == 201) && bUpdateGlobalNVRAM) {
    const int nvram = r.global_nvram_update(device, g_FlashVersionCfgFileName);
    // For example, image 201 and NVRAM 0 return 201, image 0 and NVRAM 0 return 0, and any NVRAM
    // failure replaces either image code.
    if (nvram != 0 || rc == 0) rc = nvram;
  }
  return rc;
}

int flash_save(const EngineRoutines& r) {
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  // physical_port can succeed with a null device when the request names none, so the pointer is
  // tested before it is used for the adapter type.
  if (device != nullptr && r.is_fcoe_cna(device)) {
    char model[32];
    model_name(device, model);
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    // The fixed text, the 23 characters of the port name and a model of up to 31 characters come
    // to about 100, well inside the buffer; snprintf bounds it in any case.
    char message[256];
    std::snprintf(message, sizeof message,
                  "Option is unsupported with selected HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X - %s)!", w[0], w[1],
                  w[2], w[3], w[4], w[5], w[6], w[7], model);
    report_message(message);
    return 121;
  }
  return r.save_flash(device, FileName);
}

// A row with an all-adapters routine (all may be null: the one-port branch
// runs) and a one-port routine on a physical port.
template <typename All, typename One>
int nvram_row(All all, One one) {
  // The test must be made at compile time: for a row that passes nullptr, all() would not compile,
  // and if constexpr drops it. Such a row goes on to the one-port branch even when bAllHBA is set.
  if constexpr (!std::is_same_v<All, std::nullptr_t>)
    if (bAllHBA) return all();
  SDMDevice* device = nullptr;
  if (const int rc = physical_port(&device)) return rc;
  return one(device);
}

}  // namespace

// The row is recognised by the address of its flag in kRequests, not by its position, so
// reordering the table does not break this chain. order must be a valid index, as it is not
// checked here. Report rows have functions of their own, while most NVRAM rows share nvram_row and
// supply just the two engine calls. The lambdas capture r by reference, which holds because
// nvram_row calls them before it returns.
int dispatch_information(int order) {
  const EngineRoutines& r = engine_routines();
  const int* flag = kRequests[order].flag;
  if (flag == &bHBAParams) return hba_params(r);
  if (flag == &bHBAGenInfo) return hba_info(r);
  if (flag == &bHBATargetInfo) return target_info(r);
  if (flag == &bHBALunInfo) return lun_info(r);
  if (flag == &bAllInformation) return all_information(r);
  if (flag == &bUpdateOptionROM) return image_update(r);
  if (flag == &bSaveFlashToFile) return flash_save(r);
  if (flag == &bUpdateFlashByCfgFile)
    return nvram_row([&] { return r.flash_wizard_all(); }, [&](SDMDevice* d) { return r.flash_wizard(d); });
  if (flag == &bUpdateHBAParam)
    return nvram_row([&] { return r.set_all_nvram(1); }, [&](SDMDevice* d) { return r.set_nvram(d, 1); });
  if (flag == &bLoadHBAParamDefault)
    return nvram_row([&] { return r.restore_all_nvram_defaults(); },
                     [&](SDMDevice* d) { return r.restore_nvram_default(d); });
  // The OEM type is asked for inside the lambdas, so only after the adapter checks of nvram_row
  // have passed.
  if (flag == &bLoadNVRAMTemplate)
    return nvram_row([&] { return r.load_all_nvram_templates(r.oem_type()); },
                     [&](SDMDevice* d) { return r.load_nvram_template(d, r.oem_type()); });
  if (flag == &bUpdateRawNVRAM)
    return nvram_row([&] { return r.raw_nvram_update_all(FileName); },
                     [&](SDMDevice* d) { return r.nvram_update_from_file(d, FileName); });
  // The one-port call is the same as for bUpdateRawNVRAM; the difference is the null first
  // argument, which leaves this row without an all-adapters form.
  if (flag == &bLoadHBANVRAMForce)
    return nvram_row(nullptr, [&](SDMDevice* d) { return r.nvram_update_from_file(d, FileName); });
  // As a request of its own this takes its file from FileName. When the same flag accompanies an
  // image update, image_update uses g_FlashVersionCfgFileName, since FileName then holds the
  // image.
  if (flag == &bUpdateGlobalNVRAM)
    return nvram_row([&] { return r.global_nvram_update_all(FileName); },
                     [&](SDMDevice* d) { return r.global_nvram_update(d, FileName); });
  if (flag == &bSaveNVRAMToFile)
    return nvram_row([&] { return r.save_all_nvram(FileName); },
                     [&](SDMDevice* d) { return r.save_nvram(d, FileName); });
  if (flag == &bProgramNVRAM) return nvram_row(nullptr, [&](SDMDevice* d) { return r.program_novram(d, 0); });
  // Catches a table row whose flag none of the tests above knows, so that it ends in a refusal
  // code and not in silent success.
  return unserved_operation(false);
}

}  // namespace zvcli
