#pragma once
// The FCoE engine's counter families: their descriptor tables, the commands
// that read and print them, the wrappers that print a block already held,
// and the table walk.
#include <cstdint>

#include "diag/cna/stattable.h"

struct SDMDevice;

extern "C" {

extern const StatTableEntry* const ASICPortStatTable;
extern const StatTableEntry* const CPU_LIF_StatTable;
extern const StatTableEntry* const EthernetLIFStatTable;
extern const StatTableEntry* const FCLIFStatTable;
extern const StatTableEntry* const FCPortStatTable;
extern const StatTableEntry* const EthernetPortStatTable;
extern const StatTableEntry* const NSL_PORT_StatTable;

int GetAlderStatisticsASIC(SDMDevice* device);
int GetAlderStatisticsCPU(SDMDevice* device);
int GetAlderStatisticsEthernet(SDMDevice* device, int lif, int port);
int GetAlderStatisticsFC(SDMDevice* device, int lif, int port);
int GetAlderStatisticsNSL(SDMDevice* device, int port);

void AlderPrintASICStats(const std::uint8_t* data, std::uint32_t length);
void AlderPrintCPULIFStats(const std::uint8_t* data, std::uint32_t length);
void AlderPrintEthernetStats(const std::uint8_t* data, std::uint32_t length, int port, int lif);
void AlderPrintFCStats(const std::uint8_t* data, std::uint32_t length, int port, int lif);
void AlderPrintNSLLIFStats(const std::uint8_t* data, std::uint32_t length, int port);

void PrintASICLIFStats(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table);
void PrintLIFStatisticsCPU(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table);
void PrintEthernetLIFStats(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table);
void PrintFCStatistics(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table);
void PrintNSLLIFStats(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table);

}  // extern "C"

namespace zvfcoe {

// The raw 10G MAC statistics of the device into block: 0, 8, 115 or 480.
int read_xgmac_stats(SDMDevice* device, void* block, std::uint32_t size);
// Rows of a table before its end row.
int table_rows(const StatTableEntry* table);

}  // namespace zvfcoe
