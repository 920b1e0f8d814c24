#pragma once
// The data-center-bridging parameters of a converged port: decoded from its
// MPI configuration table (chip type 15) or its E-port region (K7X, Birch,
// Cedar) through the installation's template, written back into the chip
// type 15 table, shown as text or XML, and set from the command line.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SDMDevice;

extern "C" {

// The DCB record of one port; the unified API hands the same layout to its
// host (ZUAPI_DataCenterBridgingParams).
typedef struct MpiConfigTableParams {
  std::int32_t PortAccessNo;
  std::int32_t DCBXEnable;
  std::int32_t SANPriorityCoS;
  std::int32_t FCPriorityCoS;
  std::int32_t PortPauseType;
  std::int32_t MaxFrameSize;
  std::int32_t Reserved;
  std::int32_t PriorityTxtMode;
  std::int32_t SANBandwidthPerc;
  std::int32_t SANUnusedBwToLAN;
  std::int32_t LANUnusedBwToSAN;
  std::int32_t Willing;
  std::uint8_t PriorityGroup[8];
  std::uint8_t iSCSIPriorityCoS;
  std::uint8_t ReservedSpace[55];
} MpiConfigTableParams;
static_assert(sizeof(MpiConfigTableParams) == 112, "MpiConfigTableParams");
static_assert(offsetof(MpiConfigTableParams, Willing) == 44 && offsetof(MpiConfigTableParams, PriorityGroup) == 48 &&
                  offsetof(MpiConfigTableParams, iSCSIPriorityCoS) == 56,
              "MpiConfigTableParams offsets");

// ---- decode and update through the templates ------------------------------
int GetDataCenterBridgingParamsFromCNA(SDMDevice* device, const char* templatePath, const std::uint8_t* image,
                                       int size, MpiConfigTableParams* record);
int UpdateDataCenterBridgingParamsFromCNA(SDMDevice* device, const char* templatePath, std::uint8_t* image, int size,
                                          MpiConfigTableParams* record);
int GetK7XDataCenterBridgingParamsFromCNA(SDMDevice* device, const char* templatePath, const std::uint8_t* image,
                                          int size, MpiConfigTableParams* record);
int GetBirchCNADataCenterBridgingParams(SDMDevice* device, const char* templatePath, const std::uint8_t* image,
                                        int size, MpiConfigTableParams* record);
std::uint16_t parseDataTypeForDataCenterBridgingParams(char* line);
std::uint16_t parseDataTypeForK7XDataCenterBridgingParams(char* line);
std::uint16_t parseBirchDataTypeForDataCenterBridgingParams(char* line);
int FindDataRange(const char* line, int* bytes, int* bits);
char* GetDataLen(FILE* file, int* bytes, int* bits);
std::uint8_t setSANPriorityCOSBitMask(std::uint8_t mask, int* entries);

// ---- readers -----------------------------------------------------------------
int GetMpiConfigTableParams(SDMDevice* device, MpiConfigTableParams* record, int port);
int GetMpiDataFromHBA(SDMDevice* device, MpiConfigTableParams* record, int port);
int GetK7XMpiConfigTableParams(SDMDevice* device, MpiConfigTableParams* record);
int GetBirchEPortConfigTableParams(SDMDevice* device, MpiConfigTableParams* record);
int GetMpiDataFromCNA(SDMDevice* device, MpiConfigTableParams* record);
int GetEPortCfgDataFromHBA(SDMDevice* device, MpiConfigTableParams* record);

// ---- displays, update and menus ----------------------------------------------
int DisplayNicMpiParameters(SDMDevice* device, int port, int documentFlag, int adapterFlag);
int DisplayNicK7XMpiParameters(SDMDevice* device, int documentFlag, int adapterFlag);
int DisplayBirchEPortParameters(SDMDevice* device, int documentFlag, int adapterFlag);
int PrintNicMpiParams(SDMDevice* device, MpiConfigTableParams* record, int port);
int SetCNADataCenterBridgingParameters(SDMDevice* device, int accessPort);
int UpdateUserDataCenterBridgingParams(SDMDevice* device, MpiConfigTableParams* record, int accessPort);
int UpdateMpiConfigTableParamsOfHBA(SDMDevice* device, MpiConfigTableParams* record, int accessPort);
int UpdateMpiConfigTableParams(void* anything, MpiConfigTableParams* record, int port);
int FCoEDataCenterBridgingDisplayMenu(SDMDevice* device);
int FCoEDataCenterBridgingConfigMenu(SDMDevice* device);

}  // extern "C"

namespace zvmpi {

// Where the DCB set command leaves the data file of what it wrote: a private
// work directory under the system root, never a fixed name in the current
// directory.
inline constexpr const char* kUpdateDir = "/var/tmp/adapter_provider";
inline constexpr const char* kUpdateFile = "mpi_update.dat";

}  // namespace zvmpi
