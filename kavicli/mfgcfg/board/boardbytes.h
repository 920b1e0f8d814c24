#pragma once
// Little-endian dwords of the board regions' images, and a port's model as
// the adapter holds it (its node property, up to its first zero byte).
#include <cstdint>
#include <cstring>
#include <string>

#include "fcmodel/devicedb.h"

namespace zvmfg {

inline std::uint32_t get32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline void put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::string held_model(const SDMDevice* port) {
  return std::string(port->DeviceNodeProperty.Model,
                     strnlen(port->DeviceNodeProperty.Model, sizeof port->DeviceNodeProperty.Model));
}

}  // namespace zvmfg
