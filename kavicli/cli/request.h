#pragma once
// The request state of one command line: every flag, selector, parameter and
// list head that the two parsing passes fill in and the dispatcher reads. It
// is declared here once; the command families and other subsystems read these
// names and never define them again. InitializeParameters puts every default
// back at the start of every command line, and forgets the option lists and
// records the last one left, so two command lines in one process are
// independent.
//
// The display-mode flags (bSilent, bSysLog, bXmlOutPut, bXmlOutPut2) and
// the display mode's accessors live with the console output service
// (core/print.h) that reads them; bHasAlderDevice and bFoundFcoEDevice with
// the device list build that sets them.
#include <cstdint>

#include "core/print.h"
#include "fcmodel/engine/entrybuild.h"

// List records of the subsystems that build the queued targets, LUNs, boot
// devices and driver settings; the request state only holds their heads.
struct TargetItem;
struct LunItem;
struct SDMBootDevice;
struct GetFeatureResult;
struct SetFeatureResult;
struct FeatureStatus;
struct BeaconTarget;
struct DisableDiagDevice;
struct OptionROMRequest;
struct SwitchCommandInfo;

#define ZV_ARGUMENT_SLOTS 256
#define ZV_STATUS_MSG_SIZE 256

extern "C" {

// ---- run mode, output and the parse outcome
extern int bMenu;
extern int bHelp;
extern int bCmdFile;
extern int bParseErr;
extern int bOptionEnable;
extern int bGetAppVersion;
extern int bGetExitCode;
extern std::int32_t g_CmdOperation;
extern char g_statusMsg[ZV_STATUS_MSG_SIZE];
extern char FileName[256];
extern char* argumentList[ZV_ARGUMENT_SLOTS];
// Not reset: 0 when loaded and after every parse.
extern std::uint16_t argumentCount;

// ---- adapter selection
extern int bAllHBA;
extern int bSearchByDevWWPN;
extern int bSearchByDevNumber;
extern std::int32_t deviceNumber;
extern std::uint8_t deviceWWPortName[8];
extern int bAllPorts;
extern std::int32_t g_AdapterFamilyType;
extern int bEnableBirch;
extern int bEnableK7X;
extern int bEnableT6;
extern int bEnableCedar;
extern int bEnableDorrit;
// Not reset.
extern std::uint8_t uOEMType;
extern std::int32_t g_OEMType;

// ---- targets and LUNs
extern int bAllTarget;
extern int bAllLun;
extern int bSearchByTargetWWPN;
extern int bSearchByTargetWWNN;
extern int bSearchByTargetPortID;
extern std::int16_t targetNumber;
extern std::int16_t lunID;
extern std::uint8_t targetWWNodeName[8];
// Not reset.
extern std::uint8_t targetWWPortName[8];
extern std::uint8_t targetPortID[3];
extern TargetItem* g_headtargetitemlist;
extern TargetItem* g_cmdtargetitemlist;
extern LunItem* g_headlunitemlist;
extern int bHBATargetInfo;
extern int bHBALunInfo;

// ---- information and aliases
extern int bHBAGenInfo;
extern int bHBAParams;
extern int bAllInformation;
extern int bGetDMIGenInfo;
extern int bGetDMIDetailsInfo;
extern int bGetHBAAlias;
extern int bSetHBAAlias;
extern int bGetHBAPortAlias;
extern int bSetHBAPortAlias;
extern int bGetMBIVesionInfo;
// Not reset.
extern int bHostInfo;

// ---- HBA parameters and NVRAM
extern int bUpdateHBAParam;
extern int bLoadHBAParamDefault;
extern int bLoadNVRAMTemplate;
extern int bLoadHBANVRAMForce;
extern int bUpdateRawNVRAM;
extern int bSaveNVRAMToFile;
extern int bProgramNVRAM;
extern int bNoRebootReq;
// Not reset.
extern int bUpdateGlobalNVRAM;

// ---- flash, firmware and manufacturing
extern int bUpdateOptionROM;
extern int bSaveFlashToFile;
extern int bUpdateFlashByCfgFile;
extern int bUpdateDriver;
extern int bOptRomFwPreloadParams;
extern int bOptRomSerdesParams;
extern int bSerdesParams;
extern int bFirmwareOptionSFP;
extern int bPersonalityChange;
extern int bGetFwDump;
extern int bGetFCETrace;
extern int bZMFGUpdate;
extern int bPepCfg;
extern std::int32_t g_iFlashMode;
extern std::int32_t g_UpdateOnlyPrimaryRegion;
extern std::uint8_t g_ForceUpdate;
extern OptionROMRequest* g_ptrOptionROMRequest;

// ---- persistent binding, selective LUNs, boot devices, driver settings
extern int bPersistentBinding;
extern int bViewPersistentBinding;
extern int bSetPersistentBinding;
extern int bRemovePersistentBinding;
extern int bAutoSetPersistentBinding;
extern int bSelectiveLUN;
extern int bViewSelectiveAllLUN;
extern int bViewSelectiveOneLUN;
extern int bSelectiveAllLUN;
extern int bUnSelectiveAllLUN;
extern int bSelectiveTargetLUN;
extern int bUnSelectiveTargetLUN;
extern int bSelectiveLUNByList;
extern int bBootDeviceSelection;
// Defined with the boot device settings it belongs to.
extern SDMBootDevice* g_SDMBootDeviceList;
extern int bGetFeatures;
extern int bSetFeatures;
extern int bNewDrvBindOpt;
// Defined with the driver feature settings they belong to.
extern GetFeatureResult* g_ptrGetFeatureList;
extern SetFeatureResult* g_ptrSetFeatureList;
extern FeatureStatus* g_ptrSetFeatureStatus;
extern int bUdevDeviceName;
extern char UdevName[80];

// ---- LED, beacon and link speed
extern int bAdapterLED;
extern int bGetAdapterLEDState;
extern int bSetAdapterLEDState;
extern int bTargetBeacon;
// Defined with the target beacon list it belongs to.
extern BeaconTarget* g_BeaconTargetList;
extern int bTargetLinkSpeed;
extern int bGetTargetLinkSpeed;
extern int bSetTargetLinkSpeed;

// ---- diagnostics, statistics and monitoring
extern int bDiagnosticsTest;
extern int bLoopBackTest;
extern int bReadWriteBufferTest;
extern int bFCPingTest;
extern int bCTPingTest;
extern int bCTFTRTest;
extern int bEchoPingTest;
extern int bDPort;
extern int bCustomPattern;
// Defined with the diagnostics options they belong to.
extern std::uint8_t CustomizedDataPattern[8];
extern DisableDiagDevice* g_SDMDisableDiagDeviceList;
extern int bHBAStatistics;
extern int bViewHBAStatistics;
extern int bResetHBAStatistics;
extern int bLinkStatus;
extern int bViewLinkStatus;
extern int bResetLinkStatus;
extern int bReadOnChipThermalTemp;

// ---- port features
extern int bCfgHostFEC;
extern int bBBCR;
extern int bEnableBBCr;
extern int bSmartSAN;

// ---- switches and fabric
extern int bSwitch;
extern int bGetSwitchInfo;
extern int bSetSwitchIP;
extern int bSetSwitchPassword;
extern int bGetTopology;
extern char g_SwitchAddress[256];
// Not reset.
extern SwitchCommandInfo* g_sci;

// ---- virtual ports and QoS
extern int bVirtualPortOption;
extern int bAllvPort;
extern int bAllVF;
extern int bQoS;
extern int bListQoSVirtualPort;
extern int bListQoSVirtualFabric;
extern int bUpdateQoSVirtualPort;
extern int bUpdateQoSVirtualFabric;
extern std::int32_t g_vSANNumber;
extern std::int16_t g_QoSViewType;
extern std::int16_t g_QoSUserOptionsType;

// ---- FCoE engine and converged adapters
extern int bAlderDevice;
extern int bEbbardCmdOp;
extern std::int32_t g_AlderPortNo;
extern std::int32_t g_AlderLIFNo;
extern std::int32_t g_AlderOperation;
extern std::int32_t g_AlderLogID;
// The first memory-access value of -fcoe --diag that its check refused: the
// check's code (0 for none) and why. The request answers them when it is
// dispatched, before the engine is asked.
extern std::int32_t g_AlderDiagRefusal;
extern char g_AlderDiagRefusalText[ZV_STATUS_MSG_SIZE];

// Writes the defaults, frees what an earlier command line left in the list
// heads, then resets the parameter tables and the adapter list. Returns 0.
int InitializeParameters(void);
int GetOEMType(void);
int GetOEMTypeFromCmdLine(void);
int GetForceUpdateOption(void);

}  // extern "C"
