#pragma once
// Around the board configuration: a converged port's FCoE ENode MAC and the
// logs of the MAC table, the manufacturing saves of the Birch board and FC
// serdes regions, the PEP board configuration of the chip-25 boards and the
// two checksums of an FC board-configuration image.
#include <cstdint>

struct SDMDevice;

extern "C" {

// Slot 2 (parity 0) or 3 (parity 1) of the image's MAC table, first octet
// first. No check of the image.
void GetENodeMacAddress_birch(std::uint8_t* mac, const std::uint8_t* image, std::uint8_t parity);
void GetENodeMacAddress_K7X(std::uint8_t* mac, const std::uint8_t* image, std::uint8_t parity);
void PrintENodeMacAddress(const std::uint8_t* mac);
// The eight slots of the parity, to the core log.
void PrintMacAddresses_birch(const std::uint8_t* image, std::uint8_t parity);
void PrintMacAddresses_K7X(const std::uint8_t* image, std::uint8_t parity);
// The port's ENode MAC from its board configuration: 0, 8, 121, 7, 13 (a
// region shorter than the image), 115, or a region read's status. A region
// of size 0 answers 0 and leaves mac as it was.
int GetBirchENodeMacAddrFromBrdCfg(SDMDevice* port, std::uint8_t* mac);
int GetK7XENodeMacAddrFromBrdCfg(SDMDevice* port, std::uint8_t* mac);

// One Birch port's region 0x71 (CNA) or 0xBA (FC) into a file; 360 when no
// port or the port is not admitted.
int ZMFGSaveCNABoardConfigToFile(SDMDevice* port, const char* path, int selector);
int ZMFGSaveFCBoardConfigToFile(SDMDevice* port, const char* path, int selector);
// Every Birch adapter into "<model>_<instance>_<name>" in the current
// directory; the model part keeps only letters, digits, "_" and "-", and a
// link in the file's place is not followed. 8 when no adapter was saved,
// 360 after a failure.
int ZMFGSaveAllCNABoardConfigToFiles(const char* name, int selector);
int ZMFGSaveAllFCBoardConfigToFiles(const char* name, int selector);

// Region 0xCF of a chip-25 port from a data file: 0, 8, 286, 121, 7, 1, 13,
// the merge's status, a region read's status, or 211 when the write fails.
int UpdatePEPBrdCfgFromDatFile(SDMDevice* port, const char* path);
int ZMFGUpdatePEPBoardConfigFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdatePEPBoardConfigFromFileToAllHBAs(const char* path, int selector);

// Restamps the board part's checksum (dwords below boardLength) and the
// serdes part's (dwords from boardLength below serdesEnd) and returns the
// latter. Positions and spans past the image's length are not touched.
std::uint32_t ComputeFCBoardConfigAreaChecksum(std::uint8_t* image, std::uint32_t length, std::uint32_t boardChecksumAt,
                                               std::uint32_t boardLength, std::uint32_t serdesChecksumAt,
                                               std::uint32_t serdesEnd);

}  // extern "C"
