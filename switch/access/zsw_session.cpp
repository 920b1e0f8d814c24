// Sessions: the exchange queue, reply and event dispatch, the timers, the
// accessors, and the opening handshake. Everything but the accessors and the
// openers runs on the agent thread, which already holds the agent lock.
#include "zsw_session.h"

#include <arpa/inet.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "md5crypt.h"
#include "zsw_comagent.h"
#include "zsw_events.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"
#include "zv/secret.h"

namespace {

// Stands in for an address that is not known yet: a new session starts with it, an open without an
// address uses it, and identifyRsp accepts a reply from any address while it is set.
constexpr ZSW_FCADDR_T kFabric{0xFF, 0xFF, 0xFD};
// A fixed salt makes the same password give the same hash text at each open; loginReq sends that
// text when the clear password may not travel.
constexpr char kSalt[] = "$1$PaKeRoWi";
// An open that hears nothing gives up after this (unscaled) plus the
// longest run of "Waiting" pings.
constexpr std::uint64_t kOpenBoundMs = 200000;

// Holds a lock for a scope. Taking it can fail, so held must be tested wherever the code depends
// on exclusion. The session's lock is taken again by a thread that already has it, as when
// zsw_sessionHandleTimer calls zsw_sessionHandleReOpen, so the lock beneath has to count nested
// entries.
struct Lock {
  explicit Lock(ZSW_DATALOCK_T* l) : lock(l), held(zsw_mtCloseLock(l) != 0) {}
  ~Lock() { release(); }
  // Clearing held makes a second call harmless, so the destructor may still run after an early
  // release.
  void release() {
    if (held) zsw_mtOpenLock(lock);
    held = false;
  }
  ZSW_DATALOCK_T* lock;
  bool held;
};

// Compares the three address bytes: domain, area and port.
bool sameAddr(const ZSW_FCADDR_T& a, const ZSW_FCADDR_T& b) { return std::memcmp(&a, &b, 3) == 0; }

// Platform values are bit patterns, and one shared bit with the mask is enough. The platforms it
// accepts are spoken to in text commands; for the others the handshake ends after the identify
// step.
bool isSml(ZSW_PLATFORM_T p) { return (p & ZSW_PFM_SMAPI_MASK) != 0; }

// Now plus a duration the sleep scale has already shortened.
ZSW_REALTIME_T fromNow(std::uint32_t scaledMs) {
  ZSW_REALTIME_T t;
  zsw_RTime(&t);
  zsw_IncRTime(&t, static_cast<std::int32_t>(scaledMs));
  return t;
}

// For waits that are not an answer's deadline, such as the reopen and keep-alive times; those go
// through answerDue or pingDue.
ZSW_REALTIME_T after(std::uint32_t ms) { return fromNow(zsw_scaleMs(ms)); }

// An exchange's answer deadline.
ZSW_REALTIME_T answerDue(std::uint32_t ms) { return fromNow(zsw_answerMs(ms)); }

// Two ping periods without a ping fail a request in flight: that window is
// an answer's deadline and gets the floor every answer has, whatever the
// sleep scale.
std::uint32_t pingPeriodMs() { return zsw_answerMs(2 * ZSW_PING_PERIOD_MS) / 2; }

ZSW_REALTIME_T pingDue() { return fromNow(pingPeriodMs()); }

// Strict: at the very instant of the deadline it has not passed yet. openSession swaps the
// arguments to ask whether its deadline still lies ahead.
bool passed(const ZSW_REALTIME_T& now, const ZSW_REALTIME_T& when) { return zsw_CompRTime(&now, &when) > 0; }

ZSW_EXCHANGE_T* exchangeAt(ZSW_SESSION_T* s, int i) { return static_cast<ZSW_EXCHANGE_T*>(s->exchangeList->items[i]); }

// The head of the queue is the one exchange that may be in flight. zsw_sessionHandleRequest sends
// nothing behind it and zsw_sessionHandleResponse matches replies against it alone, so a stuck
// head holds up the rest until it is answered, failed or cancelled.
ZSW_EXCHANGE_T* oldest(ZSW_SESSION_T* s) { return s->exchangeList->count > 0 ? exchangeAt(s, 0) : nullptr; }

// A queued request may hold the login's hash: wiped before it goes.
void freeExchange(ZSW_EXCHANGE_T* x) {
  // messageSize is the size the copy was allocated with in sendMsg, so the wipe covers the whole
  // frame.
  zv::wipe_free(x->message, x->messageSize);
  std::free(x);
}

// A reply may hold what the switch keeps secret (account records, shared
// secrets): wiped before it goes.
void freeMessage(void* message, int length) { zv::wipe_free(message, length > 0 ? static_cast<std::size_t>(length) : 0); }

ZSW_CONNECTION_T* connectionAt(ZSW_SESSION_T* s, int i) {
  return static_cast<ZSW_CONNECTION_T*>(s->connectionList->items[i]);
}

// Eight bytes become 16 digits, so callers provide 17 characters.
void wwnText(const std::uint8_t* wwn, char* out) { zsw_ByteToStr(out, wwn, 8); }

// Builds an event that arises here rather than in a switch message. The record is cleared first,
// so the fields not set below read as zero, and the tag is the code in decimal.
ZSW_EVENTOBJ_T makeEvent(ZSW_EVENTCODE_T code) {
  ZSW_EVENTOBJ_T e;
  std::memset(&e, 0, sizeof e);
  e.Event.Code = code;
  std::snprintf(e.Tag, sizeof e.Tag, "%d", static_cast<int>(code));
  return e;
}

// Callers hold the session's lock, which keeps the list still during the walk and follows the lock
// order of session before connection.
void giveToConnections(ZSW_SESSION_T* s, const ZSW_EVENTOBJ_T& e) {
  for (int i = 0; i < s->connectionList->count; ++i) zsw_connHandleEvent(connectionAt(s, i), &e);
}

// Removes the exchange at index i; a handshake exchange ends the handshake,
// and whoever waits for it learns the status (the message stays unposted).
void failExchange(ZSW_SESSION_T* s, int i, ZSW_RESULT_T status) {
  ZSW_EXCHANGE_T* x = exchangeAt(s, i);
  zsw_PtrListRemoveItem(s->exchangeList, x);
  // ZSW_XT_NONE marks frames nobody waits for, such as acknowledgements and keep-alives, so there
  // is neither a handshake to end nor a waiter to tell.
  if (x->exchangeType != ZSW_XT_NONE) {
    if (x->exchangeType != ZSW_XT_REQUEST) s->asyncProcess = ZSW_SAP_NONE;
    // During a reopen no connection is attached, so the failure shows only in asyncProcess, which
    // lets the timer start another login later.
    if (x->connection != nullptr) zsw_connHandleResponse(x->connection, nullptr, 0, status);
  }
  freeExchange(x);
}

// Every dropped exchange reports 40 to its waiter: without it a requester of
// a session that closes under it would wait for ever.
void dropAll(ZSW_SESSION_T* s) {
  while (s->exchangeList->count > 0) failExchange(s, s->exchangeList->count - 1, ZSW_ERR_CONNECTION_LOST);
}

// Queues a private copy of the frame and returns; the agent thread sends it later through
// zsw_sessionHandleRequest. The caller keeps its own buffer and must release it. A null connection
// means that no one is told about the answer. On failure nothing stays queued.
ZSW_RESULT_T sendMsg(ZSW_SESSION_T* s, ZSW_CONNECTION_T* connection, const void* request, int length,
                     std::uint32_t timeoutMs, int retries, std::uint32_t type) {
  if (s->agent == nullptr || request == nullptr || length < ZSW_UM_HEADER_SIZE + ZSW_UM_TRAILER_SIZE)
    return ZSW_ERR_INVALID_PARAMETER;
  auto* copy = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length)));
  auto* x = static_cast<ZSW_EXCHANGE_T*>(std::calloc(1, sizeof(ZSW_EXCHANGE_T)));
  if (copy == nullptr || x == nullptr) {
    std::free(copy);  // nothing copied into it yet
    std::free(x);
    zsw__trace(ZSW_TRACE_ERRS, "zsw_SendMsg", "calloc failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  std::memcpy(copy, request, static_cast<std::size_t>(length));
  const std::uint32_t sequence = zsw_agentNextSequenceNo(s->agent);
  // The number goes in before the checksum is computed, as the checksum has to match the finished
  // frame.
  zsw_umSetSequenceNo(copy, length, sequence);
  zsw_umSetChksum(copy, length);
  x->exchangeType = type;
  x->connection = connection;
  x->sequenceNo = sequence;
  // resendCount is used up, while maxRetries keeps the start value so that the recovery from a
  // routing error can restore it. With 3 retries a frame can go out four times; a negative count
  // is taken as none.
  x->resendCount = x->maxRetries = static_cast<std::uint32_t>(retries < 0 ? 0 : retries);
  x->sendNow = 1;
  x->timeout_ms = timeoutMs;
  // Only a first value: the deadline starts afresh when the frame is really sent, and the timer
  // ignores it as long as sendNow is set.
  x->expires = answerDue(timeoutMs);
  x->message = copy;
  x->messageSize = static_cast<std::uint32_t>(length);
  Lock lock(s->dataLock);
  if (!lock.held) {
    freeExchange(x);
    zsw__trace(ZSW_TRACE_ERRS, "zsw_SendMsg", "Init DataLock Failed");
    return ZSW_ERR_SYNCH_FAILURE;
  }
  if (zsw_PtrListAddItem(s->exchangeList, x) == 0) {
    freeExchange(x);
    zsw__trace(ZSW_TRACE_ERRS, "zsw_SendMsg", "zsw_PtrListAddItem failed");
    return ZSW_ERR_FAILED;
  }
  return ZSW_SUCCESS;
}

// Wraps a text command in a frame and queues it for the opener's connection, which is null outside
// a first open. sendMsg keeps its own copy, so the frame built here is wiped and freed whatever
// the outcome.
ZSW_RESULT_T sendSml(ZSW_SESSION_T* s, const char* command, ZSW_MSGGROUP_TYPE_T kind, std::uint32_t type,
                     std::uint32_t timeoutMs, int retries) {
  void* frame = nullptr;
  int size = 0;
  ZSW_RESULT_T rc = zsw_smlCreateMessage(&frame, &size, command, kind, &s->fcAddress);
  if (rc != ZSW_SUCCESS) return rc;
  rc = sendMsg(s, s->asyncConnection, frame, size, timeoutMs, retries, type);
  zv::wipe_free(frame, static_cast<std::size_t>(size));
  return rc;
}

// ---- Handshake ---------------------------------------------------------------

void endHandshake(ZSW_SESSION_T* s, ZSW_RESULT_T status) {
  if (status == ZSW_SUCCESS) zsw_sessionUpdateStatus(s, 1);
  Lock lock(s->dataLock);
  s->asyncProcess = ZSW_SAP_NONE;
  if (s->asyncConnection != nullptr) zsw_connHandleResponse(s->asyncConnection, nullptr, 0, status);
}

// Builds the 160-byte login frame in place: the user name from byte 28, the secret from byte 92
// over at most 64 bytes, thus ending before byte 156. The buffer starts cleared, so a short name
// or secret is followed by zeros. Both are read from the session, which is how a reopen logs in
// without asking the user again.
ZSW_RESULT_T loginReq(ZSW_SESSION_T* s) {
  std::uint8_t msg[160] = {};
  ZSW_RESULT_T rc = zsw_umInitMsgHdr(msg, sizeof msg, &s->fcAddress, ZSW_UM_CMD_CONFIG);
  if (rc != ZSW_SUCCESS) return rc;
  msg[18] = 0x05;
  msg[19] = 0x02;
  std::memcpy(msg + 28, s->userName, strnlen(s->userName, sizeof s->userName));
  // The clear password travels only inside TLS.
  const char* secret = zsw_agentIsConnectionSecure(s->agent) != 0 && s->keepClearPassword != 0 ? s->clearPassword
                                                                                                 : s->pwHash;
  std::memcpy(msg + 92, secret, strnlen(secret, 64));
  rc = sendMsg(s, s->asyncConnection, msg, sizeof msg, 5000, 3, ZSW_XT_LOGIN);
  // The stack copy of the secret goes with the request.
  zv::wipe(msg + 92, 64);
  return rc;
}

// Guesses the feature flags from platform and revision, as a base for switches that cannot be
// asked. From revision 0x04000000 on, featuresRsp overwrites them with the switch's own answers
// where it gives one. Platforms outside the text-command group keep just the base list.
ZSW_RESULT_T featureFlagsByRevision(ZSW_SESSION_T* s) {
  std::memset(s->features, 0, sizeof s->features);
  for (ZSW_SWITCHFEATURE_T f : {ZSW_SF_NONE, ZSW_SF_ZONING, ZSW_SF_NS, ZSW_SF_THRESHOLD, ZSW_SF_UTIL, ZSW_SF_TELNET,
                                ZSW_SF_SNMP, ZSW_SF_FTP, ZSW_SF_MS, ZSW_SF_SYM_NAMES, ZSW_SF_BBCREDIT_REC,
                                ZSW_SF_EXTENDED_CREDITS})
    s->features[f] = 1;
  if (!isSml(s->platform)) return ZSW_SUCCESS;
  const std::uint32_t r = s->revision;
  if (s->platform == ZSW_PFM_CORVEL) s->features[ZSW_SF_BLADED] = 1;
  if (r > 0x0103FFFFu) s->features[ZSW_SF_THRESHOLD] = 1;
  if (r > 0x01040029u && s->platform != ZSW_PFM_CORVEL) s->features[ZSW_SF_TEMP_CONFIG] = 1;
  if (r > 0x01FFFFFFu) s->features[ZSW_SF_HOT_RESET] = 1;
  // Revision 0x03000000 gets both FDMI and security here, while 0x04000000 gets FDMI alone and
  // learns about security from the reply to featuresReq.
  if (r > 0x02FFFFFFu) {
    s->features[ZSW_SF_FDMI] = 1;
    if (r <= 0x03FFFFFFu) s->features[ZSW_SF_SECURITY] = 1;
  }
  return ZSW_SUCCESS;
}

// The order is a contract with featuresRsp, which reads the answers by position. The first six
// items are domain, chip type, merge mode, legacy flag, transparent mode and switchover count; the
// 37 feature flags follow.
const char* const kFeatureQuery[] = {
    "Oper.Switch.DomainID", "Oper.UserPort.0.0.AsicType", "Config.Zoning.MergeMode", "Config.Switch.NonSW2Legacy",
    "Config.Switch.TransparentMode", "Oper.Switch.FTFailovers", "Oper.Switch.ZoningFeature",
    "Oper.Switch.SecurityFeature", "Oper.Switch.NDCLAFeature", "Oper.Switch.NSFeature", "Oper.Switch.FDMIFeature",
    "Oper.Switch.ThresholdFeature", "Oper.Switch.EmbeddedGUIFeature", "Oper.Switch.SSLFeature",
    "Oper.Switch.SSHFeature", "Oper.Switch.SNMPFeature", "Oper.Switch.NTPClientFeature", "Oper.Switch.CIMFeature",
    "Oper.Switch.MSFeature", "Oper.Switch.SymNamesFeature", "Oper.Switch.IPFCFeature", "Oper.Switch.RadiusFeature",
    "Oper.Switch.TempConfigFeature", "Oper.Switch.TwoImageFeature", "Oper.Switch.BBCreditRFeature",
    "Oper.Switch.AutoIOSGFeature", "Oper.Switch.BladedFeature", "Oper.Switch.TwoDirFanFeature",
    "Oper.Switch.ServicesFeature", "Oper.Switch.Interop_2Feature", "Oper.Switch.DefaultZoneFeature",
    "Oper.Switch.ExtCreditFeature", "Oper.Switch.TransparentFeature", "Oper.Switch.FCPingFeature",
    "Oper.Switch.FCTraceRouteFeature", "Oper.Switch.DeleteOrphanZonesFeature", "Oper.Switch.PortBindingFeature",
    "Oper.Switch.MediaDDMFeature", "Oper.Switch.McDATA239Feature", "Oper.Switch.GatewayTolmFeature",
    "Oper.Switch.FTFeature", "Oper.Switch.ICCFeature", "Oper.Switch.EnhFaultMonFeature"};
// Entry i belongs to query item i + 6: ZSW_SF_ZONING at 0 goes with the zoning item at 6, and the
// last entry at 36 with item 42. Insert or remove in both tables at matching places, as the
// assertions check the lengths but not the order.
constexpr ZSW_SWITCHFEATURE_T kFeatureItems[] = {
    ZSW_SF_ZONING, ZSW_SF_SECURITY, ZSW_SF_HOT_RESET, ZSW_SF_NS, ZSW_SF_FDMI, ZSW_SF_THRESHOLD, ZSW_SF_EMBEDDED_GUI,
    ZSW_SF_SSL, ZSW_SF_SSH, ZSW_SF_SNMP, ZSW_SF_NTP, ZSW_SF_CIM, ZSW_SF_MS, ZSW_SF_SYM_NAMES, ZSW_SF_IPFC,
    ZSW_SF_RADIUS, ZSW_SF_TEMP_CONFIG, ZSW_SF_FALLBACK, ZSW_SF_BBCREDIT_REC, ZSW_SF_AUTO_IO_SG, ZSW_SF_BLADED,
    ZSW_SF_BIDIR_FAN, ZSW_SF_SERVICES, ZSW_SF_MCDATA_MODE, ZSW_SF_DEFAULT_ZONE, ZSW_SF_EXTENDED_CREDITS,
    ZSW_SF_TRANSPARENT, ZSW_SF_FC_PING, ZSW_SF_FC_TRACEROUTE, ZSW_SF_DEL_ORPHAN_ZONES, ZSW_SF_PORT_BINDING,
    ZSW_SF_MEDIA_DDM, ZSW_SF_MCDATA_239_DOMAINS, ZSW_SF_GWTOLM, ZSW_SF_CPUFAILOVER, ZSW_SF_INTERCONNECT,
    ZSW_SF_ENH_FAULT_MON};
static_assert(sizeof kFeatureQuery / sizeof kFeatureQuery[0] == 43);
static_assert(sizeof kFeatureItems / sizeof kFeatureItems[0] == 37);

// Joins the query items with semicolons into one request. The offset grows by the length snprintf
// wanted to write, not by what fitted, so the joined list has to stay within ZSW_SML_MAX_DATA;
// check this when adding an item.
ZSW_RESULT_T featuresReq(ZSW_SESSION_T* s) {
  char text[ZSW_SML_MAX_DATA + 1] = {};
  int used = 0;
  for (const char* item : kFeatureQuery) {
    used += std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%s%s", used > 0 ? ";" : "",
                          item);
  }
  return sendSml(s, text, ZSW_MGT_SMLGET, ZSW_XT_FEATURES, 5000, 2);
}

