#pragma once
// Component checks of multi-region images, one loop and one dispatcher per
// adapter family (Ebbard, K7X, Birch, Cedar, Dorrit). Each check reads the
// component's own header, compares its version with the region entry and
// files the versions into the New half of the versions record. A component
// that does not lie inside the image is invalid with its family's code.
#include <cstdint>

#include "flashupdate/zvfu.h"
#include "optrom/ilt.h"
#include "optrom/multiboot_versions.h"

using Fw_Header_t = zv::fu::Fw_Header_t;
using EDC_Header_t = zv::fu::EDC_Header_t;
using Mpi_Header_t = zv::fu::Mpi_Header_t;
using MpiCfg_Header_t = zv::fu::MpiCfg_Header_t;
// The adapter identification record of the converged combine-and-write
// flows: the same layout as the flash-update library's.
using sHbaIdentifiers = zvfuHbaIdentifiers;

extern "C" {

// Component results.
enum {
  COMPONENT_NIC_BOOT = -5,
  COMPONENT_MPI = -6,
  COMPONENT_EDC = -7,
  COMPONENT_BOOT = -8,
  COMPONENT_RISC = -9,
  COMPONENT_BOOTLOADER = -10,
  COMPONENT_PEGTUNE = -11,
  COMPONENT_CRBINIT = -12,
  COMPONENT_FIRMWARE = -13,
};

// ---- Per-family loops: the count of components validated (signed 8-bit),
// or the first failing component's code. totalImages is the caller's.
int ValidateImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int totalImages, int cardType,
                            MultibootVersions* pVersions);
int ValidateK7XImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int totalImages, int cardType,
                               MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateBirchImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int totalImages, int cardType,
                                 MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateCedarImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int totalImages, int cardType,
                                 MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateDorritImageComponents(const std::uint8_t* buffer, std::uint32_t bufsize, int totalImages, int cardType,
                                  MultibootVersions* pVersions, sHbaIdentifiers ids);

// ---- Dispatchers: 0 or a component code ----
int ValidateImages(const ILT_Region_t* region, const std::uint8_t* buffer, std::uint32_t bufsize,
                   MultibootVersions* pVersions);
int ValidateK7XImages(const ILT_Region_t* region, const std::uint8_t* buffer, std::uint32_t bufsize,
                      MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateBirchImages(const ILT_Region_t* region, const std::uint8_t* buffer, std::uint32_t bufsize,
                        MultibootVersions* pVersions);
int ValidateCedarImages(const ILT_Region_t* region, const std::uint8_t* buffer, std::uint32_t bufsize,
                        MultibootVersions* pVersions);
int ValidateDorritImages(const ILT_Region_t* region, const std::uint8_t* buffer, std::uint32_t bufsize,
                         MultibootVersions* pVersions, sHbaIdentifiers ids);

// ---- Component checks: 1 valid, 0 invalid; buffer is the whole image ----
int ValidateRiscFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                              MultibootVersions* pVersions);
int ValidateRiscFirmwareImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                     MultibootVersions* pVersions, std::uint32_t supported);
// Copies the 120-byte header (bytes past size read as 0).
void GetFirmwareHeader(const std::uint8_t* component, std::uint32_t size, Fw_Header_t* header);
void GetRiscVersion(const Fw_Header_t* header, MultibootVersions* pVersions);
void PrintFirmwareHeader(const Fw_Header_t* header);
int ValidateFirmware(const Fw_Header_t* header, const ILT_Region_t* region);
int ValidateFirmwareGeneric(const Fw_Header_t* header, const ILT_Region_t* region, std::uint32_t supported);

int ValidateEdcFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions);
void GetEdcFirmwareHeader(const std::uint8_t* component, std::uint32_t size, EDC_Header_t* header);
void GetEdcFirmwareVersion(const EDC_Header_t* header, MultibootVersions* pVersions);
void PrintEdcFirmwareHeader(const EDC_Header_t* header);
int ValidateEdcFirmware(const EDC_Header_t* header, const ILT_Region_t* region);

int ValidateMpiFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions);
void GetMpiFirmwareHeader(const std::uint8_t* component, std::uint32_t size, Mpi_Header_t* header);
void GetMpiFirmwareVersion(const Mpi_Header_t* header, MultibootVersions* pVersions);
void PrintMpiFirmwareHeader(const Mpi_Header_t* header);
int ValidateMpiFirmware(const Mpi_Header_t* header, const ILT_Region_t* region);

// A component above the 65536-byte work area is invalid.
int ValidateMpiConfigParamImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                MultibootVersions* pVersions);
void GetMpiCfgParamsHeader(const std::uint8_t* component, std::uint32_t size, MpiCfg_Header_t* header);
void GetMpiCfgParamsVersion(const MpiCfg_Header_t* header, MultibootVersions* pVersions);
void PrintMpiCfgParamsHeaderInfo(const MpiCfg_Header_t* header);
int ValidateMpiCfgParamsSignature(const MpiCfg_Header_t* header);
// work holds the 65536-byte work area.
int VerifyMpiCfgParamsHeaderChkSum(const std::uint8_t* work, const MpiCfg_Header_t* header);

// K7X sections: headers at fixed distances from the component's start.
int ValidateBootloaderImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                            MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateCRBinitImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                         MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidatePegtuneImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                         MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateK7XFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateBootloader(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                       MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateCRBinit(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                    MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidatePegtune(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                    MultibootVersions* pVersions, std::uint32_t chipRev);
int ValidateK7XFirmware(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                        MultibootVersions* pVersions, std::uint32_t chipRev);

// Birch and Cedar sections: headers the component's last 32 bytes.
int ValidateBootloaderImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                   MultibootVersions* pVersions);
int ValidateCRBinitImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                MultibootVersions* pVersions);
int ValidatePegtuneImageGeneric(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                MultibootVersions* pVersions);
int ValidateNicFirmwareImage(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                             MultibootVersions* pVersions);
int ValidateBootloaderGeneric(const std::uint8_t* component, const ILT_Region_t* region, MultibootVersions* pVersions,
                              std::uint32_t size);
int ValidateCRBinitGeneric(const std::uint8_t* component, const ILT_Region_t* region, MultibootVersions* pVersions,
                           std::uint32_t size);
int ValidatePegtuneGeneric(const std::uint8_t* component, const ILT_Region_t* region, MultibootVersions* pVersions,
                           std::uint32_t size);
int ValidateNicFirmware(const std::uint8_t* component, std::uint32_t size, const ILT_Region_t* region,
                        MultibootVersions* pVersions);

// Dorrit regions taken as they are: always 1.
int ValidateDorritSignatureRegion(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                  MultibootVersions* pVersions);
int ValidateDorritPepFw(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                        MultibootVersions* pVersions);
int ValidateDorritTrunkingPepFw(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                                MultibootVersions* pVersions);
int ValidateDorritMpiFw(const std::uint8_t* buffer, std::uint32_t bufsize, const ILT_Region_t* region,
                        MultibootVersions* pVersions);

std::uint8_t HLPR_GetByte0(std::uint32_t value);
std::uint8_t HLPR_GetByte1(std::uint32_t value);
std::uint8_t HLPR_GetByte2(std::uint32_t value);
std::uint8_t HLPR_GetByte3(std::uint32_t value);
// The four bytes at p (4 readable), big-endian.
std::uint32_t HLPR_BEndian4(const std::uint8_t* p);

// ---- Readers used outside the update flows ----
// 0 with the existing CRBInit version filed, or 22 when the CRBInit
// signature is not 0x3FE0 bytes into the region image (size bytes).
int GetAdapterCRBinitVersion(const std::uint8_t* image, std::uint32_t size, MultibootVersions* pVersions,
                             std::uint32_t chipRev);
// 28 when the file's RISC header fits (supported word and "Firmware" in its
// name), 30 when not.
int ValidateRiscFirmwareGeneric(const std::uint8_t* file, std::uint32_t size, MultibootVersions* pVersions,
                                std::uint32_t supported);

}  // extern "C"
