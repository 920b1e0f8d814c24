/*
 * Connects the command line's dispatch to the engine through two tables: one struct of function
 * slots for general operations, and an array of rows for manufacturing operations, found by
 * numeric code. Small wrappers sit between a slot and its function where the two differ, by fixing
 * an argument, narrowing an integer or dropping a parameter. Callers fetch entries through
 * engine_routines() and find_mfg_operation(), so a replacement set through the matching setter
 * reaches their next lookup. The live tables are plain objects without a lock, so they must not be
 * swapped while another thread uses them.
 */
#include "cli/engineroutines.h"

#include "cli/nvramparams.h"
#include "cli/request.h"
#include "cli/shell.h"
#include "cli/startup.h"
#include "cli/usage.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwtable/fwtable.h"
#include "diag/diagstate.h"
#include "diag/params/diagparams.h"
#include "fcoe/memdiag.h"
#include "targets/beacon.h"
#include "targets/bindlists.h"
#include "targets/geninfo.h"
#include "targets/hbaparams.h"
#include "targets/luninfo.h"
#include "targets/selectlun.h"
#include "targets/targetinfo.h"
#include "targets/udevnames.h"
#include "core/core.h"
#include "core/corestruc.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/utils_adapter.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/enginecalls.h"
#include "menus/buildmenu.h"
#include "menus/version.h"
#include "fcmodel/engine/allinfo.h"
#include "fcmodel/engine/maintenance.h"
#include "diag/cna/dcbxupdate.h"
#include "cnaflash/multiboot/activeset.h"
#include "cnaflash/multiboot/mfgregion.h"
#include "mfgcfg/areas/areaupdate.h"
#include "mfgcfg/board/enode.h"
#include "mfgcfg/board/payload.h"
#include "mfgcfg/regions/eport.h"
#include "mfgcfg/regions/iscsi.h"
#include "mfgcfg/zmfg.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/poller.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/bootimage.h"
#include "optrom/crbpep.h"
#include "optrom/fwcheck.h"
#include "optrom/memo.h"
#include "optrom/mfg.h"
#include "optrom/policy.h"
#include "optrom/request.h"
#include "optrom/vpd.h"
#include "settings/bootdevice.h"
#include "settings/driverparameters.h"
#include "settings/mfgnvram.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"
#include "xml/vpd.h"
#include "fabric/capabilities.h"