// Callback through which the registration builder asks for a feature; the pointer is the session
// handed over beside it. It does no range check, unlike zsw_sessionCheckFeature.
ZSW_RESULT_T sessionFeature(void* session, ZSW_SWITCHFEATURE_T feature) {
  auto* s = static_cast<ZSW_SESSION_T*>(session);
  return s->features[feature] != 0 ? ZSW_SUCCESS : ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// One request of the group from command first: 1 when nothing fitted.
ZSW_RESULT_T sendGroup(ZSW_SESSION_T* s, ZSW_SML_MSGGROUP_T* group, int first, std::uint32_t type, int* packed) {
  auto* request = static_cast<ZSW_SML_REQ_T*>(std::calloc(1, sizeof(ZSW_SML_REQ_T)));
  if (request == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  int datalen = 0;
  *packed = zsw_smlMgPackCommands(group, first, request, &datalen);
  // Stands when no command could be packed, so the caller sees both a zero count and a failure.
  ZSW_RESULT_T rc = ZSW_ERR_FAILED;
  if (*packed > 0) {
    // The packed data length is known only now, which is why the header is written after the
    // commands.
    const int size = datalen + ZSW_UM_HEADER_SIZE + ZSW_UM_TRAILER_SIZE;
    rc = zsw_umInitMsgHdr(request, size, &s->fcAddress, ZSW_UM_CMD_SML_SET);
    if (rc == ZSW_SUCCESS) rc = sendMsg(s, s->asyncConnection, request, size, 5000, 0, type);
  }
  zv::wipe_free(request, sizeof(ZSW_SML_REQ_T));
  return rc;
}

// Sends the settings a usable session needs: the required event registrations and, depending on
// the revision, the session's magic number and the ping setup. Platforms without text commands
// have nothing to set, so their handshake succeeds on the spot and success is returned with no
// frame queued. On an error the caller has to end the handshake.
ZSW_RESULT_T settingsReq(ZSW_SESSION_T* s) {
  if (!isSml(s->platform)) {
    endHandshake(s, ZSW_SUCCESS);
    return ZSW_SUCCESS;
  }
  ZSW_SML_MSGGROUP_T* group = nullptr;
  ZSW_RESULT_T rc =
      zsw_enBuildRegistrationMg(s->revision, s->switchName, sessionFeature, s, ZSW_ER_REGISTER_REQUIRED, &group);
  if (rc != ZSW_SUCCESS) return rc;
  char command[sizeof(ZSW_SML_STR)];
  if (s->revision >= 0x04000000u) {
    // Prints eight upper-case digits with leading zeros, so 0x1A2B becomes 00001A2B.
    std::snprintf(command, sizeof command, "Cmd.Switch.SessionMagic.%8.8X", s->magicNum);
    zsw_smlMgAddCommand(group, command);
  }
  // The tag registered here, PING_ and the switch's WWN, is the text handleEvent compares with to
  // tell pings from other events. Change both together.
  if (s->revision >= 0x02000000u) {
    zsw_smlMgAddCommand(group, "Cmd.Switch.PingTimer.5");
    char wwn[17];
    wwnText(s->switchName, wwn);
    std::snprintf(command, sizeof command, "Notify.Switch.Ping.PING_%s.Ack.False.Reg.True", wwn);
    zsw_smlMgAddCommand(group, command);
  }
  int packed = 0;
  rc = sendGroup(s, group, 0, ZSW_XT_SETTINGS, &packed);
  zsw_smlMgFree(group);
  return rc;
}

// Tells afterSettings whether event registrations are worth restoring after a reopen.
bool hasEventConsumer(ZSW_SESSION_T* s) {
  for (int i = 0; i < s->connectionList->count; ++i) {
    if (connectionAt(s, i)->isEventConsumer != 0) return true;
  }
  return false;
}

// The next chunk of the registrations to restore, from rrOffset. Answers
// whether the handshake goes on.
bool restoreReq(ZSW_SESSION_T* s, ZSW_RESULT_T* status) {
  *status = ZSW_SUCCESS;
  ZSW_SML_MSGGROUP_T* group = nullptr;
  ZSW_RESULT_T rc = zsw_enBuildRegistrationMg(s->revision, s->switchName, sessionFeature, s, ZSW_ER_REGISTER_ALL, &group);
  if (rc != ZSW_SUCCESS) {
    *status = rc;
    return false;
  }
  // The group is built anew for each chunk, so rrOffset is an index into a list that must come out
  // in the same order each time.
  const int first = s->rrOffset;
  int packed = 0;
  rc = sendGroup(s, group, first, ZSW_XT_RESTORE, &packed);
  // Read before the group is freed, since the offset below still needs it.
  const int total = group->cmdcount;
  zsw_smlMgFree(group);
  if (packed == 0) {
    // An empty group has nothing to restore: the session is usable as is.
    *status = first == 0 ? ZSW_SUCCESS : ZSW_ERR_FAILED;
    return false;
  }
  if (rc != ZSW_SUCCESS) {
    *status = rc;
    return false;
  }
  // Zero doubles as the sign that this was the last chunk. With 25 commands of which 10, 10 and 5
  // fit, the offset goes 10, 20, 0, and restoreRsp ends the handshake on the zero.
  s->rrOffset = first + packed >= total ? 0 : first + packed;
  return true;
}

// Ends the handshake unless this is a reopen with an event consumer attached; then the consumers'
// registrations are sent again chunk by chunk, from offset zero.
void afterSettings(ZSW_SESSION_T* s) {
  if (s->asyncProcess != ZSW_SAP_REOPEN || !isSml(s->platform) || !hasEventConsumer(s)) {
    endHandshake(s, ZSW_SUCCESS);
    return;
  }
  s->rrOffset = 0;
  ZSW_RESULT_T status = ZSW_SUCCESS;
  if (!restoreReq(s, &status)) endHandshake(s, status);
}

// A reply has to hold a full header before its status can be read. The status the switch put there
// is handed back as the result.
ZSW_RESULT_T checkReply(const void* reply, int length) {
  if (length < ZSW_UM_HEADER_SIZE) return ZSW_ERR_INVALID_RESPONSE;
  const ZSW_RESULT_T rc = zsw_umCheckHeader1(reply, ZSW_FALSE);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_sessionHandleResponse", "zsw_umCheckHeader1 failed");
  return rc;
}

// The reply's text: at most its length field allows within the frame.
int replyText(const std::uint8_t* reply, int length, const char** text) {
  std::uint16_t body = 0;
  zsw_umGetLength(reply, length, &body);
  // The length field counts the text and the trailer together.
  int n = body > ZSW_UM_TRAILER_SIZE ? body - ZSW_UM_TRAILER_SIZE : 0;
  // The field comes from the sender, so it is capped by what really arrived. A frame shorter than
  // header and trailer gives a negative number here, which the next line turns into an empty text.
  if (n > length - ZSW_UM_HEADER_SIZE - ZSW_UM_TRAILER_SIZE) n = length - ZSW_UM_HEADER_SIZE - ZSW_UM_TRAILER_SIZE;
  if (n < 0) n = 0;
  *text = reinterpret_cast<const char*>(reply + ZSW_UM_HEADER_SIZE);
  return static_cast<int>(strnlen(*text, static_cast<std::size_t>(n)));
}

// Handles the answer to the login. Success queues the identify request, and a refusal ends the
// handshake with the reason. The length test up front covers byte 21, which is read further down.
void loginRsp(ZSW_SESSION_T* s, const std::uint8_t* reply, int length) {
  if (length < 28) {
    endHandshake(s, ZSW_ERR_INVALID_RESPONSE);
    return;
  }
  const ZSW_RESULT_T rc = zsw_umCheckHeader1(reply, ZSW_TRUE);
  if (rc == ZSW_SUCCESS) {
    std::uint8_t msg[20] = {};
    ZSW_RESULT_T sent = zsw_umInitMsgHdr(msg, sizeof msg, &s->fcAddress, ZSW_UM_CMD_NOOP);
    if (sent == ZSW_SUCCESS) sent = sendMsg(s, s->asyncConnection, msg, sizeof msg, 5000, 2, ZSW_XT_IDENTIFY);
    if (sent != ZSW_SUCCESS) endHandshake(s, sent);
    return;
  }
  // Nothing is queued here and asyncProcess stays at ZSW_SAP_OPEN, the state in which
  // zsw_sessionHandleTimer may log in again. A first open starts with 6 retries, so it makes at
  // most seven logins this way; a reopen starts with none and fails at once.
  if (rc == ZSW_ERR_MSGHDR_SESSION_LIMIT && s->asyncLoginRetries > 0) {
    // The timer logs in again once reOpenTimeout has passed.
    --s->asyncLoginRetries;
    return;
  }
  if (rc == ZSW_ERR_MSGHDR_UNABLE_TO_OPEN) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_LoginRsp",
               zsw_sprintf("Login failed with UNABLE_TO_OPEN_SESSION response: %d", reply[21]));
    // A non-zero byte 21 turns the general refusal into an invalid login, so the opener can tell
    // bad credentials from a switch that cannot open a session.
    endHandshake(s, reply[21] != 0 ? ZSW_ERR_INVALID_LOGIN : ZSW_ERR_MSGHDR_UNABLE_TO_OPEN);
    return;
  }
  if (rc != ZSW_ERR_MSGHDR_SESSION_LIMIT) zsw__trace(ZSW_TRACE_ERRS, "zsw_LoginRsp", "Exchange failed");
  endHandshake(s, rc);
}

