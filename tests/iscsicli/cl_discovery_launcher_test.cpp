// The target and discovery commands reached through the outside program on
// the demo host: its argument checks and a display, each its own process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvitcli_run.h"

namespace {

TEST(DiscoveryCommandsProgram, TargetCommandsThroughTheProgram) {
  zvitcli::expect_cases({
      {{"-pdt"}, 103, "No HBA was specified.\n"},
      {{"-stadd", "0"}, 100, "No IPAddress was specified.\n"},
      {{"-tc", "0", "0", "TGTPORT"}, 116, ""},
      {{"-ts"}, 0, "inst 0 No targets to display\n"},
  });
}

}  // namespace
