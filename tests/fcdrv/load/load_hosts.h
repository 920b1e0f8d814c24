#pragma once
// A fixture that runs the library through its own entry points on a
// simulated host, and removes at its end whatever a test left loaded, open
// or created: the load, the semaphores, the database file, the debug mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zvsim/fixtures.h"

namespace loadtest {

class LoadedHost : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves the described host from now on (the demo host until then).
  void use(const zvsim::fixtures::HostDescription& d);
  // Opens every listed port through SDOpenDevice; the handles by instance.
  std::vector<std::int32_t> open_all();
  // The database file under the system root.
  static std::string database_path();
  // Nothing of a load is left: no channel, record, mapping or thread.
  static void expect_nothing_loaded();

  zvtest::TempDir dir_{"load"};
  zvsim::fixtures::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  zvsim::fixtures::ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
  std::optional<zvsim::fixtures::ScopedHost> host_;
};

}  // namespace loadtest
