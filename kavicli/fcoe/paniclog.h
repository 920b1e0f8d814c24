#pragma once
// The FCoE engine's panic record: why its processor stopped, its registers,
// the ring of its last log lines and snapshots of its counters. The record
// is the engine's answer; every field is read only where the answer holds
// it.
#include <cstdint>

struct SDMDevice;

extern "C" {

// One decoded panic record.
typedef struct AlderPanicLogEntry {
  std::uint32_t HbaInstance;
  std::uint32_t EntryOffset;  // 164: the entries start 4 bytes later
  std::uint32_t Preset;
  std::uint32_t Head;
  std::uint32_t EntrySize;
  std::uint32_t NumberOfEntries;
  std::uint32_t PanicFlag;
  std::uint32_t PanicType;  // bit 0 solicited, bit 1 CPU exception
  std::uint32_t Epc;
  std::uint32_t Cause;
  std::uint32_t Status;
  std::uint32_t Registers[32];
  struct AlderPanicLogEntry* next;
} AlderPanicLogEntry;

extern AlderPanicLogEntry* g_pAlderPanicLogTableList;

// 0 (also for a record without entries, which is said); 8 without a device,
// 115 without memory, 1127 when the engine refuses, 1128 when the record
// does not fit what was read.
int GetAlderPanicLog(SDMDevice* device);
// The same read; 1112 without a management result; else the print's code.
int DisplayAlderPanicLogData(SDMDevice* device);
// The menu action: the read, then a wait for Enter; 0 without a device.
int AlderPanicLogMenu(SDMDevice* device);
// Appends the record of answer (length bytes) to the list: 0 or 115.
int BuildPanicLogEntryList(std::uint32_t instance, const std::uint8_t* answer, std::uint32_t length);
// 0; 1116 without an answer; 1128 without a record of the instance, without
// log entries, or when the record's layout does not fit the answer; 115.
int PrintPanicLogData(std::uint32_t instance, const std::uint8_t* answer, std::uint32_t length);
AlderPanicLogEntry* FindPanicLogEntryInAlderPanicLogList(std::uint32_t instance);
void FreeAlderPanicLogList(void);
void PrintAlderPanicLogList(SDMDevice* device);
int GetTotalEntriesInAlderPanicLogList(void);
AlderPanicLogEntry* GetAlderPanicLogTableList(void);

}  // extern "C"
