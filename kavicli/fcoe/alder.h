#pragma once
// The FCoE engine's records the command line, the XML reports and the engine
// management share: the parameter record of one engine port, one row of the
// engine's log table, the FC-MAP the command line queues and the per-priority
// pause flags.
#include <cstddef>
#include <cstdint>

extern "C" {

// The engine parameters of one engine port.
typedef struct AlderParamsStruct {
  std::int32_t PortSelection;
  std::int32_t PortType;   // 0 access, 1 trunk
  std::int32_t PauseType;  // 1 standard pause, 2 priority flow control
  std::int32_t FCoECOS;
  std::int32_t FirmwareUpdateTimeOut;
  std::int32_t AlderTimeOut;
  std::int32_t RetryCount;
  std::int32_t PriorityPauseMask;  // bit n: priority n pauses
  std::int32_t FCoEConfig;
  std::int32_t FCoEConfigMin;
  std::int32_t FCoEConfigMax;
  std::int32_t FCoEConfigEnable;
  std::uint8_t FCMap[3];
} AlderParamsStruct;
typedef AlderParamsStruct AlderParams;

// One log of the engine's log table.
typedef struct AlderLogTableEntry {
  std::int32_t LogIdOffset;
  std::int32_t NumberOfEntries;
  std::int32_t LogId;
  std::int32_t EntrySize;
  char LogName[16];
  struct AlderLogTableEntry* next;
} AlderLogTableEntry;

// The FC-MAP the command line's FM keyword applies.
extern std::uint8_t g_AlderFCMap[3];

// The eight per-priority pause flags from a mask; returns the mask's low byte.
int setBitMask(int mask);
// The mask whose bit n is set where priority n pauses.
int getBitMask(void);
// A list of priorities 0 to 7 separated by "=", ",", line ends or tabs: 0
// with exactly those flags set; -1 for a null text or a priority above 7,
// the flags left as they were.
int GetAlderPauseBitMask(const char* text);

}  // extern "C"

static_assert(offsetof(AlderParamsStruct, FCMap) == 48, "AlderParamsStruct.FCMap");

struct SDMDevice;

extern "C" {

// The outcome of an engine firmware-version read.
typedef struct AlderOpStatus {
  std::uint32_t Status;  // 0 when the version was read
  char Message[256];
  std::uint8_t Golden;  // 1: the engine runs its golden firmware
  std::uint32_t FwVersion;  // bits 16-23, 8-15, 0-7: the three numbers
} AlderOpStatus;

// Reads the engine firmware version of the port's adapter into status: 0,
// or the engine's failure code.
int ReadAlderFirmwareVersion(SDMDevice* device, AlderOpStatus* status);

// The engine's log table, filled when its layout is listed; null when empty.
extern AlderLogTableEntry* g_AlderLogTableList;
// The row of a log id, or null.
AlderLogTableEntry* FindLogEntryInAlderLogTableList(int logId);

}  // extern "C"

extern "C" {

// Reads the parameters of engine port 0 or 1 of the port's engine into
// params: 0, 8 without the port, 115 without memory, 1105 on an engine
// failure.
int GetAlderParams(SDMDevice* device, AlderParams* params, int enginePort);
// Shows one of the engine's logs: 0, 8, 1117, or the engine's failure.
int DisplayAlderLogDataPerLogID(SDMDevice* device, int logId);

}  // extern "C"
