#pragma once
// The library's own record of a converged device, as its converged update
// keeps it, and what that update asks of it.
#include <cstdint>
#include <cstring>
#include <string>

#include "cna_log.h"

extern "C" {

struct CnaSdDevice {
  std::int32_t Device;  // the Fibre Channel library's open device
  std::uint32_t PortCount;
  char BiosVersion[32];
  char EfiVersion[32];
  char FirmwareVersion[32];
  char FlashFirmwareVersion[32];
  // What the converged update names the adapter by.
  std::uint32_t DeviceNumber;  // the instance in messages
  std::uint16_t PciDeviceId;
  char Model[64];
};

// 1 for a device of more than one port.
CNA_INTERNAL int QueryHBAType(const CnaSdDevice* device);
// Logs the device's boot-code and firmware versions as information entries;
// fills nothing and answers 0.
CNA_INTERNAL int GetHBAOptionROMimageVersions(const CnaSdDevice* device, void* versions);

}  // extern "C"
