// The discovery menu through the outside program of the iSCSI engine on the
// demo host: reached from the target menu, its items listed, and left again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "built.h"
#include "program.h"
#include "scripted_console.h"

using ::testing::HasSubstr;

namespace {

TEST(SendTargetDiscoveryProgram, TheDiscoveryMenuIsReachedAndLeft) {
  // Port level (4), targets (7), discovery (10), its send targets (1), then
  // out of every menu.
  zvtest::ScriptedConsole console("4\n7\n10\n1\ne\ne\ne\ne\n");
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVITCLI, {}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Target Discovery Menu"));
  EXPECT_THAT(out, HasSubstr("Mark Send Target for re-discovery"));
  EXPECT_THAT(out, HasSubstr("\n15. Exit\nenter selection: \nWarning: No targets to display.\n"));
}

}  // namespace