// Checks that the answer comes from the expected switch, stores who it is and chooses the next
// request. Nothing in the session is changed until the address and WWN tests have passed.
void identifyRsp(ZSW_SESSION_T* s, const std::uint8_t* reply, int length) {
  ZSW_RESULT_T rc = checkReply(reply, length);
  ZSW_IDENTITY_T id{};
  if (rc == ZSW_SUCCESS) rc = zsw_sessionReadIdentity(reply, length, &id);
  if (rc != ZSW_SUCCESS) {
    endHandshake(s, rc);
    return;
  }
  {
    Lock lock(s->dataLock);
    if (!lock.held) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_IdentifySwitchRsp", "Close Attribute Lock failed");
      rc = ZSW_ERR_SYNCH_FAILURE;
    } else if (!sameAddr(s->fcAddress, kFabric) && !sameAddr(s->fcAddress, id.fcAddress)) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_IdentifySwitchRsp", "GetVer responds with incorrect fcaddr");
      rc = ZSW_ERR_INVALID_TARGET;
    } else {
      static const std::uint8_t kZero[8] = {};
      // A zero name means that the WWN is not known yet, so any is accepted. After a first success
      // the name is filled, and a reopen that reaches a different switch at the same address is
      // refused.
      if (std::memcmp(s->switchName, kZero, 8) != 0 && std::memcmp(s->switchName, id.wwn, 8) != 0) {
        zsw__trace(ZSW_TRACE_ERRS, "zsw_IdentifySwitchRsp", "GetVer responds with incorrect WWN");
        rc = ZSW_ERR_INVALID_TARGET;
      }
    }
    if (rc == ZSW_SUCCESS) {
      s->platform = id.platform;
      s->revision = id.revision;
      std::memcpy(s->switchName, id.wwn, 8);
      s->pingEnabled = id.pings;
      if (id.pings) {
        // Starts the ping watch with a full period; a deadline left from before would count as a
        // missed ping at once.
        s->pingTimeout = pingDue();
        s->pingTOCounter = 0;
      }
    }
  }
  if (rc != ZSW_SUCCESS) {
    endHandshake(s, rc);
    return;
  }
  // Must come before the next request is built, because frames take their target from the
  // session's address. Frames already queued are readdressed too.
  zsw_sessionUpdateFCAddr(s, &id.fcAddress);
  if (id.pings) zsw__trace(ZSW_TRACE_INFO, "zsw_IdentifySwitchRsp", "Ping handling ENABLED");
  // Needs the platform and revision stored above, and gives featuresRsp its fallback values.
  featureFlagsByRevision(s);
  // For these revisions the settings wait until featuresRsp has the flags, since the choice of
  // registrations depends on them.
  if (isSml(s->platform) && s->revision >= 0x04000000u) {
    rc = featuresReq(s);
  } else {
    rc = settingsReq(s);
  }
  if (rc != ZSW_SUCCESS) endHandshake(s, rc);
}

