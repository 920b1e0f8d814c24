// Stand-ins for the switch operations until they are built; their owner
// replaces this file.
#include "fabric/pending_switch.h"

namespace {

// The switch library's answer for an operation it does not offer.
constexpr int kCommandNotSupported = 4;
constexpr int kBeaconUndetermined = 100;

}  // namespace

extern "C" {

// TODO(pending): the switch operations (connection through the switch
// library and the beacon read).
int SwitchGetBeacon(SwitchLoginInfo*, std::uint32_t*) { return kCommandNotSupported; }

// TODO(pending): the switch operations.
int MapBeaconState(std::uint32_t) { return kBeaconUndetermined; }

}  // extern "C"

extern "C" {

// TODO(pending): the switch operations' address parser; until it is built
// no switch address is taken.
int validate_ip(const char*) { return kCommandNotSupported; }
int parse_inetaddr(const char*) { return 529; }

}  // extern "C"
