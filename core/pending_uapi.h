#pragma once
// What the core uses of the unified API: its alarm forwarding.
// TODO(pending): declared by the unified API's Fibre Channel layer once built.

extern "C" {

int FC_GenerateHostNotificationAlarm(int adapter, int event, int detail, const char* text);

}  // extern "C"
