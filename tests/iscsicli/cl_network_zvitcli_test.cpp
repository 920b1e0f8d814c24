// The network and boot-code commands through the outside program on the
// demo host: the command table reaches each handler and the program exits
// with its result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvitcli_run.h"

namespace {

TEST(NetworkCommandsProgram, CommandLines) {
  zvitcli::expect_cases({
      // The demo host's ports carry no address blocks: no IPv6.
      {{"-netconf6", "0", "-IPRRA", "on"}, 131, "Loading iSCSI Instance: 4 "},
      {{"-isnsinfo", "0", "1"}, 100, "Suspected umber of parameters (2)\n"},
      {{"-isnstable", "0"}, 0, "=== inst 0 iSNS"},
      {{"-tb"}, 0, "\ninst 0 *** Bootable Target(s) ***\n"},
  });
}

}  // namespace
