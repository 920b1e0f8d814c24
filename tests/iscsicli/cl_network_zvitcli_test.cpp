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

// The demo host's second-generation ports have a driver that serves address
// control blocks, its older ports one that does not: both roads show.
TEST(NetworkCommandsProgram, AddressControlBlocksOnOneBoardAndNotTheOther) {
  zvitcli::expect_cases({
      {{"-acb", "0"}, 0, "ACB is NOT supported for port instance 0\n"},
      {{"-acb", "1"}, 0, "ACB is NOT supported for port instance 1\n"},
      {{"-acb", "2"}, 0, "ACB is supported for port instance 2\n"},
      {{"-acb", "5"}, 0, "ACB is supported for port instance 5\n"},
  });
}

}  // namespace