// Applies the switch's answers in the order of kFeatureQuery, so the calls to item below must stay
// in step with that table. An item that failed is skipped but still uses up its place, and the
// session keeps its old value or a default for it.
void featuresRsp(ZSW_SESSION_T* s, const std::uint8_t* reply, int length) {
  ZSW_RESULT_T rc = checkReply(reply, length);
  if (rc != ZSW_SUCCESS) {
    endHandshake(s, rc);
    return;
  }
  const char* text = nullptr;
  const int n = replyText(reply, length, &text);
  int pos = 0;
  char value[sizeof(ZSW_SML_STR)];
  Lock lock(s->dataLock);
  // All items share one buffer: a returned pointer is good only until the next call, which is why
  // merge mode and legacy flag are copied out below.
  auto item = [&]() -> const char* { return zsw_sessionParseItem(text, n, &pos, value, sizeof value) ? value : nullptr; };
  int domain = s->domainID;
  if (const char* v = item()) domain = static_cast<int>(std::strtoul(v, nullptr, 10) % 256);
  if (const char* asic = item()) {
    if (std::strcmp(asic, "Wendal") == 0) s->platform = ZSW_PFM_WENDAL;
    else if (std::strcmp(asic, "Vesk") == 0 || std::strcmp(asic, "Pesh") == 0) s->platform = ZSW_PFM_SORREL;
    else if ((std::strcmp(asic, "Lumox") == 0 || std::strcmp(asic, "Lumox2") == 0) &&
             s->platform != ZSW_PFM_CORVEL && s->platform != ZSW_PFM_HALDER)
      s->platform = ZSW_PFM_PARVIS;
    zsw__trace(ZSW_TRACE_INFO, "zsw_FeaturesRsp", zsw_sprintf("asic=%s, platform=%x", asic, s->platform));
  } else {
    zsw__trace(ZSW_TRACE_INFO, "zsw_FeaturesRsp", zsw_sprintf("asic=UNKNOWN, platform=%x", s->platform));
  }
  char merge[sizeof(ZSW_SML_STR)] = "SW2";
  char legacy[sizeof(ZSW_SML_STR)] = "false";
  if (const char* v = item()) std::snprintf(merge, sizeof merge, "%s", v);
  if (const char* v = item()) std::snprintf(legacy, sizeof legacy, "%s", v);
  auto mode = static_cast<ZSW_OPERATING_MODE_T>(zsw_smlCnvToZSWOperatingMode(merge, legacy));
  // A transparent switch overrides the mode worked out from merge mode and legacy flag.
  if (const char* v = item(); v != nullptr && zsw_smlCnvToZSWBoolean(v) == ZSW_TRUE) mode = ZSW_OM_TRANSPARENT;
  zsw_sessionSetOperatingMode(s, mode);
  zsw_sessionSetDomainID(s, static_cast<ZSW_DOMAINID_T>(domain));
  int switchovers = 0;
  if (const char* v = item()) {
    switchovers = static_cast<int>(std::strtol(v, nullptr, 10));
    // The first non-zero count is just a starting point. Later a change from, say, 2 to 3 raises
    // the event; a stored zero, also left by a failed item, suppresses it once.
    if (s->numberOfSwitchovers != 0 && switchovers != s->numberOfSwitchovers)
      giveToConnections(s, makeEvent(ZSW_EVENT_CPU_SWITCHOVER));
  }
  s->numberOfSwitchovers = switchovers;
  for (ZSW_SWITCHFEATURE_T f : kFeatureItems) {
    // Without an answer the flag guessed by featureFlagsByRevision stays.
    if (const char* v = item()) s->features[f] = zsw_smlCnvToZSWBoolean(v) == ZSW_TRUE ? 1 : 0;
  }
  lock.release();
  // The settings follow only while an open or reopen is in progress.
  if (s->asyncProcess == ZSW_SAP_OPEN || s->asyncProcess == ZSW_SAP_REOPEN) {
    rc = settingsReq(s);
    if (rc != ZSW_SUCCESS) endHandshake(s, rc);
  }
}

void settingsRsp(ZSW_SESSION_T* s, const std::uint8_t* reply, int length) {
  const ZSW_RESULT_T rc = checkReply(reply, length);
  if (rc != ZSW_SUCCESS) {
    endHandshake(s, rc);
    return;
  }
  afterSettings(s);
}

// A refused chunk is traced by checkReply but does not stop the restore. The offset left by
// restoreReq decides: zero ends the handshake with success, anything else asks for the next chunk.
void restoreRsp(ZSW_SESSION_T* s, const std::uint8_t* reply, int length) {
  checkReply(reply, length);
  if (s->rrOffset == 0) {
    endHandshake(s, ZSW_SUCCESS);
    return;
  }
  ZSW_RESULT_T status = ZSW_SUCCESS;
  if (!restoreReq(s, &status)) endHandshake(s, status == ZSW_SUCCESS ? ZSW_ERR_FAILED : status);
}

// Takes the switch's IP address from a reply of hexadecimal digits. A failed item or a text
// without digits leaves the known address alone, and no waiter is involved.
void sysConfigRsp(ZSW_SESSION_T* s, const std::uint8_t* reply, int length) {
  if (checkReply(reply, length) != ZSW_SUCCESS) return;
  const char* text = nullptr;
  const int n = replyText(reply, length, &text);
  int pos = 0;
  char value[sizeof(ZSW_SML_STR)];
  if (zsw_sessionParseItem(text, n, &pos, value, sizeof value) == 0) return;
  char* end = nullptr;
  const unsigned long address = std::strtoul(value, &end, 16);
  if (end == value) return;
  // The number read has the first address byte on top; htonl turns it into network byte order. For
  // a session that is not the proxy the call changes nothing.
  zsw_sessionUpdateIPAddr(s, htonl(static_cast<std::uint32_t>(address)));
}

// Asks once, without retries, and ignores a failure to queue: the next network event asks again.
void systemConfigReq(ZSW_SESSION_T* s) {
  if (!isSml(s->platform)) return;
  sendSml(s, "Config.System.IPAddress;", ZSW_MGT_SMLGET, ZSW_XT_SYSCONFIG, 5000, 0);
}

// ---- Events ------------------------------------------------------------------

void handleEvent(ZSW_SESSION_T* s, std::uint8_t* message, int length) {
  ZSW_EVENTOBJ_T event;
  if (zsw_enParseEvent(message, length, &event) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_HandleSessionEvent", "zsw_enParseEvent failed");
    freeMessage(message, length);
    return;
  }
  freeMessage(message, length);
  if (event.Event.Code == ZSW_EVENT_DOMAINID_CHANGE && event.Event.Source.Chassis < 2) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_HandleSessionEvent", "Received DomainID change event");
    zsw_sessionSetDomainID(s, static_cast<ZSW_DOMAINID_T>(std::strtoul(event.Event.Text, nullptr, 10) % 256));
  } else if (event.Event.Code == ZSW_EVENT_NETWORK_CFG_CHANGE) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_HandleSessionEvent", "Received network config event.  Checking IPADDR");
    systemConfigReq(s);
  } else {
    Lock lock(s->dataLock);
    // Any event on this path, not just a ping, shows that the switch is alive and restarts the
    // ping watch.
    s->pingTimeout = pingDue();
    s->pingTOCounter = 0;
    char pingTag[sizeof event.Tag];
    char wwn[17];
    wwnText(s->switchName, wwn);
    std::snprintf(pingTag, sizeof pingTag, "PING_%s", wwn);
    if (std::strncmp(event.Tag, pingTag, sizeof event.Tag) == 0) {
      zsw__trace(ZSW_TRACE_INFO, "zsw_HandleSessionEvent", "PING");
      ZSW_EXCHANGE_T* x = oldest(s);
      // A head still waiting to be sent has nothing pending at the switch, so the ping's text says
      // nothing about it.
      if (x != nullptr && x->sendNow == 0) {
        if (std::strcmp(event.Event.Text, "None") == 0) {
          ++x->idleCounter;
          x->noRespCounter = 0;
          // None means that the switch has no work in hand. One such ping is tolerated, as the sum
          // is then 1. A second one, or one after a Waiting or Busy ping, brings it to 2: the
          // reply is taken as lost and the request is sent again, or failed when no resend is
          // left.
          if (x->busyCounter + x->idleCounter > 1) {
            zsw__trace(ZSW_TRACE_INFO, "zsw_HandleSessionEvent", "idleCounter > 1, Response was dropped");
            if (x->resendCount > 0) {
              --x->resendCount;
              x->sendNow = 1;
            } else {
              failExchange(s, 0, ZSW_ERR_NO_RESPONSE);
            }
          }
        } else if (std::strcmp(event.Event.Text, "Waiting") == 0 || std::strcmp(event.Event.Text, "Busy") == 0) {
          // A working switch may take its time: 100 of these pings are accepted and the 101st
          // fails the request. No resend is tried. openSession counts the same 101 periods into
          // its bound, so change both together.
          ++x->busyCounter;
          x->noRespCounter = 0;
          if (x->busyCounter > 100) {
            zsw__trace(ZSW_TRACE_ERRS, "zsw_HandleSessionEvent", "busyCounter > 100, Timeout anyway");
            failExchange(s, 0, ZSW_ERR_NO_RESPONSE);
          }
        }
      }
      return;
    }
  }
  char response[sizeof(ZSW_STRING_T)];
  // Some events want an answer. Before queueing it the exchanges are searched for the same text,
  // so an event repeated faster than the queue drains does not pile up copies.
  if (zsw_enGetEventResponse(&event, response) == ZSW_SUCCESS) {
    bool queued = false;
    {
      Lock lock(s->dataLock);
      for (int i = 0; i < s->exchangeList->count && !queued; ++i) {
        const ZSW_EXCHANGE_T* x = exchangeAt(s, i);
        std::uint16_t command = 0;
        zsw_umGetCommand(x->message, static_cast<int>(x->messageSize), &command);
        const char* text = nullptr;
        const int n = replyText(static_cast<const std::uint8_t*>(x->message), static_cast<int>(x->messageSize), &text);
        queued = command == ZSW_UM_CMD_SML_SET && static_cast<std::size_t>(n) == std::strlen(response) &&
                 std::memcmp(text, response, static_cast<std::size_t>(n)) == 0;
      }
    }
    if (!queued) {
      void* frame = nullptr;
      int size = 0;
      if (zsw_smlCreateMessage(&frame, &size, response, ZSW_MGT_SMLSET, &s->fcAddress) == ZSW_SUCCESS) {
        // Sent without a connection and as ZSW_XT_NONE, so its reply is dropped on arrival.
        sendMsg(s, nullptr, frame, size, 0, 0, ZSW_XT_NONE);
        zv::wipe_free(frame, static_cast<std::size_t>(size));
      }
    }
  }
  Lock lock(s->dataLock);
  if (!lock.held) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_HandleSessionEvent", "Init DataLock Failed");
    return;
  }
  giveToConnections(s, event);
}

