#pragma once
// What the fabric refresh uses of the switch operations: the login record
// and the beacon read.
// TODO(pending): declared by the switch operations once built; their owner
// replaces this file.
#include <cstdint>

extern "C" {

typedef struct SwitchLoginInfo {
  char IPAddress[256];
  char UserName[16];
  char Password[21];
} SwitchLoginInfo;

// Connects with the login, reads the switch's beacon status (1 on, 2 off)
// and disconnects: 0, or the switch library's result.
int SwitchGetBeacon(SwitchLoginInfo* login, std::uint32_t* status);
// The engine's beacon state of a switch beacon status: 1 on, 0 off, 100
// undetermined.
int MapBeaconState(std::uint32_t status);
// The dotted-address shape check and the IPv4 conversion of an address
// text: 0 / the address, or 529.
int validate_ip(const char* text);
int parse_inetaddr(const char* text);

}  // extern "C"