namespace zvcli {
namespace {

// engine_calls() is asked at the moment of the call, not while kBuiltIn is being built, so the
// table does not depend on the engine's own start-up order. The other wrappers that go through
// engine_calls() work the same way.
void free_beacon_targets() { zvengine::engine_calls().free_beacon_targets(); }
void free_disable_diag_list() { zvengine::engine_calls().delete_disable_diag_list(); }
void free_feature_lists() {
  FreeGetFeatureResultList();
  FreeSetFeatureResultList();
  // The last write's status record goes with them: the next request starts
  // without one.
  if (g_ptrSetFeatureStatus != nullptr) CoreFree(g_ptrSetFeatureStatus);
  // Clearing the pointer lets the cleanup run repeatedly: a second call finds null and skips
  // CoreFree, where a stale pointer would be freed twice.
  g_ptrSetFeatureStatus = nullptr;
}
void free_option_rom_requests() { zvengine::engine_calls().free_user_option_rom_requests(); }
// The request added here is released through the free_option_rom_requests slot, so a caller that
// adds one has to reach that slot when the command ends.
int add_option_rom_request(const char* region, const char* file) {
  return zvengine::engine_calls().add_user_option_rom_request(region, file);
}

// The manufacturing NVRAM loads and saves take the protocol (0 FC, 1 FCoE).
int fc_nvram_load_all(const char* file, int family) { return ZMFGUpdateNVRAMFromFileToAllHBAs(file, 0, family); }
// The literal before family is the protocol, 0 here. The slot has no room for it, so each protocol
// needs its own wrapper; the FCoE pair below differs from this one in that number alone.
int fc_nvram_load(SDMDevice* d, const char* file, int family) {
  return ZMFGUpdateNVRAMFromFileToHBAPort(d, file, 0, family);
}
int fcoe_nvram_load_all(const char* file, int family) { return ZMFGUpdateNVRAMFromFileToAllHBAs(file, 1, family); }
int fcoe_nvram_load(SDMDevice* d, const char* file, int family) {
  return ZMFGUpdateNVRAMFromFileToHBAPort(d, file, 1, family);
}
// The saves fix the protocol in the same position as the loads. A wrong digit here would still
// compile and would save the other protocol's NVRAM under this row's label.
int fc_nvram_save_all(const char* file, int family) { return ZMFGSaveAllAdapterNVRAMToFiles(file, 0, family); }
int fc_nvram_save(SDMDevice* d, const char* file, int family) { return ZMFGSaveAdapterNVRAMToFile(d, file, 0, family); }
int fcoe_nvram_save_all(const char* file, int family) { return ZMFGSaveAllAdapterNVRAMToFiles(file, 1, family); }
int fcoe_nvram_save(SDMDevice* d, const char* file, int family) { return ZMFGSaveAdapterNVRAMToFile(d, file, 1, family); }

// Whole-region writes from a binary file name their region.
template <int Region>
int binary_region_all(const char* file, int family) {
  // The region is a template parameter because a table row stores plain function pointers, which
  // carry no extra data. Each instantiation is a separate function with its number built in:
  // binary_region_all<163>, used by the "--mtl" row, passes 163 on each call.
  return ZMFGUpdateFromBinaryFileToAllHBAs(file, Region, family);
}
// A row has to use the same number in both of its columns, as "--pol" does with 210. If they
// differed, the all-adapters form and the one-port form of one option would write different
// regions.
template <int Region>
int binary_region(SDMDevice* d, const char* file, int family) {
  return ZMFGUpdateFromBinaryFileToHBAPort(d, file, Region, family);
}
// The driver region's erase takes no file.
int erase_iscsi_driver_all(const char*, int family) { return ZMFGEraseiSCSIDriverRegionAllHBAs(family); }
// The file parameter is there to match the function type that the load rows use, and it is
// ignored. A caller can therefore run this row like the others without a special case for the
// erase.
int erase_iscsi_driver(SDMDevice* d, const char*, int family) { return ZMFGEraseiSCSIDriverRegionHBAPort(d, family); }

// The flash updates take the reset switch as a 16-bit word and the flash
// regions as unsigned numbers.
int flash_update_all(const char* file, int mode, int family, int allPorts) {
  // The cast drops whatever lies above 16 bits: 65535 passes intact, while 65536 would arrive as
  // 0. The mode therefore has to be in range before it gets here.
  return DoFlashUpdateAllAdaptersFromFile(file, static_cast<std::uint16_t>(mode), family, allPorts);
}
// The one-port form also takes header and footer, which the all-adapters form does not have; they
// pass through as they are, and only mode is converted.
int flash_update(SDMDevice* d, const char* file, int mode, int family, int allPorts, int header, int footer) {
  return DoFlashUpdateAdapterPortFromFile(d, file, static_cast<std::uint16_t>(mode), family, allPorts, header, footer);
}
// The region must be checked before this call. queued_flash_region answers -1 when no request is
// queued, and the cast would turn that into 4294967295 instead of keeping it recognizable as
// "none". The same holds for the three wrappers that follow.
int save_all_flash_region(int region, const char* file) {
  return ZMFGSaveAllAdaptersFlashRegionToFile(static_cast<std::uint32_t>(region), file);
}
int save_flash_region(SDMDevice* d, int region, const char* file) {
  return ZMFGSaveAdapterFlashRegionToFile(d, static_cast<std::uint32_t>(region), file);
}
int update_all_flash_region(int region, const char* file, int family) {
  return ZMFGUpdateAllAdaptersFlashRegionFromBinFile(static_cast<std::uint32_t>(region), file, family);
}
// Unlike the all-adapters form, this one takes no family, since the device is already given.
int update_flash_region(SDMDevice* d, int region, const char* file) {
  return ZMFGUpdateAdapterFlashRegionFromBinFile(d, static_cast<std::uint32_t>(region), file);
}
// The region of the request the parser queued, or -1 when none is.
int queued_flash_region() {
  const OptionROMUserRequest* request = getUserOptionROMReq();
  return request != nullptr ? request->Region : -1;
}

// Each row gives the operation code, the option word, the verb and label, then the all-adapters
// function and the one-port function. The codes have gaps (60, 68, 78 and 79 have no row), so a
// code cannot serve as an index. Rows 75 and 77 share their label and one-port function and differ
// in the all-adapters function, so the label does not identify a row. If kMfgOperations exceeded
// the rows written here, the rest would be zeroed and a search for code 0 would find one of them.
const MfgOperation kMfgBuiltIn[kMfgOperations] = {
    {51, "--cfl", "Flashing", "CNA Board Config", ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs,
     ZMFGUpdateCNABoardConfigRegionFromFileToHBAPort},
    {52, "--nvl", "Flashing", "FC NVRAM", fc_nvram_load_all, fc_nvram_load},
    {53, "--fnl", "Flashing", "FCoE NVRAM", fcoe_nvram_load_all, fcoe_nvram_load},
    {54, "--fal", "Flashing", "FW Preload Table", ZMFGUpdateFirmwarePreloadTableFromFileToAllHBAs,
     ZMFGUpdateFirmwarePreloadTableFromFileToHBAPort},
    {55, "--fjl", "Flashing", "FW Preload Jump Table", ZMFGUpdatePreloadTableJumpAreaFromFileToAllHBAs,
     ZMFGUpdatePreloadTableJumpAreaFromFileToHBAPort},
    {56, "--fcl", "Flashing", "Feature Config Area", ZMFGUpdateFeatureConfigAreaFromFileToAllHBAs,
     ZMFGUpdateFeatureConfigAreaFromFileToHBAPort},
    {57, "--fbl", "Flashing", "FC Board Config", ZMFGUpdateFCBoardConfigFromFileToAllHBAs,
     ZMFGUpdateFCBoardConfigFromFileToHBAPort},
    {58, "--rsl", "Flashing", "Reset Sequence", binary_region_all<177>, binary_region<177>},
    {59, "--mtl", "Flashing", "Mini Dump Templates", binary_region_all<163>, binary_region<163>},
    {61, "--uil", "Flashing", "User Info Region", ZMFGUpdateUserInfoRegionFromFileToAllHBAs,
     ZMFGUpdateUserInfoRegionFromFileToHBAPort},
    {62, "--ecl", "Flashing", "EPort Params", ZMFGUpdateEportParamsFromFileToAllHBAs,
     ZMFGUpdateEportParamsFromFileToHBAPort},
    {63, "--ldc", "Flashing", "Default Config", ZMFGUpdateDefaultCfgFromFileToAllHBAs,
     ZMFGUpdateDefaultCfgFromFileToHBAPort},
    {64, "--lac", "Flashing", "Active Config", ZMFGUpdateActiveCfgFromFileToAllHBAs,
     ZMFGUpdateActiveCfgFromFileToHBAPort},
    {65, "--fll", "Flashing", "Flash Layout Table", ZMFGUpdateFlashLayoutTableFromFileToAllHBAs,
     ZMFGUpdateFlashLayOutTableFromFileToHBAPort},
    {66, "--idl", "Flashing", "iSCSI Factory Defaults", ZMFGUpdateiSCSIFactoryDefaultsFromFileToAllHBAs,
     ZMFGUpdateiSCSIFactoryDefaultsFromFileToHBAPort},
    {67, "--ipl", "Flashing", "iSCSI Parameters", ZMFGUpdateiSCSIParametersFromFileToAllHBAs,
     ZMFGUpdateiSCSIParametersFromFileToHBAPort},
    {69, "--dxl", "Flashing", "DCBX Parameters", ZMFGUpdateDCBXParametersFromFileToAllK7XHBAs,
     ZMFGUpdateDCBXParametersFromFileToK7XHBAPort},
    {70, "--dre", "Erasing", "iSCSI Driver Region", erase_iscsi_driver_all, erase_iscsi_driver},
    {71, "--lsa", "Flashing", "FC Serdes Area", ZMFGUpdateFCSerdesAreaFromFileToAllHBAs,
     ZMFGUpdateFCSerdesAreaFromFileToHBAPort},
    {72, "--fcfwl", "Flashing", "FC Firmware", ZMFGUpdateFCFirmwareFromFileToAllHBAs,
     ZMFGUpdateFCFirmwareFromFileToHBAPort},
    {73, "--fefwl", "Flashing", "FCoE Firmware", ZMFGUpdateFCoEFirmwareFromFileToAllHBAs,
     ZMFGUpdateFCoEFirmwareFromFileToHBAPort},
    {74, "--srl", "Flashing", "Soft ROM Firmware", ZMFGUpdateSoftROMFirmwareFromFileToAllHBAs,
     ZMFGUpdateSoftROMFirmwareFromFileToHBAPort},
    {75, "--pcl", "Flashing", "PEP Board Config", ZMFGUpdatePEPBoardConfigFromFileToAllHBAs,
     ZMFGUpdatePEPBoardConfigFromFileToHBAPort},
    {76, "--pol", "Flashing", "PEP Soft ROM", binary_region_all<210>, binary_region<210>},
    {77, "--pcld", "Flashing", "PEP Board Config", UpdatePEPBoardConfigFromFileToAllHBAs,
     ZMFGUpdatePEPBoardConfigFromFileToHBAPort},
    {80, "--nvs", "Saving", "FC NVRAM", fc_nvram_save_all, fc_nvram_save},
    {81, "--fns", "Saving", "FCoE NVRAM", fcoe_nvram_save_all, fcoe_nvram_save},
    {82, "--cfs", "Saving", "CNA Board Config", ZMFGSaveAllCNABoardConfigToFiles, ZMFGSaveCNABoardConfigToFile},
};
// Holds the installed rows by value. It starts zeroed, which is why g_mfg_set has to say whether
// it may be searched.
MfgOperation g_mfg[kMfgOperations];
bool g_mfg_set = false;

// Entries must keep the field order of EngineRoutines, as designated initializers require, and a
// field without an entry is null. The lambdas capture nothing, which is what allows them to
// convert to plain function pointers. Where a lambda leaves a parameter unnamed, as add_lun_item
// and add_boot_device do with their last one, the caller's value is dropped; add_lun_item passes a
// constant 0 in that place.
const EngineRoutines kBuiltIn = {
    .oss_initialize = OSSInitialize,
    .core_initialize = CoreInitialize,
    .core_initialize_devices = CoreInitializeDevices,
    .oss_post_initialize_devices = OSSPostInitializeDevices,
    .oss_update_core_devices = OSSUpdateCoreDevices,
    .get_host_system_type = getHostSystemType,
    .is_host_system_type = isHostSystemType,
    .get_fabric_scanning_option = TCLIGetFabricScanningOption,
    .build_devices = BuildTCLIDevices,
    .core_initialize_targets = CoreInitializeTargets,
    .oss_init_core_polling_loop = OSSInitCorePollingLoop,
    .oss_stop_core_polling_loop = OSSStopCorePollingLoop,
    .core_uninitialize = CoreUninitialize,
    .oss_uninitialize = OSSUninitialize,
    .free_device_list = FreeMyDeviceList,
    .start_aen_events = startGetAenEvents,
    .get_terminfo = get_terminfo,
    .restore_terminfo = restore_terminfo,
    .diag_state = [] { return g_DiagState.load(); },
    // A lock-free store: this runs in the termination handler.
    .request_diag_stop = [] { g_DiagState.store(kDiagStop, std::memory_order_release); },
    .join_worker = join_engine_worker,
    .init_param_table = InitializeParamTable,
    .init_user_diag_table = [](int kind) { InitializeUserDiagnosticsTable(static_cast<unsigned>(kind)); },
    .init_feature_table = InitializeFeatureTable,
    .init_user_config_table = [] { InitializeUserConfigTable(); },
    .init_alder_param_table = InitializeAlderParamTable,
    .init_adapter_list = InitAdapterList,
    .free_target_items =
        [] {
          // Two separate lists sit behind this one slot. Both calls are needed, as a caller has no
          // other slot here to clear the second list.
          FreeTargetItemList();
          FreeCmdTargetItemList();
        },
    .free_lun_items = FreeLunItemList,
    .free_boot_devices = FreeSDMBootDeviceList,
    .free_beacon_targets = free_beacon_targets,
    .free_udev_items = FreeUdevTargetLunItemList,
    .free_disable_diag_list = free_disable_diag_list,
    .free_feature_lists = free_feature_lists,
    .free_option_rom_requests = free_option_rom_requests,
    .process_help = ProcessHelpArg,
    .display_usage = DisplayUsage,
    .display_version = DisplayVersion,
    .interactive = TCFX_Interactive,
    .show_host_info = ShowHostInfo,
    .display_devices = DisplayZelvorDevices,
    .find_by_wwpn = FindDeviceInDeviceListByDeviceWWPN,
    .find_by_number = FindDeviceInDeviceListByDeviceNumber,
    .has_ports = [] {
      // A missing list and a list without a first device both count as no ports and give 0. The
      // null test has to come first, because the second test reads through the pointer.
      const SDMDeviceList* list = GetMyDeviceList();
      return list != nullptr && list->firstDevice != nullptr ? 1 : 0;
    },
    .is_virtual_port = isVirtualPortHBA,
    .is_sun_hba = isSUNHBA,
    .detect_sysfs_driver = DetectLinuxSysFSDriver,
    .detect_ioctl_module_driver = DetectLinuxIOCTLModuleDriver,
    .detect_vmware_driver = DetectLinuxVmWareDriver,
    .add_target_item = [](const unsigned char* node, const unsigned char* port, const unsigned char* portId, int id,
                         int keep) { return AddTargetItemToList(node, port, portId, static_cast<std::uint16_t>(id), keep); },
    .add_lun_item = [](const unsigned char* node, const unsigned char* port, int lun, int state,
                      int) { return AddLunItemToList(node, port, static_cast<std::uint16_t>(lun), static_cast<std::uint32_t>(state), 0); },
    .add_boot_device = [](const unsigned char* node, const unsigned char* port, short target, short lun, int type,
                          int option, int) { return AddBootDeviceToDeviceList(node, port, target, lun, type, option); },
    .add_beacon_target = [](SDMDevice* d, const unsigned char* key, const char* request, int entry, int by_port_id) {
      // The entry number is cut to 16 bits, so 65536 would become 0 and -1 would become 65535.
      return AddTargetToBeaconTargetList(d, key, request, static_cast<std::uint16_t>(entry), by_port_id);
    },
    .find_beacon_target = [](SDMDevice* d, const unsigned char* wwpn) -> const void* {
      // The return type is spelled out so that the lambda matches the slot exactly: function
      // pointer types do not convert into each other even when their return types would. Callers
      // get an opaque, read-only pointer, good for testing whether a record was found.
      return FindTargetInBeaconList(d, wwpn);
    },
    .create_udev_item = [](short target, short lun, const char* name) {
      // Both numbers arrive as signed shorts and leave as unsigned 16-bit values with the same
      // bits, so a value of 32768 or more, which a short holds as a negative number, gets its
      // meaning back.
      return CreateUDevTargetLunList(static_cast<std::uint16_t>(target), static_cast<std::uint16_t>(lun), name);
    },
    .display_all_params = DisplayAllHBAParamsInfo,
    .display_params_by_wwpn = DisplayHBAParamsInfoByDevWWPN,
    .display_params_by_number = DisplayHBAParamsInfoByDevNum,
    .display_all_general = DisplayAllHBAGeneralInfo,
    .display_general_by_wwpn = DisplayHBAGeneralInfoByDevWWPN,
    .display_general_by_number = DisplayHBAGeneralInfoByDevNum,
    .xml_all_vpd = XML_EmitAllHBAsVPDData,
    .text_all_vpd = GetAllHBAsVPDData,
    .xml_port_vpd = XML_EmitHbaVPDInfo,
    .text_port_vpd = GetHBAVPDData,
    .xml_all_pci_function = XML_EmitAllAdaptersPCIFunction,
    .text_all_pci_function = DisplayAllAdaptersPCIFunction,
    .xml_port_pci_function = XML_EmitHbaPCIFunction,
    .text_port_pci_function = DisplayAdapterPCIFunctionNumber,
    .display_all_targets = DisplayAllHBATargetInfo,
    .target_by_wwpn_and_target_wwpn = DisplaySingleTargetInformationByDevWWPNAndTargetWWPN,
    .target_by_wwpn_and_port_id = DisplaySingleTargetInformationByDevWWPNAndTargetPortID,
    .targets_by_wwpn = DisplayHBATargetInfoByDevWWPN,
    .target_by_number_and_target_wwpn = DisplaySingleTargetInformationByDevNumAndTargetWWPN,
    .target_by_number_and_port_id = DisplaySingleTargetInformationByDevNumAndTargetPortID,
    .targets_by_number = DisplayHBATargetInfoByDevNum,
    .display_all_information = DisplayAllInformation,
    .all_information_by_wwpn = DisplayAllInformationByDevWWPN,
    .all_information_by_number = DisplayAllInformationByDevNum,
    .luns_by_wwpn = DisplaySingleHBAAllLunsByWWPN,
    .luns_by_number = DisplaySingleHBAAllLunsByDevNum,
    .target_luns_by_wwpn_and_port_id = DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetPortID,
    .target_luns_by_number_and_port_id = DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetPortID,
    .target_luns_by_wwpn_and_target_wwpn = DisplaySingleHBASingleTargetAllLunsByWWPNAndTargetWWPN,
    .target_luns_by_number_and_target_wwpn = DisplaySingleHBASingleTargetAllLunsByDevNumAndTargetWWPN,
    .lun_by_wwpn_and_port_id = [](const unsigned char* w, const unsigned char* id, short lun) {
      // The slot carries the LUN in a signed short, and the cast recovers the upper half of the
      // range. LUN 40000 is held as -25536, and converting that to 16 unsigned bits gives 40000
      // again. The three LUN lambdas that follow rely on the same conversion.
      return DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetPortID(w, id, static_cast<std::uint16_t>(lun));
    },
    .lun_by_number_and_port_id = [](int n, const unsigned char* id, short lun) {
      return DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetPortID(n, id, static_cast<std::uint16_t>(lun));
    },
    .lun_by_wwpn_and_target_wwpn = [](const unsigned char* w, const unsigned char* t, short lun) {
      // The second pointer is a target port name here but a port ID in the two lambdas above. All
      // of them are plain byte pointers, so the compiler cannot notice when a caller picks the
      // wrong slot.
      return DisplaySingleHBASingleTargetSingleLunsByDevWWPNAndTargetWWPN(w, t, static_cast<std::uint16_t>(lun));
    },
    .lun_by_number_and_target_wwpn = [](int n, const unsigned char* t, short lun) {
      return DisplaySingleHBASingleTargetSingleLunsByDevNumAndTargetWWPN(n, t, static_cast<std::uint16_t>(lun));
    },
    .set_all_nvram = SetAllAdapterNVRAM,
    .set_nvram = SetAdapterNVRAM,
    .restore_all_nvram_defaults = RestoreNVRAMDefaultAllHBAs,
    .restore_nvram_default = RestoreDefaultNVRAM,
    .load_all_nvram_templates = LoadHBAParametersFromTemplateFileAllHBAs,
    .load_nvram_template = LoadHBAParametersFromTemplateFile,
    .raw_nvram_update_all = DoRawNVRAMUpdateAll,
    .nvram_update_from_file = UpdateAdapterNVRAMFromFile,
    .global_nvram_update_all = DoGlobalNVRAMUpdateAll,
    .global_nvram_update = UpdateAdapterGlobalNVRAMFromFile,
    .save_all_nvram = SaveAllHBAsNVRAMToFile,
    .save_nvram = SaveSingleAdapterNVRAMToFile,
    .program_novram = programAdapterNOVRAM,
    .flash_update_all = flash_update_all,
    .flash_update = flash_update,
    .flash_wizard_all = updateFlashWizardAllHBAs,
    .flash_wizard = updateFlashWizardSingleHBA,
    .save_flash = SaveFlashToFile,
    .is_fcoe_cna = isFCoECNA,
    .oem_type = GetOEMType,
    .validate_feature_name = ValidateFeatureName,
    .validate_feature_value = ValidateFeatureValue,
    .add_user_feature_config = [](const char* name, int value) {
      // The slot has to return an int, and it gives 0 whatever happens in the call. A caller must
      // not read that 0 as proof that the pair was accepted; the validate_feature_name and
      // validate_feature_value slots are there for checking it beforehand.
      AddUserFeatureConfig(name, value);
      return 0;
    },
    .check_user_feature_config = CheckUserFeatureConfigData,
    .set_driver_setting_state = [](int state) { SetDriverSettingState(state); },
    .add_novram_option = addOptionForProgrammingNOVRAM,
    .validate_serial_number = validateSerialNumber,
    .find_oem_type = FindOEMType,
    .add_option_rom_request = add_option_rom_request,
    .queued_flash_region = queued_flash_region,
    .fw_table_update_all = UpdateFirmwareTableFromFileToAllAdapters,
    .fw_table_update = UpdateAdapterFirmwareTableFromFile,
    .fw_table_save = SaveAdapterFirmwareTableToFile,
    .fw_table_version = DisplayAdapterFwPreloadTablesVersion,
    .serdes_table_update_all = UpdateSerdesTableToAllHBAsFromFile,
    .serdes_region_update = UpdateAdapterSerdesRegionFromFile,
    .serdes_region_save = SaveAdapterSerdesRegionToFile,
    .serdes_table_version = DisplayAdapterSerdesTablesVersion,
    .memo_block = DisplayAdapterFlashMemoBlock,
    .mbi_version = DisplayMBImageVersionFromAdapter,
    .mbi_file_version = DisplayMBImageVersionFromFile,
    .crbinit_version = DisplayCRBInitVersionFromAdapter,
    .flash_status_info = DisplayAdapterCurrentFlashStatusRegionInfo,
    .pep_update_all = UpdatePEPBoardConfigFromFileCmdLineToAllHBAs,
    .pep_update = UpdateAdapterPEPBoardConfigFromFile,
    .pep_version = DisplayPEPBrdCfgVersionFromAdapter,
    .mfg_flash_update_all = ZMFGUpdateFlashFromFileToAllHBAs,
    .mfg_flash_update = ZMFGUpdateFlashFromFileToHBAPort,
    .fix_all_boot_code = FixAllAdaptersOptionRomBootCode,
    .fix_boot_code = FixAdapterOptionRomBootCode,
    .save_all_flash_region = save_all_flash_region,
    .save_flash_region = save_flash_region,
    .update_all_flash_region = update_all_flash_region,
    .update_flash_region = update_flash_region,
    .menu_dynamic_init = zvmenus::main_menu_init,
    .menu_top_level_display = zvmenus::main_menu_display,
    .menu_free_contents = zvmenus::main_menu_free,
};

// This is the table callers use, a copy of kBuiltIn until a replacement is installed. kBuiltIn
// itself stays constant, so it can be put back at any time.
EngineRoutines g_routines = kBuiltIn;

}  // namespace

// The source is chosen anew on each call. Code 59 is found at index 8 of the built-in rows, and 61
// follows at index 9. With duplicate codes the first row wins. After a replacement the result
// points into g_mfg, so a later set_mfg_operations can change the row behind a pointer the caller
// has kept.
const MfgOperation* find_mfg_operation(int code) {
  const MfgOperation* rows = g_mfg_set ? g_mfg : kMfgBuiltIn;
  for (int i = 0; i < kMfgOperations; ++i)
    if (rows[i].code == code) return &rows[i];
  // Reached for a code without a row, such as 60 in the built-in table, so callers have to test
  // for null before using the result.
  return nullptr;
}

// Gives the built-in rows even while replacements are installed, which lets a caller copy them,
// alter a few and install the result. The array holds kMfgOperations rows and has no end marker.
const MfgOperation* builtin_mfg_operations() { return kMfgBuiltIn; }

// A non-null argument must point to at least kMfgOperations rows, since that many are read
// whatever the array's real length. They are copied one by one, but any strings they point to are
// not, so those must outlive the installed table.
void set_mfg_operations(const MfgOperation* rows) {
  // Null only lowers the flag: the old rows stay in g_mfg but are no longer searched. The flag
  // goes up before the rows are copied, so a lookup from another thread in between could see a
  // half-filled table.
  g_mfg_set = rows != nullptr;
  if (rows != nullptr)
    for (int i = 0; i < kMfgOperations; ++i) g_mfg[i] = rows[i];
}

// The reference stays valid across a swap, but its slots then hold the new functions. A caller
// that needs the same functions throughout has to copy the struct.
const EngineRoutines& engine_routines() { return g_routines; }
const EngineRoutines& builtin_engine_routines() { return kBuiltIn; }

// The argument replaces the whole table, and slots left null in it are not filled from the
// built-in one. To override a few functions, start from a copy of builtin_engine_routines() and
// change those slots.
EngineRoutines set_engine_routines(const EngineRoutines* routines) {
  // Taken before the assignment, or the caller would get the new table back and could not restore
  // the earlier one.
  const EngineRoutines previous = g_routines;
  g_routines = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
