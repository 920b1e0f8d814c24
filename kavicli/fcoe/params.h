#pragma once
// The FCoE engine's configuration parameters of its two engine ports: the
// block the engine reports, its report, the checks of the user's keyword
// values and the write back to the engine.
#include <cstdint>

#include "fcoe/alder.h"

struct SDMDevice;

extern "C" {

// The block holds at least this many bytes to be decoded.
#define ALDER_PARAM_BLOCK_MIN 163
// A block of this size or more comes from an engine that takes the FCoE
// configuration write.
#define ALDER_PARAM_BLOCK_FCOE 168

// Decodes block (length bytes, at least ALDER_PARAM_BLOCK_MIN) into params:
// 0, or 1105 for a shorter block, params untouched.
int UpdateAlderLocalParams(const std::uint8_t* block, std::uint32_t length, AlderParams* params, int enginePort);
int PrintAlderParams(SDMDevice* device, AlderParams* params, int enginePort);
int DisplayAlderParameters(SDMDevice* device, int enginePort);
// 0, 1129 for a value out of range, 1130 for a keyword not supported here.
int UpdateUserAlderParamsConfig(SDMDevice* device, AlderParams* params, int rows);
int IsAlderConfigChanged(SDMDevice* device, AlderParams* params);
// 0, 8, 115 (also without a management result), 1105 read, 1106 write.
int UpdateAlderParams(SDMDevice* device, AlderParams* params, int enginePort);
int SetAlderParameters(SDMDevice* device, int enginePort);
void CopyBitMask(const std::int32_t* flags);
// The flag of a priority 0-7 (0 for any other).
int GetAlderPriorityFlag(int priority);

}  // extern "C"
