// Stand-in for the unified API's alarm forwarding; its owner replaces this file.
#include "core/pending_uapi.h"

extern "C" {

// TODO(pending): the alarm callback table of the unified API.
int FC_GenerateHostNotificationAlarm(int, int, int, const char*) { return -1; }

}  // extern "C"
