// The network and boot-code commands through the outside program on the
// demo host: the command table reaches each handler and the program exits
// with its result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "built.h"
#include "program.h"

using ::testing::HasSubstr;

namespace {

TEST(Cl122bZvitcli, CommandLines) {
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* output;  // a line the output holds
  } cases[] = {
      // The demo host's ports carry no address blocks: no IPv6.
      {{"-netconf6", "0", "-IPRRA", "on"}, 131, "Loading iSCSI Instance: 4 "},
      {{"-isnsinfo", "0", "1"}, 100, "Suspected umber of parameters (2)\n"},
      {{"-isnstable", "0"}, 0, "=== inst 0 iSNS"},
      {{"-tb"}, 0, "\ninst 0 *** Bootable Target(s) ***\n"},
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
