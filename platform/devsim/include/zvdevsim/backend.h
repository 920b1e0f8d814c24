#pragma once
// The tiny device backend of the seam's tests and the records its one request
// speaks. Interface requests carry the caller's pointer, so their size is the
// same in both lanes while the pointer is 4 or 8 bytes wide.
#include <cstddef>
#include <cstdint>

#include "zv/devnode.h"

namespace zvdevsim {

inline constexpr unsigned long kSiocEthtool = 0x8946;
inline constexpr std::uint32_t kEthtoolGetLink = 0x0a;

struct InterfaceRequest {
  char name[16];
  union {
    void* data;
    char pad[16];
  };
};
static_assert(sizeof(InterfaceRequest) == 32);
static_assert(offsetof(InterfaceRequest, data) == 16);

struct EthtoolValue {
  std::uint32_t cmd;
  std::uint32_t data;
};
static_assert(sizeof(EthtoolValue) == 8);

// The same table the library exports as zv_sim_devnode_backend.
const zv_devnode_backend* device_backend();

}  // namespace zvdevsim
