// Stand-in for the device-management library's version call; remove this file
// when that library exports it.
#include "core/pending_sdm.h"

extern "C" {

// TODO(pending): SDGetVersion of the Fibre Channel device-management library.
std::uint32_t SDGetVersion(char*, std::uint32_t) { return 0x20000066; }

}  // extern "C"
