#pragma once
// Yes/no tests over the ports: the kind of driver that runs them, the speed
// class of the adapters present, the version texts of particular driver and
// boot-code releases, and whether the user's NVRAM parameter requests differ
// from a port's current settings or need a reboot.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

extern "C" {

// One row of the user's NVRAM parameter requests.
typedef struct UserParamEntry {
  char Alias[3];
  char Name[41];
  std::int32_t Value;  // kUserParamNotGiven when the user gave none
} UserParamEntry;

#define ZV_USER_NVRAM_ENTRIES 30
// Rows in this order: DataRate, ConnectionOption, EnableFCTape,
// MaximumLunsPerTarget, EnableHardLoopID, HardLoopID, FrameSize,
// EnableLipFullLogin, EnableLipReset, EnableTargetReset,
// EnableExtendedLogging, ResetDelay, LoginRetryCount, LinkDownTimeout,
// LinkDownError, PortDownRetryCount, ExecutionThrottle, FastErrorReporting,
// OperationMode, InterruptDelayTimer, EnableBIOS,
// EnableReceiveOutOfOrderFrame, DescendingLoopIDSearch, EnableLR,
// EnableSelectableBoot, EnableFabricAssignWWN, EnableFabricAssignBootLun,
// EnableDPort, EnableDistanceSupport, EnableMinSpeed. The EnableBIOS row
// holds its value in the disable sense, as the record does.
extern UserParamEntry User_NVRam_Entry[ZV_USER_NVRAM_ENTRIES];

// The decoded NVRAM parameters of a port, signed 32-bit fields; a world-wide
// name is eight fields, one byte each.
typedef struct HBAParameters {
  std::int32_t DataRate;
  std::int32_t ConnectionOptions;
  std::int32_t EnableFibreChannelTapeSupport;
  std::int32_t MaxLunsPerTarget;
  std::int32_t EnableHardLoopId;
  std::int32_t HardLoopId;
  std::int32_t FrameSize;
  std::int32_t EnableLipReset;
  std::int32_t EnableLipFullLogin;
  std::int32_t EnableTargetReset;
  std::int32_t EnableExtendedLogging;
  std::int32_t LoopResetDelay;
  std::int32_t LoginRetryCount;
  std::int32_t PortDownRetryCount;
  std::int32_t ExecutionThrottle;
  std::int32_t LinkDownError;
  std::int32_t FastErrorReporting;
  std::int32_t OperationMode;
  std::int32_t InterruptDelayTimer;
  std::int32_t LinkDownTimeout;
  std::int32_t EnableFibreChannelConfirm;
  std::int32_t HbaBind;
  std::int32_t Enable64BitsAddressing;
  std::int32_t EnableFastCommandPosting;
  std::int32_t RIOMode;
  std::int32_t DisableBIOS;
  std::int32_t EnableSelectableBoot;
  std::int32_t BootNodeName[8];
  std::int32_t BootPortName[8];
  std::int32_t BootLunNumber;
  std::int32_t BootTargetID;
  std::int32_t EnableSelectiveLogin;
  std::int32_t EnableAltBootDevice;
  std::int32_t EnableBootOrderList;
  std::int32_t EnableSelectiveLUN;
  std::int32_t ForceWorldLogin;
  std::int32_t RecvOutOfOrderDataBit;
  std::int32_t SubSystemVendorID0;
  std::int32_t SubSystemDeviceID0;
  std::int32_t SubSystemVendorID1;
  std::int32_t SubSystemDeviceID1;
  std::int32_t Alt1BootPortName[8];
  std::int32_t Alt1BootLunNumber;
  std::int32_t Alt2BootPortName[8];
  std::int32_t Alt2BootLunNumber;
  std::int32_t Alt3BootPortName[8];
  std::int32_t Alt3BootLunNumber;
  std::int32_t DescendingLoopIDSearch;
  std::int32_t EnableLRBit;
  std::int32_t EnableFabricAssignWWN;
  std::int32_t EnableFabricAssignBootLun;
  std::int32_t EnableDPort;
  std::int32_t EnableDistanceSupport;
  std::int32_t EnableMinSpeed;
} HBAParameters;

// One error flag per field of HBAParameters, in its order; handed along with
// every parameter read and looked at by no reader.
#define ZV_HBA_PARAMETER_FIELDS 54
typedef struct HBAParamsStructErrorFlags {
  std::int32_t Field[ZV_HBA_PARAMETER_FIELDS];
} HBAParamsStructErrorFlags;

int DetectLinuxVmWareDriver(void);
int DetectLinuxIOCTLModuleDriver(void);
int DetectLinuxSysFSDriver(void);
int DetectMiniPortDriverType(void);
int DetectMiniPortDriverTypeForSingleAdapter(void);
int Detect2GbHBA(void);
int Detect4GbHBA(void);
int Detect8GbHBA(void);
int DetectQoSSupportedDevice(void);
int Detect16GbHBA(void);

// 1 or 0; -1 for a null text, 115 when no memory.
int isVMwareSpecificInboxDriver(const char* version);
int isWindowsServer2k8InboxDriver(const char* version);
// Cuts the text in place.
int isFlashFixedLinuxVersion(char* version);
int isFcodeVersion(const char* version);

int IsConfigChanged(SDMDevice* device, const HBAParameters* current);
int CheckForRebootMsg(void* unused, int count);

}  // extern "C"

inline constexpr std::int32_t kUserParamNotGiven = -1;

// The unified API hands the record to the host as it is.
static_assert(sizeof(HBAParameters) == 89 * 4, "HBAParameters");
static_assert(sizeof(UserParamEntry) == 48, "UserParamEntry");
static_assert(offsetof(UserParamEntry, Value) == 44, "UserParamEntry.Value");
static_assert(sizeof(HBAParamsStructErrorFlags) == 54 * 4, "HBAParamsStructErrorFlags");
