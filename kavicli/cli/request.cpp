// The request state of one command line and its defaults.
#include "cli/request.h"

#include <cstring>

#include "cli/convergedparams.h"
#include "cli/diagoptions.h"
#include "cli/engineroutines.h"
#include "cli/switchinputs.h"
#include "core/logmessage.h"
#include "fabric/vfabric.h"

extern "C" {

// These initial values match what InitializeParameters writes. A new flag also needs an entry in
// kFlags, or its value lasts into the next command line.
int bMenu = 0;
int bHelp = 0;
int bCmdFile = 0;
int bParseErr = 0;
int bOptionEnable = 0;
int bGetAppVersion = 0;
int bGetExitCode = 0;
// The value -1 means that no operation has been chosen; the port feature commands store positive
// codes here, such as 124 for the FEC information request.
std::int32_t g_CmdOperation = -1;
// The statistics form of -bbcr hands this buffer to its pair check.
char g_statusMsg[ZV_STATUS_MSG_SIZE] = {0};
char FileName[256] = {0};
// The slots hold copies that the parse must free, and it may rewrite their text in place. Indexes
// at or above argumentCount hold no word of the command.
char* argumentList[ZV_ARGUMENT_SLOTS] = {nullptr};
std::uint16_t argumentCount = 0;

int bAllHBA = 0;
int bSearchByDevWWPN = 0;
int bSearchByDevNumber = 0;
std::int32_t deviceNumber = -1;
// A world wide port name is 64 bits, hence eight bytes. All zeros is only the cleared state.
std::uint8_t deviceWWPortName[8] = {0};
int bAllPorts = 0;
std::int32_t g_AdapterFamilyType = 0;
int bEnableBirch = 0;
int bEnableK7X = 0;
int bEnableT6 = 0;
int bEnableCedar = 0;
int bEnableDorrit = 0;
// This byte and g_OEMType are separate values with separate accessors; the template form of -n
// changes g_OEMType only.
std::uint8_t uOEMType = 0;
std::int32_t g_OEMType = 3;

int bAllTarget = 0;
int bAllLun = 0;
int bSearchByTargetWWPN = 0;
int bSearchByTargetWWNN = 0;
int bSearchByTargetPortID = 0;
std::int16_t targetNumber = -1;
// LUN 0 is a valid unit, so -1 has to be the mark for none chosen.
std::int16_t lunID = -1;
std::uint8_t targetWWNodeName[8] = {0};
std::uint8_t targetWWPortName[8] = {0};
// A Fibre Channel port identifier is 24 bits, hence three bytes.
std::uint8_t targetPortID[3] = {0};
// This head and the next are released by one shared call, so either of them being set is enough to
// trigger it.
TargetItem* g_headtargetitemlist = nullptr;
TargetItem* g_cmdtargetitemlist = nullptr;
LunItem* g_headlunitemlist = nullptr;
int bHBATargetInfo = 0;
int bHBALunInfo = 0;

int bHBAGenInfo = 0;
int bHBAParams = 0;
int bAllInformation = 0;
int bGetDMIGenInfo = 0;
int bGetDMIDetailsInfo = 0;
int bGetHBAAlias = 0;
int bSetHBAAlias = 0;
int bGetHBAPortAlias = 0;
int bSetHBAPortAlias = 0;
int bGetMBIVesionInfo = 0;
int bHostInfo = 0;

int bUpdateHBAParam = 0;
int bLoadHBAParamDefault = 0;
int bLoadNVRAMTemplate = 0;
int bLoadHBANVRAMForce = 0;
int bUpdateRawNVRAM = 0;
int bSaveNVRAMToFile = 0;
int bProgramNVRAM = 0;
// The NVRAM update code keeps this indicator and defines it; this weak
// definition serves a library built without that code.
__attribute__((weak)) int bNoRebootReq = 0;
int bUpdateGlobalNVRAM = 0;

int bUpdateOptionROM = 0;
int bSaveFlashToFile = 0;
int bUpdateFlashByCfgFile = 0;
int bUpdateDriver = 0;
int bOptRomFwPreloadParams = 0;
int bOptRomSerdesParams = 0;
int bSerdesParams = 0;
// The -sfp command raises this before it looks at help or the adapter, so it can be up for a
// refused command too.
int bFirmwareOptionSFP = 0;
int bPersonalityChange = 0;
int bGetFwDump = 0;
int bGetFCETrace = 0;
int bZMFGUpdate = 0;
int bPepCfg = 0;
std::int32_t g_iFlashMode = 0;
std::int32_t g_UpdateOnlyPrimaryRegion = 0;
// Tested for nonzero by -r, where it can turn a raw NVRAM update into a forced load.
std::uint8_t g_ForceUpdate = 0;
OptionROMRequest* g_ptrOptionROMRequest = nullptr;

int bPersistentBinding = 0;
int bViewPersistentBinding = 0;
int bSetPersistentBinding = 0;
int bRemovePersistentBinding = 0;
int bAutoSetPersistentBinding = 0;
int bSelectiveLUN = 0;
int bViewSelectiveAllLUN = 0;
int bViewSelectiveOneLUN = 0;
int bSelectiveAllLUN = 0;
int bUnSelectiveAllLUN = 0;
int bSelectiveTargetLUN = 0;
int bUnSelectiveTargetLUN = 0;
int bSelectiveLUNByList = 0;
int bBootDeviceSelection = 0;
int bGetFeatures = 0;
int bSetFeatures = 0;
int bNewDrvBindOpt = 0;
int bUdevDeviceName = 0;
char UdevName[80] = {0};

int bAdapterLED = 0;
int bGetAdapterLEDState = 0;
int bSetAdapterLEDState = 0;
int bTargetBeacon = 0;
int bTargetLinkSpeed = 0;
int bGetTargetLinkSpeed = 0;
int bSetTargetLinkSpeed = 0;

int bDiagnosticsTest = 0;
int bLoopBackTest = 0;
int bReadWriteBufferTest = 0;
int bFCPingTest = 0;
int bCTPingTest = 0;
int bCTFTRTest = 0;
int bEchoPingTest = 0;
int bDPort = 0;
int bCustomPattern = 0;
int bHBAStatistics = 0;
int bViewHBAStatistics = 0;
int bResetHBAStatistics = 0;
int bLinkStatus = 0;
int bViewLinkStatus = 0;
int bResetLinkStatus = 0;
int bReadOnChipThermalTemp = 0;

// The port feature commands each raise their own flag but share g_CmdOperation. Their codes do not
// overlap: 127 to 130 go with bBBCR, 131 to 133 with bSmartSAN and 139 to 142 with bDPort.
int bCfgHostFEC = 0;
int bBBCR = 0;
int bEnableBBCr = 0;
int bSmartSAN = 0;

int bSwitch = 0;
int bGetSwitchInfo = 0;
int bSetSwitchIP = 0;
int bSetSwitchPassword = 0;
int bGetTopology = 0;
char g_SwitchAddress[256] = {0};
SwitchCommandInfo* g_sci = nullptr;

int bVirtualPortOption = 0;
int bAllvPort = 0;
int bAllVF = 0;
int bQoS = 0;
int bListQoSVirtualPort = 0;
int bListQoSVirtualFabric = 0;
int bUpdateQoSVirtualPort = 0;
int bUpdateQoSVirtualFabric = 0;
std::int32_t g_vSANNumber = -1;
// The two QoS selectors start at different values, 1 and -1, so they are reset one by one and
// cannot join the flags that are zeroed in a loop.
std::int16_t g_QoSViewType = 1;
std::int16_t g_QoSUserOptionsType = -1;

int bAlderDevice = 0;
int bEbbardCmdOp = 0;
std::int32_t g_AlderPortNo = -1;
std::int32_t g_AlderLIFNo = -1;
std::int32_t g_AlderOperation = -1;
std::int32_t g_AlderLogID = -1;
std::int32_t g_AlderDiagRefusal = 0;
char g_AlderDiagRefusalText[ZV_STATUS_MSG_SIZE] = {0};

}  // extern "C"

