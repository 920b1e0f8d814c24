// The host's alarm callbacks and the Fibre Channel side of the staleness
// poll. The table has no lock: a host that registers while alarms can be
// raised serialises those calls itself.
#include "core/core.h"
#include "core/logmessage2.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/zuapi.h"

#define FCALARM_INFO(...) LogInfo("FCAlarm", __LINE__, __VA_ARGS__)

namespace {

constexpr int kRebuildRequested = -2;
constexpr int kNullOrAbsent = 2;

}  // namespace

extern "C" {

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

void FC_CorePollForAEN(void) {
  const int events = CoreHandleAEN();
  if (events == kRebuildRequested) FCALARM_INFO("FC_CorePollForAEN: CoreHandleAEN() requests a DB rebuild");
  const int states = CoreHandlePortStateChange();
  if (states == kRebuildRequested)
    FCALARM_INFO("FC_CorePollForAEN: CoreHandlePortStateChange() requests a DB rebuild");
  // The rebuild is the host's: it sees the flag and refreshes.
  if (events == kRebuildRequested || states == kRebuildRequested) {
    FCALARM_INFO("FC_CorePollForAEN: Rebuilding CoreDB - Notifying clients of change");
    guConfigChanged = 1;
  }
}

}  // extern "C"
