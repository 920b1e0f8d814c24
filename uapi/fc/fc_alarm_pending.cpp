// Stand-ins for the alarm callback registration: "not applicable"
// (fc_pending.h), so a host learns that no callback was registered.
// TODO(pending): the alarm callbacks unit replaces this file.
#include "uapi/fc/fc_layer.h"
#include "uapi/fc/fc_pending.h"

extern "C" {

int FC_RegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK) { return fc_pending::answer(__func__); }
int FC_UnRegisterAlarmNotificationCallback(ZUAPI_ALARM_CALLBACK) { return fc_pending::answer(__func__); }

}  // extern "C"
