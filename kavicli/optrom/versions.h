#pragma once
// The versions of the flash components on a converged or Fibre Channel
// adapter (from its VPD, or the firmware area of the older chips) and of a
// multi-image file, their comparison and their printers.
#include <cstdint>

#include "optrom/multiboot_versions.h"

struct SDMDevice;

extern "C" {

int GetExistingCNAFlashImageVersions(SDMDevice* device, MultibootVersions* versions);
int getMBImageVersionInFirmwareFromAdapter(SDMDevice* device, MultibootVersions* versions);
int GetExistingAndNewFlashImageVersions(SDMDevice* device, const char* path, MultibootVersions* versions);
int CompareCNAFlashImageVersion(const MultibootVersions* versions);
int GetFlashImageVersionPreUpdateInfo(SDMDevice* device, const char* path, MultibootVersions* versions);
int PrintCNAFlashImageVersionFromAdapter(SDMDevice* device);
int DisplayFlashComponentVersions(const MultibootVersions* versions);

}  // extern "C"

namespace zv::optrom {

// The keyword texts as the version reader parses them (each a terminated
// text of the VPD).
// "V1", "V4", "V5": characters 1-2 and 4-5.
void parse_two_fields(const char* text, std::uint8_t& major, std::uint8_t& minor);
// "V3": by its length (8, 11, else cut at the points); an empty text leaves
// the fields as they were.
void parse_firmware_text(const char* text, std::uint8_t& major, std::uint8_t& minor, std::uint8_t& subMinor);
// "RM", "VV", "V9", "VA": a dotted version ("3.10.07", "v03.04.15", the
// maker's "MBI 3.10.07 ZV27") read at its dots, wherever it stands; a text
// without one (the converged boards' "050451") as the first three pairs of
// its digits.
void parse_package_version(const char* text, std::uint8_t& first, std::uint8_t& second, std::uint8_t& third);

}  // namespace zv::optrom
