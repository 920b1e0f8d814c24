#pragma once
// The fuzz targets register one device so every log line is formatted and
// handed to a callback, as in use.
#include "zvfu_lib.h"

namespace fufuzz {

inline void discard(std::int32_t, const char*) {}

inline void register_logger() {
  DEVICE_UPDATE_FUNCTIONS row{0x8021, nullptr, nullptr, nullptr, discard, nullptr};
  zv::fu::zvfuRegisterDevice(row);
  zv::fu::zvfuLookupDevice(0x8021);
}

}  // namespace fufuzz
