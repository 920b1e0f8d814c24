#pragma once
// The FCoE engine's memory diagnostics: read a range of engine memory, change
// single bytes of what was read, write the range back; their settings table
// and the Diagnostics menu.
#include <cstdint>

#include "fcmodel/engine/drivertests.h"

struct SDMDevice;

extern "C" {

// "AD" start address, "DS" size, "HD" new byte value, "OS" its offset.
#define ZV_ALDER_DIAG_ENTRIES 4
extern UserParamEntry UserConfig[ZV_ALDER_DIAG_ENTRIES];
// The most bytes one read or write moves.
#define ALDER_DIAG_MAX_SIZE 0x8000

UserParamEntry* InitializeUserConfigTable(void);
int RetrieveValueFromUserConfig(const char* name);
void AddUserConfig(const char* name, long value);
int ValidateAlderDiagnosticsParamName(const char* name);
// 0, -1 (no text, no such option), 1125 size, 1122 offset, 1123 byte value.
int ValidateAlderDiagParamValue(int index, const char* text);
int ParseAlderDiagnosticsUserInputs(const char* name, const char* text);

// 0, 8, 115 or 1118.
int AlderReadMemory(SDMDevice* device, std::uint32_t start, std::uint32_t size);
// Writes count bytes (no more than source holds) of source, or count zero
// bytes without one: 0, 8, 115 or 1119.
int AlderDiagnosticsWriteMemory(SDMDevice* device, const std::uint8_t* source, std::uint32_t sourceSize,
                                std::uint32_t start, std::uint32_t count);
// Writes what the last read kept: 0, 8, 115, or 1119 (nothing sent) when
// nothing was read.
int AlderWriteMemory(SDMDevice* device, std::uint32_t start, std::uint32_t count);
// Read, optionally change the byte "HD" at "OS", write back.
int AlderWriteMemoryCmdLine(SDMDevice* device, std::uint32_t start, std::uint32_t count, int modify);
// 0, 115, or 1122 for an offset at or beyond the kept size.
int ModifyAlderMemoryBuf(int value, int offset);
std::uint32_t GetAlderBufSize(void);
// The kept bytes, or null.
const std::uint8_t* GetAlderMemoryBuf(void);
void FreeAlderMemoryBuf(void);

// The Diagnostics Menu: -3 back to the main menu, -8 back.
int AlderDiagnosticsMenu(SDMDevice* device);
int BuildAlderDiagsMenu(SDMDevice* device);
int AlderPromptAddressMenu(SDMDevice* device);
int AlderPromptDataSizeMenu(SDMDevice* device);
int AlderModifyMemoryBufferMenu(SDMDevice* device);

}  // extern "C"
