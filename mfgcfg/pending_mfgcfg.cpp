// Stand-ins for the services the manufacturing writers call before their
// own builders are in.
#include "cnaflash/fwarea/boardcfg.h"
#include "core/logmessage.h"

extern "C" {

// TODO(pending): the flash layout table builder of the firmware-area tables.
int updateFlashLayoutTableBuffer(SDMDevice*, const char*, std::uint8_t*, int, int) {
  TCLILogMessage(100, "updateFlashLayoutTableBuffer: not supported yet");
  return 121;
}

// TODO(pending): the PEP board configuration builder of the firmware-area tables.
int updatePEPBoardConfigBuffer(SDMDevice*, const char*, std::uint8_t*, int, int) {
  TCLILogMessage(100, "updatePEPBoardConfigBuffer: not supported yet");
  return 121;
}

// TODO(pending): the PEP board configuration builder of the firmware-area tables.
int GetPEPBoardConfigBufferFromFile(SDMDevice*, const char*, std::uint8_t*, int, int) {
  TCLILogMessage(100, "GetPEPBoardConfigBufferFromFile: not supported yet");
  return 121;
}

// TODO(pending): the FC board configuration writer of the firmware-area tables.
int ZMFGUpdateFCBoardConfigFromFileToHBAPort(SDMDevice*, const char*, int) {
  TCLILogMessage(100, "ZMFGUpdateFCBoardConfigFromFileToHBAPort: not supported yet");
  return 121;
}

}  // extern "C"
