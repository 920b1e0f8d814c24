#pragma once
// What the core uses of the unified API: its alarm forwarding.
// TODO(pending): declared by the unified API's Fibre Channel layer once built.

extern "C" {

int FC_GenerateHostNotificationAlarm(int adapter, int event, int detail, const char* text);

}  // extern "C"

namespace zvcore {

// Where the stand-in forwards alarms meanwhile, so tests can see them.
// Returns the previous receiver; null puts the stand-in's own answer back.
using HostAlarm = int (*)(int adapter, int event, int detail, const char* text);
HostAlarm set_host_alarm(HostAlarm alarm);

}  // namespace zvcore
