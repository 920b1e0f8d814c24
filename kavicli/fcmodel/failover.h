#pragma once
// The main library's interface to the driver's multipath (failover)
// function: one extended request per call through the Fibre Channel
// library's request entry points, the failover records the device database
// and the binding commands exchange with it, and the checks that pick the
// driver configuration store.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "sdmapi.h"

extern "C" {

// Caller-owned records, exchanged by pointer; they keep the compiler's
// natural layout, which is the same in both lanes (no pointers, no 64-bit
// fields).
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

typedef struct FOGETPATHS {
  std::uint8_t HbaInstance;
  DESTINATIONADDRESS HbaAddr;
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

// CurrentPathIndex holds one path index per LUN number; 255: no alternate.
typedef struct FOPATHSINFO {
  std::uint8_t HbaInstance;
  DESTINATIONADDRESS HbaAddr;
  std::uint32_t Reserved[5];
  std::uint8_t PathCount;
  std::uint8_t Reserved3;
  std::uint8_t VisiblePathIndex;
  std::uint8_t Reserved4;
  std::uint8_t CurrentPathIndex[4096];
  FOPATHENTRY PathEntry[256];
  std::uint32_t Reserved5[4];
} FOPATHSINFO;

typedef struct FOCURRENTPATH {
  std::uint8_t HbaInstance;
  DESTINATIONADDRESS HbaAddr;
  std::uint8_t NewCurrentPathIndex;
  std::uint8_t FailoverType;
  std::uint32_t Reserved[3];
} FOCURRENTPATH;

// Names the adapter port whose data is meant; the port name is the key.
typedef struct FOHBADATA {
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
  char Model[32];
  std::uint32_t Reserved0[20];
} FOHBADATA;

// Data holds one byte per LUN number: 0x80 enabled, 0x40 preferred path.
typedef struct FOEXTERNALLUNDATAENTRY {
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
  std::uint16_t Reserved2;
  std::uint8_t Dev_No;
  std::uint8_t TargetId;
  std::uint32_t Reserved3;
  std::uint32_t Reserved4;
  std::uint32_t Reserved5;
  std::uint8_t Data[4096];
} FOEXTERNALLUNDATAENTRY;

typedef struct FOLUNDATALIST {
  std::uint16_t Version;
  std::uint16_t EntryCount;
  std::uint32_t Reserved1;
  std::uint32_t Reserved2;
  std::uint32_t Reserved3;
  std::uint32_t Reserved4;
  std::uint32_t Reserved5;
  std::uint32_t Reserved6;
  std::uint32_t Reserved7;
  FOEXTERNALLUNDATAENTRY DataEntry[256];
} FOLUNDATALIST;

// An entry is in use when its port name is not all zero.
typedef struct FOPORTSUMMARYENTRY {
  std::uint16_t LoopId;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint32_t DeviceFlags;
  std::uint8_t MultipathControl;
  std::uint8_t Reserved1;
  std::uint16_t BaseLunNumber;
  std::uint8_t PortId[4];
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
} FOPORTSUMMARYENTRY;

typedef struct FOPORTSUMMARYLISTBUFFER {
  std::uint16_t Reserved0;
  std::uint16_t EntryCount;
  std::uint32_t Reserved1;
  std::uint32_t Reserved2;
  std::uint32_t Reserved3;
  std::uint32_t Reserved4;
  std::uint32_t Reserved5;
  std::uint32_t Reserved6;
  std::uint32_t Reserved7;
  FOPORTSUMMARYENTRY Entry[256];
} FOPORTSUMMARYLISTBUFFER;

typedef struct FODRIVERVERSION {
  std::uint8_t Version;
  std::uint8_t Revision;
  std::uint8_t Subrevision;
  std::uint8_t Reserved1;
  char VersionStr[32];
  std::uint32_t Reserved2[16];
} FODRIVERVERSION;

typedef struct FOTGTLBENTRY {
  std::uint8_t NodeName[8];
  std::uint32_t LBPolicy;
  std::uint8_t Reserved[12];
} FOTGTLBENTRY;

typedef struct FOTGTLBDATALIST {
  std::uint16_t Reserved0;
  std::uint16_t EntryCount;
  std::uint32_t Reserved1;
  std::uint32_t Reserved2;
  std::uint32_t Reserved3;
  std::uint32_t Reserved4;
  std::uint32_t Reserved5;
  std::uint32_t Reserved6;
  std::uint32_t Reserved7;
  FOTGTLBENTRY Entry[256];
} FOTGTLBDATALIST;

// Failover request codes.
#define FO_CC_GET_PARAMS 0xC07479C8u
#define FO_CC_SET_PARAMS 0xC07479C9u
#define FO_CC_GET_PATHS 0xC07479CAu
#define FO_CC_SET_CURRENT_PATH 0xC07479CBu
#define FO_CC_GET_HBA_STAT 0xC07479CCu
#define FO_CC_RESET_HBA_STAT 0xC07479CDu
#define FO_CC_GET_LUN_DATA 0xC07479CEu
#define FO_CC_SET_LUN_DATA 0xC07479CFu
#define FO_CC_GET_TARGET_DATA 0xC07479D0u
#define FO_CC_SET_TARGET_DATA 0xC07479D1u
#define FO_CC_GET_FO_DRIVER_VERSION 0xC07479D2u
#define FO_CC_GET_LB_POLICY 0xC07479D3u
#define FO_CC_SET_LB_POLICY 0xC07479D4u

// Capability answers.
#define FO_CAPABILITY_NONE 0x30000002u
#define FO_CAPABILITY_LUN_LEVEL 0x30000004u

std::uint32_t ZvFailOverDeviceIoControl(std::uint32_t handle, std::uint32_t code, std::uint16_t mode, void* request,
                                        std::uint32_t requestLength, void* answer, std::uint32_t answerLength,
                                        std::uint32_t* bytesReturned);

std::uint32_t ISDFoGetSysParams(std::uint32_t handle, FOPARAMS* params, std::uint16_t flag);
std::uint32_t ISDFoSetSysParams(std::uint32_t handle, FOPARAMS* params, std::uint16_t flag);
std::uint32_t ISDFoGetPaths(std::uint32_t handle, FOGETPATHS* request, FOPATHSINFO* answer, std::uint16_t flag);
std::uint32_t ISDFoSetCurrentPath(std::uint32_t handle, FOCURRENTPATH* path, std::uint16_t flag);
std::uint32_t ISDFoGetStatistics(std::uint32_t handle, std::uint16_t instance);
std::uint32_t ISDFoResetStatistics(std::uint32_t handle, std::uint16_t instance);
std::uint32_t ISDFoGetLunData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* list,
                              std::uint16_t persistent);
std::uint32_t ISDFoSetLunData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* list,
                              std::uint16_t persistent);