namespace {

// Every flag that InitializeParameters clears. The host information and
// global NVRAM flags are cleared too: a host that runs a second command line
// in one process would otherwise run the first one's request with it.
int* const kFlags[] = {
    &bMenu, &bHelp, &bSysLog, &bSilent, &bCmdFile, &bParseErr, &bOptionEnable, &bXmlOutPut, &bXmlOutPut2,
    &bGetAppVersion, &bGetExitCode,
    &bAllHBA, &bSearchByDevWWPN, &bSearchByDevNumber, &bAllPorts, &bEnableBirch, &bEnableK7X, &bEnableT6,
    &bEnableCedar, &bEnableDorrit,
    &bAllTarget, &bAllLun, &bSearchByTargetWWPN, &bSearchByTargetWWNN, &bSearchByTargetPortID, &bHBATargetInfo,
    &bHBALunInfo,
    &bHBAGenInfo, &bHBAParams, &bAllInformation, &bGetDMIGenInfo, &bGetDMIDetailsInfo, &bGetHBAAlias,
    &bSetHBAAlias, &bGetHBAPortAlias, &bSetHBAPortAlias, &bGetMBIVesionInfo, &bHostInfo,
    &bUpdateHBAParam, &bLoadHBAParamDefault, &bLoadNVRAMTemplate, &bLoadHBANVRAMForce, &bUpdateRawNVRAM,
    &bSaveNVRAMToFile, &bProgramNVRAM, &bNoRebootReq, &bUpdateGlobalNVRAM,
    &bUpdateOptionROM, &bSaveFlashToFile, &bUpdateFlashByCfgFile, &bUpdateDriver, &bOptRomFwPreloadParams,
    &bOptRomSerdesParams, &bSerdesParams, &bFirmwareOptionSFP, &bPersonalityChange, &bGetFwDump, &bGetFCETrace,
    &bZMFGUpdate, &bPepCfg,
    &bPersistentBinding, &bViewPersistentBinding, &bSetPersistentBinding, &bRemovePersistentBinding,
    &bAutoSetPersistentBinding, &bSelectiveLUN, &bViewSelectiveAllLUN, &bViewSelectiveOneLUN, &bSelectiveAllLUN,
    &bUnSelectiveAllLUN, &bSelectiveTargetLUN, &bUnSelectiveTargetLUN, &bSelectiveLUNByList,
    &bBootDeviceSelection, &bGetFeatures, &bSetFeatures, &bNewDrvBindOpt, &bUdevDeviceName,
    &bAdapterLED, &bGetAdapterLEDState, &bSetAdapterLEDState, &bTargetBeacon, &bTargetLinkSpeed,
    &bGetTargetLinkSpeed, &bSetTargetLinkSpeed,
    &bDiagnosticsTest, &bLoopBackTest, &bReadWriteBufferTest, &bFCPingTest, &bCTPingTest, &bCTFTRTest,
    &bEchoPingTest, &bDPort, &bCustomPattern, &bHBAStatistics, &bViewHBAStatistics, &bResetHBAStatistics,
    &bLinkStatus, &bViewLinkStatus, &bResetLinkStatus, &bReadOnChipThermalTemp,
    &bCfgHostFEC, &bBBCR, &bEnableBBCr, &bSmartSAN,
    &bSwitch, &bGetSwitchInfo, &bSetSwitchIP, &bSetSwitchPassword, &bGetTopology,
    &bVirtualPortOption, &bAllvPort, &bAllVF, &bQoS, &bListQoSVirtualPort, &bListQoSVirtualFabric,
    &bUpdateQoSVirtualPort, &bUpdateQoSVirtualFabric,
    &bHasAlderDevice, &bFoundFcoEDevice, &bAlderDevice, &bEbbardCmdOp,
};

// A host that runs command lines one after another in one process must not
// lose what the previous one left queued: free it before the heads are
// cleared.
void free_previous_lists() {
  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  // Each release is skipped when its heads are null, so a first command line with nothing queued
  // makes none of these guarded calls.
  if (g_headtargetitemlist != nullptr || g_cmdtargetitemlist != nullptr) r.free_target_items();
  if (g_headlunitemlist != nullptr) r.free_lun_items();
  if (g_SDMBootDeviceList != nullptr) r.free_boot_devices();
  if (g_BeaconTargetList != nullptr) r.free_beacon_targets();
  if (g_SDMDisableDiagDeviceList != nullptr) r.free_disable_diag_list();
  // The three feature lists go in a single call, so one set head is enough to need it.
  if (g_ptrGetFeatureList != nullptr || g_ptrSetFeatureList != nullptr || g_ptrSetFeatureStatus != nullptr)
    r.free_feature_lists();
  if (g_ptrOptionROMRequest != nullptr) r.free_option_rom_requests();
  // No head for these items is kept in the request state, so there is nothing to test and the call
  // is made every time.
  r.free_udev_items();
  // The option lists and records of the QoS, switch, DCB, FCF VLAN and
  // BB-credit commands, which a refused or unserved request leaves behind.
  FreeParsingvPortList();
  FreeParsingvSANList();
  // InitializeParameters does not write g_sci itself, so the switch record is dealt with by this
  // call alone.
  zvcli::free_switch_command_info();
  // These two reset parameter records rather than free a list; they run here, before the table
  // resets at the end of InitializeParameters.
  InitializeNicMpiParamTable();
  InitUserFcFParamConfig();
  FreeBBCRUserSettingsData();
}

}  // namespace

