#pragma once
// The switch command record of the command line: the login and the new
// address and password settings of a Fibre Channel switch, read by the
// switch operations.
#include <cstdint>

extern "C" {

typedef struct SwitchCommandInfo {
  // The switch address; the new one for an address change.
  char IPAddress[256];
  char NetMask[256];
  char Gateway[256];
  char UserName[16];
  char Password[21];
  // Filled from the switch's attributes before an address change.
  std::uint8_t SwitchWWN[8];
  // The login of a password change.
  char PwdUserName[16];
  char CurrentPassword[21];
  char NewPassword[21];
  // The address before an address change.
  char PrevIPAddress[256];
} SwitchCommandInfo;

}  // extern "C"
