#pragma once
// The simulated Fibre Channel driver's answers about the memories besides
// the flash: NVRAM (callbacks 23, 24), VPD (25, 26) and the I2C bus (29).
#include <cstdint>
#include <span>

#include "zvsim/host.h"

namespace zvsim::fc {

void answer_read_nvram(const Host& host, std::span<std::uint8_t> record);
void answer_write_nvram(const Host& host, std::span<std::uint8_t> record);
void answer_read_vpd(const Host& host, std::span<std::uint8_t> record);
void answer_write_vpd(const Host& host, std::span<std::uint8_t> record);
void answer_i2c(const Host& host, std::span<std::uint8_t> record);

}  // namespace zvsim::fc