// Queues a request without effect as a keep-alive, in the form the platform understands. Nobody
// waits for it, but like any exchange it holds the head of the queue until it is answered or
// fails.
ZSW_RESULT_T sendNoOp(ZSW_SESSION_T* s) {
  if (isSml(s->platform)) {
    void* frame = nullptr;
    int size = 0;
    ZSW_RESULT_T rc = zsw_smlCreateMessage(&frame, &size, "Oper.Switch.Nop", ZSW_MGT_SMLGET, &s->fcAddress);
    if (rc == ZSW_SUCCESS) rc = sendMsg(s, nullptr, frame, size, 0, 0, ZSW_XT_NONE);
    zv::wipe_free(frame, static_cast<std::size_t>(size));
    return rc;
  }
  if (s->platform != ZSW_PFM_TORVIK) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  std::uint8_t msg[20] = {};
  ZSW_RESULT_T rc = zsw_umInitMsgHdr(msg, sizeof msg, &s->fcAddress, ZSW_UM_CMD_NOOP);
  if (rc == ZSW_SUCCESS) rc = sendMsg(s, nullptr, msg, sizeof msg, 0, 0, ZSW_XT_NONE);
  return rc;
}

// Derives the address from domain and operating mode, with area and port zero, and readdresses
// queued frames. In the mode tested here the domain is shifted by 0x60, so domain 1 becomes 0x61.
void applyAddress(ZSW_SESSION_T* s) {
  ZSW_FCADDR_T a{s->domainID, 0, 0};
  if (s->operatingMode == ZSW_OM_MCDATA) a.domain = static_cast<std::uint8_t>(a.domain + 0x60);
  zsw_sessionUpdateFCAddr(s, &a);
}

// Runs a first open on the caller's thread while the agent thread does the handshake. A temporary
// connection serves as mailbox: the state is set and the login queued under the locks, the locks
// are dropped for the wait, and endHandshake or failExchange posts the result. On each path the
// mailbox is detached from the session before it is destroyed.
ZSW_RESULT_T openSession(ZSW_SESSION_T* s, const ZSW_FCADDR_T* fcAddr, const std::uint8_t* wwn, const char* userName,
                         const char* password) {
  if (s == nullptr || s->agent == nullptr || userName == nullptr || password == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  ZSW_CONNECTION_T* temp = nullptr;
  ZSW_RESULT_T rc = zsw_connCreate(&temp);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionOpen", "Create temp connection failed");
    return rc;
  }
  // Cancelling comes first, while asyncConnection still names the mailbox, so no queued exchange
  // keeps a pointer to it once it is destroyed.
  auto reset = [s] {
    Lock lock(s->dataLock);
    zsw_sessionCancelRequests(s, s->asyncConnection);
    s->asyncProcess = ZSW_SAP_NONE;
    s->asyncLoginRetries = 0;
    s->asyncConnection = nullptr;
  };
  {
    // The agent lock keeps the agent thread's timers away until the login
    // is queued; the order is agent, session, connection.
    Lock agentLock(s->agent->dataLock);
    Lock lock(s->dataLock);
    if (!agentLock.held || !lock.held) {
      zsw_connDestroy(temp);
      return ZSW_ERR_SYNCH_FAILURE;
    }
    std::snprintf(s->userName, sizeof s->userName, "%s", userName);
    std::memset(s->pwHash, 0, sizeof s->pwHash);
    // An empty password leaves the hash empty as well, so the login carries zeros in its place.
    if (password[0] != '\0') md5_crypt(password, kSalt, s->pwHash);
    // The clear password is kept only for a link that may run over TLS.
    const ZSW_IP_CONTEXT_T* ip = s->agent->ipContext;
    s->keepClearPassword = ip != nullptr && (ip->encryption & ZSW_IP_ENCRYPT_TLS) != 0 ? 1 : 0;
    std::memset(s->clearPassword, 0, sizeof s->clearPassword);
    if (s->keepClearPassword != 0) std::snprintf(s->clearPassword, sizeof s->clearPassword, "%s", password);
    s->fcAddress = fcAddr != nullptr ? *fcAddr : kFabric;
    // Left at zero when no WWN is given, which makes identifyRsp accept whichever switch answers
    // and learn its name.
    std::memset(s->switchName, 0, sizeof s->switchName);
    if (wwn != nullptr) std::memcpy(s->switchName, wwn, 8);
    s->asyncProcess = ZSW_SAP_OPEN;
    s->asyncLoginRetries = 6;
    s->asyncConnection = temp;
    // An open without an address goes to the switch at the other end of the agent's link. That
    // session is the proxy, which the other sessions need before they can reopen.
    s->isProxy = fcAddr == nullptr ? 1 : 0;
    s->reOpenTimeout = after(ZSW_REOPEN_FIRST_MS);
    // Held from before the login is queued until the result has been read, except as the wait
    // itself may give it up.
    if (zsw_mtLockSignalData(temp->recvMsgSignal) == 0) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionOpen", "Lock Connection Signal Data failed");
      reset();
      zsw_connDestroy(temp);
      return ZSW_ERR_SYNCH_FAILURE;
    }
    rc = loginReq(s);
    if (rc != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionOpen", "zsw_LoginReq failed");
      zsw_mtUnlockSignalData(temp->recvMsgSignal);
      reset();
      zsw_connDestroy(temp);
      return rc;
    }
  }
  // Bounded: a switch that stops answering must not hold the opener for
  // ever.
  const std::uint64_t bound = kOpenBoundMs + 101ull * ZSW_PING_PERIOD_MS;
  ZSW_REALTIME_T deadline;
  zsw_RTime(&deadline);
  zsw_IncRTime(&deadline, static_cast<std::int32_t>(zsw_scaleMs(static_cast<std::uint32_t>(bound))));
  // By now the agent and session locks are released; the agent thread needs them to carry the
  // handshake on. The result is tested before the deadline, so an answer that arrives at the last
  // moment still counts. Waking early or after the 1000 limit just goes round again.
  for (;;) {
    if (temp->recvPosted != 0) break;
    ZSW_REALTIME_T now;
    zsw_RTime(&now);
    if (!passed(deadline, now)) break;
    zsw_mtWaitForSignal(temp->recvMsgSignal, 1000);
  }
  rc = temp->recvPosted != 0 ? temp->recvMsgStatus : ZSW_ERR_NO_RESPONSE;
  if (temp->recvPosted != 0) zsw__trace(ZSW_TRACE_INFO, "zsw_sessionOpen", "MsgSignal Received");
  // Given up before the agent lock is taken: keeping it would turn the order of agent, session,
  // connection around.
  zsw_mtUnlockSignalData(temp->recvMsgSignal);
  {
    Lock agentLock(s->agent->dataLock);
    // After a timeout the login may still be queued or its reply on the way. The reset removes the
    // exchange, and a late reply then finds no match and is dropped.
    reset();
    Lock lock(s->dataLock);
    // Set directly, without zsw_sessionUpdateStatus, so a failed open raises no event: the caller
    // gets the result instead. It also takes back a success that came in after the wait had ended.
    s->status = rc == ZSW_SUCCESS ? 1 : 0;
  }
  zsw_connDestroy(temp);
  return rc;
}

}  // namespace

// ---- Lifecycle -----------------------------------------------------------------

