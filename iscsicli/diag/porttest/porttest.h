#pragma once
// A port's connectivity checks: the ping dialog and its count and size
// validators, and the loopback test in its menu and command-line forms.
#include <cstdint>

#include "tcix/engine_abi.h"

// What one loopback run counted; both wrap after 65535.
struct loopbackTally_t {
  std::uint16_t success;
  std::uint16_t failure;
};

// Loopback test types as the device API takes them.
inline constexpr int kLoopbackInternal = 7;
inline constexpr int kLoopbackExternal = 8;
inline constexpr int kLoopbackWrapPlug = 0x10000;

extern "C" {

// The IPv6 source flag by the source choice the user typed (0-3).
extern const std::uint32_t V6_ADDRESS_FLAG[4];

int HBADIAG_validate_pingCountNumber_Numeric(int count);
int HBADIAG_validate_pingCountNumber(const char* text);
int HBADIAG_valideat_pingPacketSize_Numeric(int size);
int HBADIAG_valideat_pingPacketSize(const char* text);

int hbaDiag_loopbackTestByInst(int inst);
int hbaDiag_loopbackTestWithAll(int inst, int type, int stopOnError, int count);
int do_loopbackTest(SDMGT_HANDLE device, int type, int stopOnError, int count, loopbackTally_t* tally);


}  // extern "C"
