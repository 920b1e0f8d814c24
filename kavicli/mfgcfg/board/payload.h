#pragma once
// The board-type payload files of the chip-25 boards: where a board's file
// lies under the installation directory, the PEP board configuration
// versions of an image and of a file, and the updates of the PEP (0xCF) and
// FC (0xBA) board configurations that write only when the file is newer
// (or the force option is on).
#include <cstddef>
#include <cstdint>

#include "optrom/crbpep.h"
#include "zv/export.h"

struct SDMDevice;

extern "C" {

// "<install>/x<SSVID>x<SSDID>/<file>" into path (cut to size, always
// terminated): 1 when that file opens for reading, else 0.
int FindMatchingPayloadFile(const char* file, char* path, int size, std::uint16_t ssdid, std::uint16_t ssvid);

// The version of a 128 KB PEP board configuration image into the adapter's
// or the file's half of the record: 0, or 22 when the image fails its
// checks. No image: 0, nothing stored.
int GetAdapterPEPBrdCfgVersion(const std::uint8_t* image, PEPBrdCfgVersion* version, int chipRevision);
int GetPEPBrdCfgVersionFromFile(const std::uint8_t* image, PEPBrdCfgVersion* version, int chipRevision);
// The payload file's version into the file half: 0, 8, 121, 135, 1, 13,
// 115, the image builder's status or 22.
int ReadPEPBoardConfigBufferFromFile(SDMDevice* port, const char* path, PEPBrdCfgVersion* version, int kind);

// PEP_VERSION_NEWER when the file's FC board configuration is newer,
// PEP_VERSION_SAME when equal, else (also when a version cannot be read)
// PEP_VERSION_NOT_NEWER.
int CompareFCBoardConfigVersion(SDMDevice* port, const char* path);

// One chip-25 port (selector 7 or 8): 8 silently when not admitted, 215
// when the adapter is not to be written now, 213 / 214 when the adapter's
// version is newer / the same, else the writer's result. A version that
// cannot be read is reported as that failure, never as "newer".
int UpdateAdapterPEPBoardConfigFromFile(SDMDevice* port, const char* path, int allPorts, int selector);
// Exported for an outside caller: no command of the system runs the FC ones.
ZV_EXPORT int UpdateAdapterFCBoardConfigFromFile(SDMDevice* port, const char* path, int allPorts, int selector);

// Every chip-25 port with the payload file of its own board type, or (the
// command-line form) with the one given file: 0 when every eligible port is
// done, 211 (PEP) / 360 (FC) otherwise; 1 or 13 stop the walk at once.
int UpdatePEPBoardConfigFromFileToAllHBAs(const char* file, int selector);
ZV_EXPORT int UpdateFCBoardConfigFromFileToAllHBAs(const char* file, int selector);
int UpdatePEPBoardConfigFromFileCmdLineToAllHBAs(const char* path, int selector);

}  // extern "C"
