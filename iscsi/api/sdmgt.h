#pragma once
// The iSCSI device API's port table, process-wide flags and call frame.
#include <pthread.h>

#include <cstdint>

#include "sdmgt_status.h"

typedef std::uint32_t SDMGT_HANDLE;

namespace isdm {

inline constexpr int kDeviceCount = 34;      // entries of globalDevice
inline constexpr int kDiscoverySlots = 32;   // entries port discovery fills
inline constexpr int kLockTimeout = 180000;  // what every API call passes the access mutex
inline constexpr std::uint32_t kApiVersion = 0x0006031E;

}  // namespace isdm

// A time stamp as the AEN map keeps it.
struct SDMGT_TIMESTAMP {
  std::int32_t time;
  std::uint16_t millitm;
  std::int16_t timezone;
  std::int16_t dstflag;
};

struct SDMGT_DEVICE_ENTRY {
  char phys_path[256];
  std::int32_t handle;
  pthread_t aenThreadHandle;
  void* aenMap;
  std::int32_t aenShmId;
  std::int32_t aenReadIndex;
  std::int32_t aenGeneration;
  SDMGT_TIMESTAMP aenValidTime;
  void (*aenCallback)(void*);
  std::int32_t localInstanceID;
  std::int32_t aenOutOfSync;
  SDMGT_TIMESTAMP aenNoticeTime;
  pthread_mutex_t sleepMutex;
  pthread_cond_t sleepCond;
  std::int32_t aenPollInterval;
  std::uint8_t aenPollState;
  std::uint8_t sleepReady;
  char OSDeviceName[32];
  std::int32_t DriverVersion;
  std::int32_t DeviceInstance;
  char model[32];
  char OEMModelStr[32];
  char SerialNum[16];
  char SerialNumV2[48];
  std::uint8_t mac_addr[6];
  std::uint8_t drvr_inst;
  std::uint8_t stale;
  std::int32_t hbaModel;
  std::int32_t acbNotSupported;
  std::int32_t iSNS_V2_Supported;
  std::uint8_t hbaCount;
  std::int32_t maxFlashDDBs;
  std::int32_t maxRamDDBs;
  std::int32_t maxCHAPEntries;
  std::int32_t physicalPortNum;
  std::int32_t pciFunctionNum;
  std::int32_t DeviceID;
  std::int32_t VendorID;
  std::int32_t SubVendorID;
  std::int32_t SubSystemID;
  std::int32_t chipVersion;
  std::int32_t PhysPortCount;
  std::int32_t NumIscsiPciFuncs;
  std::int32_t maxReserved;
  std::int32_t isHybridMode;
  std::int32_t isDRVAPIMode;
  std::int32_t ILDHandle;
  std::int32_t fwVersionNum[4];
  char PCI_ID[32];
  char DevicePath[32];
};

struct ISD_API_FEATURES {
  std::uint32_t FeatureMask1;
  std::uint32_t FeatureMask2;
};

// What the installer hands the library at start: the directory text begins
// at byte 8.
struct SDRARADAD_INIT {
  std::uint32_t Reserved[2];
  char InstallDirPath[256];
};

extern "C" {

extern SDMGT_DEVICE_ENTRY globalDevice[isdm::kDeviceCount];
extern std::int32_t g_IsVMwareOS;
extern std::int32_t g_DisableAENSupport;
extern ISD_API_FEATURES g_ISDApiFeatures;
extern char g_ISDMInstallDirectory[256];

std::uint32_t SDGetVersioniSCSI(char* buffer, int length);
std::int32_t SDIsVMwareOS(void);
std::int32_t SDSetIsVMwareOS(std::int32_t flag);
std::int32_t SDDisableAENSupport(std::int32_t flag);
std::int32_t zvutil_MACInTable(const SDMGT_DEVICE_ENTRY* table, const std::uint8_t* mac, std::int32_t* index);

SDMGT_STATUS SDISetAPIFeatures(const std::uint32_t* masks);
SDMGT_STATUS SDIGetAPIFeatures(std::uint32_t* masks);
SDMGT_STATUS SDRARADADInit(const SDRARADAD_INIT* init);

const char* SDGetErrorStringiSCSI(SDMGT_STATUS status);

}  // extern "C"

namespace isdm {

// The frame every exported call follows (api_call below): refuse an index
// past the table, take the access mutex with the API's timeout, write the
// entry line, do the work, write the exit line, release. No exception
// leaves it.
// The frame's pieces, for calls that need a check before the lock.
bool device_index_ok(SDMGT_HANDLE device);
// A device-database entry of the port: inside the requests' 16 bits and,
// where the port's limits are known, below its count of RAM entries. The
// firmware answers for an index it does not have as for an empty entry.
bool ddb_index_ok(SDMGT_HANDLE device, std::uint32_t index);
// count flash slots from first, inside the port's slots where they are known.
bool flash_ddbs_ok(SDMGT_HANDLE device, std::uint32_t first, std::uint32_t count);
inline constexpr SDMGT_HANDLE kCurrentTraceDevice = 0x20000065;  // trace lines' "whichever is current"
SDMGT_STATUS frame_enter(const char* name, SDMGT_HANDLE device);
void frame_leave(const char* name, SDMGT_HANDLE device, SDMGT_STATUS rc);

template <typename Work>
SDMGT_STATUS framed(const char* name, SDMGT_HANDLE device, Work&& work) {
  SDMGT_STATUS rc = frame_enter(name, device);
  if (rc != SDMGT_NONE) return rc;
  try {
    rc = work();
  } catch (...) {
    rc = SDMGT_UNKNOWN;
  }
  frame_leave(name, device, rc);
  return rc;
}

template <typename Work>
SDMGT_STATUS api_call(const char* name, SDMGT_HANDLE device, Work&& work) {
  if (!device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  return framed(name, device, work);
}

// The same frame for a call that names no port: its lines go to the
// current trace device.
template <typename Work>
SDMGT_STATUS api_call_global(const char* name, Work&& work) {
  return framed(name, kCurrentTraceDevice, work);
}

}  // namespace isdm
