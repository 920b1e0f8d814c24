#pragma once
// The information, state and diagnostic commands' own routines that other
// units (the detailed report, the tests) reach beyond the command tables.
#include <cstdint>

#include "tcix/engine_abi.h"

// One row of the device API's status codes the "-sdmrc" command walks.
struct SDReturnCodeDesc {
  const char* name;
  std::uint32_t code;
};

inline constexpr std::uint32_t kReturnCodeTableEnd = 0xEEEEEEEEu;
inline constexpr int kReturnCodeRows = 118;

extern "C" {

// The 118 rows in order, ended by a row with a null name.
const SDReturnCodeDesc* SDGetReturnCodeDescription(void);

// Port information: adapter, port and network settings of one slot.
int pinfo_implementation(int instance);

// The detailed report's parts.
int zinfo_implementation_sys(void);
int zinfo_implementation_port(int instance);

// Per-port functions of "-btime", "-isready" and "-mytest" (the no-op
// `test_test` is with the other exported no-ops).
int displayBootTime_Implementation(int instance);
int cl_is_port_ready_implementation(int instance);
int cl_mytest_implementation(int instance);

// The state texts of the firmware state record; `out` holds 128 bytes.
char* getFWStateDesc(std::uint16_t state, char* out);
char* getDHCPStateDesc(std::uint16_t state, char* out);
char* getLinkStatusDesc(std::uint16_t status, char* out);

}  // extern "C"
