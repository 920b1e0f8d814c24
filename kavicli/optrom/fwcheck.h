#pragma once
// Checks of bare firmware files before they are written (RISC firmware of
// the older Fibre Channel chips, the FCoE engine chip's firmware) and the
// multi-boot version, the version of the whole boot-code and firmware
// package, of an image file or of an adapter.
#include <cstdint>

#include "optrom/multiboot_versions.h"

struct SDMDevice;

extern "C" {

enum {
  FW_RESULT_BAD_CHECKSUM = 25,
  FW_RESULT_WRONG_IMAGE = 27,
  FW_RESULT_VALID = 28,
  FW_RESULT_SHORT = 29,
  FW_RESULT_INVALID_ARGUMENT = 135,
  FW_RESULT_NO_MBV = 1201,
};

int validateFirmware(const std::uint8_t* buffer, const char* longType, std::uint32_t size, std::uint32_t region);
int isCorrectFirmwareImage(const std::uint8_t* buffer, const char* longType, std::uint32_t size);
// words: the file as 32-bit big-endian words; size in bytes.
int computeFirmwareChecksum(const std::uint8_t* words, std::uint32_t size);
int validateAlderFirmware(const std::uint8_t* buffer, const char* type, std::uint32_t size, std::uint32_t region);
int isAlderFirmwareImage(const std::uint8_t* buffer, const char* type, std::uint32_t size);
// The version word at 8 of an image that passed the check (which needs 87
// bytes); type is not read. text takes 16 bytes.
int GetAlderFirmwareVersionFromImage(const std::uint8_t* buffer, const char* type, char* text);
// block: the 64 bytes of a multi-boot version block.
int isCorrectFirmwareMBImage(const std::uint8_t* block, int unused);
int getMBImageVersionInFirmware(const std::uint8_t* block, MultibootVersions* versions);
int getImageVersionInFromFile(const char* path, MultibootVersions* versions);
int getMBImageVersionInFirmwareFromFile(const char* path, MultibootVersions* versions);
int RetrieveFirmwareMBImageVersionFromFile(const char* path, char* text, int length);
int DisplayMBImageVersionFromFile(const char* path);
int RetrieveFirmwareMBImageVersionFromAdapter(SDMDevice* device, char* text, int length);
// Copies at most length - 1 bytes and terminates the text.
int RetrieveMBIVersionFromAdapter(SDMDevice* device, char* text, int length);
int DisplayMBImageVersionFromAdapter(SDMDevice* device);
// The versions of the port's node property, in text mode only; 0.
int DisplayAdapterFlashComponentVersions(SDMDevice* device);

}  // extern "C"

namespace zv::optrom {

// The multi-boot version of a file's bytes: an image layout table's header
// (with the family firmware version from table version 4 on), else the
// block at 0xBFFC0. 0, or 2 for a file too short for either.
int image_versions_of(const std::uint8_t* bytes, std::uint32_t size, MultibootVersions* versions);

}  // namespace zv::optrom
