// Switch notifications and the caller's event callback.
#include "zsw_events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"

namespace {

// Registers with a switch for its notifications, turns incoming ones into event objects and
// acknowledgements, and feeds them to the caller's callback. One table drives both directions:
// registration builds a command per suitable row and puts the row's event code at the front of the
// tag, and parsing and acknowledging read the code back from the tag. Events are taken from the
// connection's queue on its handler thread, which calls the callback. Registering therefore stores
// the callback and starts that thread before the switch is asked to send. The public entry points
// need the platform bit below.
constexpr std::uint32_t kPlatformSml = 0x20;

}  // namespace

// Columns are event code, command prefix, lowest revision that gets the row, required flag and
// needed feature. Codes must stay unique, because acknowledgements look a row up by code alone:
// rows 1 and 13 share the same command text, so the text cannot tell them apart. Row order only
// sets the order of commands in the group.
const ZSW_NOTIFICATION_ENTRY_T notificationTable[] = {
    {1, "Notify.UserPort.StateChange", 0, 0, ZSW_SF_NONE},
    {2, "Notify.Topology.OperChange", 0, 0, ZSW_SF_NONE},
    {3, "Notify.Zoning.Change", 0, 0, ZSW_SF_NONE},
    {4, "Notify.Zoning.ConfigChange", 0, 0, ZSW_SF_NONE},
    {5, "Notify.Zoning.MergedAuto", 0, 0, ZSW_SF_NONE},
    {6, "Notify.NameServer.OperChange", 0, 0, ZSW_SF_NONE},
    {7, "Notify.Eport.OperChange", 0, 0, ZSW_SF_NONE},
    {31, "Notify.Switch.StateChange", 0, 0, ZSW_SF_NONE},
    {32, "Notify.Switch.OperChange", 0, 0, ZSW_SF_NONE},
    {9, "Notify.Switch.ConfigChange", 0, 0, ZSW_SF_NONE},
    {10, "Notify.Switch.ResetAlarm", 0, 0, ZSW_SF_NONE},
    {14, "Notify.UserPort.OperChange", 0, 0, ZSW_SF_NONE},
    {13, "Notify.UserPort.StateChange", 0, 0, ZSW_SF_NONE},
    {15, "Notify.UserPort.ConfigChange", 0, 0, ZSW_SF_NONE},
    {19, "Notify.UserPort.LoopbackDone", 0, 0, ZSW_SF_NONE},
    {16, "Notify.System.ConfigChange", 0, 1, ZSW_SF_NONE},
    {17, "Notify.Snmp.ConfigChange", 0, 0, ZSW_SF_NONE},
    {49, "Notify.Switch.DomainIDChange", 0, 1, ZSW_SF_NONE},
    {20, "Notify.Link.OperChange", 0x01030025, 0, ZSW_SF_NONE},
    {21, "Notify.Zoning.MergeAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {22, "Notify.Eport.ConvergeAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {23, "Notify.Switch.AccessAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {25, "Notify.Switch.GenericAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {33, "Notify.Chassis.OperChange", 0x01030025, 0, ZSW_SF_NONE},
    {34, "Notify.Chassis.PsBadAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {35, "Notify.Chassis.PsOkAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {36, "Notify.Chassis.FanBadAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {37, "Notify.Chassis.FanOkAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {38, "Notify.Blade.OperChange", 0x01030025, 0, ZSW_SF_NONE},
    {40, "Notify.Blade.OverheatAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {41, "Notify.Blade.OverwarmAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {42, "Notify.Blade.TempOkAlarm", 0x01030025, 0, ZSW_SF_NONE},
    {24, "Notify.NameServerAll.OperChange", 0x01050000, 0, ZSW_SF_NONE},
    {26, "Notify.Switch.GenericEvent", 0x01050000, 0, ZSW_SF_NONE},
    {27, "Notify.Blade.ConfigChange", 0x01050000, 0, ZSW_SF_NONE},
    {39, "Notify.Blade.StateChange", 0x01050000, 0, ZSW_SF_NONE},
    {28, "Notify.Blade.InsertedAlarm", 0x01050000, 0, ZSW_SF_NONE},
    {29, "Notify.Blade.RemovedAlarm", 0x01050000, 0, ZSW_SF_NONE},
    {30, "Notify.UserPort.CounterClear", 0x01050000, 0, ZSW_SF_NONE},
    {45, "Notify.Fdmi.Hba.EntriesCleared", 0x03000000, 0, ZSW_SF_NONE},
    {46, "Notify.Fdmi.Hba.EntryAdded", 0x03000000, 0, ZSW_SF_NONE},
    {48, "Notify.Fdmi.Hba.EntryDeleted", 0x03000000, 0, ZSW_SF_NONE},
    {47, "Notify.Fdmi.Hba.EntryChanged", 0x03000000, 0, ZSW_SF_NONE},
    {51, "Notify.Switch.TimezoneChanged", 0x05000000, 0, ZSW_SF_NONE},
    {53, "Notify.Switch.ClishComplete", 0x05000000, 0, ZSW_SF_NONE},
    {54, "Notify.Switch.SupportComplete", 0x05000000, 0, ZSW_SF_NONE},
    {55, "Notify.UserPort.MediaSpeedAlarm", 0x05000000, 0, ZSW_SF_NONE},
    {56, "Notify.Radius.ConfigChange", 0x05000000, 0, ZSW_SF_RADIUS},
    {57, "Notify.Services.ConfigChange", 0x05000000, 0, ZSW_SF_SERVICES},
    {43, "Notify.Security.Change", 0x04000000, 0, ZSW_SF_NONE},
    {44, "Notify.Security.ConfigChange", 0x04000000, 0, ZSW_SF_NONE},
    {50, "Notify.Switch.AccountChange", 0x02000000, 0, ZSW_SF_NONE},
    {58, "Notify.Switch.FCPing", 0x06000000, 0, ZSW_SF_FC_PING},
    {59, "Notify.Switch.FCTrace", 0x06000000, 0, ZSW_SF_FC_TRACEROUTE},
    {60, "Notify.Port.TestDone", 0x60000000, 0, ZSW_SF_BLADED},
    {61, "Notify.Blade.TestDone", 0x06000000, 0, ZSW_SF_BLADED},
    {62, "Notify.Switch.TestDone", 0x06000000, 0, ZSW_SF_BLADED},
    {63, "Notify.IPort.ConfigChange", 0x06020000, 0, ZSW_SF_GWTOLM},
    {64, "Notify.IPort.OperChange", 0x06020000, 0, ZSW_SF_GWTOLM},
    {65, "Notify.IPort.IPPing", 0x06020000, 0, ZSW_SF_GWTOLM},
    {66, "Notify.Chassis.FTFailoverAlarm", 0x06060000, 1, ZSW_SF_CPUFAILOVER},
    {67, "Notify.Switch.FaultChange", 0x06060100, 1, ZSW_SF_ENH_FAULT_MON},
};
const int notificationTableSize = static_cast<int>(sizeof notificationTable / sizeof notificationTable[0]);

// Builds one SML set group holding a command for each table row that passes the revision, feature
// and kind filters. The feature test comes in as a function with its context, so nothing here
// needs a connection. On success the caller owns the group and frees it; when adding a command
// fails, the group is freed here and the pointer nulled.
ZSW_RESULT_T zsw_enBuildRegistrationMg(std::uint32_t revision, const std::uint8_t* wwn, ZSW_FEATURE_CHECK_T hasFeature,
                                       void* context, ZSW_EVENTREGISTRATION_T kind, ZSW_SML_MSGGROUP_T** group) {
  if (wwn == nullptr || hasFeature == nullptr || group == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
  if (*group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // Eight bytes as two hex digits each, plus the terminator.
  char wwnText[17];
  zsw_ByteToStr(wwnText, wwn, 8);
  const char* reg = kind == ZSW_ER_DEREGISTER ? "False" : "True";
  for (int i = 0; i < notificationTableSize; ++i) {
    const ZSW_NOTIFICATION_ENTRY_T& row = notificationTable[i];
    // A row with 0 passes for every revision, while one with 0x01050000 is left out for a switch
    // at 0x01030025. Testing this first also spares the feature check for rows that are too new.
    if (revision < row.fwVersion) continue;
    // Any result but success drops the row, so a feature check that fails for another reason
    // counts as a missing feature.
    if (row.feature != ZSW_SF_NONE && hasFeature(context, row.feature) != ZSW_SUCCESS) continue;
    if (kind == ZSW_ER_REGISTER_REQUIRED && row.required != 1) continue;
    // Required rows are never deregistered: a switch keeps sending codes such as 16 and 49 after
    // the caller has signed off.
    if (kind == ZSW_ER_DEREGISTER && row.required != 0) continue;
    char command[sizeof(ZSW_SML_STR)];
    // Row 3 gives "Notify.Zoning.Change.3_<wwn>.Ack.True.Reg.True", with the WWN text in place of
    // <wwn>. The tag is the field "3_<wwn>"; its leading digits are what the event parser and the
    // acknowledgement read.
    std::snprintf(command, sizeof command, "%s.%d_%s.Ack.True.Reg.%s", row.cmd, row.eventCode, wwnText, reg);
    const ZSW_RESULT_T rc = zsw_smlMgAddCommand(*group, command);
    if (rc != ZSW_SUCCESS) {
      zsw_smlMgFree(*group);
      *group = nullptr;
      return rc;
    }
  }
  return ZSW_SUCCESS;
}

namespace {

// Adapts the connection's feature check to the builder's callback type; the context passed along
// with it must be the connection.
ZSW_RESULT_T connectionFeature(void* connection, ZSW_SWITCHFEATURE_T feature) {
  return zsw_connCheckFeature(static_cast<ZSW_CONNECTION_T*>(connection), feature);
}

}  // namespace

// Fills the builder's inputs from the connection's identity. Without a WWN no tag can be formed,
// so that error ends the call before any group exists.
ZSW_RESULT_T zsw_smlGetEventRegistrationMg(ZSW_CONNECTION_T* connection, ZSW_EVENTREGISTRATION_T kind,
                                           ZSW_SML_MSGGROUP_T** group) {
  if (connection == nullptr || group == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::uint8_t wwn[8] = {};
  const ZSW_RESULT_T rc = zsw_connGetWWN(connection, wwn);
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_enBuildRegistrationMg(zsw_connGetRevision(connection), wwn, connectionFeature, connection, kind, group);
}

// Sends the registration group and succeeds only if the exchange worked and the replies in the
// group verify too. The group is freed whatever the outcome; when building fails there is none to
// free.
ZSW_RESULT_T zsw_smlRegisterForEvents(ZSW_CONNECTION_T* connection, ZSW_EVENTREGISTRATION_T kind) {
  ZSW_SML_MSGGROUP_T* group = nullptr;
  ZSW_RESULT_T rc = zsw_smlGetEventRegistrationMg(connection, kind, &group);
  if (rc != ZSW_SUCCESS) return rc;
  rc = zsw_smlMgExchange(connection, group, 5000);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group);
  zsw_smlMgFree(group);
  return rc;
}

// Splits a notification frame into source, text and tag, and derives the event code from the tag.
// On a parse failure the parser's error is returned and the code is set to ZSW_EVENT_UNKNOWN,
// whereas a readable frame with an unusable code counts as ZSW_EVENT_OTHER.
ZSW_RESULT_T zsw_enParseEvent(const void* frame, int size, ZSW_EVENTOBJ_T* event) {
  if (event == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(event, 0, sizeof *event);
  ZSW_SML_STR tag;
  ZSW_EVENTSOURCE_T& source = event->Event.Source;
  const ZSW_RESULT_T rc =
      zsw_smlParseNotification(frame, size, tag, &source.Chassis, &source.Blade, &source.Port, event->Event.Text);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_enParseEvent", "ParseNotification Failed");
    event->Event.Code = ZSW_EVENT_UNKNOWN;
    return rc;
  }
  long code = 0;
  // Stops at the first non-digit, so "31_..." gives 31. The limit of 1000 prevents overflow on
  // long digit runs: "99999" stops at 9999, which the range check below then rejects.
  for (const char* p = tag; *p >= '0' && *p <= '9' && code < 1000; ++p) code = code * 10 + (*p - '0');
  // A tag without leading digits leaves 0 and so also becomes ZSW_EVENT_OTHER.
  event->Event.Code = code >= 1 && code <= 254 ? static_cast<ZSW_EVENTCODE_T>(code) : ZSW_EVENT_OTHER;
  zsw_charcpy(event->Tag, static_cast<int>(sizeof event->Tag), tag, static_cast<int>(std::strlen(tag)));
  return ZSW_SUCCESS;
}

// Builds the command that acknowledges an event, repeating the switch's own tag behind the row's
// command prefix. The response buffer must hold sizeof(ZSW_STRING_T) bytes. It is emptied first,
// so it stays an empty string when the tag is refused or its code is not in the table.
ZSW_RESULT_T zsw_enGetEventResponse(const ZSW_EVENTOBJ_T* event, char* response) {
  if (event == nullptr || response == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  response[0] = '\0';
  // The extra byte guarantees a terminator even if the tag fills its whole field.
  char tag[sizeof event->Tag + 1];
  std::memcpy(tag, event->Tag, sizeof event->Tag);
  tag[sizeof event->Tag] = '\0';
  // The switch's tag goes back as one field of the acknowledgement: a dot
  // would move the fields after it, a separator split the command.
  if (std::strchr(tag, '.') != nullptr || zsw_smlCheckValue(tag, -1) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_enCreateEventResponse", "Event tag not acknowledged: not one field");
    return ZSW_ERR_INVALID_RESPONSE;
  }
  // Conversion ends at the underscore, so "49_..." looks up code 49.
  const long code = std::strtol(tag, nullptr, 0);
  for (int i = 0; i < notificationTableSize; ++i) {
    if (notificationTable[i].eventCode != code) continue;
    std::snprintf(response, sizeof(ZSW_STRING_T), "%s.%s.Ack.True.Reg.True", notificationTable[i].cmd, tag);
    return ZSW_SUCCESS;
  }
  zsw__trace(ZSW_TRACE_WARNINGS, "zsw_enCreateEventResponse",
             zsw_sprintf("Invalid Event Tag: \"%s\", not acknowleged", tag));
  return ZSW_ERR_FAILED;
}

// Tells whether the handler thread exists, without asking the switch. A null connection reads as
// not registered, and the call succeeds either way.
ZSW_RESULT_T zsw_enIsRegistered(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T* registered) {
  if (registered != nullptr) *registered = connection != nullptr ? zsw_connHasEventHandler(connection) : ZSW_FALSE;
  return ZSW_SUCCESS;
}

// Hands one event to the callback, which runs on the calling thread. Without a callback the event
// is dropped silently.
void zsw_enDeliverEvent(ZSW_SWITCH_HANDLE_T handle, const ZSW_EVENT_T* event, ZSW_EVENT_CALLBACK_T callback,
                        void* data) {
  if (event == nullptr || callback == nullptr) return;
  ZSW_EVENTCODE_T derived = ZSW_EVENT_UNKNOWN;
  // Events of these groups are announced twice, first under a general code and then under their
  // own: code 34 arrives as ZSW_EVENT_CHASSIS_ATTR_CHANGE and then as 34, while code 20 arrives
  // once.
  if (event->Code == 31 || event->Code == 32) derived = ZSW_EVENT_SWITCH_ATTR_CHANGE;
  else if (event->Code >= 33 && event->Code <= 37) derived = ZSW_EVENT_CHASSIS_ATTR_CHANGE;
  else if (event->Code >= 38 && event->Code <= 42) derived = ZSW_EVENT_BLADE_ATTR_CHANGE;
  // Each call gets a copy of its own: the callback may change it.
  auto copy = std::make_unique<ZSW_EVENT_T>();
  if (derived != ZSW_EVENT_UNKNOWN) {
    std::memcpy(copy.get(), event, sizeof *copy);
    copy->Code = derived;
    callback(handle, copy.get(), data);
  }
  // Copied afresh from the source, since the first call may have altered the buffer and its code
  // was replaced.
  std::memcpy(copy.get(), event, sizeof *copy);
  callback(handle, copy.get(), data);
}

// Body of the handler thread: each call handles at most one event. It returns 1 and leaves done at
// 0 even when nothing arrived, so a quiet queue looks the same as a delivered event.
int EventHandlerFunction(ZSW_THREAD_T* thread, void* connection, int* done) {
  (void)thread;
  if (done != nullptr) *done = 0;
  auto* conn = static_cast<ZSW_CONNECTION_T*>(connection);
  ZSW_EVENTOBJ_T* event = nullptr;
  // The short wait bounds how long one call sits on an empty queue.
  if (zsw_connWaitForEvent(conn, 100, &event) != ZSW_SUCCESS || event == nullptr) return 1;
  ZSW_EVENT_CALLBACK_T callback = nullptr;
  void* data = nullptr;
  // Fetched anew for each event, so a callback replaced meanwhile takes effect with the next one.
  // The event belongs to this function once taken and is freed even if no callback can be read.
  if (zsw_connGetEventCallback(conn, &callback, &data) == ZSW_SUCCESS)
    zsw_enDeliverEvent(conn, &event->Event, callback, data);
  std::free(event);
  return 1;
}

ZSW_RESULT_T zsw_enRegisterForEvents(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_EVENT_CALLBACK_T callback, void* data) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Stored before the thread starts, so the handler's first event already finds it. It is set even
  // when the platform check below refuses the call.
  zsw_connSetEventCallback(hSwitch, callback, data);
  if ((zsw_connGetPlatform(hSwitch) & kPlatformSml) == 0) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // The handler runs before the switch is asked to send, so events that follow the registration at
  // once already have a consumer.
  const ZSW_RESULT_T rc = zsw_connStartEventHandler(hSwitch, EventHandlerFunction);
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_smlRegisterForEvents(hSwitch, ZSW_ER_REGISTER_ALL);
}

// Reverses registration: the switch is told first, then the handler thread is stopped. It must not
// be called from the event callback, since the handler thread cannot stop itself.
ZSW_RESULT_T zsw_enDeregisterForEvents(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if ((zsw_connGetPlatform(hSwitch) & kPlatformSml) == 0) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // The result is ignored on purpose of order: the handler must be stopped even if the switch no
  // longer answers.
  zsw_smlRegisterForEvents(hSwitch, ZSW_ER_DEREGISTER);
  return zsw_connStopEventHandler(hSwitch);
}