extern "C" {

// Call this before a command line is parsed, since it wipes whatever a parse has stored. The order
// matters: plain values first, then the release of old lists, then the null heads, and the tables
// last.
int InitializeParameters(void) {
  // The loop writes through int pointers, so only int flags can be listed; values of other widths
  // or with a default other than 0 are set one by one below.
  for (int* flag : kFlags) *flag = 0;
  deviceNumber = -1;
  targetNumber = -1;
  lunID = -1;
  g_CmdOperation = -1;
  g_vSANNumber = -1;
  g_AlderPortNo = -1;
  g_AlderLIFNo = -1;
  g_AlderOperation = -1;
  g_AlderLogID = -1;
  g_AlderDiagRefusal = 0;
  std::memset(g_AlderDiagRefusalText, 0, sizeof g_AlderDiagRefusalText);
  g_QoSViewType = 1;
  g_QoSUserOptionsType = -1;
  g_OEMType = 3;
  uOEMType = 0;
  g_AdapterFamilyType = 0;
  g_iFlashMode = 0;
  g_UpdateOnlyPrimaryRegion = 0;
  g_ForceUpdate = 0;
  std::memset(deviceWWPortName, 0, sizeof deviceWWPortName);
  std::memset(targetWWNodeName, 0, sizeof targetWWNodeName);
  std::memset(targetWWPortName, 0, sizeof targetWWPortName);
  std::memset(targetPortID, 0, sizeof targetPortID);
  // The parse always empties the list before it returns; a slot left over
  // would be a copy nobody frees.
  for (char*& slot : argumentList) slot = nullptr;
  // The whole buffer is cleared, not just its first byte, so no tail of a longer earlier name
  // remains. The size is right because these are arrays, not pointers.
  std::memset(FileName, 0, sizeof FileName);
  std::memset(UdevName, 0, sizeof UdevName);
  std::memset(g_statusMsg, 0, sizeof g_statusMsg);
  std::memset(g_SwitchAddress, 0, sizeof g_SwitchAddress);
  std::memset(CustomizedDataPattern, 0, sizeof CustomizedDataPattern);
  // The heads must still be set here, because the releases test them; clearing them first would
  // skip the calls and leak the records.
  free_previous_lists();
  // A later command line must never run an earlier EDC request.
  FreeUserEdcInputs();
  // The heads are cleared here whatever the release routines did to them. One left pointing at
  // freed records would be released again by the next command line.
  g_headtargetitemlist = nullptr;
  g_cmdtargetitemlist = nullptr;
  g_headlunitemlist = nullptr;
  g_SDMBootDeviceList = nullptr;
  g_ptrGetFeatureList = nullptr;
  g_ptrSetFeatureList = nullptr;
  g_ptrSetFeatureStatus = nullptr;
  g_BeaconTargetList = nullptr;
  g_SDMDisableDiagDeviceList = nullptr;
  g_ptrOptionROMRequest = nullptr;

  const zvcli::EngineRoutines& r = zvcli::engine_routines();
  r.init_param_table();
  r.init_user_diag_table(2);
  // The -fs command calls this same routine again before it reads its pairs, so the table is reset
  // twice on that path.
  r.init_feature_table();
  r.init_user_config_table();
  r.init_alder_param_table();
  r.init_adapter_list();
  return 0;
}

// Gives 3 until a command such as the template form of -n stores another type.
int GetOEMType(void) { return g_OEMType; }

// Reads uOEMType, so a template type stored in g_OEMType does not show up here.
int GetOEMTypeFromCmdLine(void) {
  TCLILogMessage(100, "GetOEMTypeFromCmdLine: OEM=%d", uOEMType);
  return uOEMType;
}

// The byte is widened to int, so the answer lies between 0 and 255; -r tests the same variable
// directly for nonzero.
int GetForceUpdateOption(void) { return g_ForceUpdate; }

}  // extern "C"