std::uint32_t ISDFoGetTargetData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba,
                                 FOPORTSUMMARYLISTBUFFER* list, std::uint16_t persistent);
std::uint32_t ISDFoSetTargetData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba,
                                 FOPORTSUMMARYLISTBUFFER* list, std::uint16_t persistent);
std::uint32_t ISDFoGetLBPolicy(std::uint32_t handle, std::uint16_t instance, FOTGTLBDATALIST* list,
                               std::uint16_t persistent);
std::uint32_t ISDFoSetLBPolicy(std::uint32_t handle, std::uint16_t instance, FOTGTLBDATALIST* list,
                               std::uint16_t persistent);
std::uint32_t ISDFoGetFoDriverVersion(std::uint32_t handle, FODRIVERVERSION* version);
std::uint32_t ISDFoGetFoCapability(std::uint32_t handle, std::uint32_t* capability);
std::uint32_t ISDFoGetApiVersion(char* buffer, std::uint32_t size);

std::uint8_t zvapi_hba_support_new_cfg_store(std::uint32_t handle, std::uint16_t instance);
std::uint8_t zvapi_drvr_support_new_cfg_store(const char* module, std::uint8_t* present);

// The stores behind the persistent routes.
std::uint32_t FoGetDataFromPersistentStorage(std::uint16_t instance, FOLUNDATALIST* luns,
                                             FOPORTSUMMARYLISTBUFFER* targets, FOHBADATA* hba);
std::uint32_t FoSetDataToPersistentStorage(std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* luns,
                                           FOPORTSUMMARYLISTBUFFER* targets);
std::uint32_t zvapi_get_data_from_old_persist_store(std::uint16_t instance, FOLUNDATALIST* luns,
                                                    FOPORTSUMMARYLISTBUFFER* targets, FOHBADATA* hba);
std::uint32_t zvapi_set_data_to_old_persist_store(std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* luns,
                                                  FOPORTSUMMARYLISTBUFFER* targets);
std::uint32_t zvfoapi_get_set_lbtype(std::uint32_t handle, std::uint16_t instance, FOTGTLBDATALIST* list,
                                     int set);

}  // extern "C"

static_assert(sizeof(FOPARAMS) == 64 && offsetof(FOPARAMS, Flags) == 8 &&
                  offsetof(FOPARAMS, RollingAverageIntervals) == 32 && offsetof(FOPARAMS, FailoverNotifyCdb) == 44,
              "FOPARAMS");
static_assert(sizeof(DESTINATIONADDRESS) == 12, "DESTINATIONADDRESS");
static_assert(sizeof(FOGETPATHS) == 36 && offsetof(FOGETPATHS, HbaAddr) == 2, "FOGETPATHS");
static_assert(sizeof(FOPATHENTRY) == 28 && offsetof(FOPATHENTRY, PortName) == 5 &&
                  offsetof(FOPATHENTRY, Reserved) == 16,
              "FOPATHENTRY");
static_assert(sizeof(FOPATHSINFO) == 11320 && offsetof(FOPATHSINFO, PathCount) == 36 &&
                  offsetof(FOPATHSINFO, CurrentPathIndex) == 40 && offsetof(FOPATHSINFO, PathEntry) == 4136,
              "FOPATHSINFO");
