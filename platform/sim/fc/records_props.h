#pragma once
// The simulator's own layout of the records that describe a port beyond the
// enumeration: the host driver (callback 44), the running firmware (45), and
// the extended port (55) and node (57) data. Kept apart from the library's
// declarations, as records.h is.
#include <cstddef>
#include <cstdint>

namespace zvsim::rec {

#pragma pack(push, 1)
struct QueryDriver {
  std::uint64_t host_no;
  char version[128];
  std::uint16_t num_of_bus;
  std::uint16_t targets_per_bus;
  std::uint16_t luns_per_target;
  std::uint32_t max_transfer_len;
  std::uint32_t max_data_segments;
  std::uint16_t dma_bit_addresses;
  std::uint16_t io_map_type;
  std::uint32_t attributes;
  std::uint32_t internal_flags[4];
  std::uint32_t reserved[8];
  std::uint32_t status;
};

struct QueryFw {
  std::uint64_t host_no;
  std::uint8_t version[128];  // major, minor, sub-minor; the rest zero
  std::uint32_t attributes;
  std::uint16_t reserved[33];
  std::uint32_t status;
};

struct HbaPortEx {
  std::uint64_t host_no;
  std::uint16_t link_state1;
  std::uint16_t link_state6;
  std::uint32_t reserved[15];
  std::uint32_t status;
};

struct HbaNodeEx {
  std::uint64_t host_no;
  std::uint8_t mpi_version[4];
  std::uint8_t pep_version[4];
  std::uint32_t reserved[30];
  std::uint32_t status;
};
#pragma pack(pop)

// The data starts at 8; its fields sit at 8 + their offset in it.
static_assert(sizeof(QueryDriver) == 210);
static_assert(offsetof(QueryDriver, version) == 8 + 0);
static_assert(offsetof(QueryDriver, num_of_bus) == 8 + 128);
static_assert(offsetof(QueryDriver, targets_per_bus) == 8 + 130);
static_assert(offsetof(QueryDriver, luns_per_target) == 8 + 132);
static_assert(offsetof(QueryDriver, max_transfer_len) == 8 + 134);
static_assert(offsetof(QueryDriver, max_data_segments) == 8 + 138);
static_assert(offsetof(QueryDriver, dma_bit_addresses) == 8 + 142);
static_assert(offsetof(QueryDriver, io_map_type) == 8 + 144);
static_assert(offsetof(QueryDriver, attributes) == 8 + 146);
static_assert(offsetof(QueryDriver, internal_flags) == 8 + 150);
static_assert(offsetof(QueryDriver, reserved) == 8 + 166);
static_assert(offsetof(QueryDriver, status) == 206);

static_assert(sizeof(QueryFw) == 210);
static_assert(offsetof(QueryFw, version) == 8 + 0);
static_assert(offsetof(QueryFw, attributes) == 8 + 128);
static_assert(offsetof(QueryFw, reserved) == 8 + 132);
static_assert(offsetof(QueryFw, status) == 206);

static_assert(sizeof(HbaPortEx) == 76);
static_assert(offsetof(HbaPortEx, link_state1) == 8 + 0);
static_assert(offsetof(HbaPortEx, link_state6) == 8 + 2);
static_assert(offsetof(HbaPortEx, status) == 72);

static_assert(sizeof(HbaNodeEx) == 140);
static_assert(offsetof(HbaNodeEx, mpi_version) == 8 + 0);
static_assert(offsetof(HbaNodeEx, pep_version) == 8 + 4);
static_assert(offsetof(HbaNodeEx, status) == 136);

}  // namespace zvsim::rec
