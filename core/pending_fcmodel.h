#pragma once
// What the core and the device database use of device-model services that
// are not built yet: the failover calls, the HBA feature store and the
// building of the device list.
// TODO(pending): their owners replace these stand-ins with their own records
// and calls; the users read only the fields named here.
#include <cstddef>
#include <cstdint>

extern "C" {

#pragma pack(push, 1)
typedef struct FODRIVERVERSION {
  std::uint8_t Version;
  std::uint8_t Revision;
  std::uint8_t Subrevision;
  std::uint8_t Reserved1;
  char VersionStr[32];
  std::uint16_t Reserved2[32];
} FODRIVERVERSION;
#pragma pack(pop)
static_assert(sizeof(FODRIVERVERSION) == 100, "failover driver version block");

typedef struct FOPARAMS {
  std::uint32_t InspectionInterval;
  std::uint8_t MaxPathsPerDevice;
  std::uint8_t MaxRetriesPerPath;
  std::uint8_t MaxRetriesPerIo;
  std::uint8_t Reserved1;
  std::uint32_t Flags;
  std::uint8_t DeviceErrorThreshold;
  std::uint8_t DeviceTimeoutThreshold;
  std::uint8_t FrameErrorThreshold;
  std::uint8_t LinkErrorThreshold;
  std::uint32_t Reserved2[4];
  std::uint8_t RollingAverageIntervals;
  std::uint8_t MaxDevicesToMigrate;
  std::uint8_t BalanceMethod;
  std::uint8_t Reserved3;
  std::uint16_t LoadShareMinPercentage;
  std::uint16_t LoadShareMaxPercentage;
  std::uint8_t FailoverNotifyType;
  std::uint8_t FailoverNotifyCdbLength;
  std::uint16_t Reserved4;
  std::uint8_t FailoverNotifyCdb[16];
  std::uint32_t Reserved5;
} FOPARAMS;
static_assert(sizeof(FOPARAMS) == 64 && offsetof(FOPARAMS, Flags) == 8, "failover system parameters");

// The target address of a path request, laid out as the system's target
// address record.
typedef struct FOADDRESS {
  std::uint16_t AddressType;  // 1 node name, 2 port name
  union {
    std::uint8_t NodeWWN[8];
    std::uint8_t PortWWN[8];
    std::uint8_t PortID[3];
    struct {
      std::uint16_t BusNumber;
      std::uint16_t TargetID;
    } ScsiTarget;
  } AddressUsing;
  std::uint16_t LunNumber;
} FOADDRESS;

typedef struct FOGETPATHS {
  std::uint8_t HbaInstance;
  FOADDRESS HbaAddr;
  std::uint32_t Reserved[5];
} FOGETPATHS;

typedef struct FOPATHENTRY {
  std::uint8_t Reserved1;
  std::uint8_t Visible;
  std::uint8_t Priority;
  std::uint8_t Reserved2;
  std::uint8_t HbaInstance;
  std::uint8_t PortName[8];
  std::uint16_t Reserved3;
  std::uint32_t Reserved[3];
} FOPATHENTRY;
static_assert(sizeof(FOPATHENTRY) == 28, "failover path entry");

// CurrentPathIndex holds one path index per LUN number; 255 is no path.
typedef struct FOPATHSINFO {
  std::uint8_t HbaInstance;
  FOADDRESS HbaAddr;
  std::uint32_t Reserved[5];
  std::uint8_t PathCount;
  std::uint8_t Reserved3;
  std::uint8_t VisiblePathIndex;
  std::uint8_t Reserved4;
  std::uint8_t CurrentPathIndex[4096];
  FOPATHENTRY PathEntry[256];
  std::uint32_t Reserved5[4];
} FOPATHSINFO;

// The driver feature list of the HBA feature store.
typedef struct FEATURE_GET_ENTRY {
  std::uint32_t Version;
  std::uint32_t Size;
  std::uint32_t Feature;
  std::uint32_t Group;
  std::uint32_t Minimum;
  std::uint32_t Maximum;
  std::uint32_t Default;
  std::uint32_t Current;
  std::uint32_t Attribute;
  std::uint32_t Operation;
  char BriefDesc[16];
  std::uint32_t Reserved[8];
} FEATURE_GET_ENTRY;
static_assert(sizeof(FEATURE_GET_ENTRY) == 88, "feature entry");

// NoOfEntries entries follow the count; one is declared.
typedef struct FEATURE_GET_LIST {
  std::uint32_t NoOfEntries;
  FEATURE_GET_ENTRY Entry[1];
} FEATURE_GET_LIST;

std::uint32_t ISDFoGetFoCapability(std::uint32_t handle, std::uint32_t* capability);
std::uint32_t ISDFoGetApiVersion(char* buffer, std::uint32_t size);
std::uint32_t ISDFoGetFoDriverVersion(std::uint32_t handle, FODRIVERVERSION* version);
std::uint32_t ISDFoGetSysParams(std::uint32_t handle, FOPARAMS* params, std::uint16_t flag);
std::uint32_t ISDFoSetSysParams(std::uint32_t handle, FOPARAMS* params, std::uint16_t flag);
std::uint32_t ISDFoGetPaths(std::uint32_t handle, FOGETPATHS* request, FOPATHSINFO* answer, std::uint16_t flag);

// The HBA feature store of the device model (a main-library call).
std::uint32_t SDGetHbaSupportedFeatureList(std::uint32_t handle, FEATURE_GET_LIST* list);

int CoreInitializeDevices(void);
int CoreReinitializeDevices(int reason);
int CoreHandleTargetBeacon(void);

}  // extern "C"
