// Stand-ins for the services the manufacturing writers call before their
// own builders are in.
#include "cnaflash/fwarea/boardcfg.h"
#include "core/logmessage.h"

extern "C" {

// TODO(pending): the FC board configuration writer of the firmware-area tables.
int ZMFGUpdateFCBoardConfigFromFileToHBAPort(SDMDevice*, const char*, int) {
  TCLILogMessage(100, "ZMFGUpdateFCBoardConfigFromFileToHBAPort: not supported yet");
  return 121;
}

}  // extern "C"
