// Stand-ins for the board and feature configuration unit's PEP readers;
// each answers "not supported on this adapter", never success.
#include "optrom/crbpep.h"

extern "C" {

// TODO(pending): board, feature and MPI configuration: the PEP region check.
int GetAdapterPEPBrdCfgVersion(const std::uint8_t*, PEPBrdCfgVersion*, int) { return 121; }
// TODO(pending): board, feature and MPI configuration: the PEP file reader.
int ReadPEPBoardConfigBufferFromFile(SDMDevice*, const char*, PEPBrdCfgVersion*, int) { return 121; }

}  // extern "C"
