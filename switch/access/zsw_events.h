#pragma once
// Switch notifications: the table of notification kinds, the registration
// group, parsing a notification into an event, its acknowledgement, and the
// handler thread that hands events to the caller's callback.
#include <cstdint>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_smlmsg.h"
#include "zsw_threads.h"

typedef struct zsw_notification_entry_s {
  int eventCode;
  const char* cmd;
  std::uint32_t fwVersion;
  int required;
  ZSW_SWITCHFEATURE_T feature;
} ZSW_NOTIFICATION_ENTRY_T;

extern const ZSW_NOTIFICATION_ENTRY_T notificationTable[];
extern const int notificationTableSize;

// Answers 0 when the switch has the feature (as zsw_connCheckFeature does).
typedef ZSW_RESULT_T (*ZSW_FEATURE_CHECK_T)(void* context, ZSW_SWITCHFEATURE_T feature);

// The registration group for a switch of this revision, WWN and features.
ZSW_RESULT_T zsw_enBuildRegistrationMg(std::uint32_t revision, const std::uint8_t* wwn, ZSW_FEATURE_CHECK_T hasFeature,
                                       void* context, ZSW_EVENTREGISTRATION_T kind, ZSW_SML_MSGGROUP_T** group);
ZSW_RESULT_T zsw_smlGetEventRegistrationMg(ZSW_CONNECTION_T* connection, ZSW_EVENTREGISTRATION_T kind,
                                           ZSW_SML_MSGGROUP_T** group);
ZSW_RESULT_T zsw_smlRegisterForEvents(ZSW_CONNECTION_T* connection, ZSW_EVENTREGISTRATION_T kind);

ZSW_RESULT_T zsw_enParseEvent(const void* frame, int size, ZSW_EVENTOBJ_T* event);
// response holds sizeof(ZSW_STRING_T) characters.
ZSW_RESULT_T zsw_enGetEventResponse(const ZSW_EVENTOBJ_T* event, char* response);
ZSW_RESULT_T zsw_enIsRegistered(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T* registered);
// Calls back with the derived attribute-change copy first (codes 31 and 32
// as 8, 33 to 37 as 11, 38 to 42 as 12), then with the event itself.
void zsw_enDeliverEvent(ZSW_SWITCH_HANDLE_T handle, const ZSW_EVENT_T* event, ZSW_EVENT_CALLBACK_T callback,
                        void* data);
int EventHandlerFunction(ZSW_THREAD_T* thread, void* connection, int* done);
