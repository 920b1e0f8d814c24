// Comparing and printing the library's plain C supported-adapter record.
// Operators of a record in the global namespace live there, beside it, where
// argument-dependent lookup finds them.
#pragma once

#include <ostream>

#include "zvfu_lib.h"

// The record is the library's plain C one; the tests compare and print it.
inline bool operator==(const ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY& a, const ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY& b) {
  return a.deviceID == b.deviceID && a.vendorID == b.vendorID && a.subsystemDeviceID == b.subsystemDeviceID &&
         a.subsystemVendorID == b.subsystemVendorID;
}

inline void PrintTo(const ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY& e, std::ostream* os) {
  *os << std::hex << "{" << e.deviceID << " " << e.vendorID << " " << e.subsystemDeviceID << " "
      << e.subsystemVendorID << "}";
}
