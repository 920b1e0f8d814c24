#pragma once
// Simulated hosts for the flash tests, their flash images built from parts,
// and a fixture that lists their ports as the library load would: channels
// open, semaphores obtained, each physical port's flash layout, active image
// set and capabilities read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zv/clock.h"
#include "zvsim/fixtures.h"
#include "zvsim/images.h"

struct zv_priv_db;

namespace flashtest {

using zvsim::fixtures::Bytes;
using zvsim::fixtures::FltRegion;

// Where the fixture images put things.
inline constexpr std::uint32_t kBootAt = 0x0;
inline constexpr std::uint32_t kFwAt = 0x80000;
inline constexpr std::uint32_t kNvram0At = 0x120200;

// The 27xx layout: boot code, firmware with the reset bit, NVRAM, MPI and
// PEP firmware, image-status records, the QoS records of four functions.
std::vector<FltRegion> regions_27xx(bool fw_reset = true);
// The converged layout: boot code, MPI and EDC firmware, NIC boot code.
std::vector<FltRegion> regions_82xx();
// The regions of the 25xx built-in table.
std::vector<FltRegion> regions_25xx();

// A 0x2071 with four functions (port numbers 1 to 4) and a 4 MiB flash.
zvsim::fixtures::HostDescription quad_2071(const std::string& image, std::uint64_t caps = 0x4);
// A 0x2532 with one function and a 2 MiB flash.
zvsim::fixtures::HostDescription single_25xx(const std::string& image, std::uint32_t block_size = 0x10000);
// A 0x8021 with one Fibre Channel function, a 4 MiB flash and running
// MPI 1.2.3 and EDC 4.5.6.
zvsim::fixtures::HostDescription cna_8021(const std::string& image);
// A 0x2432 with two functions and no table in flash.
zvsim::fixtures::HostDescription pair_2432();

// Lists the ports of the host; the test's semaphores, channels and lists
// are released at its end.
class FlashHost : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the image, describes the host, lists its ports with the load's
  // flash steps (or none).
  void use(const zvsim::fixtures::HostDescription& d, bool load_steps = true);
  std::string image_file(const Bytes& image, const std::string& name = "flash.bin");
  zv_priv_db* port(std::uint32_t instance);
  int open(std::uint32_t instance);
  // The adapter's flash as the simulator holds it.
  Bytes flash(std::size_t adapter = 0);
  void write_flash(std::uint64_t at, const Bytes& bytes, std::size_t adapter = 0);

  zvtest::TempDir dir_{"flash"};
  zvsim::fixtures::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  zvsim::fixtures::ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
  std::optional<zvsim::fixtures::ScopedHost> host_;
  zv::VirtualClock clock_;
};

}  // namespace flashtest
