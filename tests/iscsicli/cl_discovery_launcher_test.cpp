// The target and discovery commands reached through the outside program on
// the demo host: its argument checks and a display, each its own process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "program.h"

using ::testing::HasSubstr;

namespace {

TEST(Cl122cLauncher, TargetCommandsThroughTheProgram) {
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* output;
  } cases[] = {
      {{"-pdt"}, 103, "No HBA was specified.\n"},
      {{"-stadd", "0"}, 100, "No IPAddress was specified.\n"},
      {{"-tc", "0", "0", "TGTPORT"}, 116, ""},
      {{"-ts"}, 0, "inst 0 No targets to display\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    EXPECT_EQ(zvtest::run_program(ZVITCLI, c.words, &out), c.result) << name << "\n" << out;
    EXPECT_THAT(out, HasSubstr(c.output)) << name;
  }
}

}  // namespace
