// The wait for a given asynchronous event, before the event machinery it
// reads is built.
#include "osd.h"
#include "targets.h"
#include "zv/export.h"

// TODO(pending): asynchronous events
ZV_API std::int32_t zvutil_WaitForAEN(SDMGT_HANDLE device, std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::uint32_t, std::uint32_t, std::uint32_t*) {
  // Events cannot be read yet: the answer the wait gives when retrieval fails.
  ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDSetSendTarget: AEN retrieval failed.\n");
  return -1;
}
