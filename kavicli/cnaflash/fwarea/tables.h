#pragma once
// The flash tables built from data files over a region's current contents:
// the flash jump table of the Birch and Dorrit families (regions 165 and
// 206). The flash layout table (region 28) and the PEP board configuration
// (region 207) builders are declared with the board configurations
// (boardcfg.h).
#include <cstdint>

struct SDMDevice;

extern "C" {

// Lays the data file over buffer from byte 0, checks the jump-table
// signature for the adapter's family (35) and its subsystem IDs (11), and
// seals the 32-bit checksum: 0, 8, 1, 2, 11, 13, 15, 35, 115.
int updateFlashJumpTableBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                               int region);

}  // extern "C"
