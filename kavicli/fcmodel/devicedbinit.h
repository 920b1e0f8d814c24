#pragma once
// Filling the core device list from the Fibre Channel library: every driver
// instance that opens becomes one device record with its properties, NVRAM
// images and discovered targets, registered for events; then each port's
// fabric names are recorded. A rebuild carries the notification bits of the
// ports it finds again.
#include <cstdint>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "sdmapi.h"

// The DeviceStatus bits that survive a rebuild: port not online, and its
// down notification given.
inline constexpr std::uint32_t kSdmStatusKeptOnRebuild = 0x1001;

extern "C" {

// Builds the devices into the core list, which the caller has emptied;
// always 0.
int CoreInitializeDevices(void);
// One device record for an opened instance, added to the core list (a
// duplicate is closed and dropped; so is a port whose chip, node or port
// properties cannot be read, which is said on standard error).
void CreateNewSDMDevice(std::int32_t handle, std::uint32_t instance);
// Rebuilds the core list; the reason goes to the host alarm. Always 0.
int CoreReinitializeDevices(int reason);

}  // extern "C"

namespace zvfcmodel {

// The open of one driver instance; tests put a stand-in in place (the
// library never answers some of the statuses the walk handles). Returns the
// previous one; null puts the real one back.
using OpenDevice = SDMGT_STATUS (*)(std::uint32_t instance, std::int32_t* handle);
OpenDevice set_open_device(OpenDevice open);

// A driver instance the last load left out, with what was read of it: its
// adapter's serial number where its node properties were read (else ""),
// its PCI bus and device where its chip properties were (an adapter's ports
// are functions of one device).
struct LeftOutPort {
  std::uint32_t instance = 0;
  std::string serial;
  bool pci_known = false;
  std::uint16_t pci_domain = 0, pci_bus = 0, pci_device = 0;
};
const std::vector<LeftOutPort>& ports_left_out();

// The failover driver's capability query and the path-information pass of a
// LUN-level port; tests stand in for them (the library answers no
// target-level or unknown capability). Null members use the real ones;
// returns the previous pair.
struct FailoverCalls {
  std::uint32_t (*capability)(std::uint32_t handle, std::uint32_t* capability) = nullptr;
  int (*path_info)(SDMDevice* device) = nullptr;
};
FailoverCalls set_failover_calls(FailoverCalls calls);

}  // namespace zvfcmodel