ZSW_RESULT_T zsw_sessionCreate(ZSW_SESSION_T** session) {
  if (session == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionCreate", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // The zeroed record lets zsw_sessionDestroy see which parts exist when a later step fails.
  auto* s = static_cast<ZSW_SESSION_T*>(std::calloc(1, sizeof(ZSW_SESSION_T)));
  if (s == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  // The low 20 bits are the microseconds, which stay below 1,000,000 and so fit, and the upper 12
  // are the low bits of the seconds. Second 1 and microsecond 5 give 0x00100005.
  s->magicNum = (static_cast<std::uint32_t>(tv.tv_usec) & 0xFFFFFu) | (static_cast<std::uint32_t>(tv.tv_sec) << 20);
  s->fcAddress = kFabric;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (zsw_PtrListCreate(&s->connectionList) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionCreate", "Create connectionList Failed");
    rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
  } else if (zsw_PtrListCreate(&s->exchangeList) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionCreate", "Create exchangeList Failed");
    rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
  } else if (zsw_mtCreateLock(&s->dataLock) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionCreate", "Init dataLock Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  } else if (zsw_mtCreateLock(&s->adminLock) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionCreate", "Init adminLock Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  }
  if (rc != ZSW_SUCCESS) {
    zsw_sessionDestroy(s);
    return rc;
  }
  s->reOpenTimeout = after(ZSW_REOPEN_FIRST_MS);
  *session = s;
  return ZSW_SUCCESS;
}

// Frees everything the session owns, including the connections still in its list. Queued exchanges
// go without a word to their waiters, and the locks are destroyed, so no other thread may be using
// the session any more.
ZSW_RESULT_T zsw_sessionDestroy(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (session->exchangeList != nullptr) {
    for (int i = 0; i < session->exchangeList->count; ++i) freeExchange(exchangeAt(session, i));
    zsw_PtrListDestroy(session->exchangeList, 0);
  }
  if (session->dataLock != nullptr) zsw_mtDestroyLock(session->dataLock);
  if (session->adminLock != nullptr) zsw_mtDestroyLock(session->adminLock);
  if (session->connectionList != nullptr) {
    for (int i = 0; i < session->connectionList->count; ++i) zsw_connDestroy(connectionAt(session, i));
    zsw_PtrListDestroy(session->connectionList, 0);
  }
  if (session->asyncConnection != nullptr) zsw_connDestroy(session->asyncConnection);
  // Secrets leave no copy behind.
  zv::wipe(session->pwHash, sizeof session->pwHash);
  zv::wipe(session->clearPassword, sizeof session->clearPassword);
  std::free(session);
  return ZSW_SUCCESS;
}

// Opens the proxy session: without an address and a WWN the login goes to kFabric and any switch
// is accepted.
ZSW_RESULT_T zsw_sessionOpenOB(ZSW_SESSION_T* session, const char* userName, const char* password) {
  return openSession(session, nullptr, nullptr, userName, password);
}

// Opens a session to one particular switch; the identify reply has to match the WWN given here
// and, unless it is kFabric, the address.
ZSW_RESULT_T zsw_sessionOpenIB(ZSW_SESSION_T* session, const ZSW_FCADDR_T* fcAddr, const std::uint8_t* wwn,
                               const char* userName, const char* password) {
  if (fcAddr == nullptr || wwn == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return openSession(session, fcAddr, wwn, userName, password);
}

// Tells the switch to end the session and leaves the local record in place for zsw_sessionDestroy.
// The request goes over a temporary connection, and a failure to deliver it is not reported to the
// caller.
ZSW_RESULT_T zsw_sessionClose(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_PLATFORM_T platform = zsw_sessionGetPlatform(session);
  // Without an identified platform it is not known how to ask, so there is nothing to send.
  if (platform == ZSW_PFM_INITIALIZING) return ZSW_SUCCESS;
  ZSW_CONNECTION_T* temp = nullptr;
  ZSW_RESULT_T rc = zsw_connCreate(&temp);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionClose", "Create temp connection failed");
    return rc;
  }
  rc = zsw_sessionAddConnection(session, temp);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionClose", "Add temp connection to session failed");
    // Destroyed directly because it never made it into the list; further down
    // zsw_sessionDeleteConnection does both.
    zsw_connDestroy(temp);
    return rc;
  }
  if (platform == ZSW_PFM_TORVIK) {
    std::uint8_t msg[32] = {};
    std::uint8_t reply[64];
    ZSW_FCADDR_T addr{};
    zsw_sessionGetFCAddr(session, &addr);
    zsw_umInitMsgHdr(msg, sizeof msg, &addr, ZSW_UM_CMD_CONFIG);
    // The same frame bytes as in loginReq, with 0x03 in place of 0x02.
    msg[18] = 0x05;
    msg[19] = 0x03;
    if (zsw_connExchangeMsgs(temp, msg, sizeof msg, reply, sizeof reply, 0, 0) != ZSW_SUCCESS)
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umCloseSession", "coExchange failed");
  } else {
    ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
    if (group != nullptr && zsw_smlMgAddCommand(group, "Cmd.Switch.CloseSession") == ZSW_SUCCESS)
      zsw_smlMgExchange(temp, group, 500);
    zsw_smlMgFree(group);
  }
  zsw_sessionDeleteConnection(session, temp);
  return ZSW_SUCCESS;
}

// From here on the session owns the connection and destroys it in zsw_sessionDeleteConnection or
// zsw_sessionDestroy. The back pointer is set only after the list has accepted it, so a failed add
// leaves the connection with the caller.
ZSW_RESULT_T zsw_sessionAddConnection(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection) {
  if (session == nullptr || connection == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  Lock connLock(connection->dataLock);
  if (!connLock.held) return ZSW_ERR_SYNCH_FAILURE;
  if (zsw_PtrListAddItem(session->connectionList, connection) == 0) return ZSW_ERR_FAILED;
  connection->session = session;
  return ZSW_SUCCESS;
}

// Ends the connection's requests, takes it out of the list, gives up its admin rights and destroys
// it. On success the pointer is dead; if the lock cannot be taken, the connection remains as it
// was.
ZSW_RESULT_T zsw_sessionDeleteConnection(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection) {
  if (session == nullptr || connection == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  {
    Lock lock(session->dataLock);
    if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
    // Walks backwards so that a removal does not shift the entries still to be visited.
    for (int i = session->exchangeList->count - 1; i >= 0; --i) {
      ZSW_EXCHANGE_T* x = exchangeAt(session, i);
      if (x->connection != connection) continue;
      zsw_PtrListRemoveItem(session->exchangeList, x);
      zsw_connHandleResponse(connection, nullptr, 0, ZSW_ERR_CONNECTION_LOST);
      freeExchange(x);
    }
    zsw_PtrListRemoveItem(session->connectionList, connection);
  }
  // Rights held through this connection go with it.
  if (session->adminConnection == connection) {
    // Only the owning thread can open the admin lock. It may have entered several times, once for
    // each zsw_sessionLockAdmin, so the loop unwinds each level; the name is cleared first, while
    // others are still kept out. On another thread just the name is cleared.
    if (zsw_mtOwnedByCurrent(session->adminLock) != 0) {
      session->adminConnection = nullptr;
      while (zsw_mtOwnedByCurrent(session->adminLock) != 0) zsw_mtOpenLock(session->adminLock);
    } else {
      session->adminConnection = nullptr;
    }
  }
  zsw_connDestroy(connection);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sessionGetConnectionCount(ZSW_SESSION_T* session, int* count) {
  if (session == nullptr || count == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  *count = session->connectionList->count;
  return ZSW_SUCCESS;
}

// Entry for ordinary requests, refused while the session is down. The handshake has to run in that
// state and therefore calls sendMsg directly.
ZSW_RESULT_T zsw_sessionSendRequest(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection, const void* request,
                                    int length, std::uint32_t timeoutMs, int retries) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  int status = 0;
  if (zsw_sessionGetStatus(session, &status) != ZSW_SUCCESS) return ZSW_ERR_SYNCH_FAILURE;
  if (status == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionSendRequest", "unable to send, session disabled");
    return ZSW_ERR_CONNECTION_LOST;
  }
  const ZSW_RESULT_T rc = sendMsg(session, connection, request, length, timeoutMs, retries, ZSW_XT_REQUEST);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionSendRequest", "zsw_SendMsg failed");
  return rc;
}

// Drops the connection's exchanges without posting anything, unlike zsw_sessionDeleteConnection:
// the caller is the one who waited. A reply that still arrives no longer matches the head and is
// discarded.
ZSW_RESULT_T zsw_sessionCancelRequests(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection) {
  if (session == nullptr || connection == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  for (int i = session->exchangeList->count - 1; i >= 0; --i) {
    ZSW_EXCHANGE_T* x = exchangeAt(session, i);
    if (x->connection != connection) continue;
    zsw_PtrListRemoveItem(session->exchangeList, x);
    freeExchange(x);
  }
  return ZSW_SUCCESS;
}

// Sends the head of the queue if it is marked, and nothing else, so one request is in flight at a
// time. If the agent cannot send, the mark stays and the next call tries again without using up a
// resend.
ZSW_RESULT_T zsw_sessionHandleRequest(ZSW_SESSION_T* session) {
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  ZSW_EXCHANGE_T* x = oldest(session);
  if (x == nullptr || x->sendNow == 0) return ZSW_SUCCESS;
  const ZSW_RESULT_T rc = zsw_agentSendMsg(session->agent, x->message, static_cast<int>(x->messageSize));
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionHandleRequest", "zsw_agentSendMsg failed");
    return rc;
  }
  // Time spent in the queue does not count, so the deadline starts at the send, and a resend gets
  // a full one as well.
  x->expires = answerDue(x->timeout_ms);
  x->sendNow = 0;
  x->idleCounter = x->busyCounter = x->noRespCounter = 0;
  return ZSW_SUCCESS;
}

// Takes over the message on every path: it is freed here, by handleEvent, or by the connection it
// is handed to. Events are split off first, as they answer no request. A reply must carry the
// number of the queue's head; after that the exchange type picks the handler, which runs with the
// session's lock held.
ZSW_RESULT_T zsw_sessionHandleResponse(ZSW_SESSION_T* session, void* message, int length) {
  auto* msg = static_cast<std::uint8_t*>(message);
  std::uint32_t sequence = 0;
  std::uint16_t command = 0;
  if (zsw_umGetSequenceNo(msg, length, &sequence) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_sessionHandleResponse", "zsw_umGetSequenceNo failed");
    freeMessage(msg, length);
    return ZSW_ERR_INVALID_RESPONSE;
  }
  if (zsw_umGetCommand(msg, length, &command) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_sessionHandleResponse", "zsw_umGetCommand failed");
    freeMessage(msg, length);
    return ZSW_ERR_INVALID_RESPONSE;
  }
  if (command == ZSW_UM_CMD_SML_NOTIFY) {
    handleEvent(session, msg, length);
    return ZSW_SUCCESS;
  }
  Lock lock(session->dataLock);
  if (!lock.held) {
    freeMessage(msg, length);
    return ZSW_ERR_SYNCH_FAILURE;
  }
  ZSW_EXCHANGE_T* x = oldest(session);
  if (x == nullptr) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_sessionHandleResponse", "No exchange records in queue");
    freeMessage(msg, length);
    return ZSW_SUCCESS;
  }
  // Not an error: the request may have been cancelled or given up meanwhile. Resends keep their
  // number, so a late answer to the first copy still matches.
  if (x->sequenceNo != sequence) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_sessionHandleResponse", "Exchange record doesn't match response");
    freeMessage(msg, length);
    return ZSW_SUCCESS;
  }
  // The proxy's address may have gone stale. The same request is then sent again to kFabric under
  // number 2, with its retries restored. That number also marks the attempt: a second routing
  // error fails the test and reaches the normal handling.
  if (zsw_umIsRoutingError(msg) != 0 && session->isProxy != 0 && sequence != 2) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_sessionHandleResponse", "attempting to recover from routing error to proxy");
    zsw_umSetFCAddr(x->message, static_cast<int>(x->messageSize), &kFabric);
    zsw_umSetSequenceNo(x->message, static_cast<int>(x->messageSize), 2);
    // Last, because both the address and the number have just changed.
    zsw_umSetChksum(x->message, static_cast<int>(x->messageSize));
    x->sequenceNo = 2;
    x->idleCounter = x->busyCounter = x->noRespCounter = 0;
    x->resendCount = x->maxRetries;
    x->sendNow = 1;
    x->expires = answerDue(x->timeout_ms);
    freeMessage(msg, length);
    return ZSW_SUCCESS;
  }
  // The exchange leaves the queue before its handler may queue the next.
  zsw_PtrListRemoveItem(session->exchangeList, x);
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  switch (x->exchangeType) {
    case ZSW_XT_NONE: break;
    case ZSW_XT_REQUEST: {
      const ZSW_RESULT_T status = zsw_umCheckHeader1(msg, ZSW_FALSE);
      // A good reply proves as much as a ping, so it restarts the ping watch.
      if (status == ZSW_SUCCESS && session->pingEnabled) {
        session->pingTimeout = pingDue();
        session->pingTOCounter = 0;
      }
      if (x->connection != nullptr) {
        if (zsw_connHandleResponse(x->connection, msg, static_cast<std::uint32_t>(length), status) == ZSW_SUCCESS) {
          // The connection has the buffer now; clearing the pointer keeps the common release below
          // from wiping data still in use.
          msg = nullptr;
        } else {
          zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionHandleResponse", "zsw_PostResponseToConnection Failed");
        }
      }
      break;
    }
    case ZSW_XT_LOGIN: loginRsp(session, msg, length); break;
    case ZSW_XT_IDENTIFY: identifyRsp(session, msg, length); break;
    case ZSW_XT_FEATURES: featuresRsp(session, msg, length); break;
    case ZSW_XT_SETTINGS: settingsRsp(session, msg, length); break;
    case ZSW_XT_RESTORE: restoreRsp(session, msg, length); break;
    case ZSW_XT_SYSCONFIG: sysConfigRsp(session, msg, length); break;
    default:
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_sessionHandleResponse", "Unknown exchangeType");
      rc = ZSW_ERR_FAILED;
      break;
  }
  // The handlers just read the message, so it and the exchange are released here in one place.
  freeMessage(msg, length);
  freeExchange(x);
  return rc;
}

// Periodic work in three parts: give up on or repeat the request in flight, notice a switch that
// has gone silent, and then either reopen a closed session or keep an open one alive.
ZSW_RESULT_T zsw_sessionHandleTimer(ZSW_SESSION_T* session) {
  ZSW_REALTIME_T now;
  zsw_RTime(&now);
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  ZSW_EXCHANGE_T* x = oldest(session);
  // Without pings the answer deadline alone decides. With 2 resends left the request goes out
  // twice more, and the third expiry in a row fails it.
  if (!session->pingEnabled) {
    if (x != nullptr && x->sendNow == 0 && passed(now, x->expires)) {
      if (x->resendCount > 0) {
        zsw__trace(ZSW_TRACE_INFO, "zsw_sessionHandleTimer", "Marking record for resend");
        --x->resendCount;
        x->sendNow = 1;
      } else {
        zsw__trace(ZSW_TRACE_INFO, "zsw_sessionHandleTimer", "ResendCount = 0, No Response from switch");
        failExchange(session, 0, ZSW_ERR_NO_RESPONSE);
      }
    }
  } else if (passed(now, session->pingTimeout)) {
    if (x != nullptr && x->sendNow == 0) {
      ++x->noRespCounter;
      // One missed period is tolerated and the second fails the request, without a resend. A ping
      // resets the count.
      if (x->noRespCounter > 1) {
        zsw__trace(ZSW_TRACE_INFO, "zsw_sessionHandleTimer", "noRespCounter >= 2, No Response from switch");
        failExchange(session, 0, ZSW_ERR_CONNECTION_LOST);
      }
    }
    ++session->pingTOCounter;
    // The fourth silent period in a row closes the session, twice as long as a single request is
    // given.
    if (session->pingTOCounter > 3) {
      session->pingTOCounter = 0;
      if (session->status == 1) {
        zsw__trace(ZSW_TRACE_WARNINGS, "zsw_sessionHandleTimer", "Session closed due to PING timeout");
        zsw_sessionUpdateStatus(session, 0);
      }
    }
    // Counted from now rather than from the old deadline, so a late timer call counts as one
    // missed period and not several.
    session->pingTimeout = now;
    zsw_IncRTime(&session->pingTimeout, static_cast<std::int32_t>(pingPeriodMs()));
  }
  if (session->status == 0) {
    // ZSW_SAP_OPEN is let through for logins refused by the session limit. ZSW_SAP_REOPEN is not,
    // which keeps a second login from starting in the middle of a reopen.
    const bool idle = session->asyncProcess == ZSW_SAP_NONE || session->asyncProcess == ZSW_SAP_OPEN;
    if (idle && session->exchangeList->count == 0 && passed(now, session->reOpenTimeout)) {
      ZSW_COMAGENT_T* agent = session->agent;
      // Other sessions are reached through the proxy, so they wait until it is up; the proxy
      // itself may always try.
      const bool proxyOpen = agent != nullptr && agent->proxySession != nullptr && agent->proxySession->status == 1;
      if (proxyOpen || session->isProxy != 0) zsw_sessionHandleReOpen(session);
    }
  } else if (passed(now, session->keepAliveTimeout)) {
    // Platforms without a keep-alive request report an error each time, which is expected and not
    // traced.
    if (sendNoOp(session) != ZSW_SUCCESS && isSml(session->platform))
      zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionHandleTimer", "zsw_SendMsg failed");
    session->keepAliveTimeout = now;
    zsw_IncRTime(&session->keepAliveTimeout, static_cast<std::int32_t>(zsw_scaleMs(ZSW_KEEPALIVE_MS)));
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sessionHandleReOpen(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  // A first open that has ended but whose opener has not collected the
  // result yet is not started again: a later success would overwrite it.
  if (session->asyncProcess == ZSW_SAP_NONE && session->asyncConnection != nullptr) return ZSW_SUCCESS;
  zsw__trace(ZSW_TRACE_INFO, "zsw_sessionHandleReOpen",
             zsw_sprintf("Opening handle for session 0x%X", (session->fcAddress.domain << 16) |
                                                                (session->fcAddress.area << 8) | session->fcAddress.port));
  // A first open that logs in again keeps its state and its remaining retries, so the opener goes
  // on waiting. Anything else becomes a reopen without session-limit retries and with the other
  // interval.
  const bool first = session->asyncProcess == ZSW_SAP_OPEN;
  if (!first) {
    session->asyncLoginRetries = 0;
    session->asyncProcess = ZSW_SAP_REOPEN;
  }
  session->reOpenTimeout = after(first ? ZSW_REOPEN_FIRST_MS : ZSW_REOPEN_MS);
  const ZSW_RESULT_T rc = loginReq(session);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_sessionHandleReOpen", "zsw_LoginReq failed");
    lock.release();
    endHandshake(session, rc);
  }
  return rc;
}

// Switches the session up or down and tells the connections when that is a change. During a first
// open no event goes out, because the opener gets the result itself. Going down also fails the
// queued requests, so that their waiters wake.
ZSW_RESULT_T zsw_sessionUpdateStatus(ZSW_SESSION_T* session, int status) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  zsw__trace(ZSW_TRACE_INFO, "zsw_sessionUpdateStatus", zsw_sprintf("new status is %i", status));
  const ZSW_EVENTOBJ_T event = makeEvent(status != 0 ? ZSW_EVENT_CONNECTION_RESTORED : ZSW_EVENT_CONNECTION_LOST);
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  if (session->status != status) {
    if (session->asyncProcess != ZSW_SAP_OPEN) giveToConnections(session, event);
    if (status == 0) {
      dropAll(session);
      // Due at once, so the next timer call after this instant may try to reopen.
      zsw_RTime(&session->reOpenTimeout);
    }
  } else if (status == 0) {
    // A repeated down still empties the queue, as requests may have been added since.
    dropAll(session);
  }
  session->status = status;
  if (status != 0) {
    // The first keep-alive follows a full period after the open.
    session->keepAliveTimeout = after(ZSW_KEEPALIVE_MS);
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sessionGetStatus(ZSW_SESSION_T* session, int* status) {
  if (session == nullptr || status == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  *status = session->status;
  return ZSW_SUCCESS;
}

// Admin rights need two things: the lock, which belongs to a thread, and the recorded connection.
// A thread that already has the lock gets through again, so the connection test is what refuses a
// second connection on the same thread. Each success adds a level to the lock.
ZSW_RESULT_T zsw_sessionLockAdmin(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection) {
  if (session == nullptr || connection == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Rights held by another thread are waited for, but not for ever.
  const int taken = zsw_mtCloseLockTimed(session->adminLock, 600000);
  // Negative means that the wait ran out, zero that the lock itself failed.
  if (taken < 0) return ZSW_ERR_ADMIN_LOCKED;
  if (taken == 0) return ZSW_ERR_SYNCH_FAILURE;
  if (session->adminConnection == nullptr || session->adminConnection == connection) {
    session->adminConnection = connection;
    return ZSW_SUCCESS;
  }
  zsw_mtOpenLock(session->adminLock);
  return ZSW_ERR_FAILED;
}

ZSW_RESULT_T zsw_sessionReleaseAdmin(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Takes one more level, so the name is cleared under the lock. For a holder at level 1 the count
  // goes 2, then 1, and the ownership test gives back the last one. A thread without rights waits
  // for the holder here and has nothing left to open afterwards.
  if (zsw_mtCloseLock(session->adminLock) == 0) return ZSW_ERR_SYNCH_FAILURE;
  session->adminConnection = nullptr;
  zsw_mtOpenLock(session->adminLock);
  if (zsw_mtOwnedByCurrent(session->adminLock) != 0) zsw_mtOpenLock(session->adminLock);
  return ZSW_SUCCESS;
}

// ---- Accessors ---------------------------------------------------------------

ZSW_RESULT_T zsw_sessionGetSwitchWWN(ZSW_SESSION_T* session, std::uint8_t* wwn) {
  if (session == nullptr || wwn == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  std::memcpy(wwn, session->switchName, 8);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sessionGetFCAddr(ZSW_SESSION_T* session, ZSW_FCADDR_T* fcAddr) {
  if (session == nullptr || fcAddr == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  *fcAddr = session->fcAddress;
  return ZSW_SUCCESS;
}

// Queued frames carry the address they were built with, so each is rewritten and given a new
// checksum; their sequence numbers stay, and replies still match.
ZSW_RESULT_T zsw_sessionUpdateFCAddr(ZSW_SESSION_T* session, const ZSW_FCADDR_T* fcAddr) {
  if (session == nullptr || fcAddr == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  session->fcAddress = *fcAddr;
  for (int i = 0; i < session->exchangeList->count; ++i) {
    ZSW_EXCHANGE_T* x = exchangeAt(session, i);
    zsw_umSetFCAddr(x->message, static_cast<int>(x->messageSize), fcAddr);
    zsw_umSetChksum(x->message, static_cast<int>(x->messageSize));
  }
  return ZSW_SUCCESS;
}

// The address belongs to the agent's link, so sessions of one agent all see the same one.
ZSW_RESULT_T zsw_sessionGetIPAddr(ZSW_SESSION_T* session, std::uint32_t* address) {
  if (session == nullptr || address == nullptr || session->agent == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return zsw_agentGetIPAddr(session->agent, address);
}

// Only the proxy sits at the end of the agent's link, so a report from another session is accepted
// and ignored.
ZSW_RESULT_T zsw_sessionUpdateIPAddr(ZSW_SESSION_T* session, std::uint32_t address) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (session->isProxy == 0 || session->agent == nullptr) return ZSW_SUCCESS;
  return zsw_agentUpdateIPAddr(session->agent, address);
}

ZSW_RESULT_T zsw_sessionGetIsProxy(ZSW_SESSION_T* session, int* isProxy) {
  if (session == nullptr || isProxy == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  *isProxy = session->isProxy;
  return ZSW_SUCCESS;
}

// Zero stands both for an unknown revision and for a null session or a failed lock.
std::uint32_t zsw_sessionGetRevision(ZSW_SESSION_T* session) {
  if (session == nullptr) return 0;
  Lock lock(session->dataLock);
  return lock.held ? session->revision : 0;
}

// Failure looks the same as a switch not identified yet, and zsw_sessionClose treats both as
// nothing to close.
ZSW_PLATFORM_T zsw_sessionGetPlatform(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_PFM_INITIALIZING;
  Lock lock(session->dataLock);
  return lock.held ? session->platform : ZSW_PFM_INITIALIZING;
}

ZSW_OPERATING_MODE_T zsw_sessionGetOperatingMode(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_OM_UNKNOWN;
  Lock lock(session->dataLock);
  return lock.held ? session->operatingMode : ZSW_OM_UNKNOWN;
}

ZSW_DOMAINID_T zsw_sessionGetDomainID(ZSW_SESSION_T* session) {
  if (session == nullptr) return 0;
  Lock lock(session->dataLock);
  return lock.held ? session->domainID : 0;
}

// The address is recomputed on a change, since one of the modes shifts the domain in it.
ZSW_RESULT_T zsw_sessionSetOperatingMode(ZSW_SESSION_T* session, ZSW_OPERATING_MODE_T mode) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (session->operatingMode != mode) {
    session->operatingMode = mode;
    applyAddress(session);
  }
  return ZSW_SUCCESS;
}

// Applies the address even when the domain is the same, which also sets area and port back to
// zero.
ZSW_RESULT_T zsw_sessionSetDomainID(ZSW_SESSION_T* session, ZSW_DOMAINID_T domain) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  session->domainID = domain;
  applyAddress(session);
  return ZSW_SUCCESS;
}

// The caller's array must be as large as the session's feature table; no size is passed.
ZSW_RESULT_T zsw_sessionGetFeatures(ZSW_SESSION_T* session, std::uint8_t* features) {
  if (session == nullptr || features == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  std::memcpy(features, session->features, sizeof session->features);
  return ZSW_SUCCESS;
}

// The range test guards the table index. Its error differs from the one for a feature the switch
// lacks, so callers can tell the two apart.
ZSW_RESULT_T zsw_sessionCheckFeature(ZSW_SESSION_T* session, ZSW_SWITCHFEATURE_T feature) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (feature < 0 || feature > ZSW_SF_ENH_FAULT_MON) return ZSW_ERR_FAILED;
  Lock lock(session->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  return session->features[feature] != 0 ? ZSW_SUCCESS : ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_sessionStartDataTransferMode(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return zsw_agentStartDataTransferMode(session->agent);
}

ZSW_RESULT_T zsw_sessionStopDataTransferMode(ZSW_SESSION_T* session) {
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return zsw_agentStopDataTransferMode(session->agent);
}

// ---- Reply readers -------------------------------------------------------------

int zsw_sessionParseItem(const char* text, int length, int* pos, char* value, int valueSize) {
  // Emptied first, so a caller that ignores a failed item reads an empty text rather than the one
  // before.
  if (value != nullptr && valueSize > 0) value[0] = '\0';
  if (text == nullptr || pos == nullptr || *pos < 0 || *pos >= length) return 0;
  const int start = *pos;
  int hash = start;
  while (hash < length && text[hash] != '#') ++hash;
  int end = hash;
  while (end < length && text[end] != ';') ++end;
  *pos = end < length ? end + 1 : length;
  // Items have the form value#status; and count only if the status starts with 0. In
  // "5#0;Wendal#0;" the first call gives 5 and moves to position 4, the second gives Wendal and
  // moves to 13. The position has already moved on, so a failed item is skipped by the next call;
  // with no # left, the rest of the text is used up.
  if (hash >= length || hash + 1 >= length || text[hash + 1] != '0') return 0;
  if (value != nullptr && valueSize > 0) {
    int n = hash - start;
    // A value too long for the buffer is cut, leaving room for the terminator.
    if (n > valueSize - 1) n = valueSize - 1;
    std::memcpy(value, text + start, static_cast<std::size_t>(n));
    value[n] = '\0';
  }
  return 1;
}

// Reads platform, revision, address, WWN and ping support out of the identify reply. The chassis
// type picks the platform, and unlisted types fall to ZSW_PFM_PARVIS, which featuresRsp may still
// correct by chip type. On an unsupported chassis the record is only partly filled.
ZSW_RESULT_T zsw_sessionReadIdentity(const void* reply, int length, ZSW_IDENTITY_T* identity) {
  if (reply == nullptr || identity == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (length < static_cast<int>(sizeof(ZSW_GET_VER_RET_T))) return ZSW_ERR_INVALID_RESPONSE;
  ZSW_GET_VER_RET_T ver;
  std::memcpy(&ver, reply, sizeof ver);
  std::memset(identity, 0, sizeof *identity);
  const std::uint32_t chassis = ver.chassis_type.get();
  const std::uint8_t answering = ver.header.dest_addr[0];
  identity->revision = ver.flash_revision.get();
  identity->fcAddress = ZSW_FCADDR_T{answering, 0, 0};
  switch (chassis) {
    case 0:
    case 2:
    case 7: {
      identity->platform = ZSW_PFM_TORVIK;
      const auto* raw = static_cast<const std::uint8_t*>(reply);
      // This platform reports a full address of its own; the others get the answering domain with
      // area and port zero.
      identity->fcAddress = ZSW_FCADDR_T{raw[57], raw[58], raw[59]};
      identity->revision = zsw_umCleanRevision(identity->revision);
      break;
    }
    case 1: case 3: case 4: case 5: case 6: case 10: case 11: case 12: case 34:
      return ZSW_ERR_CFG_NOT_SUPPORTED;
    case 8: case 16: case 24: case 29: case 30: case 31: case 33: case 38: case 41: case 42:
      identity->platform = ZSW_PFM_WENDAL;
      break;
    case 25: case 26: case 27: case 28: case 32:
      identity->platform = ZSW_PFM_CORVEL;
      // Here the domain comes from the low byte of the chassis number instead of from the
      // answering address.
      identity->fcAddress = ZSW_FCADDR_T{static_cast<std::uint8_t>(ver.chassis_number.get() & 0xFFu), 0, 0};
      break;
    case 43:
    case 62: identity->platform = ZSW_PFM_SORREL; break;
    case 56: identity->platform = ZSW_PFM_HALDER; break;
    default: identity->platform = ZSW_PFM_PARVIS; break;
  }
  // Revisions from 0x02000000 on send pings, the same limit at which settingsReq registers for
  // them; ZSW_PFM_HALDER counts as pinging at any revision. For ZSW_PFM_TORVIK the flag stays
  // cleared.
  if (identity->platform != ZSW_PFM_TORVIK)
    identity->pings = identity->platform == ZSW_PFM_HALDER || identity->revision > 0x01FFFFFFu ? ZSW_TRUE : ZSW_FALSE;
  if (identity->revision > 0x05000000u) identity->fcAddress.area = 0;
  std::memcpy(identity->wwn, ver.world_wide_name, 8);
  return ZSW_SUCCESS;
}
