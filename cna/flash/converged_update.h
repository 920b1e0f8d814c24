#pragma once
// The library's own converged update of a port reached through the Fibre
// Channel library: the K7X boards' form (regions in the image table's
// order) and the 0x8001 boards' form, with their VPD version refresh. The
// main library has functions of the same names with other rules; these
// stay hidden inside this library.
#include <cstdint>

#include "../backends/converged_device.h"
#include "zvfu_lib.h"

using ILT_Region_t = zv::fu::ILT_Region_t;
using ILT_Header_t = zv::fu::ILT_Header_t;
using FLT_Locator = zv::fu::FLT_Locator;

extern "C" {

// Statuses of these flows that callers test for.
enum {
  CNA_UPD_OK = 0,
  CNA_UPD_NO_FILE = 1,
  CNA_UPD_NO_DEVICE = 8,
  CNA_UPD_NOT_ALL = 34,
  CNA_UPD_REGION_UNREADABLE = 36,
  CNA_UPD_NO_REGIONS = 37,
  CNA_UPD_NO_LAYOUT = 38,
  CNA_UPD_NO_MEMORY = 115,
  CNA_UPD_DAMAGED_VPD = 161,
  CNA_UPD_KEYWORD_ABSENT = 164,
  CNA_UPD_BLANK_VPD = 166,
  CNA_UPD_NOT_ILT = 450,
  CNA_UPD_NO_CARD = 451,
  CNA_UPD_COMPONENTS = 452,
  CNA_UPD_COMBINE = 453,
  CNA_UPD_WRITE = 458,
  CNA_UPD_PEGTUNE = 500,
};

// The pending request's region naming every region.
inline constexpr std::uint32_t kAllRegions = 0xFF;

// A flash update of one converged port. region is the requested region
// (0xFF all); image and length, when both given, hold the file already in
// memory and path is not opened. *updated receives the ports flashed.
CNA_INTERNAL int updateOptionROMSingleHBA(CnaSdDevice* device, const char* path, std::uint16_t* updated,
                                          std::uint32_t region, const std::uint8_t* image, std::uint32_t length);

// ---- K7X -------------------------------------------------------------------
CNA_INTERNAL int CNAK7ORevA0ptionROMRegionUpdate(CnaSdDevice* device, const char* path, std::uint32_t region,
                                                 const std::uint8_t* image, std::uint32_t length);
// 0 for a type this library takes from a K7X file and whose component lies
// inside the image; -1 otherwise.
CNA_INTERNAL int ValidateK7XImages(const ILT_Region_t* region, const std::uint8_t* image, std::uint32_t size);
// One entry into the update buffer (size bytes, as the image): 0, or 237
// firmware, 238 function boot code, 239 EDC, 240 MPI, 241 NIC boot code and
// sections, 254 a type it does not know.
CNA_INTERNAL int CombineK7XImage(std::uint8_t* update, const ILT_Region_t* region, const std::uint8_t* image,
                                 std::uint32_t size, zvfuHbaIdentifiers ids);
// One region write with resets allowed: the Fibre Channel library's status,
// 8 when the region is not one the writer takes (or request is not 0xFF).
CNA_INTERNAL int FCUpdateK7XOptionRom(CnaSdDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                      std::uint32_t size, std::uint32_t request);
CNA_INTERNAL int EthernetUpdateK7XOptionRom(CnaSdDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                            std::uint32_t size, std::uint32_t request);
// The versions into VPD region 0x81 (V1, V3, V4, V5 when present, RM
// required), written back whole: 0, 8, 36, 115, 161, 166, or the keyword,
// read or write status.
CNA_INTERNAL int UpdateK7XVpdRegion(CnaSdDevice* device, const zv::fu::MultibootVersions* versions,
                                    std::uint32_t region, std::uint32_t size, std::uint8_t* save);
CNA_INTERNAL int UpdateAndRestoreK7XVPD(CnaSdDevice* device, const zv::fu::MultibootVersions* versions,
                                        std::uint32_t size);

// ---- 0x8001 boards -----------------------------------------------------------
CNA_INTERNAL int CNAOptionROMRegionUpdate(CnaSdDevice* device, const char* path, std::uint32_t region,
                                          const std::uint8_t* image, std::uint32_t length);

}  // extern "C"

#include "cna_lib.h"

namespace cna {

// The converged update of an adapter reached through the Fibre Channel
// library, on its open device: a library status.
CNA_STATUS sd_flash_load(const Adapter& adapter, std::int32_t device, const char* image_path,
                         CNA_FLASH_PROGRESS_FN progress);

}  // namespace cna
