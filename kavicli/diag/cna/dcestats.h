#pragma once
// The DCE statistics monitor of a converged port: the Ethernet MAC counters
// of its FCoE function as a table of named 64-bit values, absolute, as the
// change over the last interval or since a baseline, sorted as the user
// asks and refreshed at the sampling interval. Also its option table and
// the printer of FCoE engine counter blocks.
#include <array>
#include <cstdint>

#include "diag/cna/stattable.h"
#include "diag/monitor/settings.h"
#include "zv/export.h"

struct SDMDevice;

// One row of the displayed table; the unified API copies name and value.
typedef struct StatDisplayEntry {
  char name[128];
  std::uint64_t value;
} StatDisplayEntry;

// Section header, the 80 counters, the end row.
extern const std::array<StatTableEntry, 82> DCE_64BitStatTable;

inline constexpr std::uint32_t kCnaStatBlockSize = 32 * 1024;

extern "C" {

// AutoPoll, SetRate, LogToFile, Details.
extern UserStatParamEntry UserDceStatConfig[4];
extern const char* g_strDisplayTypeAbsolute;
extern const char* g_strDisplayTypeRate;
extern const char* g_strDisplayTypeBaseline;

// 0 absolute, 1 rate, 2 baseline.
extern int g_iStatisticsType;
// 0 table order, 1 name ascending, 2 name descending, 3 value ascending,
// 4 value descending.
extern int g_iSortType;
extern int g_bStopMonitoring;
extern int bPrintCnaStatistics;
extern StatDisplayEntry* g_pSorted64BitStatTable;
extern int g_MaxStatEntryNum;
// The counter blocks of a run: current sample, previous sample, baseline.
extern std::uint8_t* g_pCurrentStatBuffer;
extern std::uint8_t* g_pPreviousRateStatBuffer;
extern std::uint8_t* g_pBaseLineStatBuffer;

int StartGetCnaStatisticsData(SDMDevice* device);
int CreateThreadForCnaStatistics(SDMDevice* device);
int GetCnaStatisticsInfo(SDMDevice* device, std::uint8_t* block, std::uint32_t size);
int GetCnaStatMaxFieldNum(const StatTableEntry* table);
// Fills g_pSorted64BitStatTable from block; the rows filled.
int LoadCnaStatTableStructure(const std::uint8_t* block, std::uint32_t size, const StatTableEntry* table);
void SortCnaStatTable(void);
int CompareStatNameAscending(const void* a, const void* b);
int CompareStatNameDescending(const void* a, const void* b);
int CompareStatValueAscending(const void* a, const void* b);
int CompareStatValueDescending(const void* a, const void* b);
void PrintCnaSortedStatTable(void);
void PrintCnaStatisticsTiming(void);
void PrintCnaStatisticsInfo(SDMDevice* device, std::uint8_t* block, std::uint32_t size);
int IsPrintingCnaStatistics(void);

int ValidateCNAStatisticsParamName(const char* name);
int ValidateCNAStatisticsParamValue(int index, std::uint32_t value, char* message);
int AddUserDataForCNAStatistics(const char* name, const char* value);
int GetCNAStatisticsUserConfig(const char* name, char* buffer);
const char* TranslateStatsDisplayTypeToString(const char* value);
void PrintUserDataForCNAStatistics(void);

// Prints an FCoE engine counter block by its descriptor table, up to the
// end row or the first row at or beyond limit.
ZV_EXPORT void PrintCNAStats(const std::uint8_t* block, std::uint32_t limit, const StatTableEntry* table);

}  // extern "C"

namespace zvcna {

// Puts the option table, display type and sort order back to their start
// values (tests).
void reset_statistics_settings();

// The rows of the last load, in display order.
int loaded_rows();

}  // namespace zvcna
