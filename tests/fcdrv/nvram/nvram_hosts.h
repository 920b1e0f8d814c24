#pragma once
// Hosts for the NVRAM, VPD, transceiver and option-ROM tests: one adapter
// of a chosen chip whose functions carry their own NVRAM, VPD and
// transceiver pages, brought up with the load's flash steps.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flash/flash_hosts.h"
#include "zvsim/images.h"
#include "zvsim/memories.h"

namespace nvramtest {

using zvsim::fixtures::Bytes;
using zvsim::fixtures::FltRegion;

// Where the 27xx fixture layout puts the regions of the NVRAM and VPD
// paths: boot code, firmware, then VPD and NVRAM of four functions,
// 0x200 bytes each from kVpdNvramAt in the order 0x14, 0x15, 0x16, 0x17,
// 0xd4, 0xd5, 0xd6, 0xd7.
inline constexpr std::uint32_t kBootAt = 0x0;
inline constexpr std::uint32_t kBootSize = 0x40000;
inline constexpr std::uint32_t kFwAt = 0x80000;
inline constexpr std::uint32_t kFwSize = 0x80000;
inline constexpr std::uint32_t kVpdNvramAt = 0x120000;
inline constexpr std::uint32_t kSmallRegion = 0x200;
// The address of one of those eight regions.
std::uint32_t small_region_at(std::uint8_t code);
std::vector<FltRegion> regions_27xx();

// One function of the adapter and the files its memories start from.
struct Port {
  unsigned function = 0;
  std::string nvram, vpd, sfp_a0, sfp_a2;
};

struct AdapterPlan {
  std::uint16_t device = 0x2532;
  std::uint16_t subsystem = 0;
  std::uint64_t flash_size = 0x200000;
  std::string flash;  // the flash image file
  std::vector<Port> ports;
  std::string fru;
  std::uint8_t fru_status = 0;
  std::uint64_t flash_update_caps = 0;  // of every function
  std::string mpi_version;              // running, of every function
  std::vector<nlohmann::json> transceivers;  // by port: the host key, when not null
};

// Ports get host numbers kFirstHostNo on, in the order given.
inline constexpr std::uint64_t kFirstHostNo = 70;
zvsim::fixtures::HostDescription adapter_host(const AdapterPlan& plan);

// An erased flash of size with the layout table at table_at.
Bytes flash_with_table(std::size_t size, std::size_t table_at, const std::vector<FltRegion>& regions);
// The 27xx fixture layout without one region.
std::vector<FltRegion> regions_27xx_without(std::uint8_t code);
// An adapter with one Fibre Channel port whose interface type is not a
// physical port's: it is listed without a hardware record.
zvsim::fixtures::Adapter other_interface_adapter();

inline Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
  return {b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

class MemoryHost : public flashtest::FlashHost {
 protected:
  void TearDown() override;
  // Writes bytes to a file of the test and returns its path.
  std::string file(const Bytes& bytes, const std::string& name) { return image_file(bytes, name); }
  // An adapter of the given PCI functions whose flash is flash.
  AdapterPlan flash_plan(std::uint16_t device, const std::vector<unsigned>& functions, const Bytes& flash);
  std::vector<std::uint8_t> memory(std::size_t position, zvsim::Memory m) {
    return zvsim::read_memory(kFirstHostNo + position, m);
  }
  // The flash writes the simulated driver received since the host came up.
  std::size_t flash_writes();
};

}  // namespace nvramtest
