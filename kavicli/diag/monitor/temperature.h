#pragma once
// Board temperatures of Fibre Channel ports: the one-shot reading and its
// display, the single-port monitor, the all-adapter table monitor and the
// temperature options (alarms shared with the statistics settings).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zv/export.h"

struct SDMDevice;

// One on-chip temperature sample of a port.
#pragma pack(push, 1)
typedef struct ThermalTempEntry {
  std::int16_t IntTemp;
  std::int16_t FracTemp;
  std::int16_t Status;      // temperature status code, 0-6
  std::int16_t ResultCode;  // 0, 600, 601, 603, 604, 605
  char TimeStamp[16];
  std::uint8_t WWPN[8];
} ThermalTempEntry;

// The one-shot reading's record, mirrored by the unified API.
typedef struct BoardThermalTemp {
  std::int16_t IntTemp;
  std::uint16_t FracTemp;
  std::int16_t Status;  // 7 when the adapter is not supported
  std::int16_t ResultCode;
  std::uint8_t Reserved[56];
} BoardThermalTemp;
#pragma pack(pop)
static_assert(sizeof(ThermalTempEntry) == 32, "ThermalTempEntry");
static_assert(sizeof(BoardThermalTemp) == 64 && offsetof(BoardThermalTemp, ResultCode) == 6, "BoardThermalTemp");

// One adapter's row of the all-adapter table.
typedef struct BoardTempNode {
  std::int16_t IntTemp;
  std::int16_t FracTemp;
  std::int16_t Status;
  std::int16_t LowAlarm;
  std::int16_t HiAlarm;
  std::int16_t ResultCode;
  char TimeStamp[16];
  char Model[32];
  char SerialNo[32];
  std::uint8_t WWPN[8];
  struct BoardTempNode* next;
} BoardTempNode;

extern "C" {

extern ThermalTempEntry* gHBAOnChipThermalTemperature;
// 0 after every all-adapter read; -1 before any.
extern int g_GetTemperatureResult;

int ValidateGetTemperatureParamName(const char* name);
int ValidateGetTemperatureParamValue(int index, std::uint32_t value, char* message);
void PrintUserDataForThermalTempSettings(void);

ThermalTempEntry* GetAdapterOnChipThermalTemperature(SDMDevice* device, ThermalTempEntry* entry);
void PrintAdapterOnChipThermalTemperatureHeader(std::FILE* file);
void PrintAdapterOnChipThermalTemperature(SDMDevice* device, ThermalTempEntry* entry);
void SaveAdapterOnChipThermalTemperatureToFile(ThermalTempEntry* entry, std::FILE* file);
ZV_EXPORT int StartQueryAdapterOnChipThermalTemperature(SDMDevice* device);
void FreeHBABoardTempList(void);

BoardTempNode* ReadTemperatureAllAdapters(void);
void PrintAllAdaptersBoardTemperature(std::FILE* file, BoardTempNode* list);
void FreeBoardTemperatureList(BoardTempNode* list);
int StartMonitoringTemperatureForAllHBAs(void);
// Runs the all-adapter monitor on the worker thread; the run's result, 115
// without a worker.
int CreateThreadForHBAGetBoardTemp(void);

int GetAdapterAsicBoardTemperature(SDMDevice* device, BoardThermalTemp* record);
int DisplayAdapterBoardTemperatureInfo(SDMDevice* device, int header, int footer);

}  // extern "C"

namespace zvmonitor {

// The text of a temperature status code.
const char* temperature_status_text(int status);

}  // namespace zvmonitor
