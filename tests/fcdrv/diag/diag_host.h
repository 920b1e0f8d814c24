#pragma once
// Simulated hosts for the counter, diagnostics and board tests, and a
// fixture that lists and opens their ports as the library load would. Time
// is virtual, so the long waits of the tests cost nothing and can be read
// back.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tempdir.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"

struct zv_priv_db;

namespace diagtest {

using zvsim::fixtures::Adapter;
using zvsim::fixtures::Function;
using zvsim::fixtures::HostDescription;
using zvsim::fixtures::Json;

// A Fibre Channel function whose names end in n.
Function fc(const std::string& id, int n);
// An adapter of the chip with that one function, at its own PCI slot.
Adapter one_port(std::uint16_t device, const Function& f, int slot);

// Four ports, instances in this order: 0 a 0x2532, 1 a 0x2071, 2 a virtual
// port on it, 3 a 0x2432, 4 a 0x8044. Each function's described objects
// ("stats", "diag", "board") come from the arguments by function id.
struct Extras {
  Json p25 = Json::object();
  Json p27 = Json::object();
  Json p24 = Json::object();
  Json p44 = Json::object();
};
HostDescription four_chips(const Extras& extras = {});

// A fault answering status, after that many normal answers.
inline zvsim::CallbackFault status_fault(std::uint32_t status, std::uint32_t after = 0) {
  zvsim::CallbackFault f;
  f.status = status;
  f.after = after;
  return f;
}

inline constexpr int kPort2532 = 1;  // handles
inline constexpr int kPort2071 = 2;
inline constexpr int kVport2071 = 3;
inline constexpr int kPort2432 = 4;
inline constexpr int kPort8044 = 5;

class DiagHost : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Describes the host, lists its ports and opens each: the handle of
  // instance i is i + 1.
  void use(const HostDescription& d);
  // Lists and opens the ports again, as the next load would; the simulated
  // host keeps what it holds.
  void reload();
  zv_priv_db* port(std::uint32_t instance);
  // Virtual milliseconds slept since the last call.
  std::uint64_t slept_ms();

  zvtest::TempDir dir_{"diag"};
  zvsim::fixtures::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  zvsim::fixtures::ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
  std::optional<zvsim::fixtures::ScopedHost> host_;
  zv::VirtualClock clock_;
  std::uint64_t slept_from_ = 0;
};

}  // namespace diagtest
