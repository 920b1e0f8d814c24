#pragma once
// HBA statistics of a port: one sample with I/O and throughput rates since
// the previous poll, the resets, and the monitor that shows samples at the
// sampling rate with an optional CSV log, on its caller's thread or on the
// engine's worker thread.
#include <cstdint>
#include <cstdio>

struct SDMDevice;

// One statistics sample of a port.
typedef struct HBAStatEntry {
  std::int32_t PortErrors;
  std::int32_t DeviceErrors;
  std::int32_t Resets;
  std::uint32_t Interrupts;
  std::int32_t IOCount;
  std::uint32_t IOPS;
  std::uint32_t BPS;
  // -1 while it is taken, 0 complete, 1 the counters could not be read, 8 no port.
  std::int32_t Status;
  char TimeStamp[32];
} HBAStatEntry;

extern "C" {

// The one sample of the process; the sampling calls allocate it.
extern HBAStatEntry* gGetStatDataStatNewEntry;
// The result of the last statistics read or reset.
extern int g_HBAStatisticsResult;
// The monitors' stop flag.
extern int g_bStopGetStat;

HBAStatEntry* GetHBAStatistics(SDMDevice* device);
int ResetHBAStatistics(SDMDevice* device);
HBAStatEntry* ResetHBAStatisticsCounter(SDMDevice* device);
int StartResetHBAStatistics(SDMDevice* device);
void FreeHBAStatisticList(void);

int StartQueryHBAStatistics(SDMDevice* device);
void PrintHBAStatisticsHeader(void);
void PrintHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample);
void SaveHBAStatisticsToLogFile(HBAStatEntry* sample, std::FILE* file);
// Runs the monitor on the worker thread; the run's result, 115 without a worker.
int CreateThreadForHBAStatistics(SDMDevice* device);

}  // extern "C"

namespace zvmonitor {

// Bytes per second of megabytes moved in seconds, held below 2^32.
std::uint32_t bytes_per_second(std::uint32_t megabytes, std::uint32_t seconds);
// The port's model name without blanks, "-S" appended for Sun-branded
// adapters, as messages name it.
void model_text(const SDMDevice* device, char* out, std::size_t size);

}  // namespace zvmonitor
