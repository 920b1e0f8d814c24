#pragma once
// Helpers the port-setting units share: one console or XML status line per
// failure, the port's model text, and the walk over the ports of one adapter.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "fcmodel/devicedb.h"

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

}  // namespace zvportset
