// The host's alarm callbacks. The table has no lock: a host that registers
// while alarms can be raised serialises those calls itself. The core raises
// its alarms here, so this unit leans on nothing of the API's lifecycle.
#include "core/logmessage2.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/zuapi.h"

namespace {

constexpr int kNullOrAbsent = 2;

}  // namespace

extern "C" {

// Cleared by ZUAPI_Initialize, except when it refreshes.
ZUAPI_ALARM_CALLBACK gAlarmCallbacks[kZuapiAlarmSlots] = {};

int FC_RegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback) {
  ProfilerBracket profile("FC_RegisterAlarmNotificationCallback");
  if (callback == nullptr) return kNullOrAbsent;
  // Looked for everywhere first: a callback stored twice would be called
  // twice per alarm.
  for (ZUAPI_ALARM_CALLBACK slot : gAlarmCallbacks)
    if (slot == callback) return 0;
  for (ZUAPI_ALARM_CALLBACK& slot : gAlarmCallbacks) {
    if (slot == nullptr) {
      slot = callback;
      return 0;
    }
  }
  return -1;
}

int FC_UnRegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK callback) {
  ProfilerBracket profile("FC_UnRegisterAlarmNotificationCallback");
  if (callback == nullptr) return kNullOrAbsent;
  for (ZUAPI_ALARM_CALLBACK& slot : gAlarmCallbacks) {
    if (slot == callback) {
      slot = nullptr;
      return 0;
    }
  }
  return kNullOrAbsent;
}

int FC_GenerateHostNotificationAlarm(int number, int code, int value, const char* text) {
  ProfilerBracket profile("FC_GenerateHostNotificationAlarm");
  // Read slot by slot: a callback may change the slots not yet visited.
  for (int i = 0; i < kZuapiAlarmSlots; ++i) {
    const ZUAPI_ALARM_CALLBACK callback = gAlarmCallbacks[i];
    if (callback != nullptr)
      callback(static_cast<std::uint32_t>(number), static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(value),
               text);
  }
  return 0;
}

}  // extern "C"
