// Stand-in for the unified API's alarm forwarding; its owner replaces this file.
#include "core/pending_uapi.h"

#include <utility>

namespace {

zvcore::HostAlarm g_hostAlarm = nullptr;

}  // namespace

namespace zvcore {

HostAlarm set_host_alarm(HostAlarm alarm) { return std::exchange(g_hostAlarm, alarm); }

}  // namespace zvcore

extern "C" {

// TODO(pending): the alarm callback table of the unified API.
int FC_GenerateHostNotificationAlarm(int adapter, int event, int detail, const char* text) {
  return g_hostAlarm != nullptr ? g_hostAlarm(adapter, event, detail, text) : -1;
}

}  // extern "C"
