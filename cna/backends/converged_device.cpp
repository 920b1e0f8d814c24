// What the library's own converged update asks of a converged device
// record. The main library has functions of the same names with other
// bodies: these stay hidden inside this library.
#include "converged_device.h"

namespace cna {
namespace {

std::string field(const char* f, std::size_t size) { return std::string(f, strnlen(f, size)); }

}  // namespace
}  // namespace cna

extern "C" {

CNA_INTERNAL int QueryHBAType(const CnaSdDevice* device) {
  return device != nullptr && device->PortCount > 1 ? 1 : 0;
}

CNA_INTERNAL int GetHBAOptionROMimageVersions(const CnaSdDevice* device, void*) {
  if (device == nullptr) return 0;
  using cna::field;
  TCLILogMessage(1, "Current BIOS/FCode version: %s",
                 field(device->BiosVersion, sizeof device->BiosVersion).c_str());
  TCLILogMessage(1, "Current EFI version: %s", field(device->EfiVersion, sizeof device->EfiVersion).c_str());
  TCLILogMessage(1, "Current driver firmware version: %s",
                 field(device->FirmwareVersion, sizeof device->FirmwareVersion).c_str());
  TCLILogMessage(1, "Current flash firmware version: %s",
                 field(device->FlashFirmwareVersion, sizeof device->FlashFirmwareVersion).c_str());
  return 0;
}

}  // extern "C"