static_assert(sizeof(FOCURRENTPATH) == 28 && offsetof(FOCURRENTPATH, NewCurrentPathIndex) == 14, "FOCURRENTPATH");
static_assert(sizeof(FOHBADATA) == 128 && offsetof(FOHBADATA, Model) == 16, "FOHBADATA");
static_assert(sizeof(FOEXTERNALLUNDATAENTRY) == 4128 && offsetof(FOEXTERNALLUNDATAENTRY, Dev_No) == 18 &&
                  offsetof(FOEXTERNALLUNDATAENTRY, Data) == 32,
              "FOEXTERNALLUNDATAENTRY");
static_assert(sizeof(FOLUNDATALIST) == 32 + 256 * 4128 && offsetof(FOLUNDATALIST, DataEntry) == 32, "FOLUNDATALIST");
static_assert(sizeof(FOPORTSUMMARYENTRY) == 32 && offsetof(FOPORTSUMMARYENTRY, MultipathControl) == 8 &&
                  offsetof(FOPORTSUMMARYENTRY, PortId) == 12 && offsetof(FOPORTSUMMARYENTRY, PortName) == 24,
              "FOPORTSUMMARYENTRY");
static_assert(sizeof(FOPORTSUMMARYLISTBUFFER) == 8224 && offsetof(FOPORTSUMMARYLISTBUFFER, Entry) == 32,
              "FOPORTSUMMARYLISTBUFFER");
static_assert(sizeof(FODRIVERVERSION) == 100 && offsetof(FODRIVERVERSION, VersionStr) == 4, "FODRIVERVERSION");
static_assert(sizeof(FOTGTLBENTRY) == 24 && offsetof(FOTGTLBENTRY, LBPolicy) == 8, "FOTGTLBENTRY");
static_assert(sizeof(FOTGTLBDATALIST) == 6176 && offsetof(FOTGTLBDATALIST, Entry) == 32, "FOTGTLBDATALIST");

// Runs a program with an argument vector through the command runner (never
// a shell) and returns its exit status, or -1 when it could not start.
int q_system(const std::vector<std::string>& argv);

namespace zvfcmodel {

// The Fibre Channel library's request entry points and instance table as the
// failover layer uses them; tests put a stand-in in place.
struct FailoverDriver {
  zvapi_priv_db_t* (*check_handle)(std::uint32_t handle);
  std::uint32_t (*init_ext_ioctl_n)(std::uint16_t subcmd, std::uint16_t inst, void* req, std::uint32_t reqLen,
                                    void* resp, std::uint32_t respLen, void* pdb, void* pext);
  std::uint32_t (*init_ext_ioctl_o)(std::uint16_t subcmd, std::uint16_t inst, void* req, std::uint32_t reqLen,
                                    void* resp, std::uint32_t respLen, void* pdb, void* pext);
  std::int32_t (*ioctl)(int fd, int req, void* pext, void* inst);
  std::int32_t (*get_api_inst_by_handle)(std::int32_t handle, std::uint16_t* index);
  std::int32_t (*get_driver_specifics)(std::int32_t handle, void* pdb, std::uint8_t* version, std::uint32_t* status);
  SDMGT_STATUS (*open_device)(std::uint32_t instance, std::int32_t* handle);
  SDMGT_STATUS (*close_device)(std::int32_t handle);
  zvapi_priv_db_t* table;  // ZV_API_PRIV_DATA_COUNT records
};

// Installs a driver (null puts the library's back); returns the previous one.
const FailoverDriver* set_failover_driver(const FailoverDriver* driver);

// The instance table of the installed driver, which the configuration stores
// read as well.
zvapi_priv_db_t* failover_instance_table();

// The instance record of a device handle, when the handle checks out.
bool failover_instance_of(std::uint32_t handle, std::uint16_t* index);
// The same by the library's instance lookup alone.
bool failover_lookup_instance(std::uint32_t handle, std::uint16_t* index);

// The failover driver's record of an adapter port: its names and model.
inline FOHBADATA fo_hba_data(const SDMDevice& d) {
  FOHBADATA hba{};
  std::memcpy(hba.NodeName, d.DeviceNodeProperty.WWN, 8);
  std::memcpy(hba.PortName, d.DevicePortProperty.WWN, 8);
  std::memcpy(hba.Model, d.DeviceNodeProperty.Model, sizeof hba.Model);
  return hba;
}

// The driver instance of a port, as the failover requests number it.
inline std::uint16_t fo_instance_of(const SDMDevice& d) { return static_cast<std::uint16_t>(d.DeviceNumber); }

// A per-port store read that found nothing kept for the port: callers treat
// it as an empty list, never as a failure.
inline bool fo_no_stored_data(std::uint32_t status) {
  return status == SDMGT_INVALID_REGISTRY_SETTING || status == SDMGT_PERSISTENT_STORAGE_ERROR;
}

inline bool all_zero(const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

}  // namespace zvfcmodel

// How the failover units print a port name in their log lines.
#define FO_WWN_FORMAT "%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x"
#define FO_WWN_ARGS(n) n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]
