// The VPD item through the outside program on the demo host: the engine
// reaches the main library's printer at run time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "built.h"
#include "program.h"
#include "scripted_console.h"

using ::testing::HasSubstr;

namespace {

TEST(VpdItemProgram, HbaLevelMenuShowsTheFirstPortsVpd) {
  zvtest::ScriptedConsole console("3\n6\nE\nE\n");
  std::string out;
  const int result = zvtest::run_program(ZVITCLI, {}, &out);
  EXPECT_EQ(result, 0) << out;
  // The first port of the demo host is an older chip: the fixed block.
  EXPECT_THAT(out, HasSubstr("enter selection: Product Description : "));
  EXPECT_THAT(out, HasSubstr("\nBrand Field         : "));
}

}  // namespace
