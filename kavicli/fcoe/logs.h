#pragma once
// The FCoE engine's circular logs: the layout the engine reports, the logs
// the preferences make visible, and one log printed oldest entry first.
#include <cstdint>

#include "fcoe/alder.h"

struct SDMDevice;

extern "C" {

// One visible log.
typedef struct EnabledLogTypeEntry {
  char LogName[64];
  std::int32_t LogId;
  struct EnabledLogTypeEntry* next;
} EnabledLogTypeEntry;

extern EnabledLogTypeEntry* g_pEnabledLogTypeList;

int GetAlderLogEntryLayout(SDMDevice* device);
// answer holds length bytes.
int BuildLogTableEntryList(const std::uint8_t* answer, std::uint32_t length);
void FreeAlderLogTableList(void);
int GetTotalEntriesInAlderLogTableList(void);
AlderLogTableEntry* GetAlderLogTableList(void);
void PrintAlderLogTableList(SDMDevice* device);
int ListAlderLogEntryLayOut(SDMDevice* device);
int BuildEnableLogsList(void);
int AddEnabledLogList(EnabledLogTypeEntry* entry);
int FreeEnabledLogList(void);
EnabledLogTypeEntry* GetAlderEnabledLogList(void);
int FindEntryInEnabledLogList(const char* name, int logId);
// answer holds length bytes.
int PrintSpecificLogData(const std::uint8_t* answer, std::uint32_t length, int logId);
int PrintAlderLogDataPerLogID(SDMDevice* device, int logId);
// The Logs Menu of the visible logs: the chosen log id, -3 back to the main
// menu, -10 back to the previous one, -1 without memory.
int BuildAlderLogsMenu(SDMDevice* device);

}  // extern "C"
