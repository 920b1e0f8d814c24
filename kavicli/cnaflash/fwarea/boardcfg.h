#pragma once
// The region builders of the Birch and Dorrit boards: the FC board
// configuration with its serdes part (region 186), written as a serdes
// table or as a whole, and the board configuration (region 113).
#include <cstdint>

struct SDMDevice;

extern "C" {

// Each lays the data file over buffer (the region's current contents, size
// bytes) from byte 0 and returns 0 or a status (8, 1, 2, 11, 13, 15, 35,
// 115, 354); on a failure the buffer is not to be written.
int updateBirchSerdesTableBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                 int region);
int updateBirchFCBoardCfgBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                int region);
// Checks nothing beyond the walk; the region's checksum is the caller's.
int updateBirchBoardConfigBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                 int region);

// The flash layout table (region 28) from a data file, its 16-bit checksum
// restamped: 0, 8, 1, 2, 13, 15, 115. A file without a checksum field
// inside the region gives 15; an odd data length is summed zero-padded.
int updateFlashLayoutTableBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                 int region);

// The PEP board configuration (region 207) from a data file: signature
// (35), subsystem IDs (11, 0 and device 0xFFFF take the adapter's) and
// the 32-bit checksum (15 without a checksum field inside the region).
int updatePEPBoardConfigBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                               int region);
// The same image built from a payload file into a fresh zeroed buffer, to
// read the file's version: the same bytes and statuses.
int GetPEPBoardConfigBufferFromFile(SDMDevice* device, const char* dataFilePath, std::uint8_t* buffer, int size,
                                    int region);

// Region 186 of a chip 21/24 (selector 3) or 25 (selector 7) port from a
// data file: the write's status, the file check's, or 360 for a port the
// selector does not reach.
int ZMFGUpdateFCBoardConfigFromFileToHBAPort(SDMDevice* device, const char* dataFilePath, int selector);

}  // extern "C"
