#pragma once
// Helpers the port-setting units share: one console or XML status line per
// failure, the port's model text, and the walk over the ports of one adapter.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"

namespace zvportset {

// The port's model, always terminated.
void model_of(const SDMDevice* device, char* out, std::size_t size);
int instance_of(const SDMDevice* device);

// A failure: the console in text mode, a complete status document (status 1,
// reboot 0) in XML mode.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Always to the console, whatever the output mode.
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "Option is not available with virtual port HBA (..)!" for the port.
void say_virtual(const SDMDevice* device);

// True when both ports belong to the same adapter (serial numbers equal
// without regard to case).
bool same_adapter(SDMDevice* a, SDMDevice* b);

// The port speed text of the port-settings reports.
const char* speed_text(std::uint32_t code);

// What the all-adapters walks answer when no port takes the feature.
inline constexpr const char* kNoFeatureHba = "Unable to find HBA that supports this feature.";

// The all-adapters walks of the port features: every physical port the chip
// test admits, with allPorts each adapter once, through its first such
// port. The walk's result is the last failing port's, else 0 (a later
// success does not hide a failure); served counts the ports handed to each.
template <typename Each>
int each_served_port(int allPorts, bool (*serves)(const SDMDevice*), Each each, int& served) {
  int result = 0;
  served = 0;
  SDMDevice* previous = nullptr;
  SDMDeviceList* list = GetMyDeviceList();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    if (isVirtualPortHBA(d) != 0 || !serves(d)) continue;
    const bool again = previous != nullptr && same_adapter(previous, d);
    previous = d;
    if (allPorts != 0 && again) continue;
    ++served;
    if (const int rc = each(d); rc != 0) result = rc;
  }
  return result;
}

}  // namespace zvportset
