#pragma once
// Requests to the FCoE engine chip of a converged adapter: memory access,
// statistics, logs and configuration through the management request, and
// the reset, firmware-version and firmware-download operations. Each request
// leaves its outcome in one of four shared result holders, read back with
// their accessors before the next request of the same kind.
#include <cstdint>

#include "fcdrv/sdmapi.h"
#include "fcoe/alder.h"

extern "C" {

// Operations of the management request.
enum : std::uint16_t {
  ALDER_OP_READ_MEM = 0,
  ALDER_OP_WRITE_MEM = 1,
  ALDER_OP_CHANGE_CONFIG = 2,
  ALDER_OP_GET_INFO = 3,
};

// Configuration parameter ids.
enum : std::uint32_t {
  CONFIG_PARAM_ID_UIF = 2,
  CONFIG_PARAM_ID_FCOE_COS = 3,
  CONFIG_PARAM_ID_PAUSE_TYPE = 4,
  CONFIG_PARAM_ID_TIMEOUTS = 5,
  CONFIG_PARAM_ID_FCOE_CONFIG = 6,
};

// Information kinds of the get-info operation.
enum : std::uint32_t {
  INFO_DATA_TYPE_CONFIG_LOG_DATA = 1,
  INFO_DATA_TYPE_LOG_DATA = 2,
  INFO_DATA_TYPE_PORT_STATISTICS = 3,
  INFO_DATA_TYPE_LIF_STATISTICS = 4,
  INFO_DATA_TYPE_ASIC_STATISTICS = 5,
  INFO_DATA_TYPE_CONFIG_PARAMETERS = 6,
  INFO_DATA_TYPE_PANIC_LOG = 7,
};

#define ALDER_RESET_FLAG_ENABLE_DIAG_FW 1
#define ALDER_UPDATE_FW_FLAG_DIAG_FW 0x0008
// The most bytes one management request moves, and one firmware segment.
#define ALDER_MAX_TRANSFER 0x8000
#define ALDER_SEGMENT_SIZE 0x10000
#define ALDER_DATA_AREA 33224

// One piece of a firmware image; the pieces are linked in file order.
typedef struct AlderFwSegment {
  std::uint32_t Kind;  // 1
  std::uint32_t DataSize;  // at most ALDER_SEGMENT_SIZE
  std::uint8_t Reserved[256];
  std::uint8_t Data[ALDER_SEGMENT_SIZE];
  std::uint32_t SegmentNumber;
  struct AlderFwSegment* next;
} AlderFwSegment;

typedef struct AlderUpdateFwInfo {
  std::uint32_t NumberOfSegments;
  std::uint32_t TotalSize;
  AlderFwSegment FirstSegment;
} AlderUpdateFwInfo;

typedef struct AlderInfoParam {
  std::uint32_t InfoDataType;
  std::uint32_t InfoContext;
  std::uint32_t Reserved;
} AlderInfoParam;

typedef struct AlderManageInfoRecord {
  std::uint16_t Operation;
  std::uint32_t StartingAddr;  // or the configuration id
  std::uint32_t Data0;
  std::uint32_t Data1;
  // Bits 0-7 pause-type priority mask, 16-23 FCoE configuration byte,
  // 24-31 FCoE configuration enable.
  std::uint32_t PauseAndFCoE;
  AlderInfoParam info_param;
  std::uint32_t TotalByteCount;
  std::uint8_t Data[ALDER_DATA_AREA];
  char ErrorText[256];
  std::uint32_t Status;
} AlderManageInfoRecord;

// A request to the engine, and the management result kept by this layer.
typedef struct AlderMgtRecord {
  std::uint32_t iAdapter;
  std::int32_t iParam;
  std::uint16_t ResetFlags;
  AlderUpdateFwInfo AlderUpdateFw;
  AlderManageInfoRecord AlderManageInfo;
} AlderMgtRecord;

AlderMgtRecord* AlderManage(SDMDevice* device, AlderMgtRecord* request);
AlderMgtRecord* AlderManage_V2(SDMDevice* device, AlderMgtRecord* request, const AlderParams* params);
AlderOpStatus* ResetAlderASIC(SDMDevice* device, AlderMgtRecord* request);
AlderOpStatus* GetAlderFWVersion(SDMDevice* device, AlderMgtRecord* request);
AlderOpStatus* UpdateAlderFirmware(SDMDevice* device, AlderMgtRecord* request);

AlderMgtRecord* GetAlderMgtStatus(void);
AlderOpStatus* GetAlderASICResetStatus(void);
AlderOpStatus* GetAlderReadFWVersionStatus(void);
AlderOpStatus* GetAlderUpdateFWVersionStatus(void);
void FreeAlderManageStatus(void);
void FreeAlderASICResetStatus(void);
void FreeAlderGetFWVersionStatus(void);
void FreeAlderUpdateFWVersionStatus(void);

std::uint32_t alderSwap(std::uint32_t value);
// Reads the file into buffer, at most size bytes: 0, 1 when it cannot be
// opened, 115 without memory.
int FillBuffer(const char* path, std::uint8_t* buffer, std::uint32_t size);

}  // extern "C"

namespace zvfcoe {

// The two driver calls the engine requests make; tests stand an engine of
// their own behind them.
struct EngineCalls {
  SDMGT_STATUS (*alder_mgt)(int handle, std::uint16_t subCommand, SD_ALDER_MGT* record);
  SDMGT_STATUS (*port_property)(std::int32_t handle, std::uint16_t port, DEVICEPORTPROPERTY* property);
};

const EngineCalls& engine_calls();
// Installs calls (null: the driver's own); returns the previous ones.
EngineCalls set_engine_calls(const EngineCalls* calls);

}  // namespace zvfcoe
