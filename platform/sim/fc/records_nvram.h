#pragma once
// The simulator's own layout of the NVRAM, VPD and I2C records it answers,
// kept apart from the library's declarations like the enumeration records.
#include <cstddef>
#include <cstdint>

namespace zvsim::rec {

#pragma pack(push, 1)
// NVRAM and VPD reads and writes (callbacks 23 to 26) share one layout.
inline constexpr std::size_t kMemoryData = 4096;
struct MemoryTransfer {
  std::uint64_t host_no;
  std::uint64_t len;  // asked for or sent; a read answers the bytes read
  std::uint8_t data[kMemoryData];
  std::uint32_t status;
};

// One piece of an I2C read or write (callback 29).
inline constexpr std::size_t kI2cPiece = 64;
inline constexpr std::uint32_t kI2cWrite = 1;
inline constexpr std::uint32_t kI2cRead = 2;
struct I2cOp {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  std::uint16_t device;
  std::uint16_t offset;
  std::uint16_t option;
  std::uint16_t length;
  std::uint8_t buffer[kI2cPiece];
  std::uint32_t status;
};
#pragma pack(pop)

static_assert(sizeof(MemoryTransfer) == 4116);
static_assert(offsetof(MemoryTransfer, len) == 8 && offsetof(MemoryTransfer, data) == 16);
static_assert(offsetof(MemoryTransfer, status) == 4112);

static_assert(sizeof(I2cOp) == 88);
static_assert(offsetof(I2cOp, sub_code) == 8 && offsetof(I2cOp, device) == 12 && offsetof(I2cOp, offset) == 14);
static_assert(offsetof(I2cOp, option) == 16 && offsetof(I2cOp, length) == 18 && offsetof(I2cOp, buffer) == 20);
static_assert(offsetof(I2cOp, status) == 84);

}  // namespace zvsim::rec
