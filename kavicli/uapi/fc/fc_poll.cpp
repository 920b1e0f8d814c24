// The Fibre Channel side of the host's staleness poll: the core's event and
// port-state handling, which may raise alarms on the way.
#include "core/core.h"
#include "core/logmessage2.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/zuapi.h"

#define FCPOLL_INFO(...) LogInfo("FCPoll", __LINE__, __VA_ARGS__)

namespace {

constexpr int kRebuildRequested = -2;

}  // namespace

extern "C" {

void FC_CorePollForAEN(void) {
  const int events = CoreHandleAEN();
  if (events == kRebuildRequested) FCPOLL_INFO("FC_CorePollForAEN: CoreHandleAEN() requests a DB rebuild");
  const int states = CoreHandlePortStateChange();
  if (states == kRebuildRequested)
    FCPOLL_INFO("FC_CorePollForAEN: CoreHandlePortStateChange() requests a DB rebuild");
  // The rebuild is the host's: it sees the flag and refreshes.
  if (events == kRebuildRequested || states == kRebuildRequested) {
    FCPOLL_INFO("FC_CorePollForAEN: Rebuilding CoreDB - Notifying clients of change");
    guConfigChanged = 1;
  }
}

}  // extern "C"
