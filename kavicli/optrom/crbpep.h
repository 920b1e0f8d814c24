#pragma once
// The versions of two small flash regions: the converged chips' CRB
// initialisation image (0x70) and the Dorrit boards' PEP board
// configuration (0xCF), their comparison with a file's before a board
// configuration update, and the attribute words of a firmware header.
#include <cstdint>

#include "optrom/multiboot_versions.h"

struct SDMDevice;

extern "C" {

// The board configuration's versions, four bytes each, most significant
// first: the adapter's and the file's.
struct __attribute__((packed)) PEPBrdCfgVersion {
  std::uint8_t adapter[4];
  std::uint8_t file[4];
};
static_assert(sizeof(PEPBrdCfgVersion) == 8);

enum {
  PEP_VERSION_NOT_NEWER = 0x8000,
  PEP_VERSION_SAME = 0x8001,
  PEP_VERSION_NEWER = 0x8002,
  FW_ATTRIBUTE_NO_IMAGE = 520,
};

int getCRBInitVersionFromAdapter(SDMDevice* device, MultibootVersions* versions);
int RetrieveCRBInitVersionFromAdapter(SDMDevice* device, char* buffer, int length);
int DisplayCRBInitVersionFromAdapter(SDMDevice* device);
int getPEPBrdCfgVersionFromAdapter(SDMDevice* device, PEPBrdCfgVersion* version);
int RetrievePEPBrdCfgVersionFromAdapter(SDMDevice* device, char* buffer, int length);
int DisplayPEPBrdCfgVersionFromAdapter(SDMDevice* device);
int ComparePEPBoardConfigVersion(SDMDevice* device, const char* path);
// image: a firmware image of at least its 120-byte header; attributes: the
// low and the high word.
int GetFirmwareAttribute(const std::uint8_t* image, std::uint32_t supported, std::uint32_t* attributes);
int ReadFirmwareHeaderFile(const char* path, std::uint32_t supported);

// Of the board and feature configuration unit.
int GetAdapterPEPBrdCfgVersion(const std::uint8_t* image, PEPBrdCfgVersion* version, int chipRevision);
int ReadPEPBoardConfigBufferFromFile(SDMDevice* device, const char* path, PEPBrdCfgVersion* version, int kind);

}  // extern "C"

namespace zv::optrom {

// 0x8002 when the file's version is newer, 0x8001 when equal, else 0x8000.
int compare_pep_versions(const PEPBrdCfgVersion& v);

}  // namespace zv::optrom
